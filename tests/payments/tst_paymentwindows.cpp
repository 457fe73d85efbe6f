// The payment windows driven as a user drives them: the menu's way to the
// registers, the register card (date required, unstored boxes, the way to the
// payments tab, "Закрыть" recounting, the date pushed to the amounts due),
// the register delete from the list, the payment card (typed account numbers,
// manual sums and marks, "% банка", saving, reopening, the confirming scan),
// the payment lines list under and outside the administrator's mode, the two
// views and the account editor's buttons.
#include "paymentsfixture.h"

#include "accounts/editorpages.h"
#include "billing/rebuildamountsdue.h"
#include "payments/moneyedit.h"
#include "shell/numberedit.h"
#include "payments/manualsum.h"
#include "payments/paymentcard.h"
#include "payments/paymentlines.h"
#include "payments/registers.h"
#include "payments/sumfooter.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "shell/mainform.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

using namespace payments;
using namespace paytest;
using testsupport::onNextModal;
using testsupport::scalar;

namespace {

// The registry hands back the same window for a name each time, so a pointer kept by a test stays
// good after the card is closed and shown again. What one showing leaves in the widgets is
// therefore still there at the next, unless the card resets it.
PaymentCard *card()
{
    return windows::instanceAs<PaymentCard>(QStringLiteral("A_T_OPLATLS_E"));
}

// Gives the shared register card; a test sets EditNpp and EditMode on it and then calls show().
RegisterCard *registerCard()
{
    return windows::instanceAs<RegisterCard>(QStringLiteral("A_T_PAY_REESTR_E"));
}

RegisterList *registerList()
{
    return windows::instanceAs<RegisterList>(QStringLiteral("A_T_PAY_REESTR"));
}

// Types as a user does: the old text is selected, so the first key replaces it, and each character
// passes through the field's own key handling. setText would skip that handling. It is unfit for
// adding to a text already there, because that text would be lost.
void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

// Each test starts from the data made in init() and reaches the windows through the registry by
// name. Clicks and keys go to the real widgets, and the result is read back twice where it
// matters: from the window and from the tables. Messages are answered by a msg::Script and modal
// dialogs by onNextModal. Both have to be prepared before the click that needs them, since a modal
// window does not return until it is closed.
class TestPaymentWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    // Keys of the rows made by init(), new for each test. openCard() reads m_register at the
    // moment of the call, so a test may point it at another register for a while.
    int m_heat = 0, m_water = 0, m_repair = 0, m_account = 0, m_register = 0;

    // Opens the shared payment card on the register in m_register. The fields are set before
    // show() because the card reads them while it is being shown. An npp of -1 means a new
    // payment, otherwise it is the key of the payment to reopen.
    void openCard(int npp, bool editMode = true)
    {
        PaymentCard *c = card();
        c->RegisterKey = m_register;
        c->EditNpp = npp;
        c->EditMode = editMode;
        c->CallerCaption = QStringLiteral("Оплаты");
        c->show();
    }
    // Closes the card without the question about unsaved changes, which would otherwise wait for
    // an answer. Whatever was typed and not saved is dropped.
    void closeCard()
    {
        card()->CloseWithoutAsking = true;
        card()->close();
    }

private slots:
    // Runs once before all tests. The windows have to be registered before anything asks for them
    // by name, and the splash switched off before the first MainForm is built.
    void initTestCase()
    {
        MainForm::showSplash = false;
        program::registerAllWindows();
    }
    // Runs before each test. The order matters: the charges come first and the amounts due are
    // rebuilt from them last, so the account owes 100 + 200 + 300 = 600.00 over three services
    // when a payment arrives.
    void init()
    {
        m_db = std::make_unique<Databases>();
        m_heat = service(QStringLiteral("Отопление"));
        m_water = service(QStringLiteral("Вода"));
        m_repair = service(QStringLiteral("Ремонт"));
        m_account = account(QStringLiteral("1001"));
        charge(m_account, m_heat, "100.00");
        charge(m_account, m_water, "200.00");
        charge(m_account, m_repair, "300.00");
        m_register = registerOf("17");
        // The office has calculated the period before payments come in.
        billing::RebuildAmountsDue().run(m_account, false);
    }
    // Runs after each test, also after a failed one, so a window may still be open here. The
    // windows are closed first and the databases dropped last, so that no window is left showing
    // data of a database that is gone.
    void cleanup()
    {
        for (const char *n : {"A_T_OPLATLS_E", "A_T_PAY_REESTR_E", "A_T_PAY_REESTR", "A_T_OPLAT", "AOplatsLSReestr",
                              "AOplatsLSReestrUslug"})
            if (QWidget *w = windows::instance(QString::fromLatin1(n))) {
                // A card left with unsaved input would ask before closing and hold up the run, so
                // the question is switched off first.
                if (auto *e = qobject_cast<EditDialogBase *>(w))
                    e->CloseWithoutAsking = true;
                w->close();
                w->hide();
            }
        m_db.reset();
    }

