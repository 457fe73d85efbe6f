/*
 * Shows a report one page at a time in its own window, with paging, zoom, text search, printing,
 * PDF export, saving and opening. The window holds either a whole report or a compact one, and
 * head(), pageCount() and pageAt() hide which. Paging and zooming end in refresh(), which resizes
 * the page view and asks for a repaint; the view then draws the cached shownPage(). When pages are
 * added to a compact report, pagesAdded() must be called for the controls to follow.
 */
#include "reportpreview.h"

#include "windowstack.h"

#include "filechoice.h"
#include "messages.h"
#include "reportrender.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

namespace report {

// Created without a parent because the scroll area takes ownership in setWidget(). The owner
// pointer is used in painting and in mouse handling, so the window must outlive the view.
PageView::PageView(PreviewWindow *owner) : QWidget(nullptr), m_owner(owner)
{
    setObjectName(QStringLiteral("PageView"));
    // Tells Qt not to clear the background first, so paintEvent() must fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Pixels per millimetre: at 96 dpi and zoom 1 it is 96 / 25.4, about 3.78. Size, painting and
// clicks all use this one factor, which keeps a click on the object drawn under it.
double PageView::unitsPerMm() const
{
    return m_owner->m_zoom * logicalDpiX() / 25.4;
}

// The extra 20 pixels are the margin of 10 on either side that paintEvent() leaves. An A4 page at
// 96 dpi and zoom 1 gives 813 x 1142. Without pages A4 is assumed.
QSize PageView::sizeHint() const
{
    const QSizeF mm = m_owner->pageCount() == 0 ? QSizeF(210, 297) : m_owner->shownPage().size;
    const double k = unitsPerMm();
    return QSize(int(mm.width() * k) + 20, int(mm.height() * k) + 20);
}

void PageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    if (m_owner->pageCount() == 0)
        return;
    const double k = unitsPerMm();
    const PreparedPage &shown = m_owner->shownPage();
    const QSizeF mm = shown.size;
    const QRectF page(10, 10, mm.width() * k, mm.height() * k);
    p.fillRect(page, Qt::white);
    p.setPen(Qt::black);
    p.drawRect(page);
    // Moves the origin to the corner of the sheet, so the page is drawn from 0,0 in its own
    // coordinates.
    p.translate(10, 10);
    paintPage(p, m_owner->head(), shown, k);
}

void PageView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_owner->onObjectClick)
        return;
    const double k = unitsPerMm();
    // Undoes the painting: the margin is taken off, then pixels become millimetres. At 3.78 pixels
    // per millimetre a click at x = 199 is 50 mm into the page.
    const QPointF mm((e->position().x() - 10) / k, (e->position().y() - 10) / k);
    const PreparedBand *band = nullptr;
    if (m_owner->pageCount() == 0)
        return;
    const PreparedObject *o = PreparedReport::objectOn(m_owner->shownPage(), mm, &band);
    if (!o)
        return;
    // The strings are copied because the object lies in the page cache, which is replaced if the
    // handler turns the page.
    ClickInfo info;
    info.page = m_owner->m_page;
    info.object = o->name;
    info.band = band ? band->name : QString();
    info.tag = o->tag;
    info.text = o->text;
    info.kind = o->kind;
    m_owner->onObjectClick(info);
}

// Exactly one of m_report and m_compact is set, here and after openSaved(); the report must not be
// null, as head() dereferences it at once.
PreviewWindow::PreviewWindow(std::shared_ptr<const PreparedReport> report, QWidget *parent)
    : QWidget(parent, Qt::Window), m_report(std::move(report))
{
    setUp();
}

// Shares the compact report instead of copying it, so pages added to it later are seen through the
// same pointer.
PreviewWindow::PreviewWindow(std::shared_ptr<const CompactReport> pages, QWidget *parent)
    : QWidget(parent, Qt::Window), m_compact(std::move(pages))
{
    setUp();
}

const PreparedReport &PreviewWindow::head() const
{
    return m_compact ? m_compact->head : *m_report;
}

int PreviewWindow::pageCount() const
{
    return m_compact ? m_compact->pages.count() : m_report->pageCount();
}

// A page outside the range comes back empty in both forms. The compact form decodes the page on
// each call, so repeated use should go through shownPage().
PreparedPage PreviewWindow::pageAt(int page) const
{
    if (m_compact)
        return m_compact->pages.page(page);
    return page >= 0 && page < m_report->pageCount() ? m_report->pages[page] : PreparedPage();
}

