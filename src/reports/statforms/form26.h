#pragma once
// Form 26-ЖКХ: benefit recipients and the losses from benefits, by category
// of benefit, by service, by benefit code and by the level of the budget that
// pays, from the benefit-loss table T_PLGOT of the charges database, which
// the city centre's loss run stores period by period.
//
// Every figure of the form is one benefit-loss cell: a sum query over
// T_PLGOT described as data (its target, kind, read fields, period clause and
// terms). The tables below give the form's 164 cells and one evaluator runs
// them all. Whole-period clauses compare year × 12 + month with the range,
// so a range over a new year takes every month in between; the last-month
// clause takes the last period of the range.
#include "statform.h"

#include <QList>
#include <QStringList>

namespace statforms {

enum class CellKind {
    Count,  // one of PLGOT_VSEGOCHEL, PLGOT_VLADELCEV, written as a 32-bit integer
    Amount, // amount fields summed, in thousands of roubles rounded to two decimals
};

enum class PeriodClause {
    LastMonth,   // the last period of the range
    WholePeriod, // every period of the range
};

// One line of a term after its period clause.
struct CellFilter {
    enum Kind {
        CodeEquals,    // PLGOT_KODLG_GCGS = value
        CodeNotEquals, // PLGOT_KODLG_GCGS <> value
        LevelEquals,   // PLGOT_FEDMUNIC = value
        LevelAbove,    // PLGOT_FEDMUNIC > value
        AmountAbove,   // <column> > 0
        AmountAtLeast, // <column> >= 0
    };
    Kind kind = CodeEquals;
    QString column; // the amount field of a service condition
    int value = 0;
};

// The rows of T_PLGOT a term takes: its period clause and these filters.
using CellTerm = QList<CellFilter>;

struct BenefitLossCellSpec {
    CellPos target; // on the current sheet
    CellKind kind = CellKind::Count;
    QStringList fields; // read and summed in this order
    PeriodClause period = PeriodClause::LastMonth;
    QList<CellTerm> terms; // a row of T_PLGOT counts once if it meets any
};

// The ten amount fields of T_PLGOT, in the order they are summed.
const QStringList &lossAmountFields();

// A column of the recipients table (sheet 2, rows 15 to 35).
struct RecipientColumn {
    int col = 0;
    CellKind kind = CellKind::Count;
    QStringList fields;
    PeriodClause period = PeriodClause::LastMonth;
    QStringList services; // amount fields > 0, in term order; none: one term
};
const QList<RecipientColumn> &recipientColumns();

// A row of the recipients table: a category (its benefit codes, in term
// order) or a complement row (every code of no category, at a level).
struct RecipientRow {
    int row = 0;
    QList<int> codes;
    bool complement = false;
    CellFilter level; // of a complement row
};
const QList<RecipientRow> &recipientRows();
// The codes of the category rows, row by row: the complement rows' exclusions.
QList<int> categoryCodes();

// The cells of the form in the order they are filled: the recipients table
// (135), the holders and losses by code and by level (27), both on sheet 2;
// the two totals of sheet 3.
QList<BenefitLossCellSpec> recipientsTableCells();
QList<BenefitLossCellSpec> holdersAndLossesCells();
QList<BenefitLossCellSpec> signatureSheetTotals();

// The composed query of a cell, values bound in the order they stand.
selections::SqlPart benefitLossQuery(const BenefitLossCellSpec &cell, const RunParameters &p);

// Runs a cell's query in `tr` and writes its value to the current sheet; a
// query that gives no row leaves the cell as the template has it.
void benefitLossCell(FilledForm &form, const BenefitLossCellSpec &cell, const RunParameters &p, fb::Database &charges,
                     fb::Transaction &tr);

// The fill step: sheet 2's tables and sheet 3's totals, in one read-only
// snapshot of the charges database; leaves sheet 3 current.
void fillForm26(FilledForm &form, const RunParameters &p, fb::Database &charges);

const StatisticsFormLayout &form26Layout();

// The menu command "N261": the two warnings, then the form.
void runForm26();
void registerForm26();

} // namespace statforms
