/*
 * Moves percents of an account's charges and benefit losses between the account and its shares,
 * following the account's stored rules. For each rule, spread inserts a row for the target and
 * notes the moved part in the minus columns of the source row; procedures called after the last
 * rule take those parts off. The zapisraspdola overloads wrap this core for one account or for
 * batches, in their own transaction or the caller's. The remaining functions serve the rule
 * windows: share lists, the description text and the check before a save.
 */
#include "billing/sharedistribution.h"

#include "billing/moneyguard.h"
#include "platform/fbdb.h"

#include <algorithm>

namespace billing {

namespace {

// With nowait, a row held by another transaction raises an error at once instead of blocking the
// run.
const QStringList kWriteTr{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};

void callForAccount(fb::Database &main, fb::Transaction &tr, const QString &proc, const QString &param, int account)
{
    fb::StoredProc sp(&main, &tr);
    sp.setProcName(proc);
    sp.setParam(param, account);
    sp.execProc();
}

// A null column counts as zero at the given scale, so sums and products need no null checks.
Decimal dec(const fb::Value &v, int scale)
{
    return v.isNull() ? Decimal(0, scale) : v.toDecimal(scale);
}

// One table's part of a rule: the charges or the benefit losses.
struct Table {
    QString table, stem;
    // spread reads these columns from field 5 on and passes them by the same index, so one list
    // serves both the select and the insert.
    QStringList copied; // columns the target row takes over, in the order read
    QString insertProc, minusProc;
};

const Table &chargesTable()
{
    static const Table t{QStringLiteral("T_NACHFULL"),
                         QStringLiteral("NACHFULL"),
                         {QStringLiteral("NACHFULL_USLUG_ID"), QStringLiteral("NACHFULL_TARIF"),
                          QStringLiteral("NACHFULL_ZACHTONACH_ID"), QStringLiteral("NACHFULL_VIDNACH_ID"),
                          QStringLiteral("NACHFULL_USLUGS_ID")},
                         QStringLiteral("T_NACHFULL_I"),
                         QStringLiteral("T_NACHFULL_U_MINUS")};
    return t;
}

// The static object also serves as an identity: spread compares addresses with it to see which
// table it works on, so a copy of it would not be recognised.
const Table &benefitsTable()
{
    static const Table t{QStringLiteral("T_LGPOTERIFULL"),
                         QStringLiteral("LGPOTERIFULL"),
                         {QStringLiteral("LGPOTERIFULL_LG_ID"), QStringLiteral("LGPOTERIFULL_USLUG_ID"),
                          QStringLiteral("LGPOTERIFULL_TARIF"), QStringLiteral("LGPOTERIFULL_ZACHTONACH_ID"),
                          QStringLiteral("LGPOTERIFULL_GILEC_ID"), QStringLiteral("LGPOTERIFULL_VIDNACH_ID"),
                          QStringLiteral("LGPOTERIFULL_LGOTU_ID"), QStringLiteral("LGPOTERIFULL_USLUGS_ID")},
                         QStringLiteral("T_LGPOTERIFULL_I"),
                         QStringLiteral("T_LGPOTERIFULL_U_MINUS")};
    return t;
}

// Applies one rule to one table. The source row's own quantity and amount are not passed to a
// procedure here; what leaves it gathers in its _M columns until zapisraspdola takes it off.
void spread(fb::Database &main, fb::Transaction &tr, int account, const ShareRule &rule, const Table &t)
{
    const QString s = t.stem;
    auto col = [&](const char *suffix) { return s + QLatin1String(suffix); };
    // The rule's source rows, read in full before it writes anything.
    fb::Query q(&main, &tr);
    // The first arg call fills %1 to %7 and leaves %8 to %10 to the second. Fields come back as
    // key, quantity, amount, the two minus values, then the copied columns.
    q.setSql(QStringLiteral("select %1, %2, %3, %4, %5, %6 from %7 "
                            "where %8 = ? and %9 = ? and %10 = ? order by %1")
                 .arg(col("_NPP"), col("_NASKOLKONACH"), col("_SUMMA"), col("_NASKOLKONACH_M"), col("_SUMMA_M"),
                      t.copied.join(QStringLiteral(", ")), t.table)
                 .arg(col("_NOMLS_ID"), col("_USLUGS_ID"), col("_DOLI_ID")));
    q.setParam(0, account);
    q.setParam(1, rule.group);
    // Keys below 1 mean the account, whose rows are looked for under share key 0.
    q.setParam(2, rule.source < 1 ? 0 : rule.source);
    q.open();
    // The inserts below go into the table being read, and a target equal to the source would put
    // new rows within reach of an open cursor.
    const QList<QList<fb::Value>> rows = q.rows();
    q.close();
    if (rows.isEmpty())
        return;
    const int target = rule.target > 0 ? rule.target : 0;
    fb::StoredProc ins(&main, &tr);
    fb::StoredProc minus(&main, &tr);
    for (const auto &r : rows) {
        // Quantity and amount are rounded separately. Half of 10.01 is 5.005, which becomes 5.00
        // because the even digit wins; the source then loses 5.00 and keeps 5.01, so the two still
        // make 10.01.
        const Decimal quantity = dec(r.at(1), 4), amount = dec(r.at(2), 2);
        const Decimal movedQuantity = movedPart(rule.percent, quantity, 4);
        const Decimal movedAmount = movedPart(rule.percent, amount, 2);
        ins.clearParams();
        ins.setProcName(t.insertProc);
        for (int i = 0; i < t.copied.size(); ++i)
            ins.setParam(t.copied.at(i), r.at(5 + i));
        ins.setParam(col("_NOMLS_ID"), account);
        ins.setParam(col("_NASKOLKONACH"), movedQuantity);
        ins.setParam(col("_SUMMA"), movedAmount);
        ins.setParam(col("_DOLI_ID"), target);
        // Only the benefit table's insert procedure is given this parameter.
        if (&t == &benefitsTable())
            ins.setParam(col("_DOP_LGOTU"), 0);
        // The new row starts with nothing taken off, so a later rule whose source is this target
        // can move part of it on.
        ins.setParam(col("_NASKOLKONACH_M"), Decimal(0, 4));
        ins.setParam(col("_SUMMA_M"), Decimal(0, 2));
        ins.execProc();
        minus.clearParams();
        minus.setProcName(t.minusProc);
        minus.setParam(col("_NPP"), r.at(0));
        // Several rules may draw on one row, so the moved part is added to what was read. With 30
        // and 20 percent of 100.00 the first rule writes 30.00, and the second reads that and
        // writes 50.00.
        minus.setParam(col("_NASKOLKONACH_M"), dec(r.at(3), 4) + movedQuantity);
        minus.setParam(col("_SUMMA_M"), dec(r.at(4), 2) + movedAmount);
        minus.execProc();
    }
}

} // namespace

Decimal movedPart(const Decimal &percent, const Decimal &value, int scale)
{
    // The product is rounded once, after the division: 12.5 percent of 80.20 is 1002.5, then
    // 10.025, and 10.02 at two decimals.
    const Decimal product = percent * value;
    // Dividing by 100 moves the point by two places, exactly.
    return Decimal(product.units(), product.scale() + 2).rescaled(scale, Decimal::Rounding::HalfEven);
}

QList<ShareRule> shareRules(fb::Database &main, fb::Transaction &tr, int accountNpp)
{
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral(
        "select NACHPERDOLA_NPP, NACHPERDOLA_USLUGS_ID, NACHPERDOLA_PROCENT, NACHPERDOLA_DOLI_ID1, "
        "NACHPERDOLA_DOLI_ID2, NACHPERDOLA_NACH, NACHPERDOLA_LG from T_NACHPERDOLA "
        "where NACHPERDOLA_NOMLS_ID = ? order by NACHPERDOLA_DOLI_ID1, NACHPERDOLA_USLUGS_ID, NACHPERDOLA_NPP"));
    q.setParam(0, accountNpp);
    q.open();
    QList<ShareRule> out;
    for (const auto &r : q.rows()) {
        ShareRule rule;
        rule.npp = int(r.at(0).toInt());
        // A missing group becomes -1, while a missing share below becomes 0, the account itself.
        rule.group = r.at(1).isNull() ? -1 : int(r.at(1).toInt());
        rule.percent = dec(r.at(2), 4).rescaled(4);
        rule.source = r.at(3).isNull() ? 0 : int(r.at(3).toInt());
        rule.target = r.at(4).isNull() ? 0 : int(r.at(4).toInt());
        // Null and numbers other than 1 leave the flag off; with both flags off the rule moves
        // nothing.
        rule.charges = !r.at(5).isNull() && r.at(5).toInt() == 1;
        rule.benefits = !r.at(6).isNull() && r.at(6).toInt() == 1;
        out << rule;
    }
    q.close();
    return out;
}

