/*
 * Two administrator commands: one refills house-meter data in the month archives, the other
 * switches the indexes on in two databases. The archive run borrows a single connection, points it
 * at one archive after another, and relies on a scope guard to point it back. Both commands ask
 * for confirmation first and report in a message at the end.
 */
#include "billing/archivecommands.h"

#include "billing/indexswitching.h"
#include "billing/period.h"
#include "billing/saldofromprevious.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/admincommands.h"
#include "shell/appcontext.h"
#include "shell/databaselist.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QScopeGuard>

namespace billing {

namespace {

// Runs from a scope guard, possibly while another exception is unwinding, so a failed open is
// logged here and not thrown: an exception leaving the guard would end the program.
void reopen(fb::Database &calc, const QString &name)
{
    calc.close();
    calc.setDatabaseName(name);
    try {
        calc.open();
    } catch (const fb::Error &e) {
        // The archives are done; whatever needs the connection next says
        // that the calculation database cannot be opened.
        qWarning().noquote() << "calculation database not reopened:" << e.message();
    }
}

} // namespace

int fillArchiveHouseMeters(fb::Database &calc, const QString &calcName, const dblist::ConnectionTarget &target,
                           const QString &dbFolder, const std::function<void(const QString &)> &beforeArchive)
{
    QList<ArchiveLocation> found;
    // Probes all 612 months and collects the hits before the connection is touched, so with no
    // archive found it stays open as it was.
    for (int year = 2000; year <= 2050; ++year)
        for (int month0 = 0; month0 < 12; ++month0) {
            const ArchiveLocation l = archiveLocation(Period{month0, year}, target, dbFolder);
            // The file is looked for under its local path, while the connection is later opened by
            // connectName.
            if (QFileInfo(l.localPath).isFile())
                found << l;
        }
    if (found.isEmpty())
        return 0;

    // Must stand before the first close below, so that an error in any archive still brings the
    // connection back.
    auto back = qScopeGuard([&] { reopen(calc, calcName); });
    int done = 0;
    for (const ArchiveLocation &l : std::as_const(found)) {
        calc.close();
        calc.setDatabaseName(l.connectName);
        calc.open();
        // Lives for one pass of the loop, so it is gone before the next archive closes the
        // connection. Each archive has its own transaction; an error ends the run at that archive.
        fb::Transaction tr(&calc);
        fb::inTransaction(tr, [&] {
            if (beforeArchive)
                beforeArchive(l.fileName);
            fb::Query houses(&calc, &tr);
            houses.setSql(QStringLiteral("Select ADRES_NPP from T_ADRES order by ADRES_NPP"));
            houses.open();
            fb::StoredProc sp(&calc, &tr);
            sp.setProcName(QStringLiteral("RASHET_ZAPOLNEN_DOM_SH"));
            for (int r = 0; r < houses.rowCount(); ++r) {
                // The one procedure object serves every house; just its parameter changes between
                // calls.
                sp.setParam(QStringLiteral("ADRES_ID"), houses.value(r, 0));
                sp.execProc();
            }
            houses.close();
        });
        ++done;
    }
    return done;
}

QString archiveHouseMetersDone(int archives)
{
    if (archives == 0)
        return kNoArchivesFound;
    return QStringLiteral("Операция прошла успешно.\nОбработано архивных баз: %1").arg(archives);
}

void registerArchiveCommands()
{
    windows::registerAction(QStringLiteral("N147"), [] {
        if (!admin::confirmWritingCommand(QStringLiteral("Добавление в архивные месяца показаний ДПУ")))
            return;
        AppContext &a = app();
        // Read before the run, because the run renames the connection's database. With no
        // configured name, the name the connection has now is the one to return to.
        const QString calcName =
            a.connection.calcName.isEmpty() ? a.IBDatabaseArhive.databaseName() : a.connection.calcName;
        int done = 0;
        {
            // The inner block restores the normal cursor before the message appears, and also when
            // the run throws.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            auto cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
            done = fillArchiveHouseMeters(a.IBDatabaseArhive, calcName, a.connection, a.DbFolder);
        }
        msg::show(QStringLiteral("Орвета:Кверант"), archiveHouseMetersDone(done), msg::Icon::Warning);
    });
    windows::registerAction(QStringLiteral("N126"), [] {
        if (!admin::confirmWritingCommand(QStringLiteral("Включить индексы")))
            return;
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            auto cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
            switchIndexesOn(app().IBDatabase1);
            switchIndexesOn(app().IBDatabaseNach);
        }
        msg::warning(QStringLiteral("Индексы включены."));
    });
}

} // namespace billing
