// Schema versions and the update of a database: a set of each older version
// (made from the kept copy of its schema files) brought up to date has the
// metadata of a set made today; the marks of older sets are known by their
// hashes; the program's version changes whenever db/ does.
#include "oldschema.h"
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "platform/schemaupdate.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

QStringList lines(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    QStringList out;
    q.openEach([&](const QVector<fb::Value> &row) {
        QStringList cells;
        for (const fb::Value &v : row)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString().trimmed());
        out << cells.join(QStringLiteral(" | "));
    });
    q.transaction()->commit();
    return out;
}

// What a database is made of, each object on lines of its own, in an order
// of their names; the names the server makes up (constraints' INTEG_n,
// indexes' RDB$PRIMARYn, columns' domains RDB$n) are left out for what they
// stand for.
QStringList metadata(const QString &path)
{
    fb::Database db(path);
    db.open();
    QStringList out;
    const QString fieldType = QStringLiteral(
        "f.rdb$field_type || ':' || coalesce(f.rdb$field_sub_type, 0) || ':' || coalesce(f.rdb$field_length, 0)"
        " || ':' || coalesce(f.rdb$field_scale, 0) || ':' || coalesce(f.rdb$field_precision, 0) || ':'"
        " || coalesce(f.rdb$character_length, 0) || ':' || coalesce(f.rdb$character_set_id, -1)");
    const QList<QPair<QString, QString>> queries{
        {QStringLiteral("relation"),
         QStringLiteral("select r.rdb$relation_name, coalesce(r.rdb$relation_type, 0), "
                        "r.rdb$view_source from rdb$relations r "
                        "where coalesce(r.rdb$system_flag, 0) = 0")},
        {QStringLiteral("field"),
         QStringLiteral("select rf.rdb$relation_name, rf.rdb$field_name, rf.rdb$field_position, %1, "
                        "coalesce(rf.rdb$null_flag, f.rdb$null_flag, 0), "
                        "coalesce(rf.rdb$default_source, f.rdb$default_source), "
                        "f.rdb$computed_source, rf.rdb$description, "
                        "iif(rf.rdb$field_source starting with 'RDB$', '', rf.rdb$field_source) "
                        "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                        "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
                        "where coalesce(r.rdb$system_flag, 0) = 0")
             .arg(fieldType)},
        {QStringLiteral("index"),
         QStringLiteral("select i.rdb$relation_name, iif(i.rdb$index_name starting with 'RDB$', '', i.rdb$index_name), "
                        "coalesce(i.rdb$unique_flag, 0), coalesce(i.rdb$index_type, 0), coalesce(i.rdb$index_inactive, 0), "
                        "i.rdb$expression_source, "
                        "(select list(trim(s.rdb$field_name), ',') from (select s2.rdb$field_name from rdb$index_segments s2 "
                        "where s2.rdb$index_name = i.rdb$index_name order by s2.rdb$field_position) s) "
                        "from rdb$indices i join rdb$relations r on r.rdb$relation_name = i.rdb$relation_name "
                        "where coalesce(r.rdb$system_flag, 0) = 0")},
        {QStringLiteral("constraint"),
         QStringLiteral("select c.rdb$relation_name, c.rdb$constraint_type, "
                        "iif(c.rdb$constraint_name starting with 'INTEG_', '', c.rdb$constraint_name), "
                        "(select list(trim(s.rdb$field_name), ',') from (select s2.rdb$field_name from rdb$index_segments s2 "
                        "where s2.rdb$index_name = c.rdb$index_name order by s2.rdb$field_position) s), "
                        "(select i2.rdb$relation_name from rdb$ref_constraints rc join rdb$relation_constraints c2 "
                        "on c2.rdb$constraint_name = rc.rdb$const_name_uq join rdb$indices i2 "
                        "on i2.rdb$index_name = c2.rdb$index_name where rc.rdb$constraint_name = c.rdb$constraint_name), "
                        "(select rc.rdb$update_rule || '/' || rc.rdb$delete_rule from rdb$ref_constraints rc "
                        "where rc.rdb$constraint_name = c.rdb$constraint_name), "
                        "(select list(t.rdb$trigger_source, ';') from rdb$check_constraints cc "
                        "join rdb$triggers t on t.rdb$trigger_name = cc.rdb$trigger_name "
                        "where cc.rdb$constraint_name = c.rdb$constraint_name and t.rdb$trigger_type = 1) "
                        "from rdb$relation_constraints c join rdb$relations r on r.rdb$relation_name = c.rdb$relation_name "
                        "where coalesce(r.rdb$system_flag, 0) = 0 and c.rdb$constraint_type <> 'NOT NULL'")},
        {QStringLiteral("generator"),
         QStringLiteral("select rdb$generator_name from rdb$generators where coalesce(rdb$system_flag, 0) = 0")},
        {QStringLiteral("procedure"),
         QStringLiteral("select rdb$procedure_name, rdb$procedure_source from rdb$procedures "
                        "where coalesce(rdb$system_flag, 0) = 0")},
        {QStringLiteral("parameter"),
         QStringLiteral("select p.rdb$procedure_name, p.rdb$parameter_type, p.rdb$parameter_number, p.rdb$parameter_name, "
                        "%1, coalesce(p.rdb$parameter_mechanism, 0), p.rdb$relation_name, p.rdb$field_name "
                        "from rdb$procedure_parameters p join rdb$fields f on f.rdb$field_name = p.rdb$field_source "
                        "where coalesce(p.rdb$system_flag, 0) = 0")
             .arg(fieldType)},
        {QStringLiteral("function"),
         QStringLiteral("select rdb$function_name, rdb$function_source from rdb$functions "
                        "where coalesce(rdb$system_flag, 0) = 0")},
        {QStringLiteral("argument"),
         QStringLiteral("select a.rdb$function_name, a.rdb$argument_position, a.rdb$argument_name, %1 "
                        "from rdb$function_arguments a join rdb$fields f on f.rdb$field_name = a.rdb$field_source "
                        "where coalesce(a.rdb$system_flag, 0) = 0")
             .arg(fieldType)},
        {QStringLiteral("trigger"),
         QStringLiteral("select rdb$trigger_name, rdb$relation_name, rdb$trigger_type, rdb$trigger_sequence, "
                        "coalesce(rdb$trigger_inactive, 0), rdb$trigger_source from rdb$triggers "
                        "where coalesce(rdb$system_flag, 0) = 0 "
                        "and rdb$trigger_name not in (select rdb$trigger_name from rdb$check_constraints)")},
        {QStringLiteral("exception"),
         QStringLiteral("select rdb$exception_name, rdb$message from rdb$exceptions where coalesce(rdb$system_flag, 0) = 0")},
    };
    for (const auto &[kind, sql] : queries)
        for (const QString &l : lines(db, sql))
            out << kind + QStringLiteral(" ") + l;
    db.close();
    out.sort();
    return out;
}

