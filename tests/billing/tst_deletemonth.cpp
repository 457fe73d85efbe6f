// "Удалить месяц" and "Удалить данные таблиц": the period choice, the
// questions that name what goes, the archive refusal, what stays, and the
// boxes that start off and keep their state.
#include "billing/deletemonth.h"
#include "billing/recalclock.h"
#include "dbtest.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/connection.h"
#include "shell/windowregistry.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

using testsupport::run;
using testsupport::scalar;

// Drives the month deletion and the table clearing end to end: a test puts rows into a fresh
// database set, queues the handling of the modal dialog and the answers to the questions, runs the
// command, then counts the rows left. The helpers that deal with periods and amounts due go
// through nach(), while count() and fillTables() use the default connection of the test support.
// Months are zero based throughout, so (11, 2015) is December 2015 and (0, 2016) is January 2016.
class TestDeleteMonth : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;

    fb::Database &nach() { return app().IBDatabaseNach; }
    // The name is stored beside the month and year, and nothing here checks that they agree; the
    // tests compare dialog and question texts with this name.
    void period(int month0, int year, const QString &name)
    {
        run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (?, ?, ?)"),
            {name, month0, year}, &nach());
    }
    // Leaves the sum unset, since the tests look at whether the row exists and not at its amount.
    void due(int account, int month0, int year)
    {
        run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR) "
                           "values (?, ?, ?)"),
            {account, month0, year}, &nach());
    }
    qint64 dueRows(int month0, int year)
    {
        return scalar(QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_SETTINGS_MONTH = ? and "
                                     "KOPLATE_SETTINGS_YEAR = ?"),
                      {month0, year}, &nach());
    }
    qint64 periodRows(int month0, int year)
    {
        return scalar(QStringLiteral("select count(*) from T_PERIODS where PERIODS_MONTH = ? and PERIODS_YEAR = ?"),
                      {month0, year}, &nach());
    }
    // A table name cannot be a bound parameter, so it is joined into the statement; pass plain
    // literals or names from the lists in this class.
    qint64 count(const char *table) { return scalar(QStringLiteral("select count(*) from ") + QLatin1String(table)); }
    // Picks a period in the dialog that N24 shows (or only reads it).
    void onPeriodDialog(int pick, bool accept, QString *shownText = nullptr)
    {
        // Must be armed before the command that opens the dialog, because the modal call does not
        // return until the dialog is closed. The lambda copies the shownText pointer, so the
        // string behind it has to outlive that command.
        testsupport::onNextModal([=](QWidget *w) {
            auto *d = qobject_cast<billing::PeriodChoiceDialog *>(w);
            QVERIFY(d);
            // Read before the index changes, so the caller gets the period the dialog itself had
            // selected.
            if (shownText)
                *shownText = d->periodCombo->currentText();
            // A pick of -1 leaves the dialog's own selection alone; otherwise the number is the
            // row in the combo box, counted from 0.
            if (pick >= 0)
                d->periodCombo->setCurrentIndex(pick);
            (accept ? d->okButton : d->cancelButton)->click();
        });
    }
    billing::DeleteTablesDialog *tablesDialog()
    {
        return windows::instanceAs<billing::DeleteTablesDialog>(QStringLiteral("ADeleteNach"));
    }
    QCheckBox *box(const char *name)
    {
        // The lookup is by object name and yields null when no box has it, so the literal must
        // match the name exactly, including case.
        return tablesDialog()->findChild<QCheckBox *>(QLatin1String(name));
    }
    // Fills the balance and charge tables the boxes below empty.
    void fillTables()
    {
        // One row per table makes the later counts easy to read: 1 means untouched, 0 means
        // emptied.
        run(QStringLiteral("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_SUMMA) values (1, 10)"));
        run(QStringLiteral("insert into T_SALDO_OUT (SALDO_OUT_NOMLS_ID, SALDO_OUT_SUMMA) values (1, 10)"));
        run(QStringLiteral("insert into T_NACHFULL (NACHFULL_NOMLS_ID) values (1)"));
        run(QStringLiteral("insert into T_LG_SALDO_OUT (LG_SALDO_OUT_NOMLS_ID) values (1)"));
    }

