#include "reportrender.h"

#include "reportbarcode.h"
#include "reporttextfit.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <memory>
#include <cmath>
#include <QLineF>
#include <QVector>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

namespace report {

QString layoutText(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

namespace {

bool hasCyrillic(const QString &family)
{
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::Cyrillic);
}

PrintDialogHook &printHook()
{
    static PrintDialogHook hook;
    return hook;
}

QImage pictureOf(const QString &path)
{
    static QHash<QString, QImage> cache;
    auto it = cache.find(path);
    if (it == cache.end())
        it = cache.insert(path, QImage(path));
    return *it;
}

} // namespace

bool isRichHtml(const QString &text)
{
    return text.startsWith(QLatin1String("<html")) || text.startsWith(QLatin1String("<!DOCTYPE"));
}

QString resolveFontFamily(const QString &family)
{
    static QHash<QString, QString> cache;
    const auto it = cache.constFind(family);
    if (it != cache.constEnd())
        return *it;
    QString chosen;
    if (QFontDatabase::hasFamily(family) && hasCyrillic(family)) {
        chosen = family;
    } else {
        // The usual Windows families have metric twins among the free fonts.
        const QString f = family.toLower();
        QStringList candidates;
        if (f.contains(QLatin1String("courier")) || f.contains(QLatin1String("mono")))
            candidates = {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")};
        else if (f.contains(QLatin1String("times")) || f.contains(QLatin1String("serif")))
            candidates = {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")};
        else if (f.contains(QLatin1String("arial")) || f.contains(QLatin1String("helvetica")))
            candidates = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
        candidates << QStringLiteral("DejaVu Sans") << QStringLiteral("Liberation Sans");
        for (const QString &c : std::as_const(candidates))
            if (QFontDatabase::hasFamily(c) && hasCyrillic(c)) {
                chosen = c;
                break;
            }
        if (chosen.isEmpty()) {
            for (const QString &c : QFontDatabase::families(QFontDatabase::Cyrillic)) {
                chosen = c;
                break;
            }
        }
        if (chosen.isEmpty())
            chosen = family;
    }
    cache.insert(family, chosen);
    return chosen;
}

QFont fontFor(const Style &s, double unitsPerMm)
{
    QFont f(resolveFontFamily(s.fontFamily));
    f.setPixelSize(std::max(1, qRound(s.fontSize * 25.4 / 72.0 * unitsPerMm)));
    f.setBold(s.bold);
    f.setItalic(s.italic);
    f.setUnderline(s.underline);
    f.setKerning(false); // same widths on screen, on paper and in PDF
    return f;
}

namespace {

// The frame lines of one pen, drawn together. Cells side by side share their
// edges, so most sides come twice and a row's tops lie on one line: the
// level and upright ones are joined where they meet or overlap, which draws
// the same strokes with a fraction of the path (and of the PDF's bytes).
class FrameLines {
public:
    void add(const QLineF &l) { m_lines.append(l); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    void drawWith(QPainter &p)
    {
        QVector<QLineF> out;
        out.reserve(m_lines.size());
        // Level lines by y, upright ones by x, each as a span along its axis.
        struct Span {
            double at, from, to;
        };
        QVector<Span> level, upright;
        for (const QLineF &l : std::as_const(m_lines)) {
            if (l.y1() == l.y2())
                level.append({l.y1(), std::min(l.x1(), l.x2()), std::max(l.x1(), l.x2())});
            else if (l.x1() == l.x2())
                upright.append({l.x1(), std::min(l.y1(), l.y2()), std::max(l.y1(), l.y2())});
            else
                out.append(l);
        }
        const double eps = 1e-6;
        auto join = [&](QVector<Span> &spans, bool isLevel) {
            std::sort(spans.begin(), spans.end(), [eps](const Span &a, const Span &b) {
                if (std::abs(a.at - b.at) > eps)
                    return a.at < b.at;
                return a.from < b.from;
            });
            for (qsizetype i = 0; i < spans.size();) {
                Span cur = spans[i++];
                while (i < spans.size() && std::abs(spans[i].at - cur.at) <= eps && spans[i].from <= cur.to + eps) {
                    cur.to = std::max(cur.to, spans[i].to);
                    ++i;
                }
                out.append(isLevel ? QLineF(cur.from, cur.at, cur.to, cur.at) : QLineF(cur.at, cur.from, cur.at, cur.to));
            }
        };
        join(level, true);
        join(upright, false);
        p.drawLines(out);
        m_lines.clear();
    }

private:
    QVector<QLineF> m_lines;
};

// Glyphs and advances of one font, looked up once per character. Most texts
// of a report are short single lines (numbers, names, addresses) in a few
// fonts: drawn from here they skip the line layout and shaping of drawText,
// which cost more than the rest of the page.
class GlyphCache {
public:
    explicit GlyphCache(const QFont &font)
        : m_raw(QRawFont::fromFont(font)), m_underline(font.underline())
    {
        if (m_raw.isValid()) {
            m_ascent = m_raw.ascent();
            m_descent = m_raw.descent();
        }
        m_low.fill(Glyph{kUnknown, 0});
    }

    // The glyphs of a single line and its width; false when a character has
    // no plain glyph of its own here (drawText then finds a fallback font).
    bool shape(const QString &text, QVarLengthArray<quint32, 64> &glyphs, QVarLengthArray<double, 64> &advances,
               double &width)
    {
        if (!m_raw.isValid())
            return false;
        width = 0;
        glyphs.resize(text.size());
        advances.resize(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            const Glyph *g = glyphOf(c);
            if (!g)
                return false;
            glyphs[i] = g->index;
            advances[i] = g->advance;
            width += g->advance;
        }
        return true;
    }
    const QRawFont &raw() const { return m_raw; }
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    bool underline() const { return m_underline; }

private:
    static constexpr quint32 kUnknown = 0xffffffffu;
    static constexpr quint32 kMissing = 0xfffffffeu;
    struct Glyph {
        quint32 index;
        double advance;
    };
    static bool plain(char16_t c)
    {
        // Controls, spaces of other widths, soft hyphens, marks and
        // surrogates are laid out by drawText.
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0xad)
            return false;
        if (c >= 0x300 && c < 0x370)
            return false;
        if (c >= 0x483 && c < 0x48a)
            return false;
        if (c >= 0x590)
            return c >= 0x2010 && c < 0x2200 && !(c >= 0x2028 && c < 0x2070);
        return true;
    }
    const Glyph *glyphOf(char16_t c)
    {
        Glyph *g;
        if (c < m_low.size()) {
            g = &m_low[c];
        } else {
            auto it = m_high.find(c);
            if (it == m_high.end())
                it = m_high.insert(c, Glyph{kUnknown, 0});
            g = &*it;
        }
        if (g->index == kUnknown) {
            g->index = kMissing;
            if (plain(c)) {
                const QChar ch(c);
                quint32 index = 0;
                int n = 1;
                if (m_raw.glyphIndexesForChars(&ch, 1, &index, &n) && n == 1 && index != 0) {
                    QPointF adv;
                    if (m_raw.advancesForGlyphIndexes(&index, &adv, 1, QRawFont::SeparateAdvances)) {
                        g->index = index;
                        g->advance = adv.x();
                    }
                }
            }
        }
        return g->index == kMissing ? nullptr : g;
    }

    QRawFont m_raw;
    bool m_underline;
    double m_ascent = 0, m_descent = 0;
    std::array<Glyph, 0x500> m_low;
    QHash<char16_t, Glyph> m_high;
};

// The caches of the fonts drawn so far; painting happens on the thread of
// the windows. They go with the application, before the fonts they hold.
QHash<QString, std::shared_ptr<GlyphCache>> *glyphCaches = nullptr;

void dropGlyphCaches()
{
    delete glyphCaches;
    glyphCaches = nullptr;
}

GlyphCache &glyphCacheFor(const QFont &font)
{
    if (!glyphCaches) {
        glyphCaches = new QHash<QString, std::shared_ptr<GlyphCache>>;
        qAddPostRoutine(dropGlyphCaches);
    }
    const QString key = font.key();
    auto it = glyphCaches->find(key);
    if (it == glyphCaches->end())
        it = glyphCaches->insert(key, std::make_shared<GlyphCache>(font));
    return **it;
}

// The plain lines of one font and colour waiting to be drawn as one glyph
// run: each drawGlyphRun costs the PDF writer a text object of its own
// (state, font, matrix), which on a page of short cells cost more than the
// glyphs themselves.
class GlyphBatch {
public:
    // Starts a batch of `cache` in `color`, drawing what waits first.
    void use(QPainter &p, GlyphCache *cache, const QColor &color)
    {
        if (cache == m_cache && color == m_color)
            return;
        flush(p);
        m_cache = cache;
        m_color = color;
    }
    void add(quint32 glyph, const QPointF &at)
    {
        m_glyphs.append(glyph);
        m_positions.append(at);
    }
    void flush(QPainter &p)
    {
        if (m_glyphs.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(m_cache->raw());
        run.setRawData(m_glyphs.constData(), m_positions.constData(), int(m_glyphs.size()));
        run.setUnderline(m_cache->underline());
        p.setPen(m_color);
        p.drawGlyphRun(QPointF(0, 0), run);
        m_glyphs.clear();
        m_positions.clear();
    }

private:
    GlyphCache *m_cache = nullptr;
    QColor m_color;
    QVector<quint32> m_glyphs;
    QVector<QPointF> m_positions;
};

// Lays out a single-line text in `box` as drawText(box, align, text) does,
// from the font's glyph cache, into `batch` (which the caller set to the
// font and colour); false, adding nothing, when the text needs the full
// layout: line breaks, characters without a plain glyph, alignments other
// than left, right, centre, top, bottom, or a text that does not fit. On a
// fine device (a printer, a PDF) the glyphs stand on whole device units,
// which keeps the page stream short.
bool addPlainLine(GlyphBatch &batch, GlyphCache &cache, const QRectF &box, int align, const QString &text, bool fine)
{
    constexpr int known = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignTop | Qt::AlignBottom
                          | Qt::AlignVCenter;
    if (align & ~known)
        return false;
    if (text.isEmpty() || text.back() == QLatin1Char(' '))
        return false; // trailing blanks hang outside the line's width
    QVarLengthArray<quint32, 64> glyphs;
    QVarLengthArray<double, 64> advances;
    double width = 0;
    if (!cache.shape(text, glyphs, advances, width))
        return false;
    const double height = cache.ascent() + cache.descent();
    if (width > box.width() || height > box.height())
        return false; // clipped by drawText: left to it
    double x = box.left();
    if (align & Qt::AlignRight)
        x = box.right() - width;
    else if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - width) / 2;
    double top = box.top();
    if (align & Qt::AlignBottom)
        top = box.bottom() - height;
    else if (align & Qt::AlignVCenter)
        top = box.top() + (box.height() - height) / 2;
    double baseline = top + cache.ascent();
    if (fine) {
        x = std::round(x);
        baseline = std::round(baseline);
    }
    double at = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        batch.add(glyphs[i], QPointF(x + (fine ? std::round(at) : at), baseline));
        at += advances[i];
    }
    return true;
}

// Draws the lines of a laid-out text in `box`: the block of lines placed
// as the style aligns it, each line aligned across the box (a justified
// line, but for a paragraph's last, spread to the box's width by its
// blanks).
void drawLines(QPainter &p, GlyphBatch &batch, GlyphCache &cache, const QFont &font, const QRectF &box, int align,
               const TextFit &fit, const QColor &color, bool fine)
{
    const QFontMetricsF fm(font);
    const double spacing = fm.lineSpacing(), height = fm.height();
    const int n = fit.lineCount();
    const double block = (n - 1) * spacing + height;
    double top = box.top();
    if (align & Qt::AlignBottom)
        top = box.bottom() - block;
    else if (align & Qt::AlignVCenter)
        top = box.top() + (box.height() - block) / 2;
    const int across = (align & Qt::AlignHorizontal_Mask) & ~Qt::AlignJustify;
    bool fontSet = false;
    auto plainText = [&](const QRectF &at, const QString &text) {
        batch.use(p, &cache, color);
        if (addPlainLine(batch, cache, at, across | Qt::AlignTop, text, fine)) {
            if (cache.underline())
                batch.flush(p);
            return;
        }
        batch.flush(p);
        if (!fontSet) {
            p.setFont(font);
            fontSet = true;
        }
        p.setPen(color);
        p.drawText(at, across | Qt::AlignTop, text);
    };
    for (int i = 0; i < n; ++i) {
        const TextLine &line = fit.lines[i];
        const QRectF at(box.left(), top + i * spacing, box.width(), height);
        if (line.text.isEmpty())
            continue;
        const QStringList words = line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!(align & Qt::AlignJustify) || line.paragraphEnd || words.size() < 2) {
            plainText(at, line.text);
            continue;
        }
        double used = 0;
        QList<double> widths;
        for (const QString &w : words) {
            widths << fm.horizontalAdvance(w);
            used += widths.last();
        }
        const double gap = std::max(0.0, (box.width() - used) / double(words.size() - 1));
        double x = box.left();
        for (qsizetype w = 0; w < words.size(); ++w) {
            plainText(QRectF(x, at.top(), widths[w] + 1, height), words[w]);
            x += widths[w] + gap;
        }
    }
}

} // namespace

namespace {
void paintOne(QPainter &p, const QList<Style> &styles, const PreparedPage &page, double k)
{
    // Fonts and frame pens once per style, not per object.
    QList<QFont> fonts;
    QList<QPen> pens;
    QList<GlyphCache *> styleGlyphs(styles.size() + 1, nullptr);
    fonts.reserve(styles.size());
    pens.reserve(styles.size());
    for (const Style &s : styles) {
        fonts.append(fontFor(s, k));
        QPen pen(s.color);
        pen.setWidthF(std::max(1.0, s.frameWidth * k));
        pens.append(pen);
    }
    const Style defaultStyle;
    QPen defaultPen(defaultStyle.color);
    defaultPen.setWidthF(std::max(1.0, defaultStyle.frameWidth * k));
    const QFont defaultFont = fontFor(defaultStyle, k);
    auto mm = [k](const QRectF &rc) {
        return QRectF(rc.x() * k, rc.y() * k, rc.width() * k, rc.height() * k);
    };
    int currentFont = -1;
    const bool fine = k >= 8; // 200 dots an inch and more
    const double pad = kTextPaddingMm * k;
    // Frame lines of one pen go out together: one path instead of one a side.
    FrameLines lines;
    QPen linePen;
    // Texts of one font and colour go out together too; whatever else is
    // painted draws them first, so the order of painting stays.
    GlyphBatch texts;
    auto flush = [&] {
        texts.flush(p);
        if (lines.isEmpty())
            return;
        p.setPen(linePen);
        lines.drawWith(p);
    };
    auto addLine = [&](const QPen &pen, const QLineF &l) {
        if (!lines.isEmpty() && pen != linePen)
            flush();
        linePen = pen;
        // On a fine device a line on whole device units is as sharp, joins
        // its neighbours exactly and takes fewer bytes.
        lines.add(fine ? QLineF(std::round(l.x1()), std::round(l.y1()), std::round(l.x2()), std::round(l.y2())) : l);
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PreparedBand &b : page.bands) {
        for (const PreparedObject &o : b.objects) {
            const bool known = o.style >= 0 && o.style < styles.size();
            const Style &s = known ? styles[o.style] : defaultStyle;
            const QPen &pen = known ? pens[o.style] : defaultPen;
            const QFont &font = known ? fonts[o.style] : defaultFont;
            const QRectF rc = mm(o.rect);
            switch (o.kind) {
            case ObjectKind::Line:
                addLine(pen, QLineF(rc.topLeft(), rc.bottomRight()));
                break;
            case ObjectKind::Rect:
                flush();
                p.setPen(pen);
                p.setBrush(s.fill.isValid() ? QBrush(s.fill) : Qt::NoBrush);
                p.drawRect(rc);
                break;
            case ObjectKind::Picture: {
                flush();
                const QImage img = pictureOf(o.text);
                if (!img.isNull())
                    p.drawImage(rc, img);
                break;
            }
            case ObjectKind::Barcode: {
                flush();
                if (o.text.isEmpty())
                    break; // no data: no symbol and no frame
                const auto symbol = code128Bars(o.text);
                if (!symbol) {
                    // Data a barcode cannot carry: shown as text in a frame, not lost.
                    p.setPen(pen);
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(rc);
                    if (currentFont != o.style) {
                        p.setFont(font);
                        currentFont = o.style;
                    }
                    p.drawText(rc, Qt::AlignCenter, o.text);
                    break;
                }
                // Bars across the object's width with ten modules of quiet zone each side.
                const double module = rc.width() / (symbol->modules + 20);
                for (const auto &bar : symbol->bars)
                    p.fillRect(QRectF(rc.left() + (10 + bar.first) * module, rc.top(), bar.second * module, rc.height()),
                               s.color);
                break;
            }
            case ObjectKind::Memo:
            case ObjectKind::Rich: {
                if (s.fill.isValid()) {
                    flush();
                    p.fillRect(rc, s.fill);
                }
                if (o.kind == ObjectKind::Rich && isRichHtml(o.text)) {
                    // A rich text read from an RTF file: paragraphs, bold and italic kept.
                    flush();
                    QTextDocument doc;
                    doc.setDocumentMargin(0);
                    doc.setDefaultFont(font);
                    doc.setTextWidth(std::max(1.0, rc.width() - 2 * pad));
                    doc.setHtml(o.text);
                    p.save();
                    p.translate(rc.left() + pad, rc.top() + pad);
                    QAbstractTextDocumentLayout::PaintContext ctx;
                    ctx.clip = QRectF(0, 0, rc.width() - 2 * pad, rc.height() - 2 * pad);
                    ctx.palette.setColor(QPalette::Text, s.color);
                    p.setClipRect(ctx.clip);
                    doc.documentLayout()->draw(&p, ctx);
                    p.restore();
                    currentFont = -1;
                } else if (!o.text.isEmpty()) {
                    const QRectF box = rc.adjusted(pad, pad, -pad, -pad);
                    // The lines and the size as the build and the layout
                    // check see them (reporttextfit.h).
                    const TextFit fit = fitText(s, o.rect.size(), o.text);
                    if (fit.lineCount() > 1 || fit.shrunk) {
                        texts.flush(p);
                        Style small = s;
                        small.fontSize = fit.fontSize;
                        const QFont f = fit.shrunk ? fontFor(small, k) : font;
                        GlyphCache &lineCache = glyphCacheFor(f);
                        drawLines(p, texts, lineCache, f, box, s.align, fit, s.color, fine);
                        texts.flush(p);
                        currentFont = -1;
                    } else {
                    // A text of one line that fits its box is laid out the
                    // same whether or not it may wrap.
                    GlyphCache *&cache = styleGlyphs[known ? o.style : styles.size()];
                    if (!cache)
                        cache = &glyphCacheFor(font);
                    texts.use(p, cache, s.color);
                    if (addPlainLine(texts, *cache, box, s.align, o.text, fine)) {
                        // An underline runs under the whole run: such a
                        // text goes out on its own.
                        if (cache->underline())
                            texts.flush(p);
                    } else {
                        texts.flush(p);
                        if (currentFont != o.style) {
                            p.setFont(font);
                            currentFont = o.style;
                        }
                        p.setPen(s.color);
                        // One line, as laid out: never wrapped again here.
                        p.drawText(box, s.align, o.text);
                    }
                    }
                }
                if (s.frame) {
                    if (s.frame & FrameLeft)
                        addLine(pen, QLineF(rc.topLeft(), rc.bottomLeft()));
                    if (s.frame & FrameTop)
                        addLine(pen, QLineF(rc.topLeft(), rc.topRight()));
                    if (s.frame & FrameRight)
                        addLine(pen, QLineF(rc.topRight(), rc.bottomRight()));
                    if (s.frame & FrameBottom)
                        addLine(pen, QLineF(rc.bottomLeft(), rc.bottomRight()));
                }
                break;
            }
            }
        }
    }
    flush();
    p.restore();
}
} // namespace

void paintPage(QPainter &p, const PreparedReport &r, int page, double k)
{
    if (page < 0 || page >= r.pages.size())
        return;
    paintOne(p, r.styles, r.pages[page], k);
}

struct PdfStream::Data {
    QSaveFile file;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    QSizeF size;
    int pages = 0;
    bool failed = false;
    static constexpr int dpi = 600;
    explicit Data(const QString &path) : file(path) {}
    bool open(const PreparedReport &head, QSizeF first)
    {
        if (writer)
            return !failed;
#ifdef __GLIBC__
        // The PDF writer takes and frees a compressor's large buffers for every
        // page; by default glibc hands such blocks back to the system each time
        // and faults them in again, which costs more than drawing the page.
        static const bool tuned = [] {
            mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
            mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
            return true;
        }();
        Q_UNUSED(tuned);
#endif
        // The file takes its name only when it is whole: a run stopped
        // half-way leaves the file of that name as it was.
        failed = !file.open(QIODevice::WriteOnly);
        writer = std::make_unique<QPdfWriter>(&file);
        writer->setResolution(dpi);
        writer->setTitle(head.title);
        writer->setCreator(QStringLiteral("Домсчёт"));
        writer->setPageLayout(QPageLayout(QPageSize(first, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
        size = first;
        if (!failed)
            failed = !painter.begin(writer.get());
        return !failed;
    }
};

PdfStream::PdfStream(const QString &path) : d(std::make_unique<Data>(path)) {}

PdfStream::~PdfStream()
{
    if (d->painter.isActive())
        d->painter.end();
    // Never finished: the file keeps what it had.
    d->file.cancelWriting();
}

bool PdfStream::add(const PreparedReport &head, const PreparedPage &page)
{
    if (!d->open(head, page.size))
        return false;
    if (d->pages > 0) {
        if (page.size != d->size)
            d->writer->setPageLayout(
                QPageLayout(QPageSize(page.size, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
        d->writer->newPage();
    }
    d->size = page.size;
    paintOne(d->painter, head.styles, page, Data::dpi / 25.4);
    ++d->pages;
    return true;
}

bool PdfStream::finish(const PreparedReport &head, QString *error)
{
    const bool ok = d->open(head, QSizeF(210, 297)) && d->painter.end() && d->file.commit();
    if (!ok && error)
        *error = QStringLiteral("Не удается записать файл %1").arg(d->file.fileName());
    return ok;
}

int PdfStream::pageCount() const { return d->pages; }

bool exportPdf(const PreparedReport &r, const QString &path, QString *error)
{
    PdfStream pdf(path);
    for (const PreparedPage &page : r.pages)
        if (!pdf.add(r, page))
            break;
    return pdf.finish(r, error);
}

namespace {
void setUpPrinter(const PreparedReport &head, const PreparedPage &firstPage, int pageCount, QPrinter &printer)
{
    const QSizeF first = pageCount == 0 ? QSizeF(210, 297) : firstPage.size;
    const bool landscape = first.width() > first.height();
    const QSizeF portrait = landscape ? first.transposed() : first;
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                                      landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF()));
    printer.setDocName(head.title.isEmpty() ? QStringLiteral("Отчет") : head.title);
    printer.setFromTo(0, 0);
}

bool printPages(const PreparedReport &head, int pageCount, const PageAt &pageAt, QPrinter &printer, int from, int to)
{
    const int first = from > 0 ? from - 1 : 0;
    const int last = to > 0 ? std::min(to, pageCount) - 1 : pageCount - 1;
    printer.setFullPage(true);
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const double k = printer.resolution() / 25.4;
    for (int i = first; i <= last; ++i) {
        if (i > first)
            printer.newPage();
        paintPage(p, head, pageAt(i), k);
    }
    return p.end();
}
} // namespace

void paintPage(QPainter &p, const PreparedReport &head, const PreparedPage &page, double k)
{
    paintOne(p, head.styles, page, k);
}

bool printReport(const PreparedReport &r, QPrinter &printer, int from, int to)
{
    return printPages(r, r.pageCount(), [&r](int i) { return r.pages[i]; }, printer, from, to);
}

bool printWithDialog(const PreparedReport &head, int pageCount, const PageAt &pageAt, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(head, pageCount > 0 ? pageAt(0) : PreparedPage(), pageCount, printer);
    bool accepted;
    if (printHook()) {
        accepted = printHook()(printer);
    } else {
        QPrintDialog dlg(&printer, parent);
        dlg.setMinMax(1, std::max(1, pageCount));
        accepted = dlg.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return false;
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    return printPages(head, pageCount, pageAt, printer, from, to);
}

bool printWithDialog(const PreparedReport &r, QWidget *parent)
{
    return printWithDialog(r, r.pageCount(), [&r](int i) { return r.pages[i]; }, parent);
}

void setPrintDialogHook(PrintDialogHook hook)
{
    printHook() = std::move(hook);
}

} // namespace report
