#pragma once
// The small books of codes and names whose codes repeat freely: a copy may
// keep the code of its original. The delete check is every book's default
// unless the caller names one.
#include "plainbooks.h"

namespace refbooks {

inline BookDescription codeNameBook(const QString &table, const QString &caption,
                                    Protection protection = Protection::None,
                                    DeleteCheck check = BookDescription::defaultDeleteCheck)
{
    BookDescription d = plainBook(table, caption, protection, check);
    d.uniqueCode = false;
    return d;
}

} // namespace refbooks
