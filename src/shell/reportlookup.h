#pragma once
// Finding a report template before a report is loaded: the data folder's
// Report folder, then the program's, then the user is asked for the file.
#include <QString>
#include <memory>

class QWidget;

namespace report {
class Report;
class PreparedReport;
class PreviewWindow;
struct CompactReport;
}

// Our templates are ".rpt" files named as the reports have always named their
// templates; a name given with the old ".frf" ending is looked for as ".rpt".
QString reportTemplateFileName(const QString &name);

// The path of `fileName` in `dbFolder`/Report, else in `programFolder`/Report;
// empty when neither has it. Something standing under the name that is no
// file (a folder) is still the one found, so that its fault is told rather
// than another template silently used.
QString reportTemplatePath(const QString &fileName, const QString &dbFolder, const QString &programFolder);

// What the user is told of a template found in neither Report folder: the
// file and both places looked in.
QString templateNotFoundText(const QString &fileName, const QString &dbFolder, const QString &programFolder);

// The one folder produced files (saved reports, filled documents and forms)
// are written into: ReportSave of the data folder, never the program's, which
// the user may not be able to write. Empty when there is no data folder.
QString reportSaveFolder(const QString &dbFolder);

// Sets app().ReportFileName and app().ReportFilePath. When neither Report
// folder has the file, says "Неудается найти файл отчета, укажите его
// самостоятельно." and offers a file dialog for exactly that file name;
// returns false when the user cancels it (the command then just ends).
bool FindReportTemplate(const QString &name, QWidget *parent = nullptr);

// FindReportTemplate and loading the file into `report`. A template that
// cannot be read is told (file and line) and false returned: nothing prints.
bool loadReportTemplate(report::Report &report, const QString &name, QWidget *parent = nullptr);

// Shows a prepared report in a preview of its own (not modal) whose save and
// export dialogs open in ReportSave of the data folder. `parent` keeps the
// preview usable while `parent` is a modal window.
report::PreviewWindow *showReportPreview(std::shared_ptr<report::PreparedReport> prepared,
                                         QWidget *parent = nullptr);
// The same for compact pages, which may still be coming.
report::PreviewWindow *showReportPreview(std::shared_ptr<const report::CompactReport> pages,
                                         QWidget *parent = nullptr);
