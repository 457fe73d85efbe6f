#include "calculator.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// Shows a value without trailing zeros, with a decimal comma.
QString shown(const Decimal &d)
{
    QString s = d.toString();
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    if (s == QStringLiteral("-0"))
        s = QStringLiteral("0");
    return s;
}

int digitCount(const QString &entry)
{
    int n = 0;
    for (QChar c : entry)
        n += c.isDigit() ? 1 : 0;
    return n;
}

// "12." while the decimals are being typed counts as 12.
Decimal entryValue(QString entry)
{
    if (entry.endsWith('.'))
        entry.chop(1);
    return Decimal::parse(entry).value_or(Decimal());
}

} // namespace

std::optional<Decimal> CalculatorEngine::value() const
{
    if (m_error)
        return std::nullopt;
    return entryValue(m_entry);
}

QString CalculatorEngine::display() const
{
    if (m_error)
        return QStringLiteral("Ошибка");
    QString s = m_entry;
    return s.replace('.', ',');
}

void CalculatorEngine::applyPending()
{
    const Decimal right = entryValue(m_entry);
    Decimal result = right;
    if (m_left && !m_pending.isNull()) {
        const Decimal left = *m_left;
        switch (m_pending.unicode()) {
        case '+': result = left + right; break;
        case '-': result = left - right; break;
        case '*': result = left * right; break;
        case '/': result = Decimal::divide(left, right, kResultDecimals); break;
        }
    }
    if (result.scale() > kResultDecimals)
        result = result.rescaled(kResultDecimals);
    m_entry = shown(result);
}

bool CalculatorEngine::press(QChar key)
{
    if (key == '.')
        key = ',';
    if (key == 'C' || key == 'c') {
        *this = CalculatorEngine();
        return true;
    }
    if (m_error)
        return key.isDigit() || QStringLiteral(",+-*/=\b~").contains(key); // only C leaves the error
    try {
        if (key.isDigit()) {
            if (!m_typing) {
                m_entry = QStringLiteral("0");
                m_typing = true;
            }
            if (digitCount(m_entry) >= kMaxDigits)
                return true;
            if (m_entry == QStringLiteral("0"))
                m_entry = key;
            else if (m_entry == QStringLiteral("-0"))
                m_entry = QStringLiteral("-") + key;
            else
                m_entry += key;
            return true;
        }
        switch (key.unicode()) {
        case ',':
            if (!m_typing) {
                m_entry = QStringLiteral("0");
                m_typing = true;
            }
            if (!m_entry.contains('.'))
                m_entry += '.';
            return true;
        case '\b':
            if (m_typing) {
                m_entry.chop(1);
                if (m_entry.isEmpty() || m_entry == QStringLiteral("-"))
                    m_entry = QStringLiteral("0");
            }
            return true;
        case '~':
            if (m_entry.startsWith('-'))
                m_entry.remove(0, 1);
            else if (m_entry != QStringLiteral("0"))
                m_entry.prepend('-');
            return true;
        case '+':
        case '-':
        case '*':
        case '/':
            // A second operation key in a row only replaces the first.
            if (m_typing || m_pending.isNull())
                applyPending();
            m_left = entryValue(m_entry);
            m_pending = key;
            m_typing = false;
            return true;
        case '=':
            applyPending();
            m_left.reset();
            m_pending = QChar();
            m_typing = false;
            return true;
        default:
            return false;
        }
    } catch (const std::exception &) {
        // Division by zero, or a number too large for exact arithmetic.
        m_error = true;
        m_left.reset();
        m_pending = QChar();
        m_typing = false;
        return true;
    }
}

CalculatorWindow::CalculatorWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("sCalculator1"));
    setWindowTitle(QStringLiteral("Калькулятор"));
    auto *layout = new QVBoxLayout(this);
    displayEdit = new QLineEdit(engine.display(), this);
    displayEdit->setObjectName(QStringLiteral("display"));
    displayEdit->setReadOnly(true);
    displayEdit->setAlignment(Qt::AlignRight);
    displayEdit->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(displayEdit);

    auto *grid = new QGridLayout;
    const char *rows[5][4] = {{"C", "\b", "~", "/"},
                              {"7", "8", "9", "*"},
                              {"4", "5", "6", "-"},
                              {"1", "2", "3", "+"},
                              {"0", ",", "=", nullptr}};
    auto label = [](QChar k) -> QString {
        switch (k.unicode()) {
        case '\b': return QStringLiteral("←");
        case '~': return QStringLiteral("±");
        case '*': return QStringLiteral("×");
        case '/': return QStringLiteral("÷");
        default: return QString(k);
        }
    };
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) {
            if (!rows[r][c])
                continue;
            const QChar k = QLatin1Char(rows[r][c][0]);
            auto *b = new QPushButton(label(k), this);
            b->setObjectName(QStringLiteral("key_") + (k == '\b' ? QStringLiteral("back") : QString(k)));
            b->setFocusPolicy(Qt::NoFocus);
            b->setAutoDefault(false);
            connect(b, &QPushButton::clicked, this, [this, k] { press(k); });
            grid->addWidget(b, r, c);
            keys << b;
        }
    layout->addLayout(grid);
}

void CalculatorWindow::press(QChar key)
{
    engine.press(key);
    displayEdit->setText(engine.display());
}

void CalculatorWindow::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        press('=');
        return;
    case Qt::Key_Backspace:
        press('\b');
        return;
    case Qt::Key_Delete:
        press('C');
        return;
    default:
        break;
    }
    const QString t = e->text();
    if (t.size() == 1 && t != QStringLiteral("~") && engine.press(t.at(0))) {
        displayEdit->setText(engine.display());
        return;
    }
    QDialog::keyPressEvent(e); // Esc closes
}
