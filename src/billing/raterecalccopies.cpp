// The copies a rate recalculation computes in: gbak copies in a run folder
// under DbFolder/Rashet (through the server on a server), the months of the
// open period and later from one copy of the main database taken before the
// run writes.
#include "billing/raterecalcwindows.h"

#include "billing/recalcrun.h"
#include "platform/fbdb.h"
#include "shell/appcontext.h"

namespace billing {

namespace {

class ProgramCopies : public RateCopies {
public:
    explicit ProgramCopies(RecalcRunOptions o) : m_where(o.where), m_params(o.params), m_folder(std::move(o)) {}

    void copyMain() override
    {
        ensureFolder();
        m_folder.fullCopy(m_where.baseFileName, mainCopy());
    }
    QString monthCopy(const MonthSource &source, const RateMonthRow &row) override
    {
        ensureFolder();
        const QString copy = row.period().archiveFileName();
        if (source.fromMain)
            m_folder.copyOfCopy(mainCopy(), copy);
        else
            m_folder.fullCopy(source.file, copy);
        return copy;
    }
    // A copy is computed in twice, read once per pass and dropped: the old
    // versions its calculations leave need no collecting.
    std::unique_ptr<fb::Database> attach(const QString &copy) override
    {
        auto db = std::make_unique<fb::Database>(m_folder.copyName(copy));
        db->setParams(m_params + QStringList{QStringLiteral("no_garbage_collect")});
        db->open();
        return db;
    }
    void drop(const QString &copy) override
    {
        try {
            m_folder.removeCopy(copy);
        } catch (const std::exception &) {
            // The folder goes with its copies when the run ends.
        }
    }

private:
    static QString mainCopy() { return QStringLiteral("main.gdb"); }
    void ensureFolder()
    {
        if (!m_created) {
            m_folder.create();
            m_created = true;
        }
    }
    DatabaseLocation m_where;
    QStringList m_params;
    RecalcRunFolder m_folder;
    bool m_created = false;
};

} // namespace

std::unique_ptr<RateCopies> rateCopies(RecalcRunOptions options)
{
    return std::make_unique<ProgramCopies>(std::move(options));
}

std::unique_ptr<RateCopies> programRateCopies()
{
    AppContext &a = app();
    RecalcRunOptions o;
    o.where = DatabaseLocation::fromApp();
    o.dbFolder = a.DbFolder;
    o.programFolder = a.ProgramFolder;
    o.params = a.IBDatabase1.params();
    // A local main database is held by this process's engine: gbak reads it
    // only while the program's connection has let it go.
    o.releaseMain = [] { app().IBDatabase1.close(); };
    o.retakeMain = [] { app().IBDatabase1.open(); };
    return rateCopies(std::move(o));
}

} // namespace billing
