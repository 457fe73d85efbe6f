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

} // namespace windowstack
