#include "payments/paymentstore.h"
#include "shell/servicenames.h"

#include "billing/money.h"
#include "billing/recalclock.h"
#include "payments/committedsave.h"
#include "refbooks/usagecheck.h"
#include "platform/fbhelpers.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QListWidget>
#include <QThread>

namespace payments {

namespace {

using money::roundKopecks;

using payments::rowvalue::dec;
using payments::rowvalue::integer;

// How many accounts' waiting marks one statement removes.
constexpr int kWaitBatch = 100;

} // namespace

// ------------------------------------------------------------------ readers

QString dueRowsSql(const accounts::DueSlice &slice, bool allShares, bool balanceServicesOnly, int account,
                   int month, int year, QList<int> *params, const QString &columns, const QString &extraCondition)
{
    params->append(account);
    params->append(month);
    params->append(year);
    QString sql = QStringLiteral(" select ") + columns + QStringLiteral(" from T_KOPLATE "
                                 " where KOPLATE_NOMLS_ID = ? and KOPLATE_SETTINGS_MONTH = ? "
                                 " and KOPLATE_SETTINGS_YEAR = ? ");
    sql += sliceCondition(slice, allShares, params);
    if (balanceServicesOnly)
        sql += QStringLiteral(" and KOPLATE_SALDO = 1 ");
    sql += extraCondition;
    // The rows of a slice in the order of its shares and services, so that
    // lines and check lists always come in the same order.
    sql += QStringLiteral(" order by KOPLATE_DOLI_ID, KOPLATE_USLUG_NPP, KOPLATE_NPP ");
    return sql;
}

DueRow dueRowOf(const fb::Query &q, int r, const QString &baseColumn)
{
    auto v = [&](const char *name) {
        const int c = q.fieldIndex(QLatin1String(name));
        return c < 0 ? fb::Value() : q.value(r, c);
    };
    DueRow row;
    row.key = integer(v("KOPLATE_NPP"));
    row.service = integer(v("KOPLATE_USLUG_NPP"));
    row.serviceCode = integer(v("KOPLATE_USLUGS_ID"), -1);
    row.serviceName = v("KOPLATE_USLUGS_NAME").toString();
    row.slice = RowSlice{integer(v("KOPLATE_DOLI_ID")), integer(v("KOPLATE_SPRAVKI_ID")),
                         integer(v("KOPLATE_STAVKIPER_ID"))};
    row.month = integer(v("KOPLATE_SETTINGS_MONTH"));
    row.year = integer(v("KOPLATE_SETTINGS_YEAR"));
    row.periodName = v("KOPLATE_SETTINGS_NAME").toString();
    row.due = baseColumn.isEmpty() ? dec(v("KOPLATE_SUMM_USLUG")) : dec(v(baseColumn.toLatin1().constData()));
    row.closing = dec(v("KOPLATE_SALDO_OUT"));
    row.bankDue = dec(v("KOPLATE_BANKPROCENT_KOPLATE"));
    row.voluntary = integer(v("KOPLATE_DOBR")) == 1;
    row.balanceService = integer(v("KOPLATE_SALDO")) == 1;
    const fb::Value qty = v("KOPLATE_NP_NASKOLKONACH");
    row.quantity = qty.isNull() ? Decimal() : qty.toDecimal(4);
    const fb::Value rate = v("KOPLATE_NP_TARIF");
    row.rate = rate.isNull() ? Decimal() : rate.toDecimal(4);
    row.chargeKind = integer(v("KOPLATE_VIDNACH_ID"));
    return row;
}

QList<DueRow> loadDueRows(fb::Database &charges, int account, int month, int year, const accounts::DueSlice &slice,
                          bool allShares, bool balanceServicesOnly)
{
    QList<int> params;
    fb::Query q(&charges);
    q.setSql(dueRowsSql(slice, allShares, balanceServicesOnly, account, month, year, &params));
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    QList<DueRow> rows;
    for (int r = 0; r < q.rowCount(); ++r)
        rows.append(dueRowOf(q, r));
    q.transaction()->commit();
    return rows;
}

void nameServices(fb::Database &main, QList<DueRow> &rows)
{
    QList<int> unnamed;
    for (const DueRow &r : rows)
        if (r.serviceName.trimmed().isEmpty() && !unnamed.contains(r.service))
            unnamed << r.service;
    if (unnamed.isEmpty())
        return;
    QHash<int, QString> names;
    fb::Query q(&main);
    q.setSql(QStringLiteral(" select USLUG_NPP, USLUG_NAME from S_USLUG "));
    q.open();
    for (; !q.eof(); q.next())
        if (unnamed.contains(int(q.field(0).toInt())))
            names.insert(int(q.field(0).toInt()), q.field(1).toString().trimmed());
    q.transaction()->commit();
    for (DueRow &r : rows)
        r.serviceName = servicenames::shown(r.serviceName, names.value(r.service));
}

QList<EntryLine> paymentLines(fb::Database &main, int payment)
{
    if (payment <= 0)
        return {};
    fb::Query q(&main);
    q.setSql(QStringLiteral(" select OPLAT_USLUG_ID, OPLAT_DOLA_ID, OPLAT_SPRAVKI_ID, OPLAT_STAVKIPER_ID, OPLAT_SUMMA "
                            " from T_OPLAT where OPLAT_OPLATLS_ID = ? order by OPLAT_NPP "));
    return readEntryLines(q, payment);
}

QList<EntryLine> readEntryLines(fb::Query &q, int key)
{
    QList<EntryLine> out;
    q.setParam(0, key);
    q.open();
    for (int r = 0; r < q.rowCount(); ++r)
        out.append({integer(q.value(r, 0)),
                    StoredSlice{integer(q.value(r, 1), -1), integer(q.value(r, 2), -1), integer(q.value(r, 3), -1)},
                    dec(q.value(r, 4))});
    q.transaction()->commit();
    return out;
}

QList<Decimal> entrySumsByRow(const QList<DueRow> &rows, const QList<EntryLine> &lines)
{
    QList<Decimal> out;
    out.reserve(rows.size());
    for (const DueRow &row : rows) {
        Decimal sum = Decimal::kopecks(0);
        for (const EntryLine &l : lines)
            if (l.service == row.service && lineCountsInRow(l.slice, row.slice))
                sum += l.amount;
        out.append(sum);
    }
    return out;
}

QSet<int> kopeckServices(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral(" select USLUG_NPP from S_USLUG where USLUG_KOP = 1 order by USLUG_NPP "));
    q.open();
    QSet<int> out;
    for (int r = 0; r < q.rowCount(); ++r)
        out.insert(integer(q.value(r, 0)));
    q.transaction()->commit();
    return out;
}

