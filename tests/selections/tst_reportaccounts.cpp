// The report account list: what a selection chooses, how the two sides and
// several selections meet, whose rows are touched, and that a list is
// replaced whole or not at all (also when the process is killed midway).
#include "selectionfixture.h"

#include "selections/reportaccounts.h"
#include "selections/selectionsql.h"
#include "shell/smalldialogs.h"
#include "waitguard.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <csignal>

using namespace selections;
using namespace fixture;

namespace {

// Two houses: accounts with 1..4 rooms; those with 3 or more rooms form the
// account side, those charged in March 2010 the amounts-due side.
struct Office {
    int a1, a2, a3, a4;
    void make()
    {
        const int h = addHouse(1);
        a1 = addAccount(QStringLiteral("100"), h, 1, QString(), 1);
        a2 = addAccount(QStringLiteral("101"), h, 2, QString(), 2);
        a3 = addAccount(QStringLiteral("102"), h, 3, QString(), 3);
        a4 = addAccount(QStringLiteral("103"), h, 4, QString(), 4);
        // March: a2 and a3; February: everyone.
        for (int a : {a1, a2, a3, a4})
            addDue(a, 1, 2010);
        addDue(a2, 2, 2010);
        addDue(a3, 2, 2010);
        addDue(a3, 2, 2010, Decimal(5000, 2), 2); // a second service: no second row in the list
    }
    // Rooms > 2 (a3, a4) and charged in March (a2, a3).
    int selection(const QString &name, int svas)
    {
        const int s = addSelection(name, svas);
        addCondition(s, QStringLiteral("LS_KOMLS"), QStringLiteral(">"), 2);
        addCondition(s, QStringLiteral("KOPLATE_SETTINGS_MONTH"), QStringLiteral("="), 2);
        return s;
    }
};

ReportAccountList listOnProgram()
{
    return ReportAccountList(mainDb(), chargesDb());
}

const char *kChildFlag = "--fill-and-die";

} // namespace

class TestReportAccounts : public QObject {
    Q_OBJECT
    Base base;
    Office office;

private slots:
    void init()
    {
        base.start();
        office.make();
    }
    void cleanup() { base.stop(); }

    void sidesMeetByTheSelectionsJoiner_data()
    {
        QTest::addColumn<int>("svas");
        QTest::addColumn<QString>("expected");
        QTest::newRow("И: both") << 0 << "a3";
        QTest::newRow("ИЛИ: either") << 1 << "a2 a3 a4";
        QTest::newRow("any other: И") << 5 << "a3";
    }
    void sidesMeetByTheSelectionsJoiner()
    {
        QFETCH(int, svas);
        QFETCH(QString, expected);
        const int s = office.selection(QStringLiteral("Выборка"), svas);
        QVERIFY(FillReportAccounts(s, 1));
        QVERIFY(FillReportAccountsNach(s, 1));
        const QHash<QString, int> keys{{"a2", office.a2}, {"a3", office.a3}, {"a4", office.a4}};
        QList<int> want;
        for (const QString &k : expected.split(QLatin1Char(' ')))
            want << keys.value(k);
        QCOMPARE(listOf(1, mainDb()), sorted(want));
        QCOMPARE(listOf(1, chargesDb()), sorted(want));
    }

    void oneSideAloneOrNoneAtAll()
    {
        const int onlyDue = addSelection(QStringLiteral("Март"));
        addCondition(onlyDue, QStringLiteral("KOPLATE_SETTINGS_MONTH"), QStringLiteral("="), 2);
        QVERIFY(runSelectionStep(onlyDue));
        QCOMPARE(listOf(1, mainDb()), sorted({office.a2, office.a3}));

        const int onlyAccounts = addSelection(QStringLiteral("Комнаты"), 1);
        addCondition(onlyAccounts, QStringLiteral("LS_KOMLS"), QStringLiteral("<"), 2);
        QVERIFY(runSelectionStep(onlyAccounts));
        QCOMPARE(listOf(1, chargesDb()), QList<int>{office.a1});

        // No conditions, or no selection behind the key: every account once.
        const int empty = addSelection(QStringLiteral("Пустая"));
        const QList<int> all = sorted({office.a1, office.a2, office.a3, office.a4});
        for (int key : {empty, -1}) {
            QVERIFY(runSelectionStep(key));
            QCOMPARE(listOf(1, mainDb()), all);
            QCOMPARE(listOf(1, chargesDb()), all);
        }
    }

