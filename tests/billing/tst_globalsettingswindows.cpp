// The settings windows driven as a user drives them from the main menu,
// against a real database: the archive flag saved through the edit window
// marks the main window's caption and stops every change until "нет" is
// saved; the inputs take only what makes a period.
#include "dbtest.h"
#include "testsupport.h"

#include "billing/globalsettings.h"
#include "billing/globalsettingswindows.h"
#include "billing/period.h"
#include "platform/messages.h"
#include "refbooks/booklist.h"
#include "shell/appcontext.h"
#include "shell/currentperiod.h"
#include "shell/mainform.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

using billing::GlobalSettingsEditor;
using refbooks::BookList;

namespace {

// Works the settings list and its edit window through keys and buttons, then compares the database
// row, the application context and the main window's title. The windows are modal and block their
// opener, so throughMenu and editAndOk first hand onNextModal a callback and then open the window;
// the callback does its work inside and ends it. An editor opened from the list nests one callback
// in another. init builds a new main form and new databases for a test, and the menu command stays
// disabled until the test calls registerWindows.
const QString kArchiveText = QStringLiteral("В архивной базе нельзя делать изменения");
// The fixed start of the main window's title; the tests add the period name and, for an archive,
// the suffix.
const QString kCaption = QStringLiteral("Орвета:Домсчёт. Период: ");

using testsupport::onNextModal;

// Types as a keyboard does; "\b" is Backspace.
void typeInto(QWidget *w, const QString &s)
{
    w->setFocus();
    for (QChar c : s) {
        if (c == QLatin1Char('\b')) {
            QTest::keyClick(w, Qt::Key_Backspace);
            continue;
        }
        // The character travels as the text of the event, and Key_A merely fills the key code. The
        // keyClick overload for a plain char could not carry the Cyrillic letters typed here.
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_A, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_A, QString(c), Qt::NoModifier);
    }
}

// Replaces the whole text of a spin box or line edit by typing.
void retype(QWidget *w, const QString &s)
{
    w->setFocus();
    // The two input types share no base class with selectAll, so each is tried in turn.
    if (auto *spin = qobject_cast<QSpinBox *>(w))
        spin->selectAll();
    else if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->selectAll();
    // Delete is sent apart from the typing so that an empty string works too: typeInto then sends
    // nothing and the field is left empty, as the "year emptied" row needs.
    QTest::keyClick(w, Qt::Key_Delete);
    typeInto(w, s);
}

// Chooses an item of a combo box with the keyboard only.
void chooseByKeys(QComboBox *c, int index)
{
    c->setFocus();
    // Home makes the start known whatever was chosen before, so index counts from the first item:
    // 11 presses of Down reach December in the month box.
    QTest::keyClick(c, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(c, Qt::Key_Down);
}

} // namespace

// The form and the databases are held by pointers because cleanup has to destroy them in a set
// order and init builds them anew. The work folder lasts for the whole run.
class TestGlobalSettingsWindows : public QObject {
    Q_OBJECT
    QTemporaryDir m_work;
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    std::unique_ptr<MainForm> m_main;

    QAction *menuCommand() const
    {
        // Found by object name, so the lookup works whether or not the settings windows are
        // registered; the result is null if the menu has no such command.
        return m_main->menuBar()->findChild<QAction *>(QStringLiteral("NGLOBAL_SETTINGS"));
    }
    BookList *list() const { return windows::instanceAs<BookList>(QStringLiteral("A_T_GLOBAL_SETTINGS")); }

    // Opens the list from the menu, runs `inList` on it and closes it.
    void throughMenu(std::function<void(BookList *)> inList)
    {
        // The callback must be in place before the trigger, which returns only when the list has
        // closed.
        onNextModal([inList](QWidget *w) {
            auto *l = qobject_cast<BookList *>(w);
            QVERIFY(l);
            inList(l);
            // Escape ends the modal list, so code after throughMenu sees the database and the
            // title as the whole visit left them.
            QTest::keyClick(l->grid, Qt::Key_Escape);
        });
        menuCommand()->trigger();
    }

