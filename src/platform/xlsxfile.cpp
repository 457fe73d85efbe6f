/*
 * Builds a new workbook through libxlsxwriter and puts it on disk at the end. The write methods
 * test m_book first and then go through sheet(), which adds a sheet on demand, so they land on the
 * sheet added last. Styled writes turn a Style into a library format through format(), which keeps
 * finished formats for reuse. close() has the library write the file and free the workbook; after
 * it m_book is null and further writes do nothing.
 */
#include "xlsxfile.h"

#include <xlsxwriter.h>

#include <tuple>

XlsxFile::XlsxFile(const QString &path)
{
    lxw_workbook_options options{};
    // With constant memory off the library holds the rows until closing, so cells may be written
    // in an order that jumps between rows.
    options.constant_memory = LXW_FALSE;
    m_book = workbook_new_opt(path.toUtf8().constData(), &options);
    if (!m_book) {
        m_error = QStringLiteral("Невозможно создать файл ") + path;
        return;
    }
    // These formats belong to the workbook and are freed with it in close(), so the class does not
    // free them itself.
    m_dateFormat = workbook_add_format(m_book);
    format_set_num_format(m_dateFormat, "dd.mm.yyyy");
    m_titleFormat = workbook_add_format(m_book);
    format_set_bold(m_titleFormat);
    format_set_border(m_titleFormat, LXW_BORDER_THIN);
    format_set_text_wrap(m_titleFormat);
}

XlsxFile::~XlsxFile()
{
    if (!m_closed)
        close();
}

void XlsxFile::addSheet(const QString &name)
{
    if (!m_book)
        return;
    // A null name lets the library pick a default one. If it refuses a name, m_sheet becomes null
    // and the next write adds a default sheet instead.
    m_sheet = workbook_add_worksheet(m_book, name.isEmpty() ? nullptr : name.toUtf8().constData());
}

lxw_worksheet *XlsxFile::sheet()
{
    if (!m_sheet)
        addSheet();
    return m_sheet;
}

void XlsxFile::writeText(int row, int col, const QString &text)
{
    if (m_book && sheet())
        worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(), nullptr);
}

void XlsxFile::writeTitle(int row, int col, const QString &text)
{
    if (m_book && sheet())
        worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(), m_titleFormat);
}

void XlsxFile::writeNumber(int row, int col, double value)
{
    if (m_book && sheet())
        worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(col), value, nullptr);
}

void XlsxFile::writeDate(int row, int col, const QDate &date)
{
    if (!m_book || !sheet() || !date.isValid())
        return;
    lxw_datetime dt{};
    dt.year = date.year();
    dt.month = date.month();
    dt.day = date.day();
    worksheet_write_datetime(m_sheet, lxw_row_t(row), lxw_col_t(col), &dt, m_dateFormat);
}

void XlsxFile::write(int row, int col, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Double:
    case QMetaType::Float:
        // Integers pass through double, so they stay exact up to 2^53 in magnitude.
        writeNumber(row, col, value.toDouble());
        break;
    case QMetaType::QDate:
        writeDate(row, col, value.toDate());
        break;
    case QMetaType::QDateTime:
        // The time of day is dropped here; the cell holds the day alone.
        writeDate(row, col, value.toDateTime().date());
        break;
    default:
        writeText(row, col, value.toString());
    }
}

void XlsxFile::setColumnWidth(int col, double characters)
{
    if (m_book && sheet())
        worksheet_set_column(m_sheet, lxw_col_t(col), lxw_col_t(col), characters, nullptr);
}

bool XlsxFile::Style::operator<(const Style &o) const
{
    // A field left out here would make two different styles equal as keys of m_formats, and one
    // would get the other's format.
    return std::tie(bold, border, wrap, centre, fontSize, numberFormat)
           < std::tie(o.bold, o.border, o.wrap, o.centre, o.fontSize, o.numberFormat);
}

lxw_format *XlsxFile::format(const Style &style)
{
    if (!m_book)
        return nullptr;
    // A style not met before gives a null pointer and falls through to building its format.
    if (lxw_format *f = m_formats.value(style))
        return f;
    lxw_format *f = workbook_add_format(m_book);
    if (style.bold)
        format_set_bold(f);
    if (style.border)
        format_set_border(f, LXW_BORDER_THIN);
    if (style.wrap)
        format_set_text_wrap(f);
    if (style.centre) {
        // Across and down are separate properties in the library, so the second call does not undo
        // the first.
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    }
    if (style.fontSize > 0)
        format_set_font_size(f, style.fontSize);
    if (!style.numberFormat.isEmpty())
        format_set_num_format(f, style.numberFormat.toUtf8().constData());
    m_formats.insert(style, f);
    return f;
}

void XlsxFile::setRowHeight(int row, double points)
{
    if (m_book && sheet())
        worksheet_set_row(m_sheet, lxw_row_t(row), points, nullptr);
}

void XlsxFile::writeStyled(int row, int col, const QString &text, const Style &style)
{
    if (!m_book || !sheet())
        return;
    // A blank cell still carries its format, so the frame of an empty form field is drawn.
    if (text.isEmpty())
        worksheet_write_blank(m_sheet, lxw_row_t(row), lxw_col_t(col), format(style));
    else
        worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(), format(style));
}

void XlsxFile::writeStyledFormula(int row, int col, const QString &formula, const Style &style)
{
    if (m_book && sheet())
        worksheet_write_formula(m_sheet, lxw_row_t(row), lxw_col_t(col), formula.toUtf8().constData(), format(style));
}

void XlsxFile::writeStyledNumber(int row, int col, double value, const Style &style)
{
    if (m_book && sheet())
        worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(col), value, format(style));
}

void XlsxFile::mergeRange(int firstRow, int firstCol, int lastRow, int lastCol, const QString &text, const Style &style)
{
    if (m_book && sheet())
        worksheet_merge_range(m_sheet, lxw_row_t(firstRow), lxw_col_t(firstCol), lxw_row_t(lastRow), lxw_col_t(lastCol),
                              text.toUtf8().constData(), format(style));
}

bool XlsxFile::close()
{
    if (m_closed)
        return m_error.isEmpty();
    // Set before the work starts, so that the destructor or a second call does not close the
    // workbook again, even after a failure.
    m_closed = true;
    if (!m_book)
        return false;
    if (!m_sheet)
        addSheet(); // a workbook needs one sheet
    const lxw_error e = workbook_close(m_book);
    // The library has freed the workbook, also on an error. m_sheet and the formats now point to
    // freed memory, and the null m_book is what keeps the methods off them.
    m_book = nullptr;
    if (e != LXW_NO_ERROR) {
        m_error = QStringLiteral("Ошибка записи файла: ") + QString::fromUtf8(lxw_strerror(e));
        return false;
    }
    return true;
}
