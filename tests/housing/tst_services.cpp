// Services and calculation rules, the set-up of calculation kinds per
// account, and the service codes, driven as a user drives them.
#include "declaredcard.h"
#include "housingfixture.h"

#include "housing/kindsetup.h"
#include "housing/kindsetupwindow.h"
#include "housing/servicecodes.h"
#include "housing/servicerules.h"
#include "housing/services.h"
#include "platform/accountfields.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "refbooks/declaredbook.h"
#include "shell/lookup.h"
#include "shell/smalldialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "shell/numberedit.h"

#include <memory>

using namespace fixture;
using namespace housing;

namespace {

// The list is fetched through the window registry under its menu name and not constructed here, so
// the tests drive the window that the program registered for that name.
ServiceList *serviceList()
{
    return windows::instanceAs<ServiceList>(QStringLiteral("A_S_USLUG"));
}

// Opens the editor of `service` from the list, runs `step` in it.
void editService(ServiceList *list, int service, std::function<void(ServiceEditor *)> step)
{
    // editRow works on the current row, so the row of the service has to be made current first.
    list->setCurrentRow(rowOf(list, service));
    // The handler is installed before editRow because the editor is modal: editRow does not come
    // back until it closes, so the step has to run from inside. A failed check in the step leaves
    // only the step itself, not the test function that called.
    onNextModal([step](QWidget *w) {
        auto *ed = qobject_cast<ServiceEditor *>(w);
        QVERIFY(ed);
        step(ed);
    });
    list->editRow();
}


// Each input as "column|label|kind|range|rule|book|items".
QStringList inputsOf(const refbooks::BookDescription &d)
{
    QStringList out;
    for (const refbooks::EditField &f : d.fields) {
        // INT_MIN + 1 and INT_MAX mark an open end. One bounded end is enough to print the range,
        // and the open end is then written as its raw number. The year with 0 and 2099 gives
        // "0..2099"; an input with both ends open gives an empty part.
        const bool ranged = f.minimum != INT_MIN + 1 || f.maximum != INT_MAX;
        // The kind and the rule go in as their enum numbers, so expected strings have to be built
        // from the enums too. Empty parts keep their separators, which gives seven parts per
        // input: a text input without range, book or items reads "column|label|kind||0||".
        out << QStringList{f.column, f.label, QString::number(int(f.kind)),
                           ranged ? QStringLiteral("%1..%2").arg(f.minimum).arg(f.maximum) : QString(),
                           QString::number(int(f.rule)), f.lookupTable, f.items.join(QLatin1Char('/'))}
                   .join(QLatin1Char('|'));
    }
    return out;
}


// Puts the number of the kind straight into the box instead of choosing it from the book, then has
// the editor take note of its changes. Nothing is written until the caller saves.
void setKind(ServiceEditor *ed, int kind)
{
    child<QSpinBox>(ed, "USLUG_VIDNACH_ID")->setValue(kind);
    ed->markChanges();
}

} // namespace

// Each private slot is one test, and those with a _data partner run once per row of it. Most tests
// prepare rows by SQL or fixture calls, drive the real windows and then read the tables back. What
// a window shows while it is modal has to be checked in a handler installed beforehand.
class TestServices : public QObject {
    Q_OBJECT
    Base m_base;

private slots:
    // Qt Test calls init before every test function and every data row, and cleanup after each,
    // also when the test failed. The tests count whole tables and reuse the same account and house
    // numbers, so they rely on starting without each other's rows.
    void init() { m_base.start(); }
    void cleanup() { m_base.stop(); }

    void schemaSeedsTheFixedKindsAndMeterTypes()
    {
        // The numbers 1 and 2 are fixed keys, not just seeded rows: the meter rule writes them
        // into accounts as kinds, and the set-up and question windows show these names for them.
        QCOMPARE(text("select VIDNACH_NAME from S_VIDNACH where VIDNACH_NPP = 2"), QStringLiteral("по квартирным приборам учета"));
        QCOMPARE(scalar("select count(*) from S_VIDNACH where VIDNACH_NPP in (1, 2)"), 2);
        QCOMPARE(text("select TIPSHETCHIK_NAME from S_TIPSHETCHIK where TIPSHETCHIK_NPP = 1"), QStringLiteral("общедомовой"));
        QCOMPARE(text("select TIPSHETCHIK_NAME from S_TIPSHETCHIK where TIPSHETCHIK_NPP = 2"), QStringLiteral("квартирный"));
        // A new service starts without kind, type or end month.
        const int s = addService(QStringLiteral("Вода"));
        // Nothing chosen is stored as -1, not as null, so a condition on "is null" would miss such
        // a service.
        QCOMPARE(scalar("select USLUG_TIP from S_USLUG where USLUG_NPP = ?", {s}), -1);
        QCOMPARE(scalar("select USLUG_ENDMONTH from S_USLUG where USLUG_NPP = ?", {s}), -1);
    }

    void menuTargetsAreRegistered()
    {
        // The names are plain strings that the compiler cannot check against the registrations.
        // QVERIFY2 prints the name, so a failure tells which one of the loop is absent.
        for (const char *n : {"A_S_USLUG", "A_S_USLUGS", "A_S_VIDNACH", "A_S_ZACHTONACH", "A_S_BANK", "A_S_TIPSHETCHIK",
                              "A_S_POSTAVSHIKS", "A_T_SHETCHIKDOM", "AViborUslugZapisLS"})
            QVERIFY2(windows::isRegistered(QLatin1String(n)), n);
    }

