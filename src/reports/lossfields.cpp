/*
 * Turns values into the fixed-width text and bytes of the export. The first functions make the
 * digits, dates and rounded amounts that lossrecords.cpp joins into records; of these,
 * FormatFixedNumber also appends to the error list and counter in the shared state when a number
 * does not fit. The lossdbf part describes the table's columns once, and both the row encoder and
 * the table writer read widths and decimals from that description. CreateBenefitLossDbf builds the
 * field list from it, then encodes and stores each row by the same column index.
 */
#include "reports/lossfields.h"

#include "platform/codepage.h"
#include "platform/dbf.h"
#include "shell/textservices.h"

QString PadText(const QString &text, int width)
{
    return cp::fixedWidth(text, width);
}

// The text "12.5" with 5 and 2 digits gives "0001250". A minus sign becomes a leading 0 and takes
// up a digit of the integer part, so numberField removes the sign before calling this.
QString FormatFixedNumber(const QString &numberText, int intDigits, int fracDigits, LossExportState &state)
{
    QString normal;
    normal.reserve(numberText.size());
    for (const QChar c : numberText) {
        const bool keep = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(',') || c == QLatin1Char('.');
        normal.append(keep ? c : QLatin1Char('0'));
    }
    int sep = -1;
    for (int i = 0; i < normal.size(); ++i)
        if (normal[i] == QLatin1Char(',') || normal[i] == QLatin1Char('.')) {
            sep = i;
            break;
        }
    // Without a separator the whole text is the integer part, and the fraction is made of zeros
    // alone.
    QString whole = sep < 0 ? normal : normal.left(sep);
    QString fraction = sep < 0 ? QString() : normal.mid(sep + 1);
    if (fraction.size() > fracDigits)
        fraction.truncate(fracDigits);
    while (fraction.size() < fracDigits)
        fraction.append(QLatin1Char('0'));
    // Length is counted in characters, leading zeros included: "00123" does not fit in 4 digits.
    // The empty result comes back whether or not the overflow is logged, so a caller must test for
    // it or its record becomes shorter.
    if (whole.size() > intDigits) {
        if (state.LossExportOverflowLog) {
            state.LossExportErrors << QStringLiteral("%1. %2. Ошибка: При преобразовании числа в строку, целая часть "
                                                     "числа %3 имеет длину большую чем длина целого числа в "
                                                     "преобразовании %4")
                                          .arg(state.LossExportErrorCount + 1)
                                          .arg(state.LossExportRowText, normal)
                                          .arg(intDigits);
            ++state.LossExportErrorCount;
        }
        return QString();
    }
    return whole.rightJustified(intDigits, QLatin1Char('0')) + fraction;
}

