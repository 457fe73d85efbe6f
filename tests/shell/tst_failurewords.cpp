// A failure of the database layer in the user's words: the server's text
// is never shown, it is the last line of the error log, after what was
// being done; the program's own words pass as they are.
#include "platform/codepage.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/application.h"
#include "shell/connection.h"
#include "shell/failurewords.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

namespace {

// What no word of the program says: where it is seen, the server's text
// got through.
const QString kServerText = QStringLiteral("SERVER-OWN-TEXT: internal Firebird consistency check\n-At line 3");

QString lastLogLine()
{
    QFile f(errorlog::filePath(app().DbFolder));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = cp::fromCp1251(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

class FailureWordsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        app().DbFolder = m_dir.path();
        QFile::remove(errorlog::filePath(m_dir.path()));
    }

    void serverFailuresAreToldInWords_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("words");
        const QString note = QStringLiteral(". Текст ошибки сервера записан в журнал ошибок.");
        QTest::newRow("lock conflict") << qint64(335544345)
                                       << QStringLiteral("данные сейчас изменяет другой пользователь. Повторите, когда он закончит") + note;
        QTest::newRow("update conflict") << qint64(335544451)
                                         << QStringLiteral("данные сейчас изменяет другой пользователь. Повторите, когда он закончит") + note;
        QTest::newRow("shutdown") << qint64(335544528)
                                  << QStringLiteral("база данных закрыта администратором сервера (gfix -shut), ее открывает gfix -online") + note;
        QTest::newRow("connection lost") << qint64(335544648)
                                         << QStringLiteral("соединение с сервером базы данных прервано (сервер остановлен или база отключена администратором)") + note;
        QTest::newRow("no server") << qint64(335544722)
                                   << QStringLiteral("сервер базы данных не отвечает (он не запущен, или неверно указаны имя компьютера "
                                                     "или порт, или соединение закрыто сетью)") + note;
        QTest::newRow("login refused") << qint64(335544472) << QStringLiteral("сервер не принял имя пользователя или пароль") + note;
        QTest::newRow("no right") << qint64(335544352)
                                  << QStringLiteral("у учетной записи SYSDBA нет прав на это действие") + note;
        QTest::newRow("damaged") << qint64(335544335)
                                 << QStringLiteral("файл базы данных поврежден; его исправляет администратор (обслуживание базы данных)") + note;
        QTest::newRow("no database") << qint64(335544323) << QStringLiteral("файл не является базой данных Firebird") + note;
        QTest::newRow("cannot open") << qint64(335544344)
                                     << QStringLiteral("сервер не может открыть файл базы данных (его нет, или к нему нет доступа)") + note;
        QTest::newRow("overflow") << qint64(335544321) << QStringLiteral("число не помещается в поле: проверьте введенные числа") + note;
        QTest::newRow("any other") << qint64(335544569) << QStringLiteral("сервер не выполнил шаг (код ошибки 335544569)") + note;
    }

    void serverFailuresAreToldInWords()
    {
        QFETCH(qint64, code);
        QFETCH(QString, words);
        qputenv("DOMSCHET_DB_USER", "");
        qputenv("ISC_USER", "");
        const fb::Error e(kServerText, code, 0, {code});
        const QString told = failurewords::text(e, QStringLiteral("л/с 1001"));
        QCOMPARE(told, words);
        QVERIFY(!told.contains(QStringLiteral("SERVER-OWN-TEXT")));
        // One line: what was being done, then the server's text.
        QVERIFY2(lastLogLine().startsWith(QStringLiteral("л/с 1001: ") + kServerText.simplified() + QStringLiteral("; ")),
                 qPrintable(lastLogLine()));
    }

    void theSchemasOwnExceptionSpeaksItsWords()
    {
        const fb::Error e(QStringLiteral("exception 7\n-E_LS_CLOSED\n-Лицевой счет закрыт для изменений\n"
                                         "-At trigger 'T_LS_BU' line: 5, col: 3"),
                          335544517, -836, {335544517, 335544382});
        QCOMPARE(failurewords::text(e), QStringLiteral("Лицевой счет закрыт для изменений"));
        QVERIFY2(lastLogLine().contains(QStringLiteral("E_LS_CLOSED")), qPrintable(lastLogLine()));
    }

    void theProgramsOwnWordsPassAsTheyAre()
    {
        QCOMPARE(failurewords::text(fb::Error(QStringLiteral("Файл не выбран"))), QStringLiteral("Файл не выбран"));
        QCOMPARE(failurewords::text(std::runtime_error("Нет услуг")), QStringLiteral("Нет услуг"));
        QVERIFY(!QFile::exists(errorlog::filePath(m_dir.path())));
    }

