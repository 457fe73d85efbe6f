// The account editor's passport-office menu and the choice of the resident:
// the blank forms run from "Отчеты ПС", the residents offered, their order,
// the archive mark, cancelling, and the main menu's commands left alone.
#include "accounts/accounteditor.h"
#include "passport/formfiles.h"
#include "passport/residentchoice.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/office.h"
#include "platform/rtftemplate.h"
#include "program/registerall.h"
#include "shell/appcontext.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"
#include "dbtest.h"
#include "testsupport.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

using namespace passport;

namespace {

// Runs `step` on the check list when it opens, then presses its button.
void onCheckList(std::function<void(CheckListDialog *)> step, bool ok = true)
{
    // Must be armed before the call that opens the list, because chooseResident() returns only
    // once the dialog is closed. Steps may capture the test's locals by reference, since the test
    // is still inside that call when they run.
    testsupport::onNextModal([step, ok](QWidget *w) {
        auto *dlg = qobject_cast<CheckListDialog *>(w);
        QVERIFY(dlg);
        step(dlg);
        (ok ? dlg->okButton : dlg->cancelButton)->click();
    });
}

QStringList items(CheckListDialog *dlg)
{
    // Copies the texts while the dialog is open, so that a test can compare them after it has
    // closed.
    QStringList out;
    for (int i = 0; i < dlg->checkList->count(); ++i)
        out << dlg->checkList->item(i)->text();
    return out;
}

} // namespace

// Drives the real account editor and resident list against a temporary database. init() builds a
// fresh account with four residents before each test and keeps their keys in the members, from
// which the tests form the expected lines. Modal lists are answered by a step armed beforehand,
// and messages are gathered by a msg::Script living in the test. cleanup() closes the editor, so
// that the next test starts with it hidden.
class TestPassportMenu : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    // Shared by the whole run, unlike the database set, and removed together with the test object.
    QTemporaryDir m_folders;
    int m_account = 0;
    int m_son = 0, m_payer = 0, m_archived = 0, m_wife = 0;

    // Needs m_account to be set already. kinship is the row key RODSTVO_NPP, not the code
    // RODSTVO_ID: 1 means "сын", whose code is 2. Returns the key the database gave the new row.
    int resident(const QString &f, const QString &i, const QString &o, int kinship, int type, int archived,
                 const QDate &birth)
    {
        return int(testsupport::scalar(
            QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                           "GILEC_RODSTVO_ID, GILEC_TIPPROG_ID, GILEC_ARHIVE, GILEC_DATAROG, GILEC_RASHCET) "
                           "values (?, ?, ?, ?, ?, ?, ?, ?, 0) returning GILEC_NPP"),
            {m_account, f, i, o, kinship, type, archived, birth}));
    }
    // Finds the editor under its registered name, so it depends on initTestCase() having run.
    accounts::AccountEditor *editor()
    {
        return windows::instanceAs<accounts::AccountEditor>(QStringLiteral("A_T_LS_E"));
    }

