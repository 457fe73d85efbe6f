// Meters of houses and accounts: the type from the context, the reading
// check, the switch of the account's kind, the house-meter guard and the
// filters over both branches of the account's list.
#include "housingfixture.h"

#include "housing/meters.h"
#include "housing/meterreadings.h"
#include "housing/servicerules.h"
#include "platform/accountfields.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "refbooks/declaredbook.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QSpinBox>

using namespace fixture;
using namespace housing;

namespace {

// The list is looked up by its window key, so the tests drive the instance the host uses. A test
// that needs a different book builds its own MeterList, as aLookupAddedByItsLineIsWrittenAndListed
// does.
MeterList *meterList()
{
    return windows::instanceAs<MeterList>(QStringLiteral("A_T_SHETCHIKDOM"));
}

// Writes the row by plain SQL, past the editor and its checks, so the caller must keep the pair in
// step: account -1 goes with type 1 for a house meter, a real account with type 2 for its own.
void addMeter(int house, int account, int service, int type)
{
    run("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_TIPSHETCHIK_ID) "
        "values (?, ?, ?, ?)", {house, account, service, type});
}

// Adds a meter through the list's "новый" with the given readings.
bool addThroughEditor(MeterList *list, int service, const QString &opening, const QString &closing, bool viaOk = false)
{
    // Filled by reference from inside the handler. The handler is set before newRow() opens the
    // editor, and the result counts only because it has run by the time newRow() returns;
    // otherwise it stays false.
    bool written = false;
    onNextModal([&](QWidget *w) {
        auto *ed = qobject_cast<MeterEditor *>(w);
        // A failed QVERIFY returns from the lambda only, not from the helper; `written` then stays
        // false.
        QVERIFY(ed);
        child<QSpinBox>(ed, "SHETCHIK_USLUG_ID")->setValue(service);
        typeInto(ed->nameEdit, QStringLiteral("№1"));
        typeInto(ed->input(QStringLiteral("SHETCHIK_POKAZ_OLD")), opening);
        typeInto(ed->input(QStringLiteral("SHETCHIK_POKAZ_NEW")), closing);
        // ok() gives no result here, so a closed editor stands for success and one still visible
        // for a refusal. save() reports its outcome directly.
        if (viaOk) {
            ed->ok();
            written = !ed->isVisible();
        } else {
            written = ed->save();
        }
    });
    list->newRow();
    return written;
}

// METER_COLUMNS as the schema declares it, with `extra` lines after it, read
// as the meter book reads its own.
QList<accountfields::Field> meterColumnsWith(const QStringList &extra)
{
    // The declared columns are turned back into source text and parsed again with the new lines.
    // The comma has to stand before the "--", because a comment runs to the end of its line and
    // would swallow it. The extra lines come last, so the single line the tests pass needs no
    // comma.
    QStringList lines;
    for (const schema::DeclaredColumn &c : schema::declaredColumns(QStringLiteral("METER_COLUMNS")))
        lines << c.definition + QStringLiteral(", -- ") + c.notes.join(QStringLiteral("; "));
    lines << extra;
    return accountfields::read(schema::parseColumnList(lines.join(QLatin1Char('\n'))), QStringLiteral("SHETCHIK"));
}

// One line of text per input, in the book's order, so that a whole card compares as a string list.
// The kind is printed as its number, and an input without a lookup table leaves a trailing space,
// which the expected strings keep.
QStringList inputsOf(const refbooks::BookDescription &d)
{
    QStringList out;
    for (const refbooks::EditField &f : d.fields)
        out << QStringLiteral("%1 \"%2\" %3 %4").arg(f.column, f.label).arg(int(f.kind)).arg(f.lookupTable);
    return out;
}

// The same for the grid: field, quoted title and width, for example USLUG_NAME "Услуга" 200. The
// order is the grid's own, so a moved column fails a comparison as a changed one does.
QStringList gridOf(const refbooks::BookDescription &d)
{
    QStringList out;
    for (const refbooks::GridColumn &c : d.columns)
        out << QStringLiteral("%1 \"%2\" %3").arg(c.field, c.title).arg(c.width);
    return out;
}

} // namespace

