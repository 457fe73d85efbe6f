// The update killed while it cleans its copies of the hold: the kill leaves
// a scratch folder beside the copies (the copy put back into a file there),
// and the finish at the next open removes it, cleans the copies again and
// leaves the backup folder with the three copies alone.
#include "killchild.h"
#include "oldschema.h"
#include "platform/codepage.h"
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "platform/schemaupdate.h"
#include "shell/appcontext.h"
#include "shell/dbadmin.h"
#include "shell/setupdate.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdio>

namespace {

setupdate::Where whereOf(const QString &folder, const QString &programFolder)
{
    return {QDir(folder).filePath(schema::kMainFile), QDir(folder).filePath(schema::kChargesFile),
            QDir(folder).filePath(schema::kCalcFile), programFolder};
}

// "--child update <folder> <programFolder> <step>": the update of the set in
// <folder>, killed once the copies' cleaning reaches a step beginning with
// <step> ("copy restored: BAZA").
int childMain(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    const QString step = QString::fromLocal8Bit(argv[5]);
    setupdate::Options o;
    o.copyHook = [step](const QString &at) {
        if (at.startsWith(step))
            testsupport::dieAt(at)(at);
    };
    const QString failed =
        setupdate::updateSet(whereOf(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4])), false, o);
    // Not killed: what the update said and logged, for the test's message.
    QFile log(errorlog::filePath(QString::fromLocal8Bit(argv[3])));
    const QString logged = log.open(QIODevice::ReadOnly) ? cp::fromCp1251(log.readAll()) : QString();
    std::fprintf(stderr, "finished: %s\nerror log: %s\n", qPrintable(failed), qPrintable(logged));
    return 0;
}

// Everything under `root` but folders, and the folders of the copies'
// cleaning, as paths relative to it.
QStringList filesUnder(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isDir() || path.contains(QStringLiteral(".hold~")))
            out << QDir(root).relativeFilePath(path);
    }
    out.sort();
    return out;
}

bool holdLeft(const QString &name)
{
    fb::Database db(name);
    db.open();
    return schema::hasHold(db);
}

} // namespace

class TestUpdateLeftovers : public QObject {
    Q_OBJECT

private slots:
    void aKillInTheCopiesCleaningLeavesNothingAfterTheFinish()
    {
        QTemporaryDir programFolder;
        app().ProgramFolder = programFolder.path();
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const QString killed = testsupport::runKilledChild({QStringLiteral("update"), set.folder(), programFolder.path()},
                                                           QStringLiteral("copy restored: BAZA"));
        QVERIFY2(killed.isEmpty(), qPrintable(killed));

        // The kill left the main database's scratch folder beside the
        // copies, and the set midway.
        const QString backups = dbadmin::backupsOf(programFolder.path());
        const QStringList left = filesUnder(backups);
        QVERIFY2(left.filter(QRegularExpression(QStringLiteral("/BAZA_[^/]*\\.fbk\\.hold~[^/]*$"))).size() == 1,
                 qPrintable(left.join(u'\n')));
        const setupdate::Where w = whereOf(set.folder(), programFolder.path());
        QVERIFY(schema::setVersion(schema::setDatabases(w.mainName, w.chargesName, w.calcName)).interrupted);

        // The next open finishes the update without a question.
        setupdate::Options o;
        QStringList told;
        o.tell = [&](const QString &t, bool) { told << t; };
        o.askYes = [&](const QString &q) {
            told << QStringLiteral("asked: ") + q;
            return false;
        };
        QCOMPARE(setupdate::ensureCurrent(w, o), setupdate::Result::Current);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QStringLiteral("Прерванное обновление")), qPrintable(told.first()));

        // Only the three copies are left, each the database as it was.
        const QStringList after = filesUnder(backups);
        QCOMPARE(after.size(), 3);
        QVERIFY2(after.filter(QRegularExpression(QStringLiteral("^[^/]+/(BAZA|NACH|RASCHET)_версия1_[^/]+\\.fbk$"))).size()
                     == 3,
                 qPrintable(after.join(u'\n')));
        const QString gbak = dbadmin::toolPath(QStringLiteral("gbak"), programFolder.path());
        QVERIFY(!gbak.isEmpty());
        QTemporaryDir back;
        for (const QString &c : after) {
            const QString restored = back.filePath(QFileInfo(c).fileName() + QStringLiteral(".GDB"));
            const dbadmin::RunResult r = dbadmin::runAndWait(gbak, {QStringLiteral("-c"), QDir(backups).filePath(c), restored},
                                                             dbadmin::toolEnvironment());
            QVERIFY2(r.ok(), qPrintable(r.output));
            QVERIFY2(!holdLeft(restored), qPrintable(c));
        }
        for (const QString &name : {w.mainName, w.chargesName, w.calcName})
            QVERIFY(!holdLeft(name));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 6 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    QCoreApplication qa(argc, argv);
    TestUpdateLeftovers tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_updateleftovers.moc"
