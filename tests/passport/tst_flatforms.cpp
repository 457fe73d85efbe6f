// The flat card (form No. 10): its steps from a small fixture filled into
// the shipped template with no mark left, the later document of a band, the
// people in list order whatever order they were ticked in, and the warning
// when more people are ticked than the card holds, driven as a user.
#include "passport/flatforms.h"
#include "passport/formfiles.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/rtftemplate.h"
#include "program/registerall.h"
#include "shell/appcontext.h"
#include "shell/smalldialogs.h"
#include "dbtest.h"
#include "testsupport.h"

#include <QDir>
#include <functional>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace passport;
using testsupport::run;
using testsupport::scalar;

namespace {

// Returns the value of the first step for the mark, so a mark written twice is judged by its first
// step. A mark with no step gives "<no step>" instead of an empty string, which lets a comparison
// with QString() prove that the step exists and carries a blank.
QString valueOf(const MarkSteps &steps, const QString &mark)
{
    for (const MarkStep &s : steps)
        if (s.mark == mark)
            return s.value;
    return QStringLiteral("<no step>");
}

// The path climbs two levels from tests/passport to the Report folder of the source tree, so the
// tests read the templates as they are shipped.
QString shippedReport() { return QFINDTESTDATA("../../Report"); }

// Fills a fresh copy of the template in memory and lists the marks still standing. A template that
// does not load gives a list of one entry, so a comparison with the empty list fails instead of
// passing on a document that was never read.
QStringList marksLeftAfter(const QString &templateName, const MarkSteps &steps)
{
    rtf::Document doc;
    if (!doc.load(shippedReport() + QLatin1Char('/') + templateName))
        return {QStringLiteral("<unreadable template>")};
    applySteps(doc, steps);
    return doc.marksLeft();
}

// When the next check list opens, ticks the rows of `keys` (in that order)
// and accepts; then arms `next`.
void onTick(const QList<int> &keys, std::function<void()> next = {})
{
    // The commands under test block inside a modal dialog, so the ticking has to come from a timer
    // that fires in the dialog's own event loop. It polls every 5 ms, and it must be armed before
    // the command is called.
    auto *t = new QTimer;
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, [t, keys, next] {
        auto *dlg = qobject_cast<CheckListDialog *>(QApplication::activeModalWidget());
        // No check list is up yet, or another window is on top: leave the timer running and look
        // again at the next tick.
        if (!dlg || !dlg->isVisible())
            return;
        // Stopped before anything is ticked, so that one call of onTick serves one dialog. The
        // timer is inside its own callback here, so it is freed with deleteLater and not deleted
        // at once.
        t->stop();
        t->deleteLater();
        for (int key : keys) {
            // Callers name database keys, while the dialog ticks by row, so each key is looked up
            // in ItemKeys. A key that is not offered fails the test.
            const int row = dlg->ItemKeys.indexOf(key);
            QVERIFY(row >= 0);
            dlg->setChecked(row, true);
        }
        // Runs before the click on OK, because the click lets the command go on to its next dialog
        // and the follow-up has to be arranged by then.
        if (next)
            next();
        dlg->okButton->click();
    });
    t->start();
}

} // namespace

class TestFlatForms : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    // One directory for the whole test object; the tests that run a command empty it first and
    // build their own data folder inside.
    QTemporaryDir m_folders;
    // LS_NPP of the single account that init() creates; the key differs from the account number
    // '5'.
    int m_account = 0;
    QList<int> m_people; // by kinship code 0, 1, 2 ...
    fb::Database &db() { return app().IBDatabase1; }

    // Adds a person to m_account, so the account must exist already, and returns the new
    // GILEC_NPP. Everybody gets the first name Иван and the birth date 1900-01-01, which the card
    // is later expected to show as 01.01.1900.
    int resident(const QString &surname, int kinship, int archived = 0)
    {
        return int(scalar(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, "
                                         "GILEC_RODSTVO_ID, GILEC_ARHIVE, GILEC_DATAROG, GILEC_DATAPROPIS) "
                                         "values (?, ?, 'Иван', ?, ?, '1900-01-01', NULL) returning GILEC_NPP"),
                          {m_account, surname, kinship + 1, archived})); // S_RODSTVO key of code `kinship`
    }

