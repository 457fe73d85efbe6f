// The transfer of the ledger buffers into the charges database on a server
// (the loopback server stands for an office's): the server copies the rows
// itself, none of them sent by the program, and writes exactly what the
// transfer in the program's own engine writes, every column of every buffer
// (texts of two- and four-byte letters, empty texts and nulls, numbers,
// dates); a transfer killed between two buffers leaves none of its rows, and
// the next one writes them all. A set brought up from an older version turns
// older programs away at attachment as a new one does, and the server's own
// attachment still passes.
#include "billing/fullrecalc.h"
#include "dbtest.h"
#include "fbserver.h"
#include "killchild.h"
#include "oldschema.h"
#include "testsupport.h"

#include "platform/decimal.h"
#include "platform/fbdb.h"
#include "platform/schemaupdate.h"

#include <QCoreApplication>
#include <QDate>
#include <QSet>
#include <QtTest>
#include <algorithm>

namespace {

const QStringList kParams{QStringLiteral("lc_ctype=UTF8")};
const billing::LedgerPeriod kPeriod{10, 2006, QStringLiteral("Ноябрь 2006")};
const QStringList kLedgers{QStringLiteral("T_LS"), QStringLiteral("T_KOPLATEOPLAT"), QStringLiteral("T_KOPLATE"),
                           QStringLiteral("T_PENI_NACH"), QStringLiteral("T_PENI")};

struct Field {
    QString name;
    int type = 0;   // RDB$FIELD_TYPE
    int scale = 0;
    int chars = 0;  // characters of a text
    bool notNull = false;
};

QList<Field> fieldsOf(fb::Database &db, const QString &table)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select trim(rf.rdb$field_name), f.rdb$field_type, coalesce(f.rdb$field_scale, 0), "
                            "coalesce(f.rdb$character_length, 0), f.rdb$computed_blr is null, "
                            "coalesce(rf.rdb$null_flag, f.rdb$null_flag, 0) "
                            "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                            "where rf.rdb$relation_name = ? order by rf.rdb$field_position"));
    q.setParam(0, table);
    q.open();
    QList<Field> out;
    for (const auto &r : q.rows())
        if (r.at(4).toBool())
            out << Field{r.at(0).toString(), int(r.at(1).toInt()), int(r.at(2).toInt()), int(r.at(3).toInt()),
                         r.at(5).toBool()};
    q.transaction()->commit();
    return out;
}

// A value of the column's type for row `row`: every kind the ledger holds,
// nulls and empty texts among them, texts as long as the column.
fb::Value valueFor(const Field &f, int row, int col)
{
    if ((row + col) % 9 == 4 && !f.notNull)
        return {};
    switch (f.type) {
    case 7:
    case 8:
    case 16:
        if (f.scale < 0)
            return Decimal(qint64(row) * 104729 + col * 7919 - 250000, -f.scale);
        return qint64(row) * 1000 + col;
    case 10:
    case 27:
        return double(row) * 1.25 + col;
    case 12:
        return QDate(2006, 11, 1).addDays(row - col);
    case 13:
        return QTime(row % 24, col % 60, 30);
    case 35:
        return QDateTime(QDate(2006, 11, 20).addDays(row), QTime(col % 24, row % 60, 5), Qt::UTC);
    case 14:
    case 37: {
        QString text;
        switch ((row + col) % 5) {
        case 0: text = QString(); break;
        case 1: text = QStringLiteral("Садовая %1").arg(row); break;
        case 2: text = QString(f.chars, QChar(0x0436)); break;
        case 3: text = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(std::max(1, f.chars / 4)); break;
        default: text = QString(f.chars, QLatin1Char('z')); break;
        }
        return text.left(std::max(1, f.chars));
    }
    default:
        return {};
    }
}

