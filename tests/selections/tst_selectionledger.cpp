// A selection by amounts due reads the ledger: its step rebuilds the
// accounts waiting for their rebuild first, so the list holds what the
// rebuilt ledger says, and while an account stays held it is refused in
// words naming it, the lists left as they were. A selection of the account
// side alone reads no ledger and is not held up.
#include "selectionfixture.h"

#include "engineoffice.h"
#include "tablerows.h"
#include "billing/fullrecalc.h"
#include "billing/waitingrebuilds.h"
#include "platform/messages.h"
#include "selections/reportaccounts.h"

#include <QApplication>

using namespace fixture;
using testsupport::scalarOf;

namespace {

const billing::LedgerPeriod kMarch{2, 2010, QStringLiteral("Март 2010")};
constexpr int kAccounts = 6;
constexpr int kAccount = 3;
constexpr int kUser = 1;

} // namespace

class TestSelectionLedger : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempDatabaseSet> m_prepared, m_set;

    fb::Database &main() { return app().IBDatabase1; }
    fb::Database &nach() { return app().IBDatabaseNach; }
    int marks() { return int(scalarOf(main(), QStringLiteral("select count(*) from T_REBUILD_WAIT"))); }

    void openApp(const testsupport::TempDatabaseSet &set)
    {
        testsupport::openAppSet({set.mainPath(), set.chargesPath(), set.calcPath()}, kMarch);
        app().CurrentUserId = kUser;
        app().DbFolder = set.folder();
    }

    // The largest amount due by service of the account in March, in kopecks.
    qint64 largestDue()
    {
        return scalarOf(nach(),
                        QStringLiteral("select cast(max(KOPLATE_SUMM_USLUG) * 100 as bigint) from T_KOPLATE "
                                       "where KOPLATE_NOMLS_ID = ? and KOPLATE_SETTINGS_MONTH = ? "
                                       "and KOPLATE_SETTINGS_YEAR = ?"),
                        {kAccount, kMarch.month0, kMarch.year});
    }

    // A recalculation entry of 1,000.00 on the account's largest service,
    // saved while another user held the account: the entry is in the main
    // database, its rebuild waits (the mark), and the ledger still owes
    // what it owed before. (A payment changes no amount a selection can
    // name: "К оплате по услуге" is the charges less benefits and
    // subsidies.) Returns the largest amount due the stale ledger shows.
    qint64 addAnEntryWhoseRebuildWaits()
    {
        const qint64 stale = largestDue();
        const int service = int(scalarOf(nach(), QStringLiteral("select first 1 KOPLATE_USLUG_NPP from T_KOPLATE "
                                                                "where KOPLATE_NOMLS_ID = ? and KOPLATE_SETTINGS_MONTH = ? "
                                                                "and coalesce(KOPLATE_DOLI_ID, -1) < 1 "
                                                                "order by KOPLATE_SUMM_USLUG desc"),
                                         {kAccount, kMarch.month0}));
        fb::execute(main(), QStringLiteral("insert into T_NACHFULLPER (NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, "
                                           "NACHFULLPER_SUMMA) values (?, ?, ?)"),
                    {kAccount, service, Decimal(100000, 2)});
        fb::execute(main(), QStringLiteral("insert into T_REBUILD_WAIT (REBUILD_WAIT_NOMLS_ID) values (?)"), {kAccount});
        return stale;
    }

    // Accounts owing more than `kopecks` on one service in March.
    int selectionOwingMoreThan(qint64 kopecks)
    {
        const int s = addSelection(QStringLiteral("Должники"), 0);
        addCondition(s, QStringLiteral("KOPLATE_SUMM_USLUG"), QStringLiteral(">"), Decimal(kopecks, 2));
        addCondition(s, QStringLiteral("KOPLATE_SETTINGS_MONTH"), QStringLiteral("="), kMarch.month0);
        return s;
    }

    QString accountNumber()
    {
        fb::Query q(&main());
        q.setSql(QStringLiteral("select trim(LS_NOMLS) from T_LS where LS_NPP = ?"));
        q.setParam(0, kAccount);
        q.open();
        const QString n = q.field(0).toString();
        q.close();
        q.transaction()->commit();
        return n;
    }

