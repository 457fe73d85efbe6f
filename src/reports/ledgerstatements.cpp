/*
 * Builds the bands of eight report kinds: the chessboard of charges, a certificate's
 * recalculation, two debtor lists, three payment lists and the penalty list. A build takes its
 * range and selection from app() or from the dialogs' instances, reads its rows through a SqlPart
 * made by one of the query functions near the end, sums them in memory, then sets report variables
 * and shows a band per line. Lists by account walk accountsInOrder() and look the sums up by
 * account key, so the order on paper does not depend on the query. registerLedgerStatementKinds()
 * ties each build to its template, bands and variables. The payment list by account can also take
 * sums read on another thread, for which open, read, build and drop must be called in that order.
 */
#include "reports/ledgerstatements.h"

#include "billing/bankcorrection.h"
#include "platform/fbbeside.h"
#include "platform/fbdb.h"
#include "reports/benefitlists.h"
#include "reports/frame.h"
#include "selections/fieldsets.h"
#include "selections/reportaccounts.h"
#include "selections/reportdialog.h"
#include "shell/accounttexts.h"
#include "shell/addresstexts.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"
#include "reports/dialognames.h"

#include <QDebug>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QVector>
#include <algorithm>
#include <array>
#include <future>
#include <optional>

namespace reports {

using selections::SqlPart;

namespace {

const QString kChessFieldDialog = QStringLiteral("AViborFieldShah");

const Decimal kHundred = Decimal::fromInt(100);

// Reads a query on `db` in a transaction of its own, row by row.
void readEach(fb::Database &db, const SqlPart &part, const std::function<void(const QVector<fb::Value> &)> &onRow)
{
    // onRow runs while this transaction is still open, and the commit comes only after the last
    // row. A callback that shows bands or fills a hash therefore works during the read, and a
    // caller needing two results on one database takes them one after the other.
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(part.sql);
    // Parameters are bound by position, so a query function has to append them to SqlPart::params
    // in the order in which its question marks stand in the text.
    for (int i = 0; i < part.params.size(); ++i)
        q.setParam(i, part.params[i]);
    q.openEach(onRow);
    tr.commit();
}

// The selection join of a kind's rows, or nothing.
SqlPart joinFor(bool selection, const QString &column)
{
    // Without a selection the part is empty, text and parameters alike, so the query functions can
    // append it without a test of their own. It has to be appended before the "where", since it is
    // a join.
    return selection ? accountJoin(column) : SqlPart{};
}

// A period range on a table's month and year columns: the year bound keeps
// an index usable, year × 12 + month makes the range exact across years.
SqlPart rangeCondition(const QString &yearColumn, const QString &monthColumn, int from, int to)
{
    // Both bounds are inclusive and months count from 0, which is what makes from / 12 the year.
    // From November 2023 (2023 × 12 + 10 = 24286) to February 2024 (2024 × 12 + 1 = 24289) the
    // years 2023 to 2024 are let through first and the second test keeps four months. An empty
    // range such as 0 to -1 matches no row.
    return {QStringLiteral(" (%1 between ? and ?) and (%1*12+%2 between ? and ?) ").arg(yearColumn, monthColumn),
            {from / 12, to / 12, from, to}};
}

// Finds a report dialog by its instance name, or gives null when no such dialog is registered.
// Callers take null as "no selection", or as an empty range in the penalty list, so a build can
// run without its dialogs.
selections::ReportDialog *dialog(const QString &name)
{
    if (!windows::isRegistered(name))
        return nullptr;
    return windows::instanceAs<selections::ReportDialog>(name);
}

// ------------------------------------------------------------ accounts

// The accounts of the main database in house and flat order with the
// address text of their lines.
struct LedgerAccountLine {
    // The account key, printed as LS_NPP and used to look up the sums read from the charges
    // database.
    int key;
    QString address;
};

// Makes the walk order of the account lists in three reads: street names, houses, then accounts
// sorted by the server. The address of a line is put together from the house's parts and the
// flat's own number and letter. The result holds every account, and each list skips those it has
// no sums for.
QList<LedgerAccountLine> accountsInOrder()
{
    // The street's name is looked up from its key after the read: sorted
    // with the rows, its wide text made the sort several times dearer than
    // the read itself. Likewise each house's part of the address is made
    // once from T_ADRES, and the sorted read of the accounts carries only
    // the keys and the flat: a house's texts sorted with each of its flats
    // cost more than the rest of the list together.
    QHash<int, QString> streets;
    // This read has to come before the one of the houses: houseParts looks the street up in this
    // hash while the houses are being read.
    readEach(app().IBDatabase1, {QStringLiteral(" select STREET_NPP, STREET_NAME from S_STREET"), {}},
             [&streets](const QVector<fb::Value> &r) { streets.insert(int(r[0].toInt()), r[1].toString()); });
    // Takes nine consecutive values starting at the building number, which is why the caller below
    // passes the row from its second column on. A street key that is null or unknown leaves the
    // street empty.
    auto houseParts = [&streets](const fb::Value *r) {
        AddressParts a;
        a.domCifra = int(r[0].toInt());
        a.domBukva = r[1].toString();
        a.kvartalCifra = int(r[2].toInt());
        a.kvartalBukva = r[3].toString();
        a.korpusCifra = int(r[4].toInt());
        a.korpusBukva = r[5].toString();
        a.stroenCifra = int(r[6].toInt());
        a.stroenBukva = r[7].toString();
        if (!r[8].isNull())
            a.street = streets.value(int(r[8].toInt()));
        return a;
    };
    QHash<int, AddressParts> houses;
    readEach(app().IBDatabase1,
             {QStringLiteral(" select ADRES_NPP, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KVARTAL_CIFRA, ADRES_KVARTAL_BUKVA,"
                             " ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA,"
                             " ADRES_STREET_ID from T_ADRES"),
              {}},
             [&houses, &houseParts](const QVector<fb::Value> &r) { houses.insert(int(r[0].toInt()), houseParts(r.constData() + 1)); });
    // An account whose house is missing reads as the left join gave it: no
    // house at all, first in the order.
    const std::array<fb::Value, 9> noHouse{};
    // The same helper run over nine default values gives the parts of an account with no house, so
    // such an account still gets a line made of its flat alone.
    const AddressParts homeless = houseParts(noHouse.data());
    struct Flat {
        int key;
        fb::Value house; // the house's key as the order saw it
        int kwCifra;
        QString kwBukva;
    };
    // Ordered by the account's own house key, which is the house's key
    // wherever the house exists; only when some account names a house that
    // is gone does the order need the join (such an account goes first).
    QList<Flat> flats;
    // Set when an account names a house key that T_ADRES does not hold. A null key does not count,
    // because the plain order already treats it the way the join would.
    bool dangling = false;
    auto readFlats = [&](const QString &sql) {
        // The list is emptied first because the read may run twice, and the second pass must
        // replace the first and not add to it.
        flats.clear();
        readEach(app().IBDatabase1, {sql, {}}, [&](const QVector<fb::Value> &r) {
            if (!r[3].isNull() && !houses.contains(int(r[3].toInt())))
                dangling = true;
            flats.append({int(r[0].toInt()), r[3], int(r[1].toInt()), r[2].toString()});
        });
    };
    readFlats(QStringLiteral(" select LS_NPP, LS_KW_CIFRA, LS_KW_BUKVA, LS_ADRES_ID from T_LS"
                             " order by LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA, LS_NPP"));
    // With houses 5 and 9 present and an account naming house 7, the first order puts that account
    // between them. The join turns its key into null, so the second read moves it to the accounts
    // without a house.
    if (dangling)
        readFlats(QStringLiteral(" select T_LS.LS_NPP, T_LS.LS_KW_CIFRA, T_LS.LS_KW_BUKVA, T_ADRES.ADRES_NPP"
                                 " from T_LS"
                                 " left join T_ADRES on (LS_ADRES_ID=ADRES_NPP)"
                                 " order by ADRES_NPP, LS_KW_CIFRA, LS_KW_BUKVA, LS_NPP"));
    QList<LedgerAccountLine> out;
    out.reserve(flats.size());
    for (const Flat &f : flats) {
        // After the second read a missing house arrives as null and takes the first branch. The
        // default given to value() covers a key that is not in the hash at all.
        AddressParts a = f.house.isNull() ? homeless : houses.value(int(f.house.toInt()), homeless);
        a.kwCifra = f.kwCifra;
        a.kwBukva = f.kwBukva;
        out.append({f.key, flatAddressText(a)});
    }
    return out;
}

// The accounts of the current user's report account list in the charges
// database: read once, for a kind that sums all rows and keeps the listed
// (cheaper than joining the list to every row summed).
QSet<int> listedAccounts()
{
    // The keys come as a set, so an account listed twice for the user counts once and the test for
    // each account stays cheap.
    QSet<int> out;
    readEach(app().IBDatabaseNach,
             {QStringLiteral(" select OTBORLS_REPORT_NOMLS_ID from T_OTBORLS_REPORT where OTBORLS_REPORT_USER_ID = ?"),
              {app().CurrentUserId}},
             [&out](const QVector<fb::Value> &r) { out.insert(int(r[0].toInt())); });
    return out;
}

// ------------------------------------------------------------ unshahmatica

// The five template objects of each of the 23 column slots.
constexpr std::array<std::array<int, 5>, 23> kSlotObjects{{
    {16, 5, 42, 102, 63}, {14, 2, 40, 100, 61}, {15, 4, 41, 101, 62}, {19, 8, 47, 105, 66},
    {17, 6, 43, 103, 64}, {18, 7, 46, 104, 65}, {22, 11, 50, 108, 69}, {20, 9, 48, 106, 67},
    {21, 10, 49, 107, 68}, {23, 12, 51, 109, 70}, {29, 3, 53, 111, 72}, {32, 27, 56, 114, 75},
    {30, 25, 54, 112, 73}, {31, 26, 55, 113, 74}, {33, 28, 57, 115, 76}, {35, 34, 58, 116, 77},
    {37, 36, 59, 117, 78}, {39, 38, 60, 118, 79}, {81, 80, 82, 119, 83}, {85, 84, 86, 120, 87},
    {89, 88, 90, 121, 91}, {93, 92, 94, 122, 95}, {97, 96, 98, 123, 99},
}};
// The number of column slots in the template. Three of them are needed for the totals after the
// last service, so at most 20 services fit.
constexpr int kSlots = 23;

// Gives the names of all 23 × 5 = 115 slot objects, for the kind's registration. It reads the same
// table as showSlot(), so the registered objects and the switched ones cannot drift apart.
QStringList slotObjectNames()
{
    QStringList out;
    for (const auto &slot : kSlotObjects)
        for (int n : slot)
            out << QStringLiteral("memo%1").arg(n);
    return out;
}

// Shows or hides one whole column by its five objects. Slots count from 1 here and from 0 in the
// table, and a slot outside 1 to 23 would read past the array. An object the template does not
// have is passed over.
void showSlot(report::Report &r, int slot, bool visible)
{
    for (int n : kSlotObjects[size_t(slot - 1)])
        if (report::TemplateObject *o = r.findObject(QStringLiteral("memo%1").arg(n)))
            o->visible = visible;
}

// The measures of an account, and by add() also those of a house and of the whole report. set()
// writes them under the same five stems with a suffix: none for the line, "_d" for the house, "_i"
// for the report.
struct Measures {
    Decimal op{0, 4}, gp{0, 4};
    qint64 kprog = 0, kvprog = 0, kvvib = 0;
    void add(const Measures &m)
    {
        op += m.op;
        gp += m.gp;
        kprog += m.kprog;
        kvprog += m.kvprog;
        kvvib += m.kvvib;
    }
    void set(report::Variables &v, const QString &suffix) const
    {
        // The chessboard prints an area as the value's own decimals.
        v.insert(QStringLiteral("OP") + suffix, plainNumber(op));
        v.insert(QStringLiteral("GP") + suffix, plainNumber(gp));
        v.insert(QStringLiteral("PPR") + suffix, QString::number(kprog));
        v.insert(QStringLiteral("VPR") + suffix, QString::number(kvprog));
        v.insert(QStringLiteral("VVIB") + suffix, QString::number(kvvib));
    }
};

// One account's line of the chessboard: its sums per ticked slot over the
// range and the texts and measures of its first row (least service, then
// earliest period).
struct ChessLine {
    // The house key decides where the chessboard starts a new page, so it takes part in the sort
    // as the first key.
    int house = 0, account = 0;
    // Kept optional because a missing flat number must differ from the number 0: an empty optional
    // compares less than any value, which puts such accounts first within their house.
    std::optional<qint64> kwCifra;
    std::optional<QString> kwBukva;
    QString text;
    Measures measures;
    QVector<Decimal> sums; // by slot, 0-based
    std::pair<qint64, qint64> first{0, 0}; // (service, period) of the row the texts come from
    // What the line's ticked columns add up, each at its service's own bank
    // percentage: the line's "% Банка".
    billing::BankFee fee;
};

// Sums the chessboard's rows (chessboardQuery, in any order) into account
// lines. The server reads the rows unsorted: sorted there, the two wide
// texts of each row made a sort record of some kilobytes, and the sort of a
// period's rows ran to disk. The lines are put in house and flat order here.
class ChessLines {
public:
    // Builds the map from a service code to the slots it fills. A code ticked twice gets two
    // slots, and its sums then go into both. The list must be the very one given to Chessboard,
    // since the two meet only by slot position.
    explicit ChessLines(const QList<selections::ServiceChoice> &ticked) : m_slots(int(ticked.size()))
    {
        // Slots are 0-based in this class, while Chessboard counts its columns from 1 and reads
        // sums.at(n - 1).
        for (int n = 0; n < m_slots; ++n)
            m_codeSlots[ticked.at(n).gcjsCode].append(n);
    }

