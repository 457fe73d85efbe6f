// The recalculation of an account by a certificate: the sums and rows of a
// month, the head counts and copies of the application, the whole run over
// the main database and month archives (with fixture bodies of the charge
// procedures), its refusals and failures that keep the previous rows, a run
// killed in its month loop, and "Продолжить перерасчет" in the window.
#include "certfixture.h"
#include "killchild.h"

#include "billing/rebuildamountsdue.h"
#include "certificates/certificaterun.h"
#include "certificates/planwindows.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "program/registerall.h"
#include "shell/richtextwindow.h"
#include "shell/transferdb.h"
#include "shell/windowregistry.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <stdexcept>

using namespace certificates;

namespace {

// The charge procedures of the fixture: service charges from X_RATE by the
// account's head counts and radio points, benefits from X_LGOT per active
// benefit of the account.
const QStringList &engineFixture()
{
    // The two tables come before the procedures because Firebird checks a procedure body against
    // the tables it names when it is created. The charge is flat rate plus person rate times heads
    // plus 10 per radio point: two heads at 30.00 with no radio give 60.00. The service code is
    // written as the service plus 100, a pattern that a later test looks for in the recalculation
    // rows.
    static const QStringList ddl{
        "CREATE TABLE X_RATE (X_USLUG INTEGER, X_PERSON NUMERIC(18,2), X_FLAT NUMERIC(18,2))",
        "CREATE TABLE X_LGOT (X_LG INTEGER, X_USLUG INTEGER, X_SUM NUMERIC(18,2))",
        "CREATE OR ALTER PROCEDURE RASHET_NACH_LS_ONE (NOMLS_ID INTEGER) AS BEGIN "
        " INSERT INTO T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_NASKOLKONACH, NACHFULL_TARIF, "
        "  NACHFULL_SUMMA, NACHFULL_ZACHTONACH_ID, NACHFULL_DOLI_ID, NACHFULL_VIDNACH_ID, NACHFULL_USLUGS_ID) "
        " SELECT L.LS_NPP, R.X_USLUG, COALESCE(L.LS_KPROG_ALL, 0) + COALESCE(L.LS_KVPROG_ALL, 0), R.X_PERSON, "
        "  R.X_FLAT + R.X_PERSON * (COALESCE(L.LS_KPROG_ALL, 0) + COALESCE(L.LS_KVPROG_ALL, 0)) "
        "  + 10 * COALESCE(L.LS_RAD, 0), 1, -1, 0, R.X_USLUG + 100 "
        " FROM T_LS L CROSS JOIN X_RATE R WHERE L.LS_NPP = :NOMLS_ID ORDER BY R.X_USLUG; END",
        "CREATE OR ALTER PROCEDURE RASHET_LGOT_LS_ONE (NOMLS_ID INTEGER) AS BEGIN "
        " INSERT INTO T_LGPOTERIFULL (LGPOTERIFULL_LG_ID, LGPOTERIFULL_USLUG_ID, LGPOTERIFULL_NOMLS_ID, "
        "  LGPOTERIFULL_SUMMA, LGPOTERIFULL_GILEC_ID, LGPOTERIFULL_LGOTU_ID, LGPOTERIFULL_DOLI_ID) "
        " SELECT G.LGOTU_LG_ID, X.X_USLUG, :NOMLS_ID, X.X_SUM, G.LGOTU_GILEC_ID, G.LGOTU_NPP, -1 "
        " FROM T_LGOTU G JOIN X_LGOT X ON X.X_LG = G.LGOTU_LG_ID "
        " WHERE G.LGOTU_NOMLS_ID = :NOMLS_ID AND G.LGOTU_ARHIVE = 0 ORDER BY G.LGOTU_NPP; END"};
    return ddl;
}

// Runs the statements in list order. CREATE TABLE without OR ALTER makes this good for one call
// per database; a test that needs another charge rule replaces only the procedure afterwards.
void installEngine(fb::Database &db)
{
    for (const QString &s : engineFixture())
        fb::executeDdl(db, s);
}

// SHET is 0 for a reversal and 1 for a new charge, so the sort puts the row taken back before its
// replacement, service by service and month by month. The trailing key keeps the order fixed when
// all else is equal. A dumped row such as 1|0|-30.00|11|1|15|15|30|1|-1|0|baza.gdb reads as
// service 1, reversal, minus 30.00, November days 1 to 15, 15 days of 30.
const QString kRows = QStringLiteral(
    "select NACHFULLPER_USLUG_ID, NACHFULLPER_SHET, NACHFULLPER_SUMMA, NACHFULLPER_MONTH_A, NACHFULLPER_DATEN_A, "
    "NACHFULLPER_DATEE_A, NACHFULLPER_DNEY_A, NACHFULLPER_DNEY_M, NACHFULLPER_TIPPER_ID, NACHFULLPER_STAVKIPER_ID, "
    "NACHFULLPER_GOST, NACHFULLPER_NAMEFILE_A from T_NACHFULLPER where NACHFULLPER_SPRAVKI_ID = ? "
    "order by NACHFULLPER_YEAR_A, NACHFULLPER_MONTH_A, NACHFULLPER_USLUG_ID, NACHFULLPER_SHET, NACHFULLPER_NPP");

// A plan row held in memory, for tests that call the row builders or ApplyCertificateToMonth
// directly and need no saved plan. The period starts on day 1, which is why the last day equals
// the number of days. The length of the month is passed separately and decides the divisor.
PlanRow monthRow(int days, int monthDays, int guest = 0)
{
    PlanRow m;
    m.year = 2015;
    m.month = 11;
    m.firstDay = 1;
    m.lastDay = days;
    m.days = days;
    m.monthDays = monthDays;
    m.calculate = m.fileFound = 1;
    m.guest = guest;
    m.periodName = QStringLiteral("Ноябрь 2015");
    m.fileName = QStringLiteral("baza.gdb");
    return m;
}

} // namespace

// Tests of a run over a database set that init opens and fills anew before every test function.
// Some tests build rows in memory; some put a month's state into calc() and apply a certificate to
// it; the rest save a plan with planMonth, call runIt and compare the stored rows. Expected sums
// rest on the head count of 2 and the rates seeded in init, so a change there shifts nearly all of
// them.
class TestCertificateRun : public QObject {
    Q_OBJECT
    CertificateFixture f;
    // Keys of the seeded account and its two residents, refilled by init; they must not be carried
    // from one test into another.
    int m_account = 0;
    int m_first = 0, m_second = 0;
    // The tests' own connection to the calculation database, which is also the working database of
    // a run. Whoever used calc() before a full run closes this first, so that the run does not
    // meet a second connection of the test there.
    std::unique_ptr<fb::Database> m_calc;

