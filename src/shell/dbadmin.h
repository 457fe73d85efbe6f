#pragma once
// Upkeep of the database files: zip archives of a database folder, of the
// three database files and of the program; the restore of a folder from such
// an archive; the rebuild of the three files through gbak and the repair of a
// damaged file through gfix and gbak.
//
// An office's whole history lives in these files, so every command keeps the
// live files as they were until its last step has succeeded: archives are
// written under a temporary name and tested before they take their name, a
// rebuilt file is restored beside the live one, opened and counted, and only
// then put in its place, and every outside tool's exit status is checked.
#include "databaselist.h"

#include <QDate>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

class QProcess;
class QWidget;

namespace dbadmin {

// Where a long command tells what it is doing. The wait window plugs in here;
// the default does nothing.
class Progress {
public:
    virtual ~Progress() = default;
    // Shows (or re-shows) the waiting state with this text.
    virtual void showText(const QString &text) { (void)text; }
    // A step count, for commands that know how many steps they have.
    virtual void setPosition(int position, int maximum) { (void)position; (void)maximum; }
    // Hides it while a message is shown; showText brings it back.
    virtual void hide() {}
    // The command is over.
    virtual void close() {}
};

// ------------------------------------------------------------ outside tools

// The database tools. Empty means: beside the program, else on the PATH.
// Tests point them at scripts that fail.
struct Tools {
    QString gbak;
    QString gfix;
    QString nbackup;
};
Tools &tools();
// The executable that will be run for "gbak", "gfix" or "nbackup", or empty
// when none is found.
QString toolPath(const QString &tool, const QString &programFolder);

struct RunResult {
    bool started = false;
    int exitCode = -1;
    bool crashed = false;
    QString output; // stdout and stderr together, trimmed
    bool ok() const { return started && !crashed && exitCode == 0; }
};

// Starts a program with an argument list (no shell), the program's folder as
// the current folder, and waits for it to end. `env` is its whole environment.
// The program gets nothing to read (see detachTool), so it cannot wait for
// an answer. With `outputFile`, what it writes to its standard output goes
// into that file (gbak's backup streamed from a server's service manager);
// the output of the result is then its error output.
RunResult runAndWait(const QString &program, const QStringList &args,
                     const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                     const QString &outputFile = {});

// Readies a gbak or gfix process before its start: no terminal and, unless
// it reads another process's output, an empty standard input. gbak asks
// "Press return to reopen that file, or type a new name…" when it cannot
// write its copy (a full disk); with nobody to answer it ends with an error
// instead of waiting for good.
void detachTool(QProcess &process, bool inputFromPipe = false);

// Why gbak's copy of `database` into `backupFile` failed, in words: a full
// disk names the folder, its free space and `needed` (the databases' size,
// when known; 0 when not), a folder that refuses the file says so; anything
// else gives the tool's exit, its own text going to the error log.
QString backupFailureText(const QString &database, const QString &backupFile, const RunResult &r, qint64 needed);

// The environment of gbak and gfix: for a database on a server the account
// from DOMSCHET_DB_USER/DOMSCHET_DB_PASSWORD (or ISC_USER/ISC_PASSWORD) as
// ISC_USER/ISC_PASSWORD; it never goes on a command line.
QProcessEnvironment toolEnvironment();

// ------------------------------------------------------------ archives

// ProgramFolder + "/Backup"; the day folder adds the date as dd.MM.yyyy.
QString backupFolder(const QString &programFolder);
QString dayFolder(const QString &programFolder, const QDate &day = QDate::currentDate());
// Creates the backup folder and the day folder; false when they can't be made.
bool makeDayFolder(const QString &programFolder, const QDate &day, QString *error);
// Whether this user may write into `folder`, or make it (the nearest folder
// above it that is there is writable).
bool canWriteFolder(const QString &folder);
// "Backup" in the user's own data folder.
QString userBackupFolder();
// Where this user's backups go: the program's Backup folder when the user
// may write there, else userBackupFolder() (a clerk of an office whose
// program is installed for everyone).
QString backupsOf(const QString &programFolder);

inline const QString kArchiveExt = QStringLiteral(".zip");

enum class ArchiveKind {
    WithArchives, // "<name>_<n>", also "save all"
    Small,        // "small.<name>_<n>"
    Program,      // "Архив_<n>"
    Rebuild       // "<name>_<n>", rebuild and repair
};
// The first free name in `folder`: n from 0 to 10000 for which no tested
// form exists (the rebuild tests only the plain form).
QString proposeArchiveName(const QString &folder, ArchiveKind kind, const QString &displayName);

// Writes `sources` (files, or folders taken whole) into `archive`, each entry
// named by its full path without the leading "/". An existing archive keeps
// its entries. The archive is written under a temporary name, read back whole
// and only then renamed; on failure the old archive stays and `error` says why.
// Paths under one of `exclude` are left out.
bool addToArchive(const QString &archive, const QStringList &sources, QString *error,
                  const QStringList &exclude = {});
// The same in steps, each with its wait text; a source marked optional may
// be missing (a folder of report templates that was never made).
struct ArchiveStep {
    QString waitText;
    QStringList sources;
    bool optional = false;
};
bool writeArchive(const QString &archive, const QList<ArchiveStep> &steps, const QStringList &exclude,
                  Progress &progress, QString *error);
// The entry names of an archive, every entry read through (its checksum tested).
QStringList archiveContents(const QString &archive, QString *error);
// Extracts every file of the archive, without folders, into `folder`. Every
// file is first written under a temporary name; only when all are written are
// they renamed over the old ones. Later entries of the same name win.
bool extractFlat(const QString &archive, const QString &folder, QString *error);

// ------------------------------------------------------------ database files

inline const QStringList kDatabaseFiles = {QStringLiteral("BAZA.GDB"), QStringLiteral("NACH.GDB"),
                                           QStringLiteral("RASCHET.GDB")};

// The folder of an entry's database files on this computer; empty when a
// server's folder is not visible here.
QString databaseFolder(const DatabaseEntry &e);
// The name gbak and gfix are given for a file of an entry: the file itself,
// or "host:/path" on a server.
QString toolName(const DatabaseEntry &e, const QString &fileName);

// True when some connection other than a test attachment of our own holds the
// database (another program, or a connection of ours), or when the login
// cannot see the others' attachments (attachments::othersPresent). Gives
// the reason.
bool isAttached(const QString &dbName, QString *who = nullptr);

// Row counts of every user table.
QMap<QString, qint64> rowCounts(const QString &dbName);

// Rebuilds the files (gbak backup to "<file>ak", restore into "<file>.new",
// opened and counted, then swapped in). Every file is rebuilt before any is
// swapped; on failure nothing is swapped and `error` names the file and step.
// With `mend`, the files are first copied and gfix -mend is run on the copies.
struct FileToRebuild {
    QString localPath; // the file on this computer
    QString toolName;  // what gbak is given for it
};
struct RebuildTexts {
    QString mend;    // wait text while gfix mends (repair only)
    QString rebuild; // wait text while gbak works
};
bool rebuildFiles(const QList<FileToRebuild> &files, const QString &programFolder, bool mend,
                  Progress &progress, const RebuildTexts &texts, QString *error);

// ------------------------------------------------------------ commands

// The commands of the database choice window and the program archive of the
// main menu, with their dialogs and messages. File dialogs go through the
// hooks so tests can answer them; messages through msg::.
class Commands {
public:
    Commands();

