// An office whose every user logs in with a server login of their own, none
// of them an administrator, on the loopback server: the administrator's
// --grant gives a clerk everything the program uses (she logs in, every
// window opens as it does for SYSDBA, her payment is saved); an update from
// an older set keeps the rights every login and role had in all three
// databases, and so does one killed after its code went, at its finish; a
// login without the rights is told what the administrator does; a database
// the server refuses to create is told as what it is; an archive of an
// older version opens under the clerk's own login.
#include "billing/period.h"
#include "engineoffice.h"
#include "fbserver.h"
#include "oldschema.h"
#include "payments/paymentstore.h"
#include "platform/fbdb.h"
#include "platform/grants.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "platform/schemaupdate.h"
#include "program/registerall.h"
#include "shell/appcontext.h"
#include "shell/archivecopy.h"
#include "shell/connection.h"
#include "shell/dbadmin.h"
#include "shell/logins.h"
#include "shell/sessions.h"
#include "shell/setupdate.h"
#include "shell/windowregistry.h"
#include "testsupport.h"
#include "waitguard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

const QString kClerk = QStringLiteral("DS_CLERK");
const QString kPassword = QStringLiteral("clerk5");

int scalar(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
{
    fb::Query q(&db);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params.at(i));
    q.open();
    const int v = q.eof() ? -1 : int(q.field(0).toInt());
    q.transaction()->commit();
    return v;
}

// The objects of a kind the login (through its own rights or `role`'s)
// lacks a right on: the tables it may not write, the procedures and
// functions it may not run, the sequences it may not use.
QStringList lacking(fb::Database &db, const QString &login, const QString &role)
{
    const QString held = QStringLiteral(
        "exists (select 1 from rdb$user_privileges u where u.rdb$relation_name = %1 and u.rdb$privilege = '%2' "
        "and u.rdb$field_name is null and ((u.rdb$user = ? and u.rdb$user_type = 8) or (u.rdb$user = ? and "
        "u.rdb$user_type = 13)))");
    QStringList out;
    auto collect = [&](const QString &sql) {
        fb::Query q(&db);
        q.setSql(sql);
        q.setParam(0, login);
        q.setParam(1, role);
        q.open();
        for (; !q.eof(); q.next())
            out << q.field(0).toString().trimmed();
        q.transaction()->commit();
    };
    collect(QStringLiteral("select first 5 rdb$relation_name from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
                           "and rdb$relation_name <> 'T_SCHEMA_GRANT' and not ")
            + held.arg(QStringLiteral("rdb$relation_name"), QStringLiteral("I")));
    collect(QStringLiteral("select first 5 rdb$procedure_name from rdb$procedures where coalesce(rdb$system_flag, 0) = 0 "
                           "and not ")
            + held.arg(QStringLiteral("rdb$procedure_name"), QStringLiteral("X")));
    collect(QStringLiteral("select first 5 rdb$function_name from rdb$functions where coalesce(rdb$system_flag, 0) = 0 "
                           "and not ")
            + held.arg(QStringLiteral("rdb$function_name"), QStringLiteral("X")));
    collect(QStringLiteral("select first 5 rdb$generator_name from rdb$generators where coalesce(rdb$system_flag, 0) = 0 "
                           "and not ")
            + held.arg(QStringLiteral("rdb$generator_name"), QStringLiteral("G")));
    return out;
}

// Every right a set's code has, given by hand: to a login, or to a role
// the login is given.
void grantEverythingByHand(fb::Database &db, const QString &grantee)
{
    QStringList statements;
    fb::Query q(&db);
    q.setSql(QStringLiteral(
        "select 'GRANT ALL ON \"' || trim(rdb$relation_name) || '\" TO ' from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
        "union all select 'GRANT EXECUTE ON PROCEDURE \"' || trim(rdb$procedure_name) || '\" TO ' from rdb$procedures "
        " where coalesce(rdb$system_flag, 0) = 0 "
        "union all select 'GRANT EXECUTE ON FUNCTION \"' || trim(rdb$function_name) || '\" TO ' from rdb$functions "
        " where coalesce(rdb$system_flag, 0) = 0 "
        "union all select 'GRANT USAGE ON SEQUENCE \"' || trim(rdb$generator_name) || '\" TO ' from rdb$generators "
        " where coalesce(rdb$system_flag, 0) = 0 "
        "union all select 'GRANT USAGE ON EXCEPTION \"' || trim(rdb$exception_name) || '\" TO ' from rdb$exceptions "
        " where coalesce(rdb$system_flag, 0) = 0"));
    q.open();
    for (; !q.eof(); q.next())
        statements << q.field(0).toString() + grantee;
    q.transaction()->commit();
    fb::Transaction tr(&db);
    tr.start();
    for (const QString &s : std::as_const(statements)) {
        fb::Query g(&db, &tr);
        g.setParamCheck(false);
        g.setSql(s);
        g.exec();
    }
    tr.commit();
}

