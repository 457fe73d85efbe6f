// The log window "Сообщение" and the report-template lookup: printing the
// log through the report layer, saving it, the archive actions and the
// deletion of payments whose spread does not match them.
#include "platform/fbdb.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "platform/reportpreview.h"
#include "shell/appcontext.h"
#include "shell/reportlookup.h"
#include "shell/richtextwindow.h"
#include "testsupport.h"
#include "waitguard.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWindow>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

namespace {

// The tests compare this with the shown text by equality, so it keeps the program's wording letter
// for letter, spelling included.
const QString kNotFound = QStringLiteral("Неудается найти файл отчета, укажите его самостоятельно.");

// QFINDTESTDATA tries the relative path from the places QtTest knows, the folder of this source
// among them. It gives an empty string when the template is not there; the copy in putTemplate
// then fails and reports it.
QString repoTemplate()
{
    return QFINDTESTDATA("../../Report/RichLines.rpt");
}

// Puts a template into the Report folder under `root`. Empty `content` means a copy of the real
// RichLines.rpt under whatever `name` is given, which is enough for a test of the lookup by name;
// other content is written as it stands, to make a broken template. A QVERIFY that fails here
// leaves only this helper: the test is marked failed, but its next lines still run.
void putTemplate(const QString &root, const QString &name, const QByteArray &content = {})
{
    QDir(root).mkpath(QStringLiteral("Report"));
    const QString path = QDir(root).filePath(QStringLiteral("Report/") + name);
    // QFile::copy does not overwrite, so a template left at this path would make the copy below
    // fail.
    QFile::remove(path);
    if (content.isEmpty()) {
        QVERIFY(QFile::copy(repoTemplate(), path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
}

// Gives the text of a PDF by running pdftotext, which has to be on the PATH; the "-" sends the
// text to the standard output and -layout keeps the lines as they lie on the page. If the tool
// can't be started the result is empty, and the caller's search for its first line fails.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(testsupport::waitGuardMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Runs one statement in a transaction of its own and commits it before returning, so that the code
// under test, working in other transactions, finds the change. An error of the server leaves as an
// exception before the commit.
void exec(fb::Database &db, const QString &sql)
{
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(sql);
    q.exec();
    tr.commit();
}

// Gives the first column of the first row and looks at no other, which suits the count(*) queries
// here: they return exactly one row even over an empty table. The transaction is new on each call,
// so the number reflects what was committed before it.
qint64 scalar(fb::Database &db, const QString &sql)
{
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(sql);
    q.open();
    const qint64 v = q.field(0).toInt();
    tr.commit();
    return v;
}

// Firebird stores unquoted names in upper case and the comparison is exact, so `table` must be
// given in capitals: "T_LGOTU" is found, "t_lgotu" is not.
bool tableExists(fb::Database &db, const QString &table)
{
    return scalar(db, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = '%1'").arg(table)) > 0;
}

// Runs `action` once the modal window `w` is up.
template <typename F>
void whileModal(QDialog *w, F action)
{
    // The timer has to be set before exec(), which does not return until the window closes; it
    // fires inside the window's own event loop. `action` is copied, but what it captured by
    // reference stays valid, since the caller is still waiting in exec().
    QTimer::singleShot(0, w, [w, action] {
        QTRY_VERIFY(w->isVisible());
        action();
        // Ends exec() below. A failed check inside `action` returns only from `action`, so the
        // window is closed then too and the run does not hang; an action that has already closed
        // the window does no harm.
        w->close();
    });
    w->exec();
}

} // namespace

// Drives the log window as a user would, by its buttons and actions, with scripted answers in
// place of the message boxes and file dialogs. The tests share the window returned by
// formRichText(), the settings in app() and, once one of them has asked for it, a single temporary
// database. init() therefore resets the window's lines and the folders before each test, while the
// database tests delete and insert their own rows.
class TestRichTextWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void findsTemplates_data();
    void findsTemplates();
    void oldTemplateNamesAreLookedUpAsOurs();
    void printsTheLinesInOrder();
    void previewStaysUsableBesideTheModalLog();
    void logAndPreviewFromAModalWindowComeInFront();
    void emptyLogGivesAnEmptyReport();
    void brokenTemplatePrintsNothing();
    void actionButtonsHideOnClose();
    void savesTheLinesAsRichText();
    void archivesResidentsAndBenefits_data();
    void archivesResidentsAndBenefits();
    void archiveAsksAndNeedsText();
    void deletesUnspreadPaymentsAfterAsking();
    void unspreadDeletionIsAllOrNothing();

private:
    // Stand for the data folder and the program folder, the two places where a template is looked
    // for. The objects live as long as the test class; init() empties the folders.
    QTemporaryDir m_data, m_program;
    // Made by the first call of openDatabase() and kept for the tests after it, so rows and tables
    // outlast the test that wrote them.
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    void openDatabase();
    void fillPayments();
};

// QtTest calls this before each test function and again before each data row, so a template put by
// one row can't be found by the next. Clearing the lines matters as much: the window is shared,
// and emptyLogGivesAnEmptyReport relies on starting without text.
void TestRichTextWindow::init()
{
    AppContext &a = app();
    a.DbFolder = m_data.path();
    a.ProgramFolder = m_program.path();
    // removeRecursively() takes away the folder itself with its contents, hence the mkpath calls
    // that follow.
    QDir(m_data.path()).removeRecursively();
    QDir(m_program.path()).removeRecursively();
    QDir().mkpath(m_data.path());
    QDir().mkpath(m_program.path());
    formRichText()->clearLines();
}

// Opens the database on the first call and does nothing on later ones, so the tests of templates
// and printing don't need a server. It is opened as the application's own IBDatabase1: what a test
// inserts is what the window's buttons and actions then work on.
void TestRichTextWindow::openDatabase()
{
    if (!m_set) {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        app().IBDatabase1.setDatabaseName(m_set->mainPath());
        app().IBDatabase1.open();
    }
}

void TestRichTextWindow::findsTemplates_data()
{
    QTest::addColumn<bool>("inData");
    QTest::addColumn<bool>("inProgram");
    QTest::addColumn<QString>("chosen"); // answer of the file dialog, "" = Cancel
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("where"); // data, program, chosen, none
    QTest::addColumn<bool>("asked");
    QTest::newRow("both: the data folder wins") << true << true << QString() << true << "data" << false;
    QTest::newRow("data folder only") << true << false << QString() << true << "data" << false;
    QTest::newRow("program folder only") << false << true << QString() << true << "program" << false;
    // Nothing creates this file. The row holds the lookup to taking the user's choice as it is
    // given, with the path stored unchanged.
    QTest::newRow("neither, file chosen") << false << false << "/elsewhere/RichLines.rpt" << true << "chosen" << true;
    QTest::newRow("neither, cancelled") << false << false << QString() << false << "none" << true;
}

// Checks the order of the search, data folder, then program folder, then the user, and that the
// user is bothered only when both folders lack the file.
void TestRichTextWindow::findsTemplates()
{
    QFETCH(bool, inData);
    QFETCH(bool, inProgram);
    QFETCH(QString, chosen);
    QFETCH(bool, found);
    QFETCH(QString, where);
    QFETCH(bool, asked);
    if (inData)
        putTemplate(m_data.path(), QStringLiteral("RichLines.rpt"));
    if (inProgram)
        putTemplate(m_program.path(), QStringLiteral("RichLines.rpt"));
    msg::Script boxes;
    filechoice::Script files;
    // Queued for the rows that never ask as well; there the empty requests() below shows that the
    // answer was not used.
    files.answer(chosen);
    // A value no row expects, so a path left over from an earlier lookup can't pass for the result
    // of this one.
    app().ReportFilePath = QStringLiteral("stale");
    QCOMPARE(FindReportTemplate(QStringLiteral("RichLines.rpt")), found);
    // The name is set whatever the outcome, a cancelled choice included. The path is compared only
    // in the rows that find a file.
    QCOMPARE(app().ReportFileName, QStringLiteral("RichLines.rpt"));
    if (where == QLatin1String("data"))
        QCOMPARE(app().ReportFilePath, QDir(m_data.path()).filePath(QStringLiteral("Report/RichLines.rpt")));
    else if (where == QLatin1String("program"))
        QCOMPARE(app().ReportFilePath, QDir(m_program.path()).filePath(QStringLiteral("Report/RichLines.rpt")));
    else if (where == QLatin1String("chosen"))
        QCOMPARE(app().ReportFilePath, chosen);
    // When asked, the user gets one warning and then one file dialog, which starts in the program
    // folder and filters for the wanted file name alone.
    if (asked) {
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown()[0].text, kNotFound);
        QCOMPARE(boxes.shown()[0].caption, QStringLiteral("Орвета:Кверант"));
        QCOMPARE(boxes.shown()[0].icon, msg::Icon::Warning);
        QCOMPARE(files.requests().size(), 1);
        const filechoice::Request &r = files.requests()[0];
        QCOMPARE(r.title, QStringLiteral("Файл отчета: RichLines.rpt"));
        QCOMPARE(r.folder, m_program.path());
        QCOMPARE(r.filter, QStringLiteral("Файл отчета (RichLines.rpt)"));
    } else {
        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(files.requests().isEmpty());
    }
}

void TestRichTextWindow::oldTemplateNamesAreLookedUpAsOurs()
{
    putTemplate(m_program.path(), QStringLiteral("svodkoplatepouslugam_p.rpt"));
    msg::Script boxes;
    QVERIFY(FindReportTemplate(QStringLiteral("svodkoplatepouslugam_p.frf")));
    QCOMPARE(app().ReportFileName, QStringLiteral("svodkoplatepouslugam_p.rpt"));
    QVERIFY(boxes.shown().isEmpty());
    // The plain lookup takes the folders as arguments and reports a missing template by an empty
    // string.
    QCOMPARE(reportTemplatePath(QStringLiteral("none.rpt"), m_data.path(), m_program.path()), QString());
}

// Follows the lines through both results of one print: the prepared report in memory, then the PDF
// exported from it.
void TestRichTextWindow::printsTheLinesInOrder()
{
    // Only the program's folder has the template: found there without a word.
    putTemplate(m_program.path(), QStringLiteral("RichLines.rpt"));
    FormRichText *w = formRichText();
    const QStringList lines = {QStringLiteral("Найдены ссылки на удаляемую запись:"),
                               QStringLiteral("Таблица T_GILEC — 3 записи"),
                               QStringLiteral("Таблица T_LS — 1 запись")};
    for (const QString &l : lines)
        w->addLine(l);
    QCOMPARE(w->lines(), lines);
    msg::Script boxes;
    QTest::mouseClick(w->printButton, Qt::LeftButton);
    QVERIFY(boxes.shown().isEmpty());
    QVERIFY(w->lastPreview);
    const report::PreparedReport &prep = w->lastPreview->report();
    QCOMPARE(prep.textsOfBand(QStringLiteral("MasterData1")), lines);
    // One MasterData1 band for each log line, between a single header and a single footer: three
    // lines fit on one page.
    QCOMPARE(prep.bandNames(), (QStringList{QStringLiteral("PageHeader1"), QStringLiteral("MasterData1"),
                                            QStringLiteral("MasterData1"), QStringLiteral("MasterData1"),
                                            QStringLiteral("PageFooter1")}));
    // The same run's PDF holds the lines in the same order.
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("log.pdf"));
    QVERIFY(w->lastPreview->exportPdfTo(pdf));
    const QString text = pdfText(pdf);
    // Each search starts where the previous line was found. If the first line stands at 40, the
    // second is sought from 40 on, so one printed above it gives -1 and fails, though the text is
    // in the file.
    qsizetype pos = 0;
    for (const QString &l : lines) {
        pos = text.indexOf(l, pos);
        QVERIFY2(pos >= 0, qPrintable(QStringLiteral("\"%1\" not in order in:\n%2").arg(l, text)));
    }
    w->lastPreview->close();
    // The preview may be destroyed only after the event loop has run, so the pointer is polled
    // instead of being checked once.
    QTRY_VERIFY(!w->lastPreview);
}

void TestRichTextWindow::previewStaysUsableBesideTheModalLog()
{
    putTemplate(m_data.path(), QStringLiteral("RichLines.rpt"));
    FormRichText *w = formRichText();
    // Enough steps to fill three pages or more, so that there is a next page to turn to. The time
    // is passed in rather than read from the clock: 10:00 plus one second gives the "10:00:01"
    // checked below, with two spaces before the text.
    for (int i = 1; i <= 150; ++i)
        w->addStep(QStringLiteral("Шаг %1").arg(i), QTime(10, 0).addSecs(i));
    QCOMPARE(w->lines().at(0), QStringLiteral("10:00:01  Шаг 1"));
    // A weak pointer does not keep the report alive, so its expiry at the end proves that the
    // closed preview was the last owner.
    std::weak_ptr<const report::PreparedReport> handle;
    QPointer<report::PreviewWindow> preview;
    whileModal(w, [&] {
        QTest::mouseClick(w->printButton, Qt::LeftButton);
        preview = w->lastPreview;
        QVERIFY(preview && preview->isVisible());
        handle = preview->reportHandle();
        QVERIFY(preview->report().pageCount() >= 3);
        // The user pages through the preview while the log is still open (the
        // click goes through the window system, which drops input to blocked windows).
        QVERIFY(preview->windowHandle());
        // The click is sent to the native window, not to the button, so the button's centre has to
        // be mapped into the preview's coordinates.
        const QPoint at = preview->nextButton->mapTo(preview, preview->nextButton->rect().center());
        QTest::mouseClick(preview->windowHandle(), Qt::LeftButton, {}, at);
        // Pages are counted from 0: one click from the first page gives 1.
        QCOMPARE(preview->currentPage(), 1);
    });
    QVERIFY(!w->isVisible());
    // The preview outlives the log window; closing it frees the prepared report.
    QVERIFY(preview && preview->isVisible());
    QVERIFY(!handle.expired());
    preview->close();
    QTRY_VERIFY(preview.isNull());
    QVERIFY(handle.expired());
}

// A log or a preview opened while another window is modal (the mass
// change's log, a certificate's report) is that window's child: it comes in
// front of it and takes the keys and clicks, which the window system hands
// to it and drops for windows behind a modal one.
void TestRichTextWindow::logAndPreviewFromAModalWindowComeInFront()
{
    putTemplate(m_data.path(), QStringLiteral("RichLines.rpt"));
    FormRichText *w = formRichText();
    // The log needs more than one page here too, as the checks below turn to the next one.
    for (int i = 1; i <= 150; ++i)
        w->addLine(QStringLiteral("Лицевой счет %1 изменен").arg(i));
    QDialog host;
    host.setWindowTitle(QStringLiteral("Замена характеристик"));
    // Both widgets are needed: the window receives the click and the button only gives the place.
    // A window has no windowHandle() until it has been created, so it must be shown before this is
    // used.
    auto clickThroughWindow = [](QWidget *window, QWidget *button) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window, button->rect().center()));
    };
    QPointer<report::PreviewWindow> fromLog, fromHost;
    whileModal(&host, [&] {
        w->show(); // as the writers of the log show it
        QVERIFY(w->isVisible());
        // Activation comes from the window system some time after show(), so it is waited for
        // before the click.
        QVERIFY(QTest::qWaitForWindowActive(w));
        clickThroughWindow(w, w->printButton);
        fromLog = w->lastPreview;
        QVERIFY(fromLog && fromLog->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(fromLog));
        clickThroughWindow(fromLog, fromLog->nextButton);
        QCOMPARE(fromLog->currentPage(), 1);
        // The log is closed while its preview stays open. The preview must survive, because the
        // report shown next is taken from it.
        clickThroughWindow(w, w->okButton);
        QVERIFY(!w->isVisible());

        // A report shown with no parent from the modal window.
        fromHost = report::showPreview(fromLog->reportHandle().lock());
        // This second preview shows the same prepared report as the first, obtained from the weak
        // handle while fromLog still holds it; closing fromLog earlier could leave lock() with
        // nothing to give.
        QVERIFY(QTest::qWaitForWindowActive(fromHost));
        clickThroughWindow(fromHost, fromHost->nextButton);
        QCOMPARE(fromHost->currentPage(), 1);
        fromHost->close();
        fromLog->close();
        // With both previews closed the modal window must be the active modal one again, or the
        // user could not go on in it.
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(&host));
    });
    // Checked after the modal window has closed, by polling, since the closed previews may be
    // destroyed later.
    QTRY_VERIFY(fromLog.isNull() && fromHost.isNull());
}

