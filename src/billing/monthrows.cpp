/*
 * Builds MonthRow records from two sources: stored rows of a table and the inputs of an editor.
 * Both readers walk the column name lists in step with pointers to the row's fields, so a name and
 * its field must hold the same position.
 */
#include "billing/monthrows.h"
#include "platform/fbhelpers.h"

#include <QStringList>

namespace billing {

namespace {

// The columns both readers take, in the order they are filled.
const char *const kNumbers[] = {"YEAR_A", "MONTH_A", "DATEN_A", "DATEE_A", "DNEY_A",
                                "DNEY_M", "RASCHET_A", "FILEDA"};
const char *const kTexts[] = {"NAMEPERIOD_A", "NAMEFILE_A", "NAMEPUT_A"};

// The fields of a row in the order of kNumbers and kTexts.
std::array<int *, 8> numbersOf(MonthRow &r)
{
    // The pointers lead into `r` itself and are valid only as long as that row exists.
    return {&r.year, &r.month, &r.firstDay, &r.lastDay, &r.days, &r.monthDays, &r.calculate, &r.fileFound};
}

std::array<QString *, 3> textsOf(MonthRow &r)
{
    return {&r.periodName, &r.fileName, &r.folder};
}

// Days and months missing read as 0 from the table, the flags as -1.
int missingOf(int index)
{
    // Indexes 6 and 7 are RASCHET_A and FILEDA. A missing flag becomes -1, which is not 1, so
    // toCalculate() is false.
    return index >= 6 ? -1 : 0;
}

} // namespace

QList<MonthRow> readMonthRows(fb::Database &main, const MonthRowTable &table, int owner)
{
    QStringList columns{table.column("NPP")};
    for (const char *name : kNumbers)
        columns << table.column(name);
    for (const char *name : kTexts)
        columns << table.column(name);
    if (table.hasGuest)
        columns << table.column("GOST");
    QStringList order;
    // Each name gets the prefix: "YEAR_A, MONTH_A" with "SPRAVKI_RASHET_" sorts by
    // SPRAVKI_RASHET_YEAR_A, then SPRAVKI_RASHET_MONTH_A.
    for (const QString &name : table.order.split(QLatin1Char(','), Qt::SkipEmptyParts))
        order << table.prefix + name.trimmed();
    fb::Query q(&main);
    q.setSql(QStringLiteral(" select %1 from %2 where %3 = ? order by %4 ")
                 .arg(columns.join(QStringLiteral(", ")), table.table, table.prefix + table.ownerColumn,
                      order.join(QStringLiteral(", "))));
    q.setParam(0, owner);
    q.open();
    QList<MonthRow> rows;
    for (; !q.eof(); q.next()) {
        MonthRow r;
        r.key = intOf(q.field(0), 0);
        r.owner = owner;
        // Follows the select list: 0 is the key, 1 to 8 the numbers, 9 to 11 the texts, 12 the
        // guest flag if present.
        int c = 1;
        const auto numbers = numbersOf(r);
        for (int i = 0; i < int(numbers.size()); ++i)
            *numbers[i] = intOf(q.field(c++), missingOf(i));
        for (QString *text : textsOf(r))
            *text = q.field(c++).toString();
        if (table.hasGuest)
            r.guest = intOf(q.field(c++), -1);
        rows << r;
    }
    q.transaction()->commit();
    return rows;
}

MonthRow typedMonthRow(const MonthRowTable &table, const std::function<fb::Value(const QString &column)> &value)
{
    MonthRow r;
    const auto numbers = numbersOf(r);
    // Unlike the table reader, a blank year or day gives -1 here, not 0. The key and owner stay 0.
    for (int i = 0; i < int(numbers.size()); ++i)
        *numbers[i] = intOf(value(table.column(kNumbers[i])), -1);
    const auto texts = textsOf(r);
    for (int i = 0; i < int(texts.size()); ++i)
        *texts[i] = value(table.column(kTexts[i])).toString();
    if (table.hasGuest)
        r.guest = intOf(value(table.column("GOST")), -1);
    return r;
}

} // namespace billing
