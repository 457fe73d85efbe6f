// The accountant of an office closes the month under a server login of his
// own, neither SYSDBA nor the owner: once the administrator has given him
// the rights (--grant LOGIN --admin) the month closes and its archive lets
// every login of the program copy it; without them he is told, before the
// recalculation and before anything is made, what the administrator does,
// never that an archive exists that does not, and the error log has it. The
// copies a recalculation over closed months computes in go by the same rule.
#include "billing/monthchange.h"
#include "billing/monthchangewindows.h"
#include "billing/period.h"
#include "billing/recalcrun.h"
#include "fbserver.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "shell/appcontext.h"
#include "shell/connection.h"
#include "shell/logins.h"
#include "shell/sessions.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace billing;

namespace {

const QString kPassword = QStringLiteral("acc1");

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

QString fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestAccountantLogin : public QObject {
    Q_OBJECT

    testsupport::FirebirdServer server;
    QTemporaryDir work;
    QString folder; // the set's folder as the server sees it
    QString set;    // and as a connection names it

    QString mainName() const { return set + QStringLiteral("/") + schema::kMainFile; }

    // A set of its own for every case, with a second login of the office
    // given the program's rights.
    void placeSet()
    {
        static int sets = 0;
        folder = server.dataFolder() + QStringLiteral("/office%1").arg(++sets);
        QVERIFY(QDir().mkpath(folder));
        for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile}) {
            QVERIFY(QFile::copy(schema::templateFolder() + '/' + f, folder + '/' + f));
            QFile::setPermissions(folder + '/' + f, QFile::ReadOwner | QFile::WriteOwner);
        }
        set = server.remoteName(folder);
        QString error;
        QVERIFY2(server.createLogin(QStringLiteral("DS_CLERK"), QStringLiteral("clerk5"), &error), qPrintable(error));
        QVERIFY(logins::grantLogin(set, QStringLiteral("DS_CLERK"), false).problems.isEmpty());
    }

    // How the administrator gave `login` its rights: with --grant, with or
    // without --admin, or by hand the program's role and RDB$ADMIN (but not
    // the server's right to create databases).
    void giveRights(const QString &login, const QString &how)
    {
        QString error;
        QVERIFY2(server.createLogin(login, kPassword, &error), qPrintable(error));
        if (how == QLatin1String("grant admin") || how == QLatin1String("grant")) {
            const logins::GrantResult r = logins::grantLogin(set, login, how == QLatin1String("grant admin"));
            QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(u'\n')));
            return;
        }
        for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile}) {
            fb::Database db(set + QStringLiteral("/") + f);
            db.open();
            fb::execute(db, QStringLiteral("GRANT %1 TO USER %2").arg(fb::kProgramRole, login));
            fb::execute(db, QStringLiteral("GRANT RDB$ADMIN TO USER %1").arg(login));
        }
    }

    QStringList strayFiles() const
    {
        QStringList out = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile})
            out.removeAll(f);
        return out;
    }

    // "Ок" of the month change, the recalculation before it asked for.
    QStringList pressOk()
    {
        msg::Script script;
        MonthNextDialog dlg;
        dlg.show();
        dlg.recalcBeforeBox->setChecked(true);
        dlg.recalcAfterBox->setChecked(false);
        QTest::mouseClick(dlg.okButton, Qt::LeftButton);
        dlg.hide();
        return script.texts();
    }

