/*
 * Table-driven Qt Test checks for the text helpers of the shell: calendar facts, Russian plural
 * forms, numbers and money in words, space removal, an age check, conversion to code page 866 and
 * declension of full names. Qt Test runs each test slot once per row of the _data slot with the
 * same name, or once if there is none. Expected values are written out by hand or built by simple
 * arithmetic, so a row states the result a caller gets, odd input included. The declension tests
 * also look at the messages shown during the call, through msg::Script.
 */
#include "shell/textservices.h"

#include "platform/messages.h"

#include <QtTest>

#include <limits>

// Slots pair up by name: Qt Test calls foo_data() to fill the table, then foo() for each row.
// Renaming one half alone breaks the pair, and QFETCH then finds no data. The slots share no
// fields, so they don't depend on the order they run in.
class TextServicesTest : public QObject {
    Q_OBJECT

private slots:
    void lastDayOfMonth_data();
    void lastDayOfMonth();
    void lastDayOfInvalidDateIsInvalid();
    void daysInMonth_data();
    void daysInMonth();
    void monthNames_data();
    void monthNames();
    void pluralForm_data();
    void pluralForm();
    void numberInWords_data();
    void numberInWords();
    void moneyText_data();
    void moneyText();
    void amountRubKopText_data();
    void amountRubKopText();
    void removeSpaces_data();
    void removeSpaces();
    void isAgeReached_data();
    void isAgeReached();
    void cp866Alphabet();
    void cp866OtherCharacters_data();
    void cp866OtherCharacters();
    void declineFioGivesDeclinedName();
    void declineFioRejectsInvalidCase_data();
    void declineFioRejectsInvalidCase();
};

void TextServicesTest::lastDayOfMonth_data()
{
    // Column names and types must match the QFETCH lines of the test slot exactly, because they
    // are looked up by name at run time and not by the compiler.
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("feb 2004 first") << QDate(2004, 2, 1) << QDate(2004, 2, 29);
    QTest::newRow("feb 2004 last") << QDate(2004, 2, 29) << QDate(2004, 2, 29);
    QTest::newRow("feb 2003") << QDate(2003, 2, 10) << QDate(2003, 2, 28);
    // 1900 divides by 100 but not by 400, so February has 28 days; 2000 divides by 400 and has 29.
    QTest::newRow("feb 1900") << QDate(1900, 2, 10) << QDate(1900, 2, 28);
    QTest::newRow("feb 2000") << QDate(2000, 2, 10) << QDate(2000, 2, 29);
    // December is where stepping to the next month and back crosses a year, so the result must
    // stay in 2005.
    QTest::newRow("december same year") << QDate(2005, 12, 3) << QDate(2005, 12, 31);
    QTest::newRow("january") << QDate(2006, 1, 31) << QDate(2006, 1, 31);
    QTest::newRow("april") << QDate(2006, 4, 15) << QDate(2006, 4, 30);
}

void TextServicesTest::lastDayOfMonth()
{
    QFETCH(QDate, date);
    QFETCH(QDate, expected);
    QCOMPARE(LastDayOfMonth(date), expected);
}

void TextServicesTest::lastDayOfInvalidDateIsInvalid()
{
    // A null date must come back as an invalid one, not as some default day that a caller could
    // mistake for a result.
    QVERIFY(!LastDayOfMonth(QDate()).isValid());
}

void TextServicesTest::daysInMonth_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("expected");
    // Indexed by month minus one: m = 2 reads days2023[1], which is 28.
    const int days2023[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m)
        QTest::addRow("2023-%02d", m) << m << 2023 << days2023[m - 1];
    QTest::newRow("feb 1900 not leap") << 2 << 1900 << 28;
    QTest::newRow("feb 2000 leap") << 2 << 2000 << 29;
    QTest::newRow("feb 2004 leap") << 2 << 2004 << 29;
    QTest::newRow("feb 2100 not leap") << 2 << 2100 << 28;
    // Outside 1..12 the odd/even rule still answers.
    QTest::newRow("month 0") << 0 << 2023 << 30;
    QTest::newRow("month 13") << 13 << 2023 << 30;
    // Months up to 7 have 31 days when odd, later ones when even. By that rule 0 (even, low) gives
    // 30, 13 (odd, high) gives 30 and 14 (even, high) gives 31.
    QTest::newRow("month 14") << 14 << 2023 << 31;
}

