#pragma once
// The settings row of the open period (T_GLOBAL_SETTINGS) as its editor
// writes it, and the save that the editor window calls.
#include "platform/decimal.h"

#include <QString>

namespace billing {

struct GlobalSettings {
    int npp = -1; // -1 for a new row; the new key after its insert
    QString name; // "<month name> <year>" as the caption shows it
    int month0 = 0;
    int year = 0;
    int days = 0;
    int archive = 0; // 1 = this database is a month archive
    int benefitMaintenanceOwnerOnly = 0; // GLOBAL_SETTINGS_RASHET_LG_VLAD
    int benefitHeatingOwnerOnly = 0;     // GLOBAL_SETTINGS_RASHET_LG_VLADO
    Decimal refinancingRate;             // GLOBAL_SETTINGS_STAVKAREFEN
    int routineJournal = 0;              // GLOBAL_SETTINGS_REGLAMENTDO
    int splitIndividualRates = 0;        // GLOBAL_SETTINGS_STAVKIVTORGIL
};

// Reads one row of the main database (the first when `npp` is below 1).
GlobalSettings readGlobalSettings(int npp = -1);

// Saves the row through T_GLOBAL_SETTINGS_I (new) or T_GLOBAL_SETTINGS_U and
// commits; then the open period, the caption and the archive mode are read
// again and the shared ledger inserts prepared again. In an archive database
// outside the administrator's mode it tells the user "В архивной базе нельзя
// делать изменения", writes nothing and gives false.
bool saveGlobalSettings(GlobalSettings &s);

} // namespace billing
