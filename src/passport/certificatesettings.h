#pragma once
// "Настройка справки": where a certificate is to be presented (Kuda), to
// whom it is given (Komu, in the dative), and for the passport certificate
// the dates of handing in and of receiving the new passport. One window for
// the whole run, so its texts carry over from one certificate to the next;
// on show it offers to reset them when they were changed.
#include <QDialog>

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

} // namespace passport
