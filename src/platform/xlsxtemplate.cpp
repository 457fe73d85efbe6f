/*
 * Fills cells of an existing xlsx book while leaving the rest of it as it was. Template::open
 * reads the zip parts into memory and follows the relationships from the package to the workbook
 * and on to its sheets; setCells and fitToPageWidth then replace the bytes of one sheet part, and
 * save zips the parts again. The XML is not rebuilt from a parsed tree: a stream reader finds
 * character positions, or plain text search does, and small pieces are cut in there. Call open
 * before the rest, since the other methods work on the parts it loaded.
 */
#include "xlsxtemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <utility>
#include <cmath>

namespace xlsx {

namespace {

// The sheet's relationship id is looked up by this namespace and not by the prefix "r:", because a
// workbook may bind a different prefix to it.
const QString kRelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Columns count from 1 and the letters have no zero, hence the col - 1 before each division. For
// 28, 27 % 26 = 1 gives B, then 27 / 26 = 1 gives A in front of it: AB. Zero or less gives an
// empty string.
QString columnLetters(int col)
{
    QString s;
    while (col > 0) {
        const int d = (col - 1) % 26;
        s.prepend(QChar(u'A' + d));
        col = (col - 1) / 26;
    }
    return s;
}

// The element's tag with the prefix the document uses for its own namespace.
QString tag(const QString &prefix, const QString &name)
{
    return prefix.isEmpty() ? name : prefix + u':' + name;
}

// Text that XML 1.0 can hold: characters it forbids are left out.
QString xmlSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        // The test is on UTF-16 units, and the halves of a surrogate pair pass it, so characters
        // beyond the basic plane survive. A vertical tab (0x0B) is dropped, while tab, line feed
        // and carriage return stay.
        const ushort u = ch.unicode();
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        out += ch;
    }
    return out;
}

QString numberText(double d)
{
    // The shortest digits that read back as the same double: 0.1 stays "0.1". The decimal point
    // does not depend on the user's locale, which the file format requires.
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// The XML of one cell, written with the stream writer so that the text is
// escaped as XML wants.
QString cellXml(const QString &prefix, int row, int col, const QString &style, const CellValue &v)
{
    QString out;
    QXmlStreamWriter w(&out);
    w.writeStartElement(tag(prefix, QStringLiteral("c")));
    w.writeAttribute(QStringLiteral("r"), cellRef(row, col));
    // Attributes have to be written before the first child element, because the writer finishes
    // the start tag there. An empty style means the cell had none, and the attribute is left off.
    if (!style.isEmpty())
        w.writeAttribute(QStringLiteral("s"), style);
    switch (v.kind) {
    case CellValue::Text:
        // The text is stored inside the cell itself, so the book's shared string table needs no
        // new entry and the other parts stay untouched.
        w.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
        w.writeStartElement(tag(prefix, QStringLiteral("is")));
        w.writeStartElement(tag(prefix, QStringLiteral("t")));
        // Without this a reader may strip spaces at the start or end of the text.
        w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        w.writeCharacters(xmlSafe(v.text));
        w.writeEndElement();
        w.writeEndElement();
        break;
    case CellValue::Number:
        // Infinity and NaN have no number form in a sheet, so such a value becomes an error cell
        // showing #NUM!.
        if (std::isfinite(v.number)) {
            w.writeTextElement(tag(prefix, QStringLiteral("v")), numberText(v.number));
        } else {
            w.writeAttribute(QStringLiteral("t"), QStringLiteral("e"));
            w.writeTextElement(tag(prefix, QStringLiteral("v")), QStringLiteral("#NUM!"));
        }
        break;
    case CellValue::Integer:
        w.writeTextElement(tag(prefix, QStringLiteral("v")), QString::number(v.integer));
        break;
    }
    w.writeEndElement();
    return out;
}

// One edit: the characters from start up to, not including, end give way to text. With start equal
// to end it is a pure insertion. Positions refer to the string before the edits.
struct Splice {
    qsizetype start = 0;
    qsizetype end = 0;
    QString text;
};

// Copies the stretches between the edits and puts each new text in its place, so earlier edits
// never shift the positions of later ones. The edits must not overlap.
QString applySplices(const QString &s, QList<Splice> splices)
{
    // The sort has to be stable: insertions at the same position come out in the order they were
    // added. rewriteSheet relies on this for new cells or rows that share one gap, which it adds
    // in ascending order.
    std::stable_sort(splices.begin(), splices.end(), [](const Splice &a, const Splice &b) {
        return a.start < b.start;
    });
    QString out;
    out.reserve(s.size() + 1024);
    qsizetype at = 0;
    for (const Splice &sp : splices) {
        out += QStringView(s).mid(at, sp.start - at);
        out += sp.text;
        at = sp.end;
    }
    out += QStringView(s).mid(at);
    return out;
}

struct CellInfo {
    int col = 0;
    qsizetype start = 0, end = 0;
    QString style;
};

// Where a row stands in the sheet's text: start to tagEnd is its start tag, and end lies just past
// its closing tag. The cells are in document order.
struct RowInfo {
    int number = 0;
    qsizetype start = 0, tagEnd = 0, end = 0;
    bool selfClosing = false;
    QString style; // the row's own style, when it asks for one
    QList<CellInfo> cells;
};

// A column range of the sheet with a style; min and max are both included and count from 1.
struct ColStyle {
    int min = 0, max = 0;
    QString style;
};

// A start tag as written: "<row ...>" or "<row .../>".
bool isSelfClosing(const QString &s, qsizetype start, qsizetype end)
{
    return QStringView(s).mid(start, end - start).trimmed().endsWith(u"/>");
}

// Turns a relationship target into a part name as the zip holds it, without a leading slash. With
// base "xl", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and "/xl/styles.xml"
// ignores the base and gives "xl/styles.xml".
QString normalisedPath(const QString &base, const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = base.isEmpty() ? QStringList() : base.split(u'/');
    for (const QString &p : target.split(u'/')) {
        if (p == QLatin1String(".."))
        {
            // A ".." above the root of the package is ignored.
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (p != QLatin1String(".") && !p.isEmpty()) {
            parts << p;
        }
    }
    return parts.join(u'/');
}

// Relationship id -> target of a .rels part.
QMap<QString, QPair<QString, QString>> relationships(const QByteArray &xml)
{
    // The value is a pair: the target first, then the type. A missing part arrives here as empty
    // bytes and yields an empty map, since the reader stops at once with an error.
    QMap<QString, QPair<QString, QString>> out;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("Relationship")) {
            const auto a = r.attributes();
            out.insert(a.value(QStringLiteral("Id")).toString(),
                       {a.value(QStringLiteral("Target")).toString(), a.value(QStringLiteral("Type")).toString()});
        }
    }
    return out;
}

} // namespace