private slots:
    void initTestCase()
    {
        REQUIRE_FIREBIRD_SERVER(server);
        QVERIFY(QDir::setCurrent(work.path()));
        app().CurrentFolder = work.path();
        app().ProgramFolder = work.path();
        registerMonthChangeWindows();
    }

    void cleanup()
    {
        app().closeConnections();
        sessions::current() = {};
    }

    void theAccountantClosesTheMonthUnderHisOwnLogin_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("told"); // empty: the month closes
        QTest::newRow("given the rights with --admin") << "DS_ACC1" << "grant admin" << "";
        QTest::newRow("given the program's rights only")
            << "DS_ACC2" << "grant"
            << "Учетная запись DS_ACC2 не может сделать архив месяца %1: сервер Firebird дает копировать базу данных "
               "только SYSDBA, её владельцу и учетной записи с ролью RDB$ADMIN в ней.";
        QTest::newRow("given RDB$ADMIN by hand, not the right to create databases")
            << "DS_ACC3" << "by hand"
            << "Учетной записи DS_ACC3 сервер не разрешает создавать базы данных, а для этого нужно сделать архив "
               "месяца %1 как новую базу данных на сервере.";
    }
    void theAccountantClosesTheMonthUnderHisOwnLogin()
    {
        QFETCH(QString, login);
        QFETCH(QString, how);
        QFETCH(QString, told);
        placeSet();
        giveRights(login, how);
        testsupport::ServerLogin as(server, login, kPassword);
        QCOMPARE(connection::connectPath(mainName()), connection::Outcome::Connected);
        const auto user = sessions::findUser(app().IBDatabase1, QStringLiteral("Бухгалтер"), QString());
        QVERIFY(user);
        app().CurrentUserId = user->id;
        QCOMPARE(sessions::enter(app().IBDatabase1, user->id, false, &sessions::current()), sessions::Entry::Entered);
        const Period closing = readOpenPeriod(app().IBDatabase1);
        QFile::remove(errorlog::filePath(app().DbFolder));

        const QStringList texts = pressOk();
        QCOMPARE(texts.size(), 1);
        if (told.isEmpty()) {
            QCOMPARE(texts[0], QStringLiteral("Переход на новый месяц выполнен"));
            QCOMPARE(readOpenPeriod(app().IBDatabase1), closing.next());
            QCOMPARE(strayFiles(), QStringList{closing.archiveFileName()});
            // The archive is his, and every login of the program may copy it.
            fb::Database archive(set + QStringLiteral("/") + closing.archiveFileName());
            archive.setParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + server.password()});
            archive.open();
            QCOMPARE(scalar(archive, QStringLiteral("select GLOBAL_SETTINGS_ARHIVE from T_GLOBAL_SETTINGS")), 1);
            for (const QString &l : {login, QStringLiteral("DS_CLERK")})
                QCOMPARE(scalar(archive, QStringLiteral("select count(*) from rdb$user_privileges where rdb$user = ? "
                                                        "and rdb$relation_name = 'RDB$ADMIN' and rdb$privilege = 'M'"),
                                {l}),
                         1);
            return;
        }
        const QString expected = told.arg(closing.archiveFileName());
        QVERIFY2(texts[0].startsWith(QStringLiteral("Переход на новый месяц не выполнен.\n") + expected), qPrintable(texts[0]));
        QVERIFY2(texts[0].contains(QStringLiteral("domschet-createdb %1 --grant %2 --admin").arg(set, login)),
                 qPrintable(texts[0]));
        QVERIFY(!texts[0].contains(QStringLiteral("Уже создан архивный файл")));
        // Nothing was touched: the month is open, no archive, no charges
        // recalculated, and the error log says why.
        QCOMPARE(readOpenPeriod(app().IBDatabase1), closing);
        QCOMPARE(strayFiles(), QStringList());
        QCOMPARE(scalar(app().IBDatabase1, QStringLiteral("select count(*) from T_ARHIV_MONTH")), 0);
        const QString log = fileText(errorlog::filePath(app().DbFolder));
        QVERIFY2(log.contains(login), qPrintable(log));
    }

    // The copies of the main database a recalculation over closed months
    // computes in: made under a login given --admin, refused in words
    // naming it under one without; an archive's copy under either.
    void aRecalculationCopiesUnderTheLoginsRights_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("mainCopied");
        QTest::newRow("given the rights with --admin") << "grant admin" << true;
        QTest::newRow("given the program's rights only") << "grant" << false;
    }
    void aRecalculationCopiesUnderTheLoginsRights()
    {
        QFETCH(QString, how);
        QFETCH(bool, mainCopied);
        placeSet();
        {
            // A closed month's archive the main database lists.
            QVERIFY(QFile::copy(schema::templateFolder() + QStringLiteral("/") + schema::kMainFile,
                                folder + QStringLiteral("/102015.gdb")));
            QFile::setPermissions(folder + QStringLiteral("/102015.gdb"), QFile::ReadOwner | QFile::WriteOwner);
            fb::Database main(mainName());
            main.open();
            fb::execute(main, QStringLiteral("insert into T_ARHIV_MONTH (ARHIV_YEAR, ARHIV_MONTH, ARHIV_FILE, ARHIV_MADE) "
                                             "values (2015, 9, '102015.gdb', current_timestamp)"));
        }
        const QString login = how == QLatin1String("grant") ? QStringLiteral("DS_RATES1") : QStringLiteral("DS_RATES2");
        giveRights(login, how);
        QTemporaryDir local;
        testsupport::ServerLogin as(server, login, kPassword);
        RecalcRunOptions o;
        o.where = DatabaseLocation::of(mainName());
        o.dbFolder = local.path();
        o.params = {QStringLiteral("lc_ctype=UTF8")};
        RecalcRunFolder run(o);
        run.create();
        try {
            run.fullCopy(schema::kMainFile, QStringLiteral("main.gdb"));
            QVERIFY(mainCopied);
        } catch (const RecalcRunError &e) {
            QVERIFY2(!mainCopied, qPrintable(e.text()));
            QVERIFY2(e.text().startsWith(QStringLiteral("Учетная запись %1 не может сделать копию основной базы данных "
                                                        "BAZA.GDB для расчета")
                                             .arg(login)),
                     qPrintable(e.text()));
            QVERIFY2(e.text().contains(QStringLiteral("domschet-createdb %1 --grant %2 --admin").arg(set, login)),
                     qPrintable(e.text()));
        }
        try {
            run.fullCopy(QStringLiteral("102015.gdb"), QStringLiteral("102015.gdb"));
            auto copy = run.attach(QStringLiteral("102015.gdb"));
            QCOMPARE(scalar(*copy, QStringLiteral("select count(*) from T_GLOBAL_SETTINGS")), 1);
        } catch (const RecalcRunError &e) {
            QFAIL(qPrintable(e.text()));
        }
        run.finish();
        QCOMPARE(QDir(folder).entryList({QStringLiteral("Rashet_*")}, QDir::Files), QStringList());
    }
};

QTEST_MAIN(TestAccountantLogin)
#include "tst_accountantlogin.moc"
