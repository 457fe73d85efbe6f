#pragma once
// "Отчеты" (ATLSOtcheti): the options window of the single payment document.
// Made once and kept for the run: every control keeps its state from one
// opening to the next, and nothing is stored, so a new start begins from
// the defaults of EpdOptions. Both print commands open it the same way:
//
//     if (!reports::epd::askEpdOptions()) return;   // Accepted is 1
//     ... epd::state().options, EpdOptionsDialog::EpdKind
//
// The subsidy certificate does not show it but prints with its options
// (currentEpdOptions()).
#include "reports/epdrules.h"

#include <QDialog>
#include <QMap>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace reports::epd {

class EpdOptionsDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int Accepted MEMBER Accepted)
    Q_PROPERTY(QString EpdKind MEMBER EpdKind)
public:
    explicit EpdOptionsDialog(QWidget *parent = nullptr);

    // 1 after "Ок", 0 after "Закрыть"; the close box leaves what the opener set.
    int Accepted = 0;
    // The kind key of the variant last clicked (or checked in code); empty
    // until a variant is checked.
    QString EpdKind;

    // The state of the controls as the build reads it.
    EpdOptions options() const;
    // The opening protocol of the commands: Accepted 0, the default variant
    // checked (EpdKind "EPDGostFull").
    void prepareForPrint();
    // The radio button of a variant by its objectName ("sBitBtn3").
    QRadioButton *variant(const QString &component) const { return m_variants.value(component); }
    // The message file's full path in the data folder.
    static QString messagePath();

    QCheckBox *saldoMinusBox, *nullHideBox, *saldoOutHideBox, *oneSheetBox, *sharesBox, *certificatesBox,
        *rateRecalcsBox, *bankBox, *penaltyPercentBox, *penaltyBox, *debtBox, *ownPeriodBox, *lastPaymentBox,
        *messageBox;
    QLineEdit *bankEdit;          // Bank
    QLineEdit *penaltyPercentEdit; // ProcentPena
    QLineEdit *periodNameEdit;    // EPDPeriodName
    QPushButton *openMessageButton; // sBitBtn6
    QPushButton *okButton;        // sButtonOk
    QPushButton *closeButton;     // sButtonCencel

private:
    void messageToggled(bool on);
    QMap<QString, QRadioButton *> m_variants;
};

// The one window of the run ("ATLSOtcheti"), made on first use.
EpdOptionsDialog *optionsDialog();
// The protocol above: true when the user pressed "Ок"; then
// state().options holds the window's options.
bool askEpdOptions();
// The window's options as they stand, without showing it.
EpdOptions currentEpdOptions();

// Registers "ATLSOtcheti".
void registerEpdOptionsWindow();

} // namespace reports::epd
