/*
 * Saves, restores, rebuilds and mends the files of a Firebird database, with libarchive for the
 * archives and the tools gbak and gfix for the rest. The Commands methods ask for a file, show
 * progress and report the outcome; writeArchive, extractFlat and rebuildFiles do the work and give
 * back false with an error text. New content is made under a temporary name beside its target,
 * read through, and then renamed over it. rebuild and repair start the tools only after an archive
 * of the files has been written, and a database file is tested with isAttached before it is
 * replaced.
 */
#include "dbadmin.h"

#include "appcontext.h"
#include "failurewords.h"
#include "logins.h"
#include "sessions.h"
#include "platform/attachments.h"
#include "platform/childfiles.h"
#include "platform/fbdb.h"
#include "platform/grants.h"
#include "platform/messages.h"
#include "platform/schema.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace dbadmin {
namespace {

const QString kCaption = QStringLiteral("Орвета:Кверант");

// The default icon is the warning one, so a message about a success or an error gets another icon
// only when the caller names it. The box has a single Ok button and its answer is not used.
void tell(const QString &text, msg::Icon icon = msg::Icon::Warning)
{
    msg::show(kCaption, text, icon, int(msg::Button::Ok));
}

// The hourglass while a command works, when there is a screen to show it on.
class BusyCursor {
public:
    BusyCursor()
    {
        // The instance can be a plain QCoreApplication, which has no cursor to set; the cast then
        // gives null and m_on stays false.
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_on = true;
        }
    }
    ~BusyCursor() { restore(); }
    void restore()
    {
        // Qt keeps override cursors on a stack, so each set needs exactly one restore. Clearing
        // m_on lets a caller restore early, before a message box, without the destructor taking a
        // second cursor off the stack.
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    // True while this object has a cursor of its own on Qt's stack.
    bool m_on = false;
};

QString nativePath(const QString &p) { return QDir::toNativeSeparators(p); }

// Renames over an existing file in one step (the file system's own rename).
bool replaceFile(const QString &from, const QString &to, QString *error)
{
    // A rename works only within one file system, which is why callers put the temporary file in
    // the folder of its target. With the error_code argument a failure comes back in `ec` instead
    // of as an exception.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdString()),
                            std::filesystem::path(to.toStdString()), ec);
    if (ec) {
        if (error)
            *error = QStringLiteral("Не удалось переименовать %1 в %2: %3")
                         .arg(nativePath(from), nativePath(to), QString::fromLocal8Bit(ec.message().c_str()));
        return false;
    }
    return true;
}

// A file that is not there counts as success, so callers can clear leftovers without testing
// first. `error` may be null.
bool removeIfExists(const QString &path, QString *error)
{
    if (!QFileInfo::exists(path))
        return true;
    QFile f(path);
    if (f.remove())
        return true;
    if (error)
        *error = QStringLiteral("Не удалось удалить старый файл %1: %2").arg(nativePath(path), f.errorString());
    return false;
}

// libarchive owns the message and it goes away with the handle, so this must be called before the
// handle is freed. The null case is a failure for which libarchive recorded no text.
QString archiveError(struct archive *a)
{
    const char *s = archive_error_string(a);
    return s ? QString::fromLocal8Bit(s) : QStringLiteral("неизвестная ошибка");
}

// The name an entry of a file gets: its full path without the leading "/".
QString entryName(const QString &absPath)
{
    // Cleaning the path first gives two spellings of one file the same entry name:
    // "/srv/x/../base/A.GDB" and "/srv/base/A.GDB" both become "srv/base/A.GDB". writeArchive
    // relies on this to find duplicates and entries to replace.
    QString n = QDir::cleanPath(absPath);
    while (n.startsWith('/'))
        n.remove(0, 1);
    return n;
}

// `path` must already be absolute, as only the folders are made absolute here. The "/" added
// before the prefix test keeps neighbours apart: with the folder "/p/Backup", "/p/Backup/a" is
// under it and "/p/Backup2/a" is not. An entry of `folders` can also be a single file, which
// matches by equality.
bool isUnder(const QString &path, const QStringList &folders)
{
    const QString p = QDir::cleanPath(path);
    for (const QString &f : folders) {
        const QString c = QDir::cleanPath(QFileInfo(f).absoluteFilePath());
        if (p == c || p.startsWith(c + '/'))
            return true;
    }
    return false;
}

// Files of one source: the file itself or every file under the folder.
bool listFiles(const QString &source, const QStringList &exclude, QStringList *out, QString *error)
{
    // `error` must not be null here or in the two functions below; writeArchive passes its own
    // string. `out` is added to, not replaced, so one list can gather several sources.
    const QFileInfo fi(source);
    if (fi.isFile()) {
        // An excluded file is left out silently and still counts as success.
        if (!isUnder(fi.absoluteFilePath(), exclude))
            *out << fi.absoluteFilePath();
        return true;
    }
    if (!fi.isDir()) {
        *error = QStringLiteral("Не найден файл или папка %1").arg(nativePath(source));
        return false;
    }
    QStringList found;
    // Hidden files are taken and symbolic links are left out, so a link cannot lead the walk out
    // of the folder or round in a circle. Only files are listed, therefore an empty folder leaves
    // no trace in the archive.
    QDirIterator it(fi.absoluteFilePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!isUnder(f, exclude))
            found << f;
    }
    // The iterator gives files in the order of the file system; sorting makes the order of entries
    // the same from run to run.
    found.sort();
    *out << found;
    return true;
}

// Writes one file into an open archive.
bool writeFileEntry(struct archive *a, const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Не удалось прочитать файл %1: %2").arg(nativePath(path), f.errorString());
        return false;
    }
    const QFileInfo fi(path);
    // The size is fixed here because it goes into the entry's header before the data. What is
    // appended to the file later is not read, and a file that shrinks meanwhile makes the read
    // loop fail.
    const qint64 size = f.size();
    struct archive_entry *e = archive_entry_new();
    archive_entry_set_pathname_utf8(e, entryName(fi.absoluteFilePath()).toUtf8().constData());
    archive_entry_set_filetype(e, AE_IFREG);
    // The source file's own mode is not recorded: each file written here gets 0644, and
    // extractFlat does not look at stored modes.
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, size);
    archive_entry_set_mtime(e, fi.lastModified().toSecsSinceEpoch(), 0);
    bool ok = archive_write_header(a, e) == ARCHIVE_OK;
    // The header is written by now and the data calls need only `a`, so the entry can go before
    // either outcome is handled.
    archive_entry_free(e);
    if (!ok) {
        *error = QStringLiteral("Не удалось записать в архив файл %1: %2").arg(nativePath(path), archiveError(a));
        return false;
    }
    QByteArray buf(1 << 20, Qt::Uninitialized);
    qint64 left = size;
    while (left > 0) {
        // Reading stops at the announced size: a file of 2.5 MiB takes reads of 1, 1 and 0.5 MiB.
        // An early end of file gives 0 while `left` is still above 0, and that is reported as a
        // changed file.
        const qint64 got = f.read(buf.data(), std::min<qint64>(left, buf.size()));
        if (got <= 0) {
            *error = QStringLiteral("Файл %1 изменился или не читается во время записи в архив").arg(nativePath(path));
            return false;
        }
        if (archive_write_data(a, buf.constData(), size_t(got)) != got) {
            *error = QStringLiteral("Не удалось записать в архив файл %1: %2").arg(nativePath(path), archiveError(a));
            return false;
        }
        left -= got;
    }
    return true;
}

