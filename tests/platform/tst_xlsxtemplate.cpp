// Filling a copy of a workbook template: cells rewritten in place with their
// styles, other cells, merged ranges and parts unchanged, bad templates told.
#include "platform/xlsxfile.h"
#include "workbookread.h"
#include "platform/xlsxtemplate.h"
#include "waitguard.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every sheet as the spreadsheet reader sees it: its cells (row, column,
// value, type, bold, framed) and its merged ranges.
QJsonArray readWorkbook(const QString &path)
{
    // Openpyxl counts rows and columns from 1. A cell with neither value nor style is dropped, but
    // a blank cell with a frame is kept, so a lost style shows up as a missing cell. The script
    // imports nothing itself, so readWorkbookJson has to supply openpyxl, sys and json.
    const QString script =
        QStringLiteral("wb=openpyxl.load_workbook(sys.argv[1])\n"
                       "out=[]\n"
                       "for ws in wb.worksheets:\n"
                       "  cells=[]\n"
                       "  for row in ws.iter_rows():\n"
                       "    for c in row:\n"
                       "      if c.value is None and not c.has_style: continue\n"
                       "      cells.append([c.row,c.column,c.value,c.data_type,bool(c.font.b),"
                       "c.border.left.style or ''])\n"
                       "  out.append({'name':ws.title,'cells':cells,"
                       "'merged':sorted(str(r) for r in ws.merged_cells.ranges)})\n"
                       "print(json.dumps(out,ensure_ascii=False,default=str))\n");
    // A document that is not a JSON array turns into an empty array here, so such a result shows
    // up in the caller's check on the number of sheets.
    return testsupport::readWorkbookJson(script, path).array();
}

// The cell (row, column) of a read sheet, or an empty array.
QJsonArray cellOf(const QJsonObject &sheet, int row, int col)
{
    // Within each cell array the indexes are fixed by the script: 0 row, 1 column, 2 value, 3
    // type, 4 bold, 5 left border style. The tests below pick fields by these numbers, so both
    // must change together.
    for (const auto &c : sheet.value(QStringLiteral("cells")).toArray()) {
        const QJsonArray a = c.toArray();
        if (a.at(0).toInt() == row && a.at(1).toInt() == col)
            return a;
    }
    // Reading any index of an empty array gives an undefined value, which converts to an empty
    // string, 0 or false. A missing cell therefore fails a comparison without a crash, but only
    // while the expected value is itself not empty, 0 or false.
    return {};
}

} // namespace

// Qt Test runs initTestCase before the other slots, and it builds one template workbook in a
// temporary directory that is removed with the object. Tests save their results under other names
// there, so the template stays as built. The other cases work on XML literals or on files they
// make themselves.
class XlsxTemplateTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Set once in initTestCase and only read afterwards.
    QString templatePath;

private slots:
    void initTestCase();
    void cellReferences();
    void fillKeepsTheRest();
    void rewriteHandlesOtherWriters();
    void recalculationOnLoad();
    // Qt Test pairs this with pageSetupFitsTheWidth by the _data suffix and runs that test once
    // per row, so the two names must stay matched.
    void pageSetupFitsTheWidth_data();
    void pageSetupFitsTheWidth();
    void badTemplatesAreTold();
};

void XlsxTemplateTest::initTestCase()
{
    QVERIFY(dir.isValid());
    templatePath = dir.filePath(QStringLiteral("form.xlsx"));
    // The writer counts rows and columns from 0, while the template code counts from 1: (4, 2)
    // here is C5 and becomes {5, 3} in fillKeepsTheRest.
    XlsxFile f(templatePath);
    XlsxFile::Style framed;
    framed.border = true;
    XlsxFile::Style title;
    title.bold = true;
    title.centre = true;
    f.addSheet(QStringLiteral("Титул"));
    // Rows 0 to 1 and columns 0 to 5 give the range A1:F2, which the fill test expects to find
    // again.
    f.mergeRange(0, 0, 1, 5, QStringLiteral("ФОРМА"), title);
    f.writeStyled(4, 2, QStringLiteral("было"), framed); // C5
    f.writeStyled(4, 6, QString(), framed);              // G5, blank but framed
    f.writeText(4, 9, QStringLiteral("справа"));         // J5
    // Leaves a gap after row 5, so row 10 is the last row of the sheet and a fill of row 24 has to
    // append.
    f.writeText(9, 0, QStringLiteral("строка 10"));
    f.addSheet(QStringLiteral("Данные"));
    f.writeText(0, 0, QStringLiteral("шапка"));
    // A sheet without any cells, so that filling it has to create its first row.
    f.addSheet(QStringLiteral("Пустой"));
    QVERIFY(f.close());
}

