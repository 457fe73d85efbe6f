/*
 * Shows an account's computed money rows (full charges and the recalculations by rate and by
 * certificate) in lists with filters and a running total, and lets them be edited, copied or
 * deleted. A choice in a filter box is turned into SQL conditions and parameters, the list is
 * reopened, and the model's reset brings the total up to date. Conditions and parameters are kept
 * in two parallel lists, so both must grow in the same order. Deletes and writes pass a guard that
 * refuses them beside a recalculation run. The book descriptions at the end supply the SQL,
 * columns and fields, and the registration functions bind them to window names under which lists
 * and editors are later created.
 */
#include "chargelists.h"

#include "moneyguard.h"
#include "shell/servicenames.h"

#include "oneoffcharges.h"
#include "routinejournal.h"
#include "platform/messages.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolTip>

namespace billing {

using refbooks::BookDescription;
using refbooks::EditField;
using refbooks::FieldKind;

namespace {

// Read afresh at each call, so a change of the setting takes effect in lists that are already
// open.
bool computedEditAllowed()
{
    return app().AdminComputedEdit;
}

// Gives an empty string for a blank name, so a share without a resident still gets a label, with
// bare points where the initials would stand.
QString firstLetter(const QString &s)
{
    return s.trimmed().left(1);
}

// The value of the cell under the mouse in the hint and in "GridHint";
// numbers with a fraction read "0.00".
class CellHint : public QObject {
public:
    // The grid is the parent, so the filter is destroyed together with it. The field is only
    // borrowed and must live as long as mouse events can arrive.
    CellHint(QTableView *grid, QLineEdit *field) : QObject(grid), m_grid(grid), m_field(field) {}

protected:
    // Returns false on every path, so the grid still handles the mouse itself; the filter only
    // looks on.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::MouseMove)
            return false;
        auto *me = static_cast<QMouseEvent *>(e);
        const QModelIndex i = m_grid->indexAt(me->position().toPoint());
        // Over the empty part of the grid the field keeps the text of the last cell visited.
        if (!i.isValid())
            return false;
        QString text = i.data(Qt::DisplayRole).toString();
        const QVariant raw = i.data(Qt::EditRole);
        // Amounts read "0,00", with the comma the grids show.
        if (raw.typeId() == QMetaType::Double) {
            // A raw floating number is formatted from its value and not from the shown text: 12.5
            // reads "12,50".
            text = Decimal::fromDouble(raw.toDouble(), 2).toStringComma(2);
        } else if (const auto d = Decimal::parse(QString(text).replace(QLatin1Char(','), QLatin1Char('.')));
                   d && text.contains(QRegularExpression(QStringLiteral("[.,]")))) {
            // Text that parses as a number and has a separator is brought to two places: "1,5" is
            // parsed as 1.5 from a copy and reads "1,50". A whole number such as "12" has no
            // separator and stays as shown, so keys and counts gain no kopecks.
            text = d->roundedToKopecks().toStringComma(2);
        }
        // The tip is renewed only when the mouse enters another cell. It is hidden first because
        // Qt does not move a visible tip whose text is unchanged, as happens between neighbouring
        // cells with equal sums.
        if (i != m_last) {
            QToolTip::hideText();
            QToolTip::showText(me->globalPosition().toPoint(), text, m_grid->viewport());
            m_last = i;
        }
        m_field->setText(text);
        return false;
    }

private:
    QTableView *m_grid;
    QLineEdit *m_field;
    // Persistent, so a model reset makes it invalid instead of leaving it pointing at an old row;
    // the next move then shows the tip again.
    QPersistentModelIndex m_last;
};

// Holds the codes that belong to a visible box's texts. Both boxes must be filled in the same
// order, because an index in one is used directly in the other.
QComboBox *hiddenBox(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->hide();
    return c;
}

} // namespace

// Builds the choices of the share filter: three fixed ones, then one per share of the account in
// key order. The join to the residents is a left one, so a share whose resident is not found is
// still offered.
QList<FilterItem> shareFilterItems(fb::Database &db, int account)
{
    // The negative codes are not share keys; shareCondition turns them into conditions over the
    // whole column.
    QList<FilterItem> items{{QStringLiteral("расчеты по всему л.с."), -1},
                            {QStringLiteral("расчеты по л.с. без долей"), -2},
                            {QStringLiteral("расчеты по л.с. только долей"), -3}};
    fb::Query q(&db);
    q.setSql(QStringList{QStringLiteral(" select DOLI_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_DOLI "),
                         QStringLiteral(" left join T_GILEC on (DOLI_GILEC_ID=GILEC_NPP) "),
                         QStringLiteral(" where DOLI_NOMLS_ID = ? order by DOLI_NPP ")});
    q.setParam(0, account);
    q.open();
    for (int r = 0; r < q.rowCount(); ++r) {
        const int key = int(q.value(r, 0).toInt());
        const QString text = QStringLiteral("доля № %1 ,вл. %2 %3. %4.")
                                 .arg(key)
                                 .arg(q.value(r, 1).toString().trimmed(), firstLetter(q.value(r, 2).toString()),
                                      firstLetter(q.value(r, 3).toString()));
        items.append({text, key});
    }
    // Ends the query's transaction once the rows have been copied into the items.
    q.transaction()->commit();
    return items;
}

