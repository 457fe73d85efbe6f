// The recalculation by all certificates on a set held by a Firebird server:
// the archives are those the main database lists, so a closed month without
// one is skipped as it is on a local set, and a run that fails says why.
#include "dbtest.h"
#include "fbserver.h"
#include "testsupport.h"

#include "certificates/allcertificates.h"
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "shell/appcontext.h"
#include "shell/archivetable.h"
#include "shell/databaselist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace certificates;

class TestAllCertificatesServer : public QObject {
    Q_OBJECT
    testsupport::FirebirdServer server;
    QString m_folder;
    QTemporaryDir m_local;

    static void run(const QString &sql, const QList<fb::Value> &params = {}) { testsupport::run(sql, params); }
    static int insert(const QString &sql, const QList<fb::Value> &params = {})
    {
        return int(testsupport::scalar(sql, params));
    }
    static int count(const QString &sql) { return int(testsupport::scalar(sql)); }

private slots:
    void init()
    {
        REQUIRE_FIREBIRD_SERVER(server);
        m_folder = server.dataFolder() + QStringLiteral("/office");
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(QFile::copy(schema::templateFolder() + '/' + schema::kMainFile, m_folder + QStringLiteral("/BAZA.GDB")));
        QFile::setPermissions(m_folder + QStringLiteral("/BAZA.GDB"), QFile::ReadOwner | QFile::WriteOwner);
        AppContext &a = app();
        a.closeConnections();
        a.connection = dblist::target(server.remoteName(m_folder + QStringLiteral("/BAZA.GDB")));
        QCOMPARE(a.connection.connectionKind, QStringLiteral("NET"));
        a.IBDatabase1.setDatabaseName(a.connection.mainName);
        a.IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
        a.IBDatabase1.open();
        a.DbFolder = m_local.path();
        a.CurrentPeriodMonth = 0;
        a.CurrentPeriodYear = 2012;
        // January 2012 is open: November and December 2011 are closed, and
        // the server holds no archive of either.
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 0, GLOBAL_SETTINGS_YEAR = 2012"));
        const int house = insert(QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA) values (1) returning ADRES_NPP"));
        const int account = insert(QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KPROG, LS_KPROG_ALL) "
                                                  "values ('1', ?, 2, 2) returning LS_NPP"),
                                   {house});
        const int resident = insert(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_TIPPROG_ID, "
                                                   "GILEC_ARHIVE) values (?, 'Первый', 0, 0) returning GILEC_NPP"),
                                    {account});
        const int cert = insert(QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID, SPRAVKI_DATBEG, SPRAVKI_DATEND) "
                                               "values (?, '2011-11-11', '2011-11-20') returning SPRAVKI_NPP"),
                                {account});
        run(QStringLiteral("insert into T_SPRAVKI_GILEC (SPRAVKI_GILEC_NOMLS_ID, SPRAVKI_GILEC_SPRAVKI_ID, "
                           "SPRAVKI_GILEC_GILEC_ID, SPRAVKI_GILEC_LUDIPERTIP_ID) values (?, ?, ?, 1)"),
            {account, cert, resident});
    }
    void cleanup()
    {
        app().closeConnections();
        app().connection = {};
        QDir(m_folder).removeRecursively();
    }

    // As on a local set: the month is named and skipped, the run is written.
    void aClosedMonthWithoutItsArchiveIsSkipped()
    {
        AllRecalcOptions o = programAllRecalcOptions();
        o.rebuildAccounts = {};
        const AllRecalcOutcome out = recalculateAllCertificates(app().IBDatabase1, o);
        QVERIFY2(out.written, qPrintable(out.text));
        QCOMPARE(out.monthsSkipped, QStringList{QStringLiteral("Ноябрь 2011")});
        QCOMPARE(out.text, allRunDoneText({QStringLiteral("Ноябрь 2011")}));
        QCOMPARE(count(QStringLiteral("select count(*) from T_NACHFULLPER where NACHFULLPER_SPRAVKI_ID = -99")), 0);
        QCOMPARE(testsupport::dump(QStringLiteral("select SPRAVKI_RASHET_MONTH_A, SPRAVKI_RASHET_RASCHET_A, "
                                                  "SPRAVKI_RASHET_NAMEPUT_A from T_SPRAVKI_RASHET "
                                                  "where SPRAVKI_RASHET_SPRAVKI_ID = -99")),
                 QStringList{QStringLiteral("11|0|") + m_folder + '/'});
    }

    // An archive the main database lists but the server lacks: the run
    // fails, and what the user is told carries the server's reason.
    void aFailedRunSaysWhy()
    {
        fb::Transaction tr(&app().IBDatabase1);
        fb::inTransaction(tr, [&] { archivetable::record(app().IBDatabase1, tr, 10, 2011, QStringLiteral("112011.gdb")); });
        AllRecalcOptions o = programAllRecalcOptions();
        o.rebuildAccounts = {};
        const AllRecalcOutcome out = recalculateAllCertificates(app().IBDatabase1, o);
        QVERIFY(!out.written);
        QVERIFY(!out.error.isEmpty());
        QCOMPARE(out.text, allRunFailedText() + '\n' + out.error);
        QVERIFY2(out.text.contains(QStringLiteral("112011.gdb")), qPrintable(out.text));
    }
};

QTEST_MAIN(TestAllCertificatesServer)
#include "tst_allcertificatesserver.moc"
