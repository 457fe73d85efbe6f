#pragma once
// The working place of a recalculation over closed months: a run folder
// "<DbFolder>/Rashet/<d><m><yyyy>_<n>" and throw-away copies of month
// databases in it. A month is computed in a copy, never in its archive or in
// the live main database: a full copy is made by gbak (through the server's
// service manager when the set is on a server, streamed from the backup into
// the restore, as the month change makes its archive), and further copies
// are taken from a copy nobody is attached to. Every copy is attached on a
// connection of its own; the program's connections are never re-pointed.
//
// On a server the copies are written by the server into the set's folder
// ("Rashet_<run>_<tag>_<copy>", the tag unique to the run, since every
// computer numbers its runs in a folder of its own) and listed in the local run folder before they are
// made, so that whatever a killed run left is dropped by the next run.
// A run holds ".run.lock" in its folder while it lives; a folder whose lock
// no living process holds is a killed run's and is removed with its copies.
#include "billing/monthchange.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

class QLockFile;

namespace fb { class Database; }

namespace billing {

// A run folder's name: "<d><m><yyyy>_<n>" (no leading zeros), e.g. "532008_0"
// for the first run of 5 March 2008.
QString runFolderName(const QDate &day, int n);

// A copy could not be made (gbak failed, a folder or file could not be
// written); the text says which and why, in Russian.
class RecalcRunError : public std::runtime_error {
public:
    explicit RecalcRunError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

struct RecalcRunOptions {
    DatabaseLocation where;   // the set whose months are copied
    QString dbFolder;         // DbFolder: the run folder is made under it, on this computer
    QString programFolder;    // where gbak is looked for (beside the program, else on the PATH)
    QStringList params;       // connection parameters of the copies
    QDate day;                // the run's day (today when null)
    // A local main database is held by this process's engine: gbak can read
    // it only while this process has let it go. Called around its backup.
    std::function<void()> releaseMain;
    std::function<void()> retakeMain;
    // Makes a local full copy in place of gbak (tests of the callers, whose
    // sources nothing holds, copy files to stay quick); unset in the program.
    std::function<void(const QString &sourcePath, const QString &copyPath)> localFullCopy;
};

class RecalcRunFolder {
public:
    explicit RecalcRunFolder(RecalcRunOptions options);
    // Removes every copy of the run and its folder.
    ~RecalcRunFolder();
    RecalcRunFolder(const RecalcRunFolder &) = delete;
    RecalcRunFolder &operator=(const RecalcRunFolder &) = delete;

    // Removes what killed runs left, then takes the first free number of the
    // day and makes the folder. Throws RecalcRunError.
    void create();

    QString folder() const { return m_folder; } // the local run folder
    QString name() const { return m_name; }     // "<d><m><yyyy>_<n>"
    // What the names of the run's copies on a server begin with:
    // "Rashet_<name>_<tag>_".
    QString serverStem() const;

    // The connection name of the copy `copyFile` of this run.
    QString copyName(const QString &copyFile) const;

    // A full copy of the month database `sourceFile` (a file of the set's
    // folder: an archive "<M><Y>.gdb" or the main database's own name) as
    // `copyFile` of the run: a local archive by a file copy (an attachment
    // would write its header), the main database and a server's files by
    // gbak. Returns its connection name.
    QString fullCopy(const QString &sourceFile, const QString &copyFile);
    // A copy of the run's copy `fromCopy`, which nothing may be attached to,
    // as `copyFile`: the file copied here, by gbak through the server there.
    QString copyOfCopy(const QString &fromCopy, const QString &copyFile);
    // A file copy of the local file `path` (a month archive that is only to
    // be read) as `copyFile` in the run folder, whatever the set. Returns
    // its path.
    QString copyLocalFile(const QString &path, const QString &copyFile);
    // A connection of its own to the copy, opened.
    std::unique_ptr<fb::Database> attach(const QString &copyFile) const;
    // The copy goes (nothing may be attached to it).
    void removeCopy(const QString &copyFile);
    // Every copy and the folder go; the run is over.
    void finish();

    // Between the steps of a copy ("backup", "restore", "copied"); tests
    // fail or stop a run there.
    std::function<void(const QString &step)> midway;

    // Removes the run folders under `dbFolder`/Rashet whose runs are dead,
    // with the copies they list on a server. Returns how many went.
    static int removeInterruptedRuns(const QString &dbFolder, const QStringList &params);

private:
    QString gbakProgram() const;
    QStringList gbakArgs(QStringList args) const;
    // The name gbak gives a copy: its path here, or the path on the server.
    QString copyToolName(const QString &copyFile) const;
    void listOnServer(const QString &copyFile);
    void pipe(const QString &backupSource, const QString &restoreTarget, bool releaseMain);
    void step(const QString &name);

    RecalcRunOptions m_o;
    QString m_folder, m_name, m_tag;
    std::unique_ptr<QLockFile> m_lock;
    QStringList m_copies;
    QStringList m_fileCopies; // made by copyLocalFile, in the run folder here
};

} // namespace billing
