// Who else is attached to a database, one rule for every judgement: the
// server shows a login that is neither SYSDBA nor RDB$ADMIN nor the owner
// its own attachments alone, so such a login counts others as present
// whatever it sees. Tried on a server of the tests' own with an office's
// clerk and the administrator, and what the repair of an interrupted month
// change does with the answer.
#include "billing/indexswitching.h"
#include "billing/monthchange.h"
#include "billing/monthchangerepair.h"
#include "billing/period.h"
#include "fbserver.h"
#include "platform/attachments.h"
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "platform/schemaupdate.h"
#include "shell/archivetable.h"
#include "shell/dbadmin.h"
#include "cutoffsession.h"
#include "shell/sessions.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>
#include <memory>

using namespace billing;

namespace {

const QStringList kClerk{QStringLiteral("user_name=DS_CLERK"), QStringLiteral("password=clerk5"),
                         QStringLiteral("lc_ctype=UTF8")};
const QStringList kAdmin{QStringLiteral("lc_ctype=UTF8")}; // the server's account from the environment

std::unique_ptr<fb::Database> attach(const QString &name, bool clerk)
{
    auto db = std::make_unique<fb::Database>(name);
    db->setParams(clerk ? kClerk : kAdmin);
    db->open();
    return db;
}

} // namespace

class TestOthersAttached : public QObject {
    Q_OBJECT

    testsupport::FirebirdServer server;
    QString folder;
    QString mainName;

    bool onServer(const QString &file)
    {
        try {
            fb::Database probe(server.remoteName(folder + QLatin1Char('/') + file));
            probe.setParams(kAdmin);
            probe.open();
            probe.close();
            return true;
        } catch (const fb::Error &) {
            return false;
        }
    }

    // A clerk's program cut off `ageSeconds` ago (the server restarted under
    // it): its session row, stamped then, and no attachment of its run.
    // A month change cut after its archive's row was committed and the
    // server had made the file: the archive's name.
    QString halfMadeArchive(fb::Database &admin)
    {
        const Period closing = readOpenPeriod(admin);
        const QString file = closing.archiveFileName();
        archivetable::begin(admin, closing.month0, closing.year, file);
        fb::Database::create(server.remoteName(folder + QLatin1Char('/') + file));
        return file;
    }

    static void cases()
    {
        QTest::addColumn<bool>("clerk");
        QTest::addColumn<bool>("other");
        QTest::newRow("administrator alone") << false << false;
        QTest::newRow("administrator beside the clerk") << false << true;
        QTest::newRow("clerk alone") << true << false;
        QTest::newRow("clerk beside the administrator") << true << true;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_FIREBIRD_SERVER(server);
        folder = server.dataFolder() + QStringLiteral("/office");
        QString why;
        mainName = server.placeNewSet(QStringLiteral("office"), &why);
        QVERIFY2(!mainName.isEmpty(), qPrintable(why));
        // An office's clerk: a server account of her own, neither SYSDBA nor
        // the owner, who may read the list of archives.
        auto admin = attach(mainName, false);
        fb::execute(*admin, QStringLiteral("CREATE USER DS_CLERK PASSWORD 'clerk5'"));
        fb::execute(*admin, QStringLiteral("GRANT SELECT ON T_ARHIV_MONTH TO DS_CLERK"));
    }

    // The administrator sees the other attachment, and nobody when alone;
    // the clerk sees none of them, and is told someone may be there.
    void aLoginThatCannotSeeEveryAttachmentCountsOthers_data() { cases(); }
    void aLoginThatCannotSeeEveryAttachmentCountsOthers()
    {
        QFETCH(bool, clerk);
        QFETCH(bool, other);
        auto db = attach(mainName, clerk);
        std::unique_ptr<fb::Database> beside;
        if (other)
            beside = attach(mainName, !clerk);
        const attachments::Others seen = attachments::others(*db);
        QCOMPARE(seen.seesEvery, !clerk);
        QCOMPARE(seen.seen, clerk || !other ? 0 : 1);
        QCOMPARE(seen.login, clerk ? QStringLiteral("DS_CLERK") : QStringLiteral("SYSDBA"));
        QCOMPARE(seen.present(), clerk || other);
        QCOMPARE(attachments::othersPresent(*db), clerk || other);
        // The update of the set names who works with it; a clerk is told
        // she cannot see them.
        const QStringList named = schema::otherAttachments(*db);
        if (clerk) {
            QCOMPARE(named.size(), 1);
            QVERIFY2(named[0].contains(QStringLiteral("учетной записи DS_CLERK не видно")), qPrintable(named[0]));
        } else {
            QCOMPARE(named.size(), other ? 1 : 0);
            if (other)
                QVERIFY2(named[0].startsWith(QStringLiteral("DS_CLERK")), qPrintable(named[0]));
        }
        db->close();
        // The upkeep's check of a file in use goes by the same rule (on the
        // server's account the program was given), and says why in words.
        if (clerk) {
            qputenv("DOMSCHET_DB_USER", "DS_CLERK");
            qputenv("DOMSCHET_DB_PASSWORD", "clerk5");
        }
        QString who;
        const bool inUse = dbadmin::isAttached(mainName, &who);
        qputenv("DOMSCHET_DB_USER", server.user().toUtf8());
        qputenv("DOMSCHET_DB_PASSWORD", server.password().toUtf8());
        QCOMPARE(inUse, clerk || other);
        if (clerk)
            QVERIFY2(who.contains(QStringLiteral("учетной записи DS_CLERK не видно")), qPrintable(who));
    }

