#pragma once
// The windows of the entries spread over an account's services, members of
// the reference-book family:
//
// - "Распеределение входящего сальдо пропорционально начислениям":
//   the opening-balance entries "A_T_SALDO_IN_LS" (with the "% банка" the
//   editor takes on every showing) and their editor "A_T_SALDO_IN_LS_E";
// - "Распеределение перерасчета пропорционально начислениям": the
//   recalculation entries "A_T_PER_LS" of the main menu (every entry),
//   "A_T_PER_LS_LS", the same list the account editor docks with its
//   account, and their editor "A_T_PER_LS_E".
//
// The editor shows the account, the sum and the spreading editor of the
// kind's variant (periods, due slice, amounts due with the entry's parts,
// the marks); its save is EntryWriter::save.
#include "payments/entrystore.h"
#include "payments/accountspreadeditor.h"
#include "refbooks/booklist.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace payments {

class SumFooter;

class EntryList : public refbooks::BookList {
    Q_OBJECT
public:
    EntryList(const refbooks::BookDescription &description, EntryKind kind, QWidget *parent = nullptr);
    EntryKind kind() const { return m_kind; }
    // The entry, its parts, then the account's rebuild.
    void deleteRow() override;
    // The percentage "% банка" the editor takes (opening balances; 0 else).
    Decimal bankPercent() const;

    QLineEdit *bankPercentEdit = nullptr; // sCurrencyEdit1 "% банка", opening balances only
    SumFooter *footer;

protected:
    void showEvent(QShowEvent *e) override;

private:
    EntryKind m_kind;
};

class EntryEditor : public AccountSpreadEditor {
    Q_OBJECT
public:
    EntryEditor(const refbooks::BookDescription &description, EntryKind kind, QWidget *parent = nullptr);
    EntryKind kind() const { return m_kind; }

    // "% банка": the bank's percentage taken off the sum.
    void separateBankPercent();
    EntrySaveResult lastResult() const { return m_lastResult; }

    QPushButton *bankPercentButton; // sButton1 "% банка"
    QLineEdit *bankPercentEdit;   // BANKPR

protected:
    void afterClear() override;
    void loadRow() override;
    void showRow() override;
    bool saveAllowed() override;
    void writeRow(bool insert) override;
    void showEvent(QShowEvent *e) override;

private:
    SpreadEntry entryFromInputs(bool insert) const;

    EntryKind m_kind;
    std::optional<StoredEntry> m_loaded;
    EntrySaveResult m_lastResult = EntrySaveResult::Refused;
};

refbooks::BookDescription openingBalanceBook();
refbooks::BookDescription recalculationBook();
// The registry name of the recalculation list the account editor docks.
extern const QString kDockedRecalculationList; // "A_T_PER_LS_LS"

} // namespace payments
