/*
 * Shows an account's periods, its due slices and the amounts-due rows of the chosen pair, and lets
 * the user mark rows or give them sums by hand. setAccount() fills the period and slice lists, and
 * load() then queries the rows, names their services, fills the model and announces rowsLoaded().
 * A change of period or slice leads back to load(), unless m_loading shows that the lists are
 * being filled by code. The marks live in the editor's MarkBook, which the model reads through a
 * pointer, so they outlast a reload of the rows. The footer is a separate table and has to be
 * refreshed after each change of rows, marks or entry sums.
 */
#include "payments/spreadeditor.h"

#include "billing/money.h"
#include "housing/gridhint.h"
#include "payments/manualsum.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace payments {

namespace {

// Tells money from keys and texts by the stored type, since the columns are described by name
// only. Data of these types is right-aligned and printed with two decimals.
bool isDecimal(const fb::Value &v)
{
    const auto &s = v.storage();
    return std::holds_alternative<Decimal>(s) || std::holds_alternative<double>(s);
}

QString yesNo(bool yes)
{
    return yes ? QStringLiteral("да") : QStringLiteral("нет");
}

const QString kServiceNameColumn = QStringLiteral("KOPLATE_USLUGS_NAME");

// The lists made here are never shown; they hold the keys of the slices in the same order as the
// visible box.
QComboBox *hiddenList(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->hide();
    return c;
}

} // namespace

// The order here is the order on screen. The last value of each entry says whether the footer sums
// the column, and a "|" in a title separates the group from the column's own title.
QList<DueColumn> paymentDueColumns()
{
    using K = DueColumn::Kind;
    return {{K::Field, QStringLiteral("KOPLATE_USLUGS_NAME"), QStringLiteral("Услуга"), false},
            {K::YesNo, QStringLiteral("KOPLATE_DOBR"), QStringLiteral("Добр."), false},
            {K::Field, QStringLiteral("KOPLATE_SUMM_USLUG"), QStringLiteral("Начислено|к оплате"), true},
            {K::Field, QStringLiteral("KOPLATE_BANKPROCENT_KOPLATE"), QStringLiteral("Начислено|% банка"), true},
            {K::Current, QString(), QStringLiteral("Тек. оплата"), true},
            {K::Field, QStringLiteral("KOPLATE_OPLAT_OPLAT"), QStringLiteral("Все оплаты|на услугу"), true},
            {K::Field, QStringLiteral("KOPLATE_BANKPROCENT_OPLAT"), QStringLiteral("Все оплаты|банку"), true},
            {K::SpreadMark, QString(), QStringLiteral("Выбор|распределять"), false},
            {K::ManualSum, QString(), QStringLiteral("Выбор|сумма"), false},
            {K::Field, QStringLiteral("KOPLATE_SALDO_OUT"), QStringLiteral("Исходящее сальдо"), true}};
}

// ------------------------------------------------------------------- model

DueRowsModel::DueRowsModel(const QList<DueColumn> &columns, const MarkBook *marks, QObject *parent)
    : QAbstractTableModel(parent), m_cols(columns), m_marks(marks)
{
}

// Row r of the query and entry r of `rows` must describe the same record, because cells combine
// values from both and rowCount() goes by `rows` alone. The current sums are dropped, so
// setCurrent() has to follow each load.
void DueRowsModel::load(const fb::Query &q, const QList<DueRow> &rows)
{
    beginResetModel();
    m_rows = rows;
    m_values.clear();
    m_current.clear();
    QVector<int> idx;
    // Columns computed from marks or entry sums have no field. They get -1 and an empty value
    // below, so positions in m_values keep matching m_cols.
    for (const DueColumn &c : m_cols)
        idx << (c.field.isEmpty() ? -1 : q.fieldIndex(c.field));
    for (int r = 0; r < q.rowCount(); ++r) {
        QVector<fb::Value> row;
        for (int i : idx)
            row << (i >= 0 ? q.value(r, i) : fb::Value());
        m_values << row;
    }
    endResetModel();
}

void DueRowsModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_values.clear();
    m_current.clear();
    endResetModel();
}

void DueRowsModel::setCurrent(const QList<Decimal> &sums)
{
    m_current = sums;
    // An empty model has no valid corner index to report, so the signal is left out.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void DueRowsModel::marksChanged()
{
    // The model holds no copy of the marks and cannot notice a change in the book; this call makes
    // the views read them again.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int DueRowsModel::rowCount(const QModelIndex &p) const { return p.isValid() ? 0 : int(m_rows.size()); }
int DueRowsModel::columnCount(const QModelIndex &p) const { return p.isValid() ? 0 : int(m_cols.size()); }

// The number behind a cell, used for the footer and for the red of negative values. NULL counts as
// 0, and so do the yes/no columns.
Decimal DueRowsModel::amount(int row, int column) const
{
    switch (m_cols.at(column).kind) {
    case DueColumn::Field: {
        const fb::Value &v = m_values.at(row).at(column);
        return v.isNull() ? Decimal::kopecks(0) : v.toDecimal(2);
    }
    case DueColumn::Current:
        // The sums run parallel to the rows; a row beyond the end of the list, as before the first
        // setCurrent(), reads as 0.
        return m_current.value(row, Decimal::kopecks(0));
    case DueColumn::ManualSum:
        return m_marks->markOf(m_rows.at(row)).manual;
    default:
        return Decimal::kopecks(0);
    }
}

QVariant DueRowsModel::data(const QModelIndex &i, int role) const
{
    if (!i.isValid())
        return {};
    const DueColumn &c = m_cols.at(i.column());
    const DueRow &row = m_rows.at(i.row());
    if (role == Qt::TextAlignmentRole) {
        // The type is checked cell by cell, so a NULL in a money column keeps the default
        // alignment; its text is empty anyway.
        if (c.kind == DueColumn::Current || c.kind == DueColumn::ManualSum
            || (c.kind == DueColumn::Field && isDecimal(m_values.at(i.row()).at(i.column()))))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    if (role == Qt::ForegroundRole) {
        // The two yes/no kinds have no amount and are left out before amount() is asked.
        if (c.kind != DueColumn::YesNo && c.kind != DueColumn::SpreadMark && amount(i.row(), i.column()).isNegative())
            return QColor(Qt::red);
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (c.kind) {
    case DueColumn::Field: {
        // The service as the rows name it: bound or not, every row has one.
        if (c.field == kServiceNameColumn)
            return row.serviceName;
        const fb::Value &v = m_values.at(i.row()).at(i.column());
        if (v.isNull())
            return QString();
        return isDecimal(v) ? v.toDecimal(2).rescaled(2, Decimal::Rounding::HalfEven).toStringComma(2) : v.toString();
    }
    case DueColumn::YesNo:
        // The stored flag is a number, and only 1 reads as yes.
        return yesNo(m_values.at(i.row()).at(i.column()).toInt() == 1);
    case DueColumn::Current:
        return m_current.value(i.row(), Decimal::kopecks(0)).toStringComma(2);
    case DueColumn::SpreadMark:
        return yesNo(m_marks->markOf(row).spread);
    case DueColumn::ManualSum:
        return money::roundKopecks(m_marks->markOf(row).manual).toStringComma(2);
    }
    return {};
}

QVariant DueRowsModel::headerData(int s, Qt::Orientation o, int role) const
{
    // Row headers, other roles and sections out of range go to the base class, so m_cols is
    // indexed only with a valid section.
    if (o != Qt::Horizontal || role != Qt::DisplayRole || s < 0 || s >= m_cols.size())
        return QAbstractTableModel::headerData(s, o, role);
    // Two-level titles: the group over the column's own title.
    return QString(m_cols.at(s).title).replace(QLatin1Char('|'), QLatin1Char('\n'));
}

QString DueRowsModel::footer(int column) const
{
    // An empty text, not 0,00, marks a column whose total would mean nothing.
    if (!m_cols.at(column).footer)
        return QString();
    Decimal total = Decimal::kopecks(0);
    for (int r = 0; r < m_rows.size(); ++r)
        total += amount(r, column);
    return total.toStringComma(2);
}

// ------------------------------------------------------------------ editor

SpreadingEditor::SpreadingEditor(const SpreadVariant &variant, const QList<DueColumn> &columns, QWidget *parent)
    : QWidget(parent), m_variant(variant)
{
    setObjectName(QStringLiteral("SpreadingEditor"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(split);

    auto *left = new QWidget(split);
    auto *leftBox = new QVBoxLayout(left);
    leftBox->setContentsMargins(0, 0, 0, 0);
    periodsHint = new QLabel(QStringLiteral("Выберите период оплаты, в соотвествии с которым будет распределенна по "
                                            "статьям начисления сумма оплаты"),
                             left);
    periodsHint->setObjectName(QStringLiteral("sLabel1"));
    periodsHint->setWordWrap(true);
    leftBox->addWidget(periodsHint);
    periodsGrid = new QTableView(left);
    periodsGrid->setObjectName(QStringLiteral("DBGridEhPeriods"));
    m_periods = new fb::QueryModel(periodsGrid);
    // setModel() gives the view a new selection model, so the currentRowChanged connection at the
    // end of the constructor must come after it.
    periodsGrid->setModel(m_periods);
    periodsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    periodsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    forms::setupGrid(periodsGrid);
    periodsGrid->setSortingEnabled(false);
    leftBox->addWidget(periodsGrid, 1);

    auto *right = new QWidget(split);
    auto *rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    sliceBox = new QComboBox(right);
    sliceBox->setObjectName(QStringLiteral("sComboBoxKOplate"));
    sliceBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Filled in step with sliceBox and moved with it by setSliceIndex(); currentSlice() reads the
    // keys from them at the same index.
    shareKeys = hiddenList(right, "sComboBoxKOplate_DOLA_ID");
    certificateKeys = hiddenList(right, "sComboBoxKOplate_Spravki_ID");
    rateKeys = hiddenList(right, "sComboBoxKOplate_STAVKIPER_ID");
    rightBox->addWidget(sliceBox);
    dueGrid = new QTableView(right);
    dueGrid->setObjectName(QStringLiteral("DBGridEhKoplate1"));
    // The model gets the address of m_marks, so clickCell() changes what it shows without handing
    // anything over.
    m_model = new DueRowsModel(columns, &m_marks, dueGrid);
    dueGrid->setModel(m_model);
    dueGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    dueGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    forms::setupGrid(dueGrid);
    // Grid rows must stay in the order of m_rows, because clickCell() uses the clicked row number
    // as an index into that list.
    dueGrid->setSortingEnabled(false);
    dueGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    dueGrid->horizontalHeader()->setStretchLastSection(false);
    rightBox->addWidget(dueGrid, 1);
    dueFooter = new QTableWidget(1, int(columns.size()), right);
    dueFooter->setObjectName(QStringLiteral("FooterKoplate"));
    dueFooter->horizontalHeader()->hide();
    dueFooter->verticalHeader()->hide();
    dueFooter->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dueFooter->setFocusPolicy(Qt::NoFocus);
    dueFooter->setFixedHeight(dueFooter->rowHeight(0) + 4);
    // The bar is hidden but still works: the grid's own bar drives it through the connection
    // below, which keeps each total under its column.
    dueFooter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dueFooter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dueFooter->setStyleSheet(QStringLiteral("QTableWidget { background: yellow; }"));
    rightBox->addWidget(dueFooter);
    gridHint = housing::attachGridHint(dueGrid);
    // The hint goes below the footer.
    rightBox->removeWidget(gridHint);
    rightBox->addWidget(gridHint);
    QFont bold = gridHint->font();
    bold.setBold(true);
    gridHint->setFont(bold);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 5);
    split->setSizes({170, 900});

    for (int c = 0; c < columns.size(); ++c)
        dueGrid->setColumnWidth(c, c == 0 ? 200 : 85);
    // The widths above were set before sectionResized was connected, so the footer has to be
    // aligned once by hand.
    syncFooterWidths();
    connect(dueGrid->horizontalHeader(), &QHeaderView::sectionResized, this, &SpreadingEditor::syncFooterWidths);
    connect(dueGrid->horizontalScrollBar(), &QScrollBar::valueChanged, dueFooter->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(dueGrid, &QTableView::clicked, this, [this](const QModelIndex &i) { clickCell(i.row(), i.column()); });
    // activated comes only from the user's choice, not from setCurrentIndex(), so setSliceIndex()
    // called from code loads nothing by itself.
    connect(sliceBox, &QComboBox::activated, this, [this](int i) {
        setSliceIndex(i);
        if (!m_loading)
            load();
    });
    // Unlike the slice box, this signal also fires when code moves the cursor. That is why
    // setAccount() and selectPeriod() raise m_loading around their moves.
    connect(periodsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SpreadingEditor::periodChosen);
}

void SpreadingEditor::syncFooterWidths()
{
    for (int c = 0; c < m_model->columnCount(); ++c)
        dueFooter->setColumnWidth(c, dueGrid->columnWidth(c));
    // New widths can change the scroll range, so the position is copied again as well.
    dueFooter->horizontalScrollBar()->setValue(dueGrid->horizontalScrollBar()->value());
}

void SpreadingEditor::updateFooter()
{
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // setItem() takes ownership of the new item and deletes the one it replaces, so repeated
        // refreshes do not pile up items.
        auto *item = new QTableWidgetItem(m_model->footer(c));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        dueFooter->setItem(0, c, item);
    }
}

// Gives the first column of a kind, or -1 when the column set has none. Several columns can be of
// kind Field, so the answer is useful mainly for the kinds that occur once.
int SpreadingEditor::columnOf(DueColumn::Kind kind) const
{
    for (int c = 0; c < m_model->columns().size(); ++c)
        if (m_model->columns().at(c).kind == kind)
            return c;
    return -1;
}

void SpreadingEditor::setAccount(int account, bool loadRows)
{
    // Marks belong to one account's rows.
    if (account != m_account)
        m_marks.clear();
    // Setting the same account again reloads the lists but keeps the marks already given.
    m_account = account;
    // Without an account there is nothing to query. rowsLoaded() is still emitted, so listeners
    // see the emptied list as they would see any other.
    if (account <= 0) {
        m_periods->clear();
        m_rows.clear();
        m_model->clear();
        updateFooter();
        emit rowsLoaded();
        return;
    }
    // The periods, on the latest.
    fb::Query q(&app().IBDatabaseNach);
    q.setSql(QStringLiteral(" select * from T_PERIODS order by PERIODS_YEAR, PERIODS_MONTH "));
    q.open();
    // The old value is put back at the end instead of false, so a call made while loading is
    // already held back does not release it too early.
    const bool wasLoading = m_loading;
    m_loading = true;
    m_periods->load(q);
    q.transaction()->commit();
    m_periods->setHeader(QStringLiteral("PERIODS_NAME"), QStringLiteral("Период"));
    // The query brings every column of the table, since month and year are read from the hidden
    // ones; only the name is shown.
    for (int c = 0; c < m_periods->columnCount(); ++c)
        periodsGrid->setColumnHidden(c, c != m_periods->fieldIndex(QStringLiteral("PERIODS_NAME")));
    // The rows are ordered by year and month, so the last one is the latest period.
    if (m_periods->rowCount() > 0)
        periodsGrid->setCurrentIndex(
            m_periods->index(m_periods->rowCount() - 1, m_periods->fieldIndex(QStringLiteral("PERIODS_NAME"))));

    // The slice list, on "весь л/с".
    m_slices = accounts::spreadSlices(app().IBDatabase1, account, m_variant.withoutSharesItem);
    sliceBox->clear();
    shareKeys->clear();
    certificateKeys->clear();
    rateKeys->clear();
    // One item goes into each of the four lists per slice, so a single index addresses them all
    // and m_slices too.
    for (const accounts::DueSlice &s : m_slices) {
        sliceBox->addItem(s.text);
        shareKeys->addItem(QString::number(s.share));
        certificateKeys->addItem(QString::number(s.certificate));
        rateKeys->addItem(QString::number(s.rateRecalculation));
    }
    setSliceIndex(0);
    m_loading = wasLoading;
    // With loadRows false the caller can first pick a period and a slice and then call load()
    // once, instead of querying rows it would throw away.
    if (loadRows && !m_loading)
        load();
}

bool SpreadingEditor::hasPeriods() const
{
    return m_account > 0 && m_periods->rowCount() > 0;
}

namespace {
// The row the period getters read: the current one, or the latest when the grid has no current
// cell; -1 only when there are no periods.
int periodRow(QTableView *grid, fb::QueryModel *m)
{
    const QModelIndex i = grid->currentIndex();
    if (m->rowCount() == 0)
        return -1;
    return i.isValid() ? i.row() : m->rowCount() - 1;
}
} // namespace

int SpreadingEditor::periodMonth() const
{
    const int r = periodRow(periodsGrid, m_periods);
    // The 0 for a missing period does not reach the query in load(), which checks hasPeriods()
    // first.
    return r < 0 ? 0 : int(m_periods->value(r, QStringLiteral("PERIODS_MONTH")).toInt());
}

int SpreadingEditor::periodYear() const
{
    const int r = periodRow(periodsGrid, m_periods);
    return r < 0 ? 0 : int(m_periods->value(r, QStringLiteral("PERIODS_YEAR")).toInt());
}

QString SpreadingEditor::periodName() const
{
    const int r = periodRow(periodsGrid, m_periods);
    return r < 0 ? QString() : m_periods->value(r, QStringLiteral("PERIODS_NAME")).toString();
}

// Moves the cursor without loading: m_loading holds periodChosen() back, so the rows shown still
// belong to the former period until the caller runs load().
bool SpreadingEditor::selectPeriod(int month, int year)
{
    const bool wasLoading = m_loading;
    m_loading = true;
    const int nameColumn = m_periods->fieldIndex(QStringLiteral("PERIODS_NAME"));
    bool found = false;
    for (int r = 0; r < m_periods->rowCount(); ++r) {
        if (m_periods->value(r, QStringLiteral("PERIODS_YEAR")).toInt() == year
            && m_periods->value(r, QStringLiteral("PERIODS_MONTH")).toInt() == month) {
            periodsGrid->setCurrentIndex(m_periods->index(r, nameColumn));
            found = true;
            break;
        }
    }
    // An unknown period falls back to the latest one; the false returned tells the caller that the
    // selection is not what was asked for.
    if (!found && m_periods->rowCount() > 0)
        periodsGrid->setCurrentIndex(m_periods->index(m_periods->rowCount() - 1, nameColumn));
    m_loading = wasLoading;
    return found;
}

void SpreadingEditor::periodChosen()
{
    if (!m_loading && hasPeriods())
        load();
}

int SpreadingEditor::sliceIndex() const
{
    return sliceBox->currentIndex();
}

// All four lists move together. Moving sliceBox alone would leave currentSlice() reading the right
// keys but the hidden lists standing on another slice.
void SpreadingEditor::setSliceIndex(int index)
{
    for (QComboBox *c : {sliceBox, shareKeys, certificateKeys, rateKeys})
        c->setCurrentIndex(index);
}

accounts::DueSlice SpreadingEditor::currentSlice() const
{
    const int i = sliceIndex();
    // With no valid choice the keys stand for the whole account, so load() still has a usable
    // slice.
    if (i < 0 || i >= m_slices.size())
        return accounts::DueSlice{QString(), -1, -1, -1};
    // Every reader takes the keys from the hidden lists.
    return accounts::DueSlice{m_slices[i].text, shareKeys->itemText(i).toInt(), certificateKeys->itemText(i).toInt(),
                              rateKeys->itemText(i).toInt()};
}

void SpreadingEditor::load(bool allShares)
{
    if (!hasPeriods()) {
        m_rows.clear();
        m_model->clear();
        updateFooter();
        emit rowsLoaded();
        return;
    }
    // dueRowsSql() fills this list along with the text, and the values are bound by position, so
    // their order must not be changed in between.
    QList<int> params;
    fb::Query q(&app().IBDatabaseNach);
    q.setSql(dueRowsSql(currentSlice(), allShares, m_variant.balanceServicesOnly, m_account, periodMonth(),
                        periodYear(), &params, QStringLiteral("T_KOPLATE.*"), m_variant.rowCondition));
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    m_rows.clear();
    for (int r = 0; r < q.rowCount(); ++r)
        m_rows.append(dueRowOf(q, r, m_variant.baseColumn));
    // Must run before the model is loaded: the model keeps its own list of rows and shows
    // serviceName from there, so names set later would not appear.
    nameServices(app().IBDatabase1, m_rows);
    m_model->load(q, m_rows);
    q.transaction()->commit();
    // The entry's lines are matched to the new rows here, after m_model->load() has dropped the
    // former sums and before the footer adds them up.
    m_model->setCurrent(entrySumsByRow(m_rows, m_entry));
    updateFooter();
    if (!m_rows.isEmpty())
        dueGrid->setCurrentIndex(m_model->index(0, 0));
    emit rowsLoaded();
}

void SpreadingEditor::clear()
{
    // With the account at 0 first, hasPeriods() is false, so a cursor move while the lists are
    // being emptied cannot start a load().
    m_account = 0;
    m_periods->clear();
    m_model->clear();
    m_rows.clear();
    m_entry.clear();
    m_slices.clear();
    m_marks.clear();
    for (QComboBox *c : {sliceBox, shareKeys, certificateKeys, rateKeys})
        c->clear();
    gridHint->clear();
    updateFooter();
}

void SpreadingEditor::setEntryLines(const QList<EntryLine> &lines)
{
    // The lines are kept, not just shown, because each later load() has to match them to another
    // set of rows. They may therefore be set before or after loading.
    m_entry = lines;
    m_model->setCurrent(entrySumsByRow(m_rows, m_entry));
    updateFooter();
}

void SpreadingEditor::clickCell(int row, int column)
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_model->columns().size())
        return;
    const DueRow &due = m_rows[row];
    Mark mark = m_marks.markOf(due);
    switch (m_model->columns().at(column).kind) {
    // For example, a sum of 50 leaves the mark at (no spread, 50) and a click here does nothing;
    // once the sum is set to 0, a click brings the row back into the spread.
    case DueColumn::SpreadMark:
        // A row given a sum by hand keeps out of the proportional spread.
        if (!m_toggleAllowed || !mark.manual.isZero())
            return;
        mark.spread = !mark.spread;
        break;
    case DueColumn::ManualSum: {
        // No value means the mark stays untouched. That differs from a sum of 0, which is taken
        // over and puts the row out of the spread.
        const std::optional<Decimal> sum = askManualSum(mark.manual);
        if (!sum)
            return;
        mark.manual = *sum;
        mark.spread = false;
        break;
    }
    default:
        return;
    }
    // Stored under the row's period, service and slice, not its number, so the mark is found again
    // after a reload.
    m_marks.set(due, mark);
    m_model->marksChanged();
    updateFooter();
    // Emitted last, so a listener finds the book, the grid and the footer already up to date.
    emit marksChanged();
}

} // namespace payments
