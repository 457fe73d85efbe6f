/*
 * Creates money fields and moves Decimal values in and out of them, rounding half to even to the
 * places each field shows. Plain line edits work too, through text conversion.
 */
#include "payments/moneyedit.h"

#include "shell/numberedit.h"

#include <QLineEdit>

namespace payments {

namespace {
int decimalsOf(const QLineEdit *edit)
{
    if (const auto *n = qobject_cast<const NumberEdit *>(edit))
        return n->decimals();
    // A plain edit can state its places in a "decimals" property; without one, 2 is used.
    const QVariant d = edit->property("decimals");
    return d.isValid() ? d.toInt() : 2;
}
} // namespace

QLineEdit *makeMoneyEdit(QWidget *parent, const QString &objectName, bool readOnly, int decimals,
                         const QString &caption)
{
    auto *e = new NumberEdit(parent, decimals);
    e->setObjectName(objectName);
    if (!caption.isEmpty())
        e->setCaption(caption);
    e->setMaximumWidth(140);
    if (readOnly) {
        e->setReadOnly(true);
        // Keeps Tab and clicks from stopping on a field that cannot be edited.
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}

Decimal moneyValue(const QLineEdit *edit)
{
    const int decimals = decimalsOf(edit);
    if (const auto *n = qobject_cast<const NumberEdit *>(edit))
        return n->valueOr(Decimal(0, decimals)).rescaled(decimals, Decimal::Rounding::HalfEven);
    QString t = edit->text().trimmed();
    // Text that is empty, a lone minus or unparsable counts as 0. With two places, "12,345" is
    // read as 12.345 and becomes 12.34.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty() || t == QLatin1String("-"))
        return Decimal(0, decimals);
    return Decimal::parse(t).value_or(Decimal(0, decimals)).rescaled(decimals, Decimal::Rounding::HalfEven);
}

void setMoney(QLineEdit *edit, const Decimal &value)
{
    const int decimals = decimalsOf(edit);
    const Decimal shown = value.rescaled(decimals, Decimal::Rounding::HalfEven);
    if (auto *n = qobject_cast<NumberEdit *>(edit))
        n->setValue(shown);
    else
        edit->setText(shown.toStringComma(decimals));
}

} // namespace payments
