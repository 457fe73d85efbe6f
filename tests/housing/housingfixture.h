/*
 * Base.start prepares the main database and registers the windows, and Base.stop undoes this, so
 * the helpers belong between the two calls. Services get their key from the database, while houses
 * and accounts take keys chosen by the test. addKind links an account to a service in T_LS_USLUG,
 * and rowsOf and kindOf read the same table to show what a window changed there.
 */
#pragma once
// Shared pieces of the tests of services, suppliers and meters: a fresh
// database with the windows registered, small inserts and readers, and a
// way to act on the next modal window.
#include "dbtest.h"
#include "testsupport.h"

#include "housing/services.h"
#include "platform/fbdb.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace fixture {

using testsupport::onNextModal;
using testsupport::run;
using testsupport::scalar;
using testsupport::text;

// Returns the new USLUG_NPP, which addKind, rowsOf and kindOf expect as service; USLUG_ID is -1 in
// each row added here.
inline int addService(const QString &name, int kind = -1, int saldo = 0, int kop = 0)
{
    run(QStringLiteral("insert into S_USLUG (USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_SALDO, USLUG_KOP) "
                       "values (-1, ?, ?, ?, ?)"),
        {name, kind, saldo, kop});
    return int(scalar(QStringLiteral("select max(USLUG_NPP) from S_USLUG")));
}

inline void addHouse(int npp, int number)
{
    run(QStringLiteral("insert into T_ADRES (ADRES_NPP, ADRES_DOM_CIFRA) values (?, ?)"), {npp, number});
}

inline void addAccount(int npp, int house)
{
    // The account number is the key written as text, so key 7 gets the number "7" and a test can
    // find the account by either.
    run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID) values (?, ?, ?)"),
        {npp, QString::number(npp), house});
}

inline void addKind(int account, int service, int kind)
{
    run(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (?, ?, ?)"),
        {account, service, kind});
}

inline qint64 rowsOf(int account, int service)
{
    return scalar(QStringLiteral("select count(*) from T_LS_USLUG where LS_USLUG_NOMLS_ID = ? and LS_USLUG_USLUG_ID = ?"),
                  {account, service});
}

inline qint64 kindOf(int account, int service)
{
    // With several rows for the pair the highest kind is returned, so rowsOf is needed as well to
    // show that there is just one.
    return scalar(QStringLiteral("select max(LS_USLUG_VIDNACH_ID) from T_LS_USLUG "
                                 "where LS_USLUG_NOMLS_ID = ? and LS_USLUG_USLUG_ID = ?"),
                  {account, service});
}

// A missing child is logged by name and null is returned, so the log tells which name failed
// before the caller uses the pointer.
template <typename T> T *child(QWidget *w, const QString &name)
{
    T *c = w->findChild<T *>(name);
    if (!c)
        qWarning("no child %s", qPrintable(name));
    return c;
}

inline void typeInto(QWidget *w, const QString &s)
{
    w->setFocus();
    for (QChar c : s) {
        if (c == QLatin1Char('\b')) {
            QTest::keyClick(w, Qt::Key_Backspace);
            continue;
        }
        // The typed character travels in the text argument while the key code stays Key_A; only
        // '\b' is sent as a key in its own right.
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_A, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_A, QString(c), Qt::NoModifier);
    }
}

// Gives the first row whose key column equals key, or -1 when the list does not show it. The
// column comes from the list's own description, so this works for any book.
inline int rowOf(refbooks::BookList *l, int key)
{
    for (int r = 0; r < l->rowCount(); ++r)
        if (l->value(r, l->description().keyColumn()).toInt() == key)
            return r;
    return -1;
}

// A fresh database set with every window of this part registered.
class Base {
public:
    std::unique_ptr<testsupport::TempDatabaseSet> set;
    void start()
    {
        set = std::make_unique<testsupport::TempDatabaseSet>();
        // On failure QVERIFY returns from start only, skipping the opening and registration below;
        // the calling test function itself runs on unless it checks for the failure.
        QVERIFY(set->isValid());
        testsupport::openMainOn(*set);
        refbooks::registerBooks();
        housing::registerServiceWindows();
        // The rich text window is reached through a global accessor, so lines from an earlier test
        // are cleared before a new one reads it.
        formRichText()->clearLines();
    }
    void stop()
    {
        // Two windows are matched by full name because they carry neither prefix; other registered
        // names are left in place.
        for (const QString &n : windows::registeredNames())
            if (n.startsWith(QLatin1String("A_S_")) || n.startsWith(QLatin1String("A_T_")) || n == QLatin1String("AViborUslugZapisLS")
                || n == QLatin1String("AZamenaVidNachLS"))
                windows::unregister(n);
        app().IBDatabase1.close();
        // The set goes last, after the connection to its database is closed.
        set.reset();
    }
};

} // namespace fixture
