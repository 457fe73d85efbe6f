#pragma once
// The set-up of calculation kinds per account ("Настройка записи типов
// расчета по услугам для каждого лицевого счета", AViborUslugZapisLS) and its
// question on a differing kind ("Замена типа расчета услуги в л.с.",
// AZamenaVidNachLS). The lists keep the keys of their items from the show,
// so a house or service added meanwhile never shifts the ticks.
#include "kindsetup.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace housing {

class KindSetupWindow : public QDialog {
    Q_OBJECT
public:
    explicit KindSetupWindow(QWidget *parent = nullptr);

    QList<int> ChosenHouses;
    QList<int> ChosenServices;
    // Keys of the items as the show read them, index for index.
    QList<int> HouseKeys;
    QList<int> ServiceKeys;

    QListWidget *houseList;      // sCheckListBoxDom
    QListWidget *serviceList;    // sCheckListBoxUslug
    QPushButton *checkAllHouses, *uncheckAllHouses;     // sButton1, sButton3
    QPushButton *checkAllServices, *uncheckAllServices; // sButton5, sButton6
    QPushButton *checkChangedButton; // sButton7
    QRadioButton *replaceRadio;  // Zamena
    QRadioButton *addOnlyRadio;  // NoZamena
    QCheckBox *meterRuleBox;     // sCheckBoxSH
    QCheckBox *askBox;           // sCheckBoxRucLS
    QPushButton *okButton;       // sButtonOk
    QPushButton *cancelButton;   // sButton2

    void fillLists();
    void checkChanged();
    void ok();

protected:
    void showEvent(QShowEvent *e) override;
};

class KindQuestionWindow : public QDialog {
    Q_OBJECT
public:
    explicit KindQuestionWindow(QWidget *parent = nullptr);
    bool ReplaceThis = false;
    bool ReplaceForAll = false;
    bool KeepForAll = false;
    QLabel *accountLabel, *serviceLabel, *accountKindLabel, *bookKindLabel; // LabelLS, LabelUslug, LabelVidLS, LabelVidSpr
    QPushButton *replaceButton, *keepButton, *replaceAllButton, *keepAllButton; // sButtonOk, sButton2, sButton1, sButton3
};

void registerKindSetupWindows();

} // namespace housing
