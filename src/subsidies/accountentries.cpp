/*
 * Describes six kinds of subsidy and benefit entry of one account as data, and reads, shows and
 * stores them through the shared spreading code of `payments`. Each kind is a constant
 * EntryDescriptor, put together from a common base and then adjusted. Its stems are the beginnings
 * of the database field names, so the same methods serve all the kinds. For the grid of a stored
 * entry the header is loaded first, then its detail lines, then the amounts due from the charges
 * database; planAccountEntry hands such rows and the user's marks to the shared planner.
 */
#include "subsidies/accountentries.h"

#include "billing/money.h"
#include "payments/committedsave.h"
#include "shell/appcontext.h"

namespace subsidies {

using payments::DueColumn;
using payments::DueRow;
using payments::EntryLine;
using payments::StoredSlice;

const QString kPlaceGoneRefusal =
    QStringLiteral("Период или часть л/с этой записи не найдены. Запись не может быть изменена.");

namespace {

using money::roundKopecks;

using payments::rowvalue::dec;
using payments::rowvalue::integer;
using payments::rowvalue::none;

// An invalid date is stored as null, and readOwnFields turns null back into an invalid QDate, so a
// missing date survives saving and loading.
fb::Value dateValue(const QDate &d)
{
    return d.isValid() ? fb::Value(d) : fb::Value();
}

// The columns the user works in. They are appended after a kind's own columns, so they don't shift
// the positions counted in subsidyColumns.
QList<DueColumn> marksColumns()
{
    using K = DueColumn::Kind;
    return {{K::SpreadMark, QString(), QStringLiteral("Выбор|распределять"), false},
            {K::ManualSum, QString(), QStringLiteral("Выбор|сумма"), false}};
}

// The grid of the subsidy entries that show the three subsidy columns.
QList<DueColumn> subsidyColumns(const QString &baseTitle, const QString &baseField, const QString &chargeTitle,
                                int footerOf)
{
    using K = DueColumn::Kind;
    QList<DueColumn> c{{K::Field, QStringLiteral("KOPLATE_USLUGS_NAME"), QStringLiteral("Услуга"), false},
                       {K::Field, baseField, baseTitle, true},
                       {K::YesNo, QStringLiteral("KOPLATE_SUBSID"), QStringLiteral("Распределять"), false},
                       {K::Current, QString(), QStringLiteral("Распределено"), true},
                       {K::Field, QStringLiteral("KOPLATE_SUBSID_NACH"), chargeTitle, false},
                       {K::Field, QStringLiteral("KOPLATE_SUBSIDPER"), QStringLiteral("Субсидии|перерасчет"), false},
                       {K::Field, QStringLiteral("KOPLATE_SUBSID_OPLAT"), QStringLiteral("Субсидии|оплата"), false}};
    // `footerOf` counts from 0 in the list above: 4 is the charges column, 5 the recalculation, 6
    // the payment. The callers pass these numbers, so inserting or reordering columns means
    // changing them too.
    c[footerOf].footer = true;
    return c + marksColumns();
}

// The grid of the entries of balances and benefit payments.
QList<DueColumn> totalColumns(const QString &baseTitle, const QString &baseField, const QString &totalField)
{
    using K = DueColumn::Kind;
    return QList<DueColumn>{{K::Field, QStringLiteral("KOPLATE_USLUGS_NAME"), QStringLiteral("Услуга"), false},
                            {K::Field, baseField, baseTitle, true},
                            {K::Current, QString(), QStringLiteral("Распределено"), true},
                            {K::Field, totalField, QStringLiteral("Распределено всего"), true}}
           + marksColumns();
}

// The grid shows the account's amounts due of the services marked with
// `flag` in the book of services, as the last recalculation carried the mark
// into them: a mark set since shows nothing until the next recalculation.
QString noRowsText(const QString &flag)
{
    // A single arg() call replaces both %1 places, so the text names the same mark twice.
    return QStringLiteral("У лицевого счета нет услуг с отметкой «%1» в начислениях периода. "
                          "Отметьте нужные услуги «%1» в справочнике услуг и выполните перерасчет, "
                          "затем откройте ввод снова.")
        .arg(flag);
}

// Sets what the four subsidy kinds have in common. The make functions call it first and then
// override single fields, so a value changed here reaches each kind that doesn't set its own.
EntryDescriptor subsidyBase(const QString &headerStem, const QString &detailStem, const QString &headerColumn,
                            const QString &deleteProc)
{
    EntryDescriptor d;
    d.headerStem = headerStem;
    d.detailStem = detailStem;
    d.detailHeaderColumn = headerColumn;
    d.detailDelete = deleteProc;
    d.shownFlag = QStringLiteral("KOPLATE_SUBSID");
    d.noRowsText = noRowsText(QStringLiteral("Распределять субсидию"));
    d.baseColumn = QStringLiteral("KOPLATE_SUBSID_NACH");
    d.subsidy = true;
    d.periodName = true;
    d.dates = true;
    // Both names come from the header stem: SUBSIDPERLS gives the list A_T_SUBSIDPERLS and the
    // editor A_T_SUBSIDPERLS_E. A kind whose editor is named otherwise overwrites editorName
    // afterwards.
    d.listName = QStringLiteral("A_T_") + headerStem;
    d.editorName = d.listName + QStringLiteral("_E");
    return d;
}

EntryDescriptor makeSubsidyCharge()
{
    EntryDescriptor d = subsidyBase(QStringLiteral("SUBSNACHLS"), QStringLiteral("SUBSID_NACH"),
                                    QStringLiteral("SUBSID_NACH_SUBSNACHLS_ID"),
                                    QStringLiteral("T_SUBSID_NACH_D_SUBSNACHLS_ID"));
    // Only the editor departs from the derived names; the list stays A_T_SUBSNACHLS.
    d.editorName = QStringLiteral("A_T_SUBSNACHLSNEW_E");
    d.caption = QStringLiteral("Ввод начислений субсидий");
    d.sumLabel = QStringLiteral("Сумма начислений по субсидиям");
    // A charge is spread over the amounts to pay, while the other subsidy kinds keep the charged
    // subsidy from subsidyBase as their base.
    d.baseColumn = QStringLiteral("KOPLATE_SUMM_USLUG");
    // Makes entryRows add the entry's own stored lines back to the amounts due, so that editing a
    // charge starts from the amounts without it.
    d.detailsReduceBase = true;
    // A subsidy never exceeds the bill: every service would owe less than nothing.
    d.notAboveDue = true;
    d.columns = subsidyColumns(QStringLiteral("К оплате"), QStringLiteral("KOPLATE_SUMM_USLUG"),
                               QStringLiteral("Субсидии|начисления"), 4);
    return d;
}

EntryDescriptor makeSubsidyRecalculation()
{
    EntryDescriptor d = subsidyBase(QStringLiteral("SUBSIDPERLS"), QStringLiteral("SUBSIDPER"),
                                    QStringLiteral("SUBSIDPER_SUBSIDPERLS_ID"),
                                    QStringLiteral("T_SUBSIDPER_D_SUBSIDPERLS_ID"));
    d.caption = QStringLiteral("Перерасчет субсидий по л/с");
    d.sumLabel = QStringLiteral("Сумма перерасчета по субсидиям");
    d.newText = QStringLiteral("новый по вем услугам");
    d.columns = subsidyColumns(QStringLiteral("Субсидия начислено"), QStringLiteral("KOPLATE_SUBSID_NACH"),
                               QStringLiteral("Субсидии|начисление"), 5);
    return d;
}

EntryDescriptor makeSubsidyPayment()
{
    EntryDescriptor d = subsidyBase(QStringLiteral("SUBSOPLATLS"), QStringLiteral("SUBSID_OPLAT"),
                                    QStringLiteral("SUBSID_OPLAT_SUBSOPLATLS_ID"),
                                    QStringLiteral("T_SUBSID_OPLAT_DSUBSOPLATLS"));
    d.editorName = QStringLiteral("A_T_SUBSOPLATLSNEW_E");
    d.caption = QStringLiteral("Ввод оплат субсидий");
    d.sumLabel = QStringLiteral("Сумма оплаты по субсидиям");
    d.columns = subsidyColumns(QStringLiteral("Начислено субсидии"), QStringLiteral("KOPLATE_SUBSID_NACH"),
                               QStringLiteral("Субсидии|начисления"), 6);
    return d;
}

EntryDescriptor makeSubsidyOpening()
{
    EntryDescriptor d = subsidyBase(QStringLiteral("SUBSID_SALDO_IN_LS"), QStringLiteral("SUBSID_SALDO_IN"),
                                    QStringLiteral("SUBSID_SALDO_IN_LS_ID"), QStringLiteral("T_SUBSID_SALDO_IN_LS_ID"));
    d.caption = QStringLiteral("Распеределение входящего сальдо по субсидиям");
    d.sumLabel = QStringLiteral("Сумма сальдо по субсидиям");
    d.newText = QStringLiteral("новый по всем услугам");
    // The base switched the period name and the dates on. With both off, readOwnFields and the two
    // setters leave these fields alone, while the `subsidy` flag stays on and the door lock choice
    // is still read and stored.
    d.periodName = false;
    d.dates = false;
    d.balanceBaseOnly = true;
    d.columns = totalColumns(QStringLiteral("Субсидия начислено"), QStringLiteral("KOPLATE_SUBSID_NACH"),
                             QStringLiteral("KOPLATE_SUBSID_SALDO_IN"));
    return d;
}

// The counterpart of subsidyBase for the two benefit kinds. Both spread over the amounts to pay
// and show the services marked KOPLATE_LG; the column with the total already distributed differs,
// so the caller passes it as `totalField`.
EntryDescriptor benefitBase(const QString &headerStem, const QString &detailStem, const QString &headerColumn,
                            const QString &deleteProc, const QString &totalField)
{
    EntryDescriptor d;
    d.headerStem = headerStem;
    d.detailStem = detailStem;
    d.detailHeaderColumn = headerColumn;
    d.detailDelete = deleteProc;
    d.shownFlag = QStringLiteral("KOPLATE_LG");
    d.noRowsText = noRowsText(QStringLiteral("Распределять льготу по услуге"));
    d.baseColumn = QStringLiteral("KOPLATE_SUMM_USLUG");
    d.balanceBaseOnly = true;
    d.listName = QStringLiteral("A_T_") + headerStem;
    d.editorName = d.listName + QStringLiteral("_E");
    d.columns = totalColumns(QStringLiteral("К оплате"), QStringLiteral("KOPLATE_SUMM_USLUG"), totalField);
    return d;
}

EntryDescriptor makeBenefitOpening()
{
    EntryDescriptor d = benefitBase(QStringLiteral("LG_SALDO_IN_LS"), QStringLiteral("LG_SALDO_IN"),
                                    QStringLiteral("LG_SALDO_IN_LS_ID"), QStringLiteral("T_LG_SALDO_IN_LS_ID"),
                                    QStringLiteral("KOPLATE_LG_SALDO_IN_SUMMA"));
    d.caption = QStringLiteral("Распеределение входящего сальдо по льготам");
    d.sumLabel = QStringLiteral("Сумма входящего сальдо");
    // Makes setOwnPartFields store the share with each detail line.
    d.detailShare = true;
    return d;
}

EntryDescriptor makeBenefitPayment()
{
    EntryDescriptor d = benefitBase(QStringLiteral("LGOPLAT_LS"), QStringLiteral("LGOPLAT"),
                                    QStringLiteral("LGOPLAT_LS_ID"), QStringLiteral("T_LGOPLAT_LS_ID"),
                                    QStringLiteral("KOPLATE_LG_OPLAT_SUMMA"));
    d.caption = QStringLiteral("Ввод оплат по льготам");
    d.sumLabel = QStringLiteral("Сумма оплаты без процента банка");
    return d;
}

} // namespace

QString doorLockCondition(DoorLock d)
{
    switch (d) {
    case DoorLock::Without:
        // The coalesce keeps rows whose service has no value in this column: in SQL a null
        // compared with 10 is neither equal nor unequal, and the row would drop out. The condition
        // for `Only` needs none, as such rows should not match there.
        return QStringLiteral(" and coalesce(KOPLATE_USLUGS_ID_GCJS, 0) <> 10 ");
    case DoorLock::Only:
        return QStringLiteral(" and KOPLATE_USLUGS_ID_GCJS = 10 ");
    case DoorLock::All:
        break;
    }
    // `All` adds no condition. The result is appended to a where clause, which is why the other
    // two begin with " and ".
    return QString();
}

// Translates the descriptor into the settings of the shared spreading code. It starts from the
// recalculation variant, so whatever isn't overwritten here behaves as in a recalculation. Both
// entryRows and planAccountEntry take their settings from it, which keeps the rows shown and the
// rows planned under the same rules.
payments::SpreadVariant EntryDescriptor::variant() const
{
    payments::SpreadVariant v = payments::SpreadVariant::recalculation();
    v.balanceBaseOnly = balanceBaseOnly;
    v.manualWithoutBase = true;
    // For a subsidy kind this gives " and KOPLATE_SUBSID = 1 ", so services without the mark never
    // reach the grid.
    v.rowCondition = QStringLiteral(" and %1 = 1 ").arg(shownFlag);
    v.baseColumn = baseColumn;
    v.notAboveDue = notAboveDue;
    return v;
}

const EntryDescriptor &subsidyChargeEntry()
{
    // Built on the first call and kept until the program ends. Later calls return the same object,
    // so a caller may hold on to the reference; the getters below work alike.
    static const EntryDescriptor d = makeSubsidyCharge();
    return d;
}

const EntryDescriptor &subsidyRecalculationEntry()
{
    static const EntryDescriptor d = makeSubsidyRecalculation();
    return d;
}

const EntryDescriptor &subsidyPaymentEntry()
{
    static const EntryDescriptor d = makeSubsidyPayment();
    return d;
}

const EntryDescriptor &subsidyOpeningEntry()
{
    static const EntryDescriptor d = makeSubsidyOpening();
    return d;
}

const EntryDescriptor &benefitOpeningEntry()
{
    static const EntryDescriptor d = makeBenefitOpening();
    return d;
}

const EntryDescriptor &benefitPaymentEntry()
{
    static const EntryDescriptor d = makeBenefitPayment();
    return d;
}

// ----------------------------------------------------------------- readers

namespace {

// The own fields of an entry of a kind of these: blank where it has none.
const AccountEntry &ownOf(const payments::SpreadEntry &e)
{
    // Shared by all callers and const, so an entry of another type reads as one with default
    // values instead of failing the cast.
    static const AccountEntry blank;
    const auto *own = dynamic_cast<const AccountEntry *>(&e);
    return own ? *own : blank;
}

} // namespace

// The readers and setters below look for this very type with a dynamic_cast; an entry of another
// type would lose its dates and door lock choice.
std::unique_ptr<payments::SpreadEntry> EntryDescriptor::newEntry() const
{
    return std::make_unique<AccountEntry>();
}

void EntryDescriptor::readOwnFields(fb::Query &q, payments::SpreadEntry &entry) const
{
    // Puts the header stem before the suffix: for SUBSIDPERLS, "_NACH_BEGIN" reads
    // SUBSIDPERLS_NACH_BEGIN.
    auto f = [&](const char *suffix) { return q.field(headerStem + QLatin1String(suffix)); };
    // The period name belongs to the shared SpreadEntry, so it is read before the cast and for any
    // entry type.
    if (periodName)
        entry.periodName = f("_NAMEPERIOD").toString();
    auto *e = dynamic_cast<AccountEntry *>(&entry);
    if (!e)
        return;
    if (dates) {
        const fb::Value b = f("_NACH_BEGIN"), en = f("_NACH_END");
        e->begin = b.isNull() ? QDate() : b.toDate();
        e->end = en.isNull() ? QDate() : en.toDate();
    }
    if (subsidy) {
        const int zu = integer(f("_DOC_ZU"));
        // 1 and 2 restrict the services; any other number counts as `All`.
        e->doorLock = zu == 1 ? DoorLock::Without : zu == 2 ? DoorLock::Only : DoorLock::All;
    }
}

// The reverse of readOwnFields, under the same flags. A field added to one has to be added to the
// other, or it is lost when an entry is loaded and saved again.
void EntryDescriptor::setOwnFields(fb::StoredProc &h, const payments::SpreadEntry &entry) const
{
    if (periodName)
        h.setParam(headerStem + QStringLiteral("_NAMEPERIOD"), entry.periodName);
    const AccountEntry &e = ownOf(entry);
    if (dates) {
        h.setParam(headerStem + QStringLiteral("_NACH_BEGIN"), dateValue(e.begin));
        h.setParam(headerStem + QStringLiteral("_NACH_END"), dateValue(e.end));
    }
    // The enumerator's number is stored as it is, so the numbers in DoorLock are part of the
    // stored data and have to agree with the 1 and 2 that readOwnFields tests.
    if (subsidy)
        h.setParam(headerStem + QStringLiteral("_DOC_ZU"), int(e.doorLock));
}

void EntryDescriptor::setOwnPartFields(fb::StoredProc &p, const payments::SpreadEntry &entry, const DueRow &,
                                       const StoredSlice &slice) const
{
    const AccountEntry &e = ownOf(entry);
    // Each detail line repeats the dates of its header.
    if (dates) {
        p.setParam(detailStem + QStringLiteral("_BEGIN"), dateValue(e.begin));
        p.setParam(detailStem + QStringLiteral("_END"), dateValue(e.end));
    }
    // A slice without a share is stored as -1: share 0 becomes -1, share 3 stays 3.
    if (detailShare)
        p.setParam(detailStem + QStringLiteral("_DOLI_ID"), slice.share <= 0 ? -1 : slice.share);
}

QList<DueRow> EntryDescriptor::rows(fb::Database &main, fb::Database &charges, const payments::SpreadEntry &e) const
{
    // An entry not saved yet has no number and so no lines of its own to look up.
    const QList<EntryLine> own = e.npp > 0 ? accountEntryLines(main, *this, e.npp) : QList<EntryLine>{};
    QList<DueRow> due = entryRows(charges, *this, ownOf(e), own);
    // The rows come from the charges database, the service names from the main one.
    payments::nameServices(main, due);
    return due;
}

QList<EntryLine> EntryDescriptor::lines(fb::Database &main, int npp) const
{
    return accountEntryLines(main, *this, npp);
}

// Gives nullopt when the header can't be loaded, so callers must test the result before using the
// entry.
std::optional<StoredAccountEntry> loadAccountEntry(fb::Database &main, const EntryDescriptor &d, int npp)
{
    StoredAccountEntry s;
    if (!payments::loadEntryHeader(main, d, npp, s.entry, s.slice, s.accountNumber))
        return std::nullopt;
    return s;
}

QList<EntryLine> accountEntryLines(fb::Database &main, const EntryDescriptor &d, int npp)
{
    QList<EntryLine> out;
    if (npp <= 0)
        return out;
    // The header is needed first: its account narrows the query below, and its slice is given to
    // each line.
    const std::optional<StoredAccountEntry> header = loadAccountEntry(main, d, npp);
    if (!header)
        return out;
    const QString ds = d.detailStem;
    fb::Query q(&main);
    // The stem makes the column names. For the subsidy charge the query selects
    // SUBSID_NACH_USLUG_ID and SUBSID_NACH_SUMMA where SUBSID_NACH_SUBSNACHLS_ID is the entry's
    // number.
    q.setSql(QStringLiteral(" select %1_USLUG_ID, %1_SUMMA from %2 where %3 = ? and %1_NOMLS_ID = ? "
                            " order by %1_NPP ")
                 .arg(ds, d.detailTable(), d.detailHeaderColumn));
    q.setParam(0, npp);
    q.setParam(1, header->entry.account);
    q.open();
    for (int r = 0; r < q.rowCount(); ++r)
        out.append({integer(q.value(r, 0)), header->slice, dec(q.value(r, 1))});
    q.transaction()->commit();
    return out;
}

namespace {
// The ledger counts subsidy and benefit details on the rows of the whole
// account and of the part outside the shares only.
bool detailCountsInRow(const payments::RowSlice &row)
{
    // A row of share 0 or 1 passes when its certificate and rate are both below 1. Share 2, or a
    // certificate of 1, fails, and entryRows leaves the amount due of such a row as it was read.
    return row.share <= 1 && row.certificate < 1 && row.rate < 1;
}
} // namespace

// Reads the amounts due for the entry's slice, account and month, limited to the services the kind
// shows. `own` holds the stored lines of the entry being edited and is empty for a new one.
QList<DueRow> entryRows(fb::Database &charges, const EntryDescriptor &d, const AccountEntry &e,
                        const QList<EntryLine> &own)
{
    const payments::SpreadVariant v = d.variant();
    QList<int> params;
    fb::Query q(&charges);
    // dueRowsSql fills `params` while it builds the text, so the values can be set only after this
    // call and in the order it gave them. The conditions appended here contain no question marks
    // and leave that order intact.
    q.setSql(payments::dueRowsSql(e.slice, false, v.balanceServicesOnly, e.account, e.month, e.year, &params,
                                  QStringLiteral("T_KOPLATE.*"),
                                  v.rowCondition + (d.subsidy ? doorLockCondition(e.doorLock) : QString())));
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    QList<DueRow> rows;
    for (int r = 0; r < q.rowCount(); ++r)
        rows.append(payments::dueRowOf(q, r, v.baseColumn));
    q.transaction()->commit();
    // The stored amounts already lack what this entry took, so it is given back before spreading
    // anew. With 700 read as due and an own line of 300 for the same service, the row shows 1000.
    // Several lines of one service add up.
    if (d.detailsReduceBase)
        for (DueRow &row : rows)
            if (detailCountsInRow(row.slice))
                for (const EntryLine &l : own)
                    if (l.service == row.service)
                        row.due += l.amount;
    return rows;
}

// ------------------------------------------------------------------- rules

SaveResult planAccountEntry(const EntryDescriptor &d, const AccountEntry &e, const QList<DueRow> &rows,
                            const QList<payments::Mark> &marks, const QSet<int> &kopeckServices,
                            const payments::EntryDialogue &dialogue, EntryPlan *plan)
{
    // The rules are those of the shared planner; the kind only contributes its variant. `rows`
    // should come from entryRows with the same descriptor, so that the amounts due already include
    // the entry's own lines where the kind asks for it.
    return payments::planSpreadEntry(d.variant(), e, rows, marks, kopeckServices, dialogue, plan);
}

} // namespace subsidies
