// The calculated benefits and the benefit payments of an account: silent
// commands outside the administrator's mode, the benefit a new row is written
// for (from its opener, never the row shown last), the filters of the
// calculated benefits, the account editor's two buttons, the payments' total
// and rounding, and the server procedures that keep a person's benefit with
// its spreads.
#include "benefitsfixture.h"

#include "accounts/accounteditor.h"
#include "accounts/accountlist.h"
#include "accounts/accountrecord.h"
#include "accounts/accountstore.h"
#include "accounts/editorpages.h"
#include "benefits/calculatedbenefits.h"
#include "benefits/dockedlists.h"
#include "benefits/registry.h"
#include "refbooks/bookregistry.h"
#include "shell/windowregistry.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

using namespace benefitstest;
using refbooks::BookEditor;
using refbooks::BookList;
using testsupport::scalar;

namespace {

// Searches the whole widget tree under w by object name and type. The result is null when either
// differs, and the callers here use it at once, so a renamed input stops the run instead of
// failing a check.
template <typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

// Looks the list up by its registered name. The checks compare this pointer with the docked
// widget, so they rely on the registry handing back the same window on each call.
benefits::CalculatedBenefitsList *calcList()
{
    return windows::instanceAs<benefits::CalculatedBenefitsList>(QStringLiteral("A_T_LGPOTERIFULL"));
}

} // namespace

// Each test gets its own database, panel and seed rows from init(), while the windows come from a
// registry shared by all tests. A test therefore has to dock a list and set the modes it needs
// itself, and must not count on what an earlier one left in a window.
class TestCalculatedBenefits : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    // Parent for lists docked outside the account editor. It is declared after m_db, so even
    // implicit destruction takes the panel down while the database still exists.
    std::unique_ptr<QWidget> m_panel;
    // Keys generated by the inserts in init(), new for each test. Expected values are built from
    // them or compared as differences, never written as fixed numbers.
    int m_account = 0, m_other = 0, m_share = 0, m_benefit = 0, m_lgotu = 0, m_resident = 0;

    // Inserts one calculated benefit and returns its key. Zero for lgotu or share stands for
    // "none", yet the kind of benefit is m_benefit in either case. The last two columns get 1 and
    // 2 so that a later save that clears them can be seen. The sum must parse, since the result is
    // dereferenced unchecked.
    int row(int account, int lgotu, int centre, int share, const char *sum)
    {
        return insertKey(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_LGOTU_ID, "
                                        "LGPOTERIFULL_LG_ID, LGPOTERIFULL_USLUGS_ID, LGPOTERIFULL_DOLI_ID, LGPOTERIFULL_SUMMA, "
                                        "LGPOTERIFULL_NASKOLKONACH_M, LGPOTERIFULL_SUMMA_M) values (?, ?, ?, ?, ?, ?, 1, 2) "
                                        "returning LGPOTERIFULL_NPP"),
                         {account, lgotu, m_benefit, centre, share, *Decimal::parse(QString::fromLatin1(sum))});
    }

