#pragma once
// The registration forms of one resident (forms No. 1, 2, 6, 7, 9, 14 and the
// simple application for registration at the place of stay). Each form is a
// plain function from the database, the clerk's choices and today's date to
// the ordered mark steps of its template; its command asks the dialogs first
// (a cancelled destination or authority ends it before any copy exists) and
// hands the steps to the form-file service, which writes the copy once.
#include "formfiles.h"

#include <QDate>
#include <QList>
#include <QString>

class QWidget;
namespace fb {
class Database;
}

namespace passport {

// What the clerk chose: the resident (0 when the list was cancelled), the
// texts typed in "Настройка справки" (form No. 6 asks two authorities), and
// the day of filling.
struct FormChoices {
    int resident = 0;
    QString destination;
    QString secondDestination;
    QDate today;
};

MarkSteps form1Steps(fb::Database &db, const FormChoices &c);
MarkSteps form2Steps(fb::Database &db, const FormChoices &c);
MarkSteps form6Steps(fb::Database &db, const FormChoices &c);
MarkSteps form7Steps(fb::Database &db, const FormChoices &c);
MarkSteps form9Steps(fb::Database &db, const FormChoices &c);
MarkSteps form14Steps(fb::Database &db, const FormChoices &c);
MarkSteps simpleApplicationSteps(fb::Database &db, const FormChoices &c);
// The statistical arrival (12П) and departure (12В) sheets.
MarkSteps form12pSteps(fb::Database &db, const FormChoices &c);
MarkSteps form12vSteps(fb::Database &db, const FormChoices &c);

// The flat line of form No. 14: "<city> <street> д. 12 А корп. 3 стр. 2 кв. 5".
QString flatLine(const QString &city, const QString &street, int house, const QString &houseLetter, int building,
                 const QString &buildingLetter, int flat, const QString &flatLetter, int structure = 0,
                 const QString &structureLetter = QString());

enum class RegistrationForm { Form1, Form2, Form6, Form7, Form9, Form14, SimpleApplication, Form12P, Form12V };

struct RegistrationFormCommand {
    RegistrationForm form;
    const char *objectName; // "N19" ...
    QString caption;
    FormFile file;
};
// The commands of the account editor's "Отчеты ПС", in menu order.
const QList<RegistrationFormCommand> &registrationFormCommands();

// Runs a form's command for the account: template check, dialogs, the
// resident, the steps, the copy and its opening. Returns the copy's path,
// empty when the command ended without one.
QString runRegistrationForm(RegistrationForm form, int lsNpp, QWidget *parent = nullptr);

} // namespace passport
