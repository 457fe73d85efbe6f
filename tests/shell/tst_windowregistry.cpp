// The window registry: one kept instance per name, modal showing of dialogs
// and of plain widgets, actions, replacement and removal.
#include "shell/settings.h"
#include "shell/windowregistry.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

class TestWindowRegistry : public QObject {
    Q_OBJECT
private slots:
    void instanceIsMadeOnceAndKept()
    {
        int made = 0;
        windows::registerWindow(QStringLiteral("A_S_TEST"), [&](QWidget *parent) {
            ++made;
            return new QDialog(parent);
        });
        QVERIFY(windows::isRegistered(QStringLiteral("A_S_TEST")));
        QVERIFY(windows::isWindow(QStringLiteral("A_S_TEST")));
        QCOMPARE(made, 0); // nothing is made before it is needed
        QWidget *first = windows::instance(QStringLiteral("A_S_TEST"));
        QCOMPARE(first->objectName(), QStringLiteral("A_S_TEST"));
        QCOMPARE(windows::instance(QStringLiteral("A_S_TEST")), first);
        QCOMPARE(made, 1);

        // A replaced window drops its old instance.
        QPointer<QWidget> old = first;
        windows::registerWindow(QStringLiteral("A_S_TEST"), [](QWidget *parent) { return new QDialog(parent); });
        QVERIFY(old.isNull());
        windows::unregister(QStringLiteral("A_S_TEST"));
        QVERIFY(!windows::isRegistered(QStringLiteral("A_S_TEST")));
        QVERIFY(!windows::instance(QStringLiteral("A_S_TEST")));
        QVERIFY(!windows::open(QStringLiteral("A_S_TEST")));
    }

    void openShowsModallyAndReturnsWhenClosed()
    {
        // A plain widget is shown application-modal and waited for like a dialog.
        windows::registerWindow(QStringLiteral("A_T_PLAIN"), [](QWidget *) { return new QWidget; });
        QWidget *w = windows::instance(QStringLiteral("A_T_PLAIN"));
        bool wasModal = false;
        QTimer::singleShot(30, [&] {
            wasModal = w->isVisible() && w->isModal();
            w->close();
        });
        QVERIFY(windows::open(QStringLiteral("A_T_PLAIN")));
        QVERIFY(wasModal);
        QVERIFY(!w->isVisible());
        windows::unregister(QStringLiteral("A_T_PLAIN"));

        windows::registerWindow(QStringLiteral("A_T_DIALOG"), [](QWidget *p) { return new QDialog(p); });
        auto *d = qobject_cast<QDialog *>(windows::instance(QStringLiteral("A_T_DIALOG")));
        QTimer::singleShot(30, d, &QDialog::accept);
        QVERIFY(windows::open(QStringLiteral("A_T_DIALOG")));
        QCOMPARE(d->result(), int(QDialog::Accepted));
        windows::unregister(QStringLiteral("A_T_DIALOG"));
    }

    void actionsAndChangeSignal()
    {
        QSignalSpy changed(windows::notifier(), &windows::Notifier::changed);
        int runs = 0;
        windows::registerAction(QStringLiteral("N999"), [&] { ++runs; });
        QVERIFY(!windows::isWindow(QStringLiteral("N999")));
        QVERIFY(!windows::instance(QStringLiteral("N999")));
        QVERIFY(windows::open(QStringLiteral("N999")));
        QCOMPARE(runs, 1);
        // An action may replace itself while it runs.
        windows::registerAction(QStringLiteral("N999"), [&] {
            windows::registerAction(QStringLiteral("N999"), [&] { runs += 10; });
        });
        windows::open(QStringLiteral("N999"));
        windows::open(QStringLiteral("N999"));
        QCOMPARE(runs, 11);
        windows::unregister(QStringLiteral("N999"));
        QCOMPARE(changed.count(), 4);
    }

    void windowInputsTakeTheColourOfTheirTag()
    {
        QWidget window;
        auto *main = new QLineEdit(&window);
        main->setProperty("Tag", 0);
        auto *passport = new QLineEdit(&window);
        passport->setProperty("Tag", 3);
        auto *plain = new QLineEdit(&window);
        const QColor plainBase = plain->palette().color(QPalette::Base);
        uisettings::applyToWindow(&window);
        QCOMPARE(main->palette().color(QPalette::Base), QColor(Qt::red));
        QCOMPARE(passport->palette().color(QPalette::Base), QColor(192, 192, 192));
        QCOMPARE(plain->palette().color(QPalette::Base), plainBase);
    }
};

QTEST_MAIN(TestWindowRegistry)
#include "tst_windowregistry.moc"
