// "Рассчитать" of the certificate editor, the recalculation window and the
// month plan's list and row editor, driven as a user would: the sources of
// the months against real archive files, the refusals that keep the previous
// plan, the replacement, a failure half-way, the window over the editor, the
// archive database and the row editor's checks.
#include "certfixture.h"

#include "certificates/certificateeditor.h"
#include "certificates/certificateplan.h"
#include "certificates/planwindows.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "refbooks/booklist.h"
#include "shell/fieldrules.h"
#include "shell/numberedit.h"
#include "shell/windowregistry.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>

using namespace certificates;

// Runs the certificate editor, the recalculation window and the plan list on a database set that
// the fixture opens for each test. A test usually opens the editor with newCertificate(), presses
// the calculate button or calls calculateCommand(), and compares the stored months as text through
// plan(). The windows are instances looked up by name and shared between tests, so cleanup() has
// to close them and undo whatever a test changed on them. A msg::Script collects the messages
// shown, so a test can check both what was refused and that nothing was said.
class TestCertificatePlanWindows : public QObject {
    Q_OBJECT
    CertificateFixture f;
    // Key of the account that init() creates for the current test; it is not valid across tests.
    int m_account = 0;

    static CertificateEditor *editor() { return windows::instanceAs<CertificateEditor>(QString::fromLatin1(kEditorName)); }
    static RecalculationWindow *window()
    {
        return windows::instanceAs<RecalculationWindow>(QString::fromLatin1(kRecalculationWindow));
    }
    static PlanList *planList() { return windows::instanceAs<PlanList>(QString::fromLatin1(kPlanList)); }

