#include "formservices.h"

#include "fieldrules.h"
#include "platform/windowstack.h"

#include "appcontext.h"
#include "numberedit.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QShortcut>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWheelEvent>
#include <QWindow>
#include <QTableView>
#include <QTextEdit>

#include <limits>

namespace forms {

const QString newSuffix = QStringLiteral(" (новый)");
const QString editSuffix = QStringLiteral(" (изменить)");
const QString changeMark = QStringLiteral(" *");

namespace {

// The line edit inside a spin box, a date-time edit or a combo box belongs to
// that widget and is not an input of its own.
bool isInnerEdit(const QWidget *w)
{
    const QWidget *p = w->parentWidget();
    return qobject_cast<const QLineEdit *>(w)
           && (qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QComboBox *>(p));
}

// The window's widgets in the order they were made.
QList<QWidget *> widgetsOf(const QWidget *form)
{
    QList<QWidget *> out;
    // A window opened from the form (a log, a preview, a card) is its child
    // but none of its fields.
    const QWidget *own = form->window();
    for (QWidget *w : form->findChildren<QWidget *>())
        if (!isInnerEdit(w) && w->window() == own)
            out << w;
    return out;
}

bool isTextInput(const QWidget *w)
{
    return (qobject_cast<const QLineEdit *>(w) && !isInnerEdit(w)) || qobject_cast<const QTextEdit *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w);
}

// A field that never counts as a change: the barcode field of the payment
// card (it is filled by a scanner, not by the user's editing), or any widget
// marked so by its window.
bool leftOutOfSnapshot(const QWidget *form, const QWidget *w)
{
    if (w->property("noSnapshot").toBool())
        return true;
    return form->objectName() == QLatin1String("A_T_OPLATLS_E")
           && w->objectName() == QLatin1String("EditScanOplat");
}

QColor fromSettingsColour(int c)
{
    // The settings keep colours as 0x00BBGGRR.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace

void setColourRole(QWidget *input, int role)
{
    input->setProperty("Tag", role);
}

int colourRole(const QWidget *input)
{
    const QVariant v = input->property("Tag");
    return v.isValid() ? v.toInt() : -1;
}

QColor roleColour(int role)
{
    const AppContext &a = app();
    switch (role) {
    case MainRole: return fromSettingsColour(a.EditColorMain);
    case ImportantRole: return fromSettingsColour(a.EditColorImportant);
    case SecondaryRole: return fromSettingsColour(a.EditColorSecondary);
    case PassportRole: return fromSettingsColour(a.EditColorPassport);
    default: return QColor();
    }
}

void applyColourRole(QWidget *input)
{
    const QColor c = roleColour(colourRole(input));
    if (!c.isValid())
        return;
    QPalette p = input->palette();
    p.setColor(QPalette::Base, c);
    input->setPalette(p);
}

namespace {
const QRegularExpression &internalName()
{
    static const QRegularExpression re(QStringLiteral("^[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$"));
    return re;
}
} // namespace

bool isInternalName(const QString &title)
{
    return internalName().match(title.trimmed()).hasMatch();
}

void hideUntitledColumns(QTableView *grid)
{
    const QAbstractItemModel *m = grid->model();
    if (!m)
        return;
    // The columns this rule hid come back once the window titles them.
    const QVariantList before = grid->property("untitledColumns").toList();
    QVariantList hidden;
    for (int c = 0; c < m->columnCount(); ++c) {
        if (isInternalName(m->headerData(c, Qt::Horizontal).toString())) {
            grid->setColumnHidden(c, true);
            hidden << c;
        } else if (before.contains(c)) {
            grid->setColumnHidden(c, false);
        }
    }
    grid->setProperty("untitledColumns", hidden);
}

namespace {

void fitTitles(QTableView *grid)
{
    QHeaderView *h = grid->horizontalHeader();
    const QAbstractItemModel *m = grid->model();
    if (!m || h->count() == 0)
        return;
    // A title wider than its section goes on over lines of its words, as
    // measured below: on one line it would be cut at both ends. (A grid
    // that sets its alignment after it was set up gets the wrap back here.)
    if (!(int(h->defaultAlignment()) & Qt::TextWordWrap))
        h->setDefaultAlignment(Qt::Alignment(int(h->defaultAlignment()) | Qt::TextWordWrap));
    // The style draws the titles of the columns that hold the selection in
    // bold: the titles must fit as such.
    QFont font = h->font();
    if (h->highlightSections())
        font.setBold(true);
    const QFontMetrics fm(font);
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    int height = 0;
    for (int c = 0; c < h->count(); ++c) {
        if (h->isSectionHidden(c))
            continue;
        const QString title = m->headerData(c, Qt::Horizontal).toString();
        if (title.isEmpty())
            continue;
        // Each level of a two-level title keeps to its own line, or it would
        // read as one more level; a title of one level wraps between words.
        const QStringList lines = title.split(QLatin1Char('\n'));
        const auto drawnWidth = [&fm](const QString &text) {
            return fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), int(Qt::AlignLeft), text).width();
        };
        int least = 0;
        for (const QString &line : lines) {
            if (lines.size() > 1)
                least = qMax(least, drawnWidth(line));
            else
                for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    least = qMax(least, drawnWidth(word));
        }
        least += 2 * margin;
        if (h->sectionSize(c) < least)
            h->resizeSection(c, least);
        const QRect drawn = fm.boundingRect(QRect(0, 0, h->sectionSize(c) - 2 * margin, 1 << 20),
                                            int(Qt::AlignLeft | Qt::TextWordWrap), title);
        height = qMax(height, drawn.height() + 2 * margin);
    }
    if (h->minimumHeight() != height) {
        h->setMinimumHeight(height);
        // The grid places its rows under the header's new height.
        QMetaObject::invokeMethod(grid, "updateGeometries");
    }
}

} // namespace

