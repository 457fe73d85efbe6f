/*
 * Packs prepared pages into compressed byte blocks and unpacks them again. append() writes a page
 * through Writer and page() reads it back through Reader; the bytes carry no field marks, so both
 * must handle the same fields in the same order. Names and rich texts go through shared() and are
 * stored as indexes, which makes a block readable only together with the text table of the object
 * that packed it.
 */
#include "reportpages.h"

#include <cstring>

namespace report {

namespace {

// A page's bytes before compression. Counts and indexes as variable-length
// numbers; coordinates as the doubles they are, so that a decoded page is
// the page added, to the last bit.
class Writer {
public:
    QByteArray out;
    // Seven bits go into each byte, lowest first, and the high bit says that more follow: 300
    // becomes AC 02, while anything below 128 takes one byte.
    void number(quint64 v)
    {
        while (v >= 0x80) {
            out.append(char(v | 0x80));
            v >>= 7;
        }
        out.append(char(v));
    }
    // The bytes are copied in the machine's own order, which is enough for blocks that are read
    // back by the same program.
    void real(double v)
    {
        char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        out.append(b, sizeof v);
    }
    void rect(const QRectF &r)
    {
        real(r.x());
        real(r.y());
        real(r.width());
        real(r.height());
    }
    void text(const QString &t)
    {
        // The length written is that of the UTF-8 bytes, not of the characters: "Итого" has 5
        // letters and is stored as 10 followed by 10 bytes.
        const QByteArray u = t.toUtf8();
        number(quint64(u.size()));
        out.append(u);
    }
};

class Reader {
public:
    // Only pointers are kept, so the byte array must outlive the reader and stay unchanged.
    explicit Reader(const QByteArray &b) : p(b.constData()), end(b.constData() + b.size()) {}
    const char *p, *end;
    quint64 number()
    {
        quint64 v = 0;
        for (int shift = 0; p < end && shift < 64; shift += 7) {
            const auto c = static_cast<unsigned char>(*p++);
            v |= quint64(c & 0x7F) << shift;
            if (!(c & 0x80))
                break;
        }
        return v;
    }
    double real()
    {
        double v = 0;
        if (end - p >= qsizetype(sizeof v))
            std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        return v;
    }
    QRectF rect()
    {
        // Separate declarations fix the order of the reads; as arguments of one call they could be
        // evaluated in any order and swap the coordinates.
        const double x = real(), y = real(), w = real(), h = real();
        return QRectF(x, y, w, h);
    }
    QString text()
    {
        const auto n = qsizetype(number());
        const qsizetype take = std::min<qsizetype>(n, end - p);
        const QString t = QString::fromUtf8(p, take);
        p += take;
        return t;
    }
};

} // namespace

// Gives equal texts one number, the place in m_shared where the text first went. Packed pages hold
// these numbers, so entries must never be moved or removed. A new text of 10 characters adds 2 *
// 10 * 2 + 64 = 104 to the size estimate.
int CompactPages::shared(const QString &text)
{
    const auto it = m_sharedIndex.constFind(text);
    if (it != m_sharedIndex.constEnd())
        return *it;
    const int i = int(m_shared.size());
    m_shared.append(text);
    m_sharedIndex.insert(text, i);
    // The text, its copy's place in the list and its entry in the index.
    m_sharedBytes += 2 * text.size() * qint64(sizeof(QChar)) + 64;
    return i;
}

void CompactPages::append(const PreparedPage &page)
{
    Writer w;
    w.out.reserve(8192);
    w.real(page.size.width());
    w.real(page.size.height());
    w.number(quint64(page.bands.size()));
    for (const PreparedBand &b : page.bands) {
        w.number(quint64(shared(b.name)));
        w.number(quint64(b.type));
        w.rect(b.rect);
        w.number(quint64(b.objects.size()));
        for (const PreparedObject &o : b.objects) {
            w.number(quint64(shared(o.name)));
            w.number(quint64(o.kind));
            // A negative style is stored as 0, since a negative number cast to quint64 would
            // become a huge one.
            w.number(quint64(std::max(0, o.style)));
            w.rect(o.rect);
            // A rich text is a whole file's text (a letterhead, a message),
            // the same on every page: kept once.
            if (o.kind == ObjectKind::Rich) {
                w.number(quint64(shared(o.text)));
            } else {
                w.text(o.text);
            }
            w.text(o.tag);
        }
    }
    // Level 1 is zlib's fastest; squeeze() then gives back the spare capacity, which would
    // otherwise be held for each page.
    QByteArray packed = qCompress(w.out, 1);
    packed.squeeze();
    // The bytes, and the page's entry in the list and its block's header.
    m_pageBytes += packed.size() + 48;
    m_pages.append(std::move(packed));
}

// Mirrors append() field by field. An index out of range gives a default page: 210 x 297 and no
// bands.
PreparedPage CompactPages::page(int index) const
{
    PreparedPage page;
    if (index < 0 || index >= m_pages.size())
        return page;
    const QByteArray raw = qUncompress(m_pages[index]);
    Reader r(raw);
    const double width = r.real();
    const double height = r.real();
    page.size = QSizeF(width, height);
    const auto bands = qsizetype(r.number());
    page.bands.reserve(bands);
    for (qsizetype i = 0; i < bands && r.p < r.end; ++i) {
        PreparedBand b;
        b.name = m_shared.value(int(r.number()));
        b.type = BandType(r.number());
        b.rect = r.rect();
        const auto objects = qsizetype(r.number());
        b.objects.reserve(objects);
        for (qsizetype j = 0; j < objects && r.p < r.end; ++j) {
            PreparedObject o;
            o.name = m_shared.value(int(r.number()));
            o.kind = ObjectKind(r.number());
            o.style = int(r.number());
            o.rect = r.rect();
            // The kind decides whether a table index or the text itself comes next, so it has to
            // be read before this point.
            o.text = o.kind == ObjectKind::Rich ? m_shared.value(int(r.number())) : r.text();
            o.tag = r.text();
            b.objects.append(std::move(o));
        }
        page.bands.append(std::move(b));
    }
    return page;
}

} // namespace report
