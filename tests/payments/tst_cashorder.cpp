// The cash receipt order from the payment card's "Приходник": the fields
// filled from the organisation, the payer of the ЕПД and the payment, the
// eighteen report variables in the prepared report of our PrKassa.rpt (the
// amount in figures exact for every kopeck), the date typed later against
// the receipt's day, the fields kept from one order to the next, and a
// missing or faulty template.
#include "paymentsfixture.h"

#include "billing/rebuildamountsdue.h"
#include "payments/cashorder.h"
#include "payments/moneyedit.h"
#include "payments/paymentcard.h"
#include "platform/filechoice.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/reportpreview.h"
#include "platform/reportprepared.h"
#include "platform/reportvariables.h"
#include "program/registerall.h"
#include "shell/mainform.h"
#include "shell/textservices.h"
#include "shell/windowregistry.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace payments;
using namespace paytest;
using testsupport::onNextModal;

namespace {

// Looks the window up in the registry under its name. The tests count on getting back the same
// object that the card's button opened: lastPreview and the typed fields are read through it
// afterwards.
CashReceiptOrder *order()
{
    return windows::instanceAs<CashReceiptOrder>(QStringLiteral("APrihodnik"));
}

PaymentCard *card()
{
    return windows::instanceAs<PaymentCard>(QStringLiteral("A_T_OPLATLS_E"));
}

} // namespace