void XlsxTemplateTest::cellReferences()
{
    // Letters act as digits from 1 to 26 with no zero. Z is 26, the last single letter; 127 = 4 *
    // 26 + 23 gives D and W; 157 = 6 * 26 + 1 gives F and A.
    QCOMPARE(xlsx::cellRef(1, 1), QStringLiteral("A1"));
    QCOMPARE(xlsx::cellRef(9, 26), QStringLiteral("Z9"));
    QCOMPARE(xlsx::cellRef(24, 127), QStringLiteral("DW24"));
    QCOMPARE(xlsx::cellRef(3, 157), QStringLiteral("FA3"));
    int r = 0, c = 0;
    QVERIFY(xlsx::parseCellRef(QStringLiteral("DW24"), &r, &c));
    QCOMPARE(r, 24);
    QCOMPARE(c, 127);
    // A reference needs letters before its digits, and its row must be at least 1.
    QVERIFY(!xlsx::parseCellRef(QStringLiteral("24"), &r, &c));
    QVERIFY(!xlsx::parseCellRef(QStringLiteral("A0"), &r, &c));
}

void XlsxTemplateTest::fillKeepsTheRest()
{
    xlsx::Template t;
    QVERIFY2(t.open(templatePath), qPrintable(t.error()));
    QCOMPARE(t.sheetNames(), (QStringList{QStringLiteral("Титул"), QStringLiteral("Данные"), QStringLiteral("Пустой")}));
    // Taken before any cell is set, to prove later that filling reuses the template's styles and
    // adds none.
    const QByteArray stylesBefore = t.part(QStringLiteral("xl/styles.xml"));

    xlsx::SheetCells one;
    // Keys are {row, column}, from 1. The markup characters and quotes must be escaped in the XML
    // and come back unchanged from the reader.
    one.insert({5, 3}, xlsx::CellValue::ofText(QStringLiteral("стало <&> \"x\"")));   // replaces a framed cell
    one.insert({5, 7}, xlsx::CellValue::ofNumber(1234.57));                          // the blank framed cell
    // Column E has no cell in the template and lies between C5 and G5, so it must be inserted in
    // column order.
    one.insert({5, 5}, xlsx::CellValue::ofInteger(42));                              // between two cells
    // Given as text, so the leading zero survives; as a number it would be read back as 123.
    one.insert({3, 1}, xlsx::CellValue::ofText(QStringLiteral("0123")));             // a new row before
    one.insert({24, 127}, xlsx::CellValue::ofText(QStringLiteral("45000000")));      // a new row at the end
    QVERIFY2(t.setCells(1, one), qPrintable(t.error()));
    xlsx::SheetCells three;
    three.insert({2, 2}, xlsx::CellValue::ofNumber(-0.5));
    QVERIFY2(t.setCells(3, three), qPrintable(t.error()));
    // Sheets are numbered from 1 and the book has three. The refused call must leave the earlier
    // changes in place, since the same object is saved next.
    QVERIFY(!t.setCells(4, three));
    QVERIFY(t.error().contains(QStringLiteral("нет листа 4")));

    const QString out = dir.filePath(QStringLiteral("filled.xlsx"));
    QVERIFY2(t.save(out), qPrintable(t.error()));

    xlsx::Template back;
    QVERIFY(back.open(out));
    QCOMPARE(back.part(QStringLiteral("xl/styles.xml")), stylesBefore);
    // Sheet 2 received no cells, so its part must come back byte for byte.
    QCOMPARE(back.part(QStringLiteral("xl/worksheets/sheet2.xml")), t.part(QStringLiteral("xl/worksheets/sheet2.xml")));

    // Reading with an independent library checks that the result is a workbook other programs
    // accept, not just one this code can reopen.
    const QJsonArray book = readWorkbook(out);
    QCOMPARE(book.size(), 3);
    const QJsonObject s1 = book.at(0).toObject();
    QCOMPARE(s1.value(QStringLiteral("merged")).toArray(), QJsonArray{QStringLiteral("A1:F2")});
    QCOMPARE(cellOf(s1, 1, 1).at(2).toString(), QStringLiteral("ФОРМА"));
    QVERIFY(cellOf(s1, 1, 1).at(4).toBool());
    // The replaced cells: value, type, and the template's frame.
    QCOMPARE(cellOf(s1, 5, 3).at(2).toString(), QStringLiteral("стало <&> \"x\""));
    QCOMPARE(cellOf(s1, 5, 3).at(3).toString(), QStringLiteral("s"));
    QCOMPARE(cellOf(s1, 5, 3).at(5).toString(), QStringLiteral("thin"));
    QCOMPARE(cellOf(s1, 5, 7).at(2).toDouble(), 1234.57);
    QCOMPARE(cellOf(s1, 5, 7).at(3).toString(), QStringLiteral("n"));
    QCOMPARE(cellOf(s1, 5, 7).at(5).toString(), QStringLiteral("thin"));
    QCOMPARE(cellOf(s1, 5, 5).at(2).toInt(), 42);
    QCOMPARE(cellOf(s1, 5, 10).at(2).toString(), QStringLiteral("справа"));
    QCOMPARE(cellOf(s1, 10, 1).at(2).toString(), QStringLiteral("строка 10"));
    QCOMPARE(cellOf(s1, 3, 1).at(2).toString(), QStringLiteral("0123"));
    QCOMPARE(cellOf(s1, 3, 1).at(3).toString(), QStringLiteral("s"));
    QCOMPARE(cellOf(s1, 24, 127).at(2).toString(), QStringLiteral("45000000"));
    const QJsonObject s2 = book.at(1).toObject();
    QCOMPARE(cellOf(s2, 1, 1).at(2).toString(), QStringLiteral("шапка"));
    const QJsonObject s3 = book.at(2).toObject();
    QCOMPARE(cellOf(s3, 2, 2).at(2).toDouble(), -0.5);
}

