// The address books: settlement types, settlements, okrugs, street types and
// streets. None is protected; each checks references before a delete.
#include "bookregistry.h"

namespace refbooks {

BookDescription settlementTypesBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_TIPCITY");
    d.caption = QStringLiteral("Типы населенных пунктов");
    d.listQuery = QStringLiteral("select * from S_TIPCITY");
    d.columns = {{"TIPCITY_ID", "Код", 122}, {"TIPCITY_NAME", "Наименование", 340}};
    return d;
}

BookDescription settlementsBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_CITY");
    d.caption = QStringLiteral("Населенный пункт");
    d.listQuery = QStringLiteral("select CITY_ID, CITY_NAME, CITY_NPP,  CITY_TIPCITY_ID, TIPCITY_NAME \n"
                                 "from S_CITY\n"
                                 "left join S_TIPCITY on (CITY_TIPCITY_ID=TIPCITY_NPP)");
    d.columns = {{"CITY_ID", "Код"},
                 {"CITY_NAME", "Населенный пункт|наименование", 177},
                 {"TIPCITY_NAME", "Населенный пункт|тип", 158}};
    EditField type{"CITY_TIPCITY_ID", "Тип нас. пункта", FieldKind::Lookup};
    type.lookupTable = QStringLiteral("S_TIPCITY");
    EditField kind{"CITY_GORODSELO", "город/село, деревня", FieldKind::Choice};
    kind.items = {QStringLiteral("город"), QStringLiteral("село, деревня, аул, кишлак")};
    d.fields = {type, kind};
    return d;
}

BookDescription okrugsBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_OKRUG");
    d.caption = QStringLiteral("Округ");
    d.listQuery = QStringLiteral("select\nOKRUG_ID, OKRUG_NAME, OKRUG_NPP,  OKRUG_CITY_ID, CITY_NAME\nfrom\nS_OKRUG\n"
                                 "left join S_CITY on (OKRUG_CITY_ID=CITY_NPP)");
    d.columns = {{"OKRUG_ID", "Код"}, {"OKRUG_NAME", "Округ|наименование", 177}, {"CITY_NAME", "Округ|населенный пункт", 68}};
    EditField city{"OKRUG_CITY_ID", "Населенный пункт", FieldKind::Lookup};
    city.lookupTable = QStringLiteral("S_CITY");
    d.fields = {city};
    return d;
}

BookDescription districtsBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_RAION");
    d.caption = QStringLiteral("Район");
    d.listQuery = QStringLiteral("select\nRAION_ID, RAION_NAME, RAION_NPP,  RAION_CITY_ID, CITY_NAME\nfrom\nS_RAION\n"
                                 "left join S_CITY on (RAION_CITY_ID=CITY_NPP)");
    d.columns = {{"RAION_ID", "Код"}, {"RAION_NAME", "Район|наименование", 177}, {"CITY_NAME", "Район|населенный пункт", 69}};
    EditField city{"RAION_CITY_ID", "Населенный пункт", FieldKind::Lookup};
    city.lookupTable = QStringLiteral("S_CITY");
    EditField department{"RAION_GCJS_ID", "ГЦЖС", FieldKind::Lookup};
    department.lookupTable = QStringLiteral("S_GCJS");
    d.fields = {city,
                {"RAION_NUMDOG_GCJS", "Номер договора ГЦЖС"},
                {"RAION_DATEDOG_GCJS", "Дата договора ГЦЖС", FieldKind::Date},
                {"RAION_KODGCJS", "Код, присвоенный ГЦЖС", FieldKind::Integer},
                department};
    return d;
}

BookDescription departmentsBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_GCJS");
    d.caption = QStringLiteral("Отдел ГЦЖС");
    d.listQuery = QStringLiteral("select GCJS_NPP, GCJS_NAME from S_GCJS");
    d.columns = {{"GCJS_NAME", "Наименование", 340}};
    d.deleteCheck = DeleteCheck::AccountsThenReferences;
    d.fields = {{"GCJS_URADRES", "Юридический адрес"}, {"GCJS_FAKTADRES", "Фактический адрес"},
                {"GCJS_TELEPHONE", "Телефон"},
                textField("GCJS_INN", "ИНН", fieldrules::Kind::Inn),
                textField("GCJS_KPP", "КПП", fieldrules::Kind::Kpp),
                {"GCJS_DIRECTOR", "Директор"}};
    return d;
}

BookDescription streetTypesBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_TIPSTREET");
    d.caption = QStringLiteral("Тип улицы");
    d.listQuery = QStringLiteral("select * from S_TIPSTREET");
    d.columns = {{"TIPSTREET_ID", "Код", 122}, {"TIPSTREET_NAME", "Наименование", 340}};
    return d;
}

BookDescription streetsBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_STREET");
    d.caption = QStringLiteral("Улица");
    d.listQuery = QStringLiteral("select STREET_ID, STREET_NAME, STREET_NPP,  STREET_TIPSTREET_ID, TIPSTREET_NAME \n"
                                 "from S_STREET\n"
                                 "left join S_TIPSTREET on (STREET_TIPSTREET_ID=TIPSTREET_NPP)");
    d.columns = {{"STREET_ID", "Код"}, {"STREET_NAME", "Улица|наименование", 177}, {"TIPSTREET_NAME", "Улица|тип", 158}};
    EditField type{"STREET_TIPSTREET_ID", "Тип улицы", FieldKind::Lookup};
    type.lookupTable = QStringLiteral("S_TIPSTREET");
    d.fields = {type};
    return d;
}

} // namespace refbooks
