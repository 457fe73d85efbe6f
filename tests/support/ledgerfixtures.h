#pragma once
// Fixture bodies for the ledger selectables of the main database. Each
// selectable named is given a table FX_<name> with the columns FIX_NOMLS
// (account), FIX_ORD (order of the rows) and the procedure's own output
// columns; the procedure then returns that table's rows of the account asked
// for, in FIX_ORD order. A test fills the table with the rows the server would
// return. The rows of NACH_OPLAT_USL_ONELS are also what RASHET_LINES returns
// for the whole account (the full recalculation's ledger reads them there),
// their NULL amounts as 0.
#include "platform/fbdb.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace testsupport {

// The ledger selectables: the five line procedures, the payments and the penalties.
QStringList ledgerSelectables();

// Gives each of `procedures` (all ledger selectables when empty) a fixture body.
void installLedgerFixtures(fb::Database &main, const QStringList &procedures = {});

// Adds one row that `procedure` returns for `account`; the columns not given stay NULL.
// A line's service and supplier names go into the books under the line's
// keys (a supplier named without a key gets one), as the server's lines
// take them from there.
void addLedgerRow(fb::Database &main, const QString &procedure, int account, int order,
                  const QMap<QString, fb::Value> &columns);

// The fixture table of a procedure.
QString fixtureTable(const QString &procedure);

} // namespace testsupport
