// The account editor's pages: docking of registered lists into the input and
// history pages, buttons that wait for their lists, the amounts due and paid
// of a period and slice, the closing that leaves both host panels empty, and
// the meter list the card shares with the house card.
#include "accounts/accounteditor.h"
#include "accounts/accountlist.h"
#include "accounts/accountstore.h"
#include "accounts/amountsdue.h"
#include "accounts/editorpages.h"
#include "housing/houses.h"
#include "housing/meters.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "refbooks/booklist.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"
#include "testsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace accounts;

namespace {

// A list of one data table docked by its account column, as the lists of the
// residents, shares and rooms are.
refbooks::BookDescription probe(const char *table, const char *name, const char *parent)
{
    refbooks::BookDescription d;
    d.table = QString::fromLatin1(table);
    d.caption = QString::fromLatin1(table);
    d.listQuery = QStringLiteral("select * from ") + d.table;
    d.hasCode = false;
    d.nameColumn = QString::fromLatin1(name);
    d.parentKeyColumn = QString::fromLatin1(parent);
    d.columns = {{QString::fromLatin1(name), QStringLiteral("Имя")}};
    return d;
}

void registerProbe(const QString &window, const refbooks::BookDescription &d)
{
    windows::registerWindow(window, [d](QWidget *p) { return new refbooks::BookList(d, p); });
}

} // namespace

class TestEditorPages : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    int m_house = 0;

    fb::Value scalar(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
    {
        fb::Query q(&db);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        const fb::Value v = q.isEmpty() ? fb::Value() : q.field(0);
        q.transaction()->commit();
        return v;
    }
    fb::Value scalar(const QString &sql, const QList<fb::Value> &params = {})
    {
        return scalar(app().IBDatabase1, sql, params);
    }
    int account(const QString &number, int privat = -1)
    {
        Card c = newAccountCard(app().IBDatabase1);
        c["LS_NOMLS"] = number;
        c["LS_ADRES_ID"] = m_house;
        c["LS_KW_CIFRA"] = 1;
        c["LS_PRIVAT_ID"] = privat;
        return writeAccount(app().IBDatabase1, c, -1, true, ShareStep::None, {10, 2006, QStringLiteral("Ноябрь 2006")});
    }
    int resident(int account, const QString &surname, const QString &name = QString())
    {
        return int(scalar("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_TIPPROG_ID) "
                          "values (?, ?, ?, 0) returning GILEC_NPP",
                          {account, surname, name})
                       .toInt());
    }
    AccountEditor *editor() { return windows::instanceAs<AccountEditor>(QStringLiteral("A_T_LS_E")); }
    void openEditor(int npp)
    {
        AccountEditor *e = editor();
        e->EditNpp = npp;
        e->EditMode = true;
        e->CallerCaption = QStringLiteral("Выбор лицевого счета");
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e));
    }
    void closeEditor()
    {
        editor()->CloseWithoutAsking = true;
        editor()->close();
    }
    QTabWidget *pages() { return editor()->findChild<QTabWidget *>(QStringLiteral("PageControl1")); }
    QPushButton *button(const char *name) { return editor()->findChild<QPushButton *>(QString::fromLatin1(name)); }
    DockingHost *host(const char *name) { return editor()->findChild<DockingHost *>(QString::fromLatin1(name)); }

