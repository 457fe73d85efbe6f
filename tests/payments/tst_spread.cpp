// The spread of a sum over an account's amounts due, without a database: one
// table of cases (cases A and B, the voluntary boundary, manual sums with and
// without the keep-marks box, closing balances, bank parts, zero bases, the
// kopeck step), the slice keys, the marks of an editor and "% банка".
#include "payments/slices.h"
#include "payments/spread.h"

#include <QtTest>

using namespace payments;

namespace {

// The parse result is dereferenced without a check, so each literal in the tables must be a
// well-formed decimal with a point, such as "100.00".
Decimal d(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// A row of the case table: service, amount due, closing balance, bank due,
// voluntary, share.
struct R {
    // The key and the serial name are built from this number, so two rows of one case need a
    // different service or share to stay apart.
    int service;
    const char *due;
    // Sums are held as text and turned into Decimal in row(), which lets a case be written as a
    // short brace list and leaves out the trailing fields it does not need.
    const char *closing = "0";
    const char *bank = "0";
    bool voluntary = false;
    int share = 0;
};

// A mark of the case table: row index, spread flag, manual sum.
struct M {
    // Index into the case's own rows, counted from 0; it is not the service number, so {0, false,
    // "300.00"} marks service 1 in the list called three.
    int row;
    // True leaves the row in the proportional spread; false takes it out, so that it gets its
    // manual sum or, with a manual sum of 0, no line.
    bool spread;
    const char *manual;
};

// Builds the full row from the short one. The key is service * 100 + share, so service 1 of share
// 5 gets 105 and of share 0 gets 100; shares must stay below 100 or keys would collide. Each row
// falls in month 2 of 2010, and a test that needs another period changes its copy.
DueRow row(const R &r)
{
    DueRow x;
    x.key = r.service * 100 + r.share;
    x.service = r.service;
    x.serviceCode = 1000 + r.service;
    x.serviceName = QStringLiteral("Услуга %1").arg(r.service);
    x.slice.share = r.share;
    x.month = 2;
    x.year = 2010;
    x.due = d(r.due);
    x.closing = d(r.closing);
    x.bankDue = d(r.bank);
    x.voluntary = r.voluntary;
    return x;
}

// Prints the lines in result order as "row:sum" with two decimals, so one string comparison checks
// which rows got a line, their order and their sums. A row with two lines appears twice, and a row
// without a line is absent, which differs from a line of 0.00.
QString amounts(const SpreadResult &res, bool bank = false)
{
    QStringList out;
    for (const SpreadLine &l : res.lines)
        out << QStringLiteral("%1:%2").arg(l.row).arg((bank ? l.bank : l.amount).toString(2));
    return out.join(QLatin1Char(' '));
}

} // namespace

// spread() runs once for each row of spread_data(), and choiceListAmounts() and sliceKeys() work
// the same way with their own tables. The remaining slots build their input themselves, and
// nothing is shared between tests.
class TestSpread : public QObject {
    Q_OBJECT

private slots:
    void spread_data()
    {
        // Each newRow streams its values in exactly this column order and with these types, while
        // QFETCH and QTEST find them by column name. A column added here needs a value in every
        // case below.
        QTest::addColumn<QList<R>>("rows");
        QTest::addColumn<QList<M>>("marks");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("bank");
        QTest::addColumn<bool>("byClosing");
        QTest::addColumn<bool>("keepMarks");
        QTest::addColumn<SpreadCase>("spreadCase");
        QTest::addColumn<QString>("lines");     // "row:amount ..."
        QTest::addColumn<QString>("bankLines"); // "row:bank ..."
        QTest::addColumn<QString>("remainder");
        QTest::addColumn<QString>("bankRemainder");

        // The bases add up to 600.00, so 1000.00 gives 1000 x 100 / 600 = 166.67, then 333.33 and
        // 500.00, which meet the sum exactly.
        const QList<R> three{{1, "100.00"}, {2, "200.00"}, {3, "300.00"}};
        QTest::newRow("in proportion, no remainder")
            << three << QList<M>{} << "1000.00" << "0" << false << true << SpreadCase::NotCovered
            << "0:166.67 1:333.33 2:500.00" << "0:0.00 1:0.00 2:0.00" << "0.00" << "0.00";
        // 100.00 / 3 rounds to 33.33 for each line, 99.99 together. The missing kopeck is reported
        // as the remainder and not slipped into a line.
        QTest::newRow("three equal parts leave a kopeck")
            << QList<R>{{1, "10.00"}, {2, "10.00"}, {3, "10.00"}} << QList<M>{} << "100.00" << "0" << false << true
            << SpreadCase::NotCovered << "0:33.33 1:33.33 2:33.33" << "0:0.00 1:0.00 2:0.00" << "0.01" << "0.00";
        // Halves go to the even kopeck: 0.25 / 2 = 0.125 -> 0.12.
        QTest::newRow("half to even")
            << QList<R>{{1, "1.00"}, {2, "1.00"}} << QList<M>{} << "0.25" << "0" << false << true
            << SpreadCase::NotCovered << "0:0.12 1:0.12" << "0:0.00 1:0.00" << "0.01" << "0.00";

        // The bases come to 1000.00 with the voluntary row and 950.00 without it; the next two
        // cases stand on either side of that boundary.
        const QList<R> voluntary{{1, "450.00"}, {2, "50.00", "0", "0", true}, {3, "500.00"}};
        // A sum equal to the total of the bases already counts as Covered, so the voluntary row
        // gets its 50.00.
        QTest::newRow("voluntary covered")
            << voluntary << QList<M>{} << "1000.00" << "0" << false << true << SpreadCase::Covered
            << "0:450.00 1:50.00 2:500.00" << "0:0.00 1:0.00 2:0.00" << "0.00" << "0.00";
        // At 999.99 the voluntary row drops out and gets no line at all. The others share by 450
        // and 500 out of 950: 473.68 and 526.31.
        QTest::newRow("voluntary one kopeck short")
            << voluntary << QList<M>{} << "999.99" << "0" << false << true << SpreadCase::NotCovered
            << "0:473.68 2:526.31" << "0:0.00 2:0.00" << "0.00" << "0.00";
        // Voluntary rows get no more than their amounts due, 30.00 and 20.00; with no other row to
        // take the excess, 10.00 of the 60.00 stays as the remainder.
        QTest::newRow("only voluntary, covered with an excess")
            << QList<R>{{1, "30.00", "0", "0", true}, {2, "20.00", "0", "0", true}} << QList<M>{} << "60.00" << "0"
            << false << true << SpreadCase::Covered << "0:30.00 1:20.00" << "0:0.00 1:0.00" << "10.00" << "0.00";
        // 40.00 is below the 50.00 due, so the voluntary rows are left out; no row remains to
        // spread over and the whole sum is the remainder.
        QTest::newRow("only voluntary, not covered: nothing")
            << QList<R>{{1, "30.00", "0", "0", true}, {2, "20.00", "0", "0", true}} << QList<M>{} << "40.00" << "0"
            << false << true << SpreadCase::NotCovered << "" << "" << "40.00" << "0.00";

        // The manual 300.00 comes off first, and the remaining 700.00 goes over bases 200 and 300
        // as 280.00 and 420.00.
        QTest::newRow("manual sum kept")
            << three << QList<M>{{0, false, "300.00"}} << "1000.00" << "0" << false << true << SpreadCase::NotCovered
            << "0:300.00 1:280.00 2:420.00" << "0:0.00 1:0.00 2:0.00" << "0.00" << "0.00";
        // The mark is the same as in the case before, but with keepMarks false the result equals
        // that of an unmarked spread.
        QTest::newRow("manual sum ignored without the box")
            << three << QList<M>{{0, false, "300.00"}} << "1000.00" << "0" << false << false << SpreadCase::NotCovered
            << "0:166.67 1:333.33 2:500.00" << "0:0.00 1:0.00 2:0.00" << "0.00" << "0.00";
        // A negative manual sum raises what is left for the others: 250.00 + 50.00 = 300.00,
        // spread as 100.00 and 200.00.
        QTest::newRow("negative manual sum")
            << three << QList<M>{{2, false, "-50.00"}} << "250.00" << "0" << false << true << SpreadCase::NotCovered
            << "0:100.00 1:200.00 2:-50.00" << "0:0.00 1:0.00 2:0.00" << "0.00" << "0.00";
        // Spread off with a manual sum of 0 removes the row completely; 400.00 then goes over
        // bases 100 and 300.
        QTest::newRow("row taken out of the spread")
            << three << QList<M>{{1, false, "0"}} << "400.00" << "0" << false << true << SpreadCase::NotCovered
            << "0:100.00 2:300.00" << "0:0.00 2:0.00" << "0.00" << "0.00";
        // A mark of 1 beside a manual sum gives the row both lines.
        QTest::newRow("manual sum on a marked row")
            << three << QList<M>{{0, true, "100.00"}} << "700.00" << "0" << false << true << SpreadCase::NotCovered
            << "0:100.00 0:100.00 1:200.00 2:300.00" << "0:0.00 0:0.00 1:0.00 2:0.00" << "0.00" << "0.00";

        // The bases are the closing balances with the negative one counted as 0: 200.00 goes over
        // 100 and 300 as 50.00 and 150.00. Row 1 still gets a line, of 0.00, and the amounts due
        // of 10 play no part.
        QTest::newRow("negative closing balance takes nothing")
            << QList<R>{{1, "10", "100.00"}, {2, "10", "-50.00"}, {3, "10", "300.00"}} << QList<M>{} << "200.00" << "0"
            << true << true << SpreadCase::NotCovered << "0:50.00 1:0.00 2:150.00" << "0:0.00 1:0.00 2:0.00" << "0.00"
            << "0.00";

        // Bank: manual lines by their own ratio, the rest of the bank part
        // over the other lines; all of it is spread.
        QTest::newRow("bank with a manual line")
            << QList<R>{{1, "100.00", "0", "1.00"}, {2, "200.00", "0", "2.00"}, {3, "300.00", "0", "3.00"}}
            << QList<M>{{0, false, "100.00"}} << "600.00" << "6.00" << false << true << SpreadCase::NotCovered
            << "0:100.00 1:200.00 2:300.00" << "0:1.00 1:2.00 2:3.00" << "0.00" << "0.00";
        // Case A rounds the manual ratio to hundredths: 50/300 -> 0.17.
        QTest::newRow("bank ratio rounded in case A")
            << QList<R>{{1, "300.00", "0", "3.00"}, {2, "100.00", "0", "1.00"}} << QList<M>{{0, false, "50.00"}}
            << "150.00" << "4.00" << false << true << SpreadCase::NotCovered << "0:50.00 1:100.00" << "0:0.51 1:3.49"
            << "0.00" << "0.00";
        // The same sums as the case before, but Covered: 3.00 x 50 / 300 is rounded only at the
        // end and gives 0.50, not 0.51. The sum is Covered although 150.00 is below both dues
        // together, because after the manual 50.00 the remaining 100.00 meets the only row still
        // in the spread.
        QTest::newRow("bank product first in case B")
            << QList<R>{{1, "300.00", "0", "3.00"}, {2, "100.00", "0", "1.00", true}} << QList<M>{{0, false, "50.00"}}
            << "150.00" << "4.00" << false << true << SpreadCase::Covered << "0:50.00 1:100.00" << "0:0.50 1:3.50"
            << "0.00" << "0.00";

        // The rows carry bank dues, and row 0 by its own ratio would come to 0.15 x 20 / 10 =
        // 0.30. With a bank part of 0 every line must still show 0.00.
        QTest::newRow("no bank part, no bank on any line")
            << QList<R>{{1, "10.00", "0", "0.15"}, {2, "60.00", "0", "0.90"}} << QList<M>{{0, false, "20.00"}}
            << "50.00" << "0" << false << true << SpreadCase::NotCovered << "0:20.00 1:30.00" << "0:0.00 1:0.00"
            << "0.00" << "0.00";
        // Without any base the result is None: even the manual 10.00 is not placed, there are no
        // lines and the full 100.00 comes back as the remainder.
        QTest::newRow("all bases zero: nothing, manual sums neither")
            << QList<R>{{1, "0"}, {2, "0"}} << QList<M>{{0, false, "10.00"}} << "100.00" << "0" << false << true
            << SpreadCase::None << "" << "" << "100.00" << "0.00";
    }