// The rows of every table, a line each, "<table> | <cells>" in column order,
// sorted: the starting rows of the books a set is made with, keys included.
// Left out are the tables whose rows tell what happened to the set, not what
// it is made of: the schema's own record of versions, steps and rights, the
// ledger's marks of the transactions that wrote (the seeds of a book every
// ledger reads mark it), and the time of the last login.
QStringList rows(const QString &path)
{
    fb::Database db(path);
    db.open();
    const QStringList tables = lines(db, QStringLiteral(
        "select r.rdb$relation_name from rdb$relations r where coalesce(r.rdb$system_flag, 0) = 0 "
        "and r.rdb$view_blr is null and coalesce(r.rdb$relation_type, 0) = 0 "
        "and r.rdb$relation_name not starting with 'T_SCHEMA_' "
        "and r.rdb$relation_name not in ('T_LEDGER_CHANGED', 'T_USERSSESION_GATE') order by 1"));
    QStringList out;
    for (const QString &t : tables)
        for (const QString &l : lines(db, QStringLiteral("select * from %1").arg(t)))
            out << t + QStringLiteral(" | ") + l;
    db.close();
    out.sort();
    return out;
}

// The first lines where two dumps part, for a message.
QString difference(const QStringList &want, const QStringList &got)
{
    QStringList missing, extra;
    const QSet<QString> w(want.begin(), want.end()), g(got.begin(), got.end());
    for (const QString &l : want)
        if (!g.contains(l))
            missing << l.left(300);
    for (const QString &l : got)
        if (!w.contains(l))
            extra << l.left(300);
    return QStringLiteral("only in a new set:\n  %1\nonly in the updated set:\n  %2")
        .arg(missing.mid(0, 15).join(QStringLiteral("\n  ")), extra.mid(0, 15).join(QStringLiteral("\n  ")));
}

int scalarOf(const QString &path, const QString &sql)
{
    fb::Database db(path);
    db.open();
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const int v = q.isEmpty() ? -1 : int(q.field(0).toInt());
    q.transaction()->commit();
    return v;
}

void updateSet(const testsupport::TempDatabaseSet &set)
{
    for (const auto &d : schema::setDatabases(set.mainPath(), set.chargesPath(), set.calcPath())) {
        fb::Database db(d.name);
        db.open();
        schema::updateDatabase(db, d.kind);
    }
}

