// The opening and closing balances of an account as the account editor
// docks them: the two filters that combine, the total, the guards of
// computed rows in each list's order, and the writes of the editors (an
// edited opening balance keeps its entry, share and document).
#include "paymentsfixture.h"

#include "accounts/editorpages.h"
#include "payments/balances.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "refbooks/bookeditor.h"
#include "shell/mainform.h"
#include "shell/windowregistry.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

using namespace payments;
using namespace paytest;
using testsupport::onNextModal;
using testsupport::scalar;

namespace {

// Checks the docked lists of opening and closing balances, and the editor they open, against rows
// written straight into the balance tables. One function serves both lists, which are shared
// windows found in the registry by name and docked on one panel. Each test gets a fresh database
// set, which also resets the mode flags that the tests switch on to get past the guards. Editors
// are modal, so their handlers are queued before the command that opens them, and the stored row
// is read back once the command returns.
BalancesList *balances(bool opening)
{
    return windows::instanceAs<BalancesList>(opening ? QStringLiteral("A_T_SALDO_IN") : QStringLiteral("A_T_SALDO_OUT"));
}

// Picks an entry as a user would. Qt emits activated() for a user's choice but not for
// setCurrentIndex(), so it is sent by hand, and last, when the visible box and its parallel box of
// codes already agree.
void choose(QComboBox *box, QComboBox *codes, int index)
{
    box->setCurrentIndex(index);
    codes->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

class TestBalances : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    std::unique_ptr<QWidget> m_panel;
    int m_heat = 0, m_water = 0, m_account = 0, m_share = 0;

    // Docks either list for the same account; both may be docked at once, since the panel is made
    // once and kept until cleanup().
    BalancesList *dock(bool opening)
    {
        if (!m_panel) {
            m_panel = std::make_unique<QWidget>();
            m_panel->setLayout(new QVBoxLayout);
            m_panel->show();
        }
        BalancesList *l = balances(opening);
        l->dock(m_panel.get(), m_account);
        return l;
    }
    // Inserts an opening balance of the test account and returns its key. A row without links has
    // share -1, entry 0 and document -1; the centre code follows the fixture's rule of 100 +
    // service key.
    int openingRow(int service, const char *sum, int share, int entry, int document)
    {
        return key(QStringLiteral("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, "
                                  "SALDO_IN_USLUGS_ID, SALDO_IN_SALDO_IN_LS_ID, SALDO_IN_DOLI_ID, "
                                  "SALDO_IN_SALDOPERRUK_ID) values (?, ?, ?, ?, ?, ?, ?) returning SALDO_IN_NPP"),
                   {m_account, service, dec(sum), 100 + service, entry, share, document});
    }
    // Whatever opens is counted and closed.
    int opened(const std::function<void()> &commands)
    {
        // The lambda holds references to locals, which is sound because the timer is destroyed
        // when this function returns.
        int count = 0;
        QTimer catcher;
        catcher.setInterval(5);
        connect(&catcher, &QTimer::timeout, [&] {
            if (QWidget *m = QApplication::activeModalWidget()) {
                ++count;
                if (auto *e = qobject_cast<EditDialogBase *>(m))
                    e->CloseWithoutAsking = true;
                m->close();
            }
        });
        // Must run before the commands: a modal window would hold them up, and the timer firing in
        // its event loop is what closes it.
        catcher.start();
        commands();
        return count;
    }

private slots:
    void initTestCase()
    {
        MainForm::showSplash = false;
        program::registerAllWindows();
    }
    // Opens the databases first and then writes three opening balances and one closing balance for
    // account 1001. The opening total is 100.50 - 20.25 + 30.00 = 110.25.
    void init()
    {
        m_db = std::make_unique<Databases>();
        m_heat = service(QStringLiteral("Отопление"));
        m_water = service(QStringLiteral("Вода"));
        m_account = account(QStringLiteral("1001"));
        m_share = share(m_account);
        const int other = account(QStringLiteral("1002"));
        openingRow(m_heat, "100.50", -1, 0, -1);
        openingRow(m_water, "-20.25", -1, 0, -1);
        // The one row with links: a share, entry 5 and document 7. The edit test relies on these
        // values coming through unchanged.
        openingRow(m_heat, "30.00", m_share, 5, 7);
        // A row of another account with a conspicuous 999, which would spoil the row counts and
        // totals if a list failed to keep to its own account.
        testsupport::run(QStringLiteral("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, "
                                        "SALDO_IN_USLUGS_ID) values (?, ?, 999, ?)"),
                         {other, m_heat, 100 + m_heat});
        testsupport::run(QStringLiteral("insert into T_SALDO_OUT (SALDO_OUT_NOMLS_ID, SALDO_OUT_USLUG_ID, "
                                        "SALDO_OUT_SUMMA, SALDO_OUT_USLUGS_ID, SALDO_OUT_DOLI_ID) values (?, ?, 7.5, ?, -1)"),
                         {m_account, m_heat, 100 + m_heat});
    }
    // The shared lists are hidden before their panel goes, and the connections are closed last.
    void cleanup()
    {
        balances(true)->hide();
        balances(false)->hide();
        m_panel.reset();
        m_db.reset();
    }

    void filtersCombine()
    {
        BalancesList *l = dock(true);
        QCOMPARE(l->windowTitle(), QStringLiteral("Входящее сальдо"));
        QCOMPARE(l->rowCount(), 3);
        QCOMPARE(l->total().toString(2), QStringLiteral("110.25"));
        // Three fixed entries, 0 for all rows, 1 for those without shares and 2 for shares, then
        // the account's one share at index 3.
        QCOMPARE(l->shareBox->count(), 4);
        QVERIFY(l->shareBox->itemText(3).startsWith(QStringLiteral("доля № %1").arg(m_share)));
        QCOMPARE(l->serviceBox->count(), 3);
        choose(l->shareBox, l->shareCodes, 2); // shares only
        QCOMPARE(l->rowCount(), 1);
        choose(l->shareBox, l->shareCodes, 1); // without shares
        QCOMPARE(l->rowCount(), 2);
        // Looked up by centre code, so the test does not depend on the order of the services.
        const int heat = l->serviceCodes->findText(QString::number(100 + m_heat));
        choose(l->serviceBox, l->serviceCodes, heat);
        // Both filters apply: heating without shares leaves the 100.50 row, dropping -20.25 for
        // its service and 30.00 for its share.
        QCOMPARE(l->rowCount(), 1);
        QCOMPARE(l->footerTotal->text(), QStringLiteral("100,50"));
        choose(l->shareBox, l->shareCodes, 0); // the service filter stays
        // With the share filter back on all rows, heating has 100.50 and the share's 30.00; water
        // would make it three if the service filter had been lost.
        QCOMPARE(l->rowCount(), 2);
        for (int r = 0; r < l->rowCount(); ++r)
            QCOMPARE(l->value(r, QStringLiteral("SALDO_IN_USLUG_ID")).toInt(), qint64(m_heat));

        BalancesList *out = dock(false);
        QCOMPARE(out->windowTitle(), QStringLiteral("Исходящее сальдо"));
        QCOMPARE(out->rowCount(), 1);
        QCOMPARE(out->total().toString(2), QStringLiteral("7.50"));
    }

    // The two lists test their conditions in a different order, which shows when the archive is on
    // and the mode is off: the opening list gives the archive message, the closing list stays
    // silent.
    void guardsInEachListsOrder()
    {
        msg::Script script;
        BalancesList *in = dock(true);
        BalancesList *out = dock(false);
        // Without the mode: nothing opens, nothing is said.
        QCOMPARE(opened([&] {
                     for (BalancesList *l : {in, out}) {
                         l->newRow();
                         l->editRow();
                         l->copyRow();
                         l->deleteRow();
                     }
                 }),
                 0);
        QVERIFY(script.shown().isEmpty());
        // In an archive the opening balances refuse first; the closing
        // balances say nothing without the mode.
        app().ArchiveMode = true;
        out->newRow();
        QVERIFY(script.shown().isEmpty());
        in->newRow();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
        in->deleteRow();
        QCOMPARE(script.texts().size(), 2);
        out->deleteRow();
        // Still 2: both messages so far came from the opening list.
        QCOMPARE(script.texts().size(), 2);
        // With the mode, the closing balances refuse the archive too.
        app().AdminComputedEdit = true;
        out->newRow();
        QCOMPARE(script.texts().size(), 3);
        // The three rows of the account and the one of the other account are all still there after
        // the refused commands.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_IN")), qint64(4));
    }

    void anEditedOpeningBalanceKeepsItsLinks()
    {
        // Both flags are set for this test alone; the next init() opens a new database set, which
        // clears them.
        app().AdminSetupMode = true;
        app().AdminComputedEdit = true;
        BalancesList *l = dock(true);
        // Narrowed to shares, the list holds just the linked row, so it is the current one.
        choose(l->shareBox, l->shareCodes, 2);
        QCOMPARE(l->rowCount(), 1);
        const int linked = l->currentKey();
        onNextModal([&](QWidget *w) {
            auto *e = qobject_cast<BalanceEditor *>(w);
            QVERIFY(e);
            QCOMPARE(e->objectName(), QStringLiteral("A_T_SALDO_IN_E"));
            QVERIFY(e->windowTitle().endsWith(QStringLiteral(" (изменить)")));
            QCOMPARE(e->accountNumber->text(), QStringLiteral("1001"));
            QVERIFY(!e->accountNumber->isEnabled());
            QCOMPARE(qobject_cast<QLineEdit *>(e->input(QStringLiteral("USLUGS_NAME")))->text(),
                     QStringLiteral("Отопление"));
            qobject_cast<QLineEdit *>(e->input(QStringLiteral("SALDO_IN_SUMMA")))->setText(QStringLiteral("31.10"));
            e->ok();
        });
        l->editRow();
        // The amount alone has changed, from 30.00 to 31.10; entry 5, the share and document 7 are
        // as init() wrote them.
        QCOMPARE(rows(QStringLiteral("select SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_USLUGS_ID, "
                                     "SALDO_IN_SALDO_IN_LS_ID, SALDO_IN_DOLI_ID, SALDO_IN_SALDOPERRUK_ID "
                                     "from T_SALDO_IN where SALDO_IN_NPP = ?"),
                      {linked}),
                 QStringList{QStringLiteral("%1|%2|31.10|%3|5|%4|7").arg(m_account).arg(m_heat).arg(100 + m_heat).arg(m_share)});
        // A copy is no one's.
        int copy = 0;
        onNextModal([&](QWidget *w) {
            auto *e = qobject_cast<BalanceEditor *>(w);
            QVERIFY(e->windowTitle().endsWith(QStringLiteral(" (новый)")));
            e->ok();
            // Read after ok(), when the editor holds the key of the row it has just written.
            copy = e->keyEdit->value();
        });
        l->copyRow();
        QVERIFY(copy > linked);
        // The copy takes over the account and the 31.10 but starts with no links: entry 0, share
        // -1, document -1.
        QCOMPARE(rows(QStringLiteral("select SALDO_IN_NOMLS_ID, SALDO_IN_SUMMA, SALDO_IN_SALDO_IN_LS_ID, "
                                     "SALDO_IN_DOLI_ID, SALDO_IN_SALDOPERRUK_ID from T_SALDO_IN where SALDO_IN_NPP = ?"),
                      {copy}),
                 QStringList{QStringLiteral("%1|31.10|0|-1|-1").arg(m_account)});
        // A new row of the list's account.
        onNextModal([&](QWidget *w) {
            auto *e = qobject_cast<BalanceEditor *>(w);
            QCOMPARE(e->accountNumber->text(), QStringLiteral("1001"));
            // The service and its centre code are separate fields of the row, so both are set, and
            // they have to belong together.
            qobject_cast<QSpinBox *>(e->input(QStringLiteral("SALDO_IN_USLUG_ID")))->setValue(m_water);
            qobject_cast<QSpinBox *>(e->input(QStringLiteral("SALDO_IN_USLUGS_ID")))->setValue(100 + m_water);
            qobject_cast<QLineEdit *>(e->input(QStringLiteral("SALDO_IN_SUMMA")))->setText(QStringLiteral("-5"));
            e->ok();
        });
        l->newRow();
        // The new key is not known here, so the row is found by its amount; no other row of the
        // account has -5.
        QCOMPARE(rows(QStringLiteral("select SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_SALDO_IN_LS_ID, "
                                     "SALDO_IN_DOLI_ID, SALDO_IN_SALDOPERRUK_ID from T_SALDO_IN "
                                     "where SALDO_IN_NOMLS_ID = ? and SALDO_IN_SUMMA = -5"),
                      {m_account}),
                 QStringList{QStringLiteral("%1|-5.00|0|-1|-1").arg(m_water)});
        // Deleted after the question.
        msg::Script script;
        // The share filter is opened up again, which brings the list to five rows: the first
        // three, the copy and the new one.
        choose(l->shareBox, l->shareCodes, 0);
        const int before = l->rowCount();
        script.answer(msg::Button::Yes);
        l->deleteRow();
        QCOMPARE(l->rowCount(), before - 1);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Удалить текущую запись?")});
    }

    void aClosingBalanceIsTheWholeAccounts()
    {
        app().AdminSetupMode = true;
        app().AdminComputedEdit = true;
        BalancesList *l = dock(false);
        onNextModal([&](QWidget *w) {
            auto *e = qobject_cast<BalanceEditor *>(w);
            QCOMPARE(e->objectName(), QStringLiteral("A_T_SALDO_OUT_E"));
            qobject_cast<QLineEdit *>(e->input(QStringLiteral("SALDO_OUT_SUMMA")))->setText(QStringLiteral("8.25"));
            e->ok();
        });
        l->editRow();
        // No key is needed in the query, as init() wrote a single closing balance. Its share must
        // still be -1 after the edit.
        QCOMPARE(rows(QStringLiteral("select SALDO_OUT_SUMMA, SALDO_OUT_DOLI_ID, SALDO_OUT_NOMLS_ID from T_SALDO_OUT")),
                 QStringList{QStringLiteral("8.25|-1|%1").arg(m_account)});
        // The total follows the saved 8.25 without docking the list again.
        QCOMPARE(l->total().toString(2), QStringLiteral("8.25"));
    }
};

QTEST_MAIN(TestBalances)
#include "tst_balances.moc"
