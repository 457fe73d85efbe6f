#pragma once
// Registration of the corrections by hand: the manual recalculation and
// opening-balance lists and cards, the balance-transfer documents and the
// commands of the account editor and the main menu.

namespace billing {

inline const char *const kReallocateBalanceOfAccount = "ReallocateBalanceOfAccount"; // account editor
inline const char *const kReallocateByHouse = "N185";                                // main menu
inline const char *const kMoveOverpaymentOfAccount = "MoveOverpaymentOfAccount";     // account editor
inline const char *const kMoveOverpaymentAll = "N136";                               // main menu

// Registers "A_T_NACHPERRUK"(_E), "A_T_SALDOPERRUK"(_E), "A_T_PERERBRSALDO"(_E)
// and the four commands above; main() calls it once at start.
void registerCorrectionWindows();

} // namespace billing
