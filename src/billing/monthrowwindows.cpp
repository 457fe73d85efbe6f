/*
 * Describes the book of a month-row table, turns away month rows with impossible days, and runs
 * the window that docks such rows above a strip of buttons. Column names come from the
 * MonthRowTable passed in, so tables with different prefixes share one description. The window is
 * an abstract base: a derived class supplies dockRows() and calls showOver(), which may change the
 * window's parent and then shows it. Showing it triggers the docking, and hiding it schedules the
 * return to the first parent, so the show and hide handlers depend on each other's order.
 */
#include "billing/monthrowwindows.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace billing {

refbooks::BookDescription monthRowsBook(const MonthRowTable &table)
{
    using refbooks::FieldKind;
    auto col = [&table](const char *name) { return table.column(name); };
    refbooks::BookDescription d;
    d.table = table.table;
    d.caption = QStringLiteral("Информация о перерасчете");
    // S_DANET is joined twice under two aliases because the calculate flag and the file-found flag
    // each need a name of their own. The left joins keep a month row in the list even when a flag
    // is null or has no match.
    d.listQuery = QStringLiteral(" select %1.*, S_DANET1.DANET_NAME as DANET_RASHET, S_DANET2.DANET_NAME as DANET_FILE "
                                 " from %1 "
                                 " left join S_DANET S_DANET1 on (%2 = S_DANET1.DANET_ID) "
                                 " left join S_DANET S_DANET2 on (%3 = S_DANET2.DANET_ID) ")
                      .arg(table.table, col("RASCHET_A"), col("FILEDA"));
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    // For the rate recalculation the prefix STAVKIPER_RASHET_ and the owner STAVKIPER_ID give
    // STAVKIPER_RASHET_STAVKIPER_ID, the column its month rows are stored under by document.
    d.parentKeyColumn = table.prefix + table.ownerColumn;
    // DANET_FILE and DANET_RASHET are aliases from the query above, not columns of the table, so
    // they bypass col() and must change together with the query.
    d.columns = {{col("NAMEPERIOD_A"), QStringLiteral("Период")},
                 {col("DATEN_A"), QStringLiteral("Даты перерасчета|начало")},
                 {col("DATEE_A"), QStringLiteral("Даты перерасчета|конец")},
                 {col("DNEY_A"), QStringLiteral("Дней")},
                 {col("DNEY_M"), QStringLiteral("Дней в периоде")},
                 {col("NAMEPUT_A"), QStringLiteral("Файл архива|путь")},
                 {col("NAMEFILE_A"), QStringLiteral("Файл архива|файл")},
                 {QStringLiteral("DANET_FILE"), QStringLiteral("Файл архива|найден")},
                 {QStringLiteral("DANET_RASHET"), QStringLiteral("Рассчитывать")}};
    auto field = [&col](const char *column, const QString &label, FieldKind kind) {
        refbooks::EditField f;
        f.column = col(column);
        f.label = label;
        f.kind = kind;
        return f;
    };
    // DATEN_A and DATEE_A hold day numbers within the month, not dates, hence the integer inputs.
    // A recalculation from 10 March to 20 April stores 10 and 31 for March, then 1 and 20 for
    // April.
    d.fields = {field("YEAR_A", QStringLiteral("Год"), FieldKind::Integer),
                field("MONTH_A", QStringLiteral("Месяц"), FieldKind::Integer),
                field("DATEN_A", QStringLiteral("Дата начала"), FieldKind::Integer),
                field("DATEE_A", QStringLiteral("Дата окончания"), FieldKind::Integer),
                field("DNEY_A", QStringLiteral("Дней перерасчета"), FieldKind::Integer),
                field("DNEY_M", QStringLiteral("Дней в месяце"), FieldKind::Integer),
                field("NAMEPERIOD_A", QStringLiteral("Наименование периода"), FieldKind::Text),
                field("NAMEFILE_A", QStringLiteral("Файл архива периода"), FieldKind::Text),
                field("NAMEPUT_A", QStringLiteral("Путь к файлу архива периода"), FieldKind::Text),
                field("RASCHET_A", QStringLiteral("Рассчитывать"), FieldKind::YesNo),
                field("FILEDA", QStringLiteral("Найден файл"), FieldKind::YesNo)};
    if (table.hasGuest)
        d.fields << field("GOST", QStringLiteral("Гостевой перерасчет"), FieldKind::YesNo);
    return d;
}

