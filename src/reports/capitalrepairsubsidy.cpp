/*
 * Adds up account and share areas with one sum query per term, all in a single transaction, and
 * writes them into a copy of a template workbook. The menu command asks for a selection and a
 * house and turns the answers into a SubsidyScope for the cell builder. The builder collects a
 * sparse map of cells, and Areas composes each query from the condition constants below. The
 * writing half starts after the commit and needs the map but not the database; its failures come
 * back as an empty path with the reason in *error.
 */
#include "capitalrepairsubsidy.h"

#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/office.h"
#include "reports/statforms/statform.h"
#include "selections/reportdialog.h"
#include "selections/reportdialogs.h"
#include "selections/selectionsql.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/reportlookup.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace reports {

namespace {

// The groups of conditions the cells combine.
const QString kDeal0 = QStringLiteral("(S_PRIVAT.PRIVAT_ID = 0)");
// Codes 4 and 9 are left out because kSharedDeals takes them from the shares, while 0 and 10 have
// rows of their own in the sheet.
const QString kOtherDeals = QStringLiteral("(S_PRIVAT.PRIVAT_ID <> 0) and (S_PRIVAT.PRIVAT_ID <> 4) "
                                           "and (S_PRIVAT.PRIVAT_ID <> 9) and (S_PRIVAT.PRIVAT_ID <> 10)");
// The outer parentheses matter: the conditions are joined with "and", which binds tighter than
// "or" and would otherwise attach to the last alternative only.
const QString kSharedDeals = QStringLiteral("((S_PRIVAT.PRIVAT_ID = 4) or (S_PRIVAT.PRIVAT_ID = 9) or (LS_RASCHETDOLI = 1))");
const QString kNoSecond = QStringLiteral("(PRVTORJIL_ID = 0)");
// Of ETAJNOST_ID values 0 to 3 this keeps 1 and 3, and kFloorsB keeps 0 and 2.
const QString kFloorsA = QStringLiteral("(ETAJNOST_ID <> 0) and (ETAJNOST_ID <> 2)");
const QString kFloorsB = QStringLiteral("(ETAJNOST_ID <> 1) and (ETAJNOST_ID <> 3)");
const QString kOpen = QStringLiteral("(LS_ZAS <> 1)");
const QString kFlat1 = QStringLiteral("(TIPKW_ID = 1)");
const QString kOtherFlats = QStringLiteral("(TIPKW_ID <> 1)");

// Measures.
const QString kSumOp = QStringLiteral("sum(T_LS.LS_OP)");
// Subtracting two sums keeps the area of a row whose LS_IZLPL is null: areas 50 and 40 with
// surpluses 5 and null give 90 - 5 = 85, where summing the differences would give 45.
const QString kOpLessSurplus = QStringLiteral("sum(T_LS.LS_OP) - sum(T_LS.LS_IZLPL)");
const QString kSurplus = QStringLiteral("sum(T_LS.LS_IZLPL)");
const QString kShareOp = QStringLiteral("sum(T_DOLI.DOLI_OP)");
const QString kShareLessSurplus = QStringLiteral("sum(T_DOLI.DOLI_OP) - sum(T_DOLI.DOLI_IZL)");
const QString kShareSurplus = QStringLiteral("sum(T_DOLI.DOLI_IZL)");

class Areas {
public:
    Areas(fb::Database &db, fb::Transaction &tr, const SubsidyScope &scope) : m_db(db), m_tr(tr), m_scope(scope) {}

    // One area query: over the accounts or over their shares, with the
    // reference joins, the user's list and the house (both bound).
    Decimal area(bool shares, const QString &measure, const QStringList &conditions, bool joins = true)
    {
        QString sql = QStringLiteral("select ") + measure;
        if (shares)
            sql += QStringLiteral(" from T_DOLI left join T_LS on (DOLI_NOMLS_ID = LS_NPP) ");
        else
            sql += QStringLiteral(" from T_LS ");
        // Without the joins a condition must not name a column of the S_ tables, since they are
        // absent from the query.
        if (joins) {
            sql += QStringLiteral(" left join S_PRIVAT on (LS_PRIVAT_ID = PRIVAT_NPP) "
                                  " left join S_TIPKW on (LS_TIPKW_ID = TIPKW_NPP) "
                                  " left join S_ETAJNOST on (LS_ETAJNOST_ID = ETAJNOST_NPP) ");
            // Second housing is read from the share when shares are summed and from the account
            // otherwise, so kNoSecond tests a different key in the two forms.
            sql += shares ? QStringLiteral(" left join S_PRVTORJIL on (DOLI_PRVTORJIL_ID = PRVTORJIL_NPP) ")
                          : QStringLiteral(" left join S_PRVTORJIL on (LS_PRVTORJIL_ID = PRVTORJIL_NPP) ");
        }
        QList<fb::Value> params;
        // Parameters are bound by position, so the list's values go in first: its text stands
        // before the "where" that holds the house's placeholder.
        if (m_scope.userId >= 0) {
            const selections::SqlPart list = selections::selectionJoin(QStringLiteral("T_LS.LS_NPP"), m_scope.userId);
            sql += list.sql;
            params += list.params;
        }
        QStringList where = conditions;
        if (m_scope.houseId != -1) {
            where << QStringLiteral("(LS_ADRES_ID = ?)");
            params << m_scope.houseId;
        }
        // Row 13 over all houses has no condition at all, and a bare "where" would be a syntax
        // error.
        if (!where.isEmpty())
            sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
        fb::Query q(&m_db, &m_tr);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        // An empty sum counts as 0.
        const Decimal v = q.isEmpty() || q.field(0).isNull() ? Decimal() : q.field(0).toDecimal();
        q.close();
        return v;
    }

private:
    fb::Database &m_db;
    fb::Transaction &m_tr;
    SubsidyScope m_scope;
};

} // namespace

