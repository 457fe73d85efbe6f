/*
 * Computes what a bill says: its lines, totals, debt text, barcode and payee requisites. Ledger
 * rows are first adjusted by billedRow and then go into an EpdDocument through addRow, which sends
 * them on to process, line for the row's own amounts and endOfRow for the document's values. The
 * totals are rebuilt from running sums after each row, so the values are complete whenever the
 * last row has gone in, and the penalty has to be set before that. Money is rounded to kopecks
 * before it is printed, and numbers reach the page as text.
 */
#include "reports/epdrules.h"

#include "billing/money.h"
#include "platform/reportnumbers.h"
#include "shell/fieldrules.h"

#include <algorithm>

namespace reports::epd {

namespace {

const Decimal kHundred = Decimal::fromInt(100);

Decimal R(const Decimal &v) { return money::roundKopecks(v); }
QString F(const Decimal &v) { return report::numberText(v, 2); }
const QString kZero = QStringLiteral("0,00");

// a / (100 - p) x p, exact to far below a kopeck; p below 100.
Decimal partOf(const Decimal &a, const Decimal &p)
{
    // The percentage is taken of the sum that already includes the bank's part: for 980 at 2
    // percent it is 980 x 2 / 98 = 20, which is 2 percent of 1000. At 100 the divisor would be 0,
    // which is why percentRefusal and bankUsable stop such values.
    return Decimal::divide(a * p, kHundred - p, 8, Decimal::Rounding::HalfEven);
}

// The digits of an exact amount without trailing zeros ("1500,5").
QString plainNumber(const Decimal &v)
{
    QString t = v.toString();
    // Without a decimal point the zeros belong to the number: "1500" must not shrink to "15". With
    // one, "1500.50" becomes "1500,5" and "20.00" becomes "20".
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}

// A line's subsidy: the month's and its recalculation, as the amount due
// takes them off (KOPLATE_SUMM_USLUG = N + NP - L - LP - SN - SP), so that
// a line reads Начислено - Льгота - Субсидия + Перерасчет = К оплате.
Decimal subsidyOf(const EpdRow &r) { return R(r.SN) + R(r.SP); }

bool anyNonZero(std::initializer_list<Decimal> values)
{
    for (const Decimal &v : values)
        if (!v.isZero())
            return true;
    return false;
}

} // namespace

// The ten kinds of epdVariants() and the two of the subsidy certificate. A new key also needs its
// branch in EpdDocument::line, which otherwise makes no lines for it.
const QStringList &kinds()
{
    static const QStringList k{QStringLiteral("EPDNoGostFull"),    QStringLiteral("EPDGostFull"),
                               QStringLiteral("EPDGost"),          QStringLiteral("EPDVhSaldo"),
                               QStringLiteral("EPDBEZITOGO"),      QStringLiteral("EPDSOPLAT"),
                               QStringLiteral("EPDGostFullSALDO"), QStringLiteral("EPDSUBSID"),
                               QStringLiteral("EPDSUBSIDNODOLG"),  QStringLiteral("EPDGostFullSALDOOPLAT"),
                               QStringLiteral("EPDIshSaldo"),      QStringLiteral("EPDNach")};
    return k;
}

bool isSubsidyKind(const QString &kind)
{
    return kind == QLatin1String("EPDSUBSID") || kind == QLatin1String("EPDSUBSIDNODOLG");
}

bool takesMessage(const QString &kind)
{
    return !isSubsidyKind(kind) && kind != QLatin1String("EPDGostFullSALDOOPLAT") && kind != QLatin1String("EPDNach");
}

// An empty answer means that the percentages can be used.
QString percentRefusal(const Decimal &bankPercent, const EpdOptions &o)
{
    if (bankPercent >= kHundred)
        return QStringLiteral("Процент банка должен быть меньше 100.");
    // -1 is the mark for "each row's own percentage" and passes. Another negative, such as -0,5,
    // would lie above -1 and be taken by endOfRow for a percentage asked for.
    if (bankPercent.isNegative() && bankPercent != Decimal::fromInt(-1))
        return QStringLiteral("Процент банка не может быть отрицательным.");
    // The penalty percentage is checked while its box is on; with the box off endOfRow does not
    // use it.
    if (o.procentPena && o.ProcentPena >= kHundred)
        return QStringLiteral("Процент банка для пеней должен быть меньше 100.");
    if (o.procentPena && o.ProcentPena.isNegative())
        return QStringLiteral("Процент банка для пеней не может быть отрицательным.");
    return {};
}

// Builds 24 digits: month from 0 (2), year (2), share, certificate and rate (1 each), roubles (5),
// kopecks (2), account (10). January 2024, no slices, 1234,50 and account 567 give
// 002400001234500000000567. A value that does not fit its field would shift the digits after it,
// so it sets a reason instead and no code is composed.
EpdBarcode epdBarcode(int month, int year, int share, int certificate, int rate, const Decimal &toPay, qint64 account)
{
    EpdBarcode b;
    // Keys below 1, such as the -1 of a filter, share the digit 0.
    const auto digit = [](int key) { return key < 1 ? 0 : key; };
    if (month < 0 || month > 11 || year < 1000 || year > 9999) {
        b.reason = QStringLiteral("период %1.%2 не записать в штрих-код").arg(month + 1).arg(year);
        return b;
    }
    if (digit(share) > 9 || digit(certificate) > 9 || digit(rate) > 9) {
        b.reason = QStringLiteral("код доли, справки или перерасчета по ставке больше 9");
        return b;
    }
    // Rounded first, so that the bars carry the same amount as the printed total. Zero is
    // accepted, a negative sum is not.
    const qint64 kopecks = R(toPay).toKopecks();
    if (kopecks < 0) {
        b.reason = QStringLiteral("сумма к оплате %1 меньше нуля").arg(F(toPay));
        return b;
    }
    if (kopecks >= qint64(100000) * 100) {
        b.reason = QStringLiteral("сумма к оплате %1 не меньше 100000,00").arg(F(toPay));
        return b;
    }
    if (account < 1 || account > qint64(9999999999)) {
        b.reason = QStringLiteral("код лицевого счета %1 вне 1..9999999999").arg(account);
        return b;
    }
    b.code = QStringLiteral("%1%2%3%4%5%6%7%8")
                 .arg(month, 2, 10, QLatin1Char('0'))
                 .arg(QString::number(year).mid(2, 2))
                 .arg(digit(share))
                 .arg(digit(certificate))
                 .arg(digit(rate))
                 .arg(kopecks / 100, 5, 10, QLatin1Char('0'))
                 .arg(kopecks % 100, 2, 10, QLatin1Char('0'))
                 .arg(account, 10, 10, QLatin1Char('0'));
    return b;
}

// The keys that line() puts into a line come from this list; which of them are filled depends on
// the kind.
const QStringList &lineStems()
{
    static const QStringList s{QStringLiteral("s"),   QStringLiteral("s_c"),  QStringLiteral("s_t"),
                               QStringLiteral("s_n"), QStringLiteral("s_l"),  QStringLiteral("s_s"),
                               QStringLiteral("s_p"), QStringLiteral("s_i"),  QStringLiteral("s_vp"),
                               QStringLiteral("s_ip"), QStringLiteral("s_op"), QStringLiteral("s_sb")};
    return s;
}

const QStringList &voluntaryObjects()
{
    static const QStringList s{QStringLiteral("MemoDobr1"), QStringLiteral("MemoDobr2"), QStringLiteral("MemoDobr3"),
                               QStringLiteral("MemoDobr4"), QStringLiteral("ShapeDobr1"), QStringLiteral("MemoDobr5"),
                               QStringLiteral("MemoDobr6"), QStringLiteral("MemoDobr7"), QStringLiteral("MemoDobr8"),
                               QStringLiteral("ShapeDobr2")};
    return s;
}

const QStringList &voluntaryPenaltyObjects()
{
    static const QStringList s{QStringLiteral("Dobr12"), QStringLiteral("Dobr13"), QStringLiteral("Dobr14"),
                               QStringLiteral("Dobr15"), QStringLiteral("Dobr16"), QStringLiteral("Dobr18")};
    return s;
}

const QStringList &bankObjects()
{
    static const QStringList s{QStringLiteral("MemoBank1"), QStringLiteral("MemoBank2"), QStringLiteral("MemoBank3"),
                               QStringLiteral("MemoBank4"), QStringLiteral("ShapeBank1")};
    return s;
}

QString quantityText(const EpdRow &r)
{
    const Decimal billed = R(r.Q);
    // A metered quantity of 10 with 7 billed prints as 10,00 less 3,00 with the note below it.
    // When the metered quantity is zero or does not exceed the billed one, the billed one stands
    // alone.
    const Decimal offset = R(r.metered) - billed;
    if (offset > Decimal())
        return F(R(r.metered)) + QChar(0x2212) + F(offset) + QStringLiteral("\n(по норме)");
    return F(billed);
}

BillPart billPartOf(const EpdRow &r)
{
    // Tested before the share, so a certificate or rate row that also carries a share key is still
    // a slice. Share key 1 already counts as a part; below 1 the account is billed as a whole.
    if (r.certificate > 0 || r.rate > 0)
        return BillPart::Slice;
    return r.share >= 1 ? BillPart::Part : BillPart::Own;
}

EpdRow billedRow(const EpdRow &row, const SliceSums &slices)
{
    EpdRow r = row;
    switch (billPartOf(row)) {
    case BillPart::Slice:
        break;
    case BillPart::Own:
        // The slices' closing balance is taken off, so that this bill's closing balance covers its
        // own rows alone.
        r.SO = R(r.SO) - R(slices.SO);
        break;
    case BillPart::Part: {
        // The key 1 is the part outside the shares: the slices' payments,
        // booked to no share, are its own.
        const Decimal paid = r.share == 1 ? R(slices.OP) : Decimal(0, 2);
        // The piece of the closing balance that opening balance, month's amount and payments do
        // not explain. With SI 100, SU 500, OP 200 and SO 450 it is 50; SU becomes 550, and 100 +
        // 550 - 200 gives 450 again. Payments added for key 1 raise both this piece and OP, so the
        // equation still holds.
        const Decimal carried = R(r.SO) - R(r.SI) - R(r.SU) + R(r.OP) + paid;
        r.carried = carried;
        // The same amount goes into the recalculation and the amount due, with and without the
        // guests' part, because the kinds in line() print different pairs of them. r.carried keeps
        // it apart, so that a bank fee can be worked out for it.
        r.NP += carried;
        r.nfPerNGost += carried;
        r.SU += carried;
        r.UNG += carried;
        r.OP += paid;
        break;
    }
    }
    return r;
}

BilledPenalty billedPenalty(const EpdRow &head, const QList<PenaltyRow> &rows, const QSet<int> &shares)
{
    BilledPenalty out;
    const BillPart part = billPartOf(head);
    // A slice's bill takes no penalty; any stays false.
    if (part == BillPart::Slice)
        return out;
    for (const PenaltyRow &p : rows) {
        // A penalty booked to a share outside the given set falls to the part with key 1: with
        // shares 1 and 2, a row of share 3 is added there. The set must therefore hold each share
        // that gets a bill, or its penalty would appear both on its own bill and on that of key 1.
        const bool ofNoShare = p.share <= 1 || !shares.contains(p.share);
        const bool takes = part == BillPart::Own || (head.share == 1 ? ofNoShare : p.share == head.share);
        if (!takes)
            continue;
        out.any = true;
        out.charged += p.charged;
        out.closing += p.closing;
    }
    return out;
}

qint64 residentsLiving(const EpdRow &head)
{
    // 4, 1 and 2 give 5; a combination that comes out negative, such as 1, 2 and 0, gives 0.
    return std::max<qint64>(0, head.kprog - head.kvvib + head.kvprog);
}

// Names that setPenalty and endOfRow write. Not all are written for each document: dobr and
// itogdobr need a voluntary amount, and itogprocent is left out for the subsidy kinds.
const QStringList &documentVariables()
{
    static const QStringList s{
        QStringLiteral("procent"),  QStringLiteral("itog"),        QStringLiteral("dobr"),
        QStringLiteral("itogdobr"), QStringLiteral("itogprocent"), QStringLiteral("itogprocentpena"),
        QStringLiteral("itogprocentpenastrah"), QStringLiteral("itogprocentstrah"), QStringLiteral("dolgname"),
        QStringLiteral("dolg"),
        QStringLiteral("koment"),   QStringLiteral("i_n"),         QStringLiteral("i_l"),
        QStringLiteral("i_s"),      QStringLiteral("i_p"),         QStringLiteral("i_vp"),
        QStringLiteral("i_op"),     QStringLiteral("i_i"),         QStringLiteral("i_ip"),
        QStringLiteral("code128"),  QStringLiteral("pena")};
    return s;
}

QString debtName(int month, int year)
{
    // The month counts from 0 and is shown from 1: month 0 of 2024 gives 01.01.2024.
    return QStringLiteral("Задолж. на 01.%1.%2").arg(month + 1, 2, 10, QLatin1Char('0')).arg(year);
}

QString monthLessPaymentsNote(int month, int year, const Decimal &paidTowardsDebt, const Decimal &debtLeft)
{
    const QString date = QStringLiteral("01.%1.%2").arg(month + 1, 2, 10, QLatin1Char('0')).arg(year);
    QString t = QStringLiteral("К оплате: начисления месяца за вычетом оплат сверх задолженности на %1.").arg(date);
    // The second sentence appears when there was a debt to speak of: either payments went towards
    // it or some of it is left.
    if (paidTowardsDebt > Decimal() || debtLeft > Decimal())
        t += QStringLiteral(" В счет задолженности оплачено %1, ее остаток %2 в сумму к оплате не входит.")
                 .arg(F(paidTowardsDebt), F(debtLeft));
    return t;
}

// ------------------------------------------------------------ the document

EpdDocument::EpdDocument(const QString &kind, const EpdOptions &options, const Decimal &bankPercent,
                         const Decimal &subsidyBase)
    : m_kind(kind), m_o(options), m_bankPercent(bankPercent), m_subsidyBase(subsidyBase)
{
    // No row has been added yet, so the opening sum is zero and the document starts with balances
    // counted per line.
    m_balances = balancesWanted();
}

void EpdDocument::setPenalty(const Decimal &penalty, const Decimal &penaltyOut)
{
    // The kind built on closing balances prints the closing penalty, the others the month's.
    // endOfRow adds this value into its totals, so a penalty set after the last row would change
    // pena alone and leave the totals behind.
    m_penalty = m_kind == QLatin1String("EPDIshSaldo") ? penaltyOut : penalty;
    m_values.insert(QStringLiteral("pena"), F(m_penalty));
}

bool EpdDocument::bankUsable(const EpdRow &r)
{
    // At 100 percent or more the fee formula has no usable divisor. The row keeps its amounts and
    // loses the bank's part, and a note with the account and service tells the user why.
    if (r.BP < kHundred)
        return true;
    m_notes << QStringLiteral("л.с. %1, услуга \"%2\": процент банка %3 не меньше 100, часть банка не начислена")
                   .arg(r.accountNumber, r.serviceName, F(r.BP));
    return false;
}

void EpdDocument::addFee(const EpdRow &r, const Decimal &amount)
{
    if (r.BP.isZero() || !bankUsable(r))
        return;
    m_fee.add(r.BP, amount);
}

EpdDocument::Balances EpdDocument::balancesWanted() const
{
    // With lines of -300 and +100 the account is 200 in credit, so both balances count. With -300
    // and +400 it is in debt, and the credit line's balance alone is counted.
    return m_o.uchetSaldoMinus && m_openingSum.isNegative() ? Balances::All : Balances::PerLine;
}

bool EpdDocument::hidden() const
{
    // A bill that prints its penalty asks it too: one whose lines ask
    // nothing but with a penalty due is not a bill of nothing.
    const Decimal asked = m_toPay + (m_o.peni ? m_penalty : Decimal());
    // Zero counts as nothing to ask and as no debt, so both options hide a bill at exactly zero. A
    // penalty of 15 on an otherwise empty bill keeps it visible to nullHide, provided that
    // penalties are printed.
    return (m_o.nullHide && asked <= Decimal()) || (m_o.saldoOutHide && m_closing <= Decimal());
}

// Chooses by kind which amounts of a row are printed and which are asked. A branch fills the
// line's cells, the amount to pay, the recalculation and the bank fee; the code after the branches
// adds them to the totals. An amount shown as zero because it does not count must also stay out of
// pay and of the fee, or the total would no longer match the lines.
void EpdDocument::line(const EpdRow &r)
{
    const bool U = m_o.uchetSaldoMinus;
    const QString &k = m_kind;
    EpdLine l;
    Decimal pay;          // ToPay and LinesToPay
    bool usual = true;    // Charges, Benefits, Subsidies get R(N), R(L), R(SN)
    Decimal recalc;
    bool makes = true;
    int tip = 1;
    const auto common = [&] {
        l.insert(QStringLiteral("s_t"), F(R(r.T)));
        l.insert(QStringLiteral("s_n"), F(R(r.N)));
        l.insert(QStringLiteral("s_l"), F(R(r.L)));
        l.insert(QStringLiteral("s_s"), quantityText(r));
        // Both parts are rounded before the subtraction, so the cell is the difference of two
        // kopeck amounts and adds up with its neighbours.
        l.insert(QStringLiteral("s_p"), F(R(r.NP) - R(r.LP)));
        l.insert(QStringLiteral("s_sb"), F(subsidyOf(r)));
    };
    const auto zeros = [&] {
        for (const char *s : {"s_t", "s_n", "s_l", "s_s", "s_p", "s_sb"})
            l.insert(QLatin1String(s), kZero);
    };
    if (k == QLatin1String("EPDGostFullSALDO")) {
        // Whether this line's opening balance counts (see Balances).
        const bool credit = r.SI.isNegative();
        const bool counted = m_balances == Balances::All || (m_balances == Balances::PerLine && credit);
        // A debt that does not count makes no line by itself: under the per-line rule an opening
        // 200 with no charges, recalculation, amount due or meter quantity is left out, while an
        // opening credit of -200 gets its line.
        makes = (counted ? !r.SI.isZero() : credit) || anyNonZero({r.N, r.L, r.NP, r.SU, r.metered});
        if (makes) {
            common();
            l.insert(QStringLiteral("s_vp"), counted ? F(R(r.SI)) : kZero);
            if (!counted) {
                l.insert(QStringLiteral("s_i"), F(R(r.SU)));
                pay = R(r.SU);
                addFee(r, pay);
            } else {
                const Decimal v = R(r.SI) + R(r.SU);
                // A credit of -300 against 500 for the month leaves 200 to pay either way. Against
                // 200 it leaves -100, which lowers the total when uchetSaldoMinus is on and
                // otherwise prints as 0,00 and takes no fee.
                const bool counts = !credit || U || !v.isNegative();
                l.insert(QStringLiteral("s_i"), counts ? F(v) : kZero);
                if (counts) {
                    pay = v;
                    addFee(r, v);
                }
                m_incoming += R(r.SI);
            }
            recalc = R(r.NP) - R(r.LP);
        }
    } else if (isSubsidyKind(k) || k == QLatin1String("EPDGostFull") || k == QLatin1String("EPDBEZITOGO")) {
        // A subsidy bill also passes over the rows of services that are not subsidised.
        makes = (!isSubsidyKind(k) || r.subsidised) && anyNonZero({r.N, r.L, r.NP, r.SU, r.metered});
        if (makes) {
            common();
            l.insert(QStringLiteral("s_vp"), kZero);
            l.insert(QStringLiteral("s_i"), F(R(r.SU)));
            const Decimal nl = r.N - r.L;
            const bool nlCounts = U || nl > Decimal();
            l.insert(QStringLiteral("s_ip"), nlCounts ? F(R(nl)) : kZero);
            if (nlCounts)
                m_chargesLessBenefits += R(nl);
            pay = R(r.SU);
            recalc = R(r.NP) - R(r.LP);
            m_incoming = Decimal();
            // The month's amount due as it stands: the fee the ledger took of
            // it, and of the recalculations a share's line carries besides.
            m_fee.addTaken(r.BP, R(r.BK));
            if (!r.carried.isZero())
                addFee(r, r.carried);
        }
    } else if (k == QLatin1String("EPDNoGostFull")) {
        common();
        recalc = R(r.nfPerNGost) + R(r.lgpfpNGost);
        // Replaces the cell common() has just filled, so it must come after that call; here the
        // recalculation leaves the guests' part out.
        l.insert(QStringLiteral("s_p"), F(recalc));
        l.insert(QStringLiteral("s_i"), F(R(r.UNG)));
        pay = R(r.UNG);
        // The fee of what this bill asks, without the guests' part.
        addFee(r, pay);
    } else if (k == QLatin1String("EPDGost")) {
        tip = 3;
        l.insert(QStringLiteral("s_t"), F(R(r.T)));
        l.insert(QStringLiteral("s_n"), kZero);
        l.insert(QStringLiteral("s_l"), kZero);
        l.insert(QStringLiteral("s_s"), F(R(r.QG)));
        l.insert(QStringLiteral("s_sb"), kZero);
        l.insert(QStringLiteral("s_p"), F(R(r.nfpGost) + R(r.lgpfpGost)));
        l.insert(QStringLiteral("s_i"), F(R(r.UG)));
        pay = r.UG;
        // Keeps the month's charges, benefits and subsidies out of the totals, matching the zero
        // cells of the line.
        usual = false;
        recalc = r.nfpGost + r.lgpfpGost;
        // The fee of the guests' part alone: a bill of nothing takes none.
        addFee(r, pay);
    } else if (k == QLatin1String("EPDVhSaldo")) {
        tip = 2;
        zeros();
        usual = false;
        // Without uchetSaldoMinus a line in credit is still listed, but it has no amount to pay
        // and does not reduce what the other lines ask.
        if (U || r.SI > Decimal()) {
            l.insert(QStringLiteral("s_i"), F(R(r.SI)));
            pay = R(r.SI);
            addFee(r, pay);
        }
    } else if (k == QLatin1String("EPDIshSaldo")) {
        common();
        l.insert(QStringLiteral("s_vp"), F(R(r.SI)));
        l.insert(QStringLiteral("s_op"), F(R(r.OP)));
        recalc = R(r.NP) - R(r.LP);
        m_incoming += R(r.SI);
        m_payments += R(r.OP);
        // A line that adds nothing to the total adds no bank part either.
        if (U || r.SO > Decimal()) {
            l.insert(QStringLiteral("s_i"), F(R(r.SO)));
            pay = R(r.SO);
            addFee(r, pay);
        }
    } else if (k == QLatin1String("EPDSOPLAT")) {
        // The month's charges less what was paid beyond the line's opening
        // debt: a payment settles the debt first, so a debtor who paid less
        // than he owed is never shown in credit. What the payments took off
        // the debt, and what is left of it, the page says (koment).
        zeros();
        usual = false;
        const Decimal debt = std::max(R(r.SI), Decimal());
        // With a debt of 500, payments of 700 and 400 for the month, 500 goes to the debt and 200
        // to the month, leaving 200 to pay. With payments of 300 the whole 400 is asked and 200 of
        // the debt is left for the note. An opening credit counts as no debt, so the payments then
        // all go against the month.
        const Decimal towardsDebt = std::min(R(r.OP), debt);
        m_debtPaid += towardsDebt;
        m_debtLeft += debt - towardsDebt;
        const Decimal v = R(r.UNG) - (R(r.OP) - towardsDebt);
        if (U || v > Decimal()) {
            l.insert(QStringLiteral("s_i"), F(v));
            pay = v;
            addFee(r, v);
        }
    } else if (k == QLatin1String("EPDNach")) {
        common();
        recalc = R(r.nfPerNGost) + R(r.lgpfpNGost);
        l.insert(QStringLiteral("s_p"), F(recalc));
        // Summed exactly and rounded once for the cell and the total. The amount billedRow carried
        // over is already inside NP.
        const Decimal due = r.N + r.NP - r.L - r.LP - r.SN - r.SP;
        l.insert(QStringLiteral("s_i"), F(R(due)));
        pay = R(due);
        addFee(r, pay);
    } else if (k == QLatin1String("EPDGostFullSALDOOPLAT")) {
        // Every payment of the month counts, so the debts it paid count too:
        // a line is its opening balance, debt or overpayment, plus the
        // month's amount less the payments, what the resident owes on it.
        makes = !r.SI.isZero() || anyNonZero({r.N, r.L, r.NP, r.SU, r.OP, r.metered});
        if (makes) {
            common();
            l.insert(QStringLiteral("s_vp"), F(R(r.SI)));
            l.insert(QStringLiteral("s_op"), F(R(r.OP)));
            // An opening 200, 500 for the month and payments of 600 leave 100. An overpaid line
            // comes out negative and counts only with uchetSaldoMinus; its opening balance and
            // payments enter their column totals either way.
            const Decimal all = R(r.SI) + R(r.SU) - R(r.OP);
            const bool counts = U || !all.isNegative();
            l.insert(QStringLiteral("s_i"), counts ? F(all) : kZero);
            if (counts) {
                pay = all;
                addFee(r, all);
            }
            recalc = R(r.NP) - R(r.LP);
            m_incoming += R(r.SI);
            m_payments += R(r.OP);
        }
    } else {
        // An unknown kind gives a document without lines; process still calls endOfRow for its
        // rows.
        makes = false;
    }
    // A row without a line leaves the totals alone, but process has already counted its closing
    // balance, and endOfRow still sees it.
    if (!makes)
        return;
    m_tip = tip;
    l.insert(QStringLiteral("s"), r.serviceName);
    m_lines.append(l);
    m_toPay += pay;
    m_linesToPay += pay;
    if (usual) {
        m_charges += R(r.N);
        m_benefits += R(r.L);
        m_subsidies += subsidyOf(r);
    }
    m_recalc += recalc;
}

void EpdDocument::addRow(const EpdRow &r)
{
    if (m_kind == QLatin1String("EPDGostFullSALDO")) {
        // Voluntary rows are kept too, because a rebuild replays the whole document from this
        // list; they just do not take part in the opening sum.
        m_rows.append(r);
        if (!r.voluntary)
            m_openingSum += R(r.SI);
        // A row that turns the account to credit overall, or back, counts
        // the balances of every line anew.
        if (const Balances want = balancesWanted(); want != m_balances) {
            rebuildWith(want);
            // The row is already in m_rows and has been replayed with the others; going on to
            // process would count it twice.
            return;
        }
    }
    process(r);
}

// Starts a new document and runs the stored rows through it under the new rule. What does not come
// from the rows has to be carried over by hand, as the penalty and its printed value are; a new
// member of that sort needs the same. Sums, lines and notes are left to arise again, so nothing is
// doubled.
void EpdDocument::rebuildWith(Balances b)
{
    EpdDocument fresh(m_kind, m_o, m_bankPercent, m_subsidyBase);
    fresh.m_penalty = m_penalty;
    if (const auto pena = m_values.constFind(QStringLiteral("pena")); pena != m_values.constEnd())
        fresh.m_values.insert(pena.key(), pena.value());
    fresh.m_rows = m_rows;
    fresh.m_openingSum = m_openingSum;
    fresh.m_balances = b;
    for (const EpdRow &row : std::as_const(m_rows))
        fresh.process(row);
    *this = std::move(fresh);
}

void EpdDocument::process(const EpdRow &r)
{
    const bool subsidy = isSubsidyKind(m_kind);
    if (r.voluntary) {
        // A voluntary service stays out of the lines and of the amount to pay. Its bank part is
        // added straight into the voluntary sum when the ledger took a fee and the percentage is
        // usable; otherwise the bare amount goes in.
        if (r.BK.isZero() || !bankUsable(r))
            m_voluntary += r.SU;
        else
            m_voluntary += r.SU + billing::bankPartOf(r.BP, R(r.SU));
        if (!subsidy) {
            m_showVoluntary = true;
            if (m_o.peni)
                m_showVoluntaryPenalty = true;
        }
    } else {
        m_closing += R(r.SO);
        line(r);
    }
    endOfRow(r);
}

// Rewrites the document's values from the running sums after each row, so a later row simply
// overwrites what an earlier one set. The debt sums grow in here, which is why it must run once
// per row. The barcode takes period, slice and account from the row at hand, so the rows of a
// document must agree on them, and its amount is the one to pay without bank part, voluntary
// services or penalty.
void EpdDocument::endOfRow(const EpdRow &r)
{
    const bool subsidy = isSubsidyKind(m_kind);
    const Decimal &P = m_bankPercent;
    // Anything above -1 is one percentage for the whole bill, 0 included. Otherwise the fee comes
    // from the percentages of the rows, gathered in m_fee.
    const bool asked = P > Decimal::fromInt(-1);
    auto set = [this](const char *name, const QString &v) { m_values.insert(QLatin1String(name), v); };

    // a. the bank's part of the total: nothing of a bill that asks nothing
    const bool asksSomething = m_toPay > Decimal();
    Decimal askedPart;
    if (asked) {
        // For 980 to pay at 2 percent the part is 20, and itogprocent shows 1000. It is kept
        // unrounded, because some of the totals below round only at the end.
        if (asksSomething)
            askedPart = partOf(m_toPay, P);
        if (!askedPart.isZero())
            m_showBank = true;
        set("procent", F(R(askedPart)));
    } else {
        m_bankAmount = asksSomething ? m_fee.total() : Decimal(0, 2);
        set("procent", F(m_bankAmount));
    }
    // b, c
    set("itog", F(R(m_toPay)));
    if (!m_voluntary.isZero()) {
        set("dobr", F(R(m_voluntary)));
        set("itogdobr", F(R(m_toPay + m_voluntary)));
    }
    // d. the total with the bank's part
    if (!subsidy) {
        // A percentage that was asked for shows the bank's objects even when the part is zero; a
        // fee from the rows shows them only when there is one.
        if (asked) {
            m_showBank = true;
            set("itogprocent", F(R(askedPart) + R(m_toPay)));
        } else {
            set("itogprocent", F(R(m_bankAmount) + R(m_toPay)));
            if (!m_bankAmount.isZero())
                m_showBank = true;
        }
    }
    // The total with the bank's part and the voluntary services, without
    // the penalty: "Итого с банком и страхованием" adds up the lines the
    // document shows beside it, whether or not it prints the penalty.
    set("itogprocentstrah", F((asked ? R(askedPart) : R(m_bankAmount)) + R(m_toPay + m_voluntary)));
    // e. the totals with the penalty
    const Decimal pb = m_o.procentPena ? partOf(m_penalty, m_o.ProcentPena) : Decimal();
    // When the penalty has a bank part of its own, everything is summed first and rounded once:
    // 980 with 20, a penalty of 49 and 1 on it at 2 percent make 1050. Without it the amounts are
    // rounded before they are added, so the total follows the rounded figures.
    if (asked && m_o.procentPena) {
        set("itogprocentpena", F(R(askedPart + m_toPay + m_penalty + pb)));
        set("itogprocentpenastrah", F(R(askedPart + m_toPay + m_voluntary + m_penalty + pb)));
    } else if (asked) {
        set("itogprocentpena", F(R(R(m_penalty) + askedPart) + R(m_toPay)));
        set("itogprocentpenastrah", F(R(R(m_penalty) + askedPart) + R(m_toPay + m_voluntary)));
    } else if (m_o.procentPena) {
        set("itogprocentpena", F(R(m_toPay + m_bankAmount + m_penalty + pb)));
        set("itogprocentpenastrah", F(R(m_toPay + m_voluntary + m_bankAmount + m_penalty + pb)));
    } else {
        set("itogprocentpena", F(R(m_penalty) + R(m_bankAmount) + R(m_toPay)));
        set("itogprocentpenastrah", F(R(m_penalty) + R(m_bankAmount) + R(m_toPay + m_voluntary)));
    }
    // f
    if (m_kind == QLatin1String("EPDBEZITOGO")) {
        set("procent", QString());
        set("itog", QString());
        set("itogprocent", QString());
    }
    // g. the debt line
    const QString dn = debtName(r.month, r.year);
    if (!subsidy) {
        m_debt += R(r.SI);
        if (m_o.dolg) {
            set("dolgname", dn);
            // An account in credit overall prints a debt of 0,00 and not a negative one.
            if (m_debt > Decimal()) {
                set("dolg", F(m_debt));
            } else {
                set("dolg", kZero);
            }
        } else {
            set("dolgname", QString());
            set("dolg", QString());
        }
    } else if (m_kind == QLatin1String("EPDSUBSID")) {
        if (r.subsidised && !r.voluntary) {
            m_debt += R(r.SI);
            m_subsidyDebt += R(r.SI);
            set("dolgname", QString());
            set("dolg", QString());
            // The debt is what the opening balances exceed the previous month's charges by: 1500
            // against 1200 gives 300. At or below the base both debt fields stay blank. Rows of
            // other services and voluntary rows do not touch these sums.
            if (m_debt - m_subsidyBase > Decimal()) {
                set("dolgname", dn);
                set("dolg", F(m_debt - m_subsidyBase));
                set("koment", QStringLiteral("Где сумма задолженности равна сумме входящего сальдо (%1) за месяц, на "
                                             "который выдается справка за минусом суммы начислений (с учетом льгот) "
                                             "за предыдущий месяц (%2) только по тем услугам, на которые может "
                                             "рассчитываться субсидия")
                                  .arg(plainNumber(m_subsidyDebt), plainNumber(m_subsidyBase)));
            }
        }
    } else {
        set("dolgname", dn);
        set("dolg", kZero + QStringLiteral(" (Задолжность отсутствует)"));
        set("koment", QStringLiteral("Задолженность отсутствует."));
    }
    if (m_kind == QLatin1String("EPDSOPLAT"))
        set("koment", monthLessPaymentsNote(r.month, r.year, m_debtPaid, m_debtLeft));
    // h. the printed totals
    set("i_n", F(m_charges));
    set("i_l", F(m_benefits));
    set("i_s", F(m_subsidies));
    set("i_p", F(m_recalc));
    set("i_vp", F(m_incoming));
    set("i_op", F(m_payments));
    set("i_i", F(m_linesToPay));
    set("i_ip", F(m_chargesLessBenefits));
    // i. the barcode
    m_barcode = epdBarcode(r.month, r.year, r.share, r.certificate, r.rate, m_toPay, r.account);
    set("code128", m_barcode.code);
    // Set for a row that made no line as well: it tells that rows came in, not that lines were
    // printed.
    m_hasRows = true;
}

// ------------------------------------------------------------ requisites

QString rekvizit1(const Requisites &r)
{
    QString t = r.nameRs + QStringLiteral(", ИНН ") + r.inn + QLatin1Char(',');
    // A blank КБК or ОКАТО drops out together with its label; missingRequisites does not ask for
    // either.
    if (!r.kbk.isEmpty())
        t += QStringLiteral(" КБК ") + r.kbk + QLatin1Char(',');
    if (!r.okato.isEmpty())
        t += QStringLiteral(" ОКАТО ") + r.okato + QLatin1Char(',');
    return t;
}

QStringList missingRequisites(const Requisites &r)
{
    QStringList out;
    const auto need = [&out](const QString &value, const char *what) {
        // A field of nothing but spaces counts as not filled in. The names are listed in this
        // order in the question to the user.
        if (value.trimmed().isEmpty())
            out << QString::fromUtf8(what);
    };
    need(r.nameRs, "наименование получателя");
    need(r.inn, "ИНН");
    need(r.rs, "расчетный счет");
    need(r.bankName, "банк");
    need(r.bankKs, "корреспондентский счет банка");
    need(r.bankBik, "БИК банка");
    return out;
}

QString missingRequisitesQuestion(const QStringList &missing)
{
    return QStringLiteral("В сведениях об организации не заполнены реквизиты получателя платежа: %1. "
                          "Платежные документы выйдут без них, и оплатить по ним будет нельзя "
                          "(заполните их: Сервис > Сведения об организации).\n\nПечатать все равно?")
        .arg(missing.join(QStringLiteral(", ")));
}

QString wrongRequisitesRefusal(const Requisites &r)
{
    using fieldrules::Kind;
    const QString organisation = QStringLiteral("Сервис > Сведения об организации");
    const QString banks = QStringLiteral("Справочники > Банки, банк организации");
    struct Check {
        Kind kind;
        QString caption, value, other, card;
    };
    // As the cards name them, in the order the document prints them.
    const Check checks[] = {
        {Kind::Inn, QStringLiteral("ИНН"), r.inn, {}, organisation},
        {Kind::Bik, QStringLiteral("БИК"), r.bankBik, {}, banks},
        {Kind::SettlementAccount, QStringLiteral("Р/С"), r.rs, r.bankBik, organisation},
        {Kind::CorrespondentAccount, QStringLiteral("Корреспондентский счет"), r.bankKs, r.bankBik, banks},
    };
    // Stops at the first field refused and names the card where it is corrected. The БИК comes
    // before the two accounts because it is passed along to their checks: a wrong one is then
    // reported itself and not as a faulty account. An empty result lets the print go on.
    for (const Check &c : checks)
        if (const QString refusal = fieldrules::textRefusal(c.kind, c.caption, c.value.trimmed(), c.other.trimmed());
            !refusal.isEmpty())
            return QStringLiteral("Платежные документы не напечатаны: по неверным реквизитам получателя оплатить их "
                                  "нельзя.\n%1\nИсправьте поле \"%2\" (%3).")
                .arg(refusal, c.caption, c.card);
    return {};
}

QString rekvizit2(const Requisites &r)
{
    return QStringLiteral("р/с ") + r.rs + QStringLiteral(", ") + r.bankName + QStringLiteral(", к/с ") + r.bankKs +
           QStringLiteral(", БИК ") + r.bankBik;
}

QString adrRashGroup(const Requisites &r)
{
    QString t = QStringLiteral("Расч. группа: ");
    if (!r.streetRs.isEmpty())
        t += QLatin1Char(' ') + r.streetRs;
    // A number of 0 means there is none, and its label is left out. Letters follow their number
    // without a space: 12 with the letter а and building 2 read "д.12а кор.2".
    if (r.domCifra != 0)
        t += QStringLiteral(" д.") + QString::number(r.domCifra);
    t += r.domBukva;
    if (r.korpusCifra != 0)
        t += QStringLiteral(" кор.") + QString::number(r.korpusCifra);
    t += r.korpusBukva;
    if (r.stroenCifra != 0)
        t += QStringLiteral(" стр.") + QString::number(r.stroenCifra);
    t += r.stroenBukva;
    if (!r.telefon.isEmpty())
        t += QStringLiteral(", тел. ") + r.telefon;
    return t;
}

QMap<QString, QString> lastPaymentValues(bool summaOplati, const QDate &date, const Decimal &sum)
{
    // All five keys are present from the start, so with the option off the caller still receives
    // blanks for each of them.
    QMap<QString, QString> v{{QStringLiteral("estoplat"), QString()},     {QStringLiteral("oplatname"), QString()},
                             {QStringLiteral("dateoplatname"), QString()}, {QStringLiteral("oplat"), QString()},
                             {QStringLiteral("dateoplat"), QString()}};
    if (!summaOplati)
        return v;
    v[QStringLiteral("estoplat")] = QStringLiteral("Последняя оплата");
    v[QStringLiteral("oplatname")] = QStringLiteral("Сумма:");
    v[QStringLiteral("dateoplatname")] = QStringLiteral("Дата:");
    // A zero sum, or below a date not later than 1 January 2000, stands for no payment known: the
    // captions remain and the value stays blank.
    if (!sum.isZero())
        v[QStringLiteral("oplat")] = F(sum);
    if (date.isValid() && date > QDate(2000, 1, 1))
        v[QStringLiteral("dateoplat")] = date.toString(QStringLiteral("dd.MM.yyyy"));
    return v;
}

} // namespace reports::epd