QString cellRef(int row, int col)
{
    return columnLetters(col) + QString::number(row);
}

// Reads a reference such as "AB12" by taking the letters as digits of base 26: A is 1, then 1 * 26
// + 2 = 28, and the rest is row 12. Forms with "$" or a range are refused. On false, *row and *col
// keep their old values.
bool parseCellRef(const QString &ref, int *row, int *col)
{
    int c = 0;
    qsizetype i = 0;
    while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        c = c * 26 + (ref.at(i).toUpper().unicode() - u'A' + 1);
        // 16384 is column XFD, the last one of a sheet. Testing after each letter also keeps a
        // long run of letters from overflowing the int.
        if (c > 16384)
            return false;
        ++i;
    }
    // Both parts must be there: "12" has no letters and "AB" has no row.
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || r < 1)
        return false;
    *row = r;
    *col = c;
    return true;
}

// Works in two passes. The first reads the whole sheet and notes where rows and cells stand; the
// second turns the wanted cells into splices on the same text. What the splices do not touch comes
// out as it was. On failure *error is set and *out is left alone.
bool rewriteSheet(const QByteArray &xml, const SheetCells &cells, QByteArray *out, QString *error)
{
    const QString s = QString::fromUtf8(xml);
    // The reader gets the decoded string and not the bytes, so that its character offsets can
    // serve as positions in s. With non-ASCII text, byte positions would differ.
    QXmlStreamReader r(s);
    QString prefix;
    bool inSheetData = false, seenSheetData = false, sheetDataSelfClosing = false;
    qsizetype sdStart = 0, sdTagEnd = 0, sdContentEnd = 0;
    QList<RowInfo> rows;
    QList<ColStyle> colStyles;
    RowInfo *row = nullptr;
    int cellDepth = 0;
    int lastRow = 0, lastCol = 0;
    bool rootSeen = false;
    while (!r.atEnd()) {
        // The end of the previous token is the start of the next one, which gives the position of
        // the "<" of a tag.
        const qsizetype before = qsizetype(r.characterOffset());
        const auto tok = r.readNext();
        if (tok == QXmlStreamReader::StartElement) {
            if (!rootSeen) {
                rootSeen = true;
                if (r.name() != QLatin1String("worksheet")) {
                    *error = QStringLiteral("часть листа не является листом");
                    return false;
                }
                continue;
            }
            // While inside a cell the depth is just counted, so its children are not taken for
            // rows or cells. A cell with one value goes 1, 2, 1, 0, and at 0 the cell's end is
            // recorded.
            if (cellDepth > 0) {
                ++cellDepth;
                continue;
            }
            if (!inSheetData) {
                if (r.name() == QLatin1String("col")) {
                    const auto a = r.attributes();
                    if (a.hasAttribute(QStringLiteral("style")))
                        colStyles << ColStyle{a.value(QStringLiteral("min")).toInt(), a.value(QStringLiteral("max")).toInt(),
                                              a.value(QStringLiteral("style")).toString()};
                } else if (r.name() == QLatin1String("sheetData") && !seenSheetData) {
                    seenSheetData = inSheetData = true;
                    // New rows and cells are written with the prefix that sheetData carries, so
                    // that they land in the same namespace as their neighbours.
                    prefix = r.prefix().toString();
                    sdStart = before;
                    sdTagEnd = qsizetype(r.characterOffset());
                    sheetDataSelfClosing = isSelfClosing(s, sdStart, sdTagEnd);
                }
                continue;
            }
            if (!row && r.name() == QLatin1String("row")) {
                RowInfo ri;
                ri.start = before;
                ri.tagEnd = qsizetype(r.characterOffset());
                ri.selfClosing = isSelfClosing(s, ri.start, ri.tagEnd);
                const auto a = r.attributes();
                // The row number is optional in the format; a row without it follows the previous
                // one, so after row 4 it counts as row 5. Cells without a reference are numbered
                // the same way through lastCol.
                ri.number = a.hasAttribute(QStringLiteral("r")) ? a.value(QStringLiteral("r")).toInt() : lastRow + 1;
                // A row's style applies to its empty cells when customFormat is set; otherwise the
                // attribute is not taken over.
                if (a.value(QStringLiteral("customFormat")) == QLatin1String("1")
                    || a.value(QStringLiteral("customFormat")) == QLatin1String("true"))
                    ri.style = a.value(QStringLiteral("s")).toString();
                lastRow = ri.number;
                lastCol = 0;
                rows << ri;
                // The pointer stays good because the list does not grow until this row has ended
                // and row is null again.
                row = &rows.last();
            } else if (row && r.name() == QLatin1String("c")) {
                CellInfo ci;
                ci.start = before;
                const auto a = r.attributes();
                int rr = 0, cc = 0;
                if (a.hasAttribute(QStringLiteral("r")) && parseCellRef(a.value(QStringLiteral("r")).toString(), &rr, &cc))
                    ci.col = cc;
                else
                    ci.col = lastCol + 1;
                lastCol = ci.col;
                ci.style = a.value(QStringLiteral("s")).toString();
                row->cells << ci;
                cellDepth = 1;
            }
        } else if (tok == QXmlStreamReader::EndElement) {
            if (cellDepth > 0) {
                if (--cellDepth == 0)
                    row->cells.last().end = qsizetype(r.characterOffset());
                continue;
            }
            if (row && r.name() == QLatin1String("row")) {
                row->end = qsizetype(r.characterOffset());
                row = nullptr;
            } else if (inSheetData && r.name() == QLatin1String("sheetData")) {
                inSheetData = false;
                // Just before the closing tag, which is where rows below the last existing one go.
                sdContentEnd = sheetDataSelfClosing ? sdTagEnd : before;
            }
        }
    }
    // This comes after the loop because the reader ends the loop on an error too; positions from a
    // broken sheet must not be used for cutting.
    if (r.hasError()) {
        *error = QStringLiteral("ошибка XML листа: ") + r.errorString();
        return false;
    }
    if (!seenSheetData) {
        *error = QStringLiteral("в листе нет данных ячеек (sheetData)");
        return false;
    }

    auto columnStyle = [&](int col) {
        for (const ColStyle &c : colStyles)
            if (col >= c.min && col <= c.max)
                return c.style;
        return QString();
    };
    // The style for a cell that does not exist yet: the row's own one wins over the column's. An
    // existing cell does not come here, as it keeps the style it had.
    auto styleFor = [&](const RowInfo *ri, int col) {
        if (ri && !ri->style.isEmpty())
            return ri->style;
        return columnStyle(col);
    };

    // The wanted cells grouped by row, in column order.
    QMap<int, QMap<int, CellValue>> wanted;
    // Rows and columns count from 1, and keys below that are passed over without an error. The
    // maps sort the cells, which the order of the splices depends on.
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        if (it.key().first >= 1 && it.key().second >= 1)
            wanted[it.key().first].insert(it.key().second, it.value());

    QList<Splice> splices;
    QMap<int, int> rowIndex;
    for (int i = 0; i < rows.size(); ++i)
        rowIndex.insert(rows[i].number, i);

    static const QRegularExpression spans(QStringLiteral("\\s+spans=\"[^\"]*\""));
    QString newRowsAtEnd;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const int rowNo = it.key();
        const QMap<int, CellValue> &rowCells = it.value();
        if (rowIndex.contains(rowNo)) {
            const RowInfo &ri = rows[rowIndex.value(rowNo)];
            // The start tag loses its column span hint, which may no longer hold.
            QString startTag = s.mid(ri.start, ri.tagEnd - ri.start);
            // Example: a row with spans="1:5" that gets a cell in column 8 would carry a false
            // hint. The attribute is optional, so dropping it is enough.
            startTag.remove(spans);
            if (ri.selfClosing) {
                startTag = startTag.trimmed();
                // Cuts off the "/>" so that the row can be opened to take its cells, and a closing
                // tag is added below.
                startTag.chop(2);
                QString body;
                for (auto c = rowCells.cbegin(); c != rowCells.cend(); ++c)
                    body += cellXml(prefix, rowNo, c.key(), styleFor(&ri, c.key()), c.value());
                splices << Splice{ri.start, ri.tagEnd, startTag + u'>' + body + QStringLiteral("</") + tag(prefix, QStringLiteral("row")) + u'>'};
                continue;
            }
            splices << Splice{ri.start, ri.tagEnd, startTag};
            QMap<int, const CellInfo *> existing;
            for (const CellInfo &ci : ri.cells)
                existing.insert(ci.col, &ci);
            for (auto c = rowCells.cbegin(); c != rowCells.cend(); ++c) {
                const int col = c.key();
                if (const CellInfo *ci = existing.value(col)) {
                    // The whole old element goes, including a formula or a reference to a shared
                    // string; its style index is carried over.
                    splices << Splice{ci->start, ci->end, cellXml(prefix, rowNo, col, ci->style, c.value())};
                    continue;
                }
                // Before the first cell standing to its right, else after the last one.
                qsizetype at = ri.cells.isEmpty() ? ri.tagEnd : ri.cells.last().end;
                // Cells of a row must stand in ascending column order. With cells in A and D, a
                // new B and C both go in at the start of D, in that order. If D is written as
                // well, its replacement is added later and stays behind them.
                for (const CellInfo &ci : ri.cells)
                    if (ci.col > col) {
                        at = ci.start;
                        break;
                    }
                splices << Splice{at, at, cellXml(prefix, rowNo, col, styleFor(&ri, col), c.value())};
            }
        } else {
            QString text = u'<' + tag(prefix, QStringLiteral("row")) + QStringLiteral(" r=\"") + QString::number(rowNo) + QStringLiteral("\">");
            for (auto c = rowCells.cbegin(); c != rowCells.cend(); ++c)
                text += cellXml(prefix, rowNo, c.key(), styleFor(nullptr, c.key()), c.value());
            text += QStringLiteral("</") + tag(prefix, QStringLiteral("row")) + u'>';
            qsizetype at = -1;
            // Rows must ascend too. With rows 1 and 5 in the sheet, new rows 3 and 4 both go in at
            // the start of row 5. Its own start tag splice has the same position but is added
            // after them, so the order holds.
            for (const RowInfo &ri : rows)
                if (ri.number > rowNo) {
                    at = ri.start;
                    break;
                }
            if (at >= 0)
                splices << Splice{at, at, text};
            else
                newRowsAtEnd += text;
        }
    }
    // An empty sheetData written as a single tag has no inside to insert into, so the tag itself
    // is replaced by an opened one holding the new rows.
    if (sheetDataSelfClosing) {
        if (!newRowsAtEnd.isEmpty()) {
            QString startTag = s.mid(sdStart, sdTagEnd - sdStart).trimmed();
            startTag.chop(2);
            splices << Splice{sdStart, sdTagEnd,
                              startTag + u'>' + newRowsAtEnd + QStringLiteral("</") + tag(prefix, QStringLiteral("sheetData")) + u'>'};
        }
    } else if (!newRowsAtEnd.isEmpty()) {
        splices << Splice{sdContentEnd, sdContentEnd, newRowsAtEnd};
    }
    *out = applySplices(s, splices).toUtf8();
    return true;
}

