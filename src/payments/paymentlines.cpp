/*
 * Builds the editable list of an account's payment lines and two read-only dialogs over the same
 * tables. linesBook() describes the table, query and fields, and its factories create LineList and
 * LineEditor from that description. The list's commands pass the AdminComputedEdit gate before
 * they hand over to the base class. PaymentsView is one general dialog: makeLinesView() and
 * makePaymentsView() supply its SQL, with one parameter, and its columns. It queries at each
 * showing with the key in accountKey, so the host must set that key first.
 */
#include "payments/paymentlines.h"

#include "housing/gridhint.h"
#include "payments/sumfooter.h"
#include "platform/fbdb.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"

#include <QHeaderView>
#include <QHideEvent>
#include <QShowEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace payments {

using refbooks::BookDescription;
using refbooks::EditField;
using refbooks::FieldKind;

namespace {

bool computedEditAllowed()
{
    // Read anew at each command, so a change of the flag acts on a list that is already open.
    return app().AdminComputedEdit;
}

} // namespace

BookDescription linesBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_OPLAT");
    d.caption = QStringLiteral("Распределение оплаты по услугам");
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.parentKeyColumn = QStringLiteral("OPLAT_NOMLS_ID");
    // Left joins keep a line in the list even when one of its two service keys matches nothing;
    // the name is then null.
    d.listQuery = QStringLiteral(" select T_OPLAT.*, S_USLUG.USLUG_NAME, S_USLUGS.USLUGS_NAME from T_OPLAT "
                                 " left join S_USLUG on (OPLAT_USLUG_ID=S_USLUG.USLUG_NPP) "
                                 " left join S_USLUGS on (OPLAT_USLUGS_ID=S_USLUGS.USLUGS_ID) ");
    d.columns = {{QStringLiteral("USLUG_NAME"), QStringLiteral("Услуга"), 250},
                 {QStringLiteral("OPLAT_SUMMA"), QStringLiteral("Сумма"), 100}};
    // Two lookups share the caption "Услуга" but fill different columns: OPLAT_USLUG_ID points to
    // S_USLUG by USLUG_NPP, OPLAT_USLUGS_ID to S_USLUGS by USLUGS_ID.
    d.fields = {editField("OPLAT_SUMMA", "Сумма оплаты", FieldKind::Decimal),
                refbooks::lookupField("OPLAT_USLUG_ID", "Услуга", QStringLiteral("S_USLUG")),
                refbooks::lookupField("OPLAT_USLUGS_ID", "Услуга", QStringLiteral("S_USLUGS")),
                editField("OPLAT_BANKPROCENT_OPLAT", "Сумма банка", FieldKind::Decimal)};
    // The factories capture nothing and take the description as an argument, so they stay valid
    // after the local d is gone.
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new LineList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new LineEditor(desc, parent);
    };
    return d;
}

// ------------------------------------------------------------------- list

LineList::LineList(const BookDescription &description, QWidget *parent)
    : ComputedRowsList(description, QStringLiteral("OPLAT"), true, QString(), QStringLiteral(" order by OPLAT_USLUG_ID "),
                       parent)
{
    setShareColumn(QStringLiteral("OPLAT_DOLA_ID"));
    resize(520, 420);
}

void LineList::newRow()
{
    if (!computedEditAllowed() || !refbooks::archiveGuard(this))
        return;
    // The second argument tells the three uses apart: no value for a new line, true for an edit,
    // false for a copy of the line with the given key.
    openEditor(-1, std::nullopt);
}

void LineList::editRow()
{
    // An empty list is turned away before currentKey() is asked for a row.
    if (!computedEditAllowed() || rowCount() == 0)
        return;
    openEditor(currentKey(), true);
}

void LineList::copyRow()
{
    if (!computedEditAllowed() || !refbooks::archiveGuard(this) || rowCount() == 0)
        return;
    openEditor(currentKey(), false);
}

void LineList::deleteRow()
{
    // Nothing else is recounted: the payment, the register and the amounts
    // due follow at their next save or rebuild.
    if (!computedEditAllowed() || rowCount() == 0 || !refbooks::archiveGuard(this))
        return;
    deleteCurrent(QStringLiteral("T_OPLAT_D"));
}