// Keeps the current page decoded between repaints and clicks. It is read again when the page
// number changes, or when the cached page did not exist yet: page 0 cached at a count of 0 is
// refreshed once pages arrive, while page 0 cached at a count of 5 stays when a sixth is added.
// The reference is overwritten by the next page shown.
const PreparedPage &PreviewWindow::shownPage() const
{
    if (m_shownIndex != m_page || (m_shownOf != pageCount() && m_shownIndex >= m_shownOf)) {
        m_shown = pageAt(m_page);
        m_shownIndex = m_page;
        m_shownOf = pageCount();
    }
    return m_shown;
}

// For a compact report this decodes every page into memory, which is costly for a long one, so
// printing and PDF export avoid it. The result is kept until the page count changes; a reference
// to it ends when it is replaced.
const PreparedReport &PreviewWindow::report() const
{
    if (!m_compact)
        return *m_report;
    if (!m_assembled || m_assembled->pageCount() != m_compact->pages.count()) {
        auto whole = std::make_shared<PreparedReport>(m_compact->head);
        whole->pages.clear();
        for (int i = 0; i < m_compact->pages.count(); ++i)
            whole->pages.append(m_compact->pages.page(i));
        m_assembled = std::move(whole);
    }
    return *m_assembled;
}

// A weak pointer lets a caller see whether the report is still alive without keeping it so. For a
// compact report it is empty until report() has assembled the whole.
std::weak_ptr<const PreparedReport> PreviewWindow::reportHandle() const
{
    return m_compact ? std::weak_ptr<const PreparedReport>(m_assembled) : std::weak_ptr<const PreparedReport>(m_report);
}

void PreviewWindow::updateTitle()
{
    const QString &title = head().title;
    setWindowTitle(title.isEmpty() ? QStringLiteral("Просмотр отчета") : QStringLiteral("Просмотр: ") + title);
}

void PreviewWindow::pagesAdded()
{
    const int n = pageCount();
    // The range has to grow before refresh() sets the value, or the spin box would cut the number
    // to the old limit. With no pages it stays 1 to 1.
    pageSpin->setRange(1, std::max(1, n));
    pageCountLabel->setText(QStringLiteral("из %1").arg(n));
    updateTitle();
    refresh();
}

// Shared by both constructors, which must set their report first: the title and the page count are
// read here. The controls are created before the signals are connected, and refresh() comes last
// because it touches nearly all of them.
void PreviewWindow::setUp()
{
    setObjectName(QStringLiteral("ReportPreview"));
    // The window deletes itself when closed, so it must be created with new, and a pointer to it
    // does not survive closing.
    setAttribute(Qt::WA_DeleteOnClose);
    updateTitle();
    auto *bar = new QHBoxLayout;
    zoomBox = new QComboBox(this);
    zoomBox->setObjectName(QStringLiteral("zoomBox"));
    for (int z : {50, 75, 100, 125, 150, 200})
        zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    // Selects 100%. Done before the signal is connected, since setZoom() would call refresh()
    // while the page view does not exist yet.
    zoomBox->setCurrentIndex(2);
    auto button = [this](const QString &text, const QString &name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    firstButton = button(QStringLiteral("|<"), QStringLiteral("firstButton"));
    prevButton = button(QStringLiteral("<"), QStringLiteral("prevButton"));
    pageSpin = new QSpinBox(this);
    pageSpin->setObjectName(QStringLiteral("pageSpin"));
    pageSpin->setRange(1, std::max(1, pageCount()));
    pageCountLabel = new QLabel(QStringLiteral("из %1").arg(pageCount()), this);
    nextButton = button(QStringLiteral(">"), QStringLiteral("nextButton"));
    lastButton = button(QStringLiteral(">|"), QStringLiteral("lastButton"));
    findEdit = new QLineEdit(this);
    findEdit->setObjectName(QStringLiteral("findEdit"));
    findEdit->setPlaceholderText(QStringLiteral("Поиск"));
    findButton = button(QStringLiteral("Найти"), QStringLiteral("findButton"));
    openButton = button(QStringLiteral("Открыть"), QStringLiteral("openButton"));
    printButton = button(QStringLiteral("Печать"), QStringLiteral("printButton"));
    pdfButton = button(QStringLiteral("PDF"), QStringLiteral("pdfButton"));
    saveButton = button(QStringLiteral("Сохранить"), QStringLiteral("saveButton"));
    closeButton = button(QStringLiteral("Закрыть"), QStringLiteral("closeButton"));
    bar->addWidget(zoomBox);
    bar->addSpacing(12);
    // The casts give the list one element type, which the compiler cannot deduce from different
    // widget classes.
    for (QWidget *w : {static_cast<QWidget *>(firstButton), static_cast<QWidget *>(prevButton),
                       static_cast<QWidget *>(pageSpin), static_cast<QWidget *>(pageCountLabel),
                       static_cast<QWidget *>(nextButton), static_cast<QWidget *>(lastButton)})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(findEdit);
    bar->addWidget(findButton);
    bar->addWidget(openButton);
    bar->addWidget(printButton);
    bar->addWidget(pdfButton);
    bar->addWidget(saveButton);
    bar->addWidget(closeButton);

    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll"));
    pageView = new PageView(this);
    // The scroll area does not resize its widget unless told to, so the view keeps the size
    // refresh() gives it and scroll bars appear when it is larger.
    scroll->setWidget(pageView);
    scroll->setAlignment(Qt::AlignHCenter);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(bar);
    lay->addWidget(scroll, 1);

    connect(zoomBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { setZoom(zoomBox->itemData(i).toDouble()); });
    connect(firstButton, &QPushButton::clicked, this, [this] { setPage(0); });
    connect(prevButton, &QPushButton::clicked, this, [this] { setPage(m_page - 1); });
    connect(nextButton, &QPushButton::clicked, this, [this] { setPage(m_page + 1); });
    connect(lastButton, &QPushButton::clicked, this, [this] { setPage(pageCount() - 1); });
    // The spin box counts from 1, m_page from 0.
    connect(pageSpin, &QSpinBox::valueChanged, this, [this](int v) { setPage(v - 1); });
    auto find = [this] {
        // An empty search is dropped here because findNext() would match it with any text object.
        if (!findEdit->text().isEmpty() && !findNext(findEdit->text()))
            msg::info(QStringLiteral("Текст \"%1\" не найден").arg(findEdit->text()));
    };
    connect(findButton, &QPushButton::clicked, this, find);
    connect(findEdit, &QLineEdit::returnPressed, this, find);
    connect(printButton, &QPushButton::clicked, this, &PreviewWindow::printAsked);
    connect(openButton, &QPushButton::clicked, this, &PreviewWindow::openAsked);
    connect(pdfButton, &QPushButton::clicked, this, &PreviewWindow::exportPdfAsked);
    connect(saveButton, &QPushButton::clicked, this, &PreviewWindow::saveAsked);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    resize(900, 700);
    refresh();
}

PreviewWindow::~PreviewWindow() = default;

// Takes any number and brings it into range, so the buttons may pass m_page - 1 or m_page + 1
// unchecked: 12 of 10 pages becomes 9, and with no pages it is 0. When the page is unchanged but
// the spin box shows another number, refresh() still runs to correct the box.
void PreviewWindow::setPage(int page)
{
    page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (page == m_page && pageSpin->value() == page + 1)
        return;
    m_page = page;
    refresh();
}

void PreviewWindow::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    refresh();
}

