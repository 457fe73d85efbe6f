/*
 * Turns a form's template and a list of mark steps into a numbered copy on disk and opens it.
 * checkTemplate is meant to run before a form's dialogs; writeFormCopy loads the template again,
 * applies the steps in memory and writes the result once, and writeForm adds the closing message
 * and the opening. Failures are shown to the user where they are found and reach the caller as
 * false or an empty path. The date used for naming copies is process-wide state that TodayOverride
 * replaces for its lifetime.
 */
#include "formfiles.h"

#include "platform/messages.h"
#include "platform/office.h"
#include "platform/rtftemplate.h"
#include "shell/appcontext.h"
#include "shell/reportlookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace passport {

namespace {

// An invalid date, the initial state, means that no override is set and today() asks the system
// clock.
QDate g_today;

enum class TemplateState { Missing, Ok, Unreadable, NotRtf };

// The template as every template is found: the data folder's Report, else
// the program's.
QString templatePath(const FormFile &form, const Folders &folders)
{
    return reportTemplatePath(form.templateName, folders.dataFolder, folders.programFolder);
}

// Reads and tests the file; doc may be null when only the state is wanted, as in checkTemplate.
// The document is filled only when the result is Ok.
TemplateState loadTemplate(const QString &path, rtf::Document *doc)
{
    // Something that exists but is not a regular file, such as a folder with the template's name,
    // counts as unreadable rather than missing.
    if (!QFileInfo(path).isFile())
        return QFileInfo::exists(path) ? TemplateState::Unreadable : TemplateState::Missing;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return TemplateState::Unreadable;
    const QByteArray data = f.readAll();
    // readAll() returns whatever it got before an error, so the error state must be checked or a
    // truncated template could pass as whole.
    if (f.error() != QFileDevice::NoError)
        return TemplateState::Unreadable;
    // Blanks and line breaks before the RTF header are tolerated for this test only; the document
    // receives the bytes unchanged.
    if (!data.trimmed().startsWith("{\\rtf"))
        return TemplateState::NotRtf;
    if (doc)
        doc->setData(data);
    return TemplateState::Ok;
}

// Shows what is wrong with a template that is there; false then.
bool reportTemplate(TemplateState state, const QString &path, QWidget *parent)
{
    const QString name = QDir::toNativeSeparators(path);
    if (state == TemplateState::Unreadable) {
        msg::show(QStringLiteral("Внимание"), QStringLiteral("Не удалось прочитать шаблон документа ") + name,
                  msg::Icon::Error, int(msg::Button::Ok), parent);
        return false;
    }
    if (state == TemplateState::NotRtf) {
        msg::show(QStringLiteral("Внимание"), QStringLiteral("Шаблон документа ") + name
                      + QStringLiteral(" не является файлом RTF"),
                  msg::Icon::Error, int(msg::Button::Ok), parent);
        return false;
    }
    // Missing also ends up here and returns true, so callers must handle that state before
    // calling.
    return true;
}

void cannotCreate(QWidget *parent)
{
    msg::show(QStringLiteral("Внимание"), QString::fromUtf8(kCannotCreateText), msg::Icon::Error,
              int(msg::Button::Ok), parent);
}

// A template in neither Report folder: the message names both places.
void noTemplate(const FormFile &form, const Folders &folders, QWidget *parent)
{
    msg::show(QStringLiteral("Внимание"),
              QString::fromUtf8(kCannotCreateText) + QLatin1Char('\n')
                  + templateNotFoundText(form.templateName, folders.dataFolder, folders.programFolder),
              msg::Icon::Error, int(msg::Button::Ok), parent);
}

} // namespace

// The marks decide the number of steps. A list of values that is shorter yields empty texts for
// the rest, which removes those marks; surplus values are ignored.
void addSteps(MarkSteps &steps, const QStringList &marks, const QStringList &values)
{
    for (int i = 0; i < marks.size(); ++i)
        steps.push_back({marks[i], values.value(i)});
}

Folders currentFolders()
{
    return {app().DbFolder, app().ProgramFolder};
}

QDate today()
{
    return g_today.isValid() ? g_today : QDate::currentDate();
}

// Remembers the day in force before it, so nested overrides restore correctly as long as they are
// destroyed in reverse order, as scoped objects are.
TodayOverride::TodayOverride(const QDate &day) : m_previous(g_today)
{
    g_today = day;
}

TodayOverride::~TodayOverride()
{
    g_today = m_previous;
}

