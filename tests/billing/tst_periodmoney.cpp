// Period arithmetic, rounding to kopecks, the bank percentage correction and
// the ledger's texts: the pure rules under the rebuild of the amounts due.
#include "billing/bankcorrection.h"
#include "billing/ledgertexts.h"
#include "billing/money.h"
#include "billing/period.h"

#include <QtTest>

using billing::Period;

namespace {
Decimal dec(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }
} // namespace

class TestPeriodMoney : public QObject {
    Q_OBJECT
private slots:
    void periods_data()
    {
        QTest::addColumn<int>("month0");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("nextMonth0");
        QTest::addColumn<int>("nextYear");
        QTest::addColumn<int>("prevMonth0");
        QTest::addColumn<int>("prevYear");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("archive");
        QTest::newRow("December 2015") << 11 << 2015 << 0 << 2016 << 10 << 2015 << 31 << "122015.gdb";
        QTest::newRow("January 2016") << 0 << 2016 << 1 << 2016 << 11 << 2015 << 31 << "12016.gdb";
        QTest::newRow("February 2024 leap") << 1 << 2024 << 2 << 2024 << 0 << 2024 << 29 << "22024.gdb";
        QTest::newRow("February 2023") << 1 << 2023 << 2 << 2023 << 0 << 2023 << 28 << "22023.gdb";
        QTest::newRow("February 1900 not leap") << 1 << 1900 << 2 << 1900 << 0 << 1900 << 28 << "21900.gdb";
        QTest::newRow("February 2000 leap") << 1 << 2000 << 2 << 2000 << 0 << 2000 << 29 << "22000.gdb";
        QTest::newRow("April 2010") << 3 << 2010 << 4 << 2010 << 2 << 2010 << 30 << "42010.gdb";
        QTest::newRow("December 2009") << 11 << 2009 << 0 << 2010 << 10 << 2009 << 31 << "122009.gdb";
    }
    void periods()
    {
        QFETCH(int, month0);
        QFETCH(int, year);
        const Period p{month0, year};
        QFETCH(int, nextMonth0);
        QFETCH(int, nextYear);
        QFETCH(int, prevMonth0);
        QFETCH(int, prevYear);
        QCOMPARE(p.next(), (Period{nextMonth0, nextYear}));
        QCOMPARE(p.previous(), (Period{prevMonth0, prevYear}));
        QCOMPARE(p.next().previous(), p);
        QTEST(p.days(), "days");
        QTEST(p.archiveFileName(), "archive");
        QCOMPARE(p.lastDay().day(), p.days());
        QCOMPARE(p.firstDay(), QDate(year, month0 + 1, 1));
    }
    void followingDecemberHas31Days()
    {
        QCOMPARE(Period({11, 2015}).next().days(), 31);
    }

