// The passport office's form files: numbered copies in ReportSave of the data
// folder only, from the data folder's template or the program's; the template checked before
// any dialog; the copy written once, then the finishing message and the
// opening; the ten blank forms with every mark gone; the eleven templates.
#include "passport/formfiles.h"
#include "platform/messages.h"
#include "platform/office.h"
#include "platform/rtftemplate.h"
#include "waitguard.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <sys/stat.h>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace passport;

namespace {

// A fixed day, so that the date in the names of the copies is known beforehand: 12.12.2026.
const QDate kDay(2026, 12, 12);

// Makes the missing parent folders and replaces a file already there, since opening for writing
// only truncates it.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Hidden files are listed too, because the temporary files of a write start with a dot and must
// not go unnoticed. A folder that does not exist gives an empty list.
QStringList files(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString readText(const QString &path)
{
    rtf::Document doc;
    if (!doc.load(path))
        return QStringLiteral("<unreadable>");
    return doc.plainText();
}

// Reads as "ФИО: [s1] [s2] [s1]" and a second paragraph "[u1][j1][s3_4]". [s1] stands twice to
// show which occurrence a step takes, and the last three cover the other shapes of a mark.
const QByteArray kTemplate("{\\rtf1\\ansi\\ansicpg1251 \\'d4\\'c8\\'ce: [s1] [s2] [s1]\\par [u1][j1][s3_4]}");

// The templates shipped with the program: the build copies Report/ beside it.
QString shippedReport()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/Report");
}

} // namespace

class TestFormFiles : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Set anew by init(): two sibling folders, so a file on the wrong side shows by its path.
    Folders m_folders;

    // Gives a path inside the data folder, or the folder itself when called without an argument;
    // program() does the same for the other side.
    QString data(const QString &rel = {}) const { return QDir(m_folders.dataFolder).filePath(rel); }
    QString program(const QString &rel = {}) const { return QDir(m_folders.programFolder).filePath(rel); }