// Unlike the archive actions, printing does not refuse an empty log: it gives one page without a
// single MasterData1 band.
void TestRichTextWindow::emptyLogGivesAnEmptyReport()
{
    putTemplate(m_program.path(), QStringLiteral("RichLines.rpt"));
    FormRichText *w = formRichText();
    QVERIFY(w->lines().isEmpty());
    w->print();
    QVERIFY(w->lastPreview);
    QVERIFY(w->lastPreview->report().textsOfBand(QStringLiteral("MasterData1")).isEmpty());
    QCOMPARE(w->lastPreview->report().pageCount(), 1);
    w->lastPreview->close();
}

void TestRichTextWindow::brokenTemplatePrintsNothing()
{
    // The data folder's broken template is the one found, and it is told.
    putTemplate(m_program.path(), QStringLiteral("RichLines.rpt"));
    // The good template in the program folder must not be used in its place. The fifth line of
    // this text, the Rect with three numbers, is the one the message has to name, together with
    // the full path of the file.
    putTemplate(m_data.path(), QStringLiteral("RichLines.rpt"),
                "[Band MasterData1]\nType=MasterData\n[Memo LineText]\nBand=MasterData1\nRect=0,0,100\n");
    FormRichText *w = formRichText();
    w->addLine(QStringLiteral("строка"));
    msg::Script boxes;
    w->print();
    QVERIFY(!w->lastPreview);
    QCOMPARE(boxes.shown().size(), 1);
    const QString text = boxes.shown()[0].text;
    QVERIFY2(text.contains(QDir(m_data.path()).filePath(QStringLiteral("Report/RichLines.rpt"))), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("строка 5")), qPrintable(text));

    // Cancelled choice of a missing template: nothing more is said or shown.
    QDir(m_data.path()).removeRecursively();
    QDir(m_program.path()).removeRecursively();
    // Forgets the message about the broken template, so that the last check sees only what the
    // second print says.
    boxes.clear();
    // No answer is queued, which counts as Cancel in the file dialog.
    filechoice::Script files;
    w->print();
    QVERIFY(!w->lastPreview);
    QCOMPARE(boxes.texts(), QStringList{kNotFound});
}

