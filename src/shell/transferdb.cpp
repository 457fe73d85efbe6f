/*
 * Replaces the contents of a destination database with one account's data from a source database
 * of the same structure. transferAccount does the work: it compares the two structures, switches
 * the destination's active triggers off, empties the shared tables, copies rows and generator
 * values in a single destination transaction, and switches the triggers on again. ruleFor decides
 * per table whether it stays empty, takes the account's rows or is copied whole. The names of
 * switched-off triggers are kept in a table of the destination, from which restoreSwitchedTriggers
 * can finish an interrupted run. AccountTransfer and transferMonthToCalculation supply the two
 * databases.
 */
#include "transferdb.h"

#include "appcontext.h"
#include "platform/fbdb.h"
#include "textservices.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace transferdb {
namespace {

// Brings a name to the form the table lists below use: upper case, no blanks.
QString normal(const QString &name) { return RemoveSpaces(name).toUpper(); }

// A quoted identifier is case-sensitive in Firebird, so names must be passed exactly as the server
// gives them. A quote inside the name is doubled.
QString quoted(const QString &identifier)
{
    return '"' + QString(identifier).replace('"', QLatin1String("\"\"")) + '"';
}

struct TableInfo {
    QString name;           // as the server gives it
    QStringList columns;    // stored columns (computed ones are left out), in position order
};

// Collects the first column of a query that the caller has already opened. Names in the system
// tables are padded with blanks, hence the trimming.
QStringList readNames(fb::Query &q)
{
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.field(0).toString().trimmed();
    return out;
}

// Tables (not views, not system ones) with their stored columns.
QMap<QString, TableInfo> readTables(fb::Database &db, fb::Transaction &tr)
{
    // The join gives one row per column, and the map entry for a table is made at its first row.
    // Computed columns are left out because they cannot be inserted into.
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral(
        "select r.rdb$relation_name, rf.rdb$field_name "
        "from rdb$relations r "
        "join rdb$relation_fields rf on rf.rdb$relation_name = r.rdb$relation_name "
        "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
        "where coalesce(r.rdb$system_flag, 0) = 0 and r.rdb$view_source is null "
        "and f.rdb$computed_blr is null "
        "order by r.rdb$relation_name, rf.rdb$field_position"));
    q.open();
    QMap<QString, TableInfo> out;
    for (; !q.eof(); q.next()) {
        const QString t = q.field(0).toString().trimmed();
        TableInfo &info = out[t];
        info.name = t;
        info.columns << q.field(1).toString().trimmed();
    }
    return out;
}

// Pairs child -> parent of the foreign keys, so rows go in parents first.
QList<QPair<QString, QString>> readForeignKeys(fb::Database &db, fb::Transaction &tr)
{
    fb::Query q(&db, &tr);
    // rdb$const_name_uq names the primary or unique constraint a foreign key points to, and that
    // constraint's table is the parent. Working on constraints rather than columns gives one row
    // even for a key of several columns.
    q.setSql(QStringLiteral(
        "select rc.rdb$relation_name, pk.rdb$relation_name "
        "from rdb$relation_constraints rc "
        "join rdb$ref_constraints ref on ref.rdb$constraint_name = rc.rdb$constraint_name "
        "join rdb$relation_constraints pk on pk.rdb$constraint_name = ref.rdb$const_name_uq "
        "where rc.rdb$constraint_type = 'FOREIGN KEY'"));
    q.open();
    QList<QPair<QString, QString>> out;
    for (; !q.eof(); q.next())
        out << qMakePair(q.field(0).toString().trimmed(), q.field(1).toString().trimmed());
    return out;
}

