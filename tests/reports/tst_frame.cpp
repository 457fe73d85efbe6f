// The build frame of the code-built reports: the dispatch by kind, what an
// unknown kind builds, the variables a kind clears, the selection join of
// the current user, the hidden page header, and the shared texts.
#include "dbtest.h"
#include "testsupport.h"

#include "platform/fbdb.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "platform/reportpreview.h"
#include "program/registerall.h"
#include "reports/frame.h"
#include "selections/reportaccounts.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QtTest>

using testsupport::run;
using testsupport::scalar;

namespace {

// The raw string starts with a line break, so the template's first line is empty. MainPageHeader
// is the only band here that the list kind does not show itself. The Row memo formats SUMMA as
// 0.00 while the Total memo prints it without a format, so one amount can be checked both rounded
// and in full.
const char *kTemplate = R"(
[Report]
Title=Проба
[Band MainPageHeader]
Type=PageHeader
Height=5
[Memo Head]
Band=MainPageHeader
Rect=0,0,100,5
Text=Шапка [org]
[Band ReportTitle1]
Type=ReportTitle
Height=5
[Memo TitleText]
Band=ReportTitle1
Rect=0,0,100,5
Text=[period]|[otbor]
[Band MasterData1]
Type=MasterData
Height=5
[Memo Row]
Band=MasterData1
Rect=0,0,100,5
Text=[LS]|[SUMMA:0.00]|[flag]
[Memo Hidden]
Band=MasterData1
Rect=100,0,50,5
Visible=0
Text=скрыто
[Band ReportSummary1]
Type=ReportSummary
Height=5
[Memo Total]
Band=ReportSummary1
Rect=0,0,100,5
Text=Итого [TOTAL]|[SUMMA]
)";

// Has no page header, unlike kTemplate whose header prints without a kind asking for it. A build
// that shows nothing can therefore be checked for an entirely empty band list.
const char *kPlain = R"(
[Report]
Title=Без шапки
[Band MasterData1]
Type=MasterData
Height=5
[Memo Row]
Band=MasterData1
Rect=0,0,100,5
Text=[LS]
)";

