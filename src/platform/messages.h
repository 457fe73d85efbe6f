#pragma once
// Every message box and question of the program goes through here, so that a
// test can read what was shown and script the answers.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QStringList>
#include <functional>
#include <memory>
#include <deque>


class QMessageBox;

namespace msg {

enum class Icon { None, Information, Warning, Error, Question };

// CopyPath: "Копировать путь", offered where a message names a file the
// user will look for; the caller puts the path on the clipboard.
enum class Button { Ok = 1, Cancel = 2, Yes = 4, No = 8, CopyPath = 16 };
using Buttons = int; // or-ed Button values

struct Shown {
    QString caption;
    QString text;
    Icon icon = Icon::None;
    Buttons buttons = int(Button::Ok);
    QPointer<QWidget> owner; // the window the box opened over (ownerWindow)
};

// The window a box opens over, so that it comes in front of what the user
// is looking at, never behind it: the window the caller names, or one
// opened from it that stands in front of it (the log of a command, a card,
// the window that holds the input); with none named, or one that a modal
// window blocks, the modal window, else the active one.
QWidget *ownerWindow(QWidget *named);

// The one entry point: shows a box and returns the button pressed.
Button show(const QString &caption, const QString &text, Icon icon = Icon::None,
            Buttons buttons = int(Button::Ok), QWidget *parent = nullptr);

// The box show() opens, made but not yet shown: its buttons in Russian, and
// as wide as its title needs to read whole in its title bar (a message box
// sizes itself to its text alone). Tests look at it as the user would.
std::unique_ptr<QMessageBox> makeBox(const QString &caption, const QString &text, Icon icon, Buttons buttons,
                                     QWidget *owner);

// Shortcuts with the program's usual captions and icons.
void info(const QString &text, const QString &caption = QStringLiteral("Орвета:Кверант"));
void warning(const QString &text, const QString &caption = QStringLiteral("Внимание"));
void error(const QString &text, const QString &caption = QStringLiteral("Ошибка"));
// A plain message without an icon (what the old program called a simple message).
void plain(const QString &text);
// Yes/No question; true for Yes.
bool askYesNo(const QString &text, const QString &caption = QStringLiteral("Внимание"));
// Yes/No/Cancel question.
Button askYesNoCancel(const QString &text, const QString &caption = QStringLiteral("Внимание"));

// Test hook: while a script is installed nothing is shown on screen; each box
// is recorded and answered with the next scripted button (or the first button
// the box offers when the script has run out).
class Script {
public:
    Script();
    ~Script();
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    void answer(Button b) { answers.push_back(b); }
    const QList<Shown> &shown() const { return log; }
    QStringList texts() const;
    void clear() { log.clear(); answers.clear(); }

private:
    friend Button show(const QString &, const QString &, Icon, Buttons, QWidget *);
    std::deque<Button> answers;
    QList<Shown> log;
    Script *previous = nullptr;
};

} // namespace msg
