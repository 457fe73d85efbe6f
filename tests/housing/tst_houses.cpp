// Houses: the label a house gives to lookups, the card's save of a new
// house, the refused inputs, the reference check before a delete, the
// deletion of a house's accounts over both databases and the card's page of
// the house's meters.
#include "declaredcard.h"
#include "housefixture.h"

#include "housing/houses.h"
#include "housing/meters.h"
#include "platform/accountfields.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "refbooks/declaredbook.h"
#include "refbooks/usagecheck.h"
#include "shell/richtextwindow.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include "shell/numberedit.h"

#include <QtTest>

using namespace housingtest;
using housing::HouseEditor;
using housing::HouseList;

namespace {
// The archive refusal in the program's own words. The lookup test compares it with everything that
// was shown, the card's save test looks for it among the shown texts, so a changed wording must be
// changed here too.
const QString kArchive = QStringLiteral("В архивной базе нельзя делать изменения");


// Gives each input kind a fixed word, so that the expected rows below can be read and compared as
// plain text. A kind without a case falls out of the switch and gives an empty string, which shows
// up as a gap in the third part of its row.
QString kindName(refbooks::FieldKind k)
{
    switch (k) {
    case refbooks::FieldKind::Text: return QStringLiteral("text");
    case refbooks::FieldKind::Password: return QStringLiteral("password");
    case refbooks::FieldKind::Integer: return QStringLiteral("integer");
    case refbooks::FieldKind::Decimal: return QStringLiteral("decimal");
    case refbooks::FieldKind::Date: return QStringLiteral("date");
    case refbooks::FieldKind::YesNo: return QStringLiteral("yesno");
    case refbooks::FieldKind::Choice: return QStringLiteral("choice");
    case refbooks::FieldKind::Lookup: return QStringLiteral("lookup");
    }
    return {};
}

// Each input as "column|label|kind|range|name in messages|rule|related|book".
QStringList inputsOf(const refbooks::BookDescription &d)
{
    QStringList out;
    for (const refbooks::EditField &f : d.fields) {
        // The pair INT_MIN + 1 and INT_MAX counts as no range and leaves that part of the row
        // empty. If either limit differs, both are printed: 0 and 1000 give "0..1000".
        const bool ranged = f.minimum != INT_MIN + 1 || f.maximum != INT_MAX;
        // Empty parts are kept by the join, so a part is always found at the same position. The
        // ninth part is "required" or nothing, which is why an ordinary row ends in a bar: the
        // house number gives "ADRES_DOM_CIFRA|Номер дома|integer|0..1000||0|||", with no name for
        // messages, rule 0, nothing related, no book and not required.
        out << QStringList{f.column, f.label, kindName(f.kind),
                           ranged ? QStringLiteral("%1..%2").arg(f.minimum).arg(f.maximum) : QString(), f.caption,
                           QString::number(int(f.rule)), f.related, f.lookupTable, f.required ? QStringLiteral("required") : QString()}
                   .join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

// Every test starts from its own Databases object and fills in the rows it needs itself, so the
// counts it checks, such as 0 houses after a refused save, do not depend on the tests run before
// it. The windows are taken from the registry by name, as the program's own windows are, and
// driven through their keys, buttons and public fields.
class TestHouses : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;

    // Both helpers find their window by its registered name, so they can be used once init has
    // registered the house windows.
    HouseList *list() { return windows::instanceAs<HouseList>(QStringLiteral("A_T_ADRES")); }
    HouseEditor *card() { return windows::instanceAs<HouseEditor>(QStringLiteral("A_T_ADRES_E")); }

private slots:
    // Qt Test runs this before each test function and again before each data row. The text
    // window's lines are emptied here because several tests read them as the log of what they did
    // themselves, and lines from an earlier test would mix with those.
    void init()
    {
        // make_unique builds the new object before the assignment drops an old one. As cleanup has
        // already reset the pointer, two sets of databases never exist side by side.
        m_db = std::make_unique<Databases>();
        housing::registerHouseWindows();
        formRichText()->clearLines();
    }
    // Runs after each test and data row, also when a check has failed and left the test early, so
    // the databases are dropped in either case.
    void cleanup() { m_db.reset(); }

    void houseLabel_data()
    {
        QTest::addColumn<QString>("street");
        QTest::addColumn<int>("dom");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("kvartal");
        QTest::addColumn<int>("korpus");
        QTest::addColumn<int>("stroen");
        QTest::addColumn<QString>("label");
        // Each part of the label brings its own leading space, so a label that is not empty starts
        // with one. Here the street gives " Садовая", the number with its letter " д.14В" and the
        // structure " стр.2", while the zero quarter and building leave no trace.
        QTest::newRow("street, letter, structure") << "Садовая" << 14 << "В" << 0 << 0 << 2 << " Садовая д.14В стр.2";
        QTest::newRow("no street") << "" << 9 << "" << 0 << 0 << 0 << " д.9";
        // A zero number takes its "д." away but not the letter, which then follows the street
        // after a space: " Липовая А".
        QTest::newRow("letter without number") << "Липовая" << 0 << "А" << 0 << 0 << 0 << " Липовая А";
        // The quarter stands before the building, and both come after the house number.
        QTest::newRow("quarter and building") << "Мира" << 3 << "" << 5 << 1 << 0 << " Мира д.3 кварт.5 кор.1";
        // With nothing filled in the label is an empty string, not a single space.
        QTest::newRow("nothing") << "" << 0 << "" << 0 << 0 << 0 << "";
    }
    void houseLabel()
    {
        QFETCH(QString, street);
        QFETCH(int, dom);
        QFETCH(QString, letter);
        QFETCH(int, kvartal);
        QFETCH(int, korpus);
        QFETCH(int, stroen);
        QFETCH(QString, label);
        housing::HouseParts h;
        h.street = street;
        h.dom = dom;
        h.domLetter = letter;
        h.kvartal = kvartal;
        h.korpus = korpus;
        h.stroen = stroen;
        QCOMPARE(housing::houseLabel(h), label);
    }

    // The server takes the inputs by position: the insert procedures of
    // houses and of the organisation take them in the order the windows mean.
    void insertProceduresTakeTheColumnsInOrder_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QStringList>("inputs");
        // This order is not the card's order: the quarter comes near the end here but straight
        // after the house number on the card. Values passed in card order would therefore land in
        // the wrong columns, often without an error since many of them are integers alike.
        QTest::newRow("houses") << "T_ADRES_I"
                                << QStringList{"ADRES_STREET_ID", "ADRES_DOM_CIFRA", "ADRES_DOM_BUKVA", "ADRES_KORPUS_CIFRA",
                                               "ADRES_KORPUS_BUKVA", "ADRES_STROEN_CIFRA", "ADRES_STROEN_BUKVA", "ADRES_ETAG",
                                               "ADRES_PODESD", "ADRES_MUSPROV", "ADRES_LIFT", "ADRES_GOD_PSTR", "ADRES_DU_PPA",
                                               "ADRES_OP_DOMA", "ADRES_GP_DOMA", "ADRES_RAION_ID", "ADRES_OKRUG_ID",
                                               "ADRES_GCJS_ID", "ADRES_SERIA", "ADRES_STANDART", "ADRES_SHETCHIK_PLOSHAD",
                                               "ADRES_INDEX", "ADRES_MATERIAL_ID", "ADRES_KVARTAL_CIFRA", "ADRES_KVARTAL_BUKVA",
                                               "ADRES_MATERIALKR_ID", "ADRES_GOSUD_ID", "ADRES_OBLAST_ID", "ADRES_RAIONGOS_ID",
                                               "ADRES_TIPCITY_ID", "ADRES_CITY_ID", "ADRES_PLITA_ID"};
        QTest::newRow("house rates") << "T_STAVKIDOM_I"
                                     << QStringList{"STAVKIDOM_ADRES_ID", "STAVKIDOM_USLUG_ID", "STAVKIDOM_NAME",
                                                    "STAVKIDOM_INTERVALNOMLS_ID", "STAVKIDOM_NOMLSN_ID", "STAVKIDOM_NOMLSK_ID",
                                                    "STAVKIDOM_NOMLS", "STAVKIDOM_STAVKA_TARIF", "STAVKIDOM_STAVKA_TIP",
                                                    "STAVKIDOM_TIPSTAVKA", "STAVKIDOM_LS_KWN", "STAVKIDOM_LS_KWK",
                                                    "STAVKIDOM_LS_KWO", "STAVKIDOM_VTORGIL"};
        // The third input carries the prefix CTPS while its neighbours have CTPT. The names are
        // compared letter by letter, so it has to stand here as the procedure spells it.
        QTest::newRow("substations") << "T_CTPT_I"
                                     << QStringList{"CTPT_CTPS_ID", "CTPT_ADRES_ID", "CTPS_INTERVALNOMLS_ID", "CTPT_NOMLSN_ID",
                                                    "CTPT_NOMLSK_ID", "CTPT_NOMLS_ID"};
    }
    void insertProceduresTakeTheColumnsInOrder()
    {
        QFETCH(QString, procedure);
        QFETCH(QStringList, inputs);
        fb::Query q(&app().IBDatabase1);
        // Reads the procedure's inputs from Firebird's system tables. Parameter type 0 selects
        // inputs and leaves out the returned values, the sort by number gives the positions, and
        // trim removes the blanks that pad the fixed-width system names, which would otherwise
        // break the comparison.
        q.setSql(QStringLiteral("select trim(rdb$parameter_name) from rdb$procedure_parameters "
                                "where rdb$procedure_name = ? and rdb$parameter_type = 0 order by rdb$parameter_number"));
        q.setParam(0, procedure);
        q.open();
        QStringList got;
        for (; !q.eof(); q.next())
            got << q.field(0).toString();
        // The transaction ends before the comparison, because QCOMPARE leaves the function on a
        // mismatch and nothing after it would run.
        q.transaction()->commit();
        QCOMPARE(got, inputs);
    }

    // Pins the number of inputs and the names at both ends. Parameter numbers start at 0, so the
    // last of 53 inputs has the number 52.
    void organisationInsertTakesFiftyThreeColumns()
    {
        QCOMPARE(scalar("select count(*) from rdb$procedure_parameters where rdb$procedure_name = 'T_ASSIST_I' "
                        "and rdb$parameter_type = 0"),
                 53);
        QCOMPARE(value("select trim(rdb$parameter_name) from rdb$procedure_parameters where rdb$procedure_name = 'T_ASSIST_I' "
                       "and rdb$parameter_type = 0 and rdb$parameter_number = 0").toString(),
                 QStringLiteral("ASSIST_STREET_ID"));
        QCOMPARE(value("select trim(rdb$parameter_name) from rdb$procedure_parameters where rdb$procedure_name = 'T_ASSIST_I' "
                       "and rdb$parameter_type = 0 and rdb$parameter_number = 52").toString(),
                 QStringLiteral("ASSIST_NAMEFULL_ROD"));
    }

    // A binding saved without any choice writes -1 for every key and the flag.
    void bindingSavedWithoutChoices()
    {
        // The first argument is the street's key and -1 stands for no street, so this is house
        // number 9 on no street.
        const int house = addHouse(-1, 9);
        auto *ed = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_T_POSTAVSHIKTUSL_E"));
        // A key of -1 asks the card for a new row. This and the parent key are set before
        // prepareShow, which gets the card ready from them.
        ed->EditNpp = -1;
        // The one key the row does receive: the house the binding belongs to, found again in
        // POSTAVSHIKTUSL_ADRES_ID after the save.
        ed->ParentKey = house;
        ed->CallerCaption = QStringLiteral("Поставщик по адресу");
        ed->prepareShow();
        ed->saveButton->click();
        QCOMPARE(scalar("select count(*) from T_POSTAVSHIKTUSL"), 1);
        QCOMPARE(scalar("select POSTAVSHIKTUSL_ADRES_ID from T_POSTAVSHIKTUSL"), house);
        // The column's name doubles as the failure message, since all six checks stand on one line
        // and could not be told apart otherwise.
        for (const char *c : {"POSTAVSHIKTUSL_POSTAVSHIKS_ID", "POSTAVSHIKTUSL_USLUG_ID", "POSTAVSHIKTUSL_INTERVALNOMLS_ID",
                              "POSTAVSHIKTUSL_NOMLSN_ID", "POSTAVSHIKTUSL_NOMLSK_ID", "POSTAVSHIKTUSL_NOMLS_ID"})
            QVERIFY2(scalar(QStringLiteral("select %1 from T_POSTAVSHIKTUSL").arg(QLatin1String(c))) == -1, c);
    }

    // The lookup hands the label of the chosen row to its caller.
    void lookupChoosesTheLabel()
    {
        const int street = addStreet(QStringLiteral("Садовая"));
        // The last argument is the structure, which comes back as "стр.2" in the label below. The
        // second house makes sure that the list has to find its row and not merely stand on the
        // only one.
        const int house = addHouse(street, 14, QStringLiteral("В"), 2);
        addHouse(-1, 9);
        HouseList *l = list();
        // Cleared first, so that a true value afterwards can only come from the Return key. The
        // mode and the key to stand on are set before show, as the list positions itself while it
        // opens.
        l->Chosen = false;
        l->LookupMode = true;
        l->LocateNpp = house;
        l->show();
        QCOMPARE(l->currentKey(), house);
        QTest::keyClick(l->grid, Qt::Key_Return);
        QVERIFY(l->Chosen);
        QCOMPARE(l->ChosenNpp, house);
        QCOMPARE(l->ChosenName, QStringLiteral(" Садовая д.14В стр.2"));
    }

    // Choosing a row in archive mode leaves Chosen false and shows the archive message once, with
    // no other message beside it. chooseRow is called directly here, in place of the key press.
    void lookupRefusedInArchive()
    {
        addHouse(-1, 9);
        msg::Script script;
        app().ArchiveMode = true;
        HouseList *l = list();
        l->Chosen = false;
        l->LookupMode = true;
        l->show();
        l->chooseRow();
        QVERIFY(!l->Chosen);
        QCOMPARE(script.texts(), QStringList{kArchive});
        l->hide();
    }

    // The card is what HOUSE_COLUMNS declares, and what it was when its
    // inputs were written out by hand: the same inputs in the same order,
    // with their captions, ranges, names in the messages, rules and books;
    // the list shows the same columns and joins the books it names.
    void theCardIsWhatItsColumnListDeclares()
    {
        const refbooks::BookDescription d = housing::housesBook();
        // The rule is printed as its enum number. The number of PastDate is taken from the enum
        // and follows a renumbering, while "0", the value of an input without a rule, is written
        // out.
        const QString past = QString::number(int(fieldrules::Kind::PastDate)), none = QStringLiteral("0");
        // The order is checked along with the contents. Four inputs share the label "буква", so
        // each of them carries a fuller name for messages, and two lookups share the book
        // S_MATERIAL, which is why their name inputs are checked apart further down.
        const QStringList expected{
            "ADRES_STREET_ID|Улица|lookup|||" + none + "||S_STREET|",
            "ADRES_DOM_CIFRA|Номер дома|integer|0..1000||" + none + "|||",
            "ADRES_DOM_BUKVA|буква|text||Номер дома, буква|" + none + "|||",
            "ADRES_KVARTAL_CIFRA|Квартал|integer|0..1000||" + none + "|||",
            "ADRES_KVARTAL_BUKVA|буква|text||Квартал, буква|" + none + "|||",
            "ADRES_KORPUS_CIFRA|Корпус|integer|0..1000||" + none + "|||",
            "ADRES_KORPUS_BUKVA|буква|text||Корпус, буква|" + none + "|||",
            "ADRES_STROEN_CIFRA|Строение|integer|0..1000||" + none + "|||",
            "ADRES_STROEN_BUKVA|буква|text||Строение, буква|" + none + "|||",
            "ADRES_ETAG|Кол-во этажей|integer|0..1000||" + none + "|||",
            "ADRES_PODESD|Кол-во подъездов|integer|0..1000||" + none + "|||",
            "ADRES_MUSPROV|Кол-во мусоропроводов|integer|0..1000||" + none + "|||",
            "ADRES_LIFT|Кол-во лифтов|integer|0..1000||" + none + "|||",
            "ADRES_GOD_PSTR|Дата постройки|date|||" + past + "|||",
            "ADRES_DU_PPA|ДУ/ППА|integer|0..1000||" + none + "|||",
            "ADRES_OP_DOMA|Общая площадь|decimal|0..1000000||" + none + "|||",
            "ADRES_GP_DOMA|Жилая площадь|decimal|0..1000000||" + none + "|||",
            "ADRES_SHETCHIK_PLOSHAD|Площадь для счетчиков|decimal|0..1000000||" + none + "|||",
            "ADRES_RAION_ID|Район в городе|lookup|||" + none + "||S_RAION|",
            "ADRES_OKRUG_ID|Округ|lookup|||" + none + "||S_OKRUG|",
            "ADRES_GCJS_ID|ГЦЖС|lookup|||" + none + "||S_GCJS|",
            "ADRES_SERIA|Серия|text|||" + none + "|||",
            "ADRES_STANDART|Соответствует стандартам благоустройства|yesno|||" + none + "|||",
            "ADRES_INDEX|Индекс|text|||" + none + "|||",
            "ADRES_MATERIAL_ID|Материал стен|lookup|||" + none + "||S_MATERIAL|",
            "ADRES_MATERIALKR_ID|Материал крыш|lookup|||" + none + "||S_MATERIAL|",
            "ADRES_GOSUD_ID|Государство|lookup|||" + none + "||S_GOSUD|",
            "ADRES_OBLAST_ID|Область|lookup|||" + none + "||S_OBLAST|",
            "ADRES_RAIONGOS_ID|Район|lookup|||" + none + "||S_RAIONGOS|",
            "ADRES_TIPCITY_ID|Тип населенного пункта|lookup|||" + none + "||S_TIPCITY|",
            "ADRES_CITY_ID|Населенный пункт|lookup|||" + none + "||S_CITY|",
            "ADRES_PLITA_ID|Тип плиты|lookup|||" + none + "||S_PLITA|"};
        QCOMPARE(inputsOf(d), expected);
        // The card has no separate code or name input, so these flags must stay off: a house is
        // told apart by its address parts and its key.
        QVERIFY(!d.hasCode);
        QVERIFY(!d.hasName);
        QVERIFY(!d.uniqueCode);
        QStringList grid;
        for (const refbooks::GridColumn &c : d.columns)
            grid << c.field + QLatin1Char(' ') + c.title;
        QCOMPARE(grid, (QStringList{"RAION_NAME Район", "STREET_NAME Улица", "ADRES_DOM_CIFRA Дом|цифра",
                                    "ADRES_DOM_BUKVA Дом|буква", "ADRES_KORPUS_CIFRA Корпус|цифра",
                                    "ADRES_KORPUS_BUKVA Корпус|буква", "ADRES_STROEN_CIFRA Строение|цифра",
                                    "ADRES_STROEN_BUKVA Строение|буква"}));
        // simplified() folds runs of blanks and line breaks into single spaces, so only the
        // wording of the query counts. The left joins matter: a house without a street or district
        // still has to appear, as does the one inserted below with nothing but a number.
        QCOMPARE(d.listQuery.simplified(),
                 QStringLiteral("select T_ADRES.*, STREET_NAME, RAION_NAME from T_ADRES "
                                "left join S_STREET on (ADRES_STREET_ID=STREET_NPP) "
                                "left join S_RAION on (ADRES_RAION_ID=RAION_NPP)"));
        // The card's rows: the second lookup of the materials' book keeps its own name input.
        const QStringList rows = testsupport::cardRows(card());
        // cardRows gives each row as "label=name of the input", and the whole list is printed on a
        // failure. Two lookups of one book would both be called MATERIAL_NAME, so the roof's takes
        // its name from its column and becomes MATERIALKR_NAME.
        QVERIFY2(rows.contains(QStringLiteral("Материал стен=MATERIAL_NAME")), qPrintable(rows.join(", ")));
        QVERIFY2(rows.contains(QStringLiteral("Материал крыш=MATERIALKR_NAME")), qPrintable(rows.join(", ")));
        QVERIFY2(rows.contains(QStringLiteral("Улица=STREET_NAME")), qPrintable(rows.join(", ")));
        // The list opens on its query and shows its rows.
        run("insert into T_ADRES (ADRES_DOM_CIFRA) values (7)");
        HouseList *l = list();
        l->show();
        QCOMPARE(l->rowCount(), 1);
        l->hide();
    }

    // One line added to the column list is an input of the card, of the kind
    // its column says, at its card order, with the rules its notes give; a
    // note the card cannot hold is refused naming the column.
    void aLineOfTheColumnListIsAnInputOfTheCard_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("input");  // empty: refused
        QTest::addColumn<QString>("after");  // the row above it on the card
        QTest::addColumn<QString>("widget"); // its class
        const QString past = QString::number(int(fieldrules::Kind::PastDate));
        // The number after the page name decides the place on the card: 135 puts the new input
        // straight below the lifts, and 145 in the next row puts the date below the building date.
        QTest::newRow("a number with its range")
            << "ADRES_KVARTIR INTEGER DEFAULT 0 -- card main 135 \"Кол-во квартир\"; range 0 5000"
            << "ADRES_KVARTIR|Кол-во квартир|integer|0..5000||0|||" << "Кол-во лифтов=ADRES_LIFT" << "IntegerEdit";
        QTest::newRow("a date with its rule")
            << "ADRES_GOD_KR DATE -- card main 145 \"Дата кап. ремонта\"; rule past"
            << "ADRES_GOD_KR|Дата кап. ремонта|date|||" + past + "|||" << "Дата постройки=ADRES_GOD_PSTR"
            << "BlankDateEdit";
        // With order 5 the input comes ahead of the street in the card's main group. The row above
        // it is left empty here, which skips that one comparison.
        QTest::newRow("a required text named in messages")
            << "ADRES_KADASTR VARCHAR(40) -- card main 5 \"номер\"; named \"Кадастровый номер\"; required"
            << "ADRES_KADASTR|номер|text||Кадастровый номер|0|||required" << "" << "QLineEdit";
        // This is a third lookup of the materials' book, so it needs a name input of its own
        // beside the two that are already there.
        QTest::newRow("a lookup of another lookup's book")
            << "ADRES_MATERIALFUND_ID INTEGER DEFAULT -1 -- card lookup 265 \"Материал фундамента\"; book A_S_MATERIAL"
            << "ADRES_MATERIALFUND_ID|Материал фундамента|lookup|||0||S_MATERIAL|" << "Материал крыш=MATERIALKR_NAME"
            << "LookupEdit";
        // From here on the input is empty, which sends the row to the exception check. Each line
        // breaks one condition: a range needs a number, a rule must be known, and it must belong
        // to an input the card builds itself, not to a column off the card or to the card's own
        // control.
        QTest::newRow("a range on a text") << "ADRES_X VARCHAR(5) -- card main 5 \"X\"; range 0 9" << "" << "" << "";
        QTest::newRow("a rule no field has") << "ADRES_X DATE -- card main 5 \"X\"; rule someday" << "" << "" << "";
        QTest::newRow("a rule off the card") << "ADRES_X DATE -- rule past" << "" << "" << "";
        QTest::newRow("a rule on the card's own control") << "ADRES_X DATE -- card own \"X\"; rule past" << "" << "" << "";
        // The list note is the point of this row: the card accepts a further lookup of the
        // materials' book, as shown above, but the list does not take it as a column.
        QTest::newRow("another book's lookup in the list")
            << "ADRES_MATERIALFUND_ID INTEGER -- card lookup 265 \"Ф\"; book A_S_MATERIAL; list \"Ф\"" << "" << "" << "";
    }
    void aLineOfTheColumnListIsAnInputOfTheCard()
    {
        QFETCH(QString, line);
        QFETCH(QString, input);
        QFETCH(QString, after);
        QFETCH(QString, widget);
        // Kept as a lambda so that the declaration is parsed inside the exception macro for the
        // refused lines, and again for the accepted ones. Only the one extra line separates it
        // from the real column list.
        auto declared = [&] {
            return refbooks::declaredBook(QStringLiteral("T_ADRES"), testsupport::declaredColumnsWith(QStringLiteral("HOUSE_COLUMNS"), QStringLiteral("ADRES"), {line}), QStringLiteral("Адрес"));
        };
        if (input.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(fb::Error, declared());
            return;
        }
        const refbooks::BookDescription before = housing::housesBook();
        refbooks::BookDescription d = declared();
        QStringList inputs = inputsOf(d);
        // The new input must be there exactly as expected. Once it is taken out, what remains has
        // to equal the untouched book, so the added line may not move or alter any other input.
        QVERIFY2(inputs.removeOne(input), qPrintable(inputsOf(d).join(QLatin1Char('\n'))));
        QCOMPARE(inputs, inputsOf(before));
        // On the card, at its place among the others, named by its column.
        auto owned = std::make_unique<HouseEditor>(refbooks::completed(d));
        HouseEditor *ed = owned.get();
        // The part before the first bar is the column, which is also the name the input is looked
        // up by.
        const QString column = input.section(QLatin1Char('|'), 0, 0);
        // A lookup shows its book's name; its key stays hidden under the column's name.
        QString shownName = column;
        // For a lookup the visible input has another name than the column, so it is asked from the
        // same function the card uses. For the other kinds the loop changes nothing and both names
        // are the same.
        for (const refbooks::EditField &f : ed->description().fields)
            if (f.column == column && f.kind == refbooks::FieldKind::Lookup)
                shownName = refbooks::BookEditor::lookupNameOf(ed->description(), f);
        QVERIFY(ed->input(column));
        QWidget *shown = ed->input(shownName);
        QVERIFY(shown);
        // The class is compared by name through the meta-object, so a subclass of the expected
        // widget passes as well.
        QVERIFY2(shown->inherits(widget.toLatin1().constData()), shown->metaObject()->className());
        const QStringList rows = testsupport::cardRows(ed);
        const QString label = input.section(QLatin1Char('|'), 1, 1);
        const int at = rows.indexOf(label + QLatin1Char('=') + shown->objectName());
        // The index has to be above zero and not just found: indexOf gives -1 for a missing row,
        // and the check below reads the row at - 1.
        QVERIFY2(at > 0, qPrintable(rows.join(", ")));
        if (!after.isEmpty())
            QCOMPARE(rows.at(at - 1), after);
    }

