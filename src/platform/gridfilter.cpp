#include "gridfilter.h"

#include "gridtexts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace gridfilter {

namespace {
bool asNumber(const QString &text, double *out)
{
    bool ok = false;
    *out = QString(text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok;
}

// <0, 0, >0 as a number when both are numbers, else as texts without case.
int compare(const QString &a, const QString &b)
{
    double x, y;
    if (asNumber(a, &x) && asNumber(b, &y))
        return x < y ? -1 : (x > y ? 1 : 0);
    return QString::compare(a, b, Qt::CaseInsensitive);
}
} // namespace

QList<Op> operators()
{
    return {Op::Equals, Op::NotEquals, Op::Less, Op::LessOrEqual, Op::Greater, Op::GreaterOrEqual, Op::Contains,
            Op::NotContains, Op::BeginsWith, Op::NotBeginsWith, Op::EndsWith, Op::NotEndsWith, Op::Blank, Op::NotBlank};
}

QString opText(Op op)
{
    const char *english = "equals";
    switch (op) {
    case Op::Equals: english = "equals"; break;
    case Op::NotEquals: english = "does not equal"; break;
    case Op::Less: english = "is less than"; break;
    case Op::LessOrEqual: english = "is less than or equal to"; break;
    case Op::Greater: english = "is greater than"; break;
    case Op::GreaterOrEqual: english = "is greater than or equal to"; break;
    case Op::Contains: english = "contains"; break;
    case Op::NotContains: english = "does not contain"; break;
    case Op::BeginsWith: english = "begins with"; break;
    case Op::NotBeginsWith: english = "does not begin with"; break;
    case Op::EndsWith: english = "ends with"; break;
    case Op::NotEndsWith: english = "does not end with"; break;
    case Op::Blank: english = "is blank"; break;
    case Op::NotBlank: english = "is not blank"; break;
    }
    return gridtexts::tr(QString::fromLatin1(english));
}

bool matches(const QString &cell, const Condition &c)
{
    const QString v = c.value;
    switch (c.op) {
    case Op::Equals: return compare(cell, v) == 0;
    case Op::NotEquals: return compare(cell, v) != 0;
    case Op::Less: return compare(cell, v) < 0;
    case Op::LessOrEqual: return compare(cell, v) <= 0;
    case Op::Greater: return compare(cell, v) > 0;
    case Op::GreaterOrEqual: return compare(cell, v) >= 0;
    case Op::Contains: return cell.contains(v, Qt::CaseInsensitive);
    case Op::NotContains: return !cell.contains(v, Qt::CaseInsensitive);
    case Op::BeginsWith: return cell.startsWith(v, Qt::CaseInsensitive);
    case Op::NotBeginsWith: return !cell.startsWith(v, Qt::CaseInsensitive);
    case Op::EndsWith: return cell.endsWith(v, Qt::CaseInsensitive);
    case Op::NotEndsWith: return !cell.endsWith(v, Qt::CaseInsensitive);
    case Op::Blank: return cell.trimmed().isEmpty();
    case Op::NotBlank: return !cell.trimmed().isEmpty();
    }
    return true;
}

bool cellLess(const QString &a, const QString &b)
{
    double x, y;
    if (asNumber(a, &x) && asNumber(b, &y))
        return x < y;
    return QString::localeAwareCompare(a, b) < 0;
}

} // namespace gridfilter

void GridRowsModel::setColumnFilter(int column, const gridfilter::Condition &c)
{
    m_filters.insert(column, c);
    invalidateFilter();
}

void GridRowsModel::clearColumnFilter(int column)
{
    m_filters.remove(column);
    invalidateFilter();
}

QStringList GridRowsModel::columnValues(int column, int limit) const
{
    QStringList out;
    const QAbstractItemModel *src = sourceModel();
    if (!src)
        return out;
    for (int r = 0; r < src->rowCount() && out.size() < limit; ++r) {
        const QString v = src->index(r, column).data().toString();
        if (!v.trimmed().isEmpty() && !out.contains(v))
            out << v;
    }
    std::sort(out.begin(), out.end(), gridfilter::cellLess);
    return out;
}

QMenu *GridRowsModel::filterMenu(int column, QWidget *parent, const std::function<void(int)> &askCondition)
{
    using gridfilter::Condition;
    using gridfilter::Op;
    auto *menu = new QMenu(gridtexts::tr(QStringLiteral("Filter")), parent);
    menu->addAction(gridtexts::tr(QStringLiteral("(All)")), this, [this, column] { clearColumnFilter(column); });
    menu->addAction(gridtexts::tr(QStringLiteral("(Custom...)")), this, [column, askCondition] {
        if (askCondition)
            askCondition(column);
    });
    menu->addAction(gridtexts::tr(QStringLiteral("(Blanks)")), this,
                    [this, column] { setColumnFilter(column, Condition{Op::Blank, {}}); });
    menu->addAction(gridtexts::tr(QStringLiteral("(NonBlanks)")), this,
                    [this, column] { setColumnFilter(column, Condition{Op::NotBlank, {}}); });
    const QStringList values = columnValues(column);
    if (!values.isEmpty())
        menu->addSeparator();
    for (const QString &v : values)
        menu->addAction(v, this, [this, column, v] { setColumnFilter(column, Condition{Op::Equals, v}); });
    return menu;
}

bool GridRowsModel::lessThan(const QModelIndex &a, const QModelIndex &b) const
{
    return gridfilter::cellLess(a.data().toString(), b.data().toString());
}

bool GridRowsModel::filterAcceptsRow(int row, const QModelIndex &parent) const
{
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it) {
        const QString cell = sourceModel()->index(row, it.key(), parent).data().toString();
        if (!gridfilter::matches(cell, it.value()))
            return false;
    }
    return true;
}

GridFilterDialog::GridFilterDialog(const QString &columnTitle, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(gridtexts::tr(QStringLiteral("Custom Filter")));
    auto *title = new QLabel(gridtexts::tr(QStringLiteral("Show rows where:")), this);
    auto *column = new QLabel(columnTitle, this);
    operatorCombo = new QComboBox(this);
    for (gridfilter::Op op : gridfilter::operators())
        operatorCombo->addItem(gridfilter::opText(op), int(op));
    valueEdit = new QLineEdit(this);
    okButton = new QPushButton(gridtexts::tr(QStringLiteral("OK")), this);
    cancelButton = new QPushButton(gridtexts::tr(QStringLiteral("Cancel")), this);
    auto *row = new QHBoxLayout;
    row->addWidget(column);
    row->addWidget(operatorCombo);
    row->addWidget(valueEdit, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto *all = new QVBoxLayout(this);
    all->addWidget(title);
    all->addLayout(row);
    all->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

gridfilter::Condition GridFilterDialog::condition() const
{
    return {gridfilter::Op(operatorCombo->currentData().toInt()), valueEdit->text()};
}
