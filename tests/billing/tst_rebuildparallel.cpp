// The bulk rebuild of amounts due on several threads against fixture bodies
// of the ledger selectables: it leaves the rows the one-thread bulk run
// leaves, lists the period once, and a failure in one thread reaches the
// caller with every account that was committed whole.
#include "billing/rebuildamountsdue.h"
#include "ledgerfixtures.h"
#include "platform/fbdb.h"
#include "testsupport.h"

#include <QtTest>
#include <algorithm>

using testsupport::addLedgerRow;
using Row = QMap<QString, fb::Value>;

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid decimal number.
Decimal dec(const QString &text) { return *Decimal::parse(text); }

// The keys the generators give: they follow the order in which the threads
// happen to write, so the rows are compared without them.
const QStringList kGeneratedKeys = {"KOPLATE_NPP",     "KOPLATEOPLAT_NPP", "PENI_NPP",
                                    "PENI_NACH_NPP",   "PERIODS_NPP",      "SALDO_OUT_NPP",
                                    "LG_SALDO_OUT_NPP", "SUBSID_SALDO_OUT_NPP", "PENI_OUT_NPP"};

} // namespace

// Each test gets its own pair of databases: init() creates and fills them, the test runs the
// rebuild and compares table contents, and cleanup() drops them. That lets one test add a
// constraint or spoil an amount without the other seeing it.
class TestRebuildParallel : public QObject {
    Q_OBJECT
    testsupport::TempDatabaseSet *m_set = nullptr;
    fb::Database *m_main = nullptr;
    fb::Database *m_nach = nullptr;
    // Account keys in the order of insertion, so m_accounts[i] is the account filled with a = i in
    // init().
    QList<int> m_accounts;
    // The month counts from zero: 10 is November, as the name says.
    const billing::LedgerPeriod m_period{10, 2006, QStringLiteral("Ноябрь 2006")};
    static constexpr int kServices = 3;

