#pragma once
// The tests of saved selections share a fresh database set on the program's
// connections, with every window registered, and small writers of houses,
// accounts, residents, amounts due, selections and their conditions.
#include "dbtest.h"
#include "testsupport.h"

#include "platform/fbdb.h"
#include "program/registerall.h"
#include "selections/fieldcatalogue.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QDate>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace fixture {

using testsupport::onNextModal;
using testsupport::run;
using testsupport::scalar;
using testsupport::text;

inline fb::Database &mainDb() { return app().IBDatabase1; }
inline fb::Database &chargesDb() { return app().IBDatabaseNach; }

inline int addHouse(int number)
{
    return int(scalar(QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA) values (?) returning ADRES_NPP"), {number}));
}

// An account of a house: flat number and letters (empty: none at all, NULL),
// rooms of the account (LS_KOMLS) and zone.
inline int addAccount(const QString &number, int house = -1, int flat = 0, const QString &letters = {}, int rooms = 0,
                      int zone = -1)
{
    return int(scalar(QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA, LS_KOMLS, LS_ZONA_ID) "
                                     "values (?, ?, ?, ?, ?, ?) returning LS_NPP"),
                      {number, house, flat, letters.isEmpty() ? fb::Value() : fb::Value(letters), rooms, zone}));
}

inline int addResident(int account, const QString &surname)
{
    return int(scalar(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF) values (?, ?) returning GILEC_NPP"),
                      {account, surname}));
}

// A line of amounts due in the charges database.
inline void addDue(int account, int month0, int year, const Decimal &sum = Decimal(10000, 2), int service = 1)
{
    run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
                       "KOPLATE_SUMM_USLUG, KOPLATE_USLUG_NPP) values (?, ?, ?, ?, ?)"),
        {account, month0, year, sum, service}, &chargesDb());
}

inline int addSelection(const QString &name, int svas = 0, int group = 0)
{
    return int(scalar(QStringLiteral("insert into T_OTBOR (OTBOR_ID, OTBOR_NAME, OTBOR_SVAS, OTBOR_OTBORUSL_GROUP_ID) "
                                     "values (-1, ?, ?, ?) returning OTBOR_NPP"),
                      {name, svas, group}));
}

// A condition as the editor writes it: the kind and the amounts-due flag
// from the catalogue, the value into the kind's column.
inline int addCondition(int selection, const QString &column, const QString &sqlOperator, const fb::Value &value)
{
    const selections::CatalogueField *f = selections::fieldByColumn(column);
    if (!f)
        qFatal("no such field %s", qPrintable(column));
    const selections::Operator *op = selections::operatorBySql(f->kind, sqlOperator);
    const QString word = op ? op->word : sqlOperator;
    fb::Value integer = 0, string = QString(), reference = 0, fraction = Decimal(), yesNo = 0, date;
    switch (f->kind) {
    case selections::ValueKind::Integer: integer = value; break;
    case selections::ValueKind::Text: string = value; break;
    case selections::ValueKind::Reference: reference = value; break;
    case selections::ValueKind::Fraction: fraction = value; break;
    case selections::ValueKind::YesNo: yesNo = value; break;
    case selections::ValueKind::Date: date = value; break;
    }
    return int(scalar(
        QStringLiteral("insert into T_OTBORUSL (OTBORUSL_OTBOR_ID, OTBORUSL_NAME, OTBORUSL_ZNAK, OTBORUSL_SPR_VALUE, "
                       "OTBORUSL_SPR_NAME, OTBORUSL_STRING, OTBORUSL_INTEGER, OTBORUSL_DOUBLE, OTBORUSL_DATE, "
                       "OTBORUSL_TEXT, OTBORUSL_DANET, OTBORUSL_FIELD, OTBORUSL_ZNAKE, OTBORUSL_VIBOR, OTBORUSL_KOPLATE) "
                       "values (?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) returning OTBORUSL_NPP"),
        {selection, f->caption, word, reference, string, integer, fraction, date,
         f->caption + QLatin1Char(' ') + word + QLatin1Char(' ') + value.toString(), yesNo, f->column, sqlOperator,
         int(f->kind), f->amountsDue() ? 1 : 0}));
}

// The accounts of a user's list, sorted.
inline QList<int> listOf(int user, fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select OTBORLS_REPORT_NOMLS_ID from T_OTBORLS_REPORT where OTBORLS_REPORT_USER_ID = ? "
                            "order by 1"));
    q.setParam(0, user);
    q.open();
    QList<int> out;
    for (const auto &r : q.rows())
        out << int(r.at(0).toInt());
    q.transaction()->commit();
    return out;
}

// A sum written as text ("12.34").
inline Decimal dec(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }

inline QList<int> sorted(QList<int> l)
{
    std::sort(l.begin(), l.end());
    return l;
}

// A fresh set on the program's connections, every window registered.
class Base {
public:
    std::unique_ptr<testsupport::TempDatabaseSet> set;
    void start()
    {
        set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(set->isValid());
        testsupport::openAppOn(*set);
        app().ArchiveMode = false;
        app().AdminSetupMode = false;
        app().CurrentUserId = 1;
        app().DbFolder = set->folder();
        program::registerAllWindows();
        formRichText()->clearLines();
    }
    void stop()
    {
        for (const QString &n : windows::registeredNames())
            windows::unregister(n);
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        set.reset();
    }
};

} // namespace fixture
