#pragma once

// Small helpers over the data layer that many files share.
//
// One column of a query's current row read by its name, for code that reads
// many columns by literal names. NULL gives an empty text, 0 or an invalid
// date, as Value's conversions do; a missing column throws, as field() does.
// Unqualified calls find these through the query's namespace.

#include "platform/decimal.h"
#include "platform/fbdb.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace fb {

inline QString text(const Query &q, const char *column) { return q.field(QLatin1String(column)).toString(); }
inline QDate date(const Query &q, const char *column) { return q.field(QLatin1String(column)).toDate(); }
inline qint64 integer(const Query &q, const char *column) { return q.field(QLatin1String(column)).toInt(); }
inline Decimal amount(const Query &q, const char *column) { return q.field(QLatin1String(column)).toDecimal(); }

// A value as a whole number, or `missing` when it is NULL.
inline int intOf(const Value &v, int missing = 0) { return v.isNull() ? missing : int(v.toInt()); }
inline QString textOf(const Value &v) { return v.toString(); }

// A select on `db` with its values bound, every row fetched and its
// transaction ended: the rows stay readable.
inline std::unique_ptr<Query> fetchedSelect(Database &db, const QString &sql, const QList<Value> &params = {})
{
    auto q = std::make_unique<Query>(&db);
    q->setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q->setParam(i, params[i]);
    q->open();
    q->transaction()->commit();
    return q;
}

// Runs `work` in a new transaction of `db` with the default parameters and
// commits it, as inTransaction does.
template <class F> auto inNewTransaction(Database &db, F &&work)
{
    Transaction tr(&db);
    return inTransaction(tr, std::forward<F>(work));
}

// Executes the stored procedure `procedure` in `tr` with the named inputs.
inline void callProcedure(Database &db, Transaction &tr, const QString &procedure,
                          const QList<QPair<QString, Value>> &inputs = {})
{
    StoredProc sp(&db, &tr);
    sp.setProcName(procedure);
    for (const auto &in : inputs)
        sp.setParam(in.first, in.second);
    sp.execProc();
}

// "?,?,?": the markers of `n` bound values, for an IN list.
inline QString placeholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

// The columns of a table in the order "select *" gives them; throws when
// the table is missing.
inline QStringList columnsOf(Database &db, Transaction *tr, const QString &table)
{
    Query q(&db, tr);
    q.setSql(QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = ? "
                            "order by rdb$field_position"));
    q.setParam(0, table);
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(0).toString();
    if (out.isEmpty())
        throw Error(QStringLiteral("Таблица %1 не найдена в базе данных").arg(table));
    return out;
}

// Whether the database has a table (or view) of this name; reads in its own
// transaction.
inline bool tableExists(Database &db, const QString &table)
{
    Query q(&db);
    q.setSql(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = ?"));
    q.setParam(0, table);
    q.open();
    const bool yes = q.field(0).toInt() > 0;
    q.transaction()->commit();
    return yes;
}

} // namespace fb
