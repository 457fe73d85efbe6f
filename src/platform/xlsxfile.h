#pragma once
// Writing Excel workbooks (.xlsx) without the spreadsheet program, over
// libxlsxwriter: text, numbers and dates into the cells of one or more sheets.
#include <QDate>
#include <QString>
#include <QVariant>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class XlsxFile {
public:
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

    // Writes the workbook; false (and error()) when it could not be written.
    bool close();
    QString error() const { return m_error; }

private:
    lxw_worksheet *sheet();
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_dateFormat = nullptr;
    lxw_format *m_titleFormat = nullptr;
    QString m_error;
    bool m_closed = false;
};
