/*
 * Turns residents, amounts and dates into the Russian phrases that certificates, reconciliation
 * statements and debtor letters print. Names run from DocumentResident::fio through dative into
 * the recipient texts, and debts are rounded to kopecks before they are compared with zero or
 * split. Declension, month names and amounts in words come from shell/textservices.h. The
 * functions keep no state between calls, and several answer missing data with an empty string or
 * pair that a caller can test for.
 */
#include "reports/accountdocuments.h"

#include "shell/textservices.h"

namespace reports {

namespace {

QString date(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

QString dative(const DocumentResident &r) { return DeclineFio(r.fio(), 3); }

} // namespace

// Both blanks are put in even when a part is empty, so a resident without a patronymic gets a name
// ending in a blank.
QString DocumentResident::fio() const
{
    return surname + QLatin1Char(' ') + givenName + QLatin1Char(' ') + patronymic;
}

// The switch adds just what stands between the name and the residence type; the tail is shared.
// There is no default branch, so a new form left out of the switch would run the name straight
// into the residence type.
QString documentResidentLine(const DocumentResident &r, ResidentLineForm form)
{
    QString line = r.fio();
    switch (form) {
    case ResidentLineForm::WithKey:
        line += QStringLiteral("  ") + QString::number(r.npp) + QLatin1Char(' ');
        break;
    case ResidentLineForm::WithoutKey:
        line += QStringLiteral("  ");
        break;
    case ResidentLineForm::Blanks:
        // Unlike WithKey, one blank stands before the key instead of two.
        line += QLatin1Char(' ') + QString::number(r.npp) + QLatin1Char(' ');
        break;
    }
    line += r.residenceType + QLatin1Char(' ') + r.kinship;
    if (r.archived)
        line += QStringLiteral(" АРХИВ");
    return line;
}

QString documentWording(const DocumentResident &r)
{
    // The kind alone decides. With a kind but no number or date, the words "серия", "номер" and
    // "выдан" still print with nothing after them.
    if (r.docKind.isEmpty())
        return {};
    return r.docKind + QStringLiteral(" серия ") + r.docSeries + QStringLiteral(" номер ") + r.docNumber
           + QStringLiteral(" выдан ") + r.docIssuer + QLatin1Char(' ') + date(r.docDate);
}

QString subsidyRecipientText(const DocumentResident &first)
{
    QString t = dative(first);
    // Any tenure other than 0 or 1, such as the default -1, leaves the bare name.
    if (first.tenure == 0)
        t += QStringLiteral(", наниматель ");
    else if (first.tenure == 1)
        t += QStringLiteral(", собственник ");
    return t;
}

QString benefitNamesText(const QStringList &names)
{
    return names.isEmpty() ? QStringLiteral("льгот нет") : names.join(QStringLiteral(", "));
}

QString recipientText(ResidentCertificate which, const QList<DocumentResident> &ticked)
{
    // Parts are collected and joined at the end, so one resident gets no separator. NoDebt matches
    // neither branch and adds nothing to the name.
    QStringList parts;
    for (const DocumentResident &r : ticked) {
        QString part = dative(r);
        if (which == ResidentCertificate::Payment)
            part += QStringLiteral(" - ") + r.kinship;
        else if (which == ResidentCertificate::Municipal)
            part += QStringLiteral(", д.р. ") + date(r.birth) + QStringLiteral(",  ") + documentWording(r);
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

QPair<QString, QString> residentWording(ResidentCertificate which, const QList<DocumentResident> &ticked)
{
    const bool municipal = which == ResidentCertificate::Municipal;
    // The plural is settled before sex is looked at, so a mixed group needs no rule of its own.
    // The empty test that follows must stay ahead of first(), which requires a non-empty list.
    if (ticked.size() > 1)
        return municipal ? qMakePair(QStringLiteral("являющимися бывшеми собственниками (владельцами, арендаторами)"),
                                     QStringLiteral("они не имеют"))
                         : qMakePair(QStringLiteral("они проживают"), QStringLiteral("оплачивают"));
    if (ticked.isEmpty())
        return {};
    const int sex = ticked.first().sex;
    if (sex == 0)
        return municipal ? qMakePair(QStringLiteral("являющемуся бывшим собственником (владельцем, арендатором)"),
                                     QStringLiteral("он не имеет"))
                         : qMakePair(QStringLiteral("он проживает"), QStringLiteral("оплачивает"));
    if (sex == 1)
        return municipal ? qMakePair(QStringLiteral("являющейся бывшей собственницей (владельцем, арендатором)"),
                                     QStringLiteral("она не имеет"))
                         : qMakePair(QStringLiteral("она проживает"), QStringLiteral("оплачивает"));
    return {};
}

QString balanceRecipientText(const QList<DocumentResident> &ticked)
{
    QString komu;
    for (int i = 0; i < ticked.size(); ++i) {
        const DocumentResident &r = ticked[i];
        // The birth date goes with the first resident alone; the others get name and document.
        // recipientText for Municipal differs here, giving the birth date for each one.
        if (i == 0)
            komu = dative(r) + QStringLiteral(", д.р. ") + date(r.birth) + QStringLiteral(",  ") + documentWording(r);
        else
            komu += QStringLiteral(", ") + dative(r) + QLatin1Char(' ') + documentWording(r);
    }
    return komu;
}

QPair<QString, QString> balanceWording(const QList<DocumentResident> &ticked)
{
    if (ticked.size() > 1)
        return {QStringLiteral("они являются членами"), QStringLiteral("занимают")};
    if (ticked.isEmpty())
        return {};
    if (ticked.first().sex == 0)
        return {QStringLiteral("он является членом"), QStringLiteral("занимает")};
    if (ticked.first().sex == 1)
        return {QStringLiteral("она является членом"), QStringLiteral("занимает")};
    return {};
}

QString membershipText(const QList<DocumentResident> &ticked)
{
    // The empty test must come first, because last() needs an element. With three residents ticked
    // and a date on the first one alone, the result is empty.
    if (ticked.isEmpty() || !ticked.last().membershipDate.isValid())
        return {};
    return QStringLiteral("c ") + date(ticked.last().membershipDate); // a Latin c, as the office prints it
}

QString roomCountText(int count)
{
    static const char *const words[] = {"(одну)", "(двух)", "(трех)",   "(четырех)", "(пяти)",
                                        "(шести)", "(семи)", "(восьми)", "(девяти)",  "(десяти)"};
    if (count <= 0)
        return {};
    if (count > 10)
        return QString::number(count);
    // The table covers 1 to 10, and the two tests above keep the index inside it: 3 takes
    // words[2], giving "3(трех)", while 11 has already returned as "11".
    return QString::number(count) + QString::fromUtf8(words[count - 1]);
}

QString roomsWording(int count, const QStringList &roomTypes, qint64 balcony, qint64 separateBathroom,
                     const Decimal &utilityArea)
{
    // Each type brings its own ", ", so the list runs straight into "кухни", which is added in
    // every case. The count picks the opening phrase and is not compared with the number of types.
    // One room "жилая" with balcony 1 and bathroom 0 gives "1(одной) комнаты, тип - жилая, кухни,
    // балкона, совмещенного санузела".
    QString list;
    for (const QString &t : roomTypes)
        list += t + QStringLiteral(", ");
    QString out;
    if (count == 1)
        out = QStringLiteral("1(одной) комнаты, тип - ") + list;
    else if (count > 1)
        out = QString::number(count) + QStringLiteral(" комнат, тип - ") + list;
    else
        out = list;
    out += QStringLiteral("кухни");
    if (balcony == 1)
        out += QStringLiteral(", балкона");
    else if (balcony == 2)
        out += QStringLiteral(", лоджии");
    if (separateBathroom == 1)
        out += QStringLiteral(", раздельного санузела");
    else if (separateBathroom == 0)
        out += QStringLiteral(", совмещенного санузела");
    if (!utilityArea.isZero())
        out += QStringLiteral(", подсобных помещений");
    return out;
}

QString areaText(const Decimal &v)
{
    return v.rescaled(2).toStringComma(2);
}

QString roublesText(const Decimal &v)
{
    // Zero is tested before the value is brought to two decimals, so a non-zero fraction of a
    // kopeck still prints a text.
    if (v.isZero())
        return {};
    return areaText(v) + QStringLiteral(" руб.");
}

QPair<QDate, QDate> reconcileRange(int monthFrom, int yearFrom, int monthTo, int yearTo)
{
    // QDate counts months from 1, hence the + 1. Months 0 to 1 of 2024 give 01.01.2024 to
    // 29.02.2024.
    const QDate from(yearFrom, monthFrom + 1, 1);
    const QDate to = LastDayOfMonth(QDate(yearTo, monthTo + 1, 1));
    return {from, to};
}

QString shareLineText(int shareNpp, const QString &lineText)
{
    return shareNpp < 1 ? QStringLiteral("расчеты по всему л.с.") : lineText;
}

QString amountInWords(const Decimal &v)
{
    return MoneyText(v.roundedToKopecks().toStringComma(2));
}

QPair<QString, QString> roublesAndKopecks(const Decimal &debt)
{
    const qint64 kopecks = debt.toKopecks();
    const qint64 magnitude = kopecks < 0 ? -kopecks : kopecks;
    // The sign is written apart from the digits because whole roubles can be zero: a debt of -0,50
    // is -50 kopecks and gives "-0" and "50", where a plain division would lose the minus. 1234,05
    // gives "1234" and "05".
    const QString roubles = (kopecks < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100);
    return {roubles, QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'))};
}

QString firstOfMonthText(int month, int year)
{
    return QStringLiteral("1-ое ") + MonthNameGenitive(month) + QLatin1Char(' ') + QString::number(year)
           + QStringLiteral(" г.");
}

QList<QPair<QString, QString>> debtorNoticeValues(int kind, const DebtorOrganisation &org, const DebtorAccount &account,
                                                  int month, int year, const Decimal &debt)
{
    QList<QPair<QString, QString>> v;
    // The list is a sequence, not a map: "[s1]" stands in it five times, and a keyed container
    // would keep one.
    for (int i = 0; i < 5; ++i)
        v.append({QStringLiteral("[s1]"), org.name});
    v.append({QStringLiteral("[s2]"), org.address});
    v.append({QStringLiteral("[s15]"), org.director});
    v.append({QStringLiteral("[s13]"), org.directorPost});
    v.append({QStringLiteral("[s16]"), org.accountant});
    // Must stay the same test as in debtorNoticeSentencesLeftOut, so that "[s10]" is either filled
    // here or listed there, not both and not neither.
    if (!org.phone.trimmed().isEmpty())
        v.append({QStringLiteral("[s10]"), org.phone.trimmed()});
    v.append({QStringLiteral("[s3]"), QString::number(account.flat) + account.flatLetter});
    v.append({QStringLiteral("[s4]"), account.addressShort});
    v.append({QStringLiteral("[s5]"), account.owners.join(QStringLiteral(", "))});
    v.append({QStringLiteral("[s7]"), firstOfMonthText(month, year)});
    const auto rk = roublesAndKopecks(debt);
    v.append({QStringLiteral("[s8]"), rk.first});
    v.append({QStringLiteral("[s9]"), rk.second});
    return v;
}

QStringList debtorNoticeSentencesLeftOut(const DebtorOrganisation &org)
{
    if (org.phone.trimmed().isEmpty())
        return {QStringLiteral("[s10]")};
    return {};
}

QString noDebtText(int kind, const QString &accountNumber, const Decimal &debt)
{
    // Rounding comes before the comparison, so a remainder that rounds to 0,00 counts as no debt.
    if (debt.roundedToKopecks() > Decimal())
        return {};
    return QStringLiteral("У лицевого счета %1 нет задолженности (сальдо %2): %3 не составляется.")
        .arg(accountNumber, debt.roundedToKopecks().toStringComma(2),
             kind == 1 ? QStringLiteral("уведомление") : QStringLiteral("претензия"));
}

QString debtBeforeNoDebtCertificateText(const QString &accountNumber, const Decimal &debt, NoDebtDocument document)
{
    // The exact opposite of the test in noDebtText, with the same rounding: for any debt one of
    // the two texts is empty and the other is not.
    if (debt.roundedToKopecks() <= Decimal())
        return {};
    const QString owes = QStringLiteral("У лицевого счета %1 есть задолженность %2: ")
                             .arg(accountNumber, debt.roundedToKopecks().toStringComma(2));
    if (document == NoDebtDocument::SubsidyCertificate)
        return owes + QStringLiteral("справка с нулевой суммой задолженности (\"Задолженность отсутствует\") ее не "
                                     "подтверждает. Все равно указать нулевую сумму задолженности?");
    return owes + QStringLiteral("справка об отсутствии задолженности ее не подтверждает. Все равно печатать справку?");
}

QString debtorNoticeStem(int kind)
{
    return kind == 1 ? QStringLiteral("Uvedomlenie") : QStringLiteral("pretenzia");
}

} // namespace reports
