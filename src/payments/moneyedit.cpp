#include "payments/moneyedit.h"

#include "billing/money.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace payments {

QLineEdit *makeMoneyEdit(QWidget *parent, const QString &objectName, bool readOnly)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^-?\\d{0,13}([.,]\\d{0,2})?$")), e));
    e->setMaximumWidth(140);
    if (readOnly) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}

Decimal moneyValue(const QLineEdit *edit)
{
    QString t = edit->text().trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty() || t == QLatin1String("-"))
        return Decimal::kopecks(0);
    return money::roundKopecks(Decimal::parse(t).value_or(Decimal::kopecks(0)));
}

void setMoney(QLineEdit *edit, const Decimal &value)
{
    edit->setText(money::roundKopecks(value).toString(2));
}

} // namespace payments
