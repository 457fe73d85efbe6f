#include "archivecopy.h"

#include "appcontext.h"
#include "dbadmin.h"
#include "logins.h"
#include "platform/dropdatabase.h"
#include "platform/fbdb.h"
#include "platform/schemaupdate.h"
#include "failurewords.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <filesystem>
#include <memory>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <QSysInfo>
#include <cstring>

namespace archivecopy {
namespace {

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// The archive's file name, which the user knows from the archive list
// (never the path of a copy in a folder the user does not see).
QString archiveFileName(const QString &archive)
{
    return QFileInfo(fb::Database::isRemoteName(archive) ? archive.section(QLatin1Char(':'), 1) : archive).fileName();
}

QString dataBase()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base;
}

// Whether an open archive (or its copy) opens as it is: at the program's
// version, or unmarked (made by hand or by the old program), as such a set.
bool opensAsItIs(const schema::DatabaseVersion &v)
{
    return v.unmarked || (v.version == schema::programVersion() && v.target == 0);
}

// What was written reaches the disk before what tells that it is whole.
void syncFile(const QString &path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

// Puts `from` in the place of `to` at once (a reader sees one or the other).
bool putInPlace(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).constData()),
                            std::filesystem::path(QFile::encodeName(to).constData()), ec);
    return !ec;
}

// A file made from `source` by this command gets the source's owner, group
// and mode (plus `extra`), so that the server's own account, which the
// source was made for, reaches it as it did the source, when this is run by
// the administrator (the owner stays where it may not be changed).
void giveOwnerAndMode(const QString &path, const QFileInfo &source, QFile::Permissions extra = {})
{
#ifdef Q_OS_UNIX
    if (::chown(QFile::encodeName(path).constData(), source.ownerId(), source.groupId()) != 0) {
    }
#endif
    QFile::setPermissions(path, source.permissions() | extra);
}

// The file at `path` kept under the name `kept` beside it, whole and
// synced, before another takes its place: the very file (a second name of
// it), so it stays the server's as it was; a copy given the same owner and
// mode where the disk has no second names.
bool keepAside(const QString &path, const QString &kept, const QFileInfo &source)
{
#ifdef Q_OS_UNIX
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) == 0)
        return true;
#endif
    if (!QFile::copy(path, kept))
        return false;
    giveOwnerAndMode(kept, source);
    syncFile(kept);
    return true;
}

// ---- Openings: "<id>.lock" held while the opening lasts, "<id>/" holding a
// local copy, "<id>.remote" naming a copy on a server.

struct OpeningState {
    Opening opening;
    QString id;
    std::unique_ptr<QLockFile> lock;
    QString master; // this user's updated copy the local copy came from
};

OpeningState &openingState()
{
    static OpeningState c;
    return c;
}

// Removes what an opening left. False when a copy on a server could not be
// dropped now (a user still on it, or no answer): its record stays for a
// later try.
bool removeOpeningFiles(const QDir &dir, const QString &id)
{
    QDir(dir.filePath(id)).removeRecursively();
    const QString record = dir.filePath(id + QStringLiteral(".remote"));
    QFile f(record);
    if (f.open(QIODevice::ReadOnly)) {
        const QString copy = QString::fromUtf8(f.readAll()).trimmed();
        f.close();
        if (!copy.isEmpty()) {
            try {
                schema::dropDatabase(copy);
            } catch (const fb::Error &e) {
                // Gone already, or nothing the server can drop: nothing to
                // wait for. Otherwise (in use, no answer) tried again later.
                if (!e.isFileNotOpened() && !e.isDamagedDatabase())
                    return false;
            }
        }
    }
    QFile::remove(record);
    return true;
}