// --------------------------------------------------------------- registers

void RegisterTotals(fb::Database &main, fb::Transaction &tr, int registerKey)
{
    fb::StoredProc sp(&main, &tr);
    sp.setProcName(QStringLiteral("T_PAY_REESTR_RECOUNT"));
    sp.setParam(QStringLiteral("PAY_REESTR_NPP"), registerKey);
    sp.execProc();
}

void RegisterTotals(fb::Database &main, int registerKey)
{
    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] { RegisterTotals(main, tr, registerKey); });
}

// ---------------------------------------------------------------- payments

std::optional<StoredPayment> loadPayment(fb::Database &main, int npp)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral(" select T_OPLATLS.*, T_LS.LS_NOMLS as NOMLS_NAME from T_OPLATLS "
                            " left join T_LS on (OPLATLS_NOMLS_ID = T_LS.LS_NPP) where OPLATLS_NPP = ? "));
    q.setParam(0, npp);
    q.open();
    if (q.isEmpty()) {
        q.transaction()->commit();
        return std::nullopt;
    }
    auto f = [&](const char *name) { return q.field(QLatin1String(name)); };
    StoredPayment s;
    Payment &p = s.payment;
    p.npp = integer(f("OPLATLS_NPP"));
    p.registerKey = integer(f("OPLATLS_PAY_REESTR_ID"), -1);
    p.account = integer(f("OPLATLS_NOMLS_ID"));
    p.month = integer(f("OPLATLS_MONTH"));
    p.year = integer(f("OPLATLS_YEAR"));
    p.periodName = f("OPLATLS_NAMEPERIOD").toString();
    p.amount = dec(f("OPLATLS_SUMM"));
    p.bank = dec(f("OPLATLS_BANKPROCENT_OPLAT"));
    p.penalty = dec(f("OPLATLS_PENA_OPLAT"));
    p.date = f("OPLATLS_DATE").toDate();
    p.keepMarks = integer(f("OPLATLS_RUK")) != 0;
    p.comment = f("OPLATLS_KOMMENT").toString();
    p.byClosingBalance = integer(f("OPLATLS_RASPRSALDOOUT")) != 0;
    p.overShares = integer(f("OPLATLS_RASPRDOLI")) != 0;
    s.slice = StoredSlice{integer(f("OPLATLS_DOLA_ID"), -1), integer(f("OPLATLS_SPRAVKI_ID"), -1),
                          integer(f("OPLATLS_STAVKIPER_ID"), -1)};
    p.slice = accounts::DueSlice{QString(), s.slice.share == 0 ? 1 : s.slice.share, s.slice.certificate, s.slice.rate};
    s.accountNumber = f("NOMLS_NAME").toString();
    q.transaction()->commit();
    return s;
}