// Sets the flag that makes the spreadsheet compute the formulas on loading. An existing calcPr
// gets the attribute; otherwise a new element is inserted. If no fitting place is found, the bytes
// come back unchanged.
QByteArray withRecalculationOnLoad(const QByteArray &workbookXml)
{
    const QString s = QString::fromUtf8(workbookXml);
    QXmlStreamReader r(s);
    int depth = 0;
    QString prefix;
    qsizetype insertAt = -1;
    QList<Splice> splices;
    bool done = false;
    while (!r.atEnd() && !done) {
        const qsizetype before = qsizetype(r.characterOffset());
        const auto tok = r.readNext();
        if (tok == QXmlStreamReader::StartElement) {
            ++depth;
            // The root has depth 1, so the elements of interest, its direct children, have depth
            // 2.
            if (depth == 1)
                prefix = r.prefix().toString();
            if (depth == 2 && r.name() == QLatin1String("calcPr")) {
                const qsizetype tagEnd = qsizetype(r.characterOffset());
                QString startTag = s.mid(before, tagEnd - before);
                static const QRegularExpression full(QStringLiteral("\\s+fullCalcOnLoad=\"[^\"]*\""));
                // An old value has to go first: the same attribute twice in one tag is not
                // well-formed XML.
                startTag.remove(full);
                const bool selfClosing = startTag.trimmed().endsWith(u"/>");
                startTag = startTag.trimmed();
                startTag.chop(selfClosing ? 2 : 1);
                startTag += QStringLiteral(" fullCalcOnLoad=\"1\"") + (selfClosing ? QStringLiteral("/>") : QStringLiteral(">"));
                splices << Splice{before, tagEnd, startTag};
                done = true;
            }
        } else if (tok == QXmlStreamReader::EndElement) {
            if (depth == 2) {
                const auto n = r.name();
                // The schema puts calcPr after these elements. The position moves on with each one
                // met, so it ends up behind the last of them.
                if (n == QLatin1String("sheets") || n == QLatin1String("functionGroups")
                    || n == QLatin1String("externalReferences") || n == QLatin1String("definedNames"))
                    insertAt = qsizetype(r.characterOffset());
            }
            --depth;
        }
    }
    if (!done && insertAt >= 0)
        splices << Splice{insertAt, insertAt, u'<' + tag(prefix, QStringLiteral("calcPr")) + QStringLiteral(" fullCalcOnLoad=\"1\"/>")};
    if (splices.isEmpty())
        return workbookXml;
    return applySplices(s, splices).toUtf8();
}

