#pragma once
// The main menu's three full recalculations ("N186" "Пересчитать начисления
// всех л.с", "N159" "... очень новый вариант", "NPerFull" "... Старый
// вариант") and the account editor's "Рассчитать Новый". Each refuses in an
// archive database whatever the administrator's mode, restores the cursor and
// closes its windows however the run ends, and ends with "Перерасчет
// начислений выполнен." or, on a failure, "Начисления не изменены: " and the
// reason when the run was undone ("Перерасчет начислений не выполнен." when
// it failed after its charges were in), the server's message in the log
// window.
#include <QStringList>

namespace fb { class Database; }

namespace billing {

inline const QString kRecalcDoneText = QStringLiteral("Перерасчет начислений выполнен.");
inline const QString kRecalcFailedText = QStringLiteral("Перерасчет начислений не выполнен.");
// The start of the message of a run that failed and was undone, before its
// reason: the month's charges, balances and ledger are as they were.
inline const QString kRecalcUnchangedText = QStringLiteral("Начисления не изменены: ");
inline const QString kRecalcWaitText = QStringLiteral("Внимание идет перерасчет. Пожалуйста подождите..");

// The commands; true when the run went through (`why` gets the failure).
bool runRecalcAllAccountsFull(QString *why = nullptr);
bool runRecalcPipeline();
bool runRecalcAllAccountsOld();
// The three phases for the open account; `memo` gets the steps, a failure is
// told and false returned.
bool runRecalcOneAccount(fb::Database &main, int accountNpp, QStringList &memo);

// Registers the three menu commands (and so enables the rate and norm
// lists' "Полный перерасчет").
void registerFullRecalc();

} // namespace billing
