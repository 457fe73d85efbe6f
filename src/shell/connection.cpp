#include "connection.h"

#include "appcontext.h"
#include "application.h"
#include "archivecopy.h"
#include "editdialog.h"
#include "failurewords.h"
#include "formservices.h"
#include "heartbeat.h"
#include "logins.h"
#include "mainform.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "platform/waitwindow.h"
#include "sessions.h"
#include "setupdate.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <optional>

namespace connection {

namespace {

bool g_lost = false;
// Why the program may not go back in (an exclusive user, the set held by an
// update), while it waits for that to end; told to the user once.
QString g_refusal;
bool g_refusalTold = false;
// A question or a reconnect is under way: errors met meanwhile (a timer, a
// window refreshing) neither ask again nor start a second attempt.
bool g_busy = false;

QString firstLine(const QString &text) { return text.section('\n', 0, 0).trimmed(); }

struct BusyGuard {
    bool was;
    BusyGuard() : was(g_busy) { g_busy = true; }
    ~BusyGuard() { g_busy = was; }
};

void showState()
{
    if (MainForm *m = mainForm())
        m->showConnectionState();
}

ThreadWindow *g_waitWindow = nullptr;

const QString kUpdateCaption = QStringLiteral("Обновление баз данных");

// Runs `work` on a worker thread while the wait window shows `title` and the
// step the work names through the progress it is given. The window stays
// hidden until the first step, and while a question or message is shown.
void runWaiting(const QString &title, const std::function<void(const schema::Progress &)> &work)
{
    ThreadWindow window;
    window.SetText(title);
    window.SetShown(false);
    ThreadWindow *outer = g_waitWindow;
    g_waitWindow = &window;
    bool shown = false;
    const schema::Progress progress = [&window, &shown, title](const QString &step) {
        window.SetText(title + QLatin1Char('\n') + step);
        if (!shown) {
            shown = true;
            window.SetShown(true);
        }
    };
    try {
        window.run([&] { work(progress); });
    } catch (...) {
        g_waitWindow = outer;
        throw;
    }
    g_waitWindow = outer;
}

// A question or message from the work: on the GUI thread, the window hidden.
template <class F>
void onGui(F f)
{
    const bool hide = g_waitWindow && g_waitWindow->shown();
    if (hide)
        g_waitWindow->SetShown(false);
    ThreadWindow::runOnGui(f);
    if (hide)
        g_waitWindow->SetShown(true);
}

QString serverName()
{
    const QString s = app().connection.serverName;
    return s.isEmpty() ? app().IBDatabase1.databaseName().section(':', 0, 0) : s;
}

} // namespace

QString causeText(const fb::Error &e, const QString &path)
{
    if (e.isLoginRefused())
        return QStringLiteral("сервер не принял имя пользователя или пароль "
                              "(они задаются переменными DOMSCHET_DB_USER и DOMSCHET_DB_PASSWORD)");
    if (e.isServerUnreachable())
        return QStringLiteral("сервер не отвечает (он не запущен, или неверно указаны имя компьютера "
                              "или порт, или соединение закрыто сетью)");
    if (e.isConnectionLost())
        return QStringLiteral("сервер закрыл соединение (он остановлен или база отключена администратором)");
    if (e.isFileNotOpened())
        return QStringLiteral("сервер не может открыть файл базы данных %1").arg(path);
    if (e.isPermissionDenied())
        return QStringLiteral("у учетной записи %1 нет прав на базу данных %2").arg(logins::configuredLogin(), path);
    // Any other cause: the server's text to the error log, words here.
    failurewords::log(e.message(), path);
    return failurewords::serverWords(e) + QStringLiteral(". ") + failurewords::loggedNote();
}

namespace {

// The message of a failed connection, its cause already put in words.
QString serverFailureWith(const QString &server, const QString &path, const fb::Error &e, const QString &cause)
{
    // A login the office has not given the program's rights yet is told
    // what the administrator does.
    if (e.isPermissionDenied())
        return QStringLiteral("Не удалось подключиться к серверу %1: %2.\n\n%3")
            .arg(server, cause, logins::missingRightText(e, server + QLatin1Char(':') + path));
    // The words of the log's note end with their own stop.
    return QStringLiteral("Не удалось подключиться к серверу %1: %2").arg(server, cause)
        + (cause.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
}

} // namespace

QString serverFailureText(const QString &server, const QString &path, const fb::Error &e)
{
    return serverFailureWith(server, path, e, causeText(e, path));
}

ThreadWindow *updateWaitWindow() { return g_waitWindow; }

setupdate::Result ensureCurrentWaiting(const setupdate::Where &where, setupdate::Options options)
{
    if (!options.askYes)
        options.askYes = [](const QString &question) {
            bool yes = false;
            onGui([&] { yes = msg::askYesNo(question, kUpdateCaption); });
            return yes;
        };
    if (!options.tell)
        options.tell = [](const QString &text, bool error) {
            onGui([&] {
                if (error)
                    msg::warning(text);
                else
                    msg::info(text, kUpdateCaption);
            });
        };
    setupdate::Result result = setupdate::Result::Refused;
    const schema::Progress more = options.progress;
    runWaiting(kUpdateCaption, [&](const schema::Progress &progress) {
        options.progress = [&](const QString &step) {
            progress(step);
            if (more)
                more(step);
        };
        result = setupdate::ensureCurrent(where, options);
    });
    return result;
}

Outcome connectPath(const QString &path)
{
    AppContext &a = app();
    a.BaseConnected = false;
    const dblist::ConnectionTarget t = dblist::target(path);
    a.connection = t;
    a.statusTexts[1].clear();
    sessions::heartbeat().stop(true);
    g_lost = false;
    g_refusal.clear();
    g_refusalTold = false;

    if (t.connectionKind == QLatin1String("LOCAL") && !QFileInfo(path).isFile()) {
        msg::show(QStringLiteral("Внимание"), QStringLiteral("Отсутствует файл базы данных: ") + path,
                  msg::Icon::Warning);
        a.statusTexts[0] = kFailedText;
        return Outcome::MissingFile;
    }

    a.DbFolder = t.dbFolder;
    const bool onServer = fb::Database::isRemoteName(t.mainName);
    QString opening;
    const bool archive = archivecopy::isArchiveName(t.baseFileName);
    // A set of another schema version: a newer one is refused, an older one
    // offered the update, which needs the set to itself. A set without the
    // program's mark (made by hand, or by the old program) opens as it
    // always did.
    auto needsUpdate = [](const setupdate::Where &where) {
        const schema::SetVersion version =
            schema::setVersion(schema::setDatabases(where.mainName, where.chargesName, where.calcName));
        return !version.unmarked
            && (!version.problem.isEmpty() || version.older() || version.newer() || !version.leftHold.isEmpty());
    };
    auto bringSetUp = [&](const setupdate::Where &where) {
        if (!needsUpdate(where))
            return true;
        const bool current = ensureCurrentWaiting(where) == setupdate::Result::Current;
        termination::takeSignals();
        return current;
    };
    auto refusedVersion = [&] {
        a.statusTexts[0] = kFailedText;
        a.statusTexts[1] = QStringLiteral("версия схемы базы данных не та, что нужна программе");
        return Outcome::Refused;
    };
    try {
        a.closeConnections();
        // The copy of an archive opened before is this program's no more.
        archivecopy::release();
        QString mainName = t.mainName;
        if (archive) {
            // The set's own databases (its charges and calculation ones open
            // with the archive) are brought up to date as when the set is
            // opened; the archive is only read, into its copy.
            QString setMain = t.mainName.left(t.mainName.size() - t.baseFileName.size()) + schema::kMainFile;
            if (!onServer)
                setMain = schema::findFileNoCase(t.baseDir.isEmpty() ? QStringLiteral(".") : t.baseDir, schema::kMainFile);
            if ((onServer || QFileInfo(setMain).isFile())
                && !bringSetUp({setMain, t.chargesName, t.calcName, a.ProgramFolder}))
                return refusedVersion();
            opening = t.mainName;
            std::optional<fb::Error> failed;
            runWaiting(QStringLiteral("Открытие архива"), [&](const schema::Progress &progress) {
                try {
                    mainName = archivecopy::openable(t.mainName, a.ProgramFolder, progress);
                } catch (const fb::Error &e) {
                    if (e.isConnectionLost() || e.isServerUnreachable())
                        throw;
                    failed = e;
                }
            });
            termination::takeSignals();
            if (failed) {
                // Put in words here, on the GUI thread, which writes the log.
                const QString archiveName = QDir::toNativeSeparators(t.mainName);
                msg::warning(QStringLiteral("Архив %1 не открыт: %2")
                                 .arg(archiveName, failurewords::text(*failed, QStringLiteral("Архив ") + archiveName)));
                return refusedVersion();
            }
            // A copy made anew (the one kept was damaged) is told in words.
            if (!archivecopy::current().note.isEmpty())
                msg::show(QStringLiteral("Внимание"), archivecopy::current().note, msg::Icon::Information);
        }
        a.IBDatabaseNach.setDatabaseName(t.chargesName);
        a.IBDatabaseArhive.setDatabaseName(t.calcName);
        a.IBDatabase1.setDatabaseName(mainName);
        opening = t.chargesName;
        a.IBDatabaseNach.open();
        opening = t.calcName;
        a.IBDatabaseArhive.open();
        opening = t.mainName;
        try {
            a.IBDatabase1.open();
        } catch (const fb::Error &e) {
            // This opening's copy of an archive that does not open: the next
            // opening makes it anew. Said in words, never by the path of a
            // copy in a folder the user does not see.
            if (archivecopy::current().copy.isEmpty() || mainName != archivecopy::current().copy
                || e.isConnectionLost() || e.isServerUnreachable())
                throw;
            termination::takeSignals();
            a.closeConnections();
            if (!onServer)
                archivecopy::discardUpdatedCopy();
            archivecopy::release();
            const QString text = QStringLiteral("Копия архива %1 не открылась; при следующем открытии архива она "
                                                "будет сделана заново.")
                                     .arg(t.baseFileName);
            msg::warning(text);
            a.statusTexts[0] = kFailedText;
            a.statusTexts[1] = QStringLiteral("копия архива не открылась, будет сделана заново");
            return Outcome::Failed;
        }
        // The engine took SIGTERM and SIGINT on attaching: they are ours.
        termination::takeSignals();
        if (!schema::isOurDatabase(a.IBDatabase1) || !schema::isOurDatabase(a.IBDatabaseArhive))
            throw fb::Error(QStringLiteral("Файл не является базой данных программы: %1").arg(path));
        // A login the office has not given the program's rights reads
        // nothing; told below in words with what the administrator does.
        if (onServer) {
            fb::Query probe(&a.IBDatabase1);
            probe.setSql(QStringLiteral("select first 1 GLOBAL_SETTINGS_MONTH from T_GLOBAL_SETTINGS"));
            probe.open();
            probe.transaction()->commit();
            probe.close();
        }
        const setupdate::Where where{t.mainName, t.chargesName, t.calcName, a.ProgramFolder};
        if (!archive && needsUpdate(where)) {
            a.closeConnections();
            termination::takeSignals();
            if (!bringSetUp(where))
                return refusedVersion();
            a.IBDatabaseNach.open();
            a.IBDatabaseArhive.open();
            a.IBDatabase1.open();
            termination::takeSignals();
        }
        a.statusTexts[0] = kConnectedText;
        sessions::seedFirstUser(a.IBDatabase1, a.IBStoredProcBase);
    } catch (const fb::Error &e) {
        // Nothing stays open; the status bar says why.
        termination::takeSignals();
        a.closeConnections();
        archivecopy::release();
        if (!schema::attachmentRefusal(e).isEmpty()) {
            // The set itself turned the program away: an update under way
            // elsewhere, or a set of a newer version, told as such.
            setupdate::ensureCurrent({t.mainName, t.chargesName, t.calcName, a.ProgramFolder});
            a.statusTexts[0] = kFailedText;
            a.statusTexts[1] = QStringLiteral("версия схемы базы данных не та, что нужна программе");
            return Outcome::Refused;
        }
        a.statusTexts[0] = kFailedText;
        if (onServer) {
            // A server's refusal is told at once and another choice can be
            // made; going on without the databases would only give errors.
            const QString file = opening.section(':', 1);
            a.statusTexts[1] = causeText(e, file);
            msg::show(QStringLiteral("Внимание"), serverFailureWith(t.serverName, file, e, a.statusTexts[1]),
                      msg::Icon::Warning);
            return Outcome::ServerFailed;
        }
        // A file on this computer: the file named, the engine's text logged.
        a.statusTexts[1] = QStringLiteral("база данных %1 не открыта: %2")
                               .arg(QDir::toNativeSeparators(opening), firstLine(failurewords::text(e, opening)));
        return Outcome::Failed;
    }
    a.BaseConnected = true;
    return Outcome::Connected;
}

bool isServerConnection() { return fb::Database::isRemoteName(app().IBDatabase1.databaseName()); }

bool isLost() { return g_lost; }

QString lostConnectionText() { return QStringLiteral("Соединение с сервером потеряно (сервер %1).").arg(serverName()); }

bool meansLostConnection(const std::exception &e)
{
    const auto *fe = dynamic_cast<const fb::Error *>(&e);
    if (!fe || !isServerConnection())
        return false;
    return g_lost || fe->isConnectionLost();
}

void markLost(const fb::Error &e)
{
    AppContext &a = app();
    g_lost = true;
    // Its row stays as a cut-off run leaves it; the reconnect takes it again.
    sessions::heartbeat().stop(false);
    a.statusTexts[0] = kLostText;
    a.statusTexts[1] = causeText(e, a.IBDatabase1.databaseName().section(':', 1));
    // The attachments are dead: let their handles go, so that every query
    // and procedure of the program prepares itself anew on the next ones.
    a.closeConnections();
    termination::takeSignals();
    showState();
}

bool keepAlive()
{
    AppContext &a = app();
    const sessions::Session &s = sessions::current();
    if (g_lost || !isServerConnection() || !a.IBDatabase1.isOpen() || !s.isValid())
        return false;
    sessions::Heartbeat &beat = sessions::heartbeat();
    if (beat.isRunning())
        return true;
    qint64 main = 0;
    try {
        main = sessions::attachmentOf(a.IBDatabase1);
    } catch (const fb::Error &e) {
        // The main attachment itself is gone: the reconnect starts it.
        if (meansLostConnection(e))
            markLost(e);
        return false;
    }
    beat.start(a.IBDatabase1.databaseName(), a.IBDatabase1.params(), s, main);
    return beat.health().attached;
}

void holdOut(const QString &why)
{
    AppContext &a = app();
    sessions::heartbeat().stop(true);
    // Not attached while kept out: an attachment of ours would hold up the
    // exclusive user (the month change counts them) or the update.
    a.closeConnections();
    termination::takeSignals();
    g_lost = true;
    g_refusal = why;
    a.statusTexts[0] = kHeldOutText;
    a.statusTexts[1] = firstLine(why);
    showState();
    if (g_refusalTold)
        return;
    g_refusalTold = true;
    msg::show(QStringLiteral("Внимание"), why + QLatin1Char('\n') + kKeptText, msg::Icon::Warning);
}

QString refusalText() { return g_refusal; }

Reconnect reconnect(QString *why)
{
    AppContext &a = app();
    BusyGuard busy;
    sessions::heartbeat().stop(false);
    a.closeConnections();
    sessions::Entry entry = sessions::Entry::Entered;
    try {
        // Under the names they have now: the calculation connection may be
        // pointed at an archive by the command that was running.
        a.IBDatabaseNach.open();
        a.IBDatabaseArhive.open();
        a.IBDatabase1.open();
        termination::takeSignals();
        // The same session row when the server kept it; registered anew when
        // another login judged it gone meanwhile.
        if (a.CurrentUserId >= 0)
            entry = sessions::stamp(a.IBDatabase1, sessions::current());
    } catch (const fb::Error &e) {
        termination::takeSignals();
        // The set itself turns the program away: an update holds it.
        if (const QString refused = schema::attachmentRefusal(e); !refused.isEmpty()) {
            if (why)
                *why = refused;
            holdOut(refused);
            return Reconnect::Refused;
        }
        a.closeConnections();
        g_lost = true;
        const QString file = a.IBDatabase1.databaseName().section(':', 1);
        a.statusTexts[0] = kLostText;
        a.statusTexts[1] = causeText(e, file);
        showState();
        if (why)
            *why = serverFailureWith(serverName(), file, e, a.statusTexts[1]);
        return Reconnect::ServerDown;
    }
    if (entry != sessions::Entry::Entered) {
        const QString refused = sessions::refusalText(entry);
        if (why)
            *why = refused;
        holdOut(refused);
        return Reconnect::Refused;
    }
    g_lost = false;
    g_refusal.clear();
    a.statusTexts[0] = kConnectedText;
    a.statusTexts[1].clear();
    showState();
    keepAlive();
    refreshOpenWindows();
    if (g_refusalTold) {
        g_refusalTold = false;
        msg::show(QStringLiteral("Внимание"), kBackInText, msg::Icon::Information);
    }
    return Reconnect::Done;
}

void checkRun()
{
    AppContext &a = app();
    if (a.CurrentUserId < 0 || !isServerConnection() || ThreadWindow::workRunning() || g_busy)
        return;
    if (g_lost) {
        // Quietly: tried again at every tick until the server answers and
        // the base lets the program in.
        reconnect();
        return;
    }
    if (!a.IBDatabase1.isOpen())
        return;
    sessions::Heartbeat &beat = sessions::heartbeat();
    if (!beat.isRunning() && !beat.health().failed) {
        keepAlive();
        if (g_lost) {
            reconnect();
            return;
        }
    }
    const sessions::Heartbeat::Health h = beat.health();
    if (h.failed || h.mainGone) {
        // The server restarted, or dropped this program's attachment: found
        // within a tick, not at the user's next action.
        markLost(h.error ? *h.error : fb::Error(QStringLiteral("connection shutdown"), kAttachmentShutdown));
        reconnect();
        return;
    }
    if (h.running && h.sessionGone) {
        // Judged gone meanwhile (its stamp old and its heartbeat away):
        // registered again, or kept out with the windows as they are.
        sessions::Session &s = sessions::current();
        sessions::Entry e = sessions::Entry::Entered;
        try {
            e = sessions::stamp(a.IBDatabase1, s);
        } catch (const fb::Error &err) {
            if (!meansLostConnection(err))
                throw;
            markLost(err);
            return;
        }
        if (e != sessions::Entry::Entered)
            holdOut(sessions::refusalText(e));
        else
            beat.setSession(s);
    }
}

bool offerReconnect(const std::exception &e)
{
    if (!meansLostConnection(e))
        return false;
    const auto &fe = static_cast<const fb::Error &>(e);
    if (!g_lost)
        markLost(fe);
    if (g_busy)
        return true; // the question is already open, or the reconnect running
    errorlog::append(app().DbFolder, fe.message().simplified(), QDateTime::currentDateTime());
    if (!g_refusal.isEmpty()) {
        // Kept out (an exclusive user, an update): nothing of the base can be
        // done until it lets the program in; tried again at once.
        QString why;
        if (reconnect(&why) == Reconnect::Done) {
            msg::show(QStringLiteral("Внимание"),
                      QStringLiteral("Соединение с сервером восстановлено. Повторите последнее действие."),
                      msg::Icon::Information);
            return true;
        }
        BusyGuard busy;
        msg::show(QStringLiteral("Внимание"),
                  (g_refusal.isEmpty() ? why : g_refusal) + QStringLiteral("\nДействие не выполнено. ") + kKeptText,
                  msg::Icon::Warning);
        return true;
    }
    BusyGuard busy;
    const bool again = msg::show(QStringLiteral("Внимание"),
                                 lostConnectionText()
                                     + QStringLiteral("\nПодключиться к серверу заново? Открытые окна будут "
                                                      "обновлены, не записанные данные в окнах останутся."),
                                 msg::Icon::Warning, int(msg::Button::Yes) | int(msg::Button::No))
        == msg::Button::Yes;
    if (!again) {
        msg::show(QStringLiteral("Внимание"),
                  QStringLiteral("Программа подключится к серверу сама, когда он снова ответит."),
                  msg::Icon::Information);
        return true;
    }
    QString why;
    switch (reconnect(&why)) {
    case Reconnect::Done:
        // What was being done when the connection broke did not happen.
        msg::show(QStringLiteral("Внимание"),
                  QStringLiteral("Соединение с сервером восстановлено. Повторите последнее действие."),
                  msg::Icon::Information);
        break;
    case Reconnect::ServerDown:
        msg::show(QStringLiteral("Внимание"),
                  why + QStringLiteral("\nПрограмма подключится к серверу сама, когда он снова ответит."),
                  msg::Icon::Warning);
        break;
    case Reconnect::Refused:
        // The base was taken meanwhile: said by holdOut, the windows kept.
        break;
    }
    return true;
}

void refreshOpenWindows()
{
    // Every window shown, also those owned by the main window (which are
    // not top-level widgets to Qt).
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::allWidgets())
        if (w->isWindow() && w->isVisible() && w != mainForm())
            windows << w;
    for (const QPointer<QWidget> &w : windows) {
        if (w && w->isVisible()) {
            try {
                refreshWindow(w.data());
            } catch (const std::exception &e) {
                errorhandler::report(e);
            }
        }
    }
}

void refreshWindow(QWidget *window)
{
    QPointer<QWidget> w(window);
    if (auto *ed = qobject_cast<EditDialogBase *>(window)) {
        // Typed input not yet written stays as it is; an unchanged window
        // shows its row as the server has it now.
        if (forms::formValuesSnapshot(ed) == ed->ValuesSnapshot)
            ed->prepareShow();
    } else if (window->metaObject()->indexOfMethod("refreshAfterReconnect()") >= 0) {
        QMetaObject::invokeMethod(window, "refreshAfterReconnect");
        return;
    }
    // Lists (also those docked into an edit window) read their rows again.
    if (!w)
        return;
    QList<QPointer<QPushButton>> buttons;
    for (QPushButton *b : w->findChildren<QPushButton *>()) {
        if (b->text().remove(QLatin1Char('&')).trimmed() == QStringLiteral("Обновить"))
            buttons << b;
    }
    for (const QPointer<QPushButton> &b : buttons)
        if (b && b->isVisible() && b->isEnabled())
            b->click();
}

} // namespace connection
