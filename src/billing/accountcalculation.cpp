#include "billing/accountcalculation.h"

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
    const QStringList trParams{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    {
        fb::Transaction tr(&main, trParams);
        tr.start();
        try {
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
            tr.commit();
        } catch (const fb::Error &e) {
            fb::rollbackQuietly(tr);
            res.error = e.message();
            memo << QStringLiteral("Расчет не выполнен, прежние начисления сохранены: ") + e.message();
            return res;
        }
    }
    res.calculated = true;

    QElapsedTimer t;
    t.start();
    memo << QStringLiteral("начало в nach") + TimeOfDayText();
    try {
        RebuildAmountsDue rebuild(main, charges, period);
        rebuild.run(accountNpp, false);
    } catch (const fb::Error &e) {
        memo << QStringLiteral("К оплате не пересчитано: ") + e.message();
        res.error = e.message();
    }
    memo << QStringLiteral("окночaние в nach") + TimeOfDayText();
    memo << QStringLiteral("время записи в nach") + elapsedText(t.elapsed());
    return res;
}

} // namespace billing
