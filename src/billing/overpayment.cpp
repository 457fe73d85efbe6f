/*
 * Moves negative opening balances into the manual recalculations of the current period.
 * overpaymentsToMove() selects the rows, moveOverpayments() writes each one in a transaction of
 * its own, and MoveOverpaymentToRecalc() wraps this in the question, the gauge and the follow-up
 * calculation. No flag marks a row as moved: the positive row written by the move is itself the
 * mark, recognised through pairKey(). The fields written by the move and those compared in the key
 * must therefore stay in step.
 */
#include "billing/overpayment.h"

#include "billing/moneyguard.h"
#include "billing/rebuildamountsdue.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/currentperiod.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QHash>

namespace billing {

namespace {

// What makes a cancelling row the pair of a negative one.
QString pairKey(const OpeningBalanceRow &r, const Decimal &amount)
{
    // The separators keep neighbouring numbers apart, so 1 and 23 do not read like 12 and 3.
    // Bringing the amount to one scale makes equal sums give equal text.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(r.account)
        .arg(r.service)
        .arg(r.group)
        .arg(r.share)
        .arg(r.document)
        .arg(r.manualLink)
        .arg(amount.rescaled(4).toString());
}

} // namespace

QString overpaymentCommand()
{
    return QStringLiteral("Перебросить отрицательные суммы входящего сальдо (переплата) в перерасчет");
}

QString overpaymentQuestion()
{
    return QStringLiteral("Вы хотите выполнить перенос отрицательного сальдо (переплаты) в перерасчет? Тем самым вы "
                          "уменьшите сумму к оплате по л.с. Внимание! Этой процедурой вы поменяете вх. сальдо, т.е. "
                          "исх. сальдо прошлого месяца станет не равно вх. сальдо расчетного месяца");
}

QList<OpeningBalanceRow> overpaymentsToMove(fb::Database &main, int account)
{
    fb::Transaction tr(&main);
    fb::Query q(&main, &tr);
    // Rows of both signs are read, since the positive ones are needed to recognise overpayments
    // already moved.
    QString sql = QStringLiteral(
        " select SALDO_IN_NPP, SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_USLUGS_ID, "
        " SALDO_IN_SALDO_IN_LS_ID, SALDO_IN_DOLI_ID, SALDO_IN_SALDOPERRUK_ID from T_SALDO_IN "
        " where SALDO_IN_SUMMA <> 0 ");
    if (account != -1)
        sql += QStringLiteral(" and SALDO_IN_NOMLS_ID = ? ");
    sql += QStringLiteral(" order by SALDO_IN_NOMLS_ID, SALDO_IN_NPP ");
    q.setSql(sql);
    // The parameter exists only when the account condition was added above, so the two tests must
    // stay the same.
    if (account != -1)
        q.setParam(0, account);
    q.open();
    QList<OpeningBalanceRow> negatives;
    QHash<QString, int> cancelling;
    for (const auto &r : q.rows()) {
        OpeningBalanceRow b;
        b.npp = int(r.at(0).toInt());
        b.account = int(r.at(1).toInt());
        b.service = int(r.at(2).toInt());
        b.sum = r.at(3).toDecimal(2);
        // Null becomes -1 here and for the share and link below. The move writes -1 for such rows,
        // so an original holding null still gets the same key as its cancelling row.
        b.group = r.at(4).isNull() ? -1 : int(r.at(4).toInt());
        b.document = int(r.at(5).toInt());
        b.share = r.at(6).isNull() ? -1 : int(r.at(6).toInt());
        b.manualLink = r.at(7).isNull() ? -1 : int(r.at(7).toInt());
        if (b.sum.isNegative())
            negatives.append(b);
        else
            ++cancelling[pairKey(b, b.sum)];
    }
    tr.commit();
    QList<OpeningBalanceRow> out;
    for (const OpeningBalanceRow &b : negatives) {
        // A key not yet in the hash starts at zero, meaning no pair. The reference lets each
        // cancelling row be used up once: with two rows of -100 and one of +100 under the same
        // key, the first is skipped and the second is returned.
        int &pairs = cancelling[pairKey(b, -b.sum)];
        if (pairs > 0) {
            --pairs; // moved before: its cancelling row stands
            continue;
        }
        out.append(b);
    }
    return out;
}

OverpaymentMoveResult moveOverpayments(fb::Database &main, int account,
                                       const std::function<void(int, int)> &progress, const Midway &midway)
{
    // Taken before the rows are selected and held until the function returns, so another run
    // cannot move the same rows between the selection and the writes.
    const MoneyRun run(main, overpaymentCommand());
    const QList<OpeningBalanceRow> rows = overpaymentsToMove(main, account);
    OverpaymentMoveResult result;
    for (const OpeningBalanceRow &r : rows) {
        // If a later row fails, the rows already committed stay moved; a repeated run finds their
        // cancelling rows and goes on with the rest.
        fb::Transaction tr(&main);
        fb::inTransaction(tr, [&] {
            fb::StoredProc sp(&main, &tr);
            sp.setProcName(QStringLiteral("T_SALDO_IN_I"));
            sp.setParam(QStringLiteral("SALDO_IN_NOMLS_ID"), r.account);
            sp.setParam(QStringLiteral("SALDO_IN_USLUG_ID"), r.service);
            // The sign is turned here and kept in the manual entry below. For a balance of -150.00
            // the opening balance gains +150.00 and the recalculation gets -150.00, so the
            // account's total does not change.
            sp.setParam(QStringLiteral("SALDO_IN_SUMMA"), -r.sum);
            sp.setParam(QStringLiteral("SALDO_IN_USLUGS_ID"), r.group);
            sp.setParam(QStringLiteral("SALDO_IN_SALDO_IN_LS_ID"), r.document);
            sp.setParam(QStringLiteral("SALDO_IN_DOLI_ID"), r.share);
            sp.setParam(QStringLiteral("SALDO_IN_SALDOPERRUK_ID"), r.manualLink);
            sp.execProc();
            // The hook runs inside the transaction, when the cancelling row is written and the
            // manual entry is not.
            if (midway)
                midway();
            ManualEntry e;
            e.account = r.account;
            e.sum = r.sum;
            e.groupCode = r.group;
            e.basis = overpaymentBasis();
            e.share = r.share;
            e.document = -1; // entered by no balance-transfer document
            writeManualEntryIn(main, tr, ManualKind::Recalculation, e, r.service);
        });
        // Counted after the transaction has ended, so progress reports only rows whose move is
        // complete.
        ++result.moved;
        if (progress)
            progress(result.moved, int(rows.size()));
    }
    return result;
}

void MoveOverpaymentToRecalc(int AccountNpp)
{
    if (ArchiveRefusesChange())
        return;
    if (msg::show(QStringLiteral("ВНИМАНИЕ"), overpaymentQuestion(), msg::Icon::Question,
                  int(msg::Button::Yes) | int(msg::Button::No))
        != msg::Button::Yes)
        return;
    const bool all = AccountNpp == -1;
    GaugeWindow *gauge = nullptr;
    if (all) {
        gauge = AGauge();
        // This count only sizes the gauge. It is taken before the run's lock, and
        // moveOverpayments() selects the rows again, so the number moved can differ.
        gauge->start(int(overpaymentsToMove(app().IBDatabase1, -1).size()));
        gauge->show();
    }
    // For a single account there is no gauge and the callback does nothing.
    auto progress = [gauge](int done, int) {
        if (gauge)
            gauge->setProgress(done);
    };
    try {
        moveOverpayments(app().IBDatabase1, AccountNpp, progress);
    } catch (const RecalcLockBusy &busy) {
        if (gauge)
            gauge->hide();
        // Returning here skips the completion message and the recalculation, as the lock was
        // refused before any row was moved.
        tellRefusal(busy);
        return;
    } catch (...) {
        // Any other failure goes on to the caller, but the gauge is hidden first so that it does
        // not stay on screen.
        if (gauge)
            gauge->hide();
        throw;
    }
    msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Перенос отрицательного сальдо (переплаты) в перерасчет выполнен."),
              msg::Icon::Warning);
    if (all) {
        // The gauge exists whenever all accounts are moved, so no null check is needed in this
        // branch.
        gauge->hide();
        msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Необходимо выполнить перерасчет начислений."));
        // The full recalculation of all accounts, when that part is present.
        if (windows::isRegistered(QStringLiteral("N186")))
            windows::open(QStringLiteral("N186"));
    } else {
        // A run begun since leaves the account marked for the rebuild after it.
        AppContext &a = app();
        // Only one account changed, so its amounts due are rebuilt directly for the current period
        // instead of running the full recalculation.
        rebuildAfterWrite(a.IBDatabase1, a.IBDatabaseNach,
                          LedgerPeriod{a.CurrentPeriodMonth, a.CurrentPeriodYear, a.CurrentPeriodName}, AccountNpp);
    }
}

} // namespace billing