    void prefixMatchTakesTheTextLiterally()
    {
        const int h = addHouse(2);
        const int obrien = addAccount(QStringLiteral("O'Brien"), h);
        const int obrien7 = addAccount(QStringLiteral("O'Brien7"), h);
        addAccount(QStringLiteral("XO'Brien"), h);
        addAccount(QStringLiteral("O'Bri"), h);
        const int s = addSelection(QStringLiteral("Ирландцы"));
        addCondition(s, QStringLiteral("LS_NOMLS"), QStringLiteral("LIKE"), QStringLiteral("O'Brien"));
        QVERIFY(runSelectionStep(s));
        QCOMPARE(listOf(1, mainDb()), sorted({obrien, obrien7}));
        QCOMPARE(SelectionCondition(s).text, QStringLiteral("(LS_NOMLS LIKE 'O'Brien%')"));

        // "%" and "_" typed are no patterns.
        const int percent = addAccount(QStringLiteral("50%x"), h);
        addAccount(QStringLiteral("500"), h);
        addAccount(QStringLiteral("5_0"), h);
        const int p = addSelection(QStringLiteral("Проценты"));
        addCondition(p, QStringLiteral("LS_NOMLS"), QStringLiteral("LIKE"), QStringLiteral("50%"));
        QVERIFY(runSelectionStep(p));
        QCOMPARE(listOf(1, mainDb()), QList<int>{percent});

        // "равно" is an exact match, apostrophes and all.
        const int quoted = addAccount(QStringLiteral("д'"), h);
        const int e = addSelection(QStringLiteral("Апостроф"));
        addCondition(e, QStringLiteral("LS_NOMLS"), QStringLiteral("="), QStringLiteral("д'"));
        QVERIFY(runSelectionStep(e));
        QCOMPARE(listOf(1, mainDb()), QList<int>{quoted});
    }

    // A resident, benefit or substation condition looks at the account's
    // rows without losing accounts that have none and without repeating
    // accounts that have several.
    void joinedTablesKeepEveryAccountOnce()
    {
        addResident(office.a1, QStringLiteral("Иванов"));
        addResident(office.a1, QStringLiteral("Иванов"));
        addResident(office.a2, QStringLiteral("Петров"));
        const int s = addSelection(QStringLiteral("Иванов или 4 комнаты"), 1);
        addCondition(s, QStringLiteral("GILEC_NAMEF"), QStringLiteral("="), QStringLiteral("Иванов"));
        addCondition(s, QStringLiteral("LS_KOMLS"), QStringLiteral("="), 4);
        QVERIFY(runSelectionStep(s));
        QCOMPARE(listOf(1, mainDb()), sorted({office.a1, office.a4}));
        QCOMPARE(SelectionConditionGilec(s).text, QStringLiteral("(GILEC_NAMEF='Иванов')"));

        // Under И the resident must be the same row as the other resident condition.
        const int both = addSelection(QStringLiteral("Иванов Иван"));
        run(QStringLiteral("update T_GILEC set GILEC_NAMEI = 'Иван' where GILEC_NOMLS_ID = ?"), {office.a2});
        addCondition(both, QStringLiteral("GILEC_NAMEF"), QStringLiteral("="), QStringLiteral("Иванов"));
        addCondition(both, QStringLiteral("GILEC_NAMEI"), QStringLiteral("="), QStringLiteral("Иван"));
        QVERIFY(runSelectionStep(both));
        QCOMPARE(listOf(1, mainDb()), QList<int>{});

        // A substation of the house, from another selection of a cross one.
        const int ctp = int(scalar(QStringLiteral("insert into S_CTPS (CTPS_ID, CTPS_NAME) values (1, 'ЦТП-1') returning CTPS_NPP")));
        run(QStringLiteral("insert into T_CTPT (CTPT_CTPS_ID, CTPT_ADRES_ID) values (?, (select LS_ADRES_ID from T_LS where LS_NPP = ?))"),
            {ctp, office.a1});
        const int station = addSelection(QStringLiteral("ЦТП"));
        addCondition(station, QStringLiteral("CTPS_NPP"), QStringLiteral("="), ctp);
        QVERIFY(runSelectionStep(station));
        QCOMPARE(listOf(1, mainDb()), sorted({office.a1, office.a2, office.a3, office.a4}));
    }