    // Turns one table row into a SpreadInput, runs the payment variant and compares the case, both
    // line strings and both remainders with the table.
    void spread()
    {
        QFETCH(QList<R>, rows);
        QFETCH(QList<M>, marks);
        QFETCH(QString, amount);
        QFETCH(QString, bank);
        QFETCH(bool, byClosing);
        QFETCH(bool, keepMarks);
        SpreadInput in;
        for (const R &r : rows)
            in.rows << row(r);
        // Marks run parallel to the rows by index, so each row first gets an untouched mark; only
        // then can the case's marks be written over them by row index.
        for (int i = 0; i < rows.size(); ++i)
            in.marks << Mark{};
        for (const M &m : marks)
            in.marks[m.row] = Mark{m.spread, d(m.manual)};
        in.amount = *Decimal::parse(amount);
        in.bank = *Decimal::parse(bank);
        in.base = byClosing ? SpreadBase::ClosingBalance : SpreadBase::AmountsDue;
        in.keepMarks = keepMarks;
        const SpreadResult res = spreadOverServices(in, SpreadVariant::payment());
        QTEST(res.spreadCase, "spreadCase");
        QTEST(amounts(res), "lines");
        QTEST(amounts(res, true), "bankLines");
        QTEST(res.remainder.toString(2), "remainder");
        QTEST(res.bankRemainder.toString(2), "bankRemainder");
        // Whatever the case, lines and remainders make up the sums exactly.
        QCOMPARE(res.total() + res.remainder, in.amount);
        QCOMPARE(res.bankTotal() + res.bankRemainder, in.bank);
    }