// Copies the entries of an existing archive that the new files don't replace.
bool copyOldEntries(struct archive *w, const QString &oldArchive, const QSet<QString> &replaced, QString *error)
{
    // `w` must be open and have no entry half written. The old archive is only read, so a failure
    // here leaves it as it was. `replaced` holds names in the form entryName makes.
    struct archive *r = archive_read_new();
    archive_read_support_format_all(r);
    archive_read_support_filter_all(r);
    bool ok = archive_read_open_filename(r, QFile::encodeName(oldArchive).constData(), 1 << 16) == ARCHIVE_OK;
    if (!ok)
        *error = QStringLiteral("Не удалось прочитать архив %1: %2").arg(nativePath(oldArchive), archiveError(r));
    struct archive_entry *e = nullptr;
    QByteArray buf(1 << 16, Qt::Uninitialized);
    while (ok) {
        // A warning still delivers a usable entry, so only worse results stop the copy.
        const int rc = archive_read_next_header(r, &e);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            *error = QStringLiteral("Не удалось прочитать архив %1: %2").arg(nativePath(oldArchive), archiveError(r));
            ok = false;
            break;
        }
        const char *u = archive_entry_pathname_utf8(e);
        // The UTF-8 form is null when libarchive cannot convert the stored name; the raw bytes are
        // then read in the encoding of the system.
        const QString name = u ? QString::fromUtf8(u) : QString::fromLocal8Bit(archive_entry_pathname(e));
        // Skipping a replaced entry here keeps the archive from holding two entries of one name.
        // Folders and links of the old archive are dropped, so the result has regular files only.
        // The next header call passes over the unread data.
        if (replaced.contains(name) || archive_entry_filetype(e) != AE_IFREG)
            continue;
        if (archive_write_header(w, e) != ARCHIVE_OK) {
            *error = QStringLiteral("Не удалось переписать архив: %1").arg(archiveError(w));
            ok = false;
            break;
        }
        for (;;) {
            // Zero means the end of the entry and a negative value an error. The breaks below
            // leave only this inner loop; `ok` set to false is what ends the outer one, so that
            // the reader is still freed.
            const la_ssize_t n = archive_read_data(r, buf.data(), size_t(buf.size()));
            if (n == 0)
                break;
            if (n < 0) {
                *error = QStringLiteral("Архив %1 повреждён: %2").arg(nativePath(oldArchive), archiveError(r));
                ok = false;
                break;
            }
            if (archive_write_data(w, buf.constData(), size_t(n)) != n) {
                *error = QStringLiteral("Не удалось переписать архив: %1").arg(archiveError(w));
                ok = false;
                break;
            }
        }
    }
    archive_read_free(r);
    return ok;
}

} // namespace

// ------------------------------------------------------------ tools

Tools &tools()
{
    // Made on first use and kept for the whole run. Callers get a reference, so a path set through
    // it is what toolPath returns from then on.
    static Tools t;
    return t;
}

// Looks in three places, and the first hit wins: the configured path, an executable beside the
// program, the system's search path. A configured path is returned without a test that it exists,
// so a wrong one shows up only when the tool fails to start. The result is empty when nothing is
// found.
QString toolPath(const QString &tool, const QString &programFolder)
{
    const QString configured = tool == QLatin1String("gfix")      ? tools().gfix
                               : tool == QLatin1String("nbackup") ? tools().nbackup
                                                                  : tools().gbak;
    if (!configured.isEmpty())
        return configured;
    if (!programFolder.isEmpty()) {
        const QFileInfo beside(QDir(programFolder).filePath(tool));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(tool);
}

// Blocks the calling thread until the tool ends, with no time limit. Without `outputFile` the
// result's text holds both output streams mixed; with it standard output goes to that file,
// replacing its content, and the text holds only the error stream.
RunResult runAndWait(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                     const QString &outputFile)
{
    RunResult r;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    // The tool runs in its own folder, so a relative path among the arguments is resolved from
    // there and not from this program's working folder.
    p.setWorkingDirectory(QFileInfo(program).absolutePath());
    p.setProcessEnvironment(env);
    if (outputFile.isEmpty())
        p.setProcessChannelMode(QProcess::MergedChannels);
    else
        p.setStandardOutputFile(outputFile, QIODevice::Truncate);
    // The channels, the input and the child's setup must all be in place before start(), since
    // they take effect when the process is created.
    detachTool(p);
    fb::keepOpenFilesFromChildren();
    p.start();
    if (!p.waitForStarted(-1)) {
        // `started` stays false, and the text is then Qt's reason for the failure and not output
        // of the tool. Callers test `started` before they read the other fields.
        r.output = p.errorString();
        return r;
    }
    r.started = true;
    p.waitForFinished(-1);
    // After a crash the exit code says nothing about the tool's work, which is why callers look at
    // `crashed` first.
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    r.output = QString::fromLocal8Bit(outputFile.isEmpty() ? p.readAll() : p.readAllStandardError()).trimmed();
    return r;
}

// Must be called before the process is started. With `inputFromPipe` the standard input is left to
// the caller, who feeds the tool through it. The modifier runs in the child between fork and exec,
// so what is added to it must be limited to calls allowed there: no memory allocation and no
// locks.
void detachTool(QProcess &process, bool inputFromPipe)
{
    if (!inputFromPipe)
        process.setStandardInputFile(QProcess::nullDevice());
    // gbak asks on the terminal when there is one: a session of its own has
    // none, so the question falls to the empty input and ends the tool. It
    // takes none of the program's open databases with it either: a tool
    // left running by a killed program would hold their locks.
    process.setChildProcessModifier([] {
        ::setsid();
        fb::keepOpenFilesFromThisChild();
    });
}

namespace {
// Rounds up, so a need is not shown as smaller than it is: 0 bytes give 0, 1 byte gives 1, 1048576
// bytes give 1 and 1048577 give 2.
QString megabytes(qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); }
} // namespace

// Tries the causes from the most certain to the vaguest: gbak did not start, the disk is full, the
// folder cannot be written, and last a crash or an exit code. `needed` is an upper estimate of the
// copy in bytes; zero or less leaves that figure out of the text.
QString backupFailureText(const QString &database, const QString &backupFile, const RunResult &r, qint64 needed)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(backupFile).absolutePath());
    // Both values are filled in by one arg() call, so a "%2" that happens to be in the database's
    // name is not taken for a placeholder.
    const QString head = QStringLiteral("Не удалось сделать резервную копию %1 в папку %2: ").arg(database, folder);
    if (!r.started)
        return head + QStringLiteral("программа gbak не запустилась (%1).").arg(r.output);
    // gbak's question about the next volume is what a write that failed
    // midway leaves: the disk took no more.
    const bool full = r.output.contains(QLatin1String("Press return to reopen"))
                      || r.output.contains(QLatin1String("No space left"), Qt::CaseInsensitive);
    if (full) {
        // The free space is measured now, after the failure, so it is what the user finds on the
        // disk and not what gbak had at its start.
        const QStorageInfo disk(QFileInfo(backupFile).absolutePath());
        QString text = head + QStringLiteral("на диске не хватает места");
        QStringList sizes;
        if (needed > 0)
            sizes << QStringLiteral("копии нужно до %1 МБ").arg(megabytes(needed));
        if (disk.isValid())
            sizes << QStringLiteral("свободно %1 МБ").arg(megabytes(disk.bytesAvailable()));
        if (!sizes.isEmpty())
            text += QStringLiteral(" (%1)").arg(sizes.join(QStringLiteral(", ")));
        return text + QStringLiteral(". Освободите место на диске или выберите другую папку и повторите.");
    }
    if (!canWriteFolder(QFileInfo(backupFile).absolutePath()))
        return head + QStringLiteral("в эту папку нельзя записывать (нет доступа).");
    // gbak's own output goes to the error log.
    const QString text = head + (r.crashed ? QStringLiteral("программа gbak аварийно завершилась.")
                                           : QStringLiteral("gbak завершился с кодом %1.").arg(r.exitCode));
    // The finished sentence is passed along with the output, and a note that comes back is
    // appended to it after a space.
    const QString note = failurewords::toolOutput(r.output, text);
    return note.isEmpty() ? text : text + QLatin1Char(' ') + note;
}

// The tools read the login from ISC_USER and ISC_PASSWORD, so it travels in the environment and
// the password does not appear among the arguments, which other processes can list.
QProcessEnvironment toolEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program's own variable wins over ISC_USER when it is set. When it is set but empty the
    // result is empty too, nothing is inserted, and the tool keeps the ISC_USER it inherits from
    // the system environment. The password follows the same rule.
    const QString user = qEnvironmentVariable("DOMSCHET_DB_USER", qEnvironmentVariable("ISC_USER"));
    const QString password = qEnvironmentVariable("DOMSCHET_DB_PASSWORD", qEnvironmentVariable("ISC_PASSWORD"));
    if (!user.isEmpty())
        env.insert(QStringLiteral("ISC_USER"), user);
    if (!password.isEmpty())
        env.insert(QStringLiteral("ISC_PASSWORD"), password);
    return env;
}

