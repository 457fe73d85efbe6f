/*
 * Shows the rows of a described book in a grid and runs the commands on them: new, edit, copy,
 * delete, choose and print. reopen is the centre: it builds the query from listSql and listParams,
 * loads the result into m_model, lays out the columns and returns to the row whose key is in
 * LocateNpp. The editor is a shared window; openEditor sets its mode and caller, and after a write
 * it comes back through reopenOn. The same class serves as a window of its own, as a chooser while
 * LookupMode is set, and as a list docked in another window and filtered by the parent's key.
 */
#include "booklist.h"

#include <QPointer>

#include "bookeditor.h"
#include "usagecheck.h"
#include "platform/messages.h"
#include "platform/overridecursor.h"
#include "platform/reportengine.h"
#include "platform/reportrender.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/reportlookup.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QHBoxLayout>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace refbooks {

// Builds the window without reading data; the rows come with the first showEvent or from dock. The
// actions and the keys in eventFilter lead to the same command methods, so their guards hold
// either way.
BookList::BookList(const BookDescription &description, QWidget *parent)
    : QDialog(parent), IBTransactionSelect(&app().IBDatabase1), IBQuerySelect(&app().IBDatabase1, &IBTransactionSelect),
      IBTransactionDelete(&app().IBDatabase1), IBStoredProcDelete(&app().IBDatabase1, &IBTransactionDelete),
      m_desc(completed(description))
{
    setObjectName(m_desc.listName());
    setWindowTitle(m_desc.caption);
    resize(484, 453);
    KeyFieldName = m_desc.keyColumn();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *headerStrip = new QWidget(this);
    headerStrip->setObjectName(QStringLiteral("HeaderControl1"));
    headerStrip->setFixedHeight(20);
    layout->addWidget(headerStrip);

    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("DBGridEh1"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_model = new fb::QueryModel(this);
    grid->setModel(m_model);
    // While the grid has the focus, key presses reach it before the dialog, so Insert, Enter and
    // Delete are caught by a filter on it.
    grid->installEventFilter(this);
    layout->addWidget(grid, 1);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel2"));
    auto *buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(2, 2, 2, 2);
    printButton = new QPushButton(QStringLiteral("Реестр"), bottom);
    printButton->setObjectName(QStringLiteral("sButton1"));
    refreshButton = new QPushButton(QStringLiteral("Обновить"), bottom);
    refreshButton->setObjectName(QStringLiteral("sButton2"));
    for (QPushButton *b : {printButton, refreshButton}) {
        b->setMinimumWidth(std::max(75, b->sizeHint().width())); // never narrower than its caption
        // Otherwise Enter could click one of these buttons through the dialog's auto-default
        // handling.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addWidget(bottom);
    connect(printButton, &QPushButton::clicked, this, &BookList::printRegister);
    connect(refreshButton, &QPushButton::clicked, this, &BookList::refresh);

    popupMenu = new QMenu(this);
    popupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    // Takes a pointer to a member function, so an entry needs just its object name, its caption
    // and the command.
    auto item = [this](const char *name, const QString &text, void (BookList::*command)()) {
        QAction *a = popupMenu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, command] { (this->*command)(); });
        return a;
    };
    newAction = item("Nnew", QStringLiteral("новый"), &BookList::newRow);
    editAction = item("Nedit", QStringLiteral("изменить"), &BookList::editRow);
    copyAction = item("Ncopy", QStringLiteral("копировать"), &BookList::copyRow);
    deleteAction = item("Ndelete", QStringLiteral("удалить"), &BookList::deleteRow);
    chooseAction = item("Nvibor", QStringLiteral("выбрать"), &BookList::chooseRow);
    chooseAction->setVisible(false);
    // "выбрать" is offered only while the list is open for choosing.
    connect(popupMenu, &QMenu::aboutToShow, this, [this] { chooseAction->setVisible(LookupMode); });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling view Qt gives the point in coordinates of the viewport, not of the widget,
    // hence the mapping through viewport().
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popupMenu->exec(grid->viewport()->mapToGlobal(p)); });
    // A double click does what Enter does: it chooses in lookup mode and edits otherwise.
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (rowCount() > 0)
            enterPressed();
    });

    // Holds the parent's key for a docked list and is never shown to the user here. It stays null
    // for a book without a parent column, which is why listSql, listParams, openEditor and dock
    // test it. The range is widened because a spin box would otherwise cut keys at 99.
    if (!m_desc.parentKeyColumn.isEmpty()) {
        parentFilter = new QSpinBox(this);
        parentFilter->setObjectName(m_desc.parentKeyColumn);
        parentFilter->setRange(-1, INT_MAX);
        parentFilter->setValue(-1);
        parentFilter->hide();
    }
}

