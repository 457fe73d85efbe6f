#include "appcontext.h"

#include "heartbeat.h"

#include "platform/codepage.h"

#include <QDir>
#include <QFile>

AppContext::AppContext()
{
    // No account here: embedded files need none, and a server's comes from the environment.
    const QStringList params = {QStringLiteral("lc_ctype=UTF8")};
    IBDatabase1.setParams(params);
    IBDatabaseNach.setParams(params);
    IBDatabaseArhive.setParams(params);
    CurrentFolder = QDir::currentPath();
}

void AppContext::closeConnections()
{
    // The run's heartbeat goes with the program's connections; its row stays
    // as a cut-off run leaves it, and the next one takes it again.
    sessions::heartbeat().stop(false);
    for (fb::Database *db : {&IBDatabase1, &IBDatabaseArhive, &IBDatabaseNach}) {
        try {
            db->close();
        } catch (const fb::Error &) {
            // A broken connection is gone all the same.
        }
    }
}

AppContext &app()
{
    static AppContext ctx;
    return ctx;
}

const char *const kAdminModeChord = "Ctrl+Alt+Shift+F12";

QString adminModeHint()
{
    return QStringLiteral("Режим настройки администратора включается в главном окне клавишами %1.")
        .arg(QString::fromLatin1(kAdminModeChord));
}

QString makerFooterText()
{
    return QStringLiteral("Документ подготовлен с помощью программы \"Орвета: Домсчёт\" "
                          "Орвета, поддержка пользователей: support@orveta.example");
}

namespace errorlog {

QString filePath(const QString &dbFolder)
{
    return QDir(dbFolder).filePath(QStringLiteral("Log/errlog.txt"));
}

bool append(const QString &dbFolder, const QString &message, const QDateTime &when)
{
    if (dbFolder.isEmpty())
        return false;
    QDir(dbFolder).mkpath(QStringLiteral("Log"));
    QFile f(filePath(dbFolder));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QString line = message + QStringLiteral("; ") + when.date().toString(QStringLiteral("dd.MM.yyyy"))
        + ' ' + when.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("\r\n");
    return f.write(cp::toCp1251(line)) > 0;
}

} // namespace errorlog
