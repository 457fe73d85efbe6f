// The characteristics of a house (T_ADRES_HARAKTER), docked into the house
// editor's page "Характеристики" and filtered by the house. No protection,
// no required field, no reference check: only the archive guard refuses.
#include "bookregistry.h"

namespace refbooks {

BookDescription addressCharacteristicsBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_ADRES_HARAKTER");
    d.caption = QStringLiteral("Характеристики адреса");
    d.listQuery = QStringList{QStringLiteral("select "),
                              QStringLiteral("T_ADRES_HARAKTER.*,S_HARAKTERS.HARAKTERS_NAME"),
                              QStringLiteral("from "),
                              QStringLiteral("T_ADRES_HARAKTER"),
                              QStringLiteral("left join T_ADRES"),
                              QStringLiteral("on (ADRES_HARAKTER_ADRES_ID=ADRES_NPP)"),
                              QStringLiteral("left join S_HARAKTERS on (ADRES_HARAKTER_HARACTERS_ID=HARAKTERS_NPP)")}
                      .join(QLatin1Char('\n'));
    d.columns = {{"HARAKTERS_NAME", "Характеристика", 250}, {"ADRES_HARAKTER_SUMMA", "Значение", 120}};
    d.hasCode = false;
    d.hasName = false;
    d.deleteCheck = DeleteCheck::None;
    d.parentKeyColumn = QStringLiteral("ADRES_HARAKTER_ADRES_ID");
    // The server takes the characteristic under a name without the S.
    d.procParams.insert(QStringLiteral("ADRES_HARAKTER_HARACTERS_ID"), QStringLiteral("ADRES_HARAKTER_HARACTER_ID"));
    EditField characteristic{"ADRES_HARAKTER_HARACTERS_ID", "Характеристика", FieldKind::Lookup};
    characteristic.lookupTable = QStringLiteral("S_HARAKTERS");
    d.fields = {{"ADRES_HARAKTER_SUMMA", "Значение характеристики", FieldKind::Decimal}, characteristic};
    return d;
}

} // namespace refbooks
