#pragma once
// The month rows of a recalculation: a document's span cut into calendar
// months, each with its days, the length of its month, whether it is
// calculated and the database it is calculated from. The certificates
// (T_SPRAVKI_RASHET) and the rate recalculation (T_STAVKIPER_RASHET) keep
// them in tables of one shape that differ in their column prefix, their
// owner's key column and a guest flag (GOST) only the certificates have;
// MonthRowTable names those differences, and the reader, the editor's typed
// row and the run window serve both from it.
#include "billing/period.h"
#include "platform/fbdb.h"

#include <QList>
#include <QString>
#include <functional>

namespace billing {

// A month row as stored.
struct MonthRow {
    int key = 0;
    int owner = 0; // the certificate or document the row belongs to
    int year = 0, month = 0, firstDay = 0, lastDay = 0, days = 0, monthDays = 0;
    int calculate = 0; // RASCHET_A
    int fileFound = 0; // FILEDA
    int guest = 0;     // GOST, where the table has it
    QString periodName, fileName, folder;

    // The recalculation processes the month only when both flags are 1.
    bool toCalculate() const { return calculate == 1 && fileFound == 1; }
    Period period() const { return {month - 1, year}; }
};

// Where a kind of month row is stored.
struct MonthRowTable {
    QString table;        // "T_SPRAVKI_RASHET"
    QString prefix;       // "SPRAVKI_RASHET_", before every column name
    QString ownerColumn;  // the owner's key column without the prefix ("SPRAVKI_ID")
    QString order;        // the columns the rows are read in, without the prefix
    bool hasGuest = false; // the table has the GOST column
    // Why a row cannot be calculated as typed; empty when it can.
    std::function<QString(const MonthRow &)> refusal;

    QString column(const char *name) const { return prefix + QLatin1String(name); }
};

// The rows of `owner` in the table's order. Missing flags read as -1.
QList<MonthRow> readMonthRows(fb::Database &main, const MonthRowTable &table, int owner);

// The row as an editor's inputs hold it: `value` gives a column's value;
// a missing number reads as -1.
MonthRow typedMonthRow(const MonthRowTable &table, const std::function<fb::Value(const QString &column)> &value);

} // namespace billing