    // Follows a leftover kopeck from the spread through the choice of a line to its placing.
    // kopeckLine() gives an index into the result's lines, or -1 when no listed service can take
    // the remainder.
    void kopeckStep()
    {
        SpreadInput in;
        in.rows = {row({1, "10.00", "0", "1.00"}), row({2, "10.00", "0", "1.00"}), row({3, "10.00", "0", "1.00"})};
        in.amount = d("100.00");
        in.bank = d("1.00");
        SpreadResult res = spreadOverServices(in, SpreadVariant::payment());
        QCOMPARE(res.remainder, d("0.01"));
        QCOMPARE(res.bankRemainder, d("0.01"));
        // No kopeck service among the lines: the user is asked.
        QCOMPARE(kopeckLine(res, in.rows, {7}), -1);
        // The texts offered to the user name the service and what its line already holds, with a
        // decimal comma.
        QCOMPARE(remainderChoiceTexts(res, in.rows),
                 (QStringList{"Услуга 1 ,уже распределено:33,33", "Услуга 2 ,уже распределено:33,33",
                              "Услуга 3 ,уже распределено:33,33"}));
        const int line = kopeckLine(res, in.rows, {2});
        QCOMPARE(line, 1);
        // Changes the result in place and puts both remainders on the same line: 33.33 becomes
        // 33.34 and the bank part 0.33 becomes 0.34.
        placeRemainder(res, line);
        QCOMPARE(amounts(res), QStringLiteral("0:33.33 1:33.34 2:33.33"));
        QCOMPARE(amounts(res, true), QStringLiteral("0:0.33 1:0.34 2:0.33"));
        QVERIFY(!res.hasRemainder());
        QCOMPARE(res.total(), d("100.00"));
        QCOMPARE(res.bankTotal(), d("1.00"));

        // A kopeck service whose line got 0 does not take the remainder.
        in.rows = {row({1, "0"}), row({2, "1.00"}), row({3, "1.00"})};
        // 0.25 over two equal bases is 0.125 each, rounded to 0.12, so a kopeck is left while the
        // zero-base row keeps a line of 0.00.
        in.amount = d("0.25");
        in.bank = d("0");
        res = spreadOverServices(in, SpreadVariant::payment());
        QCOMPARE(amounts(res), QStringLiteral("0:0.00 1:0.12 2:0.12"));
        QCOMPARE(kopeckLine(res, in.rows, {1}), -1);
        // Service 1 is passed over because of its 0.00 line, and service 3 is taken at line index
        // 2.
        QCOMPARE(kopeckLine(res, in.rows, {1, 3}), 2);
    }

