// The recalculation rows of certificates ("A_T_NACHFULLPER",
// "A_T_LGPOTERIFULLPER"): which rows each opener shows (a certificate, an
// account's buttons and pages, a rate recalculation), the share, service and
// period filters with the opener's order last, the days of a row, the copy
// under the administrator's mode and the silence outside it, and the delete
// of one rate recalculation's rows.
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
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace liststest;
using testsupport::scalar;
using testsupport::text;

namespace {

// Reads the key column from the list's own description, so one helper serves both tables. The keys
// come in display order: compare them directly where the order matters, and through sorted() where
// it does not.
QList<int> keys(refbooks::BookList *l)
{
    QList<int> out;
    for (int r = 0; r < l->rowCount(); ++r)
        out << int(l->value(r, l->description().keyColumn()).toInt());
    return out;
}

// Takes the list by value, so the caller's copy keeps its order. Put both sides of a comparison
// through it when the order of the rows is not part of the check.
QList<int> sorted(QList<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

// Each test gets its own databases and panel from init(), writes rows with row(), docks a list
// fetched by its window name and compares the keys shown. The lists outlive a single docking, so a
// key or filter left by one opener can reach the next; several checks rest on that.
class TestCertificateRows : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    // Parent of the docked lists. It has to go before the databases do, see cleanup().
    std::unique_ptr<QWidget> m_panel;
    // Keys of the records init() writes. Both certificates belong to m_account; m_otherCertificate
    // is not a certificate of m_other.
    int m_account = 0, m_other = 0, m_share = 0, m_certificate = 0, m_otherCertificate = 0, m_rate = 0;

    // Looks the list up by name at each call. Do not keep the pointer past a test, since cleanup()
    // destroys the panel the list sits in.
    billing::CertificateRecalcList *list(const char *name)
    {
        return windows::instanceAs<billing::CertificateRecalcList>(QString::fromLatin1(name));
    }
    // Values for one recalculation row. By default it is a type-1 row tied to no certificate and
    // no rate recalculation (-1) and to no share (0). The period text is stored apart from month
    // and year: changing the month alone leaves "Январь 2008" in place.
    struct Row {
        int account = 0, kind = 1, month = 1, year = 2008, certificate = -1, rate = -1, share = 0, service = 10;
        const char *sum = "1.00";
        const char *period = "Январь 2008";
        int firstDay = 0, lastDay = 0;
    };
    // Inserts one row and returns its new key. The values are bound by position, so their order
    // must follow the column list; the last three columns are the constants 10, 31 and 1.
    int row(const char *table, const Row &r)
    {
        // Dropping "T_" gives the column prefix: "T_NACHFULLPER" becomes "NACHFULLPER", and
        // %2_SUMMA becomes NACHFULLPER_SUMMA.
        const QString p = QString::fromLatin1(table).mid(2);
        return insertKey(QStringLiteral("insert into %1 (%2_NOMLS_ID, %2_TIPPER_ID, %2_MONTH_A, %2_YEAR_A, %2_SPRAVKI_ID, "
                                        "%2_STAVKIPER_ID, %2_DOLI_ID, %2_USLUGS_ID, %2_SUMMA, %2_NAMEPERIOD_A, "
                                        "%2_DATEN_A, %2_DATEE_A, %2_DNEY_A, %2_DNEY_M, %2_GOST) "
                                        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 10, 31, 1) returning %2_NPP")
                             .arg(QString::fromLatin1(table), p),
                         {r.account, r.kind, r.month, r.year, r.certificate, r.rate, r.share, r.service,
                          *Decimal::parse(QString::fromLatin1(r.sum)), QString::fromUtf8(r.period), r.firstDay,
                          r.lastDay});
    }

private slots:
    // Runs once, before the first init(). The tests ask for books, lists and the account editor by
    // name, so the names must be registered by then.
    void initTestCase()
    {
        refbooks::registerBooks();
        accounts::registerWindows();
        billing::registerChargeLists();
    }
    void init()
    {
        // The databases come first, because the inserts below go through them.
        m_db = std::make_unique<Databases>();
        m_panel = shownPanel(700);
        const TwoAccounts accounts = twoAccountsWithShare();
        m_account = accounts.account;
        m_other = accounts.other;
        m_share = accounts.share;
        // The date 11 February differs from the rate recalculation's 20 February, so a test can
        // tell from which record a shown date was taken.
        m_certificate = insertKey(QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID, SPRAVKI_DATREG) values "
                                                 "(?, '2008-02-11') returning SPRAVKI_NPP"),
                                  {m_account});
        // A second certificate of the same account: a list opened for the account must show the
        // rows of both, one opened for a certificate the rows of one.
        m_otherCertificate = insertKey(
            QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID) values (?) returning SPRAVKI_NPP"), {m_account});
        m_rate = insertKey(QStringLiteral("insert into T_STAVKIPER (STAVKIPER_DATREG) values ('2008-02-20') "
                                          "returning STAVKIPER_NPP"));
        twoServices();
    }
    void cleanup()
    {
        // The lookup can give null, for instance when a test never used one of the lists, hence
        // the check before hide().
        for (const char *n : {"A_T_NACHFULLPER", "A_T_LGPOTERIFULLPER"})
            if (QWidget *w = windows::instance(QString::fromLatin1(n)))
                w->hide();
        // The order matters: the docked lists die with the panel, then they are registered again
        // for the next test, and the databases they read from go last.
        m_panel.reset();
        billing::registerChargeLists();
        m_db.reset();
    }

    // Each opener sees its own rows: a certificate its rows, the account its
    // type-1 rows (never a rate recalculation's), a rate recalculation its
    // rows with its own registration date.
    void openersShowTheirRows()
    {
        // Four rows follow: two of m_account under different certificates, one of its rate
        // recalculation with type 2, and one of the other account. No opener below may show the
        // last.
        Row a;
        a.account = m_account;
        a.certificate = m_certificate;
        const int mine = row("T_NACHFULLPER", a);
        a.certificate = m_otherCertificate;
        const int otherCertificate = row("T_NACHFULLPER", a);
        Row rate;
        rate.account = m_account;
        rate.kind = 2;
        rate.rate = m_rate;
        const int rateRow = row("T_NACHFULLPER", rate);
        // Copied from a row that carries m_otherCertificate, so both the account and the
        // certificate have to be replaced.
        Row other = a;
        other.account = m_other;
        other.certificate = -1;
        row("T_NACHFULLPER", other);

        auto *l = list("A_T_NACHFULLPER");
        // The keys are account, certificate and rate recalculation, with -1 for one that does not
        // apply.
        l->dockRows(m_panel.get(), m_account, m_certificate, -1);
        QCOMPARE(keys(l), QList<int>{mine});
        QCOMPARE(l->value(0, QStringLiteral("SPRAVKI_DATREG")).toDate(), QDate(2008, 2, 11));

        // The certificate editor's way: the hidden key edits, then the dock.
        l->certificateKey->setValue(m_otherCertificate);
        // This call passes the account alone. The certificate comes from the hidden key, which
        // must therefore be set before docking.
        l->dock(m_panel.get(), m_account);
        QCOMPARE(keys(l), QList<int>{otherCertificate});

        // The account editor's button puts the other keys back to none.
        accounts::DockingPage page(QStringLiteral("Panel10"), QStringLiteral("PanelInfo"),
                                   accounts::historyPageDockings());
        // The page stands here without the account editor around it; it needs the account before
        // its button is used.
        page.setAccount(m_account, 0);
        QPushButton *button = page.button(QStringLiteral("sBitBtn13"));
        QVERIFY(button->isEnabled());
        // The hidden key still holds m_otherCertificate at this point. If the button left it
        // there, the row of the first certificate would be missing below.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(page.host()->front(), l);
        QCOMPARE(sorted(keys(l)), sorted({mine, otherCertificate}));

        // Docks the list in m_panel again, which also takes it out of the local page before that
        // page is destroyed at the end of the test.
        l->dockRows(m_panel.get(), -1, -1, m_rate);
        QCOMPARE(keys(l), QList<int>{rateRow});
        // The field keeps its certificate name, but the date now comes from T_STAVKIPER: 20
        // February, not 11.
        QCOMPARE(l->value(0, QStringLiteral("SPRAVKI_DATREG")).toDate(), QDate(2008, 2, 20));
        // Account -1 and type 1 find no share and no service.
        QCOMPARE(l->shareBox->count(), 3);
        // The entry for all services is the one left, although the row shown has service 10.
        QCOMPARE(l->serviceBox->count(), 1);
    }

    // Share, service and period combine; the opener's order comes last, and
    // the footer follows the rows shown.
    void filtersCombineWithTheOpenersOrder()
    {
        // The lambda below changes this row by reference. Account and certificate stay as set
        // here, the other six fields are overwritten at each call.
        Row r;
        r.account = m_account;
        r.certificate = m_certificate;
        auto add = [&](int month, int year, int share, int service, const char *period, const char *sum) {
            r.month = month;
            r.year = year;
            r.share = share;
            r.service = service;
            r.period = period;
            r.sum = sum;
            return row("T_LGPOTERIFULLPER", r);
        };
        // The sums are the powers of two 1, 2, 4, 8 and 16, so a footer total tells exactly which
        // rows were added up: 31 means all five, 2 means janShareHeat alone.
        const int febShareHeat = add(2, 2008, m_share, 10, "Февраль 2008", "1.00");
        const int janShareHeat = add(1, 2008, m_share, 10, "Январь 2008", "2.00");
        const int janShareWater = add(1, 2008, m_share, 20, "Январь 2008", "4.00");
        const int janWholeHeat = add(1, 2008, 0, 10, "Январь 2008", "8.00");
        const int decShareHeat = add(12, 2007, m_share, 10, "Декабрь 2007", "16.00");

        auto *l = list("A_T_LGPOTERIFULLPER");
        // Month stands before year in this order, so January 2008 comes ahead of December 2007.
        // The filters have to be placed in front of this clause, or the query would not be valid
        // SQL.
        l->dockRows(m_panel.get(), m_account, -1, -1,
                    QStringLiteral(" order by LGPOTERIFULLPER_MONTH_A,LGPOTERIFULLPER_YEAR_A,LGPOTERIFULLPER_USLUG_ID "));
        QCOMPARE(l->rowCount(), 5);
        QCOMPARE(l->footerTotal->text(), QStringLiteral("31,00"));
        // The box is a pointer that is null in a list without a period filter, so it is checked
        // before the loop uses it.
        QVERIFY(l->periodBox);
        QStringList periods;
        for (int i = 0; i < l->periodBox->count(); ++i)
            periods << l->periodBox->itemText(i);
        // Five rows give three periods, each listed once. They are sorted as text, not by date:
        // "Февраль 2008" precedes "Январь 2008".
        QCOMPARE(periods, (QStringList{QStringLiteral("расчеты по всем периодам"), QStringLiteral("Декабрь 2007"),
                                       QStringLiteral("Февраль 2008"), QStringLiteral("Январь 2008")}));
        chooseItem(l->shareBox, 2);                      // shares only
        // Found by its text, because the position of a service depends on the names of the others.
        chooseItem(l->serviceBox, l->serviceBox->findText(QStringLiteral("Отопление")));
        QCOMPARE(keys(l), (QList<int>{janShareHeat, febShareHeat, decShareHeat})); // by month, then year
        chooseItem(l->periodBox, periods.indexOf(QStringLiteral("Январь 2008")));
        QCOMPARE(keys(l), QList<int>{janShareHeat});
        QCOMPARE(l->footerTotal->text(), QStringLiteral("2,00"));
        // Index 0 lifts the service filter while shares only and January stay in force. The two
        // rows left have equal month and year, and row() does not write the third order column, so
        // their order is not checked.
        chooseItem(l->serviceBox, 0);
        QCOMPARE(sorted(keys(l)), sorted({janShareHeat, janShareWater}));
        chooseItem(l->shareBox, 1); // without shares
        QCOMPARE(keys(l), QList<int>{janWholeHeat});
        // Lifting the period changes nothing: janWholeHeat is the single row without a share.
        chooseItem(l->periodBox, 0);
        QCOMPARE(keys(l), QList<int>{janWholeHeat});
        // The charges list has no period box.
        QVERIFY(!list("A_T_NACHFULLPER")->periodBox);
    }

    // A row written with days 10 and 19 shows the numbers; the copy under
    // the administrator's mode is the whole row with the edited sum, and no
    // command does anything outside it.
    void daysAndTheCopy()
    {
        Row r;
        r.account = m_account;
        r.certificate = m_certificate;
        r.firstDay = 10;
        r.lastDay = 19;
        r.sum = "-5.40";
        const int source = row("T_NACHFULLPER", r);
        auto *l = list("A_T_NACHFULLPER");
        l->dockRows(m_panel.get(), m_account, m_certificate, -1);
        // Reads the display texts from the grid's model, since the check is about what the user
        // sees and not about the stored values.
        const auto *model = l->grid->model();
        QStringList shown;
        for (int c = 0; c < model->columnCount(); ++c)
            shown << model->index(0, c).data(Qt::DisplayRole).toString();
        QVERIFY2(shown.contains(QStringLiteral("10")) && shown.contains(QStringLiteral("19")),
                 qPrintable(shown.join(QLatin1Char('|'))));

        // Collects messages while the catcher collects the names of modal windows. Both must stay
        // empty for four commands: new, edit, delete and copy.
        msg::Script script;
        {
            ModalCatcher catcher;
            QTest::keyClick(l->grid, Qt::Key_Insert);
            QTest::keyClick(l->grid, Qt::Key_Return);
            QTest::keyClick(l->grid, Qt::Key_Delete);
            l->copyAction->trigger();
            QVERIFY(catcher.names.isEmpty());
        }
        QVERIFY(script.shown().isEmpty());
        // The Delete key was among the commands, so the row must still be there.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_NACHFULLPER")), qint64(1));

        setAdmin(true);
        {
            // "новый" makes nothing even now: a row is made by a run.
            ModalCatcher catcher;
            QTest::keyClick(l->grid, Qt::Key_Insert);
            QVERIFY(catcher.names.isEmpty());
        }
        {
            // The lambda runs while the editor is open, because trigger() does not return before
            // the modal window is done. A failed QVERIFY inside leaves the lambda alone, not the
            // test.
            ModalCatcher catcher([](QWidget *w) {
                auto *ed = qobject_cast<refbooks::BookEditor *>(w);
                QVERIFY(ed);
                QCOMPARE(ed->pages->tabText(0), QStringLiteral("Полное начисление"));
                w->findChild<QLineEdit *>(QStringLiteral("NACHFULLPER_SUMMA"))->setText(QStringLiteral("7.25"));
                QVERIFY(ed->save());
            });
            l->copyAction->trigger();
            QCOMPARE(catcher.names, QStringList{QStringLiteral("A_T_NACHFULLPER_E")});
        }
        // Joins the columns into one text, so a single comparison covers them. In SQL one null
        // would make the whole text null; row() writes each column listed. The sum is left out
        // because the copy gets a new one.
        const QString columns = QStringLiteral(
            "NACHFULLPER_NOMLS_ID||'|'||NACHFULLPER_TIPPER_ID||'|'||NACHFULLPER_SPRAVKI_ID||'|'||NACHFULLPER_MONTH_A||'|'||"
            "NACHFULLPER_YEAR_A||'|'||NACHFULLPER_DATEN_A||'|'||NACHFULLPER_DATEE_A||'|'||NACHFULLPER_DNEY_A||'|'||"
            "NACHFULLPER_USLUGS_ID||'|'||NACHFULLPER_NAMEPERIOD_A||'|'||NACHFULLPER_GOST");
        // The copy is the newest row and so has the highest key. Had nothing been written, this
        // would be the source itself, which the next line rules out.
        const int copy = int(scalar(QStringLiteral("select max(NACHFULLPER_NPP) from T_NACHFULLPER")));
        QVERIFY(copy != source);
        const QString sql = QStringLiteral("select %1 from T_NACHFULLPER where NACHFULLPER_NPP = ?").arg(columns);
        QCOMPARE(text(sql, {copy}), text(sql, {source}));
        QCOMPARE(text(QStringLiteral("select NACHFULLPER_SUMMA from T_NACHFULLPER where NACHFULLPER_NPP = ?"), {copy}),
                 QStringLiteral("7.25"));
        // The copy kept the certificate, so it passes the docked filter and appears beside its
        // source.
        QCOMPARE(l->rowCount(), 2);
    }

    // The delete of one rate recalculation's rows leaves every other row.
    void rateRecalculationDeleteTakesItsRowsOnly()
    {
        // The two tables have procedures of the same pattern, named from the table:
        // T_NACHFULLPER_D_STAVKI and T_LGPOTERIFULLPER_D_STAVKI.
        for (const char *table : {"T_NACHFULLPER", "T_LGPOTERIFULLPER"}) {
            Row r;
            r.account = m_account;
            r.kind = 2;
            r.rate = m_rate;
            row(table, r);
            row(table, r);
            // Just a different number. No such rate recalculation is written to T_STAVKIPER, and
            // the procedure must leave the row alone.
            r.rate = m_rate + 1;
            const int kept = row(table, r);
            const QString t = QString::fromLatin1(table);
            testsupport::run(QStringLiteral("execute procedure %1_D_STAVKI ?").arg(t), {m_rate});
            // The count comes first: with a single row left, the next query, which has no
            // condition, can return no other key.
            QCOMPARE(scalar(QStringLiteral("select count(*) from %1").arg(t)), qint64(1));
            QCOMPARE(scalar(QStringLiteral("select %1_NPP from %2").arg(t.mid(2), t)), qint64(kept));
        }
    }

    // The account editor's pages dock the lists on the account's type-1
    // rows in the order written.
    void accountEditorPages()
    {
        using namespace accounts;
        const int house = insertKey(QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA) values (5) returning ADRES_NPP"));
        Card c = newAccountCard(app().IBDatabase1);
        c["LS_NOMLS"] = QStringLiteral("300");
        c["LS_ADRES_ID"] = house;
        c["LS_KW_CIFRA"] = 1;
        // The month of this period counts from 0, so 10 goes with November. The month columns of
        // the recalculation rows count from 1.
        const int account = writeAccount(app().IBDatabase1, c, -1, true, ShareStep::None, {10, 2006, QStringLiteral("Ноябрь 2006")});
        Row r;
        r.account = account;
        r.certificate = m_certificate;
        r.month = 3;
        // March is written before January on purpose. The page shows the rows as written and the
        // history button sorts by month, so the two results are opposite and cannot be confused.
        const int march = row("T_LGPOTERIFULLPER", r);
        r.month = 1;
        const int january = row("T_LGPOTERIFULLPER", r);
        // A row of type 2 for the same account, which neither the page nor the button may show.
        r.kind = 2;
        row("T_LGPOTERIFULLPER", r);
        auto *ed = windows::instanceAs<AccountEditor>(QStringLiteral("A_T_LS_E"));
        // The account and the mode are handed over before show(), so the editor has them when it
        // appears.
        ed->EditNpp = account;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Выбор лицевого счета");
        ed->show();
        QVERIFY(QTest::qWaitForWindowExposed(ed));
        auto *pages = ed->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        QStringList tabs;
        for (int i = 0; i < pages->count(); ++i)
            tabs << pages->tabText(i);
        QVERIFY(tabs.contains(QStringLiteral("Перер. нач. по справкам")));
        // Choosing the page is enough to dock the list; no button is pressed. The visibility check
        // after it needs the editor itself to be on screen.
        pages->setCurrentIndex(tabs.indexOf(QStringLiteral("Пер. льгот по справкам")));
        auto *l = list("A_T_LGPOTERIFULLPER");
        QVERIFY(l->isVisible());
        QCOMPARE(keys(l), (QList<int>{march, january}));
        // The history button orders by month.
        pages->setCurrentIndex(tabs.indexOf(QStringLiteral("История расчетов")));
        QTest::mouseClick(ed->findChild<QPushButton *>(QStringLiteral("sBitBtn21")), Qt::LeftButton);
        QCOMPARE(keys(l), (QList<int>{january, march}));
        // Set before close(), so that closing does not stop at a question. cleanup() does not deal
        // with the editor, so the test closes it itself.
        ed->CloseWithoutAsking = true;
        ed->close();
    }
};

// The moc file is included below because the Q_OBJECT class is defined in a .cpp file; without it
// the class would have no meta-object code to link.
QTEST_MAIN(TestCertificateRows)
#include "tst_certificaterows.moc"