private slots:
    void initTestCase()
    {
        m_prepared = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_prepared->isValid());
        openApp(*m_prepared);
        fb::execute(main(), QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = ?, GLOBAL_SETTINGS_YEAR = ?"),
                    {kMarch.month0, kMarch.year});
        testsupport::installEngineOffice(main(), kAccounts);
        billing::FullRecalc().RecalcAllAccountsFull();
        app().closeConnections();
        // The program's windows, and with them the guard of the ledger its
        // selection step calls.
        program::registerAllWindows();
    }
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>(m_prepared->folder());
        QVERIFY(m_set->isValid());
        openApp(*m_set);
    }
    void cleanup()
    {
        app().closeConnections();
        m_set.reset();
    }

    // Without its rebuild the account would be left out (the stale ledger
    // lacks the entry); the selection step rebuilds it first and lists it,
    // in both lists.
    void aSelectionByAmountsDuePicksTheAccountAsItsRebuiltLedgerSays()
    {
        const qint64 stale = addAnEntryWhoseRebuildWaits();
        const int selection = selectionOwingMoreThan(stale);

        // The fault: the list written from the ledger as it stands.
        selections::ReportAccountList plain(main(), nach());
        QVERIFY(plain.fill(selection, kUser).done);
        QVERIFY(!listOf(kUser, main()).contains(kAccount));

        msg::Script script;
        QVERIFY(selections::runSelectionStep(selection));
        QCOMPARE(script.texts(), QStringList());
        QCOMPARE(marks(), 0);
        QVERIFY2(largestDue() > stale, "the rebuilt ledger owes the entry");
        QVERIFY(listOf(kUser, main()).contains(kAccount));
        QVERIFY(listOf(kUser, nach()).contains(kAccount));
    }

    // The account stays held through every attempt: the step is refused
    // with its number, as the documents are, nothing is written (the old
    // lists stay), the mass change's list too, and the mark waits. A
    // selection of the account side alone goes on beside the hold.
    void anAccountStillHeldIsRefusedInWordsNamingIt()
    {
        const qint64 stale = addAnEntryWhoseRebuildWaits();
        const int byDue = selectionOwingMoreThan(stale);
        const int byRooms = addSelection(QStringLiteral("Все"), 0);
        addCondition(byRooms, QStringLiteral("LS_NPP"), QStringLiteral(">"), 0);

        testsupport::RowHold other(m_set->mainPath());
        other.take(QStringLiteral("delete from T_SALDO_OUT where SALDO_OUT_NOMLS_ID = ?"), kAccount);
        {
            msg::Script script;
            QVERIFY(selections::runSelectionStep(byRooms));
            QCOMPARE(script.texts(), QStringList());
        }
        const QList<int> before = listOf(kUser, main());
        QVERIFY(before.contains(kAccount));
        {
            msg::Script script;
            QVERIFY(!selections::runSelectionStep(byDue));
            QCOMPARE(script.texts().size(), 1);
            const QString text = script.texts().at(0);
            QVERIFY2(text.contains(QStringLiteral("л/с %1 ждут пересчета").arg(accountNumber())), qPrintable(text));
        }
        {
            msg::Script script;
            QVERIFY(!selections::FillReportAccountsMain(byDue, kUser).done);
            QCOMPARE(script.texts().size(), 1);
        }
        QCOMPARE(listOf(kUser, main()), before);
        QCOMPARE(listOf(kUser, nach()), before);
        QCOMPARE(marks(), 1);
        other.rollback();

        // The hold over, the same step goes through.
        msg::Script script;
        QVERIFY(selections::runSelectionStep(byDue));
        QCOMPARE(script.texts(), QStringList());
        QVERIFY(listOf(kUser, main()).contains(kAccount));
    }
};

int main(int argc, char **argv)
{
    QApplication qa(argc, argv);
    TestSelectionLedger t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_selectionledger.moc"
