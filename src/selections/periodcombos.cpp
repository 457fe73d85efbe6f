/*
 * Fills period combos in one pass: the open period is read from the main database, the period rows
 * from the charges database, and one index is worked out for all combos. Item texts and the month
 * and year lists come from the same loop over the rows, so a combo's index also addresses
 * `PeriodLists`. Both readers commit their query's transaction once the values are copied out.
 */
#include "selections/periodcombos.h"

#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"

#include <QComboBox>

namespace selections {

QList<PeriodRow> readPeriods(fb::Database &charges)
{
    fb::Query q(&charges);
    q.setSql(QStringList{QStringLiteral("select "), QStringLiteral("T_PERIODS.*"), QStringLiteral("from "),
                         QStringLiteral("T_PERIODS"), QStringLiteral("order by PERIODS_YEAR,PERIODS_MONTH")});
    q.open();
    QList<PeriodRow> out;
    out.reserve(q.rowCount());
    for (int r = 0; r < q.rowCount(); ++r) {
        q.setRecNo(r);
        out.append(PeriodRow{int(q.field(QStringLiteral("PERIODS_MONTH")).toInt()),
                             int(q.field(QStringLiteral("PERIODS_YEAR")).toInt()),
                             q.field(QStringLiteral("PERIODS_NAME")).toString()});
    }
    q.transaction()->commit();
    return out;
}

PeriodRow currentPeriod(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringList{QStringLiteral(" select "),
                         QStringLiteral(" GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR "),
                         QStringLiteral(" from "), QStringLiteral(" T_GLOBAL_SETTINGS "),
                         QStringLiteral(" order by GLOBAL_SETTINGS_NPP ")});
    q.open();
    // Month -1 equals no month counted from 0, so without a settings row the search in
    // preselectedIndex falls through to the first period.
    PeriodRow p{-1, 0, QString()};
    if (!q.isEmpty())
        p = PeriodRow{int(q.field(0).toInt()), int(q.field(1).toInt()), QString()};
    q.transaction()->commit();
    return p;
}

int preselectedIndex(const QList<PeriodRow> &rows, const PeriodRow &current, PeriodPreselect mode)
{
    if (rows.isEmpty())
        return 0;
    if (mode == PeriodPreselect::Last)
        return int(rows.size()) - 1;
    // Searched from the end, so of two rows with the same month and year the later one wins. With
    // December 2026, January 2027 and current {0, 2027} the result is 1.
    for (int i = int(rows.size()) - 1; i >= 0; --i)
        if (rows.at(i).month0 == current.month0 && rows.at(i).year == current.year)
            return i;
    return 0;
}

bool fillPeriodCombos(const QList<QComboBox *> &combos, PeriodLists &lists, PeriodPreselect mode)
{
    AppContext &a = app();
    for (QComboBox *c : combos) {
        c->clear();
        c->setEditable(false);
    }
    // Cleared before the early return below, so that after a failed fill valid() refuses every
    // index.
    lists.clear();
    const PeriodRow current = mode == PeriodPreselect::Last ? PeriodRow{-1, 0, QString()} : currentPeriod(a.IBDatabase1);
    const QList<PeriodRow> rows = readPeriods(a.IBDatabaseNach);
    if (rows.isEmpty()) {
        msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Нет ни одного периода!"), msg::Icon::Error);
        return false;
    }
    QStringList names;
    for (const PeriodRow &r : rows) {
        lists.months << r.month0;
        lists.years << r.year;
        names << r.name;
    }
    const int chosen = preselectedIndex(rows, current, mode);
    for (QComboBox *c : combos) {
        c->addItems(names);
        c->setCurrentIndex(chosen);
    }
    return true;
}

} // namespace selections
