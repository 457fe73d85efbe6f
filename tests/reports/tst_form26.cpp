// Form 26-ЖКХ: the composed cell queries, the figures of a small table of
// benefit losses that shows each rule, the amounts' rounding, and the
// command from its warnings to the workbook read back.
#include "statformsfixture.h"

#include "platform/messages.h"
#include "platform/office.h"
#include "reports/statforms/form26.h"
#include "reports/statforms/statform.h"

#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace fixture;
using namespace statforms;
using namespace statformsfixture;

namespace {

// The command tests compare this text and the next with the shown boxes character by character, so
// a change in the command's wording, even of a space or a comma, has to be made here too.
const QString kWarning1 = QStringLiteral(
    "Внимание! Для корректной работы отчета НЕОБХОДИМО СФОРМИРОВАТЬ ОТЧЕТЫ ПО ПОТЕРЯМ ОТ ЛЬГОТ ЗА ВСЕ ПЕРИОДЫ, КОТОРЫЕ "
    "ДОЛЖНЫ ПОПАСТЬ В ФОРМУ 26-ЖКХ. ОТЧЕТЫ ПО ПОТЕРЯМ ДОЛЖЕНЫ БЫТЬ СФОРМИРОВАНЫ ЦЕЛИКОМ ПО ВСЕМ ДОМАМ!");
const QString kWarning2 = QStringLiteral(
    "Внимание! Для корректной работы отчета НЕОБХОДИМО корректно заполнить реквизит ЧЬЯ ПОДДЕРЖКА (Федер, "
    "субъекта,местная) для всех начисляемых льгот в справочнике льгот.!");

// One row of T_PLGOT: its period, code and level, its counts and the
// amounts named (the others 0).
struct Loss {
    // Tests fill this by position: month, year, code, level, persons, holders, amounts. Months
    // count from 0, so {1, 2024, 88, 0, 3, 1} is February 2024, code 88, level 0, three persons
    // and one holder. The amounts are pairs of column name and decimal text.
    int month, year, code, level;
    int persons = 0, holders = 0;
    QList<std::pair<const char *, const char *>> amounts = {};
};

// Inserts one row into the charges database, the same one that fill() reads. The column list, the
// placeholders and the values grow together, so the three must stay in step and in the same order.
void addLoss(const Loss &l)
{
    QString columns = QStringLiteral("PLGOT_SETTINGS_MONTH, PLGOT_SETTINGS_YEAR, PLGOT_KODLG_GCGS, PLGOT_FEDMUNIC,"
                                     " PLGOT_VSEGOCHEL, PLGOT_VLADELCEV");
    QString marks = QStringLiteral("?, ?, ?, ?, ?, ?");
    QList<fb::Value> values{l.month, l.year, l.code, l.level, l.persons, l.holders};
    for (const auto &[column, amount] : l.amounts) {
        // A placeholder cannot stand for a column name, so the name goes into the SQL text itself,
        // while the amount stays a bound value.
        columns += QStringLiteral(", ") + QLatin1String(column);
        marks += QStringLiteral(", ?");
        // The parse result is dereferenced unchecked, so each amount in a test must be a valid
        // decimal text. Text rather than a double keeps kopecks such as 0.01 exact on their way to
        // the table.
        values << *Decimal::parse(QString::fromLatin1(amount));
    }
    run(QStringLiteral("insert into T_PLGOT (%1) values (%2)").arg(columns, marks), values, &chargesDb());
}

// The text of a query with its bound values put where they stand, quoted as
// the form has always shown them.
QString withValues(const selections::SqlPart &q)
{
    // Walks the SQL once and gives each question mark the next parameter, so "> ?" bound to 0
    // becomes "> '0'". The result serves comparison only and is never run.
    QString out;
    int next = 0;
    for (QChar ch : q.sql) {
        // A question mark without a parameter left is copied as it is, so a query with too few
        // bound values shows up in the compared text instead of reading past the list.
        if (ch == u'?' && next < q.params.size())
            out += u'\'' + q.params[next++].toString() + u'\'';
        else
            out += ch;
    }
    return out;
}

// Returns a pointer into the caller's list, so that list must outlive the pointer; the tests keep
// it in a named local for this. Callers dereference the result at once and must therefore ask for
// a cell that exists.
const BenefitLossCellSpec *findCell(const QList<BenefitLossCellSpec> &cells, int row, int col)
{
    for (const auto &c : cells)
        if (c.target.row == row && c.target.col == col)
            return &c;
    return nullptr;
}

// The last month is February 2024; the range starts in November 2023.
RunParameters winter()
{
    // Month numbers count from 0: 10 is November and 1 is February. The from-month is thus greater
    // than the to-month, which makes a range check on the month alone fail in every test that uses
    // these parameters.
    RunParameters p;
    p.monthFrom = 10;
    p.yearFrom = 2023;
    p.periodNameFrom = QStringLiteral("Ноябрь 2023");
    p.monthTo = 1;
    p.yearTo = 2024;
    p.periodNameTo = QStringLiteral("Февраль 2024");
    return p;
}

} // namespace

