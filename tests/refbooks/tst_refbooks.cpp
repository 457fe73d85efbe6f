// The reference-book windows driven as a user drives them, against a real
// database: settlements with their types, okrugs docked by settlement, the
// program's users; the usage check before a delete.
#include "dbtest.h"
#include "testsupport.h"

#include "platform/fbdb.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/passwordhash.h"
#include "platform/reportprepared.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "refbooks/plainbook.h"
#include "refbooks/bookregistry.h"
#include "refbooks/usagecheck.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include "shell/numberedit.h"

#include <QtTest>
#include <functional>

using namespace refbooks;

namespace {

using testsupport::onNextModal;
using testsupport::run;
using testsupport::scalar;
using testsupport::text;

// Expected messages are compared whole, so a change of wording in the program has to be repeated
// here.
const QString kArchive = QStringLiteral("В архивной базе нельзя делать изменения");
// Refused outside the administrator mode, with the way into it.
const QString kProtected = QStringLiteral("Элементы этого справочника нельзя редактировать!\n"
                                               "Режим настройки администратора включается в главном окне клавишами "
                                               "Ctrl+Alt+Shift+F12.");
// The empty name is named as its label reads.
const QString kRequired = QStringLiteral("Не заполнены все обязательные для заполнения поля: \"Наименование\"");

// Returns the key the database gave the row, not the code passed in. The newest key is taken to be
// the greatest, which holds while rows are added without a key of their own. Note that the
// statement takes the code first and the function the name first.
int addType(const QString &name, int code)
{
    run(QStringLiteral("insert into S_TIPCITY (TIPCITY_ID, TIPCITY_NAME) values (?, ?)"), {code, name});
    return int(scalar(QStringLiteral("select max(TIPCITY_NPP) from S_TIPCITY")));
}

// The type is a key of S_TIPCITY as returned by addType, or -1 for a settlement without a type.
// The settlement's own code is -1 throughout.
int addCity(const QString &name, int type)
{
    run(QStringLiteral("insert into S_CITY (CITY_ID, CITY_NAME, CITY_TIPCITY_ID) values (-1, ?, ?)"), {name, type});
    return int(scalar(QStringLiteral("select max(CITY_NPP) from S_CITY")));
}

// The list window of a table, registered as "A_" and the table name: "S_CITY" gives "A_S_CITY". It
// must be asked for again after a book is registered anew.
BookList *listOf(const QString &table)
{
    return windows::instanceAs<BookList>(QStringLiteral("A_") + table);
}

// The editor is registered under the list's name with "_E" added, such as "A_S_TIPSTREET_E".
BookEditor *editorOf(const QString &table)
{
    return windows::instanceAs<BookEditor>(QStringLiteral("A_") + table + QStringLiteral("_E"));
}

// Looks up an input by its column name at any depth. The warning names a missing child before the
// caller, which does not check, goes on to use the null.
template <typename T> T *child(QWidget *w, const QString &name)
{
    T *c = w->findChild<T *>(name);
    if (!c)
        qWarning("no child %s", qPrintable(name));
    return c;
}

// Types as a keyboard does, Cyrillic included; "\b" is Backspace.
void typeInto(QWidget *w, const QString &s)
{
    // Typing goes in at the cursor and nothing is selected here; a caller that wants to replace
    // the text calls selectAll first.
    w->setFocus();
    for (QChar c : s) {
        if (c == QLatin1Char('\b')) {
            QTest::keyClick(w, Qt::Key_Backspace);
            continue;
        }
        // The string carries the character, so any letter can be typed; the key code is the same
        // for all and has no meaning.
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_A, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_A, QString(c), Qt::NoModifier);
    }
}

// Compares keys through the book's own key column, so it serves any book. Returns -1 when the key
// is not in the list.
int rowOf(BookList *l, int key)
{
    for (int r = 0; r < l->rowCount(); ++r)
        if (l->value(r, l->description().keyColumn()).toInt() == key)
            return r;
    return -1;
}

} // namespace

// Each test gets a database and book registrations of its own, so exact counts such as "one row in
// S_CITY" are valid and the tests do not depend on their order.
class TestRefBooks : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;