// The action buttons belong to one showing of the window: a writer of the log shows them for its
// own text, and closing hides them again. The lines, checked at the end, are not reset by closing.
void TestRichTextWindow::actionButtonsHideOnClose()
{
    FormRichText *w = formRichText();
    QCOMPARE(w->objectName(), QStringLiteral("AFormRichText"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Сообщение"));
    QCOMPARE(w->deleteUnspreadButton->objectName(), QStringLiteral("sButton5"));
    w->addLine(QStringLiteral("Жилец Иванов выбыл 01.02.2008"));
    whileModal(w, [w] {
        w->actionsButton->show();
        w->deleteUnspreadButton->show();
        QVERIFY(w->actionsButton->isVisible());
    });
    // A writer that does not ask for them does not get them.
    whileModal(w, [w] {
        QVERIFY(!w->actionsButton->isVisible());
        QVERIFY(!w->deleteUnspreadButton->isVisible());
        // The OK button closes the window by itself; the close() in whileModal then finds it
        // already hidden.
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        QVERIFY(!w->isVisible());
    });
    QCOMPARE(w->lines(), QStringList{QStringLiteral("Жилец Иванов выбыл 01.02.2008")});
}

void TestRichTextWindow::savesTheLinesAsRichText()
{
    FormRichText *w = formRichText();
    w->addLine(QStringLiteral("Лицевой счет {12}"));
    w->addLine(QStringLiteral("Итог: 5 \\ 7"));
    const QString path = m_data.filePath(QStringLiteral("log.rtf"));
    filechoice::Script files;
    // Answers are used in the order they are queued: the first click gets the empty one and must
    // leave no file, the second gets the path.
    files.answer(QString()); // Cancel first
    files.answer(path);
    QTest::mouseClick(w->saveButton, Qt::LeftButton);
    QVERIFY(!QFile::exists(path));
    QTest::mouseClick(w->saveButton, Qt::LeftButton);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251"));
    // "Л" is 0xCB in 1251; braces and backslashes are escaped; lines are paragraphs.
    QVERIFY(rtf.contains("\\'cb\\'e8\\'f6"));
    QVERIFY(rtf.contains("\\{12\\}\\par"));
    QVERIFY(rtf.contains("5 \\\\ 7"));
    // The closing brace ends the group opened by {\rtf1; trimmed() allows for a line break after
    // it.
    QVERIFY(rtf.trimmed().endsWith('}'));
}

// `scope` is also the index into the test's array of actions. The temporary residents are a part
// of the residents, so key 3 is in both rows and key 2 only in the wider one; All is residents and
// benefits together.
void TestRichTextWindow::archivesResidentsAndBenefits_data()
{
    QTest::addColumn<int>("scope");
    QTest::addColumn<QString>("residentsArchived"); // keys of T_GILEC archived, in order
    QTest::addColumn<QString>("benefitsArchived");
    QTest::newRow("all") << int(richtext::ArchiveScope::All) << "2,3" << "12,13,14,15";
    QTest::newRow("residents") << int(richtext::ArchiveScope::Residents) << "2,3" << "";
    QTest::newRow("temporary residents") << int(richtext::ArchiveScope::TemporaryResidents) << "3" << "";
    QTest::newRow("benefits") << int(richtext::ArchiveScope::Benefits) << "" << "12,13,14,15";
}

void TestRichTextWindow::archivesResidentsAndBenefits()
{
    QFETCH(int, scope);
    QFETCH(QString, residentsArchived);
    QFETCH(QString, benefitsArchived);
    openDatabase();
    fb::Database &db = app().IBDatabase1;
    // The test runs once per data row over the same database, so the table is already there from
    // the second row on.
    if (!tableExists(db, QStringLiteral("T_LGOTU")))
        exec(db, QStringLiteral("create table T_LGOTU (LGOTU_NPP integer not null primary key, "
                                "LGOTU_DATKLG date, LGOTU_DOC_DATEOKONCH1 date, LGOTU_DOC_DATEOKONCH2 date, "
                                "LGOTU_DOC_DATEOKONCH3 date, LGOTU_ARHIVE integer default 0)"));
    // Removes what the previous data row left, archive marks included; the same keys could not be
    // inserted again otherwise.
    exec(db, QStringLiteral("delete from T_GILEC"));
    exec(db, QStringLiteral("delete from T_LGOTU"));
    // D = 01.03.2008. Residents: left on 01.01.2000 (too old), the day before
    // D (type 2), the day before D (temporary, type 1), on D, never left.
    exec(db, QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_DATAUB, GILEC_ARHIVE, GILEC_TIPPROG_ID) values "
                            "(1, '2000-01-01', 0, 1)"));
    exec(db, QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_DATAUB, GILEC_ARHIVE, GILEC_TIPPROG_ID) values "
                            "(2, '2008-02-29', 0, 2)"));
    exec(db, QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_DATAUB, GILEC_ARHIVE, GILEC_TIPPROG_ID) values "
                            "(3, '2008-02-29', 0, 1)"));
    exec(db, QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_DATAUB, GILEC_ARHIVE, GILEC_TIPPROG_ID) values "
                            "(4, '2008-03-01', 0, 1)"));
    exec(db, QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_DATAUB, GILEC_ARHIVE, GILEC_TIPPROG_ID) values "
                            "(5, null, 0, 1)"));
    // Benefits: none ended; one end date each in 11..15 (11 before 2000).
    exec(db, QStringLiteral("insert into T_LGOTU (LGOTU_NPP) values (10)"));
    exec(db, QStringLiteral("insert into T_LGOTU (LGOTU_NPP, LGOTU_DATKLG) values (11, '1999-12-31')"));
    exec(db, QStringLiteral("insert into T_LGOTU (LGOTU_NPP, LGOTU_DATKLG) values (12, '2008-01-31')"));
    exec(db, QStringLiteral("insert into T_LGOTU (LGOTU_NPP, LGOTU_DOC_DATEOKONCH1) values (13, '2008-02-01')"));
    // One end date before D is enough: the second document ended on 01.02.2008, and the later
    // LGOTU_DATKLG of 2009 does not keep benefit 14 out of the archive.
    exec(db, QStringLiteral("insert into T_LGOTU (LGOTU_NPP, LGOTU_DOC_DATEOKONCH2, LGOTU_DATKLG) values "
                            "(14, '2008-02-01', '2009-01-01')"));
    exec(db, QStringLiteral("insert into T_LGOTU (LGOTU_NPP, LGOTU_DOC_DATEOKONCH3) values (15, '2008-02-28')"));

    FormRichText *w = formRichText();
    w->addLine(QStringLiteral("Найдены жильцы и льготы с окончившимися датами"));
    // This is the D of the rows above. The comparison is strict: resident 2 left on 29.02.2008 and
    // is archived, resident 4 left on D itself and is not.
    w->archiveDate = QDate(2008, 3, 1);
    msg::Script boxes;
    // The first answer is for the question, the second for the message of success.
    boxes.answer(msg::Button::Yes);
    boxes.answer(msg::Button::Ok);
    // The order must follow the values of ArchiveScope, because `scope` picks the action by
    // position; swapping two entries would test one action against the expectations of another.
    QAction *actions[] = {w->archiveAllAction, w->archiveResidentsAction, w->archiveTemporaryAction,
                          w->archiveBenefitsAction};
    actions[scope]->trigger();
    QCOMPARE(boxes.shown().size(), 2);
    QCOMPARE(boxes.shown()[0].caption, QStringLiteral("ВНИМАНИЕ"));
    QCOMPARE(boxes.shown()[1].text, QStringLiteral("Данные успешно отправлены в архив"));

    // Joins the first column of all rows with commas; no rows give an empty string, as the rows
    // that archive nothing on one side expect. It serves the plain keys and the key and type pairs
    // alike: for the temporary residents the pairs are "1:1,2:2,3:3,4:1,5:1".
    auto keys = [&](const QString &sql) {
        fb::Transaction tr(&db);
        fb::Query q(&db, &tr);
        q.setSql(sql);
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.field(0).toString();
        tr.commit();
        return out.join(',');
    };
    QCOMPARE(keys(QStringLiteral("select GILEC_NPP from T_GILEC where GILEC_ARHIVE = 1 order by 1")), residentsArchived);
    QCOMPARE(keys(QStringLiteral("select LGOTU_NPP from T_LGOTU where LGOTU_ARHIVE = 1 order by 1")), benefitsArchived);
    // An archived resident gets residence type 3; the others keep theirs.
    QCOMPARE(keys(QStringLiteral("select GILEC_NPP || ':' || GILEC_TIPPROG_ID from T_GILEC order by GILEC_NPP")),
             QStringLiteral("1:1,2:%1,3:%2,4:1,5:1")
                 .arg(residentsArchived.contains('2') ? 3 : 2)
                 .arg(residentsArchived.contains('3') ? 3 : 1));
}