    void balanceFlagCannotGoOffWhileOpeningBalancesExist()
    {
        msg::Script script;
        const int water = addService(QStringLiteral("Вода"), -1, /*saldo*/ 0);
        // The balance row goes in by SQL while the service has its flag at 0. This gives the
        // combination that the editor refuses to save, present before the editor is even opened.
        run("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA) values (1, ?, 10)", {water});
        ServiceList *list = serviceList();
        list->show();
        // The box was off already when loaded: still refused, nothing written.
        editService(list, water, [&](ServiceEditor *ed) {
            QVERIFY(!ed->saldoBox->isChecked());
            // typeInto adds to the text that is there, so "Вода" becomes "Вода2". The refusal thus
            // comes on a save that changes only the name and leaves the flag as it was loaded.
            typeInto(ed->nameEdit, QStringLiteral("2"));
            QVERIFY(!ed->save());
            QCOMPARE(script.shown().last().text, kSaldoRefusal);
            QCOMPARE(script.shown().last().caption, QStringLiteral("Ошибка"));
            // "Ок" keeps the window open after the refusal.
            ed->ok();
            QVERIFY(ed->isVisible());
            QVERIFY(!ed->saldoBox->isChecked());
            // Ticked, the save goes through.
            ed->saldoBox->setChecked(true);
            // The typed name survived the two refused saves, so this one save writes both the name
            // and the flag, as the two queries after the editor show.
            QVERIFY(ed->save());
        });
        QCOMPARE(text("select USLUG_NAME from S_USLUG where USLUG_NPP = ?", {water}), QStringLiteral("Вода2"));
        QCOMPARE(scalar("select USLUG_SALDO from S_USLUG where USLUG_NPP = ?", {water}), 1);
        list->hide();
    }

    void newCopyAndDeleteOfServicesAreTheAdministratorsOnly()
    {
        msg::Script script;
        const int s = addService(QStringLiteral("Вода"));
        ServiceList *list = serviceList();
        list->show();
        list->setCurrentRow(rowOf(list, s));
        // The three commands are called through member pointers, since they share one signature
        // and have to give the same refusal. The script is cleared each round, so the comparison
        // also proves that exactly one message came up.
        for (auto command : {&ServiceList::newRow, &ServiceList::copyRow, &ServiceList::deleteRow}) {
            script.clear();
            (list->*command)();
            // The refusal names the way into the administrator mode.
            QCOMPARE(script.texts(), QStringList{QStringLiteral("Элементы этого справочника нельзя редактировать!\n"
                                                                "Режим настройки администратора включается в главном "
                                                                "окне клавишами Ctrl+Alt+Shift+F12.")});
        }
        // The administrator deletes without a reference check.
        app().AdminSetupMode = true;
        // Gives account 10 a row that refers to the service. The delete below has to succeed in
        // spite of it.
        addKind(10, s, 1);
        script.clear();
        // The answer is queued before deleteRow, which asks for confirmation and takes the reply
        // from the script.
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(scalar("select count(*) from S_USLUG"), 0);
        list->hide();
    }

    void aLookupOfACodeOfAnotherRuleMovesTheFilter()
    {
        // The first letters fix the order in the rule box: "А-вода" is entry 0 and "Б-тепло" entry
        // 1. Code 1 belongs to the first rule, codes 2 and 3 to the second, hence one row and then
        // two.
        const int a = addService(QStringLiteral("А-вода"));
        const int b = addService(QStringLiteral("Б-тепло"));
        run("insert into S_USLUGS (USLUGS_ID, USLUGS_ID_GCJS, USLUGS_NAME, USLUGS_USLUG_ID) values (1, 1, 'ХВС', ?)", {a});
        run("insert into S_USLUGS (USLUGS_ID, USLUGS_ID_GCJS, USLUGS_NAME, USLUGS_USLUG_ID) values (2, 2, 'Отопление', ?)", {b});
        run("insert into S_USLUGS (USLUGS_ID, USLUGS_ID_GCJS, USLUGS_NAME, USLUGS_USLUG_ID) values (3, 3, 'ГВС', ?)", {b});
        auto *list = windows::instanceAs<ServiceCodeList>(QStringLiteral("A_S_USLUGS"));
        list->show();
        QCOMPARE(list->ruleCombo->currentText(), QStringLiteral("А-вода"));
        QCOMPARE(list->rowCount(), 1);
        list->ruleCombo->setCurrentIndex(1);
        QCOMPARE(list->rowCount(), 2);
        list->refresh();
        QCOMPARE(list->ruleCombo->currentIndex(), 1); // "Обновить" keeps the rule
        list->hide();
        // Code 3 belongs to "Б-тепло", so a list filtered by "А-вода" would not contain it.
        // FilterAdjusted reports that the filter was moved to reach the code, and the current row
        // has to be code 3 itself, not merely the first row of that rule, which also holds code 2.
        onNextModal([&](QWidget *w) {
            auto *l = qobject_cast<ServiceCodeList *>(w);
            QVERIFY(l->FilterAdjusted);
            QCOMPARE(l->ruleCombo->currentText(), QStringLiteral("Б-тепло"));
            QCOMPARE(l->value(l->currentRow(), QStringLiteral("USLUGS_ID")).toInt(), 3);
            l->chooseRow();
        });
        // The lookup blocks until the handler above has chosen the row, and its result then
        // carries both the code and the name.
        const auto chosen = lookup::choose(QStringLiteral("A_S_USLUGS"), 3);
        QVERIFY(chosen);
        QCOMPARE(chosen->npp, 3);
        QCOMPARE(chosen->name, QStringLiteral("ГВС"));
    }

