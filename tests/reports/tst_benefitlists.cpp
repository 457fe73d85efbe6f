// The lists for the subsidy centre, the providers, the benefits department
// and the passport office: runs of flats per service, the loss summaries and
// their store, the benefit holders, the benefits by service and account, the
// subsidy recipients, the consumer statements and the passport lists.
#include "../selections/selectionfixture.h"

#include "platform/messages.h"
#include "platform/reportengine.h"
#include "platform/reportprepared.h"
#include "reports/benefitlists.h"
#include "reports/benefitlosses.h"
#include "reports/frame.h"
#include "reports/passportlists.h"
#include "selections/reportaccounts.h"
#include "selections/reportdialog.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSpinBox>

using namespace fixture;

namespace {

// The Report folder is looked up from the test's source location and its parent taken, so the
// working directory does not matter when it is found. The path keeps its trailing "..", which the
// file system resolves.
QString repoRoot() { return QDir(QFINDTESTDATA("../../Report")).absoluteFilePath(QStringLiteral("..")); }

// Returns the generated key LG_NPP, which is what loss rows and account benefits refer to. The
// code is a separate number and may repeat: several tests below give two benefits the code 10.
int addBenefit(const QString &name, int code, int level)
{
    return int(scalar(QStringLiteral("insert into S_LG (LG_NAZVLG, LG_KODLG_GCGS, LG_FEDMUNIC) values (?, ?, ?) returning LG_NPP"),
                      {name, code, level}));
}

// Builds one summary row with its amount in kopecks: 1000 with scale 2 is 10.00. The whole amount
// goes into the first group, so group and total agree. The first g7 part is a fixed 1.25 that does
// not depend on the total, which lets a test recognise it in the stored row.
LossBenefitSummaryRow slot(const QString &name, int key, int persons, qint64 totalKopecks, int owners = 1)
{
    LossBenefitSummaryRow s;
    s.name = name;
    s.key = key;
    s.users = persons;
    s.records = owners;
    s.groups[0] = Decimal(totalKopecks, 2);
    s.total = Decimal(totalKopecks, 2);
    s.g7Parts[0] = Decimal(125, 2);
    return s;
}

// The condition is pasted into the statement as it stands; the default is true for any row and so
// counts the whole table. The table lives in the charges database, hence the explicit connection.
int plgotRows(const QString &where = QStringLiteral("1=1"))
{
    return int(scalar(QStringLiteral("select count(*) from T_PLGOT where ") + where, {}, &chargesDb()));
}

// Puts the selection key where the reports look for it. The tests use 0 for no selection, and the
// spin box range is widened first because a value outside it would be clamped.
void setSelectionDialog(int key)
{
    auto *d = windows::instanceAs<selections::ReportDialog>(QStringLiteral("ASvodKoplateVibor1"));
    QVERIFY(d);
    d->otborKey->setMinimum(-100000);
    d->otborKey->setValue(key);
}

} // namespace

class TestBenefitLists : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;

