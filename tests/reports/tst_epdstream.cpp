// The ЕПД of a whole base written straight into a PDF: the build reads the
// ledger through one cursor and keeps one slice's rows, the report layer
// hands each finished page to the PDF and drops it; what the reader sees is
// the file built the old way (every page prepared, then written), page for
// page. And the layer's page sink itself: pages come out as they are made,
// a page printing the page count waits for it, and a file that is not
// finished keeps what it had.
#include "epdfixture.h"

#include "platform/messages.h"
#include "platform/reportengine.h"
#include "platform/reportprepared.h"
#include "platform/reportrender.h"
#include "reports/epd.h"
#include "reports/epdprint.h"
#include "reports/frame.h"
#include "shell/appcontext.h"
#include "waitguard.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace reports::epd;
using testsupport::run;

namespace {

// One ledger line of March 2024; amounts differ by account and service so
// that each document reads differently.
struct Line {
    qint64 account;
    int service;
    int share = 0;
    int byShares = 0; // KOPLATE_LS_EPDPODOLAM
    qint64 kopecks = 0; // 0: made from the account and service
};

void addLine(const Line &l)
{
    const Decimal due = Decimal::kopecks(l.kopecks ? l.kopecks : 1000 * l.account + 37 * l.service);
    const Decimal in = Decimal::kopecks(l.account % 3 == 0 ? -5000 : 250 * l.account);
    run(QStringLiteral(
            "insert into T_KOPLATE (KOPLATE_SETTINGS_NAME, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
            "KOPLATE_NOMLS_ID, KOPLATE_ADRES_NAME, KOPLATE_LS_NOMLS, KOPLATE_FIOSOBSTVENNIK, KOPLATE_USLUG_NPP, "
            "KOPLATE_USLUG_ID, KOPLATE_USLUG_NAME_EPD, KOPLATE_NACHFULL, KOPLATE_SUMM_USLUG, KOPLATE_SALDO_IN, "
            "KOPLATE_SUM_SALDO_OUT, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_LS_EPDPODOLAM, "
            "KOPLATE_ADRES_NPP, KOPLATE_DOBR, KOPLATE_TARIF, KOPLATE_N_NASKOLKONACH) "
            "values ('Март 2024', 2, 2024, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, 0, 1, 1)"),
        {l.account, QStringLiteral("ул. Садовая д.%1 кв.%2").arg(l.account % 7 + 1).arg(l.account),
         QStringLiteral("%1").arg(20000 + l.account), QStringLiteral("Жилец %1").arg(l.account), l.service,
         l.service, QStringLiteral("Услуга %1").arg(l.service), due, due, in, in + due, l.share,
         l.byShares ? fb::Value(l.byShares) : fb::Value(), int(l.account)},
        &app().IBDatabaseNach);
}

// `accounts` accounts of `services` services each, from account 1.
void addAccounts(int accounts, int services)
{
    for (int a = 1; a <= accounts; ++a)
        for (int s = 1; s <= services; ++s)
            addLine({a, s});
}

// The text of each page of a PDF as poppler reads it.
QStringList pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(testsupport::waitGuardMs) || p.exitCode() != 0)
        return {QStringLiteral("<pdftotext failed on %1>").arg(path)};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast(); // after the last page's form feed
    return pages;
}

// A page header, a data band of 100 mm (two to a page) and a page footer
// that prints its page number, and the page count when `withCount`.
QString pagedTemplateText(bool withCount)
{
    return QStringLiteral(R"([Report]
Title=Листы
PageSize=A4
Margins=10,10,10,10
Font=DejaVu Sans,9
[Band PageHeader1]
Type=PageHeader
Height=10
[Memo Head]
Band=PageHeader1
Rect=0,0,190,8
Text=Листы
[Band MasterData1]
Type=MasterData
Height=100
[Memo Item]
Band=MasterData1
Rect=0,0,190,6
Text=Лист данных [n]
[Band PageFooter1]
Type=PageFooter
Height=6
[Memo PageNo]
Band=PageFooter1
Rect=0,0,190,6
Text=%1
)")
        .arg(withCount ? QStringLiteral("Страница [PAGE#] из [TOTALPAGES#]") : QStringLiteral("Страница [PAGE#]"));
}
report::Template pagedTemplate(bool withCount)
{
    return report::Template::parse(pagedTemplateText(withCount), QStringLiteral("paged.rpt"));
}

