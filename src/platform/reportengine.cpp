/*
 * Lays a report template out into prepared pages. prepare() resets the state, opens the first page
 * and lets either the onManualBuild handler or autoBuild() choose the bands. placeBand() does the
 * layout: it measures a band, breaks the page if needed, fills in texts through evaluate() and
 * valueOf(), and feeds the sums. m_page and m_y hold the current position and are shared by the
 * layout methods, so the order of calls matters. Finished pages go to the sink, if one is set,
 * unless a text still waits for the total page count.
 */
#include "reportengine.h"

#include "fbdb.h"
#include "reportrender.h"
#include "reporttextfit.h"

#include <QDate>
#include <QDir>
#include <QTime>
#include <QVarLengthArray>
#include <algorithm>

namespace report {

namespace {
// Stands for the page count until the last page is known.
const QChar kTotalPagesMark(0xE000);
const double kEps = 1e-6;

Decimal toDecimal(const QVariant &v)
{
    // Missing values and text that does not parse both end as a default Decimal, so a blank field
    // does not stop a sum.
    if (!v.isValid() || v.isNull())
        return Decimal();
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        return Decimal::fromInt(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Decimal::fromDouble(v.toDouble(), 6);
    case QMetaType::Bool:
        return Decimal::fromInt(v.toBool() ? 1 : 0);
    default:
        return Decimal::parse(v.toString()).value_or(Decimal());
    }
}

// Bottoms of cells nearer than this are one edge of a row, mm.
constexpr double kRowEdgeMm = 0.1;

// An object that is part of a row's grid: a text cell, a frame, an upright rule.
bool isRowCell(const TemplateObject &o)
{
    switch (o.kind) {
    case ObjectKind::Memo:
    case ObjectKind::Rich:
    case ObjectKind::Rect:
        return true;
    case ObjectKind::Line:
        return std::abs(o.rect.width()) < kEps;
    default:
        return false;
    }
}

// True for the detail header as well: prepare() asks this of the band a sum stands in, and both
// kinds take DetailData bands as their default feed, the rest MasterData.
bool isFooterOfDetail(BandType t)
{
    return t == BandType::DetailFooter || t == BandType::DetailHeader;
}
} // namespace

// ---- data sources ----

QueryDataSource::QueryDataSource(const fb::Query &q) : m_q(q)
{
    for (int i = 0; i < q.columns().size(); ++i)
        m_fields.insert(q.columns()[i].name.toCaseFolded(), i);
}

int QueryDataSource::rowCount() const
{
    return m_q.rowCount();
}

int QueryDataSource::fieldIndex(const QString &folded) const
{
    return m_fields.value(folded, -1);
}

QVariant QueryDataSource::value(int row, int field) const
{
    return toVariant(m_q.value(row, field));
}

QVariant QueryDataSource::toVariant(const fb::Value &v)
{
    return std::visit([](const auto &x) -> QVariant {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>)
            return QVariant();
        else if constexpr (std::is_same_v<T, Decimal>)
            return QVariant::fromValue(x);
        else
            return QVariant::fromValue(x);
    }, v.storage());
}

RecordsDataSource::RecordsDataSource(const QStringList &columns, const QList<QVariantList> &rows)
    : m_rows(rows)
{
    for (int i = 0; i < columns.size(); ++i)
        m_fields.insert(columns[i].toCaseFolded(), i);
}

// ---- report ----

Report::Report(Variables &vars) : m_vars(&vars) {}

void Report::loadTemplate(const QString &path)
{
    Template t = Template::load(path); // throws before anything changes
    setTemplate(t);
}

void Report::setTemplate(const Template &t)
{
    m_t = t;
    m_hasTemplate = true;
}

void Report::setDataSource(const QString &name, const DataSource *source)
{
    if (source)
        m_sources.insert(name.toCaseFolded(), source);
    else
        m_sources.remove(name.toCaseFolded());
}

void Report::setCurrentRow(const DataSource *source, int row)
{
    // For manual builds: valueOf() reads this row at the moment a band is placed, so it must be
    // set before showBand(). prepare() clears it at the start and at the end.
    m_rowSource = source;
    m_row = row;
}

