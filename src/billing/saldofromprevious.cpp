/*
 * Reads balances out of the previous month's archive and puts them back as current opening
 * balances, or checks the two months against each other. The commands borrow the calculation
 * connection through PreviousArchive, copy what they need into plain lists and let the connection
 * go. After that, one guarded transaction on the main database writes the lists, or, for the
 * check, the charges database is queried. Each command keeps its progress window in a local
 * pointer that a scope guard hides on every way out. Reading comes first, so an archive that
 * cannot be read stops a command before it has written anything.
 */
#include "billing/saldofromprevious.h"

#include "billing/batchfailures.h"
#include "billing/moneyguard.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/application.h"
#include "shell/archivetable.h"
#include "shell/databaselist.h"
#include "shell/editdialog.h"
#include "shell/richtextwindow.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QtDebug>

namespace billing {

namespace {

// With nowait a row locked by another transaction raises an error at once instead of blocking the
// window; rec_version lets reads take the last committed version of a row that someone else is
// changing.
const QStringList &writeParams()
{
    static const QStringList p{QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                               QStringLiteral("nowait")};
    return p;
}

const QString kWarningCaption = QStringLiteral("ВНИМАНИЕ");
const QString kShowAccountsQuestion = QStringLiteral("Просмотреть л.с. по которым выполнен перенос сальдо");

// Progress is optional: the default argument is an empty std::function, and calling that would
// throw, hence the test.
void report(int done, int total, const Progress &progress)
{
    if (progress)
        progress(done, total);
}

// Columns are taken by position, so every select that feeds this must list account, service,
// amount, group and share in that order, with the document sixth when withDocument is set. Without
// it the document stays 0, meaning none.
BalanceRow balanceFrom(const fb::Query &q, int row, bool withDocument)
{
    BalanceRow b;
    b.account = int(q.value(row, 0).toInt());
    b.service = int(q.value(row, 1).toInt());
    b.amount = q.value(row, 2).toDecimal(2);
    b.group = int(q.value(row, 3).toInt());
    b.share = int(q.value(row, 4).toInt());
    if (withDocument)
        b.document = int(q.value(row, 5).toInt());
    return b;
}

// Expects `ins` to have its procedure name set already. Every parameter is set on each call, so
// one StoredProc can serve a whole loop without a value left over from the row before. The share
// comes as its own argument because one caller keeps the row's share and the other replaces it
// with -1.
void insertOpening(fb::StoredProc &ins, const BalanceRow &r, int share)
{
    ins.setParam(QStringLiteral("SALDO_IN_NOMLS_ID"), r.account);
    ins.setParam(QStringLiteral("SALDO_IN_USLUG_ID"), r.service);
    ins.setParam(QStringLiteral("SALDO_IN_SUMMA"), r.amount);
    ins.setParam(QStringLiteral("SALDO_IN_USLUGS_ID"), r.group);
    ins.setParam(QStringLiteral("SALDO_IN_SALDO_IN_LS_ID"), r.document);
    ins.setParam(QStringLiteral("SALDO_IN_DOLI_ID"), share);
    ins.setParam(QStringLiteral("SALDO_IN_SALDOPERRUK_ID"), -1);
    ins.execProc();
}

// Runs `write` in one transaction of `main`, which takes the money guard;
// on any error it rolls back.
template <typename F> void inOneWriteTransaction(fb::Database &main, F write)
{
    fb::Transaction tr(&main, writeParams());
    inGuardedTransaction(main, tr, write);
}

// The full recalculation of all accounts, when that part of the program is there.
void offerFullRecalculation()
{
    if (!msg::askYesNo(QStringLiteral("Выполнить перерасчет"), kWarningCaption))
        return;
    // When the window is not registered, a yes has no effect and the command simply ends.
    if (windows::isRegistered(QStringLiteral("N186")))
        windows::open(QStringLiteral("N186"));
}

// The window comes from AGauge() and is not deleted here; callers only hide it when they finish.
GaugeWindow *startGauge(int steps)
{
    GaugeWindow *g = AGauge();
    g->start(steps);
    g->show();
    return g;
}

} // namespace

// The row with the lowest GLOBAL_SETTINGS_NPP decides. Both numbers are copied into the Period
// before the commit ends the read.
Period settingsPeriod(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral("select first 1 GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS "
                            "order by GLOBAL_SETTINGS_NPP"));
    q.open();
    Period p{int(q.field(0).toInt()), int(q.field(1).toInt())};
    q.transaction()->commit();
    return p;
}

