// The account chooser and the account editor driven as a user would: the new
// card and its save, the refusals, the share warning, the opening check, the
// keys, the list's marks, filters, lookup protocol and delete mode.
#include "accounts/accounteditor.h"
#include "accounts/accountlist.h"
#include "accounts/accountstore.h"
#include "accounts/residentswindows.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "platform/fbdb.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/lookup.h"
#include "shell/mainmenu.h"
#include "shell/numberedit.h"
#include "shell/windowregistry.h"
#include "testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QWheelEvent>
#include <QSpontaneKeyEvent>
#include <QtTest>

using namespace accounts;

namespace {

// A book list that chooses the key it was given in `next`.
class ProbeBook : public QDialog, public LookupList {
public:
    using QDialog::QDialog;
    // The choice the list hands back. With the default key of 1, shareContractSwitchedOff expects
    // 1 in LS_PRIVAT_ID after its save.
    int next = 1;
    QString name = QStringLiteral("частная");

protected:
    // The choice is posted through a zero timer, so it is made from the event loop once the show
    // has finished and not inside the show event itself. With `this` as context the timer is
    // dropped if the window is destroyed first.
    void showEvent(QShowEvent *e) override
    {
        QDialog::showEvent(e);
        QTimer::singleShot(0, this, [this] {
            // The results are filled in before close(), so whoever reacts to the closing finds the
            // key, the name and `Chosen` already set.
            ChosenNpp = next;
            ChosenName = name;
            LookupMode = false;
            Chosen = true;
            close();
        });
    }
};

} // namespace

// Drives the account windows through their object names, scripted message answers and direct SQL
// checks. Every test starts on a new temporary database set, but the windows come from the
// registry by name and outlive a test, so whatever a test leaves set on a window meets the next
// one. The helpers write accounts and open the editor; each check of a result reads the database
// again and does not rely on the card alone.
class TestAccountWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    // Keys of the two houses init() inserts, with building numbers 5 and 7. They are set anew
    // before each test, as the databases are.
    int m_house = 0, m_house2 = 0;

    // Runs one statement and gives the first column of its first row, or an empty value when there
    // is no row. It serves inserts as well: their "returning" clause yields the row to read.
    // Parameters are bound by position from 0, in the order of the question marks.
    fb::Value scalar(const QString &sql, const QList<fb::Value> &params = {})
    {
        fb::Query q(&app().IBDatabase1);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        // Read before the commit, which ends the transaction the open cursor belongs to.
        const fb::Value v = q.isEmpty() ? fb::Value() : q.field(0);
        // Without the commit an inserted row would stay invisible to the windows, which read in
        // transactions of their own.
        q.transaction()->commit();
        return v;
    }
    // Writes an account directly, without the editor, and returns its key. It starts from the
    // defaults of a new card and replaces just the number, the house, the flat and the contract,
    // so the other fields hold what a new card holds. The period passed is the one init() opens.
    int account(const QString &number, int house, int flat, int privat = -1)
    {
        Card c = newAccountCard(app().IBDatabase1);
        c["LS_NOMLS"] = number;
        c["LS_ADRES_ID"] = house;
        c["LS_KW_CIFRA"] = flat;
        c["LS_PRIVAT_ID"] = privat;
        return writeAccount(app().IBDatabase1, c, -1, true, ShareStep::None, {10, 2006, QStringLiteral("Ноябрь 2006")});
    }
    // Asked from the registry on each call; the tests count on getting the same window back, for
    // instance when they open it here and read its memo later.
    AccountEditor *editor() { return windows::instanceAs<AccountEditor>(QStringLiteral("A_T_LS_E")); }
    AccountList *list() { return windows::instanceAs<AccountList>(QStringLiteral("A_T_LS")); }
    // Shows the editor for the account `npp`, or for a new card when it is -1. The key, the mode
    // and the caption are set before show(), as the opening window loads the card and builds its
    // title from them: "Выбор лицевого счета" becomes "Выбор лицевого счета (новый)" for -1.
    void openEditor(int npp, bool editMode = true)
    {
        AccountEditor *e = editor();
        e->EditNpp = npp;
        e->EditMode = editMode;
        e->CallerCaption = QStringLiteral("Выбор лицевого счета");
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e));
    }
    // Closes without the "Сохранить изменения ?" question, so a test that leaves a changed card
    // needs no scripted answer for it.
    void closeEditor()
    {
        editor()->CloseWithoutAsking = true;
        editor()->close();
    }
    // Finds a widget by type and object name; the card's fields are named after their columns. The
    // result is null when the name or the type does not match, and the callers use it unchecked.
    template <typename T> T *child(QWidget *w, const char *name) { return w->findChild<T *>(QString::fromLatin1(name)); }

