/*
 * Fills sheets 2 and 3 of the form from sum queries over T_PLGOT, one query for each cell. The
 * table functions cross rows with columns into BenefitLossCellSpec lists, benefitLossQuery turns
 * one spec into SQL with its values bound in text order, and benefitLossCell runs it and writes
 * the result. A spec holds only a row and a column, so fillForm26 must select the sheet before it
 * runs a group of cells. runForm26 passes that fill step to RunStatisticsForm, which asks for the
 * period and writes the workbook.
 */
#include "form26.h"

#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

namespace statforms {

using selections::SqlPart;

namespace {

// The Count cells name one of these two as their single field; benefitLossCell writes only the
// first value of a count query.
const QString kVsegochel = QStringLiteral("PLGOT_VSEGOCHEL");
const QString kVladelcev = QStringLiteral("PLGOT_VLADELCEV");

// The select lines of the ten amount fields, as the form has always listed
// them.
const QStringList &allAmountLines()
{
    // Seven lines carry the ten fields with their commas already in place, so only the last line
    // ends without one. The field order must stay that of lossAmountFields, because results are
    // read by position.
    static const QStringList l{
        QStringLiteral(" sum(T_PLGOT.PLGOT_SODREMONJIL) as PLGOT_SODREMONJIL,  sum(T_PLGOT.PLGOT_SODREMONJILIZL) as PLGOT_SODREMONJILIZL,  "),
        QStringLiteral(" sum(T_PLGOT.PLGOT_OTOPLENIE) as PLGOT_OTOPLENIE, sum(T_PLGOT.PLGOT_OTOPLENIEIZL) as PLGOT_OTOPLENIEIZL,  "),
        QStringLiteral(" sum(T_PLGOT.PLGOT_VODOSNABHOT) as PLGOT_VODOSNABHOT,  "),
        QStringLiteral(" sum(T_PLGOT.PLGOT_VODOSNABCOLD) as PLGOT_VODOSNABCOLD,  "),
        QStringLiteral(" sum(T_PLGOT.PLGOT_VODOOTV) as PLGOT_VODOOTV,  "),
        QStringLiteral(" sum(T_PLGOT.PLGOT_GAZ) as PLGOT_GAZ,  "),
        QStringLiteral(" sum(T_PLGOT.PLGOT_ELECTRO) as PLGOT_ELECTRO, sum(T_PLGOT.PLGOT_PODOGREV) as PLGOT_PODOGREV  "),
    };
    return l;
}

void selectLines(SqlPart &q, const QStringList &fields)
{
    // The lists are compared by content and order: the full amount list takes the fixed lines, and
    // any other list is composed below.
    if (fields == lossAmountFields()) {
        for (const QString &l : allAmountLines())
            appendLine(q, l);
        return;
    }
    // Each field but the last is followed by a comma: of two fields, i = 0 gets one and i = 1 does
    // not.
    for (int i = 0; i < fields.size(); ++i)
        appendLine(q, QStringLiteral(" sum(T_PLGOT.%1) as %1%2 ").arg(fields[i], i + 1 < fields.size() ? QStringLiteral(",") : QString()));
}

// Opens a term. SQL binds "and" tighter than "or", so a period clause and the filters after it
// form one alternative without outer brackets. Only the first term may omit the "or". For month 11
// of 2023 to month 2 of 2024 the range bounds are 24287 and 24290, which takes in 24288 and 24289
// between them.
void periodLines(SqlPart &q, PeriodClause period, bool first, const RunParameters &p)
{
    if (period == PeriodClause::LastMonth) {
        appendCondition(q, first ? QStringLiteral(" (PLGOT_SETTINGS_MONTH= ") : QStringLiteral(" or (PLGOT_SETTINGS_MONTH= "),
                  p.monthTo);
        appendCondition(q, QStringLiteral(" and (PLGOT_SETTINGS_YEAR= "), p.yearTo);
        return;
    }
    // The range as year × 12 + month, so that a range over a new year keeps
    // its middle months.
    appendCondition(q, first ? QStringLiteral(" (PLGOT_SETTINGS_YEAR*12+PLGOT_SETTINGS_MONTH>= ")
                       : QStringLiteral(" or (PLGOT_SETTINGS_YEAR*12+PLGOT_SETTINGS_MONTH>= "),
              p.fromIndex());
    appendCondition(q, QStringLiteral(" and (PLGOT_SETTINGS_YEAR*12+PLGOT_SETTINGS_MONTH<= "), p.toIndex());
}

// Each line begins with "and", so it must follow a period clause. A column name cannot be a bound
// value and goes into the SQL text; the amount kinds bind a fixed 0 and do not read f.value.
void filterLine(SqlPart &q, const CellFilter &f)
{
    switch (f.kind) {
    case CellFilter::CodeEquals: appendCondition(q, QStringLiteral(" and (PLGOT_KODLG_GCGS= "), f.value); break;
    case CellFilter::CodeNotEquals: appendCondition(q, QStringLiteral(" and (PLGOT_KODLG_GCGS<> "), f.value); break;
    case CellFilter::LevelEquals: appendCondition(q, QStringLiteral(" and (PLGOT_FEDMUNIC= "), f.value); break;
    case CellFilter::LevelAbove: appendCondition(q, QStringLiteral(" and (PLGOT_FEDMUNIC> "), f.value); break;
    case CellFilter::AmountAbove: appendCondition(q, QStringLiteral(" and (%1> ").arg(f.column), 0); break;
    case CellFilter::AmountAtLeast: appendCondition(q, QStringLiteral(" and (%1>= ").arg(f.column), 0); break;
    }
}

CellFilter code(int c) { return {CellFilter::CodeEquals, QString(), c}; }
CellFilter notCode(int c) { return {CellFilter::CodeNotEquals, QString(), c}; }
CellFilter above(const QString &column) { return {CellFilter::AmountAbove, column, 0}; }
CellFilter atLeast(const QString &column) { return {CellFilter::AmountAtLeast, column, 0}; }

} // namespace

// The order is a contract: it matches the fixed select lines, and selectLines recognises the full
// list by it.
const QStringList &lossAmountFields()
{
    static const QStringList f{
        QStringLiteral("PLGOT_SODREMONJIL"), QStringLiteral("PLGOT_SODREMONJILIZL"), QStringLiteral("PLGOT_OTOPLENIE"),
        QStringLiteral("PLGOT_OTOPLENIEIZL"), QStringLiteral("PLGOT_VODOSNABHOT"), QStringLiteral("PLGOT_VODOSNABCOLD"),
        QStringLiteral("PLGOT_VODOOTV"), QStringLiteral("PLGOT_GAZ"), QStringLiteral("PLGOT_ELECTRO"),
        QStringLiteral("PLGOT_PODOGREV"),
    };
    return f;
}

// ------------------------------------------------------------ the tables

const QList<RecipientColumn> &recipientColumns()
{
    // Two services in one column become alternatives of one query, so a table row with both
    // amounts above 0 still adds its count once. The counts take the last month alone, since a sum
    // over several months would add every month's count together.
    static const QList<RecipientColumn> c{
        {50, CellKind::Count, {kVsegochel}, PeriodClause::LastMonth, {QStringLiteral("PLGOT_SODREMONJIL"), QStringLiteral("PLGOT_SODREMONJILIZL")}},
        {58, CellKind::Count, {kVsegochel}, PeriodClause::LastMonth, {QStringLiteral("PLGOT_OTOPLENIE"), QStringLiteral("PLGOT_OTOPLENIEIZL")}},
        {66, CellKind::Count, {kVsegochel}, PeriodClause::LastMonth, {QStringLiteral("PLGOT_VODOSNABHOT"), QStringLiteral("PLGOT_PODOGREV")}},
        {74, CellKind::Count, {kVsegochel}, PeriodClause::LastMonth, {QStringLiteral("PLGOT_VODOSNABCOLD")}},
        {82, CellKind::Count, {kVsegochel}, PeriodClause::LastMonth, {QStringLiteral("PLGOT_VODOOTV")}},
        {91, CellKind::Count, {kVsegochel}, PeriodClause::LastMonth, {QStringLiteral("PLGOT_GAZ")}},
        {100, CellKind::Count, {kVsegochel}, PeriodClause::LastMonth, {QStringLiteral("PLGOT_ELECTRO")}},
        {109, CellKind::Count, {kVladelcev}, PeriodClause::LastMonth, {}},
        {124, CellKind::Amount, lossAmountFields(), PeriodClause::WholePeriod, {}},
    };
    return c;
}

const QList<RecipientRow> &recipientRows()
{
    const auto category = [](int row, QList<int> codes) {
        RecipientRow r;
        r.row = row;
        r.codes = std::move(codes);
        return r;
    };
    // The level value is 0 for both complement rows and only the comparison differs: row 27 takes
    // level = 0 and row 35 takes level > 0.
    const auto complement = [](int row, CellFilter::Kind level) {
        RecipientRow r;
        r.row = row;
        r.complement = true;
        r.level = {level, QString(), 0};
        return r;
    };
    // Each of the 33 codes stands in one category, so no table row counts in two of them. A code
    // added to a category also leaves the complement rows, because their exclusions are gathered
    // from this table.
    static const QList<RecipientRow> r{
        category(15, {88, 80, 81, 82}),
        category(17, {5, 87}),
        category(18, {14}),
        category(19, {11}),
        category(20, {16, 17, 18, 19, 24, 25, 26}),
        category(21, {70, 72, 83, 84, 85}),
        category(23, {1}),
        category(24, {3}),
        category(25, {41, 42, 44, 50, 51, 55}),
        category(26, {33}),
        complement(27, CellFilter::LevelEquals), // level 0
        category(29, {67, 68}),
        category(31, {38}),
        category(32, {63}),
        complement(35, CellFilter::LevelAbove), // level above 0
    };
    return r;
}

QList<int> categoryCodes()
{
    QList<int> codes;
    // Complement rows have no codes and add nothing here.
    for (const RecipientRow &r : recipientRows())
        codes += r.codes;
    return codes;
}

// Crosses every row with every column, row by row. A category cell gets one term for each pair of
// service and code, a complement cell one term for each service.
QList<BenefitLossCellSpec> recipientsTableCells()
{
    const QList<int> excluded = categoryCodes();
    QList<BenefitLossCellSpec> cells;
    for (const RecipientRow &row : recipientRows())
        for (const RecipientColumn &col : recipientColumns()) {
            BenefitLossCellSpec c{{row.row, col.col}, col.kind, col.fields, col.period, {}};
            // A column without a service condition is one pass with none.
            const QStringList services = col.services.isEmpty() ? QStringList{QString()} : col.services;
            for (const QString &service : services) {
                // The exclusions must stay together in one term: joined by "or", two different
                // exclusions would let every code through. Row 27, column 50 gives two terms, each
                // binding 2 period values, the level, the service threshold and 33 codes, 74
                // values in all. A null code passes neither "=" nor "<>", so such a row counts
                // nowhere in this table.
                if (row.complement) {
                    CellTerm t{row.level};
                    if (!service.isEmpty())
                        t << above(service);
                    for (int e : excluded)
                        t << notCode(e);
                    c.terms << t;
                    continue;
                }
                // Row 15, column 50 has two services and four codes, hence eight terms.
                for (int k : row.codes) {
                    CellTerm t{code(k)};
                    if (!service.isEmpty())
                        t << above(service);
                    c.terms << t;
                }
            }
            cells << c;
        }
    return cells;
}

QList<BenefitLossCellSpec> holdersAndLossesCells()
{
    QList<BenefitLossCellSpec> cells;
    // Holders of the last month and losses of the whole period, by code.
    for (auto [row, k] : {std::pair{43, 58}, {44, 1}, {45, 3}}) {
        cells << BenefitLossCellSpec{{row, 54}, CellKind::Count, {kVladelcev}, PeriodClause::LastMonth, {{code(k)}}};
        cells << BenefitLossCellSpec{{row, 89}, CellKind::Amount, lossAmountFields(), PeriodClause::WholePeriod, {{code(k)}}};
    }
    // Losses of the whole period by level of support and service group: a
    // row counts when either of its group's condition columns is not negative.
    struct Group {
        int col;
        QStringList fields;
    };
    static const QList<Group> groups{
        {54, {QStringLiteral("PLGOT_SODREMONJIL"), QStringLiteral("PLGOT_SODREMONJILIZL")}},
        {74, {QStringLiteral("PLGOT_OTOPLENIE"), QStringLiteral("PLGOT_OTOPLENIEIZL")}},
        {90, {QStringLiteral("PLGOT_VODOSNABHOT"), QStringLiteral("PLGOT_PODOGREV")}},
        {105, {QStringLiteral("PLGOT_VODOSNABCOLD")}},
        {120, {QStringLiteral("PLGOT_VODOOTV")}},
        {136, {QStringLiteral("PLGOT_GAZ")}},
        {152, {QStringLiteral("PLGOT_ELECTRO")}},
    };
    for (auto [row, level] : {std::pair{57, 0}, {59, 1}, {60, 2}})
        for (const Group &g : groups) {
            BenefitLossCellSpec c{{row, g.col}, CellKind::Amount, g.fields, PeriodClause::WholePeriod, {}};
            // One term per field makes the conditions alternatives. A table row that passes on one
            // field adds its amounts in both, and one whose group fields are all null is left out.
            for (const QString &f : g.fields)
                c.terms << CellTerm{{CellFilter::LevelEquals, QString(), level}, atLeast(f)};
            cells << c;
        }
    return cells;
}

QList<BenefitLossCellSpec> signatureSheetTotals()
{
    // An empty CellTerm is one term with no filters, so the period clause alone selects the rows.
    // An empty term list would instead leave "where" with nothing after it.
    return {
        {{2, 20}, CellKind::Count, {kVsegochel}, PeriodClause::LastMonth, {CellTerm{}}},
        {{3, 63}, CellKind::Count, {kVladelcev}, PeriodClause::LastMonth, {CellTerm{}}},
    };
}

// ------------------------------------------------------------ the evaluator

SqlPart benefitLossQuery(const BenefitLossCellSpec &cell, const RunParameters &p)
{
    SqlPart q;
    appendLine(q, QStringLiteral(" select "));
    selectLines(q, cell.fields);
    appendLine(q, QStringLiteral(" from "));
    appendLine(q, QStringLiteral(" T_PLGOT "));
    appendLine(q, QStringLiteral(" where "));
    // The spec must have at least one term. Text and values grow together here, so the n-th "?"
    // always belongs to the n-th value.
    for (int i = 0; i < cell.terms.size(); ++i) {
        periodLines(q, cell.period, i == 0, p);
        for (const CellFilter &f : cell.terms[i])
            filterLine(q, f);
    }
    return q;
}

void benefitLossCell(FilledForm &form, const BenefitLossCellSpec &cell, const RunParameters &p, fb::Database &charges,
                     fb::Transaction &tr)
{
    const SqlPart part = benefitLossQuery(cell, p);
    fb::Query q(&charges, &tr);
    q.setSql(part.sql);
    for (int i = 0; i < part.params.size(); ++i)
        q.setParam(i, part.params[i]);
    q.open();
    // A sum without "group by" gives one row even when nothing matches, so this exit is not the
    // ordinary case of a period without data.
    if (q.eof()) {
        q.close();
        return;
    }
    // Copied out before the query is closed, so the values can be used afterwards.
    const QVector<fb::Value> row = q.rows().first();
    q.close();
    if (cell.kind == CellKind::Count) {
        form.putInteger(cell.target.row, cell.target.col, qint32(row.value(0).toInt()));
        return;
    }
    // Read by position, in the order selectLines wrote the fields. They are passed on unrounded,
    // so that rounding happens once, on the total in thousands.
    QList<double> fields;
    for (int i = 0; i < cell.fields.size(); ++i)
        fields << row.value(i).toDouble(); // a null sum reads as 0
    form.putNumber(cell.target.row, cell.target.col, thousandsOfFields(fields));
}

void fillForm26(FilledForm &form, const RunParameters &p, fb::Database &charges)
{
    // All cells share this transaction, so the counts and amounts on both sheets come from the
    // same state of the data.
    fb::Transaction tr(&charges, readSnapshotParams());
    form.selectSheet(2);
    for (const BenefitLossCellSpec &c : recipientsTableCells())
        benefitLossCell(form, c, p, charges, tr);
    for (const BenefitLossCellSpec &c : holdersAndLossesCells())
        benefitLossCell(form, c, p, charges, tr);
    form.selectSheet(3);
    for (const BenefitLossCellSpec &c : signatureSheetTotals())
        benefitLossCell(form, c, p, charges, tr);
    tr.commit();
}

// ------------------------------------------------------------ the command

const StatisticsFormLayout &form26Layout()
{
    // Built once, on first use. The okved, okato, okogu, okopf and okfs positions are not set
    // here; writeTitle writes a position only when its row is above 0.
    static const StatisticsFormLayout l = [] {
        StatisticsFormLayout x;
        x.command = QStringLiteral("Форма 26-жкх");
        x.templateName = QStringLiteral("26jkh.xlsx");
        x.outputStem = QStringLiteral("26jkh_");
        x.periodFrom = {11, 74};
        x.periodTo = {11, 75};
        x.yearDigits = {11, 92};
        x.name = {19, 48};
        x.address = {21, 19};
        x.okpo = {26, 19};
        x.oktmo = {26, 53};
        // These two cells are written by writeSignature after the fill step, so they lie on sheet
        // 3, not on the title sheet.
        x.director = {13, 26};
        x.telephone = {19, 26};
        x.sheetCount = 3;
        return x;
    }();
    return l;
}

void runForm26()
{
    // The figures come from stored loss runs, so a period or house without a run adds nothing to
    // the sums and the form itself gives no sign of it.
    msg::warning(QStringLiteral("Внимание! Для корректной работы отчета НЕОБХОДИМО СФОРМИРОВАТЬ ОТЧЕТЫ ПО ПОТЕРЯМ ОТ "
                                "ЛЬГОТ ЗА ВСЕ ПЕРИОДЫ, КОТОРЫЕ ДОЛЖНЫ ПОПАСТЬ В ФОРМУ 26-ЖКХ. ОТЧЕТЫ ПО ПОТЕРЯМ ДОЛЖЕНЫ "
                                "БЫТЬ СФОРМИРОВАНЫ ЦЕЛИКОМ ПО ВСЕМ ДОМАМ!"));
    msg::warning(QStringLiteral("Внимание! Для корректной работы отчета НЕОБХОДИМО корректно заполнить реквизит ЧЬЯ "
                                "ПОДДЕРЖКА (Федер, субъекта,местная) для всех начисляемых льгот в справочнике льгот.!"));
    // The charges database is bound in here, because RunStatisticsForm hands a fill step only the
    // form and the parameters.
    RunStatisticsForm(form26Layout(),
                      [](FilledForm &form, const RunParameters &p) { fillForm26(form, p, app().IBDatabaseNach); });
}

void registerForm26()
{
    windows::registerAction(QStringLiteral("N261"), [] { runForm26(); });
}

} // namespace statforms
