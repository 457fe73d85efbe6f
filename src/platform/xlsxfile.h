#pragma once
// Writing Excel workbooks (.xlsx) without the spreadsheet program, over
// libxlsxwriter: text, numbers and dates into the cells of one or more sheets.
#include <QDate>
#include <QMap>
#include <QString>
#include <QVariant>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class XlsxFile {
public:
    // The look of a cell of a form: font, frame, alignment.
    struct Style {
        bool bold = false;
        bool border = false;    // a thin frame
        bool wrap = false;      // text wraps inside the cell
        bool centre = false;    // centred across and down
        double fontSize = 0;    // 0: the workbook's default
        QString numberFormat;   // empty: general
        bool operator<(const Style &o) const;
    };

    explicit XlsxFile(const QString &path);
    ~XlsxFile(); // closes (writes) the file when close() was not called
    XlsxFile(const XlsxFile &) = delete;
    XlsxFile &operator=(const XlsxFile &) = delete;

    // A new sheet becomes the one written to; the first is made by the first write.
    void addSheet(const QString &name = QString());
    // Rows and columns from 0.
    void writeText(int row, int col, const QString &text);
    void writeNumber(int row, int col, double value);
    void writeDate(int row, int col, const QDate &date); // shown as dd.mm.yyyy
    // Bold text with a border: a column title.
    void writeTitle(int row, int col, const QString &text);
    // Numbers as numbers, dates as dates, anything else as its text; null as an empty cell.
    void write(int row, int col, const QVariant &value);
    void setColumnWidth(int col, double characters);
    void setRowHeight(int row, double points);

    // Text (or nothing) in a cell with a style, and a merged range holding
    // the text in its top-left cell.
    void writeStyled(int row, int col, const QString &text, const Style &style);
    void writeStyledNumber(int row, int col, double value, const Style &style);
    // A formula ("=D18+D20") with a style; the spreadsheet computes it on opening.
    void writeStyledFormula(int row, int col, const QString &formula, const Style &style);
    void mergeRange(int firstRow, int firstCol, int lastRow, int lastCol, const QString &text, const Style &style);

    // Writes the workbook; false (and error()) when it could not be written.
    bool close();
    QString error() const { return m_error; }

private:
    lxw_worksheet *sheet();
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_dateFormat = nullptr;
    lxw_format *m_titleFormat = nullptr;
    lxw_format *format(const Style &style);
    QMap<Style, lxw_format *> m_formats;
    QString m_error;
    bool m_closed = false;
};
