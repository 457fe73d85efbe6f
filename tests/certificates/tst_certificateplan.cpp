// The month plan of a certificate without windows: the split of a span into
// calendar months with their days and sources (one table of cases), the check
// of a month row to be calculated, and the replacement of a plan in one
// transaction, also when the writing process is killed.
#include "certfixture.h"

#include "certificates/certificateplan.h"
#include "waitguard.h"

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QSet>

using namespace certificates;

namespace {

// "<period> <file> <first>-<last> <days>/<month days>", one text per row.
QStringList texts(const QList<PlanMonth> &plan)
{
    // The names go in through one two-argument arg call, which fills %3 and %4 together; a row
    // then reads like "2.2008 Февраль 2008 22008.gdb 10-29 20/29".
    QStringList out;
    for (const PlanMonth &m : plan)
        out << QStringLiteral("%1.%2 %3 %4 %5-%6 %7/%8")
                   .arg(m.month)
                   .arg(m.year)
                   .arg(m.periodName, m.fileName)
                   .arg(m.firstDay)
                   .arg(m.lastDay)
                   .arg(m.days)
                   .arg(m.monthDays);
    return out;
}

// Text that does not fit day.month.year gives an invalid QDate instead of an error, so a mistyped
// date in a table would act like the "no start" and "no end" cases.
QDate d(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// The split and row-check tests are pure and need no database. Those that read or write a plan
// open the fixture themselves as their first step, and cleanup closes it after each test, so no
// stored plan passes from one test to the next.
class TestCertificatePlan : public QObject {
    Q_OBJECT
    CertificateFixture f;

    // Gives one text per stored row with the columns joined by "|", in the order of the row key.
    // Comparing two such lists therefore shows a changed value, a lost row and a changed order
    // alike.
    static QStringList storedPlan(int certificate)
    {
        return CertificateFixture::dump(
            QStringLiteral("select SPRAVKI_RASHET_NOMLS_ID, SPRAVKI_RASHET_YEAR_A, SPRAVKI_RASHET_MONTH_A, "
                           "SPRAVKI_RASHET_DATEN_A, SPRAVKI_RASHET_DATEE_A, SPRAVKI_RASHET_DNEY_A, SPRAVKI_RASHET_DNEY_M, "
                           "SPRAVKI_RASHET_NAMEPERIOD_A, SPRAVKI_RASHET_NAMEFILE_A, SPRAVKI_RASHET_NAMEPUT_A, "
                           "SPRAVKI_RASHET_RASCHET_A, SPRAVKI_RASHET_FILEDA, SPRAVKI_RASHET_GOST from T_SPRAVKI_RASHET "
                           "where SPRAVKI_RASHET_SPRAVKI_ID = ? order by SPRAVKI_RASHET_NPP"),
            {certificate});
    }

private slots:
    void theSplit_data()
    {
        // An expected row has the form that texts() builds. Both end days count, so 20.11.2009 to
        // 30.11.2009 is 30 - 20 + 1 = 11 days, and the file name is the month without a leading
        // zero followed by the year: 12010.gdb for January 2010.
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QStringList>("rows");
        // Every month here is closed and archived: each is named after itself.
        QTest::newRow("one day") << d("15.01.2010") << d("15.01.2010")
                                 << QStringList{QStringLiteral("1.2010 Январь 2010 12010.gdb 15-15 1/31")};
        QTest::newRow("leap February") << d("10.02.2008") << d("29.02.2008")
                                       << QStringList{QStringLiteral("2.2008 Февраль 2008 22008.gdb 10-29 20/29")};
        QTest::newRow("plain February to its end")
            << d("01.02.2010") << d("28.02.2010") << QStringList{QStringLiteral("2.2010 Февраль 2010 22010.gdb 1-28 28/28")};
        QTest::newRow("over a new year") << d("20.11.2009") << d("10.02.2010")
                                         << QStringList{QStringLiteral("11.2009 Ноябрь 2009 112009.gdb 20-30 11/30"),
                                                        QStringLiteral("12.2009 Декабрь 2009 122009.gdb 1-31 31/31"),
                                                        QStringLiteral("1.2010 Январь 2010 12010.gdb 1-31 31/31"),
                                                        QStringLiteral("2.2010 Февраль 2010 22010.gdb 1-10 10/28")};
        QTest::newRow("four days over a new year")
            << d("30.12.2011") << d("02.01.2012")
            << QStringList{QStringLiteral("12.2011 Декабрь 2011 122011.gdb 30-31 2/31"),
                           QStringLiteral("1.2012 Январь 2012 12012.gdb 1-2 2/31")};
        // Twenty-four whole months, built by the same naming rule as the rows written out above,
        // so that every month name and month length is met once in each year.
        QStringList twoYears;
        for (int year : {2009, 2010})
            for (int month = 1; month <= 12; ++month) {
                const int days = QDate(year, month, 1).daysInMonth();
                // The last marker %6 stands three times and one arg call fills all three, so
                // January 2009 becomes "1.2009 Январь 2009 12009.gdb 1-31 31/31".
                twoYears << QStringLiteral("%1.%2 %3 %4 %5 1-%6 %6/%6")
                                .arg(month)
                                .arg(year)
                                .arg(MonthNameNominativeForTest(month), QString::number(year))
                                .arg(QStringLiteral("%1%2.gdb").arg(month).arg(year))
                                .arg(days);
            }
        QTest::newRow("two whole years") << d("01.01.2009") << d("31.12.2010") << twoYears;
        // A reversed span or a missing date gives an empty plan, not an error; a caller has to
        // expect a plan with no rows.
        QTest::newRow("end before start") << d("16.01.2010") << d("15.01.2010") << QStringList{};
        QTest::newRow("no start") << QDate() << d("15.01.2010") << QStringList{};
        QTest::newRow("no end") << d("15.01.2010") << QDate() << QStringList{};
    }
    void theSplit()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QStringList, rows);
        // The month of billing::Period counts from 0, so {10, 2015} is November 2015, while
        // PlanMonth and the archive question count months from 1. With all spans before that
        // period and every archive reported present, each month must name its own archive.
        const QList<PlanMonth> plan =
            CertificateMonthPlan(start, end, billing::Period{10, 2015}, [](int, int) { return true; });
        QCOMPARE(texts(plan), rows);
    }

