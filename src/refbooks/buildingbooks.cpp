// What a house is like: floor types, wear and zones (for the charges, so
// protected), building materials and the characteristics of a house.
#include "bookregistry.h"
#include "guardedlists.h"
#include "plainbook.h"

namespace refbooks {

QList<BookDescription> buildingBooks()
{
    // Houses name a material twice (walls and roof) and keep values per
    // characteristic: both are checked before a delete.
    BookDescription materials = codeNameBook(QStringLiteral("S_MATERIAL"), QStringLiteral("Материалы"), Protection::None,
                                          DeleteCheck::References);
    materials.makeList = makeListOf<ArchiveFirstDeleteList>();
    BookDescription characteristics = codeNameBook(QStringLiteral("S_HARAKTERS"), QStringLiteral("Характеристики"),
                                                Protection::None, DeleteCheck::References);
    characteristics.makeList = makeListOf<ArchiveFirstDeleteList>();
    return {
        codeNameBook(QStringLiteral("S_ETAJNOST"), QStringLiteral("Тип этажа"), Protection::Whole, DeleteCheck::None),
        codeNameBook(QStringLiteral("S_IZNOS"), QStringLiteral("Износ"), Protection::Whole, DeleteCheck::None),
        codeNameBook(QStringLiteral("S_ZONA"), QStringLiteral("Зона"), Protection::Whole, DeleteCheck::None), materials,
        characteristics};
}

} // namespace refbooks
