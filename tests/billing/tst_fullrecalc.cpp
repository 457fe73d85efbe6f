// The full recalculations of all accounts against fixture bodies of the
// ledger selectables: both bulk engines leave the same ledger as the rebuild
// of the amounts due run account by account; a failure is told and leaves the
// indexes on; one account leaves the others alone; the archive refusal; the
// buffer deletes by account; index switching only where the server allows;
// the recalculation lock against a second user's run; a run killed at every
// step, repaired by the next start or ledger write and the next run; the
// transfer reading each buffer row once and carrying every text whole; the
// bank part of a group; another user's payment saved at each step of a run.
#include "tablerows.h"
#include "accounts/residentrecount.h"
#include "billing/fullrecalc.h"
#include "billing/fullrecalcwindows.h"
#include "billing/indexswitching.h"
#include "billing/rebuildamountsdue.h"
#include "billing/recalclock.h"
#include "fbserver.h"
#include "ledgerfixtures.h"
#include "payments/paymentstore.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/connection.h"
#include "shell/richtextwindow.h"
#include "shell/startuprepairs.h"
#include "shell/windowregistry.h"
#include "testsupport.h"
#include "waitguard.h"

#include <QApplication>
#include <QProcess>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>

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

QString textOf(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const QString v = q.field(0).toString();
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

QStringList rowsOf(fb::Database &db, const QString &table, const QString &where = QString())
{
    return testsupport::tableRows(db, table, where);
}

// Rows this attachment has read in full-table scans so far.
qint64 sequentialReads(fb::Database &db)
{
    return scalarOf(db, QStringLiteral("select r.MON$RECORD_SEQ_READS from MON$ATTACHMENTS a "
                                       "join MON$RECORD_STATS r on r.MON$STAT_ID = a.MON$STAT_ID "
                                       "where a.MON$ATTACHMENT_ID = current_connection"));
}

// The step headings of RecalcAllAccountsFull, in order.
const char *const kFullSteps[] = {"Убираем мусор из базы",
                                  "Удаляем данные из таблиц сальдо и т.д",
                                  "Убираем мусор из t_koplate",
                                  "Выполняем процедуру SelectGilecDoli_OK",
                                  "Рассчитываем начисления и льготы RASHET_NACH_LS_ONE RASHET_LGOT_LS_ONE",
                                  "Обнуляем буфферные таблицы в базе",
                                  "Выполенени zapisraspdola и zapisarhivenach_new",
                                  "Обнуляем буффер в нач",
                                  "Делаем индексы таблицы T_koplate неактивынми",
                                  "Переносим буфферные таблицы из базы в нач",
                                  "делаем индексы таблицы T_koplate активынми",
                                  "убираем мусор из t_koplate"};

const billing::LedgerPeriod kPeriod{10, 2006, QStringLiteral("Ноябрь 2006")};

// The child process of the kill tests: RecalcAllAccountsFull on the set
// given, stopping for good (until killed) at the step named, or at a row of
// the amounts-due buffer's transfer. It says "AT" when it stands there.
int childFullRecalc(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    const QStringList args = qa.arguments();
    testsupport::openAppSet(args.mid(2, 3), kPeriod, QStringLiteral("Сидоров С.С."));
    const QString step = args.value(5);
    const int transferRow = args.value(6).toInt();
    const QString stopTable = args.value(8, QStringLiteral("T_KOPLATE_BUFFER"));
    auto standHere = [] {
        std::printf("AT\n");
        std::fflush(stdout);
        QThread::sleep(120);
        std::_Exit(3);
    };
    billing::FullRecalc engine;
    engine.IndexSwitching = true;
    engine.FullIndexSwitching = args.value(7) == QLatin1String("1");
    engine.log = [&](const QString &line) {
        if (!step.isEmpty() && line == step)
            standHere();
    };
    engine.beforeTransferRow = [&](const QString &table, int row) {
        if (transferRow >= 0 && table == stopTable && row == transferRow)
            standHere();
    };
    engine.RecalcAllAccountsFull();
    std::printf("DONE\n");
    return 0;
}

// Another user's payment: its connections, and a payment of 10.00 by
// hand on the first service of the account's own rows.
struct OtherCashier {
    fb::Database main, nach;
    std::unique_ptr<payments::PaymentWriter> writer;
    payments::Payment payment;
    payments::MarkBook marks;
    QStringList told;
    payments::SaveDialogue dialogue;
    OtherCashier(const testsupport::TempDatabaseSet &set, const billing::LedgerPeriod &period, int account)
        : main(set.mainPath()), nach(set.chargesPath())
    {
        for (fb::Database *d : {&main, &nach}) {
            d->setParams(testsupport::anotherProgram());
            d->open();
        }
        writer = std::make_unique<payments::PaymentWriter>(main, nach, period);
        payment.registerKey = insertReturning(main, QStringLiteral(
            "insert into T_PAY_REESTR (PAY_REESTR_NOMPP, PAY_REESTR_DATE) values ('5', '2006-11-20') "
            "returning PAY_REESTR_NPP"));
        payment.account = account;
        payment.month = period.month0;
        payment.year = period.year;
        payment.periodName = period.name;
        payment.amount = Decimal(1000, 2);
        payment.slice = accounts::DueSlice{QString(), -1, -1, -1};
        payment.date = QDate(2006, 11, 20);
        payment.keepMarks = true;
        const QList<payments::DueRow> rows = payments::loadDueRows(nach, account, period.month0, period.year,
                                                                   payment.slice, false, false);
        if (!rows.isEmpty())
            marks.set(rows.first(), payments::Mark{false, Decimal(1000, 2)});
        dialogue.chooseLine = [](const QStringList &) { return std::optional<int>(0); };
        dialogue.refuse = [this](const QString &t) { told << QStringLiteral("refuse: ") + t; };
        dialogue.notice = [this](const QString &t) { told << QStringLiteral("notice: ") + t; };
    }
    payments::SaveResult save() { return writer->save(payment, marks, dialogue); }
};

} // namespace

