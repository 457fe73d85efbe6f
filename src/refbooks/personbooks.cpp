// Books of persons and organisations: citizenships, military registration,
// organisations, nationalities, regions and the kinds of people of the
// recalculation by certificates. Each is a plain book; the first five check
// references before a delete, the kinds of people are protected.
#include "bookregistry.h"
#include "plainbooks.h"

namespace refbooks {

QList<BookDescription> personBooks()
{
    BookDescription citizenships = plainBook(QStringLiteral("S_GRAJDANSTVO"), QStringLiteral("Гражданство"));
    useList<ArchiveFirstDeleteList>(citizenships);

    BookDescription military = plainBook(QStringLiteral("S_VOEN"), QStringLiteral("Воинский учет"));

    // Organisations are chosen by name, so they list in the order of names.
    BookDescription organisations = plainBook(QStringLiteral("S_ORGANIZ"), QStringLiteral("Организации"));
    organisations.listQuery = QStringLiteral("select * from S_ORGANIZ\nORDER BY ORGANIZ_NAME");
    BookDescription nationalities = plainBook(QStringLiteral("S_NACIONALNOST"), QStringLiteral("Национальность"));
    useList<ArchiveFirstDeleteList>(nationalities);

    BookDescription regions = plainBook(QStringLiteral("S_OBLAST"), QStringLiteral("Область"));
    useList<ArchiveFirstDeleteList>(regions);

    // The keys are compared with constants by the recalculation by
    // certificates: only an administrator may change them.
    BookDescription kinds = plainBook(QStringLiteral("S_LUDIPERTIP"), QStringLiteral("Тип людей для перерасчета"),
                                      Protection::Whole, DeleteCheck::None);

    return {citizenships, military, organisations, nationalities, regions, kinds};
}

} // namespace refbooks
