#pragma once
// Services and their calculation rules: the list "Группа услуг" (A_S_USLUG)
// that keeps track of changed calculation kinds, its editor with the check
// boxes of the rule and the members page of a percentage service, and the
// command that writes services into the accounts through the server.
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "servicerules.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QPushButton;
class QLineEdit;

namespace housing {

// Registers every window of services, codes, kinds, banks, suppliers, meter
// types and meters, and the set-up of calculation kinds; main() calls it.
void registerServiceWindows();

refbooks::BookDescription servicesBook();       // S_USLUG "Группа услуг"
refbooks::BookDescription serviceMembersBook(); // S_USLUG_USL "Услуги"
refbooks::BookDescription serviceCodesBook();   // S_USLUGS "Услуга"
refbooks::BookDescription calcKindsBook();      // S_VIDNACH "Вид начисления"
refbooks::BookDescription chargePurposesBook(); // S_ZACHTONACH "За что начислено"
refbooks::BookDescription banksBook();          // S_BANK "Банки"
refbooks::BookDescription meterTypesBook();     // S_TIPSHETCHIK "Тип счетчика"

class ServiceList : public refbooks::BookList {
    Q_OBJECT
public:
    ServiceList(const refbooks::BookDescription &d, QWidget *parent = nullptr);

    bool KindChanged = false;
    QList<int> ChangedServices;

    // The editor's bookkeeping after a write.
    void serviceWritten(int npp, bool inserted, bool kindChanged);
    // "Записать услугу/и в л.с." (the button stays hidden).
    void writeServicesIntoAccounts();

    QPushButton *kindSetupButton; // sBitBtn1
    QPushButton *writeButton;     // sButton4, hidden

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
};

class ServiceEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    ServiceEditor(const refbooks::BookDescription &d, QWidget *parent = nullptr);

    int LoadedKindId = -1;

    QCheckBox *saldoBox;   // USLUG_SALDO
    QCheckBox *voluntaryBox; // USLUG_DOBR
    QCheckBox *subsidyBox; // USLUG_SUBSID
    QCheckBox *benefitBox; // USLUG_LG
    QCheckBox *kopeckBox;  // USLUG_KOP
    QCheckBox *endBox;     // USLUG_END
    QComboBox *typeCombo;  // USLUG_TIP
    QWidget *membersPage;  // TabSheet3 "Список услуг для 5%"
    QWidget *membersPanel; // PanelUSL

    // The page "Расчет": how the calculation reckons the service.
    QWidget *calcPage;          // TabSheetCalc
    QComboBox *basisBox;        // USLUG_CALC_BAZA
    QComboBox *areaBox;         // USLUG_CALC_PLOSHAD
    QCheckBox *socialNormBox;   // USLUG_CALC_SOCNORMA
    QComboBox *benefitKindBox;  // USLUG_CALC_LGKAT
    QComboBox *flagBox;         // USLUG_CALC_PRIZNAK
    QLineEdit *flagValuesEdit;  // USLUG_CALC_PRIZNAK_VAL
    CalcSettings calcSettings() const;
    void showCalcSettings(const CalcSettings &s);

protected:
    void afterClear() override;
    void showRow() override;
    void writeRow(bool insert) override;
    void writeMore(fb::Transaction &tr, int npp, bool insert) override;
    fb::Value columnValue(const QString &column) const override;
    bool inputValid() override;
    // The calculation page writes a row of S_USLUG_CALC beside the service.
    QStringList fieldTables() const override
    {
        return refbooks::BookEditor::fieldTables() << QStringLiteral("S_USLUG_CALC");
    }

private:
    void showMembersPage(bool visible);
    void enableEndPeriod();
    void pageChanged(int index);
};

} // namespace housing
