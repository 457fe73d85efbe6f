#include "editdialog.h"

#include "appcontext.h"
#include "formservices.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QApplication>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

EditDialogBase::EditDialogBase(QWidget *parent) : QDialog(parent)
{
    forms::installInputRules();
}

void EditDialogBase::prepareShow()
{
    CloseWithoutAsking = false;
    setWindowTitle(QString());
    forms::clearFormForNew(this);
    afterClear();
    if (EditNpp != -1) {
        loadRow();
        showRow();
        forms::showBlankDates(this);
    }
    setWindowTitle(forms::showCaption(CallerCaption, EditNpp, EditMode));
    // The values of an office's row read whole: a field as wide as its value.
    forms::fitFieldsToValues(this);
    ValuesSnapshot = forms::formValuesSnapshot(this);
    // A card opens at its top, whatever the last one was scrolled to: its
    // first fields are the ones filled first.
    for (QScrollArea *area : findChildren<QScrollArea *>()) {
        area->verticalScrollBar()->setValue(0);
        area->horizontalScrollBar()->setValue(0);
    }
    forms::focusFirstEdit(this);
    watchInputs();
}

void EditDialogBase::guardPages(QTabWidget *pages)
{
    connect(pages, &QTabWidget::currentChanged, this, [this, pages](int index) {
        if (index == 0 || m_pageGuard || forms::captionIsEdit(windowTitle()))
            return;
        const msg::Button b = msg::show(
            QStringLiteral("Орвета:Кверант"),
            QStringLiteral("Для того, чтобы редактировать дополнительные реквизиты объекта, необходимо записать "
                           "основную информацию. Сохранить основную информацию?"),
            msg::Icon::Question, int(msg::Button::Yes) | int(msg::Button::No), this);
        m_pageGuard = true;
        pages->setCurrentIndex(0);
        m_pageGuard = false;
        if (b == msg::Button::Yes)
            save();
    });
}

void EditDialogBase::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        prepareShow();
}

void EditDialogBase::watchInputs()
{
    // Keys reach the focused input first; the window looks at them on their
    // way, as a key preview would.
    for (QWidget *w : findChildren<QWidget *>()) {
        // A window opened from this one (a card, a log) keeps its own keys.
        if (w->window() != window())
            continue;
        w->removeEventFilter(this);
        w->installEventFilter(this);
        // Changes made with the mouse mark the window as keys do: a choice
        // from a list, a tick, a lookup (after it has put its choice in).
        if (auto *c = qobject_cast<QComboBox *>(w))
            connect(c, &QComboBox::activated, this, &EditDialogBase::markChanges, Qt::UniqueConnection);
        else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w))
            connect(static_cast<QAbstractButton *>(w), &QAbstractButton::clicked, this, &EditDialogBase::markChanges,
                    Qt::UniqueConnection);
        else if (auto *l = qobject_cast<LookupEdit *>(w))
            connect(l, &LookupEdit::buttonClicked, this, &EditDialogBase::markChanges,
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    }
}

void EditDialogBase::markChanges()
{
    const QString caption = windowTitle();
    if (forms::captionMarked(caption))
        return;
    if (forms::formValuesSnapshot(this) != ValuesSnapshot)
        setWindowTitle(caption + forms::changeMark);
}

bool EditDialogBase::save()
{
    // A number or a date typed wrong, or a value its field does not take, is
    // mended before anything else is asked.
    if (!forms::checkNumbers(this) || !forms::checkDates(this) || !checkFieldRules())
        return false;
    if (!saveAllowed())
        return false;
    const QString caption = windowTitle();
    m_writeRefused = false;
    if (forms::captionIsEdit(caption)) {
        writeRow(false);
    } else if (forms::captionIsNew(caption)) {
        writeRow(true);
    } else {
        ValuesSnapshot = forms::formValuesSnapshot(this);
        return false;
    }
    if (m_writeRefused)
        return false;
    // The snapshot stays that of the show, so changes made before the save
    // mark the caption again on the next key.
    setWindowTitle(forms::editModeCaption(caption));
    return true;
}

bool EditDialogBase::checkFieldRules()
{
    QHash<QString, int> lengths;
    if (app().IBDatabase1.isOpen())
        for (const QString &table : fieldTables())
            lengths.insert(fieldrules::textLengths(app().IBDatabase1, table));
    return fieldrules::checkForm(this, lengths, [this](const QString &related) { return outsideValue(related); });
}

void EditDialogBase::ok()
{
    CloseWithoutAsking = true;
    bool written = false;
    try {
        written = save();
    } catch (...) {
        // The server refused: the window stays, and closing it asks again.
        CloseWithoutAsking = false;
        throw;
    }
    if (written)
        close();
    else
        CloseWithoutAsking = false;
}

void EditDialogBase::closeEvent(QCloseEvent *e)
{
    if (!forms::captionMarked(windowTitle()))
        CloseWithoutAsking = true;
    if (!CloseWithoutAsking) {
        const msg::Button b = msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Сохранить изменения ?"),
                                        msg::Icon::Question,
                                        int(msg::Button::Yes) | int(msg::Button::No) | int(msg::Button::Cancel), this);
        if (b == msg::Button::Cancel) {
            e->ignore();
            return;
        }
        if (b == msg::Button::Yes) {
            e->ignore();
            save();
            return;
        }
    }
    // The next show starts on the first page.
    for (QTabWidget *t : findChildren<QTabWidget *>())
        if (t->count() > 0)
            t->setCurrentIndex(0);
    QDialog::closeEvent(e);
}

bool EditDialogBase::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() != QEvent::KeyRelease && e->type() != QEvent::KeyPress)
        return false;
    // The keys of a list docked into one of the window's pages are the
    // list's own (Insert, Enter, Delete, Esc).
    for (auto *w = qobject_cast<QWidget *>(o); w && w != this; w = w->parentWidget())
        if (w->property("dockedList").toBool())
            return false;
    if (e->type() == QEvent::KeyRelease) {
        markChanges();
        return false;
    }
    if (e->type() != QEvent::KeyPress)
        return false;
    auto *k = static_cast<QKeyEvent *>(e);
    auto *w = qobject_cast<QWidget *>(o);
    // Each key is looked at once, where it first arrives.
    if (w != focusWidget())
        return false;
    if (auto *lookup = qobject_cast<LookupEdit *>(w); lookup && lookup->objectName().endsWith(QLatin1String("_NAME")))
        forms::lookupComboKeyDown(this, lookup, k->key());
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return forms::handleEnterKey(this, k);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Leaving a mistyped date is refused as Enter refuses it: the text
        // stays as typed and the focus with it.
        if (auto *d = qobject_cast<BlankDateEdit *>(w); d && !forms::checkDate(d))
            return true;
        return false;
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_F12:
        ok();
        return true;
    default:
        return false;
    }
}
