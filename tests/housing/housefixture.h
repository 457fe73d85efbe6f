/*
 * Databases puts a fresh database set behind app(), and the free functions then work on
 * app().IBDatabase1 unless they take another database, so a Databases object has to exist before
 * they are called and outlive their use. Test rows go in through run, and value and scalar read
 * results back, including the key of a row just added. The add functions build on each other's
 * keys: addStreet gives the street for addHouse, whose result is the house for addAccount.
 */
#pragma once
// What the housing tests share: the databases opened as the program opens
// them, the reference books the house card joins (made when the schema does
// not have them yet), scalar reads and the modal-window driver.
#include "dbtest.h"
#include "testsupport.h"

#include "platform/fbdb.h"
#include "refbooks/bookeditor.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace housingtest {

inline void run(const QString &sql, const QList<fb::Value> &params = {}, fb::Database *db = nullptr)
{
    fb::execute(db ? *db : app().IBDatabase1, sql, params);
}

// Returns the first column of the first row, or a null Value when the query yields no rows.
// Parameters are bound by position from 0, in the order of the question marks.
inline fb::Value value(const QString &sql, const QList<fb::Value> &params = {}, fb::Database *db = nullptr)
{
    fb::Query q(db ? db : &app().IBDatabase1);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    const fb::Value v = q.isEmpty() ? fb::Value() : q.field(0);
    // The field is already held in v, so the read transaction can end here and does not stay open
    // while the test goes on.
    q.transaction()->commit();
    return v;
}

// Null and no row both become -1, which keeps them apart from a count of 0: max over an empty
// table gives -1, count(*) gives 0.
inline qint64 scalar(const QString &sql, const QList<fb::Value> &params = {}, fb::Database *db = nullptr)
{
    const fb::Value v = value(sql, params, db);
    return v.isNull() ? -1 : v.toInt();
}

inline bool tableExists(const QString &table)
{
    // The name is compared as data, so it must be written as the catalogue stores it, which is
    // upper case for tables created without quotes.
    return scalar(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = ?"), {table}) > 0;
}

// The reference books that other parts of the program keep; a minimal
// stand-in where the schema lacks one.
inline void ensureReferenceBooks()
{
    for (const char *t : {"S_MATERIAL", "S_PLITA", "S_CTPS", "S_VVODS", "S_BANK", "S_POSTAVSHIKS", "S_TIPGILFOND"}) {
        const QString table = QString::fromLatin1(t);
        if (tableExists(table))
            continue;
        // Dropping the first two characters leaves the column prefix: S_BANK gives BANK, hence
        // BANK_NPP, BANK_ID and BANK_NAME.
        const QString stem = table.mid(2);
        fb::executeDdl(app().IBDatabase1,
                       QStringLiteral("create table %1 (%2_NPP integer not null primary key, %2_ID integer, %2_NAME varchar(150))")
                           .arg(table, stem));
    }
    app().IBDatabase1.releasePrepared();
}

using testsupport::onNextModal;

inline void typeInto(QWidget *w, const QString &s)
{
    w->setFocus();
    for (QChar c : s) {
        if (c == QLatin1Char('\b')) {
            QTest::keyClick(w, Qt::Key_Backspace);
            continue;
        }
        // Key_A is sent for every character but a backspace; the text argument carries the real
        // one, so Cyrillic letters and commas need no key code of their own. A '\b' in the string
        // goes as a real Backspace key instead.
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_A, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_A, QString(c), Qt::NoModifier);
    }
}

// Opens the three databases of a fresh set as the program does.
class Databases {
public:
    Databases()
    {
        set = std::make_unique<testsupport::TempDatabaseSet>();
        AppContext &a = app();
        testsupport::openAppOn(*set);
        // Modes and period live in the shared AppContext, so they are set anew here and a value
        // left by an earlier test does not carry over.
        a.ArchiveMode = false;
        a.AdminSetupMode = false;
        a.CurrentPeriodYear = 2010;
        a.CurrentPeriodMonth = 2;
        a.DbFolder = set->folder();
        ensureReferenceBooks();
    }
    // Windows named A_... are unregistered and the connections closed in the body; set is a member
    // and is destroyed only after it, so the database set outlasts both steps.
    ~Databases()
    {
        for (const QString &n : windows::registeredNames())
            if (n.startsWith(QLatin1String("A_")))
                windows::unregister(n);
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
    }
    std::unique_ptr<testsupport::TempDatabaseSet> set;
};

inline int addStreet(const QString &name)
{
    run(QStringLiteral("insert into S_STREET (STREET_ID, STREET_NAME) values (-1, ?)"), {name});
    // The insert names no STREET_NPP, so the new key is read back as the highest one. This holds
    // while keys grow and nothing else inserts in between.
    return int(scalar(QStringLiteral("select max(STREET_NPP) from S_STREET")));
}

inline int addHouse(int street, int dom, const QString &letter = QString(), int stroen = 0)
{
    run(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_STROEN_CIFRA) "
                       "values (?, ?, ?, ?)"),
        {street, dom, letter, stroen});
    return int(scalar(QStringLiteral("select max(ADRES_NPP) from T_ADRES")));
}

inline int addAccount(int house, const QString &number, int flat = 1)
{
    run(QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (?, ?, ?)"), {number, house, flat});
    return int(scalar(QStringLiteral("select max(LS_NPP) from T_LS")));
}

inline int addService(const QString &name)
{
    run(QStringLiteral("insert into S_USLUG (USLUG_ID, USLUG_NAME) values (-1, ?)"), {name});
    return int(scalar(QStringLiteral("select max(USLUG_NPP) from S_USLUG")));
}

// The services' list where the program does not describe it yet.
inline void ensureServiceList()
{
    // Both the book and its list window must be registered for this to be skipped; if either is
    // absent, the description below is registered.
    if (refbooks::registeredBook(QStringLiteral("S_USLUG")) && windows::isRegistered(QStringLiteral("A_S_USLUG")))
        return;
    refbooks::BookDescription d;
    d.table = QStringLiteral("S_USLUG");
    d.caption = QStringLiteral("Услуги");
    d.listQuery = QStringLiteral("select * from S_USLUG");
    d.columns = {{"USLUG_NAME", "Услуга"}};
    refbooks::registerBook(d);
}

} // namespace housingtest
