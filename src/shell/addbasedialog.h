#pragma once
// "Регистрация информационной базы": the name and path of one database entry.
#include <QDialog>

class QLineEdit;
class QPushButton;

class AddBaseDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddBaseDialog(QWidget *parent = nullptr);

    QLineEdit *Edit1; // "Название"
    QLineEdit *Edit2; // "Путь"
    QPushButton *Button2; // "Ок"
    QPushButton *Button3; // "отмена"
    QPushButton *browseButton;
    bool Accepted = false;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void ok();
};
