#include "monthchange.h"

#include "batchfailures.h"
#include "moneyguard.h"
#include "monthchangerepair.h"
#include "waitingrebuilds.h"
#include "platform/childfiles.h"
#include "platform/dropdatabase.h"
#include "platform/grants.h"
#include "platform/schema.h"
#include "platform/schemaupdate.h"
#include "shell/appcontext.h"
#include "shell/accounttexts.h"
#include "shell/archivetable.h"
#include "shell/connection.h"
#include "shell/databaselist.h"
#include "shell/dbadmin.h"
#include "shell/logins.h"
#include "shell/sessions.h"
#include "shell/textservices.h"
#include "shell/failurewords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTime>

#include <algorithm>

#include <unistd.h>

namespace billing {

namespace {

const QStringList kTrParams{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};

// A step that failed: its text goes to the user's error log, the run stops.
struct StepFailure {
    QString text;
};


QSet<QString> namesOf(fb::Database &db, fb::Transaction &tr, const QString &sql)
{
    fb::Query q(&db, &tr);
    q.setSql(sql);
    q.open();
    QSet<QString> out;
    for (; !q.eof(); q.next())
        out.insert(q.field(0).toString().trimmed().toUpper());
    q.close();
    return out;
}

// What the schema of a database holds, read once per run: the month's work
// tables of later parts of the program come and go with them.
struct Catalogue {
    QSet<QString> procedures;
    QSet<QString> tables;
    QHash<QString, QSet<QString>> columns;

    Catalogue(fb::Database &db, fb::Transaction &tr)
    {
        procedures = namesOf(db, tr, QStringLiteral("select rdb$procedure_name from rdb$procedures"));
        tables = namesOf(db, tr, QStringLiteral("select rdb$relation_name from rdb$relations "
                                                "where coalesce(rdb$system_flag, 0) = 0"));
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral("select rdb$relation_name, rdb$field_name from rdb$relation_fields "
                                "where coalesce(rdb$system_flag, 0) = 0"));
        q.open();
        for (; !q.eof(); q.next())
            columns[q.field(0).toString().trimmed().toUpper()].insert(q.field(1).toString().trimmed().toUpper());
        q.close();
    }
};

// The table a clearing procedure empties, for schemas where the table is
// there but its procedure is not (yet).
QString tableOfClearing(const QString &proc)
{
    static const QHash<QString, QString> irregular{
        {QStringLiteral("T_SUBSID_PER_DALL"), QStringLiteral("T_SUBSIDPER")},
        {QStringLiteral("T_OPLLG_DALL"), QStringLiteral("T_OPLLG")},
    };
    if (irregular.contains(proc))
        return irregular.value(proc);
    for (const QString &suffix : {QStringLiteral("_DALL_SPR"), QStringLiteral("_D_ALL"), QStringLiteral("_DALL")})
        if (proc.endsWith(suffix))
            return proc.left(proc.size() - suffix.size());
    return {};
}

// Runs a clearing procedure without parameters in the transaction; when the
// procedure is missing its table is emptied; when both are missing the table
// belongs to a part of the program this database does not have.
void clearTable(fb::Database &db, fb::Transaction &tr, const Catalogue &cat, const QString &proc)
{
    if (cat.procedures.contains(proc)) {
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral("execute procedure ") + proc);
        q.exec();
        return;
    }
    const QString table = tableOfClearing(proc);
    if (!table.isEmpty() && cat.tables.contains(table)) {
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral("delete from ") + table);
        q.exec();
    }
}

// Closing balances become opening ones: the opening table ends up holding
// every closing row with the given columns (a source column, or a constant
// in its text form), the closing table emptied. Columns the opening table
// lacks are left out; without an opening table the closing one stays, so no
// balance is ever lost.
struct CarryColumn {
    QString target;
    QString source; // a column of the closing table or a literal number
};

bool isLiteral(const QString &source)
{
    return !source.isEmpty() && (source[0].isDigit() || source[0] == QLatin1Char('-'));
}

// The opening rows are written over in place rather than deleted and
// inserted again: the closing row read k-th (in the order the closing table
// is read) goes into the opening row of the k-th smallest key, closing rows
// beyond the opening ones are inserted with new (larger) keys and opening
// rows beyond the closing ones deleted. So the carried rows hold the same
// values in the same order of their keys as an insert of the closing rows
// would give them, but a row written over keeps its key and, as its account,
// entry and manual balance mostly stay, every index entry: an insert put
// four index entries and a record in, a delete left a stub and the
// entries for the collector: more than twice what the update costs.
QString carryInPlaceBlock(const QString &target, const QString &key, const QString &source,
                          const QStringList &to, const QStringList &from)
{
    QStringList declare, sets, values, intos;
    QStringList read;
    for (int i = 0; i < to.size(); ++i) {
        if (isLiteral(from.at(i))) {
            sets << QStringLiteral("%1 = %2").arg(to.at(i), from.at(i));
            values << from.at(i);
            continue;
        }
        const QString var = QStringLiteral("V%1").arg(i);
        declare << QStringLiteral("DECLARE %1 TYPE OF COLUMN %2.%3;").arg(var, source, from.at(i));
        read << from.at(i);
        intos << QLatin1Char(':') + var;
        sets << QStringLiteral("%1 = :%2").arg(to.at(i), var);
        values << QLatin1Char(':') + var;
    }
    return QStringLiteral(
               "EXECUTE BLOCK AS\n"
               "DECLARE K INTEGER;\n"
               "DECLARE HAVE INTEGER;\n"
               "%1\n"
               "DECLARE C CURSOR FOR (SELECT %2 FROM %3 ORDER BY %2 FOR UPDATE);\n"
               "BEGIN\n"
               "  OPEN C;\n"
               "  FETCH C INTO :K;\n"
               "  HAVE = ROW_COUNT;\n"
               "  FOR SELECT %4 FROM %5 INTO %6 DO\n"
               "  BEGIN\n"
               "    IF (HAVE = 1) THEN\n"
               "    BEGIN\n"
               "      UPDATE %3 SET %7 WHERE CURRENT OF C;\n"
               "      FETCH C INTO :K;\n"
               "      HAVE = ROW_COUNT;\n"
               "    END\n"
               "    ELSE\n"
               "      INSERT INTO %3 (%8) VALUES (%9);\n"
               "  END\n"
               "  WHILE (HAVE = 1) DO\n"
               "  BEGIN\n"
               "    DELETE FROM %3 WHERE CURRENT OF C;\n"
               "    FETCH C INTO :K;\n"
               "    HAVE = ROW_COUNT;\n"
               "  END\n"
               "  CLOSE C;\n"
               "END")
        .arg(declare.join(QLatin1Char('\n')), key, target, read.join(QStringLiteral(", ")), source,
             intos.join(QStringLiteral(", ")), sets.join(QStringLiteral(", ")), to.join(QStringLiteral(", ")),
             values.join(QStringLiteral(", ")));
}

