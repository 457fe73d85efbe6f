#pragma once
// What a calculation could not charge: the services of an account that find
// no rate ("нет тарифа") or, reckoned by persons or a flat meter, no norm
// ("нет норматива"), as the server's RASHET_CHECK_LS lists them. The account
// editor shows them after "Рассчитать", the full recalculation in its log.
#include <QStringList>
#include <functional>

namespace fb {
class Database;
}

namespace billing {

// One line per gap of the account: "Услуга "Холодная вода": нет тарифа".
QStringList calculationGaps(fb::Database &main, int accountNpp);
// The gaps of every open account, each line led by the account's number and
// address: "Л/с 12 ( Садовая д.14 кв.5): услуга "Холодная вода": нет тарифа".
// `progress` hears (accounts checked, accounts) as the check goes.
QStringList calculationGapsOfAll(fb::Database &main, const std::function<void(int, int)> &progress = {});

} // namespace billing
