// Every table of both databases has its Russian name in the table-names
// book, so that no message names a table by its internal name. A table added
// to db/ without its line in db/main/s90_tablenames.sql shows up here.
#include "platform/fbdb.h"
#include "refbooks/usagecheck.h"
#include "testsupport.h"

#include <QtTest>

class TestTableNames : public QObject {
    Q_OBJECT

    static QStringList userTables(fb::Database &db)
    {
        fb::Query q(&db);
        q.setSql(QStringLiteral("select trim(rdb$relation_name) from rdb$relations "
                                "where rdb$system_flag = 0 and rdb$view_source is null order by 1"));
        q.open();
        QStringList out;
        for (const auto &row : q.rows())
            out << row.at(0).toString().trimmed();
        q.transaction()->commit();
        return out;
    }

private slots:
    void everyTableHasARussianName()
    {
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        fb::Database main, charges;
        main.setDatabaseName(set.mainPath());
        main.open();
        charges.setDatabaseName(set.chargesPath());
        charges.open();
        QHash<QString, QString> names;
        fb::Query q(&main);
        q.setSql(QStringLiteral("select trim(NAMETABLEMY_NAMEENG), trim(NAMETABLEMY_NAMERUS) from S_NAMETABLEMY"));
        q.open();
        for (const auto &row : q.rows())
            names.insert(row.at(0).toString().toUpper(), row.at(1).toString());
        q.transaction()->commit();
        QStringList missing;
        for (fb::Database *db : {&main, &charges})
            for (const QString &t : userTables(*db))
                if (names.value(t).isEmpty())
                    missing << t;
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("tables without a Russian name (add them to db/main/s90_tablenames.sql): ")
                            + missing.join(QStringLiteral(", "))));
        // The messages take the name from the book.
        QCOMPARE(usage::TableRusName(main, QStringLiteral("T_ADRES")), QStringLiteral("Дома (адреса)"));
        main.close();
        charges.close();
    }
};

QTEST_MAIN(TestTableNames)
#include "tst_tablenames.moc"
