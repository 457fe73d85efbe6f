/*
 * Shows an account as it stood in a closed month, read from that month's archive database, in two
 * ways. From the account list a period is picked, the archive is tried on a separate connection,
 * and then the main connection itself is pointed at the archive while the editor runs; a guard
 * object puts the connection name, the archive mode and the paused timers back on the way out.
 * Inside the editor a panel reads the archive through its own connection, so the main one stays
 * where it is. Both ways take the file name from the same function, which counts months from 0,
 * and both give a notice instead of data when the archive or the account in it is absent.
 */
#include "accounts/closedmonth.h"

#include "accounts/accounteditor.h"
#include "accounts/accountrecord.h"
#include "billing/period.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/archivetable.h"
#include "shell/textservices.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace accounts {

// The period alone gives a default file name. For a network base the main database's list of
// archives may name another file, and that one wins.
QString archiveDatabaseName(int month0, int year)
{
    const QString file = billing::Period{month0, year}.archiveFileName();
    if (app().connection.connectionKind == QLatin1String("NET")) {
        // The folder on the server is not looked into: the main database
        // lists the archives the month change made there.
        QString listed;
        // The lookup is optional: with the main connection closed, nothing listed or a database
        // error, `listed` stays empty and the default name is used.
        try {
            if (app().IBDatabase1.isOpen())
                listed = archivetable::find(app().IBDatabase1, month0, year).file;
        } catch (const fb::Error &) {
        }
        return databaseBesideMain(listed.isEmpty() ? file : listed);
    }
    return databaseBesideMain(file);
}

QString databaseBesideMain(const QString &file)
{
    const dblist::ConnectionTarget &c = app().connection;
    if (c.connectionKind == QLatin1String("NET")) {
        QString dir = c.remoteBasePath;
        const int cut = std::max(dir.lastIndexOf(QLatin1Char('/')), dir.lastIndexOf(QLatin1Char('\\')));
        dir = cut >= 0 ? dir.left(cut + 1) : QString();
        return c.serverName + QLatin1Char(':') + dir + file;
    }
    return QDir(app().DbFolder).filePath(schema::findFileNoCase(app().DbFolder, file));
}

bool archiveFileExists(const QString &databaseName)
{
    // A file on the server cannot be checked from here, so the answer is yes, and a missing
    // archive shows itself when the connection is opened.
    if (app().connection.connectionKind == QLatin1String("NET"))
        return true;
    return QFileInfo(databaseName).isFile();
}

// Both buttons merely close the window; the outcome is in Accepted, not in the dialog's result
// code. A caller has to clear the flag before exec() and read it afterwards.
PeriodDialog::PeriodDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AViborMonthOne"));
    setWindowTitle(QStringLiteral("Выбор периода"));
    auto *top = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    top->addLayout(form);
    periodBox = new QComboBox(this);
    periodBox->setObjectName(QStringLiteral("sComboBox1"));
    periodBox->setEditable(false); // typing into the box does nothing
    form->addRow(QStringLiteral("Период:"), periodBox);
    auto *buttons = new QHBoxLayout;
    top->addLayout(buttons);
    okButton = new QPushButton(QStringLiteral("Ок"), this);
    okButton->setObjectName(QStringLiteral("sButtonOk"));
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("sButtonCancel"));
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    connect(okButton, &QPushButton::clicked, this, &PeriodDialog::ok);
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        Accepted = false;
        close();
    });
}

// Fills the box and m_periods in step, so that a box index is also an index into m_periods; ok()
// relies on this. The preselected period is the one whose name equals the name kept in the main
// database's global settings, and without a match the first, earliest period stays chosen.
bool PeriodDialog::fill()
{
    periodBox->clear();
    m_periods.clear();
    QString open;
    {
        fb::Query g(&app().IBDatabase1);
        g.setSql(QStringLiteral(" select GLOBAL_SETTINGS_NAME from T_GLOBAL_SETTINGS "));
        g.open();
        if (!g.isEmpty())
            open = g.field(0).toString();
        g.transaction()->commit();
    }
    fb::Query q(&app().IBDatabaseNach);
    q.setSql(QStringLiteral("select PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR from T_PERIODS order by PERIODS_YEAR,PERIODS_MONTH"));
    q.open();
    int chosen = 0;
    for (q.first(); !q.eof(); q.next()) {
        // Taken before the item is added, count() is the index this row is about to get. If two
        // periods bear the same name, the later one is chosen.
        if (q.field(0).toString() == open)
            chosen = periodBox->count();
        periodBox->addItem(q.field(0).toString());
        // The month stays as the table has it, counted from 0, which is how run() and
        // archiveDatabaseName() take it.
        m_periods.append({int(q.field(1).toInt()), int(q.field(2).toInt())});
    }
    q.transaction()->commit();
    if (m_periods.isEmpty()) {
        msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Нет ни одного периода!"), msg::Icon::Error,
                  int(msg::Button::Ok), this);
        return false;
    }
    periodBox->setCurrentIndex(chosen);
    return true;
}

