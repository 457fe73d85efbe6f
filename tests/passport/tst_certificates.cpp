// The passport-office certificates: the family composition of a woman alone
// and with two co-residents (the kinship register's relation, the payer's own
// kinship, the minor mark, lines on their own in the PDF), the question of a
// resident without registration, the child's registration without a previous
// address, the variables emptied before composing, the wordings as plain
// functions, and the menu of the account editor.
#include "dbtest.h"
#include "testsupport.h"

#include "passport/certificates.h"
#include "passport/certificatesettings.h"
#include "passport/certificatetexts.h"
#include "passport/passportmenu.h"
#include "platform/messages.h"
#include "platform/reportprepared.h"
#include "platform/reportpreview.h"
#include "platform/reportrender.h"
#include "reports/accountcommands.h"
#include "shell/appcontext.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"
#include "waitguard.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace passport;
using testsupport::onNextModal;
using testsupport::run;
using testsupport::scalar;

namespace {

// Runs `tick` on the next check list and accepts it (or cancels it).
void onList(std::function<void(CheckListDialog *)> tick, bool ok = true)
{
    // The handler runs after onList has returned, so it holds its own copies of tick and ok.
    // Ticking comes before the click, since the click ends the dialog and hands the choice to the
    // command.
    onNextModal([tick, ok](QWidget *w) {
        auto *dlg = qobject_cast<CheckListDialog *>(w);
        QVERIFY(dlg);
        QVERIFY(dlg->SingleChoice);
        tick(dlg);
        (ok ? dlg->okButton : dlg->cancelButton)->click();
    });
}

// Accepts the settings dialog (after the checks of `look`), then runs `next`.
void onSettings(std::function<void(CertificateSettingsDialog *)> look, std::function<void()> next = {})
{
    // The handler for the following window is registered by next before OK is clicked: accepting
    // the settings lets the command go on to its list, and by then the handler must be waiting.
    // Registered ahead of onSettings, it would compete for the settings dialog instead.
    onNextModal([look, next](QWidget *w) {
        auto *dlg = qobject_cast<CertificateSettingsDialog *>(w);
        QVERIFY(dlg);
        if (look)
            look(dlg);
        if (next)
            next();
        dlg->okButton->click();
    });
}

// The second list of a command is the same window again: waits for its
// next showing, then ticks and accepts it.
class SecondShowing : public QObject {
public:
    // Has to be created while the first list is still on screen, as the tests do from inside its
    // tick. The next Show event of the window is then the second list.
    SecondShowing(std::function<void(CheckListDialog *)> tick) : m_tick(std::move(tick))
    {
        AOtchetSpisokChek()->installEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The flag keeps a further Show event from starting a second round, as deleteLater removes
        // the object only once control is back in an event loop.
        if (e->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            // The timer's function gets its own copy, because this object may already be deleted
            // when it runs.
            auto tick = m_tick;
            // The filter sees the event before the window does, in the middle of its being shown.
            // The zero timer puts the ticking and the click off until the event loop runs again.
            QTimer::singleShot(0, [tick] {
                CheckListDialog *dlg = AOtchetSpisokChek();
                tick(dlg);
                dlg->okButton->click();
            });
            o->removeEventFilter(this);
            deleteLater();
        }
        // False passes the event on, so the window is shown as usual.
        return false;
    }

private:
    std::function<void(CheckListDialog *)> m_tick;
    bool m_shown = false;
};

void onSecondList(std::function<void(CheckListDialog *)> tick)
{
    new SecondShowing(std::move(tick));
}

// Translates a resident's key into the row of the check list; -1 when the list does not hold that
// key.
int rowOf(CheckListDialog *dlg, int key)
{
    return dlg->ItemKeys.indexOf(key);
}

// Reads a variable left by the last composed certificate. One that is absent and one that is empty
// both give an empty string, so the tests for emptied variables accept either.
QString var(const char *name)
{
    return app().reportVars.value(QString::fromLatin1(name)).toString();
}

// Exports the preview to a file and has the external pdftotext write its text to standard output,
// "-layout" keeping the lines as they stand on the page. A failed export gives an empty string,
// and so does a program that cannot be started, so callers show or search the text rather than
// rely on an error.
QString pdfText(report::PreviewWindow *w, const QString &folder)
{
    const QString path = folder + QStringLiteral("/out.pdf");
    if (!w->exportPdfTo(path))
        return {};
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(testsupport::waitGuardMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// The certificates are run as a user would run them. runCertificate opens the settings, then one
// or two check lists, and returns the preview or null; onSettings, onList and onSecondList queue
// what happens in each window, so they are set up before the call, nested in the order the windows
// appear. What was composed is read from the report variables, the prepared report or the PDF.
// Database, residents and variables are shared by all the tests, so those needing other residents
// open an account of their own.
class TestCertificates : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    // Serves as the program's database folder and takes the exported PDF; it is removed together
    // with the test object.
    QTemporaryDir m_data;
    // Keys returned by the database in initTestCase. The tests read them and add nobody to these
    // two accounts, which keeps the expected list of co-residents valid whatever the order of the
    // tests.
    int m_alone = 0, m_family = 0;
    int m_woman = 0, m_payer = 0, m_wife = 0, m_son = 0, m_unregistered = 0, m_nosex = 0;

    // Opens an account at the first address and returns its key, so a row in T_ADRES must exist
    // before. The flat's number doubles as the account's number; calling it again with 7 gives a
    // separate account, told apart by the key.
    int account(int flat)
    {
        return int(scalar(QStringLiteral("insert into T_LS (LS_ADRES_ID, LS_NOMLS, LS_KW_CIFRA) values "
                                         "((select min(ADRES_NPP) from T_ADRES), ?, ?) returning LS_NPP"),
                          {QString::number(flat), flat}));
    }
    // Adds a resident and returns the key. Sex is 0 for a man and 1 for a woman, any other value
    // counting as unknown; kinship is a RODSTVO_NPP; type 4 means without registration; payer 1
    // marks the payer. An invalid QDate stands for a missing date.
    int resident(int ls, const QString &f, const QString &i, const QString &o, int sex, int kinship, int type,
                 const QDate &birth, const QDate &registered, int payer = 0)
    {
        return int(scalar(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                                         "GILEC_POL_ID, GILEC_RODSTVO_ID, GILEC_TIPPROG_ID, GILEC_DATAROG, "
                                         "GILEC_DATAPROPIS, GILEC_EPD, GILEC_RASHCET) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0) "
                                         "returning GILEC_NPP"),
                          {ls, f, i, o, sex, kinship, type, birth, registered, payer}));
    }

private slots:
    void initTestCase()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openMainOn(*m_set);
        app().ProgramFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/../src");
        app().DbFolder = m_data.path();
        // Checked here because a failed initTestCase makes Qt Test skip the test functions: a
        // wrong folder gives one clear failure instead of one for each certificate.
        QVERIFY(QFile::exists(app().ProgramFolder + QStringLiteral("/Report/SprSostSemi.rpt")));
        // Fixes the certificate's day, so ages do not drift with the calendar. The son, born
        // 10.06.2008, turns 18 exactly on it.
        CertificateToday = [] { return QDate(2026, 6, 10); };
        reports::registerAccountCommands(); // the certificates' way to the report engine
        run("insert into T_ASSIST (ASSIST_NPP, ASSIST_NAMEFULL, ASSIST_DIREKTOR, ASSIST_DIREKTORDOLJ) values "
            "(1, 'ООО Домоуправление', 'Петров П.П.', 'Директор')");
        run("insert into T_ADRES (ADRES_DOM_CIFRA) values (5)");
        // The two numbers of a kinship differ by one on purpose. Residents refer to RODSTVO_NPP:
        // the payer's 1 must print "плательщик", while a lookup by RODSTVO_ID would make him
        // "жена".
        run("insert into S_RODSTVO (RODSTVO_NPP, RODSTVO_ID, RODSTVO_NAME) values (1, 0, 'плательщик')");
        run("insert into S_RODSTVO (RODSTVO_NPP, RODSTVO_ID, RODSTVO_NAME) values (2, 1, 'жена')");
        run("insert into S_RODSTVO (RODSTVO_NPP, RODSTVO_ID, RODSTVO_NAME) values (3, 2, 'сын')");
        m_alone = account(1);
        m_woman = resident(m_alone, "Иванова", "Анна", "Петровна", 1, 1, 0, QDate(1950, 3, 4), QDate(1980, 5, 6));
        m_family = account(2);
        m_payer = resident(m_family, "Смирнов", "Олег", "Иванович", 0, 1, 0, QDate(1970, 1, 2), QDate(1995, 2, 3), 1);
        m_wife = resident(m_family, "Смирнова", "Ольга", "Павловна", 1, 2, 0, QDate(1972, 4, 5), QDate(1996, 6, 7));
        // 18 on the certificate's day: still a minor.
        m_son = resident(m_family, "Смирнов", "Павел", "Олегович", 0, 3, 0, QDate(2008, 6, 10), QDate(2008, 7, 1));
        // Has neither a registration date nor a line in the kinship register, so his line on the
        // family certificate has no relation in front, although his own kinship is 3 like the
        // son's.
        m_unregistered = resident(m_family, "Козлов", "Иван", "Ильич", 0, 3, 4, QDate(1990, 1, 1), QDate());
        m_nosex = resident(m_family, "Лосев", "Кирилл", "", -1, 3, 0, QDate(1991, 1, 1), QDate(2000, 1, 1));
        // The register's line is seen from the wife: for her, the resident m_son is kinship 3,
        // "сын".
        run("insert into T_NESDETI (NESDETI_NOMLS_ID, NESDETI_GILEC_ID, NESDETI_RODSTVO_ID, NESDETI_GILECLS, "
            "NESDETI_GILECLS_ID) values (?, ?, 3, 1, ?)",
            {m_family, m_wife, m_son});
    }
    void cleanup()
    {
        // runCertificate leaves its preview open, so the windows are closed after each test and
        // each data row. topLevelWidgets returns a list of its own, which closing a window does
        // not disturb.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<report::PreviewWindow *>(w))
                w->close();
    }
    void cleanupTestCase()
    {
        // The connection is closed before the temporary databases under it are dropped.
        app().IBDatabase1.close();
        m_set.reset();
    }

