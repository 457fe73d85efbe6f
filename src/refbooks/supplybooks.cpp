// Heating substations and utility inputs of houses, each run by a supplier.
// Houses name them in T_CTPT / T_VVODT, which the delete check finds.
#include "bookregistry.h"

namespace refbooks {

namespace {

BookDescription supplyPointBook(const QString &stem, const QString &caption, QList<GridColumn> columns,
                                const QString &supplierLabel)
{
    BookDescription d;
    d.table = QStringLiteral("S_") + stem;
    d.caption = caption;
    d.listQuery = QStringLiteral("select %1_ID, %1_NAME, %1_NPP,  %1_POSTAVSHIKS_ID, POSTAVSHIKS_NAME \n"
                                 "from S_%1\n"
                                 "left join S_POSTAVSHIKS on (%1_POSTAVSHIKS_ID=POSTAVSHIKS_NPP)")
                      .arg(stem);
    d.columns = columns;
    d.uniqueCode = false;
    // The suppliers' list belongs to the housing windows; until it is
    // registered the button has nothing to open.
    EditField supplier{stem + QStringLiteral("_POSTAVSHIKS_ID"), supplierLabel, FieldKind::Lookup};
    supplier.lookupTable = QStringLiteral("S_POSTAVSHIKS");
    d.fields = {supplier, {stem + QStringLiteral("_NOMER"), QStringLiteral("Номер")}};
    return d;
}

} // namespace

QList<BookDescription> supplyBooks()
{
    return {supplyPointBook(QStringLiteral("CTPS"), QStringLiteral("ЦТП"),
                            {{"CTPS_ID", "Код"}, {"CTPS_NAME", "ЦТП|наименование", 177},
                             {"POSTAVSHIKS_NAME", "ЦТП|организация", 165}},
                            QStringLiteral("Поставщик")),
            supplyPointBook(QStringLiteral("VVODS"), QStringLiteral("Информация по вводам"),
                            {{"VVODS_ID", "Код"}, {"VVODS_NAME", "Наименование", 177},
                             {"POSTAVSHIKS_NAME", "Поставщик", 158}},
                            QStringLiteral("Организация"))};
}

} // namespace refbooks
