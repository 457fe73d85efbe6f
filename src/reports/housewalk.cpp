/*
 * Builds and runs the one query behind the reports grouped by house. houseWalkQuery assembles the
 * SQL text with its positional parameters, and walkHouses executes it and cuts the ordered rows
 * into houses wherever the house key changes. Each group reaches the callback as a WalkHouse whose
 * AccountRow items only point into the row buffer and column index of the running walk. The
 * grouping therefore depends on the query sorting by house first, and the rows are valid only
 * inside the callback.
 */
#include "reports/housewalk.h"

#include "platform/accountfields.h"
#include "reports/frame.h"
#include "selections/reportdialog.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

namespace reports {

using selections::SqlPart;

fb::Value AccountRow::value(const QString &column) const
{
    // The lookup is exact, so callers pass names in upper case, as walkHouses indexes them; a name
    // the query does not select throws instead of reading as NULL.
    const int i = m_index->value(column, -1);
    if (i < 0)
        throw std::runtime_error(("the house walk has no column " + column).toStdString());
    return m_values->at(i);
}

Decimal AccountRow::number(const QString &column) const
{
    const fb::Value v = value(column);
    return v.isNull() ? Decimal(0, 4) : v.toDecimal(4);
}

namespace {

// The books of the account's card lookups, whose name and user code the
// kinds read, joined on the account's key column (LS_<BOOK>_ID): a lookup
// added to the account's declaration is joined here too.
QStringList cardLookupStems()
{
    QStringList out;
    for (const accountfields::Field &f : accountfields::all())
        if (!f.bookStem.isEmpty())
            out << f.bookStem;
    return out;
}

// Ends with the house key ADRES_NPP, so two houses with equal address parts still come out as
// separate unbroken runs of rows.
const QString kHouseOrder = QStringLiteral(
    "ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, "
    "ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA, ADRES_NPP");

} // namespace

SqlPart houseWalkQuery(bool selection, int house, const SqlPart &condition, const QString &order)
{
    SqlPart q;
    q.sql = QStringLiteral(" select T_LS.*, T_ADRES.*, STREET_NAME, "
                           "S_MATERIAL1.MATERIAL_NAME as MATERIAL_NAME, S_MATERIAL2.MATERIAL_NAME as MATERIAL_NAMEKR");
    const QStringList books = cardLookupStems();
    for (const QString &b : books)
        q.sql += QStringLiteral(", S_%1.%1_ID, S_%1.%1_NAME").arg(b);
    q.sql += QStringLiteral(" from T_LS "
                            " left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) "
                            " left join S_STREET on (ADRES_STREET_ID=STREET_NPP) "
                            " left join S_MATERIAL S_MATERIAL1 on (ADRES_MATERIAL_ID=S_MATERIAL1.MATERIAL_NPP) "
                            " left join S_MATERIAL S_MATERIAL2 on (ADRES_MATERIALKR_ID=S_MATERIAL2.MATERIAL_NPP) ");
    for (const QString &b : books)
        q.sql += QLatin1Char(' ') + accountfields::bookJoin(b) + QLatin1Char(' ');
    if (selection) {
        // The join stands before the where clause in the text, so its parameters must be appended
        // before those of the house and the condition: binding goes by position.
        const SqlPart j = accountJoin(QStringLiteral("LS_NPP"));
        q.sql += j.sql;
        q.params += j.params;
    }
    QStringList where;
    if (house > 0) {
        where << QStringLiteral("(LS_ADRES_ID = ?)");
        q.params << house;
    }
    // The brackets keep an "or" inside the caller's condition from escaping the house filter,
    // which is joined to it with "and".
    if (!condition.sql.trimmed().isEmpty()) {
        where << QStringLiteral("(") + condition.sql + QStringLiteral(")");
        q.params += condition.params;
    }
    if (!where.isEmpty())
        q.sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    q.sql += QStringLiteral(" order by ") + kHouseOrder;
    if (!order.isEmpty())
        q.sql += QStringLiteral(", ") + order;
    return q;
}

namespace {

AddressParts houseParts(const AccountRow &r)
{
    AddressParts a;
    a.street = r.text(QStringLiteral("STREET_NAME"));
    a.domCifra = int(r.integer(QStringLiteral("ADRES_DOM_CIFRA")));
    a.domBukva = r.text(QStringLiteral("ADRES_DOM_BUKVA"));
    a.kvartalCifra = int(r.integer(QStringLiteral("ADRES_KVARTAL_CIFRA")));
    a.kvartalBukva = r.text(QStringLiteral("ADRES_KVARTAL_BUKVA"));
    a.korpusCifra = int(r.integer(QStringLiteral("ADRES_KORPUS_CIFRA")));
    a.korpusBukva = r.text(QStringLiteral("ADRES_KORPUS_BUKVA"));
    a.stroenCifra = int(r.integer(QStringLiteral("ADRES_STROEN_CIFRA")));
    a.stroenBukva = r.text(QStringLiteral("ADRES_STROEN_BUKVA"));
    return a;
}

} // namespace

void walkHouses(const SqlPart &query, const std::function<void(const WalkHouse &)> &onHouse)
{
    fb::Database &db = app().IBDatabase1;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(query.sql);
    for (int i = 0; i < query.params.size(); ++i)
        q.setParam(i, query.params[i]);

    QHash<QString, int> index;
    QList<QVector<fb::Value>> rows; // the current house's rows
    WalkHouse house;
    bool open = false;
    int adresColumn = -1;
    auto flush = [&] {
        if (!open)
            return;
        // The row views are made only once the house is complete, because appending to rows may
        // move its elements and leave earlier pointers dangling. Clearing rows after the callback
        // ends the life of these views.
        house.accounts.clear();
        house.accounts.reserve(rows.size());
        for (const QVector<fb::Value> &v : rows)
            house.accounts.append(AccountRow(&v, &index));
        const AccountRow first = house.accounts.first();
        house.address = houseParts(first);
        house.text = houseAddressText(house.address).trimmed();
        onHouse(house);
        rows.clear();
        open = false;
    };
    q.openEach([&](const QVector<fb::Value> &row) {
        if (index.isEmpty()) {
            const auto &cols = q.columns();
            // When the query selects a name twice, the first column with it wins.
            for (int i = 0; i < cols.size(); ++i)
                if (!index.contains(cols[i].name.toUpper()))
                    index.insert(cols[i].name.toUpper(), i);
            adresColumn = index.value(QStringLiteral("ADRES_NPP"), -1);
        }
        const fb::Value k = adresColumn >= 0 ? row.at(adresColumn) : fb::Value();
        // The left join gives NULL for an account without a house; such accounts are gathered
        // under key 0.
        const int key = k.isNull() ? 0 : int(k.toInt());
        if (open && key != house.key)
            flush();
        if (!open) {
            open = true;
            house = WalkHouse();
            house.key = key;
        }
        rows.append(row);
    });
    // The last house has no key change after it to close it. Without rows flush returns at once
    // and onHouse is not called.
    flush();
    tr.commit();
}

bool houseSelectionActive(const QString &dialogName)
{
    if (!windows::isRegistered(dialogName))
        return false;
    auto *d = windows::instanceAs<selections::ReportDialog>(dialogName);
    return d && d->otborId() != 0;
}

} // namespace reports
