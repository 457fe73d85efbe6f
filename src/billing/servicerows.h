#pragma once
// Per-service rows of an account that entries, rebuilds and the month change
// produce (subsidy charges, recalculations, payments and balances, benefit
// balances): members of the computed-row family, each described by data
// (table, caption, filters, what an insert writes in the columns the editor
// does not show). The account editor docks the lists by their registry names
// ("A_<TABLE>"); only an administrator (AdminComputedEdit) changes a row,
// through the table's generated <TABLE>_I / _U / _D, and nothing is rebuilt.
#include "billing/chargelists.h"

#include <QHash>

class QLineEdit;

namespace billing {

struct ServiceRowsShape {
    QString table;           // "T_SUBSID_NACH"
    QString caption;         // of the list and the editor
    bool filterBar = false;  // the share and service filter bar
    // The place of "Л/с" among the editor's inputs ("Код" is 0).
    int accountRow = 1;
    QString centreLabel = QStringLiteral("Услуга"); // the centre's service code
    bool dates = false;      // "Дата начала" / "Дата окончания" (<X>_BEGIN, <X>_END)
    // What an insert writes into columns the editor does not show (the entry
    // header 0, the share -1, no dates); an update writes them back as loaded.
    QHash<QString, fb::Value> insertValues;
    // A copy keeps the loaded values of those columns (it belongs to the
    // entry of the row it was copied from).
    bool copyKeepsHidden = false;
};

refbooks::BookDescription serviceRowsBook(const ServiceRowsShape &shape);

class ServiceRowsList : public ComputedRowsList {
    Q_OBJECT
public:
    ServiceRowsList(const refbooks::BookDescription &description, const ServiceRowsShape &shape,
                    QWidget *parent = nullptr);
    void newRow() override;
    void editRow() override;
    void copyRow() override;
    void deleteRow() override;
};

class ServiceRowEditor : public ComputedRowEditor {
    Q_OBJECT
public:
    ServiceRowEditor(const refbooks::BookDescription &description, const ServiceRowsShape &shape,
                     QWidget *parent = nullptr);

    QLineEdit *accountNumber; // NOMLS_NAME, disabled

protected:
    void afterClear() override;
    void showRow() override;
    void writeRow(bool insert) override;
    fb::Value columnValue(const QString &column) const override;

private:
    ServiceRowsShape m_shape;
    bool m_inserting = false;
    // What the last insert wrote into the columns the editor does not show:
    // the next save of the same row writes them again.
    QHash<QString, fb::Value> m_inserted;
};

} // namespace billing
