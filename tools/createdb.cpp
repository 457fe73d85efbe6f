// Creates a working set of databases (BAZA.GDB, NACH.GDB, RASCHET.GDB) in a
// folder and, when asked, registers it in config.ini of a working folder.
//   domschet-createdb FOLDER [--register WORKDIR] [--name NAME] [--keep-existing]
//                     [--update] [--wait-window] [--quiet]
//   domschet-createdb --prepare-template
//   domschet-createdb --update-archive ARCHIVE
//   domschet-createdb --fingerprint
//   domschet-createdb host:/FOLDER --grant LOGIN [--admin]
// --keep-existing: a folder that already holds a complete set (all three
// files open and carry this schema's mark) is only registered; an incomplete
// one is refused with what is wrong. A set of an older schema version is
// registered and told as older ("kept older"); with --update it is brought
// up to date first (backed up, as the program does). A newer one is refused.
// --wait-window: on a desktop, the please-wait window shows while a creation
// takes longer than a second (the first set of a new schema version, which
// makes the template first).
// --prepare-template: makes the pristine set of this schema version that new
// local sets are copied from, unless it is there already (the build runs it).
// --update-archive: brings a month archive file of an older schema version on
// this computer up to date in place, so that the office may correct it; the
// archive as it was stays beside it ("<archive>.версия<N>~"). Run it where
// the file lies (on a server's computer for a server's archive, given by its
// path or its name on that server) while nobody has the archive open: it is
// refused, naming them, while anyone has.
// --grant: gives the server login LOGIN what the program uses in the set on
// a server (run under SYSDBA or the owner): the program's role in the three
// databases and the month archives, the right to create databases (the
// copies and archives the program makes), and RDB$ADMIN in the archives
// (the copies of archives of older versions); --admin gives RDB$ADMIN in the
// three databases too (the month change, the recalculations over closed
// months and the upkeep copy the main database). See shell/logins.h.
// --fingerprint: prints the line db/upgrade/fingerprints wants for the schema
// files compiled into this build, "<version> <fingerprint>" (docs/db.md).
// Each step is printed on standard output unless --quiet.
//
// FOLDER may be a folder on a Firebird server, "host:/path" (or
// "host/port:/path"): the databases are then created through the server, so
// that the files are the server's own, statement by statement; the folder
// must exist on the server. The server's account is taken from
// DOMSCHET_DB_USER and DOMSCHET_DB_PASSWORD (or ISC_USER and ISC_PASSWORD).
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "platform/schemaupdate.h"
#include "platform/waitwindow.h"
#include "shell/archivecopy.h"
#include "shell/connection.h"
#include "shell/databaselist.h"
#include "shell/logins.h"
#include "shell/setupdate.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <memory>

