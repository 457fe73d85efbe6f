#pragma once
// Windows opened from a modal window: a preview, a log, a card a scan opens.
//
// While a window is modal, every other top-level window is blocked: it takes
// no keys and no clicks, and a window manager may leave it behind the modal
// one. A window opened from the modal stack is therefore made a child of its
// topmost window: it comes in front of the stack and takes input while the
// stack stays open (and is modal itself when it is shown modally).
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
// - a dialog opens centred on the window it belongs to, at the same place
//   each time, wherever it was left or moved the time before;
// - a window opened by a command (a log, a preview, a card, a message)
//   comes in front of the window that started it and takes the input,
//   also when that one is maximised. A window that never takes the focus
//   (the wait window, a tool strip) is left where it is.
void placeOnShow(QWidget *w);

// Centres `w` on the window it opens over, when that one is on screen: the
// window its opener named in the property "openedFrom" (a QPointer<QObject>:
// a list names itself for its card), else the active window, else the window of its parent.
void centreOnParent(QWidget *w);

} // namespace windowstack
