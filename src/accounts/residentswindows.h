#pragma once
// The residents' list "A_T_GILEC" and card "A_T_GILEC_E", the shares' list
// "A_T_DOLI" and card "A_T_DOLI_E", the residents on a share
// "A_T_JILECDOLI", the rooms "A_T_NUMLS_KOMNAT"/"_E": members of the
// reference-book family with the behaviour of their own in the rule files
// (residents.h, shares.h, rooms.h).
#include "refbooks/bookdescription.h"

namespace accounts {

refbooks::BookDescription residentsBook();
refbooks::BookDescription sharesBook();
refbooks::BookDescription shareResidentsBook();

// Registers the seven windows; called beside registerWindows().
void registerResidentWindows();

} // namespace accounts
