// Manual recalculations and opening balances by service group: the document
// and its one companion row, written and deleted together; the group's
// service found by the group's code; the share list; the card's refusals and
// the balance list's service filter.
#include "billing/manualrecalc.h"
#include "billing/manualrecalcregistry.h"
#include "billing/manualrecalcwindows.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/windowregistry.h"
#include "tst_manualrecalcfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <stdexcept>

using namespace billing;

namespace {

// The result of parse is dereferenced without a check, so this is for literals that are known to
// be numbers, written with a point.
Decimal dec(const char *t) { return *Decimal::parse(QString::fromLatin1(t)); }

// The companion's columns as one line, for comparing.
const char *const kRecalcCompanion =
    "select NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, NACHFULLPER_SUMMA, NACHFULLPER_USLUGS_ID, NACHFULLPER_DOLI_ID, "
    " NACHFULLPER_TIPPER_ID, NACHFULLPER_SHET, NACHFULLPER_SPRAVKI_ID, NACHFULLPER_STAVKIPER_ID, "
    " NACHFULLPER_ZACHTONACH_ID, NACHFULLPER_VIDNACH_ID, NACHFULLPER_RASPRED_ID, NACHFULLPER_GOST, "
    " NACHFULLPER_NASKOLKONACH, NACHFULLPER_TARIF, NACHFULLPER_YEAR_A, NACHFULLPER_MONTH_A "
    " from T_NACHFULLPER where NACHFULLPER_NACHPERRUK_ID = ?";
// The first four columns match those of the recalculation query: account, service, sum, group. The
// fifth differs, LS_ID here and DOLI_ID there, but the tests expect 0 in both, so one prefix check
// can serve both kinds.
const char *const kBalanceCompanion =
    "select SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_USLUGS_ID, SALDO_IN_SALDO_IN_LS_ID, "
    " SALDO_IN_DOLI_ID from T_SALDO_IN where SALDO_IN_SALDOPERRUK_ID = ?";

} // namespace

// The database is opened and closed around each test and each data row, while the windows are
// registered once and reused. A test must therefore leave no window open, no list docked and no
// application mode switched on.
class TestManualRecalc : public QObject {
    Q_OBJECT
    CorrectionsFixture f;

    // Builds an entry that is not stored yet: npp keeps its -1, which makes the first save an
    // insert. The group is given by its code, not its key, and share 0 means that no share is
    // chosen.
    ManualEntry entry(int account, const char *sum, int group, int share = 0)
    {
        ManualEntry e;
        e.account = account;
        e.sum = dec(sum);
        e.groupCode = group;
        e.basis = QStringLiteral("по заявлению");
        e.share = share;
        return e;
    }
    const char *companionSql(ManualKind kind) { return kind == ManualKind::Recalculation ? kRecalcCompanion : kBalanceCompanion; }
    // The window is found by its registered name. Cleanup relies on getting the same window back
    // that the test has opened.
    ManualEntryEditor *card(ManualKind kind)
    {
        return windows::instanceAs<ManualEntryEditor>(kind == ManualKind::Recalculation ? QStringLiteral("A_T_NACHPERRUK_E")
                                                                                         : QStringLiteral("A_T_SALDOPERRUK_E"));
    }
    // The key -1 together with EditMode true stands for a new row. The fields are filled before
    // show, so that the card finds them when it opens.
    void showNewCard(ManualEntryEditor *ed, int account)
    {
        ed->EditNpp = -1;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Ручной перерасчет");
        ed->Caller = nullptr;
        ed->ParentKey = account;
        ed->show();
        QVERIFY(QTest::qWaitForWindowExposed(ed));
    }
    // The flag goes first, because the tests close cards whose fields have been changed and no
    // answer is prepared for a question about that.
    void closeCard(ManualEntryEditor *ed)
    {
        ed->CloseWithoutAsking = true;
        ed->close();
    }

private slots:
    // Has to run before the first call of card, which looks the windows up by name.
    void initTestCase() { registerCorrectionWindows(); }
    // Several tests count whole tables and expect 0 or just their own rows, so each one needs a
    // database without manual entries.
    void init() { QVERIFY(f.open()); }
    void cleanup()
    {
        // Also runs after a failed test, which may have left its card open. The cards are closed
        // before the database they work on.
        for (auto kind : {ManualKind::Recalculation, ManualKind::OpeningBalance})
            if (card(kind)->isVisible())
                closeCard(card(kind));
        f.close();
    }

