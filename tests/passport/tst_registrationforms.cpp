// The registration forms of one resident: each form's steps from one small
// fixture (a house, two residents, an arrival then a departure, a change of
// name, a provider with a relation) filled into the shipped template with no
// mark left; the cuts of the long texts; the settlement rule of forms No. 2
// and 7; and the commands driven through their dialogs: a cancelled
// authority writes nothing, an archived resident can be chosen, and the
// simple application run from the account editor's "Отчеты ПС".
#include "accounts/accounteditor.h"
#include "passport/certificatesettings.h"
#include "passport/formfiles.h"
#include "passport/registrationforms.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/office.h"
#include "platform/rtftemplate.h"
#include "program/registerall.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"
#include "dbtest.h"
#include "testsupport.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace passport;
using testsupport::run;
using testsupport::scalar;

namespace {

// Every date the forms take from "today" comes from this constant, so the expected "2026",
// "Декабрь" and the "12.12.2026" in the saved file names change together with it.
const QDate kToday(2026, 12, 12);

// The value of the n-th step of a mark (0 the first).
QString valueOf(const MarkSteps &steps, const QString &mark, int occurrence = 0)
{
    for (const MarkStep &s : steps)
        if (s.mark == mark && occurrence-- == 0)
            return s.value;
    // A visible text and not an empty string: many checks expect a mark to be empty, and a step
    // that was dropped altogether must fail them.
    return QStringLiteral("<no step>");
}

QString shippedReport()
{
    // The path is relative to the test program, so the build folder has to lie beside "src". It is
    // asked for at run time, when the application object that applicationDirPath() needs exists.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/Report");
}

// Fills the shipped template with the steps in memory; the marks left.
QStringList marksLeftAfter(const QString &templateName, const MarkSteps &steps, QString *plain = nullptr)
{
    // The callers compare the result with an empty list, so a template that cannot be read has to
    // return something: the placeholder text makes that comparison fail with the reason in it. In
    // that case `plain` is left as the caller passed it.
    rtf::Document doc;
    if (!doc.load(shippedReport() + QLatin1Char('/') + templateName))
        return {QStringLiteral("<unreadable template>")};
    applySteps(doc, steps);
    if (plain)
        *plain = doc.plainText();
    return doc.marksLeft();
}

// Accepts the next "Настройка справки" with `kuda` typed (or cancels it).
void onSettings(const QString &kuda, bool ok = true)
{
    // Has to be called before the command that opens the dialog, because the command does not
    // return until its dialogs are closed. A QVERIFY in here leaves the lambda and not the test
    // function, though the failure is still recorded.
    testsupport::onNextModal([kuda, ok](QWidget *w) {
        auto *dlg = qobject_cast<CertificateSettingsDialog *>(w);
        QVERIFY(dlg);
        // The command closes "Komu" to the user while it asks, and the field must not show a text.
        // form6CancelledAuthorityWritesNothing checks that the field is given back afterwards.
        QVERIFY(!dlg->Komu->isEnabled());
        QVERIFY(dlg->Komu->text().isEmpty());
        dlg->Kuda->setText(kuda);
        (ok ? dlg->okButton : dlg->cancelButton)->click();
    });
}

// Ticks the resident `key` in the check list when it opens (after any
// other dialog of the command) and accepts it.
void onResident(int key)
{
    // Polls every 5 ms. While no modal window is open, or another dialog such as the settings one
    // is, the cast gives null and the tick does nothing, so this can be armed together with
    // onSettings. The timer has no parent and deletes itself once it has found the list.
    auto *t = new QTimer;
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, [t, key] {
        auto *dlg = qobject_cast<CheckListDialog *>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        // Stopped before the row is looked up and the button pressed, so that no further tick acts
        // on the same list, even when the check below fails.
        t->stop();
        t->deleteLater();
        // The list works by row while the tests know residents by key, and `ItemKeys` holds the
        // key of each row. A resident the command does not offer gives -1, and this is how an
        // archived resident missing from the list would show.
        const int row = dlg->ItemKeys.indexOf(key);
        QVERIFY(row >= 0);
        dlg->setChecked(row, true);
        dlg->okButton->click();
    });
    t->start();
}

