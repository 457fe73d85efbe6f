#pragma once
// A prepared report: the pages as built, each with its bands in the order they
// were shown and their objects with final texts and positions (mm on the
// page). The preview, the printer and the PDF export draw it; tests read it
// without drawing. It can be saved to a file and opened again later without
// reading any data.
#include "reporttemplate.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>

namespace report {

struct PreparedObject {
    QString name;
    ObjectKind kind = ObjectKind::Memo;
    int style = 0;       // index into PreparedReport::styles
    QRectF rect;         // mm on the page
    QString text;        // memo text; picture file; barcode data
    QString tag;
};

struct PreparedBand {
    QString name;
    BandType type = BandType::Band;
    QRectF rect;         // mm on the page
    QList<PreparedObject> objects;
};

struct PreparedPage {
    QSizeF size{210, 297};
    QList<PreparedBand> bands;
};

// What the user clicked in the preview.
struct ClickInfo {
    int page = -1;
    QString object, band, tag, text;
    ObjectKind kind = ObjectKind::Memo;
};

class PreparedReport {
public:
    QString title;
    QList<Style> styles;
    QList<PreparedPage> pages;

    int pageCount() const { return int(pages.size()); }
    // The texts of the text objects (memo, rich) in print order, page by page.
    QStringList texts() const;
    // The names of the bands in print order, page by page.
    QStringList bandNames() const;
    // The texts of the objects of the bands named `band` (any letter case).
    QStringList textsOfBand(const QString &band) const;
    // The topmost object at `pointMm` of `page` (bands' objects, last drawn wins).
    const PreparedObject *objectAt(int page, QPointF pointMm, const PreparedBand **band = nullptr) const;
    // The same on a page held apart from its report.
    static const PreparedObject *objectOn(const PreparedPage &page, QPointF pointMm,
                                          const PreparedBand **band = nullptr);

    // Saved prepared reports (".rpp"): JSON, so they open on any computer.
    bool save(const QString &path, QString *error = nullptr) const;
    static std::shared_ptr<PreparedReport> load(const QString &path, QString *error = nullptr);
};

} // namespace report
