#pragma once
// "Регистрация информационной базы": the name and path of one database entry.
#include <QDialog>

class QLineEdit;
class QPushButton;

class AddBaseDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddBaseDialog(QWidget *parent = nullptr);

    QLineEdit *nameEdit; // "Название"
    QLineEdit *pathEdit; // "Путь"
    QPushButton *okButton; // "Ок"
    QPushButton *cancelButton; // "отмена"
    QPushButton *browseButton;
    bool Accepted = false;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void ok();
};
