/*
 * Plans, writes and deletes an account's opening balances and recalculations, each stored as a
 * header row with one part per service. A save first has the account's amounts due brought up to
 * date, spreads the entry's sum over them, writes header, parts and rebuild mark in one
 * transaction, and has the account rebuilt after the commit. What differs between the kinds sits
 * in an EntryDescription, whose stems give the table, column and procedure names, so one writer
 * serves them alike. The writer keeps its own transaction and statements for its saves and
 * deletes, and can run the same statements on a caller's transaction, whose commit and rebuild are
 * then the caller's business.
 */
#include "payments/entrystore.h"

#include "billing/money.h"
#include "payments/committedsave.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "refbooks/usagecheck.h"
#include "shell/appcontext.h"
#include "shell/fieldrules.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QCoreApplication>
#include <QThread>

namespace payments {

const QString kRequiredFieldsRefusal = fieldrules::requiredRefusal(QStringLiteral("Л/с"));
const QString kZeroBaseRefusal = QStringLiteral("Нельзя распределять оплату на нулевое начисление.");
const QString kEntryRemainderNotice = QStringLiteral("Распределите нераспределенные автоматически копейки(у)");

namespace {

using money::roundKopecks;

using payments::rowvalue::dec;
using payments::rowvalue::integer;
using payments::rowvalue::none;

// The stem is what the header's table and columns share: with PER_LS the table is T_PER_LS and its
// key PER_LS_NPP.
QString stemOf(EntryKind kind)
{
    return kind == EntryKind::OpeningBalance ? QStringLiteral("SALDO_IN_LS") : QStringLiteral("PER_LS");
}

// Runs `f` on the GUI thread (a save may run beside the wait window).
void onGui(const std::function<void()> &f)
{
    // Callers pass lambdas that fill their own locals and read them straight afterwards, so the
    // call handed to the GUI thread has to be finished when runOnGui returns.
    if (!qApp || QThread::currentThread() == qApp->thread())
        f();
    else
        ThreadWindow::runOnGui(f);
}

} // namespace

SpreadVariant variantOf(EntryKind kind)
{
    return kind == EntryKind::OpeningBalance ? SpreadVariant::openingBalance() : SpreadVariant::recalculation();
}

QString entryTable(EntryKind kind)
{
    return QStringLiteral("T_") + stemOf(kind);
}

// The returned key lets the rebuild after a commit delete exactly this mark; deleting by account
// would also drop marks written by other saves that are still waiting.
const QString kMarkWaitingSql = QStringLiteral("insert into T_REBUILD_WAIT (REBUILD_WAIT_NOMLS_ID) values (?) "
                                               "returning REBUILD_WAIT_NPP");

// On success the query and its transaction stay open, for the caller to read the row and commit;
// when the row is missing the transaction is ended here. Only the stem goes into the SQL text, the
// key is bound. The left join still returns an entry whose account row is gone.
bool openEntryHeader(fb::Query &q, const QString &stem, int npp)
{
    q.setSql(QStringLiteral(" select E.*, T_LS.LS_NOMLS as NOMLS_NAME from T_%1 E "
                            " left join T_LS on (E.%1_NOMLS_ID = T_LS.LS_NPP) where E.%1_NPP = ? ")
                 .arg(stem));
    q.setParam(0, npp);
    q.open();
    if (!q.isEmpty())
        return true;
    q.transaction()->commit();
    return false;
}

void readEntryHeader(fb::Query &q, const QString &stem, SpreadEntry &e, StoredSlice &slice, QString &accountNumber)
{
    auto f = [&](const char *suffix) { return q.field(stem + QLatin1String(suffix)); };
    e.npp = integer(f("_NPP"));
    e.account = integer(f("_NOMLS_ID"));
    e.amount = dec(f("_SUMM"));
    e.month = integer(f("_MONTH"));
    e.year = integer(f("_YEAR"));
    // The slice is kept in two forms: the stored keys go out through `slice`, while e.slice takes
    // the form used for loading amounts due and for saving. The header holds no name for it, so
    // that stays empty.
    slice = StoredSlice{integer(f("_DOLA_ID"), -1), integer(f("_SPRAVKI_ID"), -1), integer(f("_STAVKIPER_ID"), -1)};
    e.slice = accounts::DueSlice{QString(), none(slice.share), none(slice.certificate), none(slice.rate)};
    accountNumber = q.field(QStringLiteral("NOMLS_NAME")).toString();
}

void setEntryHeader(fb::StoredProc &h, const QString &stem, const SpreadEntry &e, bool insert)
{
    const StoredSlice slice = storedSlice(e.slice);
    // Only an update passes the key; an insert gets its key back from the procedure as NPP_OUT.
    if (!insert)
        h.setParam(stem + QStringLiteral("_NPP"), e.npp);
    h.setParam(stem + QStringLiteral("_NOMLS_ID"), e.account);
    h.setParam(stem + QStringLiteral("_SUMM"), roundKopecks(e.amount));
    // A share of 0 or less is written as -1, so "no share" has a single stored form: 0 becomes -1,
    // 3 stays 3. The parts are written by the same rule.
    h.setParam(stem + QStringLiteral("_DOLA_ID"), slice.share <= 0 ? -1 : slice.share);
    h.setParam(stem + QStringLiteral("_SPRAVKI_ID"), slice.certificate);
    h.setParam(stem + QStringLiteral("_STAVKIPER_ID"), slice.rate);
    h.setParam(stem + QStringLiteral("_MONTH"), e.month);
    h.setParam(stem + QStringLiteral("_YEAR"), e.year);
}

// Returns false, with the output arguments untouched, when the entry does not exist. The kind's
// own fields are read from the same open row, so readOwnFields has to come before the commit.
bool loadEntryHeader(fb::Database &main, const EntryDescription &d, int npp, SpreadEntry &e, StoredSlice &slice,
                     QString &accountNumber)
{
    fb::Query q(&main);
    if (!openEntryHeader(q, d.headerStem, npp))
        return false;
    readEntryHeader(q, d.headerStem, e, slice, accountNumber);
    d.readOwnFields(q, e);
    q.transaction()->commit();
    return true;
}

QList<EntryLine> entryLines(fb::Database &main, EntryKind kind, int npp)
{
    // An entry not saved yet has no key and therefore no parts; the database is not asked.
    if (npp <= 0)
        return {};
    fb::Query q(&main);
    if (kind == EntryKind::OpeningBalance)
        // The parts keep the share alone; the certificate and the rate
        // recalculation are the entry's.
        q.setSql(QStringLiteral(" select SALDO_IN_USLUG_ID, SALDO_IN_DOLI_ID, SALDO_IN_LS_SPRAVKI_ID, "
                                " SALDO_IN_LS_STAVKIPER_ID, SALDO_IN_SUMMA from T_SALDO_IN "
                                " left join T_SALDO_IN_LS on (SALDO_IN_SALDO_IN_LS_ID = SALDO_IN_LS_NPP) "
                                " where SALDO_IN_SALDO_IN_LS_ID = ? order by SALDO_IN_NPP "));
    else
        q.setSql(QStringLiteral(" select NACHFULLPER_USLUG_ID, NACHFULLPER_DOLI_ID, NACHFULLPER_SPRAVKI_ID, "
                                " NACHFULLPER_STAVKIPER_ID, NACHFULLPER_SUMMA from T_NACHFULLPER "
                                " where NACHFULLPER_RASPRED_ID = ? order by NACHFULLPER_NPP "));
    // Both selects give service, share, certificate, rate recalculation and sum in this order,
    // which is what lets one reader serve them. A column added to one has to be added to the other
    // at the same place.
    return readEntryLines(q, npp);
}

// Tells whether a stored part of a recalculation is already counted in an amounts-due row. The
// tests go from certificate to rate to share, and the order matters: a part with share 3 and
// certificate 7 belongs to the row of certificate 7, and is turned away from the plain row of
// share 3.
bool recalculationCountsInRow(const StoredSlice &line, const RowSlice &row)
{
    // A certificate's or a rate recalculation's row counts its own parts of
    // any share; the account's rows count only parts of no such slice.
    if (row.certificate >= 1)
        return line.certificate == row.certificate;
    if (row.rate >= 1)
        return line.rate == row.rate;
    if (line.certificate >= 1 || line.rate >= 1)
        return false;
    // The row of share 1 also stands for parts stored without a share, so it takes those with 0 or
    // -1; a higher share must match exactly.
    if (row.share == 1)
        return line.share <= 0;
    if (row.share > 1)
        return line.share == row.share;
    // A row with no share, certificate or rate counts the account's plain parts of every share.
    return true;
}

std::optional<LedgerMonth> latestPeriod(fb::Database &charges)
{
    fb::Query q(&charges);
    // The year is sorted before the month, so January 2024 comes ahead of December 2023. An empty
    // table gives no period, which callers have to expect.
    q.setSql(QStringLiteral(" select first 1 PERIODS_MONTH, PERIODS_YEAR, PERIODS_NAME from T_PERIODS "
                            " order by PERIODS_YEAR desc, PERIODS_MONTH desc "));
    q.open();
    std::optional<LedgerMonth> out;
    if (!q.isEmpty())
        out = LedgerMonth{integer(q.field(0)), integer(q.field(1)), q.field(2).toString()};
    q.transaction()->commit();
    return out;
}

// The callbacks keep the bare `parent` pointer, so the dialogue may be used only while that window
// exists.
EntryDialogue entryWindowDialogue(QWidget *parent)
{
    EntryDialogue d;
    d.refuse = windowRefusal(parent);
    d.chooseLine = [parent](const QStringList &texts) -> std::optional<int> {
        msg::show(QStringLiteral("Внимание"), kEntryRemainderNotice, msg::Icon::Warning, int(msg::Button::Ok), parent);
        std::optional<int> chosen;
        onGui([&] {
            CheckListDialog *list = AOtchetSpisokChek();
            // The list is emptied and Accepted reset before each showing, so that neither rows nor
            // an answer from before can count. Rows are added in the order of `texts`, which makes
            // a row's number the index of its spread line.
            list->clearItems();
            for (const QString &t : texts)
                list->addItem(t, false);
            list->Accepted = false;
            windows::showModal(list);
            if (!list->Accepted)
                return;
            // One line takes the whole remainder, so the first of several ticked rows wins.
            // Accepting with nothing ticked gives no choice, the same as closing the list.
            const QList<int> ticked = list->checkedRows();
            if (!ticked.isEmpty())
                chosen = ticked.first();
        });
        return chosen;
    };
    d.notice = windowNotice(parent);
    return d;
}

// Puts what the spread could not divide on one line: the one kopeckLine finds by the kopeck
// services or, when it finds none, the one the user picks. False means that no line was chosen and
// the spread is still incomplete, so it must not be written.
bool placeEntryRemainder(SpreadResult &result, const QList<DueRow> &rows, const QSet<int> &kopeckServices,
                         const EntryDialogue &dialogue)
{
    if (!result.hasRemainder())
        return true;
    int line = kopeckLine(result, rows, kopeckServices);
    if (line < 0) {
        const std::optional<int> chosen =
            dialogue.chooseLine ? dialogue.chooseLine(remainderChoiceTexts(result, rows)) : std::nullopt;
        // The answer is checked before it is used as an index: with 4 lines only 0 to 3 are taken,
        // and anything else counts as a cancelled choice.
        if (!chosen || *chosen < 0 || *chosen >= result.lines.size())
            return false;
        line = *chosen;
    }
    placeRemainder(result, line);
    return true;
}

// Runs a save's steps in the order they depend on and turns the expected failures into refusals.
// Other errors, such as a server failure during the write, pass through to the caller.
EntrySaveResult saveEntryInOrder(AccountRebuild &account, fb::Transaction &tr, int accountKey,
                                 const EntryDialogue &dialogue, const std::function<void(const QString &)> &step,
                                 const EntrySaveSteps &steps)
{
    auto refuse = [&](const QString &text) {
        if (dialogue.refuse)
            dialogue.refuse(text);
        return EntrySaveResult::Refused;
    };
    // Checked here because commitThenRebuild accepts a missing account: it would commit the entry
    // and merely skip the rebuild.
    if (accountKey <= 0)
        return refuse(kRequiredFieldsRefusal);
    // The spread goes over what the account owes now.
    if (!account.before(accountKey, dialogue.refuse))
        return EntrySaveResult::Refused;
    // Planning may open a dialog and wait for the user, so it runs before the write's transaction
    // begins and holds no rows meanwhile. A refused or cancelled plan leaves nothing to undo.
    const EntrySaveResult planned = steps.plan();
    if (planned != EntrySaveResult::Saved)
        return planned;
    // Thrown inside the transaction so that it is left without a commit, then caught below to
    // become a refusal.
    struct Gone {};
    auto write = [&] {
        int mark = 0;
        fb::inTransaction(tr, [&] {
            step(QStringLiteral("begun"));
            if (!steps.write())
                throw Gone{};
            // The mark shares the entry's transaction: they commit together or not at all, so no
            // saved entry can lack the mark that gets its account rebuilt.
            mark = steps.mark();
            step(QStringLiteral("marked"));
        });
        return mark;
    };
    // A rebuild that fails after the commit does not arrive here as an exception: it goes to
    // dialogue.notice and the result is still Saved, because the entry is stored.
    try {
        // The amounts due count the new parts.
        account.commitThenRebuild(accountKey, write, steps.taken, dialogue.notice);
    } catch (const Gone &) {
        // Deleted by another user meanwhile: its parts would hang on nothing.
        return refuse(kDeletedByAnotherUser);
    } catch (const usage::HoldRefused &e) {
        // A service a part names was deleted by another user: nothing written.
        return refuse(e.message());
    }
    return EntrySaveResult::Saved;
}

QString aboveDueRefusal(const Decimal &amount, const Decimal &due)
{
    return QStringLiteral("Сумма %1 больше суммы к оплате %2 по выбранному периоду и части л/с. Запись не сохранена: "
                          "сумма не может превышать начисленное к оплате.")
        .arg(roundKopecks(amount).toStringComma(2), due.toStringComma(2));
}

// Works out the spread without writing anything: Saved here means only that the plan may be
// written. `plan` is filled in that case alone, and a refusal or cancellation leaves it as it was.
EntrySaveResult planSpreadEntry(const SpreadVariant &variant, const SpreadEntry &e, const QList<DueRow> &rows,
                                const QList<Mark> &marks, const QSet<int> &kopeckServices,
                                const EntryDialogue &dialogue, EntryPlan *plan)
{
    auto refuse = [&](const QString &text) {
        if (dialogue.refuse)
            dialogue.refuse(text);
        return EntrySaveResult::Refused;
    };
    if (e.account <= 0)
        return refuse(kRequiredFieldsRefusal);
    SpreadInput in;
    in.rows = rows;
    in.marks = marks;
    in.amount = e.amount;
    in.base = SpreadBase::AmountsDue;
    in.keepMarks = true;
    SpreadResult result = spreadOverServices(in, variant);
    // Amounts due of nothing, or no row in the proportional spread with any
    // where manual sums need one: there is nothing to spread over.
    if (baseTotal(rows, SpreadBase::AmountsDue).isZero()
        || (result.spreadCase == SpreadCase::None && !variant.manualWithoutBase))
        return refuse(kZeroBaseRefusal);
    if (variant.notAboveDue) {
        const Decimal due = baseTotal(rows, SpreadBase::AmountsDue);
        // The amount is compared as it will be stored, in whole kopecks: against a due of 100.00,
        // an amount of 100.004 rounds to 100.00 and passes, while 100.006 becomes 100.01 and is
        // refused.
        if (roundKopecks(e.amount) > due)
            return refuse(aboveDueRefusal(e.amount, due));
    }
    // Asked last, so that the user is not made to choose a line for a sum that one of the checks
    // above refuses.
    if (!placeEntryRemainder(result, rows, kopeckServices, dialogue))
        return EntrySaveResult::Cancelled;
    // Each spread line refers to its service by index into `rows`, so the two are stored together
    // and the rows must keep their order until the write.
    plan->rows = rows;
    plan->spread = result;
    return EntrySaveResult::Saved;
}

EntrySaveResult planEntry(EntryKind kind, const SpreadEntry &e, const QList<DueRow> &rows, const QList<Mark> &marks,
                          const QSet<int> &kopeckServices, const EntryDialogue &dialogue, EntryPlan *plan)
{
    return planSpreadEntry(variantOf(kind), e, rows, marks, kopeckServices, dialogue, plan);
}

// ------------------------------------------------------------- the kinds

namespace {

// The kinds differ in one column only, the total already distributed, which is read from the field
// of the kind's own ledger.
QList<DueColumn> entryDueColumns(EntryKind kind)
{
    using K = DueColumn::Kind;
    return {{K::Field, QStringLiteral("KOPLATE_USLUGS_NAME"), QStringLiteral("Услуга"), false},
            {K::Field, QStringLiteral("KOPLATE_SUMM_USLUG"), QStringLiteral("К оплате"), true},
            {K::Current, QString(), QStringLiteral("Распределено"), true},
            {K::Field,
             kind == EntryKind::OpeningBalance ? QStringLiteral("KOPLATE_SALDO_IN") : QStringLiteral("KOPLATE_NACHFULLPER"),
             QStringLiteral("Распределено всего"), true},
            {K::SpreadMark, QString(), QStringLiteral("Выбор|распределять"), false},
            {K::ManualSum, QString(), QStringLiteral("Выбор|сумма"), false}};
}

// The opening balances and the recalculations.
struct KindDescription : EntryDescription {
    // The stems are extended with suffixes into table, column and procedure names, whereas
    // detailDelete is a complete procedure name. detailHeaderColumn serves twice, as the parameter
    // of that procedure and as the parameter linking a new part to its header.
    explicit KindDescription(EntryKind k) : kind(k)
    {
        headerStem = stemOf(k);
        if (k == EntryKind::OpeningBalance) {
            detailStem = QStringLiteral("SALDO_IN");
            detailHeaderColumn = QStringLiteral("SALDO_IN_SALDO_IN_LS_ID");
            detailDelete = QStringLiteral("T_SALDO_IN_LS_ID");
            caption = QStringLiteral("Распеределение входящего сальдо пропорционально начислениям");
            sumLabel = QStringLiteral("Сумма входящего сальдо");
        } else {
            detailStem = QStringLiteral("NACHFULLPER");
            detailHeaderColumn = QStringLiteral("NACHFULLPER_RASPRED_ID");
            detailDelete = QStringLiteral("T_NACHFULLPER_D_RASPRED");
            caption = QStringLiteral("Распеределение перерасчета пропорционально начислениям");
            sumLabel = QStringLiteral("Сумма перерасчета");
        }
        columns = entryDueColumns(k);
    }

