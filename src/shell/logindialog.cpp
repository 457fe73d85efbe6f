#include "logindialog.h"

#include "connection.h"

#include "appcontext.h"
#include "platform/inifile.h"
#include "platform/messages.h"
#include "sessions.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString userIniPath() { return QDir(app().CurrentFolder).filePath(QStringLiteral("usernastroiki.ini")); }
} // namespace

LoginDialog::LoginDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AFormPassword"));
    setWindowTitle(QStringLiteral("Авторизация"));
    loginCombo = new QComboBox(this);
    loginCombo->setObjectName(QStringLiteral("USERS_LOGIN"));
    loginCombo->setEditable(true);
    loginCombo->setInsertPolicy(QComboBox::NoInsert);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("USERS_PASS"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setMaxLength(150);
    exclusiveCheck = new QCheckBox(QStringLiteral("Монопольный режим"), this);
    exclusiveCheck->setObjectName(QStringLiteral("sCheckBoxMonopoly"));
    okButton = new QPushButton(QStringLiteral("Ок"), this);
    okButton->setObjectName(QStringLiteral("sButtonOk"));
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("sButtonCencel"));
    for (QPushButton *b : {okButton, cancelButton})
        b->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Логин"), loginCombo);
    form->addRow(QStringLiteral("Пароль"), passwordEdit);
    form->addRow(QString(), exclusiveCheck);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto *all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(buttons);
    resize(340, 150);

    connect(okButton, &QPushButton::clicked, this, &LoginDialog::ok);
    connect(cancelButton, &QPushButton::clicked, this, &LoginDialog::cancel);
}

void LoginDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    loginCombo->clear();
    loginCombo->addItems(sessions::logins(app().IBDatabase1));
    loginCombo->setCurrentIndex(loginCombo->count() > 0 ? 0 : -1);
    const int last = IniFile(userIniPath()).readInteger(QStringLiteral("VtPodpis"), QStringLiteral("Login"), 0);
    if (last >= 0 && last < loginCombo->count())
        loginCombo->setCurrentIndex(last);
    passwordEdit->clear();
    passwordEdit->setFocus();
}

void LoginDialog::ok()
{
    AppContext &a = app();
    const auto user = sessions::findUser(a.IBDatabase1, loginCombo->currentText(), passwordEdit->text());
    if (!user) {
        msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Неверный пароль!"), msg::Icon::Error);
        return;
    }
    a.CurrentUserId = user->id;
    a.UserFio = user->fio;
    a.UserPosition = user->position;
    const int index = loginCombo->findText(loginCombo->currentText(), Qt::MatchExactly);
    IniFile ini(userIniPath());
    ini.writeInteger(QStringLiteral("VtPodpis"), QStringLiteral("Login"), index);

    const sessions::Entry entry = sessions::enter(a.IBDatabase1, user->id, exclusiveCheck->isChecked(),
                                                  &sessions::current());
    if (entry != sessions::Entry::Entered) {
        msg::show(QStringLiteral("Внимание"), sessions::refusalText(entry), msg::Icon::Warning);
        return;
    }
    // On a server the run's heartbeat holds it alive from now on.
    connection::keepAlive();
    LoginHandled = true;
    close();
}

void LoginDialog::cancel()
{
    LoginHandled = true;
    if (closeMainWindow)
        closeMainWindow();
    close();
}

void LoginDialog::closeEvent(QCloseEvent *e)
{
    if (!LoginHandled && closeMainWindow)
        closeMainWindow();
    QDialog::closeEvent(e);
}

void LoginDialog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F12) {
        ok();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (e->modifiers() & Qt::ShiftModifier)
            focusPreviousChild();
        else
            focusNextChild();
        if (auto *edit = qobject_cast<QLineEdit *>(focusWidget()))
            edit->selectAll();
        return;
    }
    QDialog::keyPressEvent(e);
}
