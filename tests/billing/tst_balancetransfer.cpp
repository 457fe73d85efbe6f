// The balance transfer between service groups: the pairing of amounts-due
// rows, the booked pairs (two manual recalculations with their companions,
// carrying the service's key), one transaction per move, the slices of shares
// and of the account, nothing more after the account is calculated, the
// document's delete cascade and the by-house command.
#include "billing/accountcalculation.h"
#include "billing/balancetransfer.h"
#include "billing/balancetransferwindows.h"
#include "billing/manualrecalcregistry.h"
#include "billing/manualrecalcwindows.h"
#include "ledgerfixtures.h"
#include "platform/messages.h"
#include "shell/windowregistry.h"
#include "tst_manualrecalcfixture.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <stdexcept>

using namespace billing;

namespace {

// Dereferences the parse result without checking it, so the text must be a well-formed decimal
// literal.
Decimal dec(const QString &t) { return *Decimal::parse(t); }

// "service:saldo:net" per row -> rows for the pairing.
QList<DueBalance> dueRows(const QStringList &lines)
{
    // Row n, counted from 1, gets koplateNpp n and group n*10, while the expected moves name rows
    // by list index from 0. The service key is the code plus 1000, so the two differ in the test
    // rows just as they do in the database.
    QList<DueBalance> out;
    int n = 0;
    for (const QString &s : lines) {
        const QStringList p = s.split(QLatin1Char(':'));
        DueBalance b;
        b.koplateNpp = ++n;
        b.serviceCode = p[0].toInt();
        b.serviceKey = p[0].toInt() + 1000;
        b.group = n * 10;
        b.saldoIn = dec(p[1]);
        b.netCharge = dec(p[2]);
        out << b;
    }
    return out;
}

} // namespace

// The database cases share the fixture f and follow one path: put amounts due in place, let
// BalanceReallocation book, then read T_NACHPERRUK and T_NACHFULLPER back as joined strings. The
// expected strings write groupA as 10 and groupB as 20, so the fixture must keep those numbers.
class TestBalanceTransfer : public QObject {
    Q_OBJECT
    CorrectionsFixture f;

