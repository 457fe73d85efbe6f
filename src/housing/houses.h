#pragma once
// Houses: the label a house gives to lookups, the house book (list "A_T_ADRES"
// with its cell hint and the account deletion of a house, card "A_T_ADRES_E"
// with the docked lists of what is bound to the house) and the registration
// of every window of the housing folder.
#include "refbooks/bookdescription.h"
#include "refbooks/booklist.h"
#include "refbooks/bookeditor.h"

#include <QStringList>
#include <functional>

class QAction;
class QLineEdit;
class QTableView;

namespace fb {
class Database;
}

namespace housing {

// The parts of a house address that make its label.
struct HouseParts {
    QString street;
    int dom = 0;
    QString domLetter;
    int kvartal = 0;
    QString kvartalLetter;
    int korpus = 0;
    QString korpusLetter;
    int stroen = 0;
    QString stroenLetter;
};

// " Садовая д.14 В стр.2": a blank and the street, " д." and the number,
// a blank and the letter, the same for the quarter (" кварт."), the building
// (" кор.") and the structure (" стр."); numbers 0 and empty texts left out.
QString houseLabel(const HouseParts &h);

// What the account deletion of a house did.
struct HouseAccountsDeletion {
    QStringList deleted;  // account numbers removed from both databases
    QStringList refused;  // "<number>: <reason>"
};

// The accounts of house `adresNpp` in server order: (LS_NPP, LS_NOMLS).
QList<QPair<int, QString>> houseAccounts(fb::Database &main, int adresNpp);

// Deletes every account of the house that may go (nothing refers to it),
// with its amounts due in the charges database, in one transaction over
// both databases; the refused ones are named with their reason. Any error
// leaves both databases as they were. `beforeCharges` runs between the two
// databases' steps (tests inject failures with it).
HouseAccountsDeletion deleteHouseAccounts(fb::Database &main, fb::Database &charges, int adresNpp,
                                          const std::function<void()> &beforeCharges = {});

// The descriptions of the house book and of the four lists bound to a house.
refbooks::BookDescription housesBook();
refbooks::BookDescription substationsBindingBook();  // T_CTPT "ЦТП по адресу"
refbooks::BookDescription waterInputsBindingBook();  // T_VVODT "ВВОД по адресу"
refbooks::BookDescription serviceOrgsBindingBook();  // T_POSTAVSHIKT
refbooks::BookDescription suppliersBindingBook();    // T_POSTAVSHIKTUSL

// The house list.
class HouseList : public refbooks::BookList {
    Q_OBJECT
public:
    HouseList(const refbooks::BookDescription &d, QWidget *parent = nullptr);
    void chooseRow() override;
    // "удалить л.с. по адресу": administrator setup mode only, archive guard,
    // the question with the number of accounts, the deletion and its log.
    void deleteHouseAccountsOfCurrent();

    QLineEdit *gridHint;        // GridHint
    QAction *deleteAccountsAction; // NDelLSAdr, shown by Ctrl+Shift+Alt+D

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
};

// The house card: eight pages; pages 2 to 8 dock their lists for the house.
class HouseEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    HouseEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);
    // The page's docked list: registry name and panel.
    QWidget *pagePanel(int page) const;

private:
    void dockPage(int index);
    QList<QPair<QString, QWidget *>> m_docked; // per page 1..7: list name, panel
};

// Cell hints: the value under the pointer as tooltip and in `hint`
// (numbers with a fraction as "0.00").
void installGridHint(QTableView *grid, QLineEdit *hint);

// Registers every window and command of the housing folder.
void registerHouseWindows();

} // namespace housing
