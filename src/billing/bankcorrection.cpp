#include "bankcorrection.h"

#include "money.h"

namespace billing {

namespace {
const Decimal kHundred = Decimal::fromInt(100);

// p * amount / (100 - p) to kopecks, p below 100: the ledger's twin rounds
// the same way (ten decimals, then kopecks, halves to even each time).
Decimal partAt(const Decimal &percent, const Decimal &amount)
{
    return money::roundKopecks(Decimal::divide(percent * amount, kHundred - percent, 10, Decimal::Rounding::HalfEven));
}
} // namespace

bool bankTakes(const Decimal &percent)
{
    return percent > Decimal() && percent < kHundred;
}

Decimal bankPartOf(const Decimal &percent, const Decimal &amount)
{
    if (!bankTakes(percent))
        return Decimal(0, 2);
    return partAt(percent, amount);
}

BankFee::Group &BankFee::group(const Decimal &percent)
{
    for (Group &g : m_groups)
        if (g.percent == percent)
            return g;
    m_groups.append(Group{percent, Decimal(0, 2), Decimal(0, 2)});
    return m_groups.last();
}

void BankFee::add(const Decimal &percent, const Decimal &amount)
{
    group(percent).amount += amount;
}

void BankFee::addTaken(const Decimal &percent, const Decimal &fee)
{
    group(percent).taken += fee;
}

void BankFee::add(const BankFee &other)
{
    for (const Group &g : other.m_groups) {
        Group &mine = group(g.percent);
        mine.amount += g.amount;
        mine.taken += g.taken;
    }
}

Decimal BankFee::total() const
{
    Decimal sum(0, 2);
    for (const Group &g : m_groups) {
        const Decimal fee = bankPartOf(g.percent, g.amount) + g.taken;
        if (fee > Decimal())
            sum += fee;
    }
    return sum;
}

QVector<Decimal> correctedBankPercent(const QVector<BankLine> &lines)
{
    QVector<Decimal> out;
    out.reserve(lines.size());
    for (const BankLine &l : lines)
        out << money::roundKopecks(l.bankOnAmount);

    QVector<bool> done(lines.size(), false);
    for (int i = 0; i < lines.size(); ++i) {
        if (done[i])
            continue;
        const Decimal p = lines[i].percent;
        Decimal sumDue, sumRounded;
        int last = i;
        for (int j = i; j < lines.size(); ++j) {
            if (done[j] || !(lines[j].percent == p))
                continue;
            done[j] = true;
            sumDue += lines[j].amountDue;
            sumRounded += out[j];
            last = j;
        }
        if (p >= kHundred)
            continue;
        // The last line takes what the others leave of the group's fee
        // (a percentage below 0 as the server's twin takes it).
        out[last] += partAt(p, sumDue) - sumRounded;
    }
    return out;
}

} // namespace billing
