#pragma once
// The passport office's four registers of a resident, each a member of the
// book family docked into a page of the resident editor by the resident
// (parent key <X>_GILEC_ID) and the resident's account (<X>_NOMLS_ID):
//  - T_OBMENPASP   "История смены документов": documents issued and replaced;
//  - T_NESDETI     "Родственные отношения": relatives, typed or taken from
//                  the account's residents through AViborItem;
//  - T_JILREG      "История регистрации": arrivals and departures;
//  - T_GILSMENAFIO "Смена ФИО, г.р": changes of name, birth date and sex.
// Unchosen references and drop-downs are stored -1, blank dates NULL.
#include "bookdescription.h"
#include "documentbooks.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QAction;

namespace refbooks {

BookDescription documentHistoryBook();   // T_OBMENPASP
BookDescription kinshipBook();           // T_NESDETI
BookDescription registrationHistoryBook(); // T_JILREG
BookDescription nameChangeBook();        // T_GILSMENAFIO
QList<BookDescription> passportRegisterBooks();

// "Выбор" (AViborItem): one of a list of texts, each with a key. The caller
// empties both lists, adds the items, selects the first, clears Accepted
// and shows it modally; afterwards it reads chosenKey() when Accepted.
class ItemChoiceDialog : public QDialog {
    Q_OBJECT
public:
    explicit ItemChoiceDialog(QWidget *parent = nullptr);
    QLabel *titleLabel;       // sLabel1 "Выбор"
    QComboBox *nameBox;       // Name: the texts, nothing can be typed
    QComboBox *idBox;         // Id: hidden, the keys as text, index for index
    QPushButton *okButton;    // sButton1 "Ок"
    QPushButton *cancelButton; // sButton2 "Отмена"
    bool Accepted = false;

    void clearItems();
    void addItem(const QString &text, int key);
    int chosenKey() const;
};
ItemChoiceDialog *AViborItem();

// TA_T_OBMENPASP_E: "Кем выдан" is free text with a button to the
// organisations; a button copies the resident's current document.
class DocumentHistoryEditor : public ResidentRowEditor {
    Q_OBJECT
public:
    DocumentHistoryEditor(const BookDescription &description, QWidget *parent = nullptr);
    QAction *issuerChoice;     // the button of "Кем выдан": A_S_ORGANIZ
    QPushButton *copyButton;   // sButton1 "Добавить данные паспорта из жильца (текущий паспорт)"
    void chooseIssuer();
    void copyCurrentDocument();
};

// TA_T_NESDETI_E: the box "Проживает в данном л.с." with the hidden key of
// the relative among the account's residents.
class KinshipEditor : public ResidentRowEditor {
    Q_OBJECT
public:
    KinshipEditor(const BookDescription &description, QWidget *parent = nullptr);
    QCheckBox *livesHereBox;   // NESDETI_GILECLS
    QSpinBox *relativeKey;     // NESDETI_GILECLS_ID, hidden
    QPushButton *takeResidentButton; // sButton1 "Добавить данные жильца л.с."
    void takeResident();

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;
};

// TA_T_GILSMENAFIO_E: the box "Смена пола" enables the two directions;
// unchecking it turns both off.
class NameChangeEditor : public ResidentRowEditor {
    Q_OBJECT
public:
    NameChangeEditor(const BookDescription &description, QWidget *parent = nullptr);
    QCheckBox *sexChangeBox;   // GILSMENAFIO_POL
    QRadioButton *toFemale;    // GILSMENAFIO_POLMG
    QRadioButton *toMale;      // GILSMENAFIO_POLGM

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;

private:
    void sexChangeToggled(bool on);
};

} // namespace refbooks