double Report::pageFooterHeight() const
{
    double h = 0;
    for (const TemplateBand &b : m_t.bands)
        if (b.type == BandType::PageFooter && b.visible && (m_page > 0 || b.onFirstPage))
            h += b.height;
    return h;
}

double Report::freeSpace() const
{
    // The page limit less the current position: with a top margin of 10, a content height of 277,
    // a footer reserve of 15 and m_y at 200, 72 are left.
    return m_t.margins.top() + m_t.contentHeight() - m_footerReserve - m_y;
}

std::shared_ptr<PreparedReport> Report::prepare()
{
    if (!m_hasTemplate)
        throw TemplateError(QString(), 0, QStringLiteral("шаблон не загружен"));
    m_prep = std::make_shared<PreparedReport>();
    m_prep->title = m_t.title;
    m_prep->styles = m_t.styles;
    m_page = -1;
    m_firstHeld = 0;
    m_heldPeak = 0;
    m_bandHint = 16;
    m_y = 0;
    m_rowSource = nullptr;
    m_row = 0;
    m_lineNo = 0;
    m_repeat.clear();
    m_totalPageFixes.clear();
    m_sums = QList<Decimal>(m_t.sums.size());
    m_sumsByDataBand = QList<QList<int>>(m_t.bands.size());
    // Works out once which bands feed each sum, so placeBand() only looks up its own list. A sum
    // that names a data band is fed by that name alone; def.dataBand is compared as it is and has
    // to be folded already. Otherwise every MasterData band feeds it, or every DetailData band
    // when it stands in a detail header or footer.
    for (int s = 0; s < m_t.sums.size(); ++s) {
        const SumDef &def = m_t.sums[s];
        const bool detail = isFooterOfDetail(m_t.bands[def.footer].type);
        for (int b = 0; b < m_t.bands.size(); ++b) {
            const TemplateBand &band = m_t.bands[b];
            const bool feeds = def.dataBand.isEmpty()
                ? band.type == (detail ? BandType::DetailData : BandType::MasterData)
                : band.name.toCaseFolded() == def.dataBand;
            if (feeds)
                m_sumsByDataBand[b].append(s);
        }
    }

    m_building = true;
    // Resets the build state also when a handler or autoBuild() throws, so showBand() and
    // newPage() go back to doing nothing and no row source is left behind.
    struct Guard {
        Report *r;
        ~Guard() { r->m_building = r->m_auto = false; r->m_rowSource = nullptr; }
    } guard{this};

    startPage();
    if (onManualBuild)
        onManualBuild(*this);
    else {
        m_auto = true;
        autoBuild();
        m_auto = false;
    }
    endPage();

    // The last page is closed, so m_page + 1 is the final count and the marks can be filled in.
    // The list of fixes has to be empty before handOverPages(), which holds everything back while
    // one remains.
    const QString total = QString::number(m_page + 1);
    for (const Fix &f : m_totalPageFixes)
        heldPage(f.page).bands[f.band].objects[f.object].text.replace(kTotalPagesMark, total);
    m_totalPageFixes.clear();
    handOverPages();
    return std::exchange(m_prep, nullptr);
}

void Report::handOverPages()
{
    // A page waiting for the page count keeps itself and the pages after it.
    if (!m_sink || !m_totalPageFixes.isEmpty())
        return;
    for (PreparedPage &page : m_prep->pages)
        m_sink(*m_prep, std::move(page));
    m_firstHeld += int(m_prep->pages.size());
    m_prep->pages.clear();
}

