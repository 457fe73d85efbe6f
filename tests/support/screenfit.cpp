/*
 * Measures a window that is already shown and returns one line of text per layout problem, an
 * empty list when it finds none. screenProblems looks at the window's place on the screen, at
 * controls cut off, overlapping or too narrow, and at grids; cutTexts compares titles, captions
 * and field values with the room they are drawn in. Both walk the child widgets by type and skip
 * the invisible ones, so the window must be shown and laid out first. The helpers ask the Qt style
 * for the room that is left once frames, buttons and icons are taken off. useLaptopScreen fixes
 * the screen all this is measured against and must run before the application object is created.
 */
#include "screenfit.h"

#include "platform/formwidgets.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionSpinBox>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>

namespace testsupport {

namespace {

// The viewport of a scrolling page (a QScrollArea's, not a grid's).
const QScrollArea *pageOfViewport(const QWidget *w)
{
    // The scroll bars of an area are inside it too, so being in a QScrollArea is not enough: the
    // widget must be its viewport. Null in gives null out.
    auto *area = w ? qobject_cast<const QScrollArea *>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w ? area : nullptr;
}

// A control is reachable when no parent cuts it, up to the window. A
// scrolling page lets the user reach what lies above or below its view,
// never what lies beside it.
bool reachable(const QWidget *w, const QWidget *window)
{
    // `r` is the control's rectangle, carried upwards and expressed in the coordinates of the
    // parent being looked at.
    QRect r = w->rect();
    const QWidget *child = w;
    for (const QWidget *p = w->parentWidget(); p; child = p, p = p->parentWidget()) {
        r.translate(child->pos());
        if (pageOfViewport(p)) {
            // QRect::right() is the last pixel inside, so a right edge equal to the width is
            // already one pixel out. A control 80 px wide at x = 40 ends at 119 and is cut by a
            // page 100 px wide.
            if (r.left() < 0 || r.right() >= p->width())
                return false;
            // From here up the vertical place in the page no longer counts, only the view does. A
            // control at y = 500 and 30 px high in a view of 300 px becomes the rows 0 to 299,
            // which the outer parents are then tested against.
            r.setTop(0);
            r.setHeight(qMin(r.height(), p->height()));
        } else if (!p->rect().contains(r)) {
            return false;
        }
        // The window is tested before the walk stops, so a control sticking out of the window
        // itself is found, while whatever holds the window does not matter.
        if (p == window)
            break;
    }
    return true;
}

// Takes out the mnemonic marks, which take no width of their own when a caption is drawn: "&Save"
// is measured as "Save".
QString plain(QString s)
{
    return s.remove(QLatin1Char('&'));
}

// A control of Qt's own inside another one (a field's action icon, the
// arrows of a tab bar, the field of a spin box or a list): read through
// its owner.
bool innerControl(const QWidget *w)
{
    // Qt gives its own helper widgets names with this prefix, so they are known without looking at
    // their parents.
    if (w->objectName().startsWith(QLatin1String("qt_")))
        return true;
    // Starts at the parent, so a list or a spin box is not taken for its own inner part. The walk
    // ends at a window, so the owner of a popup is not counted.
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QLineEdit *>(p) || qobject_cast<const QAbstractSpinBox *>(p)
            || qobject_cast<const QComboBox *>(p) || qobject_cast<const QTabBar *>(p)
            || qobject_cast<const QAbstractItemView *>(p) || qobject_cast<const QScrollBar *>(p))
            return true;
    return false;
}

// The part of `w` the user sees, in the window's coordinates.
QRect seenRect(const QWidget *w, const QWidget *window)
{
    // The visible region is already clipped by the parents, so a control scrolled out of its page
    // gives an empty rectangle, which the caller skips. `window` must be an ancestor of `w` for
    // mapTo.
    const QRect seen = w->visibleRegion().boundingRect();
    return seen.isEmpty() ? QRect() : QRect(w->mapTo(window, seen.topLeft()), seen.size());
}

QString nameOf(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w); b && !plain(b->text()).isEmpty())
        return QStringLiteral("\"%1\"").arg(plain(b->text()));
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Matches capitals and digits in at least two parts joined by underscores, as in USLUG_NAME. A
// single word in capitals or a title with small letters does not match.
const QRegularExpression kInternalName(QStringLiteral("^[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$"));