SaveDialogue windowDialogue(QWidget *parent)
{
    SaveDialogue d;
    d.emptySpread = [parent] {
        msg::show(QStringLiteral("Внимание"),
                  QStringLiteral("Внимание!! Распределнная оплата по услугам равна нулю. Такого быть не должно!!! "
                                 "Оплата будет удалена! "),
                  msg::Icon::Warning, int(msg::Button::Ok), parent);
    };
    d.chooseLine = [parent](const QStringList &texts) -> std::optional<int> {
        msg::show(QStringLiteral("Внимание"), QStringLiteral("Распределите нераспределенные  автоматически копейки(у)"),
                  msg::Icon::Warning, int(msg::Button::Ok), parent);
        CheckListDialog *list = AOtchetSpisokChek();
        list->clearItems();
        for (const QString &t : texts)
            list->addItem(t, false);
        list->Accepted = false;
        windows::showModal(list);
        if (!list->Accepted)
            return std::nullopt;
        const QList<int> ticked = list->checkedRows();
        if (ticked.isEmpty())
            return std::nullopt;
        return ticked.first();
    };
    d.bookPenalty = [parent] {
        return msg::show(QStringLiteral("ВНИМАНИЕ"),
                         QStringLiteral("Внести указанную оплату по пеням в журнал оплат по пеням."), msg::Icon::Warning,
                         int(msg::Button::Yes) | int(msg::Button::No), parent)
               == msg::Button::Yes;
    };
    d.refuse = windowRefusal(parent);
    d.notice = windowNotice(parent);
    return d;
}

struct PaymentWriter::Impl {
    Impl(fb::Database &m, fb::Database &c, std::unique_ptr<billing::RebuildAmountsDue> r)
        : main(m), charges(c), rebuild(std::move(r)), tr(&main), paymentI(&main, &tr), paymentU(&main, &tr),
          linesD(&main, &tr), lineI(&main, &tr), penaltyI(&main, &tr), penaltyD(&main, &tr), paymentD(&main, &tr),
          waitI(&main, &tr), waitD(&main, &tr), register_(&main, &tr), registerLock(&main, &tr), paymentExists(&main, &tr),
          rowsQ(&charges),
          ownQ(&main)
    {
        paymentI.setProcName(QStringLiteral("T_OPLATLS_I"));
        paymentU.setProcName(QStringLiteral("T_OPLATLS_U"));
        linesD.setProcName(QStringLiteral("T_OPLAT_D_OPLATLS_ID"));
        lineI.setProcName(QStringLiteral("T_OPLAT_I"));
        penaltyI.setProcName(QStringLiteral("T_PENI_OPLAT_I_OPLATLS"));
        penaltyD.setProcName(QStringLiteral("T_PENI_OPLAT_D_OPLATLS"));
        paymentD.setProcName(QStringLiteral("T_OPLATLS_D"));
        waitI.setSql(QStringLiteral("insert into T_REBUILD_WAIT (REBUILD_WAIT_NOMLS_ID) values (?) returning REBUILD_WAIT_NPP"));
        waitD.setSql(QStringLiteral("delete from T_REBUILD_WAIT where REBUILD_WAIT_NPP = ?"));
        register_.setSql(QStringLiteral(" select PAY_REESTR_NOMPP, PAY_REESTR_DATE from T_PAY_REESTR "
                                        " where PAY_REESTR_NPP = ? "));
        // The save holds its register's row from its check to its commit: a
        // register delete cannot slip in between, and one under way (it
        // writes that row too) makes the save wait for its end.
        registerLock.setSql(QStringLiteral(" select 1 from T_PAY_REESTR where PAY_REESTR_NPP = ? with lock "));
        paymentExists.setSql(QStringLiteral(" select 1 from T_OPLATLS where OPLATLS_NPP = ? "));
        ownQ.setSql(QStringLiteral(" select OPLAT_USLUG_ID, OPLAT_DOLA_ID, OPLAT_SPRAVKI_ID, OPLAT_STAVKIPER_ID, "
                                   " OPLAT_SUMMA from T_OPLAT where OPLAT_OPLATLS_ID = ? order by OPLAT_NPP "));
    }
    ~Impl()
    {
        // Marks of accounts already rebuilt; left, they would only cost the
        // next run one more rebuild.
        try {
            if (!doneMarks.isEmpty())
                inTransaction([this] { removeDoneMarks(); });
        } catch (...) {
        }
    }