private slots:
    void initTestCase() { registerWindows(); }
    void init()
    {
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openAppOn(*m_set);
        testsupport::setOpenPeriod(10, 2006, QStringLiteral("Ноябрь 2006"));
        app().ArchiveMode = false;
        app().AdminSetupMode = false;
        m_house = int(scalar("insert into T_ADRES (ADRES_DOM_CIFRA) values (5) returning ADRES_NPP").toInt());
    }
    void cleanup()
    {
        if (editor() && editor()->isVisible())
            closeEditor();
        for (const char *n : {"A_T_GILEC", "A_T_DOLI", "A_T_NUMLS_KOMNAT", "A_T_SHETCHIKDOM", "A_T_SHETCHIK_E"})
            windows::unregister(QString::fromLatin1(n));
    }

    void everyButtonIsDescribedOnce()
    {
        QCOMPARE(inputPageDockings().size(), 17); // with the overpayment move
        QCOMPARE(historyPageDockings().size(), 19);
        QSet<QString> names;
        for (const auto *list : {&inputPageDockings(), &historyPageDockings()})
            for (const DockingDescription &d : *list) {
                QVERIFY2(!names.contains(d.button), qPrintable(d.button));
                names.insert(d.button);
                QVERIFY(!d.window.isEmpty());
            }
    }

    void conditionsAndPublicTexts_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::newRow("residents") << "sBitBtn1" << " and (GILEC_ARHIVE<> '1') " << "BaseFilter"
                                   << " (GILEC_NOMLS_ID= '37') ";
        QTest::newRow("rates") << "sBitBtn27" << " (STAVKIDOM_NOMLS= '37') " << "ListSqlWhere"
                               << " where (STAVKIDOM_NOMLS= '37') ";
        QTest::newRow("service kinds") << "sBitBtn6" << " order by LS_USLUG_USLUG_ID " << "ListSqlOrder"
                                       << " order by LS_USLUG_USLUG_ID ";
        QTest::newRow("rate recalculations") << "sBitBtn22" << " (NACHFULLPER_TIPPER_ID= '2') " << "ListSqlOrder"
                                             << " order by NACHFULLPER_MONTH_A,NACHFULLPER_YEAR_A,NACHFULLPER_USLUG_ID ";
        QTest::newRow("benefit charges keep no order") << "sBitBtn15" << " order by LG_NAZVLG " << "ListSqlOrder" << "";
    }
    void conditionsAndPublicTexts()
    {
        QFETCH(QString, button);
        QFETCH(QString, line);
        QFETCH(QString, text);
        QFETCH(QString, value);
        DockingDescription d;
        for (const auto *list : {&inputPageDockings(), &historyPageDockings()})
            for (const DockingDescription &x : *list)
                if (x.button == button)
                    d = x;
        const DockingQuery q = buildDockingQuery(d, 37);
        QVERIFY2(q.lines.contains(line), qPrintable(q.lines.join(QLatin1Char('|'))));
        const QMap<QString, QString> texts{{"BaseFilter", q.baseFilter.value(0)},
                                           {"ListSqlWhere", q.listSqlWhere},
                                           {"ListSqlOrder", q.listSqlOrder}};
        QCOMPARE(texts.value(text), value);
        for (const QString &l : q.lines)
            QVERIFY2(l.startsWith(QLatin1Char(' ')) && l.endsWith(QLatin1Char(' ')), qPrintable(l));
    }

    void residentsSharesResidentsAndClosing()
    {
        registerProbe(QStringLiteral("A_T_GILEC"), probe("T_GILEC", "GILEC_NAMEF", "GILEC_NOMLS_ID"));
        registerProbe(QStringLiteral("A_T_DOLI"), probe("T_DOLI", "DOLI_CHISL", "DOLI_NOMLS_ID"));
        const int a = account(QStringLiteral("100"), 4);
        const int b = account(QStringLiteral("200"));
        resident(a, QStringLiteral("Иванов"));
        resident(a, QStringLiteral("Петров"));
        resident(b, QStringLiteral("Сидоров"));
        scalar("insert into T_DOLI (DOLI_NOMLS_ID) values (?) returning DOLI_NPP", {a});
        openEditor(a);
        pages()->setCurrentIndex(1);
        QVERIFY(button("sBitBtn1")->isEnabled());
        QVERIFY(button("sBitBtn2")->isEnabled()); // contract kind 4 keeps shares
        QVERIFY(!button("sBitBtn6")->isEnabled()); // its list is not part of the program yet

        DockingHost *input = host("Panel_ALL");
        QVERIFY(input);
        QTest::mouseClick(button("sBitBtn1"), Qt::LeftButton);
        auto *residents = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_GILEC"));
        QCOMPARE(input->front(), residents);
        QCOMPARE(residents->rowCount(), 2);
        QTest::mouseClick(button("sBitBtn2"), Qt::LeftButton);
        auto *shares = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_DOLI"));
        QCOMPARE(input->front(), shares);
        QCOMPARE(shares->rowCount(), 1);
        resident(a, QStringLiteral("Новиков"));
        QTest::mouseClick(button("sBitBtn1"), Qt::LeftButton);
        QCOMPARE(input->front(), residents);
        QVERIFY(residents->isVisible());
        QCOMPARE(residents->rowCount(), 3); // read afresh
        QVERIFY(input->docked().contains(shares)); // still docked behind
        QVERIFY(!shares->isVisible());
        QVERIFY(!editor()->windowTitle().endsWith(QStringLiteral(" *")));

        closeEditor();
        QCOMPARE(editor()->EditNpp, 0);
        openEditor(b);
        QCOMPARE(pages()->currentIndex(), 0);
        QVERIFY(!input->front());
        QVERIFY(!host("PanelInfo")->front());
        QVERIFY(!residents->isVisible());
        QVERIFY(!button("sBitBtn2")->isEnabled()); // no shares in this account
    }

    void buttonsFollowTheRegistry()
    {
        const int a = account(QStringLiteral("100"));
        openEditor(a);
        QVERIFY(!button("sBitBtn3")->isEnabled());
        registerProbe(QStringLiteral("A_T_NUMLS_KOMNAT"), probe("T_NUMLS_KOMNAT", "NUMLS_KOMNAT_NPP", "NUMLS_KOMNAT_NOMLS_ID"));
        QVERIFY(button("sBitBtn3")->isEnabled());
        pages()->setCurrentIndex(1);
        QTest::mouseClick(button("sBitBtn3"), Qt::LeftButton);
        QCOMPARE(host("Panel_ALL")->front(), windows::instance(QStringLiteral("A_T_NUMLS_KOMNAT")));
        windows::unregister(QStringLiteral("A_T_NUMLS_KOMNAT"));
        QVERIFY(!button("sBitBtn3")->isEnabled());
        // The balance transfer from the previous month shows only to the administrator.
        QVERIFY(button("sBitBtn30")->isHidden());
        app().AdminSetupMode = true;
        windows::notifier()->changed();
        QVERIFY(!button("sBitBtn30")->isHidden());
        app().AdminSetupMode = false;
        windows::notifier()->changed();
        QVERIFY(!button("sBitBtn30")->isHidden());
    }

    void meterListGetsAccountAndHouse()
    {
        // A probe over the meters with the second key control of the house.
        refbooks::BookDescription d = probe("T_GILEC", "GILEC_NAMEF", "GILEC_NOMLS_ID");
        windows::registerWindow(QStringLiteral("A_T_SHETCHIKDOM"), [d](QWidget *p) {
            auto *l = new refbooks::BookList(d, p);
            auto *own = new QSpinBox(l);
            own->setObjectName(QStringLiteral("SHETCHIK_NOMLS_ID"));
            own->setRange(-1000000, 1000000);
            own->hide();
            auto *house = new QSpinBox(l);
            house->setObjectName(QStringLiteral("SHETCHIK_ADRES_ID"));
            house->setRange(-1000000, 1000000);
            house->hide();
            return l;
        });
        const int a = account(QStringLiteral("100"));
        openEditor(a);
        pages()->setCurrentIndex(1);
        QTest::mouseClick(button("sBitBtn5"), Qt::LeftButton);
        QWidget *meters = windows::instance(QStringLiteral("A_T_SHETCHIKDOM"));
        QCOMPARE(meters->findChild<QSpinBox *>(QStringLiteral("SHETCHIK_NOMLS_ID"))->value(), a);
        QCOMPARE(meters->findChild<QSpinBox *>(QStringLiteral("SHETCHIK_ADRES_ID"))->value(), m_house);
    }

    // The card's own meter list: the account's meters and its house's, and a
    // meter added there belongs to the account and its house, so the flat
    // leaves the norm for its meter.
    void theCardsMetersAreListedAndANewOneIsTheAccounts()
    {
        housing::registerMeterWindows();
        const int a = account(QStringLiteral("100"));
        const int other = account(QStringLiteral("101"));
        fb::Database &db = app().IBDatabase1;
        fb::execute(db, "update T_LS set LS_KPROG = 2, LS_KPROG_ALL = 2 where LS_NPP = ?", {a});
        const int hot = int(scalar("insert into S_USLUG (USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_LG, USLUG_TIP) "
                                   "values (77, 'ГВС', -1, 1, 0) returning USLUG_NPP").toInt());
        fb::execute(db, "insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (77, 'ГВС', ?)", {hot});
        fb::execute(db, "insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, "
                        "USLUG_CALC_SOCNORMA, USLUG_CALC_LGKAT) values (?, 2, 1, 0, 4)", {hot});
        fb::execute(db, "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) "
                        "values (1, 21.60, ?, 1)", {hot});
        fb::execute(db, "insert into T_NORMPOTR (NORMPOTR_ID, NORMPOTR_TARIF, NORMPOTR_USLUG_ID, NORMPOTR_VISIBLE) "
                        "values (1, 3.5, ?, 1)", {hot});
        fb::execute(db, "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) "
                        "values (?, ?, 0)", {a, hot});
        // The house's meter shows in the account's list; another flat's does not.
        fb::execute(db, "insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                        "SHETCHIK_TIPSHETCHIK_ID, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) values (?, -1, ?, 1, 1000, 1100)",
                    {m_house, hot});
        fb::execute(db, "insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                        "SHETCHIK_TIPSHETCHIK_ID, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) values (?, ?, ?, 2, 5, 6)",
                    {m_house, other, hot});
        auto hotWater = [&] {
            fb::execute(db, "execute procedure RASHET_NACH_LS_ONE (?)", {a});
            return scalar("select list(NACHFULL_VIDNACH_ID || '|' || NACHFULL_NASKOLKONACH || '|' || NACHFULL_SUMMA, ' ') "
                          "from T_NACHFULL where NACHFULL_NOMLS_ID = ? and NACHFULL_USLUG_ID = ?",
                          {a, hot})
                .toString();
        };
        QCOMPARE(hotWater(), QStringLiteral("0|7.0000|151.20")); // by the norm: 2 × 3.5 m³

        openEditor(a);
        pages()->setCurrentIndex(1);
        QTest::mouseClick(button("sBitBtn5"), Qt::LeftButton);
        auto *meters = windows::instanceAs<housing::MeterList>(QStringLiteral("A_T_SHETCHIKDOM"));
        QVERIFY(meters);
        QTRY_VERIFY(meters->isVisible());
        QCOMPARE(meters->rowCount(), 1);
        QCOMPARE(meters->value(0, QStringLiteral("SHETCHIK_TIPSHETCHIK_ID")).toInt(), 1);

        msg::Script script; // the notice of the switch to the flat's meter
        bool written = false;
        testsupport::onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<housing::MeterEditor *>(w);
            QVERIFY(ed);
            ed->findChild<QSpinBox *>(QStringLiteral("SHETCHIK_USLUG_ID"))->setValue(hot);
            QTest::keyClicks(ed->nameEdit, QStringLiteral("4711"));
            QTest::keyClicks(ed->input(QStringLiteral("SHETCHIK_POKAZ_OLD")), QStringLiteral("112,4"));
            QTest::keyClicks(ed->input(QStringLiteral("SHETCHIK_POKAZ_NEW")), QStringLiteral("121,65"));
            written = ed->save();
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        meters->newRow();
        QVERIFY(written);
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(scalar("select SHETCHIK_ADRES_ID || '|' || SHETCHIK_TIPSHETCHIK_ID from T_SHETCHIK "
                        "where SHETCHIK_NOMLS_ID = ? ", {a}).toString(),
                 QStringLiteral("%1|2").arg(m_house));
        QTRY_COMPARE(meters->rowCount(), 2);
        // The flat is charged by its meter: 121.65 − 112.40 = 9.25 m³.
        QCOMPARE(hotWater(), QStringLiteral("2|9.2500|199.80"));
    }

    void amountsDueSlicesFootersAndColours()
    {
        const int a = account(QStringLiteral("100"), 4);
        const int share1 = int(scalar("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_CHISL, DOLI_ZNAM) values (?, 1, 2) returning DOLI_NPP", {a}).toInt());
        const int share2 = int(scalar("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_CHISL, DOLI_ZNAM) values (?, 1, 2) returning DOLI_NPP", {a}).toInt());
        QVERIFY(share1 >= 2 && share2 >= 2);
        fb::Database &nach = app().IBDatabaseNach;
        fb::execute(nach, "insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (1, 'Октябрь 2006', 9, 2006)");
        fb::execute(nach, "insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (2, 'Ноябрь 2006', 10, 2006)");
        int npp = 0;
        auto due = [&](int month, int doli, int service, const char *nach, const char *per, const char *lg, const char *lgper,
                       const char *sub, const char *subper) {
            fb::execute(app().IBDatabaseNach,
                        QStringLiteral("insert into T_KOPLATE (KOPLATE_NPP, KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, "
                                       "KOPLATE_SETTINGS_YEAR, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, "
                                       "KOPLATE_USLUG_NPP, KOPLATE_USLUG_NAME_EPD, KOPLATE_NACHFULL, KOPLATE_NACHFULLPER, "
                                       "KOPLATE_LGPOTERIFULL, KOPLATE_LGPOTERIFULLPER, KOPLATE_SUBSID_NACH, KOPLATE_SUBSIDPER, "
                                       "KOPLATE_SUMM_USLUG, KOPLATE_BANKPROCENT_KOPLATE, KOPLATE_SALDO_IN) "
                                       "values (?, ?, ?, 2006, ?, 0, 0, ?, ?, %1, %2, %3, %4, %5, %6, 10.00, 0.50, -3.25)")
                            .arg(nach, per, lg, lgper, sub, subper),
                        {++npp, a, month, doli, service, QStringLiteral("Услуга %1").arg(service)});
        };
        due(10, 0, 1, "100.00", "5.00", "20.00", "1.00", "3.00", "0.50");
        due(10, 0, 2, "50.00", "-7.00", "0", "0", "0", "0");
        due(10, 1, 1, "60.00", "0", "0", "0", "0", "0");
        due(10, share1, 1, "20.00", "0", "0", "0", "0", "0");
        due(10, share2, 1, "20.00", "0", "0", "0", "0", "0");
        due(9, 0, 1, "999.00", "0", "0", "0", "0", "0");
        fb::execute(app().IBDatabase1, "update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_NAME = 'ноябрь 2006'");

        openEditor(a);
        pages()->setCurrentIndex(2);
        auto *page = editor()->findChild<AmountsDuePage *>();
        QVERIFY(page);
        QVERIFY(!editor()->windowTitle().endsWith(QStringLiteral(" *")));
        QCOMPARE(page->periodMonth(), 10);
        QCOMPARE(page->sliceChoice->count(), 5);
        QCOMPARE(page->sliceChoice->itemText(2), QStringLiteral("расчет только л.с. без долей"));
        QVERIFY(page->sliceChoice->itemText(3).startsWith(QStringLiteral("1/2 доля, владелец ")));

        // Whole account: the two rows of slice 0, ordered by service.
        DueModel *m1 = page->dueModel1();
        DueModel *m2 = page->dueModel2();
        QCOMPARE(m1->rowCount(), 2);
        QCOMPARE(m1->footer(4), QStringLiteral("150,00")); // charged
        QCOMPARE(m1->footer(5), QStringLiteral("-2,00"));  // recalculations
        // 100 + 5 - 20 - 1 - 3 - 0.5
        QCOMPARE(m2->value(0, 2).toDecimal().toString(2), QStringLiteral("80.50"));
        QCOMPARE(m2->footer(2), QStringLiteral("123,50"));
        QCOMPARE(m2->value(0, 6).toDecimal().toString(2), QStringLiteral("10.50"));
        QCOMPARE(page->footer1->item(0, 4)->text(), QStringLiteral("150,00"));
        QCOMPARE(page->footer1->item(0, 4)->background().color(), QColor(Qt::yellow));
        // Negatives red on white, others plain.
        QCOMPARE(m1->data(m1->index(1, 5), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QCOMPARE(m1->data(m1->index(1, 5), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
        QVERIFY(!m1->data(m1->index(0, 5), Qt::ForegroundRole).isValid());
        QCOMPARE(m1->hintText(0, 4), QStringLiteral("100,00"));

        // Only shares: both shares, not the account without shares.
        page->sliceChoice->setCurrentIndex(1);
        QCOMPARE(m1->rowCount(), 2);
        QCOMPARE(m1->footer(4), QStringLiteral("40,00"));
        // The account without its shares never mixes with a share.
        page->sliceChoice->setCurrentIndex(2);
        QCOMPARE(m1->rowCount(), 1);
        QCOMPARE(m1->footer(4), QStringLiteral("60,00"));
        page->sliceChoice->setCurrentIndex(3);
        QCOMPARE(m1->rowCount(), 1);
        QCOMPARE(m1->footer(4), QStringLiteral("20,00"));
        QVERIFY(!editor()->windowTitle().endsWith(QStringLiteral(" *")));

        // Another period by a click.
        page->periodsGrid->setCurrentIndex(page->periodsGrid->model()->index(0, 1));
        page->sliceChoice->setCurrentIndex(0);
        QCOMPARE(m1->footer(4), QStringLiteral("999,00"));
    }

    void amountsDueSql_data()
    {
        QTest::addColumn<int>("share");
        QTest::addColumn<int>("cert");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("peni");
        QTest::newRow("whole") << -1 << -1 << " and (KOPLATE_DOLI_ID< '1') " << " and (PENI_DOLI_ID< '1') ";
        QTest::newRow("shares") << -3 << -3 << " and (KOPLATE_DOLI_ID> '1') " << " and (PENI_DOLI_ID> '0') ";
        QTest::newRow("no shares") << 1 << -1 << " and (KOPLATE_DOLI_ID= '1') " << " and (PENI_DOLI_ID= '1') ";
        QTest::newRow("certificate") << -1 << 7 << " and (KOPLATE_SPRAVKI_ID= '7') " << " and (PENI_DOLI_ID= '-999') ";
    }
    void amountsDueSql()
    {
        QFETCH(int, share);
        QFETCH(int, cert);
        QFETCH(QString, due);
        QFETCH(QString, peni);
        const DueSlice s{QString(), share, cert, -1};
        QVERIFY(accounts::amountsDueSql(5, 10, 2006, s).contains(due));
        QVERIFY(penaltiesSql(5, 10, 2006, s).contains(peni));
        QVERIFY(accounts::amountsDueSql(5, 10, 2006, s).contains(QStringLiteral(" and (KOPLATE_STAVKIPER_ID< '1') ")));
    }

    void emptyChargesDatabaseShowsPeriodsOnly()
    {
        const int a = account(QStringLiteral("100"));
        openEditor(a);
        pages()->setCurrentIndex(2);
        auto *page = editor()->findChild<AmountsDuePage *>();
        QCOMPARE(page->periodsGrid->model()->rowCount(), 0);
        QCOMPARE(page->sliceChoice->count(), 3);
        QCOMPARE(page->dueModel1()->rowCount(), 0);
        QVERIFY(!page->billsButton->isEnabled());
    }

    // The meter list is one window the account card and the house card both
    // dock: each shows what its host owns, whichever docked it before, and
    // a meter added from the house card belongs to the house.
    void theMeterListFollowsItsHost()
    {
        housing::registerMeterWindows();
        housing::registerHouseWindows();
        fb::Database &db = app().IBDatabase1;
        const int a = account(QStringLiteral("100"));
        const int otherHouse = int(scalar("insert into T_ADRES (ADRES_DOM_CIFRA) values (6) returning ADRES_NPP").toInt());
        const int water = int(scalar("insert into S_USLUG (USLUG_ID, USLUG_NAME) values (-1, 'ХВС') returning USLUG_NPP").toInt());
        const char *meter = "insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                            "SHETCHIK_TIPSHETCHIK_ID, SHETCHIK_NOMER) values (?, ?, ?, ?, ?)";
        fb::execute(db, meter, {m_house, -1, water, 1, QStringLiteral("дом")});
        fb::execute(db, meter, {m_house, a, water, 2, QStringLiteral("квартира")});
        fb::execute(db, meter, {otherHouse, -1, water, 1, QStringLiteral("другой дом")});
        auto *meters = windows::instanceAs<housing::MeterList>(QStringLiteral("A_T_SHETCHIKDOM"));
        QVERIFY(meters);
        auto shown = [&] {
            QStringList out;
            for (int r = 0; r < meters->rowCount(); ++r)
                out << meters->value(r, QStringLiteral("SHETCHIK_NOMER")).toString();
            out.sort();
            return out;
        };
        auto fromTheAccountCard = [&] {
            openEditor(a);
            pages()->setCurrentIndex(1);
            QTest::mouseClick(button("sBitBtn5"), Qt::LeftButton);
            QTRY_VERIFY(meters->isVisible());
        };
        auto *house = windows::instanceAs<housing::HouseEditor>(QStringLiteral("A_T_ADRES_E"));
        auto fromTheHouseCard = [&] {
            house->EditNpp = m_house;
            house->EditMode = true;
            house->CallerCaption = QStringLiteral("Адрес");
            house->show();
            for (int i = 0; i < house->pages->count(); ++i)
                if (house->pages->tabText(i) == QStringLiteral("Общедомовые счетчики"))
                    house->pages->setCurrentIndex(i);
            QTRY_VERIFY(meters->isVisible());
            QVERIFY(house->isAncestorOf(meters));
        };

        fromTheAccountCard();
        QCOMPARE(shown(), (QStringList{QStringLiteral("дом"), QStringLiteral("квартира")}));
        closeEditor();

        fromTheHouseCard();
        QCOMPARE(shown(), QStringList{QStringLiteral("дом")});
        msg::Script script;
        bool written = false;
        testsupport::onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<housing::MeterEditor *>(w);
            QVERIFY(ed);
            ed->findChild<QSpinBox *>(QStringLiteral("SHETCHIK_USLUG_ID"))->setValue(water);
            ed->nameEdit->setFocus();
            for (const QChar c : QStringLiteral("дом 2")) {
                QTest::sendKeyEvent(QTest::Press, ed->nameEdit, Qt::Key_A, QString(c), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, ed->nameEdit, Qt::Key_A, QString(c), Qt::NoModifier);
            }
            written = ed->save();
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        meters->newRow();
        QVERIFY(written);
        QCOMPARE(script.texts(), QStringList{});
        QCOMPARE(scalar("select SHETCHIK_ADRES_ID || '|' || SHETCHIK_NOMLS_ID || '|' || SHETCHIK_TIPSHETCHIK_ID "
                        "from T_SHETCHIK where SHETCHIK_NOMER = 'дом 2'")
                     .toString(),
                 QStringLiteral("%1|-1|1").arg(m_house));
        QTRY_COMPARE(shown(), (QStringList{QStringLiteral("дом"), QStringLiteral("дом 2")}));
        house->CloseWithoutAsking = true;
        house->close();

        // Back on the account's card: its own meter and both of its house's.
        fromTheAccountCard();
        QCOMPARE(shown(), (QStringList{QStringLiteral("дом"), QStringLiteral("дом 2"), QStringLiteral("квартира")}));
        closeEditor();
    }
};

QTEST_MAIN(TestEditorPages)
#include "tst_editorpages.moc"
