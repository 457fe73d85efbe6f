// The rate recalculation: the month split, the checks of a month row, the
// days' part of a sum, "Рассчитать" (refusals, account list, month rows), the
// delete of a document, and the run over copies (fixture bodies of the
// engine's range procedures): its rows, a second run, failures (on the
// computing thread and on the writing one) and a run killed in its month
// loop that keep the previous results and the archives.
#include "dbtest.h"
#include "killchild.h"
#include "testsupport.h"

#include "billing/raterecalc.h"
#include "billing/raterecalcwindows.h"
#include "billing/recalcrun.h"
#include "platform/schema.h"
#include "selections/reportaccounts.h"
#include "shell/appcontext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <limits>
#include <stdexcept>

using namespace billing;

namespace {

// The range procedures of the fixture: per account of the range one charge
// per rate of X_RATE (the rate's tariff times the account's X_AREA) and one
// benefit loss of half of it for accounts marked in X_LG; each first deletes
// its range's rows, as the engine's range procedures do.
const QStringList &engineFixture()
{
    static const QStringList ddl{
        "CREATE TABLE X_RATE (X_USLUG INTEGER, X_STAVKI INTEGER)",
        "CREATE TABLE X_AREA (X_LS INTEGER, X_AREA NUMERIC(18,2))",
        "CREATE TABLE X_LG (X_LS INTEGER)",
        "CREATE OR ALTER PROCEDURE RASHET_NACH_RANGE (LS_FROM INTEGER, LS_TO INTEGER) AS BEGIN "
        " DELETE FROM T_NACHFULL WHERE NACHFULL_NOMLS_ID BETWEEN :LS_FROM AND :LS_TO; "
        " INSERT INTO T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_NASKOLKONACH, NACHFULL_TARIF, "
        "  NACHFULL_SUMMA, NACHFULL_ZACHTONACH_ID, NACHFULL_DOLI_ID, NACHFULL_VIDNACH_ID, NACHFULL_USLUGS_ID) "
        " SELECT L.LS_NPP, R.X_USLUG, A.X_AREA, S.STAVKI_TARIF, A.X_AREA * S.STAVKI_TARIF, 1, 0, 0, R.X_USLUG + 100 "
        " FROM T_LS L JOIN X_AREA A ON A.X_LS = L.LS_NPP CROSS JOIN X_RATE R JOIN T_STAVKI S ON S.STAVKI_NPP = R.X_STAVKI "
        " WHERE L.LS_NPP BETWEEN :LS_FROM AND :LS_TO ORDER BY L.LS_NPP, R.X_USLUG; END",
        "CREATE OR ALTER PROCEDURE RASHET_LGOT_RANGE (LS_FROM INTEGER, LS_TO INTEGER) AS BEGIN "
        " DELETE FROM T_LGPOTERIFULL WHERE LGPOTERIFULL_NOMLS_ID BETWEEN :LS_FROM AND :LS_TO; "
        " INSERT INTO T_LGPOTERIFULL (LGPOTERIFULL_LG_ID, LGPOTERIFULL_USLUG_ID, LGPOTERIFULL_NOMLS_ID, "
        "  LGPOTERIFULL_SUMMA, LGPOTERIFULL_GILEC_ID, LGPOTERIFULL_LGOTU_ID, LGPOTERIFULL_DOLI_ID) "
        " SELECT 7, N.NACHFULL_USLUG_ID, N.NACHFULL_NOMLS_ID, N.NACHFULL_SUMMA / 2, -1, -1, 0 FROM T_NACHFULL N "
        " JOIN X_LG G ON G.X_LS = N.NACHFULL_NOMLS_ID WHERE N.NACHFULL_NOMLS_ID BETWEEN :LS_FROM AND :LS_TO; END"};
    return ddl;
}

QByteArray checksum(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(&f);
    return h.result();
}

// Copies made by copying the files (nothing holds them while they are
// copied), in a folder of the test.
class FileCopies : public RateCopies {
public:
    FileCopies(QString dbFolder, QString mainPath) : m_db(std::move(dbFolder)), m_main(std::move(mainPath))
    {
        m_run = QDir(m_db).filePath(QStringLiteral("Rashet/test"));
        QDir().mkpath(m_run);
    }
    void copyMain() override { copy(m_main, QDir(m_run).filePath(QStringLiteral("main.gdb"))); }
    QString monthCopy(const MonthSource &source, const RateMonthRow &row) override
    {
        const QString target = QDir(m_run).filePath(QStringLiteral("%1%2.gdb").arg(row.month).arg(row.year));
        if (source.fromMain)
            copy(QDir(m_run).filePath(QStringLiteral("main.gdb")), target);
        else
            copy(QDir(m_db).filePath(source.file), target);
        return target;
    }
    std::unique_ptr<fb::Database> attach(const QString &copy) override
    {
        auto db = std::make_unique<fb::Database>(copy);
        db->setParams({QStringLiteral("lc_ctype=UTF8")});
        db->open();
        return db;
    }
    void drop(const QString &copy) override { QFile::remove(copy); }
    QString runFolder() const { return m_run; }

private:
    static void copy(const QString &from, const QString &to)
    {
        QFile::remove(to);
        if (!QFile::exists(from) || !QFile::copy(from, to))
            throw std::runtime_error(("cannot copy " + from).toStdString());
        QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    QString m_db, m_main, m_run;
};

const QString kRows = QStringLiteral(
    "select NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, NACHFULLPER_SHET, NACHFULLPER_SUMMA, NACHFULLPER_MONTH_A, "
    "NACHFULLPER_DNEY_A, NACHFULLPER_DNEY_M, NACHFULLPER_TIPPER_ID, NACHFULLPER_SPRAVKI_ID, NACHFULLPER_STAVKIPER_ID, "
    "NACHFULLPER_TARIF from T_NACHFULLPER order by NACHFULLPER_YEAR_A, NACHFULLPER_MONTH_A, NACHFULLPER_NOMLS_ID, "
    "NACHFULLPER_USLUG_ID, NACHFULLPER_SHET");
const QString kBenefitRows = QStringLiteral(
    "select LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_SHET, LGPOTERIFULLPER_SUMMA, LGPOTERIFULLPER_SUMMAOLD, "
    "LGPOTERIFULLPER_SUMMANEW, LGPOTERIFULLPER_STAVKIPER_ID from T_LGPOTERIFULLPER order by LGPOTERIFULLPER_YEAR_A, "
    "LGPOTERIFULLPER_MONTH_A, LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_SHET");

using testsupport::dump;

int insertReturning(const QString &sql, const QList<fb::Value> &params = {})
{
    return int(testsupport::scalar(sql, params));
}

RateMonthRow monthRow(int month, int year, int first, int last, int monthDays)
{
    RateMonthRow r;
    r.year = year;
    r.month = month;
    r.firstDay = first;
    r.lastDay = last;
    r.days = last - first + 1;
    r.monthDays = monthDays;
    r.calculate = r.fileFound = 1;
    r.periodName = QStringLiteral("%1.%2").arg(month).arg(year);
    return r;
}

} // namespace

class TestRateRecalc : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> set;
    int m_rate = 0;
    int m_first = 0, m_second = 0;
    int m_doc = 0;