void carry(fb::Database &db, fb::Transaction &tr, const Catalogue &cat, const QString &target,
           const QString &clearTarget, const QString &source, const QString &clearSource,
           const QList<CarryColumn> &cols)
{
    if (!cat.tables.contains(target) || !cat.tables.contains(source))
        return;
    QStringList to, from;
    const QSet<QString> have = cat.columns.value(target);
    const QSet<QString> sourceHave = cat.columns.value(source);
    for (const CarryColumn &c : cols) {
        if (!have.contains(c.target))
            continue;
        if (!isLiteral(c.source) && !sourceHave.contains(c.source))
            continue;
        to << c.target;
        from << c.source;
    }
    // In place only where the carried columns and the key are all the
    // opening table has: any other column of a row written over would keep
    // the old row's value where an inserted row takes its default.
    const QString key = target.mid(2) + QStringLiteral("_NPP");
    QSet<QString> written(to.cbegin(), to.cend());
    written.insert(key);
    const bool readsAColumn = std::any_of(from.cbegin(), from.cend(), [](const QString &f) { return !isLiteral(f); });
    // An opening table with no row (an office's first month) takes the
    // rows by one insert: written row by row through the block they cost
    // a little more.
    bool anyOpening = false;
    if (have.contains(key) && written == have && readsAColumn) {
        fb::Query first(&db, &tr);
        first.setSql(QStringLiteral("select first 1 1 from %1").arg(target));
        first.open();
        anyOpening = !first.eof();
        first.close();
    }
    fb::Query q(&db, &tr);
    if (anyOpening) {
        q.setParamCheck(false);
        q.setSql(carryInPlaceBlock(target, key, source, to, from));
        q.exec();
    } else {
        clearTable(db, tr, cat, clearTarget);
        q.setSql(QStringLiteral("insert into %1 (%2) select %3 from %4")
                     .arg(target, to.join(QStringLiteral(", ")), from.join(QStringLiteral(", ")), source));
        q.exec();
    }
    clearTable(db, tr, cat, clearSource);
}

void removeQuietly(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
}

} // namespace

// ------------------------------------------------------------ location

QString DatabaseLocation::localPath(const QString &file) const
{
    return QDir(localFolder.isEmpty() ? QStringLiteral(".") : localFolder).filePath(file);
}

QString DatabaseLocation::serverPath(const QString &file) const
{
    if (!remote())
        return localPath(file);
    QString folder = serverFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += folder.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    return folder + file;
}

QString DatabaseLocation::connectionName(const QString &file) const
{
    return remote() ? serverName + QLatin1Char(':') + serverPath(file) : localPath(file);
}

DatabaseLocation DatabaseLocation::forLocalFile(const QString &mainPath)
{
    DatabaseLocation l;
    const QFileInfo fi(mainPath);
    l.localFolder = fi.absolutePath();
    l.baseFileName = fi.fileName();
    return l;
}

DatabaseLocation DatabaseLocation::fromApp()
{
    // The closed-month views point the main connection at an archive for a
    // while; the set is still the one the database choice connected.
    return of(app().connection.mainName.isEmpty() ? app().IBDatabase1.databaseName() : app().connection.mainName);
}

DatabaseLocation DatabaseLocation::of(const QString &name)
{
    const dblist::ConnectionTarget t = dblist::target(name);
    if (t.connectionKind != QLatin1String("NET"))
        return forLocalFile(name);
    DatabaseLocation l;
    l.serverName = t.serverName;
    const int s = dblist::lastSeparator(t.remoteBasePath);
    l.serverFolder = s >= 0 ? t.remoteBasePath.left(s) : QString();
    l.baseFileName = t.baseFileName;
    // Nothing of a set on a server is reached through this computer's files,
    // even where its folder happens to be visible here.
    return l;
}

QString monthNameLower(int month0) { return MonthNameLower(month0); }

QString archiveExistsText(const Period &closing, const DatabaseLocation &where)
{
    return QStringLiteral("Уже создан архивный файл за %1 месяц %2 года")
               .arg(closing.month0 + 1)
               .arg(closing.year)
           + QStringLiteral("\nФайл %1 не изменён. Если месяц %2 не закрыт (например, база %3 восстановлена из "
                            "копии), переименуйте этот файл или перенесите его в другую папку%4 и повторите переход "
                            "на новый месяц.")
                 .arg(where.remote() ? where.connectionName(closing.archiveFileName())
                                     : QDir::toNativeSeparators(where.localPath(closing.archiveFileName())),
                      PeriodName(closing.month0, closing.year), where.baseFileName,
                      where.remote() ? QStringLiteral(" на сервере") : QString());
}

Period readOpenPeriod(fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select first 1 GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS "
                            "order by GLOBAL_SETTINGS_NPP"));
    q.open();
    Period p{int(q.field(0).toInt()), int(q.field(1).toInt())};
    q.transaction()->commit();
    q.close();
    return p;
}

PeriodMark readPeriodMark(fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select first 1 GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR, GLOBAL_SETTINGS_ARHIVE "
                            "from T_GLOBAL_SETTINGS order by GLOBAL_SETTINGS_NPP"));
    q.open();
    PeriodMark m;
    m.period = Period{int(q.field(0).toInt()), int(q.field(1).toInt())};
    m.archive = q.field(2).toInt() == 1;
    q.transaction()->commit();
    q.close();
    return m;
}

