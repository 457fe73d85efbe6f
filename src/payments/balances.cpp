/*
 * Describes the opening and closing balance books of an account and supplies their list and
 * editor. One builder makes both descriptions, and its `opening` flag travels through the
 * factories into the list and the editor. There it decides the order of the guards, the values of
 * a new row and how the share is stored. The list commands check the guards and then leave the
 * work to the base class.
 */
#include "payments/balances.h"
#include "shell/servicenames.h"

#include "shell/appcontext.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QTabWidget>

namespace payments {

using refbooks::BookDescription;
using refbooks::EditField;
using refbooks::FieldKind;

namespace {

BookDescription balancesBook(const QString &table, const QString &caption, bool opening)
{
    // Dropping "T_" gives the prefix of the columns: T_SALDO_IN becomes SALDO_IN, and the sum is
    // then SALDO_IN_SUMMA.
    const QString p = table.mid(2); // SALDO_IN, SALDO_OUT
    BookDescription d;
    d.table = table;
    d.caption = caption;
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.parentKeyColumn = p + QStringLiteral("_NOMLS_ID");
    // %1 is the table, %2 the column prefix and %3 the expression for the shown service name. The
    // left joins keep a balance in the list even when its account or service is not found.
    d.listQuery = QStringLiteral(" select %1.*, LS_NOMLS as NOMLS_NAME, USLUG_NAME, %3 from %1 "
                                 " left join T_LS on (%2_NOMLS_ID=LS_NPP) "
                                 " left join S_USLUG on (%2_USLUG_ID=USLUG_NPP) "
                                 " left join S_USLUGS on (%2_USLUGS_ID=USLUGS_ID) ")
                      .arg(table, p, servicenames::shownColumn());
    if (opening)
        d.columns << refbooks::GridColumn{QStringLiteral("NOMLS_NAME"), QStringLiteral("Л/с"), 80};
    d.columns << refbooks::GridColumn{QStringLiteral("USLUGS_NAME"), QStringLiteral("Услуга"), 250}
              << refbooks::GridColumn{p + QStringLiteral("_SUMMA"), caption, 110};
    d.fields = {refbooks::lookupField(p + QStringLiteral("_USLUG_ID"), "Услуга", QStringLiteral("S_USLUG")),
                editField(p + QStringLiteral("_SUMMA"), opening ? "Входящее сальдо" : "Исходящее сальдо", FieldKind::Decimal),
                refbooks::lookupField(p + QStringLiteral("_USLUGS_ID"), "Услуга по ГЦЖС", QStringLiteral("S_USLUGS"))};
    // `opening` is captured by value because the factories are called after this function has
    // returned.
    d.makeList = [opening](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new BalancesList(desc, opening, parent);
    };
    d.makeEditor = [opening](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new BalanceEditor(desc, opening, parent);
    };
    return d;
}

} // namespace

BookDescription openingBalancesBook()
{
    return balancesBook(QStringLiteral("T_SALDO_IN"), QStringLiteral("Входящее сальдо"), true);
}

BookDescription closingBalancesBook()
{
    return balancesBook(QStringLiteral("T_SALDO_OUT"), QStringLiteral("Исходящее сальдо"), false);
}

// ------------------------------------------------------------------- list

BalancesList::BalancesList(const BookDescription &description, bool opening, QWidget *parent)
    : ComputedRowsList(description, description.stem(), true, QString(),
                       QStringLiteral(" order by %1_USLUG_ID, %1_NPP ").arg(description.stem()), parent),
      m_opening(opening)
{
    resize(520, 420);
}

// Both branches need the same two conditions, but && stops at the first false one. With the mode
// off, the closing list never reaches archiveGuard(), while the opening list has already called
// it.
bool BalancesList::changeAllowed()
{
    if (m_opening)
        return refbooks::archiveGuard(this) && app().AdminComputedEdit;
    return app().AdminComputedEdit && refbooks::archiveGuard(this);
}

void BalancesList::newRow()
{
    if (!changeAllowed())
        return;
    // No row is needed to start from: -1 stands in for the key and the empty option for the choice
    // between editing and copying.
    openEditor(-1, std::nullopt);
}

void BalancesList::editRow()
{
    if (!app().AdminComputedEdit || rowCount() == 0)
        return;
    // The key with true edits the row itself; copyRow() passes the same key with false.
    openEditor(currentKey(), true);
}

void BalancesList::copyRow()
{
    if (!changeAllowed() || rowCount() == 0)
        return;
    openEditor(currentKey(), false);
}

void BalancesList::deleteRow()
{
    // changeAllowed() is not used because the test for an empty list has its own place in each
    // order. In both branches it comes before archiveGuard(), so an empty list ends the command
    // without calling the guard.
    if (m_opening) {
        if (rowCount() == 0 || !refbooks::archiveGuard(this) || !app().AdminComputedEdit)
            return;
    } else {
        if (!app().AdminComputedEdit || rowCount() == 0 || !refbooks::archiveGuard(this))
            return;
    }
    // For the opening balances the name passed is T_SALDO_IN_D.
    deleteCurrent(description().table + QStringLiteral("_D"));
}

// ----------------------------------------------------------------- editor

namespace {

// An opening balance of an entry or a document stays theirs when edited; a
// new or copied one is no one's.
billing::ServiceRowsShape balanceShape(const BookDescription &description, bool opening)
{
    billing::ServiceRowsShape shape;
    shape.table = description.table;
    shape.caption = description.caption;
    shape.accountRow = 2; // "Код", "Услуга", then the account
    const QString p = description.stem() + QLatin1Char('_');
    // The prefix is added to names that may repeat it, so the first column is
    // SALDO_IN_SALDO_IN_LS_ID. The closing balances get no such values; their share comes from
    // columnValue().
    if (opening)
        shape.insertValues = {{p + QStringLiteral("SALDO_IN_LS_ID"), 0},
                             {p + QStringLiteral("DOLI_ID"), -1},
                             {p + QStringLiteral("SALDOPERRUK_ID"), -1}};
    return shape;
}

} // namespace

BalanceEditor::BalanceEditor(const BookDescription &description, bool opening, QWidget *parent)
    : ServiceRowEditor(description, balanceShape(description, opening), parent), m_opening(opening)
{
}

void BalanceEditor::afterClear()
{
    // The base clears first, otherwise it could wipe the account number filled in below.
    ServiceRowEditor::afterClear();
    // Without a parent account there is nothing to look up, and the number stays as the base left
    // it.
    if (ParentKey) {
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral(" select LS_NOMLS from T_LS where LS_NPP = ? "));
        q.setParam(0, *ParentKey);
        q.open();
        if (!q.isEmpty())
            accountNumber->setText(q.field(0).toString());
        // Ends the transaction the read was done in, whether or not the account was found.
        q.transaction()->commit();
    }
}

fb::Value BalanceEditor::columnValue(const QString &column) const
{
    // A closing balance belongs to the whole account.
    if (!m_opening && column == description().stem() + QStringLiteral("_DOLI_ID"))
        return -1;
    // All other columns, and the share of an opening balance, keep the value the base class gives.
    return ServiceRowEditor::columnValue(column);
}

} // namespace payments