    // Binds the parameters by position and returns the first field of the first row as an int. The
    // commit ends the read, so nothing is left open between the runs.
    int scalar(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
    {
        fb::Query q(&db);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        const int v = int(q.field(0).toInt());
        q.transaction()->commit();
        return v;
    }
    // The rows of a table without their generated keys, sorted.
    QStringList rows(fb::Database &db, const QString &table)
    {
        // No order is asked of the server. Each row becomes one text of name=value cells, and the
        // texts are sorted, so only the content counts. Repeated rows stay in the list, so a line
        // written twice shows as a difference.
        fb::Query q(&db);
        q.setSql(QStringLiteral("select * from %1").arg(table));
        q.open();
        QStringList out;
        for (int r = 0; r < q.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < q.columns().size(); ++c)
                if (!kGeneratedKeys.contains(q.columns()[c].name.toUpper()))
                    cells << q.columns()[c].name + '=' + q.value(r, c).toString();
            out << cells.join('|');
        }
        q.transaction()->commit();
        std::sort(out.begin(), out.end());
        return out;
    }
    // Both databases go into one map keyed by table name, which works because no name stands in
    // both lists. T_LS is read from the charges database only.
    QMap<QString, QStringList> ledgerState()
    {
        QMap<QString, QStringList> s;
        for (const char *t : {"T_KOPLATE", "T_LS", "T_KOPLATEOPLAT", "T_PENI", "T_PENI_NACH", "T_PERIODS"})
            s.insert(QLatin1String(t), rows(*m_nach, QLatin1String(t)));
        for (const char *t : {"T_SALDO_OUT", "T_LG_SALDO_OUT", "T_SUBSID_SALDO_OUT", "T_PENI_OUT"})
            s.insert(QLatin1String(t), rows(*m_main, QLatin1String(t)));
        return s;
    }
    // What the mass recalculation does before a bulk run.
    void emptyPeriod()
    {
        // The charges procedures take the month and year, those of the main database take no
        // arguments. T_PERIODS is not in either list: a test that needs the period unlisted
        // deletes its rows itself.
        for (const char *proc : {"T_LS_DLSA", "T_KOPLATE_DLSA", "T_KOPLATEOPLAT_D_ALLMONTH", "T_PENI_NACH_DLSA",
                                 "T_PENI_DLSA"})
            fb::execute(*m_nach, QStringLiteral("execute procedure %1(?, ?)").arg(QLatin1String(proc)),
                        {m_period.month0, m_period.year});
        for (const char *proc : {"T_SALDO_OUT_DALL", "T_LG_SALDO_OUT_DALL", "T_SUBSID_SALDO_OUT_DALL",
                                 "T_PENI_OUT_DALL"})
            fb::execute(*m_main, QStringLiteral("execute procedure %1").arg(QLatin1String(proc)));
    }

private slots:
    void init()
    {
        m_set = new testsupport::TempDatabaseSet;
        QVERIFY(m_set->isValid());
        m_main = new fb::Database(m_set->mainPath());
        m_nach = new fb::Database(m_set->chargesPath());
        // The character set is fixed when the connection is made, so it must be set before open();
        // the fixtures hold Cyrillic names.
        m_main->setParams({QStringLiteral("lc_ctype=UTF8")});
        m_nach->setParams({QStringLiteral("lc_ctype=UTF8")});
        m_main->open();
        m_nach->open();
        // Must come before the addLedgerRow calls below, which supply the rows the fixture
        // selectables return.
        testsupport::installLedgerFixtures(*m_main);

        // A small office: lines with balances of every kind, payments,
        // penalties and accruals on some of the accounts.
        m_accounts.clear();
        // The remainders of a spread the cases unevenly: of 30 accounts 10 get a payment, 15
        // penalties, 5 accruals (a = 0, 7, 14, 21, 28), 8 a benefit balance and 6 a subsidy
        // balance. Account 0 has them all, account 1 none.
        for (int a = 0; a < 30; ++a) {
            fb::Query q(m_main);
            q.setSql(QStringLiteral("insert into T_LS (LS_NOMLS, LS_KODPAY, LS_KW_CIFRA, LS_OP, LS_TELEFON) "
                                    "values (?, ?, ?, ?, ?) returning LS_NPP"));
            q.setParam(0, QString::number(5000 + a));
            q.setParam(1, QStringLiteral("77-%1").arg(a));
            q.setParam(2, a + 1);
            // An unscaled number and its count of decimals: a = 1 gives 401234 with 4 decimals,
            // 40.1234.
            q.setParam(3, Decimal(400000 + a * 1234, 4));
            q.setParam(4, QStringLiteral("495-%1").arg(a));
            q.open();
            const int acc = int(q.field(0).toInt());
            // The key is read before the commit. The commit itself is needed because the rebuild
            // reads the account in other transactions, which cannot see uncommitted rows.
            q.transaction()->commit();
            m_accounts << acc;
            // The amounts differ by account and service, so a line written to the wrong one shows
            // in the comparison. For a = 7, u = 2 the charge is 27.7 and the closing balance
            // 9.005; the largest charge, a = 29, u = 3, is 59.9.
            for (int u = 1; u <= kServices; ++u)
                addLedgerRow(*m_main, QStringLiteral("NACH_OPLAT_USL_ONELS"), acc, u,
                             Row{{"USLUG_NPP", u},
                                 {"USLUG_ID", u * 10},
                                 {"USLUG_NAME", QStringLiteral("Услуга %1").arg(u)},
                                 {"USLUGS_ID", 100 + u},
                                 {"USLUG_BANKPROCENT", dec(QStringLiteral("1.5"))},
                                 {"SUMM_USLUG", dec(QStringLiteral("%1.%2").arg(10 * u + a).arg(a % 10))},
                                 {"BANKPROCENT_KOPLATE", dec(QStringLiteral("0.15"))},
                                 {"SUM_SALDO_OUT_LS", dec(QStringLiteral("%1.005").arg(u + a))},
                                 {"SUM_LG_SALDO_OUT_SUMMA", a % 4 == 0 ? dec(QStringLiteral("3.10")) : Decimal()},
                                 {"SUMM_SUBSID_SALDO_OUT", a % 5 == 0 ? dec(QStringLiteral("2.20")) : Decimal()}});
            if (a % 3 == 0)
                addLedgerRow(*m_main, QStringLiteral("OPLAT_USL_ONELS"), acc, 1,
                             Row{{"USLUG_NPP", 1}, {"USLUG_NAME", QStringLiteral("Услуга 1")},
                                 {"SUM_OPLAT_OPLAT_SUMMA", dec(QStringLiteral("%1.50").arg(a + 1))},
                                 {"OPLAT_MONTH", 9}, {"OPLAT_YEAR", 2006}});
            if (a % 2 == 0)
                addLedgerRow(*m_main, QStringLiteral("NACH_OPLAT_PENI"), acc, 1,
                             Row{{"PENI_DOLI_ID", -1}, {"SUMM_PENI_IN", dec(QStringLiteral("%1.25").arg(a))},
                                 {"SUMM_PENI_OUT", dec(QStringLiteral("%1.75").arg(a))}});
            if (a % 7 == 0)
                fb::execute(*m_main, QStringLiteral("insert into T_PENI_NACH (PENI_NACH_NOMLS_ID, PENI_NACH_DOLI_ID, "
                                                    "PENI_NACH_SUMMA, PENI_NACH_KOLDNZ) values (?, -1, ?, 30)"),
                            {acc, dec(QStringLiteral("1.%1").arg(a))});
        }
    }
    void cleanup()
    {
        // The connections go before the set that holds their database files.
        delete m_main;
        delete m_nach;
        delete m_set;
        m_main = m_nach = nullptr;
        m_set = nullptr;
    }

