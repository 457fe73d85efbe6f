#pragma once
// The billing period: a month and a year. Months are kept as the databases
// store them, from 0 for January; they are shown and used in the names of the
// month archives from 1. Every piece of period arithmetic (next, previous,
// days, archive name) goes through here.
#include <QDate>
#include <QString>

namespace billing {

struct Period {
    int month0 = 0; // 0 = January .. 11 = December
    int year = 0;

    Period next() const;     // December of Y is followed by January of Y+1
    Period previous() const; // January of Y is preceded by December of Y-1
    int days() const;        // days of the month, Gregorian leap years
    QDate firstDay() const;
    QDate lastDay() const;
    // The month archive of the period in the database folder: the month from 1
    // without a leading zero, the four-digit year, ".gdb" ("122015.gdb").
    QString archiveFileName() const;

    friend bool operator==(const Period &a, const Period &b) = default;
};

// Days in a month given as stored (0 = January).
int daysInMonth(int month0, int year);

// A part of a month (1..12) weighted by its days: the first and last day lie
// inside the month, `days` counts them and `monthDays` is the month's length.
// Anything else would give wrong sums or a division by zero.
bool daySpanSound(int month1, int year, int firstDay, int lastDay, int days, int monthDays);

} // namespace billing