    void theSourcesFollowTheCurrentPeriodAndTheArchives()
    {
        // February 2013 is open; November 2012 and January 2013 are archived,
        // December's archive is missing. An archive of the open month or a
        // later one is never used.
        QList<QPair<int, int>> asked;
        // February and March 2013 are in the set on purpose: the answer for them would be yes, and
        // the expected rows still send them to baza.gdb, which shows that the open period decides
        // before the archive does.
        const QSet<QPair<int, int>> archived{{11, 2012}, {1, 2013}, {2, 2013}, {3, 2013}};
        const QList<PlanMonth> plan =
            CertificateMonthPlan(d("20.11.2012"), d("05.03.2013"), billing::Period{1, 2013}, [&](int m, int y) {
                asked << qMakePair(m, y);
                return archived.contains(qMakePair(m, y));
            });
        // Only the source falls back for December 2012: it takes the open period's name and
        // baza.gdb, but keeps its own month number and its own 31 days.
        QCOMPARE(texts(plan), (QStringList{QStringLiteral("11.2012 Ноябрь 2012 112012.gdb 20-30 11/30"),
                                           QStringLiteral("12.2012 Февраль 2013 baza.gdb 1-31 31/31"),
                                           QStringLiteral("1.2013 Январь 2013 12013.gdb 1-31 31/31"),
                                           QStringLiteral("2.2013 Февраль 2013 baza.gdb 1-28 28/28"),
                                           QStringLiteral("3.2013 Февраль 2013 baza.gdb 1-5 5/31")}));
        // A span after the current period: every month in the main database.
        const QList<PlanMonth> later =
            CertificateMonthPlan(d("15.12.2013"), d("10.01.2014"), billing::Period{1, 2013}, [](int, int) { return true; });
        // The archive question answers yes for every month here, so only the comparison with the
        // open period can lead to baza.gdb.
        QCOMPARE(texts(later), (QStringList{QStringLiteral("12.2013 Февраль 2013 baza.gdb 15-31 17/31"),
                                            QStringLiteral("1.2014 Февраль 2013 baza.gdb 1-10 10/31")}));
    }