    void crossSelectionIntersectsOrUnites_data()
    {
        QTest::addColumn<bool>("intersect");
        QTest::newRow("И") << true;
        QTest::newRow("ИЛИ") << false;
    }
    void crossSelectionIntersectsOrUnites()
    {
        QFETCH(bool, intersect);
        // First: rooms > 2 (a3, a4); second: charged in March (a2, a3).
        const int rooms = addSelection(QStringLiteral("Комнаты"));
        addCondition(rooms, QStringLiteral("LS_KOMLS"), QStringLiteral(">"), 2);
        const int march = addSelection(QStringLiteral("Март"));
        addCondition(march, QStringLiteral("KOPLATE_SETTINGS_MONTH"), QStringLiteral("="), 2);
        addSelection(QStringLiteral("Другая"));
        // The chooser as a user answers it: both ticked, the joiner chosen.
        onNextModal([&](QWidget *w) {
            auto *chooser = qobject_cast<CheckListDialog *>(w);
            QVERIFY(chooser);
            QCOMPARE(chooser->windowTitle(), QStringLiteral("Список выборок"));
            QVERIFY(chooser->conditionCombo->isVisible());
            QCOMPARE(chooser->conditionCombo->currentIndex(), 0);
            QCOMPARE(chooser->checkList->count(), 3);
            QCOMPARE(chooser->checkList->item(0)->text(), QStringLiteral("Другая")); // by name
            chooser->setChecked(1, true);
            chooser->setChecked(2, true);
            chooser->conditionCombo->setCurrentIndex(intersect ? 1 : 0);
            chooser->okButton->click();
        });
        QVERIFY(runSelectionStep(kCrossSelection));
        const QList<int> want = intersect ? QList<int>{office.a3} : sorted({office.a2, office.a3, office.a4});
        QCOMPARE(listOf(1, mainDb()), want);
        QCOMPARE(listOf(1, chargesDb()), want);
        QCOMPARE(int(scalar(QStringLiteral("select min(OTBORLS_REPORT_OTBOR_ID) from T_OTBORLS_REPORT"))), kCrossSelection);
    }

    void cancelledChooserKeepsBothLists()
    {
        const int s = office.selection(QStringLiteral("Выборка"), 0);
        QVERIFY(runSelectionStep(s));
        onNextModal([](QWidget *w) { qobject_cast<CheckListDialog *>(w)->cancelButton->click(); });
        QVERIFY(!runSelectionStep(kCrossSelection));
        QCOMPARE(listOf(1, mainDb()), QList<int>{office.a3});
        QCOMPARE(listOf(1, chargesDb()), QList<int>{office.a3});
    }

    void keyZeroEmptiesOnlyThisUsersLists()
    {
        const int s = office.selection(QStringLiteral("Выборка"), 1);
        app().CurrentUserId = 2;
        QVERIFY(runSelectionStep(-1));
        app().CurrentUserId = 1;
        QVERIFY(runSelectionStep(s));
        QVERIFY(runSelectionStep(0));
        QCOMPARE(listOf(1, mainDb()), QList<int>{});
        QCOMPARE(listOf(1, chargesDb()), QList<int>{});
        QCOMPARE(listOf(2, mainDb()).size(), 4);
        QCOMPARE(listOf(2, chargesDb()).size(), 4);
    }

    // Two users building lists at once: each list holds only its own rows,
    // whatever the other did meanwhile.
    void twoUsersAtOnceKeepTheirOwn()
    {
        const int rooms = addSelection(QStringLiteral("Комнаты"));
        addCondition(rooms, QStringLiteral("LS_KOMLS"), QStringLiteral(">"), 2);
        fb::Database main2(mainDb().databaseName()), charges2(chargesDb().databaseName());
        main2.setParams({QStringLiteral("lc_ctype=UTF8")});
        charges2.setParams({QStringLiteral("lc_ctype=UTF8")});
        main2.open();
        charges2.open();
        ReportAccountList second(main2, charges2);
        ReportAccountList first = listOnProgram();
        // The second user's fill runs in the middle of the first one's.
        first.midway = [&](const QString &step) {
            if (step == QLatin1String("charges list"))
                second.fill(-1, 2);
        };
        first.fill(rooms, 1);
        QCOMPARE(listOf(1, mainDb()), sorted({office.a3, office.a4}));
        QCOMPARE(listOf(1, chargesDb()), sorted({office.a3, office.a4}));
        QCOMPARE(listOf(2, mainDb()).size(), 4);
        QCOMPARE(listOf(2, chargesDb()).size(), 4);
        // Rebuilding one list leaves the other.
        first.midway = {};
        second.fill(rooms, 2);
        first.fill(-1, 1);
        QCOMPARE(listOf(2, chargesDb()), sorted({office.a3, office.a4}));
        QCOMPARE(listOf(1, chargesDb()).size(), 4);
        main2.close();
        charges2.close();
    }

