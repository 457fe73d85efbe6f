// The report dialogs: the periods they offer and preselect, their refusals,
// the selection step of their OK (also when the cross chooser is
// cancelled), the keys, the house, sum, share and choice dialogs, and the
// grid window of the charges database.
#include "selectionfixture.h"

#include "billing/deletemonth.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/booklist.h"
#include "selections/reportaccounts.h"
#include "selections/reportdialogs.h"
#include "selections/sumedit.h"
#include "shell/editdialog.h"
#include "shell/smalldialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>

using namespace selections;
using namespace fixture;

namespace {

// Adds one row to the period list of the charges database. The month counts from zero, so 10 is
// November and 0 is January; the name is stored as given and nothing ties it to the month number.
void addPeriod(int month0, int year, const QString &name)
{
    run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (?, ?, ?)"),
        {name, month0, year}, &chargesDb());
}

// The open period as the month change writes it: month, year and the name
// in the settings row's own form.
void setCurrentPeriod(int month0, int year, const QString &name)
{
    // The statement has no where clause, so it writes whatever rows the settings table holds.
    // Unlike addPeriod it names no database, and it adds no period: a test that wants the open
    // period to be found in a dialog must also insert a T_PERIODS row with the same month and
    // year.
    run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = ?, GLOBAL_SETTINGS_YEAR = ?, "
                       "GLOBAL_SETTINGS_NAME = ?"),
        {month0, year, name});
}

// The five periods most tests use; "ЯНВАРЬ 2016" differs from the open
// period "Январь 2016" only in letter case.
void fivePeriods()
{
    // The tests address these rows by combo index, in this order: 0 is November 2015, 1 December
    // 2015, 2 January 2016, 3 the row stored as February 2016, and 4 March 2016. Adding or moving
    // a row shifts the expected indexes and values throughout the class.
    addPeriod(10, 2015, QStringLiteral("Ноябрь 2015"));
    addPeriod(11, 2015, QStringLiteral("Декабрь 2015"));
    addPeriod(0, 2016, QStringLiteral("Январь 2016"));
    addPeriod(1, 2016, QStringLiteral("ЯНВАРЬ 2016"));
    addPeriod(2, 2016, QStringLiteral("Март 2016"));
}

ReportDialog *dialog(const QString &name) { return windows::instanceAs<ReportDialog>(name); }

// Shows a dialog as a report command does (Accepted cleared, modal) and
// runs `step` on it while it is open.
void showWith(ReportDialog *d, const std::function<void(ReportDialog *)> &step)
{
    // Showing a dialog does not clear Accepted, as keysOfThePeriodDialogs proves with its value 7.
    // Without this reset, a 1 left by an earlier OK would make a cancelled show look accepted.
    d->Accepted = 0;
    // The step is queued before showModal because it has to run while the dialog is open. A failed
    // check inside it returns from the lambda alone, so the test function still goes on to the
    // checks after the show; that is why many tests collect values in locals and compare them
    // there.
    onNextModal([d, step](QWidget *w) {
        QCOMPARE(w, static_cast<QWidget *>(d));
        step(d);
    });
    windows::showModal(d);
}

// Answers the cross chooser with "Отмена".
void cancelNextChooser()
{
    // Has to be called before the click that opens the chooser, since it answers whichever modal
    // window comes next. If that is not a CheckListDialog, the cast gives null and the check
    // fails.
    onNextModal([](QWidget *w) {
        auto *chooser = qobject_cast<CheckListDialog *>(w);
        QVERIFY(chooser);
        chooser->cancelButton->click();
    });
}

// The dialogs that have a selection field and run the selection step on OK. The list supplies the
// rows of cancelledCrossChooserGivesNoResult, so a further dialog with a selection gets that test
// by being named here.
const QStringList kSelectionDialogs{
    QStringLiteral("AViborPeriod"),  QStringLiteral("ASvodKoplateVibor"), QStringLiteral("ASvodKoplateVibor1"),
    QStringLiteral("AViborViborkaLS"), QStringLiteral("AViborSumma"),     QStringLiteral("AViborSummaP"),
    QStringLiteral("AOtchetSpisokCombo")};

} // namespace

// Test cases for the report dialogs. A slot with a matching _data slot runs once per row, and init
// and cleanup surround each such run, so rows do not see each other's database contents. Dialog
// state is a different matter: tests set the fields they depend on instead of counting on a new
// window.
class TestReportDialogs : public QObject {
    Q_OBJECT
    Base base;
    // Keys of three accounts in one house with 1, 3 and 4 rooms. The condition LS_KOMLS > 2 used
    // below therefore matches a2 and a3 but not a1, which tells a filtered list apart from a full
    // or an empty one.
    int a1 = 0, a2 = 0, a3 = 0;

private slots:
    void init()
    {
        // The databases must be up before the first insert. The house comes next because its key
        // goes into each of the accounts.
        base.start();
        const int h = addHouse(7);
        a1 = addAccount(QStringLiteral("100"), h, 1, QString(), 1);
        a2 = addAccount(QStringLiteral("101"), h, 2, QString(), 3);
        a3 = addAccount(QStringLiteral("102"), h, 3, QString(), 4);
        // Opens January 2016 under a lower-case name, but leaves the period list empty.
        // noPeriodsNoResult relies on that; tests that need periods call fivePeriods themselves.
        setCurrentPeriod(0, 2016, QStringLiteral("январь 2016"));
    }
    void cleanup() { base.stop(); }

