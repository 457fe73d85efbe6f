#pragma once
// The main menu: one table of every item (caption, objectName, what stands
// behind it, who provides it, visibility) from which the menu bar is built.
//
// A command opens its window, or runs its action, through the window registry
// (windowregistry.h) by the name in the table; a command whose window or
// action nobody has registered yet is shown disabled, and becomes enabled as
// soon as its subsystem registers it. The few commands the shell carries out
// itself (the splash, the payment-orders notice, the settings windows) work
// always. An item that runs no command is shown greyed.
#include <QString>
#include <vector>

class QMainWindow;
class QMenu;
class QMenuBar;
class QAction;

namespace mainmenu {

enum class Kind {
    Menu,      // a submenu (or a menu of the bar); its items follow one level deeper
    Separator,
    Window,    // opens the registered window `target` modally
    Command,   // runs the registered action `target`
    Builtin,   // carried out by the menu itself (`target` names which)
    Nothing,   // an item that does nothing when chosen
};

enum Flags { Hidden = 1, AdminOnly = 2 };

// What a window command does around the modal showing.
enum class Opening {
    Plain,
    WarnBeforePayments, // the warning about computing the charges first
    RefuseInArchive,    // refused in an archive database, whatever the administrator mode
    ClearAccountKey,    // the window's account key (property "<STEM>_NOMLS_ID") := 0 first
    AccountsWithDelete, // the account list with its delete item shown for this one opening
};

struct Item {
    int depth;            // 0: on the menu bar
    const char *caption;  // as the user sees it; "—" for a separator
    const char *name;     // objectName of the item
    Kind kind;
    const char *target = "";   // registry name of the window or action; Builtin: which
    const char *provider = ""; // folder of the subsystem that provides the target
    int flags = 0;
    Opening opening = Opening::Plain;
    const char *shortcut = "";
};

// The whole menu, in order.
const std::vector<Item> &items();

// Builds the menu bar of `main` from the table, registers the shell's own
// windows ("ANastroiki", "AUserNastroiki") and keeps the enabled state in step
// with the registry. Returns the menu "Специальное", hidden until the
// administrator chord shows it.
QMenu *build(QMainWindow *main);

// Enables exactly the commands whose window or action is registered.
void refresh(QMenuBar *bar);

// Carries out a command of the table as choosing it in the menu does.
void run(const Item &item);

// The item's objectName for the account list's delete item and the residents
// list's final-delete item, which the account-list command shows and hides.
inline const char *kAccountDeleteItem = "Ndelete";
inline const char *kResidentFinalDeleteItem = "NDeleteEnd";

} // namespace mainmenu
