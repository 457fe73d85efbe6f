#pragma once
// Money inputs of the payment windows: a line edit that takes roubles with up
// to two decimals (a point or a comma), shows them with two decimals, and
// reads back an exact Decimal; empty reads as 0.
#include "platform/decimal.h"

class QLineEdit;
class QWidget;

namespace payments {

// `decimals`: 3 for the penalty windows, which keep thousandths (halves to
// even, as kopecks).
QLineEdit *makeMoneyEdit(QWidget *parent, const QString &objectName, bool readOnly = false, int decimals = 2);
Decimal moneyValue(const QLineEdit *edit);
void setMoney(QLineEdit *edit, const Decimal &value);

} // namespace payments
