// The main window answers after every preview: the antenna's summary and
// the ЕПД chosen in the main menu with the mouse, their dialogs answered as
// the user answers them, their previews closed with their own button; the
// next command of the menu, chosen with the mouse and then with the keys,
// runs at once.
#include "epdfixture.h"

#include "platform/messages.h"
#include "platform/reportpreview.h"
#include "reports/epdoptions.h"
#include "selections/reportdialog.h"
#include "shell/formservices.h"
#include "shell/mainform.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

using testsupport::onNextModal;
using testsupport::run;

namespace {

QAction *menuAction(const QList<QAction *> &level, const QString &caption)
{
    for (QAction *a : level)
        if (a->text() == caption && a->isVisible())
            return a;
    return nullptr;
}

// Chooses the command at `path` with the mouse: a click on the bar's menu,
// then on each item down to the command, each in the popup that opened.
bool chooseWithMouse(QMenuBar *bar, const QStringList &path)
{
    QAction *top = menuAction(bar->actions(), path.first());
    if (!top)
        return false;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    for (int i = 1; i < path.size(); ++i) {
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!popup || !QTest::qWaitForWindowExposed(popup))
            return false;
        QAction *item = menuAction(popup->actions(), path.at(i));
        if (!item || !item->isEnabled())
            return false;
        const QPoint at = popup->actionGeometry(item).center();
        QTest::mouseMove(popup, at);
        QTest::mouseClick(popup, Qt::LeftButton, {}, at);
    }
    return true;
}

// Chooses the command at `path` with the keys: Alt and the bar's menu's
// letter is no part of these menus, so F10 walks into the bar, the arrows
// and Enter down to the command.
bool chooseWithKeys(QMainWindow *main, const QStringList &path)
{
    QMenuBar *bar = main->menuBar();
    QList<QAction *> level = bar->actions();
    QAction *top = menuAction(level, path.first());
    if (!top)
        return false;
    // A click on the bar's menu opens it; the keys walk from there.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    level = top->menu()->actions();
    for (int i = 1; i < path.size(); ++i) {
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!popup || !QTest::qWaitForWindowExposed(popup))
            return false;
        QAction *item = menuAction(popup->actions(), path.at(i));
        if (!item)
            return false;
        for (int guard = 0; popup->activeAction() != item && guard < 100; ++guard)
            QTest::keyClick(popup, Qt::Key_Down);
        if (popup->activeAction() != item)
            return false;
        QTest::keyClick(popup, item->menu() ? Qt::Key_Right : Qt::Key_Return);
    }
    return true;
}

} // namespace

class TestMenuAfterPreview : public QObject {
    Q_OBJECT
    epdfixture::Office m_office;
    std::unique_ptr<MainForm> m_main;
    int m_probeRuns = 0;

    // The main menu over the office's set, every command registered; the
    // next command, "Список услуг по л.с.", counts its runs.
    void openMain()
    {
        MainForm::showSplash = false;
        m_main = std::make_unique<MainForm>(); // it drops the connections it finds
        app().IBDatabase1.open();
        app().IBDatabaseNach.open();
        program::registerAllWindows();
        windows::registerAction(QStringLiteral("N65"), [this] { ++m_probeRuns; });
        m_main->show();
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    }

    // The user closes every preview with its own button.
    static void closePreviews(QWidget *main, int expected)
    {
        const QList<report::PreviewWindow *> shown = main->findChildren<report::PreviewWindow *>();
        QCOMPARE(shown.size(), expected);
        for (report::PreviewWindow *p : shown) {
            QVERIFY(QTest::qWaitForWindowExposed(p));
            QPointer<report::PreviewWindow> gone(p);
            QTest::mouseClick(p->closeButton, Qt::LeftButton);
            QTRY_VERIFY(!gone);
        }
    }

