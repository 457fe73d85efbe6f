#include "settingsdialog.h"

#include "platform/messages.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using uisettings::Role;

namespace {
const QString kConfirm = QStringLiteral("Подтвердить изменения???");
const QString kConfirmCaption = QStringLiteral("ВНИМАНИЕ");

QPushButton *button(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}
} // namespace

std::function<std::optional<QColor>(const QColor &, QWidget *)> SettingsDialog::pickColour =
    [](const QColor &initial, QWidget *parent) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(initial, parent);
    if (!c.isValid())
        return std::nullopt;
    return c;
};

std::function<std::optional<QFont>(const QFont &, QWidget *)> SettingsDialog::pickFont =
    [](const QFont &initial, QWidget *parent) -> std::optional<QFont> {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, parent);
    if (!ok)
        return std::nullopt;
    return f;
};

SettingsDialog::SettingsDialog(QWidget *parent) : QDialog(parent), m_shown(uisettings::defaults())
{
    setObjectName(QStringLiteral("ANastroiki"));
    setWindowTitle(QStringLiteral("Настройки"));
    auto *layout = new QVBoxLayout(this);

    for (Role r : uisettings::kRoles) {
        RoleGroup &g = roles[int(r)];
        const QString stem = uisettings::roleKeyStem(r);
        g.group = new QGroupBox(uisettings::roleCaption(r), this);
        g.group->setObjectName(stem + QStringLiteral("Group"));
        g.sample = new QLineEdit(QStringLiteral("Пример"), g.group);
        g.sample->setObjectName(stem);
        g.colourButton = button(QStringLiteral("Цвет фона"), stem + QStringLiteral("ColorButton"), g.group);
        g.fontButton = button(QStringLiteral("Свойства шрифта"), stem + QStringLiteral("FontButton"), g.group);
        g.defaultButton = button(QStringLiteral("По умолчанию"), stem + QStringLiteral("DefaultButton"), g.group);
        auto *row = new QHBoxLayout(g.group);
        row->addWidget(g.sample, 1);
        row->addWidget(g.colourButton);
        row->addWidget(g.fontButton);
        row->addWidget(g.defaultButton);
        layout->addWidget(g.group);
        connect(g.colourButton, &QPushButton::clicked, this, [this, r] { chooseColour(r); });
        connect(g.fontButton, &QPushButton::clicked, this, [this, r] { chooseFont(r); });
        connect(g.defaultButton, &QPushButton::clicked, this, [this, r] { takeDefault(r); });
    }

    skinGroup = new QGroupBox(QStringLiteral("Внешний вид программы"), this);
    skinGroup->setObjectName(QStringLiteral("sRadioGroup1"));
    classicSkin = new QRadioButton(QStringLiteral("Классический"), skinGroup);
    classicSkin->setObjectName(QStringLiteral("classicSkin"));
    modernSkin = new QRadioButton(QStringLiteral("Современный"), skinGroup);
    modernSkin->setObjectName(QStringLiteral("modernSkin"));
    auto *skins = new QHBoxLayout(skinGroup);
    skins->addWidget(classicSkin);
    skins->addWidget(modernSkin);
    layout->addWidget(skinGroup);
    // A skin chosen here is applied at once and stays for the run, saved or not.
    connect(classicSkin, &QRadioButton::clicked, this, [this] { chooseSkin(uisettings::Classic); });
    connect(modernSkin, &QRadioButton::clicked, this, [this] { chooseSkin(uisettings::Modern); });

    okButton = button(QStringLiteral("Ок"), QStringLiteral("sButtonOk"), this);
    cancelButton = button(QStringLiteral("Отмена"), QStringLiteral("sButtonCancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &SettingsDialog::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    m_shown = uisettings::read();
    for (Role r : uisettings::kRoles)
        showLook(r);
    (m_shown.skin == uisettings::Classic ? classicSkin : modernSkin)->setChecked(true);
}

void SettingsDialog::showLook(Role r)
{
    QLineEdit *sample = roles[int(r)].sample;
    const uisettings::RoleLook &look = m_shown.look(r);
    QPalette p = sample->palette();
    p.setColor(QPalette::Base, look.background);
    p.setColor(QPalette::Text, look.textColour);
    sample->setPalette(p);
    sample->setFont(look.font);
}

void SettingsDialog::chooseColour(Role r)
{
    if (const auto c = pickColour(m_shown.look(r).background, this)) {
        m_shown.look(r).background = *c;
        showLook(r);
    }
}

void SettingsDialog::chooseFont(Role r)
{
    if (const auto f = pickFont(m_shown.look(r).font, this)) {
        m_shown.look(r).font = *f;
        showLook(r);
    }
}

void SettingsDialog::takeDefault(Role r)
{
    m_shown.look(r) = uisettings::builtInLook(r);
    showLook(r);
}

void SettingsDialog::chooseSkin(int skin)
{
    m_shown.skin = skin;
    uisettings::applySkin(skin);
}

void SettingsDialog::confirm()
{
    if (!msg::askYesNo(kConfirm, kConfirmCaption))
        return;
    if (!uisettings::write(m_shown)) {
        msg::error(QStringLiteral("Не удалось записать настройки в файл %1").arg(uisettings::interfaceIniPath()));
        return;
    }
    uisettings::setCurrent(m_shown);
    accept();
}

UserSettingsDialog::UserSettingsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AUserNastroiki"));
    setWindowTitle(QStringLiteral("Пользовательские настройки"));
    auto *layout = new QVBoxLayout(this);
    signatureGroup = new QGroupBox(QStringLiteral("Вторая подпись на документах"), this);
    signatureGroup->setObjectName(QStringLiteral("sGroupBox1"));
    fioEdit = new QLineEdit(signatureGroup);
    fioEdit->setObjectName(QStringLiteral("sFIO"));
    positionEdit = new QLineEdit(signatureGroup);
    positionEdit->setObjectName(QStringLiteral("sDolj"));
    auto *form = new QFormLayout(signatureGroup);
    form->addRow(QStringLiteral("ФИО"), fioEdit);
    form->addRow(QStringLiteral("Должность"), positionEdit);
    layout->addWidget(signatureGroup);

    okButton = button(QStringLiteral("Ок"), QStringLiteral("sButtonOk"), this);
    cancelButton = button(QStringLiteral("отмена"), QStringLiteral("sButtonCancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &UserSettingsDialog::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void UserSettingsDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    const auto s = uisettings::readSignature({fioEdit->text(), positionEdit->text()});
    fioEdit->setText(s.fio);
    positionEdit->setText(s.position);
}

void UserSettingsDialog::confirm()
{
    if (!msg::askYesNo(kConfirm, kConfirmCaption))
        return;
    const uisettings::Signature s{fioEdit->text(), positionEdit->text()};
    if (!uisettings::writeSignature(s)) {
        msg::error(QStringLiteral("Не удалось записать настройки в файл %1").arg(uisettings::userIniPath()));
        return;
    }
    uisettings::useSignature(s);
    accept();
}
