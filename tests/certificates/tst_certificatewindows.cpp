// The certificate editor and its docked lists driven as a user would: a new
// certificate's defaults, reload and copy, the characteristics' ticks, the
// resident it was issued to, the people count against listed residents, the
// rows of residents, services and benefits, the deletion of the results with
// its question and guard, the archive database, bad dates and the tabs.
#include "certfixture.h"

#include "certificates/certificateeditor.h"
#include "certificates/certificatelists.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "refbooks/booklist.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/numberedit.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

using namespace certificates;

namespace {

// A reference list that chooses `next` when it is opened for choosing.
class ProbeBook : public QDialog, public LookupList {
public:
    using QDialog::QDialog;
    // Key handed out on the next opening. probe() sets it together with name, so a test decides
    // beforehand what the user's pick will be.
    int next = 1;
    QString name;

protected:
    // The choice waits for a zero timer, so it runs once control is back in an event loop and the
    // window is up, instead of closing the dialog from inside its own show event. The Chosen
    // fields are filled before close(), so a caller that looks at them after the window has closed
    // finds them complete.
    void showEvent(QShowEvent *e) override
    {
        QDialog::showEvent(e);
        QTimer::singleShot(0, this, [this] {
            ChosenNpp = next;
            ChosenName = name;
            LookupMode = false;
            Chosen = true;
            close();
        });
    }
};

// Puts a ProbeBook in place of the list registered under windowName and says what it will choose.
// The factory takes no values, so the key and name are set on the instance afterwards. The cast is
// unchecked and relies on the registration made just before it. cleanup() registers the real lists
// again, so a probe serves the test that made it.
ProbeBook *probe(const QString &windowName, int next, const QString &name)
{
    windows::registerWindow(windowName, [](QWidget *parent) -> QWidget * { return new ProbeBook(parent); });
    auto *p = static_cast<ProbeBook *>(windows::instance(windowName));
    p->next = next;
    p->name = name;
    return p;
}

} // namespace

// Each test starts from a fixture opened by init() with one account in it, and drives the real
// windows fetched from the window registry by name. Widgets are clicked and typed into, messages
// are caught by msg::Script, and the outcome is read back from the tables. The windows and the
// app() flags outlive a single test, so whatever a test switches on there has to be undone by the
// test or by cleanup().
class TestCertificateWindows : public QObject {
    Q_OBJECT
    CertificateFixture f;
    // Key of the account made by init(). openEditor() uses it when no other account is given.
    int m_account = 0;

    // Looked up by name at each call. The tests count on getting the same object back:
    // valuesReloadAndTheIssuedToKeepsItsResident keeps its pointer over a close and a second
    // opening.
    static CertificateEditor *editor()
    {
        return windows::instanceAs<CertificateEditor>(QString::fromLatin1(kEditorName));
    }
    static QString caption() { return editor()->windowTitle(); }
    // Opens the editor in one of three ways: npp -1 starts a new certificate, a stored key with
    // editMode true edits that row, and a stored key with editMode false starts a copy of it. A
    // negative account stands for m_account. The fields are set before show(), so the window has
    // its key and mode when it appears.
    void openEditor(int npp, bool editMode = true, int account = -1)
    {
        CertificateEditor *e = editor();
        e->EditNpp = npp;
        e->EditMode = editMode;
        e->AccountId = account < 0 ? m_account : account;
        e->CallerCaption = QStringLiteral("Справки");
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e));
    }
    // Closes without the question about unsaved changes, which would otherwise stand between a
    // test and its next step. A test that wants to see whether the question comes must click
    // closeButton instead.
    static void closeEditor()
    {
        editor()->CloseWithoutAsking = true;
        editor()->close();
    }
    // Reads one column of one certificate from the table, past the editor. The column name is
    // pasted into the statement because a name cannot be a bound parameter; the key is bound.
    static fb::Value stored(const char *column, int npp)
    {
        return CertificateFixture::value(QStringLiteral("select %1 from T_SPRAVKI where SPRAVKI_NPP = ?")
                                             .arg(QLatin1String(column)),
                                         {npp});
    }
    // Types a date as a user does: into the mask from its first place.
    static void typeDate(BlankDateEdit *edit, const QString &digits)
    {
        // Digits go in without the dots, day first: "10032015" becomes 10 March 2015. Selecting
        // everything first makes the typing replace the old content.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, digits);
    }
    template <typename T> static T *listOf(const char *name)
    {
        return windows::instanceAs<T>(QString::fromLatin1(name));
    }
    // A certificate saved through the window, with the people's way chosen.
    int savedCertificate(bool byListed = false)
    {
        // Leaves the editor open on the stored certificate. The save matters to the callers,
        // because an unsaved certificate does not let the user leave its first tab, and listed
        // rows need a key to belong to.
        openEditor(-1);
        if (byListed)
            editor()->byListedRadio->setChecked(true);
        editor()->saveButton->click();
        return editor()->certificateKey();
    }

