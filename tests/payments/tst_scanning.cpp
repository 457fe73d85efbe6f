// The register's payment list driven as a cashier drives it: the list docked
// in the register card's tab with its blinking prompt, codes typed into the
// scan box the way a scanner types them (digit by digit, then Enter, or no
// Enter at all), the card filled in from the code and saved by the second
// scan, the refusals of codes that are not codes or name no account, the
// account filter, the commands and the delete of a payment in one
// transaction.
#include "paymentsfixture.h"

#include "accounts/editorpages.h"
#include "billing/rebuildamountsdue.h"
#include "payments/epdcode.h"
#include "payments/paymentcard.h"
#include "payments/paymentlists.h"
#include "payments/registers.h"
#include "payments/scanbox.h"
#include "payments/sumfooter.h"
#include "platform/messages.h"
#include "platform/reportprepared.h"
#include "program/registerall.h"
#include "shell/mainform.h"
#include "shell/windowregistry.h"
#include "waitguard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <QPushButton>

using namespace payments;
using namespace paytest;
using testsupport::onNextModal;
using testsupport::scalar;

namespace {

PaymentCard *card()
{
    return windows::instanceAs<PaymentCard>(QStringLiteral("A_T_OPLATLS_E"));
}

RegisterCard *registerCard()
{
    return windows::instanceAs<RegisterCard>(QStringLiteral("A_T_PAY_REESTR_E"));
}

RegisterPaymentList *list()
{
    return windows::instanceAs<RegisterPaymentList>(QStringLiteral("A_T_OPLATLS"));
}

// A scanner: the digits one key at a time, then its Enter.
void scan(QLineEdit *box, const QString &code, bool enter = true)
{
    box->setFocus();
    for (const QChar c : code)
        QTest::keyClick(box, c.toLatin1());
    if (enter)
        QTest::keyClick(box, Qt::Key_Return);
}

QString code(int account, const char *amount, int share = 0, int year = 2010, int month = 2)
{
    return *epdCodeText(month, year, share, 0, 0, dec(amount), account);
}

void closeCard()
{
    if (card()->isVisible()) {
        card()->CloseWithoutAsking = true;
        card()->close();
    }
}

} // namespace

class TestScanning : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    int m_heat = 0, m_water = 0, m_repair = 0, m_account = 0, m_register = 0;

    // The register card open on the register with its payments tab shown.
    RegisterPaymentList *openPayments(bool scanning)
    {
        RegisterCard *c = registerCard();
        c->EditNpp = m_register;
        c->EditMode = true;
        c->CallerCaption = QStringLiteral("Реестры оплат");
        c->show();
        c->scanBox->setChecked(scanning);
        c->pages->setCurrentIndex(0);
        c->pages->setCurrentIndex(1);
        return list();
    }
    // The amounts due of the account: 1000.00 with bank parts of 20.40
    // (2 % of what is paid with them) outside the voluntary service, whose
    // 300.00 carry 3 %;
    // the rebuild works them out of the services' percentages, as every
    // save does again.
    void setBankParts()
    {
        testsupport::run(QStringLiteral("update S_USLUG set USLUG_BANKPROCENT = 2 where USLUG_NPP in (?, ?)"),
                         {m_heat, m_water});
        testsupport::run(QStringLiteral("update S_USLUG set USLUG_BANKPROCENT = 3 where USLUG_NPP = ?"), {m_repair});
        billing::RebuildAmountsDue().run(m_account, false);
    }
    int payments() { return int(scalar(QStringLiteral("select count(*) from T_OPLATLS"))); }

