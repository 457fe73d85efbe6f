#pragma once
// The common shape of the small books: key, code and name, listed by
// "select * from <TABLE>" under the columns "Код" and "Наименование".
#include "bookdescription.h"

namespace refbooks {

inline BookDescription plainBook(const QString &table, const QString &caption,
                                 Protection protection = Protection::None,
                                 DeleteCheck check = DeleteCheck::None)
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
    // Nothing in these books keeps codes unique: a copy saves the same code.
    d.uniqueCode = false;
    return d;
}

} // namespace refbooks