QStringList files(const QString &folder)
{
    // Sorted by name, so that two listings of an unchanged folder compare equal.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Works at two levels. Most tests build the steps of a form straight from the database and read
// single marks with valueOf; the tests that call setup() run the whole command with its dialogs,
// messages and saved copy. init() builds the databases anew before each test function and each
// data row, so a test may update or delete rows without putting them back.
class TestRegistrationForms : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    // One folder for the whole run; setup() empties it for each test that needs files.
    QTemporaryDir m_folders;
    // These keys, and the residents' below, are given out by the database and read back in init(),
    // so they hold for the current test alone.
    int m_account = 0, m_house = 0;
    int m_resident = 0, m_provider = 0, m_archived = 0;
    fb::Database &db() { return app().IBDatabase1; }

    int resident(const QString &f, const QString &i, const QString &o, int archived, int provider)
    {
        // The account must be inserted first, since `m_account` is the first value bound. Everyone
        // gets the same birth date, identity document and registration dates, 02.01.2010 to
        // 03.02.2027, and city 2, the village, as birthplace; the names, the archive flag and the
        // provider tell them apart. "returning" hands back the new key through scalar().
        return int(scalar(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                                         "GILEC_RODSTVO_ID, GILEC_TIPPROG_ID, GILEC_ARHIVE, GILEC_DATAROG, "
                                         "GILEC_RASHCET, GILEC_GILECPRED_ID, GILEC_POL_ID, GILEC_DOCUDLICHNOST_ID, "
                                         "GILEC_DOCUDLICHNOST_SER, GILEC_DOCUDLICHNOST_NOMER, "
                                         "GILEC_DOCUDLICHNOST_KEM, GILEC_DOCUDLICHNOST_DATE, GILEC_DATAPROPIS, "
                                         "GILEC_DATAPROPISEND, GILEC_MESTOROJ, GILEC_GOSUD_ID, GILEC_CITY_ID) "
                                         "values (?, ?, ?, ?, 1, 0, ?, '1980-03-04', 0, ?, 0, 1, '4500', '123456', "
                                         "'ОВД района', '2000-05-06', '2010-01-02', '2027-02-03', 'с. Заречье', 1, 2) "
                                         "returning GILEC_NPP"),
                          {m_account, f, i, o, archived, provider}));
    }
    void history(int npp, int direction, const QString &date, int city, int street, int house, const QString &rekv)
    {
        // `direction` is 0 for an arrival and 1 for a departure. The rows belong to `m_resident`,
        // so he must exist already. Flat 7 and reason 1, "Договор", are the same in every row,
        // which is where "[u7]" = "7" and the "Договор" of "Договор № 2" come from.
        run(QStringLiteral("insert into T_JILREG (JILREG_NPP, JILREG_GILEC_ID, JILREG_PRIBUBIT, JILREG_DATEREG, "
                           "JILREG_GOSUD_ID, JILREG_CITY_ID, JILREG_STREET_ID, JILREG_DOM_CIFRA, JILREG_KW_CIFRA, "
                           "JILREG_PRICHINAREG_ID, JILREG_DOCREGREKV) values (?, ?, ?, ?, 1, ?, ?, ?, 7, 1, ?)"),
            {npp, m_resident, direction, date, city, street, house, rekv});
    }
    QString setup()
    {
        QDir root(m_folders.path());
        // Copies left by an earlier test would shift the number at the end of the next file name;
        // the commands' tests expect "_0", so the tree starts empty and is then made again.
        root.removeRecursively();
        root.mkpath(QStringLiteral("data/Report"));
        root.mkpath(QStringLiteral("data/ReportSave"));
        root.mkpath(QStringLiteral("program"));
        app().DbFolder = root.filePath(QStringLiteral("data"));
        app().ProgramFolder = root.filePath(QStringLiteral("program"));
        // The commands read their templates from the data folder. Copying them there lets a test
        // delete one, as missingTemplateBeforeAnyDialog does, while the shipped folder stays
        // whole.
        for (const QString &name : QDir(shippedReport()).entryList({QStringLiteral("forma*.rtf")}))
            QFile::copy(shippedReport() + QLatin1Char('/') + name, root.filePath(QStringLiteral("data/Report/") + name));
        return root.filePath(QStringLiteral("data/ReportSave"));
    }