QString sourceFile(const QString &relative)
{
    return QDir(testsupport::fixturesFolder()).filePath(QStringLiteral("../../") + relative);
}

} // namespace

class TestSchemaUpdate : public QObject {
    Q_OBJECT
private slots:
    void hashesOfOlderVersionsAreThoseOfTheirKeptFiles()
    {
        // The marks of sets made before versions were numbered carry the
        // hash of their files: the known hashes must be those of the copies.
        const auto known = schema::knownOlderVersions();
        QCOMPARE(known.size(), 2);
        for (const schema::KnownVersion &k : known) {
            QVERIFY(QDir(testsupport::olderSchemaRoot(k.version)).exists());
            QCOMPARE(schema::schemaHash(testsupport::olderSchemaRoot(k.version)), k.hash);
            QCOMPARE(schema::versionOfHash(k.hash), k.version);
        }
        QCOMPARE(schema::versionOfHash(schema::schemaVersion()), 0);
        QVERIFY(schema::programVersion() > known.last().version);
    }

    // db/ changes (a procedure's fix too) only with a new version, so that
    // an update brings it to every set: the fingerprint of the compiled
    // schema files is recorded for the program's version.
    void theProgramsVersionHasTheFingerprintOfItsSchemaFiles()
    {
        QFile f(sourceFile(QStringLiteral("db/upgrade/fingerprints")));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        QHash<int, QString> recorded;
        int highest = 0;
        for (const QString &line : QString::fromUtf8(f.readAll()).split('\n')) {
            const QString l = line.section('#', 0, 0).trimmed();
            if (l.isEmpty())
                continue;
            const int v = l.section(' ', 0, 0).toInt();
            QVERIFY2(v > 0 && !recorded.contains(v), qPrintable(line));
            recorded.insert(v, l.section(' ', 1, 1, QString::SectionSkipEmpty));
            highest = std::max(highest, v);
        }
        const int program = schema::programVersion();
        QVERIFY2(highest == program,
                 qPrintable(QStringLiteral("db/upgrade/fingerprints names version %1 last, the steps go up to %2: "
                                           "add the line \"%2 %3\"")
                                .arg(highest)
                                .arg(program)
                                .arg(schema::schemaVersion())));
        QVERIFY2(recorded.value(program) == schema::schemaVersion(),
                 qPrintable(QStringLiteral(
                                "The files of db/ changed since version %1 was recorded (fingerprint %2, now %3). "
                                "When version %1 has not been released yet, record the new fingerprint: \"%1 %3\" "
                                "in db/upgrade/fingerprints. Once it has, add a step of the next version "
                                "(db/upgrade/main/%4_<name>.sql, even an empty one) and the line \"%5 <fingerprint>\".")
                                .arg(program)
                                .arg(recorded.value(program), schema::schemaVersion())
                                .arg(program + 1, 4, 10, QLatin1Char('0'))
                                .arg(program + 1)));
    }

    void newSetRecordsItsVersion()
    {
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        for (const QString &path : {set.mainPath(), set.chargesPath(), set.calcPath()}) {
            QCOMPARE(scalarOf(path, QStringLiteral("select SCHEMA_VERSION_NUMBER from T_SCHEMA_VERSION")),
                     schema::programVersion());
            QCOMPARE(scalarOf(path, QStringLiteral("select SCHEMA_VERSION_MADE from T_SCHEMA_VERSION")),
                     schema::programVersion());
            QCOMPARE(scalarOf(path, QStringLiteral("select count(*) from T_SCHEMA_STEP")), 0);
        }
        const schema::SetVersion v = schema::setVersion(schema::setDatabases(set.mainPath(), set.chargesPath(), set.calcPath()));
        QCOMPARE(v.problem, QString());
        QCOMPARE(v.version, schema::programVersion());
        QVERIFY(!v.older() && !v.newer());
    }

