#pragma once
// The certificate editor "A_T_SPRAVKI_E" ("Справки"): the certificate's
// dates, flags, the resident it was issued to, the people settings, the 35
// substitute characteristics, and in its further tabs the docked lists of the
// certificate's residents, benefits and services and of the recalculation
// rows it produced. The record's rules live in certificaterecord.h; this
// window collects and shows.
//
// The opener sets EditNpp (-1 new), EditMode (false copies), CallerCaption
// and AccountId (the certificate's account), then shows it modally
// (openCertificateEditor does all of it).
#include "certificates/certificaterecord.h"
#include "shell/editdialog.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class LookupEdit;
class BlankDateEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class IntegerEdit;
class QTabWidget;

namespace certificates {

// Registry names of the windows the editor docks, prints with and opens.
inline const char *const kEditorName = "A_T_SPRAVKI_E";
inline const char *const kCertificateList = "A_T_SPRAVKI";
inline const char *const kResidentsList = "A_T_SPRAVKI_GILEC";
inline const char *const kServicesList = "A_T_SPRAVKI_USLUG";
inline const char *const kBenefitsList = "A_T_SPRAVKI_ADDDELG";
inline const char *const kChargeRowsList = "A_T_NACHFULLPER";
inline const char *const kBenefitRowsList = "A_T_LGPOTERIFULLPER";
// The code-built report kind of the printed certificate; the part that
// builds it registers its command under this name, which enables "Отчет".
inline const char *const kReportKind = "spravki_per";
inline const char *const kReportTemplate = "SprPer";

class CertificateEditor : public EditDialogBase {
    Q_OBJECT
public:
    explicit CertificateEditor(QWidget *parent = nullptr);

    // The certificate's account, set by the opener before the show.
    int AccountId = -1;

    // The record as the inputs hold it, and back (ShowCertificate).
    CertificateValues values() const;
    void setValues(const CertificateValues &v);

    // The saved key (SPRAVKI_NPP; 0 while the certificate is not written).
    int certificateKey() const;
    // The count and the kind of people as typed, read by the residents list.
    int typedPeopleCount() const;
    int peopleKind() const;
    QString peopleKindText() const;

    // "Удалить перерасчет по справке".
    void deleteRecalculationCommand();
    // "Отчет".
    void printCommand();
    // "Рассчитать": saves, checks, replaces the month plan and shows the
    // recalculation window with it. False when it refused or nothing was
    // written.
    bool calculateCommand();
    // The rows a recalculation run (or its removal) wrote for this
    // certificate: the page of charge or benefit rows in view shows them at
    // once, its service and share filters made anew; the other pages read
    // them when shown.
    void showRecalculationRows();
    // Runs before each insert of the month plan with its index (tests
    // inject failures with it).
    std::function<void(int index)> BeforePlanInsert;
    // "Ок" and F12: in an archive database the window closes unsaved after
    // the message.
    void okCommand();

    // Whether keys are looked at by the window (off while a docked list is
    // shown, so that the list gets them).
    bool keyPreview() const { return m_keyPreview; }

    // The list docked on a tab (nullptr while none is).
    QWidget *dockedList(const QString &name) const;

    // The value control of a characteristic: the spin box of a count, the
    // name field of a reference (its key: characteristicKey), the combo of a
    // yes/no value.
    QCheckBox *characteristicCheck(const QString &stem) const;
    QWidget *characteristicValue(const QString &stem) const;
    QSpinBox *characteristicKey(const QString &stem) const;

    QTabWidget *pages;              // PageControl1
    QSpinBox *keyEdit;              // SPRAVKI_NPP "Код"
    QSpinBox *accountKey;           // SPRAVKI_NOMLS_ID, hidden
    BlankDateEdit *startDate;       // SPRAVKI_DATBEG
    BlankDateEdit *endDate;         // SPRAVKI_DATEND
    QComboBox *kindBox;             // SPRAVKI_TYPE, disabled
    QCheckBox *byResidents;         // SPRAVKI_GILEC
    QCheckBox *byBenefits;          // SPRAVKI_LGOT
    QCheckBox *byCharacteristics;   // SPRAVKI_LSHAR
    QCheckBox *byServices;          // SPRAVKI_USLUG
    BlankDateEdit *registrationDate; // SPRAVKI_DATREG
    QComboBox *issuedToBox;         // GILECKOMU_NAME
    QComboBox *issuedToKeys;        // SPRAVKI_GILECKOMU_ID, hidden
    QComboBox *guestBox;            // SPRAVKI_GOST
    QTextEdit *notesEdit;      // SPRAVKI_SPRAVKA
    QRadioButton *byCountRadio;     // SPRAVKI_LUDIPERTIP_NOGILEC
    QRadioButton *byListedRadio;    // SPRAVKI_LUDIPERTIP_GILEC
    LookupEdit *peopleKindName;     // LUDIPERTIP_NAME
    QSpinBox *peopleKindKey;        // SPRAVKI_LUDIPERTIP_ID, hidden
    IntegerEdit *peopleCount;       // SPRAVKI_LUDIKOL
    QWidget *residentsPanel;        // Panel_SPRAVKI_GILEC
    QWidget *benefitsPanel;         // Panel_ADDDELG
    QWidget *servicesPanel;         // Panel_SPRAVKI_USLUG
    QWidget *chargeRowsPanel;       // Panel_NACHFULLPERSPR
    QWidget *benefitRowsPanel;      // Panel_LGPOTERIFULLPERSPR
    QPushButton *deleteRecalculationButton; // sButton3 "Удалить перерасчет по справке"
    QPushButton *reportButton;      // sButton2 "Отчет"
    QPushButton *calculateButton;   // sButton1 "Рассчитать"
    QPushButton *saveButton;        // sButtonSave "Записать"
    QPushButton *okButton;          // sButtonOk "Ок"
    QPushButton *closeButton;       // sButtonCencel "Закрыть"

protected:
    void afterClear() override;
    void loadRow() override;
    void showRow() override;
    void writeRow(bool insert) override;
    bool saveAllowed() override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    struct CharacteristicControls {
        QCheckBox *check = nullptr;
        QWidget *value = nullptr;  // spin box, name field or combo
        QSpinBox *key = nullptr;   // references: the hidden key
    };
    QWidget *buildMainPage();
    QWidget *buildPeoplePage();
    QWidget *buildCharacteristicsPage();
    void pageShown(int index);
    void dockResidents();
    bool dock(QWidget *panel, const QString &name, const QStringList &sql);
    void hideDockedLists();
    void fillIssuedTo();
    void chooseIssuedTo(int key);
    void peopleCountChanged(int value);
    void choosePeopleKind();
    void chooseCharacteristic(const QString &stem);
    void updateReportButton();

    QHash<QString, CharacteristicControls> m_characteristics;
    QList<QPointer<QWidget>> m_docked;
    CertificateValues m_row;
    bool m_keyPreview = true;
    bool m_filling = false;
};

// Opens the editor by the editor protocol for the certificate `npp` of
// `account` (-1 new; `editMode` false copies) under the caption of `caller`.
void openCertificateEditor(int npp, std::optional<bool> editMode, int account, const QString &callerCaption);

} // namespace certificates
