#include "form22.h"

#include "shell/appcontext.h"
#include "shell/windowregistry.h"

namespace statforms {

using selections::SqlPart;

namespace {

// A snapshot that reads only: every figure of one form comes from the same
// state of the ledger.
QStringList snapshotParams()
{
    return {QStringLiteral("concurrency"), QStringLiteral("read"), QStringLiteral("nowait")};
}

void line(SqlPart &q, const QString &text)
{
    q.sql += text + u'\n';
}

void condition(SqlPart &q, const QString &prefix, qint64 n)
{
    conditionLine(q, prefix, n);
    q.sql += u'\n';
}

// Runs a query that returns one row (or none) and hands over its fields.
QVector<fb::Value> oneRow(fb::Database &db, fb::Transaction &tr, const SqlPart &part)
{
    fb::Query q(&db, &tr);
    q.setSql(part.sql);
    for (int i = 0; i < part.params.size(); ++i)
        q.setParam(i, part.params[i]);
    q.open();
    QVector<fb::Value> row;
    if (!q.eof())
        row = q.rows().first();
    q.close();
    return row;
}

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
    SqlPart q;
    line(q, QStringLiteral(" select "));
    for (const QString &l : sumLines)
        line(q, l);
    line(q, QStringLiteral(" from "));
    line(q, QStringLiteral(" T_KOPLATE "));
    line(q, QStringLiteral(" where "));
    return q;
}

// Adds the sums of an amounts row (to pay, paid, benefits, subsidies).
void addAmounts(RowSums &s, const QVector<fb::Value> &r)
{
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
    s.area += r[2].toDouble();
    s.residents += r[0].toInt() + r[1].toInt();
}

} // namespace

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

const QList<int> &form22Columns()
{
    static const QList<int> cols{42, 57, 71, 88, 146, 157};
    return cols;
}

void ledgerTerm(SqlPart &q, const RunParameters &p, bool first, std::optional<int> house, std::optional<int> code,
                bool serviceFirst)
{
    // The range as year × 12 + month, so that a range over a new year keeps
    // its middle months.
    condition(q, first ? QStringLiteral(" (KOPLATE_SETTINGS_YEAR*12+KOPLATE_SETTINGS_MONTH>= ")
                       : QStringLiteral(" or (KOPLATE_SETTINGS_YEAR*12+KOPLATE_SETTINGS_MONTH>= "),
              p.fromIndex());
    condition(q, QStringLiteral(" and (KOPLATE_SETTINGS_YEAR*12+KOPLATE_SETTINGS_MONTH<= "), p.toIndex());
    condition(q, QStringLiteral(" and (KOPLATE_DOLI_ID< "), 1);
    condition(q, QStringLiteral(" and (KOPLATE_SPRAVKI_ID< "), 1);
    condition(q, QStringLiteral(" and (KOPLATE_STAVKIPER_ID< "), 1);
    const auto houseLine = [&] {
        if (house)
            condition(q, QStringLiteral(" and (KOPLATE_ADRES_NPP= "), *house);
    };
    const auto serviceLine = [&] {
        if (code)
            condition(q, QStringLiteral(" and (KOPLATE_USLUGS_ID_GCJS= "), *code);
    };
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
    for (int i = 0; i < codes.size(); ++i)
        ledgerTerm(q, p, i == 0, house, codes[i]);
    return q;
}

SqlPart areaResidentsQuery(const RunParameters &p, const QList<int> &codes, std::optional<int> house)
{
    SqlPart q;
    line(q, QStringLiteral(" select "));
    line(q, QStringLiteral(" sum(KOPLATE_LS_KPROG) as KOPLATE_LS_KPROG,  sum(KOPLATE_LS_KVPROG) as KOPLATE_LS_KVPROG,"));
    line(q, QStringLiteral(" sum(KOPLATE_LS_OP) as KOPLATE_LS_OP"));
    line(q, QStringLiteral(" from "));
    line(q, QStringLiteral(" ( "));
    line(q, QStringLiteral(" select "));
    line(q, QStringLiteral(" distinct T_KOPLATE.koplate_ls_nomls,KOPLATE_LS_KPROG,KOPLATE_LS_KVPROG,"));
    line(q, QStringLiteral(" KOPLATE_LS_OP"));
    line(q, QStringLiteral(" from "));
    line(q, QStringLiteral(" T_KOPLATE "));
    line(q, QStringLiteral(" where "));
    for (int i = 0; i < codes.size(); ++i)
        ledgerTerm(q, p, i == 0, house, codes[i]);
    line(q, QStringLiteral(" ) "));
    return q;
}

SqlPart houseListQuery(HouseKind kind, int houseId)
{
    SqlPart q;
    line(q, QStringLiteral(" select "));
    const bool stove = kind == HouseKind::StoveCode1 || kind == HouseKind::StoveCode2;
    line(q, stove ? QStringLiteral(" T_ADRES.ADRES_NPP,PLITA_ID ") : QStringLiteral(" T_ADRES.ADRES_NPP "));
    line(q, QStringLiteral(" from "));
    line(q, QStringLiteral(" T_ADRES "));
    if (stove)
        line(q, QStringLiteral(" left join S_PLITA on (ADRES_PLITA_ID=PLITA_NPP) "));
    line(q, QStringLiteral(" where "));
    // A count that was never entered is no chute or no lift, so every house
    // lands in one of the two rows.
    switch (kind) {
    case HouseKind::ChuteAndLift:
        condition(q, QStringLiteral(" (coalesce(ADRES_MUSPROV,0)> "), 0);
        condition(q, QStringLiteral(" and (coalesce(ADRES_LIFT,0)> "), 0);
        break;
    case HouseKind::NoChuteOrLift:
        condition(q, QStringLiteral(" ((coalesce(ADRES_MUSPROV,0)<= "), 0);
        condition(q, QStringLiteral(" and (coalesce(ADRES_LIFT,0)<= "), 0);
        condition(q, QStringLiteral(" or (coalesce(ADRES_MUSPROV,0)<= "), 0);
        condition(q, QStringLiteral(" and (coalesce(ADRES_LIFT,0)> "), 0);
        condition(q, QStringLiteral(" or (coalesce(ADRES_MUSPROV,0)> "), 0);
        condition(q, QStringLiteral(" and (coalesce(ADRES_LIFT,0)<= "), 0);
        line(q, QStringLiteral(" ) "));
        break;
    case HouseKind::StoveCode1:
    case HouseKind::StoveCode2:
        condition(q, QStringLiteral(" (PLITA_ID= "), kind == HouseKind::StoveCode1 ? 1 : 2);
        break;
    default:
        break;
    }
    if (houseId != -1)
        condition(q, QStringLiteral(" and (ADRES_NPP= "), houseId);
    line(q, QStringLiteral(" order by T_ADRES.ADRES_NPP "));
    return q;
}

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

void fillForm22(FilledForm &form, const RunParameters &p, fb::Database &main, fb::Database &charges)
{
    fb::Transaction mainTr(&main, snapshotParams());
    fb::Transaction ledgerTr(&charges, snapshotParams());
    const std::optional<int> chosen = p.allHouses() ? std::nullopt : std::optional<int>(p.houseId);

    // Sheet 2: the totals of every service.
    form.selectSheet(2);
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

void runForm22()
{
    RunStatisticsForm(form22Layout(), [](FilledForm &form, const RunParameters &p) {
        fillForm22(form, p, app().IBDatabase1, app().IBDatabaseNach);
    });
}

void registerForm22()
{
    windows::registerAction(QStringLiteral("N221"), [] { runForm22(); });
}

} // namespace statforms
