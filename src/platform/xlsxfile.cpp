#include "xlsxfile.h"

#include <xlsxwriter.h>

XlsxFile::XlsxFile(const QString &path)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    m_book = workbook_new_opt(path.toUtf8().constData(), &options);
    if (!m_book) {
        m_error = QStringLiteral("Невозможно создать файл ") + path;
        return;
    }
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
        writeNumber(row, col, value.toDouble());
        break;
    case QMetaType::QDate:
        writeDate(row, col, value.toDate());
        break;
    case QMetaType::QDateTime:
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

bool XlsxFile::close()
{
    if (m_closed)
        return m_error.isEmpty();
    m_closed = true;
    if (!m_book)
        return false;
    if (!m_sheet)
        addSheet(); // a workbook needs one sheet
    const lxw_error e = workbook_close(m_book);
    m_book = nullptr;
    if (e != LXW_NO_ERROR) {
        m_error = QStringLiteral("Ошибка записи файла: ") + QString::fromUtf8(lxw_strerror(e));
        return false;
    }
    return true;
}