    void openSet()
    {
        AppContext &a = app();
        a.closeConnections();
        set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(set->isValid());
        testsupport::openAppOn(*set);
        a.DbFolder = set->folder();
        a.CurrentPeriodMonth = 10; // November 2015
        a.CurrentPeriodYear = 2015;
        a.CurrentUserId = 3;
        a.ArchiveMode = false;
        a.AdminSetupMode = false;
        for (const QString &s : engineFixture())
            fb::executeDdl(a.IBDatabase1, s);
        testsupport::run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 10, GLOBAL_SETTINGS_YEAR = 2015"));
        m_rate = insertReturning(QStringLiteral("insert into T_STAVKI (STAVKI_NAME, STAVKI_TARIF) values ('Содержание', 20) "
                                                "returning STAVKI_NPP"));
        testsupport::run(QStringLiteral("insert into X_RATE values (1, ?)"), {m_rate});
        testsupport::run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (55, 'Содержание', 1)"));
        m_first = insertReturning(QStringLiteral("insert into T_LS (LS_NOMLS) values ('1') returning LS_NPP"));
        m_second = insertReturning(QStringLiteral("insert into T_LS (LS_NOMLS) values ('2') returning LS_NPP"));
        testsupport::run(QStringLiteral("insert into X_AREA values (?, 10)"), {m_first});
        testsupport::run(QStringLiteral("insert into X_AREA values (?, 3)"), {m_second});
        testsupport::run(QStringLiteral("insert into X_LG values (?)"), {m_first});
        m_doc = insertReturning(QStringLiteral("insert into T_STAVKIPER (STAVKIPER_STAVKIPER, STAVKIPER_DATBEG, "
                                               "STAVKIPER_DATEND, STAVKIPER_OTBOR_ID) values ('Тариф', '2015-10-01', "
                                               "'2015-11-15', -1) returning STAVKIPER_NPP"));
        testsupport::run(QStringLiteral("insert into T_STAVKIPER_STAVKI (STAVKIPER_STAVKI_STAVKIPER_ID, "
                                        "STAVKIPER_STAVKI_STAVKI_ID, STAVKIPER_STAVKI_TARIF) values (?, ?, 26)"),
                         {m_doc, m_rate});
        selections::FillReportAccounts(-1, 3);
    }

    // The archive of October 2015: the main database as it stands with the
    // rate the month had.
    QString makeArchive(const QString &tariff)
    {
        AppContext &a = app();
        testsupport::run(QStringLiteral("update T_STAVKI set STAVKI_TARIF = ? where STAVKI_NPP = ?"), {tariff, m_rate});
        a.IBDatabase1.close();
        const QString path = QDir(a.DbFolder).filePath(QStringLiteral("102015.gdb"));
        QFile::remove(path);
        if (!QFile::copy(set->mainPath(), path))
            return {};
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        a.IBDatabase1.open();
        testsupport::run(QStringLiteral("update T_STAVKI set STAVKI_TARIF = 20 where STAVKI_NPP = ?"), {m_rate});
        return path;
    }

    RateRunOutcome runIt(const QList<RateMonthRow> &rows, const std::function<void(int, const QString &)> &midway = {},
                         RateCopies *copies = nullptr)
    {
        FileCopies files(app().DbFolder, set->mainPath());
        RateRunOptions o;
        o.user = 3;
        o.current = Period{10, 2015};
        o.copies = copies ? copies : &files;
        o.midway = midway;
        return runRateRecalc(app().IBDatabase1, m_doc, rows, o);
    }

private slots:
    void init() { openSet(); }
    void cleanup()
    {
        app().closeConnections();
        set.reset();
    }

    // ---------------------------------------------------------- pure rules