// The editor is looked up by its registered name and may be absent; openEditor then does nothing.
BookEditor *BookList::editor() const
{
    return windows::instanceAs<BookEditor>(m_desc.editorName());
}

int BookList::rowCount() const
{
    return m_model->rowCount();
}

// When the grid has no current cell but there are rows, the first row counts as current. -1 means
// the list is empty.
int BookList::currentRow() const
{
    const QModelIndex i = grid->currentIndex();
    return i.isValid() && i.row() < rowCount() ? i.row() : (rowCount() > 0 ? 0 : -1);
}

// -1 for an empty list, the same number openEditor is given for a new row. Commands that need an
// existing row therefore test rowCount() themselves.
int BookList::currentKey() const
{
    const int row = currentRow();
    return row < 0 ? -1 : int(m_model->value(row, m_desc.keyColumn()).toInt());
}

// A row outside the list is ignored, so callers may pass 0 for an empty one.
void BookList::setCurrentRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    int column = 0;
    // The current cell must be in a visible column: QTableView does not scroll to a cell of a
    // hidden one, and the row could stay out of sight.
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!grid->isColumnHidden(c)) {
            column = c;
            break;
        }
    grid->setCurrentIndex(m_model->index(row, column));
    grid->selectRow(row);
}

fb::Value BookList::value(int row, const QString &field) const
{
    return m_model->value(row, field);
}

// Hides the columns the query returned and then brings back the described ones in their order.
// Fields the query lacks are passed over, and position counts just those found, so no gap arises.
void BookList::applyColumns()
{
    QHeaderView *h = grid->horizontalHeader();
    for (int c = 0; c < m_model->columnCount(); ++c)
        grid->setColumnHidden(c, true);
    int position = 0;
    for (const GridColumn &col : m_desc.columns) {
        const int logical = m_model->fieldIndex(col.field);
        if (logical < 0)
            continue;
        // A two-level title shows its upper title over the lower one.
        m_model->setHeader(col.field, QString(col.title).replace(QLatin1Char('|'), QLatin1Char('\n')));
        grid->setColumnHidden(logical, false);
        // moveSection works with visual positions. For a query giving A, B, C and a description
        // listing C, A, the first move takes C from 2 to 0, which makes C, A, B; A then already
        // stands at 1. Sections placed earlier are not disturbed.
        h->moveSection(h->visualIndex(logical), position++);
        if (col.width > 0)
            grid->setColumnWidth(logical, col.width);
    }
}

// A key that is not in the list, being deleted or filtered out, leads to the first row.
void BookList::locate(int key)
{
    const int row = m_model->findRow(KeyFieldName, key);
    setCurrentRow(row >= 0 ? row : 0);
}

void BookList::reopen()
{
    // The row to come back to: the current one, or in lookup mode the
    // opener's key.
    if (rowCount() > 0 && !LookupMode)
        LocateNpp = currentKey();
    // The query is closed before its text and parameters are replaced.
    IBQuerySelect.close();
    IBQuerySelect.setSql(listSql());
    const QList<fb::Value> params = listParams();
    for (int i = 0; i < params.size(); ++i)
        IBQuerySelect.setParam(i, params.at(i));
    // The rows are copied into the model inside the transaction, so none stays open while the user
    // looks at the list.
    fb::inTransaction(IBTransactionSelect, [&] {
        IBQuerySelect.open();
        m_model->load(IBQuerySelect);
    });
    // Has to follow the load, because the columns are known from the result, and to precede
    // locate, which looks for a visible column.
    applyColumns();
    locate(LocateNpp);
}

