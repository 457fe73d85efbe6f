/*
 * Runs the account transfer between two real temporary databases and checks what it leaves in the
 * destination. Before a test runs, fresh source and destination databases are built with
 * deliberately different rows, so copied, deleted and untouched data can be told apart. The tests
 * then call the transfer through its object, its free function or its month-archive entry, reopen
 * the destination and compare rows, generators and trigger states. Failure cases look for a thrown
 * error and for the destination's old account 9 still in place. The last tests check the table
 * rules and archive file names without running a transfer.
 */
#include "shell/appcontext.h"
#include "shell/connection.h"
#include "shell/transferdb.h"
#include "platform/fbdb.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using fb::Value;

namespace {

using Rows = QVector<QVector<Value>>;

// The rows are copied out before the commit ends the query's transaction, so a check leaves no
// read transaction open to get in the way of later DDL or of the transfer.
Rows select(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    Rows r = q.rows();
    q.transaction()->commit();
    return r;
}

// A step of 0 makes gen_id return the current value without advancing the generator, and
// rdb$database has exactly one row, hence at(0).at(0). The name is pasted into the SQL because an
// identifier can't be a parameter.
qint64 generator(fb::Database &db, const QString &name)
{
    return select(db, QStringLiteral("select gen_id(%1, 0) from rdb$database").arg(name)).at(0).at(0).toInt();
}

// A table of every column kind the transfer must carry unchanged, in both databases.
const char *kKindsTable =
    "CREATE TABLE T_SALDO_IN_LS (SALDO_IN_LS_NPP INTEGER NOT NULL PRIMARY KEY, SALDO_IN_LS_NOMLS_ID INTEGER, "
    "SALDO_IN_LS_SUM NUMERIC(15,2), SALDO_IN_LS_BIG BIGINT, SALDO_IN_LS_D DOUBLE PRECISION, SALDO_IN_LS_F FLOAT, "
    "SALDO_IN_LS_DT DATE, SALDO_IN_LS_TM TIME, SALDO_IN_LS_TS TIMESTAMP, SALDO_IN_LS_C CHAR(5), SALDO_IN_LS_V VARCHAR(20), "
    "SALDO_IN_LS_NOTE BLOB SUB_TYPE TEXT, SALDO_IN_LS_BIN BLOB SUB_TYPE 0, SALDO_IN_LS_FLAG BOOLEAN, "
    "SALDO_IN_LS_TWICE COMPUTED BY (SALDO_IN_LS_SUM * 2))";

} // namespace

