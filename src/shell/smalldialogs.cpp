/*
 * Builds the small windows the program shares: a date choice, a message window, a check list, a
 * progress bar and a grid over an SQL query. The date and check-list dialogs report through their
 * Accepted flag, which the caller sets beforehand and reads after the window has closed. In the
 * grid window the query fills a model, a sorting and filtering model stands between it and the
 * view, and the footer sum and the workbook export follow the rows as shown. The functions at the
 * end create a window on first use and then hand out the same one, so whatever one caller sets is
 * still there for the next.
 */
#include "smalldialogs.h"

#include "appcontext.h"
#include "formservices.h"
#include "mainform.h"
#include "platform/formwidgets.h"
#include "platform/gridfilter.h"
#include "platform/gridtexts.h"
#include "platform/messages.h"
#include "platform/office.h"
#include "platform/xlsxfile.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter would then
    // click it; with this off, Enter is left to the dialog's own key handling.
    b->setAutoDefault(false);
    return b;
}

// Uses the widget's present size, so it has to come after resize(). In an available area of 1920 x
// 1040 at 0,0 the centre is 959,519, and a 260 x 100 window goes to 829,469. With no screen the
// window stays where it was.
void centre(QWidget *w)
{
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}

} // namespace

// ---- date choice ----

DateChoiceDialog::DateChoiceDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AViborDate"));
    setWindowTitle(QStringLiteral("Выбор даты"));
    dateLabel = new QLabel(QStringLiteral("Дата"), this);
    dateLabel->setObjectName(QStringLiteral("Label1"));
    dateEdit = new BlankDateEdit(this);
    dateEdit->setObjectName(QStringLiteral("sDateEdit1"));
    okButton = makeButton(this, QStringLiteral("sButtonOk"), QStringLiteral("Ок"));
    cancelButton = makeButton(this, QStringLiteral("sButtonCencel"), QStringLiteral("Отмена"));

    auto *row = new QHBoxLayout;
    row->addWidget(dateLabel);
    row->addWidget(dateEdit, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto *all = new QVBoxLayout(this);
    all->addLayout(row);
    all->addLayout(buttons);
    resize(260, 100);
    centre(this);

    // Both buttons set the flag and then close(), which leaves the QDialog result at Rejected even
    // for OK. A caller must therefore read Accepted and not the value returned by exec().
    connect(okButton, &QPushButton::clicked, this, [this] {
        Accepted = true;
        close();
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        Accepted = false;
        close();
    });
}

// Enter is offered to the shared form handling first, and only what that doesn't take is looked at
// here. F12 goes through the button's click, so it ends exactly as OK does. Since the window is
// reused, the caller has to set Accepted before each showing, or Escape would leave the previous
// answer in it.
void DateChoiceDialog::keyPressEvent(QKeyEvent *e)
{
    if (forms::handleEnterKey(this, e))
        return;
    if (e->key() == Qt::Key_Escape) {
        close(); // Accepted stays as the caller set it
        return;
    }
    if (e->key() == Qt::Key_F12) {
        okButton->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- message window ----

MessageWindow::MessageWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AMessageForm"));
    setWindowTitle(QStringLiteral("Сообщение"));
    richEdit = new QTextEdit(this);
    richEdit->setObjectName(QStringLiteral("RichEdit1"));
    richEdit->setFrameShape(QFrame::NoFrame);
    richEdit->setReadOnly(true);
    richEdit->setAcceptRichText(false);
    okButton = makeButton(this, QStringLiteral("sButton1"), QStringLiteral("ОК"));
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 4);
    all->addWidget(richEdit, 1);
    all->addWidget(okButton, 0, Qt::AlignHCenter);
    resize(527, 271);
    centre(this);
    connect(okButton, &QPushButton::clicked, this, &QDialog::close);
}

void MessageWindow::clearLines()
{
    richEdit->clear();
}

void MessageWindow::addLine(const QString &line)
{
    richEdit->append(line);
}

// Gives back the text as it stands in the window, one entry for each paragraph, so a line added
// with a line break inside comes back as two.
QStringList MessageWindow::lines() const
{
    const QString t = richEdit->toPlainText();
    // Splitting an empty string would give a list with one empty line, so an empty window is
    // answered separately with an empty list.
    return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
}

// ---- check-list choice ----

