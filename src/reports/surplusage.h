#pragma once
// "Отчет по признаку излишек по возрасту жильцов": current residents whose
// surplus-area mark still says "child" although they reached the mark's age
// limit in the current billing month. Reads only.
#include <QDate>
#include <QStringList>
#include <functional>

namespace fb {
class Database;
}

namespace reports {

// The first day of the current billing month (T_GLOBAL_SETTINGS).
QDate surplusCheckDate(fb::Database &db);
// The lines of the residents not in the archive whose mark is 3 (a child
// under 16) or 4 (an orphan under 18) and who reached 16 or 18 on
// `checkDate` by years and months; a resident without a birth date is always
// listed. `progress(done, total)` is called once before the walk and after
// each resident.
QStringList surplusAgeLines(fb::Database &db, const QDate &checkDate,
                            const std::function<void(int done, int total)> &progress = {});
// The command: the walk under the progress window, then the message and the
// log window when anything was found; nothing at all otherwise.
void SurplusAgeCheck();

} // namespace reports