QString subsidyAreaText(const Decimal &area)
{
    return area.rescaled(2).toString(2);
}

xlsx::SheetCells capitalSubsidyCells(fb::Database &main, const SubsidyScope &scope)
{
    // Keys are 1-based row and column: {4, 1} is A4, {51, 2} is B51 and column 4 is D. A cell that
    // is never inserted is not passed to the template.
    xlsx::SheetCells cells;
    auto put = [&cells](int row, int col, const QString &t) { cells.insert({row, col}, xlsx::CellValue::ofText(t)); };
    // Areas are numbers the workbook's formulas add up: written as numbers,
    // to the hundredth, never as text.
    auto putArea = [&cells](int row, const Decimal &v) {
        cells.insert({row, 4}, xlsx::CellValue::ofNumber(v.rescaled(2).toDouble()));
    };

    // One snapshot for every figure, so the cells agree with each other.
    fb::Transaction tr(&main, {QStringLiteral("concurrency"), QStringLiteral("read"), QStringLiteral("nowait")});
    tr.start();
    {
        fb::Query q(&main, &tr);
        // The ordering makes "first 1" pick the record with the lowest ASSIST_NPP. With no record,
        // B51 and C51 stay out of the map; a null field gives an empty text.
        q.setSql(QStringLiteral("select first 1 ASSIST_DIREKTORDOLJ, ASSIST_DIREKTOR from T_ASSIST order by ASSIST_NPP"));
        q.open();
        if (!q.isEmpty()) {
            put(51, 2, q.field(0).isNull() ? QString() : q.field(0).toString());
            put(51, 3, q.field(1).isNull() ? QString() : q.field(1).toString());
        }
    }
    {
        fb::Query q(&main, &tr);
        QString sql = QStringLiteral("select first 1 LS_NPP from T_LS");
        // The address shown is that of the account with the lowest LS_NPP in the house, or in the
        // whole table for all houses; the user's list does not narrow this query.
        if (scope.houseId != -1)
            sql += QStringLiteral(" where LS_ADRES_ID = ?");
        q.setSql(sql + QStringLiteral(" order by LS_NPP"));
        if (scope.houseId != -1)
            q.setParam(0, scope.houseId);
        q.open();
        if (!q.isEmpty())
            put(4, 1, accounttexts::accountAddress(main, int(q.field(0).toInt()), false));
    }

    Areas a(main, tr, scope);
    putArea(13, a.area(false, kSumOp, {}, false));
    const QStringList deal0{kDeal0, kNoSecond, kOpen, kFlat1};
    putArea(17, a.area(false, kSumOp, deal0));
    // Each pass fills two rows, so the starts are two apart: 18 and 19, then 20 and 21. An account
    // meeting deal0 with LS_OP 60, LS_IZLPL 10 and ETAJNOST_ID 1 adds 60 to row 17, 50 to row 18
    // and 10 to row 19.
    for (const auto &[row, floors] : {std::pair{18, kFloorsA}, std::pair{20, kFloorsB}}) {
        const QStringList c{kDeal0, kNoSecond, floors, kOpen, kFlat1};
        putArea(row, a.area(false, kOpLessSurplus, c));
        putArea(row + 1, a.area(false, kSurplus, c));
    }
    const QStringList other{kDeal0, kNoSecond, kOpen, kOtherFlats};
    putArea(22, a.area(false, kSumOp, other));
    putArea(23, a.area(false, QStringLiteral("sum(T_LS.LS_GP)"), other));
    for (const auto &[row, floors] : {std::pair{24, kFloorsA}, std::pair{26, kFloorsB}}) {
        const QStringList c{kDeal0, kNoSecond, floors, kOpen, kOtherFlats};
        putArea(row, a.area(false, kOpLessSurplus, c));
        putArea(row + 1, a.area(false, kSurplus, c));
    }
    // Two queries are added because shared deals are measured by DOLI_OP of each share, not by the
    // account's LS_OP. An empty sum has already become 0, so one side without rows does not wipe
    // out the other.
    putArea(28, a.area(false, kSumOp, {kOtherDeals, kNoSecond, kOpen})
                    + a.area(true, kShareOp, {kSharedDeals, kNoSecond, kOpen}));
    for (const auto &[row, floors] : {std::pair{29, kFloorsA}, std::pair{31, kFloorsB}}) {
        const QStringList acc{kOtherDeals, kNoSecond, floors, kOpen};
        const QStringList sh{kSharedDeals, kNoSecond, floors, kOpen};
        putArea(row, a.area(false, kOpLessSurplus, acc) + a.area(true, kShareLessSurplus, sh));
        putArea(row + 1, a.area(false, kSurplus, acc) + a.area(true, kShareSurplus, sh));
    }
    putArea(33, a.area(false, kSumOp, {QStringLiteral("(LS_ZAS = 1)")}, false));
    putArea(34, a.area(false, kSumOp, {QStringLiteral("(S_PRIVAT.PRIVAT_ID = 10)"), kOpen}));
    // A share counts here even on a closed account; an account only when open.
    putArea(35, a.area(false, kSumOp, {kOtherDeals, QStringLiteral("(S_PRVTORJIL.PRVTORJIL_ID = 1)"), kOpen})
                    + a.area(true, kShareOp, {kSharedDeals, QStringLiteral("(DOLI_PRVTORJIL_ID = 1)")}));
    tr.commit();
    return cells;
}

