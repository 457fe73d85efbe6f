#pragma once
// An account's opening and closing balances per service, docked by the
// account editor's buttons "Начисление: входящее сальдо" and "Начисление:
// исходящее сальдо": "A_T_SALDO_IN" / "A_T_SALDO_IN_E" ("Входящее сальдо")
// and "A_T_SALDO_OUT" / "A_T_SALDO_OUT_E" ("Исходящее сальдо"), computed-row
// lists with the share and service filters, the cell hint and the total.
//
// The rows are the rebuild's and the month change's, so the lists change
// them only under AdminComputedEdit; each list checks in its own order (the
// opening balances refuse an archive first and then need the mode, the
// closing balances need the mode first), and says nothing when the mode is
// off. An opening balance written by an opening-balance entry or a manual
// balance document keeps its links and its share when its sum is edited, so
// that saving that entry again replaces it; a new or copied row is no one's
// (entry 0, share -1, document -1). A closing balance is always the whole
// account's (share -1).
#include "billing/servicerows.h"

class QLineEdit;

namespace payments {

class BalancesList : public billing::ComputedRowsList {
    Q_OBJECT
public:
    // `opening`: the opening balances' order of the guards.
    BalancesList(const refbooks::BookDescription &description, bool opening, QWidget *parent = nullptr);
    void newRow() override;
    void editRow() override;
    void copyRow() override;
    void deleteRow() override;

private:
    // The mode and the archive in the list's order; false stops the command.
    bool changeAllowed();
    bool m_opening;
};

class BalanceEditor : public billing::ServiceRowEditor {
    Q_OBJECT
public:
    BalanceEditor(const refbooks::BookDescription &description, bool opening, QWidget *parent = nullptr);

protected:
    void afterClear() override;
    fb::Value columnValue(const QString &column) const override;

private:
    bool m_opening;
};

refbooks::BookDescription openingBalancesBook();
refbooks::BookDescription closingBalancesBook();

} // namespace payments
