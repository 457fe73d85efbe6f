// The services of an account docked by the account editor: the host's query
// and ordering, the filter bar by service and by kind of charge, and a new
// row that gets the open account.
#include "accounts/accounteditor.h"
#include "accounts/accountlist.h"
#include "accounts/accountservices.h"
#include "accounts/accountstore.h"
#include "accounts/editorpages.h"
#include "housing/services.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "refbooks/bookeditor.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"
#include "dbtest.h"
#include "testsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

using namespace accounts;
using testsupport::onNextModal;
using testsupport::run;
using testsupport::scalar;

// Drives the real editor and its docked list, found through the window registry and by object
// name, against a new database set for each test. Rows are prepared by direct inserts before the
// editor is opened, and results are read both from the list and from the table.
class TestAccountServices : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    int m_house = 0;

    // Goes through the store's own functions rather than a plain insert, so the account gets what
    // any new account gets, including a row for each service already in the book.
    int account(const QString &number)
    {
        Card c = newAccountCard(app().IBDatabase1);
        c["LS_NOMLS"] = number;
        c["LS_ADRES_ID"] = m_house;
        c["LS_KW_CIFRA"] = 1;
        // The month counts from 0: 10 stands beside the caption for November.
        return writeAccount(app().IBDatabase1, c, -1, true, ShareStep::None, {10, 2006, QStringLiteral("Ноябрь 2006")});
    }
    int service(const QString &name)
    {
        return int(scalar("insert into S_USLUG (USLUG_ID, USLUG_NAME) values (-1, ?) returning USLUG_NPP", {name}));
    }
    int kind(const QString &name)
    {
        return int(scalar("insert into S_VIDNACH (VIDNACH_ID, VIDNACH_NAME) values (-1, ?) returning VIDNACH_NPP", {name}));
    }
    // Writes past the windows, so a list already open is not told of the row; the tests add their
    // rows before the list is shown.
    void addRow(int account, int service, int kind)
    {
        run("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (?, ?, ?)",
            {account, service, kind});
    }
    AccountEditor *editor() { return windows::instanceAs<AccountEditor>(QStringLiteral("A_T_LS_E")); }
    AccountServiceList *list() { return windows::instanceAs<AccountServiceList>(QStringLiteral("A_T_LS_USLUG")); }
    // Looks inside the editor, so the editor must exist by then.
    QPushButton *servicesButton() { return editor()->findChild<QPushButton *>(QStringLiteral("sBitBtn6")); }
    // The key, the mode and the caption are set before show(), so the window opens on the wanted
    // account.
    void openEditor(int npp)
    {
        AccountEditor *e = editor();
        e->EditNpp = npp;
        e->EditMode = true;
        e->CallerCaption = QStringLiteral("Выбор лицевого счета");
        e->show();
        // A failed QVERIFY returns from this helper only, not from the test that called it.
        QVERIFY(QTest::qWaitForWindowExposed(e));
        // Index 1 is the second page; the tests press the services button next.
        e->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    }
    // Gives "service/kind" in the order of the rows, so one comparison checks both the filter and
    // the ordering.
    QStringList shownServices()
    {
        QStringList out;
        for (int r = 0; r < list()->rowCount(); ++r)
            out << list()->value(r, QStringLiteral("USLUG_NAME")).toString() + QLatin1Char('/')
                       + list()->value(r, QStringLiteral("VIDNACH_NAME")).toString();
        return out;
    }

