#include "fullrecalc.h"

#include "indexswitching.h"
#include "saveholders.h"
#include "waitingrebuilds.h"
#include "platform/fbbeside.h"
#include "platform/fbhelpers.h"
#include "platform/schema.h"
#include "shell/appcontext.h"
#include "shell/textservices.h"

#include <QSet>
#include <QThread>
#include <algorithm>
#include <QTime>

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <optional>
#include <utility>

namespace billing {

RecalcHooks &recalcHooks()
{
    static RecalcHooks hooks;
    return hooks;
}

RecalcWaiting &recalcWaiting()
{
    static RecalcWaiting w;
    return w;
}

RecalcPeriod &recalcPeriod()
{
    static RecalcPeriod p;
    return p;
}

const QStringList &bufferTables()
{
    static const QStringList tables{QStringLiteral("T_LS_BUFFER"), QStringLiteral("T_KOPLATEOPLAT_BUFFER"),
                                    QStringLiteral("T_KOPLATE_BUFFER"), QStringLiteral("T_PENI_BUFFER"),
                                    QStringLiteral("T_PENI_NACH_BUFFER")};
    return tables;
}

QString recalcElapsedText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s / 60) % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
}

namespace {


// The emptying statements of the buffers, in the order the steps run them.
const QStringList &bufferDeletes()
{
    static const QStringList sql{QStringLiteral(" DELETE FROM t_ls_buffer "),
                                 QStringLiteral(" DELETE FROM T_KOPLATEOPLAT_BUFFER "),
                                 QStringLiteral(" DELETE FROM T_KOPLATE_BUFFER "),
                                 QStringLiteral(" DELETE FROM T_PENI_NACH_BUFFER "),
                                 QStringLiteral(" DELETE FROM T_PENI_BUFFER ")};
    return sql;
}

// The charges database's procedures that delete one account's ledger of a
// period: the procedure, its account parameter and the prefix of its period
// parameters.
struct AccountLedgerDelete {
    const char *proc, *account, *prefix;
};
const QList<AccountLedgerDelete> &accountLedgerDeletes()
{
    static const QList<AccountLedgerDelete> deletes{{"T_LS_DLS", "LS_NPP", ""},
                                                    {"T_KOPLATE_DLS", "NOMLS_ID", ""},
                                                    {"T_KOPLATEOPLAT_DLS", "NOMLS_ID", ""},
                                                    {"T_PENI_NACH_DLS", "PENI_NACH_NOMLS_ID", "PENI_NACH_"},
                                                    {"T_PENI_DLS", "NOMLS_ID", ""}};
    return deletes;
}

// The charges database's ledger of a period (month from 0, year) deleted in
// `tr`, before the transfer puts the period's new rows in.
void deletePeriodLedger(fb::Database &charges, fb::Transaction &tr, const fb::Value &month, const fb::Value &year)
{
    for (const char *p : {"T_LS_DLSA", "T_KOPLATE_DLSA", "T_KOPLATEOPLAT_D_ALLMONTH", "T_PENI_DLSA", "T_PENI_NACH_DLSA"}) {
        const QString prefix = qstrcmp(p, "T_PENI_NACH_DLSA") == 0 ? QStringLiteral("PENI_NACH_") : QString();
        fb::StoredProc sp(&charges, &tr);
        sp.setProcName(QLatin1String(p));
        sp.setParam(prefix + QStringLiteral("SETTINGS_MONTH"), month);
        sp.setParam(prefix + QStringLiteral("SETTINGS_YEAR"), year);
        sp.execProc();
    }
}

// The buffers in the order the transfer moves them into the charges
// database (the order its insert-from-buffer procedures take them, so the
// generated keys come out as theirs would), each with the column of its
// rows' account and what the main database's rows are read from: the lines
// stand in a narrower buffer without the texts a key gives, and its view
// puts them back.
struct TransferBuffer {
    const char *table, *account, *source;
};
constexpr int kStreamed = 5;
constexpr TransferBuffer kTransferBuffers[kStreamed] = {
    {"T_LS_BUFFER", "LS_NPP", "T_LS_BUFFER"},
    {"T_KOPLATEOPLAT_BUFFER", "KOPLATEOPLAT_NOMLS_ID", "T_KOPLATEOPLAT_BUFFER"},
    {"T_KOPLATE_BUFFER", "KOPLATE_NOMLS_ID", "VS_KOPLATE_BUFFER"},
    {"T_PENI_NACH_BUFFER", "PENI_NACH_NOMLS_ID", "T_PENI_NACH_BUFFER"},
    {"T_PENI_BUFFER", "PENI_NOMLS_ID", "T_PENI_BUFFER"}};

// The main database's statements that empty a buffer: the lines' stand in
// a buffer of their own, with their accounts' texts beside it.
QStringList mainBufferDeletes(const QString &table)
{
    if (table.compare(QLatin1String("T_KOPLATE_BUFFER"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral(" DELETE FROM T_KOPLATE_LINE_BUFFER "), QStringLiteral(" DELETE FROM T_KOPLATE_ADRES_BUFFER ")};
    return {QStringLiteral(" DELETE FROM %1 ").arg(table)};
}

// The charges database's table a buffer's rows go into.
QString ledgerOf(const QString &buffer)
{
    return buffer.left(buffer.size() - int(qstrlen("_BUFFER")));
}

// The insert of a buffer's columns `names` into its ledger table.
QString ledgerInsertSql(const QString &buffer, const QStringList &names)
{
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(ledgerOf(buffer), names.join(QStringLiteral(", ")),
             QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
}

// Rows left in the charges database's own buffers (none, as the run empties
// them first) moved in as they always were, in `tr`.
void moveChargesBuffersIn(fb::Database &charges, fb::Transaction &tr)
{
    for (const char *p : {"T_LS_INS_BUFFER", "T_KOPLATEOPLAT_INS_BUFFER", "T_KOPLATE_INS_BUFFER",
                          "T_PENI_NACH_INS_BUFFER", "T_PENI_INS_BUFFER"}) {
        fb::StoredProc sp(&charges, &tr);
        sp.setProcName(QLatin1String(p));
        sp.execProc();
    }
}

// What the transfer met is another user's row: one held, or one of the
// period that another user's save committed after the old rows were deleted,
// which meets its new one as a duplicate (unique key, duplicate index
// value). Either way the transfer is begun again and deletes it too (the
// save's account waits for the run's rebuild of it).
bool metAnotherUsersRow(const fb::Error &e)
{
    return e.isLockConflict() || e.hasCode(335544665) || e.hasCode(335544349);
}

const QStringList kLedgerCounts{QStringLiteral("T_KOPLATE"), QStringLiteral("T_LS"), QStringLiteral("T_KOPLATEOPLAT")};

// The host part of a database name ("" for a file of this computer).
QString hostOf(const QString &name)
{
    return fb::Database::isRemoteName(name) ? name.left(name.indexOf(QLatin1Char(':'))) : QString();
}

// The name by which the server opens a database of its own: the path on
// that server (the host part dropped), so that it opens the file itself
// rather than through its own network port.
QString nameOnServer(const QString &name)
{
    if (name.startsWith(QLatin1String("inet://")))
        return name;
    return name.mid(name.indexOf(QLatin1Char(':')) + 1);
}

} // namespace

FullRecalc::FullRecalc()
    : FullRecalc(app().IBDatabase1, app().IBDatabaseNach,
                 LedgerPeriod{app().CurrentPeriodMonth, app().CurrentPeriodYear, app().CurrentPeriodName})
{
}

FullRecalc::FullRecalc(fb::Database &main, fb::Database &charges, const LedgerPeriod &period)
    : m_main(main), m_charges(charges), m_period(period)
{
    const RecalcWaiting &w = recalcWaiting();
    lockWaitSeconds = w.lockWaitSeconds;
    lockAttempts = w.lockAttempts;
    onLockWait = w.onLockWait;
}

FullRecalc::~FullRecalc()
{
    // A run left unfinished (a failure thrown past its caller) is undone.
    abandonRun();
    closeLedgerWriters();
    // The prepared calls go before their transaction.
    m_rangeConsolidation.reset();
    m_consolidation.reset();
    m_consolidationTr.reset();
}

namespace {

// The run's transaction: it sees what other users committed as it goes, and
// a statement meeting another user's uncommitted row waits for it a while
// instead of failing at once.
QStringList runParams(int waitSeconds)
{
    return {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("wait"),
            QStringLiteral("lock_timeout=%1").arg(qMax(1, waitSeconds)), QStringLiteral("no_auto_undo")};
}

// The tables whose rows the run replaces and another user's save may hold,
// with their account column, in the order they are looked at.
const QList<QPair<QString, QString>> &heldTables()
{
    static const QList<QPair<QString, QString>> tables{
        {QStringLiteral("T_SALDO_OUT"), QStringLiteral("SALDO_OUT_NOMLS_ID")},
        {QStringLiteral("T_LG_SALDO_OUT"), QStringLiteral("LG_SALDO_OUT_NOMLS_ID")},
        {QStringLiteral("T_SUBSID_SALDO_OUT"), QStringLiteral("SUBSID_SALDO_OUT_NOMLS_ID")},
        {QStringLiteral("T_NACHFULL"), QStringLiteral("NACHFULL_NOMLS_ID")},
        {QStringLiteral("T_LGPOTERIFULL"), QStringLiteral("LGPOTERIFULL_NOMLS_ID")},
        {QStringLiteral("T_LS"), QStringLiteral("LS_NPP")}};
    return tables;
}

} // namespace

// Undoes the run when its method is left by a failure, so that no other
// user waits on its rows while the failure is told.
struct FullRecalc::UndoOnFailure {
    FullRecalc &engine;
    const int failures = std::uncaught_exceptions();
    ~UndoOnFailure()
    {
        if (std::uncaught_exceptions() > failures)
            engine.abandonRun();
    }
};

void FullRecalc::beginRun()
{
    abandonRun();
    m_unchanged = true;
    m_halfDone.clear();
    m_replaceAccounts.clear();
    m_run = std::make_unique<fb::Transaction>(&m_main, runParams(lockWaitSeconds));
    m_run->start();
}

void FullRecalc::commitRun()
{
    if (!m_run)
        return;
    m_rangeConsolidation.reset();
    m_consolidation.reset();
    m_run->commit();
    m_run.reset();
    m_unchanged = false;
}

void FullRecalc::abandonRun() noexcept
{
    if (!m_run)
        return;
    m_rangeConsolidation.reset();
    m_consolidation.reset();
    closeLedgerWriters();
    fb::rollbackQuietly(*m_run);
    m_run.reset();
}

void FullRecalc::commitWith(const std::vector<fb::Transaction *> &wts)
{
    const RunMarks marks = markForRebuild(bool(m_replacePeriod));
    unmarkInRun(marks);
    // The first commit that fails leaves the ledger as it was (its own
    // accounts' rows and every one after it). After one went through, a
    // failure leaves some accounts' ledger new and the others old, every
    // account marked: the first reader rebuilds them all.
    bool first = true;
    try {
        for (fb::Transaction *wt : wts) {
            wt->commit();
            first = false;
            if (afterChargesCommit)
                afterChargesCommit();
        }
        commitRun();
    } catch (...) {
        for (fb::Transaction *wt : wts)
            fb::rollbackQuietly(*wt);
        if (!first)
            failedAfterFirstCommit(true);
        throw;
    }
}

void FullRecalc::failedAfterFirstCommit(bool ledgerFirst)
{
    m_unchanged = false;
    m_halfDone = ledgerFirst
                     ? QStringLiteral("Начисления не изменены, но суммы к оплате в базе начислений этот перерасчет уже "
                                      "записал: запись начислений в основную базу не выполнена. Лицевые счета "
                                      "отмечены, их суммы к оплате будут пересчитаны по прежним начислениям перед "
                                      "первой печатью или переходом на новый месяц. Повторите перерасчет.")
                     : QStringLiteral("Начисления записаны, но суммы к оплате по ним не пересчитаны. Лицевые счета "
                                      "отмечены, их суммы к оплате будут пересчитаны перед первой печатью или "
                                      "переходом на новый месяц.");
}

void FullRecalc::deleteAccountsLedger(fb::Transaction &wt)
{
    for (int account : std::as_const(m_replaceAccounts))
        for (const AccountLedgerDelete &d : accountLedgerDeletes()) {
            fb::StoredProc sp(&m_charges, &wt);
            sp.setProcName(QLatin1String(d.proc));
            const QString prefix = QLatin1String(d.prefix);
            sp.setParam(QLatin1String(d.account), account);
            sp.setParam(prefix + QStringLiteral("SETTINGS_MONTH"), m_period.month0);
            sp.setParam(prefix + QStringLiteral("SETTINGS_YEAR"), m_period.year);
            sp.execProc();
        }
}

FullRecalc::RunMarks FullRecalc::markForRebuild(bool all, fb::Transaction *in)
{
    RunMarks marks;
    if (!all && m_replaceAccounts.isEmpty())
        return marks;
    // The keys come from the generator as one block, so that the run's
    // marks are told from every other user's by their keys alone. One
    // snapshot: the accounts counted are the accounts marked.
    fb::Transaction own(&m_main, {QStringLiteral("concurrency"), QStringLiteral("wait")});
    fb::Transaction &tr = in ? *in : own;
    const auto work = [&] {
        fb::Query q(&m_main, &tr);
        if (all) {
            q.setSql(QStringLiteral(
                "EXECUTE BLOCK RETURNS (FIRST_KEY BIGINT, LAST_KEY BIGINT) AS\n"
                "DECLARE N INTEGER; DECLARE A INTEGER; DECLARE K BIGINT;\n"
                "BEGIN\n"
                "  SELECT COUNT(*) FROM T_LS INTO :N;\n"
                "  LAST_KEY = GEN_ID(GEN_T_REBUILD_WAIT, :N);\n"
                "  FIRST_KEY = LAST_KEY - N + 1;\n"
                "  K = FIRST_KEY;\n"
                "  FOR SELECT LS_NPP FROM T_LS INTO :A DO\n"
                "  BEGIN\n"
                "    IF (K <= LAST_KEY) THEN\n"
                "      INSERT INTO T_REBUILD_WAIT (REBUILD_WAIT_NPP, REBUILD_WAIT_NOMLS_ID) VALUES (:K, :A);\n"
                "    K = K + 1;\n"
                "  END\n"
                "  SUSPEND;\n"
                "END"));
            q.open();
            marks.first = q.field(0).toInt();
            marks.last = q.field(1).toInt();
            q.close();
            return;
        }
        q.setSql(QStringLiteral("select gen_id(GEN_T_REBUILD_WAIT, %1) from RDB$DATABASE").arg(m_replaceAccounts.size()));
        q.open();
        marks.last = q.field(0).toInt();
        marks.first = marks.last - m_replaceAccounts.size() + 1;
        q.close();
        fb::Query ins(&m_main, &tr);
        ins.setSql(QStringLiteral("insert into T_REBUILD_WAIT (REBUILD_WAIT_NPP, REBUILD_WAIT_NOMLS_ID) values (?, ?)"));
        qint64 key = marks.first;
        for (int account : std::as_const(m_replaceAccounts)) {
            ins.setParam(0, key++);
            ins.setParam(1, account);
            ins.exec();
        }
    };
    if (in)
        work();
    else
        fb::inTransaction(own, work);
    return marks;
}

void FullRecalc::unmarkInRun(const RunMarks &marks)
{
    if (!marks.empty())
        exec(m_main, QStringLiteral("delete from T_REBUILD_WAIT where REBUILD_WAIT_NPP between ? and ?"),
             {marks.first, marks.last});
}

QString FullRecalc::heldReason(const QString &what)
{
    // Whose saves are in progress, asked while they still hold the rows.
    const QList<SaveHolder> saving = savesInProgress(m_main);
    // Only once the run's own rows are let go does a look at the rows tell
    // whose they are: a row another transaction holds cannot be locked. A
    // run of one account meets no other account's rows.
    abandonRun();
    QString account;
    try {
        fb::Value held = m_replaceAccounts.size() == 1 ? fb::Value(m_replaceAccounts.first()) : fb::Value();
        for (const auto &[table, column] : heldTables()) {
            if (!held.isNull())
                break;
            fb::Transaction tr(&m_main, fb::Transaction::defaultParams());
            tr.start();
            fb::Query q(&m_main, &tr);
            q.setSql(QStringLiteral("EXECUTE BLOCK RETURNS (A INTEGER) AS\n"
                                    "DECLARE X INTEGER;\n"
                                    "BEGIN\n"
                                    "  FOR SELECT DISTINCT %2 FROM %1 INTO :A DO\n"
                                    "  BEGIN\n"
                                    "    FOR SELECT 1 FROM %1 WHERE %2 = :A WITH LOCK INTO :X DO X = 0;\n"
                                    "    WHEN ANY DO\n"
                                    "    BEGIN\n"
                                    "      SUSPEND;\n"
                                    "      EXIT;\n"
                                    "    END\n"
                                    "  END\n"
                                    "END")
                         .arg(table, column));
            q.open();
            held = q.eof() ? fb::Value() : q.field(0);
            q.close();
            fb::rollbackQuietly(tr);
        }
        if (!held.isNull()) {
            fb::Query n(&m_main);
            n.setSql(QStringLiteral("select LS_NOMLS from T_LS where LS_NPP = ?"));
            n.setParam(0, held);
            n.open();
            account = n.eof() ? QString() : n.field(0).toString().trimmed();
            if (account.isEmpty())
                account = QString::number(held.toInt());
            n.transaction()->commit();
        }
    } catch (const fb::Error &) {
        // Not told which: the reason goes without the account.
    }
    QString user;
    for (const SaveHolder &h : saving)
        if (account.isEmpty() || h.account == account) {
            if (account.isEmpty())
                account = h.account;
            user = h.user;
            break;
        }
    const QString by = user.isEmpty() ? QStringLiteral("другой пользователь") : QStringLiteral("пользователь ") + user;
    const QString who = account.isEmpty() ? QStringLiteral("данные л/с сейчас сохраняет ") + by
                                          : QStringLiteral("л/с %1 сейчас сохраняет %2").arg(account, by);
    return QStringLiteral("%1 (шаг \"%2\"); перерасчет ждал его и отменен. "
                          "Повторите перерасчет, когда он закончит.")
        .arg(who, what);
}

void FullRecalc::waitForHolder(const QString &what, int attempt)
{
    // The wait window and the log say whose save the run waits for.
    const QString holders = saveHoldersText(savesInProgress(m_main));
    const QString line = holders.isEmpty()
                             ? QStringLiteral("Строки л/с занимает другой пользователь: ждем и повторяем (%1)").arg(attempt)
                             : QStringLiteral("Ждем: %1 (%2)").arg(holders).arg(attempt);
    write(line);
    if (stepText)
        stepText(what + QLatin1Char('\n') + line);
    if (onLockWait)
        onLockWait(what, attempt);
}

template <class F> void FullRecalc::inRun(const QString &what, F &&work)
{
    if (!m_run) {
        work();
        return;
    }
    static int savepoints = 0;
    for (int attempt = 1;; ++attempt) {
        const QString name = QStringLiteral("RECALC_STEP_%1").arg(++savepoints);
        exec(m_main, QStringLiteral("SAVEPOINT ") + name);
        try {
            work();
            exec(m_main, QStringLiteral("RELEASE SAVEPOINT %1 ONLY").arg(name));
            if (attempt > 1 && stepText)
                stepText(what);
            return;
        } catch (const fb::Error &e) {
            if (!e.isLockConflict())
                throw;
            exec(m_main, QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
            if (attempt >= lockAttempts)
                throw fb::Error(heldReason(what));
        }
        waitForHolder(what, attempt);
    }
}

std::unique_ptr<RecalcLock> FullRecalc::lock(const QString &what)
{
    // A cashier's rebuild under way is waited for as the run's own steps
    // wait for another user's rows, and named the same way.
    RecalcLock::RebuildWait wait;
    wait.seconds = lockWaitSeconds;
    wait.rounds = lockAttempts;
    wait.waiting = [this, what](int round) { waitForHolder(what, round); };
    return std::make_unique<RecalcLock>(m_main, command.isEmpty() ? what : command, RecalcLock::defaultName(), wait);
}

void FullRecalc::write(const QString &line)
{
    if (log)
        log(line);
}

template <class F> void FullRecalc::step(const QString &heading, F &&work)
{
    write(QString());
    write(heading);
    write(QStringLiteral("Начало: ") + TimeOfDayText());
    if (stepText)
        stepText(heading);
    work();
    write(QStringLiteral("Конец: ") + TimeOfDayText());
}

void FullRecalc::call(fb::Database &db, const QString &proc, const QList<QPair<QString, fb::Value>> &params)
{
    if (m_run && &db == &m_main) {
        fb::callProcedure(db, *m_run, proc, params);
        return;
    }
    fb::Transaction tr(&db);
    fb::inTransaction(tr, [&] {
        fb::StoredProc sp(&db, &tr);
        sp.setProcName(proc);
        for (const auto &p : params)
            sp.setParam(p.first, p.second);
        sp.execProc();
    });
}

void FullRecalc::exec(fb::Database &db, const QString &sql, const QList<fb::Value> &params)
{
    if (m_run && &db == &m_main) {
        fb::Query q(&db, m_run.get());
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.exec();
        return;
    }
    fb::execute(db, sql, params);
}

QStringList FullRecalc::userTables(fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select rdb$relation_name from rdb$relations "
                            "where rdb$system_flag = 0 and rdb$view_source is null order by rdb$relation_name"));
    q.open();
    QStringList out;
    for (; !q.eof(); q.next()) {
        QString name = q.field(0).toString();
        name.remove(QLatin1Char(' '));
        out << name;
    }
    q.transaction()->commit();
    return out;
}

void FullRecalc::countTables(fb::Database &db, const QStringList &tables)
{
    // A full read lets the server collect the old versions of the rows.
    fb::Transaction tr(&db);
    tr.start();
    for (const QString &t : tables) {
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral("Select count(*) from ") + t);
        q.open();
    }
    tr.commit();
}

QList<int> FullRecalc::accounts()
{
    fb::Query q(&m_main);
    q.setSql(QStringLiteral("select LS_NPP from T_LS order by LS_NPP"));
    q.open();
    QList<int> out;
    out.reserve(q.rowCount());
    for (; !q.eof(); q.next())
        out << int(q.field(0).toInt());
    q.transaction()->commit();
    return out;
}

void FullRecalc::houseMeters()
{
    fb::Query q(&m_main);
    q.setSql(QStringLiteral("select ADRES_NPP from T_ADRES order by ADRES_NPP"));
    q.open();
    QList<qint64> houses;
    for (; !q.eof(); q.next())
        houses << q.field(0).toInt();
    q.transaction()->commit();
    for (qint64 h : houses)
        call(m_main, QStringLiteral("RASHET_ZAPOLNEN_DOM_SH"), {{QStringLiteral("ADRES_ID"), h}});
}

void FullRecalc::listPeriod()
{
    fb::Query q(&m_charges);
    q.setSql(QStringLiteral("select count(*) from T_PERIODS where PERIODS_MONTH = ? and PERIODS_YEAR = ?"));
    q.setParam(0, m_period.month0);
    q.setParam(1, m_period.year);
    q.open();
    const bool listed = q.field(0).toInt() > 0;
    q.transaction()->commit();
    if (!listed)
        call(m_charges, QStringLiteral("T_PERIODS_I"),
             {{QStringLiteral("PERIODS_NAME"), m_period.name}, {QStringLiteral("PERIODS_MONTH"), m_period.month0},
              {QStringLiteral("PERIODS_YEAR"), m_period.year}});
}

void FullRecalc::emptyBuffers(fb::Database &db)
{
    for (const QString &sql : bufferDeletes())
        exec(db, sql);
    if (&db == &m_main)
        for (const QString &sql : mainBufferDeletes(QStringLiteral("T_KOPLATE_BUFFER")))
            exec(db, sql);
}

namespace {

// A client step over the accounts of a run: the hook over all of them when
// set, else the per-account one account by account.
void overAccounts(fb::Database &db, const QList<int> &list, const RecalcHooks::AllAccounts &all,
                  const RecalcHooks::EachAccount &each, const std::function<void(int, int)> &progress)
{
    const int total = int(list.size());
    if (all) {
        all(db, list, [&](int done) {
            if (progress)
                progress(done, total);
        });
        return;
    }
    for (int i = 0; i < total; ++i) {
        if (each)
            each(db, list[i]);
        if (progress)
            progress(i + 1, total);
    }
}

} // namespace

void FullRecalc::recountAll(const QList<int> &list)
{
    overAccounts(m_main, list, recalcHooks().recountResidentsOfAll, recalcHooks().recountResidents, progress);
}

void FullRecalc::distributeAll(const QList<int> &list)
{
    const RecalcHooks &h = recalcHooks();
    if (m_run && h.distributeSharesInRun) {
        const int total = int(list.size());
        h.distributeSharesInRun(m_main, *m_run, list, [&](int done) {
            if (progress)
                progress(done, total);
        });
        return;
    }
    overAccounts(m_main, list, h.distributeSharesOfAll, h.distributeShares, progress);
}

void FullRecalc::RecalcAllAccountsFull()
{
    const auto held = lock(QStringLiteral("Пересчитать начисления всех л.с"));
    const UndoOnFailure undo{*this};
    // Nothing the month's charges are made of is written before the run's
    // transaction commits.
    m_unchanged = true;
    step(QStringLiteral("Убираем мусор из базы"), [&] { countTables(m_main, userTables(m_main)); });
    houseMeters();
    // From here to the transfer every write of the main database is the
    // run's transaction's: the emptied tables are never committed empty.
    beginRun();
    const QString deletes = QStringLiteral("Удаляем данные из таблиц сальдо и т.д");
    step(deletes, [&] {
        inRun(deletes, [&] {
            for (const char *p : {"T_NACHFULL_DALL", "T_LGPOTERIFULL_DALL", "T_SALDO_OUT_DALL", "T_LG_SALDO_OUT_DALL",
                                  "T_SUBSID_SALDO_OUT_DALL"})
                call(m_main, QString::fromLatin1(p));
        });
        // The period's ledger in the charges database stays until the
        // transfer replaces it in one transaction.
        m_replacePeriod = {m_period.month0, m_period.year};
    });
    step(QStringLiteral("Убираем мусор из t_koplate"), [&] { countTables(m_charges, kLedgerCounts); });
    const QList<int> list = accounts();
    step(QStringLiteral("Выполняем процедуру SelectGilecDoli_OK"), [&] { recountAll(list); });
    const QString calculation = QStringLiteral("Рассчитываем начисления и льготы RASHET_NACH_LS_ONE RASHET_LGOT_LS_ONE");
    step(calculation, [&] {
        for (const char *p : {"RASHET_NACH_LS_ALL", "RASHET_LGOT_LS_ALL", "RASHET_NACH_USL_OTHER_PR_ALL"})
            inRun(calculation, [&] { call(m_main, QString::fromLatin1(p)); });
    });
    listPeriod();
    step(QStringLiteral("Обнуляем буфферные таблицы в базе"), [&] { emptyBuffers(m_main); });
    const bool switching = IndexSwitching && FullIndexSwitching;
    const bool streaming = streamsLedger(switching);
    const QString ledger = QStringLiteral("Выполенени zapisraspdola и zapisarhivenach_new");
    step(ledger, [&] {
        inRun(ledger, [&] { distributeAll(list); });
        if (streaming)
            streamLedger();
        else
            inRun(ledger, [&] { zapisarhivenach_new(); });
    });
    step(QStringLiteral("Обнуляем буффер в нач"), [&] { emptyBuffers(m_charges); });
    if (IndexSwitching && !switching)
        step(QStringLiteral("Индексы таблиц Nach остаются активными"), [] {});
    std::optional<IndexesOff> indexes;
    if (switching)
        step(QStringLiteral("Делаем индексы таблицы T_koplate неактивынми"), [&] { indexes.emplace(m_charges, true, &m_main); });
    bool moved = false;
    step(QStringLiteral("Переносим буфферные таблицы из базы в нач"), [&] {
        moved = streaming ? finishStream() : TransferBuffersToNach();
        if (moved)
            rebuildWaiting();
    });
    if (!moved)
        return;
    if (switching)
        step(QStringLiteral("делаем индексы таблицы T_koplate активынми"), [&] { indexes->on(); });
    step(QStringLiteral("убираем мусор из t_koplate"), [&] { countTables(m_charges, kLedgerCounts); });
}

namespace {

// The main database's lines without the texts a key gives, and where a run
// takes each text again as it reads the lines: the line's key column and a
// select whose first column is that key and whose others are named as the
// line's columns they fill (what VS_KOPLATE_BUFFER joins for the other ways
// of the transfer). The accounts' texts are read for each run of accounts,
// the books' names once. Putting the texts into the rows read costs the run
// a copy of some bytes; the view's joins on the run's own thread took back
// most of what the narrower row spares. The values the buffer keeps with the
// line's four decimals ("kopecks when read") are rounded here as the view
// rounds them: each was a dozen of the engine's operations on that thread.
constexpr const char *kLineBuffer = "T_KOPLATE_LINE_BUFFER";
constexpr const char *kLineView = "VS_KOPLATE_BUFFER";
struct LineTextSource {
    const char *key, *sql;
    bool byAccounts;
};
constexpr LineTextSource kLineTexts[] = {
    {"KOPLATE_NOMLS_ID",
     "SELECT ADRES_BUFFER_NOMLS_ID, KOPLATE_ADRES_NAME, KOPLATE_TELEFON, KOPLATE_ULICA_NAME, KOPLATE_RAION_NAME, "
     "KOPLATE_OKRUG_NAME FROM T_KOPLATE_ADRES_BUFFER WHERE ADRES_BUFFER_NOMLS_ID BETWEEN ? AND ?",
     true},
    {"KOPLATE_USLUG_NPP",
     "SELECT USLUG_NPP, USLUG_NAME AS KOPLATE_USLUG_NAME, USLUGS_NAME AS KOPLATE_USLUGS_NAME, "
     "USLUG_NAMEEPD AS KOPLATE_USLUG_NAME_EPD FROM LEDGER_SERVICE",
     false},
    {"KOPLATE_POSTAVSHIKS_ID", "SELECT POSTAVSHIKS_NPP, POSTAVSHIKS_NAME AS KOPLATE_POSTAVSHIKS_NAME FROM S_POSTAVSHIKS",
     false}};

// The accounts' cards of a run of accounts, read straight from their view as
// the ledger would have written them into T_LS_BUFFER (the ledger is called
// not to write them: some 8 KB a card less on the run's one busy
// connection), with the open period bound into its three columns (the
// select's first three parameters, the run's range the next two). Only the
// accounts the ledger wrote: it puts every one's texts beside its lines.
constexpr const char *kCardBuffer = "T_LS_BUFFER";
constexpr int kCardRangeParam = 3;
QString cardSelect(const QStringList &names)
{
    static const QStringList period{QStringLiteral("LS_SETTINGS_MONTH"), QStringLiteral("LS_SETTINGS_YEAR"),
                                    QStringLiteral("LS_SETTINGS_NAME")};
    static const QStringList types{QStringLiteral("INTEGER"), QStringLiteral("INTEGER"), QStringLiteral("VARCHAR(40)")};
    QStringList list;
    int bound = 0;
    for (const QString &n : names) {
        const int p = int(period.indexOf(n));
        if (p >= 0)
            ++bound;
        list << (p >= 0 ? QStringLiteral("CAST(? AS %1) AS %2").arg(types[p], n) : QStringLiteral("C.") + n);
    }
    // The period's values are bound by their place.
    if (bound != int(period.size()) || names.mid(names.size() - 3) != period)
        throw fb::Error(QStringLiteral("Столбцы периода в буфере %1 не на своих местах").arg(QLatin1String(kCardBuffer)));
    return QStringLiteral("SELECT %1 FROM VS_LEDGER_CARD C WHERE C.LS_NPP BETWEEN ? AND ? AND EXISTS (SELECT 1 FROM "
                          "T_KOPLATE_ADRES_BUFFER A WHERE A.ADRES_BUFFER_NOMLS_ID = C.LS_NPP) ORDER BY C.LS_NPP")
        .arg(list.join(QStringLiteral(", ")));
}

class LineTexts {
public:
    LineTexts(fb::Database &db, fb::Transaction *tr) : m_db(db), m_tr(tr) {}

