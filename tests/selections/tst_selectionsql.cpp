// The field catalogue and the condition builders: the texts, the bound
// values, the refusals, and that every field of the catalogue makes SQL the
// databases take.
#include "selectionfixture.h"

#include "platform/accountfields.h"
#include "platform/schema.h"
#include "selections/reportaccounts.h"
#include "selections/selectionsql.h"

#include <QApplication>
#include <QFile>

using namespace selections;
using namespace fixture;

namespace {

// The row comes back without a value, and the caller sets the one member its kind number goes
// with: 1 integer, 2 string, 3 reference, 4 fraction, 5 yesNo, 6 date. textsAsPeopleReadThem
// builds a row of each.
StoredCondition row(const QString &field, const QString &op, int kind)
{
    StoredCondition c;
    c.field = field;
    c.sqlOperator = op;
    c.kind = kind;
    return c;
}

} // namespace

// Qt Test runs init before and cleanup after each test function, and again for each data row, so
// the tests can count rows and compare whole lists without clearing tables themselves. No test
// builds on rows another one left.
class TestSelectionSql : public QObject {
    Q_OBJECT
    Base base;

private slots:
    void init() { base.start(); }
    void cleanup() { base.stop(); }

    // The account's group is its key, then the declaration's "select"
    // fields in their order; each other group one side; the first group
    // every field, and every field in exactly one other group.
    void catalogueHasTheGroupsAndDerivedLists()
    {
        // The expected order is worked out from the declaration itself, so an account field added
        // with a "select" note needs no change here. The key is put in by hand because it does not
        // come from those notes.
        QStringList account{QStringLiteral("LS_NPP")};
        for (const accountfields::Field *f : accountfields::inOrder(accountfields::all(), accountfields::Catalogue::Select))
            account << f->name();
        QStringList group1;
        for (const CatalogueField *f : fieldsOfGroup(1))
            group1 << f->column;
        QCOMPARE(group1, account);
        QCOMPARE(fieldsOfGroup(0).size(), fieldCatalogue().size());
        QStringList sides;
        // The walk starts at 1 because group 0 mixes the sides. Columns are gathered group after
        // group and later compared, order included, with the whole catalogue: a field missing from
        // its group, placed in two groups or numbered out of group order makes the lists differ.
        for (int g = 1; g < fieldGroups().size(); ++g) {
            QVERIFY(!fieldsOfGroup(g).isEmpty());
            for (const CatalogueField *f : fieldsOfGroup(g)) {
                QCOMPARE(f->side, fieldsOfGroup(g).first()->side);
                sides << f->column;
            }
        }
        QStringList all;
        for (int n = 0; n < fieldCatalogue().size(); ++n) {
            QCOMPARE(fieldCatalogue().at(n).number, n + 1);
            // Addresses are compared, not contents: the groups hand out pointers into the
            // catalogue, which therefore has to be the same list on each call.
            QCOMPARE(fieldsOfGroup(0).at(n), &fieldCatalogue().at(n));
            all << fieldCatalogue().at(n).column;
        }
        QCOMPARE(sides, all);
        QCOMPARE(fieldGroups().first(), QStringLiteral("все характеристики"));
        QCOMPARE(fieldGroups().at(1), QStringLiteral("характеристики лицевого счета"));
        QCOMPARE(residentColumns(),
                 (QStringList{"GILEC_NAMEF", "GILEC_NAMEI", "GILEC_NAMEO", "GILEC_DATAROG", "GILEC_POL_ID",
                              "GILEC_TIPPROG_ID", "GILEC_DATAPRIB", "GILEC_PRUB_ID", "GILEC_DATAUB", "GILEC_RODSTVO_ID",
                              "GILEC_PRVLAD", "GILEC_NOMERPENSSTRAX", "GILEC_PRIZL_ID", "GILEC_DOLI_ID",
                              "GILEC_DOCUDLICHNOST_ID", "GILEC_DOCUDLICHNOST_SER", "GILEC_DOCUDLICHNOST_NOMER",
                              "GILEC_DOCUDLICHNOST_DATE", "GILEC_DOCUDLICHNOST_KEM", "GILEC_TSJB_DATE", "GILEC_MESTOROJ",
                              "GILEC_OTKUDA", "GILEC_GRAJDANSTVO_ID", "GILEC_VOEN_ID", "GILEC_KUDA", "GILEC_DATAPROPIS",
                              "GILEC_ARHIVE"}));
        QCOMPARE(amountsDueCaptions(),
                 (QStringList{"Группа услуг", "Услуга по ГЦЖС", "К оплате по услуге", "Месяц", "Год",
                              "Начислена льгота", "Поставщик"}));
        QCOMPARE(fieldsOfGroup(5).first()->caption, QStringLiteral("Фамилия жильца"));
        // What users see of the account's group: its first fields, a
        // reference with its picker, a yes/no, the server's flags last.
        QCOMPARE(fieldsOfGroup(1).at(1)->caption, QStringLiteral("Номер л/с"));
        QCOMPARE(fieldByColumn(QStringLiteral("LS_ADRES_ID"))->picker, QStringLiteral("A_T_ADRES"));
        QCOMPARE(fieldByColumn(QStringLiteral("LS_ZONA_ID"))->picker, QStringLiteral("A_S_ZONA"));
        QCOMPARE(fieldByColumn(QStringLiteral("LS_LIFT"))->kind, ValueKind::YesNo);
        QCOMPARE(fieldByColumn(QStringLiteral("LS_DOPPL"))->kind, ValueKind::Integer);
        QCOMPARE(fieldsOfGroup(1).last()->caption, QStringLiteral("Л.с. с правилами переноса услуг"));
        // Operators by kind.
        QCOMPARE(operatorsFor(ValueKind::Reference).size(), 2);
        QCOMPARE(operatorsFor(ValueKind::Text).last().sql, QStringLiteral("LIKE"));
        QCOMPARE(operatorsFor(ValueKind::YesNo).size(), 1);
        // LIKE belongs to text, so looking it up for a whole number finds nothing. The refusal
        // test stores that same pair for LS_KOMLS.
        QVERIFY(!operatorBySql(ValueKind::Integer, QStringLiteral("LIKE")));
    }

