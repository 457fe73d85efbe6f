// The overpayment move: each negative opening balance gets a cancelling row,
// a manual recalculation of the same sum (document -1) and its companion, in
// one transaction; a second run books nothing; the command's question,
// messages and the rebuild of the account's amounts due.
#include "billing/manualrecalc.h"
#include "billing/manualrecalcregistry.h"
#include "billing/overpayment.h"
#include "platform/messages.h"
#include "shell/windowregistry.h"
#include "tst_manualrecalcfixture.h"

#include <stdexcept>

using namespace billing;

// Checks the move of negative opening balances into manual recalculations, first by calling
// moveOverpayments directly, then through the command and its menu item. Each test opens the
// fixture, adds accounts and opening balances, runs the move and compares the rows of three tables
// as text joined with "|". The helpers sort by row key, so expected lists follow the order of
// insertion. The original negative row stays in place, which is why several tests run the move
// again to see that it finds nothing left.
class TestOverpayment : public QObject {
    Q_OBJECT
    CorrectionsFixture f;

    // The parts are service, sum, group, the two keys around the share, and the share between
    // them; a cancelling row must repeat all but the sum's sign.
    QStringList openingBalances(int account)
    {
        return f.rows("select SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_USLUGS_ID, SALDO_IN_SALDO_IN_LS_ID, "
                      "SALDO_IN_DOLI_ID, SALDO_IN_SALDOPERRUK_ID from T_SALDO_IN where SALDO_IN_NOMLS_ID = ? "
                      "order by SALDO_IN_NPP",
                      {account});
    }
    // group|sum|basis|share|document of the account's manual recalculations.
    QStringList recalculations(int account)
    {
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral("select NACHPERRUK_USLUGS_ID, NACHPERRUK_SUMMA, NACHPERRUK_OSNOV, NACHPERRUK_DOLI_ID, "
                                "NACHPERRUK_DOC_ID from T_NACHPERRUK where NACHPERRUK_NOMLS_ID = ? order by NACHPERRUK_NPP"));
        q.setParam(0, account);
        q.open();
        QStringList out;
        for (const auto &r : q.rows())
            out << QStringList{r[0].toString(), r[1].toDecimal(2).rescaled(2).toString(2), r[2].toString(),
                               r[3].toString(), r[4].toString()}
                       .join(QLatin1Char('|'));
        // Ends the reading transaction, so that it doesn't stay open while the test goes on to run
        // the move.
        q.transaction()->commit();
        return out;
    }
    QStringList companions(int account)
    {
        // Takes only rows whose recalculation exists, so a companion with a broken link would be
        // missing from the list.
        return f.rows("select NACHFULLPER_USLUG_ID, NACHFULLPER_SUMMA, NACHFULLPER_USLUGS_ID, NACHFULLPER_DOLI_ID, "
                      "NACHFULLPER_TIPPER_ID, NACHFULLPER_SHET from T_NACHFULLPER where NACHFULLPER_NOMLS_ID = ? "
                      "and exists (select 1 from T_NACHPERRUK where NACHPERRUK_NPP = NACHFULLPER_NACHPERRUK_ID) "
                      "order by NACHFULLPER_NPP",
                      {account});
    }

