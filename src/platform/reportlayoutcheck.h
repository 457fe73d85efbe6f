#pragma once
// A printed document checked as its reader sees it: every text fits its
// object as the paper lays it out (reporttextfit.h: wrapped, and shrunk
// down to the smallest size where the object cannot hold it; what is wider
// than the object even so is cut at its edge, more lines than it holds are
// cut at its foot), no text lies over
// another, every column of figures has a heading and a total row keeps the
// columns of the rows above it.
//
// checkPrepared() measures a built report (pages as they print); it is what
// code-built layouts are checked with. checkTemplate() builds a template by
// itself with the longest values its fields take (longestValue) and adds the
// rules of the template's geometry (headings, the grid of the totals).
#include "reportprepared.h"
#include "reporttemplate.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace fb {
class Database;
}

namespace report {

struct LayoutFault {
    QString band;
    QString object;
    QString what;    // "текст не помещается: ...", "нет заголовка столбца", ...
    QString text;    // the text as printed (empty for a geometry fault)
    QString toString() const;
};

// Faults of a prepared report. Objects with a rich text made from an RTF
// file and empty texts are not measured.
QList<LayoutFault> checkPrepared(const PreparedReport &r);

// What the data allows a field to hold, read from the database's metadata:
// the declared length of each text column (by the column's name, the
// longest where several tables or views share it) and the longest text each
// seeded book (a table S_...) holds in its text columns. Fields are bound to
// a column by its name: the queries and the code of the reports name their
// fields after the columns they print.
struct FieldData {
    QHash<QString, int> columnLength; // folded column name -> characters
    QHash<QString, QString> bookText; // folded column name -> its longest stored text
    void add(const FieldData &other);
};
FieldData readFieldData(fb::Database &db);

// The longest value a field takes, the one rule the layout check fills
// every field with:
//  - a date (a name with "date" or starting "data") as "31.12.2026";
//  - a person's name ("fio", "..._fio", "abonent", "sobstvennik",
//    "...namefull") as three parts of 30 characters with hyphens
//    (longestPersonName), one part of a name ("..._namef", "_namei",
//    "_nameo") as 30 characters, wherever it stands;
//  - an address ("adr", "adres", "adrls", "adrorg", "adres_name") as a full
//    address with house, building, structure and flat (longestAddress);
//  - a figure as an amount of seven whole digits, two decimals and a sign
//    ("-1234567,89");
//  - a field of a seeded book as the longest text the book holds;
//  - a field bound to a text column as that many characters in words
//    (longestColumnText);
//  - any other text as one letter: its length is what code makes it, and an
//    object's `Widest=` key gives it where that is longer.
// A field is a figure where a number format prints it or where it stands
// alone right-aligned (columns of figures are aligned so). An object's
// `Widest=` key gives the widest value of its fields outright (a row number
// "9999", a code of a fixed width) or names what they hold: "{name}",
// "{address}", "{TABLE.COLUMN}" or "{COLUMN}" (a column of the database).
QVariant longestValue(const QString &foldedName, bool figure, const FieldData &data = {});
QString widestMoneyText(); // "-1234567,89"
QString longestPersonName();
QString longestAddress();
// `chars` characters of words (none longer than "квартиросъёмщик"), as a
// text column of that declared length may hold.
QString longestColumnText(int chars);
// What a text that wraps and stretches is tried with when nothing else is
// known of its field: the longest name and address twice over, so that it
// takes several lines.
QString widestLongText();

// Every band of the template shown once (in file order, hidden bands and
// objects included, as code may show them) with the widest values, then
// checked with checkPrepared; and the geometry of the template itself:
//  - a data row of framed cells whose cell has no heading above it (a framed
//    text in a header band or a band before it over the cell's middle);
//  - a footer or summary row whose framed cells do not end on the column
//    edges of the data row above it.
QList<LayoutFault> checkTemplate(const Template &t, const FieldData &data = {});

// The build checkTemplate measures: every band once with the widest values;
// `everything` shows the hidden bands and objects too.
std::shared_ptr<PreparedReport> prepareWidest(const Template &t, bool everything = true, const FieldData &data = {});

} // namespace report