    void rounding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("rounded");
        QTest::newRow("half down to even") << "2.345" << "2.34";
        QTest::newRow("half up to even") << "2.355" << "2.36";
        QTest::newRow("exact half a double misses") << "1.015" << "1.02";
        QTest::newRow("negative half") << "-2.345" << "-2.34";
        QTest::newRow("negative half up") << "-2.355" << "-2.36";
        QTest::newRow("above half") << "2.3451" << "2.35";
        QTest::newRow("four decimals") << "10.0040" << "10.00";
        QTest::newRow("whole") << "5" << "5.00";
        QTest::newRow("one decimal") << "0.5" << "0.50";
    }
    void rounding()
    {
        QFETCH(QString, value);
        QFETCH(QString, rounded);
        const Decimal r = money::roundKopecks(*Decimal::parse(value));
        QCOMPARE(r.scale(), 2);
        QCOMPARE(r.toString(), rounded);
    }

    // The groups of equal percentages get their own total; a percentage of
    // 100 or more has no total and is passed on rounded.
    void bankCorrection_data()
    {
        QTest::addColumn<QStringList>("percent");
        QTest::addColumn<QStringList>("due");
        QTest::addColumn<QStringList>("bank");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two groups in server order")
            << QStringList{"2", "2", "2", "1"} << QStringList{"10.00", "10.00", "10.00", "99.00"}
            << QStringList{"0.20", "0.20", "0.20", "1.00"} << QStringList{"0.20", "0.20", "0.21", "1.00"};
        QTest::newRow("groups interleaved")
            << QStringList{"2", "1", "2", "2"} << QStringList{"10.00", "99.00", "10.00", "10.00"}
            << QStringList{"0.20", "1.00", "0.20", "0.20"} << QStringList{"0.20", "1.00", "0.20", "0.21"};
        QTest::newRow("one group of one percent")
            << QStringList{"1", "1", "1"} << QStringList{"33.33", "33.33", "33.33"}
            << QStringList{"0.34", "0.34", "0.34"} << QStringList{"0.34", "0.34", "0.33"};
        // The server's four-decimal values: each line rounded on its own, the
        // last one taking what is left of the group's rounded total.
        QTest::newRow("1 % of 3 x 33.33 is 1.01")
            << QStringList{"1", "1", "1"} << QStringList{"33.33", "33.33", "33.33"}
            << QStringList{"0.3367", "0.3367", "0.3367"} << QStringList{"0.34", "0.34", "0.33"};
        QTest::newRow("2.5 % of 3 x 10.00 is 0.77")
            << QStringList{"2.5", "2.5", "2.5"} << QStringList{"10.00", "10.00", "10.00"}
            << QStringList{"0.2564", "0.2564", "0.2564"} << QStringList{"0.26", "0.26", "0.25"};
        QTest::newRow("1.5 % of 4 x 0.33 is 0.02")
            << QStringList{"1.5", "1.5", "1.5", "1.5"} << QStringList{"0.33", "0.33", "0.33", "0.33"}
            << QStringList{"0.0050", "0.0050", "0.0050", "0.0050"} << QStringList{"0.00", "0.00", "0.00", "0.02"};
        QTest::newRow("one row takes the whole formula")
            << QStringList{"2"} << QStringList{"49.00"} << QStringList{"7.77"} << QStringList{"1.00"};
        QTest::newRow("hundred percent is left alone")
            << QStringList{"100", "100"} << QStringList{"5.00", "5.00"} << QStringList{"1.235", "0.005"}
            << QStringList{"1.24", "0.00"};
        QTest::newRow("over a hundred")
            << QStringList{"150"} << QStringList{"5.00"} << QStringList{"2.345"} << QStringList{"2.34"};
        QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    }
    void bankCorrection()
    {
        QFETCH(QStringList, percent);
        QFETCH(QStringList, due);
        QFETCH(QStringList, bank);
        QFETCH(QStringList, expected);
        QVector<billing::BankLine> lines;
        for (int i = 0; i < percent.size(); ++i)
            lines << billing::BankLine{dec(percent[i].toLatin1()), dec(due[i].toLatin1()), dec(bank[i].toLatin1())};
        const QVector<Decimal> got = billing::correctedBankPercent(lines);
        QStringList texts;
        for (const Decimal &d : got)
            texts << d.toString();
        QCOMPARE(texts, expected);
    }

    void addressText_data()
    {
        QTest::addColumn<QString>("street");
        QTest::addColumn<int>("dom");
        QTest::addColumn<QString>("domBukva");
        QTest::addColumn<int>("kvartal");
        QTest::addColumn<int>("korpus");
        QTest::addColumn<QString>("korpusBukva");
        QTest::addColumn<int>("stroen");
        QTest::addColumn<int>("kw");
        QTest::addColumn<QString>("kwBukva");
        QTest::addColumn<QString>("text");
        QTest::newRow("structure and flat letter")
            << "Садовая" << 14 << "В" << 0 << 0 << "" << 2 << 41 << "а" << "Садовая д.14В стр.2 кв.41а";
        QTest::newRow("building, flat without letter")
            << "Ленина" << 5 << "А" << 0 << 2 << "" << 0 << 12 << "" << "Ленина д.5А кор.2 кв.12";
        QTest::newRow("no street begins with the blank")
            << "" << 3 << "" << 0 << 0 << "" << 0 << 7 << "" << " д.3 кв.7";
        QTest::newRow("block shown beside the house")
            << "Мира" << 1 << "" << 4 << 1 << "Б" << 0 << 0 << "" << "Мира д.1 кварт.4 кор.1Б";
    }
    void addressText()
    {
        AddressParts a;
        QFETCH(QString, street);
        a.street = street;
        QFETCH(int, dom);
        a.domCifra = dom;
        QFETCH(QString, domBukva);
        a.domBukva = domBukva;
        QFETCH(int, kvartal);
        a.kvartalCifra = kvartal;
        QFETCH(int, korpus);
        a.korpusCifra = korpus;
        QFETCH(QString, korpusBukva);
        a.korpusBukva = korpusBukva;
        QFETCH(int, stroen);
        a.stroenCifra = stroen;
        QFETCH(int, kw);
        a.kwCifra = kw;
        QFETCH(QString, kwBukva);
        a.kwBukva = kwBukva;
        QTEST(billing::ledgerAddressText(a), "text");
    }

    void shareText()
    {
        QCOMPARE(billing::shareNumberText(QStringLiteral("1001"), 1, 3), QStringLiteral("1001, 1/3 доля"));
    }
};

QTEST_GUILESS_MAIN(TestPeriodMoney)
#include "tst_periodmoney.moc"
