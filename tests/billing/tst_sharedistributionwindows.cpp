// The rules' list "Перераспределение с л.с. на долю" docked by the account
// editor's button, with its service filter and the sum of the percents, and
// the rule's card: the share lists, the description, the keys it writes and
// the refusals of bad input.
#include "accounts/editorpages.h"
#include "billing/sharedistribution.h"
#include "billing/sharedistributionwindows.h"
#include "housing/services.h"
#include "platform/fbdb.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"
#include "dbtest.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace billing;
using testsupport::run;
using testsupport::scalar;
using testsupport::text;

// Runs the rules list and the rule card as real windows against a temporary database built anew
// for each test. init() makes two accounts, two service groups and two shares of the first
// account; rule() adds stored rules, dockList() opens the list through the account editor's
// docking description, and inCard() drives the card that the list opens. Results are read back
// partly from the widgets and partly by SQL from T_NACHPERDOLA, so a test covers both what is
// shown and what is stored. The list has to be docked before a card can be opened, since the tests
// reach the card through list()->newRow() or editRow().
class TestShareDistributionWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    int m_account = 0, m_other = 0, m_x = 0, m_y = 0;
    QWidget *m_panel = nullptr;

    ShareRulesList *list() { return windows::instanceAs<ShareRulesList>(QStringLiteral("A_T_NACHPERDOLA")); }
    ShareRuleEditor *editor() { return windows::instanceAs<ShareRuleEditor>(QStringLiteral("A_T_NACHPERDOLA_E")); }

    // Writes a rule past the card, so its checks do not apply and a test can seed keys or sums of
    // its own choosing. A share key of 0 stands for the account itself. The percent must be text
    // that Decimal can parse, because the result is dereferenced at once. The description 'старое'
    // is a marker: a test that saves the rule through the card can see that it was replaced.
    int rule(int account, int group, const char *percent, int source = 0, int target = 0)
    {
        return int(scalar(QStringLiteral("insert into T_NACHPERDOLA (NACHPERDOLA_NOMLS_ID, NACHPERDOLA_USLUGS_ID, "
                                         "NACHPERDOLA_PROCENT, NACHPERDOLA_DOLI_ID1, NACHPERDOLA_DOLI_ID2, "
                                         "NACHPERDOLA_NACH, NACHPERDOLA_LG, NACHPERDOLA_OPISANIE) "
                                         "values (?, ?, ?, ?, ?, 1, 0, 'старое') returning NACHPERDOLA_NPP"),
                          {account, group, *Decimal::parse(QString::fromLatin1(percent)), source, target}));
    }
    // Searches the docking descriptions for the list's window name, so the test also fails if the
    // account editor no longer offers the button. A failed QVERIFY here leaves this helper but not
    // the test that called it.
    void dockList()
    {
        // The account editor's button, as it is described there.
        for (const accounts::DockingDescription &d : accounts::inputPageDockings())
            if (d.window == QLatin1String("A_T_NACHPERDOLA")) {
                QVERIFY(d.caption == QStringLiteral("Правила распределения начислений по л.с. и долям"));
                auto *host = new accounts::DockingHost(QStringLiteral("Panel"), m_panel);
                host->show();
                QVERIFY(host->dockList(d, m_account, 0));
                return;
            }
        QFAIL("no docking button for the rules");
    }
    // Runs `step` in the card opened by `open`, then closes it.
    void inCard(const std::function<void()> &open, const std::function<void(ShareRuleEditor *)> &step)
    {
        // The handler is set before open() runs, because a modal window holds its caller until it
        // closes. The step is captured by value and runs while the card is up.
        testsupport::onNextModal([step](QWidget *w) {
            auto *ed = qobject_cast<ShareRuleEditor *>(w);
            QVERIFY(ed);
            step(ed);
        });
        open();
    }
    void fill(ShareRuleEditor *ed, int group, const QString &percent, int source, int target)
    {
        // The group is given by its code, such as 41, not by its row key 901. Source and target
        // are positions in the lists, not share keys: 0 is the account, 1 the owner's half share,
        // and -1 would leave nothing chosen.
        ed->setGroup(group);
        qobject_cast<QLineEdit *>(ed->input(QStringLiteral("NACHPERDOLA_PROCENT")))->setText(percent);
        ed->sourceShare->setCurrentIndex(source);
        ed->targetShare->setCurrentIndex(target);
        ed->chargesCheck->setChecked(true);
    }

