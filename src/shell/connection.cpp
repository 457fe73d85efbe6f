#include "connection.h"

#include "appcontext.h"
#include "application.h"
#include "editdialog.h"
#include "formservices.h"
#include "mainform.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "sessions.h"
#include "setupdate.h"

#include <QApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace connection {

namespace {

bool g_lost = false;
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
    return firstLine(e.message());
}

QString serverFailureText(const QString &server, const QString &path, const fb::Error &e)
{
    return QStringLiteral("Не удалось подключиться к серверу %1: %2.").arg(server, causeText(e, path));
}

Outcome connectPath(const QString &path)
{
    AppContext &a = app();
    a.BaseConnected = false;
    const dblist::ConnectionTarget t = dblist::target(path);
    a.connection = t;
    a.statusTexts[1].clear();
    g_lost = false;

    if (t.connectionKind == QLatin1String("LOCAL") && !QFileInfo(path).isFile()) {
        msg::show(QStringLiteral("Внимание"), QStringLiteral("Отсутствует файл базы данных: ") + path,
                  msg::Icon::Warning);
        a.statusTexts[0] = kFailedText;
        return Outcome::MissingFile;
    }

    a.DbFolder = t.dbFolder;
    const bool onServer = fb::Database::isRemoteName(t.mainName);
    QString opening;
    try {
        a.closeConnections();
        a.IBDatabaseNach.setDatabaseName(t.chargesName);
        a.IBDatabaseArhive.setDatabaseName(t.calcName);
        a.IBDatabase1.setDatabaseName(t.mainName);
        opening = t.chargesName;
        a.IBDatabaseNach.open();
        opening = t.calcName;
        a.IBDatabaseArhive.open();
        opening = t.mainName;
        a.IBDatabase1.open();
        // The engine took SIGTERM and SIGINT on attaching: they are ours.
        termination::takeSignals();
        if (!schema::isOurDatabase(a.IBDatabase1) || !schema::isOurDatabase(a.IBDatabaseArhive))
            throw fb::Error(QStringLiteral("Файл не является базой данных программы: %1").arg(path));
        // A set of another schema version: a newer one is refused, an older
        // one offered the update, which needs the set to itself. A set
        // without the program's mark (made by hand, or by the old program)
        // opens as it always did.
        const setupdate::Where where{t.mainName, t.chargesName, t.calcName, a.ProgramFolder};
        const schema::SetVersion version =
            schema::setVersion(schema::setDatabases(t.mainName, t.chargesName, t.calcName));
        if (!version.unmarked && (!version.problem.isEmpty() || version.older() || version.newer())) {
            a.closeConnections();
            termination::takeSignals();
            if (setupdate::ensureCurrent(where) != setupdate::Result::Current) {
                a.statusTexts[0] = kFailedText;
                a.statusTexts[1] = QStringLiteral("версия схемы базы данных не та, что нужна программе");
                return Outcome::Refused;
            }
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
        if (!schema::attachmentRefusal(e).isEmpty()) {
            // The set itself turned the program away: an update under way
            // elsewhere, or a set of a newer version, told as such.
            setupdate::ensureCurrent({t.mainName, t.chargesName, t.calcName, a.ProgramFolder});
            a.statusTexts[0] = kFailedText;
            a.statusTexts[1] = QStringLiteral("версия схемы базы данных не та, что нужна программе");
            return Outcome::Refused;
        }
        a.statusTexts[0] = kFailedText;
        a.statusTexts[1] = firstLine(e.message());
        if (onServer) {
            // A server's refusal is told at once and another choice can be
            // made; going on without the databases would only give errors.
            const QString file = opening.section(':', 1);
            a.statusTexts[1] = causeText(e, file);
            msg::show(QStringLiteral("Внимание"), serverFailureText(t.serverName, file, e), msg::Icon::Warning);
            return Outcome::ServerFailed;
        }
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
    a.statusTexts[0] = kLostText;
    a.statusTexts[1] = causeText(e, a.IBDatabase1.databaseName().section(':', 1));
    // The attachments are dead: let their handles go, so that every query
    // and procedure of the program prepares itself anew on the next ones.
    a.closeConnections();
    termination::takeSignals();
    showState();
}

Reconnect reconnect(QString *why)
{
    AppContext &a = app();
    BusyGuard busy;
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
        // another login judged it stale meanwhile.
        if (a.CurrentUserId >= 0 && sessions::current().isValid())
            entry = sessions::stamp(a.IBDatabase1, sessions::current());
    } catch (const fb::Error &e) {
        termination::takeSignals();
        a.closeConnections();
        g_lost = true;
        const QString file = a.IBDatabase1.databaseName().section(':', 1);
        a.statusTexts[0] = kLostText;
        a.statusTexts[1] = causeText(e, file);
        showState();
        if (why)
            *why = serverFailureText(serverName(), file, e);
        return Reconnect::ServerDown;
    }
    g_lost = false;
    a.statusTexts[0] = kConnectedText;
    a.statusTexts[1].clear();
    showState();
    if (entry != sessions::Entry::Entered) {
        if (why)
            *why = sessions::refusalText(entry);
        return Reconnect::Refused;
    }
    refreshOpenWindows();
    return Reconnect::Done;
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
        // The base was taken meanwhile: as when the stamp finds it so.
        msg::show(QStringLiteral("Внимание"), why, msg::Icon::Warning);
        if (MainForm *m = mainForm())
            m->close();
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
