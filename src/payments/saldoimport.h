#pragma once
// "Загрузить исх. сальдо пред. месяца во вх.сальдо тек. месяца" (command
// "N50"): the closing balances of the previous month, kept outside in
// BAZA.dbf (NOMLS, DBIN, KRIN), entered as the accounts' opening-balance
// entries of the current period.
//
// The whole file is read and checked first (fields, numbers, code page);
// any fault is told naming the file, the field and the record, and nothing
// is written. Then, record by record in NOMLS order, a record whose number
// matches an account (upper-cased, the first account in number order) and
// that has a debit or a credit is entered with the rules of the
// opening-balance editor (planEntry: latest period, whole account, every
// service kept in balances; its refusals and its remainder question) as
// DBIN, -KRIN, or DBIN - KRIN when it has both. All entries are written in
// one transaction: a failure leaves none. The services the entries' parts
// may name are claimed before it (usage::ImportClaims) and the claims taken
// away once it ends: another user's delete of one meanwhile is refused,
// naming the import; a record whose entry names a service another user
// deleted before the claim is refused, its log line saying which. The accounts entered are then
// rebuilt once, in parallel; a run killed after the commit leaves them
// marked for PaymentWriter::finishWaitingRebuilds(). Committed, the import is
// done whatever its rebuild meets: a rebuild that fails (another user's
// transaction holds an account's amounts due) leaves the accounts it could
// not rebuild marked, and the run ends with its summary and the notice of
// the delayed rebuild (rebuildDelayed), never as a failed import; running
// the file again would enter every balance a second time.
//
// Two records that come to one account ask (askSecondEntry) before the
// second entry goes in; the question is put for every such record before
// anything is written.
//
// The log "saldo.txt" in the database folder (code page 1251) is begun anew
// by every run. Its record lines are written once the entries are committed:
// a run that fails or is killed before its commit leaves no line that tells
// of an entry. Every run ends with one summary line (summary()): records
// read, entered, without a sum, passed over for want of an account (their
// numbers), refused, and the numbers that came twice.
#include "billing/rebuildamountsdue.h"
#include "payments/entrystore.h"
#include "platform/decimal.h"
#include "platform/fbdb.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace payments {

// The import as a refused delete of a service it names calls it.
inline const QString kSaldoImportCommand = QStringLiteral("Загрузка входящего сальдо из файла");

struct BalanceRecord {
    int record = 0;  // in the file, from 1
    QString number;  // NOMLS, decoded and trimmed
    Decimal debit;   // DBIN
    Decimal credit;  // KRIN
};

// Every record of the file (deleted ones left out), checked, in NOMLS order;
// dbf::Error on the first fault.
QList<BalanceRecord> readBalanceFile(const QString &path);

// The sum a record enters: DBIN when only it is above 0, -KRIN when only
// KRIN is, DBIN - KRIN when both are; nothing when neither is.
std::optional<Decimal> balanceOfRecord(const BalanceRecord &r);

struct SaldoImportResult {
    int records = 0;   // in the file
    int entered = 0;   // entries written
    int refused = 0;   // matched, but the entry's rules refused it, or a second entry not wanted
    int unmatched = 0; // with a sum, but no account has the number
    int empty = 0;     // neither a debit nor a credit
    QStringList unmatchedNumbers;  // NOMLS of the unmatched, in file order
    QStringList repeatedNumbers;   // account numbers that two or more records with a sum name
    bool committed = false;
    // Committed, but some account's rebuild waits: the notice to tell
    // (rebuildDelayedNotice), empty when every account was rebuilt.
    QString rebuildDelayed;
    // The run's last log line, and the message the command shows.
    QString summary() const;
};

class SaldoImport {
public:
    // On the program's databases, open period and database folder.
    SaldoImport();
    SaldoImport(fb::Database &main, fb::Database &charges, const billing::LedgerPeriod &period,
                const QString &dbFolder);

    // Imports the file; dbf::Error (nothing written) when it does not pass
    // the check. `progress` gets thousandths of the records done.
    SaldoImportResult run(const QString &path, const EntryDialogue &dialogue,
                          const std::function<void(int thousandths)> &progress = {});

    // The log file of the runs.
    QString logPath() const;

    // Threads of the rebuild after the commit.
    int rebuildThreads = 4;
    // The time the log lines carry (tests set their own).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    // Called at each step ("checked", "record" with the record's number from
    // 1, "written", "committed", "rebuilt"); what it throws fails the run.
    std::function<void(const QString &step, int index)> midway;
    // Asked, before anything is written, for each record that names an
    // account an earlier record of the file already enters: true enters it
    // too. Unset: it is not entered.
    std::function<bool(const QString &question)> askSecondEntry;

private:
    fb::Database &m_main;
    fb::Database &m_charges;
    billing::LedgerPeriod m_period;
    QString m_dbFolder;
};

// The command of the main menu: the file chosen, the import under the wait
// window, a file that fails its check told.
void importOpeningBalances();

} // namespace payments
