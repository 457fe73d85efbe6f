// The account editor's "Отчеты" commands: the wordings as plain functions
// (names without keys, the plural, the room texts, the reconciliation range,
// roubles and kopecks of a claim), and the commands over a real database
// driven through the check list: the certificate for residents, the
// balance-value certificate, the extracts after another account's copy, the
// subsidy-centre answer over the applicant's share, and the claim and notice
// written, numbered and refused.
#include "accounteditorfixture.h"

#include "accounts/accounteditor.h"
#include "passport/formfiles.h"
#include "platform/messages.h"
#include "platform/office.h"
#include "platform/reportlayoutcheck.h"
#include "platform/reportpreview.h"
#include "platform/rtftemplate.h"
#include "platform/formwidgets.h"
#include "program/registerall.h"
#include "selections/reportdialogs.h"
#include "reports/accountcommands.h"
#include "reports/accountdocuments.h"
#include "reports/epd.h"
#include "reports/epdoptions.h"
#include "accounts/amountsdue.h"
#include "shell/appcontext.h"
#include "shell/smalldialogs.h"
#include "shell/textservices.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QPointer>
#include <QtTest>

using namespace reports;
using testsupport::onNextModal;
using testsupport::run;
using testsupport::scalar;

namespace {

// Reads one report variable as text. A name that was not set gives an empty string, so a
// comparison with QString() holds both for a variable that was emptied and for one not there.
QString var(const char *name) { return app().reportVars.value(QString::fromLatin1(name)).toString(); }

// Builds a resident in memory, so the wording rules can be tried without the database. As the
// expected texts show, sex 0 gives "он", 1 gives "она", and -1 stands for unknown. Dates, tenure
// and the archive mark keep their defaults; tests that need them set them on the result.
DocumentResident person(int npp, const QString &f, const QString &i, const QString &o, int sex,
                        const QString &kinship = QStringLiteral("сын"))
{
    DocumentResident r;
    r.npp = npp;
    r.surname = f;
    r.givenName = i;
    r.patronymic = o;
    r.sex = sex;
    r.kinship = kinship;
    // Fixed text, because the recipient test checks that this word does not slip into the list of
    // names, while documentResidentLine must print it.
    r.residenceType = QStringLiteral("постоянно");
    return r;
}

// Ticks the residents of `keys` on the next check list and accepts it.
void onList(const QList<int> &keys, std::function<void()> next = {})
{
    // The handler must be set before the command is called: the command blocks inside the modal
    // list, and nothing after the call would run until the list is closed.
    onNextModal([keys, next](QWidget *w) {
        auto *dlg = qobject_cast<CheckListDialog *>(w);
        QVERIFY(dlg);
        // Keys are turned into rows through ItemKeys, so the order of `keys` has no effect: {son,
        // wife} ticks the same rows as {wife, son}, and the command sees them in list order.
        for (int k : keys)
            dlg->setChecked(dlg->ItemKeys.indexOf(k), true);
        // Runs while the first showing is still up. A filter installed here has missed this
        // showing's Show event, so the next one it catches belongs to the second showing.
        if (next)
            next();
        // Accepting comes last: it closes the list and lets the command go on, perhaps straight to
        // the second showing.
        dlg->okButton->click();
    });
}

// The second showing of a list is the same window again: waits for its
// next showing, checks and ticks it, and accepts it.
class SecondShowing : public QObject {
public:
    // Create it with new and keep no pointer to it: the object has no parent and deletes itself
    // once it has caught a showing.
    explicit SecondShowing(std::function<void(CheckListDialog *)> step) : m_step(std::move(step))
    {
        // AOtchetSpisokChek() gives the shared list window that the commands show, so the filter
        // can be set before the command shows it again.
        AOtchetSpisokChek()->installEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Other events pass by untouched; the filter stays in place until the window is shown.
        if (e->type() == QEvent::Show) {
            // The step is copied because the timer may fire after this object has been deleted;
            // the lambda must not reach back to m_step.
            auto step = m_step;
            // The Show event comes while the window is still being shown, before its modal loop
            // runs. A click now would come too early to close that loop, so the step waits for the
            // next pass through the event loop.
            QTimer::singleShot(0, [step] {
                CheckListDialog *dlg = AOtchetSpisokChek();
                step(dlg);
                dlg->okButton->click();
            });
            // One object serves one showing; with the filter left on, a later showing of the same
            // window would be answered as well.
            o->removeEventFilter(this);
            // Deferred deletion, because the object is still inside its own eventFilter here.
            deleteLater();
        }
        // The event is only observed: returning false lets the window handle its Show as usual.
        return false;
    }

private:
    // Gets the list as it stands on the second showing, before "OK" is clicked, so it can check
    // ticks kept from the first showing and add others.
    std::function<void(CheckListDialog *)> m_step;
};

// A file that cannot be opened gives empty bytes, so the test fails at its check of the text and
// not here.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Every test starts from the same office made by init(): account 1001 with three residents and
// three rooms, and account 1002 with one resident and one room whose values differ, so that data
// of the wrong account is noticed. Tests drive the commands through m_editor, answer the dialogs
// by handlers set beforehand, and then read the report variables, the previews or the written
// files.
class TestAccountCommands : public QObject {
    Q_OBJECT
    accounteditorfixture::Folders m_folders;
    // Owned by the test: made in init() and deleted in cleanup() before the office is stopped.
    accounts::AccountEditor *m_editor = nullptr;
    // Keys given by the database, not the account numbers: m_ls belongs to "1001" and m_other to
    // "1002".
    int m_ls = 0, m_other = 0;
    int m_payer = 0, m_wife = 0, m_son = 0;

    // Adds a current resident (GILEC_ARHIVE 0) and returns the new key. `kinship` is RODSTVO_NPP,
    // not RODSTVO_ID: 2 gives "жена". All are born on 02.01.1970, which the municipal certificate
    // test looks for, and have tenure 1, which the subsidy texts print as "собственник".
    int resident(int ls, const QString &f, const QString &i, const QString &o, int sex, int kinship,
                 const QDate &membership = {})
    {
        return int(scalar(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                                         "GILEC_POL_ID, GILEC_RODSTVO_ID, GILEC_TIPPROG_ID, GILEC_DATAROG, GILEC_TSJB_DATE, "
                                         "GILEC_PRVLAD, GILEC_ARHIVE) values (?, ?, ?, ?, ?, ?, 1, ?, ?, 1, 0) "
                                         "returning GILEC_NPP"),
                          {ls, f, i, o, sex, kinship, QDate(1970, 1, 2), membership}));
    }

private slots:
    void init()
    {
        // The folders and their templates come first, since the rows below are written into the
        // office they start. The templates land in the program folder's Report, from where
        // claimWithoutAnyTemplate removes one.
        QVERIFY(m_folders.start({"SprJil.rpt", "SprJil2.rpt", "SprVMunicip.rpt", "sprbalans.rpt", "fls.rpt", "vip_dom.rpt",
                                 "vipdop_dom.rpt", "OtvetVGCGS.rpt", "aktsverki.rpt", "ejd.rpt", "pretenzia.rtf", "Uvedomlenie.rtf",
                                 "EPDSUBSID.rpt", "epd_onels.rpt", "SprGcjsAktSverki.rpt"}));
        // The payee and the bank filled: the subsidy certificate prints them.
        run("insert into S_BANK (BANK_NPP, BANK_ID, BANK_NAME, BANK_KS, BANK_BIK) "
            "values (1, 1, 'ПАО Сбербанк', '30101810400000000225', '044525225')");
        // The telephone feeds the sentence checked in theDebtorsPhoneSentence, and the
        // organisation's name is counted in the claim's text. Deleting this row is what makes
        // printBalanceValue refuse.
        run("insert into T_ASSIST (ASSIST_NPP, ASSIST_NAMEFULL, ASSIST_DIREKTOR, ASSIST_DIREKTORDOLJ, ASSIST_GLBUH, "
            "ASSIST_RS_TELEFON, ASSIST_NAMERS, ASSIST_INN, ASSIST_RS, ASSIST_BANK_ID) values (1, 'ООО Домоуправление', "
            "'Петров Петр Петрович', 'Директор', 'Сидорова', '123-45-67', 'ООО Домоуправление', '7703123457', "
            "'40702810938000012345', 1)");
        // RODSTVO_NPP and RODSTVO_ID differ by one in these three rows. Residents refer to the
        // NPP, so a lookup by the ID would name the wife "сын" and fail the payment certificate.
        run("insert into S_RODSTVO (RODSTVO_NPP, RODSTVO_ID, RODSTVO_NAME) values (1, 0, 'плательщик')");
        run("insert into S_RODSTVO (RODSTVO_NPP, RODSTVO_ID, RODSTVO_NAME) values (2, 1, 'жена')");
        run("insert into S_RODSTVO (RODSTVO_NPP, RODSTVO_ID, RODSTVO_NAME) values (3, 2, 'сын')");
        run("insert into S_TIPKOMNAT (TIPKOMNAT_NPP, TIPKOMNAT_NAME) values (1, 'изолированная')");
        run("insert into S_TIPKOMNAT (TIPKOMNAT_NPP, TIPKOMNAT_NAME) values (2, 'смежная')");
        // The account below refers to this row by its NPP, 5. The ID, 2, is the value for which
        // roomsWording writes "лоджии".
        run("insert into S_BALKON (BALKON_NPP, BALKON_ID, BALKON_NAME) values (5, 2, 'лоджия')");
        run("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME) values (1, 1, 'Ленина')");
        run("insert into T_ADRES (ADRES_NPP, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_ETAG) values (1, 1, 5, 9)");
        // The values come back in the documents: flat 12 with its letter as "12а", three rooms as
        // "3(трех)", LS_SUZELRAZ 1 as a separate bathroom, LS_OP 54.3 as "54,30 кв.м" and
        // LS_BALANSST 1234.5 as "1234,50 руб.". LS_PPODS 0 leaves the auxiliary rooms out of the
        // wording.
        m_ls = int(scalar("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA, LS_KOMLS, LS_BALKON_ID, "
                          "LS_SUZELRAZ, LS_PPODS, LS_OP, LS_BALANSST) values ('1001', 1, 12, 'а', 3, 5, 1, 0, 54.3, 1234.5) "
                          "returning LS_NPP"));
        m_other = int(scalar("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values ('1002', 1, 13) returning LS_NPP"));
        // The membership dates rise in list order (2001, 2002, 2003), so the date printed tells
        // which of the ticked residents it was taken from.
        m_payer = resident(m_ls, "Смирнов", "Олег", "Иванович", 0, 1, QDate(2001, 1, 1));
        m_wife = resident(m_ls, "Смирнова", "Ольга", "Павловна", 1, 2, QDate(2002, 2, 2));
        m_son = resident(m_ls, "Смирнов", "Павел", "Олегович", 0, 3, QDate(2003, 3, 3));
        resident(m_other, "Козлов", "Иван", "Ильич", 0, 1);
        // Two rooms of type 1 and one of type 2 give "изолированная, изолированная, смежная":
        // equal types are repeated, not merged.
        for (int type : {1, 1, 2})
            run("insert into T_NUMLS_KOMNAT (NUMLS_KOMNAT_NOMLS_ID, NUMLS_KOMNAT_TIPKOMNAT_ID) values (?, ?)", {m_ls, type});
        // The area 77.7 exists in the other account alone, so "77,7" in a document shows whose
        // rooms were printed.
        run("insert into T_NUMLS_KOMNAT (NUMLS_KOMNAT_NOMLS_ID, NUMLS_KOMNAT_TIPKOMNAT_ID, NUMLS_KOMNAT_OP) values (?, 2, 77.7)",
            {m_other});
        // Puts the windows into the registry by name; one test takes the editor from there.
        // cleanup() removes the names again, so each test registers them afresh.
        program::registerAllWindows();
        m_editor = new accounts::AccountEditor;
        // The editor is not shown: the key of the account is enough for the commands called
        // directly.
        m_editor->EditNpp = m_ls;
    }
    void cleanup()
    {
        // The previews first, then their deletes: deleting one window may
        // take others of the list with it.
        QList<QPointer<QWidget>> previews;
        // Collected into a separate list because the deletes below change the set of top-level
        // windows.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<report::PreviewWindow *>(w))
                previews << w;
        // A QPointer turns null when its window is destroyed along with another one, and deleting
        // null does nothing, so no window is deleted twice.
        for (const QPointer<QWidget> &w : std::as_const(previews))
            delete w.data();
        // The editor goes while the office and its databases are still there.
        delete m_editor;
        m_editor = nullptr;
        for (const QString &n : windows::registeredNames())
            windows::unregister(n);
        m_folders.stop();
    }

