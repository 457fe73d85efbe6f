/*
 * Turns numbers, money, dates and names into Russian text. The number functions build on one
 * another: MoneyText splits an amount at the comma, has NumberInWords spell the roubles and
 * PluralForm choose the nouns, and NumberInWords itself uses PluralForm for its group words. The
 * month texts come from two constant tables, with MonthNameLower and PeriodName built on the
 * nominative one. Nothing is kept between calls, so their order does not matter. Declension and
 * code page 866 are left to the platform code.
 */
#include "textservices.h"

#include "platform/codepage.h"
#include "platform/declension.h"
#include "platform/messages.h"

#include <QTime>

#include <array>
#include <vector>

namespace {

// Every word carries its trailing blank so that the words of a number can
// simply be appended one after the other.
const std::array<const char *, 10> kUnits = {
    "", "одна ", "две ", "три ", "четыре ", "пять ", "шесть ", "семь ", "восемь ", "девять "};
// Of the units just 1 and 2 change with gender, so this table stops at 2 and must not be indexed
// with a larger digit.
const std::array<const char *, 3> kUnitsMasculine = {"", "один ", "два "};
const std::array<const char *, 10> kTeens = {
    "десять ", "одиннадцать ", "двенадцать ", "тринадцать ", "четырнадцать ",
    "пятнадцать ", "шестнадцать ", "семнадцать ", "восемнадцать ", "девятнадцать "};
const std::array<const char *, 10> kTens = {
    "", "", "двадцать ", "тридцать ", "сорок ", "пятьдесят ", "шестьдесят ",
    "семьдесят ", "восемьдесят ", "девяносто "};
const std::array<const char *, 10> kHundreds = {
    "", "сто ", "двести ", "триста ", "четыреста ", "пятьсот ", "шестьсот ",
    "семьсот ", "восемьсот ", "девятьсот "};

// The three forms stand in the order PluralForm takes them.
struct GroupWord {
    const char *one, *few, *many;
};
// Indexed by the number of digits after the group's last digit divided by 3.
const std::array<GroupWord, 9> kGroups = {{
    {"", "", ""},
    {"тысяча ", "тысячи ", "тысяч "},
    {"миллион ", "миллиона ", "миллионов "},
    {"миллиард ", "миллиарда ", "миллиардов "},
    {"триллион ", "триллиона ", "триллионов "},
    {"квадриллион ", "квадриллиона ", "квадриллионов "},
    {"квинтиллион ", "квинтиллиона ", "квинтиллионов "},
    {"секстиллион ", "секстиллиона ", "секстиллионов "},
    {"септиллион ", "септиллиона ", "септиллионов "},
}};

const std::array<const char *, 12> kMonthNominative = {
    "Январь", "Февраль", "Март", "Апрель", "Май", "Июнь",
    "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const std::array<const char *, 12> kMonthGenitive = {
    "января", "февраля", "марта", "апреля", "мая", "июня",
    "июля", "августа", "сентября", "октября", "ноября", "декабря"};

QString u8(const char *s) { return QString::fromUtf8(s); }

// QChar::isDigit would also accept the digits of other scripts; here just 0 to 9 count.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// True for an empty text as well. MoneyText relies on that for an amount without kopecks or
// without roubles.
bool allDigits(const QString &s)
{
    for (QChar c : s)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

QString upperFirst(QString s)
{
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

QString lowerFirst(QString s)
{
    if (!s.isEmpty())
        s[0] = s[0].toLower();
    return s;
}

} // namespace

QDate LastDayOfMonth(const QDate &date)
{
    if (!date.isValid())
        return {};
    return QDate(date.year(), date.month(), DaysInMonth(date.month(), date.year()));
}

int DaysInMonth(int month, int year)
{
    if (month == 2) {
        // 2000 is a leap year, 1900 is not.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    const bool odd = month % 2 != 0;
    if (month <= 7)
        return odd ? 31 : 30;
    return odd ? 30 : 31;
}

QString MonthNameNominative(int month)
{
    if (month < 1 || month > 12)
        return {};
    return u8(kMonthNominative[month - 1]);
}

QString DateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString TimeOfDayText()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

QString MonthNameLower(int month0)
{
    return MonthNameNominative(month0 + 1).toLower();
}

QString PeriodName(int month0, int year)
{
    return MonthNameLower(month0) + QLatin1Char(' ') + QString::number(year);
}

QString MonthNameGenitive(int month)
{
    if (month < 1 || month > 12)
        return {};
    return u8(kMonthGenitive[month - 1]);
}

QString PluralForm(const QString &numberText, const QString &one, const QString &few,
                   const QString &many)
{
    // Only the last two digits decide; a sign or anything else before them
    // does not change the word form.
    int n = 0;
    const qsizetype len = numberText.size();
    if (len >= 1 && isAsciiDigit(numberText[len - 1])) {
        // Builds n from at most two digits: "121" gives 21 and so the "one" form, "-5" gives 5
        // because the minus is no digit.
        n = numberText[len - 1].digitValue();
        if (len >= 2 && isAsciiDigit(numberText[len - 2]))
            n += 10 * numberText[len - 2].digitValue();
    }
    const int last = n % 10;
    if (last == 1 && n != 11)
        return one;
    if (last == 0 || last >= 5 || (n >= 11 && n <= 14))
        return many;
    return few;
}

// Walks the digits from the left; the count of digits still to the right tells each digit's role.
// In "21000" the 2 has four to its right and gives "двадцать", the 1 has three and gives the
// feminine "одна" followed by "тысяча", and the zeros add nothing.
QString NumberInWords(const QString &digitsText)
{
    const qsizetype len = digitsText.size();
    std::vector<int> digit(len);
    for (qsizetype i = 0; i < len; ++i)
        digit[i] = isAsciiDigit(digitsText[i]) ? digitsText[i].digitValue() : 0;

    QString out;
    bool groupNonEmpty = false;
    for (qsizetype i = 0; i < len; ++i) {
        const qsizetype after = len - i - 1; // digits to the right of this one
        const int d = digit[i];
        // Counted from the right, the first digit of each group of three gives 1, the second 2 and
        // the third 0, so a leading group may be one or two digits long.
        switch ((after + 1) % 3) {
        case 0: // hundreds
            out += u8(kHundreds[d]);
            groupNonEmpty = groupNonEmpty || d != 0;
            break;
        case 2: // tens
            if (d == 1) {
                // 10..19 are one word; the units digit is used up by it, so the
                // group word below takes its "many" form.
                out += u8(kTeens[digit[i + 1]]);
                // With the units digit cleared, the next step adds no unit word and passes "0" to
                // PluralForm: "12000" becomes "Двенадцать тысяч". A tens digit has at least one
                // digit to its right, so the index stays in range.
                digit[i + 1] = 0;
            } else {
                out += u8(kTens[d]);
            }
            groupNonEmpty = groupNonEmpty || d != 0;
            break;
        case 1: { // units, then the group's word
            groupNonEmpty = groupNonEmpty || d != 0;
            // Three digits to the right means the units of the thousands, which are feminine; in
            // the other groups 1 and 2 are masculine.
            if ((d == 1 || d == 2) && after != 3)
                out += u8(kUnitsMasculine[d]);
            else
                out += u8(kUnits[d]);
            // A group of three zeros gets no word, so "1000000" is "Один миллион" without "тысяч".
            // The size check keeps the index inside kGroups: from the 28th digit on, counted from
            // the right, groups are written without a word.
            if (groupNonEmpty && after % 3 == 0 && after >= 3 && after / 3 < qsizetype(kGroups.size())) {
                const GroupWord &g = kGroups[after / 3];
                out += PluralForm(QString::number(d), u8(g.one), u8(g.few), u8(g.many));
            }
            groupNonEmpty = false;
            break;
        }
        }
    }
    out = out.trimmed();
    if (out.isEmpty())
        out = u8("ноль");
    return upperFirst(out);
}

QString MoneyText(const QString &amountText)
{
    QString text = amountText.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text.remove(0, 1);
    }

    const qsizetype comma = text.indexOf(QLatin1Char(','));
    const QString whole = comma < 0 ? text : text.left(comma);
    QString kop = comma < 0 ? QString() : text.mid(comma + 1);
    // A second comma stays in kop and fails the digit check, and a lone minus leaves both parts
    // empty; either way the result is an empty text.
    if (!allDigits(whole) || !allDigits(kop) || (whole.isEmpty() && kop.isEmpty()))
        return {};

    // One decimal means tenths of a rouble: "1,5" is 50 kopecks, not 5.
    if (kop.size() == 1)
        kop += QLatin1Char('0');
    const QString kopText = kop.isEmpty()
        ? QStringLiteral("00 ") + PluralForm(QStringLiteral("00"), u8("копейка"), u8("копейки"), u8("копеек"))
        : kop + QLatin1Char(' ') + PluralForm(kop, u8("копейка"), u8("копейки"), u8("копеек"));

    QString result = whole.isEmpty()
        ? kopText
        : NumberInWords(whole) + QLatin1Char(' ')
              + PluralForm(whole, u8("рубль"), u8("рубля"), u8("рублей")) + QLatin1Char(' ') + kopText;
    // The words already start with a capital, which has to go once "Минус" stands before them.
    if (negative)
        result = u8("Минус ") + lowerFirst(result);
    return result;
}

QString AmountRubKopText(qint64 kopecks)
{
    // Work on the magnitude as unsigned so that even the most negative value
    // has one.
    const bool negative = kopecks < 0;
    // Unsigned subtraction wraps round, so -705 gives 705, and the lowest qint64 gives 2^63, which
    // a signed negation could not hold.
    const quint64 magnitude = negative ? quint64(0) - quint64(kopecks) : quint64(kopecks);
    const quint64 roubles = magnitude / 100;
    const quint64 kop = magnitude % 100;
    return QStringLiteral("%1%2-%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(roubles)
        .arg(kop, 2, 10, QLatin1Char('0'));
}

QString RemoveSpaces(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    return out;
}

bool IsAgeReached(int age, const QDate &birthDate, const QDate &onDate)
{
    if (!birthDate.isValid() || !onDate.isValid())
        return false;
    const int years = onDate.year() - birthDate.year();
    // Born 20.05.2000, a person is 18 from 01.05.2018 on, but not yet on 30.04.2018.
    return years > age || (years == age && onDate.month() >= birthDate.month());
}

QByteArray AnsiToCp866Text(const QString &text) { return cp::toCp866(text); }

QString DeclineFio(const QString &fio, int caseNo)
{
    QString declined;
    // A result of -1 stands for a case number outside the known ones; the declined name itself
    // comes back through the last argument.
    if (padeg::declineFio(fio, caseNo, declined) == -1) {
        msg::plain(u8("Недопустимое значение падежа - ") + QString::number(caseNo));
        return {};
    }
    return declined;
}