// Name order, except that a referenced table comes before the tables that refer to it.
QStringList dependencyOrder(QStringList tables, const QList<QPair<QString, QString>> &fks)
{
    tables.sort();
    QHash<QString, QSet<QString>> parents;
    // A table that refers to itself would wait for itself for ever, and one that refers to a table
    // outside the list would wait for something that never comes, so both kinds of link are
    // dropped.
    for (const auto &fk : fks)
        if (fk.first != fk.second && tables.contains(fk.first) && tables.contains(fk.second))
            parents[fk.first] << fk.second;
    QStringList out;
    QSet<QString> done;
    while (out.size() < tables.size()) {
        bool progressed = false;
        for (const QString &t : std::as_const(tables)) {
            if (done.contains(t))
                continue;
            bool ready = true;
            for (const QString &p : parents.value(t))
                if (!done.contains(p))
                    ready = false;
            if (ready) {
                out << t;
                done << t;
                progressed = true;
                // The scan starts again from the first name after each table placed, which keeps
                // name order among those that are ready. With A referring to C, the tables A, B, C
                // come out as B, C, A.
                break;
            }
        }
        // Tables that merely depend on a cycle end up here too. This step places all that is left,
        // so the outer loop is sure to end.
        if (!progressed) // a cycle: the rest in name order
            for (const QString &t : std::as_const(tables))
                if (!done.contains(t)) {
                    out << t;
                    done << t;
                }
    }
    return out;
}

// wasActive is the reverse of the server's flag: rdb$trigger_inactive of 0, or null, means the
// trigger is on.
struct Trigger {
    QString name;
    bool wasActive;
};

QList<Trigger> readTriggers(fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select rdb$trigger_name, coalesce(rdb$trigger_inactive, 0) from rdb$triggers "
                            "where ((rdb$system_flag = 0) or (rdb$system_flag is null)) "
                            "order by rdb$trigger_name"));
    q.open();
    QList<Trigger> out;
    for (; !q.eof(); q.next())
        out << Trigger{q.field(0).toString().trimmed(), q.field(1).toInt() == 0};
    // Ends the transaction of the read, so that it is not still open when the caller goes on to
    // alter the triggers.
    q.transaction()->commit();
    return out;
}

QStringList readGenerators(fb::Database &db, fb::Transaction &tr)
{
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral("select rdb$generator_name from rdb$generators "
                            "where ((rdb$system_flag = 0) or (rdb$system_flag is null)) "
                            "order by rdb$generator_name"));
    q.open();
    return readNames(q);
}

// Asks the server which file is open, because two differently written connection strings may lead
// to the same one.
QString databaseFile(fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select mon$database_name from mon$database"));
    q.open();
    const QString name = q.field(0).toString().trimmed();
    q.transaction()->commit();
    return name;
}

// Switches the listed triggers on or off, each in its own committed statement
// (a trigger's state changes for the data only once it is committed).
void setTriggers(fb::Database &dest, const QStringList &names, bool active)
{
    // Stops at the first trigger that fails; those before it are already committed in their new
    // state.
    for (const QString &t : names)
        fb::executeDdl(dest, QStringLiteral("ALTER TRIGGER %1 %2").arg(quoted(t), active ? "ACTIVE" : "INACTIVE"));
}

// The destination's record of the triggers a transfer switched off: written
// and committed before the first goes off, cleared once all are on again.
const QString kSwitchRecord = QStringLiteral("T_TRIGGER_SWITCHED_OFF");

// The names go in within one transaction. "Update or insert" refreshes the row of a name already
// recorded instead of adding a second one.
void recordSwitch(fb::Database &dest, const QStringList &names)
{
    fb::Transaction tr(&dest);
    fb::inTransaction(tr, [&] {
        fb::Query q(&dest, &tr);
        q.setSql(QStringLiteral("update or insert into T_TRIGGER_SWITCHED_OFF (TRIGGER_NAME, SWITCHED_AT) "
                                "values (?, current_timestamp) matching (TRIGGER_NAME)"));
        for (const QString &n : names) {
            q.setParam(0, n);
            q.exec();
        }
    });
}

// Deletes the whole record, not just this run's names, so it may be called only when all recorded
// triggers that still exist are on again.
void clearSwitchRecord(fb::Database &dest)
{
    fb::execute(dest, QStringLiteral("delete from T_TRIGGER_SWITCHED_OFF"));
}

} // namespace