    // ---------------------------------------------------------------- plain rules

    void recipientsAreNamesWithoutKeys()
    {
        // The keys 11 to 13 occur in no other part of the data, so finding "11" in a text would
        // mean that the key was printed.
        const QList<DocumentResident> three{person(11, "Смирнов", "Олег", "Иванович", 0, "плательщик"),
                                            person(12, "Смирнова", "Ольга", "Павловна", 1, "жена"),
                                            person(13, "Смирнов", "Павел", "Олегович", 0, "сын")};
        // The expected text is declined by the same DeclineFio. The check is therefore about the
        // chosen case, the order and the ", " between the names, not about the declension itself.
        const QString komu = recipientText(ResidentCertificate::NoDebt, three);
        QCOMPARE(komu, DeclineFio(QStringLiteral("Смирнов Олег Иванович"), 3) + QStringLiteral(", ")
                           + DeclineFio(QStringLiteral("Смирнова Ольга Павловна"), 3) + QStringLiteral(", ")
                           + DeclineFio(QStringLiteral("Смирнов Павел Олегович"), 3));
        QVERIFY(!komu.contains(QStringLiteral("11")) && !komu.contains(QStringLiteral("постоянно"))
                && !komu.contains(QStringLiteral("жена")));
        // mid(1, 1) is the wife alone. The payment certificate adds the kinship after each name,
        // which the certificate of no debt leaves out.
        QVERIFY(recipientText(ResidentCertificate::Payment, three.mid(1, 1)).endsWith(QStringLiteral(" - жена")));
        // The pair holds the two phrases that go into "on1" and "on2". More than one resident
        // gives the plural, whatever their sexes.
        QCOMPARE(residentWording(ResidentCertificate::NoDebt, three),
                 qMakePair(QStringLiteral("они проживают"), QStringLiteral("оплачивают")));
        // A single resident takes the pronoun from the sex: 1 gives "она" and verbs in the
        // singular.
        QCOMPARE(residentWording(ResidentCertificate::NoDebt, three.mid(1, 1)),
                 qMakePair(QStringLiteral("она проживает"), QStringLiteral("оплачивает")));
        QCOMPARE(residentWording(ResidentCertificate::Municipal, three.mid(0, 1)).second, QStringLiteral("он не имеет"));
        // One resident of unknown sex: no wording at all.
        QCOMPARE(residentWording(ResidentCertificate::NoDebt, {person(14, "Лосев", "Кирилл", "", -1)}),
                 (QPair<QString, QString>()));
        // Changed on a copy, so the list of three stays as it was.
        DocumentResident archived = three[0];
        archived.archived = true;
        // The order is name, two spaces, key, residence, kinship and the archive mark. Without the
        // key the two spaces after the name remain, as the next check shows.
        QCOMPARE(documentResidentLine(archived, ResidentLineForm::WithKey),
                 QStringLiteral("Смирнов Олег Иванович  11 постоянно плательщик АРХИВ"));
        QCOMPARE(documentResidentLine(archived, ResidentLineForm::WithoutKey),
                 QStringLiteral("Смирнов Олег Иванович  постоянно плательщик АРХИВ"));
    }

    void roomTexts_data()
    {
        // Small counts carry the word in brackets, in the genitive; 12 is printed as bare digits,
        // and no rooms give an empty text rather than a zero.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("countText");
        QTest::newRow("one") << 1 << "1(одну)";
        QTest::newRow("three") << 3 << "3(трех)";
        QTest::newRow("ten") << 10 << "10(десяти)";
        QTest::newRow("twelve") << 12 << "12";
        QTest::newRow("none") << 0 << "";
    }
    void roomTexts()
    {
        QFETCH(int, count);
        QFETCH(QString, countText);
        QCOMPARE(roomCountText(count), countText);
    }

    void roomsWordingOfAFlat()
    {
        // The arguments after the types are the balcony's ID, the separate bathroom and the
        // auxiliary area. Here 2 gives "лоджии", 1 gives "раздельного", and a zero area adds
        // nothing. Three rooms stand as the plain digit, not as "3(трех)".
        QCOMPARE(roomsWording(3, {"изолированная", "изолированная", "смежная"}, 2, 1, Decimal()),
                 QStringLiteral("3 комнат, тип - изолированная, изолированная, смежная, кухни, лоджии, раздельного санузела"));
        // The other branches: one room is spelled "1(одной) комнаты", balcony 1 is "балкона", 0 is
        // the combined bathroom, and the area 2.5, being above zero, adds "подсобных помещений".
        QCOMPARE(roomsWording(1, {"изолированная"}, 1, 0, Decimal(25, 1)),
                 QStringLiteral("1(одной) комнаты, тип - изолированная, кухни, балкона, совмещенного санузела, "
                                "подсобных помещений"));
        // Decimal(12345, 1) is 12345 with one decimal place, that is 1234.5; the text is filled up
        // to two places.
        QCOMPARE(roublesText(Decimal(12345, 1)), QStringLiteral("1234,50 руб."));
        // Zero prints as nothing, so an account without a value gets an empty place in the
        // document instead of "0,00 руб.".
        QCOMPARE(roublesText(Decimal()), QString());
        // A woman and a man: as two residents they take the plural, and membershipText gives one
        // date for both, that of the second.
        QList<DocumentResident> ticked{person(1, "А", "Б", "В", 1), person(2, "Г", "Д", "Е", 0)};
        ticked[0].membershipDate = QDate(2001, 1, 1);
        ticked[1].membershipDate = QDate(2003, 3, 3);
        QCOMPARE(membershipText(ticked), QStringLiteral("c 03.03.2003"));
        QCOMPARE(balanceWording(ticked), qMakePair(QStringLiteral("они являются членами"), QStringLiteral("занимают")));
    }