// The order of steps matters: clear the minus columns, let the rules fill them, take them off,
// clear them again.
void zapisraspdola(fb::Database &main, fb::Transaction &tr, int accountNpp)
{
    // spread adds to the minus values it finds, so leftovers from an earlier run would be taken
    // off along with the new parts.
    callForAccount(main, tr, QStringLiteral("T_NACHFULL_U_SUMMAMINUS_NULL"), QStringLiteral("NACHFULL_NOMLS_ID"),
                   accountNpp);
    callForAccount(main, tr, QStringLiteral("T_LGPOTFULL_U_SUMMAMINUS_NULL"), QStringLiteral("LGPOTERIFULL_NOMLS_ID"),
                   accountNpp);
    {
        fb::Query q(&main, &tr);
        q.setSql(QStringLiteral("select count(*) from T_NACHFULL where NACHFULL_NOMLS_ID = ? and NACHFULL_DOLI_ID = -1"));
        q.setParam(0, accountNpp);
        q.open();
        const bool splitByShare = q.field(0).toInt() > 0;
        q.close();
        // The minus columns are already cleared at this point; no rule is applied and no row is
        // inserted.
        if (splitByShare)
            return;
    }
    // Rules see the rows inserted by the rules before them. With the account's rules first, a rule
    // from share 3 also moves part of what the account has just given to share 3.
    for (const ShareRule &rule : shareRules(main, tr, accountNpp)) {
        if (rule.charges)
            spread(main, tr, accountNpp, rule, chargesTable());
        if (rule.benefits)
            spread(main, tr, accountNpp, rule, benefitsTable());
    }
    // The parts come off after the last rule. Taken off in between, two rules of 50 percent on
    // 100.00 would move 50.00 and then 25.00 instead of 50.00 twice.
    callForAccount(main, tr, QStringLiteral("T_NACHFULL_U_SUMMAMINUS"), QStringLiteral("NACHFULL_NOMLS_ID"), accountNpp);
    callForAccount(main, tr, QStringLiteral("T_NACHFULL_U_SUMMAMINUS_NULL"), QStringLiteral("NACHFULL_NOMLS_ID"),
                   accountNpp);
    callForAccount(main, tr, QStringLiteral("T_LGPOTERIFULL_U_SUMMAMINUS"), QStringLiteral("LGPOTERIFULL_NOMLS_ID"),
                   accountNpp);
    callForAccount(main, tr, QStringLiteral("T_LGPOTFULL_U_SUMMAMINUS_NULL"), QStringLiteral("LGPOTERIFULL_NOMLS_ID"),
                   accountNpp);
}