void applySteps(rtf::Document &doc, const MarkSteps &steps)
{
    // Going back to the start frees the steps from the order of marks in the template. One step
    // replaces one occurrence, so a mark that appears twice needs two steps.
    for (const MarkStep &s : steps) {
        doc.goToStart();
        doc.replaceNext(s.mark, s.value);
    }
    doc.goToStart();
}

bool checkTemplate(const FormFile &form, const Folders &folders, QWidget *parent)
{
    const QString path = templatePath(form, folders);
    const TemplateState state = path.isEmpty() ? TemplateState::Missing : loadTemplate(path, nullptr);
    if (state == TemplateState::Missing) {
        noTemplate(form, folders, parent);
        return false;
    }
    return reportTemplate(state, path, parent);
}

// Repeats the checks of checkTemplate because the file may have changed while dialogs were open.
// Nothing is written until the steps are applied.
QString writeFormCopy(const FormFile &form, const MarkSteps &steps, bool clearMarksLeft, const Folders &folders,
                      QWidget *parent)
{
    const QString path = templatePath(form, folders);
    rtf::Document doc;
    const TemplateState state = path.isEmpty() ? TemplateState::Missing : loadTemplate(path, &doc);
    if (state == TemplateState::Missing) {
        noTemplate(form, folders, parent);
        return QString();
    }
    if (!reportTemplate(state, path, parent))
        return QString();
    applySteps(doc, steps);
    // Must follow the steps: clearing first would remove the marks they look for.
    if (clearMarksLeft)
        doc.clearMarks();
    // The copy goes only where the user's files go, whichever folder the
    // template came from: the program's folder may not be the user's to write.
    const QString save = reportSaveFolder(folders.dataFolder);
    // No save folder and a failed write both leave the path empty, so one message below covers the
    // two cases.
    const QString copy = save.isEmpty() ? QString() : rtf::writeNumbered(doc.data(), save, form.stem, today());
    if (copy.isEmpty())
        cannotCreate(parent);
    return copy;
}

void finishForm(const QString &copyPath, QWidget *parent)
{
    msg::show(QString::fromUtf8(kFinishedCaption), QString::fromUtf8(kFinishedText), msg::Icon::Information,
              int(msg::Button::Ok), parent);
    // Where nothing on this computer opens the document, the user is told
    // where it was written rather than left looking for it.
    office::openDocumentOrTell(copyPath, parent);
}

QString writeForm(const FormFile &form, const MarkSteps &steps, bool clearMarksLeft, const Folders &folders,
                  QWidget *parent)
{
    const QString copy = writeFormCopy(form, steps, clearMarksLeft, folders, parent);
    if (!copy.isEmpty())
        finishForm(copy, parent);
    return copy;
}

const QList<BlankForm> &blankForms()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<BlankForm> forms = [] {
        // One stem gives both file names: "forma1" becomes the template "forma1.rtf" and the stem
        // of its copies. Captions are Cyrillic and need UTF-8, while object names and stems are
        // plain Latin.
        auto f = [](const char *name, const char *caption, const char *stem) {
            const QString s = QString::fromLatin1(stem);
            return BlankForm{QString::fromLatin1(name), QString::fromUtf8(caption),
                             FormFile{s + QStringLiteral(".rtf"), s}};
        };
        return QList<BlankForm>{
            f("N110", "Форма № 1 - Заявление о регистрации по месту пребывания", "forma1"),
            f("N23", "Форма № 2 - Адресный листок прибытия", "forma2"),
            f("N62", "Форма № 6 - Заявление о регистрации по месту жительства", "forma6"),
            f("N72", "Форма № 7 - Адресный листок убытия", "forma7"),
            f("N92", "Форма № 9 - Карточка регистрации", "forma9"),
            f("N102", "Форма № 10 - Поквартирная карточка", "forma10"),
            f("N112", "Форма № 11 - Домовая (поквартирная) книга", "forma11"),
            f("N123", "Форма № 12П - Листок статистического учета прибытия", "forma12p"),
            f("N124", "Форма № 12В - Листок статистического учета выбытия", "forma12v"),
            f("N142", "Форма № 14 - Уведомление", "forma14"),
        };
    }();
    return forms;
}

QString writeBlankForm(const FormFile &form, const Folders &folders, QWidget *parent)
{
    // No steps at all, so the clearing flag alone empties the form.
    return writeForm(form, {}, true, folders, parent);
}

} // namespace passport