class TestFullRecalc : public QObject {
    Q_OBJECT
    testsupport::TempDatabaseSet *m_set = nullptr;
    // The period and the fixture bodies, made once and copied for each test.
    std::unique_ptr<testsupport::TempDatabaseSet> m_prepared;
    QList<int> m_accounts;
    const billing::LedgerPeriod m_period = kPeriod;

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
    // The period's ledger in the charges database alone.
    QStringList chargesLedger()
    {
        QStringList out;
        for (const char *t : {"T_KOPLATE", "T_LS", "T_KOPLATEOPLAT", "T_PENI", "T_PENI_NACH"})
            out << QStringLiteral("# %1").arg(QLatin1String(t)) << rowsOf(nach(), QLatin1String(t));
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
        for (int i = 0; i < got.size(); ++i) {
            // The rows are too long for the comparison's own message: the
            // columns that differ are told first.
            if (got[i] != want[i]) {
                const QStringList a = got[i].split(QLatin1Char('|')), b = want[i].split(QLatin1Char('|'));
                for (int k = 0; k < qMin(a.size(), b.size()); ++k)
                    if (a[k] != b[k])
                        qWarning("row %d: %s, wanted %s", i, qPrintable(a[k]), qPrintable(b[k]));
            }
            QCOMPARE(got[i], want[i]);
        }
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
            insert(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_EPD, "
                                  "GILEC_TIPPROG_ID) values (?, ?, 'Иван', 'Петрович', 1, 0) returning GILEC_NPP"),
                   {acc, QStringLiteral("Жилец%1").arg(i)});
            QList<int> shares;
            if (i % 3 == 1)
                for (int s = 0; s < 2; ++s) {
                    const int holder = insert(QStringLiteral(
                        "insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_TIPPROG_ID) values (?, ?, 'Анна', 0) "
                        "returning GILEC_NPP"),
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

    // The set's databases, in-process or through `server`.
    void openConnections(const testsupport::FirebirdServer *server = nullptr)
    {
        AppContext &a = app();
        const QList<QPair<fb::Database *, QString>> dbs{{&a.IBDatabase1, m_set->mainPath()},
                                                        {&a.IBDatabaseNach, m_set->chargesPath()},
                                                        {&a.IBDatabaseArhive, m_set->calcPath()}};
        for (const auto &d : dbs) {
            d.first->setDatabaseName(server ? server->remoteName(d.second) : d.second);
            d.first->setParams({QStringLiteral("lc_ctype=UTF8")});
            d.first->open();
        }
    }

private slots:
    void initTestCase()
    {
        billing::registerFullRecalc();
        m_prepared = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_prepared->isValid());
        fb::Database db(m_prepared->mainPath());
        db.setParams({QStringLiteral("lc_ctype=UTF8")});
        db.open();
        fb::execute(db, QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = ?, GLOBAL_SETTINGS_YEAR = ?"),
                    {m_period.month0, m_period.year});
        testsupport::installLedgerFixtures(db);
        db.close();
    }
    void init()
    {
        m_set = new testsupport::TempDatabaseSet(m_prepared->folder());
        QVERIFY(m_set->isValid());
        AppContext &a = app();
        openConnections();
        a.CurrentPeriodMonth = m_period.month0;
        a.CurrentPeriodYear = m_period.year;
        a.CurrentPeriodName = m_period.name;
        a.ArchiveMode = false;
        a.AdminSetupMode = false;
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
                                    "Индексы таблиц Nach остаются активными", "Переносим буфферные таблицы из базы в нач",
                                    "убираем мусор из t_koplate", "Время выполнения процедуры полного перерасчета: "})
            QVERIFY2(!lines.filter(QString::fromUtf8(heading)).isEmpty(), heading);
        for (const char *heading : {"Делаем индексы таблицы T_koplate неактивынми", "делаем индексы таблицы T_koplate активынми"})
            QVERIFY2(lines.filter(QString::fromUtf8(heading)).isEmpty(), heading);
        compareLedgers(full, reference());

        // Cards stamped with another period, wholly or in one column only,
        // are stamped anew beside the unstamped ones.
        fb::execute(main(), QStringLiteral("update T_LS set LS_SETTINGS_MONTH = 10, LS_SETTINGS_YEAR = 2006, "
                                           "LS_SETTINGS_NAME = 'Ноябрь 2006' where LS_NPP = ?"), {m_accounts[0]});
        fb::execute(main(), QStringLiteral("update T_LS set LS_SETTINGS_MONTH = 9, LS_SETTINGS_YEAR = 2006, "
                                           "LS_SETTINGS_NAME = 'Октябрь 2006' where LS_NPP = ?"), {m_accounts[1]});
        fb::execute(main(), QStringLiteral("update T_LS set LS_SETTINGS_MONTH = 10, LS_SETTINGS_YEAR = 2006, "
                                           "LS_SETTINGS_NAME = 'Октябрь 2006' where LS_NPP = ?"), {m_accounts[2]});
        fb::execute(main(), QStringLiteral("update T_LS set LS_SETTINGS_MONTH = 10, LS_SETTINGS_YEAR = 2005, "
                                           "LS_SETTINGS_NAME = 'Ноябрь 2006' where LS_NPP = ?"), {m_accounts[3]});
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

    // The run with the steps as the program registers them (the resident
    // recount and the spread over all accounts at once) writes what the
    // steps account by account write: the head counts of the accounts and
    // shares, the main database's charges and the ledger, the account
    // copies with their counts among it.
    void theSetBasedStepsWriteWhatTheAccountByAccountStepsWrite()
    {
        buildOffice(7);
        fb::execute(main(), QStringLiteral("update T_GILEC set GILEC_TIPPROG_ID = mod(GILEC_NPP, 3)"));
        fb::execute(main(), QStringLiteral("update T_GILEC g set GILEC_DOLI_ID = coalesce((select first 1 DOLI_NPP "
                                           "from T_DOLI where DOLI_GILEC_ID = g.GILEC_NPP), -1)"));
        // Every count the recount writes, stale or NULL, the same before
        // either run.
        auto stale = [&] {
            fb::execute(main(), QStringLiteral("update T_LS set LS_KPROG = 5, LS_KVPROG = 0, LS_KVVIB = null, "
                                               "LS_KPROG_DOLI = 1, LS_KVPROG_DOLI = 0, LS_KVVIB_DOLI = 0, "
                                               "LS_KPROG_ALL = 3, LS_KVPROG_ALL = null, LS_KVVIB_ALL = 0"));
            fb::execute(main(), QStringLiteral("update T_DOLI set DOLI_PPROG = 7, DOLI_VPROG = 0, DOLI_VVIB = null"));
        };
        auto written = [&] {
            return rowsOf(main(), QStringLiteral("T_LS")) + rowsOf(main(), QStringLiteral("T_DOLI"))
                + rowsOf(main(), QStringLiteral("T_NACHFULL")) + rowsOf(main(), QStringLiteral("T_LGPOTERIFULL"));
        };
        accounts::registerRecountAndShareWindows();
        const billing::RecalcHooks program = billing::recalcHooks();
        QVERIFY(program.recountResidentsOfAll && program.distributeSharesOfAll);
        billing::recalcHooks().recountResidentsOfAll = {};
        billing::recalcHooks().distributeSharesOfAll = {};
        stale();
        const QStringList before = written();
        msg::Script script;
        QVERIFY(billing::runRecalcAllAccountsFull());
        const QStringList eachAccount = written(), eachLedger = ledger();
        QVERIFY(eachAccount != before);

        stale();
        billing::recalcHooks() = program;
        int perAccountCalls = 0;
        billing::recalcHooks().recountResidents = [&](fb::Database &, int) { ++perAccountCalls; };
        billing::recalcHooks().distributeShares = [&](fb::Database &, int) { ++perAccountCalls; };
        script.clear();
        QVERIFY(billing::runRecalcAllAccountsFull());
        QCOMPARE(perAccountCalls, 0);
        QCOMPARE(written(), eachAccount);
        compareLedgers(ledger(), eachLedger);
        billing::recalcHooks() = {};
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

    // The old engine rebuilds account by account; a failure at the last
    // account must not leave the period's ledger emptied and half refilled,
    // and is told as a failure after the charges' commit.
    void theOldEngineFailingMidwayLeavesTheOldLedger()
    {
        buildOffice(5);
        msg::Script script;
        QVERIFY(billing::runRecalcAllAccountsOld());
        const QStringList before = chargesLedger();
        QVERIFY(before.size() > 10);
        fb::execute(main(), QStringLiteral("update %1 set SUMMA_NACHFULL_SUMMA = 1234.565")
                                .arg(testsupport::fixtureTable(QString::fromLatin1(kWhole))));
        fb::executeDdl(nach(), QStringLiteral("CREATE EXCEPTION TEST_REBUILD_FAULT 'сбой записи'"));
        fb::executeDdl(nach(), QStringLiteral("CREATE TRIGGER TEST_REBUILD_FAULT FOR T_KOPLATE BEFORE INSERT AS "
                                              "BEGIN IF (NEW.KOPLATE_NOMLS_ID = %1) THEN EXCEPTION TEST_REBUILD_FAULT; END")
                                   .arg(m_accounts.last()));
        script.clear();
        QVERIFY(!billing::runRecalcAllAccountsOld());
        // The charges were committed before the ledger's rebuild failed: said
        // so, with every account marked for the first reader.
        QCOMPARE(script.texts().size(), 1);
        QVERIFY2(script.texts()[0].startsWith(billing::kRecalcFailedText + QStringLiteral("\nНачисления записаны"))
                     && script.texts()[0].contains(QStringLiteral("Лицевые счета отмечены")),
                 qPrintable(script.texts()[0]));
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_REBUILD_WAIT")),
                 scalarOf(main(), QStringLiteral("select count(*) from T_LS")));
        formRichText()->hide();
        compareLedgers(chargesLedger(), before);
        QVERIFY(billing::inactiveIndexes(nach()).isEmpty());
        fb::executeDdl(nach(), QStringLiteral("DROP TRIGGER TEST_REBUILD_FAULT"));
        script.clear();
        QVERIFY(billing::runRecalcAllAccountsOld());
        QVERIFY(chargesLedger() != before);
    }

