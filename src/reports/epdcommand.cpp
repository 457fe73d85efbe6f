/*
 * Turns the choices made for a print into values the build can work with: the table of bill
 * variants, the bank percentage, the ledger filters of a run and the charge sum a subsidy
 * certificate needs. The functions share no changing state, so the order of calls does not matter.
 * A typed percentage goes through parsePercent into EpdOptions and from there through
 * bankPercentFor; mainMenuPasses and oneAccountFilter merely describe rows, which the print
 * commands then select.
 */
#include "reports/epdcommand.h"

#include <QRegularExpression>

namespace reports::epd {

const QList<EpdVariant> &epdVariants()
{
    static const QList<EpdVariant> v{
        {QStringLiteral("EPDGostFull"),
         QStringLiteral("Полное ЕПД учитываются все перерасчеты (включая гостевые) учитываются переплаты прошлых "
                        "периодов"),
         QStringLiteral("EPDGostFullSALDO")},
        {QStringLiteral("sBitBtn3"),
         QStringLiteral("ЕПД к оплате учитываются все перерасчеты (включая гостевые) не учитываются переплаты"),
         QStringLiteral("EPDGostFull")},
        {QStringLiteral("EPDGost"),
         QStringLiteral("ЕПД гостевых начислений учитываются толко гостевые перерасчеты не учитываются переплаты"),
         QStringLiteral("EPDGost")},
        {QStringLiteral("sBitBtn1"), QStringLiteral("ЕПД без суммы ИТОГО"), QStringLiteral("EPDBEZITOGO")},
        {QStringLiteral("sBitBtn7"),
         QStringLiteral("ЕПД по исходящему сальдо учитывается только исходящее сальдо"),
         QStringLiteral("EPDIshSaldo")},
        {QStringLiteral("sBitBtn5"),
         QStringLiteral("ЕПД учитываются все перерасчеты (включая гостевые) учитываются переплаты прошлых периодов "
                        "учитываются все текущие оплаты"),
         QStringLiteral("EPDGostFullSALDOOPLAT")},
        {QStringLiteral("EPDNoGostFull"),
         QStringLiteral("ЕПД без гостевых начислений не учитываются гостевые перерасчеты не учитываются переплаты"),
         QStringLiteral("EPDNoGostFull")},
        {QStringLiteral("EPDVhSaldo"), QStringLiteral("ЕПД по входящему сальдо, учитывается входящее сальдо"),
         QStringLiteral("EPDVhSaldo")},
        {QStringLiteral("sBitBtn2"), QStringLiteral("ЕПД с учетом оплаты"), QStringLiteral("EPDSOPLAT")},
        {QStringLiteral("sBitBtn8"), QStringLiteral("ЕПД по начислению"), QStringLiteral("EPDNach")},
    };
    return v;
}

QString defaultVariantComponent() { return QStringLiteral("sBitBtn3"); }
QString defaultKind() { return QStringLiteral("EPDGostFull"); }

Decimal bankPercentFor(const EpdOptions &o)
{
    // A typed 0 is still a percentage asked for and replaces the rows' own ones with no bank part;
    // -1 is what leaves them in force.
    return o.bank ? o.bankValue : Decimal::fromInt(-1);
}

std::optional<Decimal> parsePercent(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Decimal();
    // "5", "5," and ",5" pass; a lone comma and "100" do not, which keeps a parsed percentage
    // below 100.
    static const QRegularExpression shape(QStringLiteral("^\\d{1,2}([.,]\\d{0,2})?$|^[.,]\\d{1,2}$"));
    if (!shape.match(t).hasMatch())
        return std::nullopt;
    return Decimal::parse(t);
}

EpdPasses mainMenuPasses(const EpdOptions &o, bool withSelection, int month, int year)
{
    EpdPasses p;
    LedgerFilter &w = p.wholeBase;
    w.selection = withSelection;
    w.month = month;
    w.year = year;
    w.account = -1;
    w.share = o.shares ? -2 : -1;
    w.certificate = o.certificates ? -2 : -1;
    w.rate = o.rateRecalcs ? -2 : -1;
    w.epdByShares = -1;
    // Copied once the whole-base filter is complete, so that the share pass inherits its period,
    // selection, certificate and rate; the two share fields are then overwritten whatever the
    // options say.
    p.shares = w;
    p.shares.share = -2;
    p.shares.epdByShares = -2;
    return p;
}

LedgerFilter oneAccountFilter(qint64 account, int month, int year, int share, int certificate, int rate)
{
    LedgerFilter f;
    f.selection = false;
    f.month = month;
    f.year = year;
    f.account = account;
    f.share = share;
    f.certificate = certificate;
    f.rate = rate;
    f.epdByShares = 0;
    return f;
}

Decimal subsidisedChargeSum(const QList<ServiceCharge> &rows, const QSet<qint64> &subsidisedServices)
{
    Decimal sum;
    for (const ServiceCharge &r : rows) {
        if (!subsidisedServices.contains(r.service))
            continue;
        // Rows of 300 less 50 and 100 less 120 give 250, not 230: the second is skipped before it
        // can lower the sum.
        const Decimal d = r.charge - r.benefit;
        if (!d.isNegative())
            sum += d;
    }
    return sum;
}

} // namespace reports::epd
