// A payment's save leaves out the rebuild before its spread only when the
// account's amounts due are current: after each kind of change of what they
// are built from (made by a second connection, as another window or user
// makes it) the save rebuilds them before the spread, and the spread sees
// the change; with nothing changed it rebuilds once, after its commit.
#include "paymentsfixture.h"

#include "billing/rebuildamountsdue.h"
#include "payments/paymentstore.h"

#include <QtTest>

using namespace payments;
using namespace paytest;
using testsupport::scalar;

namespace {

const accounts::DueSlice kWhole{QString(), -1, -1, -1};
const billing::LedgerPeriod kPeriod{2, 2010, QStringLiteral("Март 2010")};

SaveDialogue quietDialogue()
{
    SaveDialogue d;
    d.chooseLine = [](const QStringList &) { return std::optional<int>(0); };
    d.bookPenalty = [] { return false; };
    return d;
}

// A second user's connections to the same set.
struct OtherUser {
    fb::Database main, charges;
    explicit OtherUser(const testsupport::TempDatabaseSet &set)
    {
        main.setDatabaseName(set.mainPath());
        charges.setDatabaseName(set.chargesPath());
        for (fb::Database *d : {&main, &charges}) {
            d->setParams({QStringLiteral("lc_ctype=UTF8")});
            d->open();
        }
    }
    void run(fb::Database &db, const QString &sql, const QList<fb::Value> &params)
    {
        fb::Transaction tr(&db);
        fb::Query q(&db, &tr);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.exec();
        tr.commit();
    }
};

// What the ledger of the charges database shows of the change, read where
// the save's first step has ended and its spread begins.
QString probe(const QString &sql, int account)
{
    fb::Query q(&app().IBDatabaseNach);
    q.setSql(sql);
    q.setParam(0, account);
    q.open();
    const fb::Value v = q.field(0);
    const bool money = q.columns()[0].scale < 0;
    q.transaction()->commit();
    if (v.isNull())
        return QStringLiteral("<null>");
    return money ? v.toDecimal(2).toString(2) : v.toString();
}

const QString kChargesDue = QStringLiteral(
    "select sum(KOPLATE_NACHFULL) from T_KOPLATE where KOPLATE_NOMLS_ID = ? and KOPLATE_SETTINGS_YEAR = 2010 "
    "and KOPLATE_SETTINGS_MONTH = 2 and KOPLATE_DOLI_ID = 0 and KOPLATE_SPRAVKI_ID < 1 and KOPLATE_STAVKIPER_ID < 1");
const QString kPaid = QStringLiteral(
    "select coalesce(sum(KOPLATE_OPLAT_OPLAT), 0) from T_KOPLATE where KOPLATE_NOMLS_ID = ? "
    "and KOPLATE_SETTINGS_YEAR = 2010 and KOPLATE_SETTINGS_MONTH = 2 and KOPLATE_DOLI_ID = 0 "
    "and KOPLATE_SPRAVKI_ID < 1 and KOPLATE_STAVKIPER_ID < 1");

} // namespace

