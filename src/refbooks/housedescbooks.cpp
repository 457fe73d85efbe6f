// Books that describe an account's flat and house for the charge rules: the
// kind of contract, the type of house, where the flat lies, the ceiling
// height, the balcony and the television channels. All but the balconies are
// protected; none checks references before a delete. The contract kinds 4
// and 9 mark a share contract (seeded with the schema).
#include "bookregistry.h"
#include "plainbooks.h"

namespace refbooks {

QList<BookDescription> houseDescriptionBooks()
{
    auto book = [](const char *table, const char *caption, Protection p) {
        BookDescription d = plainBook(QLatin1String(table), QString::fromUtf8(caption), p, DeleteCheck::None);
        const QString stem = d.stem();
        d.columns = {{stem + QStringLiteral("_ID"), QStringLiteral("Код")},
                     {stem + QStringLiteral("_NAME"), QStringLiteral("Наименование")}};
        return d;
    };
    return {book("S_PRIVAT", "Вид сделки", Protection::Whole),
            book("S_TIPDOMA", "Тип дома", Protection::Whole),
            book("S_NADCHEMNAHODKW", "Расположение квартиры", Protection::Whole),
            book("S_VUSOTAPOTOLKA", "Высота потолков", Protection::Whole),
            book("S_BALKON", "Тип балкона", Protection::None),
            book("S_KOLVOKANALTV", "Каналы ТВ", Protection::Whole)};
}

} // namespace refbooks
