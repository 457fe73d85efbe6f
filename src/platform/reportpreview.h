#pragma once
// The preview of a prepared report: a window of its own that does not block
// the window that opened it (the command that shows a report ends at once and
// the user goes on working). Zoom, page navigation, print, PDF export and
// saving of the prepared report; a click on an object is handed to the code
// with the object's name, band and tag (drill-down into a detail report).
// The window owns the prepared report; closing the window frees it.
//
// A long report (the ЕПД of a whole office) comes as compact pages
// (CompactReport, reportpages.h) that may still be coming while the window
// shows the first: the window decodes the page it shows, and prints, writes
// and searches page by page, so it never holds more than a page or two.
#include "reportpages.h"
#include "reportprepared.h"

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace report {

class PreviewWindow;

class PageView : public QWidget {
    Q_OBJECT
public:
    explicit PageView(PreviewWindow *owner);
    QSize sizeHint() const override;
    double unitsPerMm() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    PreviewWindow *m_owner;
};

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(std::shared_ptr<const PreparedReport> report, QWidget *parent = nullptr);
    explicit PreviewWindow(std::shared_ptr<const CompactReport> pages, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // The whole report; of compact pages, every page decoded into a report
    // made for the asker (tests, saving) and kept until the pages change.
    const PreparedReport &report() const;
    std::weak_ptr<const PreparedReport> reportHandle() const;
    std::weak_ptr<const CompactReport> compactHandle() const { return m_compact; }
    int pageCount() const;
    // The page shown now, decoded once.
    const PreparedPage &shownPage() const;
    // Compact pages were added (or the build ended): the count and the
    // buttons follow, and the first page is shown once it is there.
    void pagesAdded();

    int currentPage() const { return m_page; } // 0-based
    void setPage(int page);
    double zoom() const { return m_zoom; }     // 1.0 = real size
    void setZoom(double zoom);

    // The click on an object of a page (also lines and frames).
    std::function<void(const ClickInfo &)> onObjectClick;
    // Where the export and save dialogs open.
    QString defaultFolder;

    // Writes the PDF; a failure is told through msg::.
    bool exportPdfTo(const QString &path);
    void exportPdfAsked();
    void saveAsked();
    // Shows a prepared report saved earlier in place of the current one.
    bool openSaved(const QString &path);
    void openAsked();
    void printAsked();
    // Goes to the next page (after the current one, then from the start)
    // whose texts contain `text`; false when none does.
    bool findNext(const QString &text);

    QComboBox *zoomBox;
    QPushButton *firstButton, *prevButton, *nextButton, *lastButton;
    QSpinBox *pageSpin;
    QLabel *pageCountLabel;
    QLineEdit *findEdit;
    QPushButton *findButton;
    QPushButton *openButton, *printButton, *pdfButton, *saveButton, *closeButton;
    QScrollArea *scroll;
    PageView *pageView;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    friend class PageView;
    void setUp();
    void refresh();
    void updateTitle();
    const PreparedReport &head() const;
    PreparedPage pageAt(int page) const;
    std::shared_ptr<const PreparedReport> m_report;  // whole pages, or
    std::shared_ptr<const CompactReport> m_compact;  // compact ones
    mutable std::shared_ptr<const PreparedReport> m_assembled; // report() of compact pages
    mutable int m_shownIndex = -1;
    mutable int m_shownOf = -1; // the page count when it was decoded
    mutable PreparedPage m_shown;
    int m_page = 0;
    double m_zoom = 1.0;
};

// Shows the preview and returns at once. With a parent the preview is still a
// window of its own (not modal) and is closed with the parent. Opened while a
// window is modal, it becomes that window's child and comes in front of it.
PreviewWindow *showPreview(std::shared_ptr<const PreparedReport> report, const QString &caption = {},
                           QWidget *parent = nullptr);
PreviewWindow *showPreview(std::shared_ptr<const CompactReport> pages, const QString &caption = {},
                           QWidget *parent = nullptr);

} // namespace report