    // The check list's sums read as money reads everywhere: a decimal comma,
    // rounded to kopecks, no trailing zeros.
    void choiceListAmounts_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("shown");
        QTest::newRow("tenths") << "32.70" << "32,7";
        QTest::newRow("kopecks") << "7.47" << "7,47";
        // Only zeros after the decimal separator are trimmed; those of the whole part stay, so
        // this is "100" and not "1".
        QTest::newRow("whole") << "100.00" << "100";
        QTest::newRow("half kopeck to even") << "0.125" << "0,12";
        QTest::newRow("nothing") << "0.00" << "0";
        QTest::newRow("negative") << "-1.50" << "-1,5";
    }
    void choiceListAmounts()
    {
        QFETCH(QString, amount);
        QFETCH(QString, shown);
        QCOMPARE(plainAmount(*Decimal::parse(amount)), shown);
    }

    void closingBalanceAddsTheEntrysOwnLinesBack()
    {
        // After a first save the ledger's closing balances have lost the
        // payment's own lines; added back, the second save spreads as the first.
        SpreadInput first;
        first.rows = {row({1, "0", "100.00"}), row({2, "0", "300.00"})};
        first.amount = d("200.00");
        first.base = SpreadBase::ClosingBalance;
        const SpreadResult a = spreadOverServices(first, SpreadVariant::payment());
        QCOMPARE(amounts(a), QStringLiteral("0:50.00 1:150.00"));
        // The copy keeps the sum of 200.00 and the closing balance base, so only the rows and the
        // earlier lines differ from the first save.
        SpreadInput second = first;
        second.rows = {row({1, "0", "50.00"}), row({2, "0", "150.00"})};
        // Runs parallel to the rows: 50.00 + 50.00 and 150.00 + 150.00 restore the bases of 100.00
        // and 300.00.
        second.ownEarlier = {d("50.00"), d("150.00")};
        QCOMPARE(amounts(spreadOverServices(second, SpreadVariant::payment())), amounts(a));
        // The amounts-due base ignores them.
        second.base = SpreadBase::AmountsDue;
        second.rows = {row({1, "10.00", "50.00"}), row({2, "30.00", "150.00"})};
        QCOMPARE(amounts(spreadOverServices(second, SpreadVariant::payment())), QStringLiteral("0:50.00 1:150.00"));
    }

