// The benefits book and its seven classification books: guards of the
// protected books and of the archive, the required name, the usage check
// before a delete (the three numbered documents of a person's benefit
// included), the quick search of the benefit types, the defaults a new
// benefit stores, the list's filters, search and full recalculation, and the
// editor's pages of required documents and holders.
#include "benefitsfixture.h"

#include "benefits/benefitsbook.h"
#include "benefits/classbooks.h"
#include "benefits/registry.h"
#include "refbooks/bookeditor.h"
#include "refbooks/bookregistry.h"
#include "shell/lookup.h"
#include "shell/richtextwindow.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

using namespace benefitstest;
using refbooks::BookEditor;
using refbooks::BookList;
using testsupport::scalar;

namespace {

const QString kArchive = QStringLiteral("В архивной базе нельзя делать изменения");
// Refused outside the administrator mode, with the way into it.
const QString kProtected = QStringLiteral("Элементы этого справочника нельзя редактировать!\n"
                                               "Режим настройки администратора включается в главном окне клавишами "
                                               "Ctrl+Alt+Shift+F12.");
// The empty name, named as its label reads.
const QString kRequired = QStringLiteral("Не заполнены все обязательные для заполнения поля: \"Наименование\"");

// Fetches the registered window by its book name, so repeated calls in one test reach the same
// list. Names go through fromLatin1 and must stay plain ASCII.
BookList *list(const char *name)
{
    return windows::instanceAs<BookList>(QString::fromLatin1(name));
}

// Searches the whole tree below w for an object name and returns null when none matches. The tests
// use the result without checking it, so the name must match the one the editor gives its input.
template <typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

// Types text as the keyboard does, one character a key (any alphabet).
void typeText(QWidget *w, const QString &text)
{
    // The key code is left unknown on purpose: the character travels only in the event's text,
    // which is what makes Cyrillic letters possible here. sendEvent delivers at once, so the
    // widget has handled each letter before the next one is built.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Compares both sides as text, so an int key matches whatever number type the list returns. The
// first matching row wins, and -1 means no row has the value.
int rowOf(BookList *l, const QString &field, const QVariant &value)
{
    for (int r = 0; r < l->rowCount(); ++r)
        if (l->value(r, field).toString() == value.toString())
            return r;
    return -1;
}

} // namespace

// Each test function, and each data row, works on its own Databases made in init. That is why
// tests can compare whole tables or count all rows without a where clause.
class TestBenefitBooks : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;

    // Adds a benefit directly in the table, past the editor and its checks, and returns its
    // LG_NPP. The group is the key returned by element(), not the group's code; -1 leaves the
    // benefit without a group.
    int benefit(const char *name, int group = -1, int number = 0)
    {
        return insertKey(QStringLiteral("insert into S_LG (LG_NAZVLG, LG_LG_GROUP_ID, LG_NOMLG) values (?, ?, ?) "
                                        "returning LG_NPP"),
                         {QString::fromUtf8(name), group, number});
    }
    int element(const char *table, const char *name, int code = -1)
    {
        // Column names are derived from the table name by dropping its first two characters:
        // S_LG_GROUP gives LG_GROUP, hence LG_GROUP_ID, LG_GROUP_NAME and LG_GROUP_NPP. A table
        // that breaks this naming cannot be filled here. The _ID column takes the code, which may
        // repeat; the returned _NPP is the key that other rows refer to.
        const QString t = QString::fromLatin1(table);
        const QString stem = t.mid(2);
        return insertKey(QStringLiteral("insert into %1 (%2_ID, %2_NAME) values (?, ?) returning %2_NPP").arg(t, stem),
                         {code, QString::fromUtf8(name)});
    }
    // Runs `command` on the list and hands the editor it opens to `step`.
    void withEditor(std::function<void()> command, std::function<void(BookEditor *)> step)
    {
        // Without this flag a command that opens nothing would pass silently, because the checks
        // inside step would never run.
        bool opened = false;
        {
            // The catcher must exist before the command runs, since the editor opens during that
            // call. A failing QVERIFY in this lambda or in step leaves only that lambda: the test
            // is marked failed, but the code after it still runs.
            ModalCatcher catcher([&](QWidget *w) {
                opened = true;
                auto *ed = qobject_cast<BookEditor *>(w);
                QVERIFY(ed);
                step(ed);
            });
            command();
        }
        QVERIFY(opened);
    }

private slots:
    void initTestCase()
    {
        // Done once for the whole run; cleanup repeats only the registration of the benefit
        // windows.
        refbooks::registerBooks();
        benefits::registerWindows();
    }
    void init()
    {
        m_db = std::make_unique<Databases>();
    }
    void cleanup()
    {
        dropPendingSteps();
        // QtTest calls cleanup after a failed test too, so a window left open by an early return
        // is hidden here. Only windows for which isWindow holds are fetched.
        for (const QString &n : windows::registeredNames())
            if (QWidget *w = windows::isWindow(n) ? windows::instance(n) : nullptr)
                w->hide();
        // Docked lists went into panels of windows that are gone; start anew.
        benefits::registerWindows();
        // The databases go last, after the windows that show their data have been hidden.
        m_db.reset();
    }