// Every test runs on a base of its own: init() starts it and cleanup() stops it around each test
// function and each row of its data. That is why the tests can assert absolute row counts and do
// not depend on their order. Most take the list from meterList(), give it a house or account
// context before showing it, act through its commands or its editor, and then read the tables
// directly to see what was written. Messages are caught by a msg::Script that must be alive while
// the action runs.
class TestMeters : public QObject {
    Q_OBJECT
    Base m_base;

private slots:
    // The base must be started before the helpers write to it. House 1 and account 10 in it are
    // the numbers the tests below use as literals.
    void init()
    {
        m_base.start();
        addHouse(1, 1);
        addAccount(10, 1);
    }
    // Qt Test calls this after a failed test as well, so a check that returns early still leaves
    // the base stopped for the next one.
    void cleanup() { m_base.stop(); }

    void houseContextWritesAHouseMeter()
    {
        // Declared before the first action so that any message would be recorded; the empty script
        // at the end shows that the save was silent.
        msg::Script script;
        const int s = addService(QStringLiteral("Вода"), 5);
        MeterList *list = meterList();
        list->setHouseContext(1);
        list->show();
        QVERIFY(addThroughEditor(list, s, QStringLiteral("3"), QStringLiteral("3"))); // equal readings pass
        // Account, type and house were not entered in the editor: they follow from
        // setHouseContext(1). -1 stands for no account.
        QCOMPARE(scalar("select SHETCHIK_NOMLS_ID from T_SHETCHIK"), -1);
        QCOMPARE(scalar("select SHETCHIK_TIPSHETCHIK_ID from T_SHETCHIK"), 1);
        QCOMPARE(scalar("select SHETCHIK_ADRES_ID from T_SHETCHIK"), 1);
        // A house meter belongs to no account, so there is no kind to switch and no row of the
        // service may appear.
        QCOMPARE(scalar("select count(*) from T_LS_USLUG"), 0);
        QVERIFY(script.shown().isEmpty());
        // The test asks for no reload: the list has to show the new meter by itself once newRow()
        // is over.
        QCOMPARE(list->rowCount(), 1);
        list->hide();
    }

