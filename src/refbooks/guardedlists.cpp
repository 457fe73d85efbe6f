#include "guardedlists.h"

#include "platform/messages.h"
#include "shell/appcontext.h"

namespace refbooks {

namespace {
void refuseChange(QWidget *parent)
{
    msg::show(QStringLiteral("ВНИМАНИЕ"), QStringLiteral("Элементы этого справочника нельзя редактировать!"),
              msg::Icon::Warning, int(msg::Button::Ok), parent);
}
} // namespace

void ProtectionFirstList::copyRow()
{
    if (!protectedGuard(this))
        return;
    BookList::copyRow();
}

void ProtectionFirstList::deleteRow()
{
    if (!protectedGuard(this))
        return;
    BookList::deleteRow();
}

void ArchiveFirstDeleteList::deleteRow()
{
    if (!archiveGuard(this) || rowCount() == 0)
        return;
    BookList::deleteRow();
}

void EmptyFirstCopyList::copyRow()
{
    if (rowCount() == 0)
        return;
    BookList::copyRow();
}

void ArchiveAlwaysCopyList::copyRow()
{
    if (!protectedGuard(this) || rowCount() == 0)
        return;
    if (app().ArchiveMode) {
        msg::show(QStringLiteral("Внимание"), QStringLiteral("В архивной базе нельзя делать изменения"),
                  msg::Icon::Warning, int(msg::Button::Ok), this);
        return;
    }
    openEditor(currentKey(), false);
}

void ReadOnlyList::newRow()
{
    if (archiveGuard(this))
        refuseChange(this);
}

void ReadOnlyList::editRow()
{
    if (rowCount() != 0)
        refuseChange(this);
}

void ReadOnlyList::copyRow()
{
    newRow();
}

void ReadOnlyList::deleteRow()
{
    refuseChange(this);
}

} // namespace refbooks
