/*
 * Fills a statistics form from the ledger table T_KOPLATE: three totals on sheet 2 and ten rows of
 * six columns on sheet 3. There are two ways to do it: fillForm22 reads grouped sums in three
 * ledger queries and combines them in memory, while fillForm22Composed sends separate queries for
 * each row and, where needed, each house. Both take the row definitions from form22Rows, read
 * house lists from the main database and ledger lines from the charges database, and write rows
 * through putRow. runForm22 first checks that the ledger may be read and then passes fillForm22 on
 * as a callback.
 */
#include "form22.h"

#include "shell/appcontext.h"
#include "billing/waitingrebuilds.h"
#include "shell/windowregistry.h"

#include <QHash>
#include <limits>

namespace statforms {

using selections::SqlPart;

namespace {

// Runs a query that returns one row (or none) and hands over its fields.
QVector<fb::Value> oneRow(fb::Database &db, fb::Transaction &tr, const SqlPart &part)
{
    fb::Query q(&db, &tr);
    q.setSql(part.sql);
    // Values are bound by position, so whoever builds a SqlPart has to add its parameters in the
    // order in which their placeholders appear in the text.
    for (int i = 0; i < part.params.size(); ++i)
        q.setParam(i, part.params[i]);
    q.open();
    // Stays empty if the query returns nothing. Callers therefore check the size or read with
    // value(), which does not run past the end.
    QVector<fb::Value> row;
    if (!q.eof())
        row = q.rows().first();
    q.close();
    return row;
}

// Takes the first column of each row only, so the additional PLITA_ID in the stove lists does no
// harm.
QList<int> column(fb::Database &db, fb::Transaction &tr, const SqlPart &part)
{
    fb::Query q(&db, &tr);
    q.setSql(part.sql);
    for (int i = 0; i < part.params.size(); ++i)
        q.setParam(i, part.params[i]);
    q.open();
    QList<int> out;
    for (const auto &r : q.rows())
        out << int(r.at(0).toInt());
    q.close();
    return out;
}

// Both lines end with a comma, so another sum line has to follow them in the select list. The
// second line of kBenefitSubsidyLines has none and must come last.
const QString kAmountLines[] = {
    QStringLiteral(" sum(T_KOPLATE.KOPLATE_SUMM_USLUG) as KOPLATE_SUMM_USLUG,  sum(T_KOPLATE.KOPLATE_OPLAT_OPLAT) as KOPLATE_OPLAT_OPLAT,"),
    QStringLiteral(" sum(T_KOPLATE.KOPLATE_LGPOTERIFULL) as KOPLATE_LGPOTERIFULL,  sum(T_KOPLATE.KOPLATE_LGPOTERIFULLPER) as KOPLATE_LGPOTERIFULLPER,"),
};
const QString kBenefitSubsidyLines[] = {
    QStringLiteral(" sum(T_KOPLATE.KOPLATE_LGPOTERIFULL) as KOPLATE_LGPOTERIFULL,  sum(T_KOPLATE.KOPLATE_LGPOTERIFULLPER) as KOPLATE_LGPOTERIFULLPER,"),
    QStringLiteral(" sum(T_KOPLATE.KOPLATE_SUBSID_NACH) as KOPLATE_SUBSID_NACH,  sum(T_KOPLATE.KOPLATE_SUBSIDPER) as KOPLATE_SUBSIDPER"),
};

// The head of a query on the ledger: " select ", the sum lines, " from ",
// " T_KOPLATE ", " where ".
SqlPart ledgerSelect(std::initializer_list<QString> sumLines)
{
    // The text stops right after " where ", so the caller has to add at least one ledgerTerm to
    // get a valid statement.
    SqlPart q;
    appendLine(q, QStringLiteral(" select "));
    for (const QString &l : sumLines)
        appendLine(q, l);
    appendLine(q, QStringLiteral(" from "));
    appendLine(q, QStringLiteral(" T_KOPLATE "));
    appendLine(q, QStringLiteral(" where "));
    return q;
}

// Adds the sums of an amounts row (to pay, paid, benefits, subsidies).
void addAmounts(RowSums &s, const QVector<fb::Value> &r)
{
    // The positions follow the select list of amountsQuery: charged, paid, two benefit sums, two
    // subsidy sums. A shorter row, such as the empty one from oneRow, adds nothing.
    if (r.size() < 6)
        return;
    s.toPay += r[0].toDouble();
    s.paid += r[1].toDouble();
    s.benefits += r[2].toDouble();
    s.benefits += r[3].toDouble();
    s.subsidies += r[4].toDouble();
    s.subsidies += r[5].toDouble();
}

void addAreaResidents(RowSums &s, const QVector<fb::Value> &r)
{
    if (r.size() < 3)
        return;
    // The area comes last in the row, after the two resident counts, as in the select list of
    // areaResidentsQuery.
    s.area += r[2].toDouble();
    s.residents += r[0].toInt() + r[1].toInt();
}

} // namespace

// Rows 38 and 40 share their codes, as do 48 and 50, and differ only in the houses. Other code
// lists have nothing in common, and rowCase relies on that: with lists that overlap in part, a
// shared code would count only for the earlier row. The Chosen row needs exactly one code, since
// fillForm22Composed reads just its first.
const QList<Form22Row> &form22Rows()
{
    static const QList<Form22Row> rows{
        {34, {1}, HouseKind::Chosen},
        {38, {2, 48, 45}, HouseKind::ChuteAndLift},
        {40, {2, 48, 45}, HouseKind::NoChuteOrLift},
        {43, {5, 25, 75, 35}, HouseKind::AllHouses},
        {44, {36, 56, 76, 58}, HouseKind::AllHouses},
        {45, {15, 23, 67, 32}, HouseKind::AllHouses},
        {46, {3, 33, 73, 42, 46}, HouseKind::AllHouses},
        {48, {20}, HouseKind::StoveCode1},
        {50, {20}, HouseKind::StoveCode2},
        {51, {6, 26}, HouseKind::AllHouses},
    };
    return rows;
}

// The order is fixed by putRow: to pay, paid, benefits, subsidies, area, residents.
const QList<int> &form22Columns()
{
    static const QList<int> cols{42, 57, 71, 88, 146, 157};
    return cols;
}

// Adds one complete set of conditions. The first term opens the where clause, and later ones start
// with "or". From November 2022 to February 2023 the bounds are 24275 and 24278, so December
// (24276) and January (24277) fall inside.
void ledgerTerm(SqlPart &q, const RunParameters &p, bool first, std::optional<int> house, std::optional<int> code,
                bool serviceFirst)
{
    // The range as year × 12 + month, so that a range over a new year keeps
    // its middle months.
    appendCondition(q, first ? QStringLiteral(" (KOPLATE_SETTINGS_YEAR*12+KOPLATE_SETTINGS_MONTH>= ")
                       : QStringLiteral(" or (KOPLATE_SETTINGS_YEAR*12+KOPLATE_SETTINGS_MONTH>= "),
              p.fromIndex());
    appendCondition(q, QStringLiteral(" and (KOPLATE_SETTINGS_YEAR*12+KOPLATE_SETTINGS_MONTH<= "), p.toIndex());
    // A null in any of these three columns makes the comparison unknown, so such a line is left
    // out.
    appendCondition(q, QStringLiteral(" and (KOPLATE_DOLI_ID< "), 1);
    appendCondition(q, QStringLiteral(" and (KOPLATE_SPRAVKI_ID< "), 1);
    appendCondition(q, QStringLiteral(" and (KOPLATE_STAVKIPER_ID< "), 1);
    const auto houseLine = [&] {
        if (house)
            appendCondition(q, QStringLiteral(" and (KOPLATE_ADRES_NPP= "), *house);
    };
    const auto serviceLine = [&] {
        if (code)
            appendCondition(q, QStringLiteral(" and (KOPLATE_USLUGS_ID_GCJS= "), *code);
    };
    // The order changes only the text of the statement, not its result, as both conditions are
    // joined by "and". Text and parameter are added together, so the binding stays right either
    // way.
    if (serviceFirst) {
        serviceLine();
        houseLine();
    } else {
        houseLine();
        serviceLine();
    }
}

SqlPart amountsQuery(const RunParameters &p, const QList<int> &codes, std::optional<int> house)
{
    SqlPart q = ledgerSelect({kAmountLines[0], kAmountLines[1],
                              QStringLiteral(" sum(T_KOPLATE.KOPLATE_SUBSID_NACH) as KOPLATE_SUBSID_NACH,  sum(T_KOPLATE.KOPLATE_SUBSIDPER) as KOPLATE_SUBSIDPER")});
    // The codes {6, 26} give two terms joined by "or". Because "and" binds tighter, each term has
    // to repeat the period and house conditions, or they would hold for one code only. An empty
    // list would leave the where clause without a condition.
    for (int i = 0; i < codes.size(); ++i)
        ledgerTerm(q, p, i == 0, house, codes[i]);
    return q;
}

SqlPart areaResidentsQuery(const RunParameters &p, const QList<int> &codes, std::optional<int> house)
{
    SqlPart q;
    appendLine(q, QStringLiteral(" select "));
    appendLine(q, QStringLiteral(" sum(KOPLATE_LS_KPROG) as KOPLATE_LS_KPROG,  sum(KOPLATE_LS_KVPROG) as KOPLATE_LS_KVPROG,"));
    appendLine(q, QStringLiteral(" sum(KOPLATE_LS_OP) as KOPLATE_LS_OP"));
    appendLine(q, QStringLiteral(" from "));
    appendLine(q, QStringLiteral(" ( "));
    appendLine(q, QStringLiteral(" select "));
    // The ledger repeats an account's area on each of its lines. An account of 50 m² charged under
    // codes 5 and 25 for three months has six lines; distinct reduces them to one, so 50 is added
    // and not 300.
    appendLine(q, QStringLiteral(" distinct T_KOPLATE.koplate_ls_nomls,KOPLATE_LS_KPROG,KOPLATE_LS_KVPROG,"));
    appendLine(q, QStringLiteral(" KOPLATE_LS_OP"));
    appendLine(q, QStringLiteral(" from "));
    appendLine(q, QStringLiteral(" T_KOPLATE "));
    appendLine(q, QStringLiteral(" where "));
    for (int i = 0; i < codes.size(); ++i)
        ledgerTerm(q, p, i == 0, house, codes[i]);
    appendLine(q, QStringLiteral(" ) "));
    return q;
}

// Meant for the chute, lift and stove kinds. The other kinds add no condition, so the house
// condition, which starts with "and", would follow "where" directly. A houseId of -1 means no
// restriction to one house.
SqlPart houseListQuery(HouseKind kind, int houseId)
{
    SqlPart q;
    appendLine(q, QStringLiteral(" select "));
    const bool stove = kind == HouseKind::StoveCode1 || kind == HouseKind::StoveCode2;
    appendLine(q, stove ? QStringLiteral(" T_ADRES.ADRES_NPP,PLITA_ID ") : QStringLiteral(" T_ADRES.ADRES_NPP "));
    appendLine(q, QStringLiteral(" from "));
    appendLine(q, QStringLiteral(" T_ADRES "));
    if (stove)
        appendLine(q, QStringLiteral(" left join S_PLITA on (ADRES_PLITA_ID=PLITA_NPP) "));
    appendLine(q, QStringLiteral(" where "));
    // A count that was never entered is no chute or no lift, so every house
    // lands in one of the two rows.
    switch (kind) {
    case HouseKind::ChuteAndLift:
        appendCondition(q, QStringLiteral(" (coalesce(ADRES_MUSPROV,0)> "), 0);
        appendCondition(q, QStringLiteral(" and (coalesce(ADRES_LIFT,0)> "), 0);
        break;
    case HouseKind::NoChuteOrLift:
        // The three pairs cover neither, lift only and chute only, which is everything
        // ChuteAndLift excludes. The outer bracket opened here and closed below keeps the house
        // condition from applying to the last pair alone.
        appendCondition(q, QStringLiteral(" ((coalesce(ADRES_MUSPROV,0)<= "), 0);
        appendCondition(q, QStringLiteral(" and (coalesce(ADRES_LIFT,0)<= "), 0);
        appendCondition(q, QStringLiteral(" or (coalesce(ADRES_MUSPROV,0)<= "), 0);
        appendCondition(q, QStringLiteral(" and (coalesce(ADRES_LIFT,0)> "), 0);
        appendCondition(q, QStringLiteral(" or (coalesce(ADRES_MUSPROV,0)> "), 0);
        appendCondition(q, QStringLiteral(" and (coalesce(ADRES_LIFT,0)<= "), 0);
        appendLine(q, QStringLiteral(" ) "));
        break;
    case HouseKind::StoveCode1:
    case HouseKind::StoveCode2:
        // Testing PLITA_ID in the where clause also drops houses for which the left join found no
        // stove.
        appendCondition(q, QStringLiteral(" (PLITA_ID= "), kind == HouseKind::StoveCode1 ? 1 : 2);
        break;
    default:
        break;
    }
    if (houseId != -1)
        appendCondition(q, QStringLiteral(" and (ADRES_NPP= "), houseId);
    appendLine(q, QStringLiteral(" order by T_ADRES.ADRES_NPP "));
    return q;
}

// The sums arrive in full and are scaled or rounded only here, after all houses of a row have been
// added, so rounding errors do not build up.
void putRow(FilledForm &form, int row, const RowSums &s)
{
    const QList<int> &c = form22Columns();
    form.putNumber(row, c[0], thousands(s.toPay));
    form.putNumber(row, c[1], thousands(s.paid));
    form.putNumber(row, c[2], thousands(s.benefits));
    form.putNumber(row, c[3], thousands(s.subsidies));
    form.putNumber(row, c[4], roundTo2(s.area));
    form.putInteger(row, c[5], qint32(s.residents));
}

// Works row by row with the composed queries. A house-dependent row costs two ledger queries per
// house, so 100 houses mean 200 queries for that row; fillForm22 avoids this by grouping.
void fillForm22Composed(FilledForm &form, const RunParameters &p, fb::Database &main, fb::Database &charges)
{
    fb::Transaction mainTr(&main, readSnapshotParams());
    fb::Transaction ledgerTr(&charges, readSnapshotParams());
    // No value means no house condition at all, which also keeps lines whose house is null.
    const std::optional<int> chosen = p.allHouses() ? std::nullopt : std::optional<int>(p.houseId);

    // Sheet 2: the totals of every service.
    form.selectSheet(2);
    // Passes no service code, so a total takes in the lines of every service, including those with
    // a null code.
    const auto total = [&](std::initializer_list<QString> sums) {
        SqlPart q = ledgerSelect(sums);
        ledgerTerm(q, p, true, chosen, std::nullopt);
        return oneRow(charges, ledgerTr, q);
    };
    {
        const auto r = total({QStringLiteral(" sum(T_KOPLATE.KOPLATE_OPLAT_OPLAT) as KOPLATE_OPLAT_OPLAT ")});
        form.putNumber(29, 49, thousands(r.value(0).toDouble()));
    }
    {
        const auto r = total({kBenefitSubsidyLines[0], kBenefitSubsidyLines[1]});
        double sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += r.value(i).toDouble();
        form.putNumber(49, 49, thousands(sum));
    }
    {
        const auto r = total({QStringLiteral(" sum(T_KOPLATE.KOPLATE_SALDO_IN) as KOPLATE_SALDO_IN ")});
        form.putNumber(60, 49, thousands(r.value(0).toDouble()));
    }

    // Sheet 3: ten rows of six columns.
    form.selectSheet(3);
    for (const Form22Row &row : form22Rows()) {
        RowSums s;
        switch (row.houses) {
        case HouseKind::Chosen: {
            // Area and residents are summed over the ledger lines themselves here, without the
            // distinct step used for the other rows. They occupy positions 6 to 8, after the six
            // amounts.
            SqlPart q = ledgerSelect({kAmountLines[0], kAmountLines[1],
                                      QStringLiteral(" sum(T_KOPLATE.KOPLATE_SUBSID_NACH) as KOPLATE_SUBSID_NACH,  sum(T_KOPLATE.KOPLATE_SUBSIDPER) as KOPLATE_SUBSIDPER,"),
                                      QStringLiteral(" sum(T_KOPLATE.KOPLATE_LS_KPROG) as KOPLATE_LS_KPROG,  sum(T_KOPLATE.KOPLATE_LS_KVPROG) as KOPLATE_LS_KVPROG,"),
                                      QStringLiteral(" sum(T_KOPLATE.KOPLATE_LS_OP) as KOPLATE_LS_OP")});
            ledgerTerm(q, p, true, chosen, row.codes.first(), true);
            const auto r = oneRow(charges, ledgerTr, q);
            addAmounts(s, r);
            if (r.size() >= 9)
                addAreaResidents(s, {r[6], r[7], r[8]});
            break;
        }
        case HouseKind::AllHouses:
            // Passes no house, so these rows cover the whole ledger even when the form is run for
            // a single house.
            addAmounts(s, oneRow(charges, ledgerTr, amountsQuery(p, row.codes, std::nullopt)));
            addAreaResidents(s, oneRow(charges, ledgerTr, areaResidentsQuery(p, row.codes, std::nullopt)));
            break;
        default:
            for (int house : column(main, mainTr, houseListQuery(row.houses, p.houseId))) {
                addAmounts(s, oneRow(charges, ledgerTr, amountsQuery(p, row.codes, house)));
                addAreaResidents(s, oneRow(charges, ledgerTr, areaResidentsQuery(p, row.codes, house)));
            }
            break;
        }
        putRow(form, row.row, s);
    }
    ledgerTr.commit();
    mainTr.commit();
}

namespace {

// Exact sums of one group of ledger lines.
struct Sums {
    enum { ToPay, Paid, Benefit, BenefitPer, Subsidy, SubsidyPer, Opening, Permanent, Temporary, Area, Count };
    Decimal v[Count];
    Sums &operator+=(const Sums &o)
    {
        for (int i = 0; i < Count; ++i)
            v[i] += o.v[i];
        return *this;
    }
    double d(int i) const { return v[i].toDouble(); }
};

// Stands for a null house or code in the hash keys. Such lines then match no listed house or code,
// just as "=" never matches null in SQL, but still count in the totals taken without that
// condition.
constexpr int kNoKey = std::numeric_limits<int>::min();

int keyOf(const fb::Value &v) { return v.isNull() ? kNoKey : int(v.toInt()); }

void readRows(fb::Database &db, fb::Transaction &tr, const SqlPart &part,
              const std::function<void(const QVector<fb::Value> &)> &onRow)
{
    fb::Query q(&db, &tr);
    q.setSql(part.sql);
    for (int i = 0; i < part.params.size(); ++i)
        q.setParam(i, part.params[i]);
    q.openEach(onRow);
}

// The whole-account lines of the range.
void rangeWhere(SqlPart &q, const RunParameters &p)
{
    q.sql += QStringLiteral(" where (KOPLATE_SETTINGS_YEAR*12+KOPLATE_SETTINGS_MONTH between ? and ?)"
                            " and (KOPLATE_DOLI_ID< ?) and (KOPLATE_SPRAVKI_ID< ?) and (KOPLATE_STAVKIPER_ID< ?) ");
    // Five values for five placeholders, in text order. Anything with placeholders earlier in the
    // statement must have added its parameters before this call.
    q.params << p.fromIndex() << p.toIndex() << 1 << 1 << 1;
}

// The row of sheet 3 (its index in form22Rows) a service code's area and
// residents go to, as a CASE over bound codes; rows sharing codes take the
// first of them (the house lists tell them apart).
SqlPart rowCase()
{
    SqlPart q;
    q.sql = QStringLiteral(" case");
    // A code is placed only once, because a CASE stops at its first match anyway. Index 1 becomes
    // "in (?,?,?) then 1" for codes 2, 48 and 45; index 2 has the same codes, gets no branch and
    // is resolved by sharedRow.
    QList<int> seen;
    const auto &rows = form22Rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].houses == HouseKind::Chosen)
            continue;
        QStringList marks;
        for (int code : rows[i].codes)
            if (!seen.contains(code)) {
                seen << code;
                marks << QStringLiteral("?");
                q.params << code;
            }
        if (marks.isEmpty())
            continue;
        q.sql += QStringLiteral(" when KOPLATE_USLUGS_ID_GCJS in (%1) then %2").arg(marks.join(u','), QString::number(i));
    }
    q.sql += QStringLiteral(" else -1 end ");
    return q;
}