void zapisraspdola(fb::Database &main, int accountNpp)
{
    fb::Transaction tr(&main, kWriteTr);
    // The argument tr selects the overload that works inside a given transaction, so this is not a
    // recursion.
    inGuardedTransaction(main, tr, [&] { zapisraspdola(main, tr, accountNpp); });
}

namespace {

// One batch of accounts (keys ascending) spread in `tr`.
void spreadBatch(fb::Database &main, fb::Transaction &tr, const QList<int> &batch)
{
    // The batch must not be empty and must be ascending: its ends bound the queries below.
    const fb::Value first = batch.first(), last = batch.last();
    // Step 1 and the end of the spread for the accounts without rules:
    // their minus columns are cleared and nothing else changes (what
    // is taken off is 0). Rows already at 0 stay unwritten, so the run
    // leaves no old versions of the period's charges behind it.
    for (const Table *t : {&chargesTable(), &benefitsTable()}) {
        fb::Query clear(&main, &tr);
        // "is distinct from" treats null as different from 0, so null minus values are set to 0
        // too.
        clear.setSql(QStringLiteral("update %1 set %2_NASKOLKONACH_M = 0, %2_SUMMA_M = 0 "
                                    "where %2_NOMLS_ID between ? and ? "
                                    "and (%2_NASKOLKONACH_M is distinct from 0 or %2_SUMMA_M is distinct from 0)")
                         .arg(t->table, t->stem));
        clear.setParam(0, first);
        clear.setParam(1, last);
        clear.exec();
    }
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral("select distinct NACHPERDOLA_NOMLS_ID from T_NACHPERDOLA "
                            "where NACHPERDOLA_NOMLS_ID between ? and ? order by 1"));
    q.setParam(0, first);
    q.setParam(1, last);
    q.open();
    // The keys are collected and the query closed before the first account is spread.
    QList<int> withRules;
    for (; !q.eof(); q.next())
        withRules << int(q.field(0).toInt());
    q.close();
    // The range can also return accounts the batch does not list: a batch of 5 and 9 may find
    // rules for 7. The binary search drops them and relies on the ascending order.
    for (int account : std::as_const(withRules))
        if (std::binary_search(batch.cbegin(), batch.cend(), account))
            zapisraspdola(main, tr, account);
}

} // namespace

