#pragma once
// The rules of a card's fields, declared once per kind of field and applied
// by every edit window before it saves: a field says what it holds (a birth
// date, the end of a period, a document's series, a code of digits, a value
// a condition cannot do without), and the save refuses in words, naming the
// field, whatever no office means by it. Nothing typed is cut or changed:
// the value stays in its field, which takes the focus, and nothing is
// written until it is mended.
//
// Every text input of a window that names a column of the window's table
// (its objectName) is held to the column's length as the database declares
// it (textLengths, read once per table and connection): a longer text is
// refused in words before anything is written, never cut by the input.
//
// A window declares a field's kind with declare(); the reference books'
// descriptions do it by the EditField's `rule`, the edit window base
// (EditDialogBase::save) checks the window with checkForm. The checks
// themselves are plain functions (textRefusal, dateRefusal, lengthRefusal)
// that the writes without a window (accounts::invalidInput) call as well.
#include <QDate>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace fb {
class Database;
}

namespace fieldrules {

enum class Kind {
    None,
    Digits,         // a code of digits, "-" between them allowed (telephone, payer code)
    DocumentSeries, // letters, digits, blanks, "-", "/", ".", "№"; a passport of the Russian Federation: four digits ("4507", "45 07")
    DocumentNumber, // as a series; a passport's number: digits only, the Russian one's six
    BirthDate,      // a birth: not after today
    PastDate,       // something that has happened (an issue, a registration, a death): not after today
    DocumentDate,   // issued to a person: not before his birth (`related`), not after today
    PeriodEnd,      // the end of a period: not before its start (`related`)
    Required,       // a value that the row cannot do without (a condition's value)
    // The requisites a payment goes by: a wrong digit sends the money
    // nowhere, so each is held to its form and its control digits.
    Bik,                  // a bank's БИК: nine digits
    Inn,                  // an ИНН: ten digits (an organisation) or twelve (a person), with their control digits
    Kpp,                  // a КПП: four digits, two digits or capital Latin letters, three digits
    Okpo,                 // an ОКПО: eight digits (an organisation) or ten (a businessman), with its control digit
    SettlementAccount,    // a Р/С: twenty digits whose control key agrees with the bank's БИК (`related`)
    CorrespondentAccount, // a К/С: twenty digits whose control key agrees with the bank's БИК (`related`)
    NonNegative,          // a number that cannot be below zero: a rate, a norm, a coefficient, a percentage
};

// The field's kind, its name in the messages (empty: the label beside it in
// its form), and the other field the rule compares with: an input of the same
// window by its objectName (the start of a period, the document kind's name
// for a series or number), or a value the window knows from elsewhere (the
// birth date of the resident a document belongs to, see OutsideValue).
// A NonNegative number input (NumberEdit) is held to it by its own range as
// well, so every check of the window's numbers refuses below zero.
void declare(QWidget *input, Kind kind, const QString &caption = {}, const QString &related = {});
// The kind a table's column list names in a column's note "rule <name>"
// (platform/accountfields.h): past, birth, document, end, series, number,
// digits, required, bik, inn, kpp, okpo, settlement, correspondent,
// nonnegative; nullopt for a name no kind has.
std::optional<Kind> kindNamed(const QString &name);
Kind kindOf(const QWidget *input);
// The name the messages give the input: the declared caption, else its
// form's label (without a trailing colon), else its objectName.
QString captionOf(const QWidget *input);
// The same without the objectName: the declared caption, the form's label,
// a label naming it as its buddy or standing just before it in its row;
// empty when the window shows none.
QString labelOf(const QWidget *input);

// ---- the checks, without a window; each gives the refusal or an empty text

// A field the row cannot be saved without, left empty: the shared words with
// the field named as the clerk sees it ("Не заполнены все обязательные для
// заполнения поля: "Улица""). Every card that refuses an empty required
// field says it with this.
QString requiredRefusal(const QString &caption);
// A text longer than its column: "Поле "<caption>" не может быть длиннее <n> символов".
QString lengthRefusal(const QString &caption, const QString &text, int limit);
// The form of a text of `kind` (Digits, DocumentSeries, DocumentNumber,
// Required, and the requisites Bik ... CorrespondentAccount). `other` is the
// value the rule compares with: the name of the identity document's kind a
// series or number belongs to ("Паспорт гражданина РФ"), the bank's БИК an
// account is keyed to; empty when none is chosen (an account is then held to
// its form alone). An empty requisite is no refusal (a required one says so
// with Required).
QString textRefusal(Kind kind, const QString &caption, const QString &text, const QString &other = {});
// A text of one line: a tab or a line break (pasted with it) is refused,
// whatever the field holds. Every plain text input is held to it.
QString singleLineRefusal(const QString &caption, const QString &text);
// A date of `kind` (BirthDate, PastDate, DocumentDate, PeriodEnd). A blank
// date is no date and is kept (a required date says so with Required); so is
// a rule whose other date is blank. `related` and `relatedCaption` are the
// other field's date and name; `today` the day the check is made.
QString dateRefusal(Kind kind, const QString &caption, const QDate &date, const QDate &related = {},
                    const QString &relatedCaption = {}, const QDate &today = QDate::currentDate());

// The longest text each text column of `table` takes (column name -> length),
// from the database's own description of the table; read once per table and
// kept until the connection or the schema changes.
QHash<QString, int> textLengths(fb::Database &db, const QString &table);

// A value a rule compares with that is not an input of the window (the
// birth date of the resident a document belongs to, the БИК of the bank an
// account is chosen in).
struct OutsideValue {
    QDate date;
    QString caption; // "Дата рождения"
    QString text;    // a text value ("044525225")
};
using OutsideValues = std::function<OutsideValue(const QString &related)>;

// Checks every shown input of the window `form` (its own window only): the
// declared rules and, for every plain text input named after a column in
// `lengths`, its length. The first refusal is shown (caption "Внимание",
// through msg::), its input brought into view and focused; false then.
bool checkForm(QWidget *form, const QHash<QString, int> &lengths = {}, const OutsideValues &outside = {});

} // namespace fieldrules
