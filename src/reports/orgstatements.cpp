#include "reports/orgstatements.h"

#include "platform/fbdb.h"
#include "reports/statementframe.h"
#include "selections/reportdialog.h"
#include "shell/appcontext.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QSet>

namespace reports {

namespace {

// Updates sent to the server in one call: each block runs the tariff update
// for this many lines.
constexpr int kLinesPerBlock = 200;

QString updateBlock(int lines)
{
    QStringList params, calls;
    for (int i = 0; i < lines; ++i) {
        params << QStringLiteral("T%1 NUMERIC(18,4) = ?, N%1 INTEGER = ?").arg(i);
        calls << QStringLiteral("  EXECUTE PROCEDURE T_KOPLATE_U_TARIFPOST(:T%1, :N%1);\n").arg(i);
    }
    return QStringLiteral("EXECUTE BLOCK (%1)\nAS\nBEGIN\n%2END").arg(params.join(QStringLiteral(", ")),
                                                                   calls.join(QString()));
}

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
            // The lines to write and their accounts, in one read.
            fb::Query lines(&charges, &write);
            QString sql = QStringLiteral(
                "select KOPLATE_NPP, KOPLATE_NOMLS_ID from T_KOPLATE "
                "where KOPLATE_USLUG_ID = 2 and KOPLATE_SETTINGS_MONTH = ? and KOPLATE_SETTINGS_YEAR = ? "
                "and KOPLATE_DOLI_ID < 1 and KOPLATE_SPRAVKI_ID < 1 and KOPLATE_STAVKIPER_ID < 1");
            if (r.listedOnly)
                sql += QStringLiteral(" and exists(select 1 from T_OTBORLS_REPORT where OTBORLS_REPORT_USER_ID = ? "
                                      "and OTBORLS_REPORT_NOMLS_ID = KOPLATE_NOMLS_ID)");
            lines.setSql(sql);
            lines.setParam(0, month);
            lines.setParam(1, year);
            if (r.listedOnly)
                lines.setParam(2, r.userId);
            QList<QPair<int, int>> rows; // line, account
            QList<int> accounts;
            QSet<int> seen;
            lines.openEach([&](const QVector<fb::Value> &row) {
                const int account = int(row.at(1).toInt());
                rows.append({int(row.at(0).toInt()), account});
                if (!seen.contains(account)) {
                    seen.insert(account);
                    accounts.append(account);
                }
            });
            lines.close();
            out.readNs = clock.nsecsElapsed();
            clock.restart();

            // One rate a account; none when the procedure gives no row.
            QHash<int, fb::Value> rates;
            fb::Query rate(&main, &readMain);
            rate.setSql(QStringLiteral("select TARIF_OSN from RASHET_TARIF_TEHOB(?, 0, 0, 1)"));
            for (int account : accounts) {
                rate.setParam(0, account);
                rate.open();
                ++out.accounts;
                if (!rate.isEmpty() && !rate.field(0).isNull())
                    rates.insert(account, rate.field(0));
            }
            rate.close();
            out.rateNs = clock.nsecsElapsed();
            clock.restart();

            QList<QPair<int, fb::Value>> updates;
            for (const auto &[line, account] : rows) {
                const auto it = rates.constFind(account);
                if (it != rates.constEnd())
                    updates.append({line, *it});
            }
            fb::Query block(&charges, &write);
            for (int at = 0; at < updates.size(); at += kLinesPerBlock) {
                const int n = int(qMin<qsizetype>(kLinesPerBlock, updates.size() - at));
                if (beforeWrite)
                    beforeWrite(out.rows);
                block.setSql(updateBlock(n));
                for (int i = 0; i < n; ++i) {
                    block.setParam(2 * i, updates.at(at + i).second);
                    block.setParam(2 * i + 1, updates.at(at + i).first);
                }
                block.exec();
                out.rows += n;
            }
            block.close();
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