bool periodOfArchiveName(const QString &fileName, Period *period)
{
    static const QRegularExpression re(QStringLiteral("^(1[0-2]|[1-9])(\\d{4})\\.gdb$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(fileName);
    if (!m.hasMatch())
        return false;
    if (period)
        *period = Period{m.captured(1).toInt() - 1, m.captured(2).toInt()};
    return true;
}

void deleteMonthCharges(fb::Database &charges, fb::Transaction &tr, const Period &month)
{
    const QList<QPair<QString, QString>> monthRows{
        {QStringLiteral("T_KOPLATE"), QStringLiteral("KOPLATE_SETTINGS")},
        {QStringLiteral("T_KOPLATEOPLAT"), QStringLiteral("KOPLATEOPLAT_SETTINGS")},
        {QStringLiteral("T_PERIODS"), QStringLiteral("PERIODS")},
        {QStringLiteral("T_LS"), QStringLiteral("LS_SETTINGS")},
        {QStringLiteral("T_PENI"), QStringLiteral("PENI_SETTINGS")},
        {QStringLiteral("T_PENI_NACH"), QStringLiteral("PENI_NACH_SETTINGS")}};
    for (const auto &[table, stem] : monthRows) {
        fb::Query q(&charges, &tr);
        q.setSql(QStringLiteral("delete from %1 where %2_MONTH = ? and %2_YEAR = ?").arg(table, stem));
        q.setParam(0, month.month0);
        q.setParam(1, month.year);
        q.exec();
    }
}

// ------------------------------------------------------------ exclusive mark

ExclusiveMark::ExclusiveMark(fb::Database &db) : m_db(db) {}

ExclusiveMark::~ExclusiveMark()
{
    try {
        release();
    } catch (const fb::Error &) {
        // The connection is gone; the mark goes stale with the session.
    }
}

bool ExclusiveMark::take()
{
    sessions::Session &s = sessions::current();
    fb::Transaction tr(&m_db, kTrParams);
    fb::Query q(&m_db, &tr);
    q.setSql(QStringLiteral("select RESULT, NPP_OUT, OTHER_SESSIONS, OTHER_ATTACHMENTS "
                            "from MONTHCHANGE_EXCLUSIVE(:NPP, :USER_ID, :STALE)"));
    q.setParam(QStringLiteral("NPP"), s.isValid() ? fb::Value(s.key) : fb::Value());
    q.setParam(QStringLiteral("USER_ID"), s.isValid() ? s.userId : app().CurrentUserId);
    q.setParam(QStringLiteral("STALE"), sessions::kStaleAfterSeconds);
    q.open();
    const int result = int(q.field(0).toInt());
    m_key = int(q.field(1).toInt());
    otherSessions = int(q.field(2).toInt());
    otherAttachments = int(q.field(3).toInt());
    tr.commit();
    q.close();
    if (result != 0)
        return false;
    m_held = true;
    m_madeSession = !s.isValid();
    m_wasExclusive = s.isValid() && s.exclusive;
    return true;
}

void ExclusiveMark::release()
{
    if (!m_held)
        return;
    m_held = false;
    if (!m_db.isOpen())
        return;
    if (m_madeSession)
        fb::execute(m_db, QStringLiteral("delete from T_USERSSESION where USERSSESION_NPP = ?"), {m_key});
    else
        fb::execute(m_db, QStringLiteral("update T_USERSSESION set USERSSESION_MON = ? where USERSSESION_NPP = ?"),
                    {m_wasExclusive ? 1 : 0, m_key});
}

void ExclusiveMark::reregister()
{
    // The sessions in the file are those of the day its archive was made.
    fb::execute(m_db, QStringLiteral("delete from T_USERSSESION"));
    sessions::Session &s = sessions::current();
    if (m_madeSession || !s.isValid()) {
        m_held = false;
        return;
    }
    sessions::Session again;
    if (sessions::enter(m_db, s.userId, true, &again) == sessions::Entry::Entered) {
        m_key = again.key;
        s = sessions::Session{again.key, s.userId, m_wasExclusive};
    } else {
        m_held = false;
    }
}

// ------------------------------------------------------------ month change

MonthChange::MonthChange(fb::Database &main, const DatabaseLocation &where) : m_main(main), m_where(where)
{
    closing = readOpenPeriod(main);
    opening = closing.next();
    closeMain = [this] { m_main.close(); };
    reopenMain = [this] { m_main.open(); };
}

QString MonthChange::archivePath() const
{
    return m_where.remote() ? m_where.connectionName(closing.archiveFileName())
                            : m_where.localPath(closing.archiveFileName());
}

namespace {

// Whether a database is there on its server: an attachment that the server
// refuses for a missing file, or for pages a killed server never wrote, says
// no (the restore replaces such a file); any other refusal is an error.
bool existsOnServer(const QString &name, const QStringList &params)
{
    try {
        fb::Database probe(name);
        probe.setParams(params);
        probe.open();
        probe.close();
        return true;
    } catch (const fb::Error &e) {
        if (e.isFileNotOpened() || e.isDamagedDatabase())
            return false;
        throw;
    }
}

} // namespace

namespace {

logins::CopyWhat archiveCopyWhat(const DatabaseLocation &where, const Period &closing)
{
    return {QStringLiteral("архив месяца %1").arg(closing.archiveFileName()), where.mainName(), true};
}

} // namespace

QString monthChangeRightsRefusal(fb::Database &main, const DatabaseLocation &where, const Period &closing)
{
    if (!where.remote())
        return {};
    return logins::copyRefusal(main, archiveCopyWhat(where, closing), true);
}

bool archiveMade(fb::Database &main, const DatabaseLocation &where, const Period &month)
{
    if (!where.remote())
        return QFileInfo::exists(where.localPath(month.archiveFileName()));
    // The list, and the folder beside the main database as the server sees
    // it: a main database restored from a copy made before a change no
    // longer lists the month closed since, whose archive is still there.
    return !archivetable::find(main, month.month0, month.year).file.isEmpty()
           || existsOnServer(where.connectionName(month.archiveFileName()), main.params());
}

QStringList MonthChange::stepNames()
{
    return {QStringLiteral("backup"),           QStringLiteral("copy"),         QStringLiteral("copying"),
            QStringLiteral("end backup"),       QStringLiteral("fix-up"),       QStringLiteral("archive flag"),
            QStringLiteral("clearing"),         QStringLiteral("penalties"),    QStringLiteral("balances"),
            QStringLiteral("benefit balances"), QStringLiteral("subsidy balances"), QStringLiteral("new period"),
            QStringLiteral("services"),         QStringLiteral("meters"),       QStringLiteral("archive name"),
            QStringLiteral("commit"),           QStringLiteral("tidy up")};
}

QStringList MonthChange::serverStepNames()
{
    return {QStringLiteral("backup"),           QStringLiteral("restore"),          QStringLiteral("clearing"),
            QStringLiteral("penalties"),        QStringLiteral("balances"),         QStringLiteral("benefit balances"),
            QStringLiteral("subsidy balances"), QStringLiteral("new period"),       QStringLiteral("services"),
            QStringLiteral("meters"),           QStringLiteral("archive flag"),     QStringLiteral("archive name"),
            QStringLiteral("commit"),           QStringLiteral("tidy up")};
}

void MonthChange::step(const QString &name)
{
    if (midway)
        midway(name);
}

QString MonthChange::gbakProgram() const
{
    const QString program = dbadmin::toolPath(QStringLiteral("gbak"),
                                              programFolder.isEmpty() ? app().ProgramFolder : programFolder);
    if (program.isEmpty())
        throw StepFailure{QStringLiteral("Не найдена программа gbak (ни рядом с программой, ни в системе).")};
    return program;
}

QStringList MonthChange::gbakArgs(QStringList args) const
{
    // A backup runs no database triggers: the set's check of the program's
    // version would turn gbak away.
    if (args.value(0) == QLatin1String("-b"))
        args.insert(1, QStringLiteral("-nodbtriggers"));
    if (m_where.remote()) {
        // A login given RDB$ADMIN copies the main database under it.
        if (args.value(0) == QLatin1String("-b"))
            args << logins::copyRoleArgs(m_where.mainName());
        args << QStringLiteral("-se") << m_where.serverName + QStringLiteral(":service_mgr");
    }
    return args;
}

static void checkGbak(const QString &what, const dbadmin::RunResult &r)
{
    if (r.ok())
        return;
    const QString why = !r.started ? QStringLiteral("программа не запустилась")
                        : r.crashed ? QStringLiteral("программа аварийно завершилась")
                                    : QStringLiteral("код завершения %1").arg(r.exitCode);
    // gbak's own output is the administrator's reading, not the clerk's: it
    // goes to the error log, and the words say where.
    throw StepFailure{QStringLiteral("%1: %2. %3").arg(what, why, failurewords::toolOutput(r.output, what)).trimmed()};
}

QString MonthChange::nbackupProgram() const
{
    const QString program = dbadmin::toolPath(QStringLiteral("nbackup"),
                                              programFolder.isEmpty() ? app().ProgramFolder : programFolder);
    if (program.isEmpty())
        throw StepFailure{QStringLiteral("Архив не создан: не найдена программа nbackup (ни рядом с программой, ни в "
                                         "системе).")};
    return program;
}

void MonthChange::copyMain(const QString &fresh)
{
    // The archive is the main file itself, copied: under the engine's backup
    // lock the file is never written (what is written meanwhile goes to the
    // delta beside it), so the copy is the database as it stood when the
    // lock was taken, made at the speed of the disk and with the main
    // connection open. The lock is on record from before it is taken until
    // after it is ended, so that a kill leaves nothing the next start does
    // not end.
    step(QStringLiteral("backup"));
    const QString nbackup = nbackupProgram();
    const QString mainPath = m_where.localPath(m_where.baseFileName);
    const QString copy = m_where.localPath(fresh);
    {
        fb::Query q(&m_main);
        q.setSql(QStringLiteral("select MON$FORCED_WRITES, MON$BACKUP_STATE from MON$DATABASE"));
        q.open();
        m_forcedWrites = q.field(0).toInt() == 1;
        const int backupState = int(q.field(1).toInt());
        q.transaction()->commit();
        q.close();
        // A lock this program did not take (an administrator's nbackup -L):
        // not the change's to end.
        if (backupState != 0)
            throw StepFailure{QStringLiteral("Архив не создан: база %1 заблокирована для копирования (nbackup -L). "
                                             "Переход на новый месяц возможен после снятия блокировки (nbackup -N).")
                                  .arg(QDir::toNativeSeparators(mainPath))};
    }
    if (!markBackupLock(m_where))
        throw StepFailure{QStringLiteral("Архив не создан: не удалось записать файл %1.")
                              .arg(QDir::toNativeSeparators(leftovers::backupLockMark(m_where)))};
    try {
        schema::setBackupLock(mainPath, true);
        step(QStringLiteral("copy"));
        QString why;
        if (!durable::copyFile(mainPath, copy, &why, [this] { step(QStringLiteral("copying")); }))
            throw StepFailure{QStringLiteral("Архив не создан. Не удалось скопировать базу: %1").arg(why)};
        step(QStringLiteral("end backup"));
    } catch (...) {
        // Ended here on any failure; when the engine refuses, the mark stays
        // and the next start or change ends it.
        QString ignored;
        endBackupLock(m_where, m_main, &ignored);
        throw;
    }
    QString why;
    if (!endBackupLock(m_where, m_main, &why))
        throw StepFailure{QStringLiteral("Не удалось снять блокировку копирования с базы %1: %2")
                              .arg(QDir::toNativeSeparators(mainPath), why)};
    // The copy's header still says the file is locked (its changes in a
    // delta): nbackup -F makes it a database of its own before anything
    // opens it.
    step(QStringLiteral("fix-up"));
    const dbadmin::RunResult r = dbadmin::runAndWait(nbackup, {QStringLiteral("-F"), copy}, dbadmin::toolEnvironment());
    checkGbak(QStringLiteral("Подготовка копии базы (nbackup -F)"), r);
}

void MonthChange::switchOffForcedWrites()
{
    // The copy the change is made from is on the disk already; the mark is
    // written before the switch, so that no kill leaves it unrecorded.
    if (!markForcedWritesOff(m_where))
        return;
    // Switched by this process's engine, as gfix -write async would,
    // without starting a tool for it.
    try {
        schema::setForcedWrites(m_where.localPath(m_where.baseFileName), false);
    } catch (const fb::Error &) {
        // The change then writes with forced writes on: slower, not wrong.
    }
    m_asyncWrites = true; // whatever the switch did: the mark stands until forced writes are on again
}

void MonthChange::switchOnForcedWrites()
{
    if (!m_asyncWrites)
        return;
    const bool wasOpen = m_main.isOpen();
    if (wasOpen && closeMain)
        closeMain();
    QString error;
    if (restoreForcedWrites(m_where, &error))
        m_asyncWrites = false;
    if (reopenMain && (wasOpen || !m_main.isOpen()))
        reopenMain();
}

void MonthChange::flagCopy(const QString &fresh)
{
    // The copy, not the live database, carries the archive flag; the
    // sessions of the day are no sessions of the archive.
    step(QStringLiteral("archive flag"));
    fb::Database copy(m_where.connectionName(fresh));
    copy.setParams(m_main.params());
    copy.open();
    {
        fb::Transaction tr(&copy, kTrParams);
        fb::StoredProc p(&copy, &tr);
        p.setProcName(QStringLiteral("T_GLOBAL_SETTINGS_U_ARH"));
        p.setParam(QStringLiteral("GLOBAL_SETTINGS_ARHIVE"), 1);
        p.execProc();
        fb::Query q(&copy, &tr);
        q.setSql(QStringLiteral("delete from T_USERSSESION"));
        q.exec();
        // A set of an older version, changed by this program, has no runs'
        // table yet.
        q.setSql(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'T_PROGRAM_RUN'"));
        q.open();
        const bool runs = q.field(0).toInt() > 0;
        q.close();
        if (runs) {
            q.setSql(QStringLiteral("delete from T_PROGRAM_RUN"));
            q.exec();
        }
        tr.commit();
    }
    // Every login of the program may copy the archive, as an archive of an
    // older version is opened.
    grants::openArchiveToLogins(copy);
    copy.close();
}

void MonthChange::changeMain(fb::Transaction &tr, const MonthChangeOptions &o)
{
    fb::Database &db = m_main;
    const Catalogue cat(db, tr);

    // The new period changes every account's amounts due: every account is
    // marked at once, before the tables are emptied and carried, rather than
    // once for each of their rows. Any failure rolls the transaction back.
    if (cat.procedures.contains(QStringLiteral("LEDGER_ALL_CHANGED"))) {
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral("execute procedure LEDGER_ALL_CHANGED"));
        q.exec();
    }

    step(QStringLiteral("clearing"));
    // What the month's recalculations gave back of a month billed by the
    // norm stays with that month once their rows go: the meter's reading
    // that follows sets off only the norm finally billed.
    if (cat.procedures.contains(QStringLiteral("NEW_MONTH_SHNORM"))) {
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral("execute procedure NEW_MONTH_SHNORM"));
        q.exec();
    }
    QStringList clearing{
        QStringLiteral("T_NACHFULL_DALL"),        QStringLiteral("T_NACHFULLPER_DALL"),
        QStringLiteral("T_OPLAT_DALL"),           QStringLiteral("T_LGPOTERIFULL_DALL"),
        QStringLiteral("T_LGPOTERIFULLPER_DALL"), QStringLiteral("T_PER_LS_DALL"),
        QStringLiteral("T_SPRAVKI_USLUG_DALL_SPR"), QStringLiteral("T_SPRAVKI_GILEC_DALL_SPR"),
        QStringLiteral("T_SPRAVKI_RASHET_DALL_SPR"), QStringLiteral("T_SPRAVKI_ADDDELG_DALL"),
        QStringLiteral("T_SPRAVKI_DALL"), QStringLiteral("T_NACHPERRUK_D_ALL")};
    if (o.clearGroupReadings)
        clearing << QStringLiteral("T_SHVV_D_ALL");
    if (o.clearBenefitPayments)
        clearing << QStringLiteral("T_LGOPLAT_DALL");
    if (o.clearSubsidCharges)
        clearing << QStringLiteral("T_SUBSID_NACH_DALL");
    if (o.clearSubsidRecalc)
        clearing << QStringLiteral("T_SUBSID_PER_DALL");
    if (o.clearSubsidPayments)
        clearing << QStringLiteral("T_SUBSID_OPLAT_DALL");
    // In every case; the benefit payments go here even with their box off.
    clearing << QStringLiteral("T_LG_SALDO_IN_LS_DALL") << QStringLiteral("T_LGOPLAT_DALL")
             << QStringLiteral("T_OPLLG_DALL") << QStringLiteral("T_OPLATLS_DALL")
             << QStringLiteral("T_PAY_REESTR_DALL") << QStringLiteral("T_SPRAVKI_DALL")
             << QStringLiteral("T_SPRAVKI_GILEC_DALL") << QStringLiteral("T_SPRAVKI_RASHET_DALL")
             << QStringLiteral("T_STAVKIPER_DALL") << QStringLiteral("T_STAVKIPER_RASHET_DALL")
             << QStringLiteral("T_STAVKIPER_STAVKI_DALL") << QStringLiteral("T_LGOTU_U_ESTRASHCET")
             << QStringLiteral("T_GILEC_U_TRASHCET") << QStringLiteral("T_LS_PRIZNAKI_DALL");
    for (const QString &p : std::as_const(clearing))
        clearTable(db, tr, cat, p);

    step(QStringLiteral("penalties"));
    carry(db, tr, cat, QStringLiteral("T_PENI_IN"), QStringLiteral("T_PENI_IN_D_ALL"), QStringLiteral("T_PENI_OUT"),
          QStringLiteral("T_PENI_OUT_D_ALL"),
          {{QStringLiteral("PENI_IN_NOMLS_ID"), QStringLiteral("PENI_OUT_NOMLS_ID")},
           {QStringLiteral("PENI_IN_SUMMA"), QStringLiteral("PENI_OUT_SUMMA")},
           {QStringLiteral("PENI_IN_DOLI_ID"), QStringLiteral("PENI_OUT_DOLI_ID")},
           {QStringLiteral("PENI_IN_NACHNACHTO"), QStringLiteral("PENI_OUT_NACHNACHTO")},
           {QStringLiteral("PENI_IN_NACHNACHTOPRED"), QStringLiteral("PENI_OUT_NACHNACHTOPRED")}});
    clearTable(db, tr, cat, QStringLiteral("T_PENI_NACH_D_ALL"));
    clearTable(db, tr, cat, QStringLiteral("T_PENI_OPLAT_D_ALL"));

    step(QStringLiteral("balances"));
    carry(db, tr, cat, QStringLiteral("T_SALDO_IN"), QStringLiteral("T_SALDO_IN_DALL"), QStringLiteral("T_SALDO_OUT"),
          QStringLiteral("T_SALDO_OUT_DALL"),
          {{QStringLiteral("SALDO_IN_NOMLS_ID"), QStringLiteral("SALDO_OUT_NOMLS_ID")},
           {QStringLiteral("SALDO_IN_USLUG_ID"), QStringLiteral("SALDO_OUT_USLUG_ID")},
           {QStringLiteral("SALDO_IN_SUMMA"), QStringLiteral("SALDO_OUT_SUMMA")},
           {QStringLiteral("SALDO_IN_USLUGS_ID"), QStringLiteral("SALDO_OUT_USLUGS_ID")},
           {QStringLiteral("SALDO_IN_SALDO_IN_LS_ID"), QStringLiteral("0")},
           {QStringLiteral("SALDO_IN_DOLI_ID"), QStringLiteral("SALDO_OUT_DOLI_ID")},
           {QStringLiteral("SALDO_IN_SALDOPERRUK_ID"), QStringLiteral("-1")}});

    step(QStringLiteral("benefit balances"));
    carry(db, tr, cat, QStringLiteral("T_LG_SALDO_IN"), QStringLiteral("T_LG_SALDO_IN_DALL"),
          QStringLiteral("T_LG_SALDO_OUT"), QStringLiteral("T_LG_SALDO_OUT_DALL"),
          {{QStringLiteral("LG_SALDO_IN_NOMLS_ID"), QStringLiteral("LG_SALDO_OUT_NOMLS_ID")},
           {QStringLiteral("LG_SALDO_IN_USLUG_ID"), QStringLiteral("LG_SALDO_OUT_USLUG_ID")},
           {QStringLiteral("LG_SALDO_IN_SUMMA"), QStringLiteral("LG_SALDO_OUT_SUMMA")},
           {QStringLiteral("LG_SALDO_IN_USLUGS_ID"), QStringLiteral("LG_SALDO_OUT_USLUGS_ID")},
           {QStringLiteral("LG_SALDO_IN_LG_SALDO_IN_LS_ID"), QStringLiteral("0")},
           {QStringLiteral("LG_SALDO_IN_LS_ID"), QStringLiteral("0")},
           {QStringLiteral("LG_SALDO_IN_DOLI_ID"), QStringLiteral("LG_SALDO_OUT_DOLI_ID")}});

    step(QStringLiteral("subsidy balances"));
    carry(db, tr, cat, QStringLiteral("T_SUBSID_SALDO_IN"), QStringLiteral("T_SUBSID_SALDO_IN_DALL"),
          QStringLiteral("T_SUBSID_SALDO_OUT"), QStringLiteral("T_SUBSID_SALDO_OUT_DALL"),
          {{QStringLiteral("SUBSID_SALDO_IN_NOMLS_ID"), QStringLiteral("SUBSID_SALDO_OUT_NOMLS_ID")},
           {QStringLiteral("SUBSID_SALDO_IN_USLUG_ID"), QStringLiteral("SUBSID_SALDO_OUT_USLUG_ID")},
           {QStringLiteral("SUBSID_SALDO_IN_SUMMA"), QStringLiteral("SUBSID_SALDO_OUT_SUMMA")},
           {QStringLiteral("SUBSID_SALDO_IN_USLUGS_ID"), QStringLiteral("SUBSID_SALDO_OUT_USLUGS_ID")},
           {QStringLiteral("SUBSID_SALDO_IN_LS_ID"), QStringLiteral("0")}});

    // The new period; the five switches of the row stay as they are.
    step(QStringLiteral("new period"));
    {
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral(
            "update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_NAME = :NAME, GLOBAL_SETTINGS_MONTH = :MONTH, "
            "GLOBAL_SETTINGS_YEAR = :YEAR, GLOBAL_SETTINGS_KOLDNEY = :DAYS, GLOBAL_SETTINGS_ARHIVE = 0 "
            "where GLOBAL_SETTINGS_NPP = (select first 1 GLOBAL_SETTINGS_NPP from T_GLOBAL_SETTINGS "
            "order by GLOBAL_SETTINGS_NPP)"));
        q.setParam(QStringLiteral("NAME"), PeriodName(opening.month0, opening.year));
        q.setParam(QStringLiteral("MONTH"), opening.month0);
        q.setParam(QStringLiteral("YEAR"), opening.year);
        q.setParam(QStringLiteral("DAYS"), opening.days());
        q.exec();
    }
    step(QStringLiteral("services"));
    {
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral("execute procedure R_ADD_USLUGLS_END"));
        q.exec();
    }
    step(QStringLiteral("meters"));
    {
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral("execute procedure NEW_MONTH_SHETCHIK(?)"));
        q.setParam(0, o.clearNewReadings ? 2 : 1);
        q.exec();
    }
}