private slots:
    void initTestCase()
    {
        // The reference books and service windows are needed as well as the two windows under
        // test: the card's group button opens a BookList.
        refbooks::registerBooks();
        housing::registerServiceWindows();
        registerShareDistributionWindows();
    }
    void init()
    {
        // The connection goes first, because the assignment to m_set below destroys the previous
        // temporary set.
        app().IBDatabase1.close();
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openMainOn(*m_set);
        // Group codes apart from their row keys: the rule keeps the code.
        run(QStringLiteral("insert into S_USLUGS (USLUGS_NPP, USLUGS_ID, USLUGS_NAME) values (901, 41, 'Отопление')"));
        run(QStringLiteral("insert into S_USLUGS (USLUGS_NPP, USLUGS_ID, USLUGS_NAME) values (902, 42, 'Водоснабжение')"));
        m_account = int(scalar(QStringLiteral("insert into T_LS (LS_OP) values (50) returning LS_NPP")));
        // A second account with no shares, there to show that its rules stay out of the first
        // account's list.
        m_other = int(scalar(QStringLiteral("insert into T_LS (LS_OP) values (50) returning LS_NPP")));
        const int owner = int(scalar(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, "
                                                    "GILEC_NAMEO) values (?, 'Иванов', 'Иван', 'Иванович') "
                                                    "returning GILEC_NPP"),
                                     {m_account}));
        m_x = int(scalar(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_CHISL, DOLI_ZNAM) "
                                        "values (?, ?, 1, 2) returning DOLI_NPP"),
                         {m_account, owner}));
        // This share has -1 for its resident, so it belongs to nobody in T_GILEC. Its text in a
        // description therefore has blanks where the owner's names would be, as in "владелец   ,
        // доля1/4 доля".
        m_y = int(scalar(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_CHISL, DOLI_ZNAM) "
                                        "values (?, -1, 1, 4) returning DOLI_NPP"),
                         {m_account}));
        m_panel = new QWidget;
        m_panel->show();
    }
    void cleanup()
    {
        for (const char *n : {"A_T_NACHPERDOLA_E", "A_T_NACHPERDOLA"})
            windows::unregister(QString::fromLatin1(n));
        // initTestCase() runs once for the whole class, so the windows unregistered above are
        // registered again here for the next test.
        registerShareDistributionWindows();
        delete m_panel;
        m_panel = nullptr;
        app().IBDatabase1.close();
    }

    // The sum follows the visible rows: 10 + 20.5 + 5 gives 35.50 for all services and 10 + 20.5
    // gives 30.50 for group 41. The 70 of the other account appears in neither. Filtering by -1
    // brings the full list back.
    void dockedListShowsTheAccountsRulesFilteredWithTheirSum()
    {
        rule(m_account, 41, "10");
        rule(m_account, 41, "20.5");
        rule(m_account, 42, "5");
        rule(m_other, 41, "70");
        dockList();
        ShareRulesList *l = list();
        QVERIFY(l && l->isVisible());
        QCOMPARE(l->rowCount(), 3);
        QCOMPARE(l->percentSum->text(), QStringLiteral("35.50"));
        QCOMPARE(l->groupFilter->itemText(0), QStringLiteral("расчеты по всем услугам"));
        // Groups by name.
        QCOMPARE(l->groupFilter->itemText(1), QStringLiteral("Водоснабжение"));
        l->filterByGroup(41);
        QCOMPARE(l->rowCount(), 2);
        QCOMPARE(l->percentSum->text(), QStringLiteral("30.50"));
        QCOMPARE(l->value(0, QStringLiteral("USLUGS_NAME")).toString(), QStringLiteral("Отопление"));
        l->filterByGroup(-1);
        QCOMPARE(l->rowCount(), 3);
    }

    // Follows the chosen list positions into the row: source 0 is stored as key 0 and target 1 as
    // m_x. The three entries offered are the account and its two shares. The description is put
    // together from the texts of the two chosen entries, and the list shows the new row without
    // being docked again.
    void newRuleWritesKeysAndDescription()
    {
        dockList();
        msg::Script script;
        inCard([this] { list()->newRow(); },
               [this](ShareRuleEditor *ed) {
                   QCOMPARE(ed->sourceShare->count(), 3);
                   QCOMPARE(ed->sourceShare->itemText(0), QStringLiteral("Л.С."));
                   QCOMPARE(ed->sourceShare->itemText(1),
                            QStringLiteral("владелец Иванов Иван Иванович, доля1/2 доля"));
                   QCOMPARE(ed->targetShare->currentIndex(), -1);
                   fill(ed, 41, QStringLiteral("25"), 0, 1);
                   ed->okButton->click();
               });
        QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('\n')));
        QCOMPARE(text(QStringLiteral("select NACHPERDOLA_NOMLS_ID || '|' || NACHPERDOLA_USLUGS_ID || '|' || "
                                     "NACHPERDOLA_DOLI_ID1 || '|' || NACHPERDOLA_DOLI_ID2 || '|' || NACHPERDOLA_NACH "
                                     "|| '|' || NACHPERDOLA_LG from T_NACHPERDOLA")),
                 QStringLiteral("%1|41|0|%2|1|0").arg(m_account).arg(m_x));
        QCOMPARE(text(QStringLiteral("select NACHPERDOLA_OPISANIE from T_NACHPERDOLA")),
                 QStringLiteral("c Л.С. на владелец Иванов Иван Иванович, доля1/2 доля"));
        QCOMPARE(list()->rowCount(), 1);
    }

    // With both lists left at -1 the stored keys are 0 and 0, the same as for a chosen "Л.С.". The
    // description differs, though: it takes the empty texts of the lists, which leaves "c  на "
    // with two spaces in the middle.
    void nothingChosenIsTheAccount()
    {
        dockList();
        inCard([this] { list()->newRow(); },
               [](ShareRuleEditor *ed) {
                   ed->setGroup(42);
                   qobject_cast<QLineEdit *>(ed->input(QStringLiteral("NACHPERDOLA_PROCENT")))->setText("10");
                   ed->okButton->click();
               });
        QCOMPARE(text(QStringLiteral("select NACHPERDOLA_DOLI_ID1 || '|' || NACHPERDOLA_DOLI_ID2 || '|' || "
                                     "NACHPERDOLA_OPISANIE from T_NACHPERDOLA")),
                 QStringLiteral("0|0|c  на "));
    }

    // The stored rule already holds 50 for group 41, so 100.01 breaks the sum as well as the
    // range; the expected message shows that the range is reported first. In the last row 60 is
    // valid alone, but 50 + 60 = 110 is over the limit.
    void badInputIsRefused_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("message");
        QTest::newRow("below 0") << 41 << "-1" << "Процент перераспределения должен быть от 0 до 100.";
        QTest::newRow("above 100") << 41 << "100.01" << "Процент перераспределения должен быть от 0 до 100.";
        QTest::newRow("no group") << -1 << "10" << "Не выбрана услуга, начисления по которой перераспределяются.";
        QTest::newRow("over 100 with the others") << 41 << "60"
                                                  << "Сумма процентов перераспределения по этой услуге превышает 100!";
    }
    void badInputIsRefused()
    {
        QFETCH(int, group);
        QFETCH(QString, percent);
        QFETCH(QString, message);
        // This rule goes from the account to m_y, while the card below goes from the account to
        // m_x. The two are still summed, so the limit covers a source and service whatever the
        // target is.
        rule(m_account, 41, "50", 0, m_y);
        dockList();
        msg::Script script;
        inCard([this] { list()->newRow(); },
               [&](ShareRuleEditor *ed) {
                   fill(ed, group, percent, 0, 1);
                   ed->saveButton->click();
                   ed->CloseWithoutAsking = true;
               });
        QCOMPARE(script.texts().value(0), message);
        // The one row left is the rule seeded above; a refused card adds nothing.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_NACHPERDOLA")), qint64(1));
    }

    // The edited rule goes from 50 to 70 and meets the 30 of the same source: 70 + 30 = 100 is
    // allowed. Its own stored 50 must be left out of the sum, or 150 would be refused, and so must
    // the 90, which has the account as its source although its target is m_x.
    void editedRuleKeepsItsSharesAndMayReachExactly100()
    {
        const int r = rule(m_account, 41, "50", m_x, m_y);
        rule(m_account, 41, "30", m_x, 0);
        rule(m_account, 41, "90", 0, m_x); // another source
        dockList();
        list()->setCurrentRow(0);
        msg::Script script;
        inCard([this] { list()->editRow(); },
               [this](ShareRuleEditor *ed) {
                   QCOMPARE(ed->sourceShare->currentData().toInt(), m_x);
                   QCOMPARE(ed->targetShare->currentData().toInt(), m_y);
                   QCOMPARE(ed->groupName->text(), QStringLiteral("Отопление"));
                   qobject_cast<QLineEdit *>(ed->input(QStringLiteral("NACHPERDOLA_PROCENT")))->setText("70");
                   ed->okButton->click();
               });
        QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('\n')));
        QCOMPARE(text(QStringLiteral("select NACHPERDOLA_OPISANIE from T_NACHPERDOLA where NACHPERDOLA_NPP = ?"), {r}),
                 QStringLiteral("c владелец Иванов Иван Иванович, доля1/2 доля на владелец   , доля1/4 доля"));
        // Rescaling to two places makes the comparison independent of how many decimals the column
        // returns.
        QCOMPARE(Decimal::parse(text(QStringLiteral("select NACHPERDOLA_PROCENT from T_NACHPERDOLA where NACHPERDOLA_NPP = ?"),
                                     {r}))->rescaled(2).toString(),
                 QStringLiteral("70.00"));
    }

    // The keys 99999 and 99998 have no row in T_DOLI. Both lists then stand at entry 0, the
    // account, and not at -1 as the target list of a new rule does.
    void storedShareNoLongerThereShowsTheFirstEntry()
    {
        rule(m_account, 41, "10", 99999, 99998);
        dockList();
        inCard([this] { list()->editRow(); },
               [](ShareRuleEditor *ed) {
                   QCOMPARE(ed->sourceShare->currentIndex(), 0);
                   QCOMPARE(ed->targetShare->currentIndex(), 0);
                   ed->CloseWithoutAsking = true;
               });
    }

    void groupIsChosenFromTheServiceGroups()
    {
        dockList();
        inCard([this] { list()->newRow(); },
               [](ShareRuleEditor *ed) {
                   // A second modal window opens from inside the first, so its handler is set
                   // here, before the button is clicked.
                   testsupport::onNextModal([](QWidget *w) {
                       auto *l = qobject_cast<refbooks::BookList *>(w);
                       QVERIFY(l);
                       for (int r = 0; r < l->rowCount(); ++r)
                           if (l->value(r, QStringLiteral("USLUGS_NPP")).toInt() == 902)
                               l->setCurrentRow(r);
                       l->chooseRow();
                   });
                   ed->groupName->clickButton();
                   // The row was picked by its key 902, but the card takes its code 42, which is
                   // what a rule stores.
                   QCOMPARE(ed->groupKey->value(), 42);
                   QCOMPARE(ed->groupName->text(), QStringLiteral("Водоснабжение"));
                   ed->CloseWithoutAsking = true;
               });
    }
};

// The class with Q_OBJECT lives in this source file, so its moc output is included below.
QTEST_MAIN(TestShareDistributionWindows)
#include "tst_sharedistributionwindows.moc"
