// The months book: one row per month whose key and code are both the month's
// stored number, 0 for January. Readers join on either, so only an
// administrator may change it.
#include "bookregistry.h"
#include "plainbooks.h"

namespace refbooks {

BookDescription monthsBook()
{
    BookDescription d = plainBook(QStringLiteral("S_MONTH"), QStringLiteral("Месяц"), Protection::Whole,
                                  DeleteCheck::None);
    d.columns = {{"MONTH_ID", "Код"}, {"MONTH_NAME", "Наименование"}};
    return d;
}

} // namespace refbooks
