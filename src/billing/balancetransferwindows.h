#pragma once
// The windows and commands of the balance transfer: the document list
// "Переброска сальдо" (A_T_PERERBRSALDO, docked by the account editor) and its
// card (A_T_PERERBRSALDO_E, whose page "Сформированные перерасчеты" shows the
// manual recalculations the document booked), the account editor's command
// "ReallocateBalanceOfAccount" and the by-house command "N185".
#include "billing/balancetransfer.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

namespace billing {

class ManualEntryList;

refbooks::BookDescription transferBook(); // T_PERERBRSALDO "Переброска сальдо"

class TransferDocumentList : public refbooks::BookList {
    Q_OBJECT
public:
    using BookList::BookList;
    // The document with its recalculations and their companion rows, in one
    // transaction; the account is not recalculated.
    void deleteRow() override;
};

class TransferDocumentEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    TransferDocumentEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);

    QWidget *movesPage;          // TabSheet3 "Сформированные перерасчеты"
    ManualEntryList *movesList;  // the document's manual recalculations

protected:
    void writeRow(bool insert) override;

private:
    void showMoves();
};

// The account calculation after a reallocation that booked something: the
// open account editor's "Рассчитать" when it shows the account, else the
// calculation of the account on the program's databases.
void calculateAccountAfterTransfer(int account);

// Both reallocations of one account under document `document` (by shares,
// then the account level), each followed by the account calculation when it
// booked something (`calculate`). Nothing in an archive database. True when
// anything was booked.
bool reallocateAccount(int account, int document, bool calculate);

// The account editor's command: docks the document list into the editor and
// reallocates the open account under its first document.
void reallocateBalanceOfOpenAccount();

// The by-house command: a house is chosen, then every open account of it is
// reallocated under its first document (no calculation).
void reallocateBalanceByHouse();
// The same for a house given (the part after the choice); the accounts
// reallocated that booked something. A run over the house's accounts: it
// holds the recalculation lock (MoneyRun), RecalcLockBusy beside another
// user's run, nothing booked.
QList<int> reallocateHouse(int house);

} // namespace billing
