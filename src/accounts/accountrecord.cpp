#include "accounts/accountrecord.h"

#include <QRegularExpression>

#include <iterator>

namespace accounts {

const QStringList &writtenColumns()
{
    static const QStringList cols{"LS_NOMLS", "LS_KODPAY", "LS_ADRES_ID", "LS_PD_CIFRA", "LS_PD_BUKVA", "LS_KW_CIFRA", "LS_KW_BUKVA", "LS_KPROG", "LS_KVPROG", "LS_KVVIB", "LS_OP", "LS_GP", "LS_IZLPL", "LS_GPS", "LS_OPS", "LS_RAD", "LS_ANT", "LS_SPECNACH", "LS_TIPZU_ID", "LS_NOMDEL", "LS_STRAX", "LS_DOBROV", "LS_KOMKV", "LS_KOMLS", "LS_ETAJNOST_ID", "LS_SDELKA_ID", "LS_PRVTORJIL_ID", "LS_DRUGGIL", "LS_ZAS", "LS_ZONA_ID", "LS_IZNOS_ID", "LS_LIFT", "LS_MUSPR", "LS_PLITA_ID", "LS_GW", "LS_GKOL_ID", "LS_OSNPL", "LS_DOPPL", "LS_ELECTRO", "LS_VODOPROVOD", "LS_KANALIZACIA", "LS_CENTROTOPL", "LS_VANNADUH", "LS_AVARIAKW", "LS_SHEMAVODA_ID", "LS_TIPKW_ID", "LS_VOENGOR", "LS_EXISTSUBSID", "LS_TIPGILFOND_ID", "LS_FORMASOBSTV_ID", "LS_GCJS_ID", "LS_MEMO", "LS_ETAG_CIFRA", "LS_ETAG_BUKVA", "LS_ORDER", "LS_DOGOVOR", "LS_KUHN", "LS_SUZEL", "LS_BALKON", "LS_TELEFON", "LS_SUZELRAZ", "LS_VANNA", "LS_TUALET", "LS_PRIVAT_ID", "LS_VUSOTAPOTOLKA_ID", "LS_BALKON_ID", "LS_NADCHEMNAHODKW_ID", "LS_GAZ", "LS_TIPDOMA_ID", "LS_KOLVOKANALTV_ID", "LS_BALANSST", "LS_BALANSSTIS", "LS_SUMMPAI", "LS_DATEPAI", "LS_KARRIDOR_PL", "LS_GP_PROJ", "LS_KPROG_DOLI", "LS_KVPROG_DOLI", "LS_KVVIB_DOLI", "LS_KPROG_ALL", "LS_KVPROG_ALL", "LS_KVVIB_ALL", "LS_POMETKA", "LS_POMETKATEXT", "LS_OPSLET", "LS_PPODS", "LS_EPDPODOLAM", "LS_RASCHETDOLI", "LS_SETTINGS_MONTH", "LS_SETTINGS_YEAR", "LS_SETTINGS_NAME"};
    return cols;
}

const QStringList &serverFlagColumns()
{
    static const QStringList cols{"LS_ESTDOLI",   "LS_ESTLGOTI",  "LS_ESTKWSHET", "LS_ESTDOMSHET",
                                  "LS_ESTRUKPER", "LS_ESTSPRPER", "LS_ESTPRAVILA"};
    return cols;
}

QString certificateFlagCode() { return QStringLiteral("C") + QChar(0x041F); }

namespace {

// The card's inputs by page; the column order of the written record decides
// nothing here.
const CardField kMain[] = {
    {"LS_NOMLS", "Номер л/с"}, {"LS_KODPAY", "Код плател-ка."}, {"LS_PD_CIFRA", "Подъезд"}, {"LS_PD_BUKVA", ""},
    {"LS_KW_CIFRA", "Квартира"}, {"LS_KW_BUKVA", ""}, {"LS_ETAG_CIFRA", "Этаж"}, {"LS_ETAG_BUKVA", ""},
    {"LS_TELEFON", "Телефон"}, {"LS_OPS", "Общая площадь кв."}, {"LS_GPS", "Жилая площадь кв."},
    {"LS_OP", "Общая площадь л/с"}, {"LS_GP", "Жилая площадь л/с"}, {"LS_OPSLET", "Общая площ. кв. c учет. летн."},
    {"LS_GP_PROJ", "Заним. жил. пл. для прож."}, {"LS_KARRIDOR_PL", "Площадь коридора"},
    {"LS_PPODS", "Площадь подсобн. пом."}, {"LS_KUHN", "Кухня"}, {"LS_SUZEL", "Санузел"}, {"LS_VANNA", "Ванна"},
    {"LS_TUALET", "Туалет"}, {"LS_BALKON", "Балкон"}, {"LS_KOMKV", "Комнат всего"}, {"LS_KOMLS", "Комнат л/с"},
    {"LS_RAD", "Количество радиоточ."}, {"LS_ANT", "Количество антенн"},
};
const CardField kYesNo[] = {
    {"LS_LIFT", "Лифт"}, {"LS_MUSPR", "Мусоропровод"}, {"LS_GW", "Горячая вода"}, {"LS_ELECTRO", "Электроснабжение"},
    {"LS_VODOPROVOD", "Водопровод"}, {"LS_KANALIZACIA", "Канализация"}, {"LS_CENTROTOPL", "Центр. отопление"},
    {"LS_VANNADUH", "Ванна/душ"}, {"LS_SUZELRAZ", "Раздельный сануз."}, {"LS_GAZ", "Газопровод"},
    {"LS_VOENGOR", "Военный городок"}, {"LS_AVARIAKW", "Аварийная кв-ра"}, {"LS_ZAS", "Закрытый л/с"},
    {"LS_SPECNACH", "Признак спец.нач."}, {"LS_DOBROV", "Оплата по добр. ставкам"}, {"LS_DRUGGIL", "Есть еще жилье"},
    {"LS_RASCHETDOLI", "Долевой расчет"}, {"LS_EXISTSUBSID", "Наличие субсидий"},
};
const CardField kMore[] = {
    {"LS_ORDER", "Ордер"}, {"LS_DOGOVOR", "Договор"}, {"LS_NOMDEL", "Номер дела"},
    {"LS_STRAX", "Страх. (№ полюса и дата)"}, {"LS_MEMO", "Доп. информация по л/с"},
    {"LS_BALANSST", "Балансовая стоимость"}, {"LS_BALANSSTIS", "Фактическая стоимость квартиры за минусом износа"},
    {"LS_SUMMPAI", "Сумма паенакопления составляет"}, {"LS_DATEPAI", "Пай выплачен полностью"},
};
const CardField kReadOnly[] = {
    {"LS_KPROG", "Кол-во пост. прож. не в долях"}, {"LS_KVPROG", "Кол-во вр. прож. не в долях"},
    {"LS_KVVIB", "Кол-во вр. выб. не в долях"}, {"LS_KPROG_DOLI", "Пост. прож. в долях"},
    {"LS_KVPROG_DOLI", "Вр. прож. в долях"}, {"LS_KVVIB_DOLI", "Вр. выб. в долях"}, {"LS_KPROG_ALL", "Пост. прож. всего"},
    {"LS_KVPROG_ALL", "Вр. прож. всего"}, {"LS_KVVIB_ALL", "Вр. выб. всего"}, {"LS_OSNPL", "Основная площадь"},
    {"LS_DOPPL", "Дополнительная площадь"}, {"LS_IZLPL", "Излишки площади"},
};

const CardField kLookupCaptions[] = {
    {"TIPZU", "Тип ЗУ"}, {"ETAJNOST", "Тип этажа"}, {"SDELKA", "Сделка"}, {"PRVTORJIL", "Вторжилье"},
    {"ZONA", "Тип зоны"}, {"IZNOS", "Износ"}, {"PLITA", "Тип плиты"}, {"GKOL", "Тип газ. колонки"},
    {"SHEMAVODA", "Схема вод-ния"}, {"TIPKW", "Тип заселения"}, {"TIPGILFOND", "Тип жилфонда"},
    {"FORMASOBSTV", "Форма собс-ти"}, {"GCJS", "Отдел ГЦЖС"}, {"PRIVAT", "Тип договора"},
    {"VUSOTAPOTOLKA", "Потолок"}, {"BALKON", "Балкон"}, {"NADCHEMNAHODKW", "Располож. кв-ры"},
    {"TIPDOMA", "Тип дома"}, {"KOLVOKANALTV", "Каналы ТВ"},
};

} // namespace

QList<CardField> cardMainFields() { return QList<CardField>(std::begin(kMain), std::end(kMain)); }
QList<CardField> cardYesNoFields() { return QList<CardField>(std::begin(kYesNo), std::end(kYesNo)); }
QList<CardField> cardMoreFields() { return QList<CardField>(std::begin(kMore), std::end(kMore)); }
QList<CardField> cardInfoFields() { return QList<CardField>(std::begin(kReadOnly), std::end(kReadOnly)); }
QList<CardField> cardLookupFields()
{
    return QList<CardField>(std::begin(kLookupCaptions), std::end(kLookupCaptions));
}

QString cardCaption(const QString &column)
{
    static const QHash<QString, QString> captions = [] {
        QHash<QString, QString> h;
        for (const auto &group : {cardMainFields(), cardYesNoFields(), cardMoreFields(), cardInfoFields()}) {
            QString previous;
            for (const CardField &f : group) {
                QString caption = QString::fromUtf8(f.caption);
                // The letter beside a number is part of it.
                if (caption.isEmpty())
                    caption = previous;
                h.insert(QString::fromLatin1(f.column), caption);
                previous = caption;
            }
        }
        for (const CardField &f : cardLookupFields()) {
            const QString stem = QString::fromLatin1(f.column);
            h.insert(stem + QStringLiteral("_NAME"), QString::fromUtf8(f.caption));
            h.insert(QStringLiteral("LS_") + stem + QStringLiteral("_ID"), QString::fromUtf8(f.caption));
        }
        h.insert(QStringLiteral("LS_NPP"), QStringLiteral("Код"));
        h.insert(QStringLiteral("ADRES_NAME"), QStringLiteral("Адрес"));
        h.insert(QStringLiteral("LS_ADRES_ID"), QStringLiteral("Адрес"));
        h.insert(QStringLiteral("LS_EPDPODOLAM"), QStringLiteral("ЕПД по каждой доле"));
        return h;
    }();
    return captions.value(column, column);
}

namespace {
const QSet<QString> &areaColumns()
{
    static const QSet<QString> s{"LS_OP",    "LS_GP",    "LS_IZLPL",  "LS_GPS",       "LS_OPS",     "LS_OSNPL",
                                 "LS_DOPPL", "LS_KUHN",  "LS_SUZEL",  "LS_BALKON",    "LS_VANNA",   "LS_TUALET",
                                 "LS_KARRIDOR_PL", "LS_GP_PROJ", "LS_OPSLET", "LS_PPODS"};
    return s;
}
} // namespace

ColumnKind columnKind(const QString &c)
{
    if (textLimit(c) > 0)
        return ColumnKind::Text;
    if (areaColumns().contains(c))
        return ColumnKind::Area;
    if (c == QLatin1String("LS_BALANSST") || c == QLatin1String("LS_BALANSSTIS") || c == QLatin1String("LS_SUMMPAI"))
        return ColumnKind::Money;
    if (c == QLatin1String("LS_DATEPAI"))
        return ColumnKind::Date;
    return ColumnKind::Integer;
}

int textLimit(const QString &c)
{
    if (c == QLatin1String("LS_NOMLS") || c == QLatin1String("LS_KODPAY") || c == QLatin1String("LS_TELEFON"))
        return 10;
    if (c.endsWith(QLatin1String("_BUKVA")))
        return 3;
    static const QSet<QString> long255{"LS_NOMDEL", "LS_STRAX", "LS_MEMO", "LS_ORDER", "LS_DOGOVOR", "LS_POMETKATEXT"};
    if (long255.contains(c))
        return 255;
    if (c == QLatin1String("LS_SETTINGS_NAME"))
        return 50;
    return 0;
}

Card newAccountCard(fb::Database &main)
{
    Card card;
    for (const QString &c : writtenColumns()) {
        switch (columnKind(c)) {
        case ColumnKind::Text: card[c] = QString(); break;
        case ColumnKind::Area: card[c] = Decimal(0, 4); break;
        case ColumnKind::Money: card[c] = Decimal(0, 2); break;
        case ColumnKind::Date: card[c] = fb::Value(); break;
        case ColumnKind::Integer: card[c] = c.endsWith(QLatin1String("_ID")) ? -1 : 0; break;
        }
    }
    for (const char *yes : {"LS_LIFT", "LS_MUSPR", "LS_GW", "LS_GAZ", "LS_ELECTRO", "LS_VODOPROVOD", "LS_KANALIZACIA",
                            "LS_CENTROTOPL", "LS_VANNADUH", "LS_SUZELRAZ"})
        card[QString::fromLatin1(yes)] = 1;
    for (const char *no : {"LS_VOENGOR", "LS_AVARIAKW", "LS_ZAS", "LS_DOBROV", "LS_SPECNACH"})
        card[QString::fromLatin1(no)] = 0;
    for (const char *open : {"LS_DRUGGIL", "LS_RASCHETDOLI", "LS_EXISTSUBSID"})
        card[QString::fromLatin1(open)] = -1;
    fb::Query q(&main);
    q.setSql(QStringLiteral("select first 1 ASSIST_GCJS_ID, ASSIST_TIPGILFOND_ID from T_ASSIST order by ASSIST_NPP"));
    q.open();
    if (!q.isEmpty()) {
        card[QStringLiteral("LS_GCJS_ID")] = q.field(0).isNull() ? -1 : int(q.field(0).toInt());
        card[QStringLiteral("LS_TIPGILFOND_ID")] = q.field(1).isNull() ? -1 : int(q.field(1).toInt());
    }
    q.transaction()->commit();
    return card;
}

namespace {
qint64 intOf(const Card &card, const char *c) { return card.value(QString::fromLatin1(c)).toInt(); }
Decimal decOf(const Card &card, const char *c) { return card.value(QString::fromLatin1(c)).toDecimal(4); }
} // namespace

Decimal accountTotalArea(const Decimal &ops, const Decimal &gp, const Decimal &gps, const Decimal &current)
{
    if (gps.isZero())
        return current;
    return Decimal::divide(ops * gp, gps, 4);
}

void applyFieldRules(Card &card, bool withArea)
{
    for (const char *c : {"LS_KOMKV", "LS_RAD", "LS_ANT", "LS_PD_CIFRA", "LS_KW_CIFRA", "LS_ETAG_CIFRA", "LS_KPROG",
                          "LS_KVPROG", "LS_KVVIB", "LS_KOMLS"})
        if (intOf(card, c) < 0)
            card[QString::fromLatin1(c)] = 0;
    if (intOf(card, "LS_KVVIB") > intOf(card, "LS_KPROG"))
        card[QStringLiteral("LS_KVVIB")] = intOf(card, "LS_KPROG");
    if (intOf(card, "LS_KOMLS") > intOf(card, "LS_KOMKV"))
        card[QStringLiteral("LS_KOMLS")] = intOf(card, "LS_KOMKV");
    // Every area and value that cannot be negative clamps itself.
    for (const char *c : {"LS_KUHN", "LS_SUZEL", "LS_VANNA", "LS_TUALET", "LS_BALKON", "LS_KARRIDOR_PL", "LS_GP_PROJ"})
        if (decOf(card, c).isNegative())
            card[QString::fromLatin1(c)] = Decimal(0, 4);
    for (const char *c : {"LS_SUMMPAI", "LS_BALANSST", "LS_BALANSSTIS"})
        if (card.value(QString::fromLatin1(c)).toDecimal(2).isNegative())
            card[QString::fromLatin1(c)] = Decimal(0, 2);
    if (withArea)
        card[QStringLiteral("LS_OP")] = accountTotalArea(decOf(card, "LS_OPS"), decOf(card, "LS_GP"), decOf(card, "LS_GPS"),
                                                     decOf(card, "LS_OP"));
}

QString invalidInput(const Card &card)
{
    for (const QString &c : writtenColumns()) {
        const int limit = textLimit(c);
        if (limit > 0 && card.value(c).toString().size() > limit)
            return QStringLiteral("Поле \"%1\": не более %2 знаков.").arg(cardCaption(c)).arg(limit);
    }
    static const QRegularExpression digitsDash(QStringLiteral("^[0-9-]*$"));
    if (!digitsDash.match(card.value(QStringLiteral("LS_KODPAY")).toString()).hasMatch())
        return QStringLiteral("Код плательщика может содержать только цифры и \"-\".");
    if (!digitsDash.match(card.value(QStringLiteral("LS_TELEFON")).toString()).hasMatch())
        return QStringLiteral("Телефон может содержать только цифры и \"-\".");
    for (const char *c : {"LS_PD_CIFRA", "LS_KW_CIFRA", "LS_ETAG_CIFRA"})
        if (intOf(card, c) > 999)
            return QStringLiteral("Поле \"%1\": не более трех цифр.").arg(cardCaption(QString::fromLatin1(c)));
    return {};
}

bool isShareContract(int privatId) { return privatId == 4 || privatId == 9; }

bool calculatedByShares(const Card &card)
{
    return isShareContract(int(intOf(card, "LS_PRIVAT_ID"))) || intOf(card, "LS_RASCHETDOLI") == 1;
}

QString AccountListSql()
{
    return QStringLiteral(" select ") + QStringLiteral(" T_LS.*, ") +
           QStringLiteral(" T_ADRES.ADRES_DOM_CIFRA,T_ADRES.ADRES_DOM_BUKVA, ") +
           QStringLiteral(" T_ADRES.ADRES_KVARTAL_CIFRA,T_ADRES.ADRES_KVARTAL_BUKVA, ") +
           QStringLiteral(" T_ADRES.ADRES_KORPUS_CIFRA,T_ADRES.ADRES_KORPUS_BUKVA, ") +
           QStringLiteral(" T_ADRES.ADRES_STROEN_CIFRA,T_ADRES.ADRES_STROEN_BUKVA, ") + QStringLiteral(" STREET_NAME, ") +
           QStringLiteral(" TIPSTREET_NAME ") + QStringLiteral(" from ") + QStringLiteral(" T_LS ") +
           QStringLiteral(" left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) ") +
           QStringLiteral(" left join S_STREET on (ADRES_STREET_ID=STREET_NPP) ") +
           QStringLiteral(" left join S_TIPSTREET on (STREET_TIPSTREET_ID=TIPSTREET_NPP) ");
}

const QList<FlagFilter> &flagFilters()
{
    static const QList<FlagFilter> f{
        {QStringLiteral("Л.с. с долями"), "LS_ESTDOLI", QStringLiteral("Д")},
        {QStringLiteral("Л.с. с льготами"), "LS_ESTLGOTI", QStringLiteral("Л")},
        {QStringLiteral("Л.с. с кв.счетч."), "LS_ESTKWSHET", QStringLiteral("КС")},
        {QStringLiteral("Л.с. с дом.счетч."), "LS_ESTDOMSHET", QStringLiteral("ДС")},
        {QStringLiteral("Л.с. с руч.пер"), "LS_ESTRUKPER", QStringLiteral("РП")},
        {QStringLiteral("Л.с. со справк. на перер."), "LS_ESTSPRPER", certificateFlagCode()},
        {QStringLiteral("Л.с. с правилами распр. услуг"), "LS_ESTPRAVILA", QStringLiteral("ПР")},
    };
    return f;
}

namespace {
// The flag codes are fixed texts of the program, never user input.
QString flagConditions(const QList<bool> &ticked)
{
    QString out;
    const auto &f = flagFilters();
    for (int i = 0; i < f.size() && i < ticked.size(); ++i)
        if (ticked[i])
            out += QStringLiteral(" and (%1= '%2') ").arg(QString::fromLatin1(f[i].column), f[i].code);
    return out;
}
const QString kOrder = QStringLiteral(" ORDER BY  LS_KW_CIFRA, LS_KW_BUKVA ");
} // namespace

QString houseListSql(int houseKey, const QList<bool> &ticked)
{
    return AccountListSql() + QStringLiteral(" where  (LS_ADRES_ID= '%1') ").arg(houseKey) + flagConditions(ticked) +
           kOrder;
}

selections::SqlPart selectionListSql(int houseKey, int userId, const QList<bool> &ticked, bool conditionsEmpty)
{
    if (conditionsEmpty)
        return {AccountListSql() + kOrder, {}};
    // Only the current user's list: another user's list is no business of
    // this window, and an inner join lists real accounts only.
    const selections::SqlPart join = selections::selectionJoin(QStringLiteral("LS_NPP"), userId);
    return {AccountListSql() + join.sql + QStringLiteral(" where (LS_ADRES_ID= '%1') ").arg(houseKey) +
                flagConditions(ticked) + kOrder,
            join.params};
}

} // namespace accounts
