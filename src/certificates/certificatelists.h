#pragma once
// The three lists the certificate editor docks on its tabs, members of the
// reference-book family filtered by the certificate and handed its account:
//
// - "A_T_SPRAVKI_GILEC" ("Жильцы для справки") with "A_T_SPRAVKI_GILEC_E"
//   ("Жилец для справки"): the residents a certificate names, each with its
//   kind of people recalculation;
// - "A_T_SPRAVKI_USLUG" ("Услуги для справки") with "A_T_SPRAVKI_USLUG_E"
//   ("Услуга для справки"): the services it switches off;
// - "A_T_SPRAVKI_ADDDELG" ("Льготы для справки на перерасчет") with
//   "A_T_SPRAVKI_ADDDELG_E" ("Льгота для справки"): the benefits of persons
//   it adds or removes.
//
// A new row gets the certificate (the list's parent key) and its account.
// None of them is gated by the administrator's mode of computed data; the
// archive guard is the family's.
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace certificates {

class CertificateRowsList : public refbooks::BookList {
    Q_OBJECT
public:
    CertificateRowsList(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    // Docks the list into `panel` for `certificate` of `account`.
    void dockCertificate(QWidget *panel, int certificate, int account);
    int certificate() const;

    QSpinBox *accountKey; // hidden <X>_NOMLS_ID
};

// "Жильцы для справки": a new row only while the certificate counts no
// people by number, neither typed in the editor nor stored.
class ResidentRowsList : public CertificateRowsList {
    Q_OBJECT
public:
    using CertificateRowsList::CertificateRowsList;
    void newRow() override;
};

// The read-only information of a chosen resident or benefit: captions and
// values in a grid, each value a label named after its column; nothing of it
// is saved.
class InfoGroup : public QGroupBox {
    Q_OBJECT
public:
    InfoGroup(const QString &title, int pairsPerRow, QWidget *parent = nullptr);
    // A value under `caption`, named `name`; a hidden one is kept but not shown.
    void add(const QString &name, const QString &caption, bool hidden = false);
    // A heading over the values added after it.
    void addHeading(const QString &text);
    // Adds any widget in the next place (with its caption).
    void addWidget(const QString &caption, QWidget *w);
    void set(const QString &name, const QString &text);
    QString value(const QString &name) const;
    void clearValues();

private:
    void place(QWidget *caption, QWidget *value);
    int m_perRow;
    int m_row = 0, m_column = 0;
    QList<QLabel *> m_values;
};

class CertificateRowEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    CertificateRowEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    QSpinBox *accountKey; // hidden <X>_NOMLS_ID

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;
    // The account the row belongs to.
    int account() const;
};

class ResidentRowEditor : public CertificateRowEditor {
    Q_OBJECT
public:
    ResidentRowEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    QComboBox *residentBox;  // GILEC_NAME
    QComboBox *residentKeys; // SPRAVKI_GILEC_GILEC_ID, hidden
    QComboBox *shareBox;     // DOLI_NAME of the information group, disabled
    QCheckBox *accountHolder; // "Лицевой счет открыт на этого жильца", disabled
    InfoGroup *info;

    // Fills the information group for the resident `npp` (empties it for -1).
    void showResident(int npp);

protected:
    void afterClear() override;
    void showRow() override;
    void showEvent(QShowEvent *e) override;
    fb::Value columnValue(const QString &column) const override;
    bool inputValid() override;
};

class BenefitRowEditor : public CertificateRowEditor {
    Q_OBJECT
public:
    BenefitRowEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    QComboBox *benefitBox;  // LGOTU_NAME
    QComboBox *benefitKeys; // SPRAVKI_ADDDELG_LGOTU_ID, hidden
    QRadioButton *addChoice;    // SPRAVKI_ADDDELG_ADDLG "Добавить льготу"
    QRadioButton *removeChoice; // SPRAVKI_ADDDELG_DELLG "Удалить льготу  "
    InfoGroup *info;

    // Fills the information group for the person's benefit `npp`.
    void showBenefit(int npp);

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;
    bool inputValid() override;
};

// A choice box whose value is only chosen: typed characters are dropped
// (a plain combo box would jump to the item they begin).
void refuseTyping(QComboBox *box);

refbooks::BookDescription residentRowsBook();
refbooks::BookDescription serviceRowsBook();
refbooks::BookDescription benefitRowsBook();

// Registers the certificate editor and the three lists with their editors.
void registerWindows();

} // namespace certificates
