#pragma once
// "Авторизация": the user's login and password, and the exclusive mode.
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);

    QComboBox *loginCombo;
    QLineEdit *passwordEdit;
    QCheckBox *exclusiveCheck;
    QPushButton *okButton;
    QPushButton *cancelButton;

    bool LoginHandled = false;
    std::function<void()> closeMainWindow;

    void ok();
    void cancel();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};
