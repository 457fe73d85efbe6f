#pragma once
// The window registry: how the menu and the windows reach one another's
// windows without knowing their classes.
//
// Every window of the program has one instance that lives until the program
// ends and is reached by its name: the reference list of settlements is
// "A_S_CITY", its editor "A_S_CITY_E", the account list "A_T_LS", the colour
// settings "ANastroiki". A subsystem registers each of its windows once, at
// start, with a factory; the instance is made on first use and kept:
//
//     windows::registerWindow("A_S_CITY", [](QWidget *parent) { return new CityList(parent); });
//
// A command that is no window (a batch, a report, an action on the databases)
// is registered as an action under the objectName of the menu item that runs
// it ("N186", "N161", ...):
//
//     windows::registerAction("N161", [] { dbadmin::archiveProgram(); });
//
// Callers then write `windows::open("A_S_CITY")` (a modal showing that returns
// when the window is closed), or take `windows::instance("A_T_PER_LS")` to set
// the fields the window expects before opening it. `isRegistered(name)` tells
// whether that part of the program is there at all: the main menu enables
// exactly the commands whose window or action is registered, and follows the
// registry as it grows (`notifier()` signals every change).
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace windows {

// Names that other parts of the shell register under and the menu looks for.
namespace names {
inline const char *const kProgramArchive = "N161";     // "Сохранить программу со всеми базами в архив"
inline const char *const kLogWindow = "AFormRichText"; // the shared log window
inline const char *const kColourSettings = "ANastroiki";
inline const char *const kUserSettings = "AUserNastroiki";
inline const char *const kCalculator = "sCalculator1";
} // namespace names

// A factory gets the main window as parent and must make a top-level window
// (a QDialog, or a widget with the Qt::Window flag).
using Factory = std::function<QWidget *(QWidget *parent)>;
using Action = std::function<void()>;

// Registers (or replaces) the factory of a window. A replaced window's old
// instance is deleted.
void registerWindow(const QString &name, Factory make);
// Registers (or replaces) a command that is not a window.
void registerAction(const QString &name, Action run);
// Forgets a name (and deletes the window's instance); used by tests.
void unregister(const QString &name);

bool isRegistered(const QString &name);
bool isWindow(const QString &name);
QStringList registeredNames();

// The parent of the instances made from now on: the main window.
void setDefaultParent(QWidget *parent);

// The window's one instance, made on first use; nullptr for an unknown name or
// an action.
QWidget *instance(const QString &name);
template <typename T> T *instanceAs(const QString &name) { return qobject_cast<T *>(instance(name)); }
// The instance if it was made already; never makes one.
QWidget *existingInstance(const QString &name);

// Shows the window modally and returns when it is closed, or runs the action.
// False when nothing is registered under the name.
bool open(const QString &name);

// Shows any window modally and waits until it is hidden: a dialog through its
// own exec(), any other widget application-modal with a local event loop.
void showModal(QWidget *w);

// Emits changed() after every registration and removal.
class Notifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};
Notifier *notifier();

} // namespace windows
