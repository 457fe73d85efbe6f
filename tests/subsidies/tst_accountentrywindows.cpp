// The subsidy and benefit entry windows driven as a user drives them: the six
// menu items, the subsidy charge editor (typed account, subsidised services
// only, marks kept after the save, the grid's columns, the caption and the
// locked account, a bad date), the door-lock commands of the list, a share
// header reopened on its share and period, a header whose share is gone, and
// the refusals in an archive database, and a typed sum that is no number named
// by its label in every editor; and the one list and editor of every entry
// kind, the opening balances and recalculations too, on a stored entry.
#include "../payments/paymentsfixture.h"
#include "entrykinds.h"
#include "screenfit.h"

#include "billing/rebuildamountsdue.h"
#include "payments/moneyedit.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "shell/mainform.h"
#include "shell/windowregistry.h"
#include "payments/entrywindows.h"
#include "subsidies/accountentrywindows.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace subsidies;
using namespace paytest;
using payments::moneyValue;
using testsupport::scalar;

namespace {

// Replaces the whole content of a field by sending key events, so that the field takes the text as
// it would from a keyboard, with its mask or validator in force. The selection matters: without it
// a second call on the same field would add to the text already there.
void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Does what a list does when it opens an editor: finds the window by its registered name, fills in
// the launch fields and shows it. The fields are set before show(), so the window starts up with
// them, and all of them are set on each call, so a second opening takes over nothing from the
// first. An npp of -1 starts a new entry, captioned "(новый)"; the key of a stored header reopens
// that entry.
AccountEntryEditor *open(const QString &name, int npp, refbooks::BookList *caller = nullptr, bool editMode = true,
                         DoorLock doorLock = DoorLock::All)
{
    auto *ed = windows::instanceAs<AccountEntryEditor>(name);
    ed->EditNpp = npp;
    ed->EditMode = editMode;
    ed->CallerCaption = QStringLiteral("Ввод");
    ed->Caller = caller;
    ed->ParentKey.reset();
    ed->DocZu = doorLock;
    ed->show();
    return ed;
}

// The flag has to be set before close(): it keeps the editor from asking about unsaved input, a
// question these tests leave unanswered.
void closeEditor(AccountEntryEditor *ed)
{
    ed->CloseWithoutAsking = true;
    ed->close();
}

// Reads one grid column from top to bottom as displayed text. Sums therefore come with a decimal
// comma ("30,00"), while rows() reads the database and gives a point ("30.00").
QStringList column(AccountEntryEditor *ed, int c)
{
    QStringList out;
    for (int r = 0; r < ed->spreader->model()->rowCount(); ++r)
        out << ed->spreader->model()->index(r, c).data().toString();
    return out;
}

// Makes a service in S_USLUG together with a companion row in S_USLUGS, and returns the key of the
// first. The companion's id is fixed as 100 + npp, so the key 7 would give 107; the test of every
// entry kind relies on this rule when it inserts subsidy lines by hand.
int serviceOf(const QString &name, bool subsid, int gcjs = 0)
{
    const int npp = key(QStringLiteral("insert into S_USLUG (USLUG_NAME, USLUG_KOP, USLUG_DOBR, USLUG_SALDO, "
                                       "USLUG_SUBSID, USLUG_LG) values (?, 0, 0, 1, ?, 1) returning USLUG_NPP"),
                        {name, subsid ? 1 : 0});
    testsupport::run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID, USLUGS_ID_GCJS) "
                                    "values (?, ?, ?, ?)"),
                     {100 + npp, name, npp, gcjs});
    return npp;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and for each data row of a
// data-driven one, so every scenario starts from a fresh database with the same bill.
class TestAccountEntryWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    // Keys of the rows that init() inserts. They are assigned anew for every test, since each
    // database is a new one.
    int m_heat = 0, m_water = 0, m_lock = 0, m_fund = 0, m_account = 0;

