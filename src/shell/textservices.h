#pragma once
// Stateless text services that reports, documents and exports share: month
// names and lengths, numbers and money in Russian words, ages, declined full
// names and the DOS code page of the files for the city subsidy centre.
// Months are numbered from 1 (January). Nothing here depends on the locale of
// the machine the program runs on.
#include <QByteArray>
#include <QDate>
#include <QString>

// The last day of `date`'s month (29.02.2004 for any day of February 2004).
// An invalid date gives an invalid date.
QDate LastDayOfMonth(const QDate &date);

// Days in `month` of `year`, Gregorian leap years. For a number outside 1..12
// the odd/even rule of the calendar still answers: up to 7 the odd numbers
// have 31 days, above 7 the even ones (so 0 gives 30, 13 gives 30, 14 gives 31).
int DaysInMonth(int month, int year);

// "Январь".."Декабрь" and "января".."декабря"; an empty text outside 1..12.
QString MonthNameNominative(int month);
QString MonthNameGenitive(int month);

// The name of a period as the program writes it wherever one is stored (the
// seeded period, the month change, the repair of a month): the month in
// lower case as the month dialog lists it, a blank and the year, "май 2024".
// `month0` counts from 0 (January).
QString MonthNameLower(int month0);
// A date as "dd.MM.yyyy"; an invalid date gives an empty text.
QString DateText(const QDate &d);
// The clock's time now, "14:05:09", as the logs of long runs stamp their steps.
QString TimeOfDayText();
QString PeriodName(int month0, int year);

// Chooses the word form for the number whose digits end `numberText`:
// PluralForm("21", "рубль", "рубля", "рублей") is "рубль", "22" gives
// "рубля", "11".."14" and "111" give "рублей". A text that does not end in a
// digit counts as 0 (the "many" form); signs and other characters before the
// last digits are ignored.
QString PluralForm(const QString &numberText, const QString &one, const QString &few,
                   const QString &many);

// A string of decimal digits in Russian words, first letter in upper case:
// "21000" is "Двадцать одна тысяча", "0" and "" are "Ноль". A character that
// is not a digit counts as 0. Thousands are feminine ("одна тысяча").
QString NumberInWords(const QString &digits);

// An amount of money written with a decimal comma and none, one or two
// decimals ("123,45", "1,5", "1000", ",5") in words:
// "Сто двадцать три рубля 45 копеек", "Один рубль 50 копеек",
// "Одна тысяча рублей 00 копеек", "50 копеек". Kopeck digits are written as
// they stand. A leading minus gives "Минус ...". Surrounding blanks are
// ignored. Anything that is not such an amount (an empty text included) gives
// an empty text, so that a document never shows a made-up sum.
QString MoneyText(const QString &amountText);

// An amount given in kopecks as "<roubles>-<kopecks>" with two kopeck digits:
// 12345 is "123-45", 705 is "7-05", 700 is "7-00"; a negative amount gets a
// leading minus ("-7-05").
QString AmountRubKopText(qint64 kopecks);

// `text` without any blank (U+0020); tabs and other spaces stay.
QString RemoveSpaces(const QString &text);

// Whether a person born on `birthDate` has reached `age` years on `onDate`,
// counting whole months only: the birthday month of the year counts as reached
// whatever the day. False when either date is invalid.
bool IsAgeReached(int age, const QDate &birthDate, const QDate &onDate);

// The text in DOS code page 866 for the files of the city subsidy centre:
// cp::toCp866, the one encoder of every 866 file (a character 866 lacks
// becomes its nearest 866 character, else '?').
QByteArray AnsiToCp866Text(const QString &text);

// `fio` ("<surname> <given name> <patronymic>") in grammatical case `caseNo`
// (1 nominative, 2 genitive, 3 dative, 4 accusative, 5 instrumental,
// 6 prepositional). Any other case number shows the message
// "Недопустимое значение падежа - <n>" and gives an empty text.
QString DeclineFio(const QString &fio, int caseNo);
