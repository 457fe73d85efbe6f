#include "selections/fieldcatalogue.h"

namespace selections {

namespace {

using K = ValueKind;
using S = FieldSide;

struct CatalogueEntry {
    const char *caption;
    const char *column;
    K kind;
    const char *picker;
    S side;
};

// clang-format off
const CatalogueEntry kCatalogueEntries[] = {
    {"Код", "LS_NPP", K::Integer, "", S::Account},
    {"Номер л/с", "LS_NOMLS", K::Text, "", S::Account},
    // Payer codes are kept as text ("77-1").
    {"Код плательщика", "LS_KODPAY", K::Text, "", S::Account},
    {"Адрес дома", "LS_ADRES_ID", K::Reference, "A_T_ADRES", S::Account},
    {"Подъезд цифра", "LS_PD_CIFRA", K::Integer, "", S::Account},
    {"Подъезд буква", "LS_PD_BUKVA", K::Text, "", S::Account},
    {"Квартира цифра", "LS_KW_CIFRA", K::Integer, "", S::Account},
    {"Квартира буква", "LS_KW_BUKVA", K::Text, "", S::Account},
    {"Этаж цифра", "LS_ETAG_CIFRA", K::Integer, "", S::Account},
    {"Этаж буква", "LS_ETAG_BUKVA", K::Text, "", S::Account},
    {"Телефон", "LS_TELEFON", K::Text, "", S::Account},
    {"Ордер", "LS_ORDER", K::Text, "", S::Account},
    {"Договор", "LS_DOGOVOR", K::Text, "", S::Account},
    {"Номер дела", "LS_NOMDEL", K::Text, "", S::Account},
    {"Страх. (№ полюса и дата)", "LS_STRAX", K::Text, "", S::Account},
    {"Дополнительная информация по л/с", "LS_MEMO", K::Text, "", S::Account},
    {"Балансовая стоимость", "LS_BALANSST", K::Fraction, "", S::Account},
    {"Фактическая стоимость квартиры за минусом износа", "LS_BALANSSTIS", K::Fraction, "", S::Account},
    {"Сумма паенакопления составляет", "LS_SUMMPAI", K::Fraction, "", S::Account},
    // The column holds the date the share was paid off: compared as a date.
    {"Пай выплачен полностью", "LS_DATEPAI", K::Date, "", S::Account},
    {"Общая площадь л/с", "LS_OP", K::Fraction, "", S::Account},
    {"Жилая площадь л/с", "LS_GP", K::Fraction, "", S::Account},
    {"Излишки площади л/с", "LS_IZLPL", K::Fraction, "", S::Account},
    {"Общая площадь квартиры", "LS_OPS", K::Fraction, "", S::Account},
    {"Жилая площадь квартиры", "LS_GPS", K::Fraction, "", S::Account},
    {"Комнат всего", "LS_KOMKV", K::Integer, "", S::Account},
    {"Комнат л/с", "LS_KOMLS", K::Integer, "", S::Account},
    {"Временно выбывших", "LS_KVVIB", K::Integer, "", S::Account},
    {"Временно проживающих", "LS_KVPROG", K::Integer, "", S::Account},
    {"Постоянно проживающих", "LS_KPROG", K::Integer, "", S::Account},
    {"Дополнительная площадь", "LS_DOPPL", K::Integer, "", S::Account},
    {"Площадь кухни", "LS_KUHN", K::Fraction, "", S::Account},
    {"Площадь санузла", "LS_SUZEL", K::Fraction, "", S::Account},
    {"Площадь балкона", "LS_BALKON", K::Fraction, "", S::Account},
    {"Площадь ванны", "LS_VANNA", K::Fraction, "", S::Account},
    {"Площадь туалета", "LS_TUALET", K::Fraction, "", S::Account},
    {"Количество радиоточек", "LS_RAD", K::Integer, "", S::Account},
    {"Количество антенн", "LS_ANT", K::Integer, "", S::Account},
    {"Основная площадь", "LS_OSNPL", K::Fraction, "", S::Account},
    {"Мусоропровод", "LS_MUSPR", K::YesNo, "", S::Account},
    {"Горячая вода", "LS_GW", K::YesNo, "", S::Account},
    {"Электроснабжение", "LS_ELECTRO", K::YesNo, "", S::Account},
    {"Водопровод", "LS_VODOPROVOD", K::YesNo, "", S::Account},
    {"Канализация", "LS_KANALIZACIA", K::YesNo, "", S::Account},
    {"Центральное отопление", "LS_CENTROTOPL", K::YesNo, "", S::Account},
    {"Ванна/душ", "LS_VANNADUH", K::YesNo, "", S::Account},
    {"Раздельный санузел", "LS_SUZELRAZ", K::YesNo, "", S::Account},
    {"Лифт", "LS_LIFT", K::YesNo, "", S::Account},
    {"Газопровод", "LS_GAZ", K::YesNo, "", S::Account},
    {"Сделка", "LS_SDELKA_ID", K::Reference, "A_S_SDELKA", S::Account},
    {"Вторжилье", "LS_PRVTORJIL_ID", K::Reference, "A_S_PRVTORJIL", S::Account},
    {"Есть еще жилье", "LS_DRUGGIL", K::YesNo, "", S::Account},
    {"Отдел ГЦЖС", "LS_GCJS_ID", K::Reference, "A_S_GCJS", S::Account},
    {"Тип заселения", "LS_TIPKW_ID", K::Reference, "A_S_TIPKW", S::Account},
    {"Тип жилфонда", "LS_TIPGILFOND_ID", K::Reference, "A_S_TIPGILFOND", S::Account},
    {"Форма собственности", "LS_FORMASOBSTV_ID", K::Reference, "A_S_FORMASOBSTV", S::Account},
    {"Тип договора", "LS_PRIVAT_ID", K::Reference, "A_S_PRIVAT", S::Account},
    {"Наличие субсидий", "LS_EXISTSUBSID", K::YesNo, "", S::Account},
    {"Военный городок", "LS_VOENGOR", K::YesNo, "", S::Account},
    {"Аварийная квартира", "LS_AVARIAKW", K::YesNo, "", S::Account},
    {"Закрытый л/с", "LS_ZAS", K::YesNo, "", S::Account},
    {"Признак спец.начислений", "LS_SPECNACH", K::YesNo, "", S::Account},
    {"Износ", "LS_IZNOS_ID", K::Reference, "A_S_IZNOS", S::Account},
    {"Тип зоны", "LS_ZONA_ID", K::Reference, "A_S_ZONA", S::Account},
    {"Тип дома", "LS_TIPDOMA_ID", K::Reference, "A_S_TIPDOMA", S::Account},
    {"Тип этажа", "LS_ETAJNOST_ID", K::Reference, "A_S_ETAJNOST", S::Account},
    {"Тип плиты", "LS_PLITA_ID", K::Reference, "A_S_PLITA", S::Account},
    {"Потолок", "LS_VUSOTAPOTOLKA_ID", K::Reference, "A_S_VUSOTAPOTOLKA", S::Account},
    {"Балкон", "LS_BALKON_ID", K::Reference, "A_S_BALKON", S::Account},
    {"Расположение квартиры", "LS_NADCHEMNAHODKW_ID", K::Reference, "A_S_NADCHEMNAHODKW", S::Account},
    {"Тип газовой колонки", "LS_GKOL_ID", K::Reference, "A_S_GKOL", S::Account},
    {"Схема водоснабжения", "LS_SHEMAVODA_ID", K::Reference, "A_S_SHEMAVODA", S::Account},
    {"Тип ЗУ", "LS_TIPZU_ID", K::Reference, "A_S_TIPZU", S::Account},
    {"Каналы ТВ", "LS_KOLVOKANALTV_ID", K::Reference, "A_S_KOLVOKANALTV", S::Account},
    {"Л.с. с долями", "LS_ESTDOLI_ID", K::YesNo, "", S::Account},
    {"Л.с. со льготами", "LS_ESTLGOTI_ID", K::YesNo, "", S::Account},
    {"Л.с. с кв. счетчиками", "LS_ESTKWSHET_ID", K::YesNo, "", S::Account},
    {"Л.с. с дом. счетчиками", "LS_ESTDOMSHET_ID", K::YesNo, "", S::Account},
    {"Л.с. с ручн. перерасчетом", "LS_ESTRUKPER_ID", K::YesNo, "", S::Account},
    {"Л.с. с перерасчетом по справкам", "LS_ESTSPRPER_ID", K::YesNo, "", S::Account},
    {"Л.с. с правилами переноса услуг", "LS_ESTPRAVILA_ID", K::YesNo, "", S::Account},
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

// Group index -> the catalogue numbers it shows (first, last).
struct GroupRange {
    const char *name;
    int first;
    int last;
};
const GroupRange kGroups[] = {
    {"все характеристики", 1, 118},      {"характеристики лицевого счета", 1, 81},
    {"характеристики льгот", 82, 82},     {"характеристики ЦТП", 83, 83},
    {"характеристики Вводов", 84, 84},    {"характеристики Жильцов", 85, 111},
    {"начиленные услуги", 112, 118},
};

} // namespace

const QList<CatalogueField> &fieldCatalogue()
{
    static const QList<CatalogueField> fields = [] {
        QList<CatalogueField> out;
        int n = 0;
        for (const CatalogueEntry &r : kCatalogueEntries)
            out.append({++n, QString::fromUtf8(r.caption), QString::fromLatin1(r.column), r.kind,
                        QString::fromLatin1(r.picker), r.side});
        return out;
    }();
    return fields;
}

const CatalogueField *fieldByColumn(const QString &column)
{
    for (const CatalogueField &f : fieldCatalogue())
        if (f.column == column)
            return &f;
    return nullptr;
}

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
        for (const GroupRange &g : kGroups)
            out << QString::fromUtf8(g.name);
        return out;
    }();
    return groups;
}

QList<const CatalogueField *> fieldsOfGroup(int group)
{
    QList<const CatalogueField *> out;
    if (group < 0 || group >= int(std::size(kGroups)))
        return out;
    for (const CatalogueField &f : fieldCatalogue())
        if (f.number >= kGroups[group].first && f.number <= kGroups[group].last)
            out << &f;
    return out;
}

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

const Operator *operatorBySql(ValueKind kind, const QString &sql)
{
    for (const Operator &o : operatorsFor(kind))
        if (o.sql == sql)
            return &o;
    return nullptr;
}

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
