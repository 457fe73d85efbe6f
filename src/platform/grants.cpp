#include "grants.h"

#include "fbdb.h"
#include "schema.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>

#include <tuple>

namespace grants {
namespace {

const QString kGrantFile = QStringLiteral(":/db/common/s00c_schema_grants.sql");
const QString kGrantTable = QStringLiteral("T_SCHEMA_GRANT");
// What an update makes before its steps (the tables of the versions and
// this one, the hold's exception and the check's, which it makes in a set
// that lacks it): no sign of what the office gave.
const QStringList kUpdateObjects{QStringLiteral("T_SCHEMA_VERSION"), QStringLiteral("T_SCHEMA_STEP"), kGrantTable,
                                QStringLiteral("E_DOMSCHET_HOLD"), QStringLiteral("E_PROGRAM_OLDER_THAN_SET")};

using Rows = QVector<QVector<fb::Value>>;

Rows rows(fb::Database &db, fb::Transaction &tr, const QString &sql, const QList<fb::Value> &params = {})
{
    fb::Query q(&db, &tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params.at(i));
    Rows out;
    q.openEach([&](const QVector<fb::Value> &row) { out << row; });
    return out;
}

void run(fb::Database &db, fb::Transaction &tr, const QString &sql)
{
    fb::Query q(&db, &tr);
    q.setParamCheck(false);
    q.setSql(sql);
    q.exec();
}

// The GRANTs of an update, a thousand after the code is made again: a
// hundred to a round (a round each cost the update most of a second).
void runAll(fb::Database &db, fb::Transaction &tr, const QStringList &statements)
{
    schema::executeTogether(tr, statements, [&](const QString &stmt) { run(db, tr, stmt); });
}

QString quoted(const QString &name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// The kinds of objects rights are held on, as written in T_SCHEMA_GRANT.
const QString kTable = QStringLiteral("TABLE");
const QString kView = QStringLiteral("VIEW");
const QString kProcedure = QStringLiteral("PROCEDURE");
const QString kFunction = QStringLiteral("FUNCTION");
const QString kSequence = QStringLiteral("SEQUENCE");
const QString kException = QStringLiteral("EXCEPTION");

// The kinds the code remake drops and makes again.
bool isCodeKind(const QString &kind)
{
    return kind == kView || kind == kProcedure || kind == kFunction || kind == kException;
}

// The privileges a kind takes, as RDB$USER_PRIVILEGES writes them.
QStringList privilegesOf(const QString &kind)
{
    if (kind == kTable || kind == kView)
        return {QStringLiteral("S"), QStringLiteral("I"), QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("R")};
    if (kind == kProcedure || kind == kFunction)
        return {QStringLiteral("X")};
    return {QStringLiteral("G")};
}

QString privilegeWord(const QString &p)
{
    static const QHash<QString, QString> words{{QStringLiteral("S"), QStringLiteral("SELECT")},
                                               {QStringLiteral("I"), QStringLiteral("INSERT")},
                                               {QStringLiteral("U"), QStringLiteral("UPDATE")},
                                               {QStringLiteral("D"), QStringLiteral("DELETE")},
                                               {QStringLiteral("R"), QStringLiteral("REFERENCES")},
                                               {QStringLiteral("X"), QStringLiteral("EXECUTE")},
                                               {QStringLiteral("G"), QStringLiteral("USAGE")}};
    return words.value(p);
}

// "ON ..." of a GRANT for an object of a kind.
QString onClause(const QString &kind, const QString &object)
{
    if (kind == kProcedure)
        return QStringLiteral("PROCEDURE ") + quoted(object);
    if (kind == kFunction)
        return QStringLiteral("FUNCTION ") + quoted(object);
    if (kind == kSequence)
        return QStringLiteral("SEQUENCE ") + quoted(object);
    if (kind == kException)
        return QStringLiteral("EXCEPTION ") + quoted(object);
    return quoted(object);
}

// The user objects of a database by kind, and whom the rights are never
// written for: SYSDBA and the owner hold every right, and the program's
// role is given its own anew.
struct Objects {
    QHash<QString, QStringList> byKind;
    QHash<QString, QSet<QString>> names;
    QString owner;

    bool exists(const QString &kind, const QString &name) const { return names.value(kind).contains(name); }
    // The kind of an object RDB$USER_PRIVILEGES names by its type, or empty
    // for a system object or one of no kind kept here.
    QString kind(int objectType, const QString &name) const
    {
        switch (objectType) {
        case 0:
            return exists(kTable, name) ? kTable : exists(kView, name) ? kView : QString();
        case 5:
            return exists(kProcedure, name) ? kProcedure : QString();
        case 7:
            return exists(kException, name) ? kException : QString();
        case 14:
            return exists(kSequence, name) ? kSequence : QString();
        case 15:
            return exists(kFunction, name) ? kFunction : QString();
        default:
            return {};
        }
    }
};

Objects readObjects(fb::Database &db, fb::Transaction &tr)
{
    Objects o;
    const Rows r = rows(db, tr, QStringLiteral(
        "select trim(rdb$relation_name), iif(rdb$view_blr is null, 'TABLE', 'VIEW') from rdb$relations "
        " where coalesce(rdb$system_flag, 0) = 0 "
        "union all select trim(rdb$procedure_name), 'PROCEDURE' from rdb$procedures "
        " where coalesce(rdb$system_flag, 0) = 0 and rdb$package_name is null "
        "union all select trim(rdb$function_name), 'FUNCTION' from rdb$functions "
        " where coalesce(rdb$system_flag, 0) = 0 and rdb$package_name is null "
        "union all select trim(rdb$generator_name), 'SEQUENCE' from rdb$generators "
        " where coalesce(rdb$system_flag, 0) = 0 "
        "union all select trim(rdb$exception_name), 'EXCEPTION' from rdb$exceptions "
        " where coalesce(rdb$system_flag, 0) = 0"));
    for (const auto &row : r) {
        const QString name = row.at(0).toString();
        const QString kind = row.at(1).toString().trimmed();
        o.byKind[kind] << name;
        o.names[kind].insert(name);
    }
    const Rows owner = rows(db, tr, QStringLiteral("select trim(rdb$owner_name) from rdb$relations "
                                                   "where rdb$relation_name = 'RDB$DATABASE'"));
    if (!owner.isEmpty())
        o.owner = owner.first().at(0).toString();
    return o;
}

bool hasTable(fb::Database &db, fb::Transaction &tr, const QString &table)
{
    return !rows(db, tr, QStringLiteral("select 1 from rdb$relations where rdb$relation_name = ?"), {table}).isEmpty();
}

// One right as T_SCHEMA_GRANT keeps it; an empty object stands for every
// object of the kind.
struct Right {
    QString user;
    int userType = 8;
    QString privilege;
    QString kind;
    QString object;
    QString field;
    int option = 0;
    auto key() const { return std::tie(user, userType, privilege, kind, object, field, option); }
    bool operator<(const Right &o) const { return key() < o.key(); }
    bool operator==(const Right &o) const { return key() == o.key(); }
};

// "USER x", "ROLE x", "PROCEDURE x"... as a GRANT names its grantee; empty
// for a kind of grantee that cannot be given a right again.
QString granteeClause(const QString &user, int userType)
{
    switch (userType) {
    case 8:
        return user == QLatin1String("PUBLIC") ? QStringLiteral("PUBLIC") : QStringLiteral("USER ") + quoted(user);
    case 13:
        return QStringLiteral("ROLE ") + quoted(user);
    case 5:
        return QStringLiteral("PROCEDURE ") + quoted(user);
    case 15:
        return QStringLiteral("FUNCTION ") + quoted(user);
    case 2:
        return QStringLiteral("TRIGGER ") + quoted(user);
    case 1:
        return QStringLiteral("VIEW ") + quoted(user);
    default:
        return {};
    }
}

// Whether a grantee is there to be given a right: a login or role always
// (a login lives on the server, a role is never dropped by the remake), a
// piece of code when it was made again.
bool granteeExists(fb::Database &db, fb::Transaction &tr, const Objects &o, const QString &user, int userType)
{
    switch (userType) {
    case 8:
    case 13:
        return true;
    case 5:
        return o.exists(kProcedure, user);
    case 15:
        return o.exists(kFunction, user);
    case 1:
        return o.exists(kView, user);
    case 2:
        return !rows(db, tr, QStringLiteral("select 1 from rdb$triggers where rdb$trigger_name = ?"), {user}).isEmpty();
    default:
        return false;
    }
}

// The GRANT statements for a set of rights on existing objects, one per
// object, column, option and set of privileges, naming all its grantees.
QStringList grantStatements(const QList<Right> &rights)
{
    // object -> (grantee, field, option) -> privileges
    struct Target {
        QString kind, object, field;
        int option;
        auto key() const { return std::tie(kind, object, field, option); }
        bool operator<(const Target &o) const { return key() < o.key(); }
    };
    QMap<Target, QMap<QString, QSet<QString>>> byTarget;
    for (const Right &r : rights) {
        const QString grantee = granteeClause(r.user, r.userType);
        if (grantee.isEmpty() || privilegeWord(r.privilege).isEmpty())
            continue;
        byTarget[Target{r.kind, r.object, r.field, r.option}][grantee].insert(r.privilege);
    }
    QStringList out;
    for (auto t = byTarget.cbegin(); t != byTarget.cend(); ++t) {
        // Grantees with the same privileges share one statement.
        QMap<QString, QStringList> byPrivileges;
        for (auto g = t.value().cbegin(); g != t.value().cend(); ++g) {
            QStringList words;
            for (const QString &p : privilegesOf(t.key().kind))
                if (g.value().contains(p))
                    words << privilegeWord(p);
            byPrivileges[words.join(QStringLiteral(", "))] << g.key();
        }
        for (auto p = byPrivileges.cbegin(); p != byPrivileges.cend(); ++p) {
            QString privileges = p.key();
            if (!t.key().field.isEmpty())
                privileges += QStringLiteral(" (%1)").arg(quoted(t.key().field));
            out << QStringLiteral("GRANT %1 ON %2 TO %3%4")
                       .arg(privileges, onClause(t.key().kind, t.key().object), p.value().join(QStringLiteral(", ")),
                            t.key().option == 1 ? QStringLiteral(" WITH GRANT OPTION") : QString());
        }
    }
    return out;
}

// The rights the program's role lacks on `db` (every right on every object),
// and whether it lacks ALTER ANY TABLE.
QList<Right> missingProgramRights(fb::Database &db, fb::Transaction &tr, const Objects &o, bool *lacksAlter)
{
    QSet<QString> held;
    *lacksAlter = true;
    for (const auto &row : rows(db, tr, QStringLiteral("select trim(rdb$privilege), trim(rdb$relation_name), rdb$object_type "
                                                       "from rdb$user_privileges where rdb$user = ? and rdb$user_type = 13 "
                                                       "and rdb$field_name is null"),
                                {fb::kProgramRole})) {
        const QString p = row.at(0).toString();
        const QString name = row.at(1).toString();
        const int type = int(row.at(2).toInt());
        if (p == QLatin1String("L") && name == QLatin1String("SQL$TABLES"))
            *lacksAlter = false;
        const QString kind = o.kind(type, name);
        if (!kind.isEmpty())
            held.insert(p + QLatin1Char(' ') + name);
    }
    QList<Right> missing;
    for (auto k = o.byKind.cbegin(); k != o.byKind.cend(); ++k)
        for (const QString &name : k.value())
            for (const QString &p : privilegesOf(k.key()))
                if (!held.contains(p + QLatin1Char(' ') + name))
                    missing << Right{fb::kProgramRole, 13, p, k.key(), name, QString(), 0};
    return missing;
}

void ensureRole(fb::Database &db)
{
    fb::Transaction tr(&db);
    tr.start();
    try {
        if (rows(db, tr, QStringLiteral("select 1 from rdb$roles where rdb$role_name = ?"), {fb::kProgramRole}).isEmpty())
            run(db, tr, QStringLiteral("CREATE ROLE ") + fb::kProgramRole);
        tr.commit();
    } catch (...) {
        fb::rollbackQuietly(tr);
        throw;
    }
}

// The program's rights for its role, in `tr`.
void grantProgramRightsIn(fb::Database &db, fb::Transaction &tr, const Objects &o)
{
    bool lacksAlter = false;
    QStringList statements = grantStatements(missingProgramRights(db, tr, o, &lacksAlter));
    if (lacksAlter)
        statements << QStringLiteral("GRANT ALTER ANY TABLE TO ROLE ") + fb::kProgramRole;
    runAll(db, tr, statements);
}

QString where(fb::Database &db) { return db.databaseName().section(QLatin1Char('/'), -1); }

} // namespace

void grantProgramRights(fb::Database &db)
{
    ensureRole(db);
    fb::Transaction tr(&db);
    tr.start();
    try {
        const Objects o = readObjects(db, tr);
        grantProgramRightsIn(db, tr, o);
        tr.commit();
    } catch (const fb::Error &e) {
        fb::rollbackQuietly(tr);
        throw fb::Error(QStringLiteral("%1: права роли %2 не выданы: %3").arg(where(db), fb::kProgramRole, e.message()),
                        e.gdsCode(), e.sqlCode(), e.codes());
    }
}

void keepBeforeRemake(fb::Database &db)
{
    QList<Right> kept;
    bool tableThere = false;
    {
        fb::Transaction tr(&db, {QStringLiteral("concurrency"), QStringLiteral("read")});
        tr.start();
        const Objects o = readObjects(db, tr);
        tableThere = hasTable(db, tr, kGrantTable);
        auto skipped = [&](const QString &user, int type) {
            return (type == 8 && (user == QLatin1String("SYSDBA") || user == o.owner))
                   || (type == 13 && user == fb::kProgramRole);
        };
        // (grantee, type, privilege, kind) -> the objects it holds that on.
        QMap<std::tuple<QString, int, QString, QString>, QSet<QString>> whole;
        for (const auto &row : rows(db, tr, QStringLiteral(
                 "select trim(rdb$user), rdb$user_type, trim(rdb$privilege), trim(rdb$relation_name), rdb$object_type, "
                 "trim(coalesce(rdb$field_name, '')), coalesce(rdb$grant_option, 0) from rdb$user_privileges "
                 "where rdb$privilege in ('S', 'I', 'U', 'D', 'R', 'X', 'G') "
                 "and rdb$object_type in (0, 5, 7, 14, 15)"))) {
            Right r;
            r.user = row.at(0).toString();
            r.userType = int(row.at(1).toInt());
            r.privilege = row.at(2).toString();
            r.object = row.at(3).toString();
            r.kind = o.kind(int(row.at(4).toInt()), r.object);
            r.field = row.at(5).toString();
            r.option = int(row.at(6).toInt()) == 1 ? 1 : 0;
            if (r.kind.isEmpty() || skipped(r.user, r.userType) || kUpdateObjects.contains(r.object))
                continue;
            const bool codeGrantee = r.userType == 1 || r.userType == 2 || r.userType == 5 || r.userType == 15;
            if (isCodeKind(r.kind) || codeGrantee)
                kept << r;
            if ((r.userType == 8 || r.userType == 13) && r.field.isEmpty())
                whole[{r.user, r.userType, r.privilege, r.kind}].insert(r.object);
        }
        for (auto w = whole.cbegin(); w != whole.cend(); ++w) {
            const auto &[user, type, privilege, kind] = w.key();
            QStringList all = o.byKind.value(kind);
            for (const QString &own : kUpdateObjects)
                all.removeAll(own);
            bool every = !all.isEmpty();
            for (const QString &name : std::as_const(all))
                every = every && w.value().contains(name);
            if (every)
                kept << Right{user, type, privilege, kind, QString(), QString(), 0};
        }
        tr.commit();
    }
    fb::Transaction tr(&db);
    tr.start();
    try {
        if (!tableThere) {
            QFile f(kGrantFile);
            if (!f.open(QIODevice::ReadOnly))
                throw fb::Error(QStringLiteral("Не читается файл схемы %1").arg(kGrantFile));
            for (const QString &stmt : schema::splitStatements(QString::fromUtf8(f.readAll())))
                run(db, tr, stmt);
            tr.commit();
            db.releasePrepared();
            tr.start();
        }
        // What an interrupted run wrote stays: the rights it read are gone
        // from the database now.
        QSet<QString> there;
        auto text = [](const Right &r) {
            return QStringList{r.user, QString::number(r.userType), r.privilege, r.kind, r.object, r.field,
                               QString::number(r.option)}
                .join(QLatin1Char('\x1f'));
        };
        for (const auto &row : rows(db, tr, QStringLiteral(
                 "select SCHEMA_GRANT_USER, SCHEMA_GRANT_USER_TYPE, SCHEMA_GRANT_PRIVILEGE, SCHEMA_GRANT_KIND, "
                 "SCHEMA_GRANT_OBJECT, SCHEMA_GRANT_FIELD, SCHEMA_GRANT_OPTION from T_SCHEMA_GRANT")))
            there.insert(text(Right{row.at(0).toString(), int(row.at(1).toInt()), row.at(2).toString(),
                                    row.at(3).toString(), row.at(4).toString(), row.at(5).toString(),
                                    int(row.at(6).toInt())}));
        fb::Query ins(&db, &tr);
        ins.setSql(QStringLiteral("insert into T_SCHEMA_GRANT (SCHEMA_GRANT_USER, SCHEMA_GRANT_USER_TYPE, "
                                  "SCHEMA_GRANT_PRIVILEGE, SCHEMA_GRANT_KIND, SCHEMA_GRANT_OBJECT, SCHEMA_GRANT_FIELD, "
                                  "SCHEMA_GRANT_OPTION) values (?, ?, ?, ?, ?, ?, ?)"));
        for (const Right &r : std::as_const(kept)) {
            if (there.contains(text(r)))
                continue;
            there.insert(text(r));
            ins.setParam(0, r.user);
            ins.setParam(1, r.userType);
            ins.setParam(2, r.privilege);
            ins.setParam(3, r.kind);
            ins.setParam(4, r.object);
            ins.setParam(5, r.field);
            ins.setParam(6, r.option);
            ins.exec();
        }
        tr.commit();
    } catch (const fb::Error &e) {
        fb::rollbackQuietly(tr);
        throw fb::Error(QStringLiteral("%1: права учетных записей не записаны перед обновлением: %2")
                            .arg(where(db), e.message()),
                        e.gdsCode(), e.sqlCode(), e.codes());
    }
}

void restoreAfterRemake(fb::Database &db)
{
    ensureRole(db);
    fb::Transaction tr(&db);
    tr.start();
    try {
        const Objects o = readObjects(db, tr);
        if (hasTable(db, tr, kGrantTable)) {
            QList<Right> again;
            for (const auto &row : rows(db, tr, QStringLiteral(
                     "select SCHEMA_GRANT_USER, SCHEMA_GRANT_USER_TYPE, SCHEMA_GRANT_PRIVILEGE, SCHEMA_GRANT_KIND, "
                     "SCHEMA_GRANT_OBJECT, SCHEMA_GRANT_FIELD, SCHEMA_GRANT_OPTION from T_SCHEMA_GRANT"))) {
                const Right r{row.at(0).toString(), int(row.at(1).toInt()), row.at(2).toString(),
                              row.at(3).toString(), row.at(4).toString(), row.at(5).toString(),
                              int(row.at(6).toInt())};
                if (!granteeExists(db, tr, o, r.user, r.userType))
                    continue;
                if (r.object.isEmpty()) {
                    // Every object of the kind, the new ones too.
                    for (const QString &name : o.byKind.value(r.kind))
                        again << Right{r.user, r.userType, r.privilege, r.kind, name, QString(), r.option};
                } else if (o.exists(r.kind, r.object)) {
                    again << r;
                }
            }
            // A kept piece of code (a table's generated procedure the remake
            // left) holds its rights still: only what is missing is given.
            QHash<QString, int> held;
            for (const auto &row : rows(db, tr, QStringLiteral(
                     "select trim(rdb$user), rdb$user_type, trim(rdb$privilege), trim(rdb$relation_name), "
                     "trim(coalesce(rdb$field_name, '')), max(coalesce(rdb$grant_option, 0)) from rdb$user_privileges "
                     "group by 1, 2, 3, 4, 5")))
                held.insert(QStringList{row.at(0).toString(), QString::number(row.at(1).toInt()), row.at(2).toString(),
                                        row.at(3).toString(), row.at(4).toString()}
                                .join(QLatin1Char('\x1f')),
                            int(row.at(5).toInt()));
            QList<Right> missing;
            for (const Right &r : std::as_const(again)) {
                const auto h = held.constFind(QStringList{r.user, QString::number(r.userType), r.privilege, r.object,
                                                          r.field}
                                                  .join(QLatin1Char('\x1f')));
                if (h == held.cend() || *h < r.option)
                    missing << r;
            }
            runAll(db, tr, grantStatements(missing));
            run(db, tr, QStringLiteral("delete from T_SCHEMA_GRANT"));
        }
        grantProgramRightsIn(db, tr, o);
        tr.commit();
    } catch (const fb::Error &e) {
        fb::rollbackQuietly(tr);
        throw fb::Error(QStringLiteral("%1: права учетных записей не выданы заново: %2").arg(where(db), e.message()),
                        e.gdsCode(), e.sqlCode(), e.codes());
    }
}

LoginRights loginRights(fb::Database &db)
{
    LoginRights out;
    fb::Transaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("read")});
    tr.start();
    const Rows r = rows(db, tr, QStringLiteral(
        "select trim(CURRENT_USER), "
        " iif(CURRENT_USER = 'SYSDBA' or CURRENT_ROLE = 'RDB$ADMIN' or CURRENT_USER = "
        "   (select trim(rdb$owner_name) from rdb$relations where rdb$relation_name = 'RDB$DATABASE'), 1, 0), "
        " (select count(*) from rdb$user_privileges where rdb$user = CURRENT_USER and rdb$user_type = 8 "
        "   and rdb$relation_name = 'RDB$ADMIN' and rdb$privilege = 'M') "
        "from rdb$database"));
    out.login = r.first().at(0).toString();
    out.administrator = r.first().at(1).toInt() != 0;
    out.holdsAdminRole = r.first().at(2).toInt() != 0;
    out.mayCreate = out.login == QLatin1String("SYSDBA");
    if (!out.mayCreate) {
        try {
            out.mayCreate = !rows(db, tr, QStringLiteral("select 1 from SEC$DB_CREATORS where SEC$USER = CURRENT_USER "
                                                         "and SEC$USER_TYPE = 8"))
                                 .isEmpty();
        } catch (const fb::Error &) {
            // A server that shows no list: the creation itself tells.
            out.mayCreate = true;
        }
    }
    tr.commit();
    return out;
}