// Each test starts the fixture anew and stops it afterwards, so rows added by one do not reach the
// next. The figure tests add losses, call fill() and read cells from the result; the command tests
// open N261 and look at the boxes and the saved files.
class Form26Test : public QObject {
    Q_OBJECT
    Base f;

    // Accepts only a cell stored as an integer; a count written as a floating number is treated
    // like a missing cell. A QCOMPARE cannot leave a function that returns a value, so the helper
    // warns with the coordinates and returns a number that no test expects.
    qint32 count(const FilledForm &form, int sheet, int row, int col)
    {
        const auto c = form.cell(sheet, row, col);
        if (!c || c->kind != xlsx::CellValue::Integer) {
            qWarning("no count at %d (%d, %d)", sheet, row, col);
            return -999999;
        }
        return c->integer;
    }
    // The counterpart of count() for cells in thousands of roubles: only the floating kind passes,
    // so an amount written as an integer is caught as well.
    double amount(const FilledForm &form, int sheet, int row, int col)
    {
        const auto c = form.cell(sheet, row, col);
        if (!c || c->kind != xlsx::CellValue::Number) {
            qWarning("no amount at %d (%d, %d)", sheet, row, col);
            return -999999;
        }
        return c->number;
    }
    // Computes the form directly, without dialogs, warnings or a workbook. It reads the table as
    // it is at the call, so all losses have to be added before it.
    FilledForm fill(const RunParameters &p = winter())
    {
        FilledForm form;
        fillForm26(form, p, chargesDb());
        return form;
    }

private slots:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    // ------------------------------------------------------------ the cells

    void cellsAreTheFormsTables()
    {
        const auto table = recipientsTableCells();
        const auto blocks = holdersAndLossesCells();
        // Rows 15 to 35 are 21, less the six never written leaves 15, and nine columns in each
        // give 135.
        QCOMPARE(table.size(), 135);
        QCOMPARE(blocks.size(), 27);
        QCOMPARE(signatureSheetTotals().size(), 2);
        QCOMPARE(categoryCodes().size(), 33);
        // Rows in the form's order, columns 50 to 124 within each.
        QCOMPARE(table.first().target.row, 15);
        QCOMPARE(table.first().target.col, 50);
        QCOMPARE(table.last().target.row, 35);
        QCOMPARE(table.last().target.col, 124);
        for (int never : {16, 22, 28, 30, 33, 34})
            for (const auto &c : table)
                QVERIFY(c.target.row != never);
        // Row 20: seven codes under each of two conditions, once without.
        QCOMPARE(findCell(table, 20, 50)->terms.size(), 14);
        // Column 109 counts holders whatever the service, so its terms carry no service condition:
        // seven codes, seven terms. Column 91 tests a single amount field and needs seven too,
        // while column 50 tests two fields and needs fourteen.
        QCOMPARE(findCell(table, 20, 109)->terms.size(), 7);
        QCOMPARE(findCell(table, 20, 91)->terms.size(), 7);
        // Complement rows: one term per service condition.
        QCOMPARE(findCell(table, 27, 50)->terms.size(), 2);
        QCOMPARE(findCell(table, 35, 74)->terms.size(), 1);
        QCOMPARE(findCell(table, 35, 124)->terms.size(), 1);
        QCOMPARE(blocks.first().target.row, 43);
        QCOMPARE(blocks.last().target.row, 60);
        QCOMPARE(blocks.last().target.col, 152);
    }

