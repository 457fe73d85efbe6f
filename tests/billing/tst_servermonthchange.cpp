// The period changes of a set held by a Firebird server, for a user whose
// computer does not see the server's folder: the month change works through
// the server alone, a failed or interrupted change leaves nothing there, the
// archives are listed from the main database, and going back a month is
// refused with its real reason before any question.
#include "billing/monthchange.h"
#include "billing/monthchangewindows.h"
#include "billing/period.h"
#include "fbserver.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/dbadmin.h"
#include "platform/schema.h"
#include "shell/appcontext.h"
#include "shell/archivetable.h"
#include "shell/connection.h"
#include "shell/loadbasedialog.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"
#include "shell/sessions.h"
#include "shell/textservices.h"
#include "oldschema.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QProcess>
#include <QtTest>
#include <QCheckBox>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QThread>
#include "billing/monthchangerepair.h"

using namespace billing;

namespace {

int scalar(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const int n = int(q.field(0).toInt());
    q.transaction()->commit();
    return n;
}

struct StepFault {};

// How far the archive's restore got when the server was killed.
enum Restoring { NotYet, FileMade, DatabaseOpens };

} // namespace

class TestServerMonthChange : public QObject {
    Q_OBJECT

    testsupport::FirebirdServer server;
    QTemporaryDir work;
    QString folder;       // the set's folder as the server sees it
    QString mainOnServer; // host:/folder/BAZA.GDB

    void logIn()
    {
        QCOMPARE(connection::connectPath(mainOnServer), connection::Outcome::Connected);
        const auto user = sessions::findUser(app().IBDatabase1, QStringLiteral("Бухгалтер"), QString());
        QVERIFY(user);
        app().CurrentUserId = user->id;
        QCOMPARE(sessions::enter(app().IBDatabase1, user->id, false, &sessions::current()), sessions::Entry::Entered);
    }

    // Sessions an earlier case (or the program cut off with the server) left
    // on the main database are no users.
    void clearSessions()
    {
        fb::Database db(mainOnServer);
        db.setParams({QStringLiteral("lc_ctype=UTF8")});
        db.open();
        fb::execute(db, QStringLiteral("delete from T_USERSSESION"));
    }

    Period openPeriod() { return readOpenPeriod(app().IBDatabase1); }

