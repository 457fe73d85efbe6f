// The statements over the ledger: the chessboard, the print of a
// certificate's recalculation, the debtor, payment and penalty lists, on a
// small ledger that shows each rule.
#include "../selections/selectionfixture.h"

#include "platform/reportengine.h"
#include "platform/reportpreview.h"
#include "platform/reportprepared.h"
#include "platform/reportrender.h"
#include "reports/frame.h"
#include "reports/ledgerstatements.h"
#include "selections/fieldsets.h"
#include "selections/reportdialog.h"
#include "waitguard.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QRadioButton>
#include <QSpinBox>

using namespace fixture;
using reports::PaymentGrouping;

namespace {

// Goes up from the Report folder, so the path ends in "Report/..". init gives it to the program as
// its own folder.
QString repoRoot() { return QDir(QFINDTESTDATA("../../Report")).absoluteFilePath(QStringLiteral("..")); }

// Dereferences the parsed value at once, so the text must be a well formed number with a decimal
// point, such as "45.5000". Sums stay decimal all the way and no binary fraction gets into a
// comparison.
Decimal money(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }

// A ledger line: house, account, service code, month (from 0), year, sum.
struct Due {
    int house, account, code, month, year;
    const char *sum;
    // With share and certificate both 0 the row is the account's own charge, the kind the
    // chessboard's Full variant adds up. A share or a certificate other than 0 moves the row to
    // the Shares or the Certificates variant.
    int share = 0;
    int certificate = 0;
    const char *bank = "0";
};

// Writes one charge row into the charges database. The two areas and the three counts are fixed in
// the SQL (45.5, 30, 2, 1, 0), and the chessboard tests build on them: three accounts must total
// 136,5. The service code fills both service columns, and the account's key also stands in for the
// flat in the last column.
void addLedger(const Due &d)
{
    run(QStringLiteral("insert into T_KOPLATE (KOPLATE_ADRES_NPP, KOPLATE_NOMLS_ID, KOPLATE_ADRES_NAME, KOPLATE_FIOSOBSTVENNIK,"
                       " KOPLATE_LS_OP, KOPLATE_LS_GP, KOPLATE_LS_KPROG, KOPLATE_LS_KVPROG, KOPLATE_LS_KVVIB,"
                       " KOPLATE_BANKPROCENT, KOPLATE_USLUGS_ID_GCJS, KOPLATE_USLUGS_ID, KOPLATE_SUMM_USLUG,"
                       " KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID,"
                       " KOPLATE_STAVKIPER_ID, KOPLATE_KW_CIFRA) values (?, ?, ?, ?, 45.5, 30, 2, 1, 0, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
        {d.house, d.account, QStringLiteral("кв.%1").arg(d.account), QStringLiteral("Владелец%1").arg(d.account),
         money(d.bank), d.code, d.code, money(d.sum), d.month, d.year, d.share, d.certificate, d.account},
        &chargesDb());
}

// The date is the register's, which is what the payment lists compare with the range. The booking
// month and year are not set here; the test that needs them has an insert of its own. A negative
// sum is a refund.
void addPayment(int account, int service, int reestr, const QDate &date, const char *sum)
{
    run(QStringLiteral("insert into T_KOPLATEOPLAT (KOPLATEOPLAT_NOMLS_ID, KOPLATEOPLAT_USLUGS_ID, KOPLATEOPLAT_PAY_REESTR_NPP,"
                       " KOPLATEOPLAT_PAY_REESTR_DATE, KOPLATEOPLAT_OPLAT) values (?, ?, ?, ?, ?)"),
        {account, service, reestr, date, money(sum)}, &chargesDb());
}

// Writes a row with what was charged and what was paid against it, the paid sum going into both
// payment columns. No share or certificate is named; addPaidSlice is the variant for rows that
// need them.
void addPaidDue(int account, int month, int year, const char *charged, const char *paid)
{
    run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR,"
                       " KOPLATE_SUMM_USLUG, KOPLATE_OPLAT_OPLAT, KOPLATE_OPLAT_PERALL) values (?, ?, ?, ?, ?, ?)"),
        {account, month, year, money(charged), money(paid), money(paid)}, &chargesDb());
}

// A row of one due slice: a share (KOPLATE_DOLI_ID, 1 for the part outside
// the shares) or a certificate.
void addPaidSlice(int account, int month, int year, const char *charged, const char *paid, int share, int certificate)
{
    // Share 0 with certificate 0 is the account's own row. The slices repeat parts of that row, so
    // a list that adds them to it counts money twice.
    run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR,"
                       " KOPLATE_SUMM_USLUG, KOPLATE_OPLAT_OPLAT, KOPLATE_OPLAT_PERALL, KOPLATE_DOLI_ID,"
                       " KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID) values (?, ?, ?, ?, ?, ?, ?, ?, 0)"),
        {account, month, year, money(charged), money(paid), money(paid), share, certificate}, &chargesDb());
}

// Adds accounts to the stored list of user 1. Rows are added and not replaced, so a second call
// within a test widens the list. The list alone restricts nothing: a report applies it once the
// selection key of its dialog is set to something other than 0.
void listAccounts(const QList<int> &accounts)
{
    for (int a : accounts)
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (1, ?)"), {a},
            &chargesDb());
}

// Fetches the program's own instance of a dialog, the one the reports read their settings from.
// The minimum of the selection key is lowered because a spin box clamps what it is given, and a
// test sets the key to -1.
template <typename T> T *dialogAs(const char *name)
{
    auto *d = windows::instanceAs<T>(QString::fromUtf8(name));
    if (d && d->otborKey)
        d->otborKey->setMinimum(-100000);
    return d;
}

// Months count from 0, so 10, 2023 to 1, 2024 is November 2023 to February 2024.
void setRange(selections::ReportDialog *d, int monthFrom, int yearFrom, int monthTo, int yearTo)
{
    d->MonthFrom = monthFrom;
    d->YearFrom = yearFrom;
    d->MonthTo = monthTo;
    d->YearTo = yearTo;
}

// The texts of each showing of `band` by object name.
QList<QHash<QString, QString>> showings(const report::PreparedReport &r, const QString &band)
{
    // Showings come in print order, page by page. Band names are compared without regard to case,
    // while object names are stored in lower case, so a lookup has to use lower case, as in
    // "detaildata1m1". An object that was not printed and one with empty text both read as an
    // empty string; only contains() tells them apart.
    QList<QHash<QString, QString>> out;
    for (const report::PreparedPage &p : r.pages)
        for (const report::PreparedBand &b : p.bands)
            if (b.name.compare(band, Qt::CaseInsensitive) == 0) {
                QHash<QString, QString> h;
                for (const report::PreparedObject &o : b.objects)
                    h.insert(o.name.toLower(), o.text);
                out << h;
            }
    return out;
}

// The page counts from 0 and must exist, so the tests compare the page count before they ask for a
// page.
QStringList bandsOfPage(const report::PreparedReport &r, int page)
{
    QStringList out;
    for (const report::PreparedBand &b : r.pages[page].bands)
        out << b.name;
    return out;
}

// Exports the prepared report and reads the PDF back as text, so a figure is looked for in what is
// really written out. The pdftotext program has to be on the path. A failed export, a missing
// program or a timeout gives an empty string, which then fails the caller's search. The folder
// lives until the text has been read.
QString pdfText(const report::PreparedReport &r)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    if (!report::exportPdf(r, path))
        return QString();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(testsupport::waitGuardMs))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a slot's object (memoNN) in one showing of a band.
QString slotValue(const QHash<QString, QString> &line, int slotObject) { return line.value(QStringLiteral("memo%1").arg(slotObject)); }

} // namespace

// Each test writes ledger rows, sets the range, the threshold or the selection in a dialog or in
// app(), and calls prepare. It then compares the bands and texts of the prepared pages, and often
// the text of the exported PDF. Expected sums use a decimal comma, as printed, while the sums
// written to the database use a point.
class TestLedgerStatements : public QObject {
    Q_OBJECT
    Base f;

    // The kind takes its settings when it is prepared, so dialogs, app() and the rows must be
    // ready before the call. A later change shows only in a report prepared anew, which is why
    // several tests call this again.
    std::shared_ptr<report::PreparedReport> prepare(const char *kind, const char *templ)
    {
        return reports::prepareKind(QString::fromLatin1(kind), QString::fromLatin1(templ));
    }

