/*
 * Keeps the single run record of the recalculation by house meters, starts that recalculation when
 * the record is saved, and shows its results. The calculation and the deletion of results are
 * functions handed in from outside and held in one shared set, which the list and the editor both
 * reach. Saving writes the row first and then runs the calculation under a wait window. The result
 * pages read their rows by one fixed certificate key into a shared grid that moves to the page
 * being viewed.
 */
#include "housing/certificatesbymeters.h"
#include "shell/servicenames.h"

#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QFormLayout>

namespace housing {

using refbooks::BookDescription;

namespace {

// The key showResults binds to both result queries. The handed-in commands have to write and
// delete under the same number, or the pages will not match what they did.
const int kAllCertificatesKey = -99;

// A function-local static is built on first use, so the set exists whenever it is asked for. Until
// it is filled both functions are empty, and calling an empty std::function throws, hence the
// tests before the calls.
AllCertificatesCommands &commands()
{
    static AllCertificatesCommands c;
    return c;
}

void deleteResultsCommand()
{
    if (commands().deleteResults)
        commands().deleteResults();
}

// Builds either result query from one pattern, where p serves as table name after "T_" and as
// column prefix. With NACHFULLPER the rows come from T_NACHFULLPER where NACHFULLPER_SPRAVKI_ID
// equals the bound key. The benefit variant also fills %2 with LG_NAZVLG and %4 with the join to
// S_LG that supplies it. The left joins keep a result row whose lookup row is missing.
QString resultSql(const QString &p, bool benefits)
{
    // shownColumn() is joined in before arg() runs, so its text must hold no % followed by a
    // digit, which would be taken for a placeholder.
    return (QStringLiteral(" select %1.*, ZACHTONACH_NAME, LS_NOMLS, USLUG_NAME, ") + servicenames::shownColumn() +
            QStringLiteral(", SPRAVKI_DATREG, "
                          " DANET_NAME as DANET_GOST%2 from %1 "
                          " left join S_ZACHTONACH on %3_ZACHTONACH_ID = ZACHTONACH_NPP "
                          " left join T_LS on %3_NOMLS_ID = LS_NPP "
                          " left join S_USLUG on %3_USLUG_ID = USLUG_NPP "
                          " left join S_USLUGS on %3_USLUGS_ID = USLUGS_ID "
                          " left join T_SPRAVKI on %3_SPRAVKI_ID = SPRAVKI_NPP "
                          " left join S_DANET on DANET_ID = %3_GOST %4"
                          " where %3_SPRAVKI_ID = ? "))
        .arg(QStringLiteral("T_") + p, benefits ? QStringLiteral(", LG_NAZVLG") : QString(), p,
             benefits ? QStringLiteral(" left join S_LG on %1_LG_ID = LG_NPP ").arg(p) : QString());
}

} // namespace

// Replaces the whole set: a function left empty in c is empty afterwards, even if one was set
// before.
void setAllCertificatesCommands(const AllCertificatesCommands &c)
{
    commands() = c;
}

const AllCertificatesCommands &allCertificatesCommands()
{
    return commands();
}

QString allCertificatesChargesSql()
{
    return resultSql(QStringLiteral("NACHFULLPER"), false);
}

QString allCertificatesBenefitsSql()
{
    return resultSql(QStringLiteral("LGPOTERIFULLPER"), true);
}

// ------------------------------------------------------------------ list

AllCertificatesList::AllCertificatesList(const BookDescription &description, QWidget *parent)
    : BookList(description, parent)
{
}

void AllCertificatesList::newRow()
{
    // The list keeps one run record; it is re-run through "изменить".
    if (!refbooks::archiveGuard(this))
        return;
    if (rowCount() > 0)
        return;
    BookList::newRow();
}

// Deliberately empty in place of the base command, since a copy would be a second run record.
void AllCertificatesList::copyRow() {}

void AllCertificatesList::deleteRow()
{
    if (rowCount() == 0)
        return;
    // The base deleteRow returns nothing, so the row count tells whether the record went. From 1
    // to 0 the results are deleted too; if it stays at 1 they are kept.
    const int before = rowCount();
    BookList::deleteRow();
    // The record went: so do the results filed under it.
    if (rowCount() < before)
        deleteResultsCommand();
}

// ------------------------------------------------------------------ editor

AllCertificatesEditor::AllCertificatesEditor(const BookDescription &description, QWidget *parent)
    : BookEditor(description, parent)
{
    auto *group = new QGroupBox(mainPage);
    auto *v = new QVBoxLayout(group);
    thisMonth = new QRadioButton(QStringLiteral("Результат перерасчета записать в текущий месяц"), group);
    // The object names of the two buttons equal the columns that showRow reads and columnValue
    // supplies.
    thisMonth->setObjectName(QStringLiteral("SPRAVKIALL_TEKMONTH"));
    nextMonth = new QRadioButton(QStringLiteral("Результат перерасчета записать в следующий месяц"), group);
    nextMonth->setObjectName(QStringLiteral("SPRAVKIALL_NEXTMONTH"));
    v->addWidget(thisMonth);
    v->addWidget(nextMonth);
    fieldsLayout->addRow(group);
    // clicked is sent for a user's press but not for setChecked, so filling the buttons in showRow
    // or afterClear does not mark the record as changed.
    for (QRadioButton *b : {thisMonth, nextMonth})
        connect(b, &QRadioButton::clicked, this, [this] { markChanges(); });

    saveButton->setText(QStringLiteral("Записать и пересчитать"));
    deleteButton = new QPushButton(QStringLiteral("Удалить результаты перерасчета"), saveButton->parentWidget());
    deleteButton->setObjectName(QStringLiteral("sButtonDel"));
    // With autoDefault off, taking the focus does not make this button the one that Enter presses
    // in a dialog.
    deleteButton->setAutoDefault(false);
    if (auto *l = qobject_cast<QHBoxLayout *>(saveButton->parentWidget()->layout()))
        l->addWidget(deleteButton);
    connect(deleteButton, &QPushButton::clicked, this, &AllCertificatesEditor::deleteResults);

    // Prepares a result page and returns the empty panel the grid is embedded in. A null page
    // means a new tab; an existing one is retitled, and it must have no layout yet, because Qt
    // does not install a second one. The panel is a direct child of its page, which showResults
    // relies on to recognise the page.
    auto panelPage = [this](QWidget *page, const QString &caption, const char *pageName, const char *panelName) {
        if (!page) {
            page = new QWidget(pages);
            pages->addTab(page, caption);
        } else {
            pages->setTabText(pages->indexOf(page), caption);
        }
        page->setObjectName(QLatin1String(pageName));
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        auto *panel = new QWidget(page);
        panel->setObjectName(QLatin1String(panelName));
        l->addWidget(panel);
        return panel;
    };
    chargesPanel = panelPage(extraPage, QStringLiteral("Перерасчет начислений"), "TabSheet2", "PanelPerNach");
    benefitsPanel = panelPage(nullptr, QStringLiteral("Перерасчет льгот"), "TabSheet3", "PanelPerLg");
    // Connected after both panels exist, because showResults dereferences benefitsPanel and adding
    // tabs can itself change the current page.
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) { showResults(index); });
}