// The texts the main database's line buffer leaves out, under the keys its
// rows keep: the accounts' in their own buffer, the services' and the
// suppliers' in the books.
void fillLineTexts(fb::Database &main, fb::Transaction &tr)
{
    fb::Query keys(&main, &tr);
    keys.setSql(QStringLiteral(
        "select distinct KOPLATE_NOMLS_ID, 0 from T_KOPLATE_LINE_BUFFER where KOPLATE_NOMLS_ID is not null "
        "union all select distinct KOPLATE_USLUG_NPP, 1 from T_KOPLATE_LINE_BUFFER where KOPLATE_USLUG_NPP is not null "
        "union all select distinct KOPLATE_POSTAVSHIKS_ID, 2 from T_KOPLATE_LINE_BUFFER "
        "where KOPLATE_POSTAVSHIKS_ID is not null"));
    keys.open();
    const auto found = keys.rows();
    const QList<Field> account = fieldsOf(main, QStringLiteral("T_KOPLATE_ADRES_BUFFER"));
    auto textOf = [&](const QString &table, const QString &column, int row) {
        for (const Field &f : fieldsOf(main, table))
            if (f.name == column)
                return valueFor(f, row, 1);
        return fb::Value();
    };
    for (int i = 0; i < found.size(); ++i) {
        const fb::Value key = found[i].at(0);
        switch (found[i].at(1).toInt()) {
        case 0: {
            QList<fb::Value> values{key};
            QStringList names{account[0].name};
            for (int c = 1; c < account.size(); ++c) {
                names << account[c].name;
                values << valueFor(account[c], i, c);
            }
            fb::Query ins(&main, &tr);
            ins.setSql(QStringLiteral("update or insert into T_KOPLATE_ADRES_BUFFER (%1) values (%2) "
                                      "matching (ADRES_BUFFER_NOMLS_ID)")
                           .arg(names.join(QStringLiteral(", ")), QStringList(names.size(), QStringLiteral("?")).join(',')));
            for (int c = 0; c < values.size(); ++c)
                ins.setParam(c, values[c]);
            ins.exec();
            break;
        }
        case 1: {
            fb::Query ins(&main, &tr);
            ins.setSql(QStringLiteral("update or insert into S_USLUG (USLUG_NPP, USLUG_NAME) values (?, ?) "
                                      "matching (USLUG_NPP)"));
            ins.setParam(0, key);
            ins.setParam(1, textOf(QStringLiteral("S_USLUG"), QStringLiteral("USLUG_NAME"), i));
            ins.exec();
            ins.setSql(QStringLiteral("update or insert into S_USLUGS (USLUGS_NPP, USLUGS_USLUG_ID, USLUGS_ID, "
                                      "USLUGS_NAME, USLUGS_NAME_SHORT) values (?, ?, null, ?, ?) matching (USLUGS_NPP)"));
            ins.setParam(0, key);
            ins.setParam(1, key);
            ins.setParam(2, textOf(QStringLiteral("S_USLUGS"), QStringLiteral("USLUGS_NAME"), i + 1));
            ins.setParam(3, textOf(QStringLiteral("S_USLUGS"), QStringLiteral("USLUGS_NAME_SHORT"), i + 2));
            ins.exec();
            break;
        }
        default: {
            fb::Query ins(&main, &tr);
            ins.setSql(QStringLiteral("update or insert into S_POSTAVSHIKS (POSTAVSHIKS_NPP, POSTAVSHIKS_NAME) values (?, ?) "
                                      "matching (POSTAVSHIKS_NPP)"));
            ins.setParam(0, key);
            ins.setParam(1, textOf(QStringLiteral("S_POSTAVSHIKS"), QStringLiteral("POSTAVSHIKS_NAME"), i));
            ins.exec();
            break;
        }
        }
    }
}