// A spontaneous show comes from the window system, for instance when a minimised window is
// restored. Filling again then would throw away the choice already made.
void PeriodDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The dialog is still in the middle of being shown here, so with no periods the close waits
    // for the event loop.
    if (!e->spontaneous() && !fill())
        QTimer::singleShot(0, this, &QDialog::close);
}

void PeriodDialog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F12) {
        ok();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Copies the chosen entry into the public fields before closing. With no valid choice it does
// nothing and the dialog stays open.
void PeriodDialog::ok()
{
    const int i = periodBox->currentIndex();
    if (i < 0 || i >= m_periods.size())
        return;
    PeriodMonth = m_periods[i].first;
    PeriodYear = m_periods[i].second;
    PeriodName = periodBox->currentText();
    Accepted = true;
    close();
}

namespace {

// The main window's session stamp must not reach an archive: its timer rests
// while the view lasts.
QList<QPointer<QTimer>> pauseSessionStamp()
{
    // Guarded pointers, because a window and its timer may be destroyed while the view lasts; such
    // an entry turns null and is skipped at the restart.
    QList<QPointer<QTimer>> paused;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = w->findChild<QTimer *>(QStringLiteral("Timer1"), Qt::FindDirectChildrenOnly))
            if (t->isActive()) {
                // Only running timers are stopped and remembered, so one that was idle before is
                // not started afterwards.
                t->stop();
                paused.append(t);
            }
    return paused;
}

// Gives back the main connection's name and the archive mode however the
// view ends.
class MainConnectionSwitch {
public:
    // Takes down the state to give back and pauses the timers, but leaves the connection alone
    // until switchTo(). It has to be built before anything is changed, or the changed values would
    // be the ones restored.
    MainConnectionSwitch(const std::function<void()> &reopen) : m_reopen(reopen)
    {
        m_name = app().IBDatabase1.databaseName();
        m_archiveMode = app().ArchiveMode;
        m_timers = pauseSessionStamp();
    }
    void switchTo(const QString &name)
    {
        // Set before the first change: if open() below throws, the destructor still knows that the
        // old name has to be put back.
        m_switched = true;
        app().IBDatabase1.close();
        app().IBDatabase1.setDatabaseName(name);
        app().IBDatabase1.open();
        // Set once the archive is open and before the caller's queries are reopened, so that these
        // already run in archive mode.
        app().ArchiveMode = true;
        if (m_reopen)
            m_reopen();
    }
    // May run while an exception unwinds the stack, so errors of the connection and of the
    // reopening must not leave it.
    ~MainConnectionSwitch()
    {
        // Comes before the reopening, so that the caller's queries are read again under the former
        // mode.
        app().ArchiveMode = m_archiveMode;
        if (m_switched) {
            // The closing has a try of its own: a failure here must not skip setting the old name
            // and opening it again.
            try {
                app().IBDatabase1.close();
            } catch (...) {
            }
            app().IBDatabase1.setDatabaseName(m_name);
            try {
                app().IBDatabase1.open();
                if (m_reopen)
                    m_reopen();
            } catch (...) {
            }
        }
        // Last of all, when the connection has its own name again; started earlier, a timer could
        // fire against the archive.
        for (const auto &t : m_timers)
            if (t)
                t->start();
    }

private:
    std::function<void()> m_reopen;
    QString m_name;
    bool m_archiveMode = false;
    bool m_switched = false;
    QList<QPointer<QTimer>> m_timers;
};

} // namespace

