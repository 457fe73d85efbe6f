#pragma once
// The benefits of an account in the account editor:
//
// - "A_T_LGOTUN" ("Льготы по л/с"): the list docked by the editor's button
//   "Льготы" (page "Ввод расчетов"). The host hands it the select of its
//   query (the dynamic property "BaseSql") and the account condition
//   ("BaseFilter"); the list keeps the select and filters on the account it
//   holds in its key control LGOTU_NOMLS_ID, bound as a parameter, and on
//   "Что просматривать" (without the archive, all, the archive only; every
//   docking starts without the archive). A benefit calculated in an earlier
//   period is not deleted but archived with its spreads, unless the account
//   chooser runs in its delete mode.
// - "A_T_LGOTUN_E" ("Льготы по л/с"): the benefit card. Its save checks the
//   rules of accountbenefits.h in their order and only then writes, in one
//   transaction; its further pages dock the benefit's spreads and calculated
//   rows once the benefit is stored. Ctrl+Alt+Shift+F9 lifts (and restores)
//   the lock on a calculated benefit's key values, Ctrl+Alt+Shift+F10 enables
//   the four key fields.
#include "accountbenefits.h"
#include "benefitforms.h"

class IntegerEdit;
class LookupEdit;
class QComboBox;
class QLabel;

namespace benefits {

class AccountBenefitsList : public refbooks::BookList {
    Q_OBJECT
public:
    AccountBenefitsList(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    QComboBox *archiveView; // sComboBoxWhere "Что просматривать"

    void dock(QWidget *panel, int account) override;
    void deleteRow() override;
    void chooseRow() override {} // never opened for choosing

protected:
    QString listSql() const override;
    QList<fb::Value> listParams() const override;
};

class AccountBenefitEditor : public KeyedEditor {
    Q_OBJECT
public:
    AccountBenefitEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    LookupEdit *benefitName;    // LG_NAME
    QSpinBox *benefitKey;       // LGOTU_LG_ID, hidden
    IntegerEdit *persons;       // LGOTU_KOLVOCHEL
    QSpinBox *dependants;       // LGOTU_EGD, hidden
    BlankDateEdit *starts;      // LGOTU_DATNLG
    BlankDateEdit *ends;        // LGOTU_DATKLG
    KeyedChoice resident;       // GILEC_NAME / LGOTU_GILEC_ID
    QComboBox *archiveBox;      // sComboBoxArhive "Рассчитывать"
    QSpinBox *archiveFlag;      // LGOTU_ARHIVE, hidden
    QSpinBox *calculatedFlag;   // LGOTU_ESTRASHCET, hidden
    DocumentSlot documents[3];
    BenefitCharacteristics *characteristics;
    QWidget *utilitiesPanel;    // "Распространение на ком. усл."
    QWidget *sharesPanel;       // "Распространение по долям"
    QWidget *calculationsPanel; // "Начисления льготы"

    // The card's values and what it knows about them.
    AccountBenefit cardValues() const;
    CardContext context() const;
    bool calculatedOverride() const { return m_override; }
    // "Закрыть".
    void closeClicked();

protected:
    void afterClear() override;
    void loadRow() override;
    void showRow() override;
    bool saveAllowed() override;
    void writeRow(bool insert) override;
    // The holder as chosen now: the documents' dates are held to his life.
    fb::Value columnValue(const QString &column) const override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void loadResidents(int account);
    void residentChosen(int index);
    void chooseBenefit();
    void chooseDocument(int n);
    void chooseOrganisation(int n);
    void pageShown(int index);
    void setKeyFieldsEnabled(bool on);
    bool hiddenKey(QKeyEvent *k);
    bool moreSpreadRowsThanPersons();

    int m_archiveAtLoad = 0;
    BenefitKeyValues m_keysAtLoad;
    int m_storedOwner = 0; // the beneficiary as stored; 0 for a new benefit
    int m_heldOwner = 0;   // the beneficiary the card holds now
    bool m_override = false;
    bool m_closing = false;
    SaveAction m_action = SaveAction::Refuse;
};

refbooks::BookDescription accountBenefitsBook();

} // namespace benefits
