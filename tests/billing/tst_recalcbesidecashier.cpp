// The full recalculation, each way it is run, beside a cashier on a Firebird
// server: another user's transaction holding an account's closing balances
// or charges (as a payment's rebuild of the account does) makes the run wait
// and go on once it is over, or, held for good, give up with the month as it
// was and say so; a cashier saving payments while the run works never
// spreads one over emptied charges, every payment is booked once, and the
// charges and the ledger come out as a quiet run's.
#include "accounts/residentrecount.h"
#include "dbtest.h"
#include "billing/fullrecalc.h"
#include "billing/fullrecalcwindows.h"
#include "billing/indexswitching.h"
#include "billing/rebuildamountsdue.h"
#include "billing/recalclock.h"
#include "engineoffice.h"
#include "tablerows.h"
#include "fbserver.h"
#include "payments/committedsave.h"
#include "payments/paymentstore.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/sessions.h"
#include "testsupport.h"
#include "waitguard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace {

const billing::LedgerPeriod kMarch{2, 2010, QStringLiteral("Март 2010")};
const QStringList kParams{QStringLiteral("lc_ctype=UTF8")};
constexpr int kAccounts = 24;

enum class Way { Full, Pipeline, Old };

using testsupport::scalarOf;

QStringList rowsOf(fb::Database &db, const QString &table, const QString &where = QString())
{
    return testsupport::tableRows(db, table, where);
}

using Hold = testsupport::RowHold;

// A cashier at another computer: payments of 10.00 spread over the account's
// services as the card spreads them, each told what the save was told.
struct Cashier {
    fb::Database main, nach;
    std::unique_ptr<payments::PaymentWriter> writer;
    int registerKey = 0;
    QStringList refused, notices;
    int emptySpreads = 0;
    QList<int> booked; // the payments' keys
    payments::SaveDialogue dialogue;

    Cashier(const QString &mainName, const QString &chargesName) : main(mainName), nach(chargesName)
    {
        for (fb::Database *d : {&main, &nach}) {
            d->setParams(testsupport::anotherProgram(kParams));
            d->open();
        }
        writer = std::make_unique<payments::PaymentWriter>(main, nach, kMarch);
        registerKey = int(scalarOf(main, QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_NOMPP, PAY_REESTR_DATE) "
                                                        "values ('7', '2010-03-20') returning PAY_REESTR_NPP")));
        dialogue.emptySpread = [this] { ++emptySpreads; };
        dialogue.chooseLine = [](const QStringList &) { return std::optional<int>(0); };
        dialogue.bookPenalty = [] { return false; };
        dialogue.refuse = [this](const QString &t) { refused << t; };
        dialogue.notice = [this](const QString &t) { notices << t; };
    }
    // One payment; true when it was booked.
    bool pay(int account)
    {
        payments::Payment p;
        p.registerKey = registerKey;
        p.account = account;
        p.month = kMarch.month0;
        p.year = kMarch.year;
        p.periodName = kMarch.name;
        p.amount = Decimal(1000, 2);
        p.slice = accounts::DueSlice{QString(), -1, -1, -1};
        p.date = QDate(2010, 3, 20);
        const payments::SaveResult r = writer->save(p, payments::MarkBook(), dialogue);
        if (r == payments::SaveResult::Saved)
            booked << p.npp;
        return r == payments::SaveResult::Saved;
    }
};

} // namespace

class TestRecalcBesideCashier : public QObject {
    Q_OBJECT
    testsupport::FirebirdServer server;
    std::unique_ptr<testsupport::TempDatabaseSet> m_prepared;
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;

    fb::Database &main() { return app().IBDatabase1; }
    fb::Database &nach() { return app().IBDatabaseNach; }
    QString mainName() const { return server.remoteName(m_set->mainPath()); }
    QString chargesName() const { return server.remoteName(m_set->chargesPath()); }

    QStringList charges()
    {
        return rowsOf(main(), QStringLiteral("T_NACHFULL")) + rowsOf(main(), QStringLiteral("T_LGPOTERIFULL"));
    }
    QStringList ledger()
    {
        QStringList out;
        for (const char *t : {"T_KOPLATE", "T_KOPLATEOPLAT"})
            out << rowsOf(nach(), QLatin1String(t));
        for (const char *t : {"T_SALDO_OUT", "T_LG_SALDO_OUT"})
            out << rowsOf(main(), QLatin1String(t));
        return out;
    }

