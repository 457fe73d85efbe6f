#pragma once
// A window as a user sees it on a laptop screen of 1366×768: what of it
// cannot be reached or does not read whole. The screen-fit tests share the
// one checker, so that a window opened the way the program opens it is held
// to the same rules as every window of the registry.
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace testsupport {

// The laptop screen the checks stand on.
inline const QSize kLaptopScreen(1366, 768);

// Makes the offscreen platform show one screen of kLaptopScreen; called in a
// test's main before the application is made. `configFolder` holds the
// screen's description and must outlive the application.
bool useLaptopScreen(const QString &configFolder);

// What is wrong with the window `w` as it stands, one line a fault, each
// starting with `name`:
//  - the window leaves the screen, or its minimum size is larger than it;
//  - a button, tool button, check box or radio button is cut by its parents
//    (a scrolling page scrolls up and down, never sideways);
//  - a scrolling page shows a horizontal scroll bar;
//  - a push button's caption or a list's chosen item is cut, a lookup field
//    shows the end of its text or has no hint with the whole of it;
//  - a grid title shows the two-level bar or an internal column name, or a
//    line of a title does not fit its section as the header draws it;
//  - a label shows an internal name;
//  - two buttons (push buttons, tool buttons, check boxes, radio buttons)
//    lie over each other;
//  - a field (a line edit, a list, a spin box) leaves less room for its text
//    than kFieldChars characters, or than its longest value allows when
//    that is shorter;
//  - a grid holds rows it neither shows nor scrolls to.
// `controlsRead`, when given, counts the controls looked at.
QStringList screenProblems(const QString &name, QWidget *w, int *controlsRead = nullptr);

// What of the texts of the window `w` as it stands is cut, one line a fault,
// each starting with `name`:
//  - its title does not fit its title bar beside the bar's icon and buttons;
//  - a label's, a button's, a check box's or a radio button's text is wider
//    than the control;
//  - a tab's caption does not fit its tab bar, or the bar scrolls;
//  - a line edit does not show its value whole.
QStringList cutTexts(const QString &name, QWidget *w);

// The least room a field leaves for its text, in digits: a date's
// digits, a sum of thousands with its kopecks, the start of a name.
inline constexpr int kFieldChars = 8;

// The room for the text inside a field as it draws it: inside its frame,
// its text margins and the icons of its actions.
int textRoom(const QWidget *field);

// The room a title bar keeps beside the title: the window's icon and its
// three buttons.
inline constexpr int kTitleBarRoom = 170;

} // namespace testsupport