// Returns the condition and appends its parameter in the same call, so a caller that uses the text
// must use the parameter too. Code 7 on NACHFULL_DOLI_ID gives "NACHFULL_DOLI_ID = ?" with 7; code
// -1 gives empty text and appends nothing. A row whose share column is NULL matches neither -2 nor
// -3, since SQL comparisons with NULL are not true.
QString shareCondition(const QString &column, int code, QList<fb::Value> *params)
{
    switch (code) {
    case -1:
        return {};
    case -2:
        params->append(0);
        return column + QStringLiteral(" <= ?");
    case -3:
        params->append(0);
        return column + QStringLiteral(" > ?");
    default:
        params->append(code);
        return column + QStringLiteral(" = ?");
    }
}

// ------------------------------------------------------------ the base list

ComputedRowsList::ComputedRowsList(const BookDescription &description, const QString &prefix, bool filterBar,
                                   const QString &typeCondition, const QString &order, QWidget *parent)
    : BookList(description, parent), m_prefix(prefix), m_typeCondition(typeCondition)
{
    orderClause = order;
    // The cast is unchecked: the base list's layout has to be a vertical box, or the insertions
    // below would work on the wrong type.
    auto *box = static_cast<QVBoxLayout *>(layout());
    if (filterBar) {
        auto *bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("PanelFilter"));
        auto *h = new QHBoxLayout(bar);
        h->setContentsMargins(2, 2, 2, 2);
        // The boxes stay empty here; fillFilters loads them at each showing, when the account is
        // known.
        shareBox = new QComboBox(bar);
        shareBox->setObjectName(QStringLiteral("sComboBoxKOplate"));
        shareCodes = hiddenBox(bar, "sComboBoxKOplate_DOLA_ID");
        serviceBox = new QComboBox(bar);
        serviceBox->setObjectName(QStringLiteral("sComboBoxUslugs_Name"));
        serviceCodes = hiddenBox(bar, "sComboBoxUslugs_ID");
        // The chosen filter reads whole: the lists never shrink below it.
        shareBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        serviceBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        h->addWidget(shareBox, 1);
        h->addWidget(serviceBox, 1);
        box->insertWidget(box->indexOf(grid), bar);
        // The signal activated comes only from a user's choice, so refilling the boxes in code
        // does not start a query. The hidden box is moved first because applyFilters reads the
        // code from it.
        connect(shareBox, &QComboBox::activated, this, [this](int i) {
            shareCodes->setCurrentIndex(i);
            applyFilters();
        });
        connect(serviceBox, &QComboBox::activated, this, [this](int i) {
            serviceCodes->setCurrentIndex(i);
            applyFilters();
        });
    }
    gridHint = new QLineEdit(this);
    gridHint->setObjectName(QStringLiteral("GridHint"));
    gridHint->setReadOnly(true);
    gridHint->setFocusPolicy(Qt::NoFocus);
    QFont bold = gridHint->font();
    bold.setBold(true);
    gridHint->setFont(bold);
    footerTotal = new QLabel(this);
    footerTotal->setObjectName(QStringLiteral("FooterTotal"));
    footerTotal->setAutoFillBackground(true);
    footerTotal->setStyleSheet(QStringLiteral("background: yellow"));
    footerTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Both positions are counted from the grid, so the total lands directly under it and the hint
    // field under the total.
    box->insertWidget(box->indexOf(grid) + 1, footerTotal);
    box->insertWidget(box->indexOf(grid) + 2, gridHint);
    // Without tracking, Qt sends mouse moves only while a button is held, and the hint would not
    // follow the pointer.
    grid->setMouseTracking(true);
    grid->viewport()->setMouseTracking(true);
    // The filter sits on the viewport because that is where a scroll area's mouse events arrive,
    // and their positions are then already in the coordinates indexAt expects.
    grid->viewport()->installEventFilter(new CellHint(grid, gridHint));
    // Ties the total to the model the grid has at this moment; a model set later would need its
    // own connection.
    connect(grid->model(), &QAbstractItemModel::modelReset, this, &ComputedRowsList::updateTotal);
}

// Adds the period box to the existing bar. A list built without the filter bar, or one that
// already has the box, is left as it is. There is no hidden code box here, because the period's
// text is itself the value compared.
void ComputedRowsList::addPeriodFilter()
{
    auto *bar = findChild<QWidget *>(QStringLiteral("PanelFilter"));
    if (!bar || periodBox)
        return;
    periodBox = new QComboBox(bar);
    periodBox->setObjectName(QStringLiteral("sComboBoxPeriod"));
    periodBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    bar->layout()->addWidget(periodBox);
    connect(periodBox, &QComboBox::activated, this, [this](int) { applyFilters(); });
}

// Gives -1 when the list is not docked or has no parent filter; the queries then look for account
// -1.
int ComputedRowsList::account() const
{
    return isDocked() && parentFilter ? parentFilter->value() : -1;
}

// Starts with "and", so it must follow a condition already in the query. The brackets keep an "or"
// inside the type condition from widening the whole filter.
QString ComputedRowsList::extraCondition() const
{
    return m_typeCondition.isEmpty() ? QString() : QStringLiteral(" and (") + m_typeCondition + QStringLiteral(")");
}

Decimal ComputedRowsList::total() const
{
    Decimal sum;
    const QString column = m_prefix + QStringLiteral("_SUMMA");
    for (int r = 0; r < rowCount(); ++r)
        sum += value(r, column).toDecimal(2);
    return sum;
}

void ComputedRowsList::updateTotal()
{
    footerTotal->setText(total().toStringComma(2));
}

