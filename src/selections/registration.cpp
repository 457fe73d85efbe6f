/*
 * Enters the selection books, the mass change window and the report dialogs in the program's
 * registries, so that other code can open them by name.
 */
#include "selections/registration.h"

#include "refbooks/bookregistry.h"
#include "selections/fieldsets.h"
#include "selections/gcjsdialogs.h"
#include "selections/masschangewindow.h"
#include "selections/reportdialogs.h"
#include "selections/selectionwindows.h"
#include "shell/windowregistry.h"

namespace selections {

void registerWindows()
{
    refbooks::registerBook(conditionGroupsBook());
    refbooks::registerBook(selectionsBook());
    refbooks::registerBook(conditionsBook());
    // Only the factory is stored here: the dialog is built when the factory is called, with the
    // parent passed in then.
    windows::registerWindow(QStringLiteral("A_T_ZAMENALS"), [](QWidget *parent) -> QWidget * {
        auto *w = new MassChangeWindow(parent);
        w->setWindowFlag(Qt::Window);
        return w;
    });
    // The report dialogs; "ASvodKoplateVibor" replaces the period choice of
    // "Удалить месяц" registered before.
    registerReportDialogs();
    registerFieldSetDialogs();
    registerGcjsDialogs();
}

} // namespace selections