private slots:
    void initTestCase() { registerCorrectionWindows(); }
    void init() { QVERIFY(f.open()); }
    void cleanup() { f.close(); }

    void anOverpaymentMovesIntoARecalculationOnce()
    {
        const int a = f.account();
        const int b = f.account();
        const QString heat = QString::number(f.heat);
        // The last three arguments are the share -1 and the keys 4 and 9, which the cancelling row
        // below has to carry over.
        f.openingBalance(a, f.heat, f.groupA, "-143.20", -1, 4, 9);
        f.openingBalance(a, f.water, f.groupW, "50.00");
        f.openingBalance(b, f.heat, f.groupA, "-1.00");
        QCOMPARE(moveOverpayments(app().IBDatabase1, a).moved, 1);
        // Heat now sums to zero, -143.20 and 143.20, while the positive water balance gets no row
        // of its own.
        QCOMPARE(openingBalances(a), (QStringList{heat + "|-143.20|10|4|-1|9", QString::number(f.water) + "|50.00|30|0|-1|-1",
                                                  heat + "|143.20|10|4|-1|9"}));
        QCOMPARE(recalculations(a), QStringList{"10|-143.20|перенос переплаты с вх .сальдо|-1|-1"});
        QCOMPARE(companions(a), QStringList{heat + "|-143.20|10|-1|3|1"});
        // Another account is not touched; a second run books nothing.
        QCOMPARE(openingBalances(b).size(), 1);
        // The -143.20 row is still there, but its cancelling row marks it as moved already.
        QCOMPARE(moveOverpayments(app().IBDatabase1, a).moved, 0);
        QCOMPARE(openingBalances(a).size(), 3);
        QCOMPARE(recalculations(a).size(), 1);
    }

    void sharesMoveEachWithItsKeyAndPairsAreOneToOne()
    {
        const int a = f.account(1);
        const int s1 = f.share(a, QStringLiteral("Иванова"), 1, 2);
        const int s2 = f.share(a, QStringLiteral("Петрова"), 1, 2);
        f.openingBalance(a, f.heat, f.groupA, "-10.00", s1);
        // Same sum and group as the row before, but another share: the two must not be merged or
        // taken for one.
        f.openingBalance(a, f.heat, f.groupA, "-10.00", s2);
        // Two equal overpayments of one share, one already cancelled.
        f.openingBalance(a, f.heat, f.groupB, "-5.00", s1);
        f.openingBalance(a, f.heat, f.groupB, "-5.00", s1);
        f.openingBalance(a, f.heat, f.groupB, "5.00", s1);
        // With -1 the move takes all accounts. It counts two rows of -10.00 and one of -5.00,
        // since the single 5.00 cancels only one of the two equal overpayments.
        QCOMPARE(moveOverpayments(app().IBDatabase1, -1).moved, 3);
        QCOMPARE(recalculations(a),
                 (QStringList{"10|-10.00|перенос переплаты с вх .сальдо|" + QString::number(s1) + "|-1",
                              "10|-10.00|перенос переплаты с вх .сальдо|" + QString::number(s2) + "|-1",
                              "20|-5.00|перенос переплаты с вх .сальдо|" + QString::number(s1) + "|-1"}));
        QCOMPARE(moveOverpayments(app().IBDatabase1, -1).moved, 0);
    }

    void aFailureInTheMiddleLeavesNoRowOfTheMove()
    {
        const int a = f.account();
        f.openingBalance(a, f.heat, f.groupA, "-3.00");
        // The callback throws during the move; the exception must reach the caller and the
        // transaction must leave nothing behind.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 moveOverpayments(app().IBDatabase1, a, {}, [] { throw std::runtime_error("injected"); }));
        QCOMPARE(openingBalances(a).size(), 1);
        QVERIFY(recalculations(a).isEmpty());
        // Counts the table directly, because companions() would hide a row left without its
        // recalculation.
        QCOMPARE(f.count("select count(*) from T_NACHFULLPER"), 0);
        // The next run moves it.
        QCOMPARE(moveOverpayments(app().IBDatabase1, a).moved, 1);
    }

    void theCommandAsksFirstAndTellsWhenDone()
    {
        const int a = f.account();
        f.openingBalance(a, f.heat, f.groupA, "-7.00");
        msg::Script script;
        script.answer(msg::Button::No);
        MoveOverpaymentToRecalc(a);
        QCOMPARE(script.texts(), QStringList{overpaymentQuestion()});
        QVERIFY(recalculations(a).isEmpty());
        // Drops the texts of the refused run, so the next comparison starts from an empty record.
        script.clear();
        script.answer(msg::Button::Yes);
        MoveOverpaymentToRecalc(a);
        QCOMPARE(script.texts(),
                 (QStringList{overpaymentQuestion(), QStringLiteral("Перенос отрицательного сальдо (переплаты) в перерасчет выполнен.")}));
        QCOMPARE(script.shown().at(1).caption, QStringLiteral("Орвета:Кверант"));
        QCOMPARE(recalculations(a).size(), 1);
        // The account's amounts due were rebuilt (its card copied into the period).
        QCOMPARE(int(f.value("select count(*) from T_LS where LS_NPP = ?", {a}, &app().IBDatabaseNach).toInt()), 1);
    }

    void anArchiveRefusesTheCommand()
    {
        const int a = f.account();
        f.openingBalance(a, f.heat, f.groupA, "-7.00");
        app().ArchiveMode = true;
        msg::Script script;
        MoveOverpaymentToRecalc(a);
        // Reset before the checks, because a failing QCOMPARE returns from the test at once and
        // would leave the mode on.
        app().ArchiveMode = false;
        // No answer was queued: the refusal replaces the question.
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
        QVERIFY(recalculations(a).isEmpty());
        QCOMPARE(openingBalances(a).size(), 1);
    }

    void theMenuItemRunsAllAccounts()
    {
        QVERIFY(windows::isRegistered(QStringLiteral("N136")));
        const int a = f.account();
        const int b = f.account();
        f.openingBalance(a, f.heat, f.groupA, "-1.00");
        f.openingBalance(b, f.water, f.groupW, "-2.00");
        msg::Script script;
        script.answer(msg::Button::Yes);
        QVERIFY(windows::open(QStringLiteral("N136")));
        // One question covers both accounts. The closing reminder to recalculate appears here but
        // not in the run for a single account, which rebuilds that account's amounts itself.
        QCOMPARE(script.texts(), (QStringList{overpaymentQuestion(),
                                              QStringLiteral("Перенос отрицательного сальдо (переплаты) в перерасчет выполнен."),
                                              QStringLiteral("Необходимо выполнить перерасчет начислений.")}));
        QCOMPARE(recalculations(a).size(), 1);
        QCOMPARE(recalculations(b).size(), 1);
    }
};

QTEST_MAIN(TestOverpayment)
#include "tst_overpayment.moc"
