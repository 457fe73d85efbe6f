#pragma once
// The rules of the single payment document (ЕПД), without database or
// window: the barcode, the service lines of the twelve variants and what a
// document adds up, the bank part, the debt line and the requisites' texts.
// src/reports/epd.* reads the ledger and drives the template with them.
#include "billing/bankcorrection.h"
#include "platform/decimal.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace reports::epd {

// The variants, each a report kind of its own.
const QStringList &kinds();
bool isSubsidyKind(const QString &kind); // "EPDSUBSID", "EPDSUBSIDNODOLG"
// The kinds whose documents take the message file into their rich texts.
bool takesMessage(const QString &kind);

// Every option of the ЕПД options window the build reads, with the defaults
// the window starts with. The options window fills it; the build only reads.
struct EpdOptions {
    bool uchetSaldoMinus = true;  // UchetSaldoMinus: lines with a negative balance count
    bool summaOplati = true;      // EPDSummaOplati: date and sum of the last payment
    bool ownPeriod = false;       // EPDPeriod: EPDPeriodName in place of the ledger's period
    QString periodName;           // EPDPeriodName
    bool nullHide = false;        // epdnullhide: no document with nothing to pay
    bool saldoOutHide = false;    // epdsaldoouthide: no document without a closing debt
    bool richText = false;        // sCheckBoxRichText: the message after each document
    bool peni = false;            // sCheckBoxPeni: the voluntary penalty block
    bool procentPena = false;     // sCheckBoxProcentPena: the bank's part on the penalty
    Decimal ProcentPena;          // ProcentPena
    bool dolg = true;             // EPDDolg: the debt line
    bool bank = false;            // sCheckBoxBank: "Установить % банка"
    Decimal bankValue;            // Bank
    // Read by the main-menu print only; the one-account print ignores them.
    bool oneSheet = false;        // oneepdonelist: the one-per-sheet templates
    bool shares = false;          // sdoli: the whole-base pass prints the share slices
    bool certificates = false;    // sspravki: both passes print the certificate slices
    bool rateRecalcs = false;     // sSTAVKIPER: both passes print the rate-recalculation slices
};

// A percentage that makes a bank part divide by zero or turn negative:
// the refusal text, empty when the run may go on. `bankPercent` is
// EpdBankPercent (-1: none asked).
QString percentRefusal(const Decimal &bankPercent, const EpdOptions &o);

// ---- the barcode ----

struct EpdBarcode {
    QString code;   // 24 digits, empty when refused
    QString reason; // why no code, empty when there is one
    bool ok() const { return !code.isEmpty(); }
};
// MM YY S C R RRRRR KK AAAAAAAAAA: the month as stored (0..11), the year's
// last two digits, the share, certificate and rate-recalculation keys (below
// 1 written "0"), R(toPay) in whole roubles and kopecks, the account key.
// Refused: a key of 10 or more, R(toPay) below 0 or from 100000.00, an
// account key outside 1..9999999999, a month outside 0..11 or a year
// outside 1000..9999.
EpdBarcode epdBarcode(int month, int year, int share, int certificate, int rate, const Decimal &toPay,
                      qint64 account);

// ---- one ledger row ----

struct EpdRow {
    qint64 account = 0;
    int share = 0, certificate = 0, rate = 0;
    int month = 0, year = 0;
    QString periodName;
    bool voluntary = false; // KOPLATE_DOBR = 1
    bool subsidised = false; // KOPLATE_SUBSID = 1
    QString serviceName;     // KOPLATE_USLUG_NAME_EPD
    Decimal T, Q, QG, N, L, NP, LP, SN, SP, SU, SI, SO, OP, UNG, UG, BP, BK;
    Decimal nfPerNGost, lgpfpNGost, nfpGost, lgpfpGost;
    // KOPLATE_FAKTOBRASH: the metered consumption behind the line, which is
    // Q plus what its reading set off against months billed by the norm.
    Decimal metered;
    // The certificates' and rate recalculations' charges less benefits the
    // line carries beyond its own row (billedRow): a share's part of them.
    Decimal carried;
    // The document head, read from its first row: registered permanent,
    // temporary and temporarily absent residents, benefit holders.
    qint64 kprog = 0, kvprog = 0, kvvib = 0, kolLg = 0;
    QString address, accountNumber, owner, ownership;
    Decimal totalArea, livingArea;

    bool sameSlice(const EpdRow &o) const
    {
        return account == o.account && share == o.share && certificate == o.certificate && rate == o.rate;
    }
};

