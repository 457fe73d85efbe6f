#include "messages.h"

#include <QApplication>
#include <QMessageBox>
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
} // namespace

Script::Script() : previous(g_script) { g_script = this; }
Script::~Script() { g_script = previous; }

QStringList Script::texts() const
{
    QStringList out;
    for (const auto &s : log)
        out << s.text;
    return out;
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
    if (g_script) {
        g_script->log.append(Shown{caption, text, icon, buttons});
        if (!g_script->answers.empty()) {
            Button b = g_script->answers.front();
            g_script->answers.pop_front();
            return b;
        }
        return firstOffered(buttons);
    }
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: break;
    }
    QMessageBox::StandardButtons sb;
    if (buttons & int(Button::Ok)) sb |= QMessageBox::Ok;
    if (buttons & int(Button::Yes)) sb |= QMessageBox::Yes;
    if (buttons & int(Button::No)) sb |= QMessageBox::No;
    if (buttons & int(Button::Cancel)) sb |= QMessageBox::Cancel;
    box.setStandardButtons(sb);
    if (auto *y = box.button(QMessageBox::Yes)) y->setText(QStringLiteral("Да"));
    if (auto *n = box.button(QMessageBox::No)) n->setText(QStringLiteral("Нет"));
    if (auto *c = box.button(QMessageBox::Cancel)) c->setText(QStringLiteral("Отмена"));
    QPushButton *copyPath = nullptr;
    if (buttons & int(Button::CopyPath))
        copyPath = box.addButton(QStringLiteral("Копировать путь"), QMessageBox::ActionRole);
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
