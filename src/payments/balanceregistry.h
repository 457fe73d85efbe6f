#pragma once
// The balance, recalculation and penalty windows and the import of opening
// balances, registered once at start (called by registerWindows()).

namespace payments {

// "A_T_SALDO_IN_LS"(_E), "A_T_PER_LS"(_E), "A_T_PER_LS_LS", "A_T_PENI_OPLAT"(_E),
// "A_T_PENI_IN"(_E), "A_T_PENI_NACH"(_E), "A_T_PENI_NACH_LS" and the command "N50".
void registerBalanceWindows();

} // namespace payments
