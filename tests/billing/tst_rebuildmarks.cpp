// Accounts marked for their ledger's rebuild in numbers beyond what one
// statement's list of values takes (a bulk change marks thousands): the
// first reader rebuilds every one and removes every mark, and the marks'
// removal by key takes any number of them.
#include "engineoffice.h"
#include "tablerows.h"
#include "accounts/residentrecount.h"
#include "billing/fullrecalc.h"
#include "billing/waitingrebuilds.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "testsupport.h"

#include <QApplication>
#include <QtTest>
#include <algorithm>

namespace {

const billing::LedgerPeriod kMarch{2, 2010, QStringLiteral("Март 2010")};
constexpr int kAccounts = 24;

using testsupport::scalarOf;

QStringList rowsOf(fb::Database &db, const QString &table, const QString &where = QString())
{
    return testsupport::tableRows(db, table, where, true);
}

// The month's tables the runs replace: the main database's, then the
// charges database's ledger.
const char *const kMainTables[] = {"T_NACHFULL", "T_LGPOTERIFULL", "T_SALDO_OUT", "T_LG_SALDO_OUT",
                                   "T_SUBSID_SALDO_OUT", "T_LS"};
const char *const kLedgerTables[] = {"T_KOPLATE", "T_LS", "T_KOPLATEOPLAT", "T_PENI", "T_PENI_NACH"};

QStringList mainMonth()
{
    QStringList out;
    for (const char *t : kMainTables)
        out << rowsOf(app().IBDatabase1, QLatin1String(t));
    return out;
}
QStringList ledgerMonth()
{
    QStringList out;
    for (const char *t : kLedgerTables)
        out << rowsOf(app().IBDatabaseNach, QLatin1String(t));
    return out;
}

void openDatabases(const QStringList &paths)
{
    testsupport::openAppSet(paths, kMarch);
}

QStringList pathsOf(const testsupport::TempDatabaseSet &set)
{
    return {set.mainPath(), set.chargesPath(), set.calcPath()};
}

} // namespace

class TestRebuildMarks : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_prepared;
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;

    fb::Database &main() { return app().IBDatabase1; }
    int marks() { return int(scalarOf(main(), QStringLiteral("select count(*) from T_REBUILD_WAIT"))); }
    static void compareMonths(const QStringList &got, const QStringList &want)
    {
        for (int i = 0; i < std::min(got.size(), want.size()); ++i)
            QCOMPARE(got[i], want[i]);
        QCOMPARE(got.size(), want.size());
    }

private slots:
    void initTestCase()
    {
        accounts::registerRecountAndShareWindows();
        m_prepared = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_prepared->isValid());
        openDatabases(pathsOf(*m_prepared));
        fb::execute(main(), QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = ?, GLOBAL_SETTINGS_YEAR = ?"),
                    {kMarch.month0, kMarch.year});
        testsupport::installEngineOffice(main(), kAccounts);
        // The month as the last run over all accounts left it.
        billing::FullRecalc().RecalcAllAccountsFull();
        QCOMPARE(marks(), 0);
        app().closeConnections();
    }
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>(m_prepared->folder());
        QVERIFY(m_set->isValid());
        openDatabases(pathsOf(*m_set));
    }
    void cleanup()
    {
        app().closeConnections();
        m_set.reset();
    }

    // More marks than one statement's list of values takes (a bulk change over
    // thousands of accounts leaves as many): the reader rebuilds every account
    // and removes them all; the ledger is what the main database says.
    void manyMarksAreAllRebuiltAndRemoved()
    {
        const QStringList before = mainMonth() + ledgerMonth();
        // Every account marked a hundred times: 2,400 marks.
        fb::execute(main(), QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE A INTEGER; BEGIN "
                                           "WHILE (I < 100) DO BEGIN "
                                           "FOR SELECT LS_NPP FROM T_LS INTO :A DO "
                                           "INSERT INTO T_REBUILD_WAIT (REBUILD_WAIT_NOMLS_ID) VALUES (:A); "
                                           "I = I + 1; END END"));
        // Its ledger spoilt: the rebuild must put it back.
        const int account = int(scalarOf(main(), QStringLiteral("select min(LS_NPP) from T_LS")));
        fb::execute(app().IBDatabaseNach, QStringLiteral("delete from T_KOPLATE where KOPLATE_NOMLS_ID = ?"), {account});
        QCOMPARE(marks(), 100 * kAccounts);
        msg::Script script;
        QVERIFY(billing::ledgerReadyToRead());
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(marks(), 0);
        compareMonths(mainMonth() + ledgerMonth(), before);
    }

    // The removal of marks by key takes any number and leaves other marks.
    void removingMarksTakesAnyNumber()
    {
        const int account = int(scalarOf(main(), QStringLiteral("select min(LS_NPP) from T_LS")));
        QList<fb::Value> keys;
        {
            fb::Transaction tr(&main());
            fb::inTransaction(tr, [&] {
                fb::Query q(&main(), &tr);
                q.setSql(QStringLiteral("insert into T_REBUILD_WAIT (REBUILD_WAIT_NOMLS_ID) values (?) "
                                        "returning REBUILD_WAIT_NPP"));
                for (int i = 0; i < 2501; ++i) {
                    q.setParam(0, account);
                    q.open();
                    keys << q.field(0);
                    q.close();
                }
            });
        }
        const int other = int(scalarOf(main(), QStringLiteral("insert into T_REBUILD_WAIT (REBUILD_WAIT_NOMLS_ID) "
                                                              "values (?) returning REBUILD_WAIT_NPP"),
                                       {account}));
        billing::removeRebuildMarks(main(), keys);
        QCOMPARE(marks(), 1);
        QCOMPARE(scalarOf(main(), QStringLiteral("select REBUILD_WAIT_NPP from T_REBUILD_WAIT")), qint64(other));
        billing::removeRebuildMarks(main(), {});
        QCOMPARE(marks(), 1);
    }
};

int main(int argc, char **argv)
{
    QApplication qa(argc, argv);
    TestRebuildMarks t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_rebuildmarks.moc"