// Removes what earlier openings left whose program is gone (killed, or
// ended without letting go): an opening whose lock is held is a live
// program's and stays.
void sweepLeftovers()
{
    const QDir dir(openingsFolder());
    if (!dir.exists())
        return;
    QSet<QString> ids;
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QString name = fi.fileName();
        if (fi.isFile()) {
            if (name.endsWith(QLatin1String(".lock")))
                name.chop(5);
            else if (name.endsWith(QLatin1String(".remote")))
                name.chop(7);
            else
                continue;
        }
        ids.insert(name);
    }
    for (const QString &id : std::as_const(ids)) {
        if (id == openingState().id)
            continue;
        // Taken only when nobody holds it: a lock whose process is gone is
        // stale and taken over; one that is missing is made here, so that
        // two programs do not clear the same leftover at once.
        QLockFile lock(dir.filePath(id + QStringLiteral(".lock")));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue;
        removeOpeningFiles(dir, id);
        lock.unlock();
    }
}

// Starts an opening of `archive`: its lock is held from here on.
void beginOpening(const QString &archive)
{
    OpeningState &c = openingState();
    const QDir dir(openingsFolder());
    if (!QDir().mkpath(dir.path()))
        throw fb::Error(QStringLiteral("Не удалось подготовить копию архива %1: нет доступа к папке данных "
                                       "пользователя на этом компьютере.")
                            .arg(archiveFileName(archive)));
    for (;;) {
        const QString id = QUuid::createUuid().toString(QUuid::Id128).left(16);
        auto lock = std::make_unique<QLockFile>(dir.filePath(id + QStringLiteral(".lock")));
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::LockFailedError)
                continue;
            throw fb::Error(QStringLiteral("Не удалось подготовить копию архива %1: нет доступа к папке данных "
                                           "пользователя на этом компьютере.")
                                .arg(archiveFileName(archive)));
        }
        c.id = id;
        c.lock = std::move(lock);
        c.opening = Opening{};
        c.opening.archive = archive;
        c.master.clear();
        return;
    }
}

// ---- This user's updated copy of a local archive.

// What the updated copy was made from: the archive's file as it was then,
// the program's schema, and the size of the copy once whole.
QString madeFrom(const QFileInfo &source)
{
    return QStringLiteral("%1 %2 %3").arg(source.size()).arg(source.lastModified().toMSecsSinceEpoch()).arg(schema::schemaVersion());
}

// The updated copy of `archive`, made when missing or not whole. Empty when
// the archive is of the program's version (it opens itself).
// `damaged` is set when a copy made from the archive as it is now is there
// but not whole (cut by a power loss).
QString updatedCopy(const QString &archive, const schema::Progress &progress, int *archiveVersion,
                    bool *damaged = nullptr)
{
    const QFileInfo source(archive);
    const QString folder = copyFolder(archive);
    if (!QDir().mkpath(folder))
        throw fb::Error(QStringLiteral("Не удалось сделать копию архива %1: нет доступа к папке данных пользователя "
                                       "на этом компьютере.")
                            .arg(source.fileName()));
    const QString copy = QDir(folder).filePath(source.fileName());
    const QString stamp = copy + QStringLiteral(".source");
    const QString made = madeFrom(source);
    {
        QFile f(stamp);
        if (f.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
            // "<made from>", "<size of the copy>", "<the archive's version>"
            if (lines.size() >= 3 && lines[0] == made) {
                if (QFileInfo(copy).size() == lines[1].toLongLong() && QFileInfo(copy).size() > 0) {
                    *archiveVersion = lines[2].toInt();
                    return copy;
                }
                if (damaged)
                    *damaged = true;
            }
        }
    }
    // The stamp goes first and comes back last, once the copy is on disk: a
    // copy cut off midway is never taken for a finished one.
    QFile::remove(stamp);
    // Made in this opening's own folder: two programs making it at once do
    // not meet, and a piece a killed one left goes with its opening.
    const QString part = QDir(QDir(openingsFolder()).filePath(openingState().id)).filePath(source.fileName() + QStringLiteral(".part~"));
    QDir().mkpath(QFileInfo(part).path());
    QFile::remove(part);
    if (progress)
        progress(QStringLiteral("%1: копия архива").arg(source.fileName()));
    if (!QFile::copy(archive, part)) {
        QFile::remove(part);
        throw fb::Error(QStringLiteral("Не удалось скопировать архив %1 (нет места на диске или нет доступа).")
                            .arg(native(archive)));
    }
    QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner);
    try {
        fb::Database db(part);
        db.open();
        const schema::DatabaseVersion v = schema::databaseVersion(db, QStringLiteral("main"));
        // An archive of the program's version opens itself, as it always
        // did (the administrator may correct it); the copy only told it.
        if (opensAsItIs(v)) {
            db.close();
            QFile::remove(part);
            return {};
        }
        // A newer archive or one of no known version is refused here.
        schema::updateDatabase(db, QStringLiteral("main"), {}, progress);
        db.close();
        *archiveVersion = v.version;
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    syncFile(part);
    const qint64 size = QFileInfo(part).size();
    if (!putInPlace(part, copy)) {
        QFile::remove(part);
        throw fb::Error(QStringLiteral("Не удалось сделать копию архива %1: нет доступа к папке данных пользователя "
                                       "на этом компьютере.")
                            .arg(source.fileName()));
    }
    syncFile(copy);
    QSaveFile f(stamp);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QStringLiteral("%1\n%2\n%3\n").arg(made).arg(size).arg(*archiveVersion).toUtf8());
        f.commit();
    }
    return copy;
}