void keepTitlesWhole(QTableView *grid)
{
    if (grid->property("titlesWhole").toBool())
        return;
    grid->setProperty("titlesWhole", true);
    const auto fit = [grid] { fitTitles(grid); };
    QHeaderView *h = grid->horizontalHeader();
    QObject::connect(h, &QHeaderView::sectionResized, grid, fit);
    QObject::connect(h, &QHeaderView::sectionCountChanged, grid, fit);
    if (QAbstractItemModel *m = grid->model()) {
        QObject::connect(m, &QAbstractItemModel::modelReset, grid, fit);
        QObject::connect(m, &QAbstractItemModel::headerDataChanged, grid, fit);
    }
    fit();
}

void setupGrid(QTableView *grid)
{
    // Keys and other columns the window gave no title stay out of sight,
    // also after every reload of the rows.
    hideUntitledColumns(grid);
    if (QAbstractItemModel *m = grid->model(); m && !grid->property("untitledHidden").toBool()) {
        grid->setProperty("untitledHidden", true);
        const auto hide = [grid] { hideUntitledColumns(grid); };
        QObject::connect(m, &QAbstractItemModel::modelReset, grid, hide);
        QObject::connect(m, &QAbstractItemModel::headerDataChanged, grid, hide);
        QObject::connect(m, &QAbstractItemModel::columnsInserted, grid, hide);
    }
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);
    grid->setShowGrid(true);
    grid->setWordWrap(true);
    // Rows stay in the order the query gives until a title is clicked.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid->setSortingEnabled(true);
    grid->verticalHeader()->setVisible(false);
    QHeaderView *h = grid->horizontalHeader();
    h->setVisible(true);
    h->setSectionsMovable(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setStretchLastSection(true);
    h->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    h->setHighlightSections(true);
    // Rows as tall as their wrapped text, titles whole.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    keepTitlesWhole(grid);
    // Ctrl+F asks for a text and goes to the next row holding it.
    if (grid->property("findShortcut").toBool())
        return;
    grid->setProperty("findShortcut", true);
    auto *find = new QShortcut(QKeySequence::Find, grid);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(find, &QShortcut::activated, grid, [grid] {
        bool ok = false;
        const QString text = QInputDialog::getText(grid, QStringLiteral("Поиск"), QStringLiteral("Найти:"),
                                                   QLineEdit::Normal, QString(), &ok);
        if (ok)
            findInGrid(grid, text);
    });
}

