/*
 * Builds one ordered list of the fields a selection can test and answers lookups on it. The
 * account's fields come from the account declaration and those of the other sides from a fixed
 * table; catalogueOf joins and numbers them. fieldCatalogue keeps the result for the life of the
 * program, and the lookups by column, caption and group return pointers into it. A field's kind
 * then decides which comparison operators it accepts.
 */
#include "selections/fieldcatalogue.h"

#include "platform/accountfields.h"

#include <QHash>

#include <optional>

namespace selections {

namespace {

using K = ValueKind;
using S = FieldSide;

// One row of the fixed table. The caption holds UTF-8 bytes and has to be decoded as such, while
// column and picker are plain Latin letters. The number is missing here because it follows from
// the position in the finished list.
struct CatalogueEntry {
    const char *caption;
    const char *column;
    K kind;
    const char *picker;
    S side;
};

// The fields of the other sides; the account's own come from its
// declaration (ACCOUNT_COLUMNS, the "select" notes).
// clang-format off
const CatalogueEntry kOtherSides[] = {
    {"Льгота", "LG_NPP", K::Reference, "A_S_LG", S::Benefit},
    {"ЦТП", "CTPS_NPP", K::Reference, "A_S_CTPS", S::Substation},
    {"Ввод", "VVODS_NPP", K::Reference, "A_S_VVODS", S::WaterInput},
    {"Фамилия жильца", "GILEC_NAMEF", K::Text, "", S::Resident},
    {"Имя жильца", "GILEC_NAMEI", K::Text, "", S::Resident},
    {"Отчество жильца", "GILEC_NAMEO", K::Text, "", S::Resident},
    {"Дата рождения жильца", "GILEC_DATAROG", K::Date, "", S::Resident},
    {"Пол жильца", "GILEC_POL_ID", K::Reference, "A_S_POL", S::Resident},
    {"Тип проживания жильца", "GILEC_TIPPROG_ID", K::Reference, "A_S_TIPPROG", S::Resident},
    {"Дата прибытия жильца", "GILEC_DATAPRIB", K::Date, "", S::Resident},
    {"Причина убытия жильца", "GILEC_PRUB_ID", K::Reference, "A_S_PRUB", S::Resident},
    {"Дата убытия жильца", "GILEC_DATAUB", K::Date, "", S::Resident},
    {"Родство жильца", "GILEC_RODSTVO_ID", K::Reference, "A_S_RODSTVO", S::Resident},
    {"Собственник жильца", "GILEC_PRVLAD", K::YesNo, "", S::Resident},
    {"Страх. номер жильца", "GILEC_NOMERPENSSTRAX", K::Text, "", S::Resident},
    {"Признак излишек жильца", "GILEC_PRIZL_ID", K::Reference, "A_S_PRIZL", S::Resident},
    {"Доля жильца", "GILEC_DOLI_ID", K::Reference, "A_T_DOLI", S::Resident},
    {"Документ уд. лич. жильца", "GILEC_DOCUDLICHNOST_ID", K::Reference, "A_S_DOCUDLICHNOST", S::Resident},
    {"Серия жильца", "GILEC_DOCUDLICHNOST_SER", K::Text, "", S::Resident},
    {"Номер жильца", "GILEC_DOCUDLICHNOST_NOMER", K::Text, "", S::Resident},
    {"Дата выдачи жильца", "GILEC_DOCUDLICHNOST_DATE", K::Date, "", S::Resident},
    {"Кем выдан жильца", "GILEC_DOCUDLICHNOST_KEM", K::Text, "", S::Resident},
    {"Дата членства в ТСЖ жильца", "GILEC_TSJB_DATE", K::Date, "", S::Resident},
    {"Место рождения жильца", "GILEC_MESTOROJ", K::Text, "", S::Resident},
    {"Откуда прибыл жильца", "GILEC_OTKUDA", K::Text, "", S::Resident},
    {"Гражданство жильца", "GILEC_GRAJDANSTVO_ID", K::Reference, "A_S_GRAJDANSTVO", S::Resident},
    {"Военный учет жильца", "GILEC_VOEN_ID", K::Reference, "A_S_VOEN", S::Resident},
    {"Куда выбыл жильца", "GILEC_KUDA", K::Text, "", S::Resident},
    {"Дата прописки жильца", "GILEC_DATAPROPIS", K::Date, "", S::Resident},
    {"Жилец в архиве", "GILEC_ARHIVE", K::YesNo, "", S::Resident},
    {"Группа услуг", "KOPLATE_USLUG_NPP", K::Reference, "A_S_USLUG", S::AmountsDue},
    {"Услуга по ГЦЖС", "KOPLATE_USLUGS_ID", K::Reference, "A_S_USLUGS", S::AmountsDue},
    {"К оплате по услуге", "KOPLATE_SUMM_USLUG", K::Fraction, "", S::AmountsDue},
    {"Месяц", "KOPLATE_SETTINGS_MONTH", K::Reference, "A_S_MONTH", S::AmountsDue},
    {"Год", "KOPLATE_SETTINGS_YEAR", K::Integer, "", S::AmountsDue},
    {"Начислена льгота", "KOPLATE_LGPOTERIFULL", K::Fraction, "", S::AmountsDue},
    {"Поставщик", "KOPLATE_POSTAVSHIKS_ID", K::Reference, "A_S_POSTAVSHIKS", S::AmountsDue},
};
// clang-format on

// The groups of the editor, each with the side it shows (the first: every field).
struct Group {
    const char *name;
    std::optional<FieldSide> side;
};
// The position in this array is the group number shared by fieldGroups and fieldsOfGroup: entry 5
// is both the sixth name shown and the filter for Resident fields. Reordering the rows changes
// what a given number means.
const Group kGroups[] = {
    {"все характеристики", std::nullopt},
    {"характеристики лицевого счета", FieldSide::Account},
    {"характеристики льгот", FieldSide::Benefit},
    {"характеристики ЦТП", FieldSide::Substation},
    {"характеристики Вводов", FieldSide::WaterInput},
    {"характеристики Жильцов", FieldSide::Resident},
    {"начиленные услуги", FieldSide::AmountsDue},
};

// Translates the kind word of the declaration. The match is exact, so an unknown or differently
// cased word falls back to Integer, which also settles the operators the field gets.
ValueKind kindOf(const accountfields::Field &f)
{
    static const QHash<QString, ValueKind> kinds{{QStringLiteral("text"), ValueKind::Text},
                                                 {QStringLiteral("integer"), ValueKind::Integer},
                                                 {QStringLiteral("fraction"), ValueKind::Fraction},
                                                 {QStringLiteral("date"), ValueKind::Date},
                                                 {QStringLiteral("yesno"), ValueKind::YesNo},
                                                 {QStringLiteral("reference"), ValueKind::Reference}};
    return kinds.value(f.selectKind, ValueKind::Integer);
}

} // namespace

// The order is fixed: the account key, the declared account fields in their Select order, then the
// table of the other sides as written. Lookups and groups keep this order.
QList<CatalogueField> catalogueOf(const QList<accountfields::Field> &declaration)
{
    QList<CatalogueField> out;
    // The account's key leads its fields.
    out.append({0, QStringLiteral("Код"), QStringLiteral("LS_NPP"), ValueKind::Integer, QString(), FieldSide::Account});
    for (const accountfields::Field *f : accountfields::inOrder(declaration, accountfields::Catalogue::Select)) {
        const ValueKind kind = kindOf(*f);
        // The declaration's book serves as the picker of reference fields alone; for other kinds
        // it is dropped.
        out.append({0, f->select.caption, f->name(), kind, kind == ValueKind::Reference ? f->book : QString(),
                    FieldSide::Account});
    }
    for (const CatalogueEntry &r : kOtherSides)
        out.append({0, QString::fromUtf8(r.caption), QString::fromLatin1(r.column), r.kind, QString::fromLatin1(r.picker),
                    r.side});
    // Numbers are given last, over the joined list, and run from 1 without gaps. With two declared
    // account fields the key gets 1, they get 2 and 3, and the first table row gets 4, so
    // inserting a field shifts the numbers of those after it.
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i].number = int(i + 1);
    return out;
}