    SpreadVariant variant() const override { return variantOf(kind); }

    // For a recalculation without its own parts, which the amounts due count
    // since its last save.
    QList<DueRow> rows(fb::Database &main, fb::Database &charges, const SpreadEntry &e) const override
    {
        QList<DueRow> due =
            loadDueRows(charges, e.account, e.month, e.year, e.slice, false, variantOf(kind).balanceServicesOnly);
        nameServices(main, due);
        // When an entry is saved again its old parts are about to be replaced, so they must not
        // weigh in the new spread. With 120 due, of which 20 is this entry's own part, the base is
        // 100; an own part of -20 in a due of 80 also gives 100. A new entry has no parts to take
        // out.
        if (kind == EntryKind::Recalculation && e.npp > 0) {
            const QList<EntryLine> own = entryLines(main, kind, e.npp);
            for (DueRow &row : due)
                for (const EntryLine &l : own)
                    if (l.service == row.service && recalculationCountsInRow(l.slice, row.slice))
                        row.due -= l.amount;
        }
        return due;
    }

    QList<EntryLine> lines(fb::Database &main, int npp) const override { return entryLines(main, kind, npp); }

    // Sets only what the kinds do not share; the header key, account, service, service code and
    // sum are set by the writer before this call.
    void setOwnPartFields(fb::StoredProc &p, const SpreadEntry &e, const DueRow &row,
                          const StoredSlice &slice) const override
    {
        const int share = slice.share <= 0 ? -1 : slice.share;
        if (kind == EntryKind::OpeningBalance) {
            p.setParam(QStringLiteral("SALDO_IN_DOLI_ID"), share);
            p.setParam(QStringLiteral("SALDO_IN_SALDOPERRUK_ID"), -1);
            return;
        }
        // Quantity, tariff and kind of charge are copied from the amounts-due row the part is
        // spread over, and year, month and period name from the entry. The remaining parameters
        // are the same for each part written here.
        p.setParam(QStringLiteral("NACHFULLPER_NASKOLKONACH"), row.quantity);
        p.setParam(QStringLiteral("NACHFULLPER_TARIF"), row.rate);
        p.setParam(QStringLiteral("NACHFULLPER_ZACHTONACH_ID"), -1);
        p.setParam(QStringLiteral("NACHFULLPER_DOLI_ID"), share);
        p.setParam(QStringLiteral("NACHFULLPER_SPRAVKI_ID"), slice.certificate);
        p.setParam(QStringLiteral("NACHFULLPER_STAVKIPER_ID"), slice.rate);
        p.setParam(QStringLiteral("NACHFULLPER_YEAR_A"), e.year);
        p.setParam(QStringLiteral("NACHFULLPER_MONTH_A"), e.month);
        p.setParam(QStringLiteral("NACHFULLPER_DATEN_A"), 0);
        p.setParam(QStringLiteral("NACHFULLPER_DATEE_A"), 0);
        p.setParam(QStringLiteral("NACHFULLPER_DNEY_A"), 0);
        p.setParam(QStringLiteral("NACHFULLPER_NAMEPERIOD_A"), e.periodName);
        p.setParam(QStringLiteral("NACHFULLPER_NAMEFILE_A"), QString());
        p.setParam(QStringLiteral("NACHFULLPER_NAMEPUT_A"), QString());
        p.setParam(QStringLiteral("NACHFULLPER_RASCHET_A"), 0);
        p.setParam(QStringLiteral("NACHFULLPER_DNEY_M"), 0);
        p.setParam(QStringLiteral("NACHFULLPER_SHET"), 0);
        p.setParam(QStringLiteral("NACHFULLPER_GOST"), 0);
        p.setParam(QStringLiteral("NACHFULLPER_TIPPER_ID"), 0);
        p.setParam(QStringLiteral("NACHFULLPER_VIDNACH_ID"), row.chargeKind);
        p.setParam(QStringLiteral("NACHFULLPER_NACHPERRUK_ID"), 0);
    }