// With the prefix "srv:" and the file "122015.gdb", a "NET" target connects to "srv:122015.gdb";
// any other kind connects by the path found in the folder. An empty folder means the current
// directory. localPath is filled in both cases, but open() tests it only for a local database.
ArchiveLocation archiveLocation(const Period &archived, const dblist::ConnectionTarget &target, const QString &dbFolder)
{
    ArchiveLocation l;
    l.fileName = archived.archiveFileName();
    // The month change writes the name as it is; an archive copied in by hand
    // may differ in letter case.
    l.localPath = schema::findFileNoCase(dbFolder.isEmpty() ? QStringLiteral(".") : dbFolder, l.fileName);
    if (target.connectionKind == QLatin1String("NET"))
        l.connectName = target.connectionPrefix + l.fileName;
    else
        l.connectName = l.localPath;
    return l;
}

PreviousArchive::PreviousArchive(fb::Database &connection) : m_db(connection) {}

// Covers early returns and exceptions: the calculation database comes back even when the caller
// never calls release().
PreviousArchive::~PreviousArchive() { release(); }

// Works out where the archive lies, then switches the borrowed connection to it. On false the user
// has already been told why, so callers just return.
bool PreviousArchive::open(const Period &current)
{
    const AppContext &a = app();
    const Period previous = current.previous();
    m_location = archiveLocation(previous, a.connection, a.DbFolder);
    // On a server the folder is not looked into: the main database lists
    // the archives the month change made there, and the server says whether
    // an unlisted one (of an older set) is there.
    const bool onServer = a.connection.connectionKind == QLatin1String("NET");
    if (onServer) {
        try {
            // The name recorded in the main database takes precedence over the one built from the
            // period. If the lookup fails or finds nothing, the built name stays and the attempt
            // to connect decides.
            const QString listed = archivetable::find(app().IBDatabase1, previous.month0, previous.year).file;
            if (!listed.isEmpty())
                m_location.connectName = a.connection.connectionPrefix + listed;
        } catch (const fb::Error &) {
        }
    } else if (!QFileInfo(m_location.localPath).isFile()) {
        // This return comes before the connection is touched, so m_borrowed is still false and the
        // later release() does nothing.
        msg::show(QStringLiteral("Ошибка"), kPreviousArchiveMissing, msg::Icon::Error);
        return false;
    }
    // Whatever the connection pointed at before, it goes back to the
    // calculation database beside the main one, where the recalculations
    // look for it.
    m_calcName = a.connection.calcName.isEmpty() ? m_db.databaseName() : a.connection.calcName;
    // Set before the connection is closed and renamed, so that from here on release() restores it,
    // including when opening the archive fails.
    m_borrowed = true;
    m_db.close();
    m_db.setDatabaseName(m_location.connectName);
    try {
        m_db.open();
    } catch (const fb::Error &e) {
        // The connection is restored before any message appears, so it is not left pointing at the
        // archive while the dialog waits. m_location survives release(), so the message can still
        // name the archive.
        release();
        // Only on a server can a file that will not open mean a missing archive, because there its
        // presence was not checked beforehand. Locally the file was just found, so the same error
        // is told as unreadable.
        if (onServer && e.isFileNotOpened())
            msg::show(QStringLiteral("Ошибка"), kPreviousArchiveMissing, msg::Icon::Error);
        else
            tellUnreadable(e);
        return false;
    }
    return true;
}

// Names the archive the way the user knows it: the connection name on a server, otherwise the
// local path with native separators. It reads only m_location and the error, so it may be called
// after release().
void PreviousArchive::tellUnreadable(const fb::Error &e) const
{
    msg::error(QStringLiteral("Не удается прочитать архив предыдущего периода %1. Данные не изменены.\n%2")
                   .arg(app().connection.connectionKind == QLatin1String("NET") ? m_location.connectName
                                                                               : QDir::toNativeSeparators(m_location.localPath),
                        runFailureText(e, nullptr)));
}

