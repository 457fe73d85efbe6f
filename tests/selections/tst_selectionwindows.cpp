// The selection windows as a user drives them: the list with its group
// filter, the selection card with its conditions page, the condition card
// with the catalogue's captions, operators, values and pickers, the groups,
// and the account chooser's "Включить отбор".
#include "selectionfixture.h"

#include "accounts/accountlist.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "selections/reportaccounts.h"
#include "selections/selectionwindows.h"
#include "shell/formservices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <optional>

using namespace selections;
using namespace fixture;
using refbooks::BookList;

namespace {

SelectionList *selectionList() { return windows::instanceAs<SelectionList>(QStringLiteral("A_T_OTBOR")); }
SelectionEditor *selectionEditor() { return windows::instanceAs<SelectionEditor>(QStringLiteral("A_T_OTBOR_E")); }
ConditionEditor *conditionEditor() { return windows::instanceAs<ConditionEditor>(QStringLiteral("A_T_OTBORUSL_E")); }

// Shows an editor on a row as its list would, without a modal loop.
template <typename E> void openEditor(E *e, int npp, bool editMode, const QString &caller, std::optional<int> parent = {})
{
    // A key of -1 opens an empty card for a new row; an existing key opens that row, and with
    // editMode false it opens as a copy that is saved under a new key. All of this is set before
    // show, because the card fills itself from it when shown.
    e->EditNpp = npp;
    e->EditMode = editMode;
    e->CallerCaption = caller;
    e->ParentKey = parent;
    e->show();
}

// The flag keeps the card from asking about unsaved changes while it closes, and is put back
// because tests open the same card object again.
template <typename E> void closeEditor(E *e)
{
    e->CloseWithoutAsking = true;
    e->close();
    e->CloseWithoutAsking = false;
}

// Chooses the row `key` of the next list opened for choosing.
void chooseOnNextList(int key)
{
    // The callback waits for the click that opens the list, so this function has to be called
    // before that click. It runs after this function has returned, hence the key captured by
    // value. When no row has the key, whichever row is current is chosen, so callers check the key
    // or name they got.
    onNextModal([key](QWidget *w) {
        auto *l = qobject_cast<BookList *>(w);
        QVERIFY(l);
        for (int r = 0; r < l->rowCount(); ++r)
            if (l->value(r, l->description().keyColumn()).toInt() == key)
                l->setCurrentRow(r);
        l->chooseRow();
    });
}

int selectCaption(ConditionEditor *e, const QString &caption)
{
    const int i = e->captionBox->findText(caption);
    e->captionBox->setCurrentIndex(i);
    return i;
}

QStringList items(QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

} // namespace

// Each test drives real windows over a newly started base. A message box is answered from the
// script: the answer is put there before the call that asks, and shown() keeps the words
// afterwards. Lists opened for choosing are handled by onNextModal in the same way, arranged
// before the click.
class TestSelectionWindows : public QObject {
    Q_OBJECT
    Base base;
    // A pointer, because the script has to be created after the base has started and go before it
    // stops, within each test's own span.
    std::unique_ptr<msg::Script> script;

private slots:
    void init()
    {
        base.start();
        script = std::make_unique<msg::Script>();
    }
    void cleanup()
    {
        // valuesAreTypedEitherWay changes the default locale of the whole process. Putting it back
        // here, not in that test, also covers a test that stops at a failed check.
        QLocale::setDefault(QLocale::c());
        script.reset();
        base.stop();
    }

    void listFiltersByGroupAndStartsWithAll()
    {
        // The group's key, which a selection refers to, comes back from the database as
        // OTBORUSL_GROUP_NPP; the 1 inserted goes to another column, OTBORUSL_GROUP_ID.
        const int g1 = int(scalar(QStringLiteral("insert into S_OTBORUSL_GROUP (OTBORUSL_GROUP_ID, OTBORUSL_GROUP_NAME) "
                                                 "values (1, 'Должники') returning OTBORUSL_GROUP_NPP")));
        addSelection(QStringLiteral("Б без группы"));
        const int inGroup = addSelection(QStringLiteral("А в группе"), 0, g1);
        SelectionList *l = selectionList();
        l->show();
        QCOMPARE(items(l->groupFilter), (QStringList{"все отборы", "Должники"}));
        QCOMPARE(l->rowCount(), 2);
        QCOMPARE(l->value(0, QStringLiteral("OTBOR_NAME")).toString(), QStringLiteral("А в группе")); // by name
        // The two boxes run in parallel: the names are shown in groupFilter and the keys sit at
        // the same positions in groupKeys. Index 0 is the entry for all selections, so the one
        // group is at 1.
        l->groupFilter->setCurrentIndex(1);
        QCOMPARE(l->groupKeys->currentText(), QString::number(g1));
        QCOMPARE(l->rowCount(), 1);
        QCOMPARE(l->currentKey(), inGroup);
        // Closing and showing the list again drops the chosen group, so a filter left on cannot
        // hide selections at the next opening.
        l->close();
        l->show();
        QCOMPARE(l->groupFilter->currentIndex(), 0);
        QCOMPARE(l->rowCount(), 2);
        l->close();
    }

