// The books of persons, documents, places, reasons, months, table names and
// house description, the identity documents of a resident and the
// characteristics of a house: every member opens through the registry with
// its caption and seeded rows; one drive per kind of member (plain,
// protected, protected against deletes only, docked by a parent key); a used
// element is not deleted; the table-names book fills itself.
#include "dbtest.h"
#include "testsupport.h"

#include "platform/fbdb.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "refbooks/bookregistry.h"
#include "refbooks/documentbooks.h"
#include "refbooks/tablenames.h"
#include "shell/appcontext.h"
#include "shell/currentperiod.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace refbooks;

namespace {

using testsupport::onNextModal;
using testsupport::run;
using testsupport::text;

// Compared as a whole with what the script recorded, so a changed word or punctuation mark in the
// application's message fails deleteOnAnEmptyListInAnArchive.
const QString kArchive = QStringLiteral("В архивной базе нельзя делать изменения");
// Refused outside the administrator mode, with the way into it.
const QString kProtected = QStringLiteral("Элементы этого справочника нельзя редактировать!\n"
                                               "Режим настройки администратора включается в главном окне клавишами "
                                               "Ctrl+Alt+Shift+F12.");

// Returns the first column of the first row as an integer. An empty result and a NULL both give
// -1, so a check that expects -1 does not tell them from a stored -1. Counts never come out
// negative, which makes them the clearer check.
qint64 scalar(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
{
    fb::Query q(&db);
    q.setSql(sql);
    // The list's first value goes to parameter 0, so the values must stand in the order of the
    // question marks in the SQL.
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    // The condition groups as (empty or NULL) ? -1 : value. The emptiness test comes first, so the
    // field is not read when there is no row.
    const qint64 v = q.isEmpty() || q.field(0).isNull() ? -1 : q.field(0).toInt();
    // The value is already copied into v. The commit then ends the query's transaction, so a check
    // does not leave it open behind the statements and DDL that follow in a test.
    q.transaction()->commit();
    return v;
}

// The same for the main database, which nearly every check here reads;
// monthsAreTheSameInBothDatabases names its database because it also looks into the charges one.
qint64 scalar(const QString &sql, const QList<fb::Value> &params = {})
{
    return scalar(app().IBDatabase1, sql, params);
}

// Looks the name up in Firebird's system catalogue, where unquoted names are kept in upper case,
// so it must be given in upper case. The catalogue lists views beside tables, so a view of that
// name counts as well.
bool tableExists(const QString &name)
{
    return scalar("select count(*) from rdb$relations where rdb$relation_name = ?", {name}) > 0;
}

// Both names must be in upper case, as in tableExists. Asked before an "alter table ... add",
// which Firebird refuses when the column is already there.
bool columnExists(const QString &table, const QString &column)
{
    return scalar("select count(*) from rdb$relation_fields where rdb$relation_name = ? and rdb$field_name = ?",
                  {table, column})
        > 0;
}

// The registry knows a book's list as "A_" plus its table, so S_GOSUD is found as A_S_GOSUD; the
// editor's name has "_E" after that. The book must be registered first, which init does.
BookList *listOf(const QString &table)
{
    return windows::instanceAs<BookList>(QStringLiteral("A_") + table);
}

// Finds a descendant by type and object name; the editors' fields bear the names of their database
// columns. A wrong name gives null, and since callers use the result at once, the warning is what
// tells which field was missing.
template <typename T> T *child(QWidget *w, const QString &name)
{
    T *c = w->findChild<T *>(name);
    if (!c)
        qWarning("no child %s", qPrintable(name));
    return c;
}

// Types text of any alphabet. A line edit inserts the text carried by the key event, not its key
// code, so Key_A serves for every character, Cyrillic included. What is already in the field
// stays: callers use selectAll first to replace it, or end(false) to append.
void typeInto(QWidget *w, const QString &s)
{
    w->setFocus();
    for (QChar c : s) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_A, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_A, QString(c), Qt::NoModifier);
    }
}

// Finds a row by its key, because its position depends on the list's order and changes with
// inserts and deletes. Gives -1 when the key is not shown.
int rowOf(BookList *l, int key)
{
    for (int r = 0; r < l->rowCount(); ++r)
        if (l->value(r, l->description().keyColumn()).toInt() == key)
            return r;
    return -1;
}

// "key:name" of every row of a list, in the list's order.
QStringList shownRows(BookList *l)
{
    QStringList rows;
    const BookDescription &d = l->description();
    // The key comes first and then the name, as in "2:Март". The name column is needed here, so
    // everyBookOpensWithItsCaptionAndRows asks hasName before it compares rows this way.
    for (int r = 0; r < l->rowCount(); ++r)
        rows << QStringLiteral("%1:%2").arg(l->value(r, d.keyColumn()).toInt()).arg(l->value(r, d.nameColumn).toString());
    return rows;
}

// The kinds of identity documents and the characteristics are books of
// their own; a database that lacks them gets a minimal stand-in.
void ensureBook(const QString &table)
{
    // The table and the registration are checked apart, since a database may have the table while
    // no book is registered for it. Whichever is there already is left as it is.
    if (!tableExists(table)) {
        // Cuts the two-character prefix: S_HARAKTERS gives HARAKTERS, and so the columns
        // HARAKTERS_NPP, HARAKTERS_ID and HARAKTERS_NAME.
        const QString stem = table.mid(2);
        fb::executeDdl(app().IBDatabase1,
                       QStringLiteral("create table %1 (%2_NPP integer not null primary key, %2_ID integer, "
                                      "%2_NAME varchar(150))")
                           .arg(table, stem));
    }
    // Reached after registerBooks has run, so a description from there wins and this short one
    // only fills a gap.
    if (!windows::registeredNames().contains(QStringLiteral("A_") + table)) {
        BookDescription d;
        d.table = table;
        d.caption = table;
        d.listQuery = QStringLiteral("select * from ") + table;
        d.columns = {{table.mid(2) + QStringLiteral("_NAME"), QStringLiteral("Наименование")}};
        registerBook(d);
    }
}