// Can be called repeatedly: the first call clears m_borrowed, so the destructor's call after an
// explicit release() returns at once. A failed reopening is logged and not thrown, which leaves
// the caller's own outcome as it was.
void PreviousArchive::release()
{
    if (!m_borrowed)
        return;
    m_borrowed = false;
    m_db.close();
    m_db.setDatabaseName(m_calcName);
    try {
        m_db.open();
    } catch (const fb::Error &e) {
        // The calculation database is missing or broken: the action itself is
        // done, and whatever needs the connection next reports it.
        qWarning().noquote() << "calculation database not reopened:" << e.message();
    }
}

// T_SALDO_OUT rows come in key order, and replaceOpeningBalances inserts them in that same order.
// No document column is selected, so each row has document 0.
QList<BalanceRow> readClosingBalances(fb::Database &archive, int account)
{
    fb::Query q(&archive);
    QString sql = QStringLiteral("select SALDO_OUT_NOMLS_ID, SALDO_OUT_USLUG_ID, SALDO_OUT_SUMMA, SALDO_OUT_USLUGS_ID, "
                                 "SALDO_OUT_DOLI_ID from T_SALDO_OUT");
    if (account != -1)
        sql += QStringLiteral(" where SALDO_OUT_NOMLS_ID = :A");
    q.setSql(sql + QStringLiteral(" order by SALDO_OUT_NPP"));
    // The parameter exists in the statement only when the where clause was added, so both tests
    // must stay in step.
    if (account != -1)
        q.setParam(QStringLiteral("A"), account);
    q.open();
    QList<BalanceRow> rows;
    rows.reserve(q.rowCount());
    for (int r = 0; r < q.rowCount(); ++r)
        rows << balanceFrom(q, r, false);
    q.transaction()->commit();
    return rows;
}

// The delete and the inserts share one transaction, so other connections see either the old set or
// the full new one. An empty `rows` still runs the delete and inserts nothing, which leaves the
// chosen accounts without these opening balances.
void replaceOpeningBalances(fb::Database &main, int account, const QList<BalanceRow> &rows, const Progress &progress)
{
    inOneWriteTransaction(main, [&](fb::Transaction &tr) {
        fb::StoredProc del(&main, &tr);
        if (account == -1) {
            del.setProcName(QStringLiteral("T_SALDO_IN_DALL"));
        } else {
            // By account: the document key that T_SALDO_IN_LS_ID deletes by is
            // another thing.
            del.setProcName(QStringLiteral("T_SALDO_IN_D_LS"));
            del.setParam(QStringLiteral("SALDO_IN_NOMLS_ID"), account);
        }
        del.execProc();
        fb::StoredProc ins(&main, &tr);
        ins.setProcName(QStringLiteral("T_SALDO_IN_I"));
        const int total = int(rows.size());
        // Step 0 is reported before the first row, so the callback learns the total even when
        // there is nothing to write.
        report(0, total, progress);
        for (int i = 0; i < total; ++i) {
            const BalanceRow &r = rows.at(i);
            // The copy drops any document key whatever the caller passed in, while the row's own
            // share goes through unchanged.
            BalanceRow written = r;
            written.document = 0;
            insertOpening(ins, written, r.share);
            report(i + 1, total, progress);
        }
    });
}

QList<int> archiveAccounts(fb::Database &archive)
{
    fb::Query q(&archive);
    q.setSql(QStringLiteral("select LS_NPP from T_LS order by LS_NPP"));
    q.open();
    QList<int> out;
    out.reserve(q.rowCount());
    for (int r = 0; r < q.rowCount(); ++r)
        out << int(q.value(r, 0).toInt());
    q.transaction()->commit();
    return out;
}

