// The payments of one account as the account editor docks them: "новый"
// through the register choice and the new register, the card on the
// account with its number box disabled, the list standing on the saved
// payment, a scan into a list with no register to go by, the account
// filter that may show every account, the delete and the archive guards.
#include "paymentsfixture.h"

#include "billing/rebuildamountsdue.h"
#include "payments/accountpayments.h"
#include "payments/epdcode.h"
#include "payments/paymentcard.h"
#include "payments/registers.h"
#include "payments/scanbox.h"
#include "payments/sumfooter.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "shell/mainform.h"
#include "shell/windowregistry.h"
#include "waitguard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

using namespace payments;
using namespace paytest;
using testsupport::onNextModal;
using testsupport::scalar;

namespace {

// Drives the docked payment list, its register dialogs and the payment card with real clicks and
// key presses, then checks the result both in the widgets and in the database. The windows come
// from the registry by name and are shared by the tests, so init() resets their options and
// cleanup() puts them away, while the database set is made anew for each test. A modal window
// holds up the call that opened it, so its handler has to be queued before that call. Handlers
// store what they saw in locals of the test, which are compared once the call returns.
PaymentCard *card()
{
    return windows::instanceAs<PaymentCard>(QStringLiteral("A_T_OPLATLS_LS_E"));
}

AccountPaymentList *list()
{
    return windows::instanceAs<AccountPaymentList>(QStringLiteral("A_T_OPLATLS_LS"));
}

// Sends the code one key at a time and ends with Return, as a keyboard-type scanner would. The
// characters must be Latin-1, because toLatin1() turns others into 0.
void scan(QLineEdit *box, const QString &code)
{
    box->setFocus();
    for (const QChar c : code)
        QTest::keyClick(box, c.toLatin1());
    QTest::keyClick(box, Qt::Key_Return);
}

// Counts (and closes) every modal window but `keep` that opens while it lives.
struct ModalCatcher {
    int opened = 0;
    QTimer timer;
    // `keep` is compared by address and nothing else, so it may stay null, which closes whatever
    // modal window appears.
    explicit ModalCatcher(QWidget *keep = nullptr)
    {
        // Polling is what makes this work: a modal window runs its own event loop inside the
        // command that opened it, and the timer still fires there, so the close lets that command
        // go on.
        timer.setInterval(5);
        // No context object is needed for the captured `this`: the timer is a member, so the
        // connection ends together with the catcher.
        QObject::connect(&timer, &QTimer::timeout, [this, keep] {
            if (QWidget *m = QApplication::activeModalWidget(); m && m != keep && m->isVisible()) {
                ++opened;
                // Set before close(), so that an editor goes away without a question, which would
                // be a modal window of its own and would spoil the count.
                if (auto *e = qobject_cast<EditDialogBase *>(m))
                    e->CloseWithoutAsking = true;
                m->close();
            }
        });
        timer.start();
    }
};

} // namespace

class TestAccountPayments : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    // Declared after m_db, so it is also destroyed before it if cleanup() has not run.
    std::unique_ptr<QWidget> m_panel;
    int m_heat = 0, m_water = 0, m_account = 0, m_register = 0;

    // Makes the host panel on first use and keeps it until cleanup(), so a second call in the same
    // test docks the list again on the same panel.
    AccountPaymentList *dock(int account)
    {
        if (!m_panel) {
            m_panel = std::make_unique<QWidget>();
            m_panel->setLayout(new QVBoxLayout);
            m_panel->resize(800, 500);
            m_panel->show();
        }
        AccountPaymentList *l = list();
        l->dock(m_panel.get(), account);
        return l;
    }
    // Saves a payment through the writer, without the card or any dialog, and returns its key, or
    // 0 if the save did not succeed. Most callers ignore the result, so a refused save shows there
    // as a wrong row count or total.
    int pay(int account, int reg, const char *amount)
    {
        PaymentWriter writer;
        Payment p;
        p.registerKey = reg;
        p.account = account;
        // Months count from 0 here: 2 goes with "Март 2010", as in the fixture's current period
        // and in the scanned codes below.
        p.month = 2;
        p.year = 2010;
        p.periodName = QStringLiteral("Март 2010");
        p.amount = dec(amount);
        p.slice = accounts::DueSlice{QString(), -1, -1, -1};
        if (writer.save(p, {}, {}) != SaveResult::Saved)
            return 0;
        return p.npp;
    }

