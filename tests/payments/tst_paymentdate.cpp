// A date mistyped in the payment card ("32.13.2026") is never saved as a
// blank or as the last good date: leaving the field with Tab and saving both
// say "Вы неверно указали дату в поле "Дата оплаты"..." and keep the focus in the field, the text
// as typed; mended, the payment saves with the date typed.
#include "paymentsfixture.h"

#include "billing/rebuildamountsdue.h"
#include "payments/paymentcard.h"
#include "payments/paymentdate.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "shell/mainform.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace payments;
using namespace paytest;
using testsupport::scalar;

namespace {

PaymentCard *dateCard()
{
    return windows::instanceAs<PaymentCard>(QStringLiteral("A_T_OPLATLS_E"));
}

void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The field named by its caption, with what was typed.
const QString kWrongDate = QStringLiteral("Вы неверно указали дату в поле \"Дата оплаты\": \"32.13.2026\"");

} // namespace

class TestPaymentDate : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    int m_account = 0, m_register = 0;

private slots:
    void initTestCase()
    {
        MainForm::showSplash = false;
        program::registerAllWindows();
    }
    void init()
    {
        m_db = std::make_unique<Databases>();
        const int heat = service(QStringLiteral("Отопление"));
        m_account = account(QStringLiteral("1001"));
        charge(m_account, heat, "100.00");
        m_register = registerOf("17");
        billing::RebuildAmountsDue().run(m_account, false);
    }
    void cleanup()
    {
        if (PaymentCard *c = dateCard()) {
            c->CloseWithoutAsking = true;
            c->close();
        }
        m_db.reset();
    }

    void aMistypedDateIsToldAndKept()
    {
        msg::Script script;
        PaymentCard *c = dateCard();
        c->RegisterKey = m_register;
        c->EditNpp = -1;
        c->EditMode = true;
        c->CallerCaption = QStringLiteral("Оплаты");
        c->show();
        QApplication::setActiveWindow(c);
        typeInto(c->accountEdit, QStringLiteral("1001"));
        typeInto(c->amountEdit, QStringLiteral("100"));
        auto *date = qobject_cast<BlankDateEdit *>(c->dateEdit);
        QVERIFY(date);
        date->setFocus();
        date->setCursorPosition(0);
        QTest::keyClicks(date, QStringLiteral("32132026"));
        QCOMPARE(date->maskText(), QStringLiteral("32.13.2026"));

        // Leaving the field: told, the focus and the text stay.
        QTest::keyClick(date, Qt::Key_Tab);
        QCOMPARE(script.texts(), QStringList{kWrongDate});
        QCOMPARE(QApplication::focusWidget(), date);
        QCOMPARE(date->maskText(), QStringLiteral("32.13.2026"));

        // Saving: told again, nothing written, nothing typed lost.
        script.clear();
        c->saveButton->click();
        QCOMPARE(script.texts(), QStringList{kWrongDate});
        QCOMPARE(QApplication::focusWidget(), date);
        QCOMPARE(date->maskText(), QStringLiteral("32.13.2026"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));
        QVERIFY(c->windowTitle().contains(QStringLiteral("(новый)")));

        // Mended, the payment saves with the date typed.
        script.clear();
        date->setCursorPosition(0);
        QTest::keyClicks(date, QStringLiteral("15032010"));
        QCOMPARE(date->date(), QDate(2010, 3, 15));
        QTest::keyClick(date, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != date);
        c->saveButton->click();
        QVERIFY2(!script.texts().join(QLatin1Char('|')).contains(QStringLiteral("Вы неверно указали дату")),
                 qPrintable(script.texts().join(QLatin1Char('|'))));
        QCOMPARE(rows(QStringLiteral("select OPLATLS_DATE from T_OPLATLS")), QStringList{QStringLiteral("15.03.2010")});
    }

    // The window a payment's date may lie in without a question: the open
    // month, the three before it and the one after it, across a year's end.
    void farFromTheOpenPeriod_data()
    {
        QTest::addColumn<int>("month0");
        QTest::addColumn<int>("year");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("far");
        QTest::newRow("years before") << 11 << 2026 << QDate(2020, 3, 15) << true;
        QTest::newRow("in the open month") << 11 << 2026 << QDate(2026, 12, 15) << false;
        QTest::newRow("first day of three months before") << 11 << 2026 << QDate(2026, 9, 1) << false;
        QTest::newRow("the day before that") << 11 << 2026 << QDate(2026, 8, 31) << true;
        QTest::newRow("last day of the next month") << 11 << 2026 << QDate(2027, 1, 31) << false;
        QTest::newRow("the day after that") << 11 << 2026 << QDate(2027, 2, 1) << true;
        QTest::newRow("January: October before") << 0 << 2027 << QDate(2026, 10, 1) << false;
        QTest::newRow("January: September before") << 0 << 2027 << QDate(2026, 9, 30) << true;
        QTest::newRow("January: end of February") << 0 << 2027 << QDate(2027, 2, 28) << false;
        QTest::newRow("January: March") << 0 << 2027 << QDate(2027, 3, 1) << true;
        QTest::newRow("a year after") << 11 << 2026 << QDate(2027, 12, 15) << true;
        QTest::newRow("blank") << 11 << 2026 << QDate() << false;
        QTest::newRow("no open period") << 0 << 0 << QDate(2020, 3, 15) << false;
    }
    void farFromTheOpenPeriod()
    {
        QFETCH(int, month0);
        QFETCH(int, year);
        QFETCH(QDate, date);
        QFETCH(bool, far);
        QCOMPARE(paymentDateFar(date, {month0, year}), far);
    }

    // Typed in the card: asked before the save; "no" keeps the card open with
    // nothing written, also from F12, which closes the card after any other
    // refusal; "yes" saves the payment with the date.
    void aFarDateIsAskedAbout()
    {
        msg::Script script;
        PaymentCard *c = dateCard();
        c->RegisterKey = m_register;
        c->EditNpp = -1;
        c->EditMode = true;
        c->CallerCaption = QStringLiteral("Оплаты");
        c->show();
        QApplication::setActiveWindow(c);
        typeInto(c->accountEdit, QStringLiteral("1001"));
        typeInto(c->amountEdit, QStringLiteral("100"));
        auto *date = qobject_cast<BlankDateEdit *>(c->dateEdit);
        date->setFocus();
        date->setCursorPosition(0);
        QTest::keyClicks(date, QStringLiteral("15032020"));
        QCOMPARE(date->date(), QDate(2020, 3, 15));
        const QString question = farPaymentDateQuestion(QDate(2020, 3, 15), QStringLiteral("Март 2010"));
        QVERIFY(question.contains(QStringLiteral("15.03.2020")));

        script.answer(msg::Button::No);
        c->saveButton->click();
        QCOMPARE(script.texts(), QStringList{question});
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));
        QVERIFY(c->isVisible());
        QCOMPARE(QApplication::focusWidget(), date);

        script.clear();
        script.answer(msg::Button::No);
        QTest::keyClick(date, Qt::Key_F12);
        QCOMPARE(script.texts(), QStringList{question});
        QVERIFY(c->isVisible());
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));

        script.clear();
        script.answer(msg::Button::Yes);
        c->saveButton->click();
        QCOMPARE(script.texts(), QStringList{question});
        QCOMPARE(rows(QStringLiteral("select OPLATLS_DATE from T_OPLATLS")), QStringList{QStringLiteral("15.03.2020")});

        // A date within the window is saved without a word.
        script.clear();
        date->setFocus();
        date->setCursorPosition(0);
        QTest::keyClicks(date, QStringLiteral("20032010"));
        c->saveButton->click();
        QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
        QCOMPARE(rows(QStringLiteral("select OPLATLS_DATE from T_OPLATLS")), QStringList{QStringLiteral("20.03.2010")});
    }
};

QTEST_MAIN(TestPaymentDate)
#include "tst_paymentdate.moc"
