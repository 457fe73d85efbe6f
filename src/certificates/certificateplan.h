#pragma once
// The month plan of a recalculation certificate (T_SPRAVKI_RASHET): the span
// of the certificate cut into calendar months, each with its days, the
// length of its month and the database it is recalculated from, and the
// write that replaces a certificate's plan.
//
// Every later sum of a recalculation is weighted by DNEY_A / DNEY_M of its
// month, so a row that is to be calculated must hold real numbers:
// planRowRefusal() is the one check the row editor and the recalculation use.
#include "billing/monthrows.h"
#include "billing/period.h"
#include "platform/fbdb.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

namespace certificates {

// The file name a month row gives when the month is recalculated in the
// database the program is attached to, whatever that file is called.
inline const char *const kMainDatabaseFile = "baza.gdb";

// One month of a certificate's span.
struct PlanMonth {
    int year = 0;
    int month = 0;      // 1 = January
    int firstDay = 0;   // DATEN_A
    int lastDay = 0;    // DATEE_A, inclusive
    int days = 0;       // DNEY_A = lastDay - firstDay + 1
    int monthDays = 0;  // DNEY_M, 28..31
    QString periodName; // NAMEPERIOD_A: "Январь 2010", or the current period's name
    QString fileName;   // NAMEFILE_A: "12010.gdb" or kMainDatabaseFile

    friend bool operator==(const PlanMonth &, const PlanMonth &) = default;
};

// Whether the archive of month `month` (1 = January) of `year` is there.
using ArchiveTest = std::function<bool(int month, int year)>;

// The split: one row per calendar month from the start's month to the end's
// month, in calendar order. A month of the current period or later, or a past
// month whose archive is missing, is recalculated in the main database under
// the current period's name. Empty when a date is missing or the end is
// before the start.
QList<PlanMonth> CertificateMonthPlan(const QDate &start, const QDate &end, const billing::Period &current,
                                      const ArchiveTest &archiveExists);

// The archive test of the program: the month's archive beside the main
// database, found as the closed-month view finds it; on a server the
// archives the main database lists.
bool monthArchiveExists(int month, int year);

// The database a month row names, as the main connection would open it: the
// main database itself for kMainDatabaseFile (whatever its file is called),
// else the file beside the main database.
QString planSourceDatabase(const QString &fileName);

// The period of the settings row (T_GLOBAL_SETTINGS, first row).
billing::Period storedCurrentPeriod(fb::Database &main);

// The certificate a plan is written for: its key, account and guest value.
struct PlanOwner {
    int certificate = 0;
    int account = 0;
    int guest = 0;
};

// Replaces the plan of `owner.certificate` by `months` in one transaction:
// T_SPRAVKI_RASHET_D_SPR, then one T_SPRAVKI_RASHET_I per month with
// RASCHET_A 1, FILEDA 1, NAMEPUT_A `folder` and GOST `owner.guest`.
// `beforeInsert` runs before each insert with its index (tests inject
// failures with it); any failure leaves the previous plan whole.
void writePlan(fb::Database &main, const PlanOwner &owner, const QList<PlanMonth> &months, const QString &folder,
               const std::function<void(int index)> &beforeInsert = {});

// The same delete and inserts inside the caller's transaction; a month for
// which `calculated(index)` is false gets RASCHET_A and FILEDA 0 ("нет").
void writePlanRows(fb::Database &main, fb::Transaction &tr, const PlanOwner &owner, const QList<PlanMonth> &months,
                   const QString &folder, const std::function<bool(int index)> &calculated = {},
                   const std::function<void(int index)> &beforeInsert = {});

// A month row as stored, as far as the check and the recalculation need it.
using PlanRow = billing::MonthRow;

// Where the plan is stored: T_SPRAVKI_RASHET, in calendar order, with GOST.
const billing::MonthRowTable &planTable();

// The rows of a certificate's plan in calendar order.
QList<PlanRow> readPlan(fb::Database &main, int certificate);

// "Неверно указаны дни перерасчета" when a row to be calculated holds
// impossible days (a month outside 1..12, DNEY_M other than the month's real
// length, days outside 1..DNEY_M or in the wrong order, DNEY_A not
// last - first + 1); empty when the row is sound or is not calculated.
QString planRowRefusal(const PlanRow &row);

// The messages of "Рассчитать".
QString residentsWithCountRefusal();
QString missingDatesRefusal();
QString endBeforeStartRefusal();

} // namespace certificates
