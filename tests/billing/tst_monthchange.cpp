// The month change and going back a month on real database files: the
// archive, a copy of the main file, opens as an archive holding the closed month, the
// balances are carried, a failure at any step leaves the period, the tables
// and the folder as they were, another user keeps the change out, and going
// back restores the previous month and forgets the abandoned one.
#include "dbtest.h"
#include "testsupport.h"

#include "billing/fullrecalcwindows.h"
#include "billing/monthchange.h"
#include "billing/monthchangerepair.h"
#include "billing/monthchangewindows.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "shell/appcontext.h"
#include "shell/currentperiod.h"
#include "shell/dbadmin.h"
#include "shell/mainform.h"
#include "shell/richtextwindow.h"
#include "shell/sessions.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace billing;
using testsupport::run;
using testsupport::scalar;
using testsupport::text;

namespace {

// Tests of a successful change compare the last message shown with this text for equality, so a
// change that adds a warning after it or appends a detail to it fails them.
const QString kDone = QStringLiteral("Переход на новый месяц выполнен");
// First line of a refused or failed change. The failure tests look for this text followed by a
// newline, so the reason is expected on the lines below it in the same message box.
const QString kNotDone = QStringLiteral("Переход на новый месяц не выполнен.");

// Everything a failed change must leave as it was, as one comparable text.
QString snapshot(fb::Database &db)
{
    // Each row becomes its fields joined with "|", one row to a line, and the tables follow each
    // other in a fixed order. Two snapshots are equal when the listed columns hold the same
    // values, and on a mismatch the printed text shows which row differs. A table or column that
    // is not in the list below is not compared, so a new thing the change writes to needs its
    // query here.
    QStringList out;
    // The forced-writes mode comes first, so a change that fails after switching it off and does
    // not give it back shows up as a difference too. The table queries sort by their leading
    // columns because a row that was deleted and put back may come from the server in another
    // place, although the data is the same.
    const QStringList queries{
        QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE"),
        QStringLiteral("select GLOBAL_SETTINGS_NAME, GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR, GLOBAL_SETTINGS_KOLDNEY, "
                       "GLOBAL_SETTINGS_ARHIVE, GLOBAL_SETTINGS_STAVKAREFEN from T_GLOBAL_SETTINGS"),
        QStringLiteral("select SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA from T_SALDO_IN order by 1, 2"),
        QStringLiteral("select SALDO_OUT_NOMLS_ID, SALDO_OUT_USLUG_ID, SALDO_OUT_SUMMA from T_SALDO_OUT order by 1, 2"),
        QStringLiteral("select PENI_OUT_NOMLS_ID, PENI_OUT_SUMMA from T_PENI_OUT order by 1"),
        QStringLiteral("select LG_SALDO_OUT_NOMLS_ID, LG_SALDO_OUT_SUMMA from T_LG_SALDO_OUT order by 1"),
        QStringLiteral("select SUBSID_SALDO_OUT_NOMLS_ID, SUBSID_SALDO_OUT_SUMMA from T_SUBSID_SALDO_OUT order by 1"),
        QStringLiteral("select NACHFULL_NOMLS_ID, NACHFULL_SUMMA from T_NACHFULL order by 1, 2"),
        QStringLiteral("select SHETCHIK_NPP, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW from T_SHETCHIK order by 1"),
        QStringLiteral("select LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID from T_LS_USLUG order by 1, 2"),
        QStringLiteral("select LGOTU_NPP, LGOTU_ESTRASHCET from T_LGOTU order by 1")};
    for (const QString &sql : queries) {
        fb::Query q(&db);
        q.setSql(sql);
        q.open();
        for (; !q.eof(); q.next()) {
            QStringList row;
            for (int i = 0; i < q.columns().size(); ++i)
                row << q.field(i).toString();
            out << row.join(QLatin1Char('|'));
        }
        // Ends the transaction the rows were read in, so taking a snapshot does not leave one open
        // on the connection the month change is about to work with.
        q.transaction()->commit();
        // The separator is written for an empty table as well. Without it a row that left one
        // table and turned up in the next one with the same values would give the same text.
        out << QStringLiteral("--");
    }
    return out.join(QLatin1Char('\n'));
}

// Returns names alone, sorted, so two calls can be compared as lists: they show a file that was
// added, lost or renamed, but not one whose content changed. The tests that care about content
// pair this with snapshot() or open the file.
QStringList filesOf(const QString &folder)
{
    QStringList out;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        out << fi.fileName();
    return out;
}

} // namespace

// Each test starts from a new database set with December 2015 open and two accounts filled in by
// init(), and drives the change through the same command and dialog as a user. Message boxes are
// answered and recorded by a msg::Script that must exist before the command is opened. Tests
// compare snapshot() and filesOf() taken before and after to show that a refusal or failure left
// nothing behind. They share the application object, its connections and its flags, so init() sets
// these again whatever the test before did with them.
class TestMonthChange : public QObject {
    Q_OBJECT
    QTemporaryDir m_work;
    // Owns the database files of the current test. The connections in app() are open on these
    // files, so cleanup() closes them before this is reset.
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    std::unique_ptr<MainForm> m_main;
    // Keys (LS_NPP) the server gave to the accounts numbered '1' and '2'. The tables link to the
    // key and not to the number, so the tests bind these. They are inserted in this order, and
    // closingDecember2015() counts on the first key being the smaller one.
    int m_ls1 = 0, m_ls2 = 0;

