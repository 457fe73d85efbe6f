/*
 * Points the program's shared connections at a temporary database set and fills it through plain
 * SQL. open() has to succeed before a helper runs, because the helpers are static and reach the
 * base through app() rather than through the fixture. An insert that returns its new key goes
 * through value(), which commits at once, so the row can be seen from other connections. Callers
 * chain those keys: account() first, then resident() and certificate() with the account's key,
 * then listResident() with the three of them.
 */
#pragma once
// A fresh database set on the program's connections, with small helpers that
// put accounts, residents, benefits, certificates and recalculation rows in
// directly, for the certificates' tests.
#include "dbtest.h"
#include "testsupport.h"

#include "platform/fbdb.h"
#include "shell/appcontext.h"

#include <QStringList>
#include <QtTest>
#include <memory>

struct CertificateFixture {
    std::unique_ptr<testsupport::TempDatabaseSet> set;

    bool open()
    {
        // Both connections are closed before the set is replaced, since the assignment below
        // destroys an earlier set if one is still held.
        AppContext &a = app();
        a.IBDatabase1.close();
        a.IBDatabaseNach.close();
        set = std::make_unique<testsupport::TempDatabaseSet>();
        if (!set->isValid())
            return false;
        testsupport::openAppOn(*set);
        a.DbFolder = set->folder();
        // The month counts from zero: 10 is November, as the caption says.
        testsupport::setOpenPeriod(10, 2015, QStringLiteral("Ноябрь 2015"));
        // These flags live in the global context, so a value left by an earlier test would carry
        // over without the reset.
        a.ArchiveMode = false;
        a.AdminSetupMode = false;
        a.AdminComputedEdit = false;
        return true;
    }
    void close()
    {
        // The connections go first, because reset() destroys the set they are open on.
        app().closeConnections();
        set.reset();
    }

    // Returns the first field of the first row, or a default fb::Value when the query gives no
    // row. Parameters bind by position, counted from zero.
    static fb::Value value(const QString &sql, const QList<fb::Value> &params = {})
    {
        fb::Query q(&app().IBDatabase1);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        const fb::Value v = q.isEmpty() ? fb::Value() : q.field(0);
        // The helpers' "insert ... returning" statements come through here too, and this commit is
        // what stores their rows. The field has been read by then, while the cursor was still
        // open.
        q.transaction()->commit();
        return v;
    }
    static int integer(const QString &sql, const QList<fb::Value> &params = {}) { return int(value(sql, params).toInt()); }
    static QStringList dump(const QString &sql, const QList<fb::Value> &params = {}, fb::Database *db = nullptr)
    {
        return testsupport::dump(sql, params, db);
    }

    static int account(const QString &number = QStringLiteral("1"), int contractKind = -1)
    {
        return integer(QStringLiteral("insert into T_LS (LS_NOMLS, LS_PRIVAT_ID) values (?, ?) returning LS_NPP"),
                       {number, contractKind});
    }
    static int resident(int account, const QString &surname, const QString &name = QStringLiteral("Иван"),
                        const QString &patronymic = QStringLiteral("Петрович"), int share = -1)
    {
        return integer(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                                      "GILEC_DOLI_ID, GILEC_TIPPROG_ID, GILEC_ARHIVE) values (?, ?, ?, ?, ?, 0, 0) "
                                      "returning GILEC_NPP"),
                       {account, surname, name, patronymic, share});
    }
    static int benefitBook(const QString &name)
    {
        return integer(QStringLiteral("insert into S_LG (LG_NAZVLG, LG_NOMLG) values (?, 7) returning LG_NPP"), {name});
    }
    static int benefit(int account, int holder, int book, int archived = 0)
    {
        return integer(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_ARHIVE, "
                                      "LGOTU_KOLVOCHEL, LGOTU_DATNLG) values (?, ?, ?, ?, 2, '2015-03-01') "
                                      "returning LGOTU_NPP"),
                       {account, holder, book, archived});
    }
    // Sets no begin or end date. A test that needs a dated certificate updates the row by the
    // returned key.
    static int certificate(int account, int peopleCount = 0)
    {
        return integer(QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID, SPRAVKI_LUDIKOL) values (?, ?) "
                                      "returning SPRAVKI_NPP"),
                       {account, peopleCount});
    }
    static void listResident(int account, int certificate, int resident, int kind = 1)
    {
        testsupport::run(QStringLiteral("insert into T_SPRAVKI_GILEC (SPRAVKI_GILEC_NOMLS_ID, SPRAVKI_GILEC_SPRAVKI_ID, "
                                        "SPRAVKI_GILEC_GILEC_ID, SPRAVKI_GILEC_LUDIPERTIP_ID) values (?, ?, ?, ?)"),
                         {account, certificate, resident, kind});
    }
    // A charge and a benefit recalculation row of a certificate.
    static void recalculationRows(int account, int certificate, int service, const QString &charge,
                                  const QString &benefitSum)
    {
        // The sums arrive as text, such as "12.34", so no floating point value stands between the
        // test and the money column.
        testsupport::run(QStringLiteral("insert into T_NACHFULLPER (NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, "
                                        "NACHFULLPER_SUMMA, NACHFULLPER_DOLI_ID, NACHFULLPER_SPRAVKI_ID, "
                                        "NACHFULLPER_STAVKIPER_ID, NACHFULLPER_TIPPER_ID, NACHFULLPER_SHET) "
                                        "values (?, ?, ?, -1, ?, -1, 1, 1)"),
                         {account, service, charge, certificate});
        testsupport::run(QStringLiteral("insert into T_LGPOTERIFULLPER (LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_USLUG_ID, "
                                        "LGPOTERIFULLPER_SUMMA, LGPOTERIFULLPER_DOLI_ID, LGPOTERIFULLPER_SPRAVKI_ID, "
                                        "LGPOTERIFULLPER_STAVKIPER_ID, LGPOTERIFULLPER_TIPPER_ID, LGPOTERIFULLPER_SHET) "
                                        "values (?, ?, ?, -1, ?, -1, 1, 1)"),
                         {account, service, benefitSum, certificate});
    }
};