    // One amounts-due row of the current period in the charges database.
    void due(int account, int group, const char *saldo, const char *charge, int share = 0, int service = 0)
    {
        // Service 0 stands for the heating service, and any key other than heating's gets the
        // water code. A third service would need its own code here.
        const int key = service ? service : f.heat;
        const int code = key == f.heat ? f.heatCode : f.waterCode;
        // Every charge column except KOPLATE_NACHFULL is set to zero, so the charge passed in is
        // the row's whole net charge. The row is keyed to the fixture's month and year and goes to
        // the charges database, while the recalculations are read from the main one.
        f.exec("insert into T_KOPLATE (KOPLATE_NPP, KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
               " KOPLATE_USLUG_NPP, KOPLATE_USLUG_ID, KOPLATE_USLUGS_ID, KOPLATE_SALDO_IN, KOPLATE_NACHFULL, "
               " KOPLATE_NACHFULLPER, KOPLATE_LGPOTERIFULL, KOPLATE_LGPOTERIFULLPER, KOPLATE_SUBSID_NACH, KOPLATE_SUBSIDPER, "
               " KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID) "
               "values ((select coalesce(max(KOPLATE_NPP), 0) + 1 from T_KOPLATE), ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, ?, 0, 0)",
               {account, f.month0, f.year, key, code, group, QString::fromLatin1(saldo), QString::fromLatin1(charge), share},
               &app().IBDatabaseNach);
    }
    // The account's manual recalculations: group|sum|basis|share|document.
    QStringList moves(int account)
    {
        // Ordered by key, so the list shows the order of booking: the minus on the source group
        // first, then the plus on the target. The tests compare whole lists and depend on this.
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral("select NACHPERRUK_USLUGS_ID, NACHPERRUK_SUMMA, NACHPERRUK_OSNOV, NACHPERRUK_DOLI_ID, "
                                "NACHPERRUK_DOC_ID from T_NACHPERRUK where NACHPERRUK_NOMLS_ID = ? order by NACHPERRUK_NPP"));
        q.setParam(0, account);
        q.open();
        QStringList out;
        // Sums are brought to two decimals so that they compare as text, for example 11.00 and not
        // 11.
        for (const auto &r : q.rows())
            out << QStringList{r[0].toString(), r[1].toDecimal(2).rescaled(2).toString(2), r[2].toString(),
                               r[3].toString(), r[4].toString()}
                       .join(QLatin1Char('|'));
        q.transaction()->commit();
        return out;
    }
    // Uses a fresh object for every call, so nothing set on one BalanceReallocation, such as the
    // midway hook, carries over to the next booking.
    static bool ReallocateBalance(int account, int share, int certificate, int rate, int document)
    {
        BalanceReallocation r;
        return r.ReallocateBalance(account, share, certificate, rate, document);
    }
    QStringList companions(int account)
    {
        // NACHFULLPER_USLUG_ID is listed next to the group because the service's key belongs
        // there, and the service's code would look just as plausible.
        return f.rows("select NACHFULLPER_USLUGS_ID, NACHFULLPER_USLUG_ID, NACHFULLPER_SUMMA, NACHFULLPER_DOLI_ID, "
                      "NACHFULLPER_TIPPER_ID from T_NACHFULLPER where NACHFULLPER_NOMLS_ID = ? order by NACHFULLPER_NPP",
                      {account});
    }
    // The account's calculation over ledger lines that take in what the main
    // database holds now: the period's charges per group (as the engine would
    // compute them), the recalculations and the opening balances.
    void calculate(int account, const QMap<int, QString> &charges)
    {
        // The ledger lines are rebuilt on every call. Old lines are deleted first, otherwise a
        // second calculation would count the charges and opening balances twice.
        fb::Database &main = app().IBDatabase1;
        f.exec("delete from FX_NACH_OPLAT_USL_ONELS");
        int order = 0;
        for (int group : {f.groupA, f.groupB}) {
            // Sums the companions booked so far, so a move made since the last calculation enters
            // the next one. After 87.35 is moved from group 20 to group 10, this gives -87.35 for
            // group 20 and 87.35 for group 10.
            const Decimal recalc = f.value("select coalesce(sum(NACHFULLPER_SUMMA), 0) from T_NACHFULLPER "
                                           "where NACHFULLPER_NOMLS_ID = ? and NACHFULLPER_USLUGS_ID = ?",
                                           {account, group}).toDecimal(2);
            const Decimal saldo = f.value("select coalesce(sum(SALDO_IN_SUMMA), 0) from T_SALDO_IN "
                                          "where SALDO_IN_NOMLS_ID = ? and SALDO_IN_USLUGS_ID = ?",
                                          {account, group}).toDecimal(2);
            // A group missing from charges gets a charge of 0 but still gets its line, since its
            // opening balance alone can make it the source of a move.
            testsupport::addLedgerRow(main, QStringLiteral("NACH_OPLAT_USL_ONELS"), account, ++order,
                                      {{"USLUG_NPP", f.heat},
                                       {"USLUG_ID", f.heatCode},
                                       {"USLUG_NAME", QStringLiteral("Отопление")},
                                       {"USLUGS_ID", group},
                                       {"SUMMA_NACHFULL_SUMMA", dec(charges.value(group, QStringLiteral("0")))},
                                       {"SUMMA_NACHFULLPER_SUMMA", recalc},
                                       {"SUM_SALDO_IN_SUMMA", saldo}});
        }
        QStringList memo;
        const auto r = CalculateAccount(main, app().IBDatabaseNach, account, f.house,
                                        {f.month0, f.year, app().CurrentPeriodName}, memo);
        QVERIFY2(r.calculated, qPrintable(r.error));
    }

