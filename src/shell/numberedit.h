#pragma once
// The one input for numbers of every window: money, areas, tariffs, counts
// and codes.
//
// Whatever the machine's locale, a comma or a point is the decimal separator
// ("54,3" and "54.3" are the same number) and blanks may group the digits
// ("1 234,5"). The field never drops or rewrites what the user types: a
// second separator, a letter, more decimals than the field takes or a value
// out of its range is refused with the field's own message when the window
// saves or Enter leaves the field, and the typed text stays for mending.
//
// A value set by the program (a stored row) is shown with a decimal comma at
// its full precision, padded to the field's decimals, and is read back exactly
// as it was set while the text is untouched: the decimals of the field limit
// only what the user types, never what the database holds.
#include "platform/decimal.h"

#include <QLineEdit>
#include <optional>

namespace numbers {

// The reading of a typed text: the value, or the reason it is refused. A
// blank text is no value and no refusal.
struct Reading {
    std::optional<Decimal> value;
    QString problem; // empty when acceptable
};
// `decimals` 0 takes whole numbers only; the range bounds are inclusive.
Reading readTyped(const QString &text, int decimals, const Decimal &minimum, const Decimal &maximum);

// The text a number is shown with: a decimal comma, at least `decimals`
// places and as many more as the value holds (trailing zeros beyond
// `decimals` dropped), no grouping. The format of every card and grid.
QString shownText(const Decimal &value, int decimals);

// Why `value` is outside minimum..maximum, empty when inside.
QString rangeProblem(const Decimal &value, const Decimal &minimum, const Decimal &maximum);

// The word after "не более <n>": "знака" or "знаков".
QString signsWord(int n);
// The widest range a field takes by default (plus or minus 10^13).
Decimal largest();

} // namespace numbers

class NumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NumberEdit(QWidget *parent = nullptr, int decimals = 2);

    void setDecimals(int decimals);
    int decimals() const { return m_decimals; }
    void setRange(const Decimal &minimum, const Decimal &maximum);
    void setRange(qint64 minimum, qint64 maximum) { setRange(Decimal::fromInt(minimum), Decimal::fromInt(maximum)); }
    Decimal minimum() const { return m_min; }
    Decimal maximum() const { return m_max; }
    // The field's name in its messages; by default the text of the label the
    // window put beside it, else its objectName.
    void setCaption(const QString &caption) { m_caption = caption; }
    QString caption() const;

    // The value held: the one the program set while its text is untouched,
    // else the typed text read. No value for a blank or refused text.
    std::optional<Decimal> value() const;
    Decimal valueOr(const Decimal &fallback) const { return value().value_or(fallback); }
    Decimal valueOrZero() const { return valueOr(Decimal()); }
    int intValue() const; // whole part of the value, 0 without one
    bool isBlank() const { return text().trimmed().isEmpty(); }

    // Shows a value the program holds (see above).
    void setValue(const Decimal &value);
    void setIntValue(qint64 value) { setValue(Decimal::fromInt(value)); }
    // Empties the field (no value).
    void clearValue();

    // The refusal of the text as it stands, empty when acceptable.
    QString problem() const;
    // The message shown for a refusal: "Поле "<caption>": <problem>".
    QString message() const;
    // Shows the message (caption "Ошибка") and takes the focus when the text
    // is refused; true when it is acceptable.
    bool check();

signals:
    // After every change of the text, by the user or the program.
    void valueChanged();

protected:
    void focusInEvent(QFocusEvent *e) override;
    // A blank text reads as 0 (a whole number): refused while 0 is out of range.
    bool m_blankIsZero = false;

private:
    void refreshLook();
    int m_decimals;
    Decimal m_min;
    Decimal m_max;
    QString m_caption;
    std::optional<Decimal> m_set; // the value the program set
    QString m_setText;            // and the text it was shown with
};

// A whole number field with the calls of a spin box: codes ("ID"), counts,
// years. A blank or refused text reads as 0 until it is mended; a blank field
// whose range leaves 0 out is refused as unfilled.
class IntegerEdit : public NumberEdit {
    Q_OBJECT
public:
    explicit IntegerEdit(QWidget *parent = nullptr);

    int value() const { return intValue(); }
    void setValue(int v) { setIntValue(v); }
    void setRange(int minimum, int maximum) { NumberEdit::setRange(qint64(minimum), qint64(maximum)); }
    void setMinimum(int minimum) { setRange(minimum, maximum()); }
    void setMaximum(int maximum) { setRange(minimum(), maximum); }
    int minimum() const { return int(NumberEdit::minimum().wholePart()); }
    int maximum() const { return int(NumberEdit::maximum().wholePart()); }
};