namespace {

// Whether the main database of a set on a server is there: it opens, or the
// server says something other than that it cannot open the file. A refused
// account or a silent server is thrown.
bool remoteMainExists(const QString &mainPath)
{
    try {
        fb::Database db(mainPath);
        db.open();
        return true;
    } catch (const fb::Error &e) {
        if (e.isFileNotOpened())
            return false;
        throw;
    }
}

// The user's words for a failed creation on a server: who refused and why,
// then the server's own text.
QString remoteFailureText(const QString &folder, const fb::Error &e)
{
    const dblist::ConnectionTarget t = dblist::target(folder + QStringLiteral("/") + schema::kMainFile);
    const QString path = folder.mid(t.serverName.size() + 1);
    QString text;
    if (e.isLoginRefused() || e.isServerUnreachable())
        text = connection::serverFailureText(t.serverName, path, e);
    else if (e.isFileNotOpened())
        text = QStringLiteral("Сервер %1 не может создать базы данных в папке %2: папки нет на сервере, "
                              "или пользователь сервера (firebird) не может в неё писать, или в ней уже есть "
                              "файл с тем же именем. Папку делает администратор сервера.")
                   .arg(t.serverName, path);
    else
        text = QStringLiteral("Не удалось создать базы данных на сервере %1.").arg(t.serverName);
    return text + QStringLiteral("\n") + e.message();
}

// A desktop to show a window on: a display server, or a platform asked for.
bool haveDesktop()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

bool wantsWindow(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--wait-window")
            return haveDesktop();
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const bool window = wantsWindow(argc, argv);
    std::unique_ptr<QCoreApplication> qa(window ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
    QStringList args = qa->arguments().mid(1);
    QTextStream err(stderr);
    bool quiet = args.removeAll(QStringLiteral("--quiet")) > 0;
    args.removeAll(QStringLiteral("--wait-window"));
    QElapsedTimer clock;
    clock.start();
    auto say = [&](const QString &line) {
        if (quiet)
            return;
        QTextStream out(stdout);
        out << QStringLiteral("[%1 s] ").arg(clock.elapsed() / 1000.0, 0, 'f', 1) << line << Qt::endl;
    };

    if (args == QStringList{QStringLiteral("--fingerprint")}) {
        QTextStream(stdout) << schema::programVersion() << ' ' << schema::schemaVersion() << Qt::endl;
        return 0;
    }
    if (args == QStringList{QStringLiteral("--prepare-template")}) {
        try {
            const bool ready = schema::templateReady();
            const QString folder = schema::templateFolder(say);
            if (!ready)
                say(QStringLiteral("Шаблон баз данных готов: %1").arg(folder));
        } catch (const fb::Error &e) {
            err << e.message() << "\n";
            return 1;
        }
        return 0;
    }
    if (args.size() == 2 && args.first() == QLatin1String("--update-archive")) {
        try {
            say(archivecopy::updateArchiveFile(args.at(1), say));
        } catch (const fb::Error &e) {
            err << e.message() << "\n";
            return 1;
        }
        return 0;
    }
    if (args.isEmpty() || args.first().startsWith('-')) {
        err << "usage: domschet-createdb FOLDER [--register WORKDIR] [--name NAME] [--keep-existing]"
               " [--update] [--wait-window] [--quiet]\n"
               "       domschet-createdb --prepare-template\n"
               "       domschet-createdb --update-archive ARCHIVE\n"
               "       domschet-createdb host:/FOLDER --grant LOGIN [--admin]\n"
               "       domschet-createdb --fingerprint\n";
        return 2;
    }
    const QString given = args.takeFirst();
    const bool remote = fb::Database::isRemoteName(given);
    const QString folder = remote ? given : QDir(given).absolutePath();
    QString workdir, name;
    bool keepExisting = false;
    bool update = false;
    bool older = false;
    QString grantLogin;
    bool grantAdmin = false;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--register") && !args.isEmpty())
            workdir = args.takeFirst();
        else if (a == QLatin1String("--keep-existing"))
            keepExisting = true;
        else if (a == QLatin1String("--update"))
            update = true;
        else if (a == QLatin1String("--name") && !args.isEmpty())
            name = args.takeFirst();
        else if (a == QLatin1String("--grant") && !args.isEmpty())
            grantLogin = args.takeFirst();
        else if (a == QLatin1String("--admin"))
            grantAdmin = true;
        else {
            err << "unknown argument: " << a << "\n";
            return 2;
        }
    }
    if (grantAdmin && grantLogin.isEmpty()) {
        err << "--admin goes with --grant LOGIN\n";
        return 2;
    }
    if (!grantLogin.isEmpty()) {
        try {
            const logins::GrantResult r = logins::grantLogin(folder, grantLogin, grantAdmin, say);
            for (const QString &line : r.done)
                QTextStream(stdout) << line << "\n";
            for (const QString &line : r.problems)
                err << line << "\n";
        } catch (const fb::Error &e) {
            err << (e.isLoginRefused() || e.isServerUnreachable()
                        ? remoteFailureText(folder, e)
                        : QStringLiteral("Права учетной записи %1 не выданы: %2").arg(grantLogin, e.message()))
                << "\n";
            return 1;
        }
        return 0;
    }
    const QChar sep = remote && folder.contains('\\') ? QChar('\\') : QChar('/');
    const QString mainPath = remote ? (folder.endsWith(sep) ? folder : folder + sep) + schema::kMainFile
                                    : QDir(folder).filePath(schema::kMainFile);
    if (!workdir.isEmpty()) {
        const QString problem = dblist::entryProblem(name.isEmpty() ? QStringLiteral("База_1") : name, mainPath);
        if (!problem.isEmpty()) {
            err << problem << "\n";
            return 2;
        }
    }
    if (!remote && schema::finishInterruptedCreation(folder))
        say(QStringLiteral("Завершено прерванное создание баз данных в %1").arg(folder));
    bool created = false;
    try {
        const bool exists = remote ? remoteMainExists(mainPath)
                                   : QFile::exists(schema::findFileNoCase(folder, schema::kMainFile));
        if (exists && !keepExisting) {
            err << QStringLiteral("Файл базы данных уже существует: %1").arg(mainPath) << "\n";
            return 1;
        }
        if (keepExisting && exists) {
            // A whole set of this program's schema version is taken as it
            // is; an older one is registered and told (and updated with
            // --update); a newer one, or what an interrupted creation or
            // another program left, is named and not used.
            say(QStringLiteral("Проверка баз данных в %1").arg(folder));
            const QString prefix = mainPath.left(mainPath.size() - schema::kMainFile.size());
            setupdate::Where where;
            where.mainName = remote ? mainPath : schema::findFileNoCase(folder, schema::kMainFile);
            where.chargesName = remote ? prefix + schema::kChargesFile : schema::findFileNoCase(folder, schema::kChargesFile);
            where.calcName = remote ? prefix + schema::kCalcFile : schema::findFileNoCase(folder, schema::kCalcFile);
            where.programFolder = QCoreApplication::applicationDirPath();
            for (const QString &f : {where.chargesName, where.calcName})
                if (!remote && !QFile::exists(f)) {
                    err << QStringLiteral("Нет файла базы данных: %1").arg(f) << "\n";
                    return 1;
                }
            setupdate::Options options;
            options.ask = false;
            options.update = update;
            options.progress = say;
            options.tell = [&](const QString &text, bool error) {
                if (error)
                    err << text << "\n";
                else
                    QTextStream(stdout) << text << "\n";
            };
            const setupdate::Result r = setupdate::ensureCurrent(where, options);
            if (r == setupdate::Result::Refused)
                return 1;
            older = r == setupdate::Result::Older;
        } else {
            say(QStringLiteral("Создание баз данных в %1").arg(folder));
            schema::CreateOptions opt;
            if (window) {
                // The creation runs beside the window, which shows only when
                // the step takes longer than its delay.
                ThreadWindow wait;
                wait.SetText(QStringLiteral("Создание баз данных…"));
                opt.progress = [&](const QString &step) {
                    say(step);
                    wait.SetText(QStringLiteral("Создание баз данных…\n") + step);
                };
                wait.run([&] { schema::createDatabaseSet(folder, opt); });
            } else {
                opt.progress = say;
                schema::createDatabaseSet(folder, opt);
            }
            created = true;
        }
    } catch (const fb::Error &e) {
        err << (remote ? remoteFailureText(folder, e) : e.message()) << "\n";
        return 1;
    } catch (const ThreadWindowError &e) {
        err << e.text() << "\n";
        return 1;
    }
    if (!workdir.isEmpty()) {
        // A clerk's fresh computer has no working folder yet: it is made
        // here, as the program makes it at its first start.
        if (!QDir().mkpath(workdir)) {
            err << "cannot make the working folder " << workdir << "\n";
            return 1;
        }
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
    QTextStream(stdout) << (created ? "created " : older ? "kept older " : "kept ") << mainPath << "\n";
    return 0;
}
