// The ЕПД's barcode without a database: what the scanners take and refuse,
// what the document writes, the slice and period a code names, the bank part
// of a scanned amount, and the amount of a cash receipt order in figures.
#include "payments/cashorder.h"
#include "payments/epdcode.h"

#include <QtTest>

using namespace payments;

namespace {

// The text must be a valid number with a point, since the parsed result is used without a test.
Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// Builds a row with just the fields the bank part depends on: the amount due, the bank's part of
// it and whether the service is voluntary.
DueRow row(const char *due, const char *bank, bool voluntary = false)
{
    DueRow r;
    r.due = dec(due);
    r.bankDue = dec(bank);
    r.voluntary = voluntary;
    return r;
}

} // namespace

// A code is 24 digits: two for the month counted from 0, two for the year, one each for share,
// certificate and rate, seven for the amount in kopecks and ten for the account key. The tests
// check reading, writing, and matching a code to a slice and year, then the bank part and the
// receipt order's amount. They work on plain values, so neither a database nor an application
// object is needed.
class TestEpdCode : public QObject {
    Q_OBJECT
private slots:
    // In the refused rows the columns after "ok" are fillers, as the test returns before it
    // fetches them.
    void parsesCompleteCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("yearDigits");
        QTest::addColumn<int>("share");
        QTest::addColumn<int>("certificate");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<qlonglong>("account");
        // Reads as 03 25 0 0 0 0012345 0000000077: stored month 3 is April, and 12345 kopecks are
        // 123.45.
        QTest::newRow("April 2025, whole account") << "032500000123450000000077" << true << 3 << 25 << -1 << -1
                                                   << -1 << "123.45" << 77LL;
        // Reads as 11 09 3 4 5 0000100 0000004711, with the three slice digits filled in.
        QTest::newRow("a share, a certificate, a rate") << "110934500001000000004711" << true << 11 << 9 << 3 << 4
                                                        << 5 << "1.00" << 4711LL;
        // Seven nines of kopecks and ten nines of key fill their fields to the last digit.
        QTest::newRow("largest amount, long key") << "000900099999999999999999" << true << 0 << 9 << -1 << -1 << -1
                                                  << "99999.99" << 9999999999LL;
        // Parsing looks only at the form of the code, so a key of 0 passes here.
        QTest::newRow("an account key of zeros") << "000900000000010000000000" << true << 0 << 9 << -1 << -1 << -1
                                                 << "0.01" << 0LL;
        // The length must be exact: a code one digit short is not padded, and one too long is not
        // cut.
        QTest::newRow("23 digits") << "03250000012345000000007" << false << 0 << 0 << 0 << 0 << 0 << "" << 0LL;
        QTest::newRow("25 digits") << "0325000001234500000000770" << false << 0 << 0 << 0 << 0 << 0 << "" << 0LL;
        // Months run from 0 to 11, so 12 is the first value out of range.
        QTest::newRow("month 12") << "122500000123450000000077" << false << 0 << 0 << 0 << 0 << 0 << "" << 0LL;
        QTest::newRow("a letter in the amount") << "0325000001234A0000000077" << false << 0 << 0 << 0 << 0 << 0 << ""
                                                << 0LL;
        // The length is right in this row and the next. An ordinary number conversion could skip
        // the blank or take the sign and read the key as 77 or -77, so each character has to be a
        // digit.
        QTest::newRow("a blank") << "03250000012345 000000077" << false << 0 << 0 << 0 << 0 << 0 << "" << 0LL;
        QTest::newRow("a sign in the key") << "03250000012345-000000077" << false << 0 << 0 << 0 << 0 << 0 << ""
                                           << 0LL;
        // These are 24 characters too, and Unicode counts the last three as digits; only 0 to 9
        // are accepted.
        QTest::newRow("digits of another script")
            << QString::fromUtf8("032500000123450000000٠٧٧") << false << 0 << 0 << 0 << 0 << 0 << "" << 0LL;
        QTest::newRow("empty") << "" << false << 0 << 0 << 0 << 0 << 0 << "" << 0LL;
    }
    void parsesCompleteCodes()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        const std::optional<EpdCode> code = parseEpdCode(text);
        QCOMPARE(code.has_value(), ok);
        if (!ok)
            return;
        QFETCH(int, month);
        QFETCH(int, yearDigits);
        QFETCH(int, share);
        QFETCH(int, certificate);
        QFETCH(int, rate);
        QFETCH(QString, amount);
        QFETCH(qlonglong, account);
        QCOMPARE(code->text, text);
        QCOMPARE(code->month, month);
        QCOMPARE(code->yearDigits, yearDigits);
        // A slice digit of 0 comes back as -1, which means no key.
        QCOMPARE(code->slice, (StoredSlice{share, certificate, rate}));
        QCOMPARE(code->amount.toString(2), amount);
        QCOMPARE(code->account, account);
    }

    void documentWritesWhatTheScannerReads()
    {
        // June 2009 (stored 5), 1234.56, account 4711, no slice keys.
        QCOMPARE(epdCodeText(5, 2009, 0, -1, -1, dec("1234.56"), 4711), QStringLiteral("050900001234560000004711"));
        QCOMPARE(epdCodeText(0, 2010, -1, -1, -1, dec("0"), 1), QStringLiteral("001000000000000000000001"));
        // The ledger's share 1 (the account without its shares) is a digit too.
        const auto text = epdCodeText(11, 2024, 1, 0, 9, dec("99999.99"), 9999999999LL);
        QCOMPARE(text, QStringLiteral("112410999999999999999999"));
        const auto back = parseEpdCode(*text);
        QVERIFY(back);
        // The certificate went in as 0 and comes back as -1: the digit 0 cannot tell the two
        // apart.
        QCOMPARE(back->slice, (StoredSlice{1, -1, 9}));
        // A total is rounded to kopecks as the ledger rounds.
        QCOMPARE(epdCodeText(1, 2010, 0, 0, 0, dec("10.005"), 5), QStringLiteral("011000000010000000000005"));
        QCOMPARE(epdCodeText(1, 2010, 0, 0, 0, dec("10.015"), 5), QStringLiteral("011000000010020000000005"));
    }

    // Each row spoils one value and keeps the others valid, so the refusal can have only that
    // cause.
    void documentRefusesWhatAScannerWouldMisread_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("share");
        QTest::addColumn<int>("certificate");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<qlonglong>("account");
        QTest::newRow("a share of two digits") << 3 << 12 << 0 << 0 << "1.00" << 5LL;
        QTest::newRow("a certificate of two digits") << 3 << 0 << 10 << 0 << "1.00" << 5LL;
        QTest::newRow("a rate recalculation of two digits") << 3 << 0 << 0 << 99 << "1.00" << 5LL;
        QTest::newRow("a negative total") << 3 << 0 << 0 << 0 << "-0.01" << 5LL;
        // That is 10000000 kopecks, eight digits for a field of seven.
        QTest::newRow("100000 roubles") << 3 << 0 << 0 << 0 << "100000.00" << 5LL;
        QTest::newRow("a key of eleven digits") << 3 << 0 << 0 << 0 << "1.00" << 10000000000LL;
        QTest::newRow("month 12") << 12 << 0 << 0 << 0 << "1.00" << 5LL;
    }
    void documentRefusesWhatAScannerWouldMisread()
    {
        QFETCH(int, month);
        QFETCH(int, share);
        QFETCH(int, certificate);
        QFETCH(int, rate);
        QFETCH(QString, amount);
        QFETCH(qlonglong, account);
        // An empty result is expected, not a text with the value shortened to fit.
        QVERIFY(!epdCodeText(month, 2010, share, certificate, rate, *Decimal::parse(amount), account));
    }

    void slicesAndPeriodsOfACode()
    {
        // After the label come the share, certificate and rate keys, with -1 for none. The
        // expected results below are positions in this list, so its order matters.
        const QList<accounts::DueSlice> slices{{QStringLiteral("весь л/с"), -1, -1, -1},
                                               {QStringLiteral("только л/с без долей"), 1, -1, -1},
                                               {QStringLiteral("доля"), 4, -1, -1},
                                               {QStringLiteral("справка"), -1, 7, -1},
                                               {QStringLiteral("ставки"), -1, -1, 3}};
        QCOMPARE(codeSliceIndex(slices, StoredSlice{-1, -1, -1}), 0);
        QCOMPARE(codeSliceIndex(slices, StoredSlice{1, -1, -1}), 1);
        QCOMPARE(codeSliceIndex(slices, StoredSlice{4, -1, -1}), 2);
        QCOMPARE(codeSliceIndex(slices, StoredSlice{-1, 7, -1}), 3);
        QCOMPARE(codeSliceIndex(slices, StoredSlice{-1, -1, 3}), 4);
        // All three keys must agree: a share with a certificate is no item.
        QCOMPARE(codeSliceIndex(slices, StoredSlice{4, 7, -1}), -1);
        // A share that the account's list does not hold gives -1, not the whole account.
        QCOMPARE(codeSliceIndex(slices, StoredSlice{9, -1, -1}), -1);

        QVERIFY(yearMatchesCode(2009, 9));
        QVERIFY(yearMatchesCode(2025, 25));
        // The code carries two digits of the year, so years a century apart both match.
        QVERIFY(yearMatchesCode(1925, 25));
        QVERIFY(!yearMatchesCode(2025, 24));
        // The year 2010 is written as 10; a 1 stands for 01 and does not match.
        QVERIFY(!yearMatchesCode(2010, 1));
    }

    void bankPartOfAScannedAmount()
    {
        // Amounts due of 1000.00 with bank parts of 20.00: 500.00 pays 10.00.
        const QList<DueRow> rows{row("600.00", "12.00"), row("400.00", "8.00"), row("300.00", "9.00", true),
                                 row("50.00", "5.00")};
        // Marks belong to rows by position, so both lists have the same length.
        const QList<Mark> marks{Mark{}, Mark{}, Mark{}, Mark{false, Decimal()}};
        QCOMPARE(scannedBankPart(rows, marks, dec("500.00"))->toString(2), QStringLiteral("10.00"));
        // Rounded to kopecks, halves to the even kopeck: 0.25 x 2% = 0.005.
        QCOMPARE(scannedBankPart(rows, marks, dec("0.25"))->toString(2), QStringLiteral("0.00"));
        // 2% of 0.75 is 0.015, a half that goes up to the even 0.02.
        QCOMPARE(scannedBankPart(rows, marks, dec("0.75"))->toString(2), QStringLiteral("0.02"));
        QCOMPARE(scannedBankPart(rows, marks, dec("333.33"))->toString(2), QStringLiteral("6.67"));
        // Nothing to go by: no bank parts, or no amounts due.
        QVERIFY(!scannedBankPart({row("100.00", "0.00")}, {Mark{}}, dec("50.00")));
        // The amount due is the divisor, so a total of zero has to be caught before the division.
        QVERIFY(!scannedBankPart({row("0.00", "1.00")}, {Mark{}}, dec("50.00")));
        // The only row is voluntary and does not count, which leaves nothing due.
        QVERIFY(!scannedBankPart({row("100.00", "1.00", true)}, {Mark{}}, dec("50.00")));
        QVERIFY(!scannedBankPart({}, {}, dec("50.00")));
    }

    void orderAmountIsExactForEveryKopeck()
    {
        // Ten rouble values from 0 to 99999, each with 100 kopeck values: 1000 amounts in all.
        for (const qint64 roubles : {0LL, 1LL, 7LL, 99LL, 100LL, 123LL, 1000LL, 12345LL, 99998LL, 99999LL}) {
            for (qint64 kop = 0; kop < 100; ++kop) {
                // Built from whole kopecks, so the input itself carries no rounding.
                const Decimal amount = Decimal::kopecks(roubles * 100 + kop);
                const OrderAmount a = orderAmount(amount);
                QCOMPARE(a.roubles, roubles);
                QCOMPARE(a.kopecks, kop);
                // The kopecks are written as two digits, 5 as "05". The noun changes its ending
                // with the number, so one of three forms has to follow.
                QVERIFY2(a.words.endsWith(QStringLiteral("%1 копеек").arg(kop, 2, 10, QLatin1Char('0')))
                             || a.words.endsWith(QStringLiteral("%1 копейка").arg(kop, 2, 10, QLatin1Char('0')))
                             || a.words.endsWith(QStringLiteral("%1 копейки").arg(kop, 2, 10, QLatin1Char('0'))),
                         qPrintable(a.words));
            }
        }
        const OrderAmount a = orderAmount(dec("123.45"));
        QCOMPARE(a.words, QStringLiteral("Сто двадцать три рубля 45 копеек"));
        // A negative amount is cut towards zero.
        const OrderAmount n = orderAmount(dec("-123.45"));
        // Both parts keep the sign: -123 and -45. Rounding down would give -124 roubles and 55
        // kopecks.
        QCOMPARE(n.roubles, -123LL);
        QCOMPARE(n.kopecks, -45LL);
        QVERIFY(n.words.startsWith(QStringLiteral("Минус")));
    }
};

QTEST_APPLESS_MAIN(TestEpdCode)
#include "tst_epdcode.moc"
