/*
 * Points the program's global connections at a temporary database set and fills it with the few
 * reference rows the correction tests need. open() has to come first, since it sets the keys and
 * the period that the other helpers and the tests use, and close() ends the test. The SQL helpers
 * each run one statement and commit it, so that code working in other transactions sees the rows.
 * The row builders on top of them write directly to the tables and skip the program's own saving
 * code.
 */
#pragma once
// A fresh database set opened as the program's connections, with one house,
// two services and three service groups whose codes differ from their keys
// (so that a group looked up by the wrong column is found wrong), for the
// tests of the manual corrections, the balance transfer and the overpayment.
#include "dbtest.h"
#include "platform/fbdb.h"
#include "shell/appcontext.h"
#include "testsupport.h"

#include <QtTest>
#include <memory>

struct CorrectionsFixture {
    // Owned here: open() replaces it and close() drops it, both after closing the connections to
    // its files.
    std::unique_ptr<testsupport::TempDatabaseSet> set;
    int house = 0;
    int heat = 0, water = 0;            // USLUG_NPP of two services
    const int heatCode = 501, waterCode = 502; // their USLUG_ID
    const int groupA = 10, groupB = 20, groupW = 30; // USLUGS_ID: A and B heat, W water
    // The month counts from 0, so March is 2.
    int month0 = 0, year = 0;           // the period the settings row holds

    bool open()
    {
        // The connections are global and may still be open on an earlier set, which the assignment
        // below destroys.
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        set = std::make_unique<testsupport::TempDatabaseSet>();
        if (!set->isValid())
            return false;
        testsupport::openAppOn(*set);
        // The period comes from the settings row and is copied into app(), so code reading either
        // source works in the same month.
        month0 = int(value("select first 1 GLOBAL_SETTINGS_MONTH from T_GLOBAL_SETTINGS").toInt());
        year = int(value("select first 1 GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS").toInt());
        app().CurrentPeriodMonth = month0;
        app().CurrentPeriodYear = year;
        app().CurrentPeriodName = value("select first 1 GLOBAL_SETTINGS_NAME from T_GLOBAL_SETTINGS").toString();
        // These modes belong to the whole process, so a value left by an earlier test is cleared.
        app().ArchiveMode = false;
        app().AdminSetupMode = false;
        house = int(value("insert into T_ADRES (ADRES_DOM_CIFRA) values (5) returning ADRES_NPP").toInt());
        heat = int(value("insert into S_USLUG (USLUG_ID, USLUG_NAME) values (?, 'Отопление') returning USLUG_NPP",
                         {heatCode}).toInt());
        water = int(value("insert into S_USLUG (USLUG_ID, USLUG_NAME) values (?, 'Вода') returning USLUG_NPP",
                          {waterCode}).toInt());
        // The group row refers to its service by the key (USLUG_NPP), not by the code 501 or 502.
        // Groups 10 and 20 share the heat key, which allows tests of moves within one service.
        for (const auto &g : {std::pair{groupA, heat}, std::pair{groupB, heat}, std::pair{groupW, water}})
            exec("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (?, ?, ?)",
                 {g.first, QStringLiteral("группа %1").arg(g.first), g.second});
        return true;
    }
    void close()
    {
        // Connections first, then the set, so nothing is open on the files when their owner goes.
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        set.reset();
    }

    // Parameters are numbered from 0 in the order of the question marks in the SQL.
    static void bind(fb::Query &q, const QList<fb::Value> &params)
    {
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
    }
    // Without `db` the statement goes to the main database; charges tables need IBDatabaseNach
    // passed in.
    void exec(const char *sql, const QList<fb::Value> &params = {}, fb::Database *db = nullptr)
    {
        fb::Query q(db ? db : &app().IBDatabase1);
        q.setSql(QString::fromUtf8(sql));
        bind(q, params);
        q.exec();
        q.transaction()->commit();
    }
    // Also serves "insert ... returning", which is why it commits. The first field is taken before
    // the commit ends the transaction, and a query without rows gives a default Value.
    fb::Value value(const char *sql, const QList<fb::Value> &params = {}, fb::Database *db = nullptr)
    {
        fb::Query q(db ? db : &app().IBDatabase1);
        q.setSql(QString::fromUtf8(sql));
        bind(q, params);
        q.open();
        const fb::Value v = q.isEmpty() ? fb::Value() : q.field(0);
        q.transaction()->commit();
        return v;
    }
    int count(const char *sql, const QList<fb::Value> &params = {}) { return int(value(sql, params).toInt()); }
    // The rows of a query, cells joined by '|'.
    QStringList rows(const char *sql, const QList<fb::Value> &params = {}, fb::Database *db = nullptr)
    {
        return testsupport::dump(QString::fromUtf8(sql), params, db);
    }

    // Every account made here has the number '1', so tests must tell them apart by the returned
    // key.
    int account(int contract = -1)
    {
        return int(value("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_PRIVAT_ID, LS_ZAS) values ('1', ?, ?, 0) "
                         "returning LS_NPP",
                         {house, contract})
                       .toInt());
    }
    // The resident is inserted first because the share row needs his key. A half is num 1 and den
    // 2. The result is the key of the share, not of the resident.
    int share(int account, const QString &surname, int num, int den)
    {
        const int owner = int(value("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO) "
                                    "values (?, ?, 'Анна', 'Петровна') returning GILEC_NPP",
                                    {account, surname})
                                  .toInt());
        return int(value("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_CHISL, DOLI_ZNAM) values (?, ?, ?, ?) "
                         "returning DOLI_NPP",
                         {account, owner, num, den})
                       .toInt());
    }
    // The sum is passed as text, such as "-12.00", so it never goes through a floating-point
    // value. `service` is a key (USLUG_NPP) and `group` a code (USLUGS_ID).
    void openingBalance(int account, int service, int group, const char *sum, int share = -1, int document = 0,
                        int link = -1)
    {
        exec("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_USLUGS_ID, "
             " SALDO_IN_SALDO_IN_LS_ID, SALDO_IN_DOLI_ID, SALDO_IN_SALDOPERRUK_ID) values (?, ?, ?, ?, ?, ?, ?)",
             {account, service, QString::fromLatin1(sum), group, document, share, link});
    }
};