    void selectionCardRequiresANameAndOpensConditionsOnceSaved()
    {
        SelectionEditor *e = selectionEditor();
        openEditor(e, -1, true, QStringLiteral("Отбор"));
        QCOMPARE(e->windowTitle(), QStringLiteral("Отбор (новый)"));
        auto *svas = e->findChild<QComboBox *>(QStringLiteral("OTBOR_SVAS"));
        QCOMPARE(svas->currentText(), QStringLiteral("И"));
        // The answer is queued first, because save shows its message and waits for it before
        // returning.
        script->answer(msg::Button::Ok);
        QVERIFY(!e->save());
        QVERIFY2(script->shown().last().text
                     == QStringLiteral("Не заполнены все обязательные для заполнения поля: \"Наименование\""),
                 qPrintable(script->shown().last().text));
        QCOMPARE(int(scalar(QStringLiteral("select count(*) from T_OTBOR"))), 0);

        // The conditions page asks to save first.
        e->nameEdit->setText(QStringLiteral("Двухкомнатные"));
        svas->setCurrentIndex(1);
        script->answer(msg::Button::Yes);
        // The Yes saves the card but the page stays on 0. The key is now positive, and the second
        // attempt below opens the conditions, which need a saved selection to belong to.
        e->pages->setCurrentIndex(1);
        QCOMPARE(e->pages->currentIndex(), 0);
        const int key = e->keyEdit->value();
        QVERIFY(key > 0);
        QCOMPARE(int(scalar(QStringLiteral("select OTBOR_SVAS from T_OTBOR where OTBOR_NPP = ?"), {key})), 1);
        QCOMPARE(int(scalar(QStringLiteral("select OTBOR_OTBORUSL_GROUP_ID from T_OTBOR where OTBOR_NPP = ?"), {key})), 0);
        e->pages->setCurrentIndex(1);
        auto *conditions = windows::instanceAs<BookList>(QStringLiteral("A_T_OTBORUSL"));
        // The conditions list is an ordinary book window set into the card's panel, and its parent
        // filter carries the selection's key, so it shows the conditions of this selection.
        QVERIFY(conditions->isDocked());
        QCOMPARE(conditions->parentWidget(), e->conditionsPanel);
        QCOMPARE(conditions->parentFilter->value(), key);
        closeEditor(e);
    }

    void deletingASelectionTakesItsConditions_CopyTakesNone()
    {
        const int s = addSelection(QStringLiteral("Выборка"));
        addCondition(s, QStringLiteral("LS_KOMLS"), QStringLiteral(">"), 2);
        addCondition(s, QStringLiteral("LS_NOMLS"), QStringLiteral("="), QStringLiteral("1"));
        const int other = addSelection(QStringLiteral("Другая"));
        addCondition(other, QStringLiteral("LS_KOMLS"), QStringLiteral("<"), 2);

        // A copy is a new selection without conditions.
        SelectionEditor *e = selectionEditor();
        openEditor(e, s, false, QStringLiteral("Отбор"));
        QCOMPARE(e->nameEdit->text(), QStringLiteral("Выборка"));
        e->nameEdit->setText(QStringLiteral("Копия"));
        QVERIFY(e->save());
        const int copy = e->keyEdit->value();
        QVERIFY(copy != s);
        QCOMPARE(int(scalar(QStringLiteral("select count(*) from T_OTBORUSL where OTBORUSL_OTBOR_ID = ?"), {copy})), 0);
        closeEditor(e);

        SelectionList *l = selectionList();
        l->show();
        // deleteRow works on the current row, so the row is looked up by its key first; its
        // position depends on the sorting by name.
        for (int r = 0; r < l->rowCount(); ++r)
            if (l->value(r, QStringLiteral("OTBOR_NPP")).toInt() == s)
                l->setCurrentRow(r);
        script->answer(msg::Button::Yes);
        l->deleteRow();
        QCOMPARE(script->shown().last().text, QStringLiteral("Удалить текущую запись?"));
        QCOMPARE(int(scalar(QStringLiteral("select count(*) from T_OTBOR where OTBOR_NPP = ?"), {s})), 0);
        QCOMPARE(int(scalar(QStringLiteral("select count(*) from T_OTBORUSL where OTBORUSL_OTBOR_ID = ?"), {s})), 0);
        QCOMPARE(int(scalar(QStringLiteral("select count(*) from T_OTBORUSL where OTBORUSL_OTBOR_ID = ?"), {other})), 1);
        l->close();
    }

