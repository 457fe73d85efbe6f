// Creates a working set of databases (BAZA.GDB, NACH.GDB, RASCHET.GDB) in a
// folder and, when asked, registers it in config.ini of a working folder.
//   domschet-createdb FOLDER [--register WORKDIR] [--name NAME] [--keep-existing]
// --keep-existing: a folder that already holds BAZA.GDB is only registered.
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "shell/databaselist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    QStringList args = qa.arguments().mid(1);
    QTextStream err(stderr);
    if (args.isEmpty() || args.first().startsWith('-')) {
        err << "usage: domschet-createdb FOLDER [--register WORKDIR] [--name NAME] [--keep-existing]\n";
        return 2;
    }
    const QString folder = QDir(args.takeFirst()).absolutePath();
    QString workdir, name;
    bool keepExisting = false;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--register") && !args.isEmpty())
            workdir = args.takeFirst();
        else if (a == QLatin1String("--keep-existing"))
            keepExisting = true;
        else if (a == QLatin1String("--name") && !args.isEmpty())
            name = args.takeFirst();
        else {
            err << "unknown argument: " << a << "\n";
            return 2;
        }
    }
    const bool exists = QFile::exists(schema::findFileNoCase(folder, schema::kMainFile));
    try {
        if (!(keepExisting && exists))
            schema::createDatabaseSet(folder);
    } catch (const fb::Error &e) {
        err << e.message() << "\n";
        return 1;
    }
    if (!workdir.isEmpty()) {
        QList<DatabaseEntry> list = dblist::load(workdir);
        list << DatabaseEntry{name.isEmpty() ? dblist::proposeName(list) : name,
                              QDir(folder).filePath(schema::kMainFile)};
        if (!dblist::save(workdir, list)) {
            err << "cannot write config.ini in " << workdir << "\n";
            return 1;
        }
    }
    QTextStream(stdout) << "created " << QDir(folder).filePath(schema::kMainFile) << "\n";
    return 0;
}
