#pragma once
// The due slices of the spreading editors and the keys their documents store.
//
// The slice list of an editor (accounts::spreadSlices) holds the ledger's
// keys: "весь л/с" (-1, -1, -1), "только л/с без долей" (share 1), a share
// (its DOLI_NPP), a certificate, a rate recalculation. A document and its
// lines store the share as the readers of the ledger take it: -1 the whole
// account, 0 the account without its shares (every reader takes a share key
// of 0 or below as no share), else the share's key; 1 is never stored, and
// no share ever gets the key 1. Certificate and rate recalculation are -1
// when none. These functions are the one place that maps between the two.
#include "accounts/amountsdue.h"
#include "payments/spread.h"

namespace payments {

struct StoredSlice {
    int share = -1;
    int certificate = -1;
    int rate = -1;
    friend bool operator==(const StoredSlice &, const StoredSlice &) = default;
};

// What a document spread over `choice` stores.
StoredSlice storedSlice(const accounts::DueSlice &choice);
// What a line spread over an amounts-due row of `row` stores.
StoredSlice storedSliceOfRow(const RowSlice &row);
// The item of `choices` a stored document reopens on: the slice it was
// spread over; -1 when the account no longer has it.
int choiceIndex(const QList<accounts::DueSlice> &choices, const StoredSlice &stored);
// Whether the ledger counts a line stored with `line` in the closing
// balance of an amounts-due row of `row` (same service assumed).
bool lineCountsInRow(const StoredSlice &line, const RowSlice &row);

// The conditions on T_KOPLATE that select the rows of a slice: the rows of
// `choice` (its keys below 1 ask for the column below 1), or with `allShares`
// every share row and the rows of the account without its shares. Values
// are appended to `params` in order.
QString sliceCondition(const accounts::DueSlice &choice, bool allShares, QList<int> *params);

} // namespace payments