    // Adds one row of chessboardQuery() to its account's line, opening the line at the account's
    // first row. Columns are read by position: 0 to 8 and 13 to 16 give the texts, measures and
    // keys, 9 to 11 the percentage, service code and sum. A change in the select list has to be
    // matched here and in takeFirst().
    void row(const QVector<fb::Value> &r)
    {
        const int account = int(r[1].toInt());
        auto it = m_index.constFind(account);
        // Pairs compare by service first and by period second. For rows arriving as (3, 24286),
        // (1, 24289) and (1, 24288), the texts are taken from each in turn and those of (1, 24288)
        // stay.
        const std::pair<qint64, qint64> at{r[15].toInt(), r[16].toInt()};
        ChessLine *l;
        if (it == m_index.constEnd()) {
            // The index is stored before the append, when the size of the list is exactly the
            // position the new line will get.
            m_index.insert(account, int(m_lines.size()));
            m_lines.append(ChessLine());
            // The pointer into the list holds only until the next append. Within one call nothing
            // is appended after it is taken.
            l = &m_lines.last();
            l->account = account;
            l->sums.fill(Decimal(0, 2), m_slots);
            takeFirst(*l, r, at);
        } else {
            l = &m_lines[*it];
            if (at < l->first)
                takeFirst(*l, r, at);
        }
        // A row whose service was not ticked adds no money, but its account already has a line by
        // now. Such an account is printed with zero columns, and its row can still supply the
        // texts and measures.
        const auto inSlots = m_codeSlots.constFind(int(r[10].toInt()));
        if (inSlots != m_codeSlots.constEnd()) {
            const Decimal a = r[11].toDecimal(2);
            const Decimal percent = r[9].toDecimal(4);
            for (const int n : *inSlots) {
                l->sums[n] += a;
                // The fee gets each amount together with that row's own percentage, because one
                // line may mix services with different percentages and a single rate on the total
                // would not do.
                l->fee.add(percent, a);
            }
        }
    }

    // The lines by house, flat number, flat letter and account (no flat
    // number or letter before any).
    QVector<ChessLine> &ordered()
    {
        // Sorts the lines in place, so the positions held in m_index are no longer right
        // afterwards. All rows have to be fed before this is called, and row() must not follow it.
        // The account key as last criterion makes the order complete, as each account has one
        // line.
        std::sort(m_lines.begin(), m_lines.end(), [](const ChessLine &a, const ChessLine &b) {
            if (a.house != b.house)
                return a.house < b.house;
            if (a.kwCifra != b.kwCifra)
                return a.kwCifra < b.kwCifra;
            if (a.kwBukva != b.kwBukva)
                return a.kwBukva < b.kwBukva;
            return a.account < b.account;
        });
        return m_lines;
    }

private:
    // Overwrites everything on the line that describes the account, but neither its sums nor its
    // fee, which grow over all rows. The measures are thus taken from one row and not added up
    // over services and months.
    static void takeFirst(ChessLine &l, const QVector<fb::Value> &r, const std::pair<qint64, qint64> &at)
    {
        l.first = at;
        l.house = int(r[0].toInt());
        l.text = r[2].toString() + QLatin1Char(' ') + r[3].toString();
        l.measures.op = r[4].toDecimal(4);
        l.measures.gp = r[5].toDecimal(4);
        l.measures.kprog = r[6].toInt();
        l.measures.kvprog = r[7].toInt();
        l.measures.kvvib = r[8].toInt();
        // Null is kept apart from 0 and from an empty letter here, since the sort relies on the
        // difference.
        l.kwCifra = r[13].isNull() ? std::nullopt : std::optional<qint64>(r[13].toInt());
        l.kwBukva = r[14].isNull() ? std::nullopt : std::optional<QString>(r[14].toString());
    }

    int m_slots;
    QHash<int, QList<int>> m_codeSlots;
    // Account key to position in m_lines, valid until ordered() sorts the lines.
    QHash<int, int> m_index;
    QVector<ChessLine> m_lines;
};

// Prints the account lines as a page per house with three levels of totals. The calls go begin(),
// line() for each account, end(). Lines of one house must come together, because a change of the
// house key alone closes one house and opens the next. At most 20 services may be passed, as three
// more slots follow them.
class Chessboard {
public:
    Chessboard(report::Report &r, QList<selections::ServiceChoice> ticked)
        : m_r(r), m_v(r.variables()), m_ticked(std::move(ticked)), m_n(int(m_ticked.size()))
    {
        // One element more than there are slots, so that a column number from 1 to 23 is the index
        // itself and element 0 stays idle. The name lists below are built from 0 for the same
        // reason.
        for (auto *a : {&m_house, &m_report})
            a->fill(Decimal(0, 2), kSlots + 1);
        for (int n = 0; n <= kSlots; ++n) {
            m_lineNames << QStringLiteral("LsV%1").arg(n);
            m_houseNames << QStringLiteral("LsVSA%1").arg(n);
            m_reportNames << QStringLiteral("LsVS%1").arg(n);
        }
    }