private slots:
    void initTestCase() { program::registerAllWindows(); }
    // Runs before each test and each data row with a database set of its own, so the updates
    // without a where clause in the tests below touch one street, one address and one account and
    // do not reach the next test.
    void init()
    {
        // The connections are closed before the set they may still point to is replaced.
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openAppOn(*m_set);
        // Code k is stored under key k + 1: codes 0, 1, 2 have keys 1, 2, 3. resident() relies on
        // this shift when it writes GILEC_RODSTVO_ID.
        for (int k = 0; k < 3; ++k)
            run(QStringLiteral("insert into S_RODSTVO (RODSTVO_NPP, RODSTVO_ID, RODSTVO_NAME) values (?, ?, ?)"),
                {k + 1, k, QStringLiteral("родство %1").arg(k)});
        run(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME) values (1, 1, 'Ленина')"));
        run(QStringLiteral("insert into S_OBLAST (OBLAST_NPP, OBLAST_ID, OBLAST_NAME) values (1, 1, 'Область')"));
        run(QStringLiteral("insert into S_RAIONGOS (RAIONGOS_NPP, RAIONGOS_ID, RAIONGOS_NAME) values (1, 1, 'Район')"));
        run(QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_NAMEKR) values (1, 'Управдом')"));
        const int house = int(scalar(QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                                                    "ADRES_STREET_ID, ADRES_OBLAST_ID, ADRES_RAIONGOS_ID) values "
                                                    "(12, 'А', 1, 1, 1) returning ADRES_NPP")));
        m_account = int(scalar(QStringLiteral("insert into T_LS (LS_ADRES_ID, LS_NOMLS, LS_KW_CIFRA, LS_GP) values "
                                              "(?, '5', 5, 30.50) returning LS_NPP"),
                               {house}));
        // The member outlives a single test, so it is emptied first. The three zeros make room,
        // since the assignments by index below need the elements to exist.
        m_people.clear();
        // Inserted against kinship order: the list orders by the code.
        m_people << 0 << 0 << 0;
        m_people[2] = resident(QStringLiteral("Третий"), 2);
        m_people[0] = resident(QStringLiteral("Первый"), 0);
        // The only archived resident: the flat card still lists this person, but houseBookOwners
        // passes over them as a payer.
        m_people[1] = resident(QStringLiteral("Второй"), 1, 1);
        // Two documents with OBMENPASP_PERVL 1, of which 2005 is the later. The one below has 0
        // and the latest date of the three, 2010, so a query that ignored OBMENPASP_PERVL would
        // put 10.10.2010 in [s13].
        for (const char *d : {"2001-01-01", "2005-05-05"})
            run(QStringLiteral("insert into T_OBMENPASP (OBMENPASP_NOMLS_ID, OBMENPASP_GILEC_ID, OBMENPASP_PERVL, "
                               "OBMENPASP_DOCUDLICHNOST_DATE) values (?, ?, 1, ?)"),
                {m_account, m_people[0], QString::fromLatin1(d)});
        run(QStringLiteral("insert into T_OBMENPASP (OBMENPASP_NOMLS_ID, OBMENPASP_GILEC_ID, OBMENPASP_PERVL, "
                           "OBMENPASP_DOCUDLICHNOST_DATE) values (?, ?, 0, '2010-10-10')"),
            {m_account, m_people[0]});
    }
    // The databases are closed first, then the set that holds them is released.
    void cleanup()
    {
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        m_set.reset();
    }

    // Calls form10Steps directly, without dialogs. The people fill rows from [s15_*] on, one row
    // each and the row number in column 1, so the third of three stands in 15 + 2 = 17 with "3",
    // row 18 is blank, and row 24 is the last.
    void flatCardFillsEveryMark()
    {
        FlatCardChoices c;
        c.account = m_account;
        c.resident = m_people[0];
        c.people = m_people;
        const MarkSteps steps = form10Steps(db(), c);
        QCOMPARE(marksLeftAfter(QStringLiteral("forma10.rtf"), steps), QStringList());
        QCOMPARE(valueOf(steps, QStringLiteral("[s12]")), QStringLiteral("Первый Иван"));
        QCOMPARE(valueOf(steps, QStringLiteral("[s2]")), QStringLiteral("Область, Район"));
        QCOMPARE(valueOf(steps, QStringLiteral("[s3]")), QStringLiteral("12А"));
        // The area stored as 30.50 is written with a decimal comma and without the closing zero.
        QCOMPARE(valueOf(steps, QStringLiteral("[s9]")), QStringLiteral("30,5"));
        QCOMPARE(valueOf(steps, QStringLiteral("[s11]")), QStringLiteral("Управдом"));
        QCOMPARE(valueOf(steps, QStringLiteral("[s13]")), QStringLiteral("05.05.2005")); // the later of band 1
        // The step is there with an empty value. Without it the mark would stay in the printed
        // card, and valueOf would answer "<no step>".
        QCOMPARE(valueOf(steps, QStringLiteral("[s14]")), QString());
        QCOMPARE(valueOf(steps, QStringLiteral("[s15_4]")), QStringLiteral("01.01.1900"));
        QCOMPARE(valueOf(steps, QStringLiteral("[s15_5]")), QString());
        QCOMPARE(valueOf(steps, QStringLiteral("[s17_1]")), QStringLiteral("3"));
        QCOMPARE(valueOf(steps, QStringLiteral("[s18_1]")), QString());
        QCOMPARE(valueOf(steps, QStringLiteral("[s24_6]")), QString());
    }

    // A house of several buildings: both forms say which building the flat
    // is in, the корпус and the строение after it as the registration forms
    // write them; the flat card in its корпус box, the house book in its
    // heading.
    void bothFormsCarryTheBuilding_data()
    {
        // A zero number or an empty letter means the part is absent. Number 2 with letter А gives
        // "2А", number 2 with structure 1 gives "2 стр. 1", and when nothing is set the box is
        // empty.
        QTest::addColumn<int>("building");
        QTest::addColumn<QString>("buildingLetter");
        QTest::addColumn<int>("structure");
        QTest::addColumn<QString>("box");
        QTest::newRow("д.5 корп.2 стр.1") << 2 << QString() << 1 << QStringLiteral("2 стр. 1");
        QTest::newRow("корпус with a letter") << 2 << QStringLiteral("А") << 0 << QStringLiteral("2А");
        QTest::newRow("строение alone") << 0 << QString() << 3 << QStringLiteral("стр. 3");
        QTest::newRow("neither") << 0 << QString() << 0 << QString();
    }
    void bothFormsCarryTheBuilding()
    {
        QFETCH(int, building);
        QFETCH(QString, buildingLetter);
        QFETCH(int, structure);
        QFETCH(QString, box);
        run(QStringLiteral("update S_STREET set STREET_NAME = 'Садовая'"));
        // An absent letter is bound as NULL, not as an empty string, while an absent number is
        // stored as 0.
        run(QStringLiteral("update T_ADRES set ADRES_DOM_CIFRA = 5, ADRES_DOM_BUKVA = NULL, ADRES_KORPUS_CIFRA = ?, "
                           "ADRES_KORPUS_BUKVA = ?, ADRES_STROEN_CIFRA = ?"),
            {building, buildingLetter.isEmpty() ? fb::Value() : fb::Value(buildingLetter), structure});
        run(QStringLiteral("update T_LS set LS_KW_CIFRA = 12"));

        // Neither a resident nor people are chosen: the address part of the card has to be filled
        // from the account alone.
        FlatCardChoices card;
        card.account = m_account;
        const MarkSteps form10 = form10Steps(db(), card);
        QCOMPARE(valueOf(form10, QStringLiteral("[s4]")), box);
        rtf::Document filled10;
        QVERIFY(filled10.load(shippedReport() + QStringLiteral("/forma10.rtf")));
        applySteps(filled10, form10);
        // The plain text is checked as well as the step, so that the value is known to land
        // between the house and the flat. In the row "neither" the sentence reads "корпус ,
        // квартира 12".
        QVERIFY2(filled10.plainText().contains(QStringLiteral("дом 5, корпус %1, квартира 12").arg(box)),
                 qPrintable(filled10.plainText()));

        HouseBookChoices book;
        book.account = m_account;
        // The owners are worked out apart and handed in, so form11Steps can be tried with
        // different owners on the same account.
        const MarkSteps form11 = form11Steps(db(), book, houseBookOwners(db(), m_account));
        QCOMPARE(valueOf(form11, QStringLiteral("[s1]")), QStringLiteral("5"));
        QCOMPARE(valueOf(form11, QStringLiteral("[u1]")), box);
        QCOMPARE(marksLeftAfter(QStringLiteral("forma11.rtf"), form11), QStringList());
        rtf::Document filled11;
        QVERIFY(filled11.load(shippedReport() + QStringLiteral("/forma11.rtf")));
        applySteps(filled11, form11);
        QVERIFY2(filled11.plainText().contains(
                     QStringLiteral("Дом 5, корпус %1, квартира 12, улица Садовая").arg(box)),
                 qPrintable(filled11.plainText()));
    }

    // Driven as a user: the resident, then the people ticked out of order.
    void theCommandListsThePeopleInListOrder()
    {
        // Removing the directory clears what an earlier test left; mkpath then makes it again with
        // its parents. The data and program folders are the same here, with one template in it.
        QDir root(m_folders.path());
        root.removeRecursively();
        root.mkpath(QStringLiteral("data/Report"));
        root.mkpath(QStringLiteral("data/ReportSave"));
        app().DbFolder = root.filePath(QStringLiteral("data"));
        app().ProgramFolder = root.filePath(QStringLiteral("data"));
        QFile::copy(shippedReport() + QStringLiteral("/forma10.rtf"), root.filePath(QStringLiteral("data/Report/forma10.rtf")));
        msg::Script script;
        // The reverse of the expected order, so a card that followed the ticks would show Третий
        // first.
        const QList<int> people{m_people[2], m_people[1], m_people[0]};
        // Two dialogs follow each other, so the second onTick is armed from the first. The 20 ms
        // delay keeps it from finding the resident's list while that is still closing.
        onTick({m_people[0]}, [people] {
            // the people list opens once the resident's has closed
            QTimer::singleShot(20, [people] { onTick(people); });
        });
        const QString path = runForm10(m_account);
        QVERIFY2(!path.isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
        QVERIFY(script.texts().contains(QStringLiteral("Укажите кого вывести в справку")));
        rtf::Document doc;
        QVERIFY(doc.load(path));
        const QString plain = doc.plainText();
        QVERIFY(doc.marksLeft().isEmpty());
        // Первый Иван also stands on the card as the chosen resident, so the search starts at the
        // kinship text "родство 0", which belongs to the row in the people's table.
        const int first = plain.indexOf(QStringLiteral("Первый Иван"), plain.indexOf(QStringLiteral("родство 0")));
        const int second = plain.indexOf(QStringLiteral("Второй Иван"));
        const int third = plain.indexOf(QStringLiteral("Третий Иван"));
        QVERIFY2(first >= 0 && second > first && third > second, qPrintable(plain));
    }

    void houseBookOwnersBySharesOrThePayer()
    {
        // Not held in shares: the first payer who is not archived.
        run(QStringLiteral("update T_LS set LS_OP = 61.25, LS_PRIVAT_ID = 1"));
        // Both Второй and Третий are marked as payers. Второй comes first by kinship but is
        // archived, so Третий is the one expected.
        run(QStringLiteral("update T_GILEC set GILEC_EPD = 1 where GILEC_NPP in (?, ?)"), {m_people[1], m_people[2]});
        auto owners = houseBookOwners(db(), m_account);
        QCOMPARE(owners.size(), 1);
        QCOMPARE(owners[0].first, QStringLiteral("Третий Иван ")); // the archived payer is no owner
        // A flat not held in shares counts as one whole share, 1/1, with the area taken from
        // LS_OP.
        QCOMPARE(owners[0].second, QStringLiteral("1/1 общ. пл.: 61,25"));
        HouseBookChoices c;
        c.account = m_account;
        c.people = {m_people[0], m_people[1]};
        MarkSteps steps = form11Steps(db(), c, owners);
        QCOMPARE(marksLeftAfter(QStringLiteral("forma11.rtf"), steps), QStringList());
        QCOMPARE(valueOf(steps, QStringLiteral("[s1]")), QStringLiteral("12А"));
        // One owner fills row 5 only, so row 6 is blank. The people start at row 20: two of them
        // give rows 20 and 21, with "2" in [s21_1], and row 22 is blank.
        QCOMPARE(valueOf(steps, QStringLiteral("[s5_3]")), QString());
        QCOMPARE(valueOf(steps, QStringLiteral("[s6_1]")), QString());
        QCOMPARE(valueOf(steps, QStringLiteral("[s20_2]")), QStringLiteral("Первый Иван , "));
        QCOMPARE(valueOf(steps, QStringLiteral("[s21_1]")), QStringLiteral("2"));
        QCOMPARE(valueOf(steps, QStringLiteral("[s22_1]")), QString());

        // No payer at all: the row is written from empty values.
        run(QStringLiteral("update T_GILEC set GILEC_EPD = 0"));
        owners = houseBookOwners(db(), m_account);
        QCOMPARE(owners[0].first, QStringLiteral("  "));

        // Held in shares: two halves, then six shares.
        run(QStringLiteral("update T_LS set LS_PRIVAT_ID = 4"));
        // LS_PRIVAT_ID 4 makes the owners come from T_DOLI. Two halves of 30.6 fill rows 5 and 6;
        // rows 7 to 9 get steps with empty values.
        for (int i = 0; i < 2; ++i)
            run(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_CHISL, DOLI_ZNAM, DOLI_OP) "
                               "values (?, ?, 1, 2, 30.6)"),
                {m_account, m_people[i]});
        owners = houseBookOwners(db(), m_account);
        steps = form11Steps(db(), c, owners);
        QCOMPARE(valueOf(steps, QStringLiteral("[s5_4]")), QStringLiteral("1/2 общ. пл.: 30,6"));
        QCOMPARE(valueOf(steps, QStringLiteral("[s6_4]")), QStringLiteral("1/2 общ. пл.: 30,6"));
        QCOMPARE(valueOf(steps, QStringLiteral("[s7_4]")), QString());
        QCOMPARE(valueOf(steps, QStringLiteral("[s9_1]")), QString());
        // Four more shares for one and the same person: 2 + 4 = 6 entries. An owner is counted per
        // row of T_DOLI, not per resident, and houseBookOwners does not cut the list to the five
        // rows of the form.
        for (int i = 0; i < 4; ++i)
            run(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_CHISL, DOLI_ZNAM, DOLI_OP) "
                               "values (?, ?, 1, 6, 10)"),
                {m_account, m_people[2]});
        QCOMPARE(houseBookOwners(db(), m_account).size(), 6);
    }

    // Six owners: the command warns and lists the first five.
    void sixOwnersAreWarned()
    {
        // Another value of LS_PRIVAT_ID that also leads to the shares. The six of them go round
        // the three residents, two each.
        run(QStringLiteral("update T_LS set LS_PRIVAT_ID = 9"));
        for (int i = 0; i < 6; ++i)
            run(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_CHISL, DOLI_ZNAM, DOLI_OP) "
                               "values (?, ?, 1, 6, 10)"),
                {m_account, m_people[i % 3]});
        QDir root(m_folders.path());
        root.removeRecursively();
        root.mkpath(QStringLiteral("data/Report"));
        root.mkpath(QStringLiteral("data/ReportSave"));
        app().DbFolder = root.filePath(QStringLiteral("data"));
        app().ProgramFolder = root.filePath(QStringLiteral("data"));
        QFile::copy(shippedReport() + QStringLiteral("/forma11.rtf"), root.filePath(QStringLiteral("data/Report/forma11.rtf")));
        msg::Script script;
        onTick({m_people[0]});
        const QString path = runForm11(m_account);
        QVERIFY2(!path.isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
        // The warning comes before other messages and has to carry the two numbers: 5 owners
        // listed and 6 - 5 = 1 left over.
        QVERIFY(script.texts().first().contains(QStringLiteral("5")));
        QVERIFY(script.texts().first().contains(QStringLiteral("1")));
        rtf::Document doc;
        QVERIFY(doc.load(path));
        QVERIFY(doc.marksLeft().isEmpty());
        // The same share text for each owner makes the rows countable: five on the printed form,
        // although six are stored.
        QCOMPARE(doc.plainText().count(QStringLiteral("1/6 общ. пл.: 10")), 5);
    }

    void moreThanTenPeopleAreWarnedAndCut()
    {
        // Plain numbers 1 to 12, not residents of the fixture: keepFirst works on the list itself.
        QList<int> twelve;
        for (int i = 0; i < 12; ++i)
            twelve << i + 1;
        msg::Script script;
        const QList<int> kept = keepFirst(twelve, kFlatCardRows);
        // The first ten are kept in their order, and one message tells the limit 10 and the 12 -
        // 10 = 2 people dropped.
        QCOMPARE(kept, twelve.mid(0, 10));
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(script.texts().first().contains(QStringLiteral("10")));
        QVERIFY(script.texts().first().contains(QStringLiteral("2")));
        FlatCardChoices c;
        c.account = m_account;
        // Ten entries made from three residents. Repeats are not merged, so the tenth reaches the
        // last row, 15 + 9 = 24, with the number "10".
        for (int i = 0; i < 10; ++i)
            c.people << m_people[i % 3];
        const MarkSteps steps = form10Steps(db(), c);
        QCOMPARE(valueOf(steps, QStringLiteral("[s24_1]")), QStringLiteral("10"));
        QCOMPARE(marksLeftAfter(QStringLiteral("forma10.rtf"), steps), QStringList());
    }
};

QTEST_MAIN(TestFlatForms)
#include "tst_flatforms.moc"
