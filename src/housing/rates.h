#pragma once
// Rates: the book of rates "Ставки" (T_STAVKI) with its service filter, the
// "used only" box and "Полный перерасчет"; the house and account rates
// (T_STAVKIDOM) with their filters; the conversion of house rates by
// second-housing mark.
#include "refbooks/booklist.h"
#include "refbooks/bookeditor.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace housing {

// The registry name of the full recalculation of all accounts; the rate
// and norm lists' "Полный перерасчет" runs it and waits for it.
inline const char *const kFullRecalculation = "N186";

refbooks::BookDescription ratesBook();      // T_STAVKI "Ставки"
refbooks::BookDescription normsBook();      // T_NORMPOTR "Нормы потребления"
refbooks::BookDescription houseRatesBook(); // T_STAVKIDOM "Ставки по дому", the house card's list
refbooks::BookDescription accountRatesBook(); // the same table, one account's rates

// The account rates are registered as "A_T_STAVKIDOM" (docked with the
// account key by the account editor) and "A_T_STAVKIDOMNEW"; the house
// card's list is "A_T_STAVKIDOMDOM".
inline const char *const kAccountRatesList = "A_T_STAVKIDOM";
inline const char *const kHouseRatesList = "A_T_STAVKIDOMDOM";
void registerHouseRateAliases();

// "Действия > Специальное > Преобразовать домовые ставки".
void convertHouseRates();

// The name of a new account rate: "<service> для л.с. <number>".
QString accountRateName(const QString &service, const QString &accountNumber);

// The rate and norm lists: one service at a time, optionally only the rows
// used in the calculation; new, copy and delete only in administrator
// setup mode.
class TariffList : public refbooks::BookList {
    Q_OBJECT
public:
    TariffList(const refbooks::BookDescription &d, QWidget *parent = nullptr);
    void applyFilter();

    QComboBox *serviceBox;     // sComboBoxUSL (keys in serviceKeys)
    QList<int> serviceKeys;    // sComboBoxUSLId
    QCheckBox *usedOnlyBox;    // STAVKI_VISIBLEALL / NORMPOTR_VISIBLEALL
    QPushButton *recalcButton; // "Полный перерасчет"
    QLineEdit *gridHint;       // GridHint

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    bool m_filling = false;
};

// The rate and norm editors: a service is required (a rate without one
// would vanish from its list).
class TariffEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    TariffEditor(const refbooks::BookDescription &d, int decimals, QWidget *parent = nullptr);

protected:
    bool inputValid() override;
    void showRow() override;

private:
    int m_decimals;
};

// The house and account rate lists.
class HouseRateList : public refbooks::BookList {
    Q_OBJECT
public:
    HouseRateList(const refbooks::BookDescription &d, bool accountMode, QWidget *parent = nullptr);
    void newRow() override;
    void editRow() override;
    void copyRow() override;
    void applyFilter();
    bool accountMode() const { return m_accountMode; }

    QComboBox *serviceBox;  // sComboBoxUslugs_Name / sComboBoxUslug_Name
    QList<int> serviceKeys;
    QComboBox *accountBox = nullptr; // sComboBoxLS_Name (house card only)
    QList<int> accountKeys;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void prepareEditor();
    bool m_accountMode;
    bool m_filling = false;
};

// The rate editor; in account mode the selection type and accounts are
// hidden, new rows get the account, its house, selection type 2 and code 4.
class HouseRateEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    HouseRateEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);
    void setAccountMode(bool on, int account);

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;
    bool inputValid() override;

private:
    void chooseAccount(const QString &keyColumn, const QString &nameColumn, const QString &flatColumn, bool lockHouse);
    void serviceChosen();
    bool m_accountMode = false;
    int m_account = -1;
};

} // namespace housing