    // Selections and conditions are changed also in an archive database;
    // their groups are not, and a group in use stays.
    void archiveAndGroups()
    {
        app().ArchiveMode = true;
        SelectionEditor *e = selectionEditor();
        openEditor(e, -1, true, QStringLiteral("Отбор"));
        e->nameEdit->setText(QStringLiteral("В архиве"));
        QVERIFY(e->save());
        closeEditor(e);
        auto *groups = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_S_OTBORUSL_GROUP_E"));
        openEditor(groups, -1, true, QStringLiteral("Группа льгот"));
        groups->nameEdit->setText(QStringLiteral("Группа"));
        script->answer(msg::Button::Ok);
        QVERIFY(!groups->save());
        QCOMPARE(script->shown().last().text, QStringLiteral("В архивной базе нельзя делать изменения"));
        closeEditor(groups);
        // Back before the next part: the group must be kept there because a selection uses it, not
        // because the database is an archive.
        app().ArchiveMode = false;

        const int g = int(scalar(QStringLiteral("insert into S_OTBORUSL_GROUP (OTBORUSL_GROUP_ID, OTBORUSL_GROUP_NAME) "
                                                "values (1, 'Льготники') returning OTBORUSL_GROUP_NPP")));
        const int used = addSelection(QStringLiteral("Льготники ЖКУ"), 0, g);
        auto *list = windows::instanceAs<BookList>(QStringLiteral("A_S_OTBORUSL_GROUP"));
        QCOMPARE(list->windowTitle(), QStringLiteral("Группа льгот"));
        list->show();
        QStringList logged;
        // The captured list is filled by reference, which works because deleteRow opens the window
        // and does not return until it is closed. The lines name what uses the group, here the
        // selection's key.
        onNextModal([&](QWidget *w) { logged = qobject_cast<FormRichText *>(w)->lines(); });
        script->answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(int(scalar(QStringLiteral("select count(*) from S_OTBORUSL_GROUP"))), 1);
        QVERIFY(logged.contains(QString::number(used)));
        list->close();
    }

