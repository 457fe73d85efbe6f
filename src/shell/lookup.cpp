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
    // Closed without a choice: the list is no longer open for choosing, so a
    // later opening from the menu browses instead of choosing on Enter.
    l->LookupMode = false;
    if (!l->Chosen)
        return std::nullopt;
    return Choice{l->ChosenNpp, l->ChosenName};
}

std::optional<AccountChoice> chooseHouseAccount(int house, int locateNpp, bool lockHouse)
{
    const QString name = QStringLiteral("A_T_LS");
    auto *chooser = dynamic_cast<HouseChooser *>(windows::instance(name));
    if (!chooser)
        return std::nullopt;
    chooser->presetHouse(house, lockHouse);
    const std::optional<Choice> c = choose(name, locateNpp);
    if (!c)
        return std::nullopt;
    return AccountChoice{c->npp, c->name, chooser->chosenFlat()};
}

} // namespace lookup
