// The recount of head counts: the counts outside shares, each share's counts,
// the share sums and totals of the account, and the menu command that
// recounts every account under the progress window.
#include "accounts/residentrecount.h"
#include "dbfixture.h"
#include "shell/appcontext.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QProgressBar>
#include <QtTest>

using namespace accounts;

class TestResidentRecount : public QObject {
    Q_OBJECT
    AccountsFixture f;

    QString sums(int account)
    {
        return f.dump(QStringLiteral("select LS_KPROG_DOLI, LS_KVPROG_DOLI, LS_KVVIB_DOLI, LS_KPROG_ALL, LS_KVPROG_ALL, "
                                     "LS_KVVIB_ALL from T_LS where LS_NPP = ?"),
                      {account})
            .value(0);
    }
    // Outside shares 3 permanent, 2 temporarily absent, 1 temporary; one
    // share with 1 permanent and 1 temporary.
    int office(int *shareOut = nullptr)
    {
        const int a = f.account();
        for (int type : {0, 0, 0, 2, 2, 1})
            f.resident(a, type);
        const int s = f.share(a);
        f.resident(a, 0, s);
        f.resident(a, 1, s);
        if (shareOut)
            *shareOut = s;
        return a;
    }

    // The pages this connection has fetched so far (a fresh snapshot of the
    // monitoring tables).
    qint64 fetches()
    {
        return f.dump(QStringLiteral("select io.MON$PAGE_FETCHES from MON$ATTACHMENTS a "
                                     "join MON$IO_STATS io on io.MON$STAT_ID = a.MON$STAT_ID "
                                     "where a.MON$ATTACHMENT_ID = current_connection"))
            .value(0)
            .toLongLong();
    }
    qint64 recountFetches(int account)
    {
        const qint64 before = fetches();
        SelectGilecDoli_OK(*f.main, account);
        return fetches() - before;
    }
    // The records this connection has updated so far.
    qint64 updates()
    {
        return f.dump(QStringLiteral("select r.MON$RECORD_UPDATES from MON$ATTACHMENTS a "
                                     "join MON$RECORD_STATS r on r.MON$STAT_ID = a.MON$STAT_ID "
                                     "where a.MON$ATTACHMENT_ID = current_connection"))
            .value(0)
            .toLongLong();
    }
    QList<int> allAccounts()
    {
        QList<int> out;
        for (const QString &k : f.dump(QStringLiteral("select LS_NPP from T_LS order by LS_NPP")))
            out << k.toInt();
        return out;
    }
    // Every count the recount writes, of every account and share.
    QStringList everyCount()
    {
        return f.dump(QStringLiteral("select LS_NPP, LS_KPROG, LS_KVPROG, LS_KVVIB, LS_KPROG_DOLI, LS_KVPROG_DOLI, "
                                     "LS_KVVIB_DOLI, LS_KPROG_ALL, LS_KVPROG_ALL, LS_KVVIB_ALL from T_LS order by 1"))
            + f.dump(QStringLiteral("select DOLI_NPP, DOLI_NOMLS_ID, DOLI_PPROG, DOLI_VPROG, DOLI_VVIB from T_DOLI "
                                    "order by 1"));
    }
    // `n` accounts of two residents each, every fifth with a share holding
    // one of them.
    void plainOffice(int n)
    {
        fb::execute(*f.main,
                    QStringLiteral("execute block (N integer = ?, H integer = ?) as "
                                   "declare i integer = 0; declare a integer; declare s integer; begin "
                                   "while (i < N) do begin "
                                   "insert into T_LS (LS_ADRES_ID) values (:H) returning LS_NPP into :a; "
                                   "s = -1; "
                                   "if (mod(i, 5) = 0) then "
                                   "insert into T_DOLI (DOLI_NOMLS_ID) values (:a) returning DOLI_NPP into :s; "
                                   "insert into T_GILEC (GILEC_NOMLS_ID, GILEC_TIPPROG_ID) values (:a, 0); "
                                   "insert into T_GILEC (GILEC_NOMLS_ID, GILEC_TIPPROG_ID, GILEC_DOLI_ID) "
                                   "values (:a, mod(:i, 3), :s); "
                                   "i = i + 1; end end"),
                    {n, f.house});
    }

private slots:
    void init() { QVERIFY(f.open()); }
    void cleanup() { f.close(); }

