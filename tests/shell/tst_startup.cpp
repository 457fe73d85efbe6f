/*
 * Takes the program from the choice of a database through the login to the main window and its
 * closing, and checks what each stage leaves in app(), in the session table and in the working and
 * data folders. init() gives every test a fresh database set and working folder and resets the
 * shared state. Some tests use a window or a module directly. Others run the whole program: they
 * arm timers first, which then click through the windows, because runProgram() returns only when
 * the run is over.
 */
#include "platform/fbdb.h"
#include "platform/inifile.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "shell/addbasedialog.h"
#include "shell/appcontext.h"
#include "shell/application.h"
#include "shell/connection.h"
#include "shell/loadbasedialog.h"
#include "shell/logindialog.h"
#include "shell/mainform.h"
#include "shell/sessions.h"
#include "shell/startup.h"
#include "platform/errors.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// app() is one object for the whole process, so what a test leaves in it would reach the next.
// Connections are closed first, while the old state still stands.
void resetApp(const QString &folder)
{
    AppContext &a = app();
    a.closeConnections();
    a.CurrentFolder = folder;
    a.ProgramFolder = folder;
    a.BaseConnected = false;
    a.ExitChosen = false;
    // -1 means nobody has logged in; the login test expects a number above 0 afterwards.
    a.CurrentUserId = -1;
    a.DbFolder.clear();
    // Three empty entries and not an empty list, because the status texts are read and written by
    // index.
    a.statusTexts = QStringList{QString(), QString(), QString()};
    a.AdminSetupMode = false;
    a.ArchiveMode = false;
}

// Expects a statement that gives one row with one number, as select count(*) does; the first field
// is read without a check for a row. The commit ends the read, so the next count starts in a new
// transaction and no open one is left on the connection.
int count(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const int n = int(q.field(0).toInt());
    q.transaction()->commit();
    return n;
}

// Acts on the modal window of type T as soon as it is up (polled, so a slow
// start does not make the test click into nothing).
template <typename T, typename F>
void whenModal(F action, int triesLeft = 500)
{
    // Has to be called before the window is opened, since opening it blocks the caller; the timer
    // then fires inside the window's own event loop. The action is captured by value, as the
    // caller's copy may be gone by then.
    QTimer::singleShot(20, [action, triesLeft] {
        // The cast gives null both when no modal window is up and when it is of another type. So
        // waits for several windows can be armed together, and each passes over the windows of the
        // others.
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            if (w->isVisible()) {
                // Let the window lay itself out before it is clicked.
                QPointer<T> guard(w);
                // In these 50 ms the window may close and be deleted; the guard then turns null
                // and the action is left out.
                QTimer::singleShot(50, [guard, action] {
                    if (guard)
                        action(guard.data());
                });
                return;
            }
        }
        // Counts from 500 down to 0, one try every 20 ms, so the wait is given up after about ten
        // seconds.
        if (triesLeft > 0) {
            whenModal<T>(action, triesLeft - 1);
            return;
        }
        // Never came: close what is open so the test fails instead of hanging.
        qWarning("expected modal window did not appear");
        // The modal window goes first, as it blocks the main one; closing the main window then
        // lets the run end.
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
        if (MainForm *m = mainForm())
            m->close();
    });
}

// Acts on the main window once start-up has shown it.
template <typename F>
void whenMainShown(F action, int triesLeft = 500)
{
    // Polls in the same way as whenModal(), but looks for the main window. If that never comes
    // into being, the tries simply run out, as there is nothing to close.
    QTimer::singleShot(20, [action, triesLeft] {
        MainForm *m = mainForm();
        // A modal window over the main one means start-up is not finished, or that a message waits
        // for an answer, so the action is held back until it is gone.
        if (m && m->isVisible() && !QApplication::activeModalWidget()) {
            action(m);
            return;
        }
        if (triesLeft > 0)
            whenMainShown(action, triesLeft - 1);
        else if (m)
            m->close();
    });
}

} // namespace

// The tests share nothing but the application object and app(); init() sets the latter back before
// each of them.
class TestStartup : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempDatabaseSet> set;
    // The working folder, with config.ini and the user's settings. It is kept apart from the data
    // folder of the set, where the databases, Log and ReportSave are.
    std::unique_ptr<QTemporaryDir> work;

