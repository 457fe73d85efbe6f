#pragma once
// dBase III tables (.dbf), the files we exchange with outside parties: the
// opening balances of an import, the city subsidy centre's files. Reading and
// writing go through shapelib's DBF functions; this layer adds what the
// program needs on top of them:
//
// - the code page: a ".cpg" file beside the table naming 866 or 1251
//   decides; else the table's language-driver byte (38 and 101, the FoxPro
//   mark, are 866; 201 is 1251); a table without a mark reads as 866. Any
//   other code page is refused, naming the file;
// - text decoded from that code page and trimmed;
// - numbers read from their text into an exact Decimal (a blank field is 0),
//   never through binary floating point;
// - only fields kept as text (C, N, F, D, L): a table with a binary field
//   (Visual FoxPro's I, B, Y, T and the like) is refused, naming the field;
// - every fault (a file that is no table, a missing field, a number that
//   does not parse, a value holding a NUL or another control byte before its
//   padding) as a dbf::Error whose text names the file, the field and the
//   record, so that an import can check a whole file before it writes.
#include "platform/decimal.h"

#include <QDate>
#include <QList>
#include <QString>
#include <stdexcept>

namespace dbf {

enum class CodePage { Cp866, Cp1251 };

class Error : public std::runtime_error {
public:
    explicit Error(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

struct Field {
    enum Type { Text, Number, Date, Logical };
    QString name;     // as the table spells it, at most 10 characters
    Type type = Text;
    int width = 10;
    int decimals = 0; // Number only
};

class Reader {
public:
    // Opens the table for reading; Error when it cannot be read as a dBase
    // table or its code page is not one we read.
    explicit Reader(const QString &path);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    QString path() const { return m_path; }
    CodePage codePage() const { return m_codePage; }
    int recordCount() const;
    QList<Field> fields() const;
    // The field's index by its name in any letter case; -1 when there is none.
    int fieldIndex(const QString &name) const;
    // The same; Error naming the file and the field when there is none.
    int requireField(const QString &name) const;

    // Records are numbered from 0; a record marked deleted is no data.
    bool isDeleted(int record) const;
    // The field's text, decoded and trimmed.
    QString text(int record, int field) const;
    // The field's number from its text; a blank field is 0. Error naming the
    // file, the field and the record (from 1) when the text is no number.
    Decimal number(int record, int field) const;
    // A date field ("YYYYMMDD"); a blank or impossible date is invalid.
    QDate date(int record, int field) const;

private:
    QString fieldName(int field) const;
    QByteArray raw(int record, int field) const;
    QString m_path;
    void *m_handle = nullptr;
    CodePage m_codePage = CodePage::Cp866;
};

// Writes a new table (an existing file of that name is replaced). The
// language-driver byte marks the code page: 38 for 866 (or `mark866`, such as
// 101 where the receiver expects the FoxPro mark), 201 for 1251.
class Writer {
public:
    Writer(const QString &path, CodePage codePage, const QList<Field> &fields, int mark866 = 38);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Appends an empty record and returns its number (from 0).
    int addRecord();
    // Text encoded into the code page (characters it lacks become '?'); too
    // long a text is refused (Error naming the field and the record).
    void setText(int record, int field, const QString &text);
    // A number written as its exact text, right-aligned, rounded half away
    // from zero to the field's decimals; one too wide for the field is refused.
    void setNumber(int record, int field, const Decimal &value);
    void setDate(int record, int field, const QDate &date);
    void setLogical(int record, int field, bool value);
    // The field's bytes exactly as given (left-aligned, blank-padded by the
    // table); for files whose every byte the caller lays out itself. Too many
    // bytes for the field are refused.
    void setBytes(int record, int field, const QByteArray &bytes);
    // The date of the last change in the header (by default the library's own).
    void setLastModified(const QDate &date);
    // Writes the header and closes the file; the destructor does it too, but
    // only close() reports a failure.
    void close();

private:
    void put(int record, int field, const QByteArray &bytes);
    QString m_path;
    void *m_handle = nullptr;
    CodePage m_codePage;
    QList<Field> m_fields;
};

} // namespace dbf
