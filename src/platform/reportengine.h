#pragma once
// The report engine: a template, the report variables and, where the
// template repeats a band over rows, the data sources; prepare() lays the
// bands out on pages and gives the prepared report.
//
// Two ways to build:
//  - manual: set onManualBuild; the code sets variables and calls
//    showBand(name) in the order the bands are to appear (newPage() breaks the
//    page by hand). A band name the template lacks shows nothing.
//  - automatic (no onManualBuild): report titles, then each master data band
//    repeated over the rows of its DataSource with its headers, group headers
//    and footers around it, then the report summaries. A source with no rows
//    still gives the headers and footers.
// In both, page headers and footers come by themselves on every page, a band
// that does not fit on the page starts a new one, and [SUM(X)] in a footer
// adds X up over the data bands shown since the footer's last printing.
//
// A build whose pages go straight to a file sets a page sink: each finished
// page is handed over and dropped, so the build holds a page or two
// whatever the report's length (see setPageSink).
#include "reportprepared.h"
#include "reporttemplate.h"
#include "reportvariables.h"

#include <QHash>
#include <QVarLengthArray>
#include <QVariant>
#include <functional>
#include <memory>

namespace fb {
class Query;
class Value;
}

namespace report {

class DataSource {
public:
    virtual ~DataSource() = default;
    virtual int rowCount() const = 0;
    // -1 when the source has no such field; `folded` is the case-folded name.
    virtual int fieldIndex(const QString &folded) const = 0;
    virtual QVariant value(int row, int field) const = 0;
};

// The fetched rows of an opened query (the query must outlive the build).
class QueryDataSource : public DataSource {
public:
    explicit QueryDataSource(const fb::Query &q);
    int rowCount() const override;
    int fieldIndex(const QString &folded) const override;
    QVariant value(int row, int field) const override;
    static QVariant toVariant(const fb::Value &v);

private:
    const fb::Query &m_q;
    QHash<QString, int> m_fields;
};

// Rows made by code: named columns and rows of values.
class RecordsDataSource : public DataSource {
public:
    explicit RecordsDataSource(const QStringList &columns, const QList<QVariantList> &rows = {});
    void append(const QVariantList &row) { m_rows.append(row); }
    int rowCount() const override { return int(m_rows.size()); }
    int fieldIndex(const QString &folded) const override { return m_fields.value(folded, -1); }
    QVariant value(int row, int field) const override { return m_rows.at(row).value(field); }

private:
    QHash<QString, int> m_fields;
    QList<QVariantList> m_rows;
};

// A band about to be placed; the handler may hide it for this once.
struct BandEvent {
    const TemplateBand &band;
    bool visible;
};

// An object about to be placed, with its evaluated text; the handler may
// change the text or hide the object for this once.
struct ObjectEvent {
    const TemplateObject &object;
    QString text;
    bool visible;
};

class Report {
public:
    explicit Report(Variables &vars = globalVariables());

    // Throws TemplateError; the report keeps its previous template then.
    void loadTemplate(const QString &path);
    void setTemplate(const Template &t);
    bool hasTemplate() const { return m_hasTemplate; }
    Template &templ() { return m_t; }

    void setDataSource(const QString &name, const DataSource *source);
    Variables &variables() { return *m_vars; }

    std::function<void(Report &)> onManualBuild;
    std::function<void(Report &, BandEvent &)> onBeginBand;
    std::function<void(Report &, ObjectEvent &)> onBeforePrint;

    // Where finished pages go in place of the prepared report: each page is
    // handed over as soon as it is finished (its page footers placed) and
    // then dropped; prepare() then gives a report without pages (its title
    // and styles only). A page that prints the page count ([TOTALPAGES#])
    // waits, with every page after it, until the build ends and the count
    // is known. The head passed along carries the title and styles.
    using PageSink = std::function<void(const PreparedReport &head, PreparedPage &&page)>;
    void setPageSink(PageSink sink) { m_sink = std::move(sink); }
    // The pages the last build handed over (to the sink or the prepared
    // report), and the most it held at once.
    int pagesMade() const { return m_page + 1; }
    int pagesHeldPeak() const { return m_heldPeak; }

    // Builds the pages. Errors of the build handler pass through (nothing is
    // prepared then).
    std::shared_ptr<PreparedReport> prepare();

    // --- within a build ---
    // Shows the band at the current position with the values of this moment;
    // false (and nothing shown) when the template has no band of that name.
    bool showBand(const QString &name);
    void newPage();
    TemplateObject *findObject(const QString &name) { return m_t.object(name); }
    TemplateBand *findBand(const QString &name) { return m_t.band(name); }
    // The row that [FIELD] refers to in a manual build (nullptr: none).
    void setCurrentRow(const DataSource *source, int row);
    int pageNumber() const { return m_page + 1; }
    // Millimetres left on the current page above the page footers.
    double freeSpace() const;
    // The height the band would take if shown now, with the values of this
    // moment (its stretching texts measured as showBand measures them);
    // 0 for a band the template lacks or the band-start hook hides.
    double bandHeight(const QString &name);

private:
    void startPage();
    void endPage();
    // The prepared page of page number `page` (0-based) among those held.
    PreparedPage &heldPage(int page) { return m_prep->pages[page - m_firstHeld]; }
    // Hands the pages held to the sink and drops them.
    void handOverPages();
    // What a band's stretching texts need: their texts, how much each grew,
    // how far what stands under them moves down, and the band's height.
    struct BandMeasure {
        double height = 0;
        bool anyStretch = false;
        QVarLengthArray<QString, 16> measured;
        QVarLengthArray<bool, 16> isMeasured;
        QVarLengthArray<double, 16> grown, shift, below;
    };
    void measureBand(const TemplateBand &band, BandMeasure &m) const;
    void placeBand(int index, bool pageBand, double atY = -1);
    void autoBuild();
    void showBandIndex(int index) { placeBand(index, false); }
    QString evaluate(const Expr &e, bool *totalPages = nullptr) const;
    QVariant valueOf(const QString &folded) const;
    double measure(const TemplateObject &o, const QString &text) const;
    double pageFooterHeight() const;

    Variables *m_vars;
    Template m_t;
    bool m_hasTemplate = false;
    QHash<QString, const DataSource *> m_sources;

    // Build state.
    std::shared_ptr<PreparedReport> m_prep;
    PageSink m_sink;
    int m_firstHeld = 0;   // page number of m_prep->pages[0]
    int m_heldPeak = 0;
    qsizetype m_bandHint = 16; // bands of the last page finished
    bool m_building = false;
    bool m_auto = false;
    int m_page = -1;
    double m_y = 0, m_bodyStart = 0, m_footerReserve = 0;
    const DataSource *m_rowSource = nullptr;
    int m_row = 0;
    int m_lineNo = 0;
    QList<Decimal> m_sums;
    QList<QList<int>> m_sumsByDataBand; // per band: the sums it feeds
    QList<int> m_repeat;                // headers printed again on each new page
    struct Fix { int page, band, object; };
    QList<Fix> m_totalPageFixes;
};

} // namespace report