void TestRichTextWindow::archiveAsksAndNeedsText()
{
    openDatabase();
    fb::Database &db = app().IBDatabase1;
    exec(db, QStringLiteral("delete from T_GILEC"));
    // A resident who would be archived, having left the day before the date set below. If either
    // refusal failed to hold, the count at the end would be 1.
    exec(db, QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_DATAUB, GILEC_ARHIVE, GILEC_TIPPROG_ID) values "
                            "(2, '2008-02-29', 0, 2)"));
    FormRichText *w = formRichText();
    w->archiveDate = QDate(2008, 3, 1);
    msg::Script boxes;
    // An empty log: nothing asked, nothing changed.
    w->archiveResidentsAction->trigger();
    QVERIFY(boxes.shown().isEmpty());
    // Answered No: nothing changed, nothing more said.
    w->addLine(QStringLiteral("Жилец выбыл"));
    boxes.answer(msg::Button::No);
    w->archiveResidentsAction->trigger();
    // Comparing the whole list also shows that the first trigger added no message and that No was
    // followed by none.
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Отправить найденых жильцов в архив?")});
    QCOMPARE(scalar(db, QStringLiteral("select count(*) from T_GILEC where GILEC_ARHIVE = 1")), 0);
}

// Sets up four payments and six parts. The parts of payment 1 add up to 60 + 40 = 100 and match;
// payment 2 has 30 of 50; payment 3 has 20 + 5 = 25 against 20; payment 4 matches with 7.77. So 2
// and 3 are the ones to be found, one short and one over.
void TestRichTextWindow::fillPayments()
{
    openDatabase();
    fb::Database &db = app().IBDatabase1;
    // The parts go before the payments they point to, so no part is left without its payment in
    // between.
    exec(db, QStringLiteral("delete from T_OPLAT"));
    exec(db, QStringLiteral("delete from T_OPLATLS"));
    // Payment 1 spread in full; 2 spread short; 3 spread over its amount;
    // 4 on another account spread in full.
    const char *payments[] = {"(1, 100, 100.00)", "(2, 100, 50.00)", "(3, 200, 20.00)", "(4, 200, 7.77)"};
    for (const char *p : payments)
        exec(db, QStringLiteral("insert into T_OPLATLS (OPLATLS_NPP, OPLATLS_NOMLS_ID, OPLATLS_SUMM) values ")
                     + QLatin1String(p));
    // The columns are the part's key, its payment, the account and the sum.
    const char *spread[] = {"(1, 1, 100, 60.00)", "(2, 1, 100, 40.00)", "(3, 2, 100, 30.00)",
                            "(4, 3, 200, 20.00)", "(5, 3, 200, 5.00)",  "(6, 4, 200, 7.77)"};
    for (const char *s : spread)
        exec(db, QStringLiteral("insert into T_OPLAT (OPLAT_NPP, OPLAT_OPLATLS_ID, OPLAT_NOMLS_ID, OPLAT_SUMMA) values ")
                     + QLatin1String(s));
}