    void olderSetIsKnownByItsMark_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("v1") << 1;
        QTest::newRow("v2") << 2;
    }

    void olderSetIsKnownByItsMark()
    {
        QFETCH(int, version);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(version));
        QVERIFY(set.isValid());
        const schema::SetVersion v = schema::setVersion(schema::setDatabases(set.mainPath(), set.chargesPath(), set.calcPath()));
        QCOMPARE(v.problem, QString());
        QCOMPARE(v.version, version);
        QVERIFY(v.older());
        const QString said = schema::checkSet(set.folder());
        QVERIFY2(said.contains(QString::number(version)) && said.contains(QString::number(schema::programVersion())),
                 qPrintable(said));
    }

    void unknownOrNewerSetIsRefused()
    {
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        {
            fb::Database db(set.chargesPath());
            db.open();
            fb::executeDdl(db, QStringLiteral("update T_SCHEMA_VERSION set SCHEMA_VERSION_NUMBER = %1")
                                   .arg(schema::programVersion() + 1));
        }
        const QString newer = schema::checkSet(set.folder());
        QCOMPARE(newer, QStringLiteral("База данных создана более новой версией программы (версия %1, программа — "
                                       "версия %2); обновите программу.")
                            .arg(schema::programVersion() + 1)
                            .arg(schema::programVersion()));
        {
            // The newer database turns this program away at attachment.
            fb::Database db(set.chargesPath());
            QVERIFY_THROWS_EXCEPTION(fb::Error, {
                db.open();
                schema::updateDatabase(db, QStringLiteral("nach"));
            });
        }
        // A mark of no known version, in a database without a version table.
        testsupport::TempDatabaseSet old(testsupport::olderSetTemplate(2));
        QVERIFY(old.isValid());
        {
            fb::Database db(old.mainPath());
            db.open();
            fb::executeDdl(db, QStringLiteral("COMMENT ON DATABASE IS 'domschet main 0123456789ab'"));
        }
        const QString unknown = schema::checkSet(old.folder());
        QVERIFY2(unknown.contains(QStringLiteral("0123456789ab")) && unknown.contains(QStringLiteral("не знает")),
                 qPrintable(unknown));
    }

    // The test that fails when a change to db/ alters a table without a
    // step: a set made from scratch and one of each older version brought up
    // to date are made of the same.
    void updatedSetHasTheMetadataOfANewSet_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("v1") << 1;
        QTest::newRow("v2") << 2;
    }

    void updatedSetHasTheMetadataOfANewSet()
    {
        QFETCH(int, version);
        testsupport::TempDatabaseSet fresh;
        testsupport::TempDatabaseSet old(testsupport::olderSetTemplate(version));
        QVERIFY(fresh.isValid() && old.isValid());
        // Before the update the sets differ (else the test shows nothing).
        QVERIFY(metadata(old.mainPath()) != metadata(fresh.mainPath()));
        updateSet(old);
        for (const auto &[a, b] : {std::pair{fresh.mainPath(), old.mainPath()}, std::pair{fresh.chargesPath(), old.chargesPath()},
                                   std::pair{fresh.calcPath(), old.calcPath()}}) {
            const QStringList want = metadata(a), got = metadata(b);
            QVERIFY2(want == got, qPrintable(QFileInfo(a).fileName() + QStringLiteral(": ") + difference(want, got)));
        }
        // And holds the same starting rows: the normal file's seeds and the
        // steps' rows come out alike.
        for (const auto &[a, b] : {std::pair{fresh.mainPath(), old.mainPath()}, std::pair{fresh.chargesPath(), old.chargesPath()},
                                   std::pair{fresh.calcPath(), old.calcPath()}}) {
            const QStringList want = rows(a), got = rows(b);
            QVERIFY2(want == got, qPrintable(QFileInfo(a).fileName() + QStringLiteral(" rows: ") + difference(want, got)));
        }
        // Each database knows its version, what it was made at, and the
        // steps it took.
        for (const QString &path : {old.mainPath(), old.chargesPath(), old.calcPath()}) {
            QCOMPARE(scalarOf(path, QStringLiteral("select SCHEMA_VERSION_NUMBER from T_SCHEMA_VERSION")),
                     schema::programVersion());
            QCOMPARE(scalarOf(path, QStringLiteral("select SCHEMA_VERSION_MADE from T_SCHEMA_VERSION")), 0);
            QCOMPARE(scalarOf(path, QStringLiteral("select count(*) from T_SCHEMA_VERSION where SCHEMA_VERSION_TARGET is not null")), 0);
            QCOMPARE(scalarOf(path, QStringLiteral("select count(*) from T_SCHEMA_STEP where SCHEMA_STEP_NUMBER <= %1").arg(version)), 0);
        }
        const QList<schema::StepFile> steps = schema::upgradeSteps(QStringLiteral("main"));
        const int mainSteps = int(std::count_if(steps.cbegin(), steps.cend(),
                                                [&](const schema::StepFile &s) { return s.number > version; }));
        QCOMPARE(scalarOf(old.mainPath(), QStringLiteral("select count(*) from T_SCHEMA_STEP")), mainSteps);
        QCOMPARE(schema::checkSet(old.folder()), QString());
        // Once up to date, an update has nothing to do.
        const QStringList before = metadata(old.mainPath());
        updateSet(old);
        QCOMPARE(metadata(old.mainPath()), before);
    }

    // A database of version 3 has the version table without the columns
    // added since: the update adds them where a new set has them.
    void versionTableOfAnOlderVersionGetsItsNewColumns()
    {
        testsupport::TempDatabaseSet fresh;
        testsupport::TempDatabaseSet old;
        QVERIFY(fresh.isValid() && old.isValid());
        {
            fb::Database db(old.chargesPath());
            db.open();
            fb::executeDdl(db, QStringLiteral("alter table T_SCHEMA_VERSION drop SCHEMA_VERSION_BACKUP"));
            fb::executeDdl(db, QStringLiteral("alter table T_SCHEMA_VERSION drop SCHEMA_VERSION_FORCED_WRITES"));
            fb::executeDdl(db, QStringLiteral("update T_SCHEMA_VERSION set SCHEMA_VERSION_NUMBER = 3"));
        }
        QVERIFY(metadata(old.chargesPath()) != metadata(fresh.chargesPath()));
        {
            fb::Database db(old.chargesPath());
            db.open();
            schema::updateDatabase(db, QStringLiteral("nach"));
        }
        QCOMPARE(metadata(old.chargesPath()), metadata(fresh.chargesPath()));
        QCOMPARE(scalarOf(old.chargesPath(), QStringLiteral("select SCHEMA_VERSION_NUMBER from T_SCHEMA_VERSION")),
                 schema::programVersion());
    }

    // The copy of a month archive a recalculation computes in: one of an
    // older version is brought up to date; one already current, or one
    // without the program's mark, is left as it is.
    void archiveCopyIsUpdatedOnlyWhenOlder()
    {
        testsupport::TempDatabaseSet old(testsupport::olderSetTemplate(1));
        testsupport::TempDatabaseSet fresh;
        QVERIFY(old.isValid() && fresh.isValid());
        {
            fb::Database db(old.calcPath());
            db.open();
            QVERIFY(schema::updateCopyIfOlder(db, QStringLiteral("main")));
            QVERIFY(!schema::updateCopyIfOlder(db, QStringLiteral("main")));
        }
        QCOMPARE(metadata(old.calcPath()), metadata(fresh.calcPath()));
        fb::Database db(fresh.mainPath());
        db.open();
        fb::executeDdl(db, QStringLiteral("COMMENT ON DATABASE IS NULL"));
        QVERIFY(!schema::updateCopyIfOlder(db, QStringLiteral("main")));
    }

    // A database the update left midway (here: its code dropped, the step
    // taken) is finished by the next run.
    void anUpdateLeftMidwayIsFinished()
    {
        testsupport::TempDatabaseSet fresh;
        testsupport::TempDatabaseSet old(testsupport::olderSetTemplate(1));
        QVERIFY(fresh.isValid() && old.isValid());
        {
            fb::Database db(old.mainPath());
            db.open();
            struct Stop {};
            try {
                schema::updateDatabase(db, QStringLiteral("main"), [](const QString &step) {
                    if (step.endsWith(QLatin1String("code dropped")))
                        throw Stop{};
                });
                QFAIL("the update did not reach its code");
            } catch (const Stop &) {
            }
        }
        // Dropped but for the tables' generated procedures already as made.
        QCOMPARE(scalarOf(old.mainPath(), QStringLiteral(
                              "select count(*) from rdb$procedures where coalesce(rdb$system_flag, 0) = 0 "
                              "and not (rdb$procedure_source starting with 'BEGIN' || ascii_char(10) || '  NPP_OUT = GEN_ID(' "
                              "or rdb$procedure_source starting with 'BEGIN' || ascii_char(10) || '  UPDATE ' "
                              "or rdb$procedure_source starting with 'BEGIN' || ascii_char(10) || '  DELETE FROM ')")),
                 0);
        const schema::SetVersion v = schema::setVersion(schema::setDatabases(old.mainPath(), old.chargesPath(), old.calcPath()));
        QVERIFY(v.interrupted);
        QVERIFY(v.older());
        updateSet(old);
        QCOMPARE(metadata(old.mainPath()), metadata(fresh.mainPath()));
    }

    // A step is written as the normal file is and the update does the rest,
    // here with a step of the test's own beside the program's on a set of an
    // older version: the new table takes its seed rows in a second file (its
    // key generator and trigger made before it), keys given or not, and its
    // generator stands at its highest key afterwards, so the next row does
    // not collide with a seed; columns added with a default have it in the
    // old rows, also when a kill came between the step and its fill; and
    // what the steps fill marks no account for a rebuild.
    void stepsWriteAsTheNormalFileDoes()
    {
        testsupport::TempDatabaseSet old(testsupport::olderSetTemplate(2));
        QVERIFY(old.isValid());
        QTemporaryDir dir;
        auto step = [&](const QString &name, const QString &text) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::WriteOnly))
                qFatal("no step file");
            f.write(text.toUtf8());
            return schema::StepFile{schema::programVersion(), name, f.fileName()};
        };
        const QString number = QStringLiteral("%1").arg(schema::programVersion(), 4, 10, QLatin1Char('0'));
        const QString tableFile = number + QStringLiteral("_zz_kategor_1_table.sql");
        QList<schema::StepFile> steps = schema::upgradeSteps(QStringLiteral("main"));
        steps << step(tableFile,
                      QStringLiteral("CREATE TABLE S_ZZKATEGOR (ZZKATEGOR_NPP INTEGER NOT NULL PRIMARY KEY, "
                                     "ZZKATEGOR_ID INTEGER, ZZKATEGOR_NAME VARCHAR(40));\n"
                                     "ALTER TABLE T_LS ADD LS_ZZKATEGOR_ID INTEGER DEFAULT -1;\n"
                                     "ALTER TABLE T_LS ADD LS_ZZNOTE VARCHAR(10) DEFAULT 'нет', ADD LS_ZZEMPTY INTEGER;\n"))
              << step(number + QStringLiteral("_zz_kategor_2_rows.sql"),
                      QStringLiteral("INSERT INTO S_ZZKATEGOR (ZZKATEGOR_ID, ZZKATEGOR_NAME) VALUES (1, 'Население');\n"
                                     "INSERT INTO S_ZZKATEGOR (ZZKATEGOR_NPP, ZZKATEGOR_ID, ZZKATEGOR_NAME) "
                                     "VALUES (2, 2, 'Организации');\n"
                                     "INSERT INTO S_ZZKATEGOR (ZZKATEGOR_NPP, ZZKATEGOR_ID, ZZKATEGOR_NAME) "
                                     "VALUES (3, 3, 'Прочие');\n"));
        {
            fb::Database db(old.mainPath());
            db.open();
            fb::execute(db, QStringLiteral("insert into T_LS (LS_NOMLS) values ('1')"));
            fb::execute(db, QStringLiteral("insert into T_LS (LS_NOMLS) values ('2')"));
            fb::execute(db, QStringLiteral("delete from T_LEDGER_CHANGED"));
            struct Stop {};
            try {
                schema::updateDatabaseWith(db, QStringLiteral("main"), steps, [&](const QString &at) {
                    if (at.endsWith(QStringLiteral("step ") + tableFile))
                        throw Stop{};
                });
                QFAIL("the update went past its step");
            } catch (const Stop &) {
            }
        }
        // The engine gives a default to new rows only.
        QCOMPARE(scalarOf(old.mainPath(), QStringLiteral("select count(*) from T_LS where LS_ZZKATEGOR_ID is null")), 2);
        {
            fb::Database db(old.mainPath());
            db.open();
            schema::updateDatabaseWith(db, QStringLiteral("main"), steps);
        }
        fb::Database db(old.mainPath());
        db.open();
        QCOMPARE(lines(db, QStringLiteral("select LS_NOMLS, LS_ZZKATEGOR_ID, LS_ZZNOTE, LS_ZZEMPTY from T_LS order by LS_NOMLS")),
                 (QStringList{QStringLiteral("1 | -1 | нет | <null>"), QStringLiteral("2 | -1 | нет | <null>")}));
        QCOMPARE(lines(db, QStringLiteral("select count(*) from T_LS where LS_ZZKATEGOR_ID <> 2")), QStringList{"2"});
        QCOMPARE(lines(db, QStringLiteral("select ZZKATEGOR_NPP, ZZKATEGOR_NAME from S_ZZKATEGOR order by 1")),
                 (QStringList{QStringLiteral("1 | Население"), QStringLiteral("2 | Организации"),
                              QStringLiteral("3 | Прочие")}));
        // The next row, by the key trigger or the generated procedure (both
        // take the generator), comes after the seeds.
        QCOMPARE(lines(db, QStringLiteral("select gen_id(GEN_S_ZZKATEGOR, 0) from rdb$database")), QStringList{"3"});
        {
            fb::Query q(&db);
            q.setSql(QStringLiteral("insert into S_ZZKATEGOR (ZZKATEGOR_ID, ZZKATEGOR_NAME) values (4, 'Новая') "
                                    "returning ZZKATEGOR_NPP"));
            q.open();
            QCOMPARE(q.field(0).toInt(), 4);
            q.transaction()->commit();
        }
        QCOMPARE(lines(db, QStringLiteral("select count(*) from T_LEDGER_CHANGED")), QStringList{"0"});
        QCOMPARE(lines(db, QStringLiteral("select SCHEMA_VERSION_NUMBER from T_SCHEMA_VERSION")),
                 QStringList{QString::number(schema::programVersion())});
    }

    // The table names book takes a new set's keys in an older set, and a
    // name the office added itself (or a duplicate of a seed) follows the
    // seeds in its old order, the generator past it.
    void tableNamesTakeTheKeysOfANewSet()
    {
        testsupport::TempDatabaseSet fresh;
        testsupport::TempDatabaseSet old(testsupport::olderSetTemplate(1));
        QVERIFY(fresh.isValid() && old.isValid());
        const QString names = QStringLiteral("select NAMETABLEMY_NPP, NAMETABLEMY_NAMEENG from S_NAMETABLEMY order by 1");
        const int seeds = scalarOf(fresh.mainPath(), QStringLiteral("select count(*) from S_NAMETABLEMY"));
        {
            fb::Database db(old.mainPath());
            db.open();
            fb::execute(db, QStringLiteral("insert into S_NAMETABLEMY (NAMETABLEMY_ID, NAMETABLEMY_NAMEENG, "
                                           "NAMETABLEMY_NAMERUS) values (0, 'T_OWN_B', 'Своя вторая')"));
            fb::execute(db, QStringLiteral("insert into S_NAMETABLEMY (NAMETABLEMY_ID, NAMETABLEMY_NAMEENG, "
                                           "NAMETABLEMY_NAMERUS) values (0, 'T_LS', 'Лицевые счета еще раз')"));
            fb::execute(db, QStringLiteral("insert into S_NAMETABLEMY (NAMETABLEMY_ID, NAMETABLEMY_NAMEENG, "
                                           "NAMETABLEMY_NAMERUS) values (0, 'T_OWN_A', 'Своя')"));
        }
        updateSet(old);
        fb::Database a(fresh.mainPath()), b(old.mainPath());
        a.open();
        b.open();
        QStringList want = lines(a, names);
        QCOMPARE(want.size(), seeds);
        // In their old order: T_OWN_B, the second T_LS, T_OWN_A.
        want << QStringLiteral("%1 | T_OWN_B").arg(seeds + 1) << QStringLiteral("%1 | T_LS").arg(seeds + 2)
             << QStringLiteral("%1 | T_OWN_A").arg(seeds + 3);
        QCOMPARE(lines(b, names), want);
        QCOMPARE(lines(b, QStringLiteral("select NAMETABLEMY_NAMERUS from S_NAMETABLEMY where NAMETABLEMY_NAMEENG = 'T_LS' "
                                         "order by NAMETABLEMY_NPP")).last(),
                 QStringLiteral("Лицевые счета еще раз"));
        QVERIFY(lines(b, QStringLiteral("select gen_id(GEN_S_NAMETABLEMY, 0) from rdb$database")).first().toInt() >= seeds + 3);
    }

    // Months by the norm recorded with the opening readings their meters
    // waited from (versions 10 and 11) come through the update with the
    // meters themselves, by row and number: those whose readings are still
    // the opening readings of the account's meters of the service take
    // those meters, as the engine writes them; those of meters replaced
    // since take a mark no meter has, so that no reading sets them off; a
    // month recorded without readings, and a reading's set-off, stay
    // without meters.
    void normMonthsKeepTheirMetersThroughTheUpdate()
    {
        testsupport::TempDatabaseSet old(testsupport::olderSetTemplate(2));
        QVERIFY(old.isValid());
        const QList<schema::StepFile> steps = schema::upgradeSteps(QStringLiteral("main"));
        QString lastOfEleven;
        for (const schema::StepFile &s : steps)
            if (s.number <= 11)
                lastOfEleven = s.name;
        fb::Database db(old.mainPath());
        db.open();
        struct Stop {};
        try {
            schema::updateDatabaseWith(db, QStringLiteral("main"), steps, [&](const QString &at) {
                if (at.endsWith(QStringLiteral("step ") + lastOfEleven))
                    throw Stop{};
            });
            QFAIL("the update went past version 11");
        } catch (const Stop &) {
        }
        // Account 1: meter А-1 (row 10) waits from 100; January waited on
        // the meter it replaced, from 90. Account 2: two meters, row 20
        // without a number from 200, row 21 "Б" from 50. A house meter of
        // account 1's house is none of its meters.
        for (const char *sql : {
                 "insert into T_SHETCHIK (SHETCHIK_NPP, SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                 " SHETCHIK_NOMER, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW, SHETCHIK_TIPSHETCHIK_ID) "
                 " values (10, 1, 1, 3, 'А-1', 100, 0, 2)",
                 "insert into T_SHETCHIK (SHETCHIK_NPP, SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                 " SHETCHIK_NOMER, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW, SHETCHIK_TIPSHETCHIK_ID) "
                 " values (11, 1, 1, 3, 'Д', 7, 0, 1)",
                 "insert into T_SHETCHIK (SHETCHIK_NPP, SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                 " SHETCHIK_NOMER, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW, SHETCHIK_TIPSHETCHIK_ID) "
                 " values (20, 1, 2, 3, null, 200, 0, 2)",
                 "insert into T_SHETCHIK (SHETCHIK_NPP, SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                 " SHETCHIK_NOMER, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW, SHETCHIK_TIPSHETCHIK_ID) "
                 " values (21, 1, 2, 3, 'Б', 50, 0, 2)",
                 "insert into T_SHNORM (SHNORM_NPP, SHNORM_NOMLS_ID, SHNORM_USLUG_ID, SHNORM_PERIOD, SHNORM_VID, "
                 " SHNORM_OBEM, SHNORM_POKAZ_OLD) values (1, 1, 3, 24288, 1, 3, '90.0000')",
                 "insert into T_SHNORM (SHNORM_NPP, SHNORM_NOMLS_ID, SHNORM_USLUG_ID, SHNORM_PERIOD, SHNORM_VID, "
                 " SHNORM_OBEM, SHNORM_POKAZ_OLD) values (2, 1, 3, 24289, 1, 3, '100.0000')",
                 "insert into T_SHNORM (SHNORM_NPP, SHNORM_NOMLS_ID, SHNORM_USLUG_ID, SHNORM_PERIOD, SHNORM_VID, "
                 " SHNORM_OBEM, SHNORM_POKAZ_OLD) values (3, 2, 3, 24289, 1, 3, '50.0000;200.0000')",
                 "insert into T_SHNORM (SHNORM_NPP, SHNORM_NOMLS_ID, SHNORM_USLUG_ID, SHNORM_PERIOD, SHNORM_VID, "
                 " SHNORM_OBEM, SHNORM_POKAZ_OLD) values (4, 2, 3, 24280, 1, 3, null)",
                 "insert into T_SHNORM (SHNORM_NPP, SHNORM_NOMLS_ID, SHNORM_USLUG_ID, SHNORM_PERIOD, SHNORM_VID, "
                 " SHNORM_OBEM, SHNORM_POKAZ_OLD) values (5, 2, 3, 24281, 2, 1, null)"})
            fb::execute(db, QString::fromUtf8(sql));
        schema::updateDatabaseWith(db, QStringLiteral("main"), steps);
        QCOMPARE(lines(db, QStringLiteral("select SHNORM_NPP, SHNORM_SHETCHIK from T_SHNORM order by SHNORM_NPP")),
                 (QStringList{QStringLiteral("1 | -"), QStringLiteral("2 | 10/А-1"), QStringLiteral("3 | 20/;21/Б"),
                              QStringLiteral("4 | <null>"), QStringLiteral("5 | <null>")}));
    }

    // The engine switches forced writes by closing and opening the file
    // beneath whatever else it does with it, and a page written at that
    // moment fails the update. An attachment still there when the code is
    // to be made (a killed holder's, until the server notices) is waited
    // for, with a word of it; once it is gone the code is made with forced
    // writes off, and they are on again when the update ends.
    void forcedWritesAreSwitchedOnceNoOtherAttachmentIsLeft()
    {
        testsupport::TempDatabaseSet old(testsupport::olderSetTemplate(1));
        QVERIFY(old.isValid());
        schema::setForcedWrites(old.mainPath(), true);
        fb::Database db(old.mainPath());
        db.open();
        auto other = std::make_unique<fb::Database>(old.mainPath());
        other->open();
        QStringList waited;
        QString whileMade;
        schema::updateDatabase(
            db, QStringLiteral("main"),
            [&](const QString &step) {
                if (step.endsWith(QLatin1String("code dropped")))
                    whileMade = lines(db, QStringLiteral("select mon$forced_writes from mon$database")).join(',');
            },
            [&](const QString &text) {
                if (text.contains(QStringLiteral("ожидание"))) {
                    waited << text;
                    other.reset(); // gone while the update waits
                }
            });
        QCOMPARE(waited, QStringList{QStringLiteral("BAZA.GDB: ожидание, пока закроются другие подключения к базе данных")});
        QCOMPARE(whileMade, QStringLiteral("0"));
        QCOMPARE(lines(db, QStringLiteral("select mon$forced_writes from mon$database")), QStringList{QStringLiteral("1")});
        QCOMPARE(lines(db, QStringLiteral("select count(*) from T_SCHEMA_VERSION where SCHEMA_VERSION_FORCED_WRITES is not null")),
                 QStringList{QStringLiteral("0")});
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestSchemaUpdate tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_schemaupdate.moc"