private slots:
    void init()
    {
        set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(set->isValid());
        work = std::make_unique<QTemporaryDir>();
        // The program finds config.ini in its working folder.
        qputenv("DOMSCHET_HOME", work->path().toLocal8Bit());
        // The current folder is moved as well, so a relative path cannot lead into the folder of
        // the test before.
        QVERIFY(QDir::setCurrent(work->path()));
        resetApp(work->path());
        // The only registered database, which is why the add window proposes "База_2" as the next
        // name.
        QVERIFY(dblist::save(work->path(), {{QStringLiteral("База_1"), set->mainPath()}}));
        // A static switch, so it holds for every main window made later, also inside runProgram().
        MainForm::showSplash = false;
    }
    // Runs after a failed test too. The connections must be closed before init() replaces the set
    // and with it the files they use.
    void cleanup() { app().closeConnections(); }

    void choiceConnectsAndSeedsOneUser()
    {
        msg::Script script;
        LoadBaseDialog choice;
        // show() and not exec(), so the test goes on and can click the buttons itself.
        choice.show();
        QCOMPARE(choice.nameList->count(), 1);
        QCOMPARE(choice.pathLabel->text(), set->mainPath());
        QTest::mouseClick(choice.okButton, Qt::LeftButton);
        QVERIFY(app().BaseConnected);
        QCOMPARE(app().statusTexts[0], QStringLiteral("Соединение выполнено"));
        QCOMPARE(app().DbFolder, set->folder());
        QVERIFY(app().IBDatabaseNach.isOpen());
        QVERIFY(app().IBDatabaseArhive.isOpen());
        // The one row is the user the connection itself has put into the table.
        QCOMPARE(count(app().IBDatabase1, QStringLiteral("select count(*) from T_USERS")), 1);
        // The seeded password is kept hashed, never as text.
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral("select USERS_LOGIN, USERS_PASS from T_USERS"));
        q.open();
        QCOMPARE(q.field(0).toString(), QStringLiteral("Бухгалтер"));
        QVERIFY(q.field(1).toString().startsWith(QStringLiteral("pbkdf2-sha256$")));
        // Ends the read before connectPath() opens the same database object again.
        q.transaction()->commit();
        // A second connection does not seed again.
        QCOMPARE(connection::connectPath(set->mainPath()), connection::Outcome::Connected);
        QCOMPARE(count(app().IBDatabase1, QStringLiteral("select count(*) from T_USERS")), 1);
        QVERIFY(script.shown().isEmpty());
    }

    void missingFileKeepsTheChoiceOpen()
    {
        msg::Script script;
        // The folder x is never made. The list is replaced before the window is created, as the
        // window shows what is registered at that moment.
        QVERIFY(dblist::save(work->path(), {{QStringLiteral("Нет"), work->filePath(QStringLiteral("x/BAZA.GDB"))}}));
        LoadBaseDialog choice;
        choice.show();
        QTest::mouseClick(choice.okButton, Qt::LeftButton);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Отсутствует файл базы данных: ")
                                             + work->filePath(QStringLiteral("x/BAZA.GDB"))});
        // The failure leaves the window open, so the user can choose another database.
        QVERIFY(choice.isVisible());
        QVERIFY(!app().BaseConnected);
        QCOMPARE(app().statusTexts[0], QStringLiteral("Ошибка подключения к базе данных"));
    }

    void foreignOrBrokenFileFailsCleanly()
    {
        msg::Script script;
        // A Firebird file that is not ours, and a file that is no database at all.
        QTemporaryDir other;
        // All three files exist, so the failure comes from what is in them and not from a missing
        // file.
        fb::Database::create(other.filePath(QStringLiteral("BAZA.GDB")), false);
        fb::Database::create(other.filePath(QStringLiteral("NACH.GDB")), false);
        fb::Database::create(other.filePath(QStringLiteral("RASCHET.GDB")), false);
        QCOMPARE(connection::connectPath(other.filePath(QStringLiteral("BAZA.GDB"))), connection::Outcome::Failed);
        QCOMPARE(app().statusTexts[0], QStringLiteral("Ошибка подключения к базе данных"));
        QVERIFY(!app().IBDatabase1.isOpen());
        // A connection of the test's own, since the program's has to be closed after the failure.
        fb::Database probe(other.filePath(QStringLiteral("BAZA.GDB")));
        probe.open();
        QVERIFY(!schema::isOurDatabase(probe)); // nothing was written into it
        probe.close();

        QTemporaryDir junk;
        // Here the main file alone is there, with text in place of a database.
        QFile f(junk.filePath(QStringLiteral("BAZA.GDB")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not a database");
        f.close();
        QCOMPARE(connection::connectPath(f.fileName()), connection::Outcome::Failed);
        QVERIFY(!app().BaseConnected);
        // The first status text names the failure, the second carries its details.
        QVERIFY(!app().statusTexts[1].isEmpty());
        // A local file that cannot be used is reported through the outcome and the status texts
        // only; connectPath() opens no message window for it.
        QVERIFY(script.shown().isEmpty());
    }

    void unreachableServerFailsAtOnce()
    {
        msg::Script script;
        // Nothing listens on this port: the attempt fails at once, says so
        // in Russian naming the server, and the choice stays open.
        QElapsedTimer t;
        t.start();
        // Firebird's form for a remote database: host and port, a colon, then the path as the
        // server sees it. The local disk is not asked about that path.
        QCOMPARE(connection::connectPath(QStringLiteral("127.0.0.1/3999:/srv/domschet/BAZA.GDB")),
                 connection::Outcome::ServerFailed);
        // A wide limit for slow machines, yet short enough to notice an attempt that waits for a
        // long timeout.
        QVERIFY(t.elapsed() < 10000);
        QCOMPARE(app().statusTexts[0], QStringLiteral("Ошибка подключения к базе данных"));
        QVERIFY(!app().statusTexts[1].isEmpty());
        QVERIFY(!app().BaseConnected);
        // Unlike the local failures above, this one brings a message window, and exactly one.
        QCOMPARE(script.texts().size(), 1);
        QVERIFY2(script.texts().first().startsWith(QStringLiteral("Не удалось подключиться к серверу 127.0.0.1/3999: "
                                                                  "сервер не отвечает")),
                 qPrintable(script.texts().first()));
    }

    void addChangeRemoveWriteConfig()
    {
        msg::Script script;
        LoadBaseDialog choice;
        choice.show();
        int step = 0;
        // Called in place of running the add window modally, so the test can fill it in and click
        // without a timer. It serves both the add and the change button; step tells which call it
        // is. A failed comparison in here leaves the function only, not the test.
        choice.showAddBase = [&](AddBaseDialog *d) {
            ++step;
            if (step == 1) { // "Добавить": proposal, then Ок with a path
                // One database is registered, so the proposed name carries the number 2.
                QCOMPARE(d->nameEdit->text(), QStringLiteral("База_2"));
                d->pathEdit->setText(QStringLiteral("/data/other/BAZA.GDB"));
                QTest::mouseClick(d->okButton, Qt::LeftButton);
            } else if (step == 2) { // "Добавить" with an empty name
                d->nameEdit->clear();
                d->pathEdit->setText(QStringLiteral("/x"));
                QTest::mouseClick(d->okButton, Qt::LeftButton);
                // Without a name OK does not accept. The window is then cancelled, and the list
                // must still have two entries.
                QVERIFY(!d->Accepted);
                QTest::mouseClick(d->cancelButton, Qt::LeftButton);
            } else { // "Изменить"
                QCOMPARE(d->nameEdit->text(), QStringLiteral("База_2"));
                d->nameEdit->setText(QStringLiteral("Вторая"));
                QTest::mouseClick(d->okButton, Qt::LeftButton);
            }
        };
        QTest::mouseClick(choice.addButton, Qt::LeftButton);
        QCOMPARE(choice.nameList->count(), 2);
        QTest::mouseClick(choice.addButton, Qt::LeftButton);
        QCOMPARE(choice.nameList->count(), 2);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Не заполнено название базы!")});
        // Change and remove work on the current row, so the second entry is chosen explicitly.
        choice.nameList->setCurrentRow(1);
        QTest::mouseClick(choice.changeButton, Qt::LeftButton);
        // Read back from the file and not from the window, which shows that each change is written
        // at once and the order is kept.
        QCOMPARE(dblist::load(work->path()),
                 (QList<DatabaseEntry>{{QStringLiteral("База_1"), set->mainPath()},
                                       {QStringLiteral("Вторая"), QStringLiteral("/data/other/BAZA.GDB")}}));
        // The current row is still the second one, so "Вторая" goes and "База_1" stays.
        QTest::mouseClick(choice.removeButton, Qt::LeftButton);
        QCOMPARE(dblist::load(work->path()).size(), 1);
        choice.nameList->setCurrentRow(0);
        QTest::mouseClick(choice.removeButton, Qt::LeftButton);
        QVERIFY(dblist::load(work->path()).isEmpty());
        // With nothing left to open OK is switched off, while adding must stay possible, or the
        // user could not get out of the empty list.
        QVERIFY(!choice.okButton->isEnabled());
        QVERIFY(choice.addButton->isEnabled());
    }

    void registrationRefusesWhatTheFileCannotKeep()
    {
        msg::Script script;
        AddBaseDialog dlg;
        dlg.show();
        // The semicolon in the name is refused, and the message names the character.
        dlg.nameEdit->setText(QStringLiteral("Офис; бухгалтерия"));
        dlg.pathEdit->setText(QStringLiteral("/srv/BAZA.GDB"));
        QTest::mouseClick(dlg.okButton, Qt::LeftButton);
        QVERIFY(!dlg.Accepted);
        QVERIFY(dlg.isVisible());
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(script.texts().first().contains(QStringLiteral("\";\"")));
        dlg.nameEdit->setText(QStringLiteral("Офис"));
        // The letter é is refused, while the Cyrillic path below passes. The limit is therefore on
        // particular letters and not on everything beyond ASCII.
        dlg.pathEdit->setText(QStringLiteral("/home/josé/BAZA.GDB"));
        QTest::mouseClick(dlg.okButton, Qt::LeftButton);
        QVERIFY(!dlg.Accepted);
        QCOMPARE(script.texts().size(), 2);
        dlg.pathEdit->setText(QStringLiteral("/home/бухгалтер/BAZA.GDB"));
        QTest::mouseClick(dlg.okButton, Qt::LeftButton);
        QVERIFY(dlg.Accepted);
    }

    void loginWrongThenRightPassword()
    {
        msg::Script script;
        // The window takes its user names from the database, so the connection has to stand before
        // it is created.
        QCOMPARE(connection::connectPath(set->mainPath()), connection::Outcome::Connected);
        LoginDialog login;
        login.show();
        QCOMPARE(login.loginCombo->currentText(), QStringLiteral("Бухгалтер"));
        // Enter walks from the login to the password and back with Shift.
        login.activateWindow();
        // QApplication::focusWidget() gives a widget only while a window of the program is active,
        // so the test waits for that.
        QVERIFY(QTest::qWaitForWindowActive(&login));
        login.loginCombo->setFocus();
        QTest::keyClick(login.loginCombo, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), login.passwordEdit);
        QTest::keyClick(login.passwordEdit, Qt::Key_Return, Qt::ShiftModifier);
        // In an editable combo box the focus may lie on the box or on the line edit inside it;
        // both count as being back.
        QVERIFY(QApplication::focusWidget() == login.loginCombo
                || QApplication::focusWidget() == login.loginCombo->lineEdit());
        // Quotes typed as a password. Pasted into an SQL statement they would turn the condition
        // into one that is true for every row; they must be taken as plain text and refused like
        // any wrong password.
        QTest::keyClicks(login.passwordEdit, QStringLiteral("' or ''='"));
        QTest::mouseClick(login.okButton, Qt::LeftButton);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Неверный пароль!")});
        QCOMPARE(script.shown().first().caption, QStringLiteral("Орвета:Кверант"));
        QVERIFY(login.isVisible());
        login.passwordEdit->clear();
        // The seeded user has an empty password, so clearing the field is enough. F12 does the
        // same as the OK button.
        QTest::keyClick(login.passwordEdit, Qt::Key_F12);
        QVERIFY(!login.isVisible());
        QVERIFY(login.LoginHandled);
        QVERIFY(app().CurrentUserId > 0);
        QCOMPARE(app().UserFio, QStringLiteral("ФИО Бухгалтера"));
        // A login that succeeds writes exactly one session row; the wrong password before it has
        // written none.
        QCOMPARE(count(app().IBDatabase1, QStringLiteral("select count(*) from T_USERSSESION")), 1);
        QCOMPARE(IniFile(work->filePath(QStringLiteral("usernastroiki.ini")))
                     .readString(QStringLiteral("VtPodpis"), QStringLiteral("Login")),
                 QStringLiteral("0"));
    }

    void exclusiveModeRules()
    {
        msg::Script script;
        QCOMPARE(connection::connectPath(set->mainPath()), connection::Outcome::Connected);
        fb::Database &db = app().IBDatabase1;
        fb::StoredProc sp(&db);
        // Three users with passwords of their own; the last part of the test logs in as the first
        // through the window.
        const int a = sessions::addUser(sp, QStringLiteral("А"), QString(), QStringLiteral("a"), QStringLiteral("1"));
        const int b = sessions::addUser(sp, QStringLiteral("Б"), QString(), QStringLiteral("b"), QStringLiteral("2"));
        const int c = sessions::addUser(sp, QStringLiteral("В"), QString(), QStringLiteral("c"), QStringLiteral("3"));
        using E = sessions::Entry;
        // Each user at a computer of his own: a program with connections of
        // its own.
        const auto program = [&] {
            // The parameters make the server see the connection as that of another program.
            // Destroying the returned object ends the connection without leaving the session, as
            // when a program is killed.
            auto p = std::make_unique<fb::Database>(set->mainPath());
            p->setParams(testsupport::anotherProgram());
            p->open();
            return p;
        };
        auto first = program(), second = program(), third = program();
        // A live exclusive session blocks every login.
        QCOMPARE(sessions::enter(*first, a, true), E::Entered);
        // The second user asks for a normal session and is refused all the same.
        QCOMPARE(sessions::enter(*second, b, false), E::ExclusiveUserPresent);
        QCOMPARE(sessions::refusalText(E::ExclusiveUserPresent),
                 QStringLiteral("Другой пользователь работает в монопольном режиме! Вход невозможен."));
        // Once its program is gone (killed, without leaving) and its stamp
        // old, it blocks nothing.
        first.reset();
        // Sets back the stamps of all rows, at this point only the one of the first user. It is
        // done through the application's own connection, which has no session.
        fb::execute(db, QStringLiteral("update T_USERSSESION set USERSSESION_STAMP = dateadd(-10 minute to current_timestamp)"));
        sessions::Session bs;
        // The session is kept in bs because the stamp further down needs it.
        QCOMPARE(sessions::enter(*second, b, false, &bs), E::Entered);
        // The dead row was removed on entering and the new one added, so the count is one and not
        // two.
        QCOMPARE(count(db, QStringLiteral("select count(*) from T_USERSSESION")), 1);
        // A live normal session blocks only an exclusive login.
        QCOMPARE(sessions::enter(*third, c, true), E::OthersPresent);
        // Two normal sessions may stand side by side; the same user was refused only because he
        // asked for exclusive use.
        QCOMPARE(sessions::enter(*third, c, false), E::Entered);
        // A session stamped a minute ago is alive: no waiting, no deletion.
        fb::execute(db, QStringLiteral("update T_USERSSESION set USERSSESION_STAMP = dateadd(-70 second to current_timestamp)"));
        // The first connection was given up above, so the program is started anew with one of its
        // own.
        first = program();
        QCOMPARE(sessions::enter(*first, a, true), E::OthersPresent);
        // Both rows, stamped 70 seconds ago, are still there: a refused login removes no living
        // session.
        QCOMPARE(count(db, QStringLiteral("select count(*) from T_USERSSESION")), 2);
        // The stamp renews the server time of the session.
        QCOMPARE(sessions::stamp(*second, bs), E::Entered);
        // Only the row of the second user is fresh again. Without the stamp its age would be about
        // 70 seconds, far above the limit of 5.
        QCOMPARE(count(db, QStringLiteral("select count(*) from T_USERSSESION where USERS_ID = ")
                               + QString::number(b) + QStringLiteral(" and datediff(second, USERSSESION_STAMP, current_timestamp) < 5")),
                 1);
        // Refusal through the window: the Part's message, the window stays open.
        LoginDialog login;
        login.show();
        login.loginCombo->setCurrentText(QStringLiteral("a"));
        // The right password for this user, so the refusal can only come from the sessions of the
        // others.
        login.passwordEdit->setText(QStringLiteral("1"));
        login.exclusiveCheck->setChecked(true);
        QTest::mouseClick(login.okButton, Qt::LeftButton);
        QCOMPARE(script.texts().last(),
                 QStringLiteral("Другие пользователи работает в программе! Монопольный вход невозможен."));
        QVERIFY(login.isVisible());
    }

    void mainWindowReadsThePeriodAndPreparesInserts()
    {
        msg::Script script;
        MainForm main; // made first, as at start: its creation closes the connections
        QCOMPARE(connection::connectPath(set->mainPath()), connection::Outcome::Connected);
        // Must be written before onFirstShow(), which reads it. The values come back below as the
        // report variable, the first account number and the header kind.
        fb::execute(app().IBDatabase1, QStringLiteral("insert into T_ASSIST (ASSIST_NAMEFULL, ASSIST_FIRSTLS, ASSIST_SHAPKA) values ('ООО Дом', '1001', 1)"));
        main.onFirstShow();
        // The template databases open February 2008.
        QCOMPARE(main.windowTitle(), QStringLiteral("Орвета:Домсчёт. Период: февраль 2008"));
        QCOMPARE(app().CurrentPeriodName, QStringLiteral("Февраль 2008"));
        QCOMPARE(app().PeriodFirstDay, QDate(2008, 2, 1));
        // A leap year, so the last day is the 29th and cannot come from a fixed table of month
        // lengths.
        QCOMPARE(app().PeriodLastDay, QDate(2008, 2, 29));
        QVERIFY(!app().ArchiveMode);
        QCOMPARE(app().FirstAccountNumber, QStringLiteral("1001"));
        QCOMPARE(app().EpdHeaderKind, 1);
        QCOMPARE(app().reportVars.value(QStringLiteral("ASSIST_NAMEFULL")).toString(), QStringLiteral("ООО Дом"));
        QCOMPARE(app().EditColorMain, 255);
        QCOMPARE(app().EditColorPassport, 12632256);
        // The folders are made by onFirstShow(); exports and the error log rely on them.
        QVERIFY(QDir(set->folder()).exists(QStringLiteral("ReportSave")));
        QVERIFY(QDir(set->folder()).exists(QStringLiteral("Log")));

        // The list of parameters is set up once by the main window and later filled by name. A
        // column added to one of these procedures changes its count here.
        QCOMPARE(app().IBStoredProcKOPLATEINSRT.paramCount(), 102);
        QCOMPARE(app().IBStoredProcOPLATINSRT.paramCount(), 32);
        QCOMPARE(app().IBStoredProcNACHOPLATPENI.paramCount(), 30);
        // Pointers, so the procedures themselves are checked and not copies.
        for (fb::StoredProc *p : {&app().IBStoredProcKOPLATEINSRT, &app().IBStoredProcOPLATINSRT,
                                  &app().IBStoredProcNACHOPLATPENI}) {
            // The output parameter has to come first in each of the three lists.
            QCOMPARE(p->paramDefs().first().name, QStringLiteral("NPP_OUT"));
            QVERIFY(p->paramDefs().first().dir == fb::StoredProc::Direction::Output);
        }
        // The second call must build the list anew; appending to it would give 204 parameters.
        main.onFirstShow(); // set up twice: still one list
        QCOMPARE(app().IBStoredProcKOPLATEINSRT.paramCount(), 102);

        // The prepared insert runs against the ledger with values set by name.
        fb::StoredProc &ins = app().IBStoredProcKOPLATEINSRT;
        // Drops the values of an earlier use, so that only the two set below are sent.
        ins.clearValues();
        ins.setParam(QStringLiteral("KOPLATE_LS_NOMLS"), QStringLiteral("1001"));
        // Made from text and not from a double, since 1234.56 has no exact binary form and the
        // amount is compared to the last digit below.
        ins.setParam(QStringLiteral("KOPLATE_SUMM_USLUG"), *Decimal::parse(QStringLiteral("1234.56")));
        ins.execProc();
        // Ends the insert before the query reads the row back from the same database.
        ins.transaction()->commit();
        fb::Query q(&app().IBDatabaseNach);
        q.setSql(QStringLiteral("select KOPLATE_SUMM_USLUG from T_KOPLATE where KOPLATE_LS_NOMLS='1001'"));
        q.open();
        QCOMPARE(q.field(0).toDecimal().toString(), QStringLiteral("1234.56"));
        q.transaction()->commit();

        // The archive flag and the chords.
        MainForm archive;
        // Making the second main window has closed the connections, so the database is connected
        // once more before the flag is written.
        QCOMPARE(connection::connectPath(set->mainPath()), connection::Outcome::Connected);
        // onFirstShow() reads this flag and shows it both in the title and in ArchiveMode.
        fb::execute(app().IBDatabase1, QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_ARHIVE=1"));
        archive.onFirstShow();
        QCOMPARE(archive.windowTitle(), QStringLiteral("Орвета:Домсчёт. Период: февраль 2008. АРХИВ"));
        QVERIFY(app().ArchiveMode);
        // Pressed twice on purpose: each time adds its text to the title, but the mode stays on
        // and is not switched back.
        archive.adminChord();
        archive.adminChord();
        QVERIFY(archive.windowTitle().endsWith(QStringLiteral(" (+) РЕЖИМ НАСТРОЙКИ АДМИНИСТРАТОРОМ! (+) РЕЖИМ НАСТРОЙКИ АДМИНИСТРАТОРОМ!")));
        QVERIFY(app().AdminSetupMode);
        QVERIFY(archive.specialMenu->menuAction()->isVisible());
        // Takes back the archive mode that the flag in the database had switched on.
        archive.archiveEditChord();
        QVERIFY(!app().ArchiveMode);
    }

    void closingTheMainWindowDeletesTheSession()
    {
        msg::Script script;
        MainForm main;
        QCOMPARE(connection::connectPath(set->mainPath()), connection::Outcome::Connected);
        // Looked up with an empty password, the one the seeded user has.
        const auto user = sessions::findUser(app().IBDatabase1, QStringLiteral("Бухгалтер"), QString());
        QVERIFY(user);
        // The login window, which normally sets this, is not used here.
        app().CurrentUserId = user->id;
        // Written into sessions::current(), the session the main window stamps and deletes.
        QCOMPARE(sessions::enter(app().IBDatabase1, user->id, false, &sessions::current()), sessions::Entry::Entered);
        main.stampSession();
        main.shutDown();
        QVERIFY(!app().IBDatabase1.isOpen());
        // shutDown() has closed the program's own connections, so the table is read through a new
        // one.
        fb::Database db(set->mainPath());
        db.open();
        QCOMPARE(count(db, QStringLiteral("select count(*) from T_USERSSESION")), 0);
    }

    void stampAfterTheBaseWasTakenKeepsTheProgram()
    {
        msg::Script script;
        MainForm main;
        QCOMPARE(connection::connectPath(set->mainPath()), connection::Outcome::Connected);
        const auto user = sessions::findUser(app().IBDatabase1, QStringLiteral("Бухгалтер"), QString());
        QVERIFY(user);
        app().CurrentUserId = user->id;
        QCOMPARE(sessions::enter(app().IBDatabase1, user->id, false, &sessions::current()), sessions::Entry::Entered);
        // A stamp that finds its row renews it and nothing else happens.
        main.stampSession();
        // Silence here matters because the timer stamps again and again during work.
        QVERIFY(script.texts().isEmpty());
        QVERIFY(!main.isClosed());
        // The computer slept: another computer judged the session gone and
        // entered exclusively.
        fb::execute(app().IBDatabase1, QStringLiteral("delete from T_USERSSESION"));
        fb::Database other(set->mainPath());
        // Counts as another program for the server; otherwise its session could not be told from
        // that of the window under test.
        other.setParams(testsupport::anotherProgram());
        other.open();
        sessions::Session exclusive;
        // Possible only because the row has been deleted; a living session would have been
        // answered with OthersPresent.
        QCOMPARE(sessions::enter(other, user->id, true, &exclusive), sessions::Entry::Entered);
        // Said in words; the program and its windows stay, and hold nothing.
        main.stampSession();
        // One window with two lines: why the session was lost, and that the program stays open.
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Другой пользователь работает в монопольном режиме! Вход невозможен.")
                             + QLatin1Char('\n') + connection::kKeptText});
        QVERIFY(!main.isClosed());
        QVERIFY(!app().IBDatabase1.isOpen());
        // The one row is that of the other user; the refused program has left none behind.
        QCOMPARE(count(other, QStringLiteral("select count(*) from T_USERSSESION")), 1);
        // Tried again while he works: nothing more said.
        script.clear();
        // The text has been shown once, so a further attempt that fails for the same reason adds
        // nothing.
        main.stampSession();
        QVERIFY(script.texts().isEmpty());
        // He leaves: back in at the next tick, in a session of its own.
        sessions::leave(other, exclusive);
        main.stampSession();
        QCOMPARE(script.texts(), QStringList{connection::kBackInText});
        QVERIFY(app().IBDatabase1.isOpen());
        // The old session is gone for good, so the program must hold a new one, not the one it
        // lost.
        QVERIFY(sessions::current().isValid());
        QCOMPARE(count(other, QStringLiteral("select count(*) from T_USERSSESION")), 1);
        // Ends the new session and its connection in order before the window is destroyed.
        main.shutDown();
    }

    void errorHandlerLogsTheMessage()
    {
        msg::Script script;
        QCOMPARE(connection::connectPath(set->mainPath()), connection::Outcome::Connected);
        try {
            // The statement names a table that does not exist, so it fails with a genuine server
            // error.
            fb::Query q(&app().IBDatabase1);
            q.setSql(QStringLiteral("select * from NO_SUCH_TABLE"));
            q.open();
        } catch (const fb::Error &e) {
            errorhandler::report(e);
        }
        // The user gets a short text only; the details, here the table name, go into the log.
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Ошибка!")});
        QCOMPARE(script.shown().first().caption, QStringLiteral("Ошибка"));
        // The log lies in the data folder, in the Log folder beside the databases.
        QFile log(set->folder() + QStringLiteral("/Log/errlog.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(text.contains("NO_SUCH_TABLE"));
        QVERIFY(text.endsWith("\r\n"));
        QVERIFY(text.contains(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toLatin1()));
        script.clear();
        // Wrong input is the user's matter and no fault of the program, so it has its own message
        // and leaves the log as it was.
        errorhandler::report(InvalidInputValue("mask"));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Введено неверное значение!")});
        // The file is still open and has been read to its end, so it is read again from the start
        // to catch anything appended since.
        log.seek(0);
        QCOMPARE(log.readAll(), text); // nothing more logged
    }

    void keysTypedAheadOfTheFirstModalWindowAreDropped()
    {
        // The cast holds only because main() below creates an Application and not a plain
        // QApplication.
        auto *qa = static_cast<Application *>(QCoreApplication::instance());
        QDialog dialog;
        auto *edit = new QLineEdit(&dialog);
        // Modal, but shown without exec(), so the test keeps control while the window is up.
        dialog.setModal(true);
        dialog.show();
        QVERIFY(qa->isDraining());
        edit->setFocus();
        // The key comes while the queue is still being drained and must not reach the field.
        QTest::keyClick(edit, Qt::Key_A);
        QCOMPARE(edit->text(), QString());
        // Lets events run until the draining is over, as it ends in the event loop and not within
        // show().
        QTRY_VERIFY(!qa->isDraining());
        QTest::keyClick(edit, Qt::Key_B);
        // Only "b": the earlier key was dropped, not kept back and delivered later.
        QCOMPARE(edit->text(), QStringLiteral("b"));
        // A modal window opened from a modal window drains nothing.
        QDialog inner(&dialog);
        inner.setModal(true);
        inner.show();
        QVERIFY(!qa->isDraining());
        inner.hide();
        dialog.hide();
    }

    // The whole start-up, driven as a user would through the modal windows.
    void exitEndsWithoutMainWindow()
    {
        msg::Script script;
        int argc = 0;
        auto *qa = static_cast<Application *>(QCoreApplication::instance());
        // Armed before runProgram(), which does not return until the program has ended.
        whenModal<LoadBaseDialog>([](LoadBaseDialog *choice) { QTest::mouseClick(choice->exitButton, Qt::LeftButton); });
        // Leaving by the exit button is a normal end, so the code is 0.
        QCOMPARE(runProgram(*qa), 0);
        Q_UNUSED(argc);
        QVERIFY(app().ExitChosen);
        QVERIFY(!app().IBDatabase1.isOpen());
    }

    void failedConnectionSkipsLogin()
    {
        msg::Script script;
        QTemporaryDir junk;
        QFile f(junk.filePath(QStringLiteral("BAZA.GDB")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("junk");
        f.close();
        // Replaces the list written by init(), so the only choice is the file that cannot be
        // opened.
        QVERIFY(dblist::save(work->path(), {{QStringLiteral("Плохая"), f.fileName()}}));
        auto *qa = static_cast<Application *>(QCoreApplication::instance());
        bool loginSeen = false;
        QString status;
        whenModal<LoadBaseDialog>([](LoadBaseDialog *choice) { QTest::mouseClick(choice->okButton, Qt::LeftButton); });
        // Watches every window that is shown during the run for a login window.
        struct Watch : QObject {
            bool *seen;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Show && qobject_cast<LoginDialog *>(o))
                    *seen = true;
                // False lets every event go on to its receiver, so watching does not change the
                // run.
                return false;
            }
        } watch;
        watch.seen = &loginSeen;
        // Installed on the application object, the filter sees the events of every window, also of
        // those created later.
        qApp->installEventFilter(&watch);
        whenMainShown([&](MainForm *m) {
            // Copied while the window still exists; it is compared only after the run. Closing the
            // window is what ends runProgram().
            status = m->statusPanels[0]->text();
            m->close();
        });
        QCOMPARE(runProgram(*qa), 0);
        // Taken off before the comparisons, which may leave the test early.
        qApp->removeEventFilter(&watch);
        QVERIFY(!loginSeen);
        QCOMPARE(status, QStringLiteral("Ошибка подключения к базе данных"));
    }

    void cancelledLoginLeavesNoSession()
    {
        msg::Script script;
        auto *qa = static_cast<Application *>(QCoreApplication::instance());
        // Return on the list does the same as the OK button.
        whenModal<LoadBaseDialog>([](LoadBaseDialog *choice) { QTest::keyClick(choice->nameList, Qt::Key_Return); });
        // Armed together with the first wait. It polls while the choice is still up and acts only
        // once the login window is there.
        whenModal<LoginDialog>([](LoginDialog *login) { QTest::mouseClick(login->cancelButton, Qt::LeftButton); });
        QCOMPARE(runProgram(*qa), 0);
        fb::Database db(set->mainPath());
        db.open();
        // The session is written only by a login that succeeds, so the table must be empty
        // although the database was connected.
        QCOMPARE(count(db, QStringLiteral("select count(*) from T_USERSSESION")), 0);
    }

    void loginOpensTheMainWindow()
    {
        msg::Script script;
        auto *qa = static_cast<Application *>(QCoreApplication::instance());
        QString caption;
        whenModal<LoadBaseDialog>([](LoadBaseDialog *choice) { QTest::mouseClick(choice->okButton, Qt::LeftButton); });
        // The first user is preselected and the password is empty, so OK alone is enough to log
        // in.
        whenModal<LoginDialog>([](LoginDialog *login) { QTest::mouseClick(login->okButton, Qt::LeftButton); });
        whenMainShown([&](MainForm *m) {
            // Read before closing, as the window is gone once runProgram() returns.
            caption = m->windowTitle();
            m->close();
        });
        QCOMPARE(runProgram(*qa), 0);
        QCOMPARE(caption, QStringLiteral("Орвета:Домсчёт. Период: февраль 2008"));
    }

    // Started from another folder (a desktop icon, a terminal elsewhere), the
    // program lists the databases of its working folder, $DOMSCHET_HOME or
    // else ~/domschet, and opens one registered there without a folder.
    void theChoiceListsTheWorkingFoldersDatabases_data()
    {
        QTest::addColumn<bool>("fromHome"); // no DOMSCHET_HOME: ~/domschet
        QTest::addColumn<bool>("relative"); // the path registered relative to the working folder
        QTest::newRow("DOMSCHET_HOME") << false << false;
        QTest::newRow("DOMSCHET_HOME, a path without its folder") << false << true;
        QTest::newRow("~/domschet") << true << false;
        QTest::newRow("~/domschet, a path without its folder") << true << true;
    }
    void theChoiceListsTheWorkingFoldersDatabases()
    {
        QFETCH(bool, fromHome);
        QFETCH(bool, relative);
        msg::Script script;
        QTemporaryDir home, elsewhere;
        // Either the folder that init() put into DOMSCHET_HOME, or "domschet" below a home folder
        // made for this test.
        const QString working = fromHome ? home.filePath(QStringLiteral("domschet")) : work->path();
        QVERIFY(QDir().mkpath(working));
        // The relative form leads from the working folder to the set and would point elsewhere if
        // resolved against the current folder.
        const QString path = relative ? QDir(working).relativeFilePath(set->mainPath()) : set->mainPath();
        // Makes sure that the row really tests the kind of path it stands for.
        QVERIFY(QDir::isRelativePath(path) == relative);
        QVERIFY(dblist::save(working, {{QStringLiteral("Офис"), path}}));
        // The folder it is started from lists a database of its own.
        QVERIFY(dblist::save(elsewhere.path(), {{QStringLiteral("Чужая"), elsewhere.filePath(QStringLiteral("BAZA.GDB"))}}));
        // Kept so that HOME can be put back; the later tests and Qt itself use it.
        const QByteArray userHome = qgetenv("HOME");
        if (fromHome) {
            // init() has set the variable, and it would win over the home folder. The next init()
            // sets it again.
            qunsetenv("DOMSCHET_HOME");
            qputenv("HOME", home.path().toLocal8Bit());
        }
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        // CurrentFolder starts as the wrong folder, so the check at the end shows that start-up
        // itself has found the right one.
        resetApp(elsewhere.path());
        auto *qa = static_cast<Application *>(QCoreApplication::instance());
        QStringList listed;
        whenModal<LoadBaseDialog>([&listed](LoadBaseDialog *choice) {
            // The names are collected here and compared after the run, because a failed comparison
            // in this function would leave the windows open.
            for (int i = 0; i < choice->nameList->count(); ++i)
                listed << choice->nameList->item(i)->text();
            QTest::mouseClick(choice->okButton, Qt::LeftButton);
        });
        // The database is connected before the login appears, so cancelling it is enough for this
        // test.
        whenModal<LoginDialog>([](LoginDialog *login) { QTest::mouseClick(login->cancelButton, Qt::LeftButton); });
        const int code = runProgram(*qa);
        // Put back before the first comparison, since a failed one leaves the test at once.
        qputenv("HOME", userHome);
        QCOMPARE(code, 0);
        QCOMPARE(listed, QStringList{QStringLiteral("Офис")});
        // Canonical paths, because the temporary folder may be reached through a symbolic link and
        // a relative path may contain "..".
        QCOMPARE(QFileInfo(app().CurrentFolder).canonicalFilePath(), QFileInfo(working).canonicalFilePath());
        // The registered set was connected: its folder is the data folder.
        QCOMPARE(QFileInfo(app().DbFolder).canonicalFilePath(), QFileInfo(set->folder()).canonicalFilePath());
        QVERIFY(script.texts().isEmpty());
    }
};

int main(int argc, char **argv)
{
    // One application object for all tests; runProgram() is given the same one each time. It has
    // to be the program's own class, which the tests cast to.
    Application qa(argc, argv);
    TestStartup t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_startup.moc"
