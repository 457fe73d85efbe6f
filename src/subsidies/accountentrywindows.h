#pragma once
// The lists and the editor of the subsidy and benefit entries per account,
// members of the reference-book family, one pair per EntryDescriptor:
//
// - the list: every header of every account ("Л/С", "Сумма" with its
//   footer), "Реестр" and "Обновить", the popup commands; subsidy lists have
//   "Новый по всем услугам", "Новый без з.у.", "Новый только з.у." (which
//   services take part as to the door-lock service); "удалить" removes the
//   details and the header in one transaction and rebuilds the account;
// - the editor: the account (chooser "A_T_LS", typed number), its address,
//   the sum, "Распределено вручную", "Остаток", for subsidies the dates
//   "Субсидия за период" с/по, and the spreading editor of the kind; its
//   save is the kind's payments::EntryWriter::save. A stored header opens on
//   its own period and slice; where either is gone its save is refused.
//
// Both are the entry windows of every kind (payments::SpreadEntryList and
// SpreadEntryEditor) with the subsidy kinds' own fields and commands.
#include "payments/entrywindows.h"
#include "refbooks/booklist.h"
#include "subsidies/accountentries.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class BlankDateEdit;

namespace subsidies {

class AccountEntryList : public payments::SpreadEntryList {
    Q_OBJECT
public:
    AccountEntryList(const refbooks::BookDescription &description, const EntryDescriptor &entry,
                     QWidget *parent = nullptr);
    const EntryDescriptor &entry() const { return m_entry; }

    void newRow() override;
    void editRow() override;
    void copyRow() override;
    // A new header with its choice of services.
    void newEntry(DoorLock doorLock);

    QPushButton *newAllButton = nullptr;     // "Новый по всем услугам"
    QPushButton *newWithoutButton = nullptr; // "Новый без з.у."
    QPushButton *newOnlyButton = nullptr;    // "Новый только з.у."
    QAction *newWithoutAction = nullptr;     // "новый без з.у."
    QAction *newOnlyAction = nullptr;        // "новый только с з.у."

private:
    void openEntryEditor(int npp, std::optional<bool> editMode, DoorLock doorLock);
    const EntryDescriptor &m_entry;
};

class AccountEntryEditor : public payments::SpreadEntryEditor {
    Q_OBJECT
public:
    AccountEntryEditor(const refbooks::BookDescription &description, const EntryDescriptor &entry,
                       QWidget *parent = nullptr);
    const EntryDescriptor &entry() const { return m_entry; }

    // Set by the list before a new header is shown; read from a stored one.
    DoorLock DocZu = DoorLock::All;

    QLineEdit *differenceEdit;  // RaznSumma, hidden
    QLabel *noRowsLabel;        // LabelNoServices: why the grid of a chosen account is empty
    BlankDateEdit *beginEdit = nullptr; // NACH_BEGIN "с"
    BlankDateEdit *endEdit = nullptr;   // NACH_END "по"

protected:
    void clearOwnFields() override;
    void showOwnFields(const payments::SpreadEntry &e) override;
    void showPlace(const payments::SpreadEntry &e, const payments::StoredSlice &slice) override;
    bool ownFieldsAllowed() override;
    void takeOwnFields(payments::SpreadEntry &e) const override;
    void ownFieldsSaved(const payments::EntryWriter &writer) override;

private:
    void applyDoorLock();
    // Whether a chosen account's grid shows no service to spread over.
    bool noRowsToSpread() const;
    void showWhyEmpty();

    const EntryDescriptor &m_entry;
    bool m_placeGone = false;
};

// The book of a kind: list "A_T_<header>", editor as the descriptor names it.
refbooks::BookDescription accountEntryBook(const EntryDescriptor &entry);
// Registers the list and the editor of `entry`.
void registerAccountEntry(const EntryDescriptor &entry);
// The six entries (the four of subsidies, the two of benefits), and the
// check of a subsidy left above a charge that every calculation tells.
void registerWindows();

} // namespace subsidies