// ----------------------------------------------------------------- editor

LineEditor::LineEditor(const BookDescription &description, QWidget *parent) : BookEditor(description, parent)
{
    setWindowTitle(QStringLiteral("Распределение оплаты"));
    pages->setTabText(0, QStringLiteral("Распределение оплаты по услугам"));
}

void LineEditor::showRow()
{
    // The base runs first; m_row is looked at only afterwards and is empty for a new line, which
    // has no service to name.
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    // The centre's services are named by their code, not by their key.
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral(" select first 1 USLUGS_NAME from S_USLUGS where USLUGS_ID = ? "));
    // A null or unmatched key finds no row, and the name box is then blanked instead of keeping
    // the name of the line shown before.
    q.setParam(0, m_row.value(QStringLiteral("OPLAT_USLUGS_ID")));
    q.open();
    // The cast gives null when the control is absent or is not a line edit, and the name is then
    // simply not shown.
    if (auto *name = qobject_cast<QLineEdit *>(input(QStringLiteral("USLUGS_NAME"))))
        name->setText(q.isEmpty() ? QString() : q.field(0).toString());
    q.transaction()->commit();
}

fb::Value LineEditor::columnValue(const QString &column) const
{
    // A new line belongs to the account only: no register, payment, period
    // or slice is known for it.
    static const QStringList context{QStringLiteral("OPLAT_PAY_REESTR_ID"), QStringLiteral("OPLAT_OPLATLS_ID"),
                                     QStringLiteral("OPLAT_MONTH"),         QStringLiteral("OPLAT_YEAR"),
                                     QStringLiteral("OPLAT_DOLA_ID"),       QStringLiteral("OPLAT_SPRAVKI_ID"),
                                     QStringLiteral("OPLAT_STAVKIPER_ID")};
    // On a new line OPLAT_MONTH gives 0 and OPLAT_NAMEPERIOD a blank text, while OPLAT_SUMMA still
    // comes from the base. On a stored line every column comes from the base, so its register,
    // payment and period are kept.
    if (m_row.isEmpty()) {
        if (context.contains(column))
            return 0;
        if (column == QLatin1String("OPLAT_NAMEPERIOD"))
            return QString();
    }
    return BookEditor::columnValue(column);
}

// ------------------------------------------------------------------ views

PaymentsView::PaymentsView(const QString &name, const QString &caption, const QString &keyName, const QString &sql,
                           const QList<Column> &columns, QWidget *parent)
    : QDialog(parent), m_sql(sql), m_columns(columns)
{
    setObjectName(name);
    setWindowTitle(caption);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    accountKey = new QSpinBox(this);
    accountKey->setObjectName(keyName);
    // A spin box stops at 99 by default and would cut a key such as 12345 down to that. The lower
    // end admits -1, the value held until the host sets an account.
    accountKey->setRange(-1, INT_MAX);
    accountKey->setValue(-1);
    accountKey->hide();
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_model = new fb::QueryModel(this);
    grid->setModel(m_model);
    box->addWidget(grid, 1);
    QList<QPair<QString, bool>> footerColumns;
    for (const Column &c : columns)
        footerColumns.append({c.field, c.sum});
    footer = new SumFooter(grid, m_model, footerColumns, this);
    box->addWidget(footer);
    gridHint = housing::attachGridHint(grid);
    forms::setupGrid(grid);
    resize(640, 420);
}

void PaymentsView::reopen()
{
    fb::Query q(&app().IBDatabase1);
    q.setSql(m_sql);
    q.setParam(0, accountKey->value());
    q.open();
    // The model takes its rows from the open query, so the commit comes after the load.
    m_model->load(q);
    q.transaction()->commit();
    QHeaderView *h = grid->horizontalHeader();
    // The queries select whole tables, so all columns are hidden first and only those in m_columns
    // are brought back.
    for (int c = 0; c < m_model->columnCount(); ++c)
        grid->setColumnHidden(c, true);
    int position = 0;
    for (const Column &col : m_columns) {
        // A listed field that the query does not return is skipped without using up a position, so
        // no gap arises.
        const int logical = m_model->fieldIndex(col.field);
        if (logical < 0)
            continue;
        m_model->setHeader(col.field, QString(col.title).replace(QLatin1Char('|'), QLatin1Char('\n')));
        grid->setColumnHidden(logical, false);
        // moveSection() works with visual places, not model indexes. Columns are placed from the
        // left, so each later one comes from further right and leaves the earlier ones where they
        // are; this also holds when reopen() runs again.
        h->moveSection(h->visualIndex(logical), position++);
    }
    // Refreshed last, once the rows, the visible columns and their order are final.
    footer->refresh();
}