    // The way run straight on the engine (the caller's thread).
    static void runEngine(Way way, billing::FullRecalc &engine)
    {
        switch (way) {
        case Way::Full:
            engine.RecalcAllAccountsFull();
            break;
        case Way::Pipeline:
            engine.pernach_begin(true);
            engine.pernachnewnew(engine.accounts(), true);
            engine.pernach_end(true);
            break;
        case Way::Old:
            // As the menu runs it: the indexes switched off where nobody
            // else is attached.
            engine.IndexSwitching = true;
            engine.RecalcAllAccountsOld();
            break;
        }
    }
    // The way as its menu command runs it.
    static bool runCommand(Way way)
    {
        switch (way) {
        case Way::Full:
            return billing::runRecalcAllAccountsFull();
        case Way::Pipeline:
            return billing::runRecalcPipeline();
        case Way::Old:
            return billing::runRecalcAllAccountsOld();
        }
        return false;
    }
    void quietRun(Way way)
    {
        billing::FullRecalc engine;
        runEngine(way, engine);
    }
    // A rate changed since the last run: the next run's charges differ.
    void changeRate()
    {
        fb::execute(main(), QStringLiteral("update T_STAVKI set STAVKI_TARIF = STAVKI_TARIF + 1.07 "
                                           "where STAVKI_ID = 1 and STAVKI_USLUG_ID = 1"));
    }
    int firstAccount() { return int(scalarOf(main(), QStringLiteral("select min(LS_NPP) from T_LS"))); }
    // The record waits an attachment has begun so far (the server counts a
    // wait for another transaction's row when it begins).
    static qint64 recordWaits(fb::Database &probe, qint64 attachment)
    {
        return scalarOf(probe, QStringLiteral("select coalesce(sum(r.MON$RECORD_WAITS), 0) from MON$ATTACHMENTS a "
                                              "join MON$RECORD_STATS r on r.MON$STAT_ID = a.MON$STAT_ID "
                                              "where a.MON$ATTACHMENT_ID = ?"),
                        {attachment});
    }
    // The account's number as the messages give it.
    QString numberOf(int account)
    {
        const QString n = rowsOf(main(), QStringLiteral("T_LS"), QStringLiteral("where LS_NPP = %1").arg(account))
                              .first()
                              .section(QStringLiteral("LS_NOMLS="), 1)
                              .section('|', 0, 0)
                              .trimmed();
        return n.isEmpty() || n == QLatin1String("<null>") ? QString::number(account) : n;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_FIREBIRD_SERVER(server);
        billing::registerFullRecalc();
        accounts::registerRecountAndShareWindows();
        m_prepared = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_prepared->isValid());
        fb::Database db(m_prepared->mainPath());
        db.setParams(kParams);
        db.open();
        fb::execute(db, QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = ?, GLOBAL_SETTINGS_YEAR = ?"),
                    {kMarch.month0, kMarch.year});
        testsupport::installEngineOffice(db, kAccounts);
        db.close();
    }
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>(m_prepared->folder());
        QVERIFY(m_set->isValid());
        testsupport::openAppSet({server.remoteName(m_set->mainPath()), server.remoteName(m_set->chargesPath()),
                                 server.remoteName(m_set->calcPath())},
                                kMarch);
        // Short waits: a hold the test keeps is given up after two of them.
        billing::recalcWaiting() = billing::RecalcWaiting{1, 2, {}};
        formRichText()->clearLines();
        // The month as the last run left it.
        quietRun(Way::Full);
    }
    void cleanup()
    {
        billing::recalcWaiting() = billing::RecalcWaiting();
        formRichText()->hide();
        app().closeConnections();
        m_set.reset();
    }

    // Another user's transaction holds one account's rows at the step where
    // the run replaces them. Released after the run met it (committed or
    // undone), the run waits and goes on: its charges and ledger are a quiet
    // run's. Held for good, the run gives up: "Начисления не изменены: "
    // naming the account, and the month is as it was.
    void aHeldAccountIsWaitedForOrTheMonthStaysAsItWas_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("hold");
        QTest::addColumn<QString>("release");
        const QString balances = QStringLiteral("delete from T_SALDO_OUT where SALDO_OUT_NOMLS_ID = ?");
        const QString chargesHold = QStringLiteral("update T_NACHFULL set NACHFULL_SUMMA = NACHFULL_SUMMA "
                                                   "where NACHFULL_NOMLS_ID = ?");
        const struct {
            const char *name;
            Way way;
        } ways[] = {{"full", Way::Full}, {"pipeline", Way::Pipeline}, {"old", Way::Old}};
        for (const auto &w : ways) {
            QTest::newRow(QByteArray(w.name) + ", balances, committed") << int(w.way) << balances << "commit";
            QTest::newRow(QByteArray(w.name) + ", charges, undone") << int(w.way) << chargesHold << "rollback";
            QTest::newRow(QByteArray(w.name) + ", balances, kept") << int(w.way) << balances << "keep";
            QTest::newRow(QByteArray(w.name) + ", charges, kept") << int(w.way) << chargesHold << "keep";
        }
    }
    void aHeldAccountIsWaitedForOrTheMonthStaysAsItWas()
    {
        QFETCH(int, way);
        QFETCH(QString, hold);
        QFETCH(QString, release);
        const Way w = Way(way);
        const QStringList before = charges(), ledgerBefore = ledger();
        changeRate();
        const int account = firstAccount();
        QString number = rowsOf(main(), QStringLiteral("T_LS"), QStringLiteral("where LS_NPP = %1").arg(account))
                             .first()
                             .section(QStringLiteral("LS_NOMLS="), 1)
                             .section('|', 0, 0)
                             .trimmed();
        if (number.isEmpty() || number == QLatin1String("<null>"))
            number = QString::number(account);
        Hold other(mainName());
        other.take(hold, account);
        QStringList met;
        billing::recalcWaiting().onLockWait = [&](const QString &step, int) {
            met << step;
            if (release == QLatin1String("commit"))
                other.commit();
            else if (release == QLatin1String("rollback"))
                other.rollback();
        };
        msg::Script script;
        const bool done = runCommand(w);
        other.rollback();
        if (release == QLatin1String("keep")) {
            QVERIFY(!done);
            QCOMPARE(met.size(), 1); // waited twice, then gave up
            QCOMPARE(script.texts().size(), 1);
            const QString text = script.texts().first();
            QVERIFY2(text.startsWith(billing::kRecalcUnchangedText + QStringLiteral("л/с %1 сейчас сохраняет другой "
                                                                                    "пользователь")
                                                                         .arg(number)),
                     qPrintable(text));
            QCOMPARE(charges(), before);
            QCOMPARE(ledger(), ledgerBefore);
            QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Free);
            return;
        }
        QVERIFY2(done, qPrintable(script.texts().join('\n')));
        QVERIFY(!met.isEmpty());
        // Done (followed by what it could not charge, where the set lacks something).
        const QStringList told = script.texts();
        QVERIFY2(std::any_of(told.cbegin(), told.cend(),
                             [](const QString &t) { return t.startsWith(billing::kRecalcDoneText); }),
                 qPrintable(told.join('\n')));
        const QStringList got = charges(), gotLedger = ledger();
        QVERIFY(got != before);
        quietRun(w);
        QCOMPARE(got, charges());
        QCOMPARE(gotLedger, ledger());
    }

    // A cashier's rebuild of one account stands inside its transaction (the
    // account's closing balances and marks deleted, not committed) when the
    // run comes to those rows. The run waits for it: the cashier goes on and
    // commits while a statement of the run waits for his rows (which are then
    // gone), or once the run's wait window has named the account and the
    // cashier; the run goes over what the cashier left and ends done, with a
    // quiet run's charges and ledger.
    void aCashiersRebuildCommittedWhileTheRunWaitsIsWaitedFor_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("onceNamed");
        const struct {
            const char *name;
            Way way;
        } ways[] = {{"full", Way::Full}, {"pipeline", Way::Pipeline}, {"old", Way::Old}};
        for (const auto &w : ways) {
            QTest::newRow(QByteArray(w.name) + ", while waiting") << int(w.way) << false;
            QTest::newRow(QByteArray(w.name) + ", once named") << int(w.way) << true;
        }
    }
    void aCashiersRebuildCommittedWhileTheRunWaitsIsWaitedFor()
    {
        QFETCH(int, way);
        QFETCH(bool, onceNamed);
        const Way w = Way(way);
        changeRate();
        const int account = firstAccount();
        Cashier cashier(mainName(), chargesName());
        {
            fb::StoredProc sp(&cashier.main);
            const int user = sessions::addUser(sp, QStringLiteral("Кассир Петрова"), QStringLiteral("Кассир"),
                                               QStringLiteral("petrova"), QStringLiteral("1"));
            QCOMPARE(sessions::enter(cashier.main, user, false), sessions::Entry::Entered);
        }
        std::mutex m;
        std::condition_variable cv;
        bool standing = false, goOn = false;
        billing::RebuildAmountsDue rebuild(cashier.main, cashier.nach, kMarch);
        rebuild.beforeLine = [&](int) {
            std::unique_lock<std::mutex> lock(m);
            if (standing)
                return;
            standing = true;
            cv.notify_all();
            cv.wait(lock, [&] { return goOn; });
        };
        QString saveFailure;
        QThread *saver = QThread::create([&] {
            try {
                rebuild.run(account, false);
            } catch (const std::exception &e) {
                saveFailure = QString::fromUtf8(e.what());
            }
        });
        saver->start();
        {
            std::unique_lock<std::mutex> lock(m);
            QVERIFY(cv.wait_for(lock, std::chrono::milliseconds(testsupport::waitGuardMs), [&] { return standing; }));
        }
        // Either one wait far longer than the test, or many short ones: the
        // run must wait the save out, never give up on it.
        billing::recalcWaiting() = onceNamed ? billing::RecalcWaiting{1, 600, {}} : billing::RecalcWaiting{600, 2, {}};
        const QString named = QStringLiteral("л/с %1 сохраняет пользователь Кассир Петрова").arg(numberOf(account));
        const qint64 runAttachment = scalarOf(main(), QStringLiteral("select current_connection from rdb$database"));
        fb::Database probe(mainName());
        probe.setParams(kParams);
        probe.open();
        const qint64 waitsBefore = recordWaits(probe, runAttachment);
        billing::FullRecalc engine;
        QStringList shown;
        engine.stepText = [&](const QString &text) {
            std::lock_guard<std::mutex> lock(m);
            shown << text;
        };
        std::atomic<bool> over{false};
        QString failure;
        QThread *runner = QThread::create([&] {
            try {
                runEngine(w, engine);
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            over = true;
        });
        runner->start();
        const auto shownName = [&] {
            std::lock_guard<std::mutex> lock(m);
            return std::any_of(shown.cbegin(), shown.cend(), [&](const QString &t) { return t.contains(named); });
        };
        QElapsedTimer guard;
        guard.start();
        while (!over && (onceNamed ? !shownName() : recordWaits(probe, runAttachment) == waitsBefore)
               && guard.elapsed() < testsupport::waitGuardMs)
            QThread::msleep(20);
        QVERIFY2(!over, qPrintable(failure));
        {
            std::lock_guard<std::mutex> lock(m);
            goOn = true;
            cv.notify_all();
        }
        QVERIFY(saver->wait(testsupport::waitGuardMs));
        delete saver;
        QVERIFY2(saveFailure.isEmpty(), qPrintable(saveFailure));
        QVERIFY(runner->wait(testsupport::waitGuardMs));
        delete runner;
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // While it waited, the wait window said whose save it was.
        if (onceNamed)
            QVERIFY2(shownName(), qPrintable(shown.join('\n')));
        const QStringList got = charges(), gotLedger = ledger();
        quietRun(w);
        QCOMPARE(got, charges());
        QCOMPARE(gotLedger, ledger());
    }

    // The old way beside a cashier's attachment keeps the charges database's
    // indexes on and says so; alone it switches them off and on again. Either
    // way none is left off.
    void theOldWaySwitchesIndexesOnlyWhenNobodyElseIsAttached()
    {
        for (bool beside : {true, false}) {
            std::unique_ptr<Cashier> cashier;
            if (beside)
                cashier = std::make_unique<Cashier>(mainName(), chargesName());
            billing::FullRecalc engine;
            engine.IndexSwitching = true;
            QStringList log;
            std::optional<QStringList> offDuringRun;
            engine.log = [&](const QString &line) { log << line; };
            // The progress of the rebuild of the ledger, the step the indexes
            // are switched around, is its last.
            int calls = 0;
            engine.progress = [&](int, int) {
                ++calls;
                offDuringRun = billing::inactiveIndexes(nach());
            };
            try {
                engine.RecalcAllAccountsOld();
            } catch (const std::exception &e) {
                QFAIL(qPrintable(QStringLiteral("%1: %2").arg(beside ? "beside" : "alone", QString::fromUtf8(e.what()))));
            }
            QVERIFY(calls > 0);
            QVERIFY(offDuringRun);
            QCOMPARE(offDuringRun->isEmpty(), beside);
            QCOMPARE(log.contains(QStringLiteral("Индексы таблиц Nach остаются активными: с базой работают другие "
                                                 "пользователи")),
                     beside);
            QVERIFY(billing::inactiveIndexes(nach()).isEmpty());
            QVERIFY(billing::switchedOffIndexes(nach()).isEmpty());
        }
    }

    // An area typed as 9 999 999 999 m² makes the account's charge too big
    // for its column: each way fails undone, and says which account and what to
    // check in words; the server's text goes to the error log, never to the
    // message (nor to what the month change, which runs the full way before
    // it closes the month, is told).
    void anAccountWhoseChargeDoesNotFitIsNamedInWords_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("full") << int(Way::Full);
        QTest::newRow("pipeline") << int(Way::Pipeline);
        QTest::newRow("old") << int(Way::Old);
    }
    void anAccountWhoseChargeDoesNotFitIsNamedInWords()
    {
        QFETCH(int, way);
        const Way w = Way(way);
        QTemporaryDir logs;
        app().DbFolder = logs.path();
        const QStringList before = charges();
        const QList<int> keys = [&] {
            billing::FullRecalc e;
            return e.accounts();
        }();
        const int account = keys[keys.size() / 2];
        fb::execute(main(), QStringLiteral("update T_LS set LS_OP = 9999999999, LS_GP = 9999999999 where LS_NPP = ?"),
                    {account});
        msg::Script script;
        QString why;
        const bool done = w == Way::Full ? billing::runRecalcAllAccountsFull(&why) : runCommand(w);
        app().DbFolder.clear();
        QVERIFY(!done);
        QCOMPARE(script.texts().size(), 1);
        const QString text = script.texts().first();
        const QString words = QStringLiteral("л/с %1: начисление").arg(numberOf(account));
        QVERIFY2(text.startsWith(billing::kRecalcUnchangedText + words), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("не помещается: проверьте площадь 9 999 999 999 м²")), qPrintable(text));
        for (const QString &server : {QStringLiteral("overflow"), QStringLiteral("procedure"), QStringLiteral("RASHET")})
            QVERIFY2(!text.contains(server, Qt::CaseInsensitive), qPrintable(text));
        if (w == Way::Full)
            QCOMPARE(billing::kRecalcUnchangedText + why, text);
        QFile log(errorlog::filePath(logs.path()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("RASHET_NACH"));
        QCOMPARE(charges(), before);
    }

    // A cashier saves payments while the run works, some of them while the
    // run stands inside its transaction after emptying the month's charges.
    // Beside the run no save writes the ledger: each is booked over the
    // amounts due as they stand (the charges database's ledger of the account
    // is untouched) and told that they follow the run, by its user; the run
    // counts them once its ledger is in. A second save to an account whose
    // amounts due still wait for the first is refused in the run's words, as
    // is, in the old way, any save while its ledger waits for its committed
    // charges; never a spread over emptied charges. Afterwards every payment
    // is booked once and the charges and ledger are a quiet run's.
    void paymentsSavedDuringTheRunAreBookedOnceOverWholeCharges_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("standAt");
        QTest::newRow("full") << int(Way::Full) << QStringLiteral("Выполенени zapisraspdola и zapisarhivenach_new");
        QTest::newRow("pipeline") << int(Way::Pipeline) << QStringLiteral("проставим период во всех л.с.");
        QTest::newRow("old") << int(Way::Old) << QString();
    }
    void paymentsSavedDuringTheRunAreBookedOnceOverWholeCharges()
    {
        QFETCH(int, way);
        QFETCH(QString, standAt);
        const Way w = Way(way);
        changeRate();
        const QList<int> accounts = [&] {
            billing::FullRecalc e;
            return e.accounts();
        }();
        Cashier cashier(mainName(), chargesName());
        const auto accountLedger = [&](int account) {
            return rowsOf(cashier.nach, QStringLiteral("T_KOPLATE"), QStringLiteral("where KOPLATE_NOMLS_ID = %1").arg(account))
                   + rowsOf(cashier.nach, QStringLiteral("T_KOPLATEOPLAT"),
                            QStringLiteral("where KOPLATEOPLAT_NOMLS_ID = %1").arg(account));
        };
        QList<QStringList> ledgerBefore;
        for (int i = 0; i < 3; ++i)
            ledgerBefore << accountLedger(accounts[i]);

        std::mutex m;
        std::condition_variable cv;
        bool standing = false, goOn = false, over = false;
        QString failure;
        billing::FullRecalc engine;
        // The run stands at its step (the old way: at its first account's
        // calculation) until the cashier has saved beside it.
        const auto stand = [&] {
            std::unique_lock<std::mutex> lock(m);
            if (standing)
                return;
            standing = true;
            cv.notify_all();
            cv.wait(lock, [&] { return goOn; });
        };
        engine.log = [&](const QString &line) {
            if (!standAt.isEmpty() && line == standAt)
                stand();
        };
        engine.progress = [&](int, int) {
            if (standAt.isEmpty())
                stand();
        };
        QThread *runner = QThread::create([&] {
            try {
                runEngine(w, engine);
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            std::lock_guard<std::mutex> lock(m);
            over = true;
            cv.notify_all();
        });
        runner->start();
        {
            std::unique_lock<std::mutex> lock(m);
            QVERIFY(cv.wait_for(lock, std::chrono::milliseconds(testsupport::waitGuardMs), [&] { return standing || over; }));
            QVERIFY2(standing, qPrintable(failure));
        }
        // Inside the run's transaction: each save is booked over the amounts
        // due as they stand, and the ledger is left to the run.
        billing::RecalcLockHolder run;
        QCOMPARE(billing::RecalcLock::state(cashier.main, &run), billing::RecalcLock::State::Held);
        QList<int> toPay;
        QSet<int> paidBeside;
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(cashier.pay(accounts[i]), qPrintable(cashier.refused.join('\n')));
            paidBeside << accounts[i];
            QCOMPARE(accountLedger(accounts[i]), ledgerBefore[i]);
        }
        const QList<int> bookedInside = cashier.booked;
        QCOMPARE(cashier.notices, QStringList(3, payments::rebuildAfterRunNotice(run)));
        {
            std::lock_guard<std::mutex> lock(m);
            goOn = true;
            cv.notify_all();
        }
        // Beside the rest of the run.
        int paid = 3;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m);
                if (over)
                    break;
            }
            const int account = accounts[paid % accounts.size()];
            const qsizetype refusedBefore = cashier.refused.size(), toldBefore = cashier.notices.size();
            if (!cashier.pay(account)) {
                toPay << account;
                // Only an account whose amounts due wait for its first
                // payment (or, in the old way, for the run's charges), and
                // in the run's words.
                QVERIFY(cashier.refused.size() > refusedBefore);
                const QString told = cashier.refused.last();
                if (w != Way::Old && billing::RecalcLock::state(cashier.main) == billing::RecalcLock::State::Held)
                    QVERIFY2(paidBeside.contains(account), qPrintable(told));
                QVERIFY2(told.startsWith(QStringLiteral("Пересчет начислений сейчас выполняет пользователь"))
                             || told.startsWith(QStringLiteral("Суммы к оплате этого л/с сейчас пересчитывает")),
                         qPrintable(told));
                // And it tells the cashier to save again, last.
                QVERIFY2(told.section(QLatin1Char('.'), -2).contains(QStringLiteral("овторите")), qPrintable(told));
            } else if (cashier.notices.size() > toldBefore) {
                // Booked beside the run: its amounts due wait for it.
                paidBeside << account;
            }
            ++paid;
        }
        QVERIFY(runner->wait(testsupport::waitGuardMs));
        delete runner;
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The run's ledger counts what was booked inside its transaction,
        // before any reader.
        for (int payment : bookedInside)
            QVERIFY(scalarOf(nach(), QStringLiteral("select count(*) from T_KOPLATEOPLAT where KOPLATEOPLAT_OPLATLS_ID = ?"),
                             {payment})
                    > 0);
        // The refused ones once the run is over.
        for (int account : std::as_const(toPay))
            QVERIFY(cashier.pay(account));
        QCOMPARE(cashier.emptySpreads, 0);
        QCOMPARE(cashier.booked.size(), paid);
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_OPLATLS where OPLATLS_PAY_REESTR_ID = ?"),
                          {cashier.registerKey}),
                 qint64(paid));
        QCOMPARE(scalarOf(main(), QStringLiteral("select cast(sum(OPLAT_SUMMA) as integer) from T_OPLAT where OPLAT_PAY_REESTR_ID = ?"),
                          {cashier.registerKey}),
                 qint64(paid) * 10);
        // What the lists rebuild before they show the accounts, then the
        // month against a quiet run's.
        cashier.writer->finishWaitingRebuilds();
        const QStringList got = charges(), gotLedger = ledger();
        quietRun(w);
        QCOMPARE(got, charges());
        QCOMPARE(gotLedger, ledger());
    }

    // Each account's closing balance per service against its opening
    // balance, charges, payments and benefits: the rows where
    // closing <> opening + charges - payments - benefits.
    QStringList unbalanced()
    {
        return testsupport::dump(QStringLiteral(
            "select c.A || '|' || c.U || ': ' || c.CLOSING || ' <> ' || c.OPENING || ' + ' || c.CHARGES "
            "  || ' - ' || c.PAID || ' - ' || c.BENEFITS "
            "from (select a.LS_NPP as A, u.USLUG_NPP as U, "
            "  coalesce((select sum(SALDO_OUT_SUMMA) from T_SALDO_OUT where SALDO_OUT_NOMLS_ID = a.LS_NPP "
            "    and SALDO_OUT_USLUG_ID = u.USLUG_NPP), 0) as CLOSING, "
            "  coalesce((select sum(SALDO_IN_SUMMA) from T_SALDO_IN where SALDO_IN_NOMLS_ID = a.LS_NPP "
            "    and SALDO_IN_USLUG_ID = u.USLUG_NPP), 0) as OPENING, "
            "  coalesce((select sum(NACHFULL_SUMMA) from T_NACHFULL where NACHFULL_NOMLS_ID = a.LS_NPP "
            "    and NACHFULL_USLUG_ID = u.USLUG_NPP), 0) as CHARGES, "
            "  coalesce((select sum(OPLAT_SUMMA) from T_OPLAT where OPLAT_NOMLS_ID = a.LS_NPP "
            "    and OPLAT_USLUG_ID = u.USLUG_NPP), 0) as PAID, "
            "  coalesce((select sum(LGPOTERIFULL_SUMMA) from T_LGPOTERIFULL where LGPOTERIFULL_NOMLS_ID = a.LS_NPP "
            "    and LGPOTERIFULL_USLUG_ID = u.USLUG_NPP), 0) as BENEFITS "
            "  from T_LS a cross join S_USLUG u) c "
            "where c.CLOSING <> c.OPENING + c.CHARGES - c.PAID - c.BENEFITS "
            "order by c.A, c.U"),
                                 {}, &main());
    }

    // A cashier saves payments throughout the run, each way it runs, also
    // after its work is done and before it lets its lock go (as the menu's
    // command holds it while it ends): each save beside the run is told that
    // the account's amounts due will be recalculated once the run is over,
    // and so they are. At the run's end every account of every service
    // closes at its opening balance plus its charges less its payments and
    // benefits, nothing waits, and the ledger is what a rebuild gives.
    void aCashierSavingThroughoutTheRunFindsEveryAccountClosedWithHisPayments_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("full") << int(Way::Full);
        QTest::newRow("pipeline") << int(Way::Pipeline);
        QTest::newRow("old") << int(Way::Old);
    }
    void aCashierSavingThroughoutTheRunFindsEveryAccountClosedWithHisPayments()
    {
        QFETCH(int, way);
        const Way w = Way(way);
        // A quiet month closes as it should.
        QCOMPARE(unbalanced(), QStringList());
        changeRate();
        const QList<int> accounts = [&] {
            billing::FullRecalc e;
            return e.accounts();
        }();
        Cashier cashier(mainName(), chargesName());
        std::mutex m;
        std::condition_variable cv;
        bool workDone = false, lateSaved = false, over = false;
        QString failure;
        billing::FullRecalc engine;
        QThread *runner = QThread::create([&] {
            try {
                // As the command holds the lock around the engine's work.
                billing::RecalcLock command(main(), QStringLiteral("Пересчитать начисления всех л.с"));
                runEngine(w, engine);
                std::unique_lock<std::mutex> lock(m);
                workDone = true;
                cv.notify_all();
                cv.wait(lock, [&] { return lateSaved; });
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            std::lock_guard<std::mutex> lock(m);
            over = true;
            cv.notify_all();
        });
        const std::unique_ptr<QThread> ownRunner(runner);
        runner->start();
        // Whatever ends the cashier's day (a failed check too), the run is let
        // go and waited for, so no check leaves it holding the lock.
        const auto letTheRunEnd = [&] {
            {
                std::lock_guard<std::mutex> lock(m);
                lateSaved = true;
                cv.notify_all();
            }
            runner->wait(testsupport::waitGuardMs);
        };
        struct AtExit {
            std::function<void()> work;
            ~AtExit() { work(); }
        } endRun{letTheRunEnd};
        // An account a save beside the run has marked waits for the run's
        // end, and another save on it is refused until then.
        const auto waiting = [&](int account) {
            return scalarOf(cashier.main,
                            QStringLiteral("select count(*) from T_REBUILD_WAIT where REBUILD_WAIT_NOMLS_ID = ?"),
                            {account}) > 0;
        };
        int paid = 0, late = 0, refusedLate = 0;
        QElapsedTimer day;
        day.start();
        for (int i = 0;; ++i) {
            QVERIFY2(day.elapsed() < testsupport::waitGuardMs, "the run never ended its work");
            bool done = false;
            {
                std::lock_guard<std::mutex> lock(m);
                if (over)
                    break;
                done = workDone;
            }
            int account = accounts[i % accounts.size()];
            if (done) {
                // After the run's work, before its end: an account not yet
                // waiting takes the payment and is told it follows the run;
                // once every one waits, a save is refused in words.
                const auto free = std::find_if(accounts.cbegin(), accounts.cend(), [&](int a) { return !waiting(a); });
                if (free != accounts.cend()) {
                    account = *free;
                } else {
                    const qsizetype refusedBefore = cashier.refused.size();
                    QVERIFY(!cashier.pay(account));
                    QCOMPARE(cashier.refused.size(), refusedBefore + 1);
                    QVERIFY2(cashier.refused.last().contains(QStringLiteral("ждут пересчета")),
                             qPrintable(cashier.refused.last()));
                    ++refusedLate;
                }
            }
            const qsizetype toldBefore = cashier.notices.size();
            if (done && late + refusedLate == 3)
                break;
            if (refusedLate > 0 || !cashier.pay(account))
                continue;
            ++paid;
            if (!done)
                continue;
            QCOMPARE(cashier.notices.size(), toldBefore + 1);
            QVERIFY2(cashier.notices.last().contains(QStringLiteral("будут пересчитаны после его окончания")),
                     qPrintable(cashier.notices.last()));
            if (++late == 3)
                break;
        }
        // The run may end now; the cashier's day goes on after it.
        letTheRunEnd();
        QVERIFY(runner->isFinished());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(late + refusedLate, 3);
        QVERIFY(paid > late);
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
        QCOMPARE(unbalanced(), QStringList());
        // The ledger is what the main database gives.
        const QStringList got = ledger();
        billing::RebuildAmountsDue(main(), nach(), kMarch).runBulk(accounts, 100, false);
        QCOMPARE(ledger(), got);
    }
};

int main(int argc, char **argv)
{
    QApplication qa(argc, argv);
    TestRecalcBesideCashier t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_recalcbesidecashier.moc"