// ------------------------------------------------------------ archives

QString backupFolder(const QString &programFolder) { return QDir(programFolder).filePath(QStringLiteral("Backup")); }

QString dayFolder(const QString &programFolder, const QDate &day)
{
    // The day comes first in the name, so sorting these folders by name does not give the order of
    // time.
    return QDir(backupFolder(programFolder)).filePath(day.toString(QStringLiteral("dd.MM.yyyy")));
}

namespace {
bool makeWritableFolder(const QString &folder, QString *error)
{
    // mkpath also succeeds for a folder that is already there, even a read-only one; the second
    // test catches that case.
    if (QDir().mkpath(folder) && QFileInfo(folder).isWritable())
        return true;
    if (error)
        *error = QStringLiteral("Не удалось создать папку %1 или записать в неё").arg(nativePath(folder));
    return false;
}
} // namespace

bool makeDayFolder(const QString &programFolder, const QDate &day, QString *error)
{
    return makeWritableFolder(dayFolder(programFolder, day), error);
}

// Creates nothing, so it can be asked about a folder not made yet: for "/opt/prog/Backup" with no
// such folder the answer is whether "/opt/prog" can be written.
bool canWriteFolder(const QString &folder)
{
    // The folder, or the nearest one above it that is there: the one that
    // would hold what is made.
    QFileInfo at(QFileInfo(folder).absoluteFilePath());
    while (!at.exists()) {
        const QString up = at.absolutePath();
        // The root is its own parent; without this test the loop would not end there.
        if (up == at.absoluteFilePath())
            return false;
        at = QFileInfo(up);
    }
    // The nearest existing step can be a plain file, under which no folder can be made.
    return at.isDir() && at.isWritable();
}

// The place for archives when the program folder is read-only. The path is only composed here;
// startSave and the other commands create the folder when they need it.
QString userBackupFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("Backup"));
}

// The choice is made anew on each call and follows the rights at that moment. A Backup folder that
// does not exist yet still counts as usable when the folder above it can be written.
QString backupsOf(const QString &programFolder)
{
    const QString own = backupFolder(programFolder);
    return canWriteFolder(own) ? own : userBackupFolder();
}

// Returns a full path, with the first free number from 0: when "База_0" and "База_1" are taken the
// proposal is "База_2", and for a small archive "small.База_0" is tried first. Nothing is created,
// so the name is not reserved.
QString proposeArchiveName(const QString &folder, ArchiveKind kind, const QString &displayName)
{
    QString stem;
    switch (kind) {
    case ArchiveKind::WithArchives:
    case ArchiveKind::Rebuild: stem = displayName; break;
    case ArchiveKind::Small: stem = QStringLiteral("small.") + displayName; break;
    case ArchiveKind::Program: stem = QStringLiteral("Архив"); break;
    }
    const QDir dir(folder);
    for (int n = 0; n <= 10000; ++n) {
        const QString base = stem + '_' + QString::number(n);
        const QString name = base + kArchiveExt;
        if (QFileInfo::exists(dir.filePath(name)))
            continue;
        // A multi-volume archive of the number also takes it.
        if (kind != ArchiveKind::Rebuild && QFileInfo::exists(dir.filePath(base + QStringLiteral(".part1") + kArchiveExt)))
            continue;
        return dir.filePath(name);
    }
    // Reached only when all the numbers from 0 to 10000 are taken. This name exists as well, and
    // writeArchive adds to an existing archive instead of starting it anew.
    return dir.filePath(stem + QStringLiteral("_10000") + kArchiveExt);
}

// Lists the files of every step, copies what stays from an existing archive, appends the new
// files, reads the result back and only then renames it over `archive`. Until that rename the old
// archive is untouched. Saving into an existing archive therefore merges: entries of the same name
// are replaced and the others stay. A missing source is an error unless its step is optional.
// `error` may be null.
bool writeArchive(const QString &archive, const QList<ArchiveStep> &steps, const QStringList &exclude,
                  Progress &progress, QString *error)
{
    QString err;
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString target = QFileInfo(archive).absoluteFilePath();
    const QString tmp = target + QStringLiteral(".writing");
    // The archive being written is never taken into itself.
    QStringList skip = exclude;
    // The target can lie inside a source folder, for example when the user saves into the
    // database's own folder.
    skip << target << tmp;

    // What goes in, known before anything is written.
    QList<QStringList> files;
    // Entry names of all the new files. They must be complete before copyOldEntries runs, since it
    // decides by them which old entries to drop.
    QSet<QString> names;
    for (const ArchiveStep &s : steps) {
        QStringList list;
        for (const QString &src : s.sources) {
            // Only a source that does not exist is excused; one that exists but cannot be listed
            // fails even in an optional step.
            if (s.optional && !QFileInfo::exists(src))
                continue;
            if (!listFiles(src, skip, &list, &err))
                return fail(err);
        }
        // One list is added per step, also when it is empty, so that files[i] belongs to steps[i]
        // in the loop below.
        files << list;
        for (const QString &f : list)
            names << entryName(f);
    }
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
        return fail(QStringLiteral("Папка %1 не существует").arg(nativePath(QFileInfo(target).absolutePath())));
    // A run that was cut off can leave its temporary file behind.
    if (!removeIfExists(tmp, &err))
        return fail(err);

    struct archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    // Entry names are stored as UTF-8, whatever the system's encoding, so Cyrillic file names
    // survive the way there and back.
    archive_write_set_options(a, "zip:hdrcharset=UTF-8");
    bool ok = archive_write_open_filename(a, QFile::encodeName(tmp).constData()) == ARCHIVE_OK;
    if (!ok)
        err = QStringLiteral("Не удалось создать файл архива %1: %2").arg(nativePath(tmp), archiveError(a));
    // The old entries go in first, while no new one is open in the writer.
    if (ok && QFileInfo::exists(target))
        ok = copyOldEntries(a, target, names, &err);
    // Holds only names from this run, not those copied from the old archive, so the check after
    // writing looks for exactly the files that were asked for.
    QSet<QString> written;
    for (int i = 0; ok && i < steps.size(); ++i) {
        if (!steps[i].waitText.isEmpty())
            progress.showText(steps[i].waitText);
        for (const QString &f : files[i]) {
            // A folder inside another source is taken once.
            if (written.contains(entryName(f)))
                continue;
            written << entryName(f);
            if (!writeFileEntry(a, f, &err)) {
                ok = false;
                break;
            }
        }
    }
    // Closing writes the zip's directory, so a full disk can show up only here. The call is made
    // after a failure too, to let go of the file, but then the first error text is kept.
    if (archive_write_close(a) != ARCHIVE_OK && ok) {
        err = QStringLiteral("Не удалось дописать архив %1: %2").arg(nativePath(tmp), archiveError(a));
        ok = false;
    }
    archive_write_free(a);
    // Read back whole before it takes its name (the old archiver's test switch).
    if (ok) {
        QString readErr;
        // Reads the data of each entry and not just the names. An empty `readErr` is the sign of
        // success, since the list alone can be a partial one.
        const QStringList back = archiveContents(tmp, &readErr);
        if (!readErr.isEmpty()) {
            err = QStringLiteral("Проверка архива не прошла: %1").arg(readErr);
            ok = false;
        } else {
            for (const QString &n : std::as_const(written))
                if (!back.contains(n)) {
                    err = QStringLiteral("Проверка архива не прошла: в нём нет %1").arg(n);
                    ok = false;
                    break;
                }
        }
    }
    if (ok)
        ok = replaceFile(tmp, target, &err);
    if (!ok) {
        // The rename is the last step, so a failure at any point ends here with only the temporary
        // file to remove.
        QFile::remove(tmp);
        return fail(err);
    }
    return true;
}

// A shorthand for a single step. Its sources are compulsory, and its empty wait text means that
// `none` is never asked to show anything.
bool addToArchive(const QString &archive, const QStringList &sources, QString *error, const QStringList &exclude)
{
    Progress none;
    return writeArchive(archive, {ArchiveStep{QString(), sources, false}}, exclude, none, error);
}