    void sharePassKeepsEachSharesMarks()
    {
        // Two shares with the same services: a sum given to share 5's heating
        // is share 5's alone.
        QList<DueRow> rows{row({1, "100.00", "0", "0", false, 5}), row({2, "100.00", "0", "0", false, 5}),
                           row({1, "100.00", "0", "0", false, 6}), row({2, "100.00", "0", "0", false, 6})};
        MarkBook book;
        book.set(rows[0], Mark{false, d("150.00")});
        QCOMPARE(book.markOf(rows[2]), Mark{});
        QCOMPARE(book.manualTotal(rows), d("150.00"));
        SpreadInput in;
        in.rows = rows;
        // The book is asked with the same row list that goes into the input, which keeps marks and
        // rows in step by index.
        in.marks = book.marksOf(rows);
        // After the manual 150.00, 300.00 is left for three equal bases, 100.00 each; share 6's
        // heating at index 2 is spread like any unmarked row.
        in.amount = d("450.00");
        const SpreadResult res = spreadOverServices(in, SpreadVariant::payment());
        QCOMPARE(amounts(res), QStringLiteral("0:150.00 1:100.00 2:100.00 3:100.00"));
        QVERIFY(!res.hasRemainder());
        // Another period's row of the same service and share is another key.
        DueRow later = rows[0];
        // The copy still holds the key field of rows[0], 105, so the mark can only be told apart
        // by the period.
        later.month = 3;
        QCOMPARE(book.markOf(later), Mark{});
        // An untouched mark is forgotten.
        book.set(rows[0], Mark{});
        QVERIFY(book.isEmpty());
    }

    // Recalculation gives the voluntary row its part like any other, accepts a negative sum and
    // ignores the bank part: the 3.00 passed in appears neither on the lines nor as a remainder.
    void variantsWithoutVoluntaryRuleOrBank()
    {
        SpreadInput in;
        in.rows = {row({1, "50.00", "0", "5.00", true}), row({2, "30.00"}), row({3, "20.00"})};
        in.amount = d("-100.00");
        in.bank = d("3.00");
        const SpreadResult res = spreadOverServices(in, SpreadVariant::recalculation());
        QCOMPARE(amounts(res), QStringLiteral("0:-50.00 1:-30.00 2:-20.00"));
        QCOMPARE(res.bankTotal(), d("0"));
        QCOMPARE(res.bankRemainder, d("0"));
        // The opening balance spreads over the services kept in balances only.
        in.rows[1].balanceService = true;
        // The opening balance now spreads -100.00 over bases 30 and 20, giving -60.00 and -40.00.
        // Row 0 gets no line, and the line indexes still refer to the full row list.
        in.rows[2].balanceService = true;
        const SpreadResult balances = spreadOverServices(in, SpreadVariant::openingBalance());
        QCOMPARE(amounts(balances), QStringLiteral("1:-60.00 2:-40.00"));
    }