void XlsxTemplateTest::rewriteHandlesOtherWriters()
{
    // A prefixed namespace, rows and cells without references, a self-closing
    // row, a row style, text before the rewritten cells.
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<x:cols><x:col min=\"4\" max=\"6\" style=\"7\"/></x:cols>"
        "<x:sheetData>"
        "<x:row><x:c t=\"inlineStr\"><x:is><x:t>Ёжик ✓</x:t></x:is></x:c><x:c s=\"3\"><x:v>1</x:v></x:c></x:row>"
        "<x:row r=\"3\" s=\"9\" customFormat=\"1\" spans=\"1:2\"/>"
        "</x:sheetData></x:worksheet>";
    // The keys need not be inserted in sheet order; row 3 is given before row 2 here.
    xlsx::SheetCells cells;
    // The first row and its cells carry no references, so positions come from counting: the second
    // cell is B1. It keeps style 3 and gains its reference, while the first cell is left exactly
    // as it was.
    cells.insert({1, 2}, xlsx::CellValue::ofInteger(5));
    cells.insert({3, 2}, xlsx::CellValue::ofText(QStringLiteral("в строке")));
    // Row 2 does not exist and must be created between rows 1 and 3. Column 5 falls in the 4 to 6
    // column range, so the new cell takes that range's style 7.
    cells.insert({2, 5}, xlsx::CellValue::ofNumber(0.25));
    QByteArray out;
    QString error;
    QVERIFY2(xlsx::rewriteSheet(xml, cells, &out, &error), qPrintable(error));
    const QString s = QString::fromUtf8(out);
    QVERIFY2(s.contains(QStringLiteral("<x:t>Ёжик ✓</x:t></x:is></x:c><x:c r=\"B1\" s=\"3\"><x:v>5</x:v></x:c></x:row>")),
             qPrintable(s));
    // The self-closing row 3 is opened to hold B3, which takes the row's style 9. The spans
    // attribute is dropped, while the other row attributes stay.
    QVERIFY2(s.contains(QStringLiteral("<x:row r=\"2\"><x:c r=\"E2\" s=\"7\"><x:v>0.25</x:v></x:c></x:row>"
                                       "<x:row r=\"3\" s=\"9\" customFormat=\"1\"><x:c r=\"B3\" s=\"9\" t=\"inlineStr\">")),
             qPrintable(s));
    QVERIFY(s.endsWith(QStringLiteral("</x:row></x:sheetData></x:worksheet>")));

    // A wrong root element and XML that breaks off must both be refused.
    QVERIFY(!xlsx::rewriteSheet("<workbook/>", cells, &out, &error));
    QVERIFY(!xlsx::rewriteSheet("<worksheet><sheetData>", cells, &out, &error));
    // An empty sheet gets its rows.
    QVERIFY(xlsx::rewriteSheet("<worksheet><sheetData/></worksheet>", cells, &out, &error));
    QVERIFY(out.startsWith("<worksheet><sheetData><row r=\"1\">"));
}

