// What the recalculation tests share: the program's set opened in a month,
// what a month is compared by (one value of a query, a table's rows as
// sorted text), and another user's connection holding rows.
#pragma once

#include "billing/rebuildamountsdue.h"
#include "platform/fbdb.h"
#include "shell/appcontext.h"

#include <QPair>
#include <QStringList>
#include <algorithm>

namespace testsupport {

// The program's three databases opened on these names (main, charges,
// calculation), in `period`, by the clerk `user`, outside archive mode.
inline void openAppSet(const QStringList &names, const billing::LedgerPeriod &period,
                       const QString &user = QStringLiteral("Бухгалтер Б.Б."))
{
    AppContext &a = app();
    fb::Database *const dbs[] = {&a.IBDatabase1, &a.IBDatabaseNach, &a.IBDatabaseArhive};
    for (int i = 0; i < 3; ++i) {
        dbs[i]->setDatabaseName(names.value(i));
        dbs[i]->setParams({QStringLiteral("lc_ctype=UTF8")});
        dbs[i]->open();
    }
    a.CurrentPeriodMonth = period.month0;
    a.CurrentPeriodYear = period.year;
    a.CurrentPeriodName = period.name;
    a.ArchiveMode = false;
    a.UserFio = user;
}

// The first column of the first row (0 when there is none), read in a
// transaction of its own.
inline qint64 scalarOf(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
{
    fb::Query q(&db);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    const qint64 v = q.eof() ? 0 : q.field(0).toInt();
    q.transaction()->commit();
    return v;
}

// A table's rows without its own generated key (an account's key is kept:
// other rows name it), as sorted text; `named` puts the table's name before
// each row, for lists of several tables.
inline QStringList tableRows(fb::Database &db, const QString &table, const QString &where = QString(),
                             bool named = false)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select * from %1 %2").arg(table, where));
    q.open();
    const QString key = table.mid(2) + QStringLiteral("_NPP");
    QStringList out;
    for (int r = 0; r < q.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < q.columns().size(); ++c)
            if (q.columns()[c].name != key || table == QLatin1String("T_LS"))
                cells << q.columns()[c].name + '='
                             + (q.value(r, c).isNull() ? QStringLiteral("<null>") : q.value(r, c).toString());
        out << (named ? table + ':' : QString()) + cells.join('|');
    }
    q.transaction()->commit();
    std::sort(out.begin(), out.end());
    return out;
}

// The month's tables a recalculation replaces, with their account column:
// the main database's and the charges database's ledger.
using AccountTables = QList<QPair<const char *, const char *>>;
inline const AccountTables &recalcMainTables()
{
    static const AccountTables t{{"T_NACHFULL", "NACHFULL_NOMLS_ID"},       {"T_LGPOTERIFULL", "LGPOTERIFULL_NOMLS_ID"},
                                 {"T_SALDO_OUT", "SALDO_OUT_NOMLS_ID"},     {"T_LG_SALDO_OUT", "LG_SALDO_OUT_NOMLS_ID"},
                                 {"T_SUBSID_SALDO_OUT", "SUBSID_SALDO_OUT_NOMLS_ID"}, {"T_LS", "LS_NPP"}};
    return t;
}
inline const AccountTables &recalcChargesTables()
{
    static const AccountTables t{{"T_KOPLATE", "KOPLATE_NOMLS_ID"},
                                 {"T_LS", "LS_NPP"},
                                 {"T_KOPLATEOPLAT", "KOPLATEOPLAT_NOMLS_ID"},
                                 {"T_PENI", "PENI_NOMLS_ID"},
                                 {"T_PENI_NACH", "PENI_NACH_NOMLS_ID"}};
    return t;
}

// The rows of `tables` (of one account, or all), named by their table.
inline QStringList monthOf(fb::Database &db, const AccountTables &tables, int account = 0)
{
    QStringList out;
    for (const auto &[table, column] : tables)
        out << tableRows(db, QLatin1String(table),
                         account ? QStringLiteral("where %1 = %2").arg(QLatin1String(column)).arg(account) : QString(),
                         true);
    return out;
}

// Another user's connection holding rows of one account uncommitted.
struct RowHold {
    fb::Database db;
    fb::Transaction tr;
    explicit RowHold(const QString &name) : db(name), tr(&db)
    {
        db.setParams({QStringLiteral("lc_ctype=UTF8")});
        db.open();
    }
    void take(const QString &sql, int account)
    {
        tr.start();
        fb::Query q(&db, &tr);
        q.setSql(sql);
        q.setParam(0, account);
        q.exec();
    }
    void commit()
    {
        if (tr.inTransaction())
            tr.commit();
    }
    void rollback()
    {
        if (tr.inTransaction())
            tr.rollback();
    }
};

} // namespace testsupport
