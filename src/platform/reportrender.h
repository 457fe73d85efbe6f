#pragma once
// Drawing a prepared report: on a page of the preview, on a printer, into a
// PDF file. Coordinates are millimetres scaled to the device; fonts are the
// template's, or a font of this computer that has Cyrillic letters when the
// template's family is not installed.
#include "reportprepared.h"

#include <QFont>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class QWidget;

namespace report {

// Blank kept between a text object's frame and its text.
constexpr double kTextPaddingMm = 0.5;

// The installed family used for `family` ("DejaVu Sans", "Liberation Serif",
// ... and, when missing, the nearest installed font with Cyrillic letters).
QString resolveFontFamily(const QString &family);
// Whether a rich object's text is HTML made from an RTF file (reportrtf.h).
bool isRichHtml(const QString &text);
// The style's font sized for a device of `unitsPerMm` pixels a millimetre.
QFont fontFor(const Style &s, double unitsPerMm);

// The text as it is laid out: a carriage return breaks the line as a line
// feed does, alone or before a line feed (values composed for the old
// templates join their lines with CR). Measuring and drawing both use it.
QString layoutText(const QString &text);

// Draws page `page` with its top left corner at the painter's origin.
void paintPage(QPainter &p, const PreparedReport &r, int page, double unitsPerMm);
// The same for a page held apart from its report (`head` gives the styles).
void paintPage(QPainter &p, const PreparedReport &head, const PreparedPage &page, double unitsPerMm);

// Pages handed out one at a time, by number from 0 (a preview's compact
// pages): printing draws each as it comes and keeps none.
using PageAt = std::function<PreparedPage(int)>;

// Writes all pages into a PDF file. False with the reason in `error`.
bool exportPdf(const PreparedReport &r, const QString &path, QString *error = nullptr);

// A PDF file written page by page as a build hands its pages over
// (Report::setPageSink): nothing of a page is kept once it is drawn. The
// file takes its name at finish(); until then (or when the stream is
// dropped unfinished) a file of that name keeps what it had.
class PdfStream {
public:
    explicit PdfStream(const QString &path);
    ~PdfStream();
    PdfStream(const PdfStream &) = delete;
    PdfStream &operator=(const PdfStream &) = delete;
    // Draws `page` with `head`'s styles on a page of its own; the first
    // page opens the file with `head`'s title. False once the file cannot
    // be written (finish() then tells why).
    bool add(const PreparedReport &head, const PreparedPage &page);
    // Ends the file (without pages: one blank page, as exportPdf writes);
    // false with the reason in `error`.
    bool finish(const PreparedReport &head, QString *error = nullptr);
    int pageCount() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// Prints the pages `from`..`to` (1-based, 0 for all) on a set-up printer.
bool printReport(const PreparedReport &r, QPrinter &printer, int from = 0, int to = 0);

// Print with the printer dialog. Tests replace the dialog: the hook gets the
// printer (already set up for the report) and returns whether to print.
bool printWithDialog(const PreparedReport &r, QWidget *parent = nullptr);
// The same for `pageCount` pages handed out by `pageAt`, with `head`'s title
// and styles.
bool printWithDialog(const PreparedReport &head, int pageCount, const PageAt &pageAt, QWidget *parent = nullptr);
using PrintDialogHook = std::function<bool(QPrinter &)>;
void setPrintDialogHook(PrintDialogHook hook);

} // namespace report
