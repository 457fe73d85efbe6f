// Two clerks' rate recalculations on one Firebird server: each run's copies
// on the server have names of their own though both computers number their
// runs alike, a run is refused while another holds the recalculation lock
// (the refusal names the holder), and the month rows show the archives'
// folder on the server.
#include "dbtest.h"
#include "fbserver.h"
#include "testsupport.h"

#include "billing/raterecalc.h"
#include "billing/recalclock.h"
#include "billing/recalcrun.h"
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "shell/appcontext.h"
#include "shell/databaselist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace billing;

namespace {

const QStringList kParams{QStringLiteral("lc_ctype=UTF8")};

} // namespace

class TestRateRecalcServer : public QObject {
    Q_OBJECT
    testsupport::FirebirdServer server;
    QString m_folder;

    QString mainName() const { return server.remoteName(m_folder + QStringLiteral("/BAZA.GDB")); }

private slots:
    void init()
    {
        REQUIRE_FIREBIRD_SERVER(server);
        m_folder = server.dataFolder() + QStringLiteral("/office");
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
        for (const QString &f : {QStringLiteral("BAZA.GDB"), QStringLiteral("102015.gdb")}) {
            QVERIFY(QFile::copy(schema::templateFolder() + '/' + schema::kMainFile, m_folder + '/' + f));
            QFile::setPermissions(m_folder + '/' + f, QFile::ReadOwner | QFile::WriteOwner);
        }
    }
    void cleanup() { QDir(m_folder).removeRecursively(); }

    // Both computers' first run of the day is "<day>_0" in their own folders;
    // on the server the second's copy of the same month does not meet the
    // first's, which is still there.
    void twoComputersCopyTheSameMonthAtOnce()
    {
        QTemporaryDir first, second;
        auto options = [&](const QString &local) {
            RecalcRunOptions o;
            o.where = DatabaseLocation::of(mainName());
            o.dbFolder = local;
            o.params = kParams;
            o.day = QDate(2026, 12, 14);
            return o;
        };
        RecalcRunFolder one(options(first.path())), two(options(second.path()));
        one.create();
        two.create();
        QCOMPARE(one.name(), two.name());
        QString a, b;
        try {
            a = one.fullCopy(QStringLiteral("102015.gdb"), QStringLiteral("102015.gdb"));
            b = two.fullCopy(QStringLiteral("102015.gdb"), QStringLiteral("102015.gdb"));
        } catch (const RecalcRunError &e) {
            QFAIL(qPrintable(e.text()));
        }
        QVERIFY(a != b);
        for (RecalcRunFolder *run : {&one, &two}) {
            auto copy = run->attach(QStringLiteral("102015.gdb"));
            QCOMPARE(testsupport::scalar(QStringLiteral("select count(*) from T_GLOBAL_SETTINGS"), {}, copy.get()), 1);
        }
        one.finish();
        two.finish();
        QCOMPARE(QDir(m_folder).entryList(QStringList{QStringLiteral("Rashet_*")}, QDir::Files), QStringList{});
    }

    // While another clerk's recalculation holds the lock, a rate run is
    // refused at once with his name, and writes nothing.
    void aRunWaitsForTheRecalculationLock()
    {
        fb::Database other(mainName());
        other.setParams(testsupport::anotherProgram(kParams));
        other.open();
        RecalcLock held(other, QStringLiteral("Пересчет всех лицевых счетов"));
        RecalcLockHolder holder;
        fb::Database main(mainName());
        main.setParams(kParams);
        main.open();
        QCOMPARE(RecalcLock::state(main, &holder), RecalcLock::State::Held);
        RateMonthRow row;
        row.year = 2015;
        row.month = 10;
        row.firstDay = 1;
        row.lastDay = row.days = row.monthDays = 31;
        row.calculate = row.fileFound = 1;
        RateRunOptions o;
        o.user = 3;
        o.current = Period{10, 2015};
        const RateRunOutcome out = runRateRecalc(main, 7, {row}, o);
        QVERIFY(!out.written);
        QCOMPARE(out.refusal, recalcLockRefusal(holder));
        QVERIFY2(out.refusal.contains(QStringLiteral("Пересчет всех лицевых счетов")), qPrintable(out.refusal));
        held.release();
        main.close();
        other.close();
    }

    // The month rows name the folder the archives lie in: the server's.
    void monthRowsShowTheServersFolder()
    {
        QCOMPARE(archiveFolderText(dblist::target(mainName()), QStringLiteral("/home/clerk/domschet")),
                 m_folder + '/');
        QCOMPARE(archiveFolderText(dblist::target(QStringLiteral("/srv/domschet/BAZA.GDB")), QStringLiteral("/srv/domschet")),
                 QStringLiteral("/srv/domschet/"));
    }
};

QTEST_GUILESS_MAIN(TestRateRecalcServer)
#include "tst_raterecalcserver.moc"
