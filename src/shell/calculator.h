#pragma once
// The pocket calculator of the main window and of the account editor: a
// plain engine in exact decimals (so 0,1 + 0,2 gives 0,3) and a small window
// over it.
#include "platform/decimal.h"

#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

class CalculatorEngine {
public:
    // Keys as on a pocket calculator: '0'..'9', ',' (or '.'), '+', '-', '*',
    // '/', '=', 'C' (clear all), '\b' (erase the last digit), '~' (change the
    // sign). Returns false for a key it does not know.
    bool press(QChar key);
    // "0", "12,5", "-3", or "Ошибка" after a division by zero or an overflow.
    QString display() const;
    // The value shown, nothing while an error is shown.
    std::optional<Decimal> value() const;

    // Digits typed into one number, and decimals kept in a result.
    static constexpr int kMaxDigits = 15;
    static constexpr int kResultDecimals = 10;

private:
    void applyPending();
    QString m_entry = QStringLiteral("0"); // the number shown, with a point
    std::optional<Decimal> m_left;         // the left operand of a pending operation
    QChar m_pending;                       // the pending operation, or null
    bool m_typing = false;                 // digits go into m_entry
    bool m_error = false;
};

class CalculatorWindow : public QDialog {
    Q_OBJECT
public:
    explicit CalculatorWindow(QWidget *parent = nullptr);
    QLineEdit *displayEdit;
    QList<QPushButton *> keys; // one per key, objectName "key_<char>"
    CalculatorEngine engine;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void press(QChar key);
};