// Every registered window opened and closed again; what failed, by name.
QStringList windowFailures()
{
    msg::Script script;
    QStringList failures;
    QStringList names = windows::registeredNames();
    names.sort();
    for (const QString &name : std::as_const(names)) {
        if (!windows::isWindow(name))
            continue;
        try {
            QWidget *w = windows::instance(name);
            if (!w) {
                failures << name + QStringLiteral(": no instance");
                continue;
            }
            w->show();
            QCoreApplication::processEvents();
            w->hide();
        } catch (const std::exception &e) {
            const auto *fe = dynamic_cast<const fb::Error *>(&e);
            failures << name + QStringLiteral(": ") + (fe ? fe->message() : QString::fromUtf8(e.what())).section(u'\n', 0, 1);
        }
        for (const auto &s : script.shown())
            if (s.caption.startsWith(QStringLiteral("Ошибка")))
                failures << name + QStringLiteral(": ") + s.text.section(u'\n', 0, 1);
        script.clear();
    }
    return failures;
}

// domschet-createdb as the administrator runs it, under the login the
// environment names: its exit code and what it wrote to standard error.
std::pair<int, QString> runCreatedb(const QStringList &args)
{
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/domschet-createdb"), args);
    if (!p.waitForFinished(testsupport::waitGuardMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("domschet-createdb did not finish")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

void forgetWindows()
{
    for (const QString &n : windows::registeredNames())
        windows::unregister(n);
}

} // namespace

class TestServerLogins : public QObject {
    Q_OBJECT

    testsupport::FirebirdServer server;
    QTemporaryDir programFolder;
    QString folder; // the set's folder as the server sees it

    // A copy of the set in `source` in a folder of the server's of its own;
    // the folder as a connection names it ("host:/path").
    QString placeSet(const QString &source)
    {
        static int sets = 0;
        folder = server.dataFolder() + QStringLiteral("/office%1").arg(++sets);
        if (!QDir().mkpath(folder))
            return {};
        for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile}) {
            if (!QFile::copy(QDir(source).filePath(f), QDir(folder).filePath(f)))
                return {};
            QFile::setPermissions(QDir(folder).filePath(f), QFile::ReadOwner | QFile::WriteOwner);
        }
        return server.remoteName(folder);
    }

    static QStringList setFiles() { return {schema::kMainFile, schema::kChargesFile, schema::kCalcFile}; }

private slots:
    void initTestCase()
    {
        REQUIRE_FIREBIRD_SERVER(server);
        QString error;
        QVERIFY2(server.createLogin(kClerk, kPassword, &error), qPrintable(error));
        // This user's copies of archives go to a folder of the test's own.
        static QTemporaryDir data;
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        app().ProgramFolder = programFolder.path();
    }

    void cleanup()
    {
        app().closeConnections();
        archivecopy::release();
        sessions::current() = {};
        forgetWindows();
    }

    // A clerk with no rights yet is told at her login what the administrator
    // does; once he has run it, she works as SYSDBA does: every window opens
    // as it opens for him, and her payment is saved.
    void theGrantGivesAClerkWhatTheProgramUses()
    {
        const QString set = placeSet(schema::templateFolder());
        QVERIFY(!set.isEmpty());
        const QString main = set + QStringLiteral("/") + schema::kMainFile;
        {
            fb::Database db(main);
            db.open();
            testsupport::installEngineOffice(db, 5);
            fb::execute(db, QStringLiteral("execute procedure RASHET_NACH_LS_ALL"));
            fb::execute(db, QStringLiteral("execute procedure RASHET_LGOT_LS_ALL"));
        }
        {
            testsupport::ServerLogin as(server, kClerk, kPassword);
            msg::Script script;
            const connection::Outcome outcome = connection::connectPath(main);
            const QString told = script.texts().join(u'\n');
            QVERIFY2(outcome == connection::Outcome::ServerFailed, qPrintable(told));
            QVERIFY2(told.contains(QStringLiteral("domschet-createdb %1 --grant %2").arg(set, kClerk)), qPrintable(told));
        }

        // What SYSDBA sees of the windows on this set.
        QCOMPARE(connection::connectPath(main), connection::Outcome::Connected);
        program::registerAllWindows();
        const QStringList asAdministrator = windowFailures();
        forgetWindows();
        app().closeConnections();

        const logins::GrantResult granted = logins::grantLogin(set, kClerk.toLower(), false);
        QVERIFY2(granted.problems.isEmpty(), qPrintable(granted.problems.join(u'\n')));

        testsupport::ServerLogin as(server, kClerk, kPassword);
        QCOMPARE(connection::connectPath(main), connection::Outcome::Connected);
        const auto user = sessions::findUser(app().IBDatabase1, QStringLiteral("Бухгалтер"), QString());
        QVERIFY(user);
        app().CurrentUserId = user->id;
        QCOMPARE(sessions::enter(app().IBDatabase1, user->id, false, &sessions::current()), sessions::Entry::Entered);
        program::registerAllWindows();
        QCOMPARE(windowFailures(), asAdministrator);

        // A payment of hers, into a register of hers.
        fb::Query period(&app().IBDatabase1);
        period.setSql(QStringLiteral("select GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR, GLOBAL_SETTINGS_NAME "
                                     "from T_GLOBAL_SETTINGS"));
        period.open();
        const billing::LedgerPeriod ledger{int(period.field(0).toInt()), int(period.field(1).toInt()),
                                           period.field(2).toString()};
        period.transaction()->commit();
        period.close();
        fb::Query reg(&app().IBDatabase1);
        reg.setSql(QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_NOMPP, PAY_REESTR_DATE) values ('1', ?) "
                                  "returning PAY_REESTR_NPP"));
        reg.setParam(0, QDate(ledger.year, ledger.month0 + 1, 15));
        reg.open();
        const int registerKey = int(reg.field(0).toInt());
        reg.transaction()->commit();
        reg.close();
        const int account = scalar(app().IBDatabase1, QStringLiteral("select min(LS_NPP) from T_LS"));
        payments::PaymentWriter writer(app().IBDatabase1, app().IBDatabaseNach, ledger);
        payments::Payment p;
        p.registerKey = registerKey;
        p.account = account;
        p.month = ledger.month0;
        p.year = ledger.year;
        p.periodName = ledger.name;
        p.amount = Decimal::kopecks(150000);
        p.slice = accounts::DueSlice{QString(), -1, -1, -1};
        p.date = QDate(ledger.year, ledger.month0 + 1, 15);
        QStringList told;
        payments::SaveDialogue d;
        d.emptySpread = [&] { told << QStringLiteral("empty"); };
        d.chooseLine = [](const QStringList &) { return std::optional<int>(0); };
        d.bookPenalty = [] { return false; };
        d.refuse = [&](const QString &t) { told << t; };
        d.notice = [&](const QString &t) { told << t; };
        QCOMPARE(writer.save(p, payments::MarkBook(), d), payments::SaveResult::Saved);
        QVERIFY2(told.isEmpty(), qPrintable(told.join(u'\n')));
        QCOMPARE(scalar(app().IBDatabase1, QStringLiteral("select count(*) from T_OPLATLS where OPLATLS_NOMLS_ID = ?"),
                        {account}),
                 1);
    }

    // The administrator's command as the README gives it: refused under the
    // login it is for, giving nothing; under SYSDBA (the login named in any
    // case) it gives the program's role and RDB$ADMIN in the three
    // databases and the server's right to create databases, and given again
    // it adds nothing and says no problem; the login then lacks no right.
    void theGrantCommandGivesTheRightsUnderTheAdministratorOnly()
    {
        const QString login = QStringLiteral("DS_TYPIST");
        const QString set = placeSet(schema::templateFolder());
        QVERIFY(!set.isEmpty());
        QString error;
        QVERIFY2(server.createLogin(login, kPassword, &error), qPrintable(error));
        auto held = [&](const QString &file, const QString &role) {
            fb::Database db(set + QStringLiteral("/") + file);
            db.open();
            return scalar(db, QStringLiteral("select count(*) from rdb$user_privileges where rdb$user = ? and "
                                             "rdb$user_type = 8 and rdb$relation_name = ? and rdb$privilege = 'M'"),
                          {login, role});
        };
        {
            testsupport::ServerLogin as(server, login, kPassword);
            const auto [code, err] = runCreatedb({set, QStringLiteral("--grant"), login.toLower(), QStringLiteral("--admin")});
            QCOMPARE(code, 1);
            QVERIFY2(err.contains(QStringLiteral("Права учетным записям дает администратор: SYSDBA или владелец базы "
                                                 "данных (сейчас учетная запись %1)")
                                      .arg(login)),
                     qPrintable(err));
        }
        for (const QString &file : setFiles())
            QCOMPARE(held(file, fb::kProgramRole), 0);

        for (int pass = 1; pass <= 2; ++pass) {
            const auto [code, err] = runCreatedb({set, QStringLiteral("--grant"), login.toLower(), QStringLiteral("--admin")});
            QVERIFY2(code == 0, qPrintable(err));
            QVERIFY2(err.trimmed().isEmpty(), qPrintable(QStringLiteral("pass %1: %2").arg(pass).arg(err)));
        }
        for (const QString &file : setFiles()) {
            QCOMPARE(held(file, fb::kProgramRole), 1);
            QCOMPARE(held(file, QStringLiteral("RDB$ADMIN")), 1);
        }
        {
            fb::Database main(set + QStringLiteral("/") + schema::kMainFile);
            main.open();
            QCOMPARE(scalar(main, QStringLiteral("select count(*) from SEC$DB_CREATORS where SEC$USER = ?"), {login}), 1);
        }
        testsupport::ServerLogin as(server, login, kPassword);
        for (const QString &file : setFiles()) {
            fb::Database db(set + QStringLiteral("/") + file);
            db.open();
            QCOMPARE(lacking(db, login, fb::kProgramRole), QStringList());
            const grants::LoginRights rights = grants::loginRights(db);
            QVERIFY(rights.holdsAdminRole);
            QVERIFY(rights.mayCreate);
        }
    }

    // An update from an older set keeps what every login and role was given,
    // in all three databases, on the new code too: a login given every right
    // by hand, a role given them by hand, a login given the program's role;
    // a role given one procedure keeps that one. One killed after it dropped
    // the code keeps them at its finish.
    void anUpdateKeepsTheRightsOfEveryLoginAndRole_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("killed");
        QTest::newRow("a login given every right by hand") << "login" << false;
        QTest::newRow("a role given every right by hand") << "role" << false;
        QTest::newRow("a login given the program's role") << "program" << false;
        QTest::newRow("a login by hand, the update killed after its code went") << "login" << true;
    }
    void anUpdateKeepsTheRightsOfEveryLoginAndRole()
    {
        QFETCH(QString, how);
        QFETCH(bool, killed);
        const QString set = placeSet(testsupport::olderSetTemplate(2));
        QVERIFY(!set.isEmpty());
        const QString role = how == QLatin1String("role") ? QStringLiteral("OFFICE")
                             : how == QLatin1String("program") ? fb::kProgramRole
                                                                : QString();
        if (how == QLatin1String("program")) {
            QVERIFY(logins::grantLogin(set, kClerk, false).problems.isEmpty());
        } else {
            for (const QString &file : setFiles()) {
                fb::Database db(set + QStringLiteral("/") + file);
                db.open();
                if (role.isEmpty()) {
                    grantEverythingByHand(db, QStringLiteral("USER ") + kClerk);
                } else {
                    fb::executeDdl(db, QStringLiteral("CREATE ROLE ") + role);
                    grantEverythingByHand(db, QStringLiteral("ROLE ") + role);
                    fb::execute(db, QStringLiteral("GRANT %1 TO USER %2").arg(role, kClerk));
                }
            }
        }

        // A role given one procedure of the code, with the right to give it
        // on: it keeps that one, no more.
        {
            fb::Database db(set + QStringLiteral("/") + schema::kMainFile);
            db.open();
            fb::executeDdl(db, QStringLiteral("CREATE ROLE CASHIERS"));
            fb::execute(db, QStringLiteral("GRANT EXECUTE ON PROCEDURE RASHET_NACH_LS_ALL TO ROLE CASHIERS "
                                           "WITH GRANT OPTION"));
        }
        if (killed) {
            // Each database stopped right after its code was dropped, then
            // finished as the next open of the program finishes it.
            for (const QString &file : setFiles()) {
                fb::Database db(set + QStringLiteral("/") + file);
                db.open();
                const QString kind = file == schema::kChargesFile ? QStringLiteral("nach") : QStringLiteral("main");
                bool stopped = false;
                try {
                    schema::updateDatabase(db, kind, [&](const QString &step) {
                        if (step.endsWith(QLatin1String(": code dropped"))) {
                            stopped = true;
                            throw fb::Error(QStringLiteral("остановлено"));
                        }
                    });
                } catch (const fb::Error &) {
                }
                QVERIFY(stopped);
                db.close();
                db.open();
                schema::updateDatabase(db, kind);
            }
        } else {
            setupdate::Options options;
            options.ask = false;
            options.tell = [](const QString &, bool) {};
            const QString main = set + QStringLiteral("/") + schema::kMainFile;
            QCOMPARE(setupdate::ensureCurrent({main, set + QStringLiteral("/") + schema::kChargesFile,
                                               set + QStringLiteral("/") + schema::kCalcFile, programFolder.path()},
                                              options),
                     setupdate::Result::Current);
        }

        {
            fb::Database db(set + QStringLiteral("/") + schema::kMainFile);
            db.open();
            QCOMPARE(scalar(db, QStringLiteral("select count(*) from rdb$user_privileges where rdb$user = 'CASHIERS'")), 1);
            QCOMPARE(scalar(db, QStringLiteral("select rdb$grant_option from rdb$user_privileges where rdb$user = "
                                               "'CASHIERS' and rdb$relation_name = 'RASHET_NACH_LS_ALL' and "
                                               "rdb$privilege = 'X'")),
                     1);
        }
        testsupport::ServerLogin as(server, kClerk, kPassword);
        for (const QString &file : setFiles()) {
            fb::Database db(set + QStringLiteral("/") + file);
            db.setParams({QStringLiteral("role=") + role});
            db.open();
            QCOMPARE(schema::databaseVersion(db, file == schema::kChargesFile ? QStringLiteral("nach")
                                                                              : QStringLiteral("main"))
                         .version,
                     schema::programVersion());
            QCOMPARE(lacking(db, kClerk, role), QStringList());
            // Nothing waits to be granted.
            QCOMPARE(scalar(db, QStringLiteral("select count(*) from T_SCHEMA_GRANT")), 0);
            if (file == schema::kMainFile)
                fb::execute(db, QStringLiteral("execute procedure T_USERSSESION_D_GONE(?)"), {sessions::kStaleAfterSeconds});
        }
    }

    // A database the server does not create is told as what it is: a login
    // without the right names what the administrator gives, a file under the
    // name is a file that is there, a folder the server lacks is said so.
    void aRefusedCreationIsToldAsWhatItIs_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("asLogin");
        QTest::addColumn<QString>("told");
        QTest::newRow("a login without the right")
            << "new" << true << "Учетной записи DS_NOBODY сервер не разрешает создавать базы данных";
        QTest::newRow("a file under the name") << "existing" << false << "уже есть файл 12027.gdb";
        QTest::newRow("no such folder on the server") << "nofolder" << false << "папки нет на сервере";
    }
    void aRefusedCreationIsToldAsWhatItIs()
    {
        QFETCH(QString, where);
        QFETCH(bool, asLogin);
        QFETCH(QString, told);
        const QString set = placeSet(schema::templateFolder());
        if (where == QLatin1String("existing"))
            QVERIFY(QFile::copy(QDir(folder).filePath(schema::kMainFile), QDir(folder).filePath(QStringLiteral("12027.gdb"))));
        const QString name = where == QLatin1String("nofolder")
            ? server.remoteName(folder + QStringLiteral("/nowhere/12027.gdb"))
            : set + QStringLiteral("/12027.gdb");
        // A login the administrator gave nothing.
        std::unique_ptr<testsupport::ServerLogin> as;
        if (asLogin) {
            QString error;
            QVERIFY2(server.createLogin(QStringLiteral("DS_NOBODY"), kPassword, &error), qPrintable(error));
            as = std::make_unique<testsupport::ServerLogin>(server, QStringLiteral("DS_NOBODY"), kPassword);
        }
        try {
            fb::Database::create(name);
            QFAIL("the server created the database");
        } catch (const fb::Error &e) {
            QCOMPARE(e.isFileExisting(), where == QLatin1String("existing"));
            const QString text =
                logins::createFailureText(e, name, {QStringLiteral("архив месяца 12027.gdb"), name, true});
            QVERIFY2(text.contains(told), qPrintable(text));
            if (asLogin)
                QVERIFY2(text.contains(QStringLiteral("domschet-createdb %1 --grant DS_NOBODY --admin").arg(set)),
                         qPrintable(text));
        }
    }

    // The rebuild of a set's file on a server makes the file anew, and a
    // file is its restorer's: under a clerk's login, even one given
    // RDB$ADMIN, it is refused in words before anything is copied.
    void theRebuildIsTheAdministratorsUnderAnyOtherLogin()
    {
        const QString set = placeSet(schema::templateFolder());
        QVERIFY(logins::grantLogin(set, kClerk, true).problems.isEmpty());
        const QString file = QDir(folder).filePath(schema::kMainFile);
        const QByteArray before = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        testsupport::ServerLogin as(server, kClerk, kPassword);
        dbadmin::Progress progress;
        QString error;
        QVERIFY(!dbadmin::rebuildFiles({{file, set + QStringLiteral("/") + schema::kMainFile}}, programFolder.path(),
                                       false, progress, {}, &error));
        QCOMPARE(error, QStringLiteral("Перестройку базы данных BAZA.GDB на сервере делает администратор: SYSDBA или "
                                       "владелец базы (перестроенная база принадлежит тому, кто её перестроил, а "
                                       "учетная запись DS_CLERK им не является)."));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.size(), before.size());
        QCOMPARE(QDir(folder).entryList(QDir::Files), setFiles());
    }

    // An archive of an older version opens from a copy made under the
    // clerk's own login once the administrator has given her the program's
    // rights (the copy is hers, brought up to date, and dropped when she
    // lets it go); before that she is told what he does.
    void anOlderArchiveOpensUnderTheClerksLogin_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::newRow("the clerk given the program's rights") << true;
        QTest::newRow("the clerk given nothing in the archive") << false;
    }
    void anOlderArchiveOpensUnderTheClerksLogin()
    {
        QFETCH(bool, granted);
        const QString archiveFile = QStringLiteral("112025.gdb");
        QString set;
        {
            testsupport::TempDatabaseSet source;
            QVERIFY(source.isValid());
            set = placeSet(source.folder());
            QVERIFY(!set.isEmpty());
            const QString file = QDir(folder).filePath(archiveFile);
            QVERIFY(QFile::copy(QDir(testsupport::olderSetTemplate(2)).filePath(schema::kMainFile), file));
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
            fb::Database db(file);
            db.open();
            fb::execute(db, QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_ARHIVE = 1"));
        }
        {
            fb::Database main(set + QStringLiteral("/") + schema::kMainFile);
            main.open();
            fb::execute(main, QStringLiteral("insert into T_ARHIV_MONTH (ARHIV_YEAR, ARHIV_MONTH, ARHIV_FILE, ARHIV_MADE) "
                                             "values (2025, 10, ?, current_timestamp)"),
                        {archiveFile});
        }
        if (granted) {
            const logins::GrantResult r = logins::grantLogin(set, kClerk, false);
            QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(u'\n')));
        }
        const QString archive = set + QStringLiteral("/") + archiveFile;
        testsupport::ServerLogin as(server, kClerk, kPassword);
        try {
            const QString opened = archivecopy::openable(archive, programFolder.path());
            QVERIFY(granted);
            QVERIFY(opened != archive);
            fb::Database copy(opened);
            copy.open();
            QCOMPARE(schema::databaseVersion(copy, QStringLiteral("main")).version, schema::programVersion());
            QCOMPARE(scalar(copy, QStringLiteral("select GLOBAL_SETTINGS_ARHIVE from T_GLOBAL_SETTINGS")), 1);
            copy.close();
            archivecopy::release();
            QCOMPARE(QDir(folder).entryList({archiveFile + QStringLiteral(".*")}, QDir::Files), QStringList());
        } catch (const fb::Error &e) {
            QVERIFY2(!granted, qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("domschet-createdb %1 --grant %2").arg(set, kClerk)),
                     qPrintable(e.message()));
        }
    }
};

QTEST_MAIN(TestServerLogins)
#include "tst_serverlogins.moc"
