#include "payments/committedsave.h"

#include "billing/batchfailures.h"
#include "billing/recalclock.h"
#include "platform/messages.h"

#include <QThread>
#include <optional>

namespace payments {

const QString kDeletedByAnotherUser = QStringLiteral("Эта запись удалена другим пользователем. Изменения не записаны.");

QString rebuildDelayedNotice(const QString &reason, EntryWrite done, const QString &account)
{
    const QString what = done == EntryWrite::Deleted    ? QStringLiteral("Запись удалена. ")
                         : done == EntryWrite::Imported ? QStringLiteral("Записи внесены. ")
                                                        : QStringLiteral("Запись сохранена. ");
    QString why = reason.trimmed();
    if (!why.endsWith(QLatin1Char('.')))
        why += QLatin1Char('.');
    QString later = QStringLiteral("Они будут пересчитаны при следующем открытии списка.");
    if (!account.isEmpty()) {
        QString marked = account;
        marked[0] = marked[0].toUpper();
        later = QStringLiteral("%1 отмечен для пересчета: его суммы к оплате будут пересчитаны при следующем "
                               "открытии списка или пересчете начислений.")
                    .arg(marked);
    }
    return what + QStringLiteral("Суммы к оплате л/с пока не пересчитаны: %1 %2").arg(why, later);
}

std::function<void(const QString &)> windowNotice(QWidget *parent)
{
    return [parent](const QString &text) {
        msg::show(QStringLiteral("Внимание"), text, msg::Icon::Warning, int(msg::Button::Ok), parent);
    };
}

QString rebuildFailureReason(const std::exception &e, fb::Database *main)
{
    if (const auto *db = dynamic_cast<const fb::Error *>(&e); db && db->isLockConflict())
        return QStringLiteral("их сейчас пересчитывает другой пользователь");
    return billing::runFailureText(e, main);
}

std::function<void(const QString &)> windowRefusal(QWidget *parent)
{
    return [parent](const QString &text) {
        msg::show(QStringLiteral("Ошибка"), text, msg::Icon::Error, int(msg::Button::Ok), parent);
    };
}

std::optional<billing::RecalcLockHolder> otherUsersRun(fb::Database &main)
{
    billing::RecalcLockHolder holder;
    if (billing::RecalcLock::state(main, &holder) == billing::RecalcLock::State::Held)
        return holder;
    return std::nullopt;
}

namespace {

QString holderName(const billing::RecalcLockHolder &run)
{
    return run.user.trimmed().isEmpty() ? QStringLiteral("(без имени)") : run.user.trimmed();
}

} // namespace

QString rebuildAfterRunNotice(const billing::RecalcLockHolder &run, EntryWrite done)
{
    const QString what = done == EntryWrite::Deleted    ? QStringLiteral("Запись удалена. ")
                         : done == EntryWrite::Imported ? QStringLiteral("Записи внесены. ")
                                                        : QStringLiteral("Запись сохранена. ");
    QString command;
    if (!run.command.trimmed().isEmpty())
        command = QStringLiteral(" (\"%1\")").arg(run.command.trimmed());
    return what + QStringLiteral("Пересчет начислений сейчас выполняет пользователь %1%2: суммы к оплате л/с будут "
                                 "пересчитаны после его окончания.")
                      .arg(holderName(run), command);
}

QString waitingBesideRunRefusal(const billing::RecalcLockHolder &run)
{
    return billing::recalcLockRefusal(run)
           + QStringLiteral("\nЗапись не сохранена: суммы к оплате этого л/с ждут пересчета (они еще не учитывают "
                            "прежнее изменение), и распределять по ним до окончания пересчета начислений нельзя. "
                            "Повторите запись, когда он закончит.");
}

AccountRebuild::AccountRebuild(fb::Database &main, billing::RebuildAmountsDue &rebuild,
                               const std::function<void(const QString &, int)> *midway)
    : m_main(main), m_rebuild(rebuild), m_midway(midway)
{
}

void AccountRebuild::step(const QString &name, int index)
{
    if (m_midway && *m_midway)
        (*m_midway)(name, index);
}

namespace {

// The account's rows are another user's this moment: held, or written anew
// by his transaction under the same keys (a recalculation's new ledger),
// which this one meets as a duplicate until that one ends.
bool heldByAnother(const fb::Error &e)
{
    constexpr qint64 kUniqueKeyViolation = 335544665, kDuplicateIndexValue = 335544349;
    return e.isLockConflict() || e.hasCode(kUniqueKeyViolation) || e.hasCode(kDuplicateIndexValue);
}

} // namespace

QString AccountRebuild::tryRebuild(int account, bool *busy)
{
    *busy = false;
    for (int attempt = 1;; ++attempt) {
        try {
            step(QStringLiteral("rebuild"), account);
            m_rebuild.run(account, false);
            return QString();
        } catch (const fb::Error &e) {
            if (!heldByAnother(e))
                throw;
            if (attempt >= kAttempts) {
                *busy = true;
                return QStringLiteral("их сейчас пересчитывает другой пользователь");
            }
        }
        QThread::msleep(kPauseMs * attempt);
    }
}

QList<int> AccountRebuild::standingMarks(fb::Database &main, int account, const QList<int> &settled)
{
    for (int attempt = 1;; ++attempt) {
        fb::Query q(&main);
        q.setSql(QStringLiteral("select REBUILD_WAIT_NPP from T_REBUILD_WAIT where REBUILD_WAIT_NOMLS_ID = ?"));
        q.setParam(0, account);
        q.open();
        QList<int> keys;
        for (int r = 0; r < q.rowCount(); ++r)
            keys << int(q.value(r, 0).toInt());
        q.transaction()->commit();
        // Each mark read again by a transaction that takes no committed
        // version of a row another transaction is changing: the read fails
        // on a mark another transaction has deleted and not yet committed
        // (the run removing its marks as it commits, a rebuild that is over).
        // It only reads, so it holds up nobody's delete of a mark.
        QList<int> standing;
        for (int key : std::as_const(keys)) {
            if (settled.contains(key))
                continue;
            fb::Transaction probe(&main, {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"),
                                          QStringLiteral("nowait"), QStringLiteral("read")});
            probe.start();
            try {
                fb::Query p(&main, &probe);
                p.setSql(QStringLiteral("select 1 from T_REBUILD_WAIT where REBUILD_WAIT_NPP = ?"));
                p.setParam(0, key);
                p.open();
                if (!p.isEmpty())
                    standing << key;
                p.close();
            } catch (const fb::Error &e) {
                fb::rollbackQuietly(probe);
                if (!e.isLockConflict())
                    throw;
                continue; // going
            }
            fb::rollbackQuietly(probe);
        }
        if (standing.isEmpty() || attempt >= kAttempts)
            return standing;
        QThread::msleep(kPauseMs * attempt);
    }
}

bool AccountRebuild::before(int account, const std::function<void(const QString &)> &refuse,
                            const QList<int> &settled)
{
    // Another user's run: nothing of the ledger is written beside it. The
    // committed ledger is the one before the run (its transaction has not
    // committed) or the run's whole new one; an account whose amounts due
    // still wait for an earlier change has neither to spread over.
    if (const auto run = otherUsersRun(m_main)) {
        if (!standingMarks(m_main, account, settled).isEmpty()) {
            if (refuse)
                refuse(waitingBesideRunRefusal(*run));
            return false;
        }
        step(QStringLiteral("rebuilt"), 0);
        return true;
    }
    // Amounts due that nothing has changed since their last rebuild are
    // spread over as they stand.
    if (m_rebuild.isCurrent(account)) {
        step(QStringLiteral("rebuilt"), 0);
        return true;
    }
    bool busy = false;
    try {
        tryRebuild(account, &busy);
    } catch (const billing::RecalcLockBusy &) {
        // A run took the lock after the look above: the save goes on beside
        // it as beside any run (the rebuild stood aside, nothing was written).
        return before(account, refuse, settled);
    }
    if (busy) {
        QString text;
        if (const auto run = otherUsersRun(m_main))
            text = billing::recalcLockRefusal(*run);
        else
            text = QStringLiteral("Суммы к оплате этого л/с сейчас пересчитывает другой пользователь. "
                                  "Запись не сохранена, повторите ее позже.");
        if (refuse)
            refuse(text);
        return false;
    }
    step(QStringLiteral("rebuilt"), 0);
    return true;
}

void AccountRebuild::commitThenRebuild(int account, const std::function<int()> &write,
                                       const std::function<void()> &taken,
                                       const std::function<void(const QString &)> &notice,
                                       const std::function<void(int)> &rebuilt, EntryWrite done)
{
    const int mark = write();
    // Saved: whatever follows is the rebuild's, not the save's.
    if (taken)
        taken();
    if (account <= 0) {
        step(QStringLiteral("committed"), 0);
        return; // no account: nothing to rebuild
    }
    QString failure;
    std::optional<billing::RecalcLockHolder> run;
    try {
        step(QStringLiteral("committed"), 0);
        // Beside another user's run (the one the spread went beside, or one
        // begun since) the mark stays for the run's rebuild of the marked
        // accounts: a rebuild now would meet the rows the run holds.
        run = otherUsersRun(m_main);
        if (!run) {
            bool busy = false;
            failure = tryRebuild(account, &busy);
        }
    } catch (const billing::RecalcLockBusy &busy) {
        // A run took the lock after the look above: the rebuild stood aside.
        run = busy.holder();
    } catch (const std::exception &e) {
        // The server's own text goes to the error log; the notice says it
        // in words.
        failure = rebuildFailureReason(e, &m_main);
    }
    if (run) {
        if (notice)
            notice(rebuildAfterRunNotice(*run, done));
        return;
    }
    try {
        run = otherUsersRun(m_main);
    } catch (const fb::Error &) {
        // Unknown: the mark stays, which costs one more rebuild only.
        return;
    }
    if (!failure.isEmpty()) {
        if (notice)
            notice(run ? rebuildAfterRunNotice(*run, done)
                       : rebuildDelayedNotice(failure, done, billing::accountName(&m_main, account)));
        return;
    }
    if (run)
        return; // the run rebuilds the marked accounts once its ledger is in
    if (rebuilt) {
        rebuilt(mark);
        return;
    }
    try {
        fb::execute(m_main, QStringLiteral("delete from T_REBUILD_WAIT where REBUILD_WAIT_NPP = ?"), {mark});
    } catch (const fb::Error &) {
        // Left, it costs the next run one more rebuild only.
    }
}

} // namespace payments
