// SIGTERM and SIGINT end a logged-in program as closing its main window does.
// The test starts this same program as a driver that goes through the real
// start-up (database choice, login, main window) and then signals it.
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/application.h"
#include "shell/databaselist.h"
#include "shell/loadbasedialog.h"
#include "shell/logindialog.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "testsupport.h"
#include "waitguard.h"

#include <QPushButton>
#include <QtTest>

#include <csignal>

namespace {

template <typename T, typename F>
void whenModal(F action, int triesLeft = 1000)
{
    QTimer::singleShot(20, [action, triesLeft] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()); w && w->isVisible()) {
            QPointer<T> guard(w);
            QTimer::singleShot(50, [guard, action] {
                if (guard)
                    action(guard.data());
            });
            return;
        }
        if (triesLeft > 0)
            whenModal<T>(action, triesLeft - 1);
    });
}

template <typename F>
void whenMainShown(F action, int triesLeft = 1000)
{
    QTimer::singleShot(20, [action, triesLeft] {
        MainForm *m = mainForm();
        if (m && m->isVisible() && !QApplication::activeModalWidget()) {
            action(m);
            return;
        }
        if (triesLeft > 0)
            whenMainShown(action, triesLeft - 1);
    });
}

// The driver: the program's own start-up in its working folder, whose
// config.ini lists the database; "READY <sessions>" once the main window is
// up (or "LOGIN" while the login window is), then it runs until it ends.
int runDriver(int argc, char **argv, bool stopAtLogin)
{
    Application qa(argc, argv);
    msg::Script script;
    MainForm::showSplash = false;
    whenModal<LoadBaseDialog>([](LoadBaseDialog *choice) { QTest::mouseClick(choice->okButton, Qt::LeftButton); });
    if (stopAtLogin) {
        whenModal<LoginDialog>([](LoginDialog *) {
            QTextStream(stdout) << "LOGIN" << Qt::endl;
        });
    } else {
        whenModal<LoginDialog>([](LoginDialog *login) { QTest::mouseClick(login->okButton, Qt::LeftButton); });
        whenMainShown([](MainForm *) {
            fb::Query q(&app().IBDatabase1);
            q.setSql(QStringLiteral("select count(*) from T_USERSSESION"));
            q.open();
            const qint64 n = q.field(0).toInt();
            q.transaction()->commit();
            QTextStream(stdout) << "READY " << n << Qt::endl;
        });
    }
    return runProgram(qa);
}

int sessionRows(const QString &path)
{
    fb::Database db(path);
    db.open();
    fb::Query q(&db);
    q.setSql(QStringLiteral("select count(*) from T_USERSSESION"));
    q.open();
    const int n = int(q.field(0).toInt());
    q.transaction()->commit();
    return n;
}

} // namespace

class TestSignals : public QObject {
    Q_OBJECT
private slots:
    void signalEndsTheProgramAsClosingDoes_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("atLogin");
        QTest::newRow("SIGTERM in the main window") << int(SIGTERM) << false;
        QTest::newRow("SIGINT in the main window") << int(SIGINT) << false;
        QTest::newRow("SIGTERM at the login") << int(SIGTERM) << true;
    }
    void signalEndsTheProgramAsClosingDoes()
    {
        QFETCH(int, signal);
        QFETCH(bool, atLogin);
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        QTemporaryDir work;
        QVERIFY(dblist::save(work.path(), {{QStringLiteral("База_1"), set.mainPath()}}));

        QProcess p;
        p.setWorkingDirectory(work.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DOMSCHET_HOME"), work.path());
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(),
                {atLogin ? QStringLiteral("--driver-login") : QStringLiteral("--driver")});
        QVERIFY(p.waitForStarted());
        QByteArray out;
        QElapsedTimer t;
        t.start();
        const QByteArray ready = atLogin ? QByteArray("LOGIN") : QByteArray("READY 1");
        while (!out.contains(ready) && t.elapsed() < testsupport::waitGuardMs && p.state() == QProcess::Running) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        QVERIFY2(out.contains(ready), (out + p.readAllStandardError()).constData());

        QVERIFY(::kill(pid_t(p.processId()), signal) == 0);
        // It ends by itself (a program that ignored the signal would run on
        // until the guard); how fast is the machine's business.
        QVERIFY2(p.waitForFinished(testsupport::waitGuardMs), "the program did not end on the signal");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // The files are free again and no session is left behind.
        QCOMPARE(sessionRows(set.mainPath()), 0);
    }
};

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--driver") == 0)
            return runDriver(argc, argv, false);
        if (qstrcmp(argv[i], "--driver-login") == 0)
            return runDriver(argc, argv, true);
    }
    QCoreApplication qa(argc, argv);
    TestSignals t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_signals.moc"