QString writeCapitalSubsidyWorkbook(const QString &templatePath, const QString &saveFolder,
                                    const xlsx::SheetCells &cells, QString *error)
{
    const QString cannot = QStringLiteral("Невозможно создание файла!");
    // The result is not tested here: the folder checks below catch a failed creation. QFileInfo is
    // made afterwards so that it sees the new folder.
    QDir().mkpath(saveFolder);
    const QFileInfo folder(saveFolder);
    const QString output = statforms::nextFreeOutputName(saveFolder, QStringLiteral("subskapit_"), QDate::currentDate());
    if (!QFileInfo(templatePath).isFile() || !folder.isDir() || !folder.isWritable() || output.isEmpty()) {
        *error = cannot;
        return QString();
    }
    statforms::FilledForm form;
    for (auto it = cells.constBegin(); it != cells.constEnd(); ++it) {
        const xlsx::CellValue &v = it.value();
        if (v.kind == xlsx::CellValue::Number)
            form.putNumber(it.key().first, it.key().second, v.number);
        else if (v.kind == xlsx::CellValue::Integer)
            form.putInteger(it.key().first, it.key().second, v.integer);
        else
            form.putText(it.key().first, it.key().second, v.text);
    }
    QString why;
    if (!statforms::writeWorkbook(templatePath, form, 1, output, &why)) {
        *error = why;
        return QString();
    }
    return output;
}

QString capitalSubsidyWorkbook(const QString &dbFolder, const QString &programFolder, const xlsx::SheetCells &cells,
                               QString *error)
{
    const QString name = QStringLiteral("subskapit.xlsx");
    const QString templatePath = reportTemplatePath(name, dbFolder, programFolder);
    if (templatePath.isEmpty()) {
        *error = templateNotFoundText(name, dbFolder, programFolder);
        return QString();
    }
    // The copy goes under the data folder even when the template was found in the program folder.
    return writeCapitalSubsidyWorkbook(templatePath, reportSaveFolder(dbFolder), cells, error);
}

void runCapitalSubsidyWorkbook()
{
    auto *sel = windows::instanceAs<selections::ReportDialog>(QStringLiteral("ASvodKoplateVibor1"));
    // Cleared before the window is shown so that an answer left from an earlier run cannot pass
    // for acceptance.
    sel->Accepted = 0;
    windows::showModal(sel);
    if (sel->Accepted != 1)
        return;
    AppContext &a = app();
    a.reportVars.insert(QStringLiteral("otbor"),
                        QStringLiteral("Наименование выборки: ") + (sel->otborId() != 0 ? sel->otborName() : QString()));
    auto *house = windows::instanceAs<selections::HouseChoiceDialog>(QStringLiteral("AViborDom"));
    house->Accepted = 0;
    windows::showModal(house);
    if (house->Accepted != 1)
        return;
    a.ReportHouseId = house->chosenHouse();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString output, error;
    try {
        // The user's id is passed only when a list was chosen; -1 makes Areas leave the selection
        // join out.
        const xlsx::SheetCells cells =
            capitalSubsidyCells(a.IBDatabase1, {a.ReportHouseId, sel->otborId() != 0 ? a.CurrentUserId : -1});
        output = capitalSubsidyWorkbook(a.DbFolder, a.ProgramFolder, cells, &error);
    } catch (...) {
        // Override cursors stack, so the one set above must be popped on the error path too, or
        // the wait cursor would stay after the exception.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (output.isEmpty()) {
        msg::show(QStringLiteral("Внимание"), error, msg::Icon::Error);
        return;
    }
    office::openDocument(output);
}

} // namespace reports
