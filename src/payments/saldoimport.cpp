/*
 * Turns a DBF table of account balances into opening-balance entries and then rebuilds the amounts
 * due of the accounts entered. importOpeningBalances() is the interactive side: it picks the file,
 * wraps the dialogues around a wait window and calls SaldoImport::run. Inside run() the decisions
 * are made first and kept by the record's position in the sorted list (accountOf, notWanted), and
 * the writing loop reads them back by the same position, so the list must not change in between.
 * The commit divides the error handling: an exception in the writing loop undoes the entries,
 * while a failed rebuild after it only becomes a notice in the result.
 */
#include "payments/saldoimport.h"

#include "billing/money.h"
#include "payments/committedsave.h"
#include "platform/codepage.h"
#include "platform/dbf.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "refbooks/bookdescription.h"
#include "refbooks/importclaims.h"
#include "shell/appcontext.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QThread>
#include <algorithm>

namespace payments {

namespace {

// The amounts due of one period the entries go over: the whole account's
// rows of the services kept in balances, per account, in the order the
// editor shows them.
QHash<int, QList<DueRow>> dueRowsOfPeriod(fb::Database &charges, int month, int year)
{
    // Rows are appended as the query returns them, so each account's list keeps the order of the
    // "order by". A NULL in one of the columns compared with "< 1" also leaves the row out, since
    // the comparison is then not true.
    QHash<int, QList<DueRow>> out;
    fb::Query q(&charges);
    q.setSql(QStringLiteral(
        " select KOPLATE_NOMLS_ID, KOPLATE_NPP, KOPLATE_USLUG_NPP, KOPLATE_USLUGS_ID, KOPLATE_USLUGS_NAME, "
        " KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
        " KOPLATE_SETTINGS_NAME, KOPLATE_SUMM_USLUG, KOPLATE_DOBR, KOPLATE_SALDO, KOPLATE_VIDNACH_ID "
        " from T_KOPLATE where KOPLATE_SETTINGS_MONTH = ? and KOPLATE_SETTINGS_YEAR = ? "
        " and KOPLATE_DOLI_ID < 1 and KOPLATE_SPRAVKI_ID < 1 and KOPLATE_STAVKIPER_ID < 1 and KOPLATE_SALDO = 1 "
        " order by KOPLATE_NOMLS_ID, KOPLATE_DOLI_ID, KOPLATE_USLUG_NPP, KOPLATE_NPP "));
    q.setParam(0, month);
    q.setParam(1, year);
    q.open();
    for (int r = 0; r < q.rowCount(); ++r)
        out[int(q.value(r, 0).toInt())].append(dueRowOf(q, r));
    // The rows are already copied out, so the read transaction ends here instead of staying open
    // through the import.
    q.transaction()->commit();
    return out;
}

// Account numbers upper-cased, each to the first account in number order.
QHash<QString, int> accountsByNumber(fb::Database &main)
{
    // Upper-casing can make two stored numbers equal, and equal numbers can also be stored twice.
    // LS_NPP settles the latter: for "12A" under keys 7 and 9 the map gives 7.
    QHash<QString, int> out;
    fb::Query q(&main);
    q.setSql(QStringLiteral(" select LS_NPP, LS_NOMLS from T_LS order by LS_NOMLS, LS_NPP "));
    q.open();
    for (int r = 0; r < q.rowCount(); ++r) {
        const QString number = q.value(r, 1).toString().toUpper();
        // Without this test insert() would replace the earlier account and the last one would win.
        if (!out.contains(number))
            out.insert(number, int(q.value(r, 0).toInt()));
    }
    q.transaction()->commit();
    return out;
}

// The log: begun anew, lines appended and flushed when told.
class SaldoLog {
public:
    explicit SaldoLog(const QString &path) : m_file(path)
    {
        // Truncation loses the previous log at once, so the object should be created only when a
        // new run really begins.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw fb::Error(QStringLiteral("Не удается записать файл %1: %2").arg(path, m_file.errorString()));
    }
    void line(const QString &text)
    {
        // The file is opened without QIODevice::Text, so the line end is written out in full here.
        m_file.write(cp::toCp1251(text + QStringLiteral("\r\n")));
    }
    void flush() { m_file.flush(); }

private:
    QFile m_file;
};

} // namespace

QList<BalanceRecord> readBalanceFile(const QString &path)
{
    // The three fields are looked up before the loop, so a missing one is told even when the table
    // has no records.
    dbf::Reader table(path);
    const int number = table.requireField(QStringLiteral("NOMLS"));
    const int debit = table.requireField(QStringLiteral("DBIN"));
    const int credit = table.requireField(QStringLiteral("KRIN"));
    QList<BalanceRecord> out;
    out.reserve(table.recordCount());
    for (int r = 0; r < table.recordCount(); ++r) {
        // Deleted records are skipped but still counted in the record number: if the first is
        // deleted, the next is reported as 2, matching its place in the file.
        if (table.isDeleted(r))
            continue;
        BalanceRecord b;
        b.record = r + 1;
        b.number = table.text(r, number);
        b.debit = table.number(r, debit);
        b.credit = table.number(r, credit);
        out.append(b);
    }
    // Stability matters: records with the same number stay in file order, which decides which one
    // counts as the first entry. The comparison is textual and case-sensitive, so "10" comes
    // before "9", and "12a" need not stand next to "12A".
    std::stable_sort(out.begin(), out.end(),
                     [](const BalanceRecord &a, const BalanceRecord &b) { return a.number < b.number; });
    return out;
}

QString SaldoImportResult::summary() const
{
    // `entered` grows while the transaction is still open, so an undone run may hold 5 here; until
    // `committed` is set, 0 is told instead. The other counts are told as far as the run got.
    QString t = committed ? QStringLiteral("Итог: ") : QStringLiteral("Итог (ничего не записано): ");
    t += QStringLiteral("прочитано записей %1, внесено %2, без суммы %3, пропущено (нет такого л.с.) %4")
             .arg(records)
             .arg(committed ? entered : 0)
             .arg(empty)
             .arg(unmatched);
    // A number stands here once per unmatched record, so it can appear twice, unlike those in
    // repeatedNumbers.
    if (!unmatchedNumbers.isEmpty())
        t += QStringLiteral(" (") + unmatchedNumbers.join(QStringLiteral(", ")) + QLatin1Char(')');
    t += QStringLiteral(", отказано %1").arg(refused);
    if (!repeatedNumbers.isEmpty())
        t += QStringLiteral(", повторяются л.с. ") + repeatedNumbers.join(QStringLiteral(", "));
    return t + QLatin1Char('.');
}

std::optional<Decimal> balanceOfRecord(const BalanceRecord &r)
{
    // Zero and negative figures both count as absent. DBIN 100 with KRIN 30 gives 70, KRIN 30
    // alone gives -30, and DBIN -5 alone gives nothing. Equal figures, such as 50 and 50, give a
    // sum of 0, which is still a value, so the record goes on to planning.
    const Decimal zero = Decimal::kopecks(0);
    const bool debit = r.debit > zero, credit = r.credit > zero;
    if (debit && credit)
        return r.debit - r.credit;
    if (debit)
        return r.debit;
    if (credit)
        return -r.credit;
    return std::nullopt;
}

// The period and folder are copied at construction, so a later change of the program's current
// period does not reach this import. The databases are held by reference and must outlive it.
SaldoImport::SaldoImport()
    : m_main(app().IBDatabase1), m_charges(app().IBDatabaseNach),
      m_period{app().CurrentPeriodMonth, app().CurrentPeriodYear, app().CurrentPeriodName}, m_dbFolder(app().DbFolder)
{
}

SaldoImport::SaldoImport(fb::Database &main, fb::Database &charges, const billing::LedgerPeriod &period,
                         const QString &dbFolder)
    : m_main(main), m_charges(charges), m_period(period), m_dbFolder(dbFolder)
{
}

QString SaldoImport::logPath() const
{
    return QDir(m_dbFolder).filePath(QStringLiteral("saldo.txt"));
}

// Questions about second entries are put before the write transaction starts, but planEntry uses
// `dialogue` while it is open. What fails before the commit is rethrown to the caller; a delayed
// rebuild is returned in the result.
SaldoImportResult SaldoImport::run(const QString &path, const EntryDialogue &dialogue,
                                   const std::function<void(int)> &progress)
{
    auto step = [this](const QString &name, int index) {
        if (midway)
            midway(name, index);
    };
    // The clock is read once for both parts, so date and time agree even at midnight.
    auto stamp = [this] {
        const QDateTime now = clock();
        return now.date().toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ')
               + now.time().toString(QStringLiteral("hh:mm:ss"));
    };

    // What a killed run committed and left waiting is rebuilt first.
    PaymentWriter(m_main, m_charges, m_period).finishWaitingRebuilds();

    // The whole file is checked before anything is written.
    const QList<BalanceRecord> records = readBalanceFile(path);
    step(QStringLiteral("checked"), 0);
    const QHash<QString, int> accounts = accountsByNumber(m_main);
    // Entries go to the latest period found in the charges database, not to m_period, which is
    // handed to the writer and the rebuild. With no period at all, `rows` stays empty and the
    // entries keep their default month and year.
    const std::optional<LedgerMonth> period = latestPeriod(m_charges);
    QHash<int, QList<DueRow>> rows;
    if (period)
        rows = dueRowsOfPeriod(m_charges, period->month, period->year);

    SaldoImportResult result;
    result.records = int(records.size());
    // Opened only after the file has been read, so a file that fails its check leaves the log of
    // the previous run as it was.
    SaldoLog log(logPath());
    log.line(QStringLiteral("Начало записи сальдо ") + stamp());
    log.line(QStringLiteral("Всего записей ") + QString::number(records.size()));
    log.flush();

    // What each record would do, and the questions about a second entry for
    // one account, all before anything is written.
    QList<int> accountOf(records.size(), 0);
    QHash<int, int> firstRecordOf; // account -> the record that enters it first
    QSet<int> notWanted;           // records whose second entry the user declined
    // This pass only decides and asks. A record without a sum is skipped before the account
    // lookup, so it neither counts as a first entry nor raises a question.
    for (int k = 0; k < records.size(); ++k) {
        const BalanceRecord &rec = records[k];
        if (!balanceOfRecord(rec))
            continue;
        const int account = accounts.value(rec.number.toUpper(), 0);
        // 0 stands for "no account with this number"; the writing loop tests for it.
        accountOf[k] = account;
        if (account <= 0)
            continue;
        const auto first = firstRecordOf.constFind(account);
        if (first == firstRecordOf.constEnd()) {
            firstRecordOf.insert(account, k);
            continue;
        }
        // firstRecordOf is not moved on, so later repeats are compared with the first: records 3,
        // 8 and 9 of one account ask about 3 and 8, then about 3 and 9. The number is noted
        // whatever the answer.
        const QString number = rec.number.toUpper();
        if (!result.repeatedNumbers.contains(number))
            result.repeatedNumbers << number;
        // %4 occurs twice in the text, and the single last arg() fills both places.
        const QString question =
            QStringLiteral("В файле %1 лицевой счет %2 указан повторно (записи %3 и %4). Внести по записи %4 еще одну "
                           "запись сальдо?")
                .arg(QDir::toNativeSeparators(path), number)
                .arg(records[first.value()].record)
                .arg(rec.record);
        if (!askSecondEntry || !askSecondEntry(question))
            notWanted.insert(k);
    }

    // The services the entries' parts may name (every service of the
    // accounts' amounts due) are claimed before anything is written, and the
    // claims taken away once the file is in or undone: a delete of one of
    // them meanwhile is refused, naming the import (usage::ImportClaims). A
    // record whose entry would name a service found deleted is refused.
    const EntryDescription &kind = entryDescription(EntryKind::OpeningBalance);
    const QString partTable = kind.detailTable();
    const QString serviceColumn = kind.detailStem + QStringLiteral("_USLUG_ID");
    usage::ImportClaims claims(m_main, kSaldoImportCommand);
    // The plans do not exist yet, so all services of the account's due rows are noted, even those
    // an entry may turn out not to use.
    for (int k = 0; k < records.size(); ++k)
        if (accountOf[k] > 0 && !notWanted.contains(k))
            for (const DueRow &row : rows.value(accountOf[k]))
                claims.note(partTable, {{serviceColumn, row.service}});
    claims.claim();
    // Gives the first refusal among the services the plan really spreads to, or an empty string
    // when there is none. l.row is an index into plan.rows, so both must come from the same plan.
    auto goneService = [&](const EntryPlan &plan) {
        for (const SpreadLine &l : plan.spread.lines)
            if (const QString why = claims.refusal(partTable, {{serviceColumn, plan.rows[l.row].service}});
                !why.isEmpty())
                return why;
        return QString();
    };

    EntryWriter writer(EntryKind::OpeningBalance, m_main, m_charges, m_period);
    const QSet<int> kopecks = writer.kopeckServiceKeys();
    const QList<Mark> noMarks;
    // `entered` and `marks` get one item per account, while result.entered counts entries: an
    // account entered twice adds 2 there and 1 here.
    QList<int> entered;     // accounts, once each, in the order entered
    QList<int> marks;
    QSet<int> enteredSet;
    // The record lines wait for the commit: before it nothing is entered.
    QStringList lines;
    // All entries and waiting marks share this transaction, so an account is never left with a
    // committed entry but no mark.
    fb::Transaction tr(&m_main);
    tr.start();
    try {
        for (int k = 0; k < records.size(); ++k) {
            const BalanceRecord &rec = records[k];
            step(QStringLiteral("record"), k + 1);
            const std::optional<Decimal> amount = balanceOfRecord(rec);
            const QString number = rec.number.toUpper();
            const int account = accountOf[k];
            // The missing sum must be tested first: such records also have 0 in accountOf and
            // would otherwise be counted as unmatched.
            if (!amount) {
                ++result.empty;
            } else if (account <= 0) {
                ++result.unmatched;
                result.unmatchedNumbers << number; // told in the summary
            } else if (notWanted.contains(k)) {
                ++result.refused;
                lines << QStringLiteral("л.с. ") + number + QStringLiteral(" указан в файле повторно, сальдо не записано ")
                             + stamp();
            } else {
                SpreadEntry e;
                e.account = account;
                e.amount = money::roundKopecks(*amount);
                if (period) {
                    e.month = period->month;
                    e.year = period->year;
                    e.periodName = period->name;
                }
                const QList<DueRow> &due = rows.value(account);
                EntryPlan plan;
                const EntrySaveResult planned =
                    planEntry(EntryKind::OpeningBalance, e, due, noMarks, kopecks, dialogue, &plan);
                // Saved from planEntry means only that the plan was accepted; nothing is written
                // until writeEntry. The claims are consulted just for an accepted plan, as a
                // refused one has no use for them.
                const QString gone = planned == EntrySaveResult::Saved ? goneService(plan) : QString();
                if (!gone.isEmpty()) {
                    ++result.refused;
                    lines << QStringLiteral("л.с. ") + number + QStringLiteral(" сальдо не записано: ") + gone
                                 + QLatin1Char(' ') + stamp();
                } else if (planned == EntrySaveResult::Saved) {
                    writer.writeEntry(tr, e, plan);
                    // A second entry for the same account needs no second mark, since one rebuild
                    // covers both.
                    if (!enteredSet.contains(account)) {
                        enteredSet.insert(account);
                        entered.append(account);
                        marks.append(writer.markWaiting(tr, account));
                    }
                    ++result.entered;
                    lines << QStringLiteral("л.с. ") + number + QStringLiteral(" была запись сальдо ") + stamp();
                } else {
                    ++result.refused;
                    lines << QStringLiteral("л.с. ") + number + QStringLiteral(" сальдо не записано ") + stamp();
                }
            }
            lines << QStringLiteral("Пройдено ") + QString::number(k + 1) + QStringLiteral(" л.с. ") + stamp();
            // The product is taken in 64 bits because thousandths of a very long file would
            // overflow an int. Record 3 of 8 reports 375, and the last one reports 1000.
            if (progress)
                progress(int(qint64(k + 1) * 1000 / records.size()));
        }
        // Called before the commit, so an exception thrown by `midway` here still undoes all
        // entries.
        step(QStringLiteral("written"), 0);
        tr.commit();
    } catch (...) {
        // The entries are undone before the claims on their services are given up. `committed` is
        // still false, so the summary says that nothing was written, and the collected record
        // lines are dropped.
        fb::rollbackQuietly(tr);
        claims.release();
        log.line(QStringLiteral("Запись сальдо прервана, ничего не записано ") + stamp());
        log.line(result.summary());
        log.flush();
        throw;
    }
    // Set directly after the commit, so that every summary from here on tells the entries as
    // written.
    result.committed = true;
    claims.release();
    for (const QString &l : std::as_const(lines))
        log.line(l);
    log.flush();
    step(QStringLiteral("committed"), 0);

    // The accounts entered count their new opening balances; their marks go
    // once they are rebuilt.
    if (!entered.isEmpty()) {
        // An empty string means no failure; the steps below fill or clear it, and it decides
        // whether the marks may be removed.
        QString failure;
        // Beside another user's run the accounts stay marked for the run's
        // rebuild of them, as every save's (see AccountRebuild).
        std::optional<billing::RecalcLockHolder> run;
        // The entries are already committed, so an error in this check is turned into a reason for
        // delay and does not leave run().
        try {
            run = otherUsersRun(m_main);
        } catch (const std::exception &e) {
            failure = rebuildFailureReason(e);
        }
        // Returns before the deletion of the marks below, which is what keeps the accounts waiting
        // for a later rebuild.
        if (run || !failure.isEmpty()) {
            result.rebuildDelayed = run ? rebuildAfterRunNotice(*run, EntryWrite::Imported)
                                        : rebuildDelayedNotice(failure, EntryWrite::Imported);
            log.line(result.rebuildDelayed + QLatin1Char(' ') + stamp());
            log.line(QStringLiteral("Конец записи сальдо ") + stamp());
            log.line(result.summary());
            log.flush();
            return result;
        }
        try {
            billing::RebuildAmountsDue rebuild(m_main, m_charges, m_period);
            // At least one thread is used, even if rebuildThreads was set to 0 or less.
            rebuild.runBulkParallel(entered, qMax(1, rebuildThreads), 100, false);
        } catch (const std::exception &e) {
            failure = rebuildFailureReason(e);
        }
        if (!failure.isEmpty()) {
            // The entries are in. What can be rebuilt now is, one account at
            // a time; an account still held stays marked for the next run.
            try {
                // The parallel rebuild's failure is forgotten once this call returns; only what it
                // reports as left counts. Another user's run is looked at before single held
                // accounts, and if neither is reported the import goes on to its normal end.
                const billing::WaitingRebuilds left = PaymentWriter(m_main, m_charges, m_period).finishWaitingRebuilds();
                failure.clear();
                if (left.otherUsersRun)
                    failure = left.runRefusal;
                else if (!left.held.isEmpty())
                    failure = QStringLiteral("их сейчас пересчитывает другой пользователь");
            } catch (const std::exception &e) {
                failure = rebuildFailureReason(e);
            }
        }
        // Still failing after the second attempt, the run ends here with its marks in place.
        if (!failure.isEmpty()) {
            result.rebuildDelayed = rebuildDelayedNotice(failure, EntryWrite::Imported);
            log.line(result.rebuildDelayed + QLatin1Char(' ') + stamp());
            log.line(QStringLiteral("Конец записи сальдо ") + stamp());
            log.line(result.summary());
            log.flush();
            return result;
        }
        step(QStringLiteral("rebuilt"), 0);
        // Marks are removed in groups of 100 to keep the IN list short, as Firebird limits its
        // length: 250 marks take three statements, of 100, 100 and 50. Each group builds as many
        // placeholders as it has parameters.
        for (qsizetype at = 0; at < marks.size(); at += 100) {
            QStringList places;
            QList<fb::Value> params;
            for (qsizetype i = at; i < qMin(at + 100, marks.size()); ++i) {
                places << QStringLiteral("?");
                params << marks[i];
            }
            fb::execute(m_main,
                        QStringLiteral("delete from T_REBUILD_WAIT where REBUILD_WAIT_NPP in (%1)")
                            .arg(places.join(QLatin1Char(','))),
                        params);
        }
    }
    // Also reached when no account was entered, for instance when all records lacked a sum; then
    // there was nothing to rebuild.
    log.line(QStringLiteral("Конец записи сальдо ") + stamp());
    log.line(result.summary());
    log.flush();
    return result;
}

void importOpeningBalances()
{
    if (!refbooks::archiveGuard())
        return;
    filechoice::Request r;
    r.mode = filechoice::Request::Open;
    r.title = QStringLiteral("Входящая база");
    r.folder = app().DbFolder;
    r.filter = QStringLiteral("Входящая база (BAZA.dbf)");
    const QString path = filechoice::choose(r);
    // An empty path means that no file was chosen, so nothing has been started yet.
    if (path.isEmpty())
        return;

    ThreadWindow wait;
    wait.SetText(QStringLiteral("Запись сальдо по лицевым счетам"));
    wait.SetProgress(0);
    // The editor's messages wait for the user with the wait window out of the way.
    const EntryDialogue shown = entryWindowDialogue();
    // Wraps the editor's dialogue so that the wait window is hidden around each message and shown
    // again afterwards. The lambdas hold `wait` and `shown` by reference, so both must live until
    // the import has ended.
    EntryDialogue d;
    d.refuse = [&](const QString &text) {
        wait.SetShown(false);
        shown.refuse(text);
        wait.SetShown(true);
    };
    d.chooseLine = [&](const QStringList &texts) {
        wait.SetShown(false);
        const std::optional<int> chosen = shown.chooseLine(texts);
        wait.SetShown(true);
        return chosen;
    };
    // A file fault is carried out of the work function in this variable and told only after
    // wait.run() has returned.
    std::optional<dbf::Error> refused;
    SaldoImportResult result;
    wait.run([&] {
        SaldoImport import;
        import.askSecondEntry = [&](const QString &question) {
            // The question needs the GUI thread, while the import runs in the wait window's work
            // function. The answer comes back through `yes`, which stays false unless the user
            // agrees.
            bool yes = false;
            ThreadWindow::runOnGui([&] {
                wait.SetShown(false);
                yes = msg::askYesNo(question);
                wait.SetShown(true);
            });
            return yes;
        };
        try {
            // Only a fault of the file is caught here; any other exception passes on to
            // wait.run().
            result = import.run(path, d, [&](int thousandths) { wait.SetProgress(thousandths); });
        } catch (const dbf::Error &e) {
            refused = e;
        }
    });
    if (refused) {
        msg::show(QStringLiteral("Ошибка"), refused->text(), msg::Icon::Error);
        return;
    }
    // A delayed rebuild gets its own notice after the summary, because the entries themselves are
    // in and the file must not be loaded again.
    msg::info(result.summary(), QStringLiteral("Загрузка сальдо"));
    if (!result.rebuildDelayed.isEmpty())
        windowNotice(nullptr)(result.rebuildDelayed);
}

} // namespace payments
