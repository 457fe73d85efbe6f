#include "testsupport.h"

#include "platform/schema.h"

#include <QDir>
#include <QFile>

namespace testsupport {

// The pristine set of this schema version, made once for every test program
// (and the program itself) and copied.
TempDatabaseSet::TempDatabaseSet() : TempDatabaseSet(schema::templateFolder()) {}

TempDatabaseSet::TempDatabaseSet(const QString &sourceFolder)
{
    for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile}) {
        if (!QFile::copy(sourceFolder + '/' + f, m_dir.filePath(f)))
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
