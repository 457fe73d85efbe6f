#include "reportlayoutcheck.h"

#include "decimal.h"
#include "fbdb.h"
#include "reportengine.h"
#include "reportrender.h"
#include "reporttextfit.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <cmath>
#include <memory>

namespace report {

namespace {

// What is left to rounding of positions and glyphs, mm.
constexpr double kSlackMm = 0.05;
// Edges of cells nearer than this are one edge, mm.
constexpr double kEdgeMm = 0.3;
// A text object at least this wide that wraps and stretches is a paragraph, mm.
constexpr double kParagraphMm = 60;

QString mmText(double mm)
{
    return QString::number(mm, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

struct Measurer {
    const QList<Style> &styles;
    explicit Measurer(const QList<Style> &s) : styles(s) {}
    const Style &style(int i) const
    {
        static const Style plain;
        return i >= 0 && i < styles.size() ? styles[i] : plain;
    }
};

bool isText(const PreparedObject &o)
{
    return (o.kind == ObjectKind::Memo || o.kind == ObjectKind::Rich) && !o.text.trimmed().isEmpty()
           && !isRichHtml(o.text);
}

// The fault of one text in its object, or an empty text: measured by the
// rule the drawing follows (reporttextfit.h), so a text is a fault exactly
// when the paper cuts it, even at the smallest size it is shrunk to.
QString fitFault(Measurer &m, const PreparedObject &o)
{
    const TextFit f = fitText(m.style(o.style), o.rect.size(), o.text);
    if (f.fits)
        return QString();
    if (f.widthMm > o.rect.width() - 2 * kTextPaddingMm + kSlackMm)
        return QStringLiteral("текст не помещается по ширине: нужно %1 мм, в объекте %2 мм")
            .arg(mmText(f.widthMm + 2 * kTextPaddingMm), mmText(o.rect.width()));
    const int lines = std::max(1, f.lineCount());
    return QStringLiteral("текст не помещается по высоте: %1 строк(и), нужно %2 мм, в объекте %3 мм")
        .arg(lines)
        .arg(mmText((lines - 1) * f.lineSpacingMm + f.fontHeightMm + 2 * kTextPaddingMm), mmText(o.rect.height()));
}

QList<LayoutFault> check(const PreparedReport &r, bool fit, bool overlap)
{
    QList<LayoutFault> out;
    QSet<QString> seen; // one fault per object and kind, not one per page
    Measurer m(r.styles);
    auto add = [&](const QString &band, const QString &object, const QString &what, const QString &text) {
        const QString key = band + QLatin1Char('/') + object + QLatin1Char('/') + what.left(30);
        if (seen.contains(key))
            return;
        seen.insert(key);
        out.append({band, object, what, text});
    };
    for (const PreparedPage &page : r.pages) {
        struct Placed {
            const PreparedBand *band;
            const PreparedObject *object;
        };
        QList<Placed> texts;
        for (const PreparedBand &b : page.bands)
            for (const PreparedObject &o : b.objects)
                if (isText(o))
                    texts.append({&b, &o});
        if (fit)
            for (const Placed &p : texts) {
                const QString f = fitFault(m, *p.object);
                if (!f.isEmpty())
                    add(p.band->name, p.object->name, f, p.object->text);
            }
        if (overlap)
            for (qsizetype i = 0; i < texts.size(); ++i)
                for (qsizetype j = i + 1; j < texts.size(); ++j) {
                    const QRectF a = texts[i].object->rect, b = texts[j].object->rect;
                    const QRectF x = a.intersected(b);
                    if (x.width() > 0.5 && x.height() > 0.5)
                        add(texts[i].band->name, texts[i].object->name,
                            QStringLiteral("лежит на объекте %1 (полоса %2)")
                                .arg(texts[j].object->name, texts[j].band->name),
                            texts[i].object->text);
                }
    }
    return out;
}

// ---- the template's own geometry ----

bool hasValue(const Expr &e)
{
    for (const TextPart &p : e.parts)
        if (p.kind == TextPart::Value || p.kind == TextPart::Sum || p.kind == TextPart::LineNo)
            return true;
    return false;
}

bool hasReadableText(const Expr &e)
{
    for (const TextPart &p : e.parts)
        if (p.kind != TextPart::Literal || !p.text.trimmed().isEmpty())
            return true;
    return false;
}

bool isHeaderType(BandType t)
{
    return t == BandType::PageHeader || t == BandType::MasterHeader || t == BandType::DetailHeader
           || t == BandType::GroupHeader || t == BandType::ReportTitle;
}

// A row that opens with "Итого" or "Всего" is a total row, whatever its band's type.
bool opensWithTotal(const Template &t, const TemplateBand &b)
{
    for (int o : b.objects) {
        const Expr &e = t.objects[o].text;
        if (!e.parts.isEmpty() && e.parts[0].kind == TextPart::Literal) {
            const QString w = e.parts[0].text.trimmed().toCaseFolded();
            if (w.startsWith(QStringLiteral("итого")) || w.startsWith(QStringLiteral("всего")))
                return true;
        }
    }
    return false;
}

bool isTotalBand(const Template &t, const TemplateBand &b)
{
    if (opensWithTotal(t, b))
        return true;
    if (b.type == BandType::MasterFooter || b.type == BandType::DetailFooter || b.type == BandType::GroupFooter
        || b.type == BandType::ReportSummary)
        return true;
    const QString n = b.name.toCaseFolded();
    return b.type == BandType::Band
           && (n.contains(QLatin1String("footer")) || n.contains(QLatin1String("summary"))
               || n.contains(QLatin1String("itog")));
}

// The cells of a band's row of figures: the most framed value cells that
// stand side by side at one height; empty when fewer than three.
QList<int> dataRow(const Template &t, int band)
{
    const TemplateBand &b = t.bands[band];
    if ((b.type != BandType::MasterData && b.type != BandType::DetailData && b.type != BandType::Band)
        || opensWithTotal(t, b))
        return {};
    QHash<int, QList<int>> byTop; // tenths of a mm
    for (int o : b.objects) {
        const TemplateObject &obj = t.objects[o];
        if (obj.kind != ObjectKind::Memo || !hasValue(obj.text) || !t.styles.value(obj.style).frame)
            continue;
        byTop[int(std::lround(obj.rect.top() * 10))].append(o);
    }
    QList<int> best;
    for (auto it = byTop.cbegin(); it != byTop.cend(); ++it)
        if (it.value().size() > best.size())
            best = it.value();
    // A row of centred values is itself a heading (names of months over
    // the columns), not a row of figures.
    int centred = 0;
    for (int o : best)
        centred += (t.styles.value(t.objects[o].style).align & Qt::AlignHCenter) ? 1 : 0;
    if (2 * centred > best.size())
        return {};
    return best.size() >= 3 ? best : QList<int>();
}

void checkHeadings(const Template &t, QList<LayoutFault> &out)
{
    for (int d = 0; d < t.bands.size(); ++d) {
        const QList<int> row = dataRow(t, d);
        if (row.isEmpty())
            continue;
        const double rowTop = t.objects[row.first()].rect.top();
        QSet<int> rowSet(row.cbegin(), row.cend());
        for (int c : row) {
            const TemplateObject &cell = t.objects[c];
            const double mid = cell.rect.center().x();
            bool headed = false;
            for (int o = 0; o < t.objects.size() && !headed; ++o) {
                const TemplateObject &h = t.objects[o];
                if (rowSet.contains(o) || (h.kind != ObjectKind::Memo && h.kind != ObjectKind::Rich)
                    || !hasReadableText(h.text))
                    continue;
                const bool above = h.band == d ? h.rect.bottom() <= rowTop + kEdgeMm
                                               : (h.band < d || isHeaderType(t.bands[h.band].type));
                if (!above)
                    continue;
                // A title across the page (or the table) is no column's heading.
                if (h.rect.width() > t.contentWidth() / 2 && h.rect.width() > 2 * cell.rect.width())
                    continue;
                headed = h.rect.left() - kEdgeMm <= mid && mid <= h.rect.right() + kEdgeMm;
            }
            if (!headed)
                out.append({t.bands[d].name, cell.name, QStringLiteral("у столбца нет заголовка"), cell.text.source});
        }
    }
}

void checkTotalsGrid(const Template &t, QList<LayoutFault> &out)
{
    // The misfits of a total row's framed cells against one data row.
    auto misfits = [&](int d, int f) {
        QList<LayoutFault> faults;
        const QList<int> row = dataRow(t, d);
        // A row of several lines keeps its columns line by line: a total
        // cell answers to the cells at its own height where there are such.
        QList<int> cells;
        for (int o : t.bands[d].objects)
            if (t.objects[o].kind == ObjectKind::Memo && t.styles.value(t.objects[o].style).frame)
                cells << o;
        for (int o : t.bands[f].objects) {
            const TemplateObject &cell = t.objects[o];
            if (cell.kind != ObjectKind::Memo || !t.styles.value(cell.style).frame)
                continue;
            QList<int> line;
            for (int c : cells)
                if (std::abs(t.objects[c].rect.top() - cell.rect.top()) <= kEdgeMm)
                    line << c;
            if (line.isEmpty())
                line = row;
            QList<double> edges;
            double from = 1e9, to = -1e9;
            for (int c : line) {
                edges << t.objects[c].rect.left() << t.objects[c].rect.right();
                from = std::min(from, t.objects[c].rect.left());
                to = std::max(to, t.objects[c].rect.right());
            }
            auto onEdge = [&](double x) {
                for (double e : edges)
                    if (std::abs(e - x) <= kEdgeMm)
                        return true;
                return false;
            };
            if (cell.rect.right() <= from + kEdgeMm || cell.rect.left() >= to - kEdgeMm)
                continue;
            if (!onEdge(cell.rect.left()) || !onEdge(cell.rect.right()))
                faults.append({t.bands[f].name, cell.name,
                               QStringLiteral("ячейка итога не на границах столбцов полосы %1 (%2..%3 мм)")
                                   .arg(t.bands[d].name, mmText(cell.rect.left()), mmText(cell.rect.right())),
                               cell.text.source});
        }
        return faults;
    };
    // A total row adds up the rows of one of the tables above it: it keeps
    // the columns of one of them.
    for (int f = 0; f < t.bands.size(); ++f) {
        if (!isTotalBand(t, t.bands[f]))
            continue;
        QList<LayoutFault> nearest;
        bool fits = false, any = false;
        for (int d = f - 1; d >= 0 && !fits; --d) {
            if (dataRow(t, d).isEmpty())
                continue;
            const QList<LayoutFault> m = misfits(d, f);
            if (!any)
                nearest = m;
            any = true;
            fits = m.isEmpty();
        }
        if (any && !fits)
            out += nearest;
    }
}

} // namespace

namespace {

// An object's Widest= key: a value outright, or what its fields hold.
QVariant givenValue(const QString &widest, const FieldData &data)
{
    if (!widest.startsWith(QLatin1Char('{')) || !widest.endsWith(QLatin1Char('}')))
        return widest;
    const QString what = widest.mid(1, widest.size() - 2).trimmed().toCaseFolded();
    if (what == QLatin1String("name"))
        return longestPersonName();
    if (what == QLatin1String("address"))
        return longestAddress();
    // A column named is a text of that column, wherever it stands.
    return longestValue(what.section(QLatin1Char('.'), -1), false, data);
}

} // namespace

std::shared_ptr<PreparedReport> prepareWidest(const Template &tpl, bool everything, const FieldData &data)
{
    Template t = tpl;
    // Which names print as figures: a number format, or a cell of one value
    // aligned right.
    QSet<QString> figures, names;
    for (const TemplateObject &o : std::as_const(t.objects)) {
        int values = 0;
        bool otherText = false;
        for (const TextPart &p : o.text.parts) {
            if (p.kind == TextPart::Value) {
                ++values;
                names.insert(p.text);
                if (p.format.contains(QLatin1Char('0')) || p.format.contains(QLatin1Char('#')))
                    figures.insert(p.text);
            } else if (p.kind == TextPart::Sum) {
                figures.insert(t.sums.value(p.sum).arg);
                names.insert(t.sums.value(p.sum).arg);
            } else if (p.kind != TextPart::Literal || !p.text.trimmed().isEmpty()) {
                otherText = true;
            }
        }
        const bool right = (t.styles.value(o.style).align & Qt::AlignRight) != 0;
        if (right && values == 1 && !otherText)
            for (const TextPart &p : o.text.parts)
                if (p.kind == TextPart::Value)
                    figures.insert(p.text);
    }
    // The values of a total row are figures, and so are the cells of the
    // rows above that stand in their columns.
    for (int b = 0; b < t.bands.size(); ++b) {
        if (!opensWithTotal(t, t.bands[b]))
            continue;
        for (int o : t.bands[b].objects) {
            const TemplateObject &total = t.objects[o];
            if (!hasValue(total.text))
                continue;
            for (const TextPart &p : total.text.parts)
                if (p.kind == TextPart::Value)
                    figures.insert(p.text);
            for (int d = 0; d < b; ++d)
                for (int c : dataRow(t, d)) {
                    const TemplateObject &cell = t.objects[c];
                    if (cell.rect.left() < total.rect.right() - kEdgeMm && total.rect.left() < cell.rect.right() - kEdgeMm)
                        for (const TextPart &p : cell.text.parts)
                            if (p.kind == TextPart::Value)
                                figures.insert(p.text);
                }
        }
    }
    // A paragraph (a wide text that may wrap and stretch) is tried long: what
    // stands under it must make room. The cells of a table's row are tried
    // with their Widest= key.
    // A field printed elsewhere in a line of its own (a period, a date in a
    // heading) is no paragraph's text.
    QSet<QString> longTexts, lineTexts;
    QHash<QString, QString> given;
    for (const TemplateObject &o : std::as_const(t.objects)) {
        const Style &s = t.styles.value(o.style);
        for (const TextPart &p : o.text.parts) {
            if (p.kind != TextPart::Value)
                continue;
            if (!o.widest.isEmpty())
                given.insert(p.text, o.widest);
            else if (o.stretch && s.wordWrap && o.rect.width() >= kParagraphMm)
                longTexts.insert(p.text);
            else
                lineTexts.insert(p.text);
        }
    }
    longTexts -= lineTexts;
    for (const QString &n : std::as_const(figures))
        longTexts.remove(n);
    Variables vars;
    for (const QString &n : std::as_const(names)) {
        if (n == QLatin1String("date") || n == QLatin1String("time"))
            continue;
        if (given.contains(n)) {
            vars.insert(n, givenValue(given.value(n), data));
            continue;
        }
        QVariant v = longestValue(n, figures.contains(n), data);
        // A field nothing is known of, in a paragraph, is tried long.
        if (longTexts.contains(n) && v.typeId() == QMetaType::QString && v.toString().size() < 2)
            v = widestLongText();
        vars.insert(n, v);
    }
    if (everything) {
        for (TemplateBand &b : t.bands)
            b.visible = true;
        for (TemplateObject &o : t.objects)
            o.visible = true;
    }
    Report rep(vars);
    rep.setTemplate(t);
    rep.onManualBuild = [](Report &r) {
        for (const TemplateBand &b : r.templ().bands)
            if (b.type != BandType::PageHeader && b.type != BandType::PageFooter)
                r.showBand(b.name);
    };
    return rep.prepare();
}

QString LayoutFault::toString() const
{
    QString s = band + QLatin1Char('/') + object + QStringLiteral(": ") + what;
    if (!text.isEmpty())
        s += QStringLiteral(" «") + text + QStringLiteral("»");
    return s;
}

QList<LayoutFault> checkPrepared(const PreparedReport &r)
{
    return check(r, true, true);
}

QString widestMoneyText()
{
    return QStringLiteral("-1234567,89");
}

void FieldData::add(const FieldData &other)
{
    for (auto it = other.columnLength.cbegin(); it != other.columnLength.cend(); ++it)
        columnLength[it.key()] = std::max(columnLength.value(it.key()), it.value());
    for (auto it = other.bookText.cbegin(); it != other.bookText.cend(); ++it)
        if (it.value().size() > bookText.value(it.key()).size())
            bookText[it.key()] = it.value();
}

FieldData readFieldData(fb::Database &db)
{
    FieldData data;
    QHash<QString, QStringList> books; // table -> its text columns
    {
        // Text columns (CHAR 14, VARCHAR 37) of the tables and views.
        fb::Query q(&db);
        q.setSql(QStringLiteral(
            "select trim(rf.RDB$RELATION_NAME), trim(rf.RDB$FIELD_NAME), f.RDB$CHARACTER_LENGTH "
            "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
            "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
            "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 and f.RDB$FIELD_TYPE in (14, 37) "
            "and f.RDB$CHARACTER_LENGTH is not null"));
        q.open();
        for (int row = 0; row < q.rowCount(); ++row) {
            q.setRecNo(row);
            const QString table = q.field(0).toString();
            const QString column = q.field(1).toString();
            const QString folded = column.toCaseFolded();
            data.columnLength[folded] = std::max(data.columnLength.value(folded), int(q.field(2).toInt()));
            if (table.startsWith(QLatin1String("S_")))
                books[table] << column;
        }
        q.transaction()->commit();
    }
    // The longest text each book holds, column by column. The names come
    // from the metadata just read, quoted as identifiers.
    for (auto it = books.cbegin(); it != books.cend(); ++it)
        for (const QString &column : it.value()) {
            fb::Query q(&db);
            q.setSql(QStringLiteral("select first 1 \"%1\" from \"%2\" where \"%1\" is not null "
                                    "order by char_length(\"%1\") desc")
                         .arg(column, it.key()));
            q.open();
            if (q.rowCount() > 0) {
                q.setRecNo(0);
                const QString text = q.field(0).toString().trimmed();
                const QString folded = column.toCaseFolded();
                if (text.size() > data.bookText.value(folded).size())
                    data.bookText[folded] = text;
            }
            q.transaction()->commit();
        }
    return data;
}

namespace {

bool isNameField(const QString &n)
{
    return n.contains(QLatin1String("fio")) || n == QLatin1String("abonent") || n == QLatin1String("sobstvennik")
           || n.endsWith(QLatin1String("namefull"));
}

bool isNamePart(const QString &n)
{
    return n.endsWith(QLatin1String("_namef")) || n.endsWith(QLatin1String("_namei"))
           || n.endsWith(QLatin1String("_nameo"));
}

bool isAddressField(const QString &n)
{
    return n == QLatin1String("adr") || n == QLatin1String("adres") || n == QLatin1String("adrls")
           || n == QLatin1String("adrorg") || n == QLatin1String("adres_name");
}

} // namespace

QString longestPersonName()
{
    // Surname, name and patronymic of 30 characters each.
    return QStringLiteral("Константинопольская-Щедринская Александра-Елизавета-Анастасия "
                          "Ильинична-Вячеславовна-Львовна");
}

QString longestAddress()
{
    return QStringLiteral("123456 г.Москва Семёновская набережная д.123А кор.12Б стр.12 кв.1234А");
}

QString longestColumnText(int chars)
{
    // Words of a register's texts (a kinship, a kind of residence, an
    // ownership), none longer than "квартиросъёмщик".
    static const QString words = QStringLiteral("Временно отсутствующий квартиросъёмщик муниципальная собственность "
                                                "постоянно проживающий член семьи нанимателя ");
    QString out;
    while (out.size() < chars)
        out += words;
    out.truncate(chars);
    // Every character counts: a text never ends on a blank (its last word
    // gives a letter to a word of one letter, no word grows longer).
    if (out.size() >= 2 && out.endsWith(QLatin1Char(' ')))
        out.replace(out.size() - 2, 2, QStringLiteral(" я"));
    return out;
}

QVariant longestValue(const QString &foldedName, bool figure, const FieldData &data)
{
    const QString &n = foldedName;
    if (n.contains(QLatin1String("date")) || n.startsWith(QLatin1String("data")))
        return QDate(2026, 12, 31);
    // A name or an address is one wherever it stands (a signatory aligned
    // right is no figure).
    if (isNameField(n))
        return longestPersonName();
    if (isNamePart(n))
        return longestPersonName().section(QLatin1Char(' '), 0, 0);
    if (isAddressField(n))
        return longestAddress();
    if (figure)
        return QVariant::fromValue(*Decimal::parse(QStringLiteral("-1234567.89")));
    if (data.bookText.contains(n))
        return data.bookText.value(n);
    if (data.columnLength.contains(n))
        return longestColumnText(data.columnLength.value(n));
    return QStringLiteral("Ж");
}

QString widestLongText()
{
    return QStringLiteral("Константинопольская-Шереметьевская Александра-Анастасия Вячеславовна, "
                          "г. Москва, ул. Новоалексеевская Большая, д. 123А, корп. 12, стр. 3, кв. 1234; "
                          "Константинопольская-Шереметьевская Александра-Анастасия Вячеславовна, "
                          "ул. Новоалексеевская Большая, д. 123А, корп. 12, стр. 3, кв. 1234");
}

QList<LayoutFault> checkTemplate(const Template &t, const FieldData &data)
{
    QList<LayoutFault> out = check(*prepareWidest(t, true, data), true, false);
    out += check(*prepareWidest(t, false, data), false, true);
    checkHeadings(t, out);
    checkTotalsGrid(t, out);
    return out;
}

} // namespace report
