#include "archivecopy.h"

#include "dbadmin.h"
#include "platform/fbdb.h"
#include "platform/schemaupdate.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace archivecopy {
namespace {

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// Whether an open archive (or its copy) opens as it is: at the program's
// version, or unmarked (made by hand or by the old program), as such a set.
bool opensAsItIs(fb::Database &db)
{
    const schema::DatabaseVersion v = schema::databaseVersion(db, QStringLiteral("main"));
    return v.unmarked || (v.version == schema::programVersion() && v.target == 0);
}

QString localCopy(const QString &archive, const schema::Progress &progress)
{
    const QFileInfo source(archive);
    const QString folder = copyFolder(archive);
    if (!QDir().mkpath(folder))
        throw fb::Error(QStringLiteral("Не удалось создать папку %1 для копии архива %2.").arg(native(folder), native(archive)));
    const QString copy = QDir(folder).filePath(source.fileName());
    const QString stamp = copy + QStringLiteral(".source");
    // What the copy was made from: the archive's file as it was then, and
    // the program's schema.
    const QByteArray made = QStringLiteral("%1 %2 %3\n")
                                .arg(source.size())
                                .arg(source.lastModified().toMSecsSinceEpoch())
                                .arg(schema::schemaVersion())
                                .toUtf8();
    {
        QFile f(stamp);
        if (QFileInfo::exists(copy) && f.open(QIODevice::ReadOnly) && f.readAll() == made)
            return copy;
    }
    // The stamp goes first and comes back last: a copy cut off midway is
    // never taken for a finished one.
    QFile::remove(stamp);
    QFile::remove(copy);
    const QString part = copy + QStringLiteral(".part~");
    QFile::remove(part);
    if (progress)
        progress(QStringLiteral("%1: копия архива").arg(source.fileName()));
    if (!QFile::copy(archive, part)) {
        QFile::remove(part);
        throw fb::Error(QStringLiteral("Не удалось скопировать архив %1 в %2 (нет места на диске или нет доступа).")
                            .arg(native(archive), native(folder)));
    }
    QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner);
    try {
        fb::Database db(part);
        db.open();
        // An archive of the program's version opens itself, as it always
        // did (the administrator may correct it); the copy only told it.
        if (opensAsItIs(db)) {
            db.close();
            QFile::remove(part);
            return archive;
        }
        // A newer archive or one of no known version is refused here.
        schema::updateDatabase(db, QStringLiteral("main"), {}, progress);
        db.close();
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    if (!QFile::rename(part, copy))
        throw fb::Error(QStringLiteral("Не удалось переименовать копию архива %1.").arg(native(part)));
    QFile f(stamp);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(made);
    return copy;
}

QString serverCopy(const QString &archive, const QString &programFolder, const schema::Progress &progress)
{
    {
        fb::Database db(archive);
        db.open();
        const schema::DatabaseVersion v = schema::databaseVersion(db, QStringLiteral("main"));
        db.close();
        if (v.unmarked || (v.version == schema::programVersion() && v.target == 0))
            return archive;
        // Told in words before any copy is made.
        if (!v.problem.isEmpty())
            throw fb::Error(v.problem);
        if (v.version > schema::programVersion())
            throw fb::Error(schema::newerSetText(v.version));
    }
    const QString gbak = dbadmin::toolPath(QStringLiteral("gbak"), programFolder);
    if (gbak.isEmpty())
        throw fb::Error(QStringLiteral("Не найдена программа gbak (ни рядом с программой, ни в системе): копия архива "
                                       "более старой версии не может быть сделана."));
    const QString copy = archive + QStringLiteral(".copy~");
    QTemporaryDir temp;
    const QString backup = temp.filePath(QStringLiteral("archive.fbk"));
    if (progress)
        progress(QStringLiteral("%1: копия архива").arg(QFileInfo(archive.section(':', 1)).fileName()));
    // No database triggers: an archive of a version that checks the
    // program's version at attachment would turn gbak away.
    dbadmin::RunResult r = dbadmin::runAndWait(
        gbak, {QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-nodbtriggers"), archive, backup},
        dbadmin::toolEnvironment());
    if (!r.ok())
        throw fb::Error(dbadmin::backupFailureText(archive, backup, r, 0));
    r = dbadmin::runAndWait(gbak, {QStringLiteral("-rep"), backup, copy}, dbadmin::toolEnvironment());
    if (!r.ok())
        throw fb::Error(QStringLiteral("Не удалось сделать копию архива %1 на сервере (%2): %3").arg(archive, copy, r.output));
    fb::Database db(copy);
    db.open();
    if (!opensAsItIs(db))
        schema::updateDatabase(db, QStringLiteral("main"), {}, progress);
    db.close();
    return copy;
}

} // namespace

bool isArchiveName(const QString &fileName)
{
    static const QRegularExpression re(QStringLiteral("^(1[0-2]|[1-9])\\d{4}\\.gdb$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(fileName).hasMatch();
}

QString copyFolder(const QString &archivePath)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    // One folder per set: two sets' archives share their names.
    const QString set = QFileInfo(archivePath).absolutePath();
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(set.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    return QDir(base).filePath(QStringLiteral("archives/") + key);
}

QString openable(const QString &archiveName, const QString &programFolder, const schema::Progress &progress)
{
    return fb::Database::isRemoteName(archiveName) ? serverCopy(archiveName, programFolder, progress)
                                                   : localCopy(archiveName, progress);
}

} // namespace archivecopy
