// The main window answers after every preview: a report command chosen in
// the main menu with the mouse asks its dialogs, works under the wait
// window, shows its previews; the user closes them and the next command of
// the menu, chosen with the mouse or the keyboard, runs at once.
#include "platform/messages.h"
#include "platform/reportpreview.h"
#include "platform/waitwindow.h"
#include "shell/application.h"
#include "shell/formservices.h"
#include "shell/mainform.h"
#include "shell/mainmenu.h"
#include "shell/reportlookup.h"
#include "shell/windowregistry.h"
#include "dbtest.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QThread>
#include <QtTest>

namespace {

// The path of a command in the menu by the captions, as the user reads it.
QAction *menuAction(QMenuBar *bar, const QStringList &path)
{
    QList<QAction *> level = bar->actions();
    QAction *found = nullptr;
    for (const QString &caption : path) {
        found = nullptr;
        for (QAction *a : std::as_const(level))
            if (a->text() == caption && a->isVisible())
                found = a;
        if (!found)
            return nullptr;
        level = found->menu() ? found->menu()->actions() : QList<QAction *>{};
    }
    return found;
}

// Chooses the command at `path` with the mouse: a click on the bar's menu,
// then on each item down to the command, each in the popup that opened.
bool chooseWithMouse(QMenuBar *bar, const QStringList &path)
{
    QAction *top = menuAction(bar, {path.first()});
    if (!top)
        return false;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QList<QAction *> level = top->menu() ? top->menu()->actions() : QList<QAction *>{};
    for (int i = 1; i < path.size(); ++i) {
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!popup || !QTest::qWaitForWindowExposed(popup))
            return false;
        QAction *item = nullptr;
        for (QAction *a : popup->actions())
            if (a->text() == path.at(i))
                item = a;
        if (!item)
            return false;
        const QPoint at = popup->actionGeometry(item).center();
        QTest::mouseMove(popup, at);
        QTest::mouseClick(popup, Qt::LeftButton, {}, at);
    }
    return true;
}

} // namespace

class TestMenuAfterPreview : public QObject {
    Q_OBJECT

    std::unique_ptr<MainForm> m_main;
    int m_probeRuns = 0;

    // A report command as the report commands go: its dialog, the work under
    // the wait window, a message before the print, then its previews over
    // the main window.
    static void reportCommand(int previews)
    {
        QDialog dialog(mainForm());
        dialog.setObjectName(QStringLiteral("ProbeReportDialog"));
        auto *ok = new QPushButton(QStringLiteral("Ок"), &dialog);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        testsupport::onNextModal([](QWidget *w) {
            if (auto *b = w->findChild<QPushButton *>())
                QTest::mouseClick(b, Qt::LeftButton);
        });
        windows::showModal(&dialog);
        ThreadWindow wait;
        wait.SetDelay(0);
        wait.run([] { QThread::msleep(50); });
        testsupport::onNextModal([](QWidget *w) {
            if (auto *b = w->findChild<QPushButton *>())
                QTest::mouseClick(b, Qt::LeftButton);
        });
        msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Сейчас будет сформирован отчет для печати."),
                  msg::Icon::Warning);
        for (int i = 0; i < previews; ++i) {
            auto r = std::make_shared<report::PreparedReport>();
            r->title = QStringLiteral("Отчет %1").arg(i + 1);
            r->pages.append(report::PreparedPage{});
            showReportPreview(r, nullptr);
        }
    }

private slots:
    void initTestCase()
    {
        forms::installInputRules();
        MainForm::showSplash = false;
        m_main = std::make_unique<MainForm>();
        // Two commands of the report menu stand in for the antenna's three
        // previews and the ЕПД's one; "Калькулятор" is the next command.
        windows::registerAction(QStringLiteral("N73"), [] { reportCommand(3); });
        windows::registerAction(QStringLiteral("N29"), [] { reportCommand(1); });
        windows::registerAction(QStringLiteral("N65"), [this] { ++m_probeRuns; });
        m_main->show();
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    }
    void cleanupTestCase()
    {
        for (const QString &n : windows::registeredNames())
            windows::unregister(n);
        m_main.reset();
    }

    void theMenuAnswersAfterThePreviewsClose_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("previews");
        QTest::newRow("antenna") << QStringList{"Отчеты", "Отчеты по потерям от льгот для поставщиков услуг",
                                                "Для Мостелеком (по антенне)", "Свод"}
                                 << 3;
        QTest::newRow("ЕПД") << QStringList{"Отчеты", "ЕПД"} << 1;
    }
    void theMenuAnswersAfterThePreviewsClose()
    {
        QFETCH(QStringList, command);
        QFETCH(int, previews);
        QMenuBar *bar = m_main->menuBar();
        QVERIFY(chooseWithMouse(bar, command));
        QList<report::PreviewWindow *> shown = m_main->findChildren<report::PreviewWindow *>();
        QCOMPARE(shown.size(), previews);
        // The user closes each preview with its button.
        for (report::PreviewWindow *p : shown) {
            QVERIFY(QTest::qWaitForWindowExposed(p));
            QPointer<report::PreviewWindow> gone(p);
            QTest::mouseClick(p->closeButton, Qt::LeftButton);
            QTRY_VERIFY(!gone);
        }
        // The input is back in the main window, where the user was.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(m_main.get()));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(m_main->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        // The next command with the mouse.
        const int before = m_probeRuns;
        QVERIFY(chooseWithMouse(bar, {"Отчеты", "Специальные", "Список услуг по л.с."}));
        QTRY_COMPARE(m_probeRuns, before + 1);
    }
};

QTEST_MAIN(TestMenuAfterPreview)
#include "tst_menuafterpreview.moc"
