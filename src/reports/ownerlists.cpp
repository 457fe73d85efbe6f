/*
 * Builds five printed lists of owners and flats and registers them as report kinds.
 * registerOwnerListKinds ties a template name to a builder; a builder reads what it needs of
 * persons and house areas up front into hashes keyed by account or house, then walks the houses,
 * inserting report variables and showing bands. A variable keeps its value from one band to the
 * next, so a value must be inserted before its band is shown and blanked when the next band must
 * not repeat it. Four builders share walkOwnerHouses and pass it callbacks that reset, add up and
 * print the house totals; buildDocuments runs its own simpler walk. ReportHouseId above 0 narrows
 * a list to one house.
 */
#include "reports/ownerlists.h"

#include "accounts/accountrecord.h"
#include "platform/reportengine.h"
#include "platform/reportvariables.h"
#include "reports/capitallists.h"
#include "reports/frame.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"

#include <QHash>

namespace reports {

using selections::SqlPart;

// Zero stands for no number. 12 with letter "А" gives "12 А", 12 alone gives "12", and 0 with no
// letter gives an empty label. The space comes with the letter, whether or not a number stands
// before it.
QString ownerFlatLabel(qint64 number, const QString &letter)
{
    QString out = number != 0 ? QString::number(number) : QString();
    if (!letter.isEmpty())
        out += QLatin1Char(' ') + letter;
    return out;
}

// The result has two decimals, with halves rounded to the even digit: a part of 1 in an area of
// 800 is 0.125 and gives 0.12. A zero area returns 0.00 instead of dividing by it, so callers can
// add the result to a running sum without a check of their own.
Decimal percentOf(const Decimal &part, const Decimal &area)
{
    if (area.isZero())
        return Decimal(0, 2);
    return Decimal::divide(part * Decimal::fromInt(100), area, 2, Decimal::Rounding::HalfEven);
}

// Unlike percentOf, a zero area gives blank text, so the list doesn't print a percentage that has
// no base.
QString percentText(const Decimal &part, const Decimal &area)
{
    if (area.isZero())
        return QString();
    return moneyText(percentOf(part, area)) + QLatin1Char('%');
}

// The comma is written only between two parts: warrant 12 and contract 34 give "Ордер: 12,
// Договор: 34", contract 34 alone gives "Договор: 34", and neither gives an empty text.
QString basisText(const QString &warrant, const QString &contract)
{
    QString out;
    if (!warrant.isEmpty())
        out = QStringLiteral("Ордер: ") + warrant;
    if (!contract.isEmpty()) {
        if (!out.isEmpty())
            out += QStringLiteral(", ");
        out += QStringLiteral("Договор: ") + contract;
    }
    return out;
}

// Null, invalid, and dates up to and including 30.12.1899 give an empty text, which
// buildOwnersAndBasis relies on to leave the date out of its joined list. 5 March 2004 gives
// "05.03.2004".
QString arrivalText(const fb::Value &date)
{
    if (date.isNull())
        return QString();
    const QDate d = date.toDate();
    // The zero date of the old data counts as no date.
    if (!d.isValid() || d <= QDate(1899, 12, 30))
        return QString();
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

namespace {

const QString kUnknownOwner = QStringLiteral("Неизвестный собственник");

// One line of loadPersons: a share of an account for PersonKind::Shares, otherwise a person
// registered on the account. Which fields carry a figure depends on the kind, so a builder must
// read only those its kind fills.
struct Person {
    QString name;
    // Kept as the raw database value because it may be null; arrivalText turns it into text.
    fb::Value arrival;
    Decimal area{0, 4}; // the share's area
    QString fraction;   // "1/2" of the resident's first share
    // Set when the person has at least one benefit row with LGOTU_ARHIVE = 0. The Shares query
    // selects a constant 0 here, so it stays false for shares.
    bool benefit = false;
    // A share's other figures (shares only).
    Decimal main{0, 4}, surplus{0, 4};
    qint64 residents = 0, present = 0, secondHousing = 0;
};
using Persons = QHash<qint64, QList<Person>>;

// Shares gives a line per share held by a person marked GILEC_PRVLAD = 1; Owners the persons with
// that mark; OwnersAndPayers also those with GILEC_EPD = 1; Residents the persons not archived,
// plus archived ones who are still marked as owners.
enum class PersonKind { Shares, Owners, OwnersAndPayers, Residents };

// The persons of every account in scope, by account, in the lists' order:
// present before left, then by kinship.
Persons loadPersons(PersonKind kind, int house)
{
    SqlPart q;
    const QString names = QStringLiteral("GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAPRIB");
    // Shares are keyed by the share's own account, DOLI_NOMLS_ID, not by the account the person is
    // registered on, and a person holding two shares comes back twice. The column order here must
    // agree with the indexes read in openEach below.
    if (kind == PersonKind::Shares) {
        q.sql = QStringLiteral("select DOLI_NOMLS_ID, ") + names +
                QStringLiteral(", DOLI_OP, DOLI_CHISL || '/' || DOLI_ZNAM, 0, DOLI_OSNPL + DOLI_DOPPL, DOLI_IZL,"
                               " DOLI_PPROG + DOLI_VPROG, DOLI_PPROG + DOLI_VPROG - DOLI_VVIB, DOLI_PRVTORJIL_ID"
                               " from T_DOLI join T_GILEC on (GILEC_NPP=DOLI_GILEC_ID)"
                               " join T_LS on (LS_NPP=DOLI_NOMLS_ID) where GILEC_PRVLAD = 1");
    } else {
        QString cond;
        switch (kind) {
        case PersonKind::Owners: cond = QStringLiteral("GILEC_PRVLAD = 1"); break;
        case PersonKind::OwnersAndPayers: cond = QStringLiteral("(GILEC_PRVLAD = 1 or GILEC_EPD = 1)"); break;
        default: cond = QStringLiteral("(GILEC_ARHIVE = 0 or (GILEC_ARHIVE = 1 and GILEC_PRVLAD = 1))"); break;
        }
        // The first eight columns stand in the same places as in the Shares query, so one row
        // reader serves both. The zero cast fills the place of the share's area, which a person
        // has no figure for.
        q.sql = QStringLiteral("select GILEC_NOMLS_ID, ") + names +
                QStringLiteral(", cast(0 as numeric(18,4)),"
                               " (select first 1 DOLI_CHISL || '/' || DOLI_ZNAM from T_DOLI"
                               "   where DOLI_GILEC_ID = GILEC_NPP order by DOLI_NPP),"
                               " (select count(*) from T_LGOTU where LGOTU_GILEC_ID = GILEC_NPP and LGOTU_ARHIVE = 0)"
                               " from T_GILEC join T_LS on (LS_NPP=GILEC_NOMLS_ID) where ") +
                cond;
    }
    // Both queries end in a where clause and join T_LS, so the house condition can be appended
    // with "and" to either. It must go in before the order by.
    if (house > 0) {
        q.sql += QStringLiteral(" and LS_ADRES_ID = ?");
        q.params << house;
    }
    // The order is kept in the returned lists and matters to callers: buildOwners prints only the
    // first owner of an account. The record key comes last so that persons equal in the other keys
    // still come in a fixed order.
    q.sql += kind == PersonKind::Shares ? QStringLiteral(" order by DOLI_NOMLS_ID, GILEC_ARHIVE, GILEC_RODSTVO_ID, DOLI_NPP")
                                        : QStringLiteral(" order by GILEC_NOMLS_ID, GILEC_ARHIVE, GILEC_RODSTVO_ID, GILEC_NPP");
    Persons out;
    fb::Database &db = app().IBDatabase1;
    fb::Transaction tr(&db);
    fb::Query query(&db, &tr);
    query.setSql(q.sql);
    for (int i = 0; i < q.params.size(); ++i)
        query.setParam(i, q.params[i]);
    query.openEach([&](const QVector<fb::Value> &r) {
        Person p;
        p.name = r[1].toString() + QLatin1Char(' ') + r[2].toString() + QLatin1Char(' ') + r[3].toString();
        p.arrival = r[4];
        p.area = r[5].isNull() ? Decimal(0, 4) : r[5].toDecimal(4);
        p.fraction = r[6].toString();
        p.benefit = r[7].toInt() > 0;
        // Only the Shares query returns 13 columns; the others return 8, and reading index 8 there
        // would run past the row. Those persons keep the zero defaults.
        if (r.size() > 8) {
            p.main = r[8].isNull() ? Decimal(0, 4) : r[8].toDecimal(4);
            p.surplus = r[9].isNull() ? Decimal(0, 4) : r[9].toDecimal(4);
            p.residents = r[10].toInt();
            p.present = r[11].toInt();
            p.secondHousing = r[12].toInt();
        }
        // An account with no matching person gets no entry, and the builders' value() then returns
        // an empty list, which they print as an unknown owner.
        out[r[0].toInt()].append(p);
    });
    tr.commit();
    return out;
}

// Each house's total area over all its accounts (the selection does not
// narrow it).
QHash<qint64, Decimal> houseAreas(int house)
{
    // This sum is the base of the percentages in buildOwners. Accounts with no house are skipped,
    // and a house whose areas are all null counts as 0, which later leaves its percentages blank.
    QHash<qint64, Decimal> out;
    fb::Database &db = app().IBDatabase1;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral("select LS_ADRES_ID, sum(LS_OP) from T_LS") +
             (house > 0 ? QStringLiteral(" where LS_ADRES_ID = ?") : QString()) + QStringLiteral(" group by LS_ADRES_ID"));
    if (house > 0)
        q.setParam(0, house);
    q.openEach([&](const QVector<fb::Value> &r) {
        if (!r[0].isNull())
            out.insert(r[0].toInt(), r[1].isNull() ? Decimal(0, 4) : r[1].toDecimal(4));
    });
    tr.commit();
    return out;
}

// The frame of the owner lists: per house its title bands (a new page for
// each after the first), its rows numbered from 1, its footers.
void walkOwnerHouses(report::Report &r, const SqlPart &query, const std::function<void(const WalkHouse &)> &startHouse,
                     const std::function<void(const AccountRow &, int &counter)> &onAccount,
                     const std::function<void()> &setFooters)
{
    report::Variables &v = r.variables();
    setOrganisationHeader(v);
    bool first = true;
    // A chosen house none of whose flats the list takes is still named: its
    // title and address, then its footers.
    const int chosen = app().ReportHouseId;
    walkHouses(query, [&](const WalkHouse &house) {
        // The footers of a house are printed when the next one arrives. setFooters must run before
        // startHouse, because startHouse resets the totals that the footers print.
        if (!first) {
            setFooters();
            r.showBand(QStringLiteral("DetailFooter1"));
            r.showBand(QStringLiteral("ReportSummary1"));
            r.newPage();
        }
        first = false;
        // Called before the title bands so that what it inserts, such as OP_D in the list by
        // entrance, is already there when they are shown.
        startHouse(house);
        // Handed to onAccount by reference: a builder may advance it once per row or once per
        // flat, and the numbering starts again at 1 in the next house.
        int counter = 1;
        v.insert(QStringLiteral("st1"), counter);
        // The house's address is taken from its first account, so a walked house must hold at
        // least one.
        v.insert(QStringLiteral("adres"),
                 AccountAddressShort(int(house.accounts.first().integer(QStringLiteral("LS_NPP")))));
        r.showBand(QStringLiteral("ReportTitle1"));
        r.showBand(QStringLiteral("MasterData1"));
        for (const AccountRow &a : house.accounts)
            onAccount(a, counter);
    });
    // No house was walked. The title is shown with a blank row number, and the footers below print
    // whatever totals the builder started with, so those must be meaningful before the first
    // startHouse.
    if (first) {
        v.insert(QStringLiteral("st1"), QString());
        v.insert(QStringLiteral("adres"), chosen > 0 ? HouseAddressText(chosen) : QString());
        r.showBand(QStringLiteral("ReportTitle1"));
        r.showBand(QStringLiteral("MasterData1"));
    }
    // Closes the last house, which has no successor to trigger its footers, and also the empty
    // list.
    setFooters();
    r.showBand(QStringLiteral("DetailFooter1"));
    r.showBand(QStringLiteral("ReportSummary1"));
}

QString flatOf(const AccountRow &a)
{
    return ownerFlatLabel(a.integer(QStringLiteral("LS_KW_CIFRA")), a.text(QStringLiteral("LS_KW_BUKVA")));
}

void buildOwners(report::Report &r)
{
    report::Variables &v = r.variables();
    const int house = app().ReportHouseId;
    const Persons shares = loadPersons(PersonKind::Shares, house);
    const Persons owners = loadPersons(PersonKind::Owners, house);
    const QHash<qint64, Decimal> areas = houseAreas(house);
    // Before any house walked: the chosen house's area, of which nothing is
    // listed.
    Decimal area = house > 0 ? areas.value(house, Decimal(0, 4)) : Decimal(0, 4), owned(0, 4), percents(0, 2);
    // The row number for this band was inserted earlier, by walkOwnerHouses for the first row and
    // by the previous call for later ones. That is why st1 is advanced after the band is shown,
    // not before.
    auto row = [&](const QString &name, const QString &op, const QString &percent, int &counter) {
        v.insert(QStringLiteral("st3"), name);
        v.insert(QStringLiteral("st4"), op);
        v.insert(QStringLiteral("st5"), percent);
        r.showBand(QStringLiteral("DetailData1"));
        v.insert(QStringLiteral("st1"), ++counter);
    };
    // Adds up the rounded percentages, not the exact ones, so the total agrees with the printed
    // column. Three shares of 100 in a house of 300 give 33.33 each and 99.99 together, and the
    // footer's remainder is then 0.01 although the remaining area is 0.
    auto add = [&](const Decimal &op) {
        owned += op;
        percents += percentOf(op, area);
    };
    // Accounts with PRIVAT_ID 0, 3 or 10 are left out of the rows, but houseAreas still counts
    // them, so their area shows up in the footer's remainder. With 800 listed in a house of 1000,
    // sti4 is 800, sti6 is 200 and sti8 is 1000.
    walkOwnerHouses(
        r,
        houseWalkQuery(houseSelectionActive(), house, {QStringLiteral("S_PRIVAT.PRIVAT_ID not in (0, 3, 10)"), {}}),
        [&](const WalkHouse &h) {
            area = areas.value(h.key, Decimal(0, 4));
            owned = Decimal(0, 4);
            percents = Decimal(0, 2);
        },
        [&](const AccountRow &a, int &counter) {
            // Inserted once per account; the rows of its several shares repeat the same flat while
            // st1 goes on counting.
            v.insert(QStringLiteral("st2"), flatOf(a));
            const qint64 key = a.integer(QStringLiteral("LS_NPP"));
            if (accounts::isShareContract(int(a.integer(QStringLiteral("LS_PRIVAT_ID"))))) {
                // A share contract gives a numbered row per share, with the share's area measured
                // against the whole house. With no shares found, one row is printed without
                // figures and nothing is added, so the flat's area stays in the remainder.
                const QList<Person> list = shares.value(key);
                if (list.isEmpty())
                    row(kUnknownOwner, QString(), QString(), counter);
                for (const Person &p : list) {
                    add(p.area);
                    row(p.name, moneyText(p.area), percentText(p.area, area), counter);
                }
                return;
            }
            // Without a share contract the account gives one row with its full area under its
            // first owner's name. The area is counted even when no owner is found.
            const QList<Person> list = owners.value(key);
            const Decimal op = a.number(QStringLiteral("LS_OP"));
            add(op);
            row(list.isEmpty() ? kUnknownOwner : list.first().name, moneyText(op), percentText(op, area), counter);
        },
        [&] {
            const Decimal hundred(10000, 2);
            v.insert(QStringLiteral("sti4"), moneyText(owned));
            v.insert(QStringLiteral("sti6"), moneyText(area - owned));
            v.insert(QStringLiteral("sti8"), moneyText(area));
            // A house of no area (or no house at all) has no percentages.
            const bool none = area.isZero();
            v.insert(QStringLiteral("sti5"), none ? QString() : moneyText(percents) + QLatin1Char('%'));
            v.insert(QStringLiteral("sti7"), none ? QString() : moneyText(hundred - percents) + QLatin1Char('%'));
            v.insert(QStringLiteral("sti9"), none ? QString() : moneyText(hundred) + QLatin1Char('%'));
        });
}

void buildOwnersAndBasis(report::Report &r)
{
    report::Variables &v = r.variables();
    const int house = app().ReportHouseId;
    const Persons persons = loadPersons(PersonKind::OwnersAndPayers, house);
    Decimal op(0, 4), gp(0, 4);
    walkOwnerHouses(
        r, houseWalkQuery(houseSelectionActive(), house),
        [&](const WalkHouse &) {
            op = Decimal(0, 4);
            gp = Decimal(0, 4);
        },
        [&](const AccountRow &a, int &counter) {
            v.insert(QStringLiteral("st2"), QString::number(a.integer(QStringLiteral("LS_ETAG_CIFRA"))));
            v.insert(QStringLiteral("st3"), flatOf(a));
            // The persons of an account share one row, their names and dates joined separately.
            // Blank dates are dropped, so three names may stand beside two dates, and the position
            // of a date doesn't tell whose it is.
            QStringList names, dates;
            for (const Person &p : persons.value(a.integer(QStringLiteral("LS_NPP")))) {
                names << p.name;
                const QString d = arrivalText(p.arrival);
                if (!d.isEmpty())
                    dates << d;
            }
            v.insert(QStringLiteral("st4"), names.isEmpty() ? kUnknownOwner : names.join(QStringLiteral(", ")));
            v.insert(QStringLiteral("st5"), moneyText(a.number(QStringLiteral("LS_OP"))));
            v.insert(QStringLiteral("st6"), moneyText(a.number(QStringLiteral("LS_GP"))));
            v.insert(QStringLiteral("st7"), dates.join(QStringLiteral(", ")));
            v.insert(QStringLiteral("st8"), basisText(a.text(QStringLiteral("LS_ORDER")), a.text(QStringLiteral("LS_DOGOVOR"))));
            op += a.number(QStringLiteral("LS_OP"));
            gp += a.number(QStringLiteral("LS_GP"));
            r.showBand(QStringLiteral("DetailData1"));
            v.insert(QStringLiteral("st1"), ++counter);
        },
        [&] {
            v.insert(QStringLiteral("sti5"), moneyText(op));
            v.insert(QStringLiteral("sti6"), moneyText(gp));
        });
}

void buildOwnersAndResidents(report::Report &r)
{
    report::Variables &v = r.variables();
    const int house = app().ReportHouseId;
    const Persons persons = loadPersons(PersonKind::Residents, house);
    Decimal op(0, 4), main(0, 4), surplus(0, 4);
    qint64 people = 0;
    walkOwnerHouses(
        r, houseWalkQuery(houseSelectionActive(), house),
        [&](const WalkHouse &) {
            op = main = surplus = Decimal(0, 4);
            people = 0;
        },
        [&](const AccountRow &a, int &counter) {
            const Decimal aop = a.number(QStringLiteral("LS_OP")),
                          amain = a.number(QStringLiteral("LS_OSNPL")) + a.number(QStringLiteral("LS_DOPPL")),
                          asurplus = a.number(QStringLiteral("LS_IZLPL"));
            // Permanent arithmetic of the three counters: 3 and 1 less 2 gives 2 living.
            const qint64 living = a.integer(QStringLiteral("LS_KPROG_ALL")) + a.integer(QStringLiteral("LS_KVPROG_ALL")) -
                                  a.integer(QStringLiteral("LS_KVVIB_ALL"));
            // Totals are taken from the account, once, before the persons are looped over; adding
            // them per person would count a flat with three residents three times.
            op += aop;
            main += amain;
            surplus += asurplus;
            people += living;
            // A shared flat leaves st7 blank here, so that only fractions read from the shares
            // appear in that column; an unshared one starts with "1".
            const bool shared = accounts::isShareContract(int(a.integer(QStringLiteral("LS_PRIVAT_ID")))) ||
                                a.integer(QStringLiteral("LS_RASCHETDOLI")) == 1;
            auto flatFigures = [&] {
                v.insert(QStringLiteral("st1"), counter);
                v.insert(QStringLiteral("st2"), QString::number(a.integer(QStringLiteral("LS_ETAG_CIFRA"))));
                v.insert(QStringLiteral("st3"), flatOf(a));
                v.insert(QStringLiteral("st6"), moneyText(aop));
                v.insert(QStringLiteral("st7"), shared ? QString() : QStringLiteral("1"));
                v.insert(QStringLiteral("st8"), QString::number(living));
                v.insert(QStringLiteral("st9"), moneyText(amain));
                v.insert(QStringLiteral("st10"), moneyText(asurplus));
            };
            flatFigures();
            const QList<Person> list = persons.value(a.integer(QStringLiteral("LS_NPP")));
            if (list.isEmpty()) {
                v.insert(QStringLiteral("st4"), kUnknownOwner);
                v.insert(QStringLiteral("st5"), QString());
                v.insert(QStringLiteral("st11"), QString());
                r.showBand(QStringLiteral("DetailData1"));
            }
            for (int i = 0; i < list.size(); ++i) {
                const Person &p = list[i];
                // The flat's figures stand only beside its first person. The variables keep their
                // values between bands, so they have to be blanked for the following ones.
                if (i > 0)
                    for (const char *n : {"st1", "st2", "st3", "st6", "st7", "st8", "st9", "st10"})
                        v.insert(QString::fromLatin1(n), QString());
                v.insert(QStringLiteral("st4"), p.name);
                v.insert(QStringLiteral("st5"), arrivalText(p.arrival));
                // Must follow the blanking above, which clears st7 too. A first person without a
                // fraction keeps what flatFigures put there; a later one stays blank.
                if (!p.fraction.isEmpty())
                    v.insert(QStringLiteral("st7"), p.fraction);
                v.insert(QStringLiteral("st11"), p.benefit ? QStringLiteral("Да") : QStringLiteral("Нет"));
                r.showBand(QStringLiteral("DetailData1"));
            }
            // Advanced once per flat, not per person, so the numbers count flats. flatFigures
            // inserts it into st1 at the start of the next account.
            ++counter;
        },
        [&] {
            v.insert(QStringLiteral("sti6"), moneyText(op));
            v.insert(QStringLiteral("sti7"), QStringLiteral("-"));
            v.insert(QStringLiteral("sti8"), QString::number(people));
            v.insert(QStringLiteral("sti9"), moneyText(main));
            v.insert(QStringLiteral("sti10"), moneyText(surplus));
        });
}


// The six figures of a line of the list by entrance.
struct OwnerFigures {
    Decimal area{0, 4}, main{0, 4}, surplus{0, 4}, second{0, 4};
    qint64 residents = 0, present = 0;
    void add(const OwnerFigures &o)
    {
        area += o.area;
        main += o.main;
        surplus += o.surplus;
        second += o.second;
        residents += o.residents;
        present += o.present;
    }
    // Used for the rest of the house beside its first-floor runs. It changes neither operand.
    OwnerFigures minus(const OwnerFigures &o) const
    {
        OwnerFigures f;
        f.area = area - o.area;
        f.main = main - o.main;
        f.surplus = surplus - o.surplus;
        f.second = second - o.second;
        f.residents = residents - o.residents;
        f.present = present - o.present;
        return f;
    }
    // "st4" … "st9" with `suffix` ("", "_1", "_2", "_3").
    void set(report::Variables &v, const QString &suffix) const
    {
        v.insert(QStringLiteral("st4") + suffix, moneyText(area));
        v.insert(QStringLiteral("st5") + suffix, suffix.isEmpty() ? QString::number(residents) : moneyText(Decimal::fromInt(residents)));
        v.insert(QStringLiteral("st6") + suffix, suffix.isEmpty() ? QString::number(present) : moneyText(Decimal::fromInt(present)));
        v.insert(QStringLiteral("st7") + suffix, moneyText(main));
        v.insert(QStringLiteral("st8") + suffix, moneyText(surplus));
        v.insert(QStringLiteral("st9") + suffix, moneyText(second));
    }
};

// Flats of floor types other than 0 and 2 form the first-floor runs.
bool firstFloorType(qint64 key) { return key != 0 && key != 2; }

void buildByEntrance(report::Report &r)
{
    report::Variables &v = r.variables();
    const int house = app().ReportHouseId;
    const Persons shares = loadPersons(PersonKind::Shares, house);
    // Every figure line goes into entrance, and into floorRun too when its floor type qualifies.
    // Closing folds entrance into houseTotal and floorRun into floorTotal, so a flat on a first
    // floor is in both house sums.
    OwnerFigures floorRun, entrance, floorTotal, houseTotal;
    qint64 floorType = 0, entranceNo = 0;
    Decimal houseArea(0, 4);
    // Blanks the row number and flat for the subtotal line; the next account line inserts them
    // again from its counter, so subtotals don't use up a number.
    auto subtotal = [&](const QString &label, const OwnerFigures &f) {
        v.insert(QStringLiteral("st1"), QString());
        v.insert(QStringLiteral("st2"), QString());
        v.insert(QStringLiteral("st3"), label);
        f.set(v, QString());
        r.showBand(QStringLiteral("DetailData1"));
    };
    // Judges and closes the run by the floorType still stored, so it must be called before the new
    // type is assigned. For types 0 and 2 there is no run, and nothing is printed.
    auto closeFloor = [&] {
        if (!firstFloorType(floorType))
            return;
        subtotal(QStringLiteral("Итого 1 этаж"), floorRun);
        floorTotal.add(floorRun);
        floorRun = OwnerFigures();
    };
    // Prints the stored entranceNo, so the caller may change it only afterwards. Resetting
    // entrance keeps its flats from being counted again in the next one.
    auto closeEntrance = [&] {
        subtotal(QStringLiteral("Всего по ") + QString::number(entranceNo) + QStringLiteral(" подъезду"), entrance);
        houseTotal.add(entrance);
        entrance = OwnerFigures();
    };
    bool any = false;
    walkOwnerHouses(
        r, houseWalkQuery(houseSelectionActive(), house),
        [&](const WalkHouse &h) {
            if (any) { // a second house (all houses asked): close the first
                closeFloor();
                closeEntrance();
            }
            any = true;
            // Starting from the first account's own type and entrance keeps its row from being
            // taken for a change, which would print empty subtotals at the top.
            const AccountRow &first = h.accounts.first();
            floorType = first.integer(QStringLiteral("LS_ETAJNOST_ID"));
            entranceNo = first.integer(QStringLiteral("LS_PD_CIFRA"));
            // Summed from the accounts' own areas, while the totals below use the shares' areas
            // for share contracts, so the two need not be equal.
            houseArea = Decimal(0, 4);
            for (const AccountRow &a : h.accounts)
                houseArea += a.number(QStringLiteral("LS_OP"));
            v.insert(QStringLiteral("OP_D"), moneyText(houseArea));
        },
        [&](const AccountRow &a, int &counter) {
            const qint64 type = a.integer(QStringLiteral("LS_ETAJNOST_ID"));
            // A floor run ends only where the type changes, so it may go on across entrances. It
            // is closed before the entrance, which puts its subtotal line above the entrance's
            // when both change at one account.
            if (type != floorType) {
                closeFloor();
                floorType = type;
            }
            const qint64 no = a.integer(QStringLiteral("LS_PD_CIFRA"));
            if (no != entranceNo) {
                closeEntrance();
                entranceNo = no;
            }
            const QString flat = flatOf(a);
            auto line = [&](const QString &label, const OwnerFigures *f) {
                v.insert(QStringLiteral("st1"), counter);
                v.insert(QStringLiteral("st2"), flat);
                v.insert(QStringLiteral("st3"), label);
                // With no figures the line is printed blank and adds nothing to the subtotals; the
                // old values must be cleared or the previous flat's would show.
                if (f) {
                    f->set(v, QString());
                    entrance.add(*f);
                    if (firstFloorType(type))
                        floorRun.add(*f);
                } else {
                    for (const char *n : {"st4", "st5", "st6", "st7", "st8", "st9"})
                        v.insert(QString::fromLatin1(n), QString());
                }
                r.showBand(QStringLiteral("DetailData1"));
                v.insert(QStringLiteral("st1"), ++counter);
            };
            if (accounts::isShareContract(int(a.integer(QStringLiteral("LS_PRIVAT_ID"))))) {
                const QList<Person> list = shares.value(a.integer(QStringLiteral("LS_NPP")));
                if (list.isEmpty())
                    line(kUnknownOwner, nullptr);
                for (const Person &p : list) {
                    OwnerFigures f;
                    f.area = p.area;
                    f.residents = p.residents;
                    f.present = p.present;
                    // No mark (key 0, or -1 never set) is no second housing.
                    const bool second = p.secondHousing > 0;
                    // Second housing moves the full area of the share into the second column and
                    // empties main, while the surplus is kept: a marked share of 20.00 gives main
                    // 0 and second 20.00.
                    f.main = second ? Decimal(0, 4) : p.main;
                    f.surplus = p.surplus;
                    f.second = second ? p.area : Decimal(0, 4);
                    line(QStringLiteral("Доля ") + p.fraction, &f);
                }
                return;
            }
            OwnerFigures f;
            const bool second = a.integer(QStringLiteral("LS_PRVTORJIL_ID")) > 0;
            f.area = a.number(QStringLiteral("LS_OP"));
            // Residents include those absent, and present leaves them out: 3 and 1 with 1 in
            // LS_KVVIB_ALL give 4 residents and 3 present.
            f.residents = a.integer(QStringLiteral("LS_KPROG_ALL")) + a.integer(QStringLiteral("LS_KVPROG_ALL"));
            f.present = f.residents - a.integer(QStringLiteral("LS_KVVIB_ALL"));
            f.main = second ? Decimal(0, 4) : a.number(QStringLiteral("LS_OSNPL")) + a.number(QStringLiteral("LS_DOPPL"));
            f.surplus = a.number(QStringLiteral("LS_IZLPL"));
            f.second = second ? f.area : Decimal(0, 4);
            line(QString(), &f);
        },
        [&] {
            if (any) {
                // Both closings must come before the totals are inserted, since they add the last
                // run and entrance to floorTotal and houseTotal. The cleared flag keeps
                // startHouse, which runs next, from closing the same house again.
                closeFloor();
                closeEntrance();
                any = false; // the footers of a house close it once
            }
            // Suffix _1 is the first-floor runs, _2 the rest of the house and _3 the whole: with
            // 120.00 of 500.00 on first floors, _2 shows 380.00.
            floorTotal.set(v, QStringLiteral("_1"));
            houseTotal.minus(floorTotal).set(v, QStringLiteral("_2"));
            houseTotal.set(v, QStringLiteral("_3"));
            // Reset here, not in startHouse, so the next house starts from zero; entrance and
            // floorRun were already cleared by their closings.
            floorTotal = houseTotal = OwnerFigures();
        });
}


// The ownership documents of each account, a page per house.
void buildDocuments(report::Report &r)
{
    report::Variables &v = r.variables();
    setOrganisationHeader(v);
    bool first = true;
    walkHouses(houseWalkQuery(houseSelectionActive(), app().ReportHouseId), [&](const WalkHouse &house) {
        // The summary of a house is shown when the next one arrives, and the last one's after the
        // walk. When no house is walked, that summary is the only band shown.
        if (!first) {
            r.showBand(QStringLiteral("ReportSummary1"));
            r.newPage();
        }
        first = false;
        v.insert(QStringLiteral("st1"), 1);
        v.insert(QStringLiteral("adres"), AccountAddressShort(int(house.accounts.first().integer(QStringLiteral("LS_NPP")))));
        r.showBand(QStringLiteral("ReportTitle1"));
        r.showBand(QStringLiteral("MasterData1"));
        int n = 1;
        for (const AccountRow &a : house.accounts) {
            v.insert(QStringLiteral("st1"), n++);
            v.insert(QStringLiteral("st2"), flatOf(a));
            v.insert(QStringLiteral("st3"), a.text(QStringLiteral("LS_ORDER")) + QLatin1Char(' ') + a.text(QStringLiteral("LS_DOGOVOR")));
            r.showBand(QStringLiteral("DetailData1"));
        }
    });
    r.showBand(QStringLiteral("ReportSummary1"));
}

} // namespace

void registerOwnerListKinds()
{
    const QStringList bands{QStringLiteral("ReportTitle1"), QStringLiteral("MasterData1"), QStringLiteral("DetailData1"),
                            QStringLiteral("DetailFooter1"), QStringLiteral("ReportSummary1")};
    // The name serves both as the kind's name and, with ".frf", as its template file. The vars
    // passed must list the variables the builder inserts beyond the header and address:
    // buildOwners, for instance, fills st1 to st5 and sti4 to sti9.
    auto add = [&](const QString &name, const QStringList &vars, std::function<void(report::Report &)> build) {
        KindDescription k;
        k.names = {name};
        k.templates = {name + QStringLiteral(".frf")};
        k.bands = bands;
        k.variables = organisationHeaderVariables() + QStringList{QStringLiteral("adres")} + vars;
        k.build = std::move(build);
        registerKind(k);
    };
    add(QStringLiteral("spisoklssobstveniki"), numbered(QStringLiteral("st"), 1, 5) + numbered(QStringLiteral("sti"), 4, 9),
        buildOwners);
    add(QStringLiteral("spisoklssob_osnprog"), numbered(QStringLiteral("st"), 1, 8) + numbered(QStringLiteral("sti"), 5, 6),
        buildOwnersAndBasis);
    add(QStringLiteral("spisoklssob_ssovmesnprog"),
        numbered(QStringLiteral("st"), 1, 11) + numbered(QStringLiteral("sti"), 6, 10), buildOwnersAndResidents);
    // Names the footer variables OwnerFigures::set fills: st4 to st9 with suffixes _1 to _3, 18 in
    // all, from st4_1 to st9_3. A figure added to set needs its names added here.
    QStringList totals{QStringLiteral("OP_D")};
    for (int n = 4; n <= 9; ++n)
        for (int t = 1; t <= 3; ++t)
            totals << QStringLiteral("st%1_%2").arg(n).arg(t);
    // Described by hand because this template has no DetailFooter1 band and no sti variables,
    // while add gives its kinds the full band list.
    KindDescription k;
    k.names = {QStringLiteral("spisoklsdoc")};
    k.templates = {QStringLiteral("spisoklsdoc.frf")};
    k.bands = {QStringLiteral("ReportTitle1"), QStringLiteral("MasterData1"), QStringLiteral("DetailData1"),
               QStringLiteral("ReportSummary1")};
    k.variables = organisationHeaderVariables() +
                  QStringList{QStringLiteral("adres"), QStringLiteral("st1"), QStringLiteral("st2"), QStringLiteral("st3")};
    k.build = buildDocuments;
    registerKind(k);
    add(QStringLiteral("spisoklssob_podezd"), numbered(QStringLiteral("st"), 1, 9) + totals, buildByEntrance);
}

} // namespace reports
