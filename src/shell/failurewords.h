#pragma once
// A failure in the user's words. The server's own text (an fb::Error's
// message, a tool's output) is no reading for the clerk: it goes to the
// error log of the data folder, and the user reads what happened in words
// (another user holds the data, the database was shut down, the connection
// is gone, a right is missing ...) with a note that the server's text is in
// the log. What the program itself put in words is passed on as it is.
// Every window and command that shows a failure of the database layer goes
// through here, so that one place decides what the user reads.
#include "platform/fbdb.h"

#include <QString>
#include <exception>

namespace failurewords {

// A refusal the program words itself, naming who holds what (another user's
// recalculation run holding the accounts' money): wherever it ends, the user
// reads its words (a warning, caption "Внимание"), never a bare failure,
// and nothing goes to the error log.
class Refusal : public fb::Error {
public:
    explicit Refusal(const QString &words) : fb::Error(words) {}
};

// "Текст ошибки сервера записан в журнал ошибок."
QString loggedNote();

// True when `e` is the server's (a code of its own), not the program's words.
bool isServerText(const fb::Error &e);

// True when `e` is a number that does not fit its column or its sum.
bool isOverflow(const fb::Error &e);

// The words of an exception of the schema's own (raised by a trigger or a
// procedure with the user's words): what follows its name, without where it
// was raised; "" for any other failure.
QString schemaWords(const fb::Error &e);

// The server's failure `e` in words, starting in lower case, without the
// note and without a final stop: a schema's own exception, another user
// holding the rows, a database shut down, a connection gone, a server not
// answering, a refused login, a missing right, a file the server cannot
// open, a damaged file, a number too big; else the server's code.
QString serverWords(const fb::Error &e);

// Appends `serverText` (made one line) to the error log of the data folder,
// after `context` (what was being done: the file, the account) when given.
// False when no line was written (no data folder: a command-line tool).
bool log(const QString &serverText, const QString &context = {});

// The words for whatever `e` is. The server's failure: its text logged
// (after `context`) and "<words>. Текст ошибки сервера записан в журнал
// ошибок." (a schema's own exception: its words alone). Anything else is
// the program's own words, passed on as they are. Where no log could be
// written (a command-line tool has no data folder) the server's text takes
// the note's place, since nothing else keeps it.
QString text(const std::exception &e, const QString &context = {});

// The same for a tool (gbak, gfix) whose `output` is its own: logged after
// `context`; returns the note ("" when there was no output; the output
// itself where no log could be written).
QString toolOutput(const QString &output, const QString &context = {});

} // namespace failurewords
