#pragma once
// What a calculation could not charge: the services of an account that find
// no rate ("нет тарифа") or, reckoned by persons or a flat meter, no norm
// ("нет норматива"), as the server's RASHET_CHECK_LS lists them, and the
// residents counted nowhere for want of a residence type, and what the
// checks added below find. The account editor shows them after
// "Рассчитать" and counts them in its check, the full recalculation (also
// the month change's, and the one the mass change offers) in its log and its
// message.
#include <QHash>
#include <QList>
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

// A check of what a calculation leaves the user to correct that only a
// folder above this one knows (the subsidies': a subsidy left above its
// service's charge, which the account would otherwise owe less than nothing
// for). Given the accounts (none: every open account), it gives its lines
// per account, each as a gap's ("услуга "…": …"). The gaps of one account
// and of all accounts take them in, so every calculation that tells its
// gaps tells them too; calculationChecks gives them alone.
using CalculationCheck = std::function<QHash<int, QStringList>(fb::Database &main, const QList<int> &accounts)>;
void addCalculationCheck(const CalculationCheck &check);
// The added checks' lines for the accounts given, each led by the account's
// number and address as calculationGapsOfAll leads them; for the
// recalculations that tell no gaps (the certificates').
QStringList calculationChecks(fb::Database &main, const QList<int> &accounts);

// What a run says of the gaps it found: "Не начислено или не учтено: N
// (список в окне сообщений)."; empty when there are none.
QString calculationGapsNotice(qsizetype count);

} // namespace billing

