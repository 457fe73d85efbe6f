// The entry windows driven as a user drives them: the menu items and the
// account editor's buttons, the opening-balance editor (the list's "% банка",
// a typed account and its balance services, marks, the save, the caption and
// the account locked afterwards, the entry's parts per row when reopened, a
// share's entry reopened on its share and period), the recalculation list
// the account editor docks beside the menu's, and a typed number of no
// account.
#include "paymentsfixture.h"

#include "accounts/editorpages.h"
#include "billing/rebuildamountsdue.h"
#include "payments/entrywindows.h"
#include "payments/moneyedit.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "shell/formservices.h"
#include "shell/mainform.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

using namespace payments;
using namespace paytest;
using testsupport::onNextModal;
using testsupport::scalar;

namespace {

// Real key events make the field's own checks and lookups run as they do for a user. The selection
// lets the first key replace the old text; an empty text sends no keys and so erases nothing.
void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Finds the window under its registered name, so initTestCase must have run the registration
// first.
EntryEditor *editor(const char *name)
{
    return windows::instanceAs<EntryEditor>(QLatin1String(name));
}

// An npp of -1 opens a new entry, and the key of a saved entry reopens that one. The fields are
// set before show() because the window fills itself from them, and each is set anew so that
// nothing stays over from an earlier opening.
EntryEditor *open(const char *name, int npp, refbooks::BookList *caller = nullptr, bool editMode = true)
{
    EntryEditor *ed = editor(name);
    ed->EditNpp = npp;
    ed->EditMode = editMode;
    ed->CallerCaption = QStringLiteral("Распеределение");
    ed->Caller = caller;
    ed->ParentKey.reset();
    ed->show();
    return ed;
}

// The flag goes first, so that close() does not stop at a question about unsaved input.
void closeEditor(EntryEditor *ed)
{
    ed->CloseWithoutAsking = true;
    ed->close();
}

// Reads the displayed text from the top row down, so sums come back as the window shows them, with
// a comma: "195,00", not 195.00.
QStringList column(EntryEditor *ed, int c)
{
    QStringList out;
    for (int r = 0; r < ed->spreader->model()->rowCount(); ++r)
        out << ed->spreader->model()->index(r, c).data().toString();
    return out;
}

} // namespace

// Each test gets a database of its own from init: account 1001 owes 60.00 for heat, 40.00 for
// water and 100.00 for a fund that is not kept in balances. The tests open windows through the
// registry, type into them, save, and then compare both the window and the stored rows. The
// windows are shared by name, so cleanup closes them before the database goes.
class TestEntryWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    // Keys of the current test's database, assigned again by init; they mean nothing in the next
    // test.
    int m_heat = 0, m_water = 0, m_fund = 0, m_account = 0;

