#include "platform/decimal.h"
#include "platform/inifile.h"
#include "platform/passwordhash.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

class TestDecimal : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("value");
        QTest::newRow("comma") << QStringLiteral("123,45") << true << QStringLiteral("123.45");
        QTest::newRow("point") << QStringLiteral("-0.07") << true << QStringLiteral("-0.07");
        QTest::newRow("leading comma") << QStringLiteral(",5") << true << QStringLiteral("0.5");
        QTest::newRow("groups") << QStringLiteral("1 234 567,89") << true << QStringLiteral("1234567.89");
        QTest::newRow("empty") << QString() << false << QString();
        QTest::newRow("two separators") << QStringLiteral("1,2,3") << false << QString();
        QTest::newRow("letters") << QStringLiteral("12р") << false << QString();
        QTest::newRow("sign only") << QStringLiteral("-") << false << QString();
        QTest::newRow("too long") << QStringLiteral("99999999999999999999") << false << QString();
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, value);
        const auto d = Decimal::parse(text);
        QCOMPARE(d.has_value(), ok);
        if (ok)
            QCOMPARE(d->toString(), value);
    }

    void rounding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("kopecks");
        const int away = int(Decimal::Rounding::HalfAwayFromZero), even = int(Decimal::Rounding::HalfEven),
                  down = int(Decimal::Rounding::TowardZero);
        QTest::newRow("half up") << QStringLiteral("0.125") << away << QStringLiteral("0.13");
        QTest::newRow("half up negative") << QStringLiteral("-0.125") << away << QStringLiteral("-0.13");
        QTest::newRow("half even down") << QStringLiteral("0.125") << even << QStringLiteral("0.12");
        QTest::newRow("half even up") << QStringLiteral("0.135") << even << QStringLiteral("0.14");
        QTest::newRow("below half") << QStringLiteral("33.3349") << away << QStringLiteral("33.33");
        QTest::newRow("truncate") << QStringLiteral("-7.999") << down << QStringLiteral("-7.99");
    }
    void rounding()
    {
        QFETCH(QString, value);
        QFETCH(int, mode);
        QFETCH(QString, kopecks);
        QCOMPARE(Decimal::parse(value)->roundedToKopecks(Decimal::Rounding(mode)).toString(), kopecks);
    }

    void arithmeticIsExact()
    {
        // Ten times 0.10 is exactly 1.00, which binary floating point misses.
        Decimal sum = Decimal::kopecks(0);
        for (int i = 0; i < 10; ++i)
            sum += *Decimal::parse(QStringLiteral("0.10"));
        QCOMPARE(sum, Decimal::fromInt(1));
        QCOMPARE(sum.toString(2), QStringLiteral("1.00"));
        // 99.99 * 1 / 99 = 1.01 rounded to kopecks.
        const Decimal p = Decimal::fromInt(1);
        QCOMPARE(Decimal::divide(*Decimal::parse(QStringLiteral("99.99")) * p, Decimal::fromInt(99), 2).toString(),
                 QStringLiteral("1.01"));
        QCOMPARE(Decimal::divide(Decimal::fromInt(100), Decimal::fromInt(3), 2).toString(), QStringLiteral("33.33"));
        QVERIFY_THROWS_EXCEPTION(std::domain_error, Decimal::divide(Decimal::fromInt(1), Decimal::fromInt(0), 2));
        QVERIFY_THROWS_EXCEPTION(std::overflow_error, Decimal(std::numeric_limits<qint64>::max(), 0) + Decimal::fromInt(1));
        QCOMPARE(Decimal::fromDouble(0.1 + 0.2, 2).toString(), QStringLiteral("0.30"));
        QVERIFY(*Decimal::parse(QStringLiteral("1.5")) > *Decimal::parse(QStringLiteral("1.49")));
        QCOMPARE(Decimal::parse(QStringLiteral("-12.34"))->toStringComma(), QStringLiteral("-12,34"));
        QCOMPARE(Decimal::parse(QStringLiteral("-12.34"))->wholePart(), -12);
    }

    void fromDouble_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("expected"); // empty: refused as too large
        QTest::newRow("tenth") << 0.1 << 2 << QStringLiteral("0.10");
        QTest::newRow("above 9.2 million") << 9300000.12 << 2 << QStringLiteral("9300000.12");
        QTest::newRow("ten trillion") << 1e13 << 2 << QStringLiteral("10000000000000.00");
        QTest::newRow("trillion at 6") << 1e12 << 6 << QStringLiteral("1000000000000.000000");
        QTest::newRow("ten trillion at 6") << 1e13 << 6 << QString();
        QTest::newRow("decimal half up") << 2.675 << 2 << QStringLiteral("2.68");
        QTest::newRow("negative half") << -0.005 << 2 << QStringLiteral("-0.01");
        QTest::newRow("half to whole") << 0.5 << 0 << QStringLiteral("1");
        QTest::newRow("below half") << 0.0049999 << 2 << QStringLiteral("0.00");
        QTest::newRow("tiny") << 1e-20 << 2 << QStringLiteral("0.00");
        QTest::newRow("zero") << 0.0 << 4 << QStringLiteral("0.0000");
        QTest::newRow("largest whole") << 1e18 << 0 << QStringLiteral("1000000000000000000");
        QTest::newRow("half in text, below in binary") << 1.005 << 2 << QStringLiteral("1.01");
        QTest::newRow("half 0.285") << 0.285 << 2 << QStringLiteral("0.29");
        QTest::newRow("negative half 2.675") << -2.675 << 2 << QStringLiteral("-2.68");
        QTest::newRow("half with large whole") << 123456.785 << 2 << QStringLiteral("123456.79");
        QTest::newRow("sum of tenths") << 0.1 + 0.2 << 2 << QStringLiteral("0.30");
        QTest::newRow("too large") << 1e19 << 0 << QString();
        QTest::newRow("too large at scale") << 1e17 << 2 << QString();
    }
    void fromDouble()
    {
        QFETCH(double, value);
        QFETCH(int, scale);
        QFETCH(QString, expected);
        if (expected.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(std::overflow_error, Decimal::fromDouble(value, scale));
            return;
        }
        QCOMPARE(Decimal::fromDouble(value, scale).toString(), expected);
    }
    // Whatever the path inside, the result is the shortest decimal form of
    // the double rounded half away from zero.
    void fromDoubleAgreesWithItsDecimalText()
    {
        quint32 seed = 12345;
        auto next = [&] { seed = seed * 1664525u + 1013904223u; return seed; };
        for (int i = 0; i < 200000; ++i) {
            const int scale = int(next() % 5);
            const qint64 units = qint64(next() % 100000000) - 50000000;
            const int digits = int(next() % 6) + 1; // values with up to 6 decimals
            double v = double(units) / std::pow(10.0, digits);
            if (i % 7 == 0)
                v += 0.5 / std::pow(10.0, scale); // right on a boundary
            const QString text = QString::number(v, 'f', QLocale::FloatingPointShortest);
            const Decimal expected = Decimal::parse(text)->rescaled(scale);
            const Decimal got = Decimal::fromDouble(v, scale);
            if (got != expected || got.scale() != scale)
                QFAIL(qPrintable(QStringLiteral("%1 at %2: %3, not %4").arg(text).arg(scale).arg(got.toString(), expected.toString())));
        }
    }

    void fromDoubleRefusesNotANumber()
    {
        QVERIFY_THROWS_EXCEPTION(std::domain_error, Decimal::fromDouble(std::nan(""), 2));
        QVERIFY_THROWS_EXCEPTION(std::domain_error, Decimal::fromDouble(HUGE_VAL, 2));
    }

    void iniFilesAreKeptIn1251()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("usernastroiki.ini"));
        {
            IniFile ini(path);
            ini.writeString(QStringLiteral("VtPodpis"), QStringLiteral("fio_vp"), QStringLiteral("Иванова А.Б."));
            ini.writeInteger(QStringLiteral("VtPodpis"), QStringLiteral("Login"), 3);
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.contains("fio_vp=\xc8\xe2\xe0\xed\xee\xe2\xe0 \xc0.\xc1."));
        IniFile back(path);
        QCOMPARE(back.readString(QStringLiteral("vtpodpis"), QStringLiteral("FIO_VP")), QStringLiteral("Иванова А.Б."));
        QCOMPARE(back.readInteger(QStringLiteral("VtPodpis"), QStringLiteral("Login"), 0), 3);
        QCOMPARE(back.readInteger(QStringLiteral("VtPodpis"), QStringLiteral("fio_vp"), 7), 7);
        QCOMPARE(IniFile(dir.filePath(QStringLiteral("none.ini"))).readString(QStringLiteral("Interface"),
                                                                              QStringLiteral("InterfaceType"), QStringLiteral("1")),
                 QStringLiteral("1"));
    }

    void passwordsAreSaltedHashes()
    {
        const QString a = password::hash(QStringLiteral("секрет"));
        const QString b = password::hash(QStringLiteral("секрет"));
        QVERIFY(a != b); // a fresh salt each time
        QVERIFY(!a.contains(QStringLiteral("секрет")));
        QVERIFY(password::verify(QStringLiteral("секрет"), a));
        QVERIFY(!password::verify(QStringLiteral("Секрет"), a));
        QVERIFY(password::verify(QString(), password::hash(QString())));
        // A plain stored text is never taken as a password.
        QVERIFY(!password::verify(QStringLiteral("секрет"), QStringLiteral("секрет")));
        QVERIFY(!password::verify(QString(), QString()));
    }
};

QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