    // Creates the connection on first use and reopens it if a test closed it, so callers need not
    // know its state. The path is read from the current set at creation, which is why cleanup has
    // to drop the object before the next set comes.
    fb::Database &calc()
    {
        if (!m_calc) {
            m_calc = std::make_unique<fb::Database>(f.set->calcPath());
            m_calc->setParams({QStringLiteral("lc_ctype=UTF8")});
        }
        if (!m_calc->isOpen())
            m_calc->open();
        return *m_calc;
    }
    // Overwrites all six settings at once: a second call on the same certificate clears what the
    // first one set, and the guest mark falls back to 0 unless given. The kind stays -1 where
    // residents are listed by name and is given where people are entered by count. The key comes
    // first as an argument but last in the values, to match the placeholders.
    static void setFlags(int cert, int residents, int services, int benefits, int characteristics, int guest = 0,
                         int kind = -1)
    {
        testsupport::run(QStringLiteral("update T_SPRAVKI set SPRAVKI_GILEC = ?, SPRAVKI_USLUG = ?, SPRAVKI_LGOT = ?, "
                                        "SPRAVKI_LSHAR = ?, SPRAVKI_GOST = ?, SPRAVKI_LUDIPERTIP_ID = ? "
                                        "where SPRAVKI_NPP = ?"),
                         {residents, services, benefits, characteristics, guest, kind, cert});
    }
    // Saves one month of the plan and returns its key. The year is always 2015, and every month
    // but November gets the October name. Days are counted inclusively: 20 to 31 gives 12. The
    // file is marked as found whether or not it exists, so a test with a missing archive shows
    // that the run looks for itself. The month's length is passed in freely, which lets a test
    // store 0.
    int planMonth(int cert, int month, int first, int last, int monthDays, const QString &file, int calculate = 1,
                  int guest = 0)
    {
        const QString name = QStringLiteral("%1 2015").arg(month == 11 ? QStringLiteral("Ноябрь") : QStringLiteral("Октябрь"));
        return CertificateFixture::integer(
            QStringLiteral("insert into T_SPRAVKI_RASHET (SPRAVKI_RASHET_NOMLS_ID, SPRAVKI_RASHET_SPRAVKI_ID, "
                           "SPRAVKI_RASHET_YEAR_A, SPRAVKI_RASHET_MONTH_A, SPRAVKI_RASHET_DATEN_A, "
                           "SPRAVKI_RASHET_DATEE_A, SPRAVKI_RASHET_DNEY_A, SPRAVKI_RASHET_DNEY_M, "
                           "SPRAVKI_RASHET_NAMEPERIOD_A, SPRAVKI_RASHET_NAMEFILE_A, SPRAVKI_RASHET_NAMEPUT_A, "
                           "SPRAVKI_RASHET_RASCHET_A, SPRAVKI_RASHET_FILEDA, SPRAVKI_RASHET_GOST) "
                           "values (?, ?, 2015, ?, ?, ?, ?, ?, ?, ?, 'D:/data/', ?, 1, ?) returning SPRAVKI_RASHET_NPP"),
            {m_account, cert, month, first, last, last - first + 1, monthDays, name, file, calculate, guest});
    }
    // A closed month's archive: a copy of the main database as it stands,
    // then changed by `sql`.
    void makeArchive(const QString &file, const QStringList &sql = {})
    {
        AppContext &a = app();
        // The file is copied as a whole, so the connection is closed first; a copy taken under an
        // open database could miss pages not yet written.
        a.IBDatabase1.close();
        const QString path = QDir(a.DbFolder).filePath(file);
        // QFile::copy does not overwrite, so a file of the same name has to go first.
        QFile::remove(path);
        QVERIFY(QFile::copy(f.set->mainPath(), path));
        // QFile::copy carries over the permissions of the source, and the statements below have to
        // write to the copy.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        a.IBDatabase1.open();
        fb::Database archive(path);
        archive.setParams({QStringLiteral("lc_ctype=UTF8")});
        archive.open();
        for (const QString &s : sql)
            testsupport::run(s, {}, &archive);
        archive.close();
    }
    static QStringList rows(int cert) { return CertificateFixture::dump(kRows, {cert}); }
    // Starts from the options the program itself uses and adds only the hook. The hook is called
    // with a number and the name of the step reached; a test that throws from it makes the run
    // fail at exactly that point. Without a hook an empty function is passed.
    static RecalcOutcome runIt(int cert, const std::function<void(int, const QString &)> &midway = {})
    {
        RecalcOptions o = programRecalcOptions();
        o.midway = midway;
        return recalculateCertificate(app().IBDatabase1, cert, o);
    }

private slots:
    // Done once for the process and ahead of the first test, since cleanup asks the registry for
    // the recalculation window even after tests that never show it.
    void initTestCase() { program::registerAllWindows(); }
    // Builds the common starting point. Both databases get the charge procedures, but the rates go
    // into the main one alone. A month's rates therefore come from its own source, which is how an
    // archive with another rate yields other sums. Tests that apply a certificate directly insert
    // the account into the calculation database themselves.
    void init()
    {
        QVERIFY(f.open());
        app().IBDatabaseArhive.setDatabaseName(f.set->calcPath());
        app().IBDatabaseArhive.setParams({QStringLiteral("lc_ctype=UTF8")});
        installEngine(app().IBDatabase1);
        installEngine(calc());
        m_calc->close();
        // Two permanent residents; service 1 costs 30.00 a person, service 2
        // 20.00 a flat.
        m_account = f.account();
        m_first = f.resident(m_account, QStringLiteral("Первый"));
        m_second = f.resident(m_account, QStringLiteral("Второй"));
        // The fixture engine charges by the counts on the account, not by the resident rows, so
        // the counts are set to match the two residents. A whole month then costs 60.00 for
        // service 1 and 20.00 for service 2, the figures behind most expected rows below.
        testsupport::run(QStringLiteral("update T_LS set LS_KPROG = 2, LS_KPROG_ALL = 2 where LS_NPP = ?"), {m_account});
        testsupport::run(QStringLiteral("insert into X_RATE values (1, 30.00, 0)"));
        testsupport::run(QStringLiteral("insert into X_RATE values (2, 0, 20.00)"));
    }
    // Runs after failed tests too, so it assumes little: the window is closed only if it is still
    // showing. The order matters, as the window goes while the databases are open and the
    // calculation connection is released before the set it belongs to is closed.
    void cleanup()
    {
        if (auto *w = windows::instanceAs<RecalculationWindow>(QString::fromLatin1(kRecalculationWindow)); w && w->isVisible())
            w->close();
        m_calc.reset();
        f.close();
    }

    // ------------------------------------------------------------ row rules

    void daysPartIsRoundedOnce_data()
    {
        QTest::addColumn<QString>("sum");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("monthDays");
        QTest::addColumn<QString>("part");
        QTest::newRow("half") << "60.00" << 15 << 30 << "30.00";
        QTest::newRow("reversal") << "-60.00" << 15 << 30 << "-30.00";
        // 100.00 * 7 / 30 is 23.333, hence 23.33. Rounding the daily rate first would give 3.33 *
        // 7 = 23.31, so this row catches a second rounding.
        QTest::newRow("thirds") << "100.00" << 7 << 30 << "23.33";
        QTest::newRow("negative thirds") << "-100.00" << 7 << 30 << "-23.33";
        // 0.07 * 15 / 30 is exactly 0.035, and the half kopeck goes to the even neighbour 0.04.
        // The next row is the one that tells this from plain half-up rounding: 0.05 gives 0.025,
        // which must become 0.02 and not 0.03.
        QTest::newRow("half kopeck up to even") << "0.07" << 15 << 30 << "0.04";
        QTest::newRow("half kopeck down to even") << "0.05" << 15 << 30 << "0.02";
        QTest::newRow("31 days") << "310.00" << 10 << 31 << "100.00";
    }
    void daysPartIsRoundedOnce()
    {
        QFETCH(QString, sum);
        QFETCH(int, days);
        QFETCH(int, monthDays);
        QFETCH(QString, part);
        // Both sides are parsed from text into Decimal, so no binary fraction enters the
        // comparison and the half-kopeck cases are true halves.
        QCOMPARE(daysPart(*Decimal::parse(sum), days, monthDays), *Decimal::parse(part));
    }
    void aMonthOfNoDaysIsRefusedNotDivided()
    {
        // The divisor is the length of the month. A full run turns such a plan down earlier with a
        // refusal of its own; this pins the behaviour of the function when it is called directly.
        QVERIFY_THROWS_EXCEPTION(std::domain_error, daysPart(Decimal::kopecks(100), 1, 0));
    }

