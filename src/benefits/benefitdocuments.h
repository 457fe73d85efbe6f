#pragma once
// The kinds of document bound to benefits:
// - T_LG_DOCLGS, the documents a benefit of the book requires ("A_T_DOCLGS",
//   "Документы необходимые для льготы"), docked in the benefit's editor;
// - T_DOCLG, the documents presented for a person's benefit ("A_T_DOCLG",
//   "Документы на льготы"), docked on the person's benefit page that its
//   hosts keep hidden; the list works whenever a host shows it.
#include "refbooks/bookdescription.h"

namespace benefits {

refbooks::BookDescription requiredDocumentsBook();
refbooks::BookDescription presentedDocumentsBook();

} // namespace benefits
