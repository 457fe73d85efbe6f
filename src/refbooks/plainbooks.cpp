#include "plainbooks.h"

namespace refbooks {

BookDescription plainBook(const QString &table, const QString &caption, Protection protection, DeleteCheck check)
{
    BookDescription d;
    d.table = table;
    d.caption = caption;
    d.listQuery = QStringLiteral("select * from ") + table;
    const QString stem = table.mid(2);
    d.columns = {{stem + QStringLiteral("_ID"), QStringLiteral("Код"), 122},
                 {stem + QStringLiteral("_NAME"), QStringLiteral("Наименование"), 340}};
    d.protection = protection;
    d.deleteCheck = check;
    return d;
}

void ProtectedFirstDeleteList::deleteRow()
{
    if (!protectedGuard(this))
        return;
    BookList::deleteRow();
}

} // namespace refbooks