private slots:
    // Each test works on its own temporary databases, so rows written by one are not seen by the
    // next. User 1 matters: the selected accounts are stored per user, and one test below inserts
    // such a row for user 1 by hand. The windows are registered here because the dialog is later
    // fetched by its name.
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openAppOn(*m_set);
        app().CurrentUserId = 1;
        app().DbFolder = m_set->folder();
        app().ProgramFolder = repoRoot();
        app().reportVars.clear();
        app().lossExport = LossExportState();
        program::registerAllWindows();
    }
    // The hook and the passport rows are held outside the test object and would reach into the
    // next test. The passport rows in particular point at an object local to one test. Both
    // databases are closed before the temporary set that holds them is released.
    void cleanup()
    {
        reports::setLossStoreHook({});
        reports::setPassportRows(nullptr);
        for (const QString &n : windows::registeredNames())
            windows::unregister(n);
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        m_set.reset();
    }

    // ------------------------------------------------------------ uslugipols

    void flatRuns_data()
    {
        // The two number lists run in parallel: entry i of houses and entry i of flats describe
        // one account. A run is broken by a missing flat number or by a change of house, but not
        // by a repeated flat.
        QTest::addColumn<QList<int>>("houses");
        QTest::addColumn<QList<int>>("flats");
        QTest::addColumn<QStringList>("runs");
        QTest::newRow("gap and next house") << QList<int>{1, 1, 1, 2, 2} << QList<int>{1, 2, 4, 1, 2}
                                            << QStringList{"c 1-1 по 1-2", "c 1-4 по 1-4", "c 2-1 по 2-2"};
        QTest::newRow("one account") << QList<int>{1} << QList<int>{7} << QStringList{"c 1-7 по 1-7"};
        QTest::newRow("same flat continues") << QList<int>{1, 1, 1} << QList<int>{3, 3, 4}
                                             << QStringList{"c 1-3 по 1-4"};
        // Flat 3 follows flat 2 in number, yet the house differs, so two runs of one account are
        // expected.
        QTest::newRow("next house goes on numbering") << QList<int>{1, 2} << QList<int>{2, 3}
                                                      << QStringList{"c 1-2 по 1-2", "c 2-3 по 2-3"};
        QTest::newRow("none") << QList<int>{} << QList<int>{} << QStringList{};
    }
    void flatRuns()
    {
        QFETCH(QList<int>, houses);
        QFETCH(QList<int>, flats);
        QFETCH(QStringList, runs);
        // The account number is built as house-flat, so the expected text tells directly which
        // account opens and which closes a run.
        QList<reports::FlatAccount> held;
        for (int i = 0; i < houses.size(); ++i)
            held.append({houses[i], flats[i], QStringLiteral("%1-%2").arg(houses[i]).arg(flats[i])});
        QCOMPARE(reports::flatRuns(held), runs);
    }

    // The pair held by flats 1, 2, 4 of one house and 1, 2 of the next gives
    // three runs whether it comes first or last among the pairs.
    void servicesPerAccount()
    {
        run(QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_NAME) values (901, 'Вода')"));
        run(QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_NAME) values (902, 'Газ')"));
        run(QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_NAME) values (903, 'Свет')"));
        run(QStringLiteral("insert into S_VIDNACH (VIDNACH_NPP, VIDNACH_NAME) values (901, 'по счетчику')"));
        const int h1 = addHouse(1), h2 = addHouse(2);
        QList<int> held;
        // The flats are created out of order, so the report has to sort them itself. held then
        // keeps flats 4, 1, 2, 3 of the first house at 0 to 3 and flats 2, 1 of the second at 4
        // and 5.
        for (int f : {4, 1, 2, 3})
            held << addAccount(QStringLiteral("1%1").arg(f), h1, f);
        for (int f : {2, 1})
            held << addAccount(QStringLiteral("2%1").arg(f), h2, f);
        for (int i : {0, 1, 2, 4, 5}) // not flat 3 of the first house
            for (int service : {901, 903})
                run(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) "
                                   "values (?, ?, 901)"),
                    {held[i], service});
        // Flat 3, at index 3, holds only the middle service, which makes the gap between 12 and 14
        // for the other two.
        run(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) "
                           "values (?, 902, 901)"),
            {held[3]});
        msg::Script script;
        const auto p = reports::prepareKind(QStringLiteral("uslugipols"), QStringLiteral("RichLines.frf"));
        QVERIFY(p);
        // Вода and Свет are held by the same accounts and must give the same three runs. A run
        // left open when the service changes would be lost for the last one or would spill over
        // into Газ.
        QCOMPARE(p->textsOfBand(QStringLiteral("MasterData1")),
                 (QStringList{"Вода по счетчику c 11 по 12", "Вода по счетчику c 14 по 14", "Вода по счетчику c 21 по 22",
                              "Газ по счетчику c 13 по 13", "Свет по счетчику c 11 по 12",
                              "Свет по счетчику c 14 по 14", "Свет по счетчику c 21 по 22"}));
    }

    // ------------------------------------------------------------ losses

    void lossSummaryGroupsByCodeAndPrintsGroupsOfPeople()
    {
        // The first two benefits share code 10 and level 1 and so fall into one printed group; the
        // third has a code of its own but nobody using it.
        const int a = addBenefit(QStringLiteral("Ветеран"), 10, 1);
        const int b = addBenefit(QStringLiteral("Ветеран труда"), 10, 1);
        const int c = addBenefit(QStringLiteral("Никто"), 20, 0);
        // The two rows of code 10 do not stand next to each other, so grouping has to go by code
        // and not by neighbouring rows.
        app().lossExport.arrays.LossBenefitSummary = {slot(QStringLiteral("Ветеран"), a, 1, 1000),
                                                      slot(QStringLiteral("Никто"), c, 0, 700),
                                                      slot(QStringLiteral("Ветеран труда"), b, 2, 550)};
        const auto p = reports::prepareKind(QStringLiteral("poterilgot"), QStringLiteral("poterilgot.frf"));
        QVERIFY(p);
        const QStringList lines = p->textsOfBand(QStringLiteral("MasterData2"));
        QVERIFY2(lines.size() > 0, "no line");
        // Of the two names under code 10 the line carries the second one.
        QCOMPARE(lines.first(), QStringLiteral("Ветеран труда"));
        QVERIFY(!p->texts().contains(QStringLiteral("Никто")));
        QVERIFY(!p->texts().contains(QStringLiteral("20")));
        // Totals of the printed groups: 10.00 + 5.50, not the 7.00 of nobody.
        const report::Variables &v = app().reportVars;
        // 1 + 2 persons of code 10. The group without persons adds neither a line nor an amount.
        QCOMPARE(v.value(QStringLiteral("si3")).toInt(), 3);
        QCOMPARE(v.value(QStringLiteral("si6")).toString(), QStringLiteral("15,50"));
        QCOMPARE(v.value(QStringLiteral("si16")).toString(), QStringLiteral("15,50"));
        QVERIFY(p->textsOfBand(QStringLiteral("MasterData3")).contains(QStringLiteral("15,50")));
        // Previews write nothing, however often they run.
        QVERIFY(reports::prepareKind(QStringLiteral("poterilgot"), QStringLiteral("poterilgot_svod.frf")));
        // Building the report twice from filled arrays leaves the store empty: saving the losses
        // is a separate call, tested further down.
        QCOMPARE(plgotRows(), 0);
    }

    void lossByResidentsNumbersEachBenefit()
    {
        const int a = addBenefit(QStringLiteral("Инвалид"), 31, 1);
        LossResidentRow r;
        r.account = QStringLiteral("0001");
        r.owner = QStringLiteral("Петров П П");
        r.benefitKey = a;
        r.users = 2;
        r.total = Decimal(1234, 2);
        // The same row twice makes one benefit group with two lines. The group's footer then has
        // to show 2 + 2 = 4 persons and 12.34 + 12.34 = 24.68.
        app().lossExport.arrays.LossResidentRows = {r, r};
        const auto p = reports::prepareKind(QStringLiteral("poterilgotpojilcam"), QStringLiteral("poterilgotpojilcam.frf"));
        QVERIFY(p);
        // One heading for both lines, made of the name and the code looked up by the benefit's
        // key.
        QCOMPARE(p->textsOfBand(QStringLiteral("MasterData4")), QStringList{QStringLiteral("Инвалид код 31")});
        QCOMPARE(p->bandNames().count(QStringLiteral("MasterData2")), 2);
        const QStringList foot = p->textsOfBand(QStringLiteral("MasterData3"));
        QVERIFY(foot.contains(QStringLiteral("4")));     // persons of the group
        QVERIFY(foot.contains(QStringLiteral("24,68"))); // its total
        // Nothing filled: the footer and the closing band only.
        app().lossExport.arrays.clearLossRows();
        const auto empty = reports::prepareKind(QStringLiteral("poterilgotpojilcam"), QStringLiteral("poterilgotpojilcam.frf"));
        QCOMPARE(empty->bandNames(), (QStringList{QStringLiteral("MasterData3"), QStringLiteral("MasterData5")}));
    }

    void lossStoreKeepsRunsApart()
    {
        // Months count from zero here: 2 goes with "Март", and the correction below uses 1 for
        // "Февраль". The settings row gives the month in which the losses are formed, which for a
        // correction differs from the month it corrects.
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_NAME='Март 2016', GLOBAL_SETTINGS_MONTH=2, "
                           "GLOBAL_SETTINGS_YEAR=2016"));
        // The first two share code 10 but differ in level, so they must be stored as two rows.
        // Level 0 is a level like the others and gets its own row.
        const int fed = addBenefit(QStringLiteral("Федеральная"), 10, 1);
        const int city = addBenefit(QStringLiteral("Городская"), 10, 2);
        const int zero = addBenefit(QStringLiteral("Без уровня"), 11, 0);
        reports::LossStoreRun main;
        main.settingsName = QStringLiteral("Март 2016");
        main.settingsMonth = 2;
        main.settingsYear = 2016;
        // Persons and totals differ from slot to slot, so a sum taken across levels would show:
        // code 10 as one group would have 3 persons and 13.00.
        main.benefitSlots = {slot(QStringLiteral("Федеральная"), fed, 1, 1000), slot(QStringLiteral("Городская"), city, 2, 300),
                      slot(QStringLiteral("Без уровня"), zero, 1, 5)};
        QCOMPARE(reports::storeBenefitLosses(app().IBDatabase1, chargesDb(), main), 3);
        // One row per code and level, each with its own level's slots only.
        QCOMPARE(int(scalar(QStringLiteral("select PLGOT_VSEGOCHEL from T_PLGOT where PLGOT_FEDMUNIC=2"), {}, &chargesDb())), 2);
        QCOMPARE(text(QStringLiteral("select PLGOT_SUMMA from T_PLGOT where PLGOT_FEDMUNIC=1"), {}, &chargesDb()),
                 QStringLiteral("10.00"));
        // The 1.25 is the fixed g7 part from slot, so this column is filled from the parts and not
        // from the total of 0.05.
        QCOMPARE(text(QStringLiteral("select PLGOT_VODOSNABHOT from T_PLGOT where PLGOT_FEDMUNIC=0"), {}, &chargesDb()),
                 QStringLiteral("1.25"));
        // A correction of February leaves the main run's rows.
        reports::LossStoreRun korr = main;
        // The copy keeps the year and the rest of the main run; the flag, the month and the slots
        // are what set the correction apart.
        korr.correction = true;
        korr.settingsName = QStringLiteral("Февраль 2016");
        korr.settingsMonth = 1;
        korr.benefitSlots = {slot(QStringLiteral("Федеральная"), fed, 1, 200)};
        QCOMPARE(reports::storeBenefitLosses(app().IBDatabase1, chargesDb(), korr), 1);
        QCOMPARE(plgotRows(QStringLiteral("PLGOT_FORMIR_KORR=0")), 3);
        // A correction row carries both months: 1 is the month corrected, 2 the month of the
        // settings in which it was formed.
        QCOMPARE(plgotRows(QStringLiteral("PLGOT_FORMIR_KORR=1 and PLGOT_SETTINGS_MONTH=1 and PLGOT_FORMIR_MONTH=2")), 1);
        // The main run again replaces its own rows only.
        QCOMPARE(reports::storeBenefitLosses(app().IBDatabase1, chargesDb(), main), 3);
        // Three main rows and one correction. Had the repeated run added instead of replaced there
        // would be 7, and had it cleared the whole table there would be 3.
        QCOMPARE(plgotRows(), 4);
    }

    void lossStoreRule_data()
    {
        // A run is stored when it is for recipient 0, has no selection, and covers the
        // organisation as a whole or district by district. Each refused row below departs from
        // this in one point, so a failure names the part of the rule that broke. The enums travel
        // as int and are cast back in the test.
        QTest::addColumn<int>("recipient");
        QTest::addColumn<int>("selection");
        QTest::addColumn<int>("scope");
        QTest::addColumn<bool>("stores");
        QTest::newRow("organisation") << 0 << 0 << int(reports::LossStoreRun::Organisation) << true;
        QTest::newRow("district by district") << 0 << 0 << int(reports::LossStoreRun::DistrictByDistrict) << true;
        QTest::newRow("one chosen district") << 0 << 0 << int(reports::LossStoreRun::ChosenDistrict) << false;
        QTest::newRow("houses without district") << 0 << 0 << int(reports::LossStoreRun::WithoutDistrict) << false;
        QTest::newRow("a selection") << 0 << 5 << int(reports::LossStoreRun::Organisation) << false;
        // A selection key of -1 is still a selection, so the test for none has to be equal to zero
        // and not greater than zero.
        QTest::newRow("every account as selection") << 0 << -1 << int(reports::LossStoreRun::Organisation) << false;
        QTest::newRow("antenna") << 1 << 0 << int(reports::LossStoreRun::Organisation) << false;
        QTest::newRow("radio") << 2 << 0 << int(reports::LossStoreRun::Organisation) << false;
    }
    void lossStoreRule()
    {
        QFETCH(int, recipient);
        QFETCH(int, selection);
        QFETCH(int, scope);
        QFETCH(bool, stores);
        const int b = addBenefit(QStringLiteral("Льгота"), 10, 1);
        // This row has to survive in both outcomes, which is why the counts below are 2 when the
        // run stores and 1 when it does not.
        run(QStringLiteral("insert into T_PLGOT (PLGOT_KODLG_GCGS) values (99)"), {}, &chargesDb()); // another run's
        reports::LossStoreRun r;
        r.recipient = LossExportArgs::Recipient(recipient);
        r.selectionId = selection;
        r.scope = reports::LossStoreRun::Scope(scope);
        r.benefitSlots = {slot(QStringLiteral("Льгота"), b, 1, 100)};
        QCOMPARE(reports::lossRunStores(r), stores);
        // The store applies the rule itself: for a refused run it returns 0 and writes nothing, so
        // a caller need not ask lossRunStores first.
        QCOMPARE(reports::storeBenefitLosses(app().IBDatabase1, chargesDb(), r), stores ? 1 : 0);
        QCOMPARE(plgotRows(), stores ? 2 : 1);
    }

    void aFailedStoreLeavesThePreviousRows()
    {
        const int a = addBenefit(QStringLiteral("Первая"), 10, 1);
        const int b = addBenefit(QStringLiteral("Вторая"), 11, 1);
        reports::LossStoreRun r;
        r.benefitSlots = {slot(QStringLiteral("Первая"), a, 1, 100), slot(QStringLiteral("Вторая"), b, 1, 200)};
        QCOMPARE(reports::storeBenefitLosses(app().IBDatabase1, chargesDb(), r), 2);
        // The second attempt differs from the stored one in the number of persons, so a partly
        // kept store could be told from the old rows.
        r.benefitSlots[0].users = 5;
        // The hook breaks the store while its two rows are being written. By then a replacing
        // store may already have removed the old rows, so removal and writing have to stand or
        // fall together.
        reports::setLossStoreHook([](int i) {
            if (i == 1)
                throw std::runtime_error("cut");
        });
        // The error must reach the caller; a store that swallowed it would look finished.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, reports::storeBenefitLosses(app().IBDatabase1, chargesDb(), r));
        QCOMPARE(plgotRows(), 2);
        // 1 + 1 persons from the first store. Had the new first row been kept, its 5 persons would
        // show in the sum.
        QCOMPARE(int(scalar(QStringLiteral("select sum(PLGOT_VSEGOCHEL) from T_PLGOT"), {}, &chargesDb())), 2);
    }

    // ------------------------------------------------------------ holders

    void holderListKeepsArchivedAndOthersOut()
    {
        // The last argument sets the account apart for the condition LS_KOMLS > 2: A1 has 3 and
        // meets it, the other three have 1 and can be found only through their benefit.
        const int h = addHouse(5);
        const int a1 = addAccount(QStringLiteral("A1"), h, 1, {}, 3);
        const int a2 = addAccount(QStringLiteral("A2"), h, 2, {}, 1);
        const int a3 = addAccount(QStringLiteral("A3"), h, 3, {}, 1);
        const int a4 = addAccount(QStringLiteral("A4"), h, 4, {}, 1);
        const int x = addBenefit(QStringLiteral("Льгота X"), 1, 1);
        const int y = addBenefit(QStringLiteral("Льгота Y"), 2, 1);
        // Adds a resident together with one benefit of his. The document has a series and a number
        // but no date, which the check for 1899 below relies on.
        auto benefit = [](int account, const QString &name, int lg, int archived) {
            const int g = addResident(account, name);
            run(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_ARHIVE, LGOTU_SERIA1, "
                               "LGOTU_NOMER1) values (?, ?, ?, ?, 'АБ', '12')"),
                {account, g, lg, archived});
        };
        benefit(a2, QStringLiteral("Архивов"), x, 1); // meets the condition, but is archived
        // Benefit Y does not meet the second condition, but the account meets the first one, and
        // with "or" that is enough.
        benefit(a1, QStringLiteral("Первов"), y, 0);
        benefit(a2, QStringLiteral("Вторых"), x, 0);
        benefit(a3, QStringLiteral("Третьяков"), y, 0); // meets no condition
        benefit(a4, QStringLiteral("Четвертов"), x, 0); // meets one, but is left out of the list
        const int sel = addSelection(QStringLiteral("Большие или X"), 1);
        addCondition(sel, QStringLiteral("LS_KOMLS"), QStringLiteral(">"), 2);
        addCondition(sel, QStringLiteral("LG_NPP"), QStringLiteral("="), x);
        // The step works out the accounts of the selection and stores them as the list the report
        // reads. The deletion below has to come after it, since running the step again would bring
        // the account back.
        QVERIFY(selections::runSelectionStep(sel));
        run(QStringLiteral("delete from T_OTBORLS_REPORT where OTBORLS_REPORT_NOMLS_ID=?"), {a4});
        setSelectionDialog(sel);
        const auto p = reports::prepareKind(QStringLiteral("spisok_lgotnikov"), QStringLiteral("spisok_lgotnikov.frf"));
        QVERIFY(p);
        const QString all = p->texts().join(QLatin1Char('|'));
        QVERIFY(all.contains(QStringLiteral("Первов")));
        QVERIFY(all.contains(QStringLiteral("Вторых")));
        // The condition on the benefit alone would let this one in through A2, which is listed
        // because of its other, unarchived benefit X.
        QVERIFY2(!all.contains(QStringLiteral("Архивов")), qPrintable(all));
        QVERIFY(!all.contains(QStringLiteral("Третьяков")));
        QVERIFY(!all.contains(QStringLiteral("Четвертов")));
        QVERIFY(all.contains(QStringLiteral(" сер. АБ № 12")));
        // An unset date must print as nothing and not as the zero date 30.12.1899.
        QVERIFY(!all.contains(QStringLiteral("1899")));
        // Without a selection every unarchived benefit.
        setSelectionDialog(0);
        const auto every = reports::prepareKind(QStringLiteral("spisok_lgotnikov"), QStringLiteral("spisok_lgotnikov.frf"));
        // Five benefits less the archived one. Четвертов is back: without a selection the stored
        // list, from which his account was deleted, plays no part.
        QCOMPARE(every->bandNames().count(QStringLiteral("MasterData1")), 4);
    }

    void holdersByCodeAndHouse()
    {
        addBenefit(QStringLiteral("Код 5"), 5, 1);
        addBenefit(QStringLiteral("Код 7"), 7, 1);
        // The holders come as parallel lists, one list per field, where entry i of each list
        // describes the same person. The report depends on equal lengths.
        BenefitHolderArrays &h = app().lossExport.holderArrays;
        auto add = [&h](const QString &name, int house, int code) {
            h.FullName << name;
            // Fields that do not matter here still get an empty entry, otherwise the lists would
            // differ in length and the report would refuse them.
            for (QStringList *l : {&h.Flat, &h.AccountNumber, &h.PensionNumber, &h.DocumentKind, &h.DocumentSeries,
                                   &h.DocumentNumber, &h.DocumentDate, &h.DocumentIssuer, &h.Sex, &h.BirthDate,
                                   &h.FlatType, &h.Ownership, &h.Telephone})
                *l << QString();
            h.HouseKey << house;
            h.BenefitCode << code;
            h.BenefitName << QStringLiteral("Льгота %1").arg(code);
            h.Address << QStringLiteral("Дом %1").arg(house);
        };
        add(QStringLiteral("А"), 1, 7);
        add(QStringLiteral("Б"), 1, 5);
        add(QStringLiteral("В"), 2, 5);
        const auto p = reports::prepareKind(QStringLiteral("lgotniki"), QStringLiteral("lgotniki.frf"));
        QVERIFY(p);
        // Three holders make three groups, each with its heading, line and footer: code 7 in house
        // 1, code 5 in house 1 and code 5 in house 2. Neither a shared house nor a shared code is
        // enough to join two of them.
        QCOMPARE(p->bandNames(), (QStringList{"Band5", "MasterData1", "MasterData4", "MasterData5", "MasterData1",
                                              "MasterData4", "MasterData5", "MasterData1", "MasterData4", "MasterData5",
                                              "Band4"}));
        // A list one entry short is told and nothing prints.
        h.Telephone.removeLast();
        msg::Script script;
        QVERIFY(!reports::prepareKind(QStringLiteral("lgotniki"), QStringLiteral("lgotniki.frf")));
        QCOMPARE(script.texts().size(), 1);
        // The message names the short list and counts entries from 1: Telephone now has two
        // entries, so the third is the one missing.
        QVERIFY(script.texts().first().contains(QStringLiteral("Telephone")));
        QVERIFY(script.texts().first().contains(QStringLiteral("запись 3")));
    }

    // ------------------------------------------------------------ LgUsl, LgLS, Subsidenti

    void benefitsByServiceAndAccount()
    {
        const int h = addHouse(3);
        const int a1 = addAccount(QStringLiteral("1"), h, 1);
        const int a2 = addAccount(QStringLiteral("2"), h, 2);
        // Marks both accounts as receiving a subsidy, which the recipients' report at the end of
        // this test needs.
        run(QStringLiteral("update T_LS set LS_EXISTSUBSID=1"));
        const int lg = addBenefit(QStringLiteral("Ветеран"), 1, 1);
        run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME_SHORT) values (77, 'Отопление')"));
        // Both accounts get the same pair of rows, 5 charged and 5 taken back, so a total also
        // tells how many accounts went into it.
        for (int a : {a1, a2}) {
            run(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_LG_ID, LGPOTERIFULL_USLUGS_ID, "
                               "LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_SUMMA, LGPOTERIFULL_NASKOLKONACH) values (?, 77, ?, 5, 1)"),
                {lg, a});
            run(QStringLiteral("insert into T_LGPOTERIFULLPER (LGPOTERIFULLPER_LG_ID, LGPOTERIFULLPER_USLUGS_ID, "
                               "LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_SUMMA) values (?, 77, ?, -5)"),
                {lg, a});
        }
        setSelectionDialog(0);
        const auto byService = reports::prepareKind(QStringLiteral("LgUsl"), QStringLiteral("OborotkaLgUslug.frf"));
        QVERIFY(byService);
        // Two accounts give 2,00; 5 + 5 = 10,00; the recalculation is -10,00; and the balance of
        // the two is 0,00.
        QCOMPARE(byService->textsOfBand(QStringLiteral("MasterData1")),
                 (QStringList{"Отопление", "2,00", "10,00", "-10,00", "0,00"}));
        // Under a selection of the second account only.
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID, "
                           "OTBORLS_REPORT_OTBOR_ID) values (1, ?, 5)"),
            {a2});
        // No selection with key 5 is defined; only the stored list row carries it. The reports
        // therefore have to take the accounts from the list of the current user instead of
        // evaluating conditions.
        setSelectionDialog(5);
        const auto one = reports::prepareKind(QStringLiteral("LgUsl"), QStringLiteral("OborotkaLgUslug.frf"));
        // Half of the figures above, as one of the two accounts is left.
        QCOMPARE(one->textsOfBand(QStringLiteral("MasterData1")), (QStringList{"Отопление", "1,00", "5,00", "-5,00", "0,00"}));
        const auto byAccount = reports::prepareKind(QStringLiteral("LgLS"), QStringLiteral("OborotkaLgLS.frf"));
        QVERIFY(byAccount);
        QCOMPARE(byAccount->bandNames().count(QStringLiteral("MasterData1")), 1);
        QVERIFY(byAccount->textsOfBand(QStringLiteral("MasterData1")).contains(QStringLiteral(" д.3 кв.2")));
        const auto recipients = reports::prepareKind(QStringLiteral("Subsidenti"), QStringLiteral("Subsidenti.frf"));
        QVERIFY(recipients);
        QCOMPARE(recipients->textsOfBand(QStringLiteral("Masterdata1")),
                 (QStringList{QString::number(a2), QStringLiteral(" д.3 кв.2")}));
        // The list row for key 5 is still stored, but with key 0 it no longer restricts the
        // report.
        setSelectionDialog(0);
        const auto all = reports::prepareKind(QStringLiteral("Subsidenti"), QStringLiteral("Subsidenti.frf"));
        QCOMPARE(all->bandNames().count(QStringLiteral("Masterdata1")), 2);
    }

    // ------------------------------------------------------------ consumer statements

    void consumerStatementTotals()
    {
        // The export is 40 parallel columns of text, one entry per account. Indexes start at 0
        // while messages and report variables count from 1, so column c[3] is reported as c4 and
        // summed in si4.
        auto &c = app().lossExport.gcjsStrings.ConsumerAccountColumns;
        // Zeros are filled in first so that the columns a test does not care about are readable
        // numbers of equal length.
        for (int k = 0; k < 40; ++k)
            c[k] = QStringList{QStringLiteral("0"), QStringLiteral("0")};
        c[0] = QStringList{QStringLiteral("Адрес 1"), QStringLiteral("Адрес 2")};
        c[3] = QStringList{QStringLiteral("2"), QStringLiteral("6")};
        c[27] = QStringList{QStringLiteral("12.50"), QStringLiteral("1")};
        c[36] = QStringList{QStringLiteral("0.005"), QStringLiteral("-0.5")};
        const auto p = reports::prepareKind(QStringLiteral("sveddohod"), QStringLiteral("sveddohod.frf"));
        QVERIFY(p);
        QCOMPARE(p->bandNames().count(QStringLiteral("MasterData2")), 2);
        // 2 + 6, a head count, printed without decimals.
        QCOMPARE(app().reportVars.value(QStringLiteral("si4")).toString(), QStringLiteral("8"));
        QCOMPARE(app().reportVars.value(QStringLiteral("si25")).toString(), QStringLiteral("0,00"));
        // Columns 27 and 36 feed one printed figure: 12.50 + 0.005 for the first account and 1 -
        // 0.5 for the second, 13.005 together, printed as 13,00.
        QCOMPARE(app().reportVars.value(QStringLiteral("si19")).toString(), QStringLiteral("13,00"));
        // The variables of a line keep the values of the last account printed, here 1 - 0.5.
        QCOMPARE(app().reportVars.value(QStringLiteral("jku19_1")).toString(), QStringLiteral("0,50"));
        // A number in another notation is told, naming list and entry.
        c[3][1] = QStringLiteral("6,5");
        // The exporter writes a decimal point, so "6,5" is refused instead of being read as 6 or
        // 65. One message is expected and no report.
        msg::Script script;
        QVERIFY(!reports::prepareKind(QStringLiteral("sveddohod"), QStringLiteral("sveddohod_svod.frf")));
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(script.texts().first().contains(QStringLiteral("c4 запись 2")));
        // Nothing exported: heading, zero totals, summary.
        app().lossExport.gcjsStrings.clear();
        const auto empty = reports::prepareKind(QStringLiteral("sveddohod"), QStringLiteral("sveddohod.frf"));
        QCOMPARE(empty->bandNames(), (QStringList{"ReportTitle1", "MasterData1", "MasterData3", "ReportSummary1"}));
        // The 8 from the first report must not linger: the totals are written even when there are
        // no accounts.
        QCOMPARE(app().reportVars.value(QStringLiteral("si4")).toString(), QStringLiteral("0"));
    }

    // The export's figures come with a decimal point; the statement prints
    // one separator, the comma: head counts whole, areas and amounts with
    // two decimals, texts as they stand.
    void consumerStatementFigures()
    {
        auto &c = app().lossExport.gcjsStrings.ConsumerAccountColumns;
        for (int k = 0; k < 40; ++k)
            c[k] = QStringList{QStringLiteral("0")};
        c[0] = QStringList{QStringLiteral("ул. Тверская д.1 кв.2")};
        c[2] = QStringList{QStringLiteral("Иванов Иван Иванович")};
        c[3] = QStringList{QStringLiteral("10")};
        c[4] = QStringList{QStringLiteral("3")};
        c[5] = QStringList{QStringLiteral("108.1")};
        // Three decimals come in and two are printed, so 24.655 is expected as 24,66.
        c[6] = QStringList{QStringLiteral("24.655")};
        // A text column that happens to contain a number. It must come through unchanged, so the
        // point may not be replaced by a comma across the whole line.
        c[7] = QStringList{QStringLiteral("газовая 2.0")};
        c[9] = QStringList{QStringLiteral("154.37")};
        c[10] = QStringList{QStringLiteral("12.5")};
        const auto p = reports::prepareKind(QStringLiteral("sveddohod"), QStringLiteral("sveddohod.frf"));
        QVERIFY(p);
        const QStringList line = p->textsOfBand(QStringLiteral("MasterData2"));
        // The list is searched for whole cells, so "3" cannot be satisfied by a longer figure such
        // as 154,37.
        for (const char *t : {"10", "3", "108,10", "24,66", "154,37", "12,50", "газовая 2.0"})
            QVERIFY2(line.contains(QString::fromUtf8(t)), qPrintable(QString::fromUtf8(t) + QStringLiteral(" in ") + line.join(QLatin1Char('|'))));
        // The pattern is anchored at both ends and finds only cells that are nothing but a number
        // with a point; "газовая 2.0" is not matched.
        static const QRegularExpression point(QStringLiteral("^-?\\d+\\.\\d+$"));
        for (const QString &t : line)
            QVERIFY2(!point.match(t).hasMatch(), qPrintable(t));
        // The totals follow the same format as the lines: head counts whole, areas and amounts
        // with a comma and two decimals.
        QCOMPARE(app().reportVars.value(QStringLiteral("si4")).toString(), QStringLiteral("10"));
        QCOMPARE(app().reportVars.value(QStringLiteral("si5")).toString(), QStringLiteral("3"));
        QCOMPARE(app().reportVars.value(QStringLiteral("si6")).toString(), QStringLiteral("108,10"));
        QCOMPARE(app().reportVars.value(QStringLiteral("si10")).toString(), QStringLiteral("154,37"));
    }

    void exportNumbers_data()
    {
        // An empty expected value means that the text is refused. An empty text is not refused but
        // counts as 0, which keeps unfilled export entries from stopping a statement.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::newRow("point") << "12.50" << "12.50";
        QTest::newRow("negative") << "-3" << "-3";
        QTest::newRow("empty") << "" << "0";
        QTest::newRow("comma") << "12,50" << "";
        // A blank between thousands is refused as well, so "1 000" does not pass as 1 or as 1000.
        QTest::newRow("blank groups") << "1 000" << "";
        QTest::newRow("letters") << "12р" << "";
    }
    void exportNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, value);
        const auto d = reports::exportNumber(text);
        QCOMPARE(d.has_value(), !value.isEmpty());
        // The scale is kept: "12.50" comes back with its trailing zero.
        if (d)
            QCOMPARE(d->toString(), value);
    }

    // ------------------------------------------------------------ passport lists

    void passportListsPageByHouse()
    {
        // The order of these names fixes the meaning of the values in each appended row; a column
        // added in the middle has to be added to the four rows at the same place.
        const QStringList columns{"LS_ADRES_ID", "STREET_NAME", "ADRES_DOM_CIFRA", "LS_KW_CIFRA", "RAION_NAME",
                                  "GILEC_NAMEF", "GILEC_NAMEI", "GILEC_NAMEO", "GILEC_DATAROG", "GILEC_SM_DATE",
                                  "PRUB_NAME", "GILEC_VINPERESEL", "GILEC_DATAPROPISEND", "GILSMENAFIO_NAMEF"};
        report::RecordsDataSource rows(columns);
        const QVariant noDate;
        // This row fills the fields from which the remark is built: the reason, the mark 1 for a
        // forced migrant and the end of registration. The second row has the same reason without
        // the mark and the date.
        rows.append({1, "Лесная", 1, 5, "Северный", "Иванов", "Иван", "", QDate(1950, 3, 4), noDate, "Выезд", 1,
                     QDate(2016, 5, 31), "Новиков"});
        rows.append({1, "Лесная", 1, 6, "Северный", "Петров", "Петр", "Петрович", noDate, noDate, "Выезд", 0, noDate, ""});
        rows.append({2, "Лесная", 2, 1, "Южный", "Сидоров", "", "", noDate, noDate, "", 0, noDate, ""});
        // A house without a street and with number 0 still has its own key and so its own page.
        rows.append({3, "", 0, 5, "Южный", "Кузнецов", "", "", noDate, noDate, "", 0, noDate, ""});
        // The reports read the rows through this pointer, so the object has to live until the last
        // report below is built. cleanup takes the pointer back.
        reports::setPassportRows(&rows);
        const auto p = reports::prepareKind(QStringLiteral("unregistr"), QStringLiteral("unregistr.frf"));
        QVERIFY(p);
        // The pages follow the house key: the two residents of house 1 share one, houses 2 and 3
        // have one each.
        QCOMPARE(p->pageCount(), 3);
        QCOMPARE(p->bandNames().count(QStringLiteral("MasterHeader1")), 3);
        // The heading repeats with the page, but the footer closes the list as a whole.
        QCOMPARE(p->bandNames().count(QStringLiteral("MasterFooter1")), 1);
        const QStringList lines = p->textsOfBand(QStringLiteral("DetailData1"));
        QVERIFY(lines.contains(QStringLiteral("Выезд, вынужденный переселенец, срок регистрации 31.05.2016")));
        // The patronymic is empty, which leaves the blank in front of it at the end of the name.
        QVERIFY(lines.contains(QStringLiteral("Иванов Иван ")));
        QVERIFY(lines.contains(QStringLiteral(" кв.5")));
        QVERIFY(!lines.join(QString()).contains(QStringLiteral("1899")));
        // Whole cells are counted: one "1" for the first resident of each of the three pages. The
        // "2" belongs to the second resident of house 1.
        QCOMPARE(lines.count(QStringLiteral("1")), 3); // numbered from 1 on each page
        QVERIFY(lines.contains(QStringLiteral("2")));

        const auto deaths = reports::prepareKind(QStringLiteral("factsm"), QStringLiteral("factsm.frf"));
        QVERIFY(deaths);
        // None of the rows has a date of death, so this list would be the first to show the zero
        // date.
        QVERIFY(!deaths->texts().join(QString()).contains(QStringLiteral("1899")));

        const auto names = reports::prepareKind(QStringLiteral("smenafio"), QStringLiteral("smenafio.frf"));
        QVERIFY(names);
        QCOMPARE(names->pageCount(), 3);
        // Here the list has one title, and it is the second header that repeats for each of the
        // three houses.
        QCOMPARE(names->bandNames().count(QStringLiteral("MasterHeader1")), 1);
        QCOMPARE(names->bandNames().count(QStringLiteral("MasterHeader2")), 3);
    }
};

// The dialogs are widgets and need a QApplication before the first of them is created, so it is
// set up ahead of the tests. qExec returns the number of failed tests, which makes the exit code
// nonzero on failure.
int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    TestBenefitLists t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_benefitlists.moc"