    void registeredWithTheirCaptions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        // Plain literals are enough in these rows: Qt Test turns a const char pointer streamed
        // into a QString column into a QString, reading it as UTF-8.
        QTest::newRow("AViborPeriod") << "AViborPeriod" << "Выбор периода";
        QTest::newRow("ASvodKoplateVibor") << "ASvodKoplateVibor" << "Период";
        QTest::newRow("ASvodKoplateVibor1") << "ASvodKoplateVibor1" << "Отбор";
        QTest::newRow("AViborViborkaLS") << "AViborViborkaLS" << "Выборка лицевых счетов";
        QTest::newRow("AViborSumma") << "AViborSumma" << "Условия отбора";
        QTest::newRow("AViborSummaP") << "AViborSummaP" << "Условия отбора";
        QTest::newRow("AOtchetSpisokCombo") << "AOtchetSpisokCombo" << "Выбор";
        QTest::newRow("AViborAktSverki") << "AViborAktSverki" << "Настройка выборки";
        QTest::newRow("AViborPeriodNoOtbor") << "AViborPeriodNoOtbor" << "Выбор периода";
        QTest::newRow("AViborDateSPo") << "AViborDateSPo" << "Выбор даты";
        QTest::newRow("AViborDom") << "AViborDom" << "Выбор адреса";
        QTest::newRow("AViborTypeOborot") << "AViborTypeOborot" << "Выберете тип отчета";
        QTest::newRow("AViborRazrez") << "AViborRazrez" << "Выбор разрезов отчета";
        QTest::newRow("AViborField") << "AViborField" << "Выбор полей";
        QTest::newRow("AViborFieldShah") << "AViborFieldShah" << "Выбор полей";
        QTest::newRow("AViborPeriodShah") << "AViborPeriodShah" << "Выбор периода";
        QTest::newRow("AViborGCJS") << "AViborGCJS" << "Настройка отчета ГЦЖС";
        QTest::newRow("AViborGCJSNach") << "AViborGCJSNach" << "Настройка отчета ГЦЖС по начислениям";
    }
    void registeredWithTheirCaptions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        // The lookup by name also casts to ReportDialog, so a name that is not registered and a
        // window of another class both end in the check below, which prints the name.
        ReportDialog *d = dialog(name);
        QVERIFY2(d, qPrintable(name));
        QCOMPARE(d->objectName(), name);
        QCOMPARE(d->windowTitle(), caption);
        // Each fits the smallest screen the offices use.
        QVERIFY(d->sizeHint().width() <= 1366 && d->sizeHint().height() <= 700);
        // The actual size is checked besides the hint, because a window can be given a size larger
        // than its layout asks for.
        QVERIFY(d->size().width() <= 1366 && d->size().height() <= 700);
    }

    void preselectsThePeriod_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("month0");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("expected");
        // The open period is found by its month and year, whatever its name:
        // the settings row says "январь 2016" where the period list says
        // "Январь 2016" (and "ЯНВАРЬ 2016" names February).
        for (const char *n : {"AViborPeriod", "AViborPeriodShah", "ASvodKoplateVibor", "AViborSummaP",
                              "AViborAktSverki", "AViborPeriodNoOtbor"}) {
            // Month 0 of 2016 is the third period, hence index 2, for both spellings of the name.
            // A search by exact name would miss the first spelling, and one that ignores case
            // could also stop at index 3.
            QTest::addRow("%s, other form of the name", n) << n << 0 << 2016 << "январь 2016" << 2;
            QTest::addRow("%s, same name", n) << n << 0 << 2016 << "Январь 2016" << 2;
        }
        // Month 1 goes with the name of the January row here. The number has to win: the result is
        // index 3, the row with month 1, and not index 2, whose name matches exactly.
        QTest::newRow("by number, not by name") << "ASvodKoplateVibor" << 1 << 2016 << "Январь 2016" << 3;
        // April 2099 is not among the five periods. The usual fallback is index 0, while
        // AViborSumma takes the last index, 4, whether or not the open period is found.
        QTest::newRow("no such period: first") << "AViborPeriod" << 3 << 2099 << "апрель 2099" << 0;
        QTest::newRow("AViborSumma: the last") << "AViborSumma" << 0 << 2016 << "январь 2016" << 4;
        QTest::newRow("AViborSumma: the last also without a match") << "AViborSumma" << 3 << 2099 << "апрель 2099" << 4;
    }
    void preselectsThePeriod()
    {
        QFETCH(QString, name);
        QFETCH(int, month0);
        QFETCH(int, year);
        QFETCH(QString, current);
        QFETCH(int, expected);
        // Periods and settings are written before the dialog is shown, so that both its list and
        // its preselection come from this row's data.
        fivePeriods();
        setCurrentPeriod(month0, year, current);
        ReportDialog *d = dialog(name);
        QList<int> shown;
        QStringList items;
        showWith(d, [&](ReportDialog *dl) {
            shown << dl->fromCombo->currentIndex();
            // Dialogs that ask for a single period have no second combo and leave this pointer
            // null. Where there is one, both ends must start at the same period.
            if (dl->toCombo)
                shown << dl->toCombo->currentIndex();
            QVERIFY(!dl->fromCombo->isEditable());
            for (int i = 0; i < dl->fromCombo->count(); ++i)
                items << dl->fromCombo->itemText(i);
            dl->cancelButton->click();
        });
        QCOMPARE(items, (QStringList{QStringLiteral("Ноябрь 2015"), QStringLiteral("Декабрь 2015"),
                                     QStringLiteral("Январь 2016"), QStringLiteral("ЯНВАРЬ 2016"),
                                     QStringLiteral("Март 2016")}));
        // Guards the loop below, which would pass without comparing anything if the step had never
        // run.
        QVERIFY(!shown.isEmpty());
        for (int i : shown)
            QCOMPARE(i, expected);
        // The months and years are parallel to the combo items: entry i of both vectors belongs to
        // item i. This is how a chosen index becomes a month and a year, so the three must keep
        // the same order and length.
        QCOMPARE(d->periods.months, (QVector<int>{10, 11, 0, 1, 2}));
        QCOMPARE(d->periods.years, (QVector<int>{2015, 2015, 2016, 2016, 2016}));
        QCOMPARE(d->Accepted, 0);
    }

    void noPeriodsNoResult_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *n : {"AViborPeriod", "ASvodKoplateVibor", "AViborSumma", "AViborSummaP", "AViborAktSverki",
                              "AViborPeriodNoOtbor", "AViborPeriodShah"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }
    void noPeriodsNoResult()
    {
        QFETCH(QString, name);
        ReportDialog *d = dialog(name);
        // Cleared by hand because showWith does not fit here: the dialog refuses to open, so a
        // queued step would find no window to run on.
        d->Accepted = 0;
        // The script has to exist before the show, as it collects the messages raised from then
        // on.
        msg::Script script;
        windows::showModal(d);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Нет ни одного периода!")});
        QCOMPARE(script.shown()[0].caption, QStringLiteral("Орвета:Кверант"));
        QCOMPARE(script.shown()[0].icon, msg::Icon::Error);
        QVERIFY(!d->isVisible());
        QCOMPARE(d->Accepted, 0);
    }

    void okStoresTheRangeAndFillsTheLists()
    {
        fivePeriods();
        const int s = addSelection(QStringLiteral("Больше двух комнат"));
        addCondition(s, QStringLiteral("LS_KOMLS"), QStringLiteral(">"), 2);
        ReportDialog *d = dialog(QStringLiteral("AViborPeriod"));
        // The selection comes from the list of selections in choice mode.
        showWith(d, [&](ReportDialog *dl) {
            dl->fromCombo->setCurrentIndex(1);
            dl->toCombo->setCurrentIndex(4);
            // The handler for the list of selections is queued inside the step of the outer
            // dialog, just before the button click that opens the list. It finds its row by the
            // key column, so the test does not depend on how the list is sorted.
            onNextModal([s](QWidget *w) {
                auto *l = qobject_cast<refbooks::BookList *>(w);
                QVERIFY(l);
                QCOMPARE(l->objectName(), QStringLiteral("A_T_OTBOR"));
                for (int r = 0; r < l->rowCount(); ++r)
                    if (l->value(r, l->description().keyColumn()).toInt() == s)
                        l->setCurrentRow(r);
                l->chooseRow();
            });
            // The click returns once the list has closed, so the key and the name of the chosen
            // row can be read straight away.
            dl->otborNameEdit->clickButton();
            QCOMPARE(dl->otborId(), s);
            QCOMPARE(dl->otborName(), QStringLiteral("Больше двух комнат"));
            dl->okButton->click();
        });
        QCOMPARE(d->Accepted, 1);
        // The results can be read both as members and as Qt properties by name. The checks mix the
        // two ways, so renaming a property breaks this test even where the member stays.
        QCOMPARE(d->property("Accepted").toInt(), 1);
        // Combo index 1 is December 2015, stored as month 11, and index 4 is March 2016, stored as
        // month 2.
        QCOMPARE(d->MonthFrom, 11);
        QCOMPARE(d->YearFrom, 2015);
        QCOMPARE(d->PeriodNameFrom, QStringLiteral("Декабрь 2015"));
        QCOMPARE(d->MonthTo, 2);
        QCOMPARE(d->YearTo, 2016);
        QCOMPARE(d->property("PeriodNameTo").toString(), QStringLiteral("Март 2016"));
        QCOMPARE(d->property("OTBOR_ID").toInt(), s);
        QCOMPARE(d->selectionCaption(), QStringLiteral("Наименование выборки: Больше двух комнат"));
        // OK has run the selection for user 1: 3 and 4 rooms pass "> 2", 1 room does not. The list
        // is kept in both databases and the two copies must agree.
        QCOMPARE(listOf(1, mainDb()), sorted({a2, a3}));
        QCOMPARE(listOf(1, chargesDb()), sorted({a2, a3}));
        // The results stay after the dialog closed; the next show clears the selection.
        showWith(d, [](ReportDialog *dl) {
            QCOMPARE(dl->otborId(), 0);
            QVERIFY(dl->otborName().isEmpty());
            dl->cancelButton->click();
        });
        QCOMPARE(d->Accepted, 0);
        QCOMPARE(d->PeriodNameFrom, QStringLiteral("Декабрь 2015"));
    }

    void aFirstPeriodAfterTheLastIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        // Dialogs with two period combos; the step below sets both without a null check.
        for (const char *n : {"AViborPeriod", "AViborSummaP", "AViborPeriodNoOtbor", "AViborPeriodShah"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }
    void aFirstPeriodAfterTheLastIsRefused()
    {
        QFETCH(QString, name);
        fivePeriods();
        ReportDialog *d = dialog(name);
        msg::Script script;
        bool stayed = false;
        showWith(d, [&](ReportDialog *dl) {
            // March 2016 to November 2015: later by the year, earlier by the month.
            dl->fromCombo->setCurrentIndex(4);
            dl->toCombo->setCurrentIndex(0);
            // The refusal shows its message and leaves the dialog open, so the same step can
            // correct the range and press OK again. The script then holds exactly one message,
            // which proves that the second OK was not refused.
            dl->okButton->click();
            stayed = dl->isVisible();
            dl->toCombo->setCurrentIndex(4); // the same period both ends is a range
            dl->okButton->click();
        });
        QVERIFY(stayed);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Начальный период не может быть позже конечного.")});
        QCOMPARE(d->Accepted, 1);
        QCOMPARE(d->fromIndex(), d->toIndex());
    }

    // Each of the seven dialogs with a selection: "Перекрестная выборка",
    // then "Отмена" in the chooser: no result, both lists as they were.
    void cancelledCrossChooserGivesNoResult_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &n : kSelectionDialogs)
            QTest::newRow(qPrintable(n)) << n;
    }
    void cancelledCrossChooserGivesNoResult()
    {
        QFETCH(QString, name);
        fivePeriods();
        const int s = addSelection(QStringLiteral("Больше двух комнат"));
        addCondition(s, QStringLiteral("LS_KOMLS"), QStringLiteral(">"), 2);
        // Fills both lists with a2 and a3 beforehand. Starting from empty lists, the test could
        // not tell untouched lists from ones that the cancelled step had emptied.
        QVERIFY(runSelectionStep(s));
        ReportDialog *d = dialog(name);
        // This dialog takes its items from its opener, so the test plays that part. Clearing first
        // leaves exactly one item whatever was added before.
        if (auto *r = qobject_cast<RegisterChoiceDialog *>(d)) {
            r->clearItems();
            r->addItem(QStringLiteral("Реестр 1"), 5);
        }
        bool closed = false;
        showWith(d, [&](ReportDialog *dl) {
            // The button only notes the special key and its caption. The chooser opens later,
            // during OK, which is why its answer is queued after these checks and right before the
            // OK click.
            dl->crossButton->click();
            QCOMPARE(dl->otborId(), kCrossSelection);
            QCOMPARE(dl->otborName(), QStringLiteral("Перекрестная выборка"));
            cancelNextChooser();
            dl->okButton->click();
            // Cancelling the chooser also closes the report dialog. It does not return to the form
            // as a refused range does, and Accepted stays 0.
            closed = !dl->isVisible();
        });
        QVERIFY(closed);
        QCOMPARE(d->Accepted, 0);
        QCOMPARE(listOf(1, mainDb()), sorted({a2, a3}));
        QCOMPARE(listOf(1, chargesDb()), sorted({a2, a3}));
    }

    void okWithoutASelectionEmptiesOnlyTheUsersLists()
    {
        // Key -1 stands for every account, so this fills the current user's list with all three.
        // The same is done as user 2, and then user 1 is made current again for the dialog.
        QVERIFY(runSelectionStep(-1));
        app().CurrentUserId = 2;
        QVERIFY(runSelectionStep(-1));
        app().CurrentUserId = 1;
        ReportDialog *d = dialog(QStringLiteral("ASvodKoplateVibor1"));
        // Nothing is chosen, so the selection key is 0. Unlike -1 this means an empty list: user 1
        // loses the three accounts while user 2 keeps them.
        showWith(d, [](ReportDialog *dl) { dl->okButton->click(); });
        QCOMPARE(d->Accepted, 1);
        QCOMPARE(listOf(1, mainDb()), QList<int>{});
        QCOMPARE(listOf(1, chargesDb()), QList<int>{});
        QCOMPARE(listOf(2, mainDb()).size(), 3);
    }

    // Delete in the name: key -1 (every account); F4 opens the list; typing
    // changes nothing.
    void selectionFieldKeys()
    {
        ReportDialog *d = dialog(QStringLiteral("AViborViborkaLS"));
        bool listOpened = false;
        showWith(d, [&](ReportDialog *dl) {
            // Gives the field a caption first, so that the typing check can show that "abc"
            // neither replaces nor extends it.
            dl->crossButton->click();
            dl->otborNameEdit->setFocus();
            QTest::keyClicks(dl->otborNameEdit, QStringLiteral("abc"));
            QCOMPARE(dl->otborName(), QStringLiteral("Перекрестная выборка"));
            QTest::keyClick(dl->otborNameEdit, Qt::Key_Delete);
            QCOMPARE(dl->otborId(), -1);
            QVERIFY(dl->otborName().isEmpty());
            // Closes the list without choosing a row. The key must then still be the -1 set by
            // Delete, and OK turns it into all three accounts.
            onNextModal([&](QWidget *w) {
                listOpened = w->objectName() == QLatin1String("A_T_OTBOR");
                w->close();
            });
            QTest::keyClick(dl->otborNameEdit, Qt::Key_F4);
            QCOMPARE(dl->otborId(), -1);
            dl->okButton->click();
        });
        QVERIFY(listOpened);
        QCOMPARE(d->Accepted, 1);
        QCOMPARE(listOf(1, mainDb()), sorted({a1, a2, a3}));
        QCOMPARE(listOf(1, chargesDb()), sorted({a1, a2, a3}));
    }

    // Enter walks, a refused date keeps the focus, F12 is OK, Esc leaves
    // what the opener set.
    void keysOfThePeriodDialogs()
    {
        fivePeriods();
        ReportDialog *d = dialog(QStringLiteral("AViborPeriodNoOtbor"));
        QWidget *afterEnter = nullptr;
        showWith(d, [&](ReportDialog *dl) {
            dl->fromCombo->setFocus();
            QTest::keyClick(dl->fromCombo, Qt::Key_Return);
            // The focused widget is only noted here and compared after the show. Shift+Enter is
            // sent to it to check the way back to the first combo.
            afterEnter = dl->focusWidget();
            QVERIFY(afterEnter);
            QTest::keyClick(afterEnter, Qt::Key_Return, Qt::ShiftModifier);
            QCOMPARE(dl->focusWidget(), static_cast<QWidget *>(dl->fromCombo));
            QTest::keyClick(dl->fromCombo, Qt::Key_F12);
        });
        QCOMPARE(afterEnter, static_cast<QWidget *>(d->toCombo));
        QCOMPARE(d->Accepted, 1);

        // 7 is a value that neither OK, which writes 1, nor a reset to 0 would leave behind. The
        // dialog is shown without showWith, whose reset would wipe it.
        d->Accepted = 7;
        onNextModal([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
        windows::showModal(d);
        QCOMPARE(d->Accepted, 7);

        auto *dates = windows::instanceAs<DateRangeDialog>(QStringLiteral("AViborDateSPo"));
        bool kept = false;
        msg::Script script;
        showWith(dates, [&](ReportDialog *) {
            dates->dateFrom->setFocus();
            // The digits are typed without dots and the field puts them in, as the message text
            // shows. 31 February does not exist, so Enter reports the date and does not move on.
            QTest::keyClicks(dates->dateFrom, QStringLiteral("31022016"));
            QTest::keyClick(dates->dateFrom, Qt::Key_Return);
            kept = dates->focusWidget() == dates->dateFrom;
            dates->cancelButton->click();
        });
        QVERIFY(kept);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Вы неверно указали дату в поле \"Дата\": \"31.02.2016\"")});
    }

    void dateRangesAreChecked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("message");
        const QDate d1(2016, 1, 1), d2(2016, 1, 31);
        for (const char *n : {"AViborDateSPo", "AViborAktSverki"}) {
            const QString name = QString::fromLatin1(n);
            // A null QDate is a blank field. An empty message in the last column marks a range
            // that must be accepted.
            QTest::addRow("%s no first date", n) << name << QDate() << d2 << "Дата начала не может быть равна нулю";
            QTest::addRow("%s no last date", n) << name << d1 << QDate() << "Дата окончания не может быть равна нулю";
            QTest::addRow("%s reversed", n) << name << d2 << d1 << "Дата начала не может быть меньше даты окончания периода";
            // Both ends on the same day form a valid range of one day, so only a start strictly
            // later than the end is refused.
            QTest::addRow("%s one day", n) << name << d1 << d1 << "";
            QTest::addRow("%s good", n) << name << d1 << d2 << "";
        }
    }
    void dateRangesAreChecked()
    {
        QFETCH(QString, name);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, message);
        // AViborAktSverki will not open without a period, so even a test about dates has to supply
        // some.
        fivePeriods();
        ReportDialog *d = dialog(name);
        msg::Script script;
        bool stayed = false;
        showWith(d, [&](ReportDialog *dl) {
            // The two dialogs are handled through their common base, so the date fields are looked
            // up by object name. Renaming either field would make the lookup return null and crash
            // here.
            dl->findChild<BlankDateEdit *>(QStringLiteral("sDateEdit1"))->setDate(from);
            dl->findChild<BlankDateEdit *>(QStringLiteral("sDateEdit2"))->setDate(to);
            dl->okButton->click();
            stayed = dl->isVisible();
        });
        // The two outcomes exclude each other: an accepted range closes the dialog silently with
        // Accepted at 1, while a refused one shows a single message and leaves the dialog open
        // with Accepted at 0.
        if (message.isEmpty()) {
            QVERIFY(script.texts().isEmpty());
            QVERIFY(!stayed);
            QCOMPARE(d->Accepted, 1);
        } else {
            QCOMPARE(script.texts(), QStringList{message});
            QCOMPARE(script.shown()[0].caption, QStringLiteral("Внимание"));
            QVERIFY(stayed);
            QCOMPARE(d->Accepted, 0);
        }
    }

    void houseDialog()
    {
        // A street type, a street and a house are linked by their keys, so that the dialog can
        // build the full address "ул. Садовая д.14В кор.2" from its parts.
        run(QStringLiteral("insert into S_TIPSTREET (TIPSTREET_NPP, TIPSTREET_NAME) values (1, 'ул.')"));
        run(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_NAME, STREET_TIPSTREET_ID) values (1, 'Садовая', 1)"));
        const int h = int(scalar(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                                                "ADRES_KORPUS_CIFRA) values (1, 14, 'В', 2) returning ADRES_NPP")));
        auto *d = windows::instanceAs<HouseChoiceDialog>(QStringLiteral("AViborDom"));
        QStringList items;
        msg::Script script;
        // Set by the opener before the show. It makes OK refuse the entry for all houses, which
        // has the key -1.
        d->OneHouseRequired = 1;
        showWith(d, [&](ReportDialog *) {
            for (int i = 0; i < d->houseName->count(); ++i)
                items << d->houseName->itemText(i);
            QCOMPARE(d->chosenHouse(), -1);
            d->okButton->click();
            QVERIFY(d->isVisible());
            // The position is looked up by text, as the house from init is in the list too and the
            // order is not part of this test.
            d->houseName->setCurrentIndex(items.indexOf(QStringLiteral("ул. Садовая д.14В кор.2")));
            d->okButton->click();
        });
        QCOMPARE(items.first(), QStringLiteral("По всем домам"));
        QVERIFY(items.contains(QStringLiteral("ул. Садовая д.14В кор.2")));
        QVERIFY(items.contains(QStringLiteral("д.7"))); // the fixture's house, without a street
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Данный отчет должен формироваться по одному адресу. Выберите адрес.")});
        QCOMPARE(script.shown()[0].caption, QStringLiteral("Орвета:Кверант"));
        QCOMPARE(d->Accepted, 1);
        QCOMPARE(d->chosenHouse(), h);
        // The requirement holds for one show and then falls back to -1. Otherwise the next report,
        // which may allow all houses, would inherit it.
        QCOMPARE(d->OneHouseRequired, -1);
        // Without the requirement "По всем домам" is a choice.
        showWith(d, [](ReportDialog *dl) { dl->okButton->click(); });
        QCOMPARE(d->Accepted, 1);
        QCOMPARE(d->chosenHouse(), -1);
    }

    void sumDialogStartsAtZeroAndGetsItsLookBack()
    {
        fivePeriods();
        auto *d = windows::instanceAs<SumConditionDialog>(QStringLiteral("AViborSumma"));
        // Plays an opener that left a sum and changed the label and the format. The sum is reset
        // for the show, and label and format are back to their defaults once the dialog has
        // closed, so each opener has to set its own look again.
        d->sumEdit->setValue(Decimal(500, 0));
        d->sumLabel->setText(QStringLiteral("Долг больше"));
        d->sumEdit->setDisplayFormat(QStringLiteral("0.00"));
        QString shownSum;
        showWith(d, [&](ReportDialog *) {
            shownSum = d->sumEdit->text();
            d->sumEdit->setFocus();
            // Selects the old text so that the typed digits replace it instead of being added to
            // it.
            d->sumEdit->selectAll();
            QTest::keyClicks(d->sumEdit, QStringLiteral("1234,5"));
            d->okButton->click();
        });
        QVERIFY2(shownSum == QStringLiteral("0,00") || shownSum == QStringLiteral("0"), qPrintable(shownSum));
        QCOMPARE(d->Accepted, 1);
        // The first number holds the digits and the second the count of decimals, so 12345 with 1
        // is 1234.5, the value typed with a comma.
        QCOMPARE(d->sum(), Decimal(12345, 1));
        // No period was chosen in the step; this is the last of the five, which this dialog
        // preselects.
        QCOMPARE(d->PeriodName, QStringLiteral("Март 2016"));
        QCOMPARE(d->sumLabel->text(), QStringLiteral("Сумма"));
        QCOMPARE(d->sumEdit->displayFormat(), QStringLiteral(",0.00р.;-,0.00р."));
        // The format has a part for positive and one for negative values, split by a semicolon.
        // Its leading comma asks for digit groups, shown as spaces, and the point becomes a
        // decimal comma.
        QCOMPARE(SumEdit::formatted(Decimal(-123456789, 2), d->sumEdit->displayFormat()),
                 QStringLiteral("-1 234 567,89р."));
        // The percentage keeps what its opener put in.
        auto *p = windows::instanceAs<PercentConditionDialog>(QStringLiteral("AViborSummaP"));
        p->sumEdit->setValue(Decimal::fromInt(100));
        showWith(p, [](ReportDialog *dl) { dl->okButton->click(); });
        QCOMPARE(p->sum(), Decimal::fromInt(100));
    }

    void reconciliationListsTheSharesOfTheOpenAccount()
    {
        fivePeriods();
        const int g = addResident(a2, QStringLiteral("Петров"));
        run(QStringLiteral("update T_GILEC set GILEC_NAMEI = 'Иван', GILEC_NAMEO = 'Ильич' where GILEC_NPP = ?"), {g});
        const int share = int(scalar(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_CHISL, DOLI_ZNAM) "
                                                    "values (?, ?, 1, 3) returning DOLI_NPP"),
                                     {a2, g}));
        // The dialog takes its account from the account edit window, not from a parameter. EditNpp
        // must therefore be set before the show, or the shares of a2 would not be listed.
        windows::instanceAs<EditDialogBase>(QStringLiteral("A_T_LS_E"))->EditNpp = a2;
        auto *d = windows::instanceAs<ReconciliationDialog>(QStringLiteral("AViborAktSverki"));
        QStringList items;
        showWith(d, [&](ReportDialog *) {
            for (int i = 0; i < d->shareName->count(); ++i)
                items << d->shareName->itemText(i);
            QCOMPARE(d->chosenShare(), -1);
            // The first two entries are fixed and stand for no particular share, so real shares
            // start at index 2. With the first entry selected, chosenShare() is -1.
            d->shareName->setCurrentIndex(2);
            d->dateFrom->setDate(QDate(2016, 1, 1));
            d->dateTo->setDate(QDate(2016, 2, 1));
            d->okButton->click();
        });
        QCOMPARE(items, (QStringList{QStringLiteral("полный расчет с долями"), QStringLiteral("расчет только л.с. без долей"),
                                     QStringLiteral("1/3 доля, вл. Петров Иван Ильич")}));
        QCOMPARE(d->Accepted, 1);
        QCOMPARE(d->chosenShare(), share);
    }

    void choiceDialogs()
    {
        auto *type = windows::instanceAs<ReportTypeDialog>(QStringLiteral("AViborTypeOborot"));
        // Set before the show and checked during it: this dialog keeps the type chosen earlier
        // instead of going back to the first one.
        type->typeCombo->setCurrentIndex(1);
        showWith(type, [](ReportDialog *dl) {
            QCOMPARE(static_cast<ReportTypeDialog *>(dl)->typeCombo->currentText(), QStringLiteral("простой"));
            dl->okButton->click();
        });
        QCOMPARE(type->Accepted, 1);

        auto *cuts = windows::instanceAs<BreakdownDialog>(QStringLiteral("AViborRazrez"));
        // With 22 entries the last index is 21, which is the one checked by text and chosen below.
        QCOMPARE(cuts->firstBreakdown->count(), 22);
        QCOMPARE(cuts->secondBreakdown->itemText(21), QStringLiteral("Количество комнат"));
        QVERIFY(!cuts->firstBreakdown->isEditable());
        showWith(cuts, [](ReportDialog *dl) {
            auto *c = static_cast<BreakdownDialog *>(dl);
            c->firstBreakdown->setCurrentIndex(3);
            c->secondBreakdown->setCurrentIndex(21);
            c->okButton->click();
        });
        // Kept for the next use.
        showWith(cuts, [](ReportDialog *dl) { dl->cancelButton->click(); });
        QCOMPARE(cuts->firstBreakdown->currentText(), QStringLiteral("Сделка"));
        QCOMPARE(cuts->secondBreakdown->currentText(), QStringLiteral("Количество комнат"));

        auto *reg = windows::instanceAs<RegisterChoiceDialog>(QStringLiteral("AOtchetSpisokCombo"));
        // The codes 11 and 12 differ from the positions 0 and 1, so the last check proves that
        // chosenCode() returns the code of the item and not its index.
        reg->clearItems();
        reg->addItem(QStringLiteral("Реестр 1"), 11);
        reg->addItem(QStringLiteral("Реестр 2"), 12);
        showWith(reg, [](ReportDialog *dl) {
            auto *r = static_cast<RegisterChoiceDialog *>(dl);
            // The date fields stay disabled until their check box is ticked.
            QVERIFY(!r->dateFrom->isEnabled());
            r->datesEnabled->setChecked(true);
            QVERIFY(r->dateFrom->isEnabled() && r->dateTo->isEnabled());
            r->itemName->setCurrentIndex(1);
            r->okButton->click();
        });
        QCOMPARE(reg->Accepted, 1);
        QCOMPARE(reg->chosenCode(), 12);
    }

    // "Удалить месяц" asks its period in the full dialog and deletes it.
    void deleteMonthThroughTheFullDialog()
    {
        // Makes sure that the name gives the single-period dialog, the class which the handler
        // below casts the opened window to.
        QVERIFY(qobject_cast<SinglePeriodDialog *>(windows::instance(QStringLiteral("ASvodKoplateVibor"))));
        fivePeriods();
        // A charge in December 2015, the period at index 1 that is chosen below. It shows that the
        // month's charges go together with its row in the period list.
        run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR) "
                           "values (?, 11, 2015)"),
            {a1}, &chargesDb());
        app().AdminSetupMode = true;
        // The period dialog and the confirmation both appear while windows::open runs, so their
        // answers must be in place before that call.
        onNextModal([](QWidget *w) {
            auto *d = qobject_cast<SinglePeriodDialog *>(w);
            QVERIFY(d);
            d->fromCombo->setCurrentIndex(1);
            d->okButton->click();
        });
        msg::Script script;
        script.answer(msg::Button::Yes);
        QVERIFY(windows::open(QStringLiteral("N24")));
        QCOMPARE(script.shown().size(), 1);
        QVERIFY(script.shown()[0].text.contains(QStringLiteral("Удалить месяц Декабрь 2015?")));
        // The period and its charge are gone and four of the five periods remain, so nothing but
        // the chosen month was deleted.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_PERIODS where PERIODS_MONTH = 11"), {}, &chargesDb()), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_KOPLATE"), {}, &chargesDb()), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_PERIODS"), {}, &chargesDb()), 4);
    }

    void chargesGridSumsTheShownRows()
    {
        // The amounts are 10.50, 200.01 and -0.51, which add up to exactly 210.00. The negative
        // one shows that the footer adds with the sign and does not skip such rows.
        for (const auto &[account, sum] : QList<QPair<int, Decimal>>{{a1, Decimal(1050, 2)}, {a2, Decimal(20001, 2)},
                                                                      {a3, Decimal(-51, 2)}})
            run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
                               "KOPLATE_SUMM_USLUG, KOPLATE_USLUG_NPP) values (?, 0, 2016, ?, 1)"),
                {account, sum}, &chargesDb());
        auto *g = windows::instanceAs<ChargesGridWindow>(QStringLiteral("AFormcxGridNach"));
        QVERIFY(g);
        g->setWindowTitle(QStringLiteral("Новая шахматка"));
        g->openSql(QStringLiteral("select KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_YEAR as YEAR_NAME, KOPLATE_SUMM_USLUG "
                                  "from T_KOPLATE where KOPLATE_SETTINGS_YEAR = ? order by KOPLATE_NOMLS_ID"),
                   {2016});
        QCOMPARE(g->model->rowCount(), 3);
        QVERIFY(g->grid->isColumnHidden(0)); // the account key
        QCOMPARE(g->footerText(QStringLiteral("KOPLATE_SUMM_USLUG")), QStringLiteral("210,00"));
        // The footer sums this column as well, although it holds a year: three rows of 2016 give
        // 6048.
        QCOMPARE(g->footerText(QStringLiteral("YEAR_NAME")), QStringLiteral("6048"));
        // The account key is hidden in the grid, so it gets no total and is hidden in the footer
        // too. The footer is a table of its own, and equal column widths keep the totals under
        // their columns.
        QVERIFY(g->footerText(QStringLiteral("KOPLATE_NOMLS_ID")).isEmpty());
        QCOMPARE(g->footer->isColumnHidden(0), true);
        QCOMPARE(g->footer->columnWidth(2), g->grid->columnWidth(2));
    }
};

int main(int argc, char **argv)
{
    // The application object must exist before any widget is created. Being declared first, it is
    // also destroyed after the test object.
    QApplication a(argc, argv);
    TestReportDialogs t;
    // The result is the number of failed tests, so the process exits with zero only when none
    // failed.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_reportdialogs.moc"