    void step(const QString &name, int index = 0)
    {
        if (midway && *midway)
            (*midway)(name, index);
    }

    AccountRebuild accountRebuild() { return AccountRebuild(main, *rebuild, midway); }

    // Inside the write transaction: whether the row `q` looks for by its key
    // is gone (a key below 1 is none, never gone).
    static bool gone(fb::Query &q, int key)
    {
        if (key <= 0)
            return false;
        q.setParam(0, key);
        q.open();
        const bool none = q.isEmpty();
        q.close();
        return none;
    }

    // Runs `body` in the write transaction and commits; the whole of it again
    // when another user held a row it writes (two cashiers in one register).
    template <typename F> void inTransaction(F body)
    {
        for (int attempt = 1;; ++attempt) {
            try {
                fb::inTransaction(tr, body);
                return;
            } catch (const fb::Error &e) {
                if (!e.isLockConflict() || attempt >= 5)
                    throw;
                QThread::msleep(40 * attempt);
            }
        }
    }

    int markWaiting(int account)
    {
        waitI.setParam(0, account);
        waitI.open();
        return int(waitI.field(0).toInt());
    }
    // Inside the write transaction: the marks of accounts rebuilt since.
    void removeDoneMarks()
    {
        for (int key : std::as_const(doneMarks)) {
            waitD.setParam(0, key);
            waitD.exec();
        }
    }

    QList<EntryLine> ownLines(int payment)
    {
        QList<EntryLine> out;
        if (payment <= 0)
            return out;
        ownQ.setParam(0, payment);
        ownQ.open();
        for (int r = 0; r < ownQ.rowCount(); ++r)
            out.append({integer(ownQ.value(r, 0)),
                        StoredSlice{integer(ownQ.value(r, 1), -1), integer(ownQ.value(r, 2), -1),
                                    integer(ownQ.value(r, 3), -1)},
                        dec(ownQ.value(r, 4))});
        ownQ.transaction()->commit();
        return out;
    }

    QList<DueRow> dueRows(const Payment &p, bool allShares)
    {
        QList<int> params;
        // The statement stays prepared while its text does (a new text, or
        // setSql at all, prepares it again).
        const QString sql = dueRowsSql(p.slice, allShares, false, p.account, p.month, p.year, &params, kSpreadColumns);
        if (sql != rowsQ.sql())
            rowsQ.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            rowsQ.setParam(i, params[i]);
        rowsQ.open();
        QList<DueRow> rows;
        rows.reserve(rowsQ.rowCount());
        for (int r = 0; r < rowsQ.rowCount(); ++r)
            rows.append(dueRowOf(rowsQ, r));
        rowsQ.transaction()->commit();
        return rows;
    }

    const QSet<int> &kopecks()
    {
        if (!kopeckCache)
            kopeckCache = kopeckServices(main);
        return *kopeckCache;
    }

    // A batch of accounts rebuilt in one transaction, then their waiting
    // marks removed; a failed account keeps its marks for the next run.
    void rebuildMarked(const QList<QPair<int, QList<int>>> &accounts);

    fb::Database &main;
    fb::Database &charges;
    std::unique_ptr<billing::RebuildAmountsDue> rebuild;
    fb::Transaction tr;
    // The book rows a save names, held to its commit; the columns' books
    // are looked up once for every save of the writer.
    usage::TransactionHolds holds{main, tr};
    fb::StoredProc paymentI, paymentU, linesD, lineI, penaltyI, penaltyD, paymentD;
    fb::Query waitI, waitD, register_, registerLock, paymentExists;
    fb::Query rowsQ, ownQ;
    std::optional<QSet<int>> kopeckCache;
    QList<int> doneMarks; // marks of saved accounts already rebuilt
    std::function<void(const QString &, int)> *midway = nullptr;
    QList<DueRow> lastRows;
    SpreadResult lastSpread;

    static const QString kSpreadColumns;
};

const QString PaymentWriter::Impl::kSpreadColumns = QStringLiteral(
    "KOPLATE_NPP, KOPLATE_USLUG_NPP, KOPLATE_USLUGS_ID, KOPLATE_USLUGS_NAME, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, "
    "KOPLATE_STAVKIPER_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_NAME, KOPLATE_SUMM_USLUG, "
    "KOPLATE_SALDO_OUT, KOPLATE_BANKPROCENT_KOPLATE, KOPLATE_DOBR, KOPLATE_SALDO");