    void onlyOneServiceTakesTheKopeck()
    {
        msg::Script script;
        addService(QStringLiteral("Вода"), -1, 0, /*kop*/ 1);
        // Added directly after "Вода", which makes heat - 1 the key of the service that holds the
        // kopeck; the last check of this test depends on that order.
        const int heat = addService(QStringLiteral("Отопление"));
        ServiceList *list = serviceList();
        list->show();
        editService(list, heat, [&](ServiceEditor *ed) {
            ed->kopeckBox->setChecked(true);
            QVERIFY(!ed->save());
            QCOMPARE(script.shown().last().text,
                     QStringLiteral("Копейку уже распределяет услуга «Вода». Снимите этот признак у неё."));
        });
        // Read from the table after the editor is gone, to show that the refused save wrote
        // nothing.
        QCOMPARE(scalar("select USLUG_KOP from S_USLUG where USLUG_NPP = ?", {heat}), 0);
        // The kopeck service itself may be saved with its flag.
        QVERIFY(serviceSaveRefusal(app().IBDatabase1, heat - 1, true, true).isEmpty());
        list->hide();
    }

    void changedKindsLeadToTheNoticeAndTheSetUpWindowWithExactlyThoseTicked()
    {
        msg::Script script;
        const int a = addService(QStringLiteral("А-газ"));
        const int b = addService(QStringLiteral("Б-вода"));
        const int c = addService(QStringLiteral("В-свет"));
        ServiceList *list = serviceList();
        list->show();
        QVERIFY(!list->KindChanged);
        editService(list, c, [&](ServiceEditor *ed) { // a name only: no change of kind
            typeInto(ed->nameEdit, QStringLiteral("!"));
            QVERIFY(ed->save());
        });
        QVERIFY(!list->KindChanged);
        editService(list, a, [&](ServiceEditor *ed) {
            // The kind goes from none to 1 and then to 2 with a save after each step, all in one
            // editor. The service has to be recorded once, while the set-up window below has to
            // show the later kind.
            setKind(ed, 1);
            QVERIFY(ed->save());
            setKind(ed, 2); // a second change of the same service lists it once
            QVERIFY(ed->save());
        });
        editService(list, b, [&](ServiceEditor *ed) {
            setKind(ed, 2);
            QVERIFY(ed->save());
        });
        QVERIFY(list->KindChanged);
        // The list holds the keys of the services whose kind was changed; the renamed service c
        // must not be among them. The extra parentheses keep the preprocessor from taking the
        // comma inside the braces for a further macro argument.
        QCOMPARE(list->ChangedServices, (QList<int>{a, b}));

        // Filled inside the modal handler and compared after the list has closed, so these two
        // have to be declared outside it.
        QStringList ticked;
        bool checkedAgain = false;
        onNextModal([&](QWidget *w) {
            auto *setup = qobject_cast<KindSetupWindow *>(w);
            QVERIFY(setup);
            for (int i = 0; i < setup->serviceList->count(); ++i)
                if (setup->serviceList->item(i)->checkState() == Qt::Checked)
                    ticked << setup->serviceList->item(i)->text();
            // All ticks are removed first, so that those counted afterwards can only come from the
            // button for the changed services. Two are expected, for a and b.
            setup->uncheckAllServices->click();
            setup->checkChangedButton->click();
            int n = 0;
            for (int i = 0; i < setup->serviceList->count(); ++i)
                n += setup->serviceList->item(i)->checkState() == Qt::Checked;
            checkedAgain = n == 2;
            setup->cancelButton->click();
        });
        // The list is closed here and not hidden as in the other tests, since closing is what
        // brings the notice and then the set-up window. The handler for that window must already
        // be in place.
        list->close();
        QVERIFY(script.texts().contains(
            QStringLiteral("Вы изменили тип расчета некоторых услуг. Вы можете внести эти изменения в лицевые счета.")));
        // An entry is a space, the service name, four spaces and the name of the kind. "А-газ"
        // appears with kind 2, the later of its two changes, and "В-свет" is missing because only
        // its name was changed.
        QCOMPARE(ticked, (QStringList{QStringLiteral(" А-газ    по квартирным приборам учета"),
                                      QStringLiteral(" Б-вода    по квартирным приборам учета")}));
        QVERIFY(checkedAgain);
        // The mark is dropped even though the set-up window was left by its cancel button, so the
        // same changes are not announced again.
        QVERIFY(!list->KindChanged);
    }