// A spontaneous show comes from the window system, for example when a minimised window is
// restored, and keeps the user's filters. The reset precedes the base class's handling, so that
// handling already meets the cleared conditions.
void ComputedRowsList::showEvent(QShowEvent *e)
{
    // Every showing starts at the whole account and all services.
    if (shareBox && !e->spontaneous())
        fillFilters();
    BookList::showEvent(e);
}

// Clears the conditions along with the boxes, so that an old choice cannot go on filtering while
// the boxes show "all". It does not reopen the list itself.
void ComputedRowsList::fillFilters()
{
    filterConditions.clear();
    filterParams.clear();
    shareBox->clear();
    shareCodes->clear();
    serviceBox->clear();
    serviceCodes->clear();
    fb::Database &db = app().IBDatabase1;
    for (const FilterItem &i : shareFilterItems(db, account())) {
        shareBox->addItem(i.text);
        shareCodes->addItem(QString::number(i.code));
    }
    serviceBox->addItem(QStringLiteral("расчеты по всем услугам"));
    serviceCodes->addItem(QStringLiteral("-1"));
    // A row bound to a service of the centre is chosen by the centre's
    // service; one that is not (an office that has not bound the centre's
    // names) by its own service ("u<key>"), under its own name.
    fb::Query q(&db);
    // The third column holds the office's service key only when the centre's service was not
    // found. With "distinct", all rows bound to one centre service therefore give one line, even
    // if their own services differ.
    QString sql = QStringLiteral(" select distinct %3, S_USLUGS.USLUGS_ID, "
                                 " iif(S_USLUGS.USLUGS_ID is null, S_USLUG.USLUG_NPP, null) from %1 "
                                 " left join S_USLUGS on (%2_USLUGS_ID=S_USLUGS.USLUGS_ID) "
                                 " left join S_USLUG on (%2_USLUG_ID=S_USLUG.USLUG_NPP) where %2_NOMLS_ID = ? ")
                      .arg(description().table, m_prefix, servicenames::shownColumn());
    if (!m_typeCondition.isEmpty())
        sql += QStringLiteral(" and (") + m_typeCondition + QStringLiteral(") ");
    // Orders by the first selected column, the service name the user sees.
    q.setSql(sql + QStringLiteral(" order by 1 "));
    q.setParam(0, account());
    q.open();
    for (int r = 0; r < q.rowCount(); ++r) {
        if (q.value(r, 1).isNull() && q.value(r, 2).isNull())
            continue; // a row of no service of the centre's nor of the office's
        serviceBox->addItem(q.value(r, 0).toString());
        // The "u" keeps the two kinds of key apart: office service 12 becomes "u12" and centre
        // service 12 stays "12". applyFilters depends on this form.
        serviceCodes->addItem(q.value(r, 1).isNull() ? QStringLiteral("u%1").arg(q.value(r, 2).toInt())
                                                     : QString::number(q.value(r, 1).toInt()));
    }
    q.transaction()->commit();
    if (periodBox) {
        periodBox->clear();
        // Must stay the first entry: applyFilters takes index 0 to mean no period condition.
        periodBox->addItem(QStringLiteral("расчеты по всем периодам"));
        fb::Query p(&db);
        QString sql = QStringLiteral(" select distinct %1_NAMEPERIOD_A from %2 where %1_NOMLS_ID = ? ")
                          .arg(m_prefix, description().table);
        if (!m_typeCondition.isEmpty())
            sql += QStringLiteral(" and (") + m_typeCondition + QStringLiteral(") ");
        p.setSql(sql + QStringLiteral(" order by 1 "));
        p.setParam(0, account());
        p.open();
        for (int r = 0; r < p.rowCount(); ++r)
            if (!p.value(r, 0).isNull())
                periodBox->addItem(p.value(r, 0).toString());
        p.transaction()->commit();
        periodBox->setCurrentIndex(0);
    }
    for (QComboBox *c : {shareBox, shareCodes, serviceBox, serviceCodes})
        c->setCurrentIndex(0);
}

// Rebuilds the whole filter from the boxes at each choice and reopens the list. Placeholders are
// matched by position, so share, service and period must add their parameters in the order of
// their conditions. Share 7 with service "u12" gives the conditions on _DOLI_ID, on _USLUG_ID and
// the "not exists", with the parameters 7 and 12.
void ComputedRowsList::applyFilters()
{
    filterConditions.clear();
    filterParams.clear();
    // The share column is the prefix with _DOLI_ID unless m_shareColumn names another.
    const QString share = shareCondition(m_shareColumn.isEmpty() ? m_prefix + QStringLiteral("_DOLI_ID") : m_shareColumn,
                                         shareCodes->currentText().toInt(), &filterParams);
    if (!share.isEmpty())
        filterConditions << share;
    const QString service = serviceCodes->currentText();
    if (service.startsWith(QLatin1Char('u'))) {
        // The second condition has no placeholder and so adds no parameter. It repeats the test
        // fillFilters made with its left join: without it, rows of the same office service that
        // are bound to a centre service would be listed too.
        filterConditions << m_prefix + QStringLiteral("_USLUG_ID = ?")
                         << QStringLiteral("not exists (select 1 from S_USLUGS G where G.USLUGS_ID = %1_USLUGS_ID)")
                                .arg(m_prefix);
        filterParams << service.mid(1).toInt();
    } else if (service.toInt() != -1) {
        filterConditions << m_prefix + QStringLiteral("_USLUGS_ID = ?");
        filterParams << service.toInt();
    }
    if (periodBox && periodBox->currentIndex() > 0) {
        filterConditions << m_prefix + QStringLiteral("_NAMEPERIOD_A = ?");
        filterParams << periodBox->currentText();
    }
    reopen();
}

