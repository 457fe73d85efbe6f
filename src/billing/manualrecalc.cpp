#include "billing/manualrecalc.h"

#include "billing/moneyguard.h"
#include "platform/fbdb.h"

namespace billing {

QString manualTable(ManualKind kind)
{
    return QStringLiteral("T_") + manualStem(kind);
}

QString manualStem(ManualKind kind)
{
    return kind == ManualKind::Recalculation ? QStringLiteral("NACHPERRUK") : QStringLiteral("SALDOPERRUK");
}

QString transferBasis()
{
    return QStringLiteral("авт. пер.");
}

QString overpaymentBasis()
{
    return QStringLiteral("перенос переплаты с вх .сальдо");
}

QList<ManualShareChoice> manualShareChoices(fb::Database &main, int account)
{
    QList<ManualShareChoice> out;
    fb::Transaction tr(&main);
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral(" select LS_PRIVAT_ID from T_LS where LS_NPP = ? "));
    q.setParam(0, account);
    q.open();
    const int contract = q.isEmpty() ? -1 : int(q.field(0).toInt());
    if (contract == 4 || contract == 9)
        out.append({0, QStringLiteral("доля не выбрана")});
    else
        out.append({-1, QStringLiteral("нет долей в л.с.")});
    fb::Query s(&main, &tr);
    s.setSql(QStringList{QStringLiteral(" select DOLI_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, DOLI_CHISL, DOLI_ZNAM "),
                         QStringLiteral(" from T_DOLI left join T_GILEC on (DOLI_GILEC_ID = GILEC_NPP) "),
                         QStringLiteral(" where DOLI_NOMLS_ID = ? order by DOLI_NPP ")});
    s.setParam(0, account);
    s.open();
    for (const auto &r : s.rows())
        out.append({int(r.at(0).toInt()), QStringLiteral("владелец ") + r.at(1).toString() + QLatin1Char(' ')
                                               + r.at(2).toString() + QLatin1Char(' ') + r.at(3).toString()
                                               + QStringLiteral(", доля") + r.at(4).toString() + QLatin1Char('/')
                                               + r.at(5).toString() + QStringLiteral(" доля")});
    tr.commit();
    return out;
}

int shareIndex(const QList<ManualShareChoice> &choices, int key)
{
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].key == key)
            return i;
    return 0;
}

int groupService(fb::Database &main, fb::Transaction &tr, int groupCode)
{
    // The document stores the group's code (USLUGS_ID), so the group is
    // found by its code, not by its key.
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral(" select first 1 USLUGS_USLUG_ID from S_USLUGS where USLUGS_ID = ? "));
    q.setParam(0, groupCode);
    q.open();
    return q.isEmpty() ? 0 : int(q.field(0).toInt());
}

QString manualEntryRefusal(fb::Database &main, fb::Transaction &tr, const ManualEntry &e, std::optional<int> service)
{
    const QString notSaved = QStringLiteral(": запись не сохранена.");
    // A caller that names the service books the companion to it.
    if (service && *service >= 1)
        return QString();
    if (e.groupCode < 1)
        return QStringLiteral("Не выбрана группа услуг (Услуга)") + notSaved;
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral(" select first 1 USLUGS_NAME, USLUGS_USLUG_ID from S_USLUGS where USLUGS_ID = ? "));
    q.setParam(0, e.groupCode);
    q.open();
    if (q.isEmpty())
        return QStringLiteral("Группа услуг с кодом %1 не найдена").arg(e.groupCode) + notSaved;
    const int s = service ? *service : int(q.field(1).toInt());
    if (s < 1)
        return QStringLiteral("У группы услуг \"%1\" (код %2) не указана услуга")
                   .arg(q.field(0).toString().trimmed())
                   .arg(e.groupCode)
            + notSaved;
    return QString();
}

QString manualEntryRefusal(fb::Database &main, const ManualEntry &e)
{
    fb::Transaction tr(&main, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                               QStringLiteral("nowait"), QStringLiteral("read")});
    tr.start();
    const QString r = manualEntryRefusal(main, tr, e);
    tr.commit();
    return r;
}