CheckListDialog::CheckListDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AOtchetSpisokChek"));
    setWindowTitle(QStringLiteral("Список"));
    checkList = new QListWidget(this);
    checkList->setObjectName(QStringLiteral("sCheckListBox1"));
    checkList->setContextMenuPolicy(Qt::CustomContextMenu);
    checkMenu = new QMenu(this);
    checkMenu->setObjectName(QStringLiteral("PopupMenu1"));
    checkAllAction = checkMenu->addAction(QStringLiteral("Выделить все"));
    checkMenu->addSeparator();
    uncheckAllAction = checkMenu->addAction(QStringLiteral("Снять со всего выделение"));
    keyList = new QListWidget(this);
    keyList->setObjectName(QStringLiteral("ListBox1"));
    keyList->hide();
    conditionLabel = new QLabel(QStringLiteral("Условие отбора"), this);
    conditionLabel->setObjectName(QStringLiteral("sLabel1"));
    conditionCombo = new QComboBox(this);
    conditionCombo->setObjectName(QStringLiteral("sComboBox1"));
    conditionCombo->addItems({QStringLiteral("\"ИЛИ\""), QStringLiteral("\"И\"")});
    conditionCombo->setCurrentIndex(0);
    conditionLabel->hide();
    conditionCombo->hide();
    okButton = makeButton(this, QStringLiteral("sButtonOk"), QStringLiteral("Ок"));
    cancelButton = makeButton(this, QStringLiteral("sButtonCencel"), QStringLiteral("Отмена"));

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(conditionLabel);
    bottom->addWidget(conditionCombo);
    bottom->addStretch();
    bottom->addWidget(okButton);
    bottom->addWidget(cancelButton);
    auto *all = new QVBoxLayout(this);
    all->addWidget(checkList, 1);
    all->addLayout(bottom);
    resize(527, 313);
    centre(this);

    // A scroll area reports the point in its viewport's coordinates, so it is the viewport and not
    // the list that maps it to the screen.
    connect(checkList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { checkMenu->popup(checkList->viewport()->mapToGlobal(p)); });
    connect(checkAllAction, &QAction::triggered, this, [this] { checkAll(true); });
    connect(uncheckAllAction, &QAction::triggered, this, [this] { checkAll(false); });
    connect(checkList, &QListWidget::itemChanged, this, &CheckListDialog::itemChanged);
    connect(okButton, &QPushButton::clicked, this, &CheckListDialog::ok);
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        Accepted = false;
        close();
    });
}

// Empties the visible list only. The hidden keyList keeps its entries, so a caller that fills it
// has to clear it too.
void CheckListDialog::clearItems()
{
    checkList->clear();
}

// The item joins the list as it is constructed, so setting its flags and its check state already
// raises itemChanged. m_settingChecks keeps that handler quiet; without it, filling a SingleChoice
// list with a second ticked row would untick the row and show the warning.
void CheckListDialog::addItem(const QString &text, bool checked)
{
    m_settingChecks = true;
    auto *item = new QListWidgetItem(text, checkList);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    m_settingChecks = false;
}