    void aFailedTransferIsToldAndLeavesTheIndexesOn()
    {
        buildOffice(5);
        fb::executeDdl(nach(), QStringLiteral("CREATE EXCEPTION TEST_TRANSFER_FAULT 'сбой переноса'"));
        fb::executeDdl(nach(), QStringLiteral("CREATE TRIGGER TEST_TRANSFER_FAULT FOR T_KOPLATE BEFORE INSERT AS "
                                              "BEGIN EXCEPTION TEST_TRANSFER_FAULT; END"));
        for (int run = 0; run < 2; ++run) {
            msg::Script script;
            QVERIFY(!(run == 0 ? billing::runRecalcAllAccountsFull() : billing::runRecalcPipeline()));
            QCOMPARE(script.texts().size(), 1);
            QVERIFY2(script.texts()[0].startsWith(billing::kRecalcUnchangedText)
                         && script.texts()[0].contains(QStringLiteral("сбой переноса")),
                     qPrintable(script.texts()[0]));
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
        // Another attachment to the charges database: they stay on.
        {
            fb::Database other(m_set->chargesPath());
            other.open();
            billing::IndexesOff off(nach(), true);
            QVERIFY(off.keptOn());
            QVERIFY(billing::inactiveIndexes(nach()).isEmpty());
        }
    }

    // An index left off with no record of it (a run killed by an older
    // program, a hand's work) is switched on by the next start, as one the
    // record names is.
    void anIndexLeftOffWithoutARecordIsSwitchedOnAtStart()
    {
        fb::executeDdl(nach(), QStringLiteral("ALTER INDEX T_KOPLATE_PERIOD_LS INACTIVE"));
        QCOMPARE(billing::inactiveIndexes(nach()), QStringList{QStringLiteral("T_KOPLATE_PERIOD_LS")});
        QVERIFY(billing::switchedOffIndexes(nach()).isEmpty());
        startup::runRepairs();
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

    // Every amount the server's ledger rounds, on values exactly half way
    // between two kopecks (and just beside), positive and negative, small
    // and large: each column of every slice, the card's areas, the payments
    // and the penalties come out as the rebuild writes them.
    void everyAmountRoundsAsTheRebuildDoes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("other");
        QTest::newRow("halves to an even kopeck") << "1.0150" << "2.0250";
        QTest::newRow("negative halves") << "-1.0150" << "-0.0050";
        QTest::newRow("beside halves") << "1.0251" << "-3.0049";
        QTest::newRow("large halves") << "987654321.2350" << "-987654321.2250";
        QTest::newRow("whole kopecks") << "0.0100" << "-7.3300";
    }
    void everyAmountRoundsAsTheRebuildDoes()
    {
        QFETCH(QString, value);
        QFETCH(QString, other);
        const int street = insert(QStringLiteral("insert into S_STREET (STREET_NAME) values ('Лесная') returning STREET_NPP"));
        const int house = insert(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA) values (?, 5) "
                                                "returning ADRES_NPP"), {street});
        const int acc = insert(QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_OP, LS_GP, LS_OSNPL, "
                                              "LS_KUHN, LS_OPSLET) values ('3001', ?, 1, ?, ?, ?, ?, ?) returning LS_NPP"),
                               {house, dec(value), dec(other), dec(value), dec(other), dec(value)});
        m_accounts << acc;
        const int holder = insert(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_TIPPROG_ID) values (?, 'Ольга', 0) "
                                                 "returning GILEC_NPP"), {acc});
        const int share = insert(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_CHISL, DOLI_ZNAM, "
                                                "DOLI_OP) values (?, ?, 1, 3, ?) returning DOLI_NPP"), {acc, holder, dec(other)});
        insert(QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID) values (?) returning SPRAVKI_NPP"), {acc});
        // Every amount column of the line selectables, the two values in turn.
        auto amountsOf = [&](const char *proc) {
            QStringList out;
            fb::Query q(&main());
            q.setSql(QStringLiteral("select trim(pp.rdb$parameter_name) from rdb$procedure_parameters pp "
                                    "join rdb$fields f on f.rdb$field_name = pp.rdb$field_source "
                                    "where pp.rdb$procedure_name = ? and pp.rdb$parameter_type = 1 "
                                    "and f.rdb$field_scale < 0 order by pp.rdb$parameter_number"));
            q.setParam(0, QString::fromLatin1(proc));
            for (q.open(); !q.eof(); q.next())
                out << q.field(0).toString();
            q.transaction()->commit();
            return out;
        };
        int ord = 0;
        for (const char *proc : {kWhole, kShares, kOutside, kCertificates}) {
            const QStringList amounts = amountsOf(proc);
            QVERIFY(amounts.size() > 40);
            for (int u = 1; u <= 2; ++u) {
                Row r{{"USLUG_NPP", u}, {"USLUG_ID", u}, {"USLUG_NAME", QStringLiteral("Услуга %1").arg(u)}};
                for (int i = 0; i < amounts.size(); ++i)
                    r.insert(amounts[i], dec((i + u) % 2 ? value : other));
                r.insert(QStringLiteral("USLUG_BANKPROCENT"), dec(QStringLiteral("2.5")));
                if (QLatin1String(proc) == QLatin1String(kShares))
                    r.insert(QStringLiteral("DOLI_NPP"), share);
                if (QLatin1String(proc) == QLatin1String(kCertificates))
                    r.insert(QStringLiteral("SPRAVKI_NPP"), 4);
                addLedgerRow(main(), QString::fromLatin1(proc), acc, ++ord, r);
            }
        }
        addLedgerRow(main(), QString::fromLatin1(kPayments), acc, 1,
                     Row{{"USLUG_NPP", 1}, {"SUM_OPLAT_OPLAT_SUMMA", dec(value)}, {"SUMM_OPLAT_PEROTER", dec(other)},
                         {"SUMM_OPLAT_PERPER", dec(value)}, {"SUMM_OPLAT_OTERPER", dec(other)},
                         {"SUMM_OPLAT_PERALL", dec(value)}, {"BANKPROCENT_OPLAT", dec(other)}});
        addLedgerRow(main(), QString::fromLatin1(kPenalties), acc, 1,
                     Row{{"PENI_DOLI_ID", -1}, {"SUMM_PENI_IN", dec(value)}, {"SUMM_PENI_NACH", dec(other)},
                         {"SUMM_PENI_OPLAT", dec(value)}, {"SUMM_PENI_OUT", dec(other)},
                         {"SUMM_PENI_NACHNACHTO", dec(value)}, {"SUMM_PENI_NACHNACHTOPRED", dec(other)}});
        msg::Script script;
        QVERIFY(billing::runRecalcAllAccountsFull());
        QCOMPARE(script.texts(), QStringList{billing::kRecalcDoneText});
        const QStringList full = ledger();
        QCOMPARE(full.filter(QStringLiteral("KOPLATE_NOMLS_ID")).size(), 8);
        compareLedgers(full, reference());
    }

    // The account's own lines and the lines of its shares, certificates and
    // rate recalculations come through different cursors of the ledger:
    // every mix of them, own lines or none, comes out as the rebuild writes
    // it, slices in their order, each slice's bank groups closed, and an
    // account with own lines only right after it unaffected.
    void everyMixOfSlicesComesOutInOrder_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("shares");
        QTest::addColumn<bool>("certificate");
        QTest::addColumn<bool>("rates");
        QTest::newRow("own lines only") << true << false << false << false;
        QTest::newRow("shares without own lines") << false << true << false << false;
        QTest::newRow("certificate without own lines") << false << false << true << false;
        QTest::newRow("rate recalculation without own lines") << false << false << false << true;
        QTest::newRow("own lines and a rate recalculation") << true << false << false << true;
        QTest::newRow("every slice") << true << true << true << true;
        QTest::newRow("no lines at all") << false << false << false << false;
    }
    void everyMixOfSlicesComesOutInOrder()
    {
        QFETCH(bool, own);
        QFETCH(bool, shares);
        QFETCH(bool, certificate);
        QFETCH(bool, rates);
        Numbers n;
        const int street = insert(QStringLiteral("insert into S_STREET (STREET_NAME) values ('Озёрная') returning STREET_NPP"));
        const int house = insert(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA) values (?, 9) "
                                                "returning ADRES_NPP"), {street});
        int ord = 0;
        // Three services: no bank percentage, then two lines of one group.
        auto lines = [&](int acc, const char *proc, const char *keyColumn, int key) {
            const char *percents[3] = {"0", "1.5", "1.5"};
            for (int u = 1; u <= 3; ++u) {
                Row r{{"USLUG_NPP", u}, {"USLUG_ID", u}, {"USLUG_NAME", QStringLiteral("Услуга %1").arg(u)},
                      {"USLUG_BANKPROCENT", dec(QString::fromLatin1(percents[u - 1]))},
                      {"SUMM_USLUG", n.money()}, {"SUM_SALDO_OUT", n.money()}, {"BANKPROCENT_KOPLATE", n.money(30000)},
                      {"SUMMA_NACHFULL_SUMMA", n.money()}, {"SUM_LG_SALDO_OUT_SUMMA", n.money()},
                      {"SUMM_SUBSID_SALDO_OUT", n.money()}};
                if (keyColumn)
                    r.insert(QString::fromLatin1(keyColumn), key);
                if (QLatin1String(proc) == QLatin1String(kWhole))
                    r.insert(QStringLiteral("SUM_SALDO_OUT_LS"), n.money());
                addLedgerRow(main(), QString::fromLatin1(proc), acc, ++ord, r);
            }
        };
        auto account = [&](const QString &number) {
            const int acc = insert(QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_OP) "
                                                  "values (?, ?, 1, 41.5) returning LS_NPP"), {number, house});
            m_accounts << acc;
            return acc;
        };
        const int acc = account(QStringLiteral("4001"));
        if (own)
            lines(acc, kWhole, nullptr, 0);
        if (shares) {
            for (int s = 0; s < 2; ++s) {
                const int holder = insert(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_TIPPROG_ID) values (?, ?, 0) "
                                                         "returning GILEC_NPP"), {acc, QStringLiteral("Дольщик%1").arg(s)});
                const int share = insert(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_CHISL, "
                                                        "DOLI_ZNAM) values (?, ?, 1, 2) returning DOLI_NPP"), {acc, holder});
                lines(acc, kShares, "DOLI_NPP", share);
            }
            lines(acc, kOutside, nullptr, 0);
        }
        if (certificate) {
            insert(QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID) values (?) returning SPRAVKI_NPP"), {acc});
            lines(acc, kCertificates, "SPRAVKI_NPP", 3);
        }
        if (rates) {
            fb::execute(main(), QStringLiteral("insert into T_NACHFULLPER (NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, "
                                               " NACHFULLPER_STAVKIPER_ID) values (?, 1, 6)"), {acc});
            lines(acc, "NACH_OPLAT_USL_ONELS_STAVKI", "STAVKIPER_NPP", 6);
        }
        const int next = account(QStringLiteral("4002"));
        lines(next, kWhole, nullptr, 0);

        msg::Script script;
        QVERIFY(billing::runRecalcAllAccountsFull());
        QCOMPARE(script.texts(), QStringList{billing::kRecalcDoneText});
        const QStringList full = ledger();
        const int sliceLines = 3 * ((own ? 1 : 0) + (shares ? 3 : 0) + (certificate ? 1 : 0) + (rates ? 1 : 0));
        QCOMPARE(rowsOf(nach(), QStringLiteral("T_KOPLATE"), QStringLiteral("where KOPLATE_NOMLS_ID = %1").arg(acc)).size(),
                 sliceLines);
        QCOMPARE(rowsOf(nach(), QStringLiteral("T_KOPLATE"), QStringLiteral("where KOPLATE_NOMLS_ID = %1").arg(next)).size(), 3);
        compareLedgers(full, reference());
    }

    // Two users at once: while one user's pipeline has filled the buffers,
    // another's run of any of the four commands is refused at once, naming
    // the holder, and takes none of the buffer rows; the first run's ledger
    // is whole, and once it is over the other may run.
    void aSecondUsersRunIsRefusedAndTakesNoneOfTheBuffers()
    {
        buildOffice(6);
        fb::Database aMain(m_set->mainPath()), aNach(m_set->chargesPath());
        for (fb::Database *d : {&aMain, &aNach}) {
            d->setParams(testsupport::anotherProgram());
            d->open();
        }
        app().UserFio = QStringLiteral("Петрова А.А.");
        {
            billing::FullRecalc first(aMain, aNach, m_period);
            first.pernach_begin(true);
            for (int acc : first.accounts())
                first.pernachnewnew(acc, true);
            // The buffer rows are the first run's, in its own transaction:
            // its ledger below shows that the refused runs took none of them.

            app().UserFio = QStringLiteral("Иванов И.И.");
            msg::Script script;
            QVERIFY(!billing::runRecalcPipeline());
            QVERIFY(!billing::runRecalcAllAccountsFull());
            QVERIFY(!billing::runRecalcAllAccountsOld());
            QStringList memo;
            QVERIFY(!billing::runRecalcOneAccount(main(), m_accounts[1], memo));
            QCOMPARE(script.shown().size(), 4);
            for (const auto &shown : script.shown()) {
                QCOMPARE(shown.caption, QStringLiteral("Внимание"));
                QVERIFY2(shown.text.startsWith(QStringLiteral("Пересчет начислений сейчас выполняет пользователь "
                                                              "Петрова А.А. (\"Пересчитать начисления всех л.с очень "
                                                              "новый вариант\", с ")),
                         qPrintable(shown.text));
            }
            first.pernach_end(true);
        }
        compareLedgers(ledger(), reference());
        QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Free);
        msg::Script script;
        QVERIFY(billing::runRecalcPipeline());
        compareLedgers(ledger(), reference());
    }

    // A payment another user saves while "Пересчитать начисления всех л.с"
    // runs, before each of its steps: booked over the amounts due as they
    // stand, its rebuild left to the run, and the cashier told so naming the
    // run's user; the run leaves the ledger whole, one closing balance per
    // account, service and share, whichever comes first.
    void aPaymentSavedAtAnyStepOfTheRunLeavesOneLedger_data()
    {
        QTest::addColumn<QString>("step");
        for (const char *s : kFullSteps)
            if (!QByteArray(s).contains("индексы"))
                QTest::newRow(s) << QString::fromUtf8(s);
    }
    void aPaymentSavedAtAnyStepOfTheRunLeavesOneLedger()
    {
        QFETCH(QString, step);
        buildOffice(3);
        const QStringList want = reference();
        OtherCashier other(*m_set, m_period, m_accounts[0]);
        billing::FullRecalc engine;
        app().UserFio = QStringLiteral("Петрова А.А.");
        bool landed = false;
        payments::SaveResult result = payments::SaveResult::Cancelled;
        engine.log = [&](const QString &line) {
            if (line == step && !landed) {
                landed = true;
                result = other.save();
            }
        };
        engine.RecalcAllAccountsFull();
        QVERIFY(landed);
        QCOMPARE(result, payments::SaveResult::Saved);
        QVERIFY(other.payment.npp > 0);
        QCOMPARE(other.told.size(), 1);
        QVERIFY2(other.told[0].startsWith(QStringLiteral("notice: Запись сохранена. Пересчет начислений сейчас "
                                                         "выполняет пользователь Петрова А.А.")),
                 qPrintable(other.told[0]));
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from (select 1 as X from T_SALDO_OUT group by "
                                                 "SALDO_OUT_NOMLS_ID, SALDO_OUT_USLUG_ID, SALDO_OUT_DOLI_ID "
                                                 "having count(*) > 1)")),
                 0);
        compareLedgers(ledger(), want);
        // The lists' next rebuild of the waiting accounts finds the same.
        other.writer->finishWaitingRebuilds();
        compareLedgers(ledger(), want);
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_REBUILD_WAIT")), 0);
    }

    // A payment saved while the run moves its ledger in, which holds every
    // row of the period: the save writes no ledger beside it, so it meets
    // none of those rows; it is booked, the cashier is told that the amounts
    // due follow the run, and the run's transfer goes through at once.
    void aPaymentDuringTheRunsTransferIsBookedAndLeftToTheRun()
    {
        buildOffice(3);
        const QStringList want = reference();
        OtherCashier other(*m_set, m_period, m_accounts[0]);
        app().UserFio = QStringLiteral("Петрова А.А.");
        billing::FullRecalc engine;
        engine.command = QStringLiteral("Пересчитать начисления всех л.с");
        bool landed = false;
        QStringList waited;
        engine.log = [&](const QString &line) {
            if (line.startsWith(QStringLiteral("Ждем")) || line.startsWith(QStringLiteral("Строки л/с занимает")))
                waited << line;
        };
        engine.beforeTransferRow = [&](const QString &table, int row) {
            if (table == QLatin1String("T_KOPLATE_BUFFER") && row == 1 && !landed) {
                landed = true;
                QCOMPARE(other.save(), payments::SaveResult::Saved);
            }
        };
        engine.RecalcAllAccountsFull();
        QVERIFY(landed);
        QCOMPARE(waited, QStringList{});
        QCOMPARE(other.told.size(), 1);
        QVERIFY2(other.told[0].startsWith(QStringLiteral("notice: Запись сохранена. Пересчет начислений сейчас "
                                                         "выполняет пользователь Петрова А.А. (\"Пересчитать начисления "
                                                         "всех л.с\")")),
                 qPrintable(other.told[0]));
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_OPLATLS")), 1);
        // The run counts it once its ledger is in: a rebuild of every
        // account now changes nothing.
        const QStringList afterRun = ledger();
        compareLedgers(reference(), afterRun);
        compareLedgers(ledger(), want);
    }

    // Over several runs of accounts, the ledger written while the charges
    // database takes each run's rows beside is every account's whole, as the
    // rebuild writes it, and no row of the buffers is left behind or taken
    // twice.
    void everyRunOfAccountsGoesOverWhole()
    {
        buildOffice(2 * billing::FullRecalc::kAccountsPerCall + 30);
        billing::FullRecalc engine;
        engine.RecalcAllAccountsFull();
        const QStringList got = ledger();
        const QList<qint64> moved = engine.transferred();
        for (int t = 0; t < billing::bufferTables().size(); ++t) {
            // The cards are read from the accounts themselves (one each,
            // below), none written into their buffer.
            if (billing::bufferTables()[t] == QLatin1String("T_LS_BUFFER")) {
                QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_LS_BUFFER")), 0);
                continue;
            }
            // The lines stand in the main database's narrower buffer.
            const QString table = billing::bufferTables()[t] == QLatin1String("T_KOPLATE_BUFFER")
                ? QStringLiteral("T_KOPLATE_LINE_BUFFER") : billing::bufferTables()[t];
            QCOMPARE(moved.value(t), qint64(scalarOf(main(), QStringLiteral("select count(*) from %1").arg(table))));
        }
        QCOMPARE(moved.value(0), qint64(m_accounts.size()));
        compareLedgers(got, reference());
    }

    // The run reads each run of accounts' cards from the accounts beside its
    // ledger: an account another user adds while the cards are being read
    // gets no card in the period's ledger, as it got no lines, and every
    // account the run wrote has its card.
    void anAccountAddedWhileTheCardsAreReadGetsNoCard()
    {
        buildOffice(3);
        int added = 0;
        billing::FullRecalc engine;
        engine.beforeTransferRow = [&](const QString &table, int row) {
            if (table != QLatin1String("T_LS_BUFFER") || row != 0 || added)
                return;
            fb::Database other(m_set->mainPath());
            other.setParams(testsupport::anotherProgram());
            other.open();
            added = insertReturning(other, QStringLiteral("insert into T_LS (LS_NOMLS, LS_KW_CIFRA) values ('9001', 9) "
                                                          "returning LS_NPP"));
        };
        engine.RecalcAllAccountsFull();
        QVERIFY(added > 0);
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_LS where LS_NPP = ?"), {added}), 1);
        QCOMPARE(scalarOf(nach(), QStringLiteral("select count(*) from T_LS where LS_NPP = ?"), {added}), 0);
        for (int a : std::as_const(m_accounts))
            QCOMPARE(scalarOf(nach(), QStringLiteral("select count(*) from T_LS where LS_NPP = ?"), {a}), 1);
    }

    // Another user's transaction holds an account's ledger rows of the
    // period in the charges database, which the run writes while the main
    // database's side goes on. Released once the run met it (committed or
    // undone), the run undoes what both sides wrote so far, waits and begins
    // the ledger again: it ends with the ledger of a quiet run. Held for
    // good, it gives up in words, and both databases are as they were.
    void theChargesLedgerHeldByAnotherUserIsWaitedFor_data()
    {
        QTest::addColumn<QString>("release");
        QTest::newRow("committed") << QStringLiteral("commit");
        QTest::newRow("undone") << QStringLiteral("rollback");
        QTest::newRow("kept") << QStringLiteral("keep");
    }
    void theChargesLedgerHeldByAnotherUserIsWaitedFor()
    {
        QFETCH(QString, release);
        buildOffice(4);
        {
            billing::FullRecalc quiet;
            quiet.RecalcAllAccountsFull();
        }
        // The accounts' cards differ in the new run's ledger.
        fb::execute(main(), QStringLiteral("update T_LS set LS_KPROG_ALL = LS_KPROG_ALL + 1"));
        const QStringList before = ledger();
        testsupport::RowHold other(m_set->chargesPath());
        other.take(QStringLiteral("update T_KOPLATE set KOPLATE_SUMM_USLUG = KOPLATE_SUMM_USLUG "
                                  "where KOPLATE_NOMLS_ID = ?"),
                   m_accounts[2]);
        billing::FullRecalc engine;
        engine.lockWaitSeconds = 1;
        engine.lockAttempts = 2;
        QStringList met;
        engine.onLockWait = [&](const QString &step, int) {
            met << step;
            if (release == QLatin1String("commit"))
                other.commit();
            else if (release == QLatin1String("rollback"))
                other.rollback();
        };
        QString failure;
        try {
            engine.RecalcAllAccountsFull();
        } catch (const fb::Error &e) {
            failure = e.message();
        }
        other.rollback();
        QCOMPARE(met, QStringList{QStringLiteral("Выполенени zapisraspdola и zapisarhivenach_new")});
        if (release == QLatin1String("keep")) {
            QVERIFY2(failure.contains(QStringLiteral("перерасчет ждал его и отменен")), qPrintable(failure));
            QVERIFY(engine.unchanged());
            compareLedgers(ledger(), before);
            QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_REBUILD_WAIT")), 0);
            return;
        }
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QStringList got = ledger();
        compareLedgers(got, reference());
        QVERIFY(got != before);
    }

    // A holder whose program is gone is stale: the next run takes over.
    // The lock is the same run's again inside its own work.
    void aStaleHolderIsTakenOverAndTheHolderMayTakeItAgain()
    {
        {
            fb::Database other(m_set->mainPath());
            other.setParams(testsupport::anotherProgram());
            other.open();
            QVERIFY(scalarOf(other, QStringLiteral("select TOKEN from RECALC_LOCK_TAKE('RECALC', 7, 'Ушедший', 0, "
                                                   "'N186', 180)")) > 0);
            billing::RecalcLockHolder h;
            QCOMPARE(billing::RecalcLock::state(main(), &h), billing::RecalcLock::State::Held);
            QCOMPARE(h.user, QStringLiteral("Ушедший"));
            QCOMPARE(h.command, QStringLiteral("N186"));
            other.close();
        }
        QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Stale);
        {
            billing::RecalcLock outer(main(), QStringLiteral("внешняя"));
            QVERIFY(outer.owns());
            QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Mine);
            {
                billing::RecalcLock inner(main(), QStringLiteral("внутренняя"));
                QVERIFY(!inner.owns());
            }
            QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Mine);
        }
        QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Free);
    }

    // RecalcAllAccountsFull killed (kill -9 of a child process) at every
    // step, and in the middle of the transfer: the lock is left stale, the
    // indexes switched off are on again after the next program start or the
    // next ledger write, and the next run takes the lock over and leaves the
    // whole ledger.
    void aKilledRunIsMendedByTheNextStartOrWriteAndRun_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("transferRow");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("byWrite");
        QTest::addColumn<bool>("switching");
        const QString lines = QStringLiteral("T_KOPLATE_BUFFER");
        // The two index steps come only in a run told to switch them.
        for (const char *step : kFullSteps)
            if (step != kFullSteps[8] && step != kFullSteps[10])
                QTest::newRow(step) << QString::fromUtf8(step) << -1 << lines << false << false;
        for (const char *step : {kFullSteps[8], kFullSteps[9], kFullSteps[10]})
            QTest::newRow(QByteArray(step) + " (indexes switched)") << QString::fromUtf8(step) << -1 << lines << false
                                                                   << true;
        QTest::newRow("amount-due lines midway, next start") << QString() << 5 << lines << false << false;
        // Late in the transfer, the amount-due lines gone over: the charges
        // database's ledger is still the old one.
        QTest::newRow("penalties, next start") << QString() << 0 << QStringLiteral("T_PENI_BUFFER") << false << false;
        QTest::newRow("lines midway, indexes switched, next start") << QString() << 5 << lines << false << true;
        QTest::newRow("lines midway, indexes switched, next ledger write") << QString() << 5 << lines << true << true;
    }
    void aKilledRunIsMendedByTheNextStartOrWriteAndRun()
    {
        QFETCH(QString, step);
        QFETCH(int, transferRow);
        QFETCH(QString, table);
        QFETCH(bool, byWrite);
        QFETCH(bool, switching);
        buildOffice(3);
        {
            // A ledger the killed run must not lose: the old rows stay until
            // the new ones commit.
            msg::Script script;
            QVERIFY(billing::runRecalcAllAccountsFull());
        }
        const QStringList before = chargesLedger();
        QVERIFY(before.size() > 10);
        // The engine of this process holds the files while it has them open.
        app().closeConnections();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child-fullrecalc"), m_set->mainPath(), m_set->chargesPath(), m_set->calcPath(),
                     step, QString::number(transferRow), switching ? QStringLiteral("1") : QStringLiteral("0"), table});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("AT") && t.elapsed() < testsupport::waitGuardMs && child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
        }
        QVERIFY2(out.contains("AT"), out.constData());
        QVERIFY(::kill(pid_t(child.processId()), SIGKILL) == 0);
        QVERIFY(child.waitForFinished(30000));
        openConnections();

        QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Stale);
        compareLedgers(chargesLedger(), before);
        const QStringList off = billing::inactiveIndexes(nach());
        const bool switched = switching && (transferRow >= 0 || QString::fromUtf8(kFullSteps[9]) == step
                                            || QString::fromUtf8(kFullSteps[10]) == step);
        QCOMPARE(!off.isEmpty(), switched);
        QCOMPARE(billing::switchedOffIndexes(nach()), off);
        if (byWrite) {
            billing::RebuildAmountsDue write(main(), nach(), m_period);
            write.run(m_accounts[0], false);
        } else {
            startup::runRepairs();
        }
        QVERIFY(billing::inactiveIndexes(nach()).isEmpty());
        QVERIFY(billing::switchedOffIndexes(nach()).isEmpty());

        msg::Script script;
        QVERIFY(billing::runRecalcAllAccountsFull());
        QCOMPARE(script.texts(), QStringList{billing::kRecalcDoneText});
        compareLedgers(ledger(), reference());
    }

    // The transfer reads each buffer row once, in one cursor: paging with
    // ROWS read every row before the page again.
    void theTransferReadsEachBufferRowOnce()
    {
        const int n = 45000;
        {
            fb::Query fill(&main());
            fill.setParamCheck(false);
            fill.setSql(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                                       "insert into T_KOPLATE_LINE_BUFFER (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, "
                                       "KOPLATE_SETTINGS_YEAR, KOPLATE_USLUG_NPP, KOPLATE_SUMM_USLUG) "
                                       "values (:i, 10, 2006, 1, 1.25); i = i + 1; end end")
                            .arg(n));
            fill.exec();
            fill.transaction()->commit();
        }
        const qint64 before = sequentialReads(main());
        billing::FullRecalc f(main(), nach(), m_period);
        QVERIFY(f.TransferBuffersToNach());
        const qint64 reads = sequentialReads(main()) - before;
        QCOMPARE(f.transferred().value(2), qint64(n));
        QVERIFY2(reads < n + 1000, qPrintable(QString::number(reads)));
        QCOMPARE(scalarOf(nach(), QStringLiteral("select count(*) from T_KOPLATE")), n);
    }

    // The lines of a bank percentage group add up to the group's rounded
    // bank part in both engines: 1 % of 3 x 33.33 is 1.01, not 1.02. In a
    // slice of two percentages each group's last line takes its own group's
    // part, whether the groups follow each other or take turns, and the
    // lines keep their order.
    void theBankPartOfAGroupIsItsRoundedTotal_data()
    {
        QTest::addColumn<QString>("percentages");
        QTest::addColumn<QString>("bank");
        // Each line 33.33 due; its own part p * 33.33 / (100 - p) rounded:
        // 0.34 at 1 %, 0.68 at 2 %; the groups' totals 1.01 (1 %, three
        // lines), 0.67 (1 %, two) and 1.36 (2 %, two).
        QTest::newRow("one percentage") << "1 1 1" << "0.34 0.34 0.33";
        QTest::newRow("one percentage, then another") << "1 1 2 2" << "0.34 0.33 0.68 0.68";
        QTest::newRow("two percentages taking turns") << "1 2 1 2" << "0.34 0.68 0.33 0.68";
    }
    void theBankPartOfAGroupIsItsRoundedTotal()
    {
        QFETCH(QString, percentages);
        QFETCH(QString, bank);
        const int acc = insert(QStringLiteral("insert into T_LS (LS_NOMLS) values ('77') returning LS_NPP"));
        m_accounts << acc;
        const QStringList ps = percentages.split(QLatin1Char(' '));
        QStringList services;
        for (int u = 1; u <= ps.size(); ++u) {
            const Decimal p = dec(ps[u - 1]);
            addLedgerRow(main(), QString::fromLatin1(kWhole), acc, u,
                         Row{{"USLUG_NPP", u}, {"USLUG_BANKPROCENT", p}, {"SUMM_USLUG", dec(QStringLiteral("33.33"))},
                             {"BANKPROCENT_KOPLATE", dec(ps[u - 1] == QLatin1String("1") ? QStringLiteral("0.3367")
                                                                                          : QStringLiteral("0.6802"))}});
            services << QString::number(u);
        }
        msg::Script script;
        QVERIFY(billing::runRecalcAllAccountsFull());
        // In the order of the keys, as the lines were written.
        auto inOrder = [this](const char *column) {
            return textOf(nach(), QStringLiteral("select list(%1, ' ') from (select %1 from T_KOPLATE order by "
                                                 "KOPLATE_NPP)")
                                      .arg(QLatin1String(column)));
        };
        QCOMPARE(inOrder("KOPLATE_BANKPROCENT_KOPLATE"), bank);
        QCOMPARE(inOrder("KOPLATE_USLUG_NPP"), services.join(QLatin1Char(' ')));
        compareLedgers(ledger(), reference());
        QCOMPARE(inOrder("KOPLATE_BANKPROCENT_KOPLATE"), bank);
        QCOMPARE(inOrder("KOPLATE_USLUG_NPP"), services.join(QLatin1Char(' ')));
    }

    // The menu's run keeps the charges database's indexes on unless told to
    // switch them, and says so in its log. The run window attaches again
    // after every run, as here: a procedure the engine compiled while an
    // index was on fails once the index is off for as long as the database
    // stays attached.
    void theFullRunKeepsTheIndexesOnUnlessSwitched()
    {
        buildOffice(3);
        for (bool switching : {false, true}) {
            app().closeConnections();
            openConnections();
            billing::FullRecalc engine(main(), nach(), m_period);
            engine.IndexSwitching = true;
            engine.FullIndexSwitching = switching;
            QStringList log;
            std::optional<QStringList> offDuringTransfer;
            engine.log = [&](const QString &line) { log << line; };
            engine.beforeTransferRow = [&](const QString &, int) {
                if (!offDuringTransfer)
                    offDuringTransfer = billing::inactiveIndexes(nach());
            };
            engine.RecalcAllAccountsFull();
            QVERIFY(offDuringTransfer);
            QCOMPARE(offDuringTransfer->contains(QStringLiteral("T_KOPLATE_PERIOD_LS")), switching);
            QCOMPARE(log.contains(QStringLiteral("Индексы таблиц Nach остаются активными")), !switching);
            QCOMPARE(log.contains(QStringLiteral("Делаем индексы таблицы T_koplate неактивынми")), switching);
            QCOMPARE(log.contains(QStringLiteral("делаем индексы таблицы T_koplate активынми")), switching);
            QVERIFY(billing::inactiveIndexes(nach()).isEmpty());
            compareLedgers(ledger(), reference());
        }
    }

    // The set on a server that goes away during a full recalculation: the
    // message names the lost connection, the period's ledger is the old one,
    // whole, and after the reconnect the next run writes the new one.
    void aServerLostDuringTheRunLeavesTheOldLedger()
    {
        buildOffice(4);
        {
            msg::Script script;
            QVERIFY(billing::runRecalcAllAccountsFull());
        }
        const QStringList before = chargesLedger();
        QVERIFY(before.size() > 10);
        testsupport::FirebirdServer server;
        REQUIRE_FIREBIRD_SERVER(server);
        app().closeConnections();
        openConnections(&server);
        QVERIFY(connection::isServerConnection());
        std::atomic<int> seen = 0;
        // The run works on its own thread: the fixture kills the server by its id from there.
        billing::recalcHooks().distributeShares = [&](fb::Database &, int) {
            if (seen++ == 1)
                server.kill();
        };
        msg::Script script;
        QVERIFY(!billing::runRecalcAllAccountsFull());
        QCOMPARE(script.texts().size(), 1);
        // Nothing the run wrote stays: the month is as it was, and the
        // message says so.
        QVERIFY2(script.texts()[0].startsWith(billing::kRecalcUnchangedText + QStringLiteral("Соединение с сервером "
                                                                                             "потеряно (сервер ")
                                              + server.host()),
                 qPrintable(script.texts()[0]));
        QVERIFY(!formRichText()->lines().filter(QStringLiteral("Соединение с сервером потеряно")).isEmpty());
        formRichText()->hide();
        QVERIFY(connection::isLost());

        QVERIFY(server.start());
        QCOMPARE(connection::reconnect(), connection::Reconnect::Done);
        compareLedgers(chargesLedger(), before);
        billing::recalcHooks() = {};
        script.clear();
        QVERIFY(billing::runRecalcAllAccountsFull());
        compareLedgers(ledger(), reference());
        app().closeConnections();
    }

    // The transfer carries every text whole and as it stands: 250 letters
    // of two bytes, characters of four bytes, a value as long as its
    // column, an empty text apart from a null.
    void theTransferCarriesEveryTextWhole()
    {
        const QStringList cols{QStringLiteral("KOPLATE_ADRES_NAME"), QStringLiteral("KOPLATE_USLUG_NAME"),
                               QStringLiteral("KOPLATE_FIOSOBSTVENNIK"), QStringLiteral("KOPLATE_RAION_NAME"),
                               QStringLiteral("KOPLATE_OKRUG_NAME"), QStringLiteral("KOPLATE_ULICA_NAME"),
                               QStringLiteral("KOPLATE_LS_NOMLS")};
        const int n = 37;
        {
            // The line keeps the owner and the number; the account's texts
            // stand once beside it and the service's name in the book.
            fb::Transaction tr(&main());
            fb::Query line(&main(), &tr), account(&main(), &tr), service(&main(), &tr);
            line.setSql(QStringLiteral("insert into T_KOPLATE_LINE_BUFFER (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, "
                                       "KOPLATE_SETTINGS_YEAR, KOPLATE_USLUG_NPP, KOPLATE_FIOSOBSTVENNIK, KOPLATE_LS_NOMLS) "
                                       "values (?, 10, 2006, ?, ?, ?)"));
            account.setSql(QStringLiteral("insert into T_KOPLATE_ADRES_BUFFER (ADRES_BUFFER_NOMLS_ID, KOPLATE_ADRES_NAME, "
                                          "KOPLATE_RAION_NAME, KOPLATE_OKRUG_NAME, KOPLATE_ULICA_NAME) values (?, ?, ?, ?, ?)"));
            service.setSql(QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_NAME) values (?, ?)"));
            for (int i = 0; i < n; ++i) {
                line.setParam(0, i);
                line.setParam(1, 1000 + i);
                line.setParam(2, QStringLiteral("Иванов И.И. %1").arg(i));
                line.setParam(3, QStringLiteral("%1").arg(i, 60, 10, QLatin1Char('0')));
                line.exec();
                account.setParam(0, i);
                account.setParam(1, i == 5 ? QString(250, QChar(0x0436)) : QStringLiteral("ул. Мира д.%1").arg(i));
                account.setParam(2, i % 3 == 0 ? fb::Value() : fb::Value(i % 3 == 1 ? QStringLiteral("") : QStringLiteral("Центр")));
                account.setParam(3, fb::Value());
                account.setParam(4, i == n - 1 ? QString(250, QLatin1Char('z')) : QStringLiteral("Мира"));
                account.exec();
                service.setParam(0, 1000 + i);
                service.setParam(1, i == 20 ? QString::fromUtf8("\xF0\x9F\x98\x80").repeated(62) : QStringLiteral("Отопление"));
                service.exec();
            }
            tr.commit();
        }
        auto texts = [&](fb::Database &db, const QString &table) {
            fb::Query q(&db);
            q.setSql(QStringLiteral("select %1 from %2 order by KOPLATE_NOMLS_ID").arg(cols.join(QStringLiteral(", ")), table));
            QStringList out;
            q.openEach([&](const QVector<fb::Value> &row) {
                QStringList cells;
                for (const fb::Value &v : row)
                    cells << (v.isNull() ? QStringLiteral("<null>") : QLatin1Char('[') + v.toString() + QLatin1Char(']'));
                out << cells.join(QLatin1Char('|'));
            });
            q.transaction()->commit();
            return out;
        };
        const QStringList want = texts(main(), QStringLiteral("VS_KOPLATE_BUFFER"));
        QCOMPARE(want.size(), n);
        QVERIFY(want[5].contains(QString(250, QChar(0x0436))));
        QVERIFY(want[20].contains(QString::fromUtf8("\xF0\x9F\x98\x80").repeated(62)));
        QVERIFY(want[1].contains(QStringLiteral("[]")));
        billing::FullRecalc f(main(), nach(), m_period);
        QVERIFY(f.TransferBuffersToNach());
        QCOMPARE(f.transferred().value(2), qint64(n));
        compareLedgers(texts(nach(), QStringLiteral("T_KOPLATE")), want);
    }

    void menuCommandsAreRegistered()
    {
        billing::registerFullRecalc();
        for (const char *n : {"N186", "N159", "NPerFull"})
            QVERIFY(windows::isRegistered(QString::fromLatin1(n)));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child-fullrecalc") == 0)
        return childFullRecalc(argc, argv);
    QApplication qa(argc, argv);
    TestFullRecalc t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_fullrecalc.moc"
