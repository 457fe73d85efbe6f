#pragma once
// Rooms of an account (T_NUMLS_KOMNAT). A room's write or delete and the
// recount of the account's number of rooms (LS_KOMLS, which the account's
// consistency check compares with its rows of rooms) are one transaction.
#include "accounts/accountrecord.h"

#include <QStringList>
#include <functional>

namespace accounts {

// The seven written columns in the order T_NUMLS_KOMNAT_I takes them.
const QStringList &roomColumns();
// Returns the room's key (npp -1: a new room). The room's kind is held until
// the commit; one another user deleted throws usage::HoldRefused.
int writeRoom(fb::Database &main, const Card &values, int npp, const std::function<void()> &midway = {});
void deleteRoom(fb::Database &main, int npp, const std::function<void()> &midway = {});

} // namespace accounts