const QList<CatalogueField> &fieldCatalogue()
{
    // Built on the first call and never changed afterwards, which keeps the handed-out pointers to
    // its elements valid. A copy made by a caller would not give that guarantee.
    static const QList<CatalogueField> fields = catalogueOf(accountfields::all());
    return fields;
}

// Compares exactly, including case, and returns null for an unknown column, so callers must test
// the result.
const CatalogueField *fieldByColumn(const QString &column)
{
    for (const CatalogueField &f : fieldCatalogue())
        if (f.column == column)
            return &f;
    return nullptr;
}

// Should two fields share a caption, the earlier one in the catalogue wins, and account fields
// stand before those of the other sides.
const CatalogueField *fieldByCaption(const QString &caption)
{
    for (const CatalogueField &f : fieldCatalogue())
        if (f.caption == caption)
            return &f;
    return nullptr;
}

const QStringList &fieldGroups()
{
    static const QStringList groups = [] {
        QStringList out;
        for (const Group &g : kGroups)
            out << QString::fromUtf8(g.name);
        return out;
    }();
    return groups;
}

// A group number outside the array, such as -1, gives an empty list. A group without a side lets
// all fields through.
QList<const CatalogueField *> fieldsOfGroup(int group)
{
    QList<const CatalogueField *> out;
    if (group < 0 || group >= int(std::size(kGroups)))
        return out;
    const std::optional<FieldSide> side = kGroups[group].side;
    for (const CatalogueField &f : fieldCatalogue())
        if (!side || f.side == *side)
            out << &f;
    return out;
}

