#pragma once
// The two settings windows of the "Сервис" menu: the colours, fonts and skin
// of the program ("Настройки"), and the second signature of documents
// ("Пользовательские настройки"). Both only collect input; reading, writing
// and applying the settings is settings.h's work.
#include "settings.h"

#include <QDialog>
#include <functional>
#include <optional>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget *parent = nullptr);

    // One group per role of input fields.
    struct RoleGroup {
        QGroupBox *group = nullptr;
        QLineEdit *sample = nullptr; // shows "Пример" in the role's look
        QPushButton *colourButton = nullptr;  // "Цвет фона"
        QPushButton *fontButton = nullptr;    // "Свойства шрифта"
        QPushButton *defaultButton = nullptr; // "По умолчанию"
    };
    RoleGroup roles[uisettings::kRoleCount];
    QGroupBox *skinGroup;        // "Внешний вид программы"
    QRadioButton *classicSkin;   // "Классический"
    QRadioButton *modernSkin;    // "Современный"
    QPushButton *okButton;
    QPushButton *cancelButton;

    // The look the window shows now (not yet saved).
    uisettings::Interface shown() const { return m_shown; }

    // The colour and font choosers; tests put their own in place of the dialogs.
    static std::function<std::optional<QColor>(const QColor &, QWidget *)> pickColour;
    static std::function<std::optional<QFont>(const QFont &, QWidget *)> pickFont;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void showLook(uisettings::Role r);
    void chooseColour(uisettings::Role r);
    void chooseFont(uisettings::Role r);
    void takeDefault(uisettings::Role r);
    void chooseSkin(int skin);
    void confirm();
    uisettings::Interface m_shown;
};

class UserSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit UserSettingsDialog(QWidget *parent = nullptr);

    QGroupBox *signatureGroup; // "Вторая подпись на документах"
    QLineEdit *fioEdit;        // "ФИО"
    QLineEdit *positionEdit;   // "Должность"
    QPushButton *okButton;
    QPushButton *cancelButton;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void confirm();
};