void Report::startPage()
{
    // Pages of one report hold about as many bands as the page before: room is
    // made once instead of growing band by band.
    const qsizetype hint = m_page < 0 ? 16 : m_bandHint + 4;
    // Comes first because pageFooterHeight() and the header test below depend on the new page
    // number.
    ++m_page;
    m_prep->pages.append(PreparedPage());
    m_prep->pages.last().size = m_t.pageSize;
    m_prep->pages.last().bands.reserve(hint);
    m_heldPeak = std::max(m_heldPeak, int(m_prep->pages.size()));
    m_y = m_t.margins.top();
    m_footerReserve = pageFooterHeight();
    for (int i = 0; i < m_t.bands.size(); ++i) {
        const TemplateBand &b = m_t.bands[i];
        if (b.type == BandType::PageHeader && (m_page > 0 || b.onFirstPage))
            placeBand(i, true);
    }
    // Repeated headers follow the page headers. With pageBand set, placeBand() returns before it
    // edits m_repeat, so the list stays put during this loop.
    for (int i : std::as_const(m_repeat))
        placeBand(i, true);
    // What stands above this position is headers; placeBand() compares m_y with it to tell whether
    // the page has content of its own yet.
    m_bodyStart = m_y;
}

void Report::endPage()
{
    double y = m_t.margins.top() + m_t.contentHeight() - m_footerReserve;
    for (int i = 0; i < m_t.bands.size(); ++i) {
        const TemplateBand &b = m_t.bands[i];
        if (b.type == BandType::PageFooter && b.visible && (m_page > 0 || b.onFirstPage)) {
            placeBand(i, true, y);
            y += b.height;
        }
    }
    // Page sums start again on the next page.
    for (int s = 0; s < m_t.sums.size(); ++s)
        if (m_t.bands[m_t.sums[s].footer].type == BandType::PageFooter)
            m_sums[s] = Decimal();
    m_bandHint = heldPage(m_page).bands.size();
    handOverPages();
}

void Report::newPage()
{
    if (!m_building)
        return;
    endPage();
    startPage();
}

bool Report::showBand(const QString &name)
{
    if (!m_building)
        return false;
    const int i = m_t.bandIndex(name);
    if (i < 0)
        return false;
    // The result says only that the name exists: a band that is hidden, by the template or by
    // onBeginBand, still gives true.
    placeBand(i, false);
    return true;
}

QVariant Report::valueOf(const QString &folded) const
{
    // The current row comes first, then the variables, then the built-in date and time, so a field
    // or variable called date hides today's date. A field that exists but is null is returned as
    // it is; the search does not go on.
    if (m_rowSource) {
        const int f = m_rowSource->fieldIndex(folded);
        if (f >= 0)
            return m_rowSource->value(m_row, f);
    }
    if (const QVariant *v = m_vars->findFolded(folded))
        return *v;
    if (folded == QLatin1String("date"))
        return QDate::currentDate();
    if (folded == QLatin1String("time"))
        return QTime::currentTime();
    return QVariant();
}

QString Report::evaluate(const Expr &e, bool *totalPages) const
{
    if (e.parts.size() == 1 && e.parts[0].kind == TextPart::Literal)
        return e.parts[0].text;
    QString out;
    for (const TextPart &p : e.parts) {
        switch (p.kind) {
        case TextPart::Literal:
            out += p.text;
            break;
        case TextPart::Value:
            out += formatValue(valueOf(p.text), p.format);
            break;
        case TextPart::Sum:
            out += formatValue(QVariant::fromValue(m_sums.value(p.sum)), p.format);
            break;
        case TextPart::Page:
            out += QString::number(m_page + 1);
            break;
        case TextPart::TotalPages:
            // The count is unknown until the build ends, so a one-character mark stands in and
            // prepare() replaces it. The flag is only ever set, so callers start it at false.
            out += kTotalPagesMark;
            if (totalPages)
                *totalPages = true;
            break;
        case TextPart::LineNo:
            out += QString::number(m_lineNo);
            break;
        }
    }
    return out;
}

double Report::measure(const TemplateObject &o, const QString &text) const
{
    // Wrapped as the paper draws it, at the style's own size: a stretching
    // text grows rather than shrinks.
    return stretchedHeight(fitText(m_t.styles.value(o.style), o.rect.size(), text, false), o.rect.height());
}

