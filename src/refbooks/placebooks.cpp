// Books of countries, districts of a country, reasons of document
// replacement and of registration, marital status and certificate kinds.
// All are plain books; they differ in the order of the tests of a delete
// and in the certificate kinds, which only an administrator may delete.
#include "bookregistry.h"
#include "plainbooks.h"

namespace refbooks {

QList<BookDescription> placeBooks()
{
    BookDescription countries = plainBook(QStringLiteral("S_GOSUD"), QStringLiteral("Государство"));
    useList<ArchiveFirstDeleteList>(countries);
    BookDescription districts = plainBook(QStringLiteral("S_RAIONGOS"), QStringLiteral("Район страны"));
    useList<ArchiveFirstDeleteList>(districts);
    BookDescription replacementReasons =
        plainBook(QStringLiteral("S_PRICHINAZAMENI"), QStringLiteral("Причина замены документа"));
    useList<ArchiveFirstDeleteList>(replacementReasons);
    // These two look for rows first: on an empty list their delete does nothing.
    BookDescription registrationReasons =
        plainBook(QStringLiteral("S_PRICHINAREG"), QStringLiteral("Причина регистрации"));
    BookDescription maritalStatus = plainBook(QStringLiteral("S_SEMPOL"), QStringLiteral("Семейное положение"));

    // Certificates keep a kind's code; anyone may add or rename a kind, only
    // an administrator may remove one, and the refusal comes before anything else.
    BookDescription certificateKinds = plainBook(QStringLiteral("S_SPRAVKI_TYPE"), QStringLiteral("Тип справки"),
                                                 Protection::DeleteOnly, DeleteCheck::None);
    useList<ProtectedFirstDeleteList>(certificateKinds);

    return {countries, districts, replacementReasons, registrationReasons, maritalStatus, certificateKinds};
}

} // namespace refbooks
