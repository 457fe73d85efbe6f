#pragma once
// Schema versions and the update of a database to the program's version.
//
// A version is an ordered number. The program's version is the highest
// number of its upgrade steps, the files db/upgrade/<main|nach>/NNNN_name.sql
// (several files may share a number; they run in name order). A step holds
// what changes tables, columns, indexes, constraints and generators (and the
// rows they need); it runs once per database, in one transaction with the
// row that records it in T_SCHEMA_STEP. The procedures, functions, triggers,
// views and exceptions are the code of a version: an update drops all of
// them and makes them again from the program's db/ files after the steps.
//
// Each database keeps its version in T_SCHEMA_VERSION (one row). Databases
// made before versions were kept carry only the hash of their schema files
// in their mark ("domschet <kind> <hash>"); the hashes of the supported older
// versions are known here, any other is refused.
#include "schema.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace fb { class Database; }

namespace schema {

// The version of the program's schema: the highest step number in db/upgrade.
int programVersion();
// The version a schema hash of a set made before versions were kept stands
// for, or 0 for a hash of no supported version.
int versionOfHash(const QString &hash);
// The versions whose sets the program updates (the oldest supported first),
// with the hash their marks carry.
struct KnownVersion {
    int version;
    QString hash;
};
QList<KnownVersion> knownOlderVersions();

struct StepFile {
    int number = 0;
    QString name; // the file name, which the database records
    QString path;
};
// The step files of one kind ("main" or "nach") under `root`, in name order.
QList<StepFile> upgradeSteps(const QString &kind, const QString &root = QStringLiteral(":/db"));

// Writes the version row of a database just made from the program's files.
void recordMadeVersion(fb::Database &db);

struct DatabaseVersion {
    int version = 0;  // 0: not known (problem says why)
    int target = 0;   // an update to this version began and did not finish
    QString backup;   // the copy of the database that update took before it began
    QString problem;  // not finished, not the program's, a hash of no version
    bool unmarked = false; // no mark of the program at all
};
// The version of an open database of `kind`.
DatabaseVersion databaseVersion(fb::Database &db, const QString &kind);

// The three databases of a set by their connection names (a local path, or
// "host:/path"), each with its kind.
struct SetDatabase {
    QString name;
    QString kind;
};
QList<SetDatabase> setDatabases(const QString &mainName, const QString &chargesName, const QString &calcName);

struct SetVersion {
    int version = 0;          // the lowest of the three (0: unknown)
    int newest = 0;           // the highest of the three
    bool interrupted = false; // an update began on one of them and did not finish
    QString problem;          // a file that does not open, is not ours or of no known version
    bool unmarked = false;    // the problem is a database without the program's mark at all
    bool held = false;        // the problem is an update under way in another program
    // A database opened carries the hold of an update whose program is gone
    // (only an account that may take a hold over gets in past it): the
    // sentence of that hold (who updated, since when).
    QString leftHold;
    bool older() const { return problem.isEmpty() && (version < programVersion() || interrupted); }
    bool newer() const { return problem.isEmpty() && newest > programVersion(); }
};
SetVersion setVersion(const QList<SetDatabase> &dbs);

// Empty when the three databases are complete and at the program's version,
// else what is wrong (a newer or an older set with both versions).
QString setVersionProblem(const QList<SetDatabase> &dbs);

// "База данных создана более новой версией программы (версия N, программа —
// версия M); обновите программу."
QString newerSetText(int setVersion);
// The question for an older set: both versions and what the update does.
QString olderSetText(int setVersion);

// Where an update is: told before each durable step (a kill test stops
// there). Names: "begun", "step <file>", "code dropped", "code made",
// "finished", each after the database's name and ": ".
using StepHook = std::function<void(const QString &step)>;

// Brings one open database of `kind` to programVersion(): makes its version
// table when it has none, marks the update begun, applies the steps it
// lacks (each in its own transaction with its record), makes the code anew
// and marks it done with the program's mark, dropping the update's hold of
// the database (holdDatabase) in the same commit. Run again on a database that an
// earlier run left midway, it finishes the work. Throws fb::Error.
// `beforeFinish`, when given, runs just before that last commit (a set's
// update waits there for its other databases; what it throws stops the
// finish); `stepsDone`, when given, once the steps are in, before the code.
//
// The steps run as a new set's files do: before each step, every table an
// earlier step made gets its key generator and key trigger, so a second file
// of the same number inserts its seed rows as a new set's file does (keys
// given or not); each step runs with the ledger's per-row marks held
// (LEDGER_MARKS_HELD); a column a step adds with a DEFAULT gets it in the
// old rows too, right after the step (again at the end, for a step an
// earlier run took before a kill); and once the code is made, the key
// generator of every table a step made or wrote rows into stands at least
// at its highest key.
void updateDatabase(fb::Database &db, const QString &kind, const StepHook &hook = {},
                    const Progress &progress = {}, const std::function<void()> &beforeFinish = {},
                    const std::function<void()> &stepsDone = {});
// The same with the steps given (the program's and a test's own).
void updateDatabaseWith(fb::Database &db, const QString &kind, const QList<StepFile> &steps, const StepHook &hook = {},
                        const Progress &progress = {}, const std::function<void()> &beforeFinish = {},
                        const std::function<void()> &stepsDone = {});

// For a copy of a month archive that is about to be computed in or made the
// main database: updated (updateDatabase) when it is of an older version;
// a copy at the program's version, or without the program's mark (made by
// hand), is left as it is. True when it was updated.
bool updateCopyIfOlder(fb::Database &db, const QString &kind);

// Makes the version table of a database that has none and marks an update
// to the program's version begun in it, so that a set whose update was cut
// before this database's turn is still known as midway. False when the
// database is at the program's version already. Throws for a newer one.
// `backup` (the copy of this database taken before the update) is kept with
// the mark unless the database names one already.
bool markUpdateBegun(fb::Database &db, const QString &kind, const QString &backup = {});

// Drops every procedure, function, trigger (not a check constraint's), view
// and exception of the database and makes them again from the program's files.
void recreateCode(fb::Database &db, const QString &kind, const StepHook &hook = {},
                  const Progress &progress = {});

// Holding a database for an update. The hold is an ON CONNECT trigger
// (DOMSCHET_HOLD, with its exception E_DOMSCHET_HOLD) made from the set's
// check of the program's version with the version the update goes to: it
// lets in the attachments of the holding process (programToken()), refuses
// a program older than that version in the older program's words, and
// everybody else, whatever the login, with a sentence naming who updates
// the set. Once the holder's attachments are gone, a program of that version
// or later under an account that sees every attachment (SYSDBA, the owner,
// RDB$ADMIN) comes in and takes the hold over. gbak -b -nodbtriggers and
// gfix pass. The update's code remake leaves it alone.
extern const QString kHoldName;
// Holds `db` for this process: makes the hold, or takes over one whose
// holder is gone, then turns out every other attachment. Throws fb::Error
// with the sentence to tell when another live process holds it.
void holdDatabase(fb::Database &db, const QString &who);
// Drops the hold of `db` (whoever made it).
void releaseHold(fb::Database &db);
// Whether `db` carries a hold (live or left by a holder that died).
bool hasHold(fb::Database &db);
// The sentence the hold of `db` says to everybody else (who updates, since
// when), or empty without a hold.
QString holdSentence(fb::Database &db);
// The sentence of an attachment the set refused (an update under way, or a
// program older than the set), or empty for any other error.
QString attachmentRefusal(const std::exception &e);

// Who else is attached to the database: a line per other person, the
// program's user when its session names the attachment, else the server's
// account, with the computer; the server's tools (gbak, gfix, nbackup) are
// left out, as they run for someone. A login that cannot see every
// attachment (attachments::others) gets one line saying so instead.
QStringList otherAttachments(fb::Database &db);

// Runs work(i) for every database 0 .. count-1 of a set at once, each on a
// thread of its own (the first on the caller's), and returns when all ended.
// Each takes an attachment of its own: the server works on them side by side.
void sideBySide(int count, const std::function<void(int)> &work);

} // namespace schema