// Asks, deletes through the named procedure and reopens the list, also after a refusal because of
// a running recalculation. Any other exception passes to the caller and skips the reopening.
void ComputedRowsList::deleteCurrent(const QString &procName)
{
    if (!confirmDelete())
        return;
    // The key is taken before the list moves off the row, since afterwards the current key is a
    // different one.
    const int key = currentKey();
    moveOffCurrentRow();
    // The procedure object serves every delete of this list, so parameters of an earlier call are
    // dropped first.
    IBStoredProcDelete.clearParams();
    IBStoredProcDelete.setProcName(procName);
    IBStoredProcDelete.setParam(description().keyColumn(), key);
    // A computed row is the account's money: never deleted beside another
    // user's recalculation run.
    try {
        inGuardedTransaction(app().IBDatabase1, IBTransactionDelete, [&] { IBStoredProcDelete.execProc(); });
    } catch (const RecalcLockBusy &busy) {
        tellRefusal(busy, this);
    }
    reopen();
}

// ------------------------------------------------------------ full charges

void ComputedRowEditor::writeRow(bool insert)
{
    // A busy lock, found by this early look or thrown while the row is being written, ends as a
    // message and a refused write. Other exceptions are not caught here.
    try {
        // Refused before the row is written when a run is on already.
        refuseBesideRun(app().IBDatabase1);
        BookEditor::writeRow(insert);
    } catch (const RecalcLockBusy &busy) {
        tellRefusal(busy, this);
        refuseWrite();
    }
}

void ComputedRowEditor::writeMore(fb::Transaction &tr, int npp, bool insert)
{
    // The base class's additional writes share the transaction passed in, so they are committed or
    // undone together with the row.
    BookEditor::writeMore(tr, npp, insert);
    // Inside the row's own transaction: refused beside another user's run
    // that began since the look, and a run that begins before the commit
    // waits for it.
    MoneyWrite guard(app().IBDatabase1, tr);
    guard.leave();
}

// The empty type condition means that all rows of the account are listed, with no split by kind as
// in the recalculation lists.
FullChargesList::FullChargesList(const BookDescription &description, QWidget *parent)
    : ComputedRowsList(description, QStringLiteral("NACHFULL"), true, QString(),
                       QStringLiteral(" order by USLUG_NAME "), parent)
{
}

void FullChargesList::newRow()
{
    if (!refbooks::archiveGuard(this) || !computedEditAllowed())
        return;
    // The second argument tells the three uses apart: no value for a new row, true for editing the
    // row with this key, false for a copy of it.
    openEditor(-1, std::nullopt);
}

void FullChargesList::editRow()
{
    if (rowCount() == 0 || !computedEditAllowed())
        return;
    openEditor(currentKey(), true);
}

void FullChargesList::copyRow()
{
    if (!refbooks::archiveGuard(this) || !computedEditAllowed() || rowCount() == 0)
        return;
    openEditor(currentKey(), false);
}

void FullChargesList::deleteRow()
{
    if (rowCount() == 0 || !refbooks::archiveGuard(this) || !computedEditAllowed())
        return;
    deleteCurrent(QStringLiteral("T_NACHFULL_D"));
}

FullChargeEditor::FullChargeEditor(const BookDescription &description, QWidget *parent)
    : ComputedRowEditor(description, parent)
{
    pages->setTabText(0, QStringLiteral("Полное начисление"));
    accountNumber = new QLineEdit(mainPage);
    accountNumber->setObjectName(QStringLiteral("NOMLS_NAME"));
    accountNumber->setEnabled(false);
    fieldsLayout->insertRow(1, QStringLiteral("Л/с"), accountNumber);
    shareBox = new QComboBox(mainPage);
    shareBox->setObjectName(QStringLiteral("DOLI_NAME"));
    shareKeys = new QComboBox(mainPage);
    shareKeys->setObjectName(QStringLiteral("NACHFULL_DOLI_ID"));
    shareKeys->hide();
    fieldsLayout->insertRow(fieldsLayout->rowCount() - 2, QStringLiteral("Доля"), shareBox);
    // The centre's service code may also be typed.
    if (auto *code = qobject_cast<QSpinBox *>(input(QStringLiteral("NACHFULL_USLUGS_ID")))) {
        // The spin box is the key input of the service lookup; it is shown and moved to a row of
        // its own, so typing a code and choosing a service set the same value.
        code->show();
        fieldsLayout->addRow(QStringLiteral("Код услуги по ГЦЖС"), code);
    }
    // The share's key follows the number chosen.
    connect(shareBox, &QComboBox::currentIndexChanged, shareKeys, &QComboBox::setCurrentIndex);
}

// Refills both share boxes for one account and leaves no share chosen, so a caller with a loaded
// row has to select its share afterwards.
void FullChargeEditor::loadShares(int account)
{
    shareBox->clear();
    shareKeys->clear();
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral(" select DOLI_NPP, DOLI_NOMER from T_DOLI where DOLI_NOMLS_ID = ? order by DOLI_NPP "));
    q.setParam(0, account);
    q.open();
    for (int r = 0; r < q.rowCount(); ++r) {
        // The key goes in before the number. Adding the first item to the empty visible box makes
        // it current, and the connected signal at once selects the same index among the keys,
        // which must already exist.
        shareKeys->addItem(QString::number(q.value(r, 0).toInt()));
        shareBox->addItem(q.value(r, 1).toString());
    }
    q.transaction()->commit();
    shareBox->setCurrentIndex(-1);
    shareKeys->setCurrentIndex(-1);
}

