#pragma once
// What the payments tests share: a fresh database set on the application's
// connections, an open period, services with their centre codes, accounts
// charged through the server's own ledger (so that payments show in the
// closing balances), registers, and reading back what a save left.
#include "dbtest.h"
#include "platform/fbdb.h"
#include "shell/appcontext.h"
#include "testsupport.h"

#include <QStringList>
#include <memory>

namespace paytest {

inline Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

struct Databases {
    testsupport::TempDatabaseSet set;
    Databases() { open(); }
    ~Databases()
    {
        AppContext &a = app();
        a.ArchiveMode = false;
        a.AdminSetupMode = false;
        a.AdminComputedEdit = false;
        a.closeConnections();
    }
    void open()
    {
        AppContext &a = app();
        a.closeConnections();
        testsupport::openAppOn(set);
        a.ArchiveMode = false;
        a.AdminSetupMode = false;
        a.AdminComputedEdit = false;
        a.CurrentPeriodYear = 2010;
        a.CurrentPeriodMonth = 2;
        a.CurrentPeriodName = QStringLiteral("Март 2010");
        a.FirstAccountNumber.clear();
    }
};

inline int key(const QString &sql, const QList<fb::Value> &params = {})
{
    return int(testsupport::scalar(sql, params));
}

// A service of the book with its centre code 100 + key.
inline int service(const QString &name, bool kopeck = false, bool voluntary = false, const char *bankPercent = "0")
{
    const int npp = key(QStringLiteral("insert into S_USLUG (USLUG_NAME, USLUG_KOP, USLUG_DOBR, USLUG_SALDO, "
                                       "USLUG_BANKPROCENT) values (?, ?, ?, 1, ?) returning USLUG_NPP"),
                        {name, kopeck ? 1 : 0, voluntary ? 1 : 0, dec(bankPercent)});
    testsupport::run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (?, ?, ?)"),
                     {100 + npp, name, npp});
    return npp;
}

inline int account(const QString &number)
{
    return key(QStringLiteral("insert into T_LS (LS_NOMLS) values (?) returning LS_NPP"), {number});
}

inline int share(int account)
{
    return key(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_NOMER, DOLI_CHISL, DOLI_ZNAM) values (?, 1, 1, 2) "
                              "returning DOLI_NPP"),
               {account});
}

// A charge of the period: the amount the account (or a share: `share` > 0,
// the account outside its shares: -1) owes for the service.
inline void charge(int account, int service, const char *sum, int share = -1)
{
    testsupport::run(QStringLiteral("insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_USLUGS_ID, "
                                    "NACHFULL_SUMMA, NACHFULL_DOLI_ID, NACHFULL_ZACHTONACH_ID) values (?, ?, ?, ?, ?, 0)"),
                     {account, service, 100 + service, dec(sum), share});
}

inline int registerOf(const char *number, const QDate &date = QDate(2010, 3, 15))
{
    return key(QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_NOMPP, PAY_REESTR_DATE, PAY_REESTR_BANKPR) "
                              "values (?, ?, 2.5) returning PAY_REESTR_NPP"),
               {QString::fromLatin1(number), date});
}

// Rows of a query as "a|b|c" texts.
inline QStringList rows(const QString &sql, const QList<fb::Value> &params = {}, fb::Database *db = nullptr)
{
    return testsupport::dump(sql, params, db);
}

// A payment's lines: service, amount, bank, share.
inline QStringList linesOf(int payment)
{
    return rows(QStringLiteral("select OPLAT_USLUG_ID, OPLAT_SUMMA, OPLAT_BANKPROCENT_OPLAT, OPLAT_DOLA_ID from T_OPLAT "
                               "where OPLAT_OPLATLS_ID = ? order by OPLAT_USLUG_ID, OPLAT_DOLA_ID"),
                {payment});
}

// A register's totals: sum, count, bank, penalty.
inline QString totalsOf(int reg)
{
    return rows(QStringLiteral("select PAY_REESTR_SUMMAALL, PAY_REESTR_LSALL, PAY_REESTR_SUMMAALLBANK, PAY_REESTR_PENA "
                               "from T_PAY_REESTR where PAY_REESTR_NPP = ?"),
                {reg})
        .value(0);
}

// What the ledger counts as paid on the account's whole-account rows.
inline QString paidInLedger(int account)
{
    fb::Query q(&app().IBDatabaseNach);
    q.setSql(QStringLiteral("select coalesce(sum(KOPLATE_OPLAT_OPLAT), 0) from T_KOPLATE where KOPLATE_NOMLS_ID = ? "
                            "and KOPLATE_DOLI_ID = 0 and KOPLATE_SPRAVKI_ID < 1 and KOPLATE_STAVKIPER_ID < 1"));
    q.setParam(0, account);
    q.open();
    const QString v = q.field(0).toDecimal(2).toString(2);
    q.transaction()->commit();
    return v;
}

// Every value of the account's amounts-due rows but their keys (which a
// rebuild renews), in the rows' order: what a rebuild left counted, of any
// kind of entry.
inline QStringList ledgerOf(int account)
{
    const QStringList columns = rows(QStringLiteral("select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS "
                                                    "where RDB$RELATION_NAME = 'T_KOPLATE' and RDB$FIELD_NAME <> 'KOPLATE_NPP' "
                                                    "order by RDB$FIELD_POSITION"),
                                     {}, &app().IBDatabaseNach);
    return rows(QStringLiteral("select %1 from T_KOPLATE where KOPLATE_NOMLS_ID = ? order by KOPLATE_USLUG_NPP, "
                               "KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_VIDNACH_ID")
                    .arg(columns.join(QLatin1Char(','))),
                {account}, &app().IBDatabaseNach);
}

// Another user's transaction on the account's amounts-due rows (a save or a
// recalculation of another user), holding them until release(): a rebuild
// of the account meets "update conflicts" there.
struct HeldRows {
    fb::Database db;
    std::unique_ptr<fb::Transaction> tr;
    HeldRows(const QString &chargesPath, int account)
    {
        db.setDatabaseName(chargesPath);
        db.setParams({QStringLiteral("lc_ctype=UTF8")});
        db.open();
        tr = std::make_unique<fb::Transaction>(&db);
        tr->start();
        fb::Query q(&db, tr.get());
        q.setSql(QStringLiteral("update T_KOPLATE set KOPLATE_NOMLS_ID = KOPLATE_NOMLS_ID where KOPLATE_NOMLS_ID = ?"));
        q.setParam(0, account);
        q.exec();
    }
    ~HeldRows() { release(); }
    void release()
    {
        if (tr && tr->inTransaction())
            tr->rollback();
    }
};

} // namespace paytest