// One query fetches all rows of vanished shares; they are grouped by account and then gathered by
// walking the archive's sorted account list, since a QHash has no order of its own. With accounts
// 5 and 7 and rows for 5, 7 and 9, the result holds the rows of 5, then those of 7; the rows of 9
// are left out because T_LS does not have it.
DeletedShareBalances findDeletedShareBalances(fb::Database &archive, const Progress &progress)
{
    DeletedShareBalances found;
    found.accounts = archiveAccounts(archive);
    fb::Query q(&archive);
    // A share key below 1 is no share: those rows are the account's own and
    // were carried with its closing balance already.
    q.setSql(QStringLiteral(
        "select SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_USLUGS_ID, SALDO_IN_DOLI_ID, "
        " SALDO_IN_SALDO_IN_LS_ID from T_SALDO_IN "
        "where SALDO_IN_DOLI_ID >= 1 and not exists (select 1 from T_DOLI where DOLI_NPP = SALDO_IN_DOLI_ID) "
        "order by SALDO_IN_NOMLS_ID, SALDO_IN_NPP"));
    q.open();
    QHash<int, QList<BalanceRow>> byAccount;
    for (int r = 0; r < q.rowCount(); ++r) {
        const BalanceRow b = balanceFrom(q, r, true);
        byAccount[b.account] << b;
    }
    q.transaction()->commit();
    const int total = int(found.accounts.size());
    report(0, total, progress);
    for (int i = 0; i < total; ++i) {
        // An account without such rows yields an empty list and adds nothing, but it still counts
        // as a step.
        found.rows << byAccount.value(found.accounts.at(i));
        report(i + 1, total, progress);
    }
    return found;
}

// Unlike replaceOpeningBalances, this runs no delete procedure first: the rows are inserted in
// addition to the current opening balances.
void insertAccountLevelBalances(fb::Database &main, const QList<BalanceRow> &rows, const Progress &progress)
{
    inOneWriteTransaction(main, [&](fb::Transaction &tr) {
        fb::StoredProc ins(&main, &tr);
        ins.setProcName(QStringLiteral("T_SALDO_IN_I"));
        const int total = int(rows.size());
        report(0, total, progress);
        for (int i = 0; i < total; ++i) {
            // The -1 replaces the share key stored in the row, since that share no longer exists;
            // r.share itself stays unchanged in the caller's list.
            insertOpening(ins, rows.at(i), -1);
            report(i + 1, total, progress);
        }
    });
}

// Sums the ledger once per period, grouped by account, and then matches the two sums in memory,
// which avoids two queries for each account. Only accounts in the given list are compared; sums of
// other accounts are ignored.
BalanceComparison compareOpeningWithPreviousClosing(fb::Database &charges, const QList<int> &accounts,
                                                    const Period &current, const Progress &progress)
{
    // The closing balance is the own rows': a certificate's or rate
    // recalculation's row carries its own part of it, which the own row
    // already holds.
    auto sums = [&charges](const char *column, const Period &p, bool ownRowsOnly) {
        fb::Query q(&charges);
        // KOPLATE_DOLI_ID < 1 keeps rows outside shares. For own rows the coalesce makes a null
        // key count like 0, so rows that never had a certificate or rate recalculation are
        // included.
        q.setSql(QStringLiteral("select KOPLATE_NOMLS_ID, sum(%1) from T_KOPLATE "
                                "where KOPLATE_SETTINGS_MONTH = :M and KOPLATE_SETTINGS_YEAR = :Y "
                                " and KOPLATE_DOLI_ID < 1 %2 group by KOPLATE_NOMLS_ID")
                     .arg(QLatin1String(column),
                          ownRowsOnly ? QStringLiteral(" and coalesce(KOPLATE_SPRAVKI_ID, 0) < 1 "
                                                       " and coalesce(KOPLATE_STAVKIPER_ID, 0) < 1 ")
                                      : QString()));
        q.setParam(QStringLiteral("M"), p.month0);
        q.setParam(QStringLiteral("Y"), p.year);
        q.open();
        QHash<int, Decimal> out;
        for (int r = 0; r < q.rowCount(); ++r)
            out.insert(int(q.value(r, 0).toInt()), q.value(r, 1).toDecimal(2));
        q.transaction()->commit();
        return out;
    };
    // The opening side takes all rows outside shares, the closing side only the own rows of the
    // month before.
    const QHash<int, Decimal> in = sums("KOPLATE_SALDO_IN", current, false);
    const QHash<int, Decimal> out = sums("KOPLATE_SALDO_OUT", current.previous(), true);
    BalanceComparison c;
    c.total = Decimal(0, 2);
    const int total = int(accounts.size());
    report(0, total, progress);
    for (int i = 0; i < total; ++i) {
        const int account = accounts.at(i);
        // An account without ledger rows in a period counts as 0,00, so a balance present in just
        // one of the two months shows up as a mismatch.
        const Decimal a = in.value(account, Decimal(0, 2));
        const Decimal b = out.value(account, Decimal(0, 2));
        if (a != b)
            c.mismatches << BalanceMismatch{account, a, b};
        // The sum is signed, so differences can cancel out: one account with 10 in and 0 out and
        // another with 0 in and 10 out give two mismatches and a total of 0. A zero total
        // therefore does not prove that the accounts agree.
        c.total += a - b;
        report(i + 1, total, progress);
    }
    return c;
}

