/*
 * Searches the pages of a built report and turns the whole report into a JSON file and back. The
 * searches walk pages, bands and objects in stored order, which is also the drawing order. save()
 * and load() mirror each other: the keys and the names of the enum values must agree in both, and
 * load() fills what is absent with defaults. Objects refer to styles by index, so load() reads the
 * styles before the pages.
 */
#include "reportprepared.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace report {

// Empty texts are included, so the list has one entry for each text object. Pictures and barcodes
// are left out because their text field holds a file or code data, not words to read.
QStringList PreparedReport::texts() const
{
    QStringList out;
    for (const PreparedPage &p : pages)
        for (const PreparedBand &b : p.bands)
            for (const PreparedObject &o : b.objects)
                if (o.kind == ObjectKind::Memo || o.kind == ObjectKind::Rich)
                    out << o.text;
    return out;
}

// A band shown several times gives its name each time, so the list also tells how often and in
// what order the bands were printed.
QStringList PreparedReport::bandNames() const
{
    QStringList out;
    for (const PreparedPage &p : pages)
        for (const PreparedBand &b : p.bands)
            out << b.name;
    return out;
}

QStringList PreparedReport::textsOfBand(const QString &band) const
{
    QStringList out;
    for (const PreparedPage &p : pages)
        for (const PreparedBand &b : p.bands)
            if (b.name.compare(band, Qt::CaseInsensitive) == 0)
                for (const PreparedObject &o : b.objects)
                    if (o.kind == ObjectKind::Memo || o.kind == ObjectKind::Rich)
                        out << o.text;
    return out;
}

// The pointer returned, and the one put in band, point into this report's pages and hold only
// while those pages are not changed or freed.
const PreparedObject *PreparedReport::objectAt(int page, QPointF pt, const PreparedBand **band) const
{
    if (page < 0 || page >= pages.size())
        return nullptr;
    return objectOn(pages[page], pt, band);
}

// The search does not stop at the first hit: later objects are drawn over earlier ones, so the
// last match is the one seen. The band is written only on a hit, so a caller should set its
// pointer to null beforehand. Both pointers refer into the given page, which must outlive their
// use.
const PreparedObject *PreparedReport::objectOn(const PreparedPage &page, QPointF pt, const PreparedBand **band)
{
    const PreparedObject *hit = nullptr;
    for (const PreparedBand &b : page.bands) {
        for (const PreparedObject &o : b.objects) {
            // Lines are thin: give them a millimetre either way.
            const QRectF r = o.rect.normalized().adjusted(-0.5, -0.5, 0.5, 0.5);
            // A horizontal line at y = 50 with no height is hit from 49.5 to 50.5. normalized()
            // comes first because a rectangle with a negative width or height would be shrunk by
            // the margin instead of widened.
            if (r.contains(pt)) {
                hit = &o;
                if (band)
                    *band = &b;
            }
        }
    }
    return hit;
}

