#include "numberedit.h"

#include "platform/messages.h"

#include <QFocusEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>

#include <climits>

namespace numbers {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F) || c == QLatin1Char('\t');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// 10^13: beyond any sum, area or tariff the columns hold.
const Decimal kLimit = Decimal::fromInt(10000000000000LL);

} // namespace

Decimal largest()
{
    return kLimit;
}

QString signsWord(int n)
{
    // After "не более": 1 знака, 2 знаков, 11 знаков, 21 знака.
    return n % 10 == 1 && n % 100 != 11 ? QStringLiteral("знака") : QStringLiteral("знаков");
}

QString shownText(const Decimal &value, int decimals)
{
    // As many places as the value needs beyond the field's own.
    int scale = value.scale();
    qint64 units = value.units();
    while (scale > decimals && units % 10 == 0) {
        units /= 10;
        --scale;
    }
    const Decimal trimmed(units, scale);
    return trimmed.toStringComma(std::max(scale, decimals));
}

Reading readTyped(const QString &text, int decimals, const Decimal &minimum, const Decimal &maximum)
{
    Reading r;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return r;
    const QString onlyDigits = decimals > 0
                                   ? QStringLiteral("допускаются только цифры и десятичный разделитель (запятая или точка)")
                                   : QStringLiteral("допускаются только цифры");
    QString plain;
    int separators = 0;
    int fraction = 0;
    bool digits = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (isBlank(c)) {
            // Blanks group the digits of the whole part: "1 234,5".
            if (i > 0 && i + 1 < t.size() && isDigit(t.at(i - 1)) && isDigit(t.at(i + 1)) && separators == 0)
                continue;
            r.problem = onlyDigits;
            return r;
        }
        if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i == 0) {
            plain += c;
            continue;
        }
        if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            if (decimals == 0) {
                r.problem = QStringLiteral("допускается только целое число");
                return r;
            }
            if (++separators > 1) {
                r.problem = QStringLiteral("может быть только один десятичный разделитель (запятая или точка)");
                return r;
            }
            plain += QLatin1Char('.');
            continue;
        }
        if (!isDigit(c)) {
            r.problem = onlyDigits;
            return r;
        }
        digits = true;
        if (separators > 0)
            ++fraction;
        plain += c;
    }
    if (!digits) {
        r.problem = QStringLiteral("должно быть число");
        return r;
    }
    if (fraction > decimals) {
        r.problem = QStringLiteral("после запятой допускается не более %1 %2").arg(decimals).arg(signsWord(decimals));
        return r;
    }
    const std::optional<Decimal> v = Decimal::parse(plain);
    if (!v || *v > kLimit || *v < -kLimit) {
        r.problem = QStringLiteral("слишком большое число");
        return r;
    }
    if (const QString p = rangeProblem(*v, minimum, maximum); !p.isEmpty()) {
        r.problem = p;
        return r;
    }
    r.value = v;
    return r;
}

namespace {

// `value` against a bound without aligning their scales: a stored value of
// many decimals would overflow next to the widest bound (10^13). A whole
// bound is compared with the value's whole part and the sign of what is left.
bool below(const Decimal &value, const Decimal &bound)
{
    if (bound.scale() != 0)
        return value < bound;
    const qint64 whole = value.wholePart();
    const bool fraction = Decimal::fromInt(whole).rescaled(value.scale()) != value;
    return whole < bound.units() || (whole == bound.units() && fraction && value.isNegative());
}
bool above(const Decimal &value, const Decimal &bound)
{
    if (bound.scale() != 0)
        return value > bound;
    const qint64 whole = value.wholePart();
    const bool fraction = Decimal::fromInt(whole).rescaled(value.scale()) != value;
    return whole > bound.units() || (whole == bound.units() && fraction && !value.isNegative());
}

} // namespace

QString rangeProblem(const Decimal &value, const Decimal &minimum, const Decimal &maximum)
{
    if (!below(value, minimum) && !above(value, maximum))
        return {};
    // A field bounded below only (a rate, a norm, a coefficient) says so.
    if (maximum >= kLimit && below(value, minimum))
        return minimum == Decimal() ? QStringLiteral("значение не может быть отрицательным")
                                    : QStringLiteral("значение должно быть не меньше %1").arg(shownText(minimum, 0));
    return QStringLiteral("значение должно быть от %1 до %2").arg(shownText(minimum, 0), shownText(maximum, 0));
}

} // namespace numbers

