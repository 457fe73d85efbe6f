// Every window the program registers, opened on a laptop screen of 1366×768
// with an office's usual data, held to the screen-fit checker of the tests'
// support (screenfit.h): the window fits the screen, its controls can be
// reached without scrolling sideways, and what it shows reads whole.
#include "accounts/accounteditor.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "shell/appcontext.h"
#include "shell/connection.h"
#include "shell/formservices.h"
#include "shell/mainform.h"
#include "shell/windowregistry.h"
#include "screenfit.h"
#include "testsupport.h"

#include <QApplication>
#include <QMenuBar>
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
                        if (t->currentIndex() == i)
                            problems += testsupport::screenProblems(name + QStringLiteral(" [") + t->tabText(i) + QLatin1Char(']'), w,
                                                                     &m_captionsRead);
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