int findInGrid(QTableView *grid, const QString &text)
{
    const QAbstractItemModel *m = grid->model();
    if (!m || text.isEmpty() || m->rowCount() == 0)
        return -1;
    const int rows = m->rowCount();
    const int start = grid->currentIndex().isValid() ? grid->currentIndex().row() + 1 : 0;
    for (int k = 0; k < rows; ++k) {
        const int r = (start + k) % rows;
        for (int c = 0; c < m->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            if (m->index(r, c).data().toString().contains(text, Qt::CaseInsensitive)) {
                grid->setCurrentIndex(m->index(r, c));
                grid->scrollTo(m->index(r, c));
                return r;
            }
        }
    }
    return -1;
}

QSpinBox *makeKeyEdit(QWidget *parent, const QString &name)
{
    auto *key = new QSpinBox(parent);
    key->setObjectName(name);
    key->setRange(-1, std::numeric_limits<int>::max());
    key->setValue(-1);
    key->hide();
    return key;
}

LookupPair makeLookupPair(QWidget *parent, const QString &keyName, const QString &nameName)
{
    LookupPair p{makeKeyEdit(parent, keyName), new LookupEdit(parent)};
    p.name->setObjectName(nameName);
    return p;
}

void focusFirstEdit(QWidget *form)
{
    for (QTabWidget *t : form->findChildren<QTabWidget *>())
        if (t->count() > 0)
            t->setCurrentIndex(0);
    for (QWidget *w : widgetsOf(form)) {
        if (isTextInput(w) && w->isEnabled() && !w->isHidden() && w->focusPolicy() != Qt::NoFocus) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

QString formValuesSnapshot(const QWidget *form)
{
    QString s;
    for (const QWidget *w : widgetsOf(form)) {
        if (leftOutOfSnapshot(form, w))
            continue;
        if (auto *e = qobject_cast<const QLineEdit *>(w)) {
            s += e->inputMask().isEmpty() ? e->text() : e->displayText();
        } else if (auto *t = qobject_cast<const QTextEdit *>(w)) {
            s += t->toPlainText();
        } else if (auto *sp = qobject_cast<const QSpinBox *>(w)) {
            s += QString::number(sp->value());
        } else if (auto *d = qobject_cast<const QDoubleSpinBox *>(w)) {
            s += QString::number(d->value(), 'g', 15);
        } else if (auto *dt = qobject_cast<const QDateTimeEdit *>(w)) {
            s += dt->text();
        } else if (auto *c = qobject_cast<const QComboBox *>(w)) {
            s += c->currentText();
        } else if (auto *b = qobject_cast<const QAbstractButton *>(w)) {
            if (qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b))
                s += b->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        } else if (auto *l = qobject_cast<const QListWidget *>(w)) {
            for (int i = 0; i < l->count(); ++i)
                s += l->item(i)->text();
        }
    }
    // A change of letter case alone is no change.
    return s.toUpper();
}

QString wrongDateText(const QString &caption, const QString &text)
{
    if (caption.isEmpty())
        return QStringLiteral("Вы неверно указали дату!!! ");
    const QString typed = text.trimmed();
    return QStringLiteral("Вы неверно указали дату в поле \"%1\"%2").arg(caption, typed.isEmpty() ? QString() : QStringLiteral(": \"%1\"").arg(typed));
}

bool checkDateText(const QString &text, const QString &caption)
{
    if (text == BlankDateEdit::blankText)
        return true;
    bool ok = text.size() >= 10;
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (ok && text.at(i) == QLatin1Char(' '))
            ok = false;
    if (ok) {
        // An impossible day (31.02) is a wrong date like any other.
        const QDate d = BlankDateEdit::parse(text);
        ok = d.isValid() && d >= QDate(1900, 1, 1);
    }
    if (!ok)
        msg::show(QStringLiteral("Внимание"), wrongDateText(caption, text), msg::Icon::Warning);
    return ok;
}

void clearFormForNew(QWidget *form)
{
    for (QWidget *w : widgetsOf(form)) {
        if (auto *de = qobject_cast<BlankDateEdit *>(w)) {
            de->clearDate();
        } else if (auto *n = qobject_cast<NumberEdit *>(w)) {
            // A code "..._ID" starts as none (-1); any other number starts
            // blank, ready to be typed into: a blank whole number reads as 0
            // and is held to its range (a field of 1..20 must be filled).
            if (n->decimals() == 0 && n->objectName().endsWith(QLatin1String("_ID")))
                n->setIntValue(-1);
            else
                n->clearValue();
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            e->clear();
        } else if (auto *t = qobject_cast<QTextEdit *>(w)) {
            t->clear();
        } else if (auto *sp = qobject_cast<QSpinBox *>(w)) {
            if (sp->objectName().endsWith(QLatin1String("_ID"))) {
                if (sp->minimum() > -1)
                    sp->setMinimum(-1);
                sp->setValue(-1);
            } else {
                sp->setMinimum(0);
                sp->setValue(0);
            }
        } else if (auto *d = qobject_cast<QDoubleSpinBox *>(w)) {
            d->setValue(0);
        } else if (auto *dt = qobject_cast<QDateTimeEdit *>(w)) {
            dt->setTime(QTime(0, 0));
        } else if (auto *cb = qobject_cast<QCheckBox *>(w)) {
            cb->setChecked(false);
        } else if (auto *rb = qobject_cast<QRadioButton *>(w)) {
            // An exclusive group would keep one button checked.
            const bool exclusive = rb->autoExclusive();
            rb->setAutoExclusive(false);
            rb->setChecked(false);
            rb->setAutoExclusive(exclusive);
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
            c->setCurrentIndex(-1);
            if (c->isEditable())
                c->clearEditText();
        } else if (auto *l = qobject_cast<QLabel *>(w)) {
            if (l->text() == QLatin1String("NPP"))
                l->setText(QStringLiteral("Код"));
        }
        if (isTextInput(w) || qobject_cast<QComboBox *>(w))
            applyColourRole(w);
    }
}

void showBlankDates(QWidget *form)
{
    for (BlankDateEdit *d : form->findChildren<BlankDateEdit *>())
        if (!d->date().isValid())
            d->setText(QString()); // the mask shows its blanks
}

namespace {
QString withoutMark(const QString &caption)
{
    return caption.endsWith(changeMark) ? caption.chopped(changeMark.size()) : caption;
}
} // namespace

bool captionMarked(const QString &caption)
{
    return caption.endsWith(QLatin1Char('*'));
}

bool captionIsEdit(const QString &caption)
{
    return caption.endsWith(editSuffix) || (caption.size() > 2 && caption.chopped(2).endsWith(editSuffix));
}

bool captionIsNew(const QString &caption)
{
    return caption.endsWith(newSuffix) || (caption.size() > 2 && caption.chopped(2).endsWith(newSuffix));
}

QString editModeCaption(const QString &caption)
{
    QString base = withoutMark(caption);
    if (base.endsWith(editSuffix))
        base.chop(editSuffix.size());
    else if (base.endsWith(newSuffix))
        base.chop(newSuffix.size());
    return base + editSuffix;
}

QString showCaption(const QString &callerCaption, int editNpp, bool editMode)
{
    return callerCaption + ((editNpp == -1 || !editMode) ? newSuffix : editSuffix);
}

void lookupComboKeyDown(QWidget *form, QWidget *sender, int key)
{
    if (!form || !sender)
        return;
    const QString name = sender->objectName();
    const QString stem = name.left(qMax(0, name.size() - 5));
    if (key == Qt::Key_Delete) {
        if (auto *e = qobject_cast<QLineEdit *>(sender))
            e->clear();
        // The key is "<PREFIX>_<STEM>_ID", or "<STEM>_ID" itself (OTBOR_ID).
        const QString keyName = QLatin1Char('_') + stem + QStringLiteral("_ID");
        for (QSpinBox *sp : form->findChildren<QSpinBox *>()) {
            if (sp->objectName().endsWith(keyName, Qt::CaseInsensitive)
                || sp->objectName().compare(keyName.mid(1), Qt::CaseInsensitive) == 0) {
                if (sp->minimum() > -1)
                    sp->setMinimum(-1);
                sp->setValue(-1);
                break;
            }
        }
    } else if (key == Qt::Key_F4) {
        if (auto *l = qobject_cast<LookupEdit *>(sender))
            l->clickButton();
    }
}

namespace {
QWidget *controlOf(QWidget *w)
{
    if (w && isInnerEdit(w))
        return w->parentWidget();
    return w;
}

bool isMemo(const QWidget *w)
{
    return qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w);
}

bool takesEnterWalk(const QWidget *w)
{
    if (isInnerEdit(w))
        return false;
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
           || qobject_cast<const QComboBox *>(w) || qobject_cast<const QListWidget *>(w)
           || qobject_cast<const QAbstractButton *>(w) || isMemo(w);
}

void selectText(QWidget *w)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->selectAll();
    else if (auto *sp = qobject_cast<QAbstractSpinBox *>(w))
        sp->selectAll();
    else if (auto *c = qobject_cast<QComboBox *>(w); c && c->lineEdit())
        c->lineEdit()->selectAll();
}
} // namespace

