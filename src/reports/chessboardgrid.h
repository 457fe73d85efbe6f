#pragma once
// "Новая шахматка": a grid of the charges database with one row per account
// and period and one column per charged service code, each cell the charge
// of the account's own slice for that code and period.
#include "platform/fbdb.h"

#include <QList>
#include <QString>

namespace reports {

struct ChessboardColumn {
    QString field;   // "QNT00000" and the column's number
    QString caption; // the service's name
    int code = 0;    // the city subsidy centre's service code
};

struct ChessboardQuery {
    QList<ChessboardColumn> columns;
    QString sql;
    QList<fb::Value> params;
};

// The range as year × 12 + month, both included. With `userId` >= 0 only
// the accounts of that user's report account list count. Columns: one per
// code charged in the range (code order) that has a service, numbered from
// 1; the first service row of a code gives its caption. The query reads
// "ls_nomls" and the columns' fields; a cell sums KOPLATE_NACHFULL of the
// account's own slice (share, certificate and rate-recalculation keys below
// 1), NULL where there is none. Rows by account number, then period.
ChessboardQuery chessboardQuery(fb::Database &main, fb::Database &charges, int fromIndex, int toIndex, int userId);

// The menu command: the range dialog, the variables "otbor" and "period",
// the grid window "AFormcxGridNach" rebuilt and shown modally.
void runNewChessboard();

} // namespace reports
