#pragma once
// The rate recalculation (T_STAVKIPER): past months replayed with the rates
// they had and with the document's corrected rates, the difference for the
// covered days of each month kept as recalculation rows of the document.
//
// No windows here: the month split, the checks of a month row, the steps of
// "Рассчитать" (refusals, the user's account list, the month rows), the
// delete of a document with everything that hangs on it, and the run over
// throw-away copies of the month databases.
//
// Archives are only read: a month is computed in a copy in the run's own
// folder, and the main database sees the run's rows only when every month is
// done (the old results are deleted and the new ones written in one
// transaction), so a run either replaces the previous results or leaves them.
#include "billing/monthrows.h"
#include "billing/period.h"
#include "platform/decimal.h"
#include "platform/fbdb.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace dblist {
struct ConnectionTarget;
}

namespace billing {

// One calendar month of a document's range.
struct RateMonth {
    int year = 0;
    int month = 0;      // 1 = January
    int firstDay = 0;   // DATEN_A
    int lastDay = 0;    // DATEE_A, inclusive
    int days = 0;       // DNEY_A = lastDay - firstDay + 1
    int monthDays = 0;  // DNEY_M
    QString periodName; // "Июль 2023"
    QString fileName;   // "72023.gdb"

    Period period() const { return {month - 1, year}; }
    friend bool operator==(const RateMonth &, const RateMonth &) = default;
};

// The range cut into calendar months, in calendar order: the first month from
// the begin day, the last to the end day, those between whole. Empty when a
// date is missing or the end is before the begin.
QList<RateMonth> rateMonthSplit(const QDate &begin, const QDate &end);

// A month row as stored (T_STAVKIPER_RASHET); its owner is the document.
using RateMonthRow = MonthRow;

// Where the month rows are stored: T_STAVKIPER_RASHET, in the order they
// were written, without GOST.
const MonthRowTable &rateMonthTable();

// Refuses a row to be calculated whose days are impossible (a month outside
// 1..12, DNEY_M other than the month's length, days outside 1..DNEY_M or in
// the wrong order, DNEY_A other than last - first + 1), naming the month;
// empty when the row is sound or is not calculated.
QString rateMonthRefusal(const RateMonthRow &row);

// The messages.
QString noRateLinesRefusal();
QString rateEndBeforeStartRefusal();
QString noAccountsRefusal();
QString rateRunDoneText();
QString rateRunWaitText();
QString unreadableArchiveText(const QString &periodName, const QString &file);
// The command a rate run names when it holds the recalculation lock.
QString rateRecalcCommand();

// The folder of the archives as a month row shows it (NAMEPUT_A): on a
// server the server's folder of the main database with its separator, else
// the working folder followed by "/".
QString archiveFolderText(const dblist::ConnectionTarget &target, const QString &dbFolder);

// Whether the archive of a closed month is there: the file in the database
// folder, or on a server the month listed among the server's archives (an
// unlisted one of an older set is taken as there; copying it then says).
bool archiveLocationExists(const Period &month, const dblist::ConnectionTarget &target, const QString &dbFolder,
                           fb::Database &main);

// The document as the editor shows it.
struct RateDocument {
    int key = 0;
    QDate begin, end;
    int selection = -1; // STAVKIPER_OTBOR_ID
};

// What "Рассчитать" needs of the program, so that tests can stand in.
struct PrepareHooks {
    // Whether the archive of a closed month is there.
    std::function<bool(const Period &)> archiveExists;
    // Fills the user's account list from a selection (both databases);
    // false when the user cancelled the choice of selections.
    std::function<bool(int selection)> fillAccounts;
    // Empties the user's account list (both databases).
    std::function<void()> clearAccounts;
    QString folder; // NAMEPUT_A
};

struct PrepareOutcome {
    QString refusal; // shown by the caller; nothing was changed
    bool cancelled = false; // the choice of selections was cancelled; nothing was changed
    QList<RateMonth> months;
};

// "Рассчитать": the refusals (no rate lines, end before begin), the user's
// account list (from the selection, or emptied for the selection 0), then the
// document's month rows replaced in one transaction. A closed month without
// an archive is written with "Рассчитывать" and "найден" both 0; the open
// month and later ones are computed from the main database and need no file.
// Nothing is written under an archive's name.
PrepareOutcome prepareRateRecalc(fb::Database &main, const RateDocument &doc, const Period &current,
                                 const PrepareHooks &hooks);

// The document's month rows in the order they were written.
QList<RateMonthRow> readRateMonths(fb::Database &main, int document);

// Deletes a document with its rate lines, month rows and results, in one
// transaction.
void deleteRateDocument(fb::Database &main, int document);

// --------------------------------------------------------------------- run

// A rate line as the run uses it.
struct RateLine {
    int rate = 0; // STAVKI_NPP, 0 when the rate no longer exists
    Decimal tariff;
};
QList<RateLine> readRateLines(fb::Database &main, int document);

// A rate line also records a house and a range of accounts; the run does not
// restrict itself by them (it recalculates every account of its list), so
// before it runs the user is told which accounts lie outside them.
// A line's scope: its house and the house and flat number of each end of
// its range (-1: not chosen). Ranges go by flat number, as house rates do,
// for account keys are not ordered by flat; a missing end leaves the range
// open on that side, and the ends may come in either order.
struct RateLineScope {
    int house = -1;
    int firstHouse = -1, firstFlat = 0;
    int lastHouse = -1, lastFlat = 0;
    bool hasFirst = false, hasLast = false;
    // Whether the line names a house or a range at all.
    bool scoped() const { return house > 0 || hasFirst || hasLast; }
};
struct RunAccount {
    int key = 0;
    QString number; // LS_NOMLS
    int house = -1; // LS_ADRES_ID
    int flat = 0;   // LS_KW_CIFRA
};
// Whether the account lies within the line's house and range.
bool rateLineCovers(const RateLineScope &line, const RunAccount &account);
// The accounts of `accounts` outside the house or range of at least one
// scoped line, in the order given.
QList<RunAccount> accountsOutsideRateLines(const QList<RateLineScope> &lines, const QList<RunAccount> &accounts);
// The same read from the database: the document's lines and the user's
// account list the run takes (T_OTBORLS_REPORT).
QList<RunAccount> rateRunAccountsOutsideLines(fb::Database &main, int document, int user);
// The question before the run: the account numbers outside (the first
// twenty, then how many more), continue or not.
QString outsideRateLinesQuestion(const QList<RunAccount> &outside);

// The days' part of a month sum: S × days ÷ monthDays, rounded once to
// kopecks, halves to even.
Decimal rateDaysPart(const Decimal &monthSum, int days, int monthDays);

// Where a month is computed from: its archive, or for the open month and
// later ones the main database.
struct MonthSource {
    bool fromMain = false;
    QString file; // the archive's file name ("72023.gdb"); empty from the main database
};
MonthSource monthSource(const RateMonthRow &row, const Period &current);

// The copies a run computes in; the program's are gbak copies in the run
// folder (recalcrun.h), tests may stand in. The run's computing thread uses
// them while it lives, the caller's thread before and after; the next
// month's copy is made on a thread of its own meanwhile (monthCopy beside
// attach of another copy, never beside drop).
class RateCopies {
public:
    virtual ~RateCopies() = default;
    // A copy of the main database for the months computed from it. Called
    // once, before the run opens its transaction, with no connection of the
    // run attached to the main database.
    virtual void copyMain() = 0;
    // The copy a month is computed in (from its archive, or from the copy of
    // the main database); its connection name. Throws when it cannot be made.
    virtual QString monthCopy(const MonthSource &source, const RateMonthRow &row) = 0;
    // A connection of its own to the copy, opened.
    virtual std::unique_ptr<fb::Database> attach(const QString &copy) = 0;
    // The copy goes once its month is done (nothing attached).
    virtual void drop(const QString &copy) = 0;
};

struct RateRunOptions {
    int user = -1;   // whose account list
    Period current;  // the open period
    RateCopies *copies = nullptr;
    // A month begins (its index among the rows, its line for the wait
    // window); called on the run's computing thread.
    std::function<void(int index, const QString &text)> monthStarted;
    // Called at the steps of a month: its copy made ("copied", on the
    // computing thread), its old and new passes written into the main
    // database ("old", "new", on the caller's thread, which may be at an
    // earlier month meanwhile); then before the commit ("write", "written").
    // Tests fail or stop a run there.
    std::function<void(int index, const QString &step)> midway;
};

struct RateRunOutcome {
    bool written = false;
    QString refusal; // told as a warning; nothing changed
    QString error;   // a failure; nothing changed
    int chargeRows = 0, benefitRows = 0;
};

// "Продолжить перерасчет": every row to calculate (both flags 1) is copied,
// computed with the month's rates (old pass) and with the document's rates
// (new pass); the rows of both passes replace the document's results in one
// main-database transaction, followed by the service replacement of every
// account of the list. On a server the run holds the recalculation lock
// (recalclock.h), refused while another holds it. Checks first: a bad month
// row, an empty account list.
// `main` is a connection of the run's own (open or not; it is closed while
// the main database is copied). The months are copied and computed on a
// thread of the run's own, in order (the next month copied while one
// computes), while the caller's thread writes the passes already computed;
// a failure on either stops both, and the run's threads have ended and its
// copies are gone when this returns.
RateRunOutcome runRateRecalc(fb::Database &main, int document, const QList<RateMonthRow> &rows,
                             const RateRunOptions &options);

} // namespace billing
