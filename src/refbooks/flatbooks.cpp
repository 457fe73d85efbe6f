// The equipment and kind of a flat, its rooms and premises. All but the room
// types are for the administrator only; none checks references before a
// delete (the keys are the accounts' own business).
#include "bookregistry.h"
#include "guardedlists.h"
#include "plainbook.h"

namespace refbooks {

QList<BookDescription> flatBooks()
{
    BookDescription rooms =
        codeNameBook(QStringLiteral("S_TIPKOMNAT"), QStringLiteral("Тип комнаты"), Protection::None, DeleteCheck::None);
    rooms.makeList = makeListOf<EmptyFirstCopyList>();
    return {
        codeNameBook(QStringLiteral("S_GKOL"), QStringLiteral("Тип газовой колонки"), Protection::Whole,
                     DeleteCheck::None),
        codeNameBook(QStringLiteral("S_PLITA"), QStringLiteral("Тип плиты"), Protection::Whole, DeleteCheck::None),
        codeNameBook(QStringLiteral("S_SHEMAVODA"), QStringLiteral("Схема подключения воды"), Protection::Whole,
                     DeleteCheck::None),
        codeNameBook(QStringLiteral("S_TIPKW"), QStringLiteral("Тип квартиры"), Protection::Whole, DeleteCheck::None),
        rooms,
        codeNameBook(QStringLiteral("S_TIPZASELEN"), QStringLiteral("Тип заселения"), Protection::Whole,
                     DeleteCheck::None),
        codeNameBook(QStringLiteral("S_TIPZU"), QStringLiteral("Тип запирающего устройства"), Protection::Whole,
                     DeleteCheck::None),
        codeNameBook(QStringLiteral("S_VIDJILPOM"), QStringLiteral("Тип жилых помещений"), Protection::Whole,
                     DeleteCheck::None),
        codeNameBook(QStringLiteral("S_VIDJILCPECJIL"), QStringLiteral("Цели использования помещений"),
                     Protection::Whole, DeleteCheck::None)};
}

} // namespace refbooks