// Whether a copy opens and is at the program's version.
bool copyOpens(const QString &copy)
{
    try {
        fb::Database db(copy);
        db.open();
        const schema::DatabaseVersion v = schema::databaseVersion(db, QStringLiteral("main"));
        db.close();
        return v.version == schema::programVersion() && v.target == 0;
    } catch (const fb::Error &) {
        return false;
    }
}

QString damagedCopyText(const QString &archive)
{
    return QStringLiteral("Копия архива %1 на этом компьютере была повреждена (например, при отключении питания) "
                          "и сделана заново из архива.")
        .arg(archiveFileName(archive));
}

QString localOpening(const QString &archive, const schema::Progress &progress)
{
    int version = 0;
    beginOpening(archive);
    OpeningState &c = openingState();
    QString master;
    bool damaged = false;
    try {
        master = updatedCopy(archive, progress, &version, &damaged);
    } catch (...) {
        release();
        throw;
    }
    if (master.isEmpty()) {
        release();
        return archive;
    }
    const QString mine = QDir(QDir(openingsFolder()).filePath(c.id)).filePath(QFileInfo(archive).fileName());
    // The updated copy that was there did not open: told in words.
    QString note = damaged ? damagedCopyText(archive) : QString();
    for (int attempt = 0;; ++attempt) {
        QDir().mkpath(QFileInfo(mine).path());
        QFile::remove(mine);
        if (QFile::copy(master, mine)) {
            QFile::setPermissions(mine, QFile::ReadOwner | QFile::WriteOwner);
            if (QFileInfo(mine).size() == QFileInfo(master).size() && copyOpens(mine))
                break;
        } else if (attempt == 0 && QFileInfo(master).size() > 0) {
            // No room for this opening's copy: nothing is wrong with the
            // updated one.
            release();
            throw fb::Error(QStringLiteral("Не удалось сделать копию архива %1 (нет места на диске или нет "
                                           "доступа к папке данных пользователя).")
                                .arg(QFileInfo(archive).fileName()));
        }
        QFile::remove(mine);
        if (attempt > 0) {
            release();
            throw fb::Error(QStringLiteral("Копия архива %1 не открывается и после того, как была сделана заново; "
                                           "возможно, повреждён сам архив.")
                                .arg(QFileInfo(archive).fileName()));
        }
        // The updated copy does not open (cut by a power loss, damaged):
        // made anew from the archive, and the user told.
        note = damagedCopyText(archive);
        QFile::remove(master + QStringLiteral(".source"));
        QFile::remove(master);
        try {
            master = updatedCopy(archive, progress, &version);
        } catch (...) {
            release();
            throw;
        }
        if (master.isEmpty()) {
            release();
            return archive;
        }
    }
    c.master = master;
    c.opening.copy = mine;
    c.opening.archiveVersion = version;
    c.opening.note = note;
    return mine;
}

