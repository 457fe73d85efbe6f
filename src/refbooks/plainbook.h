#pragma once
// The small books of codes and names whose codes repeat freely: a copy may
// keep the code of its original. Their delete check is the family's.
#include "plainbooks.h"

namespace refbooks {

inline BookDescription codeNameBook(const QString &table, const QString &caption,
                                    Protection protection = Protection::None)
{
    BookDescription d = plainBook(table, caption, protection);
    d.uniqueCode = false;
    return d;
}

} // namespace refbooks
