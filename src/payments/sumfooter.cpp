/*
 * Sums chosen model columns into a one-row table that lines up with a grid. The constructor wires
 * the grid's header and scroll bar to the footer and fills it at once; after that a model reset
 * recomputes the texts, while a resized or moved header section only realigns the widths. Sums are
 * read from the model by field name, so they cover the rows the model holds at that moment.
 */
#include "payments/sumfooter.h"

#include "platform/fbdb.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace payments {

SumFooter::SumFooter(QTableView *grid, fb::QueryModel *model, const QList<QPair<QString, bool>> &columns,
                     QWidget *parent)
    : QTableWidget(1, int(columns.size()), parent), m_grid(grid), m_model(model), m_columns(columns)
{
    setObjectName(QStringLiteral("GridFooter"));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    // Hiding the bars does not stop scrolling by code: the hidden horizontal bar is still driven
    // by the grid's bar through the connection below.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(rowHeight(0) + 4);
    setStyleSheet(QStringLiteral("QTableWidget { background: yellow; }"));
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, &SumFooter::syncWidths);
    connect(grid->horizontalHeader(), &QHeaderView::sectionMoved, this, &SumFooter::syncWidths);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(), &QScrollBar::setValue);
    // A reset is the only model signal listened to; after changes that come without one, refresh()
    // has to be called for the sums to follow.
    connect(model, &QAbstractItemModel::modelReset, this, &SumFooter::refresh);
    refresh();
}

// Takes the first entry for the field, so a field listed twice follows the flag of the first. Null
// values are skipped, and a summed column with no rows gives a zero total, not an empty text.
QString SumFooter::sumText(const QString &field) const
{
    for (const auto &c : m_columns) {
        if (c.first != field)
            continue;
        if (!c.second)
            return QString();
        // A count totals as a whole number, an amount with its decimals.
        const fb::Column *column = m_model->column(field);
        const int places = column && column->isWholeNumber() ? 0 : m_decimals;
        Decimal total = Decimal(0, places);
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const fb::Value v = m_model->value(r, field);
            if (!v.isNull())
                total += v.toDecimal(places);
        }
        return total.toStringComma(places);
    }
    return QString();
}

void SumFooter::setDecimals(int decimals)
{
    m_decimals = decimals;
    refresh();
}

void SumFooter::refresh()
{
    for (int i = 0; i < m_columns.size(); ++i) {
        auto *item = new QTableWidgetItem(sumText(m_columns[i].first));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The table owns the item and deletes the one it replaces, so refresh() can run any number
        // of times.
        setItem(0, i, item);
    }
    syncWidths();
}

void SumFooter::syncWidths()
{
    for (int i = 0; i < m_columns.size(); ++i) {
        const int logical = m_model->fieldIndex(m_columns[i].first);
        // A field the model does not have gets width 0, which hides its cell but keeps the later
        // columns at their own index.
        setColumnWidth(i, logical >= 0 ? m_grid->columnWidth(logical) : 0);
    }
    // The scroll connection fires only when the grid's position changes, so the position is copied
    // here for a footer that has just been filled or resized.
    horizontalScrollBar()->setValue(m_grid->horizontalScrollBar()->value());
}

} // namespace payments
