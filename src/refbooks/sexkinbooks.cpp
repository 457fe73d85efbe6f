// The sexes, the kinds of kinship and the kinds of identity document.
#include "bookregistry.h"
#include "guardedlists.h"
#include "plainbook.h"

namespace refbooks {

BookDescription sexesBook()
{
    // Keys 0 (man) and 1 (woman) word the certificates; only the
    // administrator changes the book.
    return codeNameBook(QStringLiteral("S_POL"), QStringLiteral("Пол"), Protection::Whole, DeleteCheck::None);
}

BookDescription kinshipsBook()
{
    return codeNameBook(QStringLiteral("S_RODSTVO"), QStringLiteral("Родство"), Protection::None, DeleteCheck::References);
}

BookDescription identityDocumentKindsBook()
{
    // The exchange files write the code as one digit: the kinds never change
    // from the program, not even in administrator setup mode.
    BookDescription d =
        codeNameBook(QStringLiteral("S_DOCUDLICHNOST"), QStringLiteral("Документы, удостоверяющие личность"),
                     Protection::None, DeleteCheck::None);
    d.makeList = makeListOf<ReadOnlyList>();
    return d;
}

QList<BookDescription> sexKinBooks()
{
    return {sexesBook(), kinshipsBook(), identityDocumentKindsBook()};
}

} // namespace refbooks
