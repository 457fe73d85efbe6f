/*
 * Makes throw-away copies of month databases for one recalculation and clears them away again. A
 * run begins with create(), called by the first copy if nobody did so before: it sweeps up dead
 * runs, takes a folder number and locks the folder. fullCopy() and copyOfCopy() then choose
 * between a plain file copy and pipe(), which streams a gbak backup into a gbak restore, while
 * attach() opens the result. Each copy is noted in m_copies before it is made, and on a server in
 * a list file too, so finish() and a later run's sweep find even a half-made one. The folder lock
 * is held until those copies are dropped.
 */
#include "billing/recalcrun.h"

#include "platform/schemaupdate.h"
#include "platform/childfiles.h"
#include "platform/dropdatabase.h"
#include "platform/fbdb.h"
#include "shell/appcontext.h"
#include "shell/dbadmin.h"
#include "shell/logins.h"
#include "shell/failurewords.h"
#include <QDateTime>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTextStream>
#include <QUuid>

namespace billing {

namespace {

// Both names are what a later program's sweep looks for. With another lock name, folders of runs
// killed earlier would be passed over; with another list name, their folders would go while the
// copies on the server stayed.
const QString kRunLock = QStringLiteral(".run.lock");
const QString kServerCopies = QStringLiteral("server-copies.txt");

// An empty dbFolder means the current folder.
QString rashetFolder(const QString &dbFolder)
{
    return QDir(dbFolder.isEmpty() ? QStringLiteral(".") : dbFolder).filePath(QStringLiteral("Rashet"));
}

// Call it only once the process has ended or failed to start. A program that never started has no
// exit code or output, so it gets -1 and Qt's own error text. `mergedOutput` must match the
// channel mode given to the process: true for the restore, false for the backup.
dbadmin::RunResult resultOf(QProcess &p, bool mergedOutput)
{
    dbadmin::RunResult r;
    r.started = p.error() != QProcess::FailedToStart;
    r.crashed = r.started && p.exitStatus() == QProcess::CrashExit;
    r.exitCode = r.started ? p.exitCode() : -1;
    // The backup's output is the restore's input: its messages are on stderr.
    const QByteArray text = mergedOutput ? p.readAll() : p.readAllStandardError();
    r.output = r.started ? QString::fromLocal8Bit(text).trimmed() : p.errorString();
    return r;
}

// The reasons are tried in order, since an exit code means nothing for a program that did not
// start or crashed. A gbak that ended with code 1 gives "<what>: код завершения 1.", followed by
// the note if there is one.
void throwUnlessGbakSucceeded(const QString &what, const dbadmin::RunResult &r)
{
    if (r.ok())
        return;
    const QString why = !r.started ? QStringLiteral("программа не запустилась")
                        : r.crashed ? QStringLiteral("программа аварийно завершилась")
                                    : QStringLiteral("код завершения %1").arg(r.exitCode);
    // gbak's own text goes to the error log.
    const QString note = failurewords::toolOutput(r.output, what);
    throw RecalcRunError(QStringLiteral("%1: %2.").arg(what, why) + (note.isEmpty() ? QString() : QLatin1Char(' ') + note));
}

// Opens the database first to learn whether it is there, and closes that connection before the
// drop so that the probe itself is not attached. Failures of the server are swallowed in both
// steps: cleaning up must go on to the next copy.
void dropQuietly(const QString &name, const QStringList &params)
{
    try {
        fb::Database probe(name);
        probe.setParams(params);
        probe.open();
        probe.close();
    } catch (const fb::Error &) {
        return; // not there (or the server away): nothing to drop now
    }
    try {
        schema::dropDatabase(name);
    } catch (const fb::Error &) {
    }
}

// A file copy that the run may write (a copy keeps the read-only mark of a
// read-only source).
void copyWritable(const QString &from, const QString &to)
{
    // QFile::copy refuses to write over an existing file, so an older copy of that name goes
    // first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw RecalcRunError(QStringLiteral("Не удается скопировать %1 в %2.")
                                 .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to)));
    QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
}

