// Where windows open: a dialog at the same place every time, centred on the
// window it belongs to, however it was moved the time before (the month
// change dialog, whose "Ок" a click would otherwise miss); a window opened
// by a command in front of the main window and active.
#include "billing/monthchangewindows.h"
#include "platform/fbdb.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/windowregistry.h"
#include "dbtest.h"
#include "testsupport.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QtTest>

class TestWindowPlacement : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempDatabaseSet> m_set;

    static QString where(const QRect &r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

private slots:
    void initTestCase() { forms::installInputRules(); }

    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openAppOn(*m_set);
        testsupport::setOpenPeriod(0, 2024, QStringLiteral("Январь 2024"));
    }
    void cleanup()
    {
        app().closeConnections();
        m_set.reset();
    }

    void theMonthChangeDialogOpensAtOnePlaceCentredOnItsParent()
    {
        QMainWindow main;
        main.setGeometry(60, 50, 640, 480);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        billing::MonthNextDialog dialog(&main);
        QList<QRect> places;
        for (int i = 0; i < 3; ++i) {
            testsupport::onNextModal([&](QWidget *w) {
                QCOMPARE(w, static_cast<QWidget *>(&dialog));
                places << dialog.frameGeometry();
                // The user drags it aside before closing it.
                dialog.move(dialog.pos() + QPoint(37 * (i + 1), 23 * (i + 1)));
                dialog.cancelButton->click();
            });
            windows::showModal(&dialog);
        }
        QCOMPARE(places.size(), 3);
        QCOMPARE(where(places[1]), where(places[0]));
        QCOMPARE(where(places[2]), where(places[0]));
        const QPoint off = places[0].center() - main.frameGeometry().center();
        QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1,
                 qPrintable(where(places[0]) + QStringLiteral(" over ") + where(main.frameGeometry())));
    }

    // A window a command shows while the maximised main window is active
    // comes in front of it and takes the input.
    void aWindowShownByACommandComesInFront()
    {
        QMainWindow main;
        main.showMaximized();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QDialog log(&main);
        log.setWindowTitle(QStringLiteral("Сообщение"));
        log.resize(300, 200);
        log.show();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&log));
        // Hidden and shown again: in front again.
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        log.hide();
        log.show();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&log));
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
