#pragma once
// "Список л.с." and "Список жильцов": every account (or every resident with
// its account) as one grid whose columns the user chooses, saves and loads as
// a column-order file, and exports as a workbook.
//
// Column-order file (*.stl): Windows-1251, CR LF, one line per visible
// column "<field>;<caption>;<identifier>"; text after a third ";" is ignored,
// a line without ";" is a field alone.
#include "platform/fbdb.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QString>

class QPushButton;
class QTableView;

namespace accounts {

struct ListColumn {
    QString field, caption, id;
    bool visible = true;
};

// The file's bytes for the visible columns in order; empty when none is visible.
QByteArray columnOrderText(const QList<ListColumn> &columns);
// The columns of a file. A repeated or invalid identifier (letters, digits
// and "_", not beginning with a digit; empty is refused too) refuses the whole
// file: `error` names the line and the result is empty.
QList<ListColumn> parseColumnOrder(const QByteArray &bytes, QString *error);

// The default columns and queries of the two lists.
QList<ListColumn> accountReportColumns();
QList<ListColumn> residentReportColumns();
QString accountReportSql();
QString residentReportSql();

// The first free "<prefix><dd.MM.yyyy>_<n><ext>" in DbFolder/ReportSave, n
// from 0 to 1000; empty when all exist.
QString nextFreeReportName(const QString &dbFolder, const QString &prefix, const QString &ext, const QDate &day);

class ListReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(const fb::Query &q);
    void setColumns(const QList<ListColumn> &columns);
    const QList<ListColumn> &columns() const { return m_columns; }
    int rowCount(const QModelIndex &p = {}) const override;
    int columnCount(const QModelIndex &p = {}) const override;
    QVariant data(const QModelIndex &i, int role = Qt::DisplayRole) const override;
    QVariant headerData(int s, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    QList<ListColumn> m_columns;
    QVector<int> m_index; // query column of each grid column, -1 when missing
    QVector<fb::Column> m_queryColumns;
    QVector<QVector<fb::Value>> m_rows;
    void reindex();
};

class ListReportWindow : public QDialog {
    Q_OBJECT
public:
    ListReportWindow(const QString &objectName, const QString &caption, const QString &sql,
                     const QList<ListColumn> &defaults, QWidget *parent = nullptr);

    void reload();
    void chooseColumns();   // "Настроить внешний вид"
    void saveColumns();     // "Сохранить порядок столбцов"
    void loadColumns();     // "Загрузить порядок столбцов"
    bool loadColumnsFrom(const QString &path);
    void exportWorkbook();  // "Выгрузить в Excel"
    // The visible columns in display order.
    QList<ListColumn> visibleColumns() const;

    QTableView *grid;
    ListReportModel *model;
    QPushButton *viewButton, *saveButton, *loadButton, *exportButton;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void applyVisibility();
    QString m_sql;
};

// "AFindLS", "AFindGilec" and "ASearchFIO" in the window registry.
void registerListReports();

} // namespace accounts