    void reconcileRangeEndsOnTheLastDay()
    {
        // Months count from 0, as in PERIODS_MONTH: 2 is March and 1 is February. The end is the
        // last day of the closing month, so February gives the 29th in 2012 and the 28th in 2011.
        QCOMPARE(reconcileRange(2, 2011, 1, 2012), qMakePair(QDate(2011, 3, 1), QDate(2012, 2, 29)));
        QCOMPARE(reconcileRange(2, 2010, 1, 2011), qMakePair(QDate(2010, 3, 1), QDate(2011, 2, 28)));
        // A negative key means the whole account, and the name passed with it is ignored; with a
        // real key the name is returned as it stands.
        QCOMPARE(shareLineText(-1, QStringLiteral("полный расчет с долями")), QStringLiteral("расчеты по всему л.с."));
        QCOMPARE(shareLineText(1, QStringLiteral("расчет только л.с. без долей")),
                 QStringLiteral("расчет только л.с. без долей"));
    }

    void roublesAndKopecksOfADebt_data()
    {
        QTest::addColumn<QString>("debt");
        QTest::addColumn<QString>("roubles");
        QTest::addColumn<QString>("kopecks");
        QTest::newRow("plain") << "987.06" << "987" << "06";
        QTest::newRow("whole") << "1500" << "1500" << "00";
        QTest::newRow("half") << "1234.5" << "1234" << "50";
        // Rounds to whole kopecks before splitting: 10.005 becomes 10.01. Cutting the digits off
        // would give "00".
        QTest::newRow("rounded") << "10.005" << "10" << "01";
        // The sign goes with the roubles alone; the kopecks are written without it.
        QTest::newRow("negative") << "-12.3" << "-12" << "30";
        // The roubles are text for this case: as an integer, minus zero would lose its sign, and a
        // balance of -0.40 would read as a debt of 40 kopecks.
        QTest::newRow("negative kopecks") << "-0.40" << "-0" << "40";
    }
    void roublesAndKopecksOfADebt()
    {
        QFETCH(QString, debt);
        QFETCH(QString, roubles);
        QFETCH(QString, kopecks);
        QCOMPARE(roublesAndKopecks(*Decimal::parse(debt)), qMakePair(roubles, kopecks));
    }

    void amountInWordsKeepsItsSign()
    {
        // 123456 with three decimal places is 123.456, rounded to 123,46 before it is put into
        // words.
        QCOMPARE(amountInWords(Decimal(123456, 3)), MoneyText(QStringLiteral("123,46")));
        QVERIFY(amountInWords(Decimal(-500, 2)).startsWith(QStringLiteral("Минус")));
        // The month counts from 1 here, unlike PERIODS_MONTH: 5 is May. makeDebtorNotice takes its
        // month the same way.
        QCOMPARE(firstOfMonthText(5, 2011), QStringLiteral("1-ое мая 2011 г."));
    }

    // ---------------------------------------------------------------- commands

    // As the user works: the account open in the program's editor, "Акт
    // сверки" from its "Отчеты" menu; the account closed and opened again,
    // the next statement offers the previous one's range.
    void theNextReconciliationOffersThePreviousRange()
    {
        for (int i = 0; i < 12; ++i) {
            // Twelve periods from March 2011 to February 2012. addMonths carries the year over,
            // and the month is stored less one, so March is 2.
            const QDate d = QDate(2011, 3, 1).addMonths(i);
            run("insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (?, ?, ?, ?)",
                {i + 1, QStringLiteral("%1 %2").arg(MonthNameNominative(d.month())).arg(d.year()), d.month() - 1, d.year()},
                &app().IBDatabaseNach);
        }
        // The editor comes from the registry under its window name, not from m_editor, because
        // what is remembered has to last through closing and opening this same window.
        auto *editor = windows::instanceAs<accounts::AccountEditor>(QStringLiteral("A_T_LS_E"));
        QVERIFY(editor);
        QList<QPair<QDate, QDate>> offered;
        // Opens the editor modally, makes one statement and closes the editor. The handlers are
        // nested as the windows are: the editor's runs first and sets the dialog's just before it
        // triggers the command. Capturing by reference holds, as showModal returns only after both
        // have run.
        auto statement = [&](int from, int to) {
            editor->EditNpp = m_ls;
            editor->EditMode = true;
            onNextModal([&](QWidget *w) {
                QCOMPARE(w, static_cast<QWidget *>(editor));
                onNextModal([&](QWidget *dw) {
                    auto *d = qobject_cast<selections::ReconciliationDialog *>(dw);
                    QVERIFY(d);
                    // Read before the dates are overwritten below, so this is what the dialog
                    // itself offered.
                    offered << qMakePair(d->dateFrom->date(), d->dateTo->date());
                    d->fromCombo->setCurrentIndex(from);
                    d->toCombo->setCurrentIndex(to);
                    // These payment dates differ from the chosen months on purpose of the check:
                    // the second statement must offer 1 March to 31 May, the range of the months,
                    // and not the 1 to 31 May typed here.
                    d->dateFrom->setDate(QDate(2011, 5, 1));
                    d->dateTo->setDate(QDate(2011, 5, 31));
                    // Accepts the dialog by its key; the range is remembered only from an accepted
                    // dialog, as the second offer shows.
                    QTest::keyClick(d, Qt::Key_F12);
                });
                // The menu is prepared before the action is looked up in it. trigger() then
                // returns after the statement's dialog has been closed.
                editor->prepareReportsMenu();
                editor->reportsMenu()->findChild<QAction *>(QStringLiteral("N3"))->trigger();
                // Without this, closing could ask a question that no handler here answers, and the
                // test would wait in it.
                editor->CloseWithoutAsking = true;
                editor->close();
            });
            windows::showModal(editor);
        };
        // Periods 0 to 2 are March to May 2011. The second call picks June to August, which does
        // not matter for the checks: its offer is recorded before it is answered.
        statement(0, 2);
        statement(3, 5);
        QCOMPARE(offered.size(), 2);
        // Nothing has been stated before, so the first dialog comes with empty dates rather than
        // with some default range.
        QVERIFY(!offered.at(0).first.isValid() && !offered.at(0).second.isValid());
        QCOMPARE(offered.at(1), qMakePair(QDate(2011, 3, 1), QDate(2011, 5, 31)));
    }

    void menuListsTheCommandsInOrder()
    {
        // The menu is filled by this call, so it has to come before the captions are read.
        m_editor->prepareReportsMenu();
        QMenu *menu = m_editor->reportsMenu();
        QVERIFY(menu);
        QStringList captions;
        for (QAction *a : menu->actions())
            captions << a->text();
        // Adding or moving a command changes these numbers. Positions count from 0, so "ЕПД" at 9
        // is the tenth entry.
        QCOMPARE(captions.size(), 16);
        QCOMPARE(captions.first(), QStringLiteral("Копия финансово-лицевого счета"));
        QCOMPARE(captions.last(), QStringLiteral("Уведомление"));
        QCOMPARE(captions.indexOf(QStringLiteral("ЕПД")), 9);
        // Every item of this part is offered now.
        for (const char *name : {"NEPD", "NSubsidNach"}) {
            QAction *a = menu->findChild<QAction *>(QLatin1String(name));
            QVERIFY2(a && a->isEnabled(), name);
        }
    }