    void replaceModeLeavesExactlyOneRowWithTheBookKind()
    {
        // The book kind is 5, and the three accounts cover the three starting states: 10 has no
        // row, 11 has one differing row and 12 has two. All of them have to end with a single row
        // of kind 5.
        const int s = addService(QStringLiteral("Вода"), 5);
        addHouse(1, 1);
        for (int acc : {10, 11, 12})
            addAccount(acc, 1);
        addKind(11, s, 3);
        addKind(12, s, 3);
        addKind(12, s, 4); // a duplicate left behind by older data
        KindSetup setup(app().IBDatabase1);
        // The meter rule is on unless switched off, as the meter test shows by running without
        // setting it. It is switched off here so that the expected kind is the one from the book
        // alone.
        setup.options.meterRule = false;
        setup.run({1}, {s});
        for (int acc : {10, 11, 12}) {
            QCOMPARE(rowsOf(acc, s), 1);
            QCOMPARE(kindOf(acc, s), 5);
        }
    }

    void aFailureBetweenDeleteAndInsertLeavesTheOldRow()
    {
        const int s = addService(QStringLiteral("Вода"), 5);
        addHouse(1, 1);
        addAccount(10, 1);
        addKind(10, s, 3);
        KindSetup setup(app().IBDatabase1);
        // afterDelete is called once the old row is gone and before the new one is written.
        // Throwing there imitates a lost connection at the worst moment: the account would be left
        // without the service if the delete were not undone together with the failed insert.
        setup.afterDelete = [](int, int) { throw fb::Error(QStringLiteral("обрыв связи")); };
        // The error has to reach the caller as well; a run that swallowed it would look complete.
        QVERIFY_THROWS_EXCEPTION(fb::Error, setup.run({1}, {s}));
        QCOMPARE(rowsOf(10, s), 1);
        QCOMPARE(kindOf(10, s), 3);
    }

    void meterRuleGivesHouseThenFlatKinds_data()
    {
        QTest::addColumn<bool>("houseMeter");
        QTest::addColumn<bool>("ownMeter");
        QTest::addColumn<int>("kind");
        // The service has kind 5 in the book, so 5 means that no meter decided. A house meter
        // gives 1, the account's own gives 2, and with both the own meter wins.
        QTest::newRow("neither") << false << false << 5;
        QTest::newRow("house") << true << false << 1;
        QTest::newRow("own") << false << true << 2;
        QTest::newRow("both") << true << true << 2;
    }
    void meterRuleGivesHouseThenFlatKinds()
    {
        QFETCH(bool, houseMeter);
        QFETCH(bool, ownMeter);
        QFETCH(int, kind);
        const int s = addService(QStringLiteral("Вода"), 5);
        addHouse(1, 1);
        addAccount(10, 1);
        // A house meter is stored with the address and -1 for the account, and with meter type 1.
        // The account's own meter below names account 10 and has type 2.
        if (houseMeter)
            run("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_TIPSHETCHIK_ID) "
                "values (1, -1, ?, 1)", {s});
        if (ownMeter)
            run("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_TIPSHETCHIK_ID) "
                "values (1, 10, ?, 2)", {s});
        KindSetup setup(app().IBDatabase1);
        setup.run({1}, {s});
        QCOMPARE(kindOf(10, s), kind);
        // The account began without a row, so this also shows that the meter rule adds one row,
        // not one for each meter found.
        QCOMPARE(rowsOf(10, s), 1);
    }

    void addOnlyModeKeepsKindsAndAddsMissingRows()
    {
        const int s = addService(QStringLiteral("Вода"), 5);
        addHouse(1, 1);
        addAccount(10, 1);
        addAccount(11, 1);
        addKind(10, s, 3);
        // Account 11 gets its own meter, which in replace mode would give kind 2. The expected 5
        // therefore proves that the meter was left out of account.
        run("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_TIPSHETCHIK_ID) "
            "values (1, 11, ?, 2)", {s});
        KindSetup setup(app().IBDatabase1);
        setup.options.replace = false;
        setup.run({1}, {s});
        QCOMPARE(kindOf(10, s), 3);
        QCOMPARE(kindOf(11, s), 5); // no meter rule in this mode
        QCOMPARE(rowsOf(11, s), 1);
    }

    void askingVariantAddsMissingRowsAndAnswersForAllHoldPerHouse()
    {
        const int s = addService(QStringLiteral("Вода"), 5);
        addHouse(1, 1);
        addHouse(2, 2);
        for (int acc : {10, 11, 12})
            addAccount(acc, 1);
        addAccount(20, 2);
        // In house 1 account 10 has no row while 11 and 12 differ from the book's 5; in house 2
        // account 20 differs. The set-up thus meets a missing row, a first question, an account
        // covered by its answer, and a new house.
        addKind(11, s, 3);
        addKind(12, s, 3);
        addKind(20, s, 3);
        addKind(10 + 100, s, 3); // an account elsewhere is not touched
        KindSetup setup(app().IBDatabase1);
        setup.options.askPerAccount = true;
        setup.options.meterRule = false;
        QList<int> asked;
        setup.ask = [&](const KindQuestion &q) {
            // The account numbers are collected in the order of the questions, so one comparison
            // later checks how many there were, for whom and in which order.
            asked << q.account;
            // QCOMPARE contains a plain return, which does not compile in a function that has to
            // return a KindAnswer. The checks therefore sit in a small void lambda that is called
            // on the spot.
            [&] { QCOMPARE(q.bookKindName, QString()); QCOMPARE(q.serviceName, QStringLiteral("Вода")); }();
            return KindAnswer::ReplaceForAll;
        };
        setup.run({1, 2}, {s});
        // The account without the service receives it unasked; the first
        // differing one is asked, its "for all" covers the rest of the house;
        // the next house asks again.
        QCOMPARE(asked, (QList<int>{11, 20}));
        for (int acc : {10, 11, 12, 20}) {
            QCOMPARE(rowsOf(acc, s), 1);
            QCOMPARE(kindOf(acc, s), 5);
        }
        QCOMPARE(kindOf(110, s), 3);
    }