QStringList switchedOffTriggers(fb::Database &dest)
{
    fb::Query q(&dest);
    q.setSql(QStringLiteral("select trim(TRIGGER_NAME) from T_TRIGGER_SWITCHED_OFF order by 1"));
    q.open();
    const QStringList out = readNames(q);
    q.transaction()->commit();
    return out;
}

// Returns true when the record held any names, even if none of those triggers exists any more. An
// error on the way leaves the record in place, because it is cleared last.
bool restoreSwitchedTriggers(fb::Database &dest)
{
    const QStringList recorded = switchedOffTriggers(dest);
    if (recorded.isEmpty())
        return false;
    // A trigger dropped since is no longer there to switch on.
    QSet<QString> existing;
    // ALTER TRIGGER on a dropped trigger would fail, and the record could then never be cleared.
    for (const Trigger &t : readTriggers(dest))
        existing.insert(t.name);
    QStringList names;
    for (const QString &n : recorded)
        if (existing.contains(n))
            names << n;
    setTriggers(dest, names, true);
    clearSwitchRecord(dest);
    return true;
}

// False means either that nothing was recorded or that switching on failed. Exceptions other than
// fb::Error still reach the caller.
bool restoreSwitchedTriggersQuietly(fb::Database &dest)
{
    try {
        return restoreSwitchedTriggers(dest);
    } catch (const fb::Error &) {
        // The next transfer or start tries again.
        return false;
    }
}

// Tables whose rows are deleted in the destination and not copied from the source. The names must
// be written as normal() returns them, or ruleFor will not find them and the table will be copied
// whole.
const QStringList &emptiedTables()
{
    static const QStringList names = {
        "S_STREET", "T_ADRES", "T_ADRES_HARAKTER", "T_ASSIST", "T_ASSIST_RS", "T_CONTROLORG", "T_CTPT",
        "T_DOCLG", "T_DOCUDLICHNOSTT", "T_LGOPLAT", "T_LGOPLAT_LS", "T_LG_DOCLGS", "T_LG_LEGEND", "T_LG_OPLAT",
        "T_LG_SALDO_IN", "T_LG_SALDO_IN_LS", "T_LG_SALDO_OUT", "T_MDNACH", "T_NACH", "T_NUMLS_KOMNAT",
        "T_OPLLG", "T_OSNOV", "T_OTBOR", "T_OTBORLS_REPORT", "T_OTBORUSL", "T_PAY_REESTR", "T_PER_LS",
        "T_POSTAVSHIKT", "T_POSTAVSHIKTUSL", "T_PROPIS", "T_RNACH", "T_SHETCHIKGROUP", "T_SHGROUPUSLUG",
        "T_SHVV", "T_SPRAVKI", "T_SPRAVKI_ADDDELG", "T_SPRAVKI_GILEC", "T_SPRAVKI_RASHET", "T_SPRAVKI_USLUG",
        "T_STAVKI_ARHIV", "T_SUBSIDPER", "T_SUBSIDPERLS", "T_SUBSID_NACH", "T_SUBSID_OPLAT", "T_SUBSID_SALDO_IN",
        "T_SUBSID_SALDO_IN_LS", "T_SUBSID_SALDO_OUT", "T_SUBSNACHLS", "T_SUBSOPLATLS", "T_USER", "T_USERS",
        "T_USERSSESION", "T_USLUGPOST", "T_VVODT", "VS_GILEC", "VS_LG", "VS_LGOTU", "T_KOPLATEOPLAT_BUFFER",
        "T_KOPLATE_BUFFER", "T_LGPOTERIFULL_CENT", "T_LS_BUFFER", "T_NESDETI", "T_OBMENPASP", "T_PENI_BUFFER",
        "T_PENI_NACH_BUFFER", "T_PERERBRSALDO"};
    return names;
}

