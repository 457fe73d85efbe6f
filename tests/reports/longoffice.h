/*
 * Fills an opened database set with one account full of long values and a plainer second account
 * in another house, then returns their keys. The constants and the small static tables hold the
 * values; fill() writes the period, organisation, houses, accounts, residents and ledger in that
 * order, because later rows refer to keys returned by earlier inserts. It collects those keys in
 * Keys and passes them to fillBenefits() and fillRegistersAndMeters(), and last sets the report
 * choices in the shared AppContext. The tables refer to one another by position and by service
 * number, so reordering one of them changes what the others mean. Several rows have fixed keys, so
 * fill() is meant to run once on a fresh set.
 */
#pragma once
// An office at the long end of real life, for checking every printed page
// with values as long as a clerk's data gets: an organisation name of 150
// characters, a bank of 97, a flat at "пр-т Маршала Советского Союза
// Константина Рокоссовского д.112А кор.12Б стр.3 кв.1145Б", six residents
// with long hyphenated names, long kinships, ownership forms, services and
// benefit names, an issuing office of 118 characters, shares, a subsidy,
// debts to 287 456,78, penalties, a phone with an extension and a signatory
// with a long post; benefits of two residents with long names, groups,
// types and documents, their losses of the month, the services in the book
// with the subsidy centre's codes and an antenna, two payment registers and
// the meters of a long service with their readings. A second house on another street, so that the lists by
// house have more than one. Written into a temporary database set made from
// db/ (epdfixture::Office), in March 2024.
#include "epdfixture.h"

#include <QDate>
#include <QList>
#include <QString>
#include <tuple>

