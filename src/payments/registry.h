#pragma once
// The windows of the payments part, registered once at start.

namespace payments {

// "A_T_PAY_REESTR"(_E), "A_T_OPLATLS_E", "A_KOPLATE_RASPREDSUMMA",
// "A_T_OPLAT"(_E), "AOplatsLSReestrUslug", "AOplatsLSReestr".
void registerWindows();

} // namespace payments