    void newHouseSavedWithoutChoices()
    {
        msg::Script script;
        HouseList *l = list();
        l->show();
        int key = -1;
        // The handler is set before the key press because the card opens modally: keyClick comes
        // back only when the card has closed, so all work on the card is done in here.
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<HouseEditor *>(w);
            QVERIFY(ed);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Адрес (новый)"));
            auto *number = ed->findChild<IntegerEdit *>(QStringLiteral("ADRES_DOM_CIFRA"));
            number->setFocus();
            // Selects the number already in the field so that the typed 5 replaces it and is not
            // added to it.
            number->selectAll();
            QTest::keyClicks(number, QStringLiteral("5"));
            // Saving leaves the card open and turns it from a new house into a written one: the
            // title changes, the key appears in keyEdit and the list behind moves to the new row.
            ed->saveButton->click();
            QCOMPARE(ed->windowTitle(), QStringLiteral("Адрес (изменить)"));
            key = ed->keyEdit->value();
            QVERIFY(key > 0);
            QCOMPARE(l->currentKey(), key);
            // Reloaded, the blank date stays blank.
            ed->EditNpp = key;
            ed->EditMode = true;
            ed->prepareShow();
            QVERIFY(ed->findChild<BlankDateEdit *>(QStringLiteral("ADRES_GOD_PSTR"))->isBlank());
            QCOMPARE(ed->findChild<IntegerEdit *>(QStringLiteral("ADRES_DOM_CIFRA"))->value(), 5);
            // Lets the card close without a question, which would wait for an answer in the middle
            // of the test.
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        QTest::keyClick(l->grid, Qt::Key_Insert);
        // A failed check inside the handler leaves just the handler, not this function. The key
        // starts at -1, so this line also catches a card that never opened or stopped before its
        // save.
        QVERIFY(key > 0);
        // The flag ADRES_STANDART is in the list as well: left untouched, it is stored as -1 like
        // an unchosen key, not as 0.
        for (const char *c : {"ADRES_STREET_ID", "ADRES_RAION_ID", "ADRES_OKRUG_ID", "ADRES_GCJS_ID", "ADRES_MATERIAL_ID",
                              "ADRES_MATERIALKR_ID", "ADRES_GOSUD_ID", "ADRES_OBLAST_ID", "ADRES_RAIONGOS_ID",
                              "ADRES_TIPCITY_ID", "ADRES_CITY_ID", "ADRES_PLITA_ID", "ADRES_STANDART"})
            QVERIFY2(scalar(QStringLiteral("select %1 from T_ADRES where ADRES_NPP = ?").arg(QLatin1String(c)), {key}) == -1, c);
        QCOMPARE(scalar("select ADRES_DOM_CIFRA from T_ADRES where ADRES_NPP = ?", {key}), 5);
        l->hide();
    }