    // The kind travels as an int, which Qt Test can store without the enum being registered as a
    // type. Two other tests reuse these rows.
    void savedTwiceKeepsOneCompanionOfTheGroupsService_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("manual recalculation") << int(ManualKind::Recalculation);
        QTest::newRow("manual opening balance") << int(ManualKind::OpeningBalance);
    }
    void savedTwiceKeepsOneCompanionOfTheGroupsService()
    {
        QFETCH(int, kind);
        const auto k = ManualKind(kind);
        const int a = f.account(4);
        // The water group's code is 30, its key 3: read by the key it would
        // find no group (or another one) and write service 0.
        ManualEntry e = entry(a, "12.50", f.groupW);
        // The first save inserts and puts the new key into e.npp; the saves below use that key to
        // update the same document.
        saveManualEntry(app().IBDatabase1, k, e);
        QVERIFY(e.npp > 0);
        // The service key and the group code must land in separate columns: f.water in the second,
        // 30 in the fourth.
        const QString account = QString::number(a), water = QString::number(f.water);
        if (k == ManualKind::Recalculation)
            QCOMPARE(f.rows(kRecalcCompanion, {e.npp}),
                     QStringList{account + "|" + water + "|12.50|30|0|3|1|-1|-1|0|0|0|0|0.0000|0.0000|0|0"});
        else
            QCOMPARE(f.rows(kBalanceCompanion, {e.npp}), QStringList{account + "|" + water + "|12.50|30|0|0"});

        // A changed group must move the companion to the other service as well: from code 30 and
        // water to code 10 and heat. The second save changes nothing and must not add another
        // companion.
        e.sum = dec("-40.10");
        e.groupCode = f.groupA;
        saveManualEntry(app().IBDatabase1, k, e);
        saveManualEntry(app().IBDatabase1, k, e);
        const QStringList again = f.rows(companionSql(k), {e.npp});
        QCOMPARE(again.size(), 1);
        // The comparison stops after the fifth column, as far as the two companion queries can be
        // checked with one text.
        QVERIFY2(again.first().startsWith(account + "|" + QString::number(f.heat) + "|-40.10|10|0"), qPrintable(again.first()));
        const auto stored = readManualEntry(app().IBDatabase1, k, e.npp);
        QVERIFY(stored);
        QCOMPARE(stored->sum, dec("-40.10"));
        QCOMPARE(stored->groupCode, f.groupA);
        // No document was set, so the stored value must still be the default -1 after three saves.
        QCOMPARE(stored->document, -1);
    }

    // A companion of service 0 would be stored and never counted: an entry
    // without a group, of an unknown code or of a group without a service is
    // refused with the group named, and nothing is written.
    void anEntryWithoutAServiceGroupIsRefused_data()
    {
        // Three ways to end up without a service: -1 is no choice at all, 77 is a code that is in
        // no group, and 40 is a group that exists but has service 0. Each has its own text, so the
        // user learns which one it is.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("text");
        for (auto k : {ManualKind::Recalculation, ManualKind::OpeningBalance}) {
            const QString tag = k == ManualKind::Recalculation ? QStringLiteral("recalculation ")
                                                               : QStringLiteral("opening balance ");
            QTest::newRow(qPrintable(tag + "no group"))
                << int(k) << -1 << QStringLiteral("Не выбрана группа услуг (Услуга): запись не сохранена.");
            QTest::newRow(qPrintable(tag + "unknown code"))
                << int(k) << 77 << QStringLiteral("Группа услуг с кодом 77 не найдена: запись не сохранена.");
            QTest::newRow(qPrintable(tag + "group without a service"))
                << int(k) << 40
                << QStringLiteral("У группы услуг \"группа 40\" (код 40) не указана услуга: запись не сохранена.");
        }
    }
    void anEntryWithoutAServiceGroupIsRefused()
    {
        QFETCH(int, kind);
        QFETCH(int, group);
        QFETCH(QString, text);
        const auto k = ManualKind(kind);
        // Group 40 is added for each data row, not just for the one that uses it; codes -1 and 77
        // stay unknown all the same.
        f.exec("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (40, 'группа 40', 0)");
        const int a = f.account();
        const char *documents = k == ManualKind::Recalculation ? "select count(*) from T_NACHPERRUK"
                                                               : "select count(*) from T_SALDOPERRUK";
        const char *companions = k == ManualKind::Recalculation ? "select count(*) from T_NACHFULLPER"
                                                                : "select count(*) from T_SALDO_IN";
        ManualEntry e = entry(a, "5", group, -1);
        // The check can be asked for its text without saving. The save below must refuse with the
        // same words, so a window can show the reason beforehand.
        QCOMPARE(manualEntryRefusal(app().IBDatabase1, e), text);
        // Written out as try and catch because the text of the error is compared, not just its
        // type.
        try {
            saveManualEntry(app().IBDatabase1, k, e);
            QFAIL("saved without a service");
        } catch (const fb::Error &err) {
            QCOMPARE(err.message(), text);
        }
        // A refused save must leave the entry marked as new. With a key set, the next attempt
        // would be taken for an edit of a document that was never stored.
        QCOMPARE(e.npp, -1);
        QCOMPARE(f.count(documents), 0);
        QCOMPARE(f.count(companions), 0);

        // The card says the same and writes nothing either.
        ManualEntryEditor *ed = card(k);
        showNewCard(ed, a);
        ed->groupKey->setValue(group);
        ed->sumEdit->setText(QStringLiteral("5"));
        {
            // The script collects the messages the card would show. Comparing the complete list
            // also proves that there was exactly one. Its block ends before the card is closed.
            msg::Script script;
            QVERIFY(!ed->save());
            QCOMPARE(script.texts(), QStringList{text});
        }
        QCOMPARE(f.count(documents), 0);
        QCOMPARE(f.count(companions), 0);
        closeCard(ed);
    }

    void deleteTakesTheCompanionWithTheDocument_data() { savedTwiceKeepsOneCompanionOfTheGroupsService_data(); }
    void deleteTakesTheCompanionWithTheDocument()
    {
        QFETCH(int, kind);
        const auto k = ManualKind(kind);
        const int a = f.account();
        // Both entries belong to one account, and groups 10 and 20 both lead to the heating
        // service. A delete that went by account or service instead of the document's key would
        // take the kept companion too.
        ManualEntry keep = entry(a, "1.00", f.groupA);
        ManualEntry gone = entry(a, "2.00", f.groupB);
        saveManualEntry(app().IBDatabase1, k, keep);
        saveManualEntry(app().IBDatabase1, k, gone);
        deleteManualEntry(app().IBDatabase1, k, gone.npp);
        QVERIFY(!readManualEntry(app().IBDatabase1, k, gone.npp));
        QVERIFY(f.rows(companionSql(k), {gone.npp}).isEmpty());
        QCOMPARE(f.rows(companionSql(k), {keep.npp}).size(), 1);
        // Saving the deleted document again writes no companion of nothing.
        QVERIFY_THROWS_EXCEPTION(fb::Error, saveManualEntry(app().IBDatabase1, k, gone));
        // The refused save must not leave a companion behind that points to a document no longer
        // there.
        QVERIFY(f.rows(companionSql(k), {gone.npp}).isEmpty());
    }

    // A failure between the document and its companion leaves neither the
    // new document nor a companion; an edit keeps its old document and
    // companion.
    void failureBetweenDocumentAndCompanionLeavesNeither_data() { savedTwiceKeepsOneCompanionOfTheGroupsService_data(); }
    void failureBetweenDocumentAndCompanionLeavesNeither()
    {
        QFETCH(int, kind);
        const auto k = ManualKind(kind);
        const QString table = manualTable(k);
        const int a = f.account();
        // The save and the delete call this between their two writes. It throws std::runtime_error
        // and not fb::Error, so the checks below can't mistake a database error for the planned
        // failure.
        auto fail = [] { throw std::runtime_error("injected"); };

        ManualEntry fresh = entry(a, "9.99", f.groupA);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, saveManualEntry(app().IBDatabase1, k, fresh, fail));
        // The key must not reach the caller's entry before both rows are stored, otherwise the
        // entry would point to a document that was rolled back.
        QCOMPARE(fresh.npp, -1);
        QCOMPARE(f.count(QStringLiteral("select count(*) from %1").arg(table).toUtf8().constData()), 0);
        // Both companion tables are added up, so the check holds for either kind and would also
        // notice a row in the wrong table.
        QCOMPARE(f.count("select count(*) from T_NACHFULLPER") + f.count("select count(*) from T_SALDO_IN"), 0);

        ManualEntry old = entry(a, "3.00", f.groupA);
        saveManualEntry(app().IBDatabase1, k, old);
        const QStringList before = f.rows(companionSql(k), {old.npp});
        // The change is made on a copy. The document must read back as 3.00 afterwards, not 4.00,
        // and its companion must equal the text noted before.
        ManualEntry changed = old;
        changed.sum = dec("4.00");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, saveManualEntry(app().IBDatabase1, k, changed, fail));
        QCOMPARE(readManualEntry(app().IBDatabase1, k, old.npp)->sum, dec("3.00"));
        QCOMPARE(f.rows(companionSql(k), {old.npp}), before);

        // The delete has the same guarantee: stopped half way, it keeps both the document and its
        // companion.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, deleteManualEntry(app().IBDatabase1, k, old.npp, fail));
        QVERIFY(readManualEntry(app().IBDatabase1, k, old.npp));
        QCOMPARE(f.rows(companionSql(k), {old.npp}), before);
    }

    void shareListStartsByTheContract()
    {
        // The argument decides how the list begins: 4 and 9 give the entry with key 0, while 1
        // gives the entry with key -1. Only the second account gets a share of its own, one third.
        const int owned = f.account(4);
        const int rented = f.account(1);
        const int s = f.share(rented, QStringLiteral("Иванова"), 1, 3);
        QList<ManualShareChoice> c = manualShareChoices(app().IBDatabase1, owned);
        QCOMPARE(c.size(), 1);
        QCOMPARE(c[0].key, 0);
        QCOMPARE(c[0].label, QStringLiteral("доля не выбрана"));
        QCOMPARE(manualShareChoices(app().IBDatabase1, f.account(9)).first().key, 0);
        c = manualShareChoices(app().IBDatabase1, rented);
        // The leading entry stays even when the account has a share, so real shares start at index
        // 1.
        QCOMPARE(c.size(), 2);
        QCOMPARE(c[0].key, -1);
        QCOMPARE(c[0].label, QStringLiteral("нет долей в л.с."));
        QCOMPARE(c[1].key, s);
        QCOMPARE(c[1].label, QStringLiteral("владелец Иванова Анна Петровна, доля1/3 доля"));
        QCOMPARE(shareIndex(c, s), 1);
        // A key that is not in the list falls back to the first entry, so a combo box always has a
        // valid index to show.
        QCOMPARE(shareIndex(c, 12345), 0);
    }

    // The card: "доля не выбрана" stores share 0 in the document and its
    // companion; a sum that is no number is refused.
    void cardSavesTheChosenShareAndRefusesANonNumber()
    {
        const int a = f.account(4);
        ManualEntryEditor *ed = card(ManualKind::Recalculation);
        showNewCard(ed, a);
        QCOMPARE(ed->shareCombo->itemText(0), QStringLiteral("доля не выбрана"));
        QCOMPARE(ed->shareCombo->currentIndex(), 0);
        QCOMPARE(ed->documentKey->value(), -1);
        // With a valid group chosen, the sum is the one thing left for the card to refuse.
        ed->groupKey->setValue(f.groupB);
        ed->sumEdit->setText(QStringLiteral("двенадцать"));
        {
            msg::Script script;
            QVERIFY(!ed->save());
            QCOMPARE(script.texts(), QStringList{QStringLiteral("В поле \"Сумма\" допускаются только цифры и десятичный разделитель (запятая или точка)")});
        }
        QCOMPARE(f.count("select count(*) from T_NACHPERRUK"), 0);
        // The decimal comma typed by the user must arrive in the database as 7.25.
        ed->sumEdit->setText(QStringLiteral("7,25"));
        ed->basisEdit->setText(QStringLiteral("акт"));
        QVERIFY(ed->save());
        // After the save the card shows the key of the new row, which ties it to the companion
        // checked below.
        const int key = ed->keyEdit->value();
        QVERIFY(key > 0);
        // Group 20 comes from f.groupB, share 0 from the untouched combo box, and -1 says that no
        // document is attached.
        QCOMPARE(f.rows("select NACHPERRUK_NOMLS_ID, NACHPERRUK_SUMMA, NACHPERRUK_USLUGS_ID, NACHPERRUK_OSNOV, "
                        "NACHPERRUK_DOLI_ID, NACHPERRUK_DOC_ID from T_NACHPERRUK"),
                 QStringList{QString::number(a) + "|7.25|20|акт|0|-1"});
        QCOMPARE(f.rows("select NACHFULLPER_DOLI_ID, NACHFULLPER_SUMMA, NACHFULLPER_USLUG_ID from T_NACHFULLPER "
                        "where NACHFULLPER_NACHPERRUK_ID = ?",
                        {key}),
                 QStringList{"0|7.25|" + QString::number(f.heat)});
        // Saved again from the card: still one companion.
        ed->sumEdit->setText(QStringLiteral("8"));
        // The card must remember that its row is now stored. If it still counted as new, this save
        // would make a second document and both counts below would be 2.
        QVERIFY(ed->save());
        QCOMPARE(f.count("select count(*) from T_NACHFULLPER"), 1);
        QCOMPARE(f.count("select count(*) from T_NACHPERRUK"), 1);
    }

    void anEditedRowShowsItsShareAndKeepsItsDocument()
    {
        const int a = f.account(1);
        const int s = f.share(a, QStringLiteral("Петрова"), 1, 2);
        ManualEntry e = entry(a, "3.00", f.groupA, s);
        // 77 differs from the default -1, so the copy shows whether the card carries the document
        // key along although it was not typed in.
        e.document = 77;
        saveManualEntry(app().IBDatabase1, ManualKind::Recalculation, e);
        ManualEntryEditor *ed = card(ManualKind::Recalculation);
        // The key of an existing row with EditMode false opens a copy: the fields come from that
        // row, but the save creates a new one.
        ed->EditNpp = e.npp;
        ed->EditMode = false; // a copy
        ed->CallerCaption = QStringLiteral("Ручной перерасчет");
        ed->ParentKey = a;
        ed->show();
        QVERIFY(QTest::qWaitForWindowExposed(ed));
        // Index 0 is the leading entry of the share list, so the only share of this account stands
        // at 1.
        QCOMPARE(ed->shareCombo->currentIndex(), 1);
        QCOMPARE(ed->groupName->text(), QStringLiteral("группа 10"));
        QVERIFY(ed->save());
        // A new key proves that the original was not overwritten.
        QVERIFY(ed->keyEdit->value() != e.npp);
        QCOMPARE(f.rows("select NACHPERRUK_DOLI_ID, NACHPERRUK_DOC_ID from T_NACHPERRUK where NACHPERRUK_NPP = ?",
                        {ed->keyEdit->value()}),
                 QStringList{QString::number(s) + "|77"});
    }

    void archiveRefusesSaveAndDelete()
    {
        const int a = f.account();
        ManualEntry e = entry(a, "1.00", f.groupA);
        // Stored before the archive mode is switched on, so that there is a row whose deletion can
        // be refused.
        saveManualEntry(app().IBDatabase1, ManualKind::OpeningBalance, e);
        app().ArchiveMode = true;
        ManualEntryEditor *ed = card(ManualKind::OpeningBalance);
        showNewCard(ed, a);
        ed->sumEdit->setText(QStringLiteral("5"));
        msg::Script script;
        QVERIFY(!ed->save());
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
        closeCard(ed);
        auto *list = windows::instanceAs<ManualEntryList>(QStringLiteral("A_T_SALDOPERRUK"));
        // The list becomes a child of this local widget. It has to be taken off again before the
        // test ends, because a QWidget deletes its children when it is destroyed.
        QWidget panel;
        list->dock(&panel, a);
        // Drops the message of the refused save, so the next comparison sees the answer to the
        // delete alone.
        script.clear();
        list->deleteRow();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
        QCOMPARE(f.count("select count(*) from T_SALDOPERRUK"), 1);
        QCOMPARE(f.count("select count(*) from T_SALDO_IN"), 1);
        // The administrator mode lifts the refusal.
        app().AdminSetupMode = true;
        script.clear();
        // Once the refusal is lifted, the delete asks for confirmation, and the answer has to be
        // ready before the call.
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(f.count("select count(*) from T_SALDOPERRUK"), 0);
        QCOMPARE(f.count("select count(*) from T_SALDO_IN"), 0);
        list->hide();
        list->setParent(nullptr);
        // Both modes live in the application object shared by the tests, so they would otherwise
        // carry over into the next one.
        app().AdminSetupMode = false;
        app().ArchiveMode = false;
    }

    void balanceListFiltersByServiceGroup()
    {
        const int a = f.account();
        const int other = f.account();
        // Three entries belong to the account shown and one of 9.00 to another. It uses the water
        // group too, so a filter that forgot the account would show in the row count and in the
        // total.
        for (const auto &[acc, group, sum] : {std::tuple{a, f.groupA, "1.00"}, std::tuple{a, f.groupW, "2.00"},
                                              std::tuple{a, f.groupW, "3.50"}, std::tuple{other, f.groupW, "9.00"}}) {
            ManualEntry e = entry(acc, sum, group);
            saveManualEntry(app().IBDatabase1, ManualKind::OpeningBalance, e);
        }
        auto *list = windows::instanceAs<ManualEntryList>(QStringLiteral("A_T_SALDOPERRUK"));
        QWidget panel;
        panel.show();
        list->dock(&panel, a);
        QVERIFY(list->serviceFilter);
        QCOMPARE(list->serviceFilter->itemText(0), QStringLiteral("расчеты по всем услугам"));
        QCOMPARE(list->rowCount(), 3);
        // 1.00 + 2.00 + 3.50 = 6.50, written with a comma for the user.
        QCOMPARE(list->footerSum->text(), QStringLiteral("Итого: 6,50"));
        const int water = list->serviceFilter->findText(QStringLiteral("группа 30"));
        // findText gives -1 for a text that is not there, and 0 is the entry for all services, so
        // a real group must be above 0.
        QVERIFY(water > 0);
        list->chooseServiceFilter(water);
        QCOMPARE(list->rowCount(), 2);
        // Only the two water entries remain, 2.00 + 3.50 = 5.50: the footer follows the filter and
        // not the whole account.
        QCOMPARE(list->footerSum->text(), QStringLiteral("Итого: 5,50"));
        list->chooseServiceFilter(0);
        QCOMPARE(list->rowCount(), 3);
        list->hide();
        // Takes the list off the local panel before the panel is destroyed, so the registered
        // window is not deleted with it.
        list->setParent(nullptr);
    }
};

// Provides the main function with the application object that the windows need. The moc file is
// included after it because the test class is declared in this source file.
QTEST_MAIN(TestManualRecalc)
#include "tst_manualrecalc.moc"
