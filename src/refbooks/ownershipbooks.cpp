// How a flat is held: forms of ownership, deals, housing-stock types and the
// purposes of use of the housing stock.
#include "bookregistry.h"
#include "guardedlists.h"
#include "plainbook.h"

namespace refbooks {

QList<BookDescription> ownershipBooks()
{
    // The reports read the codes 1 (municipal) and 2 (privatised); a copy of
    // a form is refused in an archive database even to the administrator.
    BookDescription forms = codeNameBook(QStringLiteral("S_FORMASOBSTV"), QStringLiteral("Форма собственности"),
                                         Protection::Whole, DeleteCheck::None);
    forms.makeList = makeListOf<ArchiveAlwaysCopyList>();
    return {forms,
            codeNameBook(QStringLiteral("S_SDELKA"), QStringLiteral("Сделка"), Protection::Whole, DeleteCheck::None),
            codeNameBook(QStringLiteral("S_TIPGILFOND"), QStringLiteral("Тип жилфонда"), Protection::Whole,
                         DeleteCheck::None),
            codeNameBook(QStringLiteral("S_CELIISPJILFOND"), QStringLiteral("Цели использования жилфонда"),
                         Protection::None, DeleteCheck::None)};
}

} // namespace refbooks