    // Builds both rows of one service from a charge of 60.00 before and 30.00 after, for 15 days
    // of 30. The reversal takes the old charge with its sign turned, -30.00, and the new row takes
    // the new charge, 15.00. Apart from sum and SHET both rows carry the same month, certificate
    // and share.
    void chargeRowsCarryTheMonthAndTheSign()
    {
        CertificateRun run;
        run.certificate = 77;
        run.row.insert("SPRAVKI_NOMLS_ID", m_account);
        const PlanRow m = monthRow(15, 30);
        Row before{{"NACHFULL_NOMLS_ID", m_account}, {"NACHFULL_USLUG_ID", 1}, {"NACHFULL_SUMMA", Decimal::kopecks(6000)},
                   {"NACHFULL_DOLI_ID", 3}};
        Row after = before;
        after["NACHFULL_SUMMA"] = Decimal::kopecks(3000);
        const RecalcRow back = chargeRow(run, m, RowKind::Reversal, before);
        const RecalcRow now = chargeRow(run, m, RowKind::New, after);
        QCOMPARE(back.input("NACHFULLPER_SUMMA").toDecimal(), Decimal::kopecks(-3000));
        QCOMPARE(now.input("NACHFULLPER_SUMMA").toDecimal(), Decimal::kopecks(1500));
        QCOMPARE(back.input("NACHFULLPER_SHET").toInt(), 0);
        QCOMPARE(now.input("NACHFULLPER_SHET").toInt(), 1);
        for (const RecalcRow &r : {back, now}) {
            QCOMPARE(r.input("NACHFULLPER_TIPPER_ID").toInt(), 1);
            QCOMPARE(r.input("NACHFULLPER_STAVKIPER_ID").toInt(), -1);
            QCOMPARE(r.input("NACHFULLPER_SPRAVKI_ID").toInt(), 77);
            QCOMPARE(r.input("NACHFULLPER_MONTH_A").toInt(), 11);
            QCOMPARE(r.input("NACHFULLPER_DATEN_A").toInt(), 1);
            QCOMPARE(r.input("NACHFULLPER_DATEE_A").toInt(), 15);
            QCOMPARE(r.input("NACHFULLPER_DOLI_ID").toInt(), 3);
            QCOMPARE(r.input("NACHFULLPER_GOST").toInt(), 0);
        }
        // A service the certificate switches off is charged 0 anew.
        run.row.insert("SPRAVKI_USLUG", 1);
        // Two things switch a service off: the services part is ticked and the service is in the
        // certificate's list. The new row is still built, with a sum of 0, so that the reversal
        // keeps its counterpart.
        run.services << 1;
        QCOMPARE(chargeRow(run, m, RowKind::New, after).input("NACHFULLPER_SUMMA").toDecimal(), Decimal::kopecks(0));
        // Every guest value reaches the row: a guest certificate 1, else the month's.
        run.row.insert("SPRAVKI_GOST", 1);
        QCOMPARE(chargeRow(run, monthRow(15, 30, 0), RowKind::New, after).input("NACHFULLPER_GOST").toInt(), 1);
        // The value 2 is not passed through to the row: the month's own mark decides, here 1. With
        // the value 1 above, the certificate wins although the month says 0.
        run.row.insert("SPRAVKI_GOST", 2);
        QCOMPARE(chargeRow(run, monthRow(15, 30, 1), RowKind::New, after).input("NACHFULLPER_GOST").toInt(), 1);
    }

    // A benefit row holds the part for the days next to whole-month figures. With 10 days of 30,
    // the old 45.00 gives -15.00 and the new 30.00 gives 10.00. OLD and NEW are not cut down by
    // days: the reversal has -45.00 in both, the new row 0 and 30.00.
    void benefitRowsCarryOldAndNewWholeMonth()
    {
        CertificateRun run;
        run.certificate = 5;
        run.row.insert("SPRAVKI_NOMLS_ID", m_account);
        const PlanRow m = monthRow(10, 30);
        const Row before{{"LGPOTERIFULL_NOMLS_ID", m_account}, {"LGPOTERIFULL_USLUG_ID", 1},
                         {"LGPOTERIFULL_SUMMA", Decimal::kopecks(4500)}, {"LGPOTERIFULL_LGOTU_ID", 9}};
        Row after = before;
        after["LGPOTERIFULL_SUMMA"] = Decimal::kopecks(3000);
        const RecalcRow back = benefitRow(run, m, RowKind::Reversal, before);
        const RecalcRow now = benefitRow(run, m, RowKind::New, after);
        QCOMPARE(back.input("LGPOTERIFULLPER_SUMMA").toDecimal(), Decimal::kopecks(-1500));
        QCOMPARE(back.input("LGPOTERIFULLPER_SUMMAOLD").toDecimal(), Decimal::kopecks(-4500));
        QCOMPARE(back.input("LGPOTERIFULLPER_SUMMANEW").toDecimal(), Decimal::kopecks(-4500));
        QCOMPARE(now.input("LGPOTERIFULLPER_SUMMA").toDecimal(), Decimal::kopecks(1000));
        QCOMPARE(now.input("LGPOTERIFULLPER_SUMMAOLD").toDecimal(), Decimal::kopecks(0));
        QCOMPARE(now.input("LGPOTERIFULLPER_SUMMANEW").toDecimal(), Decimal::kopecks(3000));
        QCOMPARE(now.input("LGPOTERIFULLPER_LGOTU_ID").toInt(), 9);
    }

    void theScopeFollowsTheParts()
    {
        CertificateRun run;
        QCOMPARE(rowScope(run), RowScope::None);
        run.row.insert("SPRAVKI_USLUG", 1);
        QCOMPARE(rowScope(run), RowScope::CertificateServices);
        // Each part is tried by itself on a fresh copy that still has the services part ticked.
        // Any one of them widens the run to all services, because residents, benefits or
        // characteristics can change the charge of services that the certificate does not list.
        for (const char *part : {"SPRAVKI_GILEC", "SPRAVKI_LGOT", "SPRAVKI_LSHAR"}) {
            CertificateRun r = run;
            r.row.insert(part, 1);
            QCOMPARE(rowScope(r), RowScope::AllServices);
        }
    }

