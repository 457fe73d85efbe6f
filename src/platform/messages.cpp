#include "messages.h"
#include "windowstack.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPushButton>
#include <QThread>

namespace msg {
namespace {
Script *g_script = nullptr;

Button firstOffered(Buttons buttons)
{
    for (Button b : {Button::Ok, Button::Yes, Button::No, Button::Cancel})
        if (buttons & int(b))
            return b;
    return Button::Ok;
}
bool onScreen(const QWidget *w) { return w && w->isVisible() && !w->isMinimized(); }

// A window opened from `w` that stands in front of it: the active window
// when it is one of them, else the one shown over it last.
QWidget *inFrontOf(QWidget *w)
{
    QWidget *active = QApplication::activeWindow();
    if (onScreen(active) && active != w && w->isAncestorOf(active))
        return active;
    QWidget *front = nullptr;
    for (QObject *o : w->children()) {
        auto *c = qobject_cast<QWidget *>(o);
        if (!onScreen(c) || !c->isWindow())
            continue;
        const Qt::WindowType type = c->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Tool || type == Qt::SplashScreen
            || c->testAttribute(Qt::WA_ShowWithoutActivating))
            continue;
        front = c; // children are kept in the order they were given to `w`
    }
    return front ? inFrontOf(front) : w;
}

} // namespace

QWidget *ownerWindow(QWidget *named)
{
    // A command-line tool or test runs without widgets: there is no window
    // to own the message, and asking for one would crash.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    QWidget *window = named ? named->window() : nullptr;
    QWidget *modal = QApplication::activeModalWidget();
    if (onScreen(window)) {
        // A window a modal one blocks is behind it: the box goes over the
        // modal window instead.
        const bool blocked = onScreen(modal) && modal != window && !modal->isAncestorOf(window);
        if (!blocked)
            return inFrontOf(window);
    }
    if (onScreen(modal))
        return inFrontOf(modal);
    if (QWidget *active = QApplication::activeWindow(); onScreen(active))
        return inFrontOf(active);
    return window;
}

Script::Script() : previous(g_script) { g_script = this; }
Script::~Script() { g_script = previous; }

QStringList Script::texts() const
{
    QStringList out;
    for (const auto &s : log)
        out << s.text;
    return out;
}

std::unique_ptr<QMessageBox> makeBox(const QString &caption, const QString &text, Icon icon, Buttons buttons,
                                     QWidget *owner)
{
    auto box = std::make_unique<QMessageBox>(owner);
    box->setWindowTitle(caption);
    box->setText(text);
    switch (icon) {
    case Icon::Information: box->setIcon(QMessageBox::Information); break;
    case Icon::Warning: box->setIcon(QMessageBox::Warning); break;
    case Icon::Error: box->setIcon(QMessageBox::Critical); break;
    case Icon::Question: box->setIcon(QMessageBox::Question); break;
    case Icon::None: break;
    }
    QMessageBox::StandardButtons sb;
    if (buttons & int(Button::Ok)) sb |= QMessageBox::Ok;
    if (buttons & int(Button::Yes)) sb |= QMessageBox::Yes;
    if (buttons & int(Button::No)) sb |= QMessageBox::No;
    if (buttons & int(Button::Cancel)) sb |= QMessageBox::Cancel;
    box->setStandardButtons(sb);
    if (auto *y = box->button(QMessageBox::Yes)) y->setText(QStringLiteral("Да"));
    if (auto *n = box->button(QMessageBox::No)) n->setText(QStringLiteral("Нет"));
    if (auto *c = box->button(QMessageBox::Cancel)) c->setText(QStringLiteral("Отмена"));
    if (buttons & int(Button::CopyPath))
        box->addButton(QStringLiteral("Копировать путь"), QMessageBox::ActionRole);
    // The box fixes its own size from its text as it shows, so its title
    // gets its room as a part of its layout: a strut as wide as the title
    // bar needs, across the bottom of the box.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        const QMargins m = grid->contentsMargins();
        const int width = windowstack::titleBarNeeds(caption) - m.left() - m.right();
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box;
}

Button show(const QString &caption, const QString &text, Icon icon, Buttons buttons, QWidget *parent)
{
    // A long step running beside the wait window asks on the GUI thread,
    // where message boxes live, and waits for the answer.
    if (qApp && QThread::currentThread() != qApp->thread()) {
        Button answer = Button::Ok;
        QMetaObject::invokeMethod(
            qApp, [&] { answer = show(caption, text, icon, buttons, nullptr); }, Qt::BlockingQueuedConnection);
        return answer;
    }
    QWidget *owner = ownerWindow(parent);
    if (g_script) {
        g_script->log.append(Shown{caption, text, icon, buttons, owner});
        if (!g_script->answers.empty()) {
            Button b = g_script->answers.front();
            g_script->answers.pop_front();
            return b;
        }
        return firstOffered(buttons);
    }
    const std::unique_ptr<QMessageBox> made = makeBox(caption, text, icon, buttons, owner);
    QMessageBox &box = *made;
    QPushButton *copyPath = nullptr;
    for (QAbstractButton *b : box.buttons())
        if (box.buttonRole(b) == QMessageBox::ActionRole)
            copyPath = qobject_cast<QPushButton *>(b);
    const int pressed = box.exec();
    if (copyPath && box.clickedButton() == copyPath)
        return Button::CopyPath;
    switch (pressed) {
    case QMessageBox::Yes: return Button::Yes;
    case QMessageBox::No: return Button::No;
    case QMessageBox::Cancel: return Button::Cancel;
    default: return (buttons & int(Button::Ok)) ? Button::Ok : Button::Cancel;
    }
}

void info(const QString &text, const QString &caption) { show(caption, text, Icon::Information); }
void warning(const QString &text, const QString &caption) { show(caption, text, Icon::Warning); }
void error(const QString &text, const QString &caption) { show(caption, text, Icon::Error); }
void plain(const QString &text) { show(QStringLiteral("Орвета:Домсчёт"), text, Icon::None); }

bool askYesNo(const QString &text, const QString &caption)
{
    return show(caption, text, Icon::Question, int(Button::Yes) | int(Button::No)) == Button::Yes;
}

Button askYesNoCancel(const QString &text, const QString &caption)
{
    return show(caption, text, Icon::Question, int(Button::Yes) | int(Button::No) | int(Button::Cancel));
}

} // namespace msg
