#pragma once
// "Поиск жильцов по ФИО": residents found by surname, first name and
// patronymic, each listed with the address of its account. The typed names
// reach the server as bound parameters; "%" and "_" in them are searched for
// literally.
#include "platform/fbdb.h"

#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace accounts {

struct NameSearchStatement {
    QString sql;
    QList<fb::Value> params;
};

// "%", "_" and the escape character itself escaped with "\" for LIKE.
QString escapeLike(const QString &text);

// The statement for the typed names (upper-cased here); `anyWord` joins with
// OR ("Искать любое слово"), `exact` compares with "=" ("Точный поиск"), else
// the stored name begins with the typed one ("Похожее"). Empty sql when all
// three are empty.
NameSearchStatement nameSearchStatement(const QString &surname, const QString &name, const QString &patronymic,
                                        bool anyWord, bool exact);

// The result lines: address, surname, first name, patronymic; the apology
// when nothing is found.
QStringList searchResidents(fb::Database &db, const QString &surname, const QString &name,
                            const QString &patronymic, bool anyWord, bool exact);

class NameSearchWindow : public QDialog {
    Q_OBJECT
public:
    explicit NameSearchWindow(QWidget *parent = nullptr);
    void search(); // "Начать поиск"

    QLineEdit *surnameEdit, *nameEdit, *patronymicEdit;
    QComboBox *kindChoice;      // "Тип поиска"
    QComboBox *precisionChoice; // "Точность поиска"
    QPushButton *searchButton;
    QPlainTextEdit *results;

protected:
    void showEvent(QShowEvent *e) override;
};

} // namespace accounts
