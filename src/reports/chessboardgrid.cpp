/*
 * Builds and shows a pivot of charges whose set of columns is known only at run time. Service
 * names are read from the main database and the codes charged in the range from the charges
 * database; a code found in both becomes a column. The final statement is only assembled here, and
 * the grid window runs it. Its placeholders are bound by position, so params must grow in the
 * order the text does: column codes, account list, then range.
 */
#include "chessboardgrid.h"

#include "selections/reportdialog.h"
#include "billing/waitingrebuilds.h"
#include "selections/reportdialogs.h"
#include "selections/selectionsql.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QHash>
#include <QTableView>

namespace reports {

namespace {

// The range on a period's month and year columns: the year narrows first so
// that an index on the year serves it.
QString rangeCondition(const QString &month, const QString &year)
{
    // Joining year and month into one number, 2023 and 5 giving 24281, lets a range cross the new
    // year, which a separate month test from 11 to 2 could not do.
    return QStringLiteral(" (%2 between ? and ?) and (%2 * 12 + %1 between ? and ?) ").arg(month, year);
}

QList<fb::Value> rangeParams(int fromIndex, int toIndex)
{
    return {fromIndex / 12, toIndex / 12, fromIndex, toIndex};
}

} // namespace

ChessboardQuery chessboardQuery(fb::Database &main, fb::Database &charges, int fromIndex, int toIndex, int userId)
{
    ChessboardQuery out;
    QHash<int, QString> serviceOf; // code → the first service's name
    {
        fb::Query q(&main);
        q.setSql(QStringLiteral("select USLUGS_ID_GCJS, USLUGS_NAME from S_USLUGS order by USLUGS_NPP"));
        q.open();
        for (; !q.eof(); q.next()) {
            if (q.field(0).isNull())
                continue;
            const int code = int(q.field(0).toInt());
            // Rows arrive by USLUGS_NPP, so the first one seen for a code names its column and
            // later duplicates are ignored.
            if (!serviceOf.contains(code))
                serviceOf.insert(code, q.field(1).isNull() ? QString() : q.field(1).toString());
        }
        q.transaction()->commit();
    }
    selections::SqlPart list;
    if (userId >= 0)
        list = selections::selectionJoin(QStringLiteral("K.KOPLATE_NOMLS_ID"), userId);
    {
        fb::Query q(&charges);
        q.setSql(QStringLiteral("select distinct K.KOPLATE_USLUGS_ID_GCJS from T_KOPLATE K ") + list.sql
                 + QStringLiteral(" where ")
                 + rangeCondition(QStringLiteral("K.KOPLATE_SETTINGS_MONTH"), QStringLiteral("K.KOPLATE_SETTINGS_YEAR"))
                 + QStringLiteral(" and K.KOPLATE_USLUGS_ID_GCJS is not null order by 1"));
        const QList<fb::Value> params = list.params + rangeParams(fromIndex, toIndex);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        for (; !q.eof(); q.next()) {
            const int code = int(q.field(0).toInt());
            const auto it = serviceOf.constFind(code);
            if (it == serviceOf.constEnd())
                continue; // a code without a service gets no column and no number
            // The number follows the columns kept so far, so skipped codes leave no gap: codes 3,
            // 7 and 9 with no service for 7 give QNT000001 and QNT000002.
            out.columns.append({QStringLiteral("QNT00000") + QString::number(out.columns.size() + 1), *it, code});
        }
        q.transaction()->commit();
    }

    // One pass over the ledger rows of the range, each cell a conditional
    // sum: the server reads every row once instead of once per column.
    QString sql = QStringLiteral("select L.LS_NOMLS as \"ls_nomls\"");
    for (const ChessboardColumn &c : std::as_const(out.columns)) {
        // The null branch keeps other codes out of the sum and leaves a cell with no matching row
        // null instead of 0. The code is bound, so one parameter is added per column.
        sql += QStringLiteral(", sum(iif(K.KOPLATE_USLUGS_ID_GCJS = ?, K.KOPLATE_NACHFULL, null)) as \"%1\"").arg(c.field);
        out.params << c.code;
    }
    sql += QStringLiteral(" from T_LS L ");
    if (userId >= 0) {
        const selections::SqlPart accounts = selections::selectionJoin(QStringLiteral("L.LS_NPP"), userId);
        sql += accounts.sql;
        out.params += accounts.params;
    }
    // The slice and period tests stand in the join, not in "where", so an account without charges
    // keeps its row. With no columns nothing refers to K and the join is left out.
    if (!out.columns.isEmpty())
        sql += QStringLiteral(
            " left join T_KOPLATE K on (K.KOPLATE_NOMLS_ID = L.LS_NPP and K.KOPLATE_SETTINGS_YEAR = L.LS_SETTINGS_YEAR "
            " and K.KOPLATE_SETTINGS_MONTH = L.LS_SETTINGS_MONTH and coalesce(K.KOPLATE_DOLI_ID, 0) < 1 "
            " and coalesce(K.KOPLATE_SPRAVKI_ID, 0) < 1 and coalesce(K.KOPLATE_STAVKIPER_ID, 0) < 1) ");
    sql += QStringLiteral(" where ") + rangeCondition(QStringLiteral("L.LS_SETTINGS_MONTH"), QStringLiteral("L.LS_SETTINGS_YEAR"));
    out.params += rangeParams(fromIndex, toIndex);
    // LS_NPP is in the grouping so that two accounts with the same LS_NOMLS stay separate rows.
    sql += QStringLiteral(" group by L.LS_NOMLS, L.LS_SETTINGS_YEAR, L.LS_SETTINGS_MONTH, L.LS_NPP "
                          " order by L.LS_NOMLS, L.LS_SETTINGS_YEAR, L.LS_SETTINGS_MONTH, L.LS_NPP");
    out.sql = sql;
    return out;
}

void runNewChessboard()
{
    auto *dlg = windows::instanceAs<selections::ReportDialog>(QStringLiteral("AViborPeriod"));
    dlg->Accepted = 0;
    windows::showModal(dlg);
    if (dlg->Accepted != 1)
        return;
    // The waiting accounts rebuilt before the grid reads the ledger.
    if (!billing::ledgerReadyToRead())
        return;
    AppContext &a = app();
    const int otbor = dlg->otborId();
    a.reportVars.insert(QStringLiteral("otbor"),
                        otbor != 0 ? QStringLiteral("Выбока: ") + dlg->otborName() : QString());
    a.reportVars.insert(QStringLiteral("period"),
                        QStringLiteral("с ") + dlg->PeriodNameFrom + QStringLiteral(" по ") + dlg->PeriodNameTo);

    auto *grid = windows::instanceAs<selections::ChargesGridWindow>(QStringLiteral("AFormcxGridNach"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const ChessboardQuery q = chessboardQuery(a.IBDatabase1, a.IBDatabaseNach, dlg->fromIndex(), dlg->toIndex(),
                                                  otbor != 0 ? a.CurrentUserId : -1);
        grid->openSql(q.sql, q.params);
        QList<QPair<QString, QString>> shown{{QStringLiteral("ls_nomls"), QStringLiteral("Лицевой счет")}};
        // Fields and captions come from the same column list as the SQL, so every title names a
        // field the query returns.
        for (const ChessboardColumn &c : q.columns)
            shown.append({c.field, c.caption});
        for (const auto &[field, caption] : std::as_const(shown))
            grid->setColumnTitle(field, caption);
        grid->showColumns(shown);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    // Restored before the modal grid opens, or the wait cursor would stay on for as long as it is
    // shown.
    QApplication::restoreOverrideCursor();
    grid->setWindowTitle(QStringLiteral("Универсальная шахматка (новая)"));
    windows::showModal(grid);
}

} // namespace reports
