/*
 * Swaps the bodies of the ledger's stored procedures for plain reads of fixture tables, so a test
 * decides which rows the database returns. installLedgerFixtures reads a procedure's signature
 * from Firebird's system tables, creates a table with the same output columns and alters the
 * procedure to select from it. addLedgerRow then inserts into that table, so it can run only after
 * the procedure's fixture is installed. Both find the table through fixtureTable. For the line
 * procedures the names in a row are first written to the service and supplier books, so that a
 * lookup by key gives what the row says.
 */
#include "ledgerfixtures.h"

namespace testsupport {

QStringList ledgerSelectables()
{
    return {QStringLiteral("NACH_OPLAT_USL_ONELS"), QStringLiteral("NACH_OPLAT_USL_ONELS_DOLI"),
            QStringLiteral("NACH_OPLAT_USL_ONELS_NODOLI"), QStringLiteral("NACH_OPLAT_USL_ONELS_SPRAVKI"),
            QStringLiteral("NACH_OPLAT_USL_ONELS_STAVKI"), QStringLiteral("OPLAT_USL_ONELS"),
            QStringLiteral("NACH_OPLAT_PENI")};
}

// Firebird 3 limits a name to 31 characters. FX_NACH_OPLAT_USL_ONELS_SPRAVKI is exactly 31, so the
// names listed above stay whole; two longer names alike in their first 28 characters would share
// one table.
QString fixtureTable(const QString &procedure) { return (QStringLiteral("FX_") + procedure).left(31); }

namespace {

// The full recalculation's ledger reads the whole account's lines from
// RASHET_LINES itself (its scope 0, which NACH_OPLAT_USL_ONELS only copies):
// that scope returns the same fixture rows, the other scopes keep their own
// body. RASHET_LINES never gives a NULL amount, so an amount a fixture row
// leaves NULL comes as 0, as NACH_OPLAT_USL_ONELS's readers take it.
void standInForWholeAccountLines(fb::Database &main, const QString &table, const QStringList &outputs,
                                 const QStringList &outNames, const QStringList &into)
{
    // The procedure is altered rather than replaced: its present source is read, a branch for MODE
    // 0 is put in front, and the whole is written back with its inputs rebuilt.
    fb::Query q(&main);
    q.setSql(QStringLiteral("select rdb$procedure_source from rdb$procedures where rdb$procedure_name = 'RASHET_LINES'"));
    q.open();
    QString source = q.field(0).toString();
    q.transaction()->commit();
    // Its inputs are all integers (account, month, year, scope, slice).
    q.setSql(QStringLiteral("select trim(rdb$parameter_name) from rdb$procedure_parameters "
                            "where rdb$procedure_name = 'RASHET_LINES' and rdb$parameter_type = 0 "
                            "order by rdb$parameter_number"));
    q.open();
    QStringList inputs;
    for (; !q.eof(); q.next())
        inputs << q.field(0).toString() + QStringLiteral(" INTEGER");
    q.transaction()->commit();
    // outputs and outNames run in parallel, so the type at index i belongs to the name at i. Only
    // the NUMERIC columns, the amounts, get COALESCE; a NULL in a key, date or text column stays
    // NULL.
    QStringList columns;
    for (int i = 0; i < outNames.size(); ++i)
        columns << (outputs.at(i).contains(QLatin1String("NUMERIC(")) ? QStringLiteral("COALESCE(%1, 0)").arg(outNames.at(i))
                                                                       : outNames.at(i));
    // The body's own BEGIN is the first one at the start of a line.
    const int at = source.indexOf(QLatin1String("\nBEGIN\n"));
    Q_ASSERT(at >= 0);
    // The text found is 7 characters long with its two line ends, so at + 7 is the start of the
    // body's first statement and the declarations before BEGIN stay as they are. EXIT keeps the
    // old body from adding its own rows after the fixture's.
    source.insert(at + 7, QStringLiteral("  IF (MODE = 0) THEN\n  BEGIN\n"
                                         "    FOR SELECT %1 FROM %2 WHERE FIX_NOMLS = :NOMLS_ID ORDER BY FIX_ORD\n"
                                         "    INTO %3 DO SUSPEND;\n    EXIT;\n  END\n")
                              .arg(columns.join(QStringLiteral(", ")), table, into.join(QStringLiteral(", "))));
    // RETURNS is written from the outputs of NACH_OPLAT_USL_ONELS, so the output names the kept
    // body uses must be among them. One arg call fills all three places, so a percent sign with a
    // digit in the source is not taken for a place marker.
    fb::executeDdl(main, QStringLiteral("ALTER PROCEDURE RASHET_LINES (%1)\nRETURNS (%2)\nAS\n%3")
                             .arg(inputs.join(QStringLiteral(", ")), outputs.join(QStringLiteral(", ")), source));
}

} // namespace

// The tables are made with a plain CREATE TABLE, so a procedure can be given its fixture only once
// per database.
void installLedgerFixtures(fb::Database &main, const QStringList &procedures)
{
    for (const QString &proc : procedures.isEmpty() ? ledgerSelectables() : procedures) {
        fb::Query q(&main);
        // A parameter's type is kept with its field in rdb$fields, hence the join. The order puts
        // the inputs (type 0) before the outputs, both in declared order, which the lists below
        // rely on. The procedure must exist: with no rows there are no columns to create a table
        // from.
        q.setSql(QStringLiteral(
            "select trim(pp.rdb$parameter_name), f.rdb$field_type, f.rdb$field_scale, "
            " f.rdb$character_length, f.rdb$field_precision, pp.rdb$parameter_type "
            "from rdb$procedure_parameters pp join rdb$fields f on f.rdb$field_name = pp.rdb$field_source "
            "where pp.rdb$procedure_name = ? order by pp.rdb$parameter_type, pp.rdb$parameter_number"));
        q.setParam(0, proc);
        q.open();
        QStringList inputs, outputs, outNames;
        for (; !q.eof(); q.next()) {
            const QString name = q.field(0).toString();
            QString type;
            // These are the type codes of Firebird's system tables. A type not listed here is
            // carried as text of up to 250 characters.
            switch (q.field(1).toInt()) {
            case 7: type = QStringLiteral("SMALLINT"); break;
            case 8: type = QStringLiteral("INTEGER"); break;
            case 12: type = QStringLiteral("DATE"); break;
            // The scale is stored as a negative number: -2 gives NUMERIC(18,2), and 0 means a
            // plain BIGINT.
            case 16:
                type = q.field(2).toInt() < 0
                    ? QStringLiteral("NUMERIC(18,%1)").arg(-q.field(2).toInt())
                    : QStringLiteral("BIGINT");
                break;
            case 37: type = QStringLiteral("VARCHAR(%1)").arg(q.field(3).toInt()); break;
            default: type = QStringLiteral("VARCHAR(250)"); break;
            }
            if (q.field(5).toInt() == 0) {
                inputs << name + ' ' + type;
            } else {
                outputs << name + ' ' + type;
                outNames << name;
            }
        }
        // The reading transaction is ended before the table and the procedure are changed.
        q.transaction()->commit();
        const QString table = fixtureTable(proc);
        // No output column is NOT NULL, so a test may leave out the ones it does not care about.
        fb::executeDdl(main, QStringLiteral("CREATE TABLE %1 (FIX_NOMLS INTEGER, FIX_ORD INTEGER, %2)")
                                 .arg(table, outputs.join(QStringLiteral(", "))));
        QStringList into;
        for (const QString &n : outNames)
            into << ':' + n;
        // The first input is taken as the account: "NOMLS_ID INTEGER" gives NOMLS_ID for the
        // WHERE. The other inputs stay declared so that existing calls still match, but they do
        // not filter: a test gets the same rows whatever month it asks for.
        fb::executeDdl(main, QStringLiteral("ALTER PROCEDURE %1 (%2)\nRETURNS (%3)\nAS\nBEGIN\n"
                                            "  FOR SELECT %4 FROM %5 WHERE FIX_NOMLS = :%6 ORDER BY FIX_ORD\n"
                                            "  INTO %7 DO SUSPEND;\nEND")
                                 .arg(proc, inputs.join(QStringLiteral(", ")), outputs.join(QStringLiteral(", ")),
                                      outNames.join(QStringLiteral(", ")), table,
                                      inputs.value(0).section(' ', 0, 0), into.join(QStringLiteral(", "))));
        // Comes after the table is created, because the altered RASHET_LINES selects from it.
        if (proc == QLatin1String("NACH_OPLAT_USL_ONELS"))
            standInForWholeAccountLines(main, table, outputs, outNames, into);
    }
}

namespace {

// The first value of a one-row select, NULL when it gives no row.
fb::Value firstValue(fb::Database &main, const QString &sql, const QList<fb::Value> &params)
{
    fb::Query q(&main);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    const fb::Value v = q.eof() ? fb::Value() : q.field(0);
    // The commit also keeps the new row when the statement is an insert with RETURNING, as for a
    // new supplier below.
    q.transaction()->commit();
    return v;
}

// A line's names are the books': the full recalculation's transfer looks
// them up again by the service's and the supplier's keys. So the names a
// fixture line gives go into the books under its keys, and a supplier named
// without a key gets one.
void namesIntoBooks(fb::Database &main, QMap<QString, fb::Value> &row)
{
    // Besides writing the books this completes `row` itself: USLUG_NAMEEPD and POSTAVSHIKS_ID may
    // be filled in, and the caller inserts the completed row.
    const fb::Value service = row.value(QStringLiteral("USLUG_NPP"));
    if (!service.isNull()) {
        const fb::Value name = row.value(QStringLiteral("USLUG_NAME"));
        // The last line added for a service decides its name; one without USLUG_NAME sets it to
        // NULL, so lines sharing a service should repeat the name.
        fb::execute(main, QStringLiteral("update or insert into S_USLUG (USLUG_NPP, USLUG_NAME) values (?, ?) "
                                         "matching (USLUG_NPP)"),
                    {service, name});
        const fb::Value epd = row.value(QStringLiteral("USLUG_NAMEEPD")), kind = row.value(QStringLiteral("USLUGS_NAME"));
        // The document's name is the service's own where the kind has none.
        if (epd.isNull())
            row.insert(QStringLiteral("USLUG_NAMEEPD"), name);
        // epd was read before the gap in the row was filled, so this tests what the caller gave: a
        // line with only USLUG_NAME leaves S_USLUGS alone.
        if (!epd.isNull() || !kind.isNull()) {
            // The service's first kind gives the kind's name and the short one.
            const fb::Value first = firstValue(main, QStringLiteral("select first 1 USLUGS_NPP from S_USLUGS "
                                                                    "where USLUGS_USLUG_ID = ? order by USLUGS_NPP"),
                                               {service});
            if (first.isNull())
                fb::execute(main, QStringLiteral("insert into S_USLUGS (USLUGS_USLUG_ID, USLUGS_ID, USLUGS_NAME, "
                                                 "USLUGS_NAME_SHORT) values (?, ?, ?, ?)"),
                            {service, row.value(QStringLiteral("USLUGS_ID")), kind, epd});
            else
                fb::execute(main, QStringLiteral("update S_USLUGS set USLUGS_NAME = ?, USLUGS_NAME_SHORT = ? "
                                                 "where USLUGS_NPP = ?"),
                            {kind, epd, first});
        }
    }
    const fb::Value supplier = row.value(QStringLiteral("POSTAVSHIKS_NAME"));
    if (supplier.isNull())
        return;
    fb::Value key = row.value(QStringLiteral("POSTAVSHIKS_ID"));
    if (key.isNull()) {
        // The name is looked up before a supplier is added, so two lines naming the same supplier
        // without a key share one key, the lowest where several have that name.
        key = firstValue(main, QStringLiteral("select first 1 POSTAVSHIKS_NPP from S_POSTAVSHIKS "
                                              "where POSTAVSHIKS_NAME = ? order by POSTAVSHIKS_NPP"),
                         {supplier});
        if (key.isNull())
            key = firstValue(main, QStringLiteral("insert into S_POSTAVSHIKS (POSTAVSHIKS_NAME) values (?) "
                                                  "returning POSTAVSHIKS_NPP"),
                             {supplier});
        row.insert(QStringLiteral("POSTAVSHIKS_ID"), key);
    } else {
        // With a key given, a supplier already under it is renamed to the line's name.
        fb::execute(main, QStringLiteral("update or insert into S_POSTAVSHIKS (POSTAVSHIKS_NPP, POSTAVSHIKS_NAME) "
                                         "values (?, ?) matching (POSTAVSHIKS_NPP)"),
                    {key, supplier});
    }
}

} // namespace

void addLedgerRow(fb::Database &main, const QString &procedure, int account, int order,
                  const QMap<QString, fb::Value> &given)
{
    // Works on a copy, since namesIntoBooks may add columns to it.
    QMap<QString, fb::Value> columns = given;
    // The prefix matches the five line procedures. OPLAT_USL_ONELS and NACH_OPLAT_PENI do not
    // begin with it, so their rows go in as given.
    if (procedure.startsWith(QLatin1String("NACH_OPLAT_USL_ONELS")))
        namesIntoBooks(main, columns);
    QStringList names{QStringLiteral("FIX_NOMLS"), QStringLiteral("FIX_ORD")};
    QList<fb::Value> values{account, order};
    QStringList marks{QStringLiteral("?"), QStringLiteral("?")};
    // Names, values and marks grow together: two columns make four of each with the account and
    // the order. The keys become part of the SQL text, so each must be an output column of the
    // procedure; the values go as parameters.
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        names << it.key();
        values << it.value();
        marks << QStringLiteral("?");
    }
    fb::execute(main, QStringLiteral("insert into %1 (%2) values (%3)")
                          .arg(fixtureTable(procedure), names.join(','), marks.join(',')),
                values);
}

} // namespace testsupport
