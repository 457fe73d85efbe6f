#include "formwidgets.h"

#include <QAction>
#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>

const QString BlankDateEdit::blankText = QStringLiteral("  .  .    ");

BlankDateEdit::BlankDateEdit(QWidget *parent) : QLineEdit(parent)
{
    // '9' takes a digit or nothing, so the edit can be left blank; the blank
    // character stands for an empty place.
    setInputMask(QStringLiteral("99.99.9999; "));
    setText(QString());
    // Typed or set as text, a whole date becomes the value.
    connect(this, &QLineEdit::textChanged, this, &BlankDateEdit::takeText);
}

QDate BlankDateEdit::parse(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})\\s*\\.\\s*(\\d{1,2})\\s*\\.\\s*(\\d{1,4})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return QDate();
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

void BlankDateEdit::setDate(const QDate &d)
{
    const QDate old = m_date;
    m_date = d.isValid() ? d : QDate();
    if (m_date.isValid())
        setText(m_date.toString(QStringLiteral("dd.MM.yyyy")));
    else
        setText(QString());
    if (old != m_date)
        emit dateChanged(m_date);
}

void BlankDateEdit::takeText()
{
    // Only a whole, real date (or a blank edit) becomes the value; anything
    // in between leaves the last good one.
    QDate d;
    if (isBlank()) {
        d = QDate();
    } else {
        const QString t = maskText();
        if (t.size() != 10 || t.contains(QLatin1Char(' ')))
            return;
        d = parse(t);
        if (!d.isValid() || d < QDate(1900, 1, 1))
            return;
    }
    if (d != m_date) {
        m_date = d;
        emit dateChanged(m_date);
    }
}

namespace {
QPointer<LookupEdit> &askingField()
{
    static QPointer<LookupEdit> field;
    return field;
}
} // namespace

LookupEdit *LookupEdit::asking() { return askingField().data(); }

LookupEdit::LookupEdit(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true);
    m_button = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    m_button->setObjectName(QStringLiteral("lookupButton"));
    connect(m_button, &QAction::triggered, this, [this] {
        QPointer<LookupEdit> before = askingField();
        askingField() = this;
        emit buttonClicked();
        askingField() = before;
    });
    // A name longer than the field shows its start ("Постоянно про..."), the
    // whole of it in the hint.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
        setToolTip(t);
        setCursorPosition(0);
    });
}

void LookupEdit::clickButton()
{
    m_button->trigger();
}

void LookupEdit::keyPressEvent(QKeyEvent *e)
{
    // The name comes only from the lookup list; navigation keys still work,
    // and unhandled keys reach the window.
    if (!e->text().isEmpty() && e->text().at(0).isPrint()) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}