// Loads the result rows afresh at each call. Page 0 holds the record's fields and -1 means no
// page, so both return early; a page other than the benefits one shows charges.
void AllCertificatesEditor::showResults(int page)
{
    if (page < 1)
        return;
    const bool benefits = pages->widget(page) == benefitsPanel->parentWidget();
    GridWindow *g = AFormcxGrid();
    g->embedInto(benefits ? benefitsPanel : chargesPanel);
    // The prefix has to belong to the query opened next, since the column names and the footer sum
    // are built from it, such as NACHFULLPER_SUMMA.
    const QString p = benefits ? QStringLiteral("LGPOTERIFULLPER") : QStringLiteral("NACHFULLPER");
    g->openSql(benefits ? allCertificatesBenefitsSql() : allCertificatesChargesSql(), {kAllCertificatesKey});
    g->showColumns({{QStringLiteral("LS_NOMLS"), QStringLiteral("л.с.")},
                    {QStringLiteral("USLUGS_NAME"), QStringLiteral("услуга")},
                    {p + QStringLiteral("_NASKOLKONACH"), QStringLiteral("на сколько")},
                    {p + QStringLiteral("_TARIF"), QStringLiteral("тариф")},
                    {p + QStringLiteral("_SUMMA"), QStringLiteral("сумма")}});
    g->setFooterSum(p + QStringLiteral("_SUMMA"));
    g->show();
}

