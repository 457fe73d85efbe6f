#pragma once
// What every data window does the same way: the set-up of a list grid, the
// first focus, the snapshot of the input values behind the change mark " *",
// the check of a typed date, the clearing for a new row, the blank display of
// empty dates, the caption after a save, the keys of lookup fields, the
// colour roles of inputs and the Enter walk between fields.
//
// The services walk a window's widgets in the order they were created. They
// know the widget kinds by role:
//   - plain text inputs: QLineEdit (not the inner edit of a spin or combo box);
//   - a date that may stay blank: BlankDateEdit;
//   - the name of a reference: LookupEdit named "<STEM>_NAME", paired with a
//     hidden QSpinBox "<PREFIX>_<STEM>_ID" that holds the key (-1 = none);
//   - numbers: NumberEdit (numberedit.h), typed with a comma or a point;
//     hidden keys and counters the program keeps: QSpinBox; choices: QComboBox, QCheckBox,
//     QRadioButton, QListWidget; rich text: QTextEdit; memos (QPlainTextEdit)
//     take no part in the snapshot.
#include <QColor>
#include <QString>

class BlankDateEdit;
class LookupEdit;
class NumberEdit;
class QKeyEvent;
class QScrollArea;
class QSpinBox;
class QTableView;
class QWidget;

