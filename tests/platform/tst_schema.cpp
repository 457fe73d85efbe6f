// Creation of the database set from the schema files: the statement splitter,
// the generated table objects, the finding of files and the creation that
// either completes or leaves nothing.
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "shell/databaselist.h"
#include "testsupport.h"
#include "waitguard.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

namespace {

// The path is relative to the folder of the test binary, so the tool has to be built in the
// sibling folder tools of the same build tree.
QString createdbTool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/domschet-createdb"); }

// Gives the first column of the first row as an int. Despite the name it is used for values as
// well as counts (COMP_TWICE, mon$forced_writes), so the select passed in has to yield a row whose
// first column is a number.
int count(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const int n = int(q.field(0).toInt());
    // The value is copied out before the commit ends the transaction it was read in. Nothing is
    // left open when the helper returns, and the next call reads afresh.
    q.transaction()->commit();
    return n;
}

// Leaves an empty file at the path; one that already stands there is truncated, as WriteOnly alone
// does.
void touch(const QString &path)
{
    QFile f(path);
    // In a helper, QVERIFY marks the test as failed but returns only from the helper, so the
    // calling slot goes on to its next line.
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

// A slot named with _data fills the table for the slot of the same name, which then runs once for
// each row. Tests that need a database make their own in a temporary folder, so they don't depend
// on each other's order. The two kill tests start this same executable again as a child, which
// makes createAndStop and main below part of them.
class TestSchema : public QObject {
    Q_OBJECT
private slots:
    // The rows fix what a statement looks like after splitting: the terminator is gone, white
    // space around it is trimmed, and comments before its first word are dropped, while comments
    // inside it stay as written.
    void splitting_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        // Lets a row list its expected statements as plain literals in braces, read as UTF-8.
        const auto L = [](std::initializer_list<const char *> l) {
            QStringList out;
            for (const char *s : l)
                out << QString::fromUtf8(s);
            return out;
        };
        QTest::newRow("one per line") << QStringLiteral("select 1 from r;\nselect 2 from r;\n")
                                      << L({"select 1 from r", "select 2 from r"});
        QTest::newRow("two on one line") << QStringLiteral("delete from a; delete from b;")
                                         << L({"delete from a", "delete from b"});
        // The comment stands before the second statement as the splitter sees it, so it is dropped
        // as a leading comment and must not end up in front of "delete from b".
        QTest::newRow("comment after the terminator")
            << QStringLiteral("delete from a; -- clears a\ndelete from b;") << L({"delete from a", "delete from b"});
        // The semicolon after "one" belongs to the comment, so the statement runs on to the next
        // line. The comment lies inside the statement and is therefore kept.
        QTest::newRow("terminator inside a line comment")
            << QStringLiteral("select 1 -- one;\nfrom r;") << L({"select 1 -- one;\nfrom r"});
        // Both cases in one row: the leading block comment is dropped together with its semicolon,
        // and the inner one is kept with its own.
        QTest::newRow("terminator inside a block comment")
            << QStringLiteral("/* lead; */ select 1 /* in; */ from r;") << L({"select 1 /* in; */ from r"});
        QTest::newRow("terminator in a string at the line's end")
            << QStringLiteral("insert into t values ('a;\nb');\ndelete from t;")
            << L({"insert into t values ('a;\nb')", "delete from t"});
        // After the doubled quote the text is still inside the literal, so the semicolon that
        // follows does not split the statement.
        QTest::newRow("doubled quote in a string")
            << QStringLiteral("insert into t values ('it''s; so');") << L({"insert into t values ('it''s; so')"});
        // Taken for a comment, the two dashes would swallow the real terminator at the end of the
        // line, and the slash and star would run on to the end of the script.
        QTest::newRow("comment marks in a string")
            << QStringLiteral("insert into t values ('--;', '/*;');") << L({"insert into t values ('--;', '/*;')"});
        QTest::newRow("quoted name") << QStringLiteral("create table \"A;B\" (x int);")
                                     << L({"create table \"A;B\" (x int)"});
        // A q-string ends only at its closing mark followed by a quote. In the first one the quote
        // before b has no brace in front of it, so the literal goes on to the closing brace; in
        // the second the same mark, !, opens and closes.
        QTest::newRow("q-string") << QStringLiteral("select q'{a;'b}' from r; select q'!x;!' from r;")
                                  << L({"select q'{a;'b}' from r", "select q'!x;!' from r"});
        // While ^ is the terminator, the semicolons of the body are ordinary text, also the one in
        // its comment. The SET TERM lines only switch the terminator and yield no statements;
        // after the second one the semicolon splits again.
        QTest::newRow("SET TERM")
            << QStringLiteral("SET TERM ^ ;\nCREATE PROCEDURE P AS\nBEGIN\n  X = 1; -- inner;\nEND^\nSET TERM ; ^\n"
                              "select 1 from r;")
            << L({"CREATE PROCEDURE P AS\nBEGIN\n  X = 1; -- inner;\nEND", "select 1 from r"});
        // Also covers lower case, two statements on one line under the changed terminator, and a
        // closing SET TERM with no space between the new terminator and the old one.
        QTest::newRow("SET TERM with a comment after it")
            << QStringLiteral("set term ^ ; -- bodies follow\nselect 1 from r^ select 2 from r^\nset term ;^")
            << L({"select 1 from r", "select 2 from r"});
        QTest::newRow("CR LF line ends") << QStringLiteral("delete from a;\r\ndelete from b;\r\n")
                                         << L({"delete from a", "delete from b"});
        // The end of the script closes an open statement, so a missing final semicolon loses
        // nothing.
        QTest::newRow("last statement without terminator")
            << QStringLiteral("delete from a;\ndelete from b") << L({"delete from a", "delete from b"});
        // No statement is made of comments alone; an empty string in the list would be sent to the
        // server as a statement.
        QTest::newRow("only comments") << QStringLiteral("-- nothing;\n/* here; */\n") << QStringList{};
    }
    void splitting()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        // Compares text and order exactly, so a change in trimming or in the handling of comments
        // shows up here too.
        QCOMPARE(schema::splitStatements(script), statements);
    }

