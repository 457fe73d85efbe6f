/*
 * Finds the template file of a report, loads it, and opens report previews. loadReportTemplate
 * calls FindReportTemplate, which leaves the name and path in app(), and then loads from that
 * path, so the search has to come first. The data folder is searched before the program folder,
 * and a file picked by the user is the last resort. Previews are given a save folder derived from
 * the data folder.
 */
#include "reportlookup.h"

#include "appcontext.h"
#include "mainform.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "platform/reportengine.h"
#include "platform/reportpreview.h"

#include <QDir>
#include <QFileInfo>

QString reportTemplateFileName(const QString &name)
{
    // The four characters cut are the old ending, so "RichLines.FRF" becomes "RichLines.rpt"; a
    // name with another ending passes unchanged.
    if (name.endsWith(QLatin1String(".frf"), Qt::CaseInsensitive))
        return name.left(name.size() - 4) + QStringLiteral(".rpt");
    return name;
}

QString reportTemplatePath(const QString &fileName, const QString &dbFolder, const QString &programFolder)
{
    for (const QString &root : {dbFolder, programFolder}) {
        // An empty root would make QDir mean the current directory, and a template lying there by
        // chance would be found.
        if (root.isEmpty())
            continue;
        const QString path = QDir(root).filePath(QStringLiteral("Report/") + fileName);
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

QString templateNotFoundText(const QString &fileName, const QString &dbFolder, const QString &programFolder)
{
    QStringList places;
    for (const QString &root : {dbFolder, programFolder})
        if (!root.isEmpty())
            places << QDir::toNativeSeparators(QDir(root).filePath(QStringLiteral("Report/") + fileName));
    // One folder serving as both data and program folder is named once.
    places.removeDuplicates();
    return QStringLiteral("Не найден шаблон %1.\nИскали: %2.").arg(fileName, places.join(QStringLiteral(", ")));
}

QString reportSaveFolder(const QString &dbFolder)
{
    if (dbFolder.isEmpty())
        return QString();
    return QDir(dbFolder).filePath(QStringLiteral("ReportSave"));
}

bool FindReportTemplate(const QString &name, QWidget *parent)
{
    AppContext &a = app();
    const QString fileName = reportTemplateFileName(name);
    a.ReportFileName = fileName;
    a.ReportFilePath = reportTemplatePath(fileName, a.DbFolder, a.ProgramFolder);
    if (!a.ReportFilePath.isEmpty())
        return true;
    msg::show(QStringLiteral("Орвета:Кверант"),
              QStringLiteral("Неудается найти файл отчета, укажите его самостоятельно."), msg::Icon::Warning,
              int(msg::Button::Ok), parent);
    filechoice::Request r;
    r.mode = filechoice::Request::Open;
    r.folder = a.ProgramFolder;
    r.filter = QStringLiteral("Файл отчета (") + fileName + ')';
    r.title = QStringLiteral("Файл отчета: ") + fileName;
    const QString chosen = filechoice::choose(r, parent);
    if (chosen.isEmpty())
        return false;
    // The chosen path is taken as it is; ReportFileName keeps the name that was looked for, even
    // if the user picks a file named otherwise.
    a.ReportFilePath = chosen;
    return true;
}

bool loadReportTemplate(report::Report &rep, const QString &name, QWidget *parent)
{
    if (!FindReportTemplate(name, parent))
        return false;
    try {
        rep.loadTemplate(app().ReportFilePath);
    } catch (const report::TemplateError &e) {
        msg::error(e.message());
        return false;
    }
    return true;
}

namespace {
report::PreviewWindow *withSaveFolder(report::PreviewWindow *w)
{
    if (const QString save = reportSaveFolder(app().DbFolder); !save.isEmpty()) {
        // mkpath also creates missing parents and accepts a folder that is there already. With no
        // data folder this is skipped and the window keeps its own default.
        QDir().mkpath(save);
        w->defaultFolder = save;
    }
    return w;
}
} // namespace

report::PreviewWindow *showReportPreview(std::shared_ptr<report::PreparedReport> prepared, QWidget *parent)
{
    if (!parent)
        parent = mainForm();
    return withSaveFolder(report::showPreview(std::move(prepared), QString(), parent));
}

report::PreviewWindow *showReportPreview(std::shared_ptr<const report::CompactReport> pages, QWidget *parent)
{
    if (!parent)
        parent = mainForm();
    return withSaveFolder(report::showPreview(std::move(pages), QString(), parent));
}