// A new row is offered the shares of the account the editor was opened for; without a parent key
// the search runs for account -1.
void FullChargeEditor::afterClear()
{
    ComputedRowEditor::afterClear();
    loadShares(ParentKey.value_or(-1));
    accountNumber->clear();
}

void FullChargeEditor::showRow()
{
    ComputedRowEditor::showRow();
    if (m_row.isEmpty())
        return;
    // Loading resets the selection, so it has to come before the row's share is looked up and
    // selected.
    loadShares(int(m_row.value(QStringLiteral("NACHFULL_NOMLS_ID")).toInt()));
    // The match is on the whole text, so key 1 does not find 12. A share that is not in the list,
    // 0 for instance, gives -1 and leaves the box empty, which columnValue writes back as 0.
    const int share = shareKeys->findText(QString::number(m_row.value(QStringLiteral("NACHFULL_DOLI_ID")).toInt()));
    shareBox->setCurrentIndex(share);
    // The centre's services are named by their code, not by their key; the
    // account by its number.
    fb::Query q(&app().IBDatabase1);
    // Selecting from the one-row system table returns one row even when either subquery finds
    // nothing; that field is then NULL. "first 1" keeps the subquery to a single value should
    // several services carry the same code.
    q.setSql(QStringLiteral(" select (select first 1 USLUGS_NAME from S_USLUGS where USLUGS_ID = ?), "
                            " (select LS_NOMLS from T_LS where LS_NPP = ?) from rdb$database "));
    q.setParam(0, m_row.value(QStringLiteral("NACHFULL_USLUGS_ID")));
    q.setParam(1, m_row.value(QStringLiteral("NACHFULL_NOMLS_ID")));
    q.open();
    if (auto *name = qobject_cast<QLineEdit *>(input(QStringLiteral("USLUGS_NAME"))))
        name->setText(q.field(0).toString());
    accountNumber->setText(q.field(1).toString());
    q.transaction()->commit();
}

// Supplies the columns that have no ordinary input. No chosen share is written as 0.
// NACHFULL_SUMMA_M is written as zero in every case, while NACHFULL_NASKOLKONACH_M is zero only
// without a loaded row and otherwise keeps the loaded value, also in a copy.
fb::Value FullChargeEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("NACHFULL_DOLI_ID"))
        return shareKeys->currentIndex() < 0 ? 0 : shareKeys->currentText().toInt();
    // What the distribution to shares moved away is no longer true of a
    // row written by hand.
    if (column == QLatin1String("NACHFULL_SUMMA_M") || column == QLatin1String("NACHFULL_NASKOLKONACH_M"))
        return m_row.isEmpty() || column == QLatin1String("NACHFULL_SUMMA_M")
                   ? fb::Value(Decimal())
                   : m_row.value(column);
    return BookEditor::columnValue(column);
}

// ------------------------------------------------------ rate recalculations

RateRecalcList::RateRecalcList(const BookDescription &description, const QString &prefix, bool filterBar,
                               const QString &editorName, QWidget *parent)
    // The rows of one month stand together, January of every year first.
    : ComputedRowsList(description, prefix, filterBar, prefix + QStringLiteral("_TIPPER_ID = 2"),
                       QStringLiteral(" order by %1_MONTH_A,%1_YEAR_A,%1_USLUG_ID ").arg(prefix), parent),
      m_editorName(editorName)
{
}

// Takes the kind and the order from the caller. Kind 1 with the prefix NACHFULLPER gives
// "NACHFULLPER_TIPPER_ID = 1"; the other constructor fixes kind 2, so two lists over one table
// show separate rows.
RateRecalcList::RateRecalcList(const BookDescription &description, const QString &prefix, bool filterBar,
                               const QString &editorName, int kind, const QString &order, QWidget *parent)
    : ComputedRowsList(description, prefix, filterBar, prefix + QStringLiteral("_TIPPER_ID = %1").arg(kind), order,
                       parent),
      m_editorName(editorName)
{
}

// ------------------------------------------------- certificate recalculations

CertificateRecalcList::CertificateRecalcList(const BookDescription &description, bool benefits,
                                             const QString &editorName, QWidget *parent)
    : RateRecalcList(description, description.stem(), true, editorName, 1, QString(), parent)
{
    const QString p = description.stem();
    // Makes an invisible number field for a key, with -1 for "not set". The range must be widened
    // before the value is set: a spin box runs from 0 to 99 by default and would turn -1 into 0
    // and key 1500 into 99.
    auto hiddenKey = [this](const QString &name) {
        auto *s = new QSpinBox(this);
        s->setObjectName(name);
        s->setRange(INT_MIN + 1, INT_MAX);
        s->setValue(-1);
        s->hide();
        return s;
    };
    certificateKey = hiddenKey(p + QStringLiteral("_SPRAVKI_ID"));
    rateKey = hiddenKey(p + QStringLiteral("_STAVKIPER_ID"));
    if (benefits)
        addPeriodFilter();
    // Derives the query for rows of a rate recalculation by replacing text in the certificate
    // query. The patterns must match rateBook's wording to the space, because a replacement that
    // finds nothing changes nothing and reports nothing. The alias keeps the name SPRAVKI_DATREG,
    // so the same grid column shows the date from either table.
    m_byRateQuery = QString(description.listQuery)
                        .replace(QStringLiteral(" SPRAVKI_DATREG,"), QStringLiteral(" STAVKIPER_DATREG as SPRAVKI_DATREG,"))
                        .replace(QStringLiteral("left join T_SPRAVKI on (%1_SPRAVKI_ID=SPRAVKI_NPP)").arg(p),
                                 QStringLiteral("left join T_STAVKIPER on (%1_STAVKIPER_ID=STAVKIPER_NPP)").arg(p));
}

