#pragma once
// Windows opened from a modal window: a preview, a log, a card a scan opens.
//
// While a window is modal, every other top-level window is blocked: it takes
// no keys and no clicks, and a window manager may leave it behind the modal
// one. A window opened from the modal stack is therefore made a child of its
// topmost window: it comes in front of the stack and takes input while the
// stack stays open (and is modal itself when it is shown modally).
class QString;
class QWidget;

namespace windowstack {

// Makes the top-level window `w`, about to be shown, a child window of the
// topmost modal window. Nothing changes when no window is modal, when `w` is
// that window or already one of its children, or when `w` holds the modal
// window itself.
void adoptByModal(QWidget *w);

// adoptByModal, then shows `w` without modality, in front and active.
void showInFront(QWidget *w);

// What every top-level window gets as it is shown, so that the hand finds
// it where it expects it (the program's show rule calls it for each one):
// - a window opened for a field (a lookup list, see openBeside) opens
//   beside that field (placeBeside): under it, or above it where the screen
//   ends below, never over it;
// - any other dialog opens centred on the window it belongs to, at the same
//   place each time, wherever it was left or moved the time before;
// - either way the whole window stays on the screen, its frame included,
//   also when it took another size as it showed;
// - a window opened by a command (a log, a preview, a card, a message)
//   comes in front of the window that started it and takes the input,
//   also when that one is maximised. A window that never takes the focus
//   (the wait window, a tool strip) is left where it is.
void placeOnShow(QWidget *w);

// Centres `w` on the window it opens over, when that one is on screen: the
// window its opener named in the property "openedFrom" (a QPointer<QObject>:
// a list names itself for its card), else the active window, else the window of its parent.
void centreOnParent(QWidget *w);

// The next showings of `w` open beside `field` (nullptr: centred again).
// The field is held by a guarded pointer: a field gone since counts as none.
void openBeside(QWidget *w, QWidget *field);
// The field `w` opens beside; nullptr when none or no longer on screen.
QWidget *besideField(QWidget *w);
// Places `w` beside `field` as placeOnShow does: under the field, its left
// edge at the field's, where the whole window fits there; else above it;
// else on the side with more room, made as tall as that room (never lower
// than its least height). Never over the field, always on the screen.
void placeBeside(QWidget *w, QWidget *field);
// Moves `w` so that its frame lies on its screen's free area.
void keepOnScreen(QWidget *w);

// The room a title bar keeps beside the title: the window's icon and its
// three buttons.
inline constexpr int kTitleBarRoom = 170;
// How wide a window's frame must be for its title bar to show `title`
// whole: the title in the program's font (the title bar draws with the
// system's, which is the program's) and kTitleBarRoom.
int titleBarNeeds(const QString &title);

} // namespace windowstack
