#pragma once
// Connecting the three databases of a chosen entry ("Ок" of the database
// choice), and keeping them connected when they are on a server: a lost
// connection is recognised, said in the status bar and offered again.
#include "setupdate.h"

#include <QString>
#include <exception>

class QWidget;
class ThreadWindow;
namespace fb { class Error; }

namespace connection {

enum class Outcome {
    Connected,   // the main database is open; the users are read and seeded
    Failed,      // nothing is open; the status tells why
    MissingFile, // the local file does not exist; the choice stays open
    ServerFailed, // the server refused or did not answer; told, the choice stays open
    Refused       // the set is of another schema version and was not updated; told, the choice stays open
};

inline const QString kConnectedText = QStringLiteral("Соединение выполнено");
inline const QString kFailedText = QStringLiteral("Ошибка подключения к базе данных");
inline const QString kLostText = QStringLiteral("Соединение с сервером потеряно");
inline const QString kHeldOutText = QStringLiteral("Вход в базу данных сейчас невозможен");
inline const QString kKeptText = QStringLiteral("Открытые окна и не записанные в них данные сохранены. Программа "
                                                "войдёт снова сама, как только вход станет возможен.");
inline const QString kBackInText = QStringLiteral("Программа снова работает с базой данных. Не записанные данные в "
                                                  "открытых окнах сохранены, их можно записать.");
// The server's code of an attachment it shut down (isc_att_shutdown).
constexpr qint64 kAttachmentShutdown = 335544856;

// Fills app().connection and DbFolder, opens the charges, calculation and
// main databases, checks that the file is one of ours, seeds the first user
// into an empty users table and sets BaseConnected. Status texts go to
// app().statusTexts: the first panel the Part's text, the second the reason.
// A database on a server that cannot be opened is told in a message naming
// the server and the cause (ServerFailed).
//
// A month archive (see archivecopy.h) opens from a copy brought up to date,
// never written itself; its set's own databases are brought up to date
// first, as when the set is opened.
Outcome connectPath(const QString &path);

// setupdate::ensureCurrent with the wait window: while the update runs (on a
// worker thread) the window names the step and the database and repaints;
// the question and the messages are those of ensureCurrent.
setupdate::Result ensureCurrentWaiting(const setupdate::Where &where, setupdate::Options options = {});
// The wait window of the update or archive copy under way, else null (a
// test reads its text at a step).
ThreadWindow *updateWaitWindow();

// Why a database `path` on a server failed, in words for the user: a refused
// account, a server that does not answer or closed the connection, a file it
// cannot open, or any other cause in failurewords' words (the server's text
// then goes to the error log after `path`). The messages and the status bar
// say it alike.
QString causeText(const fb::Error &e, const QString &path);
// "Не удалось подключиться к серверу <server>: <cause>."
QString serverFailureText(const QString &server, const QString &path, const fb::Error &e);

// ---- A lost connection (databases on a server only; local files are
// opened in-process and have no connection to lose).

// True while the chosen databases are on a server.
bool isServerConnection();
// True from the moment the connection was found lost until it is made again.
bool isLost();
// "Соединение с сервером потеряно (сервер <host>)." for messages.
QString lostConnectionText();
// True when `e`, met while working on a server, means the connection is
// gone: a network or shutdown error, or any database error while it is
// already known to be gone.
bool meansLostConnection(const std::exception &e);
// Marks the connection lost: the status bar says so with the cause, the
// dead attachments are let go (their queries and procedures work again once
// the databases are opened anew), and the session stamp tries more often.
void markLost(const fb::Error &e);

enum class Reconnect {
    Done,       // attached again, the session registered, windows refreshed
    ServerDown, // the server still does not answer; still lost
    Refused     // the base is now taken (an exclusive user) or held by an update; kept out (holdOut)
};
// Opens the three databases again under their names, registers the session
// again (the same row when the server kept it), marks the connection made,
// starts the run's heartbeat again and refreshes the open windows (input not
// yet saved stays). Refused: kept out by holdOut. `why` gets the cause of a
// failure. After a refusal that was told, says in words that the program is
// back in.
Reconnect reconnect(QString *why = nullptr);

// The program may not go back in (`why`: an exclusive user works, an update
// holds the set): its attachments are closed, so that it holds up nobody,
// the windows and their input stay, the status bar says why, and the user is
// told once, in words; the main window's tick tries again (checkRun).
void holdOut(const QString &why);
// Why the program is kept out now, empty when it is not.
QString refusalText();

// Starts the run's heartbeat (sessions::heartbeat()) on the main database
// when it is on a server, the user logged in and the connection made; true
// when it holds the run's row.
bool keepAlive();

// The main window's tick on a server: reads what the heartbeat found (its
// attachment failed, the main attachment dropped, the session judged gone),
// and reconnects, registers again or keeps the program out; while lost or
// kept out, tries again.
void checkRun();

// The error handler's part: when `e` means a lost connection, says so
// ("Соединение с сервером потеряно…"), offers to reconnect and does it.
// Returns false for any other error, which the handler reports as usual.
bool offerReconnect(const std::exception &e);

// Open windows after a reconnect: lists read their rows again; an edit window
// reloads its row unless it holds input not yet saved, which it keeps.
void refreshOpenWindows();
// One window: a method `refreshAfterReconnect()` (a slot or Q_INVOKABLE) when
// it has one, else its "Обновить" buttons are pressed.
void refreshWindow(QWidget *window);

// How often the stamp tries again while the connection is lost.
constexpr int kRetryIntervalMs = 10000;

} // namespace connection
