#include "reports/orgstatements.h"

#include "billing/moneyguard.h"
#include "platform/fbdb.h"
#include "reports/statementframe.h"
#include "selections/reportdialog.h"
#include "shell/appcontext.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace reports {

namespace {

// The test hook is called before each such number of staged rates.
constexpr int kAccountsPerBlock = 200;
// Accounts whose rates the reader hands over at a time: each such run of
// accounts is staged and written while the reader goes on. The first run is
// short, so that the writing starts soon.
constexpr int kAccountsFirstRun = 200;
constexpr int kAccountsPerRun = 1000;

// A run of accounts (keys above the previous run's last, up to `last`) and
// the rates found for them.
struct RateRun {
    int last = 0;
    int accounts = 0;
    QList<QPair<int, fb::Value>> rates;
};

// Reads every account's rate on a connection of its own, in key order, and
// hands them over run by run: the rates of the main database are read while
// the charges database writes the runs before them. Nothing of the data
// layer crosses threads; the connection, its transaction and statement
// belong to the reader's thread.
class RateReader {
public:
    RateReader(const QString &name, const QStringList &params)
    {
        m_thread = std::thread([this, name, params] { read(name, params); });
    }
    ~RateReader()
    {
        m_stop = true;
        m_cv.notify_all();
        m_thread.join();
    }
    // The next run; false when all were handed over. Rethrows the reader's
    // failure.
    bool next(RateRun &run)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_cv.wait(lock, [this] { return !m_runs.empty() || m_done; });
        if (!m_runs.empty()) {
            run = std::move(m_runs.front());
            m_runs.pop_front();
            return true;
        }
        if (m_failure)
            std::rethrow_exception(m_failure);
        return false;
    }

private:
    void read(const QString &name, const QStringList &params)
    {
        try {
            fb::Database db(name);
            db.setParams(params);
            db.open();
            {
                fb::Transaction tr(&db, {QStringLiteral("read"), QStringLiteral("read_committed"),
                                         QStringLiteral("rec_version")});
                fb::Query all(&db, &tr);
                // Every account with its rate in one statement: the same
                // call per account, without a round trip for each.
                all.setSql(QStringLiteral("select L.LS_NPP, R.TARIF_OSN from T_LS L "
                                          "left join RASHET_TARIF_TEHOB(L.LS_NPP, 0, 0, 1) R on 1 = 1 "
                                          "order by L.LS_NPP"));
                RateRun run;
                all.openEach([&](const QVector<fb::Value> &row) {
                    if (m_stop)
                        return; // the writer gave up: the rest is not wanted
                    run.last = int(row.at(0).toInt());
                    ++run.accounts;
                    if (!row.at(1).isNull())
                        run.rates.append({run.last, row.at(1)});
                    if (run.accounts == (m_handed == 0 ? kAccountsFirstRun : kAccountsPerRun)) {
                        ++m_handed;
                        hand(std::move(run));
                        run = RateRun();
                    }
                });
                if (run.accounts > 0)
                    hand(std::move(run));
                tr.commit();
            }
            db.close();
        } catch (...) {
            std::lock_guard<std::mutex> g(m_lock);
            m_failure = std::current_exception();
        }
        std::lock_guard<std::mutex> g(m_lock);
        m_done = true;
        m_cv.notify_all();
    }
    void hand(RateRun &&run)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_runs.push_back(std::move(run));
        m_cv.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<RateRun> m_runs;
    bool m_done = false;
    std::exception_ptr m_failure;
    std::atomic<bool> m_stop{false};
    int m_handed = 0; // the reader's own count of runs handed over
    std::thread m_thread;
};

} // namespace