// The period changes write every account's balances: never beside another
// user's recalculation run (the exclusive mark then keeps every other
// program out while they go on). "" when none holds the lock.
static QString periodChangeRunRefusal(fb::Database &main)
{
    try {
        refuseBesideRun(main);
    } catch (const RecalcLockBusy &busy) {
        return busy.message();
    }
    return QString();
}

MonthChange::Result MonthChange::run(const MonthChangeOptions &options)
{
    error.clear();
    repaired.clear();
    if (const QString refused = periodChangeRunRefusal(m_main); !refused.isEmpty()) {
        error = refused;
        return Result::Failed;
    }
    if (m_where.remote())
        return runOnServer(options);
    repaired = repairFirst();
    // A file under the name that no unfinished change of this set names is
    // a month closed since (the main database restored from an earlier
    // copy, say): never written over, never dropped.
    if (QFileInfo::exists(archivePath()))
        return Result::ArchiveExists;
    const QString archiveName = closing.archiveFileName();
    const QString fresh = archiveName + QStringLiteral(".new~");
    const QString freshPath = m_where.localPath(fresh);
    // What an interrupted earlier run left is never taken for today's work.
    removeQuietly(freshPath);
    bool renamed = false;
    std::unique_ptr<fb::Transaction> tr;
    QString mark;
    try {
        // The closing balances and the archive carry the ledger as it is.
        if (const QString refused = rebuildWaiting(); !refused.isEmpty())
            throw StepFailure{refused};
        // Before anything is made: the row that names the archive as this
        // change's work, committed, so that it is in the copy and so in the
        // archive itself.
        mark = archivetable::begin(m_main, closing.month0, closing.year, archiveName);
        copyMain(fresh);
        // The copy is flagged through the system's cache and synced once
        // after: with its forced writes (the main file's) each page it writes
        // waited for the disk, some seconds where the copy itself takes one.
        if (m_forcedWrites)
            schema::setForcedWrites(freshPath, false);
        flagCopy(fresh);
        if (m_forcedWrites)
            schema::setForcedWrites(freshPath, true);
        if (!durable::syncFile(freshPath))
            throw StepFailure{QStringLiteral("Архив не создан: не удалось записать на диск файл %1.")
                                  .arg(QDir::toNativeSeparators(freshPath))};
        // The change rewrites most pages of the month's tables; written one
        // by one with forced writes it takes several times as long. It runs
        // in exclusive mode with the month's archive made beside it, so the
        // writes go through the system's cache until it is over: switched
        // back (with the file synced) when it ends either way, and by the
        // next start or change after a kill, which the mark beside the file
        // tells.
        if (m_forcedWrites && cachedWrites)
            switchOffForcedWrites();
        tr = std::make_unique<fb::Transaction>(&m_main, kTrParams);
        tr->start();
        changeMain(*tr, options);
        archivetable::record(m_main, *tr, closing.month0, closing.year, archiveName, mark);
        // Everything is in place: the archive takes its name (never over a
        // file that has it), then the commit. The copy keeps its own name
        // until the commit: a restart of the system before it finds the
        // month's copy there.
        step(QStringLiteral("archive name"));
        QString linkError;
        if (!durable::link(freshPath, archivePath(), &linkError))
            throw StepFailure{linkError};
        renamed = true;
        step(QStringLiteral("commit"));
        tr->commit();
        try {
            step(QStringLiteral("tidy up"));
        } catch (...) {
            // The change stands; what is left to tidy goes below.
        }
    } catch (const StepFailure &f) {
        error = f.text;
    } catch (const fb::Error &e) {
        error = runFailureText(e, nullptr);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Непредвиденная ошибка");
    }
    // Only a run that reached its commit has no error.
    const bool committed = error.isEmpty();
    if (!committed && tr)
        fb::rollbackQuietly(*tr);
    tr.reset();
    try {
        switchOnForcedWrites();
    } catch (const fb::Error &) {
        // The mark stays: the next start or change switches them on.
    }
    if (!m_main.isOpen() && reopenMain) {
        try {
            reopenMain();
        } catch (const fb::Error &e) {
            if (!committed)
                error += QStringLiteral("\n") + failurewords::text(e);
        }
    }
    if (!committed) {
        if (renamed)
            durable::remove(archivePath());
        removeQuietly(freshPath);
        if (!mark.isEmpty()) {
            try {
                archivetable::forget(m_main, closing.month0, closing.year, mark);
            } catch (const fb::Error &) {
                // The row stays; the next start or change finds no file of
                // its own and removes it.
            }
        }
        return Result::Failed;
    }
    durable::remove(freshPath);
    return Result::Done;
}