    void composedText()
    {
        const RunParameters p = winter();
        const auto table = recipientsTableCells();
        // Row 15 has four codes and column 50 two repair fields, which makes eight terms. AND
        // binds tighter than OR in SQL, so the terms need no outer brackets, but each must repeat
        // month and year; a term without them would add people from other periods. Spaces and line
        // breaks are part of the comparison.
        const QString golden = QStringLiteral(
            " select \n"
            " sum(T_PLGOT.PLGOT_VSEGOCHEL) as PLGOT_VSEGOCHEL \n"
            " from \n"
            " T_PLGOT \n"
            " where \n"
            " (PLGOT_SETTINGS_MONTH= '1') \n and (PLGOT_SETTINGS_YEAR= '2024') \n"
            " and (PLGOT_KODLG_GCGS= '88') \n and (PLGOT_SODREMONJIL> '0') \n"
            " or (PLGOT_SETTINGS_MONTH= '1') \n and (PLGOT_SETTINGS_YEAR= '2024') \n"
            " and (PLGOT_KODLG_GCGS= '80') \n and (PLGOT_SODREMONJIL> '0') \n"
            " or (PLGOT_SETTINGS_MONTH= '1') \n and (PLGOT_SETTINGS_YEAR= '2024') \n"
            " and (PLGOT_KODLG_GCGS= '81') \n and (PLGOT_SODREMONJIL> '0') \n"
            " or (PLGOT_SETTINGS_MONTH= '1') \n and (PLGOT_SETTINGS_YEAR= '2024') \n"
            " and (PLGOT_KODLG_GCGS= '82') \n and (PLGOT_SODREMONJIL> '0') \n"
            " or (PLGOT_SETTINGS_MONTH= '1') \n and (PLGOT_SETTINGS_YEAR= '2024') \n"
            " and (PLGOT_KODLG_GCGS= '88') \n and (PLGOT_SODREMONJILIZL> '0') \n"
            " or (PLGOT_SETTINGS_MONTH= '1') \n and (PLGOT_SETTINGS_YEAR= '2024') \n"
            " and (PLGOT_KODLG_GCGS= '80') \n and (PLGOT_SODREMONJILIZL> '0') \n"
            " or (PLGOT_SETTINGS_MONTH= '1') \n and (PLGOT_SETTINGS_YEAR= '2024') \n"
            " and (PLGOT_KODLG_GCGS= '81') \n and (PLGOT_SODREMONJILIZL> '0') \n"
            " or (PLGOT_SETTINGS_MONTH= '1') \n and (PLGOT_SETTINGS_YEAR= '2024') \n"
            " and (PLGOT_KODLG_GCGS= '82') \n and (PLGOT_SODREMONJILIZL> '0') \n");
        const selections::SqlPart q = benefitLossQuery(*findCell(table, 15, 50), p);
        QCOMPARE(withValues(q), golden);
        // Every value is bound.
        QVERIFY(!q.sql.contains(u'\''));

        // A complement cell repeats the period, the level and every
        // exclusion in each of its terms.
        const QString text = withValues(benefitLossQuery(*findCell(table, 35, 58), p));
        // The split relies on " or " standing only between terms. Column 58 tests two heating
        // fields, hence two parts.
        const QStringList terms = text.split(QStringLiteral(" or "));
        QCOMPARE(terms.size(), 2);
        for (const QString &t : terms) {
            QVERIFY(t.contains(QStringLiteral("(PLGOT_SETTINGS_MONTH= '1')")));
            QVERIFY(t.contains(QStringLiteral(" and (PLGOT_FEDMUNIC> '0')")));
            // The count and the loop work together: the loop finds every category code excluded,
            // and the count rules out further exclusions beyond them.
            QCOMPARE(t.count(QStringLiteral("(PLGOT_KODLG_GCGS<> ")), 33);
            for (int code : categoryCodes())
                QVERIFY(t.contains(QStringLiteral("(PLGOT_KODLG_GCGS<> '%1')").arg(code)));
        }
        QVERIFY(terms[0].contains(QStringLiteral("(PLGOT_OTOPLENIE> '0')")));
        QVERIFY(terms[1].contains(QStringLiteral("(PLGOT_OTOPLENIEIZL> '0')")));

        // The whole period compares year × 12 + month with the range.
        const QString whole = withValues(benefitLossQuery(*findCell(table, 15, 124), p));
        // The bounds come from 2023 × 12 + 10 = 24286 and 2024 × 12 + 1 = 24289. The single number
        // keeps the range in order across the new year, where comparing months and years
        // separately would not.
        QVERIFY2(whole.contains(QStringLiteral(" (PLGOT_SETTINGS_YEAR*12+PLGOT_SETTINGS_MONTH>= '24286') \n"
                                               " and (PLGOT_SETTINGS_YEAR*12+PLGOT_SETTINGS_MONTH<= '24289') \n"
                                               " and (PLGOT_KODLG_GCGS= '88') \n")),
                 qPrintable(whole));
        // One query sums several columns, each under its own name and joined by commas; the two
        // spaces before the line break are expected as well.
        QVERIFY(whole.contains(QStringLiteral(" sum(T_PLGOT.PLGOT_ELECTRO) as PLGOT_ELECTRO, sum(T_PLGOT.PLGOT_PODOGREV) as PLGOT_PODOGREV  \n")));
    }

    // ------------------------------------------------------------ figures

