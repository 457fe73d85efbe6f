#include "shell/appcontext.h"
#include "shell/dbadmin.h"
#include "shell/loadbasedialog.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "dbtest.h"
#include "fbserver.h"
#include "cutoffsession.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QProcess>
#include <QScopeGuard>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The same file (not one put in its place) holding the same rows. Opening a
// database writes to its header, so bytes are no measure of "untouched".
struct Fingerprint {
    quint64 inode = 0;
    QMap<QString, qint64> rows;
    friend bool operator==(const Fingerprint &, const Fingerprint &) = default;
};
quint64 inodeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}
Fingerprint fingerprint(const QString &path)
{
    return Fingerprint{inodeOf(path), dbadmin::rowCounts(path)};
}

QString entryOf(const QString &path) { return QFileInfo(path).absoluteFilePath().mid(1); }

QStringList baseNames(const QStringList &entries)
{
    QStringList out;
    for (const QString &e : entries)
        out << QFileInfo(e).fileName();
    out.sort();
    return out;
}

// A tool that fails, or claims success and does nothing.
QString script(const QString &folder, const QString &name, const QString &body)
{
    const QString path = QDir(folder).filePath(name);
    writeFile(path, ("#!/bin/sh\n" + body + "\n").toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

struct RecordedProgress : dbadmin::Progress {
    QStringList texts;
    void showText(const QString &t) override { texts << t; }
};

} // namespace

class TestDbAdmin : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempDatabaseSet> set;
    QTemporaryDir programDir;
    std::unique_ptr<dbadmin::Commands> cmd;
    QStringList proposed;
    RecordedProgress progress;
    DatabaseEntry entry;

    QString day() const { return dbadmin::dayFolder(programDir.path()); }

    QMap<QString, QMap<QString, qint64>> countsOfAll()
    {
        QMap<QString, QMap<QString, qint64>> out;
        for (const QString &f : dbadmin::kDatabaseFiles)
            out[f] = dbadmin::rowCounts(QDir(set->folder()).filePath(f));
        return out;
    }

    QMap<QString, Fingerprint> fingerprints()
    {
        QMap<QString, Fingerprint> out;
        for (const QString &f : dbadmin::kDatabaseFiles)
            out[f] = fingerprint(QDir(set->folder()).filePath(f));
        return out;
    }

    QMap<QString, QByteArray> hashesOfAll()
    {
        QMap<QString, QByteArray> out;
        for (const QString &f : dbadmin::kDatabaseFiles)
            out[f] = fileHash(QDir(set->folder()).filePath(f));
        return out;
    }

private slots:
    void init()
    {
        set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(set->isValid());
        QDir(programDir.path()).removeRecursively();
        QDir().mkpath(programDir.path());
        writeFile(QDir(programDir.path()).filePath(QStringLiteral("domschet")), "program");
        writeFile(QDir(set->folder()).filePath(QStringLiteral("12008.gdb")), "month archive");
        writeFile(QDir(set->folder()).filePath(QStringLiteral("Report/epd.frf")), "template");
        entry = DatabaseEntry{QStringLiteral("База_1"), set->mainPath()};
        dbadmin::tools() = {};
        proposed.clear();
        progress.texts.clear();
        cmd = std::make_unique<dbadmin::Commands>();
        cmd->programFolder = programDir.path();
        cmd->progress = &progress;
        cmd->askSaveFile = [this](const QString &folder, const QString &name) {
            proposed << name;
            return QDir(folder).filePath(name);
        };
    }

    void cleanup()
    {
        dbadmin::tools() = {};
        cmd.reset();
        set.reset();
    }

    void proposedNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("name");
        using K = dbadmin::ArchiveKind;
        QTest::newRow("first of the day") << int(K::WithArchives) << QStringList{} << QStringLiteral("Б_0.zip");
        QTest::newRow("next number") << int(K::WithArchives) << QStringList{QStringLiteral("Б_0.zip")}
                                     << QStringLiteral("Б_1.zip");
        QTest::newRow("volume form taken") << int(K::WithArchives) << QStringList{QStringLiteral("Б_0.part1.zip")}
                                           << QStringLiteral("Б_1.zip");
        QTest::newRow("rebuild ignores volumes") << int(K::Rebuild) << QStringList{QStringLiteral("Б_0.part1.zip")}
                                                 << QStringLiteral("Б_0.zip");
        QTest::newRow("small") << int(K::Small) << QStringList{QStringLiteral("Б_0.zip")}
                               << QStringLiteral("small.Б_0.zip");
        QTest::newRow("program") << int(K::Program) << QStringList{QStringLiteral("Архив_0.zip")}
                                 << QStringLiteral("Архив_1.zip");
    }
    void proposedNames()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, present);
        QFETCH(QString, name);
        QTemporaryDir dir;
        for (const QString &p : present)
            writeFile(dir.filePath(p), "x");
        QCOMPARE(QFileInfo(dbadmin::proposeArchiveName(dir.path(), dbadmin::ArchiveKind(kind), QStringLiteral("Б")))
                     .fileName(),
                 name);
        QCOMPARE(dbadmin::dayFolder(QStringLiteral("/p"), QDate(2009, 3, 5)), QStringLiteral("/p/Backup/05.03.2009"));
    }

    void saveWithArchivesNumbersAndListsEverything()
    {
        msg::Script script;
        QVERIFY(cmd->saveWithArchives(entry));
        QVERIFY(cmd->saveWithArchives(entry));
        QCOMPARE(proposed, (QStringList{QStringLiteral("База_1_0.zip"), QStringLiteral("База_1_1.zip")}));
        const QString archive = QDir(day()).filePath(QStringLiteral("База_1_1.zip"));
        QCOMPARE(script.texts().last(), QStringLiteral("База с архивами сохранена в %1.").arg(archive));
        QString err;
        const QStringList entries = dbadmin::archiveContents(archive, &err);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        for (const QString &f : {set->mainPath(), set->chargesPath(), set->calcPath(),
                                 QDir(set->folder()).filePath(QStringLiteral("12008.gdb")),
                                 QDir(set->folder()).filePath(QStringLiteral("Report/epd.frf")),
                                 QDir(programDir.path()).filePath(QStringLiteral("domschet"))})
            QVERIFY2(entries.contains(entryOf(f)), qPrintable(f));
        // Taken once each, and no archive is archived into the next.
        QCOMPARE(entries.size(), 6);
        QVERIFY(progress.texts.contains(QStringLiteral("Идет сохранение отчетов. Пожалуйста подождите..")));
    }

    void saveWithoutArchivesHoldsTheThreeFiles()
    {
        msg::Script script;
        QVERIFY(cmd->saveWithoutArchives(entry));
        const QString archive = QDir(day()).filePath(QStringLiteral("small.База_1_0.zip"));
        QString err;
        QCOMPARE(baseNames(dbadmin::archiveContents(archive, &err)),
                 (QStringList{QStringLiteral("BAZA.GDB"), QStringLiteral("NACH.GDB"), QStringLiteral("RASCHET.GDB")}));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("База без архивов сохранена в %1.").arg(archive)});
    }

    void aChosenExistingArchiveKeepsItsEntries()
    {
        msg::Script script;
        const QString archive = QDir(day()).filePath(QStringLiteral("мой.zip"));
        QDir().mkpath(day());
        QString err;
        QVERIFY(dbadmin::addToArchive(archive, {QDir(programDir.path()).filePath(QStringLiteral("domschet"))}, &err));
        cmd->askSaveFile = [&](const QString &, const QString &) { return archive; };
        QVERIFY(cmd->saveWithoutArchives(entry));
        QCOMPARE(dbadmin::archiveContents(archive, &err).size(), 4);
    }

    void unwritableArchiveIsReported()
    {
        msg::Script script;
        cmd->askSaveFile = [](const QString &, const QString &) { return QStringLiteral("/nonexistent-dir/x.zip"); };
        QVERIFY(!cmd->saveWithoutArchives(entry));
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown()[0].icon, msg::Icon::Error);
        QVERIFY(script.texts()[0].startsWith(QStringLiteral("База без архивов не сохранена в /nonexistent-dir/x.zip.")));
    }

    void saveAllOneArchivePerEntry()
    {
        testsupport::TempDatabaseSet other;
        QStringList lines;
        cmd->showLogLine = [&](const QString &l) { lines << l; };
        msg::Script script;
        const QList<DatabaseEntry> list{entry, {QStringLiteral("Вторая"), other.mainPath()}};
        QVERIFY(cmd->saveAll(list));
        const QString a1 = QDir(day()).filePath(QStringLiteral("База_1_0.zip"));
        const QString a2 = QDir(day()).filePath(QStringLiteral("Вторая_0.zip"));
        QCOMPARE(lines, (QStringList{QStringLiteral("Архив %1 создан в файле %2").arg(set->mainPath(), a1),
                                     QStringLiteral("Архив %1 создан в файле %2").arg(other.mainPath(), a2)}));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Все базы сохранены по путям: %1,  %2.").arg(a1, a2)});
        QString err;
        QVERIFY(baseNames(dbadmin::archiveContents(a2, &err)).contains(QStringLiteral("NACH.GDB")));

        // An entry whose folder is gone is named, and the others are still saved.
        lines.clear();
        script.clear();
        QVERIFY(!cmd->saveAll({{QStringLiteral("Пропала"), QStringLiteral("/nonexistent-dir/BAZA.GDB")}, entry}));
        QVERIFY(lines[0].startsWith(QStringLiteral("Архив /nonexistent-dir/BAZA.GDB не создан")));
        QVERIFY(lines[1].startsWith(QStringLiteral("Архив %1 создан").arg(set->mainPath())));
        QCOMPARE(script.shown().last().icon, msg::Icon::Error);
    }

    void restoreAsksAndReplaces()
    {
        msg::Script script;
        QVERIFY(cmd->saveWithoutArchives(entry));
        const QString archive = QDir(day()).filePath(QStringLiteral("small.База_1_0.zip"));
        const auto before = hashesOfAll();
        fb::Database db(set->mainPath());
        db.open();
        fb::execute(db, QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS) values (77, '077')"));
        db.close();
        QVERIFY(hashesOfAll() != before);
        const auto changed = fingerprints();
        cmd->askOpenFile = [&](const QString &folder, const QString &) {
            [&] { QCOMPARE(folder, dbadmin::backupFolder(programDir.path())); }();
            return archive;
        };

        // "No" leaves everything as it is.
        script.clear();
        script.answer(msg::Button::No);
        QVERIFY(!cmd->restore(entry));
        QCOMPARE(script.shown().size(), 1);
        QVERIFY(script.texts()[0].contains(QStringLiteral("BAZA.GDB")));
        QCOMPARE(fingerprints(), changed);

        // Files in use are never replaced, and nobody is asked.
        script.clear();
        fb::Database holder(set->calcPath());
        holder.open();
        QVERIFY(!cmd->restore(entry));
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown()[0].icon, msg::Icon::Error);
        QVERIFY(script.texts()[0].contains(set->calcPath()));
        holder.close();
        QCOMPARE(fingerprints(), changed);

        script.clear();
        script.answer(msg::Button::Yes);
        QVERIFY(cmd->restore(entry));
        QCOMPARE(script.texts().last(), QStringLiteral("База восстановлена из %1.").arg(archive));
        QCOMPARE(hashesOfAll(), before);
        // What was replaced is kept: the changed main file holds the row added after the save.
        const QString safety = QDir(day()).filePath(QStringLiteral("База_1_0.zip"));
        QVERIFY(script.texts()[0].contains(safety));
        QString err;
        QCOMPARE(baseNames(dbadmin::archiveContents(safety, &err)),
                 (QStringList{QStringLiteral("BAZA.GDB"), QStringLiteral("NACH.GDB"), QStringLiteral("RASCHET.GDB")}));
        QTemporaryDir back;
        QVERIFY(dbadmin::extractFlat(safety, back.path(), &err));
        QCOMPARE(dbadmin::rowCounts(back.filePath(QStringLiteral("BAZA.GDB")))[QStringLiteral("T_LS")], qint64(1));
        // No temporary file stays behind.
        QCOMPARE(QDir(set->folder()).entryList(QStringList{QStringLiteral("*restoring*")},
                                               QDir::Files | QDir::Hidden).size(), 0);
    }

    void rebuildKeepsEveryRow()
    {
        fb::Database db(set->mainPath());
        db.open();
        for (int i = 1; i <= 50; ++i)
            fb::execute(db, QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS) values (?, ?)"), {i, QString::number(i)});
        db.close();
        const auto before = countsOfAll();
        // Left over from an interrupted run: never taken for today's work.
        writeFile(set->mainPath() + QStringLiteral("ak"), "stale backup");
        writeFile(set->mainPath() + QStringLiteral(".new"), "stale restore");
        msg::Script script;
        QVERIFY(cmd->rebuild(entry));
        const QString archive = QDir(day()).filePath(QStringLiteral("База_1_0.zip"));
        QCOMPARE(script.texts(),
                 (QStringList{QStringLiteral("База без архивов сохранена в %1.").arg(archive),
                              QStringLiteral("Внимание! Сейчас будет проведено перестроение файлов базы данных. "
                                             "Это может занять несколько минут. "),
                              QStringLiteral("База перестроена успешно.")}));
        QCOMPARE(countsOfAll(), before);
        QCOMPARE(before[QStringLiteral("BAZA.GDB")][QStringLiteral("T_LS")], qint64(50));
        for (const QString &f : dbadmin::kDatabaseFiles) {
            QVERIFY(QFileInfo(QDir(set->folder()).filePath(f + QStringLiteral("ak"))).size() > 1000);
            QVERIFY(!QFileInfo::exists(QDir(set->folder()).filePath(f + QStringLiteral(".new"))));
        }
        QString err;
        QCOMPARE(baseNames(dbadmin::archiveContents(archive, &err)),
                 (QStringList{QStringLiteral("BAZA.GDB"), QStringLiteral("NACH.GDB"), QStringLiteral("RASCHET.GDB")}));
        QVERIFY(progress.texts.contains(QStringLiteral("Идет перестройка базы данных. Пожалуйста подождите..")));
    }

    void failedRebuildLeavesTheFiles_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("said");
        QTest::newRow("tool fails") << QStringLiteral("echo 'simulated failure' >&2; exit 3")
                                    << QStringLiteral("simulated failure");
        QTest::newRow("tool claims success, writes nothing") << QStringLiteral("exit 0")
                                                             << QStringLiteral("не открывается");
        QTest::newRow("tool missing") << QString() << QStringLiteral("не запустилась");
    }
    void failedRebuildLeavesTheFiles()
    {
        QFETCH(QString, body);
        QFETCH(QString, said);
        QTemporaryDir tools;
        dbadmin::tools().gbak = body.isEmpty() ? tools.filePath(QStringLiteral("no-such-gbak"))
                                               : script(tools.path(), QStringLiteral("gbak"), body);
        const auto before = fingerprints();
        msg::Script script;
        QVERIFY(!cmd->rebuild(entry));
        QCOMPARE(fingerprints(), before);
        const msg::Shown last = script.shown().last();
        QCOMPARE(last.icon, msg::Icon::Error);
        QVERIFY2(last.text.startsWith(QStringLiteral("База не перестроена.")), qPrintable(last.text));
        QVERIFY2(last.text.contains(said), qPrintable(last.text));
        QVERIFY2(last.text.contains(set->mainPath()), qPrintable(last.text));
        for (const QString &f : dbadmin::kDatabaseFiles)
            QVERIFY(!QFileInfo::exists(QDir(set->folder()).filePath(f + QStringLiteral(".new"))));
    }

    void rebuildRefusedWhileAttached()
    {
        fb::Database holder(set->chargesPath());
        holder.open();
        const quint64 inode = inodeOf(set->chargesPath());
        msg::Script script;
        QVERIFY(!cmd->rebuild(entry));
        holder.close();
        QCOMPARE(inodeOf(set->chargesPath()), inode);
        QVERIFY(proposed.isEmpty());
        QVERIFY(script.texts().last().contains(set->chargesPath()));
    }

    void rebuildOfAMissingFileSaysWhich()
    {
        QFile::remove(set->calcPath());
        msg::Script script;
        QVERIFY(!cmd->rebuild(entry));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Отсутствует файл базы данных: %1. Перестройка невозможна.")
                                                 .arg(set->calcPath())});
        QVERIFY(proposed.isEmpty());
    }

    void repairOfADamagedCopy()
    {
        const QString damaged = QDir(set->folder()).filePath(QStringLiteral("damaged.gdb"));
        QVERIFY(QFile::copy(set->mainPath(), damaged));
        QFile::setPermissions(damaged, QFile::ReadOwner | QFile::WriteOwner);
        {
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Pages in the middle of the file overwritten with rubbish.
            f.seek(f.size() / 2);
            f.write(QByteArray(3 * 8192, '\x5a'));
        }
        const quint64 inode = inodeOf(damaged);
        const qint64 size = QFileInfo(damaged).size();
        cmd->askOpenFile = [&](const QString &, const QString &) { return damaged; };
        msg::Script script;
        const bool ok = cmd->repair(QStringLiteral("База_1"));
        qInfo() << "repair outcome:" << script.texts().last();
        const QString archive = QDir(day()).filePath(QStringLiteral("База_1_0.zip"));
        QCOMPARE(script.texts().first(), QStringLiteral("Файл поврежденной базы сохранен в %1.").arg(archive));
        if (ok) {
            QCOMPARE(script.texts().last(), QStringLiteral("Файл был исправлен успешно."));
            fb::Database db(damaged);
            db.open();
            db.close();
        } else {
            QCOMPARE(inodeOf(damaged), inode);
            QCOMPARE(QFileInfo(damaged).size(), size);
            QVERIFY2(script.texts().last().startsWith(QStringLiteral("Файл не исправлен.")),
                     qPrintable(script.texts().last()));
        }
        QVERIFY(!QFileInfo::exists(damaged + QStringLiteral(".mend")));
        QVERIFY(!QFileInfo::exists(damaged + QStringLiteral(".new")));
        // The damaged file as it was is kept in the archive.
        QString err;
        QCOMPARE(dbadmin::archiveContents(archive, &err), QStringList{entryOf(damaged)});
    }

    void repairOfASoundFileRebuildsIt()
    {
        const QString file = set->calcPath();
        const auto rows = dbadmin::rowCounts(file);
        const quint64 inode = inodeOf(file);
        cmd->askOpenFile = [&](const QString &, const QString &) { return file; };
        msg::Script script;
        QVERIFY(cmd->repair(QString()));
        QCOMPARE(script.texts().last(), QStringLiteral("Файл был исправлен успешно."));
        QVERIFY(inodeOf(file) != inode);
        QCOMPARE(dbadmin::rowCounts(file), rows);
        // With no entry selected the safety archive is named after the file.
        QVERIFY(QFileInfo::exists(QDir(day()).filePath(QStringLiteral("RASCHET_0.zip"))));
        QCOMPARE(progress.texts.mid(progress.texts.size() - 2),
                 (QStringList{QStringLiteral("Идет исправление поврежденного файла. Пожалуйста подождите.."),
                              QStringLiteral("Идет перестройка поврежденного файла. Пожалуйста подождите..")}));
    }

    void repairWithFailingGfixLeavesTheFile()
    {
        QTemporaryDir tools;
        dbadmin::tools().gfix = script(tools.path(), QStringLiteral("gfix"), QStringLiteral("echo 'mend failed'; exit 1"));
        const Fingerprint before = fingerprint(set->mainPath());
        cmd->askOpenFile = [&](const QString &, const QString &) { return set->mainPath(); };
        msg::Script script;
        QVERIFY(!cmd->repair(QStringLiteral("База_1")));
        QCOMPARE(fingerprint(set->mainPath()), before);
        QVERIFY(script.texts().last().contains(QStringLiteral("mend failed")));
        QVERIFY(script.texts().last().contains(QStringLiteral("gfix")));
    }

    void programArchiveClosesAndReopens()
    {
        QStringList calls;
        cmd->closeConnections = [&] { calls << QStringLiteral("close"); };
        cmd->reopenConnections = [&] {
            calls << QStringLiteral("open");
            return QString();
        };
        msg::Script script;
        // Cancelled: the connections stay as they are.
        cmd->askSaveFile = [](const QString &, const QString &) { return QString(); };
        QVERIFY(!cmd->programArchive(set->folder()));
        QVERIFY(calls.isEmpty());

        cmd->askSaveFile = [this](const QString &folder, const QString &name) {
            proposed << name;
            return QDir(folder).filePath(name);
        };
        QVERIFY(cmd->programArchive(set->folder()));
        QVERIFY(cmd->programArchive(set->folder()));
        QCOMPARE(calls, (QStringList{QStringLiteral("close"), QStringLiteral("open"), QStringLiteral("close"),
                                     QStringLiteral("open")}));
        QCOMPARE(proposed, (QStringList{QStringLiteral("Архив_0.zip"), QStringLiteral("Архив_1.zip")}));
        QString err;
        const QStringList entries = dbadmin::archiveContents(QDir(day()).filePath(QStringLiteral("Архив_1.zip")), &err);
        QVERIFY(entries.contains(entryOf(set->mainPath())));
        QVERIFY(entries.contains(entryOf(QDir(programDir.path()).filePath(QStringLiteral("domschet")))));
        QVERIFY(entries.contains(entryOf(QDir(set->folder()).filePath(QStringLiteral("Report/epd.frf")))));
        for (const QString &e : entries)
            QVERIFY2(!e.contains(QStringLiteral("/Backup/")), qPrintable(e));
    }

    // A clerk who may not write the program's folder (the program installed
    // for everyone): the program archive goes to the user's own data folder,
    // and the message says where and why.
    void backupsGoToTheUsersFolderWhenTheProgramsIsShut()
    {
        QTemporaryDir home;
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        // Shut for this user, root included where the file system can make
        // a folder immutable.
        const QString program = programDir.path();
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                           | QFile::ReadOther | QFile::ExeOther);
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), program});
        auto reopen = qScopeGuard([&] {
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), program});
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            dataHome.isEmpty() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", dataHome);
        });
        if (QFileInfo(program).isWritable())
            QSKIP("this file system lets this user write any folder");

        cmd->closeConnections = [] {};
        cmd->reopenConnections = [] { return QString(); };
        msg::Script script;
        QVERIFY(cmd->programArchive(set->folder()));
        const QString users = dbadmin::userBackupFolder();
        QVERIFY2(users.startsWith(home.path()), qPrintable(users));
        const QString archive = QDir(users).filePath(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))
                                                     + QStringLiteral("/Архив_0.zip"));
        QVERIFY(QFileInfo::exists(archive));
        QVERIFY(!QFileInfo::exists(dbadmin::backupFolder(program)));
        QCOMPARE(script.texts().size(), 1);
        const QString text = script.texts().first();
        QVERIFY2(text.contains(QDir::toNativeSeparators(archive)) && text.contains(QDir::toNativeSeparators(program))
                     && text.contains(QStringLiteral("записывать нельзя")),
                 qPrintable(text));
        QString err;
        const QStringList entries = dbadmin::archiveContents(archive, &err);
        QVERIFY(entries.contains(entryOf(QDir(program).filePath(QStringLiteral("domschet")))));
        QVERIFY(entries.contains(entryOf(set->mainPath())));
    }

    void buttonsOfTheDatabaseChoice()
    {
        QTemporaryDir work;
        app().CurrentFolder = work.path();
        QVERIFY(dblist::save(work.path(), {entry}));
        LoadBaseDialog choice;
        choice.loadMainList();
        choice.admin->programFolder = programDir.path();
        choice.admin->askSaveFile = cmd->askSaveFile;
        QString opened;
        choice.admin->askOpenFile = [&](const QString &, const QString &) {
            opened = QStringLiteral("asked");
            return QString();
        };
        QCOMPARE(choice.saveWithoutArchivesButton->text(), QStringLiteral("Сохранить базу без архивов"));
        msg::Script script;
        QTest::mouseClick(choice.saveWithoutArchivesButton, Qt::LeftButton);
        QVERIFY(QFileInfo::exists(QDir(day()).filePath(QStringLiteral("small.База_1_0.zip"))));
        QTest::mouseClick(choice.saveAllButton, Qt::LeftButton);
        QVERIFY(QFileInfo::exists(QDir(day()).filePath(QStringLiteral("База_1_0.zip"))));
        QVERIFY(script.texts().last().startsWith(QStringLiteral("Все базы сохранены по путям: ")));
        // The repair starts with its open dialog; cancelled, nothing else happens.
        script.clear();
        choice.repairAction->trigger();
        QCOMPARE(opened, QStringLiteral("asked"));
        QVERIFY(script.shown().isEmpty());
        // Without a selected entry the entry commands do nothing.
        choice.nameList->setCurrentRow(-1);
        proposed.clear();
        QTest::mouseClick(choice.rebuildButton, Qt::LeftButton);
        QTest::mouseClick(choice.saveWithArchivesButton, Qt::LeftButton);
        QVERIFY(proposed.isEmpty());
        QVERIFY(script.shown().isEmpty());
        QVERIFY(!app().IBDatabase1.isOpen());
    }

    void serverAccountGoesOnlyInTheEnvironment()
    {
        qputenv("DOMSCHET_DB_USER", "clerk");
        qputenv("DOMSCHET_DB_PASSWORD", "secret");
        const QProcessEnvironment env = dbadmin::toolEnvironment();
        qunsetenv("DOMSCHET_DB_USER");
        qunsetenv("DOMSCHET_DB_PASSWORD");
        QCOMPARE(env.value(QStringLiteral("ISC_USER")), QStringLiteral("clerk"));
        QCOMPARE(env.value(QStringLiteral("ISC_PASSWORD")), QStringLiteral("secret"));
        // The tool's command line is what it prints back: no account there.
        QTemporaryDir tools;
        const QString echo = script(tools.path(), QStringLiteral("gbak"), QStringLiteral("echo \"$@\" \"$ISC_USER\""));
        const dbadmin::RunResult r = dbadmin::runAndWait(echo, {QStringLiteral("-b"), QStringLiteral("a b")}, env);
        QVERIFY(r.ok());
        QCOMPARE(r.output, QStringLiteral("-b a b clerk"));
        QCOMPARE(dbadmin::toolName({QStringLiteral("x"), QStringLiteral("srv:/data/BAZA.GDB")}, QStringLiteral("NACH.GDB")),
                 QStringLiteral("srv:/data/NACH.GDB"));
    }

    // A tool started while the database is open must not inherit the open
    // file: with it goes the engine's exclusive lock, and a viewer or a
    // restore left running would keep the next start of the program out.
    void aStartedToolInheritsNoDatabaseFile()
    {
        fb::Database db(set->mainPath());
        db.open();
        QVERIFY(testsupport::scalar(QStringLiteral("select count(*) from RDB$DATABASE"), {}, &db) == 1);
        const dbadmin::RunResult r = dbadmin::runAndWait(QStringLiteral("/bin/ls"), {QStringLiteral("-l"), QStringLiteral("/proc/self/fd")},
                                                         QProcessEnvironment::systemEnvironment());
        db.close();
        QVERIFY2(r.ok(), qPrintable(r.output));
        QVERIFY2(r.output.contains(QStringLiteral("/proc/")), qPrintable(r.output));
        QVERIFY2(!r.output.contains(set->mainPath()), qPrintable(r.output));
        QVERIFY2(!r.output.contains(QStringLiteral("fb_lock")), qPrintable(r.output));
    }

    // A program cut off a moment ago (the server restarted) comes back to
    // its database with its windows' input: the upkeep that replaces the
    // file counts it as working there until its stamp is old.
    void aUserCutOffAMomentAgoKeepsTheFileInUse_data() { testsupport::cutOffCases(); }
    void aUserCutOffAMomentAgoKeepsTheFileInUse()
    {
        QFETCH(int, ageSeconds);
        QFETCH(bool, alive);
        testsupport::FirebirdServer server;
        REQUIRE_FIREBIRD_SERVER(server);
        const QString name = server.remoteName(set->mainPath());
        {
            fb::Database main(name);
            main.setParams({QStringLiteral("lc_ctype=UTF8")});
            main.open();
            fb::execute(main, QStringLiteral("insert into T_USERS (USERS_NPP, USERS_FIO, USERS_LOGIN) "
                                             "values (77, 'Петрова А.А.', 'pasp')"));
            testsupport::addCutOffSession(main, ageSeconds, 77);
        }
        QString who;
        QCOMPARE(dbadmin::isAttached(name, &who), alive);
        if (alive)
            QVERIFY2(who.contains(QStringLiteral("Петрова А.А. (связь с сервером прервана")), qPrintable(who));
    }

    // The marking before a start cannot see a file another thread opens
    // just after it (the update opens its databases while its copies'
    // cleaning starts gbak): the child itself lets go of every such file.
    // Here the file is opened after the last marking, as that thread would.
    void aToolStartedBesideANewAttachmentInheritsNoFile()
    {
        fb::Database db(set->mainPath());
        db.open();
        QVERIFY(testsupport::scalar(QStringLiteral("select count(*) from RDB$DATABASE"), {}, &db) == 1);
        // Without close-on-exec, as the engine opens its files.
        const int late = ::open(QFile::encodeName(set->mainPath()).constData(), O_RDONLY);
        QVERIFY(late >= 0);
        const auto closeLate = qScopeGuard([late] { ::close(late); });
        QProcess p;
        dbadmin::detachTool(p);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("/bin/ls"), {QStringLiteral("-l"), QStringLiteral("/proc/self/fd")});
        QVERIFY(p.waitForFinished(60000));
        const QString listed = QString::fromLocal8Bit(p.readAll());
        db.close();
        QVERIFY2(listed.contains(QStringLiteral("/proc/")), qPrintable(listed));
        QVERIFY2(!listed.contains(set->mainPath()), qPrintable(listed));
    }
};

QTEST_MAIN(TestDbAdmin)
#include "tst_dbadmin.moc"