    // The chessboard's dialogs: the range, the kind of charges and the
    // ticked services (name, code).
    void chessDialogs(int mf, int yf, int mt, int yt, selections::ChargeVariant variant,
                      const QList<std::pair<QString, int>> &ticked, int selection = 0)
    {
        auto *p = dialogAs<selections::ChessPeriodDialog>("AViborPeriodShah");
        // In a helper QVERIFY returns from the helper only. The test goes on, though it is already
        // marked as failed.
        QVERIFY(p);
        setRange(p, mf, yf, mt, yt);
        // Every button is set, not just the chosen one, so the choice of an earlier call in the
        // same test does not linger. chessboardKindsOfCharges goes through three variants this
        // way.
        p->fullButton->setChecked(variant == selections::ChargeVariant::Full);
        p->sharesButton->setChecked(variant == selections::ChargeVariant::Shares);
        p->certificatesButton->setChecked(variant == selections::ChargeVariant::Certificates);
        p->ratesButton->setChecked(variant == selections::ChargeVariant::Rates);
        auto *s = dialogAs<selections::ServiceSetDialog>("AViborFieldShah");
        QVERIFY(s);
        // The choices and the captions of the list are filled side by side, so index i means the
        // same service in both. The captions have to be in the list before the loop below can tick
        // them by index. Clearing first drops the services of an earlier call.
        s->services.clear();
        QStringList names;
        for (const auto &[name, code] : ticked) {
            s->services << selections::ServiceChoice{name, code, 0};
            names << name;
        }
        s->serviceList->setItems(names);
        for (int i = 0; i < names.size(); ++i)
            s->serviceList->setTicked(i, true);
        // A key of 0 leaves the chessboard unrestricted. Another value makes it read only the
        // accounts listed with listAccounts.
        s->otborKey->setValue(selection);
    }

private slots:
    // Runs before every test and every data row. Besides a fresh fixture it resets the report
    // variables and the page header switch, since a chessboard test sets that switch and the next
    // one must not inherit it.
    void init()
    {
        f.start();
        app().ProgramFolder = repoRoot();
        app().reportVars.clear();
        app().HideMainPageHeader = false;
    }
    void cleanup() { f.stop(); }

    // ------------------------------------------------------------ sums and texts

    void bankShare_data()
    {
        // The percentage is taken of the gross sum, and the amount given is what is left after it:
        // share = amount / (100 - percent) x percent, to two decimals. For 194.00 at 3 % that is
        // 194 / 97 x 3 = 6.00, not the 5.82 that 3 % of 194 would give.
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("share");
        QTest::newRow("3 % of 194.00") << "194.00" << "3" << "6.00";
        QTest::newRow("2 % of 98.00") << "98.00" << "2" << "2.00";
        QTest::newRow("no percent") << "98.00" << "0" << "0.00";
        // At 100 % the divisor 100 - percent is zero and above it negative, so both cases give
        // 0.00 in place of a division by zero or a negative share.
        QTest::newRow("100 % has no gross") << "98.00" << "100" << "0.00";
        QTest::newRow("above 100 %") << "98.00" << "120" << "0.00";
        QTest::newRow("half a kopeck to even") << "0.97" << "3" << "0.03"; // 0.03 exactly
        QTest::newRow("1.5 % of 10.00") << "10.00" << "1.5" << "0.15";     // 0.1522...
    }
    void bankShare()
    {
        // The figures travel as text and are parsed here, so a failed row shows them as they were
        // written, and they are compared as decimals.
        QFETCH(QString, amount);
        QFETCH(QString, percent);
        QFETCH(QString, share);
        QCOMPARE(reports::bankShare(*Decimal::parse(amount), *Decimal::parse(percent)), *Decimal::parse(share));
    }

    void paidBelow_data()
    {
        // Tells whether paid / charged x 100 lies strictly below the percentage. The quotient is
        // not rounded first, and this is the rule by which the debtor lists choose their lines.
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("charged");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<bool>("below");
        QTest::newRow("99.99 of 100.00") << "99.99" << "100.00" << "100" << true;
        QTest::newRow("all paid") << "100.00" << "100.00" << "100" << false;
        QTest::newRow("overpaid") << "120.00" << "100.00" << "100" << false;
        // With nothing charged there is no quotient, and the account is not a debtor.
        // debtorsBelowTheThreshold has such an account, with a payment and no charge.
        QTest::newRow("nothing charged") << "0.00" << "0.00" << "100" << false;
        // 66.666...% is below 66.67 though it rounds to it
        QTest::newRow("unrounded") << "2.00" << "3.00" << "66.67" << true;
        // 1 / 3 is 33.333... %, just above 33.33, so it is not below.
        QTest::newRow("a third is not below 33.33") << "1.00" << "3.00" << "33.33" << false;
        // -5 / -10 is 50 %, below 100. Multiplying both sides by the charge without minding its
        // sign would compare -500 with -1000 and give the opposite answer.
        QTest::newRow("half of a negative charge") << "-5.00" << "-10.00" << "100" << true;
        QTest::newRow("all of a negative charge") << "-10.00" << "-10.00" << "100" << false;
    }
    void paidBelow()
    {
        QFETCH(QString, paid);
        QFETCH(QString, charged);
        QFETCH(QString, percent);
        QFETCH(bool, below);
        QCOMPARE(reports::paidBelow(*Decimal::parse(paid), *Decimal::parse(charged), *Decimal::parse(percent)), below);
    }

    void texts()
    {
        QCOMPARE(reports::registerText(12, QDate(2024, 2, 5)), QStringLiteral("реестр № 12 от 05.02.2024"));
        // A null date prints as nothing. A certificate without dates relies on this, as
        // recalculationWithoutRows shows in its title.
        QCOMPARE(reports::statementDate(QDate()), QString());
        QCOMPARE(reports::dateRangeText(QDate(2024, 1, 1), QDate(2024, 1, 31)), QStringLiteral("с 01.01.2024 по 31.01.2024"));
        // Trailing zeros are dropped, and the comma with them when no decimals are left, as in the
        // next check. The areas of the chessboard are printed in this form.
        QCOMPARE(reports::plainNumber(money("45.5000")), QStringLiteral("45,5"));
        QCOMPARE(reports::plainNumber(money("30.0000")), QStringLiteral("30"));
    }

    // ------------------------------------------------------------ unshahmatica

