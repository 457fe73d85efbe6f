#pragma once
// "Поиск ошибок" (N57): checks every account for shares whose owner's card
// names no share or another one, and for active benefits spread over the
// communal services to more people than the benefit covers. It changes
// nothing; each finding is a line of the log window.
#include <QString>
#include <QStringList>
#include <functional>

namespace fb {
class Database;
}

namespace reports {

inline const QString kShareNotChosenText =
    QStringLiteral(". У жильца есть доля, но в свойствах жильца доля не выбрана");
inline const QString kOtherShareChosenText =
    QStringLiteral(". У жильца в свойствах жильца выбранная доля не совпадает с долей в списке долей");
inline const QString kBenefitSpreadText =
    QStringLiteral(". Кол-во человек в распотранение на коммунальные услуги больше кол-ва человек по льготе");

// The findings, account by account (key order), its shares first (share
// order), then its benefits (benefit order). One read of the main database
// (the faulty shares and the over-spread benefits joined to their accounts'
// numbers and addresses) and a count of the accounts, in one snapshot,
// whatever the number of accounts. A share whose owner is no resident of the
// account, or whose owner's card names it, says nothing; a card with no share
// (empty, 0 or the unset -1) is "no share chosen". Archived benefits are not
// checked. `progress` gets (accounts done, accounts) as the read goes, and
// (accounts, accounts) at the end.
QStringList findDataErrors(fb::Database &main, const std::function<void(int done, int total)> &progress = {});

// The command: the walk under the wait window, then the log window, cleared
// and filled with the findings, shown modally.
void runErrorSearch();

void registerErrorSearchCommand();

} // namespace reports
