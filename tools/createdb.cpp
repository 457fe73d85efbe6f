// Creates a working set of databases (BAZA.GDB, NACH.GDB, RASCHET.GDB) in a
// folder and, when asked, registers it in config.ini of a working folder.
//   domschet-createdb FOLDER [--register WORKDIR] [--name NAME] [--keep-existing]
// --keep-existing: a folder that already holds a complete set (all three
// files open and carry this schema's mark) is only registered; an incomplete
// one is refused with what is wrong.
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
    const QString mainPath = QDir(folder).filePath(schema::kMainFile);
    if (!workdir.isEmpty()) {
        const QString problem = dblist::entryProblem(name.isEmpty() ? QStringLiteral("База_1") : name, mainPath);
        if (!problem.isEmpty()) {
            err << problem << "\n";
            return 2;
        }
    }
    const bool exists = QFile::exists(schema::findFileNoCase(folder, schema::kMainFile));
    bool created = false;
    try {
        if (keepExisting && exists) {
            // Only a whole set made by this schema is taken as it is; what an
            // interrupted creation or another program left is named, not used.
            const QString problem = schema::checkSet(folder);
            if (!problem.isEmpty()) {
                err << problem << "\n";
                return 1;
            }
        } else {
            schema::createDatabaseSet(folder);
            created = true;
        }
    } catch (const fb::Error &e) {
        err << e.message() << "\n";
        return 1;
    }
    if (!workdir.isEmpty()) {
        QList<DatabaseEntry> list = dblist::load(workdir);
        bool registered = false;
        for (const DatabaseEntry &e : list)
            registered = registered || QDir::cleanPath(e.path) == QDir::cleanPath(mainPath);
        if (!registered) {
            list << DatabaseEntry{name.isEmpty() ? dblist::proposeName(list) : name, mainPath};
            if (!dblist::save(workdir, list)) {
                err << "cannot write config.ini in " << workdir << "\n";
                return 1;
            }
        }
    }
    QTextStream(stdout) << (created ? "created " : "kept ") << mainPath << "\n";
    return 0;
}