namespace {

QJsonArray rectJson(const QRectF &r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

// Reads the order rectJson() writes: x, y, width, height. A missing or non-numeric element counts
// as 0.
QRectF rectFrom(const QJsonValue &v)
{
    const QJsonArray a = v.toArray();
    return QRectF(a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble(), a.at(3).toDouble());
}

// The mark load() demands of a file; changing it would make every report saved before unreadable.
const char *kFormat = "domschet-prepared-report";

} // namespace

// Builds the whole document in memory before opening the file. On failure it returns false and, if
// the caller gave a place for it, the error text.
bool PreparedReport::save(const QString &path, QString *error) const
{
    QJsonObject root;
    root[QStringLiteral("format")] = QLatin1String(kFormat);
    root[QStringLiteral("version")] = 1;
    root[QStringLiteral("title")] = title;
    QJsonArray st;
    for (const Style &s : styles) {
        QJsonObject o;
        o[QStringLiteral("family")] = s.fontFamily;
        o[QStringLiteral("size")] = s.fontSize;
        o[QStringLiteral("bold")] = s.bold;
        o[QStringLiteral("italic")] = s.italic;
        o[QStringLiteral("underline")] = s.underline;
        o[QStringLiteral("align")] = s.align;
        o[QStringLiteral("wrap")] = s.wordWrap;
        o[QStringLiteral("frame")] = s.frame;
        o[QStringLiteral("frameWidth")] = s.frameWidth;
        // HexArgb keeps the transparency, which the plain "#rrggbb" form would lose: opaque black
        // is "#ff000000".
        o[QStringLiteral("color")] = s.color.name(QColor::HexArgb);
        // An invalid colour means no fill. It is written as an empty string because name() would
        // spell it like a real colour, and load() would then paint it.
        o[QStringLiteral("fill")] = s.fill.isValid() ? s.fill.name(QColor::HexArgb) : QString();
        st.append(o);
    }
    root[QStringLiteral("styles")] = st;
    QJsonArray pg;
    for (const PreparedPage &p : pages) {
        QJsonObject po;
        po[QStringLiteral("size")] = QJsonArray{p.size.width(), p.size.height()};
        QJsonArray bands;
        for (const PreparedBand &b : p.bands) {
            QJsonObject bo;
            bo[QStringLiteral("name")] = b.name;
            // Types are stored by name, so reordering the enum leaves saved files readable;
            // renaming one makes load() fall back to its default type.
            bo[QStringLiteral("type")] = bandTypeName(b.type);
            bo[QStringLiteral("rect")] = rectJson(b.rect);
            QJsonArray objs;
            for (const PreparedObject &o : b.objects) {
                QJsonObject oo;
                oo[QStringLiteral("name")] = o.name;
                oo[QStringLiteral("kind")] = objectKindName(o.kind);
                oo[QStringLiteral("style")] = o.style;
                oo[QStringLiteral("rect")] = rectJson(o.rect);
                oo[QStringLiteral("text")] = o.text;
                // The key is left out when there is no tag, which keeps the file smaller; load()
                // reads a missing key as an empty tag.
                if (!o.tag.isEmpty())
                    oo[QStringLiteral("tag")] = o.tag;
                objs.append(oo);
            }
            bo[QStringLiteral("objects")] = objs;
            bands.append(bo);
        }
        po[QStringLiteral("bands")] = bands;
        pg.append(po);
    }
    root[QStringLiteral("pages")] = pg;
    // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed save
    // leaves an earlier file of that name as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    // commit() also fails if an earlier write did, so the result of write() needs no check of its
    // own.
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

// Returns null, with the reason in error if asked for, when the file cannot be read, is not JSON
// or lacks the format mark. Beyond that it is lenient: missing keys and unknown names become
// defaults instead of failing the load.
std::shared_ptr<PreparedReport> PreparedReport::load(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return nullptr;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    const QJsonObject root = doc.object();
    // After a parse error the document is empty and root has no keys, so reading the mark here
    // does no harm.
    if (pe.error != QJsonParseError::NoError || root.value(QStringLiteral("format")).toString() != QLatin1String(kFormat)) {
        if (error)
            *error = QStringLiteral("файл %1 не является сохраненным отчетом").arg(path);
        return nullptr;
    }
    auto r = std::make_shared<PreparedReport>();
    r->title = root.value(QStringLiteral("title")).toString();
    for (const QJsonValue &v : root.value(QStringLiteral("styles")).toArray()) {
        const QJsonObject o = v.toObject();
        Style s;
        s.fontFamily = o.value(QStringLiteral("family")).toString();
        s.fontSize = o.value(QStringLiteral("size")).toDouble(10);
        s.bold = o.value(QStringLiteral("bold")).toBool();
        s.italic = o.value(QStringLiteral("italic")).toBool();
        s.underline = o.value(QStringLiteral("underline")).toBool();
        s.align = o.value(QStringLiteral("align")).toInt();
        s.wordWrap = o.value(QStringLiteral("wrap")).toBool();
        s.frame = o.value(QStringLiteral("frame")).toInt();
        s.frameWidth = o.value(QStringLiteral("frameWidth")).toDouble(0.2);
        s.color = QColor::fromString(o.value(QStringLiteral("color")).toString());
        const QString fill = o.value(QStringLiteral("fill")).toString();
        s.fill = fill.isEmpty() ? QColor() : QColor::fromString(fill);
        r->styles.append(s);
    }
    // At least one style must exist, or the upper bound for the objects' style index below would
    // be -1, under its lower bound of 0.
    if (r->styles.isEmpty())
        r->styles.append(Style());
    // Compares with the same objectKindName() that save() writes, so the two cannot drift apart. A
    // kind missing from this list loads as Memo, so a new kind has to be added here too.
    auto kindOf = [](const QString &s) {
        for (ObjectKind k : {ObjectKind::Memo, ObjectKind::Rich, ObjectKind::Line, ObjectKind::Rect,
                             ObjectKind::Picture, ObjectKind::Barcode})
            if (objectKindName(k) == s)
                return k;
        return ObjectKind::Memo;
    };
    // Tries each value from 0 to Band, so Band must stay the last of the enum: a type numbered
    // after it would never be found and would load as Band.
    auto bandOf = [](const QString &s) {
        for (int i = 0; i <= int(BandType::Band); ++i)
            if (bandTypeName(BandType(i)) == s)
                return BandType(i);
        return BandType::Band;
    };
    for (const QJsonValue &pv : root.value(QStringLiteral("pages")).toArray()) {
        const QJsonObject po = pv.toObject();
        PreparedPage p;
        const QJsonArray sz = po.value(QStringLiteral("size")).toArray();
        // A page without a stored size becomes A4 upright, in millimetres.
        p.size = QSizeF(sz.at(0).toDouble(210), sz.at(1).toDouble(297));
        for (const QJsonValue &bv : po.value(QStringLiteral("bands")).toArray()) {
            const QJsonObject bo = bv.toObject();
            PreparedBand b;
            b.name = bo.value(QStringLiteral("name")).toString();
            b.type = bandOf(bo.value(QStringLiteral("type")).toString());
            b.rect = rectFrom(bo.value(QStringLiteral("rect")));
            for (const QJsonValue &ov : bo.value(QStringLiteral("objects")).toArray()) {
                const QJsonObject oo = ov.toObject();
                PreparedObject o;
                o.name = oo.value(QStringLiteral("name")).toString();
                o.kind = kindOf(oo.value(QStringLiteral("kind")).toString());
                // Keeps the index inside the list, so that drawing can use it unchecked: with
                // three styles a 7 becomes 2 and a -1 becomes 0.
                o.style = qBound(0, oo.value(QStringLiteral("style")).toInt(), int(r->styles.size()) - 1);
                o.rect = rectFrom(oo.value(QStringLiteral("rect")));
                o.text = oo.value(QStringLiteral("text")).toString();
                o.tag = oo.value(QStringLiteral("tag")).toString();
                b.objects.append(o);
            }
            p.bands.append(b);
        }
        r->pages.append(p);
    }
    return r;
}

} // namespace report