// Doesn't set m_settingChecks itself, so a call from outside is treated like a click by the user:
// under SingleChoice a second tick is taken back with the warning. A row that doesn't exist is
// ignored.
void CheckListDialog::setChecked(int row, bool checked)
{
    if (QListWidgetItem *item = checkList->item(row))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool CheckListDialog::isChecked(int row) const
{
    const QListWidgetItem *item = checkList->item(row);
    return item && item->checkState() == Qt::Checked;
}

QList<int> CheckListDialog::checkedRows() const
{
    QList<int> out;
    for (int i = 0; i < checkList->count(); ++i)
        if (isChecked(i))
            out << i;
    return out;
}

// The flag is held over the whole loop, so the SingleChoice rule doesn't step in row by row with a
// message for each.
void CheckListDialog::checkAll(bool checked)
{
    m_settingChecks = true;
    for (int i = 0; i < checkList->count(); ++i)
        setChecked(i, checked);
    m_settingChecks = false;
}

// Keeps at most one row ticked when the user clicks in a SingleChoice list. The new tick is
// already counted here, so with row 2 ticked a click on row 5 makes two, and row 5 is cleared
// while row 2 stays. Unticking is let through, which means the user must clear the old row before
// choosing another.
void CheckListDialog::itemChanged(QListWidgetItem *item)
{
    if (m_settingChecks || !SingleChoice || item->checkState() != Qt::Checked)
        return;
    if (checkedRows().size() > 1) {
        m_settingChecks = true;
        item->setCheckState(Qt::Unchecked);
        m_settingChecks = false;
        msg::show(QStringLiteral("Внимание"), QStringLiteral("Нельзя выбрать больше 1-ого!"), msg::Icon::Warning);
    }
}

// Nothing ticked means a warning and an open window, with Accepted untouched; so when this sets
// the flag, at least one row is ticked.
void CheckListDialog::ok()
{
    if (checkedRows().isEmpty()) {
        msg::show(QStringLiteral("Орвета:Кверант"),
                  QStringLiteral("Не выбран ни один элемент из списка. Продолжение невозможно!"), msg::Icon::Warning);
        return;
    }
    Accepted = true;
    close();
}

// The condition row is shown by a caller that needs it, and closing hides it again so that the
// next user of this shared window doesn't inherit it. Hiding doesn't change the combo's index: it
// can still be read after closing, and it also stays for the next showing.
void CheckListDialog::closeEvent(QCloseEvent *e)
{
    conditionLabel->hide();
    conditionCombo->hide();
    QDialog::closeEvent(e);
}

// ---- progress bar ----

GaugeWindow::GaugeWindow(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // The Qt::Window flag makes this a window of its own although it has a parent; the parent
    // still owns it.
    setObjectName(QStringLiteral("AGauge"));
    gauge = new QProgressBar(this);
    gauge->setObjectName(QStringLiteral("sGauge1"));
    gauge->setFormat(QStringLiteral("%p%"));
    gauge->setTextVisible(true);
    gauge->setAlignment(Qt::AlignCenter);
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->addWidget(gauge);
    resize(688, 26);
    centre(this);
}

// Has to come before setProgress, as it sets the range the steps are counted in. A negative count
// is taken as 0, and for a range of 0 to 0 Qt draws a busy bar with no percentage.
void GaugeWindow::start(int steps)
{
    gauge->setRange(0, qMax(0, steps));
    gauge->setValue(0);
}

// Takes the number of steps done so far, not an increment: 3 after start(12) shows 25%. Qt ignores
// a value outside the range, so a count past the end leaves the bar as it was.
void GaugeWindow::setProgress(int done)
{
    gauge->setValue(done);
    // Callers step on the GUI thread between their own work, so the bar is
    // painted at once rather than when the loop next runs.
    if (isVisible())
        gauge->repaint();
}

// ---- grid window ----


namespace gridexport {

// Finds the first free name for the day and creates neither file nor folder. If the files numbered
// 0 and 1 exist, the answer ends in _2.xlsx; if the folder isn't there yet, it ends in _0.xlsx.
QString workbookPath(const QString &dbFolder, const QDate &day)
{
    const QDir dir(QDir(dbFolder).filePath(QStringLiteral("ReportSave")));
    const QString date = day.toString(QStringLiteral("dd.MM.yyyy"));
    for (int n = 0; n <= 1000; ++n) {
        const QString path = dir.filePath(QStringLiteral("table_%1_%2.xlsx").arg(date).arg(n));
        if (!QFileInfo::exists(path))
            return path;
    }
    // All numbers from 0 to 1000 are taken for this day; the caller has to check for the empty
    // path.
    return QString();
}

// Writes what the user sees: the view's own model is read, so sorting and filters apply, and
// hidden columns are left out. Titles go into row 0 and data from row 1. False means the file
// couldn't be finished, with the reason in `error` if the caller gave one.
bool writeWorkbook(const QTableView *view, const QString &path, QString *error)
{
    const QAbstractItemModel *m = view->model();
    XlsxFile book(path);
    int col = 0;
    QList<int> columns;
    const QHeaderView *h = view->horizontalHeader();
    for (int v = 0; v < m->columnCount(); ++v) {
        // v is a position on the screen and c the model's column. Walking the positions keeps the
        // order the columns were moved into.
        const int c = h->logicalIndex(v);
        if (!view->isColumnHidden(c))
            columns << c;
    }
    for (int c : columns) {
        book.writeTitle(0, col, m->headerData(c, Qt::Horizontal).toString());
        // The pixel width is divided by 7 and held between 8 and 60: 140 gives 20, 35 gives 5 and
        // so 8, 700 gives 100 and so 60.
        book.setColumnWidth(col, qBound(8, view->columnWidth(c) / 7, 60));
        ++col;
    }
    for (int r = 0; r < m->rowCount(); ++r) {
        col = 0;
        for (int c : columns) {
            const QModelIndex i = m->index(r, c);
            const QString text = i.data(Qt::DisplayRole).toString();
            // Right alignment is the sign of a number, so a left-aligned code made of digits stays
            // text and keeps its leading zeros.
            const bool numeric = i.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight;
            bool ok = false;
            const double number = numeric ? QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok) : 0;
            if (ok)
                book.writeNumber(r + 1, col, number);
            else if (!text.isEmpty())
                book.writeText(r + 1, col, text);
            ++col;
        }
    }
    const bool ok = book.close();
    if (!ok && error)
        *error = book.error();
    return ok;
}

} // namespace gridexport