    void benefitMenusHaveTheirWindows()
    {
        // The window name is passed as the failure message, so a missing registration is reported
        // by name.
        for (const char *n : {"A_S_LG", "A_S_LG_GROUP", "A_S_DOCLGS", "A_S_TIPLG", "A_S_TEHOB_PLOSHAD",
                              "A_S_OPLG_PLOSHAD", "A_S_OTOPL_PLOSHAD", "A_S_KU_CHEL", "A_T_LGPOTERIFULL", "A_T_LGOPLAT",
                              "A_T_LGOTU", "A_T_DOCLGS", "A_T_DOCLG", "A_T_LGOTUKU", "A_T_LGOTUDOLI"})
            QVERIFY2(windows::isRegistered(QString::fromLatin1(n)), n);
        QCOMPARE(list("A_S_KU_CHEL")->windowTitle(), QStringLiteral("Тип Лица пользующиеся льготой"));
        QCOMPARE(list("A_T_DOCLGS")->windowTitle(), QStringLiteral("Документы необходимые для льготы"));
    }

    void typesAreProtectedWhileGroupsAreNot()
    {
        msg::Script script;
        BookList *types = list("A_S_TIPLG");
        types->show();
        {
            // A catcher without a step only records what opens. An empty list of names proves that
            // the refusal came before the editor, not on saving.
            ModalCatcher catcher;
            types->newRow();
            QVERIFY(catcher.names.isEmpty());
        }
        QCOMPARE(script.texts(), QStringList{kProtected});
        QCOMPARE(script.shown().first().caption, QStringLiteral("ВНИМАНИЕ"));
        QCOMPARE(scalar("select count(*) from S_TIPLG"), 0);

        BookList *groups = list("A_S_LG_GROUP");
        groups->show();
        // Same mode as above, yet the editor opens and saves: the protection belongs to the book,
        // not to the whole group of windows.
        withEditor([&] { groups->newRow(); }, [&](BookEditor *ed) {
            ed->nameEdit->setText(QStringLiteral("Ветераны"));
            QVERIFY(ed->save());
        });
        // Only the name was typed, so the -1 is the code the editor stores when none is given.
        QCOMPARE(dump("select LG_GROUP_ID, LG_GROUP_NAME from S_LG_GROUP"), QStringList{QStringLiteral("-1|Ветераны")});
        // Still only the earlier refusal, so adding the group raised no message of its own.
        QCOMPARE(script.texts(), QStringList{kProtected});
    }

