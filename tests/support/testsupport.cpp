#include "testsupport.h"

#include "platform/schema.h"

#include <QDir>
#include <QFile>

namespace testsupport {

TempDatabaseSet::TempDatabaseSet()
{
    // The pristine set of this schema version, made once for every test
    // program (and the program itself) and copied.
    const QString tpl = schema::templateFolder();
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