// Finds something to call a button in a message: its caption, then its hint, then its parent's
// name, then its own. The result can still be empty.
QString controlText(const QAbstractButton *b)
{
    const QString text = plain(b->text());
    if (!text.isEmpty())
        return text;
    if (!b->toolTip().isEmpty())
        return b->toolTip();
    // The button of a lookup field is named by its field.
    if (b->parentWidget() && !b->parentWidget()->objectName().isEmpty())
        return b->parentWidget()->objectName() + QStringLiteral(" button");
    return b->objectName();
}

} // namespace

// The rectangle a spin box shows its text in, its buttons and frame left out.
QRect spinTextRect(const QAbstractSpinBox *sp)
{
    // The option is filled by hand because the spin box's own initStyleOption is protected. The
    // style places the edit field by these values, so buttons or a frame left out here would
    // change the width that comes back.
    QStyleOptionSpinBox opt;
    opt.initFrom(sp);
    opt.rect = sp->rect();
    opt.buttonSymbols = sp->buttonSymbols();
    opt.frame = sp->hasFrame();
    opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    if (sp->buttonSymbols() != QAbstractSpinBox::NoButtons)
        opt.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    return sp->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, sp);
}

// Pixels left for the text itself in a field. A kind of widget not handled here gets its whole
// width, an upper bound.
int textRoom(const QWidget *field)
{
    if (auto *e = qobject_cast<const QLineEdit *>(field)) {
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.rect = e->rect();
        // A field without a frame must tell the style so, or the room would come out too small by
        // a frame that is not drawn.
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        opt.midLineWidth = 0;
        opt.state |= QStyle::State_Sunken;
        const QRect room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(e->textMargins());
        int width = room.width() - 2 * 2; // QLineEdit's horizontal margin
        const int iconMargin = e->style()->pixelMetric(QStyle::PM_LineEditIconMargin, nullptr, e);
        // Icons and buttons inside the field are its direct children and take room from the text
        // while visible. With contents 120 px wide and no text margins 116 are left; one 16 px
        // icon with a 4 px margin lowers that to 96.
        for (QWidget *side : e->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (side->isVisible())
                width -= side->width() + iconMargin;
        return width;
    }
    if (auto *c = qobject_cast<const QComboBox *>(field)) {
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        return c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width();
    }
    if (auto *sp = qobject_cast<const QAbstractSpinBox *>(field)) {
        // The text of a spin box is drawn by a line edit inside it, so the same 2 px on both sides
        // go off here.
        return spinTextRect(sp).width() - 2 * 2;
    }
    return field->width();
}

// Describes a single screen to Qt's offscreen platform. The folder must exist and the file must
// stay until the application object has read it. On false the environment is left as it was.
bool useLaptopScreen(const QString &configFolder)
{
    const QString config = configFolder + QStringLiteral("/screen.json");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The DPI and the pixel ratio are fixed along with the size, so that widths in pixels do not
    // depend on the screen of the machine running the test.
    f.write(QStringLiteral("{\"screens\":[{\"name\":\"laptop\",\"x\":0,\"y\":0,\"width\":%1,\"height\":%2,"
                           "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1.0}]}")
                .arg(kLaptopScreen.width())
                .arg(kLaptopScreen.height())
                .toUtf8());
    f.close();
    // Replaces a platform already chosen in the environment. Qt reads the variable when the
    // application object is created; setting it later has no effect.
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    return true;
}

QStringList screenProblems(const QString &name, QWidget *w, int *controlsRead)
{
    int read = 0;
    QStringList out;
    const QRect avail = w->screen()->availableGeometry();
    // The frame counts as well as the contents, and the available area leaves out what the desktop
    // keeps for its panels.
    if (!avail.contains(w->frameGeometry()))
        out << QStringLiteral("%1: window %2x%3 at %4,%5 leaves the screen")
                   .arg(name)
                   .arg(w->frameGeometry().width())
                   .arg(w->frameGeometry().height())
                   .arg(w->frameGeometry().x())
                   .arg(w->frameGeometry().y());
    // A window cannot be made smaller than its minimum, so one larger than the screen could not be
    // fitted by resizing it.
    if (w->minimumWidth() > avail.width() || w->minimumHeight() > avail.height())
        out << QStringLiteral("%1: minimum size %2x%3").arg(name).arg(w->minimumWidth()).arg(w->minimumHeight());
    // The bar's maximum is the part of the page beyond its view: a page of 900 px in a view of 860
    // gives 40.
    for (QScrollArea *a : w->findChildren<QScrollArea *>())
        if (a->isVisible() && a->horizontalScrollBar()->isVisible())
            out << QStringLiteral("%1: page %2 scrolls sideways (%3 px wider than its view)")
                       .arg(name, a->objectName())
                       .arg(a->horizontalScrollBar()->maximum());
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
        if (!b->isVisible())
            continue;
        ++read;
        const QString text = controlText(b);
        if (!reachable(b, w))
            out << QStringLiteral("%1: %2 \"%3\" cannot be reached whole")
                       .arg(name, QString::fromLatin1(b->metaObject()->className()), text);
        // Only push buttons have their captions measured here; cutTexts measures check boxes and
        // radio buttons, whose indicator needs room too.
        if (!qobject_cast<QPushButton *>(b))
            continue;
        int widest = 0; // a caption of several lines is as wide as its widest line
        for (const QString &line : text.split(QLatin1Char('\n')))
            widest = qMax(widest, b->fontMetrics().horizontalAdvance(line));
        // Two pixels are asked for on both sides: a caption of 80 px needs a button of 84. A
        // button with no text at all passes.
        if (widest > 0 && widest + 4 > b->width())
            out << QStringLiteral("%1: button \"%2\" is cut (%3 px)").arg(name, text).arg(b->width());
    }
    for (QComboBox *c : w->findChildren<QComboBox *>()) {
        // An editable list shows its text in a line edit of its own, so the room of a plain list
        // would be the wrong measure.
        if (!c->isVisible() || c->currentText().isEmpty() || c->isEditable())
            continue;
        ++read;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = false;
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        if (c->fontMetrics().horizontalAdvance(c->currentText()) > field.width())
            out << QStringLiteral("%1: list %2 shows \"%3\" cut (%4 px of %5)")
                       .arg(name, c->objectName(), c->currentText())
                       .arg(field.width())
                       .arg(c->fontMetrics().horizontalAdvance(c->currentText()));
    }
    for (LookupEdit *l : w->findChildren<LookupEdit *>()) {
        if (!l->isVisible() || l->text().isEmpty())
            continue;
        // A field scrolls to keep its cursor in view, so a long text shows its beginning only with
        // the cursor at 0. A text that fits is not reported, wherever the cursor stands.
        if (l->cursorPosition() != 0 && l->fontMetrics().horizontalAdvance(l->text()) > l->width() - 30)
            out << QStringLiteral("%1: lookup %2 shows the end of \"%3\"").arg(name, l->objectName(), l->text());
        // The hint must equal the text even when the text fits.
        if (l->toolTip() != l->text())
            out << QStringLiteral("%1: lookup %2 has no hint with its whole text").arg(name, l->objectName());
    }
    for (QTableView *g : w->findChildren<QTableView *>()) {
        if (!g->isVisible() || !g->model())
            continue;
        const QHeaderView *h = g->horizontalHeader();
        const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        // The titles of the columns holding the selection are drawn bold.
        QFont titleFont = h->font();
        titleFont.setBold(h->highlightSections());
        const QFontMetrics titleMetrics(titleFont);
        for (int c = 0; c < g->model()->columnCount(); ++c) {
            if (g->isColumnHidden(c))
                continue;
            const QString title = g->model()->headerData(c, Qt::Horizontal).toString();
            if (title.contains(QLatin1Char('|')))
                out << QStringLiteral("%1: grid %2 title \"%3\"").arg(name, g->objectName(), title);
            if (kInternalName.match(title).hasMatch())
                out << QStringLiteral("%1: grid %2 shows the column %3").arg(name, g->objectName(), title);
            // The checks of the title's wording above hold for a grid without a visible header
            // too; from here on only titles that are drawn are measured.
            if (!h->isVisible() || title.isEmpty() || h->sectionSize(c) == 0)
                continue;
            // The title as the header draws it: inside the section less its
            // margins, broken at its line ends and, where the header wraps
            // (its alignment says so), wrapped at its words.
            const QRect label(0, 0, h->sectionSize(c) - 2 * margin, h->height() - 2 * margin);
            const bool wraps = (int(h->defaultAlignment()) & Qt::TextWordWrap) != 0;
            // The height of 10000 leaves the text free to grow downwards, so the result is the
            // height it needs. With margins of 4 px, a title wrapped into three lines of 15 px
            // needs 45 and so a header at least 53 px high. A single word wider than the column
            // shows up as too great a width.
            const QRect drawn = titleMetrics.boundingRect(QRect(0, 0, label.width(), 10000),
                                                              int(Qt::AlignLeft) | (wraps ? int(Qt::TextWordWrap) : 0), title);
            if (drawn.width() > label.width() || drawn.height() > label.height())
                out << QStringLiteral("%1: grid %2 title \"%3\" does not fit (%4x%5 of %6x%7)")
                           .arg(name, g->objectName(), QString(title).replace(QLatin1Char('\n'), QLatin1Char('|')))
                           .arg(drawn.width())
                           .arg(drawn.height())
                           .arg(label.width())
                           .arg(label.height());
        }
    }
    // Buttons over each other: a click meant for one reaches the other.
    QList<QPair<QWidget *, QRect>> buttons;
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || innerControl(b))
            continue;
        const QRect seen = seenRect(b, w);
        if (seen.isEmpty())
            continue;
        // A button is compared only with those before it, so a pair is reported once. Buttons
        // inside one another overlap by design and are left out.
        for (const auto &[other, at] : std::as_const(buttons))
            if (!other->isAncestorOf(b) && !b->isAncestorOf(other) && at.intersects(seen))
                out << QStringLiteral("%1: buttons %2 and %3 overlap").arg(name, nameOf(other), nameOf(b));
        // Kept by its visible part, so buttons scrolled out of view cannot collide with others.
        buttons.append({b, seen});
    }
    // Fields too narrow to read: less room than kFieldChars digits, or than
    // the longest value the field can hold when that is shorter.
    const auto narrow = [&](QWidget *f, int chars, const QString &widest = {}) {
        // The smaller need wins. With digits 8 px wide, 5 characters need 40 px; where the longest
        // value takes 24 px, 24 are enough. At least one character is asked for, even of a field
        // that allows none.
        const QFontMetrics fm = f->fontMetrics();
        int needs = fm.horizontalAdvance(QString(qMax(1, chars), QLatin1Char('0')));
        if (!widest.isEmpty())
            needs = qMin(needs, fm.horizontalAdvance(widest));
        const int room = textRoom(f);
        if (room < needs)
            out << QStringLiteral("%1: field %2 is %3 px wide, %4 px of room for %5 px of text")
                       .arg(name, nameOf(f))
                       .arg(f->width())
                       .arg(room)
                       .arg(needs);
    };
    for (QLineEdit *e : w->findChildren<QLineEdit *>()) {
        if (!e->isVisible() || innerControl(e) || e->echoMode() != QLineEdit::Normal)
            continue;
        ++read;
        // A field limited to 2 characters needs room for two digits only.
        narrow(e, qMin(kFieldChars, e->maxLength()));
    }
    for (QComboBox *c : w->findChildren<QComboBox *>()) {
        if (!c->isVisible() || innerControl(c) || c->count() == 0)
            continue;
        // Measured over the whole list, not just the current entry, because the user may choose
        // any of them. If all the entries are empty, `widest` stays empty and the general minimum
        // applies.
        QString widest;
        for (int i = 0; i < c->count(); ++i)
            if (c->fontMetrics().horizontalAdvance(c->itemText(i)) > c->fontMetrics().horizontalAdvance(widest))
                widest = c->itemText(i);
        narrow(c, kFieldChars, widest);
    }
    for (QAbstractSpinBox *sp : w->findChildren<QAbstractSpinBox *>()) {
        if (!sp->isVisible() || innerControl(sp))
            continue;
        int chars = kFieldChars;
        // A maximum of 99 asks for two digits. Other kinds of spin box, for decimals or dates,
        // keep the general minimum.
        if (auto *s = qobject_cast<QSpinBox *>(sp))
            chars = qMin(chars, int(QString::number(s->maximum()).size()));
        narrow(sp, chars);
    }
    // Grids: the rows a grid holds are shown, or its scroll bar reaches them.
    for (QTableView *g : w->findChildren<QTableView *>()) {
        if (!g->isVisible() || !g->model() || g->model()->rowCount() == 0)
            continue;
        const int rows = g->model()->rowCount();
        int shown = 0;
        for (int r = 0; r < rows; ++r) {
            const int y = g->rowViewportPosition(r);
            // A row counts only when it is whole in the view; one cut at the top has a negative
            // position and one cut at the bottom ends beyond the viewport.
            if (!g->isRowHidden(r) && y >= 0 && y + g->rowHeight(r) <= g->viewport()->height())
                ++shown;
        }
        const QScrollBar *bar = g->verticalScrollBar();
        // A scroll bar helps only if it has somewhere to go and at least one whole row fits; a
        // grid too low for a single row is reported even with a working bar.
        const bool scrolls = bar->isVisible() && bar->maximum() > 0 && shown > 0;
        if (shown < rows && !scrolls)
            out << QStringLiteral("%1: grid %2 shows %3 of its %4 rows and does not scroll to the others")
                       .arg(name, g->objectName())
                       .arg(shown)
                       .arg(rows);
    }
    for (QLabel *l : w->findChildren<QLabel *>()) {
        // Labels with markup are skipped, since their raw text is not what the user reads; so are
        // those that wrap.
        if (!l->isVisible() || l->wordWrap() || l->text().isEmpty() || l->text().contains(QLatin1Char('<')))
            continue;
        if (kInternalName.match(l->text().trimmed()).hasMatch())
            out << QStringLiteral("%1: label shows the internal name %2").arg(name, l->text());
    }
    // Added to the caller's number, not set, so one counter can run over several windows; it must
    // be initialised before the first call. It lets a test notice that it measured nothing.
    if (controlsRead)
        *controlsRead += read;
    return out;
}

