#pragma once
// A printed document checked as its reader sees it: every text fits its
// object at its font (a line wider than the object is cut at its edge, more
// lines than the object holds are cut at its foot), no text lies over
// another, every column of figures has a heading and a total row keeps the
// columns of the rows above it.
//
// checkPrepared() measures a built report (pages as they print); it is what
// code-built layouts are checked with. checkTemplate() builds a template by
// itself with the widest values its fields take (widestValue) and adds the
// rules of the template's geometry (headings, the grid of the totals).
#include "reportprepared.h"
#include "reporttemplate.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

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

// What a field is widest with: a figure prints as an amount of seven whole
// digits, two decimals and a sign ("-1234567,89"), a date as "31.12.2026", a
// text as a letter, or long (widestLongText) in a paragraph (an object 60 mm
// wide or more that wraps and stretches).
// A field is a figure where a number format prints it or where it stands
// alone right-aligned (columns of figures are aligned so). An object's
// `Widest=` key in the template gives the widest value of its fields outright
// (a row number "9999", a code of a fixed width).
QVariant widestValue(const QString &foldedName, bool figure);
QString widestMoneyText(); // "-1234567,89"
// What a text that wraps and stretches is tried with: the longest name and
// address twice over, so that it takes several lines.
QString widestLongText();

// Every band of the template shown once (in file order, hidden bands and
// objects included, as code may show them) with the widest values, then
// checked with checkPrepared; and the geometry of the template itself:
//  - a data row of framed cells whose cell has no heading above it (a framed
//    text in a header band or a band before it over the cell's middle);
//  - a footer or summary row whose framed cells do not end on the column
//    edges of the data row above it.
QList<LayoutFault> checkTemplate(const Template &t);

// The build checkTemplate measures: every band once with the widest values;
// `everything` shows the hidden bands and objects too.
std::shared_ptr<PreparedReport> prepareWidest(const Template &t, bool everything = true);

} // namespace report
