// The per-service subsidy rows and benefit balances of an account as the
// account editor's history page docks them: the silence of every command
// outside the administrator's mode, new and edited rows with what they keep
// of the entries that wrote them, the charges editor's dates, and the share
// and service filters of the benefit balances.
#include "../billing/tst_chargelists_support.h"

#include "accounts/editorpages.h"
#include "billing/servicerows.h"
#include "platform/formwidgets.h"
#include "refbooks/bookregistry.h"
#include "shell/windowregistry.h"
#include "subsidies/servicerowlists.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

using namespace liststest;
using testsupport::scalar;
using testsupport::text;

namespace {

// The tests derive the other names from these: without "A_" the name is the table, and without
// "T_" the prefix of its columns. So A_T_SUBSID_NACH shows T_SUBSID_NACH, whose key is
// SUBSID_NACH_NPP.
const char *const kLists[] = {"A_T_SUBSID_NACH",    "A_T_SUBSIDPER",  "A_T_SUBSID_OPLAT", "A_T_SUBSID_SALDO_IN",
                              "A_T_SUBSID_SALDO_OUT", "A_T_LG_SALDO_IN", "A_T_LG_SALDO_OUT"};

// The editors name their fields after the columns. A name that is not found gives null, and the
// callers use the result unchecked, so a renamed column ends the test run here.
QLineEdit *lineEdit(QWidget *w, const QString &name)
{
    return w->findChild<QLineEdit *>(name);
}

// Sorted, so that a test can name the expected rows in the order it inserted them, whatever order
// the list shows.
QList<int> keys(refbooks::BookList *l)
{
    QList<int> out;
    for (int r = 0; r < l->rowCount(); ++r)
        out << int(l->value(r, l->description().keyColumn()).toInt());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Every test starts from a new database with two accounts, a share and two services. Rows are
// written straight into the tables by row(), shown by docked(), and edited through the modal
// editor, inside which the ModalCatcher callbacks do their checks.
class TestServiceRowLists : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    // The parent the lists are docked on; it must outlive their use in a test.
    std::unique_ptr<QWidget> m_panel;
    int m_account = 0, m_other = 0, m_share = 0;

    // The list comes from the window registry under its name, not from the test, so the test does
    // not delete it.
    billing::ServiceRowsList *list(const QString &name)
    {
        return windows::instanceAs<billing::ServiceRowsList>(name);
    }
    // Docking loads the rows of the account, so rows inserted afterwards are not seen until a
    // refresh.
    billing::ServiceRowsList *docked(const QString &name, int account)
    {
        auto *l = list(name);
        l->dock(m_panel.get(), account);
        return l;
    }
    // A row of a per-service table with its account, centre code and sum.
    int row(const QString &table, int account, int centreCode, const char *sum, const QString &moreColumns = {},
            const QList<fb::Value> &moreValues = {})
    {
        // T_SUBSID_NACH gives SUBSID_NACH, the prefix of all columns named here.
        const QString p = table.mid(2);
        // The first three columns match the account, centre code and sum in the value list below.
        // Further names are separated by commas without blanks, and moreValues must have one value
        // for each of them, in the same order.
        QStringList cols{p + QStringLiteral("_NOMLS_ID"), p + QStringLiteral("_USLUGS_ID"), p + QStringLiteral("_SUMMA")};
        if (!moreColumns.isEmpty())
            cols += moreColumns.split(QLatin1Char(','));
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << QStringLiteral("?");
        // Returns the key the database gave the row. The sum is parsed without a check, so it has
        // to be a valid number.
        return insertKey(QStringLiteral("insert into %1 (%2) values (%3) returning %4_NPP")
                             .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')), p),
                         QList<fb::Value>{account, centreCode, *Decimal::parse(QString::fromLatin1(sum))} + moreValues);
    }

private slots:
    void initTestCase()
    {
        refbooks::registerBooks();
        subsidies::registerServiceRowLists();
    }
    void init()
    {
        m_db = std::make_unique<Databases>();
        // The panel is shown, since the tests send it keys and clicks and ask for the focus, which
        // hidden widgets do not get.
        m_panel = shownPanel(600);
        const TwoAccounts accounts = twoAccountsWithShare();
        m_account = accounts.account;
        m_other = accounts.other;
        m_share = accounts.share;
        // Centre codes 10 and 20 are the heating and the water; the tests use code 30 as one
        // without a service.
        twoServices();
    }
    void cleanup()
    {
        // Goes back through init in reverse: the lists that were made are hidden, the panel goes,
        // the lists are registered anew for the next test, and the database goes last.
        for (const char *n : kLists)
            if (QWidget *w = windows::instance(QString::fromLatin1(n)))
                w->hide();
        m_panel.reset();
        subsidies::registerServiceRowLists();
        m_db.reset();
    }

    // Outside the administrator's mode no command of any list opens, writes
    // or says anything; the refresh, the register and the footer work.
    void commandsAreSilentOutsideAdministratorMode()
    {
        for (const char *n : kLists) {
            const QString name = QString::fromLatin1(n);
            const QString table = name.mid(2);
            // 12.30 and 0.70 make the 13,00 of the footer. The 500.00 of the other account would
            // show at once if the list let it in.
            const int key = row(table, m_account, 10, "12.30");
            row(table, m_account, 20, "0.70");
            row(table, m_other, 10, "500.00");
            auto *l = docked(name, m_account);
            QCOMPARE(l->rowCount(), 2);
            QCOMPARE(l->footerTotal->text(), QStringLiteral("13,00"));
            // The waiting Yes keeps an unexpected question from blocking the run, and would let a
            // delete go through, so that the row count below catches it.
            msg::Script script;
            script.answer(msg::Button::Yes);
            {
                ModalCatcher catcher;
                QTest::keyClick(l->grid, Qt::Key_Insert);
                QTest::keyClick(l->grid, Qt::Key_Return);
                QTest::keyClick(l->grid, Qt::Key_Delete);
                // The same commands once more without the keys, since they can also be reached
                // from a menu or button.
                l->newAction->trigger();
                l->editAction->trigger();
                l->copyAction->trigger();
                l->deleteAction->trigger();
                // An item view takes mouse events on its viewport, so the click is sent there, at
                // the middle of the first cell.
                QTest::mouseDClick(l->grid->viewport(), Qt::LeftButton, {},
                                   l->grid->visualRect(l->grid->model()->index(0, 0)).center());
                // The list's name goes into the failure message, as one loop covers all seven.
                QVERIFY2(catcher.names.isEmpty(), n);
            }
            QVERIFY2(script.shown().isEmpty(), n);
            // Three rows, the other account's included, and the first sum as inserted: nothing was
            // added, deleted or changed.
            QCOMPARE(scalar(QStringLiteral("select count(*) from %1").arg(table)), qint64(3));
            QCOMPARE(text(QStringLiteral("select %1_SUMMA from %2 where %1_NPP = ?").arg(table.mid(2), table), {key}),
                     QStringLiteral("12.30"));
            // Written behind the list's back, so only the refresh button can bring it in: 13,00
            // and 1,00 make 14,00.
            row(table, m_account, 20, "1.00");
            QTest::mouseClick(l->refreshButton, Qt::LeftButton);
            QCOMPARE(l->rowCount(), 3);
            QCOMPARE(l->footerTotal->text(), QStringLiteral("14,00"));
            auto reg = l->prepareRegister();
            QVERIFY(reg);
            // A docked list is not opened to pick a row from, so it offers no choice command.
            QVERIFY(!l->chooseAction->isVisible());
        }
    }

    // Each history button docks its list on the account's rows, ordered by
    // service.
    void historyButtonsDockTheirLists()
    {
        accounts::DockingPage page(QStringLiteral("Panel10"), QStringLiteral("PanelInfo"),
                                   accounts::historyPageDockings());
        page.setAccount(m_account, 0);
        // Each caption is paired with the window its button must dock, so two buttons with their
        // lists swapped would be found.
        const QList<QPair<const char *, const char *>> buttons{
            {"Субсидии: Входящее сальдо", "A_T_SUBSID_SALDO_IN"}, {"Субсидии: Начисление", "A_T_SUBSID_NACH"},
            {"Субсидии: Перерасчет", "A_T_SUBSIDPER"},            {"Субсидии: Оплачено", "A_T_SUBSID_OPLAT"},
            {"Субсидии: Исходящее сальдо", "A_T_SUBSID_SALDO_OUT"}, {"Льготы: входящее сальдо", "A_T_LG_SALDO_IN"},
            {"Льготы: исходящее сальдо", "A_T_LG_SALDO_OUT"}};
        for (const auto &b : buttons) {
            const QString window = QString::fromLatin1(b.second);
            const QString table = window.mid(2);
            // Code 20 is inserted before code 10, and its name sorts first as well, so finding
            // heating on top below proves the order is neither that of entry nor of names.
            row(table, m_account, 20, "2.00", table.mid(2) + QStringLiteral("_USLUG_ID"), {7});
            row(table, m_account, 10, "1.00", table.mid(2) + QStringLiteral("_USLUG_ID"), {3});
            row(table, m_other, 10, "9.00");
            // The button is looked up by its caption; if no docking has that caption, d stays null
            // and the failure names the caption.
            const accounts::DockingDescription *d = nullptr;
            for (const auto &x : accounts::historyPageDockings())
                if (x.caption == QString::fromUtf8(b.first))
                    d = &x;
            QVERIFY2(d, b.first);
            QVERIFY2(page.button(d->button)->isEnabled(), b.first);
            QTest::mouseClick(page.button(d->button), Qt::LeftButton);
            // The front widget of the host is the one just docked. Lists of the earlier buttons
            // may still be behind it, so the object name is checked too.
            auto *l = qobject_cast<billing::ServiceRowsList *>(page.host()->front());
            QVERIFY2(l, b.first);
            QCOMPARE(l->objectName(), window);
            QCOMPARE(l->rowCount(), 2);
            QCOMPARE(l->value(0, QStringLiteral("USLUGS_NAME")).toString(), QStringLiteral("Отопление"));
            QCOMPARE(l->value(0, QStringLiteral("NOMLS_NAME")).toString(), QStringLiteral("100"));
        }
        // The page is a local of this test, so its lists are closed before it goes.
        page.host()->closeAll();
    }

    // A new charge row: the account, header 0, service keys -1, sum 0, no
    // dates; the first save shows its key, the second updates the same row.
    void newChargeRowBelongsToTheAccountAndNoEntry()
    {
        auto *l = docked(QStringLiteral("A_T_SUBSID_NACH"), m_account);
        setAdmin(true);
        msg::Script script;
        int firstKey = 0;
        {
            // The callback runs while the editor is open, that is, inside the key click below.
            // firstKey is therefore set by the time the click returns.
            ModalCatcher catcher([&](QWidget *w) {
                auto *ed = qobject_cast<billing::ServiceRowEditor *>(w);
                QVERIFY(ed);
                QCOMPARE(ed->windowTitle(), QStringLiteral("Начисленная субсидия (новый)"));
                // The number stays blank on a new row, although the saved row does get the
                // account, as the query below shows.
                QCOMPARE(ed->accountNumber->text(), QString());
                QVERIFY(ed->save());
                // The key is known only after the insert. From then on the editor is in its edit
                // state, which the title shows.
                firstKey = ed->keyEdit->value();
                QVERIFY(firstKey > 0);
                QVERIFY(ed->windowTitle().endsWith(QStringLiteral(" (изменить)")));
                // A sum may be typed with a comma; it is stored as 4.25.
                lineEdit(ed, QStringLiteral("SUBSID_NACH_SUMMA"))->setText(QStringLiteral("4,25"));
                QVERIFY(ed->save());
                QCOMPARE(ed->keyEdit->value(), firstKey);
            });
            QTest::keyClick(l->grid, Qt::Key_Insert);
            // Exactly one window, the editor, which is named after its list with "_E" added.
            QCOMPARE(catcher.names, QStringList{QStringLiteral("A_T_SUBSID_NACH_E")});
        }
        QVERIFY(script.shown().isEmpty());
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SUBSID_NACH")), qint64(1));
        // The fields are joined into one text to compare them at once. A null would make the whole
        // text null, hence the coalesce around the date.
        QCOMPARE(text(QStringLiteral("select SUBSID_NACH_NOMLS_ID||'|'||SUBSID_NACH_SUBSNACHLS_ID||'|'||SUBSID_NACH_USLUG_ID"
                                     "||'|'||SUBSID_NACH_USLUGS_ID||'|'||SUBSID_NACH_SUMMA||'|'||"
                                     "coalesce(SUBSID_NACH_BEGIN, 'none') from T_SUBSID_NACH where SUBSID_NACH_NPP = ?"),
                      {firstKey}),
                 QStringLiteral("%1|0|-1|-1|4.25|none").arg(m_account));
        // The list has picked up the new row by itself; no refresh is called here.
        QCOMPARE(l->rowCount(), 1);
        QCOMPARE(l->footerTotal->text(), QStringLiteral("4,25"));
    }

    // The charges editor's dates: a bad one is told and keeps the focus, a
    // blank one is no date; a copy of an entry's row stays with that entry.
    void chargeDatesAndCopies()
    {
        // Entry 77 with both dates set, so that the copy shows what is taken over and what the
        // editor changes.
        const int source = row(QStringLiteral("T_SUBSID_NACH"), m_account, 10, "8.00",
                               QStringLiteral("SUBSID_NACH_SUBSNACHLS_ID,SUBSID_NACH_BEGIN,SUBSID_NACH_END"),
                               {77, QDate(2008, 2, 1), QDate(2008, 2, 29)});
        auto *l = docked(QStringLiteral("A_T_SUBSID_NACH"), m_account);
        setAdmin(true);
        msg::Script script;
        {
            ModalCatcher catcher([&](QWidget *w) {
                auto *ed = qobject_cast<billing::ServiceRowEditor *>(w);
                QVERIFY(ed);
                // Unlike a new row, a copy opens with the account number and the service name of
                // its source.
                QCOMPARE(ed->accountNumber->text(), QStringLiteral("100"));
                QCOMPARE(lineEdit(ed, QStringLiteral("USLUGS_NAME"))->text(), QStringLiteral("Отопление"));
                auto *begin = ed->findChild<BlankDateEdit *>(QStringLiteral("SUBSID_NACH_BEGIN"));
                auto *end = ed->findChild<BlankDateEdit *>(QStringLiteral("SUBSID_NACH_END"));
                QVERIFY(begin && end);
                QCOMPARE(begin->date(), QDate(2008, 2, 1));
                // A date without its year is neither blank nor complete, so the save is refused
                // and the focus goes to the field at fault.
                begin->setText(QStringLiteral("05.03."));
                QVERIFY(!ed->save());
                QCOMPARE(ed->focusWidget(), begin);
                begin->setDate(QDate(2008, 3, 5));
                // Clearing is different from a half-typed date: it is accepted and stored as null.
                end->clearDate();
                lineEdit(ed, QStringLiteral("SUBSID_NACH_SUMMA"))->setText(QStringLiteral("9.10"));
                QVERIFY(ed->save());
            });
            l->copyAction->trigger();
        }
        // One message for two saves: the second, with a whole date and a blank one, said nothing.
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Вы неверно указали дату в поле \"Дата начала\": \"05.03.\"")});
        // The copy was inserted last and so has the highest key. If nothing had been inserted,
        // this would be the source, which the next check rules out.
        const int copy = int(scalar(QStringLiteral("select max(SUBSID_NACH_NPP) from T_SUBSID_NACH")));
        QVERIFY(copy != source);
        // Entry 77 and service 10 come from the source; the dates and the sum 9.10 are those typed
        // into the editor.
        QCOMPARE(text(QStringLiteral("select SUBSID_NACH_SUBSNACHLS_ID||'|'||SUBSID_NACH_BEGIN||'|'||"
                                     "coalesce(SUBSID_NACH_END, 'none')||'|'||SUBSID_NACH_SUMMA||'|'||SUBSID_NACH_USLUGS_ID "
                                     "from T_SUBSID_NACH where SUBSID_NACH_NPP = ?"),
                      {copy}),
                 QStringLiteral("77|2008-03-05|none|9.10|10"));
        QCOMPARE(text(QStringLiteral("select SUBSID_NACH_SUMMA from T_SUBSID_NACH where SUBSID_NACH_NPP = ?"), {source}),
                 QStringLiteral("8.00"));
    }

    // A recalculation entry's row edited here stays the entry's with its
    // dates, so the entry's delete still takes it; a payment row added by
    // hand stores the account and no entry.
    void editedRowsKeepTheirEntry()
    {
        // Entry 55 and the begin date are not touched in the editor, so an edit that wrote
        // defaults over them would show below.
        const int recalc = row(QStringLiteral("T_SUBSIDPER"), m_account, 10, "3.00",
                               QStringLiteral("SUBSIDPER_SUBSIDPERLS_ID,SUBSIDPER_BEGIN"), {55, QDate(2008, 1, 10)});
        auto *l = docked(QStringLiteral("A_T_SUBSIDPER"), m_account);
        setAdmin(true);
        {
            ModalCatcher catcher([](QWidget *w) {
                auto *ed = qobject_cast<billing::ServiceRowEditor *>(w);
                QVERIFY(ed);
                // A recalculation may be negative.
                lineEdit(ed, QStringLiteral("SUBSIDPER_SUMMA"))->setText(QStringLiteral("-3.50"));
                QVERIFY(ed->save());
            });
            QTest::keyClick(l->grid, Qt::Key_Return);
        }
        QCOMPARE(text(QStringLiteral("select SUBSIDPER_SUBSIDPERLS_ID||'|'||SUBSIDPER_BEGIN||'|'||SUBSIDPER_SUMMA "
                                     "from T_SUBSIDPER where SUBSIDPER_NPP = ?"),
                      {recalc}),
                 QStringLiteral("55|2008-01-10|-3.50"));
        // The procedure deletes by entry key. Had the edit set the key to 0, the row would be left
        // behind and the count would be 1.
        testsupport::run(QStringLiteral("execute procedure T_SUBSIDPER_D_SUBSIDPERLS_ID 55"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SUBSIDPER")), qint64(0));

        // A copy made here is no entry's and has no dates.
        const int again = row(QStringLiteral("T_SUBSIDPER"), m_account, 10, "1.00",
                              QStringLiteral("SUBSIDPER_SUBSIDPERLS_ID,SUBSIDPER_BEGIN"), {56, QDate(2008, 1, 10)});
        // The list was docked before this row was inserted, so without the refresh there would be
        // nothing to copy.
        l->refresh();
        {
            // Saved twice: the second save is an update of the new row.
            ModalCatcher catcher([](QWidget *w) {
                auto *ed = qobject_cast<refbooks::BookEditor *>(w);
                QVERIFY(ed->save());
                QVERIFY(ed->save());
            });
            l->copyAction->trigger();
        }
        // The table was empty before the source row, so leaving out its key leaves just the copy.
        // It has entry 0 and no date, while a copied charge keeps its entry; and a second insert
        // by the second save would be a second row here.
        QCOMPARE(text(QStringLiteral("select SUBSIDPER_SUBSIDPERLS_ID||'|'||coalesce(SUBSIDPER_BEGIN, 'none') "
                                     "from T_SUBSIDPER where SUBSIDPER_NPP <> ?"),
                      {again}),
                 QStringLiteral("0|none"));

        // The payments table is still empty, so the row saved here is the only one and the queries
        // below need no key.
        auto *payments = docked(QStringLiteral("A_T_SUBSID_OPLAT"), m_account);
        {
            ModalCatcher catcher([](QWidget *w) {
                auto *ed = qobject_cast<billing::ServiceRowEditor *>(w);
                // A whole number is enough: "15" is stored as 15.00.
                lineEdit(ed, QStringLiteral("SUBSID_OPLAT_SUMMA"))->setText(QStringLiteral("15"));
                QVERIFY(ed->save());
            });
            QTest::keyClick(payments->grid, Qt::Key_Insert);
        }
        QCOMPARE(text(QStringLiteral("select SUBSID_OPLAT_NOMLS_ID||'|'||SUBSID_OPLAT_SUBSOPLATLS_ID||'|'||"
                                     "SUBSID_OPLAT_SUMMA from T_SUBSID_OPLAT")),
                 QStringLiteral("%1|0|15.00").arg(m_account));
        QCOMPARE(payments->rowCount(), 1);

        // A sum that is no number is refused.
        msg::Script script;
        {
            ModalCatcher catcher([](QWidget *w) {
                auto *ed = qobject_cast<billing::ServiceRowEditor *>(w);
                lineEdit(ed, QStringLiteral("SUBSID_OPLAT_SUMMA"))->setText(QStringLiteral("пятнадцать"));
                QVERIFY(!ed->save());
            });
            // Return opens the payment just added. The refused save must leave its 15.00 as it
            // was.
            QTest::keyClick(payments->grid, Qt::Key_Return);
        }
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В поле \"Сумма\" допускаются только цифры и десятичный разделитель (запятая или точка)")});
        QCOMPARE(text(QStringLiteral("select SUBSID_OPLAT_SUMMA from T_SUBSID_OPLAT")), QStringLiteral("15.00"));
    }

    // The benefit balances filter by share and by service together, the
    // footer follows; a carried row keeps its share when edited, a new row
    // is the whole account's.
    void benefitBalancesFilterAndKeepShares()
    {
        const QString more = QStringLiteral("LG_SALDO_IN_DOLI_ID");
        // The sums double from row to row, so each footer total can come from one set of rows
        // only: 3,00 is 1 and 2, 15,00 is all four. The closing balance of 16.00 would make it
        // 31,00 if it got in.
        const int whole = row(QStringLiteral("T_LG_SALDO_IN"), m_account, 10, "1.00", more, {-1});
        // Share 0 counts as the whole account just as -1 does; both keys are expected under the
        // second item of the share box.
        const int none = row(QStringLiteral("T_LG_SALDO_IN"), m_account, 20, "2.00", more, {0});
        const int shareHeat = row(QStringLiteral("T_LG_SALDO_IN"), m_account, 10, "4.00", more, {m_share});
        const int shareWater = row(QStringLiteral("T_LG_SALDO_IN"), m_account, 20, "8.00", more, {m_share});
        row(QStringLiteral("T_LG_SALDO_OUT"), m_account, 30, "16.00");
        auto *l = docked(QStringLiteral("A_T_LG_SALDO_IN"), m_account);
        QCOMPARE(l->footerTotal->text(), QStringLiteral("15,00"));
        QCOMPARE(l->shareBox->count(), 4);
        // The services of the account's own opening rows only.
        QCOMPARE(l->serviceBox->count(), 3);
        // Item 0 stands for all shares and item 1 for the account as a whole, which gives the rows
        // with -1 and 0.
        chooseItem(l->shareBox, 1);
        QCOMPARE(keys(l), (QList<int>{whole, none}));
        QCOMPARE(l->footerTotal->text(), QStringLiteral("3,00"));
        chooseItem(l->shareBox, 2);
        QCOMPARE(keys(l), (QList<int>{shareHeat, shareWater}));
        chooseItem(l->serviceBox, 2); // "Отопление", after "Вода"
        QCOMPARE(keys(l), (QList<int>{shareHeat}));
        QCOMPARE(l->footerTotal->text(), QStringLiteral("4,00"));
        // Lifting the share filter leaves the service filter in force: the two heating rows
        // remain, one of the account and one of the share.
        chooseItem(l->shareBox, 0);
        QCOMPARE(keys(l), (QList<int>{whole, shareHeat}));
        // A new showing starts unfiltered.
        l->dock(m_panel.get(), m_account);
        QCOMPARE(l->rowCount(), 4);
        QCOMPARE(l->shareBox->currentIndex(), 0);

        setAdmin(true);
        // Both filters together leave one row, which becomes the current one, so Return below
        // edits the share's row and no other.
        chooseItem(l->shareBox, 2);
        chooseItem(l->serviceBox, 2);
        QCOMPARE(l->currentKey(), shareHeat);
        {
            ModalCatcher catcher([](QWidget *w) {
                auto *ed = qobject_cast<billing::ServiceRowEditor *>(w);
                QVERIFY(ed);
                QCOMPARE(ed->windowTitle(), QStringLiteral("Входящее сальдо по льготам (изменить)"));
                lineEdit(ed, QStringLiteral("LG_SALDO_IN_SUMMA"))->setText(QStringLiteral("4.40"));
                QVERIFY(ed->save());
            });
            QTest::keyClick(l->grid, Qt::Key_Return);
        }
        QCOMPARE(text(QStringLiteral("select LG_SALDO_IN_DOLI_ID||'|'||LG_SALDO_IN_SUMMA from T_LG_SALDO_IN "
                                     "where LG_SALDO_IN_NPP = ?"),
                      {shareHeat}),
                 QStringLiteral("%1|4.40").arg(m_share));
        {
            // The filters still stand on the share and on heating. The new row must not take the
            // share from them: it is stored with -1, for the whole account.
            ModalCatcher catcher([](QWidget *w) { QVERIFY(qobject_cast<refbooks::BookEditor *>(w)->save()); });
            QTest::keyClick(l->grid, Qt::Key_Insert);
        }
        // shareWater was the last row put into this table, so only the new row has a higher key.
        QCOMPARE(text(QStringLiteral("select LG_SALDO_IN_NOMLS_ID||'|'||LG_SALDO_IN_DOLI_ID||'|'||LG_SALDO_IN_LS_ID "
                                     "from T_LG_SALDO_IN where LG_SALDO_IN_NPP > ?"),
                      {shareWater}),
                 QStringLiteral("%1|-1|0").arg(m_account));

        // The closing list offers the services of its own rows.
        auto *out = docked(QStringLiteral("A_T_LG_SALDO_OUT"), m_account);
        // One item, the one for all services, is left.
        QCOMPARE(out->serviceBox->count(), 1); // code 30 names no service
        // The row is still listed, so a code without a service does not drop a balance from the
        // list.
        QCOMPARE(out->rowCount(), 1);
    }
};

// Supplies the QApplication and runs the private slots in the order they are declared.
QTEST_MAIN(TestServiceRowLists)
#include "tst_servicerowlists.moc"
