// The documents of an office's first quarter (quarteroffice.h: charged by
// the program's own run, two real month changes, payments spread by the
// payment writer), read on their prepared pages where the services differ:
// the bank's percentage on the cleaning alone, an account in credit overall
// that owes on other services, a flat billed by its four shares, a reading
// wholly set off by what the norm billed. Each figure is held to the ledger
// and to the same figure of the other documents: two ЕПД kinds on the same
// lines, the chessboard and the turnover chessboard with the bank's part
// against the ЕПД, the statements over the quarter against the range's
// ledger balances, the centre's consumer file against the debtors list.
//
// DS_EPD_PNG names a file that receives the debtor's March bill with the
// payments of the month and its penalty ("EPDGostFullSALDOOPLAT") as a
// picture, to look at.
#include "quarteroffice.h"

#include "billing/bankcorrection.h"
#include "billing/money.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/reportlayoutcheck.h"
#include "platform/reportrender.h"
#include "reports/epd.h"
#include "reports/epdcommand.h"
#include "reports/epdprint.h"
#include "reports/frame.h"
#include "reports/gcjsconsumerexport.h"
#include "reports/statementframe.h"
#include "selections/fieldsets.h"
#include "selections/reportdialog.h"
#include "selections/reportdialogs.h"
#include "shell/windowregistry.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QImage>
#include <QPainter>
#include <QtTest>

using quarteroffice::Keys;
using quarteroffice::Office;

namespace {

Decimal amountOf(QString text)
{
    text.remove(QLatin1Char(' ')).remove(QChar(0x00a0)).replace(QLatin1Char(','), QLatin1Char('.'));
    if (text.trimmed().isEmpty())
        return Decimal();
    const auto d = Decimal::parse(text.trimmed());
    return d ? *d : Decimal::fromInt(-999999);
}

// One bill as its page prints it: the texts of its head and end by object
// name, and its lines (cells by the line objects' number: 1 the service,
// 3 the quantity, 7 the opening balance, 8 the payments, 9 to pay).
struct Bill {
    QHash<QString, QString> field;
    QList<QHash<int, QString>> lines;
    QString page; // every text of its sheets

    QString line(const QString &service, int cell) const
    {
        for (const auto &l : lines)
            if (l.value(1) == service)
                return l.value(cell);
        return QString();
    }
    bool hasLine(const QString &service) const
    {
        for (const auto &l : lines)
            if (l.value(1) == service)
                return true;
        return false;
    }
    Decimal fee() const { return amountOf(field.value(QStringLiteral("MemoBank2"))); }
    Decimal toPay() const { return amountOf(field.value(QStringLiteral("Itog"))); }
};

QList<Bill> billsOf(const report::PreparedReport &r)
{
    QList<Bill> out;
    for (const report::PreparedPage &p : r.pages)
        for (const report::PreparedBand &b : p.bands) {
            if (b.name == QLatin1String("Band1") || b.name == QLatin1String("Band1Cont")) {
                if (b.name == QLatin1String("Band1"))
                    out.append(Bill());
            }
            if (out.isEmpty())
                continue;
            Bill &bill = out.last();
            const bool small = b.name == QLatin1String("Band1LineSmall");
            if (small || b.name == QLatin1String("Band1Line")) {
                const QString stem = small ? QStringLiteral("SLine") : QStringLiteral("Line");
                QHash<int, QString> cells;
                for (const report::PreparedObject &o : b.objects)
                    if (o.name.startsWith(stem))
                        cells.insert(o.name.mid(stem.size()).toInt(), o.text);
                bill.lines << cells;
            } else {
                for (const report::PreparedObject &o : b.objects)
                    bill.field.insert(o.name, o.text);
            }
            for (const report::PreparedObject &o : b.objects)
                bill.page += o.text + QLatin1Char('\n');
        }
    return out;
}

// The sums of an account's own ledger rows of March (no share, certificate
// or rate slice), and of one service's.
struct Ledger {
    Decimal in, due, paid, out;
};
Ledger ledgerOf(int account, int service = 0)
{
    fb::Query q(&app().IBDatabaseNach);
    q.setSql(QStringLiteral("select sum(KOPLATE_SALDO_IN), sum(KOPLATE_SUMM_USLUG), sum(KOPLATE_OPLAT_OPLAT), "
                            "sum(KOPLATE_SALDO_OUT) from T_KOPLATE where KOPLATE_NOMLS_ID = ? "
                            "and KOPLATE_SETTINGS_MONTH = ? and KOPLATE_SETTINGS_YEAR = ? and KOPLATE_DOLI_ID = 0 "
                            "and KOPLATE_SPRAVKI_ID = 0 and KOPLATE_STAVKIPER_ID = 0 and (? = 0 or KOPLATE_USLUG_NPP = ?)"));
    q.setParam(0, account);
    q.setParam(1, Keys::month);
    q.setParam(2, Keys::year);
    q.setParam(3, service);
    q.setParam(4, service);
    q.open();
    const auto m = [&](int c) { return q.field(c).isNull() ? Decimal() : q.field(c).toDecimal(2); };
    const Ledger l{m(0), m(1), m(2), m(3)};
    q.transaction()->commit();
    return l;
}

// The closing balance of an account's certificate and rate-recalculation
// slices in March: what their own bills ask.
Decimal slicesOut(int account)
{
    const QString v = testsupport::text(
        QStringLiteral("select sum(KOPLATE_SALDO_OUT) from T_KOPLATE where KOPLATE_NOMLS_ID = ? and "
                       "KOPLATE_SETTINGS_MONTH = ? and KOPLATE_SETTINGS_YEAR = ? and KOPLATE_DOLI_ID = 0 and "
                       "(KOPLATE_SPRAVKI_ID > 0 or KOPLATE_STAVKIPER_ID > 0)"),
        {account, Keys::month, Keys::year}, &app().IBDatabaseNach);
    return v.isEmpty() ? Decimal() : *Decimal::parse(v);
}

// The opening balances of an account's services in March: how many owe.
int servicesOwing(int account)
{
    return int(testsupport::scalar(QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_NOMLS_ID = ? and "
                                                  "KOPLATE_SETTINGS_MONTH = ? and KOPLATE_SETTINGS_YEAR = ? and "
                                                  "KOPLATE_DOLI_ID = 0 and KOPLATE_SALDO_IN > 0"),
                                   {account, Keys::month, Keys::year}, &app().IBDatabaseNach));
}

// The four sums of `sql` (opening, accrued, paid, closing) over the months
// `from` to `to` of the quarter's year.
Ledger sumsOver(const QString &sql, int from, int to)
{
    fb::Query q(&app().IBDatabaseNach);
    q.setSql(sql);
    q.setParam(0, Keys::year);
    q.setParam(1, from);
    q.setParam(2, to);
    q.open();
    const auto m = [&](int c) { return q.field(c).isNull() ? Decimal() : q.field(c).toDecimal(2); };
    const Ledger l{m(0), m(1), m(2), m(3)};
    q.transaction()->commit();
    return l;
}

// The ledger over the months `from` to `to` of the quarter: each account's
// service (each share's penalty) opens with the opening balance of its first
// month in the range and closes with the closing balance of its last; what
// was due (accrued) and paid over the range, the certificates' and rate
// recalculations' with the account's own. The balances of the account's
// own rows (they hold its slices'); shares split the same account again.
Ledger ledgerOver(int from, int to)
{
    return sumsOver(QStringLiteral(
        "select sum(iif(M = F and O = 1, KOPLATE_SALDO_IN, 0)), sum(KOPLATE_SUMM_USLUG), sum(KOPLATE_OPLAT_OPLAT), "
        "sum(iif(M = L and O = 1, KOPLATE_SALDO_OUT, 0)) from (select KOPLATE_SALDO_IN, KOPLATE_SUMM_USLUG, "
        "KOPLATE_OPLAT_OPLAT, KOPLATE_SALDO_OUT, KOPLATE_SETTINGS_MONTH as M, "
        "iif(KOPLATE_SPRAVKI_ID = 0 and KOPLATE_STAVKIPER_ID = 0, 1, 0) as O, "
        "min(KOPLATE_SETTINGS_MONTH) over (partition by KOPLATE_NOMLS_ID, KOPLATE_USLUG_NPP) as F, "
        "max(KOPLATE_SETTINGS_MONTH) over (partition by KOPLATE_NOMLS_ID, KOPLATE_USLUG_NPP) as L "
        "from T_KOPLATE where KOPLATE_SETTINGS_YEAR = ? and KOPLATE_SETTINGS_MONTH between ? and ? "
        "and KOPLATE_DOLI_ID = 0)"),
                   from, to);
}
Ledger penaltiesOver(int from, int to)
{
    return sumsOver(QStringLiteral(
        "select sum(iif(M = F, PENI_IN, 0)), sum(PENI_NACH), sum(PENI_OPLAT), sum(iif(M = L, PENI_OUT, 0)) "
        "from (select PENI_IN, PENI_NACH, PENI_OPLAT, PENI_OUT, PENI_SETTINGS_MONTH as M, "
        "min(PENI_SETTINGS_MONTH) over (partition by PENI_NOMLS_ID, PENI_DOLI_ID) as F, "
        "max(PENI_SETTINGS_MONTH) over (partition by PENI_NOMLS_ID, PENI_DOLI_ID) as L "
        "from T_PENI where PENI_SETTINGS_YEAR = ? and PENI_SETTINGS_MONTH between ? and ?)"),
                   from, to);
}

