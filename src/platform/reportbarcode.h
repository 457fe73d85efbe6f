#pragma once
// Code 128 barcodes for reports (the single payment document carries one that
// the payment entry scans back). The drawn symbol comes from libzint
// (bars()); the value tables below are the reference the tests hold it to.
#include <QList>
#include <QString>
#include <optional>

namespace report::code128 {

// The symbol values of `data`: start, data, check value, stop (106). Digits
// go in code set C (two a symbol), other printable ASCII in code set B.
// nullopt for empty data or characters outside ASCII 32..126.
std::optional<QList<int>> encode(const QString &data);

// Bar and space widths (in modules, starting with a bar) of a symbol value.
QString pattern(int value);

// The widths of the whole symbol: bars and spaces of every value in turn,
// without the quiet zones.
QList<int> widths(const QList<int> &values);

} // namespace report::code128

namespace report {

// The bars of a Code 128 symbol drawn by libzint: the symbol's width in
// modules (no quiet zones) and each bar as (first module, width).
struct BarcodeBars {
    int modules = 0;
    QList<QPair<int, int>> bars;
};
// nullopt for data the symbol cannot carry (empty, outside ASCII 32..126).
std::optional<BarcodeBars> code128Bars(const QString &data);

} // namespace report
