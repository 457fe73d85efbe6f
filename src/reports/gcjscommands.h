#pragma once
// The commands of "Отчеты > Отчеты для ГЦЖС Москвы" that print what the
// consumer export and the list of benefit holders leave:
//   "NPotrKU" "Сведения о потребителе (плательщике) жилищно-коммунальных и прочих услуг"
//   "N8"      "Сведения о гражданах, имеющих право на льготы"
#include "shell/lossexportstate.h"

#include <QList>
#include <QString>

namespace fb {
class Database;
}

namespace gcjs {

// One run of the consumer command: a district (key, name, centre code) or
// the houses without one (key -1, empty name, centre code 0).
struct DistrictRun {
    int raionNpp = -1;
    QString name;
    int kodGcjs = 0;
};

// The districts of the houses of every account, each once by name; the
// houses without a district make their own row (first).
QList<DistrictRun> districtRuns(fb::Database &db);

// The benefits of residents as the list of holders prints them: one entry
// per benefit, by flat number, street, house, building, structure and the
// benefit's user code; only the current user's report account list when
// `selectionId` is not 0.
void fillBenefitHolders(fb::Database &db, int selectionId, int userId, BenefitHolderArrays &out);

void runConsumerCommand();
void runBenefitHoldersCommand();

// Registers "NPotrKU" and "N8".
void registerGcjsCommands();

} // namespace gcjs