    // Thousands of accounts go over in several batches, none lost or doubled.
    void manyAccountsCrossInBatches()
    {
        const QString digits = QStringLiteral(
            "with n as (select 0 i from rdb$database union all select 1 from rdb$database union all select 2 from "
            "rdb$database union all select 3 from rdb$database union all select 4 from rdb$database union all select 5 "
            "from rdb$database union all select 6 from rdb$database union all select 7 from rdb$database union all "
            "select 8 from rdb$database union all select 9 from rdb$database) ");
        const QString thousands = QStringLiteral("a.i * 1000 + b.i * 100 + c.i * 10 + d.i");
        const QString rows = QStringLiteral(" from n a, n b, n c, n d where a.i < 3");
        run(QStringLiteral("insert into T_LS (LS_NOMLS, LS_KOMLS) ") + digits + QStringLiteral("select ") + thousands
            + QStringLiteral(", 7") + rows);
        const int first = int(scalar(QStringLiteral("select min(LS_NPP) from T_LS where LS_KOMLS = 7")));
        run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR) ")
                + digits + QStringLiteral("select cast(? as integer) + ") + thousands + QStringLiteral(", 5, 2011") + rows,
            {first}, &chargesDb());
        const int rooms = addSelection(QStringLiteral("Семь комнат"));
        addCondition(rooms, QStringLiteral("LS_KOMLS"), QStringLiteral("="), 7);
        const int may = addSelection(QStringLiteral("Май"));
        addCondition(may, QStringLiteral("KOPLATE_SETTINGS_MONTH"), QStringLiteral("="), 5);
        for (int key : {rooms, may}) {
            ReportAccountList list = listOnProgram();
            list.batchChars = 500;
            QCOMPARE(list.fill(key, 1).accounts, 3000);
            QCOMPARE(listOf(1, chargesDb()), listOf(1, mainDb()));
            QCOMPARE(int(scalar(QStringLiteral("select count(distinct OTBORLS_REPORT_NOMLS_ID) from T_OTBORLS_REPORT"), {},
                                &chargesDb())),
                     3000);
        }
        // The program's own batches too.
        QVERIFY(runSelectionStep(may));
        QCOMPARE(listOf(1, chargesDb()).size(), 3000);
    }

    // Keys cross to the charges database as runs of consecutive keys: gaps,
    // lone keys and batches cut between runs give the main list's keys.
    void chargesListFromRunsOfKeys_data()
    {
        QTest::addColumn<int>("batchChars");
        QTest::newRow("one batch") << 8000;
        QTest::newRow("a run or a key per batch") << 1;
    }
    void chargesListFromRunsOfKeys()
    {
        QFETCH(int, batchChars);
        const int h = addHouse(3);
        QList<int> added;
        for (int i = 0; i < 5; ++i)
            added << addAccount(QStringLiteral("20%1").arg(i), h, 1, QString(), 2 + (i % 3 == 1 ? 5 : 0));
        // Two rooms except the second and the fifth of the new ones: a1..a4
        // and the new ones with gaps between.
        const int s = addSelection(QStringLiteral("Не семь"), 1);
        addCondition(s, QStringLiteral("LS_KOMLS"), QStringLiteral("<"), 7);
        ReportAccountList list = listOnProgram();
        list.batchChars = batchChars;
        const FillResult r = list.fill(s, 1);
        const QList<int> want = sorted({office.a1, office.a2, office.a3, office.a4, added[0], added[2], added[3]});
        QCOMPARE(r.accounts, int(want.size()));
        QCOMPARE(listOf(1, mainDb()), want);
        QCOMPARE(listOf(1, chargesDb()), want);
        QCOMPARE(list.copyToCharges(1), int(want.size()));
        QCOMPARE(listOf(1, chargesDb()), want);
    }

    // A selection of every account keeps lists that already hold exactly
    // every account for that key; anything else is written again.
    void everyAccountAgainKeepsOnlyAnExactList_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("kept");
        QTest::newRow("nothing changed") << "" << true;
        QTest::newRow("an account added") << "add" << false;
        QTest::newRow("an account deleted") << "delete" << false;
        QTest::newRow("a row missing from the charges list") << "charges" << false;
        QTest::newRow("a row twice in the main list") << "twice" << false;
        QTest::newRow("written for another selection") << "otherkey" << false;
        QTest::newRow("another user's list changed") << "otheruser" << true;
    }
    void everyAccountAgainKeepsOnlyAnExactList()
    {
        QFETCH(QString, change);
        QFETCH(bool, kept);
        QVERIFY(runSelectionStep(-1));
        QVERIFY(FillReportAccounts(-1, 2));
        if (change == QLatin1String("add"))
            addAccount(QStringLiteral("300"), addHouse(4));
        else if (change == QLatin1String("delete"))
            run(QStringLiteral("delete from T_LS where LS_NPP = ?"), {office.a2});
        else if (change == QLatin1String("charges"))
            run(QStringLiteral("delete from T_OTBORLS_REPORT where OTBORLS_REPORT_USER_ID = 1 and OTBORLS_REPORT_NOMLS_ID = ?"),
                {office.a3}, &chargesDb());
        else if (change == QLatin1String("twice"))
            run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID, "
                               "OTBORLS_REPORT_OTBOR_ID) values (1, ?, -1)"),
                {office.a1});
        else if (change == QLatin1String("otherkey"))
            QVERIFY(runSelectionStep(addSelection(QStringLiteral("Пустая"))));
        else if (change == QLatin1String("otheruser"))
            run(QStringLiteral("delete from T_OTBORLS_REPORT where OTBORLS_REPORT_USER_ID = 2"));
        const qint64 keys = scalar(QStringLiteral("select sum(OTBORLS_REPORT_NPP) from T_OTBORLS_REPORT where OTBORLS_REPORT_USER_ID = 1"));

        ReportAccountList list = listOnProgram();
        list.keepSameList = true;
        QStringList steps;
        list.midway = [&steps](const QString &step) { steps << step; };
        const FillResult r = list.fill(-1, 1);
        QVERIFY(r.done);
        QCOMPARE(r.kept, kept);
        QCOMPARE(r.accounts, int(scalar(QStringLiteral("select count(*) from T_LS"))));
        QCOMPARE(steps.contains(QStringLiteral("clear")), !kept);
        if (kept)
            QCOMPARE(scalar(QStringLiteral("select sum(OTBORLS_REPORT_NPP) from T_OTBORLS_REPORT where OTBORLS_REPORT_USER_ID = 1")),
                     keys);
        fb::Query q(&mainDb());
        q.setSql(QStringLiteral("select LS_NPP from T_LS order by 1"));
        q.open();
        QList<int> accounts;
        for (const auto &row : q.rows())
            accounts << int(row.at(0).toInt());
        q.transaction()->commit();
        QCOMPARE(listOf(1, mainDb()), accounts);
        QCOMPARE(listOf(1, chargesDb()), accounts);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OTBORLS_REPORT where OTBORLS_REPORT_OTBOR_ID <> -1 "
                                       "and OTBORLS_REPORT_USER_ID = 1")),
                 0);
    }

    // A list of every account is written beside the main list (the charges
    // list from T_LS's keys) or after it (from the keys it wrote, when the
    // charges list waits for other work): either way both lists hold the
    // same accounts, those of T_LS as the fill's snapshot saw them. An
    // account added meanwhile is in neither list, and the next fill of every
    // account finds the lists short of it and writes them again.
    void anAccountAddedWhileEveryAccountIsListedIsInNeitherList_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("step");
        QTest::newRow("beside, at the charges list") << false << QStringLiteral("charges list");
        QTest::newRow("beside, at the main list") << false << QStringLiteral("main list");
        QTest::newRow("after it, at the main list") << true << QStringLiteral("main list");
        QTest::newRow("after it, at the charges list") << true << QStringLiteral("charges list");
    }
    void anAccountAddedWhileEveryAccountIsListedIsInNeitherList()
    {
        QFETCH(bool, held);
        QFETCH(QString, step);
        ReportAccountList list = listOnProgram();
        int added = 0;
        list.midway = [&added, step](const QString &at) {
            if (at == step && !added)
                added = addAccount(QStringLiteral("104"));
        };
        bool waited = false;
        if (held)
            list.beforeChargesList = [&waited] { waited = true; };
        const FillResult r = list.fill(-1, 1);
        QVERIFY(added > 0);
        QCOMPARE(waited, held);
        const QList<int> before = sorted({office.a1, office.a2, office.a3, office.a4});
        QCOMPARE(r.accounts, 4);
        QCOMPARE(listOf(1, mainDb()), before);
        QCOMPARE(listOf(1, chargesDb()), before);

        ReportAccountList again = listOnProgram();
        again.keepSameList = true;
        const FillResult next = again.fill(-1, 1);
        QVERIFY(!next.kept);
        QCOMPARE(next.accounts, 5);
        const QList<int> every = sorted({office.a1, office.a2, office.a3, office.a4, added});
        QCOMPARE(listOf(1, mainDb()), every);
        QCOMPARE(listOf(1, chargesDb()), every);
    }

    // Without the flag, and for a selection with conditions, a fill always
    // writes the lists again.
    void otherFillsAlwaysWrite()
    {
        const int s = office.selection(QStringLiteral("Выборка"), 0);
        for (int key : {-1, s}) {
            ReportAccountList first = listOnProgram();
            first.keepSameList = true;
            first.fill(key, 1);
            for (bool keep : {false, true}) {
                ReportAccountList list = listOnProgram();
                list.keepSameList = keep;
                const bool keeps = keep && key == -1;
                QCOMPARE(list.fill(key, 1).kept, keeps);
            }
        }
    }

    void failureInTheChargesDatabaseKeepsBothLists()
    {
        const int s = office.selection(QStringLiteral("Выборка"), 1);
        QVERIFY(runSelectionStep(-1));
        // The charges database refuses the new rows.
        fb::executeDdl(chargesDb(), QStringLiteral("create exception NO_LIST 'список не принят'"));
        fb::executeDdl(chargesDb(), QStringLiteral("create trigger T_OTBORLS_REPORT_NO for T_OTBORLS_REPORT before insert as "
                                                   "begin if (new.OTBORLS_REPORT_OTBOR_ID = ") + QString::number(s)
                                        + QStringLiteral(") then exception NO_LIST; end"));
        QVERIFY_THROWS_EXCEPTION(fb::Error, FillReportAccounts(s, 1));
        QCOMPARE(listOf(1, mainDb()).size(), 4);
        QCOMPARE(listOf(1, chargesDb()).size(), 4);
        // And a failure at any step of ours, writing every account (beside
        // the main list, or after it) over the selection's list.
        fb::executeDdl(chargesDb(), QStringLiteral("drop trigger T_OTBORLS_REPORT_NO"));
        QVERIFY(runSelectionStep(s));
        const QList<int> selected = listOf(1, mainDb());
        QCOMPARE(selected.size(), 3); // "ИЛИ": a2, a3, a4
        for (const char *step : {"amounts due", "clear", "main list", "charges list", "commit"}) {
            for (const bool held : {false, true}) {
                ReportAccountList list = listOnProgram();
                list.midway = [step](const QString &at) {
                    if (at == QLatin1String(step))
                        throw fb::Error(QStringLiteral("сбой"));
                };
                if (held)
                    list.beforeChargesList = [] {};
                QVERIFY_THROWS_EXCEPTION(fb::Error, list.fill(-1, 1));
                QCOMPARE(listOf(1, mainDb()), selected);
                QCOMPARE(listOf(1, chargesDb()), selected);
            }
        }
        // The charges database refuses every account's rows: nothing of
        // either list changes, however the charges list is written.
        fb::executeDdl(chargesDb(), QStringLiteral("create trigger T_OTBORLS_REPORT_NO_ALL for T_OTBORLS_REPORT before insert as "
                                                   "begin if (new.OTBORLS_REPORT_OTBOR_ID = -1) then exception NO_LIST; end"));
        for (const bool held : {false, true}) {
            ReportAccountList list = listOnProgram();
            if (held)
                list.beforeChargesList = [] {};
            QVERIFY_THROWS_EXCEPTION(fb::Error, list.fill(-1, 1));
            QCOMPARE(listOf(1, mainDb()), selected);
            QCOMPARE(listOf(1, chargesDb()), selected);
        }
    }

    // The process dies at each step of a fill, on the program's connections
    // or written beside a report's build on connections of its own: the next
    // start finds the old list whole in both databases.
    void killedMidwayLeavesTheOldList_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("everyAccount");
        QTest::newRow("the program's connections") << QStringLiteral("plain") << false;
        QTest::newRow("written beside") << QStringLiteral("beside") << false;
        QTest::newRow("every account, the program's connections") << QStringLiteral("plain") << true;
        QTest::newRow("every account, written beside") << QStringLiteral("beside") << true;
        QTest::newRow("every account, beside, held for reads") << QStringLiteral("held") << true;
    }
    void killedMidwayLeavesTheOldList()
    {
        QFETCH(QString, way);
        QFETCH(bool, everyAccount);
        const int s = office.selection(QStringLiteral("Выборка"), 0);
        // The old list: every account, or the selection's when every
        // account is written.
        QVERIFY(runSelectionStep(everyAccount ? s : -1));
        const QList<int> old = listOf(1, mainDb());
        const QList<int> written = everyAccount ? sorted({office.a1, office.a2, office.a3, office.a4}) : QList<int>{office.a3};
        QCOMPARE(old.size(), everyAccount ? 1 : 4);
        const QString mainPath = mainDb().databaseName(), chargesPath = chargesDb().databaseName();
        for (const char *step : {"amounts due", "clear", "main list", "charges list", "commit"}) {
            mainDb().close();
            chargesDb().close();
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(kChildFlag), mainPath, chargesPath, QString::number(everyAccount ? -1 : s),
                         QString::fromLatin1(step), way});
            QVERIFY(child.waitForFinished(testsupport::waitGuardMs));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            mainDb().open();
            chargesDb().open();
            QCOMPARE(listOf(1, mainDb()), old);
            QCOMPARE(listOf(1, chargesDb()), old);
        }
        // Untouched, the same child finishes the list.
        mainDb().close();
        chargesDb().close();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kChildFlag), mainPath, chargesPath, QString::number(everyAccount ? -1 : s),
                     QStringLiteral("none"), way});
        QVERIFY(child.waitForFinished(testsupport::waitGuardMs));
        QCOMPARE(child.exitCode(), 0);
        mainDb().open();
        chargesDb().open();
        QCOMPARE(listOf(1, mainDb()), written);
        QCOMPARE(listOf(1, chargesDb()), written);
    }
};