int Template::partIndex(const QString &name) const
{
    for (int i = 0; i < m_parts.size(); ++i)
        if (m_parts[i].first == name)
            return i;
    return -1;
}

QByteArray Template::part(const QString &name) const
{
    const int i = partIndex(name);
    // A part that is missing and one that is empty look the same to the caller: both give empty
    // bytes.
    return i < 0 ? QByteArray() : m_parts[i].second;
}

QString Template::sheetPart(int sheet) const
{
    // Sheets count from 1 in the order of the workbook's list. The result is also empty for a
    // listed sheet whose relationship could not be found.
    return sheet >= 1 && sheet <= m_sheetParts.size() ? m_sheetParts[sheet - 1] : QString();
}

bool Template::open(const QString &path)
{
    // State from an earlier book is dropped first, so a failed open does not leave the old one in
    // place.
    m_parts.clear();
    m_sheetNames.clear();
    m_sheetParts.clear();
    m_error.clear();
    m_path = path;
    if (!QFileInfo(path).isFile()) {
        m_error = QStringLiteral("Нет файла ") + path;
        return false;
    }
    struct archive *a = archive_read_new();
    archive_read_support_format_zip(a);
    bool ok = archive_read_open_filename(a, QFile::encodeName(path).constData(), 1 << 16) == ARCHIVE_OK;
    struct archive_entry *e = nullptr;
    while (ok) {
        const int rc = archive_read_next_header(a, &e);
        if (rc == ARCHIVE_EOF)
            break;
        // A warning still delivers a usable entry; other results mean that the archive cannot be
        // read on.
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            ok = false;
            break;
        }
        const char *u = archive_entry_pathname_utf8(e);
        const QString name = u ? QString::fromUtf8(u) : QString::fromLocal8Bit(archive_entry_pathname(e));
        // Directory entries carry no data and are not parts of the book, so they are not kept.
        if (archive_entry_filetype(e) != AE_IFREG)
            continue;
        QByteArray data;
        QByteArray buf(1 << 16, Qt::Uninitialized);
        for (;;) {
            const la_ssize_t n = archive_read_data(a, buf.data(), size_t(buf.size()));
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            data.append(buf.constData(), qsizetype(n));
        }
        m_parts << qMakePair(name, data);
    }
    // Released before the result is looked at, so both the good and the failed path free it.
    archive_read_free(a);
    if (!ok || m_parts.isEmpty()) {
        m_parts.clear();
        m_error = QStringLiteral("Файл ") + path + QStringLiteral(" не является книгой Excel (xlsx)");
        return false;
    }

    // The workbook part, as the package's own relationships name it.
    QString workbook = QStringLiteral("xl/workbook.xml");
    const auto rootRels = relationships(part(QStringLiteral("_rels/.rels")));
    // The type is matched by its ending, since the text before it differs between the strict and
    // the transitional form of the format. Without a match the usual name stays.
    for (const auto &rel : rootRels)
        if (rel.second.endsWith(QLatin1String("/officeDocument")))
            workbook = normalisedPath(QString(), rel.first);
    const QByteArray wb = part(workbook);
    if (wb.isEmpty()) {
        m_error = QStringLiteral("В файле ") + path + QStringLiteral(" нет книги (") + workbook + u')';
        m_parts.clear();
        return false;
    }
    const qsizetype slash = workbook.lastIndexOf(u'/');
    const QString dir = slash < 0 ? QString() : workbook.left(slash);
    // Relationships of a part lie in a "_rels" folder beside it: "xl/workbook.xml" has the slash
    // at 2, dir "xl" and thus "xl/_rels/workbook.xml.rels". Without a slash the position is -1 and
    // mid(0) takes the whole name.
    const QString relsName = (dir.isEmpty() ? QString() : dir + u'/') + QStringLiteral("_rels/")
                             + workbook.mid(slash + 1) + QStringLiteral(".rels");
    const auto rels = relationships(part(relsName));
    QXmlStreamReader r(wb);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("sheet")) {
            const auto at = r.attributes();
            m_sheetNames << at.value(QStringLiteral("name")).toString();
            const QString id = at.value(kRelNs, QStringLiteral("id")).toString();
            // An unknown id adds an empty name instead of nothing, which keeps the two lists in
            // step and the sheet numbers right.
            m_sheetParts << (rels.contains(id) ? normalisedPath(dir, rels.value(id).first) : QString());
        }
    }
    if (r.hasError() || m_sheetNames.isEmpty()) {
        m_error = QStringLiteral("В файле ") + path + QStringLiteral(" нет списка листов книги");
        m_parts.clear();
        m_sheetNames.clear();
        m_sheetParts.clear();
        return false;
    }
    return true;
}

