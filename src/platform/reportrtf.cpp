/*
 * Turns RTF bytes into the small HTML that reports print, in two passes. rtfFileToHtml reads the
 * file, checks its signature and hands the bytes to rtfToHtml, a single left-to-right scan that
 * keeps one State per open group and writes tags as the formatting changes. simplifiedHtml then
 * loads that HTML into a QTextDocument and writes it out again from the document's blocks and
 * fragments, which leaves one fixed form of markup. Failures come back as an empty string with an
 * optional message.
 */
#include "reportrtf.h"

#include "codepage.h"

#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cctype>
#include <vector>

namespace report {

namespace {

// Destinations whose text is not part of what a reader sees.
bool skippedDestination(const QByteArray &word)
{
    // Whole control words are compared, in lower case as RTF writes them. A destination that is
    // neither listed here nor marked with \* has its text printed as body text.
    static const QList<QByteArray> words{"fonttbl",  "colortbl", "stylesheet", "info",     "pict",   "header",
                                         "footer",   "headerl",  "headerr",    "headerf",  "footerl", "footerr",
                                         "footerf",  "listtable", "listoverridetable", "rsidtbl", "generator",
                                         "xmlnstbl", "themedata", "colorschememapping", "latentstyles",
                                         "datastore", "filetbl", "revtbl", "object", "fldinst", "bkmkstart",
                                         "bkmkend"};
    return words.contains(word);
}

// Formatting of one open group. '{' copies the enclosing group's State and '}' drops the copy, so
// bold set inside a group ends with it and `skip` reaches the groups nested inside a skipped one.
struct State {
    bool bold = false, italic = false, underline = false;
    bool skip = false;
    int uc = 1; // characters that stand for a \uN
};

} // namespace

// The text of an RTF document as simple HTML: paragraphs, line breaks,
// bold, italic and underline; code page 1251 for \'XX (the program's
// documents), Unicode for \uN.
QString rtfToHtml(const QByteArray &rtf)
{
    QString html = QStringLiteral("<html><body><p style=\"margin:0\">");
    std::vector<State> stack{State()};
    State shown; // the formatting of the text written so far
    bool spanOpen = false;
    QByteArray pendingBytes; // \'XX bytes, decoded together
    int skipChars = 0;       // the fallbacks of a \uN still to drop

    // Tags close in the reverse of the order emitText opens them (b, i, u), so the markup stays
    // nested. `shown`, not the current State, tells which tags are open.
    auto closeSpan = [&] {
        if (!spanOpen)
            return;
        if (shown.underline)
            html += QStringLiteral("</u>");
        if (shown.italic)
            html += QStringLiteral("</i>");
        if (shown.bold)
            html += QStringLiteral("</b>");
        spanOpen = false;
    };
    // Tags are written only when there is visible text: {\b } alone leaves no trace. A change of
    // formatting closes the old tags and opens the full new set.
    auto emitText = [&](const QString &text) {
        const State &s = stack.back();
        if (s.skip || text.isEmpty())
            return;
        if (spanOpen && (shown.bold != s.bold || shown.italic != s.italic || shown.underline != s.underline))
            closeSpan();
        if (!spanOpen) {
            shown = s;
            if (s.bold)
                html += QStringLiteral("<b>");
            if (s.italic)
                html += QStringLiteral("<i>");
            if (s.underline)
                html += QStringLiteral("<u>");
            spanOpen = true;
        }
        html += text.toHtmlEscaped();
    };
    // Has to run before the State or the output changes; otherwise the waiting bytes would take on
    // the wrong formatting or land after markup that follows them.
    auto flushBytes = [&] {
        if (pendingBytes.isEmpty())
            return;
        emitText(cp::fromCp1251(pendingBytes));
        pendingBytes.clear();
    };
    // A paragraph must not end inside an open bold tag, so the span is closed first; the next
    // emitText opens the tags again.
    auto rawMarkup = [&](const QString &m) {
        if (stack.back().skip)
            return;
        closeSpan();
        html += m;
    };

    const int n = int(rtf.size());
    for (int i = 0; i < n;) {
        const char c = rtf.at(i);
        if (c == '{') {
            flushBytes();
            stack.push_back(stack.back());
            ++i;
            // {\*\dest ...} is an optional destination: never shown.
            if (i + 1 < n && rtf.at(i) == '\\' && rtf.at(i + 1) == '*')
                stack.back().skip = true;
            continue;
        }
        if (c == '}') {
            flushBytes();
            // The outermost State stays even if the text has more '}' than '{', since stack.back()
            // needs an element.
            if (stack.size() > 1)
                stack.pop_back();
            ++i;
            continue;
        }
        // Line ends in the file are only layout in RTF; breaks come from \par and \line.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            flushBytes();
            if (skipChars > 0) {
                --skipChars;
                ++i;
                continue;
            }
            int j = i;
            while (j < n && rtf.at(j) != '\\' && rtf.at(j) != '{' && rtf.at(j) != '}' && rtf.at(j) != '\r' &&
                   rtf.at(j) != '\n')
                ++j;
            emitText(cp::fromCp1251(rtf.mid(i, j - i)));
            i = j;
            continue;
        }
        // A control symbol or word.
        if (i + 1 >= n)
            break;
        const char next = rtf.at(i + 1);
        if (next == '\'') {
            const bool ok = i + 3 < n;
            const QByteArray hex = ok ? rtf.mid(i + 2, 2) : QByteArray();
            // Moves past the backslash, the quote and two hex digits; for a code cut off by the
            // end of the input this ends the loop.
            i += 4;
            if (skipChars > 0) {
                --skipChars;
                continue;
            }
            bool good = false;
            const int b = hex.toInt(&good, 16);
            if (good)
                pendingBytes += char(b);
            continue;
        }
        flushBytes();
        if (!std::isalpha(static_cast<unsigned char>(next))) {
            i += 2;
            if (next == '\\' || next == '{' || next == '}')
                emitText(QString(QLatin1Char(next)));
            else if (next == '~')
                emitText(QString(QChar::Nbsp));
            else if (next == '*')
                stack.back().skip = true;
            continue;
        }
        int j = i + 1;
        while (j < n && std::isalpha(static_cast<unsigned char>(rtf.at(j))))
            ++j;
        const QByteArray word = rtf.mid(i + 1, j - i - 1);
        int k = j;
        if (k < n && (rtf.at(k) == '-' || std::isdigit(static_cast<unsigned char>(rtf.at(k)))))
            ++k;
        while (k < n && std::isdigit(static_cast<unsigned char>(rtf.at(k))))
            ++k;
        const bool hasParam = k > j;
        const int param = hasParam ? rtf.mid(j, k - j).toInt() : 0;
        if (k < n && rtf.at(k) == ' ')
            ++k; // the delimiting blank belongs to the word
        i = k;
        State &s = stack.back();
        if (word == "b")
            s.bold = !hasParam || param != 0;
        else if (word == "i")
            s.italic = !hasParam || param != 0;
        else if (word == "ul")
            s.underline = !hasParam || param != 0;
        else if (word == "ulnone")
            s.underline = false;
        else if (word == "plain")
            s.bold = s.italic = s.underline = false;
        else if (word == "par")
            rawMarkup(QStringLiteral("</p><p style=\"margin:0\">"));
        else if (word == "line")
            rawMarkup(QStringLiteral("<br>"));
        else if (word == "tab")
            emitText(QStringLiteral("\t"));
        else if (word == "uc")
            s.uc = param;
        else if (word == "u") {
            // RTF writes the parameter as a signed 16-bit number, so codes above 32767 arrive
            // negative: -3913 + 65536 = 61623.
            emitText(QString(QChar(ushort(param < 0 ? param + 65536 : param))));
            skipChars = s.uc;
        } else if (skippedDestination(word))
            s.skip = true;
    }
    flushBytes();
    closeSpan();
    html += QStringLiteral("</p></body></html>");
    return html;
}