    // Numbers beyond 0..1000, areas beyond 1 000 000 and impossible dates
    // are refused and nothing is written.
    void badInputRefused_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // the field named by its caption
        // One above the limit, which shows that 1000 itself is the last value inside the range.
        QTest::newRow("floors") << "ADRES_ETAG" << "1001" << "В поле \"Кол-во этажей\" значение должно быть от 0 до 1000";
        QTest::newRow("house number") << "ADRES_DOM_CIFRA" << "1500"
                                      << "В поле \"Номер дома\" значение должно быть от 0 до 1000";
        // Half a unit above the limit, so the check has to look at the fraction and not at the
        // whole part, which alone would pass.
        QTest::newRow("area") << "ADRES_OP_DOMA" << "1000000.5"
                              << "В поле \"Общая площадь\" значение должно быть от 0 до 1000000";
        // Only digits are typed and the field's mask supplies the dots, so 31022001 stands there
        // as 31.02.2001. The message quotes it in that form.
        QTest::newRow("date") << "ADRES_GOD_PSTR" << "31022001"
                              << "Вы неверно указали дату в поле \"Дата постройки\": \"31.02.2001\"";
    }
    void badInputRefused()
    {
        QFETCH(QString, input);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        msg::Script script;
        HouseEditor *ed = card();
        ed->EditNpp = -1;
        ed->CallerCaption = QStringLiteral("Адрес");
        ed->prepareShow();
        QWidget *w = ed->findChild<QWidget *>(input);
        QVERIFY(w);
        // Each kind of input is filled in its own way. The date field needs the cursor at its
        // first place, since the digits fill the mask from where the cursor stands. The check of
        // maskText makes sure that the impossible date really got into the field, so the refusal
        // is about the date and not about a half-filled one.
        if (auto *s = qobject_cast<IntegerEdit *>(w))
            s->setText(typed);
        else if (auto *d = qobject_cast<BlankDateEdit *>(w)) {
            d->setFocus();
            d->setCursorPosition(0);
            QTest::keyClicks(d, typed);
            QCOMPARE(d->maskText(), QStringLiteral("31.02.2001"));
        }
        else
            typeInto(w, typed);
        ed->saveButton->click();
        QCOMPARE(scalar("select count(*) from T_ADRES"), 0);
        // The whole list is compared, so a second message after the first refusal would fail as
        // well.
        QCOMPARE(script.texts(), QStringList{refusal});
    }

    // A text longer than its column is typed whole and refused in words on
    // saving, nothing written; never cut as it is typed.
    void textLimitsAreRefusedInWords()
    {
        msg::Script script;
        HouseEditor *ed = card();
        ed->EditNpp = -1;
        ed->CallerCaption = QStringLiteral("Адрес");
        ed->prepareShow();
        // Each of the four "буква" is named by what it is the letter of.
        for (const auto &[column, caption] : {std::pair{"ADRES_DOM_BUKVA", "Номер дома, буква"},
                                              std::pair{"ADRES_KVARTAL_BUKVA", "Квартал, буква"},
                                              std::pair{"ADRES_KORPUS_BUKVA", "Корпус, буква"},
                                              std::pair{"ADRES_STROEN_BUKVA", "Строение, буква"}}) {
            // The messages are dropped on each pass, so that the comparison below sees the refusal
            // of this field alone.
            script.clear();
            auto *letter = ed->findChild<QLineEdit *>(QString::fromLatin1(column));
            typeInto(letter, QStringLiteral("АБВГДЕЖЗИКЛМ"));
            // Twelve letters for a column of ten: all twelve must stand in the field after the
            // typing, and again after the refused save, so the user can shorten the text instead
            // of typing it anew.
            QCOMPARE(letter->text().size(), 12);
            ed->saveButton->click();
            QCOMPARE(script.texts(), QStringList{QStringLiteral("Поле \"%1\" не может быть длиннее 10 символов")
                                                     .arg(QString::fromUtf8(caption))});
            QCOMPARE(letter->text().size(), 12);
            QCOMPARE(scalar("select count(*) from T_ADRES"), 0);
            // Emptied before the next pass; otherwise this field would still be too long and its
            // refusal would come up again.
            letter->clear();
        }
    }

    // The card can still be prepared in archive mode, and it is the save that is refused. The
    // message is looked for among the shown texts, so others beside it do not matter here.
    void saveRefusedInArchive()
    {
        msg::Script script;
        app().ArchiveMode = true;
        HouseEditor *ed = card();
        ed->EditNpp = -1;
        ed->CallerCaption = QStringLiteral("Адрес");
        ed->prepareShow();
        ed->saveButton->click();
        QCOMPARE(scalar("select count(*) from T_ADRES"), 0);
        QVERIFY(script.texts().contains(kArchive));
    }

    void deletingAHouseWithAnAccountKeepsIt()
    {
        msg::Script script;
        const int house = addHouse(-1, 9);
        addAccount(house, QStringLiteral("1001"));
        HouseList *l = list();
        l->show();
        // The answer to the question and the handler for the window that follows are both set
        // before the Delete key, because the key press does not return until both have been dealt
        // with.
        script.answer(msg::Button::Yes);
        onNextModal([](QWidget *w) { w->close(); });
        QTest::keyClick(l->grid, Qt::Key_Delete);
        QCOMPARE(scalar("select count(*) from T_ADRES where ADRES_NPP = ?", {house}), 1);
        QVERIFY(formRichText()->lines().isEmpty()); // cleared after it was shown
        l->hide();
        // The check itself names the house.
        QVERIFY(!usage::CheckReferenceUsage(QStringLiteral("T_ADRES"), house));
        QVERIFY(formRichText()->lines().join('\n').contains(QStringLiteral("Удаляемый элемент справочника ")));
    }

    // Two of three accounts go from both databases; the third, still
    // referred to, is named with its reason.
    void houseAccountsDeleted()
    {
        const int house = addHouse(-1, 9);
        const int a = addAccount(house, QStringLiteral("101"));
        const int b = addAccount(house, QStringLiteral("102"));
        const int c = addAccount(house, QStringLiteral("103"));
        // This row is what holds account 102 back. The sum of 10 is chosen apart from the number
        // of rows, so the 1 in the reason below cannot be mistaken for the sum.
        run("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_SUMMA) values (?, 10)", {b});
        // Each account also gets a row in the second database, so the test can see whether the two
        // stay in step.
        for (int acc : {a, b, c})
            run("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR) values (?, 2, 2010)",
                {acc}, &app().IBDatabaseNach);
        const housing::HouseAccountsDeletion r =
            housing::deleteHouseAccounts(app().IBDatabase1, app().IBDatabaseNach, house);
        // Accounts are reported by their numbers and not by their keys, in the order 101, 103. The
        // refused one comes as number, colon and reason.
        QCOMPARE(r.deleted, (QStringList{"101", "103"}));
        QCOMPARE(r.refused.size(), 1);
        QVERIFY(r.refused.first().startsWith(QLatin1String("102: ")));
        QVERIFY(r.refused.first().contains(QStringLiteral("Входящее сальдо: 1")));
        // One account is left in the first database and one row in the second, and that row
        // belongs to 102: what was refused keeps its data on both sides.
        QCOMPARE(scalar("select count(*) from T_LS where LS_ADRES_ID = ?", {house}), 1);
        QCOMPARE(scalar("select count(*) from T_KOPLATE", {}, &app().IBDatabaseNach), 1);
        QCOMPARE(scalar("select KOPLATE_NOMLS_ID from T_KOPLATE", {}, &app().IBDatabaseNach), b);
    }

    void houseAccountsDeletionFailureChangesNothing()
    {
        const int house = addHouse(-1, 9);
        for (const char *n : {"101", "102", "103"})
            run("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR) values (?, 2, 2010)",
                {addAccount(house, QString::fromLatin1(n))}, &app().IBDatabaseNach);
        // The last argument is a function called in the course of the deletion. An error thrown
        // from it has to reach the caller, and all three accounts and their three rows must still
        // be there, so neither database may have made its part final by then.
        QVERIFY_THROWS_EXCEPTION(fb::Error, housing::deleteHouseAccounts(app().IBDatabase1, app().IBDatabaseNach, house, [] {
            throw fb::Error(QStringLiteral("injected"));
        }));
        QCOMPARE(scalar("select count(*) from T_LS where LS_ADRES_ID = ?", {house}), 3);
        QCOMPARE(scalar("select count(*) from T_KOPLATE", {}, &app().IBDatabaseNach), 3);
    }

    // The hidden item: shown by the chord, then administrator mode only,
    // the question gives the number of accounts, the log the outcome.
    void deleteAccountsItemGuardedAndLogged()
    {
        msg::Script script;
        const int house = addHouse(-1, 9);
        addAccount(house, QStringLiteral("201"));
        addAccount(house, QStringLiteral("202"));
        HouseList *l = list();
        l->show();
        QVERIFY(!l->deleteAccountsAction->isVisible());
        // The chord is sent to the grid, which has the focus when the list is in use. It makes the
        // item visible but grants nothing: the trigger that follows is still refused and both
        // accounts stay.
        QTest::keyClick(l->grid, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        QVERIFY(l->deleteAccountsAction->isVisible());
        l->deleteAccountsAction->trigger();
        QCOMPARE(scalar("select count(*) from T_LS"), 2);
        QCOMPARE(script.shown().size(), 1); // refused outside administrator mode
        app().AdminSetupMode = true;
        // Drops the earlier refusal, so that the first shown text below is the question itself.
        script.clear();
        script.answer(msg::Button::Yes);
        QStringList logged;
        onNextModal([&](QWidget *w) {
            // The lines are copied while the window is still open, because they are emptied once
            // it has been shown.
            logged = formRichText()->lines();
            w->close();
        });
        l->deleteAccountsAction->trigger();
        QCOMPARE(script.shown().first().text, QStringLiteral("Удалить л.с. по данному адресу?\nЛицевых счетов по адресу: 2"));
        QCOMPARE(scalar("select count(*) from T_LS"), 0);
        QVERIFY(logged.join('\n').contains(QStringLiteral("201, 202")));
        l->hide();
    }

    // The tabs of a written house dock their lists for the house.
    void cardDocksBindingLists()
    {
        const int house = addHouse(-1, 9);
        const int other = addHouse(-1, 10);
        // One row for each of the two houses: a list that was not narrowed to the card's house
        // would show 2 rows and not 1.
        run("insert into T_CTPT (CTPT_ADRES_ID, CTPT_CTPS_ID) values (?, -1)", {house});
        run("insert into T_CTPT (CTPT_ADRES_ID, CTPT_CTPS_ID) values (?, -1)", {other});
        HouseEditor *ed = card();
        // The key and the edit mode are set before show, so the card opens as that of a written
        // house, with lists that have a house to belong to.
        ed->EditNpp = house;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Адрес");
        ed->show();
        ed->pages->setCurrentIndex(2); // "ЦТП"
        auto *ctp = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_CTPT"));
        // The list is the one registered under this name. Choosing the tab must have docked it
        // into the card, not opened it as a window of its own.
        QVERIFY(ctp && ctp->isDocked());
        QCOMPARE(ctp->rowCount(), 1);
        QCOMPARE(ctp->value(0, "CTPT_ADRES_ID").toInt(), house);
        // "Услуги" stays hidden.
        QVERIFY(!ed->pages->isTabVisible(6));
        ed->CloseWithoutAsking = true;
        ed->close();
    }

    // The page "Общедомовые счетчики" lists the house's own meters (not
    // another house's, not an account's), and a meter added there belongs
    // to the house: no account, the type of a house meter. So even after an
    // account's card has used the list.
    void theMetersPageIsTheHouses()
    {
        // init registers the house windows alone, so the meter list and its card are added here
        // before they are asked for.
        housing::registerMeterWindows();
        const int house = addHouse(-1, 9);
        const int other = addHouse(-1, 10);
        const int account = addAccount(house, QStringLiteral("15"));
        const int water = addService(QStringLiteral("ХВС"));
        const QString meter = QStringLiteral("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, "
                                             "SHETCHIK_USLUG_ID, SHETCHIK_TIPSHETCHIK_ID) values (?, ?, ?, ?)");
        // In these rows -1 as the account with type 1 is a meter of the house, and a real account
        // with type 2 is a meter of that account. The other house's meter and the account's meter
        // are the two that the page has to leave out.
        run(meter, {house, -1, water, 1});
        run(meter, {other, -1, water, 1});
        run(meter, {house, account, water, 2});
        // The account's card used the list last: its key controls name the account.
        auto *list = windows::instanceAs<housing::MeterList>(QStringLiteral("A_T_SHETCHIKDOM"));
        QVERIFY(list);
        // Puts the shared list into the state an account's card leaves behind, with both key
        // controls set. It gives 2 rows like this, and the house's card has to bring it down to 1.
        list->houseKeyBox->setValue(house);
        list->accountKeyBox->setValue(account);
        // A widget deletes its children, and this panel is a local. The list must have moved to
        // the card's page before the panel goes, which the isAncestorOf check below confirms.
        QWidget accountPanel;
        list->dock(&accountPanel, -1);
        QCOMPARE(list->rowCount(), 2);

        HouseEditor *ed = card();
        ed->EditNpp = house;
        ed->EditMode = true;
        ed->CallerCaption = QStringLiteral("Адрес");
        ed->show();
        // The page is found by its title, so the test does not depend on the order of the tabs.
        // Without a match the index stays -1 and the check for a page above 0 fails.
        int page = -1;
        for (int i = 0; i < ed->pages->count(); ++i)
            if (ed->pages->tabText(i) == QStringLiteral("Общедомовые счетчики"))
                page = i;
        QVERIFY(page > 0);
        ed->pages->setCurrentIndex(page);
        QVERIFY(ed->pages->widget(page)->isAncestorOf(list));
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->value(0, "SHETCHIK_ADRES_ID").toInt(), house);
        QCOMPARE(list->value(0, "SHETCHIK_NOMLS_ID").toInt(), -1);

        msg::Script script;
        bool written = false;
        onNextModal([&](QWidget *w) {
            auto *meterCard = qobject_cast<housing::MeterEditor *>(w);
            QVERIFY(meterCard);
            // The service is set through the input that holds its key, without opening the lookup.
            // House, account and type are left alone on purpose, since those are what the card has
            // to fill in.
            meterCard->findChild<QSpinBox *>(QStringLiteral("SHETCHIK_USLUG_ID"))->setValue(water);
            typeInto(meterCard->nameEdit, QStringLiteral("ОДПУ 2"));
            // The result is carried out of the handler, so a card that refuses to save, or a
            // handler that stops early, is noticed after newRow returns.
            written = meterCard->save();
            meterCard->CloseWithoutAsking = true;
            meterCard->close();
        });
        list->newRow();
        QVERIFY(written);
        QCOMPARE(script.texts(), QStringList{});
        // Joins the three columns into one text so that a single comparison covers them: the
        // house's key, -1 for no account and 1 for the type of a house meter.
        QCOMPARE(value("select SHETCHIK_ADRES_ID || '|' || SHETCHIK_NOMLS_ID || '|' || SHETCHIK_TIPSHETCHIK_ID "
                       "from T_SHETCHIK where SHETCHIK_NOMER = ?",
                       {QStringLiteral("ОДПУ 2")})
                     .toString(),
                 QStringLiteral("%1|-1|1").arg(house));
        // Waits for the list to show the added row. The loop below then checks that both rows
        // belong to this house, so the count was not reached by letting in a meter from elsewhere.
        QTRY_COMPARE(list->rowCount(), 2);
        for (int r = 0; r < list->rowCount(); ++r)
            QCOMPARE(list->value(r, "SHETCHIK_ADRES_ID").toInt(), house);
        ed->CloseWithoutAsking = true;
        ed->close();
    }
};

// Supplies main with an application object, which the windows need. The class with Q_OBJECT is
// declared in a .cpp file, so the generated moc code is included here, after the class it refers
// to.
QTEST_MAIN(TestHouses)
#include "tst_houses.moc"