    void everyClassBookRequiresAName_data()
    {
        QTest::addColumn<QString>("table");
        for (const char *t : {"S_LG_GROUP", "S_TIPLG", "S_DOCLGS", "S_TEHOB_PLOSHAD", "S_OPLG_PLOSHAD",
                              "S_OTOPL_PLOSHAD", "S_KU_CHEL"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void everyClassBookRequiresAName()
    {
        QFETCH(QString, table);
        // The first argument is the archive mode, the second the administrator mode. Administrator
        // mode is needed because a protected book such as S_TIPLG would otherwise refuse before
        // its editor opened.
        Databases::setModes(false, true);
        msg::Script script;
        // The count is compared with its value before the attempt, so the test does not depend on
        // the book starting empty.
        const qint64 before = scalar(QStringLiteral("select count(*) from %1").arg(table));
        BookList *l = windows::instanceAs<BookList>(QStringLiteral("A_") + table);
        l->show();
        withEditor([&] { l->newRow(); }, [&](BookEditor *ed) {
            // A code is entered so that the name is the only thing missing; the message must then
            // list that single field.
            ed->codeEdit->setValue(7);
            QVERIFY(!ed->save());
        });
        QCOMPARE(script.texts(), QStringList{kRequired});
        QCOMPARE(script.shown().first().caption, QStringLiteral("Ошибка"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from %1").arg(table)), before);
    }

    void usedGroupsAndDocumentKindsStay()
    {
        // With administrator mode on, the protection of the books is out of the way and only the
        // usage check can stop the delete.
        Databases::setModes(false, true);
        const int used = element("S_LG_GROUP", "Инвалиды");
        benefit("Инвалиды 1 группы", used);
        // A kind named only as the second document of a person's benefit.
        const int kind = element("S_DOCLGS", "Справка МСЭ");
        // The account and resident keys are plain numbers here; no such rows are added, as the
        // usage check is expected to find the kind through LGOTU_DOCLGS2_ID alone.
        testsupport::run(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_DOCLGS2_ID) "
                                        "values (1, 1, ?)"),
                         {kind});
        const int heating = element("S_OTOPL_PLOSHAD", "по норме");
        // No where clause is needed, as the table holds just the one benefit added above. It makes
        // the heating kind a used one, which the last part of the test relies on.
        testsupport::run(QStringLiteral("update S_LG set LG_OTOPL_PLOSHAD_ID = ?"), {heating});

        struct Case {
            const char *list;
            int key;
            const char *table;
            QString referrer;
        };
        // Each case names the list, the key to delete, its table and the text that must appear in
        // the log. The two spaces inside the referrer are part of the expected text.
        for (const Case &c : {Case{"A_S_LG_GROUP", used, "S_LG_GROUP", QStringLiteral("справочнике  Льготы")},
                              Case{"A_S_DOCLGS", kind, "S_DOCLGS", QStringLiteral("справочнике  Льготы жильцов")}}) {
            msg::Script script;
            // The confirmation is answered with Yes, so the row survives because of the usage
            // check and not because the user declined.
            script.answer(msg::Button::Yes);
            BookList *l = list(c.list);
            l->show();
            // The key column is built as in element(): S_DOCLGS gives DOCLGS_NPP. The row must be
            // current before deleteRow, which takes no key.
            l->setCurrentRow(rowOf(l, QString::fromLatin1(c.table).mid(2) + QStringLiteral("_NPP"), c.key));
            QStringList logged;
            // Set up before deleteRow because the log window opens during that call; its lines are
            // copied out to be checked once the call has returned.
            onNextModal([&](QWidget *w) {
                auto *log = qobject_cast<FormRichText *>(w);
                QVERIFY(log);
                logged = log->lines();
            });
            l->deleteRow();
            QVERIFY2(logged.join(QLatin1Char('\n')).contains(c.referrer), c.list);
            // The log alone would not prove the refusal, so the row itself is counted: one means
            // it is still there.
            QCOMPARE(scalar(QStringLiteral("select count(*) from %1 where %2_NPP = ?")
                                .arg(QString::fromLatin1(c.table), QString::fromLatin1(c.table).mid(2)),
                            {c.key}),
                     1);
        }
        // The kinds of area are deleted without a look at the benefits.
        msg::Script script;
        script.answer(msg::Button::Yes);
        // The benefit still names this heating kind, yet the row must go. No step for a log window
        // is prepared.
        BookList *areas = list("A_S_OTOPL_PLOSHAD");
        areas->show();
        areas->setCurrentRow(rowOf(areas, QStringLiteral("OTOPL_PLOSHAD_NPP"), heating));
        areas->deleteRow();
        QCOMPARE(scalar("select count(*) from S_OTOPL_PLOSHAD where OTOPL_PLOSHAD_NPP = ?", {heating}), 0);
    }

    void documentKindsAreNeverChosenInAnArchive()
    {
        element("S_DOCLGS", "Удостоверение");
        element("S_LG_GROUP", "Ветераны");
        // Administrator mode is on as well, so the refusal that follows can only come from the
        // archive.
        Databases::setModes(true, true);
        msg::Script script;
        // Does what a user would do in the list opened for choosing: makes the first row current,
        // then chooses it. Both lookups share it, so their different outcomes come from the books.
        auto chooseFirst = [](QWidget *w) {
            auto *l = qobject_cast<BookList *>(w);
            QVERIFY(l);
            l->setCurrentRow(0);
            l->chooseRow();
        };
        {
            ModalCatcher catcher(chooseFirst);
            // The list does open and a row is picked, but the lookup must come back empty with the
            // archive message.
            QVERIFY(!lookup::choose(QStringLiteral("A_S_DOCLGS"), -1));
        }
        QCOMPARE(script.texts(), QStringList{kArchive});
        // Drops the refusal just checked, so the final check for no messages speaks only of the
        // group lookup.
        script.clear();
        {
            ModalCatcher catcher(chooseFirst);
            const auto c = lookup::choose(QStringLiteral("A_S_LG_GROUP"), -1);
            QVERIFY(c);
            QCOMPARE(c->name, QStringLiteral("Ветераны"));
        }
        QVERIFY(script.texts().isEmpty());
    }

    void typesFindByTheTypedLetters()
    {
        // Two names share the same first letter, so one typed letter cannot tell them apart and
        // the second has to move the row.
        element("S_TIPLG", "Региональная", 1);
        element("S_TIPLG", "Федеральная", 2);
        element("S_TIPLG", "Фонд", 3);
        auto *l = windows::instanceAs<benefits::BenefitTypesList>(QStringLiteral("A_S_TIPLG"));
        l->show();
        l->grid->setFocus();
        const int nameColumn = 2; // key, code, name
        // The search is tried from the name column, so the current cell is put there first; the
        // starting row is the first one.
        l->grid->setCurrentIndex(l->grid->model()->index(0, nameColumn));
        // A small letter finds a name that begins with a capital, so case is ignored. Both the
        // second and third type begin with it, and the earlier of them is taken.
        typeText(l->grid, QStringLiteral("ф"));
        QCOMPARE(l->value(l->currentRow(), QStringLiteral("TIPLG_NAME")).toString(), QStringLiteral("Федеральная"));
        QCOMPARE(l->foundLabel->text(), QStringLiteral("ф"));
        QVERIFY(l->foundLabel->isVisible());
        // The letters add up: the search text is now two letters long, which rules out the second
        // type and leaves the third. The label keeps each letter in the case it was typed.
        typeText(l->grid, QStringLiteral("О"));
        QCOMPARE(l->value(l->currentRow(), QStringLiteral("TIPLG_NAME")).toString(), QStringLiteral("Фонд"));
        // No name continues with this letter, so it is refused: the row stays and the letter is
        // not added to the label.
        typeText(l->grid, QStringLiteral("z"));
        QCOMPARE(l->value(l->currentRow(), QStringLiteral("TIPLG_NAME")).toString(), QStringLiteral("Фонд"));
        QCOMPARE(l->foundLabel->text(), QStringLiteral("фО"));
        // Backspace takes off one letter, not the whole search text.
        QTest::keyClick(l->grid, Qt::Key_Backspace);
        QCOMPARE(l->foundLabel->text(), QStringLiteral("ф"));
        // Moving by arrow key ends the search, so the next letter typed starts a new one.
        QTest::keyClick(l->grid, Qt::Key_Down);
        QVERIFY(l->foundLabel->text().isEmpty());
    }

    void newBenefitStoresItsDefaults()
    {
        msg::Script script;
        BookList *l = list("A_S_LG");
        l->show();
        // Nothing is entered at all, and the save must still succeed: unlike the classification
        // books, a benefit is accepted without a name.
        withEditor([&] { l->newRow(); }, [&](BookEditor *ed) { QVERIFY(ed->save()); });
        const QString columns = QStringLiteral(
            "select LG_FEDMUNIC, LG_MUSOR, LG_DOPLGDLA_ID, LG_TIPLG_ID, LG_TEHOB_PLOSHAD_ID, LG_OPLG_PLOSHAD_ID, "
            "LG_OTOPL_PLOSHAD_ID, LG_KU_CHEL_ID, LG_LG_GROUP_ID from S_LG");
        // In column order: the two flags are -1, the main benefit is 0, the type is 1, and the
        // three kinds of area, the persons and the group are -1.
        QCOMPARE(dump(columns), QStringList{QStringLiteral("-1|-1|0|1|-1|-1|-1|-1|-1")});
        const int key = int(scalar("select LG_NPP from S_LG"));

        // Opened again and saved, the main benefit reads "not chosen".
        auto *ed = windows::instanceAs<benefits::BenefitEditor>(QStringLiteral("A_S_LG_E"));
        // The key, mode and caption are set by hand before showing, because here the editor is
        // opened directly and not by a list.
        ed->EditNpp = key;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Льготы");
        // Registered before showModal, which does not return until the editor is closed.
        onNextModal([&](QWidget *) {
            QCOMPARE(ed->mainBenefit->currentText(), QStringLiteral("главная льгота не выбрана"));
            // Two entries: the "not chosen" line and the only benefit in the table, which is the
            // one being edited.
            QVERIFY(ed->mainBenefit->count() == 2); // itself may be its own main benefit
            QVERIFY(ed->save());
        });
        windows::showModal(ed);
        // Only the third value differs from the first save: the main benefit went from 0 to -1, as
        // the editor now stores its "not chosen" entry.
        QCOMPARE(dump(columns), QStringList{QStringLiteral("-1|-1|-1|1|-1|-1|-1|-1|-1")});
        QVERIFY(script.texts().isEmpty());
    }

    void deleteKeyEmptiesAreasToZeroAndTheGroupToNone()
    {
        const int group = element("S_LG_GROUP", "Ветераны");
        const int key = benefit("Ветеран труда", group);
        // The benefit is made its own main benefit by giving its key twice. Every value set here
        // is read again after the save, to show which ones the editor leaves alone.
        testsupport::run(QStringLiteral("update S_LG set LG_TEHOB_PLOSHAD_ID = 1, LG_KU_CHEL_ID = 2, LG_MUSOR = 1, "
                                        "LG_KU = 0.5, LG_DOPLGDLA_ID = ? where LG_NPP = ?"),
                         {key, key});
        auto *ed = windows::instanceAs<benefits::BenefitEditor>(QStringLiteral("A_S_LG_E"));
        ed->EditNpp = key;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Льготы");
        onNextModal([&](QWidget *) {
            // The editor shows names in place of the stored numbers: technical area 1 and persons
            // 2 are resolved to their texts, and the group to the name added above.
            QCOMPARE(child<QLineEdit>(ed, "TEHOB_PLOSHAD_NAME")->text(), QStringLiteral("в пределах соц. нормы"));
            QCOMPARE(child<QLineEdit>(ed, "KU_CHEL_NAME")->text(), QStringLiteral("только льготник"));
            QCOMPARE(child<QLineEdit>(ed, "LG_GROUP_NAME")->text(), QStringLiteral("Ветераны"));
            QCOMPARE(ed->mainBenefit->currentText(), QStringLiteral("Ветеран труда"));
            // One area and the group are emptied with the same key, because the two kinds of field
            // store a different value for "empty".
            for (const char *n : {"TEHOB_PLOSHAD_NAME", "LG_GROUP_NAME"}) {
                QWidget *w = child<QLineEdit>(ed, n);
                w->setFocus();
                QTest::keyClick(w, Qt::Key_Delete);
                QVERIFY(child<QLineEdit>(ed, n)->text().isEmpty());
            }
            // The asterisk at the end of the title marks unsaved changes, so emptying a field
            // counts as an edit.
            QVERIFY(ed->windowTitle().endsWith(QStringLiteral(" *")));
            QVERIFY(ed->save());
        });
        windows::showModal(ed);
        // The emptied area is stored as 0 and the emptied group as -1; persons, garbage and the
        // 0.5 share are unchanged. The last column subtracts the benefit's key from its main
        // benefit, so 0 means it still points to itself.
        QCOMPARE(dump("select LG_TEHOB_PLOSHAD_ID, LG_LG_GROUP_ID, LG_KU_CHEL_ID, LG_MUSOR, LG_KU, LG_DOPLGDLA_ID - LG_NPP "
                      "from S_LG"),
                 QStringList{QStringLiteral("0|-1|2|1|0.5000|0")});
    }

    void listFiltersReplaceEachOther()
    {
        const int g1 = element("S_LG_GROUP", "Первая");
        const int g2 = element("S_LG_GROUP", "Вторая");
        // Numbers, names and insertion follow three different orders, so a list sorted by the
        // wrong one is noticed.
        benefit("Вдова", g1, 30);
        const int calculated = benefit("Блокадник", g2, 10);
        benefit("Ветеран", g1, 20);
        testsupport::run(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_LG_ID) "
                                        "values (1, ?)"),
                         {calculated});
        // A calculated row of a benefit the book no longer has shows nothing.
        testsupport::run(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_LG_ID) "
                                        "values (1, 999)"));
        auto *l = windows::instanceAs<benefits::BenefitsList>(QStringLiteral("A_S_LG"));
        l->show();
        const QString name = QStringLiteral("LG_NAZVLG");
        // The order is by name. By number the second and third would change places, as they hold
        // 30 and 20.
        QCOMPARE(column(l, name), (QStringList{"Блокадник", "Вдова", "Ветеран"}));
        QCOMPARE(l->groupBox->itemText(0), QStringLiteral("все льготы"));
        // The list of keys runs parallel to the visible group names; -1 at position 0 stands for
        // all benefits.
        QCOMPARE(l->groupKeys->itemText(0), QStringLiteral("-1"));
        // The entry for all benefits plus the two groups.
        QCOMPARE(l->groupBox->count(), 3);

