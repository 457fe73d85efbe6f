// Subsidy and benefit entries per account on real databases with the
// server's own ledger: each kind's base and rows, the kopeck difference
// (kopeck service, else the user's pick; a cancelled pick writes nothing),
// manual lines written without any marked row, the door-lock choice, the
// share key of benefit balances, re-saves of a share header, the delete with
// its rebuild (of every kind, its failure after the commit told as delayed),
// a failure at the last line leaving nothing, and an entry saved at its
// commit whatever its rebuild meets after it.
#include "../payments/paymentsfixture.h"
#include "entrykinds.h"

#include "billing/rebuildamountsdue.h"
#include "subsidies/accountentries.h"
#include "waitguard.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>
#include <cstdlib>
#include <stdexcept>

using namespace subsidies;
using namespace paytest;
using testsupport::scalar;

namespace {

struct Dialogue {
    QStringList refusals;
    QStringList choiceTexts;
    int asked = 0;
    std::optional<int> choice;
    payments::EntryDialogue make()
    {
        payments::EntryDialogue d;
        d.refuse = [this](const QString &t) { refusals << t; };
        d.chooseLine = [this](const QStringList &texts) {
            ++asked;
            choiceTexts = texts;
            return choice;
        };
        return d;
    }
};

const char *const kChildStep = "SUBSIDY_ENTRIES_CHILD_STEP";

struct Injected : std::runtime_error {
    Injected() : std::runtime_error("injected") {}
};

// A service of the book: subsidised, with benefits, kept in balances, kopeck;
// its centre code 100 + key, its door-lock code `gcjs`; a service an office
// has not bound to the centre has none.
int subsService(const QString &name, bool kopeck = false, bool balances = true, int gcjs = 0, bool bound = true)
{
    const int npp = key(QStringLiteral("insert into S_USLUG (USLUG_NAME, USLUG_KOP, USLUG_DOBR, USLUG_SALDO, "
                                       "USLUG_SUBSID, USLUG_LG) values (?, ?, 0, ?, 1, 1) returning USLUG_NPP"),
                        {name, kopeck ? 1 : 0, balances ? 1 : 0});
    if (!bound)
        return npp;
    testsupport::run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID, USLUGS_ID_GCJS) "
                                    "values (?, ?, ?, ?)"),
                     {100 + npp, name, npp, gcjs});
    return npp;
}

// A subsidy charged to the account for the service outside any entry.
void subsidyCharge(int account, int service, const char *sum)
{
    testsupport::run(QStringLiteral("insert into T_SUBSID_NACH (SUBSID_NACH_SUBSNACHLS_ID, SUBSID_NACH_NOMLS_ID, "
                                    "SUBSID_NACH_USLUG_ID, SUBSID_NACH_SUMMA, SUBSID_NACH_USLUGS_ID) "
                                    "values (0, ?, ?, ?, ?)"),
                     {account, service, dec(sum), 100 + service});
}

// The details of a header: service and sum in the order written.
QStringList detailsOf(const EntryDescriptor &d, int header)
{
    return rows(QStringLiteral("select %1_USLUG_ID, %1_SUMMA from %2 where %3 = ? order by %1_NPP")
                    .arg(d.detailStem, d.detailTable(), d.detailHeaderColumn),
                {header});
}

// A column of the account's whole-account amounts due, per service.
QStringList ledgerColumn(int account, const QString &column)
{
    return rows(QStringLiteral("select KOPLATE_USLUG_NPP, %1 from T_KOPLATE where KOPLATE_NOMLS_ID = ? "
                               "and KOPLATE_DOLI_ID = 0 and KOPLATE_SPRAVKI_ID < 1 and KOPLATE_STAVKIPER_ID < 1 "
                               "order by KOPLATE_USLUG_NPP")
                    .arg(column),
                {account}, &app().IBDatabaseNach);
}

AccountEntry entryOf(int account, const char *amount)
{
    AccountEntry e;
    e.account = account;
    e.amount = dec(amount);
    e.month = 2;
    e.year = 2010;
    e.periodName = QStringLiteral("Март 2010");
    return e;
}

QString line(int service, const char *sum)
{
    return QStringLiteral("%1|%2").arg(service).arg(QLatin1String(sum));
}

} // namespace

