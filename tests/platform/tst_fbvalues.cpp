// Every value written through the data layer either comes back exactly or is
// refused with an Error naming the parameter; nothing is stored silently wrong.
// Runs in a zone with a daylight-saving gap, so that time stamps which do not
// exist as local time are seen too.
#include "platform/fbdb.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <ctime>
#include <limits>

using fb::Value;

namespace {

// Stands in the expected column for a refusal. It cannot be mistaken for a stored value, because
// show gives NULL, a question mark or a kind followed by a colon.
const char *const kError = "ERROR";

// The value as the test compares it: its kind and its exact content.
QString show(const Value &v)
{
    // The kind goes in front of the content, so a value that comes back as another type fails the
    // comparison even when its digits agree: int:2500 is not dbl:2500.
    const auto &s = v.storage();
    if (v.isNull()) return QStringLiteral("NULL");
    if (auto b = std::get_if<QByteArray>(&s)) return QStringLiteral("bytes:") + QString::fromLatin1(b->toHex());
    if (auto d = std::get_if<Decimal>(&s)) return QStringLiteral("dec:") + d->toString();
    if (auto i = std::get_if<qint64>(&s)) return QStringLiteral("int:") + QString::number(*i);
    // Seventeen significant digits tell any two different doubles apart, which is why 0.1 is
    // expected back as 0.10000000000000001.
    if (auto d = std::get_if<double>(&s)) return QStringLiteral("dbl:") + QString::number(*d, 'g', 17);
    if (auto d = std::get_if<QDate>(&s)) return QStringLiteral("date:") + d->toString(Qt::ISODate);
    if (auto t = std::get_if<QTime>(&s)) return QStringLiteral("time:") + t->toString(QStringLiteral("HH:mm:ss.zzz"));
    if (auto t = std::get_if<QDateTime>(&s))
        return QStringLiteral("ts:") + t->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (auto t = std::get_if<QString>(&s)) return QStringLiteral("text:") + *t;
    return QStringLiteral("?");
}

// A date and time as a clock on the wall shows them. UTC has no daylight-saving gap, so 02:30 on
// 28 March 2010 stays a valid QDateTime here, which it would not be as Moscow local time.
QDateTime wall(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

class TestValues : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Created in initTestCase, when the file's path is known, and released in cleanupTestCase,
    // while the temporary folder still exists.
    std::unique_ptr<fb::Database> m_db;
    // Last primary key handed out by roundTrip. The keys count up from 1, so they stay clear of
    // the -1 that gapStampWrittenByTheServerIsRead inserts.
    int m_id = 0;

private slots:
    void initTestCase()
    {
        // The zone's gap is what used to turn these time stamps into NULL.
        QVERIFY2(!QDateTime(QDate(2010, 3, 28), QTime(2, 30)).isValid()
                     || QDateTime(QDate(2010, 3, 28), QTime(2, 30)).time() != QTime(2, 30),
                 "the test needs TZ=Europe/Moscow with its 2010 gap");
        const QString path = m_dir.filePath(QStringLiteral("VALUES.FDB"));
        fb::Database::create(path, false);
        m_db = std::make_unique<fb::Database>(path);
        m_db->open();
        // One nullable column for each type under test. A test row fills its key and a single
        // column, so a refusal can only concern that column's value.
        fb::executeDdl(*m_db, QStringLiteral(
            "create table T_V (ID integer not null primary key, C_SMALLINT smallint, C_INTEGER integer, "
            "C_BIGINT bigint, C_N92 numeric(9,2), C_N152 numeric(15,2), C_N184 numeric(18,4), "
            "C_DOUBLE double precision, C_DATE date, C_TIME time, C_TIMESTAMP timestamp, "
            "C_VARCHAR varchar(5), C_CHAR char(5), C_OCTETS char(16) character set octets, "
            "C_VOCTETS varchar(16) character set octets, C_BLOB blob sub_type text)"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<Value>("input");
        QTest::addColumn<QString>("expected"); // what is read back, or kError

        // The C++ type of the second argument decides which kind of Value is written: 40000, 1e10
        // and a QString take different conversion paths into the same column, so the literals'
        // types matter as much as their numbers.
        auto row = [](const char *name, const char *column, const Value &in, const QString &out) {
            QTest::newRow(name) << QString::fromLatin1(column) << in << out;
        };
        const QString err = QString::fromLatin1(kError);
        // SMALLINT
        row("smallint max", "C_SMALLINT", 32767, QStringLiteral("int:32767"));
        row("smallint min", "C_SMALLINT", -32768, QStringLiteral("int:-32768"));
        // Cut down to 16 bits, 40000 would become 40000 - 65536 = -25536, a plausible wrong
        // number; it has to be refused instead.
        row("smallint 40000", "C_SMALLINT", 40000, err);
        row("smallint -32769", "C_SMALLINT", -32769, err);
        row("smallint text", "C_SMALLINT", QStringLiteral("123"), QStringLiteral("int:123"));
        row("smallint abc", "C_SMALLINT", QStringLiteral("abc"), err);
        // A number followed by other characters is refused as a whole; reading just the leading 12
        // would store something the caller never wrote.
        row("smallint 12x", "C_SMALLINT", QStringLiteral("12x"), err);
        row("smallint empty", "C_SMALLINT", QString(""), err);
        // 2.5 tells the rounding rules apart: half away from zero gives 3, while truncation and
        // half to even would both give 2.
        row("smallint double rounds", "C_SMALLINT", 2.5, QStringLiteral("int:3"));
        // INTEGER
        row("integer max", "C_INTEGER", qint64(2147483647), QStringLiteral("int:2147483647"));
        row("integer min", "C_INTEGER", qint64(-2147483648LL), QStringLiteral("int:-2147483648"));
        // In 32 bits 3000000000 would wrap to -1294967296.
        row("integer 3e9", "C_INTEGER", qint64(3000000000LL), err);
        row("integer double 1e10", "C_INTEGER", 1e10, err);
        row("integer text too big", "C_INTEGER", QStringLiteral("2147483648"), err);
        row("integer 12x", "C_INTEGER", QStringLiteral("12x"), err);
        row("integer date", "C_INTEGER", QDate(2020, 1, 1), err);
        // BIGINT
        row("bigint max", "C_BIGINT", std::numeric_limits<qint64>::max(),
            QStringLiteral("int:9223372036854775807"));
        row("bigint min", "C_BIGINT", std::numeric_limits<qint64>::min(),
            QStringLiteral("int:-9223372036854775808"));
        // One more than the largest qint64, so the overflow has to be noticed while the text is
        // being read; afterwards there is no integer left to compare.
        row("bigint text beyond", "C_BIGINT", QStringLiteral("9223372036854775808"), err);
        row("bigint double 1e19", "C_BIGINT", 1e19, err);
        // Below the limit of about 9.223e18 and exactly representable as a double, so it must be
        // accepted to the last digit.
        row("bigint double 9.2e18", "C_BIGINT", 9.2e18, QStringLiteral("int:9200000000000000000"));
        // NUMERIC(9,2)
        row("n92 max", "C_N92", Decimal(2147483647, 2), QStringLiteral("dec:21474836.47"));
        // The column holds a 32-bit count of hundredths, so 21474836.47 is the largest amount that
        // fits. 3000000000 hundredths lie beyond it.
        row("n92 30 million", "C_N92", Decimal(3000000000LL, 2), err);
        // The integer 30000000 fits 32 bits as it stands, but scaled to hundredths it is
        // 3000000000. The range check must therefore come after the scaling.
        row("n92 30 million int", "C_N92", 30000000, err);
        row("n92 30 million text", "C_N92", QStringLiteral("30000000.00"), err);
        // 1234567.89 has no exact binary form, so the scaled number must be rounded to 123456789
        // hundredths; cutting off its fraction could lose a kopeck.
        row("n92 double", "C_N92", 1234567.89, QStringLiteral("dec:1234567.89"));
        row("n92 comma text", "C_N92", QStringLiteral("1,5"), QStringLiteral("dec:1.50"));
        // Decimal(-5, 3) is -0.005. Half away from zero makes it -0.01; half to even would give
        // zero.
        row("n92 rounds half away", "C_N92", Decimal(-5, 3), QStringLiteral("dec:-0.01"));
        row("n92 abc", "C_N92", QStringLiteral("abc"), err);
        row("n92 empty", "C_N92", QString(""), err);
        // NUMERIC(15,2)
        row("n152 above 9.2 million", "C_N152", 9300000.12, QStringLiteral("dec:9300000.12"));
        row("n152 double 1e13", "C_N152", 1e13, QStringLiteral("dec:10000000000000.00"));
        row("n152 large double", "C_N152", 123456789012.34, QStringLiteral("dec:123456789012.34"));
        row("n152 max", "C_N152", Decimal(std::numeric_limits<qint64>::max(), 2),
            QStringLiteral("dec:92233720368547758.07"));
        // 1e17 is 1e19 hundredths, more than 64 bits hold, although the double itself is an
        // ordinary number.
        row("n152 double beyond", "C_N152", 1e17, err);
        // With one decimal place the number still fits. Bringing it to the column's two places
        // multiplies it by ten, and that step overflows.
        row("n152 decimal beyond", "C_N152", Decimal(std::numeric_limits<qint64>::max(), 1), err);
        // NaN compares false with every bound, so a range check written as two comparisons does
        // not catch it by itself.
        row("n152 nan", "C_N152", std::nan(""), err);
        row("n152 12x", "C_N152", QStringLiteral("12x"), err);
        // NUMERIC(18,4)
        row("n184 text", "C_N184", QStringLiteral("12345678901234.5678"), QStringLiteral("dec:12345678901234.5678"));
        row("n184 tenth", "C_N184", 0.1, QStringLiteral("dec:0.1000"));
        row("n184 double beyond", "C_N184", 1e15, err);
        row("n184 integer", "C_N184", 7, QStringLiteral("dec:7.0000"));
        // DOUBLE PRECISION
        row("double large", "C_DOUBLE", 1e300, QStringLiteral("dbl:1.0000000000000001e+300"));
        row("double tenth", "C_DOUBLE", 0.1, QStringLiteral("dbl:0.10000000000000001"));
        row("double text", "C_DOUBLE", QStringLiteral("1,5"), QStringLiteral("dbl:1.5"));
        row("double exp text", "C_DOUBLE", QStringLiteral("2.5e3"), QStringLiteral("dbl:2500"));
        row("double decimal", "C_DOUBLE", Decimal(25, 1), QStringLiteral("dbl:2.5"));
        row("double abc", "C_DOUBLE", QStringLiteral("abc"), err);
        // A double column could hold the bits of a NaN, but it is refused here as well.
        row("double nan", "C_DOUBLE", std::nan(""), err);
        // DATE
        row("date leap", "C_DATE", QDate(2008, 2, 29), QStringLiteral("date:2008-02-29"));
        row("date text", "C_DATE", QStringLiteral("29.02.2008"), QStringLiteral("date:2008-02-29"));
        row("date iso", "C_DATE", QStringLiteral("2008-02-29"), QStringLiteral("date:2008-02-29"));
        // Only the date part is used and the time is dropped, even when that time does not exist
        // on the local clock.
        row("date of gap stamp", "C_DATE", wall(2010, 3, 28, 2, 30), QStringLiteral("date:2010-03-28"));
        // An impossible day is refused, not carried over into March.
        row("date bad day", "C_DATE", QStringLiteral("30.02.2008"), err);
        row("date abc", "C_DATE", QStringLiteral("abc"), err);
        // An integer that merely looks like a date written without separators is not read as one.
        row("date number", "C_DATE", 20080229, err);
        // TIME
        row("time last", "C_TIME", QTime(23, 59, 59, 999), QStringLiteral("time:23:59:59.999"));
        row("time in gap", "C_TIME", QStringLiteral("02:30:00"), QStringLiteral("time:02:30:00.000"));
        row("time bad", "C_TIME", QStringLiteral("25:00"), err);
        // TIMESTAMP
        row("ts gap", "C_TIMESTAMP", wall(2010, 3, 28, 2, 30), QStringLiteral("ts:2010-03-28 02:30:00.000"));
        row("ts gap text", "C_TIMESTAMP", QStringLiteral("28.03.2010 02:30:00"),
            QStringLiteral("ts:2010-03-28 02:30:00.000"));
        row("ts gap iso", "C_TIMESTAMP", QStringLiteral("2010-03-28T02:30:00"),
            QStringLiteral("ts:2010-03-28 02:30:00.000"));
        // On 31 October 2010 the Moscow clock passed 02:30 twice. The column stores clock fields
        // without a zone, so it keeps no trace of which of the two was meant.
        row("ts overlap", "C_TIMESTAMP", wall(2010, 10, 31, 2, 30), QStringLiteral("ts:2010-10-31 02:30:00.000"));
        row("ts date", "C_TIMESTAMP", QDate(2010, 3, 28), QStringLiteral("ts:2010-03-28 00:00:00.000"));
        // A local time is written by its own fields. Converted to UTC first, 03:04:05 in Moscow
        // would be stored as 00:04:05.
        row("ts local", "C_TIMESTAMP", QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5)),
            QStringLiteral("ts:2011-01-02 03:04:05.000"));
        row("ts abc", "C_TIMESTAMP", QStringLiteral("abc"), err);
        // VARCHAR(5), CHAR(5)
        row("varchar cyrillic", "C_VARCHAR", QStringLiteral("абвгд"), QStringLiteral("text:абвгд"));
        // Empty text and NULL stay two different values; show would give NULL if one had become
        // the other.
        row("varchar empty", "C_VARCHAR", QString(""), QStringLiteral("text:"));
        // Length is counted in characters: the five Cyrillic letters of the row above take ten
        // bytes in UTF-8 and fit, six Latin letters do not.
        row("varchar too long", "C_VARCHAR", QStringLiteral("abcdef"), err);
        row("varchar number", "C_VARCHAR", Decimal(150, 2), QStringLiteral("text:1.50"));
        // The server pads a CHAR with blanks to its full length; the blanks are gone from the
        // value that is read.
        row("char padded", "C_CHAR", QStringLiteral("ab"), QStringLiteral("text:ab"));
        row("char too long", "C_CHAR", QStringLiteral("abcdef"), err);
        // OCTETS: bytes as they are, zeros and trailing blanks kept
        const QByteArray sixteen = QByteArray::fromHex("00ff10e2809c20202020414243440020");
        row("octets char", "C_OCTETS", sixteen, QStringLiteral("bytes:00ff10e2809c20202020414243440020"));
        // A short value in a fixed-length octets column is filled with zero bytes up to 16, and
        // its own last byte, a blank (20), is kept.
        row("octets char short", "C_OCTETS", QByteArray::fromHex("ff20"),
            QStringLiteral("bytes:ff200000000000000000000000000000"));
        row("octets char too long", "C_OCTETS", sixteen + 'x', err);
        row("octets varchar", "C_VOCTETS", QByteArray::fromHex("ff0020"), QStringLiteral("bytes:ff0020"));
        // BLOB text
        QString longText;
        // About 99 thousand characters, mostly Cyrillic and so two bytes each in UTF-8. That is
        // more than the 65535 bytes one blob segment can hold, so the text cannot travel in a
        // single piece.
        for (int i = 0; i < 5000; ++i)
            longText += QStringLiteral("Лицевой счёт №%1; ").arg(i);
        row("blob text", "C_BLOB", longText, QStringLiteral("text:") + longText);
        row("blob empty", "C_BLOB", QString(""), QStringLiteral("text:"));
    }

    void roundTrip()
    {
        QFETCH(QString, column);
        QFETCH(Value, input);
        QFETCH(QString, expected);
        const int id = ++m_id;
        fb::Query ins(m_db.get());
        // A column name cannot be a query parameter, so it is put into the text of the statement;
        // it comes from the table of rows above. The value goes in as AMOUNT, the name looked for
        // in the error message.
        ins.setSql(QStringLiteral("insert into T_V (ID, %1) values (:ID, :AMOUNT)").arg(column));
        ins.setParam(QStringLiteral("ID"), id);
        ins.setParam(QStringLiteral("AMOUNT"), input);
        bool refused = false;
        try {
            ins.execCommit();
        } catch (const fb::Error &e) {
            refused = true;
            // Rolled back before the message is checked: a failing QVERIFY2 leaves the function at
            // once and would leave the transaction open.
            ins.transaction()->rollback();
            // Our own checks name the parameter; the server names the column.
            QVERIFY2(e.message().contains(QLatin1String("AMOUNT")) || e.message().contains(QLatin1String("truncat"))
                         || e.message().contains(column),
                     qPrintable(e.message()));
        }
        fb::Query sel(m_db.get());
        sel.setSql(QStringLiteral("select %1 from T_V where ID = :ID").arg(column));
        sel.setParam(QStringLiteral("ID"), id);
        sel.open();
        // A refusal needs both signs: the exception, and no row under this key. The failure text
        // shows what was stored instead, and asks isEmpty first because there may be no row to
        // read.
        if (expected == QLatin1String(kError)) {
            QVERIFY2(refused, qPrintable(QStringLiteral("stored as ") + (sel.isEmpty() ? QStringLiteral("-") : show(sel.field(0)))));
            QVERIFY(sel.isEmpty());
        } else {
            QVERIFY(!refused);
            QCOMPARE(sel.rowCount(), 1);
            QCOMPARE(show(sel.field(0)), expected);
        }
        sel.transaction()->commit();
    }

    // Time stamps the server holds, inside the local gap, read as they are.
    void gapStampWrittenByTheServerIsRead()
    {
        // The server turns the literal into a time stamp itself, so the program's own encoding of
        // parameters has no part in this row and the reading is tested alone.
        fb::execute(*m_db, QStringLiteral("insert into T_V (ID, C_TIMESTAMP) values (-1, '2010-03-28 02:30:00')"));
        fb::Query q(m_db.get());
        q.setSql(QStringLiteral("select C_TIMESTAMP, cast(C_TIMESTAMP as date), cast(C_TIMESTAMP as time) from T_V where ID = -1"));
        q.open();
        QCOMPARE(show(q.field(0)), QStringLiteral("ts:2010-03-28 02:30:00.000"));
        QCOMPARE(show(q.field(1)), QStringLiteral("date:2010-03-28"));
        QCOMPARE(show(q.field(2)), QStringLiteral("time:02:30:00.000"));
        // A value read goes back unchanged.
        fb::Query upd(m_db.get());
        upd.setSql(QStringLiteral("update T_V set C_TIMESTAMP = :T where ID = -1"));
        upd.setParam(QStringLiteral("T"), q.field(0));
        upd.execCommit();
        q.open();
        QCOMPARE(show(q.field(0)), QStringLiteral("ts:2010-03-28 02:30:00.000"));
        q.transaction()->commit();
    }

    // The engine's own OCTETS results are bytes, not text.
    void uuidBytesAreBytes()
    {
        fb::Query q(m_db.get());
        // The sixteen bytes are the identifier's hexadecimal digits in their written order,
        // without the hyphens.
        q.setSql(QStringLiteral("select char_to_uuid('A0BF4E45-3029-2A44-D493-4998C9B439A3') from rdb$database"));
        q.open();
        QCOMPARE(show(q.field(0)), QStringLiteral("bytes:a0bf4e4530292a44d4934998c9b439a3"));
        q.transaction()->commit();
    }

    // A procedure input that does not fit is refused under its own name.
    void procedureInputsAreCheckedByName()
    {
        fb::executeDdl(*m_db, QStringLiteral(
            "create procedure P_ECHO (A_SMALL smallint, A_SUM numeric(15,2)) returns (R_SUM numeric(15,2)) "
            "as begin R_SUM = A_SUM + A_SMALL; end"));
        fb::StoredProc sp(m_db.get());
        sp.setProcName(QStringLiteral("P_ECHO"));
        sp.setParam(QStringLiteral("A_SMALL"), 1);
        // Added to an A_SMALL of 1 this gives 9300001.12, so the one output shows that both inputs
        // arrived exactly.
        sp.setParam(QStringLiteral("A_SUM"), 9300000.12);
        sp.execProc();
        QCOMPARE(show(sp.output(QStringLiteral("R_SUM"))), QStringLiteral("dec:9300001.12"));
        sp.setParam(QStringLiteral("A_SMALL"), 40000);
        try {
            sp.execProc();
            QFAIL("40000 passed into a SMALLINT");
        } catch (const fb::Error &e) {
            QVERIFY2(e.message().contains(QLatin1String("A_SMALL")), qPrintable(e.message()));
        }
        // Set back to a number that fits, so that the text in A_SUM is the only input left to
        // refuse.
        sp.setParam(QStringLiteral("A_SMALL"), 2);
        sp.setParam(QStringLiteral("A_SUM"), QStringLiteral("12x"));
        try {
            sp.execProc();
            QFAIL("12x passed as a number");
        } catch (const fb::Error &e) {
            QVERIFY2(e.message().contains(QLatin1String("A_SUM")), qPrintable(e.message()));
        }
        sp.transaction()->rollback();
    }

    // Closes the database before the temporary folder, a member of the same object, removes the
    // file.
    void cleanupTestCase() { m_db.reset(); }
};

// Written out in place of the QtTest macro because the zone must be set before anything uses local
// time; tzset makes the C library take up the new TZ.
int main(int argc, char **argv)
{
    // Moscow still moved its clocks in 2010: 02:00-03:00 of 28 March did not exist.
    qputenv("TZ", "Europe/Moscow");
    tzset();
    QCoreApplication app(argc, argv);
    TestValues t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_fbvalues.moc"
