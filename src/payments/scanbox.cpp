#include "payments/scanbox.h"

#include "payments/epdcode.h"

#include <QKeyEvent>
#include <QTimer>

namespace payments {

ScanBox::ScanBox(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("EditScan"));
    setFrame(false);
    setStyleSheet(QStringLiteral("color: grey"));
    setMaxLength(64);
    m_pause = new QTimer(this);
    m_pause->setSingleShot(true);
    // Scanners type a code within a few milliseconds and send their Enter
    // right after it; a person never completes one this fast.
    m_pause->setInterval(150);
    connect(m_pause, &QTimer::timeout, this, [this] {
        if (!text().isEmpty())
            emit entered(text());
    });
    connect(this, &QLineEdit::textChanged, this, &ScanBox::textTyped);
}

void ScanBox::setPause(int ms)
{
    m_pause->setInterval(ms);
}

int ScanBox::pause() const
{
    return m_pause->interval();
}

void ScanBox::textTyped(const QString &text)
{
    if (text.size() >= kEpdCodeLength)
        m_pause->start();
    else
        m_pause->stop();
}

void ScanBox::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The Enter ends the code here; it moves no focus and presses no button.
        m_pause->stop();
        e->accept();
        if (!text().isEmpty())
            emit entered(text());
        return;
    }
    QLineEdit::keyPressEvent(e);
}

} // namespace payments