private slots:
    void init()
    {
        // The numbering depends on the files already present, so each test and data row starts
        // from empty folders. The removal takes the directory itself, hence mkpath after it.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        m_folders = {QDir(m_dir.path()).filePath(QStringLiteral("data")),
                     QDir(m_dir.path()).filePath(QStringLiteral("program"))};
        QDir().mkpath(m_folders.dataFolder);
        QDir().mkpath(m_folders.programFolder);
    }

    void copiesAreNumberedFromTheFirstFreeNumber()
    {
        TodayOverride day(kDay);
        msg::Script script;
        // Collects the paths handed over for opening, so nothing is started on the desktop and the
        // openings can be counted.
        office::Recorder opened;
        writeFile(data("Report/forma10.rtf"), kTemplate);
        const FormFile form{QStringLiteral("forma10.rtf"), QStringLiteral("forma10")};
        // A missing ReportSave is made.
        QCOMPARE(QFileInfo(writeBlankForm(form, m_folders)).fileName(), QStringLiteral("forma10_12.12.2026_0.rtf"));
        // 0 and 2 there, 1 deleted: blank and filled copies share one sequence.
        writeFile(data("ReportSave/forma10_12.12.2026_2.rtf"), "two");
        // Removing the file also proves that the first copy was really written under number 0.
        QVERIFY(QFile::remove(data("ReportSave/forma10_12.12.2026_0.rtf")));
        writeFile(data("ReportSave/forma10_12.12.2026_0.rtf"), "zero");
        // With 0 and 2 present the filled copy takes the gap, 1. Then 0, 1 and 2 are taken, and
        // the blank copy after it gets 3.
        const QString filled = writeForm(form, {{QStringLiteral("[s1]"), QStringLiteral("Иванов")}}, false, m_folders);
        QCOMPARE(QFileInfo(filled).fileName(), QStringLiteral("forma10_12.12.2026_1.rtf"));
        QCOMPARE(QFileInfo(writeBlankForm(form, m_folders)).fileName(), QStringLiteral("forma10_12.12.2026_3.rtf"));
        // Another form's stem has its own numbers; a copy of another day too.
        writeFile(data("Report/forma7.rtf"), kTemplate);
        QCOMPARE(QFileInfo(writeBlankForm({QStringLiteral("forma7.rtf"), QStringLiteral("forma7")}, m_folders))
                     .fileName(),
                 QStringLiteral("forma7_12.12.2026_0.rtf"));
        // The later override counts while both are alive. With the date changed the same stem
        // starts again from 0.
        TodayOverride next(kDay.addDays(1));
        QCOMPARE(QFileInfo(writeBlankForm(form, m_folders)).fileName(), QStringLiteral("forma10_13.12.2026_0.rtf"));
        // Nothing existing was replaced.
        QFile two(data("ReportSave/forma10_12.12.2026_2.rtf"));
        // Number 2 was met twice by the search for a free number, and its content must be what the
        // test put there.
        QVERIFY(two.open(QIODevice::ReadOnly));
        QCOMPARE(two.readAll(), QByteArray("two"));
        // One opening for each copy written: forma10 with 0, 1 and 3, forma7 with 0, and forma10
        // of the next day with 0.
        QCOMPARE(opened.opened().size(), 5);
    }

    void filledCopyThenFinishingSteps()
    {
        TodayOverride day(kDay);
        msg::Script script;
        office::Recorder opened;
        writeFile(data("Report/forma1.rtf"), kTemplate);
        const FormFile form{QStringLiteral("forma1.rtf"), QStringLiteral("forma1")};
        // A good template is accepted in silence; a message here would come up before the user's
        // dialogs.
        QVERIFY(checkTemplate(form, m_folders));
        QVERIFY(script.shown().isEmpty());
        // Step 1 fills the first [s1] with characters that RTF itself uses. Step 2 puts the text
        // "[s1]" where [s2] stood, and step 3 must pass over that text and fill the second [s1] of
        // the template. Step 4 names a mark the template lacks and changes nothing.
        const MarkSteps steps{{QStringLiteral("[s1]"), QStringLiteral("{a}\\b")},
                              {QStringLiteral("[s2]"), QStringLiteral("[s1]")},
                              {QStringLiteral("[s1]"), QStringLiteral("Ёлкина д'Арк")},
                              {QStringLiteral("[s9]"), QStringLiteral("нет такой")}};
        const QString copy = writeForm(form, steps, false, m_folders);
        QCOMPARE(copy, data("ReportSave/forma1_12.12.2026_0.rtf"));
        // Braces and the backslash come back as plain text, so they were escaped on writing. Marks
        // without a step stay in a filled copy, unlike in a blank one.
        QCOMPARE(readText(copy), QStringLiteral("ФИО: {a}\\b [s1] Ёлкина д'Арк\n[u1][j1][s3_4]"));
        // The message, then the copy opens.
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown()[0].caption, QStringLiteral("Формирование документа окончено!"));
        QCOMPARE(script.shown()[0].text, QStringLiteral("Нажмите кнопку для продолжения!"));
        QCOMPARE(script.shown()[0].icon, msg::Icon::Information);
        QCOMPARE(opened.opened(), QStringList{copy});
        // The template is not touched.
        QFile tpl(data("Report/forma1.rtf"));
        QVERIFY(tpl.open(QIODevice::ReadOnly));
        // Compared byte by byte: the marks are replaced in a document in memory and only the copy
        // is saved.
        QCOMPARE(tpl.readAll(), kTemplate);
    }

    // Nothing on this computer opens the copy (no desktop here): the user is
    // told where it was written, "Копировать путь" puts the path on the
    // clipboard, and the copy reads for the user's group and others as any
    // file of theirs does, not with a temporary file's private mode.
    void aCopyNobodyOpensIsShownByItsPath()
    {
        TodayOverride day(kDay);
        // The mode of a new file depends on the process mask, so it is fixed for the write: 0666
        // without 022 is 0644. The old mask is put back straight after, before a check can leave
        // the function.
        const mode_t mask = ::umask(022);
        msg::Script script;
        // The answers are used in the order of the messages: Ok for the finishing message, then
        // CopyPath for the one that shows the path.
        script.answer(msg::Button::Ok);
        script.answer(msg::Button::CopyPath);
        writeFile(data("Report/forma2.rtf"), kTemplate);
        const FormFile form{QStringLiteral("forma2.rtf"), QStringLiteral("forma2")};
        const QString copy = writeForm(form, {{QStringLiteral("[s1]"), QStringLiteral("Иванов")}}, false, m_folders);
        ::umask(mask);
        QVERIFY(!copy.isEmpty());
        QCOMPARE(script.shown().size(), 2);
        QCOMPARE(script.shown()[0].text, QStringLiteral("Нажмите кнопку для продолжения!"));
        QVERIFY2(script.shown()[1].text.contains(QDir::toNativeSeparators(copy)), qPrintable(script.shown()[1].text));
        // The buttons are a bit set, so the test asks for this one and leaves the others open.
        QVERIFY(script.shown()[1].buttons & int(msg::Button::CopyPath));
        QCOMPARE(QGuiApplication::clipboard()->text(), QDir::toNativeSeparators(copy));
        // Mode 0644 as Qt reports it: the current user is the owner, so the user flags appear
        // beside the owner flags.
        const QFileDevice::Permissions usual = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QCOMPARE(QFile::permissions(copy), usual);
    }

    // The templates stand only in a program folder the user cannot write and
    // the data folder has no Report: every form, blank or filled, reads the
    // program's template and is written into the data folder's ReportSave,
    // nothing beside the program. A data folder whose ReportSave cannot be
    // made is told, and no copy goes anywhere else.
    void formsGoIntoTheDataFolderOnly()
    {
        TodayOverride day(kDay);
        const QStringList templates =
            QDir(shippedReport()).entryList({QStringLiteral("forma*.rtf")}, QDir::Files, QDir::Name);
        // Guards the loops below: with a wrong path the list would be empty and they would pass
        // without checking anything.
        QCOMPARE(templates.size(), 11);
        for (const QString &t : templates) {
            QFile shipped(shippedReport() + QLatin1Char('/') + t);
            QVERIFY(shipped.open(QIODevice::ReadOnly));
            writeFile(program(QStringLiteral("Report/") + t), shipped.readAll());
        }
        // Reading and entering, but no writing. The execute bit on a folder is what allows the
        // files inside to be reached.
        const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                              | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(program(QStringLiteral("Report")), readOnly));
        QVERIFY(QFile::setPermissions(program(), readOnly));
        // A failed check returns from the test at once, so the write permission is given back by a
        // scope guard. Without it the next init() could not empty the program folder.
        const auto writable = qScopeGuard([&] {
            QFile::setPermissions(program(), readOnly | QFile::WriteOwner);
            QFile::setPermissions(program(QStringLiteral("Report")), readOnly | QFile::WriteOwner);
        });
        msg::Script script;
        office::Recorder opened;
        // Each template is written blank and then filled, so the numbers are 0 and 1 and the
        // openings come to 2 * 11 = 22.
        for (const QString &t : templates) {
            const FormFile form{t, QFileInfo(t).completeBaseName()};
            QVERIFY2(checkTemplate(form, m_folders), qPrintable(t));
            QCOMPARE(writeBlankForm(form, m_folders), data(QStringLiteral("ReportSave/%1_12.12.2026_0.rtf").arg(form.stem)));
            QCOMPARE(writeForm(form, {{QStringLiteral("[s1]"), QStringLiteral("Иванов")}}, false, m_folders),
                     data(QStringLiteral("ReportSave/%1_12.12.2026_1.rtf").arg(form.stem)));
        }
        QCOMPARE(opened.opened().size(), 2 * templates.size());
        QVERIFY(!QFileInfo::exists(program(QStringLiteral("ReportSave"))));
        QCOMPARE(script.texts().filter(QStringLiteral("Невозможно")), QStringList());

        // A file stands where the data folder's ReportSave would be.
        QVERIFY(QDir(data(QStringLiteral("ReportSave"))).removeRecursively());
        // A plain file under the folder's name makes it impossible to create the folder, whatever
        // the rights of the user are.
        writeFile(data(QStringLiteral("ReportSave")), "a file, not a folder");
        // A second script takes the messages from here on, so the refusal is counted apart from
        // the 22 finishing messages.
        msg::Script refused;
        const FormFile form9{QStringLiteral("forma9.rtf"), QStringLiteral("forma9")};
        QVERIFY(writeBlankForm(form9, m_folders).isEmpty());
        QCOMPARE(refused.texts(), QStringList{QString::fromUtf8(kCannotCreateText)});
        // The program folder has the template but gets no copy: a failed write in the data folder
        // is not tried elsewhere.
        QVERIFY(!QFileInfo::exists(program(QStringLiteral("ReportSave"))));
    }

    void noCopyAnywhere_data()
    {
        QTest::addColumn<int>("situation");
        QTest::newRow("template in neither folder") << 0;
        QTest::newRow("every write fails") << 1;
        QTest::newRow("all numbers taken in both folders") << 2;
    }
    void noCopyAnywhere()
    {
        // 0 leaves both folders without a template, 1 makes the write fail, and 2 fills the
        // numbers. In 1 and 2 both folders have a good template, so the failure cannot come from
        // there.
        QFETCH(int, situation);
        TodayOverride day(kDay);
        msg::Script script;
        office::Recorder opened;
        const FormFile form{QStringLiteral("forma14.rtf"), QStringLiteral("forma14")};
        if (situation > 0) {
            writeFile(data("Report/forma14.rtf"), kTemplate);
            writeFile(program("Report/forma14.rtf"), kTemplate);
        }
        // Numbers 0 to 1000 are taken, 1001 files in each folder. That is enough for writeForm to
        // give up instead of counting on or replacing a copy.
        if (situation == 2)
            for (const QString &base : {data(), program()})
                for (int n = 0; n <= 1000; ++n)
                    writeFile(QDir(base).filePath(QStringLiteral("ReportSave/forma14_12.12.2026_%1.rtf").arg(n)), "");
        // 0 files in the first two situations and 2002 in the third. The same count at the end
        // shows that no copy and no hidden temporary file was added.
        const int before = files(data("ReportSave")).size() + files(program("ReportSave")).size();
        QString copy;
        {
            // The fault lasts only for this block, so the checks after it run with normal writing.
            // In the other situations the pointer is empty.
            std::unique_ptr<rtf::WriteFault> fault(situation == 1 ? new rtf::WriteFault : nullptr);
            if (situation == 0)
                QVERIFY(!checkTemplate(form, m_folders));
            // Called without regard to the failed check: writeForm has to find the missing
            // template by itself and return an empty path.
            copy = writeForm(form, {{QStringLiteral("[s1]"), QStringLiteral("x")}}, false, m_folders);
        }
        QVERIFY(copy.isEmpty());
        // The error message only: no finishing message, nothing opened, no file.
        QVERIFY(!script.shown().isEmpty());
        // Without a template both checkTemplate and writeForm speak, so there may be more than one
        // message, and each must be the error.
        for (const msg::Shown &s : script.shown()) {
            QCOMPARE(s.caption, QStringLiteral("Внимание"));
            if (situation == 0) {
                // Both places looked in are named.
                QCOMPARE(s.text.section(QLatin1Char('\n'), 0, 0),
                         QStringLiteral("Невозможно создание файла! Обратитесь к разработчикам."));
                for (const QString &base : {data(), program()})
                    QVERIFY2(s.text.contains(QDir::toNativeSeparators(QDir(base).filePath(QStringLiteral("Report/forma14.rtf")))),
                             qPrintable(s.text));
            } else {
                QCOMPARE(s.text, QStringLiteral("Невозможно создание файла! Обратитесь к разработчикам."));
            }
            QCOMPARE(s.icon, msg::Icon::Error);
        }
        QVERIFY(opened.opened().isEmpty());
        QCOMPARE(files(data("ReportSave")).size() + files(program("ReportSave")).size(), before);
    }

    void templateThatIsNoRtfIsNamed_data()
    {
        // The content is not used in the row where a folder stands in place of the template.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("folder");
        QTest::newRow("plain text") << QByteArray("Форма 12 [s1]") << false;
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("a folder in its place") << QByteArray() << true;
    }
    void templateThatIsNoRtfIsNamed()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, folder);
        TodayOverride day(kDay);
        msg::Script script;
        office::Recorder opened;
        const QString path = data("Report/forma12p.rtf");
        if (folder)
            QDir().mkpath(path);
        else
            writeFile(path, content);
        // The program folder has a good template of the same name. The bad one in the data folder
        // still decides: it is reported by its path and not passed over in favour of this one.
        writeFile(program("Report/forma12p.rtf"), kTemplate);
        const FormFile form{QStringLiteral("forma12p.rtf"), QStringLiteral("forma12p")};
        QVERIFY(!checkTemplate(form, m_folders));
        QCOMPARE(script.shown().size(), 1);
        QVERIFY2(script.shown()[0].text.contains(QDir::toNativeSeparators(path)), qPrintable(script.shown()[0].text));
        QVERIFY(writeBlankForm(form, m_folders).isEmpty());
        // The second message comes from writeBlankForm, which tests the template again and does
        // not rely on checkTemplate having been called.
        QCOMPARE(script.shown().size(), 2);
        QVERIFY(files(data("ReportSave")).isEmpty());
        QVERIFY(files(program("ReportSave")).isEmpty());
        QVERIFY(opened.opened().isEmpty());
    }

    // A clerk's program killed at each step of the write: a copy under its
    // final name is always whole, and the next form finishes the work (the
    // orphaned temporary file is removed, the numbers go on).
    void killedWhileWriting_data()
    {
        // Killed before the rename, the write leaves no copy; killed after it, copy 0 is there.
        // The number of copies also tells which number the next form gets.
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("copiesAfterKill");
        QTest::newRow("temporary written") << QStringLiteral("temporary") << QStringList();
        QTest::newRow("renamed") << QStringLiteral("renamed") << QStringList{"forma6_12.12.2026_0.rtf"};
    }
    void killedWhileWriting()
    {
        QFETCH(QString, step);
        QFETCH(QStringList, copiesAfterKill);
        writeFile(data("Report/forma6.rtf"), kTemplate);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DS_FORMKILL_STEP"), step);
        env.insert(QStringLiteral("DS_FORMKILL_DIR"), m_folders.dataFolder);
        child.setProcessEnvironment(env);
        // The child is this same executable. Its main() sees DS_FORMKILL_STEP and goes to
        // writeAndDie() instead of the tests.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(testsupport::waitGuardMs));
        // Proves that the kill took place: a child that never reached the named step would end
        // normally with code 0, and the checks below would mean nothing.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QString save = data("ReportSave");
        QCOMPARE(QDir(save).entryList(QDir::Files, QDir::Name), copiesAfterKill);
        // The child gives one step for [s1], so only the first occurrence is filled. The full text
        // shows that the copy was complete when the name appeared.
        for (const QString &name : copiesAfterKill)
            QCOMPARE(readText(QDir(save).filePath(name)), QStringLiteral("ФИО: Заполнено [s2] [s1]\n[u1][j1][s3_4]"));
        // Taken before the test adds its own temporary files, so it holds only what the killed
        // child left.
        const QStringList tmp = QDir(save).entryList({QStringLiteral(".forma6_*.tmp")}, QDir::Files | QDir::Hidden);
        // Where the file system has unnamed temporary files, a killed write
        // leaves nothing at all; elsewhere a hidden orphan at most.
        QVERIFY(tmp.size() <= 1);
        // An orphan of ten minutes and more is removed by the next write; a
        // younger one may be another clerk's write in progress and stays.
        writeFile(QDir(save).filePath(QStringLiteral(".forma6_old123.tmp")), "{\\rtf1 half");
        writeFile(QDir(save).filePath(QStringLiteral(".forma6_new123.tmp")), "{\\rtf1 half");
        // The child's orphan, if there is one, and old123 are set back by 3600 seconds, well over
        // ten minutes. new123 keeps the present time and stands for a write in progress.
        for (const QString &name : tmp + QStringList{QStringLiteral(".forma6_old123.tmp")}) {
            QFile f(QDir(save).filePath(name));
            // setFileTime works on an open file only.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        TodayOverride day(kDay);
        msg::Script script;
        office::Recorder opened;
        const QString next = writeForm({QStringLiteral("forma6.rtf"), QStringLiteral("forma6")}, {}, false, m_folders);
        // With no copy left by the child the next number is 0, and with copy 0 present it is 1.
        QCOMPARE(QFileInfo(next).fileName(), QStringLiteral("forma6_12.12.2026_%1.rtf").arg(copiesAfterKill.size()));
        // The listing includes hidden files, so it shows that the old orphans are gone, the young
        // file stayed, and the new write left no temporary file.
        QCOMPARE(QDir(save).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral(".forma6_new123.tmp")} + copiesAfterKill
                     + QStringList{QFileInfo(next).fileName()});
    }

    void blankFormsOfTheMenuLeaveNoMark()
    {
        TodayOverride day(kDay);
        // Matches a letter s, u or j with a number and an optional second number, as in [u1] or
        // [s3_4]. Other text in square brackets is not taken for a mark.
        static const QRegularExpression anyMark(QStringLiteral("\\[[suj]\\d+(_\\d+)?\\]"));
        QCOMPARE(blankForms().size(), 10);
        // Compared by position, so the order of blankForms() is checked together with the names.
        const QStringList names{"N110", "N23", "N62", "N72", "N92", "N102", "N112", "N123", "N124", "N142"};
        for (int i = 0; i < blankForms().size(); ++i) {
            const BlankForm &f = blankForms()[i];
            QCOMPARE(f.objectName, names[i]);
            QCOMPARE(f.file.templateName, f.file.stem + QStringLiteral(".rtf"));
            // The shipped template is read from the source tree into the
            // program folder; the copy goes to the data folder's ReportSave.
            writeFile(program(QStringLiteral("Report/") + f.file.templateName), [&] {
                // A shipped file that cannot be opened becomes an empty template, which
                // writeBlankForm refuses, so the check of the path below fails with the form's
                // caption.
                QFile t(shippedReport() + QLatin1Char('/') + f.file.templateName);
                return t.open(QIODevice::ReadOnly) ? t.readAll() : QByteArray();
            }());
            // Script and recorder are new for each form, so one message and one opening are
            // expected each time.
            msg::Script script;
            office::Recorder opened;
            const QString copy = writeBlankForm(f.file, m_folders);
            QVERIFY2(!copy.isEmpty(), qPrintable(f.caption));
            const QString text = readText(copy);
            QVERIFY2(!anyMark.match(text).hasMatch(), qPrintable(f.file.stem + QStringLiteral(": ") + text));
            QVERIFY(text.size() > 100); // the labels are still there
            QCOMPARE(script.shown().size(), 1);
            QCOMPARE(script.shown()[0].caption, QStringLiteral("Формирование документа окончено!"));
            QCOMPARE(opened.opened(), QStringList{copy});
        }
    }

    // Each template holds each mark of its form once, the twins twice, and no
    // other mark; every mark is contiguous in the RTF text itself.
    void shippedTemplatesHoldTheirMarks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("marks");
        QTest::addColumn<QStringList>("twins");
        // The helpers spell out lists of marks: s({6, 7}) gives [s6] and [s7].
        auto s = [](std::initializer_list<int> ns) {
            QStringList out;
            for (int n : ns)
                out << QStringLiteral("[s%1]").arg(n);
            return out;
        };
        // Both ends are included: range(2, 8) gives seven marks, [s2] to [s8].
        auto range = [](int from, int to) {
            QStringList out;
            for (int n = from; n <= to; ++n)
                out << QStringLiteral("[s%1]").arg(n);
            return out;
        };
        // The marks of one number with a second index: sub(9, 1, 2) gives [s9_1] and [s9_2]. The
        // plain [s9] is a different mark and has to be listed by itself.
        auto sub = [](int n, int from, int to) {
            QStringList out;
            for (int m = from; m <= to; ++m)
                out << QStringLiteral("[s%1_%2]").arg(n).arg(m);
            return out;
        };
        // A table with a mark for each cell: rows(15, 24, 6) is ten rows of six columns, 60 marks
        // from [s15_1] to [s24_6].
        auto rows = [&](int from, int to, int columns) {
            QStringList out;
            for (int r = from; r <= to; ++r)
                out << sub(r, 1, columns);
            return out;
        };
        QTest::newRow("forma1") << QStringLiteral("forma1.rtf")
                                << (sub(1, 1, 2) + range(2, 8) + sub(9, 1, 2) + s({10}) + sub(11, 1, 2) + range(12, 30))
                                << QStringList();
        // The twins are listed among the marks too, by range(12, 23), and once more here, so
        // [s15], [s16] and [s17] are expected twice.
        QTest::newRow("forma1_small") << QStringLiteral("forma1_small.rtf")
                                      << (sub(1, 1, 1) + range(2, 8) + sub(9, 1, 1) + sub(11, 1, 1) + range(12, 23))
                                      << s({15, 16, 17});
        QTest::newRow("forma2") << QStringLiteral("forma2.rtf")
                                << (s({1, 2, 3, 4, 6, 7, 8}) + sub(3, 1, 1) + sub(5, 1, 1) + sub(7, 1, 1) + sub(8, 1, 1)
                                    + sub(9, 1, 2) + range(10, 28) + sub(29, 1, 2) + range(31, 43) + sub(44, 1, 2)
                                    + s({45, 46}))
                                << QStringList();
        QTest::newRow("forma6") << QStringLiteral("forma6.rtf")
                                << (sub(1, 1, 2) + s({2}) + sub(3, 1, 2) + sub(4, 1, 2) + sub(5, 1, 2) + range(6, 15)
                                    + sub(16, 1, 2) + s({17}) + sub(18, 1, 2) + range(19, 22) + sub(23, 1, 2) + s({24})
                                    + sub(25, 1, 2))
                                << QStringList();
        // The gaps count as much as the marks: [s30] is not in the list, so a template holding it
        // would fail. [s22] and [s22_1] are two separate marks.
        QTest::newRow("forma7") << QStringLiteral("forma7.rtf")
                                << (range(1, 24) + sub(22, 1, 1) + sub(25, 1, 2) + range(26, 29) + range(31, 35)
                                    + QStringList{"[u1]", "[u2]", "[u3]", "[u4]", "[u5]", "[u6]", "[u7]", "[u8]", "[j1]"})
                                << QStringList();
        QTest::newRow("forma9") << QStringLiteral("forma9.rtf") << (range(1, 14) + range(16, 20)) << QStringList();
        QTest::newRow("forma10") << QStringLiteral("forma10.rtf") << (range(1, 14) + rows(15, 24, 6)) << QStringList();
        // 4 + 1 + 5 * 4 + 10 * 7 = 95 marks. Rows 5 to 9 are the owners and rows 20 to 29 the
        // people, so a change here must go with the row limits used in filling the form.
        QTest::newRow("forma11") << QStringLiteral("forma11.rtf")
                                 << (range(1, 4) + QStringList{"[u1]"} + rows(5, 9, 4) + rows(20, 29, 7))
                                 << QStringList();
        QTest::newRow("forma12p") << QStringLiteral("forma12p.rtf")
                                  << (sub(1, 1, 8) + sub(2, 1, 8) + range(3, 5) + sub(6, 1, 8) + range(7, 23)
                                      + sub(24, 1, 4) + s({25}) + sub(26, 1, 3))
                                  << s({15, 16});
        QTest::newRow("forma12v") << QStringLiteral("forma12v.rtf")
                                  << (range(1, 3) + sub(4, 1, 8) + range(5, 22) + sub(21, 1, 4) + sub(23, 1, 3))
                                  << QStringList();
        QTest::newRow("forma14") << QStringLiteral("forma14.rtf")
                                 << (sub(1, 1, 3) + sub(2, 1, 2) + sub(3, 1, 2) + sub(4, 1, 3) + s({6, 7})
                                     + sub(8, 1, 3))
                                 << QStringList();
    }
    void shippedTemplatesHoldTheirMarks()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, marks);
        QFETCH(QStringList, twins);
        QFile f(shippedReport() + QLatin1Char('/') + name);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
        const QByteArray raw = f.readAll();
        QVERIFY(raw.startsWith("{\\rtf1\\ansi\\ansicpg1251"));
        rtf::Document doc(raw);
        // Joined and then sorted on both sides, because only which marks there are and how often
        // matters, not where they stand. A doubled mark that is not among the twins makes the
        // lists differ.
        QStringList expected = marks + twins;
        QStringList found = doc.marksLeft();
        expected.sort();
        found.sort();
        QCOMPARE(found, expected);
        // Searched in the raw bytes and not in the parsed text, so a mark with RTF codes between
        // its characters is caught.
        for (const QString &m : marks + twins)
            QVERIFY2(raw.contains(m.toLatin1()), qPrintable(name + QLatin1Char(' ') + m));
        // A twin's first occurrence is the one filled first.
        for (const QString &t : twins) {
            // A fresh document for each twin, so that the positions are not shifted by an earlier
            // replacement.
            rtf::Document twin(raw);
            const QString before = twin.plainText();
            QVERIFY(twin.replaceNext(t, QStringLiteral("ПЕРВЫЙ")));
            // The text before the mark has not changed, so the new word must start exactly where
            // the first occurrence stood. Had the second one been filled, the position would be
            // greater.
            QCOMPARE(twin.plainText().indexOf(QStringLiteral("ПЕРВЫЙ")), before.indexOf(t));
        }
    }
};