// Text can be matched by pattern but not ordered, references only compared for equality, and
// yes/no fields only tested with "="; numbers and dates share the ordered list. The lists are
// static because operatorBySql returns pointers to their elements.
const QList<Operator> &operatorsFor(ValueKind kind)
{
    static const Operator eq{QStringLiteral("равно"), QStringLiteral("=")};
    static const Operator ne{QStringLiteral("не равно"), QStringLiteral("<>")};
    static const Operator gt{QStringLiteral("больше"), QStringLiteral(">")};
    static const Operator lt{QStringLiteral("меньше"), QStringLiteral("<")};
    static const Operator like{QStringLiteral("похоже"), QStringLiteral("LIKE")};
    static const QList<Operator> ordered{eq, ne, gt, lt};
    static const QList<Operator> text{eq, ne, like};
    static const QList<Operator> reference{eq, ne};
    static const QList<Operator> yesNo{eq};
    switch (kind) {
    case ValueKind::Text: return text;
    case ValueKind::Reference: return reference;
    case ValueKind::YesNo: return yesNo;
    case ValueKind::Integer:
    case ValueKind::Fraction:
    case ValueKind::Date: break;
    }
    return ordered;
}

// The kind limits the search: ">" is found for Date but gives null for Text, and "LIKE" is found
// for Text alone. The spelling must match exactly, so "like" finds nothing.
const Operator *operatorBySql(ValueKind kind, const QString &sql)
{
    for (const Operator &o : operatorsFor(kind))
        if (o.sql == sql)
            return &o;
    return nullptr;
}

// Derived from the catalogue, so a Resident row added to the table is recognised by
// isResidentColumn without a second list to maintain.
const QStringList &residentColumns()
{
    static const QStringList columns = [] {
        QStringList out;
        for (const CatalogueField &f : fieldCatalogue())
            if (f.side == FieldSide::Resident)
                out << f.column;
        return out;
    }();
    return columns;
}

bool isResidentColumn(const QString &column)
{
    return residentColumns().contains(column);
}

// Holds captions, unlike residentColumns, which holds column names; the two lists cannot be
// searched with the same key.
const QStringList &amountsDueCaptions()
{
    static const QStringList captions = [] {
        QStringList out;
        for (const CatalogueField &f : fieldCatalogue())
            if (f.amountsDue())
                out << f.caption;
        return out;
    }();
    return captions;
}

} // namespace selections
