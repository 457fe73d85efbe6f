/*
 * Writes, checks, recounts, archives and deletes around one account, keeping the account row in
 * step with its residents, shares and benefits. Functions that change data and end in "In" work
 * inside the caller's transaction and leave the commit to it; their counterparts without the
 * suffix open a transaction of their own. Head counts flow from the residents through recountIn
 * into either the account or one of its shares. A delete spans the main and the charges database
 * in one transaction: it removes first and looks for refusing money last, so a refusal has to end
 * in a rollback.
 */
#include "accounts/accountstore.h"

#include "billing/calculationgaps.h"
#include "billing/moneyguard.h"

#include "accounts/moneytables.h"
#include "refbooks/usagecheck.h"
#include "platform/fbhelpers.h"

namespace accounts {

namespace {


// Runs a query whose first column is a number and returns that number, or 0 when no row comes
// back. Parameters are bound by position, so their order must be that of the question marks.
int countOf(fb::Database &db, fb::Transaction *tr, const QString &sql, const QList<fb::Value> &params)
{
    fb::Query q(&db, tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    const int n = q.isEmpty() ? 0 : int(q.field(0).toInt());
    q.close();
    return n;
}

} // namespace

// Returns the text of the first clash, the account number before the payer code, or an empty
// string. An empty number or code is not compared, so several accounts may lack one.
QString uniquenessRefusal(fb::Database &main, const Card &card, int editNpp, bool isNew)
{
    // An edited account must not clash with itself, so its own key is left out of the count. A new
    // one has no key yet and gets a value far below ordinary keys, which keeps the same SQL usable
    // for both.
    const int except = isNew ? -2147483647 : editNpp;
    const QString nomls = card.value(QStringLiteral("LS_NOMLS")).toString();
    fb::Transaction tr(&main);
    if (!nomls.isEmpty() &&
        countOf(main, &tr, QStringLiteral("select count(*) from T_LS where LS_NOMLS = ? and LS_NPP <> ?"),
                {nomls, except}) > 0)
        return QStringLiteral("Уже есть лицевой счет с таким номером л.с. Измените номер л.с.");
    const QString code = card.value(QStringLiteral("LS_KODPAY")).toString();
    if (!code.isEmpty() &&
        countOf(main, &tr, QStringLiteral("select count(*) from T_LS where LS_KODPAY = ? and LS_NPP <> ?"),
                {code, except}) > 0)
        return QStringLiteral("Уже есть лицевой счет с таким кодом плательщика. Измените номер кода плательщика.");
    tr.commit();
    return {};
}

// Changes only the card in memory. The totals add the shares' sums to the counts outside shares
// already on the card, so those must be current: shares summing to 3 and LS_KPROG 2 give
// LS_KPROG_ALL 5.
void recountCardHeadCounts(fb::Database &main, int accountNpp, Card &card)
{
    fb::Query q(&main);
    // A sum over no rows is null, so coalesce turns an account without shares into zeros. The
    // aggregate gives one row in either case, which is why the fields are read without testing for
    // an empty result.
    q.setSql(QStringLiteral("select coalesce(sum(DOLI_PPROG),0), coalesce(sum(DOLI_VPROG),0), coalesce(sum(DOLI_VVIB),0) "
                            "from T_DOLI where DOLI_NOMLS_ID = ?"));
    q.setParam(0, accountNpp);
    q.open();
    const int p = int(q.field(0).toInt()), t = int(q.field(1).toInt()), a = int(q.field(2).toInt());
    q.transaction()->commit();
    card[QStringLiteral("LS_KPROG_DOLI")] = p;
    card[QStringLiteral("LS_KVPROG_DOLI")] = t;
    card[QStringLiteral("LS_KVVIB_DOLI")] = a;
    card[QStringLiteral("LS_KPROG_ALL")] = p + int(card.value(QStringLiteral("LS_KPROG")).toInt());
    card[QStringLiteral("LS_KVPROG_ALL")] = t + int(card.value(QStringLiteral("LS_KVPROG")).toInt());
    card[QStringLiteral("LS_KVVIB_ALL")] = a + int(card.value(QStringLiteral("LS_KVVIB")).toInt());
}

// Takes the card by value: the corrected fields and the period stamped below stay in this copy,
// and the caller's card is unchanged. Returns the account's key, which for a new account is known
// only after the insert.
int writeAccount(fb::Database &main, Card card, int editNpp, bool isNew, ShareStep shares, const Period &period,
                 const std::function<void(const QString &step)> &midway)
{
    // Tested before the transaction opens, so a refused card holds no rows.
    const QString bad = invalidInput(card);
    if (!bad.isEmpty())
        throw fb::Error(bad);
    // A typed total area stays as typed; only the editor recomputes it.
    applyFieldRules(card, false);
    card[QStringLiteral("LS_SETTINGS_MONTH")] = period.month0;
    card[QStringLiteral("LS_SETTINGS_YEAR")] = period.year;
    card[QStringLiteral("LS_SETTINGS_NAME")] = period.name;

    fb::Transaction tr(&main);
    return fb::inTransaction(tr, [&] {
        // The account as stored is held for this write; the book rows the
        // card gives it anew are held until the commit, and one another user
        // deleted meanwhile refuses the write; his delete, checking the row's
        // use, meets the hold (usage::deleteUnlessUsed).
        const int npp = int(usage::writeHoldingReferences(main, tr, QStringLiteral("T_LS"), isNew ? -1 : editNpp, [&] {
            fb::StoredProc sp(&main, &tr);
            sp.setProcName(isNew ? QStringLiteral("T_LS_I") : QStringLiteral("T_LS_U"));
            // Only the update receives the key; the insert hands the new one back in NPP_OUT.
            if (!isNew)
                sp.setParam(QStringLiteral("LS_NPP"), editNpp);
            for (const QString &c : writtenColumns())
                sp.setParam(c, card.value(c));
            sp.execProc();
            int key = editNpp;
            if (isNew) {
                key = int(sp.output(QStringLiteral("NPP_OUT")).toInt());
                // Needs the key of the row just inserted, and runs for new accounts only; an edit
                // leaves this step out.
                fb::callProcedure(main, tr, QStringLiteral("R_ADD_USLUGLS_ONELS"), {{"NOMLS_ID", key}, {"VHUSLUG_ID", -1}});
            }
            // Uses the key from either branch, so the step works for a new account as well. The
            // share key handed over for the residents, -1 or 0, is in both cases one that
            // recountIn counts as outside the shares. Any other ShareStep touches neither shares
            // nor residents.
            if (shares == ShareStep::DropShares) {
                fb::callProcedure(main, tr, QStringLiteral("T_DOLI_D_DOLI"), {{"GILEC_NOMLS_ID", key}});
                fb::callProcedure(main, tr, QStringLiteral("T_GILEC_U_DOLI_NOMLS"), {{"GILEC_NOMLS_ID", key}, {"GILEC_DOLI_ID", -1}});
            } else if (shares == ShareStep::ResetResidentShares) {
                fb::callProcedure(main, tr, QStringLiteral("T_GILEC_U_DOLI_NOMLS"), {{"GILEC_NOMLS_ID", key}, {"GILEC_DOLI_ID", 0}});
            }
            // The flags are derived on the server, so this follows the writing of the columns and
            // the share step; run earlier, it would work from the former state.
            fb::callProcedure(main, tr, QStringLiteral("RASHET_ESTLS"), {{"NOMLS_ID", key}});
            // Called while the transaction is still open, with nothing committed; an exception
            // thrown here leaves through fb::inTransaction.
            if (midway)
                midway(QStringLiteral("written"));
            return qint64(key);
        }));
        // The second call comes after writeHoldingReferences has returned but still ahead of the
        // commit, so the two steps mark different stages of one write.
        if (midway)
            midway(QStringLiteral("held"));
        return npp;
    });
}

// Compares the card as handed in, which may hold edits not yet saved, with the resident and room
// rows stored for accountNpp. It only reports: neither the card nor the database is changed.
QStringList consistencyCheck(fb::Database &main, const Card &card, int accountNpp)
{
    auto i = [&](const char *c) { return card.value(QString::fromLatin1(c)).toInt(); };
    auto d = [&](const char *c) { return card.value(QString::fromLatin1(c)).toDecimal(4); };
    fb::Transaction tr(&main);
    // Counts the account's residents outside the archive, narrowed by `cond`, which must start
    // with " and"; an empty one counts them all. In SQL a null GILEC_ARHIVE fails the <> test, so
    // such a row is not counted.
    auto residents = [&](const QString &cond) {
        return countOf(main, &tr,
                       QStringLiteral("select count(*) from T_GILEC where GILEC_NOMLS_ID = ? and GILEC_ARHIVE <> 1") + cond,
                       {accountNpp});
    };
    QStringList out;
    // Equality passes in this and the area comparisons: 2 rooms in the flat and 2 in the account
    // give no line, 2 and 3 do.
    if (i("LS_KOMKV") < i("LS_KOMLS"))
        out << QStringLiteral("Коичество комнат Л/Счета больше чем в квартире.");
    if (d("LS_GPS") > d("LS_OPS"))
        out << QStringLiteral("Жилая площадь в квартире больше чем общая площадь.");
    if (d("LS_GP") > d("LS_OP"))
        out << QStringLiteral("Жилая площадь в Л/Счете больше чем общая площадь.");
    if (d("LS_GP") > d("LS_GPS"))
        out << QStringLiteral("Жилая площадь Л/Счета больше жилой площади квартиры.");
    if (d("LS_OP") > d("LS_OPS"))
        out << QStringLiteral("Общая площадь Л/Счета больше общей площади квартиры.");
    if (residents(QStringLiteral(" and GILEC_TIPPROG_ID = 0")) != i("LS_KPROG_ALL"))
        out << QStringLiteral("Кол-во постоянно проживающих не соответствует информации о жильцах.");
    if (residents(QStringLiteral(" and GILEC_TIPPROG_ID = 1")) != i("LS_KVPROG_ALL"))
        out << QStringLiteral("Кол-во временно проживающих не соответствует информации о жильцах.");
    // Counts written by recountIn pass this test, because it includes the absent in the permanent
    // residents.
    if (i("LS_KPROG") < i("LS_KVVIB"))
        out << QStringLiteral("Кол-во временно выбывших людей больше чем кол-во постоянно проживающих.");
    if (residents({}) != i("LS_KPROG_ALL"))
        out << QStringLiteral("Общее кол-во людей не соответствует информации о жильцах.");
    if (countOf(main, &tr, QStringLiteral("select count(*) from T_NUMLS_KOMNAT where NUMLS_KOMNAT_NOMLS_ID = ?"),
                {accountNpp}) != i("LS_KOMLS"))
        out << QStringLiteral("Общее кол-во комнат л.с. не соответствует информации о комнатах в закладке расчеты.");
    tr.commit();
    // What the calculation could not charge is an error of the card's set-up
    // too: the same lines "Рассчитать" and the full recalculation give.
    if (accountNpp > 0)
        out += billing::calculationGaps(main, accountNpp);
    // The number is taken before this line is appended, so it covers the findings only. The result
    // is therefore never empty: a card without findings gives one line with 0.
    out << QStringLiteral("Найдено %1 ошибок(-ка,-ки) в заполнении Л/Счета").arg(out.size());
    return out;
}

// Counts the residents outside the archive by residence type, stores the three numbers and returns
// them. A shareNpp of -1 or 0 means the residents outside shares and writes to the account;
// another value is a share's key and writes to that share.
HeadCounts recountIn(fb::Database &main, fb::Transaction &tr, int shareNpp, int accountNpp)
{
    const bool account = shareNpp == -1 || shareNpp == 0;
    // Outside shares the share key is compared as an expression: nearly
    // every resident's key is -1, so a range on the share index would walk
    // every resident of the office for each account, and the recount of all
    // accounts would grow with the square of the office.
    const QString who =
        account ? QStringLiteral(" and GILEC_DOLI_ID + 0 < 1") : QStringLiteral(" and GILEC_DOLI_ID = ?");
    // The share condition stands last in the text, so its key is appended after type and account;
    // outside shares there is no third question mark and no third value.
    auto count = [&](int type) {
        QList<fb::Value> p{type, accountNpp};
        if (!account)
            p << shareNpp;
        return countOf(main, &tr,
                       QStringLiteral("select count(GILEC_NPP) from T_GILEC where GILEC_TIPPROG_ID = ? "
                                      "and GILEC_NOMLS_ID = ? and GILEC_ARHIVE <> 1") + who,
                       p);
    };
    HeadCounts h;
    h.absent = count(2);
    // The absent still belong to the permanent residents. Three residents of type 0, one of type 2
    // and two of type 1 give absent 1, permanent 4 and temporary 2.
    h.permanent = count(0) + h.absent;
    h.temporary = count(1);
    if (account) {
        fb::callProcedure(main, tr, QStringLiteral("T_LS_U_KVVIB"), {{"LS_NPP", accountNpp}, {"LS_KVVIB", h.absent}});
        fb::callProcedure(main, tr, QStringLiteral("T_LS_U_KPROG"), {{"LS_NPP", accountNpp}, {"LS_KPROG", h.permanent}});
        fb::callProcedure(main, tr, QStringLiteral("T_LS_U_KVPROG"), {{"LS_NPP", accountNpp}, {"LS_KVPROG", h.temporary}});
    } else {
        fb::callProcedure(main, tr, QStringLiteral("T_DOLI_U_VVIB"), {{"DOLI_NPP", shareNpp}, {"DOLI_VVIB", h.absent}});
        fb::callProcedure(main, tr, QStringLiteral("T_DOLI_U_KPROG"), {{"DOLI_NPP", shareNpp}, {"DOLI_PPROG", h.permanent}});
        fb::callProcedure(main, tr, QStringLiteral("T_DOLI_U_VPROG"), {{"DOLI_NPP", shareNpp}, {"DOLI_VPROG", h.temporary}});
    }
    return h;
}

// Recounts each share of the account separately; an account without shares is left as it is.
void sharesIn(fb::Database &main, fb::Transaction &tr, int accountNpp)
{
    QList<int> shares;
    {
        // The keys are read to the end and the query goes out of scope before the recount starts,
        // so no cursor stays open on T_DOLI while recountIn updates it.
        fb::Query q(&main, &tr);
        q.setSql(QStringLiteral("select DOLI_NPP from T_DOLI where DOLI_NOMLS_ID = ?"));
        q.setParam(0, accountNpp);
        q.open();
        for (; !q.eof(); q.next())
            shares << int(q.field(0).toInt());
    }
    for (int s : shares)
        recountIn(main, tr, s, accountNpp);
}

// The -1 selects the residents outside shares; the shares follow one by one. Both parts are needed
// after a change to a resident, who may belong to either.
void recountAccountIn(fb::Database &main, fb::Transaction &tr, int accountNpp)
{
    recountIn(main, tr, -1, accountNpp);
    sharesIn(main, tr, accountNpp);
}

namespace {

// Opens a transaction on one database, passes it to `f` and returns what `f` returns, so the
// wrappers below differ from their "In" functions only in who owns the transaction.
template <typename F>
auto inTransaction(fb::Database &main, F f)
{
    fb::Transaction tr(&main);
    return fb::inTransaction(tr, f);
}

} // namespace

// The counting and the three updates share one transaction, so the stored counts change together
// or not at all.
HeadCounts RecountHeadCounts(fb::Database &main, int shareNpp, int accountNpp)
{
    return inTransaction(main, [&](fb::Transaction &tr) { return recountIn(main, tr, shareNpp, accountNpp); });
}

void RecountShareHeadCounts(fb::Database &main, int accountNpp)
{
    inTransaction(main, [&](fb::Transaction &tr) { sharesIn(main, tr, accountNpp); });
}

void recountAccount(fb::Database &main, int accountNpp)
{
    inTransaction(main, [&](fb::Transaction &tr) {
        recountIn(main, tr, -1, accountNpp);
        sharesIn(main, tr, accountNpp);
    });
}

// Archives a resident together with the benefit rows tied to him, then recounts his account. The
// resident's mark has to be set before the recount, which leaves out archived residents; in the
// reverse order he would still be counted.
void archiveResidentIn(fb::Database &main, fb::Transaction &tr, int residentNpp)
{
    fb::callProcedure(main, tr, QStringLiteral("T_GILEC_U_ARHIV"), {{"GILEC_NPP", residentNpp}, {"GILEC_ARHIVE", 1}});
    fb::callProcedure(main, tr, QStringLiteral("T_LGOTU_U_GILEC_ARHIVE"), {{"LGOTU_GILEC_ID", residentNpp}, {"LGOTU_ARHIVE", 1}});
    fb::callProcedure(main, tr, QStringLiteral("T_LGOTUKU_U_ARHIVE_GILEC"),
         {{"LGOTUKU_GILECNAKOGO_ID", residentNpp}, {"LGOTUKU_ARHIVE", 1}});
    fb::callProcedure(main, tr, QStringLiteral("T_LGOTUDOLI_U_ARHIVE_GILEC_DOLI"),
         {{"LGOTUDOLI_GILEC_ID", residentNpp}, {"LGOTUDOLI_ARHIVE", 1}});
    fb::Query q(&main, &tr);
    // The account is looked up from the resident's own row, so the caller need not know it. When
    // no such row exists, the recount is skipped.
    q.setSql(QStringLiteral("select GILEC_NOMLS_ID from T_GILEC where GILEC_NPP = ?"));
    q.setParam(0, residentNpp);
    q.open();
    if (!q.isEmpty()) {
        const int account = int(q.field(0).toInt());
        // Closed before the recount, which runs further statements in the same transaction.
        q.close();
        recountAccountIn(main, tr, account);
    }
}

void archiveResident(fb::Database &main, int residentNpp)
{
    inTransaction(main, [&](fb::Transaction &tr) { archiveResidentIn(main, tr, residentNpp); });
}

// Fits a true result of residenceTypeEffectsIn: the T_LGOTU rows found there stay archived until
// the user switches them on.
QString archivedBenefitsMessage()
{
    return QStringLiteral("Для данного жильца есть не рассчитываемые льготы. Чтобы включить расчет по льготам (если "
                          "надо) зайдите в льготы, выберете в архивных льготах льготы для данного жильца и включите их.");
}

// Brings the benefits' archive marks in line with a residence type. Types 0 and 1 take the marks
// off two tables, type 3 sets them in all three, type 2 sets them in T_LGOTUKU alone, and other
// types change nothing. The result is true only for type 0 or 1 with archived T_LGOTU rows. Head
// counts are not touched, so a caller that changes the type has to recount separately.
bool residenceTypeEffectsIn(fb::Database &main, fb::Transaction &tr, int residentNpp, int residenceType)
{
    bool archived = false;
    if (residenceType == 0 || residenceType == 1) {
        // These rows are only counted: the calls below clear the marks in T_LGOTUDOLI and
        // T_LGOTUKU, while T_LGOTU keeps its own.
        archived = countOf(main, &tr,
                           QStringLiteral("select count(*) from T_LGOTU where LGOTU_GILEC_ID = ? and LGOTU_ARHIVE = 1"),
                           {residentNpp}) > 0;
        fb::callProcedure(main, tr, QStringLiteral("T_LGOTUDOLI_U_ARHIVE_GILEC_DOLI"),
             {{"LGOTUDOLI_GILEC_ID", residentNpp}, {"LGOTUDOLI_ARHIVE", 0}});
        fb::callProcedure(main, tr, QStringLiteral("T_LGOTUKU_U_ARHIVE_GILEC"),
             {{"LGOTUKU_GILECNAKOGO_ID", residentNpp}, {"LGOTUKU_ARHIVE", 0}});
    } else if (residenceType == 3) {
        fb::callProcedure(main, tr, QStringLiteral("T_LGOTU_U_GILEC_ARHIVE"), {{"LGOTU_GILEC_ID", residentNpp}, {"LGOTU_ARHIVE", 1}});
        fb::callProcedure(main, tr, QStringLiteral("T_LGOTUDOLI_U_ARHIVE_GILEC_DOLI"),
             {{"LGOTUDOLI_GILEC_ID", residentNpp}, {"LGOTUDOLI_ARHIVE", 1}});
        fb::callProcedure(main, tr, QStringLiteral("T_LGOTUKU_U_ARHIVE_GILEC"),
             {{"LGOTUKU_GILECNAKOGO_ID", residentNpp}, {"LGOTUKU_ARHIVE", 1}});
    } else if (residenceType == 2) {
        fb::callProcedure(main, tr, QStringLiteral("T_LGOTUKU_U_ARHIVE_GILEC"),
             {{"LGOTUKU_GILECNAKOGO_ID", residentNpp}, {"LGOTUKU_ARHIVE", 1}});
    }
    return archived;
}

bool residenceTypeEffects(fb::Database &main, int residentNpp, int residenceType)
{
    return inTransaction(main, [&](fb::Transaction &tr) { return residenceTypeEffectsIn(main, tr, residentNpp, residenceType); });
}

namespace {

// Both databases in one transaction that reads what others committed and
// waits for what they are writing: a payment being saved meanwhile is seen by
// the check (after it commits) instead of slipping past it.
const QStringList kDeleteTr{QStringLiteral("read_committed"), QStringLiteral("no_rec_version"), QStringLiteral("wait"),
                            QStringLiteral("lock_timeout=10")};

// Looks the name up in Firebird's system table, which keeps unquoted names in capitals, so `table`
// has to be spelled that way.
bool tableExistsIn(fb::Database &db, fb::Transaction &tr, const QString &table)
{
    return countOf(db, &tr, QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = ?"), {table}) > 0;
}

// The rows of one list entry for the account: " where <account> = ? [and the
// period's rows]" and its parameters.
QString rowsCondition(const MoneyTable &m, int accountNpp, const Period &period, QList<fb::Value> &params)
{
    // Replaces whatever `params` held, so the caller can bind the list from position 0.
    params = {accountNpp};
    QString where = QStringLiteral(" where %1 = ?").arg(m.accountColumn);
    if (m.rows == PeriodRows::Current) {
        where += QStringLiteral(" and %1 = ? and %2 = ?").arg(m.monthColumn, m.yearColumn);
        params << period.month0 << period.year;
    } else if (m.rows == PeriodRows::Others) {
        where += QStringLiteral(" and not (%1 = ? and %2 = ?)").arg(m.monthColumn, m.yearColumn);
        // The month and year stand in the same order in both period branches. For account 57,
        // month0 4 and year 2021 the values are {57, 4, 2021} either way: Current takes that
        // month's rows, Others the rest. A null month or year matches neither.
        params << period.month0 << period.year;
    }
    return where;
}

// Gives one line, the table's name and its row count, for each refusing table that holds rows; an
// empty list means nothing stands against the delete. The two transactions may be one and the
// same, as in deleteAccountIn, or one per database, as in deleteRefusal.
QStringList refusalIn(fb::Database &main, fb::Transaction &mtr, fb::Database &charges, fb::Transaction &ctr,
                      int accountNpp, const Period &period)
{
    QStringList out;
    for (const MoneyTable &m : moneyTables()) {
        if (m.rule != MoneyRule::Refuses)
            continue;
        // Database and transaction are chosen as a pair: a statement on the charges needs a
        // transaction that covers that database.
        fb::Database &db = m.chargesDatabase ? charges : main;
        fb::Transaction &tr = m.chargesDatabase ? ctr : mtr;
        // A part not installed yet has no table to hold money.
        if (!tableExistsIn(db, tr, m.table))
            continue;
        QList<fb::Value> p;
        const QString where = rowsCondition(m, accountNpp, period, p);
        const int n = countOf(db, &tr, QStringLiteral("select count(*) from %1%2").arg(m.table, where), p);
        if (n > 0)
            out << QStringLiteral("%1: %2").arg(usage::TableRusName(main, m.table)).arg(n);
    }
    return out;
}

} // namespace

// A look ahead that deletes nothing. Money may still arrive after it returns, so it does not
// replace the check at the end of deleteAccountIn.
QStringList deleteRefusal(fb::Database &main, fb::Database &charges, int accountNpp, const Period &period)
{
    fb::Transaction mtr(&main), ctr(&charges);
    QStringList out = refusalIn(main, mtr, charges, ctr, accountNpp, period);
    mtr.commit();
    ctr.commit();
    return out;
}

// `tr` must cover both databases. A non-empty result comes after the rows have already been
// deleted within `tr`, so the caller must roll back then, as deleteAccount does by throwing;
// committing would delete the account in spite of the refusal.
QStringList deleteAccountIn(fb::Database &main, fb::Database &charges, fb::Transaction &tr, int accountNpp,
                            const Period &period, const std::function<void()> &beforeCharges)
{
    // The account's charges, balances and amounts due go with it: never
    // beside another user's recalculation run, which waits for the delete
    // when it begins meanwhile.
    billing::MoneyWrite guard(main, tr);
    guard.leave();
    // What goes with the account, then the account itself.
    for (const MoneyTable &m : moneyTables()) {
        // Tables cleared by a procedure are left out here, and those of the charges database wait
        // for the second pass below.
        if (m.rule != MoneyRule::GoesWithAccount || m.byProcedure || m.chargesDatabase)
            continue;
        if (!tableExistsIn(main, tr, m.table))
            continue;
        QList<fb::Value> p;
        const QString where = rowsCondition(m, accountNpp, period, p);
        fb::Query q(&main, &tr);
        q.setSql(QStringLiteral("delete from %1%2").arg(m.table, where));
        for (int i = 0; i < p.size(); ++i)
            q.setParam(i, p[i]);
        q.exec();
    }
    fb::callProcedure(main, tr, QStringLiteral("T_LS_D"), {{"LS_NPP", accountNpp}});
    // Runs between the two halves, when the main database's rows are gone and those of the charges
    // are still there, all uncommitted.
    if (beforeCharges)
        beforeCharges();
    fb::callProcedure(charges, tr, QStringLiteral("T_KOPLATE_D_ONLYLS"),
         {{"NOMLS_ID", accountNpp}, {"KOPLATE_SETTINGS_MONTH", period.month0}, {"KOPLATE_SETTINGS_YEAR", period.year}});
    fb::callProcedure(charges, tr, QStringLiteral("T_LS_DLS"),
         {{"LS_NPP", accountNpp}, {"SETTINGS_MONTH", period.month0}, {"SETTINGS_YEAR", period.year}});
    fb::callProcedure(charges, tr, QStringLiteral("T_PENI_DLS"),
         {{"NOMLS_ID", accountNpp}, {"SETTINGS_MONTH", period.month0}, {"SETTINGS_YEAR", period.year}});
    fb::callProcedure(charges, tr, QStringLiteral("T_PENI_NACH_DLS"),
         {{"PENI_NACH_NOMLS_ID", accountNpp},
          {"PENI_NACH_SETTINGS_MONTH", period.month0},
          {"PENI_NACH_SETTINGS_YEAR", period.year}});
    // The second pass mirrors the first for the charges database. It too skips tables that do not
    // exist, where a delete statement would fail and stop the whole operation.
    for (const MoneyTable &m : moneyTables()) {
        if (m.rule != MoneyRule::GoesWithAccount || m.byProcedure || !m.chargesDatabase)
            continue;
        if (!tableExistsIn(charges, tr, m.table))
            continue;
        QList<fb::Value> p;
        const QString where = rowsCondition(m, accountNpp, period, p);
        fb::Query q(&charges, &tr);
        q.setSql(QStringLiteral("delete from %1%2").arg(m.table, where));
        for (int i = 0; i < p.size(); ++i)
            q.setParam(i, p[i]);
        q.exec();
    }
    // The check comes last, in the same transaction: money written by anyone
    // up to this moment stops the delete.
    return refusalIn(main, tr, charges, tr, accountNpp, period);
}

QString deleteRefusalText(const QStringList &refusal)
{
    return QStringLiteral("Лицевой счет нельзя удалить: на него ссылаются\n") + refusal.join('\n');
}

// A caller that opens the transaction for deleteAccountIn itself needs these settings: under a
// snapshot the final check would see only what was committed before the transaction began.
QStringList deleteTransactionParams()
{
    return kDeleteTr;
}

QString busyAccountText()
{
    return QStringLiteral("Данные лицевого счета сейчас записывает другой пользователь. Повторите удаление позже.");
}

void deleteAccount(fb::Database &main, fb::Database &charges, int accountNpp, const Period &period,
                   const std::function<void()> &beforeCharges)
{
    // One transaction over both databases: a failure anywhere leaves both as
    // they were, and a refusal undoes what was deleted before it.
    fb::Transaction tr(&main, kDeleteTr);
    // Added before the first statement, so that the transaction covers both databases from its
    // start.
    tr.addDatabase(&charges);
    try {
        fb::inTransaction(tr, [&] {
            const QStringList refs = deleteAccountIn(main, charges, tr, accountNpp, period, beforeCharges);
            // Throwing is what turns the refusal into a rollback; a plain return would let the
            // deletions be committed.
            if (!refs.isEmpty())
                throw fb::Error(deleteRefusalText(refs));
        });
    } catch (const fb::Error &e) {
        // A lock still held by another user when the wait runs out gets a readable text, while the
        // original codes are kept for callers that test them. Other errors, the refusal included,
        // pass on unchanged.
        if (e.isLockConflict())
            throw fb::Error(busyAccountText(), e.gdsCode(), e.sqlCode());
        throw;
    }
}

} // namespace accounts
