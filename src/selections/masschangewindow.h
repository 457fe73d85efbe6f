#pragma once
// "A_T_ZAMENALS" "Замена характеристик лицевых счетов": the 43
// characteristics with a box each and the values "ЧТО ЗАМЕНИТЬ" / "НА ЧТО
// ЗАМЕНИТЬ", the kind of change, the selection of accounts, "Обнулить все" and
// "Выполнить замену". The window keeps its values between showings.
#include "selections/masschange.h"

#include <QDialog>
#include <QList>

class LookupEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class IntegerEdit;

namespace selections {

class MassChangeWindow : public QDialog {
    Q_OBJECT
public:
    explicit MassChangeWindow(QWidget *parent = nullptr);

    // The controls of one characteristic (those its kind has; the others
    // stay null). Suffix 1: the value to look for, 2: the new value.
    struct RowControls {
        QCheckBox *check = nullptr;
        QSpinBox *key[2] = {nullptr, nullptr};       // reference: LS_<F>_ID1/2 (hidden)
        LookupEdit *name[2] = {nullptr, nullptr};    // reference: <F>_NAME1/2
        IntegerEdit *number[2] = {nullptr, nullptr}; // number: LS_<F>1/2; number and letters: LS_<F>_CIFRA1/2
        QLineEdit *letters[2] = {nullptr, nullptr};  // LS_<F>_BUKVA1/2
        QComboBox *yesNo[2] = {nullptr, nullptr};    // LS_<F>1/2
        QList<QWidget *> values() const;
    };
    QList<RowControls> rows; // in changeRows() order

    QComboBox *changeType;        // ZAMENALS_TYPE "Тип замены"
    QSpinBox *selectionKey;       // OTBOR_ID (hidden)
    LookupEdit *selectionName;    // ZAMENALS_OTBOR_NAME "Выборка л.с."
    QPushButton *clearButton;     // sButtonNULL "Обнулить все"
    QPushButton *runButton;       // sButton1 "Выполнить замену"

    // The values as the change takes them.
    MassChangeRequest request() const;

    // Commands.
    void clearAll();
    void run();
    void chooseSelection();
    void chooseReference(int row, int side);

    // Tests: passed on to runMassChange.
    std::function<void(const QString &)> midway;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void rowTicked(int row);
};

} // namespace selections
