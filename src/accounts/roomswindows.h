#pragma once
// The rooms' list "A_T_NUMLS_KOMNAT" and card "A_T_NUMLS_KOMNAT_E": members
// of the reference-book family whose write and delete also recount the
// account's number of rooms.
#include "refbooks/bookdescription.h"

namespace accounts {

refbooks::BookDescription roomsBook();

} // namespace accounts