// ---- which of an account's bills of a month asks what ----
//
// An account's bills of a month ask every amount of its ledger once, in
// every kind. Each bill is one part of the account:
//  - the account's own bill (no share, certificate or rate recalculation)
//    asks its own rows: the month without any certificate's or rate
//    recalculation's amounts;
//  - a certificate's bill and a rate recalculation's bill ask that slice:
//    its recalculation less what was paid by its bill;
//  - an account billed by shares has a bill per share and one for the part
//    outside the shares; each asks its own rows with its part of every
//    certificate and rate recalculation (the recalculations are charged to
//    the shares as the month's charges are), and no slice has a bill of its
//    own beside them.
// So the whole account's bills are its own bill with the slices' bills, or
// the bills of its parts: either set asks the ledger once. The ledger's
// closing balance of a row holds the slices of its part (the rows of a
// slice are its own too), and every kind reads its lines from the row as
// its bill carries it: billedRow.
enum class BillPart {
    Own,   // the whole account's own bill
    Slice, // a certificate's or a rate recalculation's bill
    Part,  // a share's bill, or the part outside the shares (share key 1)
};
BillPart billPartOf(const EpdRow &r);

// The certificate and rate-recalculation slices of one service of an
// account in the period (their ledger rows added up): what was paid by
// their bills, and their closing balance.
struct SliceSums {
    Decimal OP, SO;
};

// The row as its bill asks it (see above). An own row leaves its slices'
// closing balance to their bills. A part's row (a share, or the part
// outside the shares) takes its part of the slices: what its closing
// balance holds beyond its own amounts, R(SO) - R(SI) - R(SU) + R(OP),
// added to its recalculation (and to what it asks, `carried`); the slices'
// payments are booked to no share, so the part outside the shares takes
// them as its payments. A slice's row is as it stands. `slices` are the
// sums of the account's slices for the row's service.
EpdRow billedRow(const EpdRow &row, const SliceSums &slices);

// The penalty an account's bills of a month ask, each of its penalty rows
// (T_PENI) once, the same way the bills split its ledger: the own bill asks
// the whole account's (every row, a share's too, as its own rows are the
// whole account's), a share's bill its share's rows, the bill of the part
// outside the shares (key 1) the rows of no share (key 1 and below, or a
// share the account's ledger of the month no longer has), and a
// certificate's or a rate recalculation's bill none, so that a print of the
// slices never asks again the penalty the ordinary print asked.
struct PenaltyRow {
    int share = 0;           // PENI_DOLI_ID
    Decimal charged, closing; // PENI_NACH, PENI_OUT
};
struct BilledPenalty {
    bool any = false; // the bill takes at least one row
    Decimal charged, closing;
};
// `shares`: the share keys (above 1) of the account's ledger rows of the month.
BilledPenalty billedPenalty(const EpdRow &head, const QList<PenaltyRow> &rows, const QSet<int> &shares);

// "Проживает" of the document: the residents living in the flat, the
// permanent ones less those temporarily away plus the temporary ones;
// never below 0.
qint64 residentsLiving(const EpdRow &head);

// The line of a service: its variables by stem ("s", "s_t", ...); a stem
// left out prints empty.
using EpdLine = QMap<QString, QString>;
// The quantity of a line ("s_s"): R(Q); where the line's reading set off
// what the norm billed before it, the consumption less that, on two lines
// to keep the column narrow: "7,00−3,00" over "(по норме)".
QString quantityText(const EpdRow &r);

// "s", "s_c", "s_t", "s_n", "s_l", "s_s", "s_p", "s_i", "s_vp", "s_ip", "s_op",
// and "s_sb", the line's subsidy (of the month and its recalculation), which
// the ledger's amount due has taken off: every line that prints charges
// reads s_vp + s_n - s_l - s_sb + s_p - s_op = s_i, and the totals
// i_vp + i_n - i_l - i_s + i_p - i_op = i_i.
const QStringList &lineStems();

// Objects a document switches on (hidden in the templates).
const QStringList &voluntaryObjects();
const QStringList &voluntaryPenaltyObjects();
const QStringList &bankObjects();
inline const QString kDebtObject = QStringLiteral("MemoDolg1");
// The document's variables besides its lines, all cleared at its start.
const QStringList &documentVariables();

// "Задолж. на 01.MM.YYYY" of a stored month (0 = January).
QString debtName(int month, int year);
// What the page of the bill of the month's charges less payments
// ("EPDSOPLAT") says of its total: payments settle the opening debt first,
// and the debt they left is not in the amount to pay.
QString monthLessPaymentsNote(int month, int year, const Decimal &paidTowardsDebt, const Decimal &debtLeft);

// One document: its rows go in one by one; after each the values of the
// end of the row are set again, so that the values after the last row are
// the document's.
class EpdDocument {
public:
    // bankPercent: EpdBankPercent, -1 when none was asked; subsidyBase: the
    // subsidy certificate's charges of the month before.
    EpdDocument(const QString &kind, const EpdOptions &options, const Decimal &bankPercent,
                const Decimal &subsidyBase = Decimal());

