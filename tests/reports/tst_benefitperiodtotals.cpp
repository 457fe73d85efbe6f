// The benefit snapshot by period and "Начислено-оплачено по льготам": one
// row per benefit and period however often it runs, kopecks kept, the
// previous snapshot whole after a failure, other periods untouched, the
// snapshot taken even when the dialog is cancelled, and the statement.
#include "statementfixture.h"

#include "platform/messages.h"
#include "platform/reportprepared.h"
#include "reports/benefitperiodtotals.h"
#include "reports/statementframe.h"
#include "selections/reportdialogs.h"

#include <QApplication>
#include <QComboBox>

using namespace fixture;

namespace {

// Returns the key the database generates for the row, so tests never assume a fixed LG_NPP.
// LG_ELEKTROEN is 3 for each benefit, which the copied book later shows as 3.0000.
int addBenefit(const QString &name, int cityCode)
{
    return int(scalar(QStringLiteral("insert into S_LG (LG_NAZVLG, LG_KODLG_GCGS, LG_ELEKTROEN) values (?, ?, 3) "
                                     "returning LG_NPP"),
                      {name, cityCode}));
}

// Each call inserts one more row, so two calls for one benefit give the snapshot two losses to add
// up.
void addLoss(int benefit, const Decimal &sum)
{
    run(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_LG_ID, LGPOTERIFULL_SUMMA) values (?, ?)"),
        {benefit, sum});
}

// Sorting by year, month and name makes the list comparable as a whole: months count from zero, so
// January (0) comes before February (1).
QStringList chargeRows()
{
    return chargeRowsOf(QStringLiteral("select LGNACHPERIOD_SETTINGS_NAME, LGNACHPERIOD_LG_NAME, LGNACHPERIOD_NACH "
                                       "from T_LGNACHPERIOD order by LGNACHPERIOD_SETTINGS_YEAR, "
                                       "LGNACHPERIOD_SETTINGS_MONTH, LGNACHPERIOD_LG_NAME"));
}

} // namespace

// QTest runs the private slots as tests, with init before and cleanup after each one. The two keys
// are therefore assigned anew for every test, and no test relies on rows left by another.
class TestBenefitPeriodTotals : public QObject, public StatementBase {
    Q_OBJECT
    int lgA = 0, lgB = 0;

private slots:
    void init()
    {
        startStatements();
        // Month 1 with year 2016 is the current period and appears in the snapshot as "Февраль
        // 2016".
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 1, GLOBAL_SETTINGS_YEAR = 2016"));
        lgA = addBenefit(QStringLiteral("Ветеран труда"), 11);
        lgB = addBenefit(QStringLiteral("Инвалид"), 22);
        // The benefits differ on purpose: lgA has two losses (100.00 + 23.45 = 123.45) and no
        // payment, lgB has a payment and no loss. A snapshot thus yields two benefits, one charge
        // and one payment.
        addLoss(lgA, dec("100.00"));
        addLoss(lgA, dec("23.45"));
        // The payment is for month 0, January, while the current period is February, so mixing up
        // the two periods would show in the copied row.
        run(QStringLiteral("insert into T_OPLLG (OPLLG_LG_ID, OPLLG_OPLAT, OPLLG_MONTH, OPLLG_YEAR, OPLLG_PLATNOMER, "
                           "OPLLG_PLATDATE, OPLLG_PLATKEM) values (?, 50.10, 0, 2016, '17', '2016-02-05', 'УСЗН')"),
            {lgB});
    }
    void cleanup() { stopStatements(); }

