// The recalculation by all certificates at once: the date intervals, the
// plan and coverage of a run, its money on fixture bodies of the engine's
// whole-base procedures (90.00 a present person), houses of several
// intervals, a closed month without its archive, reruns, failures and a run
// during another that keep the previous set, a run killed in its month loop,
// and the delete command.
#include "certfixture.h"

#include "certificates/allcertificates.h"
#include "platform/schema.h"
#include "program/registerall.h"
#include "shell/windowregistry.h"
#include "waitguard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <unistd.h>

using namespace certificates;

namespace {

// Connections opened here without app() need the UTF-8 character set themselves, or Cyrillic text
// would not compare with the program's.
const QStringList kParams{QStringLiteral("lc_ctype=UTF8")};

// Charges: X_PERSON a present person (permanent and temporary residents less
// the absent ones) and X_FLAT a flat, for every account of the base.
const QStringList &engineFixture()
{
    // The charge is X_FLAT + X_PERSON * (permanent + temporary - absent), with null counters taken
    // as zero. At 90.00 a person and no flat part, two residents give 180.00 a month, and 90.00
    // with one of them absent. An account without the service in T_LS_USLUG gets no row. The
    // benefit procedure has an empty body, so it adds no amounts of its own.
    static const QStringList ddl{
        "CREATE TABLE X_RATE (X_USLUG INTEGER, X_PERSON NUMERIC(18,2), X_FLAT NUMERIC(18,2))",
        "CREATE OR ALTER PROCEDURE RASHET_NACH_LS_ALL AS BEGIN "
        " INSERT INTO T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_NASKOLKONACH, NACHFULL_TARIF, "
        "  NACHFULL_SUMMA, NACHFULL_ZACHTONACH_ID, NACHFULL_DOLI_ID, NACHFULL_VIDNACH_ID, NACHFULL_USLUGS_ID) "
        " SELECT L.LS_NPP, R.X_USLUG, 0, R.X_PERSON, "
        "  R.X_FLAT + R.X_PERSON * (COALESCE(L.LS_KPROG_ALL, 0) + COALESCE(L.LS_KVPROG_ALL, 0) "
        "  - COALESCE(L.LS_KVVIB_ALL, 0)), 1, -1, 0, R.X_USLUG + 100 "
        " FROM T_LS L CROSS JOIN X_RATE R "
        " WHERE EXISTS (SELECT 1 FROM T_LS_USLUG U WHERE U.LS_USLUG_NOMLS_ID = L.LS_NPP AND U.LS_USLUG_USLUG_ID = R.X_USLUG) "
        " ORDER BY L.LS_NPP, R.X_USLUG; END",
        "CREATE OR ALTER PROCEDURE RASHET_LGOT_LS_ALL AS BEGIN END"};
    return ddl;
}

// What an archive holds that a run could change (every attachment moves the
// header's counters, so the file's bytes are no test).
QStringList contents(const QString &path)
{
    // Reads through a connection of its own, ordered by key so that two readings compare line by
    // line. The T_NACHFULL count would show a calculation run on the archive itself, because the
    // fixture procedure inserts its charges there.
    fb::Database db(path);
    db.setParams(kParams);
    db.open();
    QStringList out;
    for (const char *sql : {"select * from T_LS order by LS_NPP", "select * from T_GILEC order by GILEC_NPP",
                            "select * from T_LS_USLUG order by LS_USLUG_NPP", "select count(*) from T_NACHFULL",
                            "select count(*) from T_DOMSH"})
        out += CertificateFixture::dump(QString::fromLatin1(sql), {}, &db);
    return out;
}

// Reads the rows stored under the whole run's key, -99. No row key is selected, so a rerun that
// inserts the same amounts again compares equal. NACHFULLPER_SHET comes last in the order, which
// puts the reversal (0) before the new charge (1) of the same dates.
const QString kRows = QStringLiteral(
    "select NACHFULLPER_NOMLS_ID, NACHFULLPER_MONTH_A, NACHFULLPER_DATEN_A, NACHFULLPER_DATEE_A, NACHFULLPER_SHET, "
    "NACHFULLPER_SUMMA, NACHFULLPER_DNEY_A, NACHFULLPER_DNEY_M, NACHFULLPER_RASCHET_A, NACHFULLPER_GOST, "
    "NACHFULLPER_TIPPER_ID, NACHFULLPER_STAVKIPER_ID, NACHFULLPER_NAMEFILE_A "
    "from T_NACHFULLPER where NACHFULLPER_SPRAVKI_ID = -99 "
    "order by NACHFULLPER_NOMLS_ID, NACHFULLPER_YEAR_A, NACHFULLPER_MONTH_A, NACHFULLPER_DATEN_A, NACHFULLPER_SHET");

// A month's full copy as a file (nothing holds the sources of these tests).
void fileCopy(const QString &source, const QString &copy)
{
    // QFile::copy does not overwrite, so an existing target is a failure too. The hook returns
    // nothing, and throwing is how it reports one.
    if (!QFile::copy(source, copy))
        throw billing::RecalcRunError(QStringLiteral("copy failed: ") + source);
    // QFile::copy carries the source's permissions over, and the run has to write to its copy even
    // when the source is read-only.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

// Before each database case init() builds the same base: m_a and m_b share a house, m_c and m_d
// have one each, and each account has two permanent residents. A case then adds dated
// certificates, lists the absent resident, freezes a month with makeArchive() and calls runIt().
// The shared house shows what happens to a neighbour nobody named, the separate ones whether
// untouched houses stay out of the results.
class TestAllCertificates : public QObject {
    Q_OBJECT
    CertificateFixture f;
    int m_houseA = 0, m_houseC = 0, m_houseD = 0;
    int m_a = 0, m_b = 0, m_c = 0, m_d = 0;
    // First residents of m_a and m_c, the ones the cases list as absent.
    int m_a1 = 0, m_c1 = 0;

    static int house(int number)
    {
        return CertificateFixture::integer(
            QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA) values (?) returning ADRES_NPP"), {number});
    }
    // An account of two permanent residents in `house`, charged for service 1.
    int account(const QString &number, int house, int *firstResident = nullptr)
    {
        const int a = f.account(number);
        // LS_KPROG_ALL is the counter the fixture procedure multiplies by the rate, so it has to
        // agree with the two residents added below.
        testsupport::run(QStringLiteral("update T_LS set LS_ADRES_ID = ?, LS_KPROG = 2, LS_KPROG_ALL = 2 where LS_NPP = ?"),
                         {house, a});
        // Without this row the EXISTS test in the fixture procedure would skip the account and it
        // would have no charges.
        testsupport::run(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID) values (?, 1)"), {a});
        const int r = f.resident(a, QStringLiteral("Первый"));
        f.resident(a, QStringLiteral("Второй"));
        if (firstResident)
            *firstResident = r;
        return a;
    }
    // The dates are not checked against each other, which lets a case store an end before its
    // start.
    static int certificate(int account, const QString &begin, const QString &end)
    {
        const int c = CertificateFixture::certificate(account);
        testsupport::run(QStringLiteral("update T_SPRAVKI set SPRAVKI_DATBEG = ?, SPRAVKI_DATEND = ? where SPRAVKI_NPP = ?"),
                         {QDate::fromString(begin, QStringLiteral("dd.MM.yyyy")),
                          QDate::fromString(end, QStringLiteral("dd.MM.yyyy")), c});
        return c;
    }
    // A closed month's archive: a copy of the main database as it stands.
    QString makeArchive(const QString &file)
    {
        // The main connection is closed so that the file is at rest while it is copied. The
        // archive holds the accounts as they are at this moment, so they must exist before the
        // call. A failed copy gives an empty string.
        AppContext &a = app();
        a.IBDatabase1.close();
        const QString path = QDir(a.DbFolder).filePath(file);
        // QFile::copy refuses an existing target, so an earlier archive of that name has to go
        // first.
        QFile::remove(path);
        if (!QFile::copy(f.set->mainPath(), path))
            return {};
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        a.IBDatabase1.open();
        return path;
    }
    // Runs on the program's main database. Sources are copied as files
    // (gbak takes seconds a copy); `byGbak` runs the program's own copies.
    static AllRecalcOutcome runIt(const std::function<void(const QString &)> &midway = {}, QStringList *log = nullptr,
                                  bool byGbak = false)
    {
        // Starts from the program's own options and replaces just the hooks a case asks for.
        // `midway` receives the name of each step reported, such as "interval 0", and an exception
        // thrown from it acts as a failure at that step.
        AllRecalcOptions o = programAllRecalcOptions();
        if (!byGbak)
            o.run.localFullCopy = fileCopy;
        o.midway = midway;
        if (log)
            o.log = [log](const QString &l) { *log << l; };
        return recalculateAllCertificates(app().IBDatabase1, o);
    }
    static QStringList rows() { return CertificateFixture::dump(kRows); }
    static QString net(int account)
    {
        // Adds the negative reversals and the new charges, so the result is the change in the
        // account's debt. It is compared as text, scale included: "-30.00".
        return CertificateFixture::value(QStringLiteral("select coalesce(sum(NACHFULLPER_SUMMA), 0) from T_NACHFULLPER "
                                                        "where NACHFULLPER_SPRAVKI_ID = -99 and NACHFULLPER_NOMLS_ID = ?"),
                                         {account})
            .toString();
    }
    static int count(const QString &sql, const QList<fb::Value> &params = {})
    {
        return CertificateFixture::integer(sql, params);
    }

private slots:
    // The delete and rebuild commands are reached by their window names "N171" and "N172", which
    // exist once this registration has run.
    void initTestCase() { program::registerAllWindows(); }

    void init()
    {
        // Qt Test calls init() before each data row as well, so each fault of a data-driven case
        // starts from a new base.
        if (QTest::currentTestFunction() == QByteArrayLiteral("intervals"))
            return; // no database
        QVERIFY(f.open());
        // This must precede the rate insert, because X_RATE is created by the fixture's
        // statements.
        for (const QString &s : engineFixture())
            fb::executeDdl(app().IBDatabase1, s);
        testsupport::run(QStringLiteral("insert into X_RATE values (1, 90.00, 0)"));
        // The open period is January 2012: November and December 2011 are closed.
        testsupport::run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 0, GLOBAL_SETTINGS_YEAR = 2012"));
        // Houses come before accounts, since an account stores its house's key.
        m_houseA = house(1);
        m_houseC = house(2);
        m_houseD = house(3);
        m_a = account(QStringLiteral("1"), m_houseA, &m_a1);
        m_b = account(QStringLiteral("2"), m_houseA);
        m_c = account(QStringLiteral("3"), m_houseC, &m_c1);
        m_d = account(QStringLiteral("4"), m_houseD);
    }
    void cleanup()
    {
        // The "intervals" case never opened a set, so there is nothing to close after it.
        if (f.set)
            f.close();
    }

    void intervals_data()
    {
        QTest::addColumn<QStringList>("certificates"); // "dd.MM.yyyy-dd.MM.yyyy"
        QTest::addColumn<QStringList>("intervals");
        // The first certificate is cut on 20.11, where the second begins, and again at the end of
        // November. From 06.12 to 14.12 no certificate is in force, so that gap gives no interval.
        QTest::newRow("the example") << QStringList{"10.11.2011-05.12.2011", "20.11.2011-30.11.2011", "15.12.2011-20.12.2011"}
                                     << QStringList{"10.11.2011-19.11.2011", "20.11.2011-30.11.2011",
                                                    "01.12.2011-05.12.2011", "15.12.2011-20.12.2011"};
        // Begin and end are both inclusive, so equal dates make an interval of one day, here the
        // leap day.
        QTest::newRow("one day") << QStringList{"29.02.2012-29.02.2012"} << QStringList{"29.02.2012-29.02.2012"};
        // An interval stays within one month, because each month is recalculated from its own
        // database. This one is split after 31.12.
        QTest::newRow("across the year")
            << QStringList{"20.12.2011-10.01.2012"} << QStringList{"20.12.2011-31.12.2011", "01.01.2012-10.01.2012"};
        // The equal starts make one cut. The shorter certificate ends on 05.03, so the rest of the
        // longer one begins the day after.
        QTest::newRow("same start, ends apart")
            << QStringList{"01.03.2012-05.03.2012", "01.03.2012-20.03.2012"}
            << QStringList{"01.03.2012-05.03.2012", "06.03.2012-20.03.2012"};
        // The inner certificate cuts the outer one into three parts: before it, the days of both,
        // and after it.
        QTest::newRow("nested") << QStringList{"01.03.2012-31.03.2012", "10.03.2012-12.03.2012"}
                                << QStringList{"01.03.2012-09.03.2012", "10.03.2012-12.03.2012", "13.03.2012-31.03.2012"};
        // Far more intervals than a thousand passes: every one is built.
        QStringList many, manyIntervals;
        for (int i = 0; i < 1200; ++i) {
            // Every second day is used, so neighbours never touch and 1200 certificates must give
            // exactly 1200 intervals.
            const QDate d = QDate(2000, 1, 1).addDays(2 * i);
            many << d.toString("dd.MM.yyyy") + '-' + d.toString("dd.MM.yyyy");
            manyIntervals << many.last();
        }
        QTest::newRow("1200 single days") << many << manyIntervals;
    }
    void intervals()
    {
        QFETCH(QStringList, certificates);
        QFETCH(QStringList, intervals);
        QList<DatedCertificate> in;
        for (const QString &c : certificates) {
            // The dates are written with dots, so splitting at the hyphen gives exactly begin and
            // end.
            const QStringList p = c.split('-');
            in << DatedCertificate{int(in.size()) + 1, QDate::fromString(p[0], "dd.MM.yyyy"),
                                   QDate::fromString(p[1], "dd.MM.yyyy")};
        }
        QStringList got;
        for (const DateInterval &i : BuildCertificateIntervals(in))
            got << i.begin.toString("dd.MM.yyyy") + '-' + i.end.toString("dd.MM.yyyy");
        QCOMPARE(got, intervals);
    }

    void theRunWritesPlanCoverageAndIntervals()
    {
        // No resident is listed on these certificates: the case looks at the plan, the coverage
        // and the intervals, not at money.
        certificate(m_a, "10.11.2011", "05.12.2011");
        certificate(m_a, "20.11.2011", "30.11.2011");
        certificate(m_a, "15.12.2011", "20.12.2011");
        QVERIFY(!makeArchive("112011.gdb").isEmpty());
        QVERIFY(!makeArchive("122011.gdb").isEmpty());
        const AllRecalcOutcome out = runIt();
        QVERIFY2(out.written, qPrintable(out.error + out.refusal));
        QCOMPARE(out.text, allRunDoneText({}));
        QCOMPARE(out.monthsDone, 2);
        QCOMPARE(out.intervals, 4);
        // The plan has one row a month, from its first covered day to its last. November runs from
        // 10 to 30, which is 21 days of 30. December runs from 1 to 20, which is 20 of 31, with
        // the uncovered days 6 to 14 counted in the span.
        QCOMPARE(f.dump("select SPRAVKI_RASHET_NOMLS_ID, SPRAVKI_RASHET_MONTH_A, SPRAVKI_RASHET_DATEN_A, "
                        "SPRAVKI_RASHET_DATEE_A, SPRAVKI_RASHET_DNEY_A, SPRAVKI_RASHET_DNEY_M, SPRAVKI_RASHET_NAMEFILE_A, "
                        "SPRAVKI_RASHET_RASCHET_A, SPRAVKI_RASHET_FILEDA, SPRAVKI_RASHET_GOST from T_SPRAVKI_RASHET "
                        "where SPRAVKI_RASHET_SPRAVKI_ID = -99 order by SPRAVKI_RASHET_MONTH_A"),
                 (QStringList{"-99|11|10|30|21|30|112011.gdb|1|1|-1", "-99|12|1|20|20|31|122011.gdb|1|1|-1"}));
        // Coverage is kept per certificate and day, so overlapping days count twice: 26 days for
        // the first certificate, 11 for the second and 6 for the third make 43.
        QCOMPARE(count("select count(*) from T_SPRAVKIALLDATE"), 43);
        // Here the _DNEY_A column holds the length of the month, 30 or 31, while in the plan rows
        // above it holds the days of the span.
        QCOMPARE(f.dump("select SPRAVKIINTERVAL_DATEB, SPRAVKIINTERVAL_DATEE, SPRAVKIINTERVAL_NAMEFILE_A, "
                        "SPRAVKIINTERVAL_DNEY_A from T_SPRAVKIINTERVAL order by SPRAVKIINTERVAL_DATEB"),
                 (QStringList{"10.11.2011|19.11.2011|112011.gdb|30", "20.11.2011|30.11.2011|112011.gdb|30",
                              "01.12.2011|05.12.2011|122011.gdb|31", "15.12.2011|20.12.2011|122011.gdb|31"}));
        // Nothing is left of the copies.
        QCOMPARE(QDir(QDir(app().DbFolder).filePath("Rashet")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
    }

    void oneResidentAbsentForTenDays()
    {
        // Both end days count, so this certificate covers 10 of November's 30 days.
        const int cert = certificate(m_a, "11.11.2011", "20.11.2011");
        f.listResident(m_a, cert, m_a1, 1);
        const QString archive = makeArchive("112011.gdb");
        const QStringList before = contents(archive);
        // The program's own copy, by gbak.
        const AllRecalcOutcome out = runIt({}, nullptr, true);
        QVERIFY2(out.written, qPrintable(out.error + out.refusal));
        const QString a = QString::number(m_a);
        // The old charge for the ten days is 2 * 90.00 * 10 / 30 = 60.00 and is reversed. With one
        // resident absent the new one is 1 * 90.00 * 10 / 30 = 30.00. The anchored pattern with
        // its closing bar keeps out accounts whose number merely begins with the same digits.
        QCOMPARE(f.dump(kRows + "", {}).filter(QRegularExpression("^" + a + "\\|")),
                 (QStringList{a + "|11|11|20|0|-60.00|10|30|-1|-1|1|-1|112011.gdb",
                              a + "|11|11|20|1|30.00|10|30|-1|-1|1|-1|112011.gdb"}));
        // The neighbour shares the house but has nobody absent, so nothing may change for it on
        // balance.
        QCOMPARE(net(m_b), QStringLiteral("0.00"));
        // Only the house of the named account was computed.
        QCOMPARE(count("select count(*) from T_NACHFULLPER where NACHFULLPER_NOMLS_ID = ?", {m_c}), 0);
        // The archive is only a source: the calculation works on a copy and must leave it as it
        // was.
        QCOMPARE(contents(archive), before);
        // A second run writes the same rows.
        const QStringList first = rows();
        // This run copies by file where the first used gbak, so equal rows also show that both
        // ways of copying give the same result. They show as well that a rerun replaces the
        // earlier rows and does not add to them.
        QVERIFY(runIt().written);
        QCOMPARE(rows(), first);
    }

    void housesOfEveryIntervalStay()
    {
        // Two houses' certificates in different intervals of November.
        const int first = certificate(m_a, "01.11.2011", "10.11.2011");
        f.listResident(m_a, first, m_a1, 1);
        const int second = certificate(m_c, "15.11.2011", "20.11.2011");
        f.listResident(m_c, second, m_c1, 1);
        makeArchive("112011.gdb");
        QVERIFY(runIt().written);
        // Ten days of one absent resident: 90.00 * 10 / 30 = 30.00 less.
        QCOMPARE(net(m_a), QStringLiteral("-30.00"));
        // From 15 to 20 November is six days: 90.00 * 6 / 30 = 18.00 less.
        QCOMPARE(net(m_c), QStringLiteral("-18.00"));
        QCOMPARE(net(m_b), QStringLiteral("0.00"));
        // No certificate names anyone in this house, so it must have no rows at all, not even a
        // pair that cancels out.
        QCOMPARE(count("select count(*) from T_NACHFULLPER where NACHFULLPER_NOMLS_ID = ?", {m_d}), 0);
    }

    void aClosedMonthWithoutItsArchiveIsNamedAndGivesNoRows()
    {
        // The certificate reaches into two closed months, and just the first of them gets an
        // archive.
        const int cert = certificate(m_a, "25.11.2011", "05.12.2011");
        f.listResident(m_a, cert, m_a1, 1);
        makeArchive("112011.gdb");
        QStringList log;
        const AllRecalcOutcome out = runIt({}, &log);
        // A skipped month is not a failure: the other month's result is still written, and the
        // outcome names the one left out.
        QVERIFY2(out.written, qPrintable(out.error));
        QCOMPARE(out.monthsSkipped, QStringList{"Декабрь 2011"});
        QCOMPARE(out.text, QStringLiteral("Перерасчет завершен!\nНе пересчитаны месяцы без архивной базы: Декабрь 2011"));
        QVERIFY2(log.join('\n').contains("Декабрь 2011"), qPrintable(log.join('\n')));
        QCOMPARE(count("select count(*) from T_NACHFULLPER where NACHFULLPER_MONTH_A = 12"), 0);
        QVERIFY(count("select count(*) from T_NACHFULLPER where NACHFULLPER_MONTH_A = 11") > 0);
        // The skipped month keeps its plan row, with both flags at 0 where the calculated month
        // has 1.
        QCOMPARE(f.dump("select SPRAVKI_RASHET_MONTH_A, SPRAVKI_RASHET_RASCHET_A, SPRAVKI_RASHET_FILEDA "
                        "from T_SPRAVKI_RASHET where SPRAVKI_RASHET_SPRAVKI_ID = -99 order by 1"),
                 (QStringList{"11|1|1", "12|0|0"}));
    }

    void badInputIsLeftOutOrRefused()
    {
        // No dated certificate: nothing written, nothing deleted.
        f.recalculationRows(m_a, kAllCertificatesKey, 1, "12.34", "5.67");
        const int undated = f.certificate(m_a);
        QStringList log;
        AllRecalcOutcome out = runIt({}, &log);
        QCOMPARE(out.refusal, noCertificatesRefusal());
        QCOMPARE(out.text, QStringLiteral("Нет справок для перерасчета."));
        QCOMPARE(count("select count(*) from T_NACHFULLPER where NACHFULLPER_SPRAVKI_ID = -99"), 1);
        // The log names the undated certificate by its key, so the user can find it.
        QVERIFY(log.join('\n').contains(QString::number(undated)));
        // An end before its start is left out and logged; the rest runs.
        const int backwards = certificate(m_a, "20.11.2011", "10.11.2011");
        const int good = certificate(m_a, "11.11.2011", "20.11.2011");
        f.listResident(m_a, good, m_a1, 1);
        makeArchive("112011.gdb");
        log.clear();
        out = runIt({}, &log);
        QVERIFY(out.written);
        QVERIFY(log.join('\n').contains(QStringLiteral("Справка %1: дата окончания").arg(backwards)));
        // Ten absent days give -30.00. The 12.34 placed by hand is no longer in the sum, so a
        // successful run replaces the earlier set, where the refused one had kept it.
        QCOMPARE(net(m_a), QStringLiteral("-30.00"));
    }

    void failuresAndARunDuringAnotherKeepThePreviousSet_data()
    {
        QTest::addColumn<QString>("fault");
        // Intervals are numbered from 0. The two certificates below give two, so "interval 1"
        // fails when part of the work is already done.
        QTest::newRow("last interval") << "interval 1";
        QTest::newRow("before the commit") << "written";
        // This is not a step of the run. For this row the case holds the lock itself, and the
        // callback throws nothing.
        QTest::newRow("another run") << "lock";
    }
    void failuresAndARunDuringAnotherKeepThePreviousSet()
    {
        QFETCH(QString, fault);
        const int first = certificate(m_a, "01.11.2011", "10.11.2011");
        f.listResident(m_a, first, m_a1, 1);
        const QString archive = makeArchive("112011.gdb");
        // The first run has to succeed, because its rows, plan and archive are what the failing
        // run is compared with.
        QVERIFY(runIt().written);
        const QStringList before = rows();
        const QStringList planBefore = f.dump("select * from T_SPRAVKI_RASHET order by 1");
        const QStringList archiveBefore = contents(archive);
        // With this certificate a completed run would give different rows. Without it, unchanged
        // rows after the failure would prove nothing.
        const int second = certificate(m_c, "15.11.2011", "20.11.2011");
        f.listResident(m_c, second, m_c1, 1);
        fb::Database other(f.set->mainPath());
        other.setParams(kParams);
        fb::Transaction holder(&other);
        if (fault == "lock") {
            other.open();
            holder.start();
            fb::Query q(&other, &holder);
            // "with lock" holds the row until its transaction ends, so `holder` stays open while
            // the run tries to take the same lock.
            q.setSql("select RASCHET_LOCK_ID from T_RASCHET_LOCK with lock");
            q.open();
        }
        const AllRecalcOutcome out = runIt([&](const QString &step) {
            if (step == fault)
                throw fb::Error(QStringLiteral("отказ сервера"));
        });
        QVERIFY(!out.written);
        // A busy lock is reported as a refusal, a failure on the way as an error, and each has its
        // own text for the user.
        if (fault == "lock") {
            QCOMPARE(out.refusal, allLockBusyRefusal());
            QCOMPARE(out.text, QStringLiteral("Перерасчет по всем справкам уже выполняет другой пользователь. Повторите позже."));
        } else {
            QCOMPARE(out.error, QStringLiteral("отказ сервера"));
            QCOMPARE(out.text, QStringLiteral("Перерасчет по всем справкам не выполнен.\nотказ сервера"));
        }
        QCOMPARE(rows(), before);
        QCOMPARE(f.dump("select * from T_SPRAVKI_RASHET order by 1"), planBefore);
        QCOMPARE(contents(archive), archiveBefore);
        // The lock has to be released before the last run. In the other two cases this transaction
        // was never started.
        if (holder.inTransaction())
            holder.rollback();
        other.close();
        // After a fault or a busy lock the next run must work normally and now include the second
        // certificate.
        QVERIFY(runIt().written);
        QVERIFY(rows() != before);
    }

    void aRunKilledInItsMonthLoopLeavesEverything()
    {
        const int first = certificate(m_a, "01.11.2011", "10.11.2011");
        f.listResident(m_a, first, m_a1, 1);
        const QString archive = makeArchive("112011.gdb");
        QVERIFY(runIt().written);
        const QStringList before = rows();
        const QStringList archiveBefore = contents(archive);
        const int second = certificate(m_c, "15.11.2011", "20.11.2011");
        f.listResident(m_c, second, m_c1, 1);
        // The child process opens the same database file itself, so this process lets go of it
        // first.
        app().closeConnections();
        // The stops are spread over the run: at the start of the month's work, at the first
        // interval, and after the rows are written but before they are committed.
        for (const char *step : {"month 112011.gdb", "interval 0", "written"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The test starts its own executable again, because killing a run takes a process that
            // can die without ending the test.
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child"), f.set->folder(), QString::fromLatin1(step)});
            QVERIFY(child.waitForStarted());
            QByteArray said;
            // Output may come in pieces, so it is gathered until the "at " line shows. The loop
            // also ends when the child exits or stays silent for the guard time, and the check
            // below then fails with whatever was said.
            while (!said.contains("at ") && child.state() == QProcess::Running && child.waitForReadyRead(testsupport::waitGuardMs))
                said += child.readAllStandardOutput();
            QVERIFY2(said.contains("at "), said.constData());
            // On Unix this is SIGKILL: no destructor, rollback or cleanup runs in the child, so
            // its open transaction is left for the database to discard.
            child.kill();
            QVERIFY(child.waitForFinished());
            // Opened just for this reading and closed again, so the next child finds the file
            // free.
            app().IBDatabase1.open();
            QCOMPARE(rows(), before);
            app().IBDatabase1.close();
            QCOMPARE(contents(archive), archiveBefore);
        }
        // The next run takes the lock and clears the killed runs' folders.
        app().IBDatabase1.open();
        QVERIFY(runIt().written);
        QCOMPARE(QDir(QDir(app().DbFolder).filePath("Rashet")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
        QVERIFY(rows() != before);
    }

    void deletingTheRunKeepsTheIntervals()
    {
        // On an empty database it does nothing and says nothing.
        QVERIFY(windows::isRegistered("N171"));
        // No run has been made yet, so the command has nothing to delete and must return without
        // waiting for an answer.
        windows::open("N171");
        const int cert = certificate(m_a, "01.11.2011", "10.11.2011");
        f.listResident(m_a, cert, m_a1, 1);
        makeArchive("112011.gdb");
        QVERIFY(runIt().written);
        // These rows carry the certificate's own key instead of -99, so the delete command has to
        // pass them by.
        f.recalculationRows(m_a, cert, 1, "1.00", "2.00");
        windows::open("N171");
        QCOMPARE(count("select count(*) from T_NACHFULLPER where NACHFULLPER_SPRAVKI_ID = -99"), 0);
        QCOMPARE(count("select count(*) from T_SPRAVKI_RASHET where SPRAVKI_RASHET_SPRAVKI_ID = -99"), 0);
        QCOMPARE(count("select count(*) from T_SPRAVKIALLDATE"), 0);
        // The one certificate, 01.11 to 10.11, gave one interval. The command removes the results,
        // the plan and the coverage but keeps this.
        QCOMPARE(count("select count(*) from T_SPRAVKIINTERVAL"), 1);
        // A certificate's own rows stay.
        QCOMPARE(count("select count(*) from T_NACHFULLPER where NACHFULLPER_SPRAVKI_ID = ?", {cert}), 1);
        // "N172" rebuilds the intervals alone.
        certificate(m_c, "15.11.2011", "20.11.2011");
        // The new certificate has no interval until this command runs. Both being listed
        // afterwards shows that the list is built from the certificates as they now stand.
        windows::open("N172");
        QCOMPARE(f.dump("select SPRAVKIINTERVAL_DATEB, SPRAVKIINTERVAL_DATEE from T_SPRAVKIINTERVAL order by 1"),
                 (QStringList{"01.11.2011|10.11.2011", "15.11.2011|20.11.2011"}));
    }
};

// "--child <folder> <step>": runs the recalculation by all certificates on
// the set in <folder> and stops at <step> for good.
static int childMain(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString stop = QString::fromLocal8Bit(argv[3]);
    const QString mainPath = QDir(folder).filePath(schema::kMainFile);
    fb::Database main(mainPath);
    main.setParams(kParams);
    main.open();
    // The options are filled in by hand, because this process never opens the program's
    // connections on the set.
    AllRecalcOptions o;
    o.run.where = billing::DatabaseLocation::forLocalFile(mainPath);
    o.run.dbFolder = folder;
    o.run.params = kParams;
    // These two hooks let the run close the connection it was given and open it again, so `main`
    // must outlive the call.
    o.run.releaseMain = [&] { main.close(); };
    o.run.retakeMain = [&] { main.open(); };
    o.run.localFullCopy = fileCopy;
    o.planFolder = folder + '/';
    // The month arrives counted from 1, while billing::Period counts from 0. For November 2011, 11
    // becomes 10 and the file name is 112011.gdb.
    o.archiveExists = [&](int month, int year) {
        return QFileInfo::exists(QDir(folder).filePath(billing::Period{month - 1, year}.archiveFileName()));
    };
    o.midway = [stop](const QString &step) {
        if (step != stop)
            return;
        std::printf("at %s\n", qPrintable(step));
        // Standard output is a pipe here and is buffered, so without the flush the parent would
        // not see the line before the child goes to sleep.
        std::fflush(stdout);
        // pause() returns after a handled signal, and the loop puts the process back to sleep. It
        // stays inside the run, with its transaction open, until it is killed.
        for (;;)
            ::pause();
    };
    const AllRecalcOutcome out = recalculateAllCertificates(main, o);
    // Reached when the run ends without coming to the requested step. The line lacks the "at " the
    // parent waits for and shows up in its failure message.
    std::printf("finished: %s\n", qPrintable(out.error + out.refusal));
    return 0;
}

int main(int argc, char **argv)
{
    // The child is told apart before Qt Test sees the arguments, which would not know "--child".
    // It also needs no QApplication, unlike the tests below, which open windows by name.
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    QApplication qa(argc, argv);
    TestAllCertificates tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_allcertificates.moc"