    void accountSharesAndTotals()
    {
        int s = 0;
        const int a = office(&s);
        SelectGilecDoli_OK(*f.main, a);
        // LS_KPROG, LS_KVPROG, LS_KVVIB: the absent count among the permanent.
        QCOMPARE(f.counts(a), QStringLiteral("5|1|2"));
        // DOLI_PPROG, DOLI_VPROG, DOLI_VVIB.
        QCOMPARE(f.shareCounts(s), QStringLiteral("1|1|0"));
        QCOMPARE(sums(a), QStringLiteral("1|1|0|6|2|2"));
    }

    void accountWithoutSharesTakesItsOwnCounts()
    {
        const int a = f.account();
        f.resident(a, 0);
        f.resident(a, 2);
        // Stale sums from shares since removed.
        f.exec(QStringLiteral("update T_LS set LS_KPROG_DOLI = 4, LS_KVPROG_DOLI = 3, LS_KVVIB_DOLI = 2, "
                              "LS_KPROG_ALL = 9 where LS_NPP = ?"),
               {a});
        SelectGilecDoli_OK(*f.main, a);
        QCOMPARE(f.counts(a), QStringLiteral("2|0|1"));
        QCOMPARE(sums(a), QStringLiteral("0|0|0|2|0|1"));
    }

    void residentsOfOtherAccountsAndLeftOnesDoNotCount()
    {
        int s = 0;
        const int a = office(&s);
        const int b = f.account();
        f.resident(b, 0);
        f.resident(a, 3);          // left
        f.resident(a, 0, -1, 1);   // archived
        f.resident(a, 0, s, 1);    // archived, of the share
        SelectGilecDoli_OK(*f.main, a);
        QCOMPARE(f.counts(a), QStringLiteral("5|1|2"));
        QCOMPARE(f.shareCounts(s), QStringLiteral("1|1|0"));
        QCOMPARE(sums(a), QStringLiteral("1|1|0|6|2|2"));
        QCOMPARE(f.counts(b), QStringLiteral("0|0|0"));
    }

    // The recount of one account reads the account's residents, not the
    // office's: beside 60,000 residents of another account outside shares it
    // fetches as many pages as beside 20,000 (the full recalculation
    // recounts every account, so a read that grows with the office grows the
    // run with its square).
    void recountReadsTheAccountNotTheOffice()
    {
        const int a = office();
        const int b = f.account();
        auto crowd = [&](int residents) {
            fb::execute(*f.main,
                        QStringLiteral("execute block (B integer = ?, N integer = ?) as declare i integer = 0; begin "
                                       "while (i < N) do begin "
                                       "insert into T_GILEC (GILEC_NOMLS_ID, GILEC_TIPPROG_ID) values (:B, 0); "
                                       "i = i + 1; end end"),
                        {b, residents});
            recountFetches(a); // the statements prepared, the metadata loaded
            return recountFetches(a);
        };
        const qint64 some = crowd(20000);
        const qint64 many = crowd(40000);
        QVERIFY2(many <= some + 10, qPrintable(QStringLiteral("%1 page fetches beside 60,000 residents, %2 beside 20,000")
                                                   .arg(many)
                                                   .arg(some)));
        QCOMPARE(f.counts(a), QStringLiteral("5|1|2"));
    }

