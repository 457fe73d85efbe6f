// The rules of the single payment document without a database: the barcode
// and its reading back by the payment entry, the lines and totals of the
// twelve variants, the bank part, the penalty totals and the debt line.
#include "billing/bankcorrection.h"
#include "billing/money.h"
#include "payments/epdcode.h"
#include "platform/reportnumbers.h"
#include "platform/reportrtf.h"
#include "reports/epdrules.h"

#include <QtTest>

#include <algorithm>

using namespace reports::epd;

namespace {

// The literal has to parse, since the result is dereferenced without a check: a point for the
// decimals and no grouping. Amounts printed on the bill use a comma, so tests that calculate with
// them swap it for a point first.
Decimal rub(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }

// A row with everything a document needs except money. The tests set just the amounts they are
// about and leave the others at their defaults.
EpdRow baseRow(const QString &service)
{
    EpdRow r;
    r.account = 77;
    // Months count from 0, so 2 is March: debtLine() expects the caption "01.03.2024" from these
    // rows.
    r.month = 2;
    r.year = 2024;
    // The number people see, distinct from the key in account. The note on a 100 % ledger row is
    // expected to name this one.
    r.accountNumber = QStringLiteral("100077");
    r.serviceName = service;
    return r;
}

// Three services of one slice: one with a negative opening balance and
// recalculations, one with nothing at all, one paid in part.
QList<EpdRow> fixtureRows()
{
    // The amounts hang together, so the totals below can be checked by hand: 500 - 100 + 20 - 5 =
    // 415 is SU, -40 + 415 = 375 is SO, and UNG 400 + UG 15 is 415 again. The recalculation of 15
    // is split into 10 - 2 = 8 without the guests and 10 - 3 = 7 for them. Change one figure and
    // its partners have to follow.
    EpdRow a = baseRow(QStringLiteral("Содержание"));
    a.T = rub("10.00"), a.Q = rub("50"), a.N = rub("500.00"), a.L = rub("100.00"), a.NP = rub("20.00"),
    a.LP = rub("5.00"), a.SU = rub("415.00"), a.SI = rub("-40.00"), a.SO = rub("375.00"), a.UNG = rub("400.00"),
    a.UG = rub("15.00"), a.nfPerNGost = rub("10.00"), a.lgpfpNGost = rub("-2.00"), a.nfpGost = rub("10.00"),
    a.lgpfpGost = rub("-3.00"), a.subsidised = true;
    // No amounts at all: this row tells the variants that print every service from those that drop
    // a line of nothing.
    EpdRow b = baseRow(QStringLiteral("Антенна"));
    EpdRow c = baseRow(QStringLiteral("Отопление"));
    // The part payment: 100 + 600 - 200 = 500 is SO. The 200 is more than the opening debt of 100,
    // so EPDSOPLAT has 100 left to set against the month.
    c.T = rub("20.00"), c.Q = rub("30"), c.N = rub("600.00"), c.SU = rub("600.00"), c.SI = rub("100.00"),
    c.SO = rub("500.00"), c.OP = rub("200.00"), c.UNG = rub("600.00"), c.subsidised = true;
    return {a, b, c};
}

// Builds a document the way the tests need it: options and percentages go in at construction, then
// the rows in the order given. A bank of -1 stands for no percentage of the run, so the fee comes
// from the rows. The base is the previous month's charges that EPDSUBSID takes off the debt.
EpdDocument documentOf(const QString &kind, const QList<EpdRow> &rows, const EpdOptions &o = {},
                       const Decimal &bank = Decimal::fromInt(-1), const Decimal &base = Decimal())
{
    EpdDocument d(kind, o, bank, base);
    for (const EpdRow &r : rows)
        d.addRow(r);
    return d;
}

// The service names in the order the document keeps its lines, so a comparison catches a dropped
// line and a changed order alike.
QStringList services(const EpdDocument &d)
{
    QStringList out;
    for (const EpdLine &l : d.lines())
        out << l.value(QStringLiteral("s"));
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and one with a _data twin once for every row that twin
// adds, its columns fetched by name and type. Each test builds its own rows and documents, so no
// test relies on another having run. The moc file is included at the end because the Q_OBJECT
// class is declared in a .cpp file.
class TestEpdRules : public QObject {
    Q_OBJECT
private slots:
    // The 24 digits are the month from 0 (2), the year (2), share, certificate and rate (1 each),
    // kopecks (7) and the account (10). December 2024, share 3, 98.70, account 123 gives 11 24 3 0
    // 0 0009870 0000000123. A refused row has an empty code and a word its reason must contain.
    void barcode_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("share");
        QTest::addColumn<int>("certificate");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("toPay");
        QTest::addColumn<qint64>("account");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("reason"); // a word of the refusal

        QTest::newRow("December, share 3") << 11 << 2024 << 3 << 0 << 0 << "98.70" << qint64(123)
                                           << "112430000098700000000123" << "";
        // A month and a year below ten keep their leading zero, 05 and 09. Without it every later
        // field would shift by a digit.
        QTest::newRow("June 2009") << 5 << 2009 << 0 << 0 << 0 << "1234.56" << qint64(4711)
                                   << "050900001234560000004711" << "";
        QTest::newRow("nothing to pay") << 0 << 2024 << 0 << 0 << 0 << "0.00" << qint64(5)
                                        << "002400000000000000000005" << "";
        QTest::newRow("keys below 1 are 0") << 0 << 2024 << -1 << -1 << -1 << "1.00" << qint64(5)
                                            << "002400000001000000000005" << "";
        // Three different digits prove the order share, certificate, rate. The amount and the
        // account are the largest that fit, so seven and ten nines follow.
        QTest::newRow("all keys single digits") << 1 << 2030 << 9 << 8 << 7 << "99999.99" << qint64(9999999999)
                                                << "013098799999999999999999" << "";
        // 10.125 lies exactly between two kopecks and goes to the even one: 1012 kopecks, written
        // 0001012. Rounding half up would give 1013.
        QTest::newRow("half a kopeck to even") << 1 << 2024 << 0 << 0 << 0 << "10.125" << qint64(1)
                                               << "012400000010120000000001" << "";
        // Each of the three keys has a single digit, so a 12 has no place in the code and must be
        // refused, not cut short.
        QTest::newRow("share 12") << 11 << 2024 << 12 << 0 << 0 << "98.70" << qint64(123) << "" << "больше 9";
        QTest::newRow("certificate 10") << 11 << 2024 << 0 << 10 << 0 << "1.00" << qint64(123) << "" << "больше 9";
        QTest::newRow("negative total") << 11 << 2024 << 0 << 0 << 0 << "-5.00" << qint64(123) << "" << "меньше нуля";
        // 100000.00 is 10000000 kopecks, eight digits where the code has seven.
        QTest::newRow("100000.00") << 11 << 2024 << 0 << 0 << 0 << "100000.00" << qint64(123) << "" << "100000";
        // Rounded first: 99999.995 is 100000.00 to pay, not 99999 roubles.
        QTest::newRow("rounds to 100000.00") << 11 << 2024 << 0 << 0 << 0 << "99999.995" << qint64(123) << ""
                                             << "100000";
        QTest::newRow("account 0") << 11 << 2024 << 0 << 0 << 0 << "1.00" << qint64(0) << "" << "лицевого";
        // The first number too long for the account's ten digits; the row of all nines above holds
        // the last one that fits.
        QTest::newRow("account of 11 digits") << 11 << 2024 << 0 << 0 << 0 << "1.00" << qint64(10000000000) << ""
                                              << "лицевого";
    }
    void barcode()
    {
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(int, share);
        QFETCH(int, certificate);
        QFETCH(int, rate);
        QFETCH(QString, toPay);
        QFETCH(qint64, account);
        QFETCH(QString, code);
        QFETCH(QString, reason);
        const Decimal amount = *Decimal::parse(toPay);
        const EpdBarcode b = epdBarcode(month, year, share, certificate, rate, amount, account);
        // Also checks the refusals: their expected code is empty, so a code produced together with
        // a reason would fail here.
        QCOMPARE(b.code, code);
        // A refused row ends here, as there is nothing to read back.
        if (code.isEmpty()) {
            QVERIFY2(b.reason.contains(reason), qPrintable(b.reason));
            return;
        }
        // The other half of the contract: a code that was made comes with no reason.
        QVERIFY(b.reason.isEmpty());
        QCOMPARE(b.code.size(), 24);
        // The payment entry reads back what was written.
        const auto read = payments::parseEpdCode(b.code);
        QVERIFY(read);
        QCOMPARE(read->month, month);
        // The code holds the last two digits of the year, so 2009 comes back as 9 and the century
        // is lost.
        QCOMPARE(read->yearDigits, year % 100);
        // A missing key is written as 0 and read back as -1. The keys 0 and -1 therefore give the
        // same code and cannot be told apart afterwards.
        QCOMPARE(read->slice.share, share < 1 ? -1 : share);
        QCOMPARE(read->slice.certificate, certificate < 1 ? -1 : certificate);
        QCOMPARE(read->slice.rate, rate < 1 ? -1 : rate);
        // What comes back is the rounded amount, 10.12 for 10.125, so the input is rounded the
        // same way before comparing.
        QCOMPARE(read->amount, amount.rescaled(2, Decimal::Rounding::HalfEven));
        QCOMPARE(read->account, account);
    }

    // Each variant: the lines its table makes and what they add up to.
    void variants_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("itog");
        QTest::addColumn<QString>("totals"); // i_n|i_l|i_p|i_vp|i_op|i_i|i_ip
        QTest::addColumn<int>("tip");
        const QStringList two{QStringLiteral("Содержание"), QStringLiteral("Отопление")};
        const QStringList three{QStringLiteral("Содержание"), QStringLiteral("Антенна"), QStringLiteral("Отопление")};
        // To pay is the sum of SU, 415 + 600 = 1015. The recalculation is 20 - 5 = 15, and the
        // last total is the sum of UNG, 400 + 600 = 1000. The empty service makes no line.
        QTest::newRow("EPDGostFull") << "EPDGostFull" << two << "1015,00"
                                     << "1100,00|100,00|15,00|0,00|0,00|1015,00|1000,00" << 1;
        // The same figures as EPDGostFull with "itog" left blank. The totals line still carries
        // 1015,00, and so does the barcode.
        QTest::newRow("EPDBEZITOGO") << "EPDBEZITOGO" << two << ""
                                     << "1100,00|100,00|15,00|0,00|0,00|1015,00|1000,00" << 1;
        QTest::newRow("EPDSUBSID") << "EPDSUBSID" << two << "1015,00"
                                   << "1100,00|100,00|15,00|0,00|0,00|1015,00|1000,00" << 1;
        QTest::newRow("EPDSUBSIDNODOLG") << "EPDSUBSIDNODOLG" << two << "1015,00"
                                         << "1100,00|100,00|15,00|0,00|0,00|1015,00|1000,00" << 1;
        // The guests are left out: to pay is 400 + 600 of UNG, and the recalculation is the part
        // without them, 10 - 2 = 8. The empty service stays on this bill.
        QTest::newRow("EPDNoGostFull") << "EPDNoGostFull" << three << "1000,00"
                                       << "1100,00|100,00|8,00|0,00|0,00|1000,00|0,00" << 1;
        // The guests' part alone: UG of 15 to pay and 10 - 3 = 7 of recalculation. The charge and
        // benefit totals stay at zero.
        QTest::newRow("EPDGost") << "EPDGost" << three << "15,00" << "0,00|0,00|7,00|0,00|0,00|15,00|0,00" << 3;
        // Opening balances are simply added up, credit included: -40 + 100 = 60.
        QTest::newRow("EPDVhSaldo") << "EPDVhSaldo" << three << "60,00" << "0,00|0,00|0,00|0,00|0,00|60,00|0,00"
                                    << 2;
        // Closing balances, 375 + 500 = 875. The totals line leads there from the opening ones: 60
        // + 1100 - 100 + 15 - 200 = 875.
        QTest::newRow("EPDIshSaldo") << "EPDIshSaldo" << three << "875,00"
                                     << "1100,00|100,00|15,00|60,00|200,00|875,00|0,00" << 1;
        // Отопление's 200,00 paid its opening debt of 100,00 first: 600,00 - 100,00.
        QTest::newRow("EPDSOPLAT") << "EPDSOPLAT" << three << "900,00" << "0,00|0,00|0,00|0,00|0,00|900,00|0,00" << 1;
        // Asks the full SU, guests included, while the recalculation total shows just the part
        // without guests, 8,00.
        QTest::newRow("EPDNach") << "EPDNach" << three << "1015,00"
                                 << "1100,00|100,00|8,00|0,00|0,00|1015,00|0,00" << 1;
        // The account owes 60 overall, so the credit of -40 counts on its own line and the debt of
        // 100 does not: -40 + 415 + 600 = 975.
        QTest::newRow("EPDGostFullSALDO") << "EPDGostFullSALDO" << two << "975,00"
                                          << "1100,00|100,00|15,00|-40,00|0,00|975,00|0,00" << 1;
        // Debts and overpayments alike with every payment: the closing balances.
        QTest::newRow("EPDGostFullSALDOOPLAT") << "EPDGostFullSALDOOPLAT" << two << "875,00"
                                               << "1100,00|100,00|15,00|60,00|200,00|875,00|0,00" << 1;
    }
    void variants()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, lines);
        QFETCH(QString, itog);
        QFETCH(QString, totals);
        QFETCH(int, tip);
        const EpdDocument d = documentOf(kind, fixtureRows());
        QCOMPARE(services(d), lines);
        QCOMPARE(d.value(QStringLiteral("itog")), itog);
        QStringList t;
        // The order of the names has to match the order written beside the "totals" column,
        // because the values are joined into one string and compared whole.
        for (const char *n : {"i_n", "i_l", "i_p", "i_vp", "i_op", "i_i", "i_ip"})
            t << d.value(QLatin1String(n));
        QCOMPARE(t.join(QLatin1Char('|')), totals);
        QCOMPARE(d.tipEpd(), tip);
        // The barcode carries the total even where "itog" is blank.
        QCOMPARE(d.value(QStringLiteral("code128")).mid(7, 7),
                 QStringLiteral("%1").arg(d.toPay().rescaled(2).units(), 7, 10, QLatin1Char('0')));
    }

    // A subsidy recipient's bill: every line and the totals line read
    // Вх. сальдо + Начислено - Льгота - Субсидия + Перерасчет - Оплачено =
    // К оплате, whatever the variant prints of them. Without the subsidy
    // column ТО would print 1033,20 - 619,92 against 318,62 to pay.
    void subsidisedLinesAddUp_data()
    {
        QTest::addColumn<QString>("kind");
        // The three kinds left out, EPDGost, EPDVhSaldo and EPDSOPLAT, have zero charge and
        // benefit totals in variants_data(), so the sum would have nothing to add up there.
        for (const char *k : {"EPDGostFull", "EPDBEZITOGO", "EPDSUBSID", "EPDSUBSIDNODOLG", "EPDNoGostFull",
                              "EPDNach", "EPDIshSaldo", "EPDGostFullSALDO", "EPDGostFullSALDOOPLAT"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }
    void subsidisedLinesAddUp()
    {
        QFETCH(QString, kind);
        EpdRow to = baseRow(QStringLiteral("ТО"));
        // 1033.20 - 619.92 - 94.66 = 318.62 is SU, and -50 + 318.62 - 100 = 168.62 is SO. The
        // payment and the credit matter in the variants that count balances, while the others must
        // leave both out of the line and of its result.
        to.N = rub("1033.20"), to.L = rub("619.92"), to.SN = rub("94.66"), to.SU = rub("318.62"),
        to.UNG = rub("318.62"), to.SI = rub("-50.00"), to.OP = rub("100.00"), to.SO = rub("168.62"),
        to.subsidised = true;
        // A subsidy recalculated down and a charge recalculated up.
        EpdRow heat = baseRow(QStringLiteral("Отопление"));
        // The charge goes up by 20 - 5 = 15 and the subsidy down by 10, to 90: 600 + 15 - 90 =
        // 525. The part without guests is also 20 - 5, so variants with and without guests print
        // the same recalculation. Together with the first row the balances come to -10, which puts
        // EPDGostFullSALDO on its path for an account in credit.
        heat.N = rub("600.00"), heat.NP = rub("20.00"), heat.LP = rub("5.00"), heat.SN = rub("100.00"),
        heat.SP = rub("-10.00"), heat.SU = rub("525.00"), heat.UNG = rub("525.00"), heat.nfPerNGost = rub("20.00"),
        heat.lgpfpNGost = rub("-5.00"), heat.SI = rub("40.00"), heat.OP = rub("40.00"), heat.SO = rub("525.00"),
        heat.subsidised = true;
        const EpdDocument d = documentOf(kind, {to, heat});
        // Without both lines the loop below could pass while checking one of them or none.
        QCOMPARE(d.lines().size(), 2);
        // Turns a printed figure back into a number. A column the variant leaves blank counts as
        // zero, which lets one formula serve every kind in the list.
        const auto n = [](const QString &text) {
            return text.isEmpty() ? Decimal() : *Decimal::parse(QString(text).replace(QLatin1Char(','), QLatin1Char('.')));
        };
        for (const EpdLine &l : d.lines()) {
            const auto v = [&](const char *stem) { return n(l.value(QLatin1String(stem))); };
            // The subsidy column must be filled in each of these kinds: a blank would read as zero
            // in the sum below.
            QVERIFY2(!l.value(QStringLiteral("s_sb")).isEmpty(), qPrintable(l.value(QStringLiteral("s"))));
            // For the first service under EPDGostFullSALDOOPLAT: -50 + 1033.20 - 619.92 - 94.66 +
            // 0 - 100 = 168.62. The figures are taken as printed, so a wrongly rounded or missing
            // column breaks the sum.
            QCOMPARE(v("s_vp") + v("s_n") - v("s_l") - v("s_sb") + v("s_p") - v("s_op"), v("s_i"));
        }
        const auto t = [&](const char *name) { return n(d.value(QLatin1String(name))); };
        QCOMPARE(d.value(QStringLiteral("i_s")), QStringLiteral("184,66")); // 94,66 + 100,00 - 10,00
        // The same sum on the totals line, checked apart because its figures are read from the
        // document and not from the lines.
        QCOMPARE(t("i_vp") + t("i_n") - t("i_l") - t("i_s") + t("i_p") - t("i_op"), t("i_i"));
        QCOMPARE(d.lines().at(0).value(QStringLiteral("s_sb")), QStringLiteral("94,66"));
    }

    // A line's quantity: billed alone, or the reading's consumption less
    // what it set off against the months billed by the norm, down to a
    // reading the norm had billed in full.
    void quantityOfALine_data()
    {
        QTest::addColumn<QString>("billed");
        QTest::addColumn<QString>("metered");
        QTest::addColumn<QString>("text");
        // The text uses the minus sign U+2212, not the ASCII hyphen, so the expected strings are
        // built from that character.
        const QString minus(QChar(0x2212));
        // No reading, so the billed quantity prints alone even though it differs from the metered
        // one.
        QTest::newRow("by the norm") << "3" << "0" << "3,00";
        QTest::newRow("by a meter, nothing set off") << "7" << "7" << "7,00";
        // Equal quantities print once, rounded to two decimals for the bill.
        QTest::newRow("by the house meter") << "12.3456" << "12.3456" << "12,35";
        // What was set off is the difference, 7 read - 4 billed = 3. The consumption comes first,
        // then the part the norm had already billed, with the remark on a second line.
        QTest::newRow("7 read, 3 set off") << "4" << "7"
                                           << QString(QStringLiteral("7,00") + minus + QStringLiteral("3,00\n(по норме)"));
        // Nothing is billed here, yet the reading must show: 2 - 0 = 2 set off. An empty or zero
        // quantity would hide that the meter was read.
        QTest::newRow("2 read, all set off") << "0" << "2"
                                             << QString(QStringLiteral("2,00") + minus + QStringLiteral("2,00\n(по норме)"));
    }
    void quantityOfALine()
    {
        QFETCH(QString, billed);
        QFETCH(QString, metered);
        QFETCH(QString, text);
        EpdRow r = baseRow(QStringLiteral("Вода"));
        r.Q = *Decimal::parse(billed);
        r.metered = *Decimal::parse(metered);
        QCOMPARE(quantityText(r), text);
    }

    // An account owing 320 035,09 at the month's start that paid 48 210,98
    // against 24 638,78 charged: the bills that count the payments never
    // show it in credit. The one of all balances asks what it owes; the one
    // of the month's charges less payments asks the month's charges (the
    // payments went to the debt) and says so, naming what is left of the debt.
    void debtorNeverInCredit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("itog");
        QTest::addColumn<QString>("koment"); // a part of it; empty: none
        // Every balance and every payment: 320035.09 + 24638.78 - 48210.98 = 296462.89. It needs
        // no remark, as the debt is part of the amount asked.
        QTest::newRow("EPDGostFullSALDOOPLAT") << "EPDGostFullSALDOOPLAT" << "296462,89" << "";
        // The payments are used up by the old debt, 320035.09 - 48210.98 = 271824.11, so the
        // month's 24638.78 is asked whole and the remark names the remainder.
        QTest::newRow("EPDSOPLAT") << "EPDSOPLAT" << "24638,78"
                                   << "оплачено 48210,98, ее остаток 271824,11 в сумму к оплате не входит";
    }
    void debtorNeverInCredit()
    {
        QFETCH(QString, kind);
        QFETCH(QString, itog);
        QFETCH(QString, koment);
        EpdRow to = baseRow(QStringLiteral("Содержание и текущий ремонт"));
        // The 30000 paid is far below this line's opening debt, and so is the payment on the
        // heating line. Neither reaches the month's charge, whether the set-off is made by line or
        // for the whole account.
        to.N = rub("10000.00"), to.SU = rub("10000.00"), to.UNG = rub("10000.00"), to.SI = rub("200035.09"),
        to.OP = rub("30000.00"), to.SO = rub("180035.09");
        EpdRow heat = baseRow(QStringLiteral("Отопление"));
        heat.N = rub("14638.78"), heat.SU = rub("14638.78"), heat.UNG = rub("14638.78"), heat.SI = rub("120000.00"),
        heat.OP = rub("18210.98"), heat.SO = rub("116427.80");
        const EpdDocument d = documentOf(kind, {to, heat});
        QCOMPARE(d.value(QStringLiteral("itog")), itog);
        QVERIFY(!d.toPay().isNegative());
        // The debt line names the opening debt, before the month's payments, in both variants.
        QCOMPARE(d.value(QStringLiteral("dolg")), QStringLiteral("320035,09"));
        if (koment.isEmpty())
            QVERIFY(d.value(QStringLiteral("koment")).isEmpty());
        else
            QVERIFY2(d.value(QStringLiteral("koment")).contains(koment), qPrintable(d.value(QStringLiteral("koment"))));
        // A barcode wherever the amount fits its five digits of roubles.
        QCOMPARE(d.barcode().ok(), d.toPay() < Decimal::fromInt(100000));
    }

    void lineValues()
    {
        // An all-zero service prints as zeros where the variant prints every service.
        const EpdDocument all = documentOf(QStringLiteral("EPDNoGostFull"), fixtureRows());
        // The second line is the service without amounts. EPDNoGostFull keeps it, and its cells
        // must read "0,00", not blank.
        const EpdLine zero = all.lines().at(1);
        QCOMPARE(zero.value(QStringLiteral("s_n")), QStringLiteral("0,00"));
        QCOMPARE(zero.value(QStringLiteral("s_i")), QStringLiteral("0,00"));
        // The recalculation without guests, 10 - 2. The same service shows 15,00 below, where the
        // variant includes them.
        QCOMPARE(all.lines().at(0).value(QStringLiteral("s_p")), QStringLiteral("8,00"));

        const EpdDocument full = documentOf(QStringLiteral("EPDGostFull"), fixtureRows());
        const EpdLine a = full.lines().at(0);
        QCOMPARE(a.value(QStringLiteral("s_t")), QStringLiteral("10,00"));
        QCOMPARE(a.value(QStringLiteral("s_s")), QStringLiteral("50,00"));
        QCOMPARE(a.value(QStringLiteral("s_p")), QStringLiteral("15,00"));
        QCOMPARE(a.value(QStringLiteral("s_ip")), QStringLiteral("400,00"));
        // The row has an opening balance of -40, but this variant does not count balances and
        // prints a zero. The payment column is blank instead, so the two cells are not
        // interchangeable.
        QCOMPARE(a.value(QStringLiteral("s_vp")), QStringLiteral("0,00"));
        QVERIFY(a.value(QStringLiteral("s_op")).isEmpty());
    }

    void negativeBalancesWithoutTheOption()
    {
        // The option is on by default, as the documents built below without noU show, so it has to
        // be switched off here.
        EpdOptions noU;
        noU.uchetSaldoMinus = false;
        // The opening balance of -40.00 leaves "s_i" empty and adds nothing.
        const EpdDocument vh = documentOf(QStringLiteral("EPDVhSaldo"), fixtureRows(), noU);
        QVERIFY(vh.lines().at(0).value(QStringLiteral("s_i")).isEmpty());
        QCOMPARE(vh.value(QStringLiteral("itog")), QStringLiteral("100,00"));

        EpdRow r = baseRow(QStringLiteral("Вода"));
        // A credit larger than the month's charge, -150 + 100 = -50, so the line itself falls
        // below zero.
        r.SI = rub("-150.00"), r.SU = rub("100.00");
        const EpdDocument without = documentOf(QStringLiteral("EPDGostFullSALDO"), {r}, noU);
        QCOMPARE(without.lines().at(0).value(QStringLiteral("s_vp")), QStringLiteral("-150,00"));
        // Without the option the line stops at zero and the credit is not carried to the total,
        // though the opening balance still prints as -150,00.
        QCOMPARE(without.lines().at(0).value(QStringLiteral("s_i")), QStringLiteral("0,00"));
        QCOMPARE(without.value(QStringLiteral("itog")), QStringLiteral("0,00"));
        const EpdDocument with = documentOf(QStringLiteral("EPDGostFullSALDO"), {r});
        QCOMPARE(with.lines().at(0).value(QStringLiteral("s_i")), QStringLiteral("-50,00"));
        QCOMPARE(with.value(QStringLiteral("itog")), QStringLiteral("-50,00"));
        // A negative total makes no barcode, the document still has its values.
        QVERIFY(!with.barcode().ok());
    }

    void bankPart()
    {
        EpdRow r = baseRow(QStringLiteral("Вода"));
        r.SU = rub("240.00"), r.N = rub("240.00");
        // The fee is a share of what the payer hands over, not of the bill: 240 x 4 / (100 - 4) =
        // 10, which is 4 % of 250. A plain 4 % of 240 would give 9,60.
        const EpdDocument asked = documentOf(QStringLiteral("EPDGostFull"), {r}, {}, Decimal::fromInt(4));
        QCOMPARE(asked.value(QStringLiteral("procent")), QStringLiteral("10,00"));
        QCOMPARE(asked.value(QStringLiteral("itogprocent")), QStringLiteral("250,00"));
        QVERIFY(asked.bankShown());

        EpdRow h = baseRow(QStringLiteral("Вода"));
        h.SU = rub("100.00"), h.N = rub("100.00");
        // A fractional percentage with a remainder: 100 x 2.5 / 97.5 = 2.5641, printed as 2,56.
        const EpdDocument part = documentOf(QStringLiteral("EPDGostFull"), {h}, {}, rub("2.5"));
        QCOMPARE(part.value(QStringLiteral("procent")), QStringLiteral("2,56"));
        QCOMPARE(part.value(QStringLiteral("itogprocent")), QStringLiteral("102,56"));

        // Without a percentage of the run: the lines' own bank amounts.
        EpdRow x = r, y = r;
        x.BK = rub("1.23");
        y.BK = rub("2.34");
        // 1.23 + 2.34 = 3.57 comes on top of the two lines of 240. The rows carry no percentage of
        // their own here, so their BK is taken as it stands.
        const EpdDocument lines = documentOf(QStringLiteral("EPDGostFull"), {x, y});
        QCOMPARE(lines.value(QStringLiteral("procent")), QStringLiteral("3,57"));
        QCOMPARE(lines.value(QStringLiteral("itogprocent")), QStringLiteral("483,57"));
        QVERIFY(lines.bankShown());
        const EpdDocument none = documentOf(QStringLiteral("EPDGostFull"), {r});
        // With no percentage and no bank amounts the value is still "0,00". The flag, not the
        // text, tells whether there is a bank part to show.
        QVERIFY(!none.bankShown());
        QCOMPARE(none.value(QStringLiteral("procent")), QStringLiteral("0,00"));
        // No variant prints "procent" and "itog" without a total.
        const EpdDocument blank = documentOf(QStringLiteral("EPDBEZITOGO"), {x}, {}, Decimal::fromInt(4));
        QVERIFY(blank.value(QStringLiteral("procent")).isEmpty());
        QVERIFY(blank.value(QStringLiteral("itogprocent")).isEmpty());
    }

    // The bank's fee of a bill: each service's percentage on what its line
    // asks. Three services: maintenance 1 520,37, heating 3 330,11 and the
    // cleaning 484,16 to pay with the month's payments (the same as their
    // closing balances), 520,37, 1 830,11 and 384,16 of the month's charges.
    // Where every service has the same percentage the fee is that of the
    // whole total, as before; where only the cleaning has one, the fee is
    // the cleaning's alone; where two differ, each its own.
    void bankFeeOfEachServiceItsOwn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("percents"); // maintenance, heating, cleaning
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("toPay");
        // 5 334,64 x 2 / 98 = 108,870...
        QTest::newRow("balances less payments, all 2 %") << "EPDGostFullSALDOOPLAT" << "2 2 2" << "108,87" << "5334,64";
        // The cleaning's own line, 484.16 x 2 / 98 = 9.8808. Taking the fee on the whole 5 334,64
        // would charge the other two services as well.
        QTest::newRow("balances less payments, cleaning 2 %") << "EPDGostFullSALDOOPLAT" << "0 0 2" << "9,88" << "5334,64";
        // Two percentages, each on its own line: 1520.37 x 1.5 / 98.5 = 23.15 and 484.16 x 2 / 98
        // = 9.88, together 33.03. The heating has none and adds nothing.
        QTest::newRow("balances less payments, 1.5 % and 2 %") << "EPDGostFullSALDOOPLAT" << "1.5 0 2" << "33,03"
                                                              << "5334,64";
        QTest::newRow("closing balances, all 2 %") << "EPDIshSaldo" << "2 2 2" << "108,87" << "5334,64";
        QTest::newRow("closing balances, cleaning 2 %") << "EPDIshSaldo" << "0 0 2" << "9,88" << "5334,64";
        // The overpayment of the cleaning counts: 2 634,64 x 2 / 98 = 53,768...
        QTest::newRow("past overpayments, all 2 %") << "EPDGostFullSALDO" << "2 2 2" << "53,77" << "2634,64";
        // The credit of 100 comes off the cleaning before its fee: 384.16 - 100 = 284.16, and
        // 284.16 x 2 / 98 = 5.799.
        QTest::newRow("past overpayments, cleaning 2 %") << "EPDGostFullSALDO" << "0 0 2" << "5,80" << "2634,64";
        // The ledger's own parts of the month's amounts: 10,62 + 37,35 + 7,84.
        QTest::newRow("month, all 2 %") << "EPDGostFull" << "2 2 2" << "55,81" << "2734,64";
        // The month's charge alone: 384.16 x 2 / 98 is exactly 7.84.
        QTest::newRow("month, cleaning 2 %") << "EPDGostFull" << "0 0 2" << "7,84" << "2734,64";
        QTest::newRow("month without guests, all 2 %") << "EPDNoGostFull" << "2 2 2" << "55,81" << "2734,64";
        QTest::newRow("month without guests, cleaning 2 %") << "EPDNoGostFull" << "0 0 2" << "7,84" << "2734,64";
        // No guests: a bill of nothing, no fee whatever the ledger took of
        // the month's amounts.
        QTest::newRow("guests, all 2 %") << "EPDGost" << "2 2 2" << "0,00" << "0,00";
        QTest::newRow("guests, cleaning 2 %") << "EPDGost" << "0 0 2" << "0,00" << "0,00";
    }
    void bankFeeOfEachServiceItsOwn()
    {
        QFETCH(QString, kind);
        QFETCH(QString, percents);
        QFETCH(QString, fee);
        QFETCH(QString, toPay);
        const QStringList p = percents.split(QLatin1Char(' '));
        // Opening balance, month's charge, payment and the ledger's bank part, the last one at 2
        // %: 520.37 x 2 / 98 = 10.62. In the 1.5 % row it stays the 2 % figure, so the expected
        // 33,03 also shows that the fee there follows the amount asked and not BK.
        const struct {
            const char *name, *si, *su, *op, *bk;
        } lines[] = {{"Содержание", "1000.00", "520.37", "0", "10.62"},
                     {"Отопление", "2000.00", "1830.11", "500.00", "37.35"},
                     {"Уборка", "100.00", "384.16", "0", "7.84"}};
        QList<EpdRow> rows;
        for (int i = 0; i < 3; ++i) {
            EpdRow r = baseRow(QString::fromUtf8(lines[i].name));
            // UNG equals SU, so there are no guests in these rows. EPDNoGostFull therefore asks
            // the same as EPDGostFull, and EPDGost asks nothing.
            r.SU = rub(lines[i].su), r.N = r.SU, r.UNG = r.SU, r.OP = rub(lines[i].op);
            r.SI = rub(lines[i].si);
            // Closing balances are derived, for the heating 2000 + 1830.11 - 500 = 3330.11, so
            // EPDIshSaldo and EPDGostFullSALDOOPLAT must reach the same total.
            r.SO = r.SI + r.SU - r.OP;
            r.BP = rub(qPrintable(p.at(i)));
            // The ledger's part of the month's amount, at the line's percentage.
            r.BK = r.BP.isZero() ? Decimal() : rub(lines[i].bk);
            if (kind == QLatin1String("EPDGostFull") || kind == QLatin1String("EPDNoGostFull"))
                r.BK = billing::bankPartOf(r.BP, r.SU);
            rows << r;
        }
        // This kind would leave out the opening debts anyway. They are cleared so that the account
        // is in credit by 100 and the total becomes 2734.64 - 100 = 2634.64.
        if (kind == QLatin1String("EPDGostFullSALDO")) {
            // The cleaning overpaid: the one balance the bill counts.
            rows[0].SI = Decimal(), rows[1].SI = Decimal(), rows[2].SI = rub("-100.00");
        }
        const EpdDocument d = documentOf(kind, rows);
        // Has to come before the sum below, because replace() there changes toPay itself from
        // comma to point, while fee is copied first.
        QCOMPARE(d.value(QStringLiteral("itog")), toPay);
        QCOMPARE(d.value(QStringLiteral("procent")), fee);
        // A fee of zero must also hide the bank part, as for a guests' bill without guests.
        QCOMPARE(d.bankShown(), fee != QLatin1String("0,00"));
        if (fee != QLatin1String("0,00"))
            QCOMPARE(d.value(QStringLiteral("itogprocent")),
                     report::numberText(*Decimal::parse(toPay.replace(QLatin1Char(','), QLatin1Char('.'))) +
                                            *Decimal::parse(QString(fee).replace(QLatin1Char(','), QLatin1Char('.'))),
                                        2));
    }

    // Where every service has the same percentage the fee is what it was,
    // the percentage of the whole amount to pay, whatever the amounts: bills
    // of one to five lines at 1,5 %, 2 %, 2,5 % and 3 %, some lines in
    // credit, the ledger's parts of the month's amounts as it writes them,
    // against p x total / (100 - p) rounded half to even.
    void equalPercentagesKeepTheWholeTotalsFee()
    {
        const QStringList percents{QStringLiteral("1.5"), QStringLiteral("2"), QStringLiteral("2.5"), QStringLiteral("3")};
        // Counts the documents really compared, as those with nothing to pay are skipped.
        int documents = 0;
        for (const QString &percent : percents)
            for (int n = 1; n <= 5; ++n)
                for (int seed = 0; seed < 40; ++seed) {
                    const Decimal p = rub(qPrintable(percent));
                    QList<EpdRow> rows;
                    for (int i = 0; i < n; ++i) {
                        EpdRow r = baseRow(QStringLiteral("Услуга %1").arg(i));
                        // Fixed arithmetic in place of random numbers, so a failure comes back on
                        // every run. For seed 0, one line, k is 31: SU is 10.68, SI is -4.03, OP
                        // is 0.93 and SO is 5.72.
                        const qint64 k = (seed * 7919 + i * 104729 + n * 31) % 900000;
                        r.SU = Decimal(k + 1037, 2);
                        r.N = r.SU;
                        // In any three neighbouring lines one is in credit. Bills thus mix debts
                        // and credits, where rounding each line on its own would be most likely to
                        // drift from the fee of the total.
                        r.SI = Decimal(((seed + i) % 3 == 0 ? -1 : 1) * ((k * 13) % 250000), 2);
                        r.OP = Decimal((k * 3) % 100000, 2);
                        r.SO = r.SI + r.SU - r.OP;
                        r.BP = p;
                        rows << r;
                    }
                    // The ledger's parts of the month's amounts, as it writes them.
                    QVector<billing::BankLine> ledger;
                    // The exact part of each line, p x SU / (100 - p), is kept to 8 decimals. It
                    // goes in unrounded, since bringing the parts to what the ledger writes is the
                    // job of correctedBankPercent().
                    for (const EpdRow &r : std::as_const(rows))
                        ledger << billing::BankLine{p, r.SU,
                                                    Decimal::divide(p * r.SU, Decimal::fromInt(100) - p, 8,
                                                                    Decimal::Rounding::HalfEven)};
                    // The parts come back in the order of the lines handed in, and the loop below
                    // relies on this to give each row its own.
                    const QVector<Decimal> parts = billing::correctedBankPercent(ledger);
                    for (int i = 0; i < n; ++i)
                        rows[i].BK = parts[i];
                    // Two kinds that count balances, so the amount asked on a line differs from
                    // the month's amount behind its BK.
                    for (const char *kind : {"EPDGostFullSALDOOPLAT", "EPDGostFullSALDO"}) {
                        const EpdDocument d = documentOf(QString::fromLatin1(kind), rows);
                        const Decimal toPay = d.toPay();
                        // A bill in credit or of nothing has no fee to compare; the credits above
                        // make some of these.
                        if (!(toPay > Decimal()))
                            continue;
                        // The expected fee is worked out on the whole total in one step. It keeps
                        // 12 decimals before the rounding to kopecks, so the first division does
                        // not disturb the second rounding.
                        const Decimal before = money::roundKopecks(
                            Decimal::divide(toPay * p, Decimal::fromInt(100) - p, 12, Decimal::Rounding::HalfEven));
                        QVERIFY2(d.value(QStringLiteral("procent")) == report::numberText(before, 2),
                                 qPrintable(QStringLiteral("%1 %2 %: %3 against %4")
                                                .arg(QLatin1String(kind), percent, d.value(QStringLiteral("procent")),
                                                     before.toString())));
                        ++documents;
                    }
                }
        // Up to 4 x 5 x 40 x 2 = 1600 documents are possible. The floor makes the test fail if a
        // change to the amounts sends most of them to the skip above.
        QVERIFY(documents > 500);
    }

    // An account in credit overall that owes on other services: the bill of
    // past overpayments counts every balance, debts too, and asks what the
    // ledger says, in whatever order its rows come. One that owes overall
    // counts a line's overpayment on that line, and without "Учитывать
    // статьи с отрицательным сальдо" the lines count each alone, as ever.
    void pastOverpaymentsAsTheAccountStands_data()
    {
        QTest::addColumn<QString>("balances"); // maintenance, heating, water
        QTest::addColumn<bool>("negativeLines");
        QTest::addColumn<QString>("toPay");
        QTest::addColumn<QString>("lines"); // s_vp|s_i of each
        QTest::addColumn<QString>("debt");
        // -12 000,00 overall: -12 000,00 + 1 500,00 of the month.
        QTest::newRow("in credit overall") << "5000.00 -20000.00 3000.00" << true << "-10500,00"
                                           << "5000,00|5300,00 -20000,00|-19000,00 3000,00|3200,00" << "0,00";
        // 5000 - 1000 leaves 4000 owed, so the debts stay out of the bill and are named on the
        // debt line. The credit of 1000 cancels the heating's own 1000: 300 + 0 + 200 = 500.
        QTest::newRow("owes overall") << "5000.00 -1000.00 0" << true << "500,00"
                                      << "0,00|300,00 -1000,00|0,00 0,00|200,00" << "4000,00";
        QTest::newRow("in credit only") << "0 -20000.00 0" << true << "-18500,00"
                                        << "0,00|300,00 -20000,00|-19000,00 0,00|200,00" << "0,00";
        // With no credit to count the bill is the month alone, 300 + 1000 + 200 = 1500, and the
        // opening 6000 appears just as the debt.
        QTest::newRow("owes only") << "5000.00 1000.00 0" << true << "1500,00"
                                   << "0,00|300,00 0,00|1000,00 0,00|200,00" << "6000,00";
        // The same balances as the first row with the option off: the heating stops at 0 instead
        // of -19000, the debts are not counted, and 300 + 200 is asked.
        QTest::newRow("each line alone") << "5000.00 -20000.00 3000.00" << false << "500,00"
                                         << "0,00|300,00 -20000,00|0,00 0,00|200,00" << "0,00";
    }
    void pastOverpaymentsAsTheAccountStands()
    {
        QFETCH(QString, balances);
        QFETCH(bool, negativeLines);
        QFETCH(QString, toPay);
        QFETCH(QString, lines);
        QFETCH(QString, debt);
        const QStringList in = balances.split(QLatin1Char(' '));
        const char *names[] = {"Содержание", "Отопление", "Вода"};
        const char *due[] = {"300.00", "1000.00", "200.00"};
        QList<EpdRow> rows;
        for (int i = 0; i < 3; ++i) {
            EpdRow r = baseRow(QString::fromUtf8(names[i]));
            r.SU = rub(due[i]), r.N = r.SU, r.SI = rub(qPrintable(in.at(i))), r.SO = r.SI + r.SU;
            rows << r;
        }
        EpdOptions o;
        o.uchetSaldoMinus = negativeLines;
        // Whatever order the debts and the credit come in.
        for (const bool reversed : {false, true}) {
            // A copy is reversed and rows keeps its order. A rule that decided while adding rows,
            // before the last balance was known, would give different bills in the two passes.
            QList<EpdRow> ordered = rows;
            if (reversed)
                std::reverse(ordered.begin(), ordered.end());
            const EpdDocument d = documentOf(QStringLiteral("EPDGostFullSALDO"), ordered, o);
            QCOMPARE(d.value(QStringLiteral("itog")), toPay);
            QStringList got;
            // Collected by name in a fixed order, whatever order the document has, so one expected
            // string serves both passes.
            for (int i = 0; i < 3; ++i)
                for (const EpdLine &l : d.lines())
                    if (l.value(QStringLiteral("s")) == QString::fromUtf8(names[i]))
                        got << l.value(QStringLiteral("s_vp")) + QLatin1Char('|') + l.value(QStringLiteral("s_i"));
            QCOMPARE(got.join(QLatin1Char(' ')), lines);
            QCOMPARE(d.value(QStringLiteral("dolg")), debt);
            // The totals add up: opening + month = to pay.
            QCOMPARE(d.value(QStringLiteral("i_i")), toPay);
        }
    }

    // A reading wholly set off by what the norm billed before it bills
    // nothing, and still its line prints, in every kind that prints the
    // month's lines.
    void wholeSetOffKeepsItsLine_data()
    {
        QTest::addColumn<QString>("kind");
        // The list comes from kinds(), so a kind added there is tested here without further work
        // unless it is named as an exception.
        for (const QString &k : kinds())
            if (k != QLatin1String("EPDVhSaldo") && k != QLatin1String("EPDSOPLAT") && k != QLatin1String("EPDGost"))
                QTest::newRow(qPrintable(k)) << k;
    }
    void wholeSetOffKeepsItsLine()
    {
        QFETCH(QString, kind);
        EpdRow water = baseRow(QStringLiteral("Холодное водоснабжение"));
        // A price and a reading but nothing billed. The reading is the one quantity that sets this
        // row apart from an empty one, so a test for empty lines that looked at Q and the money
        // alone would drop it.
        water.T = rub("42.30"), water.Q = Decimal(), water.metered = rub("14");
        water.subsidised = true;
        EpdRow rent = baseRow(QStringLiteral("Наем"));
        rent.N = rub("100.00"), rent.SU = rent.N, rent.UNG = rent.N, rent.SO = rent.N, rent.subsidised = true;
        const EpdDocument d = documentOf(kind, {water, rent});
        QCOMPARE(services(d), (QStringList{QStringLiteral("Холодное водоснабжение"), QStringLiteral("Наем")}));
        QCOMPARE(d.lines().first().value(QStringLiteral("s_s")),
                 QStringLiteral("14,00") + QChar(0x2212) + QStringLiteral("14,00\n(по норме)"));
        // A line of nothing, read or billed, still makes none.
        EpdRow nothing = baseRow(QStringLiteral("Антенна"));
        // Checked for one kind, since some others, EPDNoGostFull among them, print a service of
        // nothing on purpose.
        if (kind == QLatin1String("EPDGostFull"))
            QCOMPARE(services(documentOf(kind, {nothing, rent})), QStringList{QStringLiteral("Наем")});
    }

    void percentagesOfOneHundred()
    {
        EpdOptions o;
        // The fee divides by 100 - p, so 100 has no result and anything above it would turn the
        // sign. 99.99 still divides and is accepted.
        QVERIFY(!percentRefusal(Decimal::fromInt(100), o).isEmpty());
        QVERIFY(!percentRefusal(rub("150"), o).isEmpty());
        QVERIFY(!percentRefusal(rub("-5"), o).isEmpty());
        // -1 is the value for no percentage and passes, while -5 is refused as a percentage.
        QVERIFY(percentRefusal(Decimal::fromInt(-1), o).isEmpty());
        QVERIFY(percentRefusal(rub("99.99"), o).isEmpty());
        o.procentPena = true;
        // The penalty's percentage follows the same rule, but it counts only while procentPena is
        // on: the same 100 passes once the option is off.
        o.ProcentPena = Decimal::fromInt(100);
        QVERIFY(!percentRefusal(Decimal::fromInt(-1), o).isEmpty());
        o.procentPena = false;
        QVERIFY(percentRefusal(Decimal::fromInt(-1), o).isEmpty());

        // A ledger row of 100 % gives no bank part and a note.
        EpdRow r = baseRow(QStringLiteral("Вода"));
        // This percentage comes from the ledger and not from the user, so it cannot be refused
        // beforehand. The document is still made, the line adds no fee in spite of its BK of 3.00,
        // and one note names the account.
        r.SI = rub("50.00"), r.BP = Decimal::fromInt(100), r.BK = rub("3.00");
        const EpdDocument d = documentOf(QStringLiteral("EPDVhSaldo"), {r});
        QCOMPARE(d.value(QStringLiteral("procent")), QStringLiteral("0,00"));
        QCOMPARE(d.notes().size(), 1);
        QVERIFY(d.notes().first().contains(QStringLiteral("100077")));
    }

    void closingBalanceLinesWithoutTheOptionAddNoBankPart()
    {
        EpdOptions noU;
        noU.uchetSaldoMinus = false;
        EpdRow r = baseRow(QStringLiteral("Вода"));
        // A credit line with a percentage of its own. It has to leave the fee together with the
        // total: dropping it from one and not from the other would ask a fee that does not match
        // the amount.
        r.SO = rub("-50.00"), r.BP = rub("2"), r.BK = rub("1.00");
        EpdRow s = baseRow(QStringLiteral("Газ"));
        s.SO = rub("98.00"), s.BP = rub("2"), s.BK = rub("2.00");
        const EpdDocument d = documentOf(QStringLiteral("EPDIshSaldo"), {r, s}, noU);
        QCOMPARE(d.value(QStringLiteral("itog")), QStringLiteral("98,00"));
        QCOMPARE(d.value(QStringLiteral("procent")), QStringLiteral("2,00")); // 98 / 98 x 2, nothing of -50
        const EpdDocument u = documentOf(QStringLiteral("EPDIshSaldo"), {r, s});
        QCOMPARE(u.value(QStringLiteral("procent")), QStringLiteral("0,98")); // -1.02 + 2.00
    }

    void voluntaryAndPenaltyTotals()
    {
        EpdOptions o;
        o.peni = true;
        EpdRow line = baseRow(QStringLiteral("Вода"));
        line.SU = rub("200.00"), line.N = rub("200.00");
        EpdRow vol = baseRow(QStringLiteral("Страхование"));
        // A voluntary service makes no line of its own. Its 30 goes to separate totals.
        vol.voluntary = true, vol.SU = rub("30.00");
        // Built by hand because documentOf() has no way to pass on a penalty.
        EpdDocument d(QStringLiteral("EPDGostFull"), o, Decimal::fromInt(-1));
        // The first figure is the one this variant prints, the second the closing penalty. 12.345
        // goes to the even kopeck, 12.34.
        d.setPenalty(rub("12.345"), rub("99"));
        d.addRow(line);
        d.addRow(vol);
        QCOMPARE(d.lines().size(), 1);
        QVERIFY(d.voluntaryShown());
        QVERIFY(d.voluntaryPenaltyShown());
        QCOMPARE(d.value(QStringLiteral("dobr")), QStringLiteral("30,00"));
        // The totals build on one another: 200 + 30 = 230 with the voluntary service, 200 + 12.34
        // = 212.34 with the penalty, and 242.34 with both. The penalty enters already rounded.
        QCOMPARE(d.value(QStringLiteral("itogdobr")), QStringLiteral("230,00"));
        QCOMPARE(d.value(QStringLiteral("pena")), QStringLiteral("12,34"));
        QCOMPARE(d.value(QStringLiteral("itogprocentpena")), QStringLiteral("212,34"));
        QCOMPARE(d.value(QStringLiteral("itogprocentpenastrah")), QStringLiteral("242,34"));
        // The bank's part on the penalty: 10 / 90 x 10 = 1.11.
        o.procentPena = true;
        o.ProcentPena = Decimal::fromInt(10);
        // A new document, so that it is constructed with the options changed just above. To pay
        // are 200 + 10 + 1.11 = 211.11.
        EpdDocument p(QStringLiteral("EPDGostFull"), o, Decimal::fromInt(-1));
        p.setPenalty(rub("10.00"), rub("0"));
        p.addRow(line);
        QCOMPARE(p.value(QStringLiteral("itogprocentpena")), QStringLiteral("211,11"));
        // The variant of the closing balance prints the closing penalty.
        EpdDocument ish(QStringLiteral("EPDIshSaldo"), o, Decimal::fromInt(-1));
        ish.setPenalty(rub("10.00"), rub("7.00"));
        QCOMPARE(ish.value(QStringLiteral("pena")), QStringLiteral("7,00"));
    }

    void debtLine()
    {
        const EpdDocument d = documentOf(QStringLiteral("EPDGostFull"), fixtureRows());
        QCOMPARE(d.value(QStringLiteral("dolgname")), QStringLiteral("Задолж. на 01.03.2024"));
        // The opening balances of the fixture added up, credit included: -40 + 100 = 60.
        QCOMPARE(d.value(QStringLiteral("dolg")), QStringLiteral("60,00"));
        QVERIFY(d.debtShown());
        EpdOptions noDebt;
        noDebt.dolg = false;
        const EpdDocument off = documentOf(QStringLiteral("EPDGostFull"), fixtureRows(), noDebt);
        QVERIFY(off.value(QStringLiteral("dolgname")).isEmpty());
        QVERIFY(off.value(QStringLiteral("dolg")).isEmpty());
        EpdRow paid = baseRow(QStringLiteral("Вода"));
        paid.SI = rub("-10.00");
        const EpdDocument none = documentOf(QStringLiteral("EPDGostFull"), {paid});
        // An account in credit owes nothing: the debt reads zero, not -10,00.
        QCOMPARE(none.value(QStringLiteral("dolg")), QStringLiteral("0,00"));
        // The caption never prints without its figure.
        QVERIFY(none.debtShown());
        QVERIFY(!off.debtShown());

        const EpdDocument subsid =
            documentOf(QStringLiteral("EPDSUBSID"), fixtureRows(), {}, Decimal::fromInt(-1), rub("20.5"));
        // The debt less the base given to the document, 60 - 20.5 = 39.50. The remark writes the
        // same amounts without trailing zeros, as 60 and 20,5.
        QCOMPARE(subsid.value(QStringLiteral("dolg")), QStringLiteral("39,50"));
        QCOMPARE(subsid.value(QStringLiteral("koment")),
                 QStringLiteral("Где сумма задолженности равна сумме входящего сальдо (60) за месяц, на который "
                                "выдается справка за минусом суммы начислений (с учетом льгот) за предыдущий месяц "
                                "(20,5) только по тем услугам, на которые может рассчитываться субсидия"));
        // The base covers the debt exactly, 60 - 60 = 0, and then both the figure and the remark
        // are blank, not "0,00".
        const EpdDocument covered =
            documentOf(QStringLiteral("EPDSUBSID"), fixtureRows(), {}, Decimal::fromInt(-1), rub("60"));
        QVERIFY(covered.value(QStringLiteral("dolg")).isEmpty());
        QVERIFY(covered.value(QStringLiteral("koment")).isEmpty());
        const EpdDocument nodolg = documentOf(QStringLiteral("EPDSUBSIDNODOLG"), fixtureRows());
        // This variant states that there is no debt even though the fixture's balances come to 60.
        // The fixed wording is compared letter for letter, so its spelling must stay as it is.
        QCOMPARE(nodolg.value(QStringLiteral("dolg")), QStringLiteral("0,00 (Задолжность отсутствует)"));
        QCOMPARE(nodolg.value(QStringLiteral("koment")), QStringLiteral("Задолженность отсутствует."));
        QCOMPARE(nodolg.value(QStringLiteral("dolgname")), QStringLiteral("Задолж. на 01.03.2024"));
    }

    void hideOptions()
    {
        EpdOptions o;
        o.nullHide = true;
        EpdRow zero = baseRow(QStringLiteral("Вода"));
        // Charge and benefit cancel out, so there is a line but nothing to pay and no closing
        // balance. Either hiding option on its own is enough to hide such a bill.
        zero.N = rub("1.00"), zero.L = rub("1.00");
        QVERIFY(documentOf(QStringLiteral("EPDGostFull"), {zero}, o).hidden());
        QVERIFY(!documentOf(QStringLiteral("EPDGostFull"), fixtureRows(), o).hidden());
        EpdOptions s;
        s.saldoOutHide = true;
        QVERIFY(documentOf(QStringLiteral("EPDGostFull"), {zero}, s).hidden());
        QVERIFY(!documentOf(QStringLiteral("EPDGostFull"), fixtureRows(), s).hidden());
        // Its lines ask nothing, its penalty is due: hidden only where the
        // bill does not print the penalty.
        for (const bool peni : {false, true}) {
            EpdOptions p = o;
            p.peni = peni;
            EpdDocument d(QStringLiteral("EPDGostFull"), p, Decimal::fromInt(-1));
            d.setPenalty(rub("12.50"), rub("20.00"));
            d.addRow(zero);
            // With the penalty printed there are 12.50 to ask, so the bill must come out. With
            // peni off the same penalty is not on the bill and cannot keep it visible.
            QCOMPARE(d.hidden(), !peni);
        }
    }

    void requisites()
    {
        Requisites r;
        r.nameRs = QStringLiteral("УК Дом");
        r.inn = QStringLiteral("7701");
        r.okato = QStringLiteral("45");
        r.rs = QStringLiteral("40702");
        r.bankName = QStringLiteral("Банк");
        r.bankKs = QStringLiteral("30101");
        r.bankBik = QStringLiteral("044");
        r.streetRs = QStringLiteral("Ленина");
        r.domCifra = 5;
        r.domBukva = QStringLiteral("а");
        r.stroenCifra = 2;
        r.telefon = QStringLiteral("123-45");
        QCOMPARE(rekvizit1(r), QStringLiteral("УК Дом, ИНН 7701, ОКАТО 45,"));
        QCOMPARE(rekvizit2(r), QStringLiteral("р/с 40702, Банк, к/с 30101, БИК 044"));
        QCOMPARE(adrRashGroup(r), QStringLiteral("Расч. группа:  Ленина д.5а стр.2, тел. 123-45"));
        // Empty requisites leave the caption alone: the labels for house, building and telephone
        // appear together with their values. The trailing space is part of the expected text.
        QCOMPARE(adrRashGroup(Requisites()), QStringLiteral("Расч. группа: "));

        const auto v = lastPaymentValues(true, QDate(1999, 12, 31), rub("15.50"));
        QCOMPARE(v.value(QStringLiteral("oplat")), QStringLiteral("15,50"));
        // A date of 31.12.1999 prints blank while the amount beside it still prints, so the two
        // are decided separately.
        QVERIFY(v.value(QStringLiteral("dateoplat")).isEmpty());
        // The reverse case: a payment of zero does not take its date away.
        QCOMPARE(lastPaymentValues(true, QDate(2024, 3, 5), Decimal()).value(QStringLiteral("dateoplat")),
                 QStringLiteral("05.03.2024"));
        // With the first argument false every value is blank, whatever date and amount are passed.
        for (const QString &t : lastPaymentValues(false, QDate(2024, 3, 5), rub("1")))
            QVERIFY(t.isEmpty());
    }

    // The message and letterhead files: what a word processor writes around
    // the text is left out, the text and its bold and italic kept.
    void rtfMessages_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("html");
        // The hex escapes are bytes of code page 1251: c4 ee ec is "Дом". The font table leaves no
        // text behind, and \par closes one paragraph and opens the next.
        QTest::newRow("code page 1251") << QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}"
                                                      "{\\b \\'c4\\'ee\\'ec}\\par \\'f7\\'e8\\'f1\\'eb\\'ee}")
                                        << "<p style=\"margin:0\"><b>Дом</b></p><p style=\"margin:0\">число</p>";
        // The header names no code page, yet the bytes are read as Cyrillic. The escapes must not
        // split the italic into pieces, and \b0 with no bold open leaves no tag.
        QTest::newRow("italic runs across escapes")
            << QByteArray("{\\rtf1{\\i \\'e4\\'ee \\'f7\\'e8}\\b0 x}")
            << "<p style=\"margin:0\"><i>до чи</i>x</p>";
        QTest::newRow("unicode with fallback") << QByteArray("{\\rtf1\\uc1\\u1044?\\u1086?\\'3f\\uc0\\u1084 }")
                                               << "<p style=\"margin:0\">До?м</p>";
        // Groups marked \* and the colour and style tables vanish with their contents, escaped
        // braces become text, and \line breaks the line inside the paragraph.
        QTest::newRow("optional destinations and tables")
            << QByteArray("{\\rtf1{\\*\\generator Word;}{\\colortbl;\\red0;}{\\stylesheet{\\s0 Normal;}}"
                          "\\plain a\\{b\\}\\line c}")
            << "<p style=\"margin:0\">a{b}<br>c</p>";
        QTest::newRow("bold off by b0") << QByteArray("{\\rtf1\\b a\\b0 b}")
                                        << "<p style=\"margin:0\"><b>a</b>b</p>";
    }
    void rtfMessages()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, html);
        const QString out = report::simplifiedHtml(report::rtfToHtml(rtf));
        // Looks for the fragment and not the whole output, so whatever wraps the paragraphs may
        // change without touching these rows.
        QVERIFY2(out.contains(html), qPrintable(out));
    }
};

// The guiless main starts a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestEpdRules)
#include "tst_epdrules.moc"