    void categoriesAndComplements()
    {
        const char *rep = "PLGOT_SODREMONJIL";
        // Code 88 at level 0 with repair: row 15, not row 27.
        addLoss({1, 2024, 88, 0, 3, 1, {{rep, "6.00"}}});
        // Codes of no category: row 27 at level 0, row 35 at levels 1 and 2.
        addLoss({1, 2024, 99, 0, 2, 1, {{rep, "1.00"}}});
        // Column 50 of row 35 adds the people of this row and the next, 4 + 5 = 9, which shows
        // that levels 1 and 2 fall into the same complement row.
        addLoss({1, 2024, 98, 1, 4, 1, {{rep, "1.00"}}});
        addLoss({1, 2024, 97, 2, 5, 1, {{rep, "1.00"}}});
        // Both heating fields: once in column 58.
        addLoss({1, 2024, 11, 1, 7, 2, {{"PLGOT_OTOPLENIE", "3.00"}, {"PLGOT_OTOPLENIEIZL", "4.00"}}});
        // All amounts 0: columns 109 and 124 only.
        addLoss({1, 2024, 14, 0, 6, 2});
        // Code 25 of row 20 in column 91.
        addLoss({1, 2024, 25, 0, 8, 3, {{"PLGOT_GAZ", "0.01"}}});
        // A month of the range before the last: column 124 only.
        addLoss({10, 2023, 88, 0, 50, 50, {{rep, "1000.00"}}});
        // Outside the range.
        addLoss({9, 2023, 88, 0, 70, 70, {{rep, "90000.00"}}});
        // Month 2 is March, one past the range, and month 9 above is October, one before it.
        // Either one would add 90 thousand to column 124 of row 15, so an error at a border cannot
        // pass unnoticed.
        addLoss({2, 2024, 88, 0, 70, 70, {{rep, "90000.00"}}});

        const FilledForm form = fill();
        QCOMPARE(count(form, 2, 15, 50), 3);
        QCOMPARE(count(form, 2, 15, 109), 1);
        // 6.00 of February and 1000.00 of November make 1006 roubles, 1.006 thousand, rounded to
        // 1.01. The 50 people of November stay out of the count above, since counts take the last
        // month alone.
        QCOMPARE(amount(form, 2, 15, 124), 1.01);
        QCOMPARE(count(form, 2, 27, 50), 2);
        QCOMPARE(count(form, 2, 35, 50), 9);
        QCOMPARE(count(form, 2, 27, 109), 1);
        QCOMPARE(count(form, 2, 35, 109), 2);
        // Seven people, not fourteen: the two heating conditions are joined by OR within one
        // query, so a row that meets both is still summed once.
        QCOMPARE(count(form, 2, 19, 58), 7);
        // Code 11 belongs to a category, so its heating loss at level 1 must not appear in the
        // complement row as well.
        QCOMPARE(count(form, 2, 35, 58), 0);
        // 3.00 and 4.00 roubles make 0.007 thousand, which rounds up to 0.01.
        QCOMPARE(amount(form, 2, 19, 124), 0.01);
        for (int col : {50, 58, 66, 74, 82, 91, 100})
            QCOMPARE(count(form, 2, 18, col), 0);
        // The two holders count although no service has an amount, because column 109 has no
        // service condition.
        QCOMPARE(count(form, 2, 18, 109), 2);
        QCOMPARE(amount(form, 2, 18, 124), 0.0);
        QCOMPARE(count(form, 2, 20, 91), 8);
        QCOMPARE(count(form, 2, 20, 50), 0);
        // Rows without a loss are 0, and the rows never written are absent.
        QCOMPARE(count(form, 2, 32, 50), 0);
        QCOMPARE(amount(form, 2, 32, 124), 0.0);
        for (int never : {16, 22, 28, 30, 33, 34})
            QVERIFY(!form.cell(2, never, 50));
        // The totals of sheet 3: every row of the last month.
        QCOMPARE(count(form, 3, 2, 20), 3 + 2 + 4 + 5 + 7 + 6 + 8);
        QCOMPARE(count(form, 3, 3, 63), 1 + 1 + 1 + 1 + 2 + 2 + 3);
        // Filling ends with sheet 3 as the current one.
        QCOMPARE(form.currentSheet(), 3);
    }