    void minorUpToTheEighteenthBirthday_data()
    {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<bool>("minor");
        QTest::newRow("17") << QDate(2009, 1, 1) << true;
        QTest::newRow("18 today") << QDate(2008, 6, 10) << true;
        QTest::newRow("18 yesterday") << QDate(2008, 6, 9) << false;
        // The years alone differ by 18, but the birthday is still to come, so the month has to be
        // looked at as well.
        QTest::newRow("18 next month") << QDate(2008, 7, 1) << true;
        // Day 30 is greater than day 10, yet the birthday has passed: the month must be compared
        // before the day.
        QTest::newRow("18 last month") << QDate(2008, 5, 30) << false;
        QTest::newRow("19") << QDate(2007, 12, 31) << false;
        QTest::newRow("no date") << QDate() << false;
    }
    void minorUpToTheEighteenthBirthday()
    {
        QFETCH(QDate, birth);
        QFETCH(bool, minor);
        QCOMPARE(isMinorOn(birth, QDate(2026, 6, 10)), minor);
    }

    // A carriage return breaks a line as a line feed does, alone or before one.
    void carriageReturnBreaksALine()
    {
        // The pair "\r\n" counts as one break, so no blank line appears between b and c.
        QCOMPARE(report::layoutText(QStringLiteral("a\rb\r\nc\nd")), QStringLiteral("a\nb\nc\nd"));
    }

