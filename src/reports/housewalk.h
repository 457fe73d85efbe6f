#pragma once
// The walk over houses that the summaries and lists by house share: one query
// of the accounts (with their house's columns and the names of their
// characteristics), narrowed to the current user's report account list when
// a selection was chosen and to one house when ReportHouseId names one, in
// house order (street key, house number and letter, building, structure)
// and flat order; the rows are handed over a house at a time. A house
// without listed accounts is never handed over.
#include "platform/decimal.h"
#include "platform/fbdb.h"
#include "selections/selectionsql.h"
#include "shell/addresstexts.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

namespace report {
class Variables;
}

namespace reports {

// One account row of the walk, its values by column name (upper case, as
// the query names them).
class AccountRow {
public:
    AccountRow(const QVector<fb::Value> *values, const QHash<QString, int> *index) : m_values(values), m_index(index) {}
    fb::Value value(const QString &column) const;
    bool has(const QString &column) const { return m_index->contains(column); }
    qint64 integer(const QString &column) const { return value(column).toInt(); }
    QString text(const QString &column) const { return value(column).toString(); }
    // A numeric column exactly, scale 4 (0 for NULL).
    Decimal number(const QString &column) const;

private:
    const QVector<fb::Value> *m_values;
    const QHash<QString, int> *m_index;
};

// A house as the walk hands it over.
struct WalkHouse {
    int key = 0;              // ADRES_NPP; 0 for accounts without a house
    AddressParts address;     // no flat
    QString text;             // the house's address line (houseAddressText)
    QList<AccountRow> accounts;
};

// The walk's query: the account columns (T_LS.*), the house's own columns
// (ADRES_*) and the names and user codes of the account's characteristics
// (TIPKW_ID, FORMASOBSTV_ID, PRVTORJIL_ID, SDELKA_ID, ... and *_NAME), the
// house's wall and roof materials (MATERIAL_NAME, MATERIAL_NAMEKR), the
// street name. `condition` (without "where") narrows the rows; `selection`
// joins the current user's list; `house` > 0 keeps one house. Ordered by
// house, then `order` (the flat by default).
selections::SqlPart houseWalkQuery(bool selection, int house, const selections::SqlPart &condition = {},
                                   const QString &order = QStringLiteral("LS_KW_CIFRA, LS_KW_BUKVA, LS_NPP"));

// Runs the query on the main database and calls `onHouse` once per house
// with its accounts, in query order.
void walkHouses(const selections::SqlPart &query, const std::function<void(const WalkHouse &)> &onHouse);

// The selection switch of the house kinds: OTBOR_ID of "ASvodKoplateVibor1"
// (or of "AViborField" for the account and resident report) is not 0.
bool houseSelectionActive(const QString &dialogName = QStringLiteral("ASvodKoplateVibor1"));

} // namespace reports
