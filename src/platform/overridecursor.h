#pragma once
// A cursor over the whole application while a long step runs, restored when
// the object goes; nothing happens in a process without a screen's
// application object (the command-line tools, some tests).

#include <QApplication>

class OverrideCursor {
public:
    explicit OverrideCursor(Qt::CursorShape shape = Qt::WaitCursor)
    {
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(shape);
            m_on = true;
        }
    }
    ~OverrideCursor()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
    }
    OverrideCursor(const OverrideCursor &) = delete;
    OverrideCursor &operator=(const OverrideCursor &) = delete;

private:
    bool m_on = false;
};
