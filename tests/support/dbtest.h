#pragma once
// Small pieces most tests of windows over a database share: statements run on
// the main connection (or another), single values read back, and a step run
// on the next modal window.
#include "platform/fbdb.h"
#include "shell/appcontext.h"
#include "shell/editdialog.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace testsupport {

inline void run(const QString &sql, const QList<fb::Value> &params = {}, fb::Database *db = nullptr)
{
    fb::execute(db ? *db : app().IBDatabase1, sql, params);
}

// The first column of the first row: -1 (or an empty text) when there is none.
inline qint64 scalar(const QString &sql, const QList<fb::Value> &params = {}, fb::Database *db = nullptr)
{
    fb::Query q(db ? db : &app().IBDatabase1);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    const qint64 v = q.isEmpty() ? -1 : q.field(0).toInt();
    q.transaction()->commit();
    return v;
}

inline QString text(const QString &sql, const QList<fb::Value> &params = {}, fb::Database *db = nullptr)
{
    fb::Query q(db ? db : &app().IBDatabase1);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    const QString v = q.isEmpty() ? QString() : q.field(0).toString();
    q.transaction()->commit();
    return v;
}

// Every row of `sql`, its columns joined by '|'.
inline QStringList dump(const QString &sql, const QList<fb::Value> &params = {}, fb::Database *db = nullptr)
{
    fb::Query q(db ? db : &app().IBDatabase1);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    QStringList out;
    for (int r = 0; r < q.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < q.columns().size(); ++c)
            cells << q.value(r, c).toString();
        out << cells.join(QLatin1Char('|'));
    }
    q.transaction()->commit();
    return out;
}

// Runs `step` on the next modal window that opens on top of the current one.
// A step that failed half-way must not leave the test waiting: the window is
// closed after it whatever it did.
inline void onNextModal(std::function<void(QWidget *)> step)
{
    QWidget *before = QApplication::activeModalWidget();
    auto *t = new QTimer;
    t->setInterval(5);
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

} // namespace testsupport