QString simplifiedHtml(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    QString out = QStringLiteral("<html><body>");
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        out += QStringLiteral("<p style=\"margin:0\">");
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid())
                continue;
            const QTextCharFormat cf = f.charFormat();
            QString t = f.text().toHtmlEscaped();
            // Done after escaping, or the inserted tag would itself be escaped and printed as
            // text.
            t.replace(QChar::LineSeparator, QStringLiteral("<br>"));
            t.replace(QChar::Nbsp, QStringLiteral("&nbsp;"));
            if (cf.fontUnderline())
                t = QStringLiteral("<u>") + t + QStringLiteral("</u>");
            if (cf.fontItalic())
                t = QStringLiteral("<i>") + t + QStringLiteral("</i>");
            // Weights below QFont::Bold, such as DemiBold, come out as normal text.
            if (cf.fontWeight() >= QFont::Bold)
                t = QStringLiteral("<b>") + t + QStringLiteral("</b>");
            out += t;
        }
        out += QStringLiteral("</p>");
    }
    out += QStringLiteral("</body></html>");
    return out;
}

QString rtfFileToHtml(const QString &path, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    QFile f(path);
    if (!f.exists())
        return fail(QStringLiteral("нет файла"));
    if (!f.open(QIODevice::ReadOnly))
        return fail(f.errorString());
    const QByteArray rtf = f.readAll();
    // Blanks and line ends before the signature are tolerated; the scan still gets the bytes
    // untrimmed.
    if (!rtf.trimmed().startsWith("{\\rtf"))
        return fail(QStringLiteral("файл не в формате RTF"));
    return simplifiedHtml(rtfToHtml(rtf));
}

} // namespace report
