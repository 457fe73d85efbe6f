#pragma once
// Money inputs of the payment windows: the windows' number field with two
// decimals (either separator typed, a refused text told on save), shown with
// a decimal comma, read back as an exact Decimal; blank reads as 0.
#include "platform/decimal.h"

class QLineEdit;
class QWidget;

namespace payments {

// `decimals`: 3 for the penalty windows, which keep thousandths (halves to
// even, as kopecks). `caption` names the field in its messages where no form
// label stands beside it.
QLineEdit *makeMoneyEdit(QWidget *parent, const QString &objectName, bool readOnly = false, int decimals = 2,
                         const QString &caption = QString());
Decimal moneyValue(const QLineEdit *edit);
void setMoney(QLineEdit *edit, const Decimal &value);

} // namespace payments
