/*
 * Reads and writes DBF tables through shapelib, with texts in code page 866 or 1251 and numbers as
 * Decimal. The Reader checks the version byte, size, code page and field types in its constructor,
 * leaving the getters to check single values. Its text, number and date all start from raw(),
 * which checks the indexes and strips padding. The Writer creates the fields in its constructor;
 * then addRecord gives a blank record, whose index the field setters take to fill it through
 * put(). close() comes last and checks that the file is there.
 */
#include "platform/dbf.h"

#include "platform/codepage.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

#include <shapefil.h>

namespace dbf {

namespace {

DBFHandle handle(void *h)
{
    return static_cast<DBFHandle>(h);
}

// The version bytes of dBase III, IV, 5, FoxPro and Visual FoxPro tables.
bool knownVersion(unsigned char b)
{
    switch (b) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x30: case 0x31: case 0x32: case 0x43: case 0x63:
    case 0x83: case 0x8B: case 0x8E: case 0xCB: case 0xF5: case 0xFB:
        return true;
    default:
        return false;
    }
}

// What shapelib reports as the table's code page: the text of a ".cpg" beside
// it, else "LDID/<byte>" for a language-driver mark, else nothing.
std::optional<CodePage> codePageOf(const QByteArray &reported)
{
    // No mark at all counts as 866. A mark like "LDID/87" yields nothing, and the Reader then
    // refuses the table rather than show wrong letters.
    const QByteArray t = reported.trimmed().toUpper();
    if (t.isEmpty())
        return CodePage::Cp866;
    if (t.startsWith("LDID/")) {
        bool ok = false;
        const int ldid = t.mid(5).toInt(&ok);
        if (!ok)
            return std::nullopt;
        if (ldid == 0 || ldid == 38 || ldid == 101)
            return CodePage::Cp866;
        if (ldid == 201)
            return CodePage::Cp1251;
        return std::nullopt;
    }
    // ".cpg" texts: "866", "CP866", "OEM 866", "1251", "CP1251", "ANSI 1251",
    // "WINDOWS-1251".
    QByteArray digits;
    // Only the digits are compared, so "OEM 866" gives "866", while "UTF-8" gives "8" and is
    // refused.
    for (char c : t)
        if (c >= '0' && c <= '9')
            digits += c;
    if (digits == "866")
        return CodePage::Cp866;
    if (digits == "1251")
        return CodePage::Cp1251;
    return std::nullopt;
}

QString decode(CodePage cp, const QByteArray &bytes)
{
    return cp == CodePage::Cp1251 ? cp::fromCp1251(bytes) : cp::fromCp866(bytes);
}

QByteArray encode(CodePage cp, const QString &text)
{
    return cp == CodePage::Cp1251 ? cp::toCp1251(text) : cp::toCp866(text);
}

// A number as dBase keeps it: an optional sign, digits, one decimal point.
std::optional<Decimal> parseNumber(const QString &text)
{
    // A blank field counts as zero, so callers cannot tell it from a written 0.
    if (text.isEmpty())
        return Decimal::fromInt(0);
    int i = 0;
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+'))
        ++i;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) {
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // Without a digit, a lone "-" or "." is no number. "1.2.3" and "1,5" have failed in the loop
    // already, and so has a field of asterisks.
    if (!digits)
        return std::nullopt;
    return Decimal::parse(text.startsWith(QLatin1Char('+')) ? text.mid(1) : text);
}

} // namespace

// ------------------------------------------------------------------ reader

