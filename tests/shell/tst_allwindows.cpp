// Every window the program registers opens on a freshly created set of
// databases: its queries find the tables and columns they name. The pieces of
// the program are written apart, so this is where a list that joins a book
// nobody created, or reads a column another part renamed, shows up.
#include "platform/fbdb.h"
#include "program/registerall.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/connection.h"
#include "shell/windowregistry.h"
#include "testsupport.h"

#include <QApplication>
#include <QWidget>
#include <QtTest>

class TestAllWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;

private slots:
    void initTestCase()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        msg::Script script;
        QCOMPARE(connection::connectPath(m_set->mainPath()), connection::Outcome::Connected);
        program::registerAllWindows();
    }

    void everyRegisteredWindowOpens()
    {
        msg::Script script;
        QStringList failures;
        QStringList names = windows::registeredNames();
        names.sort();
        int opened = 0;
        for (const QString &name : std::as_const(names)) {
            if (!windows::isWindow(name))
                continue;
            try {
                QWidget *w = windows::instance(name);
                if (!w) {
                    failures << name + QStringLiteral(": no instance");
                    continue;
                }
                w->show();
                QCoreApplication::processEvents();
                w->hide();
                ++opened;
            } catch (const fb::Error &e) {
                failures << name + QStringLiteral(": ") + e.message();
            } catch (const std::exception &e) {
                failures << name + QStringLiteral(": ") + QString::fromUtf8(e.what());
            }
            // A window that refused to open says why in a message box; the
            // ones that only inform (empty lists and the like) are fine.
            for (const auto &s : script.shown())
                if (s.caption == QStringLiteral("Ошибка") || s.caption == QStringLiteral("Ошибка!"))
                    failures << name + QStringLiteral(": ") + s.text;
            script.clear();
        }
        QVERIFY(opened > 50);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        for (const QString &n : windows::registeredNames())
            windows::unregister(n);
        app().closeConnections();
    }
};

QTEST_MAIN(TestAllWindows)
#include "tst_allwindows.moc"
