#pragma once
// The period combos of the report dialogs: every period a dialog offers is a
// row of T_PERIODS of the charges database, listed by year and month, shown
// by its name and standing on the open period. One filler serves them all.
#include <QList>
#include <QString>
#include <QVector>

class QComboBox;

namespace fb { class Database; }

namespace selections {

struct PeriodRow {
    int month0 = 0; // PERIODS_MONTH, 0 for January
    int year = 0;   // PERIODS_YEAR
    QString name;   // PERIODS_NAME
};

// Which period a combo stands on after filling.
enum class PeriodPreselect {
    Current, // the open period (by month and year), else the first
    Last,    // the last period of the list
};

// T_PERIODS by year and month.
QList<PeriodRow> readPeriods(fb::Database &charges);
// The open period of the main database's settings row (month from 0 and
// year); a row with month -1 when there is no settings row.
PeriodRow currentPeriod(fb::Database &main);
// The row a combo stands on; 0 for an empty list too. The open period is
// found by its month and year: its name is written by more than one hand
// ("январь 2027" beside "Январь 2027") and says nothing the numbers do not.
int preselectedIndex(const QList<PeriodRow> &rows, const PeriodRow &current, PeriodPreselect mode);

// What a filled dialog holds: the months and years parallel to the combos'
// items (the same list for every combo of the dialog).
struct PeriodLists {
    QVector<int> months;
    QVector<int> years;
    void clear() { months.clear(); years.clear(); }
    bool valid(int index) const { return index >= 0 && index < months.size(); }
};

// Fills every combo of a dialog from the program's databases: no typing, the
// names of T_PERIODS, each combo on the period `mode` picks. Without any
// period it says "Нет ни одного периода!" (error, "Орвета:Кверант"), leaves
// the combos empty and returns false: the dialog then gives no result.
bool fillPeriodCombos(const QList<QComboBox *> &combos, PeriodLists &lists, PeriodPreselect mode);

} // namespace selections
