// The administrator's repair commands on real databases: each writing
// command asks first, "Нет" writes nothing and an archive database outside
// administrator mode refuses it (the month's own archive mark excepted); the
// service rules by meters, the payment mismatch search, the version reset
// seen from another connection, the archived residents and benefits back in
// one transaction, the house-meter data of the month archives in order with
// the calculation connection pointed back after a failure, the indexes.
#include "dbtest.h"
#include "testsupport.h"

#include "billing/archivecommands.h"
#include "billing/indexswitching.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "shell/admincommands.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <QPushButton>

using testsupport::onNextModal;
using testsupport::run;
using testsupport::scalar;

namespace {

// A type of its own, so the exception thrown from the archive test's callback can't be mistaken
// for a database error that happens on the same path.
struct Injected : std::runtime_error {
    Injected() : std::runtime_error("injected") {}
};

// Reads a whole result as text, one string per row with the cells joined by '|': the row (10, 1,
// 1) becomes "10|1|1". Rows keep the order the query gives them, so a select that may return
// several needs its own "order by" to be compared with a fixed list.
QStringList rowsOf(const QString &sql, fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    QStringList out;
    for (const auto &r : q.rows()) {
        QStringList cells;
        for (const auto &v : r)
            cells << v.toString();
        out << cells.join(QLatin1Char('|'));
    }
    // The rows are already copied into `out`; the commit ends the read, so no transaction stays
    // open on a connection the test goes on using.
    q.transaction()->commit();
    return out;
}

} // namespace

// QtTest calls init() and cleanup() around each test function and around each data row, so every
// case starts on a newly created set of databases. What the cases do share is the global app():
// its connections, mode flags and folder have to be set before a case and put back after it.
class TestAdminCommands : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;

