#include "selections/registration.h"

#include "refbooks/bookregistry.h"
#include "selections/masschangewindow.h"
#include "selections/selectionwindows.h"
#include "shell/windowregistry.h"

namespace selections {

void registerWindows()
{
    refbooks::registerBook(conditionGroupsBook());
    refbooks::registerBook(selectionsBook());
    refbooks::registerBook(conditionsBook());
    windows::registerWindow(QStringLiteral("A_T_ZAMENALS"), [](QWidget *parent) -> QWidget * {
        auto *w = new MassChangeWindow(parent);
        w->setWindowFlag(Qt::Window);
        return w;
    });
}

} // namespace selections
