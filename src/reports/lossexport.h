#pragma once
// The monthly benefit-loss export for the city subsidy centre (and, for the
// antenna and radio providers, the same build over their one service): what
// the benefits of every holder cost per service, as a file of fixed-width
// records in code page 866, its error and warning files, for the antenna
// provider a FoxPro table, and the report data of the printed reports.
//
// Every file is written under a temporary name and renamed when the run is
// complete; a run that fails leaves no file under a final name and removes
// its run folder.
#include "reports/exportfiles.h"
#include "reports/lossrecords.h"

#include <QDate>
#include "platform/reportvariables.h"
#include <QString>
#include <QStringList>
#include <functional>

struct LossExportArgs {
    enum Recipient { Centre = 0, Antenna = 1, Radio = 2 };
    enum DistrictScope { AllDistricts, OneDistrict, WithoutDistrict };
    Recipient recipient = Centre;
    bool byResidents = false;
    QString contractNo;
    DistrictScope district = AllDistricts;
    int raionId = 0;          // RAION_NPP for OneDistrict
    bool includeRent = true;  // false leaves out the rent (service code 1)
    int selectionId = 0;      // not 0: only the current user's report account list
};

struct LossExportResult {
    bool written = false;     // the files stand under their final names
    QString runFolder;
    QString textPath, errorPath, warningPath, dbfPath;
    int holders = 0, benefits = 0, services = 0, dbfRows = 0;
    int errorLines = 0;       // lines of the error file
    Decimal total, dbfTotal;
};

// The whole run with its messages, wait window and questions. Query errors
// reach the caller after the run's files are removed.
LossExportResult BuildLossExport(const LossExportArgs &args);

// The correction of one recalculated month: the same holders, benefits,
// records and checks over the take-back and new rows of T_LGPOTERIFULLPER
// for that month (all benefits, archived ones too; never the centre codes 8,
// 9, 10), with a signed correction in each service record and the trailer.
struct LossCorrectionArgs : LossExportArgs {
    int correctedMonth = 1; // 1..12, as LGPOTERIFULLPER_MONTH_A stores it
    int correctedYear = 0;
};

// Builds the correction under the wait window and leaves its records, error
// lines and warning lines in app().lossExport's three lists (new for every
// build; the error and warning numbers go on from the counters) for the
// caller to write; writes no file. Sets "gcjs_kz" and "gcjs_summa"; with no
// service record says "Нет записей по корректировке льгот." and sets
// ReportKind "nopoterilgot_korr".
LossExportResult BuildLossCorrectionExport(const LossCorrectionArgs &args);

namespace lossexport {

// What a run reads and fills besides its arguments.
struct RunContext {
    fb::Database &db;
    LossExportState &state;
    report::Variables &vars;
    QString dbFolder;
    int userId = -1;
    std::function<void()> rowsRead;                     // the rows are read
    std::function<void(int done, int total)> progress;  // after each holder
};

// The run without windows: reads the rows, writes the files under their
// final names (or nothing, raising RunError or the query's error), fills the
// report data and the report variables. BuildLossExport adds the wait
// window, the cursor and the end-of-run messages.
LossExportResult writeRun(const LossExportArgs &args, const RunContext &ctx);

// A file of a run folder: its name inside the folder (a subfolder may lead
// it), its lines, and whether they go in code page 866 (else 1251); every
// line ends in CR LF.
struct FolderFile {
    QString name;
    QStringList lines;
    bool oem = false;
};

// Writes the files `filesFor(n)` into a new folder "<D><M><YYYY>_<n>" of
// `day` under `parent` (the first free n from 0 to `lastNumber`), each under
// a temporary name first and all renamed once complete. Returns the folder;
// `paths` gets the files' final paths in order. A failure raises RunError
// naming the folder or the file and leaves neither the folder nor any file
// under a final name; a folder of a run killed midway goes on the next call.
QString writeRunFolder(const QString &parent, const QDate &day, int lastNumber,
                       const std::function<QList<FolderFile>(int n)> &filesFor, QStringList *paths);

// Asks `question`; on a yes, copies the finished file `path` whole to the
// place the user chooses (RunError names a target that could not be written).
void offerCopy(const QString &question, const QString &path);

// The correction build without windows (BuildLossCorrectionExport adds them).
LossExportResult buildCorrection(const LossCorrectionArgs &args, const RunContext &ctx);

// The stem of the files: "<contract>_<MM><YY>".
QString fileStem(const QString &contractNo, int month1to12, int year);

// The clock of the runs (the run folder, the table's dates); tests set it.
void setClock(const std::function<QDate()> &today);
QDate today();


} // namespace lossexport