bool handleEnterKey(QWidget *form, QKeyEvent *e)
{
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        return false;
    // The window's own focus child: right also while the window is not the
    // active one yet.
    QWidget *focused = controlOf(form->focusWidget() ? form->focusWidget() : QApplication::focusWidget());
    if (!focused || !form->isAncestorOf(focused))
        return false;
    if (auto *d = qobject_cast<BlankDateEdit *>(focused)) {
        if (!checkDateText(d->maskText(), fieldrules::labelOf(d))) {
            d->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    if (auto *n = qobject_cast<NumberEdit *>(focused)) {
        if (!n->check())
            return true;
    }
    if (isMemo(focused))
        return false; // the memo takes its Enter
    const bool backwards = e->modifiers() == Qt::ShiftModifier;
    QWidget *w = focused;
    for (int guard = 0; guard < 10000; ++guard) {
        w = backwards ? w->previousInFocusChain() : w->nextInFocusChain();
        if (!w || w == focused)
            break;
        if (!form->isAncestorOf(w) || !w->isEnabled() || !w->isVisible() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (!takesEnterWalk(w))
            continue;
        w->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        // Tab scrolls the page to the field it reaches; Enter must too, or
        // what the user types next lands where nobody sees it.
        revealInput(w);
        selectText(w);
        break;
    }
    return true;
}

void revealInput(QWidget *w)
{
    QWidget *child = w;
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; child = p, p = p->parentWidget()) {
        if (auto *stack = qobject_cast<QStackedWidget *>(p)) {
            if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
                tabs->setCurrentWidget(child);
            else
                stack->setCurrentWidget(child);
        }
        if (p->isWindow())
            break;
    }
    // Every scrolling page around it, the innermost first: an outer page
    // then scrolls to where the inner one has put the field. The whole field
    // comes into view with some room around it, not only its text cursor (as
    // QScrollArea::ensureWidgetVisible would have it: a field's lower edge
    // could stay under the page's).
    for (QWidget *p = w ? w->parentWidget() : nullptr; p && !p->isWindow(); p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p); area && area->widget() && area->widget()->isAncestorOf(w)) {
            const QRect field(w->mapTo(area->widget(), QPoint(0, 0)), w->size());
            const QSize view = area->viewport()->size();
            constexpr int room = 50;
            area->ensureVisible(field.center().x(), field.center().y(), qMin(field.width() / 2 + room, view.width() / 2),
                                qMin(field.height() / 2 + room, view.height() / 2));
        }
}

bool checkNumbers(QWidget *form)
{
    for (QWidget *w : widgetsOf(form)) {
        auto *n = qobject_cast<NumberEdit *>(w);
        if (!n || n->isHidden() || n->isReadOnly() || !n->isEnabled() || n->problem().isEmpty())
            continue;
        revealInput(n);
        return n->check();
    }
    return true;
}

bool checkDate(BlankDateEdit *d)
{
    if (d->isReadOnly() || d->maskText() == BlankDateEdit::blankText)
        return true;
    // The text the field holds is its date: nothing to say.
    const QDate typed = BlankDateEdit::parse(d->maskText());
    if (typed.isValid() && typed == d->date())
        return true;
    revealInput(d);
    if (checkDateText(d->maskText(), fieldrules::labelOf(d)))
        return true;
    d->setFocus(Qt::OtherFocusReason);
    return false;
}

bool checkDates(QWidget *form)
{
    for (QWidget *w : widgetsOf(form))
        if (auto *d = qobject_cast<BlankDateEdit *>(w); d && !d->isHidden() && d->isEnabled() && !checkDate(d))
            return false;
    return true;
}

namespace {

// A long card's page scrolls up and down, never sideways: it asks for the
// width its content needs (and room for its scroll bar), so that the window
// around it is as wide as the fields, their buttons and check boxes.
class VerticalPage : public QScrollArea {
public:
    QSize minimumSizeHint() const override
    {
        QSize s = QScrollArea::minimumSizeHint();
        if (widget())
            s.setWidth(qMax(s.width(), widget()->minimumSizeHint().width()
                                           + verticalScrollBar()->sizeHint().width() + 2 * frameWidth()));
        return s;
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Fields added or shown later widen the page as well.
        if (o == widget() && e->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(o, e);
    }
};

} // namespace

QScrollArea *scrollingPage(QWidget *content)
{
    auto *area = new VerticalPage;
    area->setObjectName(content->objectName().isEmpty() ? QStringLiteral("ScrollBox")
                                                        : content->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(content);
    return area;
}

void fitToScreen(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    // The frame the window manager adds around the client area.
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const int fw = qMax(0, frame.width() - inner.width());
    const int fh = qMax(0, frame.height() - inner.height());
    const int maxW = avail.width() - fw;
    const int maxH = avail.height() - fh;
    if (window->minimumWidth() > maxW || window->minimumHeight() > maxH)
        window->setMinimumSize(qMin(window->minimumWidth(), maxW), qMin(window->minimumHeight(), maxH));
    if (window->width() > maxW || window->height() > maxH)
        window->resize(qMin(window->width(), maxW), qMin(window->height(), maxH));
    QRect f = window->frameGeometry();
    int x = f.x(), y = f.y();
    if (f.right() > avail.right())
        x = avail.right() - f.width() + 1;
    if (f.bottom() > avail.bottom())
        y = avail.bottom() - f.height() + 1;
    x = qMax(x, avail.left());
    y = qMax(y, avail.top());
    if (x != f.x() || y != f.y())
        window->move(x, y);
}

void fitFieldsToValues(QWidget *form)
{
    const QWidget *own = form->window();
    for (QLineEdit *e : form->findChildren<QLineEdit *>()) {
        if (isInnerEdit(e) || e->window() != own || e->echoMode() != QLineEdit::Normal)
            continue;
        // The width the window gave the field itself stays its least.
        QVariant least = e->property("leastWidth");
        if (!least.isValid()) {
            least = e->minimumWidth();
            e->setProperty("leastWidth", least);
        }
        const QFontMetrics fm = e->fontMetrics();
        // Beside its text a field keeps its frame, margins and the icons of
        // its actions: what its size hint adds to its room of 17 letters x.
        const int chrome = e->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
        const int needed = qMin(kWidestFieldForValue, fm.horizontalAdvance(e->displayText()) + chrome + 1);
        const int width = qMax(least.toInt(), qMin(needed, e->maximumWidth()));
        if (width != e->minimumWidth())
            e->setMinimumWidth(width);
    }
}

void widenForTitle(QWidget *window)
{
    if (!window || !window->isWindow() || window->windowTitle().isEmpty())
        return;
    const int needed = windowstack::titleBarNeeds(window->windowTitle());
    const int frame = qMax(0, window->frameGeometry().width() - window->width());
    if (window->width() + frame >= needed)
        return;
    int width = needed - frame;
    if (const QScreen *screen = window->screen())
        width = qMin(width, screen->availableGeometry().width() - frame);
    width = qMin(width, window->maximumWidth());
    if (width > window->width())
        window->resize(width, window->height());
}

namespace {

// The control a wheel or key event is meant for: a spin box, date or combo
// box for their inner line edit.
QWidget *inputOf(QObject *o)
{
    auto *w = qobject_cast<QWidget *>(o);
    if (!w)
        return nullptr;
    if (isInnerEdit(w))
        return w->parentWidget();
    return w;
}

bool changesByWheel(const QWidget *w)
{
    return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w);
}

// The scrolling page that holds `w` (or whose viewport `w` is), if any.
QAbstractScrollArea *pageOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (p != w || !changesByWheel(p))
            if (auto *area = qobject_cast<QAbstractScrollArea *>(p))
                return area;
        if (p->isWindow())
            return nullptr;
    }
    return nullptr;
}

// Hands a wheel turn to the scrolling page that holds `w`; the page, or
// nothing when there is none.
QAbstractScrollArea *scrollPageUnder(QWidget *w, const QWheelEvent *e)
{
    QAbstractScrollArea *area = w->parentWidget() ? pageOf(w->parentWidget()) : nullptr;
    if (!area)
        return nullptr;
    const QPoint d = e->angleDelta();
    QScrollBar *bar = qAbs(d.x()) > qAbs(d.y()) ? area->horizontalScrollBar() : area->verticalScrollBar();
    QWheelEvent turn(e->position(), e->globalPosition(), e->pixelDelta(), e->angleDelta(), e->buttons(),
                     e->modifiers(), e->phase(), e->inverted(), e->source());
    QCoreApplication::sendEvent(bar, &turn);
    return area;
}

class InputRules : public QObject {
public:
    using QObject::QObject;

private:
    // The page a wheel turn last scrolled, where the pointer stood and when:
    // a scroll goes on with the page while the pointer stays where it was,
    // as a user scrolling a long form means it.
    QPointer<QAbstractScrollArea> m_page;
    QPoint m_pointer;
    QElapsedTimer m_turned;
    static constexpr int kScrollPauseMs = 800;

    void latch(QAbstractScrollArea *page, const QWheelEvent *e)
    {
        m_page = page;
        m_pointer = e->globalPosition().toPoint();
        m_turned.start();
    }
    bool latchedTo(QWidget *w, const QWheelEvent *e) const
    {
        return m_page && m_page->isAncestorOf(w) && m_turned.isValid() && m_turned.elapsed() < kScrollPauseMs
            && e->globalPosition().toPoint() == m_pointer;
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Wheel: {
            auto *wheel = static_cast<QWheelEvent *>(e);
            QWidget *w = inputOf(o);
            if (!w)
                return false;
            if (!changesByWheel(w)) {
                // The page itself turns: a field that the turning brings
                // under the pointer must not take the turns that follow.
                if (QAbstractScrollArea *page = pageOf(w))
                    latch(page, wheel);
                return false;
            }
            if (!w->hasFocus() || latchedTo(w, wheel)) {
                // Not meant for this field: the page under it scrolls. A
                // focused field too, while the page is being scrolled with
                // the pointer standing still.
                if (QAbstractScrollArea *page = scrollPageUnder(w, wheel))
                    latch(page, wheel);
                return true;
            }
            // The value changes after this event; the window compares then.
            QWidget *window = w->window();
            if (window && window->metaObject()->indexOfMethod("markChanges()") >= 0)
                QMetaObject::invokeMethod(window, "markChanges", Qt::QueuedConnection);
            return false;
        }
        case QEvent::FocusIn:
        case QEvent::MouseButtonPress:
            // A field taken with a click or a key is the user's own choice:
            // the scroll that went on with the page ends there.
            m_page = nullptr;
            return false;
        case QEvent::Polish: {
            // A wheel passing over a field must not take the focus for it
            // (Qt's wheel focus would), or the rule above could not tell.
            auto *w = qobject_cast<QWidget *>(o);
            if (w && (changesByWheel(w) || (isInnerEdit(w) && changesByWheel(w->parentWidget())))
                && (w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                w->setFocusPolicy(Qt::StrongFocus);
            // A list shows its chosen item whole, also after it is refilled.
            if (auto *c = qobject_cast<QComboBox *>(w); c && !c->isEditable()
                && c->sizeAdjustPolicy() == QComboBox::AdjustToContentsOnFirstShow)
                c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            return false;
        }
        case QEvent::Show: {
            // A popup or a tooltip places itself. (Their types hold the bit
            // of a plain window: compared whole, not as flags.)
            auto *w = qobject_cast<QWidget *>(o);
            if (w && w->isWindow() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip) {
                widenForTitle(w);
                // Placed at the same place each time and in front (the one
                // rule of every window), then kept on the screen.
                windowstack::placeOnShow(w);
                fitToScreen(w);
            }
            return false;
        }
        case QEvent::WindowTitleChange: {
            // A window names its mode or its row once it shows (an editor's
            // "(изменить)"): the new title is held to the same rule.
            auto *w = qobject_cast<QWidget *>(o);
            if (w && w->isWindow() && w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip) {
                const int before = w->width();
                widenForTitle(w);
                if (w->width() != before)
                    fitToScreen(w);
            }
            return false;
        }
        default:
            return false;
        }
    }
};

} // namespace

void installInputRules()
{
    static InputRules *rules = nullptr;
    if (rules || !qApp)
        return;
    rules = new InputRules(qApp);
    qApp->installEventFilter(rules);
}

} // namespace forms