    void aRowToCalculateMustHoldRealDays_data()
    {
        QTest::addColumn<PlanRow>("row");
        QTest::addColumn<bool>("refused");
        // Builds a row that is to be calculated and whose file was found unless told otherwise,
        // since only such rows are checked. Days and month length are given by hand so that a case
        // can make them disagree with the dates.
        auto row = [](int year, int month, int first, int last, int days, int monthDays, int calculate = 1, int found = 1) {
            PlanRow r;
            r.year = year;
            r.month = month;
            r.firstDay = first;
            r.lastDay = last;
            r.days = days;
            r.monthDays = monthDays;
            r.calculate = calculate;
            r.fileFound = found;
            return r;
        };
        // 15 to 20 with both ends counted is 20 - 15 + 1 = 6 days.
        QTest::newRow("sound") << row(2010, 1, 15, 20, 6, 31) << false;
        QTest::newRow("leap February") << row(2008, 2, 1, 29, 29, 29) << false;
        QTest::newRow("one day") << row(2010, 12, 31, 31, 1, 31) << false;
        QTest::newRow("month length 0") << row(2010, 1, 1, 31, 31, 0) << true;
        // The month length is compared with the real calendar: February 2010 has 28 days, so 29 is
        // refused although the days themselves are right.
        QTest::newRow("wrong month length") << row(2010, 2, 1, 28, 28, 29) << true;
        QTest::newRow("month 0") << row(2010, 0, 1, 30, 30, 30) << true;
        QTest::newRow("month 13") << row(2010, 13, 1, 30, 30, 30) << true;
        // The count agrees with the dates here, 10 - 0 + 1 = 11, so nothing but the first day 0
        // can cause the refusal.
        QTest::newRow("first day 0") << row(2010, 1, 0, 10, 11, 31) << true;
        // Again the count follows the formula, 10 - 20 + 1 = -9, which leaves the order of the two
        // days as the only thing wrong.
        QTest::newRow("first after last") << row(2010, 1, 20, 10, -9, 31) << true;
        // 31 days are counted correctly from 1 to 31, but April ends on the 30th.
        QTest::newRow("last after the month") << row(2010, 4, 1, 31, 31, 30) << true;
        QTest::newRow("days not counted") << row(2010, 1, 1, 10, 5, 31) << true;
        // Rows passed over are not checked.
        QTest::newRow("not calculated") << row(2010, 1, 1, 31, 31, 0, 0) << false;
        QTest::newRow("never chosen") << row(2010, 1, 1, 31, 31, 0, -1, -1) << false;
        QTest::newRow("file not found") << row(2010, 1, 1, 31, 31, 0, 1, 0) << false;
    }
    void aRowToCalculateMustHoldRealDays()
    {
        QFETCH(PlanRow, row);
        QFETCH(bool, refused);
        // An empty text means the row is accepted; QString compares null and empty as equal, so
        // either will do.
        QCOMPARE(planRowRefusal(row), refused ? QStringLiteral("Неверно указаны дни перерасчета") : QString());
    }

    // Runs after every test and every data row, also after those that did not open the fixture.
    void cleanup() { f.close(); }