void XlsxTemplateTest::recalculationOnLoad()
{
    // An existing calcPr keeps its other attributes and only gains the flag.
    QCOMPARE(xlsx::withRecalculationOnLoad("<workbook><sheets><sheet/></sheets><calcPr calcId=\"1\"/></workbook>"),
             QByteArray("<workbook><sheets><sheet/></sheets><calcPr calcId=\"1\" fullCalcOnLoad=\"1\"/></workbook>"));
    // With no calcPr present, one is added after definedNames and before extLst, because the
    // schema fixes the order of these elements.
    QCOMPARE(xlsx::withRecalculationOnLoad("<workbook><sheets><sheet/></sheets><definedNames></definedNames>"
                                           "<extLst/></workbook>"),
             QByteArray("<workbook><sheets><sheet/></sheets><definedNames></definedNames>"
                        "<calcPr fullCalcOnLoad=\"1\"/><extLst/></workbook>"));
    // A flag already set to 0 is changed in place; a second attribute of the same name would make
    // the XML malformed.
    QCOMPARE(xlsx::withRecalculationOnLoad("<workbook><calcPr fullCalcOnLoad=\"0\"></calcPr></workbook>"),
             QByteArray("<workbook><calcPr fullCalcOnLoad=\"1\"></calcPr></workbook>"));
}

// A sheet is given a page setup that prints its whole width on one page
// across: placed where the schema orders it, an old one replaced, the
// sheet's own prefix kept; turned to landscape where the columns are wider
// than a portrait page.
void XlsxTemplateTest::pageSetupFitsTheWidth_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("wide");
    // A fitToHeight of 0 leaves the number of pages downwards open, so only the width is forced
    // onto one page.
    const QByteArray setup = "<pageSetup paperSize=\"9\" orientation=\"landscape\" fitToWidth=\"1\" fitToHeight=\"0\"/>";
    const QByteArray portrait = "<pageSetup paperSize=\"9\" orientation=\"portrait\" fitToWidth=\"1\" fitToHeight=\"0\"/>";
    // Spreadsheet programs apply fitToWidth and fitToHeight only when this sheet property is on,
    // so both elements are needed.
    const QByteArray fit = "<pageSetUpPr fitToPage=\"1\"/>";
    // 140 columns of 2.28 make about 319 character widths, hence landscape. With no sheetPr in the
    // sheet, one is created as the first child.
    QTest::newRow("margins, no properties")
        << QByteArray("<worksheet><dimension ref=\"A1:EJ20\"/><cols><col min=\"1\" max=\"140\" width=\"2.28\"/></cols>"
                      "<sheetData/><pageMargins left=\"0.7\"/></worksheet>")
        << "<worksheet><sheetPr>" + fit + "</sheetPr><dimension ref=\"A1:EJ20\"/><cols><col min=\"1\" max=\"140\" "
           "width=\"2.28\"/></cols><sheetData/><pageMargins left=\"0.7\"/>" + setup + "</worksheet>"
        << true;
    // Three columns of default width stay portrait. The old setup is written with a separate end
    // tag and must go as a whole, and the fit property has to follow outlinePr inside sheetPr.
    QTest::newRow("old setup and a tab colour")
        << QByteArray("<worksheet><sheetPr><tabColor rgb=\"FF00FF00\"/><outlinePr/></sheetPr><dimension ref=\"A1:C9\"/>"
                      "<sheetData/><pageMargins left=\"0.7\"/><pageSetup orientation=\"portrait\" paperSize=\"1\">"
                      "</pageSetup><headerFooter/></worksheet>")
        << "<worksheet><sheetPr><tabColor rgb=\"FF00FF00\"/><outlinePr/>" + fit + "</sheetPr><dimension ref=\"A1:C9\"/>"
           "<sheetData/><pageMargins left=\"0.7\"/>" + portrait + "<headerFooter/></worksheet>"
        << false;
    // No cols element here, so the width comes from the default: A to F is 6 columns of 40, or 240
    // characters. Missing margins are added too, and both new elements must stand before the
    // drawing.
    QTest::newRow("no margins, a drawing, an old fit")
        << QByteArray("<worksheet><sheetPr codeName=\"x\"><pageSetUpPr fitToPage=\"0\"/></sheetPr>"
                      "<sheetFormatPr defaultColWidth=\"40\"/><dimension ref=\"A1:F2\"/><sheetData/><drawing r:id=\"rId1\"/>"
                      "</worksheet>")
        << "<worksheet><sheetPr codeName=\"x\">" + fit + "</sheetPr><sheetFormatPr defaultColWidth=\"40\"/>"
           "<dimension ref=\"A1:F2\"/><sheetData/><pageMargins left=\"0.4\" right=\"0.4\" top=\"0.4\" bottom=\"0.4\" "
           "header=\"0.2\" footer=\"0.2\"/>" + setup + "<drawing r:id=\"rId1\"/></worksheet>"
        << true;
    // Every inserted element must carry the x prefix, or it would fall outside the sheet's
    // namespace. The self-closing sheetPr is opened to take its child.
    QTest::newRow("a prefix of its own")
        << QByteArray("<x:worksheet xmlns:x=\"urn:s\"><x:sheetPr/><x:dimension ref=\"A1:B2\"/><x:sheetData/></x:worksheet>")
        << QByteArray("<x:worksheet xmlns:x=\"urn:s\"><x:sheetPr><x:pageSetUpPr fitToPage=\"1\"/></x:sheetPr>"
                      "<x:dimension ref=\"A1:B2\"/><x:sheetData/><x:pageMargins left=\"0.4\" right=\"0.4\" top=\"0.4\" "
                      "bottom=\"0.4\" header=\"0.2\" footer=\"0.2\"/><x:pageSetup paperSize=\"9\" orientation=\"portrait\" "
                      "fitToWidth=\"1\" fitToHeight=\"0\"/></x:worksheet>")
        << false;
}

