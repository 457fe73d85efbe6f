#pragma once
// The account editor's passport-office menu ("Отчеты ПС", PopupMenuPS).
// Several of its items share their objectName with main-menu commands
// ("N110", "N23", "N123", "N124"): the menu runs its commands itself and
// registers nothing under those names.
#include <functional>

class QMenu;
class QWidget;

namespace passport {

// The menu: the nine certificates (N10 ... N18) for the account that
// `account` gives at the moment of the command, and the submenu
// "Бланки форм" (N20) of the ten blank forms.
QMenu *makePassportMenu(QWidget *owner, std::function<int()> account = {});

} // namespace passport