// Rows of every buffer of the main database (temporary tables: on this
// connection alone), nulls where the ledger's column takes them. The lines
// stand in their own narrower buffer, their texts under their keys.
void fillBuffers(fb::Database &main, fb::Database &nach, int rows)
{
    fb::Transaction tr(&main);
    for (const QString &ledger : kLedgers) {
        const bool lines = ledger == QLatin1String("T_KOPLATE");
        const QString buffer = lines ? QStringLiteral("T_KOPLATE_LINE_BUFFER") : ledger + QStringLiteral("_BUFFER");
        QSet<QString> required;
        for (const Field &f : fieldsOf(nach, ledger))
            if (f.notNull)
                required << f.name;
        QList<Field> fields = fieldsOf(main, buffer);
        for (Field &f : fields)
            f.notNull = f.notNull || required.contains(f.name);
        QStringList names;
        for (const Field &f : fields)
            names << f.name;
        fb::Query ins(&main, &tr);
        ins.setSql(QStringLiteral("insert into %1 (%2) values (%3)")
                       .arg(buffer, names.join(QStringLiteral(", ")),
                            QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", "))));
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < fields.size(); ++c)
                ins.setParam(c, valueFor(fields[c], r, c));
            ins.exec();
        }
        if (lines)
            fillLineTexts(main, tr);
    }
    tr.commit();
}

// Every row of the charges database's ledger, every column, as sorted text.
QStringList ledgerRows(fb::Database &nach)
{
    QStringList out;
    for (const QString &t : kLedgers) {
        fb::Query q(&nach);
        q.setSql(QStringLiteral("select * from %1").arg(t));
        q.open();
        QStringList rows;
        for (const auto &r : q.rows()) {
            QStringList cells;
            for (int c = 0; c < r.size(); ++c)
                cells << q.columns()[c].name + QLatin1Char('=')
                             + (r[c].isNull() ? QStringLiteral("<null>") : QLatin1Char('[') + r[c].toString() + QLatin1Char(']'));
            rows << cells.join(QLatin1Char('|'));
        }
        q.transaction()->commit();
        std::sort(rows.begin(), rows.end());
        out << QStringLiteral("# %1 %2").arg(t).arg(rows.size()) << rows;
    }
    return out;
}

// Rows this connection has inserted into the ledger tables so far.
qint64 ledgerInserts(fb::Database &db)
{
    return testsupport::scalar(QStringLiteral(
                            "select coalesce(sum(r.MON$RECORD_INSERTS), 0) from MON$ATTACHMENTS a "
                            "join MON$TABLE_STATS t on t.MON$STAT_ID = a.MON$STAT_ID "
                            "join MON$RECORD_STATS r on r.MON$STAT_ID = t.MON$RECORD_STAT_ID "
                            "where a.MON$ATTACHMENT_ID = current_connection "
                            "and t.MON$TABLE_NAME in ('T_LS', 'T_KOPLATEOPLAT', 'T_KOPLATE', 'T_PENI_NACH', 'T_PENI')"),
                               {}, &db);
}

struct Connections {
    fb::Database main, nach;
    Connections(const QString &mainName, const QString &nachName) : main(mainName), nach(nachName)
    {
        for (fb::Database *d : {&main, &nach}) {
            d->setParams(kParams);
            d->open();
        }
    }
};

const int kRows = 23;

} // namespace

class TestServerTransfer : public QObject {
    Q_OBJECT
    testsupport::FirebirdServer server;

private slots:
    void init() { REQUIRE_FIREBIRD_SERVER(server); }

    // The same buffers moved in the program's engine and on the server give
    // the same ledger, key for key and value for value; on the server the
    // program's connection to the charges database inserts none of them.
    void theServerWritesExactlyWhatTheProgramWrites()
    {
        testsupport::TempDatabaseSet local, served;
        QVERIFY(local.isValid());
        QVERIFY(served.isValid());
        QStringList want;
        QList<qint64> wantCounts;
        {
            Connections c(local.mainPath(), local.chargesPath());
            fillBuffers(c.main, c.nach, kRows);
            billing::FullRecalc f(c.main, c.nach, kPeriod);
            QVERIFY(f.TransferBuffersToNach());
            wantCounts = f.transferred();
            want = ledgerRows(c.nach);
        }
        QCOMPARE(wantCounts, QList<qint64>(5, kRows));

        Connections c(server.remoteName(served.mainPath()), server.remoteName(served.chargesPath()));
        fillBuffers(c.main, c.nach, kRows);
        billing::FullRecalc f(c.main, c.nach, kPeriod);
        QVERIFY(f.TransferBuffersToNach());
        QCOMPARE(f.transferred(), wantCounts);
        QCOMPARE(ledgerInserts(c.nach), 0);
        const QStringList got = ledgerRows(c.nach);
        QCOMPARE(got.size(), want.size());
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(got[i], want[i]);
    }