    // Puts every slot into a known state before the first line: blank name, zero sums, hidden.
    // Then the ticked services and the three total columns get their names and are shown. With 4
    // services, slots 1 to 4 carry them, 5 to 7 the totals, and 8 to 23 stay hidden.
    void begin()
    {
        // Holds the main page header back for the title page. startHouse() lifts this once the
        // first house heading is out.
        app().HideMainPageHeader = true;
        m_r.showBand(QStringLiteral("ReportTitle1"));
        for (int n = kSlots; n >= 1; --n) {
            m_v.insert(QStringLiteral("LsN%1").arg(n), QString());
            setSlot(m_lineNames, n, Decimal());
            setSlot(m_reportNames, n, Decimal());
            setSlot(m_houseNames, n, Decimal());
            showSlot(m_r, n, false);
        }
        Measures().set(m_v, QString());
        Measures().set(m_v, QStringLiteral("_d"));
        Measures().set(m_v, QStringLiteral("_i"));
        for (int n = 1; n <= m_n; ++n)
            m_v.insert(QStringLiteral("LsN%1").arg(n), m_ticked.at(n - 1).name);
        m_v.insert(QStringLiteral("LsN%1").arg(m_n + 1), QStringLiteral("Итого"));
        m_v.insert(QStringLiteral("LsN%1").arg(m_n + 2), QStringLiteral("% Банка"));
        m_v.insert(QStringLiteral("LsN%1").arg(m_n + 3), QStringLiteral("Итого с % Банка"));
        for (int n = 1; n <= m_n + 3; ++n)
            showSlot(m_r, n, true);
    }

    // One account's line, the accounts coming in house and flat order.
    void line(const ChessLine &l)
    {
        // The first house needs a flag of its own: m_houseKey starts as 0, which is also the key
        // that an account without a house reads as.
        if (!m_started) {
            m_started = true;
            startHouse(l.house, true);
        } else if (l.house != m_houseKey) {
            // The footer of the old house has to be shown before startHouse() changes the address
            // and the page.
            endHouse();
            startHouse(l.house, false);
        }
        m_v.insert(QStringLiteral("ADRES_KW"), l.text);
        l.measures.set(m_v, QString());
        // The measures are added once per account line, so a house's figures count each account
        // once, however many services or months it has.
        m_houseMeasures.add(l.measures);
        m_reportMeasures.add(l.measures);
        Decimal total(0, 2);
        for (int n = 1; n <= m_n; ++n) {
            const Decimal &a = l.sums.at(n - 1);
            m_house[n] += a;
            m_report[n] += a;
            total += a;
            setSlot(m_lineNames, n, a);
        }
        // House and report collect the lines' fees as fee objects and not as ready amounts, which
        // keeps the parts of each percentage together up to the total.
        m_houseFee.add(l.fee);
        m_reportFee.add(l.fee);
        setTotals(m_lineNames, total, l.fee);
        m_r.showBand(QStringLiteral("DetailData1"));
    }

    void end()
    {
        if (m_started) {
            endHouse();
        } else {
            // No rows: the column header and zero totals, no house of its own.
            m_r.showBand(QStringLiteral("DetailHeader1"));
        }
        // The report total is added up from the columns here, as in endHouse(), so the last
        // columns agree with the ones printed before them.
        Decimal sum;
        for (int n = 1; n <= m_n; ++n) {
            sum += m_report[n];
            setSlot(m_reportNames, n, m_report[n]);
        }
        setTotals(m_reportNames, sum, m_reportFee);
        m_reportMeasures.set(m_v, QStringLiteral("_i"));
        m_r.showBand(QStringLiteral("MasterFooter1"));
        // Blanks the names and sums of all slots, which must wait until the footer has been shown
        // with them.
        for (int n = kSlots; n >= 1; --n)
            for (const char *stem : {"LsN", "LsV", "LsVS", "LsVSA"})
                m_v.insert(QLatin1String(stem) + QString::number(n), QString());
    }

private:
    // n is the column number from 1. It indexes the name lists directly because they start with an
    // entry for 0.
    void setSlot(const QStringList &names, int n, const Decimal &v) { m_v.insert(names.at(n), moneyText(v)); }

    // "Итого", "% Банка" (each service's percentage of its own columns'
    // sums, billing::BankFee) and "Итого с % Банка".
    void setTotals(const QStringList &names, const Decimal &total, const billing::BankFee &fee)
    {
        // The share is computed once and used for both columns, so the third is exactly the sum of
        // the two before it: 200.00 with a share of 3.00 gives 203.00.
        const Decimal share = fee.total();
        setSlot(names, m_n + 1, total);
        setSlot(names, m_n + 2, share);
        setSlot(names, m_n + 3, total + share);
    }

    // Opens a house: a new page for each but the first, the address, then the column header. The
    // first house stays on the page of the report title.
    void startHouse(int house, bool first)
    {
        if (!first) {
            // The main header is suppressed while the new page begins and the house heading is
            // shown. It is allowed again right after, so that pages the house runs on to can carry
            // it.
            app().HideMainPageHeader = true;
            m_r.newPage();
        }
        m_houseKey = house;
        m_v.insert(QStringLiteral("ADRES_DOM"), HouseAddressText(house));
        m_r.showBand(QStringLiteral("MasterData1"));
        app().HideMainPageHeader = false;
        m_r.showBand(QStringLiteral("DetailHeader1"));
    }

    // Shows the house's totals and then clears all that was gathered for it: measures, fee, sums
    // and printed variables. Something added per house later must be cleared here too, or it runs
    // on into the next house.
    void endHouse()
    {
        Decimal sum;
        for (int n = 1; n <= m_n; ++n) {
            sum += m_house[n];
            setSlot(m_houseNames, n, m_house[n]);
        }
        setTotals(m_houseNames, sum, m_houseFee);
        m_houseMeasures.set(m_v, QStringLiteral("_d"));
        m_r.showBand(QStringLiteral("DetailData2"));
        m_houseMeasures = Measures();
        m_houseFee = billing::BankFee();
        // fill() without a size keeps the vector's length, so the 1-based indexing still holds for
        // the next house.
        m_house.fill(Decimal(0, 2));
        for (int n = 1; n <= m_n + 3; ++n)
            setSlot(m_houseNames, n, Decimal());
    }