private slots:
    void init()
    {
        // Assigned before anything is opened: the connection and the windows of the test work on
        // this set.
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openMainOn(*m_set);
        // Fresh windows for every test.
        registerBooks();
        // The log window is reached through one function and is not among the books registered
        // above, so lines left by an earlier test are dropped here.
        formRichText()->clearLines();
    }
    void cleanup()
    {
        // The lists and editors both start with these prefixes, since an editor's name is the
        // list's with "_E" at the end. They go before the connection they read from is closed.
        for (const QString &n : windows::registeredNames())
            if (n.startsWith(QLatin1String("A_S_")) || n.startsWith(QLatin1String("A_T_")))
                windows::unregister(n);
        // Closed first, as the set underneath is destroyed on the next line.
        app().IBDatabase1.close();
        m_set.reset();
    }

    // Districts and okrugs entered without a settlement still show in their
    // lists: the settlement is joined, not required.
    void districtsAndOkrugsWithoutSettlementAreListed()
    {
        // The settlement key -1 matches no row of S_CITY, so a query with an inner join would drop
        // both rows from their lists.
        run("insert into S_RAION (RAION_ID, RAION_NAME, RAION_CITY_ID) values (71, 'Без города', -1)");
        run("insert into S_OKRUG (OKRUG_ID, OKRUG_NAME, OKRUG_CITY_ID) values (72, 'Без города', -1)");
        for (const char *name : {"A_S_RAION", "A_S_OKRUG"}) {
            auto *list = windows::instanceAs<BookList>(QString::fromLatin1(name));
            QVERIFY(list);
            list->show();
            bool found = false;
            // "A_S_RAION" without its first four characters is "RAION", which gives the column
            // RAION_NAME.
            for (int r = 0; r < list->rowCount(); ++r)
                found = found || list->value(r, QString::fromLatin1(name).mid(4) + QStringLiteral("_NAME")).toString()
                                     == QStringLiteral("Без города");
            QVERIFY2(found, name);
            list->hide();
        }
    }

    void settlementNewSaveSaveAgainAndClose()
    {
        msg::Script script;
        // Two types are added, so the choice in the lookup list has to pick a row and cannot
        // succeed just by there being only one.
        const int town = addType(QStringLiteral("город"), 1);
        addType(QStringLiteral("поселок"), 2);
        BookList *list = listOf("S_CITY");
        list->show();
        QCOMPARE(list->rowCount(), 0);

        // Set inside the handler, which runs while the Insert key press further down is still
        // being handled.
        int savedKey = -1;
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QVERIFY(ed);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Населенный пункт (новый)"));
            // The blanks of a new row: key 0 until the database gives one, -1 for the code and for
            // a lookup not yet chosen.
            QCOMPARE(ed->keyEdit->value(), 0);
            QCOMPARE(ed->codeEdit->value(), -1);
            QCOMPARE(child<QSpinBox>(ed, "CITY_TIPCITY_ID")->value(), -1);
            // The code field shows "-1"; two Backspaces remove it and the digit is typed in its
            // place, so 7 is stored.
            typeInto(ed->codeEdit, QStringLiteral("\b\b7"));
            typeInto(ed->nameEdit, QStringLiteral("Тула"));
            // The star stands for changes not yet saved; it goes with each successful save and
            // comes back with the next typed letter.
            QCOMPARE(ed->windowTitle(), QStringLiteral("Населенный пункт (новый) *"));
            // The type through its lookup list: Enter there chooses.
            onNextModal([&](QWidget *l) {
                auto *types = qobject_cast<BookList *>(l);
                QVERIFY(types && types->LookupMode);
                types->setCurrentRow(rowOf(types, town));
                QTest::keyClick(types->grid, Qt::Key_Return);
            });
            // Opens the list of types and returns when it has closed, so the key and the name can
            // be compared right after. The two must change together: the key is what is stored,
            // the name is what the user sees.
            child<LookupEdit>(ed, "TIPCITY_NAME")->clickButton();
            QCOMPARE(child<QSpinBox>(ed, "CITY_TIPCITY_ID")->value(), town);
            QCOMPARE(child<LookupEdit>(ed, "TIPCITY_NAME")->text(), QStringLiteral("город"));
            child<QComboBox>(ed, "CITY_GORODSELO")->setCurrentIndex(1);

            // The save turns a new row into an existing one without closing the window: the title
            // changes and the key becomes positive.
            ed->saveButton->click();
            QCOMPARE(ed->windowTitle(), QStringLiteral("Населенный пункт (изменить)"));
            savedKey = ed->keyEdit->value();
            QVERIFY(savedKey > 0);
            // The list stands on the written row.
            QCOMPARE(list->currentKey(), savedKey);

            // Save again: the same row is updated, no second one.
            ed->nameEdit->selectAll();
            typeInto(ed->nameEdit, QStringLiteral("Тула-2"));
            QVERIFY(ed->windowTitle().endsWith(QLatin1String(" *")));
            ed->saveButton->click();
            QCOMPARE(ed->windowTitle(), QStringLiteral("Населенный пункт (изменить)"));
            QCOMPARE(ed->keyEdit->value(), savedKey);

            // Another change, then Esc asks; Cancel keeps the window, No closes it.
            typeInto(ed->nameEdit, QStringLiteral("x"));
            // Answers are queued before the key press that raises the question. Cancel returns to
            // the editor with its text, No drops the "x" typed above, which is why the name read
            // at the end is still "Тула-2".
            script.answer(msg::Button::Cancel);
            QTest::keyClick(ed->nameEdit, Qt::Key_Escape);
            QVERIFY(ed->isVisible());
            QCOMPARE(script.shown().last().text, QStringLiteral("Сохранить изменения ?"));
            QCOMPARE(script.shown().last().caption, QStringLiteral("Орвета:Кверант"));
            script.answer(msg::Button::No);
            QTest::keyClick(ed->nameEdit, Qt::Key_Escape);
            QVERIFY(!ed->isVisible());
        });
        // Opens the editor and returns once the handler has closed it, so the checks below see the
        // finished state.
        QTest::keyClick(list->grid, Qt::Key_Insert);

        // The second save must have updated the row of the first; an insert would make this 2.
        QCOMPARE(scalar("select count(*) from S_CITY"), 1);
        QCOMPARE(text("select CITY_NAME from S_CITY"), QStringLiteral("Тула-2"));
        QCOMPARE(scalar("select CITY_ID from S_CITY"), 7);
        QCOMPARE(scalar("select CITY_TIPCITY_ID from S_CITY"), town);
        QCOMPARE(scalar("select CITY_GORODSELO from S_CITY"), 1);
        QCOMPARE(list->rowCount(), 1);
        // The list shows the name of the type through a join, so it has to be read again after the
        // save to have it.
        QCOMPARE(list->value(0, "TIPCITY_NAME").toString(), QStringLiteral("город"));
        list->hide();
    }

    void copyInsertsANewRowAndLeavesTheSource()
    {
        msg::Script script;
        const int type = addType(QStringLiteral("село"), 3);
        const int source = addCity(QStringLiteral("Ясная"), type);
        BookList *list = listOf("S_CITY");
        list->show();
        list->setCurrentRow(rowOf(list, source));
        int copyKey = -1;
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Населенный пункт (новый)"));
            // A copy opens as new although its key field still holds the source's key, so the key
            // alone does not tell a new row from an existing one. Saving must insert and then
            // replace this key.
            QCOMPARE(ed->keyEdit->value(), source);
            QCOMPARE(ed->nameEdit->text(), QStringLiteral("Ясная"));
            QCOMPARE(child<LookupEdit>(ed, "TIPCITY_NAME")->text(), QStringLiteral("село"));
            ed->saveButton->click();
            // Read only after the save, when the field holds the key of the inserted row and no
            // longer that of the source.
            copyKey = ed->keyEdit->value();
            QCOMPARE(ed->windowTitle(), QStringLiteral("Населенный пункт (изменить)"));
            ed->okButton->click(); // nothing changed: closes at once
            QVERIFY(!ed->isVisible());
        });
        list->copyAction->trigger();
        QVERIFY(copyKey > source);
        QCOMPARE(scalar("select count(*) from S_CITY"), 2);
        // The lookup's key was copied along with the name shown for it.
        QCOMPARE(scalar("select CITY_TIPCITY_ID from S_CITY where CITY_NPP = ?", {copyKey}), type);
        // The list has moved from the source to the copy.
        QCOMPARE(list->currentKey(), copyKey);
        list->hide();
    }

    // In a lookup field F4 opens the book to choose from and Delete empties it.
    void lookupFieldKeys()
    {
        msg::Script script;
        const int town = addType(QStringLiteral("город"), 1);
        const int city = addCity(QStringLiteral("Тула"), town);
        BookList *list = listOf("S_CITY");
        list->show();
        list->setCurrentRow(rowOf(list, city));
        // Stays false if F4 opens nothing or opens the wrong window, so that case is caught after
        // the editor has closed.
        bool listOpened = false;
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            auto *name = child<LookupEdit>(ed, "TIPCITY_NAME");
            auto *key = child<QSpinBox>(ed, "CITY_TIPCITY_ID");
            QCOMPARE(key->value(), town);
            name->setFocus();
            QTest::keyClick(name, Qt::Key_Delete);
            // Delete has to empty both halves of the lookup. With the text alone cleared, the old
            // type would still be saved.
            QCOMPARE(key->value(), -1);
            QVERIFY(name->text().isEmpty());
            onNextModal([&](QWidget *l) {
                auto *types = qobject_cast<BookList *>(l);
                // The key was emptied just before, yet the list stands on the town, as that is the
                // only row there is.
                listOpened = types && types->LookupMode && types->currentKey() == town;
                types->chooseRow();
            });
            name->setFocus();
            QTest::keyClick(name, Qt::Key_F4);
            QCOMPARE(key->value(), town);
            QCOMPARE(name->text(), QStringLiteral("город"));
            // The field was changed and chosen again, so the editor is told to close without
            // asking about it.
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        list->editRow();
        QVERIFY(listOpened);
        list->hide();
    }

    // Bad input keeps the window open with what was typed; nothing is written.
    void badInputIsRefused_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // Code 5 is free, so the first two rows can only be refused for the name: one empty, one
        // 51 characters long against a limit of 50. The third has a good name and the code 1 that
        // the test has already given to another type.
        QTest::newRow("empty name") << 5 << QString() << kRequired;
        QTest::newRow("too long") << 5 << QString(51, QChar(u'я'))
                                  << QStringLiteral("Поле \"Наименование\" не может быть длиннее 50 символов");
        QTest::newRow("code taken") << 1 << QStringLiteral("Другой")
                                    << QStringLiteral("Код 1 уже есть в справочнике \"Типы населенных пунктов\"");
    }
    void badInputIsRefused()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(QString, message);
        msg::Script script;
        addType(QStringLiteral("город"), 1);
        BookList *list = listOf("S_TIPCITY");
        list->show();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            ed->codeEdit->setValue(code);
            ed->nameEdit->setText(name);
            ed->okButton->click(); // Ok too keeps the window when nothing was written
            QVERIFY(ed->isVisible());
            // One message only: the first fault stops the save, and closing is not attempted after
            // it.
            QCOMPARE(script.shown().size(), 1);
            QCOMPARE(script.shown().last().text, message);
            // An empty required field also takes the focus, so the user can type at once.
            if (message == kRequired)
                QCOMPARE(ed->focusWidget(), static_cast<QWidget *>(ed->nameEdit));
            QCOMPARE(ed->nameEdit->text(), name);
            // No star here although the fields differ from a blank row: the values were put in by
            // setValue and setText and not typed.
            QCOMPARE(ed->windowTitle(), QStringLiteral("Типы населенных пунктов (новый)"));
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        list->newRow();
        // The one row is the type added at the start.
        QCOMPARE(scalar("select count(*) from S_TIPCITY"), 1);
        list->hide();
    }

    void savingARowDeletedMeanwhileIsRefused()
    {
        msg::Script script;
        const int type = addType(QStringLiteral("город"), 1);
        BookList *list = listOf("S_TIPCITY");
        list->show();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Типы населенных пунктов (изменить)"));
            // The row disappears between the opening of the editor and its save, as if another
            // user had deleted it.
            run("delete from S_TIPCITY where TIPCITY_NPP = ?", {type});
            // Something has to change first, because Ok on an unchanged editor just closes it.
            typeInto(ed->nameEdit, QStringLiteral("!"));
            ed->okButton->click();
            QVERIFY(ed->isVisible());
            QCOMPARE(script.shown().last().text,
                     QStringLiteral("Эта запись удалена другим пользователем. Изменения не записаны."));
            // The star stays, as the changes are still unsaved.
            QCOMPARE(ed->windowTitle(), QStringLiteral("Типы населенных пунктов (изменить) *"));
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        list->editRow();
        // The save must not bring the deleted row back by inserting it.
        QCOMPARE(scalar("select count(*) from S_TIPCITY"), 0);
        list->hide();
    }

    void archiveDatabaseRefusesEveryChange()
    {
        msg::Script script;
        addType(QStringLiteral("город"), 1);
        BookList *list = listOf("S_TIPCITY");
        list->show();
        app().ArchiveMode = true;
        // Lookup mode is switched on so that choosing can be tried as well; an archive refuses
        // that too.
        list->LookupMode = true;
        // The script is cleared for each action, so each one has to show exactly one message of
        // its own.
        for (QAction *a : {list->newAction, list->copyAction, list->deleteAction, list->chooseAction}) {
            script.clear();
            a->trigger();
            QCOMPARE(script.shown().size(), 1);
            QCOMPARE(script.shown().last().text, kArchive);
            QCOMPARE(script.shown().last().caption, QStringLiteral("Внимание"));
        }
        // A refused choice must not close the list as a successful one would.
        QVERIFY(list->isVisible());
        // Left on, it would make the Enter below choose a row instead of opening the editor.
        list->LookupMode = false;
        // Edit opens the row; its save refuses.
        script.clear();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            typeInto(ed->nameEdit, QStringLiteral("!"));
            ed->saveButton->click();
            QCOMPARE(script.shown().last().text, kArchive);
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        QTest::keyClick(list->grid, Qt::Key_Return);
        QCOMPARE(text("select TIPCITY_NAME from S_TIPCITY"), QStringLiteral("город"));
        // In administrator setup mode nothing is refused.
        app().AdminSetupMode = true;
        script.clear();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            ed->nameEdit->setText(QStringLiteral("деревня"));
            ed->okButton->click();
            QVERIFY(!ed->isVisible());
        });
        list->newRow();
        QCOMPARE(script.shown().size(), 0);
        QCOMPARE(scalar("select count(*) from S_TIPCITY"), 2);
        list->hide();
    }

    void protectedBookRefusesOutsideAdministratorMode()
    {
        msg::Script script;
        // The program's own description is taken and only its protection changed. Registering it
        // replaces the one from init, and the list is asked for after that so that it follows the
        // changed description.
        BookDescription d = streetTypesBook();
        d.protection = Protection::Whole;
        registerBook(d);
        BookList *list = listOf("S_TIPSTREET");
        list->show();
        // New and Edit refuse even on an empty list; Copy and Delete do nothing there.
        list->newRow();
        list->editRow();
        // Both refusals in order. No editor was opened, or the test would have stopped in it
        // without a handler.
        QCOMPARE(script.texts(), QStringList({kProtected, kProtected}));
        QCOMPARE(script.shown().last().caption, QStringLiteral("ВНИМАНИЕ"));
        script.clear();
        list->copyRow();
        list->deleteRow();
        QCOMPARE(script.shown().size(), 0);
        run("insert into S_TIPSTREET (TIPSTREET_ID, TIPSTREET_NAME) values (1, 'улица')");
        // The row was inserted past the list, which learns of it only by reading again.
        list->refresh();
        list->copyRow();
        list->deleteRow();
        QCOMPARE(script.texts(), QStringList({kProtected, kProtected}));
        QCOMPARE(scalar("select count(*) from S_TIPSTREET"), 1);
        // Choosing is not protected.
        list->LookupMode = true;
        list->chooseRow();
        // A choice leaves its result in Chosen and ChosenName and ends lookup mode by itself, so
        // the next Enter edits again.
        QVERIFY(list->Chosen);
        QCOMPARE(list->ChosenName, QStringLiteral("улица"));
        QVERIFY(!list->LookupMode);

        // Only Delete is refused in a book protected against deletes.
        d.protection = Protection::DeleteOnly;
        // The pointer held so far came from the earlier registration, so the list is fetched anew.
        registerBook(d);
        list = listOf("S_TIPSTREET");
        list->show();
        script.clear();
        list->deleteRow();
        QCOMPARE(script.texts(), QStringList({kProtected}));
        list->hide();
    }

    void usedElementIsNotDeletedAndTheLogSaysWhere()
    {
        msg::Script script;
        const int used = addType(QStringLiteral("город"), 1);
        addCity(QStringLiteral("Тула"), used);
        // Two settlements name the type, one after the other, so their keys are neighbours; the
        // expected log relies on that when it writes second - 1.
        const int second = addCity(QStringLiteral("Алексин"), used);
        // A second referring table, and one on the skip list that does not count.
        fb::executeDdl(app().IBDatabase1, "create table T_NACH (NACH_NPP integer, NACH_TIPCITY_ID integer)");
        // Inserted as 12 and then 5, while the log is expected to give 5 before 12: the keys are
        // listed in ascending order and not in that of entry.
        run("insert into T_JILREG (JILREG_NPP, JILREG_TIPCITY_ID) values (12, ?)", {used});
        run("insert into T_JILREG (JILREG_NPP, JILREG_TIPCITY_ID) values (5, ?)", {used});
        run("insert into T_NACH values (1, ?)", {used});

        BookList *list = listOf("S_TIPCITY");
        list->show();
        list->setCurrentRow(rowOf(list, used));
        QStringList logged;
        onNextModal([&](QWidget *w) {
            auto *log = qobject_cast<FormRichText *>(w);
            QVERIFY(log);
            // Copied while the log is open, since its lines are gone once it has closed.
            logged = log->lines();
            log->close();
        });
        // Both the answer and the handler for the log are ready before the key press: the question
        // comes first, and the log follows only after a Yes.
        script.answer(msg::Button::Yes);
        QTest::keyClick(list->grid, Qt::Key_Delete);
        QCOMPARE(script.shown().first().text, QStringLiteral("Удалить текущую запись?"));
        QCOMPARE(script.shown().first().caption, QStringLiteral("ВНИМАНИЕ"));
        const QString n = QString::number(used);
        // The five heading lines written for each table that refers to the element. The double
        // space before the table's name is part of the text.
        auto block = [&](const QString &table) {
            // Books are named by their Russian names.
            return QStringList{QStringLiteral("Внимание"), QStringLiteral("Удаляемый элемент справочника Типы населенных пунктов"),
                               QStringLiteral("под кодом ") + n, QStringLiteral("указан в справочнике  ") + table,
                               QStringLiteral("прежде чем удалить этот элемент НЕОБХОДИМО удалить ссылку на него по "
                                              "следующим элементам справочника ")
                                   + table};
        };
        // After each heading come the keys of the referring rows, one to a line, and a line with a
        // single space that ends the block. Settlements come before the registration history, and
        // T_NACH must not appear although it holds a reference.
        const QStringList expected = block("Населенные пункты")
            << QString::number(second - 1) << QString::number(second) << QStringLiteral(" ")
            << block("История регистрации жильцов") << QStringLiteral("5") << QStringLiteral("12") << QStringLiteral(" ");
        QCOMPARE(logged, expected);
        QVERIFY(formRichText()->lines().isEmpty()); // emptied after the log closed
        // The Yes did not delete the type: a reference outweighs the answer.
        QCOMPARE(scalar("select count(*) from S_TIPCITY"), 1);

        // Russian names come from the table-names book; a table it does not
        // hold keeps its own name.
        run("update S_NAMETABLEMY set NAMETABLEMY_NAMERUS = 'Города и поселки' where NAMETABLEMY_NAMEENG = 'S_CITY'");
        QCOMPARE(usage::TableRusName(app().IBDatabase1, "S_CITY"), QStringLiteral("Города и поселки"));
        QCOMPARE(usage::TableRusName(app().IBDatabase1, "T_NOT_NAMED"), QStringLiteral("T_NOT_NAMED"));
        list->hide();
    }

    // However a book is described, naming no check means the one default: a
    // used row is refused with the log of who names it, an unused one goes.
    void aBookNamingNoCheckRefusesAUsedRow_data()
    {
        // Selects the way the description is built; the same table and the same expectations serve
        // for all three.
        QTest::addColumn<int>("how");
        QTest::newRow("written out") << 0;
        QTest::newRow("plainBook") << 1;
        QTest::newRow("codeNameBook") << 2;
    }
    void aBookNamingNoCheckRefusesAUsedRow()
    {
        QFETCH(int, how);
        const QString table = QStringLiteral("S_TIPCITY"), caption = QStringLiteral("Типы населенных пунктов");
        BookDescription d;
        // Only the table, the caption, the query and the columns are given. Anything else, the
        // usage check included, is left to its default.
        if (how == 0) {
            d.table = table;
            d.caption = caption;
            d.listQuery = QStringLiteral("select * from S_TIPCITY");
            d.columns = {{QStringLiteral("TIPCITY_ID"), QStringLiteral("Код")},
                         {QStringLiteral("TIPCITY_NAME"), QStringLiteral("Наименование")}};
        } else {
            d = how == 1 ? plainBook(table, caption) : codeNameBook(table, caption);
        }
        // Takes the place of the description registered by init, so the list below is built from
        // this one.
        registerBook(d);
        const int used = addType(QStringLiteral("город"), 1);
        const int unused = addType(QStringLiteral("село"), 2);
        addCity(QStringLiteral("Тула"), used);

        msg::Script script;
        BookList *list = listOf("S_TIPCITY");
        list->show();
        // Set only when the modal window is the log; any other window leaves it false and the test
        // fails.
        bool logShown = false;
        onNextModal([&](QWidget *w) {
            logShown = qobject_cast<FormRichText *>(w) != nullptr;
            w->close();
        });
        list->setCurrentRow(rowOf(list, used));
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QVERIFY(logShown);
        QCOMPARE(scalar("select count(*) from S_TIPCITY where TIPCITY_NPP = ?", {used}), 1);

        // Brings the list back in step with the table before the second row is looked for by its
        // key.
        list->refresh();
        list->setCurrentRow(rowOf(list, unused));
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(scalar("select count(*) from S_TIPCITY where TIPCITY_NPP = ?", {unused}), 0);
        // The last message is still the question, so nothing was refused after the Yes.
        QCOMPARE(script.shown().last().text, QStringLiteral("Удалить текущую запись?"));
        list->hide();
    }

    void irregularColumnsAreFoundToo()
    {
        run("insert into S_STREET (STREET_ID, STREET_NAME) values (1, 'Ленина')");
        const int street = int(scalar("select max(STREET_NPP) from S_STREET"));
        // rdb$relation_fields is Firebird's own table of columns. The column is added only where
        // the schema lacks it, as adding it twice would fail.
        if (scalar("select count(*) from rdb$relation_fields where rdb$relation_name = 'T_ASSIST' "
                   "and rdb$field_name = 'ASSIST_RS_STREET_ID'") == 0)
            fb::executeDdl(app().IBDatabase1, "alter table T_ASSIST add ASSIST_RS_STREET_ID integer");
        run("insert into T_ASSIST (ASSIST_NPP, ASSIST_RS_STREET_ID) values (3, ?)", {street});
        // The name has "RS" between the table's part and STREET_ID, so a search for exactly
        // ASSIST_STREET_ID would miss it.
        const auto found = usage::findReferences(app().IBDatabase1, "S_STREET", street);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].column, QStringLiteral("ASSIST_RS_STREET_ID"));
        // The keys are those of the rows that refer to the street, here the row 3 of T_ASSIST, and
        // not the street's own.
        QCOMPARE(found[0].keys, QList<qint64>{3});
    }

    void accountCheckListsTheAccounts()
    {
        run("insert into T_LS (LS_NOMLS, LS_GCJS_ID) values ('1', 4)");
        run("insert into T_LS (LS_NOMLS, LS_GCJS_ID) values ('2', 4)");
        // The last argument is the middle of the column name: "GCJS" stands for LS_GCJS_ID. The
        // keys come back in ascending order.
        const auto accounts = usage::accountsUsing(app().IBDatabase1, 4, "GCJS");
        QCOMPARE(accounts.size(), 2);
        QVERIFY(accounts[0] < accounts[1]);
        // Accounts are named by their number (and address), not their key.
        const QStringList lines = usage::accountUsageLines(
            accounts, [](qint64 a) { return usage::accountLine(app().IBDatabase1, a); });
        // The accounts start at the third line, after two lines of heading.
        QVERIFY(lines.at(2).startsWith(QStringLiteral("л/с 1")));
        QVERIFY(lines.at(3).startsWith(QStringLiteral("л/с 2")));
        // No account names 5, so the result is empty, which is what lets a delete go on.
        QVERIFY(usage::accountsUsing(app().IBDatabase1, 5, "GCJS").isEmpty());
    }

    // Deleting lands on the next row, or on the one before after the last.
    void deleteLandsOnTheNeighbour()
    {
        msg::Script script;
        // Three rows allow both cases: deleting the middle one leaves a next row to land on,
        // deleting the last one leaves only the one before.
        const int a = addType("А", 1), b = addType("Б", 2), c = addType("В", 3);
        BookList *list = listOf("S_TIPCITY");
        list->show();
        list->setCurrentRow(rowOf(list, b));
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(list->rowCount(), 2);
        // The cursor went from the second row to the third, which has moved up into its place.
        QCOMPARE(list->currentKey(), c);
        script.answer(msg::Button::Yes);
        list->deleteRow();
        // The third row was now the last, so the cursor fell back to the first.
        QCOMPARE(list->currentKey(), a);
        script.answer(msg::Button::No);
        list->deleteRow();
        QCOMPARE(list->rowCount(), 1);
        // None of the types was in use, so the deletes wrote nothing to the log.
        QVERIFY(formRichText()->lines().isEmpty());
        list->hide();
    }

    // A list whose rows go through a writer of their own (entries, registers,
    // payments, readings, rate documents) deletes through the same steps as
    // the book's own delete: refused in an archive and on an empty list,
    // asked first, the writer given the row's key, the cursor on the neighbour.
    void aWriterDeleteAsksThenLandsOnTheNeighbour()
    {
        // Stands in for the lists with a writer of their own: it replaces only the act of deleting
        // and notes each key it was given.
        class WriterList : public BookList {
        public:
            using BookList::BookList;
            QList<int> removed;
            void deleteRow() override
            {
                // The base class does the refusals, the question and the moving of the cursor, and
                // calls the function only after a Yes. A writer therefore needs no checks of its
                // own.
                deleteCurrentThrough([this](int key) {
                    removed << key;
                    // The row has to be really deleted, because the row count and the cursor are
                    // checked afterwards.
                    run("delete from S_TIPCITY where TIPCITY_NPP = ?", {key});
                });
            }
        };
        msg::Script script;
        WriterList list(listOf("S_TIPCITY")->description());
        list.show();
        list.deleteRow();
        QVERIFY(script.shown().isEmpty()); // nothing to delete, nothing asked
        const int a = addType("А", 1), b = addType("Б", 2), c = addType("В", 3);
        // The rows were added after the list was shown, so it is reopened before one is looked
        // for.
        list.reopen();
        list.setCurrentRow(rowOf(&list, b));
        app().ArchiveMode = true;
        list.deleteRow();
        app().ArchiveMode = false;
        // In an archive the refusal is the only message; the question is not reached.
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().last().text, kArchive);
        script.clear();
        script.answer(msg::Button::No);
        list.deleteRow();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Удалить текущую запись?")});
        // After a No the writer has not been called, and the cursor has not moved.
        QVERIFY(list.removed.isEmpty());
        QCOMPARE(list.currentKey(), b);
        script.answer(msg::Button::Yes);
        list.deleteRow();
        QCOMPARE(list.removed, QList<int>{b});
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(list.currentKey(), c);
        script.answer(msg::Button::Yes);
        list.deleteRow();
        // The parentheses are needed: without them the preprocessor would split the macro's
        // argument at the comma between the braces.
        QCOMPARE(list.removed, (QList<int>{b, c}));
        QCOMPARE(list.currentKey(), a);
        list.hide();
    }

    void dockedListShowsAndFillsItsParent()
    {
        msg::Script script;
        BookDescription d = okrugsBook();
        // The column that ties an okrug to its settlement. Docking with a settlement's key shows
        // only the rows holding that key here.
        d.parentKeyColumn = QStringLiteral("OKRUG_CITY_ID");
        registerBook(d);
        const int tula = addCity("Тула", -1), orel = addCity("Орел", -1);
        run("insert into S_OKRUG (OKRUG_ID, OKRUG_NAME, OKRUG_CITY_ID) values (1, 'Центральный', ?)", {tula});
        run("insert into S_OKRUG (OKRUG_ID, OKRUG_NAME, OKRUG_CITY_ID) values (2, 'Заводской', ?)", {orel});

        QWidget host;
        host.resize(500, 400);
        host.show();
        BookList *list = listOf("S_OKRUG");
        list->dock(&host, tula);
        QVERIFY(list->isDocked() && list->isVisible());
        // Of the two okrugs only the one of Тула is listed.
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->value(0, "OKRUG_NAME").toString(), QStringLiteral("Центральный"));
        // Esc closes a list that stands as a window of its own, but a docked one is part of its
        // host and has to stay.
        QTest::keyClick(list->grid, Qt::Key_Escape);
        QVERIFY(list->isVisible());

        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            // A new row gets the parent's key from the docking, so the user does not choose the
            // settlement again.
            QCOMPARE(child<QSpinBox>(ed, "OKRUG_CITY_ID")->value(), tula);
            ed->nameEdit->setText(QStringLiteral("Новый"));
            ed->okButton->click();
            QVERIFY(!ed->isVisible());
        });
        list->newRow();
        QCOMPARE(scalar("select OKRUG_CITY_ID from S_OKRUG where OKRUG_NAME = 'Новый'"), tula);
        QCOMPARE(list->rowCount(), 2);

        // Docking again with another key changes the rows shown; the okrug just added to Тула must
        // not be among them.
        list->dock(&host, orel);
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->value(0, "OKRUG_NAME").toString(), QStringLiteral("Заводской"));
    }

    void lookupModeEndsWhenTheListClosesWithoutAChoice()
    {
        addType(QStringLiteral("город"), 1);
        onNextModal([](QWidget *w) { QTest::keyClick(qobject_cast<BookList *>(w)->grid, Qt::Key_Escape); });
        // Esc closes the list without a choice, which the caller sees as an empty optional and not
        // as a key.
        QVERIFY(!lookup::choose("A_S_TIPCITY", -1).has_value());
        BookList *list = listOf("S_TIPCITY");
        // A mode left on would turn the next Enter, in a list opened for editing, into a choice.
        QVERIFY(!list->LookupMode);
        // Opened from the menu afterwards, Enter edits instead of choosing.
        onNextModal([](QWidget *w) {
            QVERIFY(qobject_cast<BookList *>(w));
            // Set before the Enter that opens the editor. If Enter chose a row instead, no editor
            // would come.
            onNextModal([](QWidget *e) {
                QVERIFY(qobject_cast<BookEditor *>(e));
                e->close();
            });
            QTest::keyClick(qobject_cast<BookList *>(w)->grid, Qt::Key_Return);
            w->close();
        });
        windows::open("A_S_TIPCITY");
        QVERIFY(!list->Chosen);

        // "выбрать" is offered exactly in lookup mode.
        emit list->popupMenu->aboutToShow();
        QVERIFY(!list->chooseAction->isVisible());
        list->LookupMode = true;
        emit list->popupMenu->aboutToShow();
        QVERIFY(list->chooseAction->isVisible());
    }

    // A member with behaviour of its own brings its own edit window.
    void handWrittenEditorTakesThePlaceOfTheGenericOne()
    {
        // Adds one rule of its own, refusing names that start with a dash, and leaves the rest to
        // the generic check. Without the call to the base class the required and length checks
        // would be lost.
        struct QuietEditor : BookEditor {
            using BookEditor::BookEditor;
            bool inputValid() override
            {
                if (nameEdit->text().startsWith(QLatin1Char('-')))
                    return false;
                return BookEditor::inputValid();
            }
        };
        BookDescription d = streetTypesBook();
        // The factory gets the parent first, while the editor's constructor takes the description
        // first.
        d.makeEditor = [](QWidget *parent, const BookDescription &desc) { return new QuietEditor(desc, parent); };
        registerBook(d);
        // dynamic_cast is used because the struct has no Q_OBJECT, which qobject_cast needs.
        QVERIFY(dynamic_cast<QuietEditor *>(editorOf("S_TIPSTREET")));
        BookList *list = listOf("S_TIPSTREET");
        list->show();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            ed->nameEdit->setText(QStringLiteral("-проезд"));
            // The refusal reaches the caller of save as false, and the window stays open for
            // another try.
            QVERIFY(!ed->save());
            ed->nameEdit->setText(QStringLiteral("проезд"));
            QVERIFY(ed->save());
            ed->close();
        });
        list->newRow();
        // Only the second name was written; the one with the dash never reached the table.
        QCOMPARE(text("select TIPSTREET_NAME from S_TIPSTREET"), QStringLiteral("проезд"));
        list->hide();
    }

    void usersKeepPasswordsHashedAndHidden()
    {
        msg::Script script;
        QVERIFY(windows::isRegistered("A_T_USERS"));
        BookList *list = listOf("T_USERS");
        list->show();
        int key = -1;
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Пользователи (новый)"));
            // This book has no code, so the editor has no field for it, and the pointer is null.
            // Code working with any book must allow for that.
            QVERIFY(!ed->codeEdit);
            auto *pass = child<QLineEdit>(ed, "USERS_PASS");
            QCOMPARE(pass->echoMode(), QLineEdit::Password);
            ed->nameEdit->setText(QStringLiteral("Иванова И.И."));
            child<QLineEdit>(ed, "USERS_LOGIN")->setText(QStringLiteral("ivanova"));
            pass->setText(QStringLiteral("секрет"));
            ed->okButton->click();
            key = ed->keyEdit->value();
        });
        list->newRow();
        // Read straight from the table, because the editor and the list do not show what is
        // stored.
        const QString stored = text("select USERS_PASS from T_USERS where USERS_NPP = ?", {key});
        QVERIFY(stored != QStringLiteral("секрет"));
        // The stored text can be checked against the password but does not contain it as typed.
        QVERIFY(password::verify(QStringLiteral("секрет"), stored));
        QCOMPARE(list->description().columns.size(), 4);
        // Looks through the whole printed register for the mark of a hash as well as for the
        // password itself.
        for (const QString &t : list->prepareRegister()->texts())
            QVERIFY(!t.contains(QStringLiteral("pbkdf2")) && !t.contains(QStringLiteral("секрет")));

        // Editing other fields with the password left empty keeps the stored one.
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            // The password field opens empty even for a user who has one, so an empty field on
            // saving means "unchanged" and not "no password".
            QVERIFY(child<QLineEdit>(ed, "USERS_PASS")->text().isEmpty());
            child<QLineEdit>(ed, "USERS_DOLJ")->setText(QStringLiteral("бухгалтер"));
            ed->okButton->click();
        });
        list->editRow();
        // Compared letter for letter: even hashing the same password again with a new salt would
        // show up here.
        QCOMPARE(text("select USERS_PASS from T_USERS where USERS_NPP = ?", {key}), stored);
        QCOMPARE(text("select USERS_DOLJ from T_USERS where USERS_NPP = ?", {key}), QStringLiteral("бухгалтер"));
        list->hide();
    }

    // A district: two lookups, a contract date that may stay blank and a number.
    void districtDateAndNumberRoundTrip()
    {
        msg::Script script;
        const int city = addCity(QStringLiteral("Тула"), -1);
        run("insert into S_GCJS (GCJS_ID, GCJS_NAME) values (1, 'Отдел 1')");
        const int dept = int(scalar("select max(GCJS_NPP) from S_GCJS"));
        BookList *list = listOf("S_RAION");
        list->show();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            ed->nameEdit->setText(QStringLiteral("Центральный"));
            // The keys are set directly and the names beside them are not filled. That they are
            // right when the row is opened again shows that they are read by key.
            child<QSpinBox>(ed, "RAION_CITY_ID")->setValue(city);
            child<QSpinBox>(ed, "RAION_GCJS_ID")->setValue(dept);
            // A negative number, to show that this field has no lower bound at zero.
            child<IntegerEdit>(ed, "RAION_KODGCJS")->setValue(-4);
            QVERIFY(child<BlankDateEdit>(ed, "RAION_DATEDOG_GCJS")->isBlank());
            ed->okButton->click();
            QVERIFY(!ed->isVisible());
        });
        list->newRow();
        // A blank contract date is valid and raises no message.
        QCOMPARE(script.shown().size(), 0);
        const int key = int(scalar("select max(RAION_NPP) from S_RAION"));
        // A blank date is stored as no date at all.
        QCOMPARE(scalar("select count(*) from S_RAION where RAION_DATEDOG_GCJS is null"), 1);
        QCOMPARE(scalar("select RAION_KODGCJS from S_RAION"), -4);
        QCOMPARE(list->currentKey(), key);
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QVERIFY(child<BlankDateEdit>(ed, "RAION_DATEDOG_GCJS")->isBlank());
            QCOMPARE(child<LookupEdit>(ed, "CITY_NAME")->text(), QStringLiteral("Тула"));
            QCOMPARE(child<LookupEdit>(ed, "GCJS_NAME")->text(), QStringLiteral("Отдел 1"));
            QCOMPARE(child<IntegerEdit>(ed, "RAION_KODGCJS")->value(), -4);
            // The second half of the round trip: a blank date is replaced by a real one, which
            // Firebird holds as 01.03.2024.
            child<BlankDateEdit>(ed, "RAION_DATEDOG_GCJS")->setDate(QDate(2024, 3, 1));
            ed->okButton->click();
        });
        list->editRow();
        QCOMPARE(text("select RAION_DATEDOG_GCJS from S_RAION"), QStringLiteral("01.03.2024"));
        list->hide();
    }

    // A department used by accounts is refused before the question; one used
    // only by a district after it, through the log.
    void departmentChecksAccountsFirst()
    {
        msg::Script script;
        run("insert into S_GCJS (GCJS_ID, GCJS_NAME) values (1, 'Отдел 1')");
        const int dept = int(scalar("select max(GCJS_NPP) from S_GCJS"));
        // The keys are entered as 7 and then 3, while the message is expected to name 3 first.
        run("insert into T_LS (LS_NPP, LS_NOMLS, LS_GCJS_ID) values (7, '7', ?)", {dept});
        run("insert into T_LS (LS_NPP, LS_NOMLS, LS_GCJS_ID) values (3, '3', ?)", {dept});
        BookList *list = listOf("S_GCJS");
        list->show();
        QStringList shown;
        // Expects the plain message window and not the log: a use by accounts is reported
        // separately and earlier.
        onNextModal([&](QWidget *w) {
            auto *m = qobject_cast<MessageWindow *>(w);
            QVERIFY(m);
            shown = m->lines();
            m->close();
        });
        list->deleteRow();
        // The accounts by their number and address.
        QVERIFY2(shown.value(2).startsWith(QStringLiteral("л/с 3 ")), qPrintable(shown.value(2)));
        QVERIFY2(shown.value(3).startsWith(QStringLiteral("л/с 7 ")), qPrintable(shown.value(3)));
        QCOMPARE(script.shown().size(), 0); // no question was asked
        QCOMPARE(scalar("select count(*) from S_GCJS"), 1);

        // With the accounts gone the first check passes, and the district alone is left to stop
        // the delete.
        run("delete from T_LS");
        run("insert into S_RAION (RAION_ID, RAION_NAME, RAION_GCJS_ID) values (1, 'Район', ?)", {dept});
        QStringList logged;
        onNextModal([&](QWidget *w) {
            logged = qobject_cast<FormRichText *>(w)->lines();
            w->close();
        });
        // This time the question does come, since the check of the districts runs only after a
        // Yes.
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Удалить текущую запись?")});
        // The fourth line of the log names the referring table, in the same layout as in
        // usedElementIsNotDeletedAndTheLogSaysWhere.
        QCOMPARE(logged.value(3), QStringLiteral("указан в справочнике  Районы"));
        QCOMPARE(scalar("select count(*) from S_GCJS"), 1);

        // The last reference is gone, so the same Yes now deletes the department.
        run("delete from S_RAION");
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(scalar("select count(*) from S_GCJS"), 0);
        QCOMPARE(list->rowCount(), 0);
        list->hide();
    }

    void registerPrintsTheVisibleGrid()
    {
        const int type = addType(QStringLiteral("город"), 1);
        addCity(QStringLiteral("Тула"), type);
        BookList *list = listOf("S_CITY");
        list->show();
        const auto prepared = list->prepareRegister();
        QVERIFY(prepared->pageCount() >= 1);
        const QStringList texts = prepared->texts();
        // The register carries the book's caption, the headings of the visible columns and the
        // rows' values.
        QVERIFY(texts.contains(QStringLiteral("Населенный пункт")));
        QVERIFY(texts.contains(QStringLiteral("Населенный пункт тип")));
        QVERIFY(texts.contains(QStringLiteral("Тула")));
        // Whole texts are compared, so the key's digits inside a longer text would not count.
        QVERIFY(!texts.contains(QString::number(type))); // hidden key columns are not printed
        list->hide();
    }
};

// Supplies the main function with a QApplication, which the windows need. The moc file is included
// after it because the test class with its Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(TestRefBooks)
#include "tst_refbooks.moc"
