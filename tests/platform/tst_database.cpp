/*
 * Exercises the Firebird layer and the schema code against real database files made afresh for the
 * test that needs them. The tests go through connections, queries, stored procedures and
 * transactions, and check what comes back from the engine: exact decimals, nulls, blobs, lock
 * conflicts, rollback across two files. Most of them write, commit, and only then read through
 * another query, so the commits are part of what is tested. No test depends on another, since
 * databases are created inside the test that uses them and not shared.
 */
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs the private slots one by one, and a failed QVERIFY or QCOMPARE returns from its
// slot at once. Cleanup therefore rests on the destructors of the locals, not on statements at the
// end of a test.
class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void createsThreeDatabases()
    {
        // The folder is deleted when this object is destroyed. Locals go in reverse order, so the
        // connection declared further down is gone before its file is removed.
        QTemporaryDir dir;
        QElapsedTimer t;
        t.start();
        schema::CreateOptions opt;
        opt.forcedWrites = false;
        schema::createDatabaseSet(dir.path(), opt);
        // How long it takes is a figure to watch, not a pass mark: a loaded
        // machine must not fail the build.
        qInfo("database set created in %lld ms", qint64(t.elapsed()));
        for (const QString &f : {QStringLiteral("BAZA.GDB"), QStringLiteral("NACH.GDB"),
                                 QStringLiteral("RASCHET.GDB")})
            QVERIFY(QFile::exists(dir.filePath(f)));
        fb::Database db(dir.filePath(QStringLiteral("BAZA.GDB")));
        db.open();
        QVERIFY(schema::isOurDatabase(db));
        // A second creation in the same folder refuses and keeps the files.
        QVERIFY_THROWS_EXCEPTION(fb::Error, schema::createDatabaseSet(dir.path(), opt));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("BAZA.GDB"))));
    }

    void numericValuesAreExact()
    {
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        fb::Database db(set.chargesPath());
        db.open();
        fb::execute(db, QStringLiteral("create table T_X (X_NPP integer, X_SUM numeric(15,2), X_R numeric(15,4))"));
        // The amounts cover a trailing zero (0.10), a negative value and 15 significant digits,
        // the full width of numeric(15,2).
        const QStringList amounts = {QStringLiteral("0.01"), QStringLiteral("0.10"), QStringLiteral("1234567890123.45"),
                                     QStringLiteral("-0.07"), QStringLiteral("99999.99")};
        fb::Query ins(&db);
        ins.setSql(QStringLiteral("insert into T_X values (:N, :S, :R)"));
        for (int i = 0; i < amounts.size(); ++i) {
            ins.setParam(QStringLiteral("N"), i);
            ins.setParam(QStringLiteral("S"), *Decimal::parse(amounts[i]));
            ins.setParam(QStringLiteral("R"), *Decimal::parse(QStringLiteral("0.3333")));
            ins.exec();
        }
        // Commits the inserted rows before a second query reads them back.
        ins.transaction()->commit();
        fb::Query q(&db);
        // The subquery does not depend on the outer row, so TOTAL carries the same sum beside each
        // amount.
        q.setSql(QStringLiteral("select X_SUM, X_R, (select sum(X_SUM) from T_X) as TOTAL from T_X order by X_NPP"));
        q.open();
        QCOMPARE(q.rowCount(), amounts.size());
        for (int i = 0; i < amounts.size(); ++i, q.next()) {
            // Checks the stored alternative itself, because toDecimal() on its own would not show
            // whether the value had come through as another type. The text comparison that follows
            // also keeps the scale: 0.10 must not come back as 0.1.
            QVERIFY(std::holds_alternative<Decimal>(q.field(QStringLiteral("X_SUM")).storage()));
            QCOMPARE(q.field(QStringLiteral("X_SUM")).toDecimal().toString(), amounts[i]);
        }
        // The loop has stepped past the last row, so the cursor goes back before fields are read
        // again.
        q.first();
        // The sum worked by hand: 1234567890123.45 + 99999.99 = 1234567990123.44, and 0.01 + 0.10
        // - 0.07 adds 0.04, giving ...123.48. The lower-case x_r below shows that field names are
        // found whatever their case.
        QCOMPARE(q.field(QStringLiteral("TOTAL")).toDecimal(), *Decimal::parse(QStringLiteral("1234567990123.48")));
        QCOMPARE(q.field(QStringLiteral("x_r")).toDecimal().toString(), QStringLiteral("0.3333"));
    }

    void nullZeroAndEmptyStayApart()
    {
        testsupport::TempDatabaseSet set;
        fb::Database db(set.mainPath());
        db.open();
        fb::execute(db, QStringLiteral("create table T_Y (Y_I integer, Y_S varchar(10), Y_D date)"));
        fb::execute(db, QStringLiteral("insert into T_Y values (?, ?, ?)"), {fb::Value(), fb::Value(), fb::Value()});
        // QString("") is empty but not null, unlike QString(); the row pairs it with 0 and a leap
        // day as values that must not be taken for NULL.
        fb::execute(db, QStringLiteral("insert into T_Y values (?, ?, ?)"),
                    {0, QString(""), QDate(2008, 2, 29)});
        fb::Query q(&db);
        // "nulls first" fixes the order: the all-NULL row is read first, then the row with 0.
        q.setSql(QStringLiteral("select Y_I, Y_S, Y_D from T_Y order by Y_I nulls first"));
        q.open();
        QVERIFY(q.field(0).isNull());
        QVERIFY(q.field(1).isNull());
        QVERIFY(q.field(2).isNull());
        q.next();
        QVERIFY(!q.field(0).isNull());
        QCOMPARE(q.field(0).toInt(), 0);
        // This check is the one that tells an empty string from NULL. The comparison after it
        // cannot, as QString treats null and empty strings as equal.
        QVERIFY(!q.field(1).isNull());
        QCOMPARE(q.field(1).toString(), QString());
        QCOMPARE(q.field(2).toDate(), QDate(2008, 2, 29));
    }

    void blobsOfTextAndBytes()
    {
        testsupport::TempDatabaseSet set;
        fb::Database db(set.mainPath());
        db.open();
        fb::execute(db, QStringLiteral("create table T_B (B_T blob sub_type text, B_BIN blob sub_type binary)"));
        // Longer than one segment, with Cyrillic text.
        QString text;
        for (int i = 0; i < 9000; ++i)
            text += QStringLiteral("Счёт №%1; ").arg(i);
        // 70000 bytes is more than the 65535 that one blob segment can hold, so the value has to
        // be written and read in several pieces.
        QByteArray bytes(70000, '\0');
        // 7 has no common factor with 256, so each run of 256 bytes holds every byte value once,
        // zero included (0, 7, ... 252, then 259 wraps to 3). Bytes cut at a NUL or passed through
        // a text conversion would not compare equal.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        fb::execute(db, QStringLiteral("insert into T_B values (?, ?)"), {text, bytes});
        fb::execute(db, QStringLiteral("insert into T_B values (?, ?)"), {fb::Value(), fb::Value()});
        fb::Query q(&db);
        // Puts the filled row first and the row of NULL blobs second.
        q.setSql(QStringLiteral("select B_T, B_BIN from T_B order by B_T nulls last"));
        q.open();
        QCOMPARE(q.field(0).toString(), text);
        QVERIFY(std::holds_alternative<QByteArray>(q.field(1).storage()));
        QCOMPARE(std::get<QByteArray>(q.field(1).storage()), bytes);
        q.next();
        QVERIFY(q.field(0).isNull());
        QVERIFY(q.field(1).isNull());
    }

    void namedParametersAreBoundNotSpliced()
    {
        testsupport::TempDatabaseSet set;
        fb::Database db(set.mainPath());
        db.open();
        fb::Query q(&db);
        // A quoted ":X" and a comment are not parameters; the typed text stays text.
        q.setSql(QStringLiteral("select USERS_NPP from T_USERS where USERS_LOGIN = :LOGIN "
                                "and ':NOTAPARAM' = ':NOTAPARAM' -- :ALSO_NOT\n"));
        // The name is given in lower case and still fills :LOGIN. An unknown name throws, as the
        // last check of this test shows.
        q.setParam(QStringLiteral("login"), QStringLiteral("' or '1'='1"));
        q.open();
        QVERIFY(q.isEmpty());
        // NOTAPARAM occurs only inside a quoted literal, so the query has no parameter of that
        // name to set.
        QVERIFY_THROWS_EXCEPTION(fb::Error, q.setParam(QStringLiteral("NOTAPARAM"), 1));
    }

    void secondWriterGetsLockConflictAtOnce()
    {
        testsupport::TempDatabaseSet set;
        fb::Database a(set.mainPath()), b(set.mainPath());
        a.open();
        b.open();
        fb::Query qa(&a), qb(&b);
        qa.setSql(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_KOLDNEY = 1"));
        // Left uncommitted on purpose: the open transaction keeps its hold on the updated settings
        // while the second connection tries to write them.
        qa.exec();
        qb.setSql(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_KOLDNEY = 2"));
        QElapsedTimer t;
        t.start();
        try {
            qb.exec();
            QFAIL("no conflict");
        } catch (const fb::Error &e) {
            QVERIFY2(e.isLockConflict(), qPrintable(e.message()));
            QVERIFY(!e.message().isEmpty());
        }
        // The first writer commits only further down, on this same thread, so a second writer that
        // waited for it could never be released. The limit shows that the conflict is reported
        // instead of waited out.
        QVERIFY(t.elapsed() < 3000);
        qb.transaction()->rollback();
        qa.transaction()->commit();
    }

    void generatedProceduresInsertUpdateDelete()
    {
        testsupport::TempDatabaseSet set;
        fb::Database db(set.mainPath());
        db.open();
        fb::StoredProc sp(&db);
        sp.setProcName(QStringLiteral("T_USERS_I"));
        sp.setParam(QStringLiteral("USERS_FIO"), QStringLiteral("Иванов И.И."));
        sp.setParam(QStringLiteral("USERS_LOGIN"), QStringLiteral("ivanov"));
        sp.execCommit();
        // The output is read after execCommit(), so it has to outlive the transaction that
        // produced it.
        const qint64 key = sp.output(QStringLiteral("npp_out")).toInt();
        QVERIFY(key > 0);
        // Drops the values of the insert. The NULL check on USERS_LOGIN below relies on the update
        // not being given a login.
        sp.clearParams();
        sp.setProcName(QStringLiteral("T_USERS_U"));
        sp.setParam(QStringLiteral("USERS_NPP"), key);
        sp.setParam(QStringLiteral("USERS_FIO"), QStringLiteral("Петров П.П."));
        sp.execCommit();
        fb::Query q(&db);
        q.setSql(QStringLiteral("select USERS_FIO, USERS_LOGIN from T_USERS where USERS_NPP=:K"));
        q.setParam(QStringLiteral("K"), key);
        q.open();
        QCOMPARE(q.field(QStringLiteral("USERS_FIO")).toString(), QStringLiteral("Петров П.П."));
        // The update passes every column; those not given become NULL.
        QVERIFY(q.field(QStringLiteral("USERS_LOGIN")).isNull());
        // Ends the reading transaction, so that opening q again after the delete reads in a new
        // one.
        q.transaction()->commit();
        sp.clearParams();
        sp.setProcName(QStringLiteral("T_USERS_D"));
        sp.setParam(QStringLiteral("USERS_NPP"), key);
        sp.execCommit();
        q.open();
        QVERIFY(q.isEmpty());
        // Unknown procedure or parameter: a clear error, nothing run.
        sp.clearParams();
        sp.setProcName(QStringLiteral("T_NO_SUCH_I"));
        QVERIFY_THROWS_EXCEPTION(fb::Error, sp.execProc());
        sp.setProcName(QStringLiteral("T_USERS_I"));
        // Setting an unknown name on a procedure is accepted here and fails only at execProc(),
        // whereas a query refuses it already in setParam().
        sp.setParam(QStringLiteral("USERS_NOPE"), 1);
        QVERIFY_THROWS_EXCEPTION(fb::Error, sp.execProc());
    }

    void preparedCallsSurviveReopeningAndRepointing()
    {
        testsupport::TempDatabaseSet a, b;
        fb::Database db(a.mainPath());
        db.open();
        fb::StoredProc sp(&db);
        sp.setProcName(QStringLiteral("T_USERS_I"));
        fb::Query count(&db);
        count.setSql(QStringLiteral("select count(*) from T_USERS"));
        // The same procedure object runs 200 times in one transaction, with only the login
        // changing; the commit comes after the loop.
        for (int i = 0; i < 200; ++i) {
            sp.setParam(QStringLiteral("USERS_LOGIN"), QStringLiteral("u%1").arg(i));
            sp.execProc();
        }
        sp.transaction()->commit();
        count.open();
        QCOMPARE(count.field(0).toInt(), 200);
        count.transaction()->commit();
        // The same components on another file: the statements are made anew.
        db.setDatabaseName(b.mainPath());
        db.open();
        // The parameter left from the loop (u199) is used again, so the second file gets exactly
        // one row, and the count of 1 also shows that none of the 200 went there.
        sp.execCommit();
        count.open();
        QCOMPARE(count.field(0).toInt(), 1);
        count.transaction()->commit();
        // Closing and reopening the same file must not leave the count query tied to the old
        // connection: it is opened again without a new setSql().
        db.close();
        db.open();
        count.open();
        QCOMPARE(count.field(0).toInt(), 1);
    }

    void oneTransactionOverTwoDatabases()
    {
        testsupport::TempDatabaseSet set;
        fb::Database main(set.mainPath()), nach(set.chargesPath());
        main.open();
        nach.open();
        fb::Transaction tr(&main);
        tr.addDatabase(&nach);
        // Both queries are given the shared transaction explicitly; the counting queries further
        // down are not, so they see only what it has committed.
        fb::Query qm(&main, &tr), qn(&nach, &tr);
        qm.setSql(QStringLiteral("insert into T_USERS (USERS_LOGIN) values ('two')"));
        qn.setSql(QStringLiteral("insert into T_PENI (PENI_LS_NOMLS) values ('two')"));
        qm.exec();
        qn.exec();
        // One rollback has to undo the inserts in both files.
        tr.rollback();
        fb::Query cm(&main), cn(&nach);
        cm.setSql(QStringLiteral("select count(*) from T_USERS where USERS_LOGIN='two'"));
        cn.setSql(QStringLiteral("select count(*) from T_PENI where PENI_LS_NOMLS='two'"));
        cm.open();
        cn.open();
        QCOMPARE(cm.field(0).toInt(), 0);
        QCOMPARE(cn.field(0).toInt(), 0);
        // Ends the reading transactions, so the counts after the commit are taken in new ones.
        cm.transaction()->commit();
        cn.transaction()->commit();
        // The same statements run again after the rollback, with neither SQL set anew nor a
        // transaction started by hand.
        qm.exec();
        qn.exec();
        tr.commit();
        cm.open();
        cn.open();
        QCOMPARE(cm.field(0).toInt(), 1);
        QCOMPARE(cn.field(0).toInt(), 1);
    }

    void notOurDatabaseIsRecognised()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("OTHER.GDB"));
        // A valid database without the program's schema: it opens normally, and only
        // isOurDatabase() turns it down.
        fb::Database::create(path, false);
        fb::Database db(path);
        db.open();
        QVERIFY(!schema::isOurDatabase(db));
        fb::Database missing(dir.filePath(QStringLiteral("NONE.GDB")));
        QVERIFY_THROWS_EXCEPTION(fb::Error, missing.open());
    }

    void connectionThatCollectsNoGarbage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("COPY.GDB"));
        fb::Database::create(path, false);
        // Reads the engine's own record of the calling connection: 1 if it collects garbage, 0 if
        // not. Firebird keeps monitoring data fixed within a transaction, so the commit lets a
        // later call see fresh figures.
        auto collects = [](fb::Database &db) {
            fb::Query q(&db);
            q.setSql(QStringLiteral("select MON$GARBAGE_COLLECTION from MON$ATTACHMENTS "
                                    "where MON$ATTACHMENT_ID = current_connection"));
            q.open();
            const qint64 v = q.field(0).toInt();
            q.transaction()->commit();
            return v;
        };
        fb::Database copy(path), other(path);
        // Set before open(), since these options are passed when the connection is made.
        copy.setParams({QStringLiteral("lc_ctype=UTF8"), QStringLiteral("no_garbage_collect")});
        copy.open();
        other.open();
        QCOMPARE(collects(copy), 0);
        // Only the connection that asked.
        QCOMPARE(collects(other), 1);
        fb::execute(copy, QStringLiteral("create table T (N integer)"));
        // Selecting from a system table is a short way to get many rows. Deleting them leaves old
        // versions behind, and the count below has to pass over these on a connection that does
        // not collect them.
        fb::execute(copy, QStringLiteral("insert into T select 1 from rdb$types"));
        fb::execute(copy, QStringLiteral("delete from T"));
        fb::Query q(&copy);
        q.setSql(QStringLiteral("select count(*) from T"));
        q.open();
        QCOMPARE(q.field(0).toInt(), 0);
    }

    // A local file is collected by the statements that meet old versions,
    // with no collector thread of the engine's beside them (the two fought
    // over the pages and made reading after a large delete ten times slower).
    void localFilesHaveNoCollectorThread()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("GC.GDB"));
        fb::Database::create(path, false);
        fb::Database db(path);
        db.open();
        fb::execute(db, QStringLiteral("create table T (N integer)"));
        fb::execute(db, QStringLiteral("insert into T select 1 from rdb$types"));
        fb::execute(db, QStringLiteral("delete from T"));
        fb::Query q(&db);
        q.setSql(QStringLiteral("select count(*) from T"));
        // Counting walks the deleted rows, so this is the statement that meets the old versions.
        q.open();
        QCOMPARE(q.field(0).toInt(), 0);
        q.transaction()->commit();
        // Lists the engine's internal connections by name, trimmed of padding and sorted. A
        // collector thread would show up as a further name and break the exact comparison below.
        auto systemAttachments = [&db] {
            QStringList names;
            fb::Query s(&db);
            s.setSql(QStringLiteral("select trim(MON$USER) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 1 "
                                    "order by 1"));
            s.open();
            for (; !s.eof(); s.next())
                names << s.field(0).toString();
            s.transaction()->commit();
            return names;
        };
        // The engine's other thread is listed, so the list is read right.
        QCOMPARE(systemAttachments(), QStringList{QStringLiteral("Cache Writer")});
    }

    void remoteNames()
    {
        // A host name before the colon makes a name remote, also when a drive path follows
        // (srv:d:\...) or a port is given (srv/3051:).
        QVERIFY(fb::Database::isRemoteName(QStringLiteral("srv:/data/BAZA.GDB")));
        QVERIFY(fb::Database::isRemoteName(QStringLiteral("srv:d:\\base\\BAZA.GDB")));
        QVERIFY(fb::Database::isRemoteName(QStringLiteral("srv/3051:/data/BAZA.GDB")));
        // A colon alone is not enough: a single letter before it is a drive, so the path is local.
        QVERIFY(!fb::Database::isRemoteName(QStringLiteral("C:\\base\\BAZA.GDB")));
        QVERIFY(!fb::Database::isRemoteName(QStringLiteral("/home/x/BAZA.GDB")));
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
