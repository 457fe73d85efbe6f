#pragma once
// The recalculation by all certificates at once. The span of every dated
// certificate is cut into calendar months (the month plan of key -99), the
// days each certificate covers are recorded, and the span is cut into date
// intervals over which the set of covering certificates stays the same and
// which never cross a month's end. Each month is computed in a throw-away
// copy of its archive (or of the main database for the open month and later
// ones); each interval in a further copy of that computed month, with the
// covering certificates applied. The differences are reversal and new rows
// of key -99.
//
// The main database gets the plan, the coverage, the intervals and the rows
// in one transaction that lives from the first written row to the end of the
// run: a failure or a kill keeps the previous set whole, and the month
// databases are only ever copied. The run holds the lock row of the
// recalculation by certificate.
#include "billing/period.h"
#include "billing/recalcrun.h"
#include "certificates/certificateplan.h"
#include "platform/fbdb.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace dbadmin { class Progress; }

namespace certificates {

struct CertificateRun;

// The certificate key (and account key of the plan) of every row of the run.
inline constexpr int kAllCertificatesKey = -99;

struct DatedCertificate {
    int certificate = 0;
    QDate begin, end;
    int guest = 0; // SPRAVKI_GOST
    int type = 0;  // SPRAVKI_TYPE
};

struct DateInterval {
    QDate begin, end; // inclusive, inside one month
    friend bool operator==(const DateInterval &, const DateInterval &) = default;
};

// The intervals: from a day some certificate covers, an interval ends the day
// before the next certificate begins, on the day the earliest running
// certificate ends, or on the month's last day, whichever is first. Days no
// certificate covers give none.
QList<DateInterval> BuildCertificateIntervals(const QList<DatedCertificate> &certificates);

// The certificates with both dates and an end not before the start; the
// others are left out with a line each for the log.
struct DatedCertificates {
    QList<DatedCertificate> dated;
    QStringList leftOut;
};
DatedCertificates readDatedCertificates(fb::Database &main);

// "Гениальный алгоритм составления интервалов дат": T_SPRAVKIINTERVAL
// rebuilt from T_SPRAVKI in one transaction (the month's file and length
// from the -99 plan where it has the month). Returns the intervals.
QList<DateInterval> BuildCertificateIntervals(fb::Database &main);

struct AllRecalcOptions {
    billing::RecalcRunOptions run; // where the copies are made
    QString planFolder;            // NAMEPUT_A of the plan rows
    billing::Period current;       // the open period (year 0: the stored one)
    ArchiveTest archiveExists;     // whether a closed month's archive is there
    std::function<void(const QString &line)> log;
    dbadmin::Progress *progress = nullptr;
    // Called at the steps of a run ("copied <file>", "month <file>",
    // "interval <n>", "written"); tests fail or stop a run there.
    std::function<void(const QString &step)> midway;
    // Rebuilds the amounts due of the accounts whose rows a committed run
    // wrote, replaced or deleted (unset: none are rebuilt).
    std::function<void(const QList<int> &accounts)> rebuildAccounts;
};

struct AllRecalcOutcome {
    bool written = false;      // the new set replaced the previous one
    QString refusal;           // nothing was done (no certificates, the lock busy)
    QString error;             // the run failed: the reason
    int monthsDone = 0;        // month files computed
    QStringList monthsSkipped; // "Декабрь 2011": closed months without their archive
    int intervals = 0;
    int rowsWritten = 0;
    qint64 writeNs = 0; // time spent writing the rows into the main database
    QString text; // what the caller tells the user
};

// The run without windows. Beside another user's recalculation run it is
// refused (`refusal`, naming who runs what) before anything is copied, and
// its one write of the main database takes the money guard.
AllRecalcOutcome recalculateAllCertificates(fb::Database &main, const AllRecalcOptions &options);
// The program's options: the set chosen at start, DbFolder, the archive test
// of the program, the main connection let go around a local copy of it.
AllRecalcOptions programAllRecalcOptions();
// The run on the program's main database; `progress` is the caller's wait
// window. Shows nothing itself.
AllRecalcOutcome RecalcByAllCertificates(dbadmin::Progress *progress = nullptr);

// Whether the run by all certificates replaces the certificate's own rows of
// the days it recalculates: it applies everything the certificate changes
// (named residents, benefits, services; no substitute characteristics, no
// people counted without names).
bool allRunReplaces(const CertificateRun &run);

// The amounts due of the accounts rebuilt on the program's databases for
// the open period.
void rebuildProgramAccounts(const QList<int> &accounts);

// "Удалить перерасчет по всем справкам": the -99 plan, the coverage and the
// -99 rows in one transaction, which takes the money guard
// (billing::RecalcLockBusy beside another user's recalculation run, nothing
// deleted); the intervals stay. Then the amounts due of
// the accounts that had rows are rebuilt (`rebuildAccounts`, when set).
void DeleteAllCertificatesRecalc(fb::Database &main,
                                 const std::function<void(const QList<int> &)> &rebuildAccounts = rebuildProgramAccounts);

QString noCertificatesRefusal();  // "Нет справок для перерасчета."
QString allLockBusyRefusal();
QString allRunFailedText();       // "Перерасчет по всем справкам не выполнен."
QString allRunDoneText(const QStringList &skipped);

// Registers "N171" and "N172".
void registerAllCertificatesActions();

} // namespace certificates
