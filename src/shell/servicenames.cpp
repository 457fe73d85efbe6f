/*
 * Chooses the name shown for a service, in memory and in SQL alike, treating a blank centre name
 * as missing.
 */
#include "servicenames.h"

namespace servicenames {

QString shown(const QString &centreName, const QString &ownName)
{
    const QString centre = centreName.trimmed();
    return centre.isEmpty() ? ownName.trimmed() : centre;
}

QString shownColumn(const QString &alias)
{
    // nullif turns a blank name into null, which coalesce then passes over.
    return QStringLiteral("coalesce(nullif(trim(S_USLUGS.USLUGS_NAME), ''), trim(S_USLUG.USLUG_NAME)) as ") + alias;
}

} // namespace servicenames