    void aPlanIsReplacedWholeOrNotAtAll()
    {
        QVERIFY(f.open());
        const int acc = f.account();
        const int cert = f.certificate(acc);
        const int other = f.certificate(acc);
        // With no archive found, all four months from November 2009 to February 2010 point to
        // baza.gdb under the open period's name.
        const QList<PlanMonth> first =
            CertificateMonthPlan(d("20.11.2009"), d("10.02.2010"), billing::Period{10, 2015}, [](int, int) { return false; });
        // The other certificate of the same account gets its plan first, so a delete by account
        // instead of by certificate would show in the count at the end.
        writePlan(app().IBDatabase1, {other, acc, 0}, first, QStringLiteral("/data/"));
        writePlan(app().IBDatabase1, {cert, acc, 1}, first, QStringLiteral("/data/"));
        const QStringList before = storedPlan(cert);
        QCOMPARE(before.size(), 4);
        // The third value of the owner, 1 here, is stored in the last column; the write further
        // down passes 0 and its rows end in 0.
        QCOMPARE(before.first(), QStringLiteral("%1|2009|11|20|30|11|30|Ноябрь 2015|baza.gdb|/data/|1|1|1").arg(acc));

        // A failure at the third insert leaves the previous plan whole.
        const QList<PlanMonth> second =
            CertificateMonthPlan(d("01.03.2015"), d("10.06.2015"), billing::Period{10, 2015}, [](int, int) { return false; });
        // The callback receives the number of the insert counted from 0, so 2 is the third. Its
        // exception must come out of writePlan to the caller, with the delete and the first two
        // inserts undone.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, writePlan(app().IBDatabase1, {cert, acc, 0}, second,
                                                               QStringLiteral("/data/"), [](int i) {
                                                                   if (i == 2)
                                                                       throw std::runtime_error("injected");
                                                               }));
        QCOMPARE(storedPlan(cert), before);

        // A whole write replaces every row of the certificate, a row added by
        // hand too, and leaves the other certificate's plan.
        testsupport::run(QStringLiteral("insert into T_SPRAVKI_RASHET (SPRAVKI_RASHET_NOMLS_ID, SPRAVKI_RASHET_SPRAVKI_ID, "
                                        "SPRAVKI_RASHET_YEAR_A, SPRAVKI_RASHET_MONTH_A) values (?, ?, 2001, 1)"),
                         {acc, cert});
        writePlan(app().IBDatabase1, {cert, acc, 0}, second, QStringLiteral("/data/"));
        const QStringList after = storedPlan(cert);
        // Four rows and not nine: the four of the old plan and the one added by hand are gone.
        QCOMPARE(after.size(), 4);
        QCOMPARE(after.last(), QStringLiteral("%1|2015|6|1|10|10|30|Ноябрь 2015|baza.gdb|/data/|1|1|0").arg(acc));
        QCOMPARE(storedPlan(other).size(), 4);

        // Read back in calendar order with what the recalculation needs.
        const QList<PlanRow> rows = readPlan(app().IBDatabase1, cert);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.first().month, 3);
        QCOMPARE(rows.first().days, 31);
        QVERIFY(rows.first().toCalculate());
        // What writePlan stores must pass the check made before a recalculation, or a freshly
        // written plan would be refused.
        for (const PlanRow &r : rows)
            QVERIFY(planRowRefusal(r).isEmpty());
    }

    void aKilledWriteLeavesThePreviousPlan_data()
    {
        // The number is the insert before which the child dies. Its plan has four months, March to
        // June 2015, so 3 is the last one and 0 comes before any new row.
        QTest::addColumn<int>("insert");
        QTest::newRow("after the delete") << 0;
        QTest::newRow("half-way") << 2;
        QTest::newRow("at the last insert") << 3;
    }
    void aKilledWriteLeavesThePreviousPlan()
    {
        QFETCH(int, insert);
        QVERIFY(f.open());
        const int acc = f.account();
        const int cert = f.certificate(acc);
        // Two rows, against the four the child writes, so a plan replaced in whole or in part
        // cannot pass for this one.
        writePlan(app().IBDatabase1, {cert, acc, 0},
                  CertificateMonthPlan(d("10.01.2015"), d("20.02.2015"), billing::Period{10, 2015},
                                       [](int, int) { return false; }),
                  QStringLiteral("/data/"));
        const QStringList before = storedPlan(cert);
        QCOMPARE(before.size(), 2);
        // The parent lets go of the database before the child opens the same file, and opens it
        // again only after the child has ended.
        app().closeConnections();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLAN_CHILD_MAIN"), f.set->mainPath());
        // The presence of this variable is what makes main() act as the child; without it the new
        // process would run the whole test again.
        env.insert(QStringLiteral("PLAN_CHILD_INSERT"), QString::number(insert));
        env.insert(QStringLiteral("PLAN_CHILD_OWNER"), QStringLiteral("%1 %2").arg(cert).arg(acc));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(testsupport::waitGuardMs));
        // Code 3 comes from the callback, while a write that ran to its end returns 0. Without
        // this check a child that failed early would leave the old plan intact and prove nothing.
        QCOMPARE(child.exitCode(), 3);
        app().IBDatabase1.open();
        QCOMPARE(storedPlan(cert), before);
    }

    void theCurrentPeriodIsTheSettingsRow()
    {
        QVERIFY(f.open());
        testsupport::run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 1, GLOBAL_SETTINGS_YEAR = 2013"));
        // The stored month counts from 0 like that of billing::Period and is taken over unchanged:
        // 1 is February.
        QCOMPARE(storedCurrentPeriod(app().IBDatabase1), (billing::Period{1, 2013}));
    }

    void aRowNamesItsSourceDatabase()
    {
        QVERIFY(f.open());
        // An empty file is enough, as only its name is looked for; the upper-case extension
        // differs from the lower-case name asked for below.
        QFile archive(QDir(app().DbFolder).filePath(QStringLiteral("12013.GDB")));
        QVERIFY(archive.open(QIODevice::WriteOnly));
        archive.close();
        // "baza.gdb" is the main database, whatever its file is called.
        QCOMPARE(planSourceDatabase(QStringLiteral("baza.gdb")), app().IBDatabase1.databaseName());
        QCOMPARE(planSourceDatabase(QStringLiteral("BAZA.GDB")), app().IBDatabase1.databaseName());
        // An archive is found whatever the case of its name.
        QCOMPARE(planSourceDatabase(QStringLiteral("12013.gdb")), QDir(app().DbFolder).filePath(QStringLiteral("12013.GDB")));
        // The month counts from 1 here: January 2013 is 12013.gdb, and this too must find the
        // upper-case file.
        QVERIFY(monthArchiveExists(1, 2013));
        QVERIFY(!monthArchiveExists(12, 2012));
    }

