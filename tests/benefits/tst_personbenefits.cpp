// The benefit of a person: the resident editor's page "Льготы", what a save
// writes (period, number of persons, archive and calculation marks kept on
// an update, cleared on a new row or copy), the card of the chosen benefit,
// the delete with spreads and documents in one transaction, the spreads over
// utilities (the one-person rule) and over shares, and the lists the editor
// docks with their keys.
#include "benefitsfixture.h"
#include "fieldtyping.h"

#include "accounts/residents.h"
#include "accounts/residentswindows.h"
#include "benefits/benefitspreads.h"
#include "benefits/calculatedbenefits.h"
#include "benefits/dockedlists.h"
#include "benefits/personbenefits.h"
#include "benefits/registry.h"
#include "platform/formwidgets.h"
#include "shell/numberedit.h"
#include "refbooks/bookeditor.h"
#include "refbooks/bookregistry.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

using namespace benefitstest;
using refbooks::BookEditor;
using refbooks::BookList;
using testsupport::scalar;

namespace {

// The tests compare this with the shown message character by character, so a change of the rule's
// wording has to be made here as well.
const QString kOnePerson = QStringLiteral("Кол-во людей на которую рассчитывается льгота равно 1. Нельзя добавить еще человека.");

using testsupport::typeText;

// Finds a widget by its object name at any depth under `w`. A wrong name or a wrong type gives
// null, and many callers use the result without a check, so a renamed field shows up here as a
// crash rather than a failed comparison.
template <typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

// Fetches the editor from the window registry instead of building one, so the object prepared here
// is the one shown later and its fields keep the values of an earlier showing until they are set
// again.
benefits::PersonBenefitEditor *benefitEditor()
{
    return windows::instanceAs<benefits::PersonBenefitEditor>(QStringLiteral("A_T_LGOTU_E"));
}

} // namespace

// Every test function, and every row of a data-driven one, gets its own database and panel from
// init(), while the window registry is shared by the whole run. Tests therefore count rows from
// zero, but must leave the registry usable, which cleanup() takes care of. Rows are prepared by
// plain SQL through the helpers, and the editors and lists are then driven inside modal callbacks.
class TestPersonBenefits : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    // Host of the lists a test docks outside an editor. It has to go before the database does, see
    // cleanup().
    std::unique_ptr<QWidget> m_panel;
    // Keys of the rows init() writes anew: the account, its three residents (the son is archived)
    // and the benefit in the book S_LG. The key of a person's benefit in T_LGOTU is a different
    // one and stays local to each test.
    int m_account = 0, m_holder = 0, m_wife = 0, m_son = 0, m_benefit = 0;

    // Writes a benefit of the holder past the editor, so nothing is stamped or counted: period and
    // number of spread persons are left out of the insert. The fixed values (3 persons, LGOTU_EGD
    // 2, series АБ, start 01.05.2025) are what the copy test expects to find carried over.
    int personBenefit(int lg, int arhive = 0, int estrashcet = 0)
    {
        return insertKey(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, "
                                        "LGOTU_ARHIVE, LGOTU_ESTRASHCET, LGOTU_EGD, LGOTU_SERIA1, LGOTU_DATNLG) "
                                        "values (?, ?, ?, 3, ?, ?, 2, 'АБ', '2025-05-01') returning LGOTU_NPP"),
                         {m_account, m_holder, lg, arhive, estrashcet});
    }
    // Spreads the benefit `lgotu` over `member` with LGOTUKU_KU set. Being plain SQL, it passes by
    // the one-person rule that the list and the editor apply, and it does not touch the person
    // count in T_LGOTU.
    int utilityRow(int lgotu, int member, int archived = 0)
    {
        return insertKey(QStringLiteral("insert into T_LGOTUKU (LGOTUKU_NOMLS_ID, LGOTUKU_LGOTU_ID, LGOTUKU_GILEC_ID, "
                                        "LGOTUKU_GILECNAKOGO_ID, LGOTUKU_KU, LGOTUKU_ARHIVE) values (?, ?, ?, ?, 1, ?) "
                                        "returning LGOTUKU_NPP"),
                         {m_account, lgotu, m_holder, member, archived});
    }
    // Turns a code (KU_CHEL_ID) into the row's key (KU_CHEL_NPP), which is what LG_KU_CHEL_ID is
    // set to. A code that is not in the book is added; the name is the same for whatever code and
    // plays no part in the rule.
    int kindOfPersons(int code)
    {
        const int existing = int(scalar("select KU_CHEL_NPP from S_KU_CHEL where KU_CHEL_ID = ?", {code}));
        if (existing > 0)
            return existing;
        return insertKey(QStringLiteral("insert into S_KU_CHEL (KU_CHEL_ID, KU_CHEL_NAME) values (?, 'одиноко проживающий') "
                                        "returning KU_CHEL_NPP"),
                         {code});
    }
    // Opens the person's benefit editor on `npp` and runs `step` in it.
    void inEditor(int npp, bool editMode, std::function<void(benefits::PersonBenefitEditor *)> step)
    {
        // All four fields are set on every call because the editor instance is reused. A key with
        // `editMode` true edits that row, a key with false starts a copy of it, and -1 starts a
        // new row.
        auto *ed = benefitEditor();
        ed->EditNpp = npp;
        ed->EditMode = editMode;
        ed->CallerCaption = QStringLiteral("Льгота на человека");
        ed->Caller = nullptr;
        // A failed QVERIFY inside `step` leaves just the lambda, and a window that never opened
        // would run no check at all. The flag turns that second case into a failure instead of a
        // silent pass.
        bool ran = false;
        onNextModal([&](QWidget *) {
            ran = true;
            step(ed);
        });
        // Blocks until the window closes, so the step must be queued before this call.
        windows::showModal(ed);
        QVERIFY(ran);
    }
    // Looks the list up by its registered name, whichever panel holds it; the tests check the
    // parent separately.
    BookList *docked(const char *name) { return windows::instanceAs<BookList>(QString::fromLatin1(name)); }
    // All four are plain ints, so a swapped order would compile: account, the person's benefit
    // (T_LGOTU), holder, and last the benefit in the book (S_LG).
    benefits::BenefitKeys keys(int lgotu) const { return {m_account, lgotu, m_holder, m_benefit}; }