QStringList cutTexts(const QString &name, QWidget *w)
{
    QStringList out;
    const auto widest = [](const QFontMetrics &fm, const QString &text) {
        int most = 0; // a text of several lines is as wide as its widest line
        for (const QString &line : text.split(QLatin1Char('\n')))
            most = qMax(most, fm.horizontalAdvance(line));
        return most;
    };
    const QString title = w->windowTitle();
    // The title bar is not a widget that could be asked, so the title is measured in the
    // application's font and kTitleBarRoom is added for the rest of the bar.
    const int titleNeeds = widest(QFontMetrics(QApplication::font()), title) + kTitleBarRoom;
    if (w->frameGeometry().width() < titleNeeds)
        out << QStringLiteral("%1: title \"%2\" is cut (%3 px of %4)").arg(name, title).arg(w->frameGeometry().width()).arg(titleNeeds);
    for (QLabel *l : w->findChildren<QLabel *>()) {
        // A label that wraps grows downwards instead of being cut, and the width of rich text
        // cannot be had from its source. Under AutoText Qt guesses the format from the text, so
        // the same guess is made here.
        if (!l->isVisible() || l->wordWrap() || l->text().isEmpty() || l->textFormat() == Qt::RichText
            || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
            continue;
        // Frame and margin lie on both sides: a text of 90 px with a frame of 1 and a margin of 2
        // needs 96.
        const int needs = widest(l->fontMetrics(), plain(l->text())) + 2 * l->frameWidth() + 2 * l->margin();
        if (needs > l->width())
            out << QStringLiteral("%1: label \"%2\" is cut (%3 px of %4)").arg(name, l->text()).arg(l->width()).arg(needs);
    }
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || plain(b->text()).isEmpty())
            continue;
        // A push button keeps its margins beside the caption; a check box and a
        // radio button their indicator as well: what the style asks for.
        const int text = widest(b->fontMetrics(), plain(b->text()));
        // The size hint covers the indicator and its spacing as the style in use draws them. A
        // push button's hint would ask for more than the caption needs, so it gets the same 4 px
        // as in screenProblems.
        const int needs = qobject_cast<QPushButton *>(b) ? text + 4 : qMax(text, b->sizeHint().width());
        if (needs > b->width())
            out << QStringLiteral("%1: %2 \"%3\" is cut (%4 px of %5)")
                       .arg(name, QString::fromLatin1(b->metaObject()->className()), plain(b->text()))
                       .arg(b->width())
                       .arg(needs);
    }
    for (QTabBar *t : w->findChildren<QTabBar *>()) {
        if (!t->isVisible())
            continue;
        // The style's padding for both sides of a tab together: with 24 px, a caption of 60 needs
        // a tab of 84.
        const int space = t->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, t);
        for (int i = 0; i < t->count(); ++i) {
            if (!t->isTabVisible(i))
                continue;
            // A tab narrower than its caption elides it; one beyond the bar's
            // end is reached only with the bar's arrows.
            const QRect tab = t->tabRect(i);
            const int needs = t->fontMetrics().horizontalAdvance(plain(t->tabText(i))) + space;
            // The position is tested along with the width, so a tab wide enough for its caption is
            // still reported when it lies partly outside the bar.
            if (tab.width() < needs || tab.left() < 0 || tab.right() >= t->width())
                out << QStringLiteral("%1: tab \"%2\" is cut (%3 px of %4 at %5 in a bar of %6)")
                           .arg(name, plain(t->tabText(i)))
                           .arg(tab.width())
                           .arg(needs)
                           .arg(tab.left())
                           .arg(t->width());
        }
    }
    for (QLineEdit *e : w->findChildren<QLineEdit *>()) {
        // A field of a list or a spin box is read through its owner.
        if (!e->isVisible() || e->text().isEmpty() || e->echoMode() != QLineEdit::Normal
            || qobject_cast<QComboBox *>(e->parentWidget()) || qobject_cast<QAbstractSpinBox *>(e->parentWidget()))
            continue;
        // The text's room as the field draws it.
        const int width = textRoom(e);
        // displayText is what the field draws, with the blanks of an input mask; text() may leave
        // those out.
        const int needs = e->fontMetrics().horizontalAdvance(e->displayText());
        if (needs > width)
            out << QStringLiteral("%1: field %2 shows \"%3\" cut (%4 px of %5)")
                       .arg(name, e->objectName(), e->text())
                       .arg(width)
                       .arg(needs);
    }
    for (QAbstractSpinBox *sp : w->findChildren<QAbstractSpinBox *>()) {
        if (!sp->isVisible() || sp->text().isEmpty())
            continue;
        const QRect field = spinTextRect(sp);
        // The inner margin is added to the need here, where textRoom takes it off the room; the
        // comparison comes out the same.
        const int needs = sp->fontMetrics().horizontalAdvance(sp->text()) + 2 * 2;
        if (needs > field.width())
            out << QStringLiteral("%1: field %2 shows \"%3\" cut (%4 px of %5)")
                       .arg(name, sp->objectName(), sp->text())
                       .arg(field.width())
                       .arg(needs);
    }
    return out;
}

} // namespace testsupport