// Puts the text under the Report subfolder of the given folder, replacing a file of that name. The
// file is closed and flushed when f goes out of scope. QVERIFY returns from this helper only, so a
// failed open is recorded while the caller runs on.
void putTemplate(const QString &folder, const QString &name, const char *text)
{
    QDir(folder).mkpath(QStringLiteral("Report"));
    QFile f(QDir(folder).filePath(QStringLiteral("Report/") + name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The database supplies LS_NPP, and the returning clause hands it back. Tests use this key, not
// the printed number, when they fill a selection list by hand.
int addAccount(const QString &number)
{
    return int(scalar(QStringLiteral("insert into T_LS (LS_NOMLS) values (?) returning LS_NPP"), {number}));
}

// A kind as a later part writes one: the accounts of the user's list, one
// MasterData1 each, a flag set only for the account "001", a total.
reports::KindDescription listKind()
{
    reports::KindDescription k;
    k.names = {QStringLiteral("testlist")};
    // Callers ask for the .frf name while the file on disk is kind.rpt; the frame maps one to the
    // other.
    k.templates = {QStringLiteral("kind.frf")};
    k.bands = {QStringLiteral("ReportTitle1"), QStringLiteral("MasterData1"), QStringLiteral("ReportSummary1")};
    k.objects = {QStringLiteral("Hidden")};
    // The frame clears these names before build runs. period and otbor are absent on purpose: the
    // template prints them, but their values come from the command and must survive.
    k.variables = {QStringLiteral("LS"), QStringLiteral("SUMMA"), QStringLiteral("flag"), QStringLiteral("TOTAL")};
    k.build = [](report::Report &r) {
        report::Variables &v = r.variables();
        r.showBand(QStringLiteral("ReportTitle1"));
        // The join restricts T_LS to the accounts in the current user's list. Its SQL carries
        // placeholders, so its params must be bound in the same order, starting at 0, before the
        // query opens.
        const selections::SqlPart join = reports::accountJoin(QStringLiteral("LS_NPP"));
        fb::Query q(&app().IBDatabase1);
        // The ordering matters because the amounts depend on the row position, not on the account:
        // an account that is alone in the list gets 1.005 whatever its number.
        q.setSql(QStringLiteral("select LS_NPP, LS_NOMLS from T_LS") + join.sql + QStringLiteral(" order by LS_NOMLS"));
        for (int i = 0; i < join.params.size(); ++i)
            q.setParam(i, join.params[i]);
        q.open();
        Decimal total;
        for (int row = 0; row < q.rowCount(); ++row) {
            q.setRecNo(row);
            const Decimal sum(1000 * (row + 1) + 5, 3); // 1.005, 2.005, ...: an exact half, printed to the even kopeck
            // Adds the exact amounts, not the printed ones. Three rows give 1.005 + 2.005 + 3.005
            // = 6.015, printed as 6,02, whereas the rounded rows would add up to 6,00.
            total += sum;
            v.insert(QStringLiteral("LS"), q.field(QStringLiteral("LS_NOMLS")).toString());
            v.insert(QStringLiteral("SUMMA"), QVariant::fromValue(sum));
            // No branch takes the flag away again, so once row "001" has set it, the later rows of
            // the same build print it too.
            if (q.field(QStringLiteral("LS_NOMLS")).toString() == QLatin1String("001"))
                v.insert(QStringLiteral("flag"), QStringLiteral("первый"));
            r.showBand(QStringLiteral("Masterdata1")); // any letter case
        }
        // The fields are read before this point, so the transaction can end before the summary
        // band is shown.
        q.transaction()->commit();
        // TOTAL goes in as finished text because its memo has no format. SUMMA in the same memo
        // still holds the last row's exact value, which prints as 3,005.
        v.insert(QStringLiteral("TOTAL"), reports::moneyText(total));
        r.showBand(QStringLiteral("ReportSummary1"));
        r.showBand(QStringLiteral("NoSuchBand")); // nothing, and no error
    };
    return k;
}

} // namespace

// QtTest runs each private slot as a test, with init before and cleanup after it, and once per row
// where a slot of the same name ending in _data supplies rows. The tests work on the global app()
// and the global registries, so whatever a test leaves there has to be reset in init or removed in
// cleanup. Q_OBJECT in a source file is why the moc output is included at the end.
class TestReportFrame : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    // Lives as long as the test object and is shared by its tests, while the database set is made
    // anew for each. The templates are written to the database folder, not here.
    QTemporaryDir m_program;
    // Keys of accounts 001, 002 and 003. They are valid for the current test's database only, so
    // init reads them anew.
    int a1 = 0, a2 = 0, a3 = 0;

private slots:
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        // Must pass before openAppOn and folder() use the set; on failure init returns here.
        QVERIFY(m_set->isValid());
        testsupport::openAppOn(*m_set);
        // The selection lists are kept per user, so rows a test inserts by hand need this same id,
        // 1, to be seen.
        app().CurrentUserId = 1;
        app().DbFolder = m_set->folder();
        app().ProgramFolder = m_program.path();
        app().HideMainPageHeader = false;
        // A build leaves its variables in app() after it ends, so without this a test would start
        // with values of the one before.
        app().reportVars.clear();
        program::registerAllWindows();
        reports::registerKind(listKind());
        putTemplate(m_set->folder(), QStringLiteral("kind.rpt"), kTemplate);
        putTemplate(m_set->folder(), QStringLiteral("plain.rpt"), kPlain);
        a1 = addAccount(QStringLiteral("001"));
        a2 = addAccount(QStringLiteral("002"));
        a3 = addAccount(QStringLiteral("003"));
    }
    void cleanup()
    {
        // The kind registry outlives a test, so a leftover such as "broken" would still be found
        // by the next one. unregisterKind takes away one name at a time, hence the inner loop over
        // a description's names.
        for (const reports::KindDescription &k : reports::registeredKinds())
            for (const QString &n : k.names)
                reports::unregisterKind(n);
        for (const QString &n : windows::registeredNames())
            windows::unregister(n);
        // Both connections are closed before the set they were opened on is destroyed.
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        m_set.reset();
    }

    void aKindShowsItsBandsWithTheValuesOfTheMoment()
    {
        QVERIFY(selections::runSelectionStep(-1)); // every account
        app().reportVars.insert(QStringLiteral("period"), QStringLiteral("Январь 2016")); // the command's
        app().reportVars.insert(QStringLiteral("otbor"), QString());
        // Collects the messages raised from here on; an empty list afterwards shows that the build
        // reported nothing.
        msg::Script script;
        const auto prepared = reports::prepareKind(QStringLiteral("testlist"), QStringLiteral("kind.frf"));
        QVERIFY(prepared);
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(app().ReportKind, QStringLiteral("testlist"));
        QCOMPARE(app().ReportFileName, QStringLiteral("kind.rpt"));
        // The page header comes first although the build never shows it. "Masterdata1" is recorded
        // under the template's spelling, and "NoSuchBand" leaves no entry.
        QCOMPARE(prepared->bandNames(),
                 (QStringList{QStringLiteral("MainPageHeader"), QStringLiteral("ReportTitle1"), QStringLiteral("MasterData1"),
                              QStringLiteral("MasterData1"), QStringLiteral("MasterData1"), QStringLiteral("ReportSummary1")}));
        // The empty otbor prints as nothing, so the text ends at the separator.
        QCOMPARE(prepared->textsOfBand(QStringLiteral("ReportTitle1")), QStringList{QStringLiteral("Январь 2016|")});
        // The flag, set for the first account only, stays for the next ones
        // within one build; the amounts print with the decimal comma.
        QCOMPARE(prepared->textsOfBand(QStringLiteral("MasterData1")),
                 (QStringList{QStringLiteral("001|1,00|первый"), QStringLiteral("002|2,00|первый"),
                              QStringLiteral("003|3,00|первый")}));
        QCOMPARE(prepared->textsOfBand(QStringLiteral("ReportSummary1")), QStringList{QStringLiteral("Итого 6,02|3,005")});
    }

    // What the kind sets itself is cleared before it runs; the command's
    // and the start-up values stay.
    void aKindClearsItsOwnVariablesOnly()
    {
        // A leftover flag: if it were not cleared before the build, row 002 would print it after
        // the last separator.
        app().reportVars.insert(QStringLiteral("flag"), QStringLiteral("от прошлого отчета"));
        app().reportVars.insert(QStringLiteral("period"), QStringLiteral("Март 2016"));
        app().reportVars.insert(QStringLiteral("otbor"), QStringLiteral("Наименование выборки: все"));
        // Only the second account: the flag is never set.
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID, "
                           "OTBORLS_REPORT_OTBOR_ID) values (1, ?, 5)"),
            {a2});
        const auto prepared = reports::prepareKind(QStringLiteral("testlist"), QStringLiteral("kind.frf"));
        QVERIFY(prepared);
        // Account 002 is the only row here, so it takes the first amount, 1.005, printed as 1,00.
        // The empty third part proves that the old flag is gone.
        QCOMPARE(prepared->textsOfBand(QStringLiteral("MasterData1")), QStringList{QStringLiteral("002|1,00|")});
        QCOMPARE(prepared->textsOfBand(QStringLiteral("ReportTitle1")),
                 QStringList{QStringLiteral("Март 2016|Наименование выборки: все")});
        // After the build the variables keep their last values.
        QCOMPARE(app().reportVars.value(QStringLiteral("ls")).toString(), QStringLiteral("002"));
    }

    void aKindSeesOnlyTheCurrentUsersList()
    {
        // User 2 lists every account, user 1 only the first one; both lists
        // stand at once.
        app().CurrentUserId = 2;
        QVERIFY(selections::runSelectionStep(-1));
        app().CurrentUserId = 1;
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID, "
                           "OTBORLS_REPORT_OTBOR_ID) values (1, ?, 5)"),
            {a1});
        // Three rows of user 2 and one of user 1, so a join that ignored the user would give more
        // than one row below.
        QCOMPARE(int(scalar(QStringLiteral("select count(*) from T_OTBORLS_REPORT"))), 4);
        const auto prepared = reports::prepareKind(QStringLiteral("testlist"), QStringLiteral("kind.frf"));
        QVERIFY(prepared);
        QCOMPARE(prepared->textsOfBand(QStringLiteral("MasterData1")), QStringList{QStringLiteral("001|1,00|первый")});
        // The same kind is built again with only the user id changed, which shows that the join
        // reads the id at build time.
        app().CurrentUserId = 2;
        const auto other = reports::prepareKind(QStringLiteral("testlist"), QStringLiteral("kind.frf"));
        QCOMPARE(other->textsOfBand(QStringLiteral("MasterData1")).size(), 3);
    }

    // Kinds nobody registered (the nothing-to-print kinds, the detail kind)
    // and a registered name in another letter case build a report without
    // any band, and that is no error.
    void unknownKindsBuildAnEmptyReport_data()
    {
        QTest::addColumn<QString>("kind");
        // The empty kind name needs a row tag of its own, so it is listed as "empty".
        for (const char *k : {"nopoterilgot", "nopoterilgot_korr", "nopoterilot", "LgUslLS", "TESTLIST", "Testlist", ""})
            QTest::newRow(*k ? k : "empty") << QString::fromLatin1(k);
    }
    void unknownKindsBuildAnEmptyReport()
    {
        QFETCH(QString, kind);
        QVERIFY(selections::runSelectionStep(-1));
        // LS is a variable the list kind would clear. With no kind found there is no list of names
        // to clear, so the value must come through unchanged.
        app().reportVars.insert(QStringLiteral("LS"), QStringLiteral("прежнее"));
        msg::Script script;
        const auto prepared = reports::prepareKind(kind, QStringLiteral("plain.frf"));
        QVERIFY(prepared);
        QVERIFY(script.texts().isEmpty());
        // Even without a band the result is a report of one page, not a null pointer.
        QCOMPARE(prepared->pageCount(), 1);
        QVERIFY(prepared->bandNames().isEmpty());
        // No variable is touched either.
        QCOMPARE(app().reportVars.value(QStringLiteral("LS")).toString(), QStringLiteral("прежнее"));
    }

    void theMainPageHeaderHidesForTwoKindsOnly_data()
    {
        // The header disappears only when the flag is on and the kind is one of the two names; the
        // rows below break one condition at a time.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("hide");
        QTest::addColumn<bool>("shown");
        QTest::newRow("spisoklskapital hidden") << "spisoklskapital" << true << false;
        QTest::newRow("unshahmatica hidden") << "unshahmatica" << true << false;
        QTest::newRow("spisoklskapital flag off") << "spisoklskapital" << false << true;
        QTest::newRow("another kind") << "spisoklssobstveniki" << true << true;
        // This spelling is registered too, so the build does run; only the exact comparison of the
        // kind's name keeps the header.
        QTest::newRow("letter case matters") << "Unshahmatica" << true << true;
    }
    void theMainPageHeaderHidesForTwoKindsOnly()
    {
        QFETCH(QString, kind);
        QFETCH(bool, hide);
        QFETCH(bool, shown);
        reports::KindDescription k;
        // One description under four names gives each of them the same build, so a difference in
        // the result can come only from the frame's own check of name and flag.
        k.names = {QStringLiteral("spisoklskapital"), QStringLiteral("unshahmatica"),
                   QStringLiteral("spisoklssobstveniki"), QStringLiteral("Unshahmatica")};
        k.build = [](report::Report &r) { r.showBand(QStringLiteral("ReportTitle1")); };
        reports::registerKind(k);
        app().HideMainPageHeader = hide;
        const auto prepared = reports::prepareKind(kind, QStringLiteral("kind.frf"));
        QVERIFY(prepared);
        QCOMPARE(prepared->bandNames().contains(QStringLiteral("MainPageHeader")), shown);
        // Guards against a false pass: a report that built nothing would lack the page header as
        // well.
        QVERIFY(prepared->bandNames().contains(QStringLiteral("ReportTitle1")));
    }

    void registryComparesExactlyAndReplacesByName()
    {
        QVERIFY(reports::findKind(QStringLiteral("testlist")));
        QVERIFY(!reports::findKind(QStringLiteral("TestList")));
        reports::KindDescription k;
        k.names = {QStringLiteral("testlist"), QStringLiteral("testlist_korr")};
        k.build = [](report::Report &r) { r.showBand(QStringLiteral("ReportSummary1")); };
        reports::registerKind(k);
        // The description from init had one name, so two names prove that the new one took its
        // place.
        QCOMPARE(reports::findKind(QStringLiteral("testlist"))->names.size(), 2);
        // Both names lead to the same description.
        QCOMPARE(reports::findKind(QStringLiteral("testlist_korr")), reports::findKind(QStringLiteral("testlist")));
        // Removing one name leaves the description reachable through its other name.
        reports::unregisterKind(QStringLiteral("testlist"));
        QVERIFY(!reports::findKind(QStringLiteral("testlist")));
        QVERIFY(reports::findKind(QStringLiteral("testlist_korr")));
    }

    void theObjectsAndHooksOfAKind()
    {
        reports::KindDescription k = listKind();
        // A name of its own keeps the description registered as "testlist" in place, which is
        // built again further down.
        k.names = {QStringLiteral("shown")};
        k.build = [](report::Report &r) {
            // Objects are found in any letter case. The result is dereferenced unchecked, so the
            // template must contain a memo of this name.
            r.findObject(QStringLiteral("hidden"))->visible = true;
            r.variables().insert(QStringLiteral("LS"), QStringLiteral("x"));
            r.showBand(QStringLiteral("MasterData1"));
        };
        // Called for an object before it is printed; the text set here replaces the template's
        // text.
        k.beforePrint = [](report::Report &, report::ObjectEvent &e) {
            if (e.object.name == QLatin1String("Hidden"))
                e.text = QStringLiteral("из файла");
        };
        QString clicked;
        k.objectClick = [&clicked](const report::ClickInfo &c) { clicked = c.object; };
        reports::registerKind(k);
        // QPointer turns null when the window is deleted, which the last check of this test relies
        // on.
        QPointer<report::PreviewWindow> w = reports::runKind(QStringLiteral("shown"), QStringLiteral("kind.frf"));
        QVERIFY(w);
        QVERIFY(w->report().textsOfBand(QStringLiteral("MasterData1")).contains(QStringLiteral("из файла")));
        QVERIFY(w->onObjectClick);
        // Calls the window's handler directly instead of simulating a mouse click, so this checks
        // that the kind's hook was handed to the window, not how a click finds its object.
        w->onObjectClick(report::ClickInfo{0, QStringLiteral("Row"), QStringLiteral("MasterData1"), {}, {}});
        QCOMPARE(clicked, QStringLiteral("Row"));
        // The template is read again for every report: the object is hidden again.
        app().reportVars.insert(QStringLiteral("LS"), QStringLiteral("y"));
        const auto again = reports::prepareKind(QStringLiteral("testlist"), QStringLiteral("kind.frf"));
        QVERIFY(!again->texts().contains(QStringLiteral("скрыто")));
        w->close();
        // Deletion may follow the close only once the event loop runs, so the check is repeated
        // for a while instead of being made once.
        QTRY_VERIFY(!w);
    }

    void aFailingKindReachesTheErrorHandlerAndShowsNothing()
    {
        reports::KindDescription k;
        k.names = {QStringLiteral("broken")};
        k.build = [](report::Report &) {
            fb::Query q(&app().IBDatabase1);
            // The column does not exist, so the statement fails inside the build, after the
            // template has been loaded.
            q.setSql(QStringLiteral("select NO_SUCH_COLUMN from T_LS"));
            q.open();
        };
        reports::registerKind(k);
        msg::Script script;
        // The caller gets a null window, not an exception; the failure shows up only as the
        // message checked next.
        QVERIFY(!reports::runKind(QStringLiteral("broken"), QStringLiteral("kind.frf")));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Ошибка!")});
    }

    void aMissingTemplateWhoseChoiceIsCancelledEndsTheCommand()
    {
        msg::Script script;
        // Both scripts are in place before the run, so the message and the file dialog are
        // answered without a user.
        filechoice::Script files; // the file dialog: cancelled
        QVERIFY(!reports::runKind(QStringLiteral("testlist"), QStringLiteral("absent.frf")));
        // The request to choose a file is the only message: cancelling the dialog adds no second
        // one.
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Неудается найти файл отчета, укажите его самостоятельно.")});
    }

    void moneyText_data()
    {
        // The amounts are kept as text so that each row can be turned into an exact decimal, a
        // string and a double from the same digits.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << "0" << "0,00";
        QTest::newRow("whole") << "1234" << "1234,00";
        // An exact half goes to the even kopeck: 1234.565 keeps the 6, while 1234.575 moves from 7
        // to 8.
        QTest::newRow("half to even down") << "1234.565" << "1234,56";
        QTest::newRow("half to even up") << "1234.575" << "1234,58";
        QTest::newRow("negative") << "-5.1" << "-5,10";
        // An amount that rounds to zero loses its minus sign, while -0.125 in the next row keeps
        // it as -0,12.
        QTest::newRow("tiny negative") << "-0.004" << "0,00";
        QTest::newRow("negative half to even") << "-0.125" << "-0,12";
        QTest::newRow("half a kopeck") << "0.005" << "0,00";
    }
    void moneyText()
    {
        QFETCH(QString, value);
        QFETCH(QString, text);
        // Dereferenced unchecked, so each value in the data rows must be a valid number.
        const Decimal d = *Decimal::parse(value);
        QCOMPARE(reports::moneyText(d), text);
        // A template's "[SUMMA:0.00]" prints the very same text, whether the
        // kind put the amount in exact, as text or as a number.
        QCOMPARE(report::formatValue(QVariant::fromValue(d), QStringLiteral("0.00")), text);
        QCOMPARE(report::formatValue(value, QStringLiteral("0.00")), text);
        // The hardest of the three, since most such fractions have no exact binary form. The
        // double for 0.005 lies slightly above the half, so rounding its raw value would give 0,01
        // instead of the expected 0,00.
        QCOMPARE(report::formatValue(value.toDouble(), QStringLiteral("0.00")), text);
    }

    void organisationHeader()
    {
        // The type goes in first because the organisation row below refers to it by key 3; the
        // header is expected to show its name, not the key.
        run(QStringLiteral("insert into S_TIPGILFOND (TIPGILFOND_NPP, TIPGILFOND_NAME) values (3, 'муниципальный')"));
        // Leaves the row inserted next as the only one, so the header cannot pick up another
        // organisation.
        run(QStringLiteral("delete from T_ASSIST"));
        run(QStringLiteral("insert into T_ASSIST (ASSIST_NAMEFULL, ASSIST_DIREKTOR, ASSIST_DIREKTORDOLJ, "
                           "ASSIST_TIPGILFOND_ID) values ('ООО Дом', 'Сидоров С.С.', 'Директор', 3)"));
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_NAME = 'Апрель 2016'"));
        report::Variables v;
        // The narrow mode sets just these two variables, which is why it is checked on a still
        // empty set before the full header is added.
        reports::setOrganisationHeader(v, reports::OrgHeader::OrgAndPeriod);
        QCOMPARE(v.names(), (QStringList{QStringLiteral("org"), QStringLiteral("period")}));
        // Without the second argument all five variables are filled in; the two already present
        // are set again.
        reports::setOrganisationHeader(v);
        QCOMPARE(v.value(QStringLiteral("org")).toString(), QStringLiteral("ООО Дом"));
        QCOMPARE(v.value(QStringLiteral("directorfio")).toString(), QStringLiteral("Сидоров С.С."));
        QCOMPARE(v.value(QStringLiteral("directordolj")).toString(), QStringLiteral("Директор"));
        QCOMPARE(v.value(QStringLiteral("typejilfond")).toString(), QStringLiteral("муниципальный"));
        QCOMPARE(v.value(QStringLiteral("period")).toString(), QStringLiteral("Апрель 2016"));
        // The list of names has to match what the full header sets: org, directorfio,
        // directordolj, typejilfond and period.
        QCOMPARE(reports::organisationHeaderVariables().size(), 5);
        QCOMPARE(reports::numbered(QStringLiteral("LsN"), 1, 3),
                 (QStringList{QStringLiteral("LsN1"), QStringLiteral("LsN2"), QStringLiteral("LsN3")}));
    }

    void reportStateStartsAsCommandsExpect()
    {
        // A new context is used because init has already changed the global one.
        AppContext fresh;
        QCOMPARE(fresh.ReportHouseId, -1);
        QCOMPARE(fresh.EpdBankPercent, Decimal::fromInt(-1));
        QCOMPARE(fresh.HideMainPageHeader, false);
        QVERIFY(fresh.ReportDateFrom.isNull());
        QCOMPARE(fresh.ReportPercent, Decimal());
    }
};

int main(int argc, char **argv)
{
    // The application object must exist before the tests run, since one of them opens a preview
    // window.
    QApplication a(argc, argv);
    TestReportFrame t;
    // qExec returns the number of failed tests, so the process exits with 0 only when none failed.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_frame.moc"