    // Two houses, three ticked services: a page per house without the page
    // header there, "Итого" the sum of the columns, the bank share of every
    // service at 3 % (the same figures as the percentage of each whole
    // total), the four periods from November to February.
    void chessboardOverTwoHouses()
    {
        // The order of creation matters for the expected pages: the house made first is printed
        // first, and within it the accounts go by flat.
        const int h1 = addHouse(5), h2 = addHouse(7);
        const int a1 = addAccount(QStringLiteral("1"), h1, 1), a2 = addAccount(QStringLiteral("2"), h1, 2),
                  a3 = addAccount(QStringLiteral("3"), h2, 1);
        // a1: 100 + 50 + 44 = 194.00 over Nov..Feb; a row of March, of
        // October and of a share are outside; service 9 is not ticked.
        addLedger({h1, a1, 11, 10, 2023, "60.00", 0, 0, "3"});
        // Together with the 60.00 of November this makes 100.00 in the heating column. One cell
        // adds up the months of the range, and the range runs across the new year, where the month
        // number falls from 11 to 0.
        addLedger({h1, a1, 11, 1, 2024, "40.00", 0, 0, "3"});
        addLedger({h1, a1, 12, 11, 2023, "50.00", 0, 0, "3"});
        addLedger({h1, a1, 13, 0, 2024, "44.00", 0, 0, "3"});
        addLedger({h1, a1, 13, 2, 2024, "1000.00"});
        addLedger({h1, a1, 13, 9, 2023, "1000.00"});
        // The 3 is a share, so the Full variant leaves the row out although its month and its
        // service both fit. Counted, it would turn the water column from 50,00 into 550,00.
        addLedger({h1, a1, 12, 0, 2024, "500.00", 3});
        addLedger({h1, a1, 9, 0, 2024, "7.00"});
        addLedger({h1, a2, 11, 0, 2024, "97.00", 0, 0, "3"});
        addLedger({h2, a3, 12, 0, 2024, "10.00", 0, 0, "3"});
        chessDialogs(10, 2023, 1, 2024, selections::ChargeVariant::Full,
                     {{QStringLiteral("Отопление"), 11}, {QStringLiteral("Вода"), 12}, {QStringLiteral("Газ"), 13}});
        app().HideMainPageHeader = true; // as the command leaves it
        auto r = prepare("unshahmatica", "unshahmatica.frf");
        QVERIFY(r);
        QCOMPARE(r->pageCount(), 2);
        // The title stands on the first page only, and DetailData1 comes once for each account.
        // DetailData2 closes the house, and the report's own totals follow on the last page after
        // the last house.
        QCOMPARE(bandsOfPage(*r, 0), (QStringList{"ReportTitle1", "MasterData1", "DetailHeader1", "DetailData1", "DetailData1",
                                                  "DetailData2"}));
        QCOMPARE(bandsOfPage(*r, 1),
                 (QStringList{"MasterData1", "DetailHeader1", "DetailData1", "DetailData2", "MasterFooter1"}));
        const auto header = showings(*r, QStringLiteral("DetailHeader1")).first();
        // The ticked services take the first slots and the three totals the slots right after
        // them. The memo numbers do not follow the slot order, and each band has numbers of its
        // own: the captions of slots 4, 5 and 6 are memo19, memo17 and memo18, while an account
        // line has memo8, memo6 and memo7 there.
        QCOMPARE(slotValue(header, 16), QStringLiteral("Отопление"));
        QCOMPARE(slotValue(header, 19), QStringLiteral("Итого"));  // slot 4
        QCOMPARE(slotValue(header, 17), QStringLiteral("% Банка"));         // slot 5
        QCOMPARE(slotValue(header, 18), QStringLiteral("Итого с % Банка")); // slot 6
        QVERIFY(!header.contains(QStringLiteral("memo22")));                // slot 7 hidden
        const auto lines = showings(*r, QStringLiteral("DetailData1"));
        QCOMPARE(lines.size(), 3);
        // Listed in slot order: three services, the total, the bank share and the total with it.
        // 100 + 50 + 44 = 194, 194 / 97 x 3 = 6 and 194 + 6 = 200.
        const QStringList first{slotValue(lines[0], 5), slotValue(lines[0], 2), slotValue(lines[0], 4), slotValue(lines[0], 8),
                                slotValue(lines[0], 6), slotValue(lines[0], 7)};
        QCOMPARE(first, (QStringList{"100,00", "50,00", "44,00", "194,00", "6,00", "200,00"}));
        QCOMPARE(lines[0].value(QStringLiteral("detaildata1addr")), QStringLiteral("кв.%1 Владелец%1").arg(a1));
        QCOMPARE(lines[0].value(QStringLiteral("detaildata1m1")), QStringLiteral("45,5"));
        QCOMPARE(slotValue(lines[1], 8), QStringLiteral("97,00"));
        QCOMPARE(slotValue(lines[1], 6), QStringLiteral("3,00"));
        const auto houses = showings(*r, QStringLiteral("DetailData2"));
        QCOMPARE(houses.size(), 2);
        // Heating of the house is 100 + 97 = 197, all services 194 + 97 = 291, and the bank share
        // 6 + 3 = 9, the same as 291 / 97 x 3.
        QCOMPARE(slotValue(houses[0], 42), QStringLiteral("197,00"));
        QCOMPARE(slotValue(houses[0], 40), QStringLiteral("50,00"));
        QCOMPARE(slotValue(houses[0], 47), QStringLiteral("291,00"));
        QCOMPARE(slotValue(houses[0], 43), QStringLiteral("9,00"));
        // Each account has a count of 2, and the house has two accounts. The first account has
        // four ledger rows in the range, yet it counts once; added row by row the figure would be
        // 10.
        QCOMPARE(houses[0].value(QStringLiteral("detaildata2m3")), QStringLiteral("4"));
        QCOMPARE(slotValue(houses[1], 47), QStringLiteral("10,00"));
        const auto total = showings(*r, QStringLiteral("MasterFooter1")).first();
        QCOMPARE(slotValue(total, 105), QStringLiteral("301,00"));
        QCOMPARE(slotValue(total, 103), QStringLiteral("9,31")); // 301 / 97 × 3 = 9.3092...
        QCOMPARE(slotValue(total, 104), QStringLiteral("310,31"));
        // The area too is taken once for each account: 3 x 45.5 = 136.5, whatever the number of
        // ledger rows.
        QCOMPARE(total.value(QStringLiteral("masterfooter1m1")), QStringLiteral("136,5"));
        QVERIFY(showings(*r, QStringLiteral("MasterData1"))[1].value(QStringLiteral("housetext")).contains(QStringLiteral("д.7")));
        // The slot variables are emptied at the end.
        QCOMPARE(app().reportVars.value(QStringLiteral("LsV1")).toString(), QString());
        // The whole PDF text is given as the failure message, so a missing figure can be told from
        // an empty or unreadable export.
        const QString pdf = pdfText(*r);
        QVERIFY2(pdf.contains(QStringLiteral("310,31")), qPrintable(pdf));
        QVERIFY(pdf.contains(QStringLiteral("200,00")));
    }

    // Services of different bank percentages: each column takes its own
    // service's, the account's, the house's and the report's "% Банка" the
    // sum of each percentage of its own columns' sums (heating 3 %, water
    // none, the cleaning 2 %), never the first percentage over everything.
    void chessboardBankOfEachService()
    {
        const int h1 = addHouse(5), h2 = addHouse(7);
        const int a1 = addAccount(QStringLiteral("1"), h1, 1), a2 = addAccount(QStringLiteral("2"), h1, 2),
                  a3 = addAccount(QStringLiteral("3"), h2, 1), a4 = addAccount(QStringLiteral("4"), h2, 2);
        // Each row carries the bank percentage of its service. Water has the default "0" and so
        // adds to the total without adding to the bank share.
        addLedger({h1, a1, 11, 0, 2024, "100.00", 0, 0, "3"});
        addLedger({h1, a1, 12, 0, 2024, "50.00"});
        addLedger({h1, a1, 13, 0, 2024, "49.00", 0, 0, "2"});
        addLedger({h1, a2, 12, 0, 2024, "500.00"});
        addLedger({h2, a3, 13, 0, 2024, "98.00", 0, 0, "2"});
        addLedger({h2, a4, 11, 0, 2024, "97.00", 0, 0, "3"});
        chessDialogs(0, 2024, 0, 2024, selections::ChargeVariant::Full,
                     {{QStringLiteral("Отопление"), 11}, {QStringLiteral("Вода"), 12}, {QStringLiteral("Уборка"), 13}});
        auto r = prepare("unshahmatica", "unshahmatica.frf");
        QVERIFY(r);
        // Slots 4, 5, 6: "Итого", "% Банка", "Итого с % Банка".
        const auto lines = showings(*r, QStringLiteral("DetailData1"));
        QCOMPARE(lines.size(), 4);
        // Takes the total, the bank share and the total with it from one showing. The object
        // numbers are parameters because they differ by band: 8, 6, 7 on an account line, 47, 43,
        // 46 for a house and 105, 103, 104 in the report's totals.
        const auto totals = [](const QHash<QString, QString> &h, int total, int bank, int withBank) {
            return QStringList{slotValue(h, total), slotValue(h, bank), slotValue(h, withBank)};
        };
        // 100 / 97 x 3 = 3.09 and 49 / 98 x 2 = 1.00.
        QCOMPARE(totals(lines[0], 8, 6, 7), (QStringList{"199,00", "4,09", "203,09"}));
        // This account has water only, so 500,00 stays without a bank share although other
        // accounts of the same house have one.
        QCOMPARE(totals(lines[1], 8, 6, 7), (QStringList{"500,00", "0,00", "500,00"}));
        QCOMPARE(totals(lines[2], 8, 6, 7), (QStringList{"98,00", "2,00", "100,00"}));
        QCOMPARE(totals(lines[3], 8, 6, 7), (QStringList{"97,00", "3,00", "100,00"}));
        const auto houses = showings(*r, QStringLiteral("DetailData2"));
        QCOMPARE(houses.size(), 2);
        // Heating gives 3.09 and cleaning 1.00, so the house has 4.09. The 3 % of the first
        // service applied to the whole 699.00 would give 21.62.
        QCOMPARE(totals(houses[0], 47, 43, 46), (QStringList{"699,00", "4,09", "703,09"}));
        // 98 / 98 x 2 = 2.00 and 97 / 97 x 3 = 3.00, together 5.00.
        QCOMPARE(totals(houses[1], 47, 43, 46), (QStringList{"195,00", "5,00", "200,00"}));
        // 197 / 97 x 3 = 6.09 and 147 / 98 x 2 = 3.00.
        const auto total = showings(*r, QStringLiteral("MasterFooter1")).first();
        QCOMPARE(totals(total, 105, 103, 104), (QStringList{"894,00", "9,09", "903,09"}));
    }