void Report::measureBand(const TemplateBand &band, BandMeasure &m) const
{
    // Height: stretching objects may need more than the band's own.
    // Their texts are kept for placing, unless a new page comes between.
    double &height = m.height;
    height = band.height;
    const qsizetype count = band.objects.size();
    auto &measured = m.measured;
    auto &isMeasured = m.isMeasured;
    auto &grown = m.grown;
    measured.resize(count);
    isMeasured.resize(count, false);
    grown.resize(count, 0.0);
    for (qsizetype i = 0; i < count; ++i) {
        const TemplateObject &o = m_t.objects[band.objects[i]];
        if (o.stretch && o.visible && (o.kind == ObjectKind::Memo || o.kind == ObjectKind::Rich)) {
            measured[i] = evaluate(o.text);
            isMeasured[i] = true;
            const double h = measure(o, measured[i]);
            grown[i] = std::max(0.0, h - o.rect.height());
            height = std::max(height, o.rect.top() + h);
        }
    }
    // Whatever stands below a stretching object (its top at or under that
    // object's foot) moves down by as much as that object grew, as the band
    // itself grows, so that a long text never runs over what follows it and
    // the lines of a row of several lines stay lines. A stretching object
    // reaches down to what stands under it, or to the band's foot when
    // nothing does (the cells of a line keep one height).
    auto &shift = m.shift;
    auto &below = m.below; // final top of the nearest object under it
    shift.resize(count, 0.0);
    below.resize(count, -1.0);
    bool &anyStretch = m.anyStretch;
    anyStretch = false;
    for (qsizetype i = 0; i < count && !anyStretch; ++i)
        anyStretch = isMeasured[i];
    if (anyStretch) {
        // Going from top to bottom means that an object's shift is final before anything below it
        // asks for it.
        QVarLengthArray<qsizetype, 16> order(count);
        for (qsizetype i = 0; i < count; ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return m_t.objects[band.objects[a]].rect.top() < m_t.objects[band.objects[b]].rect.top();
        });
        for (qsizetype a = 0; a < count; ++a) {
            const qsizetype i = order[a];
            const TemplateObject &o = m_t.objects[band.objects[i]];
            if (!o.visible)
                continue;
            // Shifts add up down the band. With three objects of height 5 under each other, if the
            // first grows by 7 and the second by 3, the second moves down 7 and the third max(7, 7
            // + 3) = 10. Horizontal position is not considered.
            for (qsizetype b = 0; b < a; ++b) {
                const qsizetype j = order[b];
                const TemplateObject &above = m_t.objects[band.objects[j]];
                if (above.visible && above.rect.bottom() <= o.rect.top() + kEps)
                    shift[i] = std::max(shift[i], shift[j] + grown[j]);
            }
            if (shift[i] > kEps)
                height = std::max(height, o.rect.bottom() + shift[i] + grown[i]);
        }
        for (qsizetype j = 0; j < count; ++j) {
            const TemplateObject &o = m_t.objects[band.objects[j]];
            if (!isMeasured[j])
                continue;
            for (qsizetype i = 0; i < count; ++i) {
                const TemplateObject &under = m_t.objects[band.objects[i]];
                if (i == j || !under.visible || under.rect.top() + kEps < o.rect.bottom())
                    continue;
                // Uses the shifted top, so this pass can run only after all shifts are known. A
                // value of -1 means nothing stands below.
                const double at = under.rect.top() + shift[i];
                below[j] = below[j] < 0 ? at : std::min(below[j], at);
            }
        }
    }
}

double Report::bandHeight(const QString &name)
{
    // Runs onBeginBand just as placing does, so a handler's effects happen here and again when the
    // band is placed. An unknown or hidden band measures 0, and m_y does not move.
    const int i = m_t.bandIndex(name);
    if (i < 0)
        return 0;
    const TemplateBand &band = m_t.bands[i];
    BandEvent ev{band, band.visible};
    if (onBeginBand)
        onBeginBand(*this, ev);
    if (!ev.visible)
        return 0;
    BandMeasure m;
    measureBand(band, m);
    return m.height;
}