private slots:
    // Runs once, before the first init(), because the tests find their lists and editors by
    // registered name.
    void initTestCase()
    {
        refbooks::registerBooks();
        accounts::registerWindows();
        benefits::registerWindows();
    }
    // The database has to exist before the first insert, and the inserts follow their references:
    // account, then resident, then the share and the person's benefit that point to both.
    void init()
    {
        m_db = std::make_unique<Databases>();
        m_panel = makePanel();
        m_account = insertKey(QStringLiteral("insert into T_LS (LS_NOMLS) values ('100') returning LS_NPP"));
        m_other = insertKey(QStringLiteral("insert into T_LS (LS_NOMLS) values ('200') returning LS_NPP"));
        m_resident = insertKey(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO) "
                                              "values (?, 'Иванов', 'Петр', 'Сергеевич') returning GILEC_NPP"),
                               {m_account});
        // The only share in the data. It supplies the single entry in the editor's share box and
        // the last entry of the list's share filter.
        m_share = insertKey(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_NOMER) values (?, ?, 3) "
                                           "returning DOLI_NPP"),
                            {m_account, m_resident});
        m_benefit = insertKey(QStringLiteral("insert into S_LG (LG_NAZVLG) values ('Ветеран') returning LG_NPP"));
        m_lgotu = insertKey(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID) values (?, ?, ?) "
                                           "returning LGOTU_NPP"),
                            {m_account, m_resident, m_benefit});
        // These keys are fixed, not generated, so tests can pass 10 for heating and 20 for water
        // directly.
        testsupport::run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME) values (10, 'Отопление')"));
        testsupport::run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME) values (20, 'Вода')"));
    }
    // Order matters: pending steps go first, then windows are hidden, then the panel is destroyed,
    // and the database goes last so that nothing docked outlives the data it reads. The benefit
    // windows are registered again once the panel is gone, ready for the next test.
    void cleanup()
    {
        dropPendingSteps();
        for (const QString &n : windows::registeredNames())
            if (QWidget *w = windows::isWindow(n) ? windows::instance(n) : nullptr)
                w->hide();
        m_panel.reset();
        benefits::registerWindows();
        m_db.reset();
    }

    void commandsDoNothingOutsideTheAdministratorsMode()
    {
        row(m_account, m_lgotu, 10, 0, "5.00");
        testsupport::run(QStringLiteral("insert into T_LGOPLAT (LGOPLAT_NOMLS_ID, LGOPLAT_SUMMA) values (?, 3)"), {m_account});
        // Even in an archive, where every other list would refuse aloud.
        Databases::setModes(true, false);
        // Both recorders must exist before the first command, otherwise a message or a modal
        // window opened early would go unnoticed.
        msg::Script script;
        ModalCatcher catcher;
        BookList *calc = benefits::dockAccountCalculations(m_panel.get(), m_account);
        auto *pay = windows::instanceAs<BookList>(QStringLiteral("A_T_LGOPLAT"));
        pay->dock(m_panel.get(), m_account);
        // Each list has one row and it is made current, so edit, copy and delete have a target.
        // Their silence then comes from the mode and not from an empty selection.
        for (BookList *l : {calc, pay}) {
            QCOMPARE(l->rowCount(), 1);
            l->setCurrentRow(0);
            l->newRow();
            l->editRow();
            l->copyRow();
            l->deleteRow();
            // The keys go to the grid itself, which checks the keyboard route separately from the
            // direct calls above.
            for (int key : {Qt::Key_Insert, Qt::Key_Return, Qt::Key_Delete})
                QTest::keyClick(l->grid, Qt::Key(key));
            // Lets the event loop run briefly, so that a window or message opened with a delay
            // still appears before the checks.
            QTest::qWait(20);
        }
        QVERIFY(script.shown().isEmpty());
        QVERIFY(catcher.names.isEmpty());
        QCOMPARE(scalar("select count(*) from T_LGPOTERIFULL"), 1);
        QCOMPARE(scalar("select count(*) from T_LGOPLAT"), 1);
    }

    void newRowIsWrittenForTheOpenersBenefit()
    {
        // Administrator's mode is on, since the commands below would otherwise do nothing.
        Databases::setModes(false, true);
        const int shown = row(m_account, m_lgotu, 10, 0, "5.00");
        auto *ed = windows::instanceAs<benefits::CalculatedBenefitEditor>(QStringLiteral("A_T_LGPOTERIFULL_E"));
        // Reads the newest row, the one with the highest key. Subtracting the account's key gives
        // 0 when the row belongs to that account, so the expected text needs no generated number
        // for it.
        const QString lastKey = QStringLiteral("select first 1 LGPOTERIFULL_LGOTU_ID, LGPOTERIFULL_NOMLS_ID - cast(? as integer) from "
                                               "T_LGPOTERIFULL order by LGPOTERIFULL_NPP desc");
        // From the person's benefit: its key.
        auto *l = calcList();
        l->dockBenefit(m_panel.get(), m_account, m_lgotu);
        // The step is set before newRow(), because it has to act while the editor that newRow()
        // opens is on screen.
        onNextModal([&](QWidget *) {
            QCOMPARE(ed->benefitKey->value(), m_lgotu);
            // The number stays blank for a new row although the account is known; the saved row
            // still carries the account, as the 0 in the second column shows later.
            QVERIFY(ed->accountNumber->text().isEmpty());
            QCOMPARE(ed->share.names->count(), 1);
            QCOMPARE(ed->resident.names->itemText(0), QStringLiteral("%1 Иванов Петр Сергеевич").arg(m_resident));
            // Setting the index in code does not emit activated(), which Qt reserves for a choice
            // by the user, so the signal is sent by hand.
            ed->share.names->setCurrentIndex(0);
            emit ed->share.names->activated(0);
            // A third decimal is refused by the field, not rounded away.
            msg::Script script;
            child<QLineEdit>(ed, "LGPOTERIFULL_SUMMA")->setText(QStringLiteral("12.345"));
            // A refused save reports exactly one message and leaves the editor open, so the same
            // window can be corrected and saved.
            QVERIFY(!ed->save());
            QCOMPARE(script.shown().size(), 1);
            child<QLineEdit>(ed, "LGPOTERIFULL_SUMMA")->setText(QStringLiteral("12,34"));
            QVERIFY(ed->save());
        });
        l->newRow();
        QCOMPARE(dump(lastKey, {m_account}), QStringList{QStringLiteral("%1|0").arg(m_lgotu)});
        // The comma input 12,34 is stored as 12.34. The middle 0 means the chosen share was
        // written, and the last 0 that the resident, offered but not picked, was not.
        QCOMPARE(dump("select first 1 LGPOTERIFULL_SUMMA, LGPOTERIFULL_DOLI_ID - cast(? as integer), LGPOTERIFULL_GILEC_ID from T_LGPOTERIFULL "
                      "order by LGPOTERIFULL_NPP desc",
                      {m_share}),
                 QStringList{QStringLiteral("12.34|0|0")});

        // A row of the benefit shown, then a new one from the account editor:
        // no benefit, whatever the editor showed last.
        for (int r = 0; r < l->rowCount(); ++r)
            if (l->value(r, QStringLiteral("LGPOTERIFULL_NPP")).toInt() == shown)
                l->setCurrentRow(r);
        // When an existing row is edited the benefit comes from the row, and here the account
        // number is filled in.
        onNextModal([&](QWidget *) {
            QCOMPARE(ed->benefitKey->value(), m_lgotu);
            QCOMPARE(ed->accountNumber->text(), QStringLiteral("100"));
            QVERIFY(ed->save());
        });
        l->editRow();
        // What the share rules passed on is gone from a row written by hand.
        QCOMPARE(dump("select LGPOTERIFULL_NASKOLKONACH_M, LGPOTERIFULL_SUMMA_M from T_LGPOTERIFULL where LGPOTERIFULL_NPP = ?",
                      {shown}),
                 QStringList{QStringLiteral("0.0000|0.00")});
        // Docks the same list for the account alone. The editor has just shown m_lgotu, so a key
        // left over from it would turn up in the next new row.
        benefits::dockAccountCalculations(m_panel.get(), m_account);
        onNextModal([&](QWidget *) {
            QCOMPARE(ed->benefitKey->value(), 0);
            QVERIFY(ed->save());
        });
        l->newRow();
        // Benefit 0, and a difference of 0 for the account: the row belongs to the account and to
        // no benefit.
        QCOMPARE(dump(lastKey, {m_account}), QStringList{QStringLiteral("0|0")});
    }

    // The four rows differ in benefit, service, share and account, so each combination of filters
    // gives its own total and a filter that is ignored shows up as a wrong sum.
    void filtersCombineAndFollowTheOpener()
    {
        row(m_account, m_lgotu, 10, 0, "100.10");
        row(m_account, m_lgotu, 20, m_share, "5.00");
        row(m_account, 0, 10, m_share, "30.25");
        row(m_other, m_lgotu, 10, 0, "999.00");
        auto *l = calcList();
        l->dockBenefit(m_panel.get(), m_account, m_lgotu);
        // 100.10 + 5.00 + 999.00. The 30.25 row has no benefit and is left out, while the other
        // account's row counts.
        QCOMPARE(l->total().toString(2), QStringLiteral("1104.10")); // the benefit's rows, whatever the account
        // Docking by account drops the benefit condition: 100.10, 5.00 and 30.25 remain, and
        // 999.00 goes.
        l->dock(m_panel.get(), m_account);
        QCOMPARE(l->rowCount(), 3);
        QCOMPARE(l->shareBox->count(), 4);
        // Two services plus the unfiltered entry at index 0.
        QCOMPARE(l->serviceBox->count(), 3);
        // Index 3 is the seeded share, which leaves 5.00 + 30.25 = 35.25.
        l->shareBox->setCurrentIndex(3);
        emit l->shareBox->activated(3);
        QCOMPARE(l->total().toString(2), QStringLiteral("35.25"));
        // The service is picked by its text, not by a position. Together with the share it leaves
        // only 30.25, as the 5.00 row is for water.
        l->serviceBox->setCurrentIndex(l->serviceBox->findText(QStringLiteral("Отопление")));
        emit l->serviceBox->activated(l->serviceBox->currentIndex());
        QCOMPARE(l->total().toString(2), QStringLiteral("30.25"));
        l->shareBox->setCurrentIndex(1);
        emit l->shareBox->activated(1); // without shares, still heating only
        QCOMPARE(l->total().toString(2), QStringLiteral("100.10"));
        // Docked again: both filters start over.
        l->dockBenefit(m_panel.get(), m_account, m_lgotu);
        QCOMPARE(l->shareBox->currentIndex(), 0);
        QCOMPARE(l->serviceBox->currentIndex(), 0);
        // The share now combines with the benefit: 30.25 has the share but no benefit, so only
        // 5.00 is left.
        l->shareBox->setCurrentIndex(3);
        emit l->shareBox->activated(3);
        QCOMPARE(l->total().toString(2), QStringLiteral("5.00"));
    }

    void benefitPaymentsOfTheAccount()
    {
        Databases::setModes(false, true);
        // S_USLUG and S_USLUGS are separate tables, and the payments below pair them crosswise:
        // Тепло with 20 (Вода), Вода with 10 (Отопление). A name read from the wrong table would
        // therefore show.
        const int water = insertKey(QStringLiteral("insert into S_USLUG (USLUG_NAME) values ('Вода') returning USLUG_NPP"));
        const int heat = insertKey(QStringLiteral("insert into S_USLUG (USLUG_NAME) values ('Тепло') returning USLUG_NPP"));
        const QString pay = QStringLiteral("insert into T_LGOPLAT (LGOPLAT_NOMLS_ID, LGOPLAT_USLUG_ID, LGOPLAT_SUMMA, "
                                           "LGOPLAT_USLUGS_ID) values (?, ?, ?, ?)");
        testsupport::run(pay, {m_account, heat, *Decimal::parse(QStringLiteral("7.50")), 20});
        testsupport::run(pay, {m_account, water, *Decimal::parse(QStringLiteral("2.25")), 10});
        testsupport::run(pay, {m_other, water, *Decimal::parse(QStringLiteral("50.00")), 10});
        auto *l = windows::instanceAs<billing::ComputedRowsList>(QStringLiteral("A_T_LGOPLAT"));
        l->dock(m_panel.get(), m_account);
        // The payment inserted second is listed first, so row 0 is the 2.25 one. The other
        // account's 50.00 is absent here and from the total, 7.50 + 2.25 = 9,75.
        QCOMPARE(column(l, QStringLiteral("USLUGS_NAME")), (QStringList{"Отопление", "Вода"}));
        QCOMPARE(column(l, QStringLiteral("NOMLS_NAME")), (QStringList{"100", "100"}));
        QCOMPARE(l->footerTotal->text(), QStringLiteral("9,75"));
        auto *ed = windows::instanceAs<BookEditor>(QStringLiteral("A_T_LGOPLAT_E"));
        l->setCurrentRow(0);
        onNextModal([&](QWidget *) {
            QCOMPARE(child<QLineEdit>(ed, "NOMLS_NAME")->text(), QStringLiteral("100"));
            QCOMPARE(child<QLineEdit>(ed, "USLUGS_NAME")->text(), QStringLiteral("Отопление"));
            // A third decimal is refused by the field, not rounded away.
            msg::Script script;
            child<QLineEdit>(ed, "LGOPLAT_SUMMA")->setText(QStringLiteral("2,125"));
            QVERIFY(!ed->save());
            QCOMPARE(script.shown().size(), 1);
            child<QLineEdit>(ed, "LGOPLAT_SUMMA")->setText(QStringLiteral("2,12"));
            QVERIFY(ed->save());
        });
        l->editRow();
        // Row 0 went from 2.25 to 2.12, so the footer becomes 7.50 + 2.12 = 9,62 without docking
        // the list again.
        QCOMPARE(l->footerTotal->text(), QStringLiteral("9,62"));
        msg::Script script;
        // The answer is queued before deleteRow() asks its question.
        script.answer(msg::Button::Yes);
        l->setCurrentRow(1);
        l->deleteRow();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Удалить текущую запись?")});
        QCOMPARE(l->rowCount(), 1);
    }

    void accountEditorButtonsDockTheLists()
    {
        using namespace accounts;
        const int house = insertKey(QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA) values (5) returning ADRES_NPP"));
        Card c = newAccountCard(app().IBDatabase1);
        c["LS_NOMLS"] = QStringLiteral("300");
        c["LS_ADRES_ID"] = house;
        c["LS_KW_CIFRA"] = 1;
        const int account =
            writeAccount(app().IBDatabase1, c, -1, true, ShareStep::None, {10, 2006, QStringLiteral("Ноябрь 2006")});
        // The 8.00 row belongs to another account, so a total of 7.00 proves that the button
        // passes on the account being edited.
        row(account, 0, 10, 0, "7.00");
        row(m_account, 0, 10, 0, "8.00");
        testsupport::run(QStringLiteral("insert into T_LGOPLAT (LGOPLAT_NOMLS_ID, LGOPLAT_SUMMA) values (?, 4)"), {account});
        auto *ed = windows::instanceAs<AccountEditor>(QStringLiteral("A_T_LS_E"));
        // The key, mode and caption are set before show(), so the editor opens on the existing
        // account.
        ed->EditNpp = account;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Выбор лицевого счета");
        ed->show();
        QVERIFY(QTest::qWaitForWindowExposed(ed));
        auto *pages = ed->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        // The page is found by its caption, so the test does not depend on the order of the tabs.
        // If no caption matches, the current page simply stays.
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == QStringLiteral("История расчетов"))
                pages->setCurrentIndex(i);
        auto *host = ed->findChild<DockingHost *>(QStringLiteral("PanelInfo"));
        QVERIFY(host);
        // The button's name is passed as the failure text, since the loop would otherwise not tell
        // which one was disabled.
        for (const char *b : {"sBitBtn15", "sBitBtn16"})
            QVERIFY2(child<QPushButton>(ed, b)->isEnabled(), b);
        QTest::mouseClick(child<QPushButton>(ed, "sBitBtn15"), Qt::LeftButton);
        QCOMPARE(host->front(), calcList());
        QCOMPARE(calcList()->total().toString(2), QStringLiteral("7.00"));
        // Key 0 confirms that the list was opened for the account and not for a person's benefit.
        QCOMPARE(calcList()->benefitKey(), 0);
        QTest::mouseClick(child<QPushButton>(ed, "sBitBtn16"), Qt::LeftButton);
        auto *pay = windows::instanceAs<billing::ComputedRowsList>(QStringLiteral("A_T_LGOPLAT"));
        QCOMPARE(host->front(), pay);
        QCOMPARE(pay->footerTotal->text(), QStringLiteral("4,00"));
        // A person's benefit window took the list meanwhile: the button brings
        // it back for the account.
        calcList()->dockBenefit(m_panel.get(), m_account, m_lgotu);
        QTest::mouseClick(child<QPushButton>(ed, "sBitBtn15"), Qt::LeftButton);
        QCOMPARE(host->front(), calcList());
        // The list is one shared window, so docking it in m_panel took it out of the editor.
        // Checking the parent shows that the click really moved it back.
        QCOMPARE(calcList()->parentWidget(), host);
        QCOMPARE(calcList()->total().toString(2), QStringLiteral("7.00"));
        // Set before close(), so that closing does not stop to ask a question.
        ed->CloseWithoutAsking = true;
        ed->close();
    }

    void serverProceduresKeepTheSpreadsWithTheirBenefit()
    {
        // A second benefit of the same account acts as the control: a procedure that filters by
        // account alone would change its spreads too.
        const int other = insertKey(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_ARHIVE) "
                                                   "values (?, 1, 1) returning LGOTU_NPP"),
                                    {m_account});
        // Both benefits start with equal spreads, resident 1 and archived 1, so any later
        // difference comes from the calls below.
        for (int b : {m_lgotu, other}) {
            testsupport::run(QStringLiteral("insert into T_LGOTUKU (LGOTUKU_NOMLS_ID, LGOTUKU_LGOTU_ID, LGOTUKU_GILEC_ID, "
                                            "LGOTUKU_ARHIVE) values (?, ?, 1, 1)"),
                             {m_account, b});
            testsupport::run(QStringLiteral("insert into T_LGOTUDOLI (LGOTUDOLI_NOMLS_ID, LGOTUDOLI_LGOTU_ID, "
                                            "LGOTUDOLI_GILEC_ID, LGOTUDOLI_ARHIVE) values (?, ?, 1, 1)"),
                             {m_account, b});
        }
        fb::Database &db = app().IBDatabase1;
        // Runs one procedure in its own transaction and commits before returning, so the queries
        // that follow can see its changes. Parameters are set by name, and an empty list is
        // allowed.
        auto call = [&](const char *proc, const QList<QPair<const char *, int>> &params) {
            fb::Transaction tr(&db);
            fb::StoredProc sp(&db, &tr);
            sp.setProcName(QString::fromLatin1(proc));
            for (const auto &[name, value] : params)
                sp.setParam(QString::fromLatin1(name), value);
            sp.execProc();
            tr.commit();
        };
        // The first column is the distance from m_lgotu: 0 marks its own spread, other - m_lgotu
        // the control's. Ordering by key keeps them in insertion order.
        const QString spreads = QStringLiteral(
            "select LGOTUKU_LGOTU_ID - cast(? as integer), LGOTUKU_GILEC_ID, LGOTUKU_ARHIVE from T_LGOTUKU order by LGOTUKU_NPP");
        // 77 is only a marker that differs from the initial 1; no resident with that key is
        // created.
        call("T_LGOTUKU_U_JIL", {{"LGOTUKU_LGOTU_ID", m_lgotu}, {"LGOTUKU_GILEC_ID", 77}});
        call("T_LGOTUDOLI_U_JIL", {{"LGOTUDOLI_LGOTU_ID", m_lgotu}, {"LGOTUDOLI_GILEC_ID", 77}});
        QCOMPARE(dump(spreads, {m_lgotu}), (QStringList{"0|77|1", QStringLiteral("%1|1|1").arg(other - m_lgotu)}));
        QCOMPARE(scalar("select LGOTUDOLI_GILEC_ID from T_LGOTUDOLI where LGOTUDOLI_LGOTU_ID = ?", {m_lgotu}), 77);
        // The benefit is archived while its spreads are taken out of the archive. With opposite
        // values, each check shows that its table was changed by its own procedure.
        call("T_LGOTU_U_ARHIVE", {{"LGOTU_NPP", m_lgotu}, {"LGOTU_ARHIVE", 1}});
        call("T_LGOTUKU_U_ARHIVE_LGOTU", {{"LGOTUKU_LGOTU_ID", m_lgotu}, {"LGOTUKU_ARHIVE", 0}});
        call("T_LGOTUDOLI_U_ARHIVE_LGOTU", {{"LGOTUDOLI_LGOTU_ID", m_lgotu}, {"LGOTUDOLI_ARHIVE", 0}});
        QCOMPARE(scalar("select LGOTU_ARHIVE from T_LGOTU where LGOTU_NPP = ?", {m_lgotu}), 1);
        QCOMPARE(dump(spreads, {m_lgotu}), (QStringList{"0|77|0", QStringLiteral("%1|1|1").arg(other - m_lgotu)}));
        // 0 for m_lgotu's spread plus 1 for the untouched control.
        QCOMPARE(scalar("select sum(LGOTUDOLI_ARHIVE) from T_LGOTUDOLI"), 1);

        // Both spreads belong to m_account, so only the benefit key can decide which one is
        // deleted.
        call("T_LGOTUKU_D_LS", {{"LGOTUKU_NOMLS_ID", m_account}, {"LGOTUKU_LGOTU_ID", m_lgotu}});
        call("T_LGOTUDOLI_D_LS", {{"LGOTUDOLI_NOMLS_ID", m_account}, {"LGOTUDOLI_LGOTU_ID", m_lgotu}});
        QCOMPARE(dump("select LGOTUKU_LGOTU_ID from T_LGOTUKU"), QStringList{QString::number(other)});
        QCOMPARE(dump("select LGOTUDOLI_LGOTU_ID from T_LGOTUDOLI"), QStringList{QString::number(other)});

        // "Сделать данные не архивными": nothing stays archived.
        testsupport::run(QStringLiteral("update T_GILEC set GILEC_ARHIVE = 1"));
        // These procedures take no parameters and cover whole tables. Before them residents, both
        // benefits and the control's remaining spreads are all archived, so each sum starts above
        // zero.
        for (const char *p : {"T_GILEC_U_NOARHIVE", "T_LGOTUDOLI_U_NOARHIVE", "T_LGOTU_U_NOARHIVE", "T_LGOTUKU_U_NOARHIVE"})
            call(p, {});
        // rdb$database is Firebird's one-row system table, used here to return the four sums as
        // one line.
        QCOMPARE(dump("select (select sum(GILEC_ARHIVE) from T_GILEC), (select sum(LGOTU_ARHIVE) from T_LGOTU), "
                      "(select sum(LGOTUKU_ARHIVE) from T_LGOTUKU), (select sum(LGOTUDOLI_ARHIVE) from T_LGOTUDOLI) "
                      "from rdb$database"),
                 QStringList{QStringLiteral("0|0|0|0")});
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestCalculatedBenefits)
#include "tst_calculatedbenefits.moc"
