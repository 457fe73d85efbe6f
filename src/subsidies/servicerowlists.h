#pragma once
// The per-service rows an account's subsidy and benefit money leaves behind,
// as the account editor's history page docks them: subsidy charges,
// recalculations, payments, opening and closing balances ("A_T_SUBSID_NACH",
// "A_T_SUBSIDPER", "A_T_SUBSID_OPLAT", "A_T_SUBSID_SALDO_IN",
// "A_T_SUBSID_SALDO_OUT") and the benefit balances ("A_T_LG_SALDO_IN",
// "A_T_LG_SALDO_OUT", with the share and service filters). Each is a
// billing::ServiceRowsShape; the list and the editor are the family's.
#include "billing/servicerows.h"

namespace subsidies {

// The seven descriptions, in the order the history page shows their buttons.
QList<billing::ServiceRowsShape> serviceRowShapes();
// Registers the seven lists with their editors ("A_<TABLE>_E").
void registerServiceRowLists();

} // namespace subsidies