namespace {
// Walks the entries of an archive; `onFile` gets each regular file's name and
// reads its data through `read` (which returns false on a damaged entry).
template <typename F>
bool walkArchive(const QString &archive, QString *error, F &&onFile)
{
    // Opened for reading with any format and compression libarchive knows, so an archive need not
    // come from writeArchive.
    struct archive *r = archive_read_new();
    archive_read_support_format_all(r);
    archive_read_support_filter_all(r);
    bool ok = archive_read_open_filename(r, QFile::encodeName(archive).constData(), 1 << 16) == ARCHIVE_OK;
    QString err;
    if (!ok)
        err = QStringLiteral("Не удалось открыть архив %1: %2").arg(nativePath(archive), archiveError(r));
    struct archive_entry *e = nullptr;
    while (ok) {
        const int rc = archive_read_next_header(r, &e);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            err = QStringLiteral("Архив %1 повреждён: %2").arg(nativePath(archive), archiveError(r));
            ok = false;
            break;
        }
        // Folders and links do not reach `onFile`.
        if (archive_entry_filetype(e) != AE_IFREG)
            continue;
        const char *u = archive_entry_pathname_utf8(e);
        const QString name = u ? QString::fromUtf8(u) : QString::fromLocal8Bit(archive_entry_pathname(e));
        // `onFile` must put its reason into `err` before it returns false, as that text is what
        // the caller gets. It need not read the data to the end: the next header call skips the
        // rest.
        if (!onFile(name, r, &err)) {
            ok = false;
            break;
        }
    }
    archive_read_free(r);
    if (!ok && error)
        *error = err;
    return ok;
}
} // namespace

// Reads every regular file to its end, so that damaged data is found and not only a damaged list.
// After a failure the names read so far are still returned; a caller that must know passes `error`
// and tests it for being empty.
QStringList archiveContents(const QString &archive, QString *error)
{
    QStringList names;
    // Cleared first, because walkArchive writes to it only on failure and an old text would look
    // like one.
    if (error)
        error->clear();
    QByteArray buf(1 << 16, Qt::Uninitialized);
    walkArchive(archive, error, [&](const QString &name, struct archive *r, QString *err) {
        for (;;) {
            const la_ssize_t n = archive_read_data(r, buf.data(), size_t(buf.size()));
            if (n == 0)
                break;
            if (n < 0) {
                *err = QStringLiteral("Архив %1 повреждён (%2): %3").arg(nativePath(archive), name, archiveError(r));
                return false;
            }
        }
        names << name;
        return true;
    });
    return names;
}

// Works in two passes: each entry is first unpacked to a temporary file in `folder`, and only when
// the whole archive has been read do the files take their names. A damaged archive or a full disk
// during the first pass leaves the existing files alone. `folder` must exist.
bool extractFlat(const QString &archive, const QString &folder, QString *error)
{
    const QDir dir(folder);
    // Keyed by the bare name, so of several entries with one name the last wins. For "a/X.GDB" and
    // "b/X.GDB" the files ".X.GDB.restoring-0" and ".X.GDB.restoring-1" are written, and "X.GDB"
    // ends up pointing at the second.
    QHash<QString, QString> pending; // final name -> temporary file
    QStringList temps;
    int counter = 0;
    QByteArray buf(1 << 20, Qt::Uninitialized);
    auto cleanup = [&] {
        for (const QString &t : std::as_const(temps))
            QFile::remove(t);
    };
    const bool ok = walkArchive(archive, error, [&](const QString &name, struct archive *r, QString *err) {
        // Only the last part of a name counts: nothing is written outside the folder.
        const QString base = QFileInfo(name).fileName();
        // An entry with no usable last part is passed over and does not fail the restore.
        if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
            return true;
        const QString tmp = dir.filePath(QStringLiteral(".%1.restoring-%2").arg(base).arg(counter++));
        // Noted before the file is opened, so cleanup also removes one that was only partly
        // written.
        temps << tmp;
        QFile out(tmp);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *err = QStringLiteral("Не удалось записать файл %1: %2").arg(nativePath(tmp), out.errorString());
            return false;
        }
        for (;;) {
            const la_ssize_t n = archive_read_data(r, buf.data(), size_t(buf.size()));
            if (n == 0)
                break;
            if (n < 0) {
                *err = QStringLiteral("Архив %1 повреждён (%2): %3").arg(nativePath(archive), name, archiveError(r));
                return false;
            }
            if (out.write(buf.constData(), n) != n) {
                *err = QStringLiteral("Не удалось записать файл %1: %2").arg(nativePath(tmp), out.errorString());
                return false;
            }
        }
        // Written data can still be refused when it is flushed or the file is closed, so both are
        // checked before the file counts as complete.
        if (!out.flush() || (out.close(), out.error() != QFileDevice::NoError)) {
            *err = QStringLiteral("Не удалось записать файл %1: %2").arg(nativePath(tmp), out.errorString());
            return false;
        }
        pending.insert(base, tmp);
        return true;
    });
    if (!ok) {
        cleanup();
        return false;
    }
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        QString err;
        if (!replaceFile(it.value(), dir.filePath(it.key()), &err)) {
            if (error)
                *error = err;
            cleanup();
            return false;
        }
        // A renamed file leaves the clean-up list, since its temporary name no longer exists.
        temps.removeAll(it.value());
    }
    cleanup(); // earlier entries of a name that a later one replaced
    return true;
}

// ------------------------------------------------------------ database files

QString databaseFolder(const DatabaseEntry &e)
{
    // An entry on this computer has its folder in baseDir. One on a server gives an empty result
    // unless its folder can also be reached from here, and callers must treat an empty result as
    // "no file work possible".
    const dblist::ConnectionTarget t = dblist::target(e.path);
    // A bare file name has no folder part, and "." then stands for the working folder.
    if (t.connectionKind == QLatin1String("LOCAL"))
        return t.baseDir.isEmpty() ? QStringLiteral(".") : t.baseDir;
    // A server's folder counts only when it is visible here under the same path.
    if (!t.baseDirCopy.isEmpty() && QFileInfo(t.baseDirCopy).isDir())
        return t.baseDirCopy;
    return {};
}

// The name under which the database engine and its tools open a file of the entry's set. For a
// server it is the prefix followed by the name, so the connection goes through the server even
// when the folder is visible here; for this computer it is a path in the folder.
QString toolName(const DatabaseEntry &e, const QString &fileName)
{
    const dblist::ConnectionTarget t = dblist::target(e.path);
    if (t.connectionKind == QLatin1String("LOCAL"))
        return schema::findFileNoCase(databaseFolder(e), fileName);
    return t.connectionPrefix + fileName;
}

// True when the file must not be touched. `who`, when given, is filled only in that case, with
// words for a message. A database that cannot be asked counts as free, which lets repair go on
// with a damaged file.
bool isAttached(const QString &dbName, QString *who)
{
    fb::Database db(dbName);
    try {
        db.open();
    } catch (const fb::Error &e) {
        // The engine's refusal is told apart by its text: a message with one of these words means
        // the file is held by someone, any other means it cannot be opened at all.
        const QString m = e.message();
        // Another engine holds the file: it is in use.
        if (m.contains(QLatin1String("lock"), Qt::CaseInsensitive)
            || m.contains(QLatin1String("already opened"), Qt::CaseInsensitive)
            || m.contains(QLatin1String("in use"), Qt::CaseInsensitive)) {
            // The first two lines of the engine's message, joined into one, are enough to name the
            // cause.
            if (who)
                *who = m.section('\n', 0, 1).simplified();
            return true;
        }
        return false; // damaged or not a database: nobody can be using it
    }
    try {
        const attachments::Others others = attachments::others(db);
        // A program cut off a moment ago (the server restarted) comes back
        // with its windows' input: the file is in use as much as when it is
        // attached.
        const QStringList cutOff = others.present() ? QStringList() : sessions::cutOffUsers(db);
        // Closed before the answer is given, so that this check does not itself keep the file in
        // use for the gbak run or the rename that follows.
        db.close();
        if (others.present() && who)
            *who = others.seesEvery ? QStringLiteral("открытых подключений: %1").arg(others.seen)
                                    : QStringLiteral("учетной записи %1 не видно чужих подключений; войдите "
                                                     "администратором (SYSDBA)")
                                          .arg(others.login);
        else if (!cutOff.isEmpty() && who)
            *who = cutOff.join(QStringLiteral(", "));
        // When others are present the cut-off users are not looked up, and `who` then speaks of
        // the connections only.
        return others.present() || !cutOff.isEmpty();
    } catch (const fb::Error &) {
        return false;
    }
}

