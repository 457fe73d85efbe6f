// The register list and the register card on a laptop screen of 1366×768,
// opened as the office opens them: the list from the registry, the card from
// the list with Enter and Insert. Every control of both reads whole and is
// reached without scrolling sideways (the tests' one screen-fit checker), the
// list's two-level titles read whole, and its receipt counts total as whole
// numbers under the grid.
#include "paymentsfixture.h"
#include "screenfit.h"

#include "payments/registers.h"
#include "payments/sumfooter.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "shell/formservices.h"
#include "shell/mainform.h"
#include "shell/addresstexts.h"
#include "refbooks/booklist.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace payments;
using namespace paytest;
using testsupport::onNextModal;
using testsupport::screenProblems;

class TestRegisterScreen : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;

    // Opens the register list as the menu does and runs `inList` on it.
    void inRegisterList(const std::function<void(RegisterList *)> &inList)
    {
        onNextModal([&](QWidget *w) {
            auto *list = qobject_cast<RegisterList *>(w);
            QVERIFY(list);
            inList(list);
        });
        QVERIFY(windows::open(QStringLiteral("A_T_PAY_REESTR")));
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), testsupport::kLaptopScreen);
        MainForm::showSplash = false;
        forms::installInputRules(); // as the program starts: windows fitted to the screen on show
        program::registerAllWindows();
    }
    void init() { m_db = std::make_unique<Databases>(); }
    void cleanup()
    {
        for (const char *n : {"A_T_PAY_REESTR_E", "A_T_PAY_REESTR"})
            if (QWidget *w = windows::existingInstance(QString::fromLatin1(n))) {
                if (auto *e = qobject_cast<EditDialogBase *>(w))
                    e->CloseWithoutAsking = true;
                w->close();
                w->hide();
            }
        m_db.reset();
    }

    // The card of a register paid through a bank of the longest name the
    // book holds, opened from the list with Enter, on both of its tabs, and
    // a new card opened with Insert: nothing cut, nothing beside the view.
    void theListAndItsCardFitTheLaptop()
    {
        const int bank = key(QStringLiteral("insert into S_BANK (BANK_NPP, BANK_NAME) values (1, ?) returning BANK_NPP"),
                             {QStringLiteral("Северо-Западный банк ПАО Сбербанк России")});
        const int reg = registerOf("1234567890");
        testsupport::run(QStringLiteral("update T_PAY_REESTR set PAY_REESTR_BANK_ID = ?, PAY_REESTR_SUMMA = 1234567.89, "
                                        "PAY_REESTR_LS = 12345 where PAY_REESTR_NPP = ?"),
                         {bank, reg});
        msg::Script script;
        QStringList problems;
        int controls = 0;
        inRegisterList([&](RegisterList *list) {
            problems += testsupport::screenProblems(QStringLiteral("list"), list, &controls);
            onNextModal([&](QWidget *w) {
                auto *card = qobject_cast<RegisterCard *>(w);
                QVERIFY(card);
                QVERIFY(card->windowTitle().endsWith(QStringLiteral(" (изменить)")));
                problems += testsupport::screenProblems(QStringLiteral("card"), card, &controls);
                card->pages->setCurrentIndex(1);
                QCoreApplication::processEvents();
                problems += testsupport::screenProblems(QStringLiteral("card [payments]"), card, &controls);
                card->pages->setCurrentIndex(0);
            });
            list->grid->setFocus();
            QTest::keyClick(list->grid, Qt::Key_Return);
            onNextModal([&](QWidget *w) {
                QVERIFY(w->windowTitle().endsWith(QStringLiteral(" (новый)")));
                problems += testsupport::screenProblems(QStringLiteral("new card"), w, &controls);
            });
            QTest::keyClick(list->grid, Qt::Key_Insert);
        });
        // The card's boxes and the bank's button were looked at.
        QVERIFY(controls > 20);
        // The message of a failed check is cut short: each fault on a line of its own.
        for (const QString &p : std::as_const(problems))
            qWarning("%s", qPrintable(p));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The register's payments name each account's house as every other
    // window names it: the letters straight after the digits ("7А"), by the
    // one house text (numberWithLetters), in the grid of the card's tab
    // "Оплаты по л/с".
    void thePaymentsNameTheHouseAsEveryWindowDoes()
    {
        struct Address {
            int dom;
            const char *domLetters;
            int korpus;
            const char *korpusLetters;
            int flat;
            const char *flatLetters;
            const char *shown; // house, building, flat as the grid shows them
        };
        const QList<Address> addresses{{7, "А", 0, nullptr, 12, nullptr, "7А||12"},
                                       {3, "Б", 2, "а", 5, "б", "3Б|2а|5б"},
                                       {14, nullptr, 0, "к", 0, "в", "14|к|в"}};
        const int street = key(QStringLiteral("insert into S_STREET (STREET_NAME) values ('Лесная') returning STREET_NPP"));
        const int reg = registerOf("1");
        auto text = [](const char *t) { return t ? fb::Value(QString::fromUtf8(t)) : fb::Value(); };
        for (int i = 0; i < addresses.size(); ++i) {
            const Address &a = addresses[i];
            const int house = key(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                                                 "ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA) values (?, ?, ?, ?, ?) "
                                                 "returning ADRES_NPP"),
                                  {street, a.dom, text(a.domLetters), a.korpus, text(a.korpusLetters)});
            const int acc = key(QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA) "
                                               "values (?, ?, ?, ?) returning LS_NPP"),
                                {QString::number(100 + i), house, a.flat, text(a.flatLetters)});
            testsupport::run(QStringLiteral("insert into T_OPLATLS (OPLATLS_PAY_REESTR_ID, OPLATLS_NOMLS_ID, OPLATLS_SUMM) "
                                            "values (?, ?, 10)"),
                             {reg, acc});
        }
        msg::Script script;
        QStringList shown, byTheRule;
        inRegisterList([&](RegisterList *list) {
            onNextModal([&](QWidget *w) {
                auto *card = qobject_cast<RegisterCard *>(w);
                QVERIFY(card);
                card->pages->setCurrentIndex(1);
                QCoreApplication::processEvents();
                auto *payments = qobject_cast<refbooks::BookList *>(windows::existingInstance(QStringLiteral("A_T_OPLATLS")));
                QVERIFY(payments && card->paymentsPanel->isAncestorOf(payments));
                QCOMPARE(payments->rowCount(), addresses.size());
                for (int r = 0; r < payments->rowCount(); ++r) {
                    QStringList cells;
                    for (const char *column : {"DOM", "KORPUS", "KW"})
                        cells << payments->value(r, QString::fromLatin1(column)).toString();
                    shown << cells.join(QLatin1Char('|'));
                }
                QCOMPARE(screenProblems(QStringLiteral("card [payments]"), card), QStringList());
            });
            list->grid->setFocus();
            QTest::keyClick(list->grid, Qt::Key_Return);
        });
        for (const Address &a : addresses) {
            const auto letters = [](const char *t) { return t ? QString::fromUtf8(t) : QString(); };
            byTheRule << QStringList{numberWithLetters(a.dom, letters(a.domLetters)),
                                     numberWithLetters(a.korpus, letters(a.korpusLetters)),
                                     numberWithLetters(a.flat, letters(a.flatLetters))}
                             .join(QLatin1Char('|'));
            QVERIFY(shown.contains(QString::fromUtf8(a.shown)));
        }
        shown.sort();
        byTheRule.sort();
        QCOMPARE(shown, byTheRule);
    }

    // The list keeps its width from one opening to the next: it opens as
    // wide as its columns the first time and no wider after, however often
    // the office opens and closes it in a day.
    void theListKeepsItsWidthAtEveryOpening()
    {
        registerOf("1");
        msg::Script script;
        QList<int> widths;
        for (int i = 0; i < 3; ++i)
            inRegisterList([&](RegisterList *list) { widths << list->frameGeometry().width(); });
        QCOMPARE(widths.size(), 3);
        QCOMPARE(widths.at(1), widths.at(0));
        QCOMPARE(widths.at(2), widths.at(0));
    }

    // Receipt counts are whole numbers and total as such; sums of money
    // keep their kopecks.
    void theFooterTotalsCountsAsWholeNumbers_data()
    {
        QTest::addColumn<int>("registers");
        QTest::addColumn<QStringList>("totals"); // under the two sums and the two counts
        QTest::newRow("no register") << 0 << QStringList{"0,00", "0", "0,00", "0"};
        QTest::newRow("two registers") << 2 << QStringList{"3,50", "12", "3,00", "7"};
    }
    void theFooterTotalsCountsAsWholeNumbers()
    {
        QFETCH(int, registers);
        QFETCH(QStringList, totals);
        for (int i = 0; i < registers; ++i) {
            const int reg = registerOf(i == 0 ? "1" : "2");
            testsupport::run(QStringLiteral("update T_PAY_REESTR set PAY_REESTR_SUMMA = ?, PAY_REESTR_LS = ?, "
                                            "PAY_REESTR_SUMMAALL = ?, PAY_REESTR_LSALL = ? where PAY_REESTR_NPP = ?"),
                             {dec(i == 0 ? "1.25" : "2.25"), i == 0 ? 5 : 7, dec(i == 0 ? "1.00" : "2.00"), i == 0 ? 3 : 4,
                              reg});
        }
        msg::Script script;
        QStringList shown;
        inRegisterList([&](RegisterList *list) {
            QCOMPARE(list->rowCount(), registers);
            for (const char *f : {"PAY_REESTR_SUMMA", "PAY_REESTR_LS", "PAY_REESTR_SUMMAALL", "PAY_REESTR_LSALL"})
                shown << list->footer->sumText(QLatin1String(f));
        });
        QCOMPARE(shown, totals);
    }
};

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    if (!testsupport::useLaptopScreen(dir.path()))
        return 2;
    QApplication a(argc, argv);
    TestRegisterScreen t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_registerscreen.moc"