// The index in form22Rows of the first row with the same codes as row i.
int sharedRow(int i)
{
    // Leads a row to the index under which rowCase filed its codes: 2 gives 1 and 8 gives 7, while
    // a row with codes of its own gives itself.
    const auto &rows = form22Rows();
    for (int j = 0; j < i; ++j)
        if (rows[j].codes == rows[i].codes && rows[j].houses != HouseKind::Chosen)
            return j;
    return i;
}

} // namespace

// Reads the ledger once by house and code for the amounts and twice for the distinct accounts,
// then builds each cell from the hashes. Only the house lists are still queried row by row.
void fillForm22(FilledForm &form, const RunParameters &p, fb::Database &main, fb::Database &charges)
{
    fb::Transaction mainTr(&main, readSnapshotParams());
    fb::Transaction ledgerTr(&charges, readSnapshotParams());

    // Sums by house and service code.
    QHash<QPair<int, int>, Sums> byHouseCode;
    {
        SqlPart q;
        q.sql = QStringLiteral(
            " select KOPLATE_ADRES_NPP, KOPLATE_USLUGS_ID_GCJS, sum(KOPLATE_SUMM_USLUG), sum(KOPLATE_OPLAT_OPLAT),"
            " sum(KOPLATE_LGPOTERIFULL), sum(KOPLATE_LGPOTERIFULLPER), sum(KOPLATE_SUBSID_NACH), sum(KOPLATE_SUBSIDPER),"
            " sum(KOPLATE_SALDO_IN), sum(KOPLATE_LS_KPROG), sum(KOPLATE_LS_KVPROG), sum(KOPLATE_LS_OP)"
            " from T_KOPLATE");
        rangeWhere(q, p);
        q.sql += QStringLiteral(" group by KOPLATE_ADRES_NPP, KOPLATE_USLUGS_ID_GCJS");
        readRows(charges, ledgerTr, q, [&](const QVector<fb::Value> &r) {
            Sums s;
            // The values start at position 2, after house and code. A sum over nothing but nulls
            // is itself null and is taken as zero.
            for (int i = 0; i < Sums::Count; ++i)
                s.v[i] = r[2 + i].isNull() ? Decimal() : r[2 + i].toDecimal();
            byHouseCode[{keyOf(r[0]), keyOf(r[1])}] += s;
        });
    }
    // Distinct accounts (number, residents, area) by house and row, and by row.
    QHash<QPair<int, int>, Sums> distinctByHouseRow;
    QHash<int, Sums> distinctByRow;
    {
        const SqlPart rc = rowCase();
        // The second pass is needed because the per-house figures cannot simply be added up: an
        // account with lines in two houses is distinct in each, but must count once in a row over
        // all houses.
        for (bool byHouse : {true, false}) {
            SqlPart q;
            q.sql = byHouse ? QStringLiteral(" select ADRES, ROWNO,") : QStringLiteral(" select -1, ROWNO,");
            q.sql += QStringLiteral(" sum(KPROG), sum(KVPROG), sum(OP) from ( select distinct ");
            if (byHouse)
                q.sql += QStringLiteral(" KOPLATE_ADRES_NPP as ADRES,");
            q.sql += rc.sql + QStringLiteral(" as ROWNO, KOPLATE_LS_NOMLS, KOPLATE_LS_KPROG as KPROG,"
                                             " KOPLATE_LS_KVPROG as KVPROG, KOPLATE_LS_OP as OP from T_KOPLATE");
            // The CASE stands in the select list, ahead of the where clause, so its codes have to
            // be added before the values of rangeWhere.
            q.params += rc.params;
            rangeWhere(q, p);
            q.sql += QStringLiteral(" ) group by ") + (byHouse ? QStringLiteral("ADRES, ROWNO") : QStringLiteral("ROWNO"));
            readRows(charges, ledgerTr, q, [&](const QVector<fb::Value> &r) {
                const int row = int(r[1].toInt());
                // Row -1 gathers the lines whose code belongs to none of the rows in the CASE.
                if (row < 0)
                    return;
                Sums s;
                s.v[Sums::Permanent] = r[2].isNull() ? Decimal() : r[2].toDecimal();
                s.v[Sums::Temporary] = r[3].isNull() ? Decimal() : r[3].toDecimal();
                s.v[Sums::Area] = r[4].isNull() ? Decimal() : r[4].toDecimal();
                // Plain assignment is enough, as group by returns one row per key.
                if (byHouse)
                    distinctByHouseRow[{keyOf(r[0]), row}] = s;
                else
                    distinctByRow[row] = s;
            });
        }
    }
    ledgerTr.commit();

    // The exact sum of the lines of some codes, in one house or in all.
    const auto sumOf = [&](const QList<int> &codes, const std::optional<int> &house) {
        Sums s;
        for (auto it = byHouseCode.cbegin(); it != byHouseCode.cend(); ++it)
            if ((!house || it.key().first == *house) && (codes.isEmpty() || codes.contains(it.key().second)))
                s += it.value();
        return s;
    };
    const auto addAmountsOf = [](RowSums &rs, const Sums &s) {
        rs.toPay += s.d(Sums::ToPay);
        rs.paid += s.d(Sums::Paid);
        rs.benefits += s.d(Sums::Benefit);
        rs.benefits += s.d(Sums::BenefitPer);
        rs.subsidies += s.d(Sums::Subsidy);
        rs.subsidies += s.d(Sums::SubsidyPer);
    };
    const auto addAreaOf = [](RowSums &rs, const Sums &s) {
        rs.area += s.d(Sums::Area);
        rs.residents += s.v[Sums::Permanent].wholePart() + s.v[Sums::Temporary].wholePart();
    };
    const std::optional<int> chosen = p.allHouses() ? std::nullopt : std::optional<int>(p.houseId);

    form.selectSheet(2);
    const Sums all = sumOf({}, chosen);
    form.putNumber(29, 49, thousands(all.d(Sums::Paid)));
    form.putNumber(49, 49, thousands(all.d(Sums::Benefit) + all.d(Sums::BenefitPer) + all.d(Sums::Subsidy)
                                     + all.d(Sums::SubsidyPer)));
    form.putNumber(60, 49, thousands(all.d(Sums::Opening)));

    form.selectSheet(3);
    const auto &rows = form22Rows();
    for (int i = 0; i < rows.size(); ++i) {
        const Form22Row &row = rows[i];
        RowSums rs;
        switch (row.houses) {
        // Area and residents come from the plain line sums here, not from the distinct ones, since
        // rowCase leaves this row out.
        case HouseKind::Chosen: {
            const Sums s = sumOf(row.codes, chosen);
            addAmountsOf(rs, s);
            addAreaOf(rs, s);
            break;
        }
        case HouseKind::AllHouses:
            addAmountsOf(rs, sumOf(row.codes, std::nullopt));
            // value() gives zero sums for a row without any ledger lines, so the row is still
            // written.
            addAreaOf(rs, distinctByRow.value(sharedRow(i)));
            break;
        default:
            // Amounts are picked by the row's own codes, but the distinct figures are stored under
            // the shared index. Row 40, at index 2, therefore reads index 1, and its house list
            // keeps it apart from row 38.
            for (int house : column(main, mainTr, houseListQuery(row.houses, p.houseId))) {
                addAmountsOf(rs, sumOf(row.codes, house));
                addAreaOf(rs, distinctByHouseRow.value({house, sharedRow(i)}));
            }
            break;
        }
        putRow(form, row.row, rs);
    }
    mainTr.commit();
}

void runForm22()
{
    // The waiting accounts rebuilt before the form reads the ledger.
    if (!billing::ledgerReadyToRead())
        return;
    // The callback runs with the parameters handed to it by the form runner. The order of the
    // databases matters: house lists come from IBDatabase1, ledger lines from IBDatabaseNach.
    RunStatisticsForm(form22Layout(), [](FilledForm &form, const RunParameters &p) {
        fillForm22(form, p, app().IBDatabase1, app().IBDatabaseNach);
    });
}

void registerForm22()
{
    windows::registerAction(QStringLiteral("N221"), [] { runForm22(); });
}

} // namespace statforms