// "1234,50" becomes "1234,5"; "100,00" loses its zeros and then the bare comma, giving "100".
QString logNumber(const Decimal &d)
{
    QString s = d.toStringComma();
    // Without a comma the zeros belong to the whole number, and stripping them would turn "100"
    // into "1".
    if (s.contains(QLatin1Char(','))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char(',')))
            s.chop(1);
    }
    // A negative zero such as "-0,00" is down to "-0" by now and is written as plain "0".
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

// Takes -1 for all accounts or the key of a single one, and passes it unchanged to both the read
// and the replacement, so the rows deleted and the rows written cover the same accounts.
void TransferSaldoFromPrevious(int accountNpp)
{
    if (!msg::askYesNo(QStringLiteral("Вы хотите выполнить перенос сальдо из предыдущего месяца?"), kWarningCaption))
        return;
    AppContext &a = app();
    GaugeWindow *gauge = nullptr;
    // The pointer is captured by reference because the window is created later; if the command
    // ends before that, it is still null and nothing is hidden.
    auto hideGauge = qScopeGuard([&gauge] {
        if (gauge)
            gauge->hide();
    });
    try {
        // An early refusal, before the archive is opened. The write transaction takes the money
        // guard itself, which covers a run started in the meantime.
        refuseBesideRun(a.IBDatabase1);
        QList<BalanceRow> rows;
        {
            // The inner block ends the borrowing before the write starts, so only the copied rows
            // outlive it.
            PreviousArchive archive(a.IBDatabaseArhive);
            if (!archive.open(settingsPeriod(a.IBDatabase1)))
                return;
            try {
                rows = readClosingBalances(archive.db(), accountNpp);
            } catch (const fb::Error &e) {
                // Released by hand so that the connection is back before the message box opens;
                // the destructor then finds nothing to do.
                archive.release();
                archive.tellUnreadable(e);
                return;
            }
        }
        gauge = startGauge(int(rows.size()));
        replaceOpeningBalances(a.IBDatabase1, accountNpp, rows, [gauge](int done, int) { gauge->setProgress(done); });
        msg::show(QStringLiteral("Орвета:Кверант"),
                  QStringLiteral("Перенос сальдо из предыдущего месяца выполнен. Необходимо выполнить полный "
                                 "перерасчет начислений!!"),
                  msg::Icon::Warning);
        // The full recalculation runs over all accounts, so it is not offered after a transfer for
        // a single one.
        if (accountNpp == -1)
            offerFullRecalculation();
    } catch (const RecalcLockBusy &busy) {
        // A refusal because of another user's run is told in its own words instead of going to the
        // general error handler.
        tellRefusal(busy);
    } catch (const std::exception &e) {
        errorhandler::report(e);
    }
}

