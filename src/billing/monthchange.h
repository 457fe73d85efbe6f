#pragma once
// The period changes: closing the open month into its archive and opening the
// next one, and going back to the previous month's archive.
//
// The archive of a local main database is a copy of its file, made under
// the engine's backup lock beside it under a temporary name, marked as an
// archive in the copy and given its name only at the very end (on a server,
// where no file of it is reached from here, a gbak backup streamed into a
// restore); the main database then changes in one transaction. Whatever
// fails before the commit is rolled back and the new files go, so period,
// balances, readings and the folder stay as they were. Both changes run under
// an exclusive mark: no other login, no other attachment.
#include "billing/period.h"
#include "billing/rebuildamountsdue.h"
#include "platform/fbdb.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace billing {

// Where the main database lives, as the period changes need it.
struct DatabaseLocation {
    QString localFolder;  // the database folder on this computer (a local file only)
    QString serverFolder; // the folder as the server sees it; empty for a local file
    QString serverName;   // empty for a local file
    QString baseFileName; // "BAZA.GDB"

    bool remote() const { return !serverName.isEmpty(); }
    // A file of the folder on this computer.
    QString localPath(const QString &file) const;
    // The same file as a connection (and gbak) names it: the local path, or
    // "host:/path" on a server.
    QString connectionName(const QString &file) const;
    // The file as the server's gbak (through its service manager) sees it.
    QString serverPath(const QString &file) const;
    QString mainName() const { return connectionName(baseFileName); }

    // The main database of the set chosen at start (what the database choice
    // connected), whatever file the main connection holds for a while.
    static DatabaseLocation fromApp();
    // The location of a connection's database name.
    static DatabaseLocation of(const QString &connectionName);
    // A local main database file.
    static DatabaseLocation forLocalFile(const QString &mainPath);
};

// "январь" .. "декабрь", as the month dialog lists them; month from 0.
QString monthNameLower(int month0);

// The refusal of a month change when a file is under the closing month's
// archive name that no unfinished change of this set made: the file is
// left as it is, and the user is told what to do with it.
QString archiveExistsText(const Period &closing, const DatabaseLocation &where);

// The open period of a main database (first settings row).
Period readOpenPeriod(fb::Database &db);

// The open period and the archive flag a main database holds.
struct PeriodMark {
    Period period;
    bool archive = false;
};
PeriodMark readPeriodMark(fb::Database &db);

// The period of a month archive's file name ("122015.gdb": December 2015);
// false for any other name.
bool periodOfArchiveName(const QString &fileName, Period *period = nullptr);

// True when the archive of `month` is there: beside a local main database its
// file; on a server the main database's list of archives, or a database under
// the archive's name that the server opens beside the main one (the folder
// need not be visible from this computer). A file the server cannot open as a
// database is no archive: the change restores over it.
bool archiveMade(fb::Database &main, const DatabaseLocation &where, const Period &month);

// Why the login of `main` may not close the month `closing` on a server
// (the archive is a copy of the main database made as a new database on the
// server), naming what the administrator gives once; empty when it may, and
// for a local set.
QString monthChangeRightsRefusal(fb::Database &main, const DatabaseLocation &where, const Period &closing);

// The rows of an abandoned month in the charges database (amounts due, their
// payments, the period, the accounts' and penalties' copies), in `tr`.
void deleteMonthCharges(fb::Database &charges, fb::Transaction &tr, const Period &month);

// ------------------------------------------------------------ exclusive mark

inline const QString kExclusiveMonthNext =
    QStringLiteral("Другие пользователи работают в программе! Переход на новый месяц возможен только в монопольном режиме.");
inline const QString kExclusiveMonthBack =
    QStringLiteral("Другие пользователи работают в программе! Переход на месяц назад возможен только в монопольном режиме.");

inline const QString kMonthBackOnServer =
    QStringLiteral("Переход на месяц назад на сервере выполняется администратором сервера.");

// The exclusive mark of one period change on the main database: taken when
// no other live login (stamps judged as at login) and no other attachment
// is there; this login's session is marked exclusive until release(), which
// gives it back its old mark. Without a session of its own (a tool, a test) a
// session is made for the run and deleted again.
class ExclusiveMark {
public:
    explicit ExclusiveMark(fb::Database &db);
    ~ExclusiveMark();
    bool take();
    void release();
    bool held() const { return m_held; }
    int otherSessions = 0;
    int otherAttachments = 0;

    // After the main database file was replaced (going back a month): the
    // sessions copied with the archive go and this login registers anew.
    void reregister();

private:
    fb::Database &m_db;
    bool m_held = false;
    bool m_madeSession = false;
    bool m_wasExclusive = false;
    int m_key = -1;
};

// ------------------------------------------------------------ month change

