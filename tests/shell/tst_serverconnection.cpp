// The program on a set held by a Firebird server: a refused or unanswered
// start keeps the database choice open with the reason, and a server that
// stops and starts again under a logged-in program ends in a reconnect, not
// in "Ошибка!" on every action.
#include "fbserver.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "platform/schemaupdate.h"
#include "program/registerall.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "shell/appcontext.h"
#include "shell/application.h"
#include "shell/connection.h"
#include "shell/heartbeat.h"
#include "shell/logins.h"
#include "shell/loadbasedialog.h"
#include "shell/mainform.h"
#include "shell/sessions.h"
#include "shell/windowregistry.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QProcess>
#include <QDateTime>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

namespace {

int count(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
{
    fb::Query q(&db);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    const int n = int(q.field(0).toInt());
    q.transaction()->commit();
    return n;
}

void resetApp(const QString &folder)
{
    AppContext &a = app();
    a.closeConnections();
    a.CurrentFolder = folder;
    a.BaseConnected = false;
    a.CurrentUserId = -1;
    a.statusTexts = QStringList{QString(), QString(), QString()};
    sessions::current() = {};
}

} // namespace

namespace {
// What an update's hold says to everybody else.
QString updaterSentence()
{
    return QStringLiteral("Базы данных сейчас обновляет до версии %1 пользователь SYSDBA на компьютере updater (начато "
                          "17.12.2026 11:40). Пока обновление не закончится, работать с ними нельзя.")
        .arg(schema::programVersion());
}

// Firebird's own texts are English; the user reads the program's words.
bool inEnglish(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    return text.contains(word);
}
} // namespace

class TestServerConnection : public QObject {
    Q_OBJECT

    testsupport::FirebirdServer server;
    QString mainOnServer; // the registered path: host:/folder/BAZA.GDB
    QTemporaryDir work;
    QByteArray password;

    // Logs in as the first user and registers the session, as the login does.
    void logIn()
    {
        QCOMPARE(connection::connectPath(mainOnServer), connection::Outcome::Connected);
        const auto user = sessions::findUser(app().IBDatabase1, QStringLiteral("Бухгалтер"), QString());
        QVERIFY(user);
        app().CurrentUserId = user->id;
        QCOMPARE(sessions::enter(app().IBDatabase1, user->id, false, &sessions::current()), sessions::Entry::Entered);
    }

