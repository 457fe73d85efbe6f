#include "reporttextfit.h"

#include "reportrender.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QVarLengthArray>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace report {

namespace {

// What is left to rounding of positions and glyphs, mm.
constexpr double kFitSlackMm = 0.05;
// Each smaller size tried is this much of the style's size below the last.
constexpr double kShrinkStep = 0.05;
// Characters measured one by one and kept: Latin and Cyrillic letters, digits, signs.
constexpr char16_t kKeptChars = 0x0530;

// The metrics of one font at the layout resolution, with the advances of
// the plain characters kept as they are asked for. Kerning is off in every
// font the reports use, so a text of such characters is as wide as the sum
// of its characters.
struct FontMeasure {
    QString family;
    double size;
    bool bold, italic;
    QFontMetricsF fm;
    std::vector<double> advances;
    double lineSpacing, height;

    FontMeasure(const Style &s, double size)
        : family(s.fontFamily), size(size), bold(s.bold), italic(s.italic), fm(fontOf(s, size)),
          advances(kKeptChars, -1), lineSpacing(fm.lineSpacing()), height(fm.height())
    {
    }
    static QFont fontOf(Style s, double size)
    {
        s.fontSize = size;
        s.underline = false;
        return fontFor(s, kLayoutUnitsPerMm);
    }
    bool is(const Style &s, double sz) const
    {
        return size == sz && bold == s.bold && italic == s.italic && family == s.fontFamily;
    }
    double advance(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= kKeptChars)
            return fm.horizontalAdvance(c);
        double &a = advances[u];
        if (a < 0)
            a = fm.horizontalAdvance(c);
        return a;
    }
    double width(const QString &text)
    {
        double w = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x20 || u >= kKeptChars)
                return fm.horizontalAdvance(text);
            w += advance(c);
        }
        return w;
    }
};

// The fonts measured on this thread (builds and drawing may run apart).
struct MeasuredFonts {
    std::vector<std::unique_ptr<FontMeasure>> fonts;
    FontMeasure *last = nullptr;
};

MeasuredFonts &measuredFonts()
{
    thread_local MeasuredFonts here;
    return here;
}

// The main thread's fonts go with the application, before the fonts they hold.
void dropMeasuredFonts()
{
    measuredFonts().fonts.clear();
    measuredFonts().last = nullptr;
}

FontMeasure &measureOf(const Style &s, double size)
{
    static const bool dropped = (qAddPostRoutine(dropMeasuredFonts), true);
    Q_UNUSED(dropped);
    MeasuredFonts &m = measuredFonts();
    if (m.last && m.last->is(s, size))
        return *m.last;
    for (const auto &f : m.fonts)
        if (f->is(s, size))
            return *(m.last = f.get());
    m.fonts.push_back(std::make_unique<FontMeasure>(s, size));
    return *(m.last = m.fonts.back().get());
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ');
}

// Splits one paragraph (no line breaks in it) into lines no wider than
// `width` units; see the header for where it breaks.
void wrapParagraph(FontMeasure &m, const QString &p, double width, QList<TextLine> &out, double &widest,
                   bool &brokeWord)
{
    const qsizetype n = p.size();
    QVarLengthArray<double, 128> pre(n + 1);
    pre[0] = 0;
    for (qsizetype i = 0; i < n; ++i)
        pre[i + 1] = pre[i] + m.advance(p.at(i));
    // The width of p[a, b) less the blanks it ends with (they hang past the line).
    auto widthOf = [&](qsizetype a, qsizetype b) {
        while (b > a && isBlank(p.at(b - 1)))
            --b;
        return pre[b] - pre[a];
    };
    // A line may end before `e`: after a run of blanks, or after a hyphen
    // that joins two words (a double name, "северо-западный").
    auto mayBreak = [&](qsizetype e) {
        if (isBlank(p.at(e - 1)))
            return !isBlank(p.at(e));
        return p.at(e - 1) == QLatin1Char('-') && e >= 2 && p.at(e - 2).isLetter() && p.at(e).isLetter();
    };
    const double fitWidth = width + kFitSlackMm * kLayoutUnitsPerMm;
    qsizetype start = 0;
    bool first = true;
    for (;;) {
        if (!first)
            while (start < n && isBlank(p.at(start)))
                ++start;
        if (start >= n) {
            if (first)
                out.append(TextLine{QString(), true});
            return;
        }
        first = false;
        qsizetype end = -1;
        bool hyphenated = false;
        for (qsizetype e = start + 1; e <= n; ++e) {
            if (e < n && !mayBreak(e))
                continue;
            if (widthOf(start, e) > fitWidth)
                break;
            end = e;
        }
        if (end < 0) {
            // The first word is wider than the line: it breaks after its
            // last character that fits (one character at least).
            end = start + 1;
            while (end < n && pre[end + 1] - pre[start] <= fitWidth)
                ++end;
            // A hyphen stays at the end of its line, never opens the next.
            if (end < n && end - start > 1 && p.at(end) == QLatin1Char('-'))
                --end;
            brokeWord = brokeWord || (end < n && !isBlank(p.at(end)));
            // A word broken between two letters carries a hyphen at the end
            // of its line ("Водоснаб-|жение"), made room for on the line.
            const auto inWord = [&](qsizetype i) { return p.at(i).isLetterOrNumber(); };
            if (end < n && inWord(end) && inWord(end - 1)) {
                const double hyphen = m.advance(QLatin1Char('-'));
                while (end - start > 2 && pre[end] - pre[start] + hyphen > fitWidth)
                    --end;
                hyphenated = end - start > 1 && inWord(end) && inWord(end - 1);
            }
        }
        qsizetype rest = end;
        while (rest < n && isBlank(p.at(rest)))
            ++rest;
        qsizetype stop = end;
        while (stop > start && isBlank(p.at(stop - 1)))
            --stop;
        if (hyphenated) {
            widest = std::max(widest, pre[stop] - pre[start] + m.advance(QLatin1Char('-')));
            out.append(TextLine{p.mid(start, stop - start) + QLatin1Char('-'), false});
            start = end;
            continue;
        }
        widest = std::max(widest, pre[stop] - pre[start]);
        out.append(TextLine{p.mid(start, stop - start), rest >= n});
        start = end;
    }
}

