#pragma once
// The yellow footer under a list grid: the sums of the chosen columns over
// the rows shown, each under its column, following the columns' widths and
// the grid's horizontal scrolling.
#include <QPair>
#include <QStringList>
#include <QTableWidget>

class QTableView;
namespace fb {
class QueryModel;
}

namespace payments {

class SumFooter : public QTableWidget {
    Q_OBJECT
public:
    // `columns`: the fields the grid shows, in their order, each with
    // whether the footer sums it.
    SumFooter(QTableView *grid, fb::QueryModel *model, const QList<QPair<QString, bool>> &columns,
              QWidget *parent = nullptr);
    // The text under a field ("" when it is not summed).
    QString sumText(const QString &field) const;
    void refresh();
    // Decimals the sums show (penalties keep three).
    void setDecimals(int decimals);

private:
    void syncWidths();
    QTableView *m_grid;
    fb::QueryModel *m_model;
    QList<QPair<QString, bool>> m_columns;
    int m_decimals = 2;
};

} // namespace payments
