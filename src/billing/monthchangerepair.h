#pragma once
// What a killed period change leaves behind, and how the next start or run
// puts the set of databases in order again.
//
// Every step of the month change and of going back a month is ordered so that
// a kill at any point leaves the main database whole and in one period; what
// is left beside it are files whose names tell the step:
//
//   "<archive>.new~"                     the copy of the main file a month
//                                        change made (whole or in part) and
//                                        did not commit; "<archive>.fbk~" the
//                                        backup of an older program's change;
//   "<main>.backuplock~"                 the main file was (or is) under the
//                                        engine's backup lock for a change's
//                                        copy ("<main>.delta" beside it while
//                                        it is): the lock is ended;
//   "<archive>" named by an unfinished   an archive the change began (its row
//   row of the archive list              committed before the file was made)
//                                        and never committed: dropped when the
//                                        file carries the row's mark (or is a
//                                        restore cut off before its code); any
//                                        other file under the name is left alone;
//   "<main>.forcedwrites~"               forced writes of the main file are
//                                        off for a change and must go back on;
//   "<main>.<archive>.back~"             going back: the previous month's
//                                        copy, not yet switched in;
//   "<main>.<archive>~"                  going back: the month being left
//                                        (a second name of the main file until
//                                        the switch, the old file after it).
//
// Before the switch of going back everything is undone; after it everything
// is finished. A month change that did not commit is undone.
#include "billing/monthchange.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace billing {

namespace durable {
// fsync of a file's contents; false when it cannot be opened.
bool syncFile(const QString &path);
// fsync of a folder, so that the names made, renamed or removed in it stay.
bool syncFolder(const QString &folder);
// Two names of one file (a hard link), or the same name.
bool sameFile(const QString &a, const QString &b);
// Copies a file (replacing `to`) and syncs the copy; the system copies it
// (copy_file_range: a shared extent where the file system has them) where it
// can. `partWritten` is called once, after the first part is in the copy.
bool copyFile(const QString &from, const QString &to, QString *error,
              const std::function<void()> &partWritten = {});
// Writes a small file, then syncs it and its folder.
bool writeFile(const QString &path, const QByteArray &bytes);
// rename(2): `to` is replaced in one step, it never goes missing.
bool renameOver(const QString &from, const QString &to, QString *error);
// link(2): a second name of an existing file.
bool link(const QString &existing, const QString &newName, QString *error);
// Removes a file and syncs its folder; true when the name is gone.
bool remove(const QString &path);
} // namespace durable

// The names of the leftovers, by the main database's location.
namespace leftovers {
QString forcedWritesMark(const DatabaseLocation &where);
QString backupLockMark(const DatabaseLocation &where);
// Where the engine puts the changes while the file is under its backup lock.
QString backupDelta(const DatabaseLocation &where);
QString monthBackCopy(const DatabaseLocation &where, const Period &previous);
QString monthBackAside(const DatabaseLocation &where, const Period &current);
} // namespace leftovers

// What lies under the name of an archive a change began, judged by the
// mark of its unfinished row: nothing there (a local file only; a server
// says no more than that the file does not open); the change's own work
// (the file carries the mark, or is a database the change's restore never
// finished: see unfinishedRestore); a file the change did not make (another
// mark, or none: a month closed since, an archive of an older version the
// office put back); or a file that does not open as a database. Throws when
// the server is out of reach.
enum class ArchiveFile { Missing, Own, Foreign, Unopenable };
// Whether an open database is no finished database of the program: it has no
// procedures (gbak makes them after the data), and no version row says an
// update dropped them midway.
bool unfinishedRestore(fb::Database &db);
ArchiveFile judgeArchiveFile(const DatabaseLocation &where, const QStringList &params, const Period &month,
                             const QString &file, const QString &mark);

// The mark of the backup lock a month change takes while it copies the main
// file: written (and synced) before the lock is taken, removed once it is
// ended.
bool markBackupLock(const DatabaseLocation &where);
// Ends the backup lock of the main file (`main` open on it) when it is
// under one, and removes the mark. False with the engine's reason when the
// lock stays.
bool endBackupLock(const DatabaseLocation &where, fb::Database &main, QString *error);

// The mark of forced writes switched off for a month change: written (and
// synced) before the switch, removed once they are on again.
bool markForcedWritesOff(const DatabaseLocation &where);
bool forcedWritesMarked(const DatabaseLocation &where);
// Forced writes of the main file on again (through this process's engine,
// as gfix -write sync does it), the file synced and the mark removed. False
// with the reason while another process holds the file (the engine opens a
// local file for one process only).
bool restoreForcedWrites(const DatabaseLocation &where, QString *error);

// Finishes or undoes what interrupted period changes left. `main` is the
// program's connection to the main database (open or closed); it is closed
// while forced writes are switched on again and opened again. Nothing is done while
// another attachment works on the main database (it may be the change
// itself, still running), nor by a login that cannot see every attachment.
class PeriodChangeRepair {
public:
    PeriodChangeRepair(fb::Database &main, const DatabaseLocation &where);

    std::function<void()> closeMain;
    std::function<void()> reopenMain;

    // One line per thing found, saying whether it was finished or undone;
    // empty when the set was in order.
    QStringList run();

private:
    void repairMonthBack(QStringList &lines);
    void repairMonthChange(QStringList &lines);
    void repairForcedWrites(QStringList &lines);
    void repairArchivesBegun(QStringList &lines);
    void finishMonthBack(const Period &left, QStringList &lines);
    // A copy of the main file kept after a restart of the system, flagged
    // an archive by the change, made a main database again.
    void unflagKeptCopy(const QString &kept);
    // Anyone else may be attached (attachments::othersPresent), or another
    // run is alive by the sessions' rule without an attachment
    // (sessions::aliveOutOfSight: cut off a moment ago); a login that cannot
    // see every attachment also says in `lines` which begun archive it
    // leaves.
    bool othersAttached(QStringList &lines);
    bool m_systemRestarted = false; // since forced writes were switched off
    fb::Database &m_main;
    DatabaseLocation m_where;
};

// The start-up step: after the database choice, with the program's
// connections open on the chosen set. Shows what it did.
void repairPeriodChangesAtStart();

} // namespace billing