    // Four rows of one account, service and month differ only in share and certificate, so the
    // variant alone decides which are added: 20 + 30 = 50 for the shares, 40 for the certificate,
    // 10 for the account's own row. No row counts in two variants.
    void chessboardKindsOfCharges()
    {
        const int h = addHouse(1);
        const int a = addAccount(QStringLiteral("1"), h, 1);
        addLedger({h, a, 11, 0, 2024, "10.00"});
        addLedger({h, a, 11, 0, 2024, "20.00", 4});
        addLedger({h, a, 11, 0, 2024, "30.00", 2});
        addLedger({h, a, 11, 0, 2024, "40.00", 0, 9});
        chessDialogs(0, 2024, 0, 2024, selections::ChargeVariant::Shares, {{QStringLiteral("Отопление"), 11}});
        auto r = prepare("unshahmatica", "unshahmatica.frf");
        QVERIFY(r);
        QCOMPARE(slotValue(showings(*r, QStringLiteral("DetailData1")).first(), 5), QStringLiteral("50,00"));
        chessDialogs(0, 2024, 0, 2024, selections::ChargeVariant::Certificates, {{QStringLiteral("Отопление"), 11}});
        // The dialogs were changed after the first report was made, so it has to be prepared again
        // to follow them.
        r = prepare("unshahmatica", "unshahmatica.frf");
        QCOMPARE(slotValue(showings(*r, QStringLiteral("DetailData1")).first(), 5), QStringLiteral("40,00"));
        chessDialogs(0, 2024, 0, 2024, selections::ChargeVariant::Full, {{QStringLiteral("Отопление"), 11}});
        r = prepare("unshahmatica", "unshahmatica.frf");
        QCOMPARE(slotValue(showings(*r, QStringLiteral("DetailData1")).first(), 5), QStringLiteral("10,00"));
    }

    // A house longer than a page goes on under the page header, which
    // repeats the captions; the page a house starts on has none.
    void chessboardHouseOverAPage()
    {
        const int h = addHouse(1);
        // Ninety account lines are more than one page holds and fit on two. The page count depends
        // on the row heights of the template, so a change of its layout can call for another
        // number here.
        for (int i = 1; i <= 90; ++i)
            addLedger({h, addAccount(QString::number(i), h, i), 11, 0, 2024, "1.00"});
        chessDialogs(0, 2024, 0, 2024, selections::ChargeVariant::Full, {{QStringLiteral("Отопление"), 11}});
        app().HideMainPageHeader = true;
        auto r = prepare("unshahmatica", "unshahmatica.frf");
        QVERIFY(r);
        QCOMPARE(r->pageCount(), 2);
        QCOMPARE(bandsOfPage(*r, 0).first(), QStringLiteral("ReportTitle1"));
        // The switch set above keeps the page header off the page where the house starts. It does
        // not hold for the page the house runs on to, or the columns there would have no captions.
        QCOMPARE(bandsOfPage(*r, 1).first(), QStringLiteral("MainPageHeader"));
        QCOMPARE(showings(*r, QStringLiteral("MainPageHeader")).first().value(QStringLiteral("memo63")),
                 QStringLiteral("Отопление"));
        // 90 accounts of 1.00 each: the page break neither loses nor repeats a line in the total.
        QCOMPARE(slotValue(showings(*r, QStringLiteral("MasterFooter1")).first(), 102), QStringLiteral("90,00"));
    }