    void childAndApplicantWordings()
    {
        CertificateResident child;
        child.surname = QStringLiteral("Смирнов");
        child.name = QStringLiteral("Павел");
        child.patronymic = QStringLiteral("Олегович");
        child.birth = QDate(2026, 1, 2);
        child.sex = 0;
        // With no earlier address the phrase "проживавший ранее" is left out and the comma follows
        // the birth date directly.
        QCOMPARE(childRegistrationText(child, {}),
                 QStringLiteral(" регистрируется СЫН Смирнов Павел Олегович д.р. 02.01.2026, которого прошу вписать в "
                                "домовую книгу, адресный листок и паспорт"));
        QVERIFY(childRegistrationText(child, QStringLiteral("Тула")).contains(QStringLiteral(" проживавший ранее по адресу Тула,")));
        child.sex = 1;
        // The sex picks "родилась ДОЧ" and "которую", while the name goes in as stored, without
        // being declined.
        QVERIFY(childBirthText(child).startsWith(QStringLiteral("02.01.2026 родилась ДОЧ Смирнов Павел Олегович, которую")));
        child.sex = 7;
        // Sex 7 is neither of the two known values, and the whole sentence is dropped rather than
        // put in one form by default.
        QVERIFY(childBirthText(child).isEmpty());

        CertificateResident a = child;
        a.sex = 0;
        a.settlement = QStringLiteral("Тула");
        QVERIFY(birthApplicantText(a, QStringLiteral("адрес")).contains(QStringLiteral(" уроженца Тула проживающего по адресу адрес")));
        a.settlement.clear();
        // An empty birthplace leaves its blanks behind, hence the two spaces after "уроженца".
        QVERIFY(registrationApplicantText(a, QStringLiteral("адрес")).contains(QStringLiteral(" уроженца  проживающего")));
        // A NULL date prints as nothing.
        a.docKind = QStringLiteral("Паспорт");
        QCOMPARE(identityDocumentText(a), QStringLiteral("Паспорт   от "));
    }

