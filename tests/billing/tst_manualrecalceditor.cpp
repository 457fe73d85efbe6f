// The corrections from the account editor: its buttons enable themselves once
// the lists and commands are registered, dock the manual lists with the open
// account's rows, and run the balance transfer and the overpayment move for
// the open account.
#include "accounts/accounteditor.h"
#include "accounts/accountlist.h"
#include "accounts/accountstore.h"
#include "accounts/editorpages.h"
#include "billing/balancetransfer.h"
#include "billing/manualrecalc.h"
#include "billing/manualrecalcregistry.h"
#include "billing/manualrecalcwindows.h"
#include "billing/overpayment.h"
#include "platform/messages.h"
#include "refbooks/booklist.h"
#include "shell/windowregistry.h"
#include "tst_manualrecalcfixture.h"

#include <QPushButton>
#include <QTabWidget>

using namespace billing;

// Each test writes its accounts and money rows first, then opens the shared editor window on one
// account, clicks a button by its object name and checks the docked list or the rows written. The
// fixture `f` gives every test its own database set, while the windows are registered once and
// found again by name. A second account or a second service group stands beside the one under test
// where a wrong selection has to show.
class TestManualRecalcEditor : public QObject {
    Q_OBJECT
    CorrectionsFixture f;

    // Goes through the account store, unlike the fixture's own account(), which inserts a bare
    // row. The -1 passed as the key asks for a new account, and the returned key is what
    // openEditor() and the queries take, not the number.
    int account(const QString &number, int privat = -1)
    {
        accounts::Card c = accounts::newAccountCard(app().IBDatabase1);
        c["LS_NOMLS"] = number;
        c["LS_ADRES_ID"] = f.house;
        c["LS_KW_CIFRA"] = 1;
        c["LS_PRIVAT_ID"] = privat;
        return accounts::writeAccount(app().IBDatabase1, c, -1, true, accounts::ShareStep::None,
                                      {f.month0, f.year, app().CurrentPeriodName});
    }
    // Looked up by name on each call, so cleanup() can close the window that a test opened without
    // keeping a pointer to it.
    accounts::AccountEditor *editor() { return windows::instanceAs<accounts::AccountEditor>(QStringLiteral("A_T_LS_E")); }
    void openEditor(int npp)
    {
        accounts::AccountEditor *e = editor();
        // The key and the mode are set before show(), so the window already has them when it
        // appears.
        e->EditNpp = npp;
        e->EditMode = true;
        e->CallerCaption = QStringLiteral("Выбор лицевого счета");
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e));
        e->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    }
    QPushButton *button(const char *name) { return editor()->findChild<QPushButton *>(QString::fromLatin1(name)); }
    QWidget *front() { return editor()->findChild<accounts::DockingHost *>(QStringLiteral("Panel_ALL"))->front(); }
    // Writes one amount due for the fixture's heat service in the open period. It goes to the
    // charges database, hence the explicit connection. The key is the highest one plus 1, and
    // coalesce makes it 1 in an empty table. Only the group varies, so two calls give two groups
    // of the same service.
    void due(int account, int group, const char *saldo, const char *charge)
    {
        f.exec("insert into T_KOPLATE (KOPLATE_NPP, KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
               " KOPLATE_USLUG_NPP, KOPLATE_USLUG_ID, KOPLATE_USLUGS_ID, KOPLATE_SALDO_IN, KOPLATE_NACHFULL, "
               " KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID) "
               "values ((select coalesce(max(KOPLATE_NPP), 0) + 1 from T_KOPLATE), ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0)",
               {account, f.month0, f.year, f.heat, f.heatCode, group, QString::fromLatin1(saldo), QString::fromLatin1(charge)},
               &app().IBDatabaseNach);
    }

