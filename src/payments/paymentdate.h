#pragma once
// Whether a payment's date is so far from the open period that it is more
// likely a slip of the keys than a payment: the card asks before saving such
// a payment. Payments reach an office late (a bank's register of the last
// months) and a little early (the first days of the next month before the
// month change), so the window is the open month with the three months
// before it and the one after it.
#include "billing/period.h"

#include <QDate>
#include <QString>

namespace payments {

// The first and the last day a payment may carry without a question.
struct PaymentDateWindow {
    QDate first;
    QDate last;
};
PaymentDateWindow paymentDateWindow(const billing::Period &open);

// True when `date` lies outside the window of the open period; a blank date
// is never far (there is nothing to ask about), nor is any date while no
// period is open.
bool paymentDateFar(const QDate &date, const billing::Period &open);

// The question: the date, the open period's name, keep it or not.
QString farPaymentDateQuestion(const QDate &date, const QString &periodName);

} // namespace payments