// Reads back what listOnServer() wrote, one connection name to a line. A run on a local set writes
// no list, so a file that cannot be opened gives an empty list and not an error.
QStringList listedServerCopies(const QString &folder)
{
    QFile f(QDir(folder).filePath(kServerCopies));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList out;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out << line.trimmed();
    return out;
}

} // namespace

// Without zeros two days may share a beginning: 1 November and 11 January 2008 both give
// "1112008". create() tests whether the whole name exists, so the later run just gets the next
// number.
QString runFolderName(const QDate &day, int n)
{
    return QStringLiteral("%1%2%3_%4").arg(day.day()).arg(day.month()).arg(day.year()).arg(n);
}

// The day is settled once here, so a run that goes on past midnight keeps the name it began with.
RecalcRunFolder::RecalcRunFolder(RecalcRunOptions options) : m_o(std::move(options))
{
    if (!m_o.day.isValid())
        m_o.day = QDate::currentDate();
}

// An exception leaving a destructor would end the program, so it stops here. After an explicit
// finish() there are no copies and no folder left, and this call does nothing.
RecalcRunFolder::~RecalcRunFolder()
{
    try {
        finish();
    } catch (...) {
    }
}

// A dead run is told by its lock: a folder without the lock file is left alone, and one whose lock
// cannot be had at once belongs to a living run. For the others the listed server copies are
// dropped before the folder goes, because the list lies in that folder. Returns 0 when there is no
// Rashet folder yet.
int RecalcRunFolder::removeInterruptedRuns(const QString &dbFolder, const QStringList &params)
{
    const QString root = rashetFolder(dbFolder);
    int removed = 0;
    for (const QString &name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir run(QDir(root).filePath(name));
        if (!run.exists(kRunLock))
            continue; // not a folder of ours
        QLockFile lock(run.filePath(kRunLock));
        // QLockFile by default takes a lock older than 30 seconds for stale, and a recalculation
        // may last far longer. With 0 the age does not count, only whether the process that holds
        // it still exists.
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue; // a living run
        for (const QString &copy : listedServerCopies(run.absolutePath()))
            dropQuietly(copy, params);
        // Given up before the folder is removed: Windows does not delete a file that is still held
        // open.
        lock.unlock();
        QDir(run.absolutePath()).removeRecursively();
        ++removed;
    }
    return removed;
}

void RecalcRunFolder::create()
{
    const QString root = rashetFolder(m_o.dbFolder);
    if (!QDir().mkpath(root))
        throw RecalcRunError(QStringLiteral("Не удается создать папку %1.").arg(QDir::toNativeSeparators(root)));
    // Done before the search for a number, so that the numbers of dead runs are free again.
    removeInterruptedRuns(m_o.dbFolder, m_o.params);
    // With 532008_0 and 532008_1 present, the run of 5 March 2008 gets 532008_2. mkdir fails when
    // another program made the folder after the check above it, which settles the race, and the
    // loop tries the next number.
    for (int n = 0; n <= 9999; ++n) {
        const QString folder = QDir(root).filePath(runFolderName(m_o.day, n));
        if (QFileInfo::exists(folder))
            continue;
        if (!QDir().mkdir(folder))
            continue; // taken meanwhile
        m_lock = std::make_unique<QLockFile>(QDir(folder).filePath(kRunLock));
        m_lock->setStaleLockTime(0);
        if (!m_lock->tryLock(0)) {
            m_lock.reset();
            continue;
        }
        // Set only when the lock is held: a non-empty m_folder means a live run, and the copy
        // methods call create() when it is empty.
        m_folder = folder;
        m_name = runFolderName(m_o.day, n);
        // The number is free in this computer's folder only: on a server the
        // copies of another computer's run of the same day take it too.
        m_tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
        return;
    }
    throw RecalcRunError(QStringLiteral("В папке %1 нет свободного номера папки перерасчета за %2.")
                             .arg(QDir::toNativeSeparators(root), m_o.day.toString(QStringLiteral("dd.MM.yyyy"))));
}

