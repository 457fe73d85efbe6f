/*
 * Describes, lists and edits the journal of routine operations kept in S_REGLAMENTDO. One book
 * description supplies the columns, the fields and the two factories, and registerRoutineJournal()
 * completes it and registers a list window and an editor window made from it. In the list, the
 * chosen view is turned into filter conditions for the next reopening, and a status picked from
 * the menu is written by setRoutineStatus() in a transaction of its own. Status numbers 0, 1 and 2
 * are shared by the names, the row colours, the menu and the filter, so they have to change
 * together.
 */
#include "routinejournal.h"

#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <tuple>

namespace billing {

using refbooks::BookDescription;
using refbooks::EditField;
using refbooks::FieldKind;

namespace {
} // namespace

namespace {

// Serves as the column's name in queries, as the editor's field name and as the parameter name of
// S_REGLAMENTDO_U_STATUS, so all three must stay the same.
const QString kStatus = QStringLiteral("REGLAMENTDO_STATUS_ID");

// Done rows light blue, rows not done red.
class StatusColours : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Runs for each cell but looks up the status by row, so the whole row gets one colour: status
    // 2 paints all its cells red. With a model that is not an fb::QueryModel the cell keeps its
    // usual look.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto *model = qobject_cast<const fb::QueryModel *>(index.model());
        if (!model)
            return;
        const fb::Value v = model->value(index.row(), kStatus);
        // A NULL status gets no colour, like one in progress, instead of being turned into a
        // number.
        const QColor c = v.isNull() ? QColor() : routineStatusColour(int(v.toInt()));
        if (c.isValid())
            option->backgroundBrush = c;
    }
};

} // namespace

// The position is the status number: 1 is "Выполнено". The menu of the journal and the editor's
// choice both take their order from here.
const QStringList &routineStatusNames()
{
    static const QStringList names{QStringLiteral("В процессе"), QStringLiteral("Выполнено"),
                                   QStringLiteral("Не выполнено")};
    return names;
}

// An invalid colour means "leave the row as it is"; status 0 and unknown numbers get it.
QColor routineStatusColour(int status)
{
    switch (status) {
    case 1:
        return QColor(166, 202, 240);
    case 2:
        return QColor(255, 0, 0);
    default:
        return {};
    }
}

// Returns true only when the status was written; false, with nothing changed, when the row is gone
// or already has that status. The caller uses this to decide whether the list needs reading again.
// Reading and writing share one transaction.
bool setRoutineStatus(fb::Database &db, int npp, int status)
{
    fb::Transaction tr(&db);
    return fb::inTransaction(tr, [&] {
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral(" select REGLAMENTDO_STATUS_ID from S_REGLAMENTDO where REGLAMENTDO_NPP = ? "));
        q.setParam(0, npp);
        q.open();
        // NULL counts as different from any number: a row with a NULL status that is set to 0 is
        // written, while a row already at 0 is not.
        if (q.isEmpty() || (!q.field(0).isNull() && q.field(0).toInt() == status)) {
            tr.rollback();
            return false;
        }
        fb::StoredProc sp(&db, &tr);
        sp.setProcName(QStringLiteral("S_REGLAMENTDO_U_STATUS"));
        sp.setParam(QStringLiteral("REGLAMENTDO_NPP"), npp);
        sp.setParam(kStatus, status);
        sp.execProc();
        return true;
    });
}

BookDescription routineJournalBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_REGLAMENTDO");
    d.caption = QStringLiteral("Журнал регламентных операций");
    d.hasCode = false;
    d.uniqueCode = false;
    d.nameLabel = QStringLiteral("Название действия");
    d.nameRequired = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.listQuery = QStringLiteral(" select S_REGLAMENTDO.* from S_REGLAMENTDO ");
    d.columns = {{QStringLiteral("REGLAMENTDO_DATE"), QStringLiteral("Период выполнения|Дата")},
                 {QStringLiteral("REGLAMENTDO_VREMA"), QStringLiteral("Период выполнения|Время")},
                 {kStatus, QStringLiteral("Статус")},
                 {QStringLiteral("REGLAMENTDO_NAME"), QStringLiteral("Наименование действия")}};
    EditField date = editField(QStringLiteral("REGLAMENTDO_DATE"), QStringLiteral("Дата действия"), FieldKind::Date);
    EditField memo = editField(QStringLiteral("REGLAMENTDO_MEMO"), QStringLiteral("Описание действия"), FieldKind::Text);
    EditField status = editField(kStatus, QStringLiteral("Статус действия"), FieldKind::Choice);
    status.items = routineStatusNames();
    EditField type = editField(QStringLiteral("REGLAMENTDO_TIP_ID"), QStringLiteral("Тип действия"), FieldKind::Choice);
    type.items = {QStringLiteral("Системное"), QStringLiteral("Неважное"), QStringLiteral("Пользовательское")};
    EditField visible = editField(QStringLiteral("REGLAMENTDO_VISIBLE"), QStringLiteral("Видимость действия"), FieldKind::Choice);
    // "Видно" has to stay first: setView() filters on 0 for visible rows, and a new operation
    // starts with this item.
    visible.items = {QStringLiteral("Видно"), QStringLiteral("Скрыто")};
    EditField prior = editField(QStringLiteral("REGLAMENTDO_PRIOR"), QStringLiteral("Приоритет"), FieldKind::Integer);
    // REGLAMENTDO_VREMA is missing here on purpose of the editor: RoutineEditor adds its own input
    // for the time and reads and writes it itself.
    d.fields = {date, memo, status, type, visible, prior};
    // The factories use the description handed to them and do not keep this one, which is not
    // completed yet; registerRoutineJournal() passes the completed one.
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new RoutineJournal(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new RoutineEditor(desc, parent);
    };
    return d;
}