// The window reads through a transaction of its own. With read_committed and rec_version it sees
// the last committed rows even where another user has a change pending, and nowait makes a lock
// conflict an error at once instead of a wait.
GridWindow::GridWindow(QWidget *parent)
    : QWidget(parent, Qt::Window),
      IBTransactionSelect(&app().IBDatabase1,
                          {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")}),
      IBQuerySelect(&app().IBDatabase1, &IBTransactionSelect)
{
    setObjectName(QStringLiteral("AFormcxGrid"));
    setWindowTitle(QStringLiteral("AFormcxGrid"));
    model = new fb::QueryModel(this);
    sorted = new GridRowsModel(this);
    sorted->setSourceModel(model);
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("cxGrid1"));
    grid->setModel(sorted);
    forms::setupGrid(grid);
    grid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    exportButton = makeButton(this, QStringLiteral("sButton4"), QStringLiteral("Выгрузить в Excel"));
    footer = new QLabel(this);
    footer->setObjectName(QStringLiteral("FooterSum"));
    footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    footer->hide();
    auto *all = new QVBoxLayout(this);
    all->addWidget(grid, 1);
    all->addWidget(footer);
    all->addWidget(exportButton, 0, Qt::AlignLeft);
    connect(exportButton, &QPushButton::clicked, this, &GridWindow::exportToWorkbook);
    // The footer depends on both models: new data arrives in the source, while a filter changes
    // only which rows the sorted one shows.
    for (QAbstractItemModel *m : {static_cast<QAbstractItemModel *>(model), static_cast<QAbstractItemModel *>(sorted)}) {
        connect(m, &QAbstractItemModel::modelReset, this, &GridWindow::updateFooter);
        connect(m, &QAbstractItemModel::layoutChanged, this, &GridWindow::updateFooter);
        connect(m, &QAbstractItemModel::rowsInserted, this, &GridWindow::updateFooter);
        connect(m, &QAbstractItemModel::rowsRemoved, this, &GridWindow::updateFooter);
    }
    // The menu is made anew for each click because it is tied to one column. popup() returns at
    // once, so the menu must outlive this function and deletes itself on closing.
    connect(grid->horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        QMenu *menu = headerMenu(grid->horizontalHeader()->logicalIndexAt(p));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(grid->horizontalHeader()->mapToGlobal(p));
    });
}

GridWindow::~GridWindow() = default;