// 2500 accounts at 1000 a batch give calls of done with 1000, 2000 and 2500, each after its
// batch's transaction. An error in the third batch leaves the first two committed. A perBatch
// below 1 counts as 1, without which the loop would not advance.
void zapisraspdola(fb::Database &main, const QList<int> &accounts, const std::function<void(int)> &done, int perBatch)
{
    const int total = int(accounts.size());
    for (int from = 0; from < total; from += qMax(1, perBatch)) {
        const QList<int> batch = accounts.mid(from, qMax(1, perBatch));
        fb::Transaction tr(&main, kWriteTr);
        inGuardedTransaction(main, tr, [&] { spreadBatch(main, tr, batch); });
        if (done)
            done(int(from + batch.size()));
    }
}

void zapisraspdola(fb::Database &main, fb::Transaction &tr, const QList<int> &accounts,
                   const std::function<void(int)> &done, int perBatch)
{
    const int total = int(accounts.size());
    for (int from = 0; from < total; from += qMax(1, perBatch)) {
        spreadBatch(main, tr, accounts.mid(from, qMax(1, perBatch)));
        // The count is capped at the total, so a short last batch reports 2500 and not 3000. The
        // work reported is not yet committed.
        if (done)
            done(int(qMin(from + qMax(1, perBatch), total)));
    }
}

QList<ShareChoice> shareChoices(fb::Database &main, int accountNpp)
{
    // The account comes first, so index 0 of a list filled from this is the account.
    QList<ShareChoice> out{{0, QStringLiteral("Л.С.")}};
    fb::Query q(&main);
    q.setSql(QStringLiteral("select DOLI_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, DOLI_CHISL, DOLI_ZNAM "
                            "from T_DOLI left join T_GILEC on (DOLI_GILEC_ID = GILEC_NPP) "
                            "where DOLI_NOMLS_ID = ? order by DOLI_NPP"));
    q.setParam(0, accountNpp);
    q.open();
    // The left join keeps a share whose owner is not found; its name parts are then empty.
    for (const auto &r : q.rows())
        out << ShareChoice{int(r.at(0).toInt()), QStringLiteral("владелец ") + r.at(1).toString() + QLatin1Char(' ')
                                                      + r.at(2).toString() + QLatin1Char(' ') + r.at(3).toString()
                                                      + QStringLiteral(", доля") + r.at(4).toString() + QLatin1Char('/')
                                                      + r.at(5).toString() + QStringLiteral(" доля")};
    q.transaction()->commit();
    return out;
}

QString ruleDescription(const QString &sourceText, const QString &targetText)
{
    return QStringLiteral("c ") + sourceText + QStringLiteral(" на ") + targetText;
}

// The editor compares a refusal with this text to decide where the focus goes, so both must take
// it from here.
QString overHundredMessage()
{
    return QStringLiteral("Сумма процентов перераспределения по этой услуге превышает 100!");
}

QString shareRuleRefusal(fb::Database &main, int accountNpp, int ruleNpp, int group, int source, const Decimal &percent)
{
    // Both ends are allowed: 0 and 100 pass.
    if (percent < Decimal(0, 0) || percent > Decimal(100, 0))
        return QStringLiteral("Процент перераспределения должен быть от 0 до 100.");
    if (group < 0)
        return QStringLiteral("Не выбрана услуга, начисления по которой перераспределяются.");
    fb::Query q(&main);
    // The account is source 0 whatever key below 1 a rule carries.
    q.setSql(QStringLiteral("select NACHPERDOLA_PROCENT from T_NACHPERDOLA where NACHPERDOLA_NOMLS_ID = ? "
                            "and NACHPERDOLA_USLUGS_ID = ? and NACHPERDOLA_NPP <> ? "
                            "and (case when NACHPERDOLA_DOLI_ID1 < 1 then 0 else NACHPERDOLA_DOLI_ID1 end) = ?"));
    q.setParam(0, accountNpp);
    q.setParam(1, group);
    // The rule's stored percent is left out because its new percent is already in the sum;
    // otherwise changing 60 to 50 would count 110.
    q.setParam(2, ruleNpp);
    q.setParam(3, source < 1 ? 0 : source);
    q.open();
    // Summing at four decimals keeps the limit exact: 60 and 40 pass, 60 and 40.0001 are refused.
    Decimal sum = percent.rescaled(4);
    for (const auto &r : q.rows())
        sum += dec(r.at(0), 4).rescaled(4);
    q.transaction()->commit();
    if (sum > Decimal(100, 0))
        return overHundredMessage();
    return {};
}

} // namespace billing