    // A woman alone: the sentence of no co-residents in the female form.
    void familyOfAWomanAlone()
    {
        msg::Script script;
        onSettings(
            [](CertificateSettingsDialog *d) {
                // The family certificate has no use for the addressee or the passport panel. The
                // settings window is shared between the certificates, which is why the end of the
                // test checks that the field is enabled again.
                QVERIFY(!d->Komu->isEnabled());
                QVERIFY(!d->PanelOformPasp->isVisible());
            },
            [this] { onList([this](CheckListDialog *d) { d->setChecked(rowOf(d, m_woman), true); }); });
        // Both dialogs run inside this call, so the variables and messages are complete once it
        // returns.
        report::PreviewWindow *w = runCertificate(CertificateKind::SprSostSemi, m_alone);
        QVERIFY(w);
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("Укажите куда выдается справка"),
                                              QStringLiteral("Укажите кому выдается справка")}));
        QCOMPARE(var("on2"), QStringLiteral("Других граждан, зарегистрированнных вместе с ней не имеется."));
        QCOMPARE(var("on1"), QStringLiteral("она зарегистрирована с 06.05.1980"));
        QCOMPARE(var("org"), QStringLiteral("ООО Домоуправление"));
        // The settings were accepted untouched, so the default destination is printed.
        QCOMPARE(var("kuda_spr"), CertificateSettingsDialog::defaultKuda());
        QCOMPARE(certificateState().AccountReportKind, QStringLiteral("SprSostSemi"));
        QCOMPARE(certificateState().CertificateResidentNpp, m_woman);
        QVERIFY(ANastroikaSpravka()->Komu->isEnabled());
    }

    // The payer with co-residents: the register's relation, the payer's own
    // kinship (none here: the certificate's resident is the payer), the minor
    // mark; lines joined by CR, each on its own line of the PDF.
    void familyWithCoResidents()
    {
        msg::Script script;
        // The certificate is for the wife, so the others are described in relation to her: the
        // payer by his own kinship, the son by the register's line entered for her.
        onSettings({}, [this] { onList([this](CheckListDialog *d) { d->setChecked(rowOf(d, m_wife), true); }); });
        report::PreviewWindow *w = runCertificate(CertificateKind::SprSostSemi, m_family);
        QVERIFY(w);
        const QStringList parts = var("on2").split(QLatin1Char('\r'));
        // The heading and one line for each of the four other residents: the payer, the son,
        // Козлов and Лосев.
        QCOMPARE(parts.size(), 5);
        QCOMPARE(parts[0], QStringLiteral("Совместно с ней зарегистрированы"));
        QCOMPARE(parts[1], QStringLiteral("плательщик - Смирнов Олег Иванович  д.р. 02.01.1970 с 03.02.1995"));
        // He is 18 on this very day, and the birthday itself still counts as under age.
        QCOMPARE(parts[2], QStringLiteral("сын - Смирнов Павел Олегович  д.р. 10.06.2008 с 01.07.2008 несовершеннолетний ребенок"));
        QVERIFY(parts[3].startsWith(QStringLiteral("Козлов Иван Ильич  д.р. 01.01.1990 с ")));
        // The break stands between the lines and not after the last one, which would add an empty
        // line to the report.
        QVERIFY(!var("on2").endsWith(QLatin1Char('\r')));
        QVERIFY(!var("on2").contains(QLatin1Char('\n')));
        const QString pdf = pdfText(w, m_data.path());
        QStringList lines;
        // Indents and blank lines depend on the page's layout, so they are dropped before
        // neighbouring lines are compared.
        for (const QString &l : pdf.split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty())
                lines << l.trimmed();
        // Found only if the heading fills a line by itself; had the breaks been lost, the first
        // resident would follow it on the same line. The residents are compared by their
        // beginnings alone, so a wrap further along does no harm.
        const int heading = lines.indexOf(QStringLiteral("Совместно с ней зарегистрированы"));
        QVERIFY2(heading >= 0, qPrintable(pdf));
        QVERIFY(lines[heading + 1].startsWith(QStringLiteral("плательщик - Смирнов Олег")));
        QVERIFY(lines[heading + 2].startsWith(QStringLiteral("сын - Смирнов Павел")));
    }

    // Residence type 4: "БЕЗ РЕГИСТРАЦИИ"; No ends without a preview.
    void unregisteredResidentAsked()
    {
        msg::Script script;
        // Answers are used up in the order of the messages: Ok for the two prompts before the
        // settings and the list, then No to the question itself.
        script.answer(msg::Button::Ok);
        script.answer(msg::Button::Ok);
        script.answer(msg::Button::No);
        onSettings({}, [this] { onList([this](CheckListDialog *d) { d->setChecked(rowOf(d, m_unregistered), true); }); });
        QVERIFY(!runCertificate(CertificateKind::SprSMestaJit, m_family));
        QCOMPARE(script.shown().last().text,
                 QStringLiteral("Жилец Козлов Иван Ильич БЕЗ РЕГИСТРАЦИИ. Вывести жильца в справку?"));
        QCOMPARE(script.shown().last().caption, QStringLiteral("ВНИМАНИЕ"));

        // Yes and Yes: the note goes to "on3".
        script.clear();
        script.answer(msg::Button::Ok);
        script.answer(msg::Button::Ok);
        script.answer(msg::Button::Yes);
        // A second Yes answers the further question that follows when the resident is to be
        // included.
        script.answer(msg::Button::Yes);
        onSettings({}, [this] { onList([this](CheckListDialog *d) { d->setChecked(rowOf(d, m_unregistered), true); }); });
        QVERIFY(runCertificate(CertificateKind::SprSMestaJit, m_family));
        QCOMPARE(var("on3"), QStringLiteral("Козлов Иван Ильич без регистрации."));
        // The registration date is missing, so the sentence stops after "с ".
        QCOMPARE(var("on1"), QStringLiteral("он зарегистрирован с "));
    }

    // A resident of unknown sex gets no wording, not an earlier person's.
    void unknownSexPrintsNoEarlierWording()
    {
        msg::Script script;
        // The payer comes first to fill "on1". The variables outlive a run, so without being
        // emptied his wording would turn up on the next resident's certificate.
        onSettings({}, [this] { onList([this](CheckListDialog *d) { d->setChecked(rowOf(d, m_payer), true); }); });
        QVERIFY(runCertificate(CertificateKind::SprSMestaJit, m_family));
        QCOMPARE(var("on1"), QStringLiteral("он зарегистрирован с 03.02.1995"));
        onSettings({}, [this] { onList([this](CheckListDialog *d) { d->setChecked(rowOf(d, m_nosex), true); }); });
        QVERIFY(runCertificate(CertificateKind::SprSMestaJit, m_family));
        QCOMPARE(var("on1"), QString());
    }

    // "Выделить все": further residents join "komu", "on1" speaks of them all.
    void furtherTickedResidents()
    {
        msg::Script script;
        // The account has a single resident, so the action ticks just her. "on1" is expected to be
        // empty, while "komu" still carries her birth date.
        onSettings({}, [] { onList([](CheckListDialog *d) { d->checkAllAction->trigger(); }); });
        QVERIFY(runCertificate(CertificateKind::SprZamenaPasp, m_alone));
        QCOMPARE(var("on1"), QString());
        QVERIFY(var("komu").contains(QStringLiteral(" д.р. 04.03.1950 в том, что ")));
    }

    // The child's registration without an arrival row or a previous place:
    // no "проживавший ранее" in the variable nor in the PDF; a cancelled
    // child list leaves "rebenok" empty.
    void childRegistrationWithoutPreviousAddress()
    {
        msg::Script script;
        onSettings({}, [this] {
            onList([this](CheckListDialog *d) {
                d->setChecked(rowOf(d, m_son), true);
                // Both lists are the same window, so the waiting for its second showing is set up
                // from the first one, before its OK is clicked.
                onSecondList([this](CheckListDialog *d2) { d2->setChecked(rowOf(d2, m_payer), true); });
            });
        });
        report::PreviewWindow *w = runCertificate(CertificateKind::SprORegReb, m_family);
        QVERIFY(w);
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("Укажите куда и кму выдается справка"),
                                              QStringLiteral("Укажите ребенка"),
                                              QStringLiteral("Укажите кому из жильцов выдается справка")}));
        // The comma and "которого" come straight after the birth date, where an earlier address
        // would otherwise stand.
        QVERIFY(var("rebenok").startsWith(QStringLiteral(" регистрируется СЫН Смирнов Павел Олегович д.р. 10.06.2008, которого")));
        QVERIFY(var("komu").startsWith(QStringLiteral("На площадь гражданина ")));
        const QString pdf = pdfText(w, m_data.path());
        QVERIFY2(pdf.contains(QStringLiteral("регистрируется СЫН")), qPrintable(pdf));
        QVERIFY(!pdf.contains(QStringLiteral("проживавший ранее")));

        // The same certificate again with the child's list cancelled: the command goes on to the
        // second list, and the son's text from the run above must be gone.
        onSettings({}, [this] {
            onList(
                [this](CheckListDialog *) {
                    onSecondList([this](CheckListDialog *d2) { d2->setChecked(rowOf(d2, m_payer), true); });
                },
                false);
        });
        QVERIFY(runCertificate(CertificateKind::SprORegReb, m_family));
        QCOMPARE(var("rebenok"), QString());
    }

    // Where the certificate is to be presented reads as one phrase, the
    // text the settings hold, on every certificate that prints it.
    void theDestinationReadsAsOnePhrase_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("change of name and sex") << int(CertificateKind::SprSmenaFioPol);
        QTest::newRow("family") << int(CertificateKind::SprSostSemi);
    }
    void theDestinationReadsAsOnePhrase()
    {
        QFETCH(int, kind);
        // Each data row gets a new account with this man alone, so no co-resident affects the
        // text.
        const int ls = account(7);
        const int man = resident(ls, "Белов", "Ян", "Юрьевич", 0, 1, 0, QDate(1970, 1, 1), QDate(1990, 1, 1));
        msg::Script script;
        onSettings({}, [man] { onList([man](CheckListDialog *d) { d->setChecked(rowOf(d, man), true); }); });
        report::PreviewWindow *w = runCertificate(CertificateKind(kind), ls);
        QVERIFY(w);
        const QString text = w->report().texts().join(QLatin1Char('|'));
        QVERIFY2(text.contains(CertificateSettingsDialog::defaultKuda()), qPrintable(text));
        // The whole report is searched as one string, so a destination printed by both the
        // template and the variable would be counted twice.
        QCOMPARE(text.count(QStringLiteral("выдана для")), 1);
        QVERIFY2(!text.contains(QStringLiteral("для предъявления:")), qPrintable(text));
    }

    // The changes of name and sex, read from the prepared report: a woman
    // with two changes of name (oldest first, the feminine heading keeps its
    // blank), a resident without changes, an empty birth date and an unknown
    // sex key printing nothing.
    void changesOfNameAndSex()
    {
        const int ls = account(7);
        const int woman = resident(ls, "Котова", "Нина", "Ильинична", 1, 1, 0, QDate(1960, 2, 3), QDate(1985, 4, 5));
        const int man = resident(ls, "Белов", "Ян", "Юрьевич", 0, 2, 0, QDate(), QDate(1990, 1, 1));
        const int nosex = resident(ls, "Серов", "Лев", "Ильич", 7, 3, 0, QDate(1999, 1, 1), QDate(2001, 1, 1));
        // The GILSMENAFIOS_ columns hold the old name and the GILSMENAFIO_ ones the new. The final
        // 0 says that the sex did not change.
        const QString change = QStringLiteral(
            "insert into T_GILSMENAFIO (GILSMENAFIO_NPP, GILSMENAFIO_GILEC_ID, GILSMENAFIO_DATAREG, GILSMENAFIOS_NAMEF, "
            "GILSMENAFIOS_NAMEI, GILSMENAFIOS_NAMEO, GILSMENAFIO_NAMEF, GILSMENAFIO_NAMEI, GILSMENAFIO_NAMEO, "
            "GILSMENAFIO_POLMG) values (?, ?, ?, ?, 'Нина', 'Ильинична', ?, 'Нина', 'Ильинична', 0)");
        // The change of 2010 is entered before that of 2000, so the expected order, oldest first,
        // cannot come from the order of insertion.
        run(change, {901, woman, QDate(2010, 1, 1), QStringLiteral("Сидорова"), QStringLiteral("Котова")});
        run(change, {900, woman, QDate(2000, 1, 1), QStringLiteral("Лебедева"), QStringLiteral("Сидорова")});
        // No new surname and no change of sex: no change at all.
        run(change, {902, man, QDate(2005, 1, 1), QStringLiteral("Белов"), QString()});

        // Returns the texts of the prepared report. QVERIFY cannot be used here because it leaves
        // with a plain return, so a missing preview or unexpected messages come back as marker
        // texts that fail the caller's comparisons.
        const auto certificate = [ls](int key) -> QStringList {
            msg::Script script;
            onSettings({}, [key] { onList([key](CheckListDialog *d) { d->setChecked(rowOf(d, key), true); }); });
            report::PreviewWindow *w = runCertificate(CertificateKind::SprSmenaFioPol, ls);
            if (!w)
                return {QStringLiteral("<no preview>")};
            const QStringList shown = script.texts();
            if (shown != QStringList{QStringLiteral("Укажите куда выдается справка"),
                                     QStringLiteral("Укажите кому выдается справка")})
                return QStringList{QStringLiteral("<messages>")} + shown;
            return w->report().texts();
        };
        const QString heading = QStringLiteral(
            "Жилец меняла фамилию, имя, отчество\r\rИстория замены фамилии, имя, отчества: \r");
        const QString history = QStringLiteral(
            "Изменены ФИО Лебедева Нина Ильинична на Сидорова Нина Ильинична. Дата замены 01.01.2000\r"
            "Изменены ФИО Сидорова Нина Ильинична на Котова Нина Ильинична. Дата замены 01.01.2010");
        QStringList texts = certificate(woman);
        QCOMPARE(var("on2"), heading + history);
        QCOMPARE(var("on1"), QStringLiteral("зарегистрированной с 05.04.1985"));
        // This certificate is composed under the report kind of the family certificate.
        QCOMPARE(certificateState().AccountReportKind, QStringLiteral("SprSostSemi"));
        QVERIFY2(texts.join(QLatin1Char('|')).contains(history.section(QLatin1Char('\r'), 0, 0)),
                 qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(texts.join(QLatin1Char('|')).contains(QStringLiteral("зарегистрированной с 05.04.1985")),
                 qPrintable(texts.join(QLatin1Char('|'))));

        texts = certificate(man);
        QCOMPARE(var("on2"), QStringLiteral("Жилец фамилию, имя, отчество и пол не менял"));
        QCOMPARE(var("on1"), QStringLiteral("зарегистрированному с 01.01.1990"));
        // The birth date is missing, so nothing follows its label.
        QVERIFY(var("komu").endsWith(QStringLiteral(" д.р. ")));
        const QString all = texts.join(QLatin1Char('|'));
        QVERIFY2(all.contains(QStringLiteral("Жилец фамилию, имя, отчество и пол не менял")), qPrintable(all));
        // A missing birth date must not be printed as a date in 1899.
        QVERIFY2(!all.contains(QStringLiteral("1899")), qPrintable(all));

        // Run after the man's certificate, so an "on1" that was not emptied would still say
        // "зарегистрированному".
        texts = certificate(nosex);
        QCOMPARE(var("on1"), QString());
        QVERIFY(!texts.join(QLatin1Char('|')).contains(QStringLiteral("зарегистрированному")));
    }

    // The wording's four cases as a plain function.
    void nameChangeWordings()
    {
        // One record with both a new name and a new sex gives two lines of history with the same
        // date.
        NameChange both{QDate(2020, 3, 4), "Орлов", "Ян", "Ильич", "Орлова", "Яна", "Ильинична", true};
        QCOMPARE(nameChangeText(true, {both}),
                 QStringLiteral("Жилец меняла фамилию, имя, отчество и пол\r\rИстория замены фамилии, имя, отчества и "
                                "пола:\rИзменены ФИО Орлов Ян Ильич на Орлова Яна Ильинична. Дата замены 04.03.2020\r"
                                "Изменен пол с мужского на женский. Дата замены 04.03.2020"));
        // The name parts are empty, so no line about names appears, and the invalid date leaves
        // the end blank. The sentence "с мужского на женский" comes from the record's flag and
        // stays the same with the masculine verb.
        NameChange sexOnly{QDate(), {}, {}, {}, {}, {}, {}, true};
        QCOMPARE(nameChangeText(false, {sexOnly}),
                 QStringLiteral("Жилец менял пол\r\rИстория замены пола:\rИзменен пол с мужского на женский. Дата замены "));
        // The heading for names alone has no blank before its break in the masculine form, unlike
        // the feminine one in the test above.
        NameChange name{QDate(2001, 2, 3), "А", "Б", "В", "Г", "Д", "Е", false};
        QCOMPARE(nameChangeText(false, {name}),
                 QStringLiteral("Жилец менял фамилию, имя, отчество\r\rИстория замены фамилии, имя, отчества:\r"
                                "Изменены ФИО А Б В на Г Д Е. Дата замены 03.02.2001"));
        QCOMPARE(nameChangeText(true, {}), QStringLiteral("Жилец фамилию, имя, отчество и пол не меняла"));
    }

    // The menu: the nine certificates, then the blank forms.
    void menuOffersTheNineCertificates()
    {
        QWidget owner;
        // The second argument tells the menu which account is open; 0 means none.
        QMenu *menu = makePassportMenu(&owner, [] { return 0; });
        QStringList names;
        for (QAction *a : menu->actions())
            names << a->objectName();
        // The order of the entries is compared, not just their presence: N13 stands before N12.
        // Position 8, checked by its text below, is N18, and the last entry is N28.
        QCOMPARE(names, (QStringList{"N10", "N11", "N13", "N12", "N14", "N15", "N16", "N17", "N18", "N19", "N22",
                                     "N61", "N71", "N91", "N141", "N24", "N101", "N111", "N121", "N122", "N20", "N28"}));
        QCOMPARE(menu->actions().last()->text(), QStringLiteral("Справка о замене ФИО, пола"));
        QCOMPARE(menu->actions().at(8)->text(), QStringLiteral("Справка о совместно проживающих (для призывников)"));
        msg::Script script;
        menu->actions().at(0)->trigger(); // no account: nothing happens
        QVERIFY(script.shown().isEmpty());
    }
};

QTEST_MAIN(TestCertificates)
#include "tst_certificates.moc"