Reader::Reader(const QString &path) : m_path(path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удается открыть файл %1: %2").arg(path, f.errorString()));
    const QByteArray head = f.read(32);
    const qint64 size = f.size();
    f.close();
    const QString notTable = QStringLiteral("Файл %1 не является таблицей DBF.").arg(path);
    if (head.size() < 32 || !knownVersion(static_cast<unsigned char>(head[0])))
        throw Error(notTable);

    DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb");
    if (!h)
        throw Error(notTable);
    m_handle = h;
    // A table cut short, or a file whose first bytes only look like a header.
    if (h->nFields <= 0 || h->nRecords < 0
        || qint64(h->nHeaderLength) + qint64(h->nRecords) * h->nRecordLength > size) {
        // The destructor does not run for a constructor that throws, so each throw from here on
        // closes the handle itself. The sum in the test is in 64 bits; with a header of 65 bytes
        // and 10 records of 20, a file under 265 bytes is refused, while extra bytes at the end
        // are accepted.
        DBFClose(h);
        m_handle = nullptr;
        throw Error(notTable);
    }
    const char *reported = DBFGetCodePage(h);
    // Copied because the pointer belongs to the handle, and the message below uses the text after
    // DBFClose.
    const QByteArray cpText = reported ? QByteArray(reported) : QByteArray();
    const std::optional<CodePage> cp = codePageOf(cpText);
    if (!cp) {
        DBFClose(h);
        m_handle = nullptr;
        throw Error(QStringLiteral("Кодовая страница файла %1 (%2) не поддерживается: читаются только 866 и 1251.")
                        .arg(path, QString::fromLatin1(cpText.trimmed())));
    }
    m_codePage = *cp;
    // Only fields kept as text are read: a binary field (Visual FoxPro's
    // integer, double, currency, date-time) read as text would give every
    // record a wrong value and no fault.
    for (int i = 0; i < h->nFields; ++i) {
        const char type = DBFGetNativeFieldType(h, i);
        if (!QByteArrayView("CNFDL").contains(type)) {
            // The name must be fetched before the close, as fieldName reads through m_handle.
            const QString name = fieldName(i);
            DBFClose(h);
            m_handle = nullptr;
            throw Error(QStringLiteral("Файл %1: поле %2 имеет тип %3, который не читается (читаются типы C, N, F, D, L).")
                            .arg(path, name, QString::fromLatin1(QByteArray(1, type))));
        }
    }
}

Reader::~Reader()
{
    if (m_handle)
        DBFClose(handle(m_handle));
}

int Reader::recordCount() const
{
    return DBFGetRecordCount(handle(m_handle));
}

QList<Field> Reader::fields() const
{
    QList<Field> out;
    DBFHandle h = handle(m_handle);
    for (int i = 0; i < DBFGetFieldCount(h); ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(h, i, name, &width, &decimals);
        Field f;
        f.name = QString::fromLatin1(name).trimmed();
        f.width = width;
        f.decimals = decimals;
        // The type comes from the native letter, since shapelib's own type would split N by its
        // width and decimals. The default is left with C alone, the constructor having refused
        // other letters.
        switch (DBFGetNativeFieldType(h, i)) {
        case 'N':
        case 'F':
            f.type = Field::Number;
            break;
        case 'D':
            f.type = Field::Date;
            break;
        case 'L':
            f.type = Field::Logical;
            break;
        default:
            f.type = Field::Text;
        }
        out.append(f);
    }
    return out;
}

