#pragma once
// Typing into a window's fields as a user does, and what the field rules
// answer a save.
#include "platform/messages.h"

#include <QString>
#include <QWidget>
#include <QtTest>

namespace testsupport {

// Types as a keyboard does, Cyrillic included.
inline void typeText(QWidget *w, const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() < 128) {
            QTest::keyClick(w, char(c.unicode()));
            continue;
        }
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_A, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_A, QString(c), Qt::NoModifier);
    }
}

// The answer to a save: nothing shown where `refusal` is empty; else one
// message beginning with it, the field keeping `shown` and the focus. The
// caller checks QTest::currentTestFailed() after it.
template <typename Field>
void checkSaveAnswer(const msg::Script &script, const QString &refusal, QWidget *window, Field *field,
                     const QString &shown)
{
    if (refusal.isEmpty()) {
        QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
        return;
    }
    QCOMPARE(script.texts().size(), 1);
    QVERIFY2(script.texts().first().startsWith(refusal), qPrintable(script.texts().first()));
    QCOMPARE(field->text(), shown);
    QCOMPARE(window->focusWidget(), field);
}

} // namespace testsupport