struct MonthChangeOptions {
    bool clearSubsidCharges = false;   // CH_A_T_SUBSID_NACH
    bool clearSubsidRecalc = false;    // CH_A_T_SUBSIDPER
    bool clearSubsidPayments = false;  // CH_A_T_SUBSID_OPLAT
    bool clearBenefitPayments = true;  // CH_A_T_LGOPLAT (cleared in every case all the same)
    bool clearGroupReadings = false;   // sCheckBoxSHVV
    bool clearNewReadings = true;      // clear_new: CLEAR_NEW 2, else 1
};

class MonthChange {
public:
    MonthChange(fb::Database &main, const DatabaseLocation &where);

    enum class Result { Done, ArchiveExists, Failed };

    // The period being closed and its archive, read when made.
    Period closing;
    Period opening;
    QString archivePath() const;

    // The names of the steps in order, of a local main database and of one
    // on a server; `midway` is called with each before it runs (tests throw
    // there to see that nothing stays behind, or stop the process there to
    // see that a kill leaves nothing the next start can't mend). "copying"
    // comes once the first part of the copy is written. After "commit" the
    // change stands whatever happens.
    static QStringList stepNames();
    static QStringList serverStepNames();
    std::function<void(const QString &step)> midway;
    // Local files: the main connection is closed while forced writes are
    // switched back on (the engine of this process holds it otherwise) and
    // opened again after.
    std::function<void()> closeMain;
    std::function<void()> reopenMain;
    // The gbak and nbackup to run; empty: beside the program, else on the PATH.
    QString programFolder;
    // A local file with forced writes has them off while the change writes
    // (recorded beside the file, see monthchangerepair.h); false keeps them
    // on throughout (the benchmark compares the two).
    bool cachedWrites = true;
    // The ledger the change carries into the next month and keeps in the
    // archive: the charges database and its open period. Before anything
    // is made, the accounts whose amounts due wait for their rebuild
    // (T_REBUILD_WAIT) are rebuilt on them, with or without the
    // recalculations around the change; one that stays held, or any
    // waiting while `charges` is unset, refuses the change in words.
    fb::Database *charges = nullptr;
    LedgerPeriod ledgerPeriod;

    // Archive, clearing, carry and new period. The caller holds the
    // exclusive mark and has run the recalculation before. What an
    // interrupted earlier change left is put in order first (`repaired`).
    Result run(const MonthChangeOptions &options);
    QString error;        // why a run failed
    QString details;      // the server's or the tool's own text behind it, for the error log
    QStringList repaired; // what the run found of an interrupted one and did

private:
    // On a server nothing is done through files of this computer: the backup
    // streams from the server's service manager straight into a restore under
    // the archive's name, the flag is set over an attachment, and a failure
    // drops the half-made archive through the server.
    Result runOnServer(const MonthChangeOptions &options);
    QStringList repairFirst();
    // The waiting accounts rebuilt (see `charges`); the refusal's words
    // when one is left.
    QString rebuildWaiting();
    void step(const QString &name);
    QString gbakProgram() const;
    QStringList gbakArgs(QStringList args) const;
    QString nbackupProgram() const;
    // The main file copied under the engine's backup lock into `fresh`
    // beside it, made a database of its own.
    void copyMain(const QString &fresh);
    bool m_forcedWrites = false; // of the main file, before the change
    void switchOffForcedWrites();
    void switchOnForcedWrites();
    bool m_asyncWrites = false;
    void flagCopy(const QString &fresh);
    void changeMain(fb::Transaction &tr, const MonthChangeOptions &o);
    fb::Database &m_main;
    DatabaseLocation m_where;
};

// ------------------------------------------------------------ going back

// Going back a month. The previous month's archive is copied beside the main
// file and made a main database in the copy; the main file gets a second
// name, and one rename puts the copy in its place, so the main file is
// always there and never an archive. Then the charges of the month left go,
// and the archive and the old file. Until the rename a failure undoes it all;
// a kill leaves files that the next start or run undoes (before the rename)
// or finishes (after it).
class MonthBack {
public:
    MonthBack(fb::Database &main, fb::Database &charges, const DatabaseLocation &where);

    enum class Result { Done, FutureArchive, NoArchive, ArchiveUnreadable, Failed };

    Period current;
    Period previous;
    Period following;
    QString previousArchivePath() const;
    QString followingArchivePath() const;

    // The refusals before anything is touched; an archive that exists is
    // opened and read, so that one that can't serve is told before the switch.
    Result check();

    static QStringList stepNames();
    std::function<void(const QString &step)> midway;
    std::function<void()> closeMain;
    std::function<void()> reopenMain;

    // Leftovers of an interrupted run put in order (`repaired`), the
    // refusals, then the switch.
    Result run();
    QString error;        // why it failed, or what was left for the next start
    QStringList repaired;

private:
    void step(const QString &name);
    fb::Database &m_main;
    fb::Database &m_charges;
    DatabaseLocation m_where;
};

} // namespace billing