// Adds the parent condition, the filters and the order to the described query. "where" is put in
// here, so listQuery must end where a WHERE may follow. A docked list with parent column P and one
// filter F ends in "where (P = ?) and (F)"; the brackets keep an OR inside a condition from
// spreading to the others.
QString BookList::listSql() const
{
    QString sql = m_desc.listQuery;
    QStringList conditions;
    // extraCondition is joined to the parent condition within the same brackets, so its text has
    // to begin with its own operator, and it takes effect in a docked list only.
    if (m_docked && parentFilter)
        conditions << QStringLiteral("%1 = ?").arg(m_desc.parentKeyColumn) + extraCondition();
    conditions += filterConditions;
    if (!conditions.isEmpty())
        sql += QStringLiteral("\n where (") + conditions.join(QStringLiteral(") and (")) + QStringLiteral(") ");
    if (!orderClause.isEmpty())
        sql += QLatin1Char(' ') + orderClause;
    return sql;
}

// The values are bound by position, so their order must be that of the question marks in listSql:
// the parent's key first, then the filters. Both methods test the same condition for the parent; a
// change to one needs the other.
QList<fb::Value> BookList::listParams() const
{
    QList<fb::Value> params;
    if (m_docked && parentFilter)
        params << parentFilter->value();
    params += filterParams;
    return params;
}

// LocateNpp is set after reopen because reopen overwrites it with the current row's key outside
// lookup mode. With the cursor on 5 and key 9 just written, reopen returns to 5 and locate then
// goes to 9.
void BookList::reopenOn(int key)
{
    reopen();
    LocateNpp = key;
    locate(key);
}

void BookList::refresh()
{
    reopen();
}

void BookList::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, as when a minimised window is restored,
    // and does not read the list again.
    if (e->spontaneous())
        return;
    KeyFieldName = m_desc.keyColumn();
    // The grid is set up once, while the rows are read anew at each opening.
    if (!m_columnsApplied) {
        forms::setupGrid(grid);
        m_columnsApplied = true;
    }
    reopen();
    grid->setFocus(Qt::OtherFocusReason);
}

void BookList::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    // A list closed without a choice is no longer open for choosing: the
    // next opening from the menu must not choose on Enter.
    if (!e->spontaneous() && !m_docked)
        LookupMode = false;
}

void BookList::reject()
{
    if (m_docked)
        return; // a docked list stays in its page
    QDialog::reject();
}

