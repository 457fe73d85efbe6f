#pragma once
// Single-byte Cyrillic code pages of the files we exchange with outside parties:
// Windows-1251 (settings files, error log, most imports) and DOS 866 (files for
// the city subsidy centre). Tables of our own so that the result never depends
// on the machine's locale or on which converters Qt was built with.
#include <QByteArray>
#include <QString>

namespace cp {

// Both encoders first compose the text (Unicode NFC), so that a letter typed
// or pasted as a base and a combining mark ("е" + U+0308) is written as the
// one letter the code page has ("ё"); a character the code page lacks is
// written as exactly one '?', a character outside the BMP (a surrogate pair)
// too: one byte a character, so that fixed-width fields keep their widths.
QByteArray toCp1251(const QString &text);
QString fromCp1251(const QByteArray &bytes);

// The one encoder of every file in 866 (the DBF tables and the fixed-width
// and tab-separated files). A character 866 lacks is written as its nearest
// 866 character where one exists (Ґ as Г, ґ as г, the quotation marks « » „
// “ ” as ", the dashes as -, ...), otherwise as '?'; one byte per character
// of the composed text (see above).
QByteArray toCp866(const QString &text);
QString fromCp866(const QByteArray &bytes);

// The characters of `text` that toCp866 cannot write as themselves, each
// once, in the order they first stand: what a file's warnings report.
QString cp866Lacks(const QString &text);

// The text as the single-byte files write it: composed (NFC).
QString composed(const QString &text);

// The value of a fixed-width field of a single-byte file: `text` composed,
// then cut or padded with spaces to exactly `width` characters, a character
// outside the BMP counting as one. Encoded by toCp866/toCp1251 it is exactly
// `width` bytes.
QString fixedWidth(const QString &text, int width);

// The byte of `ch` in 1251, or -1 when 1251 has no such character.
int cp1251Byte(QChar ch);

} // namespace cp