class TestTransferDb : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempDatabaseSet> set;
    // Declared after the set so that they are destroyed before it: members go in reverse order,
    // and the connections must not outlive the files they are open on.
    std::unique_ptr<fb::Database> src, dst;

    // Running the same DDL on both sides keeps their columns identical, which the tests comparing
    // "select *" results rely on.
    void both(const QString &ddl)
    {
        fb::executeDdl(*src, ddl);
        fb::executeDdl(*dst, ddl);
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so a test may
    // spoil either database freely. If a check in here fails, the test function itself is skipped.
    void init()
    {
        set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(set->isValid());
        // A month archive has the main schema; the calculation database too.
        src = std::make_unique<fb::Database>(set->mainPath());
        dst = std::make_unique<fb::Database>(set->calcPath());
        src->open();
        dst->open();
        // The schema's own T_SALDO_IN_LS (an account table) gives way to the
        // fixture's table of every column kind.
        for (fb::Database *db : {src.get(), dst.get()}) {
            // Firebird refuses to drop a table that a procedure still depends on, so the dependent
            // procedures are found and dropped first. One procedure can have several dependency
            // rows, one for each column it uses, hence distinct; the system names are padded with
            // blanks, hence trim.
            const Rows procs = select(*db, QStringLiteral(
                "select distinct trim(rdb$dependent_name) from rdb$dependencies "
                "where rdb$depended_on_name = 'T_SALDO_IN_LS' and rdb$dependent_type = 5"));
            for (const auto &p : procs)
                fb::executeDdl(*db, QStringLiteral("DROP PROCEDURE ") + p.at(0).toString());
            fb::executeDdl(*db, QStringLiteral("DROP TABLE T_SALDO_IN_LS"));
        }
        both(QString::fromLatin1(kKindsTable));
        both(QStringLiteral("CREATE GENERATOR GEN_FIXTURE"));
        // A table missing on one side does not stop the transfer, unlike a missing column or
        // generator, which refusedBeforeAnythingChanges expects to be refused.
        fb::executeDdl(*src, QStringLiteral("CREATE TABLE X_ONLY_SOURCE (A INTEGER)"));
        fb::executeDdl(*dst, QStringLiteral("CREATE TABLE X_ONLY_DEST (A INTEGER)"));
        // Triggers that would spoil the copied rows if they fired; one was off before.
        fb::executeDdl(*dst, QStringLiteral(
            "CREATE TRIGGER TR_SPOIL FOR T_SALDO_IN_LS ACTIVE BEFORE INSERT AS BEGIN NEW.SALDO_IN_LS_SUM = -1; END"));
        // Tells "switch back on what was on" from "switch everything on": a transfer doing the
        // latter would leave this trigger active.
        fb::executeDdl(*dst, QStringLiteral(
            "CREATE TRIGGER TR_WAS_OFF FOR T_GILEC INACTIVE BEFORE INSERT AS BEGIN NEW.GILEC_NOMLS_ID = -5; END"));

        // Source: three accounts, residents of two, every kind of value with NULLs.
        for (int ls : {1, 2, 3})
            fb::execute(*src, QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_KW_BUKVA) values (?, ?, ?)"),
                        {ls, QStringLiteral("00%1").arg(ls), ls == 1 ? Value() : Value(QStringLiteral("а"))});
        // Residents 10 and 11 belong to account 1 and 12 to account 2. Account 3 gets none, which
        // accountWithoutRowsEndsEmpty needs.
        fb::execute(*src, QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID) values (10, 1)"));
        fb::execute(*src, QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID) values (11, 1)"));
        fb::execute(*src, QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID) values (12, 2)"));
        const QString ins = QStringLiteral(
            "insert into T_SALDO_IN_LS (SALDO_IN_LS_NPP, SALDO_IN_LS_NOMLS_ID, SALDO_IN_LS_SUM, SALDO_IN_LS_BIG, SALDO_IN_LS_D, "
            "SALDO_IN_LS_F, SALDO_IN_LS_DT, SALDO_IN_LS_TM, SALDO_IN_LS_TS, SALDO_IN_LS_C, SALDO_IN_LS_V, SALDO_IN_LS_NOTE, "
            "SALDO_IN_LS_BIN, SALDO_IN_LS_FLAG) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Values chosen to show damage in transit. Decimal(123456789012, 2) is 1234567890.12;
        // 9007199254740993 is 2^53 + 1, which a detour through double would round to ...992; the
        // text ends in two blanks that trimming would lose; the bytes start with a zero, so their
        // length of 3 is given explicitly. The computed column is left out because it can't be
        // written.
        fb::execute(*src, ins,
                    {1, 1, Decimal(123456789012, 2), qint64(9007199254740993LL), 0.1, 0.5, QDate(2008, 2, 29),
                     QTime(23, 59, 58, 123), QDateTime(QDate(2009, 3, 5), QTime(1, 2, 3, 456)), QStringLiteral("ab"),
                     QStringLiteral("хвост  "), QStringLiteral("длинный текст"), QByteArray("\x00\x01\xff", 3), true});
        // The key and the account are set and the other twelve columns are NULL, to show that NULL
        // does not turn into 0 or an empty string.
        fb::execute(*src, ins, {2, 1, Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(),
                                Value(), Value(), Value(), Value()});
        // Belongs to account 2, so a transfer of account 1 must leave it behind.
        fb::execute(*src, ins, {3, 2, Decimal(100, 2), 1, 1.0, 1.0, QDate(2008, 1, 1), QTime(0, 0), QDateTime(),
                                QStringLiteral("x"), QStringLiteral("y"), Value(), Value(), false});
        fb::execute(*src, QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_NAME) values (501, 'Вода')"));
        // The destination gets a row in this table too. Ending empty therefore proves both that
        // the old row was deleted and that this one was not copied.
        fb::execute(*src, QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NPP, SPRAVKI_NOMLS_ID) values (1, 1)"));
        // 5000000000 does not fit in 32 bits, and the -7 below checks the sign, so a generator
        // value cut short or read as unsigned would show.
        fb::executeDdl(*src, QStringLiteral("SET GENERATOR GEN_T_LS TO 5000000000"));
        fb::executeDdl(*src, QStringLiteral("SET GENERATOR GEN_FIXTURE TO -7"));

        // Destination: what an earlier recalculation left there.
        fb::execute(*dst, QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS) values (9, '009')"));
        // These old rows have keys the source does not use, such as 90 against 10 to 12, so a
        // leftover can't be mistaken for a copied row.
        fb::execute(*dst, QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID) values (90, 9)"));
        fb::execute(*dst, QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_NAME) values (900, 'Старая')"));
        fb::execute(*dst, QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NPP, SPRAVKI_NOMLS_ID) values (9, 9)"));
        fb::execute(*dst, QStringLiteral("insert into X_ONLY_DEST values (42)"));
    }

    // Runs after a failed test as well. The connections are released before the set they were
    // opened from.
    void cleanup()
    {
        src.reset();
        dst.reset();
        set.reset();
    }

    void oneAccountIsCarriedExactly()
    {
        transferdb::AccountTransfer t;
        t.IBDatabaseOldModel = src.get();
        t.IBDatabaseNewModel = dst.get();
        t.TransferAccountId = 1;
        t.TransferDatabase();
        // The transfer closes both databases when it ends, so the test has to open them again
        // before it can read anything.
        QVERIFY(!src->isOpen());
        QVERIFY(!dst->isOpen());
        // The first and last of the four lines report the triggers being switched off and on
        // again, so the copying lies between them. Only the start of the text is compared because
        // a changing date follows it.
        QCOMPARE(t.logLines.size(), 4);
        QVERIFY(t.logLines[0].startsWith(QStringLiteral("Отключены тригеры в базе приемнике: дата ")));
        QVERIFY(t.logLines[3].startsWith(QStringLiteral("Включены тригеры в базе приемнике: дата ")));

        src->open();
        dst->open();
        // Account tables: exactly the account's rows, every value as it was (NULLs too).
        QCOMPARE(select(*dst, QStringLiteral("select * from T_LS order by LS_NPP")),
                 select(*src, QStringLiteral("select * from T_LS where LS_NPP = 1")));
        QCOMPARE(select(*dst, QStringLiteral("select * from T_GILEC order by GILEC_NPP")),
                 select(*src, QStringLiteral("select * from T_GILEC where GILEC_NOMLS_ID = 1 order by GILEC_NPP")));
        const Rows kinds = select(*dst, QStringLiteral("select * from T_SALDO_IN_LS order by SALDO_IN_LS_NPP"));
        QCOMPARE(kinds, select(*src, QStringLiteral("select * from T_SALDO_IN_LS where SALDO_IN_LS_NOMLS_ID = 1 "
                                                     "order by SALDO_IN_LS_NPP")));
        // Two empty results would also compare equal, so the size pins down that rows 1 and 2
        // really arrived.
        QCOMPARE(kinds.size(), 2);
        QCOMPARE(kinds[0][2], Value(Decimal(123456789012, 2))); // the trigger did not fire
        QCOMPARE(kinds[0][3], Value(qint64(9007199254740993LL)));
        // Of the fifteen columns, 0 and 1 are the key and the account, and 14 is the computed one;
        // the loop covers 2 to 13, the ones inserted as NULL. The column number is the failure
        // message.
        for (int c = 2; c < kinds[1].size() - 1; ++c)
            QVERIFY2(kinds[1][c].isNull(), qPrintable(QString::number(c)));
        // Whole tables equal the source; the listed ones end empty.
        QCOMPARE(select(*dst, QStringLiteral("select * from S_USLUG order by USLUG_NPP")),
                 select(*src, QStringLiteral("select * from S_USLUG order by USLUG_NPP")));
        QCOMPARE(select(*dst, QStringLiteral("select * from S_MONTH order by MONTH_NPP")),
                 select(*src, QStringLiteral("select * from S_MONTH order by MONTH_NPP")));
        QVERIFY(select(*dst, QStringLiteral("select SPRAVKI_NPP from T_SPRAVKI")).isEmpty());
        // A table only the destination has is left alone.
        QCOMPARE(select(*dst, QStringLiteral("select A from X_ONLY_DEST")).value(0).value(0), Value(42));
        // Generators, 64-bit and negative, equal the source.
        QCOMPARE(generator(*dst, QStringLiteral("GEN_T_LS")), qint64(5000000000LL));
        // The destination's generator was created at its starting value, so -7 can only have come
        // from the source.
        QCOMPARE(generator(*dst, QStringLiteral("GEN_FIXTURE")), qint64(-7));
        // Triggers as they were: the active one on, the one that was off still off.
        const Rows trig = select(*dst, QStringLiteral(
            "select trim(rdb$trigger_name), coalesce(rdb$trigger_inactive, 0) from rdb$triggers "
            "where rdb$trigger_name in ('TR_SPOIL', 'TR_WAS_OFF') order by 1"));
        // A NULL flag counts as active, hence the coalesce in the query. Ordering by name fixes
        // which row comes first.
        QCOMPARE(trig, (Rows{{QStringLiteral("TR_SPOIL"), 0}, {QStringLiteral("TR_WAS_OFF"), 1}}));
        // Looks past the two fixture triggers: no other user trigger of the schema may be left
        // switched off by the transfer.
        const Rows active = select(*dst, QStringLiteral(
            "select count(*) from rdb$triggers where coalesce(rdb$system_flag, 0) = 0 "
            "and rdb$trigger_inactive = 1 and rdb$trigger_name <> 'TR_WAS_OFF'"));
        QCOMPARE(active[0][0], Value(0));
        // The source is only read.
        QCOMPARE(select(*src, QStringLiteral("select count(*) from T_LS"))[0][0], Value(3));
    }

    void referencedTablesGoInFirst()
    {
        // The referring table sorts first by name; rows must still go in parents first.
        both(QStringLiteral("CREATE TABLE B_PARENT (P INTEGER NOT NULL PRIMARY KEY)"));
        // In plain name order A_CHILD would be filled first, and its row pointing at parent 1
        // would break the foreign key because B_PARENT does not hold 1 yet. Emptying needs the
        // opposite order, since the destination's child still points at parent 2.
        both(QStringLiteral("CREATE TABLE A_CHILD (C INTEGER, P INTEGER REFERENCES B_PARENT (P))"));
        for (fb::Database *db : {src.get(), dst.get()}) {
            // The source uses parent 1 and the destination parent 2, so the final rows show which
            // side they came from.
            fb::execute(*db, QStringLiteral("insert into B_PARENT values (?)"), {db == src.get() ? 1 : 2});
            fb::execute(*db, QStringLiteral("insert into A_CHILD values (10, ?)"), {db == src.get() ? 1 : 2});
        }
        transferdb::transferAccount(*src, *dst, 1);
        dst->open();
        QCOMPARE(select(*dst, QStringLiteral("select C, P from A_CHILD")), (Rows{{10, 1}}));
        QCOMPARE(select(*dst, QStringLiteral("select P from B_PARENT")), (Rows{{1}}));
    }

    void accountWithoutRowsEndsEmpty()
    {
        // Account 3 has a T_LS row but no residents or balances. The destination's resident 90
        // must still be deleted, although nothing replaces it.
        transferdb::transferAccount(*src, *dst, 3);
        dst->open();
        QCOMPARE(select(*dst, QStringLiteral("select LS_NPP from T_LS")), (Rows{{3}}));
        QVERIFY(select(*dst, QStringLiteral("select * from T_GILEC")).isEmpty());
        QVERIFY(select(*dst, QStringLiteral("select * from T_SALDO_IN_LS")).isEmpty());
    }

    void failureLeavesDestinationAsItWas()
    {
        // A destination column that can't take the source's value, in a table
        // copied after the account tables were already refilled.
        fb::executeDdl(*src, QStringLiteral("CREATE TABLE Z_NARROW (Z VARCHAR(20))"));
        // The source text has 14 characters: it fits VARCHAR(20) there but not VARCHAR(2) here, so
        // the insert fails in the middle of the copying.
        fb::executeDdl(*dst, QStringLiteral("CREATE TABLE Z_NARROW (Z VARCHAR(2))"));
        fb::execute(*src, QStringLiteral("insert into Z_NARROW values ('слишком длинно')"));
        bool thrown = false;
        try {
            transferdb::transferAccount(*src, *dst, 1);
        } catch (const fb::Error &e) {
            thrown = true;
            QVERIFY2(e.message().contains(QStringLiteral("Z_NARROW")), qPrintable(e.message()));
        }
        // Without this flag a transfer that raised no error would pass unnoticed, because the
        // checks in the catch block would never run.
        QVERIFY(thrown);
        dst->open();
        // Account 9 is back although T_LS had already been refilled with account 1, so the deletes
        // and inserts were undone together. The checks below show the same for an emptied table
        // and for the triggers.
        QCOMPARE(select(*dst, QStringLiteral("select LS_NPP from T_LS")), (Rows{{9}}));
        QCOMPARE(select(*dst, QStringLiteral("select count(*) from T_SPRAVKI"))[0][0], Value(1));
        QCOMPARE(select(*dst, QStringLiteral("select coalesce(rdb$trigger_inactive, 0) from rdb$triggers "
                                              "where rdb$trigger_name = 'TR_SPOIL'"))[0][0],
                 Value(0));
    }

    // The setup DDL is run on the source alone, which creates the mismatch. The last column is a
    // piece of text the error must contain, so that the message tells the user what is wrong.
    void refusedBeforeAnythingChanges_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<qint64>("account");
        QTest::addColumn<QString>("named");
        QTest::newRow("no account") << QString() << qint64(0) << QStringLiteral("лицевой");
        QTest::newRow("column the destination lacks")
            << QStringLiteral("ALTER TABLE T_SPRAVKI ADD SPRAVKI_NEW INTEGER") << qint64(1)
            << QStringLiteral("SPRAVKI_NEW");
        QTest::newRow("generator the destination lacks") << QStringLiteral("CREATE GENERATOR GEN_ONLY_SOURCE")
                                                         << qint64(1) << QStringLiteral("GEN_ONLY_SOURCE");
    }
    void refusedBeforeAnythingChanges()
    {
        QFETCH(QString, setup);
        QFETCH(qint64, account);
        QFETCH(QString, named);
        // The "no account" row needs no schema change: account 0 is enough to be refused.
        if (!setup.isEmpty())
            fb::executeDdl(*src, setup);
        bool thrown = false;
        try {
            transferdb::transferAccount(*src, *dst, account);
        } catch (const fb::Error &e) {
            thrown = true;
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
        }
        QVERIFY(thrown);
        dst->open();
        QCOMPARE(select(*dst, QStringLiteral("select LS_NPP from T_LS")), (Rows{{9}}));
    }

    void sameFileIsRefused()
    {
        // A second connection object on the destination's own file. Comparing object addresses
        // would not notice the clash; going on would mean emptying the very tables to be read.
        fb::Database again(set->calcPath());
        bool thrown = false;
        try {
            transferdb::transferAccount(again, *dst, 1);
        } catch (const fb::Error &e) {
            thrown = true;
        }
        QVERIFY(thrown);
        dst->open();
        QCOMPARE(select(*dst, QStringLiteral("select LS_NPP from T_LS")), (Rows{{9}}));
    }

    void monthArchiveIntoTheCalculationDatabase()
    {
        // The closed month's archive is a copy of the main database beside it.
        src->close();
        // Both connections are closed before the file is copied, so that the copy is not taken
        // from a database still in use.
        dst->close();
        // The name is the month followed by the year, without a zero in front: February 2008 gives
        // 22008.gdb.
        const QString archive = QDir(set->folder()).filePath(QStringLiteral("22008.gdb"));
        QVERIFY(QFile::copy(set->mainPath(), archive));
        QFile::setPermissions(archive, QFile::ReadOwner | QFile::WriteOwner);
        // The month transfer takes no databases as arguments; it works on the program's own
        // connections, which this call opens.
        QCOMPARE(connection::connectPath(set->mainPath()), connection::Outcome::Connected);
        QStringList lines;
        transferdb::Options opt;
        opt.log = [&](const QString &l) { lines << l; };
        // The arguments are year, month and account. Account 2 has the single resident 12, which
        // is what the destination must hold afterwards.
        transferdb::transferMonthToCalculation(2008, 2, 2, opt);
        QCOMPARE(lines.size(), 4);
        QVERIFY(app().IBDatabaseArhive.isOpen());
        QCOMPARE(select(app().IBDatabaseArhive, QStringLiteral("select GILEC_NPP from T_GILEC")), (Rows{{12}}));
        // A month without an archive says which file it missed.
        bool thrown = false;
        try {
            transferdb::transferMonthToCalculation(2007, 5, 2);
        } catch (const fb::Error &e) {
            thrown = true;
            QVERIFY2(e.message().contains(QStringLiteral("52007.gdb")), qPrintable(e.message()));
        }
        QVERIFY(thrown);
        // Unlike transferAccount, the month transfer leaves the calculation database open for the
        // program, even when it fails.
        QVERIFY(app().IBDatabaseArhive.isOpen());
        // These connections belong to the program and not to this class, so cleanup() would not
        // close them before the files go.
        app().closeConnections();
    }

    void rules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("key");
        QTest::newRow("account") << QStringLiteral("T_LS") << int(transferdb::Rule::Account) << QStringLiteral("LS_NPP");
        // Lower case, a blank inside the name and one at its end must all be ignored when the rule
        // is looked up.
        QTest::newRow("case and blanks") << QStringLiteral("t_gil ec ") << int(transferdb::Rule::Account)
                                         << QStringLiteral("GILEC_NOMLS_ID");
        // Only an account rule has a key column; for the other two the key stays empty.
        QTest::newRow("left empty") << QStringLiteral(" t_users") << int(transferdb::Rule::LeaveEmpty) << QString();
        QTest::newRow("whole") << QStringLiteral("S_USLUG") << int(transferdb::Rule::Whole) << QString();
    }
    void rules()
    {
        QFETCH(QString, name);
        QFETCH(int, rule);
        QFETCH(QString, key);
        QString k;
        QCOMPARE(int(transferdb::ruleFor(name, &k)), rule);
        QCOMPARE(k, key);
        // Fixed sizes catch a table dropped from or added to either list by accident. A deliberate
        // change to a list has to change the number here as well.
        QCOMPARE(transferdb::emptiedTables().size(), 66);
        QCOMPARE(transferdb::accountTables().size(), 18);
    }

    void monthArchiveNames()
    {
        QCOMPARE(transferdb::monthArchiveName(dblist::target(QStringLiteral("/data/BAZA.GDB")),
                                              QStringLiteral("/data"), 2005, 1),
                 QStringLiteral("/data/12005.gdb"));
        // A network path becomes server, drive and folder: \\srv\d\base turns into srv:d:\base,
        // with the backslashes kept. The local folder passed in has no part in the result, and
        // December 2005 gives 122005.
        QCOMPARE(transferdb::monthArchiveName(dblist::target(QStringLiteral("\\\\srv\\d\\base\\BAZA.GDB")),
                                              QStringLiteral("/home/x"), 2005, 12),
                 QStringLiteral("srv:d:\\base\\122005.gdb"));
    }
};

// Starts a QCoreApplication without a GUI, so the test needs no display. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTransferDb)
#include "tst_transferdb.moc"