private:
    // Takes months 1 to 12; the list is read at month - 1 and nothing guards other values. It
    // stands outside the private slots, so Qt Test does not run it as a test.
    static QString MonthNameNominativeForTest(int month)
    {
        static const QStringList names{QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
                                       QStringLiteral("Апрель"), QStringLiteral("Май"),     QStringLiteral("Июнь"),
                                       QStringLiteral("Июль"),   QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
                                       QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};
        return names.at(month - 1);
    }
};

// A child of the kill test: a new plan of four months written over the
// parent's, dying before the named insert.
static int childMain()
{
    // The child has no fixture, so it opens the parent's database by hand from the path in the
    // environment, with the same UTF-8 setting that the Cyrillic period names need.
    AppContext &a = app();
    a.IBDatabase1.setDatabaseName(qEnvironmentVariable("PLAN_CHILD_MAIN"));
    a.IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
    a.IBDatabase1.open();
    const QStringList owner = qEnvironmentVariable("PLAN_CHILD_OWNER").split(QLatin1Char(' '));
    const int dieAt = qEnvironmentVariableIntValue("PLAN_CHILD_INSERT");
    writePlan(a.IBDatabase1, {owner.value(0).toInt(), owner.value(1).toInt(), 1},
              CertificateMonthPlan(d("10.03.2015"), d("20.06.2015"), billing::Period{10, 2015},
                                   [](int, int) { return false; }),
              QStringLiteral("/data/"), [dieAt](int i) {
                  // _Exit ends the process without running destructors or exit handlers, so no
                  // rollback in the program's own code can tidy up; the old plan has to survive
                  // through the database's transaction alone.
                  if (i == dieAt)
                      std::_Exit(3);
              });
    return 0;
}

// Written out instead of QTEST_MAIN because the same program is also the child of the kill test;
// the choice has to come before qExec, which would start the tests.
int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    if (qEnvironmentVariableIsSet("PLAN_CHILD_INSERT"))
        return childMain();
    TestCertificatePlan t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_certificateplan.moc"