// Opens the database and throws fb::Error when that or a count fails; rebuildFiles catches it.
// Each table is read through, so the time grows with the data.
QMap<QString, qint64> rowCounts(const QString &dbName)
{
    QMap<QString, qint64> out;
    fb::Database db(dbName);
    db.open();
    // A snapshot that only reads: all the counts belong to one moment, even if another connection
    // were writing.
    fb::Transaction tr(&db, {QStringLiteral("concurrency"), QStringLiteral("read")});
    fb::Query list(&db, &tr);
    // System tables and views are left out, so the result covers the tables that hold the user's
    // data.
    list.setSql(QStringLiteral("select rdb$relation_name from rdb$relations "
                               "where coalesce(rdb$system_flag, 0) = 0 and rdb$view_source is null"));
    list.open();
    for (; !list.eof(); list.next()) {
        const QString name = list.field(0).toString().trimmed();
        fb::Query c(&db, &tr);
        // The name is quoted because it can hold small letters or spaces, and a quote within it is
        // doubled: a"b is asked for as "a""b".
        c.setSql(QStringLiteral("select count(*) from \"%1\"").arg(QString(name).replace('"', QLatin1String("\"\""))));
        c.open();
        out.insert(name, c.field(0).toInt());
    }
    tr.commit();
    list.close();
    db.close();
    return out;
}

// Works in four passes over the files: check them all, build a new file beside each, check again
// that nobody has them open, and rename the new files into place. No live file is replaced before
// every new one has been built and opened. With `mend` the tools work on a copy that gfix has gone
// over, and row counts are not compared, since a damaged file has no count to trust.
bool rebuildFiles(const QList<FileToRebuild> &files, const QString &programFolder, bool mend,
                  Progress &progress, const RebuildTexts &texts, QString *error)
{
    QString err;
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString gbak = toolPath(QStringLiteral("gbak"), programFolder);
    if (gbak.isEmpty())
        return fail(QStringLiteral("Не найдена программа gbak (ни рядом с программой, ни в системе)."));
    // gfix is looked for only when it will be used, so a plain rebuild works without it.
    const QString gfix = mend ? toolPath(QStringLiteral("gfix"), programFolder) : QString();
    if (mend && gfix.isEmpty())
        return fail(QStringLiteral("Не найдена программа gfix (ни рядом с программой, ни в системе)."));
    const QProcessEnvironment env = toolEnvironment();

    struct Work {
        FileToRebuild f;
        QString backup;   // "<file>ak", left beside the database
        QString fresh;    // the restored file before it takes the live one's place
        QString freshTool;
        QString copy;     // the copy gfix mends
    };
    QList<Work> work;
    for (const FileToRebuild &f : files) {
        // Failures in this first loop return without removeFresh, as nothing has been built yet.
        if (!QFileInfo(f.localPath).isFile())
            return fail(QStringLiteral("Отсутствует файл базы данных: %1").arg(nativePath(f.localPath)));
        // A database restored by gbak belongs to whoever restored it: a
        // login of the office would take the set's database over.
        if (fb::Database::isRemoteName(f.toolName)) {
            try {
                fb::Database db(f.toolName);
                db.open();
                const grants::LoginRights r = grants::loginRights(db);
                if (!r.administrator)
                    return fail(QStringLiteral("Перестройку базы данных %1 на сервере делает администратор: SYSDBA "
                                               "или владелец базы (перестроенная база принадлежит тому, кто её "
                                               "перестроил, а учетная запись %2 им не является).")
                                    .arg(QFileInfo(f.localPath).fileName(), r.login));
            } catch (const fb::Error &) {
                // One that does not open is told by the steps below.
            }
        }
        QString who;
        if (isAttached(f.toolName, &who))
            return fail(QStringLiteral("Файл %1 открыт другой программой или подключением (%2). "
                                       "Закройте всё, что работает с базой, и повторите.")
                            .arg(nativePath(f.localPath), who));
        // For "A.GDB" these are "A.GDBak", "A.GDB.new" and "A.GDB.mend", all in the folder of the
        // live file. `fresh` and `freshTool` are the same file, once as a path here and once as
        // the tools reach it, so localPath and toolName of a FileToRebuild must name one file.
        Work w;
        w.f = f;
        w.backup = f.localPath + QStringLiteral("ak");
        w.fresh = f.localPath + QStringLiteral(".new");
        w.freshTool = f.toolName + QStringLiteral(".new");
        w.copy = f.localPath + QStringLiteral(".mend");
        // What an interrupted earlier run left is never taken for today's work.
        for (const QString &stale : {w.backup, w.fresh, w.copy})
            if (!removeIfExists(stale, &err))
                return fail(err);
        work << w;
    }

    // Called on each failure after the building has begun. The gbak copies "…ak" are left in
    // place; files that do not exist are passed over.
    auto removeFresh = [&] {
        for (const Work &w : work) {
            QFile::remove(w.fresh);
            QFile::remove(w.copy);
        }
    };
    // Runs one tool and on failure leaves a full sentence in `err` for the caller to pass to
    // fail(). `database` is given for the gbak steps only; it turns on the explanation of a
    // refused login. The mending step works on a local copy and leaves it empty.
    auto step = [&](const QString &what, const QString &file, const QString &program, const QStringList &args,
                    const QString &database = {}) {
        const RunResult r = runAndWait(program, args, env);
        if (r.ok())
            return true;
        // A login the server does not let copy the file, or make its new
        // one, learns what the administrator gives.
        if (!database.isEmpty()) {
            const QString refused = logins::toolRefusal(
                r.output, {QStringLiteral("копию файла %1 для перестройки").arg(QFileInfo(file).fileName()), database,
                           true});
            if (!refused.isEmpty()) {
                err = refused;
                // The user gets the explanation, while the log gets its first line together with
                // the tool's raw output on one line.
                errorlog::append(app().DbFolder, refused.section(QLatin1Char('\n'), 0, 0) + QStringLiteral(" ")
                                                     + r.output.simplified(),
                                 QDateTime::currentDateTime());
                return false;
            }
        }
        QString why;
        if (!r.started)
            why = QStringLiteral("программа %1 не запустилась: %2").arg(nativePath(program), r.output);
        else if (r.crashed)
            why = QStringLiteral("программа %1 аварийно завершилась").arg(nativePath(program));
        else
            why = QStringLiteral("код завершения %1").arg(r.exitCode);
        err = QStringLiteral("Шаг «%1» файла %2 не выполнен: %3.").arg(what, nativePath(file), why);
        // The tool's own output goes to the error log.
        if (r.started)
            if (const QString note = failurewords::toolOutput(r.output, err); !note.isEmpty())
                err += QLatin1Char(' ') + note;
        return false;
    };

    for (Work &w : work) {
        QString source = w.f.toolName;
        // Stays empty when mending, so there is nothing to compare the new file with.
        QMap<QString, qint64> before;
        if (mend) {
            if (!texts.mend.isEmpty())
                progress.showText(texts.mend);
            // gfix changes the file it mends: it works on a copy, the live file stays.
            if (!QFile::copy(w.f.localPath, w.copy)) {
                removeFresh();
                return fail(QStringLiteral("Не удалось скопировать %1 в %2 (нет места или нет доступа).")
                                .arg(nativePath(w.f.localPath), nativePath(w.copy)));
            }
            // QFile::copy hands on the permissions of the source, so the copy of a read-only file
            // would be one gfix cannot write to.
            QFile::setPermissions(w.copy, QFile::ReadOwner | QFile::WriteOwner);
            if (!step(QStringLiteral("исправление (gfix -mend)"), w.f.localPath, gfix,
                      {QStringLiteral("-mend"), w.copy})) {
                removeFresh();
                return fail(err);
            }
            // From here gbak reads the mended copy and no longer the live file.
            source = w.copy;
        } else {
            try {
                before = rowCounts(w.f.toolName);
            } catch (const fb::Error &e) {
                removeFresh();
                return fail(QStringLiteral("Файл %1 не открывается: %2")
                                .arg(nativePath(w.f.localPath), failurewords::text(e, nativePath(w.f.localPath))));
            }
        }
        // An empty text leaves on the screen whatever the caller showed last; rebuild makes use of
        // that.
        if (!texts.rebuild.isEmpty())
            progress.showText(texts.rebuild);
        // No database triggers: the set's check of the program's version
        // would turn gbak away.
        QStringList backupArgs{QStringLiteral("-b"), QStringLiteral("-nodbtriggers")};
        if (mend)
            backupArgs << QStringLiteral("-g") << QStringLiteral("-ig"); // a damaged file: no garbage collection
        // A login given RDB$ADMIN copies a server's file under it.
        backupArgs << logins::copyRoleArgs(source) << source << w.backup;
        if (!step(QStringLiteral("резервная копия (gbak -b)"), w.f.localPath, gbak, backupArgs, w.f.toolName)) {
            removeFresh();
            return fail(err);
        }
        // gbak -c makes a new database and refuses a name that is taken, another reason why the
        // leftovers were removed in the first loop.
        if (!step(QStringLiteral("восстановление из копии (gbak -c)"), w.f.localPath, gbak,
                  {QStringLiteral("-c"), w.backup, w.freshTool}, w.f.toolName)) {
            removeFresh();
            return fail(err);
        }
        // The new file must open and, for a sound file, hold every row the old one held.
        try {
            const QMap<QString, qint64> after = rowCounts(w.freshTool);
            if (!mend) {
                // A table missing from the new file reads as -1, so it is caught even if it was
                // empty: -1 is not 0. A table found only in the new file is not looked at.
                for (auto it = before.cbegin(); it != before.cend(); ++it)
                    if (after.value(it.key(), -1) != it.value()) {
                        removeFresh();
                        return fail(QStringLiteral("В перестроенном файле %1 в таблице %2 строк %3 вместо %4.")
                                        .arg(nativePath(w.f.localPath), it.key())
                                        .arg(after.value(it.key(), -1))
                                        .arg(it.value()));
                    }
            }
        } catch (const fb::Error &e) {
            removeFresh();
            return fail(QStringLiteral("Перестроенный файл %1 не открывается: %2")
                            .arg(nativePath(w.fresh), failurewords::text(e, nativePath(w.fresh))));
        }
        // The rename puts a different file in place of the live one. Without the old mode and
        // owner on it, the database server or other users could lose their access.
        struct stat st{};
        if (::stat(QFile::encodeName(w.f.localPath).constData(), &st) == 0) {
            QFile::setPermissions(w.fresh, QFile(w.f.localPath).permissions());
            // The result is ignored on purpose: an ordinary user may not give a file to another
            // owner, and the rebuild goes on without it.
            [[maybe_unused]] int rc = ::chown(QFile::encodeName(w.fresh).constData(), st.st_uid, st.st_gid);
        }
    }

    // Every file is rebuilt: now they take the live files' places.
    for (const Work &w : work) {
        QString who;
        // Building can take long enough for someone to open a database. All files are tested
        // before the first rename, so one that is in use stops the whole set from being swapped.
        if (isAttached(w.f.toolName, &who)) {
            removeFresh();
            return fail(QStringLiteral("Файл %1 открыли во время перестройки (%2); он оставлен прежним.")
                            .arg(nativePath(w.f.localPath), who));
        }
    }
    for (const Work &w : work) {
        if (!replaceFile(w.fresh, w.f.localPath, &err)) {
            removeFresh();
            return fail(err);
        }
        // The copy made for gfix has served its purpose; when not mending there is none, and the
        // call does nothing.
        QFile::remove(w.copy);
    }
    return true;
}