namespace longoffice {

using testsupport::run;
using testsupport::scalar;

// The values the documents must show whole.
namespace text {
// Goes into T_ASSIST as both the full name and the name beside the bank account, and into
// T_ASSIST_RS; the short form below has a column of its own.
inline const QString organisation = QStringLiteral(
    "Общество с ограниченной ответственностью «Управляющая компания жилищно-коммунального хозяйства "
    "Краснопресненского района города Москвы „ПресняСервис“»");
inline const QString organisationShort = QStringLiteral("ООО «УК ЖКХ Краснопресненского р-на „ПресняСерв“»");
// Stored in T_ASSIST_RS, while S_BANK gets bankShort, so the printed form depends on which of the
// two tables a document reads.
inline const QString bank = QStringLiteral(
    "Публичное акционерное общество «Сбербанк России», Среднерусский банк, дополнительный офис № 90381");
inline const QString bankShort = QStringLiteral("ПАО Сбербанк, Среднерусский банк, № 9038");
inline const QString phone = QStringLiteral("+7 (495) 765-43-21, доб. 5678");
inline const QString director = QStringLiteral("Благовещенская-Оболенская Анастасия-Мария");
inline const QString directorPost = QStringLiteral("Генеральный директор управляющей компании");
inline const QString accountant = QStringLiteral("Ростиславова-Голенищева Евдокия-Мария Феоктистовна");
inline const QString cashier = QStringLiteral("Константинопольская-Щедрина Александра-Елизавета Вячеславовна");
inline const QString streetType = QStringLiteral("пр-т");
inline const QString street = QStringLiteral("Маршала Советского Союза Константина Рокоссовского");
inline const QString otherStreet = QStringLiteral("Краснопресненская набережная");
// Written out by hand, not composed from streetType and street. It must agree with the house and
// flat numbers that fill() puts into T_ADRES and T_LS, or the ledger's stored address and one
// built from the columns would differ.
inline const QString address =
    QStringLiteral("пр-т Маршала Советского Союза Константина Рокоссовского д.112А кор.12Б стр.3 кв.1145Б");
inline const QString otherAddress = QStringLiteral("Краснопресненская набережная д.14 кор.2 кв.218");
// The surname, name and patronymic of the first entry of residents(), joined by spaces. Change
// both together, since the ledger stores this text and the residents' table stores the parts.
inline const QString owner = QStringLiteral("Благовещенская-Оболенская Анастасия-Мария Константиновна-Вячеславовна");
// The same full name as the third entry of residents() and as the cashier, so a search by name
// alone can't tell the second account's resident from that one.
inline const QString otherOwner = QStringLiteral("Константинопольская-Щедрина Александра-Елизавета Вячеславовна");
inline const QString ownership = QStringLiteral("общая долевая собственность");
inline const QString housingFund = QStringLiteral("Муниципальный жилищный фонд социального использования");
inline const QString issuedBy = QStringLiteral(
    "Отделом Управления Федеральной миграционной службы России по городу Москве в Краснопресненском "
    "административном округе");
inline const QString document = QStringLiteral("Паспорт гражданина Российской Федерации");
inline const QString birthPlace = QStringLiteral("гор. Петропавловск-Камчатский Камчатской области РСФСР");
inline const QString benefit =
    QStringLiteral("Ветераны труда, имеющие право на меры социальной поддержки по оплате жилищно-коммунальных услуг");
inline const QString otherBenefit = QStringLiteral(
    "Граждане, подвергшиеся воздействию радиации вследствие катастрофы на Чернобыльской АЭС, и приравненные к ним");
inline const QString benefitGroup =
    QStringLiteral("Региональные льготники (меры социальной поддержки за счёт бюджета города Москвы)");
inline const QString benefitType = QStringLiteral("Льгота по оплате жилищно-коммунальных услуг (скидка в процентах)");
// Used twice: as the document named in the benefit's own row of S_LG, and as an entry of S_DOCLGS
// that the residents' benefits refer to by key.
inline const QString benefitDocument = QStringLiteral(
    "Удостоверение ветерана труда установленного образца, выданное органом социальной защиты населения");
inline const QString benefitOtherDocument =
    QStringLiteral("Справка медико-социальной экспертизы об установлении инвалидности (бессрочно)");
// 50 characters, the whole width of the book's column.
inline const QString benefitIssuer = QStringLiteral("Управление соцзащиты населения Пресненского р-на г");
inline const QString district = QStringLiteral("Пресненский район Центрального административного округа города Москвы");
inline const QString antenna =
    QStringLiteral("Коллективная телевизионная антенна (кабельное телевидение, техническое обслуживание)");
inline const QString flatMeter = QStringLiteral("СГВ-15 № 0123456789-2024/03 (ванная комната)");
inline const QString houseMeter = QStringLiteral("ВКТ-7 № 98765432-ИТП-1 (общедомовой узел учёта тепла)");
inline const QString meterGroup =
    QStringLiteral("Горячее водоснабжение по квартирным приборам учёта (ванная комната и кухня)");
} // namespace text

// The benefit losses of the month, by resident (index into residents()),
// benefit (0 the first, 1 the other) and service (1..5 of services(), 6 the
// antenna): the long account's ledger counts the same sums per service.
struct Loss {
    // The first two count from 0 and index Keys::residents and Keys::benefits; the service counts
    // from 1 and is written as the key itself. The benefit's key in S_LG is this index plus 1.
    int resident, benefit, service;
    // Kept as text and parsed into Decimal when written, so the sums stay exact decimal values and
    // never pass through floating point.
    const char *volume, *rate, *sum;
};

// A loss on a ledger service is a fifth of its charge: service 3 has 18 × 150.00 = 2700.00 charged
// and 540.00 lost, service 2 has 6839.25 charged and 1367.85 lost. When a charge in ledger()
// changes, its benefit column and the row here must change too.
inline const QList<Loss> &losses()
{
    // The resident and benefit indexes are equal in these rows because fillBenefits() gives
    // benefit 0 to resident 0 and benefit 1 to resident 1. A row that mixed them would point at
    // one resident and at another resident's benefit. The antenna's loss has no counterpart in
    // ledger().
    static const QList<Loss> l{
        {0, 0, 1, "154.35", "29.08", "897.95"},  {0, 0, 2, "154.35", "44.31", "1367.85"},
        {1, 1, 3, "18", "150.00", "540.00"},     {1, 1, 4, "12", "162.47", "389.93"},
        {0, 0, 6, "1", "123.45", "123.45"},
    };
    return l;
}

// A recalculation of February 2024 on the first resident's benefit: the
// maintenance loss of 897,95 taken back and 912,34 brought in its place.
struct LossCorrection {
    // The sum is the new value less the old one: 0 - 897.95 = -897.95 for the first row and 912.34
    // - 0 = 912.34 for the second.
    const char *sum, *old, *now, *rate;
};

// Together the two rows raise the loss by 912.34 - 897.95 = 14.39. Their order gives them the keys
// 1 and 2.
inline const QList<LossCorrection> &lossCorrections()
{
    static const QList<LossCorrection> c{{"-897.95", "897.95", "0", "29.08"}, {"912.34", "0", "912.34", "29.56"}};
    return c;
}

// The centre's code of each service of services(), and of the antenna (6).
inline int centreCode(int service)
{
    // Indexed directly by the service number, so the leading 0 only fills the place of a service 0
    // that doesn't exist. There is no range check: a seventh service needs its code added here
    // first.
    static const int codes[] = {0, 2, 46, 15, 7, 25, 8};
    return codes[service];
}

// The texts are UTF-8 literals, turned into QString when the row is written.
struct Resident {
    const char *surname, *name, *patronymic, *kinship;
    int sex; // S_POL's keys: 0 male, 1 female
    QDate born;
};

// The order matters to the callers, which pick residents by index: 0 is the owner and holds the
// first benefit, 1 holds the second, 2 has the change of name, 3 departs and 5 has the record of
// death. Add new residents at the end, and adjust the count of 6 written into the account and
// ledger rows.
inline const QList<Resident> &residents()
{
    static const QList<Resident> r{
        {"Благовещенская-Оболенская", "Анастасия-Мария", "Константиновна-Вячеславовна", "Ответственный квартиросъёмщик",
         1, QDate(1961, 11, 28)},
        {"Благовещенский-Оболенский", "Никифор-Ярослав", "Святополкович", "Муж", 0, QDate(1958, 2, 17)},
        {"Константинопольская-Щедрина", "Александра-Елизавета", "Вячеславовна", "Внучатая племянница", 1,
         QDate(1994, 5, 30)},
        {"Константинопольский-Щедрин", "Святослав-Всеволод", "Никифорович", "Сын", 0, QDate(1986, 12, 31)},
        {"Ростиславова-Голенищева", "Евдокия-Мария", "Феоктистовна", "Двоюродная сестра", 1, QDate(1963, 9, 12)},
        {"Голенищева-Кутузова", "Аполлинария-Феврония", "Ростиславовна", "Мать жены (мужа)", 1, QDate(1936, 1, 9)},
    };
    return r;
}

// One entry supplies the book of services, the ledger line and the charge row, so name, rate and
// quantity agree among the three.
struct Service {
    int id;
    const char *name;
    // Written as 1 or 0 into the ledger's KOPLATE_SUBSID. It is set for services 1 and 2, the ones
    // with a subsidy sum in ledger().
    bool subsidised;
    const char *rate, *quantity;
};

// The ids must run 1, 2, 3 and so on in list order, because addLine() and fillBenefits() find a
// service with at(id - 1). The antenna, 6, isn't in this list, so it can't have a ledger line.
inline const QList<Service> &services()
{
    static const QList<Service> s{
        {1, "Содержание и текущий ремонт общего имущества многоквартирного дома", true, "29.08", "154.35"},
        {2, "Отопление (центральное теплоснабжение по нормативу потребления)", true, "44.31", "154.35"},
        {3, "Холодное водоснабжение и водоотведение (по индивидуальному прибору учёта)", false, "150.00", "18"},
        {4, "Горячее водоснабжение (по индивидуальному прибору учёта), подогрев воды", false, "162.47", "12"},
        {5, "Взнос на капитальный ремонт общего имущества в многоквартирном доме", false, "17.00", "154.35"},
    };
    return s;
}

// The keys the database returned, for the tests and for the later steps of fill(). A 0 means the
// row isn't written yet, and the lists follow the order of residents() and of the two benefits.
struct Keys {
    int house = 0, otherHouse = 0;
    qint64 account = 0, otherAccount = 0;
    QList<int> residents;
    QList<int> benefits; // T_LGOTU keys: the first resident's, the second's
    // QDate counts months from 1, so the same March is 3 in the dates below. Moving the office to
    // another month means changing those dates and periodName as well.
    static constexpr int month = 2, year = 2024; // March 2024, months from 0
    static inline const QString periodName = QStringLiteral("Март 2024");
};

// One ledger line of the month: the whole account's own row of a service.
struct Line {
    // A service number from 1 to 5, used both as a key and, less 1, as an index into services().
    int service;
    const char *in, *charged, *benefit, *recalc, *subsidy, *paid;
    // Goes into KOPLATE_DOLI_ID. The lines here leave it at 0, the value for the whole account's
    // own row.
    int share = 0;
};

// The long account's own rows of the month.
inline const QList<Line> &ledger()
{
    static const QList<Line> l{
        {1, "187456.78", "4489.74", "897.95", "-123.45", "1234.56", "2000.00"},
        {2, "100000.00", "6839.25", "1367.85", "456.78", "2345.67", "3000.00"},
        {3, "0", "2700.00", "540.00", "0", "0", "1000.00"},
        {4, "0", "1949.64", "389.93", "-98.76", "0", "0"},
        {5, "0", "2623.95", "0", "0", "0", "2623.95"},
    };
    return l;
}

// Writes one service line of the month and works out the amount due and the closing balance
// itself, so a caller gives only the inputs and the balance can't disagree with them. The address,
// number and owner are stored as text in the row, so the caller must pass the same values as it
// put into the account.
inline void addLine(int house, qint64 account, const QString &number, const QString &owner,
                    const QString &address, int flat, const char *letter, const Line &l)
{
    // The parse result is dereferenced without a check, so each amount must be a valid number with
    // a dot as the decimal point.
    const auto d = [](const char *v) { return *Decimal::parse(QString::fromLatin1(v)); };
    const Service &s = services().at(l.service - 1);
    const Decimal due = d(l.charged) + d(l.recalc) - d(l.benefit) - d(l.subsidy);
    const Decimal out = d(l.in) + due - d(l.paid);
    const QString name = QString::fromUtf8(s.name);
    // The row repeats some values under several columns: the recalculation, the amount due and the
    // payment are each bound twice, and the service name three times. The bound list must keep the
    // order of the question marks, with the literal numbers between them skipped. The last
    // argument sends the row to IBDatabaseNach instead of the database run() uses by default.
    run(QStringLiteral(
            "insert into T_KOPLATE (KOPLATE_SETTINGS_NAME, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
            "KOPLATE_NOMLS_ID, KOPLATE_ADRES_NAME, KOPLATE_ADRES_NPP, KOPLATE_KW_CIFRA, KOPLATE_KW_BUKVA, "
            "KOPLATE_LS_NOMLS, KOPLATE_FIOSOBSTVENNIK, KOPLATE_FORMASOBSTV_NAME, KOPLATE_LS_OP, KOPLATE_LS_GP, "
            "KOPLATE_LS_KPROG, KOPLATE_LS_KVPROG, KOPLATE_KOL_LG, KOPLATE_USLUG_NPP, KOPLATE_USLUG_ID, "
            "KOPLATE_USLUG_NAME, KOPLATE_USLUG_NAME_EPD, KOPLATE_USLUGS_NAME, KOPLATE_POSTAVSHIKS_ID, "
            "KOPLATE_POSTAVSHIKS_NAME, KOPLATE_SUBSID, KOPLATE_DOBR, KOPLATE_TARIF, KOPLATE_N_NASKOLKONACH, "
            "KOPLATE_SALDO_IN, KOPLATE_NACHFULL, KOPLATE_LGPOTERIFULL, KOPLATE_NACHFULLPER, KOPLATE_NFPERNGOST_SUMMA, "
            "KOPLATE_SUBSID_NACH, KOPLATE_SUMM_USLUG, KOPLATE_USLUGNGOST, KOPLATE_OPLAT_OPLAT, KOPLATE_OPLAT_PERALL, "
            "KOPLATE_SUM_SALDO_OUT, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_BANKPROCENT, "
            "KOPLATE_BANKPROCENT_KOPLATE, KOPLATE_TELEFON, KOPLATE_ULICA_NAME, KOPLATE_DOM_CIFRA, KOPLATE_DOM_BUKVA, "
            "KOPLATE_KORPUS_CIFRA, KOPLATE_KORPUS_BUKVA, KOPLATE_STROEN_CIFRA, KOPLATE_RAION_NAME, KOPLATE_OKRUG_NAME) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 154.35, 98.76, 6, 5, 2, ?, ?, ?, ?, ?, 1, ?, ?, 0, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, ?, ?, 112, 'А', 12, 'Б', 3, "
            "'Пресненский район', 'Центральный административный округ')"),
        {Keys::periodName, Keys::month, Keys::year, account, address, house, flat, QString::fromUtf8(letter),
         number, owner, text::ownership, s.id, s.id, name, name, name,
         QStringLiteral("Государственное унитарное предприятие «Мосводоканал» города Москвы"), s.subsidised ? 1 : 0,
         d(s.rate), d(s.quantity), d(l.in), d(l.charged), d(l.benefit), d(l.recalc), d(l.recalc), d(l.subsidy), due,
         due, d(l.paid), d(l.paid), out, l.share, text::phone, text::street},
        &app().IBDatabaseNach);
}

// Adds a name to a reference table whose columns follow the prefix_NPP, prefix_ID, prefix_NAME
// pattern and returns the new key. It doesn't look for an existing row, so the same name given
// twice makes two entries.
inline int book(const char *table, const char *prefix, const QString &name)
{
    // Both the key and the ID are the largest key plus 1, or 1 in an empty table, so they are
    // equal in rows made here. Table and column names can't be bound as parameters and are put
    // into the text; the name itself is bound.
    return int(scalar(QStringLiteral("insert into %1 (%2_NPP, %2_ID, %2_NAME) values "
                                     "((select coalesce(max(%2_NPP), 0) + 1 from %1), "
                                     "(select coalesce(max(%2_NPP), 0) + 1 from %1), ?) returning %2_NPP")
                          .arg(QLatin1String(table), QLatin1String(prefix)),
                      {name}));
}

// The services in the book, with the centre's codes, and the antenna; the
// benefits of two residents with their groups, types and documents; their
// losses of the month (losses()).
inline void fillBenefits(Keys &k)
{
    // The key is 1 and the ID is 5, and the house below refers to the key. The ledger rows carry a
    // shorter district name of their own, so this long one shows where a document reads the
    // district through the house.
    const int district = int(scalar(QStringLiteral("insert into S_RAION (RAION_NPP, RAION_ID, RAION_NAME, "
                                                    "RAION_KODGCJS) values (1, 5, ?, 77) returning RAION_NPP"),
                                    {text::district}));
    const int flatType = book("S_TIPKW", "TIPKW", QStringLiteral("Отдельная квартира в многоквартирном доме"));
    run(QStringLiteral("update T_ADRES set ADRES_RAION_ID = ? where ADRES_NPP = ?"), {district, k.house});
    // The 6 is the number of entries in residents() and repeats the count given to the account
    // when it was inserted.
    run(QStringLiteral("update T_LS set LS_TIPKW_ID = ?, LS_KODPAY = '1145012', LS_KPROG_ALL = 6, LS_KVPROG_ALL = 5, "
                       "LS_KVVIB_ALL = 1 where LS_NPP = ?"),
        {flatType, k.account});
    // Uses one number as the key and ID in both S_USLUG and S_USLUGS, and links the second to the
    // first. That is why later rows can write the same number into their USLUG_ID and USLUGS_ID
    // columns.
    const auto addService = [](int id, const QString &name) {
        run(QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_SALDO, USLUG_LG) "
                           "values (?, ?, ?, 1, 1)"),
            {id, id, name});
        run(QStringLiteral("insert into S_USLUGS (USLUGS_NPP, USLUGS_ID, USLUGS_ID_GCJS, USLUGS_NAME, "
                           "USLUGS_NAME_SHORT, USLUGS_USLUG_ID) values (?, ?, ?, ?, ?, ?)"),
            {id, id, centreCode(id), name, name, id});
    };
    for (const Service &s : services())
        addService(s.id, QString::fromUtf8(s.name));
    // Not part of services(), so it is added by hand under the next free number. The loss rows
    // refer to it as service 6.
    addService(6, text::antenna);

    const int group = book("S_LG_GROUP", "LG_GROUP", text::benefitGroup);
    const int type = book("S_TIPLG", "TIPLG", text::benefitType);
    // The group and type are captured from above, so both benefits share them. The code serves as
    // both LG_NOMLG and LG_KODLG_GCGS and differs from the key: the first benefit has key 1 and
    // code 10.
    const auto addBenefit = [&](int npp, int code, const QString &name) {
        run(QStringLiteral("insert into S_LG (LG_NPP, LG_NOMLG, LG_KATEG, LG_KODLG_GCGS, LG_NAZVLG, LG_ANTENNA, "
                           "LG_TIPLG_ID, LG_LG_GROUP_ID, LG_FEDMUNIC, LG_NOMPOST, LG_DOCPRAVO) "
                           "values (?, ?, 1, ?, ?, 1, ?, ?, 1, ?, ?)"),
            {npp, code, code, name, type, group,
             QStringLiteral("Постановление Правительства Москвы от 07.12.2004 № 850-ПП «О мерах социальной поддержки»"),
             text::benefitDocument});
    };
    addBenefit(1, 10, text::benefit);
    addBenefit(2, 20, text::otherBenefit);
    const int document = book("S_DOCLGS", "DOCLGS", text::benefitDocument);
    const int otherDocument = book("S_DOCLGS", "DOCLGS", text::benefitOtherDocument);
    // Gives benefit b + 1 to resident b under the key 1000 + b, so k.benefits ends as 1000 and
    // 1001. The residents must be in Keys already, at least two of them. The terms run from 2005
    // to 2030 and so cover the month of the office.
    for (int b = 0; b < 2; ++b)
        k.benefits << int(scalar(
            QStringLiteral("insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, "
                           "LGOTU_KOLVOCHEL, LGOTU_KOLCHELLG, LGOTU_DATNLG, LGOTU_DATKLG, LGOTU_DOCLGS1_ID, "
                           "LGOTU_SERIA1, LGOTU_NOMER1, LGOTU_DOC_DATEVID1, LGOTU_DOC_DATEOKONCH1, LGOTU_DOC_ORG1, "
                           "LGOTU_DOCLGS2_ID, LGOTU_SERIA2, LGOTU_NOMER2, LGOTU_DOC_DATEVID2, LGOTU_DOC_ORG2) "
                           "values (?, ?, ?, ?, 2, 2, '2005-01-01', '2030-12-31', ?, 'АБ-12 ЯЮ', '1234567890', "
                           "'2005-01-10', '2030-12-31', ?, ?, 'МСЭ-2011', '0987654321', '2011-03-04', ?) "
                           "returning LGOTU_NPP"),
            {1000 + b, k.account, k.residents.at(b), b + 1, document, text::benefitIssuer, otherDocument,
             text::benefitIssuer}));
    int correction = 0;
    for (const LossCorrection &c : lossCorrections()) {
        const auto d = [](const char *v) { return *Decimal::parse(QString::fromLatin1(v)); };
        // Both corrections belong to the first resident, to benefit 1 and to service 1, which are
        // written as literals, while the resident and the granted benefit come from Keys.
        run(QStringLiteral("insert into T_LGPOTERIFULLPER (LGPOTERIFULLPER_NPP, LGPOTERIFULLPER_LG_ID, "
                           "LGPOTERIFULLPER_USLUG_ID, LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_NASKOLKONACH, "
                           "LGPOTERIFULLPER_TARIF, LGPOTERIFULLPER_SUMMA, LGPOTERIFULLPER_GILEC_ID, "
                           "LGPOTERIFULLPER_SPRAVKI_ID, LGPOTERIFULLPER_YEAR_A, LGPOTERIFULLPER_MONTH_A, "
                           "LGPOTERIFULLPER_NAMEPERIOD_A, LGPOTERIFULLPER_VIDNACH_ID, LGPOTERIFULLPER_USLUGS_ID, "
                           "LGPOTERIFULLPER_LGOTU_ID, LGPOTERIFULLPER_SUMMAOLD, LGPOTERIFULLPER_SUMMANEW) "
                           "values (?, 1, 1, ?, 154.35, ?, ?, ?, 1, 2024, 2, 'Февраль 2024', 0, 1, ?, ?, ?)"),
            {++correction, k.account, d(c.rate), d(c.sum), k.residents.at(0), k.benefits.at(0), d(c.old),
             d(c.now)});
    }
    // Has no condition and so touches every row of T_ASSIST; fill() must have inserted the
    // organisation before this runs.
    run(QStringLiteral("update T_ASSIST set ASSIST_NUMDOG_GCJS = '77'"));

    // The charges of the month behind the ledger's, by service.
    for (const Line &l : ledger()) {
        // The quantity and rate come from the service and the sum from the ledger line, so the
        // charge row and the ledger show the same amount. The service number doubles as the row's
        // key, which works while a service appears once in ledger().
        const Service &s = services().at(l.service - 1);
        run(QStringLiteral("insert into T_NACHFULL (NACHFULL_NPP, NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, "
                           "NACHFULL_NASKOLKONACH, NACHFULL_TARIF, NACHFULL_SUMMA, NACHFULL_ZACHTONACH_ID, "
                           "NACHFULL_VIDNACH_ID, NACHFULL_USLUGS_ID) values (?, ?, ?, ?, ?, ?, 1, 0, ?)"),
            {l.service, k.account, l.service, *Decimal::parse(QString::fromLatin1(s.quantity)),
             *Decimal::parse(QString::fromLatin1(s.rate)), *Decimal::parse(QString::fromLatin1(l.charged)), l.service});
    }
    int npp = 0;
    for (const Loss &l : losses()) {
        const auto d = [](const char *v) { return *Decimal::parse(QString::fromLatin1(v)); };
        // The benefit is named twice: by its key in the book, l.benefit + 1, and by the key of the
        // resident's own grant from k.benefits.
        run(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_NPP, LGPOTERIFULL_LG_ID, LGPOTERIFULL_USLUG_ID, "
                           "LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_NASKOLKONACH, LGPOTERIFULL_TARIF, LGPOTERIFULL_SUMMA, "
                           "LGPOTERIFULL_GILEC_ID, LGPOTERIFULL_VIDNACH_ID, LGPOTERIFULL_LGOTU_ID, "
                           "LGPOTERIFULL_USLUGS_ID) values (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)"),
            {++npp, l.benefit + 1, l.service, k.account, d(l.volume), d(l.rate), d(l.sum), k.residents.at(l.resident),
             k.benefits.at(l.benefit), l.service});
    }
}