QString MonthChange::rebuildWaiting()
{
    const QString refused = QStringLiteral("Месяц не закрыт");
    const QString again = QStringLiteral("Повторите переход на новый месяц");
    if (!charges) {
        fb::Query q(&m_main);
        q.setSql(QStringLiteral("select first 1 REBUILD_WAIT_NOMLS_ID from T_REBUILD_WAIT "
                                "where exists (select 1 from T_LS where LS_NPP = REBUILD_WAIT_NOMLS_ID)"));
        q.open();
        const int waiting = q.eof() ? 0 : int(q.field(0).toInt());
        q.close();
        q.transaction()->commit();
        if (!waiting)
            return QString();
        return QStringLiteral("%1: суммы к оплате л/с %2 ждут пересчета, а база начислений не открыта. %3.")
            .arg(refused, accounttexts::accountNumber(m_main, waiting).trimmed(), again);
    }
    const WaitingRebuilds left = rebuildWaitingAccounts(m_main, *charges, ledgerPeriod);
    return left.whole() ? QString() : ledgerHeldRefusal(m_main, left, refused, again);
}

QStringList MonthChange::repairFirst()
{
    // A change killed before its commit leaves an archive of the month that
    // is still open, and maybe forced writes off: put right first.
    PeriodChangeRepair repair(m_main, m_where);
    if (closeMain)
        repair.closeMain = closeMain;
    if (reopenMain)
        repair.reopenMain = reopenMain;
    return repair.run();
}