namespace {

void writeRecalcCompanion(fb::Database &main, fb::Transaction &tr, const ManualEntry &e, int service)
{
    fb::StoredProc sp(&main, &tr);
    sp.setProcName(QStringLiteral("T_NACHFULLPER_I"));
    sp.setParam(QStringLiteral("NACHFULLPER_NOMLS_ID"), e.account);
    sp.setParam(QStringLiteral("NACHFULLPER_USLUG_ID"), service);
    sp.setParam(QStringLiteral("NACHFULLPER_NASKOLKONACH"), 0);
    sp.setParam(QStringLiteral("NACHFULLPER_TARIF"), 0);
    sp.setParam(QStringLiteral("NACHFULLPER_SUMMA"), e.sum);
    sp.setParam(QStringLiteral("NACHFULLPER_ZACHTONACH_ID"), 0);
    sp.setParam(QStringLiteral("NACHFULLPER_DOLI_ID"), e.share);
    sp.setParam(QStringLiteral("NACHFULLPER_SPRAVKI_ID"), -1);
    sp.setParam(QStringLiteral("NACHFULLPER_STAVKIPER_ID"), -1);
    sp.setParam(QStringLiteral("NACHFULLPER_YEAR_A"), 0);
    sp.setParam(QStringLiteral("NACHFULLPER_MONTH_A"), 0);
    // The days of a recalculated month: none here.
    sp.setParam(QStringLiteral("NACHFULLPER_DATEN_A"), 0);
    sp.setParam(QStringLiteral("NACHFULLPER_DATEE_A"), 0);
    sp.setParam(QStringLiteral("NACHFULLPER_DNEY_A"), 0);
    sp.setParam(QStringLiteral("NACHFULLPER_NAMEPERIOD_A"), QString());
    sp.setParam(QStringLiteral("NACHFULLPER_NAMEFILE_A"), QString());
    sp.setParam(QStringLiteral("NACHFULLPER_NAMEPUT_A"), QString());
    sp.setParam(QStringLiteral("NACHFULLPER_RASCHET_A"), 0);
    sp.setParam(QStringLiteral("NACHFULLPER_DNEY_M"), 0);
    sp.setParam(QStringLiteral("NACHFULLPER_SHET"), 1);
    sp.setParam(QStringLiteral("NACHFULLPER_GOST"), 0);
    sp.setParam(QStringLiteral("NACHFULLPER_TIPPER_ID"), 3);
    sp.setParam(QStringLiteral("NACHFULLPER_VIDNACH_ID"), 0);
    sp.setParam(QStringLiteral("NACHFULLPER_USLUGS_ID"), e.groupCode);
    sp.setParam(QStringLiteral("NACHFULLPER_NACHPERRUK_ID"), e.npp);
    sp.setParam(QStringLiteral("NACHFULLPER_RASPRED_ID"), 0);
    sp.execProc();
}

void writeBalanceCompanion(fb::Database &main, fb::Transaction &tr, const ManualEntry &e, int service)
{
    fb::StoredProc sp(&main, &tr);
    sp.setProcName(QStringLiteral("T_SALDO_IN_I"));
    sp.setParam(QStringLiteral("SALDO_IN_NOMLS_ID"), e.account);
    sp.setParam(QStringLiteral("SALDO_IN_USLUG_ID"), service);
    sp.setParam(QStringLiteral("SALDO_IN_SUMMA"), e.sum);
    sp.setParam(QStringLiteral("SALDO_IN_USLUGS_ID"), e.groupCode);
    sp.setParam(QStringLiteral("SALDO_IN_SALDO_IN_LS_ID"), 0);
    sp.setParam(QStringLiteral("SALDO_IN_DOLI_ID"), e.share);
    sp.setParam(QStringLiteral("SALDO_IN_SALDOPERRUK_ID"), e.npp);
    sp.execProc();
}

void deleteCompanion(fb::Database &main, fb::Transaction &tr, ManualKind kind, int npp)
{
    fb::StoredProc sp(&main, &tr);
    if (kind == ManualKind::Recalculation) {
        sp.setProcName(QStringLiteral("T_NACHFULLPER_D_RUK"));
        sp.setParam(QStringLiteral("SPRAVKIRUK_ID"), npp);
    } else {
        sp.setProcName(QStringLiteral("T_SALDO_IN_D_SALDOPERRUK"));
        sp.setParam(QStringLiteral("SALDO_IN_SALDOPERRUK_ID"), npp);
    }
    sp.execProc();
}

// A document with its companion is a write of the account's money: it takes
// the guard of its transaction.
template <typename Step> void inOneTransaction(fb::Database &main, Step step)
{
    fb::Transaction tr(&main);
    inGuardedTransaction(main, tr, step);
}

} // namespace

