// The texts of the form marks: numbers with letters, dates split, boxed and
// written, places, documents, changes of name, the signer and the two-mark
// split.
#include "passport/marktexts.h"
#include "shell/appcontext.h"

#include <QtTest>

using namespace passport;

// Checks the text functions of passport/marktexts.h by comparing what they return with literal
// strings, so a changed blank, comma or hyphen fails a row. Qt Test pairs a slot with the slot of
// the same name plus "_data" and runs it once per row; the others run once. No slot relies on what
// another one left behind: signerAndArea sets the app() fields it needs, and the rest pass in all
// their input.
class TestMarkTexts : public QObject {
    Q_OBJECT

private slots:
    // Column names and types here must match the QFETCH lines in numberTexts(), because Qt Test
    // looks the values up by name at run time and the compiler can't catch a mismatch.
    void numberTexts_data()
    {
        // QVariant rather than int lets a row carry NULL as something other than 0. The two differ
        // once a letter follows: compact gives "0А" for 0 with "А", but just "Б" for NULL with
        // "Б".
        QTest::addColumn<QVariant>("number");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("spaced");
        QTest::addColumn<QString>("compact");
        QTest::newRow("12 А") << QVariant(12) << QStringLiteral("А") << QStringLiteral("12 А") << QStringLiteral("12А");
        // The spaced form drops a zero number yet keeps the blank before the letter, giving " А".
        // The compact form keeps the zero.
        QTest::newRow("0 А") << QVariant(0) << QStringLiteral("А") << QStringLiteral(" А") << QStringLiteral("0А");
        // Without a letter, zero counts as no number in both forms, so neither prints a lone "0".
        QTest::newRow("0") << QVariant(0) << QString() << QString() << QString();
        QTest::newRow("NULL") << QVariant() << QString() << QString() << QString();
        QTest::newRow("NULL Б") << QVariant() << QStringLiteral("Б") << QStringLiteral(" Б") << QStringLiteral("Б");
        QTest::newRow("7") << QVariant(7) << QString() << QStringLiteral("7") << QStringLiteral("7");
        QTest::newRow("105 /1") << QVariant(105) << QStringLiteral("/1") << QStringLiteral("105 /1")
                                << QStringLiteral("105/1");
    }
    void numberTexts()
    {
        QFETCH(QVariant, number);
        QFETCH(QString, letter);
        QFETCH(QString, spaced);
        QFETCH(QString, compact);
        QCOMPARE(numberLetterText(number, letter), spaced);
        QCOMPARE(compactNumberText(number, letter), compact);
    }