namespace {

dbadmin::RunResult resultOf(QProcess &p)
{
    dbadmin::RunResult r;
    r.started = p.error() != QProcess::FailedToStart;
    r.crashed = r.started && p.exitStatus() == QProcess::CrashExit;
    r.exitCode = r.started ? p.exitCode() : -1;
    // The backup's output is the restore's input: its messages are on stderr.
    const QByteArray text = p.processChannelMode() == QProcess::MergedChannels ? p.readAll() : p.readAllStandardError();
    r.output = r.started ? QString::fromLocal8Bit(text).trimmed() : p.errorString();
    return r;
}

} // namespace

MonthChange::Result MonthChange::runOnServer(const MonthChangeOptions &options)
{
    details.clear();
    // A login that may not copy the main database or make the archive is
    // told so, and what the administrator does, before anything is touched.
    if (const QString refused = monthChangeRightsRefusal(m_main, m_where, closing); !refused.isEmpty()) {
        error = refused;
        return Result::Failed;
    }
    repaired = repairFirst();
    const QString archiveName = closing.archiveFileName();
    const QString archive = m_where.connectionName(archiveName);
    std::unique_ptr<fb::Transaction> tr;
    QProcess backup, restore;
    // A process is never killed: the server's service ends with its client's
    // stream, and the half-made archive goes through the server below.
    auto waitBoth = [&] {
        if (backup.state() != QProcess::NotRunning)
            backup.waitForFinished(-1);
        if (restore.state() != QProcess::NotRunning)
            restore.waitForFinished(-1);
    };
    bool made = false; // the change holds a file under the archive's name
    QString mark;
    try {
        // An archive listed, or a database under the name that the repair
        // above left (no unfinished change of this set made it): a month
        // closed since, never written over.
        if (archiveMade(m_main, m_where, closing))
            return Result::ArchiveExists;
        // The closing balances and the archive carry the ledger as it is.
        if (const QString refused = rebuildWaiting(); !refused.isEmpty())
            throw StepFailure{refused};
        // An earlier change of the month whose file the server never wrote
        // out (it opens as no database, so the repair could not drop it)
        // leaves its row: that file is its work and is restored over.
        bool leftToThisChange = false;
        for (const archivetable::Begun &b : archivetable::begun(m_main))
            leftToThisChange = leftToThisChange
                               || (b.month0 == closing.month0 && b.year == closing.year && b.file == archiveName);
        // The row naming the archive as this change's work, committed
        // before the file is made and before the backup, so that the
        // archive carries it.
        mark = archivetable::begin(m_main, closing.month0, closing.year, archiveName);
        if (!leftToThisChange) {
            // The name must be free: the server creates no database over
            // any file (one that opens as no database included), and a
            // file there is none of this change's.
            try {
                fb::Database::create(archive);
            } catch (const fb::Error &e) {
                if (e.isConnectionLost() || e.isServerUnreachable())
                    throw;
                archivetable::forget(m_main, closing.month0, closing.year, mark);
                mark.clear();
                // Only a file under the name is a month closed since; any
                // other refusal is told as what it is.
                if (e.isFileExisting())
                    return Result::ArchiveExists;
                details = e.message();
                throw StepFailure{logins::createFailureText(e, archive, archiveCopyWhat(m_where, closing))};
            }
        }
        made = true;
        // The backup is read by the server and streamed through this
        // computer into a restore that the server writes under the
        // archive's name; no file of it lies anywhere.
        step(QStringLiteral("backup"));
        const QString gbak = gbakProgram();
        backup.setProgram(gbak);
        backup.setArguments(gbakArgs({QStringLiteral("-b"), m_where.serverPath(m_where.baseFileName),
                                      QStringLiteral("stdout")}));
        backup.setProcessEnvironment(dbadmin::toolEnvironment());
        backup.setStandardOutputProcess(&restore);
        step(QStringLiteral("restore"));
        restore.setProgram(gbak);
        // Replacing: the file under the name is this change's own (made
        // just above), or what an earlier change of the month left and its
        // row names.
        restore.setArguments(gbakArgs({QStringLiteral("-rep"), QStringLiteral("stdin"),
                                       m_where.serverPath(archiveName)}));
        restore.setProcessEnvironment(dbadmin::toolEnvironment());
        restore.setProcessChannelMode(QProcess::MergedChannels);
        dbadmin::detachTool(backup);
        dbadmin::detachTool(restore, true);
        fb::keepOpenFilesFromChildren();
        restore.start();
        backup.start();
        tr = std::make_unique<fb::Transaction>(&m_main, kTrParams);
        tr->start();
        changeMain(*tr, options);
        archivetable::record(m_main, *tr, closing.month0, closing.year, archiveName, mark);
        waitBoth();
        const dbadmin::RunResult backedUp = resultOf(backup);
        const dbadmin::RunResult restored = resultOf(restore);
        for (const dbadmin::RunResult &r : {backedUp, restored}) {
            // A right the server refused is said in words, its text logged.
            const QString refused = r.ok() ? QString() : logins::toolRefusal(r.output, archiveCopyWhat(m_where, closing));
            if (!refused.isEmpty()) {
                details = r.output;
                throw StepFailure{refused};
            }
        }
        checkGbak(QStringLiteral("Резервная копия базы на сервере (gbak -b)"), backedUp);
        checkGbak(QStringLiteral("Восстановление архива на сервере (gbak -c)"), restored);
        flagCopy(archiveName);
        step(QStringLiteral("archive name"));
        step(QStringLiteral("commit"));
        tr->commit();
        try {
            step(QStringLiteral("tidy up"));
        } catch (...) {
        }
    } catch (const StepFailure &f) {
        error = f.text;
    } catch (const fb::Error &e) {
        // The server gone is said in the user's words, as everywhere.
        error = e.isConnectionLost() || e.isServerUnreachable()
            ? QStringLiteral("Соединение с сервером %1 прервано: %2.")
                  .arg(m_where.serverName, connection::causeText(e, m_where.serverPath(m_where.baseFileName)))
            : batchFailureText(e, m_main);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Непредвиденная ошибка");
    }
    waitBoth();
    if (error.isEmpty())
        return Result::Done;
    if (tr)
        fb::rollbackQuietly(*tr);
    tr.reset();
    if (!mark.isEmpty()) {
        try {
            // Only the file that carries this change's mark (or none yet)
            // goes; its row with it. A file that does not open keeps the
            // row: the next change restores over it.
            const ArchiveFile left = made ? judgeArchiveFile(m_where, m_main.params(), closing, archiveName, mark)
                                          : ArchiveFile::Missing;
            if (left == ArchiveFile::Own)
                schema::dropDatabase(archive);
            if (left != ArchiveFile::Unopenable)
                archivetable::forget(m_main, closing.month0, closing.year, mark);
        } catch (const fb::Error &) {
            // The server went away with it: the next start, or the next
            // change, finds the file its row names and removes it.
            error += QStringLiteral("\nЕсли на сервере остался недоделанный архив %1, он будет удалён при "
                                    "следующем запуске программы или переходе на новый месяц.")
                         .arg(archive);
        }
    }
    return Result::Failed;
}

