#pragma once
// What a calculation could not charge: the services of an account that find
// no rate ("нет тарифа") or, reckoned by persons or a flat meter, no norm
// ("нет норматива"), as the server's RASHET_CHECK_LS lists them, and the
// residents counted nowhere for want of a residence type. The account
// editor shows them after "Рассчитать" and counts them in its check, the
// full recalculation (also the month change's) in its log and its message.
#include <QStringList>
#include <functional>

namespace fb {
class Database;
}

namespace billing {

// One line per gap of the account: "Услуга "Холодная вода": нет тарифа",
// "Жилец "Иванов Иван Иванович": не указан тип проживания, в расчете не учтен".
QStringList calculationGaps(fb::Database &main, int accountNpp);
// The gaps of every open account, each line led by the account's number and
// address: "Л/с 12 ( Садовая д.14 кв.5): услуга "Холодная вода": нет тарифа".
// `progress` hears (accounts checked, accounts) as the check goes.
QStringList calculationGapsOfAll(fb::Database &main, const std::function<void(int, int)> &progress = {});

// What a run says of the gaps it found: "Не начислено или не учтено: N
// (список в окне сообщений)."; empty when there are none.
QString calculationGapsNotice(qsizetype count);

} // namespace billing