    // No rows: the title, the column header and zero totals; no house of key 0.
    // Under a selection only the listed accounts are read.
    void chessboardWithoutRowsAndUnderASelection()
    {
        // At this point the ledger has no rows at all. The second half of the test adds them and
        // prepares the report again.
        chessDialogs(0, 2024, 0, 2024, selections::ChargeVariant::Full, {{QStringLiteral("Отопление"), 11}});
        auto r = prepare("unshahmatica", "unshahmatica.frf");
        QVERIFY(r);
        QStringList bands = r->bandNames();
        // init leaves the page header switched on, and whether that band prints is not the matter
        // here, so it is taken out before the comparison.
        bands.removeAll(QStringLiteral("MainPageHeader"));
        QCOMPARE(bands, (QStringList{"ReportTitle1", "DetailHeader1", "MasterFooter1"}));
        const auto total = showings(*r, QStringLiteral("MasterFooter1")).first();
        QCOMPARE(slotValue(total, 102), QStringLiteral("0,00"));
        QCOMPARE(slotValue(total, 100), QStringLiteral("0,00"));

        const int h = addHouse(1);
        const int a = addAccount(QStringLiteral("1"), h, 1), b = addAccount(QStringLiteral("2"), h, 2);
        addLedger({h, a, 11, 0, 2024, "10.00"});
        addLedger({h, b, 11, 0, 2024, "20.00"});
        listAccounts({b});
        // The 5 turns the selection on. The stored list holds only the second account, so the
        // 10.00 of the first is not read and one line of 20,00 is left.
        chessDialogs(0, 2024, 0, 2024, selections::ChargeVariant::Full, {{QStringLiteral("Отопление"), 11}}, 5);
        r = prepare("unshahmatica", "unshahmatica.frf");
        const auto lines = showings(*r, QStringLiteral("DetailData1"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(slotValue(lines[0], 5), QStringLiteral("20,00"));
    }

    // ------------------------------------------------------------ spravki_per

    void recalculationByMonthAndService()
    {
        const int account = addAccount(QStringLiteral("1"));
        const int resident = addResident(account, QStringLiteral("Иванов"));
        // The key is generated by the server and comes back through "returning". The rows below
        // and app().CertificateId both need it. The certificate runs from 20 December to 10
        // January, so the recalculation covers two months and crosses the new year.
        const int cert = int(scalar(QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID, SPRAVKI_DATBEG, SPRAVKI_DATEND,"
                                                   " SPRAVKI_GILECKOMU_ID, SPRAVKI_LUDIPERTIP_ID) values (?, ?, ?, ?, 1)"
                                                   " returning SPRAVKI_NPP"),
                                    {account, QDate(2023, 12, 20), QDate(2024, 1, 10), resident}));
        run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME) values (901, 'Отопление')"));
        run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME) values (902, 'Вода')"));
        // Every %1 is replaced by the given name, which serves both as the table's name and as the
        // prefix of its columns, so one helper fills the charges and the benefits. The days fit
        // the certificate: 12 in December (20 to 31) and 10 in January.
        const auto row = [&](const char *table, int month, int year, const char *name, int service, const char *sum) {
            const QString t = QString::fromLatin1(table);
            run(QStringLiteral("insert into T_%1 (%1_NOMLS_ID, %1_SPRAVKI_ID, %1_MONTH_A, %1_YEAR_A, %1_NAMEPERIOD_A,"
                               " %1_USLUGS_ID, %1_SUMMA, %1_DNEY_M, %1_DNEY_A) values (?, ?, ?, ?, ?, ?, ?, 31, ?)")
                    .arg(t),
                {account, cert, month, year, QString::fromUtf8(name), service, money(sum), month == 11 ? 12 : 10});
        };
        // January first in the table: the print still starts with December.
        row("NACHFULLPER", 0, 2024, "Январь 2024", 901, "-100.00");
        row("NACHFULLPER", 0, 2024, "Январь 2024", 901, "60.00");
        row("NACHFULLPER", 11, 2023, "Декабрь 2023", 901, "-31.00");
        row("NACHFULLPER", 11, 2023, "Декабрь 2023", 901, "19.00");
        // The second reversal of the same month and service. Both go into one line, which
        // therefore shows 62,00 and not 31,00.
        row("NACHFULLPER", 11, 2023, "Декабрь 2023", 901, "-31.00");
        row("NACHFULLPER", 11, 2023, "Декабрь 2023", 902, "-8.00"); // only a reversal
        row("LGPOTERIFULLPER", 11, 2023, "Декабрь 2023", 901, "-5.00");
        row("LGPOTERIFULLPER", 11, 2023, "Декабрь 2023", 901, "2.00");
        // The report has no dialog for its certificate and takes the key from app(), so it is set
        // before the call.
        app().CertificateId = cert;
        auto r = prepare("spravki_per", "SprPer.frf");
        QVERIFY(r);
        // The charges come first with their months in time order, then the benefits. The caption
        // of the period and the section's name go with the first month of a section, while a
        // further month has its name alone. Sorting by month number without the year would put
        // January (0) before December (11).
        const QStringList periods = r->textsOfBand(QStringLiteral("MasterHeader1"));
        QCOMPARE(periods, (QStringList{"Расчетный период: Декабрь 2023", "Перерасчет начислений", "Январь 2024",
                                       "Расчетный период: Декабрь 2023", "Перерасчет льгот"}));
        const auto lines = showings(*r, QStringLiteral("MasterData1"));
        QCOMPARE(lines.size(), 4);
        const auto line = [](const QHash<QString, QString> &l) {
            return QStringList{l.value("line1"), l.value("line2"), l.value("line3"), l.value("line4")};
        };
        // Negative rows are the old amounts taken back, shown without their sign, and positive
        // rows are the new ones. For heating in December: 31 + 31 = 62 before, 19 after, and 19 -
        // 62 = -43 as the difference.
        QCOMPARE(line(lines[0]), (QStringList{"Отопление", "62,00", "19,00", "-43,00"}));
        // A service that was only taken back keeps its line, with 0,00 as the new amount.
        QCOMPARE(line(lines[1]), (QStringList{"Вода", "8,00", "0,00", "-8,00"}));
        QCOMPARE(line(lines[2]), (QStringList{"Отопление", "100,00", "60,00", "-40,00"}));
        QCOMPARE(line(lines[3]), (QStringList{"Отопление", "5,00", "2,00", "-3,00"}));
        const auto months = showings(*r, QStringLiteral("MasterData2"));
        // One total for each month of each section: December and January of the charges, then
        // December of the benefits.
        QCOMPARE(months.size(), 3);
        // The month adds its service lines: 62 + 8 = 70 before, and -43 - 8 = -51 as the
        // difference.
        QCOMPARE(months[0].value("month2"), QStringLiteral("70,00"));
        QCOMPARE(months[0].value("month4"), QStringLiteral("-51,00"));
        QCOMPARE(months[1].value("month4"), QStringLiteral("-40,00"));
        const QStringList title = r->textsOfBand(QStringLiteral("ReportTitle1"));
        QVERIFY(title.contains(QStringLiteral("Период справки: с 20.12.2023 по 10.01.2024")));
        QVERIFY(title.contains(QStringLiteral("Кому: Иванов  ")));
        const auto days = showings(*r, QStringLiteral("MasterHeader2"));
        // The rows hold the days of the month and the days recalculated. The days left are derived
        // from them: 31 - 12 = 19.
        QCOMPARE(days[0].value("days"), QStringLiteral("Дней в месяце: 31, стало: 19, перерасчет: 12"));
        QVERIFY(pdfText(*r).contains(QStringLiteral("-51,00")));
    }

    // Two lines of one month and service that differ in their day counts:
    // each row counts in its own line only, and once in the month.
    void recalculationLinesOfOtherDayCounts()
    {
        const int account = addAccount(QStringLiteral("1"));
        // The certificate has neither dates nor a resident, since only its key matters for the
        // rows below.
        const int cert = int(scalar(QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID) values (?) returning SPRAVKI_NPP"),
                                    {account}));
        run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME) values (901, 'Отопление')"));
        // The rows agree in month, year and service, so the day count is all that can set one line
        // apart from another.
        const auto row = [&](int days, const char *sum) {
            run(QStringLiteral("insert into T_NACHFULLPER (NACHFULLPER_NOMLS_ID, NACHFULLPER_SPRAVKI_ID, NACHFULLPER_MONTH_A,"
                               " NACHFULLPER_YEAR_A, NACHFULLPER_NAMEPERIOD_A, NACHFULLPER_USLUGS_ID, NACHFULLPER_SUMMA,"
                               " NACHFULLPER_DNEY_M, NACHFULLPER_DNEY_A) values (?, ?, 2, 2024, 'Март 2024', 901, ?, 31, ?)"),
                {account, cert, money(sum), days});
        };
        row(5, "-10.00");
        row(5, "4.00");
        row(7, "-20.00");
        app().CertificateId = cert;
        auto r = prepare("spravki_per", "SprPer.frf");
        QVERIFY(r);
        const auto lines = showings(*r, QStringLiteral("MasterData1"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE((QStringList{lines[0].value("line2"), lines[0].value("line3")}), (QStringList{"10,00", "4,00"}));
        QCOMPARE((QStringList{lines[1].value("line2"), lines[1].value("line3")}), (QStringList{"20,00", "0,00"}));
        const auto month = showings(*r, QStringLiteral("MasterData2"));
        // Two lines, but one month: 10 + 20 = 30 before, 4 after, and 4 - 30 = -26.
        QCOMPARE(month.size(), 1);
        QCOMPARE((QStringList{month[0].value("month2"), month[0].value("month3"), month[0].value("month4")}),
                 (QStringList{"30,00", "4,00", "-26,00"}));
    }

    void recalculationWithoutRows()
    {
        // The key -1 names no account of this test, so the report has to manage without an account
        // as well as without rows.
        const int cert = int(scalar(QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID) values (-1) returning SPRAVKI_NPP")));
        app().CertificateId = cert;
        auto r = prepare("spravki_per", "SprPer.frf");
        QVERIFY(r);
        // Both sections keep their headings with nothing to recalculate. There is no service line
        // and no month total, and the period caption ends after its colon.
        QCOMPARE(r->bandNames(), (QStringList{"ReportTitle1", "MasterHeader1", "MasterHeader1", "MasterHeader2",
                                              "MasterHeader1", "MasterHeader1", "MasterHeader2"}));
        QCOMPARE(r->textsOfBand(QStringLiteral("MasterHeader1")).first(), QStringLiteral("Расчетный период: "));
        QVERIFY(r->textsOfBand(QStringLiteral("ReportTitle1")).contains(QStringLiteral("Период справки: с  по ")));
    }

    // ------------------------------------------------------------ debtors

    void debtorsBelowTheThreshold()
    {
        // Four accounts, one for each outcome: slightly underpaid, fully paid, paid without a
        // charge, and not paid at all. Only the first and the last belong in the list.
        const int h = addHouse(3);
        const int a = addAccount(QStringLiteral("1"), h, 1), b = addAccount(QStringLiteral("2"), h, 2),
                  c = addAccount(QStringLiteral("3"), h, 3), d = addAccount(QStringLiteral("4"), h, 4);
        // Across the new year: November to February.
        addPaidDue(a, 10, 2023, "60.00", "60.00");
        // Together with November this makes 100.00 charged and 99.99 paid. The comparison is made
        // on the sums of the whole range, not month by month.
        addPaidDue(a, 1, 2024, "40.00", "39.99");
        addPaidDue(a, 2, 2024, "500.00", "0.00"); // March: outside
        addPaidDue(b, 0, 2024, "100.00", "100.00");
        // A payment without a charge: there is no percentage to compare, so the account stays out
        // of the list and its 5.00 out of the total paid.
        addPaidDue(c, 0, 2024, "0.00", "5.00");
        addPaidDue(d, 11, 2023, "10.00", "0.00");
        AppContext &ctx = app();
        // This kind takes its range and its threshold from app(), unlike the chessboard, whose
        // range comes from its own dialog.
        ctx.ReportMonthFrom = 10;
        ctx.ReportYearFrom = 2023;
        ctx.ReportMonthTo = 1;
        ctx.ReportYearTo = 2024;
        ctx.ReportPercent = Decimal::fromInt(100);
        // The threshold is also put into the report variables. The heading checked below prints it
        // with two decimals.
        ctx.reportVars.insert(QStringLiteral("procent"), 100);
        auto r = prepare("DolgProporc", "DolgProporc.frf");
        QVERIFY(r);
        QCOMPARE(r->bandNames(), (QStringList{"MasterHeader1", "MasterData1", "MasterData1", "ReportSummary1", "MasterFooter1"}));
        const auto lines = showings(*r, QStringLiteral("MasterData1"));
        QCOMPARE(lines[0].value("masterdata1_0"), QStringLiteral(" д.3 кв.1"));
        QCOMPARE((QStringList{lines[0].value("masterdata1_1"), lines[0].value("masterdata1_2"), lines[0].value("masterdata1_3")}),
                 (QStringList{"100,00", "99,99", "99,99"}));
        QCOMPARE(lines[1].value("masterdata1_3"), QStringLiteral("0,00"));
        QVERIFY(r->textsOfBand(QStringLiteral("MasterHeader1"))
                    .contains(QStringLiteral("Процент оплаты от начисления менее 100,00")));
        // The totals cover the listed accounts only: 100 + 10 charged and 99.99 + 0 paid. The
        // percentage is worked out from these totals, 99.99 / 110 = 90.90 %, and is not the mean
        // of the two lines, which would be about 50.
        QCOMPARE(r->textsOfBand(QStringLiteral("ReportSummary1")),
                 (QStringList{"Итого", "110,00", "99,99", "90,90"}));
        QVERIFY(pdfText(*r).contains(QStringLiteral("110,00")));

        // Under a selection only the list's accounts count.
        listAccounts({d});
        // Any key other than 0 turns the selection on. The first account is still a debtor and
        // drops out only because it is not in the stored list.
        dialogAs<selections::ReportDialog>("AViborSummaP")->otborKey->setValue(7);
        r = prepare("DolgProporc", "DolgProporc.frf");
        QCOMPARE(showings(*r, QStringLiteral("MasterData1")).size(), 1);
        QCOMPARE(showings(*r, QStringLiteral("MasterData1"))[0].value("masterdata1_0"), QStringLiteral(" д.3 кв.4"));
    }

    void debtorsByPeriod()
    {
        const int h = addHouse(3);
        const int a = addAccount(QStringLiteral("1"), h, 1), b = addAccount(QStringLiteral("2"), h, 2);
        // The period lines print a month by its name, and the names are kept in this table, so the
        // months of the range are entered first.
        run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values ('Декабрь 2023', 11, 2023)"),
            {}, &chargesDb());
        run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values ('Январь 2024', 0, 2024)"),
            {}, &chargesDb());
        // Only this month is below the threshold, with 10 / 50 = 20 %. The two January rows are
        // paid in full.
        addPaidDue(a, 11, 2023, "50.00", "10.00");
        addPaidDue(a, 0, 2024, "50.00", "50.00");
        addPaidDue(b, 0, 2024, "20.00", "20.00");
        AppContext &ctx = app();
        ctx.ReportMonthFrom = 11;
        ctx.ReportYearFrom = 2023;
        ctx.ReportMonthTo = 0;
        ctx.ReportYearTo = 2024;
        ctx.ReportPercent = Decimal::fromInt(100);
        auto r = prepare("DolgPoPeriodam", "DolgPoPeriodam.frf");
        QVERIFY(r);
        // One period line is printed for the one underpaid month. A fully paid month gets no line
        // of its own.
        QCOMPARE(r->bandNames(), (QStringList{"MasterHeader1", "MasterData1", "MasterFooter1", "MasterFooter1", "ReportSummary1"}));
        QCOMPARE(r->textsOfBand(QStringLiteral("MasterData1")),
                 (QStringList{"    Декабрь 2023", "50,00", "10,00", "20,00"}));
        // Unlike the lines, the summary takes in the paid months too: 50 + 50 + 20 = 120 charged,
        // 10 + 50 + 20 = 80 paid, and 80 / 120 = 66.67 %.
        QCOMPARE(r->textsOfBand(QStringLiteral("ReportSummary1")), (QStringList{"Итого", "120,00", "80,00", "66,67"}));
        QVERIFY(pdfText(*r).contains(QStringLiteral("120,00")));
    }

    // An account owned in two shares: its own rows hold the whole account
    // (with a certificate of -85,60), the share lines and the line of the
    // part outside the shares split it again. Both lists count it once, as
    // its turnover does: 2512,78 due, 1000,00 paid.
    void debtorsByPaymentCountAShareOwnedAccountOnce_data()
    {
        // Both debtor kinds run over the same rows and have to agree on the totals, though one
        // lists accounts and the other periods.
        QTest::addColumn<QString>("kind");
        QTest::newRow("DolgProporc") << "DolgProporc";
        QTest::newRow("DolgPoPeriodam") << "DolgPoPeriodam";
    }
    void debtorsByPaymentCountAShareOwnedAccountOnce()
    {
        QFETCH(QString, kind);
        const int h = addHouse(3);
        const int a = addAccount(QStringLiteral("1"), h, 1);
        // Gives the month its name for the list by periods. The other kind runs with the same
        // data.
        run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values ('Январь 2024', 0, 2024)"),
            {}, &chargesDb());
        // The account's own row and the certificate make 2598.38 - 85.60 = 2512.78. The share rows
        // repeat 1256.39 + 1219.51 = 2475.90 of it, so adding everything would give 4988.68 due
        // and 2000.00 paid.
        addPaidSlice(a, 0, 2024, "2598.38", "1000.00", 0, 0);
        addPaidSlice(a, 0, 2024, "-85.60", "0.00", 0, 4);
        addPaidSlice(a, 0, 2024, "1256.39", "500.00", 5, 0);
        addPaidSlice(a, 0, 2024, "1219.51", "500.00", 6, 0);
        addPaidSlice(a, 0, 2024, "0.00", "0.00", 1, 0);
        AppContext &ctx = app();
        ctx.ReportMonthFrom = 0;
        ctx.ReportYearFrom = 2024;
        ctx.ReportMonthTo = 0;
        ctx.ReportYearTo = 2024;
        ctx.ReportPercent = Decimal::fromInt(100);
        // The template is named after the kind. The temporary byte arrays live until the whole
        // statement ends, so the pointers are good for the length of the call.
        auto r = prepare(kind.toLatin1().constData(), (kind + QStringLiteral(".frf")).toLatin1().constData());
        QVERIFY(r);
        // Only the caption and the two sums are compared; the percentage that follows is left out.
        QCOMPARE(r->textsOfBand(QStringLiteral("ReportSummary1")).mid(0, 3), (QStringList{"Итого", "2512,78", "1000,00"}));
    }

    // ------------------------------------------------------------ payments

    void paymentsOfTheRange()
    {
        const int h = addHouse(2);
        const int a = addAccount(QStringLiteral("1"), h, 1), b = addAccount(QStringLiteral("2"), h, 2),
                  c = addAccount(QStringLiteral("3"), h, 3);
        run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME) values (901, 'Отопление')"));
        run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME) values (902, 'Вода')"));
        // The first account pays on the first and on the last day of the range, and both days
        // count. Its total is 10.00 + 5.50 + 1.25 = 16.75.
        addPayment(a, 901, 7, QDate(2024, 2, 1), "10.00");
        addPayment(a, 902, 7, QDate(2024, 2, 1), "5.50");
        addPayment(a, 901, 8, QDate(2024, 2, 29), "1.25");
        addPayment(a, 901, 6, QDate(2024, 1, 31), "100.00"); // before the range
        addPayment(a, 901, 9, QDate(2024, 3, 1), "100.00");  // after it
        addPayment(b, 901, 7, QDate(2024, 2, 1), "3.00");
        addPayment(c, 901, 7, QDate(2024, 2, 10), "4.00");
        addPayment(c, 902, 7, QDate(2024, 2, 10), "-4.00"); // refunded in the register: no line
        AppContext &ctx = app();
        ctx.ReportDateFrom = QDate(2024, 2, 1);
        ctx.ReportDateTo = QDate(2024, 2, 29);

        auto r = prepare("VseOplatiLS", "VseOplatiLS.frf");
        QVERIFY(r);
        const auto lines = showings(*r, QStringLiteral("MasterData1"));
        // Three accounts paid within the range, but the third has 4.00 - 4.00 = 0 and gets no
        // line.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value("masterdata1_1"), QStringLiteral("16,75"));
        QCOMPARE(lines[1].value("masterdata1_1"), QStringLiteral("3,00"));
        // Band 0 is the heading and band 1 the first account line. The tag of its first object
        // carries the account's key, by which a printed line can be traced back to its account.
        QCOMPARE(r->pages[0].bands[1].objects[0].tag, QString::number(a));
        QCOMPARE(r->textsOfBand(QStringLiteral("ReportSummary1")), (QStringList{"Итого", "19,75"}));
        QVERIFY(pdfText(*r).contains(QStringLiteral("19,75")));

        r = prepare("VseOplatiLSDate", "VseOplatiLSDate.frf");
        QCOMPARE(r->bandNames(), (QStringList{"MasterHeader1", "MasterData1", "MasterData1", "MasterFooter1", "MasterData1",
                                              "MasterFooter1", "ReportSummary1"}));
        // Payments of one register and date are joined across services: 10.00 + 5.50 = 15.50 for
        // register 7. The other register has its own line, and a register is repeated under each
        // account that paid in it.
        QCOMPARE(r->textsOfBand(QStringLiteral("MasterData1")),
                 (QStringList{"    реестр № 7 от 01.02.2024", "15,50", "    реестр № 8 от 29.02.2024", "1,25",
                              "    реестр № 7 от 01.02.2024", "3,00"}));
        QCOMPARE(r->textsOfBand(QStringLiteral("ReportSummary1")), (QStringList{"Итого", "19,75"}));
        QVERIFY(pdfText(*r).contains(QStringLiteral("реестр № 7 от 01.02.2024")));

        // The kind and its template are spelled with different case, "USL" and "Usl", which counts
        // where file names are case sensitive.
        r = prepare("VseOplatiUSL", "VseOplatiUsl.frf");
        // By service the third account does show: its refund brings water to 5.50 - 4.00 = 1.50,
        // and its payment is part of heating, 10.00 + 1.25 + 3.00 + 4.00 = 18.25. The total is the
        // same 19,75 as in the other lists. Water comes first although its key is the higher one.
        QCOMPARE(r->textsOfBand(QStringLiteral("MasterData1")), (QStringList{"Вода", "1,50", "Отопление", "18,25"}));
        QCOMPARE(r->textsOfBand(QStringLiteral("ReportSummary1")), (QStringList{"Итого", "19,75"}));
        QVERIFY(pdfText(*r).contains(QStringLiteral("18,25")));

        // An account outside the user's list gives nothing to any list.
        listAccounts({b});
        // The first account is entered in the list of another user. It must stay out, which shows
        // that the lists are kept apart by user.
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (2, ?)"), {a},
            &chargesDb());
        // A negative key turns the selection on as well. It can be set only because dialogAs has
        // lowered the minimum.
        dialogAs<selections::ReportDialog>("AViborSummaP")->otborKey->setValue(-1);
        r = prepare("VseOplatiLS", "VseOplatiLS.frf");
        QCOMPARE(r->textsOfBand(QStringLiteral("ReportSummary1")), (QStringList{"Итого", "3,00"}));
        r = prepare("VseOplatiUSL", "VseOplatiUsl.frf");
        QCOMPARE(r->textsOfBand(QStringLiteral("MasterData1")), (QStringList{"Отопление", "3,00"}));
    }

    // The payment lists sum a narrow copy of the payment rows that the
    // server keeps beside them; whichever way the rows are written, moved or
    // deleted, the copy holds what T_KOPLATEOPLAT holds and the lists print
    // the sums of the rows as they are now.
    void paymentListsFollowEveryWriteOfThePayments_data()
    {
        // The statements run in order after the five payments have been written. An empty list
        // checks the plain inserts.
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QStringList>("lines"); // account lines' sums, by flat
        QTest::addColumn<QString>("total");
        // As written: account 1 (flat 1) 10.00 + 5.50 (register 7, 1 Feb)
        // and 1.25 (register 8, 29 Feb) booked in February; account 2 3.00
        // (register 7) booked in March; account 3 4.00 (register 9, 1 March).
        QTest::newRow("as written") << QStringList{} << QStringList{"16,75", "3,00"} << "19,75";
        // Register 7 holds payments of two accounts. With its date in March only the 1.25 of
        // register 8 is left, and the second account loses its line.
        QTest::newRow("a register's date moved out of the range")
            << QStringList{"execute procedure T_KOPLATEOPLAT_U_REESTDATE(7, '2024-03-05')"} << QStringList{"1,25"}
            << "1,25";
        QTest::newRow("a register's date moved into the range")
            << QStringList{"execute procedure T_KOPLATEOPLAT_U_REESTDATE(9, '2024-02-15')"}
            << QStringList{"16,75", "3,00", "4,00"} << "23,75";
        // Register 8 holds the single row of 1.25, so the first account becomes 10.00 + 5.50 +
        // 20.00 = 35.50.
        QTest::newRow("an amount changed")
            << QStringList{"update T_KOPLATEOPLAT set KOPLATEOPLAT_OPLAT = 20 where KOPLATEOPLAT_PAY_REESTR_NPP = 8"}
            << QStringList{"35,50", "3,00"} << "38,50";
        // The 5.50 goes from the first account to the second: 16.75 - 5.50 = 11.25 and 3.00 + 5.50
        // = 8.50. The total does not move, so only the lines can show whether the copy followed.
        QTest::newRow("a row moved to another account")
            << QStringList{"update T_KOPLATEOPLAT set KOPLATEOPLAT_NOMLS_ID = (select min(KOPLATEOPLAT_NOMLS_ID) from "
                           "T_KOPLATEOPLAT where KOPLATEOPLAT_OPLAT = 3) where KOPLATEOPLAT_OPLAT = 5.5"}
            << QStringList{"11,25", "8,50"} << "19,75";
        // Nothing printed changes here. What catches a copy left under the old keys is the row by
        // row comparison, which includes the key.
        QTest::newRow("a key changed")
            << QStringList{"update T_KOPLATEOPLAT set KOPLATEOPLAT_NPP = KOPLATEOPLAT_NPP + 1000"}
            << QStringList{"16,75", "3,00"} << "19,75";
        // The lowest account key is the first account's. All of its payments are booked in month
        // 1, February counted from 0, so it disappears from the list.
        QTest::newRow("an account's month deleted")
            << QStringList{"execute block as declare a integer; begin select min(KOPLATEOPLAT_NOMLS_ID) from T_KOPLATEOPLAT"
                           " into a; execute procedure T_KOPLATEOPLAT_DLS(a, 1, 2024); end"}
            << QStringList{"3,00"} << "3,00";
        QTest::newRow("a month deleted")
            << QStringList{"execute procedure T_KOPLATEOPLAT_D_ALLMONTH(1, 2024)"} << QStringList{"3,00"} << "3,00";
        // Month 2 is March, in which the second and the third account's payments are booked. The
        // booking month is independent of the register's date, so a payment dated 1 February goes
        // too.
        QTest::newRow("a month deleted by the month change")
            << QStringList{"delete from T_KOPLATEOPLAT where KOPLATEOPLAT_SETTINGS_MONTH = 2 and KOPLATEOPLAT_SETTINGS_YEAR = 2024"}
            << QStringList{"16,75"} << "16,75";
        // The new row borrows the account of the 4.00 payment and is dated 20 February. That
        // account gets a line of 7,00, while its own 4.00 of 1 March stays outside the range.
        QTest::newRow("rows moved in from the recalculation's buffer")
            << QStringList{"insert into T_KOPLATEOPLAT_BUFFER (KOPLATEOPLAT_NOMLS_ID, KOPLATEOPLAT_USLUGS_ID, "
                           "KOPLATEOPLAT_PAY_REESTR_NPP, KOPLATEOPLAT_PAY_REESTR_DATE, KOPLATEOPLAT_OPLAT, "
                           "KOPLATEOPLAT_SETTINGS_MONTH, KOPLATEOPLAT_SETTINGS_YEAR) select KOPLATEOPLAT_NOMLS_ID, 902, 10, "
                           "'2024-02-20', 7, 1, 2024 from T_KOPLATEOPLAT where KOPLATEOPLAT_OPLAT = 4",
                           "execute procedure T_KOPLATEOPLAT_INS_BUFFER"}
            << QStringList{"16,75", "3,00", "7,00"} << "26,75";
    }
    void paymentListsFollowEveryWriteOfThePayments()
    {
        QFETCH(QStringList, statements);
        QFETCH(QStringList, lines);
        QFETCH(QString, total);
        const int h = addHouse(2);
        const int a = addAccount(QStringLiteral("1"), h, 1), b = addAccount(QStringLiteral("2"), h, 2),
                  c = addAccount(QStringLiteral("3"), h, 3);
        // An insert of its own, because the procedures and the delete in the data rows pick
        // payments by booking month and year, which addPayment does not fill in.
        const QString insert = QStringLiteral(
            "insert into T_KOPLATEOPLAT (KOPLATEOPLAT_NOMLS_ID, KOPLATEOPLAT_USLUGS_ID, KOPLATEOPLAT_PAY_REESTR_NPP,"
            " KOPLATEOPLAT_PAY_REESTR_DATE, KOPLATEOPLAT_OPLAT, KOPLATEOPLAT_SETTINGS_MONTH, KOPLATEOPLAT_SETTINGS_YEAR,"
            " KOPLATEOPLAT_ADRES_NAME) values (?, ?, ?, ?, ?, ?, 2024, 'адрес')");
        run(insert, {a, 901, 7, QDate(2024, 2, 1), money("10.00"), 1}, &chargesDb());
        run(insert, {a, 902, 7, QDate(2024, 2, 1), money("5.50"), 1}, &chargesDb());
        run(insert, {a, 901, 8, QDate(2024, 2, 29), money("1.25"), 1}, &chargesDb());
        run(insert, {b, 901, 7, QDate(2024, 2, 1), money("3.00"), 2}, &chargesDb());
        run(insert, {c, 901, 9, QDate(2024, 3, 1), money("4.00"), 2}, &chargesDb());
        // Run after the inserts, so each statement meets a copy that already has rows and has to
        // change them.
        for (const QString &sql : statements)
            run(sql, {}, &chargesDb());

        // Turns a table into comparable text, one string for each row in key order, so the order
        // of storage does not matter. The payments and their copy must have these columns under
        // the same names. The commit ends the reading transaction before the report is prepared.
        auto rows = [](const char *table) {
            QStringList out;
            fb::Query q(&chargesDb());
            q.setSql(QStringLiteral("select KOPLATEOPLAT_NPP, KOPLATEOPLAT_NOMLS_ID, KOPLATEOPLAT_USLUGS_ID,"
                                    " KOPLATEOPLAT_PAY_REESTR_NPP, KOPLATEOPLAT_PAY_REESTR_DATE, KOPLATEOPLAT_OPLAT from ")
                     + QString::fromLatin1(table) + QStringLiteral(" order by KOPLATEOPLAT_NPP"));
            q.openEach([&out](const QVector<fb::Value> &row) {
                QStringList cells;
                for (const fb::Value &v : row)
                    cells << v.toString();
                out << cells.join(QLatin1Char('|'));
            });
            q.transaction()->commit();
            return out;
        };
        const QStringList payments = rows("T_KOPLATEOPLAT");
        // Two empty tables would be equal and prove nothing, so empty payments are accepted only
        // where the expected total is zero.
        QVERIFY(!payments.isEmpty() || total == QLatin1String("0,00"));
        // Compares the copy itself and not just the printed sums, so a wrong row outside the date
        // range is found too.
        QCOMPARE(rows("T_KOPLATEOPLAT_PAID"), payments);

        app().ReportDateFrom = QDate(2024, 2, 1);
        app().ReportDateTo = QDate(2024, 2, 29);
        const auto r = prepare("VseOplatiLS", "VseOplatiLS.frf");
        QVERIFY(r);
        QStringList printed;
        for (const auto &line : showings(*r, QStringLiteral("MasterData1")))
            printed << line.value("masterdata1_1");
        QCOMPARE(printed, lines);
        QCOMPARE(r->textsOfBand(QStringLiteral("ReportSummary1")), (QStringList{"Итого", total}));
    }

    // Account lines go by house key, flat and account; an account whose
    // house is gone or unset comes first, without a house in its address,
    // whether its house key names nothing or is empty.
    void accountLinesInHouseAndFlatOrder()
    {
        const int h1 = addHouse(5), h2 = addHouse(3);
        // The house with the number 5 has the lower key. Only then does the expected order, 5
        // before 3, show that houses go by key and not by number.
        QVERIFY(h1 < h2);
        // Flats 10 and 9 of one house show that flats are ordered as numbers: as text, "10" would
        // come before "9". The accounts are created out of order, so their keys do not give the
        // expected result by chance.
        const int x = addAccount(QStringLiteral("1"), h2, 2), y = addAccount(QStringLiteral("2"), h1, 10),
                  z = addAccount(QStringLiteral("3"), h1, 9), w = addAccount(QStringLiteral("4"), h2, 1),
                  gone = addAccount(QStringLiteral("5"), h2, 7);
        run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME) values (901, 'Отопление')"));
        for (int a : {x, y, z, w, gone})
            addPayment(a, 901, 7, QDate(2024, 2, 1), "1.00");
        app().ReportDateFrom = QDate(2024, 2, 1);
        app().ReportDateTo = QDate(2024, 2, 29);
        // Points the account at a house key that no house has. Its payment must still be listed
        // and not be lost with the missing house.
        run(QStringLiteral("update T_LS set LS_ADRES_ID = ? where LS_NPP = ?"), {h2 + 1000, gone});
        // Reads the order of the lines from the account keys in the tags, which does not depend on
        // how the addresses are written.
        auto tags = [](const report::PreparedReport &r) {
            QList<int> out;
            for (const report::PreparedPage &p : r.pages)
                for (const report::PreparedBand &b : p.bands)
                    if (b.name == QLatin1String("MasterData1"))
                        out << b.objects[0].tag.toInt();
            return out;
        };
        auto r = prepare("VseOplatiLS", "VseOplatiLS.frf");
        QVERIFY(r);
        QCOMPARE(tags(*r), (QList<int>{gone, z, y, w, x}));
        const QStringList texts = r->textsOfBand(QStringLiteral("MasterData1"));
        QCOMPARE(texts, (QStringList{" кв.7", "1,00", " д.5 кв.9", "1,00", " д.5 кв.10", "1,00", " д.3 кв.1", "1,00",
                                     " д.3 кв.2", "1,00"}));
        // An empty key in place of an unknown one. Both must sort and print alike, so the same
        // tags and texts are expected again.
        run(QStringLiteral("update T_LS set LS_ADRES_ID = null where LS_NPP = ?"), {gone});
        r = prepare("VseOplatiLS", "VseOplatiLS.frf");
        QCOMPARE(tags(*r), (QList<int>{gone, z, y, w, x}));
        QCOMPARE(r->textsOfBand(QStringLiteral("MasterData1")), texts);
    }

    // ------------------------------------------------------------ PeniPoLsMonths

    void penaltiesByYearThenMonth()
    {
        // The accrued sum comes before the opening one in the arguments and after it in the SQL.
        // Months count from 0 and QDate from 1, hence month + 1. The days used, up to the 28th,
        // exist in every month.
        const auto row = [](int account, int month, int year, const char *name, const char *sum, const char *in) {
            run(QStringLiteral("insert into T_PENI_NACH (PENI_NACH_NOMLS_ID, PENI_NACH_ADRES_NAME, PENI_NACH_SETTINGS_NAME,"
                               " PENI_NACH_SETTINGS_MONTH, PENI_NACH_SETTINGS_YEAR, PENI_NACH_STAVKAREF, PENI_NACH_ZADOLJ,"
                               " PENI_NACH_DOLGFIRST, PENI_NACH_DOLGLAST, PENI_NACH_KOLDNZ, PENI_NACH_DAYFIRST,"
                               " PENI_NACH_DAYLAST, PENI_NACH_PENI_IN_SUMMA, PENI_NACH_SUMMA)"
                               " values (?, ?, ?, ?, ?, 16, 1000.5, ?, ?, 30, ?, ?, ?, ?)"),
                {account, QStringLiteral("адрес %1").arg(account), QString::fromUtf8(name), month, year,
                 QDate(year, month + 1, 1), QDate(year, month + 1, 28), QDate(year, month + 1, 2), QDate(year, month + 1, 27),
                 money(in), money(sum)},
                &chargesDb());
        };
        // The opening penalty of each month is what the months before left.
        row(1, 1, 2024, "Февраль 2024", "2.000", "2.625");
        // The rows are written newest first, so the order in print cannot come from the order of
        // insertion. The openings form a chain: 1.125 + 0.500 = 1.625 for January, and 1.625 +
        // 1.000 = 2.625 for February.
        row(1, 0, 2024, "Январь 2024", "1.000", "1.625");
        row(1, 11, 2023, "Декабрь 2023", "0.500", "1.125");
        row(1, 0, 2023, "Январь 2023", "9.000", "0.000"); // before the range
        row(2, 0, 2024, "Январь 2024", "0.250", "0.750");
        auto *d = dialogAs<selections::ReportDialog>("AViborPeriod");
        // This kind takes its range from its dialog, December 2023 to February 2024, and not from
        // app() as the debtor lists do.
        setRange(d, 11, 2023, 1, 2024);
        auto r = prepare("PeniPoLsMonths", "PeniPoLsMonths.frf");
        QVERIFY(r);
        const auto lines = showings(*r, QStringLiteral("MasterData1"));
        QCOMPARE(lines.size(), 4);
        QStringList periods;
        for (const auto &l : lines)
            periods << l.value("cell2");
        // The three months of the first account come in time order across the new year, then the
        // one month of the second account.
        QCOMPARE(periods, (QStringList{"Декабрь 2023", "Январь 2024", "Февраль 2024", "Январь 2024"}));
        QCOMPARE(lines[0].value("cell3"), QStringLiteral("16,00"));
        QCOMPARE(lines[0].value("cell4"), QStringLiteral("1000,50"));
        QCOMPARE(lines[0].value("cell5"), QStringLiteral("с 01.12.2023 по 28.12.2023"));
        QCOMPARE(lines[0].value("cell6"), QStringLiteral("30"));
        // 1.125 lies halfway and goes to the even digit, 1,12. The total below adds the exact
        // openings first: 1.125 + 0.750 = 1.875 gives 1,88, where adding the printed figures would
        // give 1,87.
        QCOMPARE(lines[0].value("cell8"), QStringLiteral("1,12"));
        // The opening total is the range's: each account's first month
        // (account 1's December 1,125, account 2's January 0,750), never the
        // openings of every month added; the accrued total adds every month.
        QCOMPARE(r->textsOfBand(QStringLiteral("ReportSummary1")), (QStringList{"Итого", "1,88", "3,75"}));
        QVERIFY(pdfText(*r).contains(QStringLiteral("3,75")));

        // Under a selection: only the listed accounts, no line of an empty key.
        listAccounts({2, 3});
        // The list names accounts 2 and 3, but account 3 has no penalties, so it must not produce
        // a line.
        d->otborKey->setValue(4);
        r = prepare("PeniPoLsMonths", "PeniPoLsMonths.frf");
        QCOMPARE(showings(*r, QStringLiteral("MasterData1")).size(), 1);
        QCOMPARE(showings(*r, QStringLiteral("MasterData1"))[0].value("cell1"), QStringLiteral("адрес 2"));
    }

    // The certificate windows print through the registered action: it shows
    // the preview of the certificate's recalculation.
    void theCertificateReportOpensItsPreview()
    {
        QVERIFY(windows::isRegistered(QStringLiteral("spravki_per")));
        // A certificate without an account or rows is enough, since only the opening of the
        // preview is looked at.
        app().CertificateId = int(scalar(QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID) values (-1) returning SPRAVKI_NPP")));
        QVERIFY(windows::open(QStringLiteral("spravki_per")));
        report::PreviewWindow *shown = nullptr;
        // The action returns no window, so the preview is looked for among the application's top
        // level windows. Only a visible one counts.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<report::PreviewWindow *>(w); p && p->isVisible())
                shown = p;
        QVERIFY(shown);
        QCOMPARE(app().ReportKind, QStringLiteral("spravki_per"));
        // The window is deleted here, before cleanup stops the fixture.
        delete shown;
    }
};

QTEST_MAIN(TestLedgerStatements)
#include "tst_ledgerstatements.moc"