private slots:
    // Runs once for the whole class. The books are registered here and nowhere else, while the
    // other two registrations are repeated by cleanup().
    void initTestCase()
    {
        refbooks::registerBooks();
        accounts::registerResidentWindows();
        benefits::registerWindows();
    }
    void init()
    {
        // The database comes first: the panel's lists and all the inserts below work on it.
        m_db = std::make_unique<Databases>();
        m_panel = makePanel();
        m_account = insertKey(QStringLiteral("insert into T_LS (LS_NOMLS) values ('100') returning LS_NPP"));
        auto resident = [&](const char *f, const char *i, int archived) {
            // The sex the card gives the surname when the focus leaves it, so
            // that a card only looked at stays unchanged.
            const QString surname = QString::fromUtf8(f);
            return insertKey(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                                            "GILEC_TIPPROG_ID, GILEC_ARHIVE, GILEC_POL_ID) values (?, ?, ?, 'И.', 0, ?, ?) "
                                            "returning GILEC_NPP"),
                             {m_account, surname, QString::fromUtf8(i), archived, accounts::sexFromSurname(surname)});
        };
        // The first two residents are current and the son is archived, so that the tests can see
        // the "(АРХИВ)" mark in the choices. Holder and son share a surname and differ by first
        // name, which is why the lists are checked by GILEC_NAMEI.
        m_holder = resident("Петров", "Иван", 0);
        m_wife = resident("Петрова", "Анна", 0);
        m_son = resident("Петров", "Олег", 1);
        // Number 12, persons kind 1 (no limit on persons) and LG_MUSOR 1 are read back by the card
        // test as "12", the kind's name and "да".
        m_benefit = insertKey(QStringLiteral("insert into S_LG (LG_NAZVLG, LG_NOMLG, LG_KU_CHEL_ID, LG_MUSOR) "
                                             "values ('Ветеран труда', 12, 1, 1) returning LG_NPP"));
    }
    // Also runs after a failed test, so it must cope with windows still open and steps never used.
    // The order matters: steps first, then windows, then the panel, and the database last, when no
    // list is left to read from it.
    void cleanup()
    {
        dropPendingSteps();
        // A test that broke off inside a modal step may leave its window showing; hidden here, it
        // does not reach into the next test. Registered names that are not windows are skipped.
        for (const QString &n : windows::registeredNames())
            if (QWidget *w = windows::isWindow(n) ? windows::instance(n) : nullptr)
                w->hide();
        // Deleting the panel deletes the widgets parented to it, as Qt does with children.
        m_panel.reset();
        // Puts back the names a test took out: the resident editor test unregisters A_T_LGOTU, and
        // the tests after it need the list again.
        benefits::registerWindows();
        accounts::registerResidentWindows();
        m_db.reset();
    }

    // Goes through the page twice in the same editor object, since docking a list into a window
    // already built and finding it there again are different paths. The wife's benefit on the same
    // account must not appear in the holder's list.
    void residentEditorDocksTheResidentsBenefits()
    {
        const int own = personBenefit(m_benefit);
        const int wifes = insertKey(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID) "
                                                   "values (?, ?, ?) returning LGOTU_NPP"),
                                    {m_account, m_wife, m_benefit});
        Q_UNUSED(wifes);
        auto *ed = windows::instanceAs<BookEditor>(QStringLiteral("A_T_GILEC_E"));
        ed->EditNpp = m_holder;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Жилец");
        // The steps nest: this one runs inside the resident editor, and the one queued further
        // down runs inside the benefit editor opened from the docked list.
        onNextModal([&](QWidget *) {
            auto *page = child<QWidget>(ed, "TabSheetLgoty");
            QVERIFY(page);
            const int index = ed->pages->indexOf(page);
            QCOMPARE(ed->pages->tabText(index), QStringLiteral("Льготы"));
            QVERIFY(ed->pages->isTabEnabled(index));
            ed->pages->setCurrentIndex(index);
            BookList *l = docked("A_T_LGOTU");
            // The list must sit in the editor's own panel, not float as a window of its own.
            QCOMPARE(l->parentWidget(), child<QWidget>(ed, "Panel_LGOTU"));
            QCOMPARE(column(l, QStringLiteral("LGOTU_NPP")), QStringList{QString::number(own)});
            QCOMPARE(child<QSpinBox>(l, "LGOTU_NOMLS_ID")->value(), m_account);

            // A new benefit belongs to this resident and account.
            bool opened = false;
            onNextModal([&](QWidget *w) {
                opened = true;
                auto *be = qobject_cast<benefits::PersonBenefitEditor *>(w);
                QVERIFY(be);
                be->benefitKey->setValue(m_benefit);
                QVERIFY(be->save());
            });
            // The key press opens the benefit editor and returns when it has closed, so `opened`
            // and the row count can be checked right after it.
            QTest::keyClick(l->grid, Qt::Key_Insert);
            QVERIFY(opened);
            QCOMPARE(l->rowCount(), 2);
            // A trailing star marks unsaved changes. A row added through the docked list is
            // written by its own editor and must not make the resident's card look changed.
            QVERIFY(!ed->windowTitle().endsWith(QStringLiteral("*")));
        });
        windows::showModal(ed);
        // Shown again, the editor finds the list among its widgets: the list's
        // keys stay its own (Esc does not close the editor, Enter edits).
        onNextModal([&](QWidget *) {
            auto *page = child<QWidget>(ed, "TabSheetLgoty");
            ed->pages->setCurrentIndex(ed->pages->indexOf(page));
            BookList *l = docked("A_T_LGOTU");
            l->grid->setFocus();
            QTest::keyClick(l->grid, Qt::Key_Escape);
            QVERIFY(ed->isVisible());
            bool edited = false;
            onNextModal([&](QWidget *w) {
                edited = true;
                QVERIFY(qobject_cast<benefits::PersonBenefitEditor *>(w)->windowTitle().endsWith(QStringLiteral(" (изменить)")));
            });
            QTest::keyClick(l->grid, Qt::Key_Return);
            QVERIFY(edited);
            QVERIFY(!ed->windowTitle().endsWith(QStringLiteral("*")));
        });
        windows::showModal(ed);
        // Two rows: the one inserted by SQL and the one added with Insert. The wife's row is left
        // out by the resident key.
        QCOMPARE(scalar("select count(*) from T_LGOTU where LGOTU_GILEC_ID = ? and LGOTU_NOMLS_ID = ?",
                        {m_holder, m_account}),
                 2);

        // Without the benefits part the page stays closed.
        windows::unregister(QStringLiteral("A_T_LGOTU"));
        // The editor is not shown again between the unregistering and this check, so the tab has
        // to follow the registry at once. cleanup() registers the list again.
        QVERIFY(!ed->pages->isTabEnabled(ed->pages->indexOf(child<QWidget>(ed, "TabSheetLgoty"))));
    }

    // Saves the same benefit three times and compares the whole row each time: as new, after
    // spreads and a change of period, and with both marks set beforehand. Calculation period,
    // person count and marks come from the save itself, not from fields the test fills in.
    void saveStampsPeriodCountsPersonsAndKeepsMarks()
    {
        testsupport::run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 4, GLOBAL_SETTINGS_YEAR = 2025"));
        auto *l = qobject_cast<benefits::PersonBenefitsList *>(benefits::dockPersonBenefits(m_panel.get(), m_account, m_holder));
        QVERIFY(l);
        onNextModal([&](QWidget *w) {
            auto *be = qobject_cast<benefits::PersonBenefitEditor *>(w);
            be->benefitKey->setValue(m_benefit);
            // The number of persons entered by hand; it stays 2 through all three saves, unlike
            // LGOTU_KOLCHELLG, which the save counts from the spreads.
            child<IntegerEdit>(be, "LGOTU_KOLVOCHEL")->setValue(2);
            QVERIFY(be->save());
        });
        l->newRow();
        // The database is new for this test, so the highest key is the row just written.
        const int key = int(scalar("select max(LGOTU_NPP) from T_LGOTU"));
        // Keys are generated and differ from run to run. Subtracting the expected key gives 0 when
        // it is right, which keeps the expected text constant; the casts give the parameters a
        // definite type.
        const QString row = QStringLiteral("select LGOTU_NOMLS_ID - cast(? as integer), LGOTU_GILEC_ID - cast(? as integer), LGOTU_LG_ID - cast(? as integer), LGOTU_MONTH, "
                                           "LGOTU_YEAR, LGOTU_KOLCHELLG, LGOTU_ESTRASHCET, LGOTU_ARHIVE, LGOTU_KOLVOCHEL, "
                                           "LGOTU_DOCLGS1_ID, LGOTU_DATNLG from T_LGOTU where LGOTU_NPP = ?");
        const QList<fb::Value> args{m_account, m_holder, m_benefit, key};
        // Read in column order: three matching keys, month 4, year 2025, nobody counted yet, both
        // marks clear, 2 persons as entered, -1 for no document kind chosen, and an empty start
        // date.
        QCOMPARE(dump(row, args), QStringList{QStringLiteral("0|0|0|4|2025|0|0|0|2|-1|")});

        // Two family members later and saved again: two persons.
        utilityRow(key, m_holder);
        // The two rows alone change nothing in T_LGOTU; the next save has to count them.
        utilityRow(key, m_wife);
        testsupport::run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 5"));
        inEditor(key, true, [&](auto *ed) { QVERIFY(ed->save()); });
        // Month 4 has become 5 and the counted persons 0 have become 2. The later 2 is the number
        // entered by hand and equals the count by coincidence.
        QCOMPARE(dump(row, args), QStringList{QStringLiteral("0|0|0|5|2025|2|0|0|2|-1|")});

        // An archived benefit calculated earlier stays so when saved.
        testsupport::run(QStringLiteral("update T_LGOTU set LGOTU_ARHIVE = 1, LGOTU_ESTRASHCET = 1"));
        inEditor(key, true, [&](auto *ed) { QVERIFY(ed->save()); });
        // Same row as before except for the two marks, now 1 and 1: an update must leave them as
        // they were, where a new row or a copy clears them.
        QCOMPARE(dump(row, args), QStringList{QStringLiteral("0|0|0|5|2025|2|1|1|2|-1|")});
    }

    // The card's dates and documents as a clerk types them: a benefit that
    // ends before it starts, a document issued before its holder was born or
    // ending before its issue, a number with a sign no document has, a series
    // longer than its column: each refused in words naming the field, nothing
    // written; a sound value stored as typed.
    void fieldsKeepOrRefuse_data()
    {
        // Serves twice, as the object name of the input field and as the column read back from
        // T_LGOTU, so the two must be spelled alike.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed"); // a date as its digits
        // Empty means the value must be accepted and stored; otherwise the save is refused with
        // these words and nothing is written.
        QTest::addColumn<QString>("refusal");
        // The start date 01.05.2025 is set by the test body, so this value is one day too early.
        // The next row takes the boundary itself: the same day is allowed.
        QTest::newRow("benefit ends before it starts")
            << "LGOTU_DATKLG" << "30042025"
            << "Поле \"Дата окончания льготы\": дата 30.04.2025 раньше, чем \"Дата начала льготы\" 01.05.2025";
        QTest::newRow("benefit ends the day it starts") << "LGOTU_DATKLG" << "01052025" << "";
        // Measured against the birth date 02.02.1960, which the test body writes into the holder's
        // row.
        QTest::newRow("document issued before the birth")
            << "LGOTU_DOC_DATEVID1" << "01011950"
            << "Поле \"Дата выдачи документа №1\": дата 01.01.1950 раньше, чем \"Дата рождения\" 02.02.1960";
        QTest::newRow("document issued after the birth") << "LGOTU_DOC_DATEVID1" << "01011990" << "";
        // The issue date of document 2, 01.01.2010, is also preset by the test body.
        QTest::newRow("document ends before its issue")
            << "LGOTU_DOC_DATEOKONCH2" << "01012000"
            << "Поле \"Дата окончания документа №2\": дата 01.01.2000 раньше, чем \"Дата выдачи документа №2\" 01.01.2010";
        QTest::newRow("number with a star") << "LGOTU_NOMER3" << "12*34" << "В поле \"Номер документа №3\" допускаются";
        QTest::newRow("number with a slash") << "LGOTU_NOMER3" << "12/34" << "";
        // Eight letters fill the column exactly; the next row adds a ninth and is refused.
        QTest::newRow("series as long as its column") << "LGOTU_SERIA1" << "АБВГДЕЖЗ" << "";
        QTest::newRow("series one sign longer")
            << "LGOTU_SERIA1" << "АБВГДЕЖЗИ" << "Поле \"Серия документа №1\" не может быть длиннее 8 символов";
    }
    void fieldsKeepOrRefuse()
    {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        // The insert in init() gives no birth date, so the comparison with the document's issue
        // date needs one written here. It must precede the opening of the editor.
        testsupport::run(QStringLiteral("update T_GILEC set GILEC_DATAROG = '1960-02-02' where GILEC_NPP = ?"), {m_holder});
        auto *l = qobject_cast<benefits::PersonBenefitsList *>(benefits::dockPersonBenefits(m_panel.get(), m_account, m_holder));
        QVERIFY(l);
        bool ran = false;
        onNextModal([&](QWidget *w) {
            ran = true;
            auto *be = qobject_cast<benefits::PersonBenefitEditor *>(w);
            be->benefitKey->setValue(m_benefit);
            // These two dates are the lower bounds for the rows about the end of the benefit and
            // the end of document 2. Changing them means changing the refusal texts in the data
            // too.
            child<BlankDateEdit>(be, "LGOTU_DATNLG")->setDate(QDate(2025, 5, 1));
            child<BlankDateEdit>(be, "LGOTU_DOC_DATEVID2")->setDate(QDate(2010, 1, 1));
            // Date fields are found by this type as well, so one lookup serves dates, numbers and
            // series.
            auto *field = be->findChild<QLineEdit *>(column);
            QVERIFY(field);
            field->setFocus();
            // With everything selected, the typed text replaces what the field holds instead of
            // being added to it.
            field->selectAll();
            typeText(field, typed);
            // Taken before the save, so that the check can compare the field afterwards with what
            // the clerk saw, formatting included.
            const QString shown = field->text();
            msg::Script script;
            be->saveButton->click();
            testsupport::checkSaveAnswer(script, refusal, be, field, shown);
            // After a refusal the card still holds unsaved input. Closing it must not raise a
            // question that no script is left to answer.
            be->CloseWithoutAsking = true;
            be->close();
        });
        l->newRow();
        QVERIFY(ran);
        if (!refusal.isEmpty()) {
            // A refused new card must leave the table empty; there is no stored value to compare,
            // so the test ends here.
            QCOMPARE(int(scalar("select count(*) from T_LGOTU")), 0);
            return;
        }
        // Dates are read back in the same digits they were typed in.
        const QString stored = column.contains(QLatin1String("DAT"))
                                   ? testsupport::text(QStringLiteral("select lpad(extract(day from %1), 2, '0') || "
                                                                      "lpad(extract(month from %1), 2, '0') || "
                                                                      "extract(year from %1) from T_LGOTU")
                                                           .arg(column))
                                   : testsupport::text(QStringLiteral("select %1 from T_LGOTU").arg(column));
        // Dates were put together from day and month padded to two digits and the year: 1 May 2025
        // reads "01052025", just as typed. Other columns are compared as they stand.
        QCOMPARE(stored, typed);
    }

    // The source carries both marks and one spread, so that anything wrongly taken over would show
    // in the copy.
    void copyStartsWithoutMarksAndSpreads()
    {
        const int source = personBenefit(m_benefit, 1, 1);
        utilityRow(source, m_wife);
        // An existing key with edit mode off: the fields are filled from the source, but the title
        // says new and the save inserts.
        inEditor(source, false, [&](auto *ed) {
            QVERIFY(ed->windowTitle().endsWith(QStringLiteral(" (новый)")));
            QCOMPARE(child<QLineEdit>(ed, "LGOTU_SERIA1")->text(), QStringLiteral("АБ"));
            QVERIFY(ed->save());
        });
        const int copy = int(scalar("select max(LGOTU_NPP) from T_LGOTU"));
        // Had the save updated the source, the highest key would still be the source's.
        QVERIFY(copy != source);
        // The three zeros after the keys are the person count and the two marks, all started
        // afresh. LGOTU_EGD, series and start date come from the source.
        QCOMPARE(dump("select LGOTU_NOMLS_ID - cast(? as integer), LGOTU_GILEC_ID - cast(? as integer), LGOTU_LG_ID - cast(? as integer), LGOTU_KOLCHELLG, LGOTU_ARHIVE, "
                      "LGOTU_ESTRASHCET, LGOTU_EGD, LGOTU_SERIA1, LGOTU_DATNLG from T_LGOTU where LGOTU_NPP = ?",
                      {m_account, m_holder, m_benefit, copy}),
                 QStringList{QStringLiteral("0|0|0|0|0|0|2|АБ|01.05.2025")});
        QCOMPARE(scalar("select count(*) from T_LGOTUKU where LGOTUKU_LGOTU_ID = ?", {copy}), 0);
    }

    void cardShowsTheChosenBenefitsRules()
    {
        // Differs from the first benefit in each rule the card is checked for (persons kind 2,
        // LG_MUSOR 0) and adds an area norm, so text left over from the earlier choice would be
        // noticed.
        const int other = insertKey(QStringLiteral("insert into S_LG (LG_NAZVLG, LG_NOMLG, LG_KU_CHEL_ID, LG_MUSOR, "
                                                   "LG_TEHOB_PLOSHAD_ID, LG_KU) values ('Блокадник', 7, 2, 0, 3, 0.5) "
                                                   "returning LG_NPP"));
        const int key = personBenefit(m_benefit);
        inEditor(key, true, [&](benefits::PersonBenefitEditor *ed) {
            QCOMPARE(ed->benefitName->text(), QStringLiteral("Ветеран труда"));
            QCOMPARE(ed->cardText(QStringLiteral("LG_NOMLG")), QStringLiteral("12"));
            QCOMPARE(ed->cardText(QStringLiteral("LG_MUSOR")), QStringLiteral("да"));
            QCOMPARE(ed->cardText(QStringLiteral("KU_CHEL_NAME")),
                     QStringLiteral("все лица, на которых распространена льгота"));
            // Another benefit chosen in the book: the card follows at once.
            ModalCatcher chooser([&](QWidget *w) {
                auto *l = qobject_cast<BookList *>(w);
                QVERIFY(l);
                // Picks the row by key, so the order of the book does not matter. If the key were
                // missing, another row would be chosen and the comparison of benefitKey below
                // would fail.
                for (int r = 0; r < l->rowCount(); ++r)
                    if (l->value(r, QStringLiteral("LG_NPP")).toInt() == other)
                        l->setCurrentRow(r);
                l->chooseRow();
            });
            // Opens the book and returns after the choice. The catcher above must already exist,
            // as nothing else would act in that window.
            ed->benefitName->clickButton();
            QCOMPARE(ed->benefitKey->value(), other);
            QCOMPARE(ed->benefitName->text(), QStringLiteral("Блокадник"));
            QCOMPARE(ed->cardText(QStringLiteral("LG_MUSOR")), QStringLiteral("нет"));
            QCOMPARE(ed->cardText(QStringLiteral("TEHOB_PLOSHAD_NAME")), QStringLiteral("соц. норма одиноко проживающего"));
            QCOMPARE(ed->cardText(QStringLiteral("KU_CHEL_NAME")), QStringLiteral("только льготник"));
            // Choosing in the book counts as a change to the card, though no field was typed in.
            QVERIFY(ed->windowTitle().endsWith(QStringLiteral(" *")));
            QVERIFY(ed->save());
        });
        QCOMPARE(scalar("select LGOTU_LG_ID from T_LGOTU where LGOTU_NPP = ?", {key}), other);
    }

    // Runs the delete twice, first with the documents made to refuse it and then freely. A second
    // benefit with the same kinds of rows shows that a delete keeps to its own key.
    void deleteTakesSpreadsAndDocumentsOrNothing()
    {
        const int key = personBenefit(m_benefit);
        const int kept = personBenefit(m_benefit);
        for (int b : {key, kept}) {
            utilityRow(b, m_wife);
            testsupport::run(QStringLiteral("insert into T_LGOTUDOLI (LGOTUDOLI_NOMLS_ID, LGOTUDOLI_LGOTU_ID) values (?, ?)"),
                             {m_account, b});
            testsupport::run(QStringLiteral("insert into T_DOCLG (DOCLG_NOMLS_ID, DOCLG_LGOTU_ID) values (?, ?)"),
                             {m_account, b});
        }
        // RDB$DATABASE has exactly one row in Firebird, so the four counts arrive as one line,
        // such as "2|2|2|2".
        const QString counts = QStringLiteral(
            "select (select count(*) from T_LGOTU), (select count(*) from T_LGOTUKU), (select count(*) from T_LGOTUDOLI), "
            "(select count(*) from T_DOCLG) from rdb$database");
        BookList *l = benefits::dockPersonBenefits(m_panel.get(), m_account, m_holder);
        // Ends with a comparison because the loop says nothing when the key is not in the list;
        // deleting whatever row was current would spoil the counts.
        auto select = [&](int npp) {
            for (int r = 0; r < l->rowCount(); ++r)
                if (l->value(r, QStringLiteral("LGOTU_NPP")).toInt() == npp)
                    l->setCurrentRow(r);
            QCOMPARE(l->currentKey(), npp);
        };
        // The documents refuse to go: nothing goes.
        fb::executeDdl(app().IBDatabase1, QStringLiteral("create exception E_KEEP 'документ занят'"));
        // Makes the deletion of any T_DOCLG row fail, which breaks the delete in the middle of its
        // tables and shows whether they share a transaction.
        fb::executeDdl(app().IBDatabase1, QStringLiteral("create trigger T_DOCLG_KEEP for T_DOCLG before delete as "
                                                         "begin exception E_KEEP; end"));
        {
            msg::Script script;
            script.answer(msg::Button::Yes);
            select(key);
            // Called directly and not by the Delete key: the exception must reach this macro, and
            // Qt does not support exceptions passing through event delivery.
            QVERIFY_THROWS_EXCEPTION(fb::Error, l->deleteRow());
        }
        // Spreads, shares and the benefit itself are all still there, for both benefits.
        QCOMPARE(dump(counts), QStringList{QStringLiteral("2|2|2|2")});
        fb::executeDdl(app().IBDatabase1, QStringLiteral("drop trigger T_DOCLG_KEEP"));
        // Reads the list again after the failed delete, so the second attempt starts from the rows
        // in the database.
        l->reopen();
        msg::Script script;
        script.answer(msg::Button::Yes);
        select(key);
        QTest::keyClick(l->grid, Qt::Key_Delete);
        // One question covers the whole delete; the dependent rows raise none of their own.
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Удалить текущую запись?")});
        QCOMPARE(dump(counts), QStringList{QStringLiteral("1|1|1|1")});
        // The total of one would also fit if the wrong spread had gone, so the remaining row is
        // checked to belong to the other benefit.
        QCOMPARE(scalar("select count(*) from T_LGOTUKU where LGOTUKU_LGOTU_ID = ?", {kept}), 1);
        QCOMPARE(l->rowCount(), 1);
    }

    void onePersonRule_data()
    {
        // The code in KU_CHEL_ID, not the key; the test body turns it into a key.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("refused");
        QTest::newRow("all persons") << 1 << false;
        QTest::newRow("holder only") << 2 << true;
        QTest::newRow("kind 4") << 4 << true;
    }
    // Tries the rule at each way to a second row: New and Copy in the list, then a save in an
    // editor opened without the list. Refusals must come with the same message each time, and
    // editing the row that exists must stay possible.
    void onePersonRule()
    {
        QFETCH(int, kind);
        QFETCH(bool, refused);
        // Must be done before the spreads are docked. It has no condition, as init() leaves a
        // single benefit in the book.
        testsupport::run(QStringLiteral("update S_LG set LG_KU_CHEL_ID = ?"), {kindOfPersons(kind)});
        const int key = personBenefit(m_benefit);
        auto *l = qobject_cast<benefits::UtilitySpreadList *>(benefits::dockUtilitySpreads(m_panel.get(), keys(key)));
        QVERIFY(l);
        QCOMPARE(l->rowCount(), 0);
        // The first member is always taken.
        {
            msg::Script script;
            onNextModal([&](QWidget *w) {
                auto *ed = qobject_cast<benefits::UtilitySpreadEditor *>(w);
                ed->member.names->setCurrentIndex(0);
                QVERIFY(ed->save());
            });
            l->newRow();
            QVERIFY(script.texts().isEmpty());
        }
        QCOMPARE(l->rowCount(), 1);
        const QString count = QStringLiteral("select count(*) from T_LGOTUKU where LGOTUKU_LGOTU_ID = ?");
        // One row exists at this point. Where more are allowed, New and Copy add one each: 1 + 1 +
        // 1 = 3.
        const qint64 expected = refused ? 1 : 3;

        msg::Script script;
        {
            // Unlike a single queued step, the catcher serves both windows, the one from New and
            // the one from Copy. When the rule refuses, it has nothing to do, and no step is left
            // over for a later window.
            ModalCatcher catcher([&](QWidget *w) {
                if (auto *ed = qobject_cast<BookEditor *>(w))
                    ed->save();
            });
            l->newRow();
            // Copy works on the current row, so one is set explicitly after New.
            l->setCurrentRow(0);
            l->copyRow();
        }
        QCOMPARE(scalar(count, {key}), expected);
        const QStringList twice{kOnePerson, kOnePerson};
        // One message for New and one for Copy.
        QCOMPARE(script.texts(), refused ? twice : QStringList());
        if (refused)
            QCOMPARE(script.shown().first().caption, QStringLiteral("ВНИМАНИЕ"));

        // The editor's save of a new row applies the rule too; editing the
        // one row does not.
        script.clear();
        // Shown directly, the editor is not held back by the check the list makes before opening
        // it, so its own save has to refuse.
        auto *ed = windows::instanceAs<benefits::UtilitySpreadEditor>(QStringLiteral("A_T_LGOTUKU_E"));
        ed->EditNpp = -1;
        ed->CallerCaption = l->windowTitle();
        ed->Caller = l;
        // save() reports the refusal by returning false. The window still opens in both cases.
        onNextModal([&](QWidget *) { QCOMPARE(ed->save(), !refused); });
        windows::showModal(ed);
        // From three rows to four where allowed; still one where refused.
        QCOMPARE(scalar(count, {key}), expected + (refused ? 0 : 1));
        // The first member's row, which under the rule is also the sole one.
        ed->EditNpp = int(scalar("select min(LGOTUKU_NPP) from T_LGOTUKU"));
        ed->EditMode = true;
        onNextModal([&](QWidget *) {
            ed->check(QStringLiteral("LGOTUKU_MUSOR"))->setChecked(true);
            QVERIFY(ed->save());
        });
        windows::showModal(ed);
        QCOMPARE(scalar("select LGOTUKU_MUSOR from T_LGOTUKU where LGOTUKU_NPP = ?", {ed->EditNpp}), 1);
        // The script was cleared before the direct save, so a refusal leaves exactly one message,
        // and the edit that followed adds none.
        QCOMPARE(script.texts(), refused ? QStringList(kOnePerson) : QStringList());
    }

    // Edits an archived row and then adds a new one in the same editor object, which would show an
    // archive flag or a member left over from the first showing.
    void utilitySpreadEditorOffersTheFamily()
    {
        const int key = personBenefit(m_benefit);
        const int archivedRow = utilityRow(key, m_son, 1);
        auto *l = benefits::dockUtilitySpreads(m_panel.get(), keys(key));
        QCOMPARE(column(l, QStringLiteral("GILEC_NAMEI")), QStringList{"Олег"});
        QCOMPARE(column(l, QStringLiteral("DANET_KU")), QStringList{"да"});
        auto *ed = windows::instanceAs<benefits::UtilitySpreadEditor>(QStringLiteral("A_T_LGOTUKU_E"));
        // An archived row edited keeps its flag; a new one right after has none.
        onNextModal([&](QWidget *) {
            // The choice shows the resident's key, the name and the archive mark. An archived
            // resident stays selectable, otherwise opening this row would lose its member.
            QCOMPARE(ed->member.names->currentText(), QStringLiteral("%1 Петров Олег И. (АРХИВ)").arg(m_son));
            QCOMPARE(ed->member.names->count(), 3);
            QVERIFY(ed->check(QStringLiteral("LGOTUKU_KU"))->isChecked());
            // Index 1 is the wife, as the stored key below confirms.
            ed->member.names->setCurrentIndex(1);
            QVERIFY(ed->save());
        });
        l->setCurrentRow(0);
        l->editRow();
        onNextModal([&](QWidget *) {
            // Nobody is preselected in a new row, and a save without a member is accepted: it
            // writes 0.
            QCOMPARE(ed->member.names->currentIndex(), -1);
            QVERIFY(ed->save());
        });
        l->newRow();
        // First line: the wife, LGOTUKU_KU still set, the archive flag kept at 1. Second line: no
        // member and every flag 0. The last two columns are differences from the account and
        // holder keys.
        QCOMPARE(dump("select LGOTUKU_GILECNAKOGO_ID, LGOTUKU_KU, LGOTUKU_MUSOR, LGOTUKU_ARHIVE, LGOTUKU_NOMLS_ID - cast(? as integer), "
                      "LGOTUKU_GILEC_ID - cast(? as integer) from T_LGOTUKU where LGOTUKU_LGOTU_ID = ? order by LGOTUKU_NPP",
                      {m_account, m_holder, key}),
                 (QStringList{QStringLiteral("%1|1|0|1|0|0").arg(m_wife), QStringLiteral("0|0|0|0|0|0")}));
        Q_UNUSED(archivedRow);
    }

    // The spread stores the share's owner beside the share. The test shows when that stored owner
    // is renewed: on choosing the share, not on saving the row.
    void shareSpreadKeepsTheOwnerItWasWrittenWith()
    {
        // Owned by the archived son; the second share has no owner, which the choice must show as
        // an empty name rather than leave out.
        const int share = insertKey(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_NOMER, DOLI_CHISL, "
                                                   "DOLI_ZNAM) values (?, ?, 1, 1, 2) returning DOLI_NPP"),
                                    {m_account, m_son});
        insertKey(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_NOMER, DOLI_CHISL, DOLI_ZNAM) "
                                 "values (?, 2, 1, 2) returning DOLI_NPP"),
                  {m_account});
        const int key = personBenefit(m_benefit);
        auto *l = benefits::dockShareSpreads(m_panel.get(), keys(key));
        auto *ed = windows::instanceAs<benefits::ShareSpreadEditor>(QStringLiteral("A_T_LGOTUDOLI_E"));
        onNextModal([&](QWidget *) {
            QCOMPARE(ed->share.names->count(), 2);
            QCOMPARE(ed->share.names->itemText(0), QStringLiteral("Доля 1/2 ,владелец Петров Олег И. (АРХИВ)"));
            QCOMPARE(ed->share.names->itemText(1), QStringLiteral("Доля 1/2 ,владелец "));
            ed->share.names->setCurrentIndex(0);
            // Qt emits activated for a choice by the user and not for setCurrentIndex, so the
            // signal is sent by hand. The owner is taken from the share when it arrives.
            emit ed->share.names->activated(0);
            ed->check(QStringLiteral("LGOTUDOLI_RASPOTOPL"))->setChecked(true);
            QVERIFY(ed->save());
        });
        l->newRow();
        const QString row = QStringLiteral("select LGOTUDOLI_DOLA_ID - cast(? as integer), LGOTUDOLI_GILEC_DOLI_ID, LGOTUDOLI_RASPOPLG, "
                                           "LGOTUDOLI_RASPOTOPL, LGOTUDOLI_GILEC_ID - cast(? as integer), LGOTUDOLI_ARHIVE from T_LGOTUDOLI");
        // The share matches, the owner is the son, LGOTUDOLI_RASPOTOPL is 1 and the other flags
        // are 0. The holder's key is subtracted like the share's.
        QCOMPARE(dump(row, {share, m_holder}), QStringList{QStringLiteral("0|%1|0|1|0|0").arg(m_son)});
        QCOMPARE(column(l, QStringLiteral("GILEC_NAMEI")), QStringList{"Олег"});
        QCOMPARE(column(l, QStringLiteral("DANET_RASPOTOPL")), QStringList{"да"});

        // The share changes hands: the row keeps its owner until the share is
        // chosen again.
        testsupport::run(QStringLiteral("update T_DOLI set DOLI_GILEC_ID = ? where DOLI_NPP = ?"), {m_wife, share});
        l->setCurrentRow(0);
        // Saved without touching the choice, so the owner recorded earlier must survive although
        // the share now belongs to the wife.
        onNextModal([&](QWidget *) { QVERIFY(ed->save()); });
        l->editRow();
        QCOMPARE(dump(row, {share, m_holder}), QStringList{QStringLiteral("0|%1|0|1|0|0").arg(m_son)});
        onNextModal([&](QWidget *) {
            // The same share, chosen again: the index does not change, yet the owner is read anew
            // and becomes the wife.
            emit ed->share.names->activated(0);
            QVERIFY(ed->save());
        });
        l->editRow();
        QCOMPARE(dump(row, {share, m_holder}), QStringList{QStringLiteral("0|%1|0|1|0|0").arg(m_wife)});
    }

    // Opens the pages one after another and checks that each list lands in its own panel with this
    // benefit's rows. The second benefit has rows in the same tables that must stay out.
    void editorPagesDockTheBenefitsLists()
    {
        const int key = personBenefit(m_benefit);
        const int other = personBenefit(m_benefit);
        utilityRow(key, m_wife);
        utilityRow(other, m_son);
        testsupport::run(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_LGOTU_ID, "
                                        "LGPOTERIFULL_SUMMA, LGPOTERIFULL_USLUG_ID) values (?, ?, 10.5, 2)"),
                         {m_account, key});
        testsupport::run(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_LGOTU_ID, "
                                        "LGPOTERIFULL_SUMMA, LGPOTERIFULL_USLUG_ID) values (?, ?, 1.25, 1)"),
                         {m_account, key});
        testsupport::run(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_LGOTU_ID, "
                                        "LGPOTERIFULL_SUMMA) values (?, ?, 99)"),
                         {m_account, other});
        inEditor(key, true, [&](benefits::PersonBenefitEditor *ed) {
            // A hidden tab keeps its place in the count and the numbering, so the pages opened
            // below are 2, 3 and 4.
            QVERIFY(!ed->pages->isTabVisible(1));
            QCOMPARE(ed->pages->count(), 5);
            ed->pages->setCurrentIndex(2);
            BookList *spread = docked("A_T_LGOTUKU");
            QCOMPARE(spread->parentWidget(), ed->utilitiesPanel);
            QCOMPARE(column(spread, QStringLiteral("GILEC_NAMEI")), QStringList{"Анна"});
            QCOMPARE(child<QSpinBox>(spread, "LGOTUKU_NOMLS_ID")->value(), m_account);
            QCOMPARE(child<QSpinBox>(spread, "LGOTUKU_GILEC_ID")->value(), m_holder);
            ed->pages->setCurrentIndex(3);
            QCOMPARE(docked("A_T_LGOTUDOLI")->parentWidget(), ed->sharesPanel);
            ed->pages->setCurrentIndex(4);
            auto *calc = windows::instanceAs<benefits::CalculatedBenefitsList>(QStringLiteral("A_T_LGPOTERIFULL"));
            QCOMPARE(calc->parentWidget(), ed->calculationsPanel);
            // The amount inserted second comes first, so the order is not that of insertion. Both
            // are shown with two decimals.
            QCOMPARE(column(calc, QStringLiteral("LGPOTERIFULL_SUMMA")), (QStringList{"1.25", "10.50"}));
            // 10.5 + 1.25; the 99 of the other benefit must not be in it.
            QCOMPARE(calc->total().toString(2), QStringLiteral("11.75"));
            QCOMPARE(calc->benefitKey(), key);
            // Looking through the pages docks lists and fills their key fields, none of which may
            // mark the card as changed.
            QVERIFY(!ed->windowTitle().endsWith(QStringLiteral("*")));
        });
        // A new benefit opens no further page before it is written.
        msg::Script script;
        // The attempt to leave the first page of an unwritten benefit raises a question. Answered
        // No, nothing is saved and the editor goes back to page 0.
        script.answer(msg::Button::No);
        inEditor(-1, true, [&](benefits::PersonBenefitEditor *ed) {
            ed->pages->setCurrentIndex(2);
            QCOMPARE(ed->pages->currentIndex(), 0);
        });
        // One question in all, so closing the untouched card asked nothing more.
        QCOMPARE(script.shown().size(), 1);
    }

    // The clerk types the number alone; account, benefit in the book, person's benefit and holder
    // must come from the keys the list was docked with.
    void presentedDocumentsTakeTheBenefitsKeys()
    {
        const int key = personBenefit(m_benefit);
        auto *l = benefits::dockPresentedDocuments(m_panel.get(), keys(key));
        QVERIFY(l);
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            child<QLineEdit>(ed, "DOCLG_NOMER")->setText(QStringLiteral("123456789012345"));
            QVERIFY(ed->save());
        });
        l->newRow();
        // Four zeros for the four matching keys, -1 for a document kind not chosen, and the
        // fifteen-digit number unshortened.
        QCOMPARE(dump("select DOCLG_NOMLS_ID - cast(? as integer), DOCLG_LG_ID - cast(? as integer), DOCLG_LGOTU_ID - cast(? as integer), DOCLG_GILEC_ID - cast(? as integer), DOCLG_DOCLGS_ID, "
                      "DOCLG_NOMER from T_DOCLG",
                      {m_account, m_benefit, key, m_holder}),
                 QStringList{QStringLiteral("0|0|0|0|-1|123456789012345")});
        // A copy stays with the same benefit, holder and account.
        l->setCurrentRow(0);
        onNextModal([&](QWidget *w) { QVERIFY(qobject_cast<BookEditor *>(w)->save()); });
        l->copyRow();
        // The original and its copy. A copy that lost one of the three keys would not be counted.
        QCOMPARE(scalar("select count(*) from T_DOCLG where DOCLG_LGOTU_ID = ? and DOCLG_GILEC_ID = ? and DOCLG_NOMLS_ID = ?",
                        {key, m_holder, m_account}),
                 2);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include must follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPersonBenefits)
#include "tst_personbenefits.moc"
