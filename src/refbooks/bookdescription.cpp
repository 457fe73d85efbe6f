#include "bookdescription.h"

#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/currentperiod.h"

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
    const QString refusal = ArchiveChangeRefusal();
    if (refusal.isEmpty())
        return true;
    msg::show(QStringLiteral("Внимание"), refusal, msg::Icon::Warning, int(msg::Button::Ok), parent);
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