// ------------------------------------------------------------ going back

MonthBack::MonthBack(fb::Database &main, fb::Database &charges, const DatabaseLocation &where)
    : m_main(main), m_charges(charges), m_where(where)
{
    current = readOpenPeriod(main);
    previous = current.previous();
    following = current.next();
    closeMain = [this] { m_main.close(); };
    reopenMain = [this] { m_main.open(); };
}

QString MonthBack::previousArchivePath() const { return m_where.localPath(previous.archiveFileName()); }
QString MonthBack::followingArchivePath() const { return m_where.localPath(following.archiveFileName()); }

QStringList MonthBack::stepNames()
{
    return {QStringLiteral("copy"),   QStringLiteral("archive flag"), QStringLiteral("set aside"),
            QStringLiteral("switch"), QStringLiteral("charges"),      QStringLiteral("archive"),
            QStringLiteral("done")};
}

void MonthBack::step(const QString &name)
{
    if (midway)
        midway(name);
}

MonthBack::Result MonthBack::check()
{
    error.clear();
    if (QFileInfo::exists(followingArchivePath()))
        return Result::FutureArchive;
    if (!QFileInfo::exists(previousArchivePath()))
        return Result::NoArchive;
    // The archive must open and hold the month it is named for.
    try {
        fb::Database probe(m_where.connectionName(previous.archiveFileName()));
        probe.setParams(m_main.params());
        probe.open();
        const Period held = readOpenPeriod(probe);
        probe.close();
        if (!(held == previous)) {
            error = QStringLiteral("Архивный файл %1 хранит период %2 месяц %3, а не %4 месяц %5.")
                        .arg(QDir::toNativeSeparators(previousArchivePath()))
                        .arg(held.month0 + 1)
                        .arg(held.year)
                        .arg(previous.month0 + 1)
                        .arg(previous.year);
            return Result::ArchiveUnreadable;
        }
    } catch (const fb::Error &e) {
        error = QStringLiteral("Архивный файл %1 не читается: %2")
                    .arg(QDir::toNativeSeparators(previousArchivePath()), runFailureText(e, nullptr));
        return Result::ArchiveUnreadable;
    }
    return Result::Done;
}