// ------------------------------------------------------------ commands

Commands::Commands()
{
    // The dialogs are held as replaceable functions, so a caller can put in others and run the
    // commands without these windows. They read `parent` when they are called, which allows it to
    // be set after construction, as runProgramArchive does.
    askSaveFile = [this](const QString &folder, const QString &proposed) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить архив"),
                                            QDir(folder).filePath(proposed),
                                            QStringLiteral("Архив (*%1)").arg(kArchiveExt));
    };
    askOpenFile = [this](const QString &folder, const QString &filter) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Открыть"), folder, filter);
    };
    showLogLine = [](const QString &line) { tell(line, msg::Icon::Information); };
}

// A folder set on this object wins over the one of the running program.
QString Commands::progFolder() const { return programFolder.isEmpty() ? app().ProgramFolder : programFolder; }

QString Commands::backups() const { return backupsOf(progFolder()); }

QString Commands::todayFolder() const
{
    // Built on backups(), so it too moves to the user's folder when the program folder cannot be
    // written.
    return QDir(backups()).filePath(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
}

// Empty when the archives go to the program folder. Otherwise it begins with a line break, so
// callers append it to their message as it is.
QString Commands::backupsNote() const
{
    if (backups() == backupFolder(progFolder()))
        return QString();
    return QStringLiteral("\nВ папку программы %1 записывать нельзя, поэтому архивы сохраняются в папке %2.")
        .arg(nativePath(progFolder()), nativePath(backups()));
}

// Gives a usable object even when no progress window was set, which spares the commands a test for
// null at each call.
Progress &Commands::wait() { return progress ? *progress : m_noProgress; }

// Makes the day's folder, proposes a free name and asks the user. False means either that the
// folder could not be made, which has been told, or that the dialog was cancelled, which needs no
// message; callers just return. On success `archive` holds the user's choice, which may be an
// existing file.
bool Commands::startSave(const DatabaseEntry &e, ArchiveKind kind, QString *archive)
{
    QString err;
    if (!makeWritableFolder(todayFolder(), &err)) {
        tell(err, msg::Icon::Error);
        return false;
    }
    const QString folder = todayFolder();
    // Only the bare name is kept, because askSaveFile gets the folder separately.
    const QString proposed = QFileInfo(proposeArchiveName(folder, kind, e.name)).fileName();
    *archive = askSaveFile(folder, proposed);
    return !archive->isEmpty();
}

namespace {
// One path per name in kDatabaseFiles and in the same order, with no test that the files exist;
// rebuild tests it, and saveWithoutArchives leaves it to writeArchive.
QStringList databaseFiles(const QString &folder)
{
    QStringList out;
    for (const QString &f : kDatabaseFiles)
        out << schema::findFileNoCase(folder, f);
    return out;
}

QString attachedText(const QString &file, const QString &who)
{
    return QStringLiteral("Файл %1 открыт другой программой или подключением (%2). "
                          "Закройте всё, что работает с базой, и повторите.")
        .arg(nativePath(file), who);
}

QString folderNotVisible(const DatabaseEntry &e)
{
    return QStringLiteral("Папка базы %1 не видна на этом компьютере: работать с её файлами отсюда нельзя.")
        .arg(e.path);
}
} // namespace

// Archives the whole database folder, the program folder and the reports. Returns true only when
// the archive was written and read back; cancelling gives false without a message.
bool Commands::saveWithArchives(const DatabaseEntry &e)
{
    const QString folder = databaseFolder(e);
    if (folder.isEmpty()) {
        tell(folderNotVisible(e), msg::Icon::Error);
        return false;
    }
    QString archive;
    if (!startSave(e, ArchiveKind::WithArchives, &archive))
        return false;
    BusyCursor busy;
    QString err;
    // Both possible backup folders are excluded, as either can lie inside a source and each
    // archive would then swallow the earlier ones. Reports that the first step already took are
    // skipped in the third by their entry name, and a database without a Report folder is no
    // error.
    const bool ok = writeArchive(
        archive,
        {ArchiveStep{QStringLiteral("Идет сохранение базы данных. Пожалуйста подождите.."), {folder}, false},
         ArchiveStep{QStringLiteral("Идет сохранение исполняемых файлов. Пожалуйста подождите.."), {progFolder()}, false},
         ArchiveStep{QStringLiteral("Идет сохранение отчетов. Пожалуйста подождите.."),
                     {QDir(folder).filePath(QStringLiteral("Report"))}, true}},
        {backupFolder(progFolder()), backups()}, wait(), &err);
    // The hourglass and the progress window go before the message box, which would otherwise open
    // with a waiting cursor.
    busy.restore();
    wait().close();
    if (ok)
        tell(QStringLiteral("База с архивами сохранена в %1.").arg(nativePath(archive)) + backupsNote());
    else
        tell(QStringLiteral("База с архивами не сохранена в %1.\n%2").arg(nativePath(archive), err), msg::Icon::Error);
    return ok;
}

bool Commands::saveWithoutArchives(const DatabaseEntry &e)
{
    const QString folder = databaseFolder(e);
    if (folder.isEmpty()) {
        tell(folderNotVisible(e), msg::Icon::Error);
        return false;
    }
    QString archive;
    if (!startSave(e, ArchiveKind::Small, &archive))
        return false;
    BusyCursor busy;
    QString err;
    // The files are named one by one, so nothing needs excluding. The step is not optional: one
    // missing database file fails the whole archive.
    const bool ok = writeArchive(
        archive, {ArchiveStep{QStringLiteral("Идет сохранение базы данных. Пожалуйста подождите.."), databaseFiles(folder), false}},
        {}, wait(), &err);
    busy.restore();
    wait().close();
    if (ok)
        tell(QStringLiteral("База без архивов сохранена в %1.").arg(nativePath(archive)) + backupsNote());
    else
        tell(QStringLiteral("База без архивов не сохранена в %1.\n%2").arg(nativePath(archive), err), msg::Icon::Error);
    return ok;
}

// Saves each entry into today's folder without asking for names. A failed entry is logged and the
// loop goes on, so one unreachable server does not keep the others from being saved. The result is
// true only when none failed.
bool Commands::saveAll(const QList<DatabaseEntry> &entries)
{
    QString err;
    if (!makeWritableFolder(todayFolder(), &err)) {
        tell(err, msg::Icon::Error);
        return false;
    }
    const QString day = todayFolder();
    BusyCursor busy;
    wait().showText(QStringLiteral("Идет сохранение базы данных. Пожалуйста подождите.."));
    QStringList archives, failed;
    for (const DatabaseEntry &e : entries) {
        // Looked up inside the loop, after the previous archive was written, so two entries of the
        // same name get different files, such as "База_0" and "База_1".
        const QString archive = proposeArchiveName(day, ArchiveKind::WithArchives, e.name);
        const QString folder = databaseFolder(e);
        bool ok = false;
        if (folder.isEmpty())
            err = folderNotVisible(e);
        else
            ok = writeArchive(archive, {ArchiveStep{QString(), {folder}, false}}, {backupFolder(progFolder()), backups()},
                              wait(), &err);
        archives << nativePath(archive);
        if (ok) {
            showLogLine(QStringLiteral("Архив %1 создан в файле %2").arg(e.path, nativePath(archive)));
        } else {
            failed << e.path;
            showLogLine(QStringLiteral("Архив %1 не создан в файле %2\n%3").arg(e.path, nativePath(archive), err));
        }
    }
    busy.restore();
    wait().close();
    if (failed.isEmpty()) {
        tell(QStringLiteral("Все базы сохранены по путям: %1.").arg(archives.join(QStringLiteral(",  "))) + backupsNote());
        return true;
    }
    tell(QStringLiteral("Не все базы сохранены. Архивы: %1. Не сохранены: %2.")
             .arg(archives.join(QStringLiteral(",  ")), failed.join(QStringLiteral(",  "))),
         msg::Icon::Error);
    return false;
}

// Reads the archive through, refuses when a database to be replaced is in use, asks, saves the
// files about to be replaced, and only then unpacks. That order matters: every step before
// extractFlat can still stop with the folder's files as they were.
bool Commands::restore(const DatabaseEntry &e)
{
    const QString folder = databaseFolder(e);
    if (folder.isEmpty()) {
        tell(folderNotVisible(e), msg::Icon::Error);
        return false;
    }
    const QString backups = this->backups();
    QDir().mkpath(backups);
    const QString archive = askOpenFile(backups, QStringLiteral("Архив (*%1)").arg(kArchiveExt));
    if (archive.isEmpty())
        return false;

    QString err;
    // The whole archive is read here, so a damaged one is turned down before the user is asked
    // anything.
    const QStringList names = archiveContents(archive, &err);
    if (!err.isEmpty()) {
        tell(QStringLiteral("База не восстановлена из %1.\n%2").arg(nativePath(archive), err), msg::Icon::Error);
        return false;
    }
    // What would be overwritten: database files in use are never replaced.
    QStringList existing;
    for (const QString &n : names) {
        const QString base = QFileInfo(n).fileName();
        const QString target = QDir(folder).filePath(base);
        // Entries are compared by their bare name because extractFlat drops the folders; a name
        // that occurs twice is listed once. Files not in the folder yet need neither a question
        // nor a safety copy.
        if (base.isEmpty() || existing.contains(base) || !QFileInfo::exists(target))
            continue;
        existing << base;
        const QString suffix = QFileInfo(base).suffix().toLower();
        // Only database files can be asked for connections; other files, such as reports, are
        // replaced without this test.
        if (suffix == QLatin1String("gdb") || suffix == QLatin1String("fdb")) {
            QString who;
            if (isAttached(toolName(e, base), &who)) {
                tell(QStringLiteral("База не восстановлена из %1: файл %2 открыт (%3). "
                                    "Закройте всё, что работает с базой, и повторите.")
                         .arg(nativePath(archive), nativePath(target), who),
                     msg::Icon::Error);
                return false;
            }
        }
    }
    // The files about to be replaced are kept first, so a wrong archive costs nothing.
    QString safety;
    // When nothing would be replaced, `safety` stays empty, and both the question and the safety
    // archive are skipped.
    if (!existing.isEmpty()) {
        if (!makeWritableFolder(todayFolder(), &err)) {
            tell(QStringLiteral("База не восстановлена из %1.\n%2").arg(nativePath(archive), err), msg::Icon::Error);
            return false;
        }
        safety = proposeArchiveName(todayFolder(), ArchiveKind::Rebuild, e.name);
        if (!msg::askYesNo(QStringLiteral("В папке %1 будут заменены файлы: %2. Прежние файлы будут сохранены в %3. "
                                          "Продолжить восстановление?")
                               .arg(nativePath(folder), existing.join(QStringLiteral(", ")), nativePath(safety)),
                           kCaption))
            return false;
    }

    BusyCursor busy;
    wait().showText(QStringLiteral("Идет восстановление базы данных. Пожалуйста подождите.."));
    if (!safety.isEmpty()) {
        // Full paths of the files in the folder, since `existing` has only their names.
        QStringList replaced;
        for (const QString &b : std::as_const(existing))
            replaced << QDir(folder).filePath(b);
        if (!writeArchive(safety, {ArchiveStep{QString(), replaced, false}}, {}, wait(), &err)) {
            busy.restore();
            wait().close();
            tell(QStringLiteral("База не восстановлена из %1: прежние файлы не сохранены в %2; они остались на месте.\n%3")
                     .arg(nativePath(archive), nativePath(safety), err),
                 msg::Icon::Error);
            return false;
        }
    }
    const bool ok = extractFlat(archive, folder, &err);
    busy.restore();
    wait().close();
    if (ok)
        tell(QStringLiteral("База восстановлена из %1.").arg(nativePath(archive)));
    else
        tell(QStringLiteral("База не восстановлена из %1; файлы в папке %2 остались прежними.\n%3")
                 .arg(nativePath(archive), nativePath(folder), err),
             msg::Icon::Error);
    return ok;
}

// Tests that all files exist and are free, saves them to an archive, and then runs rebuildFiles on
// them. The tests come before the file dialog, so the user is not asked for a name in vain.
bool Commands::rebuild(const DatabaseEntry &e)
{
    const QString folder = databaseFolder(e);
    if (folder.isEmpty()) {
        tell(folderNotVisible(e), msg::Icon::Error);
        return false;
    }
    const QStringList files = databaseFiles(folder);
    for (const QString &f : files)
        if (!QFileInfo(f).isFile()) {
            tell(QStringLiteral("Отсутствует файл базы данных: %1. Перестройка невозможна.").arg(nativePath(f)),
                 msg::Icon::Error);
            return false;
        }
    for (const QString &name : kDatabaseFiles) {
        QString who;
        if (isAttached(toolName(e, name), &who)) {
            tell(attachedText(schema::findFileNoCase(folder, name), who), msg::Icon::Error);
            return false;
        }
    }
    QString archive;
    if (!startSave(e, ArchiveKind::Rebuild, &archive))
        return false;
    BusyCursor busy;
    QString err;
    bool ok = writeArchive(
        archive, {ArchiveStep{QStringLiteral("Идет сохранение базы данных. Пожалуйста подождите.."), files, false}},
        {}, wait(), &err);
    // Hidden and not closed, because the window is needed again for the rebuild after the two
    // messages.
    wait().hide();
    if (!ok) {
        busy.restore();
        wait().close();
        tell(QStringLiteral("База без архивов не сохранена в %1. Перестройка далее невозможна\n%2")
                 .arg(nativePath(archive), err),
             msg::Icon::Error);
        return false;
    }
    tell(QStringLiteral("База без архивов сохранена в %1.").arg(nativePath(archive)) + backupsNote());
    tell(QStringLiteral("Внимание! Сейчас будет проведено перестроение файлов базы данных. "
                        "Это может занять несколько минут. "));
    wait().showText(QStringLiteral("Идет перестройка базы данных. Пожалуйста подождите.."));
    // The order the files have always been rebuilt in.
    QList<FileToRebuild> list;
    // Takes the files by position, so kDatabaseFiles must have at least three names, and a change
    // of its order changes the order of the rebuild.
    for (const QString &name : {kDatabaseFiles[0], kDatabaseFiles[2], kDatabaseFiles[1]})
        list << FileToRebuild{schema::findFileNoCase(folder, name), toolName(e, name)};
    // No texts are passed, so the wait text shown above stays up for all three files.
    ok = rebuildFiles(list, progFolder(), false, wait(), {}, &err);
    busy.restore();
    wait().close();
    if (ok)
        tell(QStringLiteral("База перестроена успешно."));
    else
        tell(QStringLiteral("База не перестроена. %1\nФайлы базы остались прежними; их копия сохранена в %2.")
                 .arg(err, nativePath(archive)),
             msg::Icon::Error);
    return ok;
}

// Mends one file chosen by the user, which need not belong to a registered entry. The damaged file
// is archived first and gfix works on a copy, so a failed attempt costs nothing but time.
bool Commands::repair(const QString &displayName)
{
    const QString file = askOpenFile(m_lastOpenFolder, QStringLiteral("База данных (*.gdb *.GDB *.fdb *.FDB)"));
    if (file.isEmpty())
        return false;
    // Remembered for the next call on this object, so the dialog opens where the last file was
    // found.
    m_lastOpenFolder = QFileInfo(file).absolutePath();
    if (!QFileInfo(file).isFile()) {
        tell(QStringLiteral("Отсутствует файл базы данных: %1").arg(nativePath(file)), msg::Icon::Error);
        return false;
    }
    QString who;
    if (isAttached(QFileInfo(file).absoluteFilePath(), &who)) {
        tell(attachedText(file, who), msg::Icon::Error);
        return false;
    }
    // With no entry selected the archive is named after the file.
    const QString name = displayName.isEmpty() ? QFileInfo(file).completeBaseName() : displayName;
    QString archive;
    // The entry is made up for this call; startSave uses only its name.
    if (!startSave(DatabaseEntry{name, file}, ArchiveKind::Rebuild, &archive))
        return false;
    BusyCursor busy;
    QString err;
    bool ok = writeArchive(
        archive,
        {ArchiveStep{QStringLiteral("Идет сохранение поврежденного файла. Пожалуйста подождите.."), {file}, false}},
        {}, wait(), &err);
    wait().hide();
    if (!ok) {
        busy.restore();
        wait().close();
        tell(QStringLiteral("Файл поврежденной базы не сохранен в %1. Перестройка далее невозможна\n%2")
                 .arg(nativePath(archive), err),
             msg::Icon::Error);
        return false;
    }
    tell(QStringLiteral("Файл поврежденной базы сохранен в %1.").arg(nativePath(archive)));
    const RebuildTexts texts{QStringLiteral("Идет исправление поврежденного файла. Пожалуйста подождите.."),
                             QStringLiteral("Идет перестройка поврежденного файла. Пожалуйста подождите..")};
    // The file is always opened as a local one, so the same absolute path serves for the file
    // system and for the tools. It must be absolute, since the tools run in another folder.
    const QString abs = QFileInfo(file).absoluteFilePath();
    ok = rebuildFiles({FileToRebuild{abs, abs}}, progFolder(), true, wait(), texts, &err);
    busy.restore();
    wait().close();
    if (ok)
        tell(QStringLiteral("Файл был исправлен успешно."));
    else
        tell(QStringLiteral("Файл не исправлен. %1\nФайл %2 остался прежним; его копия сохранена в %3.")
                 .arg(err, nativePath(file), nativePath(archive)),
             msg::Icon::Error);
    return ok;
}

// Archives the database and the program while the program's own connections are closed, then opens
// them again. It has the same sources and exclusions as saveWithArchives, but takes the folder
// directly instead of an entry.
bool Commands::programArchive(const QString &dbFolder)
{
    QString archive;
    if (!startSave(DatabaseEntry{}, ArchiveKind::Program, &archive))
        return false;
    // Done only after a file was chosen, so a cancelled dialog leaves the connections alone. From
    // here on there must be no early return: the reopening at the end has to run after a failed
    // archive too.
    if (closeConnections)
        closeConnections();
    BusyCursor busy;
    QString err;
    const bool ok = writeArchive(
        archive,
        {ArchiveStep{QStringLiteral("Идет сохранение базы данных. Пожалуйста подождите.."), {dbFolder}, false},
         ArchiveStep{QStringLiteral("Идет сохранение исполняемых файлов. Пожалуйста подождите.."), {progFolder()}, false},
         ArchiveStep{QStringLiteral("Идет сохранение отчетов. Пожалуйста подождите.."),
                     {QDir(dbFolder).filePath(QStringLiteral("Report"))}, true}},
        {backupFolder(progFolder()), backups()}, wait(), &err);
    busy.restore();
    wait().close();
    if (ok)
        tell(QStringLiteral("База с архивами сохранена в %1.").arg(nativePath(archive)) + backupsNote());
    else
        tell(QStringLiteral("База с архивами не сохранена в %1.\n%2").arg(nativePath(archive), err), msg::Icon::Error);
    // An empty text means that the connections are back. A failure is told separately and does not
    // change the result, which speaks of the archive only.
    if (reopenConnections) {
        const QString again = reopenConnections();
        if (!again.isEmpty())
            tell(QStringLiteral("Не удалось снова подключиться к базе данных: %1").arg(again), msg::Icon::Error);
    }
    return ok;
}

// Ties programArchive to the running program: its connections and its database folder. The
// Commands object lives only for this call, so nothing set here carries over to the next one.
bool runProgramArchive(QWidget *parent, Progress *progress)
{
    Commands c;
    c.parent = parent;
    c.progress = progress;
    c.closeConnections = [] { app().closeConnections(); };
    c.reopenConnections = []() -> QString {
        AppContext &a = app();
        try {
            // A connection without a name was never set up and is passed over. The first one that
            // fails ends the loop, so those after it stay closed and the user sees one reason.
            for (fb::Database *db : {&a.IBDatabase1, &a.IBDatabaseArhive, &a.IBDatabaseNach})
                if (!db->databaseName().isEmpty())
                    db->open();
        } catch (const fb::Error &e) {
            return failurewords::text(e);
        }
        return {};
    };
    return c.programArchive(app().DbFolder);
}

} // namespace dbadmin
