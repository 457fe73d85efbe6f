#include "bookdescription.h"

#include "platform/messages.h"
#include "shell/appcontext.h"

namespace refbooks {

BookDescription completed(BookDescription d)
{
    d.table = d.table.trimmed().toUpper();
    if (d.nameColumn.isEmpty() && d.hasName)
        d.nameColumn = d.stem() + QStringLiteral("_NAME");
    return d;
}

bool archiveGuard(QWidget *parent)
{
    if (app().AdminSetupMode || !app().ArchiveMode)
        return true;
    msg::show(QStringLiteral("Внимание"), QStringLiteral("В архивной базе нельзя делать изменения"), msg::Icon::Warning,
              int(msg::Button::Ok), parent);
    return false;
}

bool protectedGuard(QWidget *parent)
{
    if (app().AdminSetupMode)
        return true;
    msg::show(QStringLiteral("ВНИМАНИЕ"),
              QStringLiteral("Элементы этого справочника нельзя редактировать!\n") + adminModeHint(),
              msg::Icon::Warning, int(msg::Button::Ok), parent);
    return false;
}

} // namespace refbooks
