/*
 * Works out penalties with decimal arithmetic and gathers the figures the automatic formula needs.
 * Both periods of an accrual are counted back from the open period; readAutomaticValues sums the
 * opening balances of those two, automaticBase joins them with the opening penalty, and
 * penaltyByFormula turns a base into a penalty. Sums are rounded to thousandths by one helper, and
 * a NULL read from a database becomes 0.000.
 */
#include "payments/penaltyrules.h"

#include "shell/textservices.h"

namespace payments {

const QString kNegativePenaltyNotice = QStringLiteral("Пеня отрицательная, принимается равной 0.");

namespace {

// Months count from 0 in a Period but from 1 in MonthNameNominative, so month0 = 1 of 2024 reads
// "за Февраль 2024".
QString periodLabel(const billing::Period &p)
{
    return QStringLiteral("за ") + MonthNameNominative(p.month0 + 1) + QLatin1Char(' ') + QString::number(p.year);
}

} // namespace

Decimal thousandthsOf(const fb::Value &v)
{
    return v.isNull() ? Decimal(0, 3) : roundThousandths(v.toDecimal(3));
}

Decimal roundThousandths(const Decimal &v)
{
    return v.rescaled(3, Decimal::Rounding::HalfEven);
}

PenaltyPeriods penaltyPeriods(const billing::Period &current)
{
    PenaltyPeriods out;
    out.p = current.previous();
    out.b = out.p.previous();
    out.pLabel = periodLabel(out.p);
    out.bLabel = periodLabel(out.b);
    return out;
}

PenaltyResult penaltyByFormula(const Decimal &rate, int days, const Decimal &base)
{
    // rate x 1/30000 x days x base, exactly, then to the thousandth.
    const Decimal product = rate * Decimal::fromInt(days) * base;
    // One division at the end keeps rounding to a single step: 13 x 31 x 1215 = 489645, over 30000
    // is 16.3215, and the half goes to the even 16.322.
    const Decimal penalty = Decimal::divide(product, Decimal::fromInt(30000), 3, Decimal::Rounding::HalfEven);
    if (penalty.isNegative())
        return {Decimal(0, 3), true};
    return {penalty, false};
}

Decimal automaticBase(const Decimal &balanceP, const Decimal &balanceB, const Decimal &penaltyIn)
{
    return balanceP - balanceB + penaltyIn;
}

AutomaticValues readAutomaticValues(fb::Database &main, fb::Database &charges, int account, int share,
                                    const billing::Period &current)
{
    AutomaticValues v;
    fb::Query s(&main);
    s.setSql(QStringLiteral(" select first 1 GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR, GLOBAL_SETTINGS_STAVKAREFEN "
                            " from T_GLOBAL_SETTINGS "));
    s.open();
    if (!s.isEmpty()) {
        const billing::Period settings{int(s.field(0).toInt()), int(s.field(1).toInt())};
        // Days come from the settings' own period, not from `current`: month 2 of 2024 is March,
        // so February gives 29. Without a settings row they stay 0.
        v.days = settings.previous().days();
        v.rate = thousandthsOf(s.field(2));
    }
    s.transaction()->commit();

    const PenaltyPeriods pb = penaltyPeriods(current);
    // "< 1" gathers the keys 0 and -1 alike as rows of no share.
    const QString shareCondition = share > 0 ? QStringLiteral(" = ? ") : QStringLiteral(" < ? ");
    const int shareValue = share > 0 ? share : 1;
    auto balance = [&](const billing::Period &p) {
        fb::Query q(&charges);
        q.setSql(QStringLiteral(" select sum(KOPLATE_SALDO_IN) from T_KOPLATE where KOPLATE_NOMLS_ID = ? "
                                " and KOPLATE_SETTINGS_MONTH = ? and KOPLATE_SETTINGS_YEAR = ? "
                                " and KOPLATE_DOLI_ID ")
                 + shareCondition);
        q.setParam(0, account);
        q.setParam(1, p.month0);
        q.setParam(2, p.year);
        q.setParam(3, shareValue);
        q.open();
        // A sum without grouping returns one row even when nothing matches; its NULL then becomes
        // 0.000.
        const Decimal out = thousandthsOf(q.field(0));
        q.transaction()->commit();
        return out;
    };
    v.balanceP = balance(pb.p);
    v.balanceB = balance(pb.b);

    fb::Query in(&main);
    in.setSql(QStringLiteral(" select sum(PENI_IN_SUMMA) from T_PENI_IN where PENI_IN_NOMLS_ID = ? "
                             " and PENI_IN_DOLI_ID ")
              + shareCondition);
    in.setParam(0, account);
    in.setParam(1, shareValue);
    in.open();
    v.penaltyIn = thousandthsOf(in.field(0));
    in.transaction()->commit();
    return v;
}

} // namespace payments