class TestAccountEntries : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    int m_account = 0;

    void rebuild(int account) { billing::RebuildAmountsDue().run(account, false); }

private slots:
    void init()
    {
        m_db = std::make_unique<Databases>();
        m_account = account(QStringLiteral("1001"));
    }
    void cleanup() { m_db.reset(); }

    void subsidyChargesFollowTheAmountsDue()
    {
        const int a = subsService(QStringLiteral("Отопление"));
        const int b = subsService(QStringLiteral("Вода"));
        const int c = subsService(QStringLiteral("Ремонт"));
        charge(m_account, a, "300.00");
        charge(m_account, b, "300.00");
        charge(m_account, c, "400.00");
        rebuild(m_account);
        Dialogue dlg;
        AccountEntryWriter writer(subsidyChargeEntry());
        AccountEntry e = entryOf(m_account, "1000.00");
        e.begin = QDate(2010, 1, 1);
        QCOMPARE(writer.save(e, {}, dlg.make()), SaveResult::Saved);
        const QStringList expected{line(a, "300.00"), line(b, "300.00"), line(c, "400.00")};
        QCOMPARE(detailsOf(subsidyChargeEntry(), e.npp), expected);
        QCOMPARE(ledgerColumn(m_account, QStringLiteral("KOPLATE_SUBSID_NACH")),
                 (QStringList{line(a, "300.0000"), line(b, "300.0000"), line(c, "400.0000")}));
        QCOMPARE(rows(QStringLiteral("select SUBSNACHLS_MONTH, SUBSNACHLS_YEAR, SUBSNACHLS_NAMEPERIOD, "
                                     "SUBSNACHLS_DOLA_ID, SUBSNACHLS_NACH_BEGIN, SUBSNACHLS_NACH_END, SUBSNACHLS_DOC_ZU "
                                     "from T_SUBSNACHLS")),
                 QStringList{QStringLiteral("2|2010|Март 2010|-1|01.01.2010||0")});
        QCOMPARE(rows(QStringLiteral("select distinct SUBSID_NACH_NOMLS_ID, SUBSID_NACH_BEGIN, SUBSID_NACH_END "
                                     "from T_SUBSID_NACH")),
                 QStringList{QStringLiteral("%1|01.01.2010|").arg(m_account)});

        // A re-save spreads over the amounts due without its own details.
        QCOMPARE(writer.save(e, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(detailsOf(subsidyChargeEntry(), e.npp), expected);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SUBSNACHLS")), qint64(1));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
        QVERIFY(dlg.refusals.isEmpty());
    }

    // A subsidy never exceeds what the services shown have to pay: a larger
    // one is refused naming both sums and nothing is written; up to the bill
    // it is saved, and so is its re-save (its own details count back).
    void aSubsidyLargerThanTheBillIsRefused_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("saved");
        QTest::newRow("the whole bill") << "150.00" << true;
        QTest::newRow("a kopeck more") << "150.01" << false;
        QTest::newRow("twice the bill") << "300.00" << false;
    }
    void aSubsidyLargerThanTheBillIsRefused()
    {
        QFETCH(QString, amount);
        QFETCH(bool, saved);
        const int a = subsService(QStringLiteral("Отопление"));
        const int b = subsService(QStringLiteral("Вода"));
        charge(m_account, a, "100.00");
        charge(m_account, b, "50.00");
        rebuild(m_account);
        Dialogue dlg;
        AccountEntryWriter writer(subsidyChargeEntry());
        const QByteArray typed = amount.toLatin1();
        AccountEntry e = entryOf(m_account, typed.constData());
        QCOMPARE(writer.save(e, {}, dlg.make()), saved ? SaveResult::Saved : SaveResult::Refused);
        if (!saved) {
            QCOMPARE(dlg.refusals, QStringList{payments::aboveDueRefusal(dec(typed.constData()), dec("150.00"))});
            QVERIFY(dlg.refusals.first().contains(QString(amount).replace(QLatin1Char('.'), QLatin1Char(','))));
            QVERIFY(dlg.refusals.first().contains(QStringLiteral("150,00")));
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_SUBSNACHLS")), qint64(0));
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_SUBSID_NACH")), qint64(0));
            return;
        }
        QCOMPARE(writer.save(e, {}, dlg.make()), SaveResult::Saved);
        QVERIFY(dlg.refusals.isEmpty());
        QCOMPARE(detailsOf(subsidyChargeEntry(), e.npp), (QStringList{line(a, "100.00"), line(b, "50.00")}));
    }

    void theKopeckDifference_data()
    {
        QTest::addColumn<bool>("kopeck");
        QTest::addColumn<bool>("bound");
        QTest::newRow("kopeck service second") << true << true;
        QTest::newRow("no kopeck service") << false << true;
        // The list names a service by its own name where no centre service is bound.
        QTest::newRow("no kopeck service, none bound to the centre") << false << false;
    }
    void theKopeckDifference()
    {
        QFETCH(bool, kopeck);
        QFETCH(bool, bound);
        const int a = subsService(QStringLiteral("Отопление"), false, true, 0, bound);
        const int b = subsService(QStringLiteral("Вода"), kopeck, true, 0, bound);
        const int c = subsService(QStringLiteral("Ремонт"), false, true, 0, bound);
        // Three equal amounts due of 30.00 in all: 20.00 leaves a kopeck over.
        for (int s : {a, b, c})
            charge(m_account, s, "10.00");
        rebuild(m_account);
        Dialogue dlg;
        AccountEntryWriter writer(subsidyChargeEntry());
        AccountEntry e = entryOf(m_account, "20.00");
        if (kopeck) {
            QCOMPARE(writer.save(e, {}, dlg.make()), SaveResult::Saved);
            QCOMPARE(detailsOf(subsidyChargeEntry(), e.npp),
                     (QStringList{line(a, "6.67"), line(b, "6.66"), line(c, "6.67")}));
            QCOMPARE(dlg.asked, 0);
            return;
        }
        QCOMPARE(writer.save(e, {}, dlg.make()), SaveResult::Cancelled);
        QCOMPARE(dlg.choiceTexts, (QStringList{QStringLiteral("Отопление ,уже распределено:6,67"),
                                               QStringLiteral("Вода ,уже распределено:6,67"),
                                               QStringLiteral("Ремонт ,уже распределено:6,67")}));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SUBSNACHLS")), qint64(0));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SUBSID_NACH")), qint64(0));
        dlg.choice = 2;
        QCOMPARE(writer.save(e, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(detailsOf(subsidyChargeEntry(), e.npp),
                 (QStringList{line(a, "6.67"), line(b, "6.67"), line(c, "6.66")}));
    }

    void manualLinesAreWrittenWithoutAMarkedRow()
    {
        const int a = subsService(QStringLiteral("Отопление"), true);
        const int b = subsService(QStringLiteral("Вода"));
        charge(m_account, a, "100.00");
        charge(m_account, b, "100.00");
        rebuild(m_account);
        const QList<payments::DueRow> rows = entryRows(app().IBDatabaseNach, subsidyChargeEntry(), entryOf(m_account, "0"));
        QCOMPARE(rows.size(), 2);
        payments::MarkBook marks;
        marks.set(rows[0], payments::Mark{false, dec("30.00")});
        marks.set(rows[1], payments::Mark{false, dec("50.00")});
        Dialogue dlg;
        AccountEntryWriter writer(subsidyChargeEntry());
        AccountEntry e = entryOf(m_account, "80.00");
        QCOMPARE(writer.save(e, marks, dlg.make()), SaveResult::Saved);
        QCOMPARE(detailsOf(subsidyChargeEntry(), e.npp), (QStringList{line(a, "30.00"), line(b, "50.00")}));
        // More than the manual sums: the difference to the kopeck service's line.
        e.amount = dec("90.00");
        QCOMPARE(writer.save(e, marks, dlg.make()), SaveResult::Saved);
        QCOMPARE(detailsOf(subsidyChargeEntry(), e.npp), (QStringList{line(a, "40.00"), line(b, "50.00")}));
    }

    void subsidyEntriesGoBySubsidyCharges_data()
    {
        QTest::addColumn<int>("kind"); // 0 recalculation, 1 payment
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("column");
        QTest::newRow("recalculation") << 0 << "-60.00" << "-40.00" << "-20.00" << "KOPLATE_SUBSIDPER";
        QTest::newRow("payment") << 1 << "150.00" << "100.00" << "50.00" << "KOPLATE_SUBSID_OPLAT";
    }
    void subsidyEntriesGoBySubsidyCharges()
    {
        QFETCH(int, kind);
        QFETCH(QString, amount);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, column);
        const EntryDescriptor &d = kind == 0 ? subsidyRecalculationEntry() : subsidyPaymentEntry();
        const int a = subsService(QStringLiteral("Отопление"));
        const int b = subsService(QStringLiteral("Вода"));
        charge(m_account, a, "10.00");
        charge(m_account, b, "500.00");
        Dialogue dlg;
        AccountEntryWriter writer(d);
        // No subsidy charge in the period: nothing to spread over.
        rebuild(m_account);
        AccountEntry e = entryOf(m_account, amount.toLatin1().constData());
        QCOMPARE(writer.save(e, {}, dlg.make()), SaveResult::Refused);
        QCOMPARE(dlg.refusals, QStringList{payments::kZeroBaseRefusal});

        subsidyCharge(m_account, a, kind == 0 ? "40.00" : "100.00");
        subsidyCharge(m_account, b, kind == 0 ? "20.00" : "50.00");
        rebuild(m_account);
        QCOMPARE(writer.save(e, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(detailsOf(d, e.npp), (QStringList{QStringLiteral("%1|%2").arg(a).arg(first),
                                                   QStringLiteral("%1|%2").arg(b).arg(second)}));
        QCOMPARE(ledgerColumn(m_account, column), (QStringList{QStringLiteral("%1|%2").arg(a).arg(first),
                                                               QStringLiteral("%1|%2").arg(b).arg(second)}));

        // Deleted: the rebuilt amounts due no longer count it.
        writer.deleteEntry(e.npp);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ") + d.headerTable()), qint64(0));
        QCOMPARE(detailsOf(d, e.npp), QStringList{});
        QCOMPARE(ledgerColumn(m_account, column),
                 (QStringList{QStringLiteral("%1|0.00").arg(a), QStringLiteral("%1|0.00").arg(b)}));
    }

    void theDoorLockChoice()
    {
        const int a = subsService(QStringLiteral("Отопление"));
        const int lock = subsService(QStringLiteral("Запирающее устройство"), false, true, 10);
        subsidyCharge(m_account, a, "100.00");
        subsidyCharge(m_account, lock, "50.00");
        charge(m_account, a, "200.00");
        charge(m_account, lock, "80.00");
        rebuild(m_account);
        Dialogue dlg;
        AccountEntryWriter writer(subsidyPaymentEntry());
        AccountEntry without = entryOf(m_account, "30.00");
        without.doorLock = DoorLock::Without;
        QCOMPARE(writer.save(without, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(detailsOf(subsidyPaymentEntry(), without.npp), QStringList{line(a, "30.00")});
        AccountEntry only = entryOf(m_account, "30.00");
        only.doorLock = DoorLock::Only;
        QCOMPARE(writer.save(only, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(detailsOf(subsidyPaymentEntry(), only.npp), QStringList{line(lock, "30.00")});
        QCOMPARE(rows(QStringLiteral("select SUBSOPLATLS_DOC_ZU from T_SUBSOPLATLS order by SUBSOPLATLS_NPP")),
                 (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

        // An account without the door-lock service: nothing shown, refused.
        const int other = account(QStringLiteral("1002"));
        subsidyCharge(other, a, "100.00");
        rebuild(other);
        AccountEntry none = entryOf(other, "30.00");
        none.doorLock = DoorLock::Only;
        QCOMPARE(writer.save(none, {}, dlg.make()), SaveResult::Refused);
        QCOMPARE(dlg.refusals, QStringList{payments::kZeroBaseRefusal});
    }

    void openingBalancesGoOnlyToServicesKeptInBalances()
    {
        const int a = subsService(QStringLiteral("Отопление"));
        const int b = subsService(QStringLiteral("Вода"));
        const int c = subsService(QStringLiteral("Ремонт"));
        const int d = subsService(QStringLiteral("Антенна"), false, false);
        for (int s : {a, b, c, d}) {
            subsidyCharge(m_account, s, "10.00");
            charge(m_account, s, "100.00");
        }
        rebuild(m_account);
        Dialogue dlg;
        AccountEntryWriter writer(subsidyOpeningEntry());
        AccountEntry e = entryOf(m_account, "-90.00");
        QCOMPARE(writer.save(e, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(detailsOf(subsidyOpeningEntry(), e.npp),
                 (QStringList{line(a, "-30.00"), line(b, "-30.00"), line(c, "-30.00")}));
        QCOMPARE(dlg.asked, 0);
        QCOMPARE(ledgerColumn(m_account, QStringLiteral("KOPLATE_SUBSID_SALDO_IN")),
                 (QStringList{line(a, "-30.00"), line(b, "-30.00"), line(c, "-30.00"), line(d, "0.00")}));
    }

    void benefitEntriesAndTheShareKey()
    {
        const int a = subsService(QStringLiteral("Отопление"), true);
        const int b = subsService(QStringLiteral("Вода"));
        const int s = share(m_account);
        charge(m_account, a, "1.00", s);
        charge(m_account, b, "1.00", s);
        charge(m_account, a, "2.00");
        charge(m_account, b, "2.00");
        rebuild(m_account);
        const QList<accounts::DueSlice> slices = accounts::spreadSlices(app().IBDatabase1, m_account, false);
        QCOMPARE(slices.size(), 2);

        Dialogue dlg;
        AccountEntryWriter balances(benefitOpeningEntry());
        AccountEntry onShare = entryOf(m_account, "-100.00");
        onShare.slice = slices[1];
        QCOMPARE(balances.save(onShare, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(detailsOf(benefitOpeningEntry(), onShare.npp), (QStringList{line(a, "-50.00"), line(b, "-50.00")}));
        AccountEntry whole = entryOf(m_account, "10.00");
        QCOMPARE(balances.save(whole, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(rows(QStringLiteral("select LG_SALDO_IN_LS_ID, LG_SALDO_IN_DOLI_ID, count(*) from T_LG_SALDO_IN "
                                     "group by 1, 2 order by 1")),
                 (QStringList{QStringLiteral("%1|%2|2").arg(onShare.npp).arg(s),
                              QStringLiteral("%1|-1|2").arg(whole.npp)}));
        QCOMPARE(rows(QStringLiteral("select LG_SALDO_IN_LS_DOLA_ID from T_LG_SALDO_IN_LS order by 1")),
                 (QStringList{QStringLiteral("-1"), QString::number(s)}));
        // The whole account's total counts both headers.
        QCOMPARE(ledgerColumn(m_account, QStringLiteral("KOPLATE_LG_SALDO_IN_SUMMA")),
                 (QStringList{line(a, "-45.00"), line(b, "-45.00")}));

        // A share header re-saved from what it stored keeps its lines.
        const std::optional<StoredAccountEntry> stored = loadAccountEntry(app().IBDatabase1, benefitOpeningEntry(),
                                                                          onShare.npp);
        QVERIFY(stored);
        QCOMPARE(payments::choiceIndex(slices, stored->slice), 1);
        AccountEntry again = stored->entry;
        again.slice = slices[1];
        QCOMPARE(balances.save(again, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(detailsOf(benefitOpeningEntry(), onShare.npp), (QStringList{line(a, "-50.00"), line(b, "-50.00")}));

        // Benefit payments carry no share key.
        AccountEntryWriter payments(benefitPaymentEntry());
        AccountEntry paid = entryOf(m_account, "100.00");
        charge(m_account, a, "3.00");
        charge(m_account, b, "1.00");
        rebuild(m_account);
        QCOMPARE(payments.save(paid, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(detailsOf(benefitPaymentEntry(), paid.npp), (QStringList{line(a, "60.00"), line(b, "40.00")}));
        QCOMPARE(ledgerColumn(m_account, QStringLiteral("KOPLATE_LG_OPLAT_SUMMA")),
                 (QStringList{line(a, "60.00"), line(b, "40.00")}));
        QVERIFY(dlg.refusals.isEmpty());
    }

    void refusalsWriteNothing()
    {
        const int a = subsService(QStringLiteral("Отопление"));
        charge(m_account, a, "10.00");
        rebuild(m_account);
        Dialogue dlg;
        AccountEntryWriter writer(subsidyChargeEntry());
        AccountEntry none = entryOf(0, "10.00");
        QCOMPARE(writer.save(none, {}, dlg.make()), SaveResult::Refused);
        AccountEntry otherMonth = entryOf(m_account, "10.00");
        otherMonth.month = 5;
        QCOMPARE(writer.save(otherMonth, {}, dlg.make()), SaveResult::Refused);
        QCOMPARE(dlg.refusals, (QStringList{payments::kRequiredFieldsRefusal, payments::kZeroBaseRefusal}));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SUBSNACHLS")), qint64(0));
    }

    // Every kind, the opening balances and recalculations too, saves and
    // deletes through the one writer its description drives: a delete failing
    // at either of its steps before the commit leaves the header and its
    // parts; a whole one takes both and leaves no account waiting.
    void everyKindSavesAndDeletesThroughItsDescription_data() { entrykinds::addRows(); }
    void everyKindSavesAndDeletesThroughItsDescription()
    {
        QFETCH(int, kind);
        const payments::EntryDescription &d = *entrykinds::all()[kind].description;
        const int a = subsService(QStringLiteral("Отопление"), true);
        const int b = subsService(QStringLiteral("Вода"));
        charge(m_account, a, "300.00");
        charge(m_account, b, "100.00");
        subsidyCharge(m_account, a, "30.00");
        subsidyCharge(m_account, b, "10.00");
        rebuild(m_account);
        Dialogue dlg;
        payments::EntryWriter writer(d);
        const std::unique_ptr<payments::SpreadEntry> e = entrykinds::entryOf(d, m_account, dec("40.00"));
        QCOMPARE(writer.save(*e, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(dlg.refusals, QStringList{});
        const QString parts = QStringLiteral("select count(*), sum(%1_SUMMA) from %2 where %3 = ?")
                                  .arg(d.detailStem, d.detailTable(), d.detailHeaderColumn);
        QCOMPARE(rows(parts, {e->npp}), QStringList{QStringLiteral("2|40.00")});
        for (const char *failing : {"deleted", "marked"}) {
            writer.midway = [failing](const QString &step, int) {
                if (step == QLatin1String(failing))
                    throw Injected();
            };
            QVERIFY_THROWS_EXCEPTION(Injected, writer.deleteEntry(e->npp));
            QCOMPARE(rows(parts, {e->npp}), QStringList{QStringLiteral("2|40.00")});
            QCOMPARE(scalar(QStringLiteral("select count(*) from ") + d.headerTable()), qint64(1));
        }
        writer.midway = {};
        writer.deleteEntry(e->npp);
        QCOMPARE(rows(parts, {e->npp}), QStringList{QStringLiteral("0|")});
        QCOMPARE(scalar(QStringLiteral("select count(*) from ") + d.headerTable()), qint64(0));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
    }

    // A delete is done at its commit: a rebuild that then meets another
    // user's hold on the account's amounts due is told as delayed, leaves the
    // account waiting and not current, and the next rebuild of the waiting
    // accounts takes the deleted money out of the ledger.
    void aDeleteWhoseRebuildFailsIsToldAndLeftWaiting_data() { entrykinds::addRows(); }
    void aDeleteWhoseRebuildFailsIsToldAndLeftWaiting()
    {
        QFETCH(int, kind);
        const payments::EntryDescription &d = *entrykinds::all()[kind].description;
        const int a = subsService(QStringLiteral("Отопление"), true);
        const int b = subsService(QStringLiteral("Вода"));
        charge(m_account, a, "300.00");
        charge(m_account, b, "100.00");
        subsidyCharge(m_account, a, "30.00");
        subsidyCharge(m_account, b, "10.00");
        rebuild(m_account);
        const QStringList before = ledgerOf(m_account);
        Dialogue dlg;
        payments::EntryWriter writer(d);
        const std::unique_ptr<payments::SpreadEntry> e = entrykinds::entryOf(d, m_account, dec("40.00"));
        QCOMPARE(writer.save(*e, {}, dlg.make()), SaveResult::Saved);
        const QStringList saved = ledgerOf(m_account);
        QVERIFY(saved != before); // the entry counts in the ledger

        std::unique_ptr<HeldRows> held;
        writer.midway = [&](const QString &step, int) {
            if (step == QLatin1String("committed"))
                held = std::make_unique<HeldRows>(m_db->set.chargesPath(), m_account);
        };
        QStringList notices;
        writer.deleteEntry(e->npp, [&](const QString &t) { notices << t; });
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].startsWith(QStringLiteral("Запись удалена. Суммы к оплате л/с пока не пересчитаны")),
                 qPrintable(notices[0]));
        QCOMPARE(scalar(QStringLiteral("select count(*) from ") + d.headerTable()), qint64(0));
        QCOMPARE(ledgerOf(m_account), saved);
        QCOMPARE(rows(QStringLiteral("select REBUILD_WAIT_NOMLS_ID from T_REBUILD_WAIT")),
                 QStringList{QString::number(m_account)});
        QVERIFY(!billing::RebuildAmountsDue().isCurrent(m_account));

        held->release();
        payments::PaymentWriter().finishWaitingRebuilds();
        QCOMPARE(ledgerOf(m_account), before);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
        QVERIFY(billing::RebuildAmountsDue().isCurrent(m_account));
    }

    void aFailureAtTheLastLineChangesNothing()
    {
        const int a = subsService(QStringLiteral("Отопление"), true);
        const int b = subsService(QStringLiteral("Вода"));
        charge(m_account, a, "10.00");
        charge(m_account, b, "10.00");
        rebuild(m_account);
        Dialogue dlg;
        AccountEntryWriter writer(benefitPaymentEntry());
        AccountEntry e = entryOf(m_account, "20.00");
        QCOMPARE(writer.save(e, {}, dlg.make()), SaveResult::Saved);
        const QStringList saved = detailsOf(benefitPaymentEntry(), e.npp);
        writer.midway = [](const QString &step, int index) {
            if (step == QLatin1String("row") && index == 1)
                throw Injected();
        };
        e.amount = dec("40.00");
        QVERIFY_THROWS_EXCEPTION(Injected, writer.save(e, {}, dlg.make()));
        QCOMPARE(detailsOf(benefitPaymentEntry(), e.npp), saved);
        QCOMPARE(rows(QStringLiteral("select LGOPLAT_LS_SUMM from T_LGOPLAT_LS")), QStringList{QStringLiteral("20.00")});
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
        // A failing delete leaves header and details.
        writer.midway = [](const QString &step, int) {
            if (step == QLatin1String("marked"))
                throw Injected();
        };
        QVERIFY_THROWS_EXCEPTION(Injected, writer.deleteEntry(e.npp));
        QCOMPARE(detailsOf(benefitPaymentEntry(), e.npp), saved);
    }

    void anEntryIsSavedAtItsCommitWhateverItsRebuildMeets()
    {
        const int a = subsService(QStringLiteral("Отопление"), true);
        charge(m_account, a, "300.00");
        rebuild(m_account);
        Dialogue dlg;
        payments::EntryDialogue ed = dlg.make();
        QStringList notices;
        ed.notice = [&](const QString &t) { notices << t; };
        AccountEntryWriter writer(subsidyChargeEntry());
        std::unique_ptr<HeldRows> held;
        writer.midway = [&](const QString &step, int) {
            if (step == QLatin1String("committed"))
                held = std::make_unique<HeldRows>(m_db->set.chargesPath(), m_account);
        };
        AccountEntry e = entryOf(m_account, "100.00");
        QCOMPARE(writer.save(e, {}, ed), SaveResult::Saved);
        QVERIFY(e.npp > 0);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].startsWith(QStringLiteral("Запись сохранена.")), qPrintable(notices[0]));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(1));
        held->release();
        writer.midway = {};
        // Saved again, it is the same header; the waiting rebuild catches up.
        QCOMPARE(writer.save(e, {}, ed), SaveResult::Saved);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SUBSNACHLS")), qint64(1));
        payments::PaymentWriter().finishWaitingRebuilds();
        QCOMPARE(ledgerColumn(m_account, QStringLiteral("KOPLATE_SUBSID_NACH")), QStringList{line(a, "100.0000")});
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
    }

    // A process killed at each step of a save or a delete: before the commit
    // the header and its details stay as they were; after it they are the new
    // ones and the account waits for its rebuild, which the next run does.
    void killedRunsLeaveWholeStates_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("written");
        for (const char *s : {"begun", "header", "deleted", "row", "marked"})
            QTest::newRow(s) << QString::fromLatin1(s) << false;
        QTest::newRow("committed") << "committed" << true;
        QTest::newRow("delete: deleted") << "delete:deleted" << false;
        QTest::newRow("delete: committed") << "delete:committed" << true;
    }
    void killedRunsLeaveWholeStates()
    {
        QFETCH(QString, step);
        QFETCH(bool, written);
        const bool deleting = step.startsWith(QLatin1String("delete:"));
        const int a = subsService(QStringLiteral("Отопление"), true);
        const int b = subsService(QStringLiteral("Вода"));
        charge(m_account, a, "300.00");
        charge(m_account, b, "100.00");
        rebuild(m_account);
        Dialogue dlg;
        AccountEntry e = entryOf(m_account, "100.00");
        {
            AccountEntryWriter writer(subsidyChargeEntry());
            QCOMPARE(writer.save(e, {}, dlg.make()), SaveResult::Saved);
        }
        const QStringList before = detailsOf(subsidyChargeEntry(), e.npp);
        QCOMPARE(before, (QStringList{line(a, "75.00"), line(b, "25.00")}));

        app().closeConnections();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChildStep), step);
        env.insert(QStringLiteral("SUBSIDY_CHILD_MAIN"), m_db->set.mainPath());
        env.insert(QStringLiteral("SUBSIDY_CHILD_CHARGES"), m_db->set.chargesPath());
        env.insert(QStringLiteral("SUBSIDY_CHILD_HEADER"), QString::number(e.npp));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(testsupport::waitGuardMs));
        QCOMPARE(child.exitCode(), 3);
        m_db->open();

        const QStringList after = detailsOf(subsidyChargeEntry(), e.npp);
        if (!written)
            QCOMPARE(after, before);
        else if (deleting)
            QCOMPARE(after, QStringList{});
        else
            QCOMPARE(after, (QStringList{line(a, "150.00"), line(b, "50.00")}));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SUBSNACHLS")), qint64(deleting && written ? 0 : 1));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(written ? 1 : 0));
        payments::PaymentWriter next;
        next.finishWaitingRebuilds();
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
        QStringList counted;
        for (const QString &l : after)
            counted << l + QStringLiteral("00");
        if (counted.isEmpty())
            counted = QStringList{line(a, "0.0000"), line(b, "0.0000")};
        QCOMPARE(ledgerColumn(m_account, QStringLiteral("KOPLATE_SUBSID_NACH")), counted);
    }
};

// A child of the kill test: one update (or delete) of the parent's subsidy
// charge header, dying at the named step.
static int childMain()
{
    QString step = qEnvironmentVariable(kChildStep);
    const bool deleting = step.startsWith(QLatin1String("delete:"));
    if (deleting)
        step = step.mid(7);
    AppContext &a = app();
    a.IBDatabase1.setDatabaseName(qEnvironmentVariable("SUBSIDY_CHILD_MAIN"));
    a.IBDatabaseNach.setDatabaseName(qEnvironmentVariable("SUBSIDY_CHILD_CHARGES"));
    a.IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
    a.IBDatabaseNach.setParams({QStringLiteral("lc_ctype=UTF8")});
    a.IBDatabase1.open();
    a.IBDatabaseNach.open();
    a.CurrentPeriodYear = 2010;
    a.CurrentPeriodMonth = 2;
    a.CurrentPeriodName = QStringLiteral("Март 2010");
    const int npp = qEnvironmentVariableIntValue("SUBSIDY_CHILD_HEADER");
    AccountEntryWriter writer(subsidyChargeEntry());
    writer.midway = [step](const QString &s, int index) {
        // The last line of the two.
        if (s == step && (s != QLatin1String("row") || index == 1))
            std::_Exit(3);
    };
    if (deleting) {
        writer.deleteEntry(npp);
    } else {
        AccountEntry e = loadAccountEntry(a.IBDatabase1, subsidyChargeEntry(), npp)->entry;
        e.amount = dec("200.00");
        writer.save(e, {}, {});
    }
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    if (qEnvironmentVariableIsSet(kChildStep))
        return childMain();
    TestAccountEntries t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_accountentries.moc"
