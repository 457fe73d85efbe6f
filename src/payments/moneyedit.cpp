#include "payments/moneyedit.h"

#include "billing/money.h"
#include "shell/numberedit.h"

#include <QLineEdit>

namespace payments {

QLineEdit *makeMoneyEdit(QWidget *parent, const QString &objectName, bool readOnly, const QString &caption)
{
    auto *e = new NumberEdit(parent, 2);
    e->setObjectName(objectName);
    if (!caption.isEmpty())
        e->setCaption(caption);
    e->setMaximumWidth(140);
    if (readOnly) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}

Decimal moneyValue(const QLineEdit *edit)
{
    if (const auto *n = qobject_cast<const NumberEdit *>(edit))
        return money::roundKopecks(n->valueOrZero());
    QString t = edit->text().trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return money::roundKopecks(Decimal::parse(t).value_or(Decimal::kopecks(0)));
}

void setMoney(QLineEdit *edit, const Decimal &value)
{
    if (auto *n = qobject_cast<NumberEdit *>(edit))
        n->setValue(money::roundKopecks(value));
    else
        edit->setText(money::roundKopecks(value).toStringComma(2));
}

} // namespace payments