bool Template::setCells(int sheet, const SheetCells &cells)
{
    const QString name = sheetPart(sheet);
    const int i = name.isEmpty() ? -1 : partIndex(name);
    if (i < 0) {
        m_error = QStringLiteral("В файле ") + m_path + QStringLiteral(" нет листа ") + QString::number(sheet);
        return false;
    }
    QByteArray out;
    QString why;
    // The input is the part as it stands now, so cells from repeated calls add up. The part is
    // replaced after success, and a failure leaves it as it was.
    if (!rewriteSheet(m_parts[i].second, cells, &out, &why)) {
        m_error = QStringLiteral("В файле ") + m_path + QStringLiteral(", лист ") + QString::number(sheet) + QStringLiteral(": ") + why;
        return false;
    }
    m_parts[i].second = out;
    return true;
}

namespace {

// The namespace prefix of a part's root element ("" for none).
QString rootPrefix(const QString &xml)
{
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement)
            return r.prefix().toString();
    return QString();
}

// Where the element `name` (with `prefix`) opens in `xml`, or -1.
qsizetype findElement(const QString &xml, const QString &prefix, const QString &name, qsizetype from = 0)
{
    const QString open = QLatin1Char('<') + tag(prefix, name);
    for (qsizetype at = xml.indexOf(open, from); at >= 0; at = xml.indexOf(open, at + 1)) {
        // The character after the name must end it. A search for "sheetPr" would otherwise stop at
        // "sheetProtection", where the next character is "o".
        const QChar next = at + open.size() < xml.size() ? xml.at(at + open.size()) : QChar();
        if (next == QLatin1Char(' ') || next == QLatin1Char('>') || next == QLatin1Char('/') || next == QLatin1Char('\n')
            || next == QLatin1Char('\r') || next == QLatin1Char('\t'))
            return at;
    }
    return -1;
}

