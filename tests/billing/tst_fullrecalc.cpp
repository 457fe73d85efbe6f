// The full recalculations of all accounts against fixture bodies of the
// ledger selectables: both bulk engines leave the same ledger as the rebuild
// of the amounts due run account by account; a failure is told and leaves the
// indexes on; one account leaves the others alone; the archive refusal; the
// buffer deletes by account; index switching only where the server allows.
#include "billing/fullrecalc.h"
#include "billing/fullrecalcwindows.h"
#include "billing/indexswitching.h"
#include "billing/rebuildamountsdue.h"
#include "ledgerfixtures.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"
#include "testsupport.h"

#include <QApplication>
#include <QtTest>
#include <algorithm>

using testsupport::addLedgerRow;
using Row = QMap<QString, fb::Value>;

namespace {

Decimal dec(const QString &text) { return *Decimal::parse(text); }

const char *const kWhole = "NACH_OPLAT_USL_ONELS";
const char *const kShares = "NACH_OPLAT_USL_ONELS_DOLI";
const char *const kOutside = "NACH_OPLAT_USL_ONELS_NODOLI";
const char *const kCertificates = "NACH_OPLAT_USL_ONELS_SPRAVKI";
const char *const kPayments = "OPLAT_USL_ONELS";
const char *const kPenalties = "NACH_OPLAT_PENI";

// Small deterministic numbers for the generated office.
struct Numbers {
    quint32 s = 12345;
    int next(int n)
    {
        s = s * 1103515245u + 12345u;
        return int((s >> 8) % quint32(n));
    }
    // Money with half kopecks and beyond, some negative.
    Decimal money(int max = 500000)
    {
        const int units = next(max) - max / 10; // in 1/10000
        return Decimal(units, 4);
    }
};

int scalarOf(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
{
    fb::Query q(&db);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    const int v = int(q.field(0).toInt());
    q.transaction()->commit();
    return v;
}

int insertReturning(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
{
    fb::Query q(&db);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    const int key = int(q.field(0).toInt());
    q.transaction()->commit();
    return key;
}

// A table's rows without its own generated key, as sorted text.
QStringList rowsOf(fb::Database &db, const QString &table, const QString &where = QString())
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select * from %1 %2").arg(table, where));
    q.open();
    const QString key = table.mid(2) + QStringLiteral("_NPP");
    QStringList out;
    for (int r = 0; r < q.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < q.columns().size(); ++c)
            if (q.columns()[c].name != key || table == QLatin1String("T_LS"))
                cells << q.columns()[c].name + '=' + (q.value(r, c).isNull() ? QStringLiteral("<null>")
                                                                             : q.value(r, c).toString());
        out << cells.join('|');
    }
    q.transaction()->commit();
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

class TestFullRecalc : public QObject {
    Q_OBJECT
    testsupport::TempDatabaseSet *m_set = nullptr;
    QList<int> m_accounts;
    const billing::LedgerPeriod m_period{10, 2006, QStringLiteral("Ноябрь 2006")};

    fb::Database &main() { return app().IBDatabase1; }
    fb::Database &nach() { return app().IBDatabaseNach; }

    int insert(const QString &sql, const QList<fb::Value> &params = {}) { return insertReturning(main(), sql, params); }

    // The period's ledger in the charges database and the closing balances in
    // the main one.
    QStringList ledger()
    {
        QStringList out;
        for (const char *t : {"T_KOPLATE", "T_LS", "T_KOPLATEOPLAT", "T_PENI", "T_PENI_NACH"})
            out << QStringLiteral("# %1").arg(QLatin1String(t)) << rowsOf(nach(), QLatin1String(t));
        for (const char *t : {"T_SALDO_OUT", "T_LG_SALDO_OUT", "T_SUBSID_SALDO_OUT", "T_PENI_OUT", "T_SALDO_IN"})
            out << QStringLiteral("# %1").arg(QLatin1String(t)) << rowsOf(main(), QLatin1String(t));
        return out;
    }
    QStringList accountLedger(int account)
    {
        return rowsOf(nach(), QStringLiteral("T_KOPLATE"), QStringLiteral("where KOPLATE_NOMLS_ID = %1").arg(account))
            + rowsOf(nach(), QStringLiteral("T_LS"), QStringLiteral("where LS_NPP = %1").arg(account));
    }

    // What the rebuild of the amounts due writes, account by account.
    QStringList reference()
    {
        billing::RebuildAmountsDue r(main(), nach(), m_period);
        for (int a : m_accounts)
            r.run(a, false);
        return ledger();
    }

    void compareLedgers(const QStringList &got, const QStringList &want)
    {
        QCOMPARE(got.size(), want.size());
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(got[i], want[i]);
    }

    // A generated office: two houses, accounts with shares, a certificate,
    // payments, penalties and accruals; lines with bank percentage groups and
    // amounts that round on half kopecks.
    void buildOffice(int accounts)
    {
        Numbers n;
        const int street = insert(QStringLiteral("insert into S_STREET (STREET_NAME) values ('Садовая') returning STREET_NPP"));
        const int houses[2] = {
            insert(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA) values (?, 14, 'В') "
                                  "returning ADRES_NPP"), {street}),
            insert(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_KORPUS_CIFRA) values (?, 3, 2) "
                                  "returning ADRES_NPP"), {street})};
        for (int i = 0; i < accounts; ++i) {
            const int acc = insert(QStringLiteral(
                "insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_OP, LS_GP, LS_KPROG_ALL, LS_KVPROG_ALL, "
                " LS_TELEFON) values (?, ?, ?, ?, ?, ?, 0, ?) returning LS_NPP"),
                {QString::number(2000 + i), houses[i % 2], i + 1, Decimal(30000 + n.next(400000), 4),
                 Decimal(20000 + n.next(300000), 4), 1 + n.next(4), i % 3 ? fb::Value(QStringLiteral("55-10")) : fb::Value()});
            m_accounts << acc;
            insert(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_EPD) "
                                  "values (?, ?, 'Иван', 'Петрович', 1) returning GILEC_NPP"),
                   {acc, QStringLiteral("Жилец%1").arg(i)});
            QList<int> shares;
            if (i % 3 == 1)
                for (int s = 0; s < 2; ++s) {
                    const int holder = insert(QStringLiteral(
                        "insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI) values (?, ?, 'Анна') returning GILEC_NPP"),
                        {acc, QStringLiteral("Владелец%1").arg(s)});
                    shares << insert(QStringLiteral(
                        "insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_CHISL, DOLI_ZNAM, DOLI_OP, DOLI_PPROG) "
                        "values (?, ?, 1, 2, ?, 1) returning DOLI_NPP"), {acc, holder, Decimal(150005 + s, 4)});
                }
            if (i % 4 == 2)
                insert(QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID) values (?) returning SPRAVKI_NPP"), {acc});
            if (i % 5 == 3) {
                fb::execute(main(), QStringLiteral("insert into T_PENI_NACH (PENI_NACH_NOMLS_ID, PENI_NACH_DOLI_ID, "
                                                   " PENI_NACH_SUMMA, PENI_NACH_KOLDNZ) values (?, -1, 1.15, 12)"), {acc});
                fb::execute(main(), QStringLiteral("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, "
                                                   " SALDO_IN_SUMMA, SALDO_IN_DOLI_ID) values (?, 1, 5.00, 999)"), {acc});
            }
            const char *percents[3] = {"0", "2.5", "2.5"};
            int ord = 0;
            auto lines = [&](const char *proc, const char *keyColumn, int key) {
                for (int u = 1; u <= 3; ++u) {
                    Row r{{"USLUG_NPP", u},
                          {"USLUG_ID", u * 10},
                          {"USLUG_NAME", QStringLiteral("Услуга %1").arg(u)},
                          {"USLUG_NAMEEPD", QStringLiteral("ЕПД %1").arg(u)},
                          {"USLUGS_ID", 100 + u},
                          {"USLUG_BANKPROCENT", dec(QString::fromLatin1(percents[u - 1]))},
                          {"USLUG_LG", u % 2},
                          {"POSTAVSHIKS_NAME", u == 2 ? fb::Value(QStringLiteral("Поставщик")) : fb::Value()},
                          {"SUMMA_NACHFULL_SUMMA", n.money()},
                          {"SUMMA_LGPOTERIFULL_SUMMA", n.money(20000)},
                          {"NACHFULL_TARIF", n.money(200000)},
                          {"SUM_SALDO_IN_SUMMA", n.money()},
                          {"SUMM_USLUG", n.money()},
                          {"SUM_SALDO_OUT", n.money()},
                          {"SUM_LG_SALDO_OUT_SUMMA", u == 1 ? n.money() : Decimal()},
                          {"SUMM_SUBSID_SALDO_OUT", u == 3 ? n.money() : Decimal()},
                          {"SUMM_OPLAT_PERPER", n.money()},
                          {"N_NASKOLKONACH", n.money(900000)},
                          {"BANKPROCENT_KOPLATE", n.money(30000)},
                          {"FAKTOBRASH", n.money()},
                          {"SUMM_USLUGNGOST", n.money()}};
                    if (keyColumn)
                        r.insert(QString::fromLatin1(keyColumn), key);
                    if (QLatin1String(proc) == QLatin1String(kWhole))
                        r.insert(QStringLiteral("SUM_SALDO_OUT_LS"), n.money());
                    addLedgerRow(main(), QString::fromLatin1(proc), acc, ++ord, r);
                }
            };
            lines(kWhole, nullptr, 0);
            for (int s : shares)
                lines(kShares, "DOLI_NPP", s);
            if (!shares.isEmpty())
                lines(kOutside, nullptr, 0);
            if (i % 4 == 2)
                lines(kCertificates, "SPRAVKI_NPP", 7);
            if (i % 2 == 0)
                addLedgerRow(main(), QString::fromLatin1(kPayments), acc, 1,
                             Row{{"USLUG_NPP", 1}, {"USLUG_NAME", QStringLiteral("Услуга 1")},
                                 {"SUM_OPLAT_OPLAT_SUMMA", n.money()}, {"PAY_REESTR_NPP", 9},
                                 {"PAY_REESTR_DATE", QDate(2006, 11, 3)}, {"OPLAT_MONTH", i % 12}, {"OPLAT_YEAR", 2006},
                                 {"DOLI_ID", shares.isEmpty() ? -1 : shares[0]}});
            addLedgerRow(main(), QString::fromLatin1(kPenalties), acc, 1,
                         Row{{"PENI_DOLI_ID", -1}, {"SUMM_PENI_IN", n.money()}, {"SUMM_PENI_OUT", n.money()}});
            if (!shares.isEmpty())
                addLedgerRow(main(), QString::fromLatin1(kPenalties), acc, 2,
                             Row{{"PENI_DOLI_ID", shares[1]}, {"SUMM_PENI_OUT", n.money()}});
        }
    }