void TextServicesTest::daysInMonth()
{
    QFETCH(int, month);
    QFETCH(int, year);
    QFETCH(int, expected);
    QCOMPARE(DaysInMonth(month, year), expected);
}

void TextServicesTest::monthNames_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("nominative");
    QTest::addColumn<QString>("genitive");
    // Both lists run from January, so month m is at m - 1. The nominative starts with a capital
    // and the genitive with a small letter, and the comparison is case-sensitive.
    const QStringList nom = {"Январь", "Февраль", "Март", "Апрель", "Май", "Июнь",
                             "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    const QStringList gen = {"января", "февраля", "марта", "апреля", "мая", "июня",
                             "июля", "августа", "сентября", "октября", "ноября", "декабря"};
    for (int m = 1; m <= 12; ++m)
        QTest::addRow("%d", m) << m << nom[m - 1] << gen[m - 1];
    // Months outside 1..12 give an empty name. QString equality treats null and empty strings
    // alike, so either would pass.
    QTest::newRow("0") << 0 << QString() << QString();
    QTest::newRow("13") << 13 << QString() << QString();
}

void TextServicesTest::monthNames()
{
    QFETCH(int, month);
    QFETCH(QString, nominative);
    QFETCH(QString, genitive);
    QCOMPARE(MonthNameNominative(month), nominative);
    QCOMPARE(MonthNameGenitive(month), genitive);
}

void TextServicesTest::pluralForm_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1") << "1" << "one";
    QTest::newRow("2") << "2" << "few";
    QTest::newRow("4") << "4" << "few";
    QTest::newRow("5") << "5" << "many";
    QTest::newRow("0") << "0" << "many";
    QTest::newRow("00") << "00" << "many";
    QTest::newRow("01") << "01" << "one";
    // The last two digits decide first: 11 to 14 take the "many" form although 11 ends in 1. So
    // 111 is "many", while 21 and 1001 are "one".
    QTest::newRow("11") << "11" << "many";
    QTest::newRow("12") << "12" << "many";
    QTest::newRow("14") << "14" << "many";
    QTest::newRow("21") << "21" << "one";
    QTest::newRow("22") << "22" << "few";
    QTest::newRow("111") << "111" << "many";
    QTest::newRow("1001") << "1001" << "one";
    // Input without digits gets the same form as zero.
    QTest::newRow("empty") << "" << "many";
    QTest::newRow("no digits") << "abc" << "many";
    // The sign plays no part in the choice: -1 takes the form of 1 and -2 that of 2.
    QTest::newRow("minus one") << "-1" << "one";
    QTest::newRow("minus two") << "-2" << "few";
}

void TextServicesTest::pluralForm()
{
    QFETCH(QString, number);
    QFETCH(QString, expected);
    QCOMPARE(PluralForm(number, "one", "few", "many"), expected);
}