private slots:
    // Registers the correction windows once, before any case asks for one by its name through
    // windows::instanceAs.
    void initTestCase() { registerCorrectionWindows(); }
    // Qt Test runs init and cleanup around each test function and each data row, so rows booked by
    // one case are not left to the next through an open fixture.
    void init() { QVERIFY(f.open()); }
    void cleanup() { f.close(); }

    void pairing_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("expected"); // "from>to:amount", rows counted from 0
        // Row 1 has a balance and no net charge, so it is a source. Row 0 is charged and has no
        // balance, so it receives the 120.50.
        QTest::newRow("charged and not charged") << QStringList{"1:0:100", "1:120.50:0"} << QStringList{"1>0:120.50"};
        // Row 1 has a balance of 10 and a net charge of -10, which come to 0, so it can receive
        // the 30 although its balance is not zero.
        QTest::newRow("balance and net charge come to 0: a target")
            << QStringList{"1:30:0", "1:10:-10"} << QStringList{"0>1:30"};
        // One target may take several balances, and a negative one moves with its sign: -7.25 is
        // booked as -7.25 and not turned into a move the other way.
        QTest::newRow("two balances into the charged row")
            << QStringList{"1:5:0", "1:0:40", "1:-7.25:0"} << QStringList{"0>1:5", "2>1:-7.25"};
        // Both rows have a net charge, so neither is a source, whatever their balances.
        QTest::newRow("all charged") << QStringList{"1:10:5", "1:20:8"} << QStringList{};
        // Both rows are sources, but 10+0 and 20+0 are not zero, so neither can receive and both
        // balances stay where they are.
        QTest::newRow("a row with a balance is never a target") << QStringList{"1:10:0", "1:20:0"} << QStringList{};
        QTest::newRow("another service is no target") << QStringList{"1:10:0", "2:0:50"} << QStringList{};
        // The amount is not rounded to kopecks before it is tested against zero. The target here
        // has neither a balance nor a charge, which is enough to receive.
        QTest::newRow("exact: a hundredth of a kopeck is a balance")
            << QStringList{"1:0.0001:0", "1:0:0"} << QStringList{"0>1:0.0001"};
        // Rows 0 and 2 both qualify. The lower index wins, even though row 2 is just as near to
        // the source.
        QTest::newRow("the first target in row order")
            << QStringList{"1:0:9", "1:3:0", "1:0:4"} << QStringList{"1>0:3"};
    }
    void pairing()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, expected);
        QStringList got;
        // from and to are positions in the list handed to pairBalances, not row keys or groups.
        for (const BalanceMove &m : pairBalances(dueRows(rows)))
            got << QStringLiteral("%1>%2:%3").arg(m.from).arg(m.to).arg(m.amount.toString());
        QCOMPARE(got, expected);
    }

    void aMoveBooksMinusAndPlusWithTheServicesKey()
    {
        const int a = f.account();
        due(a, f.groupA, "0", "250.00");
        due(a, f.groupB, "87.35", "0");
        due(a, f.groupW, "15.00", "0", 0, f.water); // alone in its service: stays
        // The three -1 arguments ask for no particular share, certificate or rate. The rows
        // entered with share 0 are the ones that move, and the booked rows carry -1 as their
        // share.
        QVERIFY(ReallocateBalance(a, -1, -1, -1, 5));
        const QString heat = QString::number(f.heat);
        QCOMPARE(moves(a), (QStringList{"20|-87.35|авт. пер.|-1|5", "10|87.35|авт. пер.|-1|5"}));
        // The service key USLUG_NPP, not the service's code 501.
        QCOMPARE(companions(a), (QStringList{"20|" + heat + "|-87.35|-1|3", "10|" + heat + "|87.35|-1|3"}));
    }

    void eachMoveIsOneTransaction()
    {
        const int a = f.account();
        due(a, f.groupA, "0", "10");
        due(a, f.groupB, "4.00", "0");
        BalanceReallocation r;
        // The hook throws in the middle of a move. The exception has to reach the caller, and
        // neither the recalculations nor their companions may keep a row, since half a pair would
        // change the account's total.
        r.midway = [] { throw std::runtime_error("injected"); };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, r.ReallocateBalance(a, -1, -1, -1, 1));
        QVERIFY(moves(a).isEmpty());
        QVERIFY(companions(a).isEmpty());
    }

    void sharesAndTheAccountAreSlicesOfTheirOwn()
    {
        const int a = f.account(1);
        // Only the first share has both a balance and a charged row. The second has a charge
        // alone, and the rows with share 0 form the account's own slice with 22.00 to move.
        const int s1 = f.share(a, QStringLiteral("Иванова"), 1, 2);
        const int s2 = f.share(a, QStringLiteral("Петрова"), 1, 2);
        due(a, f.groupA, "0", "30", s1);
        due(a, f.groupB, "11.00", "0", s1);
        due(a, f.groupA, "0", "30", s2);
        due(a, f.groupA, "0", "60", 0);
        due(a, f.groupB, "22.00", "0", 0);
        BalanceReallocation r;
        // Goes through the shares only: 11.00 is booked within the first share, and the account's
        // 22.00 waits for the separate call below.
        QVERIFY(r.ReallocateBalanceByShares(a, 3));
        const QString one = QString::number(s1);
        QCOMPARE(moves(a), (QStringList{"20|-11.00|авт. пер.|" + one + "|3", "10|11.00|авт. пер.|" + one + "|3"}));
        QVERIFY(r.ReallocateBalance(a, -1, -1, -1, 3));
        QCOMPARE(moves(a).mid(2), (QStringList{"20|-22.00|авт. пер.|-1|3", "10|22.00|авт. пер.|-1|3"}));
        // With nothing to move in the slice, the call returns false.
        QVERIFY(!r.ReallocateBalance(a, s2, -1, -1, 3));
    }

    // The card books on every save; once the account is calculated, saving
    // again books nothing more.
    void afterTheCalculationASecondSaveBooksNothing()
    {
        // The ledger fixture tables must exist before calculate() runs, because it starts by
        // deleting from one of them.
        testsupport::installLedgerFixtures(app().IBDatabase1, {QStringLiteral("NACH_OPLAT_USL_ONELS")});
        const int a = f.account();
        const QMap<int, QString> charges{{f.groupA, QStringLiteral("100.00")}};
        f.openingBalance(a, f.heat, f.groupB, "87.35");
        calculate(a, charges);
        auto *ed = windows::instanceAs<TransferDocumentEditor>(QStringLiteral("A_T_PERERBRSALDO_E"));
        // The key -1 opens the editor on a new document, and ParentKey ties it to the account.
        // These fields are set before show().
        ed->EditNpp = -1;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Переброска сальдо");
        ed->ParentKey = a;
        ed->show();
        QVERIFY(QTest::qWaitForWindowExposed(ed));
        ed->findChild<QLineEdit *>(QStringLiteral("PERERBRSALDO_OSNOV"))->setText(QStringLiteral("перенос"));
        QVERIFY(ed->save());
        // The first save gives the document its key, and the booked rows must carry the same key.
        const int doc = ed->keyEdit->value();
        QVERIFY(doc > 0);
        QCOMPARE(f.rows("select PERERBRSALDO_NUMLS_ID, PERERBRSALDO_OSNOV from T_PERERBRSALDO"),
                 QStringList{QString::number(a) + "|перенос"});
        QCOMPARE(moves(a), (QStringList{"20|-87.35|авт. пер.|-1|" + QString::number(doc),
                                        "10|87.35|авт. пер.|-1|" + QString::number(doc)}));
        // Group 20 now has an opening balance of 87.35 and a recalculation of -87.35, which come
        // to 0, so the second save finds no balance to move and the counts stay at two.
        calculate(a, charges);
        QVERIFY(ed->save());
        QCOMPARE(moves(a).size(), 2);
        QCOMPARE(companions(a).size(), 2);
        // The page of generated recalculations shows the document's rows.
        QTabWidget *pages = ed->pages;
        pages->setCurrentWidget(ed->movesPage);
        QCOMPARE(ed->movesList->rowCount(), 2);
        ed->CloseWithoutAsking = true;
        ed->close();
    }

    void deletingADocumentTakesItsRecalculationsAndCompanions()
    {
        const int a = f.account();
        due(a, f.groupA, "0", "10");
        due(a, f.groupB, "4.00", "0");
        const int doc = saveTransferDocument(app().IBDatabase1, -1, a, QStringLiteral("первый"));
        const int other = saveTransferDocument(app().IBDatabase1, -1, a, QStringLiteral("второй"));
        // No calculation runs between the two calls, so both documents book the same 4.00 from
        // unchanged amounts due. That gives four companions, of which deleting one document must
        // leave two.
        QVERIFY(ReallocateBalance(a, -1, -1, -1, doc));
        QVERIFY(ReallocateBalance(a, -1, -1, -1, other));
        auto *list = windows::instanceAs<TransferDocumentList>(QStringLiteral("A_T_PERERBRSALDO"));
        QWidget panel;
        list->dock(&panel, a);
        QCOMPARE(list->rowCount(), 2);
        list->setCurrentRow(0);
        QCOMPARE(list->currentKey(), doc);
        // The script has to be in place before deleteRow(), which asks for confirmation and takes
        // the queued Yes as its answer.
        msg::Script script;
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Удалить текущую запись?")});
        QCOMPARE(f.count("select count(*) from T_PERERBRSALDO"), 1);
        QCOMPARE(f.rows("select distinct NACHPERRUK_DOC_ID from T_NACHPERRUK"), QStringList{QString::number(other)});
        QCOMPARE(companions(a).size(), 2);
        // Looks for companions whose recalculation is gone: a delete that stopped at T_NACHPERRUK
        // would leave them behind and they would still count in the account's sums.
        QCOMPARE(f.count("select count(*) from T_NACHFULLPER where not exists (select 1 from T_NACHPERRUK "
                         "where NACHPERRUK_NPP = NACHFULLPER_NACHPERRUK_ID)"),
                 0);
    }

    void theHouseCommandBooksOpenAccountsUnderTheirFirstDocument()
    {
        const int open = f.account();
        const int closed = f.account();
        f.exec("update T_LS set LS_ZAS = 1 where LS_NPP = ?", {closed});
        // Both accounts get the same balance to move, so only the LS_ZAS mark can explain why one
        // is booked and the other is not.
        for (int acc : {open, closed}) {
            due(acc, f.groupA, "0", "10");
            due(acc, f.groupB, "6.00", "0");
        }
        const int doc = saveTransferDocument(app().IBDatabase1, -1, open, QStringLiteral("документ"));
        // In archive mode the command must return an empty list and book nothing, although the
        // open account has 6.00 waiting.
        app().ArchiveMode = true;
        QVERIFY(reallocateHouse(f.house).isEmpty());
        QVERIFY(moves(open).isEmpty());
        app().ArchiveMode = false;
        // Returns the accounts that were booked. The rows carry the document saved above for the
        // open account.
        QCOMPARE(reallocateHouse(f.house), QList<int>{open});
        QCOMPARE(moves(open), (QStringList{"20|-6.00|авт. пер.|-1|" + QString::number(doc),
                                           "10|6.00|авт. пер.|-1|" + QString::number(doc)}));
        QVERIFY(moves(closed).isEmpty());
        // The skipped account gets no document either; 0 means it has none.
        QCOMPARE(firstTransferDocument(app().IBDatabase1, closed), 0);
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its generated moc code has to be included
// at the end, after the class.
QTEST_MAIN(TestBalanceTransfer)
#include "tst_balancetransfer.moc"
