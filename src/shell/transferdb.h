#pragma once
// The transfer of one personal account's data from a database of the main
// schema (a month archive, or the main database) into another one (as a rule
// the calculation database RASCHET.GDB), where the server's procedures then
// recalculate the account.
//
// Every table both databases have is emptied in the destination and refilled
// by its rule: left empty, the account's rows only, or all rows. The source's
// generator values are carried over, and the destination's triggers are
// switched off meanwhile. The source is only read. All rows go in one
// transaction, so a failure leaves the destination's data as they were; the
// triggers are switched on again whatever happens. Which triggers went off
// is recorded and committed in the destination (T_TRIGGER_SWITCHED_OFF)
// before the first goes off: a transfer killed halfway leaves that record,
// and the next transfer or the program's next start switches them on again.
#include "dbadmin.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace fb { class Database; }

namespace transferdb {

enum class Rule {
    LeaveEmpty, // emptied, nothing copied
    Account,    // the account's rows only
    Whole       // every row
};

// The rule of a table; the name is compared without blanks and in upper case.
// For an account table `keyColumn` gets the column that holds the account key.
Rule ruleFor(const QString &tableName, QString *keyColumn = nullptr);
// The tables that are emptied and left empty.
const QStringList &emptiedTables();
// The account tables and their key columns.
const QMap<QString, QString> &accountTables();

// A line of the log with today's date and the time.
QString stampLine(const QString &what, const QDateTime &when);

struct Options {
    dbadmin::Progress *progress = nullptr;
    std::function<void(const QString &line)> log;
    // Tests: called at each step ("recorded", "off", "copied", "on").
    std::function<void(const QString &step)> midway;
};

// The triggers of the open destination that a transfer switched off and did
// not switch on again (a transfer is on, or one was killed).
QStringList switchedOffTriggers(fb::Database &dest);
// Switches the recorded triggers on and clears the record; true when there
// were any. Call it only while no transfer into `dest` runs (the
// certificate recalculation's lock is free, or held by the caller).
bool restoreSwitchedTriggers(fb::Database &dest);
// The same, a failure swallowed (the next transfer or start tries again).
bool restoreSwitchedTriggersQuietly(fb::Database &dest);

// Fills `dest` with account `accountId`'s data from `source`. Both are opened
// when they are not open yet, and both are closed on return. Throws fb::Error
// with a message naming the table or step; the destination's rows are then
// as they were and its triggers as they were before the call.
void transferAccount(fb::Database &source, fb::Database &dest, qint64 accountId, const Options &opt = {});

// The caller's side as the certificate recalculation drives it: set the two
// connections and the account, call TransferDatabase().
class AccountTransfer {
public:
    fb::Database *IBDatabaseOldModel = nullptr; // source
    fb::Database *IBDatabaseNewModel = nullptr; // destination
    qint64 TransferAccountId = 0;
    dbadmin::Progress *progress = nullptr;
    // The log window's lines of the last call (four of them when it succeeded).
    QStringList logLines;
    std::function<void(const QString &line)> onLog;

    void TransferDatabase();
};

// The name a month's archive database is opened by: "<month><year>.gdb" in
// the folder of the databases, or on their server. `month` counts from 1.
QString monthArchiveName(const dblist::ConnectionTarget &t, const QString &dbFolder, int year, int month);

// Transfers the account's month from its archive into the calculation
// database of the shared state (app().IBDatabaseArhive), which is closed for
// the time of the transfer and opened again afterwards.
void transferMonthToCalculation(int year, int month, qint64 accountId, const Options &opt = {});

} // namespace transferdb
