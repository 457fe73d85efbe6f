#include "failurewords.h"

#include "appcontext.h"
#include "logins.h"
#include "platform/fbdb.h"

#include <QDateTime>
#include <QStringList>

namespace failurewords {
namespace {

// The server's codes: a database shut down by its administrator
// (isc_shutdown), an exception of the schema's own (isc_except), a number
// that does not fit (isc_arith_except, isc_exception_integer_overflow,
// isc_exception_float_overflow, isc_numeric_out_of_range).
constexpr qint64 kShutdown = 335544528;
constexpr qint64 kException = 335544517;
constexpr qint64 kOverflowCodes[] = {335544321, 335544779, 335544775, 335544916};

} // namespace

bool isOverflow(const fb::Error &e)
{
    for (qint64 code : kOverflowCodes)
        if (e.hasCode(code))
            return true;
    return false;
}

QString loggedNote() { return QStringLiteral("Текст ошибки сервера записан в журнал ошибок."); }

bool isServerText(const fb::Error &e) { return e.gdsCode() != 0 || !e.codes().isEmpty(); }

QString schemaWords(const fb::Error &e)
{
    if (!e.hasCode(kException))
        return QString();
    QStringList lines = e.message().split(QLatin1Char('\n'));
    for (QString &l : lines) {
        l = l.trimmed();
        if (l.startsWith(QLatin1Char('-')))
            l.remove(0, 1);
    }
    // The server's heading and the exception's name come first.
    QStringList words;
    for (int i = 2; i < lines.size() && !lines[i].startsWith(QLatin1String("At ")); ++i)
        if (!lines[i].isEmpty())
            words << lines[i];
    return words.join(QLatin1Char(' '));
}

QString serverWords(const fb::Error &e)
{
    if (const QString words = schemaWords(e); !words.isEmpty())
        return words;
    if (e.isLockConflict())
        return QStringLiteral("данные сейчас изменяет другой пользователь. Повторите, когда он закончит");
    // Before the lost connection: a shutdown ends the attachments too, and
    // the administrator's way back is what the user needs.
    if (e.hasCode(kShutdown))
        return QStringLiteral("база данных закрыта администратором сервера (gfix -shut), ее открывает gfix -online");
    if (e.isLoginRefused())
        return QStringLiteral("сервер не принял имя пользователя или пароль");
    if (e.isServerUnreachable())
        return QStringLiteral("сервер базы данных не отвечает (он не запущен, или неверно указаны имя компьютера "
                              "или порт, или соединение закрыто сетью)");
    if (e.isConnectionLost())
        return QStringLiteral("соединение с сервером базы данных прервано (сервер остановлен или база отключена "
                              "администратором)");
    if (e.isPermissionDenied())
        return QStringLiteral("у учетной записи %1 нет прав на это действие").arg(logins::configuredLogin());
    if (e.isDamagedDatabase())
        return QStringLiteral("файл базы данных поврежден; его исправляет администратор (обслуживание базы данных)");
    constexpr qint64 kBadFormat = 335544323, kWrongOds = 335544379; // isc_bad_db_format, isc_wrong_ods
    if (e.hasCode(kBadFormat))
        return QStringLiteral("файл не является базой данных Firebird");
    if (e.hasCode(kWrongOds))
        return QStringLiteral("файл базы данных сделан другой версией Firebird");
    if (e.isFileNotOpened())
        return QStringLiteral("сервер не может открыть файл базы данных (его нет, или к нему нет доступа)");
    if (isOverflow(e))
        return QStringLiteral("число не помещается в поле: проверьте введенные числа");
    return QStringLiteral("сервер не выполнил шаг (код ошибки %1)").arg(e.gdsCode());
}

bool log(const QString &serverText, const QString &context)
{
    const QString line = serverText.simplified();
    return errorlog::append(app().DbFolder, context.isEmpty() ? line : context + QStringLiteral(": ") + line,
                            QDateTime::currentDateTime());
}

QString text(const std::exception &e, const QString &context)
{
    const auto *server = dynamic_cast<const fb::Error *>(&e);
    if (!server)
        return QString::fromUtf8(e.what());
    if (!isServerText(*server))
        return server->message();
    const bool logged = log(server->message(), context);
    // The schema's own exceptions speak the user's words.
    if (const QString words = schemaWords(*server); !words.isEmpty())
        return words;
    // With no data folder (a command-line tool) there is no log: the
    // administrator at the console reads the server's text after the words.
    QString words = serverWords(*server) + QStringLiteral(". ")
        + (logged ? loggedNote() : server->message().trimmed());
    // A missing right on a server names what the administrator runs.
    if (const QString right = logins::missingRightText(*server, app().IBDatabase1.databaseName()); !right.isEmpty())
        words += QLatin1Char('\n') + right;
    return words;
}

QString toolOutput(const QString &output, const QString &context)
{
    if (output.trimmed().isEmpty())
        return QString();
    return log(output, context) ? loggedNote() : output.trimmed();
}

} // namespace failurewords