// Brings the controls and the view in line with m_page and m_zoom; call it after changing either.
void PreviewWindow::refresh()
{
    // Without the blocker setValue() would emit valueChanged and lead back into setPage().
    const QSignalBlocker block(pageSpin);
    pageSpin->setValue(m_page + 1);
    const int last = std::max(0, pageCount() - 1);
    firstButton->setEnabled(m_page > 0);
    prevButton->setEnabled(m_page > 0);
    nextButton->setEnabled(m_page < last);
    lastButton->setEnabled(m_page < last);
    pageView->resize(pageView->sizeHint());
    // resize() alone repaints nothing when the new page has the same size as the old one.
    pageView->update();
}

// Home and End turn pages only with Ctrl; without it they go on to the base class, like any key
// not handled here.
void PreviewWindow::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_PageDown:
        setPage(m_page + 1);
        return;
    case Qt::Key_PageUp:
        setPage(m_page - 1);
        return;
    case Qt::Key_Home:
        if (e->modifiers() & Qt::ControlModifier) {
            setPage(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (e->modifiers() & Qt::ControlModifier) {
            setPage(pageCount() - 1);
            return;
        }
        break;
    case Qt::Key_Plus:
        // Changes the list, not the zoom, so that the box and the page stay in step; the signal
        // then calls setZoom(). It stops at the last entry.
        zoomBox->setCurrentIndex(std::min(zoomBox->currentIndex() + 1, zoomBox->count() - 1));
        return;
    case Qt::Key_Minus:
        zoomBox->setCurrentIndex(std::max(zoomBox->currentIndex() - 1, 0));
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(e);
}

// Starts on the page after the current one and wraps round, trying the current page last: from
// page 3 of 5, counted from 0, the order is 4, 0, 1, 2, 3. A true result can therefore leave the
// same page on show. Without pages the loop does not run, so there is no division by zero.
bool PreviewWindow::findNext(const QString &text)
{
    const int n = pageCount();
    for (int step = 1; step <= n; ++step) {
        const int p = (m_page + step) % n;
        const PreparedPage page = pageAt(p);
        for (const PreparedBand &b : page.bands)
            for (const PreparedObject &o : b.objects)
                if ((o.kind == ObjectKind::Memo || o.kind == ObjectKind::Rich)
                    && o.text.contains(text, Qt::CaseInsensitive)) {
                    setPage(p);
                    return true;
                }
    }
    return false;
}

// A whole report is handed over in one call; a compact one is decoded and drawn a page at a time,
// so memory does not grow with the number of decoded pages. Errors are shown to the user here, and
// the result only says whether it worked.
bool PreviewWindow::exportPdfTo(const QString &path)
{
    QString error;
    if (!m_compact) {
        if (!exportPdf(*m_report, path, &error)) {
            msg::error(error);
            return false;
        }
        return true;
    }
    // Page by page, as the build writes a file: no page kept once drawn.
    PdfStream pdf(path);
    for (int i = 0; i < pageCount(); ++i)
        if (!pdf.add(head(), pageAt(i)))
            break;
    // Called even after the loop broke off, because the error text comes from here.
    if (!pdf.finish(head(), &error)) {
        msg::error(error);
        return false;
    }
    return true;
}

void PreviewWindow::exportPdfAsked()
{
    filechoice::Request r;
    r.mode = filechoice::Request::Save;
    r.title = QStringLiteral("Экспорт в PDF");
    r.folder = defaultFolder;
    r.filter = QStringLiteral("Документ PDF (*.pdf)");
    r.fileName = (head().title.isEmpty() ? QStringLiteral("report") : head().title) + QStringLiteral(".pdf");
    QString path = filechoice::choose(r, this);
    if (path.isEmpty())
        return;
    // Added when the user typed a bare name: "report" becomes "report.pdf", while "report.PDF"
    // stays as it is.
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    exportPdfTo(path);
}

void PreviewWindow::saveAsked()
{
    filechoice::Request r;
    r.mode = filechoice::Request::Save;
    r.title = QStringLiteral("Сохранить отчет");
    r.folder = defaultFolder;
    r.filter = QStringLiteral("Сформированный отчет (*.rpp)");
    QString path = filechoice::choose(r, this);
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".rpp"), Qt::CaseInsensitive))
        path += QStringLiteral(".rpp");
    QString error;
    // Saving needs the whole report, so a compact one is assembled first; if it is still being
    // built, the pages made so far are saved.
    if (!report().save(path, &error))
        msg::error(QStringLiteral("Не удается сохранить отчет: ") + error);
}