    QString programFolder; // empty: the program's own folder of the shared state
    Progress *progress = nullptr; // none: nothing is shown while waiting
    QWidget *parent = nullptr;
    // Save dialog: the folder and the proposed file name in, the chosen path
    // out (empty when cancelled).
    std::function<QString(const QString &folder, const QString &proposed)> askSaveFile;
    // Open dialog for an archive (folder in) or a database file (empty folder:
    // wherever it last was).
    std::function<QString(const QString &folder, const QString &filter)> askOpenFile;
    // The log window of "save all": one line, shown until the user closes it.
    std::function<void(const QString &line)> showLogLine;
    // The connections closed around the program archive and opened again.
    std::function<void()> closeConnections;
    std::function<QString()> reopenConnections; // returns an error text, empty when fine

    // Each returns true when it ran to success.
    bool saveWithArchives(const DatabaseEntry &e);
    bool saveWithoutArchives(const DatabaseEntry &e);
    bool saveAll(const QList<DatabaseEntry> &entries);
    bool restore(const DatabaseEntry &e);
    bool rebuild(const DatabaseEntry &e);
    // `displayName` names the safety archive (the entry selected in the list).
    bool repair(const QString &displayName);
    // Archives DbFolder, the program and DbFolder's report templates.
    bool programArchive(const QString &dbFolder);

private:
    Progress &wait();
    QString progFolder() const;
    QString backups() const;     // where the backups go (backupsOf)
    QString todayFolder() const; // today's folder in it
    QString backupsNote() const; // says so when they go to the user's folder
    bool startSave(const DatabaseEntry &e, ArchiveKind kind, QString *archive);
    Progress m_noProgress;
    QString m_lastOpenFolder;
};

// The main menu's "Сохранить программу со всеми базами в архив" on the shared
// state: closes the three connections, archives, opens them again.
bool runProgramArchive(QWidget *parent = nullptr, Progress *progress = nullptr);

} // namespace dbadmin