    void parallelRunLeavesTheRowsOfTheSequentialRun()
    {
        // The first rebuild of the process runs on one thread per account,
        // all starting together: nothing the threads share may be filled
        // lazily by the first line each writes.
        emptyPeriod();
        fb::execute(*m_nach, QStringLiteral("delete from T_PERIODS"));
        QMap<QString, QStringList> first;
        {
            billing::RebuildAmountsDue parallel(*m_main, *m_nach, m_period);
            // 30 threads for 30 accounts, one account to a commit.
            parallel.runBulkParallel(m_accounts, int(m_accounts.size()), 1);
            // Copied out now, since the tables are emptied for the next run.
            first = ledgerState();
        }

        emptyPeriod();
        billing::RebuildAmountsDue sequential(*m_main, *m_nach, m_period);
        // The one-thread run is the reference for every parallel run in this test.
        sequential.runBulk(m_accounts, 4);
        const QMap<QString, QStringList> expected = ledgerState();
        // 30 accounts with 3 services each make 90 lines. This and the checks for non-empty tables
        // keep the comparison from passing on two empty results.
        QCOMPARE(expected.value("T_KOPLATE").size(), m_accounts.size() * kServices);
        QVERIFY(!expected.value("T_KOPLATEOPLAT").isEmpty());
        QVERIFY(!expected.value("T_PENI_NACH").isEmpty());
        QVERIFY(!expected.value("T_LG_SALDO_OUT").isEmpty());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(first.value(it.key()), it.value());

        // Again from an emptied period, the period not yet listed, on threads
        // that outnumber the accounts of a commit and share none of them.
        for (int threads : {4, 7}) {
            // 30 divides by neither 4 nor 7, so the threads cannot all get equal shares.
            emptyPeriod();
            fb::execute(*m_nach, QStringLiteral("delete from T_PERIODS"));
            billing::RebuildAmountsDue parallel(*m_main, *m_nach, m_period);
            parallel.runBulkParallel(m_accounts, threads, 2);
            // The sequential object ran once, so its count is one full run's; the parallel count
            // must add up to the same over all threads.
            QCOMPARE(parallel.linesWritten(), sequential.linesWritten());
            const QMap<QString, QStringList> got = ledgerState();
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                QCOMPARE(got.value(it.key()), it.value());
            // Counted apart because the expected state was read with the first run's T_PERIODS row
            // still in place. Here the table was emptied, so threads that each listed the period
            // would leave more than one row.
            QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_PERIODS")), 1);
        }
    }