// The server's text behind a refusal told in words goes to the error log.
void logServerText(const QString &archive, const QString &text)
{
    errorlog::append(app().DbFolder, QStringLiteral("Копия архива %1: %2").arg(archive, text.simplified()),
                     QDateTime::currentDateTime());
}

QString serverOpening(const QString &archive, const QString &programFolder, const schema::Progress &progress)
{
    int version = 0;
    const logins::CopyWhat what{QStringLiteral("копию архива %1 (архив сделан программой прежней версии и "
                                               "открывается из копии)")
                                    .arg(archiveFileName(archive)),
                                archive, false};
    try {
        fb::Database db(archive);
        db.open();
        const schema::DatabaseVersion v = schema::databaseVersion(db, QStringLiteral("main"));
        if (opensAsItIs(v))
            return archive;
        // Told in words before any copy is made.
        if (!v.problem.isEmpty())
            throw fb::Error(v.problem);
        if (v.version > schema::programVersion())
            throw fb::Error(schema::newerSetText(v.version));
        version = v.version;
        // A login that may not copy the archive, or make its copy, is told
        // what the administrator gives once.
        if (const QString refused = logins::copyRefusal(db, what, true); !refused.isEmpty())
            throw fb::Error(refused);
        db.close();
    } catch (const fb::Error &e) {
        const QString words = logins::missingRightText(e, archive);
        if (words.isEmpty())
            throw;
        logServerText(archive, e.message());
        throw fb::Error(words, e.gdsCode(), e.sqlCode(), e.codes());
    }
    const QString gbak = dbadmin::toolPath(QStringLiteral("gbak"), programFolder);
    if (gbak.isEmpty())
        throw fb::Error(QStringLiteral("Не найдена программа gbak (ни рядом с программой, ни в системе): копия архива "
                                       "более старой версии не может быть сделана."));
    // The one copy all users shared before each opening had its own: gone
    // once nobody works on it (the server refuses to drop it before).
    try {
        schema::dropDatabase(archive + QStringLiteral(".copy~"));
    } catch (const fb::Error &) {
    }
    beginOpening(archive);
    OpeningState &c = openingState();
    const QString copy = archive + QStringLiteral(".%1.copy~").arg(c.id);
    {
        // Recorded before the server makes it: a program killed from here on
        // leaves a copy the next opening drops.
        QSaveFile f(QDir(openingsFolder()).filePath(c.id + QStringLiteral(".remote")));
        if (!f.open(QIODevice::WriteOnly) || f.write(copy.toUtf8()) < 0 || !f.commit()) {
            release();
            throw fb::Error(QStringLiteral("Не удалось подготовить копию архива %1: нет доступа к папке данных "
                                           "пользователя на этом компьютере.")
                                .arg(archiveFileName(archive)));
        }
    }
    try {
        QTemporaryDir temp;
        const QString backup = temp.filePath(QStringLiteral("archive.fbk"));
        if (progress)
            progress(QStringLiteral("%1: копия архива").arg(archiveFileName(archive)));
        // No database triggers: an archive of a version that checks the
        // program's version at attachment would turn gbak away.
        // A login given RDB$ADMIN in the archive copies it under that role.
        dbadmin::RunResult r = dbadmin::runAndWait(
            gbak,
            QStringList{QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-nodbtriggers")}
                + logins::copyRoleArgs(archive) + QStringList{archive, backup},
            dbadmin::toolEnvironment());
        auto refusedRight = [&](const dbadmin::RunResult &run) {
            const QString words = logins::toolRefusal(run.output, what);
            if (!words.isEmpty()) {
                logServerText(archive, run.output);
                throw fb::Error(words);
            }
        };
        if (!r.ok()) {
            refusedRight(r);
            throw fb::Error(dbadmin::backupFailureText(archive, backup, r, 0));
        }
        // A name of this opening's own: another user's copy is never
        // replaced, however many open the archive.
        r = dbadmin::runAndWait(gbak, {QStringLiteral("-c"), backup, copy}, dbadmin::toolEnvironment());
        if (!r.ok()) {
            refusedRight(r);
            // gbak's own text goes to the error log.
            const QString note = failurewords::toolOutput(r.output, QStringLiteral("Копия архива %1").arg(archive));
            throw fb::Error(QStringLiteral("Не удалось сделать копию архива %1 на сервере: gbak завершился с кодом %2. %3")
                                .arg(archiveFileName(archive))
                                .arg(r.exitCode)
                                .arg(note)
                                .trimmed());
        }
        fb::Database db(copy);
        db.open();
        if (!opensAsItIs(schema::databaseVersion(db, QStringLiteral("main"))))
            schema::updateDatabase(db, QStringLiteral("main"), {}, progress);
        db.close();
    } catch (...) {
        release();
        throw;
    }
    c.opening.copy = copy;
    c.opening.archiveVersion = version;
    return copy;
}

// ---- Whether anyone has an archive open (for its update in place).

// The lock a database engine takes on every file it has open (the server's,
// or a program's on this computer): while it is there, the file is in use.
// Taken here, it keeps every engine from opening the file until released.
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    // False when an engine has the file open.
    bool take(const QString &path)
    {
        release();
#ifdef Q_OS_UNIX
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return true; // gone or unreadable: nobody's to wait for
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            release();
            return false;
        }
#else
        Q_UNUSED(path);
#endif
        return true;
    }
    void release()
    {
#ifdef Q_OS_UNIX
        if (m_fd >= 0)
            ::close(m_fd);
#endif
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

bool fileInUse(const QString &path)
{
    FileLock probe;
    return !probe.take(path);
}

// Whether `host` (a server's name with its port, "host/port") is this computer.
bool isThisComputer(const QString &host)
{
    const QString name = host.section(QLatin1Char('/'), 0, 0).toLower();
    if (name.isEmpty() || name == QLatin1String("localhost") || name.startsWith(QLatin1String("127."))
        || name == QLatin1String("::1") || name == QSysInfo::machineHostName().toLower())
        return true;
#ifdef Q_OS_UNIX
    addrinfo *found = nullptr;
    if (::getaddrinfo(QFile::encodeName(name).constData(), nullptr, nullptr, &found) != 0)
        return false;
    ifaddrs *mine = nullptr;
    bool here = false;
    if (::getifaddrs(&mine) == 0) {
        for (const addrinfo *a = found; a && !here; a = a->ai_next)
            for (const ifaddrs *i = mine; i && !here; i = i->ifa_next) {
                if (!i->ifa_addr || i->ifa_addr->sa_family != a->ai_family)
                    continue;
                if (a->ai_family == AF_INET)
                    here = reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr.s_addr
                        == reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr;
                else if (a->ai_family == AF_INET6)
                    here = std::memcmp(&reinterpret_cast<const sockaddr_in6 *>(a->ai_addr)->sin6_addr,
                                       &reinterpret_cast<const sockaddr_in6 *>(i->ifa_addr)->sin6_addr,
                                       sizeof(in6_addr)) == 0;
            }
        ::freeifaddrs(mine);
    }
    ::freeaddrinfo(found);
    return here;
#else
    return false;
#endif
}

// Who works on the files in use, as the server (`host`) names them: a line
// per attachment. Empty when the server cannot be asked.
QStringList namedOnServer(const QString &host, const QStringList &files)
{
    QStringList out;
    for (const QString &file : files) {
        try {
            fb::Database db(host + QLatin1Char(':') + file);
            db.open();
            const QStringList who = schema::otherAttachments(db);
            out << (who.isEmpty() ? QStringList{QStringLiteral("программа, которая сейчас делает копию архива для "
                                                               "просмотра")}
                                  : who);
        } catch (const fb::Error &) {
            return {};
        }
    }
    return out;
}

// Refuses (throws) while the archive's file or a copy of it that an opening
// reads (on a server, "<archive>.<opening>.copy~" beside it) is open: named
// by the server given (or the one of this computer), else told how to learn
// who. Otherwise `lock` keeps the archive's file from here on.
void refuseWhileOpen(const QString &archivePath, const QString &serverHost, FileLock *lock)
{
    const QFileInfo archive(archivePath);
    QStringList busy;
    int copies = 0;
    const QStringList copyNames = archive.dir().entryList(
        {archive.fileName() + QStringLiteral(".*.copy~"), archive.fileName() + QStringLiteral(".copy~")}, QDir::Files);
    for (const QString &c : copyNames) {
        const QString path = archive.dir().filePath(c);
        if (fileInUse(path)) {
            busy << path;
            ++copies;
        }
    }
    const bool archiveFree = busy.isEmpty() ? lock->take(archivePath) : !fileInUse(archivePath);
    if (busy.isEmpty() && archiveFree)
        return;
    if (!archiveFree)
        busy.prepend(archivePath);
    const QStringList who = namedOnServer(serverHost.isEmpty() ? QStringLiteral("localhost") : serverHost, busy);
    const QString file = archive.fileName();
    if (!who.isEmpty())
        throw fb::Error(QStringLiteral("Архив %1 сейчас открыт (%2): %3. Обновить архив можно, только когда с ним "
                                       "никто не работает: попросите их выбрать в программе другую базу данных или "
                                       "выйти из программы и повторите. Архив не изменён.")
                            .arg(file)
                            .arg(who.size())
                            .arg(who.join(QStringLiteral("; "))));
    const QString what = copies > 0 ? QStringLiteral("открыто копий архива для просмотра: %1").arg(copies)
                                    : QStringLiteral("файл архива занят сервером баз данных или программой");
    throw fb::Error(QStringLiteral("Архив %1 сейчас открыт (%2). Обновить архив можно, только когда с ним никто не "
                                   "работает. Кто с ним работает, скажет та же команда с именем архива на сервере: "
                                   "domschet-createdb --update-archive <сервер>:%3. Архив не изменён.")
                        .arg(file, what, native(archivePath)));
}

} // namespace

