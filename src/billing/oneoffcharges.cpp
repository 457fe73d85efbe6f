/*
 * Defines three reference books, the grounds and the two kinds of charges, and guards the deletion
 * of a ground. Both charge books come from one function that derives its column names from the
 * table name, so the two tables must keep matching columns. The descriptions carry factories
 * through which the book windows get the charge editor and the grounds list defined here. Deleting
 * a ground passes through a usage check that writes its findings to the shared log window, which
 * the delete then shows and empties.
 */
#include "oneoffcharges.h"

#include "platform/messages.h"
#include "refbooks/bookeditor.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QFormLayout>
#include <QLineEdit>

namespace billing {

using refbooks::BookDescription;
using refbooks::EditField;
using refbooks::FieldKind;

namespace {
// The charge editor shows the account's number beside its hidden key.
class OneOffChargeEditor : public refbooks::BookEditor {
public:
    OneOffChargeEditor(const BookDescription &description, QWidget *parent) : BookEditor(description, parent)
    {
        // This input is for display only: the description has no edit field for it, so both
        // overrides below have to fill it through showAccount().
        accountNumber = new QLineEdit(mainPage);
        accountNumber->setObjectName(QStringLiteral("NOMLS_NAME"));
        accountNumber->setEnabled(false);
        fieldsLayout->insertRow(1, QStringLiteral("Л/с"), accountNumber);
    }

protected:
    void afterClear() override
    {
        BookEditor::afterClear();
        // A new charge has no row yet, so the account comes from the parent key the editor was
        // opened with; -1 stands for none.
        showAccount(ParentKey.value_or(-1));
    }
    void showRow() override
    {
        BookEditor::showRow();
        // With a row loaded, the account is taken from the row itself and not from the parent key.
        if (!m_row.isEmpty())
            showAccount(int(m_row.value(description().stem() + QStringLiteral("_NOMLS_ID")).toInt()));
    }

private:
    void showAccount(int account)
    {
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral(" select LS_NOMLS from T_LS where LS_NPP = ? "));
        q.setParam(0, account);
        q.open();
        // An account key that finds no row blanks the input, so the number of the account shown
        // before does not linger.
        accountNumber->setText(q.isEmpty() ? QString() : q.field(0).toString());
        // The query was given no transaction, so the one it uses is ended here and does not stay
        // open while the editor is.
        q.transaction()->commit();
    }
    QLineEdit *accountNumber;
};

} // namespace

BookDescription groundsBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_OSNOV");
    d.caption = QStringLiteral("Глобальные настройки");
    d.listQuery = QStringLiteral(" select T_OSNOV.* from T_OSNOV ");
    d.columns = {{QStringLiteral("OSNOV_NAME"), QStringLiteral("Наименование")}};
    d.nameLabel = QStringLiteral("Основание");
    d.nameRequired = false;
    d.uniqueCode = false;
    // The book needs this list class for its delete: GroundsList::deleteRow() is what looks into
    // the charge tables.
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new GroundsList(desc, parent);
    };
    return d;
}

BookDescription oneOffChargesBook(const QString &table)
{
    // Dropping the leading "T_" gives the column stem: T_RNACH becomes RNACH, and its sum column
    // RNACH_SUMMA. A name without that two-character prefix would yield wrong columns.
    const QString p = table.mid(2);
    BookDescription d;
    d.table = table;
    d.caption = table == QLatin1String("T_MDNACH") ? QStringLiteral("Массовый добор") : QStringLiteral("Разовое начисление");
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.parentKeyColumn = p + QStringLiteral("_NOMLS_ID");
    // %1 is the table and %2 its column stem. The left joins keep a charge in the list even if its
    // account, service or ground is missing.
    d.listQuery = QStringLiteral(" select %1.*, LS_NOMLS as NOMLS_NAME, USLUG_NAME, OSNOV_NAME from %1 "
                                 " left join T_LS on (%2_NOMLS_ID=LS_NPP) "
                                 " left join S_USLUG on (%2_USLUG_ID=USLUG_NPP) "
                                 " left join T_OSNOV on (%2_OSNOV_ID=OSNOV_NPP) ")
                      .arg(table, p);
    d.columns = {{QStringLiteral("NOMLS_NAME"), QStringLiteral("Л/с")},
                 {QStringLiteral("USLUG_NAME"), QStringLiteral("Услуга")},
                 {p + QStringLiteral("_SUMMA"), QStringLiteral("Сумма")},
                 {QStringLiteral("OSNOV_NAME"), QStringLiteral("Основание")}};
    EditField service = editField(p + QStringLiteral("_USLUG_ID"), QStringLiteral("Услуга"), FieldKind::Lookup);
    service.lookupTable = QStringLiteral("S_USLUG");
    EditField sum = editField(p + QStringLiteral("_SUMMA"), QStringLiteral("Сумма"), FieldKind::Decimal);
    EditField ground = editField(p + QStringLiteral("_OSNOV_ID"), QStringLiteral("Основание"), FieldKind::Lookup);
    ground.lookupTable = QStringLiteral("T_OSNOV");
    // The account is not among the editable fields; it is the parent key, and OneOffChargeEditor
    // shows its number.
    d.fields = {service, sum, ground};
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new OneOffChargeEditor(desc, parent);
    };
    return d;
}