NumberEdit::NumberEdit(QWidget *parent, int decimals)
    : QLineEdit(parent), m_decimals(decimals), m_min(-numbers::largest()), m_max(numbers::largest())
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textChanged, this, [this] {
        refreshLook();
        emit valueChanged();
    });
}

void NumberEdit::setDecimals(int decimals)
{
    const bool untouched = m_set && text() == m_setText;
    m_decimals = decimals;
    if (untouched) {
        m_setText = numbers::shownText(*m_set, m_decimals);
        setText(m_setText);
    }
    refreshLook();
}

void NumberEdit::setRange(const Decimal &minimum, const Decimal &maximum)
{
    m_min = minimum;
    m_max = maximum;
    refreshLook();
}

QString NumberEdit::caption() const
{
    if (!m_caption.isEmpty())
        return m_caption;
    // The label the window's form put beside the field.
    for (QWidget *p = parentWidget(); p; p = p->parentWidget()) {
        for (QFormLayout *form : p->findChildren<QFormLayout *>()) {
            if (QWidget *l = form->labelForField(const_cast<NumberEdit *>(this)))
                if (auto *label = qobject_cast<QLabel *>(l); label && !label->text().trimmed().isEmpty())
                    return label->text().trimmed().remove(QLatin1Char('&'));
        }
        if (auto *form = qobject_cast<QFormLayout *>(p->layout()))
            if (auto *label = qobject_cast<QLabel *>(form->labelForField(const_cast<NumberEdit *>(this))))
                if (!label->text().trimmed().isEmpty())
                    return label->text().trimmed();
        for (QLabel *l : p->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (l->buddy() == this && !l->text().trimmed().isEmpty())
                return l->text().trimmed().remove(QLatin1Char('&'));
        if (p->isWindow())
            break;
    }
    return objectName();
}

std::optional<Decimal> NumberEdit::value() const
{
    if (m_set && text() == m_setText)
        return m_set;
    return numbers::readTyped(text(), m_decimals, m_min, m_max).value;
}

int NumberEdit::intValue() const
{
    const std::optional<Decimal> v = value();
    return v ? int(v->wholePart()) : 0;
}

void NumberEdit::setValue(const Decimal &value)
{
    // A text that already reads as this value stays as typed (the rules of a
    // window may set back what is being typed).
    const std::optional<Decimal> now = this->value();
    if (now && *now == value && problem().isEmpty()) {
        m_set = value;
        m_setText = text();
        return;
    }
    m_set = value;
    m_setText = numbers::shownText(value, m_decimals);
    setText(m_setText);
}

void NumberEdit::clearValue()
{
    m_set.reset();
    m_setText.clear();
    clear();
}

QString NumberEdit::problem() const
{
    // What the program set keeps its places (the database's precision), but
    // is held to the field's range as anything typed.
    if (m_set && text() == m_setText)
        return numbers::rangeProblem(*m_set, m_min, m_max);
    // A blank whole number reads as 0: a field that cannot hold 0 must be filled.
    if (m_blankIsZero && isBlank() && !numbers::rangeProblem(Decimal(), m_min, m_max).isEmpty())
        return QStringLiteral("не заполнено: значение должно быть от %1 до %2")
            .arg(numbers::shownText(m_min, 0), numbers::shownText(m_max, 0));
    return numbers::readTyped(text(), m_decimals, m_min, m_max).problem;
}

QString NumberEdit::message() const
{
    const QString p = problem();
    return p.isEmpty() ? QString() : QStringLiteral("В поле \"%1\" %2").arg(caption(), p);
}

bool NumberEdit::check()
{
    const QString m = message();
    if (m.isEmpty())
        return true;
    msg::show(QStringLiteral("Ошибка"), m, msg::Icon::Warning, int(msg::Button::Ok), window());
    setFocus(Qt::OtherFocusReason);
    return false;
}

void NumberEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    // Reached by the keyboard, the whole number is selected for typing over.
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason || e->reason() == Qt::OtherFocusReason)
        selectAll();
}

void NumberEdit::refreshLook()
{
    // A refused text shows red until it is mended.
    QPalette p = palette();
    p.setColor(QPalette::Text, problem().isEmpty() ? QPalette().color(QPalette::Text) : QColor(Qt::red));
    setPalette(p);
}

IntegerEdit::IntegerEdit(QWidget *parent) : NumberEdit(parent, 0)
{
    m_blankIsZero = true;
    setRange(INT_MIN + 1, INT_MAX);
}