// Sets the scope before docking, so that a query run by the docking already uses it. Pass -1 for a
// key that does not apply; with both at -1 the list shows the whole account, and a certificate
// takes precedence over a rate recalculation.
void CertificateRecalcList::dockRows(QWidget *panel, int account, int certificate, int rateRecalculation,
                                     const QString &order)
{
    certificateKey->setValue(certificate);
    rateKey->setValue(rateRecalculation);
    setProperty("ListSqlOrder", order);
    dock(panel, account);
}

// Chooses one of three scopes and adds the filters after it. listParams must test the keys in the
// same order, since the scope's parameter comes first. Certificate 15 with share 7 gives "where
// (…_SPRAVKI_ID = ?) and (…_DOLI_ID = ?)" with the parameters 15 and 7.
QString CertificateRecalcList::listSql() const
{
    const QString p = prefix();
    QStringList conditions;
    QString sql = description().listQuery;
    if (certificateKey->value() != -1) {
        conditions << p + QStringLiteral("_SPRAVKI_ID = ?");
    } else if (rateKey->value() != -1) {
        sql = m_byRateQuery;
        conditions << p + QStringLiteral("_STAVKIPER_ID = ?");
    } else {
        // The kind is spelled out as a constant and needs no parameter, so this scope too has
        // exactly one placeholder.
        conditions << p + QStringLiteral("_NOMLS_ID = ?") << p + QStringLiteral("_TIPPER_ID = 1");
    }
    conditions += filterConditions;
    sql += QStringLiteral("\n where (") + conditions.join(QStringLiteral(") and (")) + QStringLiteral(") ");
    // The opener's order; rows in the order they were written without one.
    const QString order = property("ListSqlOrder").toString();
    return sql + (order.trimmed().isEmpty() ? QStringLiteral(" order by %1_NPP ").arg(p) : order);
}

// Mirrors the branches of listSql: one value for the scope, then the filters' values in the order
// of their conditions.
QList<fb::Value> CertificateRecalcList::listParams() const
{
    QList<fb::Value> params;
    if (certificateKey->value() != -1)
        params << certificateKey->value();
    else if (rateKey->value() != -1)
        params << rateKey->value();
    else
        params << account();
    return params + filterParams;
}

// Does nothing: a recalculation row is not started from scratch here. The way to add one is
// copyRow, and RateSumEditor likewise refuses an insert without a loaded row.
void RateRecalcList::newRow()
{
}

// Opens the sum editor for the current row, to change it or to write a copy. Everything the editor
// needs is set before the modal show. If no editor is available under the name, the call ends
// quietly.
void RateRecalcList::openSumEditor(bool editMode)
{
    auto *ed = windows::instanceAs<refbooks::BookEditor>(m_editorName);
    if (!ed)
        return;
    ed->EditNpp = currentKey();
    ed->EditMode = editMode;
    ed->CallerCaption = windowTitle();
    ed->Caller = this;
    // Reset first, so that an account from an earlier opening cannot remain when this list is not
    // docked.
    ed->ParentKey.reset();
    if (isDocked())
        ed->ParentKey = account();
    windows::showModal(ed);
}

void RateRecalcList::editRow()
{
    if (!computedEditAllowed() || rowCount() == 0)
        return;
    openSumEditor(true);
}

void RateRecalcList::copyRow()
{
    if (!computedEditAllowed() || rowCount() == 0)
        return;
    openSumEditor(false);
}

void RateRecalcList::deleteRow()
{
    if (!computedEditAllowed() || rowCount() == 0)
        return;
    // The procedure's name is built from the table's, so T_NACHFULLPER is deleted from by
    // T_NACHFULLPER_D.
    deleteCurrent(description().table + QStringLiteral("_D"));
}

RateSumEditor::RateSumEditor(const BookDescription &description, const QString &objectName, QWidget *parent)
    : ComputedRowEditor(description, parent)
{
    setObjectName(objectName);
    pages->setTabText(0, QStringLiteral("Полное начисление"));
}

// An insert goes the ordinary guarded way with all columns of the loaded row. An update changes
// the sum alone, through a procedure of its own such as T_NACHFULLPER_U_SUMMA, and leaves the
// other columns untouched.
void RateSumEditor::writeRow(bool insert)
{
    const BookDescription &d = description();
    if (insert) {
        // Only a copy of a loaded row is written; a row of the sum alone
        // would belong to no account, month or recalculation.
        if (m_row.isEmpty()) {
            refuseWrite();
            return;
        }
        ComputedRowEditor::writeRow(true);
        return;
    }
    const QString sumColumn = d.stem() + QStringLiteral("_SUMMA");
    // The update has its own transaction and does not pass through the base class's writeRow, so
    // the guard and the handling of a refusal are repeated here.
    fb::Transaction tr(&app().IBDatabase1);
    fb::StoredProc sp(&app().IBDatabase1, &tr);
    sp.setProcName(d.table + QStringLiteral("_U_SUMMA"));
    sp.setParam(d.keyColumn(), keyEdit->value());
    sp.setParam(sumColumn, columnValue(sumColumn));
    try {
        inGuardedTransaction(app().IBDatabase1, tr, [&] { sp.execProc(); });
    } catch (const RecalcLockBusy &busy) {
        tellRefusal(busy, this);
        refuseWrite();
        return;
    }
    // Reopening on the edited key brings the new sum into the grid and, through the model's reset,
    // into the total. A refused write has returned before this point.
    if (Caller && Caller->isVisible())
        Caller->reopenOn(keyEdit->value());
}