namespace forms {

// The input's colour role is kept in its "Tag" property, as the window's
// designer set it: 0 main, 1 important, 2 secondary, 3 passport.
enum ColourRole { MainRole = 0, ImportantRole = 1, SecondaryRole = 2, PassportRole = 3 };
void setColourRole(QWidget *input, int role);
int colourRole(const QWidget *input); // -1 when none is set
// The colour of a role from the settings the main window read; an invalid
// colour for any other value.
QColor roleColour(int role);
// Paints the input's background in its role's colour (no role: unchanged).
void applyColourRole(QWidget *input);

// A list grid: read-only, titles, lines, no row indicator, resizable columns
// fitted to the width, sorting by clicking titles, incremental search by
// typing, the current row highlighted. The selection behaviour the window set
// (rows or cells, one or many) stays.
// Columns whose title is still an internal name ("GILEC_NPP": no title was
// given) are hidden, now and after every reload.
void setupGrid(QTableView *grid);
void hideUntitledColumns(QTableView *grid);
// Every title of the grid reads whole, now and after every reload, new title
// or resize: a section is at least as wide as the longest word of its title
// (a two-level title "upper\nlower": as its widest level, which stays on its
// line), and the header as tall as its tallest title wrapped in its section.
// setupGrid keeps to it; a grid set up otherwise calls it itself.
void keepTitlesWhole(QTableView *grid);
// "LS_NOMLS", "GILEC_NPP": a column, table or field name, not a text for users.
bool isInternalName(const QString &title);

// Every tab widget on its first page; then the first enabled text, number or
// date input gets the focus.
void focusFirstEdit(QWidget *form);

// All input values as one upper-cased text, compared only with another
// snapshot of the same window.
QString formValuesSnapshot(const QWidget *form);

// True for an acceptable date text: the blank mask, or a complete real date
// from 01.01.1900 on. Anything else says so (caption "Внимание"), naming the
// field by `caption` and what was typed (wrongDateText), and gives false.
bool checkDateText(const QString &text, const QString &caption = {});
// "Вы неверно указали дату в поле "<caption>": "<text>"" ("Вы неверно
// указали дату!!! " where no field is named).
QString wrongDateText(const QString &caption, const QString &text);

// Empties the window for a new row: texts, numbers blank (a code "..._ID"
// -1), spin boxes 0 (lower bound 0),
// reference keys "..._ID" -1, dates blank, checks off, combo boxes without a
// choice, the "NPP" label reads "Код", inputs coloured by their role.
void clearFormForNew(QWidget *form);

// Blank date edits show the blank mask.
void showBlankDates(QWidget *form);

// Mode suffixes and the change mark of an edit window's caption.
extern const QString newSuffix;     // " (новый)"
extern const QString editSuffix;    // " (изменить)"
extern const QString changeMark;    // " *"
// The caption after a successful save: without mark and suffix, then " (изменить)".
QString editModeCaption(const QString &caption);
// The caption on show: the opener's caption with " (новый)" for a new row
// (editNpp == -1) or a copy (editMode false), else " (изменить)".
QString showCaption(const QString &callerCaption, int editNpp, bool editMode);
bool captionIsEdit(const QString &caption);  // ends with " (изменить)" (marked or not)
bool captionIsNew(const QString &caption);   // ends with " (новый)" (marked or not)
bool captionMarked(const QString &caption);  // ends with "*"

// The keys of a lookup field "<STEM>_NAME": Delete empties it and sets the
// paired key "..._<STEM>_ID" (or "<STEM>_ID" itself) to -1; F4 presses its button. The key is not
// consumed.
void lookupComboKeyDown(QWidget *form, QWidget *sender, int key);

// The hidden key edit of a reference field: "<PREFIX>_<STEM>_ID", -1 for none.
QSpinBox *makeKeyEdit(QWidget *parent, const QString &name);
// A reference field: the hidden key "<PREFIX>_<STEM>_ID" and the read-only
// name "<STEM>_NAME" whose button (or F4) opens the lookup list.
struct LookupPair {
    QSpinBox *key;
    LookupEdit *name;
};
LookupPair makeLookupPair(QWidget *parent, const QString &keyName, const QString &nameName);

// Finds `text` (any case) in the grid's cells, from the row after the current
// one and round again from the top; makes the found row current. The row
// found, or -1.
int findInGrid(QTableView *grid, const QString &text);

// Every number field of the window whose typed text is refused (a second
// separator, a letter, too many decimals, out of range): the first one shows
// its message, is brought into view (its page made current) and takes the
// focus. True when every number is acceptable. Saves call it first.
bool checkNumbers(QWidget *form);
// The same for the date fields: the first whose text is no acceptable date
// (checkDateText) says so, is brought into view and takes the focus, its
// text kept as typed. Saves call it with checkNumbers, so that a mistyped
// date is never written as the last good one or as a blank.
bool checkDates(QWidget *form);
bool checkDate(BlankDateEdit *edit);
// Makes the pages holding `w` current and scrolls every scrolling page
// around it to it, so that it can be seen and focused.
void revealInput(QWidget *w);

// The rules every window of the program follows with mouse and screen,
// installed once on the application (the program's start and the editors'
// constructors call it; more calls do nothing):
//   - the mouse wheel changes a number, date or choice only while it has the
//     focus; over any other field it scrolls the form under it;
//   - a change by the wheel marks an edit window changed, as a key does;
//   - every top-level window, when shown, fits the available screen: never
//     larger, never beyond its edges;
//   - a shown window is as wide as its title needs (widenForTitle).
void installInputRules();
// Keeps a window within the screen's available area (size and position).
void fitToScreen(QWidget *window);
// Widens a window whose title bar would cut its title: the title with the
// bar's icon and buttons beside it (windowstack::titleBarNeeds), as far as
// the screen allows. A narrower window keeps its width otherwise.
void widenForTitle(QWidget *window);
// Makes every line edit of the window `form` at least as wide as the value
// it shows, up to kWidestFieldForValue (a longer value shows its start and
// scrolls), and never narrower than the window made it. Edit windows call it
// once their row is shown.
inline constexpr int kWidestFieldForValue = 480;
void fitFieldsToValues(QWidget *form);
// A scroll area without a frame holding `content` (resized to its width), for
// a long card: the caller puts the area where the content would stand, so
// that the buttons outside it stay in view.
QScrollArea *scrollingPage(QWidget *content);

// Enter and Shift+Enter in a window: a date edit whose text checkDateText
// refuses keeps the focus, and so does a number field whose text is refused; a memo keeps its Enter; otherwise the focus moves
// to the next (previous) edit, combo box, list, check box, button or radio
// button, and an edit's text is selected. True when the event was Enter.
bool handleEnterKey(QWidget *form, QKeyEvent *e);

} // namespace forms