    // The editor on a new certificate of the account with the span typed in.
    CertificateEditor *newCertificate(const QDate &start, const QDate &end)
    {
        // Key, mode and account go in before show(), because showing loads the card: the refusal
        // test below reloads it by hide() and show(). The dates are typed after show(), so loading
        // cannot overwrite them. An EditNpp of -1 stands for a certificate not stored yet.
        CertificateEditor *e = editor();
        e->EditNpp = -1;
        e->EditMode = true;
        e->AccountId = m_account;
        e->CallerCaption = QStringLiteral("Справки");
        e->show();
        e->startDate->setDate(start);
        e->endDate->setDate(end);
        return e;
    }
    static QStringList plan(int certificate)
    {
        // One string per stored month, columns joined by "|", in key order. The first six are
        // year, month, first day, last day, days counted and length of the month:
        // "2012|11|20|30|11|30" is 20 to 30 November, both ends included, 11 days of 30.
        return CertificateFixture::dump(
            QStringLiteral("select SPRAVKI_RASHET_YEAR_A, SPRAVKI_RASHET_MONTH_A, SPRAVKI_RASHET_DATEN_A, "
                           "SPRAVKI_RASHET_DATEE_A, SPRAVKI_RASHET_DNEY_A, SPRAVKI_RASHET_DNEY_M, "
                           "SPRAVKI_RASHET_NAMEPERIOD_A, SPRAVKI_RASHET_NAMEFILE_A, SPRAVKI_RASHET_RASCHET_A, "
                           "SPRAVKI_RASHET_FILEDA, SPRAVKI_RASHET_GOST from T_SPRAVKI_RASHET "
                           "where SPRAVKI_RASHET_SPRAVKI_ID = ? order by SPRAVKI_RASHET_NPP"),
            {certificate});
    }
    // Counts the months of all certificates, so 0 shows that nothing was written under any key.
    static int planRows() { return CertificateFixture::integer(QStringLiteral("select count(*) from T_SPRAVKI_RASHET")); }
    static void setCurrentPeriod(int month0, int year)
    {
        // The month is zero-based, so (1, 2013) is February 2013, while the plan rows number
        // months from 1. The update has no condition and changes every row of the settings table.
        testsupport::run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = ?, GLOBAL_SETTINGS_YEAR = ?"),
                         {month0, year});
    }
    static void touch(const QString &name)
    {
        // An empty file is enough, since the plan only needs to find the name in the database
        // folder. QVERIFY returns from this helper alone: a failed open marks the test as failed,
        // but its caller runs on.
        QFile file(QDir(app().DbFolder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A spin box or text of the row editor, by its column.
    template <typename T> static T *input(refbooks::BookEditor *ed, const char *column)
    {
        // The cast gives null when the column's widget is not a T, so the type must match the
        // input: IntegerEdit for the numbers, QComboBox for the flags.
        return qobject_cast<T *>(ed->input(QStringLiteral("SPRAVKI_RASHET_") + QLatin1String(column)));
    }

private slots:
    void initTestCase() { program::registerAllWindows(); }
    void init()
    {
        QVERIFY(f.open());
        m_account = f.account();
        // January 2015 is open: its months and later ones are planned in the
        // main database under its name.
        setCurrentPeriod(0, 2015);
        // The plan rows of the tests that stay in this period carry exactly this name in their
        // period column.
        testsupport::setOpenPeriod(0, 2015, QStringLiteral("Январь 2015"));
    }
    void cleanup()
    {
        // QtTest calls cleanup() after a failed test too, when the windows may still be open at
        // any stage. The recalculation window lies over the editor and is closed first.
        if (window()->isVisible())
            window()->close();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *e = qobject_cast<EditDialogBase *>(w); e && e->isVisible()) {
                // Without this flag close() could stop at a question about unsaved changes, with
                // nobody there to answer it.
                e->CloseWithoutAsking = true;
                e->close();
            }
        // The hook belongs to the shared editor. Left in place, the throwing hook of the failure
        // test would break every later test that plans three months or more.
        editor()->BeforePlanInsert = {};
        f.close();
        // Puts back the recalculation action that one test replaces and then unregisters, so the
        // tests do not depend on their order.
        program::registerAllWindows();
    }

    void theMonthsComeFromTheirArchivesOrTheMainDatabase()
    {
        // Only month and year are stored here, no name; the name "Февраль 2013" expected below
        // follows from them.
        setCurrentPeriod(1, 2013);
        // Archive names are the month without a leading zero followed by the year. The second file
        // has its extension in capitals, yet the plan is expected to hold it as "12013.gdb".
        touch(QStringLiteral("112012.gdb"));
        touch(QStringLiteral("12013.GDB"));
        msg::Script script;
        CertificateEditor *e = newCertificate(QDate(2012, 11, 20), QDate(2013, 3, 5));
        // This choice ends up in the last plan column: 1 here, 0 in the tests that leave the box
        // alone.
        e->guestBox->setCurrentIndex(1);
        QVERIFY(e->calculateButton->isEnabled());
        e->calculateButton->click();
        QVERIFY(script.shown().isEmpty());
        const int cert = e->certificateKey();
        QVERIFY(cert > 0);
        // November and January have archive files and take their own names. December has none, so
        // it falls back to the main database under the current period's name, as do February,
        // which is current, and March, which is later. The end months are cut to the span: 20 to
        // 30 November is 11 days, 1 to 5 March is 5.
        QCOMPARE(plan(cert), (QStringList{QStringLiteral("2012|11|20|30|11|30|Ноябрь 2012|112012.gdb|1|1|1"),
                                          QStringLiteral("2012|12|1|31|31|31|Февраль 2013|baza.gdb|1|1|1"),
                                          QStringLiteral("2013|1|1|31|31|31|Январь 2013|12013.gdb|1|1|1"),
                                          QStringLiteral("2013|2|1|28|28|28|Февраль 2013|baza.gdb|1|1|1"),
                                          QStringLiteral("2013|3|1|5|5|31|Февраль 2013|baza.gdb|1|1|1")}));
        // A single distinct line proves that all five months share the account and the folder,
        // which is stored with a closing slash.
        QCOMPARE(CertificateFixture::dump(QStringLiteral("select distinct SPRAVKI_RASHET_NOMLS_ID, SPRAVKI_RASHET_NAMEPUT_A "
                                                         "from T_SPRAVKI_RASHET")),
                 QStringList{QStringLiteral("%1|%2/").arg(m_account).arg(app().DbFolder)});
    }

    void theWindowShowsThePlanOverTheEditorAndWritesNothing()
    {
        CertificateEditor *e = editor();
        e->EditNpp = -1;
        e->EditMode = true;
        e->AccountId = m_account;
        e->CallerCaption = QStringLiteral("Справки");
        // Shown as its list shows it: modally, so the window must take input
        // while the editor waits.
        bool checked = false;
        // showModal() below does not return until the editor closes, so the checks are queued
        // first and run inside its event loop. A failed QVERIFY leaves only the lambda; the
        // checked flag tells the outer test whether the end was reached.
        QTimer::singleShot(0, this, [&] {
            e->startDate->setDate(QDate(2015, 9, 10));
            e->endDate->setDate(QDate(2015, 11, 3));
            e->calculateButton->click();
            RecalculationWindow *w = window();
            QVERIFY(w->isVisible());
            QCOMPARE(w->windowTitle(), QStringLiteral("Перерасчет по справке на присутствие или отсутствие людей"));
            QVERIFY(!w->isModal());
            QVERIFY(e->isVisible());
            QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(e));
            // A child window of the modal editor is not blocked by it.
            QCOMPARE(w->windowHandle()->transientParent(), e->windowHandle());
            QCOMPARE(w->certificate(), e->certificateKey());
            QCOMPARE(w->account(), m_account);
            // The program registers the recalculation itself.
            QVERIFY(w->continueButton->isEnabled());
            PlanList *list = w->planList();
            QVERIFY(list);
            QVERIFY(list->isVisible());
            // 10 September to 3 November touches three months. All are later than the open January
            // 2015, hence its name even in the last row.
            QCOMPARE(list->rowCount(), 3);
            QCOMPARE(list->value(0, QStringLiteral("DANET_RASHET")).toString(), QStringLiteral("да"));
            QCOMPARE(list->value(2, QStringLiteral("SPRAVKI_RASHET_NAMEPERIOD_A")).toString(), QStringLiteral("Январь 2015"));

            // Taken after the first calculation. The second one, over the same span, must give the
            // same rows, and neither way of closing the window may alter them.
            const QStringList before = plan(e->certificateKey());
            w->okButton->click();
            QVERIFY(!w->isVisible());
            e->calculateButton->click();
            QVERIFY(w->isVisible());
            w->closeButton->click();
            QVERIFY(!w->isVisible());
            QCOMPARE(plan(e->certificateKey()), before);
            QVERIFY(e->isVisible());
            checked = true;
            // Closing the editor ends the modal loop, so this comes after every check that needs
            // it open.
            e->CloseWithoutAsking = true;
            e->close();
        });
        windows::showModal(e);
        QVERIFY(checked);

        // "Продолжить перерасчет" follows the recalculation's registration.
        int runs = 0;
        // Registering under the same name puts a counter in place of the program's own
        // recalculation, so the click can be counted without running it.
        windows::registerAction(QString::fromLatin1(kRecalculationRun), [&runs] { ++runs; });
        QVERIFY(window()->continueButton->isEnabled());
        window()->continueButton->click();
        QCOMPARE(runs, 1);
        windows::unregister(QString::fromLatin1(kRecalculationRun));
        // The button follows the registration at once, on the same window instance.
        QVERIFY(!window()->continueButton->isEnabled());
    }

    void refusalsKeepThePreviousPlan()
    {
        CertificateEditor *e = newCertificate(QDate(2015, 1, 10), QDate(2015, 2, 3));
        e->calculateButton->click();
        window()->close();
        const int cert = e->certificateKey();
        const QStringList before = plan(cert);
        // 10 January to 3 February spans two months; these two rows must outlive each refusal
        // below.
        QCOMPARE(before.size(), 2);
        const QString caption = QStringLiteral("Орвета:Кверант");

        // End one day before the start: the card's save refuses the end in
        // words, so the certificate keeps its stored end and its plan.
        msg::Script script;
        e->startDate->setDate(QDate(2015, 3, 2));
        e->endDate->setDate(QDate(2015, 3, 1));
        // calculateCommand() saves the card before it plans, so a refused save returns false with
        // the old rows untouched.
        QVERIFY(!e->calculateCommand());
        QCOMPARE(script.texts(),
                 QStringList{fieldrules::dateRefusal(fieldrules::Kind::PeriodEnd, QStringLiteral("Дата окончания перерасчета"),
                                                     QDate(2015, 3, 1), QDate(2015, 3, 2),
                                                     QStringLiteral("Дата начала перерасчета"))});
        QCOMPARE(script.shown().first().caption, QStringLiteral("Внимание"));
        // The refusal also moves the focus to the field to be corrected.
        QCOMPARE(e->focusWidget(), e->endDate);
        QCOMPARE(plan(cert), before);
        QCOMPARE(CertificateFixture::value(QStringLiteral("select SPRAVKI_DATEND from T_SPRAVKI where SPRAVKI_NPP = ?"),
                                           {cert})
                     .toDate(),
                 QDate(2015, 2, 3));

        // No start date.
        script.clear();
        // An invalid QDate empties the field. The end date is still 1 March, so only the start is
        // missing.
        e->startDate->setDate(QDate());
        QVERIFY(!e->calculateCommand());
        QCOMPARE(script.texts(), QStringList{missingDatesRefusal()});
        QCOMPARE(plan(cert), before);

        // Listed residents and a count of people.
        script.clear();
        e->startDate->setDate(QDate(2015, 3, 1));
        // Saves a one-day span, 1 March to 1 March. The stored dates now differ from the plan,
        // which still holds January and February: saving alone does not replan.
        e->saveButton->click();
        f.listResident(m_account, cert, f.resident(m_account, QStringLiteral("Петров")));
        testsupport::run(QStringLiteral("update T_SPRAVKI set SPRAVKI_LUDIKOL = 2 where SPRAVKI_NPP = ?"), {cert});
        // The count was changed in the table behind the editor's back. With the key set, showing
        // again loads the stored record instead of a new one.
        e->EditNpp = cert;
        e->hide();
        e->show(); // reloaded with the stored count
        QCOMPARE(e->peopleCount->value(), 2);
        QVERIFY(!e->calculateCommand());
        QCOMPARE(script.texts(), QStringList{residentsWithCountRefusal()});
        QCOMPARE(script.shown().first().caption, caption);
        QCOMPARE(plan(cert), before);
        QVERIFY(!window()->isVisible());

        // The same certificate with a count of 0 is planned.
        script.clear();
        e->peopleCount->setValue(0);
        QVERIFY(e->calculateCommand());
        QVERIFY(script.shown().isEmpty());
        // The refusals left two rows; the accepted calculation replaces them with one, 1 day of
        // 31.
        QCOMPARE(plan(cert), QStringList{QStringLiteral("2015|3|1|1|1|31|Январь 2015|baza.gdb|1|1|0")});
        QVERIFY(window()->isVisible());
    }

    void calculatingAgainReplacesThePlanAndAFailureKeepsIt()
    {
        CertificateEditor *e = newCertificate(QDate(2015, 1, 10), QDate(2015, 2, 3));
        QVERIFY(e->calculateCommand());
        const int cert = e->certificateKey();
        // A month added by hand in between goes with the rest.
        testsupport::run(QStringLiteral("insert into T_SPRAVKI_RASHET (SPRAVKI_RASHET_NOMLS_ID, SPRAVKI_RASHET_SPRAVKI_ID, "
                                        "SPRAVKI_RASHET_YEAR_A, SPRAVKI_RASHET_MONTH_A) values (?, ?, 2014, 5)"),
                         {m_account, cert});
        e->endDate->setDate(QDate(2015, 4, 30));
        QVERIFY(e->calculateCommand());
        const QStringList second = plan(cert);
        // January to April gives four rows. A fifth would be the May 2014 row, which the
        // calculation has to remove although it did not create it.
        QCOMPARE(second.size(), 4);
        // 10 to 31 January, both ends included, is 22 days.
        QCOMPARE(second.first(), QStringLiteral("2015|1|10|31|22|31|Январь 2015|baza.gdb|1|1|0"));
        QCOMPARE(window()->planList()->rowCount(), 4);

        // A failure at the third insert reaches the error handler and leaves
        // the second plan whole.
        window()->close();
        // The index counts from 0, so two inserts of the new plan have already passed when the
        // hook throws. Only undoing them along with the removal of the old rows can bring back the
        // second plan.
        e->BeforePlanInsert = [](int i) {
            if (i == 2)
                throw fb::Error(QStringLiteral("injected"));
        };
        e->endDate->setDate(QDate(2015, 6, 30));
        // Called directly and not through a click, because Qt does not support exceptions that
        // pass through its signal and event delivery.
        QVERIFY_THROWS_EXCEPTION(fb::Error, e->calculateCommand());
        QCOMPARE(plan(cert), second);
        // The window was closed before the failing call, so this shows that the failure did not
        // open it again.
        QVERIFY(!window()->isVisible());
    }

    void anArchiveDatabaseRefusesTwiceAndWritesNothing()
    {
        CertificateEditor *e = newCertificate(QDate(2015, 1, 10), QDate(2015, 2, 3));
        // Switched on only after the editor is open, so the refusals come from the button and not
        // from opening the card.
        app().ArchiveMode = true;
        msg::Script script;
        e->calculateButton->click();
        // Reset before the first check: a failing check returns from the test and would leave the
        // shared flag on for the following ones.
        app().ArchiveMode = false;
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("В архивной базе нельзя делать изменения"),
                                              QStringLiteral("В архивной базе нельзя делать изменения")}));
        // Calculating would store the new certificate as well as its months; neither table may
        // gain a row.
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from T_SPRAVKI")), 0);
        QCOMPARE(planRows(), 0);
        QVERIFY(!window()->isVisible());
    }

    void aBadDateIsRefusedBeforeAnythingIsWritten()
    {
        CertificateEditor *e = newCertificate(QDate(2015, 1, 10), QDate(2015, 2, 3));
        e->startDate->setFocus();
        e->startDate->selectAll();
        // Typed as keys because a QDate cannot hold 31 February. The selection makes the digits
        // replace the date already there, and the field supplies the dots seen in the message.
        QTest::keyClicks(e->startDate, QStringLiteral("31022015"));
        msg::Script script;
        e->calculateButton->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Вы неверно указали дату в поле \"Дата начала перерасчета\": \"31.02.2015\"")});
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from T_SPRAVKI")), 0);
        QCOMPARE(planRows(), 0);
    }

    void theRowEditorRefusesImpossibleDaysAndStoresUnchosenFlagsAsMinusOne()
    {
        CertificateEditor *e = newCertificate(QDate(2015, 1, 10), QDate(2015, 1, 20));
        QVERIFY(e->calculateCommand());
        const int cert = e->certificateKey();
        PlanList *list = window()->planList();
        QCOMPARE(list->rowCount(), 1);

        // A month to be calculated with a month length of 0.
        msg::Script script;
        // Set up before editRow(), which blocks while its modal window is open.
        testsupport::onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<PlanRowEditor *>(w);
            QVERIFY(ed);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Информация о перерасчете (изменить)"));
            input<IntegerEdit>(ed, "DNEY_M")->setValue(0);
            ed->markChanges();
            ed->saveButton->click();
            QCOMPARE(script.texts(), QStringList{QStringLiteral("Неверно указаны дни перерасчета")});
            // Switched off, the row is no longer checked and is written.
            script.clear();
            // Index 0 is stored as 0. The month length stays 0 as well, so the same impossible
            // days pass once the row is not to be calculated.
            input<QComboBox>(ed, "RASCHET_A")->setCurrentIndex(0);
            ed->saveButton->click();
            QVERIFY(script.shown().isEmpty());
        });
        list->editRow();
        QCOMPARE(plan(cert), QStringList{QStringLiteral("2015|1|10|20|11|0|Январь 2015|baza.gdb|0|1|0")});

        // A new row saved with nothing chosen.
        testsupport::onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<PlanRowEditor *>(w);
            QVERIFY(ed);
            QVERIFY(ed->windowTitle().startsWith(QStringLiteral("Информация о перерасчете")));
            // Index -1 is a combo box with nothing chosen; the same -1 is what the row stores for
            // each flag.
            for (const char *flag : {"RASCHET_A", "FILEDA", "GOST"})
                QCOMPARE(input<QComboBox>(ed, flag)->currentIndex(), -1);
            input<IntegerEdit>(ed, "YEAR_A")->setValue(2014);
            input<IntegerEdit>(ed, "MONTH_A")->setValue(7);
            ed->okButton->click();
        });
        list->newRow();
        // A row with no days entered passes, because the days are checked only for a month that is
        // to be calculated.
        QVERIFY(script.shown().isEmpty());
        // The account was never entered in the row editor, yet the new row must carry it.
        QCOMPARE(CertificateFixture::dump(QStringLiteral("select SPRAVKI_RASHET_NOMLS_ID, SPRAVKI_RASHET_RASCHET_A, "
                                                         "SPRAVKI_RASHET_FILEDA, SPRAVKI_RASHET_GOST from T_SPRAVKI_RASHET "
                                                         "where SPRAVKI_RASHET_SPRAVKI_ID = ? and SPRAVKI_RASHET_YEAR_A = 2014"),
                                          {cert}),
                 QStringList{QStringLiteral("%1|-1|-1|-1").arg(m_account)});
        // Calendar order: the month added by hand stands first.
        QCOMPARE(list->rowCount(), 2);
        QCOMPARE(int(list->value(0, QStringLiteral("SPRAVKI_RASHET_YEAR_A")).toInt()), 2014);
        // The row's flag is stored as -1, and reading the plan must take that as "not to be
        // calculated", not as any non-zero value.
        QVERIFY(readPlan(app().IBDatabase1, cert).first().toCalculate() == false);
    }
};

QTEST_MAIN(TestCertificatePlanWindows)
#include "tst_certificateplanwindows.moc"