// pageBand marks bands the page brings itself, its headers, footers and repeated headers: they
// never break the page, count lines or change m_repeat. An atY of 0 or more fixes the position and
// leaves m_y alone.
void Report::placeBand(int index, bool pageBand, double atY)
{
    TemplateBand &band = m_t.bands[index];
    BandEvent ev{band, band.visible};
    if (onBeginBand)
        onBeginBand(*this, ev);
    // A hidden band has no effect beyond the handler call: a data band does not feed its sums and
    // a footer does not restart them.
    if (!ev.visible)
        return;

    // In a manual build [LINE#] counts the master data bands shown.
    if (!m_auto && !pageBand && band.type == BandType::MasterData)
        ++m_lineNo;

    BandMeasure bm;
    measureBand(band, bm);
    double height = bm.height;
    const qsizetype count = band.objects.size();
    auto &measured = bm.measured;
    const auto &isMeasured = bm.isMeasured;
    const auto &grown = bm.grown;
    const auto &shift = bm.shift;
    const auto &below = bm.below;
    const bool anyStretch = bm.anyStretch;
    // The cells of a row reach the foot of its tallest cell: an object that
    // stands beside a stretching one and ends where it ends in the template
    // (a cell of figures beside a name that wraps, a rule between them)
    // reaches as far down as the stretching one does, so the row's frames
    // stay one grid.
    QVarLengthArray<double, 16> reach(count, -1.0);
    for (qsizetype j = 0; j < count && anyStretch; ++j) {
        if (!isMeasured[j])
            continue;
        const TemplateObject &o = m_t.objects[band.objects[j]];
        // With a name cell from 0 to 5 that grows by 7 in a band 12 high, foot is 12; a figures
        // cell ending at 5 gets a reach of 12, and its frame closes level with the name.
        const double foot = std::max(o.rect.bottom() + shift[j] + grown[j], below[j] >= 0 ? below[j] : height);
        if (foot <= o.rect.bottom() + shift[j] + kEps)
            continue;
        for (qsizetype i = 0; i < count; ++i) {
            const TemplateObject &cell = m_t.objects[band.objects[i]];
            if (isMeasured[i] || !cell.visible || !isRowCell(cell))
                continue;
            if (std::abs(cell.rect.bottom() - o.rect.bottom()) <= kRowEdgeMm && cell.rect.top() < o.rect.bottom() - kEps)
                reach[i] = std::max(reach[i], foot);
        }
    }
    // Texts measured now may hold the page number or page sums, and a page break changes both. The
    // stored texts are reused only if m_page is still the same.
    const int measuredOnPage = m_page;

    if (!pageBand) {
        // A band too high for any page is placed where the body starts; without this test it would
        // first leave an empty page behind.
        const bool hasBody = m_y > m_bodyStart + kEps;
        if (band.startNewPage && hasBody)
            newPage();
        else if (hasBody && m_y + height > m_t.margins.top() + m_t.contentHeight() - m_footerReserve + kEps)
            newPage();
    }

    // Position and page are taken after the possible newPage(), which resets m_y and may empty the
    // list of held pages.
    const double top = atY >= 0 ? atY : m_y;
    const double left = m_t.margins.left();
    PreparedPage &page = heldPage(m_page);
    PreparedBand pb;
    pb.name = band.name;
    pb.type = band.type;
    pb.rect = QRectF(left, top, m_t.contentWidth(), height);
    // Room for the shown objects only: a band may hold many hidden ones
    // (slots of a table shown as needed), and a band is placed per row.
    qsizetype shown = 0;
    for (const int o : std::as_const(band.objects))
        shown += m_t.objects[o].visible ? 1 : 0;
    pb.objects.reserve(shown);
    const int bandNo = int(page.bands.size());
    for (qsizetype i = 0; i < band.objects.size(); ++i) {
        const TemplateObject &o = m_t.objects[band.objects[i]];
        if (!o.visible)
            continue;
        bool total = false;
        QString text;
        switch (o.kind) {
        case ObjectKind::Memo:
        case ObjectKind::Rich:
        case ObjectKind::Barcode:
            if (isMeasured[i] && measuredOnPage == m_page) {
                text = std::move(measured[i]);
                total = text.contains(kTotalPagesMark);
            } else {
                text = evaluate(o.text, &total);
            }
            break;
        case ObjectKind::Picture:
            text = QDir(m_t.folder).filePath(o.file);
            break;
        default:
            break;
        }
        // The handler sees the finished text and may replace it, so the mark is searched for
        // again. The band's height is already settled and does not follow the new text.
        if (onBeforePrint) {
            ObjectEvent oe{o, text, true};
            onBeforePrint(*this, oe);
            if (!oe.visible)
                continue;
            text = oe.text;
            total = text.contains(kTotalPagesMark);
        }
        PreparedObject po;
        po.name = o.name;
        po.kind = o.kind;
        po.style = o.style;
        QRectF r = o.rect.translated(left, top + shift[i]);
        // A stretching object fills down to the next object under it or to the band's foot. One
        // without measured text, such as a frame, has below at -1 and so takes the foot. Its own
        // top and shift are subtracted because r already starts there.
        if (o.stretch)
            r.setHeight(std::max(r.height() + grown[i],
                                 (below[i] >= 0 ? below[i] : height) - o.rect.top() - shift[i]));
        else if (reach[i] > o.rect.bottom() + shift[i])
            r.setHeight(reach[i] - o.rect.top() - shift[i]);
        po.rect = r;
        po.text = text;
        if (!o.tag.parts.isEmpty())
            po.tag = evaluate(o.tag);
        if (total)
            m_totalPageFixes.append(Fix{m_page, bandNo, int(pb.objects.size())});
        pb.objects.append(std::move(po));
    }
    page.bands.append(std::move(pb));
    if (atY < 0)
        m_y += height;

    // Sums: a data band adds its values; a footer starts its own sums again.
    for (int s : std::as_const(m_sumsByDataBand[index]))
        m_sums[s] += toDecimal(valueOf(m_t.sums[s].arg));
    // Restarting comes after the texts were filled in, so the footer prints its total first. Sums
    // standing in page footers restart in endPage(), and those in a report summary run on to the
    // end of the build.
    if (band.type == BandType::MasterFooter || band.type == BandType::DetailFooter
        || band.type == BandType::GroupFooter) {
        for (int s = 0; s < m_t.sums.size(); ++s)
            if (m_t.sums[s].footer == index)
                m_sums[s] = Decimal();
    }

    if (pageBand)
        return;
    // Headers asked to come again on each new page, until their footer.
    auto dropType = [this](BandType t) {
        m_repeat.removeIf([this, t](int i) { return m_t.bands[i].type == t; });
    };
    // Done after placing, so a footer that had to move to a new page still finds its headers
    // repeated above it.
    switch (band.type) {
    case BandType::MasterHeader:
    case BandType::DetailHeader:
    case BandType::GroupHeader:
        if (band.repeatOnNewPage && !m_repeat.contains(index)) {
            // A new master or detail header replaces the previous one of its type, while group
            // headers pile up because groups nest.
            if (band.type != BandType::GroupHeader)
                dropType(band.type);
            m_repeat.append(index);
        }
        break;
    case BandType::MasterFooter:
        dropType(BandType::MasterHeader);
        dropType(BandType::GroupHeader);
        break;
    case BandType::DetailFooter:
        dropType(BandType::DetailHeader);
        break;
    case BandType::GroupFooter:
        // Groups nest: a footer closes the innermost group still open.
        for (qsizetype i = m_repeat.size() - 1; i >= 0; --i)
            if (m_t.bands[m_repeat[i]].type == BandType::GroupHeader) {
                m_repeat.removeAt(i);
                break;
            }
        break;
    case BandType::ReportSummary:
        m_repeat.clear();
        break;
    default:
        break;
    }
}