// The texts of a page's objects, joined.
QString pageText(const report::PreparedPage &p)
{
    QStringList out;
    for (const report::PreparedBand &b : p.bands)
        for (const report::PreparedObject &o : b.objects)
            out << o.text;
    return out.join(QLatin1Char('|'));
}

} // namespace

class TestEpdStream : public QObject {
    Q_OBJECT
    epdfixture::Office m_office;

private slots:
    void init()
    {
        QVERIFY(m_office.start());
        epdfixture::fillRequisites();
    }
    void cleanup() { m_office.stop(); }

    // The same office printed both ways: the pages written as they are made
    // read, page for page, as the pages prepared whole and then written; the
    // share pass too.
    void theStreamedPdfReadsAsTheOneBuiltWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("oneSheet");
        QTest::addColumn<bool>("nullHide");
        QTest::newRow("EPDGostFull") << QStringLiteral("EPDGostFull") << false << false;
        QTest::newRow("one per sheet") << QStringLiteral("EPDGostFull") << true << false;
        QTest::newRow("closing balance, nothing to pay hidden")
            << QStringLiteral("EPDIshSaldo") << false << true;
        QTest::newRow("EPDGostFullSALDO") << QStringLiteral("EPDGostFullSALDO") << false << false;
    }
    void theStreamedPdfReadsAsTheOneBuiltWhole()
    {
        QFETCH(QString, kind);
        QFETCH(bool, oneSheet);
        QFETCH(bool, nullHide);
        // Accounts of one to four services; a negative line; an account
        // printed by shares (two documents in the share pass).
        for (int a = 1; a <= 9; ++a)
            for (int s = 1; s <= a % 4 + 1; ++s)
                addLine({a, s});
        addLine({4, 9, 0, 0, -700000});
        addLine({12, 1, 1, 1});
        addLine({12, 2, 2, 1});
        EpdOptions o;
        o.oneSheet = oneSheet;
        o.nullHide = nullHide;

        QTemporaryDir dir;
        const MainMenuRun whole = prepareMainMenuEpd(kind, o, false, 2, 2024);
        QVERIFY(whole.whole && whole.shares);
        QString error;
        QVERIFY2(report::exportPdf(*whole.whole, dir.filePath(QStringLiteral("old.pdf")), &error), qPrintable(error));
        QVERIFY2(report::exportPdf(*whole.shares, dir.filePath(QStringLiteral("old_shares.pdf")), &error),
                 qPrintable(error));

        const MainMenuFiles files = writeMainMenuEpd(kind, o, false, 2, 2024, dir.filePath(QStringLiteral("new.pdf")),
                                                     dir.filePath(QStringLiteral("new_shares.pdf")));
        QVERIFY(files.whole.built && files.shares.built);
        QCOMPARE(files.whole.pages, whole.whole->pageCount());
        QCOMPARE(files.shares.pages, whole.shares->pageCount());

        for (const QString &pass : {QStringLiteral(""), QStringLiteral("_shares")}) {
            const QStringList before = pdfPages(dir.filePath(QStringLiteral("old%1.pdf").arg(pass)));
            const QStringList after = pdfPages(dir.filePath(QStringLiteral("new%1.pdf").arg(pass)));
            QCOMPARE(after.size(), pass.isEmpty() ? whole.whole->pageCount() : whole.shares->pageCount());
            QCOMPARE(after.size(), before.size());
            for (int i = 0; i < before.size(); ++i)
                QCOMPARE(after[i], before[i]);
        }
        // The documents are there, not blank pages alike.
        const QString all = pdfPages(dir.filePath(QStringLiteral("new.pdf"))).join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QStringLiteral("20001")) && all.contains(QStringLiteral("20009")), qPrintable(all));
        QVERIFY2(pdfPages(dir.filePath(QStringLiteral("new_shares.pdf"))).join(QString()).contains(QStringLiteral("20012")),
                 "the share pass prints the account by shares");
    }

    // The build's select gives what a plain select of the ledger's rows in
    // the order of the documents gives, row for row and column for column,
    // whatever order the rows were written in and whichever filter a pass
    // puts on them: the rows are sorted on their keys and read back whole.
    void theLedgerComesWholeInTheOrderOfTheDocuments_data()
    {
        QTest::addColumn<int>("filter");
        QTest::newRow("the whole base, share pass left out") << 0;
        QTest::newRow("the share pass") << 1;
        QTest::newRow("one account") << 2;
        QTest::newRow("the user's account list") << 3;
        QTest::newRow("every slice of the period") << 4;
    }
    void theLedgerComesWholeInTheOrderOfTheDocuments()
    {
        QFETCH(int, filter);
        // Written against the order: later houses, flats and accounts
        // first, services backwards, shares and a certificate among them.
        struct Place {
            qint64 account;
            int house, flat;
            const char *letter;
        };
        const Place places[] = {{7, 30, 2, ""}, {3, 30, 1, "б"}, {5, 30, 1, "а"}, {9, 10, 12, ""}, {1, 20, 4, ""},
                                {2, 10, 12, ""}};
        for (const Place &pl : places)
            for (int s = 4; s >= 1; --s) {
                addLine({pl.account, s});
                if (pl.account == 5 && s <= 2) {
                    addLine({pl.account, s, 2, 1});
                    addLine({pl.account, s, 1, 1});
                }
            }
        run(QStringLiteral("update T_KOPLATE set KOPLATE_SPRAVKI_ID = 4 where KOPLATE_NOMLS_ID = 9 and KOPLATE_USLUG_NPP = 3"),
            {}, &app().IBDatabaseNach);
        for (const Place &pl : places)
            run(QStringLiteral("update T_KOPLATE set KOPLATE_ADRES_NPP = ?, KOPLATE_KW_CIFRA = ?, KOPLATE_KW_BUKVA = ? "
                               "where KOPLATE_NOMLS_ID = ?"),
                {pl.house, pl.flat, QString::fromUtf8(pl.letter), pl.account}, &app().IBDatabaseNach);
        for (qint64 a : {qint64(3), qint64(9), qint64(2)})
            run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (?, ?)"),
                {app().CurrentUserId, a}, &app().IBDatabaseNach);

        LedgerFilter f{.month = 2, .year = 2024};
        QString where = QStringLiteral("KOPLATE_SETTINGS_MONTH = 2 and KOPLATE_SETTINGS_YEAR = 2024 and "
                                       "coalesce(KOPLATE_SPRAVKI_ID, 0) = 0 and coalesce(KOPLATE_STAVKIPER_ID, 0) = 0");
        switch (filter) {
        case 0:
            f.epdByShares = -1;
            where += QStringLiteral(" and coalesce(KOPLATE_DOLI_ID, 0) = 0 and coalesce(KOPLATE_LS_EPDPODOLAM, 0) <> 1");
            break;
        case 1:
            f.epdByShares = -2;
            f.share = -2;
            where += QStringLiteral(" and KOPLATE_DOLI_ID > 0 and KOPLATE_LS_EPDPODOLAM = 1");
            break;
        case 2:
            f.account = 9;
            where += QStringLiteral(" and coalesce(KOPLATE_DOLI_ID, 0) = 0 and KOPLATE_NOMLS_ID = 9");
            break;
        case 3:
            f.selection = true;
            where += QStringLiteral(" and coalesce(KOPLATE_DOLI_ID, 0) = 0 and KOPLATE_NOMLS_ID in (3, 9, 2)");
            break;
        default:
            f.share = f.certificate = f.rate = 0;
            where = QStringLiteral("KOPLATE_SETTINGS_MONTH = 2 and KOPLATE_SETTINGS_YEAR = 2024");
        }
        const auto expected = std::make_unique<fb::Query>(&app().IBDatabaseNach);
        expected->setSql(QStringLiteral("select * from T_KOPLATE where %1 order by KOPLATE_ADRES_NPP, KOPLATE_KW_CIFRA, "
                           "KOPLATE_KW_BUKVA, KOPLATE_NOMLS_ID, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, "
                           "KOPLATE_STAVKIPER_ID, KOPLATE_USLUG_NPP")
                .arg(where));
        expected->open();
        expected->transaction()->commit();
        QVERIFY(expected->rowCount() > 0);
        const fb::Query &got = OpenEpdLedgerRows(f);
        QCOMPARE(got.columns().size(), expected->columns().size());
        for (int c = 0; c < got.columns().size(); ++c)
            QCOMPARE(got.columns()[c].name, expected->columns()[c].name);
        QCOMPARE(got.rowCount(), expected->rowCount());
        for (int r = 0; r < got.rowCount(); ++r)
            for (int c = 0; c < got.columns().size(); ++c)
                QVERIFY2(got.value(r, c) == expected->value(r, c),
                         qPrintable(QStringLiteral("row %1, %2: %3 against %4")
                                        .arg(r)
                                        .arg(got.columns()[c].name, got.value(r, c).toString(),
                                             expected->value(r, c).toString())));
        // The order is the documents' order, not the order written: the
        // first house's flat 12 comes first with account 2 before 9.
        if (filter == 0)
            QCOMPARE(got.value(0, got.fieldIndex(QStringLiteral("KOPLATE_NOMLS_ID"))).toInt(), qint64(2));
        state().ledger.reset();
    }

    // What the run holds at once does not grow with the base: one slice's
    // rows and a page, for ten accounts as for sixty; the rows read and the
    // pages written do grow.
    void whatTheRunHoldsStaysBoundedAsTheBaseGrows()
    {
        QTemporaryDir dir;
        struct Figures {
            qint64 rowsRead;
            int rowsHeld, pages, pagesHeld;
        };
        auto print = [&](int accounts) {
            addAccounts(accounts, 3);
            const MainMenuFiles f = writeMainMenuEpd(QStringLiteral("EPDGostFull"), EpdOptions(), false, 2, 2024,
                                                     dir.filePath(QStringLiteral("epd%1.pdf").arg(accounts)),
                                                     dir.filePath(QStringLiteral("shares.pdf")));
            run(QStringLiteral("delete from T_KOPLATE"), {}, &app().IBDatabaseNach);
            return std::pair{f.whole.built, Figures{state().ledgerRowsRead, state().ledgerRowsHeldPeak,
                                                    f.whole.pages, f.whole.pagesHeldPeak}};
        };
        const auto [smallBuilt, small] = print(10);
        const auto [largeBuilt, large] = print(60);
        QVERIFY(smallBuilt && largeBuilt);
        QCOMPARE(small.rowsRead, qint64(30));
        QCOMPARE(large.rowsRead, qint64(180));
        QVERIFY2(large.pages >= 6 * small.pages - 1, qPrintable(QStringLiteral("%1 and %2 pages").arg(small.pages).arg(large.pages)));
        // One account's three lines; one page (the one being made).
        QCOMPARE(small.rowsHeld, 3);
        QCOMPARE(large.rowsHeld, 3);
        QCOMPARE(small.pagesHeld, 1);
        QCOMPARE(large.pagesHeld, 1);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("shares.pdf")))); // no share pass without its rows
    }

    // Pages go to the sink while the build goes on, each as its page ends,
    // and none stays in what prepare() gives.
    void pagesGoOutAsTheyAreMade()
    {
        report::Variables vars;
        report::Report r(vars);
        r.setTemplate(pagedTemplate(false));
        QList<int> shownWhenHanded;
        QStringList texts;
        int shown = 0;
        r.setPageSink([&](const report::PreparedReport &head, report::PreparedPage &&page) {
            QCOMPARE(head.title, QStringLiteral("Листы"));
            shownWhenHanded << shown;
            texts << pageText(page);
        });
        r.onManualBuild = [&](report::Report &rep) {
            for (int i = 1; i <= 7; ++i) {
                rep.variables().insert(QStringLiteral("n"), i);
                rep.showBand(QStringLiteral("MasterData1"));
                shown = i;
            }
        };
        const auto head = r.prepare();
        QVERIFY(head);
        QCOMPARE(head->pageCount(), 0);
        QCOMPARE(r.pagesMade(), 4);
        QCOMPARE(r.pagesHeldPeak(), 1);
        // Bands 1-2 on page 1, handed over when band 3 broke the page, ...
        QCOMPARE(shownWhenHanded, (QList<int>{2, 4, 6, 7}));
        QCOMPARE(texts.size(), 4);
        QVERIFY2(texts[0].contains(QStringLiteral("Лист данных 1")) && texts[0].contains(QStringLiteral("Лист данных 2"))
                     && texts[0].contains(QStringLiteral("Страница 1")),
                 qPrintable(texts[0]));
        QVERIFY2(texts[3].contains(QStringLiteral("Лист данных 7")) && texts[3].contains(QStringLiteral("Страница 4")),
                 qPrintable(texts[3]));
    }

    // A page printing the page count keeps itself, and the pages after it,
    // until the count is known: every page reads "из 4", none the mark.
    void pagesPrintingTheCountWaitForIt()
    {
        report::Variables vars;
        report::Report r(vars);
        r.setTemplate(pagedTemplate(true));
        QStringList texts;
        int handedDuringBuild = 0;
        bool building = true;
        r.setPageSink([&](const report::PreparedReport &, report::PreparedPage &&page) {
            handedDuringBuild += building ? 1 : 0;
            texts << pageText(page);
        });
        r.onManualBuild = [&](report::Report &rep) {
            for (int i = 1; i <= 7; ++i) {
                rep.variables().insert(QStringLiteral("n"), i);
                rep.showBand(QStringLiteral("MasterData1"));
            }
            building = false;
        };
        QVERIFY(r.prepare());
        QCOMPARE(handedDuringBuild, 0);
        QCOMPARE(r.pagesHeldPeak(), 4);
        QCOMPARE(texts.size(), 4);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(texts[i].contains(QStringLiteral("Страница %1 из 4").arg(i + 1)), qPrintable(texts[i]));
    }

    // A build that ends half-way (the kind refused its input) writes no file,
    // and a file of that name keeps what it had; a folder that cannot take
    // the file is told.
    void aFileNotFinishedKeepsWhatItHad()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("epd.pdf"));
        {
            QFile f(pdf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the file of last month");
        }
        reports::KindDescription k;
        k.names = {QStringLiteral("halfway")};
        k.build = [](report::Report &r) {
            for (int i = 1; i <= 5; ++i) {
                r.variables().insert(QStringLiteral("n"), i);
                r.showBand(QStringLiteral("MasterData1"));
            }
            throw reports::KindRefused(QStringLiteral("stopped"));
        };
        reports::registerKind(k);
        QDir().mkpath(dir.filePath(QStringLiteral("Report")));
        {
            QFile t(dir.filePath(QStringLiteral("Report/halfway.rpt")));
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write(pagedTemplateText(false).toUtf8());
        }
        app().DbFolder = dir.path() + QLatin1Char('/');
        msg::Script script;
        QVERIFY(!reports::writeKindPdf(QStringLiteral("halfway"), QStringLiteral("halfway.rpt"), pdf).built);
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the file of last month"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("epd.pdf")});

        // The same kind finished into a folder that is not there.
        k.build = [](report::Report &r) { r.showBand(QStringLiteral("MasterData1")); };
        reports::registerKind(k);
        const QString nowhere = dir.filePath(QStringLiteral("no such folder/epd.pdf"));
        QVERIFY(!reports::writeKindPdf(QStringLiteral("halfway"), QStringLiteral("halfway.rpt"), nowhere).built);
        QCOMPARE(script.texts().size(), 1);
        QVERIFY2(script.texts().first().contains(QStringLiteral("no such folder")), qPrintable(script.texts().first()));
        QVERIFY(!QFile::exists(nowhere));
    }
};

QTEST_MAIN(TestEpdStream)
#include "tst_epdstream.moc"