// On a server the run's stem goes before the file name, since the copy lies in the set's folder
// among other files: "a.gdb" becomes "Rashet_532008_0_<tag>_a.gdb". A local copy needs no stem,
// having the run folder to itself.
QString RecalcRunFolder::copyToolName(const QString &copyFile) const
{
    if (m_o.where.remote())
        return m_o.where.serverPath(serverStem() + copyFile);
    return QDir(m_folder).filePath(copyFile);
}

QString RecalcRunFolder::serverStem() const
{
    return QStringLiteral("Rashet_%1_%2_").arg(m_name, m_tag);
}

// A connection needs the server's name before the path; gbak gets the bare path, because
// gbakArgs() names the server apart with -se.
QString RecalcRunFolder::copyName(const QString &copyFile) const
{
    if (m_o.where.remote())
        return m_o.where.serverName + QLatin1Char(':') + copyToolName(copyFile);
    return copyToolName(copyFile);
}

QString RecalcRunFolder::gbakProgram() const
{
    const QString program = dbadmin::toolPath(QStringLiteral("gbak"), m_o.programFolder.isEmpty()
                                                                          ? app().ProgramFolder
                                                                          : m_o.programFolder);
    if (program.isEmpty())
        throw RecalcRunError(QStringLiteral("Не найдена программа gbak (ни рядом с программой, ни в системе)."));
    return program;
}

// The first argument must be the action, as the backup's extras depend on it. For a server, "-b -g
// <source> stdout" becomes "-b -nodbtriggers -g <source> stdout", then the role arguments, then
// "-se <server>:service_mgr".
QStringList RecalcRunFolder::gbakArgs(QStringList args) const
{
    // A backup runs no database triggers: the set's check of the program's
    // version would turn gbak away.
    if (args.value(0) == QLatin1String("-b"))
        args.insert(1, QStringLiteral("-nodbtriggers"));
    if (m_o.where.remote()) {
        // A login given RDB$ADMIN copies under it.
        if (args.value(0) == QLatin1String("-b"))
            args << logins::copyRoleArgs(m_o.where.mainName());
        args << QStringLiteral("-se") << m_o.where.serverName + QStringLiteral(":service_mgr");
    }
    return args;
}

// `midway` may throw. In pipe() the calls therefore stand inside the try, whose handler waits for
// the programs and takes the main database back.
void RecalcRunFolder::step(const QString &name)
{
    if (midway)
        midway(name);
}

// Needs the run folder to exist. Appends, since one run may list several copies, and writes the
// full connection name, which dropQuietly() can open as it stands.
void RecalcRunFolder::listOnServer(const QString &copyFile)
{
    // Listed before the server makes it: a kill at any later point leaves a
    // name the next run drops.
    QFile f(QDir(m_folder).filePath(kServerCopies));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        throw RecalcRunError(QStringLiteral("Не удается записать файл %1.").arg(QDir::toNativeSeparators(f.fileName())));
    f.write((copyName(copyFile) + QLatin1Char('\n')).toUtf8());
    f.flush();
    f.close();
}

