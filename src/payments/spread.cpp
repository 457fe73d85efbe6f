/*
 * Splits one sum over amounts-due rows in two passes: the first turns each row and its mark into
 * rounded bases and adds up the totals, the second writes the lines once those totals have settled
 * the case. Shares are rounded one by one, so the lines can miss the sum by some kopecks, and the
 * result carries the difference as a remainder. A caller passes the line found by kopeckLine() to
 * placeRemainder(), or offers the texts of remainderChoiceTexts(). Line indexes refer to the row
 * list that was spread, so these helpers need that same list.
 */
#include "payments/spread.h"

#include "billing/money.h"
#include "platform/reportnumbers.h"

namespace payments {

namespace {

using money::roundKopecks;

// a x b / c rounded to kopecks; 0 when c is 0 (a share of a total of nothing).
Decimal share(const Decimal &a, const Decimal &b, const Decimal &c)
{
    if (c.isZero())
        return Decimal::kopecks(0);
    // Multiplying first leaves a single rounding at the end: 10 x 3 / 30 gives exactly 1,00.
    return Decimal::divide(a * b, c, 2, Decimal::Rounding::HalfEven);
}

// a / b rounded to hundredths (the ratio the manual lines of case A take).
Decimal ratio(const Decimal &a, const Decimal &b)
{
    return Decimal::divide(a, b, 2, Decimal::Rounding::HalfEven);
}

struct Row {
    bool counted = false; // takes any part (not left out by the variant)
    bool spread = false;  // marked for the proportional spread
    bool voluntary = false;
    Decimal manual;       // m
    Decimal due;          // U
    Decimal closing;      // r(O), own earlier lines added back
    Decimal bankDue;      // b
    Decimal base;
    Decimal bankBase;
};

} // namespace

SpreadVariant SpreadVariant::payment()
{
    return SpreadVariant{};
}

SpreadVariant SpreadVariant::openingBalance()
{
    SpreadVariant v;
    v.voluntaryRule = false;
    v.bankParts = false;
    v.closingBalanceBase = false;
    v.balanceServicesOnly = true;
    v.withoutSharesItem = false;
    v.emptySpreadDeletes = false;
    return v;
}

SpreadVariant SpreadVariant::recalculation()
{
    // Differs from an opening balance only in accepting rows of services not kept in balances.
    SpreadVariant v = openingBalance();
    v.balanceServicesOnly = false;
    return v;
}

MarkBook::Key MarkBook::keyOf(const DueRow &row)
{
    return Key{row.month, row.year, row.service, row.slice};
}

Mark MarkBook::markOf(const DueRow &row) const
{
    return m_marks.value(keyOf(row));
}

void MarkBook::set(const DueRow &row, const Mark &mark)
{
    // A default mark is stored as no entry, so isEmpty() turns true again once every row is back
    // to its untouched state.
    if (mark == Mark{})
        m_marks.remove(keyOf(row));
    else
        m_marks.insert(keyOf(row), mark);
}

QList<Mark> MarkBook::marksOf(const QList<DueRow> &rows) const
{
    // Rows without an entry yield a default mark, which keeps the list parallel to the rows, as
    // SpreadInput::marks requires.
    QList<Mark> out;
    out.reserve(rows.size());
    for (const DueRow &r : rows)
        out.append(markOf(r));
    return out;
}

Decimal MarkBook::manualTotal(const QList<DueRow> &rows) const
{
    Decimal total = Decimal::kopecks(0);
    for (const DueRow &r : rows)
        total += roundKopecks(markOf(r).manual);
    return total;
}

Decimal SpreadResult::total() const
{
    Decimal t = Decimal::kopecks(0);
    for (const SpreadLine &l : lines)
        t += l.amount;
    return t;
}

Decimal SpreadResult::bankTotal() const
{
    Decimal t = Decimal::kopecks(0);
    for (const SpreadLine &l : lines)
        t += l.bank;
    return t;
}

SpreadResult spreadOverServices(const SpreadInput &in, const SpreadVariant &variant)
{
    const bool byClosing = in.base == SpreadBase::ClosingBalance;
    const Decimal zero = Decimal::kopecks(0);
    const Decimal bank = variant.bankParts ? roundKopecks(in.bank) : zero;
    // Without a bank part (a payment at the office's own desk) no line has one.
    const bool bankParts = variant.bankParts && !bank.isZero();

    QList<Row> rows;
    rows.reserve(in.rows.size());
    Decimal hand = zero, b0 = zero, k0 = zero, b1 = zero, k1 = zero;
    for (int i = 0; i < in.rows.size(); ++i) {
        const DueRow &d = in.rows[i];
        Row r;
        r.counted = !variant.balanceServicesOnly || d.balanceService;
        // With keepMarks off, or past the end of the marks, the default applies: the row is in the
        // spread and has no manual sum.
        const Mark mark = in.keepMarks ? in.marks.value(i) : Mark{};
        r.spread = r.counted && mark.spread && (!variant.balanceBaseOnly || d.balanceService);
        r.voluntary = variant.voluntaryRule && d.voluntary;
        r.manual = r.counted ? roundKopecks(mark.manual) : zero;
        r.due = roundKopecks(d.due);
        r.closing = roundKopecks(d.closing + (byClosing ? in.ownEarlier.value(i, zero) : zero));
        r.bankDue = roundKopecks(d.bankDue);
        if (byClosing) {
            // A negative closing balance takes no share. In the amounts-due mode negative bases
            // stay and lower the total.
            r.base = r.closing.isNegative() ? zero : r.closing;
            r.bankBase = r.bankDue.isNegative() ? zero : r.bankDue;
        } else {
            r.base = r.due;
            r.bankBase = r.bankDue;
        }
        hand += r.manual;
        // Voluntary rows are totalled apart (b1, k1), because the case depends on whether the rest
        // covers them on top of the others (b0, k0).
        if (r.spread) {
            (r.voluntary ? b1 : b0) += r.base;
            (r.voluntary ? k1 : k0) += r.bankBase;
        }
        rows.append(r);
    }

    SpreadResult out;
    const Decimal rest = roundKopecks(in.amount) - hand; // S
    // Take bases 60 and 40 plus a voluntary 20. A rest of 110 leaves 10 after the 100, less than
    // 20, so it is not covered: the lines are 66, 44 and none. A rest of 130 leaves 30, so it is
    // covered: the voluntary row gets 20 and the other 110 splits into 66 and 44.
    if (b0.isZero() && b1.isZero()) {
        out.spreadCase = SpreadCase::None;
    } else if (b1.isZero() || rest - b0 < b1) {
        out.spreadCase = SpreadCase::NotCovered;
    } else {
        out.spreadCase = SpreadCase::Covered;
    }

    // These lines carry no bank part, so the whole bank amount ends up in bankRemainder.
    if (out.spreadCase == SpreadCase::None && variant.manualWithoutBase) {
        for (int i = 0; i < rows.size(); ++i)
            if (!rows[i].manual.isZero())
                out.lines.append({i, rows[i].manual, zero, true});
    } else if (out.spreadCase != SpreadCase::None) {
        const bool covered = out.spreadCase == SpreadCase::Covered;
        // Manual lines take their bank parts by their own ratio; the other
        // lines share what is left of the bank amount.
        QList<Decimal> manualBank(rows.size(), zero);
        Decimal manualBankTotal = zero;
        if (bankParts) {
            for (int i = 0; i < rows.size(); ++i) {
                const Row &r = rows[i];
                if (r.manual.isZero())
                    continue;
                const Decimal divisor = byClosing ? r.closing : r.due;
                // The cases round differently. For a manual 10 of 30 with 3 due to the bank, the
                // covered case gives 10 x 3 / 30 = 1,00; the other rounds the ratio to 0,33 first
                // and gives 0,99. A divisor that fails the test leaves the bank part at 0.
                if (byClosing ? divisor > zero : !divisor.isZero())
                    manualBank[i] = covered ? share(r.manual, r.bankDue, divisor)
                                            : roundKopecks(ratio(r.manual, divisor) * r.bankDue);
                manualBankTotal += manualBank[i];
            }
        }
        const Decimal restBank = bank - manualBankTotal; // K
        // Uncovered voluntary rows get no line, so their bank base must stay out of the divisor,
        // or part of K would be assigned to nobody.
        const Decimal bankTotal = covered ? k0 + k1 : k0;
        for (int i = 0; i < rows.size(); ++i) {
            const Row &r = rows[i];
            if (!r.manual.isZero())
                out.lines.append({i, r.manual, manualBank[i], true});
            if (!r.spread)
                continue;
            const Decimal lineBank = bankParts ? share(restBank, r.bankBase, bankTotal) : zero;
            if (!r.voluntary)
                out.lines.append({i, share(covered ? rest - b1 : rest, r.base, b0), lineBank, false});
            else if (covered)
                out.lines.append({i, r.base, lineBank, false});
        }
    }
    // Taken from the finished lines, so it holds every rounding loss: 100 over three equal bases
    // gives 33,33 each and leaves 0,01.
    out.remainder = roundKopecks(in.amount) - out.total();
    out.bankRemainder = bank - out.bankTotal();
    return out;
}

int kopeckLine(const SpreadResult &result, const QList<DueRow> &rows, const QSet<int> &kopeckServices)
{
    // Lines of 0 are passed over, so the remainder does not land on a service that received
    // nothing.
    for (int i = 0; i < result.lines.size(); ++i) {
        const SpreadLine &l = result.lines[i];
        if (!l.amount.isZero() && kopeckServices.contains(rows.value(l.row).service))
            return i;
    }
    return -1;
}

void placeRemainder(SpreadResult &result, int line)
{
    // The -1 of kopeckLine() can be passed straight in: the remainders then stay as they are and
    // hasRemainder() still reports them.
    if (line < 0 || line >= result.lines.size())
        return;
    result.lines[line].amount += result.remainder;
    result.lines[line].bank += result.bankRemainder;
    result.remainder = Decimal::kopecks(0);
    result.bankRemainder = Decimal::kopecks(0);
}

QStringList remainderChoiceTexts(const SpreadResult &result, const QList<DueRow> &rows)
{
    QStringList out;
    for (const SpreadLine &l : result.lines)
        out << rows.value(l.row).serviceName + QStringLiteral(" ,уже распределено:") + plainAmount(l.amount);
    return out;
}

Decimal baseTotal(const QList<DueRow> &rows, SpreadBase base)
{
    Decimal total = Decimal::kopecks(0);
    for (const DueRow &r : rows)
        total += roundKopecks(base == SpreadBase::ClosingBalance ? r.closing : r.due);
    return total;
}

BankSplit separateBankPart(const Decimal &amount, const Decimal &percent)
{
    // Only the bank part is computed; the amount keeps what is left, so both add up to the rounded
    // sum: 100,05 at 2 percent gives 2,00 and 98,05.
    const Decimal bank = Decimal::divide(amount * percent, Decimal::fromInt(100), 2, Decimal::Rounding::HalfEven);
    return {roundKopecks(amount) - bank, bank};
}

QString plainAmount(const Decimal &d)
{
    // Money as every text of the program prints it (decimal comma), without
    // the kopecks' trailing zeros.
    QString s = report::numberText(d, 2);
    // The comma stops the loop, so zeros of the whole part survive: "100,00" becomes "100," here
    // and "100" below, while "32,70" becomes "32,7".
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char(',')))
        s.chop(1);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

} // namespace payments