    report::Report &m_r;
    report::Variables &m_v;
    QList<selections::ServiceChoice> m_ticked;
    int m_n;
    QVector<Decimal> m_house, m_report; // by slot, 1-based
    QStringList m_lineNames, m_houseNames, m_reportNames; // "LsV<n>", "LsVSA<n>", "LsVS<n>"
    billing::BankFee m_houseFee, m_reportFee;
    Measures m_houseMeasures, m_reportMeasures;
    bool m_started = false;
    int m_houseKey = 0;
};

// Reads the settings straight from the two dialogs' instances, gathers all rows into account
// lines, then prints them in order. Nothing is shown before the read has ended, because the rows
// arrive unsorted and a line is complete only after the last of them.
void buildChessboard(report::Report &r)
{
    QList<selections::ServiceChoice> ticked;
    int selection = 0;
    if (windows::isRegistered(kChessFieldDialog))
        if (auto *d = windows::instanceAs<selections::ServiceSetDialog>(kChessFieldDialog)) {
            ticked = d->tickedServices();
            selection = d->otborId();
        }
    // 20 services and 3 total columns fill the 23 slots. The cut is made before the list goes to
    // ChessLines and Chessboard, so both count the same columns.
    if (ticked.size() > 20)
        ticked = ticked.mid(0, 20);
    // The range 0 to -1 matches no row, so without the period dialog the report comes out as a
    // header with zero totals.
    int from = 0, to = -1;
    selections::ChargeVariant variant = selections::ChargeVariant::Full;
    if (windows::isRegistered(kChessPeriodDialog))
        if (auto *d = windows::instanceAs<selections::ChessPeriodDialog>(kChessPeriodDialog)) {
            from = d->fromIndex();
            to = d->toIndex();
            variant = d->variant();
        }
    ChessLines lines(ticked);
    readEach(app().IBDatabaseNach, chessboardQuery(from, to, variant, selection != 0),
             [&lines](const QVector<fb::Value> &row) { lines.row(row); });
    // This refers to the list inside `lines`, which therefore has to live until the printing loop
    // is over.
    QVector<ChessLine> &ordered = lines.ordered();
    Chessboard board(r, ticked);
    board.begin();
    for (const ChessLine &l : std::as_const(ordered))
        board.line(l);
    board.end();
}

// Names every variable the chessboard sets, for registration: four series over 23 slots, the two
// addresses, and five measures with three suffixes. A variable added to Chessboard or Measures
// belongs here as well.
QStringList chessboardVariables()
{
    QStringList out = numbered(QStringLiteral("LsN"), 1, kSlots) + numbered(QStringLiteral("LsV"), 1, kSlots)
                      + numbered(QStringLiteral("LsVSA"), 1, kSlots) + numbered(QStringLiteral("LsVS"), 1, kSlots);
    out << QStringLiteral("ADRES_DOM") << QStringLiteral("ADRES_KW");
    for (const QString &suffix : {QString(), QStringLiteral("_d"), QStringLiteral("_i")})
        for (const char *stem : {"OP", "GP", "PPR", "VPR", "VVIB"})
            out << QLatin1String(stem) + suffix;
    return out;
}

// ------------------------------------------------------------ spravki_per

struct CertificateHeading {
    // These stay invalid when the certificate is not found or has no dates, and statementDate()
    // then prints them as empty text.
    QDate from, to;
    QString peopleKind, resident;
};

// Reads the certificate's dates, the kind of people and the resident's name. The left joins keep
// the certificate's row when it has no resident or kind; without a row the heading stays empty.
CertificateHeading certificateHeading(int certificate)
{
    CertificateHeading h;
    const SqlPart q{QStringLiteral(" select SPRAVKI_DATBEG, SPRAVKI_DATEND, LUDIPERTIP_NAME, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO"
                                   " from T_SPRAVKI"
                                   " left join S_LUDIPERTIP on (SPRAVKI_LUDIPERTIP_ID=LUDIPERTIP_NPP)"
                                   " left join T_GILEC on (SPRAVKI_GILECKOMU_ID=GILEC_NPP)"
                                   " where SPRAVKI_NPP=?"),
                    {certificate}};
    readEach(app().IBDatabase1, q, [&h](const QVector<fb::Value> &r) {
        h.from = r[0].toDate();
        h.to = r[1].toDate();
        h.peopleKind = r[2].toString();
        // The name is joined only when at least one part exists. Otherwise a certificate without a
        // resident would print two bare spaces.
        if (!r[3].isNull() || !r[4].isNull() || !r[5].isNull())
            h.resident = r[3].toString() + QLatin1Char(' ') + r[4].toString() + QLatin1Char(' ') + r[5].toString();
    });
    return h;
}

// One service of one month in a recalculation. `was` and `now` are both positive amounts split by
// sign in recalculationLinesQuery(): entries of -100 and +60 give was = 100, now = 60 and a
// printed change of -40.
struct RecalcLine {
    int year = 0, month = 0, service = 0;
    QString periodName;
    int daysRecalculated = 0, daysOfMonth = 0;
    Decimal was{0, 2}, now{0, 2};
};

QList<RecalcLine> recalculationLines(bool benefits, int certificate)
{
    QList<RecalcLine> out;
    readEach(app().IBDatabase1, recalculationLinesQuery(benefits, certificate), [&out](const QVector<fb::Value> &r) {
        RecalcLine l;
        l.year = int(r[0].toInt());
        l.month = int(r[1].toInt());
        l.service = int(r[2].toInt());
        l.periodName = r[3].toString();
        l.daysRecalculated = int(r[4].toInt());
        l.daysOfMonth = int(r[5].toInt());
        l.was = r[6].toDecimal(2);
        l.now = r[7].toDecimal(2);
        out.append(l);
    });
    return out;
}

// Service names by code for the recalculation lines. The book is read in its own order and the
// first name of a repeated code is kept; a plain insert would leave the last one.
QHash<int, QString> serviceNames()
{
    QHash<int, QString> out;
    readEach(app().IBDatabase1, {QStringLiteral(" select USLUGS_ID, USLUGS_NAME from S_USLUGS order by USLUGS_NPP"), {}},
             [&out](const QVector<fb::Value> &r) {
                 const int id = int(r[0].toInt());
                 if (!out.contains(id))
                     out.insert(id, r[1].toString());
             });
    return out;
}

// Sets the three day counts of a month header. A 30-day month with 10 days recalculated prints 30,
// 20 and 10. A null line, as in a section without rows, prints zeros.
void setDays(report::Variables &v, const RecalcLine *l)
{
    const int month = l ? l->daysOfMonth : 0, recalculated = l ? l->daysRecalculated : 0;
    v.insert(QStringLiteral("dney_bilo"), month);
    v.insert(QStringLiteral("dney_stalo"), month - recalculated);
    v.insert(QStringLiteral("dney_per"), recalculated);
}

// One section: the month header of the first month and the section's title,
// then per month its lines and footer.
void recalculationSection(report::Report &r, const QList<RecalcLine> &lines, const QHash<int, QString> &names,
                          const QString &title)
{
    report::Variables &v = r.variables();
    // The headers are shown even when the section has no rows, so `first` may be null and
    // everything taken from it has a fallback.
    const RecalcLine *first = lines.isEmpty() ? nullptr : &lines.first();
    v.insert(QStringLiteral("period"), QStringLiteral("Расчетный период: ") + (first ? first->periodName : QString()));
    setDays(v, first);
    r.showBand(QStringLiteral("MasterHeader1"));
    // The same band is shown twice on purpose of its text: first with the period's name, then with
    // the section title put into the same variable.
    v.insert(QStringLiteral("period"), title);
    r.showBand(QStringLiteral("MasterHeader1"));
    r.showBand(QStringLiteral("MasterHeader2"));
    Decimal monthWas(0, 2), monthNow(0, 2);
    for (int i = 0; i < lines.size(); ++i) {
        const RecalcLine &l = lines.at(i);
        // A new month is found by comparing with the line before, which works only because the
        // query sorts by year and month.
        if (i > 0 && (l.year != lines.at(i - 1).year || l.month != lines.at(i - 1).month)) {
            // The old month's footer has to come before any variable changes, as it prints the
            // running totals left by that month's last line.
            r.showBand(QStringLiteral("MasterData2"));
            v.insert(QStringLiteral("period"), l.periodName);
            setDays(v, &l);
            monthWas = monthNow = Decimal(0, 2);
            r.showBand(QStringLiteral("MasterHeader1"));
            r.showBand(QStringLiteral("MasterHeader2"));
        }
        monthWas += l.was;
        monthNow += l.now;
        v.insert(QStringLiteral("usluga"), names.value(l.service));
        v.insert(QStringLiteral("nach_bilo"), moneyText(l.was));
        v.insert(QStringLiteral("nach_stalo"), moneyText(l.now));
        v.insert(QStringLiteral("nach_per"), moneyText(l.now - l.was));
        // The month's totals are set anew on each line, so the footer needs no setting of its own:
        // it prints what the last line left. After 100 and 50 the footer's total is 150.
        v.insert(QStringLiteral("itog_bilo"), moneyText(monthWas));
        v.insert(QStringLiteral("itog_stalo"), moneyText(monthNow));
        v.insert(QStringLiteral("itog_per"), moneyText(monthNow - monthWas));
        r.showBand(QStringLiteral("MasterData1"));
        // The loop closes a month only when the next one begins, so the last month needs its
        // footer here. An empty section never gets this far and has none.
        if (i == lines.size() - 1)
            r.showBand(QStringLiteral("MasterData2"));
    }
}

// Prints the heading of the certificate held in app().CertificateId and then two sections of the
// same shape, charges first and benefits second. Both use the same variables and bands, so one
// must be finished before the other starts.
void buildRecalculation(report::Report &r)
{
    report::Variables &v = r.variables();
    const int certificate = app().CertificateId;
    const CertificateHeading h = certificateHeading(certificate);
    v.insert(QStringLiteral("daten"), statementDate(h.from));
    v.insert(QStringLiteral("datee"), statementDate(h.to));
    v.insert(QStringLiteral("per_type"), h.peopleKind);
    v.insert(QStringLiteral("komu_spr"), h.resident);
    r.showBand(QStringLiteral("ReportTitle1"));
    const QHash<int, QString> names = serviceNames();
    recalculationSection(r, recalculationLines(false, certificate), names, QStringLiteral("Перерасчет начислений"));
    recalculationSection(r, recalculationLines(true, certificate), names, QStringLiteral("Перерасчет льгот"));
}

// ------------------------------------------------------------ DolgProporc, DolgPoPeriodam

struct Paid {
    Decimal charged{0, 2};
    Decimal paid{0, 2};
};

// The range as month indexes (year × 12 + month, both ends included) and whether the list is
// narrowed to the user's accounts.
struct DebtorRange {
    int from, to;
    bool selection;
};

// The months come from app(), where the command has put them, but the selection is asked of the
// percentage dialog itself. Without that dialog the whole range is taken with no selection.
DebtorRange debtorRange()
{
    const AppContext &a = app();
    const selections::ReportDialog *d = dialog(kPercentDialog);
    return {a.ReportYearFrom * 12 + a.ReportMonthFrom, a.ReportYearTo * 12 + a.ReportMonthTo, d && d->otborId() != 0};
}

// Sets a charged, paid and percentage triple under the names given, so that period, account and
// report lines share one calculation. The percentage comes from the two sums and is not averaged:
// 100 charged and 20 paid plus 100 charged and 90 paid make 55 percent.
void setPaid(report::Variables &v, const QString &charged, const QString &paid, const QString &percent, const Paid &p)
{
    v.insert(charged, moneyText(p.charged));
    v.insert(paid, moneyText(p.paid));
    v.insert(percent, moneyText(paidPercent(p.paid, p.charged)));
}

void setDebtTotals(report::Variables &v, const Paid &total)
{
    setPaid(v, QStringLiteral("NachItog"), QStringLiteral("OplatItog"), QStringLiteral("ProcentItog"), total);
}

// Lists the accounts whose payments over the whole range stay below the threshold percentage. The
// sums are read in one grouped query and the accounts are walked in house order. Only printed
// accounts enter the totals.
void buildDebtorsByRange(report::Report &r)
{
    report::Variables &v = r.variables();
    const Decimal threshold = app().ReportPercent;
    v.insert(QStringLiteral("procent"), moneyText(threshold));
    r.showBand(QStringLiteral("MasterHeader1"));
    const DebtorRange range = debtorRange();
    QHash<int, Paid> sums;
    readEach(app().IBDatabaseNach, dueSumsQuery(range.from, range.to, false, range.selection),
             [&sums](const QVector<fb::Value> &row) {
                 Paid &p = sums[int(row[0].toInt())];
                 p.charged += row[1].toDecimal(2);
                 p.paid += row[2].toDecimal(2);
             });
    Paid total;
    for (const LedgerAccountLine &acc : accountsInOrder()) {
        const auto it = sums.constFind(acc.key);
        // An account without rows in the range is skipped, and so is one with zero charges, for
        // which paidBelow() gives false.
        if (it == sums.constEnd() || !paidBelow(it->paid, it->charged, threshold))
            continue;
        v.insert(QStringLiteral("LS_NPP"), acc.key);
        v.insert(QStringLiteral("ls_name"), acc.address);
        setPaid(v, QStringLiteral("Nach"), QStringLiteral("Oplat"), QStringLiteral("ProcentLS"), *it);
        total.charged += it->charged;
        total.paid += it->paid;
        r.showBand(QStringLiteral("MasterData1"));
    }
    setDebtTotals(v, total);
    r.showBand(QStringLiteral("ReportSummary1"));
    r.showBand(QStringLiteral("MasterFooter1"));
}

// Lists, per account, the periods paid below the threshold, followed by the account's line over
// all its periods in the range. With a threshold of 50, a period of 100 charged and 20 paid is
// printed and one of 100 and 90 is not, yet the account line shows 200, 110 and 55 percent.
void buildDebtorsByPeriod(report::Report &r)
{
    report::Variables &v = r.variables();
    const Decimal threshold = app().ReportPercent;
    v.insert(QStringLiteral("procent"), moneyText(threshold));
    r.showBand(QStringLiteral("MasterHeader1"));
    const DebtorRange range = debtorRange();
    // Keyed by year × 12 + month, the same index the sums below are stored under.
    QHash<int, QString> periodNames;
    readEach(app().IBDatabaseNach, {QStringLiteral(" select PERIODS_YEAR, PERIODS_MONTH, PERIODS_NAME from T_PERIODS"), {}},
             [&periodNames](const QVector<fb::Value> &row) {
                 periodNames.insert(int(row[0].toInt()) * 12 + int(row[1].toInt()), row[2].toString());
             });
    // Per account its periods in order (the query sorts them).
    QHash<int, QList<std::pair<int, Paid>>> sums;
    readEach(app().IBDatabaseNach, dueSumsQuery(range.from, range.to, true, range.selection),
             [&sums](const QVector<fb::Value> &row) {
                 Paid p;
                 p.charged = row[3].toDecimal(2);
                 p.paid = row[4].toDecimal(4);
                 sums[int(row[0].toInt())].append({int(row[1].toInt()) * 12 + int(row[2].toInt()), p});
             });
    Paid total;
    for (const LedgerAccountLine &acc : accountsInOrder()) {
        const auto it = sums.constFind(acc.key);
        if (it == sums.constEnd())
            continue;
        Paid account;
        for (const auto &[period, p] : *it) {
            // The sums are added before the threshold test, so periods that are not printed still
            // count in the account's line and in the report's totals.
            account.charged += p.charged;
            account.paid += p.paid;
            if (!paidBelow(p.paid, p.charged, threshold))
                continue;
            v.insert(QStringLiteral("period_name"), periodNames.value(period));
            setPaid(v, QStringLiteral("NACHPERIOD"), QStringLiteral("OPLATPERIOD"), QStringLiteral("ProcentPERIOD"), p);
            r.showBand(QStringLiteral("MasterData1"));
        }
        // An account whose charges come to zero has no percentage to show, so it gets no total
        // line and stays out of the report's totals.
        if (account.charged.isZero())
            continue;
        v.insert(QStringLiteral("LS_NPP"), acc.key);
        v.insert(QStringLiteral("ls_name"), acc.address);
        setPaid(v, QStringLiteral("Nach"), QStringLiteral("Oplat"), QStringLiteral("ProcentLS"), account);
        total.charged += account.charged;
        total.paid += account.paid;
        r.showBand(QStringLiteral("MasterFooter1"));
    }
    setDebtTotals(v, total);
    // The account total line is not shown again after the summary: it would
    // print the last account twice.
    r.showBand(QStringLiteral("ReportSummary1"));
}

QStringList debtorVariables()
{
    return {QStringLiteral("LS_NPP"),      QStringLiteral("ls_name"),       QStringLiteral("Nach"),
            QStringLiteral("Oplat"),       QStringLiteral("ProcentLS"),     QStringLiteral("period_name"),
            QStringLiteral("NACHPERIOD"),  QStringLiteral("OPLATPERIOD"),   QStringLiteral("ProcentPERIOD"),
            QStringLiteral("procent"),     QStringLiteral("NachItog"),      QStringLiteral("OplatItog"),
            QStringLiteral("ProcentItog")};
}

// ------------------------------------------------------------ VseOplati*

struct PaymentRange {
    QDate from, to;
    bool selection;
};

// Dates come from app() and the selection from the percentage dialog, as in debtorRange(). Both
// dates are included in the range by the query.
PaymentRange paymentRange()
{
    const selections::ReportDialog *d = dialog(kPercentDialog);
    return {app().ReportDateFrom, app().ReportDateTo, d && d->otborId() != 0};
}

// Prints each account's payments register by register and then the account's total. Within an
// account the registers keep the order of the query, by date and then by number, since the rows
// are appended as they arrive.
void buildPaymentsByRegister(report::Report &r)
{
    report::Variables &v = r.variables();
    r.showBand(QStringLiteral("MasterHeader1"));
    const PaymentRange range = paymentRange();
    struct RegisterSum {
        int reestr;
        QDate date;
        Decimal sum;
    };
    QHash<int, QList<RegisterSum>> byAccount;
    readEach(app().IBDatabaseNach, paymentSumsQuery(PaymentGrouping::AccountRegister, range.from, range.to, range.selection),
             [&byAccount](const QVector<fb::Value> &row) {
                 byAccount[int(row[0].toInt())].append({int(row[1].toInt()), row[2].toDate(), row[3].toDecimal(2)});
             });
    Decimal total(0, 2);
    for (const LedgerAccountLine &acc : accountsInOrder()) {
        const auto it = byAccount.constFind(acc.key);
        if (it == byAccount.constEnd())
            continue;
        v.insert(QStringLiteral("LS_NPP"), acc.key);
        Decimal account(0, 2);
        for (const RegisterSum &s : *it) {
            // The amount is added before the zero test. Zero registers change nothing in the sum
            // and only their line is left out.
            account += s.sum;
            if (s.sum.isZero())
                continue;
            v.insert(QStringLiteral("date_name"), registerText(s.reestr, s.date));
            v.insert(QStringLiteral("OPLATDate_LS"), moneyText(s.sum));
            r.showBand(QStringLiteral("Masterdata1"));
        }
        if (account.isZero())
            continue;
        total += account;
        v.insert(QStringLiteral("ls_name"), acc.address);
        v.insert(QStringLiteral("OPLAT_LS"), moneyText(account));
        r.showBand(QStringLiteral("MasterFooter1"));
    }
    v.insert(QStringLiteral("OPLAT_SUMMA"), moneyText(total));
    r.showBand(QStringLiteral("ReportSummary1"));
}

using AccountSums = QHash<int, Decimal>;

// Every account's payments registered in [from, to] on `db`.
AccountSums readAccountSums(fb::Database &db, const QDate &from, const QDate &to)
{
    AccountSums sums;
    readEach(db, paymentSumsQuery(PaymentGrouping::Account, from, to, false),
             [&sums](const QVector<fb::Value> &row) { sums.insert(int(row[0].toInt()), row[1].toDecimal(2)); });
    return sums;
}

// The read ahead of the payment list by account: a connection of its own to
// the charges database, opened on a thread of its own, and on it the sums of
// one range of dates, read on a thread. The account walk is read by the
// build itself on the program's connection meanwhile: a connection of its
// own for it cost more to attach and detach than its read overlapped.
struct PaymentListAhead {
    // The thread works on a copy of this handle, and dropPaymentListAhead() closes the connection
    // once the thread has ended.
    fb::PendingConnection charges;
    std::shared_ptr<selections::ListWriter> lists; // the selection step's write, when beside
    // The dates the sums were asked for. The build compares them with its own range and uses the
    // sums only when both agree.
    QDate from, to;
    // Valid from the start of a read until the build takes the result. An invalid future means
    // there is nothing to wait for or to take.
    std::future<AccountSums> sums;
    // The read still running, ended: one read at a time on the connection.
    void waitForRead()
    {
        if (sums.valid())
            sums.wait();
    }
};

// The single read-ahead of the program, empty when none is open. The reading thread works on its
// own copies of the connection and the lists and does not touch this object, so it needs no lock
// as long as the open, read, build and drop calls come from one thread.
std::optional<PaymentListAhead> &listAhead()
{
    static std::optional<PaymentListAhead> ahead;
    return ahead;
}

// The sums read ahead, taken (once); nothing when none was asked or the read
// failed: the build then reads them itself, and a lasting fault is told from
// there.
std::optional<AccountSums> takeSumsAhead(std::future<AccountSums> &pending)
{
    if (!pending.valid())
        return std::nullopt;
    // Moving the future out leaves `pending` invalid. A second call then gives nothing, and
    // waitForRead() no longer waits for a result that has been used.
    std::future<AccountSums> taken = std::move(pending);
    try {
        // get() waits for the thread if it is still reading and throws here whatever the read
        // threw there. The error is dropped, because the caller then repeats the read on the
        // program's own connection.
        return taken.get();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Prints one line per account with its payments in the date range. Sums and listed accounts can
// each come from the work started ahead or be read here, independently of one another, and the
// printed result is formed the same way in either case.
void buildPaymentsByAccount(report::Report &r)
{
    report::Variables &v = r.variables();
    r.showBand(QStringLiteral("MasterHeader1"));
    const PaymentRange range = paymentRange();
    // Every account's sums, then the list's accounts kept: the list joined
    // to each payment row took twice as long as the sums alone. The sums
    // are read ahead by the command when it could, while the lists are
    // written and the accounts walked here; the list's accounts are then
    // those the write was given, else the list is read here.
    std::optional<PaymentListAhead> &ahead = listAhead();
    const bool readAhead = ahead && ahead->from == range.from && ahead->to == range.to;
    // The walk is read before the sums are taken, since taking them may block. This way both reads
    // run side by side, each on its own connection.
    const QList<LedgerAccountLine> accounts = accountsInOrder();
    selections::ListedAccounts listed;
    if (!range.selection)
        listed.every = true;
    else if (ahead && ahead->lists && ahead->lists->started())
        listed = ahead->lists->accounts();
    else
        listed.keys = listedAccounts();
    // Stays empty when the dates differ, no read was started or the read failed. Each of these
    // leads to the direct read below.
    std::optional<AccountSums> sumsAhead;
    if (readAhead)
        sumsAhead = takeSumsAhead(ahead->sums);
    const AccountSums byAccount = sumsAhead ? std::move(*sumsAhead)
                                            : readAccountSums(app().IBDatabaseNach, range.from, range.to);
    Decimal total(0, 2);
    for (const LedgerAccountLine &acc : accounts) {
        if (!listed.contains(acc.key))
            continue;
        // An account without payments gives a default value, which is zero, so the test below
        // leaves out both missing and zero sums.
        const Decimal sum = byAccount.value(acc.key);
        if (sum.isZero())
            continue;
        total += sum;
        v.insert(QStringLiteral("LS_NPP"), acc.key);
        v.insert(QStringLiteral("ls_name"), acc.address);
        v.insert(QStringLiteral("OPLAT_LS"), moneyText(sum));
        r.showBand(QStringLiteral("MasterData1"));
    }
    v.insert(QStringLiteral("OPLAT_SUMMA"), moneyText(total));
    r.showBand(QStringLiteral("ReportSummary1"));
}

// Prints the payments per service in the order of the names in the service book. The sums are read
// from the charges database first and kept by code, because the names are in the main database and
// no join can reach across.
void buildPaymentsByService(report::Report &r)
{
    report::Variables &v = r.variables();
    r.showBand(QStringLiteral("MasterHeader1"));
    const PaymentRange range = paymentRange();
    QHash<int, Decimal> byService;
    readEach(app().IBDatabaseNach, paymentSumsQuery(PaymentGrouping::Service, range.from, range.to, range.selection),
             [&byService](const QVector<fb::Value> &row) { byService.insert(int(row[0].toInt()), row[1].toDecimal(2)); });
    Decimal total(0, 2);
    QSet<int> printed; // a code listed twice in the book counts once
    readEach(app().IBDatabase1, {QStringLiteral(" select USLUGS_NAME, USLUGS_ID from S_USLUGS order by USLUGS_NAME, USLUGS_NPP"), {}},
             [&](const QVector<fb::Value> &row) {
                 const int id = int(row[1].toInt());
                 const Decimal sum = byService.value(id);
                 // A zero sum is skipped before the code is marked as printed. The total is made
                 // of the printed lines, so it agrees with the page.
                 if (sum.isZero() || printed.contains(id))
                     return;
                 printed.insert(id);
                 total += sum;
                 v.insert(QStringLiteral("usluga_name"), row[0].toString());
                 v.insert(QStringLiteral("OPLAT_USLUG"), moneyText(sum));
                 r.showBand(QStringLiteral("MasterData1"));
             });
    v.insert(QStringLiteral("OPLAT_SUMMA"), moneyText(total));
    r.showBand(QStringLiteral("ReportSummary1"));
}

// ------------------------------------------------------------ PeniPoLsMonths

void buildPenalties(report::Report &r)
{
    report::Variables &v = r.variables();
    const selections::ReportDialog *d = dialog(kPeriodDialog);
    // Without the dialog the range is 0 to -1, which matches no row, so the report shows its
    // header and zero totals.
    const int from = d ? d->fromIndex() : 0, to = d ? d->toIndex() : -1;
    const bool selection = d && d->otborId() != 0;
    r.showBand(QStringLiteral("MasterHeader1"));
    Decimal accrued(0, 3), opening(0, 3);
    // The range opens with the penalty each account (each of its shares)
    // brings into its first period of the range; a later month's opening
    // is what the months before it left, already counted.
    QHash<QPair<qint64, qint64>, qint64> firstPeriod;
    // Each row is printed as it is read. The order of penaltyQuery() matters twice: for the lines
    // on paper and for finding the first period of each account.
    readEach(app().IBDatabaseNach, penaltyQuery(from, to, selection), [&](const QVector<fb::Value> &row) {
        v.insert(QStringLiteral("s1"), row[1].toString());
        v.insert(QStringLiteral("s2"), row[2].toString());
        v.insert(QStringLiteral("s3"), moneyText(row[3].toDecimal(4)));
        v.insert(QStringLiteral("s4"), moneyText(row[4].toDecimal(3)));
        v.insert(QStringLiteral("s5"), dateRangeText(row[5].toDate(), row[6].toDate()));
        v.insert(QStringLiteral("s6"), int(row[7].toInt()));
        v.insert(QStringLiteral("s7"), dateRangeText(row[8].toDate(), row[9].toDate()));
        v.insert(QStringLiteral("s8"), moneyText(row[10].toDecimal(3)));
        v.insert(QStringLiteral("s9"), moneyText(row[11].toDecimal(3)));
        // A null share and one below 1 both become -1, so all rows of the account itself fall
        // under one key, apart from its real shares.
        const qint64 share = row[12].isNull() ? -1 : row[12].toInt();
        const QPair<qint64, qint64> key(row[0].toInt(), share >= 1 ? share : -1);
        const qint64 period = row[13].toInt();
        // For a new key value() gives back the row's own period, so the test holds and the period
        // is stored. Later months fail it: openings of 10.000 in January and 12.500 in February
        // add only 10.000. This needs the rows of an account to come in order of period.
        if (firstPeriod.value(key, period) == period) {
            firstPeriod.insert(key, period);
            opening += row[10].toDecimal(3);
        }
        accrued += row[11].toDecimal(3);
        r.showBand(QStringLiteral("MasterData1"));
    });
    v.insert(QStringLiteral("PENI_IN_ITOG"), moneyText(opening));
    v.insert(QStringLiteral("PENI_ITOG"), moneyText(accrued));
    r.showBand(QStringLiteral("ReportSummary1"));
}

} // namespace

// ------------------------------------------------------------ sums and texts

Decimal bankShare(const Decimal &amount, const Decimal &percent)
{
    // The arguments change places here: amount first in this function, percentage first in
    // billing::bankPartOf().
    return billing::bankPartOf(percent, amount);
}

// Tells whether less than `percent` of the charge was paid. The test is strict, so an account
// exactly at the threshold is not a debtor, and zero charges give false. Multiplying out avoids a
// division and with it any rounding near the threshold.
bool paidBelow(const Decimal &paid, const Decimal &charged, const Decimal &percent)
{
    if (charged.isZero())
        return false;
    // paid / charged * 100 < percent, multiplied out by charged (its sign
    // turns the comparison).
    const Decimal left = paid * kHundred;
    const Decimal right = percent * charged;
    // With charges of -200, payments of -50 and a threshold of 50 the sides are -5000 and -10000.
    // Payments are 25 percent, below the threshold, and it is the turned comparison that says so.
    return charged.isNegative() ? left > right : left < right;
}

// The percentage for printing, rounded to 4 decimals: 50 of 150 gives 33.3333. Zero charges give 0
// in place of a division by zero. Whether an account is listed is decided by paidBelow(), not by
// this rounded value.
Decimal paidPercent(const Decimal &paid, const Decimal &charged)
{
    if (charged.isZero())
        return Decimal(0, 4);
    return Decimal::divide(paid * kHundred, charged, 4, Decimal::Rounding::HalfEven);
}

// Drops the zeros at the end of the decimals: "45,5000" becomes "45,5" and "45,0000" becomes "45".
// The zeros of a whole number such as "100" are left alone, because the trimming runs only when
// there is a comma.
QString plainNumber(const Decimal &v)
{
    QString s = v.toStringComma();
    if (s.contains(QLatin1Char(','))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char(',')))
            s.chop(1);
    }
    // A negative zero such as "-0,00" is trimmed to "-0" above and would print with its sign.
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString statementDate(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// A missing date leaves its place empty while the words around it stay.
QString dateRangeText(const QDate &first, const QDate &last)
{
    return QStringLiteral("с ") + statementDate(first) + QStringLiteral(" по ") + statementDate(last);
}

// For register 12 of 5 March 2024 the text is "реестр № 12 от 05.03.2024".
QString registerText(int reestr, const QDate &date)
{
    return QStringLiteral("реестр № %1 от ").arg(reestr) + statementDate(date);
}

// ------------------------------------------------------------ read ahead

void openPaymentListAhead(std::shared_ptr<selections::ListWriter> lists)
{
    // When either database is closed nothing is set up. readPaymentListAhead() and
    // dropPaymentListAhead() then do nothing, and the build reads all it needs itself.
    const AppContext &a = app();
    if (!a.IBDatabase1.isOpen() || !a.IBDatabaseNach.isOpen())
        return;
    PaymentListAhead ahead;
    ahead.lists = std::move(lists);
    // Its statement prepared while the dialog is shown: the dates are bound
    // at the read.
    ahead.charges = fb::openBeside(a.IBDatabaseNach, [](fb::Database &db) {
        // Only the text is used here, and it does not depend on the dates, which are parameters.
        // It has to be the same text as in readAccountSums(), with no selection, for the
        // preparation to serve that read.
        fb::prepareOnly(db, {paymentSumsQuery(PaymentGrouping::Account, QDate(), QDate(), false).sql});
    });
    listAhead() = std::move(ahead);
}

// Starts reading the sums for the given dates on a thread of its own. It may be called again with
// other dates: the earlier read is waited for and its result replaced.
void readPaymentListAhead(const QDate &from, const QDate &to)
{
    std::optional<PaymentListAhead> &ahead = listAhead();
    if (!ahead)
        return;
    // Has to come before the new read starts, because the connection carries one read at a time.
    ahead->waitForRead();
    ahead->from = from;
    ahead->to = to;
    // The connection and the writer are captured by value, so the thread keeps its own hold on
    // them. An error of the read is stored in the future and comes out in takeSumsAhead().
    ahead->sums = std::async(std::launch::async, [connection = ahead->charges, lists = ahead->lists, from, to] {
        // The charges list is written once this read is over, read or failed.
        struct Done {
            selections::ListWriter *lists;
            ~Done()
            {
                if (lists)
                    lists->chargesReadsDone();
            }
        } done{lists.get()};
        // `done` is destroyed after this read returns or throws, so the writer is told in both
        // cases and does not wait for a failed read. It was declared first for that reason.
        return readAccountSums(*connection.get(), from, to);
    });
}

// Ends the read-ahead, used or not. A read whose result the build did not take is waited for
// first, since the connection must not be closed under it. Calling this with nothing open does
// nothing.
void dropPaymentListAhead()
{
    std::optional<PaymentListAhead> &ahead = listAhead();
    if (!ahead)
        return;
    ahead->waitForRead();
    // Once no read runs, the connection is detached beside the program.
    fb::closeBeside(ahead->charges);
    ahead.reset();
}

// ------------------------------------------------------------ queries

SqlPart chessboardQuery(int from, int to, selections::ChargeVariant variant, bool selection)
{
    using selections::ChargeVariant;
    // ChessLines reads these columns by position, from 0 for the house key to 16 for the month
    // index, so a new column belongs at the end. There is no "order by", as the lines are sorted
    // in memory.
    SqlPart q{QStringLiteral(
                  " select KOPLATE_ADRES_NPP, KOPLATE_NOMLS_ID, KOPLATE_ADRES_NAME, KOPLATE_FIOSOBSTVENNIK,"
                  " KOPLATE_LS_OP, KOPLATE_LS_GP, KOPLATE_LS_KPROG, KOPLATE_LS_KVPROG, KOPLATE_LS_KVVIB,"
                  " KOPLATE_BANKPROCENT, KOPLATE_USLUGS_ID_GCJS, KOPLATE_SUMM_USLUG,"
                  " coalesce(KOPLATE_NACHFULL,0)+coalesce(KOPLATE_NACHFULLPER,0)-coalesce(KOPLATE_LGPOTERIFULL,0)"
                  "-coalesce(KOPLATE_LGPOTERIFULLPER,0)-coalesce(KOPLATE_SUBSID_NACH,0)-coalesce(KOPLATE_SUBSIDPER,0)"
                  " as ITOGONACH,"
                  " KOPLATE_KW_CIFRA, KOPLATE_KW_BUKVA, KOPLATE_USLUGS_ID,"
                  " KOPLATE_SETTINGS_YEAR*12+KOPLATE_SETTINGS_MONTH"
                  " from T_KOPLATE"),
              {}};
    q += joinFor(selection, QStringLiteral("KOPLATE_NOMLS_ID"));
    q.sql += QStringLiteral(" where ");
    q += rangeCondition(QStringLiteral("KOPLATE_SETTINGS_YEAR"), QStringLiteral("KOPLATE_SETTINGS_MONTH"), from, to);
    // One slice kind: its key set, the other two not.
    const auto slice = [&](const char *column, bool chosen) {
        q.sql += QStringLiteral(" and (coalesce(%1,0) %2 1) ").arg(QLatin1String(column), chosen ? QStringLiteral(">=")
                                                                                                 : QStringLiteral("<"));
    };
    // For the full variant all three keys must be below 1, which leaves the rows that belong to no
    // slice. For any other variant its own key must be set and the other two not. Null counts as 0
    // through the coalesce.
    slice("KOPLATE_DOLI_ID", variant == ChargeVariant::Shares);
    slice("KOPLATE_SPRAVKI_ID", variant == ChargeVariant::Certificates);
    slice("KOPLATE_STAVKIPER_ID", variant == ChargeVariant::Rates);
    return q;
}

// Sums charges and payments per account, or per account and month. The two forms place their sums
// differently: columns 1 and 2 without periods, 3 and 4 with them, after year and month.
SqlPart dueSumsQuery(int from, int to, bool byPeriod, bool selection)
{
    SqlPart q;
    if (byPeriod)
        q.sql = QStringLiteral(" select KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_MONTH,"
                               " sum(coalesce(KOPLATE_SUMM_USLUG,0)), sum(coalesce(KOPLATE_OPLAT_PERALL,0))"
                               " from T_KOPLATE");
    else
        q.sql = QStringLiteral(" select KOPLATE_NOMLS_ID, sum(coalesce(KOPLATE_SUMM_USLUG,0)),"
                               " sum(coalesce(KOPLATE_OPLAT_OPLAT,0))"
                               " from T_KOPLATE");
    q += joinFor(selection, QStringLiteral("KOPLATE_NOMLS_ID"));
    q.sql += QStringLiteral(" where ");
    q += rangeCondition(QStringLiteral("KOPLATE_SETTINGS_YEAR"), QStringLiteral("KOPLATE_SETTINGS_MONTH"), from, to);
    // As the turnover statements: the account's own rows with its certificate
    // and rate slices; the share lines split the same account again.
    q.sql += QStringLiteral(" and (coalesce(KOPLATE_DOLI_ID,0) < 1) ");
    // Only the form by period is ordered, as its reader appends the months in the order they come.
    // The other form is looked up by account key, so its order does not matter.
    if (byPeriod)
        q.sql += QStringLiteral(" group by KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_MONTH"
                                " order by KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_MONTH");
    else
        q.sql += QStringLiteral(" group by KOPLATE_NOMLS_ID");
    return q;
}

// Sums the payments registered between two dates, both included. The grouping decides the leading
// columns and the sum follows them: column 3 for AccountRegister, column 1 for the other two.
SqlPart paymentSumsQuery(PaymentGrouping grouping, const QDate &from, const QDate &to, bool selection)
{
    QString keys;
    switch (grouping) {
    case PaymentGrouping::AccountRegister:
        keys = QStringLiteral("KOPLATEOPLAT_NOMLS_ID, KOPLATEOPLAT_PAY_REESTR_NPP, KOPLATEOPLAT_PAY_REESTR_DATE");
        break;
    case PaymentGrouping::Account: keys = QStringLiteral("KOPLATEOPLAT_NOMLS_ID"); break;
    case PaymentGrouping::Service: keys = QStringLiteral("KOPLATEOPLAT_USLUGS_ID"); break;
    }
    // The narrow copy of the payment rows (same columns, same key): read
    // from T_KOPLATEOPLAT each row's long texts were unpacked for nothing.
    SqlPart q{QStringLiteral(" select %1, sum(coalesce(KOPLATEOPLAT_OPLAT,0)) from T_KOPLATEOPLAT_PAID").arg(keys), {}};
    q += joinFor(selection, QStringLiteral("KOPLATEOPLAT_NOMLS_ID"));
    // The same key text serves the select list and the grouping, so the two cannot differ. The
    // dates are appended after the join's parameters, in the order of their marks.
    q.sql += QStringLiteral(" where KOPLATEOPLAT_PAY_REESTR_DATE between ? and ? group by ") + keys;
    q.params << fb::Value(from) << fb::Value(to);
    if (grouping == PaymentGrouping::AccountRegister)
        q.sql += QStringLiteral(" order by KOPLATEOPLAT_NOMLS_ID, KOPLATEOPLAT_PAY_REESTR_DATE, KOPLATEOPLAT_PAY_REESTR_NPP");
    return q;
}

SqlPart penaltyQuery(int from, int to, bool selection)
{
    SqlPart q{QStringLiteral(" select PENI_NACH_NOMLS_ID, PENI_NACH_ADRES_NAME, PENI_NACH_SETTINGS_NAME,"
                             " PENI_NACH_STAVKAREF, PENI_NACH_ZADOLJ, PENI_NACH_DOLGFIRST, PENI_NACH_DOLGLAST,"
                             " PENI_NACH_KOLDNZ, PENI_NACH_DAYFIRST, PENI_NACH_DAYLAST, PENI_NACH_PENI_IN_SUMMA,"
                             " PENI_NACH_SUMMA, PENI_NACH_DOLI_ID,"
                             " PENI_NACH_SETTINGS_YEAR * 12 + PENI_NACH_SETTINGS_MONTH"
                             " from T_PENI_NACH"),
              {}};
    q += joinFor(selection, QStringLiteral("PENI_NACH_NOMLS_ID"));
    q.sql += QStringLiteral(" where ");
    q += rangeCondition(QStringLiteral("PENI_NACH_SETTINGS_YEAR"), QStringLiteral("PENI_NACH_SETTINGS_MONTH"), from, to);
    // The account and period order is what lets buildPenalties() recognise an account's first
    // period. The row key at the end fixes the order within a month.
    q.sql += QStringLiteral(" order by PENI_NACH_NOMLS_ID, PENI_NACH_SETTINGS_YEAR, PENI_NACH_SETTINGS_MONTH, PENI_NACH_NPP");
    return q;
}

// Reads a certificate's entries by month, service and day counts, from the benefit table or the
// charge table. Both name their columns with the table's own stem, so one text serves both.
// Negative entries are summed with the sign turned as the old amount and positive ones as the new.
SqlPart recalculationLinesQuery(bool benefits, int certificate)
{
    const QString t = benefits ? QStringLiteral("LGPOTERIFULLPER") : QStringLiteral("NACHFULLPER");
    const QString keys = QStringLiteral("%1_YEAR_A, %1_MONTH_A, %1_USLUGS_ID, %1_NAMEPERIOD_A, %1_DNEY_A, %1_DNEY_M").arg(t);
    // Both values go in by one arg() call. The order by year and month is what
    // recalculationSection() needs to find where a month ends.
    return {QStringLiteral(" select %2,"
                           " sum(case when %1_SUMMA < 0 then -%1_SUMMA else 0 end),"
                           " sum(case when %1_SUMMA > 0 then %1_SUMMA else 0 end)"
                           " from T_%1 where %1_SPRAVKI_ID = ?"
                           " group by %2"
                           " order by %1_YEAR_A, %1_MONTH_A, %1_USLUGS_ID, %1_DNEY_A, %1_DNEY_M")
                .arg(t, keys),
            {certificate}};
}

// ------------------------------------------------------------ registration

void registerLedgerStatementKinds()
{
    // One description is reused for all kinds and started afresh before each, so that objects or
    // bands of the kind before are not carried over. Every name a build passes to showBand(),
    // findObject() or the variables should appear in its kind's lists.
    KindDescription k;
    k.names = {QStringLiteral("unshahmatica")};
    k.templates = {QStringLiteral("unshahmatica.frf")};
    k.bands = {QStringLiteral("ReportTitle1"),  QStringLiteral("MasterData1"), QStringLiteral("DetailHeader1"),
               QStringLiteral("DetailData1"),   QStringLiteral("DetailData2"), QStringLiteral("MasterFooter1")};
    k.objects = slotObjectNames();
    k.variables = chessboardVariables();
    k.build = buildChessboard;
    registerKind(k);

    k = KindDescription();
    k.names = {QStringLiteral("spravki_per")};
    k.templates = {QStringLiteral("SprPer.frf")};
    k.bands = {QStringLiteral("ReportTitle1"), QStringLiteral("MasterHeader1"), QStringLiteral("MasterHeader2"),
               QStringLiteral("MasterData1"), QStringLiteral("MasterData2")};
    k.variables = {QStringLiteral("daten"),     QStringLiteral("datee"),      QStringLiteral("per_type"),
                   QStringLiteral("komu_spr"),  QStringLiteral("period"),     QStringLiteral("dney_bilo"),
                   QStringLiteral("dney_stalo"), QStringLiteral("dney_per"),  QStringLiteral("usluga"),
                   QStringLiteral("nach_bilo"), QStringLiteral("nach_stalo"), QStringLiteral("nach_per"),
                   QStringLiteral("itog_bilo"), QStringLiteral("itog_stalo"), QStringLiteral("itog_per")};
    k.build = buildRecalculation;
    registerKind(k);
    // The certificate editor and list print through this action; their
    // buttons are offered while it is registered.
    windows::registerAction(QStringLiteral("spravki_per"),
                            [] { runKind(QStringLiteral("spravki_per"), QStringLiteral("SprPer.frf")); });

    // Shared by the two debtor lists, which show the same four bands in a different order.
    const QStringList debtorBands{QStringLiteral("MasterHeader1"), QStringLiteral("MasterData1"),
                                  QStringLiteral("MasterFooter1"), QStringLiteral("ReportSummary1")};
    k = KindDescription();
    k.names = {QStringLiteral("DolgProporc")};
    k.templates = {QStringLiteral("DolgProporc.frf")};
    k.bands = debtorBands;
    k.variables = debtorVariables();
    k.build = buildDebtorsByRange;
    registerKind(k);

    k = KindDescription();
    k.names = {QStringLiteral("DolgPoPeriodam")};
    k.templates = {QStringLiteral("DolgPoPeriodam.frf")};
    k.bands = debtorBands;
    k.variables = debtorVariables();
    k.build = buildDebtorsByPeriod;
    registerKind(k);

    // Shared by the three payment lists. Each sets only some of these variables, so the list is
    // the union of what they use.
    const QStringList paymentVariables{QStringLiteral("LS_NPP"),       QStringLiteral("date_name"),
                                       QStringLiteral("OPLATDate_LS"), QStringLiteral("ls_name"),
                                       QStringLiteral("OPLAT_LS"),     QStringLiteral("usluga_name"),
                                       QStringLiteral("OPLAT_USLUG"),  QStringLiteral("OPLAT_SUMMA")};
    k = KindDescription();
    k.names = {QStringLiteral("VseOplatiLSDate")};
    k.templates = {QStringLiteral("VseOplatiLSDate.frf")};
    k.bands = {QStringLiteral("MasterHeader1"), QStringLiteral("MasterData1"), QStringLiteral("MasterFooter1"),
               QStringLiteral("ReportSummary1")};
    k.variables = paymentVariables;
    k.build = buildPaymentsByRegister;
    registerKind(k);

    k = KindDescription();
    k.names = {QStringLiteral("VseOplatiLS")};
    k.templates = {QStringLiteral("VseOplatiLS.frf")};
    k.bands = {QStringLiteral("MasterHeader1"), QStringLiteral("MasterData1"), QStringLiteral("ReportSummary1")};
    k.variables = paymentVariables;
    k.build = buildPaymentsByAccount;
    registerKind(k);

    k = KindDescription();
    k.names = {QStringLiteral("VseOplatiUSL")};
    k.templates = {QStringLiteral("VseOplatiUsl.frf")};
    k.bands = {QStringLiteral("MasterHeader1"), QStringLiteral("MasterData1"), QStringLiteral("ReportSummary1")};
    k.variables = paymentVariables;
    k.build = buildPaymentsByService;
    registerKind(k);

    k = KindDescription();
    k.names = {QStringLiteral("PeniPoLsMonths")};
    k.templates = {QStringLiteral("PeniPoLsMonths.frf")};
    k.bands = {QStringLiteral("MasterHeader1"), QStringLiteral("MasterData1"), QStringLiteral("ReportSummary1")};
    k.variables = numbered(QStringLiteral("s"), 1, 9) + QStringList{QStringLiteral("PENI_IN_ITOG"), QStringLiteral("PENI_ITOG")};
    k.build = buildPenalties;
    registerKind(k);
}

} // namespace reports
