#pragma once
// Filling a copy of an Excel workbook (.xlsx) that serves as a template.
//
// libxlsxwriter only writes new workbooks, so a template made elsewhere (by
// our generator or by the office in its spreadsheet program) is filled at the
// level of its parts: the zip is read whole, the cells of the sheets that are
// filled are rewritten inside their <sheetData>, and every other part and
// every other byte of the rewritten sheets stays as it was. A rewritten cell
// keeps the style of the template's cell, so the office's layout stays.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

namespace xlsx {

// One value put into a cell: text (written as an inline string), a double,
// or a 32-bit integer.
struct CellValue {
    enum Kind { Text, Number, Integer };
    Kind kind = Text;
    QString text;
    double number = 0;
    qint32 integer = 0;

    static CellValue ofText(const QString &t)
    {
        CellValue v;
        v.kind = Text;
        v.text = t;
        return v;
    }
    static CellValue ofNumber(double d)
    {
        CellValue v;
        v.kind = Number;
        v.number = d;
        return v;
    }
    static CellValue ofInteger(qint32 n)
    {
        CellValue v;
        v.kind = Integer;
        v.integer = n;
        return v;
    }
    bool operator==(const CellValue &o) const
    {
        return kind == o.kind && text == o.text && number == o.number && integer == o.integer;
    }
};

// Cells of one sheet by (row, column), both counted from 1.
using SheetCells = QMap<QPair<int, int>, CellValue>;

// "A1"-style reference of a cell (row and column from 1), and back;
// parseCellRef gives false for a malformed reference.
QString cellRef(int row, int col);
bool parseCellRef(const QString &ref, int *row, int *col);

class Template {
public:
    // Reads the workbook; false (and error()) when the file is missing, is no
    // zip, or lacks the workbook part or its sheet list.
    bool open(const QString &path);
    QString error() const { return m_error; }

    // The sheets in workbook order, by their names.
    QStringList sheetNames() const { return m_sheetNames; }
    int sheetCount() const { return int(m_sheetNames.size()); }

    // Replaces the cells of sheet n (from 1, in workbook order); the other
    // cells of the sheet stay. False (and error()) when the sheet is missing
    // or its part cannot be read.
    bool setCells(int sheet, const SheetCells &cells);

    // Gives sheet n a page setup for printing: the whole width of its
    // columns on one page across (as many pages down as it takes), on A4,
    // turned to landscape when the columns are wider than a portrait page.
    // False (and error()) when the sheet is missing.
    bool fitToPageWidth(int sheet);

    // Writes the filled workbook (recalculated on opening) to path; false
    // (and error()) when it could not be written. The path is written as it
    // stands: the caller writes to a temporary name and renames. `afterPart`,
    // when given, is called after each part with the count written so far.
    bool save(const QString &path, const std::function<void(int)> &afterPart = {});

    // The raw bytes of a part ("xl/workbook.xml"), empty when there is none.
    QByteArray part(const QString &name) const;
    // The part name of sheet n ("xl/worksheets/sheet1.xml"), empty when none.
    QString sheetPart(int sheet) const;

private:
    QList<QPair<QString, QByteArray>> m_parts;
    QStringList m_sheetNames;
    QStringList m_sheetParts;
    QString m_path;
    QString m_error;
    int partIndex(const QString &name) const;
};

// Rewrites the <sheetData> of one worksheet part so that it holds the given
// cells; exposed for the tests. False (and *error) for a part that is no
// worksheet.
bool rewriteSheet(const QByteArray &xml, const SheetCells &cells, QByteArray *out, QString *error);

// The page setup of fitToPageWidth on one worksheet part (exposed for the
// tests): the sheet's properties ask to fit to the page, and its page setup
// (put after the page margins, as the schema orders them; an old one is
// replaced) sets A4, the orientation, one page across and any number down.
QByteArray withPageSetup(const QByteArray &sheetXml, bool landscape);
// The width of the columns of a worksheet part's used range, mm as printed
// at 100% (a character of the default font some 1.9 mm).
double usedWidthMm(const QByteArray &sheetXml);

// Marks the workbook part for a full recalculation when it is opened.
QByteArray withRecalculationOnLoad(const QByteArray &workbookXml);

} // namespace xlsx

// The name the rest of the program knows it by, beside XlsxFile.
using XlsxTemplate = xlsx::Template;
