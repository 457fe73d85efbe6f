#pragma once
// Code 128 barcodes for reports (the single payment document carries one that
// the payment entry scans back).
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