void TestRichTextWindow::deletesUnspreadPaymentsAfterAsking()
{
    fillPayments();
    fb::Database &db = app().IBDatabase1;
    FormRichText *w = formRichText();
    // Stands first in the log, so the list of deletions must come after it: that is why its
    // position is checked to be above 0 further down.
    w->addLine(QStringLiteral("Лицевые счета с несовпадающей разноской: 100, 200"));

    const QList<richtext::UnspreadPayment> found = richtext::findUnspreadPayments(db);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0].payment, 2);
    // Decimal takes the digits and the number of decimals: 3000 with 2 is 30.00.
    QCOMPARE(found[0].spread, Decimal(3000, 2));
    QCOMPARE(found[0].amount, Decimal(5000, 2));
    QCOMPARE(found[1].payment, 3);

    // Asked first; No leaves everything.
    msg::Script boxes;
    boxes.answer(msg::Button::No);
    QTest::mouseClick(w->deleteUnspreadButton, Qt::LeftButton);
    QCOMPARE(boxes.shown().size(), 1);
    // The buttons are a set of bits; equality means that Yes and No are offered and nothing else.
    QCOMPARE(boxes.shown()[0].buttons, int(msg::Button::Yes) | int(msg::Button::No));
    QVERIFY(boxes.shown()[0].text.contains(QStringLiteral("2")));
    QCOMPARE(scalar(db, QStringLiteral("select count(*) from T_OPLATLS")), 4);
    QCOMPARE(scalar(db, QStringLiteral("select count(*) from T_OPLAT")), 6);

    boxes.clear();
    boxes.answer(msg::Button::Yes);
    QTest::mouseClick(w->deleteUnspreadButton, Qt::LeftButton);
    // The question comes first in the list, so the outcome is read from the last message.
    QCOMPARE(boxes.shown().last().text, QStringLiteral("Процедура выполнена успешно."));
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral("select OPLATLS_NPP from T_OPLATLS order by 1"));
    q.open();
    QStringList left;
    for (q.first(); !q.eof(); q.next())
        left << q.field(0).toString();
    tr.commit();
    QCOMPARE(left, (QStringList{QStringLiteral("1"), QStringLiteral("4")}));
    QCOMPARE(scalar(db, QStringLiteral("select count(*) from T_OPLAT where OPLAT_OPLATLS_ID in (2, 3)")), 0);
    // Payment 2 takes one part with it and payment 3 two, which leaves 6 - 3 = 3. Together with
    // the check above, this shows that the parts of payments 1 and 4 were not touched.
    QCOMPARE(scalar(db, QStringLiteral("select count(*) from T_OPLAT")), 3);
    // The log lists what was deleted.
    const QStringList lines = w->lines();
    const int at = int(lines.indexOf(QStringLiteral("Удалены неразнесенные оплаты:")));
    QVERIFY(at > 0);
    // Compares everything after the heading, so an extra line would fail as well. Payments come in
    // the order they were found, with the amount first and the spread sum after it.
    QCOMPARE(lines.mid(at + 1),
             (QStringList{QStringLiteral("Лицевой счет 100, оплата 2: сумма оплаты 50.00, разнесено 30.00"),
                          QStringLiteral("Лицевой счет 200, оплата 3: сумма оплаты 20.00, разнесено 25.00")}));

    // Nothing left to delete: said so, nothing asked.
    boxes.clear();
    QTest::mouseClick(w->deleteUnspreadButton, Qt::LeftButton);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Неразнесенных оплат не найдено.")});
}