// ------------------------------------------------------------ the journal

RoutineJournal::RoutineJournal(const BookDescription &description, QWidget *parent) : BookList(description, parent)
{
    setObjectName(QStringLiteral("AREGLAMENTDO"));
    // Relies on BookList having a QVBoxLayout; with another kind of layout this cast would not be
    // valid.
    auto *box = static_cast<QVBoxLayout *>(layout());
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PanelChecks"));
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(2, 2, 2, 2);
    showAllBox = new QCheckBox(QStringLiteral("Показать все"), bar);
    showAllBox->setObjectName(QStringLiteral("CheckBoxAll"));
    inProgressBox = new QCheckBox(QStringLiteral("Только в процессе"), bar);
    inProgressBox->setObjectName(QStringLiteral("CheckBoxProcess"));
    hiddenBox = new QCheckBox(QStringLiteral("Показать невидимые"), bar);
    hiddenBox->setObjectName(QStringLiteral("CheckBoxHidden"));
    for (QCheckBox *c : {showAllBox, inProgressBox, hiddenBox})
        h->addWidget(c);
    h->addStretch();
    // Inserting at the grid's own position pushes the grid down by one, so the boxes stand
    // directly above it.
    box->insertWidget(box->indexOf(grid), bar);
    grid->setItemDelegate(new StatusColours(grid));

    popupMenu->addSeparator();
    showAllAction = popupMenu->addAction(QStringLiteral("Показать все"));
    inProgressAction = popupMenu->addAction(QStringLiteral("Только в процессе"));
    hiddenAction = popupMenu->addAction(QStringLiteral("Показать невидимые"));
    for (QAction *a : {showAllAction, inProgressAction, hiddenAction})
        a->setCheckable(true);
    QMenu *status = popupMenu->addMenu(QStringLiteral("Изменить статус"));
    // The loop index is both the place in the menu and the status number passed to changeStatus(),
    // and it is captured by value so that each action keeps its own.
    for (int i = 0; i < 3; ++i) {
        statusActions[i] = status->addAction(routineStatusNames().at(i));
        connect(statusActions[i], &QAction::triggered, this, [this, i] { changeStatus(i); });
    }

    // Each box (and its menu twin) chooses one of three views.
    auto onShowAll = [this](bool on) { setView(on ? View::Visible : View::InProgress); };
    // Switching a box off also leads to a definite view: "Показать все" off gives InProgress,
    // while either of the other two off gives Visible.
    auto onInProgress = [this](bool on) { setView(on ? View::InProgress : View::Visible); };
    auto onHidden = [this](bool on) { setView(on ? View::Everything : View::Visible); };
    // clicked and triggered come from the user's action and not from setChecked(), so setView()
    // can set the boxes and menu items without being called again.
    connect(showAllBox, &QCheckBox::clicked, this, onShowAll);
    connect(showAllAction, &QAction::triggered, this, onShowAll);
    connect(inProgressBox, &QCheckBox::clicked, this, onInProgress);
    connect(inProgressAction, &QAction::triggered, this, onInProgress);
    connect(hiddenBox, &QCheckBox::clicked, this, onHidden);
    connect(hiddenAction, &QAction::triggered, this, onHidden);

    m_view = View::Everything; // so that the first view applies
    // The window is not shown yet, so this sets the boxes, the filter and the order without
    // running a query.
    setView(View::Visible);
}