    // CREATE TEMPLATE yields no statement of its own, EXPAND yields one with the placeholders
    // filled, and other statements pass through unchanged in their place. A template without
    // parameters serves as a piece that others name in braces. An empty expected list means that
    // the script must be refused.
    void templates_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements"); // empty: refused
        auto L = [](std::initializer_list<const char *> l) {
            QStringList out;
            for (const char *s : l)
                out << QString::fromUtf8(s);
            return out;
        };
        // Shows several rules at once: {name} finds NAME whatever the case, {OUTS} is filled from
        // a piece, and parameters may come in any order. A doubled quote in a plain value becomes
        // a single one, so ''^'' arrives as '^', and neither that ^ nor the semicolon in the
        // q-string ends a statement.
        QTest::newRow("pieces and parameters, quoted both ways")
            << QStringLiteral("SET TERM ^ ;\nCREATE TEMPLATE OUTS AS\nRETURNS (A INTEGER)^\n"
                              "CREATE TEMPLATE P (NAME, COLS) AS\nCREATE PROCEDURE {name}\n{OUTS}\nAS BEGIN "
                              "FOR SELECT {COLS} FROM R INTO :A DO SUSPEND; END^\n"
                              "EXPAND P (NAME = 'P_ONE', COLS = q'[MAX(X) || ';']')^\n"
                              "EXPAND P (COLS = 'IIF(X = ''^'', 1, 0)', NAME = 'P_TWO')^\nSET TERM ; ^\nselect 1 from r;")
            << L({"CREATE PROCEDURE P_ONE\nRETURNS (A INTEGER)\nAS BEGIN FOR SELECT MAX(X) || ';' FROM R INTO :A DO "
                  "SUSPEND; END",
                  "CREATE PROCEDURE P_TWO\nRETURNS (A INTEGER)\nAS BEGIN FOR SELECT IIF(X = '^', 1, 0) FROM R INTO :A DO "
                  "SUSPEND; END",
                  "select 1 from r"});
        // Filling is repeated on what a value brings in: {COLS} becomes {SUMS}, which in turn
        // becomes SUM(A), SUM(B).
        QTest::newRow("a value naming a piece")
            << QStringLiteral("CREATE TEMPLATE SUMS AS SUM(A), SUM(B);\nCREATE TEMPLATE Q (COLS) AS SELECT {COLS} FROM R;\n"
                              "EXPAND Q (COLS = '{SUMS}');")
            << L({"SELECT SUM(A), SUM(B) FROM R"});
        // A column list: the table from its definitions (its notes never
        // reach the server, which keeps a column's default text), the
        // procedure's lists from its written columns.
        QTest::newRow("a column list and its forms")
            << QStringLiteral("CREATE TEMPLATE COLS AS\n  A VARCHAR(10), -- card main 1 \"A; b\"\n"
                              "  -- a line of comment\n  B NUMERIC(18,4) DEFAULT 0,\n"
                              "  C INTEGER DEFAULT -1 -- not written: the server's\n;\n"
                              "CREATE TEMPLATE RUN (TEXT) AS {TEXT};\n"
                              "EXPAND RUN (TEXT = q'[CREATE TABLE T (K INTEGER, {COLS:COLUMNS})]');\n"
                              "EXPAND RUN (TEXT = q'[P ({COLS:PARAMS(T)}) {COLS:NAMES} {COLS:VALUES} {COLS:SETS}]');\n"
                              "EXPAND RUN (TEXT = q'[({COLS})]');")
            << L({"CREATE TABLE T (K INTEGER, A VARCHAR(10),\n  B NUMERIC(18,4) DEFAULT 0,\n  C INTEGER DEFAULT -1)",
                  "P (A TYPE OF COLUMN T.A,\n  B TYPE OF COLUMN T.B) A, B :A, :B A = :A, B = :B",
                  "(A VARCHAR(10), -- card main 1 \"A; b\"\n  -- a line of comment\n  B NUMERIC(18,4) DEFAULT 0,\n"
                  "  C INTEGER DEFAULT -1 -- not written: the server's\n)"});
        // A buffer's copy leaves out what a key gives again.
        QTest::newRow("the columns a buffer keeps")
            << QStringLiteral("CREATE TEMPLATE COLS AS\n  A INTEGER,\n  B VARCHAR(250), -- known from a key\n"
                              "  C NUMERIC(18,2) -- card main 1\n;\n"
                              "CREATE TEMPLATE RUN (TEXT) AS {TEXT};\n"
                              "EXPAND RUN (TEXT = q'[CREATE TABLE T ({COLS:KEPT})]');")
            << L({"CREATE TABLE T (A INTEGER,\n  C NUMERIC(18,2))"});
        // A value the buffer keeps unrounded is read in kopecks, half to even.
        QTest::newRow("the columns a reader rounds")
            << QStringLiteral("CREATE TEMPLATE COLS AS\n  A INTEGER,\n  B NUMERIC(18,4), -- kopecks when read\n"
                              "  C NUMERIC(18,4)\n;\n"
                              "CREATE TEMPLATE RUN (TEXT) AS {TEXT};\n"
                              "EXPAND RUN (TEXT = q'[SELECT {COLS:READ} FROM T]');")
            << L({"SELECT A, CAST(B * 0.999 + CAST(B * 50 AS BIGINT) * 0.00002 AS NUMERIC(18,2)) AS B, C FROM T"});
        // A buffer keeps such a value with four decimals, whatever the list's.
        QTest::newRow("a buffer keeps the four decimals a reader rounds")
            << QStringLiteral("CREATE TEMPLATE COLS AS\n  A INTEGER,\n  B NUMERIC(18,2), -- kopecks when read\n"
                              "  C NUMERIC(18,2)\n;\n"
                              "CREATE TEMPLATE RUN (TEXT) AS {TEXT};\n"
                              "EXPAND RUN (TEXT = q'[CREATE TABLE T ({COLS:KEPT})]');")
            << L({"CREATE TABLE T (A INTEGER,\n  B NUMERIC(18,4),\n  C NUMERIC(18,2))"});
        // The rounding is exact for four decimals or fewer, of a number.
        QTest::newRow("a rounded column of six decimals")
            << QStringLiteral("CREATE TEMPLATE COLS AS\n  A INTEGER,\n  B NUMERIC(18,6) -- kopecks when read\n;\n"
                              "CREATE TEMPLATE RUN (TEXT) AS {TEXT};\n"
                              "EXPAND RUN (TEXT = q'[CREATE TABLE T ({COLS:KEPT})]');")
            << QStringList{};
        // READ puts a column with this note into arithmetic, which needs a number. For 1.2250 it
        // gives 1.223775 + 61 * 0.00002 = 1.224995, stored as 1.22; for 1.2350 it gives 1.233765 +
        // 62 * 0.00002 = 1.235005, stored as 1.24. A VARCHAR column with the note is therefore
        // refused.
        QTest::newRow("a rounded text")
            << QStringLiteral("CREATE TEMPLATE COLS AS\n  A INTEGER,\n  B VARCHAR(20) -- kopecks when read\n;\n"
                              "CREATE TEMPLATE RUN (TEXT) AS {TEXT};\n"
                              "EXPAND RUN (TEXT = q'[SELECT {COLS:READ} FROM T]');")
            << QStringList{};
        // The word after the colon has to be a known form, such as NAMES or KEPT. An unknown one
        // must stop the expansion, not reach the server as text in braces.
        QTest::newRow("an unknown form") << QStringLiteral("CREATE TEMPLATE COLS AS A INTEGER;\nCREATE TEMPLATE RUN (TEXT) AS {TEXT};\n"
                                                          "EXPAND RUN (TEXT = '{COLS:LIST}');")
                                         << QStringList{};
        // PARAMS writes each parameter as TYPE OF COLUMN of a table, so it cannot do without the
        // table's name in brackets, as in PARAMS(T).
        QTest::newRow("parameters without their table")
            << QStringLiteral("CREATE TEMPLATE COLS AS A INTEGER;\nCREATE TEMPLATE RUN (TEXT) AS {TEXT};\n"
                              "EXPAND RUN (TEXT = '{COLS:PARAMS}');")
            << QStringList{};
        // A column's notes are taken from the comment on its line, so two definitions on one line
        // are refused.
        QTest::newRow("two columns on a line")
            << QStringLiteral("CREATE TEMPLATE COLS AS A INTEGER, B INTEGER;\nCREATE TEMPLATE RUN (TEXT) AS {TEXT};\n"
                              "EXPAND RUN (TEXT = '{COLS:NAMES}');")
            << QStringList{};
        // B has no value and no default stands in for it, so the expansion throws and leaves no
        // {B} in the statement.
        QTest::newRow("a parameter left out") << QStringLiteral("CREATE TEMPLATE Q (A, B) AS SELECT {A}, {B} FROM R;\n"
                                                               "EXPAND Q (A = '1');")
                                              << QStringList{};
        // The opposite case: C is given but not declared, which would otherwise pass unnoticed
        // when a parameter is renamed.
        QTest::newRow("a parameter the template lacks")
            << QStringLiteral("CREATE TEMPLATE Q (A) AS SELECT {A} FROM R;\nEXPAND Q (A = '1', C = '2');") << QStringList{};
        // SUMZ is neither a parameter of Q nor a template, so the name in braces cannot be filled.
        QTest::newRow("a misspelt piece") << QStringLiteral("CREATE TEMPLATE Q (A) AS SELECT {A}, {SUMZ} FROM R;\n"
                                                           "EXPAND Q (A = '1');")
                                          << QStringList{};
        QTest::newRow("an unknown template") << QStringLiteral("EXPAND NOTHING (A = '1');") << QStringList{};
        // The literal needs a closing bracket followed by a quote and never gets it, so it runs on
        // to the end of the script. The error may come from the splitter or from the expansion;
        // the test accepts both.
        QTest::newRow("an unclosed value") << QStringLiteral("CREATE TEMPLATE Q (A) AS SELECT {A} FROM R;\n"
                                                            "EXPAND Q (A = q'[1');")
                                           << QStringList{};
    }
    void templates()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        if (statements.isEmpty()) {
            // Splitting is done inside the checked expression, so an fb::Error thrown by either
            // stage counts as the refusal.
            QVERIFY_THROWS_EXCEPTION(fb::Error, schema::expandTemplates(schema::splitStatements(script)));
            return;
        }
        QCOMPARE(schema::expandTemplates(schema::splitStatements(script)), statements);
    }

    // The program reads a column list's notes as the schema declares them.
    void declaredColumnsCarryTheirNotes()
    {
        const QList<schema::DeclaredColumn> &cols = schema::declaredColumns(QStringLiteral("ACCOUNT_COLUMNS"));
        // Guards the calls of first() below, which must not be made on an empty list.
        QVERIFY(cols.size() > 1);
        QCOMPARE(cols.first().name, QStringLiteral("LS_NOMLS"));
        QCOMPARE(cols.first().length, 10);
        QVERIFY(cols.first().written);
        // The note is kept as written, with its quoted caption, so the readers of the notes depend
        // on this exact wording.
        QVERIFY(cols.first().notes.contains(QStringLiteral("card main 10 \"Номер л/с\"")));
        // An unknown list name throws; an empty list would look like a table without columns.
        QVERIFY_THROWS_EXCEPTION(fb::Error, schema::declaredColumns(QStringLiteral("NO_SUCH_COLUMNS")));
    }

    // Generates the objects for two tables and then calls them as the program would. T_COMP has a
    // computed column, which can't be assigned; S_LATE has its key in second place, so code that
    // takes the first column for the key would fail here. The objects are named after the table:
    // _I inserts, _U updates, _D deletes.
    void generatedObjectsSkipComputedColumnsAndFindTheKeyByName()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("T.GDB"));
        fb::Database::create(path, false);
        fb::Database db(path);
        db.open();
        fb::executeDdl(db, QStringLiteral("CREATE TABLE T_COMP (COMP_NPP INTEGER NOT NULL PRIMARY KEY, "
                                          "COMP_A INTEGER, COMP_TWICE COMPUTED BY (COMP_A * 2), COMP_C VARCHAR(10))"));
        fb::executeDdl(db, QStringLiteral("CREATE TABLE S_LATE (LATE_NAME VARCHAR(20), "
                                          "LATE_NPP INTEGER NOT NULL PRIMARY KEY, LATE_X INTEGER)"));
        // A column the server fills is no input of the insert, but the update
        // still takes it.
        fb::executeDdl(db, QStringLiteral("COMMENT ON COLUMN T_COMP.COMP_C IS 'not inserted: set later'"));
        // The generation reads the tables and the column comment from the database, so all of them
        // have to be in place before this call.
        schema::generateTableObjects(db);
        // Parameter type 0 is an input in Firebird's system tables. Counting inputs named COMP_C
        // tells whether the procedure takes the column: 0 for the insert, 1 for the update.
        const QString inputOf = QStringLiteral(
            "select count(*) from rdb$procedure_parameters where rdb$procedure_name = '%1' "
            "and rdb$parameter_name = 'COMP_C' and rdb$parameter_type = 0");
        QCOMPARE(count(db, inputOf.arg(QStringLiteral("T_COMP_I"))), 0);
        QCOMPARE(count(db, inputOf.arg(QStringLiteral("T_COMP_U"))), 1);

        fb::StoredProc sp(&db);
        sp.setProcName(QStringLiteral("T_COMP_I"));
        sp.setParam(QStringLiteral("COMP_A"), 21);
        // The call is committed at once, so the counts that follow can see the new row from their
        // own transactions.
        sp.execCommit();
        const int comp = int(sp.output(QStringLiteral("NPP_OUT")).toInt());
        QVERIFY(comp > 0);
        // The server works out the computed column from the value inserted: 21 * 2 = 42.
        QCOMPARE(count(db, QStringLiteral("select COMP_TWICE from T_COMP where COMP_NPP = %1").arg(comp)), 42);

        // The same object goes on to another procedure, so the old parameters are cleared first;
        // S_LATE_I has no COMP_A.
        sp.clearParams();
        sp.setProcName(QStringLiteral("S_LATE_I"));
        sp.setParam(QStringLiteral("LATE_NAME"), QStringLiteral("x"));
        sp.setParam(QStringLiteral("LATE_X"), 5);
        sp.execCommit();
        const int late = int(sp.output(QStringLiteral("NPP_OUT")).toInt());
        QVERIFY(late > 0);
        sp.clearParams();
        sp.setProcName(QStringLiteral("S_LATE_U"));
        // In the update the key only selects the row, and the remaining parameters are its new
        // values.
        sp.setParam(QStringLiteral("LATE_NPP"), late);
        sp.setParam(QStringLiteral("LATE_NAME"), QStringLiteral("y"));
        sp.setParam(QStringLiteral("LATE_X"), 7);
        sp.execCommit();
        // The name is part of the condition, so the row is found only if the update changed both
        // columns: LATE_NAME to y and LATE_X from 5 to 7.
        QCOMPARE(count(db, QStringLiteral("select LATE_X from S_LATE where LATE_NPP = %1 and LATE_NAME = 'y'").arg(late)), 7);
        // The trigger fills the key of a plain insert too.
        fb::execute(db, QStringLiteral("insert into S_LATE (LATE_NAME) values ('z')"));
        // Two rows: the updated one and the plain insert, whose NOT NULL key could only come from
        // the trigger.
        QCOMPARE(count(db, QStringLiteral("select count(*) from S_LATE where LATE_NPP is not null")), 2);
        sp.clearParams();
        sp.setProcName(QStringLiteral("S_LATE_D"));
        sp.setParam(QStringLiteral("LATE_NPP"), late);
        sp.execCommit();
        // Only the row named z is left, which shows that the delete works by key and spares the
        // others.
        QCOMPARE(count(db, QStringLiteral("select count(*) from S_LATE")), 1);

        // A computed key cannot be filled: refused, not skipped.
        fb::executeDdl(db, QStringLiteral("CREATE TABLE T_ODD (ODD_X INTEGER, ODD_NPP COMPUTED BY (ODD_X))"));
        QVERIFY_THROWS_EXCEPTION(fb::Error, schema::generateTableObjects(db));
    }

    // An update keeps a table's generated code only where it is exactly
    // what would be made now; a changed table, a changed text or a name the
    // code writes by hand is made again.
    void generatedObjectsAsMadeAreThoseMadeNow_data()
    {
        // The change is made after the generation and byHand names an object to be treated as
        // handwritten; kept lists the objects still counted as made by the generator.
        QTest::addColumn<QString>("change"); // run after the generation; empty: none
        QTest::addColumn<QString>("byHand");
        QTest::addColumn<QStringList>("kept");
        // In alphabetical order, because the test sorts what it gets before comparing.
        const QStringList all{"T_GEN_BI", "T_GEN_D", "T_GEN_I", "T_GEN_U"};
        QTest::newRow("as made") << QString() << QString() << all;
        // The insert and the update list the table's columns, so a new column makes both out of
        // date. The trigger and the delete deal only with the key and stay valid.
        QTest::newRow("a column added") << "ALTER TABLE T_GEN ADD GEN_LATE INTEGER" << QString()
                                        << QStringList{"T_GEN_BI", "T_GEN_D"};
        // Adding 0 changes nothing in what the procedure does, yet it no longer counts as made:
        // the text is compared, not its effect.
        QTest::newRow("a body changed")
            << "CREATE OR ALTER PROCEDURE T_GEN_D(GEN_NPP TYPE OF COLUMN T_GEN.GEN_NPP)\nAS\nBEGIN\n"
               "  DELETE FROM T_GEN WHERE GEN_NPP = :GEN_NPP + 0;\nEND"
            << QString() << QStringList{"T_GEN_BI", "T_GEN_I", "T_GEN_U"};
        // The body does the same as the generated one and both columns are INTEGER; only the
        // column that the parameter takes its type from differs. A comparison of bodies or of
        // plain types would miss it.
        QTest::newRow("a parameter of another column")
            << "CREATE OR ALTER PROCEDURE T_GEN_D(GEN_NPP TYPE OF COLUMN T_GEN.GEN_A)\nAS\nBEGIN\n"
               "  DELETE FROM T_GEN WHERE GEN_NPP = :GEN_NPP;\nEND"
            << QString() << QStringList{"T_GEN_BI", "T_GEN_I", "T_GEN_U"};
        // The trigger's text is unchanged here, so its active state has to be part of the
        // comparison.
        QTest::newRow("the trigger inactive") << "ALTER TRIGGER T_GEN_BI INACTIVE" << QString()
                                              << QStringList{"T_GEN_D", "T_GEN_I", "T_GEN_U"};
        // Nothing in the database differs from the first row; the name alone takes T_GEN_U off the
        // list.
        QTest::newRow("written by hand") << QString() << "T_GEN_U" << QStringList{"T_GEN_BI", "T_GEN_D", "T_GEN_I"};
    }

    void generatedObjectsAsMadeAreThoseMadeNow()
    {
        QFETCH(QString, change);
        QFETCH(QString, byHand);
        QFETCH(QStringList, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("T.GDB"));
        fb::Database::create(path, false);
        fb::Database db(path);
        db.open();
        fb::executeDdl(db, QStringLiteral("CREATE TABLE T_GEN (GEN_NPP INTEGER NOT NULL PRIMARY KEY, "
                                          "GEN_A INTEGER DEFAULT 0, GEN_B VARCHAR(10) DEFAULT 'нет')"));
        schema::generateTableObjects(db);
        // Has to come after the generation: made before it, the change would be taken into the
        // generated code or overwritten by it, and there would be no difference to find.
        if (!change.isEmpty())
            fb::executeDdl(db, change);
        QSet<QString> hand;
        if (!byHand.isEmpty())
            hand.insert(byHand);
        QStringList got = schema::generatedObjectsAsMade(db, hand);
        // The order of the returned names is not part of what is tested.
        got.sort();
        QCOMPARE(got, kept);
    }

    // The generated insert gives a column its declared default when the
    // caller passes none: a NULL, or no value at all from a writer older
    // than the column (one added later by a step's ALTER TABLE ... ADD).
    void generatedInsertGivesTheDeclaredDefaultForNoValue_data()
    {
        // Each row passes at most one column to the insert and states the text read back from it.
        // The remaining columns are left unset.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("given"); // invalid: the parameter left unset
        QTest::addColumn<QString>("stored");
        const QVariant unset;
        QTest::newRow("key, unset") << "DEF_REF_ID" << unset << "-1";
        // This QVariant is valid but null, unlike the invalid one in unset. It makes the test pass
        // an explicit NULL instead of leaving the parameter out, and both have to end in the
        // default.
        QTest::newRow("key, NULL") << "DEF_REF_ID" << QVariant(QMetaType(QMetaType::Int)) << "-1";
        QTest::newRow("key, given") << "DEF_REF_ID" << QVariant(7) << "7";
        // The default is written as 0 but read back with the four decimals of NUMERIC(18,4).
        QTest::newRow("number, unset") << "DEF_SUM" << unset << "0.0000";
        // The server keeps the comment as part of the default's text. Copied as it stands into the
        // generated insert, the two dashes would comment out the code behind it on that line.
        QTest::newRow("text with a comment after its default") << "DEF_WORD" << unset << "нет";
        QTest::newRow("text, given") << "DEF_WORD" << QVariant(QStringLiteral("да")) << "да";
        // Without a declared default there is nothing to put in, so NULL must stay NULL and not
        // turn into 0 or an empty text.
        QTest::newRow("no default stays NULL") << "DEF_PLAIN" << unset << "<null>";
        QTest::newRow("added later") << "DEF_LATE_ID" << unset << "-1";
        QTest::newRow("added later, given") << "DEF_LATE_ID" << QVariant(3) << "3";
    }

    void generatedInsertGivesTheDeclaredDefaultForNoValue()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, given);
        QFETCH(QString, stored);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("T.GDB"));
        fb::Database::create(path, false);
        fb::Database db(path);
        db.open();
        // The line breaks matter: the comment after the default of DEF_WORD ends at the newline,
        // and the comma for the next column has to stand behind it.
        fb::executeDdl(db, QStringLiteral("CREATE TABLE T_DEF (DEF_NPP INTEGER NOT NULL PRIMARY KEY,\n"
                                          "  DEF_REF_ID INTEGER DEFAULT -1,\n"
                                          "  DEF_SUM NUMERIC(18,4) DEFAULT 0,\n"
                                          "  DEF_WORD VARCHAR(10) DEFAULT 'нет' -- the word a new row shows\n"
                                          "  , DEF_PLAIN INTEGER)"));
        // Comes before the generation, so that T_DEF_I already has a parameter for the late
        // column.
        fb::executeDdl(db, QStringLiteral("ALTER TABLE T_DEF ADD DEF_LATE_ID INTEGER DEFAULT -1"));
        schema::generateTableObjects(db);
        fb::StoredProc sp(&db);
        sp.setProcName(QStringLiteral("T_DEF_I"));
        // An invalid value skips setParam altogether. Otherwise a null becomes an empty fb::Value,
        // an int stays a number, and anything else is passed as text.
        if (given.isValid())
            sp.setParam(column, given.isNull() ? fb::Value()
                                : given.typeId() == QMetaType::Int ? fb::Value(given.toInt())
                                                                   : fb::Value(given.toString()));
        sp.execCommit();
        const int key = int(sp.output(QStringLiteral("NPP_OUT")).toInt());
        fb::Query q(&db);
        // A column name cannot be bound as a parameter and is put into the text; the key is bound
        // to the question mark.
        q.setSql(QStringLiteral("select %1 from T_DEF where DEF_NPP = ?").arg(column));
        q.setParam(0, key);
        q.open();
        QVERIFY(!q.isEmpty());
        // NULL gets a text of its own, so it can't be confused with an empty string in the
        // comparison.
        QCOMPARE(q.field(0).isNull() ? QStringLiteral("<null>") : q.field(0).toString(), stored);
        q.transaction()->commit();
    }

    // DDL a hundred statements to a round: every statement runs once, quotes
    // and all; a block that fails is undone whole (its statements run again
    // alone would find their own objects there) and the failing statement
    // is the one told.
    void statementsTogetherRunEachOnceOrTellTheFailingOne_data()
    {
        // The first column is the number of statements, the second the index, counted from 0, of
        // the one replaced by a failing statement.
        QTest::addColumn<int>("statements");
        QTest::addColumn<int>("failing"); // -1: none
        // With a hundred to a block, 150 statements make one block of indexes 0 to 99 and one of
        // 100 to 149.
        QTest::newRow("two blocks, none fails") << 150 << -1;
        QTest::newRow("one alone fails") << 1 << 0;
        QTest::newRow("the first of a block fails") << 3 << 0;
        QTest::newRow("the middle of the first block fails") << 150 << 60;
        QTest::newRow("the last of the first block fails") << 150 << 99;
        // The first block has already run when the second fails, and it must not run again: the
        // statements told start at index 100 and end at 130.
        QTest::newRow("in the second block, the first one run") << 150 << 130;
    }

    void statementsTogetherRunEachOnceOrTellTheFailingOne()
    {
        QFETCH(int, statements);
        QFETCH(int, failing);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("T.GDB"));
        fb::Database::create(path, false);
        fb::Database db(path);
        db.open();
        fb::executeDdl(db, QStringLiteral("CREATE TABLE T_X (X_NPP INTEGER)"));
        QStringList stmts;
        for (int i = 0; i < statements; ++i)
            stmts << QStringLiteral("CREATE SEQUENCE S_%1").arg(i);
        // A body with quotes, a comment and its own terminators.
        if (statements > 1)
            stmts[1] = QStringLiteral("CREATE PROCEDURE P_QUOTED RETURNS (W VARCHAR(10)) AS\nBEGIN\n"
                                      "  W = 'it''s'; -- a 'quoted' comment\n  SUSPEND;\nEND");
        // The table does not exist, so the server refuses this statement. It takes the place of
        // the one made above at the same index.
        if (failing >= 0)
            stmts[failing] = QStringLiteral("GRANT SELECT ON T_NO_SUCH TO USER SOMEONE");
        QStringList told;
        // The test owns the transaction: executeTogether works inside it, and the commit or the
        // rollback is left to the caller.
        fb::Transaction tr(&db);
        tr.start();
        bool threw = false;
        try {
            // The callback is used only when a block has failed, to run its statements one by one.
            // It notes the statement before running it, so when the error is thrown the last one
            // noted is the one that failed.
            schema::executeTogether(tr, stmts, [&](const QString &stmt) {
                told << stmt;
                tr.executeImmediate(stmt);
            });
        } catch (const fb::Error &) {
            threw = true;
        }
        // The block's start comes from integer division: for index 130, 130 / 100 * 100 = 100, and
        // for 60 or 99 it is 0.
        if (failing >= 0) {
            QVERIFY(threw);
            QVERIFY(!told.isEmpty());
            QCOMPARE(told.last(), stmts.at(failing));
            // Told alone from the start of the failing block.
            QCOMPARE(told.first(), stmts.at(failing / 100 * 100));
            fb::rollbackQuietly(tr);
            return;
        }
        QVERIFY(!threw);
        // When nothing fails, the statements go only through the blocks, and the callback is never
        // called.
        QVERIFY(told.isEmpty());
        tr.commit();
        // One statement fewer than were run, because index 1 holds the procedure: 150 statements
        // leave 149 sequences.
        QCOMPARE(count(db, QStringLiteral("select count(*) from rdb$generators where rdb$generator_name starting with 'S_'")),
                 statements - 1);
        fb::Query q(&db);
        q.setSql(QStringLiteral("select W from P_QUOTED"));
        q.open();
        // Calling the procedure shows that its quotes came through the wrapping into a block:
        // 'it''s' in the source gives it's, not a broken literal or a doubled quote.
        QCOMPARE(q.field(0).toString(), QStringLiteral("it's"));
        q.transaction()->commit();
    }

    // Needs a file system that tells upper case from lower: the three spellings made here have to
    // be three separate files.
    void exactNameWins()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("nach.gdb")));
        QCOMPARE(schema::findFileNoCase(dir.path(), QStringLiteral("NACH.GDB")), dir.filePath(QStringLiteral("nach.gdb")));
        // From here on two other spellings compete with each name asked for, and the exact one has
        // to win whatever order the folder is listed in.
        touch(dir.filePath(QStringLiteral("NACH.GDB")));
        touch(dir.filePath(QStringLiteral("Nach.Gdb")));
        QCOMPARE(schema::findFileNoCase(dir.path(), QStringLiteral("NACH.GDB")), dir.filePath(QStringLiteral("NACH.GDB")));
        QCOMPARE(schema::findFileNoCase(dir.path(), QStringLiteral("nach.gdb")), dir.filePath(QStringLiteral("nach.gdb")));
        // If no spelling exists, the path is formed from the name as asked, so the caller gets a
        // usable path and not an empty one.
        QCOMPARE(schema::findFileNoCase(dir.path(), QStringLiteral("RASCHET.GDB")),
                 dir.filePath(QStringLiteral("RASCHET.GDB")));
    }

    void createdSetCarriesItsMark()
    {
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        // An empty string means that the set is complete; otherwise checkSet returns a text saying
        // what is wrong.
        QCOMPARE(schema::checkSet(set.folder()), QString());
        // The folder holds no leftovers of the creation.
        QCOMPARE(QDir(set.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
    }

    // Goes from a set with only the main file, through three files of which the main one is bare,
    // to the complete set. The refused attempts must exit with 1, name the file at fault and
    // register nothing.
    void keepExistingRefusesAnIncompleteSet()
    {
        testsupport::TempDatabaseSet good;
        QVERIFY(good.isValid());
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data));
        // What an interrupted creation of old left: a main database without
        // the rest, then one with the rest but never finished.
        QVERIFY(QFile::copy(good.mainPath(), data + QStringLiteral("/BAZA.GDB")));
        // Runs the real tool as a separate process with the same arguments each time, hands back
        // its error text through err and returns the exit code.
        auto run = [&](QString *err) {
            QProcess p;
            p.start(createdbTool(), {data, QStringLiteral("--register"), home.path(), QStringLiteral("--name"),
                                     QStringLiteral("База_1"), QStringLiteral("--keep-existing")});
            p.waitForFinished(testsupport::waitGuardMs);
            *err = QString::fromUtf8(p.readAllStandardError());
            return p.exitCode();
        };
        QString err;
        QCOMPARE(run(&err), 1);
        QVERIFY2(err.contains(QStringLiteral("NACH.GDB")), qPrintable(err));
        QVERIFY(dblist::load(home.path()).isEmpty());

        QVERIFY(QFile::remove(data + QStringLiteral("/BAZA.GDB")));
        // An empty database under the right name: all three files are there now, so only a look
        // inside BAZA.GDB can tell that the set was never finished.
        fb::Database::create(data + QStringLiteral("/BAZA.GDB"), false);
        QVERIFY(QFile::copy(good.chargesPath(), data + QStringLiteral("/NACH.GDB")));
        QVERIFY(QFile::copy(good.calcPath(), data + QStringLiteral("/RASCHET.GDB")));
        QCOMPARE(run(&err), 1);
        QVERIFY2(err.contains(QStringLiteral("BAZA.GDB")), qPrintable(err));
        QVERIFY(dblist::load(home.path()).isEmpty());

        // The complete set is registered once, however often it is asked.
        QVERIFY(QFile::remove(data + QStringLiteral("/BAZA.GDB")));
        QVERIFY(QFile::copy(good.mainPath(), data + QStringLiteral("/BAZA.GDB")));
        // The second run finds the set already registered and must succeed without adding another
        // entry.
        QCOMPARE(run(&err), 0);
        QCOMPARE(run(&err), 0);
        QCOMPARE(dblist::load(home.path()).size(), 1);

        // A working folder that does not exist yet (a clerk's fresh
        // computer) is made, and the set registered in it.
        const QString fresh = home.filePath(QStringLiteral("fresh/domschet"));
        QProcess p;
        // Neither part of the path fresh/domschet exists, so the tool has to make both levels. No
        // name is passed this time.
        p.start(createdbTool(), {data, QStringLiteral("--register"), fresh, QStringLiteral("--keep-existing")});
        QVERIFY(p.waitForFinished(testsupport::waitGuardMs));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QCOMPARE(dblist::load(fresh).size(), 1);
        // Both sides are cleaned first, because the same path may be spelled differently in the
        // list.
        QCOMPARE(QDir::cleanPath(dblist::load(fresh).first().path), QDir::cleanPath(data + QStringLiteral("/BAZA.GDB")));
    }

    // Makes a set with a period of its own and checks each file, then looks at the template and at
    // a set for tests to see that neither took on these settings.
    void newSetIsACopyOfTheTemplateWithItsOwnPeriodAndForcedWrites()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        schema::CreateOptions opt;
        opt.periodYear = 2024;
        // Months are counted from 0, so 4 is May, which is why the name read back below is "май
        // 2024".
        opt.periodMonth0 = 4;
        QStringList steps;
        opt.progress = [&](const QString &s) { steps << s; };
        QElapsedTimer t;
        t.start();
        schema::createDatabaseSet(data, opt);
        qInfo("new set from the template: %lld ms", t.elapsed());
        QVERIFY(schema::templateReady());
        QCOMPARE(schema::checkSet(data), QString());
        // This step is reported when the files are copied, so its presence shows that the set did
        // not come from running the statements.
        QVERIFY2(!steps.filter(QStringLiteral("Копирование шаблона")).isEmpty(), qPrintable(steps.join('\n')));
        for (const QString &file : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile}) {
            fb::Database db(QDir(data).filePath(file));
            db.open();
            QCOMPARE(count(db, QStringLiteral("select mon$forced_writes from mon$database")), 1);
            // The period is checked in the main and the calculation databases; the charges file is
            // left out.
            if (file != schema::kChargesFile) {
                fb::Query q(&db);
                q.setSql(QStringLiteral("select GLOBAL_SETTINGS_YEAR, GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_NAME "
                                        "from T_GLOBAL_SETTINGS"));
                q.open();
                // The period has to be changed in the row that came with the copy. A second row
                // beside it would leave two periods in one database.
                QCOMPARE(q.rowCount(), 1);
                QCOMPARE(q.field(0).toInt(), 2024);
                QCOMPARE(q.field(1).toInt(), 4);
                QCOMPARE(q.field(2).toString(), QStringLiteral("май 2024"));
                q.transaction()->commit();
            }
            // The template's files are read-only, and a copy takes over the permissions, so the
            // creation has to give write access back to the owner.
            QVERIFY(QFileInfo(QDir(data).filePath(file)).permissions() & QFileDevice::WriteOwner);
        }
        // The template stays as it was: read-only files of its own period.
        const QString tpl = schema::templateFolder();
        QVERIFY(!(QFileInfo(QDir(tpl).filePath(schema::kMainFile)).permissions() & QFileDevice::WriteOwner));
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        fb::Database db(set.mainPath());
        db.open();
        // Year and month are joined into one number, so a single count covers both; the period
        // 2024 and 4 would read 202404. The set made for tests keeps the template's own period.
        QCOMPARE(count(db, QStringLiteral("select GLOBAL_SETTINGS_YEAR * 100 + GLOBAL_SETTINGS_MONTH "
                                          "from T_GLOBAL_SETTINGS")),
                 schema::kTemplateYear * 100 + schema::kTemplateMonth0);
        // Sets for tests go without forced writes, while the set made above for real use has to
        // have them on.
        QCOMPARE(count(db, QStringLiteral("select mon$forced_writes from mon$database")), 0);
    }

    void aMissingTemplateIsMadeOnceByTheStatementPath()
    {
        // An empty template root: the first creation makes the template (cut
        // short here, to keep the test quick) and a killed maker leaves none
        // that looks ready.
        QTemporaryDir root;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the child at an empty folder for templates. The one shared by the other tests is
        // neither used nor disturbed.
        env.insert(QStringLiteral("DOMSCHET_TEMPLATE_DIR"), root.path());
        p.setProcessEnvironment(env);
        QTemporaryDir home;
        // The child is this same test program in its other mode; it halts when the third step is
        // reported.
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--create-stop-at"), QStringLiteral("3"), home.filePath(QStringLiteral("data"))});
        QVERIFY(p.waitForStarted());
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // Also ends when the child exits by itself, so an early failure shows up at once with its
        // output and not after the full wait.
        while (!out.contains("STOP") && p.state() == QProcess::Running && t.elapsed() < testsupport::waitGuardMs) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        QVERIFY2(out.contains("STOP"), out.constData());
        // The child gets no chance to tidy up, as in a power cut, so whatever it had written so
        // far stays on the disk.
        p.kill();
        p.waitForFinished();
        // A finished template stands in a folder named after the schema version. Nothing of that
        // name may exist while the work is incomplete, or the next creation would copy a half-made
        // template.
        QVERIFY(!QFileInfo::exists(root.filePath(schema::schemaVersion())));
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("data/BAZA.GDB"))));
    }

    // The creation is cut (kill -9) at each of its steps, into a new folder
    // and into one that exists; the next run of the script makes or finishes
    // the set, and registers it once.
    void killAtEachStepLeavesNoSetAndTheNextRunMakesOne_data()
    {
        // The two cases end differently: a folder that is not there yet can be moved into place in
        // one step, while an existing one gets its files one after another. Hence the different
        // least numbers of steps at the end of the test, 5 and 7.
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("new folder") << false;
        QTest::newRow("folder exists") << true;
    }
    void killAtEachStepLeavesNoSetAndTheNextRunMakesOne()
    {
        QFETCH(bool, folderExists);
        // The template has to be at hand before the children start, so that the steps they count
        // are those of making a set from it.
        QVERIFY(!schema::templateFolder().isEmpty());
        // Looked up relative to this source file, which works because main sets the source path.
        const QString script = QFINDTESTDATA("../../scripts/ensure-set");
        QVERIFY(!script.isEmpty());
        int cutSteps = 0;
        // The loop has no upper limit because the number of steps is not known here. It ends when
        // a child finishes before reaching its step: with 7 steps, the child started with 8 prints
        // DONE. Each round has a fresh home folder.
        for (int step = 1;; ++step) {
            QTemporaryDir home;
            const QString data = home.filePath(QStringLiteral("data"));
            if (folderExists)
                QVERIFY(QDir().mkpath(data));
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--create-stop-at"), QString::number(step), data});
            QVERIFY(child.waitForStarted());
            QByteArray out;
            QElapsedTimer t;
            t.start();
            while (!out.contains("STOP") && !out.contains("DONE") && t.elapsed() < testsupport::waitGuardMs) {
                child.waitForReadyRead(100);
                // The output is collected, since a single read may bring only part of the line.
                out += child.readAllStandardOutput();
            }
            if (out.contains("DONE")) {
                child.waitForFinished();
                break;
            }
            QVERIFY2(out.contains("STOP"), out.constData());
            ++cutSteps;
            child.kill();
            child.waitForFinished();
            const QString where = QString::fromUtf8(out).trimmed();
            // The main file is put in place last, so after a cut at whichever step it must not be
            // there. That is what lets its presence stand for a finished set.
            QVERIFY2(!QFileInfo::exists(data + QStringLiteral("/BAZA.GDB")), qPrintable(where));
            QVERIFY2(!schema::checkSet(data).isEmpty(), qPrintable(where));

            QProcess ensure;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The script learns from these two variables where the built tools are and which home
            // folder to use, so it works on this round's folder and not on the user's.
            env.insert(QStringLiteral("BUILD_DIR"), QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
            env.insert(QStringLiteral("DOMSCHET_HOME"), home.path());
            ensure.setProcessEnvironment(env);
            ensure.start(QStringLiteral("bash"), {script});
            QVERIFY(ensure.waitForFinished(testsupport::waitGuardMs));
            const QString said = QString::fromUtf8(ensure.readAllStandardOutput() + ensure.readAllStandardError());
            QVERIFY2(ensure.exitCode() == 0, qPrintable(where + '\n' + said));
            const auto list = dblist::load(home.path());
            // One entry, neither none nor two, wherever the creation was cut.
            QCOMPARE(list.size(), 1);
            QCOMPARE(list.first().path, data + QStringLiteral("/BAZA.GDB"));
            QVERIFY2(schema::checkSet(data).isEmpty(), qPrintable(where + '\n' + said));
            // At a cut before one of these two moves the set was already complete and only partly
            // in place. The script then has to finish the move and say so; after earlier cuts it
            // may start again from the beginning.
            if (where.contains(QStringLiteral("Перенос NACH.GDB")) || where.contains(QStringLiteral("Перенос BAZA.GDB")))
                QVERIFY2(said.contains(QStringLiteral("Завершено прерванное создание")), qPrintable(said));
        }
        // Copy, forced writes, period, the calculation copy, the move(s).
        QVERIFY2(cutSteps >= (folderExists ? 7 : 5), qPrintable(QString::number(cutSteps)));
    }
};

