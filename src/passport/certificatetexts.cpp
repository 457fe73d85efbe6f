/*
 * Turns the residents of an account into the Russian sentences of the certificates.
 * residentListSql builds the query for one set of columns, CertificateResident::fromQuery copies a
 * fetched row into a plain struct, and the text functions work on that struct without touching the
 * database. A column the chosen variant did not select arrives as an empty or default value, so
 * the variant must match the wording that is to be composed. Functions that need a gendered
 * wording take sex 0 as a man and 1 as a woman.
 */
#include "certificatetexts.h"

#include "marktexts.h"
#include "platform/fbdb.h"
#include "shell/textservices.h"

namespace passport {

namespace {

// Checking for the field first lets fromQuery serve all five variants, although each selects
// different columns.
QString textOf(const fb::Query &q, const char *column)
{
    const QString c = QString::fromLatin1(column);
    return q.hasField(c) ? q.field(c).toString() : QString();
}

QDate dateOf(const fb::Query &q, const char *column)
{
    const QString c = QString::fromLatin1(column);
    return q.hasField(c) ? q.field(c).toDate() : QDate();
}

// Gives `none` both for a column that was not selected and for a NULL. A plain conversion could
// not tell a NULL from a stored 0, which in the sex column means a man.
int intOf(const fb::Query &q, const char *column, int none)
{
    const QString c = QString::fromLatin1(column);
    if (!q.hasField(c))
        return none;
    const fb::Value v = q.field(c);
    return v.isNull() ? none : int(v.toInt());
}

// A left join, so that a resident whose document kind is not set or not found still appears in the
// list.
const QString kDocumentJoin = QStringLiteral(" left join S_DOCUDLICHNOST on (GILEC_DOCUDLICHNOST_ID=DOCUDLICHNOST_NPP) ");

} // namespace

CertificateResident CertificateResident::fromQuery(const fb::Query &q)
{
    CertificateResident r;
    r.npp = intOf(q, "GILEC_NPP", 0);
    r.surname = textOf(q, "GILEC_NAMEF");
    r.name = textOf(q, "GILEC_NAMEI");
    r.patronymic = textOf(q, "GILEC_NAMEO");
    // -1 marks an unknown sex; the child and applicant sentences then come out empty, and
    // livingDative gives its combined form.
    r.sex = intOf(q, "GILEC_POL_ID", -1);
    r.birth = dateOf(q, "GILEC_DATAROG");
    r.registered = dateOf(q, "GILEC_DATAPROPIS");
    r.left = dateOf(q, "GILEC_DATAUB");
    r.docKind = textOf(q, "DOCUDLICHNOST_NAME");
    r.docSeries = textOf(q, "GILEC_DOCUDLICHNOST_SER");
    r.docNumber = textOf(q, "GILEC_DOCUDLICHNOST_NOMER");
    r.docIssuer = textOf(q, "GILEC_DOCUDLICHNOST_KEM");
    r.docDate = dateOf(q, "GILEC_DOCUDLICHNOST_DATE");
    // Among the variants only B names this column; the -1 of the others means not read rather than
    // no residence type.
    r.residenceTypeNpp = intOf(q, "TIPPROG_NPP", -1);
    r.residenceType = textOf(q, "TIPPROG_NAME");
    r.kinship = textOf(q, "RODSTVO_NAME");
    r.leaveReason = textOf(q, "PRUB_NAME");
    r.payer = intOf(q, "GILEC_EPD", 0);
    // These five names of the place of birth are joined in by variant E alone; the free text in
    // GILEC_MESTOROJ belongs to T_GILEC itself and comes with every variant.
    r.country = textOf(q, "GOSUD_NAME");
    r.region = textOf(q, "OBLAST_NAME");
    r.district = textOf(q, "RAIONGOS_NAME");
    r.settlementType = textOf(q, "TIPCITY_NAME");
    r.settlement = textOf(q, "CITY_NAME");
    r.birthPlace = textOf(q, "GILEC_MESTOROJ");
    return r;
}

QString CertificateResident::fio() const
{
    return surname + QLatin1Char(' ') + name + QLatin1Char(' ') + patronymic;
}

QString CertificateResident::dative() const
{
    return DeclineFio(fio(), 3);
}

QString residentListSql(ResidentVariant variant, bool withoutResident)
{
    // The fixed part ends in a comma, so each variant has to add at least one column and must end
    // its own list without a comma.
    QStringList sql{QStringLiteral(" select "), QStringLiteral(" T_GILEC.*,  ")};
    QStringList joins;
    switch (variant) {
    case ResidentVariant::A:
        sql << QStringLiteral(" RODSTVO_NAME,TIPPROG_NAME ");
        break;
    case ResidentVariant::B:
        sql << QStringLiteral(" RODSTVO_NAME,TIPPROG_NAME,DOCUDLICHNOST_NAME,TIPPROG_NPP ");
        joins << kDocumentJoin;
        break;
    case ResidentVariant::C:
        sql << QStringLiteral(" RODSTVO_NAME,TIPPROG_NAME,DOCUDLICHNOST_NAME,PRUB_NAME ");
        joins << kDocumentJoin << QStringLiteral(" left join S_PRUB on (GILEC_PRUB_ID=PRUB_NPP) ");
        break;
    case ResidentVariant::D:
        sql << QStringLiteral(" RODSTVO_NAME,TIPPROG_NAME,DOCUDLICHNOST_NAME ");
        joins << kDocumentJoin;
        break;
    case ResidentVariant::E:
        sql << QStringLiteral(" RODSTVO_NAME,TIPPROG_NAME,DOCUDLICHNOST_NAME, ") << QStringLiteral(" NACIONALNOST_NAME, ")
            << QStringLiteral(" GOSUD_NAME, ") << QStringLiteral(" OBLAST_NAME, ") << QStringLiteral(" RAIONGOS_NAME, ")
            << QStringLiteral(" TIPCITY_NAME, ") << QStringLiteral(" CITY_NAME ");
        joins << kDocumentJoin << QStringLiteral(" left join S_NACIONALNOST on (GILEC_NACIONALNOST_ID=NACIONALNOST_NPP) ")
              << QStringLiteral(" left join S_GOSUD on (GILEC_GOSUD_ID=GOSUD_NPP) ")
              << QStringLiteral(" left join S_OBLAST on (GILEC_OBLAST_ID=OBLAST_NPP) ")
              << QStringLiteral(" left join S_RAIONGOS on (GILEC_RAIONGOS_ID=RAIONGOS_NPP) ")
              << QStringLiteral(" left join S_TIPCITY on (GILEC_TIPCITY_ID=TIPCITY_NPP) ")
              << QStringLiteral(" left join S_CITY on (GILEC_CITY_ID=CITY_NPP) ");
        break;
    }
    // The variant's joins go after the two shared ones and before the condition; variant A adds
    // none. The account is the first placeholder in the text and must be bound first. A NULL in
    // GILEC_ARHIVE does not satisfy <> 1 in SQL, so such a row is left out along with the archived
    // ones.
    sql << QStringLiteral(" from ") << QStringLiteral(" T_GILEC ")
        << QStringLiteral(" left join S_RODSTVO on (GILEC_RODSTVO_ID=RODSTVO_NPP) ")
        << QStringLiteral(" left join S_TIPPROG on (GILEC_TIPPROG_ID=TIPPROG_NPP) ") << joins << QStringLiteral(" where ")
        << QStringLiteral(" (GILEC_NOMLS_ID= ?) ")
        << QStringLiteral(" and (GILEC_ARHIVE<> 1) ");
    // This placeholder comes second in the text. It exists only with `withoutResident`, so the
    // caller must bind the second value in exactly that case.
    if (withoutResident)
        sql << QStringLiteral(" and (GILEC_NPP<> ?) ");
    // Equal kinship codes keep the order in which the residents were entered.
    sql << QStringLiteral(" ORDER BY RODSTVO_ID, GILEC_NPP ");
    return sql.join(QLatin1Char('\n'));
}

QString certificateResidentLine(const CertificateResident &r, ResidentVariant variant)
{
    QString line = r.fio() + QStringLiteral("  ") + QString::number(r.npp) + QLatin1Char(' ') + r.residenceType
                   + QLatin1Char(' ') + r.kinship;
    if (variant == ResidentVariant::C)
        line += r.leaveReason;
    return line;
}

QString identityDocumentText(const CertificateResident &r)
{
    // The separators are written even when the parts are empty, so a resident without a document
    // still gives a text of blanks and "от"; testing the result for emptiness does not tell
    // whether there is a document.
    return r.docKind + QLatin1Char(' ') + r.docSeries + QLatin1Char(' ') + r.docNumber + QStringLiteral(" от ")
           + dateText(r.docDate);
}

bool isMinorOn(const QDate &birth, const QDate &today)
{
    // An unknown birth date counts as not a minor, so familyLine adds no mark for it.
    if (!isRealDate(birth))
        return false;
    // The difference in calendar years settles every case but 18, where month and then day decide.
    // Born 10.05.2000: on 10.05.2018 the years give 18, the months are equal and 10 <= 10 holds,
    // so still a minor; on 11.05.2018 no longer. Changing <= to < would drop the mark on the
    // birthday itself.
    const int years = today.year() - birth.year();
    if (years != 18)
        return years < 18;
    if (today.month() != birth.month())
        return today.month() < birth.month();
    return today.day() <= birth.day();
}

QString familyLine(const CertificateResident &r, const QString &relation, const QDate &today)
{
    // `relation` is put directly before the name, so it must bring its own trailing blank. With
    // "сын " the line reads "сын <name>  д.р. 01.02.2010 с 03.04.2012", followed by the minor mark
    // where it applies.
    QString line = relation + r.fio() + QLatin1Char(' ') + QStringLiteral(" д.р. ") + dateText(r.birth)
                   + QStringLiteral(" с ") + dateText(r.registered);
    if (isMinorOn(r.birth, today))
        line += QStringLiteral(" несовершеннолетний ребенок");
    return line;
}

QString familyCompositionText(bool female, const QStringList &lines)
{
    // `female` is the sex of the certificate's holder, not of the people listed. Without this
    // branch an empty list would print a heading with nothing under it.
    if (lines.isEmpty())
        return female ? QStringLiteral("Других граждан, зарегистрированнных вместе с ней не имеется.")
                      : QStringLiteral("Других граждан, зарегистрированнных вместе с ним не имеется.");
    return (female ? QStringLiteral("Совместно с ней зарегистрированы") : QStringLiteral("Совместно с ним зарегистрированы"))
           + QLatin1Char('\r') + lines.join(QLatin1Char('\r'));
}

QString childBirthText(const CertificateResident &child)
{
    if (child.sex == 0)
        return dateText(child.birth) + QStringLiteral(" родился СЫН ") + child.fio()
               + QStringLiteral(", которого прошу вписать в домовую книгу, адресный листок и паспорт");
    if (child.sex == 1)
        return dateText(child.birth) + QStringLiteral(" родилась ДОЧ ") + child.fio()
               + QStringLiteral(", которую прошу вписать в домовую книгу, адресный листок и паспорт");
    return {};
}

QString childRegistrationText(const CertificateResident &child, const QString &previousAddress)
{
    if (child.sex != 0 && child.sex != 1)
        return {};
    // From here the sex is known to be 0 or 1, so one flag can choose every gendered word.
    const bool boy = child.sex == 0;
    QString t = (boy ? QStringLiteral(" регистрируется СЫН ") : QStringLiteral(" регистрируется ДОЧ ")) + child.fio()
                + QStringLiteral(" д.р. ") + dateText(child.birth);
    // The address clause is left out as a whole when there is no earlier address; the closing part
    // starts with its own comma and fits after either form.
    if (!previousAddress.isEmpty())
        t += (boy ? QStringLiteral(" проживавший ранее по адресу ") : QStringLiteral(" проживавшая ранее по адресу "))
             + previousAddress;
    t += boy ? QStringLiteral(", которого прошу вписать в домовую книгу, адресный листок и паспорт")
             : QStringLiteral(", которую прошу вписать в домовую книгу, адресный листок и паспорт");
    return t;
}

QString livingDative(int sex)
{
    return sex == 0   ? QStringLiteral("проживающему")
           : sex == 1 ? QStringLiteral("проживающей")
                      : QStringLiteral("проживающему(ей)");
}

QString birthApplicantText(const CertificateResident &r, const QString &address)
{
    if (r.sex != 0 && r.sex != 1)
        return {};
    QString place;
    // Each non-empty part brings its trailing blank, so a missing one leaves no gap: region "A",
    // no district, type "г." and settlement "B" give "A г. B". Country and the free-text birth
    // place are not used here, unlike in registrationApplicantText.
    for (const QString &part : {r.region, r.district, r.settlementType})
        if (!part.isEmpty())
            place += part + QLatin1Char(' ');
    place += r.settlement;
    const bool man = r.sex == 0;
    return (man ? QStringLiteral("У гражданина ") : QStringLiteral("У гражданки ")) + r.dative() + QStringLiteral(" д.р. ")
           + dateText(r.birth) + (man ? QStringLiteral(" уроженца ") : QStringLiteral(" уроженки ")) + place
           + (man ? QStringLiteral(" проживающего по адресу ") : QStringLiteral(" проживающей по адресу ")) + address;
}

QString registrationApplicantText(const CertificateResident &r, const QString &address)
{
    if (r.sex != 0 && r.sex != 1)
        return {};
    QString place;
    // Here the settlement is one of the skippable parts, because the free-text birth place follows
    // it as the last piece.
    for (const QString &part : {r.country, r.region, r.district, r.settlementType, r.settlement})
        if (!part.isEmpty())
            place += part + QLatin1Char(' ');
    place += r.birthPlace;
    const bool man = r.sex == 0;
    return (man ? QStringLiteral("На площадь гражданина ") : QStringLiteral("На площадь гражданки ")) + r.dative()
           + QStringLiteral(" д.р. ") + dateText(r.birth) + (man ? QStringLiteral(" уроженца ") : QStringLiteral(" уроженки "))
           + place + (man ? QStringLiteral(" проживающего по адресу ") : QStringLiteral(" проживающей по адресу ")) + address;
}

// Sorts the changes into two histories and picks one of four wordings by which of them are empty.
// Nothing is ordered here: the entries keep the order of `changes`, so the caller has to pass them
// oldest first.
QString nameChangeText(bool female, const QList<NameChange> &changes)
{
    QStringList names, sexes;
    for (const NameChange &c : changes) {
        if (!c.surname.isEmpty())
            names << QStringLiteral("Изменены ФИО ") + c.oldSurname + QLatin1Char(' ') + c.oldName + QLatin1Char(' ')
                         + c.oldPatronymic + QStringLiteral(" на ") + c.surname + QLatin1Char(' ') + c.name
                         + QLatin1Char(' ') + c.patronymic + QStringLiteral(". Дата замены ") + dateText(c.date);
        // Tested independently of the surname, so one record can enter both histories with the
        // same date, and a record with neither change enters none.
        if (c.maleToFemale)
            sexes << QStringLiteral("Изменен пол с мужского на женский. Дата замены ") + dateText(c.date);
    }
    const QString cr(QLatin1Char('\r'));
    const QString who = female ? QStringLiteral("Жилец меняла ") : QStringLiteral("Жилец менял ");
    // Has to come before the single-history cases: with both lists empty, the next test would
    // print a heading of name changes with no entries.
    if (names.isEmpty() && sexes.isEmpty())
        return female ? QStringLiteral("Жилец фамилию, имя, отчество и пол не меняла")
                      : QStringLiteral("Жилец фамилию, имя, отчество и пол не менял");
    if (sexes.isEmpty())
        // The feminine heading has always carried a blank before its break.
        return who + QStringLiteral("фамилию, имя, отчество") + cr + cr
               + QStringLiteral("История замены фамилии, имя, отчества:") + (female ? QStringLiteral(" ") : QString())
               + cr + names.join(cr);
    if (names.isEmpty())
        return who + QStringLiteral("пол") + cr + cr + QStringLiteral("История замены пола:") + cr + sexes.join(cr);
    // All name entries come before all sex entries, so the combined history is in date order only
    // within each group.
    return who + QStringLiteral("фамилию, имя, отчество и пол") + cr + cr
           + QStringLiteral("История замены фамилии, имя, отчества и пола:") + cr + names.join(cr) + cr
           + sexes.join(cr);
}

} // namespace passport