// ------------------------------------------------------------ descriptions

namespace {

// The labels are Cyrillic literals passed as bytes, so they must be decoded as UTF-8.
EditField decimalField(const QString &column, const char *label)
{
    return editField(column, QString::fromUtf8(label), FieldKind::Decimal);
}

QList<refbooks::GridColumn> chargeColumns(const QString &p)
{
    return {{QStringLiteral("USLUGS_NAME"), QStringLiteral("Услуга")},
            {p + QStringLiteral("_NASKOLKONACH"), QStringLiteral("Начисление|на сколько")},
            {p + QStringLiteral("_TARIF"), QStringLiteral("Начисление|тариф")},
            {p + QStringLiteral("_SUMMA"), QStringLiteral("Начисление|сумма")}};
}

// `dated`: the table whose registration date "Дата справки" shows,
// T_STAVKIPER or T_SPRAVKI.
BookDescription rateBook(const QString &table, const QString &caption, bool benefits,
                         const QString &dated = QStringLiteral("T_STAVKIPER"))
{
    // Drops the two characters "T_": T_SPRAVKI gives SPRAVKI and T_NACHFULLPER gives NACHFULLPER.
    // Column names are built from these stems, so a table name without such a prefix would yield
    // wrong columns.
    const QString dateStem = dated.mid(2);
    const QString p = table.mid(2);
    BookDescription d;
    d.table = table;
    d.caption = caption;
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.parentKeyColumn = p + QStringLiteral("_NOMLS_ID");
    // This part ends with a comma, and the benefit's name may follow with another; the DANET_GOST
    // column closes the list, so it has to stay last.
    QString select = QStringLiteral(" select %1.*, ZACHTONACH_NAME, LS_NOMLS, USLUG_NAME, %3, %2_DATREG, ")
                         .arg(table, dateStem, servicenames::shownColumn());
    if (benefits)
        select += QStringLiteral(" LG_NAZVLG, ");
    select += QStringLiteral(" S_DANET1.DANET_NAME as DANET_GOST from %1 ").arg(table);
    // Left joins keep a money row in the list even when its service, account or certificate is not
    // found. CertificateRecalcList searches for the text of the last join and of the date column,
    // so a change in their wording must be made there as well.
    QString joins = QStringLiteral(
                        " left join S_ZACHTONACH on (%1_ZACHTONACH_ID=ZACHTONACH_NPP) "
                        " left join T_LS on (%1_NOMLS_ID=LS_NPP) "
                        " left join S_USLUG on (%1_USLUG_ID=USLUG_NPP) "
                        " left join S_USLUGS on (%1_USLUGS_ID=USLUGS_ID) "
                        " left join %2 on (%1_%3_ID=%3_NPP) ")
                        .arg(p, dated, dateStem);
    if (benefits)
        joins += QStringLiteral(" left join S_LG on (%1_LG_ID=LG_NPP) ").arg(p);
    joins += QStringLiteral(" left join S_DANET S_DANET1 on (S_DANET1.DANET_ID=%1_GOST) ").arg(p);
    d.listQuery = select + joins;
    if (benefits)
        d.columns << refbooks::GridColumn{QStringLiteral("LG_NAZVLG"), QStringLiteral("Льгота")};
    d.columns += chargeColumns(p);
    d.columns += QList<refbooks::GridColumn>{{p + QStringLiteral("_DATEN_A"), QStringLiteral("Перерасчет|начало")},
                                             {p + QStringLiteral("_DATEE_A"), QStringLiteral("Перерасчет|конец")},
                                             {p + QStringLiteral("_DNEY_A"), QStringLiteral("Перерасчет|дней")},
                                             {p + QStringLiteral("_DNEY_M"), QStringLiteral("Перерасчет|дней в месяце")},
                                             {p + QStringLiteral("_NAMEPERIOD_A"), QStringLiteral("Перерасчет|период")},
                                             {dateStem + QStringLiteral("_DATREG"), QStringLiteral("Дата справки")},
                                             {QStringLiteral("DANET_GOST"), QStringLiteral("Гостевой")}};
    // The sum is the one editable field, in keeping with the update in RateSumEditor, which writes
    // nothing else.
    d.fields = {decimalField(p + QStringLiteral("_SUMMA"), "Сумма")};
    return d;
}

// Registers a list and its editor under related names; the list receives the editor's name and
// asks for it when a row is opened. The factories run after this function has returned, so they
// capture their values by copy.
void registerRateWindows(const BookDescription &base, const QString &listName, bool filterBar)
{
    const BookDescription d = refbooks::completed(base);
    const QString editorName = listName + QStringLiteral("_E");
    const QString prefix = d.stem();
    windows::registerWindow(listName, [d, listName, editorName, prefix, filterBar](QWidget *parent) -> QWidget * {
        auto *l = new RateRecalcList(d, prefix, filterBar, editorName, parent);
        l->setObjectName(listName);
        // The flag makes the widget a window of its own even though it has a parent.
        l->setWindowFlag(Qt::Window);
        return l;
    });
    windows::registerWindow(editorName, [d, editorName](QWidget *parent) -> QWidget * {
        auto *e = new RateSumEditor(d, editorName, parent);
        e->setWindowFlag(Qt::Window);
        return e;
    });
}

} // namespace