QList<usage::Finding> groundChargeReferences(fb::Database &db, qint64 groundNpp)
{
    QList<usage::Finding> found;
    // A read-only transaction that sees committed rows and does not wait on locks, so the check
    // does not hold up clerks entering charges.
    fb::Transaction tr(&db, {"read_committed", "rec_version", "nowait", "read"});
    tr.start();
    for (const char *table : {"T_MDNACH", "T_RNACH"}) {
        const QString t = QString::fromLatin1(table);
        const QString p = t.mid(2);
        usage::Finding f{t, p + QStringLiteral("_OSNOV_ID"), {}};
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral(" select %1_NPP from %2 where %1_OSNOV_ID = ? order by %1_NPP ").arg(p, t));
        q.setParam(0, groundNpp);
        q.open();
        for (int r = 0; r < q.rowCount(); ++r)
            f.keys.append(q.value(r, 0).toInt());
        // Only a table with matching rows yields a finding, so an empty result means no charge
        // names the ground. If rows 12 and 40 of T_RNACH name it, there is one finding with the
        // keys 12 and 40.
        if (!f.keys.isEmpty())
            found.append(f);
    }
    tr.commit();
    return found;
}

bool CheckGroundUsage(qint64 groundNpp)
{
    // The result is kept instead of returned at once, so that the charges are looked up and logged
    // even when the family's check has already found a use.
    const bool unusedElsewhere = usage::CheckReferenceUsage(QStringLiteral("T_OSNOV"), groundNpp);
    fb::Database &db = app().IBDatabase1;
    const QList<usage::Finding> charges = groundChargeReferences(db, groundNpp);
    FormRichText *log = formRichText();
    for (const QString &line : usage::referenceLog(db, QStringLiteral("T_OSNOV"), groundNpp, charges))
        log->addLine(line);
    return unusedElsewhere && charges.isEmpty();
}

void GroundsList::deleteRow()
{
    if (rowCount() == 0 || !refbooks::archiveGuard(this))
        return;
    if (!confirmDelete())
        return;
    // The key is read before moveOffCurrentRow(), after which the current row is a different one.
    const int key = currentKey();
    if (!CheckGroundUsage(key)) {
        FormRichText *log = formRichText();
        windows::showModal(log);
        // The log window is shared, so its lines are removed once shown; otherwise the next check
        // would add to them.
        log->clearLines();
        return;
    }
    moveOffCurrentRow();
    IBStoredProcDelete.clearParams();
    IBStoredProcDelete.setProcName(QStringLiteral("T_OSNOV_D"));
    IBStoredProcDelete.setParam(QStringLiteral("OSNOV_NPP"), key);
    fb::inTransaction(IBTransactionDelete, [&] { IBStoredProcDelete.execProc(); });
    // The list still holds the deleted row until it is read again.
    reopen();
}

void registerOneOffCharges()
{
    refbooks::registerBook(groundsBook());
    refbooks::registerBook(oneOffChargesBook(QStringLiteral("T_RNACH")));
    refbooks::registerBook(oneOffChargesBook(QStringLiteral("T_MDNACH")));
}

} // namespace billing
