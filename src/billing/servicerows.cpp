/*
 * Builds the list and the editor for a table of per-service account rows from a ServiceRowsShape,
 * so a new table needs data and no new classes. serviceRowsBook turns the shape into a book
 * description whose factories create ServiceRowsList and ServiceRowEditor. The list gates its
 * commands by the administrator's mode and opens the editor. The editor adds the account number
 * and, through columnValue, supplies the columns that have no input; writeRow sets the state
 * columnValue depends on while the base class saves.
 */
#include "billing/servicerows.h"
#include "shell/servicenames.h"

#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

namespace billing {

using refbooks::BookDescription;
using refbooks::EditField;
using refbooks::FieldKind;

namespace {

} // namespace

BookDescription serviceRowsBook(const ServiceRowsShape &shape)
{
    // Drops the two-character table prefix to get the stem of the column names: T_SUBSID_NACH
    // gives SUBSID_NACH, hence SUBSID_NACH_SUMMA.
    const QString p = shape.table.mid(2);
    BookDescription d;
    d.table = shape.table;
    d.caption = shape.caption;
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.parentKeyColumn = p + QStringLiteral("_NOMLS_ID");
    // Left joins keep a row in the list even when its account or service is not found; the joined
    // names are then null.
    d.listQuery = QStringLiteral(" select %1.*, LS_NOMLS as NOMLS_NAME, USLUG_NAME, %3 from %1 "
                                 " left join T_LS on (%2_NOMLS_ID=LS_NPP) "
                                 " left join S_USLUG on (%2_USLUG_ID=USLUG_NPP) "
                                 " left join S_USLUGS on (%2_USLUGS_ID=USLUGS_ID) ")
                      .arg(shape.table, p, servicenames::shownColumn());
    d.columns = {{QStringLiteral("NOMLS_NAME"), QStringLiteral("Л/с"), 80},
                 {QStringLiteral("USLUGS_NAME"), QStringLiteral("Услуга"), 250},
                 {p + QStringLiteral("_SUMMA"), QStringLiteral("Сумма"), 110}};
    d.fields = {refbooks::lookupField(p + QStringLiteral("_USLUG_ID"), QStringLiteral("Услуга"), QStringLiteral("S_USLUG")),
                editField(p + QStringLiteral("_SUMMA"), QStringLiteral("Сумма"), FieldKind::Decimal)};
    if (shape.dates)
        d.fields << editField(p + QStringLiteral("_BEGIN"), QStringLiteral("Дата начала"), FieldKind::Date)
                 << editField(p + QStringLiteral("_END"), QStringLiteral("Дата окончания"), FieldKind::Date,
                              fieldrules::Kind::PeriodEnd, p + QStringLiteral("_BEGIN"));
    d.fields << refbooks::lookupField(p + QStringLiteral("_USLUGS_ID"), shape.centreLabel, QStringLiteral("S_USLUGS"));
    // Both factories capture the shape by value, because they run after this function has returned
    // and the caller's shape may be gone.
    d.makeList = [shape](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new ServiceRowsList(desc, shape, parent);
    };
    d.makeEditor = [shape](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new ServiceRowEditor(desc, shape, parent);
    };
    return d;
}

// ------------------------------------------------------------------- list

ServiceRowsList::ServiceRowsList(const BookDescription &description, const ServiceRowsShape &shape, QWidget *parent)
    : ComputedRowsList(description, description.stem(), shape.filterBar, QString(),
                       QStringLiteral(" order by %1_USLUG_ID, %1_NPP ").arg(description.stem()), parent)
{
    resize(560, 420);
}

// The commands change rows only in the administrator's mode and otherwise
// say nothing; the mode lifts the archive refusal, so the guard after it
// speaks only when a database is archived by other means.
void ServiceRowsList::newRow()
{
    if (!app().AdminComputedEdit || !refbooks::archiveGuard(this))
        return;
    // There is no row to load, so the key is -1 and the mode stays empty; editRow passes true and
    // copyRow false for the current key.
    openEditor(-1, std::nullopt);
}

void ServiceRowsList::editRow()
{
    if (!app().AdminComputedEdit || rowCount() == 0)
        return;
    openEditor(currentKey(), true);
}

void ServiceRowsList::copyRow()
{
    if (!app().AdminComputedEdit || rowCount() == 0 || !refbooks::archiveGuard(this))
        return;
    openEditor(currentKey(), false);
}

void ServiceRowsList::deleteRow()
{
    if (!app().AdminComputedEdit || rowCount() == 0 || !refbooks::archiveGuard(this))
        return;
    // The delete procedure is named after the table: T_SUBSID_NACH gives T_SUBSID_NACH_D.
    deleteCurrent(description().table + QStringLiteral("_D"));
}

// ----------------------------------------------------------------- editor

ServiceRowEditor::ServiceRowEditor(const BookDescription &description, const ServiceRowsShape &shape, QWidget *parent)
    : ComputedRowEditor(description, parent), m_shape(shape)
{
    accountNumber = new QLineEdit(mainPage);
    accountNumber->setObjectName(QStringLiteral("NOMLS_NAME"));
    accountNumber->setEnabled(false);
    // The position is capped at the end of the layout: accountRow 1 among four rows is inserted at
    // 1, while 9 would be appended at 4.
    fieldsLayout->insertRow(qMin(shape.accountRow, fieldsLayout->rowCount()), QStringLiteral("Л/с"), accountNumber);
    resize(480, 320);
}

void ServiceRowEditor::afterClear()
{
    BookEditor::afterClear();
    // Values remembered from an insert belong to the row just left and must not reach the next
    // one.
    m_inserted.clear();
    // A new row shows no account number until it is read back.
    accountNumber->clear();
}

void ServiceRowEditor::showRow()
{
    BookEditor::showRow();
    // A row read from the database brings its hidden columns in m_row, so the remembered ones
    // would only mask them.
    m_inserted.clear();
    if (m_row.isEmpty())
        return;
    const QString p = description().stem();
    // The centre's services are named by their code, not by their key.
    fb::Query q(&app().IBDatabase1);
    // rdb$database has exactly one row, so the query returns one row even when neither subquery
    // finds anything, and both fields can be read without an end check.
    q.setSql(QStringLiteral(" select (select first 1 USLUGS_NAME from S_USLUGS where USLUGS_ID = ?), "
                            " (select LS_NOMLS from T_LS where LS_NPP = ?) from rdb$database "));
    q.setParam(0, m_row.value(p + QStringLiteral("_USLUGS_ID")));
    q.setParam(1, m_row.value(p + QStringLiteral("_NOMLS_ID")));
    q.open();
    if (auto *name = qobject_cast<QLineEdit *>(input(QStringLiteral("USLUGS_NAME"))))
        name->setText(q.field(0).toString());
    accountNumber->setText(q.field(1).toString());
    q.transaction()->commit();
}

void ServiceRowEditor::writeRow(bool insert)
{
    // columnValue chooses its source by this flag, so it is set before the hidden values are
    // collected and before the base class asks for them.
    m_inserting = insert;
    QHash<QString, fb::Value> hidden;
    if (insert)
        for (auto i = m_shape.insertValues.cbegin(); i != m_shape.insertValues.cend(); ++i)
            hidden.insert(i.key(), columnValue(i.key()));
    try {
        ComputedRowEditor::writeRow(insert);
    } catch (...) {
        // Left set, the flag would make a later update of an existing row write the insert values
        // over its own.
        m_inserting = false;
        throw;
    }
    m_inserting = false;
    // The values are kept only when the key field holds a positive key; from then on the next save
    // of this window is an update of that row.
    if (insert && keyEdit->value() > 0)
        m_inserted = hidden;
}

// Hidden columns are looked up in order: the shape's values during an insert, the remembered ones
// during an update, then the base class. With copyKeepsHidden and a loaded row the first step is
// skipped: a copy of a row with header 12 keeps 12, where a plain new row gets the shape's 0.
fb::Value ServiceRowEditor::columnValue(const QString &column) const
{
    // Columns the window does not show: an update writes back what the row
    // had (the base class does), an insert what the description says.
    if (m_inserting && m_shape.insertValues.contains(column) && !(m_shape.copyKeepsHidden && !m_row.isEmpty()))
        return m_shape.insertValues.value(column);
    if (!m_inserting && m_inserted.contains(column))
        return m_inserted.value(column);
    return BookEditor::columnValue(column);
}

} // namespace billing