    // The select of a run's lines in the ledger's columns `names`: the
    // line buffer's own, and a text left empty in place of each other.
    QString select(const QStringList &names)
    {
        const QStringList kept = fb::columnsOf(m_db, m_tr, QLatin1String(kLineBuffer));
        QStringList list;
        m_slots.clear();
        m_kopecks.clear();
        m_kopeckColumns.clear();
        for (const schema::DeclaredColumn &c : schema::declaredColumns(QStringLiteral("KOPLATE_COLUMNS")))
            if (c.kopecksWhenRead && names.contains(c.name))
                m_kopecks << c.name;
        for (const QString &n : names) {
            list << (kept.contains(n) ? n : QStringLiteral("CAST(NULL AS VARCHAR(250) CHARACTER SET UTF8) AS %1").arg(n));
            if (!kept.contains(n))
                m_slots << n;
        }
        return QStringLiteral("SELECT %1 FROM %2 WHERE KOPLATE_NOMLS_ID BETWEEN ? AND ?")
            .arg(list.join(QStringLiteral(", ")), QLatin1String(kLineBuffer));
    }

    // What puts the texts into the rows from `from` on, of the accounts
    // lo..hi, and rounds their kopecks: the texts are read here, on the
    // run's own connection; the returned work touches only the rows and the
    // texts it holds, so it runs on the writing side, off the run's one busy
    // thread.
    std::function<void()> fill(fb::RowBatch &rows, qint64 from, int lo, int hi)
    {
        if (from >= rows.size())
            return {};
        if (m_sources.isEmpty())
            for (const LineTextSource &t : kLineTexts) {
                Source src;
                src.def = &t;
                m_sources.append(src);
            }
        const bool first = !m_sources.first().read;
        for (Source &src : m_sources)
            if (src.def->byAccounts || !src.read)
                read(src, rows, lo, hi);
        // A text the buffer leaves out and no source gives would go over
        // empty without a word.
        if (first)
            for (const QString &n : std::as_const(m_slots)) {
                bool given = false;
                for (const Source &src : std::as_const(m_sources))
                    given = given || src.targets.contains(rows.column(n));
                if (!given)
                    throw fb::Error(QStringLiteral("Текст %1 строк начислений ниоткуда не берется").arg(n));
            }
        // The values the buffer keeps with the line's four decimals, to
        // kopecks as the view rounds them.
        if (m_kopeckColumns.isEmpty())
            for (const QString &n : std::as_const(m_kopecks)) {
                const int c = rows.column(n);
                if (c < 0)
                    throw fb::Error(QStringLiteral("В строках нет столбца %1").arg(n));
                m_kopeckColumns << c;
            }
        // The work keeps its own copy of the texts: the next run of accounts
        // reads its texts into the sources while this one is written.
        return [&rows, from, kopecks = m_kopeckColumns, sources = m_sources] {
            for (qint64 r = from; r < rows.size(); ++r) {
                for (const int c : kopecks)
                    rows.roundHalfEven(r, c, 2);
                for (const Source &src : sources) {
                    qint64 key = 0;
                    const auto found = rows.integer(r, src.key, &key) ? src.values.constFind(key) : src.values.cend();
                    for (int i = 0; i < src.targets.size(); ++i)
                        rows.setText(r, src.targets[i], found == src.values.cend() ? QByteArray() : found->at(i));
                }
            }
        };
    }

private:
    struct Source {
        const LineTextSource *def = nullptr;
        int key = -1;
        QVector<int> targets;
        bool read = false;
        QHash<qint64, QVector<QByteArray>> values;
    };
    // The texts of a source by their keys, and the first time where they go
    // in the rows.
    void read(Source &src, const fb::RowBatch &rows, int lo, int hi)
    {
        src.values.clear();
        fb::Query q(&m_db, m_tr);
        q.setSql(QLatin1String(src.def->sql));
        if (src.def->byAccounts) {
            q.setParam(0, lo);
            q.setParam(1, hi);
        }
        q.openEach([&](const QVector<fb::Value> &row) {
            QVector<QByteArray> texts;
            for (int i = 1; i < row.size(); ++i) {
                // An empty text stays apart from a null one.
                QByteArray b = row[i].isNull() ? QByteArray() : row[i].toString().toUtf8();
                if (!row[i].isNull() && b.isNull())
                    b = QByteArray("", 0);
                texts << b;
            }
            src.values.insert(row[0].toInt(), texts);
        });
        if (src.read)
            return;
        src.read = true;
        src.key = rows.column(QLatin1String(src.def->key));
        if (src.key < 0)
            throw fb::Error(QStringLiteral("В строках нет столбца %1").arg(QLatin1String(src.def->key)));
        for (int i = 1; i < q.columns().size(); ++i) {
            const int c = rows.column(q.columns()[i].name);
            if (c < 0)
                throw fb::Error(QStringLiteral("В строках нет столбца %1").arg(q.columns()[i].name));
            src.targets << c;
        }
    }
    fb::Database &m_db;
    fb::Transaction *m_tr;
    QList<Source> m_sources;
    QStringList m_slots; // the texts the select leaves empty
    QStringList m_kopecks; // the values it reads unrounded
    QVector<int> m_kopeckColumns;
};

// The charges database's ledger of the accounts lo..hi of a period deleted,
// one statement a table in the order of the period's deletes: the old rows
// of a run of accounts, in the transaction that inserts their new ones. The
// cards' table is found by its key (the account first), the others by the
// index of period and account.
const QStringList &rangeLedgerDeletes()
{
    static const QStringList sql{
        QStringLiteral("DELETE FROM T_LS WHERE LS_NPP BETWEEN ? AND ? AND LS_SETTINGS_MONTH + 0 = ? "
                       "AND LS_SETTINGS_YEAR + 0 = ?"),
        QStringLiteral("DELETE FROM T_KOPLATE WHERE KOPLATE_NOMLS_ID BETWEEN ? AND ? AND KOPLATE_SETTINGS_MONTH = ? "
                       "AND KOPLATE_SETTINGS_YEAR = ?"),
        QStringLiteral("DELETE FROM T_KOPLATEOPLAT WHERE KOPLATEOPLAT_NOMLS_ID BETWEEN ? AND ? "
                       "AND KOPLATEOPLAT_SETTINGS_MONTH = ? AND KOPLATEOPLAT_SETTINGS_YEAR = ?"),
        QStringLiteral("DELETE FROM T_PENI WHERE PENI_NOMLS_ID BETWEEN ? AND ? AND PENI_SETTINGS_MONTH = ? "
                       "AND PENI_SETTINGS_YEAR = ?"),
        QStringLiteral("DELETE FROM T_PENI_NACH WHERE PENI_NACH_NOMLS_ID BETWEEN ? AND ? "
                       "AND PENI_NACH_SETTINGS_MONTH = ? AND PENI_NACH_SETTINGS_YEAR = ?")};
    return sql;
}

// The charges database's side of streamLedger: one writing thread or more,
// each with a connection to that database and a transaction of its own to
// itself until finish() or the end. Each batch handed over goes to whichever
// writer is free: there the work handed with it first, then the old rows of
// its accounts lo..hi of the period deleted, then its tables in order, as
// the inserts `inserts` (one per table). So in each writer's transaction
// every account's ledger is whole, the old one or the new. One writer alone
// holds every account in its one transaction: it deletes the whole period
// first, while the first run of accounts is written (a delete a run cost
// its thread, the busier side in our own process, up to a second more at
// 3,000 accounts). A few batches
// more than writers go round between the two sides, so that the reading
// side never waits while the writers keep up, and memory stays that of a
// few runs of accounts. What a writer meets stops them all and is thrown to
// the reading side at its next take() or finish().
class LedgerBeside {
public:
    using Batch = std::array<fb::RowBatch, kStreamed>;
    struct Writer {
        fb::Database *db = nullptr;
        fb::Transaction *tr = nullptr;
    };