    void setUpWindowTicksStayOnTheirKeysWhenOthersAddRows()
    {
        msg::Script script;
        const int s = addService(QStringLiteral("Вода"), 5);
        addHouse(5, 5);
        addAccount(50, 5);
        auto *setup = windows::instanceAs<KindSetupWindow>(QStringLiteral("AViborUslugZapisLS"));
        QVERIFY(setup);
        onNextModal([&](QWidget *w) {
            // The instance fetched before and the window that opens have to be the same object,
            // because the handler and the checks after it go on using that pointer.
            QCOMPARE(w, static_cast<QWidget *>(setup));
            QCOMPARE(setup->houseList->count(), 1);
            // Another user adds a house and a service that sort first.
            addHouse(1, 1);
            // House 1 sorts before house 5, and "Аааа" before "Вода". If the window took a ticked
            // row number and looked it up in freshly read tables, row 0 would now mean house 1 and
            // the new service, and account 10 would be written.
            addAccount(10, 1);
            const int first = addService(QStringLiteral("Аааа"), 7);
            Q_UNUSED(first);
            setup->houseList->item(0)->setCheckState(Qt::Checked);
            setup->serviceList->item(0)->setCheckState(Qt::Checked);
            setup->addOnlyRadio->setChecked(true);
            setup->okButton->click();
        });
        // Blocks until the handler has pressed the OK button. The chosen keys stay readable on the
        // window afterwards and have to be those of the rows as they were shown.
        windows::open(QStringLiteral("AViborUslugZapisLS"));
        QCOMPARE(setup->ChosenHouses, QList<int>{5});
        QCOMPARE(setup->ChosenServices, QList<int>{s});
        QCOMPARE(kindOf(50, s), 5);
        QCOMPARE(scalar("select count(*) from T_LS_USLUG where LS_USLUG_NOMLS_ID = 10"), 0);
    }

    void questionWindowAsksForADifferingKindAndItsAnswerForAllHoldsInTheHouse()
    {
        msg::Script script;
        // The book has kind 1 and both accounts have kind 2. These two kinds have seeded names, so
        // the labels of the question can be compared as text.
        const int s = addService(QStringLiteral("Вода"), 1);
        addHouse(1, 1);
        for (int acc : {10, 11})
            addAccount(acc, 1);
        addKind(10, s, 2);
        addKind(11, s, 2);
        auto *setup = windows::instanceAs<KindSetupWindow>(QStringLiteral("AViborUslugZapisLS"));
        QStringList labels;
        onNextModal([&](QWidget *w) {
            QCOMPARE(w, static_cast<QWidget *>(setup));
            setup->checkAllHouses->click();
            setup->checkAllServices->click();
            setup->replaceRadio->setChecked(true);
            setup->meterRuleBox->setChecked(false);
            setup->askBox->setChecked(true);
            // The question opens while the click on OK is still being handled, so its handler is
            // installed from within the first one, just before that click.
            onNextModal([&](QWidget *q) {
                auto *question = qobject_cast<KindQuestionWindow *>(q);
                QVERIFY(question);
                labels << question->serviceLabel->text() << question->accountKindLabel->text()
                       << question->bookKindLabel->text();
                question->replaceAllButton->click();
            });
            setup->okButton->click();
        });
        windows::open(QStringLiteral("AViborUslugZapisLS"));
        // One set of three labels means that the question was answered once: for account 10, with
        // account 11 covered by the answer.
        QCOMPARE(labels, (QStringList{QStringLiteral("Вода"), QStringLiteral("по квартирным приборам учета"),
                                      QStringLiteral("по общедомовому прибору учета")}));
        QCOMPARE(kindOf(10, s), 1);
        QCOMPARE(kindOf(11, s), 1); // asked once for the house
        QVERIFY(!setup->isVisible());
    }