    // Edits the current row of the list: `inEditor` sets the inputs, then Ok.
    // `openAfterOk` tells whether Ok left the window open (a refused save).
    void editAndOk(BookList *l, std::function<void(GlobalSettingsEditor *)> inEditor, bool *openAfterOk = nullptr)
    {
        // Same order as in throughMenu: first the callback, then the Return key that opens the
        // editor.
        onNextModal([inEditor, openAfterOk](QWidget *w) {
            auto *ed = qobject_cast<GlobalSettingsEditor *>(w);
            QVERIFY(ed);
            inEditor(ed);
            ed->okButton->click();
            // Visibility is read straight after the click, while the callback still has the editor
            // in hand. An accepted save has closed it by then and a refused one has not.
            if (openAfterOk)
                *openAfterOk = ed->isVisible();
        });
        QTest::keyClick(l->grid, Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        // This is a static switch and has to be off before init builds the first form.
        MainForm::showSplash = false;
        // Both folders lead to a temporary directory, which keeps the run away from the real
        // program folder.
        app().ProgramFolder = m_work.path();
        app().CurrentFolder = m_work.path();
    }

    void init()
    {
        m_main = std::make_unique<MainForm>(); // it drops the connections it finds
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        AppContext &a = app();
        testsupport::openAppOn(*m_set);
        a.ArchiveMode = false;
        a.AdminSetupMode = false;
        // The parent is set again for each test because the form of the test before has been
        // destroyed.
        windows::setDefaultParent(m_main.get());
        // Brings the context in line with the new databases, so a test may read the open period
        // before it has saved anything.
        RefreshCurrentPeriod();
    }

    void cleanup()
    {
        // Registration outlasts a test. Without these two calls the test of the disabled menu
        // command would depend on which test ran before it.
        windows::unregister(QStringLiteral("A_T_GLOBAL_SETTINGS"));
        windows::unregister(QStringLiteral("A_T_GLOBAL_SETTINGS_E"));
        // Connections go first, then the form, and the database files last, when nothing uses them
        // any more.
        app().closeConnections();
        m_main.reset();
        m_set.reset();
    }

    void theMenuCommandFollowsTheRegistration()
    {
        QAction *command = menuCommand();
        QVERIFY(command);
        QVERIFY(!command->isEnabled());
        billing::registerWindows();
        // The same action object turns enabled, so a form that already exists picks up a later
        // registration without being rebuilt.
        QVERIFY(command->isEnabled());
    }

    void theEditorShowsTheStoredRow()
    {
        msg::Script script;
        billing::registerWindows();
        billing::GlobalSettings s = billing::readGlobalSettings();
        // The values are chosen so that a mixed-up input shows: heating is set to 1 while
        // maintenance stays 0, and the month and year differ from those the test databases start
        // with.
        s.name = QStringLiteral("декабрь 2009");
        s.month0 = 11;
        s.year = 2009;
        s.benefitHeatingOwnerOnly = 1;
        s.routineJournal = 1;
        s.splitIndividualRates = 1;
        s.refinancingRate = *Decimal::parse(QStringLiteral("7.75"));
        QVERIFY(billing::saveGlobalSettings(s));
        // The file name takes the month counted from 1 in two digits and then the year: month 11
        // with 2009 gives 12 and 2009.
        QCOMPARE(billing::Period({11, 2009}).archiveFileName(), QStringLiteral("122009.gdb"));

        throughMenu([&](BookList *l) {
            QCOMPARE(l->windowTitle(), QStringLiteral("Глобальные настройки"));
            QCOMPARE(l->rowCount(), 1);
            // The list shows the month with a capital letter, while the editor's box below offers
            // the same names in lower case.
            QCOMPARE(l->value(0, "MONTH_NAME").toString(), QStringLiteral("Декабрь"));
            QCOMPARE(l->value(0, "GLOBAL_SETTINGS_NAME").toString(), QStringLiteral("декабрь 2009"));
            // Armed from inside the list's own callback, so the next modal window it meets is the
            // editor opened by Return further down.
            onNextModal([&](QWidget *w) {
                auto *ed = qobject_cast<GlobalSettingsEditor *>(w);
                QVERIFY(ed);
                QCOMPARE(ed->windowTitle(), QStringLiteral("Глобальные настройки (изменить)"));
                QCOMPARE(ed->monthCombo->objectName(), QStringLiteral("MONTH_NAME"));
                QCOMPARE(ed->monthCombo->currentText(), QStringLiteral("декабрь"));
                QCOMPARE(ed->monthCombo->count(), 12);
                // The first item is January, which makes the item index equal to the month number
                // counted from 0.
                QCOMPARE(ed->monthCombo->itemText(0), QStringLiteral("январь"));
                QCOMPARE(ed->yearEdit->value(), 2009);
                QCOMPARE(ed->archiveCombo->currentText(), QStringLiteral("нет"));
                QCOMPARE(ed->heatingOwnerCombo->currentText(), QStringLiteral("да"));
                QCOMPARE(ed->maintenanceOwnerCombo->currentText(), QStringLiteral("нет"));
                QCOMPARE(ed->splitRatesCombo->currentText(), QStringLiteral("Да"));
                // The rate appears with three decimals and a comma, so the stored 7.75 reads
                // 7,750.
                QCOMPARE(ed->refinancingRateEdit->text(), QStringLiteral("7,750"));
                // The owner switches stand under their heading; the journal
                // switch is kept but hidden.
                QCOMPARE(ed->ownerBenefitGroup->title(), QStringLiteral("Считать льготу только на собственника"));
                QCOMPARE(ed->heatingOwnerCombo->parentWidget(), ed->ownerBenefitGroup);
                QVERIFY(ed->routineJournalCombo->isHidden());
                QCOMPARE(ed->routineJournalCombo->currentText(), QStringLiteral("Видим"));
                // Nothing was edited, so closing must raise no question; the check for an empty
                // message list after the visit covers this.
                ed->closeButton->click();
            });
            QTest::keyClick(l->grid, Qt::Key_Return);
        });
        QVERIFY(script.shown().isEmpty());
    }

    // The archive flag saved through the window: caption, guard, and back.
    void archiveFlagThroughTheWindows()
    {
        msg::Script script;
        billing::registerWindows();
        QVERIFY(!m_main->windowTitle().endsWith(QStringLiteral(". АРХИВ")));

        throughMenu([&](BookList *l) {
            editAndOk(l, [](GlobalSettingsEditor *ed) {
                retype(ed->nameEdit, QStringLiteral("декабрь 2015"));
                chooseByKeys(ed->monthCombo, 11);
                retype(ed->yearEdit, QStringLiteral("2015"));
                retype(ed->daysEdit, QStringLiteral("31"));
                // Item 1 of the archive box is "да" and item 0 is "нет".
                chooseByKeys(ed->archiveCombo, 1);
            });
            // The list follows the written row.
            QCOMPARE(l->value(0, "MONTH_NAME").toString(), QStringLiteral("Декабрь"));
            QCOMPARE(l->value(0, "GLOBAL_SETTINGS_YEAR").toInt(), 2015);
        });
        QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
        // The test makes no refresh call here. The save from the window has to update both the
        // title and the context by itself.
        QCOMPARE(m_main->windowTitle(), kCaption + QStringLiteral("декабрь 2015. АРХИВ"));
        QVERIFY(app().ArchiveMode);
        QCOMPARE(app().CurrentPeriodMonth, 11);
        QCOMPARE(app().CurrentPeriodYear, 2015);
        QCOMPARE(billing::readGlobalSettings().archive, 1);

        // From now on New, Copy, Delete and the save of an edit refuse; the
        // edit window itself still opens.
        throughMenu([&](BookList *l) {
            // Clearing first makes the count exact: one refusal for the Insert key, one for
            // copyRow and one for deleteRow.
            script.clear();
            QTest::keyClick(l->grid, Qt::Key_Insert);
            l->copyRow();
            l->deleteRow();
            QCOMPARE(script.texts(), (QStringList{kArchiveText, kArchiveText, kArchiveText}));
            script.clear();
            onNextModal([&](QWidget *w) {
                auto *ed = qobject_cast<GlobalSettingsEditor *>(w);
                QVERIFY(ed);
                retype(ed->yearEdit, QStringLiteral("2016"));
                chooseByKeys(ed->archiveCombo, 0);
                // Save, unlike Ok, is not meant to close the window, so the refusal can be
                // examined with the typed values still in place.
                ed->saveButton->click();
                QCOMPARE(script.texts(), QStringList{kArchiveText});
                QCOMPARE(script.shown().last().caption, QStringLiteral("Внимание"));
                // Set before the click because the year and the archive box still hold values that
                // were not saved.
                ed->CloseWithoutAsking = true;
                ed->closeButton->click();
            });
            QTest::keyClick(l->grid, Qt::Key_Return);
            QCOMPARE(l->rowCount(), 1);
        });
        // The row is read afresh from the database: the year is still 2015, so the refused 2016
        // was not written.
        billing::GlobalSettings stored = billing::readGlobalSettings();
        QCOMPARE(stored.archive, 1);
        QCOMPARE(stored.year, 2015);
        QCOMPARE(m_main->windowTitle(), kCaption + QStringLiteral("декабрь 2015. АРХИВ"));

        // The archive chord lifts the mode for the session; saving "нет"
        // clears the flag, the caption's suffix and the refusal at once.
        m_main->archiveEditChord();
        // Drops the messages gathered so far, so the empty list checked after the next visit
        // speaks for that save alone.
        script.clear();
        throughMenu([&](BookList *l) {
            editAndOk(l, [](GlobalSettingsEditor *ed) {
                // The box still says "да" because the chord changed the session and left the
                // stored flag alone.
                QCOMPARE(ed->archiveCombo->currentText(), QStringLiteral("да"));
                chooseByKeys(ed->archiveCombo, 0);
            });
        });
        QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
        QCOMPARE(m_main->windowTitle(), kCaption + QStringLiteral("декабрь 2015"));
        QVERIFY(!app().ArchiveMode);
        QCOMPARE(billing::readGlobalSettings().archive, 0);

        // And a change is taken again: the year typed by hand moves the period
        // at once.
        throughMenu([&](BookList *l) {
            // The name field is left alone here, so the new period year below comes from the year
            // input.
            editAndOk(l, [](GlobalSettingsEditor *ed) { retype(ed->yearEdit, QStringLiteral("2016")); });
        });
        QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
        QCOMPARE(app().CurrentPeriodYear, 2016);
        QCOMPARE(billing::readGlobalSettings().year, 2016);
    }

    // What the inputs take: numbers only for the year, the day count and the
    // rate; the month only from its list. A year that makes no period is
    // refused on save and nothing is written.
    void badInputIsNotTaken_data()
    {
        // The columns are the object name of the input, the keys to type, the text the field must
        // then show, and the message expected on Ok. An empty refusal means that the value must be
        // saved.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("refusal");

        // What is typed stays in the field; a wrong number is refused with
        // the field's message, its range the field's own (no check by hand).
        const QString yearDigits = QStringLiteral("В поле \"Год\" допускаются только цифры");
        const QString yearRange = QStringLiteral("В поле \"Год\" значение должно быть от 1900 до 9999");
        QTest::newRow("year letters") << "GLOBAL_SETTINGS_YEAR" << "2o0x1y7" << "2o0x1y7" << yearDigits;
        // A leading minus still makes a number, so the answer is the range message and not the one
        // about digits.
        QTest::newRow("year sign") << "GLOBAL_SETTINGS_YEAR" << "-2017" << "-2017" << yearRange;
        // The range has a row on each side: 20171 lies above 9999, and 217 below lies under 1900.
        QTest::newRow("year five digits") << "GLOBAL_SETTINGS_YEAR" << "20171" << "20171" << yearRange;
        QTest::newRow("year too short") << "GLOBAL_SETTINGS_YEAR" << "217" << "217" << yearRange;
        // An empty field gets a message of its own that also names the range, so it is told apart
        // from a wrong number.
        QTest::newRow("year emptied") << "GLOBAL_SETTINGS_YEAR" << "" << ""
                                      << "В поле \"Год\" не заполнено: значение должно быть от 1900 до 9999";
        QTest::newRow("days emptied") << "GLOBAL_SETTINGS_KOLDNEY" << "" << ""
                                      << "В поле \"Кол-во дней в периоде\" не заполнено: значение должно быть от 1 до 31";
        QTest::newRow("days 0") << "GLOBAL_SETTINGS_KOLDNEY" << "0" << "0"
                                << "В поле \"Кол-во дней в периоде\" значение должно быть от 1 до 31";
        QTest::newRow("rate below zero") << "GLOBAL_SETTINGS_STAVKAREFEN" << "-7,5" << "-7,5"
                                         << "В поле \"Ставка рефинансирования\" значение не может быть отрицательным";
        // Zero is a valid rate, as only negative values fall outside its range.
        QTest::newRow("rate 0") << "GLOBAL_SETTINGS_STAVKAREFEN" << "0" << "0" << "";
        QTest::newRow("year") << "GLOBAL_SETTINGS_YEAR" << "2017" << "2017" << "";
        QTest::newRow("days letters") << "GLOBAL_SETTINGS_KOLDNEY" << "3z0" << "3z0"
                                      << "В поле \"Кол-во дней в периоде\" допускаются только цифры";
        QTest::newRow("days past a month") << "GLOBAL_SETTINGS_KOLDNEY" << "45" << "45"
                                           << "В поле \"Кол-во дней в периоде\" значение должно быть от 1 до 31";
        QTest::newRow("days") << "GLOBAL_SETTINGS_KOLDNEY" << "30" << "30" << "";
        QTest::newRow("rate letters") << "GLOBAL_SETTINGS_STAVKAREFEN" << "8a,2b5" << "8a,2b5"
                                      << "В поле \"Ставка рефинансирования\" допускаются только цифры и десятичный "
                                         "разделитель (запятая или точка)";
        // The point is accepted as a separator here; what fails is the count of decimals, since
        // 8.2555 has four and three are allowed.
        QTest::newRow("rate fourth decimal") << "GLOBAL_SETTINGS_STAVKAREFEN" << "8.2555" << "8.2555"
                                             << "В поле \"Ставка рефинансирования\" после запятой допускается не более 3 знаков";
        // The comma form is saved as the number 8.25, which the test obtains by turning the comma
        // into a point.
        QTest::newRow("rate with a comma") << "GLOBAL_SETTINGS_STAVKAREFEN" << "8,25" << "8,25" << "";
    }
    void badInputIsNotTaken()
    {
        QFETCH(QString, input);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, refusal);
        msg::Script script;
        billing::registerWindows();
        const billing::GlobalSettings before = billing::readGlobalSettings();
        bool stillOpen = false;
        throughMenu([&](BookList *l) {
            editAndOk(l, [&](GlobalSettingsEditor *ed) {
                QVERIFY(!ed->monthCombo->isEditable());
                // The inputs carry the column names of the row as object names, which lets one
                // test body serve the year, the day count and the rate.
                QWidget *w = ed->findChild<QWidget *>(input);
                QVERIFY(w);
                retype(w, typed);
                // The shown text is compared before Ok, so it proves that wrong characters stay
                // visible in the field and are not swallowed while typing.
                if (auto *s = qobject_cast<QSpinBox *>(w))
                    QCOMPARE(s->text(), shown);
                else
                    QCOMPARE(qobject_cast<QLineEdit *>(w)->text(), shown);
            }, &stillOpen);
        });
        const billing::GlobalSettings s = billing::readGlobalSettings();
        // A refusal has to give exactly one message and leave the window open. The year is then
        // compared with the value read before typing.
        if (!refusal.isEmpty()) {
            QCOMPARE(script.texts(), QStringList{refusal});
            QVERIFY(stillOpen);
            QCOMPARE(s.year, before.year);
            return;
        }
        QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
        // Picks the stored value that belongs to the tested input. The year and the day count are
        // compared as text, the rate as a decimal number.
        if (input == QLatin1String("GLOBAL_SETTINGS_YEAR"))
            QCOMPARE(QString::number(s.year), shown);
        else if (input == QLatin1String("GLOBAL_SETTINGS_KOLDNEY"))
            QCOMPARE(QString::number(s.days), shown);
        else
            QCOMPARE(s.refinancingRate, *Decimal::parse(QString(shown).replace(',', '.')));
    }