// For each table that holds rows of many accounts, the column with the account's number;
// transferAccount selects on it. The names follow the same spelling rule as in emptiedTables.
const QMap<QString, QString> &accountTables()
{
    static const QMap<QString, QString> tables = {
        {"T_DOLI", "DOLI_NOMLS_ID"},
        {"T_GILEC", "GILEC_NOMLS_ID"},
        {"T_LGOTU", "LGOTU_NOMLS_ID"},
        {"T_LGOTUDOLI", "LGOTUDOLI_NOMLS_ID"},
        {"T_LGOTUKU", "LGOTUKU_NOMLS_ID"},
        {"T_LGPOTERIFULL", "LGPOTERIFULL_NOMLS_ID"},
        {"T_LGPOTERIFULLPER", "LGPOTERIFULLPER_NOMLS_ID"},
        {"T_LS", "LS_NPP"},
        {"T_LS_USLUG", "LS_USLUG_NOMLS_ID"},
        {"T_NACHFULL", "NACHFULL_NOMLS_ID"},
        {"T_NACHFULLPER", "NACHFULLPER_NOMLS_ID"},
        {"T_NACHPERDOLA", "NACHPERDOLA_NOMLS_ID"},
        {"T_NACHPERRUK", "NACHPERRUK_NOMLS_ID"},
        {"T_OPLAT", "OPLAT_NOMLS_ID"},
        {"T_OPLATLS", "OPLATLS_NOMLS_ID"},
        {"T_SALDO_IN", "SALDO_IN_NOMLS_ID"},
        {"T_SALDO_IN_LS", "SALDO_IN_LS_NOMLS_ID"},
        {"T_SALDO_OUT", "SALDO_OUT_NOMLS_ID"},
    };
    return tables;
}

// The list of emptied tables is looked at first, and a table in neither list is copied whole.
// keyColumn may be null and is written just for Rule::Account; otherwise it keeps what the caller
// had in it.
Rule ruleFor(const QString &tableName, QString *keyColumn)
{
    const QString n = normal(tableName);
    if (emptiedTables().contains(n))
        return Rule::LeaveEmpty;
    const auto it = accountTables().constFind(n);
    if (it != accountTables().constEnd()) {
        if (keyColumn)
            *keyColumn = it.value();
        return Rule::Account;
    }
    return Rule::Whole;
}

QString stampLine(const QString &what, const QDateTime &when)
{
    // Both calls to arg take their texts together, so a percent sign with a number inside `what`
    // is not mistaken for a place to fill.
    return QStringLiteral("%1: дата %2 время %3")
        .arg(what, when.date().toString(QStringLiteral("dd.MM.yyyy")), when.time().toString(QStringLiteral("HH:mm:ss")));
}