    // A set of the first version brought up to date carries the check of the
    // program's version in the charges database too: an older program is
    // turned away there on the server, another client is not, and the
    // server's own attachment of the transfer gets in and writes every row,
    // none of them sent by the program.
    void theServerWritesIntoASetUpdatedFromTheFirstVersion()
    {
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        for (const auto &d : schema::setDatabases(set.mainPath(), set.chargesPath(), set.calcPath())) {
            fb::Database db(d.name);
            db.open();
            schema::updateDatabase(db, d.kind);
        }
        const QString mainName = server.remoteName(set.mainPath()), nachName = server.remoteName(set.chargesPath());
        // The older program names no version: the client library names its
        // process by its executable. Another client, named so too, gets in.
        auto attach = [&](const QString &processName) {
            try {
                fb::Database old(nachName);
                old.setParams({QStringLiteral("process_name=") + processName});
                old.open();
                return QString();
            } catch (const fb::Error &e) {
                return schema::attachmentRefusal(e) + e.message();
            }
        };
        const QString refused = attach(QStringLiteral("C:\\Program Files\\Домсчёт\\domschet.exe"));
        QVERIFY2(refused.contains(QStringLiteral("программа старой версии")), qPrintable(refused));
        QCOMPARE(attach(QString()), QString());

        Connections c(mainName, nachName);
        auto counts = [&] {
            QList<qint64> out;
            for (const QString &t : kLedgers)
                out << testsupport::scalar(QStringLiteral("select count(*) from %1").arg(t), {}, &c.nach);
            return out;
        };
        QList<qint64> want = counts();
        for (qint64 &n : want)
            n += kRows;
        fillBuffers(c.main, c.nach, kRows);
        billing::FullRecalc f(c.main, c.nach, kPeriod);
        QVERIFY(f.TransferBuffersToNach());
        QCOMPARE(f.transferred(), QList<qint64>(5, kRows));
        QCOMPARE(ledgerInserts(c.nach), 0);
        QCOMPARE(counts(), want);
    }

    // Killed while the server stands between two buffers (the first two
    // copied in its transaction), the transfer leaves the ledger without
    // any of its rows; the next one moves every buffer whole.
    void aTransferKilledBetweenBuffersLeavesNoneOfItsRows()
    {
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        const QString mainName = server.remoteName(set.mainPath()), nachName = server.remoteName(set.chargesPath());
        const QString said = testsupport::killChildOnceThere({mainName, nachName, QStringLiteral("T_KOPLATE_BUFFER")});
        QVERIFY2(said.isEmpty(), qPrintable(said));
        Connections c(mainName, nachName);
        for (const QString &t : kLedgers)
            QCOMPARE(testsupport::scalar(QStringLiteral("select count(*) from %1").arg(t), {}, &c.nach), 0);
        fillBuffers(c.main, c.nach, kRows);
        billing::FullRecalc f(c.main, c.nach, kPeriod);
        QVERIFY(f.TransferBuffersToNach());
        QCOMPARE(f.transferred(), QList<qint64>(5, kRows));
        for (const QString &t : kLedgers)
            QCOMPARE(testsupport::scalar(QStringLiteral("select count(*) from %1").arg(t), {}, &c.nach), kRows);
    }
};

// The child of the kill test: the transfer on the server, standing before
// the buffer named until it is killed.
static int runChild(const QStringList &args)
{
    Connections c(args.value(2), args.value(3));
    fillBuffers(c.main, c.nach, kRows);
    billing::FullRecalc f(c.main, c.nach, kPeriod);
    const QString standAt = args.value(4);
    f.beforeTransferRow = [&](const QString &table, int) {
        if (table == standAt)
            testsupport::waitForKillAt(table, table);
    };
    f.TransferBuffersToNach();
    return 3; // the buffer never came
}

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--child"))
        return runChild(args);
    TestServerTransfer t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_servertransfer.moc"