private slots:
    void initTestCase() { program::registerAllWindows(); }
    // The fixture must be open before the account can be written, and m_account has to be renewed
    // here because each test works on newly made data.
    void init()
    {
        QVERIFY(f.open());
        m_account = f.account();
    }
    // The order counts: edit dialogs go first, then the certificate editor, and the fixture is
    // closed last, so that these windows are not left standing over closed data.
    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *e = qobject_cast<EditDialogBase *>(w); e && e->isVisible()) {
                // Set before close() for the same reason as in closeEditor(): a dialog with
                // changed fields must not stop the cleanup with a question.
                e->CloseWithoutAsking = true;
                e->close();
            }
        if (editor()->isVisible())
            closeEditor();
        f.close();
        // Probes go; the real lists come back.
        program::registerAllWindows();
    }

    // Checks the defaults twice, first as the window shows them and then as the first save writes
    // them, since the two can differ in form: an empty date is null in the table, and a missing
    // choice is a number.
    void aNewCertificateStoresTheDefaults()
    {
        openEditor(-1);
        CertificateEditor *e = editor();
        QCOMPARE(caption(), QStringLiteral("Справки (новый)"));
        QCOMPARE(e->guestBox->currentText(), QStringLiteral("нет"));
        // Chosen only, never typed: "д" does not pick "да".
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("д"));
        // The event goes straight to the box, whatever has the focus, and is handled before
        // sendEvent returns, so the next line already sees its effect.
        QApplication::sendEvent(e->guestBox, &typed);
        QCOMPARE(e->guestBox->currentText(), QStringLiteral("нет"));
        QCOMPARE(e->kindBox->currentIndex(), 0);
        QVERIFY(!e->kindBox->isEnabled());
        // Counting people by number is the default way, so the count field starts enabled at 0.
        QVERIFY(e->byCountRadio->isChecked());
        QVERIFY(e->peopleCount->isEnabled());
        QCOMPARE(e->peopleCount->value(), 0);
        // The loop runs over characteristics(), so a newly added characteristic is covered without
        // touching the test. Naming the stem in the message tells which one failed.
        for (const Characteristic &c : characteristics()) {
            QVERIFY(!e->characteristicCheck(c.stem)->isChecked());
            QVERIFY2(!e->characteristicValue(c.stem)->isEnabled(), qPrintable(c.stem));
        }
        QVERIFY(e->calculateButton->isEnabled());
        e->saveButton->click();
        // The key is positive once the row exists, and the caption changes from "(новый)" to
        // "(изменить)" while the window stays open.
        const int npp = e->certificateKey();
        QVERIFY(npp > 0);
        QCOMPARE(caption(), QStringLiteral("Справки (изменить)"));
        QCOMPARE(stored("SPRAVKI_NOMLS_ID", npp).toInt(), m_account);
        // The two ways of counting people are stored as a pair of flags, 1 and 0 here for the
        // count. The empty choices differ: no kind of recalculation is -1, while no resident to
        // issue to is 0.
        QCOMPARE(stored("SPRAVKI_LUDIPERTIP_NOGILEC", npp).toInt(), 1);
        QCOMPARE(stored("SPRAVKI_LUDIPERTIP_GILEC", npp).toInt(), 0);
        QCOMPARE(stored("SPRAVKI_LUDIPERTIP_ID", npp).toInt(), -1);
        QCOMPARE(stored("SPRAVKI_GILECKOMU_ID", npp).toInt(), 0);
        QCOMPARE(stored("SPRAVKI_GOST", npp).toInt(), 0);
        QCOMPARE(stored("SPRAVKI_TYPE", npp).toInt(), 0);
        QVERIFY(stored("SPRAVKI_DATBEG", npp).isNull());
        for (const Characteristic &c : characteristics()) {
            QCOMPARE(stored(c.checkColumn().toLatin1().constData(), npp).toInt(), 0);
            // An untouched yes/no value is stored as -1, which keeps "not chosen" apart from the
            // entries of its box, where index 1 is "да". The other forms start at 0.
            QCOMPARE(stored(c.valueColumn().toLatin1().constData(), npp).toInt(),
                     c.form == CharacteristicForm::YesNo ? -1 : 0);
        }
        // A second save updates the same row.
        e->byServices->click();
        e->saveButton->click();
        // One row after two saves shows that the second was an update under the key got from the
        // first.
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from T_SPRAVKI")), 1);
        QCOMPARE(stored("SPRAVKI_USLUG", npp).toInt(), 1);
    }

    // Follows one certificate through the full round: filled in by hand, saved, checked column by
    // column, opened again and closed untouched. The values are chosen to differ from the
    // defaults, so a column lost on the way shows.
    void valuesReloadAndTheIssuedToKeepsItsResident()
    {
        const int first = f.resident(m_account, QStringLiteral("Первов"));
        f.resident(m_account, QStringLiteral("Вторых"));
        const int third = f.resident(m_account, QStringLiteral("Третьяков"), QStringLiteral("Олег"), QStringLiteral("Ильич"));
        // The two probes answer for the reference lists: opening the first picks key 2, opening
        // the second picks key 3.
        probe(QStringLiteral("A_S_PLITA"), 2, QStringLiteral("электрическая"));
        probe(QStringLiteral("A_S_LUDIPERTIP"), 3, QStringLiteral("Прибавить постоянно проживающего"));
        openEditor(-1);
        CertificateEditor *e = editor();
        QCOMPARE(e->issuedToBox->count(), 3);
        // An entry starts with the resident's key, followed by the full name. The box position is
        // no key: index 2 is chosen next, and the key of the third resident is what must be
        // stored.
        QCOMPARE(e->issuedToBox->itemText(0), QStringLiteral("%1 Первов Иван Петрович").arg(first));
        e->issuedToBox->setCurrentIndex(2);
        typeDate(e->startDate, QStringLiteral("10032015"));
        typeDate(e->endDate, QStringLiteral("20042015"));
        e->byCharacteristics->click();
        e->notesEdit->setPlainText(QStringLiteral("по заявлению"));
        // The click opens the probe, which picks and closes by itself, so the name can be checked
        // on the next line.
        e->peopleKindName->clickButton();
        QCOMPARE(e->peopleKindName->text(), QStringLiteral("Прибавить постоянно проживающего"));
        // A reference: ticked, looked up.
        e->characteristicCheck(QStringLiteral("PLITA"))->click();
        QVERIFY(e->characteristicValue(QStringLiteral("PLITA"))->isEnabled());
        // The text of a lookup is for the eye; characteristicKey() holds the key that goes into
        // SPRAVKI_PLITA_ID1.
        static_cast<LookupEdit *>(e->characteristicValue(QStringLiteral("PLITA")))->clickButton();
        QCOMPARE(e->characteristicKey(QStringLiteral("PLITA"))->value(), 2);
        // A count and a yes/no value.
        e->characteristicCheck(QStringLiteral("RAD"))->click();
        static_cast<IntegerEdit *>(e->characteristicValue(QStringLiteral("RAD")))->setValue(3);
        e->characteristicCheck(QStringLiteral("ZAS"))->click();
        // Index 1 is the entry "да", stored as 1 and shown as "да" again after the reload.
        static_cast<QComboBox *>(e->characteristicValue(QStringLiteral("ZAS")))->setCurrentIndex(1);
        // Unticked again, the value is disabled and still written.
        e->characteristicCheck(QStringLiteral("ANT"))->click();
        static_cast<IntegerEdit *>(e->characteristicValue(QStringLiteral("ANT")))->setValue(5);
        e->characteristicCheck(QStringLiteral("ANT"))->click();
        QVERIFY(!e->characteristicValue(QStringLiteral("ANT"))->isEnabled());
        e->saveButton->click();
        const int npp = e->certificateKey();
        // Closed before the table is read, and without asking, so what follows was written by the
        // save click and not by the closing.
        closeEditor();

        QCOMPARE(stored("SPRAVKI_GILECKOMU_ID", npp).toInt(), third);
        QCOMPARE(stored("SPRAVKI_DATBEG", npp).toDate(), QDate(2015, 3, 10));
        QCOMPARE(stored("SPRAVKI_SPRAVKA", npp).toString(), QStringLiteral("по заявлению"));
        QCOMPARE(stored("SPRAVKI_LUDIPERTIP_ID", npp).toInt(), 3);
        QCOMPARE(stored("SPRAVKI_LSHAR", npp).toInt(), 1);
        QCOMPARE(stored("CHECK_SPRAVKI_PLITA", npp).toInt(), 1);
        QCOMPARE(stored("SPRAVKI_PLITA_ID1", npp).toInt(), 2);
        QCOMPARE(stored("SPRAVKI_RAD1", npp).toInt(), 3);
        QCOMPARE(stored("SPRAVKI_ZAS1", npp).toInt(), 1);
        QCOMPARE(stored("CHECK_SPRAVKI_ANT", npp).toInt(), 0);
        // The tick and the value are independent columns: ANT has 0 for the tick and still keeps
        // the 5.
        QCOMPARE(stored("SPRAVKI_ANT1", npp).toInt(), 5);

        // The reopened editor has to find the name by key 2, so the table is given the name the
        // probe used. If there is no row with that key the update changes nothing, and the check
        // of the text further down is skipped by its own count.
        testsupport::run(QStringLiteral("update S_PLITA set PLITA_NAME = 'электрическая' where PLITA_NPP = 2"));
        openEditor(npp);
        QCOMPARE(caption(), QStringLiteral("Справки (изменить)"));
        // The chosen entry is found again by the resident's key, even though it is not the first
        // in the box.
        QCOMPARE(e->issuedToBox->currentText(), QStringLiteral("%1 Третьяков Олег Ильич").arg(third));
        QCOMPARE(e->startDate->date(), QDate(2015, 3, 10));
        QCOMPARE(e->endDate->date(), QDate(2015, 4, 20));
        QCOMPARE(e->peopleKindName->text(), QStringLiteral("Прибавить постоянно проживающего"));
        QVERIFY(e->byCharacteristics->isChecked());
        QVERIFY(e->characteristicCheck(QStringLiteral("PLITA"))->isChecked());
        QVERIFY(e->characteristicValue(QStringLiteral("PLITA"))->isEnabled());
        QCOMPARE(e->characteristicKey(QStringLiteral("PLITA"))->value(), 2);
        if (CertificateFixture::integer(QStringLiteral("select count(*) from S_PLITA where PLITA_NPP = 2")) > 0)
            QCOMPARE(static_cast<LookupEdit *>(e->characteristicValue(QStringLiteral("PLITA")))->text(),
                     QStringLiteral("электрическая"));
        QCOMPARE(static_cast<IntegerEdit *>(e->characteristicValue(QStringLiteral("RAD")))->value(), 3);
        QVERIFY(e->characteristicValue(QStringLiteral("RAD"))->isEnabled());
        QCOMPARE(static_cast<QComboBox *>(e->characteristicValue(QStringLiteral("ZAS")))->currentText(), QStringLiteral("да"));
        // After loading, the stored tick decides whether a value can be edited: ANT is disabled
        // with its 5 in place, RAD is enabled with its 3.
        QVERIFY(!e->characteristicValue(QStringLiteral("ANT"))->isEnabled());
        QCOMPARE(static_cast<IntegerEdit *>(e->characteristicValue(QStringLiteral("ANT")))->value(), 5);
        QVERIFY(!e->characteristicValue(QStringLiteral("LIFT"))->isEnabled());
        // Nothing changed: closing asks nothing.
        msg::Script script;
        // The real close button is used here because closeEditor() would suppress the very
        // question this check is about. Loading the values must not count as a change.
        e->closeButton->click();
        QVERIFY(!e->isVisible());
        QVERIFY(script.shown().isEmpty());
    }

    // A copy has to carry over each column named by certificateColumns() and none of the resident
    // or service rows. The source is written straight to the table, which allows any mix of values
    // without going through the window.
    void aCopyTakesTheValuesButNotTheLists()
    {
        const int resident = f.resident(m_account, QStringLiteral("Петров"));
        CertificateValues v = newCertificate(m_account);
        v[QStringLiteral("SPRAVKI_DATBEG")] = QDate(2015, 1, 5);
        v[QStringLiteral("SPRAVKI_DATEND")] = QDate(2015, 2, 7);
        v[QStringLiteral("SPRAVKI_DATREG")] = QDate(2015, 2, 9);
        v[QStringLiteral("SPRAVKI_LGOT")] = 1;
        v[QStringLiteral("SPRAVKI_GOST")] = 1;
        v[QStringLiteral("SPRAVKI_TYPE")] = 2;
        v[QStringLiteral("SPRAVKI_GILECKOMU_ID")] = resident;
        int n = 0;
        for (const Characteristic &c : characteristics()) {
            // The counter rises here and is read on the next line, so the order of the two
            // matters. The first characteristic gets tick 1 and value 1; the second gets tick 0
            // and value 2, or 0 if it is a yes/no. Unticked characteristics with a value are thus
            // part of the copy too.
            v[c.checkColumn()] = ++n % 2;
            v[c.valueColumn()] = c.form == CharacteristicForm::YesNo ? n % 2 : n;
        }
        // The key -1 asks for a new row, and its key comes back.
        const int source = writeCertificate(app().IBDatabase1, v, -1);
        // The source gets a resident row and a service row so that the zero counts at the end mean
        // something.
        f.listResident(m_account, source, resident);
        testsupport::run(QStringLiteral("insert into T_SPRAVKI_USLUG (SPRAVKI_USLUG_NOMLS_ID, SPRAVKI_USLUG_SPRAVKI_ID, "
                                        "SPRAVKI_USLUG_USLUG_ID) values (?, ?, -1)"),
                         {m_account, source});

        f.recalculationRows(m_account, source, 1, QStringLiteral("10.00"), QStringLiteral("1.00"));
        // A stored key with editMode false: the window shows the source's values under the caption
        // of a new certificate.
        openEditor(source, false);
        QCOMPARE(caption(), QStringLiteral("Справки (новый)"));
        // Unsaved, the copy is no certificate yet: the source's results stay.
        msg::Script script;
        editor()->deleteRecalculationButton->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Справка не записана. Удаление перерасчета по справке невозможно!")});
        // The source's one row is still there, so the button did not fall back on the key the copy
        // was opened with.
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from T_NACHFULLPER")), 1);
        // okButton saves and closes in one step, unlike saveButton, which leaves the window open.
        editor()->okButton->click();
        QVERIFY(!editor()->isVisible());
        // The window is closed, so the copy is found as the highest key. Had nothing been
        // inserted, this would be the source itself, which the next line rules out.
        const int copy = CertificateFixture::integer(QStringLiteral("select max(SPRAVKI_NPP) from T_SPRAVKI"));
        QVERIFY(copy != source);
        const CertificateValues a = readCertificate(app().IBDatabase1, source);
        const CertificateValues b = readCertificate(app().IBDatabase1, copy);
        for (const QString &c : certificateColumns())
            QVERIFY2(a.value(c) == b.value(c), qPrintable(c));
        // The key column is built from the table name without its first two characters:
        // T_SPRAVKI_GILEC gives SPRAVKI_GILEC_SPRAVKI_ID.
        for (const char *list : {"T_SPRAVKI_GILEC", "T_SPRAVKI_USLUG"})
            QCOMPARE(CertificateFixture::integer(
                         QStringLiteral("select count(*) from %1 where %2_SPRAVKI_ID = ?").arg(QLatin1String(list),
                                                                                              QLatin1String(list).mid(2)),
                         {copy}),
                     0);
    }

    // Residents can be counted by a number or listed one by one, but not both. This test covers
    // the side of the number; newResidentRowsRefuseWhileACountIsSet covers the side of the list.
    void aRaisedCountWithListedResidentsGoesBackToZero()
    {
        const int cert = savedCertificate();
        CertificateEditor *e = editor();
        msg::Script script;
        // A count is whole: a fraction stays as typed and the save refuses it.
        e->peopleCount->setFocus();
        e->peopleCount->selectAll();
        QTest::keyClicks(e->peopleCount, QStringLiteral("2,5"));
        QCOMPARE(e->peopleCount->text(), QStringLiteral("2,5"));
        // The answer is queued before the call because the refusal is shown from inside save().
        // save() is called directly here for its return value, which a click would not give.
        script.answer(msg::Button::Ok);
        QVERIFY(!e->save());
        QVERIFY2(script.texts().last().startsWith(QStringLiteral("В поле \"Кол-во людей для перерасчета\"")),
                 qPrintable(script.texts().last()));
        // Forgets the messages so far, so that the next comparison sees just the new ones.
        script.clear();
        // No residents listed: any count is taken.
        e->peopleCount->setValue(2);
        QVERIFY(script.shown().isEmpty());
        QCOMPARE(e->peopleCount->value(), 2);
        // The count goes back to 0 before the resident is listed, so the typed 1 is the first
        // raise that meets a listed resident.
        e->peopleCount->setValue(0);
        f.listResident(m_account, cert, f.resident(m_account, QStringLiteral("Петров")));
        QTest::keyClicks(e->peopleCount, QStringLiteral("1"));
        // Exactly one message is expected: putting the field back to 0 must not set off a second
        // refusal.
        QCOMPARE(script.texts(), QStringList{countWithResidentsRefusal()});
        QCOMPARE(script.shown().first().caption, QStringLiteral("Внимание"));
        QCOMPARE(e->peopleCount->value(), 0);
    }

    // A new resident row is refused for either of two counts, the one in the editor's field and
    // the one in the stored row. Each is set alone to tell the two messages apart.
    void newResidentRowsRefuseWhileACountIsSet()
    {
        const int cert = savedCertificate();
        CertificateEditor *e = editor();
        auto *list = listOf<ResidentRowsList>(kResidentsList);
        // The residents' way docks the list on its tab.
        e->pages->setCurrentIndex(1);
        e->byListedRadio->click();
        // The docked list is the very object known to the window registry, moved into the tab and
        // not a second one.
        QCOMPARE(e->dockedList(QString::fromLatin1(kResidentsList)), list);
        QVERIFY(list->isVisible());
        QVERIFY(!e->peopleCount->isEnabled());
        // The editor gives up previewing keys while a docked list is open, and takes it back on
        // the first tab, as the last test of the tabs shows.
        QVERIFY(!e->keyPreview());
        // The list needs both keys, the certificate's and the account's, because a new row stores
        // the two of them.
        QCOMPARE(list->certificate(), cert);
        QCOMPARE(list->accountKey->value(), m_account);

        msg::Script script;
        e->peopleCount->setValue(2); // typed before, kept while disabled
        list->newRow();
        QCOMPARE(script.texts(), QStringList{residentsWithTypedCountRefusal()});
        e->peopleCount->setValue(0);
        script.clear();
        // Written past the editor, whose own field is 0 by now, so this refusal can come from the
        // stored count alone.
        testsupport::run(QStringLiteral("update T_SPRAVKI set SPRAVKI_LUDIKOL = 1 where SPRAVKI_NPP = ?"), {cert});
        list->newRow();
        QCOMPARE(script.texts(), QStringList{residentsWithStoredCountRefusal()});
    }

    // Runs the row editor twice: first with the resident and then the kind missing, where each is
    // refused, then with the kind supplied by the certificate, where the row is stored.
    void aResidentRowNeedsItsResidentAndKind()
    {
        const int first = f.resident(m_account, QStringLiteral("Первов"));
        const int second = f.resident(m_account, QStringLiteral("Вторых"), QStringLiteral("Анна"), QStringLiteral("Ивановна"));
        // Gives the second resident something to show when picked; the GILEC_PRVLAD line of the
        // info must read "да".
        testsupport::run(QStringLiteral("update T_GILEC set GILEC_PRVLAD = 1, GILEC_EPD = 1 where GILEC_NPP = ?"), {second});
        const int cert = savedCertificate(true);
        CertificateEditor *e = editor();
        e->pages->setCurrentIndex(1);
        auto *list = listOf<ResidentRowsList>(kResidentsList);
        QVERIFY(list->isVisible());

        msg::Script script;
        // The checks run inside a callback. Without this flag the test would pass even if newRow()
        // opened no dialog at all.
        bool checked = false;
        // Has to be set up before newRow(), which does not return until the dialog is done with.
        testsupport::onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<ResidentRowEditor *>(w);
            QVERIFY(ed);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Жильцы для справки (новый)"));
            QCOMPARE(ed->residentBox->count(), 2);
            ed->okButton->click();
            // value() is used instead of an index, so a missing message gives an empty string and
            // a failed comparison, not an access outside the list.
            QCOMPARE(script.texts().value(0), QStringLiteral("Выберете жильца"));
            ed->residentBox->setCurrentIndex(1);
            // In Qt setCurrentIndex() does not emit activated(), which is reserved for a choice by
            // the user, so the signal is sent by hand to have the editor fill in the resident's
            // details.
            emit ed->residentBox->activated(1);
            QCOMPARE(ed->info->value(QStringLiteral("GILEC_NAMEF")), QStringLiteral("Вторых"));
            QCOMPARE(ed->info->value(QStringLiteral("GILEC_PRVLAD")), QStringLiteral("да"));
            QVERIFY(ed->accountHolder->isChecked());
            QCOMPARE(ed->shareBox->currentText(), QStringLiteral("нет долей в л.с."));
            ed->okButton->click();
            QCOMPARE(script.texts().value(1), QStringLiteral("Выберете тип перерасчета"));
            QVERIFY(ed->isVisible());
            checked = true;
        });
        list->newRow();
        QVERIFY(checked);
        // The refused attempts left no row behind.
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from T_SPRAVKI_GILEC")), 0);

        // With a kind of its own the certificate gives new rows their default.
        probe(QStringLiteral("A_S_LUDIPERTIP"), 4, QStringLiteral("Убавить постоянно проживающего"));
        e->peopleKindName->clickButton();
        testsupport::onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<ResidentRowEditor *>(w);
            // The kind picked a moment ago is already offered, with no click on save in between.
            QCOMPARE(qobject_cast<QLineEdit *>(ed->input(QStringLiteral("LUDIPERTIP_NAME")))->text(),
                     QStringLiteral("Убавить постоянно проживающего"));
            ed->residentBox->setCurrentIndex(0);
            emit ed->residentBox->activated(0);
            ed->okButton->click();
        });
        list->newRow();
        // A dumped row joins its columns with "|": account, certificate, resident, and 4, the key
        // the probe chose as the certificate's kind.
        QCOMPARE(CertificateFixture::dump(QStringLiteral("select SPRAVKI_GILEC_NOMLS_ID, SPRAVKI_GILEC_SPRAVKI_ID, "
                                                         "SPRAVKI_GILEC_GILEC_ID, SPRAVKI_GILEC_LUDIPERTIP_ID from T_SPRAVKI_GILEC")),
                 QStringList{QStringLiteral("%1|%2|%3|4").arg(m_account).arg(cert).arg(first)});
        // The list shows the new row without being told to reload, and with the resident's name,
        // which the row itself does not hold.
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->value(0, QStringLiteral("GILEC_NAMEF")).toString(), QStringLiteral("Первов"));
    }

    // Benefits in the archive can be chosen as well, marked by a prefix, and the row keeps whether
    // the benefit is to be added or removed. Both benefits have the same holder and book, so the
    // marker and the key are what tells them apart.
    void benefitRowsOfferArchivedBenefitsAndStoreTheChoice()
    {
        const int holder = f.resident(m_account, QStringLiteral("Петров"));
        const int book = f.benefitBook(QStringLiteral("Ветеран труда"));
        f.benefit(m_account, holder, book);
        // The last argument puts this benefit into the archive; the one before it stays current.
        const int archived = f.benefit(m_account, holder, book, 1);
        const int cert = savedCertificate();
        CertificateEditor *e = editor();
        e->pages->setCurrentIndex(2);
        auto *list = listOf<CertificateRowsList>(kBenefitsList);
        QCOMPARE(e->dockedList(QString::fromLatin1(kBenefitsList)), list);
        QVERIFY(list->isVisible());

        msg::Script script;
        testsupport::onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BenefitRowEditor *>(w);
            QVERIFY(ed);
            // Nothing is chosen in advance, which is why the first click on OK must be refused,
            // while the choice between adding and removing already stands on adding.
            QCOMPARE(ed->benefitBox->currentIndex(), -1);
            QVERIFY(ed->addChoice->isChecked());
            QCOMPARE(ed->benefitBox->itemText(1), QStringLiteral("АРХИВ - Ветеран труда вл. Петров Иван Петрович"));
            ed->okButton->click();
            QCOMPARE(script.texts(), QStringList{QStringLiteral("Льгота не выбрана")});
            ed->benefitBox->setCurrentIndex(1);
            // Sent by hand as for the resident box, since setting the index alone does not emit
            // it.
            emit ed->benefitBox->activated(1);
            QCOMPARE(ed->info->value(QStringLiteral("LGOTU_NPP")), QString::number(archived));
            QCOMPARE(ed->info->value(QStringLiteral("BOOK_LG_NAZVLG")), QStringLiteral("Ветеран труда"));
            QCOMPARE(ed->info->value(QStringLiteral("LGOTU_ARHIVE")),
                     QStringLiteral("не рассчитывать льготы (отправить в архив)"));
            QCOMPARE(ed->info->value(QStringLiteral("HOLDER")), QStringLiteral("%1 Петров Иван Петрович").arg(holder));
            ed->removeChoice->click();
            QCOMPARE(ed->removeChoice->text(), QStringLiteral("Удалить льготу  "));
            ed->okButton->click();
        });
        list->newRow();
        // The final 1 is the stored form of removeChoice, and the third column is the key of the
        // archived benefit, not its place in the box.
        QCOMPARE(CertificateFixture::dump(QStringLiteral("select SPRAVKI_ADDDELG_NOMLS_ID, SPRAVKI_ADDDELG_SPRAVKI_ID, "
                                                         "SPRAVKI_ADDDELG_LGOTU_ID, SPRAVKI_ADDDELG_ADDDEL from T_SPRAVKI_ADDDELG")),
                 QStringList{QStringLiteral("%1|%2|%3|1").arg(m_account).arg(cert).arg(archived)});
        QCOMPARE(list->value(0, QStringLiteral("LG_NAZVLG")).toString(), QStringLiteral("Ветеран труда"));

        // Reopened, the row shows its benefit and its choice.
        testsupport::onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BenefitRowEditor *>(w);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Льготы для справки на перерасчет (изменить)"));
            // The box position is worked out again from the stored key, and lands on the archived
            // benefit at index 1.
            QCOMPARE(ed->benefitBox->currentIndex(), 1);
            QVERIFY(ed->removeChoice->isChecked());
        });
        list->editRow();
    }

    // A service row may be saved without a service. The row of another certificate on the same
    // account is there to show that the list filters by certificate and not by account alone.
    void aServiceRowWithoutServiceHoldsMinusOne()
    {
        const int other = f.certificate(m_account);
        testsupport::run(QStringLiteral("insert into T_SPRAVKI_USLUG (SPRAVKI_USLUG_NOMLS_ID, SPRAVKI_USLUG_SPRAVKI_ID, "
                                        "SPRAVKI_USLUG_USLUG_ID) values (?, ?, -1)"),
                         {m_account, other});
        const int cert = savedCertificate();
        CertificateEditor *e = editor();
        e->pages->setCurrentIndex(4);
        auto *list = listOf<CertificateRowsList>(kServicesList);
        QVERIFY(list->isVisible());
        QCOMPARE(list->rowCount(), 0); // the other certificate's row is not shown
        // Calls ok() with nothing chosen, so whatever is stored comes from the editor's defaults.
        testsupport::onNextModal([](QWidget *w) { static_cast<EditDialogBase *>(w)->ok(); });
        list->newRow();
        QCOMPARE(CertificateFixture::dump(QStringLiteral("select SPRAVKI_USLUG_NOMLS_ID, SPRAVKI_USLUG_USLUG_ID from "
                                                         "T_SPRAVKI_USLUG where SPRAVKI_USLUG_SPRAVKI_ID = ?"),
                                          {cert}),
                 QStringList{QStringLiteral("%1|-1").arg(m_account)});
        QCOMPARE(list->rowCount(), 1);
    }

    // Goes through the button's outcomes in turn: unsaved certificate, answer No, archive
    // database, answer Yes, and Yes with no rows left. The second certificate shares account and
    // service, so its surviving rows prove that the deletion goes by certificate.
    void deletingTheResultsAsksAndRebuildsTheAmountsDue()
    {
        CertificateEditor *e = editor();
        msg::Script script;
        openEditor(-1);
        e->deleteRecalculationButton->click();
        // A single message: the refusal comes instead of the question, not after it.
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Справка не записана. Удаление перерасчета по справке невозможно!")});
        closeEditor();

        const int service =
            CertificateFixture::integer(QStringLiteral("insert into S_USLUG (USLUG_NAME) values ('Вода') returning USLUG_NPP"));
        const int cert = f.certificate(m_account);
        const int other = f.certificate(m_account);
        // Each call adds one row to T_NACHFULLPER and one to T_LGPOTERIFULLPER, which is why both
        // tables count 2 for the two certificates.
        f.recalculationRows(m_account, cert, service, QStringLiteral("-50.00"), QStringLiteral("-5.00"));
        f.recalculationRows(m_account, other, service, QStringLiteral("20.00"), QStringLiteral("2.00"));
        openEditor(cert);

        // No: nothing goes.
        script.clear();
        // Queued before the click, because the question is asked and answered while the click is
        // still being handled.
        script.answer(msg::Button::No);
        e->deleteRecalculationButton->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Удалить перерасчет по справке?")});
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from T_NACHFULLPER")), 2);

        // An archive database refuses.
        script.clear();
        // Switched on with the editor already open, so the flag has to be looked at when the
        // button is pressed. It is shared by the whole program and is switched off again below.
        app().ArchiveMode = true;
        e->deleteRecalculationButton->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from T_LGPOTERIFULLPER")), 2);
        app().ArchiveMode = false;

        script.clear();
        script.answer(msg::Button::Yes);
        e->deleteRecalculationButton->click();
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("Удалить перерасчет по справке?"),
                                              QStringLiteral("Перерасчет по справке удален успешно!")}));
        // With "union all" the two tables each contribute their remaining row, so the other
        // certificate's key appears twice; a plain union would fold them into one and hide a
        // missing row.
        QCOMPARE(CertificateFixture::dump(QStringLiteral("select NACHFULLPER_SPRAVKI_ID from T_NACHFULLPER "
                                                         "union all select LGPOTERIFULLPER_SPRAVKI_ID from T_LGPOTERIFULLPER")),
                 (QStringList{QString::number(other), QString::number(other)}));
        // The amounts due are kept in a second database, hence the extra argument. Keys above 0
        // are the amounts tied to a certificate, and "distinct" makes the number of such rows
        // irrelevant.
        QCOMPARE(CertificateFixture::dump(QStringLiteral("select distinct KOPLATE_SPRAVKI_ID from T_KOPLATE "
                                                         "where KOPLATE_SPRAVKI_ID > 0"),
                                          {}, &app().IBDatabaseNach),
                 QStringList{QString::number(other)});
        // Even without rows left it reports success.
        script.clear();
        script.answer(msg::Button::Yes);
        e->deleteRecalculationButton->click();
        QCOMPARE(script.texts().last(), QStringLiteral("Перерасчет по справке удален успешно!"));
    }

    // Both buttons give the same refusal, but with different ends: saveButton leaves the window
    // open, okButton closes it and the entry is dropped.
    void anArchiveDatabaseRefusesAndOkClosesUnsaved()
    {
        app().ArchiveMode = true;
        msg::Script script;
        openEditor(-1);
        CertificateEditor *e = editor();
        // A valid date makes the certificate changed while giving no other ground for refusal.
        typeDate(e->startDate, QStringLiteral("01022015"));
        e->saveButton->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
        QVERIFY(e->isVisible());
        script.clear();
        e->okButton->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
        QVERIFY(!e->isVisible());
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from T_SPRAVKI")), 0);
        // The lists refuse new rows the same way.
        app().ArchiveMode = false;
        // The certificate and the window are prepared with the archive flag off; it goes on again
        // just before newRow(), so the refusal belongs to the list.
        const int cert = f.certificate(m_account);
        openEditor(cert);
        e->pages->setCurrentIndex(4);
        app().ArchiveMode = true;
        script.clear();
        listOf<CertificateRowsList>(kServicesList)->newRow();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
        app().ArchiveMode = false;
    }

    // Two kinds of bad dates are covered: one that does not exist, and an end that lies before its
    // start. In each case nothing may be stored and the focus must be on the field at fault.
    void aBadDateIsRefusedAndKeepsTheFocus()
    {
        msg::Script script;
        openEditor(-1);
        CertificateEditor *e = editor();
        // 31 February fits the mask digit by digit, so the refusal has to come from checking the
        // date itself.
        typeDate(e->startDate, QStringLiteral("31022015"));
        // Return would normally leave the field; the checks after it show the message and the
        // focus staying where it was.
        QTest::keyClick(e->startDate, Qt::Key_Return);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Вы неверно указали дату в поле \"Дата начала перерасчета\": \"31.02.2015\"")});
        QCOMPARE(QApplication::focusWidget(), e->startDate);
        script.clear();
        // The same text comes from the save, so a bad date is also caught when the user goes
        // straight to the button.
        e->saveButton->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Вы неверно указали дату в поле \"Дата начала перерасчета\": \"31.02.2015\"")});
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from T_SPRAVKI")), 0);
        // An end before the start means no recalculation: refused in words
        // naming the field, nothing stored; an end on the start is saved.
        e->startDate->setDate(QDate(2015, 5, 1));
        e->endDate->setDate(QDate(2015, 4, 1));
        script.clear();
        e->saveButton->click();
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Поле \"Дата окончания перерасчета\": дата 01.04.2015 раньше, чем "
                                            "\"Дата начала перерасчета\" 01.05.2015")});
        // Of the two dates compared, it is the end that is named first and gets the focus.
        QCOMPARE(QApplication::focusWidget(), e->endDate);
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from T_SPRAVKI")), 0);
        // The boundary case: start and end on 1 May 2015 make a period of one day, which is
        // accepted.
        e->endDate->setDate(QDate(2015, 5, 1));
        script.clear();
        e->saveButton->click();
        QVERIFY(script.shown().isEmpty());
        QCOMPARE(stored("SPRAVKI_DATEND", e->certificateKey()).toDate(), QDate(2015, 5, 1));
    }

    // Leaving the first tab of an unsaved certificate asks whether to save it. Each answer is
    // queued before the tab is changed, because the question is asked during the change.
    void anUnsavedCertificateKeepsToItsFirstTab()
    {
        msg::Script script;
        script.answer(msg::Button::No);
        openEditor(-1);
        CertificateEditor *e = editor();
        e->pages->setCurrentIndex(3);
        // The editor turns the tabs back by itself, so the index is 0 again as soon as
        // setCurrentIndex() returns.
        QCOMPARE(e->pages->currentIndex(), 0);
        QCOMPARE(script.shown().value(0).caption, QStringLiteral("Орвета:Кверант"));
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from T_SPRAVKI")), 0);
        // "Да" saves, and the tabs open afterwards.
        script.answer(msg::Button::Yes);
        e->pages->setCurrentIndex(4);
        // Even after "Да" this first change ends on tab 0. The save has been made, and it takes a
        // second change, below, to reach the tab.
        QCOMPARE(e->pages->currentIndex(), 0);
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from T_SPRAVKI")), 1);
        e->pages->setCurrentIndex(4);
        QCOMPARE(e->pages->currentIndex(), 4);
        QVERIFY(!e->keyPreview());
        e->pages->setCurrentIndex(0);
        // Key preview belongs to the first tab; it is off on the tabs with docked lists and comes
        // back here.
        QVERIFY(e->keyPreview());
    }

    // An open list of certificates has to follow the editor: after a save it shows the new row and
    // stands on it.
    void theCertificateListStandsOnTheSavedCertificate()
    {
        refbooks::BookDescription d;
        d.table = QStringLiteral("T_SPRAVKI");
        d.caption = QStringLiteral("Справки");
        d.listQuery = QStringLiteral("select * from T_SPRAVKI");
        d.columns = {{QStringLiteral("SPRAVKI_NPP"), QStringLiteral("Код")}};
        d.hasCode = false;
        d.hasName = false;
        // Registered as a list alone: a book's registration would put a
        // plain editor under the certificate editor's name.
        windows::registerWindow(QString::fromLatin1(kCertificateList), [d](QWidget *parent) -> QWidget * {
            // The description is captured by value, since the factory may be called when the local
            // variable is gone.
            auto *l = new refbooks::BookList(refbooks::completed(d), parent);
            // The window flag keeps a list that has a parent a window of its own instead of a part
            // of that parent.
            l->setWindowFlag(Qt::Window);
            return l;
        });
        f.certificate(m_account);
        auto *list = listOf<refbooks::BookList>(kCertificateList);
        list->show();
        QCOMPARE(list->rowCount(), 1);
        openEditor(-1);
        editor()->saveButton->click();
        QCOMPARE(list->rowCount(), 2);
        // Two rows are there, so a list that merely reloaded could still stand on the older one.
        QCOMPARE(list->currentKey(), editor()->certificateKey());
        // Hidden by the test itself, because cleanup() looks for edit dialogs and the certificate
        // editor.
        list->hide();
    }

    void recalculationRowListsGetBothKeysAndMoveIntoTheirTab()
    {
        // A stand-in of the recalculation rows list, docked by the account
        // before, as the account editor's history page does.
        refbooks::BookDescription d;
        d.table = QStringLiteral("T_NACHFULLPER");
        d.caption = QStringLiteral("Перерасчет начислений");
        d.listQuery = QStringLiteral("select * from T_NACHFULLPER");
        d.hasCode = false;
        d.hasName = false;
        // The list gets a key field named after this column, which is how the account is found on
        // it further down.
        d.parentKeyColumn = QStringLiteral("NACHFULLPER_NOMLS_ID");
        windows::registerWindow(QString::fromLatin1(kChargeRowsList), [d](QWidget *parent) -> QWidget * {
            auto *l = new refbooks::BookList(refbooks::completed(d), parent);
            forms::makeKeyEdit(l, QStringLiteral("NACHFULLPER_SPRAVKI_ID"));
            // Starts at 7 so that the reset to -1, made when the certificate takes the list over,
            // can be seen.
            forms::makeKeyEdit(l, QStringLiteral("NACHFULLPER_STAVKIPER_ID"))->setValue(7);
            return l;
        });
        auto *list = listOf<refbooks::BookList>(kChargeRowsList);
        QWidget elsewhere;
        // Docks the list under another parent with the account's key alone, so the editor has to
        // take it from there and add the certificate's key. The move also matters for its
        // lifetime, as a Qt parent deletes its children when it is destroyed.
        list->dock(&elsewhere, m_account);

        const int cert = f.certificate(m_account);
        openEditor(cert);
        CertificateEditor *e = editor();
        e->pages->setCurrentIndex(5);
        QCOMPARE(list->parentWidget(), e->chargeRowsPanel);
        QVERIFY(list->isVisible());
        QCOMPARE(list->findChild<QSpinBox *>(QStringLiteral("NACHFULLPER_NOMLS_ID"))->value(), m_account);
        QCOMPARE(list->findChild<QSpinBox *>(QStringLiteral("NACHFULLPER_SPRAVKI_ID"))->value(), cert);
        QCOMPARE(list->findChild<QSpinBox *>(QStringLiteral("NACHFULLPER_STAVKIPER_ID"))->value(), -1);
        const QStringList base = list->property("BaseSql").toStringList();
        // The base query must join the certificates, yet carry no "where" of its own: a condition
        // fixed in it would stay behind whenever the keys change.
        QVERIFY(base.join(QString()).contains(QStringLiteral("left join T_SPRAVKI on (NACHFULLPER_SPRAVKI_ID=SPRAVKI_NPP)")));
        QVERIFY(!base.join(QString()).contains(QStringLiteral("where")));
        QVERIFY(!e->keyPreview());
        // Closed, the editor hides what it docked; the values of the list are
        // no change of the certificate.
        QVERIFY(!caption().endsWith(QLatin1Char('*')));
        closeEditor();
        // The list is one shared window, so a closing editor must not leave it visible.
        QVERIFY(!list->isVisible());
        windows::unregister(QString::fromLatin1(kChargeRowsList));
    }

    // The report button follows the registry while the editor is open: it is enabled when an
    // action of that kind is registered and disabled when the action goes, with no need to open
    // the window again.
    void theReportIsOfferedOnceItsKindIsThere()
    {
        const int cert = f.certificate(m_account);
        // Registering all windows may have brought this kind along, so it is removed to begin from
        // a known state.
        windows::unregister(QString::fromLatin1(kReportKind));
        openEditor(cert);
        CertificateEditor *e = editor();
        QVERIFY(!e->reportButton->isEnabled());
        // -1 is no stored key, so an action that was not run cannot pass for one that was.
        int printed = -1;
        // The editor passes the report kind and the certificate through app(), and both must be
        // set before the action runs. The action holds a reference to a local variable, so it has
        // to be unregistered before the test returns.
        windows::registerAction(QString::fromLatin1(kReportKind), [&printed] {
            QCOMPARE(app().ReportKind, QStringLiteral("spravki_per"));
            printed = app().CertificateId;
        });
        QVERIFY(e->reportButton->isEnabled());
        e->reportButton->click();
        QCOMPARE(printed, cert);
        windows::unregister(QString::fromLatin1(kReportKind));
        QVERIFY(!e->reportButton->isEnabled());
    }
};

// QTEST_MAIN supplies main() with the application object that widgets need. The moc output is
// included because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestCertificateWindows)
#include "tst_certificatewindows.moc"