// With `release` the main database is let go just before the programs start and taken back as soon
// as the backup has ended: the restore no longer reads it. A caller that sets releaseMain must set
// retakeMain as well. Failures are judged only after both programs have ended.
void RecalcRunFolder::pipe(const QString &backupSource, const QString &restoreTarget, bool release)
{
    // The backup streams into the restore; no backup file lies anywhere.
    const QString gbak = gbakProgram();
    QProcess backup, restore;
    backup.setProgram(gbak);
    backup.setArguments(gbakArgs({QStringLiteral("-b"), QStringLiteral("-g"), backupSource, QStringLiteral("stdout")}));
    backup.setProcessEnvironment(dbadmin::toolEnvironment());
    // Joins the backup's output to the restore's input, and has to be set before either starts.
    // The backup's messages are thus left on stderr alone, which is what resultOf() reads for it.
    backup.setStandardOutputProcess(&restore);
    restore.setProgram(gbak);
    restore.setArguments(gbakArgs({QStringLiteral("-c"), QStringLiteral("stdin"), restoreTarget}));
    restore.setProcessEnvironment(dbadmin::toolEnvironment());
    restore.setProcessChannelMode(QProcess::MergedChannels);
    dbadmin::detachTool(backup);
    dbadmin::detachTool(restore, true);
    // Neither is ever killed: an engine stopped inside its lock table blocks
    // later processes; both are let finish.
    auto waitBoth = [&] {
        if (backup.state() != QProcess::NotRunning)
            backup.waitForFinished(-1);
        if (restore.state() != QProcess::NotRunning)
            restore.waitForFinished(-1);
    };
    // True while the main database is let go, so that the handler below knows whether it still has
    // to take it back.
    bool released = false;
    try {
        if (release && m_o.releaseMain) {
            m_o.releaseMain();
            released = true;
        }
        fb::keepOpenFilesFromChildren();
        step(QStringLiteral("backup"));
        restore.start();
        backup.start();
        if (backup.state() != QProcess::NotRunning)
            backup.waitForFinished(-1);
        if (released) {
            // Cleared before the call: if retakeMain throws, the handler does not call it a second
            // time.
            released = false;
            m_o.retakeMain();
        }
        step(QStringLiteral("restore"));
        waitBoth();
    } catch (...) {
        if (backup.state() != QProcess::NotRunning)
            backup.closeReadChannel(QProcess::StandardOutput);
        // The wait comes before the retake, because the backup may still be reading the main
        // database.
        waitBoth();
        if (released && m_o.retakeMain)
            m_o.retakeMain();
        throw;
    }
    const dbadmin::RunResult backedUp = resultOf(backup, false);
    const dbadmin::RunResult restored = resultOf(restore, true);
    if (m_o.where.remote()) {
        // A right the server refused is told in words naming what the
        // administrator gives; the tool's own text goes to the error log.
        const QString file = QFileInfo(backupSource).fileName();
        const bool main = file.compare(m_o.where.baseFileName, Qt::CaseInsensitive) == 0;
        const logins::CopyWhat what{main ? QStringLiteral("копию основной базы данных %1 для расчета").arg(file)
                                         : QStringLiteral("копию базы данных %1 для расчета").arg(file),
                                    m_o.where.connectionName(file), main};
        // The backup is looked at first, so its refusal is the one told when both were refused. An
        // empty answer means the failure was something other than a refused right, and it falls
        // through to the general check below.
        for (const dbadmin::RunResult &r : {backedUp, restored}) {
            const QString refused = r.ok() ? QString() : logins::toolRefusal(r.output, what);
            if (!refused.isEmpty()) {
                errorlog::append(app().DbFolder, refused.section(QLatin1Char('\n'), 0, 0) + QStringLiteral(" ")
                                                     + r.output.simplified(),
                                 QDateTime::currentDateTime());
                throw RecalcRunError(refused);
            }
        }
    }
    // The backup is checked before the restore: a backup that broke off leaves the restore with
    // cut input, and the restore's error would hide the cause.
    throwUnlessGbakSucceeded(QStringLiteral("Резервная копия базы %1 (gbak -b)").arg(backupSource), backedUp);
    throwUnlessGbakSucceeded(QStringLiteral("Восстановление копии %1 (gbak -c)").arg(restoreTarget), restored);
}

