#pragma once
// The services of an account (T_LS_USLUG) with the kind of charge of each:
// the list "Услуги по л/с" ("A_T_LS_USLUG"), docked by the account editor and
// filtered to the open account, with its filter bar by service and by kind,
// and the edit window "A_T_LS_USLUG_E" (the family's, with two lookups).
#include "platform/fbdb.h"
#include "refbooks/bookdescription.h"
#include "refbooks/booklist.h"

#include <QList>
#include <QString>

class QComboBox;

namespace accounts {

class AccountServiceList : public refbooks::BookList {
    Q_OBJECT
public:
    AccountServiceList(const refbooks::BookDescription &d, QWidget *parent = nullptr);

    // The query pieces, one line each: the host's select with the account
    // condition (no ordering), the two filter conditions (empty: none) and
    // the host's ordering. The filters bind their keys.
    QString BaseSelectText;
    QString ServiceFilterText;
    QString KindFilterText;
    QString OrderText;

    QComboBox *serviceCombo; // "расчеты по всем услугам", then the account's services
    QComboBox *kindCombo;    // "расчеты по всем видам начислений", then every kind
    QList<int> ServiceKeys;  // -1 first
    QList<int> KindKeys;     // -2 first

protected:
    void showEvent(QShowEvent *e) override;
    QString listSql() const override;
    QList<fb::Value> listParams() const override;

private:
    void fillFilters();
    void filterChanged();
    int account() const;
    bool m_filling = false;
};

refbooks::BookDescription accountServicesBook(); // T_LS_USLUG "Услуги по л/с"

// Registers "A_T_LS_USLUG" and "A_T_LS_USLUG_E"; the account editor's button
// "Правила расчета услуг по л/с" enables itself once they are there.
void registerAccountServiceWindows();

} // namespace accounts