class TestCurrentLedger : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    int m_heat = 0, m_water = 0, m_repair = 0;
    int m_account = 0, m_register = 0;

    Payment payment(const char *amount)
    {
        Payment p;
        p.registerKey = m_register;
        p.account = m_account;
        p.month = kPeriod.month0;
        p.year = kPeriod.year;
        p.periodName = kPeriod.name;
        p.amount = dec(amount);
        p.slice = kWhole;
        p.date = QDate(2010, 3, 14);
        return p;
    }

    // Another account with its heating charged, its ledger rebuilt.
    int rebuiltAccount(const char *number, const char *heating)
    {
        const int acc = account(QString::fromLatin1(number));
        charge(acc, m_heat, heating);
        billing::RebuildAmountsDue(app().IBDatabase1, app().IBDatabaseNach, kPeriod).run(acc, false);
        return acc;
    }

    enum Change { Nothing, Charges, CardField, Resident, Certificate, OtherPayment, ServiceName, LedgerRewritten };

    void change(Change c, OtherUser &other)
    {
        const int acc = m_account;
        switch (c) {
        case Nothing:
            break;
        case Charges: // the recalculation writes the period's charges again
            other.run(other.main, QStringLiteral("update T_NACHFULL set NACHFULL_SUMMA = 400 "
                                                 "where NACHFULL_NOMLS_ID = ? and NACHFULL_USLUG_ID = ?"),
                      {acc, m_heat});
            break;
        case CardField:
            other.run(other.main, QStringLiteral("update T_LS set LS_NOMLS = ? where LS_NPP = ?"),
                      {QStringLiteral("1001-А"), acc});
            break;
        case Resident:
            other.run(other.main, QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, "
                                                 "GILEC_NAMEO) values (?, ?, ?, ?)"),
                      {acc, QStringLiteral("Петров"), QStringLiteral("Петр"), QStringLiteral("Петрович")});
            break;
        case Certificate: {
            // A certificate and the recalculation it brings to the heating.
            fb::Transaction tr(&other.main);
            fb::Query s(&other.main, &tr);
            s.setSql(QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID) values (?) returning SPRAVKI_NPP"));
            s.setParam(0, acc);
            s.open();
            const qint64 spravka = s.field(0).toInt();
            s.close();
            fb::Query r(&other.main, &tr);
            r.setSql(QStringLiteral("insert into T_NACHFULLPER (NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, "
                                    "NACHFULLPER_USLUGS_ID, NACHFULLPER_SUMMA, NACHFULLPER_SPRAVKI_ID, "
                                    "NACHFULLPER_ZACHTONACH_ID) values (?, ?, ?, -40, ?, 0)"));
            r.setParam(0, acc);
            r.setParam(1, m_heat);
            r.setParam(2, 100 + m_heat);
            r.setParam(3, spravka);
            r.exec();
            tr.commit();
            break;
        }
        case OtherPayment: {
            // Another user's payment, committed; its own rebuild has not
            // run (it failed after the commit and waits).
            PaymentWriter writer(other.main, other.charges, kPeriod);
            writer.midway = [](const QString &step, int) {
                if (step == QLatin1String("committed"))
                    throw fb::Error(QStringLiteral("connection lost"));
            };
            Payment p = payment("100.00");
            SaveDialogue d = quietDialogue();
            QString told;
            d.notice = [&](const QString &t) { told = t; };
            QCOMPARE(writer.save(p, {}, d), SaveResult::Saved);
            QVERIFY2(told.startsWith(QStringLiteral("Запись сохранена.")), qPrintable(told));
            break;
        }
        case ServiceName:
            other.run(other.main, QStringLiteral("update S_USLUG set USLUG_NAME = ? where USLUG_NPP = ?"),
                      {QStringLiteral("Отопление и ГВС"), m_heat});
            break;
        case LedgerRewritten:
            // Another writer puts older lines of the account into the
            // ledger (a transfer of buffers written before the change).
            other.run(other.charges, QStringLiteral("update T_KOPLATE set KOPLATE_NACHFULL = 0 "
                                                    "where KOPLATE_NOMLS_ID = ? and KOPLATE_USLUG_ID = ?"),
                      {acc, m_heat});
            other.run(other.charges, QStringLiteral("update T_LS set LS_NOMLS = LS_NOMLS where LS_NPP = ?"), {acc});
            break;
        }
    }