// Visible ticks "Показать все" alone, InProgress ticks "Только в процессе" alone, and Everything
// ticks "Показать все" and "Показать невидимые". The filter is built anew each time, but the list
// is read again only if the view changed and the window is on screen.
void RoutineJournal::setView(View v)
{
    const bool changed = v != m_view;
    m_view = v;
    const bool all = v != View::InProgress, progress = v == View::InProgress, hidden = v == View::Everything;
    for (auto [box, action, on] : {std::tuple{showAllBox, showAllAction, all},
                                   std::tuple{inProgressBox, inProgressAction, progress},
                                   std::tuple{hiddenBox, hiddenAction, hidden}}) {
        // The box and its menu item are set together with their signals held back until the end of
        // this round of the loop.
        QSignalBlocker b1(box), b2(action);
        box->setChecked(on);
        action->setChecked(on);
    }
    filterConditions.clear();
    filterParams.clear();
    // Each condition is added with its parameter, in the same order, to match the question marks.
    // InProgress ends with two conditions and the parameters 0, 0, so hidden operations stay out
    // of it too. A NULL satisfies neither comparison: a row with NULL in REGLAMENTDO_VISIBLE
    // appears only under Everything.
    if (v != View::Everything) {
        filterConditions << QStringLiteral("REGLAMENTDO_VISIBLE = ?");
        filterParams << 0;
    }
    if (v == View::InProgress) {
        filterConditions << QStringLiteral("REGLAMENTDO_STATUS_ID = ?");
        filterParams << 0;
    }
    orderClause = QStringLiteral(" order by REGLAMENTDO_PRIOR ");
    if (changed && isVisible())
        reopen();
}

// Without rows there is no current key to work on. The list is read again only after a real
// change; in the InProgress view an operation just marked as done therefore drops out of it.
void RoutineJournal::changeStatus(int status)
{
    // The state of an operation is no change of the period's data: it is
    // kept in an archive database too.
    if (rowCount() == 0)
        return;
    if (setRoutineStatus(app().IBDatabase1, currentKey(), status))
        reopen();
}

// ------------------------------------------------------------ the editor

RoutineEditor::RoutineEditor(const BookDescription &description, QWidget *parent) : BookEditor(description, parent)
{
    // This input has no EditField behind it, so showRow() has to fill it and columnValue() has to
    // give its value.
    timeEdit = new QTimeEdit(mainPage);
    timeEdit->setObjectName(QStringLiteral("REGLAMENTDO_VREMA"));
    timeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // After "Дата действия": Код, Название, Дата.
    fieldsLayout->insertRow(3, QStringLiteral("Время действия"), timeEdit);
}

// The defaults come after the base class has cleared the inputs, or they would be wiped again. The
// indexes stand for "В процессе", "Пользовательское" and "Видно", so a new operation passes the
// filter of the journal's first view. The three fields must remain choices shown in a QComboBox:
// the casts are used without a check.
void RoutineEditor::afterClear()
{
    BookEditor::afterClear();
    if (EditNpp == -1) {
        // A new operation is the user's, visible and in progress.
        qobject_cast<QComboBox *>(input(kStatus))->setCurrentIndex(0);
        qobject_cast<QComboBox *>(input(QStringLiteral("REGLAMENTDO_TIP_ID")))->setCurrentIndex(2);
        qobject_cast<QComboBox *>(input(QStringLiteral("REGLAMENTDO_VISIBLE")))->setCurrentIndex(0);
    }
}

// The base class goes first, and the time is then taken from m_row; with an empty row the input is
// left alone.
void RoutineEditor::showRow()
{
    BookEditor::showRow();
    if (!m_row.isEmpty())
        timeEdit->setTime(m_row.value(QStringLiteral("REGLAMENTDO_VREMA")).toTime());
}

// Answers for the time column from its own input and leaves the other columns to the base class.
fb::Value RoutineEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("REGLAMENTDO_VREMA"))
        return timeEdit->time();
    return BookEditor::columnValue(column);
}

// Each factory keeps its own copy of the description, since it is called long after this function
// has returned.
void registerRoutineJournal()
{
    const BookDescription d = refbooks::completed(routineJournalBook());
    windows::registerWindow(QStringLiteral("AREGLAMENTDO"), [d](QWidget *parent) -> QWidget * {
        auto *l = d.makeList(parent, d);
        // Without this flag a widget with a parent would be drawn inside it; with it the journal
        // is a window of its own, still deleted with its parent.
        l->setWindowFlag(Qt::Window);
        return l;
    });
    windows::registerWindow(d.editorName(), [d](QWidget *parent) -> QWidget * {
        auto *e = d.makeEditor(parent, d);
        e->setWindowFlag(Qt::Window);
        return e;
    });
}

} // namespace billing