// Chooses among three ways: the caller's localFullCopy for a local set, a file copy for a local
// archive, and gbak for the rest. Only a local main database is released around the backup.
QString RecalcRunFolder::fullCopy(const QString &sourceFile, const QString &copyFile)
{
    if (m_folder.isEmpty())
        create();
    const bool isMain = sourceFile.compare(m_o.where.baseFileName, Qt::CaseInsensitive) == 0;
    const QString source = m_o.where.remote() ? m_o.where.serverPath(sourceFile) : m_o.where.localPath(sourceFile);
    if (m_o.where.remote())
        listOnServer(copyFile);
    // Noted before the copying starts, so that finish() also removes a copy that failed halfway.
    m_copies << copyFile;
    if (m_o.localFullCopy && !m_o.where.remote())
        m_o.localFullCopy(source, copyToolName(copyFile));
    else if (!isMain && !m_o.where.remote())
        // An archive is only read: gbak would attach it, and every attachment
        // writes the file's header. Nothing writes an archive, so its file
        // copy is whole.
        copyWritable(source, copyToolName(copyFile));
    else
        pipe(source, copyToolName(copyFile), isMain && !m_o.where.remote());
    step(QStringLiteral("copied"));
    return copyName(copyFile);
}

// The local way copies the file itself, which is whole only while nobody is attached to
// `fromCopy`. Nothing is released here, because the source is the run's own copy and not the main
// database.
QString RecalcRunFolder::copyOfCopy(const QString &fromCopy, const QString &copyFile)
{
    if (m_folder.isEmpty())
        create();
    m_copies << copyFile;
    if (m_o.where.remote()) {
        listOnServer(copyFile);
        pipe(copyToolName(fromCopy), copyToolName(copyFile), false);
    } else {
        copyWritable(copyToolName(fromCopy), copyToolName(copyFile));
    }
    step(QStringLiteral("copied"));
    return copyName(copyFile);
}

QString RecalcRunFolder::copyLocalFile(const QString &path, const QString &copyFile)
{
    if (m_folder.isEmpty())
        create();
    m_copies << copyFile;
    // Marks the copy as a file in the local folder, so that removeCopy() deletes it here even when
    // the set is on a server.
    m_fileCopies << copyFile;
    const QString to = QDir(m_folder).filePath(copyFile);
    copyWritable(path, to);
    step(QStringLiteral("copied"));
    return to;
}

// The caller owns the connection and must let it go before copyOfCopy() or removeCopy() is called
// for the same copy. If opening or updating fails, the connection goes with the exception.
std::unique_ptr<fb::Database> RecalcRunFolder::attach(const QString &copyFile) const
{
    auto db = std::make_unique<fb::Database>(copyName(copyFile));
    db->setParams(m_o.params);
    db->open();
    // A copy of an archive made by an older version is computed in with
    // today's procedures: it is brought up to date (a copy already current
    // is left at once).
    schema::updateCopyIfOlder(*db, QStringLiteral("main"));
    return db;
}

// Local file copies are tested first, since on a server set both kinds occur in one run. The name
// leaves m_copies whether or not the removal works.
void RecalcRunFolder::removeCopy(const QString &copyFile)
{
    m_copies.removeAll(copyFile);
    if (m_fileCopies.removeAll(copyFile) > 0)
        QFile::remove(QDir(m_folder).filePath(copyFile));
    else if (m_o.where.remote())
        dropQuietly(copyName(copyFile), m_o.params);
    else
        QFile::remove(copyToolName(copyFile));
}

void RecalcRunFolder::finish()
{
    // Goes over a copy of the list, because removeCopy() takes names out of m_copies.
    for (const QString &c : QStringList(m_copies))
        removeCopy(c);
    if (m_folder.isEmpty())
        return;
    // A second try for server copies whose drop failed before; those already gone are passed over
    // by the probe in dropQuietly().
    if (m_o.where.remote())
        for (const QString &copy : listedServerCopies(m_folder))
            dropQuietly(copy, m_o.params);
    // Unlocked only after the copies are dropped, so that no other program's sweep takes this run
    // for a dead one meanwhile.
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    QDir(m_folder).removeRecursively();
    // Makes a second finish() do nothing, and a further copy would start a new folder.
    m_folder.clear();
}

} // namespace billing
