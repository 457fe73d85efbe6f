#pragma once
// The name a row shows for its service. A charge, payment or ledger row names
// its service twice: by the city centre's service bound to it (S_USLUGS,
// through <prefix>_USLUGS_ID) and by the service itself (S_USLUG, through
// <prefix>_USLUG_ID). The centre's name comes first; an office that has not
// bound the centre's names (or a service left unbound) reads the service's
// own name, so that no row shows an empty service.
#include <QString>

namespace servicenames {

// The name shown: the centre's when it has one, else the service's own.
QString shown(const QString &centreName, const QString &ownName);

// The same as a column of a select that joins S_USLUGS and S_USLUG under
// their own names: "coalesce(...) as <alias>".
QString shownColumn(const QString &alias = QStringLiteral("USLUGS_NAME"));

} // namespace servicenames