    void holdersAndLevels()
    {
        // Codes 58, 1 and 3: holders of the last month, losses of the range.
        addLoss({1, 2024, 58, 0, 9, 4, {{"PLGOT_GAZ", "1234.50"}}});
        // December lies within the range but is not its last month, so the 1000.25 roubles count
        // while the five holders do not.
        addLoss({11, 2023, 58, 1, 9, 5, {{"PLGOT_GAZ", "1000.25"}}});
        addLoss({1, 2024, 1, 2, 9, 6, {{"PLGOT_ELECTRO", "11999.00"}, {"PLGOT_PODOGREV", "346.00"}}});
        // Levels: a negative condition column does not count through its term.
        addLoss({0, 2024, 99, 2, 1, 1, {{"PLGOT_VODOSNABCOLD", "-10.00"}}});
        addLoss({0, 2024, 98, 2, 1, 1, {{"PLGOT_VODOSNABCOLD", "30.00"}}});
        // Two columns: counted through the second, both summed.
        addLoss({0, 2024, 97, 1, 1, 1, {{"PLGOT_SODREMONJIL", "-5.00"}, {"PLGOT_SODREMONJILIZL", "15.00"}}});

        const FilledForm form = fill();
        QCOMPARE(count(form, 2, 43, 54), 4);
        // 1234.50 + 1000.25 = 2234.75 roubles, so rows of different levels are added together
        // here; rows 57 and 59 below take the same two amounts apart by level.
        QCOMPARE(amount(form, 2, 43, 89), 2.23); // 2234.75 roubles
        QCOMPARE(count(form, 2, 44, 54), 6);
        // 11999 of electricity and 346 of PLGOT_PODOGREV make 12345 roubles, 12.345 thousand. The
        // level rows below place the same two amounts in separate columns, 152 and 90.
        QCOMPARE(amount(form, 2, 44, 89), 12.35); // 12345 roubles
        QCOMPARE(count(form, 2, 45, 54), 0);
        QCOMPARE(amount(form, 2, 45, 89), 0.0);
        // By level, the local budget (2) included.
        QCOMPARE(amount(form, 2, 57, 136), 1.23); // 1234.5 roubles
        QCOMPARE(amount(form, 2, 59, 136), 1.0);
        QCOMPARE(amount(form, 2, 60, 136), 0.0);
        QCOMPARE(amount(form, 2, 60, 152), 12.0); // 11999 roubles
        QCOMPARE(amount(form, 2, 60, 90), 0.35); // hot water's group takes the heating of water
        // Only the row with 30.00 passes the condition "greater than 0", giving 0.03. Had the row
        // with -10.00 been summed too, the figure would be 0.02.
        QCOMPARE(amount(form, 2, 60, 105), 0.03);
        // The row fails the condition on the first column, -5.00, and passes on the second, 15.00.
        // Once it is in, both columns are summed: 10 roubles, 0.01.
        QCOMPARE(amount(form, 2, 59, 54), 0.01);
        QCOMPARE(amount(form, 2, 57, 54), 0.0);
    }

    void periodsOverTheNewYear()
    {
        // November to February covers the four months, not none.
        for (auto [m, y] : {std::pair{10, 2023}, {11, 2023}, {0, 2024}, {1, 2024}})
            addLoss({m, y, 63, 0, 1, 1, {{"PLGOT_VODOOTV", "1000.00"}}});
        // October, just before the range; it would raise both amounts by 90.
        addLoss({9, 2023, 63, 0, 1, 1, {{"PLGOT_VODOOTV", "90000.00"}}});
        const FilledForm form = fill();
        QCOMPARE(amount(form, 2, 32, 124), 4.0);
        QCOMPARE(amount(form, 2, 57, 120), 4.0);
        // The four months add up in the amounts, yet the count is 1, because only the February row
        // counts people.
        QCOMPARE(count(form, 2, 32, 82), 1);
    }

    void emptyTableGivesZeros()
    {
        // A sum over no rows is null in SQL, so this checks that each cell turns it into a zero of
        // its own kind and is still written, rather than left out.
        const FilledForm form = fill();
        int cells = 0;
        for (const auto &list : {recipientsTableCells(), holdersAndLossesCells()})
            for (const auto &c : list) {
                const auto v = form.cell(2, c.target.row, c.target.col);
                QVERIFY(v);
                if (c.kind == CellKind::Count) {
                    QCOMPARE(v->kind, xlsx::CellValue::Integer);
                    QCOMPARE(v->integer, 0);
                } else {
                    QCOMPARE(v->kind, xlsx::CellValue::Number);
                    QCOMPARE(v->number, 0.0);
                }
                ++cells;
            }
        // 135 cells of the recipients table and 27 of the other blocks. The total also shows that
        // the loops really ran over both lists.
        QCOMPARE(cells, 162);
        QCOMPARE(count(form, 3, 2, 20), 0);
        QCOMPARE(count(form, 3, 3, 63), 0);
    }