TextFit layoutAt(const Style &s, double size, QSizeF object, const QString &text)
{
    FontMeasure &m = measureOf(s, size);
    TextFit f;
    f.fontSize = size;
    f.lineSpacingMm = m.lineSpacing / kLayoutUnitsPerMm;
    f.fontHeightMm = m.height / kLayoutUnitsPerMm;
    const double width = std::max(1.0, (object.width() - 2 * kTextPaddingMm) * kLayoutUnitsPerMm);
    double widest = 0;
    // Most texts are one short line.
    bool oneLine = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029) {
            oneLine = false;
            break;
        }
    }
    if (oneLine) {
        widest = m.width(text);
        if (!s.wordWrap || widest <= width) {
            f.lines.append(TextLine{text, true});
            f.widthMm = widest / kLayoutUnitsPerMm;
            return f;
        }
        widest = 0;
    }
    QString all = layoutText(text);
    all.replace(QChar(0x2028), QLatin1Char('\n'));
    all.replace(QChar(0x2029), QLatin1Char('\n'));
    const QStringList paragraphs = all.split(QLatin1Char('\n'));
    for (const QString &p : paragraphs) {
        if (s.wordWrap) {
            wrapParagraph(m, p, width, f.lines, widest, f.brokeWord);
        } else {
            widest = std::max(widest, m.width(p));
            f.lines.append(TextLine{p, true});
        }
    }
    f.widthMm = widest / kLayoutUnitsPerMm;
    return f;
}

bool fitsIn(const TextFit &f, QSizeF object)
{
    if (f.widthMm > object.width() - 2 * kTextPaddingMm + kFitSlackMm)
        return false;
    // The last line reads while its letters (three quarters of the font's
    // height: capitals and the descenders) are inside the object; a single
    // line may use the padding.
    const int n = std::max(1, f.lineCount());
    const double needed = (n - 1) * f.lineSpacingMm + 0.75 * f.fontHeightMm;
    const double room = n > 1 ? object.height() - 2 * kTextPaddingMm : object.height();
    return needed <= room + kFitSlackMm;
}

} // namespace

double minimumFontSize(double size)
{
    return std::min(size, std::max(5.0, size * 0.6));
}

QStringList TextFit::texts() const
{
    QStringList out;
    out.reserve(lines.size());
    for (const TextLine &l : lines)
        out << l.text;
    return out;
}

TextFit fitText(const Style &style, QSizeF objectMm, const QString &text, bool mayShrink)
{
    TextFit f = layoutAt(style, style.fontSize, objectMm, text);
    f.fits = fitsIn(f, objectMm);
    if (f.fits || !mayShrink)
        return f;
    // Shrunk, the text keeps its words whole where any size down to the
    // smallest lets it; else it takes the largest size it fits at.
    const double smallest = minimumFontSize(style.fontSize);
    std::optional<TextFit> broken;
    for (int step = 1;; ++step) {
        const double size = std::max(smallest, style.fontSize * (1 - kShrinkStep * step));
        if (size >= style.fontSize)
            return f; // a text set at the smallest size already: cut
        f = layoutAt(style, size, objectMm, text);
        f.shrunk = true;
        f.fits = fitsIn(f, objectMm);
        if (f.fits && !f.brokeWord)
            return f;
        if (f.fits && !broken)
            broken = f;
        if (size <= smallest)
            return broken ? *broken : f;
    }
}

double stretchedHeight(const TextFit &fit, double objectHeightMm)
{
    const int n = fit.lineCount();
    if (n <= 1)
        return objectHeightMm;
    return std::max(objectHeightMm + (n - 1) * fit.lineSpacingMm, n * fit.lineSpacingMm + 2 * kTextPaddingMm);
}

} // namespace report