void TextServicesTest::numberInWords_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("expected");
    QTest::newRow("123") << "123" << "Сто двадцать три";
    // Thousands are feminine in Russian, so the group 21 reads "двадцать одна", whereas the same
    // digits in units or millions take the masculine form.
    QTest::newRow("21000") << "21000" << "Двадцать одна тысяча";
    QTest::newRow("1011") << "1011" << "Одна тысяча одиннадцать";
    QTest::newRow("2000000") << "2000000" << "Два миллиона";
    QTest::newRow("1000000") << "1000000" << "Один миллион";
    QTest::newRow("0") << "0" << "Ноль";
    QTest::newRow("000") << "000" << "Ноль";
    // No digits at all reads as zero, the same as a string of zeros.
    QTest::newRow("empty") << "" << "Ноль";
    QTest::newRow("1") << "1" << "Один";
    QTest::newRow("2") << "2" << "Два";
    QTest::newRow("10") << "10" << "Десять";
    QTest::newRow("11") << "11" << "Одиннадцать";
    QTest::newRow("19") << "19" << "Девятнадцать";
    QTest::newRow("20") << "20" << "Двадцать";
    QTest::newRow("101") << "101" << "Сто один";
    QTest::newRow("112") << "112" << "Сто двенадцать";
    QTest::newRow("999") << "999" << "Девятьсот девяносто девять";
    QTest::newRow("1000") << "1000" << "Одна тысяча";
    QTest::newRow("2000") << "2000" << "Две тысячи";
    QTest::newRow("5000") << "5000" << "Пять тысяч";
    QTest::newRow("11000") << "11000" << "Одиннадцать тысяч";
    QTest::newRow("12345") << "12345" << "Двенадцать тысяч триста сорок пять";
    QTest::newRow("1001000") << "1001000" << "Один миллион одна тысяча";
    // The groups are 2, 000 and 002; the empty thousands group must leave no word behind.
    QTest::newRow("2000002") << "2000002" << "Два миллиона два";
    QTest::newRow("5012000") << "5012000" << "Пять миллионов двенадцать тысяч";
    QTest::newRow("1000000000") << "1000000000" << "Один миллиард";
    QTest::newRow("999999999")
        << "999999999"
        << "Девятьсот девяносто девять миллионов девятьсот девяносто девять тысяч девятьсот девяносто девять";
    QTest::newRow("22000000000000") << "22000000000000" << "Двадцать два триллиона";
    QTest::newRow("leading zeros") << "007" << "Семь";
    // The x holds its place as a zero, so 1x3 is read as 103.
    QTest::newRow("non-digit counts as 0") << "1x3" << "Сто три";
}

void TextServicesTest::numberInWords()
{
    QFETCH(QString, digits);
    QFETCH(QString, expected);
    QCOMPARE(NumberInWords(digits), expected);
}

void TextServicesTest::moneyText_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("expected");
    QTest::newRow("123,45") << "123,45" << "Сто двадцать три рубля 45 копеек";
    // A single digit after the comma means tens of kopecks: ",5" is padded to 50, not read as 05.
    QTest::newRow("1,5") << "1,5" << "Один рубль 50 копеек";
    QTest::newRow("1000") << "1000" << "Одна тысяча рублей 00 копеек";
    QTest::newRow("0,01") << "0,01" << "Ноль рублей 01 копейка";
    // With nothing before the comma the rouble part is left out, unlike "0,01", which spells out
    // "Ноль рублей".
    QTest::newRow(",5") << ",5" << "50 копеек";
    QTest::newRow("21,02") << "21,02" << "Двадцать один рубль 02 копейки";
    QTest::newRow("2,11") << "2,11" << "Два рубля 11 копеек";
    QTest::newRow("2000000,21") << "2000000,21" << "Два миллиона рублей 21 копейка";
    QTest::newRow("trailing comma") << "5," << "Пять рублей 00 копеек";
    // More than two digits are neither cut nor rounded. The word follows 234, which ends in 4 and
    // not in 14, hence "копейки".
    QTest::newRow("kopecks as they stand") << "1,234" << "Один рубль 234 копейки";
    QTest::newRow("blanks around") << " 12,5 " << "Двенадцать рублей 50 копеек";
    QTest::newRow("negative") << "-5,25" << "Минус пять рублей 25 копеек";
    // From here on the input is not an amount, and the result is an empty string instead of a
    // partly converted text. The separator must be a comma, and blanks are accepted only around
    // the number.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank") << "   " << "";
    QTest::newRow("comma only") << "," << "";
    QTest::newRow("letters") << "abc" << "";
    QTest::newRow("decimal point") << "12.50" << "";
    QTest::newRow("two commas") << "1,2,3" << "";
    QTest::newRow("inner blank") << "1 000,00" << "";
    QTest::newRow("minus only") << "-" << "";
}

void TextServicesTest::moneyText()
{
    QFETCH(QString, amount);
    QFETCH(QString, expected);
    QCOMPARE(MoneyText(amount), expected);
}

