// One office, one month, every document held to the same figures: the
// turnover by accounts is the reference; the other turnover statements and
// the chessboard, each ЕПД of each template, the bills of the parts of an
// account owned in shares, the subsidy certificate, the reconciliation, the
// account editor's amounts due, the debtor lists and the lists of debtors by
// payment each add up line by line and come to the turnover's totals.
#include "epdfixture.h"

#include "accounts/amountsdue.h"
#include "billing/saldofromprevious.h"
#include "platform/reportlayoutcheck.h"
#include "platform/reportrender.h"
#include "reports/accountreports.h"
#include "reports/epd.h"
#include "reports/frame.h"
#include "shell/appcontext.h"
#include "waitguard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace reports::epd;
using epdfixture::OneMonth;

namespace {

Decimal amount(const QString &text)
{
    if (text.trimmed().isEmpty())
        return Decimal();
    const auto d = Decimal::parse(QString(text).remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.')));
    return d ? *d : Decimal::fromInt(-999999);
}

// The turnover of one account: the figures every document is held to.
struct Turnover {
    Decimal in, charged, benefits, recalc, subsidies, due, paid, out, bank;
};

QHash<QString, Turnover> turnoverByAccount()
{
    fb::Query q(&app().IBDatabaseNach);
    q.setSql(QStringLiteral("select NAME, SALDO_IN, NACH, LG, PERER, SUBSID, SUMMA, OPLAT, SALDO_OUT, BANK "
                            "from SVOD_KOPLATE_LS_NOOTBOR(?, ?, ?, ?, 1)"));
    q.setParam(0, OneMonth::month);
    q.setParam(1, OneMonth::year);
    q.setParam(2, OneMonth::month);
    q.setParam(3, OneMonth::year);
    q.open();
    QHash<QString, Turnover> out;
    for (int i = 0; i < q.rowCount(); ++i) {
        const auto m = [&](int c) { return q.value(i, c).toDecimal(2); };
        out.insert(q.value(i, 0).toString().trimmed(), {m(1), m(2), m(3), m(4), m(5), m(6), m(7), m(8), m(9)});
    }
    q.transaction()->commit();
    return out;
}

// One printed ЕПД: its account number, its lines and its totals by object.
struct Bill {
    QString account;
    QList<QHash<QString, QString>> lines;
    QHash<QString, QString> end;
    Decimal line(int k, const char *object) const { return amount(lines.at(k).value(QLatin1String(object))); }
    Decimal total(const char *object) const { return amount(end.value(QLatin1String(object))); }
};

QList<Bill> billsOf(const report::PreparedReport &r)
{
    QList<Bill> out;
    for (const report::PreparedPage &p : r.pages) {
        Bill b;
        for (const report::PreparedBand &band : p.bands) {
            QHash<QString, QString> cells;
            for (const report::PreparedObject &o : band.objects)
                cells.insert(o.name, o.text);
            if (band.name == QLatin1String("Band1"))
                b.account = cells.value(QStringLiteral("LsNumber")).section(QLatin1Char(':'), 1).trimmed();
            else if (band.name == QLatin1String("Band1Line"))
                b.lines << cells;
            else if (band.name == QLatin1String("Band1End"))
                b.end = cells;
        }
        if (!b.end.isEmpty())
            out << b;
    }
    return out;
}

// Вх. сальдо + Начислено - Льгота - Субсидия + Перерасчет - Оплачено = К оплате,
// on every line and on the totals line.
void checkAddsUp(const Bill &b)
{
    for (int k = 0; k < b.lines.size(); ++k) {
        const Decimal sum = b.line(k, "Line7") + b.line(k, "Line4") - b.line(k, "Line5") - b.line(k, "LineSubsid") +
                            b.line(k, "Line6") - b.line(k, "Line8");
        QVERIFY2(sum == b.line(k, "Line9"), qPrintable(QStringLiteral("%1, %2: %3 against %4")
                                                           .arg(b.account, b.lines.at(k).value("Line1"),
                                                                sum.toString(), b.line(k, "Line9").toString())));
    }
    const Decimal sum = b.total("Total7") + b.total("Total4") - b.total("Total5") - b.total("TotalSubsid") +
                        b.total("Total6") - b.total("Total8");
    QVERIFY2(sum == b.total("Total9"),
             qPrintable(QStringLiteral("%1, totals: %2 against %3").arg(b.account, sum.toString(), b.total("Total9").toString())));
}

QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(testsupport::waitGuardMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestDocumentFigures : public QObject {
    Q_OBJECT
    epdfixture::Office m_office;
    OneMonth m_month;
    QHash<QString, Turnover> m_turnover;

    std::shared_ptr<report::PreparedReport> bills(const QString &kind, const QString &templ, const LedgerFilter &f)
    {
        OpenEpdLedgerRows(f);
        return reports::prepareKind(kind, templ);
    }

private slots:
    void init()
    {
        QVERIFY(m_office.start());
        epdfixture::fillRequisites();
        m_month = epdfixture::fillOneMonth();
        m_turnover = turnoverByAccount();
    }
    void cleanup() { m_office.stop(); }

    // The reference itself adds up: what is due is charged less benefits and
    // subsidies with the recalculations, and opening + due - paid = closing.
    void theTurnoverAddsUp()
    {
        QCOMPARE(m_turnover.size(), 4);
        for (auto it = m_turnover.cbegin(); it != m_turnover.cend(); ++it) {
            const Turnover &t = *it;
            QVERIFY2(t.charged - t.benefits - t.subsidies + t.recalc == t.due, qPrintable(it.key()));
            QVERIFY2(t.in + t.due - t.paid == t.out, qPrintable(it.key()));
        }
        // The slices count once, the shares not at all.
        const Turnover &shared = m_turnover.value(QStringLiteral("1200146"));
        QCOMPARE(shared.due, *Decimal::parse(QStringLiteral("2464.51")));
        QCOMPARE(shared.paid, *Decimal::parse(QStringLiteral("2027.63")));
        QCOMPARE(m_turnover.value(QStringLiteral("1200145")).subsidies, *Decimal::parse(QStringLiteral("1130.00")));
    }

    // The other turnover statements (by service, by house, by service and
    // account, the chessboard) and the organisation's (water by supplier,
    // income) come to the same totals: the office's, or a service's line of
    // the statement by services.
    void theStatementsComeToTheSameTotals_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("service"); // empty: the whole office
        QTest::addColumn<bool>("balances");
        QTest::newRow("в разрезе услуг") << "SVOD_KOPLATE_USLUG_NOOTBOR(2, 2024, 2, 2024)" << "" << true;
        QTest::newRow("в разрезе домов") << "SVOD_KOPLATE_LSDOM_NOOTBOR(2, 2024, 2, 2024, 1)" << "" << true;
        QTest::newRow("в разрезе услуг и л.с.") << "SVOD_KOPLATE_USLUGLS_NOOTBOR(2, 2024, 2, 2024)" << "" << true;
        QTest::newRow("шахматка") << "SVOD_VEDOMOST_NACH(2, 2024, 2, 2024)" << "" << true;
        QTest::newRow("доходы УО (новый)") << "SVOD_KOPLATE_USLUG_MIN_NEW2_N(2, 2024, 2, 2024)" << "" << false;
        QTest::newRow("доходы УО (старый)") << "SVOD_KOPLATE_USLUG_MIN_N(2, 2024, 2, 2024)" << "" << false;
        QTest::newRow("поставщики х/в") << "SVOD_KOPLATE_USLUGPOST_MIN_HW_N(2, 2024, 2, 2024)"
                                        << "Холодное водоснабжение и водоотведение" << true;
        QTest::newRow("поставщики г/в") << "SVOD_KOPLATE_USLUGPOST_MINGW2_N(2, 2024, 2, 2024)"
                                        << "Горячее водоснабжение (по счетчику)" << true;
    }
    void theStatementsComeToTheSameTotals()
    {
        QFETCH(QString, call);
        QFETCH(QString, service);
        QFETCH(bool, balances);
        const QStringList columns = balances ? QStringList{"SALDO_IN", "NACH", "LG", "PERER", "SUBSID", "SUMMA", "OPLAT",
                                                           "SALDO_OUT", "BANK"}
                                             : QStringList{"NACH", "LG", "PERER", "SUBSID", "SUMMA", "OPLAT"};
        const auto sums = [&columns](const QString &sql, const QString &name) {
            QList<Decimal> out(columns.size());
            fb::Query q(&app().IBDatabaseNach);
            q.setSql(QStringLiteral("select * from ") + sql);
            q.open();
            for (int i = 0; i < q.rowCount(); ++i)
                if (name.isEmpty() || q.value(i, q.fieldIndex(QStringLiteral("NAME"))).toString() == name)
                    for (int c = 0; c < columns.size(); ++c)
                        out[c] += q.value(i, q.fieldIndex(columns[c])).toDecimal(2);
            q.transaction()->commit();
            return out;
        };
        QList<Decimal> reference(columns.size());
        if (service.isEmpty()) {
            for (const Turnover &t : std::as_const(m_turnover)) {
                const QHash<QString, Decimal> v{{"SALDO_IN", t.in}, {"NACH", t.charged}, {"LG", t.benefits},
                                                {"PERER", t.recalc}, {"SUBSID", t.subsidies}, {"SUMMA", t.due},
                                                {"OPLAT", t.paid}, {"SALDO_OUT", t.out}, {"BANK", t.bank}};
                for (int c = 0; c < columns.size(); ++c)
                    reference[c] += v.value(columns[c]);
            }
        } else {
            reference = sums(QStringLiteral("SVOD_KOPLATE_USLUG_NOOTBOR(2, 2024, 2, 2024)"), service);
            QVERIFY(!reference.at(columns.indexOf(QStringLiteral("NACH"))).isZero());
        }
        const QList<Decimal> statement = sums(call, QString());
        for (int c = 0; c < columns.size(); ++c)
            QVERIFY2(statement[c] == reference[c], qPrintable(QStringLiteral("%1: %2 against %3")
                                                                  .arg(columns[c], statement[c].toString(),
                                                                       reference[c].toString())));
    }

    // The closing-balance bills of every account on each template, its own
    // bill and its certificates' and rate recalculations' bills: each adds
    // up, and together their totals are the turnover's (the own bill leaves
    // the slices to their bills).
    void closingBalanceBillsEqualTheTurnover_data()
    {
        QTest::addColumn<QString>("templ");
        for (const char *t : {"epd.frf", "epd_pena.frf", "epd_onels.frf", "epd_onels_pena.frf"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void closingBalanceBillsEqualTheTurnover()
    {
        QFETCH(QString, templ);
        state().options.peni = templ.contains(QLatin1String("pena"));
        const auto r = bills(QStringLiteral("EPDIshSaldo"), templ,
                             {.month = OneMonth::month, .year = OneMonth::year, .rate = 0, .certificate = 0});
        QVERIFY(r);
        const QList<Bill> all = billsOf(*r);
        QCOMPARE(all.size(), 6); // four own bills, a rate recalculation's, a certificate's
        QHash<QString, Turnover> asked;
        for (const Bill &b : all) {
            checkAddsUp(b);
            QVERIFY2(m_turnover.contains(b.account), qPrintable(b.account));
            Turnover &t = asked[b.account];
            t.in += b.total("Total7");
            t.charged += b.total("Total4");
            t.benefits += b.total("Total5");
            t.subsidies += b.total("TotalSubsid");
            t.recalc += b.total("Total6");
            t.paid += b.total("Total8");
            t.out += b.total("Total9");
        }
        QCOMPARE(asked.size(), 4);
        for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
            const Turnover &t = m_turnover.value(it.key());
            QCOMPARE(it->in, t.in);
            QCOMPARE(it->charged, t.charged);
            QCOMPARE(it->benefits, t.benefits);
            QCOMPARE(it->subsidies, t.subsidies);
            QCOMPARE(it->recalc, t.recalc);
            QCOMPARE(it->paid, t.paid);
            QCOMPARE(it->out, t.out);
        }
        // The table's columns print whole at their real figures: the
        // subsidy's and those it moved.
        const QRegularExpression table(QStringLiteral("^(Head|Line|Total)([1-5]|Subsid)$"));
        QStringList cut;
        for (const report::LayoutFault &f : report::checkPrepared(*r))
            if (table.match(f.object).hasMatch())
                cut << f.toString();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // The bills to pay of the month, a document per slice: each adds up, and
    // an account's documents together ask for the turnover's "К оплате".
    void billsToPayEqualTheTurnover_data()
    {
        QTest::addColumn<QString>("templ");
        for (const char *t : {"epd.frf", "epd_pena.frf", "epd_onels.frf", "epd_onels_pena.frf"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void billsToPayEqualTheTurnover()
    {
        QFETCH(QString, templ);
        state().options.peni = templ.contains(QLatin1String("pena"));
        const auto r = bills(QStringLiteral("EPDGostFull"), templ,
                             {.month = OneMonth::month, .year = OneMonth::year, .rate = 0, .certificate = 0});
        QVERIFY(r);
        QHash<QString, Decimal> asked, bank;
        for (const Bill &b : billsOf(*r)) {
            checkAddsUp(b);
            QCOMPARE(amount(b.end.value(QStringLiteral("Itog"))), b.total("Total9"));
            asked[b.account] += b.total("Total9");
            bank[b.account] += b.total("MemoBank2");
        }
        // The bank's part the bill asks for is the statement's.
        for (auto it = bank.cbegin(); it != bank.cend(); ++it)
            QCOMPARE(*it, m_turnover.value(it.key()).bank);
        QVERIFY(!m_turnover.value(QStringLiteral("1200148")).bank.isZero());
        QCOMPARE(asked.size(), m_turnover.size());
        for (auto it = asked.cbegin(); it != asked.cend(); ++it)
            QCOMPARE(*it, m_turnover.value(it.key()).due);
    }

    // The account owned in shares: the bill of each share and of the part
    // outside the shares adds up, and together they close on the whole
    // account's closing balance.
    void thePartsOfASharedAccountCloseOnTheWhole()
    {
        const auto r = bills(QStringLiteral("EPDIshSaldo"), QStringLiteral("epd.frf"),
                             {.month = OneMonth::month, .year = OneMonth::year, .account = m_month.shared,
                              .share = -2});
        QVERIFY(r);
        const QList<Bill> parts = billsOf(*r);
        QCOMPARE(parts.size(), 3);
        Decimal out, in, paid;
        for (const Bill &b : parts) {
            checkAddsUp(b);
            out += b.total("Total9");
            in += b.total("Total7");
            paid += b.total("Total8");
        }
        const Turnover &t = m_turnover.value(QStringLiteral("1200146"));
        QCOMPARE(out, t.out);
        QCOMPARE(in, t.in);
        QCOMPARE(paid, t.paid);
    }

    // The subsidy certificate of the recipient prints the subsidised lines
    // with their subsidy, which adds up to the turnover's; the printed bill
    // shows it too.
    void theSubsidyIsPrinted()
    {
        const auto r = bills(QStringLiteral("EPDSUBSIDNODOLG"), QStringLiteral("EPDSUBSID.frf"),
                             {.month = OneMonth::month, .year = OneMonth::year, .account = m_month.subsidised});
        QVERIFY(r);
        const QList<Bill> certificate = billsOf(*r);
        QCOMPARE(certificate.size(), 1);
        checkAddsUp(certificate.first());
        QCOMPARE(certificate.first().lines.size(), 2); // water takes no subsidy
        QCOMPARE(certificate.first().total("TotalSubsid"), m_turnover.value(QStringLiteral("1200145")).subsidies);

        const auto bill = bills(QStringLiteral("EPDGostFull"), QStringLiteral("epd.frf"),
                                {.month = OneMonth::month, .year = OneMonth::year, .account = m_month.subsidised});
        QVERIFY(bill);
        QTemporaryDir dir;
        // DS_KEEP_PDF names a folder that keeps the bill (to look at it).
        const QString keep = qEnvironmentVariable("DS_KEEP_PDF");
        const QString path = (keep.isEmpty() ? dir.path() : keep) + QStringLiteral("/epd-subsidy.pdf");
        QVERIFY(report::exportPdf(*bill, path));
        const QString text = pdfText(path);
        QVERIFY2(text.contains(QStringLiteral("Субсидия")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("1130,00")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("94,66")), qPrintable(text));
    }

    // The account editor's reconciliation ("Акт сверки") of every account
    // over the month: its line adds up and is the turnover's.
    void theReconciliationIsTheTurnover()
    {
        testsupport::run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) "
                                        "values ('Март 2024', ?, ?)"),
                         {OneMonth::month, OneMonth::year}, &app().IBDatabaseNach);
        const QList<std::pair<qint64, QString>> accounts{{m_month.subsidised, QStringLiteral("1200145")},
                                                         {m_month.shared, QStringLiteral("1200146")},
                                                         {m_month.overpaid, QStringLiteral("1200147")},
                                                         {m_month.metered, QStringLiteral("1200148")}};
        for (const auto &[key, number] : accounts) {
            reports::AccountReportInput in;
            in.AccountReportKind = QStringLiteral("aktsverki");
            in.EditNpp = int(key);
            in.CardNpp = int(key);
            in.card.insert(QStringLiteral("LS_NOMLS"), number);
            in.ReconcileDateFrom = QDate(OneMonth::year, OneMonth::month + 1, 1);
            in.ReconcileDateTo = in.ReconcileDateFrom.addMonths(1).addDays(-1);
            in.PaymentDateFrom = in.ReconcileDateFrom;
            in.PaymentDateTo = in.ReconcileDateTo;
            const auto r = reports::prepareAccountReport(in, QStringLiteral("aktsverki.frf"));
            QVERIFY(r);
            QHash<QString, QString> line;
            for (const report::PreparedPage &p : r->pages)
                for (const report::PreparedBand &b : p.bands)
                    if (b.name == QLatin1String("DetailData1") && line.isEmpty())
                        for (const report::PreparedObject &o : b.objects)
                            line.insert(o.name, o.text);
            QCOMPARE(line.value(QStringLiteral("LedgerPeriod")), QStringLiteral("Март 2024"));
            const auto v = [&line](const char *name) { return amount(line.value(QLatin1String(name))); };
            const Turnover &t = m_turnover.value(number);
            QVERIFY2(v("LedgerIn") + v("LedgerCharges") - v("LedgerSubsidy") - v("LedgerPaid") == v("LedgerOut"),
                     qPrintable(number));
            QCOMPARE(v("LedgerIn"), t.in);
            QCOMPARE(v("LedgerCharges"), t.charged - t.benefits + t.recalc);
            QCOMPARE(v("LedgerRecalc"), t.recalc);
            QCOMPARE(v("LedgerSubsidy"), t.subsidies);
            QCOMPARE(v("LedgerPaid"), t.paid);
            QCOMPARE(v("LedgerOut"), t.out);
        }
    }

    // The account editor's page "К оплате - оплачено": the whole account's
    // rows ("полный расчет с долями") and those of each of its certificate
    // and rate slices come together to the turnover's figures; the whole
    // account's closing balance is the turnover's.
    void theAccountEditorsFiguresAreTheTurnovers()
    {
        const QList<std::pair<qint64, QString>> accounts{{m_month.subsidised, QStringLiteral("1200145")},
                                                         {m_month.shared, QStringLiteral("1200146")},
                                                         {m_month.overpaid, QStringLiteral("1200147")},
                                                         {m_month.metered, QStringLiteral("1200148")}};
        const QList<accounts::DueSlice> slices{{QStringLiteral("полный расчет с долями"), -1, -1, -1},
                                               {QStringLiteral("справка"), -1, 7, -1},
                                               {QStringLiteral("перерасчет по ставке"), -1, -1, 2}};
        for (const auto &[key, number] : accounts) {
            Decimal due, paid, in, out;
            for (const accounts::DueSlice &slice : slices) {
                fb::Query q(&app().IBDatabaseNach);
                q.setSql(accounts::amountsDueSql(int(key), OneMonth::month, OneMonth::year, slice).join(QString()));
                q.open();
                for (int i = 0; i < q.rowCount(); ++i) {
                    const auto v = [&](const char *f) { return q.value(i, q.fieldIndex(QLatin1String(f))).toDecimal(2); };
                    QVERIFY2(v("ITOGONACH") == v("KOPLATE_SUMM_USLUG"), qPrintable(number));
                    due += v("ITOGONACH");
                    paid += v("KOPLATE_OPLAT_OPLAT");
                    if (slice.certificate < 1 && slice.rateRecalculation < 1) {
                        in += v("KOPLATE_SALDO_IN");
                        out += v("KOPLATE_SUM_SALDO_OUT");
                    }
                }
                q.transaction()->commit();
            }
            const Turnover &t = m_turnover.value(number);
            QCOMPARE(due, t.due);
            QCOMPARE(paid, t.paid);
            QCOMPARE(in, t.in);
            QCOMPARE(out, t.out);
        }
    }

    // The next month opens where the turnover closes: April's own rows open
    // with March's own closing balances (as the month change carries them),
    // and the check of the openings against the month before finds every
    // account in order, its slices counted once.
    void theNextMonthOpensWhereTheTurnoverCloses()
    {
        const billing::Period april = billing::Period{OneMonth::month, OneMonth::year}.next();
        testsupport::run(QStringLiteral(
                             "insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_LS_NOMLS, KOPLATE_SETTINGS_MONTH, "
                             "KOPLATE_SETTINGS_YEAR, KOPLATE_USLUG_NPP, KOPLATE_USLUG_ID, KOPLATE_SALDO_IN, "
                             "KOPLATE_SUM_SALDO_OUT, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID) "
                             "select KOPLATE_NOMLS_ID, KOPLATE_LS_NOMLS, ?, ?, KOPLATE_USLUG_NPP, KOPLATE_USLUG_ID, "
                             "KOPLATE_SUM_SALDO_OUT, KOPLATE_SUM_SALDO_OUT, KOPLATE_DOLI_ID, 0, 0 from T_KOPLATE "
                             "where KOPLATE_SETTINGS_MONTH = ? and KOPLATE_SETTINGS_YEAR = ? "
                             "and KOPLATE_SPRAVKI_ID = 0 and KOPLATE_STAVKIPER_ID = 0"),
                         {april.month0, april.year, OneMonth::month, OneMonth::year}, &app().IBDatabaseNach);
        const QList<int> accounts{int(m_month.subsidised), int(m_month.shared), int(m_month.overpaid),
                                  int(m_month.metered)};
        const billing::BalanceComparison c =
            billing::compareOpeningWithPreviousClosing(app().IBDatabaseNach, accounts, april);
        QVERIFY(c.mismatches.isEmpty());
        QVERIFY(c.total.isZero());
        fb::Query q(&app().IBDatabaseNach);
        q.setSql(QStringLiteral("select NAME, SALDO_IN from SVOD_KOPLATE_LS_NOOTBOR(?, ?, ?, ?, 1)"));
        q.setParam(0, april.month0);
        q.setParam(1, april.year);
        q.setParam(2, april.month0);
        q.setParam(3, april.year);
        q.open();
        QCOMPARE(q.rowCount(), 4);
        for (int i = 0; i < q.rowCount(); ++i)
            QCOMPARE(q.value(i, 1).toDecimal(2), m_turnover.value(q.value(i, 0).toString().trimmed()).out);
        q.transaction()->commit();
    }

    // Each debtor list gives an account the turnover's due, paid and debt.
    void debtorListsEqualTheTurnover_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QStringList>("accounts");
        QTest::newRow("долг не менее суммы") << "SVOD_KOPLATE_DOLG_SUMMA(2, 2024, 0.01, 0)"
                                             << QStringList{"1200145", "1200146", "1200148"};
        QTest::newRow("долг не менее месяца") << "SVOD_KOPLATE_DOLG_NACH_N(2, 2024, 0.5)"
                                              << QStringList{"1200145", "1200146", "1200148"};
        QTest::newRow("переплата на конец") << "SVOD_MIN_SALDO_NOOTBOR(2, 2024, -1)" << QStringList{"1200147"};
    }
    void debtorListsEqualTheTurnover()
    {
        QFETCH(QString, call);
        QFETCH(QStringList, accounts);
        fb::Query q(&app().IBDatabaseNach);
        q.setSql(QStringLiteral("select NAME, SUMMA, OPLAT, SALDO_OUT from ") + call);
        q.open();
        QStringList seen;
        for (int i = 0; i < q.rowCount(); ++i) {
            const QString account = q.value(i, 0).toString().trimmed();
            seen << account;
            const Turnover &t = m_turnover.value(account);
            QCOMPARE(q.value(i, 1).toDecimal(2), t.due);
            QCOMPARE(q.value(i, 2).toDecimal(2), t.paid);
            QCOMPARE(q.value(i, 3).toDecimal(2), t.out);
        }
        q.transaction()->commit();
        QCOMPARE(seen, accounts);
    }

    // The lists of debtors by payment count every account as its turnover
    // does: their totals are the turnover's over the accounts they list
    // (those that paid less than they owe; by periods, every account's
    // total line).
    void debtorsByPaymentEqualTheTurnover_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("everyAccount");
        QTest::newRow("DolgProporc") << "DolgProporc" << false;
        QTest::newRow("DolgPoPeriodam") << "DolgPoPeriodam" << true;
    }
    void debtorsByPaymentEqualTheTurnover()
    {
        QFETCH(QString, kind);
        QFETCH(bool, everyAccount);
        testsupport::run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) "
                                        "values ('Март 2024', ?, ?)"),
                         {OneMonth::month, OneMonth::year}, &app().IBDatabaseNach);
        AppContext &a = app();
        a.ReportMonthFrom = a.ReportMonthTo = OneMonth::month;
        a.ReportYearFrom = a.ReportYearTo = OneMonth::year;
        a.ReportPercent = Decimal::fromInt(100);
        const auto r = reports::prepareKind(kind, kind + QStringLiteral(".frf"));
        QVERIFY(r);
        Decimal due, paid;
        for (const Turnover &t : std::as_const(m_turnover))
            if (everyAccount || t.paid < t.due) {
                due += t.due;
                paid += t.paid;
            }
        const QStringList total = r->textsOfBand(QStringLiteral("ReportSummary1"));
        QVERIFY2(total.size() >= 3, qPrintable(total.join(QLatin1Char('|'))));
        QCOMPARE(amount(total.at(1)), due);
        QCOMPARE(amount(total.at(2)), paid);
    }
};

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    TestDocumentFigures t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_documentfigures.moc"