int PaymentsView::rowCount() const
{
    return m_model->rowCount();
}

void PaymentsView::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, such as restoring a minimised window; they
    // must not query again.
    if (!e->spontaneous())
        reopen();
}

void PaymentsView::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    // A closed view keeps no rows but does keep accountKey, so the next showing reads the same
    // account unless the host changes it.
    if (!e->spontaneous())
        m_model->clear();
}

PaymentsView *makeLinesView(QWidget *parent)
{
    // One row per payment line, grouped by register, then payment, then service. The left joins
    // keep lines that have no payment or register.
    const QString sql = QStringLiteral(
        " select T_OPLAT.*, T_OPLATLS.*, LS_NOMLS, USLUG_NAME, USLUGS_NAME, T_PAY_REESTR.PAY_REESTR_NPP, "
        " T_PAY_REESTR.PAY_REESTR_DATE from T_OPLAT "
        " left join T_LS on (OPLAT_NOMLS_ID=LS_NPP) left join S_USLUG on (OPLAT_USLUG_ID=USLUG_NPP) "
        " left join S_USLUGS on (OPLAT_USLUGS_ID=USLUGS_ID) left join T_OPLATLS on (OPLAT_OPLATLS_ID=OPLATLS_NPP) "
        " left join T_PAY_REESTR on (OPLAT_PAY_REESTR_ID=PAY_REESTR_NPP) "
        " where OPLAT_NOMLS_ID = ? order by OPLAT_PAY_REESTR_ID, OPLAT_OPLATLS_ID, OPLAT_USLUG_ID ");
    return new PaymentsView(QStringLiteral("AOplatsLSReestrUslug"), QStringLiteral("Оплаты по услугам"),
                            QStringLiteral("OPLAT_NOMLS_ID"), sql,
                            {{QStringLiteral("USLUGS_NAME"), QStringLiteral("Услуга")},
                             {QStringLiteral("OPLAT_SUMMA"), QStringLiteral("Сумма"), true},
                             {QStringLiteral("PAY_REESTR_NPP"), QStringLiteral("Реестр оплат|номер")},
                             {QStringLiteral("PAY_REESTR_DATE"), QStringLiteral("Реестр оплат|дата")},
                             {QStringLiteral("OPLATLS_NAMEPERIOD"), QStringLiteral("Период оплаты")}},
                            parent);
}

PaymentsView *makePaymentsView(QWidget *parent)
{
    // One row per payment: a payment spread over three services takes three rows in
    // makeLinesView() and one here.
    const QString sql = QStringLiteral(
        " select T_OPLATLS.*, PAY_REESTR_NPP, PAY_REESTR_DATE from T_OPLATLS "
        " left join T_PAY_REESTR on (OPLATLS_PAY_REESTR_ID=PAY_REESTR_NPP) "
        " where OPLATLS_NOMLS_ID = ? order by OPLATLS_PAY_REESTR_ID, OPLATLS_NPP ");
    return new PaymentsView(QStringLiteral("AOplatsLSReestr"), QStringLiteral("Оплаты по реестрам"),
                            QStringLiteral("OPLATLS_NOMLS_ID"), sql,
                            {{QStringLiteral("OPLATLS_SUMM"), QStringLiteral("Сумма"), true},
                             {QStringLiteral("PAY_REESTR_NPP"), QStringLiteral("Реестр оплат|номер")},
                             {QStringLiteral("PAY_REESTR_DATE"), QStringLiteral("Реестр оплат|дата")},
                             {QStringLiteral("OPLATLS_NAMEPERIOD"), QStringLiteral("Период оплаты")},
                             {QStringLiteral("OPLATLS_KOMMENT"), QStringLiteral("Комментарий")}},
                            parent);
}

} // namespace payments