private slots:
    // Runs once, before the first init(), which already looks windows up by name and so needs them
    // registered.
    void initTestCase()
    {
        MainForm::showSplash = false;
        program::registerAllWindows();
    }
    // The order matters: the connections must be open before the first insert, the service and
    // account keys must exist before the charges, and the rebuild comes last so that the amounts
    // due contain 600.00 + 400.00 when a test pays.
    void init()
    {
        m_db = std::make_unique<Databases>();
        m_heat = service(QStringLiteral("Отопление"));
        m_water = service(QStringLiteral("Вода"));
        m_account = account(QStringLiteral("1001"));
        charge(m_account, m_heat, "600.00");
        charge(m_account, m_water, "400.00");
        m_register = registerOf("17");
        billing::RebuildAmountsDue().run(m_account, false);
        // The shared windows keep their state from the test before: one test turns this box on and
        // another leaves the choice on the existing register, so both are put back here.
        windows::instanceAs<RegisterCard>(QStringLiteral("A_T_PAY_REESTR_E"))->scanBox->setChecked(false);
        windows::instanceAs<RegisterChoiceDialog>(QStringLiteral("A_Vibor_LS"))->newOption->setChecked(true);
    }
    // Runs after a failed test too, when the card may still be open; the scan test leaves it open
    // even on success. The windows are put away first and the databases go last, since the
    // destructor of Databases closes the connections.
    void cleanup()
    {
        if (card()->isVisible()) {
            card()->CloseWithoutAsking = true;
            card()->close();
        }
        list()->hide();
        m_panel.reset();
        m_db.reset();
    }

    void newPaymentWithoutARegisterMakesOne()
    {
        // Drops the register made by init(), so that the choice dialog has nothing to offer.
        testsupport::run(QStringLiteral("delete from T_PAY_REESTR"));
        app().FirstAccountNumber = QStringLiteral("10");
        AccountPaymentList *l = dock(m_account);
        QCOMPARE(l->rowCount(), 0);
        msg::Script script;
        // Filled in by the innermost handler. A failed check inside a handler leaves that handler,
        // not the test, so the values staying 0 is what stops the test after newRow().
        int reg = 0, npp = 0;
        QString totalsBefore;
        onNextModal([&](QWidget *w) {
            auto *v = qobject_cast<RegisterChoiceDialog *>(w);
            QVERIFY(v);
            QCOMPARE(v->windowTitle(), QStringLiteral("Реестр оплат для лицевого счета"));
            QVERIFY(v->newOption->isChecked());
            v->existingOption->click(); // there is no register at all
            QVERIFY(v->newOption->isChecked());
            QCOMPARE(v->registerBox->count(), 0);
            onNextModal([&](QWidget *w2) {
                auto *n = qobject_cast<NewRegisterDialog *>(w2);
                QVERIFY(n);
                QCOMPARE(n->windowTitle(), QStringLiteral("Новый реестр оплат по л.с."));
                // The date is still empty, so the dialog must refuse, stay open and write no
                // register.
                n->okButton->click();
                QCOMPARE(script.texts().value(0), QStringLiteral("Должна быть заполнена дата платежного поручения."));
                QVERIFY(n->isVisible());
                QCOMPARE(scalar(QStringLiteral("select count(*) from T_PAY_REESTR")), qint64(0));
                n->numberEdit->setText(QStringLiteral("5"));
                n->dateEdit->setDate(QDate(2010, 3, 20));
                n->controlSumEdit->setText(QStringLiteral("100"));
                // A percent with two separators is refused by its field; one
                // typed with a comma is taken.
                n->bankPercentEdit->setText(QStringLiteral("1,5,0"));
                n->okButton->click();
                QVERIFY2(script.texts().value(1).startsWith(
                             QStringLiteral("В поле \"Оплачено банку % от общей суммы оплаты\"")),
                         qPrintable(script.texts().value(1)));
                QCOMPARE(scalar(QStringLiteral("select count(*) from T_PAY_REESTR")), qint64(0));
                n->bankPercentEdit->setText(QStringLiteral("1,5"));
                onNextModal([&](QWidget *w3) {
                    auto *p = qobject_cast<PaymentCard *>(w3);
                    QVERIFY(p);
                    QCOMPARE(p->objectName(), QStringLiteral("A_T_OPLATLS_LS_E"));
                    // The register is already in the table when the card opens, so it does not
                    // depend on the payment being saved. The typed "1,5" has become 1.5.
                    QCOMPARE(scalar(QStringLiteral("select count(*) from T_PAY_REESTR where PAY_REESTR_BANKPR = 1.5")),
                             qint64(1));
                    QCOMPARE(p->windowTitle(), QStringLiteral("Оплата по л/с (новый)"));
                    QVERIFY(!p->accountEdit->isEnabled());
                    QCOMPARE(p->accountEdit->text(), QStringLiteral("1001"));
                    QCOMPARE(p->accountKey->value(), m_account);
                    QCOMPARE(p->spreader->periodName(), QStringLiteral("Март 2010"));
                    // One row for each charged service, heating and water.
                    QCOMPARE(p->spreader->rows().size(), 2);
                    reg = p->registerKeyEdit->value();
                    // Read before the save, to show that the new register starts from zero and
                    // that its later total comes from this payment.
                    totalsBefore = totalsOf(reg);
                    p->amountEdit->setText(QStringLiteral("100"));
                    p->saveButton->click();
                    npp = p->keyEdit->value();
                });
                n->okButton->click();
            });
            v->okButton->click();
        });
        l->newRow();
        QVERIFY(reg > 0);
        QCOMPARE(totalsBefore, QStringLiteral("0.00|0|0.00|0.00"));
        // The control sum typed in the dialog is stored as 100.00, and -1 stands for the bank, as
        // none was chosen.
        QCOMPARE(rows(QStringLiteral("select PAY_REESTR_NOMPP, PAY_REESTR_DATE, PAY_REESTR_SUMMA, PAY_REESTR_BANK_ID "
                                     "from T_PAY_REESTR where PAY_REESTR_NPP = ?"),
                      {reg}),
                 QStringList{QStringLiteral("5|20.03.2010|100.00|-1")});
        QVERIFY(npp > 0);
        // One payment of 100.00 is counted. The bank's part stays 0.00 although the register
        // carries 1.5 percent; the fixture's services were made with a bank percent of 0.
        QCOMPARE(totalsOf(reg), QStringLiteral("100.00|1|0.00|0.00"));
        QCOMPARE(l->rowCount(), 1);
        QCOMPARE(l->currentKey(), npp);
        QCOMPARE(l->value(0, QStringLiteral("PAY_REESTR_NOMPP")).toString(), QStringLiteral("5"));
        QCOMPARE(l->footer->sumText(QStringLiteral("OPLATLS_SUMM")), QStringLiteral("100,00"));
        // The card is shared, so the number box disabled for this payment has to be usable again
        // afterwards.
        QVERIFY(card()->accountEdit->isEnabled());
    }

    void anExistingRegisterIsChosenFromTheList()
    {
        pay(m_account, m_register, "600.00");
        const int second = registerOf("18", QDate(2010, 3, 16));
        AccountPaymentList *l = dock(m_account);
        QCOMPARE(l->rowCount(), 1);
        int into = 0;
        onNextModal([&](QWidget *w) {
            auto *v = qobject_cast<RegisterChoiceDialog *>(w);
            v->existingOption->click();
            QVERIFY(v->registerBox->isEnabled());
            QCOMPARE(v->registerBox->count(), 2);
            QCOMPARE(v->registerBox->itemText(0), QStringLiteral("№ 17 от 15.03.2010"));
            // Register 17 holds the 600.00 paid above and register 18 nothing, so the footer shows
            // 600,00 while both are listed.
            QCOMPARE(v->registerBox->itemText(1), QStringLiteral("№ 18 от 16.03.2010"));
            // Every register is listed, the account's payments summed in each.
            QCOMPARE(v->footer->sumText(QStringLiteral("SUMLS")), QStringLiteral("600,00"));
            v->registerBox->setCurrentIndex(1);
            // The keys sit in a parallel box that must follow the visible one, since the key is
            // what reaches the card.
            QCOMPARE(v->registerKeys->currentText(), QString::number(second));
            onNextModal([&](QWidget *w2) { into = qobject_cast<PaymentCard *>(w2)->registerKeyEdit->value(); });
            v->okButton->click();
        });
        l->newRow();
        QCOMPARE(into, second);
        // The choice is kept for the next payment.
        onNextModal([&](QWidget *w) {
            auto *v = qobject_cast<RegisterChoiceDialog *>(w);
            QVERIFY(v->existingOption->isChecked());
            QCOMPARE(v->registerKeys->currentText(), QString::number(second));
            v->cancelButton->click();
        });
        l->newRow();
        // The one payment is that of pay() at the start: neither the card that was just looked at
        // nor the cancelled choice has added another.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(1));
    }

    void aScanIntoAListWithoutARegisterAsksForOne()
    {
        windows::instanceAs<RegisterCard>(QStringLiteral("A_T_PAY_REESTR_E"))->scanBox->setChecked(true);
        app().FirstAccountNumber = QStringLiteral("10");
        AccountPaymentList *l = dock(m_account);
        // The code carries the account's key, not its number; the card has to turn it back into
        // "1001".
        const QString code = *epdCodeText(2, 2010, 0, 0, 0, dec("250.00"), m_account);
        // Cancelled: nothing taken.
        onNextModal([](QWidget *w) { qobject_cast<RegisterChoiceDialog *>(w)->cancelButton->click(); });
        scan(l->scanEdit, code);
        QVERIFY(!card()->isVisible());
        // The box must be emptied after a cancel too, or the next scan would be appended to the
        // old code.
        QVERIFY(l->scanEdit->text().isEmpty());
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));
        // The register chosen: the card for the scanned account.
        onNextModal([](QWidget *w) {
            auto *v = qobject_cast<RegisterChoiceDialog *>(w);
            v->existingOption->click();
            v->okButton->click();
        });
        // Unlike newRow(), this returns with the card still open, so the card is checked here and
        // not in a handler.
        scan(l->scanEdit, code);
        PaymentCard *p = card();
        QVERIFY(p->isVisible());
        QCOMPARE(p->registerKeyEdit->value(), m_register);
        QCOMPARE(p->accountEdit->text(), QStringLiteral("1001"));
        QVERIFY(p->accountEdit->isEnabled());
        QCOMPARE(p->amountEdit->text(), QStringLiteral("250,00"));
        // The same code scanned into the open card confirms it: the payment is saved and the card
        // closes.
        scan(p->scanEdit, code);
        QVERIFY(!p->isVisible());
        QCOMPARE(totalsOf(m_register), QStringLiteral("250.00|1|0.00|0.00"));
        QCOMPARE(l->rowCount(), 1);
        QVERIFY(l->scanEdit->text().isEmpty());
        // The focus is back in the list's scan box, so the next code can be read without touching
        // the mouse.
        QCOMPARE(l->window()->focusWidget(), static_cast<QWidget *>(l->scanEdit));
        // Now the current row's register is taken without a question.
        ModalCatcher catcher(p);
        scan(l->scanEdit, *epdCodeText(2, 2010, 0, 0, 0, dec("1.00"), m_account));
        QCOMPARE(catcher.opened, 0);
        QVERIFY(p->isVisible());
        QCOMPARE(p->registerKeyEdit->value(), m_register);
    }

    void theFilterMayShowAnotherAccountOrEveryOne()
    {
        const int other = account(QStringLiteral("1002"));
        charge(other, m_heat, "10.00");
        // init() rebuilt the first account alone, so the second needs its own rebuild for its
        // charge to be due.
        billing::RebuildAmountsDue().run(other, false);
        pay(m_account, m_register, "60.00");
        pay(other, m_register, "10.00");
        AccountPaymentList *l = dock(m_account);
        QCOMPARE(l->rowCount(), 1);
        l->accountEdit->setFocus();
        // The search runs while typing. A number that matches nothing gives a message and leaves
        // the rows as they were instead of emptying the list.
        QTest::keyClicks(l->accountEdit, QStringLiteral("9"));
        QCOMPARE(l->messageLabel->text(), QStringLiteral("Нет л.с. за № 9"));
        QCOMPARE(l->rowCount(), 1);
        l->accountEdit->clear();
        QTest::keyClicks(l->accountEdit, QStringLiteral("1002"));
        QCOMPARE(l->rowCount(), 1);
        QCOMPARE(l->value(0, QStringLiteral("OPLATLS_NOMLS_ID")).toInt(), qint64(other));
        // Delete in the number box drops the account condition, so the payments of both accounts
        // show: 1 + 1 = 2.
        QTest::keyClick(l->accountEdit, Qt::Key_Delete);
        QCOMPARE(l->rowCount(), 2);
        // "Обновить" keeps the filter; docking again is the editor's account.
        l->refreshButton->click();
        QCOMPARE(l->rowCount(), 2);
        dock(m_account);
        QCOMPARE(l->rowCount(), 1);
        QVERIFY(l->accountEdit->text().isEmpty());
    }

    void deleteAndTheArchive()
    {
        const int npp = pay(m_account, m_register, "600.00");
        pay(m_account, m_register, "40.00");
        AccountPaymentList *l = dock(m_account);
        QCOMPARE(l->rowCount(), 2);
        msg::Script script;
        // In an archive: "изменить" opens, the rest is refused.
        app().ArchiveMode = true;
        ModalCatcher catcher;
        l->newRow();
        l->copyRow();
        l->deleteRow();
        QCOMPARE(catcher.opened, 0);
        // One refusal for each of the three commands, new, copy and delete.
        QCOMPARE(script.texts().size(), 3);
        l->editRow();
        // The window may open without holding up editRow(), so the check waits for the catcher's
        // next tick.
        QTRY_COMPARE_WITH_TIMEOUT(catcher.opened, 1, testsupport::waitGuardMs);
        app().ArchiveMode = false;

        // The order of the rows is not assumed: the 600.00 payment is found by its key, because
        // deleteRow() acts on the current row.
        l->setCurrentRow(l->rowCount() - 1);
        for (int r = 0; r < l->rowCount(); ++r)
            if (l->value(r, QStringLiteral("OPLATLS_NPP")).toInt() == npp)
                l->setCurrentRow(r);
        // The answer is queued first, as the question is asked inside deleteRow().
        script.answer(msg::Button::Yes);
        l->deleteRow();
        QCOMPARE(l->rowCount(), 1);
        QVERIFY(linesOf(npp).isEmpty());
        // Of 600.00 + 40.00 in two payments, 40.00 in one remains, and the ledger must have been
        // recounted to the same 40.00.
        QCOMPARE(totalsOf(m_register), QStringLiteral("40.00|1|0.00|0.00"));
        QCOMPARE(paidInLedger(m_account), QStringLiteral("40.00"));
    }
};

// Supplies main() with the QApplication that widgets need. The .moc include below it is required
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestAccountPayments)
#include "tst_accountpayments.moc"