    void captionChoosesKindOperatorsAndValue()
    {
        const int s = addSelection(QStringLiteral("Дом"));
        const int house = addHouse(12);
        ConditionEditor *e = conditionEditor();
        openEditor(e, -1, true, QStringLiteral("Условия отбора"), s);
        // At first: the first caption with its own operators only.
        QCOMPARE(e->captionBox->currentText(), QStringLiteral("Код"));
        QCOMPARE(items(e->operatorBox), (QStringList{"равно", "не равно", "больше", "меньше"}));
        QVERIFY(e->integerEdit->isVisible());

        // Changing the caption switches the kind from whole number to reference: two operators are
        // left and the value control is swapped, the old one hidden.
        selectCaption(e, QStringLiteral("Адрес дома"));
        QCOMPARE(items(e->operatorBox), (QStringList{"равно", "не равно"}));
        QVERIFY(e->referenceName->isVisible());
        QVERIFY(!e->integerEdit->isVisible());
        QCOMPARE(e->fieldBox->currentText(), QStringLiteral("LS_ADRES_ID"));
        chooseOnNextList(house);
        e->referenceName->clickButton();
        QCOMPARE(e->referenceKey->value(), house);
        QVERIFY(e->conditionText->text().startsWith(QStringLiteral("Адрес дома равно ")));
        QVERIFY(e->save());
        const int key = e->keyEdit->value();
        // The kind is stored beside the value, 3 for a reference, and tells which column holds it,
        // here OTBORUSL_SPR_VALUE with the key of the house.
        QCOMPARE(int(scalar(QStringLiteral("select OTBORUSL_VIBOR from T_OTBORUSL where OTBORUSL_NPP = ?"), {key})), 3);
        QCOMPARE(int(scalar(QStringLiteral("select OTBORUSL_SPR_VALUE from T_OTBORUSL where OTBORUSL_NPP = ?"), {key})), house);
        QCOMPARE(int(scalar(QStringLiteral("select OTBORUSL_OTBOR_ID from T_OTBORUSL where OTBORUSL_NPP = ?"), {key})), s);
        QCOMPARE(text(QStringLiteral("select OTBORUSL_FIELD from T_OTBORUSL where OTBORUSL_NPP = ?"), {key}),
                 QStringLiteral("LS_ADRES_ID"));

        // From a reference caption to a whole number, "больше".
        selectCaption(e, QStringLiteral("Комнат л/с"));
        // The value of the former kind must not remain, or the condition could carry a house under
        // a caption that has none.
        QVERIFY(e->referenceName->text().isEmpty());
        e->operatorBox->setCurrentIndex(e->operatorBox->findText(QStringLiteral("больше")));
        e->integerEdit->setValue(2);
        QCOMPARE(e->conditionText->text(), QStringLiteral("Комнат л/с больше 2"));
        QVERIFY(e->save());
        // The card stays open on the same key, so this second save rewrites the row: the operator
        // becomes the SQL sign and the kind goes from 3 to 1.
        QCOMPARE(text(QStringLiteral("select OTBORUSL_ZNAKE from T_OTBORUSL where OTBORUSL_NPP = ?"), {key}), QStringLiteral(">"));
        QCOMPARE(int(scalar(QStringLiteral("select OTBORUSL_VIBOR from T_OTBORUSL where OTBORUSL_NPP = ?"), {key})), 1);

        // The resident group holds the 27 resident fields.
        e->groupBox->setCurrentIndex(5);
        QCOMPARE(e->captionBox->count(), 27);
        // Unlike a freshly opened card, which starts on its first caption, changing the group
        // leaves no caption chosen and the user has to pick one.
        QCOMPARE(e->captionBox->currentIndex(), -1);
        // Nothing chosen: no save.
        script->answer(msg::Button::Ok);
        QVERIFY(!e->save());
        QVERIFY2(script->shown().last().text
                     == QStringLiteral("Не заполнены все обязательные для заполнения поля: \"Наименование\""),
                 qPrintable(script->shown().last().text));
        QCOMPARE(e->focusWidget(), static_cast<QWidget *>(e->captionBox));
        closeEditor(e);
    }

    // No condition without a value: whatever the caption's kind, a value
    // left empty is refused in words naming it and nothing is written (never
    // "Код равно 0"); a typed value, 0 too, is kept.
    void aConditionWithoutAValueIsRefused_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("typed"); // into the kind's value field; empty: nothing typed
        QTest::addColumn<QString>("stored"); // the condition text; empty: refused
        // An empty field and a typed 0 have to stay apart, though both could read as the number 0:
        // the first is refused, the second gives "Код равно 0".
        QTest::newRow("whole number, nothing typed") << "Код" << "" << "";
        QTest::newRow("whole number 0 typed") << "Код" << "0" << "Код равно 0";
        QTest::newRow("text, nothing typed") << "Номер л/с" << "" << "";
        QTest::newRow("text typed") << "Номер л/с" << "1001" << "Номер л/с равно 1001";
        QTest::newRow("fraction, nothing typed") << "Общая площадь л/с" << "" << "";
        QTest::newRow("reference, nothing chosen") << "Адрес дома" << "" << "";
    }
    void aConditionWithoutAValueIsRefused()
    {
        QFETCH(QString, caption);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const int s = addSelection(QStringLiteral("Без значения"));
        ConditionEditor *e = conditionEditor();
        openEditor(e, -1, true, QStringLiteral("Условия отбора"), s);
        // Qt gives the keyboard focus to a widget in the active window, and both the typing and
        // the focus check after a refusal depend on it.
        QApplication::setActiveWindow(e);
        QVERIFY(selectCaption(e, caption) >= 0);
        auto *value = qobject_cast<QLineEdit *>(e->valueControl());
        QVERIFY(value && value->text().isEmpty());
        if (!typed.isEmpty()) {
            value->setFocus();
            QTest::keyClicks(value, typed);
        }
        // The answer is queued for the accepted rows as well, where nothing asks for it; the
        // script is made anew for each row.
        script->answer(msg::Button::Ok);
        const bool saved = e->save();
        QCOMPARE(saved, !stored.isEmpty());
        if (saved) {
            QCOMPARE(text(QStringLiteral("select OTBORUSL_TEXT from T_OTBORUSL")), stored);
        } else {
            QCOMPARE(script->shown().last().text,
                     QStringLiteral("Поле \"Значение\" не заполнено. Без него запись не может быть сохранена."));
            QCOMPARE(e->focusWidget(), e->valueControl());
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_OTBORUSL")), 0);
        }
        closeEditor(e);
    }

