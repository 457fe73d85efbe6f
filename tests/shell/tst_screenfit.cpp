// Every window the program registers, opened on a laptop screen of 1366×768
// with an office's usual data, held to the screen-fit checker of the tests'
// support (screenfit.h): the window fits the screen, its controls can be
// reached without scrolling sideways, and what it shows reads whole.
#include "accounts/accounteditor.h"
#include "refbooks/bookeditor.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "shell/appcontext.h"
#include "shell/connection.h"
#include "shell/formservices.h"
#include "shell/mainform.h"
#include "shell/windowregistry.h"
#include "screenfit.h"
#include "dbtest.h"
#include "testsupport.h"

#include "platform/formwidgets.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

class TestScreenFit : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    int m_account = -1;
    int m_captionsRead = 0; // visible buttons and lists looked at

    void exec(const QString &sql)
    {
        fb::execute(app().IBDatabase1, sql);
    }
    int lastKey(const QString &sql)
    {
        fb::Query q(&app().IBDatabase1);
        q.setSql(sql);
        q.open();
        const int v = int(q.field(0).toInt());
        q.transaction()->commit();
        return v;
    }

    // The row a window of smallWindowsShowTheirTextsWhole shows, written
    // on first use: -1 for a window that shows none.
    int rowFor(const QString &window)
    {
        if (window == QLatin1String("A_T_STAVKIPER_STAVKI_E")) {
            exec(QStringLiteral("insert into T_STAVKI (STAVKI_ID, STAVKI_NAME, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) "
                                "values (1, 'Содержание и текущий ремонт', 25.10, 1, 1)"));
            const int rate = lastKey(QStringLiteral("select max(STAVKI_NPP) from T_STAVKI"));
            exec(QStringLiteral("insert into T_STAVKIPER (STAVKIPER_DATREG) values ('2024-12-01')"));
            const int document = lastKey(QStringLiteral("select max(STAVKIPER_NPP) from T_STAVKIPER"));
            const int house = lastKey(QStringLiteral("select max(ADRES_NPP) from T_ADRES"));
            exec(QStringLiteral("insert into T_STAVKIPER_STAVKI (STAVKIPER_STAVKI_STAVKIPER_ID, STAVKIPER_STAVKI_STAVKI_ID, "
                                "STAVKIPER_STAVKI_TARIF, STAVKIPER_STAVKI_ADRES_ID, STAVKIPER_STAVKI_NOMLSN_ID, "
                                "STAVKIPER_STAVKI_NOMLSK_ID) values (%1, %2, 1234.56, %3, %4, %4)")
                     .arg(document)
                     .arg(rate)
                     .arg(house)
                     .arg(m_account));
            return lastKey(QStringLiteral("select max(STAVKIPER_STAVKI_NPP) from T_STAVKIPER_STAVKI"));
        }
        if (window == QLatin1String("A_T_ASSIST_E")) {
            exec(QStringLiteral("insert into T_ASSIST (ASSIST_NAMEKR, ASSIST_NAMEFULL, ASSIST_INN, ASSIST_KPP, ASSIST_RS, "
                                "ASSIST_TELEFON, ASSIST_OKATO, ASSIST_OKPO, ASSIST_OKVED, ASSIST_KBK, ASSIST_INDEX, "
                                "ASSIST_DIREKTOR, ASSIST_FIRSTLS) values ('ТСЖ \"Переяславское\"', "
                                "'Товарищество собственников жилья \"Переяславское\"', '7701234567', '770101001', "
                                "'40702810938000012345', '+7 (495) 123-45-67', '45286575000', '12345678', '68.32.1', "
                                "'18210102010011000110', '129110', 'Константинопольский А.В.', '1001')"));
            return lastKey(QStringLiteral("select max(ASSIST_NPP) from T_ASSIST"));
        }
        if (window == QLatin1String("A_S_LG_E") || window == QLatin1String("A_T_LGOTU_E")) {
            exec(QStringLiteral("insert into S_LG (LG_NAZVLG, LG_NOMLG, LG_TEHOB, LG_KU) "
                                "values ('Ветеран труда', 12, 0.5, 0.5)"));
            const int benefit = lastKey(QStringLiteral("select max(LG_NPP) from S_LG"));
            if (window == QLatin1String("A_S_LG_E"))
                return benefit;
            const int resident = lastKey(QStringLiteral("select max(GILEC_NPP) from T_GILEC"));
            exec(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, "
                                "LGOTU_DATNLG) values (%1, %2, %3, 1, '2024-01-01')")
                     .arg(m_account)
                     .arg(resident)
                     .arg(benefit));
            return lastKey(QStringLiteral("select max(LGOTU_NPP) from T_LGOTU"));
        }
        return -1;
    }

    // A benefit of the account's resident as an office keeps it: "Ветеран
    // труда" with its certificate, series, number, issuer and dates filled.
    int benefitWithDocuments()
    {
        if (m_benefitRow > 0)
            return m_benefitRow;
        exec(QStringLiteral("insert into S_LG (LG_NAZVLG, LG_NOMLG, LG_TEHOB, LG_KU) values ('Ветеран труда', 12, 0.5, 0.5)"));
        const int benefit = lastKey(QStringLiteral("select max(LG_NPP) from S_LG"));
        exec(QStringLiteral("insert into S_DOCLGS (DOCLGS_ID, DOCLGS_NAME) values (1, 'Удостоверение ветерана труда')"));
        const int document = lastKey(QStringLiteral("select max(DOCLGS_NPP) from S_DOCLGS"));
        const int resident = lastKey(QStringLiteral("select max(GILEC_NPP) from T_GILEC"));
        exec(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, LGOTU_DATNLG, "
                            "LGOTU_DATKLG, LGOTU_DOCLGS1_ID, LGOTU_SERIA1, LGOTU_NOMER1, LGOTU_DOC_ORG1, LGOTU_DOC_DATEVID1, "
                            "LGOTU_DOC_DATEOKONCH1, LGOTU_DOCLGS2_ID, LGOTU_SERIA2, LGOTU_NOMER2, LGOTU_DOC_DATEVID2, "
                            "LGOTU_DOCLGS3_ID, LGOTU_SERIA3, LGOTU_NOMER3, LGOTU_DOC_DATEVID3) "
                            "values (%1, %2, %3, 1, '2024-01-01', '2029-12-31', %4, 'ВТ-77 АБ', '1234567890', "
                            "'УСЗН района Хамовники', '2019-03-15', '2029-03-15', %4, 'МН 1234', '0987654321', '2020-06-01', "
                            "%4, 'ЗД 5678', '5555555555', '2021-09-30')")
                 .arg(m_account)
                 .arg(resident)
                 .arg(benefit)
                 .arg(document));
        m_benefitRow = lastKey(QStringLiteral("select max(LGOTU_NPP) from T_LGOTU"));
        return m_benefitRow;
    }
    int m_benefitRow = -1;

    // The screen as the user sees it: every shown window at its place.
    static QPixmap screenShot(const QList<QWidget *> &windows)
    {
        QPixmap shot(testsupport::kLaptopScreen);
        shot.fill(QColor(0x3a, 0x6e, 0xa5));
        QPainter p(&shot);
        for (QWidget *w : windows)
            p.drawPixmap(w->geometry().topLeft(), w->grab());
        return shot;
    }
    // Kept where DS_SCREENSHOTS names a folder, for a person to look at.
    static void keep(const QPixmap &shot, const QString &name)
    {
        const QString folder = qEnvironmentVariable("DS_SCREENSHOTS");
        if (!folder.isEmpty())
            QVERIFY(shot.save(QDir(folder).filePath(name)));
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), testsupport::kLaptopScreen);
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        msg::Script script;
        QCOMPARE(connection::connectPath(m_set->mainPath()), connection::Outcome::Connected);
        forms::installInputRules();
        program::registerAllWindows();
        // What an office has: long names of services and types, a period of
        // December, an account with a resident.
        exec(QStringLiteral("insert into S_USLUG (USLUG_ID, USLUG_NAME) values (1, 'Содержание и текущий ремонт жилого помещения')"));
        exec(QStringLiteral("insert into S_STREET (STREET_ID, STREET_NAME) values (1, 'Большая Переяславская')"));
        const int street = lastKey(QStringLiteral("select max(STREET_NPP) from S_STREET"));
        exec(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA) values (%1, 14)").arg(street));
        const int house = lastKey(QStringLiteral("select max(ADRES_NPP) from T_ADRES"));
        exec(QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_OP) values ('1001', %1, 12, 54.3)").arg(house));
        m_account = lastKey(QStringLiteral("select max(LS_NPP) from T_LS"));
        fb::execute(app().IBDatabaseNach,
                    QStringLiteral("insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) "
                                   "values (1, 'декабрь 2024', 11, 2024)"));
        exec(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_TIPPROG_ID, GILEC_DOLI_ID) "
                            "values (%1, 'Константинопольская', 'Александра', 0, -1)")
                 .arg(m_account));
    }

    void everyWindowFitsAndReadsWhole()
    {
        msg::Script script;
        QStringList problems;
        QStringList names = windows::registeredNames();
        names.sort();
        int opened = 0;
        for (const QString &name : std::as_const(names)) {
            if (!windows::isWindow(name))
                continue;
            try {
                QWidget *w = windows::instance(name);
                if (!w)
                    continue;
                if (auto *e = qobject_cast<accounts::AccountEditor *>(w)) {
                    e->EditNpp = m_account;
                    e->EditMode = true;
                    e->CallerCaption = QStringLiteral("Лицевой счет");
                }
                w->show();
                QCoreApplication::processEvents();
                ++opened;
                problems += testsupport::screenProblems(name, w, &m_captionsRead);
                if (qEnvironmentVariableIsSet("DS_SCREENSHOTS_ALL"))
                    keep(screenShot({w}), QStringLiteral("all_%1.png").arg(name));
                // Every page of the window, as far as it lets the user go.
                for (QTabWidget *t : w->findChildren<QTabWidget *>()) {
                    if (!t->isVisible())
                        continue;
                    for (int i = 1; i < t->count(); ++i) {
                        if (!t->isTabVisible(i))
                            continue;
                        script.answer(msg::Button::No);
                        t->setCurrentIndex(i);
                        QCoreApplication::processEvents();
                        if (t->currentIndex() == i) {
                            problems += testsupport::screenProblems(name + QStringLiteral(" [") + t->tabText(i) + QLatin1Char(']'), w,
                                                                     &m_captionsRead);
                            if (qEnvironmentVariableIsSet("DS_SCREENSHOTS_ALL"))
                                keep(screenShot({w}), QStringLiteral("all_%1_%2.png").arg(name).arg(i));
                        }
                    }
                    t->setCurrentIndex(0);
                }
                if (auto *e = qobject_cast<EditDialogBase *>(w))
                    e->CloseWithoutAsking = true;
                w->hide();
            } catch (const std::exception &e) {
                problems << name + QStringLiteral(": ") + QString::fromUtf8(e.what());
            }
            QCoreApplication::processEvents();
            script.clear();
        }
        QVERIFY(opened > 50);
        QVERIFY(m_captionsRead > 500);
        problems.removeDuplicates();
        // The message of a failed check is cut short: each fault on a line of its own.
        for (const QString &p : std::as_const(problems))
            qWarning("%s", qPrintable(p));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Enter walks the fields of a long card as Tab does, and as Tab does it
    // scrolls the page to the field it reaches: what the user types next is
    // seen where it lands. The resident's card holds more fields than the
    // laptop's screen shows; the walk goes on past the fold to the identity
    // document's number and the year of settling in Moscow, and every field
    // it reaches on the way stands whole in the page's view.
    void enterScrollsToTheFieldItReaches()
    {
        msg::Script script;
        auto *card = windows::instanceAs<EditDialogBase>(QStringLiteral("A_T_GILEC_E"));
        QVERIFY(card);
        card->EditNpp = -1;
        card->EditMode = true;
        card->CallerCaption = QStringLiteral("Жильцы");
        if (auto *book = qobject_cast<refbooks::BookEditor *>(card))
            book->ParentKey = m_account;
        card->show();
        QVERIFY(QTest::qWaitForWindowActive(card));
        auto focused = [card]() -> QWidget * {
            QWidget *f = card->focusWidget();
            // The inner edit of a lookup or a list stands for its control.
            if (f && f->parentWidget() && qobject_cast<QAbstractSpinBox *>(f->parentWidget()))
                return f->parentWidget();
            return f;
        };
        QVERIFY(focused());
        QStringList unseen;
        QSet<QString> reached;
        for (int guard = 0; guard < 200; ++guard) {
            QWidget *before = focused();
            QTest::keyClick(card->focusWidget(), Qt::Key_Return);
            QWidget *now = focused();
            if (!now || now == before)
                break;
            reached << now->objectName();
            QScrollArea *page = nullptr;
            for (QWidget *p = now->parentWidget(); p && p != card; p = p->parentWidget()) {
                auto *area = qobject_cast<QScrollArea *>(p);
                if (!area)
                    continue;
                page = area;
                const QRect seen = area->viewport()->rect();
                const QRect at(now->mapTo(area->viewport(), QPoint(0, 0)), now->size());
                if (!seen.contains(at))
                    unseen << QStringLiteral("%1 %6x%7 at %2,%3 outside the view %4x%5 scrolled %8 of %9")
                                  .arg(now->objectName())
                                  .arg(at.x())
                                  .arg(at.y())
                                  .arg(seen.width())
                                  .arg(seen.height())
                                  .arg(now->width())
                                  .arg(now->height())
                                  .arg(area->verticalScrollBar()->value())
                                  .arg(area->verticalScrollBar()->maximum());
            }
            QVERIFY(page);
            if (reached.contains(QStringLiteral("GILEC_DOCUDLICHNOST_NOMER")) && reached.contains(QStringLiteral("GILEC_DATAMOSCOW")))
                break;
        }
        QVERIFY2(reached.contains(QStringLiteral("GILEC_DOCUDLICHNOST_NOMER")), qPrintable(reached.values().join(QLatin1Char(' '))));
        QVERIFY2(reached.contains(QStringLiteral("GILEC_DATAMOSCOW")), qPrintable(reached.values().join(QLatin1Char(' '))));
        card->CloseWithoutAsking = true;
        card->close();
        QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(QLatin1Char('\n'))));
    }

    // Small editors and dialogs on the laptop screen, each with the values
    // an office keeps in it: the window's title, every label, button and tab
    // reads whole, every field shows its value whole, and a fraction shows
    // with the decimal comma.
    void smallWindowsShowTheirTextsWhole_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caller"); // the caption of the list an editor is opened from
        QTest::addColumn<QStringList>("values"); // field=text the window shows
        QTest::newRow("rate line") << QStringLiteral("A_T_STAVKIPER_STAVKI_E") << QStringLiteral("Ставка для перерасчета")
                                   << QStringList{QStringLiteral("STAVKIPER_STAVKI_TARIF=1234,5600"),
                                                  QStringLiteral("ADRES_NAME=Большая Переяславская д.14"),
                                                  QStringLiteral("LS_NOMLSN=1001")};
        QTest::newRow("report type") << QStringLiteral("AViborTypeOborot") << QString() << QStringList{};
        QTest::newRow("organisation") << QStringLiteral("A_T_ASSIST_E") << QStringLiteral("Управляющая организация")
                                      << QStringList{QStringLiteral("ASSIST_INN=7701234567"),
                                                     QStringLiteral("ASSIST_RS=40702810938000012345"),
                                                     QStringLiteral("ASSIST_TELEFON=+7 (495) 123-45-67")};
        QTest::newRow("benefit") << QStringLiteral("A_S_LG_E") << QStringLiteral("Льготы")
                                 << QStringList{QStringLiteral("LG_TEHOB=0,5000"), QStringLiteral("LG_KU=0,5000")};
        QTest::newRow("person's benefit") << QStringLiteral("A_T_LGOTU_E") << QStringLiteral("Льгота на человека")
                                          << QStringList{QStringLiteral("LG_TEHOB=0,5000"), QStringLiteral("LG_KU=0,5000")};
    }
    void smallWindowsShowTheirTextsWhole()
    {
        QFETCH(QString, window);
        QFETCH(QString, caller);
        QFETCH(QStringList, values);
        msg::Script script;
        QWidget *w = windows::instance(window);
        QVERIFY(w);
        if (auto *e = qobject_cast<EditDialogBase *>(w)) {
            e->EditNpp = rowFor(window);
            QVERIFY(e->EditNpp > 0);
            e->EditMode = true;
            e->CallerCaption = caller;
        }
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QStringList problems = testsupport::cutTexts(window, w);
        for (const QString &v : std::as_const(values)) {
            const QString field = v.section(QLatin1Char('='), 0, 0);
            auto *edit = w->findChild<QLineEdit *>(field);
            if (!edit)
                problems << QStringLiteral("%1: no field %2").arg(window, field);
            else if (edit->text().trimmed() != v.section(QLatin1Char('='), 1))
                problems << QStringLiteral("%1: field %2 shows \"%3\"").arg(window, field, edit->text());
        }
        if (auto *e = qobject_cast<EditDialogBase *>(w))
            e->CloseWithoutAsking = true;
        w->close();
        w->hide();
        for (const QString &p : std::as_const(problems))
            qWarning("%s", qPrintable(p));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The benefit of an account with its documents, on the laptop's screen,
    // in the account's card of benefits and in the card of the person's
    // benefit ("Льгота на человека"): the document's name, series, number,
    // issuer and dates read whole, no field is squeezed, no button lies over
    // another.
    void theBenefitCardReadsItsDocuments_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caller");
        QTest::newRow("the account's benefit") << QStringLiteral("A_T_LGOTUN_E") << QStringLiteral("Льготы по л/с");
        QTest::newRow("the person's benefit") << QStringLiteral("A_T_LGOTU_E") << QStringLiteral("Льгота на человека");
    }
    void theBenefitCardReadsItsDocuments()
    {
        QFETCH(QString, window);
        QFETCH(QString, caller);
        msg::Script script;
        auto *card = windows::instanceAs<EditDialogBase>(window);
        QVERIFY(card);
        card->EditNpp = benefitWithDocuments();
        card->EditMode = true;
        card->CallerCaption = caller;
        card->show();
        QVERIFY(QTest::qWaitForWindowExposed(card));
        QStringList problems = testsupport::cutTexts(window, card)
            + testsupport::screenProblems(window, card);
        const QStringList shown{QStringLiteral("DOCLGS_NAME1=Удостоверение ветерана труда"), QStringLiteral("LGOTU_SERIA1=ВТ-77 АБ"),
                                QStringLiteral("LGOTU_NOMER1=1234567890"), QStringLiteral("LGOTU_DOC_ORG1=УСЗН района Хамовники"),
                                QStringLiteral("LGOTU_DOC_DATEVID1=15.03.2019"), QStringLiteral("LGOTU_DOC_DATEOKONCH1=15.03.2029"),
                                QStringLiteral("DOCLGS_NAME3=Удостоверение ветерана труда"), QStringLiteral("LGOTU_NOMER3=5555555555"),
                                QStringLiteral("LG_NAME=Ветеран труда")};
        for (const QString &v : shown) {
            auto *edit = card->findChild<QLineEdit *>(v.section(QLatin1Char('='), 0, 0));
            if (!edit || !edit->isVisible())
                problems << v.section(QLatin1Char('='), 0, 0) + QStringLiteral(": not shown");
            else if (edit->text() != v.section(QLatin1Char('='), 1))
                problems << QStringLiteral("%1 shows \"%2\"").arg(edit->objectName(), edit->text());
        }
        keep(screenShot({card}), window + QStringLiteral(".png"));
        card->CloseWithoutAsking = true;
        card->close();
        for (const QString &p : std::as_const(problems))
            qWarning("%s", qPrintable(p));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // A lookup list opens beside the field it chooses for, whole on the
    // screen, and at the same place each time: under a field high on the
    // card, above one low on the screen, and under or above a field in the
    // middle of the screen where neither side holds the whole list, never
    // over the field nor at its side.
    void lookupsOpenBesideTheirField_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("cardTop"); // where the card stands on the screen; -1: as low as the screen lets it
        QTest::addColumn<int>("fieldTop"); // where the field stands on the screen instead, -1: cardTop holds
        const QString benefit = QStringLiteral("A_T_LGOTUN_E"), resident = QStringLiteral("A_T_GILEC_E");
        QTest::newRow("benefit, card at the top") << benefit << QStringLiteral("LG_NAME") << 0 << -1;
        QTest::newRow("first document, card at the top") << benefit << QStringLiteral("DOCLGS_NAME1") << 0 << -1;
        QTest::newRow("third document, card low") << benefit << QStringLiteral("DOCLGS_NAME3") << -1 << -1;
        QTest::newRow("residence type, card at the top") << resident << QStringLiteral("TIPPROG_NAME") << 0 << -1;
        // The list is taller than the room under the field and the room over it.
        QTest::newRow("residence type, mid-screen") << resident << QStringLiteral("TIPPROG_NAME") << 0 << 373;
        QTest::newRow("residence type, a little lower") << resident << QStringLiteral("TIPPROG_NAME") << 0 << 420;
    }
    void lookupsOpenBesideTheirField()
    {
        QFETCH(QString, window);
        QFETCH(QString, field);
        QFETCH(int, cardTop);
        QFETCH(int, fieldTop);
        msg::Script script;
        auto *card = windows::instanceAs<EditDialogBase>(window);
        QVERIFY(card);
        if (window == QLatin1String("A_T_GILEC_E")) {
            card->EditNpp = lastKey(QStringLiteral("select max(GILEC_NPP) from T_GILEC"));
            card->CallerCaption = QStringLiteral("Жильцы");
            if (auto *book = qobject_cast<refbooks::BookEditor *>(card))
                book->ParentKey = m_account;
        } else {
            card->EditNpp = benefitWithDocuments();
            card->CallerCaption = QStringLiteral("Льготы по л/с");
        }
        card->EditMode = true;
        card->show();
        QVERIFY(QTest::qWaitForWindowActive(card));
        const QRect screen = card->screen()->availableGeometry();
        card->move(card->x(), cardTop >= 0 ? cardTop : screen.bottom() + 1 - card->frameGeometry().height());
        auto *edit = card->findChild<LookupEdit *>(field);
        QVERIFY(edit && edit->isVisible());
        if (fieldTop >= 0) {
            // The card is moved by the user so that the field stands there
            // (move() places the frame: a second step takes up its border).
            for (int step = 0; step < 2; ++step) {
                card->move(card->x(), card->y() + fieldTop - edit->mapToGlobal(QPoint(0, 0)).y());
                QCoreApplication::processEvents();
            }
            QVERIFY(qAbs(edit->mapToGlobal(QPoint(0, 0)).y() - fieldTop) <= 2);
        }
        QList<QRect> places;
        QStringList problems;
        for (int i = 0; i < 2; ++i) {
            testsupport::onNextModal([&](QWidget *list) {
                QVERIFY(QTest::qWaitForWindowExposed(list));
                QCoreApplication::processEvents();
                const QRect at = list->frameGeometry();
                places << at;
                const QRect f(edit->mapToGlobal(QPoint(0, 0)), edit->size());
                if (!screen.contains(at))
                    problems << QStringLiteral("%1: the list at %2,%3 %4x%5 leaves the screen").arg(field).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
                // Under or above the field, a gap of a few pixels from it,
                // its left edge at the field's: never over it.
                const bool under = at.top() > f.bottom() && at.top() - f.bottom() <= 4;
                const bool over = at.bottom() < f.top() && f.top() - at.bottom() <= 4;
                const bool along = at.left() == std::min(f.left(), screen.right() + 1 - at.width());
                if (at.intersects(f) || !(under || over) || !along)
                    problems << QStringLiteral("%1: the list at %2,%3 %4x%5 is not beside the field at %6,%7 %8x%9")
                                    .arg(field).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                                    .arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
                if (i == 0 && field == QLatin1String("DOCLGS_NAME1"))
                    keep(screenShot({card, list}), QStringLiteral("lookup.png"));
                list->move(list->pos() + QPoint(40, 30)); // moved aside before it closes
            });
            edit->clickButton();
        }
        QCOMPARE(places.size(), 2);
        if (places[0] != places[1])
            problems << QStringLiteral("%1: opened at %2,%3 then at %4,%5").arg(field).arg(places[0].x()).arg(places[0].y()).arg(places[1].x()).arg(places[1].y());
        card->CloseWithoutAsking = true;
        card->close();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The reading card docks the account's meters under its fields, read
    // only: on the laptop's screen their grid shows every meter of the
    // account at once (the panel is disabled, so it does not scroll).
    void theReadingCardShowsTheAccountsMeters()
    {
        msg::Script script;
        const int house = lastKey(QStringLiteral("select LS_ADRES_ID from T_LS where LS_NPP = %1").arg(m_account));
        for (const char *number : {"ХВ-0012345", "ГВ-0067890", "ЭЛ-0011111"})
            exec(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_NOMER, "
                                "SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) values (%1, %2, 1, '%3', 12.5, 14.25)")
                     .arg(house)
                     .arg(m_account)
                     .arg(QString::fromUtf8(number)));
        auto *card = windows::instanceAs<EditDialogBase>(QStringLiteral("A_T_SHVV_E"));
        QVERIFY(card);
        card->EditNpp = -1;
        card->EditMode = true;
        card->CallerCaption = QStringLiteral("Показания счетчикиков по л.с.");
        card->show();
        QVERIFY(QTest::qWaitForWindowExposed(card));
        auto *accountKey = card->findChild<QSpinBox *>(QStringLiteral("SHVV_NOMLS_ID"));
        QVERIFY(accountKey);
        accountKey->setValue(m_account);
        QCoreApplication::processEvents();
        auto *panel = card->findChild<QWidget *>(QStringLiteral("PanelDannie"));
        QVERIFY(panel);
        QTableView *grid = nullptr;
        for (QTableView *g : panel->findChildren<QTableView *>())
            if (g->isVisible())
                grid = g;
        QVERIFY(grid);
        QCOMPARE(grid->model()->rowCount(), 3);
        // The rows take their heights as the grid lays them out: the panel
        // follows once they have.
        QTRY_VERIFY(grid->rowViewportPosition(2) + grid->rowHeight(2) <= grid->viewport()->height());
        QStringList problems = testsupport::screenProblems(QStringLiteral("A_T_SHVV_E"), card);
        const int last = grid->rowViewportPosition(2) + grid->rowHeight(2);
        if (grid->rowViewportPosition(0) < 0 || last > grid->viewport()->height())
            problems << QStringLiteral("the meters' grid shows rows to %1 px in a view of %2 px").arg(last).arg(grid->viewport()->height());
        keep(screenShot({card}), QStringLiteral("reading_card.png"));
        card->CloseWithoutAsking = true;
        card->close();
        exec(QStringLiteral("delete from T_SHETCHIK"));
        for (const QString &p : std::as_const(problems))
            qWarning("%s", qPrintable(p));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // A message reads its title whole over however short a text: the box
    // sizes itself to its text, and its title bar would cut the rest.
    void messagesReadTheirTitlesWhole_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("document made") << QStringLiteral("Формирование документа окончено!")
                                       << QStringLiteral("Документ сформирован") << int(msg::Icon::Information);
        QTest::newRow("short text, no icon") << QStringLiteral("Формирование документа окончено!") << QStringLiteral("Ок")
                                             << int(msg::Icon::None);
        QTest::newRow("long text") << QStringLiteral("Орвета:Кверант")
                                   << QStringLiteral("Замена характеристик лицевых счетов выполнена")
                                   << int(msg::Icon::Warning);
    }
    void messagesReadTheirTitlesWhole()
    {
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(int, icon);
        const std::unique_ptr<QMessageBox> box =
            msg::makeBox(caption, text, msg::Icon(icon), int(msg::Button::Ok) | int(msg::Button::Cancel), nullptr);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QCoreApplication::processEvents();
        QStringList problems = testsupport::cutTexts(caption, box.get());
        QCOMPARE(box->windowTitle(), caption);
        QCOMPARE(box->text(), text);
        box->hide();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The account's amounts due of four services on the laptop's screen:
    // both grids of "К оплате - оплачено" show every service at once.
    void theAmountsDueShowEveryService()
    {
        msg::Script script;
        const char *services[] = {"Содержание и текущий ремонт", "Отопление", "Холодное водоснабжение", "Вывоз мусора"};
        for (int s = 0; s < 4; ++s)
            fb::execute(app().IBDatabaseNach,
                        QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
                                       "KOPLATE_USLUG_NPP, KOPLATE_USLUG_ID, KOPLATE_USLUG_NAME_EPD, KOPLATE_NACHFULL, "
                                       "KOPLATE_SUMM_USLUG, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, "
                                       "KOPLATE_TARIF, KOPLATE_N_NASKOLKONACH, KOPLATE_BANKPROCENT_KOPLATE) "
                                       "values (%1, 11, 2024, %2, %2, '%3', 1234.56, 1234.56, 0, 0, 0, 178.1, 6.935, 12.35)")
                            .arg(m_account)
                            .arg(s + 1)
                            .arg(QString::fromUtf8(services[s])));
        auto *editor = windows::instanceAs<accounts::AccountEditor>(QStringLiteral("A_T_LS_E"));
        QVERIFY(editor);
        editor->EditNpp = m_account;
        editor->EditMode = true;
        editor->CallerCaption = QStringLiteral("Лицевой счет");
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        auto *pages = editor->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        QVERIFY(pages);
        pages->setCurrentIndex(2);
        QCoreApplication::processEvents();
        QStringList problems = testsupport::screenProblems(QStringLiteral("A_T_LS_E [К оплате - оплачено]"), editor);
        for (const char *grid : {"DBGridEhKoplate1", "DBGridEhKoplate2"}) {
            auto *g = editor->findChild<QTableView *>(QString::fromLatin1(grid));
            QVERIFY(g && g->isVisible());
            QCOMPARE(g->model()->rowCount(), 4);
            const int last = g->rowViewportPosition(3) + g->rowHeight(3);
            if (last > g->viewport()->height() || g->rowViewportPosition(0) < 0)
                problems << QStringLiteral("%1 shows rows to %2 px in a view of %3 px").arg(QString::fromLatin1(grid)).arg(last).arg(g->viewport()->height());
        }
        // Every cell as the grids show it, by its title: a rate and a norm
        // with the decimals they have, amounts in kopecks.
        const auto cell = [editor](const char *grid, const QString &title) {
            auto *g = editor->findChild<QTableView *>(QString::fromLatin1(grid));
            for (int c = 0; c < g->model()->columnCount(); ++c)
                if (g->model()->headerData(c, Qt::Horizontal).toString() == title)
                    return g->model()->index(0, c).data().toString();
            return QStringLiteral("no column ") + title;
        };
        QCOMPARE(cell("DBGridEhKoplate1", QStringLiteral("Начисления\nна сколько")), QStringLiteral("6,935"));
        QCOMPARE(cell("DBGridEhKoplate1", QStringLiteral("Начисления\nтариф")), QStringLiteral("178,10"));
        QCOMPARE(cell("DBGridEhKoplate1", QStringLiteral("Начисления\nначислено")), QStringLiteral("1234,56"));
        QCOMPARE(cell("DBGridEhKoplate2", QStringLiteral("К оплате с %банка")), QStringLiteral("1246,91"));
        keep(screenShot({editor}), QStringLiteral("amounts_due.png"));
        pages->setCurrentIndex(0);
        editor->CloseWithoutAsking = true;
        editor->close();
        fb::execute(app().IBDatabaseNach, QStringLiteral("delete from T_KOPLATE"));
        for (const QString &p : std::as_const(problems))
            qWarning("%s", qPrintable(p));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Every list the account editor docks, at the laptop's size: its buttons
    // side by side, none over another, every one reached.
    void everyDockedListFits()
    {
        msg::Script script;
        auto *editor = windows::instanceAs<accounts::AccountEditor>(QStringLiteral("A_T_LS_E"));
        QVERIFY(editor);
        editor->EditNpp = m_account;
        editor->EditMode = true;
        editor->CallerCaption = QStringLiteral("Лицевой счет");
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        auto *pages = editor->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        QVERIFY(pages);
        QStringList problems;
        int docked = 0;
        for (const char *panel : {"Panel9", "Panel10"}) {
            auto *buttons = editor->findChild<QWidget *>(QString::fromLatin1(panel));
            QVERIFY(buttons);
            for (int i = 0; i < pages->count(); ++i)
                if (pages->widget(i)->isAncestorOf(buttons))
                    pages->setCurrentIndex(i);
            QCoreApplication::processEvents();
            for (QPushButton *b : buttons->findChildren<QPushButton *>()) {
                // The balance commands open windows of their own: no list.
                const QStringList commands{QStringLiteral("sBitBtn29"), QStringLiteral("sBitBtn30"), QStringLiteral("sBitBtn33")};
                if (!b->isVisible() || !b->isEnabled() || commands.contains(b->objectName()))
                    continue;
                script.clear();
                b->click();
                QCoreApplication::processEvents();
                ++docked;
                const QString name = QStringLiteral("A_T_LS_E [%1]").arg(b->text());
                problems += testsupport::screenProblems(name, editor);
                if (b->objectName() == QLatin1String("sBitBtn7"))
                    keep(screenShot({editor}), QStringLiteral("certificates_docked.png"));
            }
        }
        QVERIFY(docked > 5);
        pages->setCurrentIndex(0);
        editor->CloseWithoutAsking = true;
        editor->close();
        problems.removeDuplicates();
        for (const QString &p : std::as_const(problems))
            qWarning("%s", qPrintable(p));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The main window at the size it opens with shows every menu of its bar,
    // also with the administrator's menu: none hides behind the bar's "»".
    void theMainWindowShowsEveryMenu()
    {
        MainForm::showSplash = false;
        MainForm main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(main.frameGeometry().width() <= testsupport::kLaptopScreen.width());
        auto everyMenuShows = [&main] {
            QCoreApplication::processEvents();
            QMenuBar *bar = main.menuBar();
            auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
            QStringList hidden;
            for (QAction *a : bar->actions())
                if (a->isVisible() && !bar->rect().contains(bar->actionGeometry(a)))
                    hidden << a->text();
            return (more && more->isVisible() ? QStringLiteral("»; ") : QString()) + hidden.join(QStringLiteral(", "));
        };
        QCOMPARE(everyMenuShows(), QString());
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QVERIFY(main.specialMenu->menuAction()->isVisible());
        QCOMPARE(everyMenuShows(), QString());
        main.hide();
        app().AdminSetupMode = false;
    }

    void cleanupTestCase()
    {
        for (const QString &n : windows::registeredNames())
            windows::unregister(n);
        app().closeConnections();
    }
};

int main(int argc, char **argv)
{
    // The offscreen screen of a laptop.
    QTemporaryDir dir;
    if (!testsupport::useLaptopScreen(dir.path()))
        return 2;
    QApplication a(argc, argv);
    TestScreenFit t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_screenfit.moc"
