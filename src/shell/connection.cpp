#include "connection.h"

#include "appcontext.h"
#include "application.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "sessions.h"

#include <QFileInfo>

namespace connection {

Outcome connectPath(const QString &path)
{
    AppContext &a = app();
    a.BaseConnected = false;
    const dblist::ConnectionTarget t = dblist::target(path);
    a.connection = t;
    a.statusTexts[1].clear();

    if (t.connectionKind == QLatin1String("LOCAL") && !QFileInfo(path).isFile()) {
        msg::show(QStringLiteral("Внимание"), QStringLiteral("Отсутствует файл базы данных: ") + path,
                  msg::Icon::Warning);
        a.statusTexts[0] = kFailedText;
        return Outcome::MissingFile;
    }

    a.DbFolder = t.dbFolder;
    try {
        a.closeConnections();
        a.IBDatabaseNach.setDatabaseName(t.chargesName);
        a.IBDatabaseArhive.setDatabaseName(t.calcName);
        a.IBDatabase1.setDatabaseName(t.mainName);
        a.IBDatabaseNach.open();
        a.IBDatabaseArhive.open();
        a.IBDatabase1.open();
        // The engine took SIGTERM and SIGINT on attaching: they are ours.
        termination::takeSignals();
        if (!schema::isOurDatabase(a.IBDatabase1) || !schema::isOurDatabase(a.IBDatabaseArhive))
            throw fb::Error(QStringLiteral("Файл не является базой данных программы: %1").arg(path));
        a.statusTexts[0] = kConnectedText;
        sessions::seedFirstUser(a.IBDatabase1, a.IBStoredProcBase);
    } catch (const fb::Error &e) {
        // Nothing stays open; the status bar says why.
        termination::takeSignals();
        a.closeConnections();
        a.statusTexts[0] = kFailedText;
        a.statusTexts[1] = e.message().section('\n', 0, 0);
        return Outcome::Failed;
    }
    a.BaseConnected = true;
    return Outcome::Connected;
}

} // namespace connection
