#pragma once
// The sum or percentage a report dialog asks ("SUMMA"): typed as a plain
// number, held exactly as a Decimal, and shown in a display format while the
// input is not being edited. Openers may relabel and reformat it for their
// report; the dialog puts its own format back when it closes.
#include "platform/decimal.h"

#include <QLineEdit>

class SumEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString displayFormat READ displayFormat WRITE setDisplayFormat)
public:
    // Roubles with digit groups: "1 234,56р.", "-1 234,56р.".
    static const QString roublesFormat; // ",0.00р.;-,0.00р."

    explicit SumEdit(QWidget *parent = nullptr);

    Decimal value() const { return m_value; }
    void setValue(const Decimal &v);

    QString displayFormat() const { return m_format; }
    void setDisplayFormat(const QString &format);

    // `v` in a format of the kind ",0.00р.;-,0.00р.": an optional section for
    // negative numbers after ';', a leading ',' for digit groups (blanks), the
    // decimals after '.', any other characters kept as they stand before or
    // after the number. The decimal separator is a comma.
    static QString formatted(const Decimal &v, const QString &format);

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void takeTyped(const QString &text);
    void showValue();
    Decimal m_value;
    QString m_format;
    bool m_showing = false;
};
