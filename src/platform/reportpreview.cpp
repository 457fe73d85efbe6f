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

PageView::PageView(PreviewWindow *owner) : QWidget(nullptr), m_owner(owner)
{
    setObjectName(QStringLiteral("PageView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

double PageView::unitsPerMm() const
{
    return m_owner->m_zoom * logicalDpiX() / 25.4;
}

QSize PageView::sizeHint() const
{
    const PreparedReport &r = *m_owner->m_report;
    const QSizeF mm = r.pages.isEmpty() ? QSizeF(210, 297) : r.pages[m_owner->m_page].size;
    const double k = unitsPerMm();
    return QSize(int(mm.width() * k) + 20, int(mm.height() * k) + 20);
}

void PageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    const PreparedReport &r = *m_owner->m_report;
    if (r.pages.isEmpty())
        return;
    const double k = unitsPerMm();
    const QSizeF mm = r.pages[m_owner->m_page].size;
    const QRectF page(10, 10, mm.width() * k, mm.height() * k);
    p.fillRect(page, Qt::white);
    p.setPen(Qt::black);
    p.drawRect(page);
    p.translate(10, 10);
    paintPage(p, r, m_owner->m_page, k);
}

void PageView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_owner->onObjectClick)
        return;
    const double k = unitsPerMm();
    const QPointF mm((e->position().x() - 10) / k, (e->position().y() - 10) / k);
    const PreparedBand *band = nullptr;
    const PreparedObject *o = m_owner->m_report->objectAt(m_owner->m_page, mm, &band);
    if (!o)
        return;
    ClickInfo info;
    info.page = m_owner->m_page;
    info.object = o->name;
    info.band = band ? band->name : QString();
    info.tag = o->tag;
    info.text = o->text;
    info.kind = o->kind;
    m_owner->onObjectClick(info);
}

PreviewWindow::PreviewWindow(std::shared_ptr<const PreparedReport> report, QWidget *parent)
    : QWidget(parent, Qt::Window), m_report(std::move(report))
{
    setObjectName(QStringLiteral("ReportPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_report->title.isEmpty() ? QStringLiteral("Просмотр отчета")
                                             : QStringLiteral("Просмотр: ") + m_report->title);
    auto *bar = new QHBoxLayout;
    zoomBox = new QComboBox(this);
    zoomBox->setObjectName(QStringLiteral("zoomBox"));
    for (int z : {50, 75, 100, 125, 150, 200})
        zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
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
    pageSpin->setRange(1, std::max(1, m_report->pageCount()));
    pageCountLabel = new QLabel(QStringLiteral("из %1").arg(m_report->pageCount()), this);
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
    connect(lastButton, &QPushButton::clicked, this, [this] { setPage(m_report->pageCount() - 1); });
    connect(pageSpin, &QSpinBox::valueChanged, this, [this](int v) { setPage(v - 1); });
    auto find = [this] {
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

void PreviewWindow::setPage(int page)
{
    page = std::clamp(page, 0, std::max(0, m_report->pageCount() - 1));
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

void PreviewWindow::refresh()
{
    const QSignalBlocker block(pageSpin);
    pageSpin->setValue(m_page + 1);
    const int last = std::max(0, m_report->pageCount() - 1);
    firstButton->setEnabled(m_page > 0);
    prevButton->setEnabled(m_page > 0);
    nextButton->setEnabled(m_page < last);
    lastButton->setEnabled(m_page < last);
    pageView->resize(pageView->sizeHint());
    pageView->update();
}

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
            setPage(m_report->pageCount() - 1);
            return;
        }
        break;
    case Qt::Key_Plus:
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

bool PreviewWindow::findNext(const QString &text)
{
    const int n = m_report->pageCount();
    for (int step = 1; step <= n; ++step) {
        const int p = (m_page + step) % n;
        for (const PreparedBand &b : m_report->pages[p].bands)
            for (const PreparedObject &o : b.objects)
                if ((o.kind == ObjectKind::Memo || o.kind == ObjectKind::Rich)
                    && o.text.contains(text, Qt::CaseInsensitive)) {
                    setPage(p);
                    return true;
                }
    }
    return false;
}

bool PreviewWindow::exportPdfTo(const QString &path)
{
    QString error;
    if (!exportPdf(*m_report, path, &error)) {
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
    r.fileName = (m_report->title.isEmpty() ? QStringLiteral("report") : m_report->title) + QStringLiteral(".pdf");
    QString path = filechoice::choose(r, this);
    if (path.isEmpty())
        return;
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
    if (!m_report->save(path, &error))
        msg::error(QStringLiteral("Не удается сохранить отчет: ") + error);
}

bool PreviewWindow::openSaved(const QString &path)
{
    QString error;
    std::shared_ptr<const PreparedReport> loaded = PreparedReport::load(path, &error);
    if (!loaded) {
        msg::error(QStringLiteral("Не удается открыть отчет: ") + error);
        return false;
    }
    m_report = std::move(loaded);
    m_page = 0;
    pageSpin->setRange(1, std::max(1, m_report->pageCount()));
    pageCountLabel->setText(QStringLiteral("из %1").arg(m_report->pageCount()));
    setWindowTitle(m_report->title.isEmpty() ? QStringLiteral("Просмотр отчета")
                                             : QStringLiteral("Просмотр: ") + m_report->title);
    refresh();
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
    printWithDialog(*m_report, this);
}

PreviewWindow *showPreview(std::shared_ptr<const PreparedReport> report, const QString &caption, QWidget *parent)
{
    auto *w = new PreviewWindow(std::move(report), parent);
    if (!caption.isEmpty())
        w->setWindowTitle(caption);
    // Opened from a modal window, it comes in front of it and takes input.
    windowstack::showInFront(w);
    return w;
}

} // namespace report