    void prefixConditionIsStoredAndReadBack()
    {
        const int s = addSelection(QStringLiteral("Ирландцы"));
        const int h = addHouse(3);
        const int obrien = addAccount(QStringLiteral("O'Brien1"), h);
        // This number is the value without its beginning. The operator "похоже" compares from the
        // first character, so this account must stay off the list, while the number that goes on
        // past the value is listed.
        addAccount(QStringLiteral("Brien"), h);
        ConditionEditor *e = conditionEditor();
        e->ParentKey = s;
        openEditor(e, -1, true, QStringLiteral("Условия отбора"), s);
        selectCaption(e, QStringLiteral("Номер л/с"));
        QCOMPARE(items(e->operatorBox), (QStringList{"равно", "не равно", "похоже"}));
        e->operatorBox->setCurrentIndex(2);
        QCOMPARE(e->sqlOperatorBox->currentText(), QStringLiteral("LIKE"));
        e->stringEdit->setText(QStringLiteral("O'Brien"));
        QVERIFY(e->save());
        const int key = e->keyEdit->value();
        closeEditor(e);
        QCOMPARE(text(QStringLiteral("select OTBORUSL_ZNAKE from T_OTBORUSL where OTBORUSL_NPP = ?"), {key}), QStringLiteral("LIKE"));
        QCOMPARE(int(scalar(QStringLiteral("select OTBORUSL_KOPLATE from T_OTBORUSL where OTBORUSL_NPP = ?"), {key})), 0);

        openEditor(e, key, true, QStringLiteral("Условия отбора"));
        QCOMPARE(e->captionBox->currentText(), QStringLiteral("Номер л/с"));
        QCOMPARE(e->operatorBox->currentText(), QStringLiteral("похоже"));
        QCOMPARE(e->stringEdit->text(), QStringLiteral("O'Brien"));
        QCOMPARE(e->conditionText->text(), QStringLiteral("Номер л/с похоже O'Brien"));
        // Filling the card from its row must not count as a change, so the title carries no mark.
        QVERIFY(!forms::captionMarked(e->windowTitle()));
        closeEditor(e);

        QVERIFY(runSelectionStep(s));
        QCOMPARE(listOf(1, mainDb()), QList<int>{obrien});
    }

