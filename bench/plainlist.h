#pragma once
// The plain list the report benchmarks measure against: page header, a
// repeated column header, a data row with an amount, a footer with the sum
// and a page footer, over made-up rows.
#include "platform/decimal.h"
#include "platform/fbdb.h"
#include "platform/reportengine.h"
#include "platform/reportprepared.h"
#include "platform/reportrender.h"
#include "platform/reporttemplate.h"
#include "reports/frame.h"
#include "selections/selectionsql.h"

#include <QElapsedTimer>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace benchlist {

inline const char *kTemplate = R"([Report]
Title=Реестр оплат
PageSize=A4
Margins=10,10,10,10
Font=DejaVu Sans,9
[Band PageHeader1]
Type=PageHeader
Height=10
[Memo Head]
Band=PageHeader1
Rect=0,0,190,8
Text=Реестр оплат за [period]
Font=DejaVu Sans,11,bold
[Band MasterHeader1]
Type=MasterHeader
Height=6
RepeatOnNewPage=1
[Memo H1]
Band=MasterHeader1
Rect=0,0,15,6
Text=№
Frame=all
[Memo H2]
Band=MasterHeader1
Rect=15,0,30,6
Text=Лицевой счет
Frame=all
[Memo H3]
Band=MasterHeader1
Rect=45,0,105,6
Text=Адрес
Frame=all
[Memo H4]
Band=MasterHeader1
Rect=150,0,40,6
Text=Сумма
Frame=all
[Band MasterData1]
Type=MasterData
Height=5
DataSource=rows
[Memo D1]
Band=MasterData1
Rect=0,0,15,5
Text=[LINE#]
Frame=all
[Memo D2]
Band=MasterData1
Rect=15,0,30,5
Text=[LS]
Frame=all
Tag=[NPP]
[Memo D3]
Band=MasterData1
Rect=45,0,105,5
Text=[ADRES]
Frame=all
[Memo D4]
Band=MasterData1
Rect=150,0,40,5
Text=[SUMMA:0.00]
Align=right
Frame=all
[Band MasterFooter1]
Type=MasterFooter
Height=6
[Memo Total]
Band=MasterFooter1
Rect=0,0,190,6
Text=Итого: [SUM(SUMMA):0.00]
Align=right
[Band PageFooter1]
Type=PageFooter
Height=6
[Memo PageNo]
Band=PageFooter1
Rect=0,0,190,6
Text=Страница [PAGE#] из [TOTALPAGES#]
Align=right
)";

// `n` rows of the list: number, account, address and amount.
inline report::RecordsDataSource rows(int n)
{
    report::RecordsDataSource src({QStringLiteral("NPP"), QStringLiteral("LS"), QStringLiteral("ADRES"),
                                   QStringLiteral("SUMMA")});
    for (int i = 1; i <= n; ++i)
        src.append({i, QStringLiteral("%1").arg(100000 + i),
                    QStringLiteral("ул. Садовая-Кудринская, д. %1, кв. %2").arg(i % 97 + 1).arg(i % 211 + 1),
                    Decimal(qint64(i) * 137 % 1000000, 2).toString()});
    return src;
}

inline double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

// The plain list of `pages` pages, its rows made before any clock runs (a
// report's rows are read, not made).
class PlainList {
public:
    explicit PlainList(int pages)
        : m_template(report::Template::parse(QString::fromUtf8(kTemplate), QStringLiteral("plain.rpt")))
        // Rows a page: (297 - 20 - 10 - 6 - 6) / 5 = 51.
        , m_rows(rows(pages * int((m_template.contentHeight() - 10 - 6 - 6) / 5)))
    {
        m_vars.insert(QStringLiteral("period"), QStringLiteral("Март 2010"));
    }
    // Builds the list and writes it to `pdf`; the pages written.
    int write(const QString &pdf)
    {
        report::Report r(m_vars);
        r.setTemplate(m_template);
        r.setDataSource(QStringLiteral("rows"), &m_rows);
        const auto p = r.prepare();
        QString error;
        if (!report::exportPdf(*p, pdf, &error))
            throw std::runtime_error(error.toStdString());
        return p->pageCount();
    }

private:
    report::Template m_template;
    report::RecordsDataSource m_rows;
    report::Variables m_vars;
};

// One plain select read to its end; the rows read.
inline qint64 selectAll(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
{
    qint64 rows = 0;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.openEach([&rows](const QVector<fb::Value> &) { ++rows; });
    tr.commit();
    return rows;
}

// The floor of a kind: one plain select of its rows, then the plain list of
// as many pages.
struct Floor {
    qint64 rows = 0;
    double select = 0, total = 0;
};
inline Floor timeFloor(fb::Database &db, const QList<selections::SqlPart> &selects, int pages, const QString &pdf)
{
    PlainList plain(pages);
    Floor f;
    QElapsedTimer t;
    t.start();
    for (const selections::SqlPart &part : selects)
        f.rows += selectAll(db, part.sql, part.params);
    f.select = seconds(t);
    plain.write(pdf);
    f.total = seconds(t);
    return f;
}

// A report built and written to PDF: its pages, the seconds of the build
// alone and of build and PDF together.
struct Timed {
    int pages = 0;
    double build = 0, total = 0;
    double rate() const { return pages / total; }
};

// `prepared`, built in `buildSeconds`, written to `pdf`; throws when nothing
// was built or the PDF fails.
inline Timed writeTimed(const std::shared_ptr<report::PreparedReport> &prepared, double buildSeconds,
                        const QString &pdf)
{
    if (!prepared)
        throw std::runtime_error("no report built");
    QElapsedTimer t;
    t.start();
    QString error;
    if (!report::exportPdf(*prepared, pdf, &error))
        throw std::runtime_error(error.toStdString());
    return {prepared->pageCount(), buildSeconds, buildSeconds + seconds(t)};
}

// A kind built through the report frame and written to `pdf`.
inline Timed timeKind(const QString &kind, const QString &templateName, const QString &pdf)
{
    QElapsedTimer t;
    t.start();
    const auto prepared = reports::prepareKind(kind, templateName);
    return writeTimed(prepared, seconds(t), pdf);
}

// "<heading>, <pages> pages", then the kind against its floor.
inline void printFigures(const QString &heading, const Timed &kind, const Floor &floor)
{
    std::printf("\n%s, %d pages\n", qPrintable(heading), kind.pages);
    std::printf("  kind %.2f s (build %.2f s), floor %.2f s (select %.2f s), ratio %.2f (goal <= 1.5)\n", kind.total,
                kind.build, floor.total, floor.select, kind.total / floor.total);
}

} // namespace benchlist