// The opening overpayments of an account's services in March (the lines
// that open in credit).
Decimal overpaidIn(int account)
{
    const QString v = testsupport::text(
        QStringLiteral("select sum(KOPLATE_SALDO_IN) from T_KOPLATE where KOPLATE_NOMLS_ID = ? and "
                       "KOPLATE_SETTINGS_MONTH = ? and KOPLATE_SETTINGS_YEAR = ? and KOPLATE_DOLI_ID = 0 and "
                       "KOPLATE_SPRAVKI_ID = 0 and KOPLATE_STAVKIPER_ID = 0 and KOPLATE_SALDO_IN < 0"),
        {account, Keys::month, Keys::year}, &app().IBDatabaseNach);
    return v.isEmpty() ? Decimal() : *Decimal::parse(v);
}

// A period's name as the office's period list holds it.
QString periodName(int month)
{
    return testsupport::text(QStringLiteral("select first 1 PERIODS_NAME from T_PERIODS where PERIODS_MONTH = ? and "
                                            "PERIODS_YEAR = ?"),
                             {month, Keys::year}, &app().IBDatabaseNach);
}


// ---- an account's bills of March, of one kind, against its ledger ----

// One service's amounts as one bill of an account carries them: the ledger
// row of the bill's part (charges database), with, for a share's bill or
// the part outside the shares, the part's certificates and rate
// recalculations as the main database charged them (`carried`) and, for
// the part outside the shares, what was paid by those slices' own bills.
struct BillLedger {
    Decimal SI, SU, UNG, UG, OP, SO, carried, paid;
};

// What a kind asks of such a line: the month's amounts, the balances or
// both; `creditDocument`: the bill's opening balances come to less than
// nothing (the bill of overpayments then counts every one of them).
Decimal askedBy(const QString &kind, const BillLedger &l, bool creditDocument)
{
    const Decimal month = l.SU + l.carried;
    if (kind == QLatin1String("EPDGost"))
        return l.UG;
    if (kind == QLatin1String("EPDNoGostFull"))
        return l.UNG + l.carried;
    if (kind == QLatin1String("EPDVhSaldo"))
        return l.SI;
    if (kind == QLatin1String("EPDIshSaldo"))
        return l.SO;
    if (kind == QLatin1String("EPDGostFullSALDOOPLAT"))
        return l.SI + month - l.OP - l.paid;
    if (kind == QLatin1String("EPDGostFullSALDO"))
        return month + (creditDocument || l.SI.isNegative() ? l.SI : Decimal());
    if (kind == QLatin1String("EPDSOPLAT")) {
        // A payment goes to the line's opening debt first.
        const Decimal paid = l.OP + l.paid;
        const Decimal towardsDebt = std::min(paid, std::max(l.SI, Decimal()));
        return l.UNG + l.carried - (paid - towardsDebt);
    }
    return month; // "EPDGostFull", "EPDBEZITOGO", "EPDNach"
}

// The kinds whose figure of a whole account is the sum of its parts'
// (every kind but the two that look at a bill's balances as a whole).
bool addsUp(const QString &kind)
{
    return kind != QLatin1String("EPDGostFullSALDO") && kind != QLatin1String("EPDSOPLAT");
}

// The ledger rows of an account in March, by part and slice: service ->
// its BillLedger of each bill part ("own", "share <key>", "rate <key>",
// "certificate <key>").
using PartLedger = QMap<QString, QMap<int, BillLedger>>;

PartLedger ledgerParts(int account)
{
    PartLedger out;
    fb::Query q(&app().IBDatabaseNach);
    q.setSql(QStringLiteral("select KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_USLUG_NPP, "
                            "KOPLATE_SALDO_IN, KOPLATE_SUMM_USLUG, KOPLATE_USLUGNGOST, KOPLATE_USLUGGOST, "
                            "KOPLATE_OPLAT_OPLAT, KOPLATE_SALDO_OUT from T_KOPLATE where KOPLATE_NOMLS_ID = ? and "
                            "KOPLATE_SETTINGS_MONTH = ? and KOPLATE_SETTINGS_YEAR = ? and KOPLATE_DOBR = 0"));
    q.setParam(0, account);
    q.setParam(1, Keys::month);
    q.setParam(2, Keys::year);
    q.open();
    const auto d = [&q](int c) { return q.field(c).isNull() ? Decimal(0, 2) : money::roundKopecks(q.field(c).toDecimal(4)); };
    for (q.first(); !q.eof(); q.next()) {
        const int share = int(q.field(0).toInt()), cert = int(q.field(1).toInt()), rate = int(q.field(2).toInt());
        const QString part = cert > 0   ? QStringLiteral("certificate %1").arg(cert)
                             : rate > 0 ? QStringLiteral("rate %1").arg(rate)
                             : share > 0 ? QStringLiteral("share %1").arg(share)
                                         : QStringLiteral("own");
        out[part][int(q.field(3).toInt())] = BillLedger{d(4), d(5), d(6), d(7), d(8), d(9), Decimal(), Decimal()};
    }
    q.transaction()->commit();
    // A part's certificates and rate recalculations as the main database
    // charged them (rows of a share the account no longer has, or of none,
    // are the part outside the shares', key 1), and the slices' payments,
    // booked to no share.
    const QString shares = testsupport::text(
        QStringLiteral("select list(DOLI_NPP) from T_DOLI where DOLI_NOMLS_ID = ?"), {account});
    const QStringList shareKeys = shares.split(QLatin1Char(','), Qt::SkipEmptyParts);
    fb::Query m(&app().IBDatabase1);
    m.setSql(QStringLiteral(
        "select P, U, sum(S), sum(O) from ("
        " select NACHFULLPER_DOLI_ID as P, NACHFULLPER_USLUG_ID as U, NACHFULLPER_SUMMA as S, 0 as O from T_NACHFULLPER "
        "  where NACHFULLPER_NOMLS_ID = ? and (NACHFULLPER_SPRAVKI_ID > 0 or NACHFULLPER_STAVKIPER_ID > 0) "
        " union all select LGPOTERIFULLPER_DOLI_ID, LGPOTERIFULLPER_USLUG_ID, -LGPOTERIFULLPER_SUMMA, 0 "
        "  from T_LGPOTERIFULLPER where LGPOTERIFULLPER_NOMLS_ID = ? "
        "  and (LGPOTERIFULLPER_SPRAVKI_ID > 0 or LGPOTERIFULLPER_STAVKIPER_ID > 0) "
        " union all select OPLAT_DOLA_ID, OPLAT_USLUG_ID, 0, OPLAT_SUMMA from T_OPLAT where OPLAT_NOMLS_ID = ? "
        "  and (OPLAT_SPRAVKI_ID > 0 or OPLAT_STAVKIPER_ID > 0)) group by 1, 2"));
    for (int i = 0; i < 3; ++i)
        m.setParam(i, account);
    m.open();
    for (m.first(); !m.eof(); m.next()) {
        const QString key = QString::number(m.field(0).toInt());
        const QString part = QStringLiteral("share %1").arg(shareKeys.contains(key.trimmed()) ? key : QStringLiteral("1"));
        if (!out.contains(part))
            continue; // an account without shares: its slices have bills of their own
        BillLedger &l = out[part][int(m.field(1).toInt())];
        l.carried += money::roundKopecks(m.field(2).toDecimal(4)) + money::roundKopecks(m.field(3).toDecimal(4));
        l.paid += money::roundKopecks(m.field(3).toDecimal(4));
    }
    m.transaction()->commit();
    return out;
}

// The whole account in one line per service: its own rows with every
// slice's month amounts and payments, its closing balance.
QMap<int, BillLedger> wholeAccount(const PartLedger &parts)
{
    QMap<int, BillLedger> out;
    for (auto p = parts.cbegin(); p != parts.cend(); ++p) {
        if (p.key().startsWith(QLatin1String("share")))
            continue;
        for (auto it = p->cbegin(); it != p->cend(); ++it) {
            BillLedger &w = out[it.key()];
            w.SU += it->SU;
            w.UNG += it->UNG;
            w.UG += it->UG;
            w.OP += it->OP;
            if (p.key() == QLatin1String("own")) {
                w.SI = it->SI;
                w.SO = it->SO;
            }
        }
    }
    return out;
}

// The parts a set of bills stands for: the account's own bill with its
// slices' bills (the closing balance of the own one less theirs), or the
// bills of its shares and of the part outside them.
QMap<QString, QMap<int, BillLedger>> billParts(const PartLedger &ledger, bool byShares)
{
    QMap<QString, QMap<int, BillLedger>> out;
    QMap<int, Decimal> slicesOut;
    for (auto p = ledger.cbegin(); p != ledger.cend(); ++p)
        if (!p.key().startsWith(QLatin1String("share")) && p.key() != QLatin1String("own"))
            for (auto it = p->cbegin(); it != p->cend(); ++it)
                slicesOut[it.key()] += it->SO;
    for (auto p = ledger.cbegin(); p != ledger.cend(); ++p) {
        if (p.key().startsWith(QLatin1String("share")) != byShares)
            continue;
        QMap<int, BillLedger> lines = *p;
        if (p.key() == QLatin1String("own"))
            for (auto it = lines.begin(); it != lines.end(); ++it)
                it->SO -= slicesOut.value(it.key());
        out.insert(p.key(), lines);
    }
    return out;
}