// The child of the kill test: fills user 1's list from the selection, on
// the program's connections ("plain") or beside ("beside": ListWriter, on
// connections of its own; "held": its charges list held for the caller's
// reads, as a report reading beside it holds it) and dies (SIGKILL) when the fill reaches the named
// step.
static int fillAndDie(char **argv)
{
    static int argc = 1;
    QCoreApplication a(argc, argv);
    fb::Database &main = app().IBDatabase1, &charges = app().IBDatabaseNach;
    main.setDatabaseName(QString::fromLocal8Bit(argv[2]));
    charges.setDatabaseName(QString::fromLocal8Bit(argv[3]));
    main.setParams({QStringLiteral("lc_ctype=UTF8")});
    charges.setParams({QStringLiteral("lc_ctype=UTF8")});
    main.open();
    charges.open();
    app().CurrentUserId = 1;
    const QString step = QString::fromLatin1(argv[5]);
    const auto die = [step](const QString &at) {
        if (at == step)
            ::raise(SIGKILL);
    };
    const int key = QString::fromLatin1(argv[4]).toInt();
    if (qstrcmp(argv[6], "beside") == 0 || qstrcmp(argv[6], "held") == 0) {
        ListWriter lists;
        lists.midway = die;
        const bool held = qstrcmp(argv[6], "held") == 0;
        if (held)
            lists.holdForReads();
        lists.start(key);
        if (held)
            lists.chargesReadsDone();
        lists.finish();
    } else {
        ReportAccountList list(main, charges);
        list.midway = die;
        list.fill(key, 1);
    }
    main.close();
    charges.close();
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 7 && qstrcmp(argv[1], kChildFlag) == 0)
        return fillAndDie(argv);
    QApplication a(argc, argv);
    TestReportAccounts t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_reportaccounts.moc"