    // The recount of a run over all accounts writes, batch by batch, every
    // count the recount of each account writes: archived, left and
    // share-less residents, a share key of another account's share, shares
    // without residents, counts left NULL or stale, and counts already right
    // (the batches of two split the accounts anywhere).
    void theRunOverAllAccountsWritesWhatEachAccountsRecountWrites()
    {
        int s = 0;
        const int a = office(&s);
        const int b = f.account();
        const int bs = f.share(b);
        f.share(b); // no residents
        f.resident(b, 2, bs);
        f.resident(b, 2);
        f.resident(b, 1, bs, 1);           // archived
        f.resident(b, 0, s);               // the share of account a
        const int c = f.account();
        f.resident(c, 3);                  // left
        f.resident(c, 0, -7);              // outside shares
        f.exec(QStringLiteral("update T_GILEC set GILEC_DOLI_ID = null where GILEC_NPP = ?"), {f.resident(c, 0)});
        f.exec(QStringLiteral("update T_GILEC set GILEC_TIPPROG_ID = null where GILEC_NPP = ?"), {f.resident(c, 1)});
        f.account();                       // no residents at all
        const int d = f.account();
        f.share(d);
        f.resident(d, 1);
        for (const int acc : allAccounts())
            SelectGilecDoli_OK(*f.main, acc);
        // Stale counts on every other account and share, the rest right.
        auto stale = [&] {
            f.exec(QStringLiteral("update T_LS set LS_KPROG = 9, LS_KVPROG = null, LS_KVVIB_DOLI = 4, LS_KPROG_ALL = null "
                                  "where mod(LS_NPP, 2) = 1"));
            f.exec(QStringLiteral("update T_DOLI set DOLI_PPROG = null, DOLI_VVIB = 3 where mod(DOLI_NPP, 2) = 0"));
            return everyCount();
        };
        const QStringList before = stale();
        for (const int acc : allAccounts())
            SelectGilecDoli_OK(*f.main, acc);
        const QStringList eachAccount = everyCount();
        QVERIFY(eachAccount != before);
        QCOMPARE(stale(), before);
        QList<int> done;
        recountResidents(*f.main, allAccounts(), [&](int n) { done << n; }, 2);
        QCOMPARE(everyCount(), eachAccount);
        QCOMPARE(done, (QList<int>{2, 4, 5}));
        QCOMPARE(f.counts(b), QStringLiteral("1|0|1"));
        QCOMPARE(sums(b), QStringLiteral("1|0|1|2|0|2"));
        QCOMPARE(f.counts(c), QStringLiteral("1|0|0"));
        QCOMPARE(sums(a), QStringLiteral("1|1|0|6|2|2"));
    }

    // The run over all accounts rewrites nothing that is right and reads
    // the office once, not once per account: a second run updates no record,
    // and four times the accounts fetch at most about four times the pages.
    void theRunOverAllAccountsWritesOnlyWhatChanged()
    {
        plainOffice(300);
        recountResidents(*f.main, allAccounts());
        const qint64 before = updates();
        recountResidents(*f.main, allAccounts());
        QCOMPARE(updates() - before, qint64(0));

        auto runFetches = [&] {
            const QList<int> list = allAccounts();
            // The new accounts' counts written, then their old versions
            // collected: the run measured reads the office as it stands.
            recountResidents(*f.main, list);
            recountResidents(*f.main, list);
            const qint64 from = fetches();
            recountResidents(*f.main, list);
            return fetches() - from;
        };
        const qint64 small = runFetches();
        plainOffice(900);
        const qint64 large = runFetches();
        QVERIFY2(large <= 4 * small + small / 4,
                 qPrintable(QStringLiteral("%1 page fetches for 1,200 accounts, %2 for 300").arg(large).arg(small)));
    }

    void everyAccountIsRecountedWithProgress()
    {
        const int a = office();
        const int b = f.account();
        f.resident(b, 1);
        QList<QPair<int, int>> steps;
        QCOMPARE(recountAllAccounts(*f.main, [&](int done, int total) { steps << qMakePair(done, total); }), 2);
        QCOMPARE(steps, (QList<QPair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
        QCOMPARE(sums(a), QStringLiteral("1|1|0|6|2|2"));
        QCOMPARE(sums(b), QStringLiteral("0|0|0|0|1|0"));
    }

    void menuCommandRecountsUnderTheProgressWindow()
    {
        const int a = office();
        const int b = f.account();
        f.resident(b, 0);
        app().IBDatabase1.close();
        app().IBDatabase1.setDatabaseName(f.set->mainPath());
        app().IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
        app().IBDatabase1.open();
        // Neither asks nor refuses in an archive database.
        app().ArchiveMode = true;
        registerRecountAndShareWindows();
        QVERIFY(windows::isRegistered(QStringLiteral("Jil1")));
        int maximum = -1;
        bool shownDuring = false;
        // The window is looked at while the command runs: it is shown with
        // one step fewer than accounts.
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (AGauge()->isVisible()) {
                shownDuring = true;
                maximum = AGauge()->gauge->maximum();
            }
        });
        probe.start(0);
        QVERIFY(windows::open(QStringLiteral("Jil1")));
        probe.stop();
        app().ArchiveMode = false;
        QVERIFY(!AGauge()->isVisible());
        if (shownDuring)
            QCOMPARE(maximum, 1);
        QCOMPARE(sums(a), QStringLiteral("1|1|0|6|2|2"));
        QCOMPARE(sums(b), QStringLiteral("0|0|0|1|0|0"));
        app().IBDatabase1.close();
    }
};

QTEST_MAIN(TestResidentRecount)
#include "tst_residentrecount.moc"