void grantToLogin(fb::Database &db, const QString &login, bool adminRole)
{
    grantProgramRights(db);
    fb::Transaction tr(&db);
    tr.start();
    try {
        // Given again, a role is written again: only what the login lacks.
        auto holds = [&](const QString &role) {
            return !rows(db, tr, QStringLiteral("select 1 from rdb$user_privileges where rdb$user = ? and rdb$user_type = 8 "
                                                "and rdb$relation_name = ? and rdb$privilege = 'M'"),
                         {login, role})
                        .isEmpty();
        };
        if (!holds(fb::kProgramRole))
            run(db, tr, QStringLiteral("GRANT %1 TO USER %2").arg(fb::kProgramRole, quoted(login)));
        if (adminRole && !holds(QStringLiteral("RDB$ADMIN")))
            run(db, tr, QStringLiteral("GRANT RDB$ADMIN TO USER %1").arg(quoted(login)));
        tr.commit();
    } catch (...) {
        fb::rollbackQuietly(tr);
        throw;
    }
}

void openArchiveToLogins(fb::Database &archive)
{
    fb::Transaction tr(&archive);
    tr.start();
    try {
        // The members of the program's role that do not hold RDB$ADMIN yet
        // (the main database's --admin logins come with it).
        QStringList grantees;
        for (const auto &row : rows(archive, tr, QStringLiteral(
                 "select distinct trim(p.rdb$user) from rdb$user_privileges p where p.rdb$relation_name = ? "
                 "and p.rdb$privilege = 'M' and p.rdb$user_type = 8 and not exists (select 1 from rdb$user_privileges a "
                 "where a.rdb$user = p.rdb$user and a.rdb$user_type = 8 and a.rdb$relation_name = 'RDB$ADMIN' "
                 "and a.rdb$privilege = 'M') order by 1"),
                                    {fb::kProgramRole}))
            grantees << QStringLiteral("USER ") + quoted(row.at(0).toString());
        if (grantees.isEmpty()) {
            tr.commit();
            return;
        }
        run(archive, tr, QStringLiteral("GRANT RDB$ADMIN TO %1").arg(grantees.join(QStringLiteral(", "))));
        tr.commit();
    } catch (...) {
        fb::rollbackQuietly(tr);
        throw;
    }
}

} // namespace grants