private slots:
    // Run once by Qt Test before the first test. The registrations last for the whole process,
    // while the database changes with each test.
    void initTestCase()
    {
        refbooks::registerBooks();
        registerWindows();
        housing::registerServiceWindows();
        registerAccountServiceWindows();
    }
    void init()
    {
        // app() outlives each test, so its connections are closed before it is pointed at the new
        // set.
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openAppOn(*m_set);
        // Set again each time because a test that fails while ArchiveMode is on returns before
        // switching it back, and the next one would be refused its writes.
        app().ArchiveMode = false;
        app().AdminSetupMode = false;
        m_house = int(scalar("insert into T_ADRES (ADRES_DOM_CIFRA) values (5) returning ADRES_NPP"));
    }
    void cleanup()
    {
        // An editor left open by a failed test is closed too; CloseWithoutAsking keeps its closing
        // question from halting the run.
        if (editor() && editor()->isVisible()) {
            editor()->CloseWithoutAsking = true;
            editor()->close();
        }
        // Both connections are closed before the set with their files is released.
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        m_set.reset();
    }

    void theEditorDocksTheAccountsServicesFiltered()
    {
        // Accounts first: a new account takes every service of the book.
        const int a = account(QStringLiteral("100"));
        const int b = account(QStringLiteral("200"));
        // Created in the order water, heating, gas, so the order by key differs from the order by
        // name (water, gas, heating). That lets the test tell the list's ordering from the
        // combo's.
        const int water = service(QStringLiteral("Вода"));
        const int heat = service(QStringLiteral("Отопление"));
        const int gas = service(QStringLiteral("Газ"));
        const int house = kind(QStringLiteral("по общедомовому"));
        const int flat = kind(QStringLiteral("по квартирному"));
        const int unused = kind(QStringLiteral("никому"));
        // Heating goes in before water, so rows shown in the order of entry would fail the
        // comparison by key.
        addRow(a, heat, house);
        addRow(a, water, flat);
        addRow(a, gas, house);
        addRow(b, water, house); // another account's row stays out
        openEditor(a);
        QVERIFY(servicesButton()->isEnabled());
        QTest::mouseClick(servicesButton(), Qt::LeftButton);
        AccountServiceList *l = list();
        QVERIFY(l->isVisible());
        QCOMPARE(l->windowTitle(), QStringLiteral("Услуги по л/с"));
        // The host's select and ordering: by the service's key.
        QVERIFY(l->BaseSelectText.contains(QStringLiteral("LS_USLUG_NOMLS_ID= '%1'").arg(a)));
        // Ordered by the service's key, not its name, which is why heating comes before gas in the
        // rows below.
        QCOMPARE(l->OrderText, QStringLiteral(" order by LS_USLUG_USLUG_ID "));
        QCOMPARE(shownServices(), (QStringList{"Вода/по квартирному", "Отопление/по общедомовому", "Газ/по общедомовому"}));

        // The bar: the account's services by name, every kind by name.
        QCOMPARE(l->serviceCombo->itemText(0), QStringLiteral("расчеты по всем услугам"));
        QCOMPARE(l->kindCombo->itemText(0), QStringLiteral("расчеты по всем видам начислений"));
        // The keys run parallel to the combo's items, with -1 for the first item that means all
        // services. The tests can therefore use indexOf on the keys as the combo's index.
        QCOMPARE(l->ServiceKeys, (QList<int>{-1, water, gas, heat}));
        QVERIFY(l->KindKeys.startsWith(-2));
        QVERIFY(l->KindKeys.contains(unused));

        l->kindCombo->setCurrentIndex(l->KindKeys.indexOf(house));
        QCOMPARE(shownServices(), (QStringList{"Отопление/по общедомовому", "Газ/по общедомовому"}));
        // The two filters work together: the kind leaves heating and gas, and the service then
        // leaves gas alone.
        l->serviceCombo->setCurrentIndex(l->ServiceKeys.indexOf(gas));
        QCOMPARE(shownServices(), QStringList{"Газ/по общедомовому"});
        l->serviceCombo->setCurrentIndex(0);
        // The kind that no row uses is still offered, and choosing it with all services gives an
        // empty list.
        l->kindCombo->setCurrentIndex(l->KindKeys.indexOf(unused));
        QCOMPARE(l->rowCount(), 0);
        QCOMPARE(l->kindCombo->currentIndex(), l->KindKeys.indexOf(unused)); // kept until shown again

        // Shown again: both filters back on their first items.
        QTest::mouseClick(servicesButton(), Qt::LeftButton);
        QCOMPARE(l->kindCombo->currentIndex(), 0);
        // All three rows of the account are back, so the reset reached the query as well as the
        // combos.
        QCOMPARE(l->rowCount(), 3);
    }

    void aNewRowGetsTheOpenAccount()
    {
        msg::Script script;
        const int a = account(QStringLiteral("100"));
        // Created after the account, so the account has no service rows yet and the counts of 1
        // below can only come from the new row.
        const int water = service(QStringLiteral("Вода"));
        const int flat = kind(QStringLiteral("по квартирному"));
        openEditor(a);
        QTest::mouseClick(servicesButton(), Qt::LeftButton);
        // Prepared before newRow(), which opens the editor modally and does not return until it is
        // closed.
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<refbooks::BookEditor *>(w);
            QVERIFY(ed);
            QCOMPARE(ed->windowTitle().startsWith(QStringLiteral("Услуги по л/с")), true);
            // A new row starts without a service: -1 until the test fills in a key.
            QCOMPARE(ed->findChild<QSpinBox *>(QStringLiteral("LS_USLUG_USLUG_ID"))->value(), -1);
            ed->findChild<QSpinBox *>(QStringLiteral("LS_USLUG_USLUG_ID"))->setValue(water);
            ed->findChild<QSpinBox *>(QStringLiteral("LS_USLUG_VIDNACH_ID"))->setValue(flat);
            ed->ok();
        });
        list()->newRow();
        // The test entered only the service and the kind; finding the row under this account shows
        // that its key came from the open editor.
        QCOMPARE(scalar("select count(*) from T_LS_USLUG where LS_USLUG_NOMLS_ID = ? and LS_USLUG_USLUG_ID = ? "
                        "and LS_USLUG_VIDNACH_ID = ?",
                        {a, water, flat}),
                 1);
        // The list has taken in the new row without being shown again, unlike the service filter
        // below.
        QCOMPARE(list()->rowCount(), 1);
        // The service filter learns the new service when shown again.
        QTest::mouseClick(servicesButton(), Qt::LeftButton);
        QCOMPARE(list()->ServiceKeys, (QList<int>{-1, water}));
    }

    void deleteAsksAndIsRefusedInAnArchive()
    {
        msg::Script script;
        const int a = account(QStringLiteral("100"));
        const int water = service(QStringLiteral("Вода"));
        addRow(a, water, -1);
        openEditor(a);
        QTest::mouseClick(servicesButton(), Qt::LeftButton);
        // Switched on after the list is open, so the refusal has to come from deleteRow() itself.
        app().ArchiveMode = true;
        list()->deleteRow();
        // The refusal is the only text, so the question about deleting was not asked.
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
        app().ArchiveMode = false;
        // Cleared so that the next comparison sees the question alone. The answer is queued before
        // deleteRow(), because the question is asked inside that call.
        script.clear();
        script.answer(msg::Button::Yes);
        list()->deleteRow();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Удалить текущую запись?")});
        // Counts the whole table: the account was made before the service, so the deleted row was
        // its only one.
        QCOMPARE(scalar("select count(*) from T_LS_USLUG"), 0);
        QCOMPARE(list()->rowCount(), 0);
    }
};

// Supplies main() with the application object the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestAccountServices)
#include "tst_accountservices.moc"