    // The loss report also stores rent, solid waste (the centre's service
    // code 7), water supply and drainage together, the total and the
    // correction; the form's columns are the ten per-service amounts and
    // none of these, so such a row adds its people to the totals but no
    // rouble to any amount cell.
    void storedOnlyColumnsStayOut()
    {
        // The row lies in the last month and has a category code and level 1, so period, code and
        // level do not keep it out of the amounts. Were PLGOT_NAEM summed by mistake, a cell would
        // show 0.54.
        addLoss({1, 2024, 88, 1, 3, 2,
                 {{"PLGOT_NAEM", "540.00"}, {"PLGOT_TBO", "389.93"}, {"PLGOT_VODOSNABVODOOTV", "1500.00"},
                  {"PLGOT_SUMMA", "2429.93"}, {"PLGOT_KORREKTIR", "77.00"}}});
        const FilledForm form = fill();
        for (const auto &list : {recipientsTableCells(), holdersAndLossesCells()})
            for (const auto &c : list)
                if (c.kind == CellKind::Amount)
                    QCOMPARE(amount(form, 2, c.target.row, c.target.col), 0.0);
        QCOMPARE(count(form, 3, 2, 20), 3);
        QCOMPARE(count(form, 3, 3, 63), 2);
    }

    // ------------------------------------------------------------ rounding