    // A refusal in the program's words that a command lets go on reaches the
    // error handler of the event loop: the user reads it as a warning, not
    // a bare "Ошибка!", and nothing is logged; the server's failure there
    // is still "Ошибка!" with its text in the log.
    void aRefusalReachingTheErrorHandlerIsSaidAsItIs()
    {
        const QString words = QStringLiteral("Пересчет начислений сейчас выполняет пользователь Иванов И.И. "
                                             "(\"Пересчитать начисления всех л.с\", с 12.03.2010 10:15).\n"
                                             "Дождитесь окончания его работы и повторите.");
        {
            msg::Script script;
            errorhandler::report(failurewords::Refusal(words));
            QCOMPARE(script.texts(), QStringList{words});
            QCOMPARE(script.shown().first().caption, QStringLiteral("Внимание"));
            QVERIFY(!QFile::exists(errorlog::filePath(m_dir.path())));
        }
        msg::Script script;
        errorhandler::report(fb::Error(kServerText, 335544333));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Ошибка!")});
        QVERIFY(lastLogLine().contains(QStringLiteral("SERVER-OWN-TEXT")));
    }

    void aToolsOutputGoesToTheLog()
    {
        QCOMPARE(failurewords::toolOutput(QStringLiteral("gbak: ERROR:\n    I/O error"), QStringLiteral("Копия")),
                 QStringLiteral("Текст ошибки сервера записан в журнал ошибок."));
        QVERIFY(lastLogLine().startsWith(QStringLiteral("Копия: gbak: ERROR: I/O error; ")));
        QCOMPARE(failurewords::toolOutput(QStringLiteral("  \n"), QStringLiteral("Копия")), QString());
    }

    // A command-line tool has no data folder: nothing else keeps the
    // server's text, so it follows the words.
    void withoutALogTheServerTextFollowsTheWords()
    {
        app().DbFolder.clear();
        const QString told = failurewords::text(fb::Error(kServerText, 335544569, -104, {335544569}));
        QVERIFY(told.startsWith(QStringLiteral("сервер не выполнил шаг (код ошибки 335544569). ")));
        QVERIFY(told.contains(QStringLiteral("SERVER-OWN-TEXT")));
        QCOMPARE(failurewords::toolOutput(QStringLiteral("gbak: ERROR")), QStringLiteral("gbak: ERROR"));
    }

    // The status bar and "Не удалось подключиться…" say a server's failure
    // of no known kind in words, not by its first line.
    void aConnectionCauseOfNoKnownKindIsToldInWords()
    {
        const fb::Error e(kServerText, 335544569, -104, {335544569});
        const QString cause = connection::causeText(e, QStringLiteral("/srv/set/BAZA.GDB"));
        QCOMPARE(cause, QStringLiteral("сервер не выполнил шаг (код ошибки 335544569). Текст ошибки сервера записан в "
                                       "журнал ошибок."));
        QVERIFY(lastLogLine().startsWith(QStringLiteral("/srv/set/BAZA.GDB: SERVER-OWN-TEXT")));
        const QString told = connection::serverFailureText(QStringLiteral("files"), QStringLiteral("/srv/set/BAZA.GDB"), e);
        QCOMPARE(told, QStringLiteral("Не удалось подключиться к серверу files: ") + cause);
    }

    // A file on this computer that is no database: the status bar names it
    // and says why in words; the engine's text is in the log.
    void aBrokenLocalFileIsToldInWords()
    {
        for (const char *name : {"BAZA.GDB", "NACH.GDB", "RASCHET.GDB"}) {
            QFile f(QDir(m_dir.path()).filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        }
        const QString main = QDir(m_dir.path()).filePath(QStringLiteral("BAZA.GDB"));
        QCOMPARE(connection::connectPath(main), connection::Outcome::Failed);
        // The file the engine refused, by its name.
        const QString status = app().statusTexts.value(1);
        const QString file = status.section(QLatin1Char(' '), 2, 2);
        QVERIFY2(status.startsWith(QStringLiteral("база данных ") + m_dir.path())
                     && status.contains(QStringLiteral(" не открыта: файл не является базой данных Firebird. ")),
                 qPrintable(status));
        QVERIFY2(status.endsWith(QStringLiteral("Текст ошибки сервера записан в журнал ошибок.")), qPrintable(status));
        const QString logged = lastLogLine();
        QVERIFY2(logged.startsWith(file + QStringLiteral(": ")), qPrintable(logged));
        const QString serverText = logged.mid(file.size() + 2).section(QStringLiteral("; "), 0, 0);
        QVERIFY(!serverText.isEmpty());
        QVERIFY2(!status.contains(serverText), qPrintable(status));
    }
};

int main(int argc, char **argv)
{
    QApplication qa(argc, argv);
    FailureWordsTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_failurewords.moc"