class TestCashOrder : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    // Both folders live as long as the test object, so a template changed by one test function is
    // still there for the next until init() puts it back.
    QTemporaryDir m_program, m_data;
    int m_account = 0, m_register = 0, m_payment = 0;

    // Without content it installs the project's own template; with content it writes those bytes
    // instead. A failed QVERIFY here leaves just this helper, and the calling test function goes
    // on.
    void putTemplate(const QByteArray &content = {})
    {
        QDir(m_program.path()).mkpath(QStringLiteral("Report"));
        const QString path = QDir(m_program.path()).filePath(QStringLiteral("Report/PrKassa.rpt"));
        // QFile::copy refuses to overwrite, so the file of the previous test function has to go
        // first. On the first call there is nothing to remove, and the false result does no harm.
        QFile::remove(path);
        if (content.isEmpty()) {
            QVERIFY(QFile::copy(QFINDTESTDATA("../../Report/PrKassa.rpt"), path));
        } else {
            // The file is closed, and its buffer flushed, when f leaves this block, so a print()
            // after the call reads the full content.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
    }
    // The order as "Приходник" of the card on the payment opens it; `step`
    // runs on it.
    void fromTheCard(const std::function<void(CashReceiptOrder *)> &step)
    {
        PaymentCard *c = card();
        c->EditNpp = m_payment;
        c->EditMode = true;
        c->CallerCaption = QStringLiteral("Оплата по л/с");
        c->show();
        bool ran = false;
        // The handler has to be armed before the click, because a modal window holds click() until
        // it is closed. The step therefore runs inside the click, while the locals captured by
        // reference still exist.
        onNextModal([&](QWidget *w) {
            auto *o = qobject_cast<CashReceiptOrder *>(w);
            QVERIFY(o);
            // Set before the step, so a check failing inside the step is not reported a second
            // time as an order that never opened.
            ran = true;
            step(o);
        });
        c->receiptButton->click();
        QVERIFY(ran);
        c->CloseWithoutAsking = true;
        c->close();
    }
    static QString variable(const char *name) { return report::formatValue(app().reportVars.value(QLatin1String(name))); }

private slots:
    void initTestCase()
    {
        MainForm::showSplash = false;
        // order() and card() find their windows by name, so the registration comes before the
        // first test function.
        program::registerAllWindows();
    }
    void init()
    {
        m_db = std::make_unique<Databases>();
        app().ProgramFolder = m_program.path();
        app().DbFolder = m_data.path();
        putTemplate();
        const int heat = service(QStringLiteral("Отопление"));
        m_account = account(QStringLiteral("1001"));
        charge(m_account, heat, "2000.00");
        m_register = registerOf("17");
        // The order of steps matters: the charge first, then the rebuild that turns it into an
        // amount due, then the payment, whose save spreads it over those amounts. The 1234.05 paid
        // stays below the 2000.00 charged.
        billing::RebuildAmountsDue().run(m_account, false);
        testsupport::run(QStringLiteral("insert into T_ASSIST (ASSIST_NAMEFULL, ASSIST_GLBUH, ASSIST_KASSIR) "
                                        "values ('ТСЖ \"Садовая, 14\"', 'Петрова А.А.', 'Сидорова Б.Б.')"));
        PaymentWriter writer;
        Payment p;
        p.registerKey = m_register;
        p.account = m_account;
        // Months count from zero, so 2 goes with "Март".
        p.month = 2;
        p.year = 2010;
        p.periodName = QStringLiteral("Март 2010");
        // The kopecks are below ten on purpose: a lost leading zero would show as 5 instead of 05.
        p.amount = dec("1234.05");
        p.slice = accounts::DueSlice{QString(), -1, -1, -1};
        QCOMPARE(writer.save(p, {}, {}), SaveResult::Saved);
        // The save writes the new key back into p; fromTheCard() opens the card with it.
        m_payment = p.npp;
    }
    void cleanup()
    {
        // The order window outlives the test function, so its preview is closed and the window
        // hidden while the database still exists. The template test also expects to find no
        // preview left over.
        if (order()->lastPreview)
            order()->lastPreview->close();
        order()->hide();
        m_db.reset();
    }

    void theOrderOfAPaymentPrintsItsEighteenValues()
    {
        testsupport::run(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                                        "GILEC_EPD) values (?, 'Иванов', 'Иван', 'Иванович', 0)"),
                         {m_account});
        // The flagged resident is entered second, so taking simply the first resident of the
        // account would give Иванов and fail.
        testsupport::run(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                                        "GILEC_EPD) values (?, 'Петров', 'Пётр', 'Петрович', 1)"),
                         {m_account});
        const QDate today = QDate::currentDate();
        fromTheCard([&](CashReceiptOrder *o) {
            QCOMPARE(o->windowTitle(), QStringLiteral("Приходно кассовый ордер"));
            QCOMPARE(o->organisationEdit->text(), QStringLiteral("ТСЖ \"Садовая, 14\""));
            QCOMPARE(o->chiefAccountantEdit->text(), QStringLiteral("Петрова А.А."));
            QCOMPARE(o->cashierEdit->text(), QStringLiteral("Сидорова Б.Б."));
            QCOMPARE(o->payerEdit->text(), QStringLiteral("Петров Пётр Петрович"));
            QCOMPARE(o->debitEdit->text(), QStringLiteral("50.1"));
            QCOMPARE(o->groundsEdit->text(), QStringLiteral("квартплата за Март 2010"));
            QCOMPARE(o->amountEdit->text(), QStringLiteral("1234,05"));
            QCOMPARE(o->dateEdit->date(), today);
            o->numberEdit->setText(QStringLiteral("42"));
            o->includingEdit->setText(QStringLiteral("НДС не облагается"));
            o->attachmentEdit->setText(QStringLiteral("ЕПД"));
            o->departmentEdit->setText(QStringLiteral("Касса"));
            // A date typed later: the receipt keeps the day the order was filled.
            o->dateEdit->setDate(QDate(2010, 3, 31));
            o->printButton->click();
            QVERIFY(o->lastPreview);
        });
        // Paired by position with names below. The typed date goes to datepr alone, while the last
        // three values keep today's day, month and year. The amount 1234,05 comes again split into
        // 1234 and 05, and in words.
        const QStringList expected{QStringLiteral("42"), QStringLiteral("31.03.2010"),
                                   QStringLiteral("ТСЖ \"Садовая, 14\""), QStringLiteral("50.1"),
                                   // Amounts print with the decimal comma, as in every report.
                                   QStringLiteral("1234,05"), QStringLiteral("Петров Пётр Петрович"),
                                   QStringLiteral("квартплата за Март 2010"), QStringLiteral("НДС не облагается"),
                                   QStringLiteral("ЕПД"), QStringLiteral("Петрова А.А."),
                                   QStringLiteral("Сидорова Б.Б."), QStringLiteral("Касса"), QStringLiteral("1234"),
                                   QStringLiteral("05"), QStringLiteral("Одна тысяча двести тридцать четыре рубля 05 копеек"),
                                   QString::number(today.day()), MonthNameGenitive(today.month()),
                                   QString::number(today.year())};
        const char *names[] = {"nomer",     "datepr",     "ASSIST_NAMEFULL", "DebetShet", "summa",      "PrinatoOt",
                               "Osnovanie", "VtomChisle", "Prilogenie",      "GlBuhg",    "Kassir",     "StrPodr",
                               "summarub",  "summakop",   "summapropis",     "dateprDen", "dateprMonth", "dateprGod"};
        // The bound is the length of both lists; a new variable needs an entry in each, at the
        // same position, and a higher bound.
        for (int i = 0; i < 18; ++i)
            QCOMPARE(variable(names[i]), expected[i]);
        const report::PreparedReport &prepared = order()->lastPreview->report();
        QCOMPARE(prepared.bandNames(), QStringList{QStringLiteral("MasterData1")});
        const QStringList texts = prepared.texts();
        // This proves that a value occurs somewhere in the printed text, perhaps inside a longer
        // one. The whole-line checks below pin down the amount and the receipt's day.
        for (const QString &e : expected)
            QVERIFY2(texts.join(QLatin1Char('\n')).contains(e), qPrintable(e));
        // Kopecks always in two digits, on the order and on its receipt.
        QVERIFY(texts.contains(QStringLiteral("Сумма 1234 руб. 05 коп.")));
        // A string list's contains() compares whole entries, so the longer "Сумма 1234 руб. 05
        // коп." cannot satisfy this check; the receipt needs its own text.
        QVERIFY(texts.contains(QStringLiteral("1234 руб. 05 коп.")));
        QVERIFY(texts.contains(QStringLiteral("от «%1» %2 %3 г.")
                                   .arg(today.day())
                                   .arg(MonthNameGenitive(today.month()))
                                   .arg(today.year())));

        // Without a payer flagged for the ЕПД; the typed fields stay.
        testsupport::run(QStringLiteral("update T_GILEC set GILEC_EPD = 0"));
        fromTheCard([](CashReceiptOrder *o) {
            QCOMPARE(o->payerEdit->text(), QStringLiteral("Ф.И.О. кто оплатил"));
            QCOMPARE(o->numberEdit->text(), QStringLiteral("42"));
            QCOMPARE(o->includingEdit->text(), QStringLiteral("НДС не облагается"));
            QCOMPARE(o->attachmentEdit->text(), QStringLiteral("ЕПД"));
            QCOMPARE(o->departmentEdit->text(), QStringLiteral("Касса"));
        });
    }

    void figuresAreExactForEveryKopeck()
    {
        CashReceiptOrder *o = order();
        // Fills the fields once, without the card; the loop then replaces the amount and leaves
        // the rest alone.
        o->fillFromPayment(m_account, dec("1.00"), QStringLiteral("Март 2010"), QDateTime::currentDateTime());
        for (const qint64 roubles : {0LL, 3LL, 512LL, 99999LL}) {
            for (qint64 kop = 0; kop < 100; ++kop) {
                // The amount is built from whole kopecks, so no binary fraction enters the test: 3
                // roubles and 7 kopecks make 307 and must print as "3 руб. 07 коп.". It passes
                // through the edit field, as a typed amount would.
                setMoney(o->amountEdit, Decimal::kopecks(roubles * 100 + kop));
                const auto prepared = o->prepare();
                QVERIFY(prepared);
                // The kopecks are padded to two digits with a zero, while the roubles stand
                // without padding or grouping, as in 99999.
                const QString figures =
                    QStringLiteral("Сумма %1 руб. %2 коп.").arg(roubles).arg(kop, 2, 10, QLatin1Char('0'));
                QVERIFY2(prepared->texts().contains(figures), qPrintable(figures));
            }
        }
    }

    void aMissingOrFaultyTemplatePrintsNothing()
    {
        CashReceiptOrder *o = order();
        o->fillFromPayment(m_account, dec("10.00"), QStringLiteral("Март 2010"), QDateTime::currentDateTime());
        QFile::remove(QDir(m_program.path()).filePath(QStringLiteral("Report/PrKassa.rpt")));
        // Both scripts have to exist before print(): one records the messages, the other answers
        // the request for a file and keeps its title.
        msg::Script script;
        filechoice::Script files;
        files.answer(QString());
        QVERIFY(!o->print());
        QVERIFY(!o->lastPreview);
        // Comparing the full list also shows that giving no file brings no second message.
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Неудается найти файл отчета, укажите его самостоятельно.")});
        QCOMPARE(files.requests().size(), 1);
        QCOMPARE(files.requests()[0].title, QStringLiteral("Файл отчета: PrKassa.rpt"));

        // The file is found this time, but its memo names a band that the template does not
        // declare, so the failure comes from the content.
        putTemplate("[Report]\nTitle=x\n[Memo M]\nBand=Nowhere\nRect=0,0,1,1\n");
        QVERIFY(!o->print());
        QVERIFY(!o->lastPreview);
        // The script still holds the message about the missing file, hence the look at the last
        // entry.
        QVERIFY(script.texts().last().startsWith(QStringLiteral("Ошибка в шаблоне отчета")));
    }
};

// The windows need a full widget application, which this macro creates before running the test
// functions in their declared order, with init() and cleanup() around each.
QTEST_MAIN(TestCashOrder)
#include "tst_cashorder.moc"
