// The plain books of services, kinds, banks and meter types, and the
// registration of every window of this part of the program.
#include "kindsetupwindow.h"
#include "meters.h"
#include "servicecodes.h"
#include "services.h"
#include "suppliers.h"
#include "refbooks/bookregistry.h"

#include <QLineEdit>

using namespace refbooks;

namespace housing {

namespace {

BookDescription systemBook(const QString &table, const QString &caption)
{
    BookDescription d;
    d.table = table;
    d.caption = caption;
    d.listQuery = QStringLiteral("select * from ") + table;
    d.columns = {{table.mid(2) + QStringLiteral("_ID"), QStringLiteral("Код")},
                 {table.mid(2) + QStringLiteral("_NAME"), QStringLiteral("Наименование"), 250}};
    d.protection = Protection::Whole;
    d.deleteCheck = DeleteCheck::None;
    return d;
}

} // namespace

BookDescription calcKindsBook()
{
    return systemBook(QStringLiteral("S_VIDNACH"), QStringLiteral("Вид начисления"));
}

BookDescription chargePurposesBook()
{
    return systemBook(QStringLiteral("S_ZACHTONACH"), QStringLiteral("За что начислено"));
}

BookDescription meterTypesBook()
{
    return systemBook(QStringLiteral("S_TIPSHETCHIK"), QStringLiteral("Тип счетчика"));
}

BookDescription banksBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_BANK");
    d.caption = QStringLiteral("Банки");
    d.listQuery = QStringLiteral("select * from S_BANK");
    d.columns = {{"BANK_NPP", "Код"}, {"BANK_NAME", "Краткое наименование", 200}, {"BANK_BIK", "БИК"}, {"BANK_KS", "К/С", 150}};
    // The texts are as long as their columns; the account is keyed to the БИК.
    d.fields = {editField("BANK_KS", "Корреспондентский счет", FieldKind::Text, fieldrules::Kind::CorrespondentAccount,
                          "BANK_BIK"),
                editField("BANK_BIK", "БИК", FieldKind::Text, fieldrules::Kind::Bik)};
    d.uniqueCode = false;
    return d;
}

BookDescription serviceCodesBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_USLUGS");
    d.caption = QStringLiteral("Услуга");
    d.listQuery = QStringLiteral(" select S_USLUGS.*, S_USLUG.USLUG_NAME from S_USLUGS "
                                 " left join S_USLUG on (USLUGS_USLUG_ID=USLUG_NPP) ");
    d.columns = {{"USLUGS_NAME", "Наименование", 250}, {"USLUGS_ID_GCJS", "Код по ГЦЖС"}, {"USLUG_NAME", "Правила расчета услуг", 200}};
    EditField centre{"USLUGS_ID_GCJS", "Код по ГЦЖС", FieldKind::Integer};
    EditField shortName{"USLUGS_NAME_SHORT", "Наименование для ЕПД", FieldKind::Text};
    EditField rule{"USLUGS_USLUG_ID", "Группа услуг", FieldKind::Lookup};
    rule.lookupTable = QStringLiteral("S_USLUG");
    EditField rate{"USLUGS_TARIFPOST", "Тариф для поставщика", FieldKind::Decimal};
    rate.rule = fieldrules::Kind::NonNegative;
    d.fields = {centre, shortName, rule, rate};
    d.protection = Protection::DeleteOnly;
    d.deleteCheck = DeleteCheck::None;
    d.uniqueCode = false; // the editor checks USLUGS_ID itself, -1 included
    d.makeList = [](QWidget *p, const BookDescription &desc) -> BookList * { return new ServiceCodeList(desc, p); };
    d.makeEditor = [](QWidget *p, const BookDescription &desc) -> BookEditor * { return new ServiceCodeEditor(desc, p); };
    return d;
}

void registerServiceWindows()
{
    for (const BookDescription &d : {servicesBook(), serviceCodesBook(), calcKindsBook(), chargePurposesBook(),
                                     banksBook(), meterTypesBook()})
        registerBook(d);
    registerKindSetupWindows();
    registerServiceMemberWindows();
    registerSupplierWindows();
    registerMeterWindows();
}

} // namespace housing