// Calls the deletion directly instead of through the button, so that the server's error reaches
// the test as an exception.
void TestRichTextWindow::unspreadDeletionIsAllOrNothing()
{
    fillPayments();
    fb::Database &db = app().IBDatabase1;
    // The server refuses to delete payment 3; payment 2, deleted before it,
    // must come back.
    exec(db, QStringLiteral("create or alter exception E_TEST_KEEP 'оплату 3 удалять нельзя'"));
    exec(db, QStringLiteral("create or alter trigger TST_OPLATLS_KEEP for T_OPLATLS before delete as "
                            "begin if (old.OPLATLS_NPP = 3) then exception E_TEST_KEEP; end"));
    // Taken while nothing is deleted yet. Payment 2 stands before 3 in the list, so its deletion
    // is under way when the trigger stops the work.
    const auto found = richtext::findUnspreadPayments(db);
    QCOMPARE(found.size(), 2);
    QVERIFY_THROWS_EXCEPTION(fb::Error, richtext::deleteUnspreadPayments(db, found));
    // Both counts are back at the values of fillPayments(): the payments and their parts are
    // undone together.
    QCOMPARE(scalar(db, QStringLiteral("select count(*) from T_OPLATLS")), 4);
    QCOMPARE(scalar(db, QStringLiteral("select count(*) from T_OPLAT")), 6);
    // The database is shared, and a trigger left in it would go on refusing the deletion of
    // payment 3.
    exec(db, QStringLiteral("drop trigger TST_OPLATLS_KEEP"));
}

// Supplies main() with a QApplication, which the windows need. The .moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestRichTextWindow)
#include "tst_richtextwindow.moc"
