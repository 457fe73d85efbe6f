#pragma once
// The small books of codes and names whose codes repeat freely: a copy may
// keep the code of its original, and a delete looks for nothing by default.
#include "plainbooks.h"

namespace refbooks {

inline BookDescription codeNameBook(const QString &table, const QString &caption,
                                    Protection protection = Protection::None,
                                    DeleteCheck check = DeleteCheck::None)
{
    BookDescription d = plainBook(table, caption, protection, check);
    d.uniqueCode = false;
    return d;
}

} // namespace refbooks