    EntryKind kind;
};

} // namespace

// The descriptions are built on first use and live until the program ends, which is why a writer
// can keep a plain reference to one.
const EntryDescription &entryDescription(EntryKind kind)
{
    static const KindDescription balances(EntryKind::OpeningBalance);
    static const KindDescription recalculations(EntryKind::Recalculation);
    return kind == EntryKind::OpeningBalance ? static_cast<const EntryDescription &>(balances) : recalculations;
}

// ------------------------------------------------------------------ writer

// The statements of a save, on one transaction.
struct EntryCalls {
    // Each statement is tied to the transaction given here, so work on another transaction needs
    // another set; Impl::calls picks or builds it.
    EntryCalls(const EntryDescription &k, fb::Database *db, fb::Transaction *t)
        : headerI(db, t), headerU(db, t), headerD(db, t), partsD(db, t), partI(db, t), exists(db, t), waitI(db, t),
          holds(*db, *t)
    {
        headerI.setProcName(k.headerTable() + QStringLiteral("_I"));
        headerU.setProcName(k.headerTable() + QStringLiteral("_U"));
        headerD.setProcName(k.headerTable() + QStringLiteral("_D"));
        partsD.setProcName(k.detailDelete);
        partI.setProcName(k.detailTable() + QStringLiteral("_I"));
        exists.setSql(QStringLiteral(" select 1 from %1 where %2_NPP = ? ").arg(k.headerTable(), k.headerStem));
        waitI.setSql(kMarkWaitingSql);
    }
    fb::StoredProc headerI, headerU, headerD, partsD, partI;
    fb::Query exists, waitI;
    // The services the parts name, held until the transaction ends.
    usage::TransactionHolds holds;
};

struct EntryWriter::Impl {
    Impl(const EntryDescription &k, fb::Database &m, fb::Database &c, std::unique_ptr<billing::RebuildAmountsDue> r)
        : kind(k), main(m), charges(c), rebuild(std::move(r)), tr(&main), own(k, &main, &tr)
    {
    }

