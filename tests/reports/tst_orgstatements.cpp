// The statements for the managing organisation: the supplier-tariff refresh
// before the income statements (current period only, own slice of service
// code 2, the listed accounts under a selection, nothing when there is no
// rate, all or nothing), and the procedures the four commands call.
#include "statementfixture.h"

#include "billing/recalclock.h"
#include "platform/messages.h"
#include "platform/reportengine.h"
#include "platform/reportprepared.h"
#include "reports/orgstatements.h"
#include "reports/statementframe.h"
#include "selections/reportaccounts.h"
#include "selections/reportdialogs.h"
#include "shell/appcontext.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QSpinBox>

using namespace fixture;

namespace {

void addPeriod(int month0, int year, const QString &name)
{
    run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (?, ?, ?)"),
        {name, month0, year}, &chargesDb());
}

// A ledger line; returns its key.
int addLine(int account, int month0, int year, int service, const QString &serviceName, int share,
            const Decimal &tariff, const Decimal &due = Decimal(10000, 2), const QString &supplier = QString(),
            const Decimal &quantity = Decimal())
{
    return int(scalar(
        QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_LS_NOMLS, KOPLATE_SETTINGS_MONTH, "
                       "KOPLATE_SETTINGS_YEAR, KOPLATE_USLUG_ID, KOPLATE_USLUG_NPP, KOPLATE_USLUG_NAME, "
                       "KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_USLUGS_TARIFPOST, "
                       "KOPLATE_NACHFULL, KOPLATE_SUMM_USLUG, KOPLATE_POSTAVSHIKS_ID, KOPLATE_POSTAVSHIKS_NAME, "
                       "KOPLATE_N_NASKOLKONACH) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?) returning KOPLATE_NPP"),
        {account, QString::number(account), month0, year, service, service, serviceName, share, tariff, due, due,
         supplier.isEmpty() ? 0 : 1, supplier, quantity},
        &chargesDb()));
}

QString tariffOf(int line)
{
    return text(QStringLiteral("select KOPLATE_USLUGS_TARIFPOST from T_KOPLATE where KOPLATE_NPP = ?"), {line},
                &chargesDb());
}

// The maintenance service (user code 2) and its rate for every account.
void setMaintenanceRate(const char *rate)
{
    qint64 service = scalar(QStringLiteral("select coalesce(min(USLUG_NPP), 0) from S_USLUG where USLUG_ID = 2"));
    if (service == 0)
        service = scalar(QStringLiteral("insert into S_USLUG (USLUG_ID, USLUG_NAME) values (2, 'Содержание') "
                                        "returning USLUG_NPP"));
    run(QStringLiteral("delete from T_STAVKI"));
    run(QStringLiteral("insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) "
                       "values (1, ?, ?, 1)"),
        {dec(rate), service});
}

} // namespace