    // The kind is what the certificate wants, the type is how the resident stands in the month: 0
    // permanent, 1 temporary, 2 absent. If the month already agrees with the certificate the list
    // is empty, so nobody is counted twice.
    void residentStepsRunOnceEachInOrder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("type"); // -1: not in the month
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("permanent, kind 3: in effect") << 3 << 0 << QStringList{};
        QTest::newRow("absent, kind 1: in effect") << 1 << 2 << QStringList{};
        // The count of absent people goes up, while the registered count is raised once and
        // lowered once and so ends where it began. The person stays registered and is marked as
        // away.
        QTest::newRow("permanent made absent")
            << 1 << 0 << QStringList{"T_LGOTUKU_D_GILEC", "ADD_LS_KVVIB", "ADD_LS_KPPROG", "DEL_LS_KPPROG"};
        QTest::newRow("absent counted out") << 2 << 2 << QStringList{"DEL_LS_KVVIB", "DEL_LS_KPPROG"};
        QTest::newRow("missing, kind 3") << 3 << -1 << QStringList{"ADD_LS_KPPROG"};
        // The benefit tables are cleared of the resident before he is taken out of the head count,
        // since a benefit left behind would still be charged for someone who is no longer there.
        QTest::newRow("kind 4")
            << 4 << 0 << QStringList{"T_LGOTU_D_GILEC", "T_LGOTUKU_D_GILEC", "T_LGOTUDOLI_D_GILEC", "DEL_LS_KPPROG"};
        QTest::newRow("temporary, kind 6") << 6 << 1 << QStringList{"DEL_LS_KVPROG"};
        QTest::newRow("temporary, kind 5: in effect") << 5 << 1 << QStringList{};
    }
    void residentStepsRunOnceEachInOrder()
    {
        QFETCH(int, kind);
        QFETCH(int, type);
        QFETCH(QStringList, steps);
        // The data table holds a plain int, so -1 stands for a resident who has no row in the
        // month and is turned into an empty optional here.
        QCOMPARE(residentSteps(kind, type < 0 ? std::nullopt : std::optional<int>(type)), steps);
    }

    // ------------------------------------------------ head counts, copies

    void headCountsNeverGoBelowZero()
    {
        fb::Database &db = app().IBDatabase1;
        // Makes a new procedure object per call and commits each one, so that every call works on
        // the stored result of the one before and the dump below sees them all.
        auto call = [&](const QString &proc, QList<QPair<QString, fb::Value>> in) {
            fb::StoredProc sp(&db);
            sp.setProcName(proc);
            for (const auto &p : in)
                sp.setParam(p.first, p.second);
            sp.execCommit();
        };
        const int share = f.integer(QStringLiteral("insert into T_DOLI (DOLI_NPP, DOLI_NOMLS_ID, DOLI_VPROG) values (5, ?, 0) "
                                                   "returning DOLI_NPP"),
                                    {m_account});
        testsupport::run(QStringLiteral("update T_LS set LS_KVPROG = 0, LS_KVPROG_ALL = 0, LS_KVVIB = 0 where LS_NPP = ?"),
                         {m_account});
        call("DEL_LS_KVPROG", {{"NOMLS_ID", m_account}});
        call("DEL_LS_KVVIB", {{"NOMLS_ID", m_account}});
        call("DEL_LS_KVPROG_DOLI", {{"NOMLS_ID", m_account}, {"DOLA_ID", share}});
        // Adding after the removal is what exposes a negative count: had the removal from 0 left
        // -1, the share would now show 0 instead of 1. The registered counts go from the seeded 2
        // to 3 with the next call.
        call("ADD_LS_KVPROG_DOLI", {{"NOMLS_ID", m_account}, {"DOLA_ID", share}});
        call("ADD_LS_KPPROG", {{"NOMLS_ID", m_account}});
        QCOMPARE(f.dump(QStringLiteral("select LS_KPROG, LS_KPROG_ALL, LS_KVPROG, LS_KVPROG_DOLI, LS_KVPROG_ALL, LS_KVVIB "
                                       "from T_LS where LS_NPP = ?"),
                        {m_account}),
                 QStringList{"3|3|0|1|1|0"});
        QCOMPARE(f.integer(QStringLiteral("select DOLI_VPROG from T_DOLI where DOLI_NPP = ?"), {share}), 1);
    }

    // The month knows only the first resident and counts one person. Kind 3 asks for the second as
    // a permanent resident, so his row has to come from the main database under the same key, and
    // the registered count must rise from 1 to 2.
    void aMissingResidentIsCopiedWithHisKeyAndCounted()
    {
        // The month holds the account without the certificate's resident.
        const int cert = f.certificate(m_account);
        setFlags(cert, 1, 0, 0, 0);
        // One date is emptied and one is filled, to show that a null arrives as null and a real
        // date arrives unchanged.
        testsupport::run(QStringLiteral("update T_GILEC set GILEC_DATAROG = null, GILEC_DATAPRIB = '2014-05-06' where GILEC_NPP = ?"),
                         {m_second});
        f.listResident(m_account, cert, m_second, 3);
        testsupport::run(QStringLiteral("insert into T_LS (LS_NPP, LS_KPROG, LS_KPROG_ALL) values (?, 1, 1)"), {m_account}, &calc());
        testsupport::run(QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_TIPPROG_ID, GILEC_DOLI_ID) "
                                        "values (?, ?, 0, -1)"),
                         {m_first, m_account}, &calc());
        const CertificateRun run = readCertificateRun(app().IBDatabase1, cert);
        // The certificate is read from the main database beforehand; the month's database is the
        // one changed, and the main database, passed last, is where missing rows are copied from.
        ApplyCertificateToMonth(run, monthRow(15, 30), calc(), app().IBDatabase1);
        QCOMPARE(f.dump(QStringLiteral("select GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_DATAROG, GILEC_DATAPRIB from T_GILEC "
                                       "where GILEC_NPP = ?"),
                        {m_second}, &calc()),
                 QStringList{QStringLiteral("%1|Второй||06.05.2014").arg(m_account)});
        QCOMPARE(f.dump(QStringLiteral("select LS_KPROG, LS_KPROG_ALL from T_LS"), {}, &calc()), QStringList{"2|2"});
    }

    void aSharesTemporaryResidentLeavesTheSharesCount()
    {
        const int cert = f.certificate(m_account);
        setFlags(cert, 1, 0, 0, 0);
        f.listResident(m_account, cert, m_first, 6);
        testsupport::run(QStringLiteral("insert into T_LS (LS_NPP, LS_KVPROG_DOLI, LS_KVPROG_ALL) values (?, 1, 1)"),
                         {m_account}, &calc());
        testsupport::run(QStringLiteral("insert into T_DOLI (DOLI_NPP, DOLI_NOMLS_ID, DOLI_VPROG) values (4, ?, 1)"),
                         {m_account}, &calc());
        // Type 1 is a temporary resident, and share 4 instead of -1 ties him to a share. Taking
        // him out must lower the share's own count and both account totals, each from 1 to 0;
        // lowering only the account's plain count would leave the share charged for him.
        testsupport::run(QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_TIPPROG_ID, GILEC_DOLI_ID) "
                                        "values (?, ?, 1, 4)"),
                         {m_first, m_account}, &calc());
        ApplyCertificateToMonth(readCertificateRun(app().IBDatabase1, cert), monthRow(15, 30), calc(), app().IBDatabase1);
        QCOMPARE(f.dump(QStringLiteral("select DOLI_VPROG from T_DOLI"), {}, &calc()), QStringList{"0"});
        QCOMPARE(f.dump(QStringLiteral("select LS_KVPROG_DOLI, LS_KVPROG_ALL from T_LS"), {}, &calc()), QStringList{"0|0"});
    }

    // Three cases in one row: a ticked value of 3 replaces the month's 1, a ticked empty value
    // counts as 0, and an unticked 7 is ignored so that the month's 2 stays.
    void tickedCharacteristicsReplaceTheMonths()
    {
        const int cert = f.certificate(m_account);
        setFlags(cert, 0, 0, 0, 1);
        testsupport::run(QStringLiteral("update T_SPRAVKI set CHECK_SPRAVKI_RAD = 1, SPRAVKI_RAD1 = 3, "
                                        "CHECK_SPRAVKI_LIFT = 1, SPRAVKI_LIFT1 = null, CHECK_SPRAVKI_ANT = 0, "
                                        "SPRAVKI_ANT1 = 7 where SPRAVKI_NPP = ?"),
                         {cert});
        testsupport::run(QStringLiteral("insert into T_LS (LS_NPP, LS_RAD, LS_ANT, LS_LIFT) values (?, 1, 2, 1)"),
                         {m_account}, &calc());
        ApplyCertificateToMonth(readCertificateRun(app().IBDatabase1, cert), monthRow(15, 30), calc(), app().IBDatabase1);
        QCOMPARE(f.dump(QStringLiteral("select LS_RAD, LS_ANT, LS_LIFT from T_LS"), {}, &calc()), QStringList{"3|2|0"});
    }

    // Here no resident is listed: the certificate states 2 people and a kind of 5. The account row
    // in the month has nothing but its key, so counts that start empty also have to come out as 2.
    void peopleByCountAreCountedOneByOne()
    {
        const int cert = f.certificate(m_account, 2);
        setFlags(cert, 1, 0, 0, 0, 0, 5);
        testsupport::run(QStringLiteral("insert into T_LS (LS_NPP) values (?)"), {m_account}, &calc());
        ApplyCertificateToMonth(readCertificateRun(app().IBDatabase1, cert), monthRow(15, 30), calc(), app().IBDatabase1);
        QCOMPARE(f.dump(QStringLiteral("select LS_KVPROG, LS_KVPROG_ALL from T_LS"), {}, &calc()), QStringList{"2|2"});
    }

    // "Прибавить временно убывшие" by head count is one person fewer, as the
    // window's legend says, and comes to the same as naming one permanent
    // resident away with the same kind: with an engine that charges the
    // persons present (registered less those away), both take half of
    // November's 30.00 a person off for the absent one.
    void anAbsenceByCountAgreesWithANamedResidentsAbsence()
    {
        const QString presentEngine = QStringLiteral(
            "CREATE OR ALTER PROCEDURE RASHET_NACH_LS_ONE (NOMLS_ID INTEGER) AS BEGIN "
            " INSERT INTO T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_NASKOLKONACH, NACHFULL_TARIF, "
            "  NACHFULL_SUMMA, NACHFULL_ZACHTONACH_ID, NACHFULL_DOLI_ID, NACHFULL_VIDNACH_ID, NACHFULL_USLUGS_ID) "
            " SELECT L.LS_NPP, R.X_USLUG, COALESCE(L.LS_KPROG_ALL, 0) - COALESCE(L.LS_KVVIB_ALL, 0), R.X_PERSON, "
            "  R.X_FLAT + R.X_PERSON * (COALESCE(L.LS_KPROG_ALL, 0) - COALESCE(L.LS_KVVIB_ALL, 0)), 1, -1, 0, "
            "  R.X_USLUG + 100 FROM T_LS L CROSS JOIN X_RATE R WHERE L.LS_NPP = :NOMLS_ID ORDER BY R.X_USLUG; END");
        // Replaces only the procedure; the tables and rates from init stay. The usual fixture
        // ignores absent people and would show no difference. This one charges registered less
        // absent, so (2 - 1) * 30.00 * 15 / 30 gives 15.00.
        fb::executeDdl(app().IBDatabase1, presentEngine);
        fb::executeDdl(calc(), presentEngine);
        m_calc->close();

        const int byCount = f.certificate(m_account, 1);
        setFlags(byCount, 1, 0, 0, 0, 0, 1);
        planMonth(byCount, 11, 1, 15, 30, QStringLiteral("BAZA.GDB"));
        RecalcOutcome out = runIt(byCount);
        QVERIFY2(out.written, qPrintable(out.error + out.refusal));

        // A second certificate on the same account. Rows are stored and read by certificate, so
        // the first run's rows do not mix with these and both can be compared at the end.
        const int named = f.certificate(m_account);
        setFlags(named, 1, 0, 0, 0);
        f.listResident(m_account, named, m_first, 1);
        planMonth(named, 11, 1, 15, 30, QStringLiteral("BAZA.GDB"));
        out = runIt(named);
        QVERIFY2(out.written, qPrintable(out.error + out.refusal));

        // Two persons' 30.00 reversed, one person's 15.00 charged; the flat's
        // 20.00 a month as it was.
        const QStringList expected{"1|0|-30.00|11|1|15|15|30|1|-1|0|BAZA.GDB", "1|1|15.00|11|1|15|15|30|1|-1|0|BAZA.GDB",
                                   "2|0|-10.00|11|1|15|15|30|1|-1|0|BAZA.GDB", "2|1|10.00|11|1|15|15|30|1|-1|0|BAZA.GDB"};
        QCOMPARE(rows(named), expected);
        QCOMPARE(rows(byCount), expected);
    }

    // The month has neither the resident nor his benefit, so applying the certificate must bring
    // both. The two spread rows get the marked keys 41 and 42 to show that they are copied under
    // their own keys and still point to the benefit.
    void aBenefitOfAnAddedResidentIsCopiedWithItsSpreads()
    {
        const int book = f.benefitBook(QStringLiteral("Ветеран"));
        const int benefit = f.benefit(m_account, m_second, book);
        testsupport::run(QStringLiteral("insert into T_LGOTUKU (LGOTUKU_NPP, LGOTUKU_NOMLS_ID, LGOTUKU_LGOTU_ID, "
                                        "LGOTUKU_GILEC_ID, LGOTUKU_KU) values (41, ?, ?, ?, 1)"),
                         {m_account, benefit, m_second});
        testsupport::run(QStringLiteral("insert into T_LGOTUDOLI (LGOTUDOLI_NPP, LGOTUDOLI_NOMLS_ID, LGOTUDOLI_LGOTU_ID, "
                                        "LGOTUDOLI_GILEC_ID, LGOTUDOLI_RASPKU) values (42, ?, ?, ?, 1)"),
                         {m_account, benefit, m_second});
        const int cert = f.certificate(m_account);
        setFlags(cert, 1, 0, 1, 0);
        f.listResident(m_account, cert, m_second, 3);
        // ADDDEL 0 lists a benefit to be added to the month; the test of reversed benefits below
        // uses 1 for one to be taken away.
        testsupport::run(QStringLiteral("insert into T_SPRAVKI_ADDDELG (SPRAVKI_ADDDELG_NOMLS_ID, SPRAVKI_ADDDELG_SPRAVKI_ID, "
                                        "SPRAVKI_ADDDELG_LGOTU_ID, SPRAVKI_ADDDELG_ADDDEL) values (?, ?, ?, 0)"),
                         {m_account, cert, benefit});
        testsupport::run(QStringLiteral("insert into T_LS (LS_NPP) values (?)"), {m_account}, &calc());
        ApplyCertificateToMonth(readCertificateRun(app().IBDatabase1, cert), monthRow(15, 30), calc(), app().IBDatabase1);
        QCOMPARE(f.dump(QStringLiteral("select LGOTU_NPP, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, LGOTU_ESTRASHCET, "
                                       "LGOTU_ARHIVE from T_LGOTU"),
                        {}, &calc()),
                 QStringList{QStringLiteral("%1|%2|%3|2|0|0").arg(benefit).arg(m_second).arg(book)});
        QCOMPARE(f.dump(QStringLiteral("select LGOTUKU_NPP, LGOTUKU_LGOTU_ID from T_LGOTUKU"), {}, &calc()),
                 QStringList{QStringLiteral("41|%1").arg(benefit)});
        QCOMPARE(f.dump(QStringLiteral("select LGOTUDOLI_NPP, LGOTUDOLI_LGOTU_ID from T_LGOTUDOLI"), {}, &calc()),
                 QStringList{QStringLiteral("42|%1").arg(benefit)});
    }

    // ------------------------------------------------------------ the run

    void aMonthIsReversedAndChargedAnew()
    {
        // The first resident leaves (kind 4) for half of November.
        const int cert = f.certificate(m_account);
        setFlags(cert, 1, 0, 0, 0);
        f.listResident(m_account, cert, m_first, 4);
        planMonth(cert, 11, 1, 15, 30, QStringLiteral("BAZA.GDB"));
        // Snapshot of the accounts and residents before the run. The certificate removes a
        // resident, and that removal must happen in the calculation database alone.
        const QStringList mainBefore = f.dump(QStringLiteral("select * from T_LS"))
                                       + f.dump(QStringLiteral("select * from T_GILEC order by GILEC_NPP"));
        const RecalcOutcome out = runIt(cert);
        QVERIFY2(out.written, qPrintable(out.error + out.refusal));
        // Two people cost 60.00, so half the month gives -30.00 back; one person costs 30.00, so
        // 15.00 is charged. The flat service does not change, yet it is still reversed and charged
        // again at 10.00, because a change of residents covers all services.
        QCOMPARE(rows(cert), (QStringList{"1|0|-30.00|11|1|15|15|30|1|-1|0|BAZA.GDB", "1|1|15.00|11|1|15|15|30|1|-1|0|BAZA.GDB",
                                          "2|0|-10.00|11|1|15|15|30|1|-1|0|BAZA.GDB", "2|1|10.00|11|1|15|15|30|1|-1|0|BAZA.GDB"}));
        // The main database was only read.
        QCOMPARE(f.dump(QStringLiteral("select * from T_LS")) + f.dump(QStringLiteral("select * from T_GILEC order by GILEC_NPP")),
                 mainBefore);
        // The service codes were brought up to date by the closing procedures.
        QCOMPARE(f.integer(QStringLiteral("select count(*) from T_NACHFULLPER where NACHFULLPER_USLUGS_ID <> NACHFULLPER_USLUG_ID + 100")), 0);
    }

    void archivesAreReadAndLeftAsTheyWere()
    {
        // October's archive charged 10.00 a person.
        makeArchive(QStringLiteral("102015.gdb"), {QStringLiteral("update X_RATE set X_PERSON = 10.00 where X_USLUG = 1")});
        const QString archive = QDir(app().DbFolder).filePath(QStringLiteral("102015.gdb"));
        fb::Database a(archive);
        a.setParams({QStringLiteral("lc_ctype=UTF8")});
        a.open();
        const QString query = QStringLiteral("select * from T_LS");
        const QStringList before = f.dump(query, {}, &a) + f.dump(QStringLiteral("select * from T_GILEC"), {}, &a);
        a.close();
        const int cert = f.certificate(m_account);
        setFlags(cert, 1, 0, 0, 0);
        f.listResident(m_account, cert, m_first, 4);
        planMonth(cert, 10, 20, 31, 31, QStringLiteral("102015.gdb"));
        planMonth(cert, 11, 1, 15, 30, QStringLiteral("baza.gdb"));
        const RecalcOutcome out = runIt(cert);
        QVERIFY2(out.written, qPrintable(out.error + out.refusal));
        QCOMPARE(out.monthsProcessed, 2);
        const QStringList got = rows(cert);
        QCOMPARE(got.size(), 8);
        // October covers 12 days of 31. Two people at 10.00 give 20.00 * 12 / 31 = 7.74 to take
        // back, and one person gives 3.87. The eight rows are two months by two services by
        // reversal and new charge, with October first.
        QCOMPARE(got.mid(0, 2), (QStringList{"1|0|-7.74|10|20|31|12|31|1|-1|0|102015.gdb",
                                             "1|1|3.87|10|20|31|12|31|1|-1|0|102015.gdb"}));
        QCOMPARE(got.at(4), QStringLiteral("1|0|-30.00|11|1|15|15|30|1|-1|0|baza.gdb"));
        a.open();
        QCOMPARE(f.dump(query, {}, &a) + f.dump(QStringLiteral("select * from T_GILEC"), {}, &a), before);
        a.close();

        // A second run writes the same rows; a month switched off loses only its own.
        QVERIFY(runIt(cert).written);
        QCOMPARE(rows(cert), got);
        // Switches the month off in the saved plan without deleting it. A run replaces the
        // certificate's earlier rows as a whole, so the October rows vanish and the last four,
        // November's, come out the same as before.
        testsupport::run(QStringLiteral("update T_SPRAVKI_RASHET set SPRAVKI_RASHET_RASCHET_A = 0 "
                                        "where SPRAVKI_RASHET_MONTH_A = 10"));
        QVERIFY(runIt(cert).written);
        QCOMPARE(rows(cert), got.mid(4));
    }

    void switchedOffServicesGetOneReversalAndANoughtRow()
    {
        const int cert = f.certificate(m_account);
        setFlags(cert, 1, 1, 0, 0, 1);
        f.listResident(m_account, cert, m_first, 4);
        // The list of services stays in place through all three runs below; only the ticked parts
        // change, and they decide whether the list is used and how far the run reaches.
        testsupport::run(QStringLiteral("insert into T_SPRAVKI_USLUG (SPRAVKI_USLUG_NOMLS_ID, SPRAVKI_USLUG_SPRAVKI_ID, "
                                        "SPRAVKI_USLUG_USLUG_ID) values (?, ?, 1)"),
                         {m_account, cert});
        planMonth(cert, 11, 1, 15, 30, QStringLiteral("baza.gdb"));
        QVERIFY(runIt(cert).written);
        // Guest certificate: every row 1.
        QCOMPARE(rows(cert), (QStringList{"1|0|-30.00|11|1|15|15|30|1|-1|1|baza.gdb", "1|1|0.00|11|1|15|15|30|1|-1|1|baza.gdb",
                                          "2|0|-10.00|11|1|15|15|30|1|-1|1|baza.gdb", "2|1|10.00|11|1|15|15|30|1|-1|1|baza.gdb"}));
        // Services alone cover only their own service.
        setFlags(cert, 0, 1, 0, 0);
        QVERIFY(runIt(cert).written);
        QCOMPARE(rows(cert), (QStringList{"1|0|-30.00|11|1|15|15|30|1|-1|0|baza.gdb", "1|1|0.00|11|1|15|15|30|1|-1|0|baza.gdb"}));
        // No part at all: the old rows go, no new ones come.
        setFlags(cert, 0, 0, 0, 0);
        QVERIFY(runIt(cert).written);
        QCOMPARE(rows(cert), QStringList{});
    }

    // The benefit is worth 45.00 a month on service 2 and is taken away for 10 days of 30, so one
    // row of -15.00 is expected. No new row follows, because the engine finds no benefit left to
    // charge. The benefit itself must survive in the main database.
    void benefitsAreReversedAndWrittenAnew()
    {
        const int book = f.benefitBook(QStringLiteral("Ветеран"));
        const int benefit = f.benefit(m_account, m_first, book);
        testsupport::run(QStringLiteral("insert into X_LGOT values (?, 2, 45.00)"), {book});
        const int cert = f.certificate(m_account);
        setFlags(cert, 0, 0, 1, 0);
        testsupport::run(QStringLiteral("insert into T_SPRAVKI_ADDDELG (SPRAVKI_ADDDELG_NOMLS_ID, SPRAVKI_ADDDELG_SPRAVKI_ID, "
                                        "SPRAVKI_ADDDELG_LGOTU_ID, SPRAVKI_ADDDELG_ADDDEL) values (?, ?, ?, 1)"),
                         {m_account, cert, benefit});
        planMonth(cert, 11, 1, 10, 30, QStringLiteral("baza.gdb"));
        QVERIFY(runIt(cert).written);
        QCOMPARE(f.dump(QStringLiteral("select LGPOTERIFULLPER_SHET, LGPOTERIFULLPER_SUMMA, LGPOTERIFULLPER_SUMMAOLD, "
                                       "LGPOTERIFULLPER_SUMMANEW, LGPOTERIFULLPER_LGOTU_ID from T_LGPOTERIFULLPER "
                                       "where LGPOTERIFULLPER_SPRAVKI_ID = ?"),
                        {cert}),
                 QStringList{QStringLiteral("0|-15.00|-45.00|-45.00|%1").arg(benefit)});
        QCOMPARE(f.integer(QStringLiteral("select count(*) from T_LGOTU where LGOTU_NPP = ?"), {benefit}), 1);
    }

    // ------------------------------------------------------------ failures

    void refusalsAndFailuresKeepThePreviousRows_data()
    {
        // The fault picks a branch in the test. A message means that the run is expected to refuse
        // before it works on a month; an empty one means that it fails with an error midway.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing archive") << "archive"
                                         << missingSourcesRefusal({QStringLiteral("92015.gdb")});
        QTest::newRow("month of no days") << "days" << badDaysRefusal(QStringLiteral("Октябрь 2015"));
        QTest::newRow("another run") << "lock" << lockBusyRefusal();
        QTest::newRow("failure in the last month") << "fail" << QString();
        QTest::newRow("the server's failure") << "server" << QString();
    }
    void refusalsAndFailuresKeepThePreviousRows()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        const int cert = f.certificate(m_account);
        setFlags(cert, 1, 0, 0, 0);
        f.listResident(m_account, cert, m_first, 4);
        // Puts rows of an earlier run in place, with sums that no calculation here produces, so
        // that any overwriting shows. A benefit row is among them and is counted separately below.
        f.recalculationRows(m_account, cert, 1, QStringLiteral("12.34"), QStringLiteral("5.67"));
        const QStringList before = rows(cert);
        // This archive is never created. November below is a sound month in the same plan, so the
        // unchanged rows also show that one bad month stops the whole run and not just itself.
        if (fault == QLatin1String("archive"))
            planMonth(cert, 9, 1, 30, 30, QStringLiteral("92015.gdb"));
        if (fault == QLatin1String("days"))
            planMonth(cert, 10, 1, 30, 0, QStringLiteral("baza.gdb"));
        planMonth(cert, 11, 1, 15, 30, QStringLiteral("baza.gdb"));
        fb::Database other(f.set->mainPath());
        fb::Transaction holder(&other);
        if (fault == QLatin1String("lock")) {
            other.setParams({QStringLiteral("lc_ctype=UTF8")});
            other.open();
            // Stands in for another run: a second connection locks the lock row and leaves its
            // transaction open until after the run has been turned down.
            holder.start();
            fb::Query q(&other, &holder);
            q.setSql(QStringLiteral("select RASCHET_LOCK_ID from T_RASCHET_LOCK with lock"));
            q.open();
        }
        // Clears the error log, so that text found in it afterwards can only come from this run.
        QFile::remove(errorlog::filePath(app().DbFolder));
        // Both faults strike after the month has been recomputed, when new sums exist but the old
        // rows must still stand. One throws an error with ready words, which has to come out
        // unchanged; the other provokes a real server error, whose text must be replaced by words
        // for the user.
        const RecalcOutcome out = runIt(cert, [&](int, const QString &step) {
            if (fault == QLatin1String("fail") && step == QLatin1String("recomputed"))
                throw fb::Error(QStringLiteral("отказ сервера"));
            if (fault == QLatin1String("server") && step == QLatin1String("recomputed")) {
                // What the server says of a statement it cannot run.
                fb::Database db(f.set->mainPath());
                db.open();
                fb::execute(db, QStringLiteral("update T_NO_SUCH_TABLE set X = 1"));
            }
        });
        QVERIFY(!out.written);
        if (fault == QLatin1String("server")) {
            // Words and the account; the server's own text in the error log.
            const QString number = f.dump(QStringLiteral("select trim(LS_NOMLS) from T_LS where LS_NPP = %1").arg(m_account))
                                       .value(0);
            QVERIFY2(out.error.startsWith(QStringLiteral("л/с %1: ").arg(number.isEmpty() ? QString::number(m_account) : number))
                         && out.error.endsWith(QStringLiteral("Текст ошибки сервера записан в журнал ошибок."))
                         && !out.error.contains(QStringLiteral("T_NO_SUCH_TABLE")) && !out.error.contains(QStringLiteral("SQL")),
                     qPrintable(out.error));
            QFile log(errorlog::filePath(app().DbFolder));
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(log.readAll().contains("T_NO_SUCH_TABLE"));
        } else if (message.isEmpty())
            QCOMPARE(out.error, QStringLiteral("отказ сервера"));
        else
            QCOMPARE(out.refusal, message);
        QCOMPARE(rows(cert), before);
        QCOMPARE(f.integer(QStringLiteral("select count(*) from T_LGPOTERIFULLPER where LGPOTERIFULLPER_SPRAVKI_ID = ?"), {cert}), 1);
        if (holder.inTransaction())
            holder.rollback();
        // The first two faults lie in the saved plan and would be refused again. The other three
        // are over by now, and a second run that succeeds shows that the failed one left no lock
        // behind.
        other.close();
        // Once the fault is gone the run goes through.
        if (fault == QLatin1String("lock") || fault == QLatin1String("fail") || fault == QLatin1String("server"))
            QVERIFY(runIt(cert).written);
    }

    void aRunKilledInItsMonthLoopLeavesTheMainDatabase()
    {
        const int cert = f.certificate(m_account);
        setFlags(cert, 1, 0, 0, 0);
        f.listResident(m_account, cert, m_first, 4);
        f.recalculationRows(m_account, cert, 1, QStringLiteral("12.34"), QStringLiteral("5.67"));
        planMonth(cert, 11, 1, 15, 30, QStringLiteral("baza.gdb"));
        const QStringList before = rows(cert);
        // The run happens in a child process on the same database files, so this process gives up
        // its connections first and opens the main one again only for the comparison.
        app().closeConnections();
        // Steps of a run from early to late. Even at the last one the old rows are still seen from
        // outside, which means that the new rows are not yet committed at that point and go with
        // the killed process.
        for (const char *step : {"restored", "applied", "write", "written"}) {
            const QString killed = testsupport::killChildOnceThere({f.set->folder(), QString::number(cert), QString::fromLatin1(step)});
            QVERIFY2(killed.isEmpty(), qPrintable(killed));
            app().IBDatabase1.open();
            QCOMPARE(rows(cert), before);
            app().IBDatabase1.close();
        }
        // The lock went with the killed run.
        app().IBDatabase1.open();
        QVERIFY(runIt(cert).written);
        QCOMPARE(rows(cert).size(), 4);
    }

    // -------------------------------------------------------------- window

    void continueRecalculatesAndCalculatesTheAccount()
    {
        const int cert = f.certificate(m_account);
        setFlags(cert, 1, 0, 0, 0);
        f.listResident(m_account, cert, m_first, 4);
        planMonth(cert, 11, 1, 15, 30, QStringLiteral("baza.gdb"));
        // The account's two services, by the keys the fixture charges.
        testsupport::run(QStringLiteral("delete from X_RATE"));
        for (const char *name : {"Содержание", "Вывоз мусора"}) {
            const int service = f.integer(QStringLiteral("insert into S_USLUG (USLUG_NAME) values (?) returning USLUG_NPP"),
                                          {QString::fromUtf8(name)});
            testsupport::run(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID) values (?, ?)"),
                             {m_account, service});
            testsupport::run(QStringLiteral("insert into X_RATE values (?, ?, ?)"),
                             {service, qstrcmp(name, "Содержание") == 0 ? QStringLiteral("30.00") : QStringLiteral("0"),
                              qstrcmp(name, "Содержание") == 0 ? QStringLiteral("0") : QStringLiteral("20.00")});
        }
        auto *w = windows::instanceAs<RecalculationWindow>(QString::fromLatin1(kRecalculationWindow));
        w->showPlan(cert, m_account, nullptr);
        QVERIFY(w->continueButton->isEnabled());
        // Has to exist before the click: it collects the messages that the window shows while the
        // click is being handled.
        msg::Script script;
        w->continueButton->click();
        QCOMPARE(script.texts(), QStringList{runDoneText()});
        QCOMPARE(script.shown().last().caption, QStringLiteral("Орвета:Кверант"));
        QVERIFY(!w->isVisible());
        QCOMPARE(rows(cert).size(), 4);
        // The account's calculation took the rows into its amounts due.
        fb::Query q(&app().IBDatabaseNach);
        q.setSql(QStringLiteral("select coalesce(sum(KOPLATE_NACHFULLPER), 0) from T_KOPLATE where KOPLATE_NOMLS_ID = ? and KOPLATE_SPRAVKI_ID = ?"));
        q.setParam(0, m_account);
        q.setParam(1, cert);
        q.open();
        const Decimal due = q.field(0).toDecimal(2);
        q.transaction()->commit();
        // Service 1 gives -30.00 + 15.00 = -15.00 and the flat service -10.00 + 10.00 = 0, so the
        // account owes 15.00 less.
        QCOMPARE(due, Decimal::kopecks(-1500));
    }

    void continueTellsWhyNothingWasWritten()
    {
        const int cert = f.certificate(m_account);
        setFlags(cert, 1, 0, 0, 0);
        f.listResident(m_account, cert, m_first, 4);
        f.recalculationRows(m_account, cert, 1, QStringLiteral("12.34"), QStringLiteral("5.67"));
        planMonth(cert, 11, 1, 15, 30, QStringLiteral("baza.gdb"));
        const QStringList before = rows(cert);
        auto *w = windows::instanceAs<RecalculationWindow>(QString::fromLatin1(kRecalculationWindow));

        // A source gone since the plan was made: nothing is tried.
        const int gone = planMonth(cert, 10, 1, 31, 31, QStringLiteral("102015.gdb"));
        w->showPlan(cert, m_account, nullptr);
        {
            msg::Script script;
            w->continueButton->click();
            QCOMPARE(script.texts(), QStringList{missingSourcesRefusal({QStringLiteral("102015.gdb")})});
        }
        QVERIFY(w->isVisible());
        QCOMPARE(rows(cert), before);
        // The window is not shown anew after this. The next click gets past the source check, so
        // the run reads the plan from the database and not from what the window displays.
        testsupport::run(QStringLiteral("delete from T_SPRAVKI_RASHET where SPRAVKI_RASHET_NPP = ?"), {gone});

        // The server fails in the month: the reason goes to the log window
        // in words naming the account, the server's own text to the error log.
        QFile::remove(errorlog::filePath(app().DbFolder));
        // The rate itself still fits NUMERIC(18,2), whose limit is about 92 quadrillion. Twice
        // that rate for two people does not, so the server overflows inside the charge procedure
        // and not at this update.
        testsupport::run(QStringLiteral("update X_RATE set X_PERSON = 90000000000000000.00 where X_USLUG = 1"));
        {
            msg::Script script;
            w->continueButton->click();
            QCOMPARE(script.texts(), QStringList{runFailedText()});
        }
        QVERIFY(w->isVisible());
        QCOMPARE(rows(cert), before);
        const QStringList log = formRichText()->lines();
        QVERIFY(log.contains(runFailedText()));
        const QString shown = log.join(QLatin1Char('\n'));
        // The account number is matched loosely as any run of non-blanks. The user sees an
        // explanation in words, while the server's term "overflow" may appear only in the error
        // log, checked next.
        QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("\\nл/с \\S+: начисление не помещается: проверьте ")))
                     && !shown.contains(QStringLiteral("overflow"), Qt::CaseInsensitive),
                 qPrintable(shown));
        QFile errors(errorlog::filePath(app().DbFolder));
        QVERIFY(errors.open(QIODevice::ReadOnly));
        QVERIFY(errors.readAll().contains("overflow"));
        // The log window belongs to the application and outlives the test, so it is hidden again
        // here.
        formRichText()->hide();
    }
};