        l->groupBox->setCurrentIndex(1);
        // QComboBox emits activated only on a user's choice, not on setCurrentIndex, so the signal
        // is sent by hand. Entry 1 is the group added first, although the other one comes before
        // it in the alphabet.
        emit l->groupBox->activated(1);
        QCOMPARE(column(l, name), (QStringList{"Вдова", "Ветеран"}));
        // The calculated benefit belongs to the second group while the first is still chosen. Its
        // appearance shows that the tick replaces the group filter and does not narrow it.
        l->calculatedOnly->click();
        QCOMPARE(column(l, name), QStringList{"Блокадник"});
        l->groupBox->setCurrentIndex(1);
        emit l->groupBox->activated(1);
        // Choosing a group takes over the filter but leaves the box ticked, so the tick does not
        // tell which filter is active.
        QVERIFY(l->calculatedOnly->isChecked());
        QCOMPARE(column(l, name), (QStringList{"Вдова", "Ветеран"}));
        l->calculatedOnly->click(); // unticked: every benefit, whatever the group
        QCOMPARE(column(l, name), (QStringList{"Блокадник", "Вдова", "Ветеран"}));

        // Enter in a search input finds by the beginning of the number.
        l->numberSearch->setText(QStringLiteral("2"));
        QTest::keyClick(l->numberSearch, Qt::Key_Return);
        QCOMPARE(l->value(l->currentRow(), name).toString(), QStringLiteral("Ветеран"));
        // No number begins with 7, so the search leaves the current row where it was.
        l->numberSearch->setText(QStringLiteral("7"));
        QTest::keyClick(l->numberSearch, Qt::Key_Return);
        QCOMPARE(l->value(l->currentRow(), name).toString(), QStringLiteral("Ветеран"));

