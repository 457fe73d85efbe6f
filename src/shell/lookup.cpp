#include "lookup.h"

#include "windowregistry.h"

#include <QWidget>

namespace lookup {

LookupList *list(const QString &windowName)
{
    return dynamic_cast<LookupList *>(windows::instance(windowName));
}

std::optional<Choice> choose(const QString &windowName, int locateNpp)
{
    LookupList *l = list(windowName);
    if (!l)
        return std::nullopt;
    l->Chosen = false;
    l->LookupMode = true;
    l->LocateNpp = locateNpp;
    windows::open(windowName);
    if (!l->Chosen)
        return std::nullopt;
    return Choice{l->ChosenNpp, l->ChosenName};
}

} // namespace lookup