QString DateDigits(const QDate &date)
{
    if (!date.isValid())
        return QStringLiteral("00000000");
    return QStringLiteral("%1%2%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

QByteArray AnsiToOemText(const QString &text)
{
    return cp::toCp866(text);
}

// At two decimals 0.125 gives 0.12 and 0.135 gives 0.14.
Decimal roundLoss(const Decimal &value, int decimals)
{
    return value.rescaled(decimals, Decimal::Rounding::HalfEven);
}

namespace lossdbf {

namespace {
// Indexed by the Column enum, so the entries must stand in exactly the enum's order; a column
// added to one has to be added to the other at the same place.
const ColumnDef kColumns[ColumnCount] = {
    {"DATEREP", 'D', 8, 0},  {"NDOG", 'N', 20, 4},     {"LGOT", 'N', 11, 0},     {"JILTYPE", 'N', 11, 0},
    {"STREETID", 'N', 11, 0}, {"HOUSE1", 'C', 8, 0},   {"HOUSE2", 'C', 6, 0},    {"HOUSE3", 'C', 5, 0},
    {"FLATNUM", 'C', 10, 0}, {"NUMLS", 'C', 20, 0},    {"OWNTYPE", 'N', 11, 0},  {"NAME1", 'C', 35, 0},
    {"NAME2", 'C', 20, 0},   {"NAME3", 'C', 20, 0},    {"OSNOV", 'C', 90, 0},    {"MES", 'D', 8, 0},
    {"PPLCNT", 'N', 11, 0},  {"SQUARE", 'N', 20, 4},   {"SQUARELG", 'N', 20, 4}, {"SQUARELT", 'N', 20, 4},
    {"NAEM", 'N', 20, 4},    {"OJTO", 'N', 20, 4},     {"OJTODOP", 'N', 20, 4},  {"OJTOIZL", 'N', 20, 4},
    {"TEPLO", 'N', 20, 4},   {"TEPLDOP", 'N', 20, 4},  {"TEPLIZL", 'N', 20, 4},  {"HV", 'N', 20, 4},
    {"GV", 'N', 20, 4},      {"HVGV", 'N', 20, 4},     {"GAZ", 'N', 20, 4},      {"TBO", 'N', 20, 4},
    {"EL", 'N', 20, 4},      {"RADIO", 'N', 20, 4},    {"ANTEN", 'N', 20, 4},    {"SUMMA", 'N', 20, 4},
};

QByteArray date(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray();
}

QByteArray integer(int c, qint64 v)
{
    return QByteArray::number(v).rightJustified(kColumns[c].width, ' ');
}

// The value is first brought to the column's own decimals, so 12.5 in a column with 4 decimals is
// written as 12.5000 behind leading blanks.
QByteArray number(int c, const Decimal &v)
{
    return v.rescaled(kColumns[c].decimals, Decimal::Rounding::HalfEven)
        .toString(kColumns[c].decimals)
        .toLatin1()
        .rightJustified(kColumns[c].width, ' ');
}

// Padding comes before encoding: the width counts characters, and each one becomes a single byte
// in 866.
QByteArray text866(int c, const QString &t)
{
    return AnsiToCp866Text(PadText(t, kColumns[c].width));
}
} // namespace

const ColumnDef &column(int c)
{
    return kColumns[c];
}

QList<QByteArray> rowBytes(const Row &row)
{
    // Starts with an empty value for each column; those not assigned below stay empty, and
    // CreateBenefitLossDbf leaves them unset.
    QList<QByteArray> out(ColumnCount);
    out[DATEREP] = date(row.daterep);
    out[LGOT] = integer(LGOT, row.lgot);
    out[STREETID] = integer(STREETID, row.streetId);
    out[HOUSE1] = text866(HOUSE1, row.house1);
    out[HOUSE2] = text866(HOUSE2, row.house2);
    out[HOUSE3] = text866(HOUSE3, row.house3);
    out[FLATNUM] = text866(FLATNUM, row.flatnum);
    out[NUMLS] = cp::toCp1251(PadText(row.numls, kColumns[NUMLS].width));
    out[NAME1] = text866(NAME1, row.name1);
    out[NAME2] = text866(NAME2, row.name2);
    out[NAME3] = text866(NAME3, row.name3);
    out[OSNOV] = text866(OSNOV, row.osnov);
    out[MES] = date(row.mes);
    out[PPLCNT] = integer(PPLCNT, row.pplcnt);
    out[ANTEN] = number(ANTEN, row.anten);
    out[SUMMA] = number(SUMMA, row.summa);
    return out;
}

} // namespace lossdbf

void CreateBenefitLossDbf(const QString &path, const QDate &runDate, const QList<lossdbf::Row> &rows)
{
    QList<dbf::Field> fields;
    // Fields are added in enum order, which makes the field number equal to the index into
    // rowBytes.
    for (int c = 0; c < lossdbf::ColumnCount; ++c) {
        const lossdbf::ColumnDef &d = lossdbf::column(c);
        dbf::Field f;
        f.name = QString::fromLatin1(d.name);
        f.type = d.type == 'D' ? dbf::Field::Date : d.type == 'N' ? dbf::Field::Number : dbf::Field::Text;
        f.width = d.width;
        f.decimals = d.decimals;
        fields << f;
    }
    dbf::Writer w(path, dbf::CodePage::Cp866, fields, 101);
    w.setLastModified(runDate);
    for (const lossdbf::Row &row : rows) {
        const int r = w.addRecord();
        const QList<QByteArray> bytes = lossdbf::rowBytes(row);
        for (int c = 0; c < bytes.size(); ++c)
            if (!bytes[c].isEmpty())
                w.setBytes(r, c, bytes[c]);
    }
    w.close();
}
