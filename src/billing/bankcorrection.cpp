#include "bankcorrection.h"

#include "money.h"

namespace billing {

QVector<Decimal> correctedBankPercent(const QVector<BankLine> &lines)
{
    QVector<Decimal> out;
    out.reserve(lines.size());
    for (const BankLine &l : lines)
        out << money::roundKopecks(l.bankOnAmount);

    QVector<bool> done(lines.size(), false);
    const Decimal hundred = Decimal::fromInt(100);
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
        if (p >= hundred)
            continue;
        const Decimal total = Decimal::divide(p * sumDue, hundred - p, 10, Decimal::Rounding::HalfEven);
        // The last line takes what the others leave of the rounded total.
        out[last] += money::roundKopecks(total) - sumRounded;
    }
    return out;
}

} // namespace billing