// The end (one past) of the element that opens at `at`: its own "/>" or its closing tag.
qsizetype elementEnd(const QString &xml, const QString &prefix, const QString &name, qsizetype at)
{
    const qsizetype close = xml.indexOf(QLatin1Char('>'), at);
    if (close < 0)
        return -1;
    if (xml.at(close - 1) == QLatin1Char('/'))
        return close + 1;
    // The first closing tag of that name is taken, which suits elements that do not contain others
    // of the same name.
    const QString endTag = QStringLiteral("</") + tag(prefix, name) + QLatin1Char('>');
    const qsizetype end = xml.indexOf(endTag, close);
    return end < 0 ? -1 : end + endTag.size();
}

} // namespace

// Edits the sheet as text so that it prints one page wide and as many pages tall as needed. The
// page setup near the end and the sheet properties near the start are handled one after the other,
// and each step searches afresh because the one before may have moved things.
QByteArray withPageSetup(const QByteArray &sheetXml, bool landscape)
{
    QString xml = QString::fromUtf8(sheetXml);
    const QString prefix = rootPrefix(xml);
    const QString orientation = landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
    const QString setup = QLatin1Char('<') + tag(prefix, QStringLiteral("pageSetup"))
                          + QStringLiteral(" paperSize=\"9\" orientation=\"%1\" fitToWidth=\"1\" fitToHeight=\"0\"/>")
                                .arg(orientation);
    // The page setup: in place of an old one, else after the margins, else
    // (with margins) before the first element the schema puts after them.
    if (const qsizetype at = findElement(xml, prefix, QStringLiteral("pageSetup")); at >= 0) {
        const qsizetype end = elementEnd(xml, prefix, QStringLiteral("pageSetup"), at);
        // The old element is replaced whole, so an earlier scale or orientation does not remain
        // beside the new settings.
        xml.replace(at, end - at, setup);
    } else if (const qsizetype m = findElement(xml, prefix, QStringLiteral("pageMargins")); m >= 0) {
        xml.insert(elementEnd(xml, prefix, QStringLiteral("pageMargins"), m), setup);
    } else {
        static const char *const later[] = {"headerFooter", "rowBreaks", "colBreaks", "customProperties",
                                            "cellWatches", "ignoredErrors", "smartTags", "drawing",
                                            "legacyDrawing", "legacyDrawingHF", "picture", "oleObjects",
                                            "controls", "webPublishItems", "tableParts", "extLst"};
        qsizetype at = -1;
        // The elements may be present in part, so the earliest one found decides. Inserting before
        // it keeps the order of the schema, which Excel insists on when opening a file.
        for (const char *name : later) {
            const qsizetype f = findElement(xml, prefix, QString::fromLatin1(name));
            if (f >= 0 && (at < 0 || f < at))
                at = f;
        }
        // With none of them present, the end of the sheet is the right place.
        if (at < 0)
            at = xml.lastIndexOf(QStringLiteral("</") + tag(prefix, QStringLiteral("worksheet")));
        const QString margins = QLatin1Char('<') + tag(prefix, QStringLiteral("pageMargins"))
                                + QStringLiteral(" left=\"0.4\" right=\"0.4\" top=\"0.4\" bottom=\"0.4\" header=\"0.2\""
                                                 " footer=\"0.2\"/>");
        // The margins go before the page setup, as the schema orders them.
        xml.insert(at, margins + setup);
    }
    // The sheet's properties: fit to the page (the first child of the sheet).
    const QString fit = QLatin1Char('<') + tag(prefix, QStringLiteral("pageSetUpPr")) + QStringLiteral(" fitToPage=\"1\"/>");
    if (const qsizetype pr = findElement(xml, prefix, QStringLiteral("sheetPr")); pr >= 0) {
        const qsizetype end = elementEnd(xml, prefix, QStringLiteral("sheetPr"), pr);
        QString props = xml.mid(pr, end - pr);
        if (const qsizetype old = findElement(props, prefix, QStringLiteral("pageSetUpPr")); old >= 0) {
            props.replace(old, elementEnd(props, prefix, QStringLiteral("pageSetUpPr"), old) - old, fit);
        } else if (props.endsWith(QStringLiteral("/>"))) {
            // A self-closing sheetPr is opened up to hold the new child; its attributes are kept.
            props.chop(2);
            props += QLatin1Char('>') + fit + QStringLiteral("</") + tag(prefix, QStringLiteral("sheetPr")) + QLatin1Char('>');
        } else {
            // After the tab colour and the outline, before the rest.
            qsizetype at = props.indexOf(QLatin1Char('>')) + 1;
            for (const char *name : {"tabColor", "outlinePr"})
                if (const qsizetype f = findElement(props, prefix, QString::fromLatin1(name)); f >= 0)
                    at = std::max(at, elementEnd(props, prefix, QString::fromLatin1(name), f));
            props.insert(at, fit);
        }
        xml.replace(pr, end - pr, props);
    } else {
        // sheetPr has to be the first child, so it goes straight after the start tag of the root.
        const qsizetype root = findElement(xml, prefix, QStringLiteral("worksheet"));
        const qsizetype after = xml.indexOf(QLatin1Char('>'), root) + 1;
        xml.insert(after, QLatin1Char('<') + tag(prefix, QStringLiteral("sheetPr")) + QLatin1Char('>') + fit
                              + QStringLiteral("</") + tag(prefix, QStringLiteral("sheetPr")) + QLatin1Char('>'));
    }
    return xml.toUtf8();
}