    LedgerBeside(const std::vector<Writer> &writers, QList<fb::Value> period, QStringList inserts)
    {
        for (size_t i = 0; i < writers.size() + 2; ++i) {
            m_batches.push_back(std::make_unique<Batch>());
            m_free.push_back(m_batches.back().get());
        }
        for (const Writer &w : writers)
            m_threads.emplace_back([this, w, period, inserts, whole = writers.size() == 1] {
                write(*w.db, *w.tr, period, inserts, whole);
            });
    }
    ~LedgerBeside()
    {
        {
            const std::lock_guard<std::mutex> l(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        join();
    }
    LedgerBeside(const LedgerBeside &) = delete;
    LedgerBeside &operator=(const LedgerBeside &) = delete;

    Batch &take()
    {
        std::unique_lock<std::mutex> l(m_mutex);
        m_changed.wait(l, [&] { return !m_free.empty() || m_failure; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        Batch *b = m_free.front();
        m_free.pop_front();
        for (fb::RowBatch &rows : *b)
            rows.clear();
        return *b;
    }
    void hand(Batch &b, int lo, int hi, std::function<void()> before)
    {
        {
            const std::lock_guard<std::mutex> l(m_mutex);
            m_queue.push_back({&b, lo, hi, std::move(before)});
        }
        m_changed.notify_all();
    }
    // Waits until every batch handed over is written.
    void finish()
    {
        {
            const std::lock_guard<std::mutex> l(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        join();
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    void join()
    {
        for (std::thread &t : m_threads)
            if (t.joinable())
                t.join();
    }

    void write(fb::Database &charges, fb::Transaction &tr, const QList<fb::Value> &period, const QStringList &inserts,
               bool wholePeriod)
    {
        try {
            std::vector<std::unique_ptr<fb::Query>> deletes, ins;
            if (wholePeriod)
                deletePeriodLedger(charges, tr, period.value(0), period.value(1));
            else
                for (const QString &sql : rangeLedgerDeletes()) {
                    deletes.push_back(std::make_unique<fb::Query>(&charges, &tr));
                    deletes.back()->setSql(sql);
                }
            for (const QString &sql : inserts) {
                ins.push_back(std::make_unique<fb::Query>(&charges, &tr));
                ins.back()->setSql(sql);
            }
            for (;;) {
                Handed h;
                {
                    std::unique_lock<std::mutex> l(m_mutex);
                    m_changed.wait(l, [&] { return m_stop || m_failure || m_done || !m_queue.empty(); });
                    if (m_stop || m_failure || m_queue.empty())
                        return;
                    h = std::move(m_queue.front());
                    m_queue.pop_front();
                }
                Batch *b = h.batch;
                if (h.before)
                    h.before();
                for (const std::unique_ptr<fb::Query> &d : deletes) {
                    d->setParam(0, h.lo);
                    d->setParam(1, h.hi);
                    d->setParam(2, period.value(0));
                    d->setParam(3, period.value(1));
                    d->exec();
                }
                for (int t = 0; t < kStreamed; ++t)
                    if (!fb::Query::insertRows(*ins[size_t(t)], (*b)[size_t(t)]))
                        throw fb::Error(QStringLiteral("Столбцы буфера %1 не совпадают со столбцами его таблицы в базе "
                                                       "начислений")
                                            .arg(QLatin1String(kTransferBuffers[t].table)));
                {
                    const std::lock_guard<std::mutex> l(m_mutex);
                    m_free.push_back(b);
                }
                m_changed.notify_all();
            }
        } catch (...) {
            {
                const std::lock_guard<std::mutex> l(m_mutex);
                if (!m_failure)
                    m_failure = std::current_exception();
            }
            m_changed.notify_all();
        }
    }

    std::vector<std::unique_ptr<Batch>> m_batches;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    struct Handed {
        Batch *batch = nullptr;
        int lo = 0, hi = 0;
        std::function<void()> before;
    };
    std::deque<Batch *> m_free;
    std::deque<Handed> m_queue;
    bool m_stop = false, m_done = false;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_threads;
};

} // namespace

bool FullRecalc::streamsLedger(bool switching) const
{
    // Switched-off indexes must be off before the first row goes in; one
    // account's few rows go with the transfer.
    return m_run && !switching && m_replaceAccounts.isEmpty();
}

int FullRecalc::ledgerWriters() const
{
    // In our own process one inserting thread keeps up with the ledger. On
    // a server every row's insert is a round to it and back, and the
    // server's insert is most of a row's cost: several attachments insert
    // at once, each on a processor of the server.
    return fb::Database::isRemoteName(m_charges.databaseName()) ? kServerLedgerWriters : 1;
}

void FullRecalc::openLedgerWriters()
{
    // The program's own charges connection is the first writer; the others
    // are opened as it was (its name and parameters: the user's own login),
    // all at once, and kept for the attempts of the step.
    const int more = ledgerWriters() - 1 - int(m_besideCharges.size());
    std::vector<fb::PendingConnection> pending;
    for (int i = 0; i < more; ++i)
        pending.push_back(fb::openBeside(m_charges));
    for (fb::PendingConnection &p : pending) {
        try {
            m_besideCharges.push_back(p.get());
        } catch (const fb::Error &) {
            // A connection the server does not give (its limit, a refusal)
            // leaves the inserts to those it gave: fewer writers, slower,
            // the same rows. A lost server the run meets on its own.
        }
    }
}

void FullRecalc::closeLedgerWriters() noexcept
{
    for (std::unique_ptr<fb::Transaction> &tr : m_streamTrs)
        fb::rollbackQuietly(*tr);
    m_streamTrs.clear();
    for (const std::shared_ptr<fb::Database> &db : m_besideCharges) {
        try {
            db->close();
        } catch (...) {
            // A connection lost with its server is gone all the same.
        }
    }
    m_besideCharges.clear();
}

void FullRecalc::streamLedger()
{
    // The main database runs one statement of its connection at a time, so
    // the ledger and the reading of its rows stay on it one after the other;
    // the inserts into the charges database, a third of the run's time, go
    // on beside them on connections of their own (ledgerWriters()), and so
    // does putting the lines' texts and kopecks into the rows read.
    m_replacePeriod = {m_period.month0, m_period.year};
    const QString what = QStringLiteral("Выполенени zapisraspdola и zapisarhivenach_new");
    const QList<int> list = accounts();
    openLedgerWriters();
    static int savepoints = 0;
    for (int attempt = 1;; ++attempt) {
        const QString name = QStringLiteral("RECALC_STREAM_%1").arg(++savepoints);
        exec(m_main, QStringLiteral("SAVEPOINT ") + name);
        // Each writer's transaction waits for another user's rows as the
        // run's does; a run of accounts' old rows are deleted in it and the
        // new ones inserted, so they change with its one commit.
        std::vector<std::unique_ptr<fb::Transaction>> trs;
        std::vector<LedgerBeside::Writer> writers;
        trs.push_back(std::make_unique<fb::Transaction>(&m_charges, runParams(lockWaitSeconds)));
        for (const std::shared_ptr<fb::Database> &db : m_besideCharges)
            trs.push_back(std::make_unique<fb::Transaction>(db.get(), runParams(lockWaitSeconds)));
        const auto rollBackWriters = [&trs] {
            for (std::unique_ptr<fb::Transaction> &tr : trs)
                fb::rollbackQuietly(*tr);
        };
        QList<qint64> moved(bufferTables().size(), 0);
        try {
            for (std::unique_ptr<fb::Transaction> &tr : trs) {
                tr->start();
                writers.push_back({tr->defaultDatabase(), tr.get()});
            }
            {
                std::array<std::unique_ptr<fb::Query>, kStreamed> reads;
                QStringList inserts;
                LineTexts texts(m_main, m_run.get());
                for (int t = 0; t < kStreamed; ++t) {
                    const QString table = QLatin1String(kTransferBuffers[t].table);
                    const QString source = QLatin1String(kTransferBuffers[t].source);
                    const QStringList names = fb::columnsOf(m_main, m_run.get(), source);
                    const QString columns = names.join(QStringLiteral(", "));
                    reads[size_t(t)] = std::make_unique<fb::Query>(&m_main, m_run.get());
                    // The lines straight from their own buffer, their texts
                    // put in as they are read; the cards from their view.
                    reads[size_t(t)]->setSql(source == QLatin1String(kLineView) ? texts.select(names)
                                             : table == QLatin1String(kCardBuffer)
                                                 ? cardSelect(names)
                                                 : QStringLiteral("SELECT %1 FROM %2 WHERE %3 BETWEEN ? AND ?")
                                                       .arg(columns, source, QLatin1String(kTransferBuffers[t].account)));
                    inserts << ledgerInsertSql(table, names);
                }
                QList<fb::Value> period;
                {
                    fb::Query q(&m_main, m_run.get());
                    q.setSql(QStringLiteral("select M, Y, N from LEDGER_OPEN_PERIOD"));
                    q.open();
                    period = {q.field(0), q.field(1), q.field(2)};
                    q.close();
                }
                // The ledger without the cards, which are read beside it.
                fb::Query ledgerCall(&m_main, m_run.get());
                ledgerCall.setSql(QStringLiteral("select ACCOUNTS from ZAPISARHIVENACH_RANGE(?, ?, 0)"));
                LedgerBeside beside(writers, {m_replacePeriod->first, m_replacePeriod->second}, inserts);
                // The runs of accounts as zapisarhivenach_new takes them; each
                // run's rows are read back by their accounts, in the order
                // they were written. The runs join end to end over the whole
                // key range, so the writers delete the old rows of accounts
                // gone from the main database too.
                for (int from = 0; from < list.size() || from == 0; from += kAccountsPerCall) {
                    const int next = from + kAccountsPerCall;
                    const int lo = from == 0 ? -2147483647 : list[from];
                    const int hi = next >= list.size() ? 2147483647 : list[next] - 1;
                    ledgerCall.setParam(0, lo);
                    ledgerCall.setParam(1, hi);
                    ledgerCall.open();
                    ledgerCall.close();
                    LedgerBeside::Batch &batch = beside.take();
                    std::function<void()> fillTexts;
                    for (int t = 0; t < kStreamed; ++t) {
                        const QString table = QLatin1String(kTransferBuffers[t].table);
                        qint64 &count = moved[int(bufferTables().indexOf(table))];
                        fb::Query &read = *reads[size_t(t)];
                        const bool card = table == QLatin1String(kCardBuffer);
                        if (card)
                            for (int p = 0; p < period.size(); ++p)
                                read.setParam(p, period[p]);
                        read.setParam(card ? kCardRangeParam : 0, lo);
                        read.setParam(card ? kCardRangeParam + 1 : 1, hi);
                        const qint64 had = batch[size_t(t)].size();
                        const bool read_ = fb::Query::fetchRows(read, batch[size_t(t)], [&](qint64 row) {
                            if (beforeTransferRow)
                                beforeTransferRow(table, int(count + row));
                        });
                        if (!read_)
                            throw fb::Error(QStringLiteral("Буфер %1 не читается строками целиком").arg(table));
                        if (QLatin1String(kTransferBuffers[t].source) == QLatin1String(kLineView))
                            fillTexts = texts.fill(batch[size_t(t)], had, lo, hi);
                        count += batch[size_t(t)].size();
                    }
                    beside.hand(batch, lo, hi, std::move(fillTexts));
                }
                beside.finish();
            }
            exec(m_main, QStringLiteral("RELEASE SAVEPOINT %1 ONLY").arg(name));
            m_streamTrs = std::move(trs);
            m_transferred = moved;
            if (attempt > 1 && stepText)
                stepText(what);
            return;
        } catch (const fb::Error &e) {
            rollBackWriters();
            if (!metAnotherUsersRow(e))
                throw;
            exec(m_main, QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
            if (attempt >= lockAttempts)
                throw fb::Error(heldReason(what));
        } catch (...) {
            rollBackWriters();
            throw;
        }
        waitForHolder(what, attempt);
    }
}

bool FullRecalc::finishStream()
{
    // The charges database's own buffers go in with the program's own
    // connection's rows.
    moveChargesBuffersIn(m_charges, *m_streamTrs.front());
    // The accounts replaced stay marked for their rebuild unless the run's
    // commit follows every one of the writers'.
    std::vector<fb::Transaction *> trs;
    for (const std::unique_ptr<fb::Transaction> &tr : m_streamTrs)
        trs.push_back(tr.get());
    commitWith(trs);
    closeLedgerWriters();
    return true;
}

void FullRecalc::zapisarhivenach_new()
{
    // The charges database's rows of the period are replaced by the
    // transfer, in the same transaction as the new ones come in.
    m_replacePeriod = {m_period.month0, m_period.year};
    if (!m_run) {
        call(m_main, QStringLiteral("ZAPISARHIVENACH_ALL"));
        return;
    }
    // Inside the run a run of kAccountsPerCall accounts to a statement, as
    // ZAPISARHIVENACH_ALL writes them (see ZAPISARHIVENACH_RANGE).
    const QList<int> list = accounts();
    fb::Query q(&m_main, m_run.get());
    q.setSql(QStringLiteral("select ACCOUNTS from ZAPISARHIVENACH_RANGE(?, ?)"));
    // The ranges join end to end and take in the whole key range: an
    // account another user adds meanwhile is written as ZAPISARHIVENACH_ALL
    // would write it.
    for (int from = 0; from < list.size() || from == 0; from += kAccountsPerCall) {
        const int next = from + kAccountsPerCall;
        q.setParam(0, from == 0 ? -2147483647 : list[from]);
        q.setParam(1, next >= list.size() ? 2147483647 : list[next] - 1);
        q.open();
        q.close();
    }
}

bool FullRecalc::transferInsideServer()
{
    // The buffers are temporary tables of the program's own attachment to
    // the main database, which alone sees their rows: the statements run
    // there, and write into the charges database through the server's own
    // attachment to it (EXECUTE STATEMENT ... ON EXTERNAL DATA SOURCE, the
    // file as the server names it). All of them share that attachment and
    // its one transaction, which commits with the main database's: the
    // period's old ledger is deleted and the new rows inserted by one
    // commit on the charges side, and a kill or a lost connection before it
    // leaves the old ledger whole.
    // Inside a run it is the run's transaction, committed here once the rows
    // are over.
    const QString target = nameOnServer(m_charges.databaseName());
    const bool inRunTr = bool(m_run);
    fb::Transaction ownTr(&m_main, {QStringLiteral("concurrency"), QStringLiteral("nowait")});
    fb::Transaction &tr = inRunTr ? *m_run : ownTr;
    auto block = [&](const QString &declare, const QString &body, const QList<fb::Value> &params) {
        fb::Query q(&m_main, &tr);
        q.setSql(QStringLiteral("EXECUTE BLOCK (DST VARCHAR(2000) = ?, M INTEGER = ?, Y INTEGER = ?) "
                                "RETURNS (COPIED BIGINT) AS\n%1\nBEGIN\n  COPIED = 0;\n%2\n  SUSPEND;\nEND")
                     .arg(declare, body));
        q.setParam(0, target);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i + 1, params[i]);
        q.open();
        return q.field(0).toInt();
    };
    try {
        if (!inRunTr)
            tr.start();
        // Whether the server opens the charges database from inside (its
        // configuration, its accounts): when it refuses, nothing is written
        // yet and the program carries the rows itself.
        try {
            block(QString(), QStringLiteral("  EXECUTE STATEMENT 'SELECT 1 FROM RDB$DATABASE' ON EXTERNAL DATA SOURCE :DST "
                                            "INTO :COPIED;"),
                  {});
        } catch (const fb::Error &) {
            if (!inRunTr)
                fb::rollbackQuietly(tr);
            return false;
        }
        if (m_replacePeriod) {
            QStringList calls;
            for (const char *p : {"T_LS_DLSA", "T_KOPLATE_DLSA", "T_KOPLATEOPLAT_D_ALLMONTH", "T_PENI_DLSA", "T_PENI_NACH_DLSA"})
                calls << QStringLiteral("  EXECUTE STATEMENT ('EXECUTE PROCEDURE %1(?, ?)') (:M, :Y) ON EXTERNAL DATA SOURCE :DST;")
                             .arg(QLatin1String(p));
            // Deleting again what an earlier attempt deleted changes
            // nothing: the deletes are tried again when they meet another
            // user's rows (the rows inserted below are not).
            inRun(QStringLiteral("Переносим буфферные таблицы из базы в нач"), [&] {
                block(QString(), calls.join(QLatin1Char('\n')), {m_replacePeriod->first, m_replacePeriod->second});
            });
        }
        for (const TransferBuffer &b : kTransferBuffers) {
            const QString table = QLatin1String(b.table);
            // No row of its own to stop at: the hook is called once before
            // each buffer, with row 0.
            if (beforeTransferRow)
                beforeTransferRow(table, 0);
            const QString ledger = ledgerOf(table);
            const QString source = QLatin1String(b.source);
            const QStringList names = fb::columnsOf(m_main, &tr, source);
            QStringList declare, vars;
            for (int i = 0; i < names.size(); ++i) {
                declare << QStringLiteral("DECLARE V%1 TYPE OF COLUMN %2.%3;").arg(i).arg(source, names[i]);
                vars << QStringLiteral(":V%1").arg(i);
            }
            const QString columns = names.join(QStringLiteral(", "));
            // Each row in the order it is read, as the program's copy sends it.
            const QString body =
                QStringLiteral("  FOR SELECT %1 FROM %2 INTO %3 DO BEGIN\n"
                               "    EXECUTE STATEMENT ('INSERT INTO %4 (%1) VALUES (%5)') (%3) ON EXTERNAL DATA SOURCE :DST;\n"
                               "    COPIED = COPIED + 1;\n"
                               "  END")
                    .arg(columns, source, vars.join(QStringLiteral(", ")), ledger,
                         QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
            m_transferred[int(bufferTables().indexOf(table))] = block(declare.join(QLatin1Char('\n')), body, {});
        }
        if (inRunTr) {
            // The server commits the charges database's side first, then
            // the run's: the accounts stay marked unless both went through.
            const RunMarks marks = markForRebuild(true);
            unmarkInRun(marks);
            try {
                commitRun();
            } catch (...) {
                failedAfterFirstCommit(true);
                throw;
            }
        } else {
            tr.commit();
        }
    } catch (...) {
        if (!inRunTr)
            fb::rollbackQuietly(tr);
        throw;
    }
    return true;
}

bool FullRecalc::TransferBuffersToNach()
{
    m_transferred = QList<qint64>(bufferTables().size(), 0);
    // Both databases on one server: the server moves the rows itself (a
    // whole period's; one account's few rows the program carries, with the
    // deletes of its old ones).
    if (m_replaceAccounts.isEmpty() && fb::Database::isRemoteName(m_charges.databaseName())
        && hostOf(m_main.databaseName()) == hostOf(m_charges.databaseName()) && transferInsideServer())
        return true;
    // One consistent read of the main database's buffers and one transaction
    // of the charges database: when the run replaces the period's ledger,
    // its old rows are deleted and the new ones moved in by the same commit,
    // so a failure or a lost connection leaves the old ledger whole. Inside
    // a run the buffers are read in the run's transaction (which alone sees
    // them), the charges database's transaction waits for another user's
    // rows as the run's does and is begun again when it met one, and the
    // run's transaction commits right after it.
    const bool inRunTr = bool(m_run);
    const bool remoteCharges = fb::Database::isRemoteName(m_charges.databaseName());
    for (int attempt = 1;; ++attempt) {
    fb::Transaction ownRead(&m_main, {QStringLiteral("concurrency"), QStringLiteral("nowait"), QStringLiteral("read")});
    fb::Transaction &rt = inRunTr ? *m_run : ownRead;
    fb::Transaction wt(&m_charges, inRunTr ? runParams(lockWaitSeconds) : fb::Transaction::defaultParams());
    try {
        if (!inRunTr)
            rt.start();
        wt.start();
        // The old rows of the period go first: the new ones come straight
        // into the ledger below.
        if (m_replacePeriod)
            deletePeriodLedger(m_charges, wt, m_replacePeriod->first, m_replacePeriod->second);
        // Likewise the old rows of the accounts recalculated one by one.
        deleteAccountsLedger(wt);
        // Each buffer row goes from the main database's buffer straight into
        // its ledger table, in the order the insert-from-buffer procedures
        // move them (so the generated keys come out as theirs would): a stop
        // in the charges database's buffer would write and delete every row
        // once more. One cursor per buffer: every row is read once, as it
        // comes, and goes over as the engine gave it, one row to a call in
        // our own process: an EXECUTE BLOCK of several rows
        // (fb::Query::insertRows) gains nothing there for these wide rows of
        // a hundred columns (blocks of four rows took as long on a quiet
        // machine and up to twice as long on a busy one, larger blocks
        // longer still, and narrowing the texts to their longest value did
        // not help either). Through a server every call is a round trip,
        // which costs more than the insert: there the rows go over several
        // to a call, in the order they were read (36,000 ledger rows: 9.8 s
        // against 11.8 s, and 8 % less processor time of both sides).
        for (const TransferBuffer &b : kTransferBuffers) {
            const QString table = QLatin1String(b.table);
            const QString ledger = ledgerOf(table);
            qint64 rows = 0;
            const QString source = QLatin1String(b.source);
            const QStringList names = fb::columnsOf(m_main, &rt, source);
            fb::Query read(&m_main, &rt);
            read.setSql(QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), source));
            fb::Query ins(&m_charges, &wt);
            ins.setSql(ledgerInsertSql(table, names));
            const auto beforeRow = [&](qint64 row) {
                if (beforeTransferRow)
                    beforeTransferRow(table, int(row));
            };
            rows = remoteCharges ? fb::Query::insertRows(read, ins, ledger, names, ledger, beforeRow)
                                 : fb::Query::copyRows(read, ins, beforeRow);
            if (rows < 0) {
                // Columns the engine cannot hand over as they are: value by value.
                rows = 0;
                read.openEach([&](const QVector<fb::Value> &row) {
                    if (beforeTransferRow)
                        beforeTransferRow(table, int(rows));
                    for (int c = 0; c < row.size(); ++c)
                        ins.setParam(c, row[c]);
                    ins.exec();
                    ++rows;
                });
            }
            read.close();
            m_transferred[int(bufferTables().indexOf(table))] = rows;
        }
        moveChargesBuffersIn(m_charges, wt);
        if (inRunTr) {
            // The accounts replaced stay marked for their rebuild unless the
            // run's commit follows the charges database's.
            commitWith({&wt});
        } else {
            rt.commit();
            wt.commit();
        }
        return true;
    } catch (const fb::Error &e) {
        if (!inRunTr)
            fb::rollbackQuietly(rt);
        fb::rollbackQuietly(wt);
        if (!inRunTr || !m_run || !metAnotherUsersRow(e))
            throw;
        const QString what = QStringLiteral("Переносим буфферные таблицы из базы в нач");
        if (attempt >= lockAttempts)
            throw fb::Error(heldReason(what));
        waitForHolder(what, attempt);
    } catch (...) {
        if (!inRunTr)
            fb::rollbackQuietly(rt);
        fb::rollbackQuietly(wt);
        throw;
    }
    }
}

void FullRecalc::stepInRun(const QString &heading, const std::function<void()> &work)
{
    step(heading, [&] { inRun(heading, work); });
}

void FullRecalc::pernach_begin(bool all)
{
    if (!m_pipelineLock)
        m_pipelineLock = lock(all ? QStringLiteral("Пересчитать начисления всех л.с очень новый вариант")
                                  : QStringLiteral("Рассчитать Новый"));
    const UndoOnFailure undo{*this};
    RecalcPeriod &rp = recalcPeriod();
    step(QStringLiteral("берем текущий месяц"), [&] {
        fb::Query q(&m_main);
        q.setSql(QStringLiteral("select first 1 GLOBAL_SETTINGS_YEAR, GLOBAL_SETTINGS_MONTH, MONTH_NAME "
                                "from T_GLOBAL_SETTINGS left join S_MONTH on (GLOBAL_SETTINGS_MONTH = MONTH_ID) "
                                "order by GLOBAL_SETTINGS_NPP"));
        q.open();
        rp.RecalcPeriodYear = int(q.field(0).toInt());
        rp.RecalcPeriodMonth = int(q.field(1).toInt());
        rp.RecalcPeriodName = q.field(2).toString() + QLatin1Char(' ') + QString::number(rp.RecalcPeriodYear);
        q.transaction()->commit();
    });
    step(QStringLiteral("Добавляем информацию по домовым счетчикам"), [&] { houseMeters(); });
    // From the first delete to the transfer of pernach_end the main database
    // is written in the run's transaction, for one account as for all.
    beginRun();
    if (all) {
        stepInRun(QStringLiteral("Удаляем все данные из таблицы t_nachfull_buf"),
                  [&] { call(m_main, QStringLiteral("T_NACHFULL_BUF_D"), {{QStringLiteral("NOMLS_ID"), -1}}); });
        stepInRun(QStringLiteral("Удаляем все данные из таблицы T_LGPOTERIFULL_BUF_D"),
                  [&] { call(m_main, QStringLiteral("T_LGPOTERIFULL_BUF_D"), {{QStringLiteral("NOMLS_ID"), -1}}); });
        for (const char *t : {"T_SALDO_OUT", "T_LG_SALDO_OUT", "T_SUBSID_SALDO_OUT"})
            stepInRun(QStringLiteral("Удаляем все данные из таблицы ") + QString::fromLatin1(t),
                      [&] { call(m_main, QString::fromLatin1(t) + QStringLiteral("_DALL")); });
    }
    const QStringList names{QStringLiteral("t_ls_buffer"), QStringLiteral("T_KOPLATE_BUFFER"),
                            QStringLiteral("T_KOPLATEOPLAT_BUFFER"), QStringLiteral("T_PENI_NACH_BUFFER"),
                            QStringLiteral("T_PENI_BUFFER")};
    for (const QString &t : names)
        step(QStringLiteral("Удаляем все данные из таблицы ") + t, [&] {
            for (const QString &sql : mainBufferDeletes(t))
                exec(m_main, sql);
        });
    if (all) {
        step(QStringLiteral("Убираем мусор из базы"), [&] { countTables(m_main, userTables(m_main)); });
        // The period's rows of the charges database are replaced at the end,
        // by the transfer, in one transaction with the new ones.
        m_replacePeriod = {rp.RecalcPeriodMonth, rp.RecalcPeriodYear};
        for (const char *t : {"T_LS", "T_KOPLATE", "T_KOPLATEOPLAT", "T_PENI_NACH", "T_PENI"})
            step(QStringLiteral("удаляем мусор из базы NACH bиз таблицы ") + QString::fromLatin1(t),
                 [&] { countTables(m_charges, {QString::fromLatin1(t)}); });
        step(QStringLiteral("Выполняем процедуру SelectGilecDoli_OK"), [&] { recountAll(accounts()); });
        const QString stamp = QStringLiteral("проставим период во всех л.с.");
        step(stamp, [&] {
            // One statement, over the cards not stamped yet: an update of the
            // whole table per column wrote three new versions of every card
            // each run, which the ledger's reads of the cards then stepped
            // over and the collector had to clear.
            inRun(stamp, [&] { exec(m_main,
                 QStringLiteral("update T_LS set ls_settings_year = ?, ls_settings_month = ?, ls_settings_name = ? "
                                "where ls_settings_year is distinct from ? or ls_settings_month is distinct from ? "
                                "or ls_settings_name is distinct from ?"),
                 {rp.RecalcPeriodYear, rp.RecalcPeriodMonth, rp.RecalcPeriodName, rp.RecalcPeriodYear,
                  rp.RecalcPeriodMonth, rp.RecalcPeriodName}); });
        });
    }
    step(QStringLiteral("ищем периоды в таблице периодов и если не находим, то записываем"), [&] { listPeriod(); });
    const QString services = QStringLiteral("записываем таблицу только расчитываемых услуг");
    step(services, [&] { inRun(services, [&] { call(m_main, QStringLiteral("S_USLUGS_YES_U")); }); });
    write(QStringLiteral("Конец: ") + TimeOfDayText());
}

void FullRecalc::requireAccount(int accountNpp)
{
    fb::Query q(&m_main);
    q.setSql(QStringLiteral("select count(*) from T_LS where LS_NPP = ?"));
    q.setParam(0, accountNpp);
    q.open();
    const bool found = q.field(0).toInt() > 0;
    q.transaction()->commit();
    if (!found)
        throw fb::Error(QStringLiteral("Лицевой счет с кодом %1 не найден в T_LS: перерасчет не выполнен").arg(accountNpp));
}

void FullRecalc::pernachnewnew(int accountNpp, bool all)
{
    const UndoOnFailure undo{*this};
    const RecalcPeriod &rp = recalcPeriod();
    if (!all) {
        requireAccount(accountNpp);
        // The account's ledger of the period in the charges database is
        // deleted by the transfer, in its transaction with the new rows.
        for (const AccountLedgerDelete &d : accountLedgerDeletes()) {
            const QString proc = QLatin1String(d.proc);
            step(QStringLiteral("удаляем л.с. из базы NACH bиз таблицы ") + proc.left(proc.size() - 4), [&] {
                if (!m_replaceAccounts.contains(accountNpp))
                    m_replaceAccounts << accountNpp;
            });
        }
        stepInRun(QStringLiteral("Удаляем л.с. из таблицы t_nachfull_buf"),
                  [&] { call(m_main, QStringLiteral("T_NACHFULL_BUF_D"), {{QStringLiteral("NOMLS_ID"), accountNpp}}); });
        stepInRun(QStringLiteral("Удаляем л.с. из таблицы t_lgpoterifull_buf"), [&] {
            call(m_main, QStringLiteral("T_LGPOTERIFULL_BUF_D"), {{QStringLiteral("NOMLS_ID"), accountNpp}});
        });
        for (const char *t : {"T_SALDO_OUT", "T_LG_SALDO_OUT", "T_SUBSID_SALDO_OUT"}) {
            const QString table = QString::fromLatin1(t);
            stepInRun(QStringLiteral("Удаляем все данные из таблицы ") + table, [&] {
                call(m_main, table + QStringLiteral("_D_LS"), {{table.mid(2) + QStringLiteral("_NOMLS_ID"), accountNpp}});
            });
        }
        // The recount writes only what the same data give again, in its own
        // transactions, as in a run over all accounts.
        step(QStringLiteral("Выполняем процедуру SelectGilecDoli_OK для л.с."), [&] {
            if (recalcHooks().recountResidents)
                recalcHooks().recountResidents(m_main, accountNpp);
        });
        stepInRun(QStringLiteral("проставим период в л.с."), [&] {
            exec(m_main, QStringLiteral("update T_LS set ls_settings_year = ? where LS_NPP = ?"),
                 {rp.RecalcPeriodYear, accountNpp});
            exec(m_main, QStringLiteral("update T_LS set ls_settings_month = ? where LS_NPP = ?"),
                 {rp.RecalcPeriodMonth, accountNpp});
            exec(m_main, QStringLiteral("update T_LS set ls_settings_name = ? where LS_NPP = ?"),
                 {rp.RecalcPeriodName, accountNpp});
        });
    }
    // One call per account, kept prepared over the whole run; inside a run
    // (over all accounts or of one) in the run's transaction, else each
    // account committed at once.
    if (!m_consolidation) {
        if (!m_run)
            m_consolidationTr = std::make_unique<fb::Transaction>(&m_main);
        m_consolidation = std::make_unique<fb::Query>(&m_main, m_run ? m_run.get() : m_consolidationTr.get());
        m_consolidation->setSql(QStringLiteral("execute procedure RASHET_LS_ONE_CONSOLIDATION(?, ?, ?, ?, ?)"));
    }
    fb::Query &q = *m_consolidation;
    q.setParam(0, accountNpp);
    q.setParam(1, all ? 1 : 0);
    q.setParam(2, rp.RecalcPeriodName);
    q.setParam(3, rp.RecalcPeriodYear);
    q.setParam(4, rp.RecalcPeriodMonth);
    if (m_run)
        inRun(QStringLiteral("pernachnewnew"), [&] { q.exec(); });
    else
        fb::inTransaction(*m_consolidationTr, [&] { q.exec(); });
}

void FullRecalc::pernachnewnew(const QList<int> &list, bool all)
{
    const UndoOnFailure undo{*this};
    const int total = int(list.size());
    if (!all) {
        for (int i = 0; i < total; ++i) {
            pernachnewnew(list[i], false);
            if (progress)
                progress(i + 1, total);
        }
        return;
    }
    const RecalcPeriod &rp = recalcPeriod();
    if (!m_run && !m_consolidationTr)
        m_consolidationTr = std::make_unique<fb::Transaction>(&m_main);
    if (!m_rangeConsolidation) {
        m_rangeConsolidation = std::make_unique<fb::Query>(&m_main, m_run ? m_run.get() : m_consolidationTr.get());
        m_rangeConsolidation->setSql(
            QStringLiteral("select ACCOUNTS from RASHET_LS_RANGE_CONSOLIDATION(?, ?, ?, ?, ?)"));
    }
    fb::Query &q = *m_rangeConsolidation;
    for (int from = 0; from < total; from += kAccountsPerCall) {
        const int to = qMin(from + kAccountsPerCall, total) - 1;
        q.setParam(0, list[from]);
        q.setParam(1, list[to]);
        q.setParam(2, rp.RecalcPeriodName);
        q.setParam(3, rp.RecalcPeriodYear);
        q.setParam(4, rp.RecalcPeriodMonth);
        const auto accountsOfRange = [&] {
            q.open();
            const qint64 done = q.eof() ? 0 : q.field(0).toInt();
            // A key range that took in an account the list lacks would write
            // that account's ledger twice: undone with the call.
            if (done != to - from + 1)
                throw fb::Error(QStringLiteral("Лицевые счета с кодами %1..%2 изменились во время перерасчета "
                                               "(%3 вместо %4): перерасчет не выполнен")
                                    .arg(list[from])
                                    .arg(list[to])
                                    .arg(done)
                                    .arg(to - from + 1));
            q.close();
        };
        if (m_run)
            inRun(QStringLiteral("pernachnewnew"), accountsOfRange);
        else
            fb::inTransaction(*m_consolidationTr, accountsOfRange);
        if (progress)
            progress(to + 1, total);
    }
}

void FullRecalc::pernach_end(bool all)
{
    if (!m_pipelineLock)
        m_pipelineLock = lock(all ? QStringLiteral("Пересчитать начисления всех л.с очень новый вариант")
                                  : QStringLiteral("Рассчитать Новый"));
    // Given up when the transfer is over, whichever way it ends.
    const std::unique_ptr<RecalcLock> held = std::move(m_pipelineLock);
    const UndoOnFailure undo{*this};
    const QStringList heads{QStringLiteral("Обнуляем из базы NACH таблицу t_ls_buffer"),
                            QStringLiteral("Обнуляем из базы NACH таблицу T_KOPLATE"),
                            QStringLiteral("Обнуляем из базы NACH таблицу T_KOPLATEOPLAT"),
                            QStringLiteral("Обнуляем из базы NACH таблицу T_PENI_NACH_BUFFER"),
                            QStringLiteral("Обнуляем из базы NACH таблицу T_PENI_BUFFER")};
    const QStringList sql{bufferDeletes()[0], bufferDeletes()[2], bufferDeletes()[1], bufferDeletes()[3],
                          bufferDeletes()[4]};
    for (int i = 0; i < heads.size(); ++i)
        step(heads[i], [&] { exec(m_charges, sql[i]); });
    const bool switching = all && PipelineIndexSwitching;
    if (all && !switching)
        step(QStringLiteral("Индексы таблиц Nach остаются активными"), [] {});
    std::optional<IndexesOff> indexes;
    if (switching)
        step(QStringLiteral("Делаем индексы таблиц Nach неактивынми"), [&] { indexes.emplace(m_charges, true, &m_main); });
    bool moved = false;
    step(QStringLiteral("Переносим буфферные таблицы из базы в нач"), [&] {
        moved = TransferBuffersToNach();
        if (moved && all)
            rebuildWaiting();
        else if (moved)
            rebuildWaitingAfterRun();
    });
    if (!moved)
        return;
    if (switching)
        step(QStringLiteral("делаем индексы таблицы T_koplate активынми"), [&] { indexes->on(); });
}

void FullRecalc::rebuildWaitingAfterRun()
{
    // A cashier who saves while the run holds the lock leaves his account
    // marked for the run (he is told its amounts due follow the run), also
    // after the run's own rebuild of the marked accounts below. Those are
    // rebuilt once the run has given the lock up, on connections of their
    // own, as any reader rebuilds them: a save whose look at the lock came
    // before that has its mark in by then, and one after it rebuilds its
    // account itself.
    const QString mainName = m_main.databaseName(), chargesName = m_charges.databaseName();
    const QStringList mainParams = m_main.params(), chargesParams = m_charges.params();
    const LedgerPeriod period = m_period;
    RecalcLock::afterRelease([=] {
        fb::Database main(mainName), charges(chargesName);
        main.setParams(mainParams);
        charges.setParams(chargesParams);
        main.open();
        charges.open();
        rebuildWaitingAccounts(main, charges, period);
    });
}

void FullRecalc::rebuildWaiting()
{
    rebuildWaitingAfterRun();
    // The accounts another user wrote while the run went on: their saves
    // left the ledger to the run (or their rebuilds came before the
    // transfer, which put back the ledger read before them). A save beside
    // these rebuilds leaves a mark of its own: a few rounds take those in
    // too, each over the marks the rounds before have not seen.
    constexpr int kRounds = 3;
    QSet<qint64> seen;
    RebuildAmountsDue rebuild(m_main, m_charges, m_period);
    for (int round = 0; round < kRounds; ++round) {
        fb::Query q(&m_main);
        q.setSql(QStringLiteral(" select REBUILD_WAIT_NOMLS_ID, REBUILD_WAIT_NPP from T_REBUILD_WAIT "
                                " where exists (select 1 from T_LS where LS_NPP = REBUILD_WAIT_NOMLS_ID) order by 1, 2 "));
        q.open();
        QList<QPair<int, QList<fb::Value>>> waiting;
        for (int r = 0; r < q.rowCount(); ++r) {
            const qint64 key = q.value(r, 1).toInt();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            const int account = int(q.value(r, 0).toInt());
            if (waiting.isEmpty() || waiting.last().first != account)
                waiting.append(qMakePair(account, QList<fb::Value>()));
            waiting.last().second << q.value(r, 1);
        }
        q.transaction()->commit();
        if (waiting.isEmpty())
            return;
        for (const auto &[account, marks] : std::as_const(waiting)) {
            try {
                rebuild.run(account, false);
            } catch (const fb::Error &) {
                continue; // its marks stay for the next rebuild of the waiting accounts
            }
            // A mark another user's write is removing this moment (the marks
            // of a cashier's accounts already rebuilt go with his next write)
            // is his: the run's ledger is in, and what is left costs the
            // first reader one rebuild, never the run.
            for (const fb::Value &mark : marks) {
                try {
                    exec(m_main, QStringLiteral("delete from T_REBUILD_WAIT where REBUILD_WAIT_NPP = ?"), {mark});
                } catch (const fb::Error &e) {
                    if (!e.isLockConflict())
                        throw;
                }
            }
        }
    }
}

void FullRecalc::recalcOneAccount(int accountNpp)
{
    requireAccount(accountNpp);
    m_pipelineLock = lock(QStringLiteral("Рассчитать Новый"));
    const UndoOnFailure undo{*this};
    // Nothing of the account's is written before the run's transaction
    // commits.
    m_unchanged = true;
    pernach_begin(false);
    pernachnewnew(accountNpp, false);
    pernach_end(false);
}

void FullRecalc::RecalcAllAccountsOld()
{
    const auto held = lock(QStringLiteral("Пересчитать начисления всех л.с Старый вариант"));
    const UndoOnFailure undo{*this};
    // Nothing the month's charges are made of is written before the run's
    // transaction commits.
    m_unchanged = true;
    if (stepText)
        stepText(QStringLiteral("Убираем мусор из базы"));
    countTables(m_main, userTables(m_main));
    houseMeters();
    // The charges and benefits of every account are replaced in the run's
    // transaction, committed once all are calculated and spread to shares.
    // The closing balances are not emptied here: the rebuild below replaces
    // them with the period's ledger, in its own transaction.
    beginRun();
    const QString deletes = QStringLiteral("Удаляем данные из таблиц сальдо и т.д");
    inRun(deletes, [&] {
        for (const char *p : {"T_NACHFULL_DALL", "T_LGPOTERIFULL_DALL"})
            call(m_main, QString::fromLatin1(p));
    });
    // The period's ledger in the charges database (the accrual copies too:
    // the rebuild in bulk adds them without deleting) stays until the
    // rebuild below replaces it in one transaction.
    countTables(m_charges, kLedgerCounts);
    const QList<int> list = accounts();
    if (stepText)
        stepText(QStringLiteral("Выполняем процедуру SelectGilecDoli_OK"));
    recountAll(list);
    if (stepText)
        stepText(QStringLiteral("Рассчитываем начисления и льготы"));
    const QString calculation = QStringLiteral("Рассчитываем начисления и льготы");
    for (int i = 0; i < list.size(); ++i) {
        inRun(calculation, [&] {
            for (const char *p : {"RASHET_NACH_LS_ONE", "RASHET_LGOT_LS_ONE", "RASHET_NACH_USL_OTHER_PR"})
                call(m_main, QString::fromLatin1(p), {{QStringLiteral("NOMLS_ID"), list[i]}});
        });
        if (progress)
            progress(i + 1, int(list.size()));
    }
    // The spreads to shares are the main database's work and feed no other
    // account's rebuild: all of them, then the charges committed, then the
    // ledger of the period replaced at one commit (a failure there leaves the
    // old ledger whole, and the accounts' changed charges marked for their
    // next rebuild).
    inRun(calculation, [&] {
        const auto keep = std::exchange(progress, std::function<void(int, int)>());
        distributeAll(list);
        progress = keep;
    });
    // The closing balances the rebuild replaces are taken by the run before
    // its charges commit: another user's save holding them is waited for
    // here, where giving up still leaves the month as it was.
    const QString ledger = QStringLiteral("Записываем начисления к оплате");
    inRun(ledger, [&] {
        for (const auto &[table, column] : heldTables().mid(0, 3))
            exec(m_main, QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                        "FOR SELECT 1 FROM %1 WITH LOCK INTO :X DO X = 0; END")
                             .arg(table));
    });
    // The charges commit before the ledger is rebuilt over them: every
    // account is marked for its rebuild with them, so that whatever stops
    // the rebuild below leaves the accounts to the first reader.
    const RunMarks marks = markForRebuild(true, m_run.get());
    commitRun();
    struct HalfDoneOnFailure {
        FullRecalc &engine;
        bool armed = true;
        const int failures = std::uncaught_exceptions();
        ~HalfDoneOnFailure()
        {
            if (armed && std::uncaught_exceptions() > failures)
                engine.failedAfterFirstCommit(false);
        }
    } halfDone{*this};
    IndexesOff indexes(m_charges, IndexSwitching, &m_main);
    if (indexes.keptOn())
        write(QStringLiteral("Индексы таблиц Nach остаются активными: с базой работают другие пользователи"));
    if (stepText)
        stepText(ledger);
    RebuildAmountsDue rebuild(m_main, m_charges, m_period);
    // A save that took an account's rows in the moment between is waited
    // for as the run's own steps wait. The charges are committed by now, so
    // giving up no longer leaves the month as it was: cashiers' saves are
    // waited out far longer than a step before the commit would wait (the
    // bound only a guard against a hold that never ends).
    constexpr int kAttemptsAfterCommit = 600;
    for (int attempt = 1;; ++attempt) {
        try {
            rebuild.replacePeriod(list, [&](int done) {
                if (progress)
                    progress(done, int(list.size()));
            });
            break;
        } catch (const fb::Error &e) {
            if (!e.isLockConflict() || attempt >= std::max(lockAttempts, kAttemptsAfterCommit))
                throw;
        }
        waitForHolder(ledger, attempt);
        QThread::msleep(100 * std::min(attempt, 10));
    }
    halfDone.armed = false;
    try {
        fb::execute(m_main, QStringLiteral("delete from T_REBUILD_WAIT where REBUILD_WAIT_NPP between ? and ?"),
                    {marks.first, marks.last});
    } catch (const fb::Error &) {
        // Left, the marks cost the first reader a rebuild of what is whole.
    }
    indexes.on();
    countTables(m_charges, kLedgerCounts);
    rebuildWaitingAfterRun();
}

} // namespace billing