    void amounts_data()
    {
        // Each row gives the fields in roubles and the expected thousands with two decimals.
        // Against an expected 0.0 the comparison of doubles is exact, since its tolerance is
        // relative.
        QTest::addColumn<QList<double>>("fields");
        QTest::addColumn<double>("thousands");
        QTest::newRow("1234.5") << QList<double>{1234.5} << 1.23;
        QTest::newRow("12345") << QList<double>{12345} << 12.35;
        QTest::newRow("2345") << QList<double>{2345} << 2.35;
        // Exact halves go by neither simple rule: 0.015 falls to 0.01, which is not half up, and
        // 0.025 rises to 0.03, which is not half to even. These rows pin the results that a plain
        // decimal rounding would change.
        QTest::newRow("15") << QList<double>{15} << 0.01;
        QTest::newRow("25") << QList<double>{25} << 0.03;
        QTest::newRow("5") << QList<double>{5} << 0.0;
        // The small fields sum to 4.5, so the total is 1004.5 roubles, or 1.0045 thousand.
        QTest::newRow("ten fields") << QList<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1000} << 1.0;
        QTest::newRow("in two fields") << QList<double>{1000.25, 234.25} << 1.23;
        // The sum comes first and the rounding after it: -5 + 15 = 10 roubles, 0.01.
        QTest::newRow("cancelled") << QList<double>{-5, 15} << 0.01;
        // The sign does not alter the size: 12345 gives 12.35 and -12345 gives -12.35.
        QTest::newRow("negative") << QList<double>{-12345} << -12.35;
        QTest::newRow("none") << QList<double>{} << 0.0;
    }

    void amounts()
    {
        QFETCH(QList<double>, fields);
        QFETCH(double, thousands);
        QCOMPARE(thousandsOfFields(fields), thousands);
        // The software path is named explicitly and must meet the same table on every machine,
        // whichever path the default call takes.
        QCOMPARE(thousandsOfFields(fields, RoundingPath::Software), thousands);
    }

    // Where the hardware holds 64-bit mantissas, the software path gives
    // the same on sums of kopeck amounts.
    void amountPathsAgree()
    {
        if (!hardwareExtendedPrecision())
            QSKIP("no extended precision here");
        // The fixed seed repeats the same lists on each run, so a reported mismatch can be
        // reproduced.
        QRandomGenerator rng(26);
        for (int i = 0; i < 20000; ++i) {
            QList<double> fields;
            const int n = 1 + int(rng.bounded(10));
            for (int k = 0; k < n; ++k) {
                // Whole kopecks below 20 million roubles. For every third list the range moves to
                // between -10 and 10 million, so sums with mixed signs and partial cancelling are
                // tried too.
                const qint64 kopecks = qint64(rng.bounded(2000000000)) - (i % 3 == 0 ? 1000000000 : 0);
                fields << double(kopecks) / 100.0;
            }
            const double a = thousandsOfFields(fields), b = thousandsOfFields(fields, RoundingPath::Software);
            // Compared with plain inequality because QCOMPARE on doubles would let a small
            // difference through. The 17 digits printed on failure are enough to restore a double
            // exactly.
            if (a != b)
                QFAIL(qPrintable(QStringLiteral("%1 fields from %2: %3 and %4")
                                     .arg(n)
                                     .arg(fields.first(), 0, 'g', 17)
                                     .arg(a, 0, 'g', 17)
                                     .arg(b, 0, 'g', 17)));
        }
    }

    // ------------------------------------------------------------ command

    void warningsComeFirst()
    {
        addPeriod(1, 2024, QStringLiteral("Февраль 2024"));
        QDir(app().DbFolder).mkpath(QStringLiteral("Report"));
        QVERIFY(QFile::copy(shippedTemplate(QStringLiteral("26jkh.xlsx")),
                            QDir(app().DbFolder).filePath(QStringLiteral("Report/26jkh.xlsx"))));
        // Set up before the command opens, so that it takes the message boxes from the very first
        // one.
        msg::Script boxes;
        answerDialogs(0, 0, 0, true);
        QVERIFY(windows::open(QStringLiteral("N261")));
        QCOMPARE(boxes.texts(), (QStringList{kWarning1, kWarning2}));
        for (const msg::Shown &s : boxes.shown()) {
            QCOMPARE(s.caption, QStringLiteral("Внимание"));
            QCOMPARE(s.icon, msg::Icon::Warning);
            QCOMPARE(s.buttons, int(msg::Button::Ok));
        }
        // The template was copied into place above, so its absence cannot be the reason that
        // nothing was saved.
        QVERIFY(savedFiles().isEmpty());
    }

    void runWritesTheWorkbook()
    {
        for (auto [m, y, n] : {std::tuple{10, 2023, "Ноябрь 2023"}, {11, 2023, "Декабрь 2023"}, {0, 2024, "Январь 2024"},
                               {1, 2024, "Февраль 2024"}})
            addPeriod(m, y, QString::fromUtf8(n));
        // Leaves exactly one row with known details, so the cells read back below can come from no
        // other.
        run(QStringLiteral("delete from T_ASSIST"));
        run(QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_OKPO, ASSIST_OKTMO, ASSIST_OKVED, ASSIST_DIREKTOR,"
                           " ASSIST_TELEFON) values (1, '0012', '045', '99.9', 'Петров', '123-45-67')"));
        addLoss({1, 2024, 88, 0, 3, 1, {{"PLGOT_SODREMONJIL", "1234.50"}}});
        addLoss({1, 2024, 99, 2, 4, 2, {{"PLGOT_GAZ", "12345.00"}}});
        QDir(app().DbFolder).mkpath(QStringLiteral("Report"));
        const QString tpl = shippedTemplate(QStringLiteral("26jkh.xlsx"));
        QVERIFY(QFile::copy(tpl, QDir(app().DbFolder).filePath(QStringLiteral("Report/26jkh.xlsx"))));

        // Declared outside the inner block because the list of opened files is checked after the
        // message script has ended.
        office::Recorder opened;
        {
            msg::Script boxes;
            // With the four periods added above, 0 and 3 pick the first and the last, November and
            // February, as the title cells below confirm.
            answerDialogs(0, 3, 0);
            QVERIFY(windows::open(QStringLiteral("N261")));
            QCOMPARE(boxes.texts(), (QStringList{kWarning1, kWarning2}));
        }
        QCOMPARE(savedFiles().size(), 1);
        const QString written = QDir(app().DbFolder).filePath(QStringLiteral("ReportSave/") + savedFiles().first());
        QVERIFY(savedFiles().first().startsWith(QStringLiteral("26jkh_") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
        QCOMPARE(opened.opened(), QStringList{written});

        // Read from the shipped template rather than the copy in Report, as the baseline for cells
        // the form must leave alone. Cells are keyed "sheet:row:column", and each value is an
        // array that begins with the cell's content.
        const QJsonObject before = readBack(tpl).value(QStringLiteral("cells")).toObject();
        const QJsonObject written_ = readBack(written);
        const QJsonObject after = written_.value(QStringLiteral("cells")).toObject();
        QVERIFY(!after.isEmpty());
        // Every sheet of the wide form prints on landscape pages, its whole
        // width on one page across.
        const QJsonObject pages = written_.value(QStringLiteral("pages")).toObject();
        QCOMPARE(pages.size(), 3);
        for (auto it = pages.begin(); it != pages.end(); ++it)
            QCOMPARE(it.value().toArray(), (QJsonArray{QStringLiteral("landscape"), true, 1, 0}));
        // A missing key yields an empty array, whose elements read as an empty string or 0, so an
        // absent cell fails the comparisons below without a crash.
        const auto at = [&after](const char *key) { return after.value(QLatin1String(key)).toArray(); };
        // The title.
        QCOMPARE(at("1:11:74").at(0).toString(), QStringLiteral("за Ноябрь - "));
        QCOMPARE(at("1:11:75").at(0).toString(), QStringLiteral("Февраль"));
        QCOMPARE(at("1:11:92").at(0).toString(), QStringLiteral("24"));
        QCOMPARE(at("1:26:19").at(0).toString(), QStringLiteral("0012"));
        // The code must be stored as text; as a number 0012 would lose its leading zeros.
        QCOMPARE(at("1:26:19").at(1).toString(), QStringLiteral("s"));
        QCOMPARE(at("1:26:53").at(0).toString(), QStringLiteral("045"));
        // Sheet 2.
        QCOMPARE(at("2:15:50").at(0).toInt(), 3);
        QCOMPARE(at("2:15:50").at(2).toString(), QStringLiteral("int"));
        QCOMPARE(at("2:15:124").at(0).toDouble(), 1.23);
        QCOMPARE(at("2:35:124").at(0).toDouble(), 12.35);
        // The 12345 roubles of code 99 appear twice by design: in the complement row 35 and here,
        // in the gas column of level 2.
        QCOMPARE(at("2:60:136").at(0).toDouble(), 12.35);
        // Rows the form never writes keep the template's content.
        for (int row : {16, 22, 28, 30, 33, 34})
            for (int col : {50, 58, 66, 74, 82, 91, 100, 109, 124}) {
                const QString key = QStringLiteral("2:%1:%2").arg(row).arg(col);
                // Without this check a key absent from both workbooks would compare equal and the
                // test would prove nothing.
                QVERIFY2(!before.value(key).toArray().isEmpty(), qPrintable(key));
                QCOMPARE(after.value(key), before.value(key));
            }
        // Sheet 3.
        QCOMPARE(at("3:2:20").at(0).toInt(), 7);
        QCOMPARE(at("3:3:63").at(0).toInt(), 3);
        QCOMPARE(at("3:13:26").at(0).toString(), QStringLiteral("Петров"));
        QCOMPARE(at("3:19:26").at(0).toString(), QStringLiteral("123-45-67"));
        // Only ОКПО and ОКТМО among the codes.
        for (auto it = after.begin(); it != after.end(); ++it)
            QVERIFY2(it.value().toArray().at(0).toString() != QStringLiteral("99.9"), qPrintable(it.key()));
    }

    void failuresLeaveNoFile()
    {
        addPeriod(1, 2024, QStringLiteral("Февраль 2024"));
        QDir(app().DbFolder).mkpath(QStringLiteral("Report"));
        const QString tpl = QDir(app().DbFolder).filePath(QStringLiteral("Report/26jkh.xlsx"));
        // A template that is no workbook: named, nothing written.
        {
            // The block closes the file, and so flushes the text, before the command tries to read
            // it.
            QFile bad(tpl);
            QVERIFY(bad.open(QIODevice::WriteOnly));
            bad.write("not a workbook");
        }
        {
            msg::Script boxes;
            answerDialogs(0, 0, 0);
            QVERIFY(windows::open(QStringLiteral("N261")));
            // The two warnings still come first, and the third box reports the template by its
            // full path.
            QCOMPARE(boxes.texts().size(), 3);
            QVERIFY2(boxes.texts().last().contains(tpl), qPrintable(boxes.texts().last()));
        }
        QVERIFY(savedFiles().isEmpty());
        // QFile::copy does not overwrite an existing file, so the bad template has to go before
        // the real one can take its place.
        QVERIFY(QFile::remove(tpl));
        QVERIFY(QFile::copy(shippedTemplate(QStringLiteral("26jkh.xlsx")), tpl));
        // A server error in a cell's sum: the run fails, no file.
        addLoss({1, 2024, 58, 0, 1, 1, {{"PLGOT_GAZ", "90000000000000000.00"}}});
        // One such amount is 9 × 10^18 in kopecks and fits a signed 64-bit integer, whose limit is
        // about 9.22 × 10^18. Two together make 1.8 × 10^19 and exceed it, so each row can be
        // stored and only their sum fails.
        addLoss({1, 2024, 58, 0, 1, 1, {{"PLGOT_GAZ", "90000000000000000.00"}}});
        {
            msg::Script boxes;
            answerDialogs(0, 0, 0);
            // The error leaves windows::open as an exception instead of a message box. The flag
            // lets the test tell that from a run that ended normally.
            bool failed = false;
            try {
                windows::open(QStringLiteral("N261"));
            } catch (const std::exception &) {
                failed = true;
            }
            QVERIFY(failed);
        }
        QVERIFY(savedFiles().isEmpty());
        // A busy cursor set during the run must be taken back on the failing path too, or it would
        // stay over the whole application.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
};

// Supplies main() with an application object. The moc file is included after it because a Q_OBJECT
// class defined in a .cpp file needs its generated code in the same translation unit.
QTEST_MAIN(Form26Test)
#include "tst_form26.moc"