    // The files in the server's folder besides the set itself.
    QStringList strayFiles()
    {
        QStringList out = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile})
            out.removeAll(f);
        return out;
    }

    bool onServer(const QString &file)
    {
        try {
            fb::Database probe(server.remoteName(folder + '/' + file));
            probe.setParams({QStringLiteral("lc_ctype=UTF8")});
            probe.open();
            probe.close();
            return true;
        } catch (const fb::Error &e) {
            lastProbeError = e.message();
            return false;
        }
    }
    QString lastProbeError;

    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The first line of the refusal for a month whose archive name is taken.
    static QString archiveRefusal(const Period &closing)
    {
        return QStringLiteral("Уже создан архивный файл за %1 месяц %2 года\n").arg(closing.month0 + 1).arg(closing.year);
    }

    // "Ок" of the month change as the user presses it; the message is answered.
    QStringList pressOk(const std::function<void(const QString &)> &midway = {}, bool recalcBefore = false)
    {
        msg::Script script;
        MonthNextDialog dlg;
        dlg.midway = midway;
        dlg.show();
        dlg.recalcBeforeBox->setChecked(recalcBefore);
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
        registerMonthChangeWindows();
    }

    // Every case, and every row of a case, has a set of its own: what a kill
    // left behind in one (a file the server never finished) is that case's
    // to judge, not the next one's starting state.
    void init()
    {
        static int sets = 0;
        folder = server.dataFolder() + QStringLiteral("/office%1").arg(++sets);
        QVERIFY(QDir().mkpath(folder));
        const QString tpl = schema::templateFolder();
        for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile}) {
            QVERIFY(QFile::copy(tpl + '/' + f, folder + '/' + f));
            QFile::setPermissions(folder + '/' + f, QFile::ReadOwner | QFile::WriteOwner);
        }
        mainOnServer = server.remoteName(folder + QStringLiteral("/BAZA.GDB"));
        QVERIFY(server.isRunning() || server.start());
        clearSessions();
        logIn();
    }

    void cleanup()
    {
        app().closeConnections();
        sessions::current() = {};
    }

    // A change that fails after the server restored the archive: the user
    // reads why, the half-made archive is dropped through the server, no
    // backup is left anywhere, and the month is still open.
    void aFailedChangeLeavesNothingOnTheServer()
    {
        const Period before = openPeriod();
        const QStringList texts = pressOk([](const QString &step) {
            if (step == QLatin1String("archive name"))
                throw fb::Error(QStringLiteral("сбой для проверки"));
        });
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts[0], QStringLiteral("Переход на новый месяц не выполнен.\nсбой для проверки"));
        QCOMPARE(openPeriod(), before);
        QVERIFY(!onServer(before.archiveFileName()));
        QCOMPARE(strayFiles(), QStringList());
        QVERIFY(archivetable::read(app().IBDatabase1).isEmpty());
    }

    // The change done: the archive of the closed month is on the server,
    // flagged, listed in the main database and opened from the database
    // choice's archive list, which ignores files the list does not name.
    void theChangeArchivesThroughTheServerAndTheListShowsIt()
    {
        const Period closing = openPeriod();
        QCOMPARE(pressOk(), QStringList{QStringLiteral("Переход на новый месяц выполнен")});
        QCOMPARE(openPeriod(), closing.next());
        QCOMPARE(strayFiles(), QStringList{closing.archiveFileName()});
        const QList<archivetable::Row> rows = archivetable::read(app().IBDatabase1);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].month0, closing.month0);
        QCOMPARE(rows[0].year, closing.year);
        QCOMPARE(rows[0].file, closing.archiveFileName());
        app().closeConnections();

        // A file the month change did not make stays out of the list.
        QVERIFY(QFile::copy(folder + QStringLiteral("/RASCHET.GDB"), folder + QStringLiteral("/52001.gdb")));
        QVERIFY(dblist::save(work.path(), {{QStringLiteral("Сервер"), mainOnServer}}));
        msg::Script script;
        LoadBaseDialog choice;
        choice.closeMainWindow = [] {};
        choice.show();
        QTest::mouseClick(choice.archiveListButton, Qt::LeftButton);
        QCOMPARE(choice.nameList->count(), 1);
        QCOMPARE(choice.nameList->item(0)->text(),
                 MonthNameNominative(closing.month0 + 1) + ' ' + QString::number(closing.year));
        QCOMPARE(choice.pathList.value(0), server.remoteName(folder + '/' + closing.archiveFileName()));
        QVERIFY(script.texts().isEmpty());
        QTest::mouseClick(choice.okButton, Qt::LeftButton);
        QVERIFY(app().BaseConnected);
        const PeriodMark mark = readPeriodMark(app().IBDatabase1);
        QCOMPARE(mark.period, closing);
        QVERIFY(mark.archive);
        choice.hide();
        QFile::remove(folder + QStringLiteral("/52001.gdb"));
    }

    // The server stopped in the middle of a change: the next change finds the
    // unlisted archive of the open month, drops it and closes the month.
    void aChangeCutByTheServerIsUndoneByTheNext()
    {
        const Period closing = openPeriod();
        const QStringList texts = pressOk([this](const QString &step) {
            if (step == QLatin1String("commit"))
                server.kill();
        });
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith(QStringLiteral("Переход на новый месяц не выполнен.\n")), qPrintable(texts[0]));
        QVERIFY(server.start());
        app().closeConnections();
        clearSessions();
        logIn();
        QCOMPARE(openPeriod(), closing);
        QVERIFY(onServer(closing.archiveFileName()));
        const QStringList second = pressOk();
        QCOMPARE(second.size(), 2);
        QVERIFY2(second[0].contains(QStringLiteral("недоделанный архив")), qPrintable(second[0]));
        QCOMPARE(second[1], QStringLiteral("Переход на новый месяц выполнен"));
        QCOMPARE(openPeriod(), closing.next());
        QCOMPARE(archivetable::find(app().IBDatabase1, closing.month0, closing.year).file, closing.archiveFileName());
    }

    // The server killed at each step of a change, and twice while the
    // restore of its archive runs: once a file is under the archive's name,
    // once a database there opens. The change makes the empty database under
    // the name itself; the restore drops it, makes its own file and writes it
    // through the server's cache, refusing everyone else until it is done. So
    // a kill leaves under the name, by how far the restore got and what the
    // server wrote out, the empty database or the finished archive (both
    // open), a file the server never wrote (it opens as no database), or
    // nothing. In every case the change is told failed; after the server is
    // up again the next start removes what opens, a file that does not open
    // stays under its row for the next change to restore over, nothing else
    // is left, and the month closes. A kill after the commit leaves the change
    // made and its archive kept.
    void aServerKilledAtAnyStepLeavesAMonthThatCloses_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("restoring");
        for (const QString &s : MonthChange::serverStepNames())
            QTest::newRow(qPrintable(s)) << s << int(NotYet);
        QTest::newRow("archive file just made") << QStringLiteral("clearing") << int(FileMade);
        QTest::newRow("archive database opens") << QStringLiteral("clearing") << int(DatabaseOpens);
    }
    void aServerKilledAtAnyStepLeavesAMonthThatCloses()
    {
        QFETCH(QString, step);
        QFETCH(int, restoring);
        const bool whileRestoring = restoring != NotYet;
        const Period closing = openPeriod();
        const QStringList strayBefore = strayFiles();
        const QString archiveFile = folder + '/' + closing.archiveFileName();
        const bool committed = step == QLatin1String("tidy up");
        MonthChange change(app().IBDatabase1, DatabaseLocation::fromApp());
        change.midway = [&](const QString &s) {
            if (s != step)
                return;
            // A file is under the name, or a database there opens (at first
            // the empty one the change made, which the restore may drop the
            // next moment: the first probe that sees it decides).
            const auto reached = [&] {
                return restoring == FileMade ? QFileInfo::exists(archiveFile) : onServer(closing.archiveFileName());
            };
            if (whileRestoring) {
                QElapsedTimer guard;
                guard.start();
                // A restore on a busy machine takes its time; the probe
                // itself, an attachment each round, is kept light.
                bool seen = false;
                while (!(seen = reached()) && guard.elapsed() < 900000)
                    QThread::msleep(10);
                QVERIFY2(seen, qPrintable(lastProbeError));
            }
            server.kill();
        };
        const MonthChange::Result r = change.run(MonthChangeOptions{});
        QCOMPARE(r, committed ? MonthChange::Result::Done : MonthChange::Result::Failed);
        if (!committed) {
            // No database text in English, and the user learns that the
            // next start puts it right.
            QVERIFY2(!change.error.contains(QStringLiteral("Не удалось удалить")), qPrintable(change.error));
            if (whileRestoring)
                QVERIFY2(change.error.startsWith(QStringLiteral("Соединение с сервером "))
                             && change.error.contains(closing.archiveFileName())
                             && change.error.contains(QStringLiteral("при следующем запуске")),
                         qPrintable(change.error));
        }
        app().closeConnections();
        QVERIFY(server.start());
        clearSessions();
        logIn();
        // Whether what the kill left under the name opens is the server's
        // doing (what it had written out), not the row's.
        const bool leftover = onServer(closing.archiveFileName());

        // The next start.
        msg::Script atStart;
        repairPeriodChangesAtStart();
        if (committed) {
            QCOMPARE(atStart.texts(), QStringList());
            QCOMPARE(openPeriod(), closing.next());
            QVERIFY(onServer(closing.archiveFileName()));
            QCOMPARE(archivetable::find(app().IBDatabase1, closing.month0, closing.year).file,
                     closing.archiveFileName());
            return;
        }
        if (leftover) {
            QCOMPARE(atStart.texts().size(), 1);
            QVERIFY2(atStart.texts()[0].contains(QStringLiteral("недоделанный архив")), qPrintable(atStart.texts()[0]));
        } else {
            // The probe above may have met the archive a moment before the
            // restarted server would open it; then the start finds and drops
            // it itself, and says so. Anything else it says is a fault.
            const QStringList told = atStart.texts();
            QVERIFY2(told.isEmpty() || (told.size() == 1 && told[0].contains(QStringLiteral("недоделанный архив"))),
                     qPrintable(told.join(QLatin1Char('|')) + QStringLiteral(" / probe: ") + lastProbeError));
        }
        QCOMPARE(openPeriod(), closing);
        QVERIFY(!onServer(closing.archiveFileName()));
        // What opened is gone, and its row with it. A file that opens as no
        // database cannot be dropped through the server: it stays, its row
        // with it, and the change restores over it. Nothing else is left.
        const bool kept = QFileInfo::exists(archiveFile);
        bool rowKept = false;
        for (const archivetable::Begun &b : archivetable::begun(app().IBDatabase1))
            rowKept = rowKept || (b.month0 == closing.month0 && b.year == closing.year && b.file == closing.archiveFileName());
        QVERIFY(!(leftover && kept));
        QVERIFY(!leftover || !rowKept);
        QVERIFY(!kept || rowKept);
        QStringList allowed = strayBefore;
        if (kept)
            allowed << closing.archiveFileName();
        allowed.sort();
        QStringList left = strayFiles();
        left.sort();
        QVERIFY2(left == allowed,
                 qPrintable(left.join(QLatin1Char(',')) + QStringLiteral(" against ")
                            + allowed.join(QLatin1Char(','))));

        // And the month closes.
        QCOMPARE(pressOk(), QStringList{QStringLiteral("Переход на новый месяц выполнен")});
        QCOMPARE(openPeriod(), closing.next());
        QCOMPARE(archivetable::find(app().IBDatabase1, closing.month0, closing.year).file, closing.archiveFileName());
        fb::Database archive(server.remoteName(archiveFile));
        archive.setParams({QStringLiteral("lc_ctype=UTF8")});
        archive.open();
        const PeriodMark held = readPeriodMark(archive);
        QCOMPARE(held.period, closing);
        QVERIFY(held.archive);
    }

    // A file under the open month's archive name left by a restore that
    // never made its tables: removed by the month change itself when the
    // row an interrupted change committed before making it names it (a
    // server killed right after), and left alone, with the refusal, when no
    // change of this set began it.
    void anArchiveWithoutTablesGoesOnlyWhenAChangeBeganIt_data()
    {
        QTest::addColumn<bool>("begun");
        QTest::newRow("begun by an interrupted change") << true;
        QTest::newRow("no change began it") << false;
    }
    void anArchiveWithoutTablesGoesOnlyWhenAChangeBeganIt()
    {
        QFETCH(bool, begun);
        const Period closing = openPeriod();
        const QString archive = server.remoteName(folder + '/' + closing.archiveFileName());
        if (begun)
            archivetable::begin(app().IBDatabase1, closing.month0, closing.year, closing.archiveFileName());
        fb::Database::create(archive);
        QVERIFY(onServer(closing.archiveFileName()));
        const QStringList texts = pressOk();
        if (!begun) {
            QCOMPARE(texts.size(), 1);
            QVERIFY2(texts[0].startsWith(archiveRefusal(closing)) && texts[0].contains(QStringLiteral("переименуйте")),
                     qPrintable(texts[0]));
            QCOMPARE(openPeriod(), closing);
            QVERIFY(onServer(closing.archiveFileName()));
            QVERIFY(archivetable::begun(app().IBDatabase1).isEmpty());
            return;
        }
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts[0].contains(QStringLiteral("недоделанный архив")), qPrintable(texts[0]));
        QCOMPARE(texts[1], QStringLiteral("Переход на новый месяц выполнен"));
        QCOMPARE(openPeriod(), closing.next());
        QCOMPARE(archivetable::find(app().IBDatabase1, closing.month0, closing.year).file, closing.archiveFileName());
        QCOMPARE(readPeriodMark(app().IBDatabase1).archive, false);
    }

    // An archive of an older version, which carries no mark, put back by
    // the office under the name an interrupted change's row names: the
    // start leaves it on the server (only the row goes), and the change
    // refuses to write over it.
    void anUnmarkedArchiveIsNeverDropped()
    {
        const Period closing = openPeriod();
        const QString file = folder + '/' + closing.archiveFileName();
        archivetable::begin(app().IBDatabase1, closing.month0, closing.year, closing.archiveFileName());
        QVERIFY(QFile::copy(QDir(testsupport::olderSetTemplate(1)).filePath(schema::kMainFile), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        {
            msg::Script atStart;
            repairPeriodChangesAtStart();
            QCOMPARE(atStart.texts(), QStringList());
        }
        QVERIFY(archivetable::begun(app().IBDatabase1).isEmpty());
        QVERIFY2(onServer(closing.archiveFileName()), qPrintable(lastProbeError));
        const QStringList texts = pressOk();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith(archiveRefusal(closing)), qPrintable(texts[0]));
        QCOMPARE(openPeriod(), closing);
        fb::Database archive(server.remoteName(file));
        archive.setParams({QStringLiteral("lc_ctype=UTF8")});
        archive.open();
        QVERIFY(schema::isOurDatabase(archive));
    }

    // A server killed before it wrote out the archive it had just made
    // leaves a file whose pages are of no kind: it neither opens nor can be
    // dropped through the server. The start says nothing of it (there is
    // nothing it can do); the month change restores over it when the row of
    // the change that made it names it, and otherwise leaves it with the
    // refusal.
    void anArchiveTheServerNeverWroteIsReplacedOnlyWhenAChangeBeganIt_data()
    {
        QTest::addColumn<bool>("begun");
        QTest::newRow("begun by an interrupted change") << true;
        QTest::newRow("no change began it") << false;
    }
    void anArchiveTheServerNeverWroteIsReplacedOnlyWhenAChangeBeganIt()
    {
        QFETCH(bool, begun);
        const Period closing = openPeriod();
        const QString file = folder + '/' + closing.archiveFileName();
        if (begun)
            archivetable::begin(app().IBDatabase1, closing.month0, closing.year, closing.archiveFileName());
        QVERIFY(QFile::copy(folder + QStringLiteral("/RASCHET.GDB"), file));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const QByteArray header = f.read(64);
            const int pageSize = quint8(header[16]) | (quint8(header[17]) << 8);
            QVERIFY(pageSize >= 1024);
            QVERIFY(f.seek(qint64(3) * pageSize));
            QCOMPARE(f.write(QByteArray(pageSize, '\0')), qint64(pageSize));
        }
        QVERIFY(!onServer(closing.archiveFileName()));
        const QByteArray before = fileBytes(file);

        {
            msg::Script atStart;
            repairPeriodChangesAtStart();
            QCOMPARE(atStart.texts(), QStringList());
        }
        if (!begun) {
            const QStringList texts = pressOk();
            QCOMPARE(texts.size(), 1);
            QVERIFY2(texts[0].startsWith(archiveRefusal(closing)), qPrintable(texts[0]));
            QCOMPARE(openPeriod(), closing);
            QCOMPARE(fileBytes(file), before);
            QVERIFY(archivetable::begun(app().IBDatabase1).isEmpty());
            return;
        }
        QCOMPARE(pressOk(), QStringList{QStringLiteral("Переход на новый месяц выполнен")});
        QCOMPARE(openPeriod(), closing.next());
        fb::Database archive(server.remoteName(file));
        archive.setParams({QStringLiteral("lc_ctype=UTF8")});
        archive.open();
        QCOMPARE(readPeriodMark(archive).period, closing);
    }

    // The office restores BAZA.GDB from a copy made before a month change:
    // the list no longer names the month closed since, whose archive alone
    // holds what was entered after the copy. The next start leaves that
    // archive be, and the next month change refuses with the message and
    // what to do, writing over nothing.
    void aRestoredMainDatabaseKeepsTheArchiveOfAMonthClosedSince()
    {
        const Period closing = openPeriod();
        const QString mainFile = folder + QStringLiteral("/BAZA.GDB");
        const QString copy = work.filePath(QStringLiteral("BAZA-yesterday.GDB"));
        app().closeConnections();
        server.stop();
        QVERIFY(QFile::copy(mainFile, copy));
        QVERIFY(server.start());
        clearSessions();
        logIn();
        // Entered after the copy: once the month is closed, only its archive
        // holds it.
        fb::execute(app().IBDatabase1, QStringLiteral("insert into T_LS (LS_NOMLS) values ('9077')"));
        QCOMPARE(pressOk(), QStringList{QStringLiteral("Переход на новый месяц выполнен")});

        app().closeConnections();
        server.stop();
        QVERIFY(QFile::remove(mainFile));
        QVERIFY(QFile::copy(copy, mainFile));
        QVERIFY(server.start());
        clearSessions();
        logIn();
        QCOMPARE(openPeriod(), closing);

        {
            msg::Script atStart;
            repairPeriodChangesAtStart();
            QCOMPARE(atStart.texts(), QStringList());
        }
        QVERIFY2(onServer(closing.archiveFileName()), qPrintable(lastProbeError));

        const QStringList texts = pressOk();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith(archiveRefusal(closing)) && texts[0].contains(QStringLiteral("переименуйте")),
                 qPrintable(texts[0]));
        QCOMPARE(openPeriod(), closing);
        QVERIFY(archivetable::begun(app().IBDatabase1).isEmpty());

        fb::Database archive(server.remoteName(folder + '/' + closing.archiveFileName()));
        archive.setParams({QStringLiteral("lc_ctype=UTF8")});
        archive.open();
        const PeriodMark held = readPeriodMark(archive);
        QCOMPARE(held.period, closing);
        QVERIFY(held.archive);
        QCOMPARE(scalar(archive, QStringLiteral("select count(*) from T_LS where LS_NOMLS = '9077'")), 1);
    }

    // An archive of the open month lies on the server beside the main
    // database, whether the list names it or not (a main database restored
    // from a copy names none): the first check finds it, so the user reads
    // the refusal and nothing else happens, not even the recalculation asked
    // for before the change.
    void anArchiveOnTheServerStopsTheChangeBeforeTheRecalculation_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("not in the list") << false;
        QTest::newRow("in the list") << true;
    }
    void anArchiveOnTheServerStopsTheChangeBeforeTheRecalculation()
    {
        QFETCH(bool, listed);
        const Period closing = openPeriod();
        fb::Database::create(server.remoteName(folder + '/' + closing.archiveFileName()));
        if (listed) {
            fb::Transaction tr(&app().IBDatabase1);
            fb::inTransaction(tr, [&] {
                archivetable::record(app().IBDatabase1, tr, closing.month0, closing.year, closing.archiveFileName());
            });
        }
        QVERIFY(onServer(closing.archiveFileName()));
        // The full recalculation's command in the program, so that its box
        // before the change can be ticked; the run itself is the real one.
        windows::registerAction(QString::fromLatin1(kFullRecalculationCommand), [] {});
        FormRichText *log = formRichText();
        log->clearLines();
        const QStringList texts = pressOk({}, true);
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith(archiveRefusal(closing)), qPrintable(texts[0]));
        QCOMPARE(log->lines(), QStringList());
        QCOMPARE(openPeriod(), closing);
        QVERIFY(onServer(closing.archiveFileName()));
    }

    // A database under the archive's name that the server will not open
    // for another reason than its absence (an administrator shut it down)
    // may be a closed month's archive: the change is refused with the
    // server's reason and the file's name, nothing runs, and the file is
    // left as it was.
    void anArchiveTheServerWillNotOpenStopsTheChangeWithItsReason()
    {
        const Period closing = openPeriod();
        const QString file = folder + '/' + closing.archiveFileName();
        fb::Database::create(server.remoteName(file));
        QProcess gfix;
        gfix.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        gfix.start(dbadmin::toolPath(QStringLiteral("gfix"), QString()),
                   {QStringLiteral("-user"), server.user(), QStringLiteral("-password"), server.password(),
                    QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"), QStringLiteral("0"),
                    server.remoteName(file)});
        gfix.closeWriteChannel();
        QVERIFY(gfix.waitForFinished(600000));
        QVERIFY2(gfix.exitCode() == 0, gfix.readAllStandardError().constData());
        QVERIFY(!onServer(closing.archiveFileName()));
        const QByteArray before = fileBytes(file);
        FormRichText *log = formRichText();
        log->clearLines();
        const QStringList texts = pressOk();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith(QStringLiteral("Переход на новый месяц не выполнен.\nНе удалось проверить архивный файл "))
                     && texts[0].contains(closing.archiveFileName())
                     && texts[0].contains(QStringLiteral("закрыта администратором сервера (gfix -shut)"))
                     && texts[0].contains(QStringLiteral("записан в журнал ошибок")) && !texts[0].contains(QStringLiteral("shutdown")),
                 qPrintable(texts[0]));
        QCOMPARE(openPeriod(), closing);
        QCOMPARE(fileBytes(file), before);
    }

    // A gbak that fails says its own text, which is no reading for the
    // clerk: the change names the copy that failed and where the text went,
    // and the month stays open.
    void aFailingGbakIsToldInWordsAndItsOutputLogged()
    {
        const Period before = openPeriod();
        QTemporaryDir tools;
        QFile fake(tools.path() + QStringLiteral("/gbak"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/sh\necho 'gbak: ERROR: the server text 4711' >&2\nexit 1\n");
        fake.close();
        QVERIFY(fake.setPermissions(fake.permissions() | QFile::ExeOwner));
        const QString program = app().ProgramFolder;
        const QString data = app().DbFolder;
        app().ProgramFolder = tools.path();
        app().DbFolder = work.path();
        QFile::remove(errorlog::filePath(work.path()));
        const QStringList texts = pressOk();
        app().ProgramFolder = program;
        app().DbFolder = data;
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].contains(QStringLiteral("gbak")) && texts[0].contains(QStringLiteral("записан в журнал ошибок"))
                     && !texts[0].contains(QStringLiteral("4711")),
                 qPrintable(texts[0]));
        QFile log(errorlog::filePath(work.path()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("the server text 4711")));
        QCOMPARE(openPeriod(), before);
    }

    // Going back on a server: the real reason first, no question, and no
    // exclusive mark taken, alone or with another user logged in.
    void goingBackIsRefusedBeforeAnyQuestion_data()
    {
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("alone") << false;
        QTest::newRow("another user logged in") << true;
    }
    void goingBackIsRefusedBeforeAnyQuestion()
    {
        QFETCH(bool, otherUser);
        // Another program on the main database.
        fb::Database other(mainOnServer);
        if (otherUser) {
            other.setParams({QStringLiteral("lc_ctype=UTF8")});
            other.open();
        }
        const Period before = openPeriod();
        msg::Script script;
        script.answer(msg::Button::Yes);
        runMonthBackCommand();
        QCOMPARE(script.texts(), QStringList{kMonthBackOnServer});
        QCOMPARE(openPeriod(), before);
        QCOMPARE(scalar(app().IBDatabase1, QStringLiteral("select count(*) from T_USERSSESION where USERSSESION_MON = 1")), 0);
    }
};

int main(int argc, char **argv)
{
    QApplication qa(argc, argv);
    TestServerMonthChange t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_servermonthchange.moc"
