/*
 * Builds the one modal window that asks where a certificate is to be presented and for whom, and
 * runs it for callers. askDestination shows a message and then calls showCertificateSettings,
 * which prepares the shared window, runs it, undoes the preparation and reports how it ended. The
 * entered texts stay in the window's edits, where callers read them after a confirmed run and
 * where the next run finds them again.
 */
#include "certificatesettings.h"

#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/mainform.h"
#include "shell/windowregistry.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace passport {

QString CertificateSettingsDialog::defaultKuda()
{
    return QStringLiteral("Справка выдана для предоставления по месту требования");
}

CertificateSettingsDialog::CertificateSettingsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ANastroikaSpravka"));
    setWindowTitle(QStringLiteral("Настройка справки"));
    setModal(true);
    auto *top = new QVBoxLayout(this);

    // The two edits and the passport panel share one place: the panel covers them.
    auto *stackHost = new QWidget(this);
    auto *stack = new QStackedLayout(stackHost);
    // StackAll keeps both pages visible at once, so showing or hiding the panel alone decides
    // whether the edits are covered.
    stack->setStackingMode(QStackedLayout::StackAll);

    m_edits = new QWidget(stackHost);
    auto *edits = new QVBoxLayout(m_edits);
    edits->addWidget(new QLabel(QStringLiteral("Укажите куда предоставляется справка"), m_edits));
    Kuda = new QLineEdit(defaultKuda(), m_edits);
    Kuda->setObjectName(QStringLiteral("Kuda"));
    Kuda->setMinimumWidth(420);
    edits->addWidget(Kuda);
    edits->addWidget(new QLabel(QStringLiteral("Введите в дательном падеже ФИО гражданина, затребовавшего справку"), m_edits));
    Komu = new QLineEdit(m_edits);
    Komu->setObjectName(QStringLiteral("Komu"));
    edits->addWidget(Komu);

    PanelOformPasp = new QWidget(stackHost);
    PanelOformPasp->setObjectName(QStringLiteral("PanelOformPasp"));
    // Without a filled background the edits underneath would show through the panel.
    PanelOformPasp->setAutoFillBackground(true);
    auto *form = new QFormLayout(PanelOformPasp);
    DateSdachi = new BlankDateEdit(PanelOformPasp);
    DateSdachi->setObjectName(QStringLiteral("DateSdachi"));
    NewPasp = new BlankDateEdit(PanelOformPasp);
    NewPasp->setObjectName(QStringLiteral("NewPasp"));
    PASPORTPO = new QLineEdit(QStringLiteral("по замене"), PanelOformPasp);
    PASPORTPO->setObjectName(QStringLiteral("PASPORTPO"));
    form->addRow(QStringLiteral("Дата сдачи документов в паспортный стол "), DateSdachi);
    form->addRow(QStringLiteral("Дата получения нового паспорта в ОВД"), NewPasp);
    form->addRow(QStringLiteral("Паспорт оформляется по"), PASPORTPO);
    PanelOformPasp->hide();

    stack->addWidget(m_edits);
    stack->addWidget(PanelOformPasp);
    top->addWidget(stackHost);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton = new QPushButton(QStringLiteral("Ок"), this);
    okButton->setObjectName(QStringLiteral("sButton1"));
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("sButton2"));
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    top->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, [this] {
        Accepted = 1;
        close();
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        Accepted = 0;
        close();
    });
}

void CertificateSettingsDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The edits were added first and are the stack's current page, which lies on top, so a visible
    // panel has to be raised over them.
    if (PanelOformPasp->isVisible())
        PanelOformPasp->raise();
    // Only Komu and Kuda are compared and reset here; the panel's fields keep their values. When
    // showCertificateSettings has emptied Komu beforehand, only a changed Kuda brings up the
    // question.
    if (!Komu->text().isEmpty() || Kuda->text() != defaultKuda()) {
        if (msg::show(QStringLiteral("ВНИМАНИЕ"),
                      QStringLiteral("Обнулить предыдущие настройки для формы кому и куда предоставлять справку?"),
                      msg::Icon::Question, int(msg::Button::Yes) | int(msg::Button::No), this)
            == msg::Button::Yes) {
            Komu->clear();
            Kuda->setText(defaultKuda());
        }
    }
}

CertificateSettingsDialog *ANastroikaSpravka()
{
    static QPointer<CertificateSettingsDialog> w;
    // QPointer turns null when the window is destroyed, for instance together with its parent, and
    // the next call then makes a new one.
    if (!w)
        w = new CertificateSettingsDialog(mainForm());
    return w;
}

bool showCertificateSettings(bool requesterTyped, bool passportPanel)
{
    CertificateSettingsDialog *dlg = ANastroikaSpravka();
    if (!requesterTyped) {
        dlg->Komu->clear();
        dlg->Komu->setEnabled(false);
    }
    if (passportPanel)
        dlg->PanelOformPasp->show();
    // Cleared before the run, so that closing the window without either button counts as a cancel
    // even after an earlier "Ок".
    dlg->Accepted = 0;
    windows::showModal(dlg);
    // The window is reused, so both changes are undone for the next caller, whatever the answer
    // was.
    dlg->Komu->setEnabled(true);
    dlg->PanelOformPasp->hide();
    return dlg->Accepted == 1;
}

std::optional<QString> askDestination(const QString &message, QWidget *parent)
{
    msg::show(QStringLiteral("Внимание"), message, msg::Icon::Warning, int(msg::Button::Ok), parent);
    // A destination the clerk left blank still comes back as an empty string; nullopt means only
    // that the window ended without "Ок".
    if (!showCertificateSettings(false))
        return std::nullopt;
    return ANastroikaSpravka()->Kuda->text();
}

} // namespace passport