    void setPenalty(const Decimal &penalty, const Decimal &penaltyOut);
    void addRow(const EpdRow &row);

    QString kind() const { return m_kind; }
    const QList<EpdLine> &lines() const { return m_lines; }
    // The values set at the end of the last row ("itog", "procent", ...,
    // "code128"), money as the reports print it.
    const QMap<QString, QString> &values() const { return m_values; }
    QString value(const QString &name) const { return m_values.value(name); }
    int tipEpd() const { return m_tip; }
    const EpdBarcode &barcode() const { return m_barcode; }
    bool voluntaryShown() const { return m_showVoluntary; }
    bool voluntaryPenaltyShown() const { return m_showVoluntaryPenalty; }
    bool bankShown() const { return m_showBank; }
    // The debt's figure prints wherever its caption does ("0,00" for an
    // account that owes nothing), never a caption alone.
    bool debtShown() const { return !m_values.value(QStringLiteral("dolgname")).isEmpty(); }
    // Whether the hide options leave this document out: "no document with
    // nothing to pay" keeps one whose printed penalty is due.
    bool hidden() const;
    // Rows whose percentage left no bank part ("BP of 100 or more").
    const QStringList &notes() const { return m_notes; }

    Decimal toPay() const { return m_toPay; }
    Decimal bankAmount() const { return m_bankAmount; }

private:
    // How the bill of past overpayments ("EPDGostFullSALDO") counts the
    // lines' opening balances: line by line, an overpayment where a line has
    // one; or, with UchetSaldoMinus and the account in credit overall, every
    // line's balance, debts too, so that the bill asks what the ledger says
    // and never counts more credit than the account has.
    enum class Balances { PerLine, All };
    Balances balancesWanted() const;
    void process(const EpdRow &r);
    void rebuildWith(Balances b);
    void addFee(const EpdRow &r, const Decimal &amount); // the line's amount at its percentage
    bool bankUsable(const EpdRow &r);
    void line(const EpdRow &r);
    void endOfRow(const EpdRow &r);

    QString m_kind;
    EpdOptions m_o;
    Decimal m_bankPercent, m_subsidyBase;
    Decimal m_penalty;
    bool m_hasRows = false;
    int m_tip = 1;
    QList<EpdLine> m_lines;
    QMap<QString, QString> m_values;
    EpdBarcode m_barcode;
    Decimal m_toPay, m_charges, m_benefits, m_subsidies, m_recalc, m_incoming, m_payments, m_linesToPay,
        m_chargesLessBenefits, m_bankAmount, m_closing, m_voluntary, m_debt, m_subsidyDebt;
    Decimal m_debtPaid, m_debtLeft; // EPDSOPLAT: payments that went to the opening debt, the debt left
    // The bank's fee of the lines: each service's percentage on what its
    // line asks (billing::BankFee, the ledger's own rule).
    billing::BankFee m_fee;
    bool m_showVoluntary = false, m_showVoluntaryPenalty = false, m_showBank = false;
    QStringList m_notes;
    // "EPDGostFullSALDO": its rows so far and the sum of their opening
    // balances, to count them as the account stands.
    QList<EpdRow> m_rows;
    Decimal m_openingSum;
    Balances m_balances = Balances::PerLine;
};

// ---- the requisites ----

struct Requisites {
    QString nameRs, inn, kbk, okato, rs, bankName, bankKs, bankBik;
    QString streetRs, domBukva, korpusBukva, stroenBukva, telefon;
    int domCifra = 0, korpusCifra = 0, stroenCifra = 0;
};
QString rekvizit1(const Requisites &r);
// The payee's and the bank's requisites a payment document cannot go out
// without that the organisation left empty ("Сведения об организации"), in
// the order the document prints them; empty when all are filled.
QStringList missingRequisites(const Requisites &r);
// The question asked before such documents print, naming what is missing.
QString missingRequisitesQuestion(const QStringList &missing);
// The first requisite the document prints that its field's rule refuses (an
// ИНН whose control digits disagree, an account not keyed to the БИК...),
// told as the refusal of printing: the field by its caption on its card and
// where that card is. Empty when every filled requisite is right (an empty
// one is the question's, above). Checked before every ЕПД and subsidy
// certificate, for a requisite written before its field had its rule or
// past the card.
QString wrongRequisitesRefusal(const Requisites &r);
QString rekvizit2(const Requisites &r);
QString adrRashGroup(const Requisites &r);

// The last payment's lines: "dateoplat" only after 01.01.2000, "oplat" only
// when not 0; all five empty without `summaOplati`.
QMap<QString, QString> lastPaymentValues(bool summaOplati, const QDate &date, const Decimal &sum);

} // namespace reports::epd