private slots:
    void initTestCase() { program::registerAllWindows(); }
    void init()
    {
        // The connections are closed first because the assignment to m_set below destroys the set
        // the previous test had open.
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openAppOn(*m_set);
        testsupport::setOpenPeriod(10, 2006, QStringLiteral("Ноябрь 2006"));
        app().ArchiveMode = false;
        // Kinship codes out of the order of their keys.
        testsupport::run(QStringLiteral("insert into S_RODSTVO (RODSTVO_NPP, RODSTVO_ID, RODSTVO_NAME) values "
                                        "(1, 2, 'сын')"));
        // Keys 1, 2, 3 carry codes 2, 0, 1. Sorting by key would give son, payer, wife; sorting by
        // code gives payer, wife, son, so the test can tell the two apart.
        testsupport::run(QStringLiteral("insert into S_RODSTVO (RODSTVO_NPP, RODSTVO_ID, RODSTVO_NAME) values "
                                        "(2, 0, 'плательщик')"));
        testsupport::run(QStringLiteral("insert into S_RODSTVO (RODSTVO_NPP, RODSTVO_ID, RODSTVO_NAME) values "
                                        "(3, 1, 'жена')"));
        // The address goes in before the account, which stores its key in LS_ADRES_ID.
        const int house = int(testsupport::scalar(
            QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA) values (5) returning ADRES_NPP")));
        m_account = int(testsupport::scalar(
            QStringLiteral("insert into T_LS (LS_ADRES_ID, LS_NOMLS) values (?, '77') returning LS_NPP"), {house}));
        m_son = resident(QStringLiteral("Петров"), QStringLiteral("Олег"), QStringLiteral("Иванович"), 1, 0, 0,
                         QDate(2001, 5, 4));
        // Same kinship as the son but archived, so this resident may appear only in the list of
        // all residents.
        m_archived = resident(QStringLiteral("Петрова"), QStringLiteral("Мария"), QStringLiteral("Петровна"), 1, 3, 1,
                              QDate(1930, 1, 2));
        m_payer = resident(QStringLiteral("Петров"), QStringLiteral("Иван"), QStringLiteral("Сергеевич"), 2, 0, 0,
                           QDate(1975, 10, 9));
        // The empty patronymic and the missing date of birth are deliberate gaps: the list line
        // must cope with both.
        m_wife = resident(QStringLiteral("Петрова"), QStringLiteral("Анна"), QString(), 3, 1, 0, QDate());
    }
    void cleanup()
    {
        if (editor() && editor()->isVisible()) {
            // Set before close() so that the editor does not stop the run with a question.
            editor()->CloseWithoutAsking = true;
            editor()->close();
        }
    }

    void activeResidentsByKinshipCode()
    {
        msg::Script script;
        QStringList shown;
        onCheckList([&](CheckListDialog *dlg) {
            shown = items(dlg);
            QVERIFY(dlg->SingleChoice);
            // Rows count from 0, so this checks the third line, the son. The key returned later
            // must be his database key, not the row number.
            dlg->setChecked(2, true);
        });
        const ChosenResident r = chooseResident(app().IBDatabase1, m_account, ResidentList::Active);
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown()[0].text, QStringLiteral("Укажите кому выдается справка"));
        QCOMPARE(script.shown()[0].caption, QStringLiteral("Внимание"));
        QCOMPARE(script.shown()[0].icon, msg::Icon::Warning);
        // A line joins the three name parts with single blanks, then two blanks and the key. The
        // wife has no patronymic, so three blanks stand before her key; fullName() would trim
        // them.
        QCOMPARE(shown, (QStringList{
                            QStringLiteral("Петров Иван Сергеевич  %1 Постоянно проживающий плательщик").arg(m_payer),
                            QStringLiteral("Петрова Анна   %1 Временно проживающий жена").arg(m_wife),
                            QStringLiteral("Петров Олег Иванович  %1 Постоянно проживающий сын").arg(m_son)}));
        QCOMPARE(r.key, m_son);
        QCOMPARE(r.fullName(), QStringLiteral("Петров Олег Иванович"));
        QVERIFY(r.declinedText().endsWith(QStringLiteral(" д.р. 04.05.2001")));
        // The single choice must not outlast the call, or other users of this list could no longer
        // check several rows.
        QVERIFY(!AOtchetSpisokChek()->SingleChoice);
    }

    void allResidentsMarkTheArchived()
    {
        msg::Script script;
        QStringList shown;
        onCheckList([&](CheckListDialog *dlg) {
            shown = items(dlg);
            dlg->setChecked(3, true);
        });
        const ChosenResident r = chooseResident(app().IBDatabase1, m_account, ResidentList::All);
        QCOMPARE(shown.size(), 4);
        // The son and the archived resident share kinship code 2, and the archived one comes last,
        // with the mark after the kinship.
        QCOMPARE(shown[3], QStringLiteral("Петрова Мария Петровна  %1 Выбывший сын АРХИВ").arg(m_archived));
        QVERIFY(!shown[2].contains(QStringLiteral("АРХИВ")));
        QCOMPARE(r.key, m_archived);
    }

    void selectAllTakesTheFirstAndCancelGivesNone()
    {
        msg::Script script;
        // Even "check all" must end in one resident here: the first line, which is the payer.
        onCheckList([](CheckListDialog *dlg) { dlg->checkAllAction->trigger(); });
        QCOMPARE(chooseResident(app().IBDatabase1, m_account, ResidentList::Active).key, m_payer);

        // A row is checked and then the dialog is cancelled, which shows that the check alone
        // chooses nobody.
        onCheckList([](CheckListDialog *dlg) { dlg->setChecked(1, true); }, false);
        const ChosenResident none = chooseResident(app().IBDatabase1, m_account, ResidentList::Active);
        QCOMPARE(none.key, 0);
        // Nobody chosen must give a fully empty text. A resident without a date of birth, in
        // contrast, still gives a text ending in " д.р. ".
        QVERIFY(none.declinedText().isEmpty());
        QVERIFY(none.fullName().isEmpty());
    }

    void blankFormFromTheEditorsMenu()
    {
        // Taken before the editor is shown, for comparison with the names registered at the end.
        const QStringList namesBefore = windows::registeredNames();
        QDir root(m_folders.path());
        root.mkpath(QStringLiteral("data/Report"));
        root.mkpath(QStringLiteral("program"));
        app().DbFolder = root.filePath(QStringLiteral("data"));
        app().ProgramFolder = root.filePath(QStringLiteral("program"));
        // Only forma7.rtf is put in place, and the program folder stays empty, so the form 9
        // command further down finds its file in neither folder.
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/Report/forma7.rtf"),
                            root.filePath(QStringLiteral("data/Report/forma7.rtf"))));
        // The date becomes part of the saved file's name, so it has to be fixed for the path below
        // to be predictable.
        TodayOverride day(QDate(2026, 12, 12));
        msg::Script script; // whatever the editor's opening check says

        accounts::AccountEditor *e = editor();
        // Key and mode are set before show(), since the opening editor works from them.
        e->EditNpp = m_account;
        e->EditMode = true;
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e));
        auto *button = e->findChild<QPushButton *>(QStringLiteral("PassportReportsButton"));
        QVERIFY(button && button->isEnabled());
        auto *menu = e->findChild<QMenu *>(QStringLiteral("PopupMenuPS"));
        QVERIFY(menu);
        button->click();
        // The menu may appear only after events have been handled, so this waits instead of
        // testing once.
        QTRY_VERIFY(menu->isVisible());
        QAction *n20 = nullptr;
        for (QAction *a : menu->actions())
            if (a->objectName() == QLatin1String("N20"))
                n20 = a;
        QVERIFY(n20 && n20->isEnabled() && n20->menu());
        QCOMPARE(n20->text(), QStringLiteral("Бланки форм"));
        QStringList captions;
        // Joins object name and caption, so a right caption on the wrong command fails too.
        for (QAction *a : n20->menu()->actions())
            captions << a->objectName() + QLatin1Char(' ') + a->text();
        QCOMPARE(captions.size(), 10);
        QCOMPARE(captions.first(), QStringLiteral("N110 Форма № 1 - Заявление о регистрации по месту пребывания"));
        QCOMPARE(captions.last(), QStringLiteral("N142 Форма № 14 - Уведомление"));
        menu->hide();

        // Drops whatever the editor said while opening, so that the exact comparison below sees
        // the command's own message alone.
        script.clear();
        office::Recorder opened;
        n20->menu()->findChild<QAction *>(QStringLiteral("N72"))->trigger();
        // ReportSave was not created above, so the command has to make the folder itself.
        const QString copy = root.filePath(QStringLiteral("data/ReportSave/forma7_12.12.2026_0.rtf"));
        QCOMPARE(opened.opened(), QStringList{copy});
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Нажмите кнопку для продолжения!")});
        rtf::Document doc;
        QVERIFY(doc.load(copy));
        // A blank form is still a processed one: its marks must be gone from the saved copy, not
        // left as visible text.
        QVERIFY(doc.marksLeft().isEmpty());
        QVERIFY(!doc.plainText().contains(QStringLiteral("[u")));

        // A form missing everywhere: the message and nothing else.
        script.clear();
        n20->menu()->findChild<QAction *>(QStringLiteral("N92"))->trigger();
        QCOMPARE(script.texts().size(), 1);
        QVERIFY2(script.texts()[0].startsWith(QStringLiteral("Невозможно создание файла! Обратитесь к разработчикам.\n"))
                     && script.texts()[0].contains(QStringLiteral("forma9.rtf")),
                 qPrintable(script.texts()[0]));
        // Still the one file from form 7: the failed command opened nothing.
        QCOMPARE(opened.opened().size(), 1);

        // The menu's items registered nothing: "N24", "N110", "N23", ... of
        // the main menu still run their own commands.
        QCOMPARE(windows::registeredNames(), namesBefore);
        QVERIFY(windows::isRegistered(QStringLiteral("N24")));
    }

    void noMenuForAnAccountWithoutKey()
    {
        msg::Script script;
        accounts::AccountEditor *e = editor();
        e->EditNpp = -1;
        e->EditMode = false;
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e));
        e->findChild<QPushButton *>(QStringLiteral("PassportReportsButton"))->click();
        // Gives a wrongly opened menu time to appear; checked at once, the test could pass too
        // early.
        QTest::qWait(20);
        QVERIFY(!e->findChild<QMenu *>(QStringLiteral("PopupMenuPS"))->isVisible());
    }
};

// With widgets in use, QTEST_MAIN creates a QApplication, which the editor and its menu need.
QTEST_MAIN(TestPassportMenu)
#include "tst_passportmenu.moc"