        // Showing again starts on every benefit.
        l->hide();
        l->show();
        QCOMPARE(l->rowCount(), 3);
        QCOMPARE(l->groupBox->currentIndex(), 0);
        QVERIFY(!l->calculatedOnly->isChecked());
    }

    void recalculationButtonRunsTheFullRecalculation()
    {
        int runs = 0;
        auto *l = windows::instanceAs<benefits::BenefitsList>(QStringLiteral("A_S_LG"));
        // Starts from a state with no such action, whatever was registered before.
        windows::unregister(QStringLiteral("N186"));
        // The button follows the registry in both directions without the list being shown again:
        // disabled with no action, enabled as soon as one is registered.
        QVERIFY(!l->recalcButton->isEnabled());
        windows::registerAction(QStringLiteral("N186"), [&] { ++runs; });
        QVERIFY(l->recalcButton->isEnabled());
        l->show();
        l->recalcButton->click();
        QCOMPARE(runs, 1);
        // The action holds a reference to the local counter, so it must not stay registered after
        // this function ends.
        windows::unregister(QStringLiteral("N186"));
    }

    void heldBenefitIsNotDeleted()
    {
        msg::Script script;
        const int key = benefit("Инвалид");
        // One resident's benefit that names this key is enough to hold it.
        testsupport::run(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID) values (1, 1, ?)"),
                         {key});
        BookList *l = list("A_S_LG");
        l->show();
        script.answer(msg::Button::Yes);
        QStringList logged;
        // The log window opens inside deleteRow, so its lines are collected here and checked
        // afterwards.
        onNextModal([&](QWidget *w) { logged = qobject_cast<FormRichText *>(w)->lines(); });
        l->deleteRow();
        QVERIFY2(logged.join(QLatin1Char('\n')).contains(QStringLiteral("Льготы жильцов")), qPrintable(logged.join(QLatin1Char('\n'))));
        QCOMPARE(scalar("select count(*) from S_LG"), 1);
        // In an archive the delete stops before anything is asked.
        Databases::setModes(true, false);
        // Forgets the messages of the first attempt, so the comparison below sees only what the
        // archive delete says.
        script.clear();
        l->deleteRow();
        QCOMPARE(script.texts(), QStringList{kArchive});
    }

    void editorPagesShowRequiredDocumentsAndHolders()
    {
        const int key = benefit("Чернобылец");
        const int kind = element("S_DOCLGS", "Удостоверение");
        const int account = insertKey(QStringLiteral("insert into T_LS (LS_NOMLS) values ('4711') returning LS_NPP"));
        const int resident = insertKey(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI) "
                                                      "values (?, 'Смирнов', 'Олег') returning GILEC_NPP"),
                                       {account});
        // The holder the page must show: this resident has the edited benefit.
        testsupport::run(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID) values (?, ?, ?)"),
                         {account, resident, key});
        // The same resident also has another benefit, -5. The holders page must leave this row
        // out, which the row count of 1 checks.
        testsupport::run(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID) values (?, ?, -5)"),
                         {account, resident});
        auto *ed = windows::instanceAs<benefits::BenefitEditor>(QStringLiteral("A_S_LG_E"));
        ed->EditNpp = key;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Льготы");
        onNextModal([&](QWidget *) {
            ed->pages->setCurrentIndex(1);
            BookList *docs = list("A_T_DOCLGS");
            // The documents list is the same registered window the other tests open on its own;
            // switching to the page docks it in the editor's panel.
            QCOMPARE(docs->parentWidget(), ed->documentsPanel);
            QVERIFY(docs->isVisible());
            // A second editor opens on top of the benefit editor that is already open, so this
            // runs nested inside the outer step.
            withEditor([&] { docs->newRow(); }, [&](BookEditor *de) {
                // Only the document kind is set, by its key. The benefit's key must be supplied by
                // the list from the editor it is docked in.
                child<QSpinBox>(de, "LG_DOCLGS_DOCLGS_ID")->setValue(kind);
                QVERIFY(de->save());
            });
            // The list shows the name of the kind, while the saved row holds just its key.
            QCOMPARE(column(docs, QStringLiteral("DOCLGS_NAME")), QStringList{"Удостоверение"});

            ed->pages->setCurrentIndex(2);
            // The holders are shown in the shared grid window, which must by now sit in this
            // editor's panel.
            GridWindow *g = AFormcxGrid();
            QCOMPARE(g->parentWidget(), ed->holdersPanel);
            QCOMPARE(g->model->rowCount(), 1);
            QCOMPARE(g->model->value(0, QStringLiteral("LS_NOMLS")).toString(), QStringLiteral("4711"));
            QCOMPARE(g->model->value(0, QStringLiteral("GILEC_NAMEF")).toString(), QStringLiteral("Смирнов"));
            // Adding a document is saved in its own table at once, so the benefit itself must not
            // be marked as changed.
            QVERIFY(!ed->windowTitle().endsWith(QStringLiteral("*")));
        });
        windows::showModal(ed);
        // The first value is the edited benefit's key, which the test never entered: it proves the
        // new row was tied to the right benefit.
        QCOMPARE(dump("select LG_DOCLGS_LG_ID, LG_DOCLGS_DOCLGS_ID from T_LG_DOCLGS"),
                 QStringList{QStringLiteral("%1|%2").arg(key).arg(kind)});
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included below it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestBenefitBooks)
#include "tst_benefitbooks.moc"