// The checks run from cheap to costly: the file, a trial connection, the account's row. Each
// refusal returns before the guard exists, so the main connection and the timers have not been
// touched by then.
void ClosedMonthView::run(int npp, int month0, int year, const QString &listCaption, QWidget *parent)
{
    const QString name = archiveDatabaseName(month0, year);
    // Shared by the missing file and the failed trial connection, so the user reads the same
    // message for both.
    auto notFound = [parent] {
        msg::show(QStringLiteral("Внимание"), QStringLiteral("Файл архива не найден"), msg::Icon::Warning,
                  int(msg::Button::Ok), parent);
    };
    if (!archiveFileExists(name)) {
        notFound();
        return;
    }
    // The archive is tried on a connection of its own first: a missing or
    // broken file leaves the main connection alone.
    bool present = false;
    try {
        fb::Database probe;
        probe.setDatabaseName(name);
        // The same parameters as the main connection, since that is the one which will open this
        // file next.
        probe.setParams(app().IBDatabase1.params());
        probe.open();
        fb::Query q(&probe);
        q.setSql(QStringLiteral("select count(*) from T_LS where LS_NPP = ?"));
        q.setParam(0, npp);
        q.open();
        present = q.field(0).toInt() > 0;
        q.transaction()->commit();
        probe.close();
    } catch (const std::exception &) {
        // Any failure of the trial, be it the opening or the count, is told as an archive that was
        // not found.
        notFound();
        return;
    }
    if (!present) {
        msg::show(QStringLiteral("Внимание"), QStringLiteral("Такого л.с. в данном архивном периоде нет!"),
                  msg::Icon::Warning, int(msg::Button::Ok), parent);
        return;
    }
    // The month name is asked for counting from 1, so January, 0 here, is passed as 1.
    const QString caption = listCaption + QLatin1Char(' ') + AccountAddress(npp) + QStringLiteral(" АРХИВ ЗА ") +
                            MonthNameNominative(month0 + 1) + QLatin1Char(' ') + QString::number(year);
    // From this line on the destructor gives everything back, also when switchTo() or the editor
    // throws. showEditor must not return before the editor is done, since the guard ends with this
    // function and would move the connection away from under an open editor.
    MainConnectionSwitch guard(reopenList);
    guard.switchTo(name);
    if (showEditor)
        showEditor(npp, caption);
}

// Joins the dialog to the view: the dialog's month, from 0, goes straight into run(). The editor
// is wrapped in a function so that run() itself knows nothing of the editor's window.
void openClosedMonthFromList(int npp, const QString &listCaption, const std::function<void()> &reopenList,
                             QWidget *parent)
{
    PeriodDialog d(parent);
    d.Accepted = false;
    d.exec();
    if (!d.Accepted)
        return;
    ClosedMonthView view;
    view.reopenList = reopenList;
    view.showEditor = [](int account, const QString &caption) {
        auto *e = windows::instanceAs<AccountEditor>(QStringLiteral("A_T_LS_E"));
        if (!e)
            return;
        // The account, the mode and the caption are handed over before the window is shown.
        e->EditNpp = account;
        e->EditMode = true;
        e->CallerCaption = caption;
        windows::showModal(e);
    };
    view.run(npp, d.PeriodMonth, d.PeriodYear, listCaption, parent);
}

} // namespace accounts

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTabWidget>
#include <QTableView>