private slots:
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        // Lives to the end of init(), so messages raised while connecting go to the script and do
        // not wait for a user.
        msg::Script quiet;
        QCOMPARE(connection::connectPath(m_set->mainPath()), connection::Outcome::Connected);
        // Makes January 2016 the open period, which the period dialog is expected to preselect.
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 0, GLOBAL_SETTINGS_YEAR = 2016, "
                           "GLOBAL_SETTINGS_NAME = 'Январь 2016'"));
        app().ArchiveMode = false;
        // Administrator's mode is on for all tests, so the refusal in archiveRefuses() comes from
        // the archive flag and not from missing rights.
        app().AdminSetupMode = true;
        billing::registerDeleteAndCarry();
    }
    void cleanup()
    {
        // The windows go first, while the connections are still open; the connections are closed
        // before the database set they point to is destroyed. The flags are reset because app()
        // outlives the single test.
        for (const QString &n : windows::registeredNames())
            windows::unregister(n);
        app().ArchiveMode = false;
        app().AdminSetupMode = false;
        app().closeConnections();
        m_set.reset();
    }

    void deletesTheChosenMonthOnly()
    {
        period(10, 2015, QStringLiteral("Ноябрь 2015"));
        period(11, 2015, QStringLiteral("Декабрь 2015"));
        period(0, 2016, QStringLiteral("Январь 2016"));
        // Two accounts in both months: the deletion has to take both December rows and leave both
        // January ones, hence the expected 0 and 2.
        for (int a : {1, 2}) {
            due(a, 11, 2015);
            due(a, 0, 2016);
        }
        run(QStringLiteral("insert into T_KOPLATEOPLAT (KOPLATEOPLAT_NOMLS_ID, KOPLATEOPLAT_SETTINGS_MONTH, "
                           "KOPLATEOPLAT_SETTINGS_YEAR) values (1, 11, 2015)"),
            {}, &nach());
        QString preselected;
        // Row 1 is December 2015, with the periods listed as November, December, January. Picking
        // a month other than the preselected January shows that the choice decides what is
        // deleted, not the open period.
        onPeriodDialog(1, true, &preselected);
        msg::Script script;
        script.answer(msg::Button::Yes);
        billing::N24Click();

        // The dialog opened on the open period.
        QCOMPARE(preselected, QStringLiteral("Январь 2016"));
        // Checked before shown()[0] is read: a failed QCOMPARE leaves the test, so the index is
        // never out of range.
        QCOMPARE(script.shown().size(), 1);
        QVERIFY2(script.shown()[0].text.contains(QStringLiteral("Удалить месяц Декабрь 2015?")),
                 qPrintable(script.shown()[0].text));
        QCOMPARE(script.shown()[0].caption, QStringLiteral("ВНИМАНИЕ"));
        QCOMPARE(dueRows(11, 2015), qint64(0));
        QCOMPARE(periodRows(11, 2015), qint64(0));
        QCOMPARE(dueRows(0, 2016), qint64(2));
        QCOMPARE(periodRows(0, 2016), qint64(1));
        QCOMPARE(periodRows(10, 2015), qint64(1));
        // The payments that made up the amounts due stay.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_KOPLATEOPLAT"), {}, &nach()), qint64(1));
    }

    // Another user's recalculation holds the lock: the month is not deleted
    // under it, and the message names who holds it.
    void refusedWhileARecalculationRuns()
    {
        period(10, 2015, QStringLiteral("Ноябрь 2015"));
        period(11, 2015, QStringLiteral("Декабрь 2015"));
        period(0, 2016, QStringLiteral("Январь 2016"));
        due(1, 11, 2015);
        {
            // A second connection to the same main database file stands for the other user's
            // program.
            fb::Database other(m_set->mainPath());
            other.setParams(testsupport::anotherProgram());
            other.open();
            app().UserFio = QStringLiteral("Петрова А.А.");
            // The lock is taken under the first name and the current user is changed afterwards,
            // so the message can name the first user only if the lock kept its holder. At the end
            // of the block the lock is destroyed before the connection it uses, being declared
            // later.
            billing::RecalcLock held(other, QStringLiteral("Пересчитать начисления всех л.с"));
            app().UserFio = QStringLiteral("Иванов И.И.");
            onPeriodDialog(1, true);
            msg::Script script;
            script.answer(msg::Button::Yes);
            billing::N24Click();
            // Two messages: the question at index 0, answered Yes, then the refusal at index 1.
            // The lock is thus reported after the confirmation.
            QCOMPARE(script.shown().size(), 2);
            QVERIFY2(script.shown()[1].text.startsWith(
                         QStringLiteral("Пересчет начислений сейчас выполняет пользователь Петрова А.А.")),
                     qPrintable(script.shown()[1].text));
            QCOMPARE(dueRows(11, 2015), qint64(1));
            QCOMPARE(periodRows(11, 2015), qint64(1));
        }
        // Given up, the same command goes through.
        onPeriodDialog(1, true);
        msg::Script script;
        script.answer(msg::Button::Yes);
        billing::N24Click();
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(dueRows(11, 2015), qint64(0));
        // The successful run must leave no lock behind, or the next recalculation would be
        // refused.
        QCOMPARE(billing::RecalcLock::state(app().IBDatabase1), billing::RecalcLock::State::Free);
    }

    void cancelOrNoDeletesNothing_data()
    {
        QTest::addColumn<bool>("acceptPeriod");
        QTest::newRow("period dialog cancelled") << false;
        QTest::newRow("question answered No") << true;
    }
    void cancelOrNoDeletesNothing()
    {
        QFETCH(bool, acceptPeriod);
        period(0, 2016, QStringLiteral("Январь 2016"));
        due(1, 0, 2016);
        // Keeps the preselected period, here the one row there is. With the dialog cancelled no
        // question follows and the queued No stays unused, hence 0 messages against 1.
        onPeriodDialog(-1, acceptPeriod);
        msg::Script script;
        script.answer(msg::Button::No);
        billing::N24Click();
        QCOMPARE(script.shown().size(), acceptPeriod ? 1 : 0);
        QCOMPARE(dueRows(0, 2016), qint64(1));
        QCOMPARE(periodRows(0, 2016), qint64(1));
    }

    void noPeriodsNoResult()
    {
        msg::Script script;
        // No dialog handler is armed: the error message is expected in place of the period dialog.
        billing::N24Click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Нет ни одного периода!")});
        QCOMPARE(script.shown()[0].caption, QStringLiteral("Орвета:Кверант"));
        QCOMPARE(script.shown()[0].icon, msg::Icon::Error);
        auto *d = windows::instanceAs<billing::PeriodChoiceDialog>(QStringLiteral("ASvodKoplateVibor"));
        // Accepted stays 0, so the dialog's result does not read as a choice that was made.
        QCOMPARE(d->Accepted, 0);
    }

    // The charges database is the open month's whatever main database is
    // open: an archive refuses even in the administrator's mode.
    void archiveRefuses()
    {
        period(0, 2016, QStringLiteral("Январь 2016"));
        due(1, 0, 2016);
        fillTables();
        app().ArchiveMode = true;
        {
            msg::Script script;
            // Neither a dialog handler nor an answer is queued, so the refusal has to come before
            // the period choice and before the question. A script of its own in each block keeps
            // the two message lists apart.
            billing::N24Click();
            QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
            QCOMPARE(dueRows(0, 2016), qint64(1));
        }
        {
            msg::Script script;
            box("CH_A_T_SALDO_IN")->setChecked(true);
            // ok() is called directly on the dialog without opening it, so no modal loop has to be
            // handled.
            tablesDialog()->ok();
            QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
            QCOMPARE(count("T_SALDO_IN"), qint64(1));
        }
    }

    void boxesStartOffAndKeepTheirState()
    {
        billing::DeleteTablesDialog *d = tablesDialog();
        QCOMPARE(d->windowTitle(), QStringLiteral("Удалить данные таблиц"));
        QCOMPARE(d->tableBoxes.size(), 15);
        // Box i and entry i of clearableTables() belong together; the loop pins that order along
        // with the names and captions.
        for (int i = 0; i < d->tableBoxes.size(); ++i) {
            QVERIFY(!d->tableBoxes[i]->isChecked());
            QCOMPARE(d->tableBoxes[i]->objectName(), billing::clearableTables()[i].box);
            QCOMPARE(d->tableBoxes[i]->text(), billing::clearableTables()[i].caption);
        }
        fillTables();
        msg::Script script;
        // Nothing ticked: "Ок" only closes.
        testsupport::onNextModal([](QWidget *w) { qobject_cast<billing::DeleteTablesDialog *>(w)->okButton->click(); });
        QVERIFY(windows::open(QStringLiteral("ADeleteNach")));
        QCOMPARE(script.shown().size(), 0);
        QCOMPARE(count("T_SALDO_IN"), qint64(1));

        // Queued after the first opening, which must ask nothing; the same script then holds
        // exactly the one question of the second opening.
        script.answer(msg::Button::Yes);
        testsupport::onNextModal([](QWidget *w) {
            auto *d = qobject_cast<billing::DeleteTablesDialog *>(w);
            d->findChild<QCheckBox *>(QStringLiteral("CH_A_T_SALDO_IN"))->setChecked(true);
            d->findChild<QCheckBox *>(QStringLiteral("CH_A_T_LG_SALDO_OUT"))->setChecked(true);
            d->okButton->click();
        });
        QVERIFY(windows::open(QStringLiteral("ADeleteNach")));
        QCOMPARE(script.shown().size(), 1);
        // The question lists the captions of the ticked boxes, one to a line, and the closing mark
        // stands on a line of its own.
        QCOMPARE(script.shown()[0].text, QStringLiteral("Удалить все данные таблиц:\n- Начисление: входящее сальдо\n"
                                                        "- Льготы: исходящее сальдо\n?"));
        QCOMPARE(count("T_SALDO_IN"), qint64(0));
        QCOMPARE(count("T_LG_SALDO_OUT"), qint64(0));
        QCOMPARE(count("T_SALDO_OUT"), qint64(1));
        QCOMPARE(count("T_NACHFULL"), qint64(1));
        QVERIFY(!d->isVisible());
        // The next opening finds the same boxes ticked.
        QVERIFY(box("CH_A_T_SALDO_IN")->isChecked());
        QVERIFY(box("CH_A_T_LG_SALDO_OUT")->isChecked());
        QVERIFY(!box("CH_A_T_SALDO_OUT")->isChecked());
    }

    void answerNoKeepsTheTablesAndTheDialog()
    {
        fillTables();
        box("CH_A_T_SALDO_OUT")->setChecked(true);
        msg::Script script;
        script.answer(msg::Button::No);
        // Shown with show() and not opened modally, so the test keeps control and can see that the
        // window is still visible after the No.
        tablesDialog()->show();
        tablesDialog()->ok();
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(count("T_SALDO_OUT"), qint64(1));
        QVERIFY(tablesDialog()->isVisible());
        tablesDialog()->hide();
    }

    // Every box runs a procedure the schema has, and with all of them ticked
    // every one of the fifteen tables ends empty.
    void everyBoxEmptiesItsTable()
    {
        // The order must follow clearableTables(), since the loop below pairs the two lists by
        // index; the size check guards that indexing.
        const QStringList tables{"T_SALDO_IN", "T_NACHFULL", "T_NACHFULLPER", "T_OPLAT", "T_SALDO_OUT",
                                 "T_LG_SALDO_IN", "T_LGPOTERIFULL", "T_LGPOTERIFULLPER", "T_LGOPLAT", "T_LG_SALDO_OUT",
                                 "T_SUBSID_SALDO_IN", "T_SUBSID_NACH", "T_SUBSIDPER", "T_SUBSID_OPLAT",
                                 "T_SUBSID_SALDO_OUT"};
        QCOMPARE(billing::clearableTables().size(), tables.size());
        for (int i = 0; i < tables.size(); ++i) {
            QCOMPARE(scalar(QStringLiteral("select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME = ?"),
                            {billing::clearableTables()[i].procedure}),
                     qint64(1));
            // One row in each, its key column filled by its trigger.
            const QString stem = tables[i].mid(2);
            // The key column is the table name without its "T_" prefix plus "_NPP": T_SALDO_IN
            // gives SALDO_IN_NPP.
            run(QStringLiteral("insert into %1 (%2_NPP) values (null)").arg(tables[i], stem));
            QCOMPARE(count(tables[i].toLatin1().constData()), qint64(1));
        }
        for (QCheckBox *b : tablesDialog()->tableBoxes)
            b->setChecked(true);
        msg::Script script;
        script.answer(msg::Button::Yes);
        tablesDialog()->ok();
        QCOMPARE(script.shown().size(), 1);
        for (const QString &t : tables)
            QVERIFY2(count(t.toLatin1().constData()) == 0, qPrintable(t));
    }

    // A failing procedure stops the run there; those before it are done.
    void failureStopsAtTheFailingTable()
    {
        fillTables();
        // The exception has to exist before the trigger that raises it. The trigger fires per
        // deleted row, so the row from fillTables() is what makes the procedure fail.
        fb::executeDdl(app().IBDatabase1, QStringLiteral("create exception E_TEST_REFUSED 'refused by the test'"));
        fb::executeDdl(app().IBDatabase1, QStringLiteral("create trigger T_NACHFULL_TEST_REFUSE for T_NACHFULL before delete as begin "
                           "exception E_TEST_REFUSED; end"));
        // The ticked tables run in the order balance in, charges, balance out. The second fails,
        // so the counts end as 0, 1, 1: the first deletion is kept, and the third table is not
        // reached.
        for (const char *n : {"CH_A_T_SALDO_IN", "CH_A_T_NACHFULL", "CH_A_T_SALDO_OUT"})
            box(n)->setChecked(true);
        msg::Script script;
        script.answer(msg::Button::Yes);
        tablesDialog()->ok();
        // The last message is taken because the confirmation question comes before it in the list.
        QCOMPARE(script.shown().last().text, QStringLiteral("Ошибка!"));
        QCOMPARE(count("T_SALDO_IN"), qint64(0));
        QCOMPARE(count("T_NACHFULL"), qint64(1));
        QCOMPARE(count("T_SALDO_OUT"), qint64(1));
    }
};

// Supplies a main() with a QApplication, which the dialogs need. The moc file is included below
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestDeleteMonth)
#include "tst_deletemonth.moc"
