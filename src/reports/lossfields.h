#pragma once
// The fields of the fixed-width records the city subsidy centre reads by
// position, and its benefit-loss table (a FoxPro DBF in code page 866).
// Every function here is a pure function of its arguments (and, for the
// number field, of the export's counters): one byte out of place spoils a
// delivery, so the tests check them byte for byte.
#include "platform/decimal.h"
#include "shell/appcontext.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

// `text` composed, cut or blank-padded to exactly `width` characters
// (cp::fixedWidth): one byte a character in the 866 and 1251 files.
QString PadText(const QString &text, int width);

// `numberText` as `intDigits` + `fracDigits` digits, no separator: every
// character but a digit, a comma or a point becomes 0; the fraction is cut
// (not rounded) and zero-padded; the integer part is zero-padded in front.
// An integer part longer than `intDigits` gives the empty text and, while
// the state's overflow log is on, a numbered error line.
QString FormatFixedNumber(const QString &numberText, int intDigits, int fracDigits,
                          LossExportState &state = app().lossExport);

// Day, month (two digits each) and year run together; "00000000" without a date.
QString DateDigits(const QDate &date);

// The record text in code page 866, one byte a character ("?" for what 866 lacks).
QByteArray AnsiToOemText(const QString &text);

// A value rounded to `decimals` with ties to the even neighbour.
Decimal roundLoss(const Decimal &value, int decimals);

namespace lossdbf {

// The 36 columns of the benefit-loss table in their order.
enum Column {
    DATEREP, NDOG, LGOT, JILTYPE, STREETID, HOUSE1, HOUSE2, HOUSE3, FLATNUM, NUMLS, OWNTYPE,
    NAME1, NAME2, NAME3, OSNOV, MES, PPLCNT, SQUARE, SQUARELG, SQUARELT, NAEM, OJTO, OJTODOP,
    OJTOIZL, TEPLO, TEPLDOP, TEPLIZL, HV, GV, HVGV, GAZ, TBO, EL, RADIO, ANTEN, SUMMA, ColumnCount
};

struct ColumnDef {
    const char *name;
    char type; // 'D', 'N' or 'C'
    int width;
    int decimals;
};
const ColumnDef &column(int c);

// A row of the table: what a run fills; the rest stays blank.
struct Row {
    QDate daterep;
    int lgot = 0;
    int streetId = 0;
    QString house1, house2, house3, flatnum; // the holder record's fields
    QString numls;                           // account number, written in 1251
    QString name1, name2, name3;
    QString osnov;                           // the benefit's documents
    QDate mes;                               // first day of the period
    int pplcnt = 1;
    Decimal anten, summa;
};

// The bytes of every column of the row, as they stand in the file (before the
// table pads a text field with blanks): 866 texts, NUMLS in 1251, numbers
// right-aligned, dates YYYYMMDD, unfilled columns empty.
QList<QByteArray> rowBytes(const Row &row);

} // namespace lossdbf

// Creates the benefit-loss table at `path` with `rows` (an existing file is
// replaced), its header dated `runDate`. A failure raises dbf::Error naming
// the file.
void CreateBenefitLossDbf(const QString &path, const QDate &runDate, const QList<lossdbf::Row> &rows = {});