    void accountContextWritesAnAccountMeterAndSwitchesTheKind()
    {
        msg::Script script;
        const int s = addService(QStringLiteral("Вода"), 5);
        MeterList *list = meterList();
        list->setAccountContext(1, 10);
        list->show();
        // The account has no row of the service: the switch adds it.
        QVERIFY(addThroughEditor(list, s, QStringLiteral("1,5"), QStringLiteral("7")));
        QCOMPARE(scalar("select SHETCHIK_NOMLS_ID from T_SHETCHIK"), 10);
        QCOMPARE(scalar("select SHETCHIK_TIPSHETCHIK_ID from T_SHETCHIK"), 2);
        // The reading was typed with a decimal comma. The base gives it back with a point and four
        // decimals, so 1,5 reads as 1.5000.
        QCOMPARE(text("select SHETCHIK_POKAZ_OLD from T_SHETCHIK"), QStringLiteral("1.5000"));
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().first().text, kMeterKindMessage);
        QVERIFY(kMeterKindMessage.endsWith(
            QStringLiteral("\"по квартирным приборам учетапо квартирным приборам учета\"")));
        QCOMPARE(rowsOf(10, s), 1);
        // The service's own kind is 5, yet the row the switch adds carries 2: the kind comes from
        // the switch, not from the service book.
        QCOMPARE(kindOf(10, s), 2);
        list->hide();
    }

    // Two kinds are weighed: the one in the service book and the one in the account's own row. The
    // switch is left out only when both are 2. A book kind of 2 with no account row still needs
    // it, and so does an account kind of 2 under a book kind of 5.
    void kindSwitchRunsUnlessBothKindsAreTheFlatMeters_data()
    {
        QTest::addColumn<int>("bookKind");
        QTest::addColumn<int>("accountKind"); // -100: no row
        QTest::addColumn<bool>("switched");
        QTest::newRow("book 5, no row") << 5 << -100 << true;
        QTest::newRow("book 2, no row") << 2 << -100 << true;
        QTest::newRow("book 2, account 3") << 2 << 3 << true;
        QTest::newRow("book 5, account 2") << 5 << 2 << true;
        QTest::newRow("book 2, account 2") << 2 << 2 << false;
    }
    void kindSwitchRunsUnlessBothKindsAreTheFlatMeters()
    {
        QFETCH(int, bookKind);
        QFETCH(int, accountKind);
        QFETCH(bool, switched);
        const int s = addService(QStringLiteral("Вода"), bookKind);
        // The -100 of the data rows has to equal kNoRow; otherwise addKind would write a real row
        // of kind -100 and the "no row" cases would test something else.
        if (accountKind != kNoRow)
            addKind(10, s, accountKind);
        QCOMPARE(meterKindSwitchNeeded(app().IBDatabase1, 10, s), switched);
        // With account -1, a house meter, the answer is no for every combination in the table.
        QVERIFY(!meterKindSwitchNeeded(app().IBDatabase1, -1, s));
    }

    void openingAboveClosingIsRefusedAndNothingWritten()
    {
        msg::Script script;
        const int s = addService(QStringLiteral("Вода"), 5);
        MeterList *list = meterList();
        list->setAccountContext(1, 10);
        list->show();
        // Goes through ok(), so the false result means that the editor stayed open with 5 above 3
        // still in it.
        QVERIFY(!addThroughEditor(list, s, QStringLiteral("5"), QStringLiteral("3"), /*viaOk*/ true));
        QCOMPARE(script.shown().first().text, kReadingRefusal);
        QCOMPARE(script.shown().first().caption, QStringLiteral("Ошибка"));
        QCOMPARE(scalar("select count(*) from T_SHETCHIK"), 0);
        // The refusal must leave the account's kind alone too: had the switch been made for the
        // refused meter, a row would stand here.
        QCOMPARE(scalar("select count(*) from T_LS_USLUG"), 0);
        list->hide();
    }

    // A letter typed into a reading stays for mending; the save refuses it
    // with the field's message.
    void lettersInReadingsAreRefused()
    {
        MeterList *list = meterList();
        list->setHouseContext(1);
        list->show();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<MeterEditor *>(w);
            auto *opening = qobject_cast<QLineEdit *>(ed->input(QStringLiteral("SHETCHIK_POKAZ_OLD")));
            // The text is checked straight after typing, which shows that the input does not
            // filter the letter out; the refusal is left to save().
            typeInto(opening, QStringLiteral("1a2"));
            QCOMPARE(opening->text(), QStringLiteral("1a2"));
            msg::Script script;
            // The answer is queued before save(), because the message comes up inside that call
            // and needs its reply ready.
            script.answer(msg::Button::Ok);
            QVERIFY(!ed->save());
            QCOMPARE(script.shown().size(), 1);
            QVERIFY2(script.shown().at(0).text.startsWith(QStringLiteral("В поле \"Входящие показания\"")),
                     qPrintable(script.shown().at(0).text));
            QCOMPARE(scalar("select count(*) from T_SHETCHIK"), 0);
            // Set before close(), since the editor still holds the unsaved reading and the script
            // has no further answer for a question about it.
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        list->newRow();
        list->hide();
    }

    void houseMetersAreShownButGuardedInAnAccountsList()
    {
        msg::Script script;
        const int s = addService(QStringLiteral("Вода"), 5);
        addMeter(1, -1, s, 1);
        addMeter(1, 10, s, 2);
        addAccount(11, 1);
        addMeter(1, 11, s, 2); // another account's meter is not shown
        MeterList *list = meterList();
        list->setAccountContext(1, 10);
        list->show();
        QCOMPARE(list->rowCount(), 2);
        // The loop below depends on this order: row 0 must be the house meter, or the commands
        // would act on the account's own one.
        QCOMPARE(list->value(0, QStringLiteral("SHETCHIK_TIPSHETCHIK_ID")).toInt(), 1); // house meters first
        list->setCurrentRow(0);
        // The three commands are member pointers called in turn on the same row. The script is
        // cleared before each, so the comparison sees that command's message alone and a second
        // message would fail it.
        for (auto command : {&MeterList::editRow, &MeterList::copyRow, &MeterList::deleteRow}) {
            script.clear();
            (list->*command)();
            QCOMPARE(script.texts(), QStringList{kHouseMeterRefusal});
        }
        // All three meters are still there, and none was added: neither the copy nor the deletion
        // reached the table.
        QCOMPARE(scalar("select count(*) from T_SHETCHIK"), 3);
        list->hide();
    }

    // Another user's write holds the account's row (a reading being saved,
    // the meter import): every write of the account's meters from its list
    // is refused with the message and changes nothing; the house's meters,
    // of no account, are written as ever.
    void aHeldAccountRefusesEveryWriteOfItsMeters_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("houseMeter");
        QTest::newRow("new") << "new" << false;
        QTest::newRow("change") << "change" << false;
        QTest::newRow("delete") << "delete" << false;
        // The counter-case: the same account row is held, but the meter written is the house's, so
        // the write must go through.
        QTest::newRow("new house meter") << "new" << true;
    }
    void aHeldAccountRefusesEveryWriteOfItsMeters()
    {
        QFETCH(QString, command);
        QFETCH(bool, houseMeter);
        const int s = addService(QStringLiteral("Вода"), 5);
        addMeter(1, 10, s, 2);
        // The key and closing reading of the meters are gathered into one string, so that a single
        // comparison at the end covers an added, changed or deleted row.
        const QString before = text("select list(SHETCHIK_NPP || ':' || SHETCHIK_POKAZ_NEW) from T_SHETCHIK");
        // A second connection to the same base file plays the other user. Its character set is
        // given before open(), as a connection parameter has to be.
        fb::Database other(m_base.set->mainPath());
        other.setParams({QStringLiteral("lc_ctype=UTF8")});
        other.open();
        fb::Transaction hold(&other);
        hold.start();
        {
            // The query lives in this block only, so it is gone before the rollback ends the
            // transaction it ran in.
            fb::Query q(&other, &hold);
            // Setting the key to itself changes no value, but in Firebird the uncommitted update
            // still holds the row: another transaction that tries to write it meets a conflict
            // until this one ends.
            q.setSql(QStringLiteral("update T_LS set LS_NPP = LS_NPP where LS_NPP = 10"));
            q.exec();
        }
        MeterList *list = meterList();
        if (houseMeter)
            list->setHouseContext(1);
        else
            list->setAccountContext(1, 10);
        list->show();
        // Created after show(), so only messages of the command itself are recorded.
        msg::Script script;
        bool written = false;
        if (command == QLatin1String("new")) {
            written = addThroughEditor(list, s, QStringLiteral("1"), QStringLiteral("2"));
        } else if (command == QLatin1String("change")) {
            onNextModal([&](QWidget *w) {
                auto *ed = qobject_cast<MeterEditor *>(w);
                QVERIFY(ed);
                // Cleared first, so that 9 is the whole reading whatever the input held before.
                qobject_cast<QLineEdit *>(ed->input(QStringLiteral("SHETCHIK_POKAZ_NEW")))->clear();
                typeInto(ed->input(QStringLiteral("SHETCHIK_POKAZ_NEW")), QStringLiteral("9"));
                written = ed->save();
                ed->CloseWithoutAsking = true;
                ed->close();
            });
            list->editRow();
        } else {
            // The deletion is confirmed, so that it gets as far as the held account instead of
            // ending at the question. `written` is not set on this branch; the message and the
            // unchanged table decide the case.
            script.answer(msg::Button::Yes);
            list->deleteRow();
        }
        // The hold lasts through the whole command and is let go only before the results are read.
        // The rollback also drops the empty update of the account.
        hold.rollback();
        if (houseMeter) {
            QVERIFY(written);
            QCOMPARE(scalar("select count(*) from T_SHETCHIK where SHETCHIK_NOMLS_ID = -1"), 1);
        } else {
            QVERIFY(!written);
            // Looks for the message among the texts rather than comparing the whole list, since
            // the question before a deletion may stand there as well.
            QVERIFY2(script.texts().contains(kAccountMetersHeld), qPrintable(script.texts().join(QLatin1Char('|'))));
            QCOMPARE(text("select list(SHETCHIK_NPP || ':' || SHETCHIK_POKAZ_NEW) from T_SHETCHIK"), before);
        }
        list->hide();
    }

    void filtersNarrowBothBranches()
    {
        const int water = addService(QStringLiteral("Вода"), 5);
        const int heat = addService(QStringLiteral("Отопление"), 5);
        addMeter(1, -1, water, 1);
        addMeter(1, -1, heat, 1);
        addMeter(1, 10, water, 2);
        addMeter(1, 10, heat, 2);
        MeterList *list = meterList();
        list->setAccountContext(1, 10);
        list->show();
        QCOMPARE(list->rowCount(), 4);
        // ServiceKeys runs parallel to the combo's items, so the position of a key is the index to
        // choose. TypeKeys does the same for the types.
        list->serviceCombo->setCurrentIndex(list->ServiceKeys.indexOf(heat));
        // One heating meter from the house and one from the account. A filter put on one branch
        // alone would give 3: one row from that branch and both from the other.
        QCOMPARE(list->rowCount(), 2);
        for (int r = 0; r < 2; ++r)
            QCOMPARE(list->value(r, QStringLiteral("SHETCHIK_USLUG_ID")).toInt(), heat);
        list->typeCombo->setCurrentIndex(list->TypeKeys.indexOf(2));
        // The filters add up: heating and type 2 leave only the account's own heating meter, and
        // the house branch gives nothing.
        QCOMPARE(list->rowCount(), 1);
        // Index 0 is the item without a filter; with both combos back on it the four meters
        // return.
        list->serviceCombo->setCurrentIndex(0);
        list->typeCombo->setCurrentIndex(0);
        QCOMPARE(list->rowCount(), 4);
        list->hide();
    }

    void cellUnderTheMouseShowsInGridHint()
    {
        const int s = addService(QStringLiteral("Вода"), 5);
        run("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_POKAZ_OLD, "
            "SHETCHIK_TIPSHETCHIK_ID) values (1, -1, ?, 3.5, 1)", {s});
        MeterList *list = meterList();
        list->setHouseContext(1);
        list->resize(600, 400);
        list->show();
        auto *hint = child<QLineEdit>(list, "GridHint");
        QVERIFY(hint);
        auto *model = qobject_cast<fb::QueryModel *>(list->grid->model());
        QVERIFY(model);
        // The column is found by its field name, so the test holds when the grid's columns are
        // reordered.
        const int column = model->fieldIndex(QStringLiteral("SHETCHIK_POKAZ_OLD"));
        QVERIFY(column >= 0);
        // The rectangle is in viewport coordinates, which is why the event goes to the viewport
        // and not to the table view. The list is sized and shown beforehand so that the cell has a
        // real place.
        const QRect cell = list->grid->visualRect(list->grid->model()->index(0, column));
        QMouseEvent move(QEvent::MouseMove, cell.center(), list->grid->viewport()->mapToGlobal(cell.center()), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // Sent directly to the widget, so the test needs neither the real pointer nor mouse
        // tracking.
        QApplication::sendEvent(list->grid->viewport(), &move);
        // The hint shows the value as formatted text: 3.5 in the base appears with a comma and two
        // decimals.
        QCOMPARE(hint->text(), QStringLiteral("3,50"));
        list->hide();
    }

    // The meter's information is as long as its column declares (100
    // characters in METER_COLUMNS): a longer text stays for mending, refused
    // with the field named, the focus on it; the column's length is the limit,
    // one character less is written.
    void meterInformationHeldToItsColumnsLength()
    {
        const int s = addService(QStringLiteral("Вода"), 5);
        // Stays 0 if the column is not found, and the comparison below then fails. The 100 is
        // pinned because the expected message names it in words.
        int limit = 0;
        for (const schema::DeclaredColumn &c : schema::declaredColumns(QStringLiteral("METER_COLUMNS")))
            if (c.name == QLatin1String("SHETCHIK_NOMER"))
                limit = c.length;
        QCOMPARE(limit, 100);
        MeterList *list = meterList();
        list->setHouseContext(1);
        list->show();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<MeterEditor *>(w);
            QVERIFY(ed);
            child<QSpinBox>(ed, "SHETCHIK_USLUG_ID")->setValue(s);
            // 101 letters. They are Cyrillic, two bytes each in UTF-8, so a limit counted in bytes
            // would wrongly refuse the 100 letters tried later.
            ed->nameEdit->setText(QString(limit + 1, QChar(u'я')));
            // The focus is moved elsewhere first; only then does finding it on the name input show
            // that save() put it there.
            ed->input(QStringLiteral("SHETCHIK_POKAZ_OLD"))->setFocus();
            msg::Script script;
            script.answer(msg::Button::Ok);
            QVERIFY(!ed->save());
            QCOMPARE(script.texts(), QStringList{QStringLiteral("Поле \"Инф. по счетчику\" не может быть длиннее 100 символов")});
            // The full 101 characters are still there: neither the input nor the refusal cut the
            // text.
            QCOMPARE(ed->nameEdit->text().size(), limit + 1);
            QCOMPARE(ed->focusWidget(), static_cast<QWidget *>(ed->nameEdit));
            QCOMPARE(scalar("select count(*) from T_SHETCHIK"), 0);
            ed->nameEdit->setText(QString(limit, QChar(u'я')));
            QVERIFY(ed->save());
            // Still the one message of the first try: the second save passed without a word.
            QCOMPARE(script.texts().size(), 1);
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        list->newRow();
        QCOMPARE(scalar("select char_length(SHETCHIK_NOMER) from T_SHETCHIK"), limit);
        list->hide();
    }

    void accountFlagsTellOwnAndHouseMeters()
    {
        const int s = addService(QStringLiteral("Вода"), 5);
        // The flags are stored in the account's row, not worked out on reading, so the procedure
        // is run anew at each call and committed before the row is read. The result is own mark,
        // house mark and the two numbers. The coalesce calls matter because one null would make
        // the whole joined string null.
        auto flags = [] {
            fb::StoredProc sp(&app().IBDatabase1);
            sp.setProcName(QStringLiteral("RASHET_ESTLS"));
            sp.setParam(QStringLiteral("NOMLS_ID"), 10);
            sp.execProc();
            sp.transaction()->commit();
            return text("select coalesce(LS_ESTKWSHET, '') || '/' || coalesce(LS_ESTDOMSHET, '') || '/' || "
                        "LS_ESTKWSHET_ID || LS_ESTDOMSHET_ID from T_LS where LS_NPP = 10");
        };
        // No meters at all: both marks are empty and both numbers 0. The house meter then sets the
        // second mark and number, and the account's meter the first.
        QCOMPARE(flags(), QStringLiteral("//00"));
        addMeter(1, -1, s, 1);
        QCOMPARE(flags(), QStringLiteral("/ДС/01"));
        addMeter(1, 10, s, 2);
        QCOMPARE(flags(), QStringLiteral("КС/ДС/11"));
    }

    // The meter book is what its column list declares: the inputs in their
    // card order, the grid's columns in the list's order, the name input,
    // and the list's joins of the books its lookups name. A field added to
    // the list later stands among them without moving them.
    void theBookIsWhatItsColumnListDeclares()
    {
        const refbooks::BookDescription d = metersBook();
        const int lookup = int(refbooks::FieldKind::Lookup), number = int(refbooks::FieldKind::Decimal);
        // Keeps the lines whose first word, the field name, is in the given list, and keeps their
        // order. A field declared later is dropped here, while a known field that moved or changed
        // still fails the comparison.
        auto only = [](QStringList all, const QStringList &fields) {
            all.removeIf([&](const QString &l) { return !fields.contains(l.section(QLatin1Char(' '), 0, 0)); });
            return all;
        };
        const QStringList inputs{QStringLiteral("SHETCHIK_USLUG_ID"), QStringLiteral("SHETCHIK_POKAZ_OLD"),
                                 QStringLiteral("SHETCHIK_POKAZ_NEW"), QStringLiteral("SHETCHIK_TIPSHETCHIK_ID")};
        const QStringList grid{QStringLiteral("USLUG_NAME"), QStringLiteral("TIPSHETCHIK_NAME"),
                               QStringLiteral("SHETCHIK_POKAZ_OLD"), QStringLiteral("SHETCHIK_POKAZ_NEW")};
        // The two readings have no lookup table, hence the space at the end of their lines.
        QCOMPARE(only(inputsOf(d), inputs), (QStringList{
                                  QStringLiteral("SHETCHIK_USLUG_ID \"Услуга\" %1 S_USLUG").arg(lookup),
                                  QStringLiteral("SHETCHIK_POKAZ_OLD \"Входящие показания\" %1 ").arg(number),
                                  QStringLiteral("SHETCHIK_POKAZ_NEW \"Исходящие показания\" %1 ").arg(number),
                                  QStringLiteral("SHETCHIK_TIPSHETCHIK_ID \"Тип счетчика\" %1 S_TIPSHETCHIK").arg(lookup)}));
        QCOMPARE(only(gridOf(d), grid), (QStringList{QStringLiteral("USLUG_NAME \"Услуга\" 200"),
                                         QStringLiteral("TIPSHETCHIK_NAME \"Тип счетчика\" 120"),
                                         QStringLiteral("SHETCHIK_POKAZ_OLD \"Показания|входящие\" 0"),
                                         QStringLiteral("SHETCHIK_POKAZ_NEW \"Показания|исходящие\" 0")}));
        QVERIFY(!d.hasCode);
        QVERIFY(d.hasName);
        QCOMPARE(d.nameColumn, QStringLiteral("SHETCHIK_NOMER"));
        QCOMPARE(d.nameLabel, QStringLiteral("Инф. по счетчику"));
        // Runs of white space are folded to single blanks, so the layout of the query text does
        // not matter to the checks.
        const QString query = d.listQuery.simplified();
        // Only the start is pinned, which leaves room for names of further lookups after these
        // two.
        QVERIFY2(query.startsWith(QStringLiteral("select T_SHETCHIK.*, USLUG_NAME, TIPSHETCHIK_NAME")), qPrintable(query));
        QVERIFY2(query.contains(QStringLiteral(" from T_SHETCHIK left join S_USLUG on (SHETCHIK_USLUG_ID=USLUG_NPP) "
                                               "left join S_TIPSHETCHIK on (SHETCHIK_TIPSHETCHIK_ID=TIPSHETCHIK_NPP)")),
                 qPrintable(query));
        // The list the host docks reads the same query.
        QCOMPARE(meterList()->MeterSqlBase, d.listQuery);
    }

    // One line added to the column list is a field of the book, of the kind
    // its column and notes say; a note a book cannot show is refused.
    void aLineOfTheColumnListIsAFieldOfTheBook_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("input"); // empty: refused
        QTest::addColumn<QString>("gridColumn");
        QTest::addColumn<QString>("join");
        const int lookup = int(refbooks::FieldKind::Lookup);
        // The table is found from the column name: SHETCHIK_VIDNACH_ID leads to S_VIDNACH, joined
        // by VIDNACH_NPP and shown as VIDNACH_NAME. The width 90 comes from the end of the list
        // note.
        QTest::newRow("lookup")
            << "SHETCHIK_VIDNACH_ID INTEGER DEFAULT -1 -- card lookup 50 \"Вид расчета\"; list \"Вид расчета\" 90"
            << QStringLiteral("SHETCHIK_VIDNACH_ID \"Вид расчета\" %1 S_VIDNACH").arg(lookup)
            << "VIDNACH_NAME \"Вид расчета\" 90" << "left join S_VIDNACH on (SHETCHIK_VIDNACH_ID=VIDNACH_NPP)";
        // The list note carries an order and no width: the 1 before the title places the column,
        // and the width comes out as 0.
        QTest::newRow("date, first in the list")
            << "SHETCHIK_POVERKA DATE -- card main 5 \"Дата поверки\"; list 1 \"Поверка\""
            << QStringLiteral("SHETCHIK_POVERKA \"Дата поверки\" %1 ").arg(int(refbooks::FieldKind::Date))
            << "SHETCHIK_POVERKA \"Поверка\" 0" << "";
        // Without a list note the field gets no grid column, so the expected grid text is empty.
        QTest::newRow("yes/no, on the card only")
            << "SHETCHIK_OPLOMB INTEGER DEFAULT 0 -- card yesno 60 \"Опломбирован\""
            << QStringLiteral("SHETCHIK_OPLOMB \"Опломбирован\" %1 ").arg(int(refbooks::FieldKind::YesNo)) << ""
            << "";
        QTest::newRow("a group a book has not") << "SHETCHIK_PRIM VARCHAR(20) -- card more 70 \"Примечание\""
                                                << "" << "" << "";
        QTest::newRow("a lookup of another table's key") << "LS_VIDNACH_ID INTEGER -- card lookup 70 \"Вид\""
                                                         << "" << "" << "";
    }

    void aLineOfTheColumnListIsAFieldOfTheBook()
    {
        QFETCH(QString, line);
        QFETCH(QString, input);
        QFETCH(QString, gridColumn);
        QFETCH(QString, join);
        if (input.isEmpty()) {
            // The column list is read inside the checked expression too, so an fb::Error from the
            // reading counts as a refusal just as one from declaredBook does.
            QVERIFY_THROWS_EXCEPTION(fb::Error, refbooks::declaredBook(QStringLiteral("T_SHETCHIK"), meterColumnsWith({line}),
                                                                       QStringLiteral("Счетчики")));
            return;
        }
        const refbooks::BookDescription before = metersBook();
        const refbooks::BookDescription d =
            refbooks::declaredBook(QStringLiteral("T_SHETCHIK"), meterColumnsWith({line}), QStringLiteral("Счетчики"));
        QStringList inputs = inputsOf(d);
        // The added input is taken out by its exact text; what remains must equal the untouched
        // book, order included, so the new line has neither moved nor altered another field.
        QVERIFY(inputs.removeOne(input));
        QCOMPARE(inputs, inputsOf(before));
        QStringList grid = gridOf(d);
        if (!gridColumn.isEmpty())
            QVERIFY(grid.removeOne(gridColumn));
        QCOMPARE(grid, gridOf(before));
        if (gridColumn.contains(QLatin1String("\"Поверка\"")))
            QCOMPARE(gridOf(d).first(), gridColumn); // its order puts it first
        // The join appears when the row expects one and is absent otherwise: a date or a yes/no
        // must not bring in a book.
        QCOMPARE(d.listQuery.contains(QStringLiteral("VIDNACH")), !join.isEmpty());
        if (!join.isEmpty())
            QVERIFY(d.listQuery.contains(join));
    }

    // The whole way of a lookup added to the meter: the column as its step
    // adds it (the table's procedures made again, as every update does), one
    // line of the column list, and nothing else. The card writes and shows
    // the chosen row, the list shows its name, and a writer that does not
    // know the column (the readings' T_SHETCHIK_I) leaves its default.
    void aLookupAddedByItsLineIsWrittenAndListed()
    {
        msg::Script script;
        const int s = addService(QStringLiteral("Вода"), 5);
        fb::Database &db = app().IBDatabase1;
        fb::executeDdl(db, QStringLiteral("ALTER TABLE T_SHETCHIK ADD SHETCHIK_VIDNACH_ID INTEGER DEFAULT -1"));
        // Dropped after the column is added, so that the procedures made again just below are made
        // from the table as it now stands.
        fb::executeDdl(db, QStringLiteral("DROP PROCEDURE T_SHETCHIK_I"));
        fb::executeDdl(db, QStringLiteral("DROP PROCEDURE T_SHETCHIK_U"));
        schema::generateTableObjects(db);
        refbooks::BookDescription d = refbooks::completed(refbooks::declaredBook(
            QStringLiteral("T_SHETCHIK"),
            meterColumnsWith({QStringLiteral("SHETCHIK_VIDNACH_ID INTEGER DEFAULT -1 -- card lookup 50 \"Вид расчета\"; "
                                             "list \"Вид расчета\"")}),
            QStringLiteral("Счетчики")));
        // The row is picked by its VIDNACH_ID, but the meter stores its VIDNACH_NPP; the two are
        // not taken to be equal. A key above 0 also cannot be mistaken for the default -1.
        const int kind = int(scalar("select VIDNACH_NPP from S_VIDNACH where VIDNACH_ID = 2"));
        QVERIFY(kind > 0);

        // Built directly from the extended book and shown without a modal loop, so no handler is
        // needed. The context is house 1 with no account, and EditNpp of -1 makes the save add a
        // row.
        MeterEditor ed(d);
        ed.setContext(1, -1);
        ed.EditNpp = -1;
        ed.show();
        auto *key = child<QSpinBox>(&ed, "SHETCHIK_VIDNACH_ID");
        QVERIFY(key);
        child<QSpinBox>(&ed, "SHETCHIK_USLUG_ID")->setValue(s);
        key->setValue(kind);
        typeInto(ed.nameEdit, QStringLiteral("№7"));
        QVERIFY(ed.save());
        ed.hide();
        QCOMPARE(scalar("select SHETCHIK_VIDNACH_ID from T_SHETCHIK where SHETCHIK_NOMER = '№7'"), kind);

        // A second window from the same book, so the name it shows comes through the join of its
        // query and not from anything the editor holds.
        MeterList list(d);
        list.setHouseContext(1);
        list.show();
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(list.value(0, QStringLiteral("VIDNACH_NAME")).toString(), QStringLiteral("по квартирным приборам учета"));
        list.hide();

        // An older writer names only the columns it knows.
        fb::StoredProc sp(&db);
        sp.setProcName(QStringLiteral("T_SHETCHIK_I"));
        sp.setParam(QStringLiteral("SHETCHIK_ADRES_ID"), 1);
        sp.setParam(QStringLiteral("SHETCHIK_NOMLS_ID"), 10);
        sp.setParam(QStringLiteral("SHETCHIK_USLUG_ID"), s);
        sp.setParam(QStringLiteral("SHETCHIK_TIPSHETCHIK_ID"), 2);
        sp.execCommit();
        // A parameter that was not set has to leave the column's default in place, not write a
        // null over it.
        QCOMPARE(scalar("select SHETCHIK_VIDNACH_ID from T_SHETCHIK where SHETCHIK_NOMLS_ID = 10"), -1);
    }

    // The account starts with two rows of the one service, kinds 3 and 4. The switch must fold
    // them into a single row of kind 2, not update both or add a third.
    void kindProcedureKeepsOneRow()
    {
        const int s = addService(QStringLiteral("Вода"), 5);
        addKind(10, s, 3);
        addKind(10, s, 4);
        switchToAccountMeters(app().IBDatabase1, 10, s);
        QCOMPARE(rowsOf(10, s), 1);
        QCOMPARE(kindOf(10, s), 2);
    }
};

// Supplies main() with the application object the widgets need. The moc include has to follow the
// class, because a Q_OBJECT class defined in a .cpp file gets its meta-object code from there.
QTEST_MAIN(TestMeters)
#include "tst_meters.moc"
