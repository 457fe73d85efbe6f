/*
 * Decides whether a payment date falls outside a span of whole months around the open period, and
 * words the question that names the date.
 */
#include "payments/paymentdate.h"

namespace payments {

namespace {
constexpr int kMonthsBefore = 3;
constexpr int kMonthsAfter = 1;
} // namespace

PaymentDateWindow paymentDateWindow(const billing::Period &open)
{
    // An open March 2024 steps back to December 2023 and on to April 2024, giving 01.12.2023 to
    // 30.04.2024.
    billing::Period before = open;
    for (int i = 0; i < kMonthsBefore; ++i)
        before = before.previous();
    billing::Period after = open;
    for (int i = 0; i < kMonthsAfter; ++i)
        after = after.next();
    return {before.firstDay(), after.lastDay()};
}

bool paymentDateFar(const QDate &date, const billing::Period &open)
{
    if (!date.isValid() || open.year < 1 || open.month0 < 0 || open.month0 > 11)
        return false; // nothing to ask about, or no open period to ask against
    const PaymentDateWindow w = paymentDateWindow(open);
    // Both end days still count as near.
    return date < w.first || date > w.last;
}

QString farPaymentDateQuestion(const QDate &date, const QString &periodName)
{
    return QStringLiteral("Дата оплаты %1 далеко от открытого расчетного периода (%2). Сохранить оплату с этой датой?")
        .arg(date.toString(QStringLiteral("dd.MM.yyyy")), periodName);
}

} // namespace payments
