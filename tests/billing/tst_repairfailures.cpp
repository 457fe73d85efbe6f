// What the repair after an interrupted month change says when the server
// fails it: words naming what was not done; the server's text is in the
// error log alone.
#include "billing/monthchange.h"
#include "billing/monthchangerepair.h"
#include "platform/codepage.h"
#include "platform/fbdb.h"
#include "shell/appcontext.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace billing;

namespace {

const QString kServerText = QStringLiteral("SERVER-OWN-TEXT: internal consistency check");

QStringList logLines(const QString &folder)
{
    QFile f(errorlog::filePath(folder));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return cp::fromCp1251(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

class RepairFailuresTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_logs;

private slots:
    void init()
    {
        QVERIFY(m_logs.isValid());
        app().DbFolder = m_logs.path();
        QFile::remove(errorlog::filePath(m_logs.path()));
    }

    // Forced writes switched on again, then the main database does not
    // open: both are said in words, the server's text logged for each.
    void aMainDatabaseThatDoesNotOpenAgainIsToldInWords()
    {
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        fb::Database main(set.mainPath());
        main.setParams({QStringLiteral("lc_ctype=UTF8")});
        main.open();
        const DatabaseLocation where = DatabaseLocation::forLocalFile(set.mainPath());
        QVERIFY(markForcedWritesOff(where));
        PeriodChangeRepair repair(main, where);
        repair.closeMain = [&main] { main.close(); };
        repair.reopenMain = [] { throw fb::Error(kServerText, 335544569, -104, {335544569}); };
        const QStringList lines = repair.run();
        const QString words = QStringLiteral("сервер не выполнил шаг (код ошибки 335544569). Текст ошибки сервера "
                                             "записан в журнал ошибок.");
        QCOMPARE(lines, QStringList({QStringLiteral("Не удалось привести базу в порядок после прерванной смены периода: ")
                                         + words,
                                     QStringLiteral("Основная база данных не открыта: ") + words}));
        QVERIFY(!forcedWritesMarked(where)); // switched on before the failure
        const QStringList logged = logLines(m_logs.path());
        QCOMPARE(logged.size(), 2);
        QVERIFY2(logged[0].startsWith(QStringLiteral("Приведение базы в порядок после смены периода: ") + kServerText),
                 qPrintable(logged[0]));
        QVERIFY2(logged[1].startsWith(kServerText), qPrintable(logged[1]));
    }

    // Forced writes of a file that is no database: the file named, the
    // engine's text logged.
    void forcedWritesOfABrokenFileAreRefusedInWords()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("BAZA.GDB"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
        f.close();
        const DatabaseLocation where = DatabaseLocation::forLocalFile(path);
        QVERIFY(markForcedWritesOff(where));
        QString error;
        QVERIFY(!restoreForcedWrites(where, &error));
        QCOMPARE(error, QStringLiteral("файл не является базой данных Firebird. Текст ошибки сервера записан в журнал "
                                       "ошибок."));
        QVERIFY(forcedWritesMarked(where)); // tried again at the next start
        const QStringList logged = logLines(m_logs.path());
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged[0].startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")), qPrintable(logged[0]));
        QVERIFY(logged[0].size() > path.size() + 30); // the engine's own text follows
    }
};

int main(int argc, char **argv)
{
    QApplication qa(argc, argv);
    RepairFailuresTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_repairfailures.moc"
