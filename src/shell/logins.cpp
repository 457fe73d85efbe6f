#include "logins.h"

#include "archivetable.h"
#include "databaselist.h"
#include "failurewords.h"
#include "platform/fbdb.h"
#include "platform/grants.h"
#include "platform/schema.h"

namespace logins {
namespace {

QString fileOf(const QString &name)
{
    const int sep = dblist::lastSeparator(name);
    return sep >= 0 ? name.mid(sep + 1) : name;
}

QString quotedLogin(const QString &login) { return QLatin1Char('"') + QString(login).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// A login as the server keeps it: an unquoted name in capitals, a quoted
// one as written.
QString serverLogin(const QString &given)
{
    const QString t = given.trimmed();
    if (t.size() > 1 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        return t.mid(1, t.size() - 2);
    return t.toUpper();
}

QString rightsNote()
{
    return QStringLiteral("(под учетной записью SYSDBA, на любом компьютере, откуда виден сервер)");
}

QString copyWords(const QString &login, const CopyWhat &what)
{
    const QString folder = setFolderOf(what.databaseName);
    return QStringLiteral("Учетная запись %1 не может сделать %2: сервер Firebird дает копировать базу данных только "
                          "SYSDBA, её владельцу и учетной записи с ролью RDB$ADMIN в ней. Администратор дает это право "
                          "один раз %3:\n    %4")
        .arg(login, what.text, rightsNote(), grantCommand(folder, login, what.mainDatabase));
}

QString createWords(const QString &login, const CopyWhat &what)
{
    const QString folder = setFolderOf(what.databaseName);
    return QStringLiteral("Учетной записи %1 сервер не разрешает создавать базы данных, а для этого нужно сделать %2 "
                          "как новую базу данных на сервере. Администратор дает это право один раз %3:\n    %4")
        .arg(login, what.text, rightsNote(), grantCommand(folder, login, what.mainDatabase));
}

} // namespace

QString configuredLogin()
{
    const QString user = qEnvironmentVariable("DOMSCHET_DB_USER", qEnvironmentVariable("ISC_USER"));
    return user.isEmpty() ? QStringLiteral("SYSDBA") : serverLogin(user);
}

QString setFolderOf(const QString &databaseName)
{
    const int sep = dblist::lastSeparator(databaseName);
    return sep >= 0 ? databaseName.left(sep) : databaseName;
}

QString grantCommand(const QString &setFolder, const QString &login, bool admin)
{
    return QStringLiteral("domschet-createdb %1 --grant %2%3")
        .arg(setFolder, login, admin ? QStringLiteral(" --admin") : QString());
}

QStringList copyRoleArgs(const QString &databaseName)
{
    if (!fb::Database::isRemoteName(databaseName))
        return {};
    return {QStringLiteral("-role"), QStringLiteral("RDB$ADMIN")};
}

QString copyRefusal(fb::Database &db, const CopyWhat &what, bool creates)
{
    if (!fb::Database::isRemoteName(db.databaseName()))
        return {};
    const grants::LoginRights r = grants::loginRights(db);
    if (!r.mayCopy())
        return copyWords(r.login, what);
    if (creates && !r.mayCreate)
        return createWords(r.login, what);
    return {};
}

QString toolRefusal(const QString &toolOutput, const CopyWhat &what)
{
    if (toolOutput.contains(QLatin1String("You must be either SYSDBA or owner of the database")))
        return copyWords(configuredLogin(), what);
    if (toolOutput.contains(QLatin1String("no permission for CREATE access to DATABASE")))
        return createWords(configuredLogin(), what);
    return {};
}

QString createFailureText(const fb::Error &e, const QString &name, const CopyWhat &what)
{
    if (e.isPermissionDenied())
        return createWords(configuredLogin(), what);
    const dblist::ConnectionTarget t = dblist::target(name);
    const QString server = t.serverName;
    const QString path = setFolderOf(t.remoteBasePath);
    if (e.isFileExisting())
        return QStringLiteral("Не удалось сделать %1: на сервере %2 в папке %3 уже есть файл %4.")
            .arg(what.text, server, path, fileOf(name));
    if (e.isFileNotCreated())
        return QStringLiteral("Сервер %1 не может создать файл %2 в папке %3: папки нет на сервере, или пользователь "
                              "сервера (firebird) не может в неё писать, или на диске нет места. Это исправляет "
                              "администратор сервера. %4")
            .arg(server, fileOf(name), path, failurewords::toolOutput(e.message(), name));
    return QStringLiteral("Не удалось сделать %1 на сервере %2: %3").arg(what.text, server, failurewords::text(e, name));
}

QString missingRightText(const fb::Error &e, const QString &databaseName)
{
    if (!e.isPermissionDenied() || !fb::Database::isRemoteName(databaseName))
        return {};
    const QString login = configuredLogin();
    return QStringLiteral("У учетной записи %1 на сервере нет прав на это действие. Права программы ей дает "
                          "администратор один раз %2:\n    %3")
        .arg(login, rightsNote(), grantCommand(setFolderOf(databaseName), login, false));
}

GrantResult grantLogin(const QString &setFolder, const QString &given, bool admin,
                       const std::function<void(const QString &)> &progress)
{
    GrantResult out;
    const QString login = serverLogin(given);
    if (!fb::Database::isRemoteName(setFolder))
        throw fb::Error(QStringLiteral("Права учетных записей нужны только базам данных на сервере (host:/папка); "
                                       "базы на этом компьютере программа открывает сама."));
    if (login.isEmpty() || login == QLatin1String("SYSDBA"))
        throw fb::Error(QStringLiteral("Учетной записи SYSDBA права давать не нужно."));
    const QChar sep = setFolder.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    const QString prefix = setFolder.endsWith(sep) ? setFolder : setFolder + sep;
    auto say = [&](const QString &line) {
        if (progress)
            progress(line);
    };
    fb::Database main(prefix + schema::kMainFile);
    main.open();
    const grants::LoginRights mine = grants::loginRights(main);
    if (!mine.administrator)
        throw fb::Error(QStringLiteral("Права учетным записям дает администратор: SYSDBA или владелец базы данных "
                                       "(сейчас учетная запись %1).")
                            .arg(mine.login));
    bool known = true;
    try {
        fb::Query q(&main);
        q.setSql(QStringLiteral("select count(*) from SEC$USERS where SEC$USER_NAME = ?"));
        q.setParam(0, login);
        q.open();
        known = q.field(0).toInt() > 0;
        q.transaction()->commit();
    } catch (const fb::Error &) {
    }
    if (!known)
        out.problems << QStringLiteral("Учетной записи %1 на сервере пока нет: права ей выданы, а войти она сможет, "
                                       "когда администратор её создаст (например, в isql: CREATE USER %1 PASSWORD "
                                       "'пароль';).")
                            .arg(login);
    for (const QString &file : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile}) {
        say(QStringLiteral("%1: права программы для %2").arg(file, login));
        if (file == schema::kMainFile) {
            grants::grantToLogin(main, login, admin);
        } else {
            fb::Database db(prefix + file);
            db.open();
            grants::grantToLogin(db, login, admin);
            db.close();
        }
    }
    out.done << QStringLiteral("Учетной записи %1 даны права программы (роль %2)%3 в базах данных %4, %5, %6.")
                    .arg(login, fb::kProgramRole,
                         admin ? QStringLiteral(" и роль RDB$ADMIN для копий основной базы") : QString(),
                         schema::kMainFile, schema::kChargesFile, schema::kCalcFile);
    // The right to create databases is the server's own (its security
    // database); granted through any attachment of an administrator.
    try {
        fb::executeDdl(main, QStringLiteral("GRANT CREATE DATABASE TO USER %1").arg(quotedLogin(login)));
        out.done << QStringLiteral("Учетной записи %1 разрешено создавать базы данных на сервере (копии для "
                                   "расчетов и архивов).")
                        .arg(login);
    } catch (const fb::Error &e) {
        out.problems << QStringLiteral("Право создавать базы данных учетной записи %1 не дано: %2")
                            .arg(login, failurewords::text(e, QStringLiteral("GRANT CREATE DATABASE TO USER ") + login));
    }
    int archives = 0;
    for (const archivetable::Row &r : archivetable::read(main)) {
        const QString name = prefix + r.file;
        say(QStringLiteral("%1: права программы для %2").arg(r.file, login));
        try {
            fb::Database db(name);
            db.open();
            grants::grantToLogin(db, login, true);
            db.close();
            ++archives;
        } catch (const fb::Error &e) {
            out.problems << QStringLiteral("Архив %1: права не даны: %2").arg(r.file, failurewords::text(e, name));
        }
    }
    if (archives > 0)
        out.done << QStringLiteral("В архивах месяцев (%1) учетной записи %2 даны права программы и роль RDB$ADMIN "
                                   "(копии архивов прежних версий).")
                        .arg(archives)
                        .arg(login);
    main.close();
    return out;
}

} // namespace logins
