#pragma once
// The windows of the entries spread over an account's services, members of
// the reference-book family: one list and one editor for every kind of entry
// (SpreadEntryList, SpreadEntryEditor), driven by the kind's
// EntryDescription, and the two kinds of this folder:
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
// the marks); its save is EntryWriter::save. The subsidy and benefit kinds'
// windows are in subsidies/accountentrywindows.h.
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

// The book of a kind of entry: its header table with the account's number,
// "Л/С" and "Сумма", no code and no name; the caller adds its windows.
refbooks::BookDescription spreadEntryBook(const EntryDescription &entry);

// The list of every kind of entry: every header in the order of its key,
// "Л/С" and "Сумма" with their footer; showing it first rebuilds the
// accounts a killed save or delete left waiting; "удалить" asks, then the
// kind's writer removes the parts, the header and rebuilds the account. A
// kind's list adds only its own commands and fields.
class SpreadEntryList : public refbooks::BookList {
    Q_OBJECT
public:
    SpreadEntryList(const refbooks::BookDescription &description, const EntryDescription &entry,
                    QWidget *parent = nullptr);
    const EntryDescription &entry() const { return m_entry; }
    void deleteRow() override;

    SumFooter *footer;

protected:
    void showEvent(QShowEvent *e) override;

private:
    const EntryDescription &m_entry;
};

// The editor of every kind of entry: the account, its address, the sum and
// the spreading editor of the kind; a stored entry opens on its period and
// slice with its parts (a copy without them); the save is the kind's
// EntryWriter::save, and the window takes the key at its commit. A kind's
// editor lays out its sums row and the spreader, and adds only its own fields
// through the hooks below.
class SpreadEntryEditor : public AccountSpreadEditor {
    Q_OBJECT
public:
    SpreadEntryEditor(const refbooks::BookDescription &description, const EntryDescription &entry,
                      QWidget *parent = nullptr);
    const EntryDescription &entry() const { return m_entry; }
    EntrySaveResult lastResult() const { return m_lastResult; }

protected:
    // The kind's own fields: emptied (before the account is), shown from a
    // stored entry (before its account), checked before a save, taken into
    // the entry saved, and told of the save committed.
    virtual void clearOwnFields() {}
    virtual void showOwnFields(const SpreadEntry &e) {}
    virtual bool ownFieldsAllowed() { return true; }
    virtual void takeOwnFields(SpreadEntry &e) const {}
    virtual void ownFieldsSaved(const EntryWriter &writer) {}
    // Puts the spreader on the stored entry's period and slice.
    virtual void showPlace(const SpreadEntry &e, const StoredSlice &slice);
    bool hasStoredEntry() const { return m_loaded != nullptr; }

    void afterClear() override;
    void loadRow() override;
    void showRow() override;
    bool saveAllowed() override;
    void writeRow(bool insert) override;
    void showEvent(QShowEvent *e) override;

private:
    std::unique_ptr<SpreadEntry> entryFromInputs(bool insert) const;

    const EntryDescription &m_entry;
    std::unique_ptr<SpreadEntry> m_loaded;
    StoredSlice m_loadedSlice;
    QString m_loadedNumber;
    EntrySaveResult m_lastResult = EntrySaveResult::Refused;
};

// The opening balances and the recalculations: the list of opening balances
// has "% банка" for its editors.
class EntryList : public SpreadEntryList {
    Q_OBJECT
public:
    EntryList(const refbooks::BookDescription &description, EntryKind kind, QWidget *parent = nullptr);
    EntryKind kind() const { return m_kind; }
    // The percentage "% банка" the editor takes (opening balances; 0 else).
    Decimal bankPercent() const;

    QLineEdit *bankPercentEdit = nullptr; // sCurrencyEdit1 "% банка", opening balances only

private:
    EntryKind m_kind;
};

class EntryEditor : public SpreadEntryEditor {
    Q_OBJECT
public:
    EntryEditor(const refbooks::BookDescription &description, EntryKind kind, QWidget *parent = nullptr);
    EntryKind kind() const { return m_kind; }

    // "% банка": the bank's percentage taken off the sum.
    void separateBankPercent();

    QPushButton *bankPercentButton; // sButton1 "% банка"
    QLineEdit *bankPercentEdit;   // BANKPR

protected:
    void clearOwnFields() override;
    void showEvent(QShowEvent *e) override;

private:
    EntryKind m_kind;
};

refbooks::BookDescription openingBalanceBook();
refbooks::BookDescription recalculationBook();
// The registry name of the recalculation list the account editor docks.
extern const QString kDockedRecalculationList; // "A_T_PER_LS_LS"

} // namespace payments