// Run as a child by the kill tests: creates a set in FOLDER and stops for
// good before the STEP-th step it reports, saying which; "DONE" when the
// creation had fewer steps.
int createAndStop(int stopAt, const QString &folder)
{
    int seen = 0;
    schema::CreateOptions opt;
    // Called from inside the creation when a step is reported, before its work is done. Halting
    // here freezes the creation between two steps, with stopAt counted from 1.
    opt.progress = [&](const QString &step) {
        if (++seen == stopAt) {
            std::printf("STOP %s\n", step.toUtf8().constData());
            // The output goes to a pipe and would otherwise stay in the buffer: the parent would
            // wait for STOP in vain.
            std::fflush(stdout);
            // Never returns. Leaving the callback or throwing would let the creation go on or
            // clean up, and the parent wants to kill it exactly in this state.
            for (;;)
                QThread::sleep(60);
        }
    };
    try {
        schema::createDatabaseSet(folder, opt);
    } catch (const fb::Error &e) {
        std::printf("FAILED %s\n", e.message().toUtf8().constData());
        return 1;
    }
    // Reached only when fewer than stopAt steps were reported. The parent ends its loop at this
    // word.
    std::printf("DONE\n");
    return 0;
}

// Written out instead of using QTEST_MAIN, because the child mode has to be recognised before
// QTest reads the arguments and rejects one it does not know.
int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--create-stop-at") {
        QCoreApplication app(argc, argv);
        // A step that is not a number becomes 0, which the counter never equals, so the creation
        // would run to its end.
        return createAndStop(QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestSchema tc;
    // Gives QFINDTESTDATA the folder of this source file; QTEST_MAIN would have done this by
    // itself.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_schema.moc"
