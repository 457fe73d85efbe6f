/*
 * Holds an exact sum and shows it in one of two texts: plain for typing while the input has focus,
 * formatted otherwise. Typed text flows through takeTyped into m_value, and showValue writes
 * m_value back whenever the value, format or focus changes. The format also sets the validator, so
 * the decimals that can be typed follow those displayed.
 */
#include "selections/sumedit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

const QString SumEdit::roublesFormat = QStringLiteral(",0.00р.;-,0.00р.");

namespace {

struct Section {
    QString prefix, suffix;
    bool groups = false;
    int decimals = 0;
};

// Splits a section into prefix, number pattern and suffix. The pattern ends at its first foreign
// character, so in ",0.00р." it is ",0.00" (5 - 2 - 1 = 2 decimals) and the last dot stays in the
// suffix "р.".
Section parseSection(const QString &s)
{
    Section out;
    int i = 0;
    const auto isPattern = [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.'); };
    while (i < s.size() && !isPattern(s.at(i)))
        out.prefix += s.at(i++);
    int end = i;
    while (end < s.size() && isPattern(s.at(end)))
        ++end;
    const QString pattern = s.mid(i, end - i);
    out.suffix = s.mid(end);
    out.groups = pattern.contains(QLatin1Char(','));
    const int dot = int(pattern.indexOf(QLatin1Char('.')));
    out.decimals = dot < 0 ? 0 : int(pattern.size()) - dot - 1;
    return out;
}

// Expects bare digits, as a sign would be counted as one: "1234567" gives "1 234 567".
QString grouped(const QString &digits)
{
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(' ');
        out += digits.at(i);
    }
    return out;
}

int decimalsOf(const QString &format)
{
    return parseSection(format.section(QLatin1Char(';'), 0, 0)).decimals;
}

} // namespace

SumEdit::SumEdit(QWidget *parent) : QLineEdit(parent), m_format(roublesFormat)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textEdited, this, &SumEdit::takeTyped);
    setDisplayFormat(roublesFormat);
}

QString SumEdit::formatted(const Decimal &v, const QString &format)
{
    const QStringList sections = format.split(QLatin1Char(';'));
    // A negative section supplies its own minus as prefix, so the number is negated before
    // printing; otherwise one minus would appear twice.
    const bool negativeSection = v.isNegative() && sections.size() > 1;
    const Section s = parseSection(negativeSection ? sections.at(1) : sections.at(0));
    const Decimal shown = v.rescaled(s.decimals);
    QString digits = (negativeSection ? -shown : shown).toString();
    QString sign;
    if (digits.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        digits.remove(0, 1);
    }
    QString whole = digits.section(QLatin1Char('.'), 0, 0);
    const QString fraction = digits.contains(QLatin1Char('.')) ? digits.section(QLatin1Char('.'), 1) : QString();
    if (s.groups)
        whole = grouped(whole);
    QString number = sign + whole;
    if (!fraction.isEmpty())
        number += QLatin1Char(',') + fraction;
    return s.prefix + number + s.suffix;
}

void SumEdit::setValue(const Decimal &v)
{
    m_value = v;
    showValue();
}

void SumEdit::setDisplayFormat(const QString &format)
{
    m_format = format.isEmpty() ? QStringLiteral("0.00") : format;
    const int decimals = decimalsOf(m_format);
    // Every part is optional, so half-typed input such as "-" or "12," is still accepted.
    const QString pattern = decimals > 0 ? QStringLiteral("^-?[0-9]{0,13}([.,][0-9]{0,%1})?$").arg(decimals)
                                         : QStringLiteral("^-?[0-9]{0,13}$");
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
    showValue();
}

void SumEdit::takeTyped(const QString &text)
{
    if (m_showing)
        return;
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("-")) {
        m_value = Decimal();
        return;
    }
    // Text that does not parse leaves the last good value in place.
    if (auto d = Decimal::parse(t))
        m_value = *d;
}

void SumEdit::showValue()
{
    m_showing = true;
    if (hasFocus())
        setText(m_value.toStringComma());
    else
        setText(formatted(m_value, m_format));
    m_showing = false;
}

void SumEdit::focusInEvent(QFocusEvent *e)
{
    showValue();
    QLineEdit::focusInEvent(e);
    selectAll();
}

void SumEdit::focusOutEvent(QFocusEvent *e)
{
    // The base class may emit editingFinished here; showing the value afterwards also picks up a
    // change made by its slots.
    QLineEdit::focusOutEvent(e);
    showValue();
}
