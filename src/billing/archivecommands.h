#pragma once
// The administrator's commands that reach beyond the main database: the
// house-meter data of every month archive ("N147") and the indexes switched
// on again in both databases ("N126").
#include <QString>
#include <functional>

namespace fb {
class Database;
}
namespace dblist {
struct ConnectionTarget;
}

namespace billing {

inline const QString kNoArchivesFound = QStringLiteral("Архивные базы не найдены.");

// For every month archive from January 2000 to December 2050, in that order,
// that lies in `dbFolder`: the calculation connection `calc` is pointed at it
// and RASHET_ZAPOLNEN_DOM_SH runs for every house, the archive's houses in
// one transaction. However it ends, `calc` is pointed back at `calcName` and
// opened again. Returns the number of archives done. `beforeArchive` (tests)
// runs with each archive's file name once it is open, inside its transaction.
int fillArchiveHouseMeters(fb::Database &calc, const QString &calcName, const dblist::ConnectionTarget &target,
                           const QString &dbFolder,
                           const std::function<void(const QString &fileName)> &beforeArchive = {});

// The text "N147" ends with.
QString archiveHouseMetersDone(int archives);

// Registers "N147" and "N126".
void registerArchiveCommands();

} // namespace billing
