#pragma once
// "Настройка справки": where a certificate is to be presented (Kuda), to
// whom it is given (Komu, in the dative), and for the passport certificate
// the dates of handing in and of receiving the new passport. One window for
// the whole run, so its texts carry over from one certificate to the next;
// on show it offers to reset them when they were changed.
#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;
class QWidget;
class BlankDateEdit;

namespace passport {

class CertificateSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit CertificateSettingsDialog(QWidget *parent = nullptr);

    static QString defaultKuda();

    QLineEdit *Kuda;            // "Укажите куда предоставляется справка"
    QLineEdit *Komu;            // "Введите в дательном падеже ФИО гражданина, затребовавшего справку"
    QWidget *PanelOformPasp;    // hidden unless the caller shows it; covers both edits
    BlankDateEdit *DateSdachi;  // "Дата сдачи документов в паспортный стол "
    BlankDateEdit *NewPasp;     // "Дата получения нового паспорта в ОВД"
    QLineEdit *PASPORTPO;       // "Паспорт оформляется по", default "по замене"
    QPushButton *okButton;      // "Ок"
    QPushButton *cancelButton;  // "Отмена"
    int Accepted = 0;           // 1 after "Ок"

protected:
    void showEvent(QShowEvent *e) override;

private:
    QWidget *m_edits;
};

// The single instance (made on first use).
CertificateSettingsDialog *ANastroikaSpravka();

// Shows the single instance modally: `Komu` emptied and disabled unless the
// requester is typed (enabled again after), the passport panel only when
// asked (hidden again after). True after "Ок".
bool showCertificateSettings(bool requesterTyped, bool passportPanel = false);

// The destination step of the registration forms: the message `message`
// (caption "Внимание"), then the settings with `Komu` emptied and disabled
// and `Kuda` keeping the text of its last use. The text of `Kuda`, nullopt
// on "Отмена" (the command ends there).
std::optional<QString> askDestination(const QString &message, QWidget *parent = nullptr);

} // namespace passport