private slots:
    // Once for the whole run: the window registry is filled here, and the account editor is later
    // fetched from it by the name "A_T_LS_E".
    void initTestCase() { program::registerAllWindows(); }
    void init()
    {
        // Both connections are closed before `m_set` is assigned, because the assignment destroys
        // the previous test's temporary databases and they must not be in use at that moment.
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openAppOn(*m_set);
        // The two key columns differ on purpose of the check: the rows below refer to relation 1,
        // which matches RODSTVO_NPP and not RODSTVO_ID, here 0. The "мать" expected in form6Cuts
        // therefore depends on the lookup going by RODSTVO_NPP.
        run(QStringLiteral("insert into S_RODSTVO (RODSTVO_NPP, RODSTVO_ID, RODSTVO_NAME) values (1, 0, 'мать')"));
        run(QStringLiteral("insert into S_GOSUD (GOSUD_NPP, GOSUD_ID, GOSUD_NAME) values (1, 1, 'Россия')"));
        // CITY_GORODSELO is 0 for the town and 1 for the village inserted next. The forms have
        // separate marks for the two kinds, so the fixture needs one of each: "Энск" is where the
        // house stands, "Заречье" is the birthplace and the other settlement.
        run(QStringLiteral("insert into S_CITY (CITY_NPP, CITY_ID, CITY_NAME, CITY_GORODSELO) values "
                           "(1, 1, 'Энск', 0)"));
        run(QStringLiteral("insert into S_CITY (CITY_NPP, CITY_ID, CITY_NAME, CITY_GORODSELO) values "
                           "(2, 2, 'Заречье', 1)"));
        run(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME) values (1, 1, 'Ленина')"));
        run(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME) values (2, 2, 'Садовая')"));
        run(QStringLiteral("insert into S_PRICHINAREG (PRICHINAREG_NPP, PRICHINAREG_ID, PRICHINAREG_NAME) values "
                           "(1, 1, 'Договор')"));
        run(QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_NAMEFULL, ASSIST_DIREKTOR, ASSIST_DIREKTORDOLJ) "
                           "values (1, 'ООО Управдом', 'Сидоров С.С.', '')"));
        // The house the forms must print: Энск, Ленина, 12 А, корпус 3. The account on it adds
        // flat 5, while the address history uses flat 7 and street 2, so a value taken from the
        // wrong address is seen at once.
        m_house = int(scalar(QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KORPUS_CIFRA, "
                                            "ADRES_STREET_ID, ADRES_CITY_ID, ADRES_GOSUD_ID) values "
                                            "(12, 'А', 3, 1, 1, 1) returning ADRES_NPP")));
        m_account = int(scalar(QStringLiteral("insert into T_LS (LS_ADRES_ID, LS_NOMLS, LS_KW_CIFRA) values "
                                              "(?, '5', 5) returning LS_NPP"),
                               {m_house}));
        // The provider goes in before the resident, whose row stores the provider's key. The
        // provider himself and the archived resident carry -1 in that column.
        m_provider = resident(QStringLiteral("Иванова"), QStringLiteral("Анна"), QStringLiteral("Петровна"), 0, -1);
        m_resident = resident(QStringLiteral("Петров"), QStringLiteral("Олег"), QStringLiteral("Иванович"), 0, m_provider);
        m_archived = resident(QStringLiteral("Сидоров"), QStringLiteral("Пётр"), QString(), 1, -1);
        run(QStringLiteral("insert into T_NESDETI (NESDETI_NPP, NESDETI_GILEC_ID, NESDETI_RODSTVO_ID) values (1, ?, 1)"),
            {m_provider});
        // An arrival from another settlement, then a later departure within the home one.
        history(1, 0, QStringLiteral("2010-01-02"), 2, 2, 4, QStringLiteral("№ 1"));
        // Lies in city 1 like the house, but on street 2, house 9. Being the latest row of all, it
        // is also what form No. 1 and the simple application quote as "Договор № 2".
        history(2, 1, QStringLiteral("2015-06-07"), 1, 2, 9, QStringLiteral("№ 2"));
        run(QStringLiteral("insert into T_GILSMENAFIO (GILSMENAFIO_NPP, GILSMENAFIO_GILEC_ID, GILSMENAFIO_DATAREG, "
                           "GILSMENAFIO_NAMEF, GILSMENAFIO_NAMEI, GILSMENAFIO_NAMEO) values "
                           "(1, ?, '2012-01-01', 'Петров', 'Олег', 'Иванович')"),
            {m_resident});
        // The settings dialog is one shared object that keeps what was typed in it, as the second
        // dialog of form No. 6 shows. Without this line a destination typed in one test would
        // greet the next.
        ANastroikaSpravka()->Kuda->setText(CertificateSettingsDialog::defaultKuda());
    }
    void cleanup()
    {
        // Qt Test calls this after each test, failed ones included. The editor must be gone before
        // init() closes the databases under it, and `CloseWithoutAsking` keeps close() from
        // waiting for an answer nobody would give.
        auto *e = windows::instanceAs<accounts::AccountEditor>(QStringLiteral("A_T_LS_E"));
        if (e && e->isVisible()) {
            e->CloseWithoutAsking = true;
            e->close();
        }
    }

    void everyFormFillsEveryMark_data()
    {
        // The enumerator travels as an int, which Qt Test can store in a column as it is; the test
        // casts it back. The row pairs each form with its own template, so a new form needs a row
        // here and a case in the switch below.
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("templateName");
        using F = RegistrationForm;
        QTest::newRow("1") << int(F::Form1) << "forma1.rtf";
        QTest::newRow("2") << int(F::Form2) << "forma2.rtf";
        QTest::newRow("6") << int(F::Form6) << "forma6.rtf";
        QTest::newRow("7") << int(F::Form7) << "forma7.rtf";
        QTest::newRow("9") << int(F::Form9) << "forma9.rtf";
        QTest::newRow("14") << int(F::Form14) << "forma14.rtf";
        QTest::newRow("simple") << int(F::SimpleApplication) << "forma1_small.rtf";
        QTest::newRow("12П") << int(F::Form12P) << "forma12p.rtf";
        QTest::newRow("12В") << int(F::Form12V) << "forma12v.rtf";
    }
    void everyFormFillsEveryMark()
    {
        QFETCH(int, form);
        QFETCH(QString, templateName);
        using F = RegistrationForm;
        // The second pass uses key 0, which stands for no chosen resident. Its values may be
        // empty, but each mark still needs a step, or the printed form would show the bare mark.
        for (int key : {m_resident, 0}) {
            // The destination holds a text shaped like a mark and the RTF specials for a group and
            // a control word. Filled in carelessly, "[s2]" would be replaced by a later step and
            // "{\b}" would be read as formatting; marksLeft() must not count the typed "[s2]"
            // either.
            FormChoices c{key, QStringLiteral("ОВД [s2] {\\b}"), QStringLiteral("ОУФМС"), kToday};
            MarkSteps steps;
            // An enumerator without a case would leave `steps` empty, and the comparison below
            // would then list the marks of the template.
            switch (F(form)) {
            case F::Form1: steps = form1Steps(db(), c); break;
            case F::Form2: steps = form2Steps(db(), c); break;
            case F::Form6: steps = form6Steps(db(), c); break;
            case F::Form7: steps = form7Steps(db(), c); break;
            case F::Form9: steps = form9Steps(db(), c); break;
            case F::Form14: steps = form14Steps(db(), c); break;
            case F::SimpleApplication: steps = simpleApplicationSteps(db(), c); break;
            case F::Form12P: steps = form12pSteps(db(), c); break;
            case F::Form12V: steps = form12vSteps(db(), c); break;
            }
            QString plain;
            QCOMPARE(marksLeftAfter(templateName, steps, &plain), QStringList());
            // Part of a word is enough: "Петров" is also found inside a declined "Петрова", so the
            // check holds for forms that print the name in another case.
            if (key != 0)
                QVERIFY2(plain.contains(QStringLiteral("Петров")), qPrintable(plain));
            // A typed destination prints as it was typed, specials and marks included.
            if (F(form) == F::Form1 || F(form) == F::Form6 || F(form) == F::Form14 || F(form) == F::SimpleApplication)
                QVERIFY2(plain.contains(c.destination), qPrintable(plain));
        }
    }

    // The arrival sheet: the registration date of 01.01.1900 is a date for
    // the digit boxes but none for the split date; the second "[s15]" and
    // "[s16]" are the house's region and district whatever the dates.
    void form12p()
    {
        // The fixture's house has no region or district, so both are added here, with the link
        // from T_ADRES, to give the second "[s15]" and "[s16]" something to show.
        run(QStringLiteral("insert into S_OBLAST (OBLAST_NPP, OBLAST_ID, OBLAST_NAME) values (1, 1, 'Энская обл.')"));
        run(QStringLiteral("insert into S_RAIONGOS (RAIONGOS_NPP, RAIONGOS_ID, RAIONGOS_NAME) values (1, 1, 'Энский р-н')"));
        run(QStringLiteral("update T_ADRES set ADRES_OBLAST_ID = 1, ADRES_RAIONGOS_ID = 1 where ADRES_NPP = ?"), {m_house});
        run(QStringLiteral("update T_GILEC set GILEC_DATAPROPIS = '1900-01-01', GILEC_DATAPROPISEND = null "
                           "where GILEC_NPP = ?"),
            {m_resident});
        // A later arrival than the fixture's, and a departure after both.
        history(3, 0, QStringLiteral("2012-03-04"), 1, 1, 5, QStringLiteral("№ 3"));
        const MarkSteps s = form12pSteps(db(), {m_resident, {}, {}, kToday});
        // 01.01.1900 over the eight boxes: "1", the month's name, the pair 0 and 1, then the year
        // as 1, 9, 0, 0. The eight "[s2_…]" boxes are expected empty, the end of registration
        // being null here.
        const QStringList box{"1", "Январь", "0", "1", "1", "9", "0", "0"};
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(valueOf(s, QStringLiteral("[s1_%1]").arg(i + 1)), box.at(i));
            QCOMPARE(valueOf(s, QStringLiteral("[s2_%1]").arg(i + 1)), QString());
        }
        QCOMPARE(valueOf(s, "[s14]"), QString());
        QCOMPARE(valueOf(s, "[s15]"), QString());
        QCOMPARE(valueOf(s, "[s16]"), QString());
        // Two steps share this mark, and the second is reached by occurrence 1. Their order
        // counts: swapped, the region would land in the place of the split date, and both checks
        // would fail.
        QCOMPARE(valueOf(s, "[s15]", 1), QStringLiteral("Энская обл."));
        QCOMPARE(valueOf(s, "[s16]", 1), QStringLiteral("Энский р-н"));
        QCOMPARE(valueOf(s, "[s17]"), QStringLiteral("Энск"));
        QCOMPARE(valueOf(s, "[s18]"), QString());
        // The later arrival, a town: "[s22]" holds it, "[s23]" is empty.
        QCOMPARE(valueOf(s, "[s19]"), QStringLiteral("Россия"));
        QCOMPARE(valueOf(s, "[s22]"), QStringLiteral("Энск"));
        QCOMPARE(valueOf(s, "[s23]"), QString());
        // The year's digits tell which row was taken. The resident now has arrivals in 2010 and
        // 2012 and a departure in 2015; a last digit of 2 means 2012, where 0 would be the earlier
        // arrival and 5 the later departure.
        QCOMPARE(valueOf(s, "[s24_1]"), QStringLiteral("2"));
        QCOMPARE(valueOf(s, "[s24_4]"), QStringLiteral("2"));
        QCOMPARE(valueOf(s, "[s24_4]", 1), QString());
        QCOMPARE(valueOf(s, "[s6_2]"), QStringLiteral("Март"));
        QCOMPARE(valueOf(s, "[s11]"), QStringLiteral("Заречье"));
        QCOMPARE(valueOf(s, "[s26_3]"), QStringLiteral("2026"));
        QString plain;
        QCOMPARE(marksLeftAfter(QStringLiteral("forma12p.rtf"), s, &plain), QStringList());
        QVERIFY2(plain.contains(QStringLiteral("Энская обл.")), qPrintable(plain));

        // No arrival at all: the place and its year are empty.
        run(QStringLiteral("delete from T_JILREG where JILREG_PRIBUBIT = 0"));
        // The departure of 2015 is still in the table and must not be taken in the arrival's
        // place.
        const MarkSteps none = form12pSteps(db(), {m_resident, {}, {}, kToday});
        QCOMPARE(valueOf(none, "[s19]"), QString());
        QCOMPARE(valueOf(none, "[s22]"), QString());
        QCOMPARE(valueOf(none, "[s24_1]"), QString());
    }

    // The departure sheet: the later of two departures; "[s11]" always empty;
    // the year digits are those of the date of registration.
    void form12v()
    {
        // This departure goes to the village and the one of 2015 stayed in the town, so "[s21]"
        // filled and "[s20]" empty shows that the later row was used.
        history(3, 1, QStringLiteral("2018-08-09"), 2, 1, 5, QStringLiteral("№ 3"));
        const MarkSteps s = form12vSteps(db(), {m_resident, {}, {}, kToday});
        QCOMPARE(valueOf(s, "[s17]"), QStringLiteral("Россия"));
        QCOMPARE(valueOf(s, "[s18]"), QString());
        QCOMPARE(valueOf(s, "[s20]"), QString());
        QCOMPARE(valueOf(s, "[s21]"), QStringLiteral("Заречье"));
        QCOMPARE(valueOf(s, "[s11]"), QString());
        // First and fourth digit of 2010, the year in GILEC_DATAPROPIS. The departures would give
        // 5 for 2015 or 8 for 2018 as the last digit. With that date set to null further down, the
        // boxes go empty although both departures remain.
        QCOMPARE(valueOf(s, "[s21_1]"), QStringLiteral("2"));
        QCOMPARE(valueOf(s, "[s21_4]"), QStringLiteral("0"));
        QCOMPARE(valueOf(s, "[s12]"), QStringLiteral("Россия"));
        QCOMPARE(valueOf(s, "[s15]"), QStringLiteral("Энск"));
        QCOMPARE(valueOf(s, "[s23_2]"), QStringLiteral("Декабрь"));
        QCOMPARE(marksLeftAfter(QStringLiteral("forma12v.rtf"), s), QStringList());

        run(QStringLiteral("update T_GILEC set GILEC_DATAPROPIS = null where GILEC_NPP = ?"), {m_resident});
        QCOMPARE(valueOf(form12vSteps(db(), {m_resident, {}, {}, kToday}), "[s21_1]"), QString());
    }

    void form1()
    {
        // 59 letters without a blank leave no place to break between words. The first box takes 49
        // and a hyphen, 50 in all, and the second takes the remaining 10.
        const QString destination(59, QChar(u'д'));
        MarkSteps s = form1Steps(db(), {m_resident, destination, {}, kToday});
        // One word over the two boxes: broken a character earlier, with a hyphen.
        QCOMPARE(valueOf(s, "[s1_1]"), destination.left(49) + QLatin1Char('-'));
        QCOMPARE(valueOf(s, "[s1_2]"), destination.mid(49));
        QCOMPARE(valueOf(s, "[s10]"), QStringLiteral("Иванова Анна Петровна"));
        QCOMPARE(valueOf(s, "[s24]"), QStringLiteral("Паспорт гражданина РФ"));
        // The day of the provider's document date, 06.05.2000, written without its leading zero;
        // form No. 6 writes the same date in full as "06.05.2000".
        QCOMPARE(valueOf(s, "[s28]"), QStringLiteral("6"));
        // The latest row of either direction: the later departure.
        QCOMPARE(valueOf(s, "[s11_1]"), QStringLiteral("Договор № 2"));
        QCOMPARE(valueOf(s, "[s12]"), QStringLiteral("Энск"));
        QCOMPARE(valueOf(s, "[s14]"), QStringLiteral("12 А"));
        QCOMPARE(valueOf(s, "[s16]"), QStringLiteral("5"));

        // An arrival address of 44 characters: 43 and "-", then 1.
        const QString before = accounttexts::prevRegistrationAddress(db(), m_resident, 0);
        // The padding is 44 minus the present length, so the address has to be shorter than 44 to
        // begin with. It is added to the name of street 2, the street of the arrival, and each
        // letter lengthens the address by one; the house's own street is left alone.
        QVERIFY(before.size() < 44);
        run(QStringLiteral("update S_STREET set STREET_NAME = ? where STREET_NPP = 2"),
            {QStringLiteral("Садовая") + QString(44 - before.size(), QChar(u'я'))});
        const QString address = accounttexts::prevRegistrationAddress(db(), m_resident, 0);
        QCOMPARE(address.size(), 44);
        s = form1Steps(db(), {m_resident, destination, {}, kToday});
        // A text of exactly 44 is already split: 43 letters and the hyphen fill the first box, and
        // the last character goes to the second.
        QCOMPARE(valueOf(s, "[s9_1]"), address.left(43) + QLatin1Char('-'));
        QCOMPARE(valueOf(s, "[s9_2]"), address.right(1));

        // No provider: "-" and his document empty.
        run(QStringLiteral("update T_GILEC set GILEC_GILECPRED_ID = 0 where GILEC_NPP = ?"), {m_resident});
        // Two cases that look alike but print differently: key 0 means there is no provider and
        // gives a dash, while a key with no row behind it gives an empty name. The document's
        // marks are empty in both.
        s = form1Steps(db(), {m_resident, destination, {}, kToday});
        QCOMPARE(valueOf(s, "[s10]"), QStringLiteral("-"));
        for (const char *m : {"[s24]", "[s25]", "[s26]", "[s27]", "[s28]", "[s29]", "[s30]"})
            QCOMPARE(valueOf(s, m), QString());
        // A provider key naming nobody: empty names.
        run(QStringLiteral("update T_GILEC set GILEC_GILECPRED_ID = 9999 where GILEC_NPP = ?"), {m_resident});
        s = form1Steps(db(), {m_resident, destination, {}, kToday});
        QCOMPARE(valueOf(s, "[s10]"), QString());
        QCOMPARE(valueOf(s, "[s24]"), QString());
    }

    void form6Cuts()
    {
        // 73 letters against a first box of 72: 71 and a hyphen, then the 2 that are left.
        const QString authority(73, QChar(u'о'));
        // A provider text of 78: the names, a blank and the relation.
        const QString names = QStringLiteral("Иванова Анна Петровна");
        // "Иванова Анна Петровна" is 21 characters, and a blank and "мать" add 5, so 78 - 26 = 52
        // letters are appended to the surname. The first box then holds 77 characters and a
        // hyphen, and the last letter of "мать" is carried over.
        const int pad = 78 - (names.size() + 1 + QStringLiteral("мать").size());
        run(QStringLiteral("update T_GILEC set GILEC_NAMEF = ? where GILEC_NPP = ?"),
            {QStringLiteral("Иванова") + QString(pad, QChar(u'а')), m_provider});
        // A previous address of 107.
        const QString before = accounttexts::prevRegistrationAddress(db(), m_resident, 0);
        run(QStringLiteral("update S_STREET set STREET_NAME = ? where STREET_NPP = 2"),
            {QStringLiteral("Садовая") + QString(107 - before.size(), QChar(u'я'))});
        const QString previous = accounttexts::prevRegistrationAddress(db(), m_resident, 0);
        QCOMPARE(previous.size(), 107);

        const MarkSteps s = form6Steps(db(), {m_resident, authority, QStringLiteral("ОУФМС"), kToday});
        QCOMPARE(valueOf(s, "[s1_1]"), authority.left(71) + QLatin1Char('-'));
        QCOMPARE(valueOf(s, "[s1_2]"), authority.right(2));
        QCOMPARE(valueOf(s, "[s16_1]"), QStringLiteral("ОУФМС"));
        const QString provider = valueOf(s, "[s4_1]") + valueOf(s, "[s4_2]");
        QCOMPARE(valueOf(s, "[s4_1]").size(), 78);
        QVERIFY(valueOf(s, "[s4_1]").endsWith(QLatin1Char('-')));
        QCOMPARE(valueOf(s, "[s4_2]"), QStringLiteral("ь"));
        QVERIFY(provider.endsWith(QStringLiteral(" мат-ь")));
        // One address is cut by two rules. Here 105 characters go in without a hyphen and the last
        // 2 follow in the next box; "[s3_1]" below breaks the same 107 after 93 and does add a
        // hyphen.
        QCOMPARE(valueOf(s, "[s25_1]"), previous.left(105));
        QCOMPARE(valueOf(s, "[s25_2]"), previous.mid(105));
        QCOMPARE(valueOf(s, "[s3_1]"), previous.left(93) + QLatin1Char('-'));
        QCOMPARE(valueOf(s, "[s15]"), QStringLiteral("06.05.2000"));
        QCOMPARE(valueOf(s, "[s18_2]"), QString());
        QCOMPARE(valueOf(s, "[s2]"), valueOf(s, "[s24]"));
        // The equality above would also hold for two empty values, so one of them is checked to
        // have a text.
        QVERIFY(!valueOf(s, "[s2]").isEmpty());
    }

    // Forms No. 2 and 7: the move's settlement against the house's.
    void settlementOfTheMove()
    {
        // The arrival came from the village: the other-settlement marks.
        MarkSteps s = form2Steps(db(), {m_resident, {}, {}, kToday});
        QCOMPARE(valueOf(s, "[s35]"), QStringLiteral("Заречье")); // the village mark
        QCOMPARE(valueOf(s, "[s34]"), QString());
        QCOMPARE(valueOf(s, "[s36]"), QStringLiteral("Садовая"));
        QCOMPARE(valueOf(s, "[s37]"), QStringLiteral("4"));
        for (const char *m : {"[s40]", "[s41]", "[s42]", "[s43]"})
            QCOMPARE(valueOf(s, m), QString());
        QCOMPARE(valueOf(s, "[s12]"), QStringLiteral("Заречье")); // born in a village
        QCOMPARE(valueOf(s, "[s11]"), QString());
        QCOMPARE(valueOf(s, "[s25]"), QStringLiteral("ООО Управдом"));
        QCOMPARE(valueOf(s, "[s8]"), QStringLiteral("12"));
        QCOMPARE(valueOf(s, "[s46]"), QStringLiteral("2026"));
        QCOMPARE(valueOf(s, "[s44_1]"), QStringLiteral("Петров Олег Иванович"));

        // The departure stayed within the home settlement: the same-settlement marks.
        s = form7Steps(db(), {m_resident, {}, {}, kToday});
        // The departure row has city 1, the same as the house, so just its street, house 9 and
        // flat 7 are written, and the marks that would name another settlement stay empty.
        QCOMPARE(valueOf(s, "[s22_1]"), QStringLiteral("Садовая"));
        QCOMPARE(valueOf(s, "[s23]"), QStringLiteral("9"));
        QCOMPARE(valueOf(s, "[u7]"), QStringLiteral("7"));
        for (const char *m : {"[s18]", "[s19]", "[s20]", "[s21]", "[s22]", "[u4]", "[u5]", "[u6]"})
            QCOMPARE(valueOf(s, m), QString());
        QCOMPARE(valueOf(s, "[s11]"), QStringLiteral("Заречье"));
        QCOMPARE(valueOf(s, "[s15]"), QStringLiteral("Энск"));
        QCOMPARE(valueOf(s, "[j1]"), QStringLiteral("12"));

        // Swapped: the arrival from the home town, the departure to the village.
        run(QStringLiteral("update T_JILREG set JILREG_CITY_ID = 3 - JILREG_CITY_ID"));
        s = form2Steps(db(), {m_resident, {}, {}, kToday});
        QCOMPARE(valueOf(s, "[s40]"), QStringLiteral("Садовая"));
        QCOMPARE(valueOf(s, "[s41]"), QStringLiteral("4"));
        for (const char *m : {"[s32]", "[s33]", "[s34]", "[s35]", "[s36]", "[s37]", "[s38]", "[s39]"})
            QCOMPARE(valueOf(s, m), QString());
        s = form7Steps(db(), {m_resident, {}, {}, kToday});
        QCOMPARE(valueOf(s, "[s21]"), QStringLiteral("Заречье"));
        QCOMPARE(valueOf(s, "[u4]"), QStringLiteral("9"));
        for (const char *m : {"[s22_1]", "[s23]", "[s24]", "[u7]"})
            QCOMPARE(valueOf(s, m), QString());

        // Form No. 9: the house's settlement of either kind.
        s = form9Steps(db(), {m_resident, {}, {}, kToday});
        // The house's town and the birthplace, a village, have separate marks; "[s14]" is the
        // office that issued the resident's document.
        QCOMPARE(valueOf(s, "[s16]"), QStringLiteral("Энск"));
        QCOMPARE(valueOf(s, "[s10]"), QStringLiteral("Заречье"));
        QCOMPARE(valueOf(s, "[s14]"), QStringLiteral("ОВД района"));
    }

    void form14()
    {
        // 36 characters, one more than the first box takes. This form cuts after 35 without a
        // hyphen, and "[s6]" repeats the destination uncut.
        const QString destination = QString(35, QChar(u'к')) + QLatin1Char('!');
        const MarkSteps s = form14Steps(db(), {m_archived, destination, {}, kToday});
        QCOMPARE(valueOf(s, "[s1_1]"), destination.left(35));
        QCOMPARE(valueOf(s, "[s1_2]"), QStringLiteral("!"));
        QCOMPARE(valueOf(s, "[s6]"), destination);
        QCOMPARE(valueOf(s, "[s3_1]"), QStringLiteral("Энск Ленина д. 12 А корп. 3 кв. 5"));
        QVERIFY(valueOf(s, "[s2_1]").endsWith(QStringLiteral(" с. Заречье")));
        QCOMPARE(valueOf(s, "[s4_3]"), QStringLiteral("2027"));
        QCOMPARE(valueOf(s, "[s8_3]"), QStringLiteral("2026"));
        // A корпус of 0 means there is none: its "корп." is dropped together with the number, and
        // no double blank is left behind.
        QCOMPARE(flatLine(QStringLiteral("Энск"), QStringLiteral("Ленина"), 12, QStringLiteral("А"), 0, QString(), 5,
                          QString()),
                 QStringLiteral("Энск Ленина д. 12 А кв. 5"));
        // The end of registration on 01.01.1900 is written.
        run(QStringLiteral("update T_GILEC set GILEC_DATAPROPISEND = '1900-01-01' where GILEC_NPP = ?"), {m_archived});
        // Differs from form No. 12П, where 01.01.1900 as the date of registration leaves the split
        // date empty.
        QCOMPARE(valueOf(form14Steps(db(), {m_archived, destination, {}, kToday}), "[s4_3]"), QStringLiteral("1900"));
    }

    // A flat in a строение: every form that writes the house keeps the
    // строение with the корпус (the forms have no box of its own for it),
    // and one without a корпус keeps it too.
    void everyFormKeepsTheStructure_data()
    {
        // The same address is expected in three spellings: the box gives the корпус without its
        // word, since the box is meant for it, the line of form No. 14 uses "корп." and "стр.",
        // and the simple application writes the words in full after a leading blank.
        QTest::addColumn<int>("building");
        QTest::addColumn<QString>("buildingLetter");
        QTest::addColumn<QString>("buildingBox"); // forms 1, 2, 6, 7, 9
        QTest::addColumn<QString>("line");        // form 14
        QTest::addColumn<QString>("simple");      // the simple application
        QTest::newRow("корпус and строение") << 4 << QStringLiteral("Б") << QStringLiteral("4 Б стр. 7 В")
                                             << QStringLiteral("Энск Ленина д. 12 А корп. 4 Б стр. 7 В кв. 5")
                                             << QStringLiteral(" корпус 4 Б строение 7 В");
        // With no корпус the строение must stand first, without a stray blank or a "0" before it.
        QTest::newRow("строение alone") << 0 << QString() << QStringLiteral("стр. 7 В")
                                        << QStringLiteral("Энск Ленина д. 12 А стр. 7 В кв. 5")
                                        << QStringLiteral(" строение 7 В");
    }
    void everyFormKeepsTheStructure()
    {
        QFETCH(int, building);
        QFETCH(QString, buildingLetter);
        QFETCH(QString, buildingBox);
        QFETCH(QString, line);
        QFETCH(QString, simple);
        // The строение is 7 В in both rows; the корпус comes from the data. The change is made in
        // the house's record, which the resident and the archived one share through their account.
        run(QStringLiteral("update T_ADRES set ADRES_KORPUS_CIFRA = ?, ADRES_KORPUS_BUKVA = ?, ADRES_STROEN_CIFRA = 7, "
                           "ADRES_STROEN_BUKVA = 'В' where ADRES_NPP = ?"),
            {building, buildingLetter, m_house});
        const FormChoices c{m_resident, {}, {}, kToday};
        QCOMPARE(valueOf(form1Steps(db(), c), "[s15]"), buildingBox);
        // For these four forms the value is looked for under any mark, and the form's number is
        // the message when it is not found. Form No. 1 is checked by its own mark above.
        const QList<QPair<const char *, MarkSteps>> forms{{"2", form2Steps(db(), c)},
                                                          {"6", form6Steps(db(), c)},
                                                          {"7", form7Steps(db(), c)},
                                                          {"9", form9Steps(db(), c)}};
        for (const auto &[form, steps] : forms) {
            bool found = false;
            for (const MarkStep &s : steps)
                found = found || s.value == buildingBox;
            QVERIFY2(found, form);
        }
        // The archived resident lives on the same account, so the line is that of the same house.
        QCOMPARE(valueOf(form14Steps(db(), {m_archived, {}, {}, kToday}), "[s3_1]"), line);
        QCOMPARE(valueOf(simpleApplicationSteps(db(), c), "[s15]"), simple);
    }

    // The command of form No. 14 lists the archived resident too.
    void form14CommandChoosesAnArchivedResident()
    {
        const QString saved = setup();
        // Fixes the date for the whole test, as the saved file's name contains it. This object,
        // the recorder of opened files and the message script must all exist before the command
        // starts and last until it has returned.
        TodayOverride day(kToday);
        office::Recorder opened;
        msg::Script script;
        // Both helpers are armed before the command, which blocks in its dialogs. Each waits for
        // its own kind of window.
        onSettings(QStringLiteral("В школу"));
        onResident(m_archived);
        const QString copy = runRegistrationForm(RegistrationForm::Form14, m_account);
        QCOMPARE(copy, saved + QStringLiteral("/forma14_12.12.2026_0.rtf"));
        QCOMPARE(opened.opened(), QStringList{copy});
        rtf::Document doc;
        QVERIFY(doc.load(copy));
        QVERIFY(doc.marksLeft().isEmpty());
        // The row holds "Сидоров"; the ending shows that the form prints the name declined.
        QVERIFY(doc.plainText().contains(QStringLiteral("Сидорова")));
        QVERIFY(doc.plainText().contains(QStringLiteral("В школу")));
    }

    // A missing template: the form-file service's message before any dialog.
    void missingTemplateBeforeAnyDialog()
    {
        const QString saved = setup();
        // Removes the copy in the temporary data folder. No dialog helper is armed in this test,
        // since the command has to stop before it asks anything.
        QVERIFY(QFile::remove(app().DbFolder + QStringLiteral("/Report/forma1.rtf")));
        office::Recorder opened;
        msg::Script script;
        // An empty path is how the command reports that no copy was made; the single message gives
        // the reason and names the file.
        QCOMPARE(runRegistrationForm(RegistrationForm::Form1, m_account), QString());
        QCOMPARE(script.texts().size(), 1);
        QVERIFY2(script.texts()[0].startsWith(QString::fromUtf8(kCannotCreateText) + QLatin1Char('\n'))
                     && script.texts()[0].contains(QStringLiteral("forma1.rtf")),
                 qPrintable(script.texts()[0]));
        QVERIFY(files(saved).isEmpty());
        QVERIFY(opened.opened().isEmpty());
    }

    // "Отмена" in the second authority dialog of form No. 6: nothing written.
    void form6CancelledAuthorityWritesNothing()
    {
        const QString saved = setup();
        const QStringList before = files(saved);
        office::Recorder opened;
        msg::Script script;
        // The answers are used up in the order of the questions: the two requests for an
        // authority, then the question about resetting.
        script.answer(msg::Button::Ok);
        script.answer(msg::Button::Ok);
        script.answer(msg::Button::No); // keep the first authority when asked to reset
        testsupport::onNextModal([](QWidget *w) {
            auto *dlg = qobject_cast<CertificateSettingsDialog *>(w);
            QVERIFY(dlg);
            dlg->Kuda->setText(QStringLiteral("ОВД первый"));
            dlg->okButton->click();
            // The second handler is armed from inside the first, after its OK, so that it meets
            // the second dialog. The command goes on once the first handler has returned, so it is
            // in place in time.
            testsupport::onNextModal([](QWidget *w2) {
                auto *second = qobject_cast<CertificateSettingsDialog *>(w2);
                QVERIFY(second);
                // The "No" given above shows here: the second dialog opens with the first
                // authority still in it.
                QCOMPARE(second->Kuda->text(), QStringLiteral("ОВД первый"));
                second->cancelButton->click();
            });
        });
        QCOMPARE(runRegistrationForm(RegistrationForm::Form6, m_account), QString());
        QCOMPARE(files(saved), before);
        QVERIFY(opened.opened().isEmpty());
        QCOMPARE(script.texts().mid(0, 2),
                 (QStringList{QStringLiteral("Укажите орган регистрации места жительства"),
                              QStringLiteral("Укажите орган регистрации снятия с регистрации")}));
        QVERIFY(!script.texts().contains(QString::fromUtf8(kFinishedText)));
        // The dialog is shared with the other commands, so "Komu" has to be enabled again on the
        // way out through "Отмена" as well.
        QVERIFY(ANastroikaSpravka()->Komu->isEnabled());
    }

    // The simple application from the account editor's menu, as a clerk runs it.
    void simpleApplicationFromTheEditorsMenu()
    {
        const QString saved = setup();
        // Taken before the editor is opened and compared at the end: the editor's menu item is
        // also called "N24", and using it must not change the list of registered names.
        const QStringList namesBefore = windows::registeredNames();
        TodayOverride day(kToday);
        msg::Script script; // whatever the editor's opening check says
        auto *e = windows::instanceAs<accounts::AccountEditor>(QStringLiteral("A_T_LS_E"));
        QVERIFY(e);
        // Account and mode are set before show(), so that the editor opens on this account.
        e->EditNpp = m_account;
        e->EditMode = true;
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e));
        auto *button = e->findChild<QPushButton *>(QStringLiteral("PassportReportsButton"));
        QVERIFY(button && button->isEnabled());
        auto *menu = e->findChild<QMenu *>(QStringLiteral("PopupMenuPS"));
        QVERIFY(menu);
        button->click();
        // The popup may appear a little after the click, so its visibility is polled for.
        QTRY_VERIFY(menu->isVisible());
        QAction *item = menu->findChild<QAction *>(QStringLiteral("N24"));
        QVERIFY(item && item->isEnabled());
        QCOMPARE(item->text(), QStringLiteral("Заявление о регистрации по месту пребывания (простая форма)"));
        // The menu is closed first and the action triggered directly, so that an open popup does
        // not hold the mouse and keyboard when the command's dialogs come up.
        menu->hide();

        // Forgets whatever the editor said on opening, so that the list compared below holds the
        // command's three messages and nothing else.
        script.clear();
        office::Recorder opened;
        onSettings(QStringLiteral("В паспортный стол"));
        onResident(m_resident);
        // Returns when the command is finished, with both dialogs answered by the helpers armed
        // above, so the results can be read straight away.
        item->trigger();
        const QString copy = saved + QStringLiteral("/forma1_small_12.12.2026_0.rtf");
        QCOMPARE(opened.opened(), QStringList{copy});
        QCOMPARE(script.texts(),
                 (QStringList{QStringLiteral("Укажите куда выдается справка"),
                              QStringLiteral("Укажите кому выдается справка"),
                              QString::fromUtf8(kFinishedText)}));
        rtf::Document doc;
        QVERIFY(doc.load(copy));
        QVERIFY(doc.marksLeft().isEmpty());
        const QString plain = doc.plainText();
        QVERIFY2(plain.contains(QStringLiteral(" корпус 3")), qPrintable(plain));
        QVERIFY(plain.contains(QStringLiteral("В паспортный стол")));
        QVERIFY(plain.contains(QStringLiteral("ООО Управдом ")));
        QVERIFY(plain.contains(QStringLiteral("Сидоров С.С. ")));
        // The main menu's "N24" ("Удалить месяц") is still its own command.
        QCOMPARE(windows::registeredNames(), namesBefore);

        const MarkSteps s = simpleApplicationSteps(db(), {m_resident, QStringLiteral("x"), {}, kToday});
        QCOMPARE(valueOf(s, "[s15]"), QStringLiteral(" корпус 3"));
        // "[s15]" has two steps here too: the first is the корпус with its leading blank, the
        // second belongs to the signature.
        QCOMPARE(valueOf(s, "[s15]", 1), QStringLiteral(" ")); // an empty position and its blank
        QCOMPARE(valueOf(s, "[s13]"), QStringLiteral(" Ленина"));
        QCOMPARE(valueOf(s, "[s11_1]"), QStringLiteral("Договор № 2"));
        // Without an organisation the signature marks print as nothing.
        run(QStringLiteral("delete from T_ASSIST"));
        // Even with no organisation the steps must be there with empty values; a step left out
        // would leave its mark standing in the printed form, which the last check would report.
        const MarkSteps none = simpleApplicationSteps(db(), {m_resident, QStringLiteral("x"), {}, kToday});
        QCOMPARE(valueOf(none, "[s16]", 1), QString());
        QCOMPARE(marksLeftAfter(QStringLiteral("forma1_small.rtf"), none), QStringList());
    }

};

// Supplies main() with the application object that the dialogs need, and runs the private slots as
// tests. The moc output is included after it because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_MAIN(TestRegistrationForms)
#include "tst_registrationforms.moc"
