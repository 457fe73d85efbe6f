// Statement texts as the server must see them, and prepared statements kept
// only while the metadata they were made for stays the same.
#include "platform/fbdb.h"
#include "platform/schema.h"

#include <QTemporaryDir>
#include <QtTest>

class TestStatements : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<fb::Database> m_db;

private slots:
    void initTestCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("STMT.FDB"));
        fb::Database::create(path, false);
        m_db = std::make_unique<fb::Database>(path);
        m_db->open();
    }

    // ":i" inside the body of EXECUTE BLOCK is a variable; only the input list binds.
    void executeBlockBodyGoesVerbatim()
    {
        fb::Query q(m_db.get());
        q.setSql(QStringLiteral(
            "execute block (N integer = :N, S varchar(20) = :S) returns (TOTAL integer, TXT varchar(40)) as\n"
            "declare i integer = 0;\n"
            "begin\n"
            "  TOTAL = 0;\n"
            "  while (:i < :N) do begin TOTAL = TOTAL + :i; i = i + 1; end\n"
            "  TXT = :S || ' :i ' || q'{:N}';\n"
            "  suspend;\n"
            "end"));
        q.setParam(QStringLiteral("N"), 5);
        q.setParam(QStringLiteral("S"), QStringLiteral("sum"));
        q.open();
        QCOMPARE(q.field(QStringLiteral("TOTAL")).toInt(), 10);
        QCOMPARE(q.field(QStringLiteral("TXT")).toString(), QStringLiteral("sum :i :N"));
        QVERIFY_THROWS_EXCEPTION(fb::Error, q.setParam(QStringLiteral("I"), 1));
        q.transaction()->commit();

        // Without an input list nothing in it is a parameter.
        fb::Query plain(m_db.get());
        plain.setSql(QStringLiteral("execute block returns (R integer) as declare x integer = 2; begin R = :x * 3; suspend; end"));
        plain.open();
        QCOMPARE(plain.field(0).toInt(), 6);
        plain.transaction()->commit();
    }

    // q'...' literals in every delimiter form are text, as are their ":X".
    void quotedLiteralsAreSkipped_data()
    {
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("text");
        QTest::newRow("braces") << QStringLiteral("q'{a :X b}'") << QStringLiteral("a :X b");
        QTest::newRow("parens") << QStringLiteral("Q'(:X)'") << QStringLiteral(":X");
        QTest::newRow("brackets") << QStringLiteral("q'[:X's]'") << QStringLiteral(":X's");
        QTest::newRow("angles") << QStringLiteral("q'<:X>'") << QStringLiteral(":X");
        QTest::newRow("other char") << QStringLiteral("q'!it's :X!'") << QStringLiteral("it's :X");
        QTest::newRow("plain") << QStringLiteral("'it''s :X'") << QStringLiteral("it's :X");
    }
    void quotedLiteralsAreSkipped()
    {
        QFETCH(QString, literal);
        QFETCH(QString, text);
        fb::Query q(m_db.get());
        q.setSql(QStringLiteral("select cast(%1 as varchar(20)), cast(:Y as integer) from rdb$database").arg(literal));
        q.setParam(QStringLiteral("Y"), 7);
        QVERIFY_THROWS_EXCEPTION(fb::Error, q.setParam(QStringLiteral("X"), 1));
        q.open();
        QCOMPARE(q.field(0).toString(), text);
        QCOMPARE(q.field(1).toInt(), 7);
        q.transaction()->commit();
    }

    // Routine bodies pass as they stand, through the plain execute too.
    void routineDdlPassesUntouched()
    {
        fb::execute(*m_db, QStringLiteral(
            "create or alter procedure P_TWICE (A integer) returns (B integer) as\n"
            "declare t integer; begin t = :A; B = :t * 2; suspend; end"));
        fb::execute(*m_db, QStringLiteral(
            "create function F_INC (A integer) returns integer as begin return :A + 1; end"));
        fb::Query q(m_db.get());
        q.setSql(QStringLiteral("select B, F_INC(:V) from P_TWICE(:V)"));
        q.setParam(QStringLiteral("V"), 4);
        q.open();
        QCOMPARE(q.field(0).toInt(), 8);
        QCOMPARE(q.field(1).toInt(), 5);
        q.transaction()->commit();
    }

    void queriesSeeAlteredTables()
    {
        fb::execute(*m_db, QStringLiteral("create table T_A (A_ID integer)"));
        fb::execute(*m_db, QStringLiteral("insert into T_A values (1)"));
        fb::Query q(m_db.get());
        q.setSql(QStringLiteral("select * from T_A"));
        q.open();
        QCOMPARE(q.columns().size(), 1);
        q.transaction()->commit();
        fb::Query ins(m_db.get());
        ins.setSql(QStringLiteral("insert into T_A values (2)"));
        ins.execCommit();

        fb::executeDdl(*m_db, QStringLiteral("alter table T_A add A_NAME varchar(10)"));
        q.open();
        QCOMPARE(q.columns().size(), 2);
        QCOMPARE(q.columns().at(1).name, QStringLiteral("A_NAME"));
        q.transaction()->commit();
        // The kept insert is made anew too: one value for two columns.
        QVERIFY_THROWS_EXCEPTION(fb::Error, ins.execCommit());
        ins.transaction()->rollback();

        // A query fetched and committed does not keep the table in use.
        q.open();
        q.transaction()->commit();
        fb::executeDdl(*m_db, QStringLiteral("drop table T_A"));
        QVERIFY_THROWS_EXCEPTION(fb::Error, q.open());
        q.transaction()->rollback();
    }

    // Rows fetched with an empty text slot take their texts before they are
    // inserted: a value, an empty text apart from a null, four-byte
    // characters as long as the column; a longer one is refused.
    void fetchedRowsTakeTextsBeforeTheirInsert()
    {
        fb::execute(*m_db, QStringLiteral("create table T_TEXT_FROM (S_ID integer, S_KEY bigint)"));
        fb::execute(*m_db, QStringLiteral("create table T_TEXT_TO (D_ID integer, D_KEY bigint, D_TEXT varchar(5))"));
        for (int i = 1; i <= 4; ++i)
            fb::execute(*m_db, QStringLiteral("insert into T_TEXT_FROM values (?, ?)"), {i, qint64(i) * 10000000000LL});
        fb::Transaction tr(m_db.get());
        fb::Query read(m_db.get(), &tr), ins(m_db.get(), &tr);
        read.setSql(QStringLiteral("select S_ID as D_ID, S_KEY as D_KEY, cast(null as varchar(5) character set utf8) "
                                   "as D_TEXT from T_TEXT_FROM order by S_ID"));
        ins.setSql(QStringLiteral("insert into T_TEXT_TO (D_ID, D_KEY, D_TEXT) values (?, ?, ?)"));
        fb::RowBatch rows;
        QVERIFY(fb::Query::fetchRows(read, rows));
        QCOMPARE(rows.size(), qint64(4));
        const int key = rows.column(QStringLiteral("d_key")), text = rows.column(QStringLiteral("D_TEXT"));
        QCOMPARE(rows.column(QStringLiteral("NO_SUCH")), -1);
        qint64 k = 0;
        QVERIFY(rows.integer(2, key, &k));
        QCOMPARE(k, 30000000000LL);
        QVERIFY_THROWS_EXCEPTION(fb::Error, rows.integer(0, text, &k));
        const QByteArray four = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(5).toUtf8();
        rows.setText(0, text, QStringLiteral("Мир").toUtf8());
        rows.setText(1, text, QByteArray("", 0));
        rows.setText(2, text, QByteArray());
        rows.setText(3, text, four);
        QVERIFY_THROWS_EXCEPTION(fb::Error, rows.setText(3, text, four + "x"));
        QVERIFY_THROWS_EXCEPTION(fb::Error, rows.setText(3, key, QByteArray("1")));
        QVERIFY(fb::Query::insertRows(ins, rows));
        tr.commit();
        fb::Query q(m_db.get());
        q.setSql(QStringLiteral("select D_KEY, D_TEXT from T_TEXT_TO order by D_ID"));
        q.open();
        const auto got = q.rows();
        q.transaction()->commit();
        QCOMPARE(got.size(), 4);
        QCOMPARE(got[0].at(1).toString(), QStringLiteral("Мир"));
        QVERIFY(!got[1].at(1).isNull());
        QCOMPARE(got[1].at(1).toString(), QString());
        QVERIFY(got[2].at(1).isNull());
        QCOMPARE(got[3].at(1).toString().toUtf8(), four);
        QCOMPARE(got[3].at(0).toInt(), 40000000000LL);
    }

    // A fetched value of four decimals rounded to kopecks in the row, half to
    // even, equals what the schema's READ form of a column list gives for it
    // in SQL, for every value of four decimals between -3 and 3 and some
    // large ones; a NULL stays, and a column without such decimals is
    // refused.
    void fetchedRowsRoundToKopecksAsTheSchemaReads()
    {
        const QString read = schema::expandTemplates(schema::splitStatements(QStringLiteral(
            "CREATE TEMPLATE COLS AS\n  V NUMERIC(18,4) -- kopecks when read\n;\n"
            "CREATE TEMPLATE RUN (TEXT) AS {TEXT};\n"
            "EXPAND RUN (TEXT = q'[SELECT {COLS:READ} FROM T_HALF_FROM]');"))).value(0);
        QVERIFY(read.contains(QLatin1String("AS V")));
        fb::execute(*m_db, QStringLiteral("create table T_HALF_FROM (N integer, V numeric(18,4), I integer)"));
        fb::execute(*m_db, QStringLiteral("create table T_HALF_TO (N integer, V numeric(18,2), S numeric(18,2), I integer)"));
        {
            fb::Query fill(m_db.get());
            fill.setParamCheck(false);
            fill.setSql(QStringLiteral(
                "execute block as declare i integer = -30000; begin while (i <= 30000) do begin "
                "insert into T_HALF_FROM values (:i, :i * 0.0001, 1); i = i + 1; end "
                "insert into T_HALF_FROM values (100001, 92233720368.5450, 1); "
                "insert into T_HALF_FROM values (100002, -92233720368.5350, 1); "
                "insert into T_HALF_FROM values (100003, 1234567.0050, 1); "
                "insert into T_HALF_FROM values (100004, null, 1); end"));
            fill.exec();
            fill.transaction()->commit();
        }
        const QString sqlRounded = read.mid(read.indexOf(QLatin1String("CAST")));
        fb::Transaction tr(m_db.get());
        fb::Query from(m_db.get(), &tr), into(m_db.get(), &tr);
        from.setSql(QStringLiteral("select N, V, %1, I from T_HALF_FROM order by N")
                        .arg(sqlRounded.left(sqlRounded.indexOf(QLatin1String(" FROM ")))
                                 .replace(QLatin1String("AS V"), QLatin1String("AS S"))));
        into.setSql(QStringLiteral("insert into T_HALF_TO (N, V, S, I) values (?, ?, ?, ?)"));
        fb::RowBatch rows;
        QVERIFY(fb::Query::fetchRows(from, rows));
        QCOMPARE(rows.size(), qint64(60005));
        const int v = rows.column(QStringLiteral("V"));
        for (qint64 r = 0; r < rows.size(); ++r)
            rows.roundHalfEven(r, v, 2);
        QVERIFY_THROWS_EXCEPTION(fb::Error, rows.roundHalfEven(0, rows.column(QStringLiteral("I")), 2));
        QVERIFY_THROWS_EXCEPTION(fb::Error, rows.roundHalfEven(0, v, 5));
        QVERIFY(fb::Query::insertRows(into, rows));
        tr.commit();
        auto value = [this](const QString &sql) {
            fb::Query q(m_db.get());
            q.setSql(sql);
            q.open();
            const fb::Value v = q.field(0);
            q.transaction()->commit();
            return v;
        };
        QCOMPARE(value(QStringLiteral("select count(*) from T_HALF_TO where V is distinct from S")).toInt(), 0);
        fb::Query q(m_db.get());
        q.setSql(QStringLiteral("select list(V, ' ') from (select V from T_HALF_TO where N in "
                                "(50, 150, -250, -350, 12351, 100001, 100002, 100003) order by N)"));
        q.open();
        const QString got = q.field(0).toString();
        q.transaction()->commit();
        QCOMPARE(got, QStringLiteral("-0.04 -0.02 0.00 0.02 1.24 92233720368.54 -92233720368.54 1234567.00"));
        QVERIFY(value(QStringLiteral("select V from T_HALF_TO where N = 100004")).isNull());
        QCOMPARE(value(QStringLiteral("select count(*) from T_HALF_TO where N = 100004 and S is null")).toInt(), 1);
    }

    void closeReleasesTheStatement()
    {
        fb::execute(*m_db, QStringLiteral("create table T_C (C_ID integer)"));
        fb::Query q(m_db.get());
        q.setSql(QStringLiteral("select C_ID from T_C"));
        q.open();
        q.transaction()->commit();
        q.close();
        // Dropped from another connection: nothing of ours holds it.
        fb::Database other(m_db->databaseName());
        other.open();
        // Waiting a little lets the engine ask us to let go of the table.
        fb::Transaction tr(&other, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                    QStringLiteral("wait"), QStringLiteral("lock_timeout=5")});
        fb::Query drop(&other, &tr);
        drop.setParamCheck(false);
        drop.setSql(QStringLiteral("drop table T_C"));
        drop.execCommit();
    }

    void proceduresSeeAlteredInputs()
    {
        fb::executeDdl(*m_db, QStringLiteral(
            "create procedure P_ADD (A integer) returns (R integer) as begin R = A; end"));
        fb::StoredProc sp(m_db.get());
        sp.setProcName(QStringLiteral("P_ADD"));
        sp.setParam(QStringLiteral("A"), 2);
        sp.execCommit();
        QCOMPARE(sp.output(QStringLiteral("R")).toInt(), 2);

        fb::executeDdl(*m_db, QStringLiteral(
            "alter procedure P_ADD (A integer, B integer) returns (R integer, S integer) "
            "as begin R = A + B; S = A * B; end"));
        sp.setParam(QStringLiteral("B"), 5);
        sp.execCommit();
        QCOMPARE(sp.output(QStringLiteral("R")).toInt(), 7); // A kept its value
        QCOMPARE(sp.output(QStringLiteral("S")).toInt(), 10);

        // Again through the plain execute, in the caller's own transaction.
        fb::Query alter(m_db.get(), sp.transaction());
        alter.setSql(QStringLiteral("alter procedure P_ADD (A integer, B integer, C integer) "
                                    "returns (R integer) as begin R = A + B + C; end"));
        alter.execCommit();
        sp.setParam(QStringLiteral("C"), 100);
        sp.execCommit();
        QCOMPARE(sp.output(QStringLiteral("R")).toInt(), 107);
        QVERIFY(sp.output(QStringLiteral("S")).isNull());
        // Unknown names are still refused.
        sp.setParam(QStringLiteral("NOPE"), 1);
        QVERIFY_THROWS_EXCEPTION(fb::Error, sp.execProc());
        sp.transaction()->rollback();
    }

    void findRowComparesNumbersAsNumbers()
    {
        fb::Query q(m_db.get());
        q.setSql(QStringLiteral(
            "select cast(5 as numeric(15,2)) as N, cast('5' as varchar(5)) as T, cast(2.5 as double precision) as D "
            "from rdb$database union all "
            "select cast(7.10 as numeric(15,2)), cast('5.00' as varchar(5)), cast(null as double precision) "
            "from rdb$database"));
        q.open();
        fb::QueryModel m;
        m.load(q);
        QCOMPARE(m.findRow(QStringLiteral("N"), 5), 0);
        QCOMPARE(m.findRow(QStringLiteral("N"), QStringLiteral("7.1")), 1);
        QCOMPARE(m.findRow(QStringLiteral("N"), Decimal(710, 2)), 1);
        QCOMPARE(m.findRow(QStringLiteral("N"), QStringLiteral("abc")), -1);
        QCOMPARE(m.findRow(QStringLiteral("D"), 2.5), 0);
        QCOMPARE(m.findRow(QStringLiteral("D"), fb::Value()), 1);
        // Text columns compare as text.
        QCOMPARE(m.findRow(QStringLiteral("T"), QStringLiteral("5.00")), 1);
        q.transaction()->commit();
    }

    // Rows copied several to a call arrive whole and in the order read, the
    // last ones that fill no block as well; typed by a table laid out
    // otherwise, they go one by one with the same result.
    void insertRowsKeepsEveryRowAndItsOrder_data()
    {
        QTest::addColumn<QString>("typesFrom");
        QTest::newRow("in blocks") << QStringLiteral("T_SRC");
        QTest::newRow("one by one") << QStringLiteral("T_SRC_WIDE");
    }
    void insertRowsKeepsEveryRowAndItsOrder()
    {
        QFETCH(QString, typesFrom);
        const QString cols = QStringLiteral("ID integer, NAME varchar(%1), AMOUNT numeric(18,2), D date");
        if (typesFrom == QLatin1String("T_SRC")) {
            fb::executeDdl(*m_db, QStringLiteral("create table T_SRC (%1)").arg(cols.arg(30)));
            fb::executeDdl(*m_db, QStringLiteral("create table T_SRC_WIDE (%1)").arg(cols.arg(60)));
            // 37 rows: two blocks of 16 and 5 left; every fifth row empty.
            fb::executeDdl(*m_db, QStringLiteral(
                "execute block as declare i integer = 0; begin while (i < 37) do begin "
                "if (mod(i, 5) = 4) then insert into T_SRC (ID) values (:i); else "
                "insert into T_SRC values (:i, substring('abcdefghijklmnopqrstuvwxyz' from 1 for mod(:i, 26) + 1), "
                ":i * 1.25 - 20, dateadd(:i day to date '2010-03-01')); i = i + 1; end end"));
        }
        fb::executeDdl(*m_db, QStringLiteral("recreate table T_DST (DST_NPP integer generated by default as identity, %1)")
                                  .arg(cols.arg(30)));
        const QStringList names{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("AMOUNT"), QStringLiteral("D")};
        fb::Transaction rt(m_db.get()), wt(m_db.get());
        fb::Query read(m_db.get(), &rt);
        read.setSql(QStringLiteral("select ID, NAME, AMOUNT, D from T_SRC order by ID desc"));
        fb::Query ins(m_db.get(), &wt);
        QList<qint64> told;
        const qint64 n = fb::Query::insertRows(read, ins, QStringLiteral("T_DST"), names, typesFrom,
                                               [&](qint64 row) { told << row; });
        wt.commit();
        rt.commit();
        QCOMPARE(n, qint64(37));
        QCOMPARE(told.size(), 37);
        QCOMPARE(told.last(), qint64(36));
        auto rows = [&](const QString &sql) {
            fb::Query q(m_db.get());
            q.setSql(sql);
            q.open();
            QStringList out;
            for (; !q.eof(); q.next())
                out << QStringLiteral("%1|%2|%3|%4").arg(q.field(0).toString(), q.field(1).toString(),
                                                         q.field(2).toString(), q.field(3).toString());
            q.transaction()->commit();
            return out;
        };
        const QStringList copied = rows(QStringLiteral("select ID, coalesce(NAME, '-'), cast(coalesce(AMOUNT, -1) as varchar(20)), "
                                                       "cast(coalesce(D, date '1900-01-01') as varchar(10)) from T_DST order by DST_NPP"));
        QCOMPARE(copied, rows(QStringLiteral("select ID, coalesce(NAME, '-'), cast(coalesce(AMOUNT, -1) as varchar(20)), "
                                             "cast(coalesce(D, date '1900-01-01') as varchar(10)) from T_SRC order by ID desc")));
        QCOMPARE(copied.first().section(QLatin1Char('|'), 0, 0), QStringLiteral("36"));
        QCOMPARE(copied.value(4), QStringLiteral("32|abcdefg|20.00|2010-04-02"));
        QCOMPARE(copied.value(2), QStringLiteral("34|-|-1.00|1900-01-01"));
    }

    // A select with bound parameters feeds the copy with the values bound
    // at the call (in blocks and one by one), and a second call with other
    // values reads them anew; copyRows takes them too.
    void insertRowsTakesTheSelectsParameters_data()
    {
        QTest::addColumn<QString>("typesFrom");
        QTest::newRow("in blocks") << QStringLiteral("T_PSRC");
        QTest::newRow("one by one") << QStringLiteral("T_PSRC_WIDE");
    }
    void insertRowsTakesTheSelectsParameters()
    {
        QFETCH(QString, typesFrom);
        const QString cols = QStringLiteral("ID integer, NAME varchar(%1), AMOUNT numeric(18,2)");
        fb::executeDdl(*m_db, QStringLiteral("recreate table T_PSRC (%1)").arg(cols.arg(30)));
        fb::executeDdl(*m_db, QStringLiteral("recreate table T_PSRC_WIDE (%1)").arg(cols.arg(60)));
        fb::executeDdl(*m_db, QStringLiteral("recreate table T_PDST (%1)").arg(cols.arg(30)));
        fb::executeDdl(*m_db, QStringLiteral("execute block as declare i integer = 0; begin while (i < 40) do begin "
                                             "insert into T_PSRC values (:i, null, :i * 0.5); i = i + 1; end end"));
        const QStringList names{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("AMOUNT")};
        fb::Transaction rt(m_db.get()), wt(m_db.get());
        fb::Query read(m_db.get(), &rt);
        read.setSql(QStringLiteral("select ID, cast(:NAME as type of column T_PSRC.NAME), "
                                   "cast(AMOUNT * cast(:TIMES as integer) as type of column T_PSRC.AMOUNT) from T_PSRC "
                                   "where ID >= :FROM_ID order by ID"));
        fb::Query ins(m_db.get(), &wt);
        read.setParam(QStringLiteral("NAME"), QStringLiteral("первый"));
        read.setParam(QStringLiteral("TIMES"), 2);
        read.setParam(QStringLiteral("FROM_ID"), 3);
        QCOMPARE(fb::Query::insertRows(read, ins, QStringLiteral("T_PDST"), names, typesFrom), qint64(37));
        read.setParam(QStringLiteral("NAME"), QStringLiteral("второй"));
        read.setParam(QStringLiteral("TIMES"), -1);
        read.setParam(QStringLiteral("FROM_ID"), 20);
        QCOMPARE(fb::Query::insertRows(read, ins, QStringLiteral("T_PDST"), names, typesFrom), qint64(20));
        fb::Query one(m_db.get(), &wt);
        one.setSql(QStringLiteral("insert into T_PDST (ID, NAME, AMOUNT) values (?, ?, ?)"));
        read.setParam(QStringLiteral("NAME"), QStringLiteral("третий"));
        read.setParam(QStringLiteral("TIMES"), 10);
        read.setParam(QStringLiteral("FROM_ID"), 38);
        QCOMPARE(fb::Query::copyRows(read, one), qint64(2));
        wt.commit();
        rt.commit();
        fb::Query q(m_db.get());
        q.setSql(QStringLiteral("select NAME, count(*), min(ID), max(ID), sum(AMOUNT) from T_PDST group by NAME order by 3"));
        q.open();
        QStringList got;
        for (; !q.eof(); q.next())
            got << QStringLiteral("%1 %2 %3-%4 %5").arg(q.field(0).toString(), q.field(1).toString(), q.field(2).toString(),
                                                        q.field(3).toString(), q.field(4).toString());
        q.transaction()->commit();
        // 3..39 halves doubled: 3 + ... + 39 = 777; 20..39 halves negated:
        // -(20 + ... + 39) / 2 = -295; 38, 39 halves times ten: 385.
        QCOMPARE(got, (QStringList{QStringLiteral("первый 37 3-39 777.00"), QStringLiteral("второй 20 20-39 -295.00"),
                                   QStringLiteral("третий 2 38-39 385.00")}));
    }

    void cleanupTestCase() { m_db.reset(); }
};

QTEST_GUILESS_MAIN(TestStatements)
#include "tst_fbstatements.moc"