private slots:
    // Must run before the first editor() call, which finds its window by the registered name.
    void initTestCase()
    {
        accounts::registerWindows();
        registerCorrectionWindows();
    }
    void init() { QVERIFY(f.open()); }
    void cleanup()
    {
        // The window is closed before the databases it was opened on, and CloseWithoutAsking keeps
        // a question from holding up the run.
        if (editor()->isVisible()) {
            editor()->CloseWithoutAsking = true;
            editor()->close();
        }
        f.close();
    }

    // Three sums are saved in each of the two tables, two for `a` and one for `b`. A list showing
    // 3 rows would have ignored the open account.
    void buttonsEnableAndDockTheAccountsRows()
    {
        const int a = account(QStringLiteral("100"), 4);
        const int b = account(QStringLiteral("200"));
        for (const auto &[acc, sum] : {std::pair{a, "1.00"}, std::pair{a, "2.00"}, std::pair{b, "3.00"}}) {
            ManualEntry e;
            e.account = acc;
            e.sum = *Decimal::parse(QString::fromLatin1(sum));
            e.groupCode = f.groupA;
            // Copied before the first save, so both saves start from the same values whatever a
            // save does to its argument.
            ManualEntry balance = e;
            saveManualEntry(app().IBDatabase1, ManualKind::Recalculation, e);
            saveManualEntry(app().IBDatabase1, ManualKind::OpeningBalance, balance);
        }
        openEditor(a);
        for (const char *name : {"sBitBtn18", "sBitBtn35", "sBitBtn29", "sBitBtn33"})
            QVERIFY2(button(name)->isEnabled(), name);
        // A long caption stands on two lines.
        QCOMPARE(button("sBitBtn33")->text().replace(QLatin1Char('\n'), QLatin1Char(' ')),
                 QStringLiteral("Перебросить отрицательное сальдо (переплата) в перерасчет"));
        QTest::mouseClick(button("sBitBtn18"), Qt::LeftButton);
        auto *recalcs = windows::instanceAs<ManualEntryList>(QStringLiteral("A_T_NACHPERRUK"));
        QCOMPARE(front(), recalcs);
        QCOMPARE(recalcs->rowCount(), 2);
        // The entry stores only the code 10. The name proves that the list joins the group by
        // USLUGS_ID.
        QCOMPARE(recalcs->value(0, QStringLiteral("USLUGS_NAME")).toString(), QStringLiteral("группа 10"));
        QTest::mouseClick(button("sBitBtn35"), Qt::LeftButton);
        auto *balances = windows::instanceAs<ManualEntryList>(QStringLiteral("A_T_SALDOPERRUK"));
        QCOMPARE(front(), balances);
        QCOMPARE(balances->rowCount(), 2);
    }

    void theTransferButtonDocksTheDocumentsAndBooks()
    {
        const int a = account(QStringLiteral("300"));
        // Group 10 has a charge of 40.00 and no opening balance, and group 20 has a balance of
        // 87.35 and no charge, so the transfer has a pair to work between.
        due(a, f.groupA, "0", "40.00");
        due(a, f.groupB, "87.35", "0");
        // The document exists before the click. One row in the list and its key in both
        // corrections show that the transfer was booked under it and no second one was added.
        const int doc = saveTransferDocument(app().IBDatabase1, -1, a, QStringLiteral("документ"));
        openEditor(a);
        msg::Script script;
        QTest::mouseClick(button("sBitBtn29"), Qt::LeftButton);
        auto *documents = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_PERERBRSALDO"));
        QCOMPARE(front(), documents);
        QCOMPARE(documents->rowCount(), 1);
        // In key order the correction for group 20 comes first, then the one for group 10. The
        // sums are not compared here.
        QCOMPARE(f.rows("select NACHPERRUK_USLUGS_ID, NACHPERRUK_DOC_ID from T_NACHPERRUK where NACHPERRUK_NOMLS_ID = ? "
                        "order by NACHPERRUK_NPP",
                        {a}),
                 (QStringList{"20|" + QString::number(doc), "10|" + QString::number(doc)}));
    }

    void theOverpaymentButtonMovesTheOpenAccount()
    {
        const int a = account(QStringLiteral("400"));
        const int b = account(QStringLiteral("500"));
        // Both accounts are overpaid, 12.00 and 13.00, so a run over all accounts would also write
        // a row for `b` and fail the last check.
        f.openingBalance(a, f.heat, f.groupA, "-12.00");
        f.openingBalance(b, f.heat, f.groupA, "-13.00");
        openEditor(a);
        msg::Script script;
        // The answer is queued before the click, because mouseClick() delivers the event at once
        // and the question comes up inside that call.
        script.answer(msg::Button::Yes);
        QTest::mouseClick(button("sBitBtn33"), Qt::LeftButton);
        QCOMPARE(script.texts().value(0), overpaymentQuestion());
        QCOMPARE(f.count("select count(*) from T_NACHPERRUK where NACHPERRUK_NOMLS_ID = ?", {a}), 1);
        QCOMPARE(f.count("select count(*) from T_NACHPERRUK where NACHPERRUK_NOMLS_ID = ?", {b}), 0);
    }
};

QTEST_MAIN(TestManualRecalcEditor)
#include "tst_manualrecalceditor.moc"