    void aFailureInOneThreadIsRaised()
    {
        emptyPeriod();
        // The charges database refuses one line of an account in the last
        // quarter of the list.
        fb::executeDdl(*m_nach, QStringLiteral("ALTER TABLE T_KOPLATE ADD CONSTRAINT KOPLATE_TEST_LIMIT "
                                               "CHECK (KOPLATE_SUMM_USLUG < 1000)"));
        // Over four threads the last quarter of 30 accounts starts at 30 * 3 / 4 = 22, so accounts
        // 22 to 24 come before this one on the same thread.
        const int failing = m_accounts[25];
        // 5000 breaks the limit of 1000, while all other charges stay below 60. Only one of the
        // account's three lines is refused, so the other two must not stay behind.
        fb::execute(*m_main, QStringLiteral("update %1 set SUMM_USLUG = 5000 where FIX_NOMLS = ? and USLUG_NPP = 2")
                                 .arg(testsupport::fixtureTable(QStringLiteral("NACH_OPLAT_USL_ONELS"))),
                    {failing});
        billing::RebuildAmountsDue parallel(*m_main, *m_nach, m_period);
        // An exception cannot leave a thread by itself, so the run has to carry it to the caller.
        // One account to a commit keeps the neighbours' rows out of the failing account's
        // rollback.
        QVERIFY_THROWS_EXCEPTION(fb::Error, parallel.runBulkParallel(m_accounts, 4, 1));

        // The failing account left nothing; the accounts before it on its
        // thread were committed; every account that stays is whole.
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_NOMLS_ID = ?"), {failing}), 0);
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_LS where LS_NPP = ?"), {failing}), 0);
        // The failing account must be absent from the main database too, not only from the charges
        // database that refused it.
        QCOMPARE(scalar(*m_main, QStringLiteral("select count(*) from T_SALDO_OUT where SALDO_OUT_NOMLS_ID = ?"), {failing}), 0);
        for (int i : {22, 23, 24})
            QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_NOMLS_ID = ?"),
                            {m_accounts[i]}),
                     kServices);
        // Counts the accounts whose number of lines is not 3. An account with no lines forms no
        // group, so accounts the run did not reach are allowed.
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from (select KOPLATE_NOMLS_ID from T_KOPLATE "
                                                "group by KOPLATE_NOMLS_ID having count(*) <> ?)"),
                        {kServices}),
                 0);
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_LS")),
                 scalar(*m_nach, QStringLiteral("select count(distinct KOPLATE_NOMLS_ID) from T_KOPLATE")));
        // Both databases must hold the same number of accounts: one committed in only one of them
        // would upset the balance.
        QCOMPARE(scalar(*m_main, QStringLiteral("select count(distinct SALDO_OUT_NOMLS_ID) from T_SALDO_OUT")),
                 scalar(*m_nach, QStringLiteral("select count(distinct KOPLATE_NOMLS_ID) from T_KOPLATE")));
        QCOMPARE(scalar(*m_nach, QStringLiteral("select count(*) from T_PERIODS")), 1);
        // Only lines that were committed may be counted; those of the failed account are left out.
        QCOMPARE(parallel.linesWritten(), qint64(scalar(*m_nach, QStringLiteral("select count(*) from T_KOPLATE"))));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRebuildParallel)
#include "tst_rebuildparallel.moc"