// Turns the window into a child of the panel, which from then on owns it and deletes it along with
// itself. The explicit hide() means it doesn't appear together with the panel: the caller has to
// show it. A panel that already has a layout keeps it, and the grid is added at its end.
void GridWindow::embedInto(QWidget *panel)
{
    hide();
    setParent(panel, Qt::Widget);
    if (!panel->layout()) {
        auto *l = new QVBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(this);
}

// Parameters are bound by position, the first being 0. The rows are loaded before the commit
// because a cursor doesn't outlive its transaction; committing straight afterwards means no
// transaction stays open while the user looks at the grid.
void GridWindow::openSql(const QString &sql, const QList<fb::Value> &params)
{
    IBQuerySelect.close();
    IBQuerySelect.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        IBQuerySelect.setParam(i, params[i]);
    IBQuerySelect.open();
    model->load(IBQuerySelect);
    IBTransactionSelect.commit();
}

// The field's name is kept, so the sum follows later queries too, and it may be set before the
// first one. An empty name hides the footer.
void GridWindow::setFooterSum(const QString &field)
{
    m_sumField = field;
    updateFooter();
}

// Adds up one field over the rows that pass the filters; shown rows of 10.50, NULL and 4.25 give
// 14.75. With no field set, or one the present query doesn't have, the sum is zero.
Decimal GridWindow::footerSum() const
{
    Decimal sum = Decimal::kopecks(0);
    const int column = m_sumField.isEmpty() ? -1 : model->fieldIndex(m_sumField);
    if (column < 0)
        return sum;
    // The rows as shown: the titles' filters leave some out.
    for (int r = 0; r < sorted->rowCount(); ++r) {
        // Rows in the sorted model are numbered as displayed, so each one is mapped back to its
        // source row before the value is read.
        const int source = sorted->mapToSource(sorted->index(r, column)).row();
        const fb::Value v = model->value(source, m_sumField);
        if (!v.isNull())
            sum += v.toDecimal(2);
    }
    return sum;
}

void GridWindow::updateFooter()
{
    footer->setVisible(!m_sumField.isEmpty());
    if (!m_sumField.isEmpty())
        footer->setText(footerSum().toStringComma(2));
}

void GridWindow::setColumnTitle(const QString &field, const QString &title)
{
    model->setHeader(field, title);
}

// Shows just the listed fields, in the listed order. It needs the query's columns in the model, so
// it comes after openSql. A field the query lacks is skipped without using up a position: for
// columns A, B, C and the list C, X, A, C goes to position 0 and A to 1, with B hidden.
void GridWindow::showColumns(const QList<QPair<QString, QString>> &fieldsAndTitles)
{
    QHeaderView *h = grid->horizontalHeader();
    for (int c = 0; c < model->columnCount(); ++c)
        grid->setColumnHidden(c, true);
    int visual = 0;
    for (const auto &ft : fieldsAndTitles) {
        const int c = model->fieldIndex(ft.first);
        if (c < 0)
            continue;
        model->setHeader(ft.first, ft.second);
        grid->setColumnHidden(c, false);
        // Only the position on the screen changes; the model's column numbers stay, so sorting,
        // filters and the footer still find their columns.
        h->moveSection(h->visualIndex(c), visual++);
    }
}

// `column` is the model's number, or -1 for a click beyond the last title. In that case the filter
// part is left out and the best fit of a single column does nothing.
QMenu *GridWindow::headerMenu(int column)
{
    auto *menu = new QMenu(this);
    menu->addAction(gridtexts::tr(QStringLiteral("Sort Ascending")), this,
                    [this, column] { grid->sortByColumn(column, Qt::AscendingOrder); });
    menu->addAction(gridtexts::tr(QStringLiteral("Sort Descending")), this,
                    [this, column] { grid->sortByColumn(column, Qt::DescendingOrder); });
    menu->addSeparator();
    menu->addAction(gridtexts::tr(QStringLiteral("Best Fit")), this, [this, column] { fitColumn(column); });
    menu->addAction(gridtexts::tr(QStringLiteral("Best Fit (all columns)")), this, [this] {
        for (int c = 0; c < sorted->columnCount(); ++c)
            fitColumn(c);
    });
    if (column >= 0) {
        menu->addSeparator();
        menu->addMenu(sorted->filterMenu(column, menu, [this](int c) { askFilter(c); }));
    }
    return menu;
}

// Only an accepted dialog sets the condition; after a cancel the column's earlier filter stays in
// force.
void GridWindow::askFilter(int column)
{
    GridFilterDialog d(sorted->headerData(column, Qt::Horizontal).toString(), this);
    if (d.exec() == QDialog::Accepted)
        sorted->setColumnFilter(column, d.condition());
}

void GridWindow::fitColumn(int column)
{
    if (column >= 0)
        grid->resizeColumnToContents(column);
}

// Returns the path of the written file whether or not the user chose to open it. An empty string
// means that no free name was left or that writing failed; the second is also told in a message.
QString GridWindow::exportToWorkbook()
{
    const QString path = gridexport::workbookPath(app().DbFolder, QDate::currentDate());
    if (path.isEmpty())
        return QString();
    // workbookPath only names the file, so its folder is made here before the first export.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!gridexport::writeWorkbook(grid, path, &error)) {
        msg::error(gridtexts::tr(QStringLiteral("Can't create the export output file")) + QStringLiteral("\n") + error);
        return QString();
    }
    if (msg::show(QStringLiteral("Орвета:Кверант"),
                  QStringLiteral("Создан файл ") + QDir::toNativeSeparators(path) + QStringLiteral(" Открыть в excel?"),
                  msg::Icon::Warning, int(msg::Button::Yes) | int(msg::Button::No), this)
        == msg::Button::Yes)
        office::openDocumentOrTell(path, this);
    return path;
}

// ---- the instances ----

namespace {
// `slot` is the caller's own static pointer, taken by reference so that the new window is
// remembered there. The main form owns the window, and QPointer turns null once it is deleted, so
// the next call builds a fresh one instead of returning a dangling pointer.
template <class T> T *instance(QPointer<T> &slot)
{
    if (!slot)
        slot = new T(mainForm());
    return slot;
}
} // namespace

DateChoiceDialog *AViborDate()
{
    static QPointer<DateChoiceDialog> w;
    return instance(w);
}

MessageWindow *AMessageForm()
{
    static QPointer<MessageWindow> w;
    return instance(w);
}

CheckListDialog *AOtchetSpisokChek()
{
    static QPointer<CheckListDialog> w;
    return instance(w);
}

GaugeWindow *AGauge()
{
    static QPointer<GaugeWindow> w;
    return instance(w);
}

// If this window has been put into a panel with embedInto, later callers get it there, until the
// panel is deleted and a new window is made.
GridWindow *AFormcxGrid()
{
    static QPointer<GridWindow> w;
    return instance(w);
}