private slots:
    void init()
    {
        m_set = new testsupport::TempDatabaseSet;
        QVERIFY(m_set->isValid());
        AppContext &a = app();
        const QList<QPair<fb::Database *, QString>> dbs{{&a.IBDatabase1, m_set->mainPath()},
                                                        {&a.IBDatabaseNach, m_set->chargesPath()},
                                                        {&a.IBDatabaseArhive, m_set->calcPath()}};
        for (const auto &d : dbs) {
            d.first->setDatabaseName(d.second);
            d.first->setParams({QStringLiteral("lc_ctype=UTF8")});
            d.first->open();
        }
        a.CurrentPeriodMonth = m_period.month0;
        a.CurrentPeriodYear = m_period.year;
        a.CurrentPeriodName = m_period.name;
        a.ArchiveMode = false;
        a.AdminSetupMode = false;
        fb::execute(main(), QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = ?, GLOBAL_SETTINGS_YEAR = ?"),
                    {m_period.month0, m_period.year});
        testsupport::installLedgerFixtures(main());
        m_accounts.clear();
        billing::recalcHooks() = {};
        formRichText()->clearLines();
    }
    void cleanup()
    {
        app().closeConnections();
        delete m_set;
        m_set = nullptr;
    }

    void bothEnginesLeaveTheRebuildsLedger()
    {
        buildOffice(12);
        msg::Script script;
        QVERIFY(billing::runRecalcAllAccountsFull());
        QCOMPARE(script.texts(), QStringList{billing::kRecalcDoneText});
        QCOMPARE(script.shown().value(0).caption, QStringLiteral("Орвета:Кверант"));
        const QStringList full = ledger();
        QVERIFY(full.filter(QStringLiteral("KOPLATE_NOMLS_ID")).size() > 12 * 3);
        QVERIFY(billing::inactiveIndexes(nach()).isEmpty());
        QCOMPARE(scalarOf(nach(), QStringLiteral("select count(*) from T_PERIODS")), 1);
        const QStringList lines = formRichText()->lines();
        for (const char *heading : {"Начало процедуры полного перерасчета: ", "Убираем мусор из базы",
                                    "Делаем индексы таблицы T_koplate неактивынми", "Переносим буфферные таблицы из базы в нач",
                                    "делаем индексы таблицы T_koplate активынми", "убираем мусор из t_koplate",
                                    "Время выполнения процедуры полного перерасчета: "})
            QVERIFY2(!lines.filter(QString::fromUtf8(heading)).isEmpty(), heading);
        compareLedgers(full, reference());

        script.clear();
        QVERIFY(billing::runRecalcPipeline());
        QCOMPARE(script.texts(), QStringList{billing::kRecalcDoneText});
        const QStringList pipeline = ledger();
        QVERIFY(billing::inactiveIndexes(nach()).isEmpty());
        QCOMPARE(scalarOf(nach(), QStringLiteral("select count(*) from T_PERIODS")), 1);
        QCOMPARE(formRichText()->lines().filter(QStringLiteral("Время выполнения процедуры")).size(), 8);
        compareLedgers(pipeline, reference());
        // The period is stamped into every account.
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_LS where LS_SETTINGS_MONTH = 10 and "
                                                 "LS_SETTINGS_YEAR = 2006 and LS_SETTINGS_NAME = 'Ноябрь 2006'")),
                 int(m_accounts.size()));
    }

    void theOldEngineLeavesTheSameLedgerAndNoDoubleAccruals()
    {
        buildOffice(6);
        msg::Script script;
        QVERIFY(billing::runRecalcAllAccountsOld());
        QVERIFY(billing::runRecalcAllAccountsOld());
        QCOMPARE(script.texts(), (QStringList{billing::kRecalcDoneText, billing::kRecalcDoneText}));
        QCOMPARE(scalarOf(nach(), QStringLiteral("select count(*) from T_PENI_NACH")),
                 scalarOf(main(), QStringLiteral("select count(*) from T_PENI_NACH")));
        QVERIFY(billing::inactiveIndexes(nach()).isEmpty());
        compareLedgers(ledger(), reference());
    }

    void aFailedTransferIsToldAndLeavesTheIndexesOn()
    {
        buildOffice(5);
        fb::executeDdl(nach(), QStringLiteral("CREATE EXCEPTION TEST_TRANSFER_FAULT 'сбой переноса'"));
        fb::executeDdl(nach(), QStringLiteral("CREATE TRIGGER TEST_TRANSFER_FAULT FOR T_KOPLATE_BUFFER BEFORE INSERT AS "
                                              "BEGIN EXCEPTION TEST_TRANSFER_FAULT; END"));
        for (int run = 0; run < 2; ++run) {
            msg::Script script;
            QVERIFY(!(run == 0 ? billing::runRecalcAllAccountsFull() : billing::runRecalcPipeline()));
            QCOMPARE(script.texts(), QStringList{billing::kRecalcFailedText});
            QVERIFY(!formRichText()->lines().filter(QStringLiteral("сбой переноса")).isEmpty());
            QVERIFY(formRichText()->isVisible());
            formRichText()->hide();
            QVERIFY(billing::inactiveIndexes(nach()).isEmpty());
            QVERIFY(!billing::switchableIndexes(nach()).isEmpty());
        }
        fb::executeDdl(nach(), QStringLiteral("DROP TRIGGER TEST_TRANSFER_FAULT"));
        msg::Script script;
        QVERIFY(billing::runRecalcAllAccountsFull());
        compareLedgers(ledger(), reference());
    }

    void oneAccountLeavesTheOthersAlone()
    {
        buildOffice(6);
        msg::Script script;
        QVERIFY(billing::runRecalcPipeline());
        QMap<int, QStringList> before;
        for (int a : m_accounts)
            before[a] = accountLedger(a);
        // New amounts for every account; only the one recalculated takes them.
        fb::execute(main(), QStringLiteral("update %1 set SUMMA_NACHFULL_SUMMA = 1234.565")
                                .arg(testsupport::fixtureTable(QString::fromLatin1(kWhole))));
        const int one = m_accounts[2];
        QStringList memo;
        QVERIFY(billing::runRecalcOneAccount(main(), one, memo));
        QVERIFY(!memo.filter(QStringLiteral("удаляем л.с. из базы NACH")).isEmpty());
        for (int a : m_accounts) {
            if (a == one) {
                QVERIFY(accountLedger(a) != before[a]);
                QCOMPARE(rowsOf(nach(), QStringLiteral("T_KOPLATE"),
                                QStringLiteral("where KOPLATE_NOMLS_ID = %1 and KOPLATE_DOLI_ID = 0").arg(a))
                             .filter(QStringLiteral("KOPLATE_NACHFULL=1234.5650")).size(), 3);
            } else {
                QCOMPARE(accountLedger(a), before[a]);
            }
        }
        QVERIFY(billing::inactiveIndexes(nach()).isEmpty());
    }

    void anAccountNotInTheBaseIsRefused()
    {
        buildOffice(2);
        msg::Script script;
        QVERIFY(billing::runRecalcPipeline());
        const QStringList before = ledger();
        QStringList memo;
        QVERIFY(!billing::runRecalcOneAccount(main(), 987654, memo));
        QCOMPARE(script.shown().size(), 2);
        QVERIFY(script.shown().last().text.contains(QStringLiteral("987654")));
        QCOMPARE(ledger(), before);
    }

    void archiveRefusesWhateverTheMode()
    {
        buildOffice(1);
        app().ArchiveMode = true;
        app().AdminSetupMode = true;
        msg::Script script;
        QVERIFY(!billing::runRecalcAllAccountsFull());
        QVERIFY(!billing::runRecalcPipeline());
        QVERIFY(!billing::runRecalcAllAccountsOld());
        QCOMPARE(script.texts(), QStringList(3, QStringLiteral("В архивной базе нельзя делать изменения")));
        QCOMPARE(scalarOf(nach(), QStringLiteral("select count(*) from T_KOPLATE")), 0);
        app().ArchiveMode = false;
        app().AdminSetupMode = false;
    }

    void bufferDeletesTakeTheAccount()
    {
        buildOffice(2);
        for (int a : m_accounts)
            for (const char *sql : {"insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_SUMMA) values (?, 1)",
                                    "insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_SUMMA) values (?, 1)"})
                fb::execute(main(), QString::fromLatin1(sql), {a});
        for (const char *proc : {"T_NACHFULL_BUF_D", "T_LGPOTERIFULL_BUF_D"}) {
            const QString table = QLatin1String(proc).startsWith(QLatin1String("T_NACH")) ? QStringLiteral("T_NACHFULL")
                                                                                           : QStringLiteral("T_LGPOTERIFULL");
            fb::execute(main(), QStringLiteral("execute procedure %1(?)").arg(QLatin1String(proc)), {m_accounts[0]});
            QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from %1").arg(table)), 1);
            QVERIFY_THROWS_EXCEPTION(fb::Error, fb::execute(main(), QStringLiteral("execute procedure %1(null)")
                                                                        .arg(QLatin1String(proc))));
            QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from %1").arg(table)), 1);
            fb::execute(main(), QStringLiteral("execute procedure %1(-1)").arg(QLatin1String(proc)));
            QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from %1").arg(table)), 0);
        }
    }

    void onlyIndexesWithoutAConstraintAreSwitched()
    {
        const QStringList switchable = billing::switchableIndexes(nach());
        QVERIFY(switchable.contains(QStringLiteral("T_KOPLATE_PERIOD_LS")));
        for (const QString &n : switchable)
            QVERIFY2(!n.startsWith(QLatin1String("RDB$")), qPrintable(n));
        {
            billing::IndexesOff off(nach(), true);
            QCOMPARE(billing::inactiveIndexes(nach()), switchable);
        }
        QVERIFY(billing::inactiveIndexes(nach()).isEmpty());
    }

    void halfKopecksGoToTheEvenKopeck_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("rounded");
        QTest::newRow("up") << "1.0150" << "1.02";
        QTest::newRow("down") << "1.0250" << "1.02";
        QTest::newRow("above half") << "1.0251" << "1.03";
        QTest::newRow("negative") << "-2.0050" << "-2.00";
        QTest::newRow("negative odd") << "-2.0150" << "-2.02";
    }
    void halfKopecksGoToTheEvenKopeck()
    {
        QFETCH(QString, value);
        QFETCH(QString, rounded);
        fb::Query q(&main());
        q.setSql(QStringLiteral("select KOP_HALF_EVEN(cast(? as numeric(18,4))) from rdb$database"));
        q.setParam(0, dec(value));
        q.open();
        QCOMPARE(q.field(0).toString(), rounded);
        q.transaction()->commit();
    }

    void menuCommandsAreRegistered()
    {
        billing::registerFullRecalc();
        for (const char *n : {"N186", "N159", "NPerFull"})
            QVERIFY(windows::isRegistered(QString::fromLatin1(n)));
    }
};

QTEST_MAIN(TestFullRecalc)
#include "tst_fullrecalc.moc"