private slots:
    void initTestCase()
    {
        MainForm::showSplash = false;
        program::registerAllWindows();
    }
    void init()
    {
        m_db = std::make_unique<Databases>();
        m_heat = service(QStringLiteral("Отопление"));
        m_water = service(QStringLiteral("Вода"));
        m_repair = service(QStringLiteral("Ремонт"), false, true);
        m_account = account(QStringLiteral("1001"));
        charge(m_account, m_heat, "600.00");
        charge(m_account, m_water, "400.00");
        charge(m_account, m_repair, "300.00");
        m_register = registerOf("17");
        billing::RebuildAmountsDue().run(m_account, false);
    }
    void cleanup()
    {
        closeCard();
        for (const char *n : {"A_T_PAY_REESTR_E", "A_T_OPLATLS"})
            if (QWidget *w = windows::instance(QString::fromLatin1(n))) {
                if (auto *e = qobject_cast<EditDialogBase *>(w))
                    e->CloseWithoutAsking = true;
                w->close();
                w->hide();
            }
        m_db.reset();
    }

    void theListIsDockedWithItsPrompt()
    {
        RegisterPaymentList *l = openPayments(true);
        QVERIFY(l->isVisible());
        QCOMPARE(l->scanPrompt->text(), QStringLiteral("Cканируйте штрих-код!!!!"));
        QCOMPARE(l->scanPrompt->text().at(0), QLatin1Char('C')); // a Latin letter
        QVERIFY(l->promptTimer->isActive());
        QCOMPARE(l->promptTimer->interval(), 700);
        const bool shown = l->scanPrompt->isVisible();
        QMetaObject::invokeMethod(l->promptTimer, "timeout");
        QCOMPARE(l->scanPrompt->isVisible(), !shown);
        QMetaObject::invokeMethod(l->promptTimer, "timeout");
        QCOMPARE(l->scanPrompt->isVisible(), shown);
        QCOMPARE(l->window()->focusWidget(), static_cast<QWidget *>(l->scanEdit));
        // Shown again with scanning off: the prompt stops.
        RegisterPaymentList *again = openPayments(false);
        QVERIFY(!again->promptTimer->isActive());
        QVERIFY(!again->scanPrompt->isVisible());
        // The account editor's buttons of this part are enabled.
        accounts::DockingPage input(QStringLiteral("p"), QStringLiteral("h"), accounts::inputPageDockings());
        QVERIFY(input.button(QStringLiteral("sBitBtn36"))->isEnabled());
        accounts::DockingPage history(QStringLiteral("p2"), QStringLiteral("h2"), accounts::historyPageDockings());
        QVERIFY(history.button(QStringLiteral("sBitBtn25"))->isEnabled());
        QVERIFY(history.button(QStringLiteral("sBitBtn26"))->isEnabled());
    }

    void aScannedCodeOpensTheCardAndTheSecondScanSavesIt()
    {
        setBankParts();
        RegisterPaymentList *l = openPayments(true);
        const QString c = code(m_account, "500.00");
        // Digit by digit: nothing opens before the code is complete.
        l->scanEdit->setFocus();
        for (int i = 0; i < c.size(); ++i) {
            QTest::keyClick(l->scanEdit, c.at(i).toLatin1());
            QVERIFY2(!card()->isVisible(), qPrintable(QString::number(i)));
        }
        QTest::keyClick(l->scanEdit, Qt::Key_Return);
        PaymentCard *p = card();
        QVERIFY(p->isVisible());
        QVERIFY(!p->isModal()); // the list stays usable beside it
        QCOMPARE(p->accountKey->value(), m_account);
        QCOMPARE(p->accountEdit->text(), QStringLiteral("1001"));
        QCOMPARE(p->registerKeyEdit->value(), m_register);
        QCOMPARE(p->spreader->periodName(), QStringLiteral("Март 2010"));
        QCOMPARE(p->spreader->sliceIndex(), 0);
        QCOMPARE(p->spreader->rows().size(), 3);
        QCOMPARE(p->amountEdit->text(), QStringLiteral("500,00"));
        QCOMPARE(p->bankEdit->text(), QStringLiteral("10,20")); // 500.00 x 20.40 / 1000.00
        QCOMPARE(p->ScanCode, c);
        QVERIFY(p->scanLabel->isVisible());
        QVERIFY(p->scanTimer->isActive());
        QVERIFY(l->scanEdit->text().isEmpty());
        QCOMPARE(payments(), 0);

        // Another document's code does not jam the card's box.
        scan(p->scanEdit, code(m_account, "1.00"), false);
        QVERIFY(p->isVisible());
        QVERIFY(p->scanEdit->text().isEmpty());
        // The same code again: saved, the card closes, the box waits.
        scan(p->scanEdit, c, false);
        QVERIFY(!p->isVisible());
        QTest::keyClick(l->scanEdit, Qt::Key_Return); // the scanner's Enter lands in the list's box
        QVERIFY(l->scanEdit->text().isEmpty());
        QCOMPARE(l->window()->focusWidget(), static_cast<QWidget *>(l->scanEdit));
        QCOMPARE(rows(QStringLiteral("select OPLATLS_NOMLS_ID, OPLATLS_SUMM, OPLATLS_BANKPROCENT_OPLAT, OPLATLS_MONTH, "
                                     "OPLATLS_YEAR, OPLATLS_DOLA_ID from T_OPLATLS")),
                 QStringList{QStringLiteral("%1|500.00|10.20|2|2010|-1").arg(m_account)});
        QCOMPARE(totalsOf(m_register), QStringLiteral("500.00|1|10.20|0.00"));
        QCOMPARE(l->rowCount(), 1);
        QCOMPARE(l->footer->sumText(QStringLiteral("OPLATLS_SUMM")), QStringLiteral("500,00"));
        QCOMPARE(l->value(0, QStringLiteral("NOMLS_NAME")).toString(), QStringLiteral("1001"));
    }

    // Nobody types into a scanned card: its "Дата оплаты" is the register's
    // date, shown before the second scan and saved with the payment.
    void aScannedPaymentIsDatedByItsRegister()
    {
        testsupport::run(QStringLiteral("update T_PAY_REESTR set PAY_REESTR_DATE = '2010-03-22' where PAY_REESTR_NPP = ?"),
                         {m_register});
        RegisterPaymentList *l = openPayments(true);
        const QString c = code(m_account, "500.00");
        scan(l->scanEdit, c);
        PaymentCard *p = card();
        QVERIFY(p->isVisible());
        QCOMPARE(p->dateEdit->date(), QDate(2010, 3, 22));
        scan(p->scanEdit, c, false);
        QVERIFY(!p->isVisible());
        QCOMPARE(rows(QStringLiteral("select OPLATLS_DATE from T_OPLATLS")), QStringList{QStringLiteral("22.03.2010")});
        // The next scan starts from its own register's date, not the last card's.
        testsupport::run(QStringLiteral("update T_PAY_REESTR set PAY_REESTR_DATE = '2010-03-25' where PAY_REESTR_NPP = ?"),
                         {m_register});
        scan(l->scanEdit, c);
        QVERIFY(p->isVisible());
        QCOMPARE(p->dateEdit->date(), QDate(2010, 3, 25));
    }

    // The "Реестр" print of a register's payments ends with its total line:
    // the sum of the lines printed, which is the register's own total.
    void theRegisterPrintEndsWithItsTotal()
    {
        const int second = account(QStringLiteral("1002"));
        for (const auto &[ls, sum, bank] : {std::tuple{m_account, "100.10", "2.50"}, std::tuple{second, "200.20", "5.01"},
                                            std::tuple{m_account, "0.33", "0.00"}})
            testsupport::run(QStringLiteral("insert into T_OPLATLS (OPLATLS_PAY_REESTR_ID, OPLATLS_NOMLS_ID, OPLATLS_SUMM, "
                                            "OPLATLS_BANKPROCENT_OPLAT, OPLATLS_MONTH, OPLATLS_YEAR, OPLATLS_NAMEPERIOD) "
                                            "values (?, ?, ?, ?, 2, 2010, 'Март 2010')"),
                             {m_register, ls, QString::fromLatin1(sum), QString::fromLatin1(bank)});
        // Another register's payment is no line of this one.
        const int other = registerOf("18");
        testsupport::run(QStringLiteral("insert into T_OPLATLS (OPLATLS_PAY_REESTR_ID, OPLATLS_NOMLS_ID, OPLATLS_SUMM, "
                                        "OPLATLS_BANKPROCENT_OPLAT) values (?, ?, 999.99, 9.99)"),
                         {other, m_account});
        QCOMPARE(totalsOf(m_register).section(QLatin1Char('|'), 0, 0), QStringLiteral("300.63"));
        QCOMPARE(totalsOf(m_register).section(QLatin1Char('|'), 2, 2), QStringLiteral("7.51"));

        RegisterPaymentList *l = openPayments(false);
        QCOMPARE(l->rowCount(), 3);
        const auto printed = l->prepareRegister();
        const QStringList lines = printed->textsOfBand(QStringLiteral("MasterData1"));
        QVERIFY2(lines.contains(QStringLiteral("100,10")) && lines.contains(QStringLiteral("200,20"))
                     && lines.contains(QStringLiteral("0,33")),
                 qPrintable(lines.join(QLatin1Char('|'))));
        const QStringList totals = printed->textsOfBand(QStringLiteral("ReportSummary1"));
        QVERIFY2(totals.contains(QStringLiteral("Итого")), qPrintable(totals.join(QLatin1Char('|'))));
        QVERIFY2(totals.contains(QStringLiteral("300,63")), qPrintable(totals.join(QLatin1Char('|'))));
        QVERIFY2(totals.contains(QStringLiteral("7,51")), qPrintable(totals.join(QLatin1Char('|'))));
        QCOMPARE(l->footer->sumText(QStringLiteral("OPLATLS_SUMM")), QStringLiteral("300,63"));
    }

    // As the cashier works: the register list shown modally as the menu
    // shows it, the register card opened from it (modal too), scanning
    // ticked, and the scanner typing into whatever has the keyboard focus.
    // The card a scan opens comes in front of the modal register card and
    // takes the keys: the second scan there saves the payment and hands the
    // keys back to the list's scan box; its "Закрыть" closes it.
    void aScanFromTheModalRegisterCardIsConfirmedInThePaymentCard()
    {
        auto *registers = windows::instanceAs<RegisterList>(QStringLiteral("A_T_PAY_REESTR"));
        QVERIFY(registers);
        const QString first = code(m_account, "500.00");
        const QString second = code(m_account, "7.00");
        // The scanner types into the window that has the keys, as the
        // window system hands them.
        auto scanner = [](const QString &text) {
            QWindow *w = QGuiApplication::focusWindow();
            QVERIFY(w);
            for (const QChar c : text)
                QTest::keyClick(w, c.toLatin1());
            QTest::keyClick(w, Qt::Key_Return);
        };
        bool reached = false;
        onNextModal([&](QWidget *w) {
            QCOMPARE(w, static_cast<QWidget *>(registers));
            onNextModal([&](QWidget *c) {
                RegisterCard *rc = registerCard();
                QCOMPARE(c, static_cast<QWidget *>(rc));
                QTest::mouseClick(rc->scanBox, Qt::LeftButton, {}, QPoint(4, rc->scanBox->height() / 2));
                QVERIFY(rc->scanBox->isChecked());
                QTest::mouseClick(rc->paymentsButton, Qt::LeftButton);
                QCOMPARE(rc->pages->currentIndex(), 1);
                RegisterPaymentList *l = list();
                rc->activateWindow(); // the cashier's click on the card
                QVERIFY(QTest::qWaitForWindowActive(rc));
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(l->scanEdit));

                scanner(first);
                PaymentCard *p = card();
                QVERIFY(p->isVisible());
                QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(rc));
                // In front of the register card and holding the keys.
                QVERIFY(QTest::qWaitForWindowActive(p));
                QCOMPARE(p->ScanCode, first);
                scanner(first);
                QVERIFY(!p->isVisible());
                QCOMPARE(payments(), 1);
                rc->activateWindow(); // the cashier's click on the card
                QVERIFY(QTest::qWaitForWindowActive(rc));
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(l->scanEdit));
                QCOMPARE(l->rowCount(), 1);

                // The next receipt: opened, then given up with "Закрыть".
                scanner(second);
                QVERIFY(p->isVisible());
                QCOMPARE(p->ScanCode, second);
                auto *closeButton = p->findChild<QPushButton *>(QStringLiteral("sButtonCencel"));
                QVERIFY(closeButton);
                QTest::mouseClick(closeButton, Qt::LeftButton);
                QVERIFY(!p->isVisible());
                QCOMPARE(payments(), 1);
                QCOMPARE(rows(QStringLiteral("select OPLATLS_SUMM from T_OPLATLS")), QStringList{QStringLiteral("500.00")});
                reached = true;
                rc->CloseWithoutAsking = true;
                rc->closeButton->click();
            });
            registers->setCurrentRow(0);
            QTest::keyClick(registers->grid, Qt::Key_Return);
        });
        windows::showModal(registers);
        QVERIFY(reached);
    }

    void aCodeWithoutEnterIsTakenAfterThePause()
    {
        RegisterPaymentList *l = openPayments(true);
        l->scanEdit->setPause(30);
        const QString c = code(m_account, "12.34");
        scan(l->scanEdit, c.left(23), false);
        QTest::qWait(100);
        QVERIFY(!card()->isVisible()); // 23 digits wait, however long
        QTest::keyClick(l->scanEdit, c.at(23).toLatin1());
        QTRY_VERIFY_WITH_TIMEOUT(card()->isVisible(), testsupport::waitGuardMs);
        QCOMPARE(card()->amountEdit->text(), QStringLiteral("12,34"));
        l->scanEdit->setPause(150);
    }

    void codesThatAreNoCodesAreToldAndTakeNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("23 digits") << "02100000050000000000001" << "Штрих-код не распознан: 02100000050000000000001";
        QTest::newRow("25 digits") << "0210000005000000000000011" << "Штрих-код не распознан: 0210000005000000000000011";
        QTest::newRow("a letter") << "02100000050000000000000A" << "Штрих-код не распознан: 02100000050000000000000A";
        QTest::newRow("month 12") << "121000000500000000000001" << "Штрих-код не распознан: 121000000500000000000001";
        QTest::newRow("no such account") << "021000000500000000999999" << "Нет л.с. с кодом 999999";
        QTest::newRow("an account key of zeros") << "021000000500000000000000" << "Нет л.с. с кодом 0";
    }
    void codesThatAreNoCodesAreToldAndTakeNothing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        RegisterPaymentList *l = openPayments(true);
        scan(l->scanEdit, typed);
        QCOMPARE(l->messageLabel->text(), message);
        QVERIFY(l->scanEdit->text().isEmpty());
        QVERIFY(!card()->isVisible());
        QCOMPARE(payments(), 0);
        // The next code goes through.
        scan(l->scanEdit, code(m_account, "5.00"));
        QVERIFY(card()->isVisible());
        QVERIFY(l->messageLabel->text().isEmpty());
    }

    void withScanningOffTheCodeStaysInTheBox()
    {
        RegisterPaymentList *l = openPayments(false);
        const QString c = code(m_account, "5.00");
        scan(l->scanEdit, c);
        QVERIFY(!card()->isVisible());
        QCOMPARE(l->scanEdit->text(), c);
    }

    void aSliceOrPeriodTheAccountHasNotFallsBack()
    {
        const int part = share(m_account);
        QCOMPARE(part, 2);
        charge(m_account, m_heat, "50.00", part);
        billing::RebuildAmountsDue().run(m_account, false);
        setBankParts();
        RegisterPaymentList *l = openPayments(true);

        scan(l->scanEdit, code(m_account, "25.00", part));
        PaymentCard *p = card();
        QVERIFY(p->isVisible());
        QCOMPARE(p->spreader->currentSlice().share, part);
        QCOMPARE(p->spreader->rows().size(), 1);
        QCOMPARE(p->bankEdit->text(), QStringLiteral("0,51")); // 25.00 x 1.02 / 50.00
        closeCard();

        // A share the account does not have: the whole account.
        scan(l->scanEdit, code(m_account, "25.00", 7));
        QVERIFY(p->isVisible());
        QCOMPARE(p->spreader->sliceIndex(), 0);
        closeCard();

        // A period the charges database does not keep: the latest one, and
        // no bank part to go by.
        scan(l->scanEdit, code(m_account, "25.00", 0, 2009, 5));
        QVERIFY(p->isVisible());
        QCOMPARE(p->spreader->periodName(), QStringLiteral("Март 2010"));
        QCOMPARE(p->amountEdit->text(), QStringLiteral("25,00"));
        QCOMPARE(p->bankEdit->text(), QStringLiteral("0,00"));
        closeCard();
    }

    void theAccountFilterIsBound()
    {
        const int other = account(QStringLiteral("10'2"));
        charge(other, m_heat, "10.00");
        billing::RebuildAmountsDue().run(other, false);
        PaymentWriter writer;
        for (int a : {m_account, other}) {
            Payment p;
            p.registerKey = m_register;
            p.account = a;
            p.month = 2;
            p.year = 2010;
            p.amount = dec("10.00");
            p.slice = accounts::DueSlice{QString(), -1, -1, -1};
            QCOMPARE(writer.save(p, {}, {}), SaveResult::Saved);
        }
        RegisterPaymentList *l = openPayments(false);
        QCOMPARE(l->rowCount(), 2);
        l->accountEdit->setFocus();
        QTest::keyClicks(l->accountEdit, QStringLiteral("10'"));
        QCOMPARE(l->messageLabel->text(), QStringLiteral("Нет л.с. за № 10'"));
        QCOMPARE(l->rowCount(), 2);
        QTest::keyClicks(l->accountEdit, QStringLiteral("2"));
        QCOMPARE(l->filterAccountKey->value(), other);
        QCOMPARE(l->rowCount(), 1);
        QCOMPARE(l->value(0, QStringLiteral("OPLATLS_NOMLS_ID")).toInt(), qint64(other));
        QVERIFY(l->messageLabel->text().isEmpty());
        QTest::keyClick(l->accountEdit, Qt::Key_Backspace);
        QCOMPARE(l->messageLabel->text(), QStringLiteral("Нет л.с. за № 10'"));
        QCOMPARE(l->rowCount(), 1); // kept as it was
        QTest::keyClick(l->accountEdit, Qt::Key_Delete);
        QVERIFY(l->accountEdit->text().isEmpty());
        QCOMPARE(l->filterAccountKey->value(), 0);
        QCOMPARE(l->rowCount(), 2);
    }

    void commandsOpenTheCard()
    {
        msg::Script script;
        RegisterPaymentList *l = openPayments(false);
        // An empty list: only "новый" opens.
        l->editRow();
        l->copyRow();
        l->deleteRow();
        QVERIFY(script.shown().isEmpty());
        int npp = 0;
        onNextModal([&](QWidget *w) {
            auto *p = qobject_cast<PaymentCard *>(w);
            QVERIFY(p);
            QCOMPARE(p->windowTitle(), QStringLiteral("Оплата по л/с (новый)"));
            QCOMPARE(p->registerKeyEdit->value(), m_register);
            p->accountEdit->setFocus();
            p->accountEdit->selectAll();
            QTest::keyClicks(p->accountEdit, QStringLiteral("1001"));
            p->amountEdit->setText(QStringLiteral("100"));
            p->saveButton->click();
            npp = p->keyEdit->value();
        });
        l->newRow();
        QVERIFY(npp > 0);
        QCOMPARE(l->rowCount(), 1);
        QCOMPARE(l->currentKey(), npp);
        onNextModal([&](QWidget *w) {
            auto *p = qobject_cast<PaymentCard *>(w);
            QCOMPARE(p->windowTitle(), QStringLiteral("Оплата по л/с (изменить)"));
            QCOMPARE(p->keyEdit->value(), npp);
        });
        l->editRow();
        // In an archive "новый" and "копировать" are refused, "изменить" opens.
        app().ArchiveMode = true;
        l->newRow();
        l->copyRow();
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("В архивной базе нельзя делать изменения"),
                                              QStringLiteral("В архивной базе нельзя делать изменения")}));
        bool opened = false;
        onNextModal([&](QWidget *) { opened = true; });
        l->editRow();
        QVERIFY(opened);
    }

    void aDeleteIsOneTransaction()
    {
        PaymentWriter writer;
        Payment p;
        p.registerKey = m_register;
        p.account = m_account;
        p.month = 2;
        p.year = 2010;
        p.amount = dec("600.00");
        p.penalty = dec("15.00");
        p.slice = accounts::DueSlice{QString(), -1, -1, -1};
        SaveDialogue yes;
        yes.bookPenalty = [] { return true; };
        QCOMPARE(writer.save(p, {}, yes), SaveResult::Saved);
        Payment q = p;
        q.npp = 0;
        q.penalty = Decimal();
        q.amount = dec("100.00");
        QCOMPARE(writer.save(q, {}, {}), SaveResult::Saved);
        QCOMPARE(totalsOf(m_register), QStringLiteral("700.00|2|0.00|15.00"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_PENI_OPLAT where PENI_OPLAT_OPLATLS_ID = ?"), {p.npp}),
                 qint64(1));
        const QString paid = paidInLedger(m_account);
        QCOMPARE(paid, QStringLiteral("700.00"));

        RegisterPaymentList *l = openPayments(false);
        msg::Script script;
        const int row = [&] {
            for (int r = 0; r < l->rowCount(); ++r)
                if (l->value(r, QStringLiteral("OPLATLS_NPP")).toInt() == p.npp)
                    return r;
            return -1;
        }();
        l->setCurrentRow(row);
        script.answer(msg::Button::No);
        l->deleteRow();
        QCOMPARE(payments(), 2);
        // A failure before the commit: nothing changes.
        l->writerMidway = [](const QString &step, int) {
            if (step == QLatin1String("deleted"))
                throw std::runtime_error("injected");
        };
        l->setCurrentRow(row);
        script.answer(msg::Button::Yes);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, l->deleteRow());
        QCOMPARE(payments(), 2);
        QCOMPARE(linesOf(p.npp).size(), 2);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_PENI_OPLAT where PENI_OPLAT_OPLATLS_ID = ?"), {p.npp}),
                 qint64(1));
        QCOMPARE(totalsOf(m_register), QStringLiteral("700.00|2|0.00|15.00"));
        QCOMPARE(paidInLedger(m_account), paid);
        // Now through: lines, penalty row and payment go, the register is
        // recounted, the account rebuilt.
        l->writerMidway = nullptr;
        l->reopen();
        l->setCurrentRow(row);
        script.answer(msg::Button::Yes);
        l->deleteRow();
        QCOMPARE(payments(), 1);
        QVERIFY(linesOf(p.npp).isEmpty());
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_PENI_OPLAT where PENI_OPLAT_OPLATLS_ID = ?"), {p.npp}),
                 qint64(0));
        QCOMPARE(totalsOf(m_register), QStringLiteral("100.00|1|0.00|0.00"));
        QCOMPARE(paidInLedger(m_account), QStringLiteral("100.00"));
        QCOMPARE(l->rowCount(), 1);
        // Refused in an archive.
        app().ArchiveMode = true;
        l->deleteRow();
        QCOMPARE(script.shown().last().text, QStringLiteral("В архивной базе нельзя делать изменения"));
        QCOMPARE(payments(), 1);
    }
};

QTEST_MAIN(TestScanning)
#include "tst_scanning.moc"
