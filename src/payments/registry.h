#pragma once
// The windows of the payments part, registered once at start.

namespace payments {

// "A_T_PAY_REESTR"(_E), "A_T_OPLATLS", "A_T_OPLATLS_E", "A_T_OPLATLS_LS",
// "A_T_OPLATLS_LS_E", "A_Vibor_LS", "A_T_PAY_REESTR_E_LS", "APrihodnik",
// "A_KOPLATE_RASPREDSUMMA", "A_T_OPLAT"(_E), "AOplatsLSReestrUslug",
// "AOplatsLSReestr", "A_T_SALDO_IN"(_E), "A_T_SALDO_OUT"(_E).
void registerWindows();

} // namespace payments
