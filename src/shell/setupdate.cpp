#include "setupdate.h"

#include "dbadmin.h"
#include "platform/fbdb.h"
#include "platform/messages.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace setupdate {
namespace {

QList<schema::SetDatabase> databasesOf(const Where &w)
{
    return schema::setDatabases(w.mainName, w.chargesName, w.calcName);
}

QString fileOf(const QString &name) { return QFileInfo(name.section(':', -1)).completeBaseName(); }

void say(const Options &o, const QString &text, bool error)
{
    if (o.tell)
        o.tell(text, error);
    else if (error)
        msg::warning(text);
    else
        msg::info(text, QStringLiteral("Обновление баз данных"));
}

bool askYes(const Options &o, const QString &question)
{
    return o.askYes ? o.askYes(question) : msg::askYesNo(question, QStringLiteral("Обновление баз данных"));
}

struct Copy {
    schema::SetDatabase db;
    QString backup;
};

// gbak -b of each database into the day's backup folder, named by the file,
// its version and the time.
QString backUp(const Where &w, int version, QList<Copy> *copies, QString *folder)
{
    const QString gbak = dbadmin::toolPath(QStringLiteral("gbak"), w.programFolder);
    if (gbak.isEmpty())
        return QStringLiteral("Не найдена программа gbak (ни рядом с программой, ни в системе): без резервной копии "
                              "базы данных не обновляются.");
    const QString root = dbadmin::backupsOf(w.programFolder);
    *folder = QDir(root).filePath(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    if (!QDir().mkpath(*folder))
        return QStringLiteral("Не удалось создать папку резервных копий %1").arg(QDir::toNativeSeparators(*folder));
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy_HH-mm-ss"));
    for (const schema::SetDatabase &d : databasesOf(w)) {
        const QString file = QDir(*folder).filePath(
            QStringLiteral("%1_версия%2_%3.fbk").arg(fileOf(d.name)).arg(version).arg(stamp));
        const dbadmin::RunResult r = dbadmin::runAndWait(gbak, {QStringLiteral("-b"), QStringLiteral("-g"), d.name, file},
                                                         dbadmin::toolEnvironment());
        if (!r.ok() || QFileInfo(file).size() == 0) {
            QFile::remove(file);
            const QFileInfo local(d.name);
            return dbadmin::backupFailureText(d.name, file, r, local.isFile() ? local.size() : 0)
                + QStringLiteral(" Базы данных не изменены.");
        }
        copies->append({d, file});
    }
    return {};
}

// Puts every database back from its copy.
QString restore(const Where &w, const QList<Copy> &copies)
{
    const QString gbak = dbadmin::toolPath(QStringLiteral("gbak"), w.programFolder);
    QStringList failed;
    for (const Copy &c : copies) {
        const dbadmin::RunResult r = dbadmin::runAndWait(
            gbak, {QStringLiteral("-rep"), c.backup, c.db.name}, dbadmin::toolEnvironment());
        if (!r.ok())
            failed << QStringLiteral("%1: %2").arg(c.db.name, r.output);
    }
    return failed.join('\n');
}

} // namespace

QStringList otherUsers(const Where &where)
{
    QStringList out;
    for (const schema::SetDatabase &d : databasesOf(where)) {
        fb::Database db(d.name);
        db.open();
        for (const QString &who : schema::otherAttachments(db))
            if (!out.contains(who))
                out << who;
    }
    return out;
}

QString updateSet(const Where &where, bool finishing, const Options &options, QString *backup)
{
    const schema::SetVersion before = schema::setVersion(databasesOf(where));
    if (!before.problem.isEmpty())
        return before.problem;
    // Nobody else may work with the set while its tables and code change.
    QStringList users;
    try {
        users = otherUsers(where);
    } catch (const fb::Error &e) {
        return e.message();
    }
    if (!users.isEmpty())
        return QStringLiteral("Базы данных нельзя обновить, пока с ними работают другие пользователи: %1. "
                              "Попросите их выйти из программы и повторите.")
            .arg(users.join(QStringLiteral("; ")));
    QList<Copy> copies;
    QString folder;
    if (!finishing) {
        if (options.progress)
            options.progress(QStringLiteral("Резервная копия баз данных"));
        const QString failed = backUp(where, before.version, &copies, &folder);
        if (!failed.isEmpty())
            return failed;
        if (backup)
            *backup = folder;
        if (options.hook)
            options.hook(QStringLiteral("backup"));
    }
    QString error;
    try {
        // Every database is marked first: an update cut after the first
        // database is done is still found midway by the next open.
        for (const schema::SetDatabase &d : databasesOf(where)) {
            fb::Database db(d.name);
            db.open();
            schema::markUpdateBegun(db, d.kind);
        }
        if (options.hook)
            options.hook(QStringLiteral("begun"));
        for (const schema::SetDatabase &d : databasesOf(where)) {
            fb::Database db(d.name);
            db.open();
            schema::updateDatabase(db, d.kind, options.hook, options.progress);
        }
    } catch (const fb::Error &e) {
        error = e.message();
    }
    if (error.isEmpty())
        return {};
    if (copies.isEmpty())
        return QStringLiteral("Обновление баз данных не удалось: %1").arg(error);
    const QString notRestored = restore(where, copies);
    if (!notRestored.isEmpty())
        return QStringLiteral("Обновление баз данных не удалось: %1\nБазы данных не удалось вернуть из резервной "
                              "копии (%2): %3")
            .arg(error, QDir::toNativeSeparators(folder), notRestored);
    return QStringLiteral("Обновление баз данных не удалось: %1\nБазы данных возвращены к прежнему виду из "
                          "резервной копии %2.")
        .arg(error, QDir::toNativeSeparators(folder));
}

Result ensureCurrent(const Where &where, const Options &options, QString *told)
{
    auto tell = [&](const QString &text, bool error) {
        if (told)
            *told = text;
        say(options, text, error);
    };
    const schema::SetVersion v = schema::setVersion(databasesOf(where));
    if (!v.problem.isEmpty()) {
        tell(v.problem, true);
        return Result::Refused;
    }
    if (v.newer()) {
        tell(schema::newerSetText(v.newest), true);
        return Result::Refused;
    }
    if (!v.older())
        return Result::Current;
    if (!v.interrupted) {
        if (!options.update) {
            tell(QStringLiteral("База данных создана более старой версией программы (версия схемы %1, программе "
                                "нужна версия %2). Её обновит программа при открытии или domschet-createdb "
                                "с ключом --update.")
                     .arg(v.version)
                     .arg(schema::programVersion()),
                 false);
            return Result::Older;
        }
        if (options.ask && !askYes(options, schema::olderSetText(v.version)))
            return Result::Older;
    }
    QString backup;
    const QString failed = updateSet(where, v.interrupted, options, &backup);
    if (!failed.isEmpty()) {
        tell(failed, true);
        return Result::Refused;
    }
    tell(v.interrupted ? QStringLiteral("Прерванное обновление баз данных до версии %1 завершено.")
                             .arg(schema::programVersion())
                       : QStringLiteral("Базы данных обновлены с версии %1 до версии %2. Резервная копия прежних баз "
                                        "данных: %3")
                             .arg(v.version)
                             .arg(schema::programVersion())
                             .arg(QDir::toNativeSeparators(backup)),
         false);
    return Result::Current;
}

} // namespace setupdate