TariffRefreshOutcome refreshSupplierTariffs(fb::Database &main, fb::Database &charges, const TariffRefreshRequest &r,
                                            const std::function<void(int written)> &beforeWrite)
{
    TariffRefreshOutcome out;
    fb::Transaction readMain(&main);
    readMain.setParams({QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version")});
    readMain.start();
    fb::Query current(&main, &readMain);
    current.setSql(QStringLiteral("select first 1 GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS "
                                  "order by GLOBAL_SETTINGS_NPP"));
    current.open();
    if (current.isEmpty()) {
        readMain.commit();
        return out;
    }
    const int month = int(current.field(0).toInt());
    const int year = int(current.field(1).toInt());
    const int index = year * 12 + month;

    // The rates go into the amounts due: the write is one guarded
    // transaction, the main database's announcement in it beside the lines,
    // so that it never writes beside another user's recalculation run (it is
    // refused before the rates are read) and a run waits for it.
    fb::Transaction write(&charges);
    write.addDatabase(&main);
    write.setParams(billing::moneyWriteParams());
    write.start();
    try {
        if (index >= r.firstIndex && index <= r.lastIndex) {
            billing::MoneyWrite guard(main, write);
            const billing::MoneyWrite::LeaveOnReturn leave(guard);
            QElapsedTimer clock;
            // The rates are staged on the server, then written into the
            // period's lines of the accounts from `from` to `to` in one pass
            // over them. The insert is prepared once and run per rate:
            // preparing a block of many inserts costs the engine far more
            // than running it (a block of 200 took some 50 ms to prepare,
            // more than the whole update of 10,000 accounts' lines).
            fb::Query stage(&charges, &write);
            stage.setSql(QStringLiteral("insert into TMP_TARIFPOST (TARIFPOST_NOMLS_ID, TARIFPOST_TARIF) values (?, ?)"));
            fb::Query pass(&charges, &write);
            pass.setSql(QStringLiteral("select N from DS_TARIFPOST_WRITE(?, ?, ?, ?)"));
            int staged = 0;
            const auto writeRun = [&](const QList<QPair<int, fb::Value>> &rates, int from, int to, bool last) {
                clock.restart();
                for (const auto &rate : rates) {
                    if (beforeWrite && staged % kAccountsPerBlock == 0)
                        beforeWrite(staged);
                    stage.setParam(0, rate.first);
                    stage.setParam(1, rate.second);
                    stage.exec();
                    ++staged;
                }
                out.stageNs += clock.nsecsElapsed();
                clock.restart();
                if (!rates.isEmpty()) {
                    if (beforeWrite && last)
                        beforeWrite(staged);
                    pass.setParam(0, month);
                    pass.setParam(1, year);
                    pass.setParam(2, from);
                    pass.setParam(3, to);
                    pass.open();
                    out.rows += int(pass.field(0).toInt());
                }
                out.writeNs += clock.nsecsElapsed();
            };
            if (r.listedOnly) {
                // The user's list, then the procedure per listed account.
                clock.start();
                QList<int> accounts;
                fb::Query listed(&charges, &write);
                listed.setSql(QStringLiteral("select distinct OTBORLS_REPORT_NOMLS_ID from T_OTBORLS_REPORT "
                                             "where OTBORLS_REPORT_USER_ID = ? order by 1"));
                listed.setParam(0, r.userId);
                listed.openEach([&](const QVector<fb::Value> &row) { accounts << int(row.at(0).toInt()); });
                out.readNs = clock.nsecsElapsed();
                clock.restart();
                // One rate an account; none when the procedure gives no row.
                QList<QPair<int, fb::Value>> rates;
                fb::Query rate(&main, &readMain);
                rate.setSql(QStringLiteral("select TARIF_OSN from RASHET_TARIF_TEHOB(?, 0, 0, 1)"));
                for (int account : accounts) {
                    rate.setParam(0, account);
                    rate.open();
                    ++out.accounts;
                    if (!rate.isEmpty() && !rate.field(0).isNull())
                        rates.append({account, rate.field(0)});
                }
                rate.close();
                out.rateNs = clock.nsecsElapsed();
                writeRun(rates, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), true);
            } else {
                // Every account: read on a connection of its own, run by
                // run, each run written as it comes.
                RateReader reader(main.databaseName(), main.params());
                RateRun run;
                int from = std::numeric_limits<int>::min();
                QElapsedTimer waited;
                waited.start();
                while (reader.next(run)) {
                    out.rateNs += waited.nsecsElapsed();
                    out.accounts += run.accounts;
                    writeRun(run.rates, from, run.last, false);
                    from = run.last + 1;
                    waited.restart();
                }
                out.rateNs += waited.nsecsElapsed();
                if (beforeWrite && staged > 0)
                    beforeWrite(staged);
            }
            stage.close();
            pass.close();
        }
        write.commit();
    } catch (...) {
        fb::rollbackQuietly(write);
        fb::rollbackQuietly(readMain);
        throw;
    }
    readMain.commit();
    return out;
}

namespace {

StatementCommand orgRow(const char *item, const char *procedure, const char *templ, bool refresh)
{
    StatementCommand c;
    c.item = QString::fromLatin1(item);
    c.dialog = QStringLiteral("AViborPeriod");
    c.procedure = QString::fromLatin1(procedure);
    c.twin = c.procedure + QStringLiteral("_N");
    c.periodArgs = PeriodArgs::Range;
    c.templateName = QString::fromLatin1(templ);
    c.organisation = true;
    if (refresh)
        c.afterDialog = [](StatementRun &run) {
            if (!run.dialog)
                return;
            TariffRefreshRequest req;
            req.firstIndex = run.dialog->fromIndex();
            req.lastIndex = run.dialog->toIndex();
            req.userId = app().CurrentUserId;
            req.listedOnly = run.selectionKey != 0;
            try {
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                struct Restore {
                    ~Restore() { QGuiApplication::restoreOverrideCursor(); }
                } restore;
                refreshSupplierTariffs(app().IBDatabase1, app().IBDatabaseNach, req);
            } catch (const billing::RecalcLockBusy &busy) {
                // Another user's run is rebuilding the lines: no statement
                // of tariffs half refreshed, the run named instead.
                billing::tellRefusal(busy);
                run.stop = true;
            }
        };
    return c;
}

} // namespace

void registerOrgStatementCommands()
{
    registerStatement(orgRow("N109", "SVOD_KOPLATE_USLUGPOST_MIN_HW", "svodkoplatepouslpost_min_hw.frf", false));
    registerStatement(orgRow("N111", "SVOD_KOPLATE_USLUGPOST_MINGW2", "svodkoplatepouslpost_min_gw.frf", false));
    registerStatement(orgRow("N113", "SVOD_KOPLATE_USLUG_MIN_NEW2", "svodkoplatepouslugamdohod_min_new2.frf", true));
    registerStatement(orgRow("N133", "SVOD_KOPLATE_USLUG_MIN", "svodkoplatepouslugamdohod_min_new.frf", true));
}

} // namespace reports