    void nextCommandsRun()
    {
        // Nothing left that holds the input.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(m_main->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(m_main.get()));
        const QStringList next{QStringLiteral("Отчеты"), QStringLiteral("Специальные"), QStringLiteral("Список услуг по л.с.")};
        const int before = m_probeRuns;
        QVERIFY(chooseWithMouse(m_main->menuBar(), next));
        QTRY_COMPARE(m_probeRuns, before + 1);
        QVERIFY(chooseWithKeys(m_main.get(), next));
        QTRY_COMPARE(m_probeRuns, before + 2);
    }

private slots:
    void initTestCase() { forms::installInputRules(); }
    void init()
    {
        QVERIFY(m_office.start());
        epdfixture::fillRequisites();
    }
    void cleanup()
    {
        m_main.reset();
        m_office.stop();
    }

    // "Отчеты > ЕПД": the period, the options, the preview of the office's
    // documents.
    void afterTheEpd()
    {
        run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (?, ?, ?)"),
            {QStringLiteral("Март 2024"), 2, 2024}, &app().IBDatabaseNach);
        run(QStringLiteral(
                "insert into T_KOPLATE (KOPLATE_SETTINGS_NAME, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
                "KOPLATE_NOMLS_ID, KOPLATE_ADRES_NAME, KOPLATE_LS_NOMLS, KOPLATE_FIOSOBSTVENNIK, KOPLATE_USLUG_NPP, "
                "KOPLATE_USLUG_ID, KOPLATE_USLUG_NAME_EPD, KOPLATE_NACHFULL, KOPLATE_SUMM_USLUG, KOPLATE_SALDO_IN, "
                "KOPLATE_SUM_SALDO_OUT, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_ADRES_NPP, "
                "KOPLATE_KW_CIFRA, KOPLATE_DOBR, KOPLATE_SUBSID, KOPLATE_TARIF, KOPLATE_N_NASKOLKONACH) "
                "values ('Март 2024', 2, 2024, 5, 'ул. Садовая д.1', '10005', 'Иванов И.И.', 1, 1, 'Содержание', "
                "100, 100, 0, 100, 0, 0, 0, 1, 5, 0, 1, 1, 1)"),
            {}, &app().IBDatabaseNach);
        openMain();
        onNextModal([](QWidget *w) {
            auto *period = qobject_cast<selections::ReportDialog *>(w);
            QVERIFY(period);
            onNextModal([](QWidget *o) {
                auto *options = qobject_cast<reports::epd::EpdOptionsDialog *>(o);
                QVERIFY(options);
                QTest::mouseClick(options->okButton, Qt::LeftButton);
            });
            QTest::mouseClick(period->okButton, Qt::LeftButton);
        });
        msg::Script boxes;
        QVERIFY(chooseWithMouse(m_main->menuBar(), {QStringLiteral("Отчеты"), QStringLiteral("ЕПД")}));
        closePreviews(m_main.get(), 1);
        formRichText()->hide();
        nextCommandsRun();
    }

    // "Отчеты > ... > Для Мостелеком (по антенне) > Свод": the selection,
    // the losses' files under the wait window, the message, three previews.
    void afterTheAntennaSummary()
    {
        openMain();
        onNextModal([](QWidget *w) {
            auto *selection = qobject_cast<selections::ReportDialog *>(w);
            QVERIFY(selection);
            QTest::mouseClick(selection->okButton, Qt::LeftButton);
        });
        msg::Script boxes; // the messages before the print, and the offer to copy the files: "Нет"
        boxes.answer(msg::Button::Ok);
        QVERIFY(chooseWithMouse(m_main->menuBar(),
                                {QStringLiteral("Отчеты"), QStringLiteral("Отчеты по потерям от льгот для поставщиков услуг"),
                                 QStringLiteral("Для Мостелеком (по антенне)"), QStringLiteral("Свод")}));
        closePreviews(m_main.get(), 3);
        formRichText()->hide();
        nextCommandsRun();
    }
};

QTEST_MAIN(TestMenuAfterPreview)
#include "tst_menuafterpreview.moc"
