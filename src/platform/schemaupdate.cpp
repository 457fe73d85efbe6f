#include "schemaupdate.h"

#include "attachments.h"
#include "fbdb.h"
#include "grants.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace schema {
namespace {

const QString kRoot = QStringLiteral(":/db");
const QString kVersionFile = QStringLiteral(":/db/common/s00a_schema_version.sql");

QVector<QVector<fb::Value>> rows(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
{
    fb::Query q(&db);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params.at(i));
    QVector<QVector<fb::Value>> out;
    q.openEach([&](const QVector<fb::Value> &row) { out << row; });
    q.transaction()->commit();
    return out;
}

bool hasTable(fb::Database &db, const QString &table)
{
    return !rows(db, QStringLiteral("select 1 from rdb$relations where rdb$relation_name = ?"), {table}).isEmpty();
}

bool hasColumn(fb::Database &db, const QString &table, const QString &column)
{
    return !rows(db, QStringLiteral("select 1 from rdb$relation_fields where rdb$relation_name = ? "
                                    "and rdb$field_name = ?"),
                 {table, column})
                .isEmpty();
}

QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw fb::Error(QStringLiteral("Не читается файл схемы %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

QString fileOf(const QString &name) { return name.section(QRegularExpression(QStringLiteral("[/\\\\:]")), -1); }

// The statements that drop the update's hold of `db`, where it has one
// (defined with the hold, below).
QStringList holdDrops(fb::Database &db);

// Runs `statements` and, when given, `record` (with its parameters) in one
// transaction; a failure names the statement.
void runInOneTransaction(fb::Database &db, const QStringList &statements, const QString &record,
                         const QList<fb::Value> &params, const QString &where)
{
    fb::Transaction tr(&db);
    tr.start();
    QString current;
    try {
        // Each statement in one round to the engine: a round costs more than
        // a drop, through a server.
        for (const QString &stmt : statements) {
            current = stmt;
            tr.executeImmediate(stmt);
        }
        if (!record.isEmpty()) {
            current = record;
            fb::Query q(&db, &tr);
            q.setSql(record);
            for (int i = 0; i < params.size(); ++i)
                q.setParam(i, params.at(i));
            q.exec();
        }
        tr.commit();
    } catch (const fb::Error &e) {
        fb::rollbackQuietly(tr);
        throw fb::Error(QStringLiteral("%1: %2\n%3").arg(where, e.message(), current.left(400)), e.gdsCode(),
                        e.sqlCode());
    }
    db.releasePrepared();
}

// Runs DDL statements in one transaction.
void runTogether(fb::Database &db, const QStringList &statements, const QString &where)
{
    if (!statements.isEmpty())
        runInOneTransaction(db, statements, QString(), {}, where);
}

// Makes the version table of a database made before versions were kept,
// from the file a new database gets it from; the row comes in a transaction
// of its own (a table is usable once its creation is committed).
void ensureVersionTable(fb::Database &db, const QString &kind)
{
    if (!hasTable(db, QStringLiteral("T_SCHEMA_VERSION"))) {
        const QStringList statements = splitStatements(readText(kVersionFile));
        fb::Transaction tr(&db);
        tr.start();
        try {
            for (const QString &stmt : statements) {
                fb::Query q(&db, &tr);
                q.setParamCheck(false);
                q.setSql(stmt);
                q.exec();
            }
            tr.commit();
        } catch (...) {
            fb::rollbackQuietly(tr);
            throw;
        }
        db.releasePrepared();
    } else {
        // A table made by an older version lacks the columns added since:
        // they are added from the same file, nullable, at its end.
        static const QRegularExpression column(QStringLiteral("^\\s+(SCHEMA_VERSION_\\w+)\\s+([^,]+?),?\\s*$"),
                                               QRegularExpression::MultilineOption);
        QStringList add;
        auto it = column.globalMatch(readText(kVersionFile));
        while (it.hasNext()) {
            const auto m = it.next();
            if (!hasColumn(db, QStringLiteral("T_SCHEMA_VERSION"), m.captured(1)))
                add << QStringLiteral("ALTER TABLE T_SCHEMA_VERSION ADD %1 %2").arg(m.captured(1), m.captured(2));
        }
        runTogether(db, add, QStringLiteral("T_SCHEMA_VERSION"));
    }
    if (rows(db, QStringLiteral("select 1 from T_SCHEMA_VERSION")).isEmpty()) {
        const DatabaseVersion v = databaseVersion(db, kind);
        if (v.version == 0)
            throw fb::Error(v.problem);
        fb::execute(db, QStringLiteral("insert into T_SCHEMA_VERSION (SCHEMA_VERSION_NUMBER, SCHEMA_VERSION_MADE) "
                                       "values (?, 0)"),
                    {v.version});
    }
}

// Forced writes are off while a database's steps run and its code is made
// again: some eight hundred statements, each committed on its own (a
// procedure is known to the next only once committed), and the steps'
// several commits each, every one waiting on the disk twice otherwise, and
// through a server as much. The version row says so before the switch
// (SCHEMA_VERSION_FORCED_WRITES, committed while they are still on):
// whoever finishes the update, after a kill the next open, switches them on
// again, then clears it.
//
// The engine switches by closing the file and opening it again beneath
// whatever else it is doing with it: the collection of the versions the
// dropped code left, the cleanup of a killed program's attachments, another
// attachment's work. A page written at that moment fails ("Invalid
// argument"), and the update with it. So the switch is made on a file the
// engine has no other work on: once no other attachment is left (a killed
// holder's go when the server notices), the holder's own attachment is
// closed for it (the engine shuts the database down with its last one) and
// the switch goes through an attachment of the holder's (the hold lets it
// in, and keeps everyone else out meanwhile), locally or through the server.
class CachedWrites {
public:
    CachedWrites(fb::Database &db, const Progress &progress) : m_name(db.databaseName()), m_progress(progress)
    {
        if (!rows(db, QStringLiteral("select 1 from T_SCHEMA_VERSION where SCHEMA_VERSION_FORCED_WRITES = 1")).isEmpty()) {
            m_switched = true; // a cut update switched them off
            return;
        }
        const auto r = rows(db, QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE"));
        if (r.isEmpty() || r.first().at(0).toInt() != 1)
            return;
        // Another attachment still there: the code is made with them on,
        // slower, not wrong.
        if (!othersGone(db))
            return;
        fb::execute(db, QStringLiteral("update T_SCHEMA_VERSION set SCHEMA_VERSION_FORCED_WRITES = 1"));
        try {
            switchAlone(db, false);
            m_switched = true;
        } catch (const fb::Error &) {
            // On as they were: slower, not wrong.
            fb::execute(db, QStringLiteral("update T_SCHEMA_VERSION set SCHEMA_VERSION_FORCED_WRITES = null"));
        }
    }
    // Forced writes on again (a local file's pages written out first), the
    // row cleared. Throws when they cannot be switched on: the row keeps
    // saying so for the next run. An attachment that outlives the wait does
    // not keep them off: the file must write through again.
    void restore(fb::Database &db)
    {
        if (!m_switched)
            return;
        othersGone(db);
        switchAlone(db, true);
        if (!fb::Database::isRemoteName(m_name))
            syncFile(m_name);
        fb::execute(db, QStringLiteral("update T_SCHEMA_VERSION set SCHEMA_VERSION_FORCED_WRITES = null"));
        m_switched = false;
    }

private:
    // Waits a while for the database's other attachments to go, saying so;
    // whether they did. The engine's own (collector, cache writer) do not
    // count.
    bool othersGone(fb::Database &db)
    {
        const QString others = QStringLiteral(
            "select count(*) from mon$attachments where mon$attachment_id <> current_connection "
            "and coalesce(mon$system_flag, 0) = 0");
        QDeadlineTimer deadline(kOthersWaitMs);
        for (bool told = false;; told = true) {
            if (rows(db, others).first().at(0).toInt() == 0)
                return true;
            if (deadline.hasExpired())
                return false;
            if (!told && m_progress)
                m_progress(QStringLiteral("%1: ожидание, пока закроются другие подключения к базе данных")
                               .arg(fileOf(m_name)));
            QThread::msleep(100);
        }
    }
    // The holder's attachment is open again afterwards, whatever happened.
    void switchAlone(fb::Database &db, bool on)
    {
        db.releasePrepared();
        db.close();
        try {
            setForcedWrites(m_name, on);
        } catch (...) {
            db.open();
            throw;
        }
        db.open();
    }
    static void syncFile(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    static constexpr int kOthersWaitMs = 30000;
    QString m_name;
    Progress m_progress;
    bool m_switched = false;
};

struct CodeObject {
    QString name;
    QString dropWord; // PROCEDURE, FUNCTION, VIEW, EXCEPTION
};

} // namespace

void sideBySide(int count, const std::function<void(int)> &work)
{
    std::vector<std::thread> threads;
    for (int i = 1; i < count; ++i)
        threads.emplace_back(work, i);
    if (count > 0)
        work(0);
    for (std::thread &t : threads)
        t.join();
}

namespace {
// The data layer names the program with its schema version at attachment.
const bool g_versionRegistered = [] {
    fb::setSchemaVersionSource(&programVersion);
    return true;
}();
} // namespace

int programVersion()
{
    static const int version = [] {
        int v = 0;
        for (const QString &kind : {QStringLiteral("main"), QStringLiteral("nach")})
            for (const StepFile &s : upgradeSteps(kind))
                v = std::max(v, s.number);
        return v;
    }();
    return version;
}

QList<KnownVersion> knownOlderVersions()
{
    // The hashes of the schema files of the versions kept before versions
    // were numbered (tests/fixtures/schema/v<N> holds their files; a test
    // checks each hash against them).
    return {{1, QStringLiteral("57a2c45c146d")}, {2, QStringLiteral("931bf9ca59d2")}};
}

int versionOfHash(const QString &hash)
{
    for (const KnownVersion &k : knownOlderVersions())
        if (k.hash == hash)
            return k.version;
    return 0;
}

QList<StepFile> upgradeSteps(const QString &kind, const QString &root)
{
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)_\\w+\\.sql$"));
    QList<StepFile> out;
    const QDir dir(root + QStringLiteral("/upgrade/") + kind);
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        const auto m = numbered.match(name);
        if (!m.hasMatch())
            throw fb::Error(QStringLiteral("Шаг обновления схемы без номера: %1").arg(dir.filePath(name)));
        out << StepFile{m.captured(1).toInt(), name, dir.filePath(name)};
    }
    return out;
}

void recordMadeVersion(fb::Database &db)
{
    fb::execute(db, QStringLiteral("insert into T_SCHEMA_VERSION (SCHEMA_VERSION_NUMBER, SCHEMA_VERSION_MADE) "
                                   "values (?, ?)"),
                {programVersion(), programVersion()});
}

DatabaseVersion databaseVersion(fb::Database &db, const QString &kind)
{
    DatabaseVersion out;
    const QString mark = databaseMark(db);
    const QString prefix = QStringLiteral("domschet %1 ").arg(kind);
    if (!mark.startsWith(prefix)) {
        out.problem = QStringLiteral("Файл базы данных создан не до конца или не программой: %1").arg(db.databaseName());
        out.unmarked = true;
        return out;
    }
    if (hasTable(db, QStringLiteral("T_SCHEMA_VERSION"))) {
        const auto r = rows(db, QStringLiteral("select SCHEMA_VERSION_NUMBER, coalesce(SCHEMA_VERSION_TARGET, 0) "
                                               "from T_SCHEMA_VERSION"));
        if (!r.isEmpty()) {
            out.version = int(r.first().at(0).toInt());
            out.target = int(r.first().at(1).toInt());
            if (hasColumn(db, QStringLiteral("T_SCHEMA_VERSION"), QStringLiteral("SCHEMA_VERSION_BACKUP")))
                out.backup = rows(db, QStringLiteral("select coalesce(SCHEMA_VERSION_BACKUP, '') from T_SCHEMA_VERSION"))
                                 .first()
                                 .at(0)
                                 .toString();
            return out;
        }
    }
    // Made before versions were kept, or the update that makes the table was
    // cut before its row: the hash of the mark tells the version.
    out.version = versionOfHash(mark.mid(prefix.size()).trimmed());
    if (out.version == 0)
        out.problem = QStringLiteral("Файл базы данных %1 создан версией программы, которую эта программа не знает "
                                     "(отметка «%2»); его обновление невозможно.")
                          .arg(db.databaseName(), mark);
    return out;
}

QList<SetDatabase> setDatabases(const QString &mainName, const QString &chargesName, const QString &calcName)
{
    return {{mainName, QStringLiteral("main")}, {chargesName, QStringLiteral("nach")}, {calcName, QStringLiteral("main")}};
}

SetVersion setVersion(const QList<SetDatabase> &dbs)
{
    // The databases are read at once, each through an attachment of its own
    // on a thread of its own (an attachment to a server waits mostly on the
    // rounds of its login), and judged in the set's order.
    struct Seen {
        DatabaseVersion version;
        QString hold; // the sentence of a hold it carries, "-" for one without
        std::optional<fb::Error> error;
    };
    std::vector<Seen> seen(static_cast<size_t>(dbs.size()));
    auto read = [&](int i) {
        Seen &s = seen[size_t(i)];
        try {
            fb::Database db(dbs.at(i).name);
            db.open();
            s.version = databaseVersion(db, dbs.at(i).kind);
            if (hasHold(db)) {
                s.hold = holdSentence(db);
                if (s.hold.isEmpty())
                    s.hold = QStringLiteral("-");
            }
        } catch (const fb::Error &e) {
            s.error = e;
        }
    };
    sideBySide(int(dbs.size()), read);
    SetVersion out;
    bool first = true;
    for (int i = 0; i < dbs.size(); ++i) {
        const SetDatabase &d = dbs.at(i);
        const DatabaseVersion &v = seen[size_t(i)].version;
        if (out.leftHold.isEmpty())
            out.leftHold = seen[size_t(i)].hold;
        if (const std::optional<fb::Error> &error = seen[size_t(i)].error) {
            const fb::Error &e = *error;
            // A set of a newer version turns this program away itself,
            // naming its version.
            static const QRegularExpression newerCheck(
                QStringLiteral("E_PROGRAM_OLDER_THAN_SET\\s*\\n.*\\(версия схемы (\\d+)\\)"));
            const auto m = newerCheck.match(e.message());
            if (m.hasMatch()) {
                out.newest = std::max(out.newest, m.captured(1).toInt());
                out.version = first ? out.newest : out.version;
                return out;
            }
            const QString refused = attachmentRefusal(e);
            out.problem = refused.isEmpty()
                ? QStringLiteral("Файл базы данных не открывается: %1\n%2").arg(d.name, e.message())
                : refused;
            out.held = e.message().contains(kHoldName);
            return out;
        }
        if (!v.problem.isEmpty()) {
            out.problem = v.problem;
            out.unmarked = v.unmarked;
            return out;
        }
        out.version = first ? v.version : std::min(out.version, v.version);
        // An update under way to a version above the program's is a newer
        // set's: only that version's program may finish it.
        const int highest = std::max(v.version, v.target);
        out.newest = first ? highest : std::max(out.newest, highest);
        out.interrupted = out.interrupted || v.target != 0;
        first = false;
    }
    return out;
}

QString newerSetText(int setVersion)
{
    return QStringLiteral("База данных создана более новой версией программы (версия %1, программа — версия %2); "
                          "обновите программу.")
        .arg(setVersion)
        .arg(programVersion());
}

QString olderSetText(int setVersion)
{
    return QStringLiteral("База данных создана более старой версией программы (версия схемы %1, программе нужна "
                          "версия %2). Обновить базы данных? Перед обновлением делается резервная копия трех баз "
                          "данных; на время обновления с базами не должен работать никто другой.")
        .arg(setVersion)
        .arg(programVersion());
}

namespace {

// The code dropped and made again with forced writes off (`cached`), then
// on again.
void remakeCode(fb::Database &db, const QString &kind, const StepHook &hook, const Progress &progress,
                CachedWrites &cached)
{
    const QString file = fileOf(db.databaseName());
    // The rights on the code go with it: written down first, given again below.
    grants::keepBeforeRemake(db);
    if (progress)
        progress(QStringLiteral("%1: удаление процедур и триггеров").arg(file));
    // Triggers first: nothing depends on them. A check constraint's own
    // triggers belong to its table.
    // Each round's drops go in one transaction: nothing in a round depends
    // on another of it, and a commit per object made the update wait on the
    // disk a thousand times.
    // A table's generated key trigger and procedures that are already as
    // they would be made stay (nothing but their table and generator is in
    // them): made again they cost the update a thousand definitions and
    // their rights. A name the code now writes by hand goes.
    const QStringList keptList = generatedObjectsAsMade(db, codeObjectNames(kRoot, kind));
    const QSet<QString> kept(keptList.cbegin(), keptList.cend());
    QStringList drops;
    for (const auto &r : rows(db, QStringLiteral(
                                      "select trim(rdb$trigger_name) from rdb$triggers where coalesce(rdb$system_flag, 0) = 0 "
                                      "and rdb$trigger_name not in (select rdb$trigger_name from rdb$check_constraints) "
                                      "and rdb$trigger_name <> 'DOMSCHET_HOLD'")))
        if (!kept.contains(r.at(0).toString()))
            drops << QStringLiteral("DROP TRIGGER %1").arg(r.at(0).toString());
    runTogether(db, drops, file);
    // Then, round by round, whatever no remaining code depends on.
    const QString remaining = QStringLiteral(
        "select o.n, o.w from ("
        " select trim(rdb$procedure_name) n, 'PROCEDURE' w, 5 t from rdb$procedures"
        "  where coalesce(rdb$system_flag, 0) = 0 and rdb$package_name is null"
        " union all select trim(rdb$function_name), 'FUNCTION', 15 from rdb$functions"
        "  where coalesce(rdb$system_flag, 0) = 0 and rdb$package_name is null"
        " union all select trim(rdb$relation_name), 'VIEW', 1 from rdb$relations"
        "  where rdb$view_blr is not null and coalesce(rdb$system_flag, 0) = 0"
        " union all select trim(rdb$exception_name), 'EXCEPTION', 7 from rdb$exceptions"
        "  where coalesce(rdb$system_flag, 0) = 0) o "
        "where not exists (select 1 from rdb$dependencies d where d.rdb$depended_on_name = o.n"
        " and d.rdb$depended_on_type = o.t and trim(d.rdb$dependent_name) <> o.n"
        " and d.rdb$dependent_type in (1, 2, 5, 15))");
    for (;;) {
        drops.clear();
        for (const auto &r : rows(db, remaining))
            if (!(r.at(1).toString() == QLatin1String("PROCEDURE") && kept.contains(r.at(0).toString())))
                drops << QStringLiteral("DROP %1 %2").arg(r.at(1).toString(), r.at(0).toString());
        if (drops.isEmpty())
            break;
        runTogether(db, drops, file);
    }
    qsizetype left = 0;
    for (const auto &r : rows(db, QStringLiteral("select trim(rdb$procedure_name) from rdb$procedures "
                                                 "where coalesce(rdb$system_flag, 0) = 0")))
        if (!kept.contains(r.at(0).toString()))
            ++left;
    if (left != 0)
        throw fb::Error(QStringLiteral("%1: не удалось удалить процедуры, от которых зависит что-то кроме кода").arg(file));
    db.releasePrepared();
    if (hook)
        hook(file + QStringLiteral(": code dropped"));
    applySchemaFrom(db, kRoot, kind, SchemaPart::Code,
                    progress ? Progress([&](const QString &step) { progress(file + QStringLiteral(": ") + step); })
                             : Progress());
    db.releasePrepared();
    if (progress)
        progress(QStringLiteral("%1: права учетных записей").arg(file));
    grants::restoreAfterRemake(db);
    cached.restore(db);
    if (hook)
        hook(file + QStringLiteral(": code made"));
}

} // namespace

void recreateCode(fb::Database &db, const QString &kind, const StepHook &hook, const Progress &progress)
{
    CachedWrites cached(db, progress);
    remakeCode(db, kind, hook, progress, cached);
}

bool markUpdateBegun(fb::Database &db, const QString &kind, const QString &backup)
{
    const int target = programVersion();
    // Nothing is written to a newer database, not even the version table.
    const DatabaseVersion seen = databaseVersion(db, kind);
    if (seen.version > target || seen.target > target)
        throw fb::Error(newerSetText(std::max(seen.version, seen.target)));
    ensureVersionTable(db, kind);
    const DatabaseVersion v = databaseVersion(db, kind);
    if (!v.problem.isEmpty())
        throw fb::Error(v.problem);
    if (v.version == target && v.target == 0 && databaseMark(db) == expectedMark(kind))
        return false;
    if (v.target != target)
        fb::execute(db, QStringLiteral("update T_SCHEMA_VERSION set SCHEMA_VERSION_TARGET = ?"), {target});
    // The copy is named with the mark, so that a finish after a kill still
    // knows what to put back; a finish keeps the first run's copy.
    if (!backup.isEmpty() && v.backup.isEmpty())
        fb::execute(db, QStringLiteral("update T_SCHEMA_VERSION set SCHEMA_VERSION_BACKUP = ?"), {backup});
    return true;
}

namespace {

// A step's transaction holds the per-row marks of the ledger (the account
// triggers of db/main/s94_ledger_stamp.sql): what a step fills in is the
// schema's change, not a change of an account. The context variable means
// nothing to a database without those triggers.
const QString kHoldLedgerMarks = QStringLiteral(
    "EXECUTE BLOCK AS DECLARE H INTEGER; BEGIN H = RDB$SET_CONTEXT('USER_TRANSACTION', 'LEDGER_MARKS_HELD', '1'); END");

// The tables a step makes or changes: those that may have come to want a key.
QStringList tablesCreated(const QStringList &statements)
{
    static const QRegularExpression created(QStringLiteral("^\\s*(?:CREATE|RECREATE|ALTER)\\s+TABLE\\s+(\\w+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString &stmt : statements)
        if (const auto m = created.match(stmt); m.hasMatch() && !out.contains(m.captured(1).toUpper()))
            out << m.captured(1).toUpper();
    return out;
}

// The tables a step makes or writes rows into: their key generators stand at
// their highest keys once the update is done.
QStringList tablesWritten(const QStringList &statements)
{
    static const QRegularExpression written(
        QStringLiteral("^\\s*(?:CREATE\\s+TABLE|INSERT\\s+INTO|UPDATE\\s+OR\\s+INSERT\\s+INTO|MERGE\\s+INTO)\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString &stmt : statements)
        if (const auto m = written.match(stmt); m.hasMatch() && !out.contains(m.captured(1).toUpper()))
            out << m.captured(1).toUpper();
    return out;
}

// "UPDATE T SET C = <default> WHERE C IS NULL" for every column a step adds
// with a default: the engine gives the default to new rows only, and an old
// row left NULL would fall out of every comparison with a value.
QStringList defaultFills(const QStringList &statements)
{
    static const QRegularExpression alter(QStringLiteral("^\\s*ALTER\\s+TABLE\\s+(\\w+)\\s+(.*)$"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression added(
        QStringLiteral("\\bADD\\s+(?:COLUMN\\s+)?(\\w+)\\s+[^,]*?\\bDEFAULT\\s+('(?:[^']|'')*'|[-+]?\\d+(?:\\.\\d+)?|\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString &stmt : statements) {
        const auto a = alter.match(stmt);
        if (!a.hasMatch())
            continue;
        for (auto it = added.globalMatch(a.captured(2)); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(2).compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
                continue;
            out << QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %2 IS NULL")
                       .arg(a.captured(1).toUpper(), m.captured(1).toUpper(), m.captured(2));
        }
    }
    return out;
}

} // namespace

void updateDatabase(fb::Database &db, const QString &kind, const StepHook &hook, const Progress &progress,
                    const std::function<void()> &beforeFinish, const std::function<void()> &stepsDone)
{
    updateDatabaseWith(db, kind, upgradeSteps(kind), hook, progress, beforeFinish, stepsDone);
}

void updateDatabaseWith(fb::Database &db, const QString &kind, const QList<StepFile> &steps, const StepHook &hook,
                        const Progress &progress, const std::function<void()> &beforeFinish,
                        const std::function<void()> &stepsDone)
{
    const QString file = fileOf(db.databaseName());
    auto at = [&](const QString &step) {
        if (hook)
            hook(file + QStringLiteral(": ") + step);
    };
    const int target = programVersion();
    if (!markUpdateBegun(db, kind))
        return;
    const DatabaseVersion v = databaseVersion(db, kind);
    // Before any step adds a table: a right held on every table is told by
    // the tables there were.
    grants::keepBeforeRemake(db);
    if (progress)
        progress(QStringLiteral("%1: обновление с версии %2 до %3").arg(file).arg(v.version).arg(target));
    at(QStringLiteral("begun"));

    // Forced writes off from the first step to the last statement of the
    // code: a step commits its tables, keys and fills several times, and
    // beside other work on the machine each commit's wait on the disk grew
    // longer than the step's own work (see CachedWrites).
    CachedWrites cached(db, progress);
    QSet<QString> applied;
    for (const auto &r : rows(db, QStringLiteral("select trim(SCHEMA_STEP_FILE) from T_SCHEMA_STEP")))
        applied << r.at(0).toString();
    QStringList written;   // the tables this update's steps make or write rows into
    QStringList refills;   // the fills of steps an earlier run of this update took
    // Tables made since their keys were last given: every table, once, for
    // what a run of this update cut short may have made without its key.
    bool everyTable = true;
    QStringList unkeyed;
    for (const StepFile &s : steps) {
        // A step of the version the database is at or below is in it already.
        if (s.number <= v.version)
            continue;
        const QString where = kind + QStringLiteral("/upgrade/") + s.name;
        const QStringList statements = expandTemplates(splitStatements(readText(s.path)));
        for (const QString &t : tablesWritten(statements))
            if (!written.contains(t))
                written << t;
        if (applied.contains(s.name)) {
            refills += defaultFills(statements);
            continue;
        }
        if (progress)
            progress(QStringLiteral("%1: шаг %2").arg(file, s.name));
        // The tables of the steps before have their keys by now, as a new
        // set's tables have them before their seeds.
        if (everyTable)
            generateMissingKeys(db);
        else
            generateMissingKeys(db, unkeyed);
        everyTable = false;
        unkeyed = tablesCreated(statements);
        runInOneTransaction(db, QStringList{kHoldLedgerMarks} + statements,
                            QStringLiteral("insert into T_SCHEMA_STEP (SCHEMA_STEP_FILE, SCHEMA_STEP_NUMBER, "
                                           "SCHEMA_STEP_APPLIED) values (?, ?, current_timestamp)"),
                            {s.name, s.number}, where);
        at(QStringLiteral("step ") + s.name);
        // A column added with a default has it in the old rows too (once its
        // addition is committed).
        if (const QStringList fills = defaultFills(statements); !fills.isEmpty())
            runInOneTransaction(db, QStringList{kHoldLedgerMarks} + fills, QString(), {}, where);
    }
    // A kill after a step and before its fill: the fill again (it changes
    // only what is still NULL).
    if (!refills.isEmpty())
        runInOneTransaction(db, QStringList{kHoldLedgerMarks} + refills, QString(), {}, file);
    if (stepsDone)
        stepsDone();
    remakeCode(db, kind, hook, progress, cached);
    // Rows a step wrote with their keys are never given again.
    raiseKeyGenerators(db, written);
    if (beforeFinish)
        beforeFinish();
    // The version and the program's mark together: the database is done. The
    // update's hold goes in the same commit: a database that reads finished
    // is never left held, whenever the update is cut.
    runInOneTransaction(db, QStringList{QStringLiteral("COMMENT ON DATABASE IS '%1'").arg(expectedMark(kind))} + holdDrops(db),
                        QStringLiteral("update T_SCHEMA_VERSION set SCHEMA_VERSION_NUMBER = ?, "
                                       "SCHEMA_VERSION_TARGET = null, SCHEMA_VERSION_BACKUP = null"),
                        {target}, file);
    at(QStringLiteral("finished"));
}

bool updateCopyIfOlder(fb::Database &db, const QString &kind)
{
    const DatabaseVersion v = databaseVersion(db, kind);
    if (v.unmarked || (v.version == programVersion() && v.target == 0))
        return false;
    updateDatabase(db, kind);
    return true;
}

const QString kHoldName = QStringLiteral("DOMSCHET_HOLD");

namespace {

const QString kOlderProgram = QStringLiteral("E_PROGRAM_OLDER_THAN_SET");

const QString kCheckFile = QStringLiteral(":/db/common/s00b_program_check.sql");

// The hold's trigger: the set's own check of the program's version
// (db/common/s00b_program_check.sql) with the version the update goes to, so
// that an update killed at any step leaves the set closed to every program
// older than it, and around it the hold itself. The holder's attachments
// (its token) come in. Everybody else is held out, whatever the account:
// an account that may not see every attachment cannot tell whether the
// holder lives. One attachment only may take a hold over, once its holder's
// attachments are gone: a program of the update's version or later under an
// account that sees every attachment (SYSDBA, the owner, RDB$ADMIN), which
// finishes or undoes the update at once.
// The statements of the check's file that begin with `start`.
QStringList checkStatements(const QString &start)
{
    QStringList out;
    for (const QString &stmt : splitStatements(readText(kCheckFile)))
        if (stmt.startsWith(start, Qt::CaseInsensitive))
            out << stmt;
    return out;
}

QString holdStatement(const QString &head, const QString &token)
{
    QStringList statements = checkStatements(QStringLiteral("CREATE TEMPLATE"));
    const QString first = QStringLiteral("IF (PROCESS_NAME CONTAINING '%1') THEN EXIT;").arg(token);
    const QString last = QStringLiteral(
        "IF (PROGRAM_VERSION < %2 OR NOT %3) THEN\n"
        "    EXCEPTION E_DOMSCHET_HOLD;\n"
        "  IF (EXISTS (SELECT 1 FROM MON$ATTACHMENTS WHERE MON$REMOTE_PROCESS CONTAINING '%1'\n"
        "              AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION)) THEN\n"
        "    EXCEPTION E_DOMSCHET_HOLD;")
                             .arg(token)
                             .arg(programVersion())
                             .arg(attachments::seesEverySql());
    statements << QStringLiteral("EXPAND PROGRAM_CHECK (HEAD = q'[%1]', SET_VERSION = '%2', FIRST = q'[%3]', "
                                 "LAST = q'[%4]')")
                      .arg(head)
                      .arg(programVersion())
                      .arg(first, last);
    return expandTemplates(statements).last();
}

QString holdTriggerSource(fb::Database &db)
{
    const auto r = rows(db, QStringLiteral("select rdb$trigger_source from rdb$triggers where rdb$trigger_name = ?"),
                        {kHoldName});
    return r.isEmpty() ? QString() : r.first().at(0).toString();
}

QString holdText(fb::Database &db)
{
    const auto r = rows(db, QStringLiteral("select rdb$message from rdb$exceptions where rdb$exception_name = ?"),
                        {QStringLiteral("E_") + kHoldName});
    return r.isEmpty() ? QString() : r.first().at(0).toString();
}

} // namespace

namespace {

QStringList holdDrops(fb::Database &db)
{
    QStringList out;
    if (!holdTriggerSource(db).isEmpty())
        out << QStringLiteral("DROP TRIGGER %1").arg(kHoldName);
    if (!holdText(db).isEmpty())
        out << QStringLiteral("DROP EXCEPTION E_%1").arg(kHoldName);
    return out;
}

// A literal of DDL (an exception's text cannot be bound): no quote breaks it.
QString literal(QString text)
{
    text.replace(QLatin1Char('\''), QChar(0x2019));
    return QLatin1Char('\'') + text.left(1000) + QLatin1Char('\'');
}

} // namespace

bool hasHold(fb::Database &db)
{
    return !holdTriggerSource(db).isEmpty() || !holdText(db).isEmpty();
}

QString holdSentence(fb::Database &db) { return holdText(db); }

void holdDatabase(fb::Database &db, const QString &who)
{
    const QString token = fb::programToken();
    const QString file = fileOf(db.databaseName());
    const QString source = holdTriggerSource(db);
    // The check's exception, which an older set has not yet; the update's
    // remake of the code leaves it to the hold.
    const QString exceptions[] = {
        QStringLiteral("CREATE OR ALTER EXCEPTION E_%1 %2").arg(kHoldName, literal(who)),
        checkStatements(QStringLiteral("CREATE OR ALTER EXCEPTION ") + kOlderProgram).value(0)};
    if (source.isEmpty()) {
        // The trigger's name is the lock: of two programs that make it at
        // once, the second one's commit fails.
        try {
            runTogether(db,
                        {exceptions[0], exceptions[1],
                         holdStatement(QStringLiteral("CREATE TRIGGER %1 ACTIVE ON CONNECT POSITION 0").arg(kHoldName),
                                       token)},
                        file);
        } catch (const fb::Error &) {
            const QString other = holdText(db);
            if (other.isEmpty())
                throw;
            throw fb::Error(other);
        }
    } else if (!source.contains(token)) {
        // This attachment got in: the program that made the hold is gone
        // (killed); its update is taken over.
        runTogether(db,
                    {exceptions[0], exceptions[1],
                     holdStatement(QStringLiteral("ALTER TRIGGER %1").arg(kHoldName), token)},
                    file);
    }
    // Whoever got in before the hold is turned out; what they had not
    // committed is rolled back.
    fb::execute(db, QStringLiteral("delete from mon$attachments where mon$attachment_id <> current_connection "
                                   "and coalesce(mon$system_flag, 0) = 0 "
                                   "and coalesce(mon$remote_process, '') not containing ?"),
                {token});
    if (!holdTriggerSource(db).contains(token))
        throw fb::Error(holdText(db));
}

void releaseHold(fb::Database &db)
{
    const QString file = fileOf(db.databaseName());
    if (!holdTriggerSource(db).isEmpty())
        runTogether(db, {QStringLiteral("DROP TRIGGER %1").arg(kHoldName)}, file);
    if (!holdText(db).isEmpty())
        runTogether(db, {QStringLiteral("DROP EXCEPTION E_%1").arg(kHoldName)}, file);
    // A set put back to a version before the check got its exception from
    // the hold alone.
    if (!rows(db, QStringLiteral("select 1 from rdb$exceptions where rdb$exception_name = ?"), {kOlderProgram}).isEmpty()
        && rows(db, QStringLiteral("select 1 from rdb$dependencies where rdb$depended_on_name = ?"), {kOlderProgram})
               .isEmpty())
        runTogether(db, {QStringLiteral("DROP EXCEPTION %1").arg(kOlderProgram)}, file);
}

QString attachmentRefusal(const std::exception &e)
{
    const auto *fe = dynamic_cast<const fb::Error *>(&e);
    if (!fe)
        return {};
    const QStringList lines = fe->message().split(QLatin1Char('\n'));
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QString name = lines.at(i).trimmed().remove(QRegularExpression(QStringLiteral("^-")));
        if (name == QStringLiteral("E_") + kHoldName || name == QLatin1String("E_PROGRAM_OLDER_THAN_SET"))
            return lines.at(i + 1).trimmed().remove(QRegularExpression(QStringLiteral("^-")));
    }
    return {};
}

QStringList otherAttachments(fb::Database &db)
{
    // A login that sees its own attachments alone cannot name anyone.
    const attachments::Others others = attachments::others(db);
    if (!others.seesEvery)
        return {QStringLiteral("кто угодно: учетной записи %1 не видно чужих подключений, войдите администратором "
                               "(SYSDBA)")
                    .arg(others.login)};
    // The program's user of an attachment is in the main database's session
    // rows; a charges database or an archive has none.
    const bool sessions = hasTable(db, QStringLiteral("T_USERSSESION")) && hasTable(db, QStringLiteral("T_USERS"));
    const QString who = sessions
        ? QStringLiteral("trim(coalesce((select first 1 u.USERS_FIO from T_USERSSESION s join T_USERS u "
                         "on u.USERS_NPP = s.USERS_ID where s.USERSSESION_ATTACHMENT = a.mon$attachment_id), "
                         "a.mon$user))")
        : QStringLiteral("trim(a.mon$user)");
    const QString sql = QStringLiteral("select %1, trim(coalesce(a.mon$remote_host, '')), "
                                       "trim(coalesce(a.mon$remote_address, '')), "
                                       "trim(coalesce(a.mon$remote_process, '')) from mon$attachments a "
                                       "where a.mon$attachment_id <> current_connection "
                                       "and coalesce(a.mon$system_flag, 0) = 0")
                            .arg(who);
    static const QRegularExpression tool(QStringLiteral("(^|[/\\\\])(gbak|gfix|nbackup|fbsvcmgr)(\\.exe)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const auto &r : rows(db, sql)) {
        if (tool.match(r.at(3).toString()).hasMatch())
            continue;
        // The computer: its name where the server knows it, else its address
        // without the port of the connection.
        QString computer = r.at(1).toString();
        if (computer.isEmpty())
            computer = r.at(2).toString().section(QLatin1Char('/'), 0, 0);
        const QString line = computer.isEmpty() ? r.at(0).toString()
                                                : QStringLiteral("%1 (%2)").arg(r.at(0).toString(), computer);
        if (!out.contains(line))
            out << line;
    }
    return out;
}

} // namespace schema
