// The rate recalculation's windows driven as a user would: "Рассчитать" with
// its refusal, the run window's "Продолжить перерасчет" over the program's
// gbak copies, the document's delete from the list with its footer; and the
// window of the recalculation of certificates by house meters: one record,
// no copy, its save running the recalculation, the results deleted with the
// record or by the editor's button, and the grid's footer sum.
#include "dbtest.h"
#include "testsupport.h"

#include "accounts/accountlist.h"
#include "billing/raterecalcwindows.h"
#include "housing/certificatesbymeters.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/reportlayoutcheck.h"
#include "program/registerall.h"
#include "refbooks/booklist.h"
#include "selections/reportaccounts.h"
#include "shell/appcontext.h"
#include "shell/numberedit.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <QRadioButton>

using namespace billing;

namespace {

// Stands in for the charge engine with arithmetic that can be checked by hand: an account's charge
// is its X_AREA value times the tariff of the rate named 'Содержание'. The join on X_AREA is an
// inner one, so an account without a row there gets no charge. The delete before the insert lets a
// range be charged again without doubling its rows. The second procedure just empties its range
// and grants nothing.
const QStringList &engineFixture()
{
    // The rate's name in the WHERE clause must match the name init() gives its T_STAVKI row; if
    // one changes alone, the insert selects no rows and the run has nothing to compare.
    static const QStringList ddl{
        "CREATE TABLE X_AREA (X_LS INTEGER, X_AREA NUMERIC(18,2))",
        "CREATE OR ALTER PROCEDURE RASHET_NACH_RANGE (LS_FROM INTEGER, LS_TO INTEGER) AS BEGIN "
        " DELETE FROM T_NACHFULL WHERE NACHFULL_NOMLS_ID BETWEEN :LS_FROM AND :LS_TO; "
        " INSERT INTO T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_NASKOLKONACH, NACHFULL_TARIF, "
        "  NACHFULL_SUMMA, NACHFULL_ZACHTONACH_ID, NACHFULL_DOLI_ID, NACHFULL_VIDNACH_ID, NACHFULL_USLUGS_ID) "
        " SELECT L.LS_NPP, 1, A.X_AREA, S.STAVKI_TARIF, A.X_AREA * S.STAVKI_TARIF, 1, 0, 0, 101 "
        " FROM T_LS L JOIN X_AREA A ON A.X_LS = L.LS_NPP CROSS JOIN T_STAVKI S "
        " WHERE S.STAVKI_NAME = 'Содержание' AND L.LS_NPP BETWEEN :LS_FROM AND :LS_TO; END",
        "CREATE OR ALTER PROCEDURE RASHET_LGOT_RANGE (LS_FROM INTEGER, LS_TO INTEGER) AS BEGIN "
        " DELETE FROM T_LGPOTERIFULL WHERE LGPOTERIFULL_NOMLS_ID BETWEEN :LS_FROM AND :LS_TO; END"};
    return ddl;
}

// Reads the results of rate documents as "NACHFULLPER_SHET|sum" lines. The filter on a positive
// document key leaves out rows such as those the house-meter test writes under
// NACHFULLPER_SPRAVKI_ID. Rows sharing one NACHFULLPER_SHET come in no fixed order, so compare the
// text only where one account is recalculated, and the count otherwise.
QStringList rows()
{
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral("select NACHFULLPER_SHET, NACHFULLPER_SUMMA from T_NACHFULLPER where NACHFULLPER_STAVKIPER_ID > 0 "
                            "order by NACHFULLPER_SHET"));
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(0).toString() + QLatin1Char('|') + q.field(1).toString();
    // Ends the read here, so that no transaction of this helper stays open on the shared
    // connection while the test goes on to run or delete something.
    q.transaction()->commit();
    return out;
}

} // namespace

namespace {
// Turns the layout faults into strings, so a comparison with an empty QStringList prints the first
// differing fault when it fails, where a bare count would not tell what is wrong.
QStringList layoutFaults(const report::PreparedReport &r)
{
    QStringList out;
    for (const report::LayoutFault &f : report::checkPrepared(r))
        out << f.toString();
    return out;
}
} // namespace

