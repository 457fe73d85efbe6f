#include "reports/orgstatements.h"

#include "platform/fbdb.h"
#include "reports/statementframe.h"
#include "selections/reportdialog.h"
#include "shell/appcontext.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QList>

namespace reports {

namespace {

// The test hook is called before each such number of staged rates.
constexpr int kAccountsPerBlock = 200;

} // namespace

TariffRefreshOutcome refreshSupplierTariffs(fb::Database &main, fb::Database &charges, const TariffRefreshRequest &r,
                                            const std::function<void(int written)> &beforeWrite)
{
    TariffRefreshOutcome out;
    fb::Transaction readMain(&main);
    readMain.setParams({QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version")});
    readMain.start();
    fb::Query current(&main, &readMain);
    current.setSql(QStringLiteral("select first 1 GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS "
                                  "order by GLOBAL_SETTINGS_NPP"));
    current.open();
    if (current.isEmpty()) {
        readMain.commit();
        return out;
    }
    const int month = int(current.field(0).toInt());
    const int year = int(current.field(1).toInt());
    const int index = year * 12 + month;

    fb::Transaction write(&charges);
    write.setParams({QStringLiteral("write"), QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                     QStringLiteral("nowait")});
    write.start();
    try {
        if (index >= r.firstIndex && index <= r.lastIndex) {
            QElapsedTimer clock;
            clock.start();
            // One rate an account; none when the procedure gives no row.
            QList<QPair<int, fb::Value>> rates;
            const auto take = [&](int account, const fb::Value &rate) {
                ++out.accounts;
                if (!rate.isNull())
                    rates.append({account, rate});
            };
            if (r.listedOnly) {
                // The user's list, then the procedure per listed account.
                QList<int> accounts;
                fb::Query listed(&charges, &write);
                listed.setSql(QStringLiteral("select distinct OTBORLS_REPORT_NOMLS_ID from T_OTBORLS_REPORT "
                                             "where OTBORLS_REPORT_USER_ID = ? order by 1"));
                listed.setParam(0, r.userId);
                listed.openEach([&](const QVector<fb::Value> &row) { accounts << int(row.at(0).toInt()); });
                out.readNs = clock.nsecsElapsed();
                clock.restart();
                fb::Query rate(&main, &readMain);
                rate.setSql(QStringLiteral("select TARIF_OSN from RASHET_TARIF_TEHOB(?, 0, 0, 1)"));
                for (int account : accounts) {
                    rate.setParam(0, account);
                    rate.open();
                    take(account, rate.isEmpty() ? fb::Value() : rate.field(0));
                }
                rate.close();
            } else {
                // Every account with its rate in one statement: the same
                // call per account, without a round trip for each.
                fb::Query all(&main, &readMain);
                all.setSql(QStringLiteral("select L.LS_NPP, R.TARIF_OSN from T_LS L "
                                          "left join RASHET_TARIF_TEHOB(L.LS_NPP, 0, 0, 1) R on 1 = 1 "
                                          "order by L.LS_NPP"));
                all.openEach([&](const QVector<fb::Value> &row) { take(int(row.at(0).toInt()), row.at(1)); });
            }
            out.rateNs = clock.nsecsElapsed();
            clock.restart();

            // The rates staged on the server, then written into the
            // period's lines in one pass over them. The insert is prepared
            // once and run per rate: preparing a block of many inserts
            // costs the engine far more than running it (a block of 200
            // took some 50 ms to prepare, more than the whole update).
            fb::Query stage(&charges, &write);
            stage.setSql(QStringLiteral("insert into TMP_TARIFPOST (TARIFPOST_NOMLS_ID, TARIFPOST_TARIF) values (?, ?)"));
            for (int at = 0; at < rates.size(); ++at) {
                if (beforeWrite && at % kAccountsPerBlock == 0)
                    beforeWrite(at);
                stage.setParam(0, rates.at(at).first);
                stage.setParam(1, rates.at(at).second);
                stage.exec();
            }
            stage.close();
            out.stageNs = clock.nsecsElapsed();
            clock.restart();
            if (!rates.isEmpty()) {
                if (beforeWrite)
                    beforeWrite(int(rates.size()));
                fb::Query pass(&charges, &write);
                pass.setSql(QStringLiteral("select N from DS_TARIFPOST_WRITE(?, ?)"));
                pass.setParam(0, month);
                pass.setParam(1, year);
                pass.open();
                out.rows = int(pass.field(0).toInt());
                pass.close();
            }
            out.writeNs = clock.nsecsElapsed();
        }
        write.commit();
    } catch (...) {
        if (write.inTransaction())
            write.rollback();
        if (readMain.inTransaction())
            readMain.rollback();
        throw;
    }
    readMain.commit();
    return out;
}

namespace {

StatementCommand orgRow(const char *item, const char *procedure, const char *templ, bool refresh)
{
    StatementCommand c;
    c.item = QString::fromLatin1(item);
    c.dialog = QStringLiteral("AViborPeriod");
    c.procedure = QString::fromLatin1(procedure);
    c.twin = c.procedure + QStringLiteral("_N");
    c.periodArgs = PeriodArgs::Range;
    c.templateName = QString::fromLatin1(templ);
    c.organisation = true;
    if (refresh)
        c.afterDialog = [](StatementRun &run) {
            if (!run.dialog)
                return;
            TariffRefreshRequest req;
            req.firstIndex = run.dialog->fromIndex();
            req.lastIndex = run.dialog->toIndex();
            req.userId = app().CurrentUserId;
            req.listedOnly = run.selectionKey != 0;
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            struct Restore {
                ~Restore() { QGuiApplication::restoreOverrideCursor(); }
            } restore;
            refreshSupplierTariffs(app().IBDatabase1, app().IBDatabaseNach, req);
        };
    return c;
}

} // namespace

void registerOrgStatementCommands()
{
    registerStatement(orgRow("N109", "SVOD_KOPLATE_USLUGPOST_MIN_HW", "svodkoplatepouslpost_min_hw.frf", false));
    registerStatement(orgRow("N111", "SVOD_KOPLATE_USLUGPOST_MINGW2", "svodkoplatepouslpost_min_gw.frf", false));
    registerStatement(orgRow("N113", "SVOD_KOPLATE_USLUG_MIN_NEW2", "svodkoplatepouslugamdohod_min_new2.frf", true));
    registerStatement(orgRow("N133", "SVOD_KOPLATE_USLUG_MIN", "svodkoplatepouslugamdohod_min_new.frf", true));
}

} // namespace reports