// A bill's barcode: MM YY S C R RRRRR KK AAAAAAAAAA.
struct Barcode {
    int share = -1, certificate = -1, rate = -1;
    Decimal amount;
    qint64 account = 0;
};
std::optional<Barcode> barcodeOf(const QString &code)
{
    if (code.size() != 24)
        return std::nullopt;
    Barcode b;
    b.share = code.mid(4, 1).toInt();
    b.certificate = code.mid(5, 1).toInt();
    b.rate = code.mid(6, 1).toInt();
    b.amount = *Decimal::parse(code.mid(7, 5) + QLatin1Char('.') + code.mid(12, 2));
    b.account = code.mid(14).toLongLong();
    return b;
}
} // namespace

class TestQuarterDocuments : public QObject {
    Q_OBJECT
    Office m_office;
    std::unique_ptr<msg::Script> m_messages; // no message box may wait for a user

    // A bill of March as a print made it: "own" the ordinary print, "rate"
    // with "Выводить ЕПД по перерасчету ставок", "certificate" with
    // "Выводить ЕПД по справкам на перерасчет"; of the whole base's pass or
    // of the pass of the accounts printed by shares; "account" the account
    // editor's print of one slice.
    struct PrintedBill {
        Bill bill;
        QString pass;
        bool sharePass = false;
        int account = 0; // from its page's account number
    };
    QHash<QString, QList<PrintedBill>> m_printed; // kind -> the main menu's bills

