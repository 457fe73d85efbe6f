/*
 * Copies the three database files into a temporary folder that lives as long as its
 * TempDatabaseSet, and points the shared AppContext at the copies. A test makes the set, checks
 * isValid(), then opens connections on it; the period is set separately, in memory only.
 */
#include "testsupport.h"

#include "platform/fbdb.h"
#include "platform/schema.h"
#include "shell/appcontext.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace testsupport {

// The pristine set of this schema version, made once for every test program
// (and the program itself) and copied.
TempDatabaseSet::TempDatabaseSet() : TempDatabaseSet(schema::templateFolder()) {}

TempDatabaseSet::TempDatabaseSet(const QString &sourceFolder)
{
    for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile}) {
        // A failed copy leaves m_ok false and throws nothing, so isValid() is the only sign of an
        // incomplete set.
        if (!QFile::copy(sourceFolder + '/' + f, m_dir.filePath(f)))
            return;
        // QFile::copy carries the source's permissions over; a read-only template would otherwise
        // give read-only databases.
        QFile::setPermissions(m_dir.filePath(f), QFile::ReadOwner | QFile::WriteOwner);
    }
    m_ok = true;
}

QString TempDatabaseSet::mainPath() const { return m_dir.filePath(schema::kMainFile); }
QString TempDatabaseSet::chargesPath() const { return m_dir.filePath(schema::kChargesFile); }
QString TempDatabaseSet::calcPath() const { return m_dir.filePath(schema::kCalcFile); }

QString tempFolder(QTemporaryDir &dir) { return dir.path(); }

QStringList anotherProgram(const QStringList &params)
{
    // The same executable and version as this program's own identity, with
    // another token.
    const QString own = fb::programIdentity();
    // Cutting at the last space drops the token and what follows it, hence the closing brace
    // written again below.
    const QString head = own.left(own.lastIndexOf(QLatin1Char(' ')));
    return params + QStringList{QStringLiteral("process_name=%1 %2}")
                                    .arg(head, QUuid::createUuid().toString(QUuid::WithoutBraces))};
}

// Leaves IBDatabaseArhive, the period and the mode flags as they were.
void openAppOn(const TempDatabaseSet &set)
{
    AppContext &a = app();
    a.IBDatabase1.setDatabaseName(set.mainPath());
    a.IBDatabaseNach.setDatabaseName(set.chargesPath());
    a.IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
    a.IBDatabaseNach.setParams({QStringLiteral("lc_ctype=UTF8")});
    a.IBDatabase1.open();
    a.IBDatabaseNach.open();
}

void openMainOn(const TempDatabaseSet &set)
{
    AppContext &a = app();
    // Connections left by an earlier test are closed before the database name changes.
    a.closeConnections();
    a.IBDatabase1.setDatabaseName(set.mainPath());
    a.IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
    a.IBDatabase1.open();
    a.ArchiveMode = false;
    a.AdminSetupMode = false;
}

void setOpenPeriod(int month0, int year, const QString &name)
{
    AppContext &a = app();
    a.CurrentPeriodMonth = month0;
    a.CurrentPeriodYear = year;
    a.CurrentPeriodName = name;
}

} // namespace testsupport