bool PreviewWindow::openSaved(const QString &path)
{
    QString error;
    // Loaded into a local first, so that on failure the window keeps the report it was showing.
    std::shared_ptr<const PreparedReport> loaded = PreparedReport::load(path, &error);
    if (!loaded) {
        msg::error(QStringLiteral("Не удается открыть отчет: ") + error);
        return false;
    }
    m_report = std::move(loaded);
    // Has to be dropped, because head(), pageCount() and pageAt() prefer the compact report
    // whenever there is one.
    m_compact.reset();
    m_assembled.reset();
    // Matches no page, so the cache is read again even if the new report is shown at the same page
    // number.
    m_shownIndex = -1;
    m_page = 0;
    pagesAdded();
    return true;
}

void PreviewWindow::openAsked()
{
    filechoice::Request r;
    r.mode = filechoice::Request::Open;
    r.title = QStringLiteral("Открыть отчет");
    r.folder = defaultFolder;
    r.filter = QStringLiteral("Сформированный отчет (*.rpp)");
    const QString path = filechoice::choose(r, this);
    if (!path.isEmpty())
        openSaved(path);
}

void PreviewWindow::printAsked()
{
    if (!m_compact) {
        printWithDialog(*m_report, this);
        return;
    }
    // Passes a function instead of the pages, so each is decoded only when asked for.
    printWithDialog(head(), pageCount(), [this](int i) { return pageAt(i); }, this);
}

// Returns a window that is already shown and deletes itself on closing, so the caller must not
// delete it afterwards. The caption is set after construction because the constructor writes a
// title of its own.
PreviewWindow *showPreview(std::shared_ptr<const PreparedReport> report, const QString &caption, QWidget *parent)
{
    auto *w = new PreviewWindow(std::move(report), parent);
    if (!caption.isEmpty())
        w->setWindowTitle(caption);
    // Opened from a modal window, it comes in front of it and takes input.
    windowstack::showInFront(w);
    return w;
}

PreviewWindow *showPreview(std::shared_ptr<const CompactReport> pages, const QString &caption, QWidget *parent)
{
    auto *w = new PreviewWindow(std::move(pages), parent);
    if (!caption.isEmpty())
        w->setWindowTitle(caption);
    windowstack::showInFront(w);
    return w;
}

} // namespace report