private slots:
    // Once is enough: the commands are looked up by name at windows::open, and the tests change
    // only the databases and flags that app() holds.
    void initTestCase() { program::registerAllWindows(); }
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        AppContext &a = app();
        // Closed before the names change, so that each connection is opened on the new set and not
        // left on an earlier one.
        a.closeConnections();
        a.IBDatabase1.setDatabaseName(m_set->mainPath());
        a.IBDatabaseNach.setDatabaseName(m_set->chargesPath());
        // Named but not opened. The tests of N147 open it themselves, and the archive test first
        // copies this file while this program has no connection to it.
        a.IBDatabaseArhive.setDatabaseName(m_set->calcPath());
        a.IBDatabase1.open();
        a.IBDatabaseNach.open();
        a.ArchiveMode = false;
        a.AdminSetupMode = false;
        a.DbFolder = m_set->folder();
        a.connection = {};
    }
    // Runs after a failed case too, so a mode switched on in the middle of a test doesn't reach
    // the next one. The connections are closed before the set is let go, because they are open on
    // its files.
    void cleanup()
    {
        AppContext &a = app();
        a.ArchiveMode = false;
        a.AdminSetupMode = false;
        a.closeConnections();
        a.DbFolder.clear();
        m_set.reset();
    }

    // One row per menu command: its registered name, the caption quoted in the question, and
    // whether it still asks in an archive database outside administrator mode. Only N6 does, since
    // clearing the archive mark makes sense only where the mark is set.
    void everyWritingCommandAsksAndIsGuarded_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("exempt");
        QTest::newRow("N67") << "N67" << "Сделать данные не архивными (жильцы и льготы)" << false;
        QTest::newRow("N6") << "N6" << "Сделать месяц не архивным" << true;
        QTest::newRow("N126") << "N126" << "Включить индексы" << false;
        QTest::newRow("N128") << "N128" << "Сбросить версию программы" << false;
        QTest::newRow("N188") << "N188" << "Расставить автоматически правила расчета услуг (для счетчиков)" << false;
        QTest::newRow("N147") << "N147" << "Добавление в архивные месяца показаний ДПУ" << false;
        QTest::newRow("N114") << "N114" << "Сопоставить тип проживания у жильцов" << false;
        QTest::newRow("N79") << "N79" << "Приведение льгот к новому формату" << false;
        QTest::newRow("N11") << "N11" << "Преобразовать домовые ставки" << false;
        QTest::newRow("N83") << "N83" << "Добавить информацию в л.с. по долям, льготам, счетчикам" << false;
        QTest::newRow("N99") << "N99" << "Загрузить информацию о субсидентах" << false;
    }
    // Opens one command three times, answering "Нет" to any question: in a working database, in an
    // archive, and in an archive with administrator mode on. The list of shown texts is compared
    // whole, so a second box would fail the case as surely as a wrong one. windows::open is
    // expected to return true even when the command is refused.
    void everyWritingCommandAsksAndIsGuarded()
    {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(bool, exempt);
        // Marks that the commands would change if they ran.
        run(QStringLiteral("update S_LG_OTHER set LG_OTHER_ID = 7"));
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_ARHIVE = 1"));
        run(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_ARHIVE, GILEC_TIPPROG_ID, GILEC_TIPPROGVIP_ID) "
                           "values (-1, 1, 3, 4)"));
        // The values written above, read back from the database. 7, 1, 1 and 4 must survive both
        // the declined question and the refusal.
        auto unchanged = [] {
            QCOMPARE(scalar(QStringLiteral("select max(LG_OTHER_ID) from S_LG_OTHER")), 7);
            QCOMPARE(scalar(QStringLiteral("select max(GLOBAL_SETTINGS_ARHIVE) from T_GLOBAL_SETTINGS")), 1);
            QCOMPARE(scalar(QStringLiteral("select max(GILEC_ARHIVE) from T_GILEC")), 1);
            QCOMPARE(scalar(QStringLiteral("select max(GILEC_TIPPROGVIP_ID) from T_GILEC")), 4);
        };
        {
            msg::Script boxes;
            boxes.answer(msg::Button::No);
            QVERIFY(windows::open(item));
            // The question is spelled out here, so the wording itself is checked once; the later
            // passes can then rely on admin::questionText.
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Выполнить операцию \"%1\"?").arg(caption)});
            unchanged();
        }
        {
            // Stays on for the administrator's pass below, which therefore runs with both flags
            // set.
            app().ArchiveMode = true;
            msg::Script boxes;
            boxes.answer(msg::Button::No);
            // For a command that is not exempt the scripted "Нет" finds no question: the refusal
            // has to be the only text shown.
            QVERIFY(windows::open(item));
            if (exempt)
                QCOMPARE(boxes.texts(), QStringList{admin::questionText(caption)});
            else
                QCOMPARE(boxes.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
            unchanged();
        }
        {
            // The administrator may repair an archive.
            app().AdminSetupMode = true;
            msg::Script boxes;
            boxes.answer(msg::Button::No);
            QVERIFY(windows::open(item));
            QCOMPARE(boxes.texts(), QStringList{admin::questionText(caption)});
        }
    }

    // The exempt command carried out: archive mode is on, administrator mode is off, and the
    // answer is "Да". The mark in the database goes from 1 to 0 while the flag in memory stays as
    // it was.
    void monthNotArchivedAndDataNotArchived()
    {
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_ARHIVE = 1"));
        app().ArchiveMode = true;
        msg::Script boxes;
        boxes.answer(msg::Button::Yes);
        QVERIFY(windows::open(QStringLiteral("N6")));
        QCOMPARE(scalar(QStringLiteral("select max(GLOBAL_SETTINGS_ARHIVE) from T_GLOBAL_SETTINGS")), 0);
        QCOMPARE(boxes.texts().last(), admin::kMonthNotArchived);
        QVERIFY(app().ArchiveMode); // read again at the next start
    }

    // A second connection keeps an uncommitted update on the benefit row, so the command meets a
    // lock after it has dealt with the residents. GILEC_ARHIVE still being 1 shows that the
    // residents' part was undone with the rest; had it been committed on its own, it would read 0.
    void residentsAndBenefitsLeaveTheArchiveTogetherOrNotAtAll()
    {
        run(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_ARHIVE) values (-1, 1)"));
        run(QStringLiteral("insert into T_LGOTUKU (LGOTUKU_NOMLS_ID, LGOTUKU_ARHIVE) values (-1, 1)"));
        // Another user holds the benefit row: the last procedure fails.
        fb::Database other;
        other.setDatabaseName(m_set->mainPath());
        other.setParams({QStringLiteral("lc_ctype=UTF8")});
        other.open();
        {
            fb::Transaction holds(&other);
            holds.start();
            fb::Query q(&other, &holds);
            q.setSql(QStringLiteral("update T_LGOTUKU set LGOTUKU_ARHIVE = 1"));
            q.exec();
            QVERIFY_THROWS_EXCEPTION(fb::Error, admin::makeDataNotArchived(app().IBDatabase1));
            QCOMPARE(scalar(QStringLiteral("select max(GILEC_ARHIVE) from T_GILEC")), 1);
            // Frees the benefit row. The same call on the same connection must now succeed, which
            // also shows that the failed attempt left nothing behind to block it.
            holds.rollback();
        }
        admin::makeDataNotArchived(app().IBDatabase1);
        QCOMPARE(scalar(QStringLiteral("select max(GILEC_ARHIVE) from T_GILEC")), 0);
        QCOMPARE(scalar(QStringLiteral("select max(LGOTUKU_ARHIVE) from T_LGOTUKU")), 0);
    }

    // Four service rows, accounts 10 and 20 with services 1 and 2, all start with rule 0. The
    // house meter (address 1, account -1, service 1) reaches account 10 through its address and
    // gives 10|1|1; the flat meter names account 20 and service 2 and gives 20|2|2. The two rows
    // without a meter keep 0, so a rule spread to the wrong service or the other house would show.
    void serviceRulesFollowTheMeters()
    {
        run(QStringLiteral("insert into T_ADRES (ADRES_NPP, ADRES_DOM_CIFRA) values (1, 1)"));
        run(QStringLiteral("insert into T_ADRES (ADRES_NPP, ADRES_DOM_CIFRA) values (2, 2)"));
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID) values (10, '10', 1)"));
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID) values (20, '20', 2)"));
        for (int a : {10, 20})
            for (int s : {1, 2})
                run(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) "
                                   "values (?, ?, 0)"),
                    {a, s});
        // House 1 has a house meter of service 1; account 20 a flat meter of service 2.
        run(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                           "SHETCHIK_TIPSHETCHIK_ID) values (1, -1, 1, 1)"));
        run(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                           "SHETCHIK_TIPSHETCHIK_ID) values (2, 20, 2, 2)"));
        msg::Script boxes;
        boxes.answer(msg::Button::Yes);
        QVERIFY(windows::open(QStringLiteral("N188")));
        QCOMPARE(rowsOf(QStringLiteral("select LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID from T_LS_USLUG "
                                       "order by 1, 2"),
                        app().IBDatabase1),
                 (QStringList{"10|1|1", "10|2|0", "20|1|0", "20|2|2"}));
        QCOMPARE(boxes.texts().last(), admin::kDone);
    }

    // Payment 1 of account 10 is 100 and its spread is 60 + 40 = 100, so it is not listed. Payment
    // 2 of account 20 is 50 with no spread rows, and the list shows it by the account's number
    // '1-20', not by its key 20. Once a spread row of 50 is added, the same command reports no
    // mismatch.
    void paymentMismatchesAreListedByAccountNumber()
    {
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS) values (10, '1-10')"));
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS) values (20, '1-20')"));
        run(QStringLiteral("insert into T_OPLATLS (OPLATLS_NPP, OPLATLS_NOMLS_ID, OPLATLS_SUMM) values (1, 10, 100)"));
        run(QStringLiteral("insert into T_OPLAT (OPLAT_NOMLS_ID, OPLAT_OPLATLS_ID, OPLAT_SUMMA) values (10, 1, 60)"));
        run(QStringLiteral("insert into T_OPLAT (OPLAT_NOMLS_ID, OPLAT_OPLATLS_ID, OPLAT_SUMMA) values (10, 1, 40)"));
        // Account 20: a payment with no spread at all.
        run(QStringLiteral("insert into T_OPLATLS (OPLATLS_NPP, OPLATLS_NOMLS_ID, OPLATLS_SUMM) values (2, 20, 50)"));
        auto shown = [] {
            QStringList lines;
            bool button = false;
            // Set up before windows::open, because the window is modal: the handler has to read it
            // while that call is still running. If another kind of window appears, `lines` stays
            // empty and the comparison fails.
            onNextModal([&](QWidget *w) {
                if (auto *log = qobject_cast<FormRichText *>(w)) {
                    lines = log->lines();
                    button = log->deleteUnspreadButton->isVisible();
                }
            });
            windows::open(QStringLiteral("N187"));
            return std::make_pair(lines, button);
        };
        auto [lines, button] = shown();
        QCOMPARE(lines, QStringList{QStringLiteral("1-20")});
        QVERIFY(button);
        run(QStringLiteral("insert into T_OPLAT (OPLAT_NOMLS_ID, OPLAT_OPLATLS_ID, OPLAT_SUMMA) values (20, 2, 50)"));
        QCOMPARE(shown().first, QStringList{admin::kNoMismatch});
    }

    // The two databases start out different on purpose: the main one gets a row 5|6, the charges
    // one has no row at all. Both must end with exactly one row, 1|1, so the reset has to replace
    // surplus rows as well as create a missing one.
    void theVersionResetIsSeenAtOnceInBothDatabases()
    {
        run(QStringLiteral("insert into S_LG_OTHER (LG_OTHER_ID, LG_OTHER_DOPLGDLA_ID) values (5, 6)"));
        run(QStringLiteral("delete from S_LG_OTHER"), {}, &app().IBDatabaseNach);
        msg::Script boxes;
        boxes.answer(msg::Button::Yes);
        QVERIFY(windows::open(QStringLiteral("N128")));
        for (const QString &path : {m_set->mainPath(), m_set->chargesPath()}) {
            // A new connection sees only what was committed; a reset left in an open transaction
            // would not show up here.
            fb::Database other;
            other.setDatabaseName(path);
            other.open();
            QCOMPARE(rowsOf(QStringLiteral("select LG_OTHER_ID, LG_OTHER_DOPLGDLA_ID from S_LG_OTHER"), other),
                     QStringList{QStringLiteral("1|1")});
        }
    }

    // Runs the filling three times over the same two archives: directly, with a failure thrown
    // from the callback, and through the menu. The function points the one connection at each
    // archive in turn, so after every direct run the test checks that it is open on the
    // calculation database again.
    void archivesAreFilledInOrderAndTheConnectionComesBack()
    {
        AppContext &a = app();
        const QString calc = m_set->calcPath();
        // The later archive is copied first, so the order expected below can't come merely from
        // the order in which the files were made.
        for (const char *name : {"122005.gdb", "12005.gdb"})
            QVERIFY(QFile::copy(calc, QDir(m_set->folder()).filePath(QString::fromLatin1(name))));
        a.IBDatabaseArhive.open();
        QStringList order;
        const int done = billing::fillArchiveHouseMeters(a.IBDatabaseArhive, calc, a.connection, a.DbFolder,
                                                         [&](const QString &f) { order << f; });
        QCOMPARE(done, 2);
        QCOMPARE(order, (QStringList{"12005.gdb", "122005.gdb"}));
        QCOMPARE(a.IBDatabaseArhive.databaseName(), calc);
        QVERIFY(a.IBDatabaseArhive.isOpen());

        // A failure in the second archive: the first stays done, the
        // connection is back on the calculation database.
        order.clear();
        // The callback is told each archive's name and throws at the second one. The exception
        // must come out unchanged, with the connection restored on the way, and the two recorded
        // names show that the first archive was passed before the failure.
        QVERIFY_THROWS_EXCEPTION(Injected, billing::fillArchiveHouseMeters(a.IBDatabaseArhive, calc, a.connection, a.DbFolder,
                                                                           [&](const QString &f) {
                                                                               order << f;
                                                                               if (f == QLatin1String("122005.gdb"))
                                                                                   throw Injected();
                                                                           }));
        QCOMPARE(order.size(), 2);
        QCOMPARE(a.IBDatabaseArhive.databaseName(), calc);
        QVERIFY(a.IBDatabaseArhive.isOpen());

        // Through the menu, with the count.
        msg::Script boxes;
        boxes.answer(msg::Button::Yes);
        QVERIFY(windows::open(QStringLiteral("N147")));
        // The count is 2 again although the archives were already handled above: a repeated run
        // counts them like new ones.
        QCOMPARE(boxes.texts().last(), QStringLiteral("Операция прошла успешно.\nОбработано архивных баз: 2"));
    }

    // A new set holds no month archive, and its own databases must not be taken for one. The
    // command says so after the "Да", and the connection is left on the calculation database.
    void noArchiveIsSaid()
    {
        app().IBDatabaseArhive.open();
        msg::Script boxes;
        boxes.answer(msg::Button::Yes);
        QVERIFY(windows::open(QStringLiteral("N147")));
        QCOMPARE(boxes.texts().last(), billing::kNoArchivesFound);
        QCOMPARE(app().IBDatabaseArhive.databaseName(), m_set->calcPath());
    }

    void indexesComeBackOnInBothDatabases()
    {
        AppContext &a = app();
        const QStringList off = billing::switchIndexesOff(a.IBDatabaseNach);
        // Without this the test could pass with nothing switched off, for the final checks only
        // ask that no index is inactive.
        QVERIFY(!off.isEmpty());
        // The lists must match whole and in order, which also means no other index was inactive
        // before the switch.
        QCOMPARE(billing::inactiveIndexes(a.IBDatabaseNach), off);
        QVERIFY(!billing::switchIndexesOff(a.IBDatabase1).isEmpty());
        msg::Script boxes;
        boxes.answer(msg::Button::Yes);
        // One command has to bring back the indexes of both databases; each was switched off
        // separately above.
        QVERIFY(windows::open(QStringLiteral("N126")));
        QVERIFY(billing::inactiveIndexes(a.IBDatabaseNach).isEmpty());
        QVERIFY(billing::inactiveIndexes(a.IBDatabase1).isEmpty());
    }
};

// Supplies main() with the application object the windows need. The .moc include after it is
// required because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestAdminCommands)
#include "tst_admincommands.moc"