    // A new row starts from the open period; no name is asked for.
    void newRowStartsFromTheOpenPeriod()
    {
        msg::Script script;
        billing::registerWindows();
        // Stays -1 unless the editor's callback runs and reads a key, which the check after the
        // visit relies on.
        int newKey = -1;
        throughMenu([&](BookList *l) {
            onNextModal([&](QWidget *w) {
                auto *ed = qobject_cast<GlobalSettingsEditor *>(w);
                QVERIFY(ed);
                QCOMPARE(ed->windowTitle(), QStringLiteral("Глобальные настройки (новый)"));
                // The box index and the context's month both count from 0, so they can be compared
                // directly.
                QCOMPARE(ed->monthCombo->currentIndex(), app().CurrentPeriodMonth);
                QCOMPARE(ed->yearEdit->value(), app().CurrentPeriodYear);
                QCOMPARE(ed->archiveCombo->currentText(), QStringLiteral("нет"));
                // The save keeps the editor open and turns it from a new row into an edit of that
                // row, as the changed title shows. The key is read after it, once the row exists.
                ed->saveButton->click();
                newKey = ed->keyEdit->value();
                QCOMPARE(ed->windowTitle(), QStringLiteral("Глобальные настройки (изменить)"));
                ed->closeButton->click();
            });
            QTest::keyClick(l->grid, Qt::Key_Insert);
            QCOMPARE(l->rowCount(), 2);
            // The new row has to be the current one, since the Delete keys below act on the
            // current row.
            QCOMPARE(l->currentKey(), newKey);
            QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
            const billing::GlobalSettings s = billing::readGlobalSettings(newKey);
            QCOMPARE(s.month0, 1); // the test databases are made for February 2008
            QCOMPARE(s.year, 2008);
            // February 2008 falls in a leap year, hence 29 days.
            QCOMPARE(s.days, 29);
            QCOMPARE(s.archive, 0);

            // Delete asks first; No keeps the row, Yes removes it.
            script.answer(msg::Button::No);
            QTest::keyClick(l->grid, Qt::Key_Delete);
            QCOMPARE(script.texts(), QStringList{QStringLiteral("Удалить текущую запись?")});
            QCOMPARE(l->rowCount(), 2);
            // A new answer is given before the second Delete, because that key press asks the
            // question again.
            script.answer(msg::Button::Yes);
            QTest::keyClick(l->grid, Qt::Key_Delete);
            QCOMPARE(l->rowCount(), 1);
        });
        QVERIFY(newKey > 0);
        // Reading a key that no longer exists gives a struct with npp -1, so this proves that the
        // row is gone from the database and not merely from the list.
        QCOMPARE(billing::readGlobalSettings(newKey).npp, -1);
        QCOMPARE(billing::readGlobalSettings().archive, 0);
    }
};

QTEST_MAIN(TestGlobalSettingsWindows)
#include "tst_globalsettingswindows.moc"