// Rows are found in the archive, written to the main database, and only then listed in the log, so
// the log describes balances that have been committed.
void N97Click()
{
    if (!msg::askYesNo(QStringLiteral("Вы хотите выполнить перенос вх.сальдо по удаленным длдям из предыдущего месяца "
                                      "в перерасчет текущего месяца?"),
                       kWarningCaption))
        return;
    AppContext &a = app();
    GaugeWindow *gauge = nullptr;
    auto hideGauge = qScopeGuard([&gauge] {
        if (gauge)
            gauge->hide();
    });
    try {
        refuseBesideRun(a.IBDatabase1);
        FormRichText *log = formRichText();
        DeletedShareBalances found;
        {
            PreviousArchive archive(a.IBDatabaseArhive);
            if (!archive.open(settingsPeriod(a.IBDatabase1)))
                return;
            // The log is cleared only once the archive is open, so a failed opening leaves the
            // previous contents in place.
            log->clearLines();
            try {
                // The number of steps is known only inside the search, so the window is created on
                // the first report, which is the one for step 0.
                found = findDeletedShareBalances(archive.db(), [&gauge](int done, int total) {
                    if (!gauge)
                        gauge = startGauge(total);
                    gauge->setProgress(done);
                });
            } catch (const fb::Error &e) {
                archive.release();
                archive.tellUnreadable(e);
                return;
            }
        }
        insertAccountLevelBalances(a.IBDatabase1, found.rows);
        Decimal total(0, 2);
        int lastAccount = 0;
        for (const BalanceRow &r : std::as_const(found.rows)) {
            // The rows arrive grouped by account, so comparing with the previous row is enough to
            // write one address line per account.
            if (r.account != lastAccount) {
                log->addLine(QStringLiteral("л.с. %1 по адресу %2").arg(r.account).arg(AccountAddress(r.account)));
                lastAccount = r.account;
            }
            log->addLine(QStringLiteral("услуга код %1 сумма %2").arg(r.group).arg(logNumber(r.amount)));
            total += r.amount;
        }
        log->addLine(QStringLiteral("Общая сумма, которая была перенесена ") + logNumber(total));
        msg::info(QStringLiteral("Перенос вх.сальдо по удаленным додям из предыдущего месяца в перерасчет текущего "
                                 "месяца выполнен"));
        if (msg::askYesNo(kShowAccountsQuestion, kWarningCaption))
            windows::showModal(log);
        offerFullRecalculation();
    } catch (const RecalcLockBusy &busy) {
        tellRefusal(busy);
    } catch (const std::exception &e) {
        errorhandler::report(e);
    }
}

// Only compares and changes no balances, so it asks for no confirmation and does not check for a
// running recalculation.
void N96Click()
{
    AppContext &a = app();
    GaugeWindow *gauge = nullptr;
    auto hideGauge = qScopeGuard([&gauge] {
        if (gauge)
            gauge->hide();
    });
    try {
        const Period current = settingsPeriod(a.IBDatabase1);
        FormRichText *log = formRichText();
        QList<int> accounts;
        {
            // The archive supplies nothing but the list of accounts; both balances come from the
            // charges database, so the connection is given back before the comparison.
            PreviousArchive archive(a.IBDatabaseArhive);
            if (!archive.open(current))
                return;
            log->clearLines();
            try {
                accounts = archiveAccounts(archive.db());
            } catch (const fb::Error &e) {
                archive.release();
                archive.tellUnreadable(e);
                return;
            }
        }
        gauge = startGauge(int(accounts.size()));
        const BalanceComparison c = compareOpeningWithPreviousClosing(
            a.IBDatabaseNach, accounts, current, [gauge](int done, int) { gauge->setProgress(done); });
        for (const BalanceMismatch &m : c.mismatches) {
            log->addLine(QStringLiteral("л.с. %1 по адресу %2").arg(m.account).arg(AccountAddress(m.account)));
            log->addLine(QStringLiteral(" Сальдо вх. %1 не равно сальдо исх. %2").arg(logNumber(m.in), logNumber(m.out)));
        }
        // This total covers every compared account, not just the ones listed above it.
        log->addLine(QStringLiteral("Общая сумма разницы сальдо вх. - сальдо исх. ") + logNumber(c.total));
        if (msg::askYesNo(kShowAccountsQuestion, kWarningCaption))
            windows::showModal(log);
    } catch (const std::exception &e) {
        errorhandler::report(e);
    }
}

// Binds the commands to the action names by which the menu and the account editor start them.
void registerSaldoFromPrevious()
{
    windows::registerAction(QStringLiteral("N58"), [] { TransferSaldoFromPrevious(-1); });
    windows::registerAction(QStringLiteral("N97"), [] { N97Click(); });
    windows::registerAction(QStringLiteral("N96"), [] { N96Click(); });
    // The account editor's button: the account open there, never all of them
    // (a new account not yet written has no key).
    windows::registerAction(QStringLiteral("TransferSaldoFromPrevious"), [] {
        if (!windows::isRegistered(QStringLiteral("A_T_LS_E")))
            return;
        auto *editor = windows::instanceAs<EditDialogBase>(QStringLiteral("A_T_LS_E"));
        // The test also keeps -1 out, which TransferSaldoFromPrevious would take as all accounts.
        if (editor && editor->EditNpp >= 1)
            TransferSaldoFromPrevious(editor->EditNpp);
    });
}

} // namespace billing