    // Two early dates stand for "no date", but not for every function. 30.12.1899 is blank in
    // split, box and text; 01.01.1900 is blank in split alone and is still boxed and written out.
    // 02.01.1900 is the first row that appears everywhere.
    void dates_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QStringList>("split");
        QTest::addColumn<QStringList>("splitAlways");
        QTest::addColumn<QStringList>("box");
        QTest::addColumn<QString>("text");
        // A blank date still gives lists of full length, three or eight empty strings, so an index
        // into the result stays valid.
        const QStringList none3(3, QString()), none8(8, QString());
        QTest::newRow("NULL") << QDate() << none3 << none3 << none8 << QString();
        QTest::newRow("zero date") << QDate(1899, 12, 30) << none3
                                   << QStringList{"30", "Декабрь", "1899"} << none8 << QString();
        // A box list holds the day without a leading zero, the month's name, two digits of the
        // month and four of the year: here 1, Январь, 0 1, 1 9 0 0.
        QTest::newRow("01.01.1900") << QDate(1900, 1, 1) << none3 << QStringList{"1", "Январь", "1900"}
                                    << QStringList{"1", "Январь", "0", "1", "1", "9", "0", "0"}
                                    << QStringLiteral("01.01.1900");
        QTest::newRow("02.01.1900") << QDate(1900, 1, 2) << QStringList{"2", "Январь", "1900"}
                                    << QStringList{"2", "Январь", "1900"}
                                    << QStringList{"2", "Январь", "0", "1", "1", "9", "0", "0"}
                                    << QStringLiteral("02.01.1900");
        QTest::newRow("09.10.1975") << QDate(1975, 10, 9) << QStringList{"9", "Октябрь", "1975"}
                                    << QStringList{"9", "Октябрь", "1975"}
                                    << QStringList{"9", "Октябрь", "1", "0", "1", "9", "7", "5"}
                                    << QStringLiteral("09.10.1975");
        QTest::newRow("05.03.2024") << QDate(2024, 3, 5) << QStringList{"5", "Март", "2024"}
                                    << QStringList{"5", "Март", "2024"}
                                    << QStringList{"5", "Март", "0", "3", "2", "0", "2", "4"}
                                    << QStringLiteral("05.03.2024");
    }
    void dates()
    {
        QFETCH(QDate, date);
        QFETCH(QStringList, split);
        QFETCH(QStringList, splitAlways);
        QFETCH(QStringList, box);
        QFETCH(QString, text);
        QCOMPARE(splitDate(date), split);
        // Passing true lifts the blanking of 30.12.1899 and 01.01.1900, which then come out as 30
        // Декабрь 1899 and 1 Январь 1900. An invalid date stays three empty strings even so.
        QCOMPARE(splitDate(date, true), date.isValid() ? splitAlways : QStringList(3, QString()));
        QCOMPARE(digitBoxDate(date), box);
        QCOMPARE(dateText(date), text);
        // The expected year comes from the box row: entries 4 to 7 are its digits, so 09.10.1975
        // must give 1, 9, 7, 5. Where the box is blank, the year must be four empty strings.
        QCOMPARE(yearDigits(date), box.isEmpty() || box[4].isEmpty() ? QStringList(4, QString()) : box.mid(4));
    }

    void places()
    {
        QCOMPARE(stateRegionText(QStringLiteral("Россия"), QStringLiteral("Тверская обл.")),
                 QStringLiteral("Россия Тверская обл."));
        // The separator belongs to the region: with no state the text starts with a blank, while
        // with no region nothing trails the state.
        QCOMPARE(stateRegionText(QString(), QStringLiteral("Тверская обл.")), QStringLiteral(" Тверская обл."));
        QCOMPARE(stateRegionText(QStringLiteral("Россия"), QString()), QStringLiteral("Россия"));
        using Pair = QPair<QString, QString>;
        // The flag picks which half of the pair gets the name: NULL and 0 put it first, 1 puts it
        // second. The other half stays empty, so the name never stands in both.
        QCOMPARE(settlementPair(QStringLiteral("Тверь"), QVariant()), Pair(QStringLiteral("Тверь"), QString()));
        QCOMPARE(settlementPair(QStringLiteral("Тверь"), 0), Pair(QStringLiteral("Тверь"), QString()));
        QCOMPARE(settlementPair(QStringLiteral("Мошки"), 1), Pair(QString(), QStringLiteral("Мошки")));
        QCOMPARE(settlementPair(QString(), 1), Pair());
    }

    void documentsAndNames()
    {
        QCOMPARE(registrationDocumentText(QStringLiteral("Договор найма"), QStringLiteral("№ 5 от 01.02.2020")),
                 QStringLiteral("Договор найма № 5 от 01.02.2020"));
        QCOMPARE(registrationDocumentText(QStringLiteral("Ордер"), QString()), QStringLiteral("Ордер"));
        const QString f = QStringLiteral("Петрова"), i = QStringLiteral("Анна"), o = QStringLiteral("Ивановна");
        // The date is left out for 01.01.1900, NULL and 30.12.1899 alike, and no blank remains
        // after the name. This matches the default splitDate, not dateText, which does write
        // 01.01.1900.
        QCOMPARE(changeOfNameText(f, i, o, QDate(1900, 1, 1)), QStringLiteral("Петрова Анна Ивановна"));
        QCOMPARE(changeOfNameText(f, i, o, QDate()), QStringLiteral("Петрова Анна Ивановна"));
        QCOMPARE(changeOfNameText(f, i, o, QDate(1899, 12, 30)), QStringLiteral("Петрова Анна Ивановна"));
        QCOMPARE(changeOfNameText(f, i, o, QDate(1970, 6, 15)), QStringLiteral("Петрова Анна Ивановна 15.06.1970"));
        // Missing name parts leave no double blanks, and 02.01.1900 is late enough to be written.
        QCOMPARE(changeOfNameText(f, QString(), QString(), QDate(1900, 1, 2)), QStringLiteral("Петрова 02.01.1900"));
        QCOMPARE(fullName(f, i, o), QStringLiteral("Петрова Анна Ивановна"));
        QCOMPARE(fullName(f, i, QString()), QStringLiteral("Петрова Анна"));
    }

    void declinedResident()
    {
        const QString withDate = declinedResidentText(QStringLiteral("Петров"), QStringLiteral("Иван"),
                                                      QStringLiteral("Сергеевич"), QDate(1975, 10, 9));
        // All three name parts are declined into the genitive, while the date keeps the dd.MM.yyyy
        // form.
        QCOMPARE(withDate, QStringLiteral("Петрова Ивана Сергеевича д.р. 09.10.1975"));
        // No date of birth: nothing follows " д.р. " (never 30.12.1899).
        const QString noDate =
            declinedResidentText(QStringLiteral("Петров"), QStringLiteral("Иван"), QStringLiteral("Сергеевич"), QDate());
        QCOMPARE(noDate, QStringLiteral("Петрова Ивана Сергеевича д.р. "));
    }

    void signerAndArea()
    {
        // signerText() takes no arguments and reads the signer from the shared app() object, so
        // both fields have to be set before the call.
        app().UserPosition = QStringLiteral("Паспортист");
        app().UserFio = QStringLiteral("Сидорова А. А.");
        QCOMPARE(signerText(), QStringLiteral("Паспортист Сидорова А. А."));
        // Areas are written with a decimal comma and without trailing zeros after it: 45.50
        // becomes 45,5 and 60.00 becomes 60. Zeros of the whole part stay, as 100 shows, and NULL
        // gives an empty text rather than 0.
        QCOMPARE(areaText(QVariant(QStringLiteral("45.50"))), QStringLiteral("45,5"));
        QCOMPARE(areaText(QVariant(QStringLiteral("60.00"))), QStringLiteral("60"));
        QCOMPARE(areaText(QVariant(QStringLiteral("100"))), QStringLiteral("100"));
        QCOMPARE(areaText(QVariant(QStringLiteral("0.05"))), QStringLiteral("0,05"));
        QCOMPARE(areaText(QVariant()), QString());
    }

    // Positions count from 1: firstLast is the last character meant for the first mark, secondFrom
    // the first one meant for the second. The expected sizes say what really lands in each.
    void twoMarkSplit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("firstLast");
        QTest::addColumn<bool>("hyphen");
        QTest::addColumn<int>("secondFrom");
        QTest::addColumn<int>("firstSize");  // without the hyphen
        QTest::addColumn<int>("secondSize");
        QTest::newRow("L=63, 63 whole") << 63 << 63 << 62 << true << 63 << 63 << 0;
        // 64 characters exceed the limit of 63, so the first mark gets 62 and a hyphen, 63 in all,
        // and characters 63 and 64 go to the second.
        QTest::newRow("L=63, 64 cut") << 64 << 63 << 62 << true << 63 << 62 << 2;
        QTest::newRow("empty") << 0 << 63 << 62 << true << 63 << 0 << 0;
        // Cuts of their own: 1..50 and from 51, no hyphen; 1..43 "-" and from 44.
        // A cut without a hyphen inside a word is made a character earlier,
        // with the hyphen: 1..49 "-" and from 50.
        QTest::newRow("58: 1..49- / 50..") << 60 << 58 << 50 << false << 51 << 49 << 11;
        QTest::newRow("43: 1..43- / 44..") << 50 << 43 << 43 << true << 44 << 43 << 7;
        QTest::newRow("77: 1..77- / 78..") << 80 << 77 << 77 << true << 78 << 77 << 3;
    }

    // The forms' own cuts at their edges: a text as long as the limit stays
    // whole; one character more is cut as the sheet has room.
    void formCuts()
    {
        QString text;
        // Cycles through the 32 letters from "а" to "я" without a blank, so every cut falls inside
        // a word. 120 letters cover the longest length asked for below, 110.
        for (int k = 0; k < 120; ++k)
            text += QChar(u'а' + k % 32);
        // length has to exceed cut.limit, or the text would stay whole and the hyphen check would
        // fail. A failed QCOMPARE by default returns from this lambda only, so the later cuts are
        // still checked.
        auto check = [&](const TwoMarkSplit &cut, int length, int firstLast, bool hyphen, int secondFrom) {
            const QString t = text.left(length);
            const QStringList whole = splitTwoMarks(t.left(cut.limit), cut);
            // The extra parentheses keep the macro from taking the comma inside the braces as the
            // end of an argument.
            QCOMPARE(whole, (QStringList{t.left(cut.limit), QString()}));
            const QStringList parts = splitTwoMarks(t, cut);
            // The text is one word: a cut of its own without a hyphen moves a
            // character back and takes the hyphen.
            const int last = hyphen ? firstLast : firstLast - 1;
            QCOMPARE(parts[0], t.left(last) + QStringLiteral("-"));
            // mid() counts from 0, hence the minus 1; a cut without its own hyphen starts one
            // character earlier still. For 50/51 the first part is 49 letters and "-", and the
            // second begins at index 49, the 50th letter.
            QCOMPARE(parts[1], t.mid(hyphen ? secondFrom - 1 : secondFrom - 2));
            QCOMPARE(parts[0].size(), firstLast + (hyphen ? 1 : 0));
        };
        check(cuts::form1Destination, 59, 50, false, 51);
        check(cuts::form1ArrivedFrom, 44, 43, true, 44);
        check(cuts::form1RegistrationDocument, 78, 75, true, 76);
        check(cuts::form6Provider, 80, 77, true, 78);
        check(cuts::form6AccountAddress, 60, 52, false, 53);
        check(cuts::form6RemovedFrom, 110, 105, false, 106);
        check(cuts::form7ChangeOfName, 64, 62, true, 63);
        check(cuts::form14Destination, 40, 35, false, 36);
    }
    // A word split between two boxes carries a hyphen, whatever the cut;
    // a cut between words carries none, and a word that would leave a single
    // letter behind goes whole to the second box.
    void wordSplitBetweenBoxesCarriesAHyphen_data()
    {
        // Each text is built so that position 35 meets the word boundary differently: the 27
        // characters up to "миграции " are the same, and only the length of the next word changes.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // form 14's destination box: 35 characters, no hyphen of its own
        QTest::newRow("inside a word") << QStringLiteral("Отдел по вопросам миграции учреждение района")
                                       << QStringLiteral("Отдел по вопросам миграции учрежде-")
                                       << QStringLiteral("ние района");
        // "учрежден" ends exactly at character 35, so nothing is split; the blank is kept and
        // opens the second part.
        QTest::newRow("before a blank") << QStringLiteral("Отдел по вопросам миграции учрежден района")
                                        << QStringLiteral("Отдел по вопросам миграции учрежден")
                                        << QStringLiteral(" района");
        QTest::newRow("after a blank") << QStringLiteral("Отдел по вопросам миграции учрежде района")
                                       << QStringLiteral("Отдел по вопросам миграции учрежде ")
                                       << QStringLiteral("района");
        // Character 35 would be the lone "р" of "района". The first part therefore ends with the
        // blank at 34, and no hyphen is added.
        QTest::newRow("one letter left") << QStringLiteral("Отдел по вопросам миграции учрежд района")
                                         << QStringLiteral("Отдел по вопросам миграции учрежд ")
                                         << QStringLiteral("района");
    }
    void wordSplitBetweenBoxesCarriesAHyphen()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QFETCH(QString, second);
        const QStringList parts = splitTwoMarks(text, cuts::form14Destination);
        QCOMPARE(parts, (QStringList{first, second}));
        QVERIFY(parts[0].size() <= cuts::form14Destination.limit);
    }

    void twoMarkSplit()
    {
        QFETCH(int, length);
        QFETCH(int, limit);
        QFETCH(int, firstLast);
        QFETCH(bool, hyphen);
        QFETCH(int, secondFrom);
        QFETCH(int, firstSize);
        QFETCH(int, secondSize);
        QString text;
        for (int k = 0; k < length; ++k)
            text += QChar(u'а' + k % 32);
        // The braces fill TwoMarkSplit by position, so the order limit, firstLast, hyphen,
        // secondFrom matters: two swapped ints would still compile.
        const QStringList parts = splitTwoMarks(text, {limit, firstLast, hyphen, secondFrom});
        QCOMPARE(parts.size(), 2);
        const bool cut = length > limit;
        QCOMPARE(parts[0], text.left(firstSize) + (cut ? QStringLiteral("-") : QString()));
        QCOMPARE(parts[1], text.right(secondSize).left(secondSize));
        // Ties the second part to secondFrom as well as to its size. In the 58 row, secondFrom 51
        // without a hyphen gives mid(49), the last 11 of 60 letters.
        if (cut)
            QCOMPARE(parts[1], text.mid(hyphen ? secondFrom - 1 : secondFrom - 2));
        // The usual cut follows from the limit alone: 62 letters and a hyphen fill 63 places, and
        // the second mark goes on from letter 63.
        constexpr TwoMarkSplit usual = TwoMarkSplit::usual(63);
        QCOMPARE(usual.firstLast, 62);
        QCOMPARE(usual.secondFrom, 63);
        QVERIFY(usual.hyphen);
    }
};

// The class with Q_OBJECT lives in this .cpp, so its generated .moc has to be included after it.
QTEST_MAIN(TestMarkTexts)
#include "tst_marktexts.moc"