// Estimates the width from the column settings: it adds up the widths in characters over the used
// columns and turns the sum into millimetres by a fixed factor. The cells themselves are not read.
double usedWidthMm(const QByteArray &sheetXml)
{
    QXmlStreamReader r(sheetXml);
    double defaultWidth = 8.43; // characters
    int first = 1, last = 1;
    QList<std::pair<std::pair<int, int>, double>> cols;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = r.attributes();
        if (r.name() == QLatin1String("dimension")) {
            const QStringList ends = a.value(QLatin1String("ref")).toString().split(QLatin1Char(':'));
            int row = 0, col = 0;
            if (parseCellRef(ends.first(), &row, &col))
                first = last = col;
            if (ends.size() > 1 && parseCellRef(ends.last(), &row, &col))
                last = col;
        } else if (r.name() == QLatin1String("sheetFormatPr") && a.hasAttribute(QLatin1String("defaultColWidth"))) {
            defaultWidth = a.value(QLatin1String("defaultColWidth")).toDouble();
        } else if (r.name() == QLatin1String("col")) {
            cols.append({{a.value(QLatin1String("min")).toInt(), a.value(QLatin1String("max")).toInt()},
                         a.value(QLatin1String("width")).toDouble()});
        } else if (r.name() == QLatin1String("sheetData")) {
            // The column settings stand before the cell data, so reading on through the rows would
            // add nothing but time.
            break;
        }
    }
    double chars = 0;
    for (int c = first; c <= last; ++c) {
        double w = defaultWidth;
        // A column outside the listed ranges keeps the default width. Where ranges overlap, the
        // last one listed counts.
        for (const auto &col : std::as_const(cols))
            if (col.first.first <= c && c <= col.first.second)
                w = col.second;
        chars += w;
    }
    return chars * 1.9;
}

