#pragma once
// The one table of the fields a selection condition may name: its caption,
// its SQL column, the kind of its value, the list a reference value is picked
// from and the table the column lives in. The condition editor offers only
// these fields and operators, the condition builders write only these columns
// and operators into SQL, and the joins a selection needs follow from them.
#include "platform/accountfields.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace selections {

// The kind of a condition's value, as OTBORUSL_VIBOR stores it.
enum class ValueKind {
    Integer = 1,   // whole number (OTBORUSL_INTEGER)
    Text = 2,      // text (OTBORUSL_STRING)
    Reference = 3, // key of a reference row (OTBORUSL_SPR_VALUE, name in OTBORUSL_SPR_NAME)
    Fraction = 4,  // number with a fraction (OTBORUSL_DOUBLE)
    YesNo = 5,     // 0 "нет", 1 "да" (OTBORUSL_DANET)
    Date = 6,      // date (OTBORUSL_DATE)
};

// Where the column lives: the account itself, or a table the account-side
// query must join (benefits, heating substations, water inputs, residents),
// or the amounts due of the charges database.
enum class FieldSide { Account, Benefit, Substation, WaterInput, Resident, AmountsDue };

struct CatalogueField {
    int number = 0;        // 1, 2, ...: the catalogue's order
    QString caption;       // OTBORUSL_NAME, e.g. "Общая площадь л/с"
    QString column;        // OTBORUSL_FIELD, e.g. "LS_OP"
    ValueKind kind = ValueKind::Integer;
    QString picker;        // kind 3: the registry name of the list to choose from
    FieldSide side = FieldSide::Account;
    bool amountsDue() const { return side == FieldSide::AmountsDue; }
};

// An operator as the editor shows it and as it reaches SQL.
struct Operator {
    QString word; // OTBORUSL_ZNAK: "равно", "не равно", "больше", "меньше", "похоже"
    QString sql;  // OTBORUSL_ZNAKE: "=", "<>", ">", "<", "LIKE"
};

// The fields in catalogue order: the account's key, the account's fields as
// its declaration's "select" notes place them (ACCOUNT_COLUMNS of
// db/main/s03_accounts.sql), then the fields of benefits, heating
// substations, water inputs, residents and the amounts due.
const QList<CatalogueField> &fieldCatalogue();
// The same catalogue made from a declaration of the account's fields (a
// test's own).
QList<CatalogueField> catalogueOf(const QList<accountfields::Field> &declaration);
// By column (compared exactly) or by caption; nullptr when the catalogue has
// no such field.
const CatalogueField *fieldByColumn(const QString &column);
const CatalogueField *fieldByCaption(const QString &caption);

// The groups of the editor's "Группы характеристик", in order; group 0 holds
// every field, each other group the fields of one side.
const QStringList &fieldGroups();
// The fields of group `group` (an index into fieldGroups()), in catalogue order.
QList<const CatalogueField *> fieldsOfGroup(int group);

// The operators offered for a kind, in the editor's order.
const QList<Operator> &operatorsFor(ValueKind kind);
// The operator of `kind` whose SQL form is `sql` (exactly); nullptr when the
// kind has none such.
const Operator *operatorBySql(ValueKind kind, const QString &sql);

// The resident fields (the columns of T_GILEC), in catalogue order.
const QStringList &residentColumns();
bool isResidentColumn(const QString &column);
// The captions of the amounts-due fields, in catalogue order.
const QStringList &amountsDueCaptions();

} // namespace selections