class TestOrgStatements : public QObject, public StatementBase {
    Q_OBJECT
    int a1 = 0, a2 = 0;

private slots:
    void init()
    {
        startStatements();
        a1 = addAccount(QStringLiteral("101"));
        a2 = addAccount(QStringLiteral("102"));
        addPeriod(10, 2015, QStringLiteral("Ноябрь 2015"));
        addPeriod(11, 2015, QStringLiteral("Декабрь 2015"));
        addPeriod(0, 2016, QStringLiteral("Январь 2016"));
        addPeriod(1, 2016, QStringLiteral("Февраль 2016"));
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 1, GLOBAL_SETTINGS_YEAR = 2016, "
                           "GLOBAL_SETTINGS_NAME = 'Февраль 2016'"));
        testsupport::setOpenPeriod(1, 2016, QStringLiteral("Февраль 2016"));
    }
    void cleanup() { stopStatements(); }

    // November to February with February current: only February's own
    // lines of service 2 take the rate; the closed months, shares, other
    // services keep theirs, as does everything while no rate exists.
    void onlyTheCurrentOwnMaintenanceLinesTakeTheRate()
    {
        const Decimal old = dec("5.0000");
        const int nov = addLine(a1, 10, 2015, 2, QStringLiteral("Содержание"), 0, old);
        const int jan = addLine(a1, 0, 2016, 2, QStringLiteral("Содержание"), 0, old);
        const int feb = addLine(a1, 1, 2016, 2, QStringLiteral("Содержание"), 0, old);
        const int share = addLine(a1, 1, 2016, 2, QStringLiteral("Содержание"), 1, old);
        const int other = addLine(a1, 1, 2016, 3, QStringLiteral("ХВС"), 0, old);
        const int feb2 = addLine(a2, 1, 2016, 2, QStringLiteral("Содержание"), 0, old);

        reports::TariffRefreshRequest r;
        r.firstIndex = 2015 * 12 + 10;
        r.lastIndex = 2016 * 12 + 1;
        r.userId = 1;

        // No maintenance service at all: no rate, nothing written.
        run(QStringLiteral("update S_USLUG set USLUG_ID = 20 where USLUG_ID = 2"));
        reports::TariffRefreshOutcome out = reports::refreshSupplierTariffs(mainDb(), chargesDb(), r);
        QCOMPARE(out.rows, 0);
        QCOMPARE(tariffOf(feb), QStringLiteral("5.0000"));

        setMaintenanceRate("14.3700");
        out = reports::refreshSupplierTariffs(mainDb(), chargesDb(), r);
        QCOMPARE(out.accounts, 2);
        QCOMPARE(out.rows, 2);
        QCOMPARE(tariffOf(feb), QStringLiteral("14.3700"));
        QCOMPARE(tariffOf(feb2), QStringLiteral("14.3700"));
        for (int kept : {nov, jan, share, other})
            QCOMPARE(tariffOf(kept), QStringLiteral("5.0000"));

        // A range that ends before the current period writes nothing.
        setMaintenanceRate("20.0000");
        r.lastIndex = 2016 * 12 + 0;
        QCOMPARE(reports::refreshSupplierTariffs(mainDb(), chargesDb(), r).rows, 0);
        QCOMPARE(tariffOf(feb), QStringLiteral("14.3700"));

        // Under a selection only the listed accounts.
        r.lastIndex = 2016 * 12 + 1;
        r.listedOnly = true;
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (1, ?)"),
            {a2}, &chargesDb());
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (2, ?)"),
            {a1}, &chargesDb());
        out = reports::refreshSupplierTariffs(mainDb(), chargesDb(), r);
        QCOMPARE(out.rows, 1);
        QCOMPARE(tariffOf(feb), QStringLiteral("14.3700"));
        QCOMPARE(tariffOf(feb2), QStringLiteral("20.0000"));
    }

    // A failure in the middle of the writes (or between the staged blocks)
    // leaves every line of the run as it was; the next run writes them all.
    void aFailureWritesNothing()
    {
        setMaintenanceRate("14.3700");
        QList<int> lines;
        for (int i = 0; i < 250; ++i) {
            const int account = i < 2 ? (i == 0 ? a1 : a2) : addAccount(QStringLiteral("9%1").arg(i));
            lines << addLine(account, 1, 2016, 2, QStringLiteral("Содержание"), 0, dec("5.0000"));
        }
        reports::TariffRefreshRequest r;
        r.firstIndex = r.lastIndex = 2016 * 12 + 1;
        int calls = 0;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 reports::refreshSupplierTariffs(mainDb(), chargesDb(), r, [&](int staged) {
                                     if (++calls == 2) {
                                         QCOMPARE(staged, 200);
                                         throw std::runtime_error("cut");
                                     }
                                 }));
        const auto unchanged = [] {
            return scalar(QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_USLUGS_TARIFPOST = 5"), {},
                          &chargesDb());
        };
        QCOMPARE(unchanged(), qint64(250));
        // The update of the last line fails after the others were written.
        run(QStringLiteral("create trigger CUT_LAST for T_KOPLATE before update as declare x integer; begin "
                           "if (new.KOPLATE_NPP = %1) then x = 1 / 0; end")
                .arg(lines.last()),
            {}, &chargesDb());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, reports::refreshSupplierTariffs(mainDb(), chargesDb(), r));
        QCOMPARE(unchanged(), qint64(250));
        run(QStringLiteral("drop trigger CUT_LAST"), {}, &chargesDb());
        QCOMPARE(reports::refreshSupplierTariffs(mainDb(), chargesDb(), r).rows, 250);
        QCOMPARE(tariffOf(lines.first()), QStringLiteral("14.3700"));
        QCOMPARE(tariffOf(lines.last()), QStringLiteral("14.3700"));
    }

    // The rates are read on a connection and thread of their own while the
    // runs before are written: a rate that fails to read, after a whole run
    // of lines may have been written, leaves every line as it was.
    void aFailedRateReadWritesNothing()
    {
        QList<int> accounts, lines;
        for (int i = 0; i < 250; ++i) {
            const int account = i < 2 ? (i == 0 ? a1 : a2) : addAccount(QStringLiteral("8%1").arg(i));
            accounts << account;
            lines << addLine(account, 1, 2016, 2, QStringLiteral("Содержание"), 0, dec("5.0000"));
        }
        std::sort(accounts.begin(), accounts.end());
        run(QStringLiteral("alter procedure RASHET_TARIF_TEHOB (NOMLS_ID integer, P2 integer, P3 integer, P4 integer) "
                           "returns (TARIF_OSN numeric(18,4)) as declare x integer; begin "
                           "if (NOMLS_ID = %1) then x = 1 / 0; TARIF_OSN = 14.37; suspend; end")
                .arg(accounts.last()));
        reports::TariffRefreshRequest r;
        r.firstIndex = r.lastIndex = 2016 * 12 + 1;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, reports::refreshSupplierTariffs(mainDb(), chargesDb(), r));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_USLUGS_TARIFPOST = 5"), {},
                        &chargesDb()),
                 qint64(250));
    }

    // "Доходы УО (новый)" through its command: the refresh runs first, then
    // the twin without a selection; the income is the charge less the
    // suppliers' part at the refreshed tariff.
    void theIncomeCommandRefreshesThenReports()
    {
        QVERIFY(windows::isRegistered(QStringLiteral("N113")));
        setMaintenanceRate("2.0000");
        const int feb = addLine(a1, 1, 2016, 2, QStringLiteral("Содержание"), 0, dec("1.0000"), dec("100.00"),
                                QStringLiteral("ООО Поставщик"), dec("30"));
        QStringList seen;
        reports::setStatementQueryObserver([&](const QString &sql, const QList<fb::Value> &) { seen << sql.trimmed(); });
        answerPeriods(0, 3);
        auto prepared = reports::prepareStatement(*reports::findStatement(QStringLiteral("N113")));
        reports::setStatementQueryObserver(nullptr);
        QVERIFY(prepared);
        QCOMPARE(tariffOf(feb), QStringLiteral("2.0000"));
        QVERIFY2(seen.join(QLatin1Char('|')).contains(QStringLiteral("SVOD_KOPLATE_USLUG_MIN_NEW2_N(")),
                 qPrintable(seen.join(QLatin1Char('|'))));
        const QStringList texts = prepared->texts();
        QVERIFY2(texts.contains(QStringLiteral("60,00")), qPrintable(texts.join(QLatin1Char('|')))); // 30 × 2
        QVERIFY(texts.contains(QStringLiteral("40,00")));                                           // 100 − 60
        QVERIFY(texts.contains(QStringLiteral("Поставщик: ООО Поставщик")));
    }

    // The same command while another program's recalculation run holds the
    // lock: the user is told who runs what (never a bare "Ошибка!"), no
    // statement is made and no line takes the rate; once the run is over
    // the command refreshes and reports.
    void theIncomeCommandBesideARunNamesItAndWritesNothing()
    {
        setMaintenanceRate("2.0000");
        const int feb = addLine(a1, 1, 2016, 2, QStringLiteral("Содержание"), 0, dec("1.0000"), dec("100.00"),
                                QStringLiteral("ООО Поставщик"), dec("30"));
        fb::Database other(mainDb().databaseName());
        other.setParams(testsupport::anotherProgram());
        other.open();
        const QString own = app().UserFio;
        app().UserFio = QStringLiteral("Иванов И.И.");
        auto held = std::make_unique<billing::RecalcLock>(other, QStringLiteral("Пересчитать начисления всех л.с"));
        app().UserFio = own;
        messages->clear();
        answerPeriods(0, 3);
        QVERIFY(!reports::prepareStatement(*reports::findStatement(QStringLiteral("N113"))));
        QCOMPARE(messages->texts().size(), 1);
        QVERIFY2(messages->texts().first().startsWith(QStringLiteral("Пересчет начислений сейчас выполняет пользователь "
                                                                     "Иванов И.И. (\"Пересчитать начисления всех л.с\", с ")),
                 qPrintable(messages->texts().first()));
        QCOMPARE(tariffOf(feb), QStringLiteral("1.0000"));

        held.reset();
        messages->clear();
        answerPeriods(0, 3);
        QVERIFY(reports::prepareStatement(*reports::findStatement(QStringLiteral("N113"))));
        QVERIFY2(messages->texts().isEmpty(), qPrintable(messages->texts().join('\n')));
        QCOMPARE(tariffOf(feb), QStringLiteral("2.0000"));
    }

    // The water statements: cold water lines only in "х/в", hot in "г/в",
    // by supplier; the procedure without suffix reads the user's list.
    void theWaterStatementsSplitByService()
    {
        addLine(a1, 1, 2016, 5, QStringLiteral("Холодное водоснабжение"), 0, Decimal(), dec("11.00"),
                QStringLiteral("Водоканал"));
        addLine(a2, 1, 2016, 6, QStringLiteral("ГВС"), 0, Decimal(), dec("22.00"), QStringLiteral("Теплосеть"));
        addLine(a2, 1, 2016, 5, QStringLiteral("Холодное водоснабжение"), 0, Decimal(), dec("33.00"),
                QStringLiteral("Водоканал"));
        QCOMPARE(chargeRowsOf(QStringLiteral("select GROUP_NAME, NAME, NACH from SVOD_KOPLATE_USLUGPOST_MIN_HW_N(0, 2016, 1, 2016)")),
                 QStringList{QStringLiteral("Водоканал|Холодное водоснабжение|44.0000")});
        QCOMPARE(chargeRowsOf(QStringLiteral("select GROUP_NAME, NAME, NACH from SVOD_KOPLATE_USLUGPOST_MINGW2_N(0, 2016, 1, 2016)")),
                 QStringList{QStringLiteral("Теплосеть|ГВС|22.0000")});
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (1, ?)"),
            {a1}, &chargesDb());
        QCOMPARE(chargeRowsOf(QStringLiteral("select GROUP_NAME, NAME, NACH from SVOD_KOPLATE_USLUGPOST_MIN_HW(0, 2016, 1, 2016)")),
                 QStringList{}); // no user in the context: nobody's list
        fb::Query ctx(&chargesDb());
        ctx.setSql(QStringLiteral("select rdb$set_context('USER_SESSION', 'CurrentUserId', '1') from rdb$database"));
        ctx.open();
        QCOMPARE(chargeRowsOf(QStringLiteral("select GROUP_NAME, NAME, NACH from SVOD_KOPLATE_USLUGPOST_MIN_HW(0, 2016, 1, 2016)")),
                 QStringList{QStringLiteral("Водоканал|Холодное водоснабжение|11.0000")});
        ctx.transaction()->commit();
        for (const char *item : {"N109", "N111", "N113", "N133"})
            QVERIFY2(windows::isRegistered(QString::fromLatin1(item)), item);
    }
};

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    TestOrgStatements t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_orgstatements.moc"