namespace accounts {

namespace {

// One array per card page, in the order of the rows. Each name serves three times: for the
// caption, for the field's object name with "_ARHLS" added, and, with that ending cut off again,
// as the column read in loadCard(). ADRES_NAME is the exception, as its text is put together from
// the address tables.
const char *const kInfo1[] = {"LS_NPP", "LS_NOMLS", "LS_KODPAY", "ADRES_NAME", "LS_PD_CIFRA", "LS_PD_BUKVA",
                              "LS_KW_CIFRA", "LS_KW_BUKVA", "LS_ETAG_CIFRA", "LS_ETAG_BUKVA", "LS_TELEFON", "LS_KOMKV",
                              "LS_KOMLS", "LS_OPS", "LS_GPS", "LS_OP", "LS_GP", "LS_RAD", "LS_ANT", "LS_KUHN",
                              "LS_SUZEL", "LS_VANNA", "LS_TUALET", "LS_BALKON", "LS_KARRIDOR_PL", "LS_GP_PROJ"};
const char *const kInfo2[] = {"LS_KVPROG", "LS_KPROG", "LS_KVVIB", "LS_KVPROG_DOLI", "LS_KPROG_DOLI", "LS_KVVIB_DOLI",
                              "LS_KPROG_ALL", "LS_KVPROG_ALL", "LS_KVVIB_ALL", "LS_OSNPL", "LS_DOPPL", "LS_IZLPL",
                              "LS_OPSLET", "LS_PPODS", "LS_LIFT", "LS_MUSPR", "LS_GW", "LS_GAZ", "LS_ELECTRO",
                              "LS_VODOPROVOD", "LS_KANALIZACIA", "LS_CENTROTOPL", "LS_VANNADUH", "LS_SUZELRAZ",
                              "LS_VOENGOR", "LS_AVARIAKW", "LS_ZAS", "LS_SPECNACH"};
const char *const kInfo3[] = {"SDELKA_NAME", "PRVTORJIL_NAME", "LS_DRUGGIL", "TIPKW_NAME", "PRIVAT_NAME",
                              "LS_EXISTSUBSID", "TIPGILFOND_NAME", "FORMASOBSTV_NAME", "GCJS_NAME", "IZNOS_NAME",
                              "ZONA_NAME", "TIPDOMA_NAME", "NADCHEMNAHODKW_NAME", "PLITA_NAME", "ETAJNOST_NAME",
                              "VUSOTAPOTOLKA_NAME", "BALKON_NAME", "GKOL_NAME", "SHEMAVODA_NAME", "TIPZU_NAME",
                              "KOLVOKANALTV_NAME"};
const char *const kInfo4[] = {"LS_ORDER", "LS_DOGOVOR", "LS_NOMDEL", "LS_STRAX", "LS_MEMO", "LS_BALANSST",
                              "LS_BALANSSTIS", "LS_SUMMPAI", "LS_DATEPAI"};
// Columns whose number is shown as a word. A flag column added to the arrays above but not here
// would appear as a bare number.
const QSet<QString> kYesNoColumns{"LS_LIFT", "LS_MUSPR", "LS_GW", "LS_GAZ", "LS_ELECTRO", "LS_VODOPROVOD", "LS_KANALIZACIA",
                           "LS_CENTROTOPL", "LS_VANNADUH", "LS_SUZELRAZ", "LS_VOENGOR", "LS_AVARIAKW", "LS_ZAS",
                           "LS_SPECNACH", "LS_DRUGGIL", "LS_EXISTSUBSID"};

// Lets the queries leave out reference tables that an archive lacks, since joining a missing table
// would fail the whole query. Firebird keeps unquoted names in capitals and the comparison is
// exact, so the name must be given in capitals.
bool hasTable(fb::Database &db, const char *table)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = ?"));
    q.setParam(0, QString::fromLatin1(table));
    q.open();
    const bool yes = q.field(0).toInt() > 0;
    q.transaction()->commit();
    return yes;
}

// Numbers as the card shows them: with a decimal comma.
QString numberText(const fb::Value &v)
{
    // The comma is for decimals; other kinds keep their own text, and a null becomes an empty
    // string.
    if (const auto *d = std::get_if<Decimal>(&v.storage()))
        return d->toStringComma();
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// Builds four card pages, tabs 0 to 3, and then three grids, tabs 4 to 6. This order is a rule for
// the rest of the class: a tab's index less 4 is the grid's index in m_models and the page given
// to loadGrid(). A card page added here would shift every such 4.
ClosedMonthPanel::ClosedMonthPanel(QWidget *parent) : QWidget(parent)
{
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    top->addLayout(bar);
    archiveButton = new QPushButton(QStringLiteral("АРХИВ"), this);
    archiveButton->setObjectName(QStringLiteral("sButton4"));
    archiveButton->setAutoDefault(false);
    monthChoice = new QComboBox(this);
    monthChoice->setObjectName(QStringLiteral("sComboBoxPeriodsArhLs"));
    monthChoice->setProperty("noSnapshot", true);
    bar->addWidget(archiveButton);
    bar->addWidget(monthChoice);
    bar->addStretch();
    panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelArhiv"));
    top->addWidget(panel, 1);
    auto *stack = new QVBoxLayout(panel);
    pages = new QTabWidget(panel);
    pages->setObjectName(QStringLiteral("PageControl9"));
    noData = new QLabel(QStringLiteral("НЕТ ДАННЫХ ПО Л.С. ЗА ВЫБРАННЫЙ МЕСЯЦ"), panel);
    noData->setObjectName(QStringLiteral("PanelNoData"));
    noData->setAlignment(Qt::AlignCenter);
    stack->addWidget(pages);
    stack->addWidget(noData);
    // The columns come as a reference to the array itself, whose lengths differ between pages; the
    // generic parameter keeps the length, so the loop knows where to stop.
    auto cardPage = [this](const QString &title, const auto &columns) {
        auto *scroll = new QScrollArea;
        auto *w = new QWidget;
        auto *form = new QFormLayout(w);
        for (const char *c : columns) {
            auto *e = new QLineEdit(w);
            e->setObjectName(QString::fromLatin1(c) + QStringLiteral("_ARHLS"));
            e->setReadOnly(true);
            e->setProperty("noSnapshot", true);
            // The card's own captions: the view reads as the card does.
            form->addRow(cardCaption(QString::fromLatin1(c)), e);
        }
        scroll->setWidget(w);
        scroll->setWidgetResizable(true);
        pages->addTab(scroll, title);
    };
    cardPage(QStringLiteral("Осн.Инф1"), kInfo1);
    cardPage(QStringLiteral("Осн.Инф2"), kInfo2);
    cardPage(QStringLiteral("Осн.Инф3"), kInfo3);
    cardPage(QStringLiteral("Осн.Инф4"), kInfo4);
    // The query's column name and the title over it, one list per grid, in the same order as the
    // names, titles and pointers below. A column absent from the loaded query simply has no title
    // to show.
    const QList<QList<QPair<const char *, const char *>>> headers{
        {{"GILEC_NAMEF", "Фамилия"}, {"GILEC_NAMEI", "Имя"}, {"GILEC_NAMEO", "Отчество"}, {"RODSTVO_NAME", "Родство"},
         {"DANET_SOBSTVENNIK", "Собственник"}, {"DANET_ARHIVE", "АРХИВ"}},
        {{"LG_NAZVLG", "Льгота"}, {"GILEC_NAMEF", "Льготник\nФамилия"}, {"GILEC_NAMEI", "Льготник\nИмя"},
         {"GILEC_NAMEO", "Льготник\nОтчество"}},
        {{"DOLI_CHISL", "Часть доли\nчислитель"}, {"DOLI_ZNAM", "Часть доли\nзнаменатель"},
         {"GILEC_NAMEF", "Владелец\nфамилия"}, {"GILEC_NAMEI", "Владелец\nимя"}, {"GILEC_NAMEO", "Владелец\nотчество"}}};
    const char *gridNames[] = {"DBGridEhGil", "DBGridEhLg", "DBGridEhDoli"};
    const char *titles[] = {"Жильцы", "Льготы", "Доли"};
    QTableView **grids[] = {&residentsGrid, &benefitsGrid, &sharesGrid};
    for (int i = 0; i < 3; ++i) {
        m_models[i] = new fb::QueryModel(this);
        for (const auto &h : headers[i])
            m_models[i]->setHeader(QString::fromLatin1(h.first), QString::fromUtf8(h.second));
        auto *g = new QTableView;
        g->setObjectName(QString::fromLatin1(gridNames[i]));
        g->setModel(m_models[i]);
        forms::setupGrid(g);
        *grids[i] = g;
        pages->addTab(g, QString::fromUtf8(titles[i]));
    }
    // The grids are read when their tab is opened, not together with the card. Tab 5, for example,
    // loads page 1, the benefits.
    connect(pages, &QTabWidget::currentChanged, this, [this](int i) {
        if (i >= 4)
            loadGrid(i - 4);
    });
    connect(archiveButton, &QPushButton::clicked, this, &ClosedMonthPanel::toggle);
    connect(monthChoice, &QComboBox::currentIndexChanged, this, [this] { monthChanged(); });
    panel->hide();
    noData->hide();
}

ClosedMonthPanel::~ClosedMonthPanel() = default;

// Drops whatever the previous account had open before the list is refilled. Nothing is read from
// an archive yet; that waits for toggle().
void ClosedMonthPanel::prepare(int account)
{
    m_account = account;
    closeConnection();
    panel->hide();
    noData->hide();
    // Until the loop ends the box and m_months do not match, so the box's signal is held back from
    // monthChanged().
    const QSignalBlocker block(monthChoice);
    monthChoice->clear();
    m_months.clear();
    fb::Query q(&app().IBDatabaseNach);
    q.setSql(QStringList{QStringLiteral("select "), QStringLiteral("T_PERIODS.*"), QStringLiteral("from "),
                         QStringLiteral("T_PERIODS"), QStringLiteral("order by PERIODS_YEAR,PERIODS_MONTH")}
                 .join(QLatin1Char('\n')));
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        monthChoice->addItem(q.field(QStringLiteral("PERIODS_NAME")).toString());
        // The table counts months from 0 and this panel from 1: a stored 11 is kept as 12, and
        // openClosedMonth() takes the 1 off again for the file name.
        m_months.append({int(q.field(QStringLiteral("PERIODS_MONTH")).toInt()) + 1,
                         int(q.field(QStringLiteral("PERIODS_YEAR")).toInt())});
    }
    q.transaction()->commit();
    // The rows are sorted by year and month, so the last one is the latest.
    if (!m_months.isEmpty())
        monthChoice->setCurrentIndex(int(m_months.size()) - 1);
}

void ClosedMonthPanel::toggle()
{
    // Asked relative to this widget, the answer depends on whether the panel itself was hidden,
    // not on whether the editor's window is on screen at the moment.
    if (panel->isVisibleTo(this)) {
        panel->hide();
        emit heightWanted(585);
        closeConnection();
    } else {
        emit heightWanted(757);
        // The panel must be shown before monthChanged(), which does nothing while it is hidden.
        panel->show();
        monthChanged();
    }
}

// Runs on a new choice in the box and from toggle(). A choice made while the panel is hidden opens
// no archive; it is picked up when the panel is next shown.
void ClosedMonthPanel::monthChanged()
{
    const int i = monthChoice->currentIndex();
    if (!panel->isVisibleTo(this) || i < 0 || i >= m_months.size())
        return;
    openClosedMonth(m_months[i].first, m_months[i].second);
}

void ClosedMonthPanel::showNoData()
{
    pages->hide();
    noData->show();
}

bool ClosedMonthPanel::isConnected() const { return m_db && m_db->isOpen(); }
bool ClosedMonthPanel::showsData() const { return pages->isVisibleTo(panel) && !noData->isVisibleTo(panel); }

// Takes the name without its ending, as in "LS_NPP". An unknown name gives an empty text, the same
// as a field with no value.
QString ClosedMonthPanel::value(const QString &control) const
{
    const auto *e = findChild<QLineEdit *>(control + QStringLiteral("_ARHLS"));
    return e ? e->text() : QString();
}

// Can be called at any time, also with nothing open. The grids are emptied before the connection
// goes, and the zero account number at the end makes loadGrid() refuse until another card is
// loaded.
void ClosedMonthPanel::closeConnection()
{
    for (auto *m : m_models)
        if (m)
            m->clear();
    if (m_db) {
        // An error while closing must not keep the object alive, so it is swallowed and the reset
        // follows in either case.
        try {
            m_db->close();
        } catch (...) {
        }
        m_db.reset();
    }
    m_archivedNpp = 0;
}

void ClosedMonthPanel::openClosedMonth(int month, int year)
{
    const QString name = archiveDatabaseName(month - 1, year);
    if (!archiveFileExists(name)) {
        showNoData();
        return;
    }
    // The panel holds one archive at a time, so the former month's connection and rows go before
    // the new one is made.
    closeConnection();
    m_db = std::make_unique<fb::Database>();
    m_db->setDatabaseName(name);
    m_db->setParams(app().IBDatabase1.params()); // the main connection's character set
    m_db->open();
    // The card's row with the names of its references that the archive keeps.
    AccountQuery card;
    card.columns << QStringLiteral("T_LS.*");
    // Each reference table is first looked up in this archive. The columns of those left out are
    // missing from the row, and loadCard() shows their fields empty.
    addCardBookNames(card, [this](const QString &table) { return hasTable(*m_db, table.toLatin1().constData()); });
    fb::Query q(m_db.get());
    q.setSql(card.sql() + QStringLiteral(" where LS_NPP = ? "));
    q.setParam(0, m_account);
    q.open();
    loadCard(q);
    q.transaction()->commit();
}

// Turns the row into the page's texts, then composes the address, then refreshes the grid if one
// is in front. An empty row means the account is not in this archive: the label replaces the pages
// and the account number stays 0.
void ClosedMonthPanel::loadCard(const fb::Query &row)
{
    if (row.isEmpty()) {
        m_archivedNpp = 0;
        showNoData();
        return;
    }
    pages->show();
    noData->hide();
    for (QLineEdit *e : pages->findChildren<QLineEdit *>()) {
        // Cuts "_ARHLS", six characters: "LS_NPP_ARHLS" gives "LS_NPP". Any line edit placed under
        // the pages is therefore expected to have this ending.
        const QString col = e->objectName().chopped(6);
        if (col == QLatin1String("ADRES_NAME"))
            continue;
        // A column the archive does not have counts as a null, so its field is emptied and no text
        // of the former month remains.
        const fb::Value v = row.hasField(col) ? row.field(col) : fb::Value();
        // A null or a negative number leaves the field blank, 1 gives "да", and any other number,
        // such as 0, gives "нет".
        if (kYesNoColumns.contains(col))
            e->setText(v.isNull() || v.toInt() < 0 ? QString() : (v.toInt() == 1 ? QStringLiteral("да") : QStringLiteral("нет")));
        else
            e->setText(numberText(v));
        e->setCursorPosition(0); // a long text shows its start
    }
    // A number other than 0 is what allows loadGrid() to read, so it is set before the grid is
    // refreshed below.
    m_archivedNpp = int(row.field(QStringLiteral("LS_NPP")).toInt());
    // The address as the archive had it.
    fb::Query a(m_db.get());
    a.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" T_LS.*, "),
                         QStringLiteral(" T_ADRES.ADRES_DOM_CIFRA,T_ADRES.ADRES_DOM_BUKVA, "),
                         QStringLiteral(" T_ADRES.ADRES_KVARTAL_CIFRA,T_ADRES.ADRES_KVARTAL_BUKVA, "),
                         QStringLiteral(" T_ADRES.ADRES_KORPUS_CIFRA,T_ADRES.ADRES_KORPUS_BUKVA, "),
                         QStringLiteral(" T_ADRES.ADRES_STROEN_CIFRA,T_ADRES.ADRES_STROEN_BUKVA, "),
                         QStringLiteral(" STREET_NAME, "), QStringLiteral(" TIPSTREET_NAME, T_ADRES.ADRES_INDEX "),
                         QStringLiteral(" from "), QStringLiteral(" T_LS "),
                         QStringLiteral(" left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) "),
                         QStringLiteral(" left join S_STREET on (ADRES_STREET_ID=STREET_NPP) "),
                         QStringLiteral(" left join S_TIPSTREET on (STREET_TIPSTREET_ID=TIPSTREET_NPP) "),
                         QStringLiteral(" where "), QStringLiteral(" (LS_NPP= ?) ")}
                 .join(QLatin1Char('\n')));
    a.setParam(0, m_archivedNpp);
    a.open();
    // Stays when the query returns no row. The joins are left joins, so an account without an
    // address row still gives one, with nulls in the address columns.
    QString text = QStringLiteral("адреса нет");
    if (!a.isEmpty()) {
        // A null text reads as empty and a null number as 0, which lets the lines below drop
        // absent parts with one plain test.
        auto s = [&a](const char *c) { return a.field(QString::fromLatin1(c)).isNull() ? QString() : a.field(QString::fromLatin1(c)).toString(); };
        auto n = [&a](const char *c) { return a.field(QString::fromLatin1(c)).isNull() ? 0 : a.field(QString::fromLatin1(c)).toInt(); };
        text.clear();
        if (!s("ADRES_INDEX").isEmpty())
            text += QLatin1Char(' ') + s("ADRES_INDEX");
        // Each part brings its own leading space, while the letters are joined directly to their
        // number. Without an index, street "Ленина", house 12 with letter "А" and flat 7 give "
        // г.Москва Ленина д.12А кв.7".
        text += QStringLiteral(" г.Москва");
        if (!s("STREET_NAME").isEmpty())
            text += QLatin1Char(' ') + s("STREET_NAME");
        if (n("ADRES_DOM_CIFRA") != 0)
            text += QStringLiteral(" д.") + QString::number(n("ADRES_DOM_CIFRA"));
        text += s("ADRES_DOM_BUKVA");
        if (n("ADRES_KVARTAL_CIFRA") != 0)
            text += QStringLiteral(" кварт.") + QString::number(n("ADRES_KVARTAL_CIFRA"));
        text += s("ADRES_KVARTAL_BUKVA");
        if (n("ADRES_KORPUS_CIFRA") != 0)
            text += QStringLiteral(" кор.") + QString::number(n("ADRES_KORPUS_CIFRA"));
        text += s("ADRES_KORPUS_BUKVA");
        if (n("ADRES_STROEN_CIFRA") != 0)
            text += QStringLiteral(" стр.") + QString::number(n("ADRES_STROEN_CIFRA"));
        text += s("ADRES_STROEN_BUKVA");
        text += QStringLiteral(" кв.") + QString::number(n("LS_KW_CIFRA")) + s("LS_KW_BUKVA");
    }
    a.transaction()->commit();
    // The field exists because ADRES_NAME stands in kInfo1; taking it out of that array would
    // leave a null pointer here.
    findChild<QLineEdit *>(QStringLiteral("ADRES_NAME_ARHLS"))->setText(text);
    findChild<QLineEdit *>(QStringLiteral("ADRES_NAME_ARHLS"))->setCursorPosition(0);
    // Choosing another month does not change the tab, so an open grid would get no signal and is
    // loaded from here.
    if (pages->currentIndex() >= 4)
        loadGrid(pages->currentIndex() - 4);
}

