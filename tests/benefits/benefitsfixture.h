#pragma once
// What the benefit tests share: a fresh database set on the application's
// connections with every benefit window registered, rows put in directly, and
// a catcher of the modal windows a command opens.
#include "dbtest.h"
#include "platform/messages.h"
#include "refbooks/booklist.h"
#include "shell/appcontext.h"
#include "shell/editdialog.h"
#include "testsupport.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <memory>

namespace benefitstest {

struct Databases {
    testsupport::TempDatabaseSet set;
    Databases()
    {
        AppContext &a = app();
        a.closeConnections();
        testsupport::openAppOn(set);
        setModes(false, false);
    }
    ~Databases()
    {
        setModes(false, false);
        app().closeConnections();
    }
    static void setModes(bool archive, bool admin)
    {
        app().ArchiveMode = archive;
        app().AdminSetupMode = admin;
        app().AdminComputedEdit = admin;
    }
};

inline int insertKey(const QString &sql, const QList<fb::Value> &params = {})
{
    return int(testsupport::scalar(sql, params));
}

// The rows of a query as "a|b|c" lines.
inline QStringList dump(const QString &sql, const QList<fb::Value> &params = {})
{
    return testsupport::dump(sql, params);
}

// A column of a list as shown.
inline QStringList column(refbooks::BookList *l, const QString &field)
{
    QStringList out;
    for (int r = 0; r < l->rowCount(); ++r)
        out << l->value(r, field).toString();
    return out;
}

// Every modal window that opens while it lives is handed to `step` (when
// given) and then closed; the names of the windows are kept.
class ModalCatcher {
public:
    explicit ModalCatcher(std::function<void(QWidget *)> step = {}) : m_step(std::move(step))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *m = QApplication::activeModalWidget();
            if (!m || !m->isVisible() || m_busy)
                return;
            m_busy = true;
            names << m->objectName();
            if (m_step)
                m_step(m);
            if (m->isVisible()) {
                if (auto *ed = qobject_cast<EditDialogBase *>(m))
                    ed->CloseWithoutAsking = true;
                m->close();
                m->hide();
            }
            m_busy = false;
        });
        m_timer.start();
    }
    QStringList names;

private:
    std::function<void(QWidget *)> m_step;
    QTimer m_timer;
    bool m_busy = false;
};

// The steps waiting for a modal window; a test's cleanup drops those whose
// window never came, so that they cannot run in a later test.
inline QList<QPointer<QTimer>> &pendingSteps()
{
    static QList<QPointer<QTimer>> steps;
    return steps;
}

// Runs `step` on the next modal window that opens on top of the current one,
// then closes that window.
inline void onNextModal(std::function<void(QWidget *)> step)
{
    QWidget *before = QApplication::activeModalWidget();
    auto *t = new QTimer;
    t->setInterval(5);
    pendingSteps().append(t);
    QObject::connect(t, &QTimer::timeout, [t, step, before] {
        QWidget *m = QApplication::activeModalWidget();
        if (!m || m == before || !m->isVisible())
            return;
        t->stop();
        t->deleteLater();
        step(m);
        if (m->isVisible()) {
            if (auto *ed = qobject_cast<EditDialogBase *>(m))
                ed->CloseWithoutAsking = true;
            m->close();
            m->hide();
        }
    });
    t->start();
}

inline void dropPendingSteps()
{
    for (const QPointer<QTimer> &t : pendingSteps())
        delete t.data();
    pendingSteps().clear();
}

// A shown panel the tests dock lists into.
inline std::unique_ptr<QWidget> makePanel()
{
    auto p = std::make_unique<QWidget>();
    p->setLayout(new QVBoxLayout);
    p->resize(800, 500);
    p->show();
    return p;
}

} // namespace benefitstest