    // Whether an account (house 5 unless told, flat) lies within a line's
    // house and range; a range goes by flat number, ends in either order, a
    // missing end open; the range's own accounts name the house.
    void aRateLineCoversItsHouseAndRange_data()
    {
        QTest::addColumn<int>("house");
        QTest::addColumn<int>("first");   // flat of the first account, 0: none
        QTest::addColumn<int>("last");    // flat of the last account, 0: none
        QTest::addColumn<int>("accountHouse");
        QTest::addColumn<int>("flat");
        QTest::addColumn<bool>("covered");
        QTest::newRow("no house, no range") << -1 << 0 << 0 << 7 << 9 << true;
        QTest::newRow("the house") << 5 << 0 << 0 << 5 << 9 << true;
        QTest::newRow("another house") << 5 << 0 << 0 << 7 << 9 << false;
        QTest::newRow("within the range") << 5 << 1 << 3 << 5 << 2 << true;
        QTest::newRow("the range's ends") << 5 << 1 << 3 << 5 << 3 << true;
        QTest::newRow("past the range") << 5 << 1 << 3 << 5 << 4 << false;
        QTest::newRow("before the range") << 5 << 2 << 3 << 5 << 1 << false;
        QTest::newRow("ends reversed") << 5 << 3 << 1 << 5 << 2 << true;
        QTest::newRow("first only") << 5 << 3 << 0 << 5 << 9 << true;
        QTest::newRow("first only, before") << 5 << 3 << 0 << 5 << 2 << false;
        QTest::newRow("last only") << 5 << 0 << 3 << 5 << 1 << true;
        QTest::newRow("range without a house") << -1 << 1 << 3 << 5 << 2 << true;
        QTest::newRow("range of another house") << -1 << 1 << 3 << 7 << 2 << false;
    }
    void aRateLineCoversItsHouseAndRange()
    {
        QFETCH(int, house);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, accountHouse);
        QFETCH(int, flat);
        QFETCH(bool, covered);
        RateLineScope line;
        line.house = house;
        line.hasFirst = first > 0;
        line.firstHouse = 5;
        line.firstFlat = first;
        line.hasLast = last > 0;
        line.lastHouse = 5;
        line.lastFlat = last;
        const RunAccount account{1, QStringLiteral("1"), accountHouse, flat};
        QCOMPARE(rateLineCovers(line, account), covered);
        // An account outside any scoped line is listed; an unscoped line lists nobody.
        QCOMPARE(accountsOutsideRateLines({line}, {account}).size(), covered ? 0 : 1);
        QVERIFY(accountsOutsideRateLines({RateLineScope{}}, {account}).isEmpty());
    }

    void theQuestionNamesTheFirstTwentyAccounts()
    {
        QList<RunAccount> outside;
        for (int i = 1; i <= 23; ++i)
            outside.append({i, QString::number(1000 + i), 1, i});
        const QString q = outsideRateLinesQuestion(outside);
        QVERIFY2(q.contains(QStringLiteral("1001, 1002")) && q.contains(QStringLiteral("1020 и еще 3")), qPrintable(q));
        QVERIFY(!q.contains(QStringLiteral("1021")));
    }

    void splitCutsTheRangeIntoCalendarMonths()
    {
        const QList<RateMonth> m = rateMonthSplit(QDate(2023, 7, 15), QDate(2023, 10, 10));
        QCOMPARE(m.size(), 4);
        QCOMPARE(m[0].periodName, QStringLiteral("Июль 2023"));
        QCOMPARE(m[0].fileName, QStringLiteral("72023.gdb"));
        QCOMPARE((QList<int>{m[0].firstDay, m[0].lastDay, m[0].days, m[0].monthDays}), (QList<int>{15, 31, 17, 31}));
        QCOMPARE((QList<int>{m[1].firstDay, m[1].lastDay, m[1].days, m[1].monthDays}), (QList<int>{1, 31, 31, 31}));
        QCOMPARE((QList<int>{m[2].days, m[2].monthDays}), (QList<int>{30, 30}));
        QCOMPARE(m[3].periodName, QStringLiteral("Октябрь 2023"));
        QCOMPARE(m[3].fileName, QStringLiteral("102023.gdb"));
        QCOMPARE((QList<int>{m[3].firstDay, m[3].lastDay, m[3].days, m[3].monthDays}), (QList<int>{1, 10, 10, 31}));

        QCOMPARE(rateMonthSplit(QDate(2024, 2, 1), QDate(2024, 2, 29)).first().monthDays, 29);
        const QList<RateMonth> day = rateMonthSplit(QDate(2024, 3, 5), QDate(2024, 3, 5));
        QCOMPARE(day.size(), 1);
        QCOMPARE((QList<int>{day[0].firstDay, day[0].lastDay, day[0].days}), (QList<int>{5, 5, 1}));
        const QList<RateMonth> newYear = rateMonthSplit(QDate(2008, 11, 20), QDate(2009, 2, 5));
        QCOMPARE(newYear.size(), 4);
        QCOMPARE((QList<int>{newYear[0].days, newYear[0].monthDays, newYear[3].days, newYear[3].monthDays}),
                 (QList<int>{11, 30, 5, 28}));
        QCOMPARE(newYear[2].fileName, QStringLiteral("12009.gdb"));
        QVERIFY(rateMonthSplit(QDate(2024, 3, 5), QDate(2024, 3, 4)).isEmpty());
        QVERIFY(rateMonthSplit(QDate(), QDate(2024, 3, 4)).isEmpty());
    }

    void monthRowWithImpossibleDaysIsRefused_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("monthDays");
        QTest::addColumn<int>("calculate");
        QTest::addColumn<bool>("refused");
        QTest::newRow("sound") << 1 << 15 << 15 << 30 << 1 << false;
        QTest::newRow("month length 0") << 1 << 15 << 15 << 0 << 1 << true;
        QTest::newRow("wrong month length") << 1 << 15 << 15 << 31 << 1 << true;
        QTest::newRow("days 0") << 1 << 0 << 0 << 30 << 1 << true;
        QTest::newRow("past the month") << 20 << 31 << 12 << 30 << 1 << true;
        QTest::newRow("count differs") << 1 << 15 << 14 << 30 << 1 << true;
        QTest::newRow("switched off") << 1 << 15 << 14 << 0 << 0 << false;
    }
    void monthRowWithImpossibleDaysIsRefused()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, days);
        QFETCH(int, monthDays);
        QFETCH(int, calculate);
        QFETCH(bool, refused);
        RateMonthRow r = monthRow(11, 2015, first, last, monthDays);
        r.days = days;
        r.calculate = calculate;
        r.periodName = QStringLiteral("Ноябрь 2015");
        const QString refusal = rateMonthRefusal(r);
        QCOMPARE(!refusal.isEmpty(), refused);
        if (refused)
            QVERIFY(refusal.contains(QStringLiteral("Ноябрь 2015")));
    }

    void daysPartIsRoundedOnceHalvesToEven()
    {
        QCOMPARE(rateDaysPart(Decimal::kopecks(20000), 15, 30), Decimal::kopecks(10000));
        QCOMPARE(rateDaysPart(Decimal::kopecks(-20000), 15, 30), Decimal::kopecks(-10000));
        QCOMPARE(rateDaysPart(Decimal::kopecks(5), 1, 2), Decimal::kopecks(2));   // 0.025 -> 0.02
        QCOMPARE(rateDaysPart(Decimal::kopecks(15), 1, 2), Decimal::kopecks(8));  // 0.075 -> 0.08
        QCOMPARE(rateDaysPart(Decimal::kopecks(100), 10, 31), Decimal::kopecks(32)); // 0.3225... -> 0.32
        QVERIFY_THROWS_EXCEPTION(std::domain_error, rateDaysPart(Decimal::kopecks(100), 1, 0));
    }

    // ---------------------------------------------------------- "Рассчитать"

    void prepareRefusesAndKeepsTheMonthRows()
    {
        PrepareHooks hooks;
        int fills = 0;
        hooks.fillAccounts = [&](int) { ++fills; return true; };
        hooks.clearAccounts = [&] { ++fills; };
        RateDocument doc{m_doc, QDate(2015, 10, 1), QDate(2015, 11, 15), -1};
        QVERIFY(prepareRateRecalc(app().IBDatabase1, doc, Period{10, 2015}, hooks).refusal.isEmpty());
        const QStringList before = dump(QStringLiteral("select * from T_STAVKIPER_RASHET order by 1"));
        QCOMPARE(before.size(), 2);
        fills = 0;

        RateDocument backwards = doc;
        backwards.end = QDate(2015, 9, 30);
        QCOMPARE(prepareRateRecalc(app().IBDatabase1, backwards, Period{10, 2015}, hooks).refusal,
                 rateEndBeforeStartRefusal());
        RateDocument noLines = doc;
        noLines.key = 0; // an unsaved document has no lines
        QCOMPARE(prepareRateRecalc(app().IBDatabase1, noLines, Period{10, 2015}, hooks).refusal, noRateLinesRefusal());
        QCOMPARE(fills, 0);
        QCOMPARE(dump(QStringLiteral("select * from T_STAVKIPER_RASHET order by 1")), before);
    }

    void prepareWritesMonthRowsAndNoFileUnderAnArchiveName()
    {
        makeArchive(QStringLiteral("20"));
        PrepareHooks hooks;
        hooks.folder = app().DbFolder + QLatin1Char('/');
        hooks.archiveExists = [](const Period &p) {
            return archiveLocationExists(p, app().connection, app().DbFolder, app().IBDatabase1);
        };
        int filled = -99, cleared = 0;
        hooks.fillAccounts = [&](int s) { filled = s; return true; };
        hooks.clearAccounts = [&] { ++cleared; };
        // September (no archive), October (archive), November (open), December (later).
        RateDocument doc{m_doc, QDate(2015, 9, 20), QDate(2015, 12, 5), -1};
        const QStringList filesBefore = QDir(app().DbFolder).entryList(QDir::Files);
        const PrepareOutcome out = prepareRateRecalc(app().IBDatabase1, doc, Period{10, 2015}, hooks);
        QVERIFY(out.refusal.isEmpty());
        QCOMPARE(filled, -1);
        QCOMPARE(QDir(app().DbFolder).entryList(QDir::Files), filesBefore);
        const QList<RateMonthRow> rows = readRateMonths(app().IBDatabase1, m_doc);
        QCOMPARE(rows.size(), 4);
        QCOMPARE((QList<int>{rows[0].calculate, rows[0].fileFound}), (QList<int>{0, 0}));
        QCOMPARE((QList<int>{rows[1].calculate, rows[1].fileFound}), (QList<int>{1, 1}));
        QCOMPARE((QList<int>{rows[2].calculate, rows[2].fileFound}), (QList<int>{1, 1}));
        QCOMPARE((QList<int>{rows[3].calculate, rows[3].fileFound}), (QList<int>{1, 1}));
        QCOMPARE(rows[0].fileName, QStringLiteral("92015.gdb"));
        QCOMPARE((QList<int>{rows[0].firstDay, rows[0].days, rows[3].lastDay}), (QList<int>{20, 11, 5}));
        QCOMPARE(rows[1].folder, app().DbFolder + QLatin1Char('/'));

        // Selection 0 empties the list instead.
        doc.selection = 0;
        QVERIFY(prepareRateRecalc(app().IBDatabase1, doc, Period{10, 2015}, hooks).refusal.isEmpty());
        QCOMPARE(cleared, 1);
        QCOMPARE(readRateMonths(app().IBDatabase1, m_doc).size(), 4);
    }

    void deletingADocumentTakesEverythingWithIt()
    {
        QVERIFY(prepareRateRecalc(app().IBDatabase1, {m_doc, QDate(2015, 11, 1), QDate(2015, 11, 15), -1},
                                  Period{10, 2015}, {}).refusal.isEmpty());
        QVERIFY(runIt(readRateMonths(app().IBDatabase1, m_doc)).written);
        const int other = insertReturning(QStringLiteral("insert into T_STAVKIPER (STAVKIPER_STAVKIPER) values ('x') "
                                                         "returning STAVKIPER_NPP"));
        testsupport::run(QStringLiteral("insert into T_STAVKIPER_STAVKI (STAVKIPER_STAVKI_STAVKIPER_ID) values (?)"), {other});
        deleteRateDocument(app().IBDatabase1, m_doc);
        for (const char *t : {"T_STAVKIPER where STAVKIPER_NPP", "T_STAVKIPER_STAVKI where STAVKIPER_STAVKI_STAVKIPER_ID",
                              "T_STAVKIPER_RASHET where STAVKIPER_RASHET_STAVKIPER_ID",
                              "T_NACHFULLPER where NACHFULLPER_STAVKIPER_ID",
                              "T_LGPOTERIFULLPER where LGPOTERIFULLPER_STAVKIPER_ID"})
            QCOMPARE(testsupport::scalar(QStringLiteral("select count(*) from %1 = ?").arg(QLatin1String(t)), {m_doc}), 0);
        QCOMPARE(testsupport::scalar(QStringLiteral("select count(*) from T_STAVKIPER_STAVKI where "
                                                    "STAVKIPER_STAVKI_STAVKIPER_ID = ?"), {other}), 1);
    }

    // ---------------------------------------------------------- the run

    void runWritesReversalAndNewRowsForTheCoveredDays()
    {
        // November 2015 (the open month) days 1..15 of 30: 200.00 old, 260.00 new.
        const QList<RateMonthRow> rows{monthRow(11, 2015, 1, 15, 30)};
        const RateRunOutcome out = runIt(rows);
        QVERIFY2(out.written, qPrintable(out.error + out.refusal));
        const QString first = QString::number(m_first), second = QString::number(m_second), doc = QString::number(m_doc);
        QCOMPARE(dump(kRows), (QStringList{
                                  first + "|1|0|-100.00|11|15|30|2|-1|" + doc + "|20.0000",
                                  first + "|1|1|130.00|11|15|30|2|-1|" + doc + "|26.0000",
                                  second + "|1|0|-30.00|11|15|30|2|-1|" + doc + "|20.0000",
                                  second + "|1|1|39.00|11|15|30|2|-1|" + doc + "|26.0000"}));
        QCOMPARE(dump(kBenefitRows), (QStringList{first + "|0|-50.00|-100.00|-100.00|" + doc,
                                                  first + "|1|65.00|0.00|130.00|" + doc}));
        // The service replacement ran for every account: all rows have the group's code.
        QCOMPARE(testsupport::scalar(QStringLiteral("select count(*) from T_NACHFULLPER where NACHFULLPER_USLUGS_ID = 55")), 4);
        // A second run gives the same rows.
        QVERIFY(runIt(rows).written);
        QCOMPARE(dump(kRows).size(), 4);
        const QStringList again = dump(kRows);
        QVERIFY(runIt(rows).written);
        QCOMPARE(dump(kRows), again);
    }

    // The run's rows come out as the service replacement leaves them (the
    // code of the service's first S_USLUGS row by key; a first row without
    // a code keeps the row's own), and the accounts' other rows are
    // replaced as well.
    void runRowsAreAsTheServiceReplacementLeavesThem()
    {
        testsupport::run(QStringLiteral("insert into X_RATE values (9, ?)"), {m_rate});
        testsupport::run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (56, 'Второй', 1)"));
        testsupport::run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (null, 'Без кода', 9)"));
        testsupport::run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (57, 'Позже', 9)"));
        for (int service : {1, 9})
            testsupport::run(QStringLiteral("insert into T_NACHFULLPER (NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, "
                                            "NACHFULLPER_USLUGS_ID, NACHFULLPER_SPRAVKI_ID) values (?, ?, 7, 77)"),
                             {m_first, service});
        const RateRunOutcome out = runIt({monthRow(11, 2015, 1, 15, 30)});
        QVERIFY2(out.written, qPrintable(out.error + out.refusal));
        const QString charges = QStringLiteral("select NACHFULLPER_SPRAVKI_ID, NACHFULLPER_USLUG_ID, NACHFULLPER_USLUGS_ID, "
                                               "count(*) from T_NACHFULLPER group by 1, 2, 3 order by 1, 2, 3");
        const QString benefits = QStringLiteral("select LGPOTERIFULLPER_USLUG_ID, LGPOTERIFULLPER_USLUGS_ID, count(*) "
                                                "from T_LGPOTERIFULLPER group by 1, 2 order by 1, 2");
        const QStringList rows = dump(charges), lgRows = dump(benefits);
        QCOMPARE(rows, (QStringList{"-1|1|55|4", "-1|9|109|4", "77|1|55|1", "77|9|7|1"}));
        QCOMPARE(lgRows, (QStringList{"1|55|2", "9|-1|2"}));
        // Replacing once more changes nothing.
        for (int account : {m_first, m_second}) {
            testsupport::run(QStringLiteral("execute procedure RASHET_ZAMENA_USLUG_NACHPER(?)"), {account});
            testsupport::run(QStringLiteral("execute procedure RASHET_ZAMENA_USLUG_LGOTPER(?)"), {account});
        }
        QCOMPARE(dump(charges), rows);
        QCOMPARE(dump(benefits), lgRows);
        testsupport::run(QStringLiteral("delete from T_NACHFULLPER where NACHFULLPER_SPRAVKI_ID = 77"));
        testsupport::run(QStringLiteral("delete from S_USLUGS where USLUGS_USLUG_ID = 9 or USLUGS_ID = 56"));
        testsupport::run(QStringLiteral("delete from X_RATE where X_USLUG = 9"));
    }

    void runRoundsTheDaysPartOnceHalvesToEven()
    {
        // 10.03 x 21 = 210.63 for 15 of 30 days is 105.315 (to 105.32, the
        // even kopeck); 9.57 x 21 = 200.97 is 100.485 (to 100.48); the old
        // 200.60 and 191.40 halve exactly. The benefit loss is the half of
        // 210.63 as the server keeps it.
        testsupport::run(QStringLiteral("update X_AREA set X_AREA = 10.03 where X_LS = ?"), {m_first});
        testsupport::run(QStringLiteral("update X_AREA set X_AREA = 9.57 where X_LS = ?"), {m_second});
        testsupport::run(QStringLiteral("update T_STAVKIPER_STAVKI set STAVKIPER_STAVKI_TARIF = 21"));
        const RateRunOutcome out = runIt({monthRow(11, 2015, 1, 15, 30)});
        QVERIFY2(out.written, qPrintable(out.error + out.refusal));
        QCOMPARE(dump(QStringLiteral("select NACHFULLPER_SUMMA from T_NACHFULLPER order by NACHFULLPER_NOMLS_ID, "
                                     "NACHFULLPER_SHET")),
                 (QStringList{"-100.30", "105.32", "-95.70", "100.48"}));
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral("select LGPOTERIFULLPER_SHET, LGPOTERIFULLPER_SUMMA, LGPOTERIFULLPER_SUMMAOLD, "
                                "LGPOTERIFULLPER_SUMMANEW from T_LGPOTERIFULLPER order by LGPOTERIFULLPER_SHET"));
        q.open();
        QCOMPARE(q.rowCount(), 2);
        for (int r = 0; r < 2; ++r) {
            const bool old = q.value(r, 0).toInt() == 0;
            const Decimal whole = q.value(r, old ? 2 : 3).toDecimal(2);
            QCOMPARE(q.value(r, 1).toDecimal(2), rateDaysPart(whole, 15, 30));
        }
        QCOMPARE(q.value(1, 1).toString(), QStringLiteral("52.66")); // 105.31 for 15 of 30 days: 52.655
        q.transaction()->commit();
    }

    void runReadsClosedMonthsFromTheirArchivesAndLeavesThemAlone()
    {
        const QString archive = makeArchive(QStringLiteral("18"));
        const QByteArray sum = checksum(archive);
        QList<RateMonthRow> rows{monthRow(10, 2015, 1, 31, 31), monthRow(9, 2015, 1, 30, 30)};
        rows[1].calculate = rows[1].fileFound = 0; // no archive: skipped
        const RateRunOutcome out = runIt(rows);
        QVERIFY2(out.written, qPrintable(out.error));
        const QString first = QString::number(m_first), doc = QString::number(m_doc);
        QCOMPARE(dump(kRows).first(), first + "|1|0|-180.00|10|31|31|2|-1|" + doc + "|18.0000");
        QCOMPARE(dump(kRows).at(1), first + "|1|1|260.00|10|31|31|2|-1|" + doc + "|26.0000");
        QCOMPARE(checksum(archive), sum);
        QVERIFY(!QFile::exists(QDir(app().DbFolder).filePath(QStringLiteral("112015.gdb"))));
        // The run's copies are gone.
        QVERIFY(QDir(QDir(app().DbFolder).filePath(QStringLiteral("Rashet/test"))).entryList(QDir::Files).isEmpty());
    }

    // The program's own copies: the archive is read from a copy of its file,
    // never attached (an attachment writes its header).
    void theProgramsCopiesLeaveTheArchiveAsItWas()
    {
        const QString archive = makeArchive(QStringLiteral("18"));
        const QByteArray sum = checksum(archive);
        RecalcRunOptions ro;
        ro.where = DatabaseLocation::forLocalFile(set->mainPath());
        ro.dbFolder = app().DbFolder;
        ro.params = {QStringLiteral("lc_ctype=UTF8")};
        std::unique_ptr<RateCopies> copies = rateCopies(ro);
        const RateRunOutcome out = runIt({monthRow(10, 2015, 1, 31, 31)}, {}, copies.get());
        QVERIFY2(out.written, qPrintable(out.error + out.refusal));
        QCOMPARE(dump(kRows).first(), QString::number(m_first) + "|1|0|-180.00|10|31|31|2|-1|" + QString::number(m_doc)
                                          + "|18.0000");
        QCOMPARE(checksum(archive), sum);
    }

    // The archive's own charges and benefit losses (of listed accounts, of
    // others, of no account) never reach the results, whether the list has
    // every account or some.
    void theArchivesOwnRowsNeverReachTheResults_data()
    {
        QTest::addColumn<bool>("everyAccount");
        QTest::newRow("every account") << true;
        QTest::newRow("one account") << false;
    }

    void theArchivesOwnRowsNeverReachTheResults()
    {
        QFETCH(bool, everyAccount);
        for (const QVariant &account : {QVariant(m_first), QVariant(m_second), QVariant(), QVariant(-1),
                                        QVariant(std::numeric_limits<int>::min())}) {
            QList<fb::Value> key{fb::Value()};
            if (!account.isNull())
                key[0] = account.toInt();
            testsupport::run(QStringLiteral("insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, "
                                            "NACHFULL_SUMMA) values (?, 1, 999)"),
                             key);
            testsupport::run(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, "
                                            "LGPOTERIFULL_USLUG_ID, LGPOTERIFULL_SUMMA) values (?, 1, 999)"),
                             key);
        }
        if (!everyAccount)
            testsupport::run(QStringLiteral("delete from T_OTBORLS_REPORT where OTBORLS_REPORT_USER_ID = 3 "
                                            "and OTBORLS_REPORT_NOMLS_ID = ?"),
                             {m_second});
        makeArchive(QStringLiteral("18"));
        const RateRunOutcome out = runIt({monthRow(10, 2015, 1, 31, 31)});
        QVERIFY2(out.written, qPrintable(out.error + out.refusal));
        const QString first = QString::number(m_first), second = QString::number(m_second), doc = QString::number(m_doc);
        QStringList charges{first + "|1|0|-180.00|10|31|31|2|-1|" + doc + "|18.0000",
                            first + "|1|1|260.00|10|31|31|2|-1|" + doc + "|26.0000"};
        if (everyAccount)
            charges << second + "|1|0|-54.00|10|31|31|2|-1|" + doc + "|18.0000"
                    << second + "|1|1|78.00|10|31|31|2|-1|" + doc + "|26.0000";
        QCOMPARE(dump(kRows), charges);
        QCOMPARE(dump(kBenefitRows), (QStringList{first + "|0|-90.00|-90.00|-90.00|" + doc,
                                                  first + "|1|130.00|0.00|130.00|" + doc}));
    }

    void failuresKeepThePreviousResults()
    {
        const QList<RateMonthRow> rows{monthRow(11, 2015, 1, 15, 30)};
        QVERIFY(runIt(rows).written);
        const QStringList before = dump(kRows);
        const QStringList beforeLg = dump(kBenefitRows);

        // A failure in the last month.
        makeArchive(QStringLiteral("18"));
        const QList<RateMonthRow> two{monthRow(10, 2015, 1, 31, 31), monthRow(11, 2015, 1, 15, 30)};
        RateRunOutcome out = runIt(two, [](int index, const QString &step) {
            if (index == 1 && step == QLatin1String("new"))
                throw std::runtime_error("injected");
        });
        QVERIFY(!out.written);
        QCOMPARE(out.error, QStringLiteral("injected"));
        QCOMPARE(dump(kRows), before);
        QCOMPARE(dump(kBenefitRows), beforeLg);

        // The server's failure is told in words; its own text goes to the
        // error log.
        QFile::remove(errorlog::filePath(app().DbFolder));
        out = runIt(two, [&](int index, const QString &step) {
            if (index == 1 && step == QLatin1String("new")) {
                fb::Database db(set->mainPath());
                db.open();
                fb::execute(db, QStringLiteral("update T_NO_SUCH_TABLE set X = 1"));
            }
        });
        QVERIFY(!out.written);
        QVERIFY2(out.error.endsWith(QStringLiteral("Текст ошибки сервера записан в журнал ошибок."))
                     && !out.error.contains(QStringLiteral("T_NO_SUCH_TABLE")) && !out.error.contains(QStringLiteral("SQL")),
                 qPrintable(out.error));
        {
            QFile log(errorlog::filePath(app().DbFolder));
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(log.readAll().contains("T_NO_SUCH_TABLE"));
        }
        QCOMPARE(dump(kRows), before);
        QCOMPARE(dump(kBenefitRows), beforeLg);

        // An archive that cannot be copied stops the run naming the month.
        RateMonthRow gone = monthRow(9, 2015, 1, 30, 30);
        gone.periodName = QStringLiteral("Сентябрь 2015");
        out = runIt({rows.first(), gone});
        QVERIFY(!out.written);
        QVERIFY2(out.error.contains(QStringLiteral("Сентябрь 2015")) && out.error.contains(QStringLiteral("92015.gdb")),
                 qPrintable(out.error));
        QCOMPARE(dump(kRows), before);

        // A month row with impossible days, and an empty account list.
        RateMonthRow bad = monthRow(11, 2015, 1, 15, 30);
        bad.monthDays = 0;
        QVERIFY(!runIt({bad}).refusal.isEmpty());
        selections::ClearReportAccounts(3);
        QCOMPARE(runIt(rows).refusal, noAccountsRefusal());
        QCOMPARE(dump(kRows), before);
        QCOMPARE(dump(kBenefitRows), beforeLg);
    }

    // The months are computed on a thread of the run while the caller's
    // thread writes: a failure on either side, early or late, leaves the
    // previous results whole, and when the run returns its computing thread
    // has ended (nothing of it is called afterwards) and its month copies
    // are gone.
    void pipelinedFailuresKeepThePreviousResultsAndEndTheComputingThread_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("step");
        // "copied" comes on the computing thread, the others on the writer's.
        QTest::newRow("computing, first month's copy") << 0 << "copied";
        QTest::newRow("computing, last month's copy") << 1 << "copied";
        QTest::newRow("writer, first month's old pass") << 0 << "old";
        QTest::newRow("writer, last month's old pass") << 1 << "old";
        QTest::newRow("writer, before the commit") << -1 << "write";
    }
    void pipelinedFailuresKeepThePreviousResultsAndEndTheComputingThread()
    {
        QFETCH(int, index);
        QFETCH(QString, step);
        QVERIFY(runIt({monthRow(11, 2015, 1, 15, 30)}).written);
        const QStringList before = dump(kRows);
        const QStringList beforeLg = dump(kBenefitRows);
        makeArchive(QStringLiteral("18"));
        const QList<RateMonthRow> two{monthRow(10, 2015, 1, 31, 31), monthRow(11, 2015, 1, 15, 30)};

        // Calls of the run after it returned, and steps seen on the wrong thread.
        struct Watched : FileCopies {
            using FileCopies::FileCopies;
            std::atomic<bool> returned{false};
            std::atomic<int> late{0};
            void check() { late += returned ? 1 : 0; }
            QString monthCopy(const MonthSource &source, const RateMonthRow &row) override
            {
                check();
                return FileCopies::monthCopy(source, row);
            }
            std::unique_ptr<fb::Database> attach(const QString &copy) override
            {
                check();
                return FileCopies::attach(copy);
            }
            void drop(const QString &copy) override
            {
                check();
                FileCopies::drop(copy);
            }
        } copies(app().DbFolder, set->mainPath());
        QThread *const caller = QThread::currentThread();
        std::atomic<int> misplaced{0};
        const RateRunOutcome out = runIt(two, [&](int i, const QString &s) {
            copies.check();
            const bool onComputing = s == QLatin1String("copied");
            if (onComputing != (QThread::currentThread() != caller))
                ++misplaced;
            if (i == index && s == step)
                throw std::runtime_error("injected");
        }, &copies);
        copies.returned = true;
        QVERIFY(!out.written);
        QCOMPARE(out.error, QStringLiteral("injected"));
        QThread::msleep(300);
        QCOMPARE(copies.late.load(), 0);
        QCOMPARE(misplaced.load(), 0);
        QCOMPARE(QDir(copies.runFolder()).entryList({QStringLiteral("*2015.gdb")}, QDir::Files), QStringList());
        QCOMPARE(dump(kRows), before);
        QCOMPARE(dump(kBenefitRows), beforeLg);

        // The next run goes through.
        QVERIFY(runIt(two).written);
        QCOMPARE(dump(kRows).size(), 8);
    }

    void aRunKilledInItsMonthLoopLeavesTheMainDatabaseAndTheArchive()
    {
        QVERIFY(runIt({monthRow(11, 2015, 1, 15, 30)}).written);
        const QString archive = makeArchive(QStringLiteral("18"));
        const QByteArray sum = checksum(archive);
        const QStringList before = dump(kRows);
        app().closeConnections();
        for (const char *step : {"copied", "old", "new", "write", "written"}) {
            const QString killed = testsupport::killChildOnceThere({set->folder(), QString::number(m_doc), QString::fromLatin1(step)});
            QVERIFY2(killed.isEmpty(), qPrintable(killed));
            app().IBDatabase1.open();
            QCOMPARE(dump(kRows), before);
            app().IBDatabase1.close();
            QCOMPARE(checksum(archive), sum);
        }
        app().IBDatabase1.open();
        QVERIFY(runIt({monthRow(10, 2015, 1, 31, 31), monthRow(11, 2015, 1, 15, 30)}).written);
        QCOMPARE(dump(kRows).size(), 8);
    }
};

// "--child <folder> <document> <step>": runs the document's recalculation
// over October (archive) and November (open) of the set in <folder> and
// stops at <step> for good.
static int childMain(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const int document = QString::fromLocal8Bit(argv[3]).toInt();
    const QString stop = QString::fromLocal8Bit(argv[4]);
    const QString mainPath = QDir(folder).filePath(schema::kMainFile);
    fb::Database main(mainPath);
    main.setParams({QStringLiteral("lc_ctype=UTF8")});
    FileCopies copies(folder, mainPath);
    RateRunOptions o;
    o.user = 3;
    o.current = Period{10, 2015};
    o.copies = &copies;
    o.midway = [stop](int, const QString &step) { testsupport::waitForKillAt(step, stop); };
    const RateRunOutcome out =
        runRateRecalc(main, document, {monthRow(10, 2015, 1, 31, 31), monthRow(11, 2015, 1, 15, 30)}, o);
    std::printf("finished: %s\n", qPrintable(out.error + out.refusal));
    return 0;
}

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    QCoreApplication qa(argc, argv);
    TestRateRecalc tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_raterecalc.moc"