    // Two snapshots in one period leave single rows; 123,45 stays 123,45;
    // the copy of the book and the payment row carry every field.
    void aSecondSnapshotReplacesTheFirst()
    {
        // A January row already in the charges database stands for an earlier period; its 7 must
        // survive both February snapshots.
        run(QStringLiteral("insert into T_LGNACHPERIOD (LGNACHPERIOD_SETTINGS_NAME, LGNACHPERIOD_SETTINGS_MONTH, "
                           "LGNACHPERIOD_SETTINGS_YEAR, LGNACHPERIOD_LG_NPP, LGNACHPERIOD_LG_NAME, LGNACHPERIOD_NACH) "
                           "values ('Январь 2016', 0, 2016, ?, 'Ветеран труда', 7)"),
            {lgA}, &chargesDb());
        // Both passes must report the same counts, so the second one replaces the February rows
        // and does not add to them.
        for (int i = 0; i < 2; ++i) {
            const reports::BenefitSnapshotOutcome out = reports::RefreshBenefitPeriodTotals(mainDb(), chargesDb());
            QCOMPARE(out.benefits, 2);
            QCOMPARE(out.charges, 1);
            QCOMPARE(out.payments, 1);
        }
        QCOMPARE(chargeRows(), (QStringList{QStringLiteral("Январь 2016|Ветеран труда|7.00"),
                                            QStringLiteral("Февраль 2016|Ветеран труда|123.45")}));
        QCOMPARE(scalar(QStringLiteral("select count(*) from S_LG"), {}, &chargesDb()), qint64(2));
        // The copy gets the source key in LG_LG_NPP, hence the comparison with lgB.
        QCOMPARE(text(QStringLiteral("select LG_LG_NPP || '|' || LG_KODLG_GCGS || '|' || LG_ELEKTROEN from S_LG "
                                     "where LG_NAZVLG = 'Инвалид'"),
                      {}, &chargesDb()),
                 QStringLiteral("%1|22|3.0000").arg(lgB));
        // Here the benefit is identified by its city code, 22, and not by lgB.
        QCOMPARE(text(QStringLiteral("select LGOPLATPERIOD_SETTINGS_NAME || '|' || LGOPLATPERIOD_LG_ID_GCJS || '|' || "
                                     "LGOPLATPERIOD_OPLAT || '|' || LGOPLATPERIOD_SETTINGS_MONTH_ZA || '|' || "
                                     "LGOPLATPERIOD_SETTINGS_YEAR_ZA || '|' || LGOPLATPERIOD_PLATNOMER || '|' || "
                                     "LGOPLATPERIOD_PLATDATE || '|' || LGOPLATPERIOD_PLATKEM from T_LGOPLATPERIOD"),
                      {}, &chargesDb()),
                 QStringLiteral("Февраль 2016|22|50.10|0|2016|17|2016-02-05|УСЗН"));
    }

    // A failure in the middle of the copy keeps the previous snapshot whole.
    void aFailureKeepsThePreviousSnapshot()
    {
        reports::RefreshBenefitPeriodTotals(mainDb(), chargesDb());
        addLoss(lgB, dec("1.00"));
        // With this deletion and the new loss, a completed refresh would change both the book and
        // the charges, so a partly kept copy can't pass for the old snapshot.
        run(QStringLiteral("delete from S_LG where LG_NPP = ?"), {lgA}); // the book changes too
        // The callback throws when its running count equals cut, which stops the copy at three
        // different points. Each round starts from what the previous failure left behind.
        for (int cut : {0, 1, 2}) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                     reports::RefreshBenefitPeriodTotals(mainDb(), chargesDb(), [cut](int written) {
                                         if (written == cut)
                                             throw std::runtime_error("cut");
                                     }));
            QCOMPARE(chargeRows(), QStringList{QStringLiteral("Февраль 2016|Ветеран труда|123.45")});
            QCOMPARE(scalar(QStringLiteral("select count(*) from S_LG"), {}, &chargesDb()), qint64(2));
        }
    }

    // The command takes the snapshot before its dialog, keeps it when the
    // dialog is cancelled, and reports the range through SVOD_NACHOPLLG.
    void theCommandSnapshotsThenReports()
    {
        // These rows are the periods the dialog offers; answerPeriods picks from them by index.
        run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values ('Январь 2016', 0, 2016)"),
            {}, &chargesDb());
        run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values ('Февраль 2016', 1, 2016)"),
            {}, &chargesDb());
        QVERIFY(windows::isRegistered(QStringLiteral("NNACHLG")));
        const reports::StatementCommand &c = *reports::findStatement(QStringLiteral("NNACHLG"));
        // The answer has to be set before prepareStatement, which opens the dialog; -1, -1 cancels
        // it.
        answerPeriods(-1, -1);
        QVERIFY(!reports::prepareStatement(c));
        // Nothing in this test calls the refresh directly, so this row can only come from the
        // cancelled command.
        QCOMPARE(chargeRows().size(), 1);

        // Indexes 0 and 1 select January to February, the range expected in the period variable
        // below.
        answerPeriods(0, 1);
        auto prepared = reports::prepareStatement(c);
        QVERIFY2(prepared, qPrintable(messages->texts().join(QLatin1Char('|'))));
        const QStringList texts = prepared->texts();
        // The report prints a decimal comma, whereas the database text uses a point.
        QVERIFY2(texts.contains(QStringLiteral("123,45")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(texts.contains(QStringLiteral("50,10")));
        QVERIFY(texts.contains(QStringLiteral("Инвалид")));
        QCOMPARE(app().reportVars.value(QStringLiteral("period")).toString(),
                 QStringLiteral("с Январь 2016 по Февраль 2016"));
        // The command has now run twice in February, and there is still a single charge row.
        QCOMPARE(chargeRows().size(), 1);
    }
};

int main(int argc, char **argv)
{
    // The dialogs are widgets, so the application object must exist before any test runs.
    QApplication a(argc, argv);
    TestBenefitPeriodTotals t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_benefitperiodtotals.moc"