// "--child <folder> <certificate> <step>": runs the certificate's
// recalculation on the set in <folder> and stops at <step> for good.
static int childMain(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const int cert = QString::fromLocal8Bit(argv[3]).toInt();
    const QString stop = QString::fromLocal8Bit(argv[4]);
    const QString mainPath = QDir(folder).filePath(schema::kMainFile);
    fb::Database main(mainPath);
    main.setParams({QStringLiteral("lc_ctype=UTF8")});
    main.open();
    RecalcOptions o;
    o.calcDatabase = QDir(folder).filePath(schema::kCalcFile);
    o.calcParams = o.sourceParams = main.params();
    // Mirrors how a plan names its sources: baza.gdb in any letter case is the main database, any
    // other name is an archive in the folder. It captures local variables by reference, which
    // holds because the run ends before this function returns.
    o.sourceName = [&](const QString &file) {
        return file.compare(QStringLiteral("baza.gdb"), Qt::CaseInsensitive) == 0 ? mainPath : QDir(folder).filePath(file);
    };
    o.midway = [stop](int, const QString &step) { testsupport::waitForKillAt(step, stop); };
    const RecalcOutcome out = recalculateCertificate(main, cert, o);
    // Seen only when the run got to its end or stopped by itself; the text then tells why the
    // child was not waiting at its step.
    std::printf("finished: %s\n", qPrintable(out.error + out.refusal));
    return 0;
}

int main(int argc, char **argv)
{
    // Checked before any application object is made, because a process may have just one and the
    // child needs the kind without windows. It also keeps the test framework from reading these
    // arguments as its own. Five is the program name, the switch and its three values.
    if (argc >= 5 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    QApplication qa(argc, argv);
    TestCertificateRun tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_certificaterun.moc"