    // The month counts from 0: setPeriod(11, 2015) opens December 2015 and names it "декабрь
    // 2015". The refinancing rate 8.25 and the flag 1 are written as well, because
    // closingDecember2015() checks that the change takes both over into the new month. The archive
    // flag is left as it is.
    void setPeriod(int month0, int year)
    {
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = ?, GLOBAL_SETTINGS_YEAR = ?, "
                           "GLOBAL_SETTINGS_NAME = ?, GLOBAL_SETTINGS_STAVKAREFEN = 8.25, GLOBAL_SETTINGS_REGLAMENTDO = 1"),
            {month0, year, monthNameLower(month0) + QLatin1Char(' ') + QString::number(year)});
        // The program keeps the open period in memory. A direct update of the row does not reach
        // that copy, so it is read again here; otherwise the next command would work with the
        // month that was open before.
        RefreshCurrentPeriod();
    }

    // Two accounts with closing balances of every kind, a month's charges, a
    // meter with a reading, a service that ended, a benefit in force.
    void fillMonth(int salt)
    {
        // The salt makes months distinguishable. With account key 1 and salt 0 the first balance
        // is 100.15 and the charge 500; with salt 3 they are 103.15 and 503. The service 2 balance
        // is negative on purpose, so a credit is carried as well as a debt. Rows are only added: a
        // caller that wants one month's rows alone deletes the old ones first.
        for (int ls : {m_ls1, m_ls2}) {
            run(QStringLiteral("insert into T_SALDO_OUT (SALDO_OUT_NOMLS_ID, SALDO_OUT_USLUG_ID, SALDO_OUT_SUMMA, "
                               "SALDO_OUT_USLUGS_ID, SALDO_OUT_DOLI_ID) values (?, 1, ?, 11, 0)"),
                {ls, QStringLiteral("%1.15").arg(100 * ls + salt)});
            run(QStringLiteral("insert into T_SALDO_OUT (SALDO_OUT_NOMLS_ID, SALDO_OUT_USLUG_ID, SALDO_OUT_SUMMA, "
                               "SALDO_OUT_USLUGS_ID, SALDO_OUT_DOLI_ID) values (?, 2, -12.40, 12, 0)"),
                {ls});
            run(QStringLiteral("insert into T_PENI_OUT (PENI_OUT_NOMLS_ID, PENI_OUT_SUMMA, PENI_OUT_DOLI_ID) values (?, 3.21, 0)"),
                {ls});
            run(QStringLiteral("insert into T_LG_SALDO_OUT (LG_SALDO_OUT_NOMLS_ID, LG_SALDO_OUT_USLUG_ID, LG_SALDO_OUT_SUMMA, "
                               "LG_SALDO_OUT_USLUGS_ID, LG_SALDO_OUT_DOLI_ID) values (?, 1, 7.77, 11, 0)"),
                {ls});
            run(QStringLiteral("insert into T_SUBSID_SALDO_OUT (SUBSID_SALDO_OUT_NOMLS_ID, SUBSID_SALDO_OUT_USLUG_ID, "
                               "SUBSID_SALDO_OUT_SUMMA, SUBSID_SALDO_OUT_USLUGS_ID) values (?, 1, 5.55, 11)"),
                {ls});
            run(QStringLiteral("insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_SUMMA) values (?, 1, ?)"),
                {ls, 500 + salt});
        }
    }

    void fillOffice()
    {
        // "returning" hands back the key within the same statement, so there is no need to look
        // the account up again by its number.
        m_ls1 = int(scalar(QStringLiteral("insert into T_LS (LS_NOMLS) values ('1') returning LS_NPP")));
        m_ls2 = int(scalar(QStringLiteral("insert into T_LS (LS_NOMLS) values ('2') returning LS_NPP")));
        // This service carries the end mark with month 11 of 2015, the same pair setPeriod()
        // writes for the open December, so closing December is the change that drops it from the
        // accounts. The second service has no end mark and must stay. With two accounts and two
        // services there are 4 links before the change and 2 after it.
        run(QStringLiteral("insert into S_USLUG (USLUG_NAME, USLUG_END, USLUG_ENDMONTH, USLUG_ENDYEAR) "
                           "values ('Радио', 1, 11, 2015)"));
        run(QStringLiteral("insert into S_USLUG (USLUG_NAME, USLUG_END) values ('Отопление', 0)"));
        const int ended = int(scalar(QStringLiteral("select USLUG_NPP from S_USLUG where USLUG_NAME = 'Радио'")));
        const int heating = int(scalar(QStringLiteral("select USLUG_NPP from S_USLUG where USLUG_NAME = 'Отопление'")));
        for (int ls : {m_ls1, m_ls2})
            for (int u : {ended, heating})
                run(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID) values (?, ?)"), {ls, u});
        // Only the first account has a meter. The reading 127.65 has to become the old reading of
        // the next month, which the tests see as "127.6500/0.0000" when new readings are cleared.
        run(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_NOMLS_ID, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) "
                           "values (?, 112.4, 127.65)"),
            {m_ls1});
        // The benefit runs to the end of 2016, so it is still in force in January 2016. Its
        // LGOTU_ESTRASHCET starts at 0, and the change is expected to turn it to 1.
        run(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_DATNLG, LGOTU_DATKLG, LGOTU_ARHIVE, LGOTU_ESTRASHCET) "
                           "values (?, '2015-01-01', '2016-12-31', 0, 0)"),
            {m_ls1});
        fillMonth(0);
    }

    // Runs "N5" as the user does: Yes to the question, then in the dialog
    // the recalculation boxes off and "Ок"; `inDialog` may change more.
    void monthNextThroughMenu(msg::Script &script, std::function<void(MonthNextDialog *)> inDialog = {})
    {
        // Both the answer and the dialog handler have to be in place before the command is opened:
        // the question and the dialog come up inside that call, and the tests look at the result
        // as soon as it returns.
        script.answer(msg::Button::Yes);
        testsupport::onNextModal([inDialog](QWidget *w) {
            auto *d = qobject_cast<MonthNextDialog *>(w);
            QVERIFY(d);
            // The recalculation is off so that the tests see the change alone and the balances
            // written by fillMonth() are carried as they stand. `inDialog` runs after this and
            // before the click, so a caller can tick a box again, as
            // aFailedRecalculationStopsTheChange() does, or set the dialog's `midway` hook.
            d->recalcBeforeBox->setChecked(false);
            d->recalcAfterBox->setChecked(false);
            if (inDialog)
                inDialog(d);
            d->okButton->click();
        });
        QVERIFY(windows::open(QString::fromLatin1(kMonthNextCommand)));
    }

    // Forced writes on, as in an office's database (the test files are made
    // without them): the change must give the mode back as it found it.
    void forcedWritesOn()
    {
        // The mode is set through the file's path with the main connection closed. Opening it
        // again gives a new attachment, and the check below reads the mode from that. Callers run
        // this before they take a snapshot, since the mode is part of it.
        app().IBDatabase1.close();
        schema::setForcedWrites(m_set->mainPath(), true);
        app().IBDatabase1.open();
        QCOMPARE(scalar(QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE")), 1);
    }

    // Archives lie in the folder of the main file under a name made from the period, month counted
    // from 0. The tests use this path both to look for the archive of a month and to plant one.
    QString archive(const Period &p) const { return QDir(m_set->folder()).filePath(p.archiveFileName()); }

private slots:
    // Done once for the whole run. The program's folders point to a temporary folder of their own,
    // apart from the database folders that come and go with each test, so what is put there lasts
    // from one test to the next.
    void initTestCase()
    {
        MainForm::showSplash = false;
        app().ProgramFolder = m_work.path();
        app().CurrentFolder = m_work.path();
    }

    // The order matters: the window must exist before it is made the default parent of the
    // dialogs, the connections must be open before setPeriod() writes through them, and the period
    // is set before the office is filled.
    void init()
    {
        m_main = std::make_unique<MainForm>();
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        AppContext &a = app();
        testsupport::openAppOn(*m_set);
        a.DbFolder = m_set->folder();
        a.connection = {};
        // Set again here although the tests that switch these flags also switch them back: a
        // failed check leaves a test at once, and a flag left on would make the commands of the
        // following tests refuse.
        a.ArchiveMode = false;
        a.AdminSetupMode = false;
        windows::setDefaultParent(m_main.get());
        registerMonthChangeWindows();
        sessions::current() = {};
        // Empty tool paths are the normal state for these tests. failureAtEveryStep() points
        // nbackup at a file that does not exist, and that must not reach the test after it.
        dbadmin::tools().gbak.clear();
        dbadmin::tools().nbackup.clear();
        setPeriod(11, 2015);
        fillOffice();
    }

    // Runs after a failed test too, so it relies on nothing the test was meant to finish. The
    // commands are unregistered because init() registers them again for the next test. The
    // connections are closed before the database set goes, since the set owns the files they are
    // open on.
    void cleanup()
    {
        for (const char *n : {kMonthNextCommand, kMonthBackCommand, kExpiredDatesCommand, kMonthNextWindow, "N186", "N159",
                              "NPerFull"})
            windows::unregister(QString::fromLatin1(n));
        app().connection = {};
        sessions::current() = {};
        app().closeConnections();
        m_main.reset();
        m_set.reset();
    }

    void closingDecember2015()
    {
        // Comes first because it closes and opens the main connection, and because the mode has to
        // be on before the change for the later check to show that it was given back.
        forcedWritesOn();
        // The closing rows as text, "account:service:sum:USLUGS_ID:DOLI_ID" separated by spaces.
        // The opening table is read after the change with the same five fields and the same sort,
        // so the two texts are equal when each balance was carried with its sum, its links and
        // nothing besides. Sorting makes the comparison independent of the order rows were written
        // in; that order has a test of its own.
        const QString outBefore = text(QStringLiteral(
            "select list(SALDO_OUT_NOMLS_ID || ':' || SALDO_OUT_USLUG_ID || ':' || SALDO_OUT_SUMMA || ':' || "
            "SALDO_OUT_USLUGS_ID || ':' || SALDO_OUT_DOLI_ID, ' ') from (select * from T_SALDO_OUT order by 2, 3)"));
        // Filling the office may have left marks already. Remembering the highest transaction
        // number lets the check below count just the marks made later; an empty table gives 0.
        const qint64 marksBefore = scalar(QStringLiteral("select coalesce(max(LEDGER_CHANGED_TX), 0) from T_LEDGER_CHANGED"));
        msg::Script script;
        monthNextThroughMenu(script);
        QCOMPARE(script.shown().last().text, kDone);

        // Every account's amounts due are to be rebuilt: the change marks
        // each account once (and account 0, every account), not once more
        // for each of its rows it empties or carries.
        QCOMPARE(text(QStringLiteral("select list(LEDGER_CHANGED_LS_ID, ',') from (select LEDGER_CHANGED_LS_ID from "
                                     "T_LEDGER_CHANGED where LEDGER_CHANGED_TX > ? order by 1)"),
                      {marksBefore}),
                 QStringLiteral("0,%1,%2").arg(m_ls1).arg(m_ls2));

        // The new period.
        QCOMPARE(text(QStringLiteral("select GLOBAL_SETTINGS_NAME from T_GLOBAL_SETTINGS")), QStringLiteral("январь 2016"));
        // Month 11 of 2015 has to turn into month 0 of the following year, so both the wrap of the
        // month and the step of the year are checked, together with January's 31 days.
        QCOMPARE(scalar(QStringLiteral("select GLOBAL_SETTINGS_MONTH from T_GLOBAL_SETTINGS")), 0);
        QCOMPARE(scalar(QStringLiteral("select GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS")), 2016);
        QCOMPARE(scalar(QStringLiteral("select GLOBAL_SETTINGS_KOLDNEY from T_GLOBAL_SETTINGS")), 31);
        QCOMPARE(scalar(QStringLiteral("select GLOBAL_SETTINGS_ARHIVE from T_GLOBAL_SETTINGS")), 0);
        // This flag and the rate below are the values setPeriod() wrote for December. They are
        // settings of the office and not of the month, so the new period must still have them.
        QCOMPARE(scalar(QStringLiteral("select GLOBAL_SETTINGS_REGLAMENTDO from T_GLOBAL_SETTINGS")), 1);
        QCOMPARE(text(QStringLiteral("select GLOBAL_SETTINGS_STAVKAREFEN from T_GLOBAL_SETTINGS")), QStringLiteral("8.2500"));
        // The test does not call RefreshCurrentPeriod() after the change, so the 0 here shows that
        // the change itself brought the period held in memory up to date.
        QCOMPARE(app().CurrentPeriodMonth, 0);
        // Written through the system's cache while it ran, forced again after.
        QCOMPARE(scalar(QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE")), 1);
        QVERIFY(!m_main->windowTitle().endsWith(QStringLiteral(". АРХИВ")));

        // Balances carried: document 0, link -1; the closing tables emptied.
        const QString inNow = text(QStringLiteral(
            "select list(SALDO_IN_NOMLS_ID || ':' || SALDO_IN_USLUG_ID || ':' || SALDO_IN_SUMMA || ':' || "
            "SALDO_IN_USLUGS_ID || ':' || SALDO_IN_DOLI_ID, ' ') from (select * from T_SALDO_IN order by 2, 3)"));
        QCOMPARE(inNow, outBefore);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_IN where SALDO_IN_SALDO_IN_LS_ID <> 0 "
                                       "or SALDO_IN_SALDOPERRUK_ID <> -1")),
                 0);
        for (const char *t : {"T_SALDO_OUT", "T_NACHFULL"})
            QCOMPARE(scalar(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(t))), 0);
        // Penalties, benefit and subsidy balances likewise.
        const QList<QPair<QString, QString>> opening{{QStringLiteral("T_PENI_IN"), QStringLiteral("PENI_IN_SUMMA")},
                                                     {QStringLiteral("T_LG_SALDO_IN"), QStringLiteral("LG_SALDO_IN_SUMMA")},
                                                     {QStringLiteral("T_SUBSID_SALDO_IN"), QStringLiteral("SUBSID_SALDO_IN_SUMMA")}};
        // fillMonth() gives each of the two accounts the same amounts, so the carried totals are 2
        // × 3.21 = 6.42, 2 × 7.77 = 15.54 and 2 × 5.55 = 11.10. The comparison is on text, so the
        // number of decimals counts as well.
        const QStringList sums{QStringLiteral("6.420"), // penalties keep thousandths
                               QStringLiteral("15.54"), QStringLiteral("11.10")};
        for (int i = 0; i < opening.size(); ++i) {
            QCOMPARE(text(QStringLiteral("select sum(%1) from %2").arg(opening[i].second, opening[i].first)), sums[i]);
            // The closing table's name is made from the opening one, T_LG_SALDO_IN giving
            // T_LG_SALDO_OUT. It works on a copy because replace() changes the string it is called
            // on.
            const QString closingTable = QString(opening[i].first).replace(QStringLiteral("_IN"), QStringLiteral("_OUT"));
            QCOMPARE(scalar(QStringLiteral("select count(*) from %1").arg(closingTable)), 0);
        }

        // Meters, ended services, benefits in force.
        QCOMPARE(text(QStringLiteral("select SHETCHIK_POKAZ_OLD || '/' || SHETCHIK_POKAZ_NEW from T_SHETCHIK")),
                 QStringLiteral("127.6500/0.0000"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_LS_USLUG")), 2);
        QCOMPARE(scalar(QStringLiteral("select LGOTU_ESTRASHCET from T_LGOTU")), 1);

        // The main file is no longer under the backup lock the copy was made
        // under, and has no delta beside it.
        QCOMPARE(scalar(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE")), 0);
        QCOMPARE(filesOf(m_set->folder()).filter(QStringLiteral("delta"), Qt::CaseInsensitive), QStringList());

        // The archive opens as an archive holding December's data, a
        // database of its own (not a second name of the copy, no lock).
        QVERIFY(QFileInfo::exists(archive({11, 2015})));
        // A file copied by linking would show a link count of 2, and writing to the main file
        // would then change the archive as well. A count of 1 proves the archive has its own data.
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(archive({11, 2015})).constData(), &st), 0);
        QCOMPARE(st.st_nlink, nlink_t(1));
        QCOMPARE(filesOf(m_set->folder()).filter(QStringLiteral("~")), QStringList());
        AppContext &a = app();
        // The program's own connection is moved to the archive, so the caption is built the way a
        // user who opens the archive gets it. The file name can be changed only while the
        // connection is closed.
        a.IBDatabase1.close();
        a.IBDatabase1.setDatabaseName(archive({11, 2015}));
        a.IBDatabase1.open();
        const QString caption = RefreshCurrentPeriod();
        QVERIFY2(caption.endsWith(QStringLiteral("декабрь 2015. АРХИВ")), qPrintable(caption));
        QCOMPARE(scalar(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE")), 0);
        // Flagged through the system's cache, it keeps the main file's mode.
        QCOMPARE(scalar(QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE")), 1);
        // December's own rows: two accounts with two balances each make 4, and one charge each
        // makes 2. The main file has none of them any more, so they can only come from before the
        // tables were emptied.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_OUT")), 4);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_NACHFULL")), 2);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_USERSSESION")), 0);

        // A second change of December stops at once.
        a.IBDatabase1.close();
        // Back on the main file, whose period is set to December again while December's archive
        // still exists. The change must stop at the existing archive, and the month must still be
        // 11 afterwards. The message counts months from 1, hence 12.
        a.IBDatabase1.setDatabaseName(m_set->mainPath());
        a.IBDatabase1.open();
        setPeriod(11, 2015);
        script.clear();
        monthNextThroughMenu(script);
        QVERIFY2(script.texts().join('|').contains(QStringLiteral("Уже создан архивный файл за 12 месяц 2015 года\n")),
                 qPrintable(script.texts().join('|')));
        QCOMPARE(scalar(QStringLiteral("select GLOBAL_SETTINGS_MONTH from T_GLOBAL_SETTINGS")), 11);
    }

    // The office restores BAZA.GDB from a copy made before the month change
    // (once with the change's backup still beside the archive, as a change
    // killed while it tidied up leaves it): the next start leaves the
    // archive of the month closed since, which alone holds what was entered
    // after the copy, and the next change refuses with the message and what
    // to do, writing over nothing.
    // The opening balances are the closing ones, in the order the closing
    // table is read, whatever opening rows the month had: as many, fewer or
    // more of them, of other accounts, rows of a manual balance or of an
    // entry, or none; a closing row without an account carries too. Rows:
    // "account:sum" (account 1, 2, or "-" for none); the opening rows add
    // ":entry:manual balance".
    void carriesTheClosingRowsInTheirOrder_data()
    {
        // In the first case "1:1.00:0:-1" is account 1 with 1.00, no entry and no manual balance,
        // while "1:1.00:7:-1" further down belongs to entry 7. Several closing lists go back and
        // forth between the accounts, such as 2, 1, 2, so a change that sorted by account or
        // grouped the rows would give another order and fail.
        QTest::addColumn<QStringList>("opening");
        QTest::addColumn<QStringList>("closing");
        QTest::newRow("as many") << QStringList{"1:1.00:0:-1", "1:2.00:0:-1", "2:3.00:0:-1", "2:4.00:0:-1"}
                                 << QStringList{"1:10.10", "1:-20.20", "2:30.30", "2:40.40"};
        QTest::newRow("more closing") << QStringList{"1:1.00:0:-1"}
                                      << QStringList{"1:10.10", "1:11.11", "2:20.20", "1:12.12", "2:21.21"};
        QTest::newRow("fewer closing, entries and manual balances")
            << QStringList{"1:1.00:7:-1", "1:2.00:0:5", "2:3.00:0:-1", "2:4.00:8:6", "1:5.00:0:-1"}
            << QStringList{"2:99.99"};
        QTest::newRow("no opening") << QStringList{} << QStringList{"2:1.50", "1:2.50", "2:3.50"};
        QTest::newRow("no closing") << QStringList{"1:1.00:0:-1", "2:2.00:0:-1"} << QStringList{};
        QTest::newRow("other accounts, one without") << QStringList{"1:1.00:0:-1", "1:2.00:0:-1", "2:3.00:0:-1", "2:4.00:0:-1"}
                                                     << QStringList{"2:5.00", "-:6.00", "1:7.00", "2:8.00"};
    }

    void carriesTheClosingRowsInTheirOrder()
    {
        QFETCH(QStringList, opening);
        QFETCH(QStringList, closing);
        // Turns the account of a case into a bound value: "1" and "2" become the real keys, and
        // "-" becomes NULL for a row that belongs to no account.
        auto account = [&](const QString &a) -> fb::Value {
            return a == QLatin1String("-") ? fb::Value() : fb::Value(a == QLatin1String("1") ? m_ls1 : m_ls2);
        };
        // Removes what fillOffice() put into the two closing tables, so they hold exactly the rows
        // of the case, in the order of the list.
        run(QStringLiteral("delete from T_SALDO_OUT"));
        run(QStringLiteral("delete from T_PENI_OUT"));
        // The old opening rows get share 2, which no closing balance row below has. If the change
        // reused an opening row and forgot to write that field, the 2 would remain and show in the
        // comparison. The penalty row made from the same case uses the account and the sum alone,
        // as T_PENI_IN is given no entry or manual balance here.
        for (const QString &row : opening) {
            const QStringList f = row.split(QLatin1Char(':'));
            run(QStringLiteral("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, "
                               "SALDO_IN_USLUGS_ID, SALDO_IN_SALDO_IN_LS_ID, SALDO_IN_DOLI_ID, SALDO_IN_SALDOPERRUK_ID) "
                               "values (?, 3, ?, 13, ?, 2, ?)"),
                {account(f[0]), f[1], f[2].toInt(), f[3].toInt()});
            run(QStringLiteral("insert into T_PENI_IN (PENI_IN_NOMLS_ID, PENI_IN_SUMMA, PENI_IN_DOLI_ID, "
                               "PENI_IN_NACHNACHTO, PENI_IN_NACHNACHTOPRED) values (?, ?, 2, 1, 2)"),
                {account(f[0]), f[1]});
        }
        // The row number makes each closing row recognisable. Row 1 gets service 1, USLUGS_ID 11,
        // a NULL share and the penalty figure 1.25; row 2 gets service 2, USLUGS_ID 12, share 0
        // and 2.25. Two rows that changed places therefore differ even if account and sum were
        // alike, and both NULL and 0 must be carried as what they are.
        int u = 0;
        for (const QString &row : closing) {
            const QStringList f = row.split(QLatin1Char(':'));
            ++u;
            run(QStringLiteral("insert into T_SALDO_OUT (SALDO_OUT_NOMLS_ID, SALDO_OUT_USLUG_ID, SALDO_OUT_SUMMA, "
                               "SALDO_OUT_USLUGS_ID, SALDO_OUT_DOLI_ID) values (?, ?, ?, ?, ?)"),
                {account(f[0]), u, f[1], 10 + u, u % 2 ? fb::Value() : fb::Value(0)});
            run(QStringLiteral("insert into T_PENI_OUT (PENI_OUT_NOMLS_ID, PENI_OUT_SUMMA, PENI_OUT_DOLI_ID, "
                               "PENI_OUT_NACHNACHTO, PENI_OUT_NACHNACHTOPRED) values (?, ?, ?, ?, ?)"),
                {account(f[0]), f[1], u, QStringLiteral("%1.25").arg(u), fb::Value()});
        }
        // As the closing tables are read, each row's values (an account or
        // share left out reads "-").
        const QString balances = QStringLiteral(
            "select list(coalesce(%1NOMLS_ID, '-') || ':' || %1USLUG_ID || ':' || %1SUMMA || ':' || %1USLUGS_ID "
            "|| ':' || coalesce(%1DOLI_ID, '-')%2, ' ') from %3");
        // The coalesce calls are needed because in SQL joining NULL to a text gives NULL, and
        // list() leaves NULLs out: a row without an account would vanish from both sides
        // unnoticed. The casts give both tables the same number of decimals, so equal amounts also
        // read equal.
        const QString penalties = QStringLiteral(
            "select list(coalesce(%1NOMLS_ID, '-') || ':' || cast(%1SUMMA as numeric(18, 3)) || ':' "
            "|| coalesce(%1DOLI_ID, '-') || ':' || coalesce(cast(%1NACHNACHTO as numeric(18, 3)), '-') || ':' "
            "|| coalesce(cast(%1NACHNACHTOPRED as numeric(18, 3)), '-'), ' ') from %2");
        const QString balancesOut = text(balances.arg(QStringLiteral("SALDO_OUT_"), QString(), QStringLiteral("T_SALDO_OUT")));
        const QString penaltiesOut = text(penalties.arg(QStringLiteral("PENI_OUT_"), QStringLiteral("T_PENI_OUT")));
        // Entries are separated by one space, so the number of entries is the number of spaces
        // plus one, or 0 for an empty text. This makes sure the expected text really holds all
        // rows of the case before anything is compared with it.
        QCOMPARE(balancesOut.count(QLatin1Char(' ')) + (balancesOut.isEmpty() ? 0 : 1), closing.size());

        msg::Script script;
        monthNextThroughMenu(script);
        QCOMPARE(script.shown().last().text, kDone);

        // In the order of their keys: a row carried is no entry's and no
        // manual balance's.
        QCOMPARE(text(balances.arg(QStringLiteral("SALDO_IN_"),
                                   QStringLiteral(" || ':' || SALDO_IN_SALDO_IN_LS_ID || ':' || SALDO_IN_SALDOPERRUK_ID"),
                                   QStringLiteral("(select * from T_SALDO_IN order by SALDO_IN_NPP)"))),
                 QString(balancesOut).replace(QRegularExpression(QStringLiteral("(\\S+)")), QStringLiteral("\\1:0:-1")));
        // The balances above expect ":0:-1" added to each entry, the entry and manual balance of a
        // carried row, so "1:1:10.10:11:-" becomes "1:1:10.10:11:-:0:-1" when the account's key is
        // 1. Penalties have no such fields in the text and must read exactly as before the change.
        QCOMPARE(text(penalties.arg(QStringLiteral("PENI_IN_"), QStringLiteral("(select * from T_PENI_IN order by PENI_IN_NPP)"))),
                 penaltiesOut);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_OUT")), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_PENI_OUT")), 0);
        // The next opening row a user writes takes a key of its own.
        QCOMPARE(scalar(QStringLiteral("select count(distinct SALDO_IN_NPP) - count(*) from T_SALDO_IN")), 0);
        // The row is inserted without a key, as the server assigns it. If the change had written
        // rows under keys the server has yet to hand out, this insert would meet one of them.
        run(QStringLiteral("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_SUMMA) values (?, 1)"), {m_ls1});
        // The closing rows plus the one just inserted: no opening row of the closed month is left
        // over, which matters in the cases that had more opening rows than closing ones.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_IN")), qint64(closing.size()) + 1);
    }

    void aRestoredMainDatabaseKeepsTheArchiveOfAMonthClosedSince_data()
    {
        QTest::addColumn<bool>("backupBeside");
        QTest::newRow("restored copy") << false;
        QTest::newRow("restored copy, the change's backup beside the archive") << true;
    }
    // Copies the main file, adds account '9077', closes December, then puts the old copy back as
    // the main file. From then on the archive is the one database that holds '9077', so finding it
    // there at the end proves that neither the start nor the refused change replaced the archive.
    void aRestoredMainDatabaseKeepsTheArchiveOfAMonthClosedSince()
    {
        QFETCH(bool, backupBeside);
        const Period december{11, 2015};
        // Kept in the run's own folder and not beside the database, so that it is no extra file in
        // the folder the change and the start work in.
        const QString copy = QDir(m_work.path()).filePath(QStringLiteral("BAZA-yesterday.GDB"));
        AppContext &a = app();
        a.IBDatabase1.close();
        // QFile::copy() does not overwrite. The folder lasts for the whole run, so the copy made
        // for the first data row is still there when the second one starts.
        QFile::remove(copy);
        QVERIFY(QFile::copy(m_set->mainPath(), copy));
        a.IBDatabase1.open();
        run(QStringLiteral("insert into T_LS (LS_NOMLS) values ('9077')"));
        msg::Script script;
        monthNextThroughMenu(script);
        QCOMPARE(script.shown().last().text, kDone);
        QVERIFY(QFileInfo::exists(archive(december)));

        a.IBDatabase1.close();
        QVERIFY(QFile::remove(m_set->mainPath()));
        QVERIFY(QFile::copy(copy, m_set->mainPath()));
        // Plants a file named as the archive plus ".fbk~" with the older state in it, without
        // '9077'. A start that took it as a reason to undo the change would lose the archive that
        // has the account.
        if (backupBeside)
            QVERIFY(QFile::copy(copy, archive(december) + QStringLiteral(".fbk~")));
        a.IBDatabase1.open();
        // The file under the connection was replaced, and the program still remembers January from
        // the change. Reading the period again makes the next change start from December, the
        // month in the restored file.
        RefreshCurrentPeriod();
        QCOMPARE(scalar(QStringLiteral("select GLOBAL_SETTINGS_MONTH from T_GLOBAL_SETTINGS")), 11);

        {
            msg::Script atStart;
            repairPeriodChangesAtStart();
            QVERIFY2(QFileInfo::exists(archive(december)), qPrintable(atStart.texts().join('|')));
        }

        script.clear();
        monthNextThroughMenu(script);
        const QString told = script.texts().join('|');
        QVERIFY2(told.contains(QStringLiteral("Уже создан архивный файл за 12 месяц 2015 года\n"))
                     && told.contains(QStringLiteral("переименуйте")),
                 qPrintable(told));
        QCOMPARE(scalar(QStringLiteral("select GLOBAL_SETTINGS_MONTH from T_GLOBAL_SETTINGS")), 11);

        // The archive is opened on a connection of its own, so the main connection stays on the
        // main file. Checked are the month it holds, its archive flag and the account that was
        // entered after the copy was made.
        fb::Database closed(archive(december));
        closed.open();
        const PeriodMark held = readPeriodMark(closed);
        QCOMPARE(held.period, december);
        QVERIFY(held.archive);
        fb::Query q(&closed);
        q.setSql(QStringLiteral("select count(*) from T_LS where LS_NOMLS = '9077'"));
        q.open();
        QCOMPARE(int(q.field(0).toInt()), 1);
        q.transaction()->commit();
        q.close();
        closed.close();
    }

    void boxesOffKeepWhatTheyGuard()
    {
        // The same start as in closingDecember2015(), where the row ends as 127.65/0. With
        // clearing off the old reading still moves up to 127.65 but the new one is not set to 0,
        // and the next month's use is 127.65 − 127.65 = 0 until a higher reading is entered.
        msg::Script script;
        monthNextThroughMenu(script, [](MonthNextDialog *d) {
            d->benefitPaymentsBox->setChecked(false);
            d->clearNewReadingsBox->setChecked(false);
        });
        QCOMPARE(script.shown().last().text, kDone);
        // CLEAR_NEW 1: the new reading stays, so the month's use is 0.
        QCOMPARE(text(QStringLiteral("select SHETCHIK_POKAZ_OLD || '/' || SHETCHIK_POKAZ_NEW from T_SHETCHIK")),
                 QStringLiteral("127.6500/127.6500"));
    }

    // A flat's hot water by its meter over three month changes: a month
    // without a reading is charged by the norm and keeps the last real
    // reading, so the next reading is measured from it, not from zero and
    // not twice.
    void aReadingOutlivesMonthsWithoutOne()
    {
        // A flat with keys of its own (41) beside the office from fillOffice(), so its service,
        // rate and norm do not mix with the other accounts. The figures the results are built from
        // are the rate 21.60, the norm 3.5 per person, two persons and a meter going from 112.4 to
        // 121.65.
        run(QStringLiteral("insert into T_ADRES (ADRES_NPP, ADRES_DOM_CIFRA) values (41, 5)"));
        run(QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_LG, USLUG_TIP) "
                           "values (41, 41, 'ГВС', -1, 1, 0)"));
        run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (41, 'ГВС', 41)"));
        run(QStringLiteral("insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, "
                           "USLUG_CALC_SOCNORMA, USLUG_CALC_LGKAT) values (41, 2, 1, 0, 4)"));
        run(QStringLiteral("insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) "
                           "values (1, 21.60, 41, 1)"));
        run(QStringLiteral("insert into T_NORMPOTR (NORMPOTR_ID, NORMPOTR_TARIF, NORMPOTR_USLUG_ID, NORMPOTR_VISIBLE) "
                           "values (1, 3.5, 41, 1)"));
        const int flat = int(scalar(QStringLiteral(
            "insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_OP, LS_KPROG, LS_KPROG_ALL) "
            "values ('41', 41, 7, 40, 2, 2) returning LS_NPP")));
        run(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) "
                           "values (?, 41, 2)"),
            {flat});
        run(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                           "SHETCHIK_TIPSHETCHIK_ID, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) "
                           "values (41, ?, 41, 2, 112.4, 121.65)"),
            {flat});
        // The month's hot water: kind|quantity|sum, empty when nothing is charged.
        auto hotWater = [flat] {
            // Each call recalculates the account and then reads the result, so it writes the
            // month's charge as well as showing it. That charge has to be there when the month is
            // closed, because a later reading is set off against what earlier months billed by the
            // norm.
            run(QStringLiteral("execute procedure RASHET_NACH_LS_ONE (?)"), {flat});
            return text(QStringLiteral("select list(NACHFULL_VIDNACH_ID || '|' || NACHFULL_NASKOLKONACH || '|' || "
                                       "NACHFULL_SUMMA, ' ') from T_NACHFULL "
                                       "where NACHFULL_NOMLS_ID = ? and NACHFULL_USLUG_ID = 41"),
                        {flat});
        };
        auto meterRow = [flat] {
            return text(QStringLiteral("select SHETCHIK_POKAZ_OLD || '/' || SHETCHIK_POKAZ_NEW from T_SHETCHIK "
                                       "where SHETCHIK_NOMLS_ID = ?"),
                        {flat});
        };
        // Closes the open month with the dialog's other boxes as they come, which clears the new
        // readings. The script lives for one change only, so each call sees just its own messages.
        auto change = [this] {
            msg::Script script;
            monthNextThroughMenu(script);
            QCOMPARE(script.shown().last().text, kDone);
        };
        // The first field tells how the charge was reached: 0 here for the norm, 2 in the results
        // by meter. 2 × 3.5 = 7 m³, and 7 × 21.60 = 151.20.
        const QString byNorm = QStringLiteral("0|7.0000|151.20"); // 2 persons × 3.5 m³ × 21.60

        // December: 121.65 − 112.40 = 9.25 m³.
        QCOMPARE(hotWater(), QStringLiteral("2|9.2500|199.80"));
        change();
        // January, no reading: by the norm, December's reading kept.
        QCOMPARE(meterRow(), QStringLiteral("121.6500/0.0000"));
        QCOMPARE(hotWater(), byNorm);
        change();
        // February, still no reading: the same, however many months pass.
        QCOMPARE(meterRow(), QStringLiteral("121.6500/0.0000"));
        QCOMPARE(hotWater(), byNorm);
        // The February reading is measured from December's: 8.35 m³, less
        // the 7 January billed by the norm (February's norm gives way to the
        // reading): 1.35 m³.
        run(QStringLiteral("update T_SHETCHIK set SHETCHIK_POKAZ_NEW = 130 where SHETCHIK_NOMLS_ID = ?"), {flat});
        // The new reading measures from December's 121.65: 130 − 121.65 = 8.35, less January's 7
        // leaves 1.35, and 1.35 × 21.60 = 29.16. The norm charge calculated for February a moment
        // ago is gone from the text, so a recalculation replaces the month's charge and does not
        // add to it.
        QCOMPARE(hotWater(), QStringLiteral("2|1.3500|29.16"));
        change();
        // March starts from February's reading.
        QCOMPARE(meterRow(), QStringLiteral("130.0000/0.0000"));
        QCOMPARE(hotWater(), byNorm);
        // Without clearing, an unread meter keeps its last reading as well.
        msg::Script script;
        // No reading was entered in March, so the new reading is 0 already. Keeping it must not
        // move that 0 into the old reading: 130 stays the starting point for the next one.
        monthNextThroughMenu(script, [](MonthNextDialog *d) { d->clearNewReadingsBox->setChecked(false); });
        QCOMPARE(script.shown().last().text, kDone);
        QCOMPARE(meterRow(), QStringLiteral("130.0000/0.0000"));
        QCOMPARE(hotWater(), byNorm);
    }

    void refusals()
    {
        // In an archive, even in the administrator's mode.
        app().ArchiveMode = true;
        // The administrator's mode is switched on to show that it does not lift the refusal. The
        // script has no answer ready, and the single text expected below means that the refusal
        // comes before the question.
        app().AdminSetupMode = true;
        {
            msg::Script script;
            QVERIFY(windows::open(QString::fromLatin1(kMonthNextCommand)));
            QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
        }
        app().ArchiveMode = false;
        app().AdminSetupMode = false;
        // "No" to the question.
        {
            // Exactly one text, the question itself: after "No" there is neither the dialog nor a
            // further message, and the month stays 11.
            msg::Script script;
            script.answer(msg::Button::No);
            QVERIFY(windows::open(QString::fromLatin1(kMonthNextCommand)));
            QCOMPARE(script.texts().size(), 1);
        }
        QCOMPARE(scalar(QStringLiteral("select GLOBAL_SETTINGS_MONTH from T_GLOBAL_SETTINGS")), 11);
    }

    // Two ways another user can show: a fresh row in the session table, without a connection of
    // his own, or a bare connection to the file without such a row. Either one has to be enough to
    // keep the change out.
    void anotherUserLoggedIn_data()
    {
        QTest::addColumn<bool>("bySession");
        QTest::newRow("live session of another login") << true;
        QTest::newRow("another attachment") << false;
    }

    void anotherUserLoggedIn()
    {
        QFETCH(bool, bySession);
        // This program's own login.
        sessions::Session mine;
        // Logs the program in as user 1 and makes that its current session. The change must tell
        // this row from a stranger's, which here belongs to user 77, and the key is needed at the
        // end to read the row again.
        QCOMPARE(sessions::enter(app().IBDatabase1, 1, false, &mine), sessions::Entry::Entered);
        sessions::current() = mine;
        std::unique_ptr<fb::Database> other;
        if (bySession)
            run(QStringLiteral("insert into T_USERSSESION (USERSSESION_NPP, USERS_ID, USERSSESION_MON, USERSSESION_STAMP) "
                               "values (gen_id(GEN_T_USERSSESION, 1), 77, 0, current_timestamp)"));
        else {
            // The connection lasts until the test returns, so it is open during the whole change
            // and is closed before cleanup() removes the files.
            other = std::make_unique<fb::Database>(m_set->mainPath());
            other->open();
        }
        const QString before = snapshot(app().IBDatabase1);
        const QStringList files = filesOf(m_set->folder());
        msg::Script script;
        monthNextThroughMenu(script);
        QVERIFY2(script.texts().contains(kExclusiveMonthNext), qPrintable(script.texts().join('\n')));
        QCOMPARE(snapshot(app().IBDatabase1), before);
        QCOMPARE(filesOf(m_set->folder()), files);
        // The own session is not left exclusive.
        QCOMPARE(scalar(QStringLiteral("select USERSSESION_MON from T_USERSSESION where USERSSESION_NPP = ?"), {mine.key}), 0);
    }

    void failureAtEveryStep_data()
    {
        // The cases come from the change's own list of steps, so a step added there is tested
        // without touching this table. "tidy up" comes after the commit and cannot be undone, so
        // it is left out. The extra case has an empty step and fails through the missing tool
        // instead.
        QTest::addColumn<QString>("step");
        // After the commit the change stands whatever happens.
        for (const QString &s : MonthChange::stepNames())
            if (s != QLatin1String("tidy up"))
                QTest::newRow(qPrintable(s)) << s;
        // The copy's fix-up fails after the copy is made and the lock ended.
        QTest::newRow("nbackup missing") << QString();
    }

    void failureAtEveryStep()
    {
        QFETCH(QString, step);
        // Forced writes are switched off once the archive's copy is made:
        // two failures after that show the mode given back.
        if (step == QLatin1String("clearing") || step == QLatin1String("commit"))
            forcedWritesOn();
        // Entered after forcedWritesOn(), which closes the connection, and before the snapshot.
        // With a current session the change has a row to make exclusive, and the check near the
        // end shows that this was taken back.
        sessions::Session mine;
        QCOMPARE(sessions::enter(app().IBDatabase1, 1, false, &mine), sessions::Entry::Entered);
        sessions::current() = mine;
        const QString before = snapshot(app().IBDatabase1);
        const QStringList files = filesOf(m_set->folder());
        if (step.isEmpty())
            dbadmin::tools().nbackup = QDir(m_work.path()).filePath(QStringLiteral("no-such-nbackup"));
        msg::Script script;
        // The change calls the hook with the name of each step, and the hook throws at the one
        // under test. In the case with the empty name nothing matches, so the failure there comes
        // from the nbackup path set above.
        monthNextThroughMenu(script, [step](MonthNextDialog *d) {
            d->midway = [step](const QString &s) {
                if (s == step)
                    throw fb::Error(QStringLiteral("injected at ") + s);
            };
        });
        // Put back before the checks, since a failed check would leave the test here, and since
        // the second change further down needs the normal tools.
        dbadmin::tools().nbackup.clear();
        QVERIFY2(script.shown().last().text.startsWith(kNotDone + QLatin1Char('\n')), qPrintable(script.shown().last().text));
        // The change may have closed the connection for its own work. After a failure the user
        // goes on in the same program, so it must be open again, and the queries below need it
        // too.
        QVERIFY(app().IBDatabase1.isOpen());
        // A failure under the backup lock ends it.
        QCOMPARE(scalar(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE")), 0);
        QCOMPARE(snapshot(app().IBDatabase1), before);
        QCOMPARE(filesOf(m_set->folder()), files);
        QCOMPARE(scalar(QStringLiteral("select USERSSESION_MON from T_USERSSESION where USERSSESION_NPP = ?"), {mine.key}), 0);
        // And a change after the failure goes through.
        if (step == QLatin1String("commit")) {
            // A second change on the same database, with the hook emptied so nothing is thrown. It
            // shows that the failed run left no file, lock or exclusive session that would stop
            // the next one.
            script.clear();
            monthNextThroughMenu(script, [](MonthNextDialog *d) { d->midway = {}; });
            QCOMPARE(script.shown().last().text, kDone);
        }
    }

    // The main file under a backup lock the program did not take (an
    // administrator's nbackup -L, his copy under way): the change refuses in
    // words before anything is made, and neither it nor the next start ends
    // the lock.
    void anotherBackupLockIsLeftAlone()
    {
        // The lock is set straight on the file, past the program, as an administrator would do it.
        // State 1 means that the server writes new pages into a delta file beside the database.
        schema::setBackupLock(m_set->mainPath(), true);
        QCOMPARE(scalar(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE")), 1);
        // Taken while the lock is on, so the delta file belongs to the expected list. If the
        // change or the start ended the lock, the delta would be merged and disappear, and both
        // the state and the file list would differ.
        const QString before = snapshot(app().IBDatabase1);
        const QStringList files = filesOf(m_set->folder());
        msg::Script script;
        monthNextThroughMenu(script);
        const QString told = script.texts().join('|');
        QVERIFY2(told.contains(kNotDone) && told.contains(QStringLiteral("заблокирована для копирования (nbackup -L)")),
                 qPrintable(told));
        {
            // The start must say nothing at all: a lock that is not the change's own is no
            // unfinished change to report or repair.
            msg::Script atStart;
            repairPeriodChangesAtStart();
            QCOMPARE(atStart.texts(), QStringList());
        }
        QCOMPARE(scalar(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE")), 1);
        QCOMPARE(snapshot(app().IBDatabase1), before);
        QCOMPARE(filesOf(m_set->folder()), files);
        // The test ends the lock itself, and the same change then goes through, so the lock was
        // the one thing that had stopped it.
        schema::setBackupLock(m_set->mainPath(), false);
        QCOMPARE(scalar(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE")), 0);
        script.clear();
        monthNextThroughMenu(script);
        QCOMPARE(script.shown().last().text, kDone);
    }

    // The recalculation ticked before the change fails: the change stops with
    // the server's reason and the month stays open, its charges and balances
    // where they were (the failed run's transaction is undone whatever step
    // failed), no archive made.
    void aFailedRecalculationStopsTheChange_data()
    {
        // Both faults strike before the recalculation has emptied anything, so the full snapshot
        // has to match in either case. The third column exists for a fault that strikes later, for
        // which the test compares just the period, the opening balances and the files.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("beforeAnythingIsEmptied");
        // The trigger raises the test's exception at the first charge to be deleted. fillOffice()
        // left two charges, so there is a row for it to fire on.
        QTest::newRow("a server error before the recalculation empties anything")
            << QStringLiteral("CREATE TRIGGER TEST_RECALC_FAULT FOR T_NACHFULL BEFORE DELETE AS "
                              "BEGIN EXCEPTION TEST_RECALC_FAULT; END")
            << QStringLiteral("сбой расчёта") << true;
        // NUMERIC(18,4) is stored as a 64-bit whole number of ten-thousandths. 1000000000000000
        // would need 10^15 × 10^4 = 10^19, above the limit of about 9.22 × 10^18, so the
        // assignment itself fails.
        QTest::newRow("the calculation overflows")
            << QStringLiteral("ALTER PROCEDURE RASHET_NACH_LS_ALL AS DECLARE X NUMERIC(18,4); "
                              "BEGIN X = 1000000000000000; END")
            << QStringLiteral("не помещается") << true;
    }

    void aFailedRecalculationStopsTheChange()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        QFETCH(bool, beforeAnythingIsEmptied);
        // init() does not register the recalculation; it is needed here so that the dialog's box
        // can be ticked, which the handler checks first.
        billing::registerFullRecalc();
        // The exception has to exist before the trigger that names it can be created. Both
        // statements change just this test's database and go away with it.
        fb::executeDdl(app().IBDatabase1, QStringLiteral("CREATE EXCEPTION TEST_RECALC_FAULT 'сбой расчёта'"));
        fb::executeDdl(app().IBDatabase1, fault);
        const QString before = snapshot(app().IBDatabase1);
        const QString openingBefore = text(QStringLiteral(
            "select list(SALDO_IN_NOMLS_ID || ':' || SALDO_IN_SUMMA, ' ') from T_SALDO_IN"));
        const QStringList files = filesOf(m_set->folder());
        msg::Script script;
        // Runs after the helper has cleared both boxes, so the recalculation before the change is
        // on and the one after it stays off.
        monthNextThroughMenu(script, [](MonthNextDialog *d) {
            QVERIFY(d->recalcBeforeBox->isEnabled());
            d->recalcBeforeBox->setChecked(true);
        });
        // The run was undone: the message says the charges are as they were.
        const QStringList texts = script.texts();
        QVERIFY2(std::any_of(texts.cbegin(), texts.cend(),
                             [](const QString &t) { return t.startsWith(billing::kRecalcUnchangedText); }),
                 qPrintable(texts.join('\n')));
        // The last message must be the change's own, with its refusal first and then the cause in
        // the words expected for the fault. Case is ignored because the wording may start a
        // sentence.
        const QString last = script.shown().last().text;
        QVERIFY2(last.startsWith(kNotDone + QLatin1Char('\n')) && last.contains(reason, Qt::CaseInsensitive), qPrintable(last));
        // In words: the server's text is in the error log only.
        QVERIFY2(!last.contains(QStringLiteral("numeric"), Qt::CaseInsensitive)
                     && !last.contains(QStringLiteral("At procedure")),
                 qPrintable(last));
        QVERIFY(!script.texts().contains(kDone));
        QCOMPARE(readOpenPeriod(app().IBDatabase1), (Period{11, 2015}));
        QCOMPARE(text(QStringLiteral("select list(SALDO_IN_NOMLS_ID || ':' || SALDO_IN_SUMMA, ' ') from T_SALDO_IN")),
                 openingBefore);
        QCOMPARE(filesOf(m_set->folder()), files);
        QVERIFY(!QFileInfo::exists(archive({11, 2015})));
        if (beforeAnythingIsEmptied)
            QCOMPARE(snapshot(app().IBDatabase1), before);
        // Hides the shared text window, so that it is not still on the screen when the next test
        // runs.
        formRichText()->hide();
    }

    // Both period changes refuse wherever the main connection is on an
    // archive, and touch no file.
    void periodChangesRefuseInAnArchive_data()
    {
        // 0 is the archive mode flag alone, with the main file connected. 1 has both the chosen
        // database and the main connection on December's archive with the flag off. 2 has the main
        // file chosen while the connection is on the archive. Only the first could be refused from
        // the flag; the others need a look at the database that is really open.
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("where");
        for (const char *c : {kMonthNextCommand, kMonthBackCommand}) {
            const QString cmd = QString::fromLatin1(c);
            QTest::newRow(qPrintable(cmd + QStringLiteral(": archive mode"))) << cmd << 0;
            QTest::newRow(qPrintable(cmd + QStringLiteral(": an archive chosen at start, its mode lifted"))) << cmd << 1;
            QTest::newRow(qPrintable(cmd + QStringLiteral(": the main connection on an archive for a while"))) << cmd << 2;
        }
    }

    void periodChangesRefuseInAnArchive()
    {
        QFETCH(QString, command);
        QFETCH(int, where);
        // January 2016 open; November's and December's archives beside it.
        AppContext &a = app();
        // The main file is copied while nothing is connected to it. Each copy is then given its
        // own month and the archive flag, which makes real archives that going back could
        // otherwise use.
        a.IBDatabase1.close();
        for (const Period &p : {Period{10, 2015}, Period{11, 2015}}) {
            QVERIFY(QFile::copy(m_set->mainPath(), archive(p)));
            fb::Database db(archive(p));
            db.open();
            run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = ?, GLOBAL_SETTINGS_YEAR = ?, "
                               "GLOBAL_SETTINGS_ARHIVE = 1"),
                {p.month0, p.year}, &db);
            db.close();
        }
        a.IBDatabase1.open();
        // The main file moves on to January after the copies were made, so the folder looks like
        // that of an office that closed November and December.
        setPeriod(0, 2016);
        const QString december = archive({11, 2015});
        if (where == 0) {
            a.connection = dblist::target(m_set->mainPath());
            a.ArchiveMode = true;
        } else {
            a.connection = dblist::target(where == 1 ? december : m_set->mainPath());
            a.IBDatabase1.close();
            a.IBDatabase1.setDatabaseName(december);
            a.IBDatabase1.open();
            a.ArchiveMode = false;
        }
        // Reads a file's period and flag over a connection of its own: the main file gives
        // "0.2016/0" and December's archive "11.2015/1". Any switch of files or change of period
        // would alter one of these texts.
        auto periodOf = [](const QString &file) {
            fb::Database db(file);
            db.open();
            const PeriodMark m = readPeriodMark(db);
            db.close();
            return QStringLiteral("%1.%2/%3").arg(m.period.month0).arg(m.period.year).arg(m.archive);
        };
        const QStringList files = filesOf(m_set->folder());
        a.IBDatabase1.close();
        const QStringList periods{periodOf(m_set->mainPath()), periodOf(archive({10, 2015})), periodOf(december)};
        a.IBDatabase1.open();
        msg::Script script;
        // Two answers are ready in case the command asks something, yet the refusal must be the
        // only text. A question shown first would appear in the list and fail the comparison.
        script.answer(msg::Button::Yes);
        script.answer(msg::Button::Yes);
        QVERIFY(windows::open(command));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
        QCOMPARE(filesOf(m_set->folder()), files);
        a.IBDatabase1.close();
        QCOMPARE((QStringList{periodOf(m_set->mainPath()), periodOf(archive({10, 2015})), periodOf(december)}), periods);
    }

    void goingBackFromJanuary2016()
    {
        // December before it is closed. Going back has to bring the main file to exactly this
        // state, the forced-writes mode included.
        const QString december = snapshot(app().IBDatabase1);
        {
            msg::Script script;
            monthNextThroughMenu(script);
            QCOMPARE(script.shown().last().text, kDone);
        }
        // January's work in both databases.
        run(QStringLiteral("insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_SUMMA) values (?, 1, 900)"),
            {m_ls1});
        // Payments and periods are kept in a second database, which the archive of the main file
        // does not cover. Going back must therefore remove January's rows there by itself and
        // leave December's.
        fb::Database &nach = app().IBDatabaseNach;
        run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values ('декабрь 2015', 11, 2015)"),
            {}, &nach);
        run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values ('январь 2016', 0, 2016)"),
            {}, &nach);
        for (int m : {11, 0})
            run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR) "
                               "values (?, ?, ?)"),
                {m_ls1, m, m == 11 ? 2015 : 2016}, &nach);
        const QString january = snapshot(app().IBDatabase1);

        // A failure up to the charges of the month left leaves January in use.
        for (const QString &step : MonthBack::stepNames().mid(0, MonthBack::stepNames().indexOf(QStringLiteral("archive")))) {
            // Run directly and not through the menu, so the hook can be set. Each failed round is
            // checked to leave January, the archive and both payment rows in place and no "~"
            // file, which is also what lets the next round, and the real run after the loop, start
            // from the same state.
            MonthBack back(app().IBDatabase1, nach, DatabaseLocation::fromApp());
            back.midway = [step](const QString &s) {
                if (s == step)
                    throw fb::Error(QStringLiteral("injected"));
            };
            QCOMPARE(back.run(), MonthBack::Result::Failed);
            QVERIFY(app().IBDatabase1.isOpen());
            QCOMPARE(snapshot(app().IBDatabase1), january);
            QVERIFY(QFileInfo::exists(archive({11, 2015})));
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_KOPLATE"), {}, &nach), 2);
            QCOMPARE(filesOf(m_set->folder()).filter(QStringLiteral("~")), QStringList());
        }

        msg::Script script;
        script.answer(msg::Button::Yes);
        QVERIFY(windows::open(QString::fromLatin1(kMonthBackCommand)));
        // The question has to name the month that will be opened, so the user can see what he is
        // agreeing to. value(0) gives an empty text instead of failing when nothing was shown.
        QVERIFY2(script.texts().value(0).contains(QStringLiteral("(Декабрь 2015г.)?")), qPrintable(script.texts().join('\n')));
        QCOMPARE(script.texts().last(), QStringLiteral("Переход на 12 месяц 2015 выполнен!!"));
        QVERIFY(!m_main->windowTitle().contains(QStringLiteral("АРХИВ")));
        QCOMPARE(app().CurrentPeriodMonth, 11);
        QCOMPARE(snapshot(app().IBDatabase1), december);
        // The archive must be gone once December is open again: left there, it would stop the next
        // closing of December with the message about an existing archive.
        QVERIFY(!QFileInfo::exists(archive({11, 2015})));
        QCOMPARE(filesOf(m_set->folder()).filter(QStringLiteral("~")), QStringList());
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_SETTINGS_YEAR = 2016"), {}, &nach), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_KOPLATE"), {}, &nach), 1);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_PERIODS"), {}, &nach), 1);

        // Nothing older: the archive of November is missing.
        script.clear();
        // With December open the month before it is November 2015, which never had an archive
        // here. The message counts months from 1, so it says 11.
        script.answer(msg::Button::Yes);
        windows::open(QString::fromLatin1(kMonthBackCommand));
        QCOMPARE(script.texts().last(), QStringLiteral("Архивный файл за 11 месяц 2015 не найден!!"));
    }

    void goingBackRefusals()
    {
        setPeriod(0, 2016);
        const QString before = snapshot(app().IBDatabase1);
        // A future archive.
        QFile future(archive({1, 2016}));
        QVERIFY(future.open(QIODevice::WriteOnly));
        future.close();
        msg::Script script;
        script.answer(msg::Button::Yes);
        windows::open(QString::fromLatin1(kMonthBackCommand));
        QCOMPARE(script.texts().last(), QStringLiteral("Найден архивный файл за будущий период 2 месяц 2016! Такого быть не должно"));
        // Removed so that the second case gets as far as the archive of December.
        QFile::remove(archive({1, 2016}));
        // An archive that is no database.
        QFile bad(archive({11, 2015}));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The file has the right name but cannot be opened as a database. The main file must be
        // unchanged after the refusal, and the unreadable file must still be there.
        bad.write("not a database");
        bad.close();
        script.clear();
        script.answer(msg::Button::Yes);
        windows::open(QString::fromLatin1(kMonthBackCommand));
        QVERIFY2(script.texts().last().contains(QStringLiteral("не читается")), qPrintable(script.texts().last()));
        QCOMPARE(snapshot(app().IBDatabase1), before);
        QVERIFY(QFileInfo::exists(archive({11, 2015})));
    }

    void aYearOfChanges()
    {
        // Starts from January 2015 so that the twelve changes cover all month lengths and end with
        // the step into the next year.
        setPeriod(0, 2015);
        fb::Database &nach = app().IBDatabaseNach;
        QStringList openings; // T_SALDO_OUT of each closed month, in order
        QStringList snapshots;
        for (int m = 0; m < 12; ++m) {
            // The month's work: charges, payments, benefits; its closing balances.
            run(QStringLiteral("delete from T_SALDO_OUT"));
            // Needed for the first round, in which the rows init() wrote are still there; later
            // the change has emptied the closing tables already.
            run(QStringLiteral("delete from T_LG_SALDO_OUT"));
            // The salt runs from 1 to 12, so each month has other balances. An archive holding a
            // neighbouring month's data would not match its entry in `openings`.
            fillMonth(m + 1);
            run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR) "
                               "values (?, ?, 2015)"),
                {m_ls1, m}, &nach);
            // Taken when the month is complete and just before it is closed, so snapshots[m] is
            // what going back to month m has to restore.
            snapshots << snapshot(app().IBDatabase1);
            // Sorted closing sums. They are compared twice: with the opening balances right after
            // the change, and with the closing balances in the month's archive at the end of the
            // year.
            openings << text(QStringLiteral("select list(SALDO_OUT_SUMMA, ' ') from (select SALDO_OUT_SUMMA from T_SALDO_OUT order by 1)"));
            msg::Script script;
            monthNextThroughMenu(script);
            QCOMPARE(script.shown().last().text, kDone);
            QCOMPARE(text(QStringLiteral("select list(SALDO_IN_SUMMA, ' ') from (select SALDO_IN_SUMMA from T_SALDO_IN order by 1)")),
                     openings.last());
        }
        QCOMPARE(scalar(QStringLiteral("select GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS")), 2016);
        // Each archive opens as an archive of its month.
        for (int m = 0; m < 12; ++m) {
            // The archives are read after all twelve changes, which shows that the later ones did
            // not touch the earlier archives.
            fb::Database a(archive({m, 2015}));
            a.open();
            QCOMPARE(readOpenPeriod(a), (Period{m, 2015}));
            QCOMPARE(scalar(QStringLiteral("select GLOBAL_SETTINGS_ARHIVE from T_GLOBAL_SETTINGS"), {}, &a), 1);
            QCOMPARE(text(QStringLiteral("select list(SALDO_OUT_SUMMA, ' ') from (select SALDO_OUT_SUMMA from T_SALDO_OUT order by 1)"),
                          {}, &a),
                     openings[m]);
            a.close();
        }
        // Back twice: the tables as before the last two changes, no charges of those months.
        for (int i = 0; i < 2; ++i) {
            // Twelve changes led to January 2016. The first step back opens December and the
            // second November, which is month 10 and snapshots[10].
            msg::Script script;
            script.answer(msg::Button::Yes);
            windows::open(QString::fromLatin1(kMonthBackCommand));
            QVERIFY2(script.texts().last().endsWith(QStringLiteral("выполнен!!")), qPrintable(script.texts().last()));
        }
        QCOMPARE(readOpenPeriod(app().IBDatabase1), (Period{10, 2015}));
        QCOMPARE(snapshot(app().IBDatabase1), snapshots[10]);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_SETTINGS_MONTH = 11"), {}, &nach), 0);
        // One payment was entered in each of the twelve months. Leaving January 2016 removes none,
        // leaving December removes its one, so 11 remain.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_KOPLATE"), {}, &nach), 11);
    }

    void closedAccountsWithChargesAreListed()
    {
        // Both accounts have charges from fillMonth(), but only the second is marked closed, so
        // one line is expected. Once its charge is deleted the list must be empty: being closed is
        // not enough to be listed, and neither is having charges.
        run(QStringLiteral("update T_LS set LS_ZAS = 1 where LS_NPP = ?"), {m_ls2});
        const QStringList lines = closedAccountsWithCharges(app().IBDatabase1);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith(QStringLiteral("Закрытый лицевой счет, с начислениями ")));
        run(QStringLiteral("delete from T_NACHFULL where NACHFULL_NOMLS_ID = ?"), {m_ls2});
        QVERIFY(closedAccountsWithCharges(app().IBDatabase1).isEmpty());
    }

    void expiredDates()
    {
        // Before anything is added the list is empty, since the one benefit from fillOffice() runs
        // past this date. So what is listed further down comes from the two rows changed next.
        QVERIFY(expiredDateLines(app().IBDatabase1, QDate(2016, 1, 1)).isEmpty());
        run(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_DATAUB, GILEC_ARHIVE) "
                           "values (?, 'Иванов', '2015-10-01', 0)"),
            {m_ls1});
        // No condition is needed, as there is one benefit in the table. Its second document ends
        // on 2015-11-30, before the date asked for, and must appear under its own heading.
        run(QStringLiteral("update T_LGOTU set LGOTU_DOC_DATEOKONCH2 = '2015-11-30'"));
        const QStringList lines = expiredDateLines(app().IBDatabase1, QDate(2016, 1, 1));
        // The report is a list of plain lines: a heading, an empty line, then the people. The test
        // relies on this layout by position for the first block and looks for the second heading
        // anywhere in the list.
        QCOMPARE(lines.value(0), QStringLiteral("Жильцы, которые убыли с 01.01.2016"));
        QCOMPARE(lines.value(1), QString());
        QVERIFY2(lines.value(2).contains(QStringLiteral(" Иванов")), qPrintable(lines.value(2)));
        QVERIFY(lines.contains(QStringLiteral("Окончившиеся документ №2 на льготы c 01.01.2016")));
    }
};

int main(int argc, char **argv)
{
    // The application object must exist before any window is made, and init() creates a MainForm
    // for each test.
    QApplication qa(argc, argv);
    TestMonthChange tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_monthchange.moc"