bool acceptMonthRow(const MonthRowTable &table, const MonthRow &row, QWidget *firstDay)
{
    // An empty text means the row is accepted, and a table without a refusal function accepts
    // every row.
    const QString refusal = table.refusal ? table.refusal(row) : QString();
    if (refusal.isEmpty())
        return true;
    msg::warning(refusal);
    // The input may be null; then only the cursor move is lost and the row is still refused.
    if (firstDay)
        firstDay->setFocus(Qt::OtherFocusReason);
    return false;
}

MonthRunWindow::MonthRunWindow(const QString &name, const QString &title, const QString &panelName, QWidget *parent)
    : QDialog(parent), m_home(parent)
{
    setObjectName(name);
    setWindowTitle(title);
    resize(789, 391);
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    monthsPanel = new QWidget(this);
    monthsPanel->setObjectName(panelName);
    auto *pl = new QVBoxLayout(monthsPanel);
    pl->setContentsMargins(0, 0, 0, 0);
    top->addWidget(monthsPanel, 1);

    // The strip has to exist before makeButton() runs, since it becomes the parent of each button.
    m_strip = new QWidget(this);
    m_strip->setFixedHeight(25);
    m_buttons = new QHBoxLayout(m_strip);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_strip);
    // No handler is connected to this button here; what continuing does is left to the class built
    // on this window.
    continueButton = makeButton("sButton2", QStringLiteral("Продолжить перерасчет"), 145);
    closeButton = makeButton("sButtonCencel", QStringLiteral("Закрыть"), 75);
    okButton = makeButton("sButtonOk", QStringLiteral("Ок"), 75);
    m_buttons->addWidget(continueButton);
    m_buttons->addStretch();
    m_buttons->addWidget(closeButton);
    m_buttons->addWidget(okButton);
    // Neither writes anything: the month rows are already stored.
    connect(okButton, &QPushButton::clicked, this, [this] { close(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

QPushButton *MonthRunWindow::makeButton(const char *name, const QString &text, int width)
{
    auto *b = new QPushButton(text, m_strip);
    b->setObjectName(QLatin1String(name));
    b->setFixedWidth(qMax(width, b->sizeHint().width())); // the caption whole in any font
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter pressed in the
    // docked rows could then click one of them.
    b->setAutoDefault(false);
    return b;
}

QPushButton *MonthRunWindow::addButton(const char *name, const QString &text, int width)
{
    QPushButton *b = makeButton(name, text, width);
    // Counting the buttons already added keeps them in call order: with continueButton at index 0
    // the first goes to 1 and the second to 2, both ahead of the stretch.
    m_buttons->insertWidget(m_buttons->indexOf(continueButton) + 1 + m_added++, b);
    return b;
}

void MonthRunWindow::showOver(QWidget *over)
{
    // A window shown over a modal one must be its child to take input; it
    // stays a window of its own, and nothing waits for it.
    if (over && parentWidget() != over) {
        const bool wasVisible = isVisible();
        // setParent() with explicit flags replaces the window flags, so Qt::Window is added to
        // keep this a separate window instead of a widget drawn inside its new parent.
        setParent(over, windowFlags() | Qt::Window);
        if (wasVisible)
            hide();
    }
    setWindowModality(Qt::NonModal);
    // A change of modality takes effect only when a window is shown anew. Hiding first also
    // guarantees a fresh show event, so the rows are docked again even if the window was already
    // open.
    hide();
    show();
    raise();
    activateWindow();
}

void MonthRunWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, for instance on restoring a minimized
    // window; the rows are docked only when the program itself shows the window.
    if (e->spontaneous())
        return;
    dockRows();
}

void MonthRunWindow::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    if (e->spontaneous())
        return;
    // Closed, it goes back to its own parent: the editor it was shown over
    // must not take it for one of its inputs on its next showing.
    QTimer::singleShot(0, this, [this] {
        // By the time the timer fires, showOver() may have shown the window again after its own
        // hide(), and then the parent must stay. If the first parent has been destroyed, m_home is
        // null and the window is left without a parent.
        if (!isVisible() && parentWidget() != m_home)
            setParent(m_home, windowFlags());
    });
}

} // namespace billing
