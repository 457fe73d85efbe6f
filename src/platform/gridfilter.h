#pragma once
// Sorting and filtering of a grid's rows by its columns, as the grid's title
// menu offers them: "(Все)", "(Условие...)", "(Пустые)", "(Не пустые)" and the
// column's own values. Cells are compared as the grid shows them: numbers (with
// a decimal comma) by value, other texts without regard to letter case.
#include <QDialog>
#include <QHash>
#include <QSortFilterProxyModel>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace gridfilter {

enum class Op {
    Equals, NotEquals, Less, LessOrEqual, Greater, GreaterOrEqual, Contains, NotContains,
    BeginsWith, NotBeginsWith, EndsWith, NotEndsWith, Blank, NotBlank
};

struct Condition {
    Op op = Op::Equals;
    QString value;
};

QList<Op> operators();
// The operator's Russian wording ("равно", "не пусто", ...).
QString opText(Op op);
bool matches(const QString &cell, const Condition &c);
// Numbers by value, texts alphabetically.
bool cellLess(const QString &a, const QString &b);

} // namespace gridfilter

class GridRowsModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setColumnFilter(int column, const gridfilter::Condition &c);
    void clearColumnFilter(int column);
    bool hasColumnFilter(int column) const { return m_filters.contains(column); }
    // The column's different shown values, in order, at most `limit`.
    QStringList columnValues(int column, int limit = 100) const;
    // The filter submenu of a column: "(Все)", "(Условие...)", "(Пустые)",
    // "(Не пустые)", then its values. "(Условие...)" calls `askCondition`.
    QMenu *filterMenu(int column, QWidget *parent, const std::function<void(int)> &askCondition);

protected:
    bool lessThan(const QModelIndex &a, const QModelIndex &b) const override;
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override;

private:
    QHash<int, gridfilter::Condition> m_filters;
};

// "Настройка фильтра": one condition on one column.
class GridFilterDialog : public QDialog {
    Q_OBJECT
public:
    explicit GridFilterDialog(const QString &columnTitle, QWidget *parent = nullptr);
    QComboBox *operatorCombo;
    QLineEdit *valueEdit;
    QPushButton *okButton;
    QPushButton *cancelButton;
    gridfilter::Condition condition() const;
};