    void hiddenCommandWritesServicesIntoAccountsThroughTheServer()
    {
        msg::Script script;
        const int water = addService(QStringLiteral("Вода"), 5);
        const int heat = addService(QStringLiteral("Отопление"), 6);
        addHouse(1, 1);
        addHouse(2, 2);
        addAccount(10, 1);
        addAccount(20, 2);
        addKind(10, water, 3);
        ServiceList *list = serviceList();
        list->show();
        QVERIFY(!list->writeButton->isVisible());
        // When the second question is answered with No, the command writes only the service of the
        // current row, and that name also appears in the question text.
        list->setCurrentRow(rowOf(list, water));
        // Continue; only this service; all addresses.
        script.answer(msg::Button::Yes);
        script.answer(msg::Button::No);
        script.answer(msg::Button::Yes);
        // The button is hidden, so the command is called directly. It takes the queued answers in
        // the order of its questions: continue, all services or only this one, all addresses or
        // chosen houses.
        list->writeServicesIntoAccounts();
        QCOMPARE(script.shown().at(1).text,
                 QStringLiteral("Внести в лицевые счета свойства для всех услуг?? (нажмите Да). Если только для услуги  "
                                "Вода(нажмите Нет)"));
        QCOMPARE(kindOf(10, water), 3); // kept
        QCOMPARE(kindOf(20, water), 5); // added with the book's kind
        // Account 20 got the water service but not the heating, so the answer "only this service"
        // held for the house that was added to as well.
        QCOMPARE(rowsOf(20, heat), 0);

        // All services, chosen houses: the second house only.
        script.clear();
        script.answer(msg::Button::Yes);
        script.answer(msg::Button::Yes);
        script.answer(msg::Button::No);
        // The No to all addresses opens a list of houses. The handler ticks the second of them, so
        // account 20 receives the heating with its book kind 6 while account 10 in the first house
        // gets nothing.
        onNextModal([&](QWidget *w) {
            auto *dlg = qobject_cast<CheckListDialog *>(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->checkList->count(), 2);
            QCOMPARE(dlg->checkList->item(1)->text(), QStringLiteral(" д.2"));
            dlg->setChecked(1, true);
            dlg->ok();
        });
        list->writeServicesIntoAccounts();
        QCOMPARE(kindOf(20, heat), 6);
        QCOMPARE(rowsOf(10, heat), 0);
        list->hide();
    }

    void houseListText()
    {
        // Numbers that are 0 are left out together with their labels, so the ADRES_KVARTAL part
        // vanishes. A letter is printed even when its number is 0: the Б of ADRES_STROEN follows
        // "кор.2" directly.
        QHash<QString, fb::Value> row{{"STREET_NAME", "Ленина"}, {"ADRES_DOM_CIFRA", 5},    {"ADRES_DOM_BUKVA", "А"},
                                      {"ADRES_KVARTAL_CIFRA", 0}, {"ADRES_KORPUS_CIFRA", 2}, {"ADRES_STROEN_CIFRA", 0},
                                      {"ADRES_STROEN_BUKVA", "Б"}};
        // The namespace has to be written out: inside the class the plain name finds this test
        // function, which hides the function under test.
        QCOMPARE(housing::houseListText(row), QStringLiteral(" Ленина д.5А кор.2Б"));
    }

