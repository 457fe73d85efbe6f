/*
 * Does the month arithmetic for billing periods and checks that a span of days fits its month.
 */
#include "period.h"

namespace billing {

int daysInMonth(int month0, int year)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // C++ keeps the sign in a remainder, so the second step brings -1 to 11 and keeps the index
    // inside the table.
    const int m = ((month0 % 12) + 12) % 12;
    if (m == 1 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return kDays[m];
}

Period Period::next() const
{
    return month0 >= 11 ? Period{0, year + 1} : Period{month0 + 1, year};
}

Period Period::previous() const
{
    return month0 <= 0 ? Period{11, year - 1} : Period{month0 - 1, year};
}

int Period::days() const { return daysInMonth(month0, year); }

bool daySpanSound(int month1, int year, int firstDay, int lastDay, int days, int monthDays)
{
    // The month is tested before daysInMonth(), which would wrap 13 to January. For March, days 10
    // to 20 pass only with 11 days and a month length of 31.
    return month1 >= 1 && month1 <= 12 && year >= 1 && monthDays == daysInMonth(month1 - 1, year) && firstDay >= 1
           && firstDay <= lastDay && lastDay <= monthDays && days == lastDay - firstDay + 1;
}

QDate Period::firstDay() const { return QDate(year, month0 + 1, 1); }

QDate Period::lastDay() const { return QDate(year, month0 + 1, days()); }

QString Period::archiveFileName() const
{
    return QString::number(month0 + 1) + QString::number(year).rightJustified(4, QLatin1Char('0'))
        + QStringLiteral(".gdb");
}

} // namespace billing
