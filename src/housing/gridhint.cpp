#include "gridhint.h"

#include "platform/decimal.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QToolTip>

namespace housing {

namespace {

class HintFilter : public QObject {
public:
    HintFilter(QTableView *grid, QLineEdit *field) : QObject(grid), m_grid(grid), m_field(field) {}

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::MouseMove)
            return false;
        auto *me = static_cast<QMouseEvent *>(e);
        const QModelIndex i = m_grid->indexAt(me->position().toPoint());
        if (!i.isValid())
            return false;
        const QVariant v = i.data(Qt::DisplayRole);
        QString text = v.toString();
        // Numbers with a fraction read "0,00", as the grid writes its decimals.
        if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('.'))) {
            if (const auto d = Decimal::parse(QString(text).replace(QLatin1Char(','), QLatin1Char('.'))))
                text = d->roundedToKopecks().toStringComma(2);
        }
        if (i != m_last) {
            QToolTip::hideText();
            m_grid->setToolTip(text);
            QToolTip::showText(me->globalPosition().toPoint(), text, m_grid->viewport());
            m_last = i;
        }
        m_field->setText(text);
        Q_UNUSED(o);
        return false;
    }

private:
    QTableView *m_grid;
    QLineEdit *m_field;
    QPersistentModelIndex m_last;
};

} // namespace

QLineEdit *attachGridHint(QTableView *grid)
{
    auto *field = new QLineEdit(grid->parentWidget());
    field->setObjectName(QStringLiteral("GridHint"));
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    if (auto *box = qobject_cast<QBoxLayout *>(grid->parentWidget()->layout()))
        box->insertWidget(box->indexOf(grid) + 1, field);
    grid->setMouseTracking(true);
    grid->viewport()->installEventFilter(new HintFilter(grid, field));
    return field;
}

} // namespace housing