    void serviceCodesKeepTheirCodesUnique()
    {
        msg::Script script;
        const int rule = addService(QStringLiteral("Вода"));
        // This row takes centre code 0, which is also the value a new row starts with; the first
        // refusal in the editor below depends on that.
        run("insert into S_USLUGS (USLUGS_ID, USLUGS_ID_GCJS, USLUGS_NAME, USLUGS_USLUG_ID) values (1, 0, 'ХВС', ?)", {rule});
        auto *list = windows::instanceAs<ServiceCodeList>(QStringLiteral("A_S_USLUGS"));
        QVERIFY(list);
        list->show();
        QCOMPARE(list->rowCount(), 1);
        QVERIFY(!list->recalcButton->isEnabled()); // until the full recalculation is there
        int recalcs = 0;
        // The button follows the registration of the action, being enabled as soon as it exists
        // and disabled once it is gone. The action refers to the local counter, so it is taken out
        // of the registry before the test ends.
        windows::registerAction(QStringLiteral("N186"), [&] { ++recalcs; });
        QVERIFY(list->recalcButton->isEnabled());
        list->recalcButton->click();
        QCOMPARE(recalcs, 1);
        windows::unregister(QStringLiteral("N186"));
        QVERIFY(!list->recalcButton->isEnabled());
        // A second code left at centre code 0.
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<refbooks::BookEditor *>(w);
            QVERIFY(ed);
            // Each refused save breaks one rule only: first code 2 is free and centre code 0 is
            // taken, then centre code 3 is free and code 1 is taken. That way each message can be
            // tied to its own cause.
            ed->codeEdit->setValue(2);
            typeInto(ed->nameEdit, QStringLiteral("ГВС"));
            QVERIFY(!ed->save());
            QCOMPARE(script.shown().last().text, kCentreCodeRefusal);
            child<IntegerEdit>(ed, "USLUGS_ID_GCJS")->setValue(3);
            ed->codeEdit->setValue(1); // taken
            QVERIFY(!ed->save());
            QCOMPARE(script.shown().last().text, kServiceIdRefusal);
            ed->codeEdit->setValue(2);
            child<QSpinBox>(ed, "USLUGS_USLUG_ID")->setValue(rule);
            QVERIFY(ed->save());
        });
        list->newRow();
        QCOMPARE(scalar("select count(*) from S_USLUGS"), 2);
        // -1 counts as a code too, also for the server.
        QCOMPARE(serviceCodeSaveRefusal(app().IBDatabase1, 0, 1, 99), kServiceIdRefusal);
        // The two rows have different centre codes, 10 and 11, so only the repeated -1 can make
        // the server refuse the second one.
        run("insert into S_USLUGS (USLUGS_ID, USLUGS_ID_GCJS, USLUGS_NAME) values (-1, 10, 'A')");
        QVERIFY_THROWS_EXCEPTION(fb::Error, run("insert into S_USLUGS (USLUGS_ID, USLUGS_ID_GCJS, USLUGS_NAME) values (-1, 11, 'B')"));
        // The lookup returns the code, not the row key.
        list->hide();
        // The lookup is set up by hand here and shown with showModal, so the result can be read
        // from the list's own members afterwards. LocateNpp is the code to start on, and it has to
        // be set before the window opens.
        list->LookupMode = true;
        list->LocateNpp = 2;
        onNextModal([&](QWidget *w) {
            auto *l = qobject_cast<ServiceCodeList *>(w);
            QCOMPARE(l->value(l->currentRow(), QStringLiteral("USLUGS_ID")).toInt(), 2);
            l->chooseRow();
        });
        windows::showModal(list);
        QVERIFY(list->Chosen);
        QCOMPARE(list->ChosenNpp, 2);
        QCOMPARE(list->ChosenName, QStringLiteral("ГВС"));
    }

    void percentageServiceShowsItsMembersPage()
    {
        app().AdminSetupMode = true;
        ServiceList *list = serviceList();
        list->show();
        run("insert into S_USLUGS (USLUGS_ID, USLUGS_ID_GCJS, USLUGS_NAME) values (7, 7, 'Код семь')");
        const int s = addService(QStringLiteral("Процент"));
        // The type is set in the table behind the list's back, so the list has to be read again
        // before the editor can load the service as a percentage one.
        run("update S_USLUG set USLUG_TIP = 1 where USLUG_NPP = ?", {s});
        list->reopen();
        editService(list, s, [&](ServiceEditor *ed) {
            QVERIFY(ed->pages->isTabVisible(ed->pages->indexOf(ed->membersPage)));
            // Entry 0 is the standard service and entry 1 the percentage. The page has to follow
            // the box at once, before any save, in both directions.
            ed->typeCombo->setCurrentIndex(0);
            QVERIFY(!ed->pages->isTabVisible(ed->pages->indexOf(ed->membersPage)));
            ed->typeCombo->setCurrentIndex(1);
            // The members page is brought to the front before its list is looked up, and the list
            // has to be docked in the card, not a window of its own.
            ed->pages->setCurrentWidget(ed->membersPage);
            auto *members = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_S_USLUG_USL"));
            QVERIFY(members && members->isDocked());
            // This modal opens on top of the service editor, which is itself still running inside
            // its own handler.
            onNextModal([&](QWidget *w) {
                auto *m = qobject_cast<refbooks::BookEditor *>(w);
                QVERIFY(m);
                auto *combo = child<QComboBox>(m, "USLUG_NAME");
                QCOMPARE(combo->count(), 1);
                combo->setCurrentIndex(0);
                child<QCheckBox>(m, "USLUG_USL_LGOT")->setChecked(true);
                QVERIFY(m->save());
            });
            members->newRow();
            QCOMPARE(members->rowCount(), 1);
        });
        // Each member row holds two keys: USLUG_USL_ID is the percentage service it belongs to,
        // and USLUG_USL_USLUG_ID is the service code that was picked, here 7.
        QCOMPARE(scalar("select USLUG_USL_ID from S_USLUG_USL"), s);
        QCOMPARE(scalar("select USLUG_USL_USLUG_ID from S_USLUG_USL"), 7);
        // Both flags are checked in one number: 1 means that only USLUG_USL_LGOT is set, 10 would
        // be only USLUG_USL_NACH, and 11 both.
        QCOMPARE(scalar("select USLUG_USL_LGOT + 10 * USLUG_USL_NACH from S_USLUG_USL"), 1);
        list->hide();
    }

    // The card's inputs are what SERVICE_COLUMNS declares, and what they
    // were when written out by hand: the code, the name, then the inputs in
    // their order with their kinds, range, rule, book and items; the flags
    // stay the card's own boxes.
    void theCardIsWhatItsColumnListDeclares()
    {
        const refbooks::BookDescription d = servicesBook();
        const QString months = QStringLiteral("январь/февраль/март/апрель/май/июнь/июль/август/сентябрь/октябрь/"
                                              "ноябрь/декабрь");
        auto k = [](refbooks::FieldKind kind) { return QString::number(int(kind)); };
        const QString none = QStringLiteral("0"),
                      nonNegative = QString::number(int(fieldrules::Kind::NonNegative));
        // The whole list is compared, so a change in order, label, kind, range, rule, book or
        // items fails here. Only the bank rate carries a rule, and only the year has a range.
        QCOMPARE(inputsOf(d), (QStringList{
                                  "USLUG_VIDNACH_ID|Вид расчета|" + k(refbooks::FieldKind::Lookup) + "||" + none + "|S_VIDNACH|",
                                  "USLUG_BANKPROCENT|Ставка процента банка|" + k(refbooks::FieldKind::Decimal) + "||"
                                      + nonNegative + "||",
                                  "USLUG_OPISANIE|Описание|" + k(refbooks::FieldKind::Text) + "||" + none + "||",
                                  "USLUG_TIP|Считается от другой услуги|" + k(refbooks::FieldKind::Choice) + "||" + none
                                      + "||Стандартная услуга/Процент от других услуг",
                                  "USLUG_ENDMONTH|Период окончания расчета. Месяц|" + k(refbooks::FieldKind::Choice) + "||"
                                      + none + "||" + months,
                                  "USLUG_ENDYEAR|Год|" + k(refbooks::FieldKind::Integer) + "|0..2099|" + none + "||"}));
        QVERIFY(d.hasCode);
        QVERIFY(d.hasName);
        QCOMPARE(d.nameColumn, QStringLiteral("USLUG_NAME"));
        QCOMPARE(d.nameLabel, QStringLiteral("Наименование"));
        QVERIFY(!d.uniqueCode);
        QCOMPARE(d.columns.size(), 9);
        // On the card, the month's box holds the months; the flags' boxes are the card's own.
        ServiceList *list = serviceList();
        list->show();
        const int s = addService(QStringLiteral("Вода"));
        // The service was added after the list had been shown, so the list is read again to have a
        // row for it.
        list->reopen();
        editService(list, s, [&](ServiceEditor *ed) {
            QCOMPARE(child<QComboBox>(ed, "USLUG_ENDMONTH")->count(), 12);
            QCOMPARE(child<QComboBox>(ed, "USLUG_ENDMONTH")->itemText(11), QStringLiteral("декабрь"));
            QVERIFY(child<QCheckBox>(ed, "USLUG_SALDO"));
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        list->hide();
    }

    // One line added to the column list is an input of the service card at
    // its order; a choice without its items, or items off a choice, is
    // refused naming the column.
    void aLineOfTheColumnListIsAnInputOfTheCard_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("input"); // empty: refused
        QTest::addColumn<QString>("after");
        // The last column names the row that has to stand directly before the new input on the
        // card, written as "label=column". It tests the place given by the order number, which the
        // list of inputs alone would not prove.
        QTest::newRow("a choice")
            << "USLUG_OKRUGL INTEGER DEFAULT -1 -- card choice 35 \"Округление\"; items \"до копейки\" \"до рубля\""
            << QStringLiteral("USLUG_OKRUGL|Округление|%1||0||до копейки/до рубля").arg(int(refbooks::FieldKind::Choice))
            << "Описание=USLUG_OPISANIE";
        QTest::newRow("a choice without items") << "USLUG_X INTEGER -- card choice 35 \"X\"" << "" << "";
        QTest::newRow("items off a choice") << "USLUG_X INTEGER -- card main 35 \"X\"; items \"а\" \"б\"" << "" << "";
    }
    void aLineOfTheColumnListIsAnInputOfTheCard()
    {
        QFETCH(QString, line);
        QFETCH(QString, input);
        QFETCH(QString, after);
        // Wrapped in a lambda so that the refused lines can throw inside the exception check,
        // while the accepted line goes through the same call further down.
        auto declared = [&] {
            return refbooks::declaredBook(QStringLiteral("S_USLUG"), testsupport::declaredColumnsWith(QStringLiteral("SERVICE_COLUMNS"), QStringLiteral("USLUG"), {line}), QStringLiteral("Группа услуг"));
        };
        if (input.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(fb::Error, declared());
            return;
        }
        refbooks::BookDescription d = servicesBook();
        // Only the inputs are replaced. The rest of the real description stays, so the editor
        // built below is the service card itself with one more input.
        d.fields = declared().fields;
        QStringList inputs = inputsOf(d);
        // Taking out the new input has to leave exactly the usual list, in the usual order, so an
        // added line may neither disturb nor repeat the others.
        QVERIFY2(inputs.removeOne(input), qPrintable(inputsOf(d).join(QLatin1Char('\n'))));
        QCOMPARE(inputs, inputsOf(servicesBook()));
        // The editor is made without a parent, so nothing else would delete it; the unique_ptr
        // does so at the end of the test.
        std::unique_ptr<refbooks::BookEditor> ed(d.makeEditor(nullptr, refbooks::completed(d)));
        const QStringList rows = testsupport::cardRows(ed.get());
        // Builds the row text from parts 1 and 0 of the expected input, its label and its column,
        // which gives "Округление=USLUG_OKRUGL".
        const int at = rows.indexOf(input.section(QLatin1Char('|'), 1, 1) + QLatin1Char('=') + input.section(QLatin1Char('|'), 0, 0));
        // The position must be above 0, not merely found, because the row before it is read next.
        // A missing row gives -1 and fails here too, with the rows printed.
        QVERIFY2(at > 0, qPrintable(rows.join(", ")));
        QCOMPARE(rows.at(at - 1), after);
        auto *box = qobject_cast<QComboBox *>(ed->input(input.section(QLatin1Char('|'), 0, 0)));
        QVERIFY(box);
        QCOMPARE(box->count(), 2);
    }

    void endPeriodFollowsItsBoxAndTheYearStaysInRange()
    {
        const int s = addService(QStringLiteral("Вода"));
        ServiceList *list = serviceList();
        list->show();
        editService(list, s, [&](ServiceEditor *ed) {
            auto *year = child<IntegerEdit>(ed, "USLUG_ENDYEAR");
            // A new service has no end month, so the end box starts unticked and the year cannot
            // be edited until it is ticked.
            QVERIFY(!year->isEnabled());
            ed->endBox->setChecked(true);
            QVERIFY(year->isEnabled());
            // 3000 lies above the upper limit of 2099. The text is still accepted into the input,
            // and problem() then reports the allowed range, so the check needs no save.
            year->setText(QStringLiteral("3000"));
            QVERIFY(year->problem().contains(QStringLiteral("от 0 до 2099")));
        });
        list->hide();
    }
};

// Supplies main with a QApplication, which the widgets need, and runs the slots. The moc output is
// included after it because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestServices)
#include "tst_services.moc"
