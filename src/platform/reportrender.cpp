#include "reportrender.h"

#include "reportbarcode.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QFontDatabase>
#include <QLineF>
#include <QVector>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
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

void paintPage(QPainter &p, const PreparedReport &r, int page, double k)
{
    if (page < 0 || page >= r.pages.size())
        return;
    QList<QFont> fonts;
    fonts.reserve(r.styles.size());
    for (const Style &s : r.styles)
        fonts.append(fontFor(s, k));
    auto mm = [k](const QRectF &rc) {
        return QRectF(rc.x() * k, rc.y() * k, rc.width() * k, rc.height() * k);
    };
    int currentFont = -1;
    const double pad = kTextPaddingMm * k;
    // Frame lines of one pen go out together: one path instead of one a side.
    QVector<QLineF> lines;
    QPen linePen;
    auto flush = [&] {
        if (lines.isEmpty())
            return;
        p.setPen(linePen);
        p.drawLines(lines);
        lines.clear();
    };
    auto addLine = [&](const QPen &pen, const QLineF &l) {
        if (!lines.isEmpty() && pen != linePen)
            flush();
        linePen = pen;
        lines.append(l);
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PreparedBand &b : r.pages[page].bands) {
        for (const PreparedObject &o : b.objects) {
            const Style &s = r.styles.value(o.style);
            const QRectF rc = mm(o.rect);
            QPen pen(s.color);
            pen.setWidthF(std::max(1.0, s.frameWidth * k));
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
                        p.setFont(fonts[o.style]);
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
                    doc.setDefaultFont(fonts[o.style]);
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
                    if (currentFont != o.style) {
                        p.setFont(fonts[o.style]);
                        currentFont = o.style;
                    }
                    p.setPen(s.color);
                    int flags = s.align;
                    if (s.wordWrap)
                        flags |= Qt::TextWordWrap;
                    p.drawText(rc.adjusted(pad, pad, -pad, -pad), flags, layoutText(o.text));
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

bool exportPdf(const PreparedReport &r, const QString &path, QString *error)
{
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
    QPdfWriter w(path);
    const int dpi = 600;
    w.setResolution(dpi);
    w.setTitle(r.title);
    w.setCreator(QStringLiteral("Домсчёт"));
    const QSizeF first = r.pages.isEmpty() ? QSizeF(210, 297) : r.pages[0].size;
    w.setPageLayout(QPageLayout(QPageSize(first, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
    QPainter p;
    if (!p.begin(&w)) {
        if (error)
            *error = QStringLiteral("Не удается записать файл %1").arg(path);
        return false;
    }
    const double k = dpi / 25.4;
    for (int i = 0; i < r.pageCount(); ++i) {
        if (i > 0) {
            if (r.pages[i].size != r.pages[i - 1].size)
                w.setPageLayout(QPageLayout(QPageSize(r.pages[i].size, QPageSize::Millimeter),
                                            QPageLayout::Portrait, QMarginsF()));
            w.newPage();
        }
        paintPage(p, r, i, k);
    }
    if (!p.end()) {
        if (error)
            *error = QStringLiteral("Не удается записать файл %1").arg(path);
        return false;
    }
    return true;
}

namespace {
void setUpPrinter(const PreparedReport &r, QPrinter &printer)
{
    const QSizeF first = r.pages.isEmpty() ? QSizeF(210, 297) : r.pages[0].size;
    const bool landscape = first.width() > first.height();
    const QSizeF portrait = landscape ? first.transposed() : first;
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                                      landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF()));
    printer.setDocName(r.title.isEmpty() ? QStringLiteral("Отчет") : r.title);
    printer.setFromTo(0, 0);
}
} // namespace

bool printReport(const PreparedReport &r, QPrinter &printer, int from, int to)
{
    const int first = from > 0 ? from - 1 : 0;
    const int last = to > 0 ? std::min(to, r.pageCount()) - 1 : r.pageCount() - 1;
    printer.setFullPage(true);
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const double k = printer.resolution() / 25.4;
    for (int i = first; i <= last; ++i) {
        if (i > first)
            printer.newPage();
        paintPage(p, r, i, k);
    }
    return p.end();
}

bool printWithDialog(const PreparedReport &r, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(r, printer);
    bool accepted;
    if (printHook()) {
        accepted = printHook()(printer);
    } else {
        QPrintDialog dlg(&printer, parent);
        dlg.setMinMax(1, std::max(1, r.pageCount()));
        accepted = dlg.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return false;
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    return printReport(r, printer, from, to);
}

void setPrintDialogHook(PrintDialogHook hook)
{
    printHook() = std::move(hook);
}

} // namespace report
