#pragma once
// Shared fixtures of the tests: a fresh set of the three databases in a
// temporary folder, copied from the template of the schema in db/
// (schema::templateFolder(): made once per schema version), so each test
// starts from clean files quickly. Forced writes are off; the period is
// February 2008.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

class TempDatabaseSet {
public:
    TempDatabaseSet();
    // A copy of the set in `sourceFolder` (its files closed by everyone): a
    // fixture that a program makes once in a set of its own and copies for
    // each test function instead of building it again each time.
    explicit TempDatabaseSet(const QString &sourceFolder);
    QString folder() const { return m_dir.path(); }
    QString mainPath() const;
    QString chargesPath() const;
    QString calcPath() const;
    bool isValid() const { return m_ok; }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// The program's two connections (main and charges) opened on a test's set,
// as the program opens them once the user has chosen the database.
void openAppOn(const TempDatabaseSet &set);

// The start of a test of windows over the main database alone: every
// connection closed, the main one opened on `set`, neither the archive nor
// the setup mode on.
void openMainOn(const TempDatabaseSet &set);

// The open period as the program holds it after reading the settings.
void setOpenPeriod(int month0, int year, const QString &name);

// A folder made for the test and removed afterwards.
QString tempFolder(QTemporaryDir &dir);

// The connection parameters of another program on another computer: `params`
// and a process name of its own, a run of this version with a token of its
// own (every attachment of this process carries this program's token, and
// the set takes all of them for one run of one user). Each call is a new run.
QStringList anotherProgram(const QStringList &params = {QStringLiteral("lc_ctype=UTF8")});

} // namespace testsupport
