#pragma once
// Summaries by house, built in code over the shared house walk
// (housewalk.h): one line per house of counts and sums over its listed
// accounts, optionally cut by one or two account characteristics, and a line
// of totals.
//   - "svodpodomam": a line per house;
//   - "svodpodomam_tipsdelki", "svodpodomam_komnati": per house a line per
//     contract type (S_PRIVAT) or per room count 1 … 10, then the house;
//   - "svodpodomam_universal": per house the lines of one or two of the 22
//     breakdowns ("Тип договора" … "Количество комнат"), then the house;
//   - "svodpodomam_min": flats, people and areas by flat category;
//   - "svodpodomam2": the house's attributes and its flats' counts.
// Lines whose sums are all 0 are left out; a house numbers its lines only
// when one of them is printed ("h", "h.c1", "h.c1.c2").
#include "platform/decimal.h"
#include "reports/housewalk.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

namespace report {
class Variables;
}

namespace reports {

// The 23 sums of a summary line over its accounts: "LS_COUNT" (accounts),
// people, areas and amenity flags.
class HouseSums {
public:
    static const QStringList &integerNames(); // LS_COUNT, LS_KPROG, ..., LS_AVARIAKW (19)
    static const QStringList &areaNames();    // LS_OP, LS_GP, LS_DOPPL, LS_IZLPL
    static QStringList variableNames();

    void add(const AccountRow &account);
    void add(const HouseSums &other);
    // The 22 sums besides the count are all 0.
    bool empty() const;
    qint64 integer(const QString &name) const;
    Decimal area(const QString &name) const;
    void set(report::Variables &v) const;

private:
    std::array<qint64, 19> m_ints{};
    std::array<Decimal, 4> m_areas{Decimal(0, 4), Decimal(0, 4), Decimal(0, 4), Decimal(0, 4)};
};

// One value of a breakdown: the account column's value that selects it and
// its label.
struct BreakdownValue {
    qint64 key = 0;
    QString label;
};

// A breakdown of the universal summary.
struct Breakdown {
    QString text;          // "Тип договора"
    QString table;         // "S_PRIVAT"; empty for the room counts
    QString stem;          // "PRIVAT"
    QString accountColumn; // "LS_PRIVAT_ID"
    QString title;         // "nameotchet"
    QString caption;       // "PoChemu"
    bool yesNo = false;    // values keyed by DANET_ID, not by the book's key
};
// The breakdown of `text` (exactly), nullptr for none of the 22.
const Breakdown *findBreakdown(const QString &text);
const QList<Breakdown> &breakdowns();
// "3 комн." for 3, empty for 0.
QString roomsLabel(qint64 rooms);
// The breakdown's values, read from its book in key order (the room counts:
// the distinct LS_KOMLS of T_LS, ascending).
QList<BreakdownValue> breakdownValues(const Breakdown &b);

// "GOD" of a house: the year of its construction date, empty without one.
QString constructionYear(const fb::Value &date);

void registerHouseSummaryKinds();

} // namespace reports
