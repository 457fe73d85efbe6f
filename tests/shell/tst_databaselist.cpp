#include "shell/databaselist.h"
#include "platform/codepage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestDatabaseList : public QObject {
    Q_OBJECT
private slots:
    void twoEntriesAreWrittenByteForByte()
    {
        QTemporaryDir dir;
        const QList<DatabaseEntry> list = {{QStringLiteral("База_1"), QStringLiteral("C:\\base\\BAZA.GDB")},
                                           {QStringLiteral("Архив"), QStringLiteral("/srv/data/BAZA.GDB")}};
        QVERIFY(dblist::save(dir.path(), list));
        QFile f(dir.filePath(QStringLiteral("config.ini")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const QByteArray expected = cp::toCp1251(QStringLiteral("База_1;C:\\base\\BAZA.GDB")) + "\n\r"
            + cp::toCp1251(QStringLiteral("Архив;/srv/data/BAZA.GDB")) + "\n\r" + "\r\n";
        QCOMPARE(bytes, expected);
        QCOMPARE(dblist::load(dir.path()), list);
    }

    void entriesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("Cyrillic") << QStringLiteral("Бухгалтерия №2") << QStringLiteral("C:\\Базы\\BAZA.GDB");
        QTest::newRow("1251 punctuation") << QStringLiteral("«Офис» — ё") << QStringLiteral("/srv/№1/BAZA.GDB");
    }
    void entriesRoundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QTemporaryDir dir;
        const QList<DatabaseEntry> list{{QStringLiteral("Первая"), QStringLiteral("/a/BAZA.GDB")}, {name, path},
                                        {QStringLiteral("Третья"), QStringLiteral("/c/BAZA.GDB")}};
        QVERIFY(dblist::save(dir.path(), list));
        QCOMPARE(dblist::load(dir.path()), list);
        // The file stays in 1251.
        QFile f(dir.filePath(QStringLiteral("config.ini")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith(cp::toCp1251(QStringLiteral("Первая;/a/BAZA.GDB\n\r"))));
    }

    void entryProblems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << QStringLiteral("Офис") << QStringLiteral("/srv/BAZA.GDB") << true;
        QTest::newRow("path 1251 lacks") << QStringLiteral("Офис") << QStringLiteral("/home/josé/BAZA.GDB") << false;
        QTest::newRow("Cyrillic path") << QStringLiteral("Офис") << QStringLiteral("/home/бух/BAZA.GDB") << true;
        QTest::newRow("separator in name") << QStringLiteral("Офис; бухгалтерия") << QStringLiteral("/srv/BAZA.GDB") << false;
        QTest::newRow("separator in path") << QStringLiteral("Офис") << QStringLiteral("/srv/a;b/BAZA.GDB") << false;
        QTest::newRow("name 1251 lacks") << QStringLiteral("Łódź") << QStringLiteral("/srv/BAZA.GDB") << false;
        QTest::newRow("line break in path") << QStringLiteral("Офис") << QStringLiteral("/srv/a\rb/BAZA.GDB") << false;
    }
    void entryProblems()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QCOMPARE(dblist::entryProblem(name, path).isEmpty(), accepted);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<DatabaseEntry>>("entries");
        const auto e = [](const char *n, const char *p) {
            return DatabaseEntry{QString::fromUtf8(n), QString::fromUtf8(p)};
        };
        QTest::newRow("no separator and empty name ignored")
            << QByteArray("abc\r\n;C:\\BAZA.GDB\r\nX;C:\\x\\BAZA.GDB\r\n") << QList<DatabaseEntry>{e("X", "C:\\x\\BAZA.GDB")};
        QTest::newRow("further separators dropped")
            << cp::toCp1251(QStringLiteral("Н;C:\\a;b\\BAZA.GDB\n")) << QList<DatabaseEntry>{e("Н", "C:\\ab\\BAZA.GDB")};
        QTest::newRow("CR-only line ends")
            << QByteArray("A;/x/BAZA.GDB\rB;/y/BAZA.GDB\r") << QList<DatabaseEntry>{e("A", "/x/BAZA.GDB"), e("B", "/y/BAZA.GDB")};
        QTest::newRow("LF CR, CR LF and CR mixed")
            << QByteArray("A;/a\n\rB;/b\r\nC;/c\rD;/d") << QList<DatabaseEntry>{e("A", "/a"), e("B", "/b"), e("C", "/c"), e("D", "/d")};
        QTest::newRow("malformed lines skipped, not merged")
            << (QByteArray("A;/a\rjunk\r;/nameless\rB;/b\x98x\rC;/c\tx\r") + QByteArray(1, '\0')
                + QByteArray(";/z\rD;/d\r"))
            << QList<DatabaseEntry>{e("A", "/a"), e("D", "/d")};
        QTest::newRow("empty path ignored") << QByteArray("A;\r\n") << QList<DatabaseEntry>{};
        QTest::newRow("empty file") << QByteArray() << QList<DatabaseEntry>{};
        QTest::newRow("garbage bytes") << QByteArray("\xff\xfe\x00\x01;", 5) << QList<DatabaseEntry>{};
    }
    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<DatabaseEntry>, entries);
        QCOMPARE(dblist::decode(bytes), entries);
    }

    void missingFileIsCreatedEmpty()
    {
        QTemporaryDir dir;
        QVERIFY(dblist::load(dir.path()).isEmpty());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("config.ini"))));
    }

    void proposedName_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("proposal");
        QTest::newRow("empty") << QStringList{} << QStringLiteral("База_1");
        QTest::newRow("in order") << QStringList{QStringLiteral("База_1"), QStringLiteral("База_2")} << QStringLiteral("База_3");
        QTest::newRow("reversed") << QStringList{QStringLiteral("База_2"), QStringLiteral("База_1")} << QStringLiteral("База_2");
        QTest::newRow("others") << QStringList{QStringLiteral("Основная")} << QStringLiteral("База_1");
    }
    void proposedName()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, proposal);
        QList<DatabaseEntry> list;
        for (const QString &n : names)
            list << DatabaseEntry{n, QStringLiteral("/x")};
        QCOMPARE(dblist::proposeName(list), proposal);
    }

    void archivesInCalendarOrder()
    {
        QTemporaryDir dir;
        for (const char *n : {"22005.gdb", "12005.GDB", "11999.gdb", "12051.gdb", "132005.gdb", "BAZA.GDB"}) {
            QFile f(dir.filePath(QString::fromLatin1(n)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const auto list = dblist::archives(dir.path());
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].name, QStringLiteral("Январь 2005"));
        QCOMPARE(list[1].name, QStringLiteral("Февраль 2005"));
        QVERIFY(list[0].path.endsWith(QStringLiteral("12005.GDB")));
    }

    void connectionTargets()
    {
        const auto unc = dblist::target(QStringLiteral("\\\\srv\\d\\base\\BAZA.GDB"));
        QCOMPARE(unc.connectionKind, QStringLiteral("NET"));
        QCOMPARE(unc.serverName, QStringLiteral("srv"));
        QCOMPARE(unc.remoteBasePath, QStringLiteral("d:\\base\\BAZA.GDB"));
        QCOMPARE(unc.mainName, QStringLiteral("srv:d:\\base\\BAZA.GDB"));
        QCOMPARE(unc.chargesName, QStringLiteral("srv:d:\\base\\NACH.GDB"));
        QCOMPARE(unc.baseDirCopy, QStringLiteral("\\\\srv\\d\\base"));
        QCOMPARE(unc.connectionPrefix, QStringLiteral("srv:d:\\base\\"));

        const auto host = dblist::target(QStringLiteral("office:/var/lib/domschet/BAZA.GDB"));
        QCOMPARE(host.connectionKind, QStringLiteral("NET"));
        QCOMPARE(host.serverName, QStringLiteral("office"));
        QCOMPARE(host.mainName, QStringLiteral("office:/var/lib/domschet/BAZA.GDB"));
        QCOMPARE(host.chargesName, QStringLiteral("office:/var/lib/domschet/NACH.GDB"));
        QCOMPARE(host.calcName, QStringLiteral("office:/var/lib/domschet/RASCHET.GDB"));
        QVERIFY(!host.dbFolder.isEmpty());

        QTemporaryDir dir;
        // The old program's lower-case file names are found as they are.
        for (const char *n : {"nach.gdb", "Raschet.gdb"}) {
            QFile f(dir.filePath(QString::fromLatin1(n)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const auto local = dblist::target(dir.filePath(QStringLiteral("BAZA.GDB")));
        QCOMPARE(local.connectionKind, QStringLiteral("LOCAL"));
        QCOMPARE(local.baseFileName, QStringLiteral("BAZA.GDB"));
        QCOMPARE(local.dbFolder, dir.path());
        QCOMPARE(local.chargesName, dir.filePath(QStringLiteral("nach.gdb")));
        QCOMPARE(local.calcName, dir.filePath(QStringLiteral("Raschet.gdb")));
        QCOMPARE(dblist::target(QStringLiteral("C:\\base\\BAZA.GDB")).connectionKind, QStringLiteral("LOCAL"));
        QCOMPARE(dblist::target(QStringLiteral("C:\\base\\BAZA.GDB")).baseDir, QStringLiteral("C:\\base"));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseList)
#include "tst_databaselist.moc"
