#include "logindialog.h"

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
    USERS_LOGIN = new QComboBox(this);
    USERS_LOGIN->setObjectName(QStringLiteral("USERS_LOGIN"));
    USERS_LOGIN->setEditable(true);
    USERS_LOGIN->setInsertPolicy(QComboBox::NoInsert);
    USERS_PASS = new QLineEdit(this);
    USERS_PASS->setObjectName(QStringLiteral("USERS_PASS"));
    USERS_PASS->setEchoMode(QLineEdit::Password);
    USERS_PASS->setMaxLength(150);
    sCheckBoxMonopoly = new QCheckBox(QStringLiteral("Монопольный режим"), this);
    sCheckBoxMonopoly->setObjectName(QStringLiteral("sCheckBoxMonopoly"));
    sButtonOk = new QPushButton(QStringLiteral("Ок"), this);
    sButtonOk->setObjectName(QStringLiteral("sButtonOk"));
    sButtonCencel = new QPushButton(QStringLiteral("Отмена"), this);
    sButtonCencel->setObjectName(QStringLiteral("sButtonCencel"));
    for (QPushButton *b : {sButtonOk, sButtonCencel})
        b->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Логин"), USERS_LOGIN);
    form->addRow(QStringLiteral("Пароль"), USERS_PASS);
    form->addRow(QString(), sCheckBoxMonopoly);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sButtonOk);
    buttons->addWidget(sButtonCencel);
    auto *all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(buttons);
    resize(340, 150);

    connect(sButtonOk, &QPushButton::clicked, this, &LoginDialog::ok);
    connect(sButtonCencel, &QPushButton::clicked, this, &LoginDialog::cancel);
}

void LoginDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    USERS_LOGIN->clear();
    USERS_LOGIN->addItems(sessions::logins(app().IBDatabase1));
    USERS_LOGIN->setCurrentIndex(USERS_LOGIN->count() > 0 ? 0 : -1);
    const int last = IniFile(userIniPath()).readInteger(QStringLiteral("VtPodpis"), QStringLiteral("Login"), 0);
    if (last >= 0 && last < USERS_LOGIN->count())
        USERS_LOGIN->setCurrentIndex(last);
    USERS_PASS->clear();
    USERS_PASS->setFocus();
}

void LoginDialog::ok()
{
    AppContext &a = app();
    const auto user = sessions::findUser(a.IBDatabase1, USERS_LOGIN->currentText(), USERS_PASS->text());
    if (!user) {
        msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Неверный пароль!"), msg::Icon::Error);
        return;
    }
    a.CurrentUserId = user->id;
    a.UserFio = user->fio;
    a.UserPosition = user->position;
    const int index = USERS_LOGIN->findText(USERS_LOGIN->currentText(), Qt::MatchExactly);
    IniFile ini(userIniPath());
    ini.writeInteger(QStringLiteral("VtPodpis"), QStringLiteral("Login"), index);

    const sessions::Entry entry = sessions::enter(a.IBDatabase1, user->id, sCheckBoxMonopoly->isChecked(),
                                                  &sessions::current());
    if (entry != sessions::Entry::Entered) {
        msg::show(QStringLiteral("Внимание"), sessions::refusalText(entry), msg::Icon::Warning);
        return;
    }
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