int Reader::fieldIndex(const QString &name) const
{
    // The whole field list is rebuilt on each call, so an index is best fetched once before a loop
    // over records. Case is ignored, and of equal names the first wins.
    const QList<Field> fs = fields();
    for (int i = 0; i < fs.size(); ++i)
        if (fs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Reader::requireField(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("В файле %1 нет поля %2.").arg(m_path, name));
    return i;
}

bool Reader::isDeleted(int record) const
{
    // Deleted records stay in the file and in recordCount(), and the getters still read them, so
    // callers must ask here to leave them out.
    return DBFIsRecordDeleted(handle(m_handle), record) != 0;
}

QString Reader::fieldName(int field) const
{
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    DBFGetFieldInfo(handle(m_handle), field, name, nullptr, nullptr);
    return QString::fromLatin1(name).trimmed();
}

QByteArray Reader::raw(int record, int field) const
{
    DBFHandle h = handle(m_handle);
    if (record < 0 || record >= h->nRecords || field < 0 || field >= h->nFields)
        throw Error(QStringLiteral("В файле %1 нет записи %2 поля %3.").arg(m_path).arg(record + 1).arg(field + 1));
    // The field's own bytes, not a C string: a NUL inside the value must not
    // end it silently ("12<NUL>4567" is no account "12").
    const char *tuple = DBFReadTuple(h, record);
    if (!tuple)
        throw Error(QStringLiteral("Файл %1: не удается прочитать запись %2.").arg(m_path).arg(record + 1));
    // This copies the bytes out of shapelib's record buffer, which the next record read
    // overwrites.
    QByteArray bytes(tuple + h->panFieldOffset[field], h->panFieldSize[field]);
    // Blanks and NULs after the value are padding.
    qsizetype end = bytes.size();
    while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0'))
        --end;
    bytes.truncate(end);
    for (const char c : std::as_const(bytes))
        if (static_cast<unsigned char>(c) < 0x20)
            throw Error(QStringLiteral("В файле %1 в записи %2 поле %3 содержит управляющий символ (код %4).")
                            .arg(m_path)
                            .arg(record + 1)
                            .arg(fieldName(field))
                            .arg(static_cast<unsigned char>(c)));
    return bytes;
}

QString Reader::text(int record, int field) const
{
    return decode(m_codePage, raw(record, field)).trimmed();
}

Decimal Reader::number(int record, int field) const
{
    const QString t = decode(m_codePage, raw(record, field)).trimmed();
    const std::optional<Decimal> d = parseNumber(t);
    if (!d)
        throw Error(QStringLiteral("В файле %1 в записи %2 поле %3 не число: \"%4\".")
                        .arg(m_path)
                        .arg(record + 1)
                        .arg(fieldName(field), t));
    return *d;
}

QDate Reader::date(int record, int field) const
{
    // A blank or impossible date, such as 20230229, gives an invalid QDate and no error, so
    // callers check isValid(). number() throws on bad text instead.
    const QByteArray t = raw(record, field).trimmed();
    return QDate::fromString(QString::fromLatin1(t), QStringLiteral("yyyyMMdd"));
}

// ------------------------------------------------------------------ writer

Writer::Writer(const QString &path, CodePage codePage, const QList<Field> &fields, int mark866)
    : m_path(path), m_codePage(codePage), m_fields(fields)
{
    // This mark is what codePageOf reads back: of the 866 marks it knows 0, 38 and 101, so another
    // mark866 makes a table this Reader refuses.
    const QByteArray ldid = codePage == CodePage::Cp1251 ? QByteArrayLiteral("LDID/201")
                                                         : QByteArrayLiteral("LDID/") + QByteArray::number(mark866);
    QFile::remove(path);
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), ldid.constData());
    if (!h)
        throw Error(QStringLiteral("Не удается создать файл %1.").arg(path));
    m_handle = h;
    for (const Field &f : fields) {
        DBFFieldType type = FTString;
        int width = f.width, decimals = 0;
        switch (f.type) {
        case Field::Text:
            type = FTString;
            break;
        case Field::Number:
            type = f.decimals > 0 ? FTDouble : FTInteger;
            decimals = f.decimals;
            break;
        case Field::Date:
            type = FTDate;
            width = 8;
            break;
        case Field::Logical:
            type = FTLogical;
            width = 1;
            break;
        }
        if (DBFAddField(h, f.name.toLatin1().constData(), type, width, decimals) < 0) {
            DBFClose(h);
            m_handle = nullptr;
            throw Error(QStringLiteral("Не удается создать поле %1 в файле %2.").arg(f.name, path));
        }
    }
}

Writer::~Writer()
{
    // A Writer dropped without close() still closes its file, but without the check that close()
    // makes, as a destructor must not throw.
    if (m_handle)
        DBFClose(handle(m_handle));
}