    // The value of a condition is typed with a comma or a point under either
    // locale the program starts with; a wrong text is refused by its field
    // before anything is written, and stays for mending.
    void valuesAreTypedEitherWay_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << QStringLiteral("C");
        QTest::newRow("ru_RU") << QStringLiteral("ru_RU");
    }
    void valuesAreTypedEitherWay()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        const int s = addSelection(QStringLiteral("Большие"));
        const int h = addHouse(5);
        const int big = addAccount(QStringLiteral("1"), h);
        const int edge = addAccount(QStringLiteral("2"), h);
        // The two areas lie close around the limit: with "больше" 54.3, the account at 54.31 is
        // listed and the one at exactly 54.3 is not. A limit stored slightly low would let the
        // second account in.
        run(QStringLiteral("update T_LS set LS_OP = 54.31 where LS_NPP = ?"), {big});
        run(QStringLiteral("update T_LS set LS_OP = 54.3 where LS_NPP = ?"), {edge});
        ConditionEditor *e = conditionEditor();
        openEditor(e, -1, true, QStringLiteral("Условия отбора"), s);
        e->show();
        QApplication::setActiveWindow(e);
        selectCaption(e, QStringLiteral("Общая площадь л/с"));
        QVERIFY(e->fractionEdit->isVisible());
        e->operatorBox->setCurrentIndex(e->operatorBox->findText(QStringLiteral("больше")));
        // Key presses go through the field's own handling, unlike setText, and the selection makes
        // them replace the old text. The last check holds the field to leaving the text as typed,
        // neither dropping nor reformatting characters.
        auto type = [](QLineEdit *field, const QString &typed) {
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, typed);
            QCOMPARE(field->text(), typed);
        };

        // Two commas make no number. The card has to refuse it at saving, not while it is typed.
        type(e->fractionEdit, QStringLiteral("5,4,3"));
        script->answer(msg::Button::Ok);
        QVERIFY(!e->save());
        QVERIFY2(script->shown().last().text.startsWith(QStringLiteral("В поле \"Значение\"")),
                 qPrintable(script->shown().last().text));
        QCOMPARE(e->fractionEdit->text(), QStringLiteral("5,4,3"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OTBORUSL")), 0);

        // Three saves of one card rewrite one row. The first shows that a blank between thousands
        // is taken, and the last two are the same number, so 54.3 is what stays stored whichever
        // sign was typed.
        for (const QString &typed : {QStringLiteral("1 234,5"), QStringLiteral("54.3"), QStringLiteral("54,3")}) {
            type(e->fractionEdit, typed);
            QVERIFY(e->save());
        }
        QCOMPARE(e->conditionText->text(), QStringLiteral("Общая площадь л/с больше 54,3"));
        const int key = e->keyEdit->value();
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OTBORUSL where OTBORUSL_NPP = ? and OTBORUSL_DOUBLE = 54.3"),
                        {key}),
                 1);
        closeEditor(e);
        QVERIFY(runSelectionStep(s));
        QCOMPARE(listOf(1, mainDb()), QList<int>{big});

        // Shown again as stored, with the comma; a whole number takes no fraction.
        openEditor(e, key, true, QStringLiteral("Условия отбора"));
        // The value comes back with four decimal places, so 54.3 reads 54,3000, while the
        // condition's text above drops the zeros.
        QCOMPARE(e->fractionEdit->text(), QStringLiteral("54,3000"));
        selectCaption(e, QStringLiteral("Комнат л/с"));
        type(e->integerEdit, QStringLiteral("2,5"));
        script->answer(msg::Button::Ok);
        QVERIFY(!e->save());
        QVERIFY(script->shown().last().text.startsWith(QStringLiteral("В поле \"Значение\"")));
        closeEditor(e);
        QCOMPARE(text(QStringLiteral("select OTBORUSL_NAME from T_OTBORUSL where OTBORUSL_NPP = ?"), {key}),
                 QStringLiteral("Общая площадь л/с"));
    }

    void monthIsStoredAsTheMonthNumber()
    {
        const int s = addSelection(QStringLiteral("Март"));
        const int h = addHouse(4);
        const int march = addAccount(QStringLiteral("1"), h);
        const int april = addAccount(QStringLiteral("2"), h);
        // Months count from 0 here: 2 is March and 3 is April.
        addDue(march, 2, 2010);
        addDue(april, 3, 2010);
        ConditionEditor *e = conditionEditor();
        openEditor(e, -1, true, QStringLiteral("Условия отбора"), s);
        e->groupBox->setCurrentIndex(6);
        QCOMPARE(items(e->captionBox), amountsDueCaptions());
        selectCaption(e, QStringLiteral("Месяц"));
        chooseOnNextList(2); // "Март"
        e->referenceName->clickButton();
        QCOMPARE(e->referenceName->text(), QStringLiteral("Март"));
        QVERIFY(e->save());
        const int key = e->keyEdit->value();
        closeEditor(e);
        // The picker's key is the month number itself, so it can be compared directly with the
        // ledger's month. OTBORUSL_KOPLATE 1 marks the condition as one on amounts due.
        QCOMPARE(int(scalar(QStringLiteral("select OTBORUSL_SPR_VALUE from T_OTBORUSL where OTBORUSL_NPP = ?"), {key})), 2);
        QCOMPARE(int(scalar(QStringLiteral("select OTBORUSL_KOPLATE from T_OTBORUSL where OTBORUSL_NPP = ?"), {key})), 1);
        QVERIFY(runSelectionStep(s));
        // The condition is answered from the charges database, yet the list is written to both.
        QCOMPARE(listOf(1, mainDb()), QList<int>{march});
        QCOMPARE(listOf(1, chargesDb()), QList<int>{march});
    }

    void amountsDueCaptionsAreFlaggedAndPickersFollowTheRegistry()
    {
        ConditionEditor *e = conditionEditor();
        openEditor(e, -1, true, QStringLiteral("Условия отбора"));
        // A fresh card opens on the group of all fields, so each caption can be found. Captions
        // have to be unique for this, as the search stops at the first match.
        for (const CatalogueField &f : fieldCatalogue()) {
            selectCaption(e, f.caption);
            QCOMPARE(e->columnValue(QStringLiteral("OTBORUSL_KOPLATE")).toInt(), f.amountsDue() ? 1 : 0);
            QCOMPARE(e->columnValue(QStringLiteral("OTBORUSL_VIBOR")).toInt(), int(f.kind));
            QCOMPARE(e->valueControl()->isVisible(), true);
        }
        // A list another part of the program has not registered yet stays shut.
        windows::unregister(QStringLiteral("A_S_LG"));
        selectCaption(e, QStringLiteral("Льгота"));
        QVERIFY(!e->referenceName->buttonAction()->isEnabled());
        // A bare dialog is enough: the button looks at whether the name is registered, and nothing
        // opens it here.
        windows::registerWindow(QStringLiteral("A_S_LG"), [](QWidget *p) { return new QDialog(p); });
        // Another caption is chosen in between because picking the current one again changes
        // nothing, and the button is decided when the caption changes.
        selectCaption(e, QStringLiteral("ЦТП"));
        selectCaption(e, QStringLiteral("Льгота"));
        QVERIFY(e->referenceName->buttonAction()->isEnabled());
        // A cancelled picker changes nothing.
        selectCaption(e, QStringLiteral("Тип зоны"));
        e->referenceKey->setValue(5);
        e->referenceName->setText(QStringLiteral("центр"));
        onNextModal([](QWidget *w) { w->close(); });
        e->referenceName->clickButton();
        QCOMPARE(e->referenceKey->value(), 5);
        QCOMPARE(e->referenceName->text(), QStringLiteral("центр"));
        closeEditor(e);
    }

    void accountChooserShowsTheSelectionsAccounts()
    {
        const int h = addHouse(1);
        const int big = addAccount(QStringLiteral("1"), h, 1, QString(), 3);
        addAccount(QStringLiteral("2"), h, 2, QString(), 1);
        const int other = addHouse(2);
        // Three rooms as well, so the selection takes this account too, but it is in the other
        // house. The list in the database therefore holds 2 accounts while the chooser, on the
        // first house, shows 1.
        addAccount(QStringLiteral("3"), other, 1, QString(), 3);
        const int s = addSelection(QStringLiteral("Большие"));
        addCondition(s, QStringLiteral("LS_KOMLS"), QStringLiteral(">"), 2);
        // Another user's list holds every account: it shows nowhere here.
        app().CurrentUserId = 2;
        // The list belongs to whoever is the current user, so the user is switched for this one
        // call and put back.
        QVERIFY(runSelectionStep(-1));
        app().CurrentUserId = 1;

        auto *chooser = windows::instanceAs<accounts::AccountList>(QStringLiteral("A_T_LS"));
        chooser->show();
        QVERIFY(!chooser->selectionBox()->isEnabled());
        QVERIFY(chooser->selectionName()->buttonAction()->isEnabled());
        chooseOnNextList(s);
        chooser->selectionName()->clickButton();
        QCOMPARE(chooser->selectionKey()->value(), s);
        QCOMPARE(chooser->selectionName()->text(), QStringLiteral("Большие"));
        QVERIFY(chooser->selectionBox()->isEnabled());
        // The click runs the selection and narrows the view. The second click below just lifts the
        // narrowing: both accounts of the house are back.
        chooser->selectionBox()->click();
        QCOMPARE(chooser->model()->rowCount(), 1);
        QCOMPARE(int(chooser->model()->value(0, QStringLiteral("LS_NPP")).toInt()), big);
        QCOMPARE(listOf(1, chargesDb()).size(), 2);
        chooser->selectionBox()->click();
        QCOMPARE(chooser->model()->rowCount(), 2);
        // Delete forgets the selection.
        chooser->selectionName()->setFocus();
        QTest::keyClick(chooser->selectionName(), Qt::Key_Delete);
        QCOMPARE(chooser->selectionKey()->value(), -1);
        QVERIFY(!chooser->selectionBox()->isEnabled());
        chooser->close();
    }
};

int main(int argc, char **argv)
{
    // Widgets cannot be created without a QApplication, so it comes before the test object and
    // outlives it.
    QApplication a(argc, argv);
    TestSelectionWindows t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_selectionwindows.moc"