    // The statements of `t`: the writer's own, or those of the caller's
    // transaction (kept prepared while the caller keeps to one).
    EntryCalls &calls(fb::Transaction &t)
    {
        if (&t == &tr)
            return own;
        if (!foreign || foreignTr != &t) {
            foreign = std::make_unique<EntryCalls>(kind, &main, &t);
            foreignTr = &t;
        }
        return *foreign;
    }

    void step(const QString &name, int index = 0)
    {
        if (midway && *midway)
            (*midway)(name, index);
    }

    AccountRebuild accountRebuild() { return AccountRebuild(main, *rebuild, midway); }

    // Read from the database on first use and kept for the writer's lifetime, so a long series of
    // saves asks once; a later change of these services reaches only a new writer.
    const QSet<int> &kopecks()
    {
        if (!kopeckCache)
            kopeckCache = kopeckServices(main);
        return *kopeckCache;
    }

    // The insert is opened like a select because it returns a row, the new mark's key. It runs on
    // the transaction of `c`, so the mark stands or falls with whatever else that transaction
    // writes.
    int markWaiting(EntryCalls &c, int account)
    {
        c.waitI.setParam(0, account);
        c.waitI.open();
        return int(c.waitI.field(0).toInt());
    }

    // The header, its old parts deleted, the plan's parts; the header's key,
    // nothing when the header to update is gone (nothing written then).
    std::optional<int> write(EntryCalls &c, const SpreadEntry &e, const EntryPlan &plan)
    {
        const bool insert = e.npp <= 0;
        if (!insert) {
            // Looked up before anything is written, so that returning nothing leaves no trace of
            // this entry in the transaction.
            c.exists.setParam(0, e.npp);
            c.exists.open();
            if (c.exists.isEmpty())
                return std::nullopt;
        }
        fb::StoredProc &h = insert ? c.headerI : c.headerU;
        setEntryHeader(h, kind.headerStem, e, insert);
        kind.setOwnFields(h, e);
        h.execProc();
        // A new entry's key is known only once its header is inserted, and the parts need it, so
        // the header always goes first.
        const int npp = insert ? int(h.output(QStringLiteral("NPP_OUT")).toInt()) : e.npp;
        step(QStringLiteral("header"));

        // A save always writes the parts from scratch.
        if (!insert) {
            // This must precede the inserts below: the old and new parts hang on the same header
            // key, and a later delete would take the new ones too.
            c.partsD.setParam(kind.detailHeaderColumn, npp);
            c.partsD.execProc();
            step(QStringLiteral("deleted"));
        }
        const StoredSlice slice = storedSlice(e.slice);
        const QString &ds = kind.detailStem;
        const QList<SpreadLine> &lines = plan.spread.lines;
        // The writer's own save holds the services its parts name until its
        // commit. A caller's long transaction (an import of a whole file)
        // holds nothing here: its holds would keep every cashier's save
        // naming the same service waiting until the file is in. The import
        // claims the services before it writes instead (usage::ImportClaims).
        const bool holding = &c == &own;
        if (holding)
            c.holds.restart();
        for (int i = 0; i < lines.size(); ++i) {
            const SpreadLine &l = lines[i];
            const DueRow &row = plan.rows[l.row];
            fb::StoredProc &p = c.partI;
            p.setParam(kind.detailHeaderColumn, npp);
            p.setParam(ds + QStringLiteral("_NOMLS_ID"), e.account);
            p.setParam(ds + QStringLiteral("_USLUG_ID"), row.service);
            p.setParam(ds + QStringLiteral("_SUMMA"), l.amount);
            p.setParam(ds + QStringLiteral("_USLUGS_ID"), row.serviceCode);
            kind.setOwnPartFields(p, e, row, slice);
            // Reported before the part is written, unlike "header" and "deleted", which follow
            // their statements; something thrown at "row" 2 therefore leaves parts 0 and 1
            // executed and part 2 not.
            step(QStringLiteral("row"), i);
            p.execProc();
            if (holding)
                c.holds.note(kind.detailTable(), {{ds + QStringLiteral("_USLUG_ID"), row.service}});
        }
        // Throws usage::HoldRefused, which undoes the write, when a service
        // another user deleted meanwhile is named.
        if (holding)
            c.holds.hold();
        return npp;
    }