// Two payment registers of the month: the long account's payment, spread
// over its services as the ledger counts it, with a long comment, and the
// other account's; and the meters of the long service, the flat's and the
// house's, with their readings.
inline void fillRegistersAndMeters(const Keys &k)
{
    const auto d = [](const char *v) { return *Decimal::parse(QString::fromLatin1(v)); };
    // Register 1 takes the long account's payment and register 2 the other account's; the rows
    // below refer to them by these fixed keys. Both name bank 1, which fill() inserts first.
    for (const auto &[npp, day, number] : {std::tuple{1, QDate(2024, 3, 15), "1234567890"},
                                          std::tuple{2, QDate(2024, 3, 20), "0987654321"}})
        run(QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_NPP, PAY_REESTR_DATE, PAY_REESTR_NOMPP, "
                           "PAY_REESTR_BANK_ID, PAY_REESTR_BANKPR) values (?, ?, ?, 1, 0)"),
            {npp, day, QString::fromLatin1(number)});
    // Adds up the payments of the ledger, 2000.00 + 3000.00 + 1000.00 + 0 + 2623.95 = 8623.95, so
    // the payment's total always equals the parts written for the services.
    Decimal paid;
    for (const Line &l : ledger())
        paid += d(l.paid);
    run(QStringLiteral("insert into T_OPLATLS (OPLATLS_NPP, OPLATLS_PAY_REESTR_ID, OPLATLS_NOMLS_ID, OPLATLS_MONTH, "
                       "OPLATLS_YEAR, OPLATLS_NAMEPERIOD, OPLATLS_SUMM, OPLATLS_DATE, OPLATLS_KOMMENT) "
                       "values (1, 1, ?, ?, ?, ?, ?, ?, ?)"),
        {k.account, Keys::month, Keys::year, Keys::periodName, paid, QDate(2024, 3, 15),
         QStringLiteral("Оплата через терминал самообслуживания ПАО Сбербанк, плательщик ") + text::owner});
    int npp = 0;
    // Service 4 is unpaid and gets no row, so the parts have the keys 1 to 4 for services 1, 2, 3
    // and 5. The counter goes on to 5 for the other account's part below.
    for (const Line &l : ledger())
        if (!d(l.paid).isZero())
            run(QStringLiteral("insert into T_OPLAT (OPLAT_NPP, OPLAT_PAY_REESTR_ID, OPLAT_OPLATLS_ID, OPLAT_NOMLS_ID, "
                               "OPLAT_USLUG_ID, OPLAT_SUMMA, OPLAT_MONTH, OPLAT_YEAR, OPLAT_NAMEPERIOD, "
                               "OPLAT_USLUGS_ID) values (?, 1, 1, ?, ?, ?, ?, ?, ?, ?)"),
                {++npp, k.account, l.service, d(l.paid), Keys::month, Keys::year, Keys::periodName, l.service});
    // The sum of 1000 repeats the payment in the other account's ledger line in fill() and must
    // change with it.
    run(QStringLiteral("insert into T_OPLATLS (OPLATLS_NPP, OPLATLS_PAY_REESTR_ID, OPLATLS_NOMLS_ID, OPLATLS_MONTH, "
                       "OPLATLS_YEAR, OPLATLS_NAMEPERIOD, OPLATLS_SUMM, OPLATLS_DATE) values (2, 2, ?, ?, ?, ?, 1000, ?)"),
        {k.otherAccount, Keys::month, Keys::year, Keys::periodName, QDate(2024, 3, 20)});
    run(QStringLiteral("insert into T_OPLAT (OPLAT_NPP, OPLAT_PAY_REESTR_ID, OPLAT_OPLATLS_ID, OPLAT_NOMLS_ID, "
                        "OPLAT_USLUG_ID, OPLAT_SUMMA, OPLAT_MONTH, OPLAT_YEAR, OPLAT_NAMEPERIOD, OPLAT_USLUGS_ID) "
                        "values (?, 2, 2, ?, 1, 1000, ?, ?, ?, 1)"),
        {++npp, k.otherAccount, Keys::month, Keys::year, Keys::periodName});

    // The readings differ by 1246.567 - 1234.567 = 12, the quantity charged for service 4 in
    // services().
    run(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_NPP, SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                       "SHETCHIK_NOMER, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW, SHETCHIK_TIPSHETCHIK_ID) "
                       "values (1, ?, ?, 4, ?, 1234.567, 1246.567, 2)"),
        {k.house, k.account, text::flatMeter});
    // The house's meter has -1 where the flat's has an account key, so it is tied to the house
    // alone.
    run(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_NPP, SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                       "SHETCHIK_NOMER, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW, SHETCHIK_TIPSHETCHIK_ID) "
                       "values (2, ?, -1, 2, ?, 98765.4321, 99999.1234, 1)"),
        {k.house, text::houseMeter});
    // The flat's readings by meter group.
    run(QStringLiteral("insert into T_SHETCHIKGROUP (SHETCHIKGROUP_NPP, SHETCHIKGROUP_ID, SHETCHIKGROUP_NAME, "
                       "SHETCHIKGROUP_USLUG_ID, SHETCHIKGROUP_GVS) values (1, 1, ?, 4, 1)"),
        {text::meterGroup});
    run(QStringLiteral("insert into T_SHGROUPUSLUG (SHGROUPUSLUG_NPP, SHGROUPUSLUG_SHETCHIKGROUP_ID, "
                       "SHGROUPUSLUG_USLUG_ID) values (1, 1, 4)"));
    // Repeats the two readings of the flat's meter, this time by account and meter group; keep
    // both pairs equal.
    run(QStringLiteral("insert into T_SHVV (SHVV_NPP, SHVV_NOMLS_ID, SHVV_SHETCHIKGROUP_ID, SHVV_POKAZ_OLD, "
                       "SHVV_POKAZ_NEW) values (1, ?, 1, 1234.567, 1246.567)"),
        {k.account});
}

