#pragma once
// The preview of a prepared report: a window of its own that does not block
// the window that opened it (the command that shows a report ends at once and
// the user goes on working). Zoom, page navigation, print, PDF export and
// saving of the prepared report; a click on an object is handed to the code
// with the object's name, band and tag (drill-down into a detail report).
// The window owns the prepared report; closing the window frees it.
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
    ~PreviewWindow() override;

    const PreparedReport &report() const { return *m_report; }
    std::weak_ptr<const PreparedReport> reportHandle() const { return m_report; }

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
    void refresh();
    std::shared_ptr<const PreparedReport> m_report;
    int m_page = 0;
    double m_zoom = 1.0;
};

// Shows the preview and returns at once. With a parent the preview is still a
// window of its own (not modal) and is closed with the parent. Opened while a
// window is modal, it becomes that window's child and comes in front of it.
PreviewWindow *showPreview(std::shared_ptr<const PreparedReport> report, const QString &caption = {},
                           QWidget *parent = nullptr);

} // namespace report