void TextServicesTest::amountRubKopText_data()
{
    QTest::addColumn<qint64>("kopecks");
    QTest::addColumn<QString>("expected");
    QTest::newRow("123.45") << qint64(12345) << "123-45";
    QTest::newRow("7.05") << qint64(705) << "7-05";
    QTest::newRow("7") << qint64(700) << "7-00";
    QTest::newRow("0") << qint64(0) << "0-00";
    QTest::newRow("0.01") << qint64(1) << "0-01";
    QTest::newRow("0.99") << qint64(99) << "0-99";
    QTest::newRow("large") << qint64(123456789012) << "1234567890-12";
    QTest::newRow("negative") << qint64(-705) << "-7-05";
    // Integer division of -5 by 100 gives 0, which carries no sign, so the minus has to be written
    // separately from the roubles.
    QTest::newRow("negative below a rouble") << qint64(-5) << "-0-05";
    // The smallest qint64 has no positive counterpart in that type, so negating it first would
    // overflow. The value -9223372036854775808 splits into 92233720368547758 roubles and 08
    // kopecks.
    QTest::newRow("min") << std::numeric_limits<qint64>::min() << "-92233720368547758-08";
}

void TextServicesTest::amountRubKopText()
{
    QFETCH(qint64, kopecks);
    QFETCH(QString, expected);
    QCOMPARE(AmountRubKopText(kopecks), expected);
}

void TextServicesTest::removeSpaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("table name") << "T_LS                " << "T_LS";
    QTest::newRow("inner") << " a b  c " << "abc";
    // Only the ordinary space U+0020 goes; the tab and the no-break space are kept.
    QTest::newRow("tab and nbsp stay") << "a\tb\u00A0c d" << "a\tb\u00A0cd";
    QTest::newRow("empty") << "" << "";
}

void TextServicesTest::removeSpaces()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(RemoveSpaces(text), expected);
}

void TextServicesTest::isAgeReached_data()
{
    QTest::addColumn<int>("age");
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<QDate>("on");
    QTest::addColumn<bool>("expected");
    const QDate born(1990, 3, 15);
    // Only year and month count. Someone born on 15 March 1990 has reached 16 on 1 March 2006, two
    // weeks before the birthday, but not on 1 February.
    QTest::newRow("month reached, day not") << 16 << born << QDate(2006, 3, 1) << true;
    QTest::newRow("month before") << 16 << born << QDate(2006, 2, 1) << false;
    QTest::newRow("later month") << 16 << born << QDate(2006, 12, 31) << true;
    QTest::newRow("year before") << 16 << born << QDate(2005, 12, 31) << false;
    QTest::newRow("years past, early month") << 16 << born << QDate(2007, 1, 1) << true;
    QTest::newRow("18 in december") << 18 << QDate(1990, 12, 31) << QDate(2008, 12, 1) << true;
    QTest::newRow("18 in november") << 18 << QDate(1990, 12, 31) << QDate(2008, 11, 30) << false;
    QTest::newRow("invalid birth") << 16 << QDate() << QDate(2006, 3, 1) << false;
    QTest::newRow("invalid on") << 16 << born << QDate() << false;
}

void TextServicesTest::isAgeReached()
{
    QFETCH(int, age);
    QFETCH(QDate, birth);
    QFETCH(QDate, on);
    QFETCH(bool, expected);
    QCOMPARE(IsAgeReached(age, birth, on), expected);
}

void TextServicesTest::cp866Alphabet()
{
    // А..Я 0x80..0x9F, а..п 0xA0..0xAF, р..я 0xE0..0xEF, Ё 0xF0, ё 0xF1.
    QString text;
    QByteArray expected;
    // Capitals are one unbroken run in both encodings, so the offset from U+0410 carries over: Б
    // is U+0411 and gives 0x81.
    for (char16_t u = 0x0410; u <= 0x042F; ++u) {
        text += QChar(u);
        expected += char(0x80 + (u - 0x0410));
    }
    // Small letters take two loops because their 866 codes are split: п is 0xAF, but р, the next
    // letter, is 0xE0.
    for (char16_t u = 0x0430; u <= 0x043F; ++u) {
        text += QChar(u);
        expected += char(0xA0 + (u - 0x0430));
    }
    for (char16_t u = 0x0440; u <= 0x044F; ++u) {
        text += QChar(u);
        expected += char(0xE0 + (u - 0x0440));
    }
    text += QStringLiteral("Ёё");
    expected += QByteArray("\xF0\xF1");
    // 32 capitals, 16 and 16 small letters, and the two forms of ё make 66. This catches a wrong
    // loop bound, which would otherwise shorten text and expected alike.
    QCOMPARE(text.size(), 66);
    QCOMPARE(AnsiToCp866Text(text), expected);
}

