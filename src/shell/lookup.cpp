#include "lookup.h"

#include "windowregistry.h"
#include "platform/formwidgets.h"
#include "platform/windowstack.h"

#include <QApplication>

#include <QWidget>

namespace lookup {

LookupList *list(const QString &windowName)
{
    return dynamic_cast<LookupList *>(windows::instance(windowName));
}

QWidget *askingField(QWidget *field)
{
    if (field)
        return field;
    if (LookupEdit *asking = LookupEdit::asking())
        return asking;
    // A key (F4) or another field's own button: the field the user is in.
    QWidget *focus = QApplication::focusWidget();
    return focus && focus->window() == QApplication::activeWindow() && !focus->isWindow() ? focus : nullptr;
}

std::optional<Choice> choose(const QString &windowName, int locateNpp, QWidget *field)
{
    LookupList *l = list(windowName);
    if (!l)
        return std::nullopt;
    l->Chosen = false;
    l->LookupMode = true;
    l->LocateNpp = locateNpp;
    QWidget *window = windows::instance(windowName);
    // Opened for this field: beside it, wherever the list was the last time.
    windowstack::openBeside(window, askingField(field));
    windows::open(windowName);
    if (window)
        windowstack::openBeside(window, nullptr);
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
