#pragma once
// The account editor's passport-office menu ("Отчеты ПС", PopupMenuPS).
// Several of its items share their objectName with main-menu commands
// ("N110", "N23", "N123", "N124"): the menu runs its commands itself and
// registers nothing under those names.
class QMenu;
class QWidget;

namespace passport {

// The menu with its submenu "Бланки форм" (N20) of the ten blank forms.
QMenu *makePassportMenu(QWidget *owner);

} // namespace passport
