#pragma once
// Single-byte Cyrillic code pages of the files we exchange with outside parties:
// Windows-1251 (settings files, error log, most imports) and DOS 866 (files for
// the city subsidy centre). Tables of our own so that the result never depends
// on the machine's locale or on which converters Qt was built with.
#include <QByteArray>
#include <QString>

namespace cp {

// Characters that the code page lacks become '?'.
QByteArray toCp1251(const QString &text);
QString fromCp1251(const QByteArray &bytes);

QByteArray toCp866(const QString &text);
QString fromCp866(const QByteArray &bytes);

// The byte of `ch` in 1251, or -1 when 1251 has no such character.
int cp1251Byte(QChar ch);

} // namespace cp