void TextServicesTest::cp866OtherCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    const QString ascii = QStringLiteral("Latin ABC xyz 0123456789 .,;:!?-+*/()[]\"'%&_=<>@#$\t");
    QTest::newRow("no cyrillic unchanged") << ascii << ascii.toLatin1();
    QTest::newRow("numero sign") << QStringLiteral("№ 5") << QByteArray("\xFC 5");
    QTest::newRow("degree") << QStringLiteral("20°") << QByteArray("20\xF8");
    // The literal is split before b because a hex escape takes in every hex digit that follows,
    // and "\xFFb" would be read as one escape.
    QTest::newRow("nbsp") << QStringLiteral("a\u00A0b") << QByteArray("a\xFF" "b");
    QTest::newRow("mixed") << QStringLiteral("ул.Тверская д.5а") << QByteArray("\xE3\xAB.\x92\xA2\xA5\xE0\xE1\xAA\xA0\xEF \xA4.5\xA0");
    // Not in 866: the nearest 866 character, never an unrelated letter.
    QTest::newRow("guillemets") << QStringLiteral("«а»") << QByteArray("\"\xA0\"");
    QTest::newRow("quotes") << QStringLiteral("„Тест“") << QByteArray("\"\x92\xA5\xE1\xE2\"");
    QTest::newRow("ghe with upturn") << QStringLiteral("Ґалаґан") << QByteArray("\x83\xA0\xAB\xA0\xA3\xA0\xAD");
    QTest::newRow("em dash") << QStringLiteral("—") << QByteArray("-");
    QTest::newRow("euro: no near character") << QStringLiteral("€") << QByteArray("?");
    // Neither code page has it.
    QTest::newRow("cjk") << QStringLiteral("a中b") << QByteArray("a?b");
    // This character is a surrogate pair, two QChars in the string, yet it must give one question
    // mark and not two.
    QTest::newRow("outside bmp") << QString::fromUtf8("a\xF0\x9F\x98\x80" "b") << QByteArray("a?b");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TextServicesTest::cp866OtherCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(AnsiToCp866Text(text), expected);
}

void TextServicesTest::declineFioGivesDeclinedName()
{
    // Created before the calls so that the messages shown during them can be checked afterwards. A
    // successful declension shows none.
    msg::Script script;
    QCOMPARE(DeclineFio("Иванов Иван Иванович", 2), QStringLiteral("Иванова Ивана Ивановича"));
    QCOMPARE(DeclineFio("Петрова Анна Сергеевна", 3), QStringLiteral("Петровой Анне Сергеевне"));
    // Case 1 is the nominative, so the name comes back unchanged; 2 is the genitive and 3 the
    // dative.
    QCOMPARE(DeclineFio("Петрова Анна Сергеевна", 1), QStringLiteral("Петрова Анна Сергеевна"));
    QVERIFY(script.shown().isEmpty());
}

void TextServicesTest::declineFioRejectsInvalidCase_data()
{
    QTest::addColumn<int>("caseNo");
    // 0 and 7 lie just outside the six Russian cases, numbered from 1.
    QTest::newRow("0") << 0;
    QTest::newRow("7") << 7;
    QTest::newRow("-1") << -1;
}

void TextServicesTest::declineFioRejectsInvalidCase()
{
    QFETCH(int, caseNo);
    msg::Script script;
    QCOMPARE(DeclineFio("Иванов Иван Иванович", caseNo), QString());
    // Exactly one message is expected, ending in the rejected number. QCOMPARE leaves the function
    // on a mismatch, so front() below is reached only after this match.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Недопустимое значение падежа - ") + QString::number(caseNo)});
    QCOMPARE(script.shown().front().icon, msg::Icon::None);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TextServicesTest)
#include "tst_textservices.moc"
