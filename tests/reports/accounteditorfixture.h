#pragma once
// What the tests of the account editor's reports stand on: a temporary
// database set with both databases open in UTF8, its folder as the data
// folder, an empty program folder whose Report holds the named shipped
// templates, no letterhead and no report variables left from before.
#include "dbtest.h"
#include "testsupport.h"

#include "shell/appcontext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <initializer_list>
#include <memory>

namespace accounteditorfixture {

class Folders {
public:
    // False when the set could not be made or a template not copied.
    bool start(std::initializer_list<const char *> shippedTemplates)
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        if (!m_set->isValid())
            return false;
        m_program = std::make_unique<QTemporaryDir>();
        AppContext &a = app();
        testsupport::openAppOn(*m_set);
        a.DbFolder = m_set->folder();
        a.ProgramFolder = m_program->path();
        a.EpdHeaderKind = 0;
        a.reportVars.clear();
        // The shipped templates lie beside the program.
        const QDir shipped(QFINDTESTDATA("../../Report"));
        const QDir report(QDir(a.ProgramFolder).filePath(QStringLiteral("Report")));
        if (!QDir().mkpath(report.path()))
            return false;
        for (const char *name : shippedTemplates)
            if (!QFile::copy(shipped.filePath(QLatin1String(name)), report.filePath(QLatin1String(name))))
                return false;
        return true;
    }

    void stop()
    {
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        app().EpdHeaderKind = 0;
        m_set.reset();
        m_program.reset();
    }

private:
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    std::unique_ptr<QTemporaryDir> m_program;
};

} // namespace accounteditorfixture
