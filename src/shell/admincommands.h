#pragma once
// The administrator's repair commands of the main menu that need no more than
// the shell: they change data in bulk, so each one that writes first passes
// the archive guard, asks «Выполнить операцию "<пункт меню>"?», writes all or
// nothing in one transaction and says what it did.
//
// The plain functions do the work on the connections they are given (tests
// call them directly); `registerShellAdminCommands()` registers the menu
// actions under their item names.
#include "platform/decimal.h"

#include <QList>
#include <QString>
#include <functional>

namespace fb {
class Database;
}

namespace admin {

// «Выполнить операцию "<caption>"?»
QString questionText(const QString &caption);

// The guard of a writing command: the archive refusal (unless `exempt`, for the
// command that clears the archive mark itself), then the question. True: go on.
bool confirmWritingCommand(const QString &caption, bool exemptFromArchiveGuard = false);

inline const QString kMonthNotArchived = QStringLiteral("Вы сделали месяц неархивным! Перезагрузите программу!");
inline const QString kDone = QStringLiteral("Процедура выполнена успешно.");
inline const QString kNoMismatch = QStringLiteral("Ошибок не обнаружено");

// "N67": residents and benefits out of the archive, the four procedures in one transaction.
void makeDataNotArchived(fb::Database &main);
// "N6": the month's archive mark cleared (the program reads it again at its next start).
void makeMonthNotArchived(fb::Database &main);
// "N128": S_LG_OTHER becomes the one row (1,1) in both databases, one
// transaction over both.
void resetProgramVersion(fb::Database &main, fb::Database &charges);
// "N188": a service of an account is charged by the house meter (kind 1) when
// the account's house has a house meter of it, by the flat meter (kind 2)
// when the account has a flat meter of it; both updates in one transaction.
void setServiceRulesByMeters(fb::Database &main);
// "N114": the residence type shown on forms follows the one charged.
void matchResidenceTypes(fb::Database &main);
// "N79": SPEC_T_LG_ZAPOLN, committed.
void convertBenefitsFormat(fb::Database &main);
// "N86": reads every account's charges of the period through
// NACH_OPLAT_USL_ONELS and discards them (a timing run); writes nothing.
// Returns the number of accounts read.
int readEveryAccountCharges(fb::Database &main, int month0, int year,
                            const std::function<void(int done, int total)> &progress = {});

// "N187": accounts whose payments (T_OPLATLS) and their spread over services
// (T_OPLAT) sum differently, in account order; a missing sum counts as 0.
struct PaymentMismatch {
    int account = 0;
    Decimal spread;
    Decimal paid;
};
QList<PaymentMismatch> findPaymentMismatches(fb::Database &main);

// Registers "N67", "N6", "N128", "N188", "N187", "N114", "N79" and "N86".
void registerShellAdminCommands();

} // namespace admin