    // The bank part is the sum times the percentage, rounded to kopecks, and the amount is what
    // remains after subtracting it, so the two always add up to the sum paid.
    void bankPercentSeparation()
    {
        QCOMPARE(separateBankPart(d("1000.00"), d("2.5")).bank, d("25.00"));
        QCOMPARE(separateBankPart(d("1000.00"), d("2.5")).amount, d("975.00"));
        // r(100.10 x 1.5 / 100) = r(1.5015) = 1.50; the amount keeps the rest exactly.
        QCOMPARE(separateBankPart(d("100.10"), d("1.5")).bank, d("1.50"));
        QCOMPARE(separateBankPart(d("100.10"), d("1.5")).amount, d("98.60"));
        // 0.0025 -> 0.00 (half to even); 0.0075 -> 0.01.
        QCOMPARE(separateBankPart(d("1.00"), d("0.25")).bank, d("0.00"));
        QCOMPARE(separateBankPart(d("3.00"), d("0.25")).bank, d("0.01"));
    }

    void sliceKeys_data()
    {
        QTest::addColumn<int>("share");
        QTest::addColumn<int>("certificate");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("storedShare");
        QTest::addColumn<int>("storedCertificate");
        QTest::addColumn<int>("storedRate");
        QTest::addColumn<int>("reopened"); // item of the list below
        QTest::newRow("whole account") << -1 << -1 << -1 << -1 << -1 << -1 << 0;
        // The choice "without shares" is share 1 in the list but is stored as 0, and 0 must lead
        // back to list item 1.
        QTest::newRow("without shares") << 1 << -1 << -1 << 0 << -1 << -1 << 1;
        QTest::newRow("a share") << 7 << -1 << -1 << 7 << -1 << -1 << 3;
        QTest::newRow("a certificate") << -1 << 12 << -1 << -1 << 12 << -1 << 4;
        QTest::newRow("a rate recalculation") << -1 << -1 << 4 << -1 << -1 << 4 << 5;
    }

    // Takes a choice to its stored form and back: storedSlice() makes the keys and choiceIndex()
    // finds the list item they reopen on, counted from 0, or -1 if none fits.
    void sliceKeys()
    {
        QFETCH(int, share);
        QFETCH(int, certificate);
        QFETCH(int, rate);
        const QList<accounts::DueSlice> list{{"весь л/с", -1, -1, -1},  {"только л/с без долей", 1, -1, -1},
                                             {"доля 5", 5, -1, -1},     {"доля 7", 7, -1, -1},
                                             {"справка 12", -1, 12, -1}, {"ставки 4", -1, -1, 4}};
        const StoredSlice stored = storedSlice({QString(), share, certificate, rate});
        QTEST(stored.share, "storedShare");
        QTEST(stored.certificate, "storedCertificate");
        QTEST(stored.rate, "storedRate");
        QTEST(choiceIndex(list, stored), "reopened");
        // A share the account no longer has reopens on nothing.
        QCOMPARE(choiceIndex(list, StoredSlice{9, -1, -1}), -1);
        // 1 is never stored.
        QVERIFY(stored.share != 1);
    }

    // A row slice uses 0 for "not set" and 1 for "without shares", while a stored line uses -1 and
    // 0 for the same. The whole-account row counts share lines too, the row without shares also
    // counts whole-account lines, and share or certificate rows refuse whole-account lines.
    void linesCountInTheirRows()
    {
        const StoredSlice whole{-1, -1, -1}, outside{0, -1, -1}, share5{5, -1, -1}, cert{-1, 3, -1};
        QVERIFY(lineCountsInRow(whole, RowSlice{0, 0, 0}));
        QVERIFY(lineCountsInRow(share5, RowSlice{0, 0, 0}));
        QVERIFY(lineCountsInRow(outside, RowSlice{1, 0, 0}));
        QVERIFY(lineCountsInRow(whole, RowSlice{1, 0, 0}));
        QVERIFY(!lineCountsInRow(share5, RowSlice{1, 0, 0}));
        QVERIFY(lineCountsInRow(share5, RowSlice{5, 0, 0}));
        QVERIFY(!lineCountsInRow(whole, RowSlice{5, 0, 0}));
        QVERIFY(lineCountsInRow(cert, RowSlice{0, 3, 0}));
        QVERIFY(!lineCountsInRow(whole, RowSlice{0, 3, 0}));
        // The way back from a row's keys to stored ones: 1 becomes 0, and a row of zeros becomes
        // -1 in all three keys.
        QCOMPARE(storedSliceOfRow(RowSlice{1, 0, 0}), outside);
        QCOMPARE(storedSliceOfRow(RowSlice{0, 0, 0}), whole);
    }
};

// Runs the tests without creating an application object, which is enough as long as no test here
// needs an event loop or widgets.
QTEST_APPLESS_MAIN(TestSpread)
#include "tst_spread.moc"