    const EntryDescription &kind;
    fb::Database &main;
    fb::Database &charges;
    std::unique_ptr<billing::RebuildAmountsDue> rebuild;
    // Declared before `own`, whose statements are built on it: members are constructed in this
    // order and destroyed in reverse, so the transaction outlives its statements.
    fb::Transaction tr;
    EntryCalls own;
    std::unique_ptr<EntryCalls> foreign;
    fb::Transaction *foreignTr = nullptr;
    std::optional<QSet<int>> kopeckCache;
    std::function<void(const QString &, int)> *midway = nullptr;
    EntryPlan lastPlan;
};

EntryWriter::EntryWriter(const EntryDescription &kind)
    : d(std::make_unique<Impl>(kind, app().IBDatabase1, app().IBDatabaseNach,
                               std::make_unique<billing::RebuildAmountsDue>()))
{
    // The address is kept, not a copy, so a callback set on the writer after construction still
    // takes effect.
    d->midway = &midway;
}

EntryWriter::EntryWriter(const EntryDescription &kind, fb::Database &main, fb::Database &charges,
                         const billing::LedgerPeriod &period)
    : d(std::make_unique<Impl>(kind, main, charges,
                               std::make_unique<billing::RebuildAmountsDue>(main, charges, period)))
{
    d->midway = &midway;
}

EntryWriter::EntryWriter(EntryKind kind) : EntryWriter(entryDescription(kind)) {}

EntryWriter::EntryWriter(EntryKind kind, fb::Database &main, fb::Database &charges,
                         const billing::LedgerPeriod &period)
    : EntryWriter(entryDescription(kind), main, charges, period)
{
}

EntryWriter::~EntryWriter() = default;

const EntryPlan &EntryWriter::lastPlan() const
{
    return d->lastPlan;
}

const QSet<int> &EntryWriter::kopeckServiceKeys()
{
    return d->kopecks();
}

int EntryWriter::markWaiting(fb::Transaction &tr, int account)
{
    return d->markWaiting(d->calls(tr), account);
}

// Gives the entry its key at once, before the caller's transaction commits, whereas save waits for
// the commit. It neither marks nor rebuilds the account; the mark is a separate call on the same
// transaction.
bool EntryWriter::writeEntry(fb::Transaction &tr, SpreadEntry &e, const EntryPlan &plan)
{
    const std::optional<int> npp = d->write(d->calls(tr), e, plan);
    if (!npp)
        return false;
    e.npp = *npp;
    return true;
}

EntrySaveResult EntryWriter::save(SpreadEntry &e, const MarkBook &marks, const EntryDialogue &dialogue)
{
    AccountRebuild account = d->accountRebuild();
    EntryPlan plan;
    int written = 0;
    EntrySaveSteps steps;
    steps.plan = [&] {
        // Read inside the plan step, after the account has been checked or rebuilt; rows read any
        // earlier could miss the latest changes to what is owed.
        const QList<DueRow> rows = d->kind.rows(d->main, d->charges, e);
        const EntrySaveResult planned =
            planSpreadEntry(d->kind.variant(), e, rows, marks.marksOf(rows), d->kopecks(), dialogue, &plan);
        // Only a plan that may be written replaces the last one, so a refused or cancelled save
        // keeps the previous plan. It is set before the write and does not prove that the entry
        // was stored.
        if (planned == EntrySaveResult::Saved)
            d->lastPlan = plan;
        return planned;
    };
    // The new key waits in `written` until the commit. If an insert returns 57 and the transaction
    // then fails, e.npp is still 0, and saving again inserts the entry instead of looking for a
    // row 57 that was rolled back.
    steps.write = [&] {
        const std::optional<int> npp = d->write(d->own, e, plan);
        written = npp.value_or(0);
        return npp.has_value();
    };
    steps.mark = [&] { return d->markWaiting(d->own, e.account); };
    // The key is the entry's once the transaction has committed.
    steps.taken = [&] { e.npp = written; };
    return saveEntryInOrder(account, d->tr, e.account, dialogue, [&](const QString &s) { d->step(s); }, steps);
}

// Saves a new entry without an editor window, with no marks set. A missing account skips the
// period lookup and is refused by save itself, so the refusal reads the same as in the other
// saves.
EntrySaveResult EntryWriter::saveHeadless(int account, const Decimal &amount, const EntryDialogue &dialogue, int *npp)
{
    const std::unique_ptr<SpreadEntry> e = d->kind.newEntry();
    e->account = account;
    e->amount = amount;
    if (account > 0) {
        // The latest period, as the editor stands on it.
        const std::optional<LedgerMonth> last = latestPeriod(d->charges);
        // Without a period there are no amounts due to spread over, hence the zero-base refusal.
        if (!last) {
            if (dialogue.refuse)
                dialogue.refuse(kZeroBaseRefusal);
            return EntrySaveResult::Refused;
        }
        e->month = last->month;
        e->year = last->year;
        e->periodName = last->name;
    }
    const EntrySaveResult r = save(*e, MarkBook{}, dialogue);
    if (npp)
        *npp = e->npp;
    return r;
}

// Deletes the entry with its parts and has the account rebuilt. An entry that is already gone ends
// the call quietly, with no notice. The account is taken from the stored header first, since it
// cannot be read once the header is deleted.
void EntryWriter::deleteEntry(int npp, const std::function<void(const QString &)> &notice)
{
    const std::unique_ptr<SpreadEntry> stored = d->kind.newEntry();
    StoredSlice slice;
    QString number;
    if (!loadEntryHeader(d->main, d->kind, npp, *stored, slice, number))
        return;
    const int account = stored->account;
    auto write = [&] {
        int mark = 0;
        fb::inTransaction(d->tr, [&] {
            EntryCalls &c = d->own;
            c.partsD.setParam(d->kind.detailHeaderColumn, npp);
            c.partsD.execProc();
            d->step(QStringLiteral("deleted"));
            c.headerD.setParam(d->kind.headerStem + QStringLiteral("_NPP"), npp);
            c.headerD.execProc();
            // An entry without an account leaves the mark at 0; commitThenRebuild then returns
            // before it would use the mark.
            if (account > 0)
                mark = d->markWaiting(c, account);
            d->step(QStringLiteral("marked"));
        });
        return mark;
    };
    // A delete spreads nothing, so the amounts due need no rebuild beforehand and only the write
    // and the rebuild after it are run. With no `rebuilt` callback given, commitThenRebuild
    // removes the mark itself once the rebuild is done and no other user's run holds the lock.
    d->accountRebuild().commitThenRebuild(account, write, {}, notice, {}, EntryWrite::Deleted);
}

} // namespace payments
