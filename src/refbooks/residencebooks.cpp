// How a person lives at an address: reasons of leaving, surplus flags,
// residence types and second-home flags. The last three carry keys that the
// rest of the program relies on, so only the administrator changes them.
#include "bookregistry.h"
#include "plainbook.h"

namespace refbooks {

QList<BookDescription> residenceBooks()
{
    return {codeNameBook(QStringLiteral("S_PRUB"), QStringLiteral("Причина убытия"), Protection::None,
                         DeleteCheck::References),
            codeNameBook(QStringLiteral("S_PRIZL"), QStringLiteral("Признак на излишки"), Protection::Whole,
                         DeleteCheck::None),
            codeNameBook(QStringLiteral("S_TIPPROG"), QStringLiteral("Тип проживания"), Protection::Whole,
                         DeleteCheck::None),
            codeNameBook(QStringLiteral("S_PRVTORJIL"), QStringLiteral("Признак второго жилья"), Protection::Whole,
                         DeleteCheck::None)};
}

} // namespace refbooks