    int sessionRows()
    {
        fb::Database probe(mainOnServer);
        probe.open();
        return count(probe, QStringLiteral("select count(*) from T_USERSSESION where USERSSESION_NPP = ?"),
                     {sessions::current().key});
    }

private slots:
    void initTestCase()
    {
        REQUIRE_FIREBIRD_SERVER(server);
        password = qgetenv("DOMSCHET_DB_PASSWORD");
        // A set in the server's folder: the pristine set copied there before
        // the server first opens it.
        const QString folder = server.dataFolder() + QStringLiteral("/office");
        QVERIFY(QDir().mkpath(folder));
        const QString tpl = schema::templateFolder();
        for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile}) {
            QVERIFY(QFile::copy(tpl + '/' + f, folder + '/' + f));
            QFile::setPermissions(folder + '/' + f, QFile::ReadOwner | QFile::WriteOwner);
        }
        mainOnServer = server.remoteName(folder + QStringLiteral("/BAZA.GDB"));
        QVERIFY(QDir::setCurrent(work.path()));
        MainForm::showSplash = false;
        program::registerAllWindows();
    }

    void init()
    {
        QVERIFY(server.isRunning() || server.start());
        qputenv("DOMSCHET_DB_PASSWORD", password);
        resetApp(work.path());
    }

    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<MainForm *>(w)) {
                if (auto *ed = qobject_cast<EditDialogBase *>(w))
                    ed->CloseWithoutAsking = true;
                w->hide();
            }
        app().closeConnections();
        sessions::current() = {};
    }

    void refusedOrUnansweredStartStaysInTheChoice_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("cause");
        QTest::newRow("wrong password") << QString() << QByteArray("wrong") << QStringLiteral("имя пользователя или пароль");
        QTest::newRow("no server on the port")
            << QStringLiteral("127.0.0.1/1:/srv/domschet/BAZA.GDB") << QByteArray() << QStringLiteral("сервер не отвечает");
        QTest::newRow("no such file on the server")
            << QStringLiteral("@/nowhere/BAZA.GDB") << QByteArray() << QStringLiteral("не может открыть файл базы данных");
    }
    void refusedOrUnansweredStartStaysInTheChoice()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, password);
        QFETCH(QString, cause);
        if (path.isEmpty())
            path = mainOnServer;
        path.replace(QLatin1Char('@'), server.host() + ':');
        if (!password.isEmpty())
            qputenv("DOMSCHET_DB_PASSWORD", password);
        const QString host = path.section(':', 0, 0);
        QVERIFY(dblist::save(work.path(), {{QStringLiteral("Сервер"), path}}));
        msg::Script script;
        bool mainClosed = false;
        LoadBaseDialog choice;
        choice.closeMainWindow = [&] { mainClosed = true; };
        choice.show();
        QTest::mouseClick(choice.okButton, Qt::LeftButton);
        // Told in Russian, with the server and the cause; the window stays
        // for another choice and nothing is open behind it.
        QCOMPARE(script.texts().size(), 1);
        const QString text = script.texts().first();
        QVERIFY2(text.startsWith(QStringLiteral("Не удалось подключиться к серверу ") + host), qPrintable(text));
        QVERIFY2(text.contains(cause), qPrintable(text));
        QVERIFY(choice.isVisible());
        QVERIFY(!app().BaseConnected);
        QVERIFY(!app().IBDatabase1.isOpen());
        QCOMPARE(app().statusTexts[0], connection::kFailedText);
        // Mended, the same window connects.
        qputenv("DOMSCHET_DB_PASSWORD", this->password);
        if (path == mainOnServer) {
            script.clear();
            QTest::mouseClick(choice.okButton, Qt::LeftButton);
            QVERIFY(script.texts().isEmpty());
            QVERIFY(app().BaseConnected);
            QVERIFY(!choice.isVisible());
        }
        choice.hide();
        QVERIFY(!mainClosed);
    }

    // A server restarted under a logged-in program: the next action says the
    // connection is lost and reconnects on "Да"; the same query objects of
    // the window work again on the new attachment.
    void restartedServerIsOfferedAgain_data()
    {
        QTest::addColumn<bool>("crash");
        QTest::newRow("stopped by the administrator") << false;
        QTest::newRow("killed") << true;
    }
    void restartedServerIsOfferedAgain()
    {
        QFETCH(bool, crash);
        MainForm main;
        logIn();
        const int session = sessions::current().key;

        // A window's action: a query kept by the window, run on a click.
        QPushButton action;
        fb::Query users(&app().IBDatabase1);
        users.setSql(QStringLiteral("select count(*) from T_USERS"));
        int seen = -1;
        QObject::connect(&action, &QPushButton::clicked, [&] {
            users.open();
            seen = int(users.field(0).toInt());
            users.transaction()->commit();
        });
        action.show();
        QTest::mouseClick(&action, Qt::LeftButton);
        QCOMPARE(seen, 1);

        crash ? server.kill() : server.stop();
        QVERIFY(server.start());
        seen = -1;
        msg::Script script;
        script.answer(msg::Button::Yes);
        QTest::mouseClick(&action, Qt::LeftButton);
        const QStringList texts = script.texts();
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts[0].startsWith(QStringLiteral("Соединение с сервером потеряно")), qPrintable(texts[0]));
        QVERIFY(texts[0].contains(server.host()));
        QCOMPARE(texts[1], QStringLiteral("Соединение с сервером восстановлено. Повторите последнее действие."));
        QVERIFY(!texts.contains(QStringLiteral("Ошибка!")));
        QCOMPARE(main.statusPanels[0]->text(), connection::kConnectedText);
        QVERIFY(!connection::isLost());
        // The session goes on in its own row.
        QCOMPARE(sessions::current().key, session);
        QCOMPARE(sessionRows(), 1);
        script.clear();
        QTest::mouseClick(&action, Qt::LeftButton);
        QCOMPARE(seen, 1);
        QVERIFY(script.texts().isEmpty());
        main.shutDown();
        QCOMPARE(sessionRows(), 0);
    }

    // "Нет", or the server still down: the status bar says the connection is
    // lost, every action says so again (never a bare "Ошибка!"), and the
    // stamp reconnects by itself, without a question, once the server is back.
    void stampReconnectsQuietlyWhenTheServerIsBack()
    {
        MainForm main;
        logIn();
        QPushButton action;
        int seen = -1;
        QObject::connect(&action, &QPushButton::clicked, [&] {
            seen = count(app().IBDatabase1, QStringLiteral("select count(*) from T_USERS"));
        });
        action.show();

        server.kill();
        msg::Script script;
        script.answer(msg::Button::No);
        QTest::mouseClick(&action, Qt::LeftButton);
        QCOMPARE(script.texts().size(), 2);
        QVERIFY(script.texts()[0].startsWith(QStringLiteral("Соединение с сервером потеряно")));
        QCOMPARE(main.statusPanels[0]->text(), connection::kLostText);
        QVERIFY(!main.statusPanels[1]->text().isEmpty());
        QVERIFY2(!inEnglish(main.statusPanels[1]->text()), qPrintable(main.statusPanels[1]->text()));
        QCOMPARE(main.sessionTimer->interval(), connection::kRetryIntervalMs);

        // Asked again while the server is down: a reconnect that fails says why.
        script.clear();
        script.answer(msg::Button::Yes);
        QTest::mouseClick(&action, Qt::LeftButton);
        QCOMPARE(script.texts().size(), 2);
        QVERIFY(script.texts()[0].startsWith(QStringLiteral("Соединение с сервером потеряно")));
        QVERIFY2(script.texts()[1].contains(QStringLiteral("сервер не отвечает")), qPrintable(script.texts()[1]));
        QVERIFY(connection::isLost());
        // The status bar gives the cause in the message's words.
        QVERIFY2(script.texts()[1].contains(main.statusPanels[1]->text()), qPrintable(main.statusPanels[1]->text()));

        // The stamp while the server is down: nothing shown.
        script.clear();
        main.stampSession();
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(main.statusPanels[0]->text(), connection::kLostText);

        QVERIFY(server.start());
        main.stampSession();
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(main.statusPanels[0]->text(), connection::kConnectedText);
        QCOMPARE(main.sessionTimer->interval(), sessions::kCheckIntervalMs);
        QCOMPARE(sessionRows(), 1);
        QTest::mouseClick(&action, Qt::LeftButton);
        QCOMPARE(seen, 1);
        QVERIFY(script.texts().isEmpty());
        main.shutDown();
    }

    // The stamp itself finds the server gone: marked without a message.
    void stampNoticesTheLossQuietly()
    {
        MainForm main;
        logIn();
        server.stop();
        msg::Script script;
        main.stampSession();
        QVERIFY(script.texts().isEmpty());
        QVERIFY(connection::isLost());
        QCOMPARE(main.statusPanels[0]->text(), connection::kLostText);
        QVERIFY2(!main.statusPanels[1]->text().isEmpty() && !inEnglish(main.statusPanels[1]->text()),
                 qPrintable(main.statusPanels[1]->text()));
        QVERIFY(server.start());
        main.stampSession();
        QVERIFY(script.texts().isEmpty());
        QVERIFY(!connection::isLost());
        QCOMPARE(sessionRows(), 1);
        main.shutDown();
    }

    // Open windows after the reconnect: the list reads the rows another user
    // wrote meanwhile, an unchanged edit window shows its row as it is now,
    // A clerk who sees the server's folder, which belongs to the server's
    // account: the program's reports, logs and recalculation folders go to
    // the clerk's own folder for that server, none into the server's.
    void aServersFolderGetsNoneOfTheUsersFolders()
    {
        QTemporaryDir home;
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        const QString folder = mainOnServer.section(':', 1).section('/', 0, -2);
        const QStringList before = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // The server's account owns its folder (here any account but ours).
        QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        auto back = qScopeGuard([&] {
            [[maybe_unused]] const int r = ::chown(QFile::encodeName(folder).constData(), ::geteuid(), ::getegid());
            dataHome.isEmpty() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", dataHome);
        });
        MainForm main;
        logIn();
        QVERIFY2(app().DbFolder.startsWith(home.path()), qPrintable(app().DbFolder));
        main.show();
        QTRY_VERIFY(QFileInfo(QDir(app().DbFolder).filePath(QStringLiteral("ReportSave"))).isDir());
        QVERIFY(errorlog::append(app().DbFolder, QStringLiteral("проверка"), QDateTime::currentDateTime()));
        QCOMPARE(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), before);
        // Made as the user makes any folder.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat st{};
        QVERIFY(::stat(QFile::encodeName(QDir(app().DbFolder).filePath(QStringLiteral("Log"))).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, 0777 & ~mask);
        main.shutDown();
    }

    // and an edit window with typed input keeps it.
    void openWindowsAreRefreshedAndTypedInputKept()
    {
        MainForm main;
        logIn();
        fb::execute(app().IBDatabase1, QStringLiteral("delete from S_OKRUG"));
        fb::execute(app().IBDatabase1, QStringLiteral("delete from S_CITY"));
        fb::execute(app().IBDatabase1, QStringLiteral("insert into S_CITY (CITY_ID, CITY_NAME) values (1, 'Первый')"));
        fb::execute(app().IBDatabase1, QStringLiteral("insert into S_CITY (CITY_ID, CITY_NAME) values (2, 'Второй')"));
        fb::execute(app().IBDatabase1, QStringLiteral("insert into S_OKRUG (OKRUG_ID, OKRUG_NAME) values (1, 'Старый')"));
        const int city = count(app().IBDatabase1, QStringLiteral("select CITY_NPP from S_CITY where CITY_ID = 1"));
        const int okrug = count(app().IBDatabase1, QStringLiteral("select OKRUG_NPP from S_OKRUG"));

        auto *list = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_S_CITY"));
        QVERIFY(list);
        list->show();
        QCOMPARE(list->rowCount(), 2);
        auto *typed = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_S_CITY_E"));
        typed->EditNpp = city;
        typed->EditMode = true;
        typed->CallerCaption = QStringLiteral("Населенный пункт");
        typed->show();
        QCOMPARE(typed->nameEdit->text(), QStringLiteral("Первый"));
        typed->nameEdit->setFocus();
        typed->nameEdit->selectAll();
        QTest::keyClicks(typed->nameEdit, QStringLiteral("Typed"));
        QVERIFY(typed->windowTitle().endsWith(QStringLiteral(" *")));
        auto *untouched = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_S_OKRUG_E"));
        untouched->EditNpp = okrug;
        untouched->EditMode = true;
        untouched->CallerCaption = QStringLiteral("Округ");
        untouched->show();
        QCOMPARE(untouched->nameEdit->text(), QStringLiteral("Старый"));

        server.kill();
        msg::Script script;
        main.stampSession();
        QVERIFY(connection::isLost());
        QVERIFY(server.start());
        {
            // Another user works on meanwhile.
            fb::Database other(mainOnServer);
            other.open();
            fb::execute(other, QStringLiteral("insert into S_CITY (CITY_ID, CITY_NAME) values (3, 'Третий')"));
            fb::execute(other, QStringLiteral("update S_OKRUG set OKRUG_NAME = 'Новый'"));
        }
        main.stampSession();
        QVERIFY(!connection::isLost());
        QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('\n')));
        QCOMPARE(list->rowCount(), 3);
        QCOMPARE(typed->nameEdit->text(), QStringLiteral("Typed"));
        QVERIFY(typed->windowTitle().endsWith(QStringLiteral(" *")));
        QCOMPARE(untouched->nameEdit->text(), QStringLiteral("Новый"));
        // The typed input is written through the new attachment.
        QVERIFY(typed->save());
        QCOMPARE(count(app().IBDatabase1, QStringLiteral("select count(*) from S_CITY where CITY_NAME = 'Typed'")), 1);
        main.shutDown();
    }

    // A clerk (a server account of her own, no administrator) has a card
    // open with input typed and not saved when her program is cut off: her
    // attachments killed by the administrator, or the server restarted.
    // The administrator's program logs in at once and leaves her session
    // alone (her stamp is fresh); an exclusive login is refused while it
    // is. Her program does not come back within the stale time (her stamp
    // aged by hand), and the accountant goes in exclusively. Her program
    // finds the loss at its heartbeat's next look, not at her next action,
    // says in words that it may not go back in, keeps every window and her
    // input, holds up nobody, and goes back in by itself once the accountant
    // has left; her input is then written.
    void aClerkCutOffKeepsHerInputAndComesBack_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("her attachments killed") << false;
        QTest::newRow("the server restarted") << true;
    }
    void aClerkCutOffKeepsHerInputAndComesBack()
    {
        QFETCH(bool, restart);
        const QString setFolder = mainOnServer.section('/', 0, -2);
        for (const QString &login : {QStringLiteral("DS_CLERK"), QStringLiteral("DS_BUH")}) {
            QString error;
            QVERIFY2(server.createLogin(login, QStringLiteral("pw5"), &error), qPrintable(error));
            const logins::GrantResult granted = logins::grantLogin(setFolder, login.toLower(), false);
            QVERIFY2(granted.problems.isEmpty(), qPrintable(granted.problems.join(u'\n')));
        }
        auto program = [&](const QString &user, const QString &password) {
            auto db = std::make_unique<fb::Database>(mainOnServer);
            db->setParams(testsupport::anotherProgram({QStringLiteral("user_name=") + user,
                                                       QStringLiteral("password=") + password,
                                                       QStringLiteral("lc_ctype=UTF8")}));
            db->open();
            return db;
        };
        const QString sysdba = server.password();
        auto administrator = [&] { return program(QStringLiteral("SYSDBA"), sysdba); };

        testsupport::ServerLogin as(server, QStringLiteral("DS_CLERK"), QStringLiteral("pw5"));
        MainForm main;
        logIn();
        QVERIFY(connection::keepAlive());
        const int her = sessions::current().key;
        const int user = app().CurrentUserId;
        fb::execute(app().IBDatabase1, QStringLiteral("delete from S_OKRUG"));
        fb::execute(app().IBDatabase1, QStringLiteral("delete from S_CITY"));
        fb::execute(app().IBDatabase1, QStringLiteral("insert into S_CITY (CITY_ID, CITY_NAME) values (1, 'Первый')"));
        auto *typed = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_S_CITY_E"));
        QVERIFY(typed);
        typed->EditNpp = count(app().IBDatabase1, QStringLiteral("select CITY_NPP from S_CITY where CITY_ID = 1"));
        typed->EditMode = true;
        typed->CallerCaption = QStringLiteral("Населенный пункт");
        typed->show();
        typed->nameEdit->setFocus();
        typed->nameEdit->selectAll();
        QTest::keyClicks(typed->nameEdit, QStringLiteral("Zarechye"));
        QVERIFY(typed->windowTitle().endsWith(QStringLiteral(" *")));

        if (restart) {
            server.stop();
            QVERIFY(server.start());
        } else {
            auto admin = administrator();
            fb::execute(*admin, QStringLiteral("delete from MON$ATTACHMENTS where MON$REMOTE_PROCESS containing ?"),
                        {fb::programToken()});
        }
        auto admin = administrator();
        auto sessionRow = [&] {
            return count(*admin, QStringLiteral("select count(*) from T_USERSSESION where USERSSESION_NPP = ?"), {her});
        };
        // The administrator's login at once: her session stays.
        sessions::Session adminSession;
        QCOMPARE(sessions::enter(*admin, user, false, &adminSession), sessions::Entry::Entered);
        QCOMPARE(sessionRow(), 1);
        sessions::leave(*admin, adminSession);
        auto accountant = program(QStringLiteral("DS_BUH"), QStringLiteral("pw5"));
        QCOMPARE(sessions::enter(*accountant, user, true), sessions::Entry::OthersPresent);
        QCOMPARE(sessionRow(), 1);

        // Her program does not come back within the stale time.
        fb::execute(*admin, QStringLiteral("update T_USERSSESION set USERSSESION_STAMP = "
                                           "dateadd(second, ?, current_timestamp) where USERSSESION_NPP = ?"),
                    {-(sessions::kStaleAfterSeconds + 20), her});
        sessions::Session exclusive;
        QCOMPARE(sessions::enter(*accountant, user, true, &exclusive), sessions::Entry::Entered);
        QCOMPARE(sessionRow(), 0);

        msg::Script script;
        sessions::heartbeat().beatNow();
        QVERIFY(sessions::heartbeat().health().failed);
        main.stampSession();
        QCOMPARE(script.texts().size(), 1);
        const QString told = script.texts().value(0);
        QVERIFY2(told.startsWith(sessions::refusalText(sessions::Entry::ExclusiveUserPresent)), qPrintable(told));
        QVERIFY2(told.contains(connection::kKeptText), qPrintable(told));
        QVERIFY(!main.isClosed());
        QVERIFY(typed->isVisible());
        QCOMPARE(typed->nameEdit->text(), QStringLiteral("Zarechye"));
        QVERIFY(typed->windowTitle().endsWith(QStringLiteral(" *")));
        QCOMPARE(main.statusPanels[0]->text(), connection::kHeldOutText);
        // She holds up nobody: no attachment of her program is left.
        QCOMPARE(count(*admin, QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$REMOTE_PROCESS "
                                              "containing ?"),
                       {fb::programToken()}),
                 0);

        // Saving meanwhile is told in words, and her input stays.
        script.clear();
        try {
            typed->save();
            QFAIL("written while kept out");
        } catch (const std::exception &e) {
            errorhandler::report(e);
        }
        QCOMPARE(script.texts().size(), 1);
        QVERIFY2(script.texts().value(0).startsWith(sessions::refusalText(sessions::Entry::ExclusiveUserPresent)),
                 qPrintable(script.texts().value(0)));
        QVERIFY(!script.texts().contains(QStringLiteral("Ошибка!")));
        QCOMPARE(typed->nameEdit->text(), QStringLiteral("Zarechye"));

        // While he works, the ticks try again and say nothing more.
        script.clear();
        main.stampSession();
        QVERIFY(script.texts().isEmpty());
        QVERIFY(connection::isLost());

        // He leaves: she is back in at the next tick, her input as typed.
        sessions::leave(*accountant, exclusive);
        main.stampSession();
        QCOMPARE(script.texts(), QStringList{connection::kBackInText});
        QVERIFY(!connection::isLost());
        QCOMPARE(main.statusPanels[0]->text(), connection::kConnectedText);
        QVERIFY(sessions::current().isValid());
        QVERIFY(sessions::heartbeat().health().attached);
        QCOMPARE(typed->nameEdit->text(), QStringLiteral("Zarechye"));
        QVERIFY(typed->save());
        QCOMPARE(count(app().IBDatabase1, QStringLiteral("select count(*) from S_CITY where CITY_NAME = 'Zarechye'")),
                 1);
        main.shutDown();
        QCOMPARE(count(*admin, QStringLiteral("select count(*) from T_PROGRAM_RUN")), 0);
    }

    // A clerk's program cut off (her attachments killed by the
    // administrator), and an update taking the set meanwhile: her program
    // finds the loss at its heartbeat's next look, may not go back in, says
    // in words who updates and since when, keeps every window and her input,
    // holds up nobody, and goes back in by itself once the update has let go
    // of the set; her input is then written.
    void aClerkCutOffWhileAnUpdateHoldsTheSetComesBackAfterIt()
    {
        const QString setFolder = mainOnServer.section('/', 0, -2);
        QString error;
        QVERIFY2(server.createLogin(QStringLiteral("DS_CLERK"), QStringLiteral("pw5"), &error), qPrintable(error));
        const logins::GrantResult granted = logins::grantLogin(setFolder, QStringLiteral("ds_clerk"), false);
        QVERIFY2(granted.problems.isEmpty(), qPrintable(granted.problems.join(u'\n')));
        auto administrator = [&] {
            auto db = std::make_unique<fb::Database>(mainOnServer);
            db->setParams(testsupport::anotherProgram({QStringLiteral("user_name=SYSDBA"),
                                                       QStringLiteral("password=") + server.password(),
                                                       QStringLiteral("lc_ctype=UTF8")}));
            db->open();
            return db;
        };

        testsupport::ServerLogin as(server, QStringLiteral("DS_CLERK"), QStringLiteral("pw5"));
        MainForm main;
        logIn();
        QVERIFY(connection::keepAlive());
        fb::execute(app().IBDatabase1, QStringLiteral("delete from S_OKRUG"));
        fb::execute(app().IBDatabase1, QStringLiteral("delete from S_CITY"));
        fb::execute(app().IBDatabase1, QStringLiteral("insert into S_CITY (CITY_ID, CITY_NAME) values (1, 'Первый')"));
        auto *typed = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_S_CITY_E"));
        QVERIFY(typed);
        typed->EditNpp = count(app().IBDatabase1, QStringLiteral("select CITY_NPP from S_CITY where CITY_ID = 1"));
        typed->EditMode = true;
        typed->CallerCaption = QStringLiteral("Населенный пункт");
        typed->show();
        typed->nameEdit->setFocus();
        typed->nameEdit->selectAll();
        QTest::keyClicks(typed->nameEdit, QStringLiteral("Zarechye"));
        QVERIFY(typed->windowTitle().endsWith(QStringLiteral(" *")));

        fb::execute(*administrator(), QStringLiteral("delete from MON$ATTACHMENTS where MON$REMOTE_PROCESS containing ?"),
                    {fb::programToken()});
        // The update's program (another process, under SYSDBA) holds the set.
        QProcess update;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DOMSCHET_DB_USER"), server.user());
        env.insert(QStringLiteral("DOMSCHET_DB_PASSWORD"), server.password());
        update.setProcessEnvironment(env);
        update.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        update.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--child"), QStringLiteral("hold"), mainOnServer,
                      server.remoteName(setFolder.section(':', 1) + QStringLiteral("/NACH.GDB")),
                      server.remoteName(setFolder.section(':', 1) + QStringLiteral("/RASCHET.GDB"))});
        const auto ended = qScopeGuard([&] {
            if (update.state() == QProcess::Running) {
                update.write("\n");
                if (!update.waitForFinished(testsupport::waitGuardMs))
                    update.kill();
            }
        });
        QByteArray said;
        while (!said.contains("held\n") && update.waitForReadyRead(testsupport::waitGuardMs))
            said += update.readAllStandardOutput();
        QVERIFY2(said.contains("held\n"), said.constData());

        msg::Script script;
        sessions::heartbeat().beatNow();
        QVERIFY(sessions::heartbeat().health().failed);
        main.stampSession();
        QCOMPARE(script.texts().size(), 1);
        const QString told = script.texts().value(0);
        QVERIFY2(told.startsWith(updaterSentence()), qPrintable(told));
        QVERIFY2(told.contains(connection::kKeptText), qPrintable(told));
        QVERIFY(!main.isClosed());
        QVERIFY(typed->isVisible());
        QCOMPARE(typed->nameEdit->text(), QStringLiteral("Zarechye"));
        QVERIFY(typed->windowTitle().endsWith(QStringLiteral(" *")));
        QCOMPARE(main.statusPanels[0]->text(), connection::kHeldOutText);
        QVERIFY2(!main.statusPanels[1]->text().isEmpty() && updaterSentence().startsWith(main.statusPanels[1]->text()), qPrintable(main.statusPanels[1]->text()));
        QVERIFY(!app().IBDatabase1.isOpen() && !app().IBDatabaseNach.isOpen() && !app().IBDatabaseArhive.isOpen());

        // Saving meanwhile is told in words, and her input stays.
        script.clear();
        try {
            typed->save();
            QFAIL("written while the set is held");
        } catch (const std::exception &e) {
            errorhandler::report(e);
        }
        QCOMPARE(script.texts().size(), 1);
        QVERIFY2(script.texts().value(0).startsWith(updaterSentence()), qPrintable(script.texts().value(0)));
        QVERIFY(!script.texts().contains(QStringLiteral("Ошибка!")));
        QCOMPARE(typed->nameEdit->text(), QStringLiteral("Zarechye"));

        // While the update holds the set, the ticks try again and say nothing more.
        script.clear();
        main.stampSession();
        QVERIFY(script.texts().isEmpty());
        QVERIFY(connection::isLost());

        // The update lets go: she is back in at the next tick, her input as typed.
        update.write("\n");
        while (!said.contains("released\n") && update.waitForReadyRead(testsupport::waitGuardMs))
            said += update.readAllStandardOutput();
        QVERIFY2(said.contains("released\n"), said.constData());
        QVERIFY(update.waitForFinished(testsupport::waitGuardMs));
        main.stampSession();
        QCOMPARE(script.texts(), QStringList{connection::kBackInText});
        QVERIFY(!connection::isLost());
        QCOMPARE(main.statusPanels[0]->text(), connection::kConnectedText);
        QVERIFY(sessions::current().isValid());
        QVERIFY(sessions::heartbeat().health().attached);
        QCOMPARE(typed->nameEdit->text(), QStringLiteral("Zarechye"));
        QVERIFY(typed->save());
        QCOMPARE(count(app().IBDatabase1, QStringLiteral("select count(*) from S_CITY where CITY_NAME = 'Zarechye'")),
                 1);
        main.shutDown();
        QCOMPARE(count(*administrator(), QStringLiteral("select count(*) from T_PROGRAM_RUN")), 0);
    }
};

// "--child hold <main> <charges> <calc>": an update's program holding the
// set: takes the hold of the three databases, says "held", and lets go of
// them once a line comes on its input, saying "released".
int childHoldMain(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    std::vector<std::unique_ptr<fb::Database>> dbs;
    for (int i = 3; i < 6; ++i) {
        dbs.push_back(std::make_unique<fb::Database>(QString::fromLocal8Bit(argv[i])));
        dbs.back()->open();
        schema::holdDatabase(*dbs.back(), updaterSentence());
    }
    std::printf("held\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 3;
    for (auto it = dbs.rbegin(); it != dbs.rend(); ++it)
        schema::releaseHold(**it);
    std::printf("released\n");
    std::fflush(stdout);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc >= 6 && qstrcmp(argv[1], "--child") == 0 && qstrcmp(argv[2], "hold") == 0)
        return childHoldMain(argc, argv);
    Application qa(argc, argv);
    TestServerConnection t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_serverconnection.moc"