// Takes 0 for residents, 1 for benefits and 2 for shares. Opening a grid's tab before a card is
// loaded does nothing, as there is no connection or account number yet.
void ClosedMonthPanel::loadGrid(int page)
{
    if (!isConnected() || m_archivedNpp == 0)
        return;
    fb::Database &db = *m_db;
    QString sql;
    const bool danet = hasTable(db, "S_DANET");
    if (page == 0) {
        sql = QStringLiteral(" select T_GILEC.GILEC_NPP,T_GILEC.GILEC_NOMLS_ID, T_GILEC.GILEC_NAMEF, T_GILEC.GILEC_NAMEI, "
                             "T_GILEC.GILEC_NAMEO,GILEC_TIPPROG_ID,GILEC_RASHCET ");
        // The select list and the joins grow separately, because the optional columns must stand
        // before "from" and their joins after it.
        QString joins;
        if (hasTable(db, "S_RODSTVO")) {
            sql += QStringLiteral(", RODSTVO_NAME ");
            joins += QStringLiteral(" left join S_RODSTVO on (GILEC_RODSTVO_ID=RODSTVO_NPP) ");
        }
        // The same yes/no table is joined twice under two aliases, once for the owner flag and
        // once for the archive flag, so that each gets its own word.
        if (danet) {
            sql += QStringLiteral(", S_DANET1.DANET_NAME as DANET_SOBSTVENNIK, S_DANET2.DANET_NAME as DANET_ARHIVE ");
            joins += QStringLiteral(" LEFT JOIN S_DANET S_DANET1 on (GILEC_PRVLAD=S_DANET1.DANET_ID) "
                                    " LEFT JOIN S_DANET S_DANET2 on (GILEC_ARHIVE=S_DANET2.DANET_ID) ");
        }
        sql += QStringLiteral(" from T_GILEC ") + joins + QStringLiteral(" where (GILEC_NOMLS_ID= ?) ");
    } else if (page == 1) {
        // Benefits whose archive flag is '1' are left out. The holder's name comes through a left
        // join, so a benefit without a matching resident is still listed.
        sql = QStringLiteral(" select T_LGOTU.*, GILEC_NPP,GILEC_NAMEF,GILEC_NAMEI,GILEC_NAMEO,GILEC_DATAROG,"
                             "GILEC_TIPPROG_ID, LG_NAZVLG from T_LGOTU left join S_LG on (LGOTU_LG_ID=LG_NPP) "
                             " left join T_GILEC on (LGOTU_GILEC_ID=GILEC_NPP) "
                             " where (LGOTU_NOMLS_ID= ?) and (LGOTU_ARHIVE<> '1') ");
    } else {
        sql = QStringLiteral(" select T_DOLI.*, GILEC_NPP,GILEC_NAMEF,GILEC_NAMEI,GILEC_NAMEO from T_DOLI "
                             " left join T_GILEC on (DOLI_GILEC_ID=GILEC_NPP) where (DOLI_NOMLS_ID= ?) ");
    }
    fb::Query q(&db);
    q.setSql(sql);
    q.setParam(0, m_archivedNpp);
    q.open();
    m_models[page]->load(q);
    q.transaction()->commit();
    QTableView *grids[] = {residentsGrid, benefitsGrid, sharesGrid};
    // The queries also return keys and whole tables, so the columns to show are listed and all
    // others hidden. The names must match those in the constructor's titles.
    const QStringList shown = page == 0 ? QStringList{"GILEC_NAMEF", "GILEC_NAMEI", "GILEC_NAMEO", "RODSTVO_NAME", "DANET_SOBSTVENNIK", "DANET_ARHIVE"}
                             : page == 1 ? QStringList{"LG_NAZVLG", "GILEC_NAMEF", "GILEC_NAMEI", "GILEC_NAMEO"}
                                         : QStringList{"DOLI_CHISL", "DOLI_ZNAM", "GILEC_NAMEF", "GILEC_NAMEI", "GILEC_NAMEO"};
    // Done after each load, since the set of columns may differ from one archive to the next:
    // without S_RODSTVO there is no RODSTVO_NAME and the later columns move up. A column stays
    // visible when either the model's name for it or the query's own is in the list.
    for (int c = 0; c < m_models[page]->columnCount(); ++c)
        grids[page]->setColumnHidden(c, !shown.contains(m_models[page]->headerData(c, Qt::Horizontal, Qt::UserRole).toString()) &&
                                             !shown.contains(q.columns().value(c).name));
}

} // namespace accounts