    // "ЕПД" of the popup brings "К оплате - оплачено" to the front, then asks
    // the options; closing them prints nothing.
    void epdItemShowsTheAmountsDuePage()
    {
        // Month 4 is May, counted from 0. The amounts-due page needs a period to stand on.
        run("insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (1, 'Май 2011', 4, 2011)",
            {}, &app().IBDatabaseNach);
        m_editor->prepareReportsMenu();
        msg::Script script;
        QAction *epdItem = m_editor->reportsMenu()->findChild<QAction *>(QStringLiteral("NEPD"));
        QVERIFY(epdItem);
        bool asked = false;
        onNextModal([&asked](QWidget *w) {
            auto *d = qobject_cast<reports::epd::EpdOptionsDialog *>(w);
            // If another window comes up first, the failure names its class and title; otherwise
            // one would only learn that the cast failed.
            QVERIFY2(d, qPrintable(QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->windowTitle()));
            asked = true;
            d->closeButton->click();
        });
        epdItem->trigger();
        QVERIFY(asked);
        // The page is looked up after the command, so it proves that the command created it and
        // that it outlives the closed options dialog.
        auto *page = m_editor->findChild<accounts::AmountsDuePage *>();
        QVERIFY(page);
        QVERIFY(page->billsButton->isEnabled());
        QCOMPARE(page->sliceChoice->currentIndex(), 0);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<report::PreviewWindow *>(w));
    }

    // "Платежки": an account not yet saved has no slices, so the button stays
    // closed and a click prints nothing; for the saved account a click asks
    // the options and opens the preview of its documents.
    void billsButtonPrintsOnlyASavedAccount()
    {
        run("insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (1, 'Май 2011', 4, 2011)",
            {}, &app().IBDatabaseNach);
        // One charge of 1234.56 in the account's own slice; its service name and its sum are what
        // the preview is searched for at the end.
        run("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_NAME, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
            "KOPLATE_LS_NOMLS, KOPLATE_USLUG_ID, KOPLATE_USLUG_NPP, KOPLATE_USLUG_NAME_EPD, KOPLATE_NACHFULL, "
            "KOPLATE_SUMM_USLUG, KOPLATE_SALDO_IN, KOPLATE_SUM_SALDO_OUT, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, "
            "KOPLATE_STAVKIPER_ID, KOPLATE_DOBR, KOPLATE_SUBSID, KOPLATE_TARIF, KOPLATE_N_NASKOLKONACH) "
            "values (?, 'Май 2011', 4, 2011, '1001', 1, 1, 'Отопление', 1234.56, 1234.56, 0, 1234.56, 0, 0, 0, 0, 1, 1, 1)",
            {m_ls}, &app().IBDatabaseNach);
        // Looks at the top-level windows anew on each call, so the same check serves before and
        // after printing.
        auto previews = [] {
            QList<report::PreviewWindow *> out;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<report::PreviewWindow *>(w))
                    out << p;
            return out;
        };
        msg::Script script;
        {
            // An editor without EditNpp stands for an account that has not been saved. The inner
            // block destroys it before the saved account is tried.
            accounts::AccountEditor unsaved;
            accounts::AmountsDuePage *page = unsaved.showAmountsDuePage();
            QVERIFY(!page->billsButton->isEnabled());
            // Called directly, past the disabled button, so the method itself must refuse. No
            // handler is set here: a dialog would be a failure.
            page->printBills(); // nothing to ask, nothing to print
            QVERIFY(previews().isEmpty());
            // Nor do "ЕПД" and the subsidy statement: the popup stays shut.
            unsaved.findChild<QPushButton *>(QStringLiteral("ReportsButton"))->click();
            QVERIFY(!unsaved.reportsMenu()->isVisible());
        }

        accounts::AmountsDuePage *page = m_editor->showAmountsDuePage();
        QVERIFY(page->billsButton->isEnabled());
        bool asked = false;
        onNextModal([&asked](QWidget *w) {
            auto *d = qobject_cast<reports::epd::EpdOptionsDialog *>(w);
            QVERIFY(d);
            asked = true;
            d->okButton->click();
        });
        page->billsButton->click();
        QVERIFY(asked);
        const QList<report::PreviewWindow *> shown = previews();
        // Exactly one window: the documents of the account share a single preview.
        QCOMPARE(shown.size(), 1);
        const QString printed = shown.first()->report().texts().join(QLatin1Char('\n'));
        QVERIFY2(printed.contains(QStringLiteral("Отопление")) && printed.contains(QStringLiteral("1234,56")),
                 qPrintable(printed));
        // The file name shows that the template for one account was used, which the printed text
        // alone would not tell.
        QCOMPARE(app().ReportFileName, QStringLiteral("epd_onels.rpt"));
    }

    void noDebtCertificateForThreeResidents()
    {
        msg::Script script;
        // The list's answer is prepared first, since the command does not return until its dialog
        // is closed.
        onList({m_payer, m_wife, m_son});
        report::PreviewWindow *w = printResidentCertificate(*m_editor, ResidentCertificateCommand::NoDebt);
        QVERIFY(w);
        QCOMPARE(m_editor->AccountReportKind, QStringLiteral("SprJil"));
        QCOMPARE(var("on1"), QStringLiteral("они проживают"));
        QCOMPARE(var("on2"), QStringLiteral("оплачивают"));
        const QString komu = var("komu");
        // Three names need two separators; a third ", " would mean that something besides the
        // names was added.
        QCOMPARE(komu.count(QStringLiteral(", ")), 2);
        QVERIFY2(!komu.contains(QString::number(m_payer)) && !komu.contains(QStringLiteral("плательщик")), qPrintable(komu));
        // Checks the printed page as well as the variable: a template that did not take "komu"
        // would pass the checks above.
        QVERIFY(w->report().texts().join(' ').contains(komu));

        // The payment certificate: each name with its kinship.
        onList({m_wife});
        // The same list window is used again, with other residents and another certificate; the
        // texts must be those of the new certificate.
        QVERIFY(printResidentCertificate(*m_editor, ResidentCertificateCommand::Payment));
        QCOMPARE(var("komu"), DeclineFio(QStringLiteral("Смирнова Ольга Павловна"), 3) + QStringLiteral(" - жена"));
        QCOMPARE(var("on1"), QStringLiteral("она проживает"));
    }

    // The certificate of no debt for an account that owes: the clerk is
    // told the debt, counted as the claims count it (the opening balance of
    // the page's period outside the shares), and asked; "Нет" prints
    // nothing. An account that owes nothing is not asked.
    void noDebtCertificateAsksAboutADebt_data()
    {
        QTest::addColumn<QStringList>("saldo"); // own rows of the period
        QTest::addColumn<int>("answer");         // to the question; 0: none asked
        QTest::addColumn<bool>("printed");
        // Two rows, so that the debt must be summed: 186000.00 + 195.06 = 186195.06.
        const QStringList owes{"186000.00", "195.06"};
        QTest::newRow("owes, not printed") << owes << int(msg::Button::No) << false;
        QTest::newRow("owes, printed all the same") << owes << int(msg::Button::Yes) << true;
        // The lower limit: the question comes for any balance above zero, with no allowance for
        // small sums.
        QTest::newRow("a kopeck is a debt") << QStringList{"0.01"} << int(msg::Button::No) << false;
        QTest::newRow("paid ahead") << QStringList{"-186.45"} << 0 << true;
        // Rows that cancel out: 186.45 - 186.45 = 0, so nothing is asked although one row taken
        // alone is a debt.
        QTest::newRow("even") << QStringList{"186.45", "-186.45"} << 0 << true;
    }
    void noDebtCertificateAsksAboutADebt()
    {
        QFETCH(QStringList, saldo);
        QFETCH(int, answer);
        QFETCH(bool, printed);
        run("insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (1, 'Май 2011', 4, 2011)",
            {}, &app().IBDatabaseNach);
        const auto row = [this](int doli, const QString &in) {
            run("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, KOPLATE_DOLI_ID, "
                "KOPLATE_SALDO_IN) values (?, 4, 2011, ?, ?)",
                {m_ls, doli, in}, &app().IBDatabaseNach);
        };
        for (const QString &in : saldo)
            row(-1, in);
        // Counted in by mistake, it would turn the even balance into a debt of 1000.00 and the
        // prepayment of 186.45 into a debt of 813.55, and both cases would ask.
        row(7, QStringLiteral("1000.00")); // a share's rows are not the account's own
        msg::Script script;
        script.answer(msg::Button::Yes); // the editor's page guard: the card is kept
        // Answers are taken in the order given, so the page guard's comes before this one. With 0
        // nothing is added, as no question is expected.
        if (answer)
            script.answer(msg::Button(answer));
        // The list of residents comes after the question, so after "Нет" it is not shown and a
        // handler set for it would be left waiting for some other window.
        if (printed)
            onList({m_payer});
        report::PreviewWindow *w = printResidentCertificate(*m_editor, ResidentCertificateCommand::NoDebt);
        QCOMPARE(w != nullptr, printed);
        QList<msg::Shown> questions;
        // The script also records the guard's message, so the questions about the debt are picked
        // out by the stem of the word.
        for (const msg::Shown &m : script.shown())
            if (m.text.contains(QStringLiteral("задолженност")))
                questions << m;
        QCOMPARE(questions.size(), answer ? 1 : 0);
        if (answer) {
            const msg::Shown &asked = questions.first();
            // Summed from the rows of the case itself, without the share, so the expected text
            // follows the data.
            const Decimal debt = [&] {
                Decimal d;
                for (const QString &in : saldo)
                    d += *Decimal::parse(in);
                return d;
            }();
            QCOMPARE(asked.text, debtBeforeNoDebtCertificateText(QStringLiteral("1001"), debt));
            QVERIFY2(asked.text.contains(debt.toStringComma(2)), qPrintable(asked.text));
            QCOMPARE(asked.buttons, int(msg::Button::Yes) | int(msg::Button::No));
        }
        if (printed)
            QVERIFY(w->report().texts().join(' ').contains(var("komu")));
        // The wording once in full, apart from the command: two decimals with a comma and no
        // separators between thousands.
        QCOMPARE(debtBeforeNoDebtCertificateText(QStringLiteral("1001"), *Decimal::parse(QStringLiteral("186195.06"))),
                 QStringLiteral("У лицевого счета 1001 есть задолженность 186195,06: справка об отсутствии "
                                "задолженности ее не подтверждает. Все равно печатать справку?"));
    }

    // The subsidy act is dated the first of the current month and states
    // the debt on that day: February's closing balance (its opening balance
    // less the 150 000,00 paid in February), which is March's opening,
    // service by service, never February's opening balance. A long service
    // name prints whole.
    void subsidyActStatesTheDebtOnItsDate()
    {
        msg::Script script;
        // Month 2 counted from 0 is March 2024, so the act is dated 1 March and the month before
        // it is February.
        run("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 2, GLOBAL_SETTINGS_YEAR = 2024");
        const QString upkeep = QStringLiteral("Содержание и текущий ремонт общего имущества многоквартирного дома "
                                              "с вывозом твердых коммунальных отходов и уборкой придомовой территории");
        // Adds one service line of a month; the month counts from 0, so 1 is February and 2 is
        // March. `in` is the opening and `out` the closing balance.
        const auto row = [this](int month, int doli, int gcjs, const QString &name, const char *in, const char *out) {
            run("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, KOPLATE_DOLI_ID, "
                "KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_USLUGS_ID_GCJS, KOPLATE_USLUGS_NAME, KOPLATE_SALDO_IN, "
                "KOPLATE_SUM_SALDO_OUT) values (?, ?, 2024, ?, 0, 0, ?, ?, ?, ?)",
                {m_ls, month, doli, gcjs, name, QString::fromLatin1(in), QString::fromLatin1(out)}, &app().IBDatabaseNach);
        };
        // The right sum is 110000.00 + 60798.47 = 170798.47. The wrong ones differ from it:
        // February's opening is 305089.43, March's closing 180000.00, and February's closing with
        // the share 180798.46.
        row(1, 0, 1, upkeep, "200000.00", "110000.00");
        row(1, 0, 2, QStringLiteral("Отопление"), "105089.43", "60798.47");
        row(1, 5, 2, QStringLiteral("Отопление"), "9999.99", "9999.99"); // a share: not the account's own
        // The opening balances repeat February's closing ones, so the act can be compared with the
        // ledger of March.
        row(2, 0, 1, upkeep, "110000.00", "115000.00");
        row(2, 0, 2, QStringLiteral("Отопление"), "60798.47", "65000.00");
        onList({m_payer});
        report::PreviewWindow *w = printSubsidyAct(*m_editor);
        QVERIFY(w);
        QCOMPARE(var("s10"), QStringLiteral("01.Март 2024"));
        // The ledger on 1 March: March's opening balance of the own rows.
        fb::Query q(&app().IBDatabaseNach);
        // The same sum taken straight from the table, independent of the act's own query; DOLI_ID
        // below 1 keeps the shares out.
        q.setSql(QStringLiteral("select sum(KOPLATE_SALDO_IN) from T_KOPLATE where KOPLATE_NOMLS_ID = ? and "
                                "KOPLATE_SETTINGS_MONTH = 2 and KOPLATE_SETTINGS_YEAR = 2024 and KOPLATE_DOLI_ID < 1"));
        q.setParam(0, m_ls);
        q.open();
        const Decimal onTheDate = q.value(0, 0).toDecimal(2);
        // Ends the read transaction once the value has been copied out.
        q.transaction()->commit();
        QCOMPARE(onTheDate, *Decimal::parse(QStringLiteral("170798.47")));
        QCOMPARE(var("s12"), onTheDate.toStringComma(2));
        QCOMPARE(var("s13"), MoneyText(onTheDate.toStringComma(2)));
        const report::PreparedReport &r = w->report();
        const QString all = r.texts().join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QStringLiteral("По состоянию на 01.Март 2024")), qPrintable(all));
        // February's opening total must appear nowhere on the page, not merely be absent from the
        // total.
        QVERIFY2(!all.contains(QStringLiteral("305089,43")), qPrintable(all));
        // The lines by service add up to the total stated.
        QHash<QString, QString> lines;
        // Collects the service lines from every page, so a table that runs on to a second page is
        // still read whole. The objects of a band are found by name, not by place.
        for (const report::PreparedPage &p : r.pages)
            for (const report::PreparedBand &b : p.bands)
                if (b.name == QLatin1String("MasterData6")) {
                    QHash<QString, QString> cells;
                    for (const report::PreparedObject &o : b.objects)
                        cells.insert(o.name, o.text);
                    lines.insert(cells.value(QStringLiteral("Service")), cells.value(QStringLiteral("Sum")));
                }
        // Two services and the line of the total.
        QCOMPARE(lines.size(), 3);
        // The whole long name is the key here, so a line whose text was cut short would not be
        // found.
        QCOMPARE(lines.value(upkeep), QStringLiteral("110000,00"));
        QCOMPARE(lines.value(QStringLiteral("Отопление")), QStringLiteral("60798,47"));
        QCOMPARE(lines.value(QStringLiteral("Итого задолженность")), QStringLiteral("170798,47"));
        // Checks the prepared pages for layout faults, which the long service name is likely to
        // cause; the faults found are printed when the test fails.
        QStringList faults;
        for (const report::LayoutFault &f : report::checkPrepared(r))
            faults << f.toString();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // The municipal committee's certificate lists current residents only;
    // without one it says so and shows nothing.
    void municipalCertificateWithoutCurrentResidents()
    {
        msg::Script script;
        run("update T_GILEC set GILEC_ARHIVE = 1 where GILEC_NPP = ?", {m_son});
        onNextModal([this](QWidget *w) {
            auto *dlg = qobject_cast<CheckListDialog *>(w);
            QVERIFY(dlg);
            // The archived son is missing and the rest keep their order, so row 0 below is the
            // payer.
            QCOMPARE(dlg->ItemKeys, (QVector<int>{m_payer, m_wife}));
            dlg->setChecked(0, true);
            dlg->okButton->click();
        });
        QVERIFY(printResidentCertificate(*m_editor, ResidentCertificateCommand::Municipal));
        // The birth date follows the name; this form of the line is not used by the other
        // certificates.
        QVERIFY(var("komu").contains(QStringLiteral(", д.р. 02.01.1970,  ")));
        QCOMPARE(var("on2"), QStringLiteral("он не имеет"));

        // Now nobody is current. No handler is set for the list, because the command must stop
        // before showing it.
        run("update T_GILEC set GILEC_ARHIVE = 1 where GILEC_NOMLS_ID = ?", {m_ls});
        QVERIFY(!printResidentCertificate(*m_editor, ResidentCertificateCommand::Municipal));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Нет жильцов в л.с")});
        QCOMPARE(script.shown().last().caption, QStringLiteral("Ошибка"));
        QCOMPARE(var("komu"), QString()); // emptied before, never an earlier certificate's
    }

    void balanceValueOfAFlatWithALoggia()
    {
        msg::Script script;
        // Ticked in the reverse of list order, to show that the date does not depend on the order
        // of ticking.
        onList({m_son, m_wife});
        QVERIFY(printBalanceValue(*m_editor));
        // The successful way is silent: no message is shown at all.
        QCOMPARE(script.shown().size(), 0);
        // The same three rooms are written in two ways: "3(трех)" here and "3 комнат" inside the
        // wording of the flat.
        QCOMPARE(var("LS_KOMLS"), QStringLiteral("3(трех)"));
        QCOMPARE(var("komnat"), QStringLiteral("3 комнат, тип - изолированная, изолированная, смежная, кухни, лоджии, "
                                               "раздельного санузела"));
        // The last ticked in list order (the son stands after the wife).
        QCOMPARE(var("GILEC_TSJB_DATE"), QStringLiteral("c 03.03.2003"));
        QCOMPARE(var("on1"), QStringLiteral("они являются членами"));
        QCOMPARE(var("LS_BALANSST"), QStringLiteral("1234,50 руб."));
        // LS_BALANSSTIS was not filled in init(), and an empty value prints as nothing.
        QCOMPARE(var("LS_BALANSSTIS"), QString());
        QCOMPARE(var("ADRES_ETAG"), QStringLiteral("9"));
        QCOMPARE(m_editor->AccountReportKind, QStringLiteral("sprbalans"));

        // Without the organisation: told, nothing shown.
        run("delete from T_ASSIST");
        onList({m_son});
        QVERIFY(!printBalanceValue(*m_editor));
        QCOMPARE(script.texts().last(), QStringLiteral("Нет информации об организации"));
        QCOMPARE(script.shown().last().caption, QStringLiteral("Ошибка"));
    }

    void extractsPrintTheOpenAccountsRooms()
    {
        msg::Script script;
        // The other account goes first, so anything kept from its copy would turn up in the
        // extract made afterwards by the same editor.
        m_editor->EditNpp = m_other;
        const int other = int(scalar("select GILEC_NPP from T_GILEC where GILEC_NOMLS_ID = ?", {m_other}));
        // The copy shows the list twice: first to choose whom it is for, then whom it lists. The
        // second handler is armed from within the first showing.
        onList({other}, [other] {
            new SecondShowing([other](CheckListDialog *dlg) {
                // The tick of the first showing is still there when the list comes up again; the
                // step adds none.
                QVERIFY(dlg->isChecked(dlg->ItemKeys.indexOf(other)));
                QCOMPARE(dlg->windowTitle(), QStringLiteral("ЖИЛЬЦЫ В СПРАВКУ"));
            });
        });
        report::PreviewWindow *copy = printAccountCopy(*m_editor);
        QVERIFY(copy);
        // The title was changed for the second showing only. The window is shared, so it has to be
        // put back for the next command.
        QCOMPARE(AOtchetSpisokChek()->windowTitle(), QStringLiteral("Список"));
        QVERIFY(copy->report().textsOfBand(QStringLiteral("MasterData3")).join(' ').contains(QStringLiteral("77,7")));
        QCOMPARE(var("sobstvennik"), DeclineFio(QStringLiteral("Козлов Иван Ильич"), 3));

        // The same editor turned to the first account, with the other account's preview still
        // open.
        m_editor->EditNpp = m_ls;
        onList({m_wife, m_son});
        report::PreviewWindow *extract = printRegisterExtract(*m_editor, false);
        QVERIFY(extract);
        const QStringList rooms = extract->report().textsOfBand(QStringLiteral("MasterData3"));
        QVERIFY2(rooms.join(' ').contains(QStringLiteral("изолированная")), qPrintable(rooms.join('|')));
        // The other account's area must not appear: the rooms are those of the account open now.
        QVERIFY(!rooms.join(' ').contains(QStringLiteral("77,7")));
        const QString residents = extract->report().textsOfBand(QStringLiteral("MasterData2")).join(' ');
        QVERIFY(residents.contains(QStringLiteral("Ольга")) && residents.contains(QStringLiteral("Павел")));
        // The space matters: the son's patronymic begins with the same letters as the payer's
        // name, and without it the check would fail on a correct extract.
        QVERIFY(!residents.contains(QStringLiteral("Олег ")));
    }

    // Months March 2011 to February 2012: the range ends on the 29th; the
    // next statement offers it as the payment dates; a first month after the
    // last is refused and the dialog stays open.
    void reconciliationRangeAndShare()
    {
        msg::Script script;
        for (int i = 0; i < 12; ++i) {
            const QDate d = QDate(2011, 3, 1).addMonths(i);
            run("insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (?, ?, ?, ?)",
                {i + 1, QStringLiteral("%1 %2").arg(MonthNameNominative(d.month())).arg(d.year()), d.month() - 1, d.year()},
                &app().IBDatabaseNach);
        }
        onNextModal([](QWidget *w) {
            auto *d = qobject_cast<selections::ReconciliationDialog *>(w);
            QVERIFY(d);
            QVERIFY(!d->dateFrom->date().isValid() && !d->dateTo->date().isValid());
            // The first and the last of the twelve periods, March 2011 and February 2012.
            d->fromCombo->setCurrentIndex(0);
            d->toCombo->setCurrentIndex(d->toCombo->count() - 1);
            // Payment dates one month later than the chosen periods, so that the two ranges cannot
            // be mistaken for each other in the checks below.
            d->dateFrom->setDate(QDate(2011, 4, 1));
            d->dateTo->setDate(QDate(2012, 3, 31));
            d->shareName->setCurrentIndex(1);
            d->okButton->click();
        });
        QVERIFY(printReconciliation(*m_editor, false));
        // The months give the statement's range and the dates typed give the payment range; the
        // editor keeps them apart. The end follows the leap year, 29 February 2012.
        QCOMPARE(m_editor->ReconcileDateFrom, QDate(2011, 3, 1));
        QCOMPARE(m_editor->ReconcileDateTo, QDate(2012, 2, 29));
        QCOMPARE(m_editor->PaymentDateFrom, QDate(2011, 4, 1));
        QCOMPARE(m_editor->ReconcileShareNpp, 1);
        QCOMPARE(var("dola"), QStringLiteral("расчет только л.с. без долей"));
        QCOMPARE(m_editor->AccountReportKind, QStringLiteral("aktsverki"));

        onNextModal([&script](QWidget *w) {
            auto *d = qobject_cast<selections::ReconciliationDialog *>(w);
            QVERIFY(d);
            // The statement's range is offered, not the payment dates typed last time, 1 April
            // 2011 to 31 March 2012.
            QCOMPARE(d->dateFrom->date(), QDate(2011, 3, 1));
            QCOMPARE(d->dateTo->date(), QDate(2012, 2, 29));
            // The last period as the first and the first as the last: February 2012 to March 2011.
            d->fromCombo->setCurrentIndex(d->fromCombo->count() - 1);
            d->toCombo->setCurrentIndex(0);
            d->okButton->click();
            // A refused choice must leave the dialog open for correction, so the visibility is
            // checked right after the click and before reject() closes it.
            QVERIFY(d->isVisible());
            QCOMPARE(script.texts().last(), QStringLiteral("Начальный период не может быть позже конечного."));
            d->reject();
        });
        QVERIFY(!printReconciliation(*m_editor, false));
        // A cancelled dialog leaves the range of the last accepted statement in place.
        QCOMPARE(m_editor->ReconcileDateTo, QDate(2012, 2, 29));
    }

    // The housing document: the applicants with the phone, the residents of
    // the second showing as keys.
    void housingDocumentTwoShowings()
    {
        msg::Script script;
        // The phone is put into the open card and not saved, so the document must take it from the
        // editor's values rather than from the database.
        accounts::Card card = m_editor->cardValues();
        card.insert(QStringLiteral("LS_TELEFON"), QStringLiteral("555-12-12"));
        m_editor->setCardValues(card);
        onList({m_payer}, [this] {
            // The payer is still ticked from the first showing. Adding the son gives both keys, in
            // list order, for EjdResidents.
            new SecondShowing([this](CheckListDialog *dlg) { dlg->setChecked(dlg->ItemKeys.indexOf(m_son), true); });
        });
        QVERIFY(printHousingDocument(*m_editor));
        QCOMPARE(var("p5"), QStringLiteral("Смирнов Олег Иванович, тел. 555-12-12"));
        QCOMPARE(m_editor->EjdResidents, (QList<int>{m_payer, m_son}));
        QCOMPARE(AOtchetSpisokChek()->windowTitle(), QStringLiteral("Список"));
    }

    void subsidyAnswerSumsTheApplicantsShare()
    {
        msg::Script script;
        // Month 4 counted from 0 is May 2011, the same month as the rows below.
        run("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 4, GLOBAL_SETTINGS_YEAR = 2011");
        // A share that belongs to the wife; the son has none, which the second half of the test
        // uses.
        const int share = int(scalar("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID) values (?, ?) returning DOLI_NPP",
                                     {m_ls, m_wife}));
        // A null share is written as a database null, not as 0: this is a row outside all shares.
        auto due = [&](const QVariant &doli, const char *sum) {
            run("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, KOPLATE_DOLI_ID, "
                "KOPLATE_SUMM_USLUG) values (?, 4, 2011, ?, ?)",
                {m_ls, doli.isNull() ? fb::Value() : fb::Value(doli.toInt()), QString::fromLatin1(sum)},
                &app().IBDatabaseNach);
        };
        // The wife's share comes to 100.25 + 200.50 = 300.75; the 999.99 outside the shares must
        // stay out of it.
        due(share, "100.25");
        due(share, "200.50");
        due(QVariant(), "999.99");
        // The first of the ticked residents is the applicant, here the wife; the son's tick
        // changes neither the share nor the name.
        onList({m_wife, m_son});
        QVERIFY(printSubsidyAnswer(*m_editor));
        QCOMPARE(m_editor->ApplicantShareNpp, share);
        QCOMPARE(var("s6"), MoneyText(QStringLiteral("300,75")));
        QCOMPARE(var("s3"), DeclineFio(QStringLiteral("Смирнова Ольга Павловна"), 3));

        // An applicant without a share: the part outside the shares.
        onList({m_son});
        QVERIFY(printSubsidyAnswer(*m_editor));
        // -1 marks an applicant without a share, and the sum then comes from the row whose share
        // is null.
        QCOMPARE(m_editor->ApplicantShareNpp, -1);
        QCOMPARE(var("s6"), MoneyText(QStringLiteral("999,99")));
    }

    void claimIsWrittenNumberedAndOpened()
    {
        msg::Script script;
        // Records the documents handed over for opening, so the test can check them.
        office::Recorder recorder;
        // Holds the day still while it is in scope; the date is part of the file names checked
        // below.
        passport::TodayOverride day(QDate(2011, 6, 15));
        // The month counts from 1, so 5 is May. The -1 is the slice outside the shares, and the
        // last argument picks the document: 0 the claim, 1 the notice.
        const QString first = makeDebtorNotice(m_ls, 5, 2011, *Decimal::parse(QStringLiteral("987.06")), -1, 0);
        // The name is made of the template's name, the day and a number that starts from 0.
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("pretenzia_15.06.2011_0.rtf"));
        // The template lies beside the program only; the copy goes to the data folder's ReportSave.
        QVERIFY(!QFileInfo::exists(QDir(app().DbFolder).filePath(QStringLiteral("Report/pretenzia.rtf"))));
        QCOMPARE(QFileInfo(first).absolutePath(), QDir(app().DbFolder).filePath(QStringLiteral("ReportSave")));
        QVERIFY(!QDir(QDir(app().ProgramFolder).filePath(QStringLiteral("ReportSave"))).exists());
        QCOMPARE(recorder.opened(), QStringList{first});
        QCOMPARE(script.texts(), QStringList{QString::fromUtf8(passport::kFinishedText)});
        rtf::Document doc(readAll(first));
        const QString plain = doc.plainText();
        // The date, the sum and the flat are read back from the finished document. The sum is
        // split as roublesAndKopecks does it: 987 and "06", with its leading zero.
        QVERIFY2(plain.contains(QStringLiteral("на 1-ое мая 2011 г.")), qPrintable(plain));
        QVERIFY(plain.contains(QStringLiteral("в сумме 987 руб. 06 коп.")));
        QVERIFY(plain.contains(QStringLiteral("квартиры № 12а")));
        QCOMPARE(plain.count(QStringLiteral("ООО Домоуправление")), 5);
        // The claim has no phone to fill: no mark is left standing.
        QVERIFY2(doc.marksLeft().isEmpty(), qPrintable(doc.marksLeft().join(QLatin1Char(' '))));
        QVERIFY2(!plain.contains(QStringLiteral("[s")), qPrintable(plain));
        // Surnames with initials, in list order, for all the residents of the account.
        QVERIFY(plain.contains(QStringLiteral("Смирнов О. И., Смирнова О. П., Смирнов П. О.")));

        // The file numbered 0 of this day exists, so the next is 1 and the first is not
        // overwritten. The debt is zero here and a file is still made: the refusal belongs to
        // printDebtorNotice.
        const QString second = makeDebtorNotice(m_ls, 5, 2011, Decimal(), -1, 0);
        QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("pretenzia_15.06.2011_1.rtf"));
        // Notices are numbered on their own and fill the phone.
        const QString notice = makeDebtorNotice(m_ls, 5, 2011, Decimal(), -1, 1);
        QCOMPARE(QFileInfo(notice).fileName(), QStringLiteral("Uvedomlenie_15.06.2011_0.rtf"));
        QVERIFY(rtf::Document(readAll(notice)).marksLeft().isEmpty());
    }

    // From the editor: the opening balance of the period and slice of the
    // page "К оплате - оплачено", without the shares' rows.
    void claimOfTheChosenPeriodAndSlice()
    {
        msg::Script script;
        office::Recorder recorder;
        passport::TodayOverride day(QDate(2011, 6, 15));
        run("insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (1, 'Май 2011', 4, 2011)",
            {}, &app().IBDatabaseNach);
        // The account's own rows give 500.00 + 487.06 = 987.06. With the share's row it would be
        // 1987.06.
        for (const auto &[doli, saldo] : QList<QPair<int, const char *>>{{-1, "500.00"}, {-1, "487.06"}, {7, "1000.00"}})
            run("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, KOPLATE_DOLI_ID, "
                "KOPLATE_SALDO_IN) values (?, 4, 2011, ?, ?)",
                {m_ls, doli, QString::fromLatin1(saldo)}, &app().IBDatabaseNach);
        const QString copy = printDebtorNotice(*m_editor, 0);
        QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("pretenzia_15.06.2011_0.rtf"));
        const QString plain = rtf::Document(readAll(copy)).plainText();
        QVERIFY2(plain.contains(QStringLiteral("в сумме 987 руб. 06 коп.")), qPrintable(plain));
        // The period stores 4 and the text says May: on the way the month passes from counting
        // from 0 to counting from 1.
        QVERIFY(plain.contains(QStringLiteral("1-ое мая 2011 г.")));
        QCOMPARE(recorder.opened(), QStringList{copy});
    }

    // The office's phone in both documents; without one, the sentence that
    // would give it is left out rather than printed broken.
    void theDebtorsPhoneSentence_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("reads");    // what the text holds
        QTest::addColumn<QString>("readsNot"); // what it must not hold
        QTest::newRow("claim with a phone") << 0 << "123-45-67" << "Справки по телефону 123-45-67." << "[s10]";
        QTest::newRow("claim without a phone") << 0 << "" << "в течение десяти дней." << "Справки по телефону";
        QTest::newRow("notice with a phone") << 1 << "123-45-67" << "Справки по телефону 123-45-67." << "[s10]";
        // Looks for the sentences on both sides of the one left out, so the text must close up
        // with a single space.
        QTest::newRow("notice without a phone")
            << 1 << "" << "Просим погасить задолженность. ООО Домоуправление напоминает" << "Справки по телефону";
    }
    void theDebtorsPhoneSentence()
    {
        QFETCH(int, kind);
        QFETCH(QString, phone);
        QFETCH(QString, reads);
        QFETCH(QString, readsNot);
        // An empty phone is stored as null, so the case is that of a field never filled in.
        run("update T_ASSIST set ASSIST_RS_TELEFON = ?", {phone.isEmpty() ? fb::Value() : fb::Value(phone)});
        msg::Script script;
        office::Recorder recorder;
        passport::TodayOverride day(QDate(2011, 6, 15));
        const QString copy = makeDebtorNotice(m_ls, 5, 2011, *Decimal::parse(QStringLiteral("987.06")), -1, kind);
        QVERIFY(!copy.isEmpty());
        rtf::Document doc(readAll(copy));
        const QString plain = doc.plainText();
        QVERIFY2(plain.contains(reads), qPrintable(plain));
        QVERIFY2(!plain.contains(readsNot), qPrintable(plain));
        // A mark merely emptied would leave a space before the full stop; this shows that the
        // whole sentence went.
        QVERIFY2(!plain.contains(QStringLiteral(" .")), qPrintable(plain));
        QVERIFY(doc.marksLeft().isEmpty());
    }

    // An account that owes nothing (paid ahead, or even) gets no claim and
    // no notice: the user is told, and no file is made.
    void noDebtorDocumentForAnAccountThatOwesNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("saldo");
        QTest::addColumn<QString>("told");
        QTest::newRow("claim, paid ahead")
            << 0 << "-186.45" << "У лицевого счета 1001 нет задолженности (сальдо -186,45): претензия не составляется.";
        QTest::newRow("notice, even")
            << 1 << "0" << "У лицевого счета 1001 нет задолженности (сальдо 0,00): уведомление не составляется.";
    }
    void noDebtorDocumentForAnAccountThatOwesNothing()
    {
        QFETCH(int, kind);
        QFETCH(QString, saldo);
        QFETCH(QString, told);
        msg::Script script;
        office::Recorder recorder;
        passport::TodayOverride day(QDate(2011, 6, 15));
        run("insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (1, 'Май 2011', 4, 2011)",
            {}, &app().IBDatabaseNach);
        run("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, KOPLATE_DOLI_ID, "
            "KOPLATE_SALDO_IN) values (?, 4, 2011, -1, ?)",
            {m_ls, saldo}, &app().IBDatabaseNach);
        // An empty string instead of a path tells the caller that nothing was made.
        QCOMPARE(printDebtorNotice(*m_editor, kind), QString());
        // Only the end is compared: the editor may have shown messages of its own before this one.
        QVERIFY2(script.texts().endsWith(told), qPrintable(script.texts().join(QLatin1Char('|'))));
        QVERIFY(recorder.opened().isEmpty());
        // Holds whether the folder is empty or was not created at all, since the listing of a
        // folder that does not exist is empty too.
        QVERIFY(QDir(QDir(app().DbFolder).filePath(QStringLiteral("ReportSave")))
                    .entryList(QDir::Files | QDir::NoDotAndDotDot)
                    .isEmpty());
    }

    // Areas print as areas are written, to two decimals, whatever scale the
    // column keeps ("54,30 кв.м", never "54,3000 кв.м").
    void areasPrintWithTwoDecimals_data()
    {
        QTest::addColumn<int>("document");
        QTest::newRow("extract") << 0;
        QTest::newRow("second extract") << 1;
        QTest::newRow("copy of the account") << 2;
    }
    void areasPrintWithTwoDecimals()
    {
        QFETCH(int, document);
        msg::Script script;
        // One decimal place in the data, two on paper: 17.5 has to print as "17,50".
        run("update T_NUMLS_KOMNAT set NUMLS_KOMNAT_OP = 17.5 where NUMLS_KOMNAT_NOMLS_ID = ?", {m_ls});
        // The copy shows the list twice and the extracts once, so the answers are prepared to
        // match the document.
        if (document == 2) // to whom, then whom it lists
            onList({m_payer}, [this] {
                new SecondShowing([this](CheckListDialog *dlg) { dlg->setChecked(dlg->ItemKeys.indexOf(m_wife), true); });
            });
        else
            onList({m_wife, m_son});
        report::PreviewWindow *w = document == 2 ? printAccountCopy(*m_editor)
                                                 : printRegisterExtract(*m_editor, document == 1);
        QVERIFY(w);
        const QStringList texts = w->report().texts();
        const QString text = texts.join(QLatin1Char('|'));
        QVERIFY2(text.contains(QStringLiteral("Общая площадь 54,30 кв.м")), qPrintable(text));
        // A match of a whole printed cell, since this is a search in the list of texts and not
        // inside one string.
        QVERIFY2(texts.contains(QStringLiteral("17,50")), qPrintable(text));
        // The two areas with four decimals, 54,3000 and 17,5000, would be caught by these endings.
        QVERIFY2(!text.contains(QStringLiteral(",3000")) && !text.contains(QStringLiteral(",5000")), qPrintable(text));
    }

    // The subsidy charges certificate: the first ticked resident named with
    // the tenure, every ticked resident's live benefits, the month before's
    // subsidised charges, the chosen period's rows, with or without debt.
    void subsidyChargesCertificate()
    {
        msg::Script script;
        // Tenure 0 makes the wife "наниматель"; the others keep 1 and are "собственник".
        run("update T_GILEC set GILEC_PRVLAD = 0 where GILEC_NPP = ?", {m_wife});
        run("insert into S_LG (LG_NPP, LG_NAZVLG) values (1, 'Ветеран труда')");
        run("insert into S_LG (LG_NPP, LG_NAZVLG) values (2, 'Инвалид')");
        run("insert into S_LG (LG_NPP, LG_NAZVLG) values (3, 'Архивная')");
        run("insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID) values (1, ?, ?, 1)",
            {m_ls, m_wife});
        run("insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID) values (2, ?, ?, 2)",
            {m_ls, m_son});
        // An archived benefit of a ticked resident: it must not show up in "lgoti".
        run("insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_ARHIVE) "
            "values (3, ?, ?, 3, 1)", {m_ls, m_son});
        run("insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_SUBSID) values (1, 1, 'Отопление', 1)");
        run("insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_SUBSID) values (2, 2, 'Вода', 1)");
        run("insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_SUBSID) values (3, 3, 'Домофон', 0)");
        // The current period is March, so the month before, whose charges are counted, is
        // February.
        run("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_NAME = 'Март 2011'");
        run("insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (1, 'Февраль 2011', 1, 2011)",
            {}, &app().IBDatabaseNach);
        run("insert into T_PERIODS (PERIODS_NPP, PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (2, 'Март 2011', 2, 2011)",
            {}, &app().IBDatabaseNach);
        // Adds one service line; the month counts from 0. The charge goes into both
        // KOPLATE_NACHFULL and KOPLATE_SUMM_USLUG, and the benefit into KOPLATE_LGPOTERIFULL.
        auto line = [&](int month, int service, const char *charge, const char *benefit, int share) {
            run("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_NAME, KOPLATE_SETTINGS_MONTH, "
                "KOPLATE_SETTINGS_YEAR, KOPLATE_USLUG_ID, KOPLATE_USLUG_NPP, KOPLATE_USLUG_NAME_EPD, KOPLATE_NACHFULL, "
                "KOPLATE_LGPOTERIFULL, KOPLATE_SUMM_USLUG, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, "
                "KOPLATE_SUBSID) values (?, 'Март 2011', ?, 2011, ?, ?, ?, ?, ?, ?, ?, 0, 0, 1)",
                {m_ls, month, service, service, QStringLiteral("Услуга %1").arg(service), QString::fromLatin1(charge),
                 QString::fromLatin1(benefit), QString::fromLatin1(charge), share},
                &app().IBDatabaseNach);
        };
        // Each line counts its charge less the benefit: 1000.1234 - 100 = 900.1234.
        line(1, 1, "1000.1234", "100.0000", 0); // February: counts 900.1234
        // 50 - 80 is held at zero; taken as -30 it would bring the total down to 870.1234.
        line(1, 2, "50.00", "80.00", 0);        // benefit above the charge: nothing
        line(1, 3, "70.00", "0", 0);            // not subsidised: nothing
        line(1, 1, "400.00", "0", 5);           // another slice: nothing
        line(2, 1, "1234.56", "0", 0);          // the period printed
        onList({m_wife, m_son});
        script.answer(msg::Button::Yes); // the editor's page guard: the card is kept
        // The second answer is for the question about the zero debt: "Да" leads to the kind
        // EPDSUBSIDNODOLG.
        script.answer(msg::Button::Yes);
        report::PreviewWindow *w = printSubsidyCharges(*m_editor);
        QVERIFY(w);
        QCOMPARE(app().ReportKind, QStringLiteral("EPDSUBSIDNODOLG"));
        QCOMPARE(var("komu"), DeclineFio(QStringLiteral("Смирнова Ольга Павловна"), 3) + QStringLiteral(", наниматель "));
        // The benefits of both ticked residents, while "komu" names the first one alone.
        QCOMPARE(var("lgoti"), QStringLiteral("Ветеран труда, Инвалид"));
        QCOMPARE(var("directorfio"), QStringLiteral("Петров Петр Петрович"));
        QCOMPARE(var("org"), QStringLiteral("ООО Домоуправление"));
        // All four decimals are kept: the amount is not rounded to kopecks at this point.
        QCOMPARE(m_editor->PrevMonthSubsidyCharges, *Decimal::parse(QStringLiteral("900.1234")));
        // The statement takes the amount from the shared state of the epd module, so it must equal
        // the one the editor holds.
        QCOMPARE(reports::epd::state().PrevMonthSubsidyCharges, m_editor->PrevMonthSubsidyCharges);
        QCOMPARE(script.shown().last().text, QStringLiteral("Указать нулевую сумму задолженности?"));
        QCOMPARE(script.shown().last().caption, QStringLiteral("ВНИМАНИЕ"));
        QVERIFY(w->report().texts().join(QLatin1Char('\n')).contains(QStringLiteral("Услуга 1")));
        QCOMPARE(AOtchetSpisokChek()->windowTitle(), QStringLiteral("Список"));

        // No: the statement with its debt.
        script.clear();
        // The son alone: the recipient, the tenure and the benefits must all be his, with nothing
        // left from the wife's certificate.
        onList({m_son});
        script.answer(msg::Button::Yes); // the page guard again
        script.answer(msg::Button::No);
        QVERIFY(printSubsidyCharges(*m_editor));
        QCOMPARE(script.texts().last(), QStringLiteral("Указать нулевую сумму задолженности?"));
        QCOMPARE(app().ReportKind, QStringLiteral("EPDSUBSID"));
        QCOMPARE(var("komu"), DeclineFio(QStringLiteral("Смирнов Павел Олегович"), 3) + QStringLiteral(", собственник "));
        QCOMPARE(var("lgoti"), QStringLiteral("Инвалид"));

        // A debtor: the question names the debt of the period printed (the
        // account's own rows, as the certificate of no debt counts it);
        // "Нет" prints the debt and never "Задолженность отсутствует", "Да"
        // is the clerk's choice made knowing the sum.
        run("update T_KOPLATE set KOPLATE_SALDO_IN = 320035.09 where KOPLATE_SETTINGS_MONTH = 2 and KOPLATE_DOLI_ID = 0",
            {}, &app().IBDatabaseNach);
        // The same function as for the certificate of no debt, with another kind of document,
        // which changes the closing question.
        const QString asked = debtBeforeNoDebtCertificateText(QStringLiteral("1001"),
                                                              *Decimal::parse(QStringLiteral("320035.09")),
                                                              NoDebtDocument::SubsidyCertificate);
        QVERIFY2(asked.contains(QStringLiteral("320035,09")) && asked.contains(QStringLiteral("нулевую сумму")),
                 qPrintable(asked));
        // The same debtor with both answers, "Нет" first. The script is cleared each time, so the
        // last message belongs to this round.
        for (const msg::Button answer : {msg::Button::No, msg::Button::Yes}) {
            script.clear();
            onList({m_son});
            script.answer(msg::Button::Yes); // the page guard
            script.answer(answer);
            report::PreviewWindow *shown = printSubsidyCharges(*m_editor);
            QVERIFY(shown);
            QCOMPARE(script.shown().last().text, asked);
            QCOMPARE(script.shown().last().buttons, int(msg::Button::Yes) | int(msg::Button::No));
            QCOMPARE(app().ReportKind,
                     answer == msg::Button::Yes ? QStringLiteral("EPDSUBSIDNODOLG") : QStringLiteral("EPDSUBSID"));
            const QString printed = shown->report().texts().join(QLatin1Char('\n'));
            // The sentence about no debt must stand exactly when "Да" was chosen, so both its
            // presence and its absence are checked.
            QCOMPARE(printed.contains(QStringLiteral("Задолженность отсутствует")), answer == msg::Button::Yes);
        }
    }

    void subsidyWordingRules()
    {
        DocumentResident r = person(11, "Смирнов", "Олег", "Иванович", 0, "плательщик");
        // The archive mark belongs to the line in the list; the recipient's text must leave it
        // out, along with the key 11.
        r.archived = true;
        r.tenure = 1;
        QCOMPARE(subsidyRecipientText(r), DeclineFio(QStringLiteral("Смирнов Олег Иванович"), 3) +
                                              QStringLiteral(", собственник "));
        r.tenure = 0;
        QVERIFY(!subsidyRecipientText(r).contains(QStringLiteral("АРХИВ")));
        QVERIFY(!subsidyRecipientText(r).contains(QStringLiteral("11")));
        // No benefits give a phrase of their own, so the place in the certificate is not left
        // blank.
        QCOMPARE(benefitNamesText({}), QStringLiteral("льгот нет"));
        QCOMPARE(benefitNamesText({QStringLiteral("А"), QStringLiteral("Б")}), QStringLiteral("А, Б"));
    }

    void claimFromATemplateThatIsNoRtf()
    {
        msg::Script script;
        office::Recorder recorder;
        // A template in the data folder's Report is taken before the program's own. The good one
        // is still beside the program, yet the broken one must be reported and not passed over.
        const QString bad = QDir(app().DbFolder).filePath(QStringLiteral("Report/pretenzia.rtf"));
        QVERIFY(QDir().mkpath(QFileInfo(bad).path()));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a document [s1]");
        // Closed so that the bytes are on disk before the command reads them.
        f.close();
        QVERIFY(makeDebtorNotice(m_ls, 5, 2011, Decimal(), -1, 0).isEmpty());
        QCOMPARE(script.shown().size(), 1);
        // The message must name the file at fault, written with the platform's own separators.
        QVERIFY(script.texts().first().contains(QDir::toNativeSeparators(bad)));
        QVERIFY(recorder.opened().isEmpty());
        // Hidden files are listed too, so that no half-written or temporary copy is left behind in
        // either folder.
        for (const QString &base : {app().DbFolder, app().ProgramFolder})
            QVERIFY(QDir(base + QStringLiteral("/ReportSave")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void claimWithoutAnyTemplate()
    {
        msg::Script script;
        office::Recorder recorder;
        // The data folder has no template of its own in this test, so removing the program's
        // leaves none to find.
        QVERIFY(QFile::remove(QDir(app().ProgramFolder).filePath(QStringLiteral("Report/Uvedomlenie.rtf"))));
        QVERIFY(makeDebtorNotice(m_ls, 5, 2011, Decimal(), -1, 1).isEmpty());
        // A single message and nothing opened: the command stops at the first obstacle.
        QCOMPARE(script.texts(), QStringList{QString::fromUtf8(passport::kCannotCreateText)});
        QVERIFY(recorder.opened().isEmpty());
    }
};

// Makes the main function with the application object that the widgets need. The include after it
// brings in the meta-object code, needed because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestAccountCommands)
#include "tst_accountcommands.moc"