int Writer::addRecord()
{
    DBFHandle h = handle(m_handle);
    const int record = DBFGetRecordCount(h);
    // Writing field 0 at the index just past the last record makes shapelib append it. Blanking
    // the rest means that a field left unset reads as blank.
    for (int f = 0; f < m_fields.size(); ++f)
        put(record, f, QByteArray());
    return record;
}

void Writer::put(int record, int field, const QByteArray &bytes)
{
    if (!m_handle)
        throw Error(QStringLiteral("Файл %1 уже закрыт.").arg(m_path));
    // shapelib wants a writable, NUL-terminated value. It pads a short one with blanks and cuts a
    // long one silently, which is why setText, setNumber and setBytes compare lengths before they
    // call here.
    QByteArray value = bytes;
    value.append('\0');
    if (!DBFWriteAttributeDirectly(handle(m_handle), record, field, value.data()))
        throw Error(QStringLiteral("Не удается записать запись %1 в файл %2.").arg(record + 1).arg(m_path));
}

void Writer::setText(int record, int field, const QString &text)
{
    // The length is taken after encoding, in bytes, so a letter typed with a combining mark counts
    // as the one byte it composes to.
    const QByteArray bytes = encode(m_codePage, text);
    if (bytes.size() > m_fields.value(field).width)
        throw Error(QStringLiteral("Файл %1, запись %2: текст \"%3\" длиннее поля %4.")
                        .arg(m_path)
                        .arg(record + 1)
                        .arg(text, m_fields.value(field).name));
    put(record, field, bytes);
}

void Writer::setNumber(int record, int field, const Decimal &value)
{
    const Field &f = m_fields.value(field);
    // The text carries the field's decimals: 1.5 in a field of width 8 with 2 decimals becomes
    // "1.50" with four blanks before it. Sign and point count towards the width, so -123.45 needs
    // 7.
    const QByteArray t = value.rescaled(f.decimals).toString(f.decimals).toLatin1();
    if (t.size() > f.width)
        throw Error(QStringLiteral("Файл %1, запись %2: число %3 не помещается в поле %4.")
                        .arg(m_path)
                        .arg(record + 1)
                        .arg(QString::fromLatin1(t), f.name));
    put(record, field, t.rightJustified(f.width, ' '));
}

void Writer::setDate(int record, int field, const QDate &date)
{
    // An invalid date is written as blanks, which Reader::date turns back into an invalid date.
    put(record, field, date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray());
}

void Writer::setLogical(int record, int field, bool value)
{
    put(record, field, value ? QByteArrayLiteral("T") : QByteArrayLiteral("F"));
}

void Writer::setBytes(int record, int field, const QByteArray &bytes)
{
    if (bytes.size() > m_fields.value(field).width)
        throw Error(QStringLiteral("Файл %1, запись %2: значение длиннее поля %3.")
                        .arg(m_path)
                        .arg(record + 1)
                        .arg(m_fields.value(field).name));
    put(record, field, bytes);
}

void Writer::setLastModified(const QDate &date)
{
    if (!m_handle)
        throw Error(QStringLiteral("Файл %1 уже закрыт.").arg(m_path));
    // shapelib takes the year counted from 1900, so 2024 is passed as 124. An invalid date changes
    // nothing.
    if (date.isValid())
        DBFSetLastModifiedDate(handle(m_handle), date.year() - 1900, date.month(), date.day());
}

void Writer::close()
{
    if (!m_handle)
        return;
    DBFHandle h = handle(m_handle);
    // Cleared before the check that may throw, so neither the destructor nor a second close()
    // frees the handle again, and put() refuses later writes.
    m_handle = nullptr;
    DBFClose(h);
    // The header and the records reached the file when it can be read back.
    QFileInfo fi(m_path);
    if (!fi.exists() || fi.size() < 32)
        throw Error(QStringLiteral("Не удается записать файл %1.").arg(m_path));
}

} // namespace dbf