    // The old variant's index switching goes by the same answer: the
    // charges database's indexes go off only for a login that sees it is
    // alone there, and are on again afterwards.
    void indexesGoOffOnlyForALoginThatSeesItIsAlone_data() { cases(); }
    void indexesGoOffOnlyForALoginThatSeesItIsAlone()
    {
        QFETCH(bool, clerk);
        QFETCH(bool, other);
        const QString chargesName = server.remoteName(folder + QLatin1Char('/') + schema::kChargesFile);
        auto db = attach(chargesName, clerk);
        std::unique_ptr<fb::Database> beside;
        if (other)
            beside = attach(chargesName, !clerk);
        {
            billing::IndexesOff off(*db, true);
            QCOMPARE(off.keptOn(), clerk || other);
            QCOMPARE(off.isOff(), !clerk && !other);
        }
        beside.reset();
        db->close();
        auto admin = attach(chargesName, false);
        QVERIFY(billing::inactiveIndexes(*admin).isEmpty());
    }

    // Nobody attached but a clerk's program cut off a moment ago (the
    // server restarted under it: its session stamped a minute ago, no
    // attachment): it is alive by the sessions' rule and comes back into
    // the charges' tables, so the indexes stay on; once its stamp is old it
    // is gone and they go off.
    void indexesStayOnForAUserCutOffAMomentAgo_data() { testsupport::cutOffCases(); }
    void indexesStayOnForAUserCutOffAMomentAgo()
    {
        QFETCH(int, ageSeconds);
        QFETCH(bool, alive);
        const bool keptOn = alive;
        auto main = attach(mainName, false);
        testsupport::addCutOffSession(*main, ageSeconds);
        const QString chargesName = server.remoteName(folder + QLatin1Char('/') + schema::kChargesFile);
        auto db = attach(chargesName, false);
        {
            billing::IndexesOff off(*db, true, main.get());
            QCOMPARE(off.keptOn(), keptOn);
            QCOMPARE(off.isOff(), !keptOn);
        }
        QVERIFY(billing::inactiveIndexes(*db).isEmpty());
        testsupport::forgetCutOffSession(*main);
    }

    // A month change on the server was cut after its archive's row was
    // committed and the server had made the file: the start's repair drops
    // that half-made archive only for a login that sees nobody else is
    // there. Beside another attachment (which may be the change itself,
    // still at work) it leaves it without a word; a clerk, who cannot tell,
    // leaves it and says who may remove it.
    void theRepairDropsAHalfMadeArchiveOnlyForALoginThatSeesItIsAlone_data() { cases(); }
    void theRepairDropsAHalfMadeArchiveOnlyForALoginThatSeesItIsAlone()
    {
        QFETCH(bool, clerk);
        QFETCH(bool, other);
        auto admin = attach(mainName, false);
        const QString file = halfMadeArchive(*admin);
        QVERIFY(onServer(file));
        admin->close();

        auto db = attach(mainName, clerk);
        std::unique_ptr<fb::Database> beside;
        if (other)
            beside = attach(mainName, !clerk);
        PeriodChangeRepair repair(*db, DatabaseLocation::of(mainName));
        const QStringList lines = repair.run();
        beside.reset();
        db->close();

        admin = attach(mainName, false);
        const bool dropped = !clerk && !other;
        QCOMPARE(onServer(file), !dropped);
        QCOMPARE(archivetable::begun(*admin).size(), dropped ? 0 : 1);
        if (dropped) {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines[0].contains(QStringLiteral("недоделанный архив")), qPrintable(lines[0]));
        } else if (clerk) {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines[0].contains(QStringLiteral("незавершённый архив %1 оставлен").arg(file))
                         && lines[0].contains(QStringLiteral("администратор (SYSDBA)"))
                         && lines[0].contains(QStringLiteral("DS_CLERK")),
                     qPrintable(lines[0]));
        } else {
            QCOMPARE(lines, QStringList());
        }
        // The next case starts without the row and the file.
        if (!dropped) {
            PeriodChangeRepair again(*admin, DatabaseLocation::of(mainName));
            QCOMPARE(again.run().size(), 1);
            QVERIFY(!onServer(file));
        }
    }

    // The administrator's start beside nobody attached, but with the program
    // of the change cut off a moment ago (its session fresh, its archive's
    // restore perhaps still at work on the server): the half-made archive is
    // left, without a word, as beside an attachment; once that program's
    // stamp is old it is gone and the archive is dropped.
    void theRepairWaitsForAUserCutOffAMomentAgo_data() { testsupport::cutOffCases(); }
    void theRepairWaitsForAUserCutOffAMomentAgo()
    {
        QFETCH(int, ageSeconds);
        QFETCH(bool, alive);
        auto admin = attach(mainName, false);
        const QString file = halfMadeArchive(*admin);
        QVERIFY(onServer(file));
        testsupport::addCutOffSession(*admin, ageSeconds);
        PeriodChangeRepair repair(*admin, DatabaseLocation::of(mainName));
        const QStringList lines = repair.run();
        QCOMPARE(onServer(file), alive);
        QCOMPARE(archivetable::begun(*admin).size(), alive ? 1 : 0);
        QCOMPARE(lines.size(), alive ? 0 : 1);
        testsupport::forgetCutOffSession(*admin);
        if (alive) {
            PeriodChangeRepair again(*admin, DatabaseLocation::of(mainName));
            QCOMPARE(again.run().size(), 1);
            QVERIFY(!onServer(file));
        }
    }
};

int main(int argc, char **argv)
{
    QApplication qa(argc, argv);
    TestOthersAttached t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_othersattached.moc"