MonthBack::Result MonthBack::run()
{
    error.clear();
    repaired.clear();
    if (m_where.remote()) {
        error = kMonthBackOnServer;
        return Result::Failed;
    }
    if (const QString refused = periodChangeRunRefusal(m_main); !refused.isEmpty()) {
        error = refused;
        return Result::Failed;
    }
    {
        PeriodChangeRepair repair(m_main, m_where);
        repair.closeMain = closeMain;
        repair.reopenMain = reopenMain;
        repaired = repair.run();
        if (!repaired.isEmpty()) {
            current = readOpenPeriod(m_main);
            previous = current.previous();
            following = current.next();
        }
    }
    const Result refused = check();
    if (refused != Result::Done)
        return refused;
    const QString mainPath = m_where.localPath(m_where.baseFileName);
    const QString archive = previousArchivePath();
    const QString copy = leftovers::monthBackCopy(m_where, previous);
    const QString aside = leftovers::monthBackAside(m_where, current);
    bool linked = false, switched = false, finished = false;
    QString why;
    try {
        // The previous month, made a main database in a copy: the archive
        // itself stays as it is until the switch is through.
        step(QStringLiteral("copy"));
        durable::remove(copy);
        if (!durable::copyFile(archive, copy, &why))
            throw StepFailure{why};
        step(QStringLiteral("archive flag"));
        {
            fb::Database db(m_where.connectionName(QFileInfo(copy).fileName()));
            db.setParams(m_main.params());
            db.open();
            // An archive made by an older version becomes a main database of
            // this one: its copy is brought up to date first (the archive
            // itself is left as it was).
            schema::updateCopyIfOlder(db, QStringLiteral("main"));
            {
                fb::Transaction tr(&db, kTrParams);
                fb::StoredProc p(&db, &tr);
                p.setProcName(QStringLiteral("T_GLOBAL_SETTINGS_U_ARH"));
                p.setParam(QStringLiteral("GLOBAL_SETTINGS_ARHIVE"), 0);
                p.execProc();
                // The sessions in the file are those of the day its archive was made.
                fb::Query q(&db, &tr);
                q.setSql(QStringLiteral("delete from T_USERSSESION"));
                q.exec();
                // The archive holds the row its change began it with; the
                // month is open again and has no archive.
                fb::Query rows(&db, &tr);
                rows.setSql(QStringLiteral("delete from T_ARHIV_MONTH where ARHIV_YEAR * 12 + ARHIV_MONTH >= ?"));
                rows.setParam(0, previous.year * 12 + previous.month0);
                rows.exec();
                tr.commit();
            }
            const PeriodMark held = readPeriodMark(db);
            db.close();
            if (!(held.period == previous) || held.archive)
                throw StepFailure{QStringLiteral("Копия архива %1 не стала базой месяца %2 %3.")
                                      .arg(QDir::toNativeSeparators(archive))
                                      .arg(previous.month0 + 1)
                                      .arg(previous.year)};
        }
        durable::syncFile(copy);

        // The month being left gets a second name; the main file's name
        // then passes to the copy in one step.
        step(QStringLiteral("set aside"));
        durable::remove(aside);
        if (!durable::link(mainPath, aside, &why))
            throw StepFailure{why};
        linked = true;
        step(QStringLiteral("switch"));
        closeMain();
        if (!durable::renameOver(copy, mainPath, &why))
            throw StepFailure{why};
        switched = true;
        reopenMain();

        step(QStringLiteral("charges"));
        {
            fb::Transaction tr(&m_charges, kTrParams);
            tr.start();
            deleteMonthCharges(m_charges, tr, current);
            tr.commit();
        }
        finished = true;
        // Past this point going back stands; what is left to tidy the next
        // start or run finishes.
        step(QStringLiteral("archive"));
        if (!durable::remove(archive))
            throw StepFailure{QStringLiteral("Не удалось удалить файл %1").arg(QDir::toNativeSeparators(archive))};
        step(QStringLiteral("done"));
        durable::remove(aside);
    } catch (const StepFailure &f) {
        error = f.text;
    } catch (const fb::Error &e) {
        error = runFailureText(e, nullptr);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (finished) {
        if (!m_main.isOpen())
            reopenMain();
        return Result::Done;
    }
    if (error.isEmpty())
        error = QStringLiteral("Непредвиденная ошибка");
    // Undone: the month being left takes the main file's name back in one
    // step; the copy and the second name go.
    try {
        if (m_main.isOpen() && switched)
            closeMain();
    } catch (const fb::Error &) {
    }
    if (switched) {
        QString back;
        if (!durable::renameOver(aside, mainPath, &back))
            error += QStringLiteral("\n") + back;
    } else if (linked && durable::sameFile(aside, mainPath)) {
        durable::remove(aside);
    }
    durable::remove(copy);
    if (!m_main.isOpen()) {
        try {
            reopenMain();
        } catch (const fb::Error &e) {
            error += QStringLiteral("\n") + failurewords::text(e);
        }
    }
    return Result::Failed;
}

} // namespace billing