bool Template::fitToPageWidth(int sheet)
{
    const QString name = sheetPart(sheet);
    const int i = name.isEmpty() ? -1 : partIndex(name);
    if (i < 0) {
        m_error = QStringLiteral("В файле ") + m_path + QStringLiteral(" нет листа ") + QString::number(sheet);
        return false;
    }
    // A4 across a portrait page less its margins.
    constexpr double portraitWidthMm = 190;
    // Eleven columns of the default 8.43 characters make 92.73 * 1.9 = 176 mm and stay portrait;
    // twelve make 192 mm and turn the page to landscape. The width is taken from the sheet before
    // it is edited.
    m_parts[i].second = withPageSetup(m_parts[i].second, usedWidthMm(m_parts[i].second) > portraitWidthMm);
    return true;
}

bool Template::save(const QString &path, const std::function<void(int)> &afterPart)
{
    // The workbook asks for its formulas to be worked out anew on opening,
    // since their stored results predate the filled cells.
    const auto rootRels = relationships(part(QStringLiteral("_rels/.rels")));
    QString workbook = QStringLiteral("xl/workbook.xml");
    // The workbook is found in the same way as in open, so the part that gets the flag is the one
    // the sheets were read from.
    for (const auto &rel : rootRels)
        if (rel.second.endsWith(QLatin1String("/officeDocument")))
            workbook = normalisedPath(QString(), rel.first);

    struct archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "zip:compression=deflate");
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    int written = 0;
    // The parts are written in the order they were read, and writing stops at the first failure.
    for (const auto &p : std::as_const(m_parts)) {
        if (!ok)
            break;
        // The flag goes into a copy while m_parts keeps its bytes, so the template can be filled
        // further and saved again.
        const QByteArray data = p.first == workbook ? withRecalculationOnLoad(p.second) : p.second;
        struct archive_entry *e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, p.first.toUtf8().constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size must be known before the header is written, as the library takes the data that
        // follows against it.
        archive_entry_set_size(e, data.size());
        archive_entry_set_mtime(e, 315532800, 0); // 1980-01-01, the zip epoch
        ok = archive_write_header(a, e) == ARCHIVE_OK;
        archive_entry_free(e);
        if (ok && !data.isEmpty())
            ok = archive_write_data(a, data.constData(), size_t(data.size())) == la_ssize_t(data.size());
        // The callback gets the number of parts written so far, from 1, and runs after a part has
        // gone through.
        if (ok && afterPart)
            afterPart(++written);
    }
    // Closing writes the zip's directory, without which the file cannot be opened, so an error
    // here counts as a failed save.
    if (archive_write_close(a) != ARCHIVE_OK)
        ok = false;
    archive_write_free(a);
    if (!ok) {
        m_error = QStringLiteral("Невозможно записать файл ") + path;
        // A partly written book is removed, so that it is not taken for a finished one.
        QFile::remove(path);
    }
    return ok;
}

} // namespace xlsx
