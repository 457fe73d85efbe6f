#include "billing/accountcalculation.h"

#include "billing/batchfailures.h"
#include "billing/moneyguard.h"
#include "billing/sharedistribution.h"
#include "platform/fbdb.h"
#include "shell/textservices.h"

#include <QElapsedTimer>
#include <QTime>

namespace billing {

const QStringList &accountCalculationSteps()
{
    static const QStringList steps{"RASHET_ZAPOLNEN_DOM_SH", "T_NACHFULL_D_LS",   "T_LGPOTERIFULL_D_LS",
                                   "T_SALDO_OUT_D_LS",       "RASHET_NACH_LS_ONE", "RASHET_LGOT_LS_ONE",
                                   "RASHET_NACH_USL_OTHER_PR"};
    return steps;
}

namespace {
QString elapsedText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s / 60) % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
}
} // namespace

AccountCalculationResult CalculateAccount(fb::Database &main, fb::Database &charges, int accountNpp, int houseNpp,
                                          const LedgerPeriod &period, QStringList &memo)
{
    AccountCalculationResult res;
    {
        fb::Transaction tr(&main, moneyWriteParams());
        tr.start();
        try {
            // Nothing of the account's is written beside another user's run,
            // and a run that begins meanwhile waits for this transaction.
            MoneyWrite guard(main, tr);
            for (const QString &step : accountCalculationSteps()) {
                fb::StoredProc sp(&main, &tr);
                sp.setProcName(step);
                if (step == QLatin1String("RASHET_ZAPOLNEN_DOM_SH"))
                    sp.setParam(QStringLiteral("ADRES_ID"), houseNpp);
                else if (step == QLatin1String("T_SALDO_OUT_D_LS"))
                    sp.setParam(QStringLiteral("SALDO_OUT_NOMLS_ID"), accountNpp);
                else
                    sp.setParam(QStringLiteral("NOMLS_ID"), accountNpp);
                sp.execProc();
            }
            fb::StoredProc est(&main, &tr);
            est.setProcName(QStringLiteral("RASHET_ESTLS"));
            est.setParam(QStringLiteral("NOMLS_ID"), accountNpp);
            est.execProc();
            // The spread to shares belongs to the charges it spreads: the
            // account never stands with charges that are half distributed.
            zapisraspdola(main, tr, accountNpp);
            guard.leave();
            tr.commit();
        } catch (const fb::Error &e) {
            fb::rollbackQuietly(tr);
            // The user reads words; the server's own text goes to the error log.
            if (const auto *busy = dynamic_cast<const RecalcLockBusy *>(&e))
                res.refusal = busy->message();
            res.error = res.refusal.isEmpty() ? accountFailureText(e, main, accountNpp) : res.refusal;
            memo << kCalculationNotDoneText + res.error;
            return res;
        }
    }
    res.calculated = true;

    QElapsedTimer t;
    t.start();
    memo << QStringLiteral("начало в nach") + TimeOfDayText();
    try {
        // A run that took the lock since leaves the account marked for the
        // rebuild after it.
        const QString later = rebuildAfterWrite(main, charges, period, accountNpp);
        if (!later.isEmpty()) {
            res.error = later;
            memo << kAmountsDueNotRebuiltText + later;
        }
    } catch (const fb::Error &e) {
        res.error = accountFailureText(e, main, accountNpp);
        memo << kAmountsDueNotRebuiltText + res.error;
    }
    memo << QStringLiteral("окночaние в nach") + TimeOfDayText();
    memo << QStringLiteral("время записи в nach") + elapsedText(t.elapsed());
    return res;
}

} // namespace billing
