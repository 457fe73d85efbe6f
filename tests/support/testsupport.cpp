#include "testsupport.h"

#include "platform/schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

namespace testsupport {
namespace {

QString schemaHash()
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    QDirIterator it(QStringLiteral(":/db"), QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString &f : files) {
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        h.addData(f.toUtf8());
        h.addData(file.readAll());
    }
    return QString::fromLatin1(h.result().toHex().left(12));
}

// Builds the template set once per schema; concurrent test programs wait.
QString templateFolder()
{
    const QString root = QDir::tempPath() + QStringLiteral("/domschet-test-templates");
    QDir().mkpath(root);
    const QString folder = root + '/' + schemaHash();
    QLockFile lock(folder + QStringLiteral(".lock"));
    // Never stale by age: on a busy machine the build takes minutes, and a
    // waiter that took the lock over would wipe the folder under the builder.
    // A builder that died is still noticed, by its process being gone.
    lock.setStaleLockTime(0);
    lock.lock();
    if (!QFile::exists(folder + QStringLiteral("/done"))) {
        QDir(folder).removeRecursively();
        schema::CreateOptions opt;
        opt.forcedWrites = false;
        opt.periodYear = 2008;
        opt.periodMonth0 = 1;
        schema::createDatabaseSet(folder, opt);
        QFile done(folder + QStringLiteral("/done"));
        done.open(QIODevice::WriteOnly);
    }
    return folder;
}

} // namespace

TempDatabaseSet::TempDatabaseSet()
{
    const QString tpl = templateFolder();
    for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile}) {
        if (!QFile::copy(tpl + '/' + f, m_dir.filePath(f)))
            return;
        QFile::setPermissions(m_dir.filePath(f), QFile::ReadOwner | QFile::WriteOwner);
    }
    m_ok = true;
}

QString TempDatabaseSet::mainPath() const { return m_dir.filePath(schema::kMainFile); }
QString TempDatabaseSet::chargesPath() const { return m_dir.filePath(schema::kChargesFile); }
QString TempDatabaseSet::calcPath() const { return m_dir.filePath(schema::kCalcFile); }

QString tempFolder(QTemporaryDir &dir) { return dir.path(); }

} // namespace testsupport