    void menuOpensTheRegistersAfterItsWarning()
    {
        MainForm main; // it starts without connections, as before the database choice
        m_db->open();
        QAction *item = main.menuBar()->findChild<QAction *>(QStringLiteral("NPAY_REESTR"));
        QVERIFY(item && item->isEnabled());
        // While the script lives it takes the program's messages, so the warning is recorded
        // instead of waiting for a click.
        msg::Script script;
        QString opened;
        // The hook notes the name and title of the window that the menu item opens modally. It is
        // set before trigger(), which comes back only after that window has closed.
        onNextModal([&](QWidget *w) { opened = w->objectName() + QLatin1Char('|') + w->windowTitle(); });
        item->trigger();
        QCOMPARE(opened, QStringLiteral("A_T_PAY_REESTR|Реестры оплат"));
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Прежде, чем приступить к вводу оплат необходимо рассчитать полное "
                                            "начисление по лицевым счетам. Т.е. должны быть расчитаны начисления, "
                                            "льготы и введены субсидии.")});
        // The account editor's three buttons are there.
        accounts::DockingPage page(QStringLiteral("p"), QStringLiteral("h"), accounts::historyPageDockings());
        for (const char *b : {"sBitBtn17", "sBitBtn24", "sBitBtn31"})
            QVERIFY2(page.button(QLatin1String(b))->isEnabled(), b);
    }

    void registerCardSavesAndRecounts()
    {
        msg::Script script;
        RegisterCard *c = registerCard();
        // A key of -1 opens the card for a new register.
        c->EditNpp = -1;
        c->CallerCaption = QStringLiteral("Реестры оплат");
        c->show();
        auto *number = c->findChild<QLineEdit *>(QStringLiteral("PAY_REESTR_NOMPP"));
        auto *date = c->findChild<BlankDateEdit *>(QStringLiteral("PAY_REESTR_DATE"));
        type(number, QStringLiteral("55"));
        // Before it is saved, the payments tab asks to save first.
        script.answer(msg::Button::No);
        // The answer No leaves the card on its first tab with nothing saved. Only a stored
        // register has a key that payments can refer to.
        c->paymentsButton->click();
        QCOMPARE(c->pages->currentIndex(), 0);
        QCOMPARE(script.shown().last().text, QStringLiteral("Для того, чтобы перейти к вводу платежек, необходимо "
                                                            "записать основную информацию. Сохранить основную "
                                                            "информацию?"));
        c->saveButton->click();
        QCOMPARE(script.shown().last().text, QStringLiteral("Должна быть заполнена дата платежного поручения."));
        // The one register counted is the one made by init(), so the refused card has written
        // nothing.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_PAY_REESTR")), qint64(1));
        date->setDate(QDate(2010, 3, 20));
        c->noBankBox->setChecked(true);
        c->scanBox->setChecked(true);
        script.answer(msg::Button::Yes);
        c->paymentsButton->click(); // Yes saves and stays on the first tab
        QCOMPARE(c->pages->currentIndex(), 0);
        QVERIFY(c->windowTitle().endsWith(QStringLiteral(" (изменить)")));
        // The key exists only now, after the save; the rest of the test finds the register by it.
        const int key = c->keyEdit->value();
        // Number, date and the no-bank tick are stored. The last two fields are the register's sum
        // and its number of payments, both zero as it has none yet.
        QCOMPARE(rows(QStringLiteral("select PAY_REESTR_NOMPP, PAY_REESTR_DATE, PAY_REESTR_NOBANK, PAY_REESTR_SUMMAALL, "
                                     "PAY_REESTR_LSALL from T_PAY_REESTR where PAY_REESTR_NPP = ?"),
                      {key}),
                 QStringList{QStringLiteral("55|20.03.2010|1|0.00|0")});
        // The register is stored now, so the same button goes straight to the payments tab without
        // asking.
        c->paymentsButton->click();
        QCOMPARE(c->pages->currentIndex(), 1);
        c->pages->setCurrentIndex(0);
        // The unstored boxes keep their state after closing, and start
        // unticked on the next showing.
        c->closeButton->click();
        QVERIFY(!c->isVisible());
        QVERIFY(c->scanBox->isChecked());
        // The card is shown again for the stored register. The no-bank tick comes back from the
        // table, while the scan tick has no column and starts empty.
        c->EditNpp = key;
        c->EditMode = true;
        c->show();
        QVERIFY(!c->scanBox->isChecked());
        QVERIFY(c->noBankBox->isChecked());

        // A payment of the register, its totals spoilt behind the card's
        // back: "Закрыть" recounts them, Esc does not.
        Payment p;
        p.registerKey = key;
        p.account = m_account;
        p.month = 2;
        p.year = 2010;
        p.amount = dec("600.00");
        // This slice names no share and stands for the whole account.
        p.slice = accounts::DueSlice{QString(), -1, -1, -1};
        PaymentWriter writer;
        // The amount equals the 600.00 due. The two empty lists mean that nothing is fixed by
        // hand, so the writer spreads the sum by itself.
        QCOMPARE(writer.save(p, {}, {}), SaveResult::Saved);
        QCOMPARE(totalsOf(key), QStringLiteral("600.00|1|0.00|0.00"));
        // Puts a wrong sum of 1 and a wrong count of 7 into the register, so that a recount can be
        // told from totals merely left alone.
        testsupport::run(QStringLiteral("update T_PAY_REESTR set PAY_REESTR_SUMMAALL = 1, PAY_REESTR_LSALL = 7 "
                                        "where PAY_REESTR_NPP = ?"),
                         {key});
        // Leaving by Esc keeps the spoilt 1.00 and 7, which shows that the recount belongs to the
        // button and not to closing as such.
        QTest::keyClick(c->findChild<QLineEdit *>(QStringLiteral("PAY_REESTR_NOMPP")), Qt::Key_Escape);
        QVERIFY(!c->isVisible());
        QCOMPARE(totalsOf(key), QStringLiteral("1.00|7|0.00|0.00"));
        // EditNpp and EditMode still hold their values, so the same register opens again. This
        // time the button brings back 600.00 and 1.
        c->show();
        c->closeButton->click();
        QCOMPARE(totalsOf(key), QStringLiteral("600.00|1|0.00|0.00"));

        // A new date reaches the register's payments in the amounts due.
        QCOMPARE(rows(QStringLiteral("select distinct KOPLATEOPLAT_PAY_REESTR_DATE from T_KOPLATEOPLAT "
                                     "where KOPLATEOPLAT_PAY_REESTR_NPP = ?"),
                      {key}, &app().IBDatabaseNach),
                 QStringList{QStringLiteral("20.03.2010")});
        c->show();
        c->findChild<BlankDateEdit *>(QStringLiteral("PAY_REESTR_DATE"))->setDate(QDate(2010, 3, 21));
        // Saving the card has to write the date to both databases. Were only the register updated,
        // the copies would still say 20.03.2010.
        c->saveButton->click();
        QCOMPARE(rows(QStringLiteral("select distinct KOPLATEOPLAT_PAY_REESTR_DATE from T_KOPLATEOPLAT "
                                     "where KOPLATEOPLAT_PAY_REESTR_NPP = ?"),
                      {key}, &app().IBDatabaseNach),
                 QStringList{QStringLiteral("21.03.2010")});
        c->CloseWithoutAsking = true;
        c->close();
    }

    void registerDeleteFromTheList()
    {
        Payment p;
        p.registerKey = m_register;
        p.account = m_account;
        p.month = 2;
        p.year = 2010;
        p.amount = dec("60.00");
        p.slice = accounts::DueSlice{QString(), -1, -1, -1};
        PaymentWriter writer;
        QCOMPARE(writer.save(p, {}, {}), SaveResult::Saved);
        RegisterList *list = registerList();
        list->show();
        QCOMPARE(list->rowCount(), 1);
        // The footer shows sums with a decimal comma, while sums read from the tables in these
        // tests have a point.
        QCOMPARE(list->footer->sumText(QStringLiteral("PAY_REESTR_SUMMAALL")), QStringLiteral("60,00"));
        msg::Script script;
        script.answer(msg::Button::No);
        // The answer No has to leave the row in place; the same call is made again after a Yes.
        list->deleteRow();
        QCOMPARE(list->rowCount(), 1);
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(list->rowCount(), 0);
        // Deleting a register takes its payments with it: the payment lines are gone and the
        // amount paid in the ledger falls from 60.00 back to 0.00.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLAT")), qint64(0));
        QCOMPARE(paidInLedger(m_account), QStringLiteral("0.00"));
        // Refused in an archive.
        m_register = registerOf("18");
        // The new register was written straight to the table, so the open list has to be loaded
        // again before it can show it.
        list->reopen();
        app().ArchiveMode = true;
        list->deleteRow();
        QCOMPARE(script.shown().last().text, QStringLiteral("В архивной базе нельзя делать изменения"));
        QCOMPARE(list->rowCount(), 1);
    }

    void paymentCardTypesSpreadsAndSaves()
    {
        msg::Script script;
        // The office's account numbers may share a beginning. A new card fills it in and puts the
        // cursor behind it, so that the cashier types only the rest.
        app().FirstAccountNumber = QStringLiteral("10");
        openCard(-1);
        PaymentCard *c = card();
        QCOMPARE(c->accountEdit->text(), QStringLiteral("10"));
        QCOMPARE(c->accountEdit->cursorPosition(), 2);
        // The keys are sent without type(), which would replace the prefix. The account is looked
        // up after each key: "100" belongs to nobody and gives key 0, and the next digit makes
        // "1001", which is found.
        QTest::keyClicks(c->accountEdit, QStringLiteral("0"));
        QCOMPARE(c->addressLabel->text(), QStringLiteral("Нет л.с. за № 100"));
        QCOMPARE(c->accountKey->value(), 0);
        QTest::keyClicks(c->accountEdit, QStringLiteral("1"));
        QCOMPARE(c->accountKey->value(), m_account);
        QCOMPARE(c->spreader->rows().size(), 3);
        QCOMPARE(c->spreader->sliceBox->itemText(0), QStringLiteral("весь л/с"));
        QCOMPARE(c->spreader->sliceBox->itemText(1), QStringLiteral("только л/с без долей"));
        // A quote is just part of a number nobody has.
        type(c->accountEdit, QStringLiteral("10'1"));
        QCOMPARE(c->addressLabel->text(), QStringLiteral("Нет л.с. за № 10'1"));
        // An unknown number also empties the grid, so the services of the account found before
        // cannot be paid by mistake.
        QVERIFY(c->spreader->rows().isEmpty());
        type(c->accountEdit, QStringLiteral("1001"));
        QCOMPARE(c->spreader->rows().size(), 3);

        type(c->amountEdit, QStringLiteral("1000"));
        // Columns are found by what they hold, so the test does not depend on their order in the
        // grid.
        const int manual = c->spreader->columnOf(DueColumn::ManualSum);
        const int mark = c->spreader->columnOf(DueColumn::SpreadMark);
        // "распределять" changes nothing while the box is unticked.
        c->spreader->clickCell(1, mark);
        QCOMPARE(c->spreader->model()->index(1, mark).data().toString(), QStringLiteral("да"));
        // The click on the manual sum opens a modal dialog, so the hook that fills it in has to be
        // waiting beforehand.
        onNextModal([](QWidget *w) {
            auto *d = qobject_cast<ManualSumDialog *>(w);
            QVERIFY(d);
            type(d->sumEdit, QStringLiteral("300"));
            d->okButton->click();
        });
        // Row 0 is the heating. Of the 1000 typed, 300 is now fixed by hand and 1000 - 300 = 700
        // is left to spread. The row's mark turns to "нет" by itself, as it takes no part in the
        // spreading.
        c->spreader->clickCell(0, manual);
        QCOMPARE(c->manualEdit->text(), QStringLiteral("300,00"));
        QCOMPARE(c->restEdit->text(), QStringLiteral("700,00"));
        QCOMPARE(c->spreader->model()->index(0, mark).data().toString(), QStringLiteral("нет"));
        // Esc in the dialog keeps the sum.
        onNextModal([](QWidget *w) {
            auto *d = qobject_cast<ManualSumDialog *>(w);
            type(d->sumEdit, QStringLiteral("5"));
            QTest::keyClick(d->sumEdit, Qt::Key_Escape);
        });
        c->spreader->clickCell(0, manual);
        QCOMPARE(c->manualEdit->text(), QStringLiteral("300,00"));
        // With the box ticked, a click may change the marks. Row 0 still refuses, because its sum
        // by hand already settles it.
        c->keepMarksBox->setChecked(true);
        c->spreader->clickCell(0, mark); // a row with a sum by hand stays out
        QCOMPARE(c->spreader->model()->index(0, mark).data().toString(), QStringLiteral("нет"));

        c->saveButton->click();
        // After the first save the card stays open and turns into a card for changing the payment;
        // its key is then in keyEdit.
        QVERIFY(c->windowTitle().endsWith(QStringLiteral(" (изменить)")));
        const int npp = c->keyEdit->value();
        QVERIFY(npp > 0);
        // Heating keeps its 300 by hand. The other 700 is split in the ratio of the amounts due,
        // 200 to 300: water gets 700 * 200 / 500 = 280 and repair 700 * 300 / 500 = 420.
        QCOMPARE(linesOf(npp), (QStringList{QStringLiteral("%1|300.00|0.00|-1").arg(m_heat),
                                            QStringLiteral("%1|280.00|0.00|-1").arg(m_water),
                                            QStringLiteral("%1|420.00|0.00|-1").arg(m_repair)}));
        // The grid shows the payment's sums and keeps the marks.
        const int current = c->spreader->columnOf(DueColumn::Current);
        QCOMPARE(c->spreader->model()->index(1, current).data().toString(), QStringLiteral("280,00"));
        QCOMPARE(c->spreader->model()->footer(current), QStringLiteral("1000,00"));
        QCOMPARE(c->spreader->model()->index(0, manual).data().toString(), QStringLiteral("300,00"));
        QCOMPARE(totalsOf(m_register), QStringLiteral("1000.00|1|0.00|0.00"));

        // "% банка" of the register's 2.5 %, asked before a second split.
        c->bankPercentButton->click();
        QCOMPARE(c->bankEdit->text(), QStringLiteral("25,00"));
        QCOMPARE(c->amountEdit->text(), QStringLiteral("975,00"));
        script.answer(msg::Button::No);
        c->bankPercentButton->click();
        QCOMPARE(c->amountEdit->text(), QStringLiteral("975,00"));
        script.answer(msg::Button::Yes);
        c->bankPercentButton->click();
        QCOMPARE(script.shown().last().text, QStringLiteral("Процент банка уже был отделен, отделить его еще раз?"));
        QCOMPARE(c->bankEdit->text(), QStringLiteral("24,38"));
        QCOMPARE(c->amountEdit->text(), QStringLiteral("950,62"));

        // A zero amount is refused; F12 closes the card all the same.
        type(c->amountEdit, QStringLiteral("0"));
        // F12 tries to save and then closes. The refusal does not keep the card open, and the
        // three lines saved earlier stay as they were.
        QTest::keyClick(c->amountEdit, Qt::Key_F12);
        QCOMPARE(script.shown().last().text, QStringLiteral("Нельзя распределять нулевую оплату."));
        QVERIFY(!c->isVisible());
        QCOMPARE(linesOf(npp).size(), 3);

        // Reopened: the account stays its own, the period and slice are the
        // payment's.
        openCard(npp);
        QVERIFY(!c->accountEdit->isEnabled());
        QCOMPARE(c->accountEdit->text(), QStringLiteral("1001"));
        // The amount is the stored 1000,00 and not the 950,62 left after the bank's percent, since
        // that split was never saved.
        QCOMPARE(c->amountEdit->text(), QStringLiteral("1000,00"));
        QVERIFY(c->keepMarksBox->isChecked());
        QCOMPARE(c->spreader->sliceIndex(), 0);
        QCOMPARE(c->spreader->periodName(), QStringLiteral("Март 2010"));
        QCOMPARE(c->spreader->model()->index(2, current).data().toString(), QStringLiteral("420,00"));
        closeCard();
        // The account is locked only while a stored payment is open. The card is shared, so
        // closing has to unlock the field for the next new payment.
        QVERIFY(c->accountEdit->isEnabled());
    }

    void paymentCardRefusals()
    {
        msg::Script script;
        openCard(-1);
        PaymentCard *c = card();
        type(c->accountEdit, QStringLiteral("1001"));
        // The amount is typed with either separator and blanks between the
        // digits; a second separator is refused by its field, nothing saved.
        type(c->amountEdit, QStringLiteral("1 234,5"));
        // The field leaves the text as typed and only its value is worked out: "1 234,5" is
        // 1234.50, which is 123450 kopecks.
        QCOMPARE(c->amountEdit->text(), QStringLiteral("1 234,5"));
        QCOMPARE(payments::moneyValue(c->amountEdit), Decimal::kopecks(123450));
        type(c->amountEdit, QStringLiteral("5,4,3"));
        QCOMPARE(c->amountEdit->text(), QStringLiteral("5,4,3"));
        // Two separators can be typed, but they make no number. The save stops with the message of
        // the field itself, which names it.
        c->saveButton->click();
        QVERIFY2(script.shown().last().text.contains(QStringLiteral("Сумма")), qPrintable(script.shown().last().text));
        QCOMPARE(script.shown().last().text, qobject_cast<NumberEdit *>(c->amountEdit)->message());
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));
        type(c->amountEdit, QStringLiteral("100"));
        // An archive refuses; so does a register without a date.
        app().ArchiveMode = true;
        c->saveButton->click();
        QCOMPARE(script.shown().last().text, QStringLiteral("В архивной базе нельзя делать изменения"));
        app().ArchiveMode = false;
        // The update has no condition because the database holds just the one register.
        testsupport::run(QStringLiteral("update T_PAY_REESTR set PAY_REESTR_DATE = null"));
        c->saveButton->click();
        QCOMPARE(script.shown().last().text, QStringLiteral("Должна быть заполнена дата платежного поручения."));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));
        // A period without amounts due.
        testsupport::run(QStringLiteral("update T_PAY_REESTR set PAY_REESTR_DATE = '2010-03-01'"));
        // The amounts due are set to zero in their own database. The card has already read them,
        // so the spreader must load again to see the change.
        testsupport::run(QStringLiteral("update T_KOPLATE set KOPLATE_SUMM_USLUG = 0"), {}, &app().IBDatabaseNach);
        c->spreader->load();
        c->saveButton->click();
        // Only the beginning is compared, as the message goes on after it.
        QVERIFY(script.shown().last().text.startsWith(QStringLiteral("Нельзя распределять оплату на нулевое начисление.")));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));
        // By closing balance over nothing: told, and spread by amounts due.
        c->closingBalanceBox->setChecked(true);
        testsupport::run(QStringLiteral("update T_KOPLATE set KOPLATE_SALDO_OUT = 0"), {}, &app().IBDatabaseNach);
        c->spreader->load();
        c->saveButton->click();
        // The message about the balance is the last but one: the fallback meets amounts due that
        // are zero too, and another message follows.
        QCOMPARE(script.shown().at(script.shown().size() - 2).text,
                 QStringLiteral("Нельзя распределять оплату по нулевому исходящему сальдо. Оплата будет "
                                "распределена начислению."));
        QVERIFY(!c->closingBalanceBox->isChecked());
        closeCard();
    }

    // A new payment, typed or scanned, starts with its register's date; one
    // whose date was taken away is refused by the field's name, not saved.
    void newPaymentIsDatedAsItsRegister()
    {
        msg::Script script;
        // A second register with a date of its own, 26.02.2010 against 15.03.2010, shows that the
        // card takes the date from the register it is opened on and not from the one before.
        const int other = registerOf("18", QDate(2010, 2, 26));
        openCard(-1);
        PaymentCard *c = card();
        QCOMPARE(c->dateEdit->date(), QDate(2010, 3, 15));
        closeCard();
        const int keep = m_register;
        m_register = other;
        openCard(-1);
        QCOMPARE(c->dateEdit->date(), QDate(2010, 2, 26));
        closeCard();
        m_register = keep;

        // Scanned: the register's date too.
        openCard(-1);
        ScannedPayment scan;
        scan.code = QStringLiteral("021000000500000001");
        scan.account = m_account;
        scan.accountNumber = QStringLiteral("1001");
        scan.month = 2;
        scan.year = 2010;
        scan.amount = dec("600.00");
        // The card must already be open on its register: the scan brings account, period and
        // amount but no date.
        c->beginScannedPayment(scan);
        QCOMPARE(c->dateEdit->date(), QDate(2010, 3, 15));
        closeCard();

        // The cashier takes the date away: refused by the field's name,
        // nothing written, the date field takes the focus.
        openCard(-1);
        type(c->accountEdit, QStringLiteral("1001"));
        type(c->amountEdit, QStringLiteral("100"));
        c->dateEdit->setFocus();
        c->dateEdit->selectAll();
        // With the whole text selected, one Backspace blanks the date, which is a state of its own
        // and not some default day.
        QTest::keyClick(c->dateEdit, Qt::Key_Backspace);
        QVERIFY(c->dateEdit->isBlank());
        c->saveButton->click();
        QVERIFY(!script.shown().isEmpty());
        QCOMPARE(script.shown().last().text, kUndatedPaymentRefusal);
        QVERIFY(script.shown().last().text.contains(QStringLiteral("\"Дата оплаты\"")));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));
        // The title still lacks the ending of a stored payment, so the card has not taken the
        // refused save for a done one.
        QVERIFY(!c->windowTitle().endsWith(QStringLiteral(" (изменить)")));
        // Dated again, it is saved with the date typed.
        type(c->dateEdit, QStringLiteral("16032010"));
        c->saveButton->click();
        QCOMPARE(rows(QStringLiteral("select OPLATLS_DATE from T_OPLATLS")), QStringList{QStringLiteral("16.03.2010")});
        closeCard();
    }

    // The grid and the kopeck check list name every service: by the centre's
    // service where one is bound, else by the service's own name; the sums of
    // the list with a decimal comma.
    void servicesAreNamedBoundOrNot()
    {
        msg::Script script;
        const int heat = service(QStringLiteral("Отопление кв."));
        // The centre's name is made different from the service's own, so the grid shows which of
        // the two it uses.
        testsupport::run(QStringLiteral("update S_USLUGS set USLUGS_NAME = 'Теплоснабжение' where USLUGS_USLUG_ID = ?"),
                         {heat});
        // Adds a service directly, with no centre's service bound to it, and returns its key.
        auto unbound = [](const QString &name) {
            return key(QStringLiteral("insert into S_USLUG (USLUG_NAME, USLUG_SALDO) values (?, 1) returning USLUG_NPP"),
                       {name});
        };
        const int water = unbound(QStringLiteral("Холодная вода"));
        const int lift = unbound(QStringLiteral("Лифт"));
        const int acc = account(QStringLiteral("2002"));
        for (int s : {heat, water, lift})
            charge(acc, s, "10.00");
        // init() rebuilt the amounts due for its own account only, so the new account needs a run
        // of its own before the card can list its services.
        billing::RebuildAmountsDue().run(acc, false);

        openCard(-1);
        PaymentCard *c = card();
        type(c->accountEdit, QStringLiteral("2002"));
        QCOMPARE(c->spreader->rows().size(), 3);
        QStringList names;
        for (int r = 0; r < 3; ++r)
            names << c->spreader->model()->index(r, 0).data().toString();
        QCOMPARE(names, (QStringList{QStringLiteral("Теплоснабжение"), QStringLiteral("Холодная вода"),
                                     QStringLiteral("Лифт")}));

        // 100 over three equal services leaves a kopeck no kopeck service
        // takes: the list asks where it goes.
        QStringList listed;
        // 100.00 over three equal amounts gives 33.33 each, 99.99 together, and one kopeck is
        // over. The hook ticks row 1, the cold water, which therefore ends with 33.34.
        onNextModal([&](QWidget *w) {
            auto *list = qobject_cast<CheckListDialog *>(w);
            QVERIFY(list);
            for (int i = 0; i < list->checkList->count(); ++i)
                listed << list->checkList->item(i)->text();
            list->setChecked(1, true);
            list->ok();
        });
        type(c->amountEdit, QStringLiteral("100"));
        c->saveButton->click();
        QCOMPARE(listed, (QStringList{QStringLiteral("Теплоснабжение ,уже распределено:33,33"),
                                      QStringLiteral("Холодная вода ,уже распределено:33,33"),
                                      QStringLiteral("Лифт ,уже распределено:33,33")}));
        QCOMPARE(linesOf(c->keyEdit->value()), (QStringList{QStringLiteral("%1|33.33|0.00|-1").arg(heat),
                                                            QStringLiteral("%1|33.34|0.00|-1").arg(water),
                                                            QStringLiteral("%1|33.33|0.00|-1").arg(lift)}));
        closeCard();
    }

    void scannedPaymentSavesOnTheSecondScan()
    {
        openCard(-1);
        PaymentCard *c = card();
        ScannedPayment s;
        s.code = QStringLiteral("021000000500000001");
        s.account = m_account;
        s.accountNumber = QStringLiteral("1001");
        s.month = 2;
        s.year = 2010;
        s.amount = dec("600.00");
        c->beginScannedPayment(s);
        QVERIFY(c->scanTimer->isActive());
        QCOMPARE(c->spreader->rows().size(), 3);
        // Part of the code does nothing yet. Only when the field holds the whole code of the
        // payment on screen is the payment saved, the card closed and its timer stopped.
        QTest::keyClicks(c->scanEdit, QStringLiteral("0210"));
        QVERIFY(c->isVisible());
        c->scanEdit->setText(s.code);
        QVERIFY(!c->isVisible());
        QVERIFY(!c->scanTimer->isActive());
        QCOMPARE(scalar(QStringLiteral("select sum(OPLAT_SUMMA) from T_OPLAT")), qint64(600));
    }

    void linesListGuardsAndFilters()
    {
        const int part = share(m_account);
        // The two charges on the share raise the amount due to 600 + 50 + 20 = 670, the amount
        // paid first below.
        charge(m_account, m_heat, "50.00", part);
        charge(m_account, m_water, "20.00", part);
        PaymentWriter writer;
        Payment p;
        p.registerKey = m_register;
        p.account = m_account;
        p.month = 2;
        p.year = 2010;
        p.amount = dec("670.00");
        p.slice = accounts::DueSlice{QString(), -1, -1, -1};
        // The first payment is spread over the shares too, the second only over the account
        // without them, so the list has lines of both kinds to filter.
        p.overShares = true;
        QCOMPARE(writer.save(p, {}, {}), SaveResult::Saved);
        Payment whole = p;
        // The copy gets key 0, so it is stored as a second payment and does not overwrite the
        // first.
        whole.npp = 0;
        whole.overShares = false;
        whole.amount = dec("67.00");
        QCOMPARE(writer.save(whole, {}, {}), SaveResult::Saved);

        QWidget panel;
        panel.setLayout(new QVBoxLayout);
        panel.show();
        auto *list = windows::instanceAs<LineList>(QStringLiteral("A_T_OPLAT"));
        list->dock(&panel, m_account);
        const int all = list->rowCount();
        QVERIFY(all > 3);
        // Outside the administrator's mode the commands do nothing at all.
        msg::Script script;
        {
            // Whatever would open is counted and closed.
            int opened = 0;
            // A modal window would block the command that opened it, but timers still fire in its
            // event loop. The catcher closes such a window and counts it, so a mistake shows as a
            // failed comparison and not as a test that hangs.
            QTimer catcher;
            catcher.setInterval(5);
            connect(&catcher, &QTimer::timeout, [&] {
                if (QWidget *m = QApplication::activeModalWidget()) {
                    ++opened;
                    if (auto *e = qobject_cast<EditDialogBase *>(m))
                        e->CloseWithoutAsking = true;
                    m->close();
                }
            });
            catcher.start();
            list->newRow();
            list->editRow();
            list->copyRow();
            list->deleteRow();
            QCOMPARE(opened, 0);
        }
        QVERIFY(script.shown().isEmpty());
        QCOMPARE(list->rowCount(), all);

        // The share filter and the service filter narrow together.
        list->shareBox->setCurrentIndex(2); // only shares
        list->shareCodes->setCurrentIndex(2);
        // Setting the index from code does not send activated, which Qt keeps for the user's
        // choice, so the signal is sent by hand to run the filter.
        emit list->shareBox->activated(2);
        for (int r = 0; r < list->rowCount(); ++r)
            QVERIFY(list->value(r, QStringLiteral("OPLAT_DOLA_ID")).toInt() > 0);
        const int shares = list->rowCount();
        // Here the centre's number of a service is its own key plus 100. findText gives -1 if it
        // is missing, so a place above 0 means a real entry after the first one.
        const int heat = list->serviceCodes->findText(QString::number(100 + m_heat));
        QVERIFY(heat > 0);
        list->serviceBox->setCurrentIndex(heat);
        emit list->serviceBox->activated(heat);
        // The share had lines for heating and for water, so adding the service filter must leave
        // fewer rows than the share filter alone.
        QVERIFY(list->rowCount() < shares);
        for (int r = 0; r < list->rowCount(); ++r) {
            QCOMPARE(list->value(r, QStringLiteral("OPLAT_USLUGS_ID")).toInt(), qint64(100 + m_heat));
            QVERIFY(list->value(r, QStringLiteral("OPLAT_DOLA_ID")).toInt() > 0);
        }
        emit list->shareBox->activated(1); // without shares
        for (int r = 0; r < list->rowCount(); ++r)
            QVERIFY(list->value(r, QStringLiteral("OPLAT_DOLA_ID")).toInt() <= 0);

        // The administrator changes a line's sum: its period and slice stay.
        app().AdminSetupMode = true;
        app().AdminComputedEdit = true;
        // The share filter is cleared before a line is picked for the administrator's change.
        emit list->shareBox->activated(0);
        const int line = list->currentKey();
        const QString context = QStringLiteral("select OPLAT_MONTH, OPLAT_YEAR, OPLAT_NAMEPERIOD, OPLAT_DOLA_ID, "
                                               "OPLAT_OPLATLS_ID, OPLAT_PAY_REESTR_ID from T_OPLAT where OPLAT_NPP = ?");
        // The line's period, share, payment and register are read before the edit and compared
        // after it, as the editor must write the sum without touching them.
        const QStringList contextBefore = rows(context, {line});
        onNextModal([](QWidget *w) {
            auto *ed = qobject_cast<LineEditor *>(w);
            QVERIFY(ed);
            QVERIFY(ed->windowTitle().endsWith(QStringLiteral(" (изменить)")));
            auto *sum = ed->findChild<QLineEdit *>(QStringLiteral("OPLAT_SUMMA"));
            sum->setText(QStringLiteral("12.34"));
            ed->ok();
        });
        list->editRow();
        QCOMPARE(rows(QStringLiteral("select OPLAT_SUMMA from T_OPLAT where OPLAT_NPP = ?"), {line}),
                 QStringList{QStringLiteral("12.34")});
        QCOMPARE(rows(context, {line}), contextBefore);

        // The administrator deletes a line; nothing else is recounted.
        const QString totals = totalsOf(m_register);
        script.answer(msg::Button::Yes);
        const int before = list->rowCount();
        list->deleteRow();
        QCOMPARE(list->rowCount(), before - 1);
        QCOMPARE(totalsOf(m_register), totals);
        list->hide();
    }

    void viewsShowTheAccountsPayments()
    {
        PaymentWriter writer;
        Payment p;
        p.registerKey = m_register;
        p.account = m_account;
        p.month = 2;
        p.year = 2010;
        p.periodName = QStringLiteral("Март 2010");
        p.amount = dec("600.00");
        p.comment = QStringLiteral("касса");
        p.slice = accounts::DueSlice{QString(), -1, -1, -1};
        QCOMPARE(writer.save(p, {}, {}), SaveResult::Saved);
        // The second account pays into the same register, so a view that forgot to filter by
        // account would show its 10.00 as well.
        const int other = account(QStringLiteral("1002"));
        charge(other, m_heat, "10.00");
        Payment q = p;
        q.npp = 0;
        q.account = other;
        q.amount = dec("10.00");
        QCOMPARE(writer.save(q, {}, {}), SaveResult::Saved);

        for (const char *name : {"AOplatsLSReestrUslug", "AOplatsLSReestr"}) {
            auto *view = windows::instanceAs<PaymentsView>(QLatin1String(name));
            // The account is set before show(), because the view loads its rows for that key.
            view->accountKey->setValue(m_account);
            view->show();
            // One view has a row for the whole payment, the other a row for each of its three
            // service lines. The sum field differs in name, but both footers must come to 600,00.
            QCOMPARE(view->rowCount(), QLatin1String(name) == QLatin1String("AOplatsLSReestr") ? 1 : 3);
            const QString sumField = QLatin1String(name) == QLatin1String("AOplatsLSReestr") ? QStringLiteral("OPLATLS_SUMM")
                                                                                              : QStringLiteral("OPLAT_SUMMA");
            QCOMPARE(view->footer->sumText(sumField), QStringLiteral("600,00"));
            view->hide();
        }
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots as
// tests. The moc file is included below because the Q_OBJECT class is declared in a source file
// and not in a header.
QTEST_MAIN(TestPaymentWindows)
#include "tst_paymentwindows.moc"