private slots:
    // Runs once, ahead of all the tests. The windows are looked up by name through the registry,
    // so they must be registered before the first lookup, and the splash is switched off before a
    // MainForm is built.
    void initTestCase()
    {
        MainForm::showSplash = false;
        program::registerAllWindows();
    }
    // Builds the bill that the expected sums below rest on: 60 + 40 + 20 = 120 on the three
    // subsidised services, and 100 more on "Фонд", which is not subsidised and must stay out of
    // the subsidy spread.
    void init()
    {
        m_db = std::make_unique<Databases>();
        m_heat = serviceOf(QStringLiteral("Отопление"), true);
        m_water = serviceOf(QStringLiteral("Вода"), true);
        m_lock = serviceOf(QStringLiteral("Запирающее устройство"), true, 10);
        m_fund = serviceOf(QStringLiteral("Фонд"), false);
        m_account = account(QStringLiteral("1001"));
        charge(m_account, m_heat, "60.00");
        charge(m_account, m_water, "40.00");
        charge(m_account, m_lock, "20.00");
        charge(m_account, m_fund, "100.00");
        // Comes after the charges, because the editors spread over the amounts due, which this
        // call derives from what has been charged so far. A test that adds charges has to run it
        // again.
        billing::RebuildAmountsDue().run(m_account, false);
    }
    // A failed QVERIFY or QCOMPARE leaves the test function at once and skips its own
    // closeEditor() or hide(). Windows left open that way are closed here, while their database
    // still exists.
    void cleanup()
    {
        for (const char *n : {"A_T_SUBSNACHLSNEW_E", "A_T_SUBSNACHLS", "A_T_LG_SALDO_IN_LS_E", "A_T_SUBSIDPERLS_E",
                              "A_T_SUBSOPLATLSNEW_E", "A_T_SUBSID_SALDO_IN_LS_E", "A_T_LGOPLAT_LS_E"})
            if (QWidget *w = windows::instance(QString::fromLatin1(n))) {
                // The names cover a list as well as editors; only a window that is an
                // EditDialogBase has the flag that keeps close() from asking.
                if (auto *e = qobject_cast<EditDialogBase *>(w))
                    e->CloseWithoutAsking = true;
                w->close();
                // close() can be turned down by the window itself; hide() takes it off the screen
                // in that case too.
                w->hide();
            }
        // The archive flag belongs to the application and not to the database, so it would
        // otherwise carry over into the next test.
        app().ArchiveMode = false;
        m_db.reset();
    }

    void theSixMenuItemsOpenTheirLists()
    {
        MainForm main;
        // The main form is built first and the database opened after it; the menu items must be
        // found enabled in that state.
        m_db->open();
        const QList<QPair<const char *, const char *>> items{
            {"NSUBSNACHLS", "Ввод начислений субсидий"},
            {"NSUBSIDPERLS", "Перерасчет субсидий по л/с"},
            {"NSUBSOPLATLS", "Ввод оплат субсидий"},
            {"NSUBSID_SALDO_IN_LS", "Распеределение входящего сальдо по субсидиям"},
            {"NLG_SALDO_IN_LS", "Распеределение входящего сальдо по льготам"},
            {"NLGOPLAT_LS", "Ввод оплат по льготам"}};
        for (const auto &[item, caption] : items) {
            // Actions are found by object name, so renaming one in the menu breaks this lookup
            // even if its caption stays the same.
            QAction *a = main.menuBar()->findChild<QAction *>(QLatin1String(item));
            QVERIFY2(a && a->isEnabled(), item);
        }
        for (const char *list : {"A_T_SUBSNACHLS", "A_T_SUBSIDPERLS", "A_T_SUBSOPLATLS", "A_T_SUBSID_SALDO_IN_LS",
                                 "A_T_LG_SALDO_IN_LS", "A_T_LGOPLAT_LS"})
            QVERIFY2(windows::instanceAs<AccountEntryList>(QLatin1String(list)), list);
        QVERIFY(windows::instanceAs<AccountEntryEditor>(QStringLiteral("A_T_SUBSNACHLSNEW_E")));
        QVERIFY(windows::instanceAs<AccountEntryEditor>(QStringLiteral("A_T_SUBSOPLATLSNEW_E")));
        auto *subsidy = windows::instanceAs<AccountEntryList>(QStringLiteral("A_T_SUBSID_SALDO_IN_LS"));
        // newOnlyButton is a null pointer in a list without that command, as the benefit payment
        // list shows below, so code that uses it has to test it first.
        QVERIFY(subsidy->newOnlyButton);
        QCOMPARE(subsidy->newAction->text(), QStringLiteral("новый по всем услугам"));
        QVERIFY(!windows::instanceAs<AccountEntryList>(QStringLiteral("A_T_LGOPLAT_LS"))->newOnlyButton);
    }

    void theSubsidyChargeEditorSpreadsWhatIsTyped()
    {
        auto *list = windows::instanceAs<AccountEntryList>(QStringLiteral("A_T_SUBSNACHLS"));
        list->show();
        // The list is passed as the caller so that the save reaches it: further down it shows one
        // row, though the test itself does not reload it.
        AccountEntryEditor *ed = open(QStringLiteral("A_T_SUBSNACHLSNEW_E"), -1, list);
        QCOMPARE(ed->windowTitle(), QStringLiteral("Ввод (новый)"));
        type(ed->accountEdit, QStringLiteral("1001"));
        QCOMPARE(ed->accountKey->value(), m_account);
        QVERIFY(!ed->addressLabel->text().isEmpty());
        // Subsidised services only.
        QCOMPARE(column(ed, 0), (QStringList{QStringLiteral("Отопление"), QStringLiteral("Вода"),
                                             QStringLiteral("Запирающее устройство")}));
        type(ed->amountEdit, QStringLiteral("50"));
        // The door-lock service out of the proportional spread.
        ed->spreader->clickCell(2, 7);
        // A bad date refuses the save.
        msg::Script script;
        // Only digits are typed; the field supplies the points, as the quoted value in the message
        // shows. February has no 31st, so the value is complete in form but is no date.
        type(ed->beginEdit, QStringLiteral("31022010"));
        QVERIFY(!ed->save());
        QCOMPARE(script.texts().value(0), QStringLiteral("Вы неверно указали дату в поле \"Субсидия за период с\": \"31.02.2010\""));
        type(ed->beginEdit, QStringLiteral("01022010"));
        // A successful save leaves the window open and turns it from a new entry into a change of
        // a stored one: the caption changes, the account is locked and keyEdit holds the new key.
        QVERIFY(ed->save());
        QVERIFY(ed->windowTitle().endsWith(QStringLiteral(" (изменить)")));
        QVERIFY(!ed->accountEdit->isEnabled());
        const int npp = ed->keyEdit->value();
        QVERIFY(npp > 0);
        // Two lines and not three: the unmarked service gets no line at all, rather than one with
        // a zero sum. The order expected here relies on init() inserting heating before water.
        QCOMPARE(rows(QStringLiteral("select SUBSID_NACH_USLUG_ID, SUBSID_NACH_SUMMA, SUBSID_NACH_BEGIN from "
                                     "T_SUBSID_NACH order by SUBSID_NACH_USLUG_ID")),
                 (QStringList{QStringLiteral("%1|30.00|01.02.2010").arg(m_heat),
                              QStringLiteral("%1|20.00|01.02.2010").arg(m_water)}));
        // "Распределено" shows the lines, "Субсидии|начисления" the rebuilt charges; the mark stays.
        QCOMPARE(column(ed, 3), (QStringList{QStringLiteral("30,00"), QStringLiteral("20,00"), QStringLiteral("0,00")}));
        QCOMPARE(column(ed, 4), (QStringList{QStringLiteral("30,00"), QStringLiteral("20,00"), QStringLiteral("0,00")}));
        QCOMPARE(column(ed, 7), (QStringList{QStringLiteral("да"), QStringLiteral("да"), QStringLiteral("нет")}));
        QCOMPARE(list->rowCount(), 1);
        closeEditor(ed);

        // Deleted from the list: details gone, the amounts due rebuilt.
        script.answer(msg::Button::Yes);
        // The Yes queued just above answers the question that deleteRow() asks. It must be queued
        // beforehand, because the call does not return until the question is answered.
        list->deleteRow();
        QCOMPARE(list->rowCount(), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SUBSID_NACH")), qint64(0));
        list->hide();
    }

    // "Новый по всем услугам", л/с 1001 owing 120,00 on its subsidised
    // services: a subsidy of 10 000 is refused at "Записать" naming both sums,
    // nothing is written and the card keeps the sum for mending; the whole
    // bill is saved.
    void aSubsidyLargerThanTheBillIsRefusedByTheWindow()
    {
        auto *list = windows::instanceAs<AccountEntryList>(QStringLiteral("A_T_SUBSNACHLS"));
        list->show();
        bool ran = false;
        // The button opens the editor modally, so click() returns only after the editor is closed.
        // The steps inside the editor therefore have to be registered before the click, and they
        // end by closing the window.
        testsupport::onNextModal([&](QWidget *w) {
            ran = true;
            auto *ed = qobject_cast<AccountEntryEditor *>(w);
            QVERIFY(ed);
            type(ed->accountEdit, QStringLiteral("1001"));
            QCOMPARE(ed->accountKey->value(), m_account);
            type(ed->amountEdit, QStringLiteral("10000"));
            msg::Script script;
            ed->saveButton->click();
            QCOMPARE(script.texts(),
                     QStringList{payments::aboveDueRefusal(Decimal::fromInt(10000), Decimal::fromInt(120))});
            // The comparison above builds its expected text with aboveDueRefusal() and so cannot
            // tell how that function writes the sums. These two checks pin the form the user
            // reads.
            QVERIFY(script.texts().first().contains(QStringLiteral("10000,00")));
            QVERIFY(script.texts().first().contains(QStringLiteral("120,00")));
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_SUBSNACHLS")), qint64(0));
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_SUBSID_NACH")), qint64(0));
            QVERIFY(ed->windowTitle().contains(QStringLiteral("(новый)")));
            QCOMPARE(ed->amountEdit->text(), QStringLiteral("10000"));
            // The whole bill: every service's share, none left owing less than nothing.
            script.clear();
            // The limit is inclusive: 120 equals the 60 + 40 + 20 owed and is accepted. The script
            // was cleared first, so the earlier refusal does not count as a message of this save.
            type(ed->amountEdit, QStringLiteral("120"));
            ed->saveButton->click();
            QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
            QCOMPARE(scalar(QStringLiteral("select sum(SUBSID_NACH_SUMMA) from T_SUBSID_NACH")), qint64(120));
            closeEditor(ed);
        });
        list->newAllButton->click();
        // Needed because a callback that is not called fails no check: without the flag the test
        // would pass even if no editor had opened.
        QVERIFY(ran);
        list->hide();
    }

    void theDoorLockCommandsOfTheList()
    {
        auto *list = windows::instanceAs<AccountEntryList>(QStringLiteral("A_T_SUBSNACHLS"));
        list->show();
        bool seen = false;
        // Queued before the click and run by the event loop of the modal editor, which would
        // otherwise hold up click() for good. The findings are gathered in a flag and verified
        // once the click has returned.
        QTimer::singleShot(0, [&] {
            auto *ed = windows::instanceAs<AccountEntryEditor>(QStringLiteral("A_T_SUBSNACHLSNEW_E"));
            seen = ed->isVisible() && ed->DocZu == DoorLock::Only;
            type(ed->accountEdit, QStringLiteral("1001"));
            // With DoorLock::Only the grid is down to one of the three subsidised services, which
            // shows that the mode set by the button reaches the rows and not just the field.
            seen = seen && column(ed, 0) == QStringList{QStringLiteral("Запирающее устройство")};
            closeEditor(ed);
        });
        list->newOnlyButton->click();
        QVERIFY(seen);
        // In an archive database the commands refuse.
        app().ArchiveMode = true;
        msg::Script script;
        // The refusal has to come before an editor opens, as nothing here would close a modal one.
        list->newWithoutButton->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
        list->hide();
    }

    void aShareHeaderReopensOnItsShareAndAGoneShareRefuses()
    {
        // The share gets a charge of its own, 30.00 for heating, and the amounts due are rebuilt
        // so that the editor can offer the share as a slice with something to spread over.
        const int part = share(m_account);
        charge(m_account, m_heat, "30.00", part);
        billing::RebuildAmountsDue().run(m_account, false);
        AccountEntryEditor *ed = open(QStringLiteral("A_T_LG_SALDO_IN_LS_E"), -1);
        type(ed->accountEdit, QStringLiteral("1001"));
        int item = -1;
        for (int i = 0; i < ed->spreader->slices().size(); ++i)
            if (ed->spreader->slices()[i].share == part)
                item = i;
        // Index 0 is where the editor lands when the share is gone, as the end of this test shows.
        // The share must sit at another index, or the reopening check could not tell a restored
        // choice from the default.
        QVERIFY(item > 0);
        ed->spreader->setSliceIndex(item);
        // The grid is loaded for the chosen slice before the sum is typed. Heating is the one
        // service charged on the share, so the whole 15 falls on it in a single line.
        ed->spreader->load();
        type(ed->amountEdit, QStringLiteral("15"));
        QVERIFY(ed->save());
        const int npp = ed->keyEdit->value();
        closeEditor(ed);
        const QStringList lines = rows(QStringLiteral("select LG_SALDO_IN_USLUG_ID, LG_SALDO_IN_SUMMA, LG_SALDO_IN_DOLI_ID "
                                                      "from T_LG_SALDO_IN order by LG_SALDO_IN_NPP"));
        QCOMPARE(lines, QStringList{QStringLiteral("%1|15.00|%2").arg(m_heat).arg(part)});

        ed = open(QStringLiteral("A_T_LG_SALDO_IN_LS_E"), npp);
        QCOMPARE(ed->spreader->sliceIndex(), item);
        QCOMPARE(ed->spreader->periodMonth(), 2);
        // A save with nothing changed must leave the same lines. The line key is used for ordering
        // but is not selected, so lines rewritten under new keys would still match if their
        // content and order are the same.
        QVERIFY(ed->save());
        QCOMPARE(rows(QStringLiteral("select LG_SALDO_IN_USLUG_ID, LG_SALDO_IN_SUMMA, LG_SALDO_IN_DOLI_ID "
                                     "from T_LG_SALDO_IN order by LG_SALDO_IN_NPP")),
                 lines);
        closeEditor(ed);

        // The share gone: the header cannot be saved where it would land.
        testsupport::run(QStringLiteral("delete from T_DOLI where DOLI_NPP = ?"), {part});
        msg::Script script;
        ed = open(QStringLiteral("A_T_LG_SALDO_IN_LS_E"), npp);
        // The stored share no longer matches a slice, so the editor shows index 0. Saving from
        // there would move the entry to another place; the refusal prevents that, and the header
        // still holds the old share key.
        QCOMPARE(ed->spreader->sliceIndex(), 0);
        QVERIFY(!ed->save());
        QCOMPARE(script.texts(), QStringList{kPlaceGoneRefusal});
        QCOMPARE(rows(QStringLiteral("select LG_SALDO_IN_LS_DOLA_ID from T_LG_SALDO_IN_LS")),
                 QStringList{QString::number(part)});
        closeEditor(ed);
    }

    void aTypedSumIsNamedByItsLabel_data()
    {
        // Each row holds the editor's registered name, the label the message must quote and the
        // header table that must stay empty after the refusal.
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("table");
        QTest::newRow("subsidy charge") << "A_T_SUBSNACHLSNEW_E" << "Сумма начислений по субсидиям" << "T_SUBSNACHLS";
        QTest::newRow("subsidy recalculation")
            << "A_T_SUBSIDPERLS_E" << "Сумма перерасчета по субсидиям" << "T_SUBSIDPERLS";
        QTest::newRow("subsidy payment") << "A_T_SUBSOPLATLSNEW_E" << "Сумма оплаты по субсидиям" << "T_SUBSOPLATLS";
        QTest::newRow("subsidy opening balance")
            << "A_T_SUBSID_SALDO_IN_LS_E" << "Сумма сальдо по субсидиям" << "T_SUBSID_SALDO_IN_LS";
        QTest::newRow("benefit opening balance")
            << "A_T_LG_SALDO_IN_LS_E" << "Сумма входящего сальдо" << "T_LG_SALDO_IN_LS";
        QTest::newRow("benefit payment") << "A_T_LGOPLAT_LS_E" << "Сумма оплаты без процента банка" << "T_LGOPLAT_LS";
    }
    void aTypedSumIsNamedByItsLabel()
    {
        // The message names the field as the window shows it, never by its column.
        QFETCH(QString, editor);
        QFETCH(QString, label);
        QFETCH(QString, table);
        msg::Script script;
        AccountEntryEditor *ed = open(editor, -1);
        type(ed->accountEdit, QStringLiteral("1001"));
        // The field accepts the letter while typing; the sum is judged at save(). The account is
        // valid, so the sum alone is at fault and exactly one message is expected.
        type(ed->amountEdit, QStringLiteral("12a"));
        QVERIFY(!ed->save());
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В поле \"%1\" допускаются только цифры и десятичный "
                                                            "разделитель (запятая или точка)")
                                                 .arg(label)});
        closeEditor(ed);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ") + table), qint64(0));
    }

    void everyKindsWindowsReopenResaveAndDeleteAnEntry_data() { entrykinds::addRows(); }
    void everyKindsWindowsReopenResaveAndDeleteAnEntry()
    {
        QFETCH(int, kind);
        // The data row carries only an index into entrykinds::all(); the names of the windows and
        // tables come from the kind found there, so a kind added to that list needs no change
        // here.
        const entrykinds::Kind k = entrykinds::all()[kind];
        const payments::EntryDescription &d = *k.description;
        // Subsidies charged outside any entry: the base of the kinds that
        // spread over them.
        for (const auto &[service, sum] : {std::pair{m_heat, "30.00"}, std::pair{m_water, "10.00"}})
            testsupport::run(QStringLiteral("insert into T_SUBSID_NACH (SUBSID_NACH_SUBSNACHLS_ID, "
                                            "SUBSID_NACH_NOMLS_ID, SUBSID_NACH_USLUG_ID, SUBSID_NACH_SUMMA, "
                                            "SUBSID_NACH_USLUGS_ID) values (0, ?, ?, ?, ?)"),
                             {m_account, service, dec(sum), 100 + service});
        // The lines inserted above carry the header key 0, so they belong to no entry and are not
        // counted among the entry's own parts. The rebuild must follow them for the spread to see
        // them.
        billing::RebuildAmountsDue().run(m_account, false);
        const std::unique_ptr<payments::SpreadEntry> e = entrykinds::entryOf(d, m_account, dec("40.00"));
        // The entry is stored through the writer without a window, so the list and editor meet it
        // as something already in the database. Saving also fills in e->npp, which the checks
        // below use.
        QCOMPARE(payments::EntryWriter(d).save(*e, {}, {}), payments::EntrySaveResult::Saved);
        // Adds up the parts instead of listing them: how 40.00 is divided depends on the kind, but
        // the total has to be 40.00 for each.
        const QString parts = QStringLiteral("select sum(%1_SUMMA) from %2 where %3 = ?")
                                  .arg(d.detailStem, d.detailTable(), d.detailHeaderColumn);

        auto *l = windows::instanceAs<payments::SpreadEntryList>(QLatin1String(k.list));
        QVERIFY(l);
        l->show();
        QCOMPARE(l->rowCount(), 1);
        auto *ed = windows::instanceAs<payments::SpreadEntryEditor>(QLatin1String(k.editor));
        QVERIFY(ed);
        // The same launch fields as in open(), set by hand because that helper returns an
        // AccountEntryEditor, while the kinds here are handled through the common payments
        // classes.
        ed->EditNpp = e->npp;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Ввод");
        ed->Caller = l;
        ed->ParentKey.reset();
        ed->show();
        QCOMPARE(ed->windowTitle(), QStringLiteral("Ввод (изменить)"));
        QCOMPARE(ed->accountEdit->text(), QStringLiteral("1001"));
        QVERIFY(!ed->accountEdit->isEnabled());
        QCOMPARE(moneyValue(ed->amountEdit), dec("40.00"));
        QCOMPARE(ed->spreader->periodMonth(), 2);
        // Saved again unchanged: the same entry, the same sum of parts.
        QVERIFY(ed->save());
        QCOMPARE(ed->lastResult(), payments::EntrySaveResult::Saved);
        QCOMPARE(ed->keyEdit->value(), e->npp);
        QCOMPARE(rows(parts, {e->npp}), QStringList{QStringLiteral("40.00")});
        // One header after the second save means that the entry was updated in place and not
        // stored a second time.
        QCOMPARE(scalar(QStringLiteral("select count(*) from ") + d.headerTable()), qint64(1));
        ed->CloseWithoutAsking = true;
        ed->close();

        msg::Script script;
        script.answer(msg::Button::Yes);
        l->deleteRow();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Удалить текущую запись?")});
        QCOMPARE(l->rowCount(), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ") + d.headerTable()), qint64(0));
        // A sum over no rows is NULL in SQL and still returns one row, so the expected result is a
        // list with one empty string and not an empty list.
        QCOMPARE(rows(parts, {e->npp}), QStringList{QString()});
        l->hide();
    }

    // An account none of whose services is marked "Распределять субсидию"
    // in the amounts due shows an empty grid: the editor says why and what
    // to do, over the grid as soon as the account is chosen and again at
    // "Записать", which writes nothing. Marked and recalculated, the
    // services show and the note goes.
    void anEmptyGridSaysWhyAndWhatToDo()
    {
        const int other = account(QStringLiteral("2002"));
        const int unmarked = serviceOf(QStringLiteral("Содержание"), false);
        charge(other, unmarked, "80.00");
        billing::RebuildAmountsDue().run(other, false);
        // The text is taken from the entry's description, and the two checks after it make sure
        // that it names both the mark to set and the recalculation to run.
        const QString why = subsidyChargeEntry().noRowsText;
        QVERIFY(why.contains(QStringLiteral("«Распределять субсидию»")));
        QVERIFY(why.contains(QStringLiteral("перерасчет")));

        msg::Script script;
        AccountEntryEditor *ed = open(QStringLiteral("A_T_SUBSNACHLSNEW_E"), -1);
        // isVisible() on a child is false as long as its window is not shown, so the window must
        // be up before a hidden note can prove anything.
        QVERIFY(QTest::qWaitForWindowExposed(ed));
        QVERIFY(!ed->noRowsLabel->isVisible()); // no account chosen yet
        type(ed->accountEdit, QStringLiteral("2002"));
        QCOMPARE(ed->accountKey->value(), other);
        QCOMPARE(ed->spreader->model()->rowCount(), 0);
        QVERIFY(ed->noRowsLabel->isVisible());
        QCOMPARE(ed->noRowsLabel->text(), why);
        QCOMPARE(testsupport::cutTexts(QStringLiteral("A_T_SUBSNACHLSNEW_E"), ed), QStringList());
        type(ed->amountEdit, QStringLiteral("50"));
        QVERIFY(!ed->save());
        // The refusal is the general zero-base message followed by a space and the explanation.
        // The recalculation editor in the next test gives the general message alone.
        QCOMPARE(script.texts(), QStringList{payments::kZeroBaseRefusal + QLatin1Char(' ') + why});
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SUBSNACHLS")), qint64(0));
        // The account with marked services shows them, and no note.
        type(ed->accountEdit, QStringLiteral("1001"));
        // The same window is used for the second account: choosing it must refill the grid and
        // withdraw the note without reopening the editor.
        QCOMPARE(ed->spreader->model()->rowCount(), 3);
        QVERIFY(!ed->noRowsLabel->isVisible());
        closeEditor(ed);

        // Marked in the book and recalculated: the service shows.
        testsupport::run(QStringLiteral("update S_USLUG set USLUG_SUBSID = 1 where USLUG_NPP = ?"), {unmarked});
        // Follows the two steps the note asks for, in its order: first the mark in the book, then
        // the rebuild that brings it into the amounts due.
        billing::RebuildAmountsDue().run(other, false);
        ed = open(QStringLiteral("A_T_SUBSNACHLSNEW_E"), -1);
        type(ed->accountEdit, QStringLiteral("2002"));
        QCOMPARE(column(ed, 0), QStringList{QStringLiteral("Содержание")});
        QVERIFY(!ed->noRowsLabel->isVisible());
        closeEditor(ed);
    }

    void refusalsInTheEditor()
    {
        msg::Script script;
        AccountEntryEditor *ed = open(QStringLiteral("A_T_SUBSIDPERLS_E"), -1);
        // No account has this number, so the label reports it in place of an address and the save
        // stops at the required fields, although a sum is typed.
        type(ed->accountEdit, QStringLiteral("77"));
        QCOMPARE(ed->addressLabel->text(), QStringLiteral("Нет л.с. за № 77"));
        type(ed->amountEdit, QStringLiteral("5"));
        QVERIFY(!ed->save());
        QCOMPARE(script.texts(), QStringList{payments::kRequiredFieldsRefusal});
        // No subsidy charge: the zero message.
        type(ed->accountEdit, QStringLiteral("1001"));
        // The sum of 5 is still in its field, so the account is now in order and the next check is
        // reached. init() charges services but no subsidy, which leaves a recalculation nothing to
        // spread over.
        QVERIFY(!ed->save());
        QCOMPARE(script.texts().last(), payments::kZeroBaseRefusal);
        // The input is the same as for the refusal just before, yet the message is a different
        // one: the archive check comes ahead of the check of the base.
        app().ArchiveMode = true;
        QVERIFY(!ed->save());
        QCOMPARE(script.texts().last(), QStringLiteral("В архивной базе нельзя делать изменения"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SUBSIDPERLS")), qint64(0));
        closeEditor(ed);
    }
};

int main(int argc, char **argv)
{
    // The laptop's screen the office works on.
    QTemporaryDir screen;
    // The screen is set up before QApplication is constructed, because Qt sets up its platform and
    // screens at that point. The temporary directory is declared first and so outlives the
    // application. If the setup fails, the run ends with a nonzero code instead of testing on some
    // other screen.
    if (!testsupport::useLaptopScreen(screen.path()))
        return 2;
    QApplication a(argc, argv);
    TestAccountEntryWindows t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_accountentrywindows.moc"