bool isArchiveName(const QString &fileName)
{
    static const QRegularExpression re(QStringLiteral("^(1[0-2]|[1-9])\\d{4}\\.gdb$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(fileName).hasMatch();
}

QString copyFolder(const QString &archivePath)
{
    // One folder per set: two sets' archives share their names.
    const QString set = QFileInfo(archivePath).absolutePath();
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(set.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    return QDir(dataBase()).filePath(QStringLiteral("archives/") + key);
}

QString openingsFolder() { return QDir(dataBase()).filePath(QStringLiteral("archives/open")); }

QString openable(const QString &archiveName, const QString &programFolder, const schema::Progress &progress)
{
    release();
    sweepLeftovers();
    return fb::Database::isRemoteName(archiveName) ? serverOpening(archiveName, programFolder, progress)
                                                   : localOpening(archiveName, progress);
}

const Opening &current() { return openingState().opening; }

void release()
{
    OpeningState &c = openingState();
    if (!c.id.isEmpty()) {
        const QDir dir(openingsFolder());
        removeOpeningFiles(dir, c.id);
        // A record kept (a server copy not dropped now) outlives the lock,
        // and the next opening tries again.
        c.lock.reset();
    }
    c.id.clear();
    c.master.clear();
    c.opening = Opening{};
}

void discardUpdatedCopy()
{
    const QString master = openingState().master;
    if (master.isEmpty())
        return;
    QFile::remove(master + QStringLiteral(".source"));
    QFile::remove(master);
}

QString editRefusal(const QString &openName)
{
    const Opening &o = current();
    if (o.copy.isEmpty() || openName != o.copy)
        return {};
    const QString file = archiveFileName(o.archive);
    const int to = schema::programVersion();
    QString text = QStringLiteral("Архив %1 сделан программой версии %2, а эта программа работает с версией %3. "
                                  "Он открыт только для просмотра, из копии, обновлённой до версии %3: исправление "
                                  "в этой копии не попало бы в сам архив, поэтому архив здесь не исправляется.\n\n"
                                  "Чтобы исправить архив, его нужно сначала обновить до версии %3. Это делает "
                                  "администратор, когда с архивом никто не работает, на компьютере, где лежит "
                                  "файл архива")
                       .arg(file)
                       .arg(o.archiveVersion)
                       .arg(to);
    const QString path = fb::Database::isRemoteName(o.archive) ? o.archive.section(QLatin1Char(':'), 1) : o.archive;
    text += QStringLiteral(" (на сервере — на самом сервере):\n    domschet-createdb --update-archive %1\n"
                           "Прежний файл архива остаётся рядом с ним (%2.версия%3~). После этого архив "
                           "открывается сам и исправляется в режиме редактирования архива.")
                .arg(native(path), file)
                .arg(o.archiveVersion);
    return text;
}

QString updateArchiveFile(const QString &archiveName, const schema::Progress &progress)
{
    // A server's name of the archive: the file must lie here (the command
    // runs on the server's computer); the server then names who has it open.
    QString serverHost;
    QString archivePath = archiveName;
    if (fb::Database::isRemoteName(archiveName)) {
        serverHost = archiveName.section(QLatin1Char(':'), 0, 0);
        archivePath = archiveName.mid(serverHost.size() + 1);
        if (!isThisComputer(serverHost))
            throw fb::Error(QStringLiteral("Архив %1 лежит на сервере %2, а эта команда работает с файлом архива на "
                                           "своём компьютере. Запустите её на компьютере сервера %2 с путём к файлу "
                                           "архива там: domschet-createdb --update-archive %3")
                                .arg(archiveFileName(archivePath), serverHost.section(QLatin1Char('/'), 0, 0),
                                     native(archivePath)));
    }
    archivePath = QDir(archivePath).absolutePath();
    const QFileInfo source(archivePath);
    if (!source.isFile())
        throw fb::Error(QStringLiteral("Нет файла архива %1.").arg(native(archivePath)));
    // Nobody may have the archive open, nor a copy of it for reading; from
    // here to its replacement the archive's file is this command's, so that
    // no opening begins meanwhile (the server cannot take the file).
    FileLock lock;
    refuseWhileOpen(archivePath, serverHost, &lock);
    const QString part = archivePath + QStringLiteral(".update~");
    QFile::remove(part);
    if (progress)
        progress(QStringLiteral("%1: копия архива").arg(source.fileName()));
    if (!QFile::copy(archivePath, part)) {
        QFile::remove(part);
        throw fb::Error(QStringLiteral("Не удалось скопировать архив %1 (нет места на диске или нет доступа); "
                                       "архив не изменён.")
                            .arg(native(archivePath)));
    }
    giveOwnerAndMode(part, source, QFile::ReadOwner | QFile::WriteOwner);
    int from = 0;
    try {
        fb::Database db(part);
        db.open();
        const schema::DatabaseVersion v = schema::databaseVersion(db, QStringLiteral("main"));
        if (opensAsItIs(v)) {
            db.close();
            QFile::remove(part);
            return QStringLiteral("Архив %1 уже версии программы; он не изменён.").arg(native(archivePath));
        }
        // A newer archive or one of no known version is refused here.
        schema::updateDatabase(db, QStringLiteral("main"), {}, progress);
        db.close();
        from = v.version;
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    syncFile(part);
    // The archive as it was stays beside it under a name of its own.
    QString kept = archivePath + QStringLiteral(".версия%1~").arg(from);
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = archivePath + QStringLiteral(".версия%1-%2~").arg(from).arg(n);
    if (!keepAside(archivePath, kept, source)) {
        QFile::remove(part);
        QFile::remove(kept);
        throw fb::Error(QStringLiteral("Не удалось сохранить прежний файл архива %1 (нет места на диске или нет "
                                       "доступа); архив не изменён.")
                            .arg(native(archivePath)));
    }
    if (!putInPlace(part, archivePath)) {
        QFile::remove(part);
        throw fb::Error(QStringLiteral("Не удалось заменить файл архива %1; архив не изменён.").arg(native(archivePath)));
    }
    syncFile(archivePath);
    return QStringLiteral("Архив %1 обновлён с версии %2 до версии %3; прежний файл архива сохранён как %4.")
        .arg(native(archivePath))
        .arg(from)
        .arg(schema::programVersion())
        .arg(native(kept));
}

} // namespace archivecopy