void BookList::keyPressEvent(QKeyEvent *e)
{
    // Accepting the key stops it here; passed on, it could reach the host window and close it.
    if (e->key() == Qt::Key_Escape && m_docked) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Returning true keeps the grid from handling the key as well. Insert works on an empty list,
// while Enter and Delete are swallowed there without effect.
bool BookList::eventFilter(QObject *o, QEvent *e)
{
    if (o == grid && e->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(e)->key()) {
        case Qt::Key_Insert:
            newRow();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (rowCount() > 0)
                enterPressed();
            return true;
        case Qt::Key_Delete:
            if (rowCount() > 0)
                deleteRow();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(o, e);
}

void BookList::enterPressed()
{
    if (LookupMode)
        chooseRow();
    else
        editRow();
}

// Sets up the shared editor and shows it modally. A new row comes with -1 and no mode, leaving
// EditMode as it is; editing passes the row's key with true and copying the same key with false.
void BookList::openEditor(int npp, std::optional<bool> editMode)
{
    BookEditor *ed = editor();
    if (!ed)
        return;
    ed->EditNpp = npp;
    if (editMode)
        ed->EditMode = *editMode;
    ed->CallerCaption = windowTitle();
    ed->Caller = this;
    // The card opens centred on this list, wherever the list is.
    ed->setProperty("openedFrom", QVariant::fromValue(QPointer<QObject>(this)));
    // Cleared each time, because the same editor may have been opened before from a docked list,
    // and its parent's key would then go into a row of another one.
    ed->ParentKey.reset();
    if (m_docked && parentFilter)
        ed->ParentKey = parentFilter->value();
    windows::showModal(ed);
}

void BookList::newRow()
{
    if (m_desc.isProtected(CmdNew) && !protectedGuard(this))
        return;
    if (!archiveGuard(this))
        return;
    openEditor(-1, std::nullopt);
}

void BookList::editRow()
{
    // Protection refuses even on an empty list; no archive guard here: the
    // row opens and its save refuses.
    if (m_desc.isProtected(CmdEdit) && !protectedGuard(this))
        return;
    if (rowCount() == 0)
        return;
    openEditor(currentKey(), true);
}

// A protected command on an empty list ends before the protection is asked about. Without
// protection the archive guard speaks first, and the empty list is noticed after it.
void BookList::copyRow()
{
    if (m_desc.isProtected(CmdCopy)) {
        if (rowCount() == 0 || !protectedGuard(this))
            return;
    }
    if (!archiveGuard(this))
        return;
    if (rowCount() == 0)
        return;
    openEditor(currentKey(), false);
}

// Returns true only if the row is gone. A busy row gives a message, and a row in use opens a log
// of the places that refer to it.
bool BookList::deleteChecked(int key)
{
    // The delete and its check are one step: a use another user commits
    // before it is found, and one he is giving this moment holds the row
    // (usage::holdGivenReferences), which the delete meets.
    fb::Database &db = app().IBDatabase1;
    const usage::DeleteOutcome done =
        usage::deleteUnlessUsed(db, m_desc.table, key, m_desc.table + QStringLiteral("_D"), m_desc.keyColumn());
    if (done.result == usage::DeleteOutcome::Deleted)
        return true;
    if (done.result == usage::DeleteOutcome::Busy) {
        msg::show(QStringLiteral("ВНИМАНИЕ"), done.busyWords, msg::Icon::Warning, int(msg::Button::Ok), this);
        return false;
    }
    FormRichText *log = formRichText();
    // The log window is shared, so lines from an earlier use are removed before it is filled, and
    // these are removed after it closes.
    log->clearLines();
    for (const QString &line : usage::referenceLog(db, m_desc.table.trimmed().toUpper(), key, done.findings))
        log->addLine(line);
    windows::showModal(log);
    log->clearLines();
    return false;
}

// The two branches ask for the same guards in a different order, and the first also looks for
// accounts that use the row. After the question the way depends on deleteCheck: None calls the _D
// procedure directly, the others go through deleteChecked.
void BookList::deleteRow()
{
    if (m_desc.deleteCheck == DeleteCheck::AccountsThenReferences) {
        // Accounts are looked at before the question.
        if (!archiveGuard(this) || rowCount() == 0)
            return;
        if (m_desc.isProtected(CmdDelete) && !protectedGuard(this))
            return;
        if (usage::CheckAccountReferenceUsage(currentKey(), m_desc.stem(), this))
            return;
    } else {
        if (rowCount() == 0)
            return;
        if (m_desc.isProtected(CmdDelete) && !protectedGuard(this))
            return;
        if (!archiveGuard(this))
            return;
    }
    if (!confirmDelete())
        return;
    // The key is taken before the cursor moves, since currentKey() would name the neighbour
    // afterwards.
    const int key = currentKey();
    if (m_desc.deleteCheck == DeleteCheck::None) {
        moveOffCurrentRow();
        IBStoredProcDelete.clearParams();
        IBStoredProcDelete.setProcName(m_desc.table + QStringLiteral("_D"));
        IBStoredProcDelete.setParam(m_desc.keyColumn(), key);
        fb::inTransaction(IBTransactionDelete, [&] { IBStoredProcDelete.execProc(); });
    } else {
        if (!deleteChecked(key))
            return;
        // The cursor moves after a successful delete, so a refused one leaves the user on the row.
        // reopen then keeps the neighbour: with keys 3, 5, 8 and 5 deleted, the cursor goes to 8
        // and reopen finds 8 again.
        moveOffCurrentRow();
    }
    reopen();
}

// An answer other than Yes, such as closing the box, counts as a refusal.
bool BookList::confirmDelete()
{
    return msg::show(QStringLiteral("ВНИМАНИЕ"), QStringLiteral("Удалить текущую запись?"), msg::Icon::Question,
                     int(msg::Button::Yes) | int(msg::Button::No), this)
        == msg::Button::Yes;
}

// Goes to the next row, or from the last one to the previous. A single row stays current; its key
// is not found on reopening, and locate falls back to the first row if there is one.
void BookList::moveOffCurrentRow()
{
    const int row = currentRow();
    if (row + 1 < rowCount())
        setCurrentRow(row + 1);
    else if (row > 0)
        setCurrentRow(row - 1);
}

// Deletes the current row by the function the caller gives, with the archive guard and the
// question in front and the reading after. The usage checks of deleteRow are not made here. False
// means that nothing was attempted; remove itself returns no result.
bool BookList::deleteCurrentThrough(const std::function<void(int key)> &remove)
{
    if (rowCount() == 0 || !archiveGuard(this))
        return false;
    if (!confirmDelete())
        return false;
    const int key = currentKey();
    moveOffCurrentRow();
    {
        // The inner block ends the wait cursor's life before the list is read again.
        OverrideCursor wait;
        remove(key);
    }
    reopen();
    return true;
}

// Leaves the answer in Chosen, ChosenNpp and ChosenName and closes the window with accept. The
// values are stored before closing so that the opener can read them afterwards. A book without a
// name column gives an empty name.
void BookList::chooseRow()
{
    if (!archiveGuard(this))
        return;
    if (rowCount() == 0)
        return; // nothing to give back
    const int row = currentRow();
    ChosenNpp = currentKey();
    ChosenName = m_desc.nameColumn.isEmpty() ? QString() : m_model->value(row, m_desc.nameColumn).toString();
    LookupMode = false;
    Chosen = true;
    accept();
}

// Puts the list into a host's panel, filtered by parentKey. It may be called again for each new
// parent: the move into the panel is done when the panel differs, the filter and the reading each
// time.
void BookList::dock(QWidget *panel, int parentKey)
{
    if (!m_docked || parentWidget() != panel) {
        hide();
        // The Qt::Widget flag replaces the dialog's window flags, so the list becomes an ordinary
        // child of the panel.
        setParent(panel, Qt::Widget);
        auto *l = panel->layout();
        if (!l) {
            l = new QVBoxLayout(panel);
            l->setContentsMargins(0, 0, 0, 0);
        }
        l->addWidget(this);
        m_docked = true;
        setProperty("dockedList", true);
        // However little room the host's panel gives, the grid keeps the
        // height of its titles and a few rows as they show (a row of wrapped
        // text is taller): the panel grows by what the list puts around its
        // grid (filters, buttons, a hint), rather than squeezing the grid to
        // a line with no row in it.
        if (!grid->property("rowsKeptInView").toBool()) {
            // The mark makes the connection below happen once, even if the list is later docked
            // into another panel.
            grid->setProperty("rowsKeptInView", true);
            QTableView *g = grid;
            const auto keepRows = [g] {
                constexpr int kRowsInView = 4;
                int row = qMax(g->verticalHeader()->defaultSectionSize(), g->fontMetrics().height() + 8);
                const int shown = g->model() ? qMin(g->model()->rowCount(), kRowsInView) : 0;
                for (int r = 0; r < shown; ++r)
                    row = qMax(row, g->rowHeight(r));
                const QHeaderView *h = g->horizontalHeader();
                const int titles = qMax(h->sizeHint().height(), h->minimumHeight());
                const int scroll = g->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, g);
                // Titles of 24 pixels, rows of 30, a frame of 1 and a scroll bar of 16 give 24 + 4
                // * 30 + 2 + 16 = 162. The tallest of the first rows stands for all four, and a
                // shorter list still gets room for four.
                g->setMinimumHeight(titles + kRowsInView * row + 2 * g->frameWidth() + scroll);
            };
            keepRows();
            // Rows take their heights once the grid has laid them out.
            connect(m_model, &QAbstractItemModel::modelReset, grid,
                    [g, keepRows] { QTimer::singleShot(0, g, keepRows); });
        }
    }
    for (QWidget *w : findChildren<QWidget *>())
        w->setProperty("noSnapshot", true);
    // Hiding first makes show() raise a new showEvent even for a list already on screen, and that
    // event reads the rows. The filter must be set in between, so that they belong to the new
    // parent.
    hide();
    if (parentFilter)
        parentFilter->setValue(parentKey);
    show();
    if (!isVisible()) // the host's page is not shown yet
        reopen();
}

namespace {

// The band must have been added before, as it is given by its index. The style is an index too,
// into t.styles. The text is compiled as an expression, so plain words have to pass through
// literal() if they may hold brackets.
int addObject(report::Template &t, int band, const QRectF &rect, const QString &text, int style)
{
    report::TemplateObject o;
    o.name = QStringLiteral("Memo%1").arg(t.objects.size() + 1);
    o.band = band;
    o.rect = rect;
    QString error;
    o.text = report::Expr::compile(text, &error);
    o.style = style;
    o.stretch = true;
    t.objects.append(o);
    t.bands[band].objects.append(int(t.objects.size() - 1));
    return int(t.objects.size() - 1);
}

// Returns an index and not a reference, because a later append may move the bands in memory.
int addBand(report::Template &t, const QString &name, report::BandType type, double height)
{
    report::TemplateBand b;
    b.name = name;
    b.type = type;
    b.height = height;
    t.bands.append(b);
    return int(t.bands.size() - 1);
}

// Brackets would start an expression in a template text.
QString literal(QString s)
{
    // "Area [m2]" is printed as "Area (m2)".
    return s.replace(QLatin1Char('['), QLatin1Char('(')).replace(QLatin1Char(']'), QLatin1Char(')'));
}

} // namespace

// Builds a report template from the grid as it stands, with its visible columns, their order and
// their widths, and fills it from the model without a new query. The steps are styles, column
// widths, bands, totals and rows.
std::shared_ptr<report::PreparedReport> BookList::prepareRegister() const
{
    report::Template t;
    t.title = windowTitle();
    t.margins = QMarginsF(2, 2, 2, 2);
    report::Style plain;
    plain.fontSize = 9;
    report::Style title = plain;
    title.bold = true;
    title.fontSize = 11;
    title.align = int(Qt::AlignCenter);
    report::Style head = plain;
    head.bold = true;
    head.align = int(Qt::AlignCenter);
    head.wordWrap = true;
    head.frame = report::FrameAll;
    report::Style cell = plain;
    cell.wordWrap = true;
    cell.frame = report::FrameAll;
    report::Style total = cell;
    total.bold = true;
    report::Style totalSum = total;
    totalSum.align = int(Qt::AlignRight | Qt::AlignVCenter);
    // The position is the number given to addObject: 1 title, 2 heading, 3 cell, 4 total caption,
    // 5 total sum. A style put in between shifts those numbers.
    t.styles = {plain, title, head, cell, total, totalSum};

    // The visible columns in their shown order, widths scaled to the page;
    // a column is never narrower than the longest word of its heading, so
    // that a heading wraps between its words and none is cut.
    const QHeaderView *h = grid->horizontalHeader();
    QList<int> logical;
    QStringList titles;
    for (int v = 0; v < h->count(); ++v) {
        const int l = h->logicalIndex(v);
        if (!grid->isColumnHidden(l)) {
            logical.append(l);
            // applyColumns broke two-level titles into lines; they are joined again so that the
            // report wraps them to its own widths.
            titles.append(m_model->headerData(l, Qt::Horizontal).toString().replace('\n', ' '));
        }
    }
    const double width = t.contentWidth();
    const QFontMetricsF headMetrics(report::fontFor(head, 10)); // 10 units a millimetre
    QList<double> least, natural;
    for (int i = 0; i < logical.size(); ++i) {
        double word = 0;
        for (const QString &w : titles[i].split(QLatin1Char(' '), Qt::SkipEmptyParts))
            word = qMax(word, headMetrics.horizontalAdvance(w) / 10);
        // The longest word, the padding on both sides and half a millimetre to spare.
        least.append(word + 2 * report::kTextPaddingMm + 0.5);
        // These are screen pixels and serve as shares only. The floor of 20 keeps a very narrow
        // column from getting next to nothing.
        natural.append(qMax(20, h->sectionSize(logical[i])));
    }
    // Columns below their least width take it; the others share what is left.
    QList<double> widths(logical.size(), 0);
    QList<bool> fixed(logical.size(), false);
    // Fixing one column leaves less for the others, so the sharing is repeated until none falls
    // below its least; a repeat needs a newly fixed column, so it ends. With width 100, naturals
    // 100, 100, 200 and leasts 30, 10, 10, the first pass gives 25, 25, 50 and fixes the first at
    // 30; the second shares 70 as 23.3 and 46.7.
    for (bool changed = true; changed;) {
        changed = false;
        double fixedWidth = 0, freeNatural = 0;
        for (int i = 0; i < logical.size(); ++i) {
            if (fixed[i])
                fixedWidth += least[i];
            else
                freeNatural += natural[i];
        }
        for (int i = 0; i < logical.size(); ++i) {
            if (fixed[i]) {
                widths[i] = least[i];
                continue;
            }
            widths[i] = freeNatural > 0 ? (width - fixedWidth) * natural[i] / freeNatural : 0;
            if (widths[i] < least[i]) {
                fixed[i] = true;
                changed = true;
            }
        }
    }
    const int pageHeader = addBand(t, QStringLiteral("PageHeader1"), report::BandType::PageHeader, 8);
    addObject(t, pageHeader, QRectF(0, 0, width, 7), literal(windowTitle()), 1);
    const int header = addBand(t, QStringLiteral("MasterHeader1"), report::BandType::MasterHeader, 10);
    t.bands[header].repeatOnNewPage = true;
    const int data = addBand(t, QStringLiteral("MasterData1"), report::BandType::MasterData, 5);
    // The name must be the one given to setDataSource below, or the band finds no rows.
    t.bands[data].dataSource = QStringLiteral("Rows");
    QStringList fields;
    QList<double> lefts;
    double x = 0;
    for (int i = 0; i < logical.size(); ++i) {
        const double w = widths[i];
        addObject(t, header, QRectF(x, 0, w, 10), literal(titles[i]), 2);
        fields << QStringLiteral("c%1").arg(i);
        // Fields are named by position, c0, c1 and so on, in the order in which the values of a
        // row are appended below.
        addObject(t, data, QRectF(x, 0, w, 5), QStringLiteral("[c%1]").arg(i), 3);
        lefts << x;
        x += w;
    }
    // The totals under their columns, "Итого" in the columns before the first.
    const QList<QPair<QString, Decimal>> totals = registerTotals();
    if (!totals.isEmpty()) {
        const int summary = addBand(t, QStringLiteral("ReportSummary1"), report::BandType::ReportSummary, 5);
        QHash<int, QString> byColumn;
        for (const auto &[field, sum] : totals) {
            // A total whose column is hidden or not in the query finds no place and is left out.
            const int column = logical.indexOf(m_model->fieldIndex(field));
            if (column >= 0)
                byColumn.insert(column, literal(sum.toStringComma(2)));
        }
        // Starts one past the last column, which means "no total shown". With four columns and a
        // sum under the third, first is 2: "Итого" spans the first two, the sum stands in the
        // third, and the fourth gets an empty framed cell. A sum in the very first column leaves
        // no room for the word.
        int first = logical.size();
        for (auto it = byColumn.cbegin(); it != byColumn.cend(); ++it)
            first = qMin(first, it.key());
        if (first > 0 && first < logical.size())
            addObject(t, summary, QRectF(0, 0, lefts[first], 5), QStringLiteral("Итого"), 4);
        for (int i = qMax(first, 0); i < logical.size(); ++i)
            addObject(t, summary, QRectF(lefts[i], 0, widths[i], 5), byColumn.value(i), byColumn.contains(i) ? 5 : 3);
    }
    report::RecordsDataSource rows(fields);
    for (int r = 0; r < m_model->rowCount(); ++r) {
        QVariantList values;
        for (int l : logical)
            values << m_model->data(m_model->index(r, l)).toString();
        rows.append(values);
    }
    report::Report rep(app().reportVars);
    rep.setTemplate(t);
    // The report is given a pointer to the local rows, so prepare() has to run before this method
    // returns.
    rep.setDataSource(QStringLiteral("Rows"), &rows);
    return rep.prepare();
}

void BookList::printRegister()
{
    showReportPreview(prepareRegister(), this);
}

} // namespace refbooks