    // A field of the account is one line of its declaration: a "select" note
    // places it in the account's group at its order, its kind following
    // from the column unless the note names one.
    void aDeclaredFieldJoinsItsGroupAtItsPlace_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("caption");
        // The select note has no caption of its own here, so the card note's is taken, and the
        // lookup on LS_KATEGOR_ID yields the picker A_S_KATEGOR.
        QTest::newRow("book's key") << "LS_KATEGOR_ID INTEGER DEFAULT -1, -- card lookup 200 \"Категория\"; select 15"
                                    << int(ValueKind::Reference) << "A_S_KATEGOR" << "Категория";
        QTest::newRow("key of a list") << "LS_DOM_ID INTEGER DEFAULT -1, -- book A_T_ADRES; select 15 \"Дом\""
                                       << int(ValueKind::Reference) << "A_T_ADRES" << "Дом";
        QTest::newRow("yes/no box") << "LS_PODVAL INTEGER DEFAULT 0, -- card yesno 300 \"Подвал\"; select 15"
                                    << int(ValueKind::YesNo) << "" << "Подвал";
        // Two captions are given, and the select note's own one wins over the card's.
        QTest::newRow("text") << "LS_EMAIL VARCHAR(60), -- card more 100 \"Почта\"; select 15 \"Электронная почта\""
                              << int(ValueKind::Text) << "" << "Электронная почта";
        QTest::newRow("area") << "LS_PODV_PL NUMERIC(18,4) DEFAULT 0, -- select 15 \"Площадь подвала\""
                              << int(ValueKind::Fraction) << "" << "Площадь подвала";
        QTest::newRow("date") << "LS_DATE DATE, -- select 15 \"Дата\"" << int(ValueKind::Date) << "" << "Дата";
        QTest::newRow("number") << "LS_KOL INTEGER DEFAULT 0, -- select 15 \"Количество\"" << int(ValueKind::Integer)
                                << "" << "Количество";
        // The column is declared just like LS_KOL above; the word yesno in the note alone turns
        // the kind from Integer to YesNo.
        QTest::newRow("kind given") << "LS_FLAG_ID INTEGER DEFAULT 0, -- select 15 yesno \"Флаг\""
                                    << int(ValueKind::YesNo) << "" << "Флаг";
    }
    void aDeclaredFieldJoinsItsGroupAtItsPlace()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QFETCH(QString, picker);
        QFETCH(QString, caption);
        // The line under test stands between orders 10 and 20 with its 15. It ends without a line
        // break, which the next piece supplies, and it keeps its comma before the note since
        // another column follows.
        const QList<accountfields::Field> declaration = accountfields::read(schema::parseColumnList(
            QStringLiteral("LS_NOMLS VARCHAR(10), -- select 10 \"Номер л/с\"\n") + line +
            QStringLiteral("\nLS_OP NUMERIC(18,4) DEFAULT 0 -- select 20 \"Общая площадь л/с\"")));
        const QList<CatalogueField> catalogue = catalogueOf(declaration);
        QStringList order;
        for (const CatalogueField &f : catalogue)
            if (f.side == FieldSide::Account)
                order << f.column;
        const QString column = line.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(order, (QStringList{"LS_NPP", "LS_NOMLS", column, "LS_OP"}));
        // Index 2 comes after LS_NPP at 0 and LS_NOMLS at 1, hence number 3 below.
        const CatalogueField &f = catalogue.at(2);
        QCOMPARE(int(f.kind), kind);
        QCOMPARE(f.picker, picker);
        QCOMPARE(f.caption, caption);
        QCOMPARE(f.number, 3);
        // The other sides follow the account's fields.
        QCOMPARE(catalogue.at(4).side, FieldSide::Benefit);
    }

    // Every column lives in the table its side names, with a type its kind
    // can be compared with.
    void catalogueColumnsFitTheirTables()
    {
        // Firebird's system tables are asked for the storage type and the scale. A column the
        // table lacks gives type -1, which the caller reports with the column's name. The scale is
        // negative for decimals: NUMERIC(18,4) has -4, so it does not count as whole. The commit
        // ends the read after both values are copied out.
        auto typeOf = [](fb::Database &db, const QString &table, const QString &column) {
            fb::Query q(&db);
            q.setSql(QStringLiteral("select f.rdb$field_type, coalesce(f.rdb$field_scale, 0) from rdb$relation_fields rf "
                                    "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                                    "where rf.rdb$relation_name = ? and rf.rdb$field_name = ?"));
            q.setParam(0, table);
            q.setParam(1, column);
            q.open();
            const int t = q.isEmpty() ? -1 : int(q.field(0).toInt());
            const int scale = q.isEmpty() ? 0 : int(q.field(1).toInt());
            q.transaction()->commit();
            return qMakePair(t, scale);
        };
        for (const CatalogueField &f : fieldCatalogue()) {
            QString table;
            // The amounts due live in the charges database and the other sides in the main one, so
            // just that case changes the pointer.
            fb::Database *db = &mainDb();
            switch (f.side) {
            case FieldSide::Account: table = QStringLiteral("T_LS"); break;
            case FieldSide::Benefit: table = QStringLiteral("S_LG"); break;
            case FieldSide::Substation: table = QStringLiteral("S_CTPS"); break;
            case FieldSide::WaterInput: table = QStringLiteral("S_VVODS"); break;
            case FieldSide::Resident: table = QStringLiteral("T_GILEC"); break;
            case FieldSide::AmountsDue: table = QStringLiteral("T_KOPLATE"); db = &chargesDb(); break;
            }
            const auto [type, scale] = typeOf(*db, table, f.column);
            QVERIFY2(type >= 0, qPrintable(f.column + QStringLiteral(" is not in ") + table));
            // Firebird type codes: 14 and 37 are CHAR and VARCHAR; 7, 8 and 16 are SMALLINT,
            // INTEGER and BIGINT; 27 is DOUBLE PRECISION; 12 and 35 are DATE and TIMESTAMP.
            const bool text = type == 14 || type == 37;
            const bool whole = (type == 7 || type == 8 || type == 16) && scale == 0;
            const bool number = type == 7 || type == 8 || type == 16 || type == 27;
            bool fits = false;
            switch (f.kind) {
            case ValueKind::Text: fits = text; break;
            case ValueKind::Integer: fits = number; break;
            case ValueKind::Reference:
            case ValueKind::YesNo: fits = whole; break;
            case ValueKind::Fraction: fits = number; break;
            case ValueKind::Date: fits = type == 12 || type == 35; break;
            }
            QVERIFY2(fits, qPrintable(f.caption + QStringLiteral(": kind does not fit ") + f.column));
            if (f.kind == ValueKind::Reference)
                QVERIFY2(!f.picker.isEmpty(), qPrintable(f.caption));
        }
    }

    void textsAsPeopleReadThem()
    {
        StoredCondition rooms = row(QStringLiteral("LS_KOMLS"), QStringLiteral(">"), 1);
        rooms.integer = 2;
        StoredCondition number = row(QStringLiteral("LS_NOMLS"), QStringLiteral("LIKE"), 2);
        number.string = QStringLiteral("12");
        StoredCondition sex = row(QStringLiteral("GILEC_POL_ID"), QStringLiteral("="), 3);
        sex.reference = 2;
        StoredCondition due = row(QStringLiteral("KOPLATE_SUMM_USLUG"), QStringLiteral(">"), 4);
        // Decimal takes the digits and the number of decimal places: 1000000 with 4 places is 100,
        // and the readable text drops the zeros.
        due.fraction = Decimal(1000000, 4);
        const QList<StoredCondition> rows{rooms, number, sex, due};

        // The account side takes the resident row too and leaves the amounts-due row out. Its text
        // is for people and carries the values; its SQL has a placeholder for each, with the
        // values in params in the same order.
        SqlCondition a = buildCondition(rows, Joiner::Or, ConditionSide::Account);
        QCOMPARE(a.text, QStringLiteral("(LS_KOMLS>2) or (LS_NOMLS LIKE '12%') or (GILEC_POL_ID='2')"));
        // The text says LIKE '12%' but the statement uses starting with and binds a bare 12, so a
        // percent sign or underscore in the value is matched as an ordinary character.
        QCOMPARE(a.sql, QStringLiteral("(LS_KOMLS > cast(? as integer)) or (LS_NOMLS starting with cast(? as varchar(250))) "
                                       "or (GILEC_POL_ID = cast(? as integer))"));
        QCOMPARE(a.params, (QList<fb::Value>{qint64(2), QStringLiteral("12"), qint64(2)}));
        QCOMPARE(a.joins, int(JoinResident));
        QCOMPARE(buildCondition(rows, Joiner::And, ConditionSide::Account).text,
                 QStringLiteral("(LS_KOMLS>2) and (LS_NOMLS LIKE '12%') and (GILEC_POL_ID='2')"));
        // The resident builder leaves the account rows out, with no stray joiner.
        QCOMPARE(buildCondition(rows, Joiner::Or, ConditionSide::Resident).text, QStringLiteral("(GILEC_POL_ID='2')"));
        const SqlCondition k = buildCondition(rows, Joiner::Or, ConditionSide::AmountsDue);
        QCOMPARE(k.text, QStringLiteral("(KOPLATE_SUMM_USLUG>'100')"));
        QCOMPARE(k.params, QList<fb::Value>{Decimal(1000000, 4)});
        QVERIFY(buildCondition({rooms}, Joiner::Or, ConditionSide::AmountsDue).isEmpty());

        // The kinds' quoting: whole numbers bare, the rest quoted.
        StoredCondition text = row(QStringLiteral("LS_NOMLS"), QStringLiteral("="), 2);
        // The apostrophe stays single in the expected text: that text is shown, not run, and the
        // statement gets the value as a parameter.
        text.string = QStringLiteral("O'Brien");
        StoredCondition yes = row(QStringLiteral("LS_LIFT"), QStringLiteral("="), 5);
        yes.yesNo = 1;
        StoredCondition born = row(QStringLiteral("GILEC_DATAROG"), QStringLiteral("<"), 6);
        born.date = QDate(1950, 3, 1);
        StoredCondition area = row(QStringLiteral("LS_OP"), QStringLiteral("<>"), 4);
        area.fraction = Decimal(125, 1);
        QCOMPARE(buildCondition({text, yes, born, area}, Joiner::And, ConditionSide::Account).text,
                 QStringLiteral("(LS_NOMLS='O'Brien') and (LS_LIFT='1') and (GILEC_DATAROG<'01.03.1950') and (LS_OP<>'12.5')"));
        // Any joiner other than "ИЛИ" is "И".
        QCOMPARE(joinerOf(1), Joiner::Or);
        QCOMPARE(joinerOf(0), Joiner::And);
        QCOMPARE(joinerOf(7), Joiner::And);
        QCOMPARE(joinerOf(-1), Joiner::And);
    }

    // Stored rows naming a field or operator outside the catalogue are
    // refused, and the refusal is logged; nothing of theirs reaches SQL.
    void unknownFieldsAndOperatorsAreRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("kind");
        // Pasted into a statement this name would close the bracket and add a condition true for
        // every row. It is looked up as a whole instead, and no field is called that.
        QTest::newRow("unknown field") << QStringLiteral("LS_NPP) or (1=1") << QStringLiteral("=") << 1;
        QTest::newRow("field in other case") << QStringLiteral("ls_komls") << QStringLiteral("=") << 1;
        QTest::newRow("operator of another kind") << QStringLiteral("LS_KOMLS") << QStringLiteral("LIKE") << 1;
        QTest::newRow("made-up operator") << QStringLiteral("LS_NOMLS") << QStringLiteral("or 1=1 --") << 2;
        // Field and operator both exist, but kind 2 would read the string value while LS_KOMLS is
        // a whole number, kind 1.
        QTest::newRow("kind not the field's") << QStringLiteral("LS_KOMLS") << QStringLiteral("=") << 2;
    }
    void unknownFieldsAndOperatorsAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, op);
        QFETCH(int, kind);
        const int s = addSelection(QStringLiteral("Плохая"));
        // The row is written directly because the card offers just the catalogue's fields and
        // operators. Its OTBORUSL_TEXT is what the refusal has to quote, so the user can tell
        // which condition is meant.
        run(QStringLiteral("insert into T_OTBORUSL (OTBORUSL_OTBOR_ID, OTBORUSL_FIELD, OTBORUSL_ZNAKE, OTBORUSL_VIBOR, "
                           "OTBORUSL_TEXT) values (?, ?, ?, ?, 'плохое условие')"),
            {s, field, op, kind});
        // A list with one account is in place beforehand, so a list emptied by the refused
        // selection would show.
        const int a = addAccount(QStringLiteral("1"));
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (1, ?)"), {a});
        bool refused = false;
        try {
            SelectionCondition(s);
        } catch (const SelectionRefused &e) {
            refused = e.text().contains(QStringLiteral("плохое условие"));
        }
        QVERIFY(refused);
        // The list is not rebuilt from it.
        QVERIFY_THROWS_EXCEPTION(SelectionRefused, FillReportAccounts(s, 1));
        QCOMPARE(listOf(1, mainDb()), QList<int>{a});
        QFile log(errorlog::filePath(app().DbFolder));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().toUpper().contains(field.toUpper().toLatin1()));
    }

    void keyWithoutSelectionGivesNothing()
    {
        // A key no selection has is not an error but an empty condition; -1 is also what the
        // account chooser holds while no selection is picked.
        QVERIFY(SelectionCondition(12345).isEmpty());
        QVERIFY(SelectionConditionKoplate(12345).isEmpty());
        QVERIFY(SelectionConditionGilec(-1).isEmpty());
    }

    // One selection of every account-side field joined by "ИЛИ" and one of
    // every amounts-due field: the statements that write the list run.
    void everyFieldMakesSqlTheDatabasesTake()
    {
        // The counts below rest on the "ИЛИ", stored as 1: an account is listed as soon as one of
        // the conditions holds.
        const int accountSide = addSelection(QStringLiteral("Все поля"), 1);
        const int dueSide = addSelection(QStringLiteral("Все начисления"), 1);
        for (const CatalogueField &f : fieldCatalogue()) {
            for (const Operator &op : operatorsFor(f.kind)) {
                fb::Value v;
                switch (f.kind) {
                case ValueKind::Integer: v = 3; break;
                // The apostrophe would end a quoted literal and the other two are LIKE wildcards,
                // so the value goes through because it is bound.
                case ValueKind::Text: v = QStringLiteral("д'%_"); break;
                case ValueKind::Reference: v = 2; break;
                case ValueKind::Fraction: v = Decimal(125, 1); break;
                case ValueKind::YesNo: v = 1; break;
                case ValueKind::Date: v = QDate(2001, 2, 3); break;
                }
                addCondition(f.amountsDue() ? dueSide : accountSide, f.column, op.sql, v);
            }
        }
        const int a = addAccount(QStringLiteral("1"), -1, 0, QString(), 3);
        addResident(a, QStringLiteral("Иванов"));
        addResident(a, QStringLiteral("Петров"));
        const int b = addAccount(QStringLiteral("2"));
        // Both meet one of the "не равно" conditions; the two residents do
        // not list the first account twice.
        ReportAccountList list(mainDb(), chargesDb());
        // The first account joins to two residents, yet the count is 2 and not 3.
        QCOMPARE(list.fill(accountSide, 1).accounts, 2);
        QCOMPARE(listOf(1, chargesDb()), sorted({a, b}));
        // The second account owes nothing and drops out. The list afterwards holds the first
        // alone, so a fill replaces what the last one wrote.
        addDue(a, 2, 2010, Decimal(200, 0));
        QCOMPARE(list.fill(dueSide, 1).accounts, 1);
        QCOMPARE(listOf(1, chargesDb()), QList<int>{a});
    }

    void selectionJoinBindsTheUser()
    {
        const SqlPart j = selectionJoin(QStringLiteral("KOPLATE_NOMLS_ID"), 7);
        // The column goes into the text as given, while the user is a parameter. The blanks at
        // both ends let the piece be set between other parts of a statement.
        QCOMPARE(j.sql, QStringLiteral(" inner join T_OTBORLS_REPORT on (OTBORLS_REPORT_NOMLS_ID=KOPLATE_NOMLS_ID and "
                                       "OTBORLS_REPORT_USER_ID=?) "));
        QCOMPARE(j.params, QList<fb::Value>{7});
        // The other form filters without joining, so it adds no columns and cannot repeat a row.
        QVERIFY(selectionExists(QStringLiteral("LS_NPP"), 7).sql.contains(QStringLiteral("exists (select 1 from T_OTBORLS_REPORT")));
    }
};

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    TestSelectionSql t;
    // The result is the number of failed tests, so an exit code of 0 means that none failed.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_selectionsql.moc"
