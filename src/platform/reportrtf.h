#pragma once
// Rich texts of the report objects from RTF files (a message, a letterhead):
// read into HTML of what a report prints (paragraphs and line breaks, bold,
// italic, underline; Cyrillic from code page 1251 or \uN), so that the
// object's own font and size apply. Tables, pictures and the header and
// footer groups of a word processor are left out. The renderer draws such a text with
// QTextDocument (reportrender.cpp).
#include <QString>

namespace report {

// The HTML of an RTF text (bytes as the file holds them).
QString rtfToHtml(const QByteArray &rtf);

// The HTML of an RTF file, starting with "<html>"; empty with `error` set
// when the file is missing, is no RTF, or cannot be converted.
QString rtfFileToHtml(const QString &path, QString *error = nullptr);

// HTML kept to paragraphs, bold, italic and underline (the text's own
// sizes, faces and colours dropped).
QString simplifiedHtml(const QString &html);

} // namespace report