void AllCertificatesEditor::afterClear()
{
    BookEditor::afterClear();
    for (QRadioButton *b : {thisMonth, nextMonth}) {
        // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
        // lifted for the moment. Afterwards neither month is chosen, and columnValue gives 0 for
        // both.
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
}

void AllCertificatesEditor::showRow()
{
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    // A row holding 0 and 1 ends with nextMonth checked, as checking it clears the other through
    // exclusivity.
    thisMonth->setChecked(m_row.value(QStringLiteral("SPRAVKIALL_TEKMONTH")).toInt() == 1);
    nextMonth->setChecked(m_row.value(QStringLiteral("SPRAVKIALL_NEXTMONTH")).toInt() == 1);
}

// Supplies the columns that have no ordinary field. The month buttons give 1 and 0, 0 and 1, or 0
// and 0 when none is chosen; date and time come from the clock, so the record carries the moment
// of its last save rather than of its creation.
fb::Value AllCertificatesEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("SPRAVKIALL_TEKMONTH"))
        return thisMonth->isChecked() ? 1 : 0;
    if (column == QLatin1String("SPRAVKIALL_NEXTMONTH"))
        return nextMonth->isChecked() ? 1 : 0;
    if (column == QLatin1String("SPRAVKIALL_DATE"))
        return QDate::currentDate();
    if (column == QLatin1String("SPRAVKIALL_TIME"))
        return QTime::currentTime();
    return BookEditor::columnValue(column);
}

// The row is written before the run starts. An insert and an update both lead to the
// recalculation, which is how an existing record is run again.
void AllCertificatesEditor::writeRow(bool insert)
{
    BookEditor::writeRow(insert);
    // A refused write (a book row the record names was deleted) runs nothing.
    if (writeRefused() || !commands().recalc)
        return;
    // The record is written; the recalculation runs with it under the wait
    // window, which goes, with the cursor back, however the run ends.
    AllCertificatesCommands::Result result;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor restores the cursor on a thrown exception as well. It is declared before
        // the wait window, so the window is destroyed first and the cursor returns after it, both
        // ahead of the message below.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        ThreadWindow wait;
        wait.SetText(QStringLiteral("Внимание идет перерасчет. Пожалуйста подождите.."));
        wait.SetProgress(-1);
        try {
            wait.run([&] { result = commands().recalc(); });
        } catch (const ThreadWindowError &e) {
            // An error thrown out of the wait window takes the same path as a refusal returned by
            // the command.
            result = {false, e.text()};
        }
    }
    // This branch only reports the failure; it does not take back the row written above.
    if (!result.ok) {
        msg::show(QStringLiteral("Внимание"), result.text, msg::Icon::Warning, int(msg::Button::Ok), this);
        return;
    }
    msg::show(QStringLiteral("Орвета:Кверант"),
              QStringLiteral("Перерасчет завершен! Результаты можно узнать в закладках <Перерасчеты начислений>,"
                             "<Перерасчеты льгот>"),
              msg::Icon::Warning, int(msg::Button::Ok), this);
}

// Removes the results but leaves the run record in place, unlike deleteRow of the list, which
// removes both. Any answer other than Yes keeps them.
void AllCertificatesEditor::deleteResults()
{
    if (msg::show(QStringLiteral("Внимание"), QStringLiteral("Удалить результаты перерасчета?"), msg::Icon::Warning,
                  int(msg::Button::Yes) | int(msg::Button::No), this)
        != msg::Button::Yes)
        return;
    deleteResultsCommand();
    // A result page in view still holds the deleted rows, so its query is opened again.
    if (pages->currentIndex() > 0)
        showResults(pages->currentIndex());
}

// ------------------------------------------------------------------ book

BookDescription allCertificatesBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_SPRAVKIALL");
    d.caption = QStringLiteral("Перерасчет справок по домовым приборам учета");
    // S_DANET is joined twice under different aliases because each month flag needs its own
    // display name. The column list below refers to the resulting TEKMONTHDANET and
    // NEXTMONTHDANET.
    d.listQuery = QStringLiteral(" select T_SPRAVKIALL.*, D1.DANET_NAME as TEKMONTHDANET, D2.DANET_NAME as NEXTMONTHDANET "
                                 " from T_SPRAVKIALL "
                                 " left join S_DANET D1 on D1.DANET_ID = SPRAVKIALL_TEKMONTH "
                                 " left join S_DANET D2 on D2.DANET_ID = SPRAVKIALL_NEXTMONTH ");
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.columns = {{QStringLiteral("SPRAVKIALL_NPP"), QStringLiteral("Код")},
                 {QStringLiteral("SPRAVKIALL_DATE"), QStringLiteral("Дата")},
                 {QStringLiteral("SPRAVKIALL_TIME"), QStringLiteral("Время")},
                 {QStringLiteral("TEKMONTHDANET"), QStringLiteral("Записать в этот месяц")},
                 {QStringLiteral("NEXTMONTHDANET"), QStringLiteral("Записать в следующий месяц")}};
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new AllCertificatesList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new AllCertificatesEditor(desc, parent);
    };
    return d;
}

void registerAllCertificatesWindows()
{
    // The commands are looked up when they are used, so setAllCertificatesCommands may be called
    // before or after this registration.
    refbooks::registerBook(allCertificatesBook());
}

} // namespace housing
