/*
 * Loads one row of T_GLOBAL_SETTINGS into a GlobalSettings value and writes such a value back
 * through an insert or an update stored procedure. The row number npp steers both directions:
 * below 1 it means the first row when reading and a new row when saving. A completed save also
 * refreshes the current period and prepares the two Koplate inserts again.
 */
#include "globalsettings.h"

#include "shell/appcontext.h"
#include "shell/currentperiod.h"
#include "shell/ledgerinserts.h"

namespace billing {

// With npp 0 the row that comes first by GLOBAL_SETTINGS_NPP is read; with npp 3, row 3 or
// nothing. When no row matches, the caller gets a default-constructed GlobalSettings and no error.
GlobalSettings readGlobalSettings(int npp)
{
    fb::Query q(&app().IBDatabase1);
    q.setSql(npp < 1 ? QStringLiteral("select first 1 * from T_GLOBAL_SETTINGS order by GLOBAL_SETTINGS_NPP")
                     : QStringLiteral("select * from T_GLOBAL_SETTINGS where GLOBAL_SETTINGS_NPP = :NPP"));
    // Only the second statement contains :NPP, so this condition must stay the exact opposite of
    // the one that picks the SQL.
    if (npp >= 1)
        q.setParam(QStringLiteral("NPP"), npp);
    q.open();
    GlobalSettings s;
    if (!q.isEmpty()) {
        auto i = [&](const char *f) { return int(q.field(QString::fromLatin1(f)).toInt()); };
        s.npp = i("GLOBAL_SETTINGS_NPP");
        s.name = q.field(QStringLiteral("GLOBAL_SETTINGS_NAME")).toString();
        s.month0 = i("GLOBAL_SETTINGS_MONTH");
        s.year = i("GLOBAL_SETTINGS_YEAR");
        s.days = i("GLOBAL_SETTINGS_KOLDNEY");
        s.archive = i("GLOBAL_SETTINGS_ARHIVE");
        s.benefitMaintenanceOwnerOnly = i("GLOBAL_SETTINGS_RASHET_LG_VLAD");
        s.benefitHeatingOwnerOnly = i("GLOBAL_SETTINGS_RASHET_LG_VLADO");
        s.refinancingRate = q.field(QStringLiteral("GLOBAL_SETTINGS_STAVKAREFEN")).toDecimal();
        s.routineJournal = i("GLOBAL_SETTINGS_REGLAMENTDO");
        s.splitIndividualRates = i("GLOBAL_SETTINGS_STAVKIVTORGIL");
    }
    q.transaction()->commit();
    return s;
}

// Returns false when the archive check refuses, before anything is touched.
bool saveGlobalSettings(GlobalSettings &s)
{
    if (ArchiveRefusesChange())
        return false;
    using T = fb::StoredProc::ParamType;
    using D = fb::StoredProc::Direction;
    AppContext &a = app();
    fb::StoredProc &p = a.IBStoredProcBase;
    const bool isNew = s.npp < 1;
    // The procedure object belongs to the application context and is reused, so parameters left
    // from an earlier call must go first.
    p.clearParams();
    p.setProcName(isNew ? QStringLiteral("T_GLOBAL_SETTINGS_I") : QStringLiteral("T_GLOBAL_SETTINGS_U"));
    if (isNew)
        p.addParam(QStringLiteral("NPP_OUT"), T::Integer, D::Output);
    else
        p.setParam(QStringLiteral("GLOBAL_SETTINGS_NPP"), s.npp);
    p.setParam(QStringLiteral("GLOBAL_SETTINGS_NAME"), s.name);
    p.setParam(QStringLiteral("GLOBAL_SETTINGS_MONTH"), s.month0);
    p.setParam(QStringLiteral("GLOBAL_SETTINGS_YEAR"), s.year);
    p.setParam(QStringLiteral("GLOBAL_SETTINGS_KOLDNEY"), s.days);
    p.setParam(QStringLiteral("GLOBAL_SETTINGS_ARHIVE"), s.archive);
    p.setParam(QStringLiteral("GLOBAL_SETTINGS_RASHET_LG_VLAD"), s.benefitMaintenanceOwnerOnly);
    p.setParam(QStringLiteral("GLOBAL_SETTINGS_RASHET_LG_VLADO"), s.benefitHeatingOwnerOnly);
    p.setParam(QStringLiteral("GLOBAL_SETTINGS_STAVKAREFEN"), s.refinancingRate);
    p.setParam(QStringLiteral("GLOBAL_SETTINGS_REGLAMENTDO"), s.routineJournal);
    p.setParam(QStringLiteral("GLOBAL_SETTINGS_STAVKIVTORGIL"), s.splitIndividualRates);
    fb::inTransaction(*p.transaction(), [&] { p.execProc(); });
    // Storing the new number in the caller's object makes its next save an update, not a second
    // insert.
    if (isNew)
        s.npp = int(p.output(QStringLiteral("NPP_OUT")).toInt());

    RefreshCurrentPeriod();
    PrepareKoplateInsert();
    PrepareKoplateOplatInsert();
    return true;
}

} // namespace billing
