#pragma once
// The files of the passport office's forms: a form is computed first as an
// ordered list of (mark, value) steps; one call then fills the template with
// them, writes the numbered copy once and opens it. Nothing half-filled ever
// stands in ReportSave, and no copy is left behind by a cancelled dialog.
//
// The template "Report/<name>" is found as every template is (the data
// folder's, else the program's: reportTemplatePath); the copy
// "ReportSave/<stem>_<dd.MM.yyyy>_<n>.rtf" goes only into the data folder
// (reportSaveFolder), wherever the template came from.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace rtf {
class Document;
}

namespace passport {

// One step: the first occurrence of `mark` still left in the template's own
// text is replaced by `value`; an empty value removes the mark.
struct MarkStep {
    QString mark;
    QString value;
};
using MarkSteps = QList<MarkStep>;

// Appends steps for a group of marks and their values, in order.
void addSteps(MarkSteps &steps, const QStringList &marks, const QStringList &values);

// A form's template file ("forma10.rtf") and the stem of its copies ("forma10").
struct FormFile {
    QString templateName;
    QString stem;
};

struct Folders {
    QString dataFolder;    // DbFolder
    QString programFolder; // ProgramFolder
};
// The folders of the running program (app()).
Folders currentFolders();

// The day the copies are named after; tests set it.
QDate today();
class TodayOverride {
public:
    explicit TodayOverride(const QDate &day);
    ~TodayOverride();
    TodayOverride(const TodayOverride &) = delete;
    TodayOverride &operator=(const TodayOverride &) = delete;

private:
    QDate m_previous;
};

// Runs the steps on the document, each from the document's start.
void applySteps(rtf::Document &doc, const MarkSteps &steps);

// Before the first dialog of a form: is there a readable RTF template in one
// of the two Report folders? Shows the message and returns false when not
// ("Невозможно создание файла! ..." and both places looked in when there is
// none at all; a message naming the file when it cannot be read or is no
// RTF).
bool checkTemplate(const FormFile &form, const Folders &folders = currentFolders(), QWidget *parent = nullptr);

// Fills the template with the steps (and, for a blank form, removes every
// mark left), writes the numbered copy and runs the finishing steps: the
// message "Нажмите кнопку для продолжения!" and the opening of the copy.
// Returns the copy's path; on any failure a message, no copy, no finishing
// message and nothing opened, and an empty text.
QString writeForm(const FormFile &form, const MarkSteps &steps, bool clearMarksLeft = false,
                  const Folders &folders = currentFolders(), QWidget *parent = nullptr);

// The same as writeForm without the finishing steps.
QString writeFormCopy(const FormFile &form, const MarkSteps &steps, bool clearMarksLeft,
                      const Folders &folders = currentFolders(), QWidget *parent = nullptr);

// The finishing steps for a written copy.
void finishForm(const QString &copyPath, QWidget *parent = nullptr);

// The ten blank forms of the submenu "Бланки форм", in its order.
struct BlankForm {
    QString objectName; // N110, N23, ...
    QString caption;
    FormFile file;
};
const QList<BlankForm> &blankForms();

// A blank form: the template with every mark removed, written and opened.
// Reads nothing from the database.
QString writeBlankForm(const FormFile &form, const Folders &folders = currentFolders(), QWidget *parent = nullptr);

inline constexpr const char *kCannotCreateText = "Невозможно создание файла! Обратитесь к разработчикам.";
inline constexpr const char *kFinishedCaption = "Формирование документа окончено!";
inline constexpr const char *kFinishedText = "Нажмите кнопку для продолжения!";

} // namespace passport
