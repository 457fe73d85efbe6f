// The report layer without a database: templates, the build, pages, sums,
// the prepared report, PDF, printing and the preview.
#include "platform/fbdb.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "platform/reportbarcode.h"
#include "platform/reportengine.h"
#include "platform/reportlayoutcheck.h"
#include "platform/reportpreview.h"
#include "platform/reportrender.h"
#include "platform/reporttextfit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QFile>
#include <QFontMetricsF>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QPainter>
#include <QSet>
#include <QtTest>

#include "testsupport.h"
#include "waitguard.h"

using namespace report;

namespace {

// A list with a page header, a column header, a repeated data band with an
// amount, a footer with the amount's sum and page numbers.
const char *kListTemplate = R"(; list of payments
[Report]
Title=Список
PageSize=A4
Margins=10,10,10,10
Font=DejaVu Sans,9

[Band PageHeader1]
Type=PageHeader
Height=10
[Memo Head]
Band=PageHeader1
Rect=0,0,190,8
Text=Список оплат за [period]

[Band MasterHeader1]
Type=MasterHeader
Height=6
[Memo ColNo]
Band=MasterHeader1
Rect=0,0,20,6
Text=№

[Band MasterData1]
Type=MasterData
Height=6
DataSource=rows
[Memo No]
Band=MasterData1
Rect=0,0,20,6
Text=[LINE#]
[Memo Name]
Band=MasterData1
Rect=20,0,100,6
Text=[NAME]
Tag=[NPP]
[Memo Summa]
Band=MasterData1
Rect=120,0,40,6
Text=[SUMMA:0.00]
Align=right

[Band MasterFooter1]
Type=MasterFooter
Height=6
[Memo Total]
Band=MasterFooter1
Rect=0,0,160,6
Text=Итого: [SUM(SUMMA):0.00]

[Band PageFooter1]
Type=PageFooter
Height=6
[Memo PageNo]
Band=PageFooter1
Rect=0,0,190,6
Text=Лист [PAGE#] из [TOTALPAGES#]
)";

// Parsed anew at each call, so a test may change the bands of its own copy, as
// repeatedHeadersAndForcedBreaks does. The file name only serves error messages; no such file is
// opened.
Template listTemplate()
{
    return Template::parse(QString::fromUtf8(kListTemplate), QStringLiteral("list.rpt"));
}

// Rows NPP, NAME, SUMMA (text "k.kk"); the amounts of row i is i + i/100.
RecordsDataSource makeRows(int n, Decimal *total = nullptr)
{
    RecordsDataSource src({QStringLiteral("NPP"), QStringLiteral("NAME"), QStringLiteral("SUMMA")});
    Decimal sum;
    for (int i = 1; i <= n; ++i) {
        // Decimal takes the number of hundredths and the count of decimal places. Row 7 gives 707,
        // that is 7.07, and row 137 gives 13737, that is 137.37, so the kopecks vary from row to
        // row and a sum that loses some shows it.
        const Decimal v(qint64(i) * 100 + i % 100, 2);
        sum += v;
        // The amount goes in as text with a decimal point, so the report's SUM has to read numbers
        // out of strings; the total above is added up in Decimal and is exact.
        src.append({i, QStringLiteral("Плательщик %1").arg(i), v.toString()});
    }
    if (total)
        *total = sum;
    return src;
}

// Band names in the order they were placed on the page. The page counts from 0 and must exist, as
// the list is indexed without a check.
QStringList bandsOfPage(const PreparedReport &r, int page)
{
    QStringList out;
    for (const PreparedBand &b : r.pages[page].bands)
        out << b.name;
    return out;
}

QString pdfText(const QString &path)
{
    // Reads a PDF back through the external program pdftotext, which must be installed. The layout
    // option keeps texts that stand side by side on one line, and the dash sends the result to
    // standard output.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Also false when the program could not be started. The empty result then makes the callers'
    // searches for a text fail; a search for an absent text would pass, so it needs a positive one
    // beside it.
    if (!p.waitForFinished(testsupport::waitGuardMs))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The lines of `text` that contain any of `needles`, in order.
bool inOrder(const QString &text, const QStringList &needles)
{
    // The search goes on behind the previous hit, so the needles must follow one another without
    // overlapping, and the same needle given twice needs two occurrences. An empty list counts as
    // found.
    qsizetype pos = 0;
    for (const QString &n : needles) {
        pos = text.indexOf(n, pos);
        if (pos < 0)
            return false;
        pos += n.size();
    }
    return true;
}

} // namespace

// QtTest runs the private slots in the order declared here and calls a slot ending in _data first
// to get the rows for the test of that name. The class has no fields, so what a test needs it
// builds itself.
class TestReportEngine : public QObject {
    Q_OBJECT
private slots:
    void malformedTemplatesNameFileAndLine_data();
    void malformedTemplatesNameFileAndLine();
    void missingAndUnreadableFiles();
    void variablesIgnoreCaseAndOutliveReports();
    void twoHundredRowsBreakIntoPages();
    void noRowsGivesHeaderAndFooter();
    void repeatedHeadersAndForcedBreaks();
    void rowsOfAQuery();
    void groupsPrintTheirOwnSums();
    void groupHeadersRepeatOnlyWithinTheirGroup();
    void manualBuildShowsBandsInAskedOrder();
    void manualBuildSumsVariablesAndHandlers();
    void stretchingTextGrowsTheBand();
    void objectsUnderAStretchingTextMoveDown();
    void aNarrowStretchingCellShowsEveryLine_data();
    void aNarrowStretchingCellShowsEveryLine();
    void aWordWiderThanItsCellPrintsWhole_data();
    void aWordWiderThanItsCellPrintsWhole();
    void aTextThatCannotFitIsStillFlagged();
    void theCellsOfARowReachTheFootOfTheTallest_data();
    void theCellsOfARowReachTheFootOfTheTallest();
    void code128Symbols();
    void barcodesAreDrawnAsBars();
    void textsKeepTheOrderOfPainting();
    void pdfHoldsTheTextsInOrder();
    void printGoesThroughThePrinter();
    void savedPreparedReportOpensAgain();
    void previewDoesNotBlockAndFreesTheReport();
    void previewNavigatesAndHandsBackClicks();
};

void TestReportEngine::malformedTemplatesNameFileAndLine_data()
{
    // Each row is a template with one fault, the line where it must be reported, and a piece of
    // the message that identifies it. Lines count from 1, and comments and blank lines count too.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("line without =") << "[Report]\nTitle=a\nHeight 5\n" << 3 << "без знака";
    QTest::newRow("key outside a section") << "; c\nTitle=a\n" << 2 << "вне раздела";
    QTest::newRow("unknown band key") << "[Band B]\nType=MasterData\nHight=5\n" << 3 << "Hight";
    QTest::newRow("unknown band type") << "[Band B]\nType=Masterdatta\n" << 2 << "Masterdatta";
    QTest::newRow("bad number") << "[Band B]\nHeight=пять\n" << 2 << "пять";
    QTest::newRow("object on a missing band")
        << "[Band B]\n\n[Memo M]\nBand=C\nRect=0,0,1,1\n" << 3 << "\"C\"";
    // A missing key has no line of its own, so the heading of the object that lacks it is named.
    QTest::newRow("object without a place") << "[Band B]\n[Memo M]\nBand=B\n" << 2 << "Rect";
    QTest::newRow("rect with three numbers") << "[Band B]\n[Memo M]\nBand=B\nRect=0,0,1\n" << 4 << "4 числа";
    QTest::newRow("unclosed bracket") << "[Band B]\n[Memo M]\nBand=B\nRect=0,0,1,1\nText=[NAME\n" << 5 << "]";
    QTest::newRow("sum over a missing band")
        << "[Band B]\n[Memo M]\nBand=B\nRect=0,0,1,1\nText=[SUM(X, Nope)]\n" << 2 << "Nope";
    // Band names ignore case, so b repeats B. The second of the two is the one reported.
    QTest::newRow("duplicate band") << "[Band B]\n[Band b]\n" << 2 << "уже";
    QTest::newRow("unknown section") << "[Band B]\n[Circle C]\n" << 2 << "Circle";
    QTest::newRow("no bands") << "[Report]\nTitle=x\n" << 0 << "ни одного бэнда";
    QTest::newRow("bad font size") << "[Report]\nFont=DejaVu Sans,0\n[Band B]\n" << 2 << "размер";
}

void TestReportEngine::malformedTemplatesNameFileAndLine()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QString, fragment);
    try {
        // The path need not exist: parse works on the text it is given and uses the path only to
        // say where the fault is.
        Template::parse(text, QStringLiteral("/x/Report/bad.rpt"));
        QFAIL("a malformed template was accepted");
    } catch (const TemplateError &e) {
        QCOMPARE(e.line(), line);
        QCOMPARE(e.file(), QStringLiteral("/x/Report/bad.rpt"));
        QVERIFY2(e.message().contains(QStringLiteral("/x/Report/bad.rpt")), qPrintable(e.message()));
        if (line > 0)
            QVERIFY2(e.message().contains(QStringLiteral("строка %1").arg(line)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(fragment), qPrintable(e.message()));
    }
}

void TestReportEngine::missingAndUnreadableFiles()
{
    QTemporaryDir dir;
    Report r;
    // A file that is not there is reported with the same exception type as a faulty one, so
    // callers need a single handler, and the report is left without a template.
    QVERIFY_THROWS_EXCEPTION(TemplateError, r.loadTemplate(dir.filePath(QStringLiteral("none.rpt"))));
    QVERIFY(!r.hasTemplate());

    // Not UTF-8 on line 3: named as such.
    QFile f(dir.filePath(QStringLiteral("cp1251.rpt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The bytes c0, c1 and ff never occur in UTF-8. They follow the heading on the third line, so
    // a decoder that quietly replaced them would also lose the place of the fault.
    f.write("[Band B]\nType=MasterData\n[Memo M]\xc0\xc1\xff\n");
    f.close();
    try {
        r.loadTemplate(f.fileName());
        QFAIL("accepted a file that is not UTF-8");
    } catch (const TemplateError &e) {
        QCOMPARE(e.line(), 3);
    }
    QVERIFY(!r.hasTemplate());

    // A good template loaded earlier stays when a later load fails.
    QFile good(dir.filePath(QStringLiteral("good.rpt")));
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write(kListTemplate);
    good.close();
    r.loadTemplate(good.fileName());
    // The file that is not UTF-8 is loaded over the good template. A failed load must leave the
    // current template alone, so the new one may take its place only after it has been read and
    // parsed completely.
    QVERIFY_THROWS_EXCEPTION(TemplateError, r.loadTemplate(f.fileName()));
    QVERIFY(r.templ().band(QStringLiteral("masterdata1")));
}

void TestReportEngine::variablesIgnoreCaseAndOutliveReports()
{
    Variables vars;
    vars.insert(QStringLiteral("Period"), QStringLiteral("Март 2008"));
    QCOMPARE(vars.value(QStringLiteral("PERIOD")).toString(), QStringLiteral("Март 2008"));
    vars.insert(QStringLiteral("period"), QStringLiteral("Апрель 2008"));
    QCOMPARE(vars.size(), 1);
    // Writing to an existing name under another spelling replaces the value, but the list of names
    // keeps the spelling used first.
    QCOMPARE(vars.names(), QStringList{QStringLiteral("Period")});
    vars[QStringLiteral("ORG")] = QStringLiteral("ООО Ромашка");
    QCOMPARE(vars.value(QStringLiteral("org")).toString(), QStringLiteral("ООО Ромашка"));
    vars.remove(QStringLiteral("Org"));
    QVERIFY(!vars.contains(QStringLiteral("ORG")));

    Template t = Template::parse(QStringLiteral("[Band Title]\nType=ReportTitle\n[Memo M]\nBand=Title\n"
                                                "Rect=0,0,50,5\nText=[PERIOD] / [org]\n"),
                                 QStringLiteral("t.rpt"));
    // The report works on the caller's Variables and not on a copy: what its build inserts is
    // still there for the second report. The object must therefore outlive the reports made with
    // it.
    Report first(vars);
    first.setTemplate(t);
    // With a manual build nothing is printed by itself; a band appears when showBand is called,
    // with the variables as they are at that moment. That is why ORG is set first.
    first.onManualBuild = [](Report &r) {
        r.variables().insert(QStringLiteral("ORG"), QStringLiteral("ООО Дом"));
        r.showBand(QStringLiteral("title"));
    };
    QCOMPARE(first.prepare()->texts(), QStringList{QStringLiteral("Апрель 2008 / ООО Дом")});
    // The next report prints what the first one left.
    Report second(vars);
    second.setTemplate(t);
    second.onManualBuild = [](Report &r) { r.showBand(QStringLiteral("TITLE")); };
    QCOMPARE(second.prepare()->texts(), QStringList{QStringLiteral("Апрель 2008 / ООО Дом")});

    // Formats: exact decimals, numbers in text, dates, empty values.
    // An exact half goes to the even kopeck, whichever way the number came in.
    QCOMPARE(formatValue(QVariant::fromValue(Decimal(12345, 3)), QStringLiteral("0.00")), QStringLiteral("12,34"));
    // 12.355 lies halfway between 12.35 and 12.36 and goes to the even last digit, 6, while 12.345
    // in the line above stays at 4. This differs from writing to a NUMERIC column, which rounds a
    // half away from zero.
    QCOMPARE(formatValue(QVariant::fromValue(Decimal(12355, 3)), QStringLiteral("0.00")), QStringLiteral("12,36"));
    QCOMPARE(formatValue(QStringLiteral("0.125"), QStringLiteral("0.00")), QStringLiteral("0,12"));
    // Binary cannot hold 2.345 exactly. The double is judged by its decimal digits, so it counts
    // as an exact half and goes to the even 4, the same as a Decimal or a text would.
    QCOMPARE(formatValue(2.345, QStringLiteral("0.00")), QStringLiteral("2,34"));
    // The sign does not change the rule: the 3 in -1.235 is odd, so the half moves on to the even
    // 4.
    QCOMPARE(formatValue(QVariant::fromValue(Decimal(-1235, 3)), QStringLiteral("0.00")), QStringLiteral("-1,24"));
    QCOMPARE(formatValue(QStringLiteral("7,5"), QStringLiteral("0.00")), QStringLiteral("7,50"));
    // A text that is no number passes through unchanged, even with a number format.
    QCOMPARE(formatValue(QStringLiteral("нет"), QStringLiteral("0.00")), QStringLiteral("нет"));
    QCOMPARE(formatValue(QDate(2008, 3, 1)), QStringLiteral("01.03.2008"));
    QCOMPARE(formatValue(QVariant()), QString());
}

void TestReportEngine::twoHundredRowsBreakIntoPages()
{
    Variables vars;
    vars.insert(QStringLiteral("period"), QStringLiteral("Март 2008"));
    Decimal total;
    const RecordsDataSource rows = makeRows(200, &total);
    Report r(vars);
    r.setTemplate(listTemplate());
    // Found by the template's DataSource=rows although the case differs. The report receives a
    // pointer, so the rows must live until prepare has returned.
    r.setDataSource(QStringLiteral("Rows"), &rows);
    const auto prep = r.prepare();

    // 277 mm of body: header 10 + footer 6 leave 261; 6 mm a row.
    QVERIFY(prep->pageCount() > 1);
    // The column header leaves room for 42 rows on the first page (255 / 6) and the following
    // pages take 43 each (261 / 6), so 200 rows need five pages. Counting over all of them shows a
    // row lost or printed twice at a break.
    int dataRows = 0;
    for (int p = 0; p < prep->pageCount(); ++p) {
        const QStringList bands = bandsOfPage(*prep, p);
        QCOMPARE(bands.first(), QStringLiteral("PageHeader1"));
        QCOMPARE(bands.last(), QStringLiteral("PageFooter1"));
        // The data band's footer closes the whole list, so it belongs on the last page and must
        // not appear at each page break.
        QCOMPARE(bands.count(QStringLiteral("MasterFooter1")), p == prep->pageCount() - 1 ? 1 : 0);
        dataRows += int(bands.count(QStringLiteral("MasterData1")));
        // Nothing runs into the page footer or off the page.
        const PreparedBand &footer = prep->pages[p].bands.last();
        for (const PreparedBand &b : prep->pages[p].bands) {
            // The page footer is left out by its address, since names could repeat. The small
            // allowance takes up the rounding of positions that were added up band by band.
            if (&b != &footer)
                QVERIFY(b.rect.bottom() <= footer.rect.top() + 1e-6);
        }
        QVERIFY(footer.rect.bottom() <= 297 - 10 + 1e-6);
        // The number of pages is known only when the last one has been built, yet page 1 must show
        // it already, so this text cannot be final while its page is being filled.
        QCOMPARE(prep->textsOfBand(QStringLiteral("PageFooter1")).at(p),
                 QStringLiteral("Лист %1 из %2").arg(p + 1).arg(prep->pageCount()));
        QCOMPARE(prep->textsOfBand(QStringLiteral("PageHeader1")).at(p), QStringLiteral("Список оплат за Март 2008"));
    }
    QCOMPARE(dataRows, 200);
    // The footer's sum is the exact total on the last page.
    QCOMPARE(prep->textsOfBand(QStringLiteral("MasterFooter1")),
             QStringList{QStringLiteral("Итого: ") + total.toStringComma(2)});
    // Rows in order, numbered, with their keys as tags.
    const QStringList names = prep->textsOfBand(QStringLiteral("MasterData1"));
    QCOMPARE(names.at(0), QStringLiteral("1"));
    QCOMPARE(names.at(1), QStringLiteral("Плательщик 1"));
    // Each row prints three texts, number, name and amount, so the name of row i stands at 3 * (i
    // - 1) + 1; for row 200 that is index 598.
    QCOMPARE(names.at(3 * 199 + 1), QStringLiteral("Плательщик 200"));
    // The last page ends with row 200, the list's footer and the page footer, so the third band
    // from the end is the row. Its object 1 is Name, whose Tag=[NPP] was filled with the row's
    // number.
    QCOMPARE(prep->pages.last().bands[prep->pages.last().bands.size() - 3].objects[1].tag, QStringLiteral("200"));
}

void TestReportEngine::noRowsGivesHeaderAndFooter()
{
    const RecordsDataSource rows = makeRows(0);
    Variables vars;
    Report r(vars);
    r.setTemplate(listTemplate());
    r.setDataSource(QStringLiteral("rows"), &rows);
    const auto prep = r.prepare();
    // An empty source is a valid report: the headers and the footer are printed and the sum over
    // no rows is 0,00, not an empty text.
    QCOMPARE(prep->pageCount(), 1);
    QCOMPARE(prep->bandNames(), (QStringList{QStringLiteral("PageHeader1"), QStringLiteral("MasterHeader1"),
                                             QStringLiteral("MasterFooter1"), QStringLiteral("PageFooter1")}));
    QCOMPARE(prep->textsOfBand(QStringLiteral("MasterFooter1")), QStringList{QStringLiteral("Итого: 0,00")});

    // A source the code forgot to give is a fault of the code, named as such.
    Report forgot(vars);
    forgot.setTemplate(listTemplate());
    // An empty source and a missing one are kept apart: the template names rows, and without a
    // source of that name prepare throws instead of printing an empty list.
    QVERIFY_THROWS_EXCEPTION(TemplateError, forgot.prepare());
}

void TestReportEngine::repeatedHeadersAndForcedBreaks()
{
    const RecordsDataSource rows = makeRows(120);
    Variables vars;
    Template t = listTemplate();
    // band gives access to the band inside this copy of the template, so both flags are set before
    // the copy is handed to the report.
    t.band(QStringLiteral("MasterHeader1"))->repeatOnNewPage = true;
    t.band(QStringLiteral("MasterFooter1"))->startNewPage = true;
    Report r(vars);
    r.setTemplate(t);
    r.setDataSource(QStringLiteral("rows"), &rows);
    const auto prep = r.prepare();
    // With the column header repeated, every page has room for 42 rows, so 120 rows fill three
    // pages (42, 42 and 36). The footer's forced break adds one more.
    QVERIFY(prep->pageCount() >= 3);
    for (int p = 0; p < prep->pageCount() - 1; ++p)
        QCOMPARE(bandsOfPage(*prep, p).mid(0, 3),
                 (QStringList{QStringLiteral("PageHeader1"), QStringLiteral("MasterHeader1"),
                              QStringLiteral("MasterData1")}));
    // The footer starts a page of its own; the header still comes first there.
    QCOMPARE(bandsOfPage(*prep, prep->pageCount() - 1),
             (QStringList{QStringLiteral("PageHeader1"), QStringLiteral("MasterHeader1"),
                          QStringLiteral("MasterFooter1"), QStringLiteral("PageFooter1")}));
    // Three texts a row: repeating the header must neither swallow a row at a break nor print one
    // twice.
    QCOMPARE(prep->textsOfBand(QStringLiteral("MasterData1")).size(), 120 * 3);
}

void TestReportEngine::rowsOfAQuery()
{
    testsupport::TempDatabaseSet set;
    QVERIFY(set.isValid());
    fb::Database db(set.mainPath());
    db.open();
    fb::Query q(&db);
    // The second row has no name and the third no amount, so a NULL is met both in a printed field
    // and in the sum.
    q.setSql(QStringLiteral("select 1 as NPP, 'Иванов' as NAME, cast(10.25 as numeric(15,2)) as SUMMA from rdb$database "
                            "union all select 2, null, cast(0.76 as numeric(15,2)) from rdb$database "
                            "union all select 3, 'Петров', null from rdb$database"));
    q.open();
    // The source refers to the query, which has to be open already and stay so while the report is
    // built.
    const QueryDataSource src(q);
    Variables vars;
    vars.insert(QStringLiteral("NAME"), QStringLiteral("переменная")); // a field of the row wins
    Report r(vars);
    r.setTemplate(listTemplate());
    r.setDataSource(QStringLiteral("rows"), &src);
    const auto prep = r.prepare();
    // Ended only after prepare, which reads the rows. The prepared report holds finished texts, so
    // the comparisons below no longer need the query's transaction.
    q.transaction()->commit();
    // In the second row NAME is NULL and prints as nothing. The variable of the same name does not
    // step in, because the row has that field, if only an empty one.
    QCOMPARE(prep->textsOfBand(QStringLiteral("MasterData1")),
             (QStringList{QStringLiteral("1"), QStringLiteral("Иванов"), QStringLiteral("10,25"),
                          QStringLiteral("2"), QString(), QStringLiteral("0,76"),
                          QStringLiteral("3"), QStringLiteral("Петров"), QString()}));
    // 10.25 + 0.76 = 11.01; the NULL amount adds nothing and does not spoil the sum.
    QCOMPARE(prep->textsOfBand(QStringLiteral("MasterFooter1")), QStringList{QStringLiteral("Итого: 11,01")});
    // Band 3 is the second row, after the page header, the column header and the first row. Its
    // tag is filled although its name is empty.
    QCOMPARE(prep->pages[0].bands[3].objects[1].tag, QStringLiteral("2"));
}

void TestReportEngine::groupsPrintTheirOwnSums()
{
    const QString text = QStringLiteral(
        "[Band House]\nType=GroupHeader\nHeight=5\nCondition=[HOUSE]\n"
        "[Memo HouseName]\nBand=House\nRect=0,0,50,5\nText=Дом [HOUSE]\n"
        "[Band Row]\nType=MasterData\nHeight=5\nDataSource=r\n"
        "[Memo RowSum]\nBand=Row\nRect=0,0,50,5\nText=[SUMMA]\n"
        "[Band HouseEnd]\nType=GroupFooter\nHeight=5\n"
        "[Memo HouseTotal]\nBand=HouseEnd\nRect=0,0,50,5\nText=Итого по дому [HOUSE]: [SUM(SUMMA)]\n"
        "[Band Summary]\nType=ReportSummary\nHeight=5\n"
        "[Memo All]\nBand=Summary\nRect=0,0,50,5\nText=Всего: [SUM(SUMMA, Row)]\n");
    // The rows must come sorted by house, as a group ends when the condition's value changes from
    // one row to the next. Group sums are 10.30, 5.00 and 3.03, and 18.33 in all.
    RecordsDataSource src({QStringLiteral("HOUSE"), QStringLiteral("SUMMA")},
                          {{1, QStringLiteral("10.10")}, {1, QStringLiteral("0.20")}, {2, QStringLiteral("5.00")},
                           {3, QStringLiteral("1.01")}, {3, QStringLiteral("2.02")}});
    Variables vars;
    Report r(vars);
    r.setTemplate(Template::parse(text, QStringLiteral("g.rpt")));
    r.setDataSource(QStringLiteral("R"), &src);
    const auto prep = r.prepare();
    // Each group footer shows the number of the house it closes, although the change is only
    // noticed at the first row of the next one. Its sum starts again for every group, while the
    // summary's SUM over Row runs through the whole report. Amounts without a format stay as
    // given, with a point; sums are printed with a comma.
    QCOMPARE(prep->texts(),
             (QStringList{QStringLiteral("Дом 1"), QStringLiteral("10.10"), QStringLiteral("0.20"),
                          QStringLiteral("Итого по дому 1: 10,30"), QStringLiteral("Дом 2"), QStringLiteral("5.00"),
                          QStringLiteral("Итого по дому 2: 5,00"), QStringLiteral("Дом 3"), QStringLiteral("1.01"),
                          QStringLiteral("2.02"), QStringLiteral("Итого по дому 3: 3,03"),
                          QStringLiteral("Всего: 18,33")}));
}

void TestReportEngine::groupHeadersRepeatOnlyWithinTheirGroup()
{
    // Two houses of 60 rows: the house header comes again on the pages of its
    // own house, never on a page that starts after its footer.
    QString text = QStringLiteral(
        "[Band House]\nType=GroupHeader\nHeight=5\nCondition=[HOUSE]\nRepeatOnNewPage=1\n"
        "[Memo HouseName]\nBand=House\nRect=0,0,50,5\nText=Дом [HOUSE]\n"
        "[Band Row]\nType=MasterData\nHeight=5\nDataSource=r\n"
        "[Memo RowNo]\nBand=Row\nRect=0,0,50,5\nText=[N]\n"
        "[Band HouseEnd]\nType=GroupFooter\nHeight=5\nStartNewPage=0\n"
        "[Memo HouseTotal]\nBand=HouseEnd\nRect=0,0,50,5\nText=Конец дома [HOUSE]\n");
    RecordsDataSource src({QStringLiteral("HOUSE"), QStringLiteral("N")});
    for (int i = 0; i < 120; ++i)
        src.append({i < 60 ? 1 : 2, i});
    Variables vars;
    // A house takes 62 bands of 5 mm: its header, 60 rows and its footer, 310 mm together. The
    // margins below are chosen so that the page body is exactly that tall, 297 - 10 - (-23) = 310,
    // and so the bottom margin is negative.
    Template t = Template::parse(text, QStringLiteral("rg.rpt"));
    // Make the first house end exactly at the bottom of a page.
    t.margins = QMarginsF(10, 10, 10, 297 - 10 - 5 * 62);
    Report r(vars);
    r.setTemplate(t);
    r.setDataSource(QStringLiteral("r"), &src);
    const auto prep = r.prepare();
    // Each house fills one page to the last millimetre, so a body that counted as full one band
    // too early would give a third page.
    QCOMPARE(prep->pageCount(), 2);
    QCOMPARE(prep->pages[0].bands.first().objects[0].text, QStringLiteral("Дом 1"));
    QCOMPARE(prep->pages[0].bands.last().objects[0].text, QStringLiteral("Конец дома 1"));
    QCOMPARE(prep->pages[1].bands.first().objects[0].text, QStringLiteral("Дом 2"));
    // No page breaks inside a house, so in spite of RepeatOnNewPage each header is printed once. A
    // header of house 1 at the top of page 2 would show that the group had not been closed by its
    // footer.
    QCOMPARE(prep->textsOfBand(QStringLiteral("House")),
             (QStringList{QStringLiteral("Дом 1"), QStringLiteral("Дом 2")}));
}

void TestReportEngine::manualBuildShowsBandsInAskedOrder()
{
    const QString text = QStringLiteral(
        "[Band ReportTitle1]\nType=ReportTitle\nHeight=5\n[Memo T]\nBand=ReportTitle1\nRect=0,0,50,5\nText=[org]\n"
        "[Band MasterData1]\nType=MasterData\nHeight=5\n[Memo D]\nBand=MasterData1\nRect=0,0,50,5\nText=[s]\nTag=[LS_NPP]\n"
        "[Memo Hidden]\nBand=MasterData1\nRect=50,0,50,5\nText=добровольное\nVisible=0\n"
        "[Band MainPageHeader]\nType=Band\nHeight=5\n[Memo H]\nBand=MainPageHeader\nRect=0,0,50,5\nText=шапка\n"
        "[Band ReportSummary1]\nType=ReportSummary\nHeight=5\n[Memo S]\nBand=ReportSummary1\nRect=0,0,50,5\nText=конец\n");
    Variables vars;
    Report r(vars);
    r.setTemplate(Template::parse(text, QStringLiteral("m.rpt")));
    // Shared by the two handlers below: the build switches it, and the band handler reads it each
    // time a band begins.
    bool hideHeader = true;
    QStringList missing;
    r.onManualBuild = [&](Report &rep) {
        rep.variables().insert(QStringLiteral("org"), QStringLiteral("ООО Дом"));
        rep.showBand(QStringLiteral("ReportTitle1"));
        rep.showBand(QStringLiteral("MainPageHeader")); // hidden by the band handler
        // For a name the template does not have, showBand returns false and prints nothing; the
        // build simply goes on.
        if (!rep.showBand(QStringLiteral("MasterData9")))
            missing << QStringLiteral("MasterData9");
        for (int i = 1; i <= 3; ++i) {
            // Texts and tags are worked out at the moment of showBand, so each pass sets its
            // variables first and prints its own values from the same band.
            rep.variables().insert(QStringLiteral("s"), QStringLiteral("строка %1").arg(i));
            rep.variables().insert(QStringLiteral("LS_NPP"), 100 + i);
            if (i == 2)
                rep.findObject(QStringLiteral("hidden"))->visible = true; // stays so for the rest
            rep.showBand(QStringLiteral("masterdata1"));
        }
        // Switched before the second call, so the same band that was skipped on page 1 is printed
        // on page 2.
        hideHeader = false;
        rep.newPage();
        rep.showBand(QStringLiteral("MainPageHeader"));
        rep.showBand(QStringLiteral("ReportSummary1"));
    };
    r.onBeginBand = [&](Report &, BandEvent &e) {
        if (e.band.name == QLatin1String("MainPageHeader"))
            e.visible = !hideHeader;
    };
    const auto prep = r.prepare();
    QCOMPARE(missing, QStringList{QStringLiteral("MasterData9")});
    QCOMPARE(prep->pageCount(), 2);
    QCOMPARE(bandsOfPage(*prep, 0), (QStringList{QStringLiteral("ReportTitle1"), QStringLiteral("MasterData1"),
                                                 QStringLiteral("MasterData1"), QStringLiteral("MasterData1")}));
    QCOMPARE(bandsOfPage(*prep, 1), (QStringList{QStringLiteral("MainPageHeader"), QStringLiteral("ReportSummary1")}));
    // The first row gives one text, the second and third give two: an object made visible during
    // the build stays visible for the bands that follow, and a hidden one adds no text at all.
    QCOMPARE(prep->texts(), (QStringList{QStringLiteral("ООО Дом"), QStringLiteral("строка 1"),
                                         QStringLiteral("строка 2"), QStringLiteral("добровольное"),
                                         QStringLiteral("строка 3"), QStringLiteral("добровольное"),
                                         QStringLiteral("шапка"), QStringLiteral("конец")}));
    // Band 2 is the second row, after the title and the first row, and its LS_NPP was 100 + 2 when
    // it was shown.
    QCOMPARE(prep->pages[0].bands[2].objects[0].tag, QStringLiteral("102"));
    // Bands follow one another down the page.
    QCOMPARE(prep->pages[0].bands[1].rect.top(), prep->pages[0].bands[0].rect.bottom());
}

void TestReportEngine::manualBuildSumsVariablesAndHandlers()
{
    // Money put in as "0.00" text is summed exactly; the footer's sum starts
    // again after the footer is printed.
    const QString text = QStringLiteral(
        "[Band MasterData1]\nType=MasterData\nHeight=5\n[Memo D]\nBand=MasterData1\nRect=0,0,50,5\nText=[summa]\n"
        "[Band MasterFooter1]\nType=MasterFooter\nHeight=5\n[Memo F]\nBand=MasterFooter1\nRect=0,0,50,5\n"
        "Text=[SUM(summa)]\n"
        "[Band ReportSummary1]\nType=ReportSummary\nHeight=5\n[Memo S]\nBand=ReportSummary1\nRect=0,0,50,5\n"
        "Text=[SUM(SUMMA):0.00] [missing]|\n[Rich RichShapka]\nBand=ReportSummary1\nRect=0,5,50,5\nText=шапка\n");
    Variables vars;
    Report r(vars);
    r.setTemplate(Template::parse(text, QStringLiteral("s.rpt")));
    r.onManualBuild = [](Report &rep) {
        // Added as doubles these three give 0.6000000000000001; the texts must be summed as
        // decimals for the footer to print 0,60.
        for (const char *v : {"0.10", "0.20", "0.30"}) {
            rep.variables().insert(QStringLiteral("SUMMA"), QString::fromLatin1(v));
            rep.showBand(QStringLiteral("MasterData1"));
        }
        rep.showBand(QStringLiteral("MasterFooter1"));
        // A Decimal this time, without decimal places, to show that SUM takes both forms. It also
        // gives the second footer a sum with other places than the first.
        rep.variables().insert(QStringLiteral("SUMMA"), QVariant::fromValue(Decimal(1, 0)));
        rep.showBand(QStringLiteral("MasterData1"));
        rep.showBand(QStringLiteral("MasterFooter1"));
        rep.showBand(QStringLiteral("ReportSummary1"));
    };
    r.onBeforePrint = [](Report &, ObjectEvent &e) {
        if (e.object.name == QLatin1String("RichShapka"))
            e.text = QStringLiteral("шапка из файла");
    };
    const auto prep = r.prepare();
    // The second footer holds only the amount shown after the first one: 1 and not 1,60. Without a
    // format the sum keeps the decimal places of what was added, two in the first case and none in
    // the second.
    QCOMPARE(prep->textsOfBand(QStringLiteral("MasterFooter1")),
             (QStringList{QStringLiteral("0,60"), QStringLiteral("1")}));
    // The summary's sum is its own and is not restarted by the footers: 0.60 + 1 = 1.60. A name
    // that is not known prints as nothing, which the bar after it makes visible. The second text
    // was replaced by the handler before it was printed.
    QCOMPARE(prep->textsOfBand(QStringLiteral("ReportSummary1")),
             (QStringList{QStringLiteral("1,60 |"), QStringLiteral("шапка из файла")}));
}

void TestReportEngine::stretchingTextGrowsTheBand()
{
    const QString text = QStringLiteral(
        "[Band MasterData1]\nType=MasterData\nHeight=5\n"
        "[Memo D]\nBand=MasterData1\nRect=0,0,40,5\nText=[Lines]\nStretch=1\nWordWrap=1\n");
    Variables vars;
    Report r(vars);
    r.setTemplate(Template::parse(text, QStringLiteral("w.rpt")));
    r.onManualBuild = [](Report &rep) {
        rep.variables().insert(QStringLiteral("Lines"), QStringLiteral("коротко"));
        rep.showBand(QStringLiteral("MasterData1"));
        rep.variables().insert(QStringLiteral("Lines"),
                               QStringLiteral("длинная строка журнала, которая не помещается в одну строку "
                                              "шириной четыре сантиметра и переносится"));
        rep.showBand(QStringLiteral("MasterData1"));
    };
    const auto prep = r.prepare();
    const auto &bands = prep->pages[0].bands;
    // A text that fits leaves the band at its template height; stretching only adds.
    QCOMPARE(bands[0].rect.height(), 5.0);
    QVERIFY2(bands[1].rect.height() > 10, qPrintable(QString::number(bands[1].rect.height())));
    // The cell ends where its band ends, so a frame around it would close at the band's foot.
    QCOMPARE(bands[1].objects[0].rect.height(), bands[1].rect.height());
}

// A narrow cell of a table row (an address in a column of houses) wraps
// into several lines: the band grows to hold every line as the paper draws
// them, never one line fewer, whatever width the cell has.
void TestReportEngine::aNarrowStretchingCellShowsEveryLine_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<QString>("text");
    const QString address = QStringLiteral("Семёновская набережная д.12 кор.2 стр.1");
    // From the width of the longest word ("набережная") up.
    for (double w = 21; w <= 30; w += 0.25)
        QTest::newRow(qPrintable(QStringLiteral("%1 mm, 8 pt").arg(w))) << w << 8 << address;
    // Steps of a quarter and a half millimetre move the line breaks from width to width; a height
    // measured by another rule than the drawing uses would be one line short at some of them. Both
    // steps are exact in binary, so the last width is included.
    for (double w = 18; w <= 26; w += 0.5)
        QTest::newRow(qPrintable(QStringLiteral("%1 mm, 7 pt").arg(w))) << w << 7
                                                                        << address + QStringLiteral(" кв.1234");
}

void TestReportEngine::aNarrowStretchingCellShowsEveryLine()
{
    QFETCH(double, width);
    QFETCH(int, fontSize);
    QFETCH(QString, text);
    const QString tpl = QStringLiteral(
        "[Band MasterData1]\nType=MasterData\nHeight=4\n"
        "[Memo No]\nBand=MasterData1\nRect=0,0,10,4\nText=1\nFrame=all\n"
        "[Memo Adr]\nBand=MasterData1\nRect=10,0,%1,4\nText=[adr]\nStretch=1\nWordWrap=1\n"
        "Frame=all\nAlign=left,middle\nFont=DejaVu Sans,%2\n")
                            .arg(width)
                            .arg(fontSize);
    Variables vars;
    Report r(vars);
    r.setTemplate(Template::parse(tpl, QStringLiteral("h.rpt")));
    r.onManualBuild = [&](Report &rep) {
        rep.variables().insert(QStringLiteral("adr"), text);
        rep.showBand(QStringLiteral("MasterData1"));
    };
    const auto prep = r.prepare();
    const PreparedBand &band = prep->pages[0].bands[0];
    // The text wrapped as the PDF (600 dots an inch) lays it out.
    const double k = 600 / 25.4;
    // The same font settings as the template's Adr cell, so that its height can be measured here
    // independently of the engine.
    Style s;
    s.fontSize = fontSize;
    s.wordWrap = true;
    const QFontMetricsF fm(fontFor(s, k));
    // The text is wrapped to the cell's width less the padding on both sides, in dots. The height
    // is practically unlimited, so the result is as tall as all the lines together.
    const QRectF wrapped = fm.boundingRect(QRectF(0, 0, (width - 2 * kTextPaddingMm) * k, 1e9),
                                           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    const double wrappedMm = wrapped.height() / k + 2 * kTextPaddingMm;
    // The text's height goes back from dots to millimetres with the padding above and below added.
    // The band may be taller than that but not lower; 0.05 mm is left for rounding.
    QVERIFY2(band.rect.height() + 0.05 >= wrappedMm,
             qPrintable(QStringLiteral("band %1 mm, text %2 mm").arg(band.rect.height()).arg(wrappedMm)));
    QCOMPARE(band.objects[1].rect.height(), band.rect.height());
    // Drawn whole: no line is cut at the cell's top or foot.
    QStringList faults;
    // The layout check looks at the finished report, so it also covers the fixed cell beside the
    // stretching one.
    for (const LayoutFault &f : checkPrepared(*prep))
        faults << f.toString();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// A text under a stretching one keeps below it, however far it grows; what
// stands lower beside it moves with it, and the band takes in what moved.
// A word wider than its cell (a long double surname, a long word) is never
// cut at the cell's edge: in a cell that stretches it breaks, at its hyphen
// where the part before it fits, else inside the word, and the cell grows;
// a cell that cannot stretch prints it at a smaller size. Read back from the
// PDF as printed.
void TestReportEngine::aWordWiderThanItsCellPrintsWhole_data()
{
    // A row is a cell width in millimetres, a font, whether the cell may stretch, and the text put
    // into it.
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("font");
    QTest::addColumn<bool>("stretch");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("printed"); // the lines the PDF holds, empty: more than one, not named
    const QString name = QStringLiteral("Константинопольская-Щедрина");
    QTest::newRow("double name, 23 mm, stretching")
        << 23.0 << QStringLiteral("Arial,5.5") << true << name
        << QStringList{QStringLiteral("Константинопольская-"), QStringLiteral("Щедрина")};
    QTest::newRow("double name, 23 mm, stretching, larger font")
        << 23.0 << QStringLiteral("Arial,9") << true << name << QStringList();
    QTest::newRow("in a name of three parts")
        << 23.0 << QStringLiteral("Arial,5.5") << true << name + QStringLiteral(" Анна Ивановна")
        << QStringList{QStringLiteral("Константинопольская-"), QStringLiteral("Щедрина Анна"),
                       QStringLiteral("Ивановна")};
    QTest::newRow("a word without a hyphen")
        << 15.0 << QStringLiteral("DejaVu Sans,8") << true << QStringLiteral("Водогрязеторфопарафинолечение")
        << QStringList();
    // Every line of a word broken between letters ends with a hyphen.
    QTest::newRow("a word without a hyphen, hyphenated")
        << 15.0 << QStringLiteral("DejaVu Sans,8") << true << QStringLiteral("Водогрязеторфопарафинолечение")
        << QStringList{QStringLiteral("-")};
    // Without stretching there is no room for a second line, so the name has to stay on one line,
    // hyphen and all, at a smaller size.
    QTest::newRow("one line that cannot stretch")
        << 30.0 << QStringLiteral("Arial,8") << false << name << QStringList{name};
    QTest::newRow("two lines that cannot stretch")
        << 23.0 << QStringLiteral("Arial,8") << false << name + QStringLiteral(" Анна")
        << QStringList{QStringLiteral("Константинопольская-"), QStringLiteral("Щедрина Анна")};
}

void TestReportEngine::aWordWiderThanItsCellPrintsWhole()
{
    QFETCH(double, width);
    QFETCH(QString, font);
    QFETCH(bool, stretch);
    QFETCH(QString, text);
    QFETCH(QStringList, printed);
    // The cells that cannot stretch are as tall as the lines named.
    const double height = stretch ? 4 : 4.0 * std::max<qsizetype>(1, printed.size()) - 1;
    // One named line gives a cell of 4 * 1 - 1 = 3 mm and two give 7 mm, so there is no height to
    // spare for one line more; a stretching cell starts at 4 mm. arg fills each placeholder number
    // wherever it occurs, so %1 is both the width of the name and the place of the sum beside it.
    const QString tpl = QStringLiteral(
        "[Band MasterData1]\nType=MasterData\nHeight=%3\n"
        "[Memo Fio]\nBand=MasterData1\nRect=0,0,%1,%3\nText=[fio]\nStretch=%2\nWordWrap=1\nFrame=all\nFont=%4\n"
        "[Memo Sum]\nBand=MasterData1\nRect=%1,0,20,%3\nText=1234,56\nFrame=all\nAlign=right\nFont=%4\n")
                            .arg(width)
                            .arg(stretch ? 1 : 0)
                            .arg(height)
                            .arg(font);
    Variables vars;
    Report r(vars);
    r.setTemplate(Template::parse(tpl, QStringLiteral("w.rpt")));
    r.onManualBuild = [&](Report &rep) {
        rep.variables().insert(QStringLiteral("fio"), text);
        rep.showBand(QStringLiteral("MasterData1"));
    };
    const auto prep = r.prepare();
    const PreparedObject &cell = prep->pages[0].bands[0].objects[0];
    // The prepared object keeps the text as it was given. Line breaks and added hyphens exist only
    // in the layout worked out from it, so they never get into a tag, a search or a saved report
    // as part of the text.
    QCOMPARE(cell.text, text);

    // The layout the paper draws: the text whole, every line inside the cell
    // as the font of the paper measures it.
    const Style style = prep->styles[cell.style];
    // Measured with the size the cell has after stretching. A wrong height from the build shows
    // here as a text that does not fit.
    const TextFit fit = fitText(style, cell.rect.size(), cell.text);
    QVERIFY(fit.fits);
    // Whole: the lines give the text back, but for the hyphen that a word
    // broken between two letters carries at the end of its line.
    QStringList whole = fit.texts();
    // Undoes the hyphens added at line ends. One is dropped only if the text lacks the line with
    // its hyphen and the next letter, but has the same without the hyphen. The hyphen in
    // Константинопольская-Щедрина therefore stays, while one put between two letters of a single
    // word goes.
    for (int i = 0; i + 1 < whole.size(); ++i) {
        const QString &l = whole[i];
        const QString &next = whole[i + 1];
        if (l.endsWith(QLatin1Char('-')) && l.size() > 1 && l.at(l.size() - 2).isLetterOrNumber() && !next.isEmpty()
            && next.at(0).isLetterOrNumber()) {
            const QString joined = l.chopped(1) + next.left(1);
            if (!text.contains(l + next.left(1)) && text.contains(joined))
                whole[i] = l.chopped(1);
        }
    }
    // Blanks are taken out on both sides because a line break uses up the blank it stands at;
    // every other character must be there, in order.
    QCOMPARE(whole.join(QString()).remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));
    // The size may have been reduced, so widths are measured at the size that is drawn and not at
    // the one in the style.
    Style drawn = style;
    drawn.fontSize = fit.fontSize;
    const QFontMetricsF fm(fontFor(drawn, 600 / 25.4));
    for (const QString &line : fit.texts())
        QVERIFY2(fm.horizontalAdvance(line) / (600 / 25.4) <= width - 2 * kTextPaddingMm + 0.05, qPrintable(line));
    if (stretch) {
        // A stretching cell solves the problem by height alone: more lines, the font untouched,
        // and room for every line plus the padding.
        QVERIFY(fit.lineCount() > 1);
        QVERIFY(!fit.shrunk);
        QVERIFY(cell.rect.height() + 0.05 >= fit.lineCount() * fit.lineSpacingMm + 2 * kTextPaddingMm);
    } else {
        // A fixed cell does the opposite: its height stays as in the template and the font gives
        // way, though never below the minimum for its size.
        QVERIFY(fit.shrunk);
        QVERIFY(fit.fontSize >= minimumFontSize(style.fontSize));
        QCOMPARE(cell.rect.height(), height);
    }
    // A lone hyphen in the printed column is no line of text but asks for this check: every line
    // except the last ends with a hyphen. The test returns here because the comparison below would
    // take it for a real line.
    if (printed == QStringList{QStringLiteral("-")}) {
        for (int i = 0; i + 1 < fit.lineCount(); ++i)
            QVERIFY2(fit.texts().at(i).endsWith(QLatin1Char('-')), qPrintable(fit.texts().join(QLatin1Char('|'))));
        return;
    }
    if (!printed.isEmpty())
        QCOMPARE(fit.texts(), printed);
    QStringList faults;
    for (const LayoutFault &f : checkPrepared(*prep))
        faults << f.toString();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

    // And so the PDF prints it.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("w.pdf"));
    QVERIFY(exportPdf(*prep, pdf));
    const QString got = pdfText(pdf);
    // Rows that name no lines are checked with those of the layout, so in each case the PDF is
    // searched for actual line texts.
    QStringList lines = printed.isEmpty() ? fit.texts() : printed;
    QVERIFY2(inOrder(got, lines), qPrintable(got));
}

// What does not fit even at the smallest size is still a fault: the check
// measures by the rule the paper is drawn with, not more kindly.
void TestReportEngine::aTextThatCannotFitIsStillFlagged()
{
    // Put together by hand, without template or build, because the build would otherwise have a
    // say in the sizes; this way only the check itself is tested.
    PreparedReport r;
    Style s;
    s.fontSize = 9;
    r.styles = {s};
    PreparedPage page;
    PreparedBand band;
    band.name = QStringLiteral("B");
    // Rectangles of bands and objects are both measured from the corner of the page, so the
    // objects below start at 10 and not at 0 to lie inside this band.
    band.rect = QRectF(10, 10, 190, 20);
    auto memo = [](const QString &name, const QRectF &rect, const QString &text) {
        PreparedObject o;
        o.name = name;
        o.rect = rect;
        o.text = text;
        return o;
    };
    // About 40 mm at 9 pt: fits 30 mm shrunk, never 20 mm.
    const QString text = QStringLiteral("оплачивается по желанию");
    band.objects << memo(QStringLiteral("Shrunk"), QRectF(10, 10, 30, 5), text);
    band.objects << memo(QStringLiteral("Cut"), QRectF(50, 10, 20, 5), text);
    page.bands << band;
    r.pages << page;
    const QList<LayoutFault> faults = checkPrepared(r);
    // The shrunk text is no fault, since it prints whole; only the one in the 20 mm cell is
    // reported.
    QCOMPARE(faults.size(), 1);
    QCOMPARE(faults[0].object, QStringLiteral("Cut"));
    QVERIFY2(faults[0].what.startsWith(QStringLiteral("текст не помещается по ширине")), qPrintable(faults[0].what));
    // The same two cases put to fitText directly, to show that the check and the layout come to
    // the same verdict.
    const TextFit shrunk = fitText(s, QSizeF(30, 5), text);
    QVERIFY(shrunk.fits && shrunk.shrunk);
    const TextFit cut = fitText(s, QSizeF(20, 5), text);
    QVERIFY(!cut.fits);
    // When nothing fits, the search stops at the minimum size and returns that, with fits false,
    // instead of shrinking further until the text is unreadable.
    QCOMPARE(cut.fontSize, minimumFontSize(9));
}

// A row whose name wraps: every cell of the row, the figures beside the
// name and the rules between them, reaches the foot of the name's cell (as
// the name's cell reaches what stands under it), so the frames stay one
// grid; a cell on a line of its own under the row keeps its height and
// moves down.
void TestReportEngine::theCellsOfARowReachTheFootOfTheTallest_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("long name") << QStringLiteral("Константинопольская-Щедрина Анна-Мария Ивановна") << true;
    QTest::newRow("short name") << QStringLiteral("Иванов И.И.") << false;
}

void TestReportEngine::theCellsOfARowReachTheFootOfTheTallest()
{
    QFETCH(QString, name);
    QFETCH(bool, wraps);
    // Four cells and a rule of zero width share the line from 0 to 4 mm, and only the name may
    // stretch. Note starts at 5 mm and so forms a line of its own.
    const QString tpl = QStringLiteral(
        "[Band MasterData1]\nType=MasterData\nHeight=9\n"
        "[Memo No]\nBand=MasterData1\nRect=0,0,10,4\nText=1\nFrame=all\n"
        "[Memo Fio]\nBand=MasterData1\nRect=10,0,30,4\nText=[fio]\nStretch=1\nWordWrap=1\nFrame=all\n"
        "[Memo Debt]\nBand=MasterData1\nRect=40,0,25,4\nText=123,45\nFrame=all\nAlign=right\n"
        "[Line Rule]\nBand=MasterData1\nRect=65,0,0,4\n"
        "[Memo Peni]\nBand=MasterData1\nRect=65,0,25,4\nText=6,78\nFrame=left,top,right\nAlign=right\n"
        "[Memo Note]\nBand=MasterData1\nRect=0,5,90,4\nText=примечание\nFrame=all\n");
    Variables vars;
    Report r(vars);
    r.setTemplate(Template::parse(tpl, QStringLiteral("row.rpt")));
    r.onManualBuild = [&](Report &rep) {
        rep.variables().insert(QStringLiteral("fio"), name);
        rep.showBand(QStringLiteral("MasterData1"));
    };
    const auto prep = r.prepare();
    const PreparedBand &band = prep->pages[0].bands[0];
    // Places by object name, so the comparisons do not depend on the order of the objects in the
    // band.
    QHash<QString, QRectF> at;
    for (const PreparedObject &o : band.objects)
        at.insert(o.name, o.rect);
    const QRectF fio = at.value(QStringLiteral("Fio"));
    // 8 mm is twice the template's height: only a name that really wrapped gets past it, so this
    // also confirms that the row tests what its title says.
    QCOMPARE(fio.height() > 8, wraps);
    // These cells do not stretch by themselves; they follow the tallest one in their line. The
    // vertical rule is included, as it would otherwise end in the middle of the row.
    for (const char *cell : {"No", "Debt", "Rule", "Peni"}) {
        const QRectF rc = at.value(QString::fromLatin1(cell));
        QVERIFY2(qAbs(rc.top() - fio.top()) < 1e-9, cell);
        QVERIFY2(qAbs(rc.bottom() - fio.bottom()) < 1e-9,
                 qPrintable(QStringLiteral("%1 ends at %2, the name at %3").arg(cell).arg(rc.bottom()).arg(fio.bottom())));
    }
    const QRectF note = at.value(QStringLiteral("Note"));
    QCOMPARE(note.height(), 4.0);
    // The template leaves 1 mm between the row and the note. The cells take it in, so the two
    // frames meet without a gap, with the short name as well.
    QCOMPARE(note.top(), fio.bottom());
    QStringList faults;
    for (const LayoutFault &f : checkPrepared(*prep))
        faults << f.toString();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestReportEngine::objectsUnderAStretchingTextMoveDown()
{
    // Long reaches from 1 to 7 mm and Under starts at 8, with Beside on the same level but off to
    // the side. The second band shows whether the growth is passed on to what follows.
    const QString text = QStringLiteral(
        "[Band B]\nType=Band\nHeight=14\n"
        "[Memo Long]\nBand=B\nRect=0,1,100,6\nText=[on2]\nStretch=1\nWordWrap=1\n"
        "[Memo Under]\nBand=B\nRect=0,8,100,6\nText=Справка выдана для предъявления\n"
        "[Memo Beside]\nBand=B\nRect=120,8,40,6\nText=сбоку\n"
        "[Band After]\nType=Band\nHeight=5\n"
        "[Memo Next]\nBand=After\nRect=0,0,100,5\nText=дальше\n");
    Variables vars;
    Report r(vars);
    r.setTemplate(Template::parse(text, QStringLiteral("s.rpt")));
    QString history;
    // Twelve sentences, too much for one line of 100 mm, so the text has to wrap many times.
    for (int i = 0; i < 12; ++i)
        history += QStringLiteral("История замены фамилии, имени и отчества, строка %1. ").arg(i);
    r.onManualBuild = [&](Report &rep) {
        rep.variables().insert(QStringLiteral("on2"), history);
        rep.showBand(QStringLiteral("B"));
        rep.showBand(QStringLiteral("After"));
    };
    const auto prep = r.prepare();
    const PreparedBand &b = prep->pages[0].bands[0];
    // The place of an object by its name; a name that is missing gives an empty rectangle, which
    // the height check below would catch for Long.
    auto find = [&](const QString &name) {
        for (const PreparedObject &o : b.objects)
            if (o.name == name)
                return o.rect;
        return QRectF();
    };
    const QRectF lng = find(QStringLiteral("Long")), under = find(QStringLiteral("Under")),
                 beside = find(QStringLiteral("Beside"));
    QVERIFY2(lng.height() > 20, qPrintable(QString::number(lng.height())));
    // Moved down by what the text grew; the text reaches down to it.
    QCOMPARE(qRound((under.top() - b.rect.top()) * 100), qRound((8 + lng.height() - 7) * 100));
    // With a text 30 mm tall the check above expects Under at 8 + 30 - 7 = 31 mm, which is Long's
    // top of 1 plus its 30 mm: the two edges meet. Both checks compare whole hundredths of a
    // millimetre, so rounding in the added positions does not matter.
    QCOMPARE(qRound(lng.bottom() * 100), qRound(under.top() * 100));
    QCOMPARE(under.height(), 6.0);
    // What stands lower beside it moves as well: the lines below stay lines.
    QCOMPARE(beside.top(), under.top());
    // The band must contain what was pushed down, and the next band starts below it; otherwise the
    // moved text would be printed over.
    QVERIFY(b.rect.bottom() >= under.bottom() - 1e-9);
    QVERIFY(prep->pages[0].bands[1].rect.top() >= under.bottom() - 1e-9);
    QVERIFY(checkPrepared(*prep).isEmpty());

    // A short text leaves everything where the template has it.
    r.onManualBuild = [&](Report &rep) {
        rep.variables().insert(QStringLiteral("on2"), QStringLiteral("коротко"));
        rep.showBand(QStringLiteral("B"));
    };
    // The same report is prepared a second time with another handler. The growth of the first
    // build must not have stayed in the template, or the band would be taller than 14 mm here.
    const auto plain = r.prepare();
    QCOMPARE(plain->pages[0].bands[0].rect.height(), 14.0);
    QCOMPARE(plain->pages[0].bands[0].objects[1].rect.top(), plain->pages[0].bands[0].rect.top() + 8);
}

void TestReportEngine::code128Symbols()
{
    // The table holds every 11-module symbol once: three bars and three
    // spaces of 1 to 4 modules, the bars adding up to an even number. The stop
    // pattern's first six widths and their reverse are the two left over.
    QSet<QString> all;
    for (int a = 1; a <= 4; ++a)
        for (int b = 1; b <= 4; ++b)
            for (int c = 1; c <= 4; ++c)
                for (int d = 1; d <= 4; ++d)
                    for (int e = 1; e <= 4; ++e) {
                        // The sixth width follows from the other five, since a symbol is 11
                        // modules wide. With 1, 1, 1, 1 and 4 it would be 3; the loop keeps it
                        // only if it lies between 1 and 4 and the bars, widths one, three and
                        // five, add up to an even number.
                        const int f = 11 - a - b - c - d - e;
                        if (f >= 1 && f <= 4 && (a + c + e) % 2 == 0)
                            all.insert(QStringLiteral("%1%2%3%4%5%6").arg(a).arg(b).arg(c).arg(d).arg(e).arg(f));
                    }
    QCOMPARE(all.size(), 108);
    QSet<QString> table;
    for (int v = 0; v <= 105; ++v)
        table.insert(code128::pattern(v));
    // A set drops repeats, so a size of 106 proves that no two values share a pattern. Comparing
    // with all the valid patterns then also rules out a mistyped width.
    QCOMPARE(table.size(), 106);
    table.insert(code128::pattern(106).left(6));
    // The stop pattern 2331112 read backwards is 2111332, and these are its first six widths. As a
    // data symbol it would look like the stop to a scanner moving the other way.
    table.insert(QStringLiteral("211133"));
    QCOMPARE(table, all);
    QCOMPARE(code128::pattern(106), QStringLiteral("2331112"));

    // Start, data, check value (start + sum of value * position, mod 103), stop.
    QCOMPARE(*code128::encode(QStringLiteral("12")), (QList<int>{105, 12, 14, 106}));
    // Letters and single digits use their character code less 32: A is 33 and 1 is 17. The check
    // value is 104 + 33 * 1 + 17 * 2 = 171, and 171 mod 103 = 68.
    QCOMPARE(*code128::encode(QStringLiteral("A1")), (QList<int>{104, 33, 17, 68, 106}));
    // Digits are packed in pairs, 12, 34 and 56; the odd 7 needs the switch 100 to the other set,
    // where it is 23. The switch counts as a position too: 105 + 12 + 68 + 168 + 400 + 115 = 868,
    // and 868 mod 103 = 44.
    QCOMPARE(*code128::encode(QStringLiteral("1234567")), (QList<int>{105, 12, 34, 56, 100, 23, 44, 106}));
    // encode returns nothing for an empty text or for letters the code has no symbol for, so a
    // caller has to test the result before using it, which the comparisons above skip for inputs
    // known to work.
    QVERIFY(!code128::encode(QString()));
    QVERIFY(!code128::encode(QStringLiteral("счет")));
}

void TestReportEngine::barcodesAreDrawnAsBars()
{
    // The payment document's code: period, slices, amount and account in digits.
    const QString data = QStringLiteral("0208000001234500000000420000012345");
    const QString text = QStringLiteral("[Band B]\nType=ReportTitle\nHeight=20\n"
                                        "[Barcode Code]\nBand=B\nRect=0,0,120,15\nText=[code128]\n");
    Variables vars;
    vars.insert(QStringLiteral("code128"), data);
    Report r(vars);
    r.setTemplate(Template::parse(text, QStringLiteral("b.rpt")));
    r.onManualBuild = [](Report &rep) { rep.showBand(QStringLiteral("B")); };
    const auto prep = r.prepare();
    QCOMPARE(prep->pages[0].bands[0].objects[0].text, data);

    // Read the bars back from a drawn page: runs of dark and light pixels.
    const double k = 20; // 0.05 mm a pixel
    // The image covers the full width of the page but only its top 40 mm, 4200 by 800 pixels. The
    // code lies between 10 and 25 mm, so it is inside.
    QImage img(int(210 * k), int(40 * k), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The painter lives in a block of its own, so it has finished with the image before the
        // pixels are read.
        QPainter p(&img);
        paintPage(p, *prep, 0, k);
    }
    const int y = int(15 * k); // through the middle of the bars (top margin 10 mm)
    // Grey pixels at the edge of a bar are counted to the nearer side, so an edge is off by a
    // pixel at the most.
    auto isDark = [&](int x) { return qGray(img.pixel(x, y)) < 128; };
    // The white to the left and right of the symbol is cut off, so the first and last runs are
    // bars. If nothing was drawn, no run remains and the comparison of the counts fails.
    int first = 0, last = img.width() - 1;
    while (first < img.width() && !isDark(first))
        ++first;
    while (last > first && !isDark(last))
        --last;
    QList<int> runs;
    // Each pass measures one run of equal pixels and goes on where it ended. The runs alternate
    // between bar and space, beginning with a bar, just as the expected widths do.
    for (int x = first; x <= last;) {
        const bool d = isDark(x);
        int n = 0;
        while (x <= last && isDark(x) == d) {
            ++n;
            ++x;
        }
        runs.append(n);
    }
    const QList<int> expected = code128::widths(*code128::encode(data));
    QCOMPARE(runs.size(), expected.size());
    // The 120 mm box is divided among the symbol's modules and 20 more. The 34 digits make 17
    // pairs; with start and check value that is 19 symbols of 11 modules, and the stop adds 13,
    // 222 in all. So 242 modules share 2400 pixels, about 9.9 each.
    int modules = 20;
    for (int w : expected)
        modules += w;
    const double module = 120 * k / modules;
    // Widths are whole numbers of modules, so an error below half a module cannot turn one width
    // into another.
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(qAbs(runs[i] / module - expected[i]) < 0.5,
                 qPrintable(QStringLiteral("run %1: %2 px, expected %3 modules").arg(i).arg(runs[i]).arg(expected[i])));
}

// Plain texts are drawn in runs of one font and colour; whatever is painted
// after a text still covers it, and a text still lies on a fill painted
// before it.
void TestReportEngine::textsKeepTheOrderOfPainting()
{
    // Hidden and Shown have the same font and colour and may be drawn in one run. Cover lies
    // exactly over Hidden but comes after both, so the run has to be drawn before Cover's fill.
    const QString text = QStringLiteral(
        "[Band B]\nType=ReportTitle\nHeight=20\n"
        "[Memo Hidden]\nBand=B\nRect=0,0,40,8\nText=ЖЖЖЖ\nColor=#ff0000\n"
        "[Memo Shown]\nBand=B\nRect=50,0,40,8\nText=ЖЖЖЖ\nColor=#ff0000\n"
        "[Memo Cover]\nBand=B\nRect=0,0,40,8\nText=\nFill=#000000\n"
        "[Memo OnFill]\nBand=B\nRect=100,0,40,8\nText=ЖЖЖЖ\nColor=#0000ff\nFill=#ffff00\n");
    Variables vars;
    Report r(vars);
    r.setTemplate(Template::parse(text, QStringLiteral("o.rpt")));
    r.onManualBuild = [](Report &rep) { rep.showBand(QStringLiteral("B")); };
    const auto prep = r.prepare();
    const double k = 10;
    QImage img(int(210 * k), int(40 * k), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // As the painter must be done before the pixels are counted, it is closed with this block.
        QPainter p(&img);
        paintPage(p, *prep, 0, k);
    }
    // Pixels of a colour within an object's box (10 mm margins).
    auto count = [&](double left, auto isColour) {
        // Counts over a box of 40 by 8 mm, which is 400 by 80 pixels here. The ten added to each
        // edge is the page margin, because the template's places start inside it.
        int n = 0;
        for (int y = int(10 * k); y < int(18 * k); ++y)
            for (int x = int((10 + left) * k); x < int((10 + left + 40) * k); ++x)
                n += isColour(QColor(img.pixel(x, y))) ? 1 : 0;
        return n;
    };
    // Wide bounds, as the edges of letters are blended with what lies behind them; a pure colour
    // would miss most pixels of thin strokes.
    auto red = [](const QColor &c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; };
    auto blue = [](const QColor &c) { return c.blue() > 150 && c.red() < 100 && c.green() < 100; };
    auto yellow = [](const QColor &c) { return c.red() > 200 && c.green() > 200 && c.blue() < 100; };
    QCOMPARE(count(0, red), 0);    // the fill painted after the text covers it
    QVERIFY(count(50, red) > 50);  // the same run's other text is drawn
    QVERIFY(count(100, blue) > 50); // a text on its own fill lies over it
    // The fill still shows between the letters, so the text was drawn over it and the order was
    // not the other way round.
    QVERIFY(count(100, yellow) > 50);
}

void TestReportEngine::pdfHoldsTheTextsInOrder()
{
    QTemporaryDir dir;
    const RecordsDataSource rows = makeRows(200);
    Variables vars;
    vars.insert(QStringLiteral("period"), QStringLiteral("Март 2008"));
    Report r(vars);
    r.setTemplate(listTemplate());
    r.setDataSource(QStringLiteral("rows"), &rows);
    const auto prep = r.prepare();
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    QString error;
    QVERIFY2(exportPdf(*prep, pdf, &error), qPrintable(error));
    const QString text = pdfText(pdf);
    // The heading must be found exactly once for each page; one page missing from the PDF or
    // printed twice changes the count.
    QCOMPARE(text.count(QStringLiteral("Список оплат за Март 2008")), prep->pageCount());
    // Rows 1, 38, 75, 112, 149 and 186 are looked for, spread over the pages. The blank after the
    // number keeps row 1 from being found in row 10 or 100.
    QStringList expected;
    for (int i = 1; i <= 200; i += 37)
        expected << QStringLiteral("Плательщик %1 ").arg(i);
    expected << QStringLiteral("Итого: ");
    QVERIFY(inOrder(text, expected));
    // Both places get the page count, so this is the text of the last page.
    QVERIFY(text.contains(QStringLiteral("Лист %1 из %1").arg(prep->pageCount())));

    // An unwritable path is told, not ignored.
    QVERIFY(!exportPdf(*prep, dir.filePath(QStringLiteral("no/such/folder/x.pdf")), &error));
    // The caller has only this text to show to the user, so a failure must fill it.
    QVERIFY(!error.isEmpty());
}

void TestReportEngine::printGoesThroughThePrinter()
{
    QTemporaryDir dir;
    const RecordsDataSource rows = makeRows(60);
    Variables vars;
    Report r(vars);
    r.setTemplate(listTemplate());
    r.setDataSource(QStringLiteral("rows"), &rows);
    const auto prep = r.prepare();
    // Needed for choosing a page below: the first page holds 42 of the 60 rows, the second the
    // other 18.
    QVERIFY(prep->pageCount() >= 2);
    const QString out = dir.filePath(QStringLiteral("printed.pdf"));
    bool asked = false;
    // The hook takes the place of the print dialog and sets the printer as a user would: into a
    // file, and only page 2. Printer pages count from 1. Returning true means that printing goes
    // ahead.
    setPrintDialogHook([&](QPrinter &printer) {
        asked = true;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 2);
        return true;
    });
    QVERIFY(printWithDialog(*prep));
    // The hook outlives this call and refers to local variables of the test, so it has to be taken
    // away before they are gone.
    setPrintDialogHook(nullptr);
    QVERIFY(asked);
    const QString text = pdfText(out);
    // The page keeps its number from the whole report: printing a part does not number the pages
    // anew. The second check shows that the range was respected.
    QVERIFY2(text.contains(QStringLiteral("Лист 2 из")), qPrintable(text.left(500)));
    QVERIFY(!text.contains(QStringLiteral("Лист 1 из")));
}

void TestReportEngine::savedPreparedReportOpensAgain()
{
    QTemporaryDir dir;
    const RecordsDataSource rows = makeRows(50);
    Variables vars;
    Report r(vars);
    r.setTemplate(listTemplate());
    r.setDataSource(QStringLiteral("rows"), &rows);
    const auto prep = r.prepare();
    const QString path = dir.filePath(QStringLiteral("saved.rpp"));
    QVERIFY(prep->save(path));
    QString error;
    // Null when the file cannot be used, with the reason in error.
    const auto back = PreparedReport::load(path, &error);
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(back->pageCount(), prep->pageCount());
    QCOMPARE(back->bandNames(), prep->bandNames());
    QCOMPARE(back->texts(), prep->texts());
    QCOMPARE(back->styles, prep->styles);
    // Band 2 is the first data row and object 1 its name. Tags do not show in the texts compared
    // above, so a tag lost in saving would go unnoticed without this.
    QCOMPARE(back->pages[0].bands[2].objects[1].tag, prep->pages[0].bands[2].objects[1].tag);
    // 50 rows go over to a second page, so the place of a band there can be compared as well.
    QCOMPARE(back->pages[1].bands[1].rect, prep->pages[1].bands[1].rect);

    QFile junk(dir.filePath(QStringLiteral("junk.rpp")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // Well-formed JSON but without a single page: being readable is not enough, and the error
    // names the file.
    junk.write("{\"pages\": []}");
    junk.close();
    QVERIFY(!PreparedReport::load(junk.fileName(), &error));
    QVERIFY(error.contains(QStringLiteral("junk.rpp")));
}

void TestReportEngine::previewDoesNotBlockAndFreesTheReport()
{
    QWidget main;
    main.show();
    const RecordsDataSource rows = makeRows(100);
    Variables vars;
    Report r(vars);
    r.setTemplate(listTemplate());
    r.setDataSource(QStringLiteral("rows"), &rows);
    // A weak pointer sees whether the report still exists without keeping it alive itself.
    std::weak_ptr<const PreparedReport> handle;
    QPointer<PreviewWindow> preview;
    {
        // The block's pointer is moved into the preview, so afterwards the window is the one that
        // keeps the report alive. A second owner left here would spoil the last check of this
        // test.
        auto prep = r.prepare();
        handle = prep;
        preview = showPreview(std::move(prep), QString(), &main);
    }
    // showPreview returned at once, with the preview up and nothing modal.
    QVERIFY(preview && preview->isVisible());
    QVERIFY(preview->isWindow());
    // A modal window would block the main one; the click below then checks the same from the
    // user's side.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(!handle.expired());
    // The main window still takes input.
    auto *b = new QPushButton(QStringLiteral("ещё"), &main);
    int clicks = 0;
    connect(b, &QPushButton::clicked, [&] { ++clicks; });
    b->show();
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(clicks, 1);

    QTest::mouseClick(preview->closeButton, Qt::LeftButton);
    // The window is destroyed by the event loop some time after the click, so the test waits until
    // the QPointer turns null. Only then can the report be expected to be gone.
    QTRY_VERIFY(preview.isNull());
    QVERIFY(handle.expired());
}

void TestReportEngine::previewNavigatesAndHandsBackClicks()
{
    const RecordsDataSource rows = makeRows(100);
    Variables vars;
    Report r(vars);
    r.setTemplate(listTemplate());
    r.setDataSource(QStringLiteral("rows"), &rows);
    auto prep = r.prepare();
    const int pages = prep->pageCount();
    QVERIFY(pages >= 3);
    QPointer<PreviewWindow> w = showPreview(prep);
    // Gives up the test's own share, so everything below relies on the window keeping the report.
    prep.reset();
    QCOMPARE(w->currentPage(), 0);
    QVERIFY(!w->prevButton->isEnabled());
    QTest::mouseClick(w->nextButton, Qt::LeftButton);
    QCOMPARE(w->currentPage(), 1);
    // Pages count from 0 in the code and from 1 in the field the user sees, so page 1 is shown as
    // 2.
    QCOMPARE(w->pageSpin->value(), 2);
    QTest::mouseClick(w->lastButton, Qt::LeftButton);
    QCOMPARE(w->currentPage(), pages - 1);
    QVERIFY(!w->nextButton->isEnabled());
    // The keyboard moves by the same steps as the buttons, here back by one from the last page.
    QTest::keyClick(w, Qt::Key_PageUp);
    QCOMPARE(w->currentPage(), pages - 2);
    w->pageSpin->setValue(1);
    QCOMPARE(w->currentPage(), 0);
    const QSize before = w->pageView->size();
    w->zoomBox->setCurrentIndex(w->zoomBox->findText(QStringLiteral("200%")));
    // A little less than double is asked for, since the view may have a border that does not grow
    // with the zoom.
    QVERIFY(w->pageView->width() > before.width() * 1.8);

    // Find goes to the next page with the text, and round to the first.
    w->findEdit->setText(QStringLiteral("плательщик 60"));
    QTest::mouseClick(w->findButton, Qt::LeftButton);
    // Letter case is ignored in the search. The first page holds 42 rows, so row 60 cannot be on
    // it, and a search that stayed where it was would fail here.
    const int pageOf60 = w->currentPage();
    QVERIFY(pageOf60 > 0);
    QStringList onPage;
    for (const PreparedBand &b : w->report().pages[pageOf60].bands)
        for (const PreparedObject &o : b.objects)
            onPage << o.text;
    QVERIFY(onPage.contains(QStringLiteral("Плательщик 60")));
    {
        // While this object lives, message boxes are recorded by it and do not wait for a user. A
        // search without a hit must show exactly one and leave the page where it is.
        msg::Script boxes;
        w->findEdit->setText(QStringLiteral("нет такого"));
        QTest::mouseClick(w->findButton, Qt::LeftButton);
        QCOMPARE(w->currentPage(), pageOf60);
        QCOMPARE(boxes.shown().size(), 1);
    }
    // Back to the first page, because the click below is aimed at a row there and needs that page
    // to be on view.
    w->setPage(0);

    // A click on a payer's name hands back its band, name and key.
    ClickInfo got;
    w->onObjectClick = [&](const ClickInfo &c) { got = c; };
    const PreparedBand &row = w->report().pages[0].bands[3]; // header, column header, row 1, row 2
    const PreparedObject &name = row.objects[1];
    // Turns the middle of the name from millimetres on the page into view pixels: times the
    // current scale, then shifted by 10 pixels. Taking the scale from the view keeps this right at
    // 200%.
    const double k = w->pageView->unitsPerMm();
    const QPoint at(int(10 + name.rect.center().x() * k), int(10 + name.rect.center().y() * k));
    QTest::mouseClick(w->pageView, Qt::LeftButton, {}, at);
    QCOMPARE(got.band, QStringLiteral("MasterData1"));
    QCOMPARE(got.object, QStringLiteral("Name"));
    // The tag is what lets the receiver find the record behind the text that was clicked; for row
    // 2 it is NPP, so 2.
    QCOMPARE(got.tag, QStringLiteral("2"));
    QCOMPARE(got.text, QStringLiteral("Плательщик 2"));

    // Export through the dialog: cancelled does nothing, a path writes the file.
    QTemporaryDir dir;
    {
        filechoice::Script files;
        files.answer(QString());
        // Given without a suffix, to show that the window adds .pdf by itself. The answers are
        // used in the order they were given, so this one belongs to the second click.
        files.answer(dir.filePath(QStringLiteral("out")));
        w->defaultFolder = dir.path();
        QTest::mouseClick(w->pdfButton, Qt::LeftButton);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.pdf"))));
        QTest::mouseClick(w->pdfButton, Qt::LeftButton);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("out.pdf"))));
        QCOMPARE(files.requests().size(), 2);
        // The dialog opens in the folder the window was told, even on the request that was then
        // cancelled.
        QCOMPARE(files.requests()[0].folder, dir.path());
    }
    // Saved from the preview and opened again in it.
    {
        filechoice::Script files;
        files.answer(dir.filePath(QStringLiteral("kept")));
        QTest::mouseClick(w->saveButton, Qt::LeftButton);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("kept.rpp"))));
        const QStringList texts = w->report().texts();
        // Moved away from the start, so that the return to page 0 after opening can be told from a
        // page that never changed.
        w->setPage(2);
        files.answer(dir.filePath(QStringLiteral("kept.rpp")));
        QTest::mouseClick(w->openButton, Qt::LeftButton);
        QCOMPARE(w->currentPage(), 0);
        QCOMPARE(w->report().texts(), texts);
        // A PDF is no prepared report. The attempt is told to the user in one message, and the
        // window keeps the report it had, which the last comparison confirms.
        msg::Script boxes;
        QVERIFY(!w->openSaved(dir.filePath(QStringLiteral("out.pdf"))));
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(w->report().texts(), texts);
    }
    w->close();
    // Closing also destroys the window, again by way of the event loop; waiting here keeps it from
    // outliving the test.
    QTRY_VERIFY(w.isNull());
}

// Starts a full QApplication, which the preview's widgets need.
QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