// Puts a row into a book past its list and editor, with the key and the code equal as in the
// seeded books. The table must follow the stem_NPP, stem_ID, stem_NAME pattern. The key is
// returned so that the caller can refer to the row.
int addRow(const QString &table, int key, const QString &name)
{
    const QString stem = table.mid(2);
    run(QStringLiteral("insert into %1 (%2_NPP, %2_ID, %2_NAME) values (?, ?, ?)").arg(table, stem), {key, key, name});
    return key;
}

} // namespace

// Drives the books through their real windows. Qt Test calls init and cleanup around every test
// function and every data row, so each starts on a fresh database set. An editor or a log is modal
// and holds up the call that opens it, so its handler is given to onNextModal before that call,
// and answers to questions are queued in msg::Script likewise. A failed check inside a handler
// leaves only the handler, and the test goes on to its outer checks.
class TestBooksPersons : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;

private slots:
    // The order matters: ensureBook queries the main database, so that must be open, and it looks
    // at what registerBooks has registered before adding anything.
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openMainOn(*m_set);
        registerBooks();
        ensureBook(QStringLiteral("S_DOCUDLICHNOST"));
        ensureBook(QStringLiteral("S_HARAKTERS"));
        // The log window is shared by the tests, and plainBookDrive compares its first lines, so
        // text left from an earlier test would shift them.
        formRichText()->clearLines();
    }
    void cleanup()
    {
        // Takes out the names that begin like a book's, editors included, since A_S_GOSUD_E has
        // the same beginning. Other windows stay registered. The next init registers the books
        // again.
        for (const QString &n : windows::registeredNames())
            if (n.startsWith(QLatin1String("A_S_")) || n.startsWith(QLatin1String("A_T_")))
                windows::unregister(n);
        // The connection is closed before the set goes, because the set owns the database files
        // the connection is using.
        app().IBDatabase1.close();
        m_set.reset();
    }

    // Every member opens through the registry with its caption and its seeded rows.
    void everyBookOpensWithItsCaptionAndRows_data()
    {
        // One row per book: its table, the caption its list must show, and the rows it must hold
        // as "key:name" in the list's order. An empty list of rows means the book comes with none.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("rows");
        const QStringList none;
        QTest::newRow("citizenships") << "S_GRAJDANSTVO" << "Гражданство" << none;
        QTest::newRow("military") << "S_VOEN" << "Воинский учет" << none;
        QTest::newRow("organisations") << "S_ORGANIZ" << "Организации" << none;
        QTest::newRow("nationalities") << "S_NACIONALNOST" << "Национальность" << none;
        QTest::newRow("regions") << "S_OBLAST" << "Область" << none;
        QTest::newRow("kinds of people") << "S_LUDIPERTIP" << "Тип людей для перерасчета"
                                         << QStringList{"1:Прибавить временно убывшие", "2:Убавить временно убывшие",
                                                        "3:Прибавить постоянно проживающего",
                                                        "4:Убавить постоянно проживающего",
                                                        "5:Прибавить временно проживающих",
                                                        "6:Убавить временно проживающих"};
        QTest::newRow("countries") << "S_GOSUD" << "Государство" << none;
        QTest::newRow("districts") << "S_RAIONGOS" << "Район страны" << none;
        QTest::newRow("replacement reasons") << "S_PRICHINAZAMENI" << "Причина замены документа" << none;
        QTest::newRow("registration reasons") << "S_PRICHINAREG" << "Причина регистрации" << none;
        QTest::newRow("marital status") << "S_SEMPOL" << "Семейное положение" << none;
        // The keys of this book begin at 0, so 0 is a real key here and not a sign of no choice;
        // the lookups use -1 for that.
        QTest::newRow("certificate kinds")
            << "S_SPRAVKI_TYPE" << "Тип справки"
            << QStringList{"0:Прибавить (убавить) выбранных жильцов",
                           "1:Отключить расчет начислений по выбранным услугам",
                           "2:Добавить (удалить) выбранную льготу",
                           "3:Прибавить (убавить) выбранных жильцов с учетом льгот"};
        // Months are numbered from 0, so the third month, March, has key 2. The stored period uses
        // the same numbering.
        QTest::newRow("months") << "S_MONTH" << "Месяц"
                                << QStringList{"0:Январь", "1:Февраль", "2:Март",     "3:Апрель",
                                               "4:Май",    "5:Июнь",    "6:Июль",     "7:Август",
                                               "8:Сентябрь", "9:Октябрь", "10:Ноябрь", "11:Декабрь"};
        // The keys have gaps: 2 and 5 to 8 are absent. The highest of these six rows is 10, which
        // is why the first row added in protectedBookDrive must get 11.
        QTest::newRow("contract kinds") << "S_PRIVAT" << "Вид сделки"
                                        << QStringList{"0:не указан", "1:социальный наем", "3:частная собственность",
                                                       "4:долевая собственность", "9:общая долевая собственность",
                                                       "10:коммерческий наем"};
        QTest::newRow("house types") << "S_TIPDOMA" << "Тип дома" << none;
        QTest::newRow("flat position") << "S_NADCHEMNAHODKW" << "Расположение квартиры" << none;
        QTest::newRow("ceiling") << "S_VUSOTAPOTOLKA" << "Высота потолков" << none;
        QTest::newRow("balcony") << "S_BALKON" << "Тип балкона" << none;
        QTest::newRow("tv channels") << "S_KOLVOKANALTV" << "Каналы ТВ" << none;
        QTest::newRow("identity documents") << "T_DOCUDLICHNOSTT" << "Документы, удостоверяющие личность" << none;
        QTest::newRow("address characteristics") << "T_ADRES_HARAKTER" << "Характеристики адреса" << none;
    }
    void everyBookOpensWithItsCaptionAndRows()
    {
        QFETCH(QString, table);
        QFETCH(QString, caption);
        QFETCH(QStringList, rows);
        BookList *list = listOf(table);
        QVERIFY(list);
        QCOMPARE(list->windowTitle(), caption);
        list->show();
        // A book without a name column cannot be compared by shownRows, so for it only emptiness
        // is checked and the expected rows are not looked at.
        if (list->description().hasName)
            QCOMPARE(shownRows(list), rows);
        else
            QCOMPARE(list->rowCount(), 0);
        // A seeded book's codes equal its keys, and new keys come after them.
        if (!rows.isEmpty()) {
            const QString stem = table.mid(2);
            // Counts the exceptions, so 0 means that no row has a key different from its code.
            QCOMPARE(scalar(QStringLiteral("select count(*) from %1 where %2_NPP <> %2_ID").arg(table, stem)), 0);
            // gen_id with a step of 0 reads the generator without moving it. Standing at or above
            // the highest key, it gives a free key next: for S_PRIVAT it must be at least 10. A
            // lower value would make a user's first new row clash with a seeded one.
            QVERIFY(scalar(QStringLiteral("select gen_id(GEN_%1, 0) from rdb$database").arg(table))
                    >= scalar(QStringLiteral("select max(%2_NPP) from %1").arg(table, stem)));
        }
        // The editor is registered apart from the list, so it is asked for by its own name.
        QVERIFY(windows::instance(QStringLiteral("A_") + table + QStringLiteral("_E")));
        list->hide();
    }

    // Months and their keys are the same in the charges database.
    void monthsAreTheSameInBothDatabases()
    {
        // The charges database is a separate file of the set, and init opened the main one for the
        // application, so this test opens a connection of its own and closes it before cleanup
        // removes the set.
        fb::Database nach(m_set->chargesPath());
        nach.open();
        for (fb::Database *db : {&app().IBDatabase1, &nach}) {
            // Twelve rows with equal key and code are not enough by themselves, as a book numbered
            // from 1 to 12 would pass too; the minimum of 0 below rules that out.
            QCOMPARE(scalar(*db, "select count(*) from S_MONTH where MONTH_NPP = MONTH_ID"), 12);
            QCOMPARE(scalar(*db, "select min(MONTH_NPP) from S_MONTH"), 0);
        }
        nach.close();
    }

    // The period's name joins the months book on the stored month number; a
    // month the book lacks gives an empty name, and nothing fails.
    void periodNameComesFromTheMonthsBook()
    {
        // The stored month counts from 0, so 3 stands for April.
        run("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 3, GLOBAL_SETTINGS_YEAR = 2024");
        RefreshCurrentPeriod();
        QCOMPARE(app().CurrentPeriodName, QStringLiteral("Апрель 2024"));
        // Deleted by SQL, since the months list is protected and would refuse. The name is then an
        // empty month, the space and the year, hence the leading blank in " 2024".
        run("delete from S_MONTH where MONTH_ID = 3");
        RefreshCurrentPeriod();
        QCOMPARE(app().CurrentPeriodName, QStringLiteral(" 2024"));
        // The flag belongs to the application and outlives this test. Left set, it would make
        // books refuse changes as in an archive.
        app().ArchiveMode = false;
    }

    // A plain book: new, edit, copy and delete; a used element stays with the log.
    void plainBookDrive()
    {
        msg::Script script;
        BookList *list = listOf("S_GRAJDANSTVO");
        list->show();
        int key = -1;
        // The handler runs while the key press further down is still being processed, and it fills
        // key through the captured reference. That is why key can be checked straight after the
        // key press.
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Гражданство (новый)"));
            // The code is what the user enters, while the key is given by the save. They need not
            // be equal, so the key is read back from the editor afterwards.
            ed->codeEdit->setValue(643);
            typeInto(ed->nameEdit, QStringLiteral("Россия"));
            ed->okButton->click();
            QVERIFY(!ed->isVisible());
            key = ed->keyEdit->value();
        });
        QTest::keyClick(list->grid, Qt::Key_Insert);
        QVERIFY(key > 0);
        QCOMPARE(list->currentKey(), key);
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Гражданство (изменить)"));
            // Selecting the old name makes the typed text replace it.
            ed->nameEdit->selectAll();
            typeInto(ed->nameEdit, QStringLiteral("Российская Федерация"));
            ed->okButton->click();
        });
        // Return edits the current row. That is the new one, as the check of currentKey above has
        // shown.
        QTest::keyClick(list->grid, Qt::Key_Return);
        QCOMPARE(text("select GRAJDANSTVO_NAME from S_GRAJDANSTVO where GRAJDANSTVO_NPP = ?", {key}),
                 QStringLiteral("Российская Федерация"));
        int copy = -1;
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Гражданство (новый)"));
            ed->codeEdit->setValue(644);
            // Unlike OK, this button saves and leaves the editor open, so the handler closes it
            // itself.
            ed->saveButton->click();
            copy = ed->keyEdit->value();
            // Set before close, so that the editor shuts without a question the script has no
            // answer for.
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        list->copyAction->trigger();
        QVERIFY(copy > key);
        QCOMPARE(list->rowCount(), 2);

        // The citizenship a resident holds is not deleted; the log names the tables.
        if (!columnExists("T_GILEC", "GILEC_GRAJDANSTVO_ID"))
            fb::executeDdl(app().IBDatabase1, "alter table T_GILEC add GILEC_GRAJDANSTVO_ID integer default -1");
        // Resident 77 now holds the citizenship under key, which is the reference the delete must
        // find.
        run("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_GRAJDANSTVO_ID) values (77, 1, ?)", {key});
        // The log calls a table by its Russian name from this book. Without the row the expected
        // lines below could not rely on "Жильцы".
        run("insert into S_NAMETABLEMY (NAMETABLEMY_ID, NAMETABLEMY_NAMEENG, NAMETABLEMY_NAMERUS) "
            "values (0, 'T_GILEC', 'Жильцы')");
        // The copy was saved last, so the used row is made current by its key before the delete.
        list->setCurrentRow(rowOf(list, key));
        QStringList logged;
        // Two windows come up in this delete. The question is answered by the script, and the log,
        // a window of another kind, is caught by this handler.
        onNextModal([&](QWidget *w) {
            auto *log = qobject_cast<FormRichText *>(w);
            QVERIFY(log);
            logged = log->lines();
            log->close();
        });
        script.answer(msg::Button::Yes);
        QTest::keyClick(list->grid, Qt::Key_Delete);
        // Only the first seven lines are compared. The sixth, "77", is the key of the resident
        // that refers to the element, which tells the user what to change first.
        QCOMPARE(logged.mid(0, 7),
                 QStringList({"Внимание", "Удаляемый элемент справочника Гражданство",
                              QStringLiteral("под кодом %1").arg(key), "указан в справочнике  Жильцы",
                              "прежде чем удалить этот элемент НЕОБХОДИМО удалить ссылку на него по следующим "
                              "элементам справочника Жильцы",
                              "77", " "}));
        QCOMPARE(scalar("select count(*) from S_GRAJDANSTVO"), 2);
        // The copy nothing refers to goes.
        list->setCurrentRow(rowOf(list, copy));
        // The earlier answer was spent on the refused delete, so this question needs one of its
        // own.
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(scalar("select count(*) from S_GRAJDANSTVO"), 1);
        QCOMPARE(list->currentKey(), key);
        list->hide();
    }

    // A country named by a registration is not deleted either.
    void usedCountryIsNotDeleted()
    {
        msg::Script script;
        const int country = addRow("S_GOSUD", 5, QStringLiteral("Беларусь"));
        // The registration, with key 9, is the only row that refers to the country.
        run("insert into T_JILREG (JILREG_NPP, JILREG_GOSUD_ID) values (9, ?)", {country});
        BookList *list = listOf("S_GOSUD");
        list->show();
        QStringList logged;
        onNextModal([&](QWidget *w) {
            logged = qobject_cast<FormRichText *>(w)->lines();
            w->close();
        });
        script.answer(msg::Button::Yes);
        list->deleteRow();
        // No S_NAMETABLEMY row is added here, unlike in plainBookDrive, and the log must still
        // call the table by a Russian name.
        QVERIFY(logged.contains(QStringLiteral("указан в справочнике  История регистрации жильцов")));
        // The key of the registration stands on a line by itself, so the match is on a whole line
        // and not on a digit inside another.
        QVERIFY(logged.contains(QStringLiteral("9")));
        QCOMPARE(scalar("select count(*) from S_GOSUD"), 1);
        list->hide();
    }

    // A protected book: every change refused outside administrator mode,
    // everything allowed in it; new keys come after the seeded ones.
    void protectedBookDrive()
    {
        msg::Script script;
        BookList *list = listOf("S_PRIVAT");
        list->show();
        list->setCurrentRow(rowOf(list, 4));
        for (QAction *a : {list->newAction, list->editAction, list->copyAction, list->deleteAction}) {
            // Cleared before each action, so that texts() holds only what this one showed. A
            // single message also proves that no delete question followed the refusal.
            script.clear();
            a->trigger();
            QCOMPARE(script.texts(), QStringList{kProtected});
            QCOMPARE(script.shown().last().caption, QStringLiteral("ВНИМАНИЕ"));
        }
        QCOMPARE(scalar("select count(*) from S_PRIVAT"), 6);
        // Choosing stays allowed.
        list->LookupMode = true;
        // Choosing changes nothing in the book, so the protection does not apply. The result is
        // left in Chosen and ChosenNpp, and 4 is the key of the row made current above.
        list->chooseRow();
        QVERIFY(list->Chosen);
        QCOMPARE(list->ChosenNpp, 4);
        list->show();

        // The same list goes on in use, so the mode has to be looked at when an action is made and
        // not when the list is created.
        app().AdminSetupMode = true;
        script.clear();
        int added = -1;
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            ed->codeEdit->setValue(11);
            typeInto(ed->nameEdit, QStringLiteral("аренда"));
            ed->okButton->click();
            added = ed->keyEdit->value();
        });
        list->newRow();
        // The highest seeded key is 10, so the next is 11. The code was also typed as 11, but the
        // key does not come from it: deleteOnlyProtectedBookDrive types 7 and gets 4.
        QCOMPARE(added, 11);
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            // Moves the cursor to the end without selecting, so the typed text is appended:
            // "аренда" becomes "аренда помещения".
            ed->nameEdit->end(false);
            typeInto(ed->nameEdit, QStringLiteral(" помещения"));
            ed->okButton->click();
        });
        list->editRow();
        QCOMPARE(text("select PRIVAT_NAME from S_PRIVAT where PRIVAT_NPP = 11"), QStringLiteral("аренда помещения"));
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            ed->codeEdit->setValue(12);
            ed->okButton->click();
        });
        list->copyRow();
        // The copy was given a new code only, so its name came from the row it was made from and
        // is now there twice.
        QCOMPARE(scalar("select count(*) from S_PRIVAT where PRIVAT_NAME = 'аренда помещения'"), 2);
        script.answer(msg::Button::Yes);
        list->deleteRow();
        // Six seeded rows, one added and one copied make eight; the delete leaves seven.
        QCOMPARE(scalar("select count(*) from S_PRIVAT"), 7);
        QCOMPARE(script.shown().size(), 1); // the question only
        list->hide();
    }

    // The months book is protected too; its save refuses outside administrator mode.
    void monthSaveIsRefusedOutsideAdministratorMode()
    {
        msg::Script script;
        app().AdminSetupMode = true;
        BookList *list = listOf("S_MONTH");
        list->show();
        list->setCurrentRow(rowOf(list, 2));
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            // The mode is switched off with the editor already open, past the list's own check.
            // Only a check in the save itself can refuse now.
            app().AdminSetupMode = false;
            typeInto(ed->nameEdit, QStringLiteral("!"));
            ed->saveButton->click();
            QCOMPARE(script.texts(), QStringList{kProtected});
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        list->editRow();
        // Read from the table, because the typed "!" is still in the editor's field and says
        // nothing of what was stored.
        QCOMPARE(text("select MONTH_NAME from S_MONTH where MONTH_NPP = 2"), QStringLiteral("Март"));
        list->hide();
    }

    // Certificate kinds: anyone adds, edits and copies; only an administrator
    // deletes, and the refusal shows even on an empty list.
    void deleteOnlyProtectedBookDrive()
    {
        msg::Script script;
        BookList *list = listOf("S_SPRAVKI_TYPE");
        list->show();
        int added = -1;
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            ed->codeEdit->setValue(7);
            typeInto(ed->nameEdit, QStringLiteral("Прочее"));
            ed->okButton->click();
            added = ed->keyEdit->value();
        });
        list->newRow();
        // The seeded keys are 0 to 3, so the next is 4, whatever code was typed.
        QCOMPARE(added, 4);
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            ed->nameEdit->end(false);
            typeInto(ed->nameEdit, QStringLiteral("!"));
            ed->okButton->click();
        });
        list->editRow();
        QCOMPARE(text("select SPRAVKI_TYPE_NAME from S_SPRAVKI_TYPE where SPRAVKI_TYPE_NPP = 4"), QStringLiteral("Прочее!"));
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            ed->codeEdit->setValue(8);
            ed->okButton->click();
        });
        list->copyRow();
        // Four seeded rows, the new one and its copy. No message has been shown up to here, which
        // the next check confirms.
        QCOMPARE(scalar("select count(*) from S_SPRAVKI_TYPE"), 6);
        QCOMPARE(script.shown().size(), 0);
        list->deleteRow();
        QCOMPARE(script.texts(), QStringList{kProtected});
        QCOMPARE(scalar("select count(*) from S_SPRAVKI_TYPE"), 6);
        // Emptied by SQL, and the list is then reread. A refusal on the empty list proves that the
        // protection is checked before the search for a current row.
        run("delete from S_SPRAVKI_TYPE");
        list->refresh();
        script.clear();
        list->deleteRow();
        QCOMPARE(script.texts(), QStringList{kProtected});
        app().AdminSetupMode = true;
        // The key is left out, so the database must supply it. After the refresh this is the only
        // row, and deleteRow takes it without a row being selected here.
        run("insert into S_SPRAVKI_TYPE (SPRAVKI_TYPE_ID, SPRAVKI_TYPE_NAME) values (0, 'а')");
        list->refresh();
        script.clear();
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(scalar("select count(*) from S_SPRAVKI_TYPE"), 0);
        list->hide();
    }

    // On an empty list in an archive database some books refuse the delete,
    // others look for rows first and do nothing.
    void deleteOnAnEmptyListInAnArchive_data()
    {
        // The column refused tells which of the two checks the book makes first: true for the
        // archive, false for the presence of rows.
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("refused");
        QTest::newRow("citizenships") << "S_GRAJDANSTVO" << true;
        QTest::newRow("nationalities") << "S_NACIONALNOST" << true;
        QTest::newRow("regions") << "S_OBLAST" << true;
        QTest::newRow("countries") << "S_GOSUD" << true;
        QTest::newRow("districts") << "S_RAIONGOS" << true;
        QTest::newRow("replacement reasons") << "S_PRICHINAZAMENI" << true;
        QTest::newRow("military") << "S_VOEN" << false;
        QTest::newRow("organisations") << "S_ORGANIZ" << false;
        QTest::newRow("registration reasons") << "S_PRICHINAREG" << false;
        QTest::newRow("marital status") << "S_SEMPOL" << false;
        QTest::newRow("identity documents") << "T_DOCUDLICHNOSTT" << false;
    }
    void deleteOnAnEmptyListInAnArchive()
    {
        QFETCH(QString, table);
        QFETCH(bool, refused);
        msg::Script script;
        // No answer is queued in the script, because neither kind of book may get as far as the
        // delete question here.
        app().ArchiveMode = true;
        BookList *list = listOf(table);
        list->show();
        QCOMPARE(list->rowCount(), 0);
        list->deleteRow();
        // Either exactly the archive message or complete silence; an extra message fails both
        // kinds.
        QCOMPARE(script.texts(), refused ? QStringList{kArchive} : QStringList{});
        list->hide();
    }

    // Organisations list in the order of names, after every reopen.
    void organisationsAreOrderedByName()
    {
        // The names are put in so that the order of keys, 1, 2, 3, differs from the alphabetical
        // one, 2, 3, 1. A list sorted by key would fail.
        addRow("S_ORGANIZ", 1, QStringLiteral("УФМС"));
        addRow("S_ORGANIZ", 2, QStringLiteral("ОВД"));
        addRow("S_ORGANIZ", 3, QStringLiteral("Паспортный стол"));
        BookList *list = listOf("S_ORGANIZ");
        list->show();
        QCOMPARE(shownRows(list), QStringList({"2:ОВД", "3:Паспортный стол", "1:УФМС"}));
        list->hide();
    }

    // The identity documents docked into a resident: new rows carry the
    // resident and the account; edit, copy and delete; a blank date is NULL.
    void dockedDocumentsDrive()
    {
        msg::Script script;
        // The kinds book may come seeded: the row is taken over under a short name.
        run("update or insert into S_DOCUDLICHNOST (DOCUDLICHNOST_NPP, DOCUDLICHNOST_ID, DOCUDLICHNOST_NAME) "
            "values (1, 1, 'Паспорт') matching (DOCUDLICHNOST_NPP)");
        const int passport = 1;
        // Two residents on two accounts, with a document only for the second. The first resident's
        // page must open empty, and the second's must show that one document at the end.
        run("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF) values (31, 7, 'Иванов')");
        run("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF) values (32, 8, 'Петров')");
        run("insert into T_DOCUDLICHNOSTT (DOCUDLICHNOSTT_NOMLS_ID, DOCUDLICHNOSTT_GILEC_ID, "
            "DOCUDLICHNOSTT_DOCUDLICHNOST_ID, DOCUDLICHNOSTT_NOMER) values (8, 32, ?, '111')",
            {passport});

        QWidget host;
        host.resize(500, 400);
        host.show();
        auto *list = qobject_cast<IdentityDocumentsList *>(listOf("T_DOCUDLICHNOSTT"));
        QVERIFY(list);
        // Docks the list into the host for resident 31 on account 7. The two numbers differ so
        // that a mix-up of the columns they are stored in would show.
        list->dockResident(&host, 31, 7);
        QVERIFY(list->isDocked() && list->isVisible());
        QCOMPARE(list->rowCount(), 0);

        int key = -1;
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Документы, удостоверяющие личность (новый)"));
            // -1 stands for no kind chosen.
            QCOMPARE(child<QSpinBox>(ed, "DOCUDLICHNOSTT_DOCUDLICHNOST_ID")->value(), -1);
            // The list of kinds opens as a second modal window above the editor, so its handler is
            // set inside the first one, just before the click that opens it.
            onNextModal([&](QWidget *l) {
                auto *kinds = qobject_cast<BookList *>(l);
                QVERIFY(kinds && kinds->LookupMode);
                kinds->setCurrentRow(rowOf(kinds, passport));
                kinds->chooseRow();
            });
            child<LookupEdit>(ed, "DOCUDLICHNOST_NAME")->clickButton();
            QCOMPARE(child<LookupEdit>(ed, "DOCUDLICHNOST_NAME")->text(), QStringLiteral("Паспорт"));
            typeInto(child<QLineEdit>(ed, "DOCUDLICHNOSTT_SERIA"), QStringLiteral("70 05"));
            typeInto(child<QLineEdit>(ed, "DOCUDLICHNOSTT_NOMER"), QStringLiteral("123456"));
            typeInto(child<QLineEdit>(ed, "DOCUDLICHNOSTT_ORGANIZ"), QStringLiteral("ОВД"));
            QVERIFY(child<BlankDateEdit>(ed, "DOCUDLICHNOSTT_DATEVUD")->isBlank());
            ed->okButton->click();
            QVERIFY(!ed->isVisible());
            key = ed->keyEdit->value();
        });
        QTest::keyClick(list->grid, Qt::Key_Insert);
        QVERIFY(key > 0);
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->currentKey(), key);
        QCOMPARE(list->value(0, "DOCUDLICHNOST_NAME").toString(), QStringLiteral("Паспорт"));
        QCOMPARE(scalar("select DOCUDLICHNOSTT_GILEC_ID from T_DOCUDLICHNOSTT where DOCUDLICHNOSTT_NPP = ?", {key}), 31);
        QCOMPARE(scalar("select DOCUDLICHNOSTT_NOMLS_ID from T_DOCUDLICHNOSTT where DOCUDLICHNOSTT_NPP = ?", {key}), 7);
        // Checks the stored NULL in SQL, since a blank date must not turn into some default day.
        QCOMPARE(scalar("select count(*) from T_DOCUDLICHNOSTT where DOCUDLICHNOSTT_NPP = ? "
                        "and DOCUDLICHNOSTT_DATEVUD is null and DOCUDLICHNOSTT_SERIA = '70 05'",
                        {key}),
                 1);

        // Edit: a date of issue and the kind cleared with Delete.
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(child<QLineEdit>(ed, "DOCUDLICHNOSTT_NOMER")->text(), QStringLiteral("123456"));
            child<BlankDateEdit>(ed, "DOCUDLICHNOSTT_DATEVUD")->setDate(QDate(2005, 6, 15));
            auto *name = child<LookupEdit>(ed, "DOCUDLICHNOST_NAME");
            name->setFocus();
            // Delete in the name field clears the choice behind it as well: the number goes back
            // to -1 and the list shows an empty name.
            QTest::keyClick(name, Qt::Key_Delete);
            ed->okButton->click();
        });
        QTest::keyClick(list->grid, Qt::Key_Return);
        QCOMPARE(text("select DOCUDLICHNOSTT_DATEVUD from T_DOCUDLICHNOSTT where DOCUDLICHNOSTT_NPP = ?", {key}),
                 QStringLiteral("15.06.2005"));
        QCOMPARE(scalar("select DOCUDLICHNOSTT_DOCUDLICHNOST_ID from T_DOCUDLICHNOSTT where DOCUDLICHNOSTT_NPP = ?",
                        {key}),
                 -1);
        QVERIFY(list->value(list->currentRow(), "DOCUDLICHNOST_NAME").toString().isEmpty());

        // A copy belongs to the same resident and account.
        int copy = -1;
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Документы, удостоверяющие личность (новый)"));
            // Saved without touching a field, so everything the checks below find came from the
            // copied row, the date of issue included.
            ed->okButton->click();
            copy = ed->keyEdit->value();
        });
        list->copyRow();
        QVERIFY(copy > key);
        QCOMPARE(list->rowCount(), 2);
        QCOMPARE(scalar("select count(*) from T_DOCUDLICHNOSTT where DOCUDLICHNOSTT_GILEC_ID = 31 "
                        "and DOCUDLICHNOSTT_NOMLS_ID = 7 and DOCUDLICHNOSTT_DATEVUD = '15.06.2005'"),
                 2);

        // Delete, then another resident's page shows only that resident's document.
        list->setCurrentRow(rowOf(list, copy));
        script.answer(msg::Button::Yes);
        QTest::keyClick(list->grid, Qt::Key_Delete);
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(scalar("select count(*) from T_DOCUDLICHNOSTT where DOCUDLICHNOSTT_NPP = ?", {copy}), 0);
        // A docked list is part of the host's page, so Escape must not hide it.
        QTest::keyClick(list->grid, Qt::Key_Escape);
        QVERIFY(list->isVisible());
        // The same list is docked again for another resident, and its rows must be read anew for
        // him.
        list->dockResident(&host, 32, 8);
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->value(0, "DOCUDLICHNOSTT_NOMER").toString(), QStringLiteral("111"));
    }

    // The characteristics of a house: the characteristic goes to the server
    // under its procedure's name; the same one twice gives two rows.
    void dockedCharacteristicsDrive()
    {
        msg::Script script;
        const int floors = addRow("S_HARAKTERS", 3, QStringLiteral("Этажей"));
        // House 41 gets no characteristics, so docking the list to it at the end must show
        // nothing.
        run("insert into T_ADRES (ADRES_NPP) values (40)");
        run("insert into T_ADRES (ADRES_NPP) values (41)");
        QWidget host;
        host.resize(500, 400);
        host.show();
        BookList *list = listOf("T_ADRES_HARAKTER");
        list->dock(&host, 40);
        int key = -1;
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Характеристики адреса (новый)"));
            // The amount is typed with a decimal comma and must be stored as the number 9.5.
            typeInto(child<QLineEdit>(ed, "ADRES_HARAKTER_SUMMA"), QStringLiteral("9,5"));
            onNextModal([&](QWidget *l) {
                auto *books = qobject_cast<BookList *>(l);
                books->setCurrentRow(rowOf(books, floors));
                books->chooseRow();
            });
            child<LookupEdit>(ed, "HARAKTERS_NAME")->clickButton();
            // The asterisk in the title marks unsaved changes, and choosing from the lookup must
            // count as a change just as typing does.
            QVERIFY(ed->windowTitle().endsWith(QLatin1String(" *")));
            ed->okButton->click();
            key = ed->keyEdit->value();
        });
        list->newRow();
        QVERIFY(key > 0);
        // The column is spelt HARACTERS while the book and the name field are spelt HARAKTERS.
        // Both spellings must be kept in SQL and in field names.
        QCOMPARE(scalar("select ADRES_HARAKTER_HARACTERS_ID from T_ADRES_HARAKTER where ADRES_HARAKTER_NPP = ?", {key}),
                 floors);
        QCOMPARE(scalar("select ADRES_HARAKTER_ADRES_ID from T_ADRES_HARAKTER where ADRES_HARAKTER_NPP = ?", {key}), 40);
        // scalar reads whole numbers, so the amount is multiplied by ten first: 9.5 gives 95, and
        // the 12 entered later gives 120.
        QCOMPARE(scalar("select cast(ADRES_HARAKTER_SUMMA * 10 as integer) from T_ADRES_HARAKTER "
                        "where ADRES_HARAKTER_NPP = ?", {key}),
                 95);
        QCOMPARE(list->value(0, "HARAKTERS_NAME").toString(), QStringLiteral("Этажей"));
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            auto *summa = child<QLineEdit>(ed, "ADRES_HARAKTER_SUMMA");
            summa->selectAll();
            typeInto(summa, QStringLiteral("12"));
            ed->okButton->click();
        });
        list->editRow();
        QCOMPARE(scalar("select cast(ADRES_HARAKTER_SUMMA * 10 as integer) from T_ADRES_HARAKTER "
                        "where ADRES_HARAKTER_NPP = ?", {key}),
                 120);
        onNextModal([&](QWidget *w) { qobject_cast<BookEditor *>(w)->okButton->click(); });
        list->copyRow();
        QCOMPARE(list->rowCount(), 2);
        QCOMPARE(scalar("select count(*) from T_ADRES_HARAKTER where ADRES_HARAKTER_ADRES_ID = 40 "
                        "and ADRES_HARAKTER_HARACTERS_ID = ?",
                        {floors}),
                 2);
        // Saved without a characteristic: -1 and an empty name.
        onNextModal([&](QWidget *w) { qobject_cast<BookEditor *>(w)->okButton->click(); });
        list->newRow();
        // Nothing was entered, so the amount is stored as 0 and not as NULL, which this comparison
        // would not match.
        QCOMPARE(scalar("select count(*) from T_ADRES_HARAKTER where ADRES_HARAKTER_HARACTERS_ID = -1 "
                        "and ADRES_HARAKTER_SUMMA = 0 and ADRES_HARAKTER_ADRES_ID = 40"),
                 1);
        script.answer(msg::Button::Yes);
        list->deleteRow();
        // The new row, its copy and the row without a characteristic make three, and the delete
        // takes one.
        QCOMPARE(scalar("select count(*) from T_ADRES_HARAKTER"), 2);
        list->dock(&host, 41);
        QCOMPARE(list->rowCount(), 0);
    }

    // The table-names book fills itself from the database's tables.
    void tableNamesFillThemselves()
    {
        msg::Script script;
        run("delete from S_NAMETABLEMY");
        // Counts the user's tables only: system_flag 0 leaves out Firebird's own, and an empty
        // view_source leaves out views. The count is taken before T_NEWTABLE is created, and the
        // last check of the test relies on that.
        const qint64 tables = scalar("select count(*) from rdb$relations where rdb$system_flag = 0 "
                                     "and rdb$view_source is null");
        // A view is listed in the same catalogue table, so it shows whether the filling tells
        // views from tables.
        fb::executeDdl(app().IBDatabase1, "create view V_TEST_NAMES as select * from S_MONTH");
        BookList *list = listOf("S_NAMETABLEMY");
        list->show();
        // The grid shows the book as it was; the rows come at the next reopen.
        QCOMPARE(list->rowCount(), 0);
        QCOMPARE(scalar("select count(*) from S_NAMETABLEMY"), tables);
        // Counts rows that break the rule, so 0 means that each added row has code 0 and no
        // Russian name yet; that name is left for an administrator to enter.
        QCOMPARE(scalar("select count(*) from S_NAMETABLEMY where NAMETABLEMY_ID <> 0 "
                        "or coalesce(NAMETABLEMY_NAMERUS, '') <> ''"),
                 0);
        QCOMPARE(scalar("select count(*) from S_NAMETABLEMY where NAMETABLEMY_NAMEENG = 'V_TEST_NAMES'"), 0);
        // Keys follow the ascending order of the names.
        QCOMPARE(text("select first 1 NAMETABLEMY_NAMEENG from S_NAMETABLEMY order by NAMETABLEMY_NPP"),
                 text("select first 1 trim(rdb$relation_name) from rdb$relations where rdb$system_flag = 0 "
                      "and rdb$view_source is null order by rdb$relation_name"));
        list->refresh();
        QCOMPARE(list->rowCount(), int(tables));

        // A second showing adds nothing; a row edited into lower case still
        // counts; a new table and a deleted row come (back).
        run("update S_NAMETABLEMY set NAMETABLEMY_NAMEENG = 's_month' where NAMETABLEMY_NAMEENG = 'S_MONTH'");
        // The deleted T_LS and the new T_NEWTABLE are the two names the book lacks, so the filling
        // must report 2. A case-sensitive comparison would also miss s_month and report 3.
        run("delete from S_NAMETABLEMY where NAMETABLEMY_NAMEENG = 'T_LS'");
        fb::executeDdl(app().IBDatabase1, "create table T_NEWTABLE (NEWTABLE_NPP integer)");
        QCOMPARE(fillTableNames(app().IBDatabase1), 2);
        // Compared in upper case, so a second row added beside the lower-case one would make this
        // 2.
        QCOMPARE(scalar("select count(*) from S_NAMETABLEMY where upper(NAMETABLEMY_NAMEENG) = 'S_MONTH'"), 1);
        QCOMPARE(scalar("select count(*) from S_NAMETABLEMY where NAMETABLEMY_NAMEENG in ('T_LS', 'T_NEWTABLE')"), 2);

        // Protected: refused outside administrator mode; no required name there.
        list->refresh();
        list->editRow();
        QCOMPARE(script.texts(), QStringList{kProtected});
        app().AdminSetupMode = true;
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            // The editor closes on OK with the English name empty, so this book must not demand
            // it.
            child<QLineEdit>(ed, "NAMETABLEMY_NAMEENG")->clear();
            ed->okButton->click();
            QVERIFY(!ed->isVisible());
        });
        script.clear();
        list->newRow();
        QCOMPARE(script.shown().size(), 0);
        // The count from the start plus T_NEWTABLE and the row just saved. T_LS was deleted and
        // put back, so it changes nothing.
        QCOMPARE(scalar("select count(*) from S_NAMETABLEMY"), tables + 2);
        list->hide();
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestBooksPersons)
#include "tst_books_persons.moc"
