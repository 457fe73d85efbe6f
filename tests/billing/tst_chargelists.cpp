// The docked lists of an account's computed rows: the full charges with their
// share and service filter bar, the guards of computed data in and outside
// the administrator's mode and an archive, the full charge editor, and the
// rate recalculation lists whose editors change the sum alone.
#include "tst_chargelists_support.h"

#include "accounts/accounteditor.h"
#include "accounts/accountlist.h"
#include "accounts/accountrecord.h"
#include "accounts/accountstore.h"
#include "accounts/editorpages.h"
#include "billing/chargelists.h"
#include "refbooks/bookregistry.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace liststest;
using testsupport::scalar;
using testsupport::text;

namespace {
// The one message expected when a change is refused in an archive. The guards test compares it
// word for word.
const QString kArchive = QStringLiteral("В архивной базе нельзя делать изменения");

// Gives one field of the rows in display order, as text. Keys compared with it must be turned into
// strings first.
QStringList column(refbooks::BookList *l, const QString &field)
{
    QStringList out;
    for (int r = 0; r < l->rowCount(); ++r)
        out << l->value(r, field).toString();
    return out;
}

// The editors name their input fields after the database columns, so a column name finds the
// field. The result is null when there is none.
QLineEdit *lineEdit(QWidget *w, const char *name)
{
    return w->findChild<QLineEdit *>(QString::fromLatin1(name));
}
} // namespace

// The tests write rows straight into the tables, dock a list for one account and drive it as a
// user would, by keys, clicks and combo boxes. Messages are caught by msg::Script and modal
// editors by ModalCatcher, and the outcome is read both from the list and from the table. init()
// and cleanup() give each test new databases and a new panel.
class TestChargeLists : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    // Holds the docked lists and destroys them with itself, so no list pointer may be kept from
    // one test to the next.
    std::unique_ptr<QWidget> m_panel;
    // m_share is the key of the share that belongs to m_account; m_other has none. The key is not
    // the share's number, which the editor shows as 3.
    int m_account = 0, m_other = 0, m_share = 0;

    billing::FullChargesList *fullList()
    {
        return windows::instanceAs<billing::FullChargesList>(QStringLiteral("A_T_NACHFULL"));
    }
    billing::RateRecalcList *rateList(const char *name)
    {
        return windows::instanceAs<billing::RateRecalcList>(QString::fromLatin1(name));
    }
    // Returns the list it was given with its own type, so a test can fetch and dock it in one
    // expression. Rows must be written before this call to be seen.
    template <typename L> L *dock(L *list, int account)
    {
        list->dock(m_panel.get(), account);
        return list;
    }
    // Writes one full charge and returns its key. A share of 0 means the account as a whole. The
    // constants 2 and 3 have no bearing on the sum, which is stored as given.
    int charge(int account, int servicesCode, int share, const char *sum)
    {
        return insertKey(QStringLiteral("insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUGS_ID, NACHFULL_DOLI_ID, "
                                        "NACHFULL_SUMMA, NACHFULL_NASKOLKONACH, NACHFULL_TARIF) values (?, ?, ?, ?, 2, 3) "
                                        "returning NACHFULL_NPP"),
                         {account, servicesCode, share, *Decimal::parse(QString::fromLatin1(sum))});
    }
    // Writes one recalculation row and returns its key. Service 10, rate recalculation 7 and share
    // 0 are the same for each row, so tests tell rows apart by account, kind, period and sum. The
    // period name is made from the numbers: month 1 and year 2006 give "1.2006".
    int recalcRow(const char *table, int account, int kind, int month, int year, const char *sum)
    {
        // Cuts off "T_" to get the prefix of the column names, so one statement fits both
        // recalculation tables.
        const QString p = QString::fromLatin1(table).mid(2);
        return insertKey(QStringLiteral("insert into %1 (%2_NOMLS_ID, %2_TIPPER_ID, %2_MONTH_A, %2_YEAR_A, %2_SUMMA, "
                                        "%2_USLUGS_ID, %2_STAVKIPER_ID, %2_NAMEPERIOD_A, %2_DNEY_A, %2_DATEN_A, %2_GOST, "
                                        "%2_DOLI_ID) values (?, ?, ?, ?, ?, 10, 7, ?, 12, 5, 1, 0) "
                                        "returning %2_NPP")
                             .arg(QString::fromLatin1(table), p),
                         {account, kind, month, year, *Decimal::parse(QString::fromLatin1(sum)),
                          QStringLiteral("%1.%2").arg(month).arg(year)});
    }