private slots:
    void initTestCase()
    {
        // Must precede the first MainForm, which the menu test builds.
        MainForm::showSplash = false;
        program::registerAllWindows();
    }
    void init()
    {
        m_db = std::make_unique<Databases>();
        m_heat = service(QStringLiteral("Отопление"));
        m_water = service(QStringLiteral("Вода"));
        m_fund = service(QStringLiteral("Фонд"));
        // With the flag at 0 the opening-balance editor leaves the fund out, while the
        // recalculation editor still lists it: two rows against three.
        testsupport::run(QStringLiteral("update S_USLUG set USLUG_SALDO = 0 where USLUG_NPP = ?"), {m_fund});
        m_account = account(QStringLiteral("1001"));
        charge(m_account, m_heat, "60.00");
        charge(m_account, m_water, "40.00");
        charge(m_account, m_fund, "100.00");
        // Comes after the charges, because the amounts due that the editors spread over are worked
        // out from them.
        billing::RebuildAmountsDue().run(m_account, false);
    }
    void cleanup()
    {
        // A failed check leaves its test at once, so a window may still be open here. The names
        // cover both editors, both menu lists and the docked list.
        for (const char *n : {"A_T_SALDO_IN_LS_E", "A_T_PER_LS_E", "A_T_SALDO_IN_LS", "A_T_PER_LS", "A_T_PER_LS_LS"})
            if (QWidget *w = windows::instance(QString::fromLatin1(n))) {
                // Windows that are not edit dialogs give null here and are closed without the
                // flag.
                if (auto *e = qobject_cast<EditDialogBase *>(w))
                    e->CloseWithoutAsking = true;
                w->close();
                // Takes the window off the screen even if its close was refused.
                w->hide();
            }
        // The mode belongs to the whole program, and left on it would make the saves of the next
        // test fail.
        app().ArchiveMode = false;
        m_db.reset();
    }

    void theMenuAndTheAccountEditorOpenThem()
    {
        MainForm main;
        m_db->open();
        for (const char *item : {"NSALDO_IN_LS", "NPER_LS", "NPENI_IN", "NPENI_NACH", "NPENI_OPLAT", "N50"}) {
            // A missing item gives null, so the pointer is tested before isEnabled(); the item's
            // name becomes the failure text.
            QAction *a = main.menuBar()->findChild<QAction *>(QLatin1String(item));
            QVERIFY2(a && a->isEnabled(), item);
        }
        accounts::DockingPage page(QStringLiteral("p"), QStringLiteral("h"), accounts::inputPageDockings());
        for (const char *b : {"sBitBtn28", "sBitBtn34"})
            QVERIFY2(page.button(QLatin1String(b))->isEnabled(), b);
    }

    void theOpeningBalanceEditorSpreadsWhatIsTyped()
    {
        auto *list = windows::instanceAs<EntryList>(QStringLiteral("A_T_SALDO_IN_LS"));
        list->show();
        // Set before the editor opens, since the editor takes its percentage from the list passed
        // as caller.
        setMoney(list->bankPercentEdit, dec("2.50"));
        EntryEditor *ed = open("A_T_SALDO_IN_LS_E", -1, list);
        // The caption is the caller's text from open() plus the state of the entry, so both
        // literals must be spelt alike.
        QCOMPARE(ed->windowTitle(), QStringLiteral("Распеределение (новый)"));
        QCOMPARE(moneyValue(ed->bankPercentEdit), dec("2.50"));
        type(ed->accountEdit, QStringLiteral("1001"));
        // The key is there as soon as the last digit is typed, without Tab or Enter.
        QCOMPARE(ed->accountKey->value(), m_account);
        QVERIFY(!ed->addressLabel->text().isEmpty());
        // Only the services kept in balances.
        QCOMPARE(column(ed, 0), (QStringList{QStringLiteral("Отопление"), QStringLiteral("Вода")}));
        type(ed->amountEdit, QStringLiteral("200"));
        // 2.50% of 200.00 is 5.00, which the button takes off the typed sum itself.
        ed->bankPercentButton->click(); // 200 - 5.00
        QCOMPARE(moneyValue(ed->amountEdit), dec("195.00"));
        QCOMPARE(ed->restEdit->text(), QStringLiteral("195,00"));
        // Water out of the proportional spread: all goes to heat.
        ed->spreader->clickCell(1, 4);
        QCOMPARE(column(ed, 4), (QStringList{QStringLiteral("да"), QStringLiteral("нет")}));
        QVERIFY(ed->save());
        QVERIFY(ed->windowTitle().endsWith(QStringLiteral(" (изменить)")));
        QVERIFY(!ed->accountEdit->isEnabled());
        // The save has put the new entry's key here; the second opening below needs it.
        const int npp = ed->keyEdit->value();
        QVERIFY(npp > 0);
        // One row only: water's part of 0.00 is shown in the window but not stored.
        QCOMPARE(rows(QStringLiteral("select SALDO_IN_USLUG_ID, SALDO_IN_SUMMA from T_SALDO_IN")),
                 QStringList{QStringLiteral("%1|195.00").arg(m_heat)});
        QCOMPARE(column(ed, 2), (QStringList{QStringLiteral("195,00"), QStringLiteral("0,00")}));
        QCOMPARE(list->rowCount(), 1);
        closeEditor(ed);

        // Reopened: the stored sum, its parts per row, the account locked.
        ed = open("A_T_SALDO_IN_LS_E", npp, list);
        QCOMPARE(ed->accountEdit->text(), QStringLiteral("1001"));
        QVERIFY(!ed->accountEdit->isEnabled());
        QCOMPARE(moneyValue(ed->amountEdit), dec("195.00"));
        QCOMPARE(column(ed, 2), (QStringList{QStringLiteral("195,00"), QStringLiteral("0,00")}));
        QCOMPARE(ed->spreader->dueFooter->item(0, 3)->text(), QStringLiteral("195,00"));
        closeEditor(ed);

        // Deleted from the list: its parts go too.
        msg::Script script;
        // The answer is queued before the deletion, which asks its question while deleteRow() is
        // running.
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(list->rowCount(), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_IN")), qint64(0));
        list->hide();
    }

    void anEntryOfAShareReopensOnItsShareAndPeriod()
    {
        // The insert returns the key of the new share, which the slice search and the stored rows
        // are compared with.
        const int part = key(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_NOMER, DOLI_CHISL, DOLI_ZNAM) "
                                            "values (?, 1, 1, 2) returning DOLI_NPP"),
                             {m_account});
        charge(m_account, m_heat, "30.00", part);
        // The run in init came before this share's charge, so the amounts due are worked out
        // again.
        billing::RebuildAmountsDue().run(m_account, false);
        EntryEditor *ed = open("A_T_PER_LS_E", -1);
        type(ed->accountEdit, QStringLiteral("1001"));
        // Looks the slice up by the share's key instead of relying on its place in the list.
        const int item = [&] {
            for (int i = 0; i < ed->spreader->slices().size(); ++i)
                if (ed->spreader->slices()[i].share == part)
                    return i;
            return -1;
        }();
        // Refuses both -1, no such slice, and 0, the first item, which is not a share's.
        QVERIFY(item > 0);
        ed->spreader->setSliceIndex(item);
        // Reads the rows of the chosen slice; done before the sum is typed, so that the sum is
        // spread over the share's rows and not the whole account's.
        ed->spreader->load();
        type(ed->amountEdit, QStringLiteral("15"));
        QVERIFY(ed->save());
        const int npp = ed->keyEdit->value();
        closeEditor(ed);
        // The test never picks a period: month 2 of 2010 is the one the editor offered by itself.
        QCOMPARE(rows(QStringLiteral("select PER_LS_DOLA_ID, PER_LS_MONTH, PER_LS_YEAR from T_PER_LS")),
                 QStringList{QStringLiteral("%1|2|2010").arg(part)});
        // Only the share's heat is due: it takes the whole sum.
        QCOMPARE(rows(QStringLiteral("select NACHFULLPER_USLUG_ID, NACHFULLPER_SUMMA, NACHFULLPER_DOLI_ID from "
                                     "T_NACHFULLPER where NACHFULLPER_SUMMA <> 0")),
                 QStringList{QStringLiteral("%1|15.00|%2").arg(m_heat).arg(part)});
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_NACHFULLPER where NACHFULLPER_DOLI_ID <> ?"), {part}),
                 qint64(0));

        ed = open("A_T_PER_LS_E", npp);
        // No slice is chosen after this opening, so the index can only come from the stored entry.
        QCOMPARE(ed->spreader->sliceIndex(), item);
        QCOMPARE(ed->spreader->periodMonth(), 2);
        // value(0) gives an empty text when there are no rows, so the check fails instead of
        // reading past the end.
        QCOMPARE(column(ed, 2).value(0), QStringLiteral("15,00"));
        closeEditor(ed);
    }

    void theAccountEditorDocksAListOfItsOwn()
    {
        const int other = account(QStringLiteral("2002"));
        charge(other, m_heat, "10.00");
        billing::RebuildAmountsDue().run(other, false);
        EntryWriter writer(EntryKind::Recalculation);
        // One entry for each of two accounts, so that a list limited to one account shows 1 row
        // and an unlimited one 2.
        for (int acc : {m_account, other}) {
            SpreadEntry e;
            e.account = acc;
            e.amount = dec("10.00");
            e.month = 2;
            e.year = 2010;
            QCOMPARE(writer.save(e, {}, {}), EntrySaveResult::Saved);
        }
        QWidget panel;
        panel.setLayout(new QVBoxLayout);
        panel.show();
        // The docked list has a registered name of its own, so limiting it to an account leaves
        // the menu's list alone.
        auto *docked = windows::instanceAs<EntryList>(kDockedRecalculationList);
        docked->dock(&panel, m_account);
        QCOMPARE(docked->rowCount(), 1);
        // The menu's list still shows every entry.
        auto *menuList = windows::instanceAs<EntryList>(QStringLiteral("A_T_PER_LS"));
        QVERIFY(menuList != docked);
        menuList->show();
        QCOMPARE(menuList->rowCount(), 2);
        menuList->hide();
        // A new entry of the docked list is the account's.
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<EntryEditor *>(w);
            QVERIFY(ed);
            QCOMPARE(ed->accountKey->value(), m_account);
            QCOMPARE(ed->accountEdit->text(), QStringLiteral("1001"));
            QCOMPARE(ed->spreader->rows().size(), 3); // every service
            setMoney(ed->amountEdit, dec("-20.00"));
            ed->ok();
        });
        docked->newRow();
        // The count goes from 1 to 2 without docking again, so the list reloads itself after the
        // editor closes.
        QCOMPARE(docked->rowCount(), 2);
    }

    void aTypedNumberOfNoAccountSavesNothing()
    {
        // Collects the messages instead of showing them, so the refusals can be compared as texts.
        msg::Script script;
        EntryEditor *ed = open("A_T_SALDO_IN_LS_E", -1);
        type(ed->accountEdit, QStringLiteral("77"));
        // Zero stands for no account.
        QCOMPARE(ed->accountKey->value(), 0);
        QCOMPARE(ed->addressLabel->text(), QStringLiteral("Нет л.с. за № 77"));
        QVERIFY(ed->spreader->rows().isEmpty());
        // A valid sum leaves the account as the only thing missing.
        type(ed->amountEdit, QStringLiteral("5"));
        QVERIFY(!ed->save());
        QCOMPARE(script.texts(), QStringList{kRequiredFieldsRefusal});
        QCOMPARE(script.shown().first().caption, QStringLiteral("Ошибка"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_IN_LS")), qint64(0));
        // In an archive the save refuses before anything.
        app().ArchiveMode = true;
        // The entry is now complete, with the sum of 5 still in place, so only the archive can be
        // the reason for the refusal.
        type(ed->accountEdit, QStringLiteral("1001"));
        QVERIFY(!ed->save());
        QCOMPARE(script.texts().last(), QStringLiteral("В архивной базе нельзя делать изменения"));
        closeEditor(ed);
    }

    // Each row names the editor to open, the field to spoil and the label expected in the message.
    void aTypedNumberIsNamedByItsLabel_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::newRow("opening balance, sum") << "A_T_SALDO_IN_LS_E" << "amount" << "Сумма входящего сальдо";
        QTest::newRow("recalculation, sum") << "A_T_PER_LS_E" << "amount" << "Сумма перерасчета";
        QTest::newRow("opening balance, % банка") << "A_T_SALDO_IN_LS_E" << "bank" << "% банка";
    }
    void aTypedNumberIsNamedByItsLabel()
    {
        // The message names the field as the window shows it, never by its column.
        QFETCH(QString, editor);
        QFETCH(QString, field);
        QFETCH(QString, label);
        msg::Script script;
        // The temporary byte array lives until the end of this statement, so the pointer holds for
        // the whole of open().
        EntryEditor *ed = open(editor.toLatin1().constData(), -1);
        type(ed->accountEdit, QStringLiteral("1001"));
        // A good sum first: in the percentage row only the percentage is then wrong, while in the
        // sum rows "12a" replaces it.
        type(ed->amountEdit, QStringLiteral("10"));
        type(field == QLatin1String("bank") ? ed->bankPercentEdit : ed->amountEdit, QStringLiteral("12a"));
        QVERIFY(!ed->save());
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В поле \"%1\" допускаются только цифры и десятичный "
                                                            "разделитель (запятая или точка)")
                                                 .arg(label)});
        closeEditor(ed);
        // The rows use different editors, so both tables are counted; the total is zero only if
        // both are empty.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_IN_LS")) + scalar(QStringLiteral("select count(*) from T_PER_LS")),
                 qint64(0));
    }
};

// Builds the QApplication that the widgets need.
QTEST_MAIN(TestEntryWindows)
#include "tst_entrywindows.moc"