void PaymentWriter::Impl::rebuildMarked(const QList<QPair<int, QList<int>>> &accounts)
{
    std::exception_ptr failure;
    // A batch of accounts is rebuilt in one transaction (one commit over both
    // databases instead of one per account), then its waiting marks go.
    for (qsizetype at = 0; at < accounts.size(); at += kWaitBatch) {
        const QList<QPair<int, QList<int>>> batch = accounts.mid(at, kWaitBatch);
        QList<int> batchAccounts;
        for (const auto &[account, keys] : batch) {
            step(QStringLiteral("rebuild"), account);
            batchAccounts << account;
        }
        QList<int> done;
        try {
            rebuild->runBulk(batchAccounts, int(batchAccounts.size()), false);
            for (const auto &[account, keys] : batch)
                done += keys;
        } catch (const billing::RecalcLockBusy &) {
            // Another user's run took the lock: every account left waits
            // for it.
            throw;
        } catch (...) {
            // Which account failed is found one by one; the others are
            // rebuilt all the same, and the failed one stays waiting.
            for (const auto &[account, keys] : batch) {
                try {
                    rebuild->run(account, false);
                    done += keys;
                } catch (const billing::RecalcLockBusy &) {
                    failure = std::current_exception();
                    break;
                } catch (...) {
                    if (!failure)
                        failure = std::current_exception();
                }
            }
        }
        if (!done.isEmpty()) {
            QList<fb::Value> params;
            for (int k : std::as_const(done))
                params << k;
            fb::execute(main,
                        QStringLiteral("delete from T_REBUILD_WAIT where REBUILD_WAIT_NPP in (%1)")
                            .arg(fb::placeholders(done.size())),
                        params);
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

PaymentWriter::PaymentWriter()
    : d(std::make_unique<Impl>(app().IBDatabase1, app().IBDatabaseNach, std::make_unique<billing::RebuildAmountsDue>()))
{
    d->midway = &midway;
}

PaymentWriter::PaymentWriter(fb::Database &main, fb::Database &charges, const billing::LedgerPeriod &period)
    : d(std::make_unique<Impl>(main, charges, std::make_unique<billing::RebuildAmountsDue>(main, charges, period)))
{
    d->midway = &midway;
}

PaymentWriter::~PaymentWriter() = default;

const QList<DueRow> &PaymentWriter::lastRows() const
{
    return d->lastRows;
}

const SpreadResult &PaymentWriter::lastSpread() const
{
    return d->lastSpread;
}

SaveResult PaymentWriter::save(Payment &p, const MarkBook &marks, const SaveDialogue &dialogue)
{
    AccountRebuild account = d->accountRebuild();
    // The spread goes over what the account owes now. The marks of accounts
    // this writer has rebuilt (removed with its next write) wait for nothing.
    if (!account.before(p.account, dialogue.refuse, d->doneMarks))
        return SaveResult::Refused;

    const QList<EntryLine> own = d->ownLines(p.npp);
    auto spread = [&](bool allShares, QList<DueRow> &rows) {
        rows = d->dueRows(p, allShares);
        SpreadInput in;
        in.rows = rows;
        in.marks = marks.marksOf(rows);
        in.amount = p.amount;
        in.bank = p.bank;
        in.base = p.byClosingBalance ? SpreadBase::ClosingBalance : SpreadBase::AmountsDue;
        in.keepMarks = p.keepMarks;
        in.ownEarlier = entrySumsByRow(rows, own);
        return spreadOverServices(in, SpreadVariant::payment());
    };
    QList<DueRow> rows;
    SpreadResult result = spread(false, rows);
    // Spread over the shares as well: the shares' lines replace the slice's.
    if (!result.isEmpty() && p.overShares)
        result = spread(true, rows);
    d->lastRows = rows;
    d->lastSpread = result;

    if (result.isEmpty()) {
        if (dialogue.emptySpread)
            dialogue.emptySpread();
        if (p.npp <= 0)
            return SaveResult::NotWritten;
        deletePayment(p.npp, dialogue.notice);
        return SaveResult::Deleted;
    }
    if (result.hasRemainder()) {
        int line = kopeckLine(result, rows, d->kopecks());
        if (line < 0) {
            // Only now, when the user has to pick, are the rows' names wanted.
            QList<DueRow> named = rows;
            if (dialogue.chooseLine)
                nameServices(d->main, named);
            const std::optional<int> chosen =
                dialogue.chooseLine ? dialogue.chooseLine(remainderChoiceTexts(result, named)) : std::nullopt;
            if (!chosen || *chosen < 0 || *chosen >= result.lines.size())
                return SaveResult::Cancelled;
            line = *chosen;
        }
        placeRemainder(result, line);
        d->lastSpread = result;
    }
    const Decimal penalty = roundKopecks(p.penalty);
    const bool bookPenalty = !penalty.isZero() && dialogue.bookPenalty && dialogue.bookPenalty();

    const StoredSlice slice = storedSlice(p.slice);
    const bool insert = p.npp <= 0;
    int npp = p.npp;
    d->step(QStringLiteral("spread"));
    // What another user deleted meanwhile: the lines would count as paid in
    // the ledger while no register or payment list shows them.
    enum class Gone { Register, Payment };
    // The write: payment, lines, penalty row and the account's mark in one
    // transaction; the mark's key.
    auto write = [&] {
        int mark = 0;
        d->inTransaction([&] {
            d->removeDoneMarks();
            d->step(QStringLiteral("begun"));
            if (Impl::gone(d->registerLock, p.registerKey))
                throw Gone::Register;
            if (!insert && Impl::gone(d->paymentExists, npp))
                throw Gone::Payment;
            // The book rows the payment and its lines name, each held once
            // to the commit however many lines name it: another user's
            // delete of one either waits for the commit and finds the lines,
            // or comes first and the save is refused.
            usage::TransactionHolds &holds = d->holds;
            holds.restart();
            const auto sliceColumns = [](const QString &stem, const StoredSlice &s) {
                return QHash<QString, fb::Value>{{stem + QStringLiteral("_DOLA_ID"), s.share},
                                                 {stem + QStringLiteral("_SPRAVKI_ID"), s.certificate},
                                                 {stem + QStringLiteral("_STAVKIPER_ID"), s.rate}};
            };
            {
                QHash<QString, fb::Value> named = sliceColumns(QStringLiteral("OPLATLS"), slice);
                named.insert(QStringLiteral("OPLATLS_PAY_REESTR_ID"), p.registerKey);
                holds.note(QStringLiteral("T_OPLATLS"), named);
            }
            fb::StoredProc &w = insert ? d->paymentI : d->paymentU;
            if (!insert)
                w.setParam(QStringLiteral("OPLATLS_NPP"), npp);
            w.setParam(QStringLiteral("OPLATLS_PAY_REESTR_ID"), p.registerKey);
            w.setParam(QStringLiteral("OPLATLS_NOMLS_ID"), p.account);
            w.setParam(QStringLiteral("OPLATLS_MONTH"), p.month);
            w.setParam(QStringLiteral("OPLATLS_YEAR"), p.year);
            w.setParam(QStringLiteral("OPLATLS_NAMEPERIOD"), p.periodName);
            w.setParam(QStringLiteral("OPLATLS_SUMM"), roundKopecks(p.amount));
            w.setParam(QStringLiteral("OPLATLS_DOLA_ID"), slice.share);
            w.setParam(QStringLiteral("OPLATLS_SPRAVKI_ID"), slice.certificate);
            w.setParam(QStringLiteral("OPLATLS_STAVKIPER_ID"), slice.rate);
            w.setParam(QStringLiteral("OPLATLS_BANKPROCENT_OPLAT"), roundKopecks(p.bank));
            w.setParam(QStringLiteral("OPLATLS_DATE"), p.date);
            w.setParam(QStringLiteral("OPLATLS_RUK"), p.keepMarks ? 1 : 0);
            w.setParam(QStringLiteral("OPLATLS_KOMMENT"), p.comment);
            w.setParam(QStringLiteral("OPLATLS_RASPRSALDOOUT"), p.byClosingBalance ? 1 : 0);
            w.setParam(QStringLiteral("OPLATLS_RASPRDOLI"), p.overShares ? 1 : 0);
            w.setParam(QStringLiteral("OPLATLS_PENA_OPLAT"), penalty);
            w.execProc();
            if (insert)
                npp = int(w.output(QStringLiteral("NPP_OUT")).toInt());
            d->step(QStringLiteral("payment"));

            // A save always spreads from scratch.
            if (!insert) {
                d->linesD.setParam(QStringLiteral("OPLAT_OPLATLS_ID"), npp);
                d->linesD.execProc();
            }
            for (int i = 0; i < result.lines.size(); ++i) {
                const SpreadLine &l = result.lines[i];
                const DueRow &row = rows[l.row];
                const StoredSlice ls = storedSliceOfRow(row.slice);
                fb::StoredProc &li = d->lineI;
                li.setParam(QStringLiteral("OPLAT_PAY_REESTR_ID"), p.registerKey);
                li.setParam(QStringLiteral("OPLAT_OPLATLS_ID"), npp);
                li.setParam(QStringLiteral("OPLAT_NOMLS_ID"), p.account);
                li.setParam(QStringLiteral("OPLAT_USLUG_ID"), row.service);
                li.setParam(QStringLiteral("OPLAT_SUMMA"), l.amount);
                li.setParam(QStringLiteral("OPLAT_MONTH"), row.month);
                li.setParam(QStringLiteral("OPLAT_YEAR"), row.year);
                li.setParam(QStringLiteral("OPLAT_NAMEPERIOD"), row.periodName);
                li.setParam(QStringLiteral("OPLAT_DOLA_ID"), ls.share);
                li.setParam(QStringLiteral("OPLAT_SPRAVKI_ID"), ls.certificate);
                li.setParam(QStringLiteral("OPLAT_STAVKIPER_ID"), ls.rate);
                li.setParam(QStringLiteral("OPLAT_USLUGS_ID"), row.serviceCode);
                li.setParam(QStringLiteral("OPLAT_BANKPROCENT_OPLAT"), l.bank);
                d->step(QStringLiteral("line"), i);
                li.execProc();
                QHash<QString, fb::Value> named = sliceColumns(QStringLiteral("OPLAT"), ls);
                named.insert(QStringLiteral("OPLAT_USLUG_ID"), row.service);
                holds.note(QStringLiteral("T_OPLAT"), named);
            }

            if (bookPenalty) {
                d->register_.setParam(0, p.registerKey);
                d->register_.open();
                const fb::Value number = d->register_.isEmpty() ? fb::Value() : d->register_.field(0);
                const fb::Value date = d->register_.isEmpty() ? fb::Value() : d->register_.field(1);
                fb::StoredProc &pi = d->penaltyI;
                pi.setParam(QStringLiteral("PENI_OPLAT_OPLATLS_ID"), npp);
                pi.setParam(QStringLiteral("PENI_OPLAT_NOMLS_ID"), p.account);
                pi.setParam(QStringLiteral("PENI_OPLAT_SUMMA"), penalty);
                pi.setParam(QStringLiteral("PENI_OPLAT_DOLI_ID"), slice.share);
                pi.setParam(QStringLiteral("PENI_OPLAT_REESTR_NOMPP"),
                            number.isNull() ? fb::Value() : fb::Value(number.toString()));
                pi.setParam(QStringLiteral("PENI_OPLAT_REESTR_DATE"), date);
                pi.setParam(QStringLiteral("PENI_OPLAT_PAY_REESTR_ID"), p.registerKey);
                pi.execProc();
            } else if (!insert) {
                d->penaltyD.setParam(QStringLiteral("PENI_OPLAT_OPLATLS_ID"), npp);
                d->penaltyD.execProc();
            }
            d->step(QStringLiteral("penalty"));
            holds.hold();

            // The register's totals followed the payment row (its trigger).
            mark = d->markWaiting(p.account);
            d->step(QStringLiteral("marked"));
        });
        d->doneMarks.clear();
        return mark;
    };
    try {
        // The amounts due count the new lines; the mark goes with the next write.
        account.commitThenRebuild(p.account, write, [&] { p.npp = npp; }, dialogue.notice,
                                  [&](int mark) { d->doneMarks << mark; });
    } catch (const usage::HoldRefused &e) {
        // Nothing written: the words name the book row another user deleted.
        if (dialogue.refuse)
            dialogue.refuse(e.message());
        return SaveResult::Refused;
    } catch (Gone gone) {
        if (dialogue.refuse)
            dialogue.refuse(gone == Gone::Register
                                ? QStringLiteral("Этот реестр удален другим пользователем. Оплата не записана.")
                                : kDeletedByAnotherUser);
        return SaveResult::Refused;
    }
    return SaveResult::Saved;
}

void PaymentWriter::deletePayment(int npp, const std::function<void(const QString &)> &notice)
{
    fb::Query q(&d->main);
    q.setSql(QStringLiteral(" select OPLATLS_NOMLS_ID from T_OPLATLS where OPLATLS_NPP = ? "));
    q.setParam(0, npp);
    q.open();
    if (q.isEmpty()) {
        q.transaction()->commit();
        return;
    }
    const int account = integer(q.field(0));
    q.transaction()->commit();

    auto write = [&] {
        int mark = 0;
        d->inTransaction([&] {
            d->removeDoneMarks();
            d->penaltyD.setParam(QStringLiteral("PENI_OPLAT_OPLATLS_ID"), npp);
            d->penaltyD.execProc();
            d->linesD.setParam(QStringLiteral("OPLAT_OPLATLS_ID"), npp);
            d->linesD.execProc();
            d->paymentD.setParam(QStringLiteral("OPLATLS_NPP"), npp);
            d->paymentD.execProc();
            mark = d->markWaiting(account);
            d->step(QStringLiteral("deleted"));
        });
        d->doneMarks.clear();
        return mark;
    };
    // A rebuild that cannot run now leaves the account waiting, and says so.
    d->accountRebuild().commitThenRebuild(account, write, {}, notice, [&](int mark) { d->doneMarks << mark; },
                                          EntryWrite::Deleted);
}

void PaymentWriter::deleteRegister(int registerKey, const std::function<void(const QString &)> &notice)
{
    QList<QPair<int, QList<int>>> marked;
    // The marks and the deletes see the same committed payments: the delete
    // runs in a snapshot, so a payment another user commits after its start
    // is neither marked nor deleted; and since such a save wrote the
    // register's row (its totals) or a row the delete removes, the delete
    // meets an update conflict there and runs again, then seeing the payment.
    // A save under way holds the register's row until its commit, so the
    // delete meets it the same way.
    struct Snapshot {
        fb::Transaction &tr;
        explicit Snapshot(fb::Transaction &t) : tr(t)
        {
            tr.setParams({QStringLiteral("concurrency"), QStringLiteral("nowait")});
        }
        ~Snapshot() { tr.setParams(fb::Transaction::defaultParams()); }
    } snapshot(d->tr);
    d->inTransaction([&] {
        marked.clear();
        d->removeDoneMarks();
        // Every account that has a payment or a line in the register.
        fb::Query q(&d->main, &d->tr);
        q.setSql(QStringLiteral(
            " select distinct A from ( "
            "   select OPLATLS_NOMLS_ID as A from T_OPLATLS where OPLATLS_PAY_REESTR_ID = ? "
            "   union select OPLAT_NOMLS_ID from T_OPLAT where OPLAT_PAY_REESTR_ID = ? ) "
            " where A > 0 order by A "));
        q.setParam(0, registerKey);
        q.setParam(1, registerKey);
        q.open();
        QList<int> accounts;
        for (int r = 0; r < q.rowCount(); ++r)
            accounts << integer(q.value(r, 0));
        q.close();
        for (int a : std::as_const(accounts))
            marked.append(qMakePair(a, QList<int>{d->markWaiting(a)}));
        // The ledger marks of the register's accounts, once each; the rows'
        // triggers mark nothing until the deletes are done.
        fb::StoredProc ledgerMarks(&d->main, &d->tr);
        ledgerMarks.setProcName(QStringLiteral("LEDGER_REGISTER_MARKED"));
        ledgerMarks.setParam(QStringLiteral("PAY_REESTR_ID"), registerKey);
        ledgerMarks.execProc();
        d->step(QStringLiteral("marked"));
        // The register goes first, so that its payments' going changes no totals.
        const QList<QPair<const char *, const char *>> procs{
            {"T_PENI_OPLAT_D_REESTR_OPLATLS", "OPLATLS_PAY_REESTR_ID"},
            {"T_PAY_REESTR_D", "PAY_REESTR_NPP"},
            {"T_OPLAT_D_REESTR_ID", "OPLAT_PAY_REESTR_ID"},
            {"T_OPLATLS_D_REESTR_ID", "OPLATLS_PAY_REESTR_ID"},
            {"LEDGER_MARKS_RESUMED", nullptr}};
        for (const auto &[proc, param] : procs) {
            fb::StoredProc sp(&d->main, &d->tr);
            sp.setProcName(QLatin1String(proc));
            if (param)
                sp.setParam(QLatin1String(param), registerKey);
            sp.execProc();
        }
        d->step(QStringLiteral("deleted"));
    });
    d->doneMarks.clear();
    d->step(QStringLiteral("committed"));
    // Deleted: an account whose rebuild fails stays waiting, and that is told.
    // Beside another user's run nothing is rebuilt: the accounts stay marked
    // for the run's rebuild of them (see AccountRebuild).
    try {
        if (const auto run = otherUsersRun(d->main)) {
            if (notice)
                notice(rebuildAfterRunNotice(*run, EntryWrite::Deleted));
            return;
        }
        d->rebuildMarked(marked);
    } catch (const billing::RecalcLockBusy &busy) {
        if (notice)
            notice(rebuildAfterRunNotice(busy.holder(), EntryWrite::Deleted));
    } catch (const std::exception &e) {
        if (notice)
            notice(rebuildDelayedNotice(rebuildFailureReason(e), EntryWrite::Deleted));
    }
}

billing::WaitingRebuilds PaymentWriter::finishWaitingRebuilds(const billing::WaitingRebuildOptions &options)
{
    // The one rebuild of the waiting accounts every reader goes through:
    // never beside another user's recalculation, which may stand between
    // its two commits, whichever of the two looks first (the marks stay for
    // the run, or for the first reader after it).
    return billing::rebuildWaitingAccounts(d->main, d->charges, d->rebuild->period(), options);
}

} // namespace payments