// Drives the registered windows against a fresh temporary database for each test. init() builds
// the database and one document with its rate and account; a test then clicks through the windows
// and checks both the messages, caught by msg::Script, and the rows left in the tables. Windows
// are fetched by name from the registry, so a test must set an editor's EditNpp, EditMode and
// caption itself before showing it. cleanup() hides what is still open and drops the database.
class TestRateRecalcWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> set;
    // Keys of the document and the rate inserted by init(). They belong to the current test's
    // database and are assigned anew for the next one.
    int m_doc = 0;
    int m_rate = 0;

private slots:
    // Runs once, before the first init(): windows::instanceAs() in the tests looks windows up by
    // name and needs them registered.
    void initTestCase() { program::registerAllWindows(); }
    void init()
    {
        // The shared context is detached from the previous database before a new set is made and
        // opened, and its fields are then set again, so that a test does not depend on what an
        // earlier one left in them.
        AppContext &a = app();
        a.closeConnections();
        set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(set->isValid());
        testsupport::openAppOn(*set);
        a.connection = {};
        a.DbFolder = set->folder();
        // The month is counted from zero here, while the archive name checked below, 22008.gdb,
        // uses 2 for the same month. The document's dates fall in this period, so its run has a
        // single month row.
        a.CurrentPeriodMonth = 1; // February 2008, the set's period
        a.CurrentPeriodYear = 2008;
        a.CurrentUserId = 3;
        a.ArchiveMode = false;
        a.AdminSetupMode = false;
        // The fixture's DDL goes in before any data: X_AREA is filled a few lines below, and the
        // procedures must exist by the time a test starts a run.
        for (const QString &s : engineFixture())
            fb::executeDdl(a.IBDatabase1, s);
        // The old tariff is 20. The tests' rate lines give 26 for the same rate, so a result is
        // the difference between charging at 20 and at 26.
        m_rate = int(testsupport::scalar(
            QStringLiteral("insert into T_STAVKI (STAVKI_NAME, STAVKI_TARIF) values ('Содержание', 20) returning STAVKI_NPP")));
        // Account "1" has area 10 and is given no house. It takes part in every run of this class,
        // which is why it turns up in the counts and lists of tests that add accounts of their
        // own.
        const int account = int(testsupport::scalar(QStringLiteral("insert into T_LS (LS_NOMLS) values ('1') returning LS_NPP")));
        testsupport::run(QStringLiteral("insert into X_AREA values (?, 10)"), {account});
        // The document starts without rate lines, which the first test relies on for the refusal.
        // It covers 15 of February's 29 days, so full-month charges are scaled by 15/29.
        m_doc = int(testsupport::scalar(QStringLiteral(
            "insert into T_STAVKIPER (STAVKIPER_STAVKIPER, STAVKIPER_DATBEG, STAVKIPER_DATEND, STAVKIPER_OTBOR_ID) "
            "values ('Тариф', '2008-02-01', '2008-02-15', -1) returning STAVKIPER_NPP")));
    }
    void cleanup()
    {
        // hide() sends no close event, so a window left open by a failed test goes away without a
        // chance to ask about unsaved changes, which would block the tests that follow.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->hide();
        // Connections are closed before the set is destroyed, since its database files are still
        // in use until then.
        app().closeConnections();
        set.reset();
    }

    // Follows one document from refusal to deletion. The steps build on one another: the line
    // inserted after the refusal makes the run possible, the run's two rows give the list its
    // total, and the deletion must then leave the tables empty.
    void calculateRefusesADocumentWithoutRateLinesThenRunsThroughTheWindow()
    {
        auto *list = windows::instanceAs<RateDocumentList>(QString::fromLatin1(kRateDocumentList));
        QVERIFY(list);
        auto *editor = qobject_cast<RateDocumentEditor *>(list->editor());
        QVERIFY(editor);
        editor->EditNpp = m_doc;
        editor->EditMode = true;
        editor->CallerCaption = QStringLiteral("Перерасчет ставок");
        editor->show();
        {
            // A Script lives as long as its block, and the blocks keep the stages apart: texts()
            // is compared with the complete list of messages, so one left from an earlier stage
            // would fail the comparison.
            msg::Script script;
            editor->calculateButton->click();
            QCOMPARE(script.texts(), QStringList{noRateLinesRefusal()});
            QCOMPARE(script.shown().first().caption, QStringLiteral("Орвета:Кверант"));
        }
        // The line is written straight to the table, past the open editor. The second click on the
        // button must therefore take its lines from the database and not from what the editor held
        // when it was shown.
        testsupport::run(QStringLiteral("insert into T_STAVKIPER_STAVKI (STAVKIPER_STAVKI_STAVKIPER_ID, "
                                        "STAVKIPER_STAVKI_STAVKI_ID, STAVKIPER_STAVKI_TARIF) values (?, ?, 26)"),
                         {m_doc, m_rate});
        editor->calculateButton->click();
        // The lookup returns the very window that the click has opened, so it can be checked for
        // visibility and used without a handle from the editor.
        auto *run = windows::instanceAs<RateRunWindow>(QString::fromLatin1(kRateRunWindow));
        QVERIFY(run && run->isVisible());
        QVERIFY(run->monthList());
        QCOMPARE(run->monthList()->rowCount(), 1);
        // The month rows' register print as the reader sees it: no heading cut.
        QCOMPARE(layoutFaults(*run->monthList()->prepareRegister()), QStringList());
        QVERIFY(!run->printButton->isEnabled());
        {
            msg::Script script;
            run->continueButton->click();
            QCOMPARE(script.texts(), QStringList{rateRunDoneText()});
        }
        QVERIFY(!run->isVisible());
        // February 2008 days 1..15 of 29: 200.00 and 260.00.
        QCOMPARE(rows(), (QStringList{QStringLiteral("0|-103.45"), QStringLiteral("1|134.48")}));
        // The run must leave the main database connected: the list and the queries below go on
        // using it.
        QVERIFY(app().IBDatabase1.isOpen());
        // The run's copies and folder are gone; no archive name was written.
        QVERIFY(!QFile::exists(QDir(app().DbFolder).filePath(QStringLiteral("22008.gdb"))));
        editor->CloseWithoutAsking = true;
        editor->close();

        // The list sums the results; deleting the document takes them.
        list->show();
        list->reopen();
        // The footer adds both rows with their signs. A full month is 10 × 20 = 200.00 and 10 × 26
        // = 260.00; 15/29 of these are 103.45 taken back and 134.48 charged, and 134.48 − 103.45 =
        // 31.03, or 3103 kopecks.
        QCOMPARE(list->chargesTotal(), Decimal::kopecks(3103));
        // Its register print: every heading whole, and the footer's sums under
        // their columns.
        const auto printed = list->prepareRegister();
        QCOMPARE(layoutFaults(*printed), QStringList());
        const QStringList totals = printed->textsOfBand(QStringLiteral("ReportSummary1"));
        QVERIFY2(totals.contains(QStringLiteral("Итого")) && totals.contains(QStringLiteral("31,03")),
                 qPrintable(totals.join(QLatin1Char('|'))));
        {
            msg::Script script;
            // The answer is given before deleteRow() is called, because the confirmation is asked
            // inside that call.
            script.answer(msg::Button::Yes);
            list->deleteRow();
        }
        QCOMPARE(list->rowCount(), 0);
        QVERIFY(rows().isEmpty());
        // Only the document's row was deleted in the list; the lines and calculation rows hanging
        // on it must go as well, or they would stay behind with a key that leads nowhere.
        QCOMPARE(testsupport::scalar(QStringLiteral("select count(*) from T_STAVKIPER_STAVKI")), 0);
        QCOMPARE(testsupport::scalar(QStringLiteral("select count(*) from T_STAVKIPER_RASHET")), 0);
        list->hide();
    }

    // A new rate line shows its tariff at 0, as it starts, before anything is
    // typed: closed untouched it asks nothing; saved untouched (F12) it is
    // written with that 0 and the keys at -1, without a word, for no field of
    // the line is required.
    void aNewRateLineShowsItsTariffAtZero()
    {
        auto *lines = windows::instanceAs<refbooks::BookList>(QString::fromLatin1(kRateLinesList));
        QVERIFY(lines);
        auto *editor = qobject_cast<RateLineEditor *>(lines->editor());
        QVERIFY(editor);
        // Sets the editor up as a list would for a new record: key -1 means there is no row yet,
        // and ParentKey ties the line to the document. It is called twice, so that the save starts
        // from a fresh line and not from the one just closed.
        auto openNew = [&] {
            editor->EditNpp = -1;
            editor->EditMode = true;
            editor->ParentKey = m_doc;
            editor->CallerCaption = QStringLiteral("Ставка для перерасчета");
            editor->show();
        };
        // One Script covers both showings, so the second empty comparison proves silence from the
        // first opening through to the save.
        msg::Script script;
        openNew();
        auto *tariff = editor->findChild<NumberEdit *>(QStringLiteral("STAVKIPER_STAVKI_TARIF"));
        QVERIFY(tariff);
        QCOMPARE(tariff->text(), QStringLiteral("0,0000"));
        // CloseWithoutAsking is left alone on purpose: with it set, the test could not tell an
        // untouched line from one whose question was suppressed.
        editor->closeButton->click();
        QVERIFY(!editor->isVisible());
        QCOMPARE(script.texts(), QStringList());

        openNew();
        // The key press is sent to the focused widget, as from a real keyboard, so there must be
        // one; F12 then has to reach the editor's save from inside a field.
        QVERIFY(editor->focusWidget());
        QTest::keyClick(editor->focusWidget(), Qt::Key_F12);
        QVERIFY(!editor->isVisible());
        QCOMPARE(script.texts(), QStringList());
        // The field shows the tariff with a comma, while the dump gives the stored value with a
        // point and the column's four decimals.
        QCOMPARE(testsupport::dump(QStringLiteral("select STAVKIPER_STAVKI_STAVKIPER_ID, STAVKIPER_STAVKI_STAVKI_ID, "
                                                  "STAVKIPER_STAVKI_TARIF, STAVKIPER_STAVKI_ADRES_ID, "
                                                  "STAVKIPER_STAVKI_NOMLSN_ID, STAVKIPER_STAVKI_NOMLSK_ID "
                                                  "from T_STAVKIPER_STAVKI")),
                 QStringList{QStringLiteral("%1|-1|0.0000|-1|-1|-1").arg(m_doc)});
    }

    // The rate line's first and last accounts are chosen in the account
    // chooser kept to the line's house: its house list is disabled and it
    // lists that house's accounts only; with no house chosen it lists none.
    // The saved line holds the house and an account of that house.
    // A line names Садовая 5 and its flats 1-3; the run recalculates every
    // account of its list all the same, so before it runs the user is told
    // which accounts lie outside ("Отмена" stops it, nothing written), and
    // the list of lines shows the house and range beside the rate.
    void theRunNamesTheAccountsOutsideALinesHouseAndRange()
    {
        const int street = int(testsupport::scalar(
            QStringLiteral("insert into S_STREET (STREET_NAME) values ('Садовая') returning STREET_NPP")));
        auto house = [&](int number) {
            return int(testsupport::scalar(
                QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA) values (?, ?) returning ADRES_NPP"),
                {street, number}));
        };
        const int garden = house(5), wood = house(3);
        // Adds the account together with its area of 10. Without the X_AREA row the fixture would
        // charge it nothing, and the row count at the end of the test would fall short.
        auto account = [&](const char *number, int inHouse, int flat) {
            const int key = int(testsupport::scalar(
                QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (?, ?, ?) returning LS_NPP"),
                {QString::fromLatin1(number), inHouse, flat}));
            testsupport::run(QStringLiteral("insert into X_AREA values (?, 10)"), {key});
            return key;
        };
        const int first = account("1001", garden, 1);
        account("1002", garden, 2);
        const int last = account("1003", garden, 3);
        account("1004", garden, 4);
        account("2001", wood, 1);
        // The range is stored as account keys (LS_NPP), not as the numbers 1001 and 1003 that the
        // list shows.
        testsupport::run(QStringLiteral("insert into T_STAVKIPER_STAVKI (STAVKIPER_STAVKI_STAVKIPER_ID, "
                                        "STAVKIPER_STAVKI_STAVKI_ID, STAVKIPER_STAVKI_TARIF, STAVKIPER_STAVKI_ADRES_ID, "
                                        "STAVKIPER_STAVKI_NOMLSN_ID, STAVKIPER_STAVKI_NOMLSK_ID) values (?, ?, 26, ?, ?, ?)"),
                         {m_doc, m_rate, garden, first, last});

        auto *list = windows::instanceAs<RateDocumentList>(QString::fromLatin1(kRateDocumentList));
        auto *editor = qobject_cast<RateDocumentEditor *>(list->editor());
        QVERIFY(editor);
        editor->EditNpp = m_doc;
        editor->EditMode = true;
        editor->CallerCaption = QStringLiteral("Перерасчет ставок");
        editor->show();
        // The list of lines sits on a page of the editor and shows up once that page is current,
        // possibly a little later, hence the waiting check below.
        editor->pages->setCurrentWidget(editor->ratesPanel->parentWidget());
        auto *lines = windows::instanceAs<refbooks::BookList>(QString::fromLatin1(kRateLinesList));
        QTRY_VERIFY(lines->isVisible());
        QCOMPARE(lines->rowCount(), 1);
        const QStringList shown = lines->prepareRegister()->textsOfBand(QStringLiteral("MasterData1"));
        for (const char *t : {"Садовая", "5", "1001", "1003"})
            QVERIFY2(shown.contains(QString::fromUtf8(t)), qPrintable(shown.join(QLatin1Char('|'))));

        editor->calculateButton->click();
        auto *run = windows::instanceAs<RateRunWindow>(QString::fromLatin1(kRateRunWindow));
        QVERIFY(run && run->isVisible());
        // The expected question is built with the program's own functions, so comparing it with
        // the window's text would pass even if both named the wrong accounts. The literal check
        // after it pins the list: 1 has no house, 1004 lies past the range's end, 2001 is in the
        // other house, and 1001 to 1003 are absent because the line covers them.
        const QString question = outsideRateLinesQuestion(rateRunAccountsOutsideLines(app().IBDatabase1, m_doc, 3));
        QVERIFY2(question.contains(QStringLiteral(": 1, 1004, 2001.")), qPrintable(question));
        {
            msg::Script script;
            script.answer(msg::Button::Cancel);
            run->continueButton->click();
            QCOMPARE(script.texts(), QStringList{question});
        }
        // Cancelling must come before the first write, and it must leave the run window usable:
        // the same button is clicked again below.
        QVERIFY(rows().isEmpty());
        {
            msg::Script script;
            script.answer(msg::Button::Ok);
            run->continueButton->click();
            QCOMPARE(script.texts(), (QStringList{question, rateRunDoneText()}));
        }
        // Every account of the list, inside the line's range or not.
        QCOMPARE(rows().size(), 12);
        editor->CloseWithoutAsking = true;
        editor->close();
    }

    // Opens the account chooser twice from the same field, first with no house and then with house
    // 2, and saves the line. House 1 has one account and house 2 has two, so a chooser that
    // ignored the house would show a different list.
    void aRateLinesAccountsComeFromItsHouseOnly()
    {
        const int street = int(testsupport::scalar(
            QStringLiteral("insert into S_STREET (STREET_NAME) values ('Лесная') returning STREET_NPP")));
        auto house = [&](int number) {
            return int(testsupport::scalar(
                QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA) values (?, ?) returning ADRES_NPP"),
                {street, number}));
        };
        const int first = house(1), second = house(2);
        auto account = [&](const char *number, int inHouse) {
            return int(testsupport::scalar(
                QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID) values (?, ?) returning LS_NPP"),
                {QString::fromLatin1(number), inHouse}));
        };
        account("101", first);
        const int own = account("201", second);
        account("202", second);

        auto *lines = windows::instanceAs<refbooks::BookList>(QString::fromLatin1(kRateLinesList));
        QVERIFY(lines);
        auto *editor = qobject_cast<RateLineEditor *>(lines->editor());
        QVERIFY(editor);
        editor->EditNpp = -1;
        editor->EditMode = true;
        editor->ParentKey = m_doc;
        editor->CallerCaption = QStringLiteral("Ставка для перерасчета");
        editor->show();

        // What the chooser shows: its house list's state and text, and the
        // houses of the accounts it lists.
        struct Shown {
            // Starts as true so that a chooser that never opened fails the test: the checks expect
            // false, which can only come from the handler.
            bool houseListEnabled = true;
            QString house;
            QList<int> houses;
        };
        // The handler is registered before the click, because clickButton() does not return until
        // the modal chooser is closed. It refers to this lambda's own arguments, so it has to run
        // within that call. A QVERIFY failing inside it leaves just the handler, and the checks
        // after the call still run.
        auto chooseIn = [&](LookupEdit *field, const QString &number, Shown &shown) {
            testsupport::onNextModal([&](QWidget *w) {
                auto *chooser = qobject_cast<accounts::AccountList *>(w);
                QVERIFY(chooser);
                shown.houseListEnabled = chooser->houseBox()->isEnabled();
                shown.house = chooser->houseBox()->currentText();
                // One entry per listed account, repeats kept, so the result shows both which
                // houses are listed and how many accounts.
                for (int r = 0; r < chooser->model()->rowCount(); ++r)
                    shown.houses << int(chooser->model()->value(r, QStringLiteral("LS_ADRES_ID")).toInt());
                if (number.isEmpty())
                    return; // nothing to choose: closed
                const int row = chooser->model()->findRow(QStringLiteral("LS_NOMLS"), number);
                QVERIFY(row >= 0);
                // The row found in the chooser's data model is used as a row of the grid's model,
                // which holds as long as the two keep the same order.
                chooser->grid()->setCurrentIndex(chooser->grid()->model()->index(row, 1));
                chooser->chooseAccount(); // its "выбрать"
            });
            field->clickButton();
        };

        // No house yet: the chooser lists no house's accounts (house -1) and
        // offers no other house.
        Shown none;
        chooseIn(editor->firstName, QString(), none);
        QVERIFY(!none.houseListEnabled);
        // Asks that neither house's accounts appear, not that the list is empty. With nothing
        // chosen, the key must stay at -1.
        QVERIFY(!none.houses.contains(first) && !none.houses.contains(second));
        QCOMPARE(editor->firstKey->value(), -1);

        // The house is put directly into the key and name fields, without a house chooser. The
        // account chooser must pick it up from there when it is opened next.
        editor->houseKey->setValue(second);
        editor->houseName->setText(QStringLiteral("ул Лесная д.2"));
        Shown kept;
        chooseIn(editor->firstName, QStringLiteral("201"), kept);
        QVERIFY(!kept.houseListEnabled);
        QVERIFY2(kept.house.endsWith(QStringLiteral(" д.2")), qPrintable(kept.house));
        // Accounts 201 and 202 both lie in house 2, so its key comes twice and that of house 1 not
        // at all.
        QCOMPARE(kept.houses, (QList<int>{second, second}));
        QCOMPARE(editor->firstKey->value(), own);
        QCOMPARE(editor->firstName->text(), QStringLiteral("201"));

        editor->saveButton->click();
        // The join brings in the house of the chosen account itself; the first and third columns
        // must be equal, which shows that the line's house and its account agree.
        QCOMPARE(testsupport::dump(QStringLiteral("select STAVKIPER_STAVKI_ADRES_ID, STAVKIPER_STAVKI_NOMLSN_ID, "
                                                  "LS_ADRES_ID from T_STAVKIPER_STAVKI "
                                                  "join T_LS on LS_NPP = STAVKIPER_STAVKI_NOMLSN_ID")),
                 QStringList{QStringLiteral("%1|%2|%1").arg(second).arg(own)});
        // The lock lasts one showing: the chooser opened from the menu offers
        // every house again.
        auto *chooser = windows::instanceAs<accounts::AccountList>(QStringLiteral("A_T_LS"));
        testsupport::onNextModal([](QWidget *w) {
            QVERIFY(qobject_cast<accounts::AccountList *>(w)->houseBox()->isEnabled());
        });
        windows::showModal(chooser);
        editor->CloseWithoutAsking = true;
        editor->close();
    }

    void theRecalculationByHouseMetersKeepsOneRecordAndItsResults()
    {
        int recalcs = 0, deletes = 0;
        // The commands are shared by the whole program and the replacements refer to this test's
        // local counters, so the saved ones are put back at the end.
        const housing::AllCertificatesCommands saved = housing::allCertificatesCommands();
        housing::setAllCertificatesCommands(
            {[&] {
                 ++recalcs;
                 // Two rows of opposite sign under the key -99, the same key the deletion below
                 // uses: 12.50 − 2.25 = 10.25, the 1025 kopecks expected in the footer.
                 testsupport::run(QStringLiteral("insert into T_NACHFULLPER (NACHFULLPER_SPRAVKI_ID, NACHFULLPER_SUMMA) "
                                                 "values (-99, 12.50)"));
                 testsupport::run(QStringLiteral("insert into T_NACHFULLPER (NACHFULLPER_SPRAVKI_ID, NACHFULLPER_SUMMA) "
                                                 "values (-99, -2.25)"));
                 return housing::AllCertificatesCommands::Result{true, QString()};
             },
             [&] {
                 ++deletes;
                 testsupport::run(QStringLiteral("delete from T_NACHFULLPER where NACHFULLPER_SPRAVKI_ID = -99"));
             }});
        auto *list = windows::instanceAs<housing::AllCertificatesList>(QString::fromLatin1(housing::kAllCertificatesList));
        QVERIFY(list);
        list->show();
        auto *editor = qobject_cast<housing::AllCertificatesEditor *>(list->editor());
        QVERIFY(editor);

        // "новый" on the empty list opens the editor; its save runs the recalculation.
        testsupport::onNextModal([&](QWidget *) {
            editor->nextMonth->setChecked(true);
            msg::Script script;
            editor->saveButton->click();
            QCOMPARE(recalcs, 1);
            // Just the beginning of the message is fixed; whatever follows it is left open.
            QVERIFY(script.texts().join(QString()).startsWith(QStringLiteral("Перерасчет завершен!")));
            // The results are on the second page, and AFormcxGrid() is asked for the grid after
            // switching to it. The editor is still open after the save, so the footer can be read
            // here and again after the deletion.
            editor->pages->setCurrentIndex(1);
            GridWindow *g = AFormcxGrid();
            QCOMPARE(g->footerSum(), Decimal::kopecks(1025));
            QVERIFY(g->footer->isVisible());
            {
                msg::Script ask;
                ask.answer(msg::Button::Yes);
                editor->deleteButton->click();
                QCOMPARE(ask.texts(), QStringList{QStringLiteral("Удалить результаты перерасчета?")});
            }
            QCOMPARE(deletes, 1);
            QCOMPARE(g->footerSum(), Decimal::kopecks(0));
            editor->pages->setCurrentIndex(0);
            editor->CloseWithoutAsking = true;
        });
        list->newAction->trigger();
        // The list is read again after the editor has closed, so that the count comes from the
        // saved record.
        list->reopen();
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(testsupport::scalar(QStringLiteral("select SPRAVKIALL_NEXTMONTH from T_SPRAVKIALL")), 1);
        QCOMPARE(testsupport::text(QStringLiteral("select SPRAVKIALL_DATE from T_SPRAVKIALL")),
                 QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));

        // A second "новый" and any "копировать" open nothing.
        bool opened = false;
        testsupport::onNextModal([&](QWidget *) { opened = true; });
        list->newAction->trigger();
        list->copyAction->trigger();
        // Lets events run for a moment, so that a window opened with a delay would still be
        // noticed before the check.
        QTest::qWait(50);
        QVERIFY(!opened);
        QCOMPARE(list->rowCount(), 1);

        // Deleting the record deletes the results too.
        {
            msg::Script script;
            script.answer(msg::Button::Yes);
            list->deleteRow();
        }
        QCOMPARE(list->rowCount(), 0);
        // The second call comes from deleting the record, although the editor's button had already
        // emptied the results: the list does not skip it when nothing is left to delete.
        QCOMPARE(deletes, 2);
        list->hide();
        housing::setAllCertificatesCommands(saved);
    }
};

// The windows need a QApplication that exists before the first widget. The test object is created
// after it and so is destroyed first, taking its remaining members with it while the application
// still stands.
int main(int argc, char **argv)
{
    QApplication qa(argc, argv);
    TestRateRecalcWindows tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_raterecalcwindows.moc"