    static int accountOfPage(const Bill &b)
    {
        static const QRegularExpression number(QStringLiteral("Лицевой счет: 77010(\\d\\d)"));
        const QRegularExpressionMatch m = number.match(b.field.value(QStringLiteral("LsNumber")));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    static void collect(QList<PrintedBill> &into, const std::shared_ptr<report::PreparedReport> &r, const QString &pass,
                        bool sharePass)
    {
        if (!r)
            return;
        const QList<report::LayoutFault> faults = report::checkPrepared(*r);
        for (const report::LayoutFault &f : faults)
            qWarning().noquote() << pass << f.toString();
        QVERIFY(faults.isEmpty());
        for (const Bill &b : billsOf(*r))
            into << PrintedBill{b, pass, sharePass, accountOfPage(b)};
    }
    // The main menu's three prints of March of the kind, each with its two
    // passes, made once per kind.
    const QList<PrintedBill> &printed(const QString &kind)
    {
        auto it = m_printed.find(kind);
        if (it != m_printed.end())
            return *it;
        QList<PrintedBill> bills;
        for (const char *pass : {"own", "rate", "certificate"}) {
            reports::epd::EpdOptions o;
            o.rateRecalcs = QByteArray(pass) == "rate";
            o.certificates = QByteArray(pass) == "certificate";
            const reports::epd::MainMenuRun run =
                reports::epd::prepareMainMenuEpd(kind, o, false, Keys::month, Keys::year);
            collect(bills, run.whole, QString::fromLatin1(pass), false);
            collect(bills, run.shares, QString::fromLatin1(pass), true);
        }
        return *m_printed.insert(kind, bills);
    }
    // The account editor's print of one of its slices (page codes).
    QList<PrintedBill> accountBills(const QString &kind, int account, int share, int certificate, int rate,
                                    const reports::epd::EpdOptions &o = reports::epd::EpdOptions())
    {
        QList<PrintedBill> bills;
        collect(bills,
                reports::epd::prepareAccountEpd(kind, o, account, Keys::month, Keys::year, share, certificate, rate),
                QStringLiteral("account"), false);
        return bills;
    }
    // An account's bills of one kind ask its ledger once: `bills` are the
    // bills of one way of splitting its month (its own bill with its
    // slices', or the bills of its parts when `byShares`). Service by
    // service, what they ask together is what the ledger holds of their
    // parts and, where the kind's figure adds up, the whole account's; each
    // bill's lines add up to its total, and its barcode asks that total of
    // its own account and slice.
    void askedOnce(const QString &kind, int account, const QList<PrintedBill> &bills, bool byShares, int rateKey)
    {
        const PartLedger ledger = ledgerParts(account);
        const QMap<QString, QMap<int, BillLedger>> parts = billParts(ledger, byShares);
        QCOMPARE(bills.size(), parts.size());

        // Each bill: its lines add up to its total, its barcode asks it.
        QMap<int, Decimal> asked;
        for (const PrintedBill &pb : bills) {
            const Bill &b = pb.bill;
            const QString what = QStringLiteral("л/с %1, %2: %3").arg(account).arg(pb.pass, b.page.left(400));
            Decimal lines;
            for (const auto &line : b.lines) {
                const int service = int(Office::serviceNames().indexOf(line.value(1))) + 1;
                QVERIFY2(service >= 1, qPrintable(line.value(1)));
                asked[service] += amountOf(line.value(9));
                lines += amountOf(line.value(9));
            }
            if (kind != QLatin1String("EPDBEZITOGO"))
                QVERIFY2(b.toPay() == lines, qPrintable(what));
            const QString code = b.field.value(QStringLiteral("code128"));
            if (lines.isNegative()) {
                QVERIFY2(code.isEmpty(), qPrintable(what));
                continue;
            }
            const std::optional<Barcode> bc = barcodeOf(code);
            QVERIFY2(bc, qPrintable(QStringLiteral("штрих-код «%1»: %2").arg(code, what)));
            QCOMPARE(bc->amount, lines);
            QCOMPARE(bc->account, qint64(account));
            if (pb.pass == QLatin1String("rate") || pb.pass == QLatin1String("account"))
                QVERIFY(bc->rate == 0 || bc->rate == rateKey);
            else
                QCOMPARE(bc->rate, 0);
            if (pb.pass == QLatin1String("certificate"))
                QCOMPARE(bc->certificate, certificateOf(account));
            else if (pb.pass != QLatin1String("account"))
                QCOMPARE(bc->certificate, 0);
            QCOMPARE(bc->share >= 1, pb.sharePass);
        }

        // Service by service, the bills ask the ledger of their parts,
        // and, where the kind's figure adds up, the whole account's.
        QMap<int, Decimal> want;
        for (auto p = parts.cbegin(); p != parts.cend(); ++p) {
            Decimal opening;
            for (const BillLedger &l : *p)
                opening += l.SI;
            for (auto it = p->cbegin(); it != p->cend(); ++it)
                want[it.key()] += askedBy(kind, *it, opening.isNegative());
        }
        const QMap<int, BillLedger> whole = wholeAccount(ledger);
        for (auto it = whole.cbegin(); it != whole.cend(); ++it) {
            const QString what = QStringLiteral("л/с %1, %2: спрошено %3, по частям %4, по л/с %5")
                                     .arg(account)
                                     .arg(Office::serviceName(it.key()), asked.value(it.key()).toString(),
                                          want.value(it.key()).toString(),
                                          askedBy(kind, *it, false).toString());
            QVERIFY2(asked.value(it.key()) == want.value(it.key()), qPrintable(what));
            if (addsUp(kind))
                QVERIFY2(asked.value(it.key()) == askedBy(kind, *it, false), qPrintable(what));
        }
    }

    // The key of the account's certificate.
    static int certificateOf(int account)
    {
        return int(testsupport::scalar(QStringLiteral("select max(SPRAVKI_NPP) from T_SPRAVKI where SPRAVKI_NOMLS_ID = ?"),
                                       {account}));
    }

    // One account's March bill of `kind` (its own slice) on `templ`.
    std::shared_ptr<report::PreparedReport> bill(const QString &kind, int account, const char *templ = "epd.frf")
    {
        reports::epd::state().options = reports::epd::EpdOptions();
        reports::epd::state().options.peni = QByteArray(templ).contains("pena");
        reports::epd::state().PrevMonthSubsidyCharges = Decimal();
        app().EpdBankPercent = Decimal::fromInt(-1);
        reports::epd::selectLedgerRows({.month = Keys::month, .year = Keys::year, .account = account});
        app().ReportKind = kind;
        return reports::prepareKind(kind, QString::fromLatin1(templ));
    }
    Bill billOf(const QString &kind, int account)
    {
        const auto r = bill(kind, account);
        if (!r)
            return Bill();
        const QList<report::LayoutFault> faults = report::checkPrepared(*r);
        for (const report::LayoutFault &f : faults)
            qWarning().noquote() << kind << account << f.toString();
        const QList<Bill> bills = billsOf(*r);
        return bills.size() == 1 ? bills.first() : Bill();
    }

    // The chessboard of March over every service, ticked in the books' order.
    std::shared_ptr<report::PreparedReport> chessboard()
    {
        auto *p = windows::instanceAs<selections::ChessPeriodDialog>(QStringLiteral("AViborPeriodShah"));
        auto *s = windows::instanceAs<selections::ServiceSetDialog>(QStringLiteral("AViborFieldShah"));
        if (!p || !s)
            return nullptr;
        p->MonthFrom = p->MonthTo = Keys::month;
        p->YearFrom = p->YearTo = Keys::year;
        p->fullButton->setChecked(true);
        s->services.clear();
        QStringList names;
        for (int u = quarteroffice::Maintenance; u <= quarteroffice::GasEquipment; ++u) {
            s->services << selections::ServiceChoice{Office::serviceName(u), Office::centreCode(u), u};
            names << Office::serviceName(u);
        }
        s->serviceList->setItems(names);
        for (int i = 0; i < names.size(); ++i)
            s->serviceList->setTicked(i, true);
        if (s->otborKey)
            s->otborKey->setValue(0);
        return reports::prepareKind(QStringLiteral("unshahmatica"), QStringLiteral("unshahmatica.frf"));
    }

    // A statement of the main menu for March, its dialogs answered.
    std::shared_ptr<report::PreparedReport> statement(const char *item)
    {
        return statementOver(item, m_office.periodName(), m_office.periodName());
    }
    // A statement of the main menu from the period named `from` to the one
    // named `to`: "простой" (0) or "сложный" (1) where it asks; `setup`
    // fills the rest of its dialog.
    std::shared_ptr<report::PreparedReport> statementOver(const char *item, const QString &from, const QString &to,
                                                          int type = 0,
                                                          std::function<void(selections::ReportDialog *)> setup = {})
    {
        const reports::StatementCommand *c = reports::findStatement(QString::fromLatin1(item));
        if (!c)
            return nullptr;
        const bool askType = c->askType;
        testsupport::onNextModal([askType, from, to, type, setup](QWidget *w) {
            auto *d = qobject_cast<selections::ReportDialog *>(w);
            QVERIFY(d);
            for (auto [combo, period] : {std::pair{d->fromCombo, from}, std::pair{d->toCombo, to}})
                if (combo) {
                    const int i = combo->findText(period);
                    QVERIFY2(i >= 0, qPrintable(period));
                    combo->setCurrentIndex(i);
                }
            if (setup)
                setup(d);
            if (askType)
                testsupport::onNextModal([type](QWidget *t) {
                    auto *td = qobject_cast<selections::ReportTypeDialog *>(t);
                    QVERIFY(td);
                    td->typeCombo->setCurrentIndex(type);
                    td->okButton->click();
                });
            d->okButton->click();
        });
        return reports::prepareStatement(*c);
    }

private slots:
    void initTestCase()
    {
        m_messages = std::make_unique<msg::Script>();
        QString why;
        QVERIFY2(m_office.prepare(&why), qPrintable(why));
        m_office.open();
        QCOMPARE(app().CurrentPeriodMonth, int(Keys::month));
    }

    void init() { m_messages->clear(); }

    void cleanup()
    {
        QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(QStringLiteral(" / "))));
    }

    void cleanupTestCase()
    {
        m_office.close();
        reports::epd::state().ledger.reset();
    }

    // What the office is: the shapes the checks below stand on, as the run
    // and the month changes left them.
    void theQuarterHasItsShape()
    {
        // Three months of ledger, March open.
        QCOMPARE(testsupport::scalar(QStringLiteral("select count(distinct KOPLATE_SETTINGS_MONTH) from T_KOPLATE "
                                                    "where KOPLATE_SETTINGS_YEAR = 2024"),
                                     {}, &app().IBDatabaseNach),
                 qint64(3));
        // The cleaning alone carries the bank's percentage.
        QCOMPARE(testsupport::text(QStringLiteral("select list(USLUG_NPP) from S_USLUG where USLUG_BANKPROCENT <> 0")),
                 QString::number(quarteroffice::Cleaning));
        // The debtor owes, has a penalty, and its meter is unread in March.
        QVERIFY(ledgerOf(Keys::debtor).in > Decimal::fromInt(30000));
        QVERIFY(testsupport::scalar(QStringLiteral("select count(*) from T_PENI where PENI_NOMLS_ID = ? and "
                                                   "PENI_SETTINGS_MONTH = ? and PENI_NACH > 0"),
                                    {Keys::debtor, Keys::month}, &app().IBDatabaseNach) > 0);
        QCOMPARE(testsupport::text(QStringLiteral("select SHETCHIK_POKAZ_NEW from T_SHETCHIK where SHETCHIK_NOMLS_ID = ?"),
                                   {Keys::debtor}),
                 QStringLiteral("0.0000"));
        // In credit overall with the month's charges, owing on every service
        // but the overpaid heating.
        QVERIFY((ledgerOf(Keys::credit).in + ledgerOf(Keys::credit).due).isNegative());
        QVERIFY(servicesOwing(Keys::credit) > 10);
        QVERIFY(ledgerOf(Keys::credit, quarteroffice::Heating).in.isNegative());
        // Four shares, each with its own bill rows.
        QCOMPARE(m_office.shares().size(), 4);
        for (const quarteroffice::Share &s : m_office.shares())
            QVERIFY(testsupport::scalar(QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_NOMLS_ID = ? and "
                                                       "KOPLATE_DOLI_ID = ? and KOPLATE_SETTINGS_MONTH = ?"),
                                        {Keys::shared, s.key, Keys::month}, &app().IBDatabaseNach) > 0);
        // February's maintenance recalculated at the raised rate: a slice of
        // its own for the debtor and account 2 (who paid it by its bill),
        // and charged to the shared flat's four shares.
        for (int account : {int(Keys::debtor), int(Keys::rateBillPaid)})
            QVERIFY(testsupport::scalar(QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_NOMLS_ID = ? and "
                                                       "KOPLATE_SETTINGS_MONTH = ? and KOPLATE_STAVKIPER_ID = ? and "
                                                       "KOPLATE_SUMM_USLUG > 0"),
                                        {account, Keys::month, m_office.rateDocument()}, &app().IBDatabaseNach) == 1);
        QCOMPARE(testsupport::text(QStringLiteral("select KOPLATE_SUMM_USLUG - KOPLATE_OPLAT_OPLAT from T_KOPLATE "
                                                  "where KOPLATE_NOMLS_ID = ? and KOPLATE_SETTINGS_MONTH = ? and "
                                                  "KOPLATE_STAVKIPER_ID = ? and KOPLATE_SUMM_USLUG > 0"),
                                   {Keys::rateBillPaid, Keys::month, m_office.rateDocument()}, &app().IBDatabaseNach),
                 QStringLiteral("0.00"));
        QCOMPARE(testsupport::scalar(QStringLiteral("select count(distinct NACHFULLPER_DOLI_ID) from T_NACHFULLPER "
                                                    "where NACHFULLPER_NOMLS_ID = ? and NACHFULLPER_STAVKIPER_ID = ? "
                                                    "and NACHFULLPER_DOLI_ID >= 1 and NACHFULLPER_SUMMA <> 0"),
                                     {Keys::shared, m_office.rateDocument()}),
                 qint64(4));
        // The absences of February: a certificate's slice of account 16,
        // and the absent owner's eighth of the shared flat.
        for (int account : {int(Keys::absent), int(Keys::shared)})
            QVERIFY(testsupport::scalar(QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_NOMLS_ID = ? and "
                                                       "KOPLATE_SETTINGS_MONTH = ? and KOPLATE_SPRAVKI_ID > 0 and "
                                                       "KOPLATE_SUMM_USLUG < 0"),
                                        {account, Keys::month}, &app().IBDatabaseNach) > 0);
        // The set-off flat's cold water: 14 m³ read, nothing billed.
        QCOMPARE(testsupport::text(QStringLiteral("select KOPLATE_N_NASKOLKONACH || '|' || KOPLATE_FAKTOBRASH || '|' || "
                                                  "KOPLATE_SUMM_USLUG from T_KOPLATE where KOPLATE_NOMLS_ID = ? and "
                                                  "KOPLATE_USLUG_NPP = ? and KOPLATE_SETTINGS_MONTH = ? and "
                                                  "KOPLATE_DOLI_ID = 0"),
                                   {Keys::setOff, int(quarteroffice::ColdWater), Keys::month}, &app().IBDatabaseNach),
                 QStringLiteral("0.0000|14.0000|0.00"));
        QVERIFY(m_office.refusals().isEmpty());
    }

    // The bank's fee is the cleaning's 2 % of what its line asks, in every
    // kind; where the bill asks the balances less the month's payments
    // ("EPDGostFullSALDOOPLAT") it is the same as where it asks the
    // closing balances ("EPDIshSaldo"): the same lines, the same fee, for
    // every account of the office.
    void bankFeeIsTheCleaningsOwnOnTheSameLines()
    {
        const QString cleaning = Office::serviceName(quarteroffice::Cleaning);
        for (int account = 1; account <= Keys::accounts; ++account) {
            if (account == Keys::shared)
                continue;
            const Bill withPayments = billOf(QStringLiteral("EPDGostFullSALDOOPLAT"), account);
            const Bill closing = billOf(QStringLiteral("EPDIshSaldo"), account);
            QVERIFY2(!withPayments.lines.isEmpty() && !closing.lines.isEmpty(), qPrintable(QString::number(account)));
            const Ledger l = ledgerOf(account, quarteroffice::Cleaning);
            const Decimal want = withPayments.toPay() > Decimal() && l.out > Decimal()
                                     ? billing::bankPartOf(quarteroffice::kCleaningBankPercent, l.out)
                                     : Decimal();
            const QString what = QStringLiteral("л/с %1: к оплате %2, уборка %3, банк %4 / %5, надо %6")
                                     .arg(account)
                                     .arg(withPayments.toPay().toString(), l.out.toString(),
                                          withPayments.fee().toString(), closing.fee().toString(), want.toString());
            QCOMPARE(amountOf(withPayments.line(cleaning, 9)), l.out);
            QCOMPARE(amountOf(closing.line(cleaning, 9)), l.out);
            QVERIFY2(withPayments.fee() == want, qPrintable(what));
            QVERIFY2(closing.fee() == want, qPrintable(what));
            QCOMPARE(withPayments.toPay(), closing.toPay());
            // The bank block prints only a fee there is, with its total.
            for (const Bill *b : {&withPayments, &closing}) {
                QCOMPARE(b->page.contains(QStringLiteral("Услуги банка")), !want.isZero());
                if (!want.isZero())
                    QCOMPARE(amountOf(b->field.value(QStringLiteral("MemoBank4"))), b->toPay() + want);
            }
        }
        // The debtor's fee is a real one.
        QVERIFY(billOf(QStringLiteral("EPDGostFullSALDOOPLAT"), Keys::debtor).fee() > Decimal::fromInt(1));
    }

    // A bill of the guests' charges where the office has no guests asks
    // nothing, and takes no fee of nothing: every account, every template.
    void guestBillOfNothingTakesNoFee_data()
    {
        QTest::addColumn<QString>("templ");
        for (const char *t : {"epd.frf", "epd_pena.frf", "epd_onels.frf", "epd_onels_pena.frf"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void guestBillOfNothingTakesNoFee()
    {
        QFETCH(QString, templ);
        for (int account = 1; account <= Keys::accounts; ++account) {
            if (account == Keys::shared)
                continue;
            const auto r = bill(QStringLiteral("EPDGost"), account, qPrintable(templ));
            QVERIFY(r);
            const QList<Bill> bills = billsOf(*r);
            QCOMPARE(bills.size(), 1);
            const Bill &b = bills.first();
            QCOMPARE(b.field.value(QStringLiteral("Itog")), QStringLiteral("0,00"));
            QVERIFY2(b.fee().isZero(), qPrintable(QStringLiteral("л/с %1: услуги банка %2").arg(account).arg(
                                          b.field.value(QStringLiteral("MemoBank2")))));
            QVERIFY2(!b.page.contains(QStringLiteral("Услуги банка")), qPrintable(QString::number(account)));
        }
    }

    // The chessboard's "% Банка" of each account is the cleaning's 2 % of
    // the cleaning's column, as the turnover chessboard with the bank's part
    // (N44) and the account's bill of the month ("EPDGostFull") say; a
    // house's and the report's are the 2 % of their cleaning columns.
    void chessboardBankPartIsTheCleaningsOwn()
    {
        const auto board = chessboard();
        QVERIFY(board);
        const auto n44 = statement("N44");
        QVERIFY(n44);
        // N44: the account's heading ("Лицевой счет: <number> <address>"),
        // then its total with the bank's part.
        QHash<QString, Decimal> n44Bank;
        QString heading;
        for (const report::PreparedPage &p : n44->pages)
            for (const report::PreparedBand &b : p.bands)
                for (const report::PreparedObject &o : b.objects) {
                    if (o.name == QLatin1String("GroupText"))
                        heading = o.text;
                    if (o.name == QLatin1String("GroupFooter1Sum7"))
                        n44Bank.insert(heading.section(QLatin1Char(' '), 2, 2), amountOf(o.text));
                }
        // The slot objects of 15 ticked services: "Итого" is slot 16, "% Банка"
        // slot 17, "Итого с % Банка" slot 18 (the line's, house's and report's).
        struct Slot {
            const char *line, *house, *report;
        };
        const Slot total{"memo34", "memo58", "memo116"}, bank{"memo36", "memo59", "memo117"},
            withBank{"memo38", "memo60", "memo118"};
        // Slot 13 (the cleaning): its line's and house's objects.
        const Slot cleaningSlot{"memo25", "memo54", "memo112"};
        QList<QHash<QString, QString>> lines, houses, reports;
        for (const report::PreparedPage &p : board->pages)
            for (const report::PreparedBand &b : p.bands) {
                QHash<QString, QString> h;
                for (const report::PreparedObject &o : b.objects)
                    h.insert(o.name.toLower(), o.text);
                if (b.name == QLatin1String("DetailData1"))
                    lines << h;
                else if (b.name == QLatin1String("DetailData2"))
                    houses << h;
                else if (b.name == QLatin1String("MasterFooter1"))
                    reports << h;
            }
        QCOMPARE(lines.size(), int(Keys::accounts));
        QCOMPARE(houses.size(), 2);
        const auto v = [](const QHash<QString, QString> &h, const char *name) {
            return amountOf(h.value(QString::fromLatin1(name)));
        };
        const Decimal two = quarteroffice::kCleaningBankPercent;
        Decimal houseCleaning[2];
        for (int i = 0; i < lines.size(); ++i) {
            const int account = i + 1; // the accounts come in house and flat order, as their keys
            const Decimal cleaningDue = ledgerOf(account, quarteroffice::Cleaning).due;
            houseCleaning[account <= 10 ? 0 : 1] += cleaningDue;
            QCOMPARE(v(lines[i], cleaningSlot.line), cleaningDue);
            const Decimal fee = billing::bankPartOf(two, cleaningDue);
            const QString what = QStringLiteral("л/с %1: %2 против %3").arg(account).arg(
                lines[i].value(QString::fromLatin1(bank.line)), fee.toString());
            QVERIFY2(v(lines[i], bank.line) == fee, qPrintable(what));
            QCOMPARE(v(lines[i], withBank.line), v(lines[i], total.line) + fee);
            QVERIFY2(n44Bank.contains(Office::number(account)), qPrintable(Office::number(account)));
            QCOMPARE(n44Bank.value(Office::number(account)), fee);
            if (account != Keys::shared) {
                const Bill month = billOf(QStringLiteral("EPDGostFull"), account);
                QCOMPARE(month.fee(), month.toPay() > Decimal() ? fee : Decimal());
            }
        }
        for (int h = 0; h < 2; ++h) {
            QCOMPARE(v(houses[h], cleaningSlot.house), houseCleaning[h]);
            QCOMPARE(v(houses[h], bank.house), billing::bankPartOf(two, houseCleaning[h]));
        }
        QCOMPARE(v(reports.first(), bank.report), billing::bankPartOf(two, houseCleaning[0] + houseCleaning[1]));
        // The debtor's, as on its bill.
        QVERIFY(v(lines[Keys::debtor - 1], bank.line) > Decimal());
        QVERIFY(report::checkPrepared(*board).isEmpty());
    }

    // An account in credit overall that owes on some services: every kind
    // that counts balances asks what the ledger says, never more credit
    // than the account has ("EPDGostFullSALDO": the opening balances with
    // the month's amounts).
    void creditAccountIsAskedWhatTheLedgerSays_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("figure"); // of the ledger
        QTest::newRow("EPDGostFullSALDO") << "EPDGostFullSALDO" << "in+due";
        QTest::newRow("EPDGostFullSALDOOPLAT") << "EPDGostFullSALDOOPLAT" << "out";
        QTest::newRow("EPDIshSaldo") << "EPDIshSaldo" << "out";
        QTest::newRow("EPDVhSaldo") << "EPDVhSaldo" << "in";
    }
    void creditAccountIsAskedWhatTheLedgerSays()
    {
        QFETCH(QString, kind);
        QFETCH(QString, figure);
        const Ledger l = ledgerOf(Keys::credit);
        const Decimal want = figure == QLatin1String("in+due") ? l.in + l.due : figure == QLatin1String("in") ? l.in : l.out;
        QVERIFY(want.isNegative());
        const Bill b = billOf(kind, Keys::credit);
        QVERIFY(!b.lines.isEmpty());
        QCOMPARE(b.toPay(), want);
        // The lines add up to it, and it takes no fee.
        Decimal lines;
        for (const auto &line : b.lines)
            lines += amountOf(line.value(9));
        QCOMPARE(lines, want);
        QVERIFY(b.fee().isZero());
        // The debt line says it owes nothing overall.
        QCOMPARE(b.field.value(QStringLiteral("MemoDolg1")), QStringLiteral("0,00"));
    }

    // The flat by shares through the main menu's print: one bill per share,
    // each with its owner; the last payment on a share's bill is that
    // share's own (the quarter's 1 200,00 of the 1/4 share on 14.03.2024),
    // or none; the account's 6 500,00 of 19.02.2024, booked to no share,
    // never stands on a share's bill.
    void shareBillsShowTheShareOwnPayment()
    {
        reports::epd::EpdOptions o;
        const reports::epd::MainMenuRun run =
            reports::epd::prepareMainMenuEpd(QStringLiteral("EPDGostFull"), o, false, Keys::month, Keys::year);
        QVERIFY(run.whole);
        QVERIFY(run.shares);
        QVERIFY(report::checkPrepared(*run.shares).isEmpty());
        const QList<Bill> bills = billsOf(*run.shares);
        int shareBills = 0;
        for (int i = 0; i < m_office.shares().size(); ++i) {
            const quarteroffice::Share &s = m_office.shares().at(i);
            const QString fraction = QStringLiteral("%1/%2 доля").arg(s.numerator).arg(s.denominator);
            QList<const Bill *> mine;
            for (const Bill &b : bills)
                if (b.page.contains(s.owner) && b.page.contains(fraction))
                    mine << &b;
            QVERIFY2(mine.size() == 1, qPrintable(s.owner));
            ++shareBills;
            const QString lastPay = mine.first()->field.value(QStringLiteral("LastPay"));
            QVERIFY2(!lastPay.contains(QStringLiteral("6500,00")) && !lastPay.contains(QStringLiteral("19.02.2024")),
                     qPrintable(s.owner + QStringLiteral(": ") + lastPay));
            if (i == 1) {
                QVERIFY2(lastPay.contains(QStringLiteral("1200,00")) && lastPay.contains(QStringLiteral("14.03.2024")),
                         qPrintable(lastPay));
            } else {
                QVERIFY2(!lastPay.contains(QStringLiteral("1200,00")) && !lastPay.contains(QStringLiteral("14.03.2024")),
                         qPrintable(s.owner + QStringLiteral(": ") + lastPay));
            }
        }
        QCOMPARE(shareBills, 4);
        // The whole flat's own bill shows its last payment, whatever share.
        const Bill whole = billOf(QStringLiteral("EPDGostFull"), Keys::shared);
        QVERIFY2(whole.field.value(QStringLiteral("LastPay")).contains(QStringLiteral("14.03.2024")),
                 qPrintable(whole.field.value(QStringLiteral("LastPay"))));
    }

    // Every account's bills of March ask its ledger once, in every kind and
    // in every way the month's bills are split: the account's own bill
    // alone; its own bill with the bill of its rate recalculation of
    // February (the debtor, and account 2, who paid it by that bill); with
    // the bill of its certificate of absence (account 16); the bills of the
    // four shares and of the part outside them (the shared flat, with its
    // rate recalculation and its owner's absence charged to the shares);
    // and the same flat as one account, its own bill with its slices'
    // bills from the account editor. Service by service, what the bills
    // ask together is what the ledger holds of the bills' parts (the
    // closing balance, the month's amounts, the opening balance, as the
    // kind asks), and, where the kind's figure adds up, the whole
    // account's figure; every bill's lines add up to its total and its
    // barcode asks that total of its own account and slice.
    void everyAmountIsAskedOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("split");
        for (const reports::epd::EpdVariant &v : reports::epd::epdVariants())
            for (const char *split : {"own", "rate recalculation", "certificate", "by shares", "shares as one account"})
                QTest::newRow(qPrintable(v.kind + QLatin1Char(' ') + QLatin1String(split)))
                    << v.kind << QString::fromLatin1(split);
    }
    void everyAmountIsAskedOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, split);
        const int rateKey = m_office.rateDocument();
        const QList<PrintedBill> &all = printed(kind);
        if (QTest::currentTestFailed())
            return;
        // The accounts of the split and the passes that print their bills.
        QList<int> accounts;
        QStringList passes;
        bool byShares = false;
        if (split == QLatin1String("own")) {
            for (int a = 1; a <= Keys::accounts; ++a)
                if (!Office::rateAccounts().contains(a) && a != Keys::absent && a != Keys::shared)
                    accounts << a;
            passes = {QStringLiteral("own")};
        } else if (split == QLatin1String("rate recalculation")) {
            accounts = {Keys::debtor, Keys::rateBillPaid};
            passes = {QStringLiteral("own"), QStringLiteral("rate")};
        } else if (split == QLatin1String("certificate")) {
            accounts = {Keys::absent};
            passes = {QStringLiteral("own"), QStringLiteral("certificate")};
        } else {
            accounts = {Keys::shared};
            byShares = split == QLatin1String("by shares");
            passes = {QStringLiteral("own")};
        }
        for (const int account : accounts) {
            QList<PrintedBill> bills;
            for (const PrintedBill &b : all)
                if (b.account == account) {
                    // No print makes a bill the account's split has not.
                    QVERIFY2(passes.contains(b.pass) && b.sharePass == (account == Keys::shared),
                             qPrintable(QStringLiteral("л/с %1: ЕПД печати %2").arg(account).arg(b.pass)));
                    bills << b;
                }
            if (split == QLatin1String("shares as one account")) {
                bills = accountBills(kind, account, -1, -1, -1) + accountBills(kind, account, -1, -1, rateKey) +
                        accountBills(kind, account, -1, certificateOf(account), -1);
                if (QTest::currentTestFailed())
                    return;
            }
            askedOnce(kind, account, bills, byShares, rateKey);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The shared flat's rate recalculation and its owner's absence are on
    // the bills of its shares (everyAmountIsAskedOnce): the main menu's
    // print of the share slices of the rate recalculations, or of the
    // certificates, finds no document of its own for them, prints nothing
    // and tells the user where they are.
    void shareSlicesOfRecalculationsSayWhereTheyAre_data()
    {
        QTest::addColumn<bool>("rate");
        QTest::newRow("rate recalculations") << true;
        QTest::newRow("certificates") << false;
    }
    void shareSlicesOfRecalculationsSayWhereTheyAre()
    {
        QFETCH(bool, rate);
        reports::epd::EpdOptions o;
        o.shares = true;
        o.rateRecalcs = rate;
        o.certificates = !rate;
        const reports::epd::MainMenuRun run =
            reports::epd::prepareMainMenuEpd(QStringLiteral("EPDGostFull"), o, false, Keys::month, Keys::year);
        QVERIFY(!run.whole && !run.shares);
        const QString told = reports::epd::noMatchingDocumentText(o);
        QVERIFY2(told.endsWith(QStringLiteral("Перерасчеты по справкам и по ставкам лицевых счетов, печатаемых по "
                                              "долям, входят в ЕПД каждой доли.")),
                 qPrintable(told));
        QCOMPARE(m_messages->texts(), QStringList{told});
        m_messages->clear();
        // Without the shares the words stay the plain ones.
        QVERIFY(!reports::epd::noMatchingDocumentText().contains(QStringLiteral("доли")));
    }

    // A reading wholly set off by the norm: every kind that prints the
    // month's lines prints the cold water's, "14,00−14,00 (по норме)".
    void setOffReadingPrintsItsLine_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *k : {"EPDGostFull", "EPDBEZITOGO", "EPDGostFullSALDO", "EPDGostFullSALDOOPLAT",
                              "EPDNoGostFull", "EPDIshSaldo", "EPDNach"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }
    void setOffReadingPrintsItsLine()
    {
        QFETCH(QString, kind);
        const Bill b = billOf(kind, Keys::setOff);
        const QString water = Office::serviceName(quarteroffice::ColdWater);
        QVERIFY2(b.hasLine(water), qPrintable(b.page));
        QCOMPARE(b.line(water, 3),
                 QStringLiteral("14,00") + QChar(0x2212) + QStringLiteral("14,00\n(по норме)"));
    }


    // Over January–March every turnover statement totals the range's own
    // balances: January's opening and March's closing, as the ledger has
    // them, whatever the statement is grouped by (accounts, houses, months).
    // The office opens the quarter in debt and in credit and ends it owing
    // more, so a statement that added its months' balances would be far off.
    // The statement by months keeps each month's own balances on its month's
    // line.
    void rangeTotalsAreTheRangesOwn_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("type"); // 0 "простой", 1 "сложный"
        const struct {
            const char *item;
            int type;
        } rows[] = {{"N10", 0}, {"N10", 1}, {"N60", 0}, {"N60", 1}, {"N100", 0}, {"N100", 1}};
        for (const auto &r : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(r.item)).arg(r.type)))
                << QString::fromLatin1(r.item) << r.type;
    }
    void rangeTotalsAreTheRangesOwn()
    {
        QFETCH(QString, item);
        QFETCH(int, type);
        const Ledger range = ledgerOver(Keys::january, Keys::month);
        QVERIFY(range.in != ledgerOver(Keys::january, Keys::january).in + ledgerOver(Keys::february, Keys::february).in
                                + ledgerOver(Keys::month, Keys::month).in);
        const auto r = statementOver(qPrintable(item), periodName(Keys::january), periodName(Keys::month), type);
        QVERIFY(r);
        const QStringList total = r->textsOfBand(QStringLiteral("ReportSummary1"));
        const QString what = total.join(QLatin1Char('|'));
        QVERIFY2(total.size() >= 5, qPrintable(what));
        QVERIFY2(amountOf(total.value(1)) == range.in, qPrintable(what + QStringLiteral(" / ") + range.in.toString()));
        QVERIFY2(amountOf(total.value(total.size() - 2)) == range.paid,
                 qPrintable(what + QStringLiteral(" / ") + range.paid.toString()));
        QVERIFY2(amountOf(total.last()) == range.out, qPrintable(what + QStringLiteral(" / ") + range.out.toString()));
        if (item != QLatin1String("N60"))
            return;
        QList<QStringList> months;
        for (const QString &t : r->textsOfBand(QStringLiteral("GroupFooter1"))) {
            if (t.startsWith(QStringLiteral("Итого")))
                months.append(QStringList());
            else if (!months.isEmpty())
                months.last() << t;
        }
        QCOMPARE(months.size(), 3);
        for (int m = Keys::january; m <= Keys::month; ++m) {
            const Ledger own = ledgerOver(m, m);
            QCOMPARE(amountOf(months[m].value(0)), own.in);
            QCOMPARE(amountOf(months[m].last()), own.out);
        }
    }

    // The penalties over January–March: the statement by accounts and the
    // one by months total the range's opening penalty (the debtor's began in
    // February: none) and its closing (March's, which carries February's),
    // with what was accrued and paid over the range, as the ledger has them.
    void penaltyRangeTotalsAreTheRangesOwn_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("N144") << QStringLiteral("N144");
        QTest::newRow("N145") << QStringLiteral("N145");
    }
    void penaltyRangeTotalsAreTheRangesOwn()
    {
        QFETCH(QString, item);
        const Ledger range = penaltiesOver(Keys::january, Keys::month);
        QVERIFY(penaltiesOver(Keys::month, Keys::month).in > Decimal());
        QVERIFY(range.out > penaltiesOver(Keys::month, Keys::month).in);
        const auto r = statementOver(qPrintable(item), periodName(Keys::january), periodName(Keys::month));
        QVERIFY(r);
        const QStringList total = r->textsOfBand(QStringLiteral("ReportSummary1"));
        const QString what = total.join(QLatin1Char('|'));
        QVERIFY2(total.size() == 5, qPrintable(what));
        const Decimal want[] = {range.in, range.due, range.paid, range.out};
        for (int c = 0; c < 4; ++c)
            QVERIFY2(amountOf(total.value(c + 1)) == want[c], qPrintable(what + QStringLiteral(" / ") + want[c].toString()));
    }

    // The centre's consumer file of March counts the flat billed by shares
    // once, as the debtors list by months of charges (N107) does: each
    // account's months of debt (field 26) are the debt N107 prints for
    // January (the month the file's opening debt closed) against the mean of
    // the charges N107 prints for January and February; the shared flat's
    // are the tenths of N107's months.
    void consumerDebtMonthsAreTheDebtorsLists()
    {
        // N107 of a month, every account in debt: number -> months, charges, debt.
        const auto debtors = [this](int month) {
            QHash<QString, QStringList> out;
            const auto r = statementOver("N107", periodName(month), periodName(month), 0, [](selections::ReportDialog *d) {
                auto *s = qobject_cast<selections::SumConditionDialog *>(d);
                QVERIFY(s);
                s->sumEdit->setValue(Decimal());
            });
            if (!r)
                return out;
            for (const report::PreparedPage &p : r->pages)
                for (const report::PreparedBand &b : p.bands) {
                    if (b.name != QLatin1String("MasterData1"))
                        continue;
                    QHash<QString, QString> h;
                    for (const report::PreparedObject &o : b.objects)
                        h.insert(o.name, o.text);
                    out.insert(h.value(QStringLiteral("Data1")),
                               {h.value(QStringLiteral("Data4")), h.value(QStringLiteral("Data5")),
                                h.value(QStringLiteral("Data7"))});
                }
            return out;
        };
        const QHash<QString, QStringList> january = debtors(Keys::january), february = debtors(Keys::february);
        QVERIFY(january.contains(Office::number(Keys::shared)));

        gcjs::ConsumerArgs args;
        args.kodGcjs = 77;
        AppContext &a = app();
        const gcjs::ConsumerResult run = gcjs::writeRun(
            args, gcjs::RunContext{a.IBDatabase1, a.IBDatabaseNach, a.lossExport, a.reportVars, a.DbFolder, a.CurrentUserId, {}});
        QVERIFY(run.written);
        QFile file(run.consumerPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QMultiHash<QString, QString> field26;
        for (const QString &line : cp::fromCp866(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            field26.insert(f.value(12).trimmed(), f.value(25));
        }
        for (int account = 1; account <= Keys::accounts; ++account) {
            const QString number = Office::number(account);
            QVERIFY2(field26.contains(number), qPrintable(number));
            QString want = QStringLiteral("000");
            if (january.contains(number)) {
                QVERIFY2(february.contains(number), qPrintable(number));
                const Decimal debt = amountOf(january[number].value(2));
                const Decimal dues = amountOf(january[number].value(1)) + amountOf(february[number].value(1));
                const Decimal months = Decimal::divide(debt * Decimal::fromInt(2), dues, 2, Decimal::Rounding::HalfEven);
                want = QStringLiteral("%1").arg((months * Decimal::fromInt(10)).wholePart(), 3, 10, QLatin1Char('0'));
            }
            for (const QString &f : field26.values(number))
                QVERIFY2(f == want, qPrintable(QStringLiteral("л/с %1: %2, надо %3").arg(number, f, want)));
        }
        const QString shared = Office::number(Keys::shared);
        QCOMPARE(field26.value(shared),
                 QStringLiteral("%1").arg((amountOf(january[shared].value(0)) * Decimal::fromInt(10)).wholePart(), 3, 10,
                                          QLatin1Char('0')));
        QVERIFY(field26.value(shared) != QLatin1String("000"));
    }

    // Every account's own March bill asks what the ledger says, on its
    // lines and in its "Итого к оплате": the closing balances less what its
    // certificates' and rate recalculations' bills ask ("EPDIshSaldo"),
    // the month's amounts due ("EPDGostFull"), and the amounts due with the
    // overpayments brought in ("EPDGostFullSALDO"): every opening balance
    // for an account in credit overall, only the lines in credit for one
    // that owes.
    void everyBillAsksWhatTheLedgerSays_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *k : {"EPDIshSaldo", "EPDGostFull", "EPDGostFullSALDO"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }
    void everyBillAsksWhatTheLedgerSays()
    {
        QFETCH(QString, kind);
        bool creditSeen = false, overpaymentSeen = false;
        for (int account = 1; account <= Keys::accounts; ++account) {
            if (account == Keys::shared)
                continue; // printed by share: shareBillsShowTheShareOwnPayment
            const Ledger l = ledgerOf(account);
            Decimal want = l.due;
            if (kind == QLatin1String("EPDIshSaldo")) {
                // What its certificates' and rate recalculations' bills do
                // not ask.
                want = l.out - slicesOut(account);
            } else if (kind == QLatin1String("EPDGostFullSALDO")) {
                want = l.in.isNegative() ? l.in + l.due : l.due + overpaidIn(account);
                creditSeen = creditSeen || l.in.isNegative();
                overpaymentSeen = overpaymentSeen || (!l.in.isNegative() && overpaidIn(account).isNegative());
            }
            const Bill b = billOf(kind, account);
            QVERIFY2(!b.lines.isEmpty(), qPrintable(QString::number(account)));
            Decimal lines;
            for (const auto &line : b.lines)
                lines += amountOf(line.value(9));
            const QString what = QStringLiteral("л/с %1: итого %2, строки %3, надо %4")
                                     .arg(account)
                                     .arg(b.toPay().toString(), lines.toString(), want.toString());
            QVERIFY2(b.toPay() == want, qPrintable(what));
            QVERIFY2(lines == want, qPrintable(what));
        }
        if (kind == QLatin1String("EPDGostFullSALDO"))
            QVERIFY(creditSeen && overpaymentSeen);
    }

    // A flat with shares whose bills are not printed by shares ("ЕПД по
    // долям" not ticked on its card): the ordinary print gives its own bill,
    // the prints of the rate recalculations and of the certificates the
    // bills of its slices, and "Выводить ЕПД по долевым л.с." the bills of
    // its shares and of the part outside them, which carry their parts of
    // the slices. Either way, in every kind, its bills ask its ledger once.
    void aFlatNotPrintedBySharesIsAskedOnceEitherWay_data()
    {
        QTest::addColumn<QString>("kind");
        for (const reports::epd::EpdVariant &v : reports::epd::epdVariants())
            QTest::newRow(qPrintable(v.kind)) << v.kind;
    }
    void aFlatNotPrintedBySharesIsAskedOnceEitherWay()
    {
        QFETCH(QString, kind);
        const auto copy = m_office.openCopy();
        const auto reopen = qScopeGuard([this] { m_office.open(); });
        QVERIFY(copy && copy->isValid());
        testsupport::run(QStringLiteral("update T_LS set LS_EPDPODOLAM = 0 where LS_NPP = ?"), {Keys::shared});
        testsupport::run(QStringLiteral("update T_KOPLATE set KOPLATE_LS_EPDPODOLAM = 0 where KOPLATE_NOMLS_ID = ?"),
                         {Keys::shared}, &app().IBDatabaseNach);
        const int rateKey = m_office.rateDocument();
        QList<PrintedBill> own, shares;
        const auto print = [&](const char *pass, bool byShares) {
            reports::epd::EpdOptions o;
            o.shares = byShares;
            o.rateRecalcs = QByteArray(pass) == "rate";
            o.certificates = QByteArray(pass) == "certificate";
            const reports::epd::MainMenuRun run = reports::epd::prepareMainMenuEpd(kind, o, false, Keys::month, Keys::year);
            QList<PrintedBill> bills;
            collect(bills, run.whole, QString::fromLatin1(pass), byShares);
            QVERIFY(!run.shares); // no account is printed by shares now
            for (const PrintedBill &b : std::as_const(bills))
                if (b.account == Keys::shared)
                    (byShares ? shares : own) << b;
        };
        for (const char *pass : {"own", "rate", "certificate"})
            print(pass, false);
        print("own", true);
        if (!QTest::currentTestFailed()) {
            QCOMPARE(own.size(), 3); // its own bill, its rate recalculation's, its certificate's
            askedOnce(kind, Keys::shared, own, false, rateKey);
        }
        if (!QTest::currentTestFailed()) {
            QCOMPARE(shares.size(), m_office.shares().size() + 1);
            askedOnce(kind, Keys::shared, shares, true, rateKey);
        }
    }

    // The penalty is asked once whichever way an account's bills of March
    // are split, in every kind, like every other amount of the ledger: the
    // debtor's penalty (charged 187.85 in March, 800.43 at its end, of no
    // share) is on its own bill of the ordinary print and never again on
    // its rate recalculation's bill; the shared flat, given a penalty of
    // its own (5.00 charged, 7.00 at the end), one of the owner of a
    // quarter (10.00, 15.00) and one of a share it no longer has (2.00,
    // 3.00), asks the quarter's on that share's bill and the other two on
    // the bill of the part outside the shares, all three on its own bill
    // from the account editor, none on its slices' bills. A kind asks
    // the month's penalty ("Пени"), "EPDIshSaldo" the penalty at the
    // month's end. Printed with the penalty on the page ("epd_pena.frf").
    void thePenaltyIsAskedOnce()
    {
        const auto copy = m_office.openCopy();
        // The office is opened again before its copy goes, however this ends.
        const auto reopen = qScopeGuard([this] { m_office.open(); });
        QVERIFY(copy && copy->isValid());
        int quarter = 0;
        for (const quarteroffice::Share &s : m_office.shares())
            if (s.denominator == 4)
                quarter = s.key;
        QVERIFY(quarter > 1);
        const auto penalty = [](int share, const char *charged, const char *closing) {
            testsupport::run(QStringLiteral("insert into T_PENI (PENI_NOMLS_ID, PENI_SETTINGS_MONTH, "
                                            "PENI_SETTINGS_YEAR, PENI_DOLI_ID, PENI_NACH, PENI_OUT) "
                                            "values (?, ?, ?, ?, ?, ?)"),
                             {Keys::shared, Keys::month, Keys::year, share, QString::fromLatin1(charged),
                              QString::fromLatin1(closing)},
                             &app().IBDatabaseNach);
        };
        penalty(-1, "5.00", "7.00");
        penalty(quarter, "10.00", "15.00");
        int gone = 0;
        for (const quarteroffice::Share &s : m_office.shares())
            gone = std::max(gone, s.key + 1);
        penalty(gone, "2.00", "3.00");
        const int rateKey = m_office.rateDocument();
        const int certificate = certificateOf(Keys::shared);
        // The penalty each bill of an account prints, by its barcode's part.
        const auto penaltiesOf = [](const QList<PrintedBill> &bills, int account) {
            QMap<QString, Decimal> out;
            for (const PrintedBill &pb : bills) {
                if (pb.account != account)
                    continue;
                const QString text = pb.bill.field.value(QStringLiteral("Pena"));
                [&] { QVERIFY2(text.startsWith(QStringLiteral("Пени: ")), qPrintable(pb.bill.page.left(300))); }();
                const std::optional<Barcode> bc = barcodeOf(pb.bill.field.value(QStringLiteral("code128")));
                const QString part = !bc                    ? QStringLiteral("no barcode")
                                     : bc->rate > 0         ? QStringLiteral("rate")
                                     : bc->certificate > 0  ? QStringLiteral("certificate")
                                     : bc->share > 0        ? QStringLiteral("share %1").arg(bc->share)
                                                            : QStringLiteral("own");
                out[part] += amountOf(text.mid(6));
            }
            return out;
        };
        for (const reports::epd::EpdVariant &v : reports::epd::epdVariants()) {
            const QString &kind = v.kind;
            const bool closing = kind == QLatin1String("EPDIshSaldo");
            QList<PrintedBill> bills;
            for (const char *pass : {"own", "rate", "certificate"}) {
                reports::epd::EpdOptions o;
                o.peni = true;
                o.rateRecalcs = QByteArray(pass) == "rate";
                o.certificates = QByteArray(pass) == "certificate";
                const reports::epd::MainMenuRun run =
                    reports::epd::prepareMainMenuEpd(kind, o, false, Keys::month, Keys::year);
                collect(bills, run.whole, QString::fromLatin1(pass), false);
                collect(bills, run.shares, QString::fromLatin1(pass), true);
            }
            if (QTest::currentTestFailed())
                return;
            const QString dec = closing ? QStringLiteral("800.43") : QStringLiteral("187.85");
            QMap<QString, Decimal> debtor = penaltiesOf(bills, Keys::debtor);
            QCOMPARE(debtor.value(QStringLiteral("own")), *Decimal::parse(dec));
            QCOMPARE(debtor.value(QStringLiteral("rate")), Decimal());
            QVERIFY2(debtor.contains(QStringLiteral("rate")), qPrintable(kind));
            Decimal all;
            for (const Decimal &d : debtor)
                all += d;
            QVERIFY2(all == *Decimal::parse(dec), qPrintable(kind + QLatin1Char(' ') + all.toString()));

            QMap<QString, Decimal> shared = penaltiesOf(bills, Keys::shared);
            // The part outside the shares, paid for the whole flat, asks
            // less than nothing in some kinds: its bill has no barcode.
            if (!shared.contains(QStringLiteral("share 1")) && shared.contains(QStringLiteral("no barcode")))
                shared.insert(QStringLiteral("share 1"), shared.take(QStringLiteral("no barcode")));
            QMap<QString, Decimal> want;
            for (const quarteroffice::Share &s : m_office.shares())
                want[QStringLiteral("share %1").arg(s.key)] = s.key == quarter ? *Decimal::parse(closing ? "15.00" : "10.00")
                                                                               : Decimal();
            want[QStringLiteral("share 1")] = *Decimal::parse(closing ? "10.00" : "7.00");
            for (auto it = shared.cbegin(); it != shared.cend(); ++it)
                QVERIFY2(it.value() == want.value(it.key()) && want.contains(it.key()),
                         qPrintable(QStringLiteral("%1, %2: %3").arg(kind, it.key(), it.value().toString())));
            QVERIFY2(shared.contains(QStringLiteral("share 1")) &&
                         shared.contains(QStringLiteral("share %1").arg(quarter)),
                     qPrintable(kind + QStringLiteral(": ") + QStringList(shared.keys()).join(QLatin1Char(','))));

            // The flat as one account: its own bill asks all three, its
            // slices' bills none.
            reports::epd::EpdOptions withPenalty;
            withPenalty.peni = true;
            const QList<PrintedBill> one = accountBills(kind, Keys::shared, -1, -1, -1, withPenalty) +
                                           accountBills(kind, Keys::shared, -1, -1, rateKey, withPenalty) +
                                           accountBills(kind, Keys::shared, -1, certificate, -1, withPenalty);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(one.size(), 3);
            const QMap<QString, Decimal> whole = penaltiesOf(one, Keys::shared);
            const Decimal both = *Decimal::parse(closing ? "25.00" : "17.00");
            QVERIFY2(whole.value(QStringLiteral("own")) == both, qPrintable(kind));
            Decimal onAll;
            for (const Decimal &d : whole)
                onAll += d;
            QVERIFY2(onAll == both, qPrintable(kind + QLatin1Char(' ') + onAll.toString()));
        }
    }

    // The debtor's bill with the month's payments, as a picture to look at.
    void debtorsBillAsAPicture()
    {
        const QString target = qEnvironmentVariable("DS_EPD_PNG");
        if (target.isEmpty())
            QSKIP("DS_EPD_PNG names no file");
        const auto r = bill(QStringLiteral("EPDGostFullSALDOOPLAT"), Keys::debtor, "epd_onels_pena.frf");
        QVERIFY(r);
        QVERIFY(r->pageCount() >= 1);
        const double k = 150.0 / 25.4;
        QImage img(int(210 * k), int(297 * k), QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            report::paintPage(p, *r, 0, k);
        }
        QVERIFY(img.save(target));
    }
};

QTEST_MAIN(TestQuarterDocuments)
#include "tst_quarterdocuments.moc"