private slots:
    // Done once for the whole run. cleanup() repeats the registration of the charge lists alone,
    // since those are the windows lost with the panel.
    void initTestCase()
    {
        refbooks::registerBooks();
        accounts::registerWindows();
        billing::registerChargeLists();
    }
    void init()
    {
        // Must precede the helper calls below, which write the accounts, the share and the
        // services.
        m_db = std::make_unique<Databases>();
        m_panel = shownPanel(600);
        const TwoAccounts accounts = twoAccountsWithShare();
        m_account = accounts.account;
        m_other = accounts.other;
        m_share = accounts.share;
        twoServices();
    }
    void cleanup()
    {
        // A test may have used just one of the three lists, so a missing window is skipped.
        for (const char *n : {"A_T_NACHFULL", "A_T_NACHFULLPERSPR", "A_T_LGPOTERIFULLPERST"})
            if (QWidget *w = windows::instance(QString::fromLatin1(n)))
                w->hide();
        m_panel.reset();
        // The lists were docked into the panel and went with it.
        billing::registerChargeLists();
        // Last, when the lists that read from the databases are gone.
        m_db.reset();
    }

    void filterBarNarrowsByShareAndService()
    {
        // Two services, each charged once to the whole account and once to the share, so every
        // filter choice below has rows to keep and rows to drop. The 999.00 of the other account
        // would show up in the total at once.
        const int wholeHeat = charge(m_account, 10, 0, "100.10");
        const int wholeWater = charge(m_account, 20, 0, "50.00");
        const int shareHeat = charge(m_account, 10, m_share, "30.25");
        const int shareWater = charge(m_account, 20, m_share, "5.00");
        charge(m_other, 10, 0, "999.00");
        auto *l = dock(fullList(), m_account);
        QCOMPARE(l->rowCount(), 4);
        // 100.10 + 50.00 + 30.25 + 5.00 = 185.35, compared as an exact decimal. The footer shows
        // the same sum with a comma.
        QCOMPARE(l->total(), *Decimal::parse(QStringLiteral("185.35")));
        QCOMPARE(l->footerTotal->text(), QStringLiteral("185,35"));

        QStringList shares;
        for (int i = 0; i < l->shareBox->count(); ++i)
            shares << l->shareBox->itemText(i);
        // Three fixed entries come first, then one for each share of the account. The tests choose
        // by these positions: 1 is without shares, 2 is shares only, 3 is the share itself.
        QCOMPARE(shares, (QStringList{QStringLiteral("расчеты по всему л.с."), QStringLiteral("расчеты по л.с. без долей"),
                                      QStringLiteral("расчеты по л.с. только долей"),
                                      QStringLiteral("доля № %1 ,вл. Иванов П. С.").arg(m_share)}));
        // shareCodes runs parallel to shareBox: the same index gives the key that belongs to the
        // text shown.
        QCOMPARE(l->shareCodes->itemText(3), QString::number(m_share));
        QCOMPARE(l->serviceBox->count(), 3);
        QCOMPARE(l->serviceBox->itemText(0), QStringLiteral("расчеты по всем услугам"));
        QCOMPARE(l->serviceBox->itemText(1), QStringLiteral("Вода")); // by name
        // Sorting by name puts code 20 ahead of code 10, so the codes have to be sorted along with
        // the names.
        QCOMPARE(l->serviceCodes->itemText(1), QStringLiteral("20"));

        // Reads the list anew at each call, so it gives the rows left by the latest filter choice.
        // The keys are sorted because this test does not check the order.
        auto keys = [l] {
            QList<int> out;
            for (int r = 0; r < l->rowCount(); ++r)
                out << int(l->value(r, QStringLiteral("NACHFULL_NPP")).toInt());
            std::sort(out.begin(), out.end());
            return out;
        };
        chooseItem(l->shareBox, 2); // shares only
        QCOMPARE(keys(), (QList<int>{shareHeat, shareWater}));
        chooseItem(l->shareBox, 1); // without shares
        QCOMPARE(keys(), (QList<int>{wholeHeat, wholeWater}));
        chooseItem(l->shareBox, 3); // the share, then one service
        // Index 2 is "Отопление", which the code box confirms as 10. Together with the share this
        // leaves one row of four, 30.25.
        chooseItem(l->serviceBox, 2);
        QCOMPARE(l->serviceCodes->currentText(), QStringLiteral("10"));
        QCOMPARE(keys(), (QList<int>{shareHeat}));
        QCOMPARE(l->footerTotal->text(), QStringLiteral("30,25"));
        chooseItem(l->serviceBox, 0); // all services again: the share stays
        // Were the share lost when the service is lifted, the two rows of the whole account would
        // come back here.
        QCOMPARE(keys(), (QList<int>{shareHeat, shareWater}));

        // A new docking starts at the whole account and every service.
        dock(l, m_account);
        // Filters do not survive a docking, even for the same account; otherwise the next account
        // could open with rows hidden.
        QCOMPARE(l->shareBox->currentIndex(), 0);
        QCOMPARE(l->serviceBox->currentIndex(), 0);
        QCOMPARE(l->rowCount(), 4);
    }

    // With no share to list, the box has its three fixed entries. Shares only then matches
    // nothing, and the footer must say "0,00" rather than stay blank or keep the 1.00.
    void accountWithoutSharesShowsNothingForSharesOnly()
    {
        charge(m_other, 10, 0, "1.00");
        auto *l = dock(fullList(), m_other);
        QCOMPARE(l->shareBox->count(), 3);
        QCOMPARE(l->rowCount(), 1);
        chooseItem(l->shareBox, 2);
        QCOMPARE(l->rowCount(), 0);
        QCOMPARE(l->footerTotal->text(), QStringLiteral("0,00"));
    }

    // Which command in which mode opens the editor, deletes, or says what.
    void guardsOfTheFullChargesList_data()
    {
        // For the delete command "opens" means that the row is really deleted, as no editor is
        // involved.
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("archive");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("archiveMessage");
        // Four commands in four modes make 16 cases. Outside the administrator's mode nothing
        // happens in any of them; in that mode the archive makes no difference.
        for (const char *c : {"new", "edit", "copy", "delete"}) {
            // Editing is the exception in an archive: it is ignored without a word, while new,
            // copy and delete give the archive message.
            const bool edit = QByteArray(c) == "edit";
            QTest::newRow(QByteArray(c) + " plain") << c << false << false << false << false;
            QTest::newRow(QByteArray(c) + " archive") << c << true << false << false << !edit;
            QTest::newRow(QByteArray(c) + " admin") << c << false << true << true << false;
            QTest::newRow(QByteArray(c) + " admin archive") << c << true << true << true << false;
        }
    }
    void guardsOfTheFullChargesList()
    {
        QFETCH(QString, command);
        QFETCH(bool, archive);
        QFETCH(bool, admin);
        QFETCH(bool, opens);
        QFETCH(bool, archiveMessage);
        // Written before docking, so that the list has a current row for edit, copy and delete to
        // act on.
        const int row = charge(m_account, 10, 0, "10.00");
        auto *l = dock(fullList(), m_account);
        app().ArchiveMode = archive;
        setAdmin(admin);
        msg::Script script;
        // The answer for the delete question. The other commands do not ask it.
        script.answer(msg::Button::Yes);
        {
            ModalCatcher catcher;
            if (command == QLatin1String("new"))
                QTest::keyClick(l->grid, Qt::Key_Insert);
            else if (command == QLatin1String("edit"))
                QTest::keyClick(l->grid, Qt::Key_Return);
            else if (command == QLatin1String("copy"))
                l->copyAction->trigger();
            else
                QTest::keyClick(l->grid, Qt::Key_Delete);
            // A delete must open no editor even where it is allowed; its effect is checked by the
            // row count, which drops to 0 in that case alone.
            const bool deleting = command == QLatin1String("delete");
            QCOMPARE(catcher.names, opens && !deleting ? QStringList{QStringLiteral("A_T_NACHFULL_E")} : QStringList());
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_NACHFULL where NACHFULL_NPP = ?"), {row}),
                     qint64(deleting && opens ? 0 : 1));
        }
        QStringList texts = script.texts();
        // The delete question is expected in the allowed cases and is taken out, so that what
        // remains is the archive message or nothing.
        texts.removeAll(QStringLiteral("Удалить текущую запись?"));
        QCOMPARE(texts, archiveMessage ? QStringList{kArchive} : QStringList());
        // The first message exists just in these cases, so its caption may not be read in the
        // others.
        if (archiveMessage)
            QCOMPARE(script.shown().first().caption, QStringLiteral("Внимание"));
    }

    void newChargeWithoutChoicesBelongsToTheDockedAccount()
    {
        auto *l = dock(fullList(), m_account);
        setAdmin(true);
        msg::Script script;
        {
            // The checks sit in the lambda because the key press below returns after the modal
            // editor has closed.
            ModalCatcher catcher([](QWidget *w) {
                auto *ed = qobject_cast<billing::FullChargeEditor *>(w);
                QVERIFY(ed);
                QVERIFY(ed->windowTitle().endsWith(QStringLiteral(" (новый)")));
                // The box offers the share but none is chosen here, and the stored row must then
                // have share 0.
                QCOMPARE(ed->shareBox->count(), 1); // the account's one share
                // Typed with a comma and one decimal; it has to arrive in the table as 12.50.
                lineEdit(ed, "NACHFULL_SUMMA")->setText(QStringLiteral("12,5"));
                QTest::mouseClick(ed->okButton, Qt::LeftButton);
            });
            QTest::keyClick(l->grid, Qt::Key_Insert);
        }
        QVERIFY(script.shown().isEmpty());
        QCOMPARE(l->rowCount(), 1);
        // Joined into one text, which would be null if any column were null. The comparison
        // therefore also proves that each of these columns got a value.
        const QString row = text(QStringLiteral(
            "select NACHFULL_NOMLS_ID||'|'||NACHFULL_USLUG_ID||'|'||NACHFULL_ZACHTONACH_ID||'|'||NACHFULL_VIDNACH_ID||'|'||"
            "NACHFULL_USLUGS_ID||'|'||NACHFULL_DOLI_ID||'|'||NACHFULL_SUMMA||'|'||NACHFULL_TARIF||'|'||NACHFULL_SUMMA_M "
            "from T_NACHFULL"));
        // References that were not chosen are stored as -1, the share as 0, and the amounts not
        // entered as zeros. The account comes from the docking.
        QCOMPARE(row, QStringLiteral("%1|-1|-1|-1|-1|0|12.50|0.0000|0.00").arg(m_account));
    }

    void editedChargeTakesTheShareAndDropsWhatWasMoved()
    {
        const int row = charge(m_account, 10, 0, "40.00");
        // charge() does not write this column, so it is set here; saving the editor must bring it
        // back to 0.
        testsupport::run(QStringLiteral("update T_NACHFULL set NACHFULL_SUMMA_M = 15 where NACHFULL_NPP = ?"), {row});
        auto *l = dock(fullList(), m_account);
        setAdmin(true);
        msg::Script script;
        {
            ModalCatcher catcher([](QWidget *w) {
                auto *ed = qobject_cast<billing::FullChargeEditor *>(w);
                QVERIFY(ed);
                QCOMPARE(lineEdit(ed, "NOMLS_NAME")->text(), QStringLiteral("100"));
                QCOMPARE(lineEdit(ed, "USLUGS_NAME")->text(), QStringLiteral("Отопление"));
                // The charge has share 0, which matches no entry, so the box opens with nothing
                // selected.
                QCOMPARE(ed->shareBox->currentIndex(), -1);
                chooseItem(ed->shareBox, 0);
                // The box shows the share's number, but the row must get its key, which the query
                // at the end compares with m_share.
                QCOMPARE(ed->shareBox->currentText(), QStringLiteral("3")); // the share's number
                // Not a number: refused, nothing written.
                lineEdit(ed, "NACHFULL_SUMMA")->setText(QStringLiteral("сорок"));
                // A refused save leaves the editor open, so the next lines can correct the sum and
                // save again. This one uses a point where another test types a comma; both are
                // accepted.
                QVERIFY(!ed->save());
                lineEdit(ed, "NACHFULL_SUMMA")->setText(QStringLiteral("41.20"));
                QVERIFY(ed->save());
            });
            QTest::keyClick(l->grid, Qt::Key_Return);
        }
        // Exactly one message: it comes from the refused save, and the successful one adds none.
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В поле \"Сумма\" допускаются только цифры и десятичный разделитель (запятая или точка)")});
        QCOMPARE(text(QStringLiteral("select NACHFULL_DOLI_ID||'|'||NACHFULL_SUMMA||'|'||NACHFULL_SUMMA_M||'|'||"
                                     "NACHFULL_USLUGS_ID from T_NACHFULL where NACHFULL_NPP = ?"),
                      {row}),
                 QStringLiteral("%1|41.20|0.00|10").arg(m_share));
        // Still one row, so the edit changed the charge in place.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_NACHFULL")), qint64(1));
    }

    void rateListShowsKindTwoOfTheAccountByMonthThenYear()
    {
        // Written out of order on purpose. By month and then year the list must give January 2006,
        // January 2007, February 2006; by year first, February 2006 would come second.
        const int jan2007 = recalcRow("T_NACHFULLPER", m_account, 2, 1, 2007, "3.00");
        const int feb2006 = recalcRow("T_NACHFULLPER", m_account, 2, 2, 2006, "-2.00");
        const int jan2006 = recalcRow("T_NACHFULLPER", m_account, 2, 1, 2006, "1.00");
        recalcRow("T_NACHFULLPER", m_account, 1, 1, 2006, "50.00"); // by certificate
        recalcRow("T_NACHFULLPER", m_account, 3, 1, 2006, "60.00"); // by hand
        // This row and the two before it must stay out: two have another kind, one another
        // account. Their large sums would spoil the total, which is 3.00 - 2.00 + 1.00 = 2.00.
        recalcRow("T_NACHFULLPER", m_other, 2, 1, 2006, "70.00");
        auto *l = dock(rateList("A_T_NACHFULLPERSPR"), m_account);
        QCOMPARE(l->windowTitle(), QStringLiteral("Перерасчет начислений"));
        QCOMPARE(column(l, QStringLiteral("NACHFULLPER_NPP")),
                 (QStringList{QString::number(jan2006), QString::number(jan2007), QString::number(feb2006)}));
        QCOMPARE(l->total(), *Decimal::parse(QStringLiteral("2.00")));
        // The entry for all services and the single service of these rows, code 10.
        QCOMPARE(l->serviceBox->count(), 2);
        // The column holds 1 and is shown as a word.
        QCOMPARE(l->value(0, QStringLiteral("DANET_GOST")).toString(), QStringLiteral("да"));

        recalcRow("T_LGPOTERIFULLPER", m_account, 2, 1, 2006, "4.00");
        recalcRow("T_LGPOTERIFULLPER", m_account, 1, 1, 2006, "8.00");
        auto *b = dock(rateList("A_T_LGPOTERIFULLPERST"), m_account);
        QCOMPARE(b->windowTitle(), QStringLiteral("Перерасчет льгот"));
        // This list has no share filter, so the pointer is null and must be tested before any use.
        QVERIFY(!b->shareBox);
        QCOMPARE(b->rowCount(), 1);
    }

    void copyWritesTheWholeRowWithTheNewSum()
    {
        // The sum is negative, which shows that the sign survives into the editor and that the
        // source row is left as it was.
        const int source = recalcRow("T_NACHFULLPER", m_account, 2, 3, 2007, "-7.10");
        auto *l = dock(rateList("A_T_NACHFULLPERSPR"), m_account);
        msg::Script script;
        // Outside the administrator's mode nothing opens, nothing is written.
        {
            // Copy, edit and delete are all tried before the mode is switched on. A delete that
            // worked here would leave no source for the rest of the test.
            ModalCatcher catcher;
            l->copyAction->trigger();
            QTest::keyClick(l->grid, Qt::Key_Return);
            QTest::keyClick(l->grid, Qt::Key_Delete);
            QCOMPARE(catcher.names, QStringList());
        }
        setAdmin(true);
        {
            // "новый" makes no row of the sum alone.
            ModalCatcher catcher;
            // A new row would have a sum but no account, period or service, so the command opens
            // nothing even for the administrator.
            QTest::keyClick(l->grid, Qt::Key_Insert);
            QCOMPARE(catcher.names, QStringList());
        }
        {
            ModalCatcher catcher([](QWidget *w) {
                auto *ed = qobject_cast<refbooks::BookEditor *>(w);
                QVERIFY(ed);
                QVERIFY(ed->windowTitle().endsWith(QStringLiteral(" (новый)")));
                // The copy starts from the source's sum, shown with a comma; it is replaced by one
                // typed with a point.
                QCOMPARE(lineEdit(ed, "NACHFULLPER_SUMMA")->text(), QStringLiteral("-7,10"));
                lineEdit(ed, "NACHFULLPER_SUMMA")->setText(QStringLiteral("12.34"));
                QTest::mouseClick(ed->okButton, Qt::LeftButton);
            });
            l->copyAction->trigger();
            QCOMPARE(catcher.names, QStringList{QStringLiteral("A_T_NACHFULLPERSPR_E")});
        }
        QVERIFY(script.shown().isEmpty());
        QCOMPARE(l->rowCount(), 2);
        // The new row has the highest key. If the copy had failed, this would be the source's key
        // and the next check would stop the test.
        const int copy = int(scalar(QStringLiteral("select max(NACHFULLPER_NPP) from T_NACHFULLPER")));
        QVERIFY(copy != source);
        // After saving, the list stands on the copy and not on the row it was made from.
        QCOMPARE(l->currentKey(), copy);
        const QString columns = QStringLiteral(
            "NACHFULLPER_NOMLS_ID||'|'||NACHFULLPER_TIPPER_ID||'|'||NACHFULLPER_STAVKIPER_ID||'|'||NACHFULLPER_MONTH_A||'|'||"
            "NACHFULLPER_YEAR_A||'|'||NACHFULLPER_USLUGS_ID||'|'||NACHFULLPER_NAMEPERIOD_A||'|'||NACHFULLPER_DNEY_A||'|'||"
            "NACHFULLPER_DATEN_A||'|'||NACHFULLPER_GOST||'|'||NACHFULLPER_SHET||'|'||NACHFULLPER_SPRAVKI_ID");
        // The sum is selected as a second column and differs between the two rows. The comparison
        // below concerns the joined first column.
        const QString sql = QStringLiteral("select %1, NACHFULLPER_SUMMA from T_NACHFULLPER where NACHFULLPER_NPP = ?").arg(columns);
        QCOMPARE(text(sql, {copy}), text(sql, {source}));
        QCOMPARE(text(QStringLiteral("select NACHFULLPER_SUMMA from T_NACHFULLPER where NACHFULLPER_NPP = ?"), {copy}),
                 QStringLiteral("12.34"));
        QCOMPARE(text(QStringLiteral("select NACHFULLPER_SUMMA from T_NACHFULLPER where NACHFULLPER_NPP = ?"), {source}),
                 QStringLiteral("-7.10"));

        // An edit changes the sum of its row alone; a delete asks first.
        l->setCurrentRow(0);
        // Source and copy share month and year, so either may be in the first row. The key is
        // taken from the list instead of being assumed.
        const int first = l->currentKey();
        {
            ModalCatcher catcher([](QWidget *w) {
                auto *ed = qobject_cast<refbooks::BookEditor *>(w);
                lineEdit(ed, "NACHFULLPER_SUMMA")->setText(QStringLiteral("0.99"));
                QTest::mouseClick(ed->okButton, Qt::LeftButton);
            });
            QTest::keyClick(l->grid, Qt::Key_Return);
        }
        QCOMPARE(text(QStringLiteral("select NACHFULLPER_SUMMA from T_NACHFULLPER where NACHFULLPER_NPP = ?"), {first}),
                 QStringLiteral("0.99"));
        // The edit must not add a row: source and copy are still the two.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_NACHFULLPER")), qint64(2));
        script.answer(msg::Button::Yes);
        QTest::keyClick(l->grid, Qt::Key_Delete);
        // The question is the single message so far, so the copy and the edit before it raised
        // none.
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Удалить текущую запись?")});
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_NACHFULLPER where NACHFULLPER_NPP = ?"), {first}), qint64(0));
        QCOMPARE(l->rowCount(), 1);
    }

    void archiveDoesNotStopTheAdministratorInRateLists()
    {
        // One row is enough: it must outlive the first delete and be gone after the second.
        recalcRow("T_LGPOTERIFULLPER", m_account, 2, 1, 2006, "4.00");
        auto *b = dock(rateList("A_T_LGPOTERIFULLPERST"), m_account);
        app().ArchiveMode = true;
        msg::Script script;
        {
            ModalCatcher catcher;
            l_delete(b);
            QCOMPARE(catcher.names, QStringList());
        }
        QVERIFY(script.shown().isEmpty()); // outside the mode: not even the archive message
        // The mode overrides the archive: the same key press now asks, gets the prepared Yes and
        // deletes the row.
        setAdmin(true);
        script.answer(msg::Button::Yes);
        l_delete(b);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_LGPOTERIFULLPER")), qint64(0));
    }


    // The account editor's buttons find the lists under their names and
    // hand them the open account.
    void accountEditorDocksTheLists()
    {
        using namespace accounts;
        const int house = insertKey(QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA) values (5) returning ADRES_NPP"));
        Card c = newAccountCard(app().IBDatabase1);
        c["LS_NOMLS"] = QStringLiteral("300");
        c["LS_ADRES_ID"] = house;
        c["LS_KW_CIFRA"] = 1;
        // Month 10 belongs to "Ноябрь 2006", as the months of this period are counted from 0.
        const int account = writeAccount(app().IBDatabase1, c, -1, true, ShareStep::None, {10, 2006, QStringLiteral("Ноябрь 2006")});
        charge(account, 10, 0, "7.00");
        // A charge of another account, so that a list docked without the right account would show
        // a wrong count or row.
        charge(m_account, 10, 0, "8.00");
        recalcRow("T_NACHFULLPER", account, 2, 1, 2006, "1.00");
        auto *ed = windows::instanceAs<AccountEditor>(QStringLiteral("A_T_LS_E"));
        ed->EditNpp = account;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Выбор лицевого счета");
        ed->show();
        QVERIFY(QTest::qWaitForWindowExposed(ed));
        auto *pages = ed->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        // The page is found by its title, so the test does not depend on the order of the tabs.
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == QStringLiteral("История расчетов"))
                pages->setCurrentIndex(i);
        // The buttons put their lists into this host; front() tells which one is on top.
        auto *host = ed->findChild<DockingHost *>(QStringLiteral("PanelInfo"));
        QVERIFY(host);
        // Checked before the clicks, because a click on a disabled button does nothing and the
        // failure would then appear further down.
        for (const char *b : {"sBitBtn14", "sBitBtn22", "sBitBtn23"})
            QVERIFY2(ed->findChild<QPushButton *>(QString::fromLatin1(b))->isEnabled(), b);
        QTest::mouseClick(ed->findChild<QPushButton *>(QStringLiteral("sBitBtn14")), Qt::LeftButton);
        // The registry returns the very list the button docked, so comparing the pointers shows
        // that the button opened this window and not another.
        QCOMPARE(host->front(), fullList());
        QCOMPARE(fullList()->rowCount(), 1);
        QCOMPARE(fullList()->value(0, QStringLiteral("NACHFULL_NOMLS_ID")).toInt(), qint64(account));
        QTest::mouseClick(ed->findChild<QPushButton *>(QStringLiteral("sBitBtn22")), Qt::LeftButton);
        QCOMPARE(host->front(), rateList("A_T_NACHFULLPERSPR"));
        // The account has one recalculation row of kind 2, and the list in front must now show
        // that one.
        QCOMPARE(rateList("A_T_NACHFULLPERSPR")->rowCount(), 1);
        // Without this the close could wait for an answer nobody gives. The editor is not among
        // the windows cleanup() hides.
        ed->CloseWithoutAsking = true;
        ed->close();
    }

private:
    // Kept out of the private slots, because Qt Test runs the functions there as tests.
    void l_delete(refbooks::BookList *l) { QTest::keyClick(l->grid, Qt::Key_Delete); }
};

// Provides main() for this test alone. The class is declared in a .cpp file, so its moc output has
// to be included after it.
QTEST_MAIN(TestChargeLists)
#include "tst_chargelists.moc"