void XlsxTemplateTest::pageSetupFitsTheWidth()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QByteArray, expected);
    QFETCH(bool, wide);
    // Pins the measured width to the expected side of 190 mm; the same flag then selects landscape
    // below.
    QCOMPARE(xlsx::usedWidthMm(sheet) > 190, wide);
    QCOMPARE(xlsx::withPageSetup(sheet, wide), expected);
    // Set twice, it stays as set once.
    QCOMPARE(xlsx::withPageSetup(expected, wide), expected);
}

void XlsxTemplateTest::badTemplatesAreTold()
{
    // One object goes through all three failures, so each open must replace the previous error
    // with one that names its own file.
    xlsx::Template t;
    const QString missing = dir.filePath(QStringLiteral("none.xlsx"));
    QVERIFY(!t.open(missing));
    QVERIFY(t.error().contains(missing));

    const QString text = dir.filePath(QStringLiteral("text.xlsx"));
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a zip at all");
    // Closing flushes the text to disk before the template code opens the file.
    f.close();
    QVERIFY(!t.open(text));
    QVERIFY(t.error().contains(text));
    QVERIFY(t.error().contains(QStringLiteral("не является книгой")));

    // A zip that holds no workbook part.
    const QString zip = dir.filePath(QStringLiteral("other.xlsx"));
    // A real zip archive gets past the container check, so the failure must come from the absent
    // workbook part. The path travels as an argument and needs no quoting inside the script.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr('readme.txt','x')\nz.close()\n"),
              zip});
    // waitForFinished is false when Python could not start or ran past the guard, and the exit
    // code is read only after a finished run.
    QVERIFY(py.waitForFinished(testsupport::waitGuardMs) && py.exitCode() == 0);
    QVERIFY(!t.open(zip));
    QVERIFY(t.error().contains(zip));
    QVERIFY(t.error().contains(QStringLiteral("xl/workbook.xml")));
}

// Runs with a QCoreApplication, so no display is needed; a test that creates widgets could not be
// added here without changing this macro.
QTEST_GUILESS_MAIN(XlsxTemplateTest)
#include "tst_xlsxtemplate.moc"
