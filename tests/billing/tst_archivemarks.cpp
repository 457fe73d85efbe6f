// The start repair after a month change cut once its unfinished row was
// committed, on this computer: the file under the archive's name goes only
// when it is the change's own work (it carries the row's mark, or it is a
// database whose restore never got to the code); an archive of an older
// version the office put back under the name, which carries no mark, stays
// whole, and the next change refuses to write over it.
#include "billing/monthchange.h"
#include "billing/monthchangerepair.h"
#include "oldschema.h"
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "shell/archivetable.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace billing;

namespace {
enum Left { OlderArchive, OwnArchive, DatabaseBegun };
}

class TestArchiveMarks : public QObject {
    Q_OBJECT

private slots:
    void onlyTheChangesOwnFileIsRemoved_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<bool>("removed");
        QTest::newRow("an older archive put back") << int(OlderArchive) << false;
        QTest::newRow("the change's own archive") << int(OwnArchive) << true;
        QTest::newRow("a database the restore only began") << int(DatabaseBegun) << true;
    }
    void onlyTheChangesOwnFileIsRemoved()
    {
        QFETCH(int, left);
        QFETCH(bool, removed);
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        fb::Database main(set.mainPath());
        main.setParams({QStringLiteral("lc_ctype=UTF8")});
        main.open();
        const Period closing = readOpenPeriod(main);
        archivetable::begin(main, closing.month0, closing.year, closing.archiveFileName());
        const QString file = QDir(set.folder()).filePath(closing.archiveFileName());
        switch (left) {
        case OlderArchive:
            QVERIFY(QFile::copy(QDir(testsupport::olderSetTemplate(1)).filePath(schema::kMainFile), file));
            break;
        case OwnArchive:
            // Made from the main database after the row: it carries the mark.
            main.close();
            QVERIFY(QFile::copy(set.mainPath(), file));
            main.open();
            break;
        case DatabaseBegun:
            fb::Database::create(file);
            break;
        }
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);

        PeriodChangeRepair repair(main, DatabaseLocation::forLocalFile(set.mainPath()));
        const QStringList lines = repair.run();
        QVERIFY(archivetable::begun(main).isEmpty());
        if (removed) {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains(QStringLiteral("Незавершённый архив")), qPrintable(lines.first()));
            QVERIFY(!QFileInfo::exists(file));
            return;
        }
        QCOMPARE(lines, QStringList());
        QVERIFY(QFileInfo::exists(file));
        {
            fb::Database archive(file);
            archive.setParams({QStringLiteral("lc_ctype=UTF8")});
            archive.open();
            QVERIFY(schema::isOurDatabase(archive));
            QVERIFY(!unfinishedRestore(archive));
        }
        // The next change of the month writes over nothing.
        MonthChange change(main, DatabaseLocation::forLocalFile(set.mainPath()));
        QCOMPARE(change.run(MonthChangeOptions{}), MonthChange::Result::ArchiveExists);
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(readOpenPeriod(main), closing);
    }
};

int main(int argc, char **argv)
{
    QApplication qa(argc, argv);
    TestArchiveMarks tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_archivemarks.moc"
