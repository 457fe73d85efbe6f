/*
 * Builds Code 128 symbols in two independent ways. encode() chooses the symbol values itself and
 * widths() expands them through the pattern table; code128Bars() lets libzint do the encoding and
 * reads the bars back from its vector drawing. Both accept the same characters, printable ASCII,
 * and answer nullopt for other or empty data.
 */
#include "reportbarcode.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace report::code128 {

namespace {

// Widths of the 106 symbol values (bar, space, bar, space, bar, space) and
// of the stop pattern (with its final bar).
const char *const kPatterns[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Values depend on the set in force: 99 switches to set C when read in set B, but in set C it is
// the digit pair 99.
constexpr int kStartB = 104, kStartC = 105, kCodeB = 100, kCodeC = 99, kStop = 106;

int digitRun(const QString &s, int from)
{
    int n = 0;
    while (from + n < s.size() && s.at(from + n).isDigit() && s.at(from + n).unicode() < 128)
        ++n;
    return n;
}

} // namespace

QString pattern(int value)
{
    if (value < 0 || value > kStop)
        return QString();
    return QString::fromLatin1(kPatterns[value]);
}

std::optional<QList<int>> encode(const QString &data)
{
    if (data.isEmpty())
        return std::nullopt;
    for (QChar c : data)
        if (c.unicode() < 32 || c.unicode() > 126)
            return std::nullopt;
    QList<int> values;
    // Code set C pays off for a run of at least four digits (or all-digit data).
    enum { None, B, C } set = None;
    int i = 0;
    const int n = int(data.size());
    while (i < n) {
        const int run = digitRun(data, i);
        // Set C needs pairs, so an odd run leaves its last digit to set B: "12345" gives 105, 12,
        // 34, 100, 21, then check and stop. The second condition lets all-digit data of two or
        // three characters start in C, while "A12" stays in B throughout.
        const bool useC = run >= 4 || (run >= 2 && run == n - i && (set == C || i == 0));
        if (useC) {
            if (set != C) {
                values.append(set == None ? kStartC : kCodeC);
                set = C;
            }
            const int pairs = run / 2;
            for (int k = 0; k < pairs; ++k) {
                values.append(data.mid(i, 2).toInt());
                i += 2;
            }
            continue;
        }
        if (set != B) {
            values.append(set == None ? kStartB : kCodeB);
            set = B;
        }
        values.append(data.at(i).unicode() - 32);
        ++i;
    }
    // The start value counts once, as does the first value after it; later ones are weighted by
    // position. For "1234" the sum is 105 + 12 + 2 * 34 = 185, and 185 % 103 gives the check value
    // 82.
    int sum = values.first();
    for (int k = 1; k < values.size(); ++k)
        sum += values[k] * k;
    values.append(sum % 103);
    values.append(kStop);
    return values;
}

QList<int> widths(const QList<int> &values)
{
    QList<int> out;
    for (int v : values)
        for (QChar c : pattern(v))
            out.append(c.digitValue());
    return out;
}

} // namespace report::code128

namespace report {

std::optional<BarcodeBars> code128Bars(const QString &data)
{
    if (data.isEmpty())
        return std::nullopt;
    for (QChar c : data)
        if (c.unicode() < 32 || c.unicode() > 126)
            return std::nullopt;
    // The deleter frees the symbol together with its vector drawing on every return path.
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> sym(ZBarcode_Create(), ZBarcode_Delete);
    if (!sym)
        return std::nullopt;
    sym->symbology = BARCODE_CODE128;
    sym->input_mode = DATA_MODE;
    sym->show_hrt = 0;
    sym->whitespace_width = 0;
    sym->border_width = 0;
    const QByteArray bytes = data.toLatin1();
    // Codes below ZINT_ERROR are warnings, and a symbol that comes with one is still used.
    if (ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size())) >=
        ZINT_ERROR)
        return std::nullopt;
    if (ZBarcode_Buffer_Vector(sym.get(), 0) >= ZINT_ERROR || !sym->vector || sym->width <= 0)
        return std::nullopt;
    BarcodeBars out;
    out.modules = sym->width;
    // Vector units per module: the symbol's drawn width over its modules.
    const double unit = double(sym->vector->width) / sym->width;
    for (const zint_vector_rect *r = sym->vector->rectangles; r; r = r->next) {
        // Rounds back to whole modules: with a unit of 2, a rectangle at 22 of width 4 becomes the
        // bar (11, 2).
        const int start = int(std::lround(r->x / unit));
        const int width = int(std::lround(r->width / unit));
        if (width > 0)
            out.bars.append({start, width});
    }
    // Pairs sort by first module, so callers get the bars left to right whatever order the
    // rectangle list had.
    std::sort(out.bars.begin(), out.bars.end());
    return out;
}

} // namespace report