// The child of killedWhileWriting: writes one filled form and is killed at
// the step named in DS_FORMKILL_STEP.
int writeAndDie()
{
    const QByteArray step = qgetenv("DS_FORMKILL_STEP");
    // The hook is called with the name of each step of the write. SIGKILL cannot be caught, so no
    // destructor or cleanup runs and the files stay as a sudden end leaves them.
    rtf::setWriteStepHook([step](const char *at) {
        if (step == at)
            std::raise(SIGKILL);
    });
    msg::Script script;
    office::Recorder opened;
    // The same day as in the parent, because the parent looks for the copy by its full name.
    TodayOverride day(kDay);
    const QString base = qEnvironmentVariable("DS_FORMKILL_DIR");
    // The program folder is empty, so the template can only come from the data folder that the
    // parent has prepared.
    writeForm({QStringLiteral("forma6.rtf"), QStringLiteral("forma6")},
              {{QStringLiteral("[s1]"), QStringLiteral("Заполнено")}}, false, {base, QString()});
    // Reached only when the named step did not occur; the parent then sees a normal exit and
    // fails.
    return 0;
}

// Written out in place of QTEST_MAIN because the environment has to be looked at before any test
// runs: the same program serves as the test and as the child to be killed.
int main(int argc, char **argv)
{
    // Made before the branch, so the child writes its form inside an application just as the tests
    // do.
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("DS_FORMKILL_STEP"))
        return writeAndDie();
    TestFormFiles test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_formfiles.moc"