BookDescription fullChargesBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_NACHFULL");
    d.caption = QStringLiteral("Полное начисление");
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.parentKeyColumn = QStringLiteral("NACHFULL_NOMLS_ID");
    // The whole T_DOLI row and the owner's names are selected with each charge. As left joins,
    // they leave a charge without a share in the list, with these columns NULL.
    d.listQuery = QStringLiteral(
        " select T_NACHFULL.*, ZACHTONACH_NAME, LS_NOMLS, USLUG_NAME, %1, VIDNACH_NAME, T_DOLI.*, "
        " GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG, GILEC_TIPPROG_ID from T_NACHFULL "
        " left join S_ZACHTONACH on (NACHFULL_ZACHTONACH_ID=ZACHTONACH_NPP) "
        " left join T_LS on (NACHFULL_NOMLS_ID=LS_NPP) "
        " left join S_USLUG on (NACHFULL_USLUG_ID=USLUG_NPP) "
        " left join S_USLUGS on (NACHFULL_USLUGS_ID=USLUGS_ID) "
        " left join T_DOLI on (NACHFULL_DOLI_ID=DOLI_NPP) "
        " left join T_GILEC on (DOLI_GILEC_ID=GILEC_NPP) "
        " left join S_VIDNACH on (NACHFULL_VIDNACH_ID=VIDNACH_NPP) ")
                      .arg(servicenames::shownColumn());
    d.columns = chargeColumns(QStringLiteral("NACHFULL"));
    d.columns << refbooks::GridColumn{QStringLiteral("ZACHTONACH_NAME"), QStringLiteral("За что")};
    // The field names matter to FullChargeEditor, which finds the inputs of the centre's service
    // by them. Renaming one here would make its lookups return nothing, and the code would not be
    // shown or the name not filled in.
    d.fields = {refbooks::lookupField("NACHFULL_USLUG_ID", "Услуга для расчета", "S_USLUG"),
                decimalField(QStringLiteral("NACHFULL_NASKOLKONACH"), "На сколько начислено"),
                decimalField(QStringLiteral("NACHFULL_TARIF"), "Тариф"),
                decimalField(QStringLiteral("NACHFULL_SUMMA"), "Сумма"),
                refbooks::lookupField("NACHFULL_ZACHTONACH_ID", "За что начислено", "S_ZACHTONACH"),
                refbooks::lookupField("NACHFULL_VIDNACH_ID", "Вид начисления", "S_VIDNACH"),
                refbooks::lookupField("NACHFULL_USLUGS_ID", "Услуга по ГЦЖС", "S_USLUGS")};
    // These factories put the special list and editor in place of the general ones, and with them
    // the filters, the total, the share choice and the guard.
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new FullChargesList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new FullChargeEditor(desc, parent);
    };
    return d;
}

BookDescription rateChargesBook()
{
    return rateBook(QStringLiteral("T_NACHFULLPER"), QStringLiteral("Перерасчет начислений"), false);
}

BookDescription rateBenefitsBook()
{
    return rateBook(QStringLiteral("T_LGPOTERIFULLPER"), QStringLiteral("Перерасчет льгот"), true);
}

// Differs from registerRateWindows in taking both window names from the description and in
// creating the list that can be narrowed to one certificate.
static void registerCertificateWindows(const BookDescription &base, bool benefits)
{
    const BookDescription d = refbooks::completed(base);
    const QString listName = d.listName();
    const QString editorName = d.editorName();
    windows::registerWindow(listName, [d, listName, editorName, benefits](QWidget *parent) -> QWidget * {
        auto *l = new CertificateRecalcList(d, benefits, editorName, parent);
        l->setObjectName(listName);
        l->setWindowFlag(Qt::Window);
        return l;
    });
    windows::registerWindow(editorName, [d, editorName](QWidget *parent) -> QWidget * {
        auto *e = new RateSumEditor(d, editorName, parent);
        e->setWindowFlag(Qt::Window);
        return e;
    });
}

// Reads the same table as rateChargesBook but joins the certificates for the date. What separates
// the rows is the kind the lists add: 1 for certificates, 2 for rates.
BookDescription certificateChargesBook()
{
    return rateBook(QStringLiteral("T_NACHFULLPER"), QStringLiteral("Перерасчет начислений"), false,
                    QStringLiteral("T_SPRAVKI"));
}

BookDescription certificateBenefitsBook()
{
    return rateBook(QStringLiteral("T_LGPOTERIFULLPER"), QStringLiteral("Перерасчет льгот"), true,
                    QStringLiteral("T_SPRAVKI"));
}

void registerChargeLists()
{
    refbooks::registerBook(fullChargesBook());
    // The rate windows are given explicit names because the certificate windows below use the same
    // tables and take their names from the descriptions.
    registerRateWindows(rateChargesBook(), QStringLiteral("A_T_NACHFULLPERSPR"), true);
    // Without a filter bar this list has no share or service boxes, so showing it skips
    // fillFilters; the total and the hint remain.
    registerRateWindows(rateBenefitsBook(), QStringLiteral("A_T_LGPOTERIFULLPERST"), false);
    registerCertificateWindows(certificateChargesBook(), false);
    registerCertificateWindows(certificateBenefitsBook(), true);
}

// Has to run before one of these windows is asked for by name, since the lists find their editors
// through the same registry.
void registerListWindows()
{
    registerChargeLists();
    registerOneOffCharges();
    registerRoutineJournal();
}

} // namespace billing