// The rows are replaced, not merged: afterwards the destination's account tables hold this account
// alone. Both databases are closed on return, also after an error, so a caller that needs them
// must open them again.
void transferAccount(fb::Database &source, fb::Database &dest, qint64 accountId, const Options &opt)
{
    dbadmin::Progress none;
    // A plain Progress takes the calls when the caller gave none, so the code below needs no null
    // checks.
    dbadmin::Progress &progress = opt.progress ? *opt.progress : none;
    auto log = [&](const QString &what) {
        if (opt.log)
            opt.log(stampLine(what, QDateTime::currentDateTime()));
    };
    // Tells the caller which point has been reached: "recorded", "off", "copied" or "on". An
    // exception thrown by the callback is handled like a failure at that point.
    auto step = [&](const char *name) {
        if (opt.midway)
            opt.midway(QString::fromLatin1(name));
    };
    // Both connections end closed, as the callers expect, whatever happens.
    struct Closer {
        // Declared before the transactions, so it is destroyed after them and the databases close
        // last. Errors from close are swallowed because an exception leaving a destructor would
        // end the program.
        fb::Database &a, &b;
        ~Closer()
        {
            for (fb::Database *d : {&a, &b})
                try {
                    d->close();
                } catch (...) {
                }
        }
    } closer{source, dest};

    if (accountId == 0)
        throw fb::Error(QStringLiteral("Перенос данных: не задан лицевой счёт"));
    source.open();
    dest.open();
    // With a single file on both sides, the deletes below would empty the source itself.
    if (databaseFile(source) == databaseFile(dest))
        throw fb::Error(QStringLiteral("Перенос данных: база источник и база приемник — один и тот же файл %1")
                            .arg(databaseFile(dest)));

    // Everything is read and checked before the destination is touched.
    fb::Transaction srcTr(&source, {QStringLiteral("concurrency"), QStringLiteral("read"), QStringLiteral("nowait")});
    // A snapshot transaction that fails at once on a lock conflict instead of waiting. Its first
    // use is the deletes, after the trigger changes have been committed.
    fb::Transaction dstTr(&dest, {QStringLiteral("concurrency"), QStringLiteral("write"), QStringLiteral("nowait")});
    const QMap<QString, TableInfo> srcTables = readTables(source, srcTr);
    QMap<QString, TableInfo> dstTables;
    QStringList srcGens, dstGens;
    QList<QPair<QString, QString>> fks;
    {
        // The destination's structure is read in a short transaction of its own, finished before
        // any trigger is altered.
        fb::Transaction metaTr(&dest, {QStringLiteral("read_committed"), QStringLiteral("read")});
        dstTables = readTables(dest, metaTr);
        dstGens = readGenerators(dest, metaTr);
        fks = readForeignKeys(dest, metaTr);
        metaTr.commit();
    }
    srcGens = readGenerators(source, srcTr);

    // Tables both have, matched by their names as the servers give them;
    // the destination's record of switched triggers is its own.
    QStringList common;
    // Tables found in just one of the databases are left alone. Were the switch record among the
    // common ones, the copy would empty it while the run still depends on it.
    for (auto it = srcTables.cbegin(); it != srcTables.cend(); ++it)
        if (dstTables.contains(it.key()) && it.key() != kSwitchRecord)
            common << it.key();
    for (const QString &t : std::as_const(common)) {
        const QStringList &dstCols = dstTables[t].columns;
        // Columns that exist in the destination alone are allowed; the inserts do not name them,
        // so they get their default or null.
        for (const QString &c : srcTables[t].columns)
            if (!dstCols.contains(c))
                throw fb::Error(QStringLiteral("Перенос данных: в базе приемнике в таблице %1 нет поля %2").arg(t, c));
        QString key;
        // ruleFor fills `key` before the second condition reads it. Found here, a missing account
        // column stops the run before anything is changed.
        if (ruleFor(t, &key) == Rule::Account && !srcTables[t].columns.contains(key))
            throw fb::Error(QStringLiteral("Перенос данных: в таблице %1 нет поля счёта %2").arg(t, key));
    }
    // Generators that exist in the destination alone are no obstacle and keep their values.
    for (const QString &g : std::as_const(srcGens))
        if (!dstGens.contains(g))
            throw fb::Error(QStringLiteral("Перенос данных: в базе приемнике нет генератора %1").arg(g));
    // The foreign keys come from the destination, since its constraints are the ones that check
    // the deletes and inserts.
    const QStringList order = dependencyOrder(common, fks);

    // Triggers that are on go off for the copy and come back on afterwards,
    // also when the copy fails; those that were off stay off. Which ones is
    // recorded in the destination first, so that whatever ends this process
    // halfway, the next transfer (here, just below) or the program's next
    // start switches them on again.
    restoreSwitchedTriggers(dest);
    // Has to be read after the restore above: triggers left off by an interrupted run would
    // otherwise look as if they were meant to be off, and would stay so.
    QStringList switched;
    for (const Trigger &t : readTriggers(dest))
        if (t.wasActive)
            switched << t.name;
    // The record is cleared last. If the process ends or a statement fails before that, the names
    // are still there for restoreSwitchedTriggers.
    auto triggersBack = [&] {
        setTriggers(dest, switched, true);
        step("on");
        clearSwitchRecord(dest);
    };
    try {
        recordSwitch(dest, switched);
        step("recorded");
        setTriggers(dest, switched, false);
        step("off");
    } catch (...) {
        // Some triggers may already be off, so all are switched on again. A failure in doing so is
        // dropped in favour of the first error, and what was recorded stays for a later restore.
        try {
            triggersBack();
        } catch (...) {
        }
        throw;
    }
    log(QStringLiteral("Отключены тригеры в базе приемнике"));

    try {
        log(QStringLiteral("Начало переноса данных из базы источника в базу приемник"));
        // Children are emptied before the tables they refer to.
        for (int i = order.size() - 1; i >= 0; --i) {
            // Emptying covers all common tables whatever their rule, so a table marked LeaveEmpty
            // is finished after this step.
            fb::Query del(&dest, &dstTr);
            del.setSql(QStringLiteral("delete from %1").arg(quoted(order[i])));
            try {
                del.exec();
            } catch (const fb::Error &e) {
                throw fb::Error(QStringLiteral("Перенос данных: таблица %1 не очищена: %2").arg(order[i], e.message()));
            }
        }
        int done = 0;
        for (const QString &t : order) {
            progress.showText(QStringLiteral("Перенос таблицы %1 (%2 из %3)").arg(t).arg(done + 1).arg(order.size()));
            // Positions run from 0 to the number of tables less one: of three tables, the last
            // shows "3 из 3" at position 2 of 2. Tables left empty are counted too, as this comes
            // before their `continue`.
            progress.setPosition(done++, order.size() - 1);
            QString key;
            const Rule rule = ruleFor(t, &key);
            if (rule == Rule::LeaveEmpty)
                continue;
            // One column list serves both the select and the insert, so value number c of a row
            // belongs to parameter number c, even when the destination orders its columns
            // differently.
            const QStringList &cols = srcTables[t].columns;
            QStringList quotedCols, marks;
            for (const QString &c : cols) {
                quotedCols << quoted(c);
                marks << QStringLiteral("?");
            }
            fb::Query sel(&source, &srcTr);
            QString sql = QStringLiteral("select %1 from %2").arg(quotedCols.join(QStringLiteral(", ")), quoted(t));
            // For T_DOLI the select ends in: where "DOLI_NOMLS_ID" = ?, with the account number
            // bound below.
            if (rule == Rule::Account)
                sql += QStringLiteral(" where %1 = ?").arg(quoted(key));
            sel.setSql(sql);
            if (rule == Rule::Account)
                sel.setParam(0, fb::Value(accountId));
            fb::Query ins(&dest, &dstTr);
            ins.setSql(QStringLiteral("insert into %1 (%2) values (%3)")
                           .arg(quoted(t), quotedCols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
            try {
                sel.open();
                // The insert's text is set once per table; each row just binds new values and runs
                // it again.
                for (int r = 0; r < sel.rowCount(); ++r) {
                    for (int c = 0; c < cols.size(); ++c)
                        ins.setParam(c, sel.value(r, c));
                    ins.exec();
                }
            } catch (const fb::Error &e) {
                throw fb::Error(QStringLiteral("Перенос данных: таблица %1 не перенесена: %2").arg(t, e.message()));
            }
        }
        // Generators: 64-bit values, carried exactly.
        for (const QString &g : std::as_const(srcGens)) {
            fb::Query val(&source, &srcTr);
            // A step of 0 reads the generator without moving it, and rdb$database is used because
            // it has exactly one row.
            val.setSql(QStringLiteral("select gen_id(%1, 0) from rdb$database").arg(quoted(g)));
            val.open();
            const qint64 v = val.field(0).toInt();
            fb::Query set(&dest, &dstTr);
            set.setParamCheck(false);
            // SET GENERATOR takes a literal number, not a parameter, so the value is written into
            // the text.
            set.setSql(QStringLiteral("set generator %1 to %2").arg(quoted(g)).arg(v));
            try {
                set.exec();
            } catch (const fb::Error &e) {
                throw fb::Error(QStringLiteral("Перенос данных: генератор %1 не установлен: %2").arg(g, e.message()));
            }
        }
        // Deletes, inserts and generator statements share this one transaction, so the destination
        // never shows committed tables that are emptied but not yet filled.
        dstTr.commit();
        srcTr.commit();
        step("copied");
        progress.close();
        log(QStringLiteral("Окончание переноса генераторов из базы источника в базу приемник"));
    } catch (...) {
        progress.close();
        // Rolled back before the triggers are altered, which brings back the deleted rows if the
        // failure came before the commit.
        fb::rollbackQuietly(dstTr);
        fb::rollbackQuietly(srcTr);
        try {
            triggersBack();
        } catch (const fb::Error &e) {
            // Both faults matter: the copy's and the triggers' that stayed off.
            throw fb::Error(QStringLiteral("Перенос данных прерван, и тригеры базы приемника не включены снова: %1")
                                .arg(e.message()));
        }
        throw;
    }
    // Runs after the commit: an error here reaches the caller although the data has been copied,
    // and the names stay recorded for the next restore.
    triggersBack();
    log(QStringLiteral("Включены тригеры в базе приемнике"));
}

// Log lines of an earlier run are dropped, then each new line is kept in logLines and passed to
// onLog if one is set. Both databases are closed when this returns or throws.
void AccountTransfer::TransferDatabase()
{
    if (!IBDatabaseOldModel || !IBDatabaseNewModel)
        throw fb::Error(QStringLiteral("Перенос данных: не заданы базы источник и приемник"));
    logLines.clear();
    Options opt;
    opt.progress = progress;
    opt.log = [this](const QString &line) {
        logLines << line;
        if (onLog)
            onLog(line);
    };
    transferAccount(*IBDatabaseOldModel, *IBDatabaseNewModel, TransferAccountId, opt);
}

QString monthArchiveName(const dblist::ConnectionTarget &t, const QString &dbFolder, int year, int month)
{
    // The month is written without a leading zero and the year with four digits: March 2024 gives
    // "32024.gdb", December "122024.gdb".
    const QString file = QStringLiteral("%1%2.gdb").arg(month).arg(year, 4, 10, QLatin1Char('0'));
    if (t.connectionKind == QLatin1String("NET"))
        return t.connectionPrefix + file;
    return QDir(dbFolder).filePath(file);
}

// Copies one account from a month's archive into the database that IBDatabaseArhive points to. It
// works over two connections of its own, with the parameters of the program's connections.
void transferMonthToCalculation(int year, int month, qint64 accountId, const Options &opt)
{
    AppContext &a = app();
    const QString archive = monthArchiveName(a.connection, a.DbFolder, year, month);
    // A NET archive may lie on another machine where its path cannot be checked from here; if it
    // is missing, that shows when the source is opened.
    if (a.connection.connectionKind != QLatin1String("NET") && !QFileInfo(archive).isFile())
        throw fb::Error(QStringLiteral("Отсутствует архив месяца: %1").arg(QDir::toNativeSeparators(archive)));
    fb::Database source(archive);
    fb::Database dest(a.IBDatabaseArhive.databaseName());
    source.setParams(a.IBDatabase1.params());
    dest.setParams(a.IBDatabaseArhive.params());
    const bool wasOpen = a.IBDatabaseArhive.isOpen();
    // The program's own connection to the destination is closed while triggers are altered and
    // tables replaced. On both ways out it is opened again, but just if it was open before.
    a.IBDatabaseArhive.close();
    try {
        transferAccount(source, dest, accountId, opt);
    } catch (...) {
        if (wasOpen)
            a.IBDatabaseArhive.open();
        throw;
    }
    if (wasOpen)
        a.IBDatabaseArhive.open();
}

} // namespace transferdb