// Shows the titles, then each MasterData band with its surrounding headers, groups and footers,
// then the summaries. Detail bands are not shown here; meeting one ends the search for headers or
// footers.
void Report::autoBuild()
{
    const int n = int(m_t.bands.size());
    for (int i = 0; i < n; ++i)
        if (m_t.bands[i].type == BandType::ReportTitle)
            showBandIndex(i);

    for (int d = 0; d < n; ++d) {
        const TemplateBand &data = m_t.bands[d];
        if (data.type != BandType::MasterData)
            continue;
        // Headers stand right before the data band, footers right after it.
        QList<int> headers, groups, groupFooters, footers;
        // Walking upwards and prepending keeps template order, so groups[0] is the outermost
        // group. Page bands and plain bands in between are passed over; another type ends the
        // search.
        for (int i = d - 1; i >= 0; --i) {
            const BandType t = m_t.bands[i].type;
            if (t == BandType::MasterHeader)
                headers.prepend(i);
            else if (t == BandType::GroupHeader)
                groups.prepend(i);
            else if (t == BandType::PageHeader || t == BandType::PageFooter || t == BandType::Band)
                continue;
            else
                break;
        }
        for (int i = d + 1; i < n; ++i) {
            const BandType t = m_t.bands[i].type;
            if (t == BandType::GroupFooter)
                groupFooters.append(i); // innermost first
            else if (t == BandType::MasterFooter)
                footers.append(i);
            else if (t == BandType::PageHeader || t == BandType::PageFooter || t == BandType::Band)
                continue;
            else
                break;
        }
        const DataSource *src = nullptr;
        if (!data.dataSource.isEmpty()) {
            src = m_sources.value(data.dataSource.toCaseFolded());
            if (!src)
                throw TemplateError(m_t.fileName, data.line,
                                    QStringLiteral("отчету не передан источник данных \"%1\"").arg(data.dataSource));
        }
        // A data band without a source is shown once. A source with no rows still gets its headers
        // and footers, but no group bands.
        const int rows = src ? src->rowCount() : 1;
        const int levels = int(groups.size());
        auto footerOf = [&](int level) { // the footer that closes group `level` (0 = outermost)
            // With two groups and groupFooters holding bands 5 and 6, level 1 gets k = 0 and band
            // 5, level 0 gets k = 1 and band 6. A group without a footer gets -1.
            const int k = levels - 1 - level;
            return k < groupFooters.size() ? groupFooters[k] : -1;
        };

        m_rowSource = src;
        m_row = 0;
        m_lineNo = 0;
        for (int h : headers)
            showBandIndex(h);
        QStringList keys(levels);
        for (int r = 0; r < rows; ++r) {
            m_row = r;
            QStringList now;
            for (int g : groups)
                now << evaluate(m_t.bands[g].condition);
            // The outermost level whose key differs; a value equal to levels means none. The first
            // row opens every group. If the keys go from (A, 1) to (B, 1), changed is 0 and the
            // inner group is closed and reopened too, though its own key is the same.
            int changed = r == 0 ? 0 : levels;
            for (int l = 0; r > 0 && l < levels; ++l)
                if (now[l] != keys[l]) {
                    changed = l;
                    break;
                }
            if (r > 0 && changed < levels) {
                m_row = r - 1; // footers speak of the group just ended
                for (int l = levels - 1; l >= changed; --l)
                    if (footerOf(l) >= 0)
                        showBandIndex(footerOf(l));
                m_row = r;
            }
            for (int l = changed; l < levels; ++l)
                showBandIndex(groups[l]);
            keys = now;
            m_lineNo = r + 1;
            showBandIndex(d);
        }
        if (rows > 0) {
            // The last row stays current for the closing group footers and the master footers
            // after them.
            m_row = rows - 1;
            for (int l = levels - 1; l >= 0; --l)
                if (footerOf(l) >= 0)
                    showBandIndex(footerOf(l));
        } else {
            // No row exists to read, so names in the footers resolve to variables instead.
            m_rowSource = nullptr;
        }
        for (int f : footers)
            showBandIndex(f);
        m_rowSource = nullptr;
    }

    for (int i = 0; i < n; ++i)
        if (m_t.bands[i].type == BandType::ReportSummary)
            showBandIndex(i);
}

} // namespace report
