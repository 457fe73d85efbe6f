/*
 * Turns database values into the short texts that go into the boxes of forms: dates, names,
 * numbers with letters, areas and texts split over two boxes. Apart from signerText() without
 * arguments, which reads the current user from app(), the results follow from the arguments.
 * Missing input mostly becomes an empty text rather than an error, and functions that return
 * several boxes keep a fixed number of entries so callers can pair them with marks by position.
 */
#include "marktexts.h"

#include "platform/decimal.h"
#include "shell/appcontext.h"
#include "shell/textservices.h"

namespace passport {

namespace {

// Day zero of Delphi and OLE dates. isRealDate takes this day and anything earlier as no date.
const QDate kZeroDate(1899, 12, 30);
const QDate kFirstDay1900(1900, 1, 1);

int intOf(const QVariant &v)
{
    return v.isNull() ? 0 : v.toInt();
}

} // namespace

bool isRealDate(const QDate &date)
{
    return date.isValid() && date > kZeroDate;
}

QString dateText(const QDate &date)
{
    return isRealDate(date) ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Drops blank parts and trims the others, so a missing patronymic leaves no double or trailing
// blank.
QString fullName(const QString &surname, const QString &name, const QString &patronymic)
{
    QStringList parts;
    for (const QString &p : {surname, name, patronymic})
        if (!p.trimmed().isEmpty())
            parts << p.trimmed();
    return parts.join(QLatin1Char(' '));
}

QString declinedResidentText(const QString &surname, const QString &name, const QString &patronymic,
                             const QDate &birthDate)
{
    const QString fio = fullName(surname, name, patronymic);
    // The name is declined only when there is one; the birth date label is added in either case.
    return (fio.isEmpty() ? QString() : DeclineFio(fio, 2)) + QStringLiteral(" д.р. ") + dateText(birthDate);
}

QStringList splitDate(const QDate &date, bool always)
{
    // Without the always flag 1 January 1900 and earlier days count as not filled in; with it any
    // valid date is split. The result has three entries either way.
    if (!date.isValid() || (!always && date <= kFirstDay1900))
        return {QString(), QString(), QString()};
    return {QString::number(date.day()), MonthNameNominative(date.month()), QString::number(date.year())};
}

// Eight entries: day, month name, two month digits, four year digits. 5 March 2024 gives "5", the
// month's name, "0", "3", "2", "0", "2", "4".
QStringList digitBoxDate(const QDate &date)
{
    if (!isRealDate(date))
        return QStringList(8, QString());
    const QString year = QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
    return {QString::number(date.day()),
            MonthNameNominative(date.month()),
            QString::number(date.month() / 10),
            QString::number(date.month() % 10),
            year.mid(0, 1),
            year.mid(1, 1),
            year.mid(2, 1),
            year.mid(3, 1)};
}

QStringList yearDigits(const QDate &date)
{
    if (!isRealDate(date))
        return QStringList(4, QString());
    const QString year = QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
    return {year.mid(0, 1), year.mid(1, 1), year.mid(2, 1), year.mid(3, 1)};
}

// Zero and NULL both count as no number here.
QString numberLetterText(const QVariant &number, const QString &letter)
{
    const int n = intOf(number);
    QString out = n != 0 ? QString::number(n) : QString();
    if (!letter.isEmpty())
        out += QLatin1Char(' ') + letter;
    return out;
}

QString buildingAndStructureText(const QString &building, const QString &structure)
{
    QString out = building.trimmed();
    if (!structure.trimmed().isEmpty())
        out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("стр. ") + structure.trimmed();
    // When both parts are blank the building text goes back exactly as it came, untrimmed.
    return out.isEmpty() ? building : out;
}

QString compactNumberText(const QVariant &number, const QString &letter)
{
    const QString out = (number.isNull() ? QString() : QString::number(number.toInt())) + letter;
    // Only a bare zero is blanked: 12 with "а" gives "12а", NULL with "а" gives "а", and 0 with
    // "а" stays "0а".
    return out == QLatin1String("0") ? QString() : out;
}

QString stateRegionText(const QString &state, const QString &region)
{
    return region.isEmpty() ? state : state + QLatin1Char(' ') + region;
}

// Exactly one of the two boxes is filled for a name that is not empty: kind 1 puts it in the
// second, any other kind, NULL included, in the first.
QPair<QString, QString> settlementPair(const QString &name, const QVariant &kind)
{
    if (name.isEmpty())
        return {};
    if (intOf(kind) == 1)
        return {QString(), name};
    return {name, QString()};
}

QString registrationDocumentText(const QString &documentName, const QString &particulars)
{
    return particulars.isEmpty() ? documentName : documentName + QLatin1Char(' ') + particulars;
}

QString changeOfNameText(const QString &surname, const QString &name, const QString &patronymic,
                         const QDate &changedBirthDate)
{
    QString out = surname;
    if (!name.isEmpty())
        out += QLatin1Char(' ') + name;
    if (!patronymic.isEmpty())
        out += QLatin1Char(' ') + patronymic;
    // A date left open when the change was entered is no change of the date.
    if (isRealDate(changedBirthDate) && changedBirthDate != kFirstDay1900)
        out += QLatin1Char(' ') + dateText(changedBirthDate);
    return out;
}

QString signerText(const QString &position, const QString &fio)
{
    return position + QLatin1Char(' ') + fio;
}

QString signerText()
{
    return signerText(app().UserPosition, app().UserFio);
}

QString areaText(const QVariant &area)
{
    if (area.isNull())
        return QString();
    // Decimal gets a point whatever separator came in; text it cannot parse is carried on as it
    // is.
    const std::optional<Decimal> d = Decimal::parse(area.toString().replace(QLatin1Char(','), QLatin1Char('.')));
    QString text = d ? d->toString() : area.toString();
    // Zeros are cut only after a decimal point, so 100 stays "100", while 45.50 becomes "45,5" and
    // 100.00 becomes "100".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

// firstLast and secondFrom are character positions counted from 1. With a limit and firstLast of
// 10, secondFrom 11 and no hyphen, "Новосибирская" is cut one character earlier and gives
// "Новосибир-" and "ская".
QStringList splitTwoMarks(const QString &text, const TwoMarkSplit &split)
{
    if (text.size() <= split.limit)
        return {text, QString()};
    int firstLast = split.firstLast;
    // Keeps the start index passed to mid() below from going negative.
    int secondFrom = qMax(split.secondFrom, 1);
    bool hyphen = split.hyphen;
    // A cut without a hyphen that falls inside a word would print half a word
    // in each box as if they were two: the cut moves back a character, so
    // that the box keeps its width, and the break carries a hyphen. A word
    // that would leave one letter behind goes whole to the second box.
    const auto inWord = [&text](int i) { return i >= 0 && i < text.size() && text.at(i).isLetterOrNumber(); };
    // Only adjoining boxes are adjusted, where the second starts right after the first; other
    // splits are cut exactly as given.
    if (!hyphen && firstLast > 1 && secondFrom == firstLast + 1 && inWord(firstLast - 1) && inWord(firstLast)) {
        --firstLast;
        --secondFrom;
        // After the step back, a character that is no letter or digit at the end of the first box
        // means the word begins in the second, so no hyphen is added.
        hyphen = inWord(firstLast - 1);
    }
    QString first = text.left(firstLast);
    if (hyphen)
        first += QLatin1Char('-');
    return {first, text.mid(secondFrom - 1)};
}

} // namespace passport