private slots:
    // Registered once for the whole run. It has to come before the first test, since init() aside,
    // even cleanup() asks the registry for both windows.
    void initTestCase()
    {
        registerWindows();
        registerResidentWindows();
    }
    void init()
    {
        // Both connections are closed before the set is replaced: assigning the new set destroys
        // the previous one, and its databases must not be in use then.
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openAppOn(*m_set);
        // October 2006 is the open period. deleteMode relies on it: its amount due for month 9 of
        // 2006 lies in the past.
        testsupport::setOpenPeriod(10, 2006, QStringLiteral("Ноябрь 2006"));
        app().ArchiveMode = false;
        m_house = int(scalar("insert into T_ADRES (ADRES_DOM_CIFRA) values (5) returning ADRES_NPP").toInt());
        m_house2 = int(scalar("insert into T_ADRES (ADRES_DOM_CIFRA) values (7) returning ADRES_NPP").toInt());
        // The one service in the database. newCardSavesItsDefaults expects one T_LS_USLUG row
        // after its save.
        scalar("insert into S_USLUG (USLUG_NPP, USLUG_VIDNACH_ID) values (11, 3) returning USLUG_NPP");
    }
    // Runs after a failed test too, which may have returned with a window open and a changed card.
    // The editor is therefore closed without asking, and both windows are gone before the next
    // init() changes the databases.
    void cleanup()
    {
        if (editor()->isVisible())
            closeEditor();
        if (list()->isVisible())
            list()->close();
    }

    // Checks the registered names, then runs the command "N83" twice, once declined and once
    // confirmed.
    void menuItemsAreThere()
    {
        for (const char *name : {"A_T_LS", "A_T_LS_E", "N83"})
            QVERIFY(windows::isRegistered(QString::fromLatin1(name)));
        // The share row goes in by SQL, past the code that derives the flags, so LS_ESTDOLI is
        // still unset and the command has something to change.
        const int a = account("1", m_house, 1);
        scalar("insert into T_DOLI (DOLI_NOMLS_ID) values (?) returning DOLI_NPP", {a});
        {
            // The command asks first; "Нет" changes nothing.
            msg::Script script;
            // This script lives in its own block, so it has ended before the second one takes over
            // the messages.
            script.answer(msg::Button::No);
            windows::open(QStringLiteral("N83"));
            QCOMPARE(script.texts(), QStringList{QStringLiteral(
                                         "Выполнить операцию \"Добавить информацию в л.с. по долям, льготам, счетчикам\"?")});
            // Compared with "not Д" because an untouched flag may be null or some other text; "Д"
            // alone would show that the command ran.
            QVERIFY(scalar("select LS_ESTDOLI from T_LS").toString() != QStringLiteral("Д"));
        }
        msg::Script script;
        script.answer(msg::Button::Yes);
        windows::open(QStringLiteral("N83"));
        QCOMPARE(scalar("select LS_ESTDOLI from T_LS").toString(), QStringLiteral("Д"));
    }

    // A new card is first refused without an address, then saved, and the same window goes on as
    // the editor of the written account.
    void newCardSavesItsDefaults()
    {
        openEditor(-1);
        AccountEditor *e = editor();
        QCOMPARE(e->windowTitle(), QStringLiteral("Выбор лицевого счета (новый)"));
        QCOMPARE(child<QComboBox>(e, "LS_LIFT")->currentText(), QStringLiteral("да"));
        QCOMPARE(child<QComboBox>(e, "LS_ZAS")->currentText(), QStringLiteral("нет"));
        // Index -1 is a list with nothing chosen. It is stored as -1, which the check of
        // LS_DRUGGIL after the save confirms.
        QCOMPARE(child<QComboBox>(e, "LS_DRUGGIL")->currentIndex(), -1);
        // The house list is not there: its lookup stays off.
        QVERIFY(!child<LookupEdit>(e, "ADRES_NAME")->buttonAction()->isEnabled());
        msg::Script script;
        child<QPushButton>(e, "SaveButton")->click();
        QCOMPARE(script.texts(), QStringList{"Не заполнен адрес"});
        QCOMPARE(scalar("select count(*) from T_LS").toInt(), 0);
        // The house key is typed into its own field, since the lookup button beside it is off.
        child<QSpinBox>(e, "LS_ADRES_ID")->setValue(m_house);
        child<QLineEdit>(e, "LS_NOMLS")->setText(QStringLiteral("77"));
        child<QPushButton>(e, "SaveButton")->click();
        // Still the one message of the refused save: the second save went through without a word.
        QCOMPARE(script.texts().size(), 1);
        // Joining with || gives null if any part is null, so the comparison also proves that all
        // three columns were written.
        QCOMPARE(scalar("select LS_DRUGGIL||'/'||LS_RASCHETDOLI||'/'||LS_EXISTSUBSID from T_LS").toString(),
                 QStringLiteral("-1/-1/-1"));
        QCOMPARE(scalar("select count(*) from T_LS_USLUG").toInt(), 1);
        // The title turns from "(новый)" to "(изменить)": a further save updates the row and does
        // not insert a second one.
        QCOMPARE(e->windowTitle(), QStringLiteral("Выбор лицевого счета (изменить)"));
        QVERIFY(e->isVisible());
    }

    // The number "12" is taken by an account of the same house. Saving and calculating must both
    // refuse it with the same words, and neither may write a row.
    void takenNumberRefusedByBothCommands()
    {
        account("12", m_house, 1);
        openEditor(-1);
        AccountEditor *e = editor();
        child<QSpinBox>(e, "LS_ADRES_ID")->setValue(m_house);
        child<QLineEdit>(e, "LS_NOMLS")->setText(QStringLiteral("12"));
        msg::Script script;
        child<QPushButton>(e, "SaveButton")->click();
        child<QPushButton>(e, "CalculateButton")->click();
        const QString taken = QStringLiteral("Уже есть лицевой счет с таким номером л.с. Измените номер л.с.");
        QCOMPARE(script.texts(), (QStringList{taken, taken}));
        QCOMPARE(scalar("select count(*) from T_LS").toInt(), 1);
        // "Ок" refused too: the window stays open with what was typed.
        QTest::keyClick(child<QLineEdit>(e, "LS_NOMLS"), Qt::Key_F12);
        QVERIFY(e->isVisible());
        QCOMPARE(child<QLineEdit>(e, "LS_NOMLS")->text(), QStringLiteral("12"));
    }

    // The total area follows LS_OP = LS_OPS * LS_GP / LS_GPS, and Escape in a field leaves the
    // window open.
    void escDoesNothingAndAreasFollow()
    {
        openEditor(-1);
        AccountEditor *e = editor();
        child<NumberEdit>(e, "LS_OPS")->setText(QStringLiteral("60"));
        child<NumberEdit>(e, "LS_GPS")->setText(QStringLiteral("40"));
        child<NumberEdit>(e, "LS_GP")->setText(QStringLiteral("30"));
        // 60 * 30 / 40 = 45.
        QCOMPARE(*child<NumberEdit>(e, "LS_OP")->value(), Decimal::fromInt(45));
        // A total area typed by hand stays until an area it follows changes.
        child<NumberEdit>(e, "LS_OP")->setText(QStringLiteral("44"));
        // LS_RAD is not part of the formula, so changing it must not overwrite the 44 typed by
        // hand.
        child<NumberEdit>(e, "LS_RAD")->setText(QStringLiteral("1"));
        QCOMPARE(*child<NumberEdit>(e, "LS_OP")->value(), Decimal::fromInt(44));
        child<NumberEdit>(e, "LS_GP")->setText(QStringLiteral("20"));
        // LS_GP is part of it: 60 * 20 / 40 = 30 replaces the 44.
        QCOMPARE(*child<NumberEdit>(e, "LS_OP")->value(), Decimal::fromInt(30));
        QTest::keyClick(child<QLineEdit>(e, "LS_NOMLS"), Qt::Key_Escape);
        QVERIFY(e->isVisible());
    }

    // Numbers typed either way under either locale reach the database as
    // typed; a wrong one is refused with the field's caption and nothing is
    // written.
    void areaTypedWithCommaOrPoint_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        // Four spellings under each of two locales, eight rows in all. The stored form has four
        // decimals, so "54,3" comes back as "54.3000" under both.
        for (const char *l : {"C", "ru_RU"}) {
            QTest::newRow(qPrintable(QString::fromLatin1(l) + " comma")) << l << "54,3" << "54.3000";
            QTest::newRow(qPrintable(QString::fromLatin1(l) + " point")) << l << "60.5" << "60.5000";
            QTest::newRow(qPrintable(QString::fromLatin1(l) + " grouped")) << l << "1 234,5" << "1234.5000";
            QTest::newRow(qPrintable(QString::fromLatin1(l) + " two separators")) << l << "5,4,3" << "";
        }
    }
    void areaTypedWithCommaOrPoint()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // Set before the editor opens, so the card is loaded and the number typed under the same
        // locale.
        QLocale::setDefault(QLocale(locale));
        const int a = account("1", m_house, 1);
        openEditor(a);
        auto *area = child<NumberEdit>(editor(), "LS_OPS");
        area->setFocus();
        area->selectAll();
        // Typed key by key and not with setText(), so each sign passes through the field's own
        // input handling. The comparison after it shows that none was dropped or rewritten.
        QTest::keyClicks(area, typed);
        QCOMPARE(area->text(), typed);
        msg::Script script;
        // Answers the refusal message. In the rows that are kept the answer stays unused.
        script.answer(msg::Button::Ok);
        const bool saved = editor()->saveCard();
        // Put back before the outcome is checked: a failing check returns at once and would leave
        // the locale to the tests that follow.
        QLocale::setDefault(QLocale::c());
        if (stored.isEmpty()) {
            QVERIFY(!saved);
            QCOMPARE(script.shown().size(), 1);
            QVERIFY(script.shown().at(0).text.startsWith(QStringLiteral("В поле \"Общая площадь кв.\"")));
            QCOMPARE(area->text(), typed);
            // A refused card leaves the column at the 0.0000 it got when the account was written.
            QCOMPARE(scalar("select LS_OPS from T_LS where LS_NPP = ?", {a}).toString(), QStringLiteral("0.0000"));
        } else {
            QVERIFY(saved);
            QCOMPARE(scalar("select LS_OPS from T_LS where LS_NPP = ?", {a}).toString(), stored);
        }
        closeEditor();
    }

    // The card's texts by their declared columns and rules: typed whole, a
    // code with letters or a text longer than its column is refused in words
    // naming the field and nothing is written; a sound one is stored as typed.
    void textsKeepOrRefuse_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // empty: kept
        QTest::newRow("telephone") << "LS_TELEFON" << "495-12-12" << "";
        QTest::newRow("telephone with letters") << "LS_TELEFON" << "495 12 1a"
                                                << "В поле \"Телефон\" допускаются только цифры и \"-\"";
        QTest::newRow("payer code with letters") << "LS_KODPAY" << "12A45" << "В поле \"Код плател-ка.\" допускаются";
        // The column takes 10 characters: this number has exactly 10 and is kept, the next has 11
        // and is refused.
        QTest::newRow("number as long as its column") << "LS_NOMLS" << "1234567890" << "";
        QTest::newRow("number one sign longer") << "LS_NOMLS" << "12345678901"
                                                << "Поле \"Номер л/с\" не может быть длиннее 10 символов";
    }
    // Types over one field of a stored account, saves, and compares the column with the typed
    // text, or the message with the expected refusal.
    void textsKeepOrRefuse()
    {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        const int a = account("1", m_house, 1);
        openEditor(a);
        auto *field = editor()->findChild<QLineEdit *>(column);
        QVERIFY(field);
        field->setFocus();
        // Selected first, so that the typing replaces the stored text; otherwise LS_NOMLS would
        // start with the "1" it already holds.
        field->selectAll();
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), typed);
        msg::Script script;
        script.answer(msg::Button::Ok);
        const bool saved = editor()->saveCard();
        // The column name is put into the text of the statement because SQL takes parameters for
        // values only. It comes from the rows above.
        const QString stored = scalar(QStringLiteral("select %1 from T_LS where LS_NPP = ?").arg(column), {a}).toString();
        if (refusal.isEmpty()) {
            QVERIFY(saved);
            QCOMPARE(stored, typed);
        } else {
            QVERIFY(!saved);
            QCOMPARE(script.shown().size(), 1);
            // Just the beginning is compared, as the rows may give a shortened message, like the
            // one for the payer code. On failure the whole text is printed.
            QVERIFY2(script.shown().at(0).text.startsWith(refusal), qPrintable(script.shown().at(0).text));
            QCOMPARE(field->text(), typed);
            // The refusal puts the cursor back into the field that caused it, with the typed text
            // still there to correct.
            QCOMPARE(editor()->focusWidget(), field);
            QVERIFY(stored != typed);
        }
        closeEditor();
    }

    // The wheel over a yes/no list that has no focus leaves it alone (the
    // page scrolls); with the focus it changes the value and marks the card,
    // so that "Закрыть" asks before the change is lost.
    void wheelChangesOnlyTheFocusedField()
    {
        const int a = account("1", m_house, 1);
        openEditor(a);
        // Keyboard focus needs an active window; without it setFocus() below would not make a
        // field the focused one.
        QApplication::setActiveWindow(editor());
        auto *lift = child<QComboBox>(editor(), "LS_LIFT");
        auto *antennas = child<NumberEdit>(editor(), "LS_ANT");
        const int before = lift->currentIndex();
        const QString caption = editor()->windowTitle();
        // Turns the wheel one notch over the middle of a widget. The direction depends on the
        // starting index so that the list has room to move: at index 0 the delta is -120, which
        // goes to the next entry, and otherwise 120, which goes to the previous one.
        auto wheel = [before](QWidget *w) {
            const QPointF pos(w->width() / 2.0, w->height() / 2.0);
            QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, before ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QSpontaneKeyEvent::setSpontaneous(&e); // as the window system delivers it
            QApplication::sendEvent(w, &e);
            QCoreApplication::processEvents();
        };
        // The focus is put on another field first, so the wheel meets the list without it.
        antennas->setFocus();
        wheel(lift);
        QCOMPARE(lift->currentIndex(), before);
        QCOMPARE(editor()->windowTitle(), caption);
        lift->setFocus();
        wheel(lift);
        QVERIFY(lift->currentIndex() != before);
        QCOMPARE(editor()->windowTitle(), caption + QStringLiteral(" *"));
        msg::Script script;
        // "Нет" drops the change and lets the window close.
        script.answer(msg::Button::No);
        editor()->close();
        QCOMPARE(script.texts(), QStringList{"Сохранить изменения ?"});
    }

    // A resident written or deleted from the card's list recounts the open
    // card too: it shows the new counts, and a save or calculation keeps them.
    void residentChangesReachTheOpenCard()
    {
        const int a = account("1", m_house, 1);
        openEditor(a);
        QCOMPARE(child<NumberEdit>(editor(), "LS_KPROG")->intValue(), 0);
        const QString caption = editor()->windowTitle();
        auto *card = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_T_GILEC_E"));
        // One resident of type 0 and one of type 1. Together they must give LS_KPROG 1, LS_KVPROG
        // 1 and LS_KPROG_ALL 1, so just one of the two enters the total.
        for (int type : {0, 1}) {
            card->EditNpp = -1;
            card->EditMode = true;
            card->CallerCaption = QStringLiteral("Жильцы");
            // Ties the new resident to the account whose card is open.
            card->ParentKey = a;
            card->show();
            auto *surname = child<QLineEdit>(card, "GILEC_NAMEF");
            surname->setFocus();
            surname->setText(type == 0 ? QStringLiteral("Иванова") : QStringLiteral("Петрова"));
            QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason); // leaving the surname sets the sex
            QApplication::sendEvent(surname, &leave);
            child<BlankDateEdit>(card, "GILEC_DATAROG")->setDate(QDate(1960, 5, 1));
            child<QSpinBox>(card, "GILEC_TIPPROG_ID")->setValue(type);
            // A script for each turn, ended with the turn, so its messages do not mix with those
            // of the script used after the loop.
            msg::Script script;
            QVERIFY2(card->save(), qPrintable(script.texts().join('\n')));
            card->CloseWithoutAsking = true;
            card->close();
        }
        // Read from the card that was open all along, without loading it again.
        QCOMPARE(child<NumberEdit>(editor(), "LS_KPROG")->intValue(), 1);
        QCOMPARE(child<NumberEdit>(editor(), "LS_KVPROG")->intValue(), 1);
        QCOMPARE(child<NumberEdit>(editor(), "LS_KPROG_ALL")->intValue(), 1);
        QCOMPARE(editor()->windowTitle(), caption); // the counts are no change of the card
        msg::Script script;
        // The calculation writes the card as well. Had the card kept its old counts, it would put
        // 0 back over the 1 and 1 in the database.
        QVERIFY(editor()->calculate());
        QCOMPARE(scalar("select LS_KPROG || '/' || LS_KVPROG from T_LS where LS_NPP = ?", {a}).toString(), QStringLiteral("1/1"));
        QVERIFY(!editor()->errorMemo()->toPlainText().contains(QStringLiteral("не соответствует")));
        // Deleted from the docked list.
        QWidget host;
        auto *residents = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_GILEC"));
        residents->dock(&host, a);
        host.show();
        QCOMPARE(residents->rowCount(), 2);
        residents->setCurrentRow(0);
        script.answer(msg::Button::Yes);
        residents->deleteRow();
        // Which resident stands in the first row is not assumed, so the sum is checked: 1 + 1 has
        // become 1.
        QCOMPARE(child<NumberEdit>(editor(), "LS_KPROG")->intValue() + child<NumberEdit>(editor(), "LS_KVPROG")->intValue(), 1);
        QVERIFY(editor()->saveCard());
        QCOMPARE(scalar("select LS_KPROG + LS_KVPROG from T_LS where LS_NPP = ?", {a}).toInt(), 1);
        closeEditor();
    }

    // The check that runs at opening fills the error memo. The test takes it from an account with
    // nothing to report to one whose counts disagree, then archives the resident.
    void openingCheckAndArchivedResident()
    {
        const int a = account("1", m_house, 1);
        // A service without a rate would be counted: the account has none.
        fb::execute(app().IBDatabase1, QStringLiteral("delete from T_LS_USLUG where LS_USLUG_NOMLS_ID = ?"), {a});
        openEditor(a);
        QCOMPARE(editor()->errorMemo()->toPlainText(), QStringLiteral("Найдено 0 ошибок(-ка,-ки) в заполнении Л/Счета"));
        closeEditor();
        const int g = int(scalar("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_TIPPROG_ID) values (?, 0) returning GILEC_NPP", {a}).toInt());
        // The resident was inserted by SQL, so the stored counts have to be brought up to date by
        // hand. The total is left as it was, which is the disagreement the next opening reports.
        recountAccount(app().IBDatabase1, a);
        openEditor(a);
        // The card's totals are recomputed at the save; the stored total is 0 yet.
        QVERIFY(editor()->errorMemo()->toPlainText().contains(QStringLiteral("Общее кол-во людей")));
        msg::Script script;
        QVERIFY(editor()->saveCard());
        QCOMPARE(scalar("select LS_KPROG_ALL from T_LS").toInt(), 1);
        closeEditor();
        // Archiving updates the stored LS_KPROG by itself, with no recountAccount() here. The
        // total is checked after the next save, where it falls from 1 to 0.
        archiveResident(app().IBDatabase1, g);
        QCOMPARE(scalar("select LS_KPROG from T_LS").toInt(), 0);
        openEditor(a);
        QVERIFY(editor()->saveCard());
        QCOMPARE(scalar("select LS_KPROG_ALL from T_LS").toInt(), 0);
    }

    // An account with contract 4 and one share, with a resident linked to it, is given contract 1.
    // The warning comes at the choice, the loss of the shares at the save.
    void shareContractSwitchedOff()
    {
        const int a = account("1", m_house, 1, 4);
        const int s = int(scalar("insert into T_DOLI (DOLI_NOMLS_ID) values (?) returning DOLI_NPP", {a}).toInt());
        scalar("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_TIPPROG_ID, GILEC_DOLI_ID) values (?, 0, ?) returning GILEC_NPP", {a, s});
        // Puts the probe under the name the contract lookup opens, so the lookup finishes on its
        // own with key 1.
        windows::registerWindow(QStringLiteral("A_S_PRIVAT"), [](QWidget *p) { return new ProbeBook(p); });
        openEditor(a);
        msg::Script script;
        editor()->runLookup(QStringLiteral("PRIVAT"));
        QCOMPARE(script.texts(),
                 QStringList{"Внимание!! Вы поменяли договор с долевого типа на недолевой. При записи л.с. вся "
                             "информация по долям будет потеряна!!"});
        QVERIFY(editor()->windowTitle().endsWith(QStringLiteral(" *")));
        QVERIFY(editor()->saveCard());
        // The save removes the shares, sets the resident's link to -1 so that it points to no
        // deleted share, and stores the new contract.
        QCOMPARE(scalar("select count(*) from T_DOLI").toInt(), 0);
        QCOMPARE(scalar("select GILEC_DOLI_ID from T_GILEC").toInt(), -1);
        QCOMPARE(scalar("select LS_PRIVAT_ID from T_LS").toInt(), 1);
        // Taken out again so that later tests do not find a contract list registered.
        windows::unregister(QStringLiteral("A_S_PRIVAT"));
    }

    // Switching on the separate calculation warns at once and recounts at once, but the residents'
    // links change with the save.
    void sharedCalculationSwitch()
    {
        const int a = account("1", m_house, 1);
        const int g = int(scalar("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_TIPPROG_ID) values (?, 2) returning GILEC_NPP", {a}).toInt());
        Q_UNUSED(g);
        openEditor(a);
        msg::Script script;
        QComboBox *box = child<QComboBox>(editor(), "LS_RASCHETDOLI");
        box->setCurrentIndex(1);
        // QComboBox emits activated() for a user's choice only, not for setCurrentIndex(), so the
        // signal is sent by hand.
        emit box->activated(1);
        QCOMPARE(script.texts(),
                 QStringList{"Внимание!! Вы выбрали раздельный расчет начислений. При записи л.с. вся информация по "
                             "жильцам в л.с. по долям будет изменена!!"});
        // The head counts were recounted at once, into the database and the card.
        QCOMPARE(scalar("select LS_KPROG||'/'||LS_KVVIB from T_LS").toString(), QStringLiteral("1/1"));
        QCOMPARE(child<NumberEdit>(editor(), "LS_KVVIB")->intValue(), 1);
        QVERIFY(editor()->saveCard());
        // 0 here, unlike the -1 that stands when the shares are dropped in
        // shareContractSwitchedOff.
        QCOMPARE(scalar("select GILEC_DOLI_ID from T_GILEC").toInt(), 0);
    }

    // Takes the closing question through its three answers: "yes" with a save that is refused,
    // "cancel", and "no". Only the last one closes the window.
    void closeQuestionKeepsARefusedSaveOpen()
    {
        account("12", m_house, 1);
        const int a = account("13", m_house, 2);
        openEditor(a);
        QLineEdit *number = child<QLineEdit>(editor(), "LS_NOMLS");
        number->setText(QStringLiteral("12"));
        QTest::keyClick(number, Qt::Key_End); // the key release marks the change
        QVERIFY(editor()->windowTitle().endsWith(QStringLiteral(" *")));
        msg::Script script;
        script.answer(msg::Button::Yes);
        editor()->close();
        QCOMPARE(script.texts(), (QStringList{"Сохранить изменения ?",
                                              "Уже есть лицевой счет с таким номером л.с. Измените номер л.с."}));
        QVERIFY(editor()->isVisible());
        QCOMPARE(number->text(), QStringLiteral("12"));
        // Cleared between the rounds so that each starts with its own answer and none is left over
        // from the one before.
        script.clear();
        script.answer(msg::Button::Cancel);
        editor()->close();
        QVERIFY(editor()->isVisible());
        script.clear();
        script.answer(msg::Button::No);
        editor()->close();
        QVERIFY(!editor()->isVisible());
        // The duplicate "12" never reached the database; the account keeps its "13".
        QCOMPARE(scalar("select LS_NOMLS from T_LS where LS_NPP = ?", {a}).toString(), QStringLiteral("13"));
    }

    void calculationFailureKeepsWindowOpen()
    {
        const int a = account("1", m_house, 1);
        openEditor(a);
        child<QLineEdit>(editor(), "LS_MEMO")->setText(QStringLiteral("заметка"));
        // A server step that fails.
        fb::executeDdl(app().IBDatabase1, QStringLiteral("create exception E_TEST_STEP 'шаг не выполнен'"));
        // Replaces the procedure the calculation calls with one that just raises the exception.
        // The change stays within this test, as init() makes new databases.
        fb::executeDdl(app().IBDatabase1, QStringLiteral("create or alter procedure RASHET_NACH_LS_ONE (NOMLS_ID integer) "
                                                         "as begin exception E_TEST_STEP; end"));
        QVERIFY(!editor()->calculate());
        QVERIFY(editor()->errorMemo()->toPlainText().contains(QStringLiteral("прежние начисления сохранены")));
        // The card itself was written.
        QCOMPARE(scalar("select LS_MEMO from T_LS").toString(), QStringLiteral("заметка"));
        // "Ок" calculates too, and the failure keeps the window open with the memo to read.
        editor()->okCommand();
        QVERIFY(editor()->isVisible());
    }

    // The list shows its declared columns in their declared order, whatever
    // order the table gives "T_LS.*": a column added to the table lands last
    // in the query, and must not push the flags out of sight.
    void listShowsItsColumnsInTheDeclaredOrder()
    {
        account("10", m_house, 2);
        // Moves a flag column to second place in the table, so the order of "T_LS.*" no longer
        // matches the declared one.
        fb::executeDdl(app().IBDatabase1, QStringLiteral("ALTER TABLE T_LS ALTER COLUMN LS_ESTPRAVILA POSITION 2"));
        AccountList *l = list();
        l->LookupMode = false;
        l->LocateNpp = -1;
        l->show();
        QCOMPARE(l->model()->rowCount(), 1);
        QList<int> want;
        for (const auto &c : accountListColumns())
            want << l->model()->fieldIndex(c.first);
        // fieldIndex() gives -1 for a name the query does not return; such a column would make the
        // comparison below meaningless.
        QVERIFY(!want.contains(-1));
        QList<int> shown;
        const QHeaderView *header = l->grid()->horizontalHeader();
        // Walks the header by visible position and turns each into the model's column, because a
        // moved section keeps its logical index. Hidden columns are left out.
        for (int v = 0; v < header->count(); ++v)
            if (!l->grid()->isColumnHidden(header->logicalIndex(v)))
                shown << header->logicalIndex(v);
        QCOMPARE(shown, want);
        QCOMPARE(l->grid()->model()->headerData(want.last(), Qt::Horizontal).toString(), QStringLiteral("ПР"));
    }

    // One pass through the chooser with three accounts: two in the first house, in flats 2 and 1,
    // and one in the second. The steps build on each other, as each leaves the current row and the
    // filters for the next.
    void chooserListsMarksFiltersAndChooses()
    {
        const int a1 = account("10", m_house, 2);
        const int a2 = account("12", m_house, 1);
        account("20", m_house2, 1);
        scalar("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID) values (?) returning SPRAVKI_NPP", {a1});
        fb::Database &db = app().IBDatabase1;
        // The certificate was inserted by SQL, so the flags that the filter and the cell colours
        // read have to be derived first.
        deriveFlagsOfAllAccounts(db);
        AccountList *l = list();
        l->LookupMode = true;
        l->Chosen = false;
        l->LocateNpp = -1;
        l->show();
        QCOMPARE(l->houseCount(), 2);
        // Two rows and not three: the grid holds the accounts of the current house.
        QCOMPARE(l->model()->rowCount(), 2);
        QCOMPARE(l->model()->value(0, "LS_NPP").toInt(), a2); // sorted by flat
        // Certificate filter: Latin C + П.
        child<QCheckBox>(l, "LS_ESTSPRPER_FILTER")->click();
        QCOMPARE(l->model()->rowCount(), 1);
        QCOMPARE(l->model()->value(0, "LS_NPP").toInt(), a1);
        const QModelIndex flagCell = l->grid()->model()->index(0, l->model()->fieldIndex("LS_ESTSPRPER"));
        QCOMPARE(flagCell.data(Qt::BackgroundRole).value<QColor>(), QColor(0x00, 0xFF, 0xFF));
        // A second click takes the filter off again, so that account "12" is back for the search
        // below.
        child<QCheckBox>(l, "LS_ESTSPRPER_FILTER")->click();
        // Mark: the row turns red.
        QVERIFY(l->searchNumber(QStringLiteral("12")));
        l->toggleMark();
        // The row is found by its key and not assumed, since the mark may have reloaded the grid.
        const int row = l->model()->findRow("LS_NPP", a2);
        QCOMPARE(l->grid()->model()->index(row, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0, 0));
        // The side panel shows the account's residents outside the archive.
        scalar("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_PRVLAD) values (?, 'Иванов', 1) returning GILEC_NPP", {a2});
        scalar("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_ARHIVE) values (?, 'Петров', 1) returning GILEC_NPP", {a2});
        // Searched again because the residents were added after the row became current; the panel
        // is filled anew for it.
        QVERIFY(l->searchNumber(QStringLiteral("12")));
        auto *residents = child<QTableView>(l, "GridResidents");
        QCOMPARE(residents->model()->rowCount(), 1);
        auto *rm = static_cast<fb::QueryModel *>(residents->model());
        QCOMPARE(rm->value(0, "GILEC_NAMEF").toString(), QStringLiteral("Иванов"));
        // GILEC_PRVLAD 1 is shown through the joined yes/no name.
        QCOMPARE(rm->value(0, "DANET_NAME").toString(), QStringLiteral("да"));
        // Flat search.
        msg::Script script;
        QVERIFY(!l->searchFlat(QStringLiteral("9")));
        QCOMPARE(script.texts(), QStringList{"Квартира не найдена!"});
        // Choose.
        QVERIFY(l->searchFlat(QStringLiteral("2")));
        // Flat 2 is account "10", so the key, the number and the flat handed back are all those of
        // a1, and the window closes itself.
        l->chooseAccount();
        QVERIFY(l->Chosen);
        QCOMPARE(l->ChosenNpp, a1);
        QCOMPARE(l->ChosenName, QStringLiteral("10"));
        QCOMPARE(l->ChosenFlat, 2);
        QVERIFY(!l->isVisible());
        // A preset house is honoured.
        l->houseKeyEdit()->setValue(m_house2);
        l->show();
        QCOMPARE(l->model()->rowCount(), 1);
        QCOMPARE(l->model()->value(0, "LS_NOMLS").toString(), QStringLiteral("20"));
        l->close();
        // Back to -1, or the preset house would still be there for the next test that shows this
        // list.
        l->houseKeyEdit()->setValue(-1);
    }

    // Deletes an account that has a resident, is refused one that has an amount due, and finally
    // checks that the key is dead once the menu item is hidden.
    void deleteMode()
    {
        const int a1 = account("1", m_house, 1);
        const int a2 = account("2", m_house, 2);
        scalar("insert into T_GILEC (GILEC_NOMLS_ID) values (?) returning GILEC_NPP", {a1});
        fb::Query k(&app().IBDatabaseNach);
        // The amount due is in the other database, for the month before the open period, and
        // belongs to the second account.
        k.setSql("insert into T_KOPLATE (KOPLATE_NPP, KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR) values (1, ?, 9, 2006)");
        k.setParam(0, a2);
        k.exec();
        k.transaction()->commit();
        AccountList *l = list();
        l->LookupMode = false;
        // The visible menu item is what turns delete mode on; nothing else is set here.
        l->findChild<QAction *>(QString::fromLatin1(mainmenu::kAccountDeleteItem))->setVisible(true);
        l->show();
        QVERIFY(l->searchNumber("1"));
        msg::Script script;
        // Two answers, because the deletion asks twice.
        script.answer(msg::Button::Yes);
        script.answer(msg::Button::Yes);
        QTest::keyClick(l->grid(), Qt::Key_Delete);
        QCOMPARE(scalar("select count(*) from T_LS where LS_NPP = ?", {a1}).toInt(), 0);
        QCOMPARE(scalar("select count(*) from T_GILEC").toInt(), 0);
        // The cursor lands on the account that remains, which deleteAccount() below then works on.
        QCOMPARE(l->currentNpp(), a2);
        // Past-period amounts due keep the other account.
        script.clear();
        script.answer(msg::Button::Yes);
        script.answer(msg::Button::Yes);
        l->deleteAccount();
        // Both questions were answered with "yes" and the account is still there; the last message
        // names the base and the number of rows that hold it.
        QCOMPARE(scalar("select count(*) from T_LS").toInt(), 1);
        QVERIFY(script.texts().last().contains(QStringLiteral("К оплате (база начислений): 1")));
        l->close();
        // Hides the item again, which this test needs for its last step and the next tests need
        // because the list window is shared.
        l->findChild<QAction *>(QString::fromLatin1(mainmenu::kAccountDeleteItem))->setVisible(false);
        // Without the delete item, Delete does nothing.
        l->show();
        script.clear();
        QTest::keyClick(l->grid(), Qt::Key_Delete);
        QVERIFY(script.texts().isEmpty());
    }
};

QTEST_MAIN(TestAccountWindows)
#include "tst_accountwindows.moc"
