/*
 * Builds the house summary reports: a house's accounts are added up, the sums go into the report's
 * variables, and a band is shown for each line. The builders share one pattern: show the title,
 * walk the houses, set the variables before each line band, then set the totals and show the
 * summary band if there is anything in it. Since bands print the variables' current values,
 * setting them has to come before showing. HouseSums and MinLine hold the sums of a line,
 * Breakdown describes how a house can be split, and the registration at the end ties each builder
 * to its kind and template.
 */
#include "reports/housesummaries.h"

#include "platform/reportengine.h"
#include "platform/reportvariables.h"
#include "reports/accountdocuments.h"
#include "reports/frame.h"
#include "reports/ledgerstatements.h"
#include "shell/appcontext.h"

#include <QDate>
#include <functional>

namespace reports {

// ------------------------------------------------------------ the 23 sums

namespace {

// The account columns behind each sum, in the order of the names.
const QStringList &integerColumns()
{
    // Position i here feeds slot i + 1 of the sums, because slot 0 counts accounts. LS_RAD is at 3
    // here and at 4 in integerNames(). The first three columns end in _ALL while their variables
    // do not, so the two lists cannot be merged. A new column has to be added at the matching
    // place in both.
    static const QStringList c{
        QStringLiteral("LS_KPROG_ALL"),   QStringLiteral("LS_KVPROG_ALL"), QStringLiteral("LS_KVVIB_ALL"),
        QStringLiteral("LS_RAD"),         QStringLiteral("LS_ANT"),        QStringLiteral("LS_KOMLS"),
        QStringLiteral("LS_LIFT"),        QStringLiteral("LS_MUSPR"),      QStringLiteral("LS_GW"),
        QStringLiteral("LS_GAZ"),         QStringLiteral("LS_ELECTRO"),    QStringLiteral("LS_VODOPROVOD"),
        QStringLiteral("LS_KANALIZACIA"), QStringLiteral("LS_CENTROTOPL"), QStringLiteral("LS_VANNADUH"),
        QStringLiteral("LS_SUZELRAZ"),    QStringLiteral("LS_VOENGOR"),    QStringLiteral("LS_AVARIAKW")};
    return c;
}

} // namespace

// The position of a name is its slot in m_ints, and the name is also the report variable, so
// reordering this list without integerColumns() would print sums under the wrong names.
const QStringList &HouseSums::integerNames()
{
    static const QStringList n{
        QStringLiteral("LS_COUNT"),       QStringLiteral("LS_KPROG"),      QStringLiteral("LS_KVPROG"),
        QStringLiteral("LS_KVVIB"),       QStringLiteral("LS_RAD"),        QStringLiteral("LS_ANT"),
        QStringLiteral("LS_KOMLS"),       QStringLiteral("LS_LIFT"),       QStringLiteral("LS_MUSPR"),
        QStringLiteral("LS_GW"),          QStringLiteral("LS_GAZ"),        QStringLiteral("LS_ELECTRO"),
        QStringLiteral("LS_VODOPROVOD"),  QStringLiteral("LS_KANALIZACIA"), QStringLiteral("LS_CENTROTOPL"),
        QStringLiteral("LS_VANNADUH"),    QStringLiteral("LS_SUZELRAZ"),   QStringLiteral("LS_VOENGOR"),
        QStringLiteral("LS_AVARIAKW")};
    return n;
}

// Unlike the integers, these names serve as both account column and report variable, so one list
// is enough.
const QStringList &HouseSums::areaNames()
{
    static const QStringList n{QStringLiteral("LS_OP"), QStringLiteral("LS_GP"), QStringLiteral("LS_DOPPL"),
                               QStringLiteral("LS_IZLPL")};
    return n;
}

QStringList HouseSums::variableNames() { return integerNames() + areaNames(); }

// Counts the account in slot 0 and then adds its columns by position: integer columns one slot
// further on, areas at the same index.
void HouseSums::add(const AccountRow &a)
{
    m_ints[0] += 1;
    const QStringList &cols = integerColumns();
    for (int i = 0; i < cols.size(); ++i)
        m_ints[size_t(i + 1)] += a.integer(cols[i]);
    const QStringList &areas = areaNames();
    for (int i = 0; i < areas.size(); ++i)
        m_areas[size_t(i)] += a.number(areas[i]);
}

// Adds slot by slot, the count of accounts included, so merging two partial sums gives the same
// result as adding their accounts one by one.
void HouseSums::add(const HouseSums &o)
{
    for (size_t i = 0; i < m_ints.size(); ++i)
        m_ints[i] += o.m_ints[i];
    for (size_t i = 0; i < m_areas.size(); ++i)
        m_areas[i] += o.m_areas[i];
}

// The loop starts at 1 and so ignores the number of accounts. A group of five accounts with zeros
// in all other columns is empty and gets no line.
bool HouseSums::empty() const
{
    for (size_t i = 1; i < m_ints.size(); ++i)
        if (m_ints[i] != 0)
            return false;
    for (const Decimal &d : m_areas)
        if (!d.isZero())
            return false;
    return true;
}

// An unknown name gives 0 instead of an error, so a misspelt name shows up only as a zero.
qint64 HouseSums::integer(const QString &name) const
{
    const int i = int(integerNames().indexOf(name));
    return i < 0 ? 0 : m_ints[size_t(i)];
}

Decimal HouseSums::area(const QString &name) const
{
    const int i = int(areaNames().indexOf(name));
    return i < 0 ? Decimal(0, 4) : m_areas[size_t(i)];
}

// Writes every variable on each call, zeros included, so no value of the previous line is left to
// be printed in the next. Areas go in as text formatted by areaText(), integers as numbers.
void HouseSums::set(report::Variables &v) const
{
    const QStringList &ints = integerNames();
    for (int i = 0; i < ints.size(); ++i)
        v.insert(ints[i], m_ints[size_t(i)]);
    const QStringList &areas = areaNames();
    for (int i = 0; i < areas.size(); ++i)
        v.insert(areas[i], areaText(m_areas[size_t(i)]));
}

// ------------------------------------------------------------ breakdowns

const QList<Breakdown> &breakdowns()
{
    // Derives the table and the headings from short literals. The stem "PRIVAT" gives the table
    // S_PRIVAT, whose columns are later named PRIVAT_NPP and PRIVAT_NAME. An empty stem leaves the
    // table empty, and that is how breakdownValues() recognises the breakdown by rooms.
    auto b = [](const char *text, const char *stem, const char *column, const char *what, const char *caption,
                bool yesNo = false) {
        Breakdown r;
        r.text = QString::fromUtf8(text);
        r.stem = QString::fromLatin1(stem);
        r.table = r.stem.isEmpty() ? QString() : QStringLiteral("S_") + r.stem;
        r.accountColumn = QString::fromLatin1(column);
        r.title = QStringLiteral("Сводная информация по домам в разрезе ") + QString::fromUtf8(what);
        r.caption = QStringLiteral("Адрес/") + QString::fromUtf8(caption);
        r.yesNo = yesNo;
        return r;
    };
    // Built once and kept for the life of the program, so the pointers from findBreakdown() stay
    // valid. The text is the lookup key: changing one here breaks every place that looks it up by
    // its literal. The two entries marked true share the table DANET.
    static const QList<Breakdown> all{
        b("Тип договора", "PRIVAT", "LS_PRIVAT_ID", "типов договора", "Тип договора"),
        b("Вторжилье", "PRVTORJIL", "LS_PRVTORJIL_ID", "признаков вторжилья", "Признак вторжилья"),
        b("Тип заселения", "TIPKW", "LS_TIPKW_ID", "типов заселения", "Тип заселения"),
        b("Сделка", "SDELKA", "LS_SDELKA_ID", "видов сделки", "Сделка"),
        b("Наличие субсидий", "DANET", "LS_EXISTSUBSID", "наличия субсидий", "Наличие субсидий", true),
        b("Есть еще жилье", "DANET", "LS_DRUGGIL", "есть еще жилье", "Есть еще жилье", true),
        b("Тип жилфонда", "TIPGILFOND", "LS_TIPGILFOND_ID", "типов жилфонда", "Тип жилфонда"),
        b("Форма собственности", "FORMASOBSTV", "LS_FORMASOBSTV_ID", "форм собственности", "Форма собственности"),
        b("Отдел ГЦЖС", "GCJS", "LS_GCJS_ID", "отделов ГЦЖС", "Отдел ГЦЖС"),
        b("Износ", "IZNOS", "LS_IZNOS_ID", "износа", "Износ"),
        b("Тип зоны", "ZONA", "LS_ZONA_ID", "типов зоны", "Тип зоны"),
        b("Тип дома", "TIPDOMA", "LS_TIPDOMA_ID", "типов дома", "Тип дома"),
        b("Расположение квартиры", "NADCHEMNAHODKW", "LS_NADCHEMNAHODKW_ID", "расположения квартиры",
          "Расположение квартиры"),
        b("Тип плиты", "PLITA", "LS_PLITA_ID", "типов плиты", "Тип плиты"),
        b("Тип этажа", "ETAJNOST", "LS_ETAJNOST_ID", "типов этажа", "Тип этажа"),
        b("Потолок", "VUSOTAPOTOLKA", "LS_VUSOTAPOTOLKA_ID", "типов потолка", "Потолок"),
        b("Балкон", "BALKON", "LS_BALKON_ID", "типов балконов", "Балкон"),
        b("Тип газовой колонки", "GKOL", "LS_GKOL_ID", "типов газовой колонки", "Тип газовой колонки"),
        b("Схема водоснабжения", "SHEMAVODA", "LS_SHEMAVODA_ID", "схем водоснабжения", "Схема водоснабжения"),
        b("Тип ЗУ", "TIPZU", "LS_TIPZU_ID", "типов ЗУ", "Тип ЗУ"),
        b("Каналы ТВ", "KOLVOKANALTV", "LS_KOLVOKANALTV_ID", "каналов ТВ", "Каналы ТВ"),
        b("Количество комнат", "", "LS_KOMLS", "количества комнат", "Количество комнат"),
    };
    return all;
}

// Compares the whole text exactly and returns null when nothing matches, an empty text included.
// buildUniversal() relies on that to mean no breakdown.
const Breakdown *findBreakdown(const QString &text)
{
    for (const Breakdown &b : breakdowns())
        if (b.text == text)
            return &b;
    return nullptr;
}

// Three rooms give "3 комн.", while 0 gives an empty label.
QString roomsLabel(qint64 rooms) { return rooms == 0 ? QString() : QString::number(rooms) + QStringLiteral(" комн."); }

// Picks one of three sources: the room counts found in the accounts, the yes/no table keyed by
// DANET_ID, or the breakdown's own table keyed by its _NPP column. The order of the rows becomes
// the order of the lines within a house.
QList<BreakdownValue> breakdownValues(const Breakdown &b)
{
    QString sql;
    if (b.table.isEmpty())
        sql = QStringLiteral("select distinct LS_KOMLS, '' from T_LS order by 1");
    else if (b.yesNo)
        sql = QStringLiteral("select DANET_ID, DANET_NAME from S_DANET order by DANET_NPP");
    else
        sql = QStringLiteral("select %1_NPP, %1_NAME from %2 order by %1_NPP").arg(b.stem, b.table);
    fb::Database &db = app().IBDatabase1;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(sql);
    QList<BreakdownValue> out;
    q.openEach([&](const QVector<fb::Value> &r) {
        BreakdownValue v;
        // Keys are compared later with the integer value of the account column, so a null key is
        // stored as 0.
        v.key = r[0].isNull() ? 0 : r[0].toInt();
        v.label = b.table.isEmpty() ? roomsLabel(v.key) : r[1].toString();
        out << v;
    });
    tr.commit();
    return out;
}

// A null or invalid date gives an empty string, so the column stays blank instead of showing a
// zero year.
QString constructionYear(const fb::Value &date)
{
    if (date.isNull())
        return QString();
    const QDate d = date.toDate();
    return d.isValid() ? QString::number(d.year()) : QString();
}

// ------------------------------------------------------------ the kinds

namespace {

// These band names have to match the bands in the templates; the registration below declares the
// same three.
const QString kTitle = QStringLiteral("ReportTitle1");
const QString kLine = QStringLiteral("MasterData1");
const QString kSummary = QStringLiteral("ReportSummary1");

// One cut of the lines of a house: the account column and its values.
struct Level {
    // The account column whose integer value is compared with each value's key.
    QString column;
    QList<BreakdownValue> values;
};

// The lines of a house over up to two levels, then the house line; the
// report line of every walked account. A house numbers its lines only when
// one of them is printed, so a house whose value lines are all empty but
// whose house line is not still takes the next number.
void buildLevels(report::Report &r, const QString &title, const QString &caption, const QList<Level> &levels)
{
    // The variables belong to the report and are shared by all its bands, so each line overwrites
    // what the line before it set.
    report::Variables &v = r.variables();
    v.insert(QStringLiteral("nameotchet"), title);
    v.insert(QStringLiteral("PoChemu"), caption);
    r.showBand(kTitle);
    // Numbers the houses that print something. It lives outside the walk so that it runs on from
    // house to house.
    int h = 0;
    HouseSums total;
    // With no levels both pointers stay null and only house lines are printed. They point into the
    // caller's list, which outlives the walk.
    const Level *l1 = levels.size() > 0 ? &levels[0] : nullptr;
    const Level *l2 = levels.size() > 1 ? &levels[1] : nullptr;
    walkHouses(houseWalkQuery(houseSelectionActive(), -1), [&](const WalkHouse &house) {
        // The totals are added up from the accounts themselves and not from printed lines, so
        // accounts that match no value, or whose house is not printed, still count.
        for (const AccountRow &a : house.accounts)
            total.add(a);
        if (house.key == 0)
            return; // accounts without a house count in the totals only
        // Says whether this house has taken its number yet. It is tested in three places, and
        // whichever line comes first takes the number.
        bool started = false;
        // An empty npp marks the house line, which prints the plain house number. The sums, label
        // and number are all set before the band is shown.
        auto print = [&](const HouseSums &s, const QString &npp, const QString &label) {
            if (!started) {
                ++h;
                started = true;
            }
            s.set(v);
            v.insert(QStringLiteral("adres"), label);
            v.insert(QStringLiteral("npp"), npp.isEmpty() ? QString::number(h) : npp);
            r.showBand(kLine);
        };
        // Counts the first-level values that have lines, not their position in the list, so
        // skipped values leave no gaps in the numbering.
        int c1 = 0;
        if (l1) {
            for (const BreakdownValue &v1 : l1->values) {
                int c2 = 0;
                if (l2) {
                    for (const BreakdownValue &v2 : l2->values) {
                        // The accounts are filtered again for each pair of values, so the work
                        // grows with accounts times both list lengths.
                        HouseSums s;
                        for (const AccountRow &a : house.accounts)
                            if (a.integer(l1->column) == v1.key && a.integer(l2->column) == v2.key)
                                s.add(a);
                        if (s.empty())
                            continue;
                        // The number has to be taken here and not left to print(): the text with h
                        // in it is built before print() is entered, and the first line of a house
                        // would otherwise carry the previous house's number.
                        if (!started)
                            ++h, started = true;
                        // The first printed second-level line opens the next first-level number;
                        // the later ones share it.
                        if (c2 == 0)
                            ++c1;
                        ++c2;
                        print(s, QStringLiteral("%1.%2.%3").arg(h).arg(c1).arg(c2), v2.label);
                    }
                }
                HouseSums s;
                for (const AccountRow &a : house.accounts)
                    if (a.integer(l1->column) == v1.key)
                        s.add(a);
                if (s.empty())
                    continue;
                if (!started)
                    ++h, started = true;
                // If second-level lines were printed, c1 already stands at this value's number.
                // Only a value without them has to advance it here; otherwise the subtotal of
                // 2.1.1 would be numbered 2.2.
                if (c2 == 0)
                    ++c1;
                print(s, QStringLiteral("%1.%2").arg(h).arg(c1), v1.label);
            }
        }
        // Sums all accounts of the house afresh instead of adding up the lines above. An account
        // whose value is not in the list is missing from those lines but counted here, so the
        // parts can come to less than the house.
        HouseSums s;
        for (const AccountRow &a : house.accounts)
            s.add(a);
        if (!s.empty())
            print(s, QString(), house.text);
    });
    // Replaces the variables of the last line with the totals before the summary band is shown.
    total.set(v);
    if (!total.empty())
        r.showBand(kSummary);
}

// Passing no levels gives one line per house. The organisation's header variables are set first,
// so that they are ready when buildLevels() shows the title band.
void buildSvodPoDomam(report::Report &r)
{
    setOrganisationHeader(r.variables(), OrgHeader::OrgAndPeriod);
    buildLevels(r, QStringLiteral("Сводная информация по домам"), QStringLiteral("Адрес"), {});
}

void buildByContractType(report::Report &r)
{
    // The result is dereferenced without a test, so this text has to stay identical to an entry of
    // breakdowns().
    Level l{QStringLiteral("LS_PRIVAT_ID"), breakdownValues(*findBreakdown(QStringLiteral("Тип договора")))};
    buildLevels(r, QStringLiteral("Сводная информация по домам в разрезе типов договора"),
                QStringLiteral("Адрес/Тип договора"), {l});
}

void buildByRooms(report::Report &r)
{
    // The values are fixed at 1 to 10 and not read from the accounts. Accounts with 0 or more than
    // 10 rooms get no line of their own and appear only in the house line.
    Level l{QStringLiteral("LS_KOMLS"), {}};
    for (int n = 1; n <= 10; ++n)
        l.values << BreakdownValue{n, QString::number(n) + QStringLiteral(" комнат в л.с.")};
    buildLevels(r, QStringLiteral("Сводная информация по домам в разрезе типов сделки"), QStringLiteral("Адрес/комнаты"),
                {l});
}

void buildUniversal(report::Report &r)
{
    QString title = QStringLiteral("Сводная информация по домам"), caption = QStringLiteral("Адрес");
    QList<Level> levels;
    // The second choice is looked at only when the first one is known, so a second breakdown alone
    // has no effect and the plain house summary is printed.
    if (const Breakdown *b1 = findBreakdown(app().UniversalBreakdown1)) {
        levels << Level{b1->accountColumn, breakdownValues(*b1)};
        title = b1->title;
        caption = b1->caption;
        if (const Breakdown *b2 = findBreakdown(app().UniversalBreakdown2)) {
            Level l2{b2->accountColumn, breakdownValues(*b2)};
            // A second breakdown of a single value cuts nothing.
            if (l2.values.size() > 1) {
                // Title and caption follow the innermost breakdown in use. When the second is
                // dropped, those of the first remain.
                levels << l2;
                title = b2->title;
                caption = b2->caption;
            }
        }
    }
    buildLevels(r, title, caption, levels);
}

// ---- the flat walks

// Calls `onFlat` for the rows that open a new flat (a change of number or
// letter against the previous row; the first row of a house against flat 0
// without a letter) and `onRow` for every row.
void walkFlats(const WalkHouse &house, const std::function<void(const AccountRow &, bool newFlat)> &onRow)
{
    // Compares each row with the one before, so the rows of a flat have to stand together; a flat
    // split by other rows would open twice. Flats 1, 1, 2 and 2а give true, false, true, true.
    // Since the start values are 0 and no letter, a leading flat 0 without a letter does not open.
    qint64 number = 0;
    QString letter;
    for (const AccountRow &a : house.accounts) {
        const qint64 n = a.integer(QStringLiteral("LS_KW_CIFRA"));
        const QString l = a.text(QStringLiteral("LS_KW_BUKVA"));
        const bool opens = n != number || l != letter;
        onRow(a, opens);
        number = n;
        letter = l;
    }
}

// The position of a name is its slot in MinLine::counts, whose size of 12 has to match the length
// of this list.
const QStringList kMinCounts{QStringLiteral("LS_COUNT"), QStringLiteral("KW_ALL"),    QStringLiteral("KW_OTD"),
                             QStringLiteral("KW_KOM"),   QStringLiteral("KW_GOS"),    QStringLiteral("KW_PRIVAT"),
                             QStringLiteral("LS_KOMNAT"), QStringLiteral("CH_ALL"),   QStringLiteral("CH_OTD"),
                             QStringLiteral("CH_KOM"),   QStringLiteral("CH_GOS"),    QStringLiteral("CH_PRIVAT")};

// One line of the category report, and also its totals. The counts start at 0 through the braces,
// the areas at a zero with four decimals.
struct MinLine {
    std::array<qint64, 12> counts{};
    Decimal op{0, 4}, gp{0, 4};
    // Looks the slot up by name, which keeps the builder readable. The name has to be in
    // kMinCounts: for any other, indexOf() gives -1, which is no valid slot.
    qint64 &operator[](const char *name) { return counts[size_t(kMinCounts.indexOf(QLatin1String(name)))]; }
    // Unlike HouseSums::empty(), this includes LS_COUNT, so a house with a single account is not
    // empty even if everything else is zero.
    bool empty() const
    {
        for (qint64 c : counts)
            if (c)
                return false;
        return op.isZero() && gp.isZero();
    }
    void add(const MinLine &o)
    {
        for (size_t i = 0; i < counts.size(); ++i)
            counts[i] += o.counts[i];
        op += o.op;
        gp += o.gp;
    }
    // Sets all twelve counts and both areas, so nothing of the previous house remains in the
    // variables.
    void set(report::Variables &v) const
    {
        for (int i = 0; i < kMinCounts.size(); ++i)
            v.insert(kMinCounts[i], counts[size_t(i)]);
        v.insert(QStringLiteral("LS_OP"), areaText(op));
        v.insert(QStringLiteral("LS_GP"), areaText(gp));
    }
};

void buildByCategory(report::Report &r)
{
    report::Variables &v = r.variables();
    v.insert(QStringLiteral("nameotchet"), QStringLiteral("Сводная информация по домам в разрезе категорий квартир"));
    v.insert(QStringLiteral("PoChemu"), QStringLiteral("Адрес"));
    r.showBand(kTitle);
    int h = 0;
    MinLine total;
    walkHouses(houseWalkQuery(houseSelectionActive(), -1), [&](const WalkHouse &house) {
        // Accounts without a house are left out altogether here, also from the totals, whereas
        // buildLevels() counts them there.
        if (house.key == 0)
            return;
        MinLine m;
        // Accounts and people are counted on every row, flats only on the row that opens one. A
        // flat with two accounts of 2 and 3 people adds 2 to LS_COUNT and 5 to CH_ALL, but 1 to
        // KW_ALL.
        walkFlats(house, [&m](const AccountRow &a, bool newFlat) {
            const qint64 people = a.integer(QStringLiteral("LS_KPROG_ALL")) + a.integer(QStringLiteral("LS_KVPROG_ALL"));
            const bool separate = a.integer(QStringLiteral("LS_TIPKW_ID")) == 0;
            const bool state = a.integer(QStringLiteral("LS_PRIVAT_ID")) == 0;
            m["LS_COUNT"] += 1;
            m["CH_ALL"] += people;
            // The key is chosen by the account's own values, so people in one flat can fall on
            // different sides. Each person lands on one side only, and so CH_OTD and CH_KOM add up
            // to CH_ALL, as do CH_GOS and CH_PRIVAT.
            m[separate ? "CH_OTD" : "CH_KOM"] += people;
            m[state ? "CH_GOS" : "CH_PRIVAT"] += people;
            if (!newFlat)
                return;
            // From here on the opening row speaks for the whole flat: its category, rooms and
            // areas are taken from that row and the later accounts add nothing.
            m["KW_ALL"] += 1;
            m[separate ? "KW_OTD" : "KW_KOM"] += 1;
            m[state ? "KW_GOS" : "KW_PRIVAT"] += 1;
            m["LS_KOMNAT"] += a.integer(QStringLiteral("LS_KOMKV"));
            m.op += a.number(QStringLiteral("LS_OP"));
            m.gp += a.number(QStringLiteral("LS_GP"));
        });
        if (m.empty())
            return;
        v.insert(QStringLiteral("adres"), house.text);
        m.set(v);
        // Advanced only after the test for empty, so the printed numbers have no gaps. The totals
        // likewise take in only the houses printed.
        v.insert(QStringLiteral("npp"), ++h);
        r.showBand(kLine);
        total.add(m);
    });
    total.set(v);
    if (!total.empty())
        r.showBand(kSummary);
}

// The order has to match the add array in buildForSubsidy(), since names and sums are paired by
// position.
const QStringList kHouseTotals{QStringLiteral("SLIFT"),        QStringLiteral("SPODEZD"),  QStringLiteral("SKOLVOKW"),
                               QStringLiteral("SKOLVOKOMNAT"), QStringLiteral("SELECTROPLIT"), QStringLiteral("SKOLVANN"),
                               QStringLiteral("SMUSOR")};

// Combines two sources per house: flats, rooms, stoves, baths and area are counted from the flats,
// while walls, floors, lifts, entrances and chutes are read once from the house's data.
void buildForSubsidy(report::Report &r)
{
    report::Variables &v = r.variables();
    setOrganisationHeader(v, OrgHeader::OrgAndPeriod);
    v.insert(QStringLiteral("nameotchet"), QStringLiteral("Сводная информация по домам"));
    v.insert(QStringLiteral("PoChemu"), QStringLiteral("Адрес"));
    r.showBand(kTitle);
    int h = 0;
    std::array<qint64, 7> totals{};
    Decimal water(0, 4);
    walkHouses(houseWalkQuery(houseSelectionActive(), -1), [&](const WalkHouse &house) {
        if (house.key == 0)
            return;
        qint64 flats = 0, rooms = 0, stoves = 0, baths = 0;
        Decimal area(0, 4);
        walkFlats(house, [&](const AccountRow &a, bool newFlat) {
            // Only the row that opens a flat counts, so a flat shared by several accounts gives
            // its rooms, area, stove and bath once.
            if (!newFlat)
                return;
            ++flats;
            rooms += a.integer(QStringLiteral("LS_KOMKV"));
            area += a.number(QStringLiteral("LS_OPS"));
            if (a.integer(QStringLiteral("LS_PLITA_ID")) == 2)
                ++stoves;
            if (a.integer(QStringLiteral("LS_VANNADUH")) == 1)
                ++baths;
        });
        // The house's own data is read from its first account row, so the list must not be empty:
        // QList::first() requires an element.
        const AccountRow &first = house.accounts.first();
        const QString wall = first.text(QStringLiteral("MATERIAL_NAME"));
        const qint64 floors = first.integer(QStringLiteral("ADRES_ETAG")), lifts = first.integer(QStringLiteral("ADRES_LIFT")),
                     entrances = first.integer(QStringLiteral("ADRES_PODESD")),
                     chutes = first.integer(QStringLiteral("ADRES_MUSPROV"));
        // A house is skipped only when all of these are blank or zero. A house with no counted
        // flats but with a lift, for instance, is still printed. The roof and the year play no
        // part in the test.
        if (wall.isEmpty() && !floors && !lifts && !entrances && !chutes && !flats && !rooms && !stoves && !baths &&
            area.isZero())
            return;
        v.insert(QStringLiteral("adres"), house.text);
        // An unknown date leaves the year blank.
        v.insert(QStringLiteral("GOD"), constructionYear(first.value(QStringLiteral("ADRES_GOD_PSTR"))));
        v.insert(QStringLiteral("STEN"), wall);
        v.insert(QStringLiteral("KROVLA"), first.text(QStringLiteral("MATERIAL_NAMEKR")));
        v.insert(QStringLiteral("ETAGNOST"), floors);
        v.insert(QStringLiteral("LIFT"), lifts);
        v.insert(QStringLiteral("PODEZD"), entrances);
        v.insert(QStringLiteral("MUSOR"), chutes);
        v.insert(QStringLiteral("KOLVOKW"), flats);
        v.insert(QStringLiteral("KOLVOKOMNAT"), rooms);
        v.insert(QStringLiteral("ELECTROPLIT"), stoves);
        v.insert(QStringLiteral("KOLVANN"), baths);
        // The same area goes into two variables, here and in the totals below, since the template
        // is given both names.
        v.insert(QStringLiteral("NALWODA"), areaText(area));
        v.insert(QStringLiteral("LS_OP"), areaText(area));
        v.insert(QStringLiteral("npp"), ++h);
        r.showBand(kLine);
        // In the order of kHouseTotals: lifts first, chutes last. The floors are printed per house
        // but not added up.
        const qint64 add[7] = {lifts, entrances, flats, rooms, stoves, baths, chutes};
        for (size_t i = 0; i < totals.size(); ++i)
            totals[i] += add[i];
        water += area;
    });
    // Gathers whether any total differs from zero while the totals are being set. The area is
    // tested first because it is kept apart from the integer array.
    bool any = !water.isZero();
    for (size_t i = 0; i < totals.size(); ++i) {
        v.insert(kHouseTotals[int(i)], totals[i]);
        any = any || totals[i] != 0;
    }
    v.insert(QStringLiteral("SNALWODA"), areaText(water));
    v.insert(QStringLiteral("SLS_OP"), areaText(water));
    if (any)
        r.showBand(kSummary);
}

} // namespace

// Registers the six kinds. Four of them share the template svodpodomam.frf, because buildLevels()
// fills the same variables whatever the breakdown.
void registerHouseSummaryKinds()
{
    const QStringList bands{kTitle, kLine, kSummary};
    const QStringList common{QStringLiteral("nameotchet"), QStringLiteral("PoChemu"), QStringLiteral("npp"),
                             QStringLiteral("adres")};
    // Fills in what the kinds have in common: the three bands and the four variables of every
    // line. A variable that a builder inserts should also be listed here under its kind.
    auto add = [&](const QString &name, const QString &templ, const QStringList &vars,
                   std::function<void(report::Report &)> build) {
        KindDescription k;
        k.names = {name};
        k.templates = {templ};
        k.bands = bands;
        k.variables = common + vars;
        k.build = std::move(build);
        registerKind(k);
    };
    const QString sums = QStringLiteral("svodpodomam.frf");
    // Only this kind and svodpodomam2 declare the organisation's header variables, as only their
    // builders call setOrganisationHeader().
    add(QStringLiteral("svodpodomam"), sums, HouseSums::variableNames() + organisationHeaderVariables(OrgHeader::OrgAndPeriod),
        buildSvodPoDomam);
    add(QStringLiteral("svodpodomam_tipsdelki"), sums, HouseSums::variableNames(), buildByContractType);
    add(QStringLiteral("svodpodomam_komnati"), sums, HouseSums::variableNames(), buildByRooms);
    add(QStringLiteral("svodpodomam_universal"), sums, HouseSums::variableNames(), buildUniversal);
    add(QStringLiteral("svodpodomam_min"), QStringLiteral("svodpodomam_min.frf"),
        kMinCounts + QStringList{QStringLiteral("LS_OP"), QStringLiteral("LS_GP")}, buildByCategory);
    add(QStringLiteral("svodpodomam2"), QStringLiteral("svodpodomam2.frf"),
        organisationHeaderVariables(OrgHeader::OrgAndPeriod) +
            QStringList{QStringLiteral("GOD"), QStringLiteral("STEN"), QStringLiteral("KROVLA"), QStringLiteral("ETAGNOST"),
                        QStringLiteral("LIFT"), QStringLiteral("PODEZD"), QStringLiteral("KOLVOKW"),
                        QStringLiteral("KOLVOKOMNAT"), QStringLiteral("ELECTROPLIT"), QStringLiteral("NALWODA"),
                        QStringLiteral("KOLVANN"), QStringLiteral("MUSOR"), QStringLiteral("LS_OP"),
                        QStringLiteral("SNALWODA"), QStringLiteral("SLS_OP")} +
            kHouseTotals,
        buildForSubsidy);
}

} // namespace reports