void writeManualEntryIn(fb::Database &main, fb::Transaction &tr, ManualKind kind, ManualEntry &e,
                        std::optional<int> service, const Midway &midway)
{
    const QString refusal = manualEntryRefusal(main, tr, e, service);
    if (!refusal.isEmpty())
        throw fb::Error(refusal);
    const QString stem = manualStem(kind);
    const bool insert = e.npp < 1;
    {
        fb::StoredProc sp(&main, &tr);
        sp.setProcName(manualTable(kind) + (insert ? QStringLiteral("_I") : QStringLiteral("_U")));
        if (!insert)
            sp.setParam(stem + QStringLiteral("_NPP"), e.npp);
        sp.setParam(stem + QStringLiteral("_NOMLS_ID"), e.account);
        sp.setParam(stem + QStringLiteral("_SUMMA"), e.sum);
        sp.setParam(stem + QStringLiteral("_USLUGS_ID"), e.groupCode);
        sp.setParam(stem + QStringLiteral("_OSNOV"), e.basis);
        sp.setParam(stem + QStringLiteral("_DOLI_ID"), e.share);
        sp.setParam(stem + QStringLiteral("_DOC_ID"), e.document);
        sp.execProc();
        if (insert)
            e.npp = int(sp.output(QStringLiteral("NPP_OUT")).toInt());
    }
    if (!insert) {
        // A document deleted meanwhile must not get a companion again.
        fb::Query q(&main, &tr);
        q.setSql(QStringLiteral(" select 1 from %1 where %2_NPP = ? ").arg(manualTable(kind), stem));
        q.setParam(0, e.npp);
        q.open();
        if (q.isEmpty())
            throw fb::Error(QStringLiteral("Эта запись удалена другим пользователем. Изменения не записаны."));
    }
    if (midway)
        midway();
    deleteCompanion(main, tr, kind, e.npp);
    const int s = service ? *service : groupService(main, tr, e.groupCode);
    if (kind == ManualKind::Recalculation)
        writeRecalcCompanion(main, tr, e, s);
    else
        writeBalanceCompanion(main, tr, e, s);
}

void deleteManualEntryIn(fb::Database &main, fb::Transaction &tr, ManualKind kind, int npp, const Midway &midway)
{
    deleteCompanion(main, tr, kind, npp);
    if (midway)
        midway();
    fb::StoredProc sp(&main, &tr);
    sp.setProcName(manualTable(kind) + QStringLiteral("_D"));
    sp.setParam(manualStem(kind) + QStringLiteral("_NPP"), npp);
    sp.execProc();
}

void saveManualEntry(fb::Database &main, ManualKind kind, ManualEntry &e, const Midway &midway)
{
    ManualEntry work = e;
    inOneTransaction(main, [&](fb::Transaction &tr) { writeManualEntryIn(main, tr, kind, work, std::nullopt, midway); });
    // The new key only once it is committed.
    e = work;
}

void deleteManualEntry(fb::Database &main, ManualKind kind, int npp, const Midway &midway)
{
    inOneTransaction(main, [&](fb::Transaction &tr) { deleteManualEntryIn(main, tr, kind, npp, midway); });
}

std::optional<ManualEntry> readManualEntry(fb::Database &main, ManualKind kind, int npp)
{
    const QString stem = manualStem(kind);
    fb::Transaction tr(&main);
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral(" select %1_NPP, %1_NOMLS_ID, %1_SUMMA, %1_USLUGS_ID, %1_OSNOV, %1_DOLI_ID, %1_DOC_ID "
                            " from T_%1 where %1_NPP = ? ")
                 .arg(stem));
    q.setParam(0, npp);
    q.open();
    std::optional<ManualEntry> out;
    if (!q.isEmpty()) {
        ManualEntry e;
        e.npp = int(q.field(0).toInt());
        e.account = int(q.field(1).toInt());
        e.sum = q.field(2).toDecimal(2);
        e.groupCode = q.field(3).isNull() ? -1 : int(q.field(3).toInt());
        e.basis = q.field(4).toString();
        e.share = int(q.field(5).toInt());
        e.document = q.field(6).isNull() ? -1 : int(q.field(6).toInt());
        out = e;
    }
    tr.commit();
    return out;
}

} // namespace billing
