#include "payments/moneyedit.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace payments {

namespace {
int decimalsOf(const QLineEdit *edit)
{
    const QVariant d = edit->property("decimals");
    return d.isValid() ? d.toInt() : 2;
}
} // namespace

QLineEdit *makeMoneyEdit(QWidget *parent, const QString &objectName, bool readOnly, int decimals)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setProperty("decimals", decimals);
    e->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^-?\\d{0,13}([.,]\\d{0,%1})?$").arg(decimals)), e));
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
    const int decimals = decimalsOf(edit);
    if (t.isEmpty() || t == QLatin1String("-"))
        return Decimal(0, decimals);
    return Decimal::parse(t).value_or(Decimal(0, decimals)).rescaled(decimals, Decimal::Rounding::HalfEven);
}

void setMoney(QLineEdit *edit, const Decimal &value)
{
    const int decimals = decimalsOf(edit);
    edit->setText(value.rescaled(decimals, Decimal::Rounding::HalfEven).toString(decimals));
}

} // namespace payments