// Writes the office; the databases must be open (epdfixture::Office).
inline Keys fill()
{
    Keys k;
    AppContext &a = app();
    // An update, so the settings row must already exist; on an empty table it would change
    // nothing.
    run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_NAME = ?, GLOBAL_SETTINGS_MONTH = ?, "
                       "GLOBAL_SETTINGS_YEAR = ?"),
        {Keys::periodName, Keys::month, Keys::year});
    // Sets the open period to the one just written to the settings, so the two must be given the
    // same values.
    testsupport::setOpenPeriod(Keys::month, Keys::year, Keys::periodName);

    const int streetType = book("S_TIPSTREET", "TIPSTREET", text::streetType);
    const int street = int(scalar(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME, "
                                                 "STREET_TIPSTREET_ID) values (101, 101, ?, ?) returning STREET_NPP"),
                                  {text::street, streetType}));
    // Has no street type, so the second address starts with the street's name and covers that case
    // beside the first street's typed one.
    const int otherStreet = int(scalar(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME) "
                                                      "values (102, 102, ?) returning STREET_NPP"),
                                       {text::otherStreet}));
    const int bank = int(scalar(QStringLiteral("insert into S_BANK (BANK_NPP, BANK_ID, BANK_NAME, BANK_KS, BANK_BIK) "
                                               "values (1, 1, ?, '30101810400000000225', '044525225') "
                                               "returning BANK_NPP"),
                                {text::bankShort}));
    const int fund = book("S_TIPGILFOND", "TIPGILFOND", text::housingFund);
    const int ownership = book("S_FORMASOBSTV", "FORMASOBSTV", text::ownership);
    // The organisation sits at the same street and house numbers as the long house, once as its
    // own address and once in the ASSIST_RS columns. The street, bank and housing fund keys come
    // from the inserts above, which must therefore run first.
    run(QStringLiteral(
            "insert into T_ASSIST (ASSIST_NPP, ASSIST_STREET_ID, ASSIST_DOM_CIFRA, ASSIST_DOM_BUKVA, ASSIST_KORPUS_CIFRA, "
            "ASSIST_KORPUS_BUKVA, ASSIST_STROEN_CIFRA, ASSIST_NAMEKR, ASSIST_NAMEFULL, ASSIST_NAMERS, ASSIST_RS, "
            "ASSIST_BANK_ID, ASSIST_DIREKTOR, ASSIST_DIREKTORDOLJ, ASSIST_TIPGILFOND_ID, ASSIST_GLBUH, ASSIST_KASSIR, "
            "ASSIST_INN, ASSIST_KPP, ASSIST_TELEFON, ASSIST_RS_STREET_ID, ASSIST_RS_DOM_CIFRA, ASSIST_RS_DOM_BUKVA, "
            "ASSIST_RS_KORPUS_CIFRA, ASSIST_RS_KORPUS_BUKVA, ASSIST_RS_STROEN_CIFRA, ASSIST_RS_TELEFON, "
            "ASSIST_KBK, ASSIST_OKATO, ASSIST_DIREKTOROSNOV) "
            "values (1, ?, 112, 'А', 12, 'Б', 3, ?, ?, ?, '40702810938000012345', ?, ?, ?, ?, ?, ?, '7703123457', "
            "'770301001', ?, ?, 112, 'А', 12, 'Б', 3, ?, '18210102010011000110', '45286575000', "
            "'Устава общества с ограниченной ответственностью')"),
        {street, text::organisationShort, text::organisation, text::organisation, bank, text::director,
         text::directorPost, fund, text::accountant, text::cashier, text::phone, street, text::phone});
    run(QStringLiteral("insert into T_ASSIST_RS (ASSIST_RS_NPP, ASSIST_RS_ASSIST_ID, ASSIST_RS_NAMESHETA, "
                       "ASSIST_RS_NUMBERSHETA, ASSIST_RS_KORESPSHETA, ASSIST_RS_NAMEBANK, ASSIST_RS_BIKBANK, "
                       "ASSIST_RS_ASSIST_NAME) values (1, 1, 'Расчетный счет для оплаты жилищно-коммунальных услуг', "
                       "'40702810938000012345', '30101810400000000225', ?, '044525225', ?)"),
        {text::bank, text::organisation});

    k.house = int(scalar(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                                        "ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_ETAG, "
                                        "ADRES_PODESD, ADRES_OP_DOMA, ADRES_GP_DOMA, ADRES_INDEX) "
                                        "values (?, 112, 'А', 12, 'Б', 3, 25, 12, 98765.43, 65432.1, '123456') "
                                        "returning ADRES_NPP"),
                         {street}));
    k.otherHouse = int(scalar(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_KORPUS_CIFRA, "
                                             "ADRES_ETAG, ADRES_PODESD) values (?, 14, 2, 9, 4) returning ADRES_NPP"),
                              {otherStreet}));
    // Both accounts share the areas, papers and ownership written here as literals; only the
    // number, house and flat differ. An empty letter is stored as an empty text.
    const auto account = [&](const char *number, int house, int flat, const char *letter) {
        return scalar(QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA, LS_PD_CIFRA, "
                                     "LS_ETAG_CIFRA, LS_KPROG, LS_KVPROG, LS_OP, LS_GP, LS_KUHN, LS_FORMASOBSTV_ID, "
                                     "LS_TIPGILFOND_ID, LS_TELEFON, LS_NOMDEL, LS_ORDER, LS_DOGOVOR, LS_BALANSST, "
                                     "LS_BALANSSTIS, LS_KOMKV, LS_EXISTSUBSID) "
                                     "values (?, ?, ?, ?, 12, 25, 6, 5, 154.35, 98.76, 15.4, ?, ?, '4957654321', "
                                     "'Дело № 1145-Б/2024', 'Ордер № 123456 от 12.03.1985 серия АБ', "
                                     "'Договор социального найма № 1145/12-Б от 12.03.2024', 1234567.89, 987654.32, "
                                     "4, 1) returning LS_NPP"),
                      {QString::fromLatin1(number), house, flat, QString::fromUtf8(letter), ownership, fund});
    };
    // These numbers are typed again in the ledger, penalty and payment rows below, which store the
    // account's number as text, so change them everywhere at once.
    k.account = account("1145000012", k.house, 1145, "Б");
    k.otherAccount = account("0218000014", k.otherHouse, 218, "");

    // Four rooms, of a long type.
    const int roomType = book("S_TIPKOMNAT", "TIPKOMNAT", QStringLiteral("Изолированная жилая комната с лоджией"));
    // Four rooms of 24.69 make 98.76, the living area given to the account, and match its room
    // count of 4.
    for (int room = 1; room <= 4; ++room)
        run(QStringLiteral("insert into T_NUMLS_KOMNAT (NUMLS_KOMNAT_NOMLS_ID, NUMLS_KOMNAT_GP, "
                           "NUMLS_KOMNAT_TIPKOMNAT_ID, NUMLS_KOMNAT_NOMERCIFRA) values (?, 24.69, ?, ?)"),
            {k.account, roomType, room});

    const int passport = book("S_DOCUDLICHNOST", "DOCUDLICHNOST", text::document);
    for (const Resident &r : residents()) {
        // Adds an entry for each resident without looking for an equal one, so two residents with
        // the same kinship would get two entries.
        const int kinship = book("S_RODSTVO", "RODSTVO", QString::fromUtf8(r.kinship));
        // The arguments are evaluated before the key is appended, so isEmpty() is true for the
        // first resident alone and GILEC_EPD is 1 for the owner and 0 for the rest. The keys are
        // appended in the order of residents(), which the indexes used later rely on.
        k.residents << int(scalar(
            QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG, "
                           "GILEC_POL_ID, GILEC_TIPPROG_ID, GILEC_DATAPRIB, GILEC_RODSTVO_ID, GILEC_PRVLAD, "
                           "GILEC_DOCUDLICHNOST_ID, GILEC_DOCUDLICHNOST_SER, GILEC_DOCUDLICHNOST_NOMER, "
                           "GILEC_DOCUDLICHNOST_DATE, GILEC_DOCUDLICHNOST_KEM, GILEC_MESTOROJ, GILEC_OTKUDA, "
                           "GILEC_DATAPROPIS, GILEC_KEMKOD, GILEC_EPD, GILEC_MESTORABOTI, GILEC_DOLJN, "
                           "GILEC_NOMERPENSSTRAX) values (?, ?, ?, ?, ?, ?, 0, ?, ?, 1, ?, '45 12', '123456', ?, ?, ?, "
                           "?, ?, '770-123', ?, ?, ?, '123-456-789 01') returning GILEC_NPP"),
            {k.account, QString::fromUtf8(r.surname), QString::fromUtf8(r.name), QString::fromUtf8(r.patronymic), r.born,
             r.sex, QDate(1985, 3, 12), kinship, passport, QDate(2012, 12, 28), text::issuedBy, text::birthPlace,
             text::otherAddress, QDate(1985, 3, 12), k.residents.isEmpty() ? 1 : 0,
             QStringLiteral("Государственное бюджетное учреждение здравоохранения города Москвы"),
             QStringLiteral("Заместитель главного врача по клинико-экспертной работе")}));
    }
    // The passport office's history: citizenship, a departure, a death, a
    // change of name, a passport issued and one replaced.
    const int citizenship = book("S_GRAJDANSTVO", "GRAJDANSTVO", QStringLiteral("Гражданин Российской Федерации"));
    const int departure = book("S_PRUB", "PRUB", QStringLiteral("Выбытие на постоянное место жительства в другой регион"));
    const int replacement =
        book("S_PRICHINAZAMENI", "PRICHINAZAMENI", QStringLiteral("Достижение возраста 45 лет (замена паспорта)"));
    run(QStringLiteral("update T_GILEC set GILEC_GRAJDANSTVO_ID = ? where GILEC_NOMLS_ID = ?"), {citizenship, k.account});
    // Picks the fourth resident, with a departure inside the office's month so that a report for
    // March includes it.
    run(QStringLiteral("update T_GILEC set GILEC_DATAPROPISEND = ?, GILEC_DATAUB = ?, GILEC_PRUB_ID = ?, GILEC_KUDA = ? "
                       "where GILEC_NPP = ?"),
        {QDate(2024, 3, 12), QDate(2024, 3, 12), departure, text::address, k.residents.at(3)});
    // The death itself falls on the last day of February and its record on 1 March, so the two
    // dates lie in different months.
    run(QStringLiteral("update T_GILEC set GILEC_SM_DATE = ?, GILEC_SMAKTNOMER = ?, GILEC_SMAKT_DATE = ? "
                       "where GILEC_NPP = ?"),
        {QDate(2024, 2, 29), QStringLiteral("Запись акта о смерти № 170249770001501234567"), QDate(2024, 3, 1),
         k.residents.at(5)});
    // The GILSMENAFIO_NAME columns repeat the third resident's name and birth date as stored in
    // T_GILEC; the GILSMENAFIOS ones differ from them in the surname only.
    run(QStringLiteral("insert into T_GILSMENAFIO (GILSMENAFIO_NOMLS_ID, GILSMENAFIO_GILEC_ID, GILSMENAFIO_NAMEF, "
                       "GILSMENAFIO_NAMEI, GILSMENAFIO_NAMEO, GILSMENAFIO_DATAROG, GILSMENAFIO_DATAREG, "
                       "GILSMENAFIOS_NAMEF, GILSMENAFIOS_NAMEI, GILSMENAFIOS_NAMEO) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {k.account, k.residents.at(2), QStringLiteral("Константинопольская-Щедрина"), QStringLiteral("Александра-Елизавета"),
         QStringLiteral("Вячеславовна"), QDate(1994, 5, 30), QDate(2024, 3, 5), QStringLiteral("Благовещенская-Оболенская"),
         QStringLiteral("Александра-Елизавета"), QStringLiteral("Вячеславовна")});
    // The two rows are alike except for the operation, so a document that picks by operation finds
    // exactly one of them.
    for (int operation : {0, 1})
        run(QStringLiteral("insert into T_OBMENPASP (OBMENPASP_NOMLS_ID, OBMENPASP_GILEC_ID, OBMENPASP_TIPOPERACII, "
                           "OBMENPASP_PRICHINAZAMENI_ID, OBMENPASP_DOCUDLICHNOST_ID, OBMENPASP_DOCUDLICHNOST_SER, "
                           "OBMENPASP_DOCUDLICHNOST_NOMER, OBMENPASP_DOCUDLICHNOST_DATE, OBMENPASP_DOCUDLICHNOST_KEM, "
                           "OBMENPASP_DOCUDLICHNOST_NAMEF, OBMENPASP_DOCUDLICHNOST_NAMEI, OBMENPASP_DOCUDLICHNOST_NAMEO) "
                           "values (?, ?, ?, ?, ?, '45 24', '123456', ?, ?, ?, ?, ?)"),
            {k.account, k.residents.at(0), operation, replacement, passport, QDate(2024, 3, 14), text::issuedBy,
             QStringLiteral("Благовещенская-Оболенская"), QStringLiteral("Анастасия-Мария"),
             QStringLiteral("Константиновна-Вячеславовна")});

    // The one resident of the second account. The key isn't kept in Keys, so k.residents holds the
    // long account's people only.
    run(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG, "
                       "GILEC_POL_ID, GILEC_TIPPROG_ID, GILEC_DATAPRIB, GILEC_EPD) values (?, ?, ?, ?, ?, 1, 0, ?, 1)"),
        {k.otherAccount, QStringLiteral("Константинопольская-Щедрина"), QStringLiteral("Александра-Елизавета"),
         QStringLiteral("Вячеславовна"), QDate(1990, 1, 1), QDate(2010, 1, 1)});

    // The month: a debt of 287 456,78 brought in, benefits, a subsidy with
    // its recalculation, payments, a share of the capital repair.
    run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (?, ?, ?)"),
        {Keys::periodName, Keys::month, Keys::year}, &a.IBDatabaseNach);
    // Residents and accounts live in the default database, while these lines go to the other one
    // and refer to the account by its key.
    for (const Line &l : ledger())
        addLine(k.house, k.account, QStringLiteral("1145000012"), text::owner, text::address, 1145, "Б", l);
    // A single line of service 1 with no benefit, recalculation or subsidy: 98765.43 + 2345.67 -
    // 1000.00 closes at 100111.10.
    addLine(k.otherHouse, k.otherAccount, QStringLiteral("0218000014"), text::otherOwner, text::otherAddress, 218, "",
            {1, "98765.43", "2345.67", "0", "0", "0", "1000.00"});
    // The closing penalty is written as a literal, not computed: 34567.89 + 12345.67 - 1234.56 =
    // 45679.00. Change the four sums together.
    run(QStringLiteral("insert into T_PENI (PENI_SETTINGS_NAME, PENI_SETTINGS_MONTH, PENI_SETTINGS_YEAR, PENI_NOMLS_ID, "
                       "PENI_ADRES_NAME, PENI_LS_NOMLS, PENI_FIOSOBSTVENNIK, PENI_KW_CIFRA, PENI_KW_BUKVA, PENI_TELEFON, "
                       "PENI_ULICA_NAME, PENI_DOM_CIFRA, PENI_DOM_BUKVA, PENI_KORPUS_CIFRA, PENI_KORPUS_BUKVA, "
                       "PENI_STROEN_CIFRA, PENI_DOLI_ID, PENI_IN, PENI_NACH, PENI_OPLAT, PENI_OUT) "
                       "values (?, ?, ?, ?, ?, '1145000012', ?, 1145, 'Б', ?, ?, 112, 'А', 12, 'Б', 3, 0, "
                       "34567.89, 12345.67, 1234.56, 45679.00)"),
        {Keys::periodName, Keys::month, Keys::year, k.account, text::address, text::owner, text::phone, text::street},
        &a.IBDatabaseNach);
    // Repeats the payment for service 1 with the sum from ledger() and the date of the first
    // register, so the payment history agrees with both.
    run(QStringLiteral("insert into T_KOPLATEOPLAT (KOPLATEOPLAT_SETTINGS_NAME, KOPLATEOPLAT_SETTINGS_MONTH, "
                       "KOPLATEOPLAT_SETTINGS_YEAR, KOPLATEOPLAT_NOMLS_ID, KOPLATEOPLAT_ADRES_NAME, "
                       "KOPLATEOPLAT_KW_CIFRA, KOPLATEOPLAT_LS_NOMLS, KOPLATEOPLAT_FIOSOBSTVENNIK, "
                       "KOPLATEOPLAT_USLUG_NPP, KOPLATEOPLAT_USLUG_ID, KOPLATEOPLAT_USLUG_NAME, KOPLATEOPLAT_OPLAT, "
                       "KOPLATEOPLAT_PAY_REESTR_DATE) values (?, ?, ?, ?, ?, 1145, '1145000012', ?, 1, 1, ?, 2000.00, ?)"),
        {Keys::periodName, Keys::month, Keys::year, k.account, text::address, text::owner,
         QString::fromUtf8(services().first().name), QDate(2024, 3, 15)},
        &a.IBDatabaseNach);

    // Comes after the residents and the organisation, because it reads the first two residents'
    // keys and updates T_ASSIST. It also fills k.benefits, which is why it takes Keys by reference
    // while the next call only reads it.
    fillBenefits(k);
    fillRegistersAndMeters(k);

    // What the report commands hand to the kinds.
    a.ReportHouseId = -1;
    // Both ends of the range are the same month, so a report over a period covers just the month
    // that was filled.
    a.ReportMonthFrom = a.ReportMonthTo = Keys::month;
    a.ReportYearFrom = a.ReportYearTo = Keys::year;
    a.ReportPercent = Decimal::fromInt(100);
    // The first and last day of the same month as dates, with March as 3 here and as 2 in
    // Keys::month.
    a.ReportDateFrom = QDate(2024, 3, 1);
    a.ReportDateTo = QDate(2024, 3, 31);
    a.CorrectedPeriodName = Keys::periodName;
    a.CorrectedPeriodMonth = Keys::month;
    a.CorrectedPeriodYear = Keys::year;
    return k;
}

} // namespace longoffice