private slots:
    void init()
    {
        m_db = std::make_unique<Databases>();
        m_heat = service(QStringLiteral("Отопление"));
        m_water = service(QStringLiteral("Вода"));
        m_repair = service(QStringLiteral("Ремонт"));
        m_account = account(QStringLiteral("1001"));
        charge(m_account, m_heat, "100.00");
        charge(m_account, m_water, "200.00");
        charge(m_account, m_repair, "300.00");
        m_register = registerOf("17");
        // Rebuilt once, as the registers list or an earlier save leaves it.
        billing::RebuildAmountsDue(app().IBDatabase1, app().IBDatabaseNach, kPeriod).run(m_account, false);
    }
    void cleanup() { m_db.reset(); }

    void aSaveRebuildsBeforeItsSpreadAfterEveryChangeOfWhatTheAmountsDueReadOnly_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("probeSql");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("rebuilds");
        QTest::newRow("nothing changed") << int(Nothing) << kChargesDue << QStringLiteral("600.00") << 1;
        QTest::newRow("charges recalculated") << int(Charges) << kChargesDue << QStringLiteral("900.00") << 2;
        QTest::newRow("a field of the account card")
            << int(CardField)
            << QStringLiteral("select LS_NOMLS from T_LS where LS_NPP = ? and LS_SETTINGS_YEAR = 2010 "
                              "and LS_SETTINGS_MONTH = 2")
            << QStringLiteral("1001-А") << 2;
        QTest::newRow("a resident")
            << int(Resident)
            << QStringLiteral("select max(KOPLATE_FIOSOBSTVENNIK) from T_KOPLATE where KOPLATE_NOMLS_ID = ?")
            << QStringLiteral("Петров Петр Петрович") << 2;
        QTest::newRow("a certificate")
            << int(Certificate)
            << QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_NOMLS_ID = ? and KOPLATE_SPRAVKI_ID >= 1")
            << QStringLiteral("1") << 2;
        QTest::newRow("another user's payment") << int(OtherPayment) << kPaid << QStringLiteral("100.00") << 2;
        QTest::newRow("a service's name in the books")
            << int(ServiceName)
            << QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_NOMLS_ID = ? "
                              "and KOPLATE_USLUG_NAME = 'Отопление и ГВС'")
            << QStringLiteral("1") << 2;
        QTest::newRow("the ledger written by another writer")
            << int(LedgerRewritten) << kChargesDue << QStringLiteral("600.00") << 2;
    }
    void aSaveRebuildsBeforeItsSpreadAfterEveryChangeOfWhatTheAmountsDueReadOnly()
    {
        QFETCH(int, kind);
        QFETCH(QString, probeSql);
        QFETCH(QString, expected);
        QFETCH(int, rebuilds);
        {
            OtherUser other(m_db->set);
            change(Change(kind), other);
        }
        PaymentWriter writer;
        int rebuildsDone = 0;
        QString seen;
        writer.midway = [&](const QString &step, int) {
            if (step == QLatin1String("rebuild"))
                ++rebuildsDone;
            if (step == QLatin1String("rebuilt"))
                seen = probe(probeSql, m_account);
        };
        Payment p = payment("300.00");
        QCOMPARE(writer.save(p, {}, quietDialogue()), SaveResult::Saved);
        // What the spread went over already showed the change.
        QCOMPARE(seen, expected);
        QCOMPARE(rebuildsDone, rebuilds);
        // And the next save, with nothing changed since, rebuilds once.
        rebuildsDone = 0;
        Payment q = payment("10.00");
        QCOMPARE(writer.save(q, {}, quietDialogue()), SaveResult::Saved);
        QCOMPARE(rebuildsDone, 1);
    }

    // The spread of a save after the charges changed goes over the new
    // amounts due, line by line.
    void theSpreadAfterARecalculationGoesOverTheNewAmounts()
    {
        {
            OtherUser other(m_db->set);
            change(Charges, other);
        }
        PaymentWriter writer;
        Payment p = payment("900.00");
        QCOMPARE(writer.save(p, {}, quietDialogue()), SaveResult::Saved);
        QCOMPARE(linesOf(p.npp), (QStringList{QStringLiteral("%1|400.00|0.00|-1").arg(m_heat),
                                              QStringLiteral("%1|200.00|0.00|-1").arg(m_water),
                                              QStringLiteral("%1|300.00|0.00|-1").arg(m_repair)}));
    }

    // A change another user commits only after the rebuild has read the
    // account still counts: its mark was not seen, so not taken away.
    void aChangeCommittedAfterTheRebuildKeepsTheLedgerStale()
    {
        billing::RebuildAmountsDue rebuild(app().IBDatabase1, app().IBDatabaseNach, kPeriod);
        QVERIFY(rebuild.isCurrent(m_account));
        OtherUser other(m_db->set);
        fb::Transaction open(&other.main);
        fb::Query q(&other.main, &open);
        q.setSql(QStringLiteral("update T_NACHFULL set NACHFULL_SUMMA = 400 where NACHFULL_NOMLS_ID = ? "
                                "and NACHFULL_USLUG_ID = ?"));
        q.setParam(0, m_account);
        q.setParam(1, m_heat);
        q.exec();
        rebuild.run(m_account, false);
        QCOMPARE(probe(kChargesDue, m_account), QStringLiteral("600.00"));
        open.commit();
        QVERIFY(!rebuild.isCurrent(m_account));
        rebuild.run(m_account, false);
        QCOMPARE(probe(kChargesDue, m_account), QStringLiteral("900.00"));
        QVERIFY(rebuild.isCurrent(m_account));
    }

    // A register delete rebuilds its accounts in batches: each account ends
    // current with the register's payments gone from its ledger, also when
    // another user changed it between the delete's commit and the rebuilds
    // (the rebuild reads the change and takes its mark); an account outside
    // the register keeps the mark of its own change.
    void aRegisterDeleteLeavesItsAccountsCurrent_data()
    {
        QTest::addColumn<bool>("otherChanges");
        QTest::newRow("nothing else changed") << false;
        QTest::newRow("another user's changes after its commit") << true;
    }
    void aRegisterDeleteLeavesItsAccountsCurrent()
    {
        QFETCH(bool, otherChanges);
        const int second = rebuiltAccount("1002", "50.00");
        const int outside = rebuiltAccount("1003", "70.00");
        billing::RebuildAmountsDue rebuild(app().IBDatabase1, app().IBDatabaseNach, kPeriod);
        PaymentWriter writer;
        Payment a = payment("300.00");
        Payment b = payment("50.00");
        b.account = second;
        for (Payment *p : {&a, &a, &b}) {
            Payment copy = *p;
            copy.npp = 0;
            QCOMPARE(writer.save(copy, {}, quietDialogue()), SaveResult::Saved);
        }
        QCOMPARE(probe(kPaid, m_account), QStringLiteral("600.00"));

        OtherUser other(m_db->set);
        writer.midway = [&](const QString &step, int) {
            if (otherChanges && step == QLatin1String("committed")) {
                change(Charges, other);
                other.run(other.main, QStringLiteral("update T_NACHFULL set NACHFULL_SUMMA = 90 "
                                                     "where NACHFULL_NOMLS_ID = ?"),
                          {outside});
            }
        };
        writer.deleteRegister(m_register);
        for (int acc : {m_account, second})
            QVERIFY(rebuild.isCurrent(acc));
        QCOMPARE(probe(kPaid, m_account), QStringLiteral("0.00"));
        QCOMPARE(probe(kPaid, second), QStringLiteral("0.00"));
        QCOMPARE(probe(kChargesDue, m_account), (otherChanges ? QStringLiteral("900.00") : QStringLiteral("600.00")));
        QCOMPARE(rebuild.isCurrent(outside), !otherChanges);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_LEDGER_CHANGED where LEDGER_CHANGED_LS_ID = ?"),
                        {m_account}),
                 qint64(0));
    }

    // A batch of rebuilds that fails at one account keeps what it did for the
    // accounts before it; that account and the ones after it in the batch
    // stay marked, never current over a ledger that misses their change.
    void aFailedBatchLeavesTheAccountsItDidNotRebuildMarked()
    {
        const int second = rebuiltAccount("1002", "50.00");
        const int third = rebuiltAccount("1003", "70.00");
        billing::RebuildAmountsDue rebuild(app().IBDatabase1, app().IBDatabaseNach, kPeriod);
        {
            OtherUser other(m_db->set);
            for (int acc : {m_account, second, third})
                other.run(other.main, QStringLiteral("update T_NACHFULL set NACHFULL_SUMMA = NACHFULL_SUMMA + 1 "
                                                     "where NACHFULL_NOMLS_ID = ?"),
                          {acc});
        }
        for (int acc : {m_account, second, third})
            QVERIFY(!rebuild.isCurrent(acc));
        int accountNo = 0;
        rebuild.beforeLine = [&](int written) {
            if (written == 0) // each account counts its lines from 0
                ++accountNo;
            if (accountNo == 2)
                throw fb::Error(QStringLiteral("connection lost"));
        };
        QVERIFY_THROWS_EXCEPTION(fb::Error, rebuild.runBulk({m_account, second, third}, 3, false));
        rebuild.beforeLine = {};
        QVERIFY(rebuild.isCurrent(m_account));
        QCOMPARE(probe(kChargesDue, m_account), QStringLiteral("603.00"));
        for (int acc : {second, third}) {
            QVERIFY(!rebuild.isCurrent(acc));
            rebuild.run(acc, false);
            QVERIFY(rebuild.isCurrent(acc));
        }
        QCOMPARE(probe(kChargesDue, second), QStringLiteral("51.00"));
    }

    // The ledger of another period, or none at all, is never current.
    void aPeriodTheRebuildDidNotWriteIsNotCurrent()
    {
        QVERIFY(billing::RebuildAmountsDue(app().IBDatabase1, app().IBDatabaseNach, kPeriod).isCurrent(m_account));
        const billing::LedgerPeriod april{3, 2010, QStringLiteral("Апрель 2010")};
        QVERIFY(!billing::RebuildAmountsDue(app().IBDatabase1, app().IBDatabaseNach, april).isCurrent(m_account));
        const int other = account(QStringLiteral("1002"));
        QVERIFY(!billing::RebuildAmountsDue(app().IBDatabase1, app().IBDatabaseNach, kPeriod).isCurrent(other));
    }
};

QTEST_GUILESS_MAIN(TestCurrentLedger)
#include "tst_currentledger.moc"
