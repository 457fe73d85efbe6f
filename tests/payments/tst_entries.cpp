// Opening-balance and recalculation entries on real databases with the
// server's own ledger: one header and one part per service whatever the
// saves, parts summing exactly to the sum (the kopeck service, else the
// user's pick; a cancelled pick writes nothing), negative sums rounded on
// their magnitude, manual sums keeping their sign, the services each kind
// spreads over, the recalculation's re-save over the amounts due without its
// own parts, the refusals, the delete with its rebuild, a failure among the
// parts leaving nothing, an entry saved at its commit whatever its rebuild
// meets after it, processes killed before and after the commit, and an
// entry and its delete beside another user's full recalculation.
#include "paymentsfixture.h"

#include "billing/rebuildamountsdue.h"
#include "billing/recalclock.h"
#include "billing/waitingrebuilds.h"
#include "payments/committedsave.h"
#include "payments/entrystore.h"
#include "waitguard.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>
#include <cstdlib>
#include <stdexcept>

using namespace payments;
using namespace paytest;
using testsupport::scalar;

namespace {

// Plays the user for the entry writer: refusals are collected, and a request to pick a line is
// answered from choice. The callbacks made by make() hold a pointer to this object, so it must
// outlive the EntryDialogue and stay where it is.
struct Dialogue {
    QStringList refusals;
    QStringList choiceTexts;
    // Empty stands for a cancelled pick, otherwise a line index from 0. It is read when the writer
    // asks, not when make() runs, so a test may change it between saves.
    std::optional<int> choice;
    EntryDialogue make()
    {
        EntryDialogue d;
        d.refuse = [this](const QString &t) { refusals << t; };
        // choiceTexts is overwritten on a call and cleared nowhere, so an empty list means that
        // the user has not been asked at all.
        d.chooseLine = [this](const QStringList &texts) {
            choiceTexts = texts;
            return choice;
        };
        return d;
    }
};

// A type of its own lets the tests tell the failure they planted from a real database error.
struct Injected : std::runtime_error {
    Injected() : std::runtime_error("injected") {}
};

// This variable is both the switch and the argument: when it is set, main() runs childMain()
// instead of the tests, and its value names the step at which the child dies.
const char *const kChildStep = "ENTRIES_CHILD_STEP";

// The parts of an entry: service and sum, by service.
QStringList partsOf(EntryKind kind, int entry)
{
    // The two part tables name their link to the header differently, hence two queries. The rows
    // come ordered by service number, while the expectations list heat, water, repair; init() must
    // go on creating the services in that order.
    if (kind == EntryKind::OpeningBalance)
        return rows(QStringLiteral("select SALDO_IN_USLUG_ID, SALDO_IN_SUMMA from T_SALDO_IN "
                                   "where SALDO_IN_SALDO_IN_LS_ID = ? order by SALDO_IN_USLUG_ID"),
                    {entry});
    return rows(QStringLiteral("select NACHFULLPER_USLUG_ID, NACHFULLPER_SUMMA from T_NACHFULLPER "
                               "where NACHFULLPER_RASPRED_ID = ? order by NACHFULLPER_USLUG_ID"),
                {entry});
}

// What the ledger counts on the account's whole-account rows: the opening
// balances, or the recalculations.
QString ledgerSum(EntryKind kind, int account)
{
    fb::Query q(&app().IBDatabaseNach);
    // An account with no matching ledger row gives 0 through coalesce, not null, so a test can
    // compare with "0.00" whether the rows are absent or hold nothing.
    q.setSql(QStringLiteral("select coalesce(sum(%1), 0) from T_KOPLATE where KOPLATE_NOMLS_ID = ? "
                            "and KOPLATE_DOLI_ID = 0 and KOPLATE_SPRAVKI_ID < 1 and KOPLATE_STAVKIPER_ID < 1")
                 .arg(kind == EntryKind::OpeningBalance ? QStringLiteral("KOPLATE_SALDO_IN")
                                                        : QStringLiteral("KOPLATE_NACHFULLPER")));
    q.setParam(0, account);
    q.open();
    // The value is taken out of the query before the commit ends its transaction, so the helper
    // leaves no read open behind it while the writers and rebuilds work.
    const QString v = q.field(0).toDecimal(2).toString(2);
    q.transaction()->commit();
    return v;
}

// A new entry for the whole account. Its npp is left at the default; save() fills it in through
// the reference, and the same object passed again then updates that header.
SpreadEntry entryOf(int account, const char *amount)
{
    SpreadEntry e;
    e.account = account;
    e.amount = dec(amount);
    // Months are counted from 0 here: 2 goes with "Март". The same pair, 2 and 2010, is the period
    // childMain() sets as current.
    e.month = 2;
    e.year = 2010;
    e.periodName = QStringLiteral("Март 2010");
    return e;
}

// The two entry kinds, a row each.
void entryKindRows()
{
    // The kind travels as an int, which Qt Test can store in a data column without registering the
    // enum; the tests cast it back after QFETCH.
    QTest::addColumn<int>("kindNumber");
    QTest::newRow("opening balance") << int(EntryKind::OpeningBalance);
    QTest::newRow("recalculation") << int(EntryKind::Recalculation);
}

} // namespace

class TestEntries : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    // Numbers of the rows init() creates, set anew for each test because the databases are new
    // too.
    int m_heat = 0, m_water = 0, m_repair = 0, m_account = 0;

    // Brings one account's ledger up to date with what the test wrote by plain SQL or through
    // charge(), neither of which goes through an entry writer.
    void rebuild(int account) { billing::RebuildAmountsDue().run(account, false); }

private slots:
    void init()
    {
        // Qt Test calls init() before each test row, so no row sees what another one wrote.
        m_db = std::make_unique<Databases>();
        m_heat = service(QStringLiteral("Отопление"));
        m_water = service(QStringLiteral("Вода"));
        m_repair = service(QStringLiteral("Ремонт"));
        m_account = account(QStringLiteral("1001"));
        // The base is 50 : 30 : 20, which makes 100 in all. A sum such as 200.00 splits into 100,
        // 60 and 40 with no kopeck left over, so tests on this base need no pick from the user.
        charge(m_account, m_heat, "50.00");
        charge(m_account, m_water, "30.00");
        charge(m_account, m_repair, "20.00");
        rebuild(m_account);
    }
    // Runs after a failed test as well, so the old databases are gone before init() creates the
    // next ones.
    void cleanup() { m_db.reset(); }

    void savedTwiceKeepsOneHeaderAndItsParts_data()
    {
        entryKindRows();
    }
    void savedTwiceKeepsOneHeaderAndItsParts()
    {
        QFETCH(int, kindNumber);
        const EntryKind kind = EntryKind(kindNumber);
        Dialogue dlg;
        EntryWriter writer(kind);
        SpreadEntry e = entryOf(m_account, "200.00");
        QCOMPARE(writer.save(e, {}, dlg.make()), EntrySaveResult::Saved);
        // The number given to the new header. The saves below pass the same e, and this number is
        // what makes them updates rather than second entries.
        QVERIFY(e.npp > 0);
        const QStringList first{QStringLiteral("%1|100.00").arg(m_heat), QStringLiteral("%1|60.00").arg(m_water),
                                QStringLiteral("%1|40.00").arg(m_repair)};
        QCOMPARE(partsOf(kind, e.npp), first);
        QCOMPARE(ledgerSum(kind, m_account), QStringLiteral("200.00"));
        // Saved again, the same header, its parts made anew over the same base
        // (the recalculation's own parts do not count in it).
        QCOMPARE(writer.save(e, {}, dlg.make()), EntrySaveResult::Saved);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ") + entryTable(kind)), qint64(1));
        QCOMPARE(partsOf(kind, e.npp), first);
        // A changed sum with the other sign replaces the old parts: -100 over 50 : 30 : 20 gives
        // -50, -30 and -20, and the ledger below must show -100.00, not 200 - 100.
        e.amount = dec("-100.00");
        QCOMPARE(writer.save(e, {}, dlg.make()), EntrySaveResult::Saved);
        QCOMPARE(partsOf(kind, e.npp), (QStringList{QStringLiteral("%1|-50.00").arg(m_heat),
                                                    QStringLiteral("%1|-30.00").arg(m_water),
                                                    QStringLiteral("%1|-20.00").arg(m_repair)}));
        QCOMPARE(ledgerSum(kind, m_account), QStringLiteral("-100.00"));
        QVERIFY(dlg.refusals.isEmpty());
        // An account waits in T_REBUILD_WAIT until its ledger has been rebuilt, so an empty table
        // shows that the rebuilds of all three saves went through.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));

        // The header keeps the account, sum, slice and period.
        const QString stem = entryTable(kind).mid(2);
        QCOMPARE(rows(QStringLiteral("select %1_NOMLS_ID, %1_SUMM, %1_DOLA_ID, %1_SPRAVKI_ID, %1_STAVKIPER_ID, "
                                     "%1_MONTH, %1_YEAR from %2")
                          .arg(stem, entryTable(kind))),
                 QStringList{QStringLiteral("%1|-100.00|-1|-1|-1|2|2010").arg(m_account)});
        if (kind == EntryKind::Recalculation) {
            // With distinct, a single row comes back only if all three parts agree in these
            // columns, so one expected line checks each part.
            QCOMPARE(rows(QStringLiteral("select distinct NACHFULLPER_NOMLS_ID, NACHFULLPER_ZACHTONACH_ID, "
                                         "NACHFULLPER_DOLI_ID, NACHFULLPER_YEAR_A, NACHFULLPER_MONTH_A, "
                                         "NACHFULLPER_NAMEPERIOD_A, NACHFULLPER_NACHPERRUK_ID, NACHFULLPER_SHET "
                                         "from T_NACHFULLPER")),
                     QStringList{QStringLiteral("%1|-1|-1|2010|2|Март 2010|0|0").arg(m_account)});
            // Parts carry a second service number, expected to be 100 above the first. It differs
            // from part to part, so it is counted here instead of being listed in the distinct
            // query.
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_NACHFULLPER where NACHFULLPER_USLUGS_ID = "
                                           "100 + NACHFULLPER_USLUG_ID")),
                     qint64(3));
        } else {
            // The difference of the two service numbers is 100 for each part, which lets it stand
            // in the distinct query where the numbers themselves would give three rows.
            QCOMPARE(rows(QStringLiteral("select distinct SALDO_IN_NOMLS_ID, SALDO_IN_DOLI_ID, "
                                         "SALDO_IN_SALDOPERRUK_ID, SALDO_IN_USLUGS_ID - SALDO_IN_USLUG_ID "
                                         "from T_SALDO_IN")),
                     QStringList{QStringLiteral("%1|-1|-1|100").arg(m_account)});
        }

        // Deleted: the parts go, and the ledger no longer counts them.
        writer.deleteEntry(e.npp);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ") + entryTable(kind)), qint64(0));
        QVERIFY(partsOf(kind, e.npp).isEmpty());
        // The delete has to rebuild the ledger itself: the test calls no rebuild between it and
        // this check.
        QCOMPARE(ledgerSum(kind, m_account), QStringLiteral("0.00"));
    }

    void theRemainderGoesToTheKopeckServiceOrTheUsersPick_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("kopeckService");
        QTest::addColumn<QStringList>("parts"); // heat, water, repair
        // Three equal shares of 100.00 round to 33.33 and make 99.99; the missing 0.01 goes to
        // water, the service marked below.
        QTest::newRow("kopeck service takes it") << "100.00" << true
                                                 << QStringList{"33.33", "33.34", "33.33"};
        QTest::newRow("negative, on its magnitude") << "-100.00" << true
                                                    << QStringList{"-33.33", "-33.34", "-33.33"};
        // A third of 0.05 rounds up to 0.02, and three of them make 0.06, a kopeck too many. Water
        // gives it back, 0.02 - 0.01 = 0.01, and the minus sign is then put on all three.
        QTest::newRow("a part of nothing stays") << "-0.05" << true
                                                 << QStringList{"-0.02", "-0.01", "-0.02"};
        QTest::newRow("picked by the user") << "100.00" << false << QStringList{"33.33", "33.33", "33.34"};
    }
    void theRemainderGoesToTheKopeckServiceOrTheUsersPick()
    {
        QFETCH(QString, amount);
        QFETCH(bool, kopeckService);
        QFETCH(QStringList, parts);
        // The 50 : 30 : 20 charges would divide evenly, so equal ones replace them to force a
        // remainder.
        testsupport::run(QStringLiteral("delete from T_NACHFULL"));
        for (int s : {m_heat, m_water, m_repair})
            charge(m_account, s, "1.00");
        // USLUG_KOP marks the service that takes the remainder. Without such a service the writer
        // has to ask the user.
        if (kopeckService)
            testsupport::run(QStringLiteral("update S_USLUG set USLUG_KOP = 1 where USLUG_NPP = ?"), {m_water});
        Dialogue dlg;
        // Set in all rows, though only the one without a kopeck service uses it. Lines count from
        // 0, so 2 is repair, which gets 33.34 in that row.
        dlg.choice = 2; // the third line
        EntryWriter writer(EntryKind::OpeningBalance);
        // The temporary byte array lives to the end of this statement, and entryOf() parses the
        // text within it, so the pointer is not kept.
        SpreadEntry e = entryOf(m_account, amount.toLatin1().constData());
        QCOMPARE(writer.save(e, {}, dlg.make()), EntrySaveResult::Saved);
        QCOMPARE(partsOf(EntryKind::OpeningBalance, e.npp),
                 (QStringList{QStringLiteral("%1|%2").arg(m_heat).arg(parts[0]),
                              QStringLiteral("%1|%2").arg(m_water).arg(parts[1]),
                              QStringLiteral("%1|%2").arg(m_repair).arg(parts[2])}));
        // A pick must be asked for exactly when no kopeck service exists; asking in the other case
        // would fail here even if the parts were right.
        QCOMPARE(dlg.choiceTexts.isEmpty(), kopeckService);
        // The texts show what each service has before the remainder is placed, 33,33 for all
        // three, with a decimal comma as the user reads it.
        if (!kopeckService)
            QCOMPARE(dlg.choiceTexts, (QStringList{QStringLiteral("Отопление ,уже распределено:33,33"),
                                                   QStringLiteral("Вода ,уже распределено:33,33"),
                                                   QStringLiteral("Ремонт ,уже распределено:33,33")}));
    }

    void aCancelledPickWritesNothing()
    {
        // Equal charges again, so that 100.00 leaves a kopeck and the writer has to ask; with no
        // remainder there would be nothing to cancel.
        testsupport::run(QStringLiteral("delete from T_NACHFULL"));
        for (int s : {m_heat, m_water, m_repair})
            charge(m_account, s, "1.00");
        Dialogue dlg; // no choice: "Отмена"
        EntryWriter writer(EntryKind::Recalculation);
        SpreadEntry e = entryOf(m_account, "100.00");
        QCOMPARE(writer.save(e, {}, dlg.make()), EntrySaveResult::Cancelled);
        QCOMPARE(dlg.choiceTexts.size(), 3);
        // A cancelled save must not leave a number in the entry, or the next save would take it
        // for a stored one.
        QCOMPARE(e.npp, 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_PER_LS")), qint64(0));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_NACHFULLPER")), qint64(0));

        // A stored entry keeps its parts as they were.
        dlg.choice = 0;
        QCOMPARE(writer.save(e, {}, dlg.make()), EntrySaveResult::Saved);
        const QStringList saved = partsOf(EntryKind::Recalculation, e.npp);
        // The callback reads choice at the time of the call, so this turns the next pick into a
        // cancel. The pick does come: 200.00 over three equal services gives 66.67 each, 200.01 in
        // all, a kopeck too many.
        dlg.choice.reset();
        e.amount = dec("200.00");
        QCOMPARE(writer.save(e, {}, dlg.make()), EntrySaveResult::Cancelled);
        QCOMPARE(partsOf(EntryKind::Recalculation, e.npp), saved);
        // The header must keep its old sum along with its parts; a header of 200.00 over parts of
        // 100.00 would break the rule that the parts add up to the sum.
        QCOMPARE(rows(QStringLiteral("select PER_LS_SUMM from T_PER_LS")), QStringList{QStringLiteral("100.00")});
    }

    void manualSumsKeepTheirSign()
    {
        // The manual sum is that row's; the rest goes over the others.
        Dialogue dlg;
        EntryWriter writer(EntryKind::Recalculation);
        // Marks are set against loaded rows, so the account's rows are read first, for the same
        // period and the whole-account slice that the entry uses.
        const QList<DueRow> due =
            loadDueRows(app().IBDatabaseNach, m_account, 2, 2010, accounts::DueSlice{QString(), -1, -1, -1}, false, false);
        MarkBook marks;
        for (const DueRow &r : due)
            if (r.service == m_heat)
                marks.set(r, Mark{false, dec("-40.00")});
        // The manual -40 is taken off the sum first: 100 - (-40) = 140 is left for the other two.
        // Water gets 140 * 30 / 50 = 84, repair 140 * 20 / 50 = 56, and -40 + 84 + 56 is 100
        // again.
        SpreadEntry e = entryOf(m_account, "100.00");
        QCOMPARE(writer.save(e, marks, dlg.make()), EntrySaveResult::Saved);
        // 140 over water 30 and repair 20.
        QCOMPARE(partsOf(EntryKind::Recalculation, e.npp),
                 (QStringList{QStringLiteral("%1|-40.00").arg(m_heat), QStringLiteral("%1|84.00").arg(m_water),
                              QStringLiteral("%1|56.00").arg(m_repair)}));
        // A row taken out of the spread gets nothing.
        MarkBook out;
        for (const DueRow &r : due)
            if (r.service == m_repair)
                out.set(r, Mark{false, Decimal()});
        // 100 over 50 : 30 gives 62.50 and 37.50. The entry is a stored one, so repair's earlier
        // part of 56.00 has to go; a part left at zero would show up as a third row.
        QCOMPARE(writer.save(e, out, dlg.make()), EntrySaveResult::Saved);
        QCOMPARE(partsOf(EntryKind::Recalculation, e.npp),
                 (QStringList{QStringLiteral("%1|62.50").arg(m_heat), QStringLiteral("%1|37.50").arg(m_water)}));
    }

    void eachKindSpreadsOverItsServices()
    {
        // A service kept out of the balances takes part in recalculations only.
        testsupport::run(QStringLiteral("update S_USLUG set USLUG_SALDO = 0 where USLUG_NPP = ?"), {m_repair});
        // The ledger was built in init() while repair still counted in the balances, so it is
        // rebuilt after the change to the service.
        rebuild(m_account);
        Dialogue dlg;
        EntryWriter balances(EntryKind::OpeningBalance);
        SpreadEntry b = entryOf(m_account, "80.00");
        QCOMPARE(balances.save(b, {}, dlg.make()), EntrySaveResult::Saved);
        QCOMPARE(partsOf(EntryKind::OpeningBalance, b.npp),
                 (QStringList{QStringLiteral("%1|50.00").arg(m_heat), QStringLiteral("%1|30.00").arg(m_water)}));
        EntryWriter recalcs(EntryKind::Recalculation);
        SpreadEntry r = entryOf(m_account, "100.00");
        QCOMPARE(recalcs.save(r, {}, dlg.make()), EntrySaveResult::Saved);
        // Three parts mean that repair is back in the spread; their sums are not checked here.
        QCOMPARE(partsOf(EntryKind::Recalculation, r.npp).size(), 3);
    }

    void refusalsWriteNothing()
    {
        Dialogue dlg;
        EntryWriter writer(EntryKind::OpeningBalance);
        // No account chosen: this is refused for its missing field, the first text in the list
        // checked below.
        SpreadEntry none = entryOf(0, "10.00");
        QCOMPARE(writer.save(none, {}, dlg.make()), EntrySaveResult::Refused);
        // Amounts due of nothing.
        const int empty = account(QStringLiteral("1002"));
        // The account has a service but nothing due on it, so there are no proportions by which to
        // divide 10.00.
        charge(empty, m_heat, "0.00");
        rebuild(empty);
        SpreadEntry zero = entryOf(empty, "10.00");
        QCOMPARE(writer.save(zero, {}, dlg.make()), EntrySaveResult::Refused);
        // Every row out of the spread: nothing to spread over.
        MarkBook marks;
        for (const DueRow &r : loadDueRows(app().IBDatabaseNach, m_account, 2, 2010,
                                           accounts::DueSlice{QString(), -1, -1, -1}, false, true))
            marks.set(r, Mark{false, Decimal()});
        SpreadEntry out = entryOf(m_account, "10.00");
        QCOMPARE(writer.save(out, marks, dlg.make()), EntrySaveResult::Refused);
        // The texts come in the order of the three saves. A base of zero and a base with all its
        // rows marked out are told to the user in the same words.
        QCOMPARE(dlg.refusals, (QStringList{kRequiredFieldsRefusal, kZeroBaseRefusal, kZeroBaseRefusal}));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_IN_LS")), qint64(0));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_SALDO_IN")), qint64(0));
    }

    void theHeadlessSaveTakesTheLatestPeriodAndTheWholeAccount()
    {
        Dialogue dlg;
        EntryWriter writer(EntryKind::OpeningBalance);
        int npp = 0;
        // No period or slice is passed, yet the header must carry month 2 of 2010 and -1 for the
        // slice. The new number comes back through the last argument, which may be left out, as
        // the refused call below does.
        QCOMPARE(writer.saveHeadless(m_account, dec("10.00"), dlg.make(), &npp), EntrySaveResult::Saved);
        QCOMPARE(rows(QStringLiteral("select SALDO_IN_LS_NOMLS_ID, SALDO_IN_LS_SUMM, SALDO_IN_LS_DOLA_ID, "
                                     "SALDO_IN_LS_MONTH, SALDO_IN_LS_YEAR from T_SALDO_IN_LS where SALDO_IN_LS_NPP = ?"),
                      {npp}),
                 QStringList{QStringLiteral("%1|10.00|-1|2|2010").arg(m_account)});
        QCOMPARE(writer.saveHeadless(0, dec("10.00"), dlg.make()), EntrySaveResult::Refused);
        QCOMPARE(dlg.refusals, QStringList{kRequiredFieldsRefusal});
    }

    void aFailureAmongThePartsLeavesNothing()
    {
        Dialogue dlg;
        EntryWriter writer(EntryKind::Recalculation);
        SpreadEntry e = entryOf(m_account, "100.00");
        // The writer calls midway from inside save() with the name of the step and an index. Index
        // 0 is let through, so the failure falls among the three parts and not before them.
        writer.midway = [](const QString &step, int index) {
            if (step == QLatin1String("row") && index == 1)
                throw Injected();
        };
        QVERIFY_THROWS_EXCEPTION(Injected, writer.save(e, {}, dlg.make()));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_PER_LS")), qint64(0));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_NACHFULLPER")), qint64(0));
        // The account's waiting mark must vanish with the entry; a mark left alone would call for
        // a rebuild on account of something never saved.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));

        // A stored entry's update fails: its header and parts stay as they were.
        writer.midway = {};
        QCOMPARE(writer.save(e, {}, dlg.make()), EntrySaveResult::Saved);
        const QStringList saved = partsOf(EntryKind::Recalculation, e.npp);
        // This time an update fails, at its last part. What the update had already done to the
        // stored header and parts has to be undone too, so the old 100.00 must come back whole.
        writer.midway = [](const QString &step, int index) {
            if (step == QLatin1String("row") && index == 2)
                throw Injected();
        };
        e.amount = dec("300.00");
        QVERIFY_THROWS_EXCEPTION(Injected, writer.save(e, {}, dlg.make()));
        QCOMPARE(partsOf(EntryKind::Recalculation, e.npp), saved);
        QCOMPARE(rows(QStringLiteral("select PER_LS_SUMM from T_PER_LS")), QStringList{QStringLiteral("100.00")});
    }

    void anEntryIsSavedAtItsCommitWhateverItsRebuildMeets_data()
    {
        entryKindRows();
    }
    void anEntryIsSavedAtItsCommitWhateverItsRebuildMeets()
    {
        QFETCH(int, kindNumber);
        const EntryKind kind = EntryKind(kindNumber);
        Dialogue dlg;
        // A copy of the callbacks with a notice added. Refusals and notices are gathered apart
        // because an entry that is saved but not yet rebuilt must be told as a notice and never as
        // a refusal.
        EntryDialogue ed = dlg.make();
        QStringList notices;
        ed.notice = [&](const QString &t) { notices << t; };
        EntryWriter writer(kind);
        std::unique_ptr<HeldRows> held;
        // The account's ledger rows are taken from the "committed" step on: the entry is already
        // stored, and the rebuild that follows finds them held. Held any earlier, they could get
        // in the way of the save itself.
        writer.midway = [&](const QString &step, int) {
            if (step == QLatin1String("committed"))
                held = std::make_unique<HeldRows>(m_db->set.chargesPath(), m_account);
        };
        SpreadEntry e = entryOf(m_account, "100.00");
        QCOMPARE(writer.save(e, {}, ed), EntrySaveResult::Saved);
        QVERIFY(e.npp > 0);
        QCOMPARE(dlg.refusals, QStringList{});
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].startsWith(QStringLiteral("Запись сохранена.")), qPrintable(notices[0]));
        // The entry is stored but not yet counted: the ledger still shows nothing, and the one
        // waiting row is what lets a later rebuild find the account.
        QCOMPARE(ledgerSum(kind, m_account), QStringLiteral("0.00"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(1));
        // Both lines are needed before the next save: the rows are let go, and the hook is
        // removed, or it would take them again at the next commit.
        held->release();
        writer.midway = {};
        // Saved again, it is the same entry; the waiting rebuild catches up.
        QCOMPARE(writer.save(e, {}, ed), EntrySaveResult::Saved);
        QCOMPARE(scalar(QStringLiteral("select count(*) from %1").arg(entryTable(kind))), qint64(1));
        PaymentWriter().finishWaitingRebuilds();
        QCOMPARE(ledgerSum(kind, m_account), QStringLiteral("100.00"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
    }

    // Beside another user's full recalculation (his attachment holds the
    // recalculation lock) an entry of each kind, and its delete, are booked
    // with the account marked and no ledger written; the user is told that
    // the amounts due follow the run. A second entry to the account is
    // refused in the run's words. The first reader after the run counts
    // what was booked.
    void anEntryBesideAnotherUsersRunLeavesTheLedgerToTheRun_data()
    {
        entryKindRows();
    }
    void anEntryBesideAnotherUsersRunLeavesTheLedgerToTheRun()
    {
        QFETCH(int, kindNumber);
        const EntryKind kind = EntryKind(kindNumber);
        Dialogue dlg;
        EntryDialogue ed = dlg.make();
        QStringList notices;
        ed.notice = [&](const QString &t) { notices << t; };
        EntryWriter writer(kind);
        const billing::LedgerPeriod period{2, 2010, QStringLiteral("Март 2010")};
        // Opens a second attachment under another program's parameters and takes the recalculation
        // lock through it. A QVERIFY in a lambda leaves the lambda only, not the test, so the
        // check for State::Held after each call is what stops a test whose lock was not taken.
        const auto otherUsersRun = [&](fb::Database &other) {
            other.setDatabaseName(m_db->set.mainPath());
            other.setParams(testsupport::anotherProgram());
            other.open();
            QVERIFY(scalar(QStringLiteral("select TOKEN from RECALC_LOCK_TAKE('RECALC', 7, 'Петрова А.А.', 0, "
                                          "'Пересчитать начисления всех л.с', 180)"),
                           {}, &other)
                    > 0);
        };
        // Filled by RecalcLock::state(), so that call must come before the notice and refusal
        // texts are built from it.
        billing::RecalcLockHolder run;
        SpreadEntry e = entryOf(m_account, "100.00");
        {
            // The lock lasts as long as this attachment. The inner block ends the other user's run
            // by destroying it, and the rebuild after the block depends on that.
            fb::Database other;
            otherUsersRun(other);
            QCOMPARE(billing::RecalcLock::state(app().IBDatabase1, &run), billing::RecalcLock::State::Held);
            QCOMPARE(writer.save(e, {}, ed), EntrySaveResult::Saved);
            QVERIFY(e.npp > 0);
            QCOMPARE(notices, QStringList{rebuildAfterRunNotice(run)});
            QCOMPARE(ledgerSum(kind, m_account), QStringLiteral("0.00"));
            SpreadEntry second = entryOf(m_account, "30.00");
            // The first entry has left the account waiting, and that is why this one is refused;
            // the count below shows that it wrote no header.
            QCOMPARE(writer.save(second, {}, ed), EntrySaveResult::Refused);
            QCOMPARE(dlg.refusals, QStringList{waitingBesideRunRefusal(run)});
            QCOMPARE(scalar(QStringLiteral("select count(*) from %1").arg(entryTable(kind))), qint64(1));
        }
        // With the run over, the waiting account is rebuilt; whole() must be true, and the ledger
        // goes from 0.00 to 100.00 with no further save.
        QVERIFY(billing::rebuildWaitingAccounts(app().IBDatabase1, app().IBDatabaseNach, period).whole());
        QCOMPARE(ledgerSum(kind, m_account), QStringLiteral("100.00"));

        // Emptied so that the delete's notice can be compared alone, without the one from the
        // save.
        notices.clear();
        {
            fb::Database other;
            otherUsersRun(other);
            QCOMPARE(billing::RecalcLock::state(app().IBDatabase1, &run), billing::RecalcLock::State::Held);
            writer.deleteEntry(e.npp, ed.notice);
            QCOMPARE(scalar(QStringLiteral("select count(*) from %1").arg(entryTable(kind))), qint64(0));
            QCOMPARE(notices, QStringList{rebuildAfterRunNotice(run, EntryWrite::Deleted)});
            // The header is gone, but the ledger still counts its 100.00 until the waiting account
            // is rebuilt after the run.
            QCOMPARE(ledgerSum(kind, m_account), QStringLiteral("100.00"));
        }
        QVERIFY(billing::rebuildWaitingAccounts(app().IBDatabase1, app().IBDatabaseNach, period).whole());
        QCOMPARE(ledgerSum(kind, m_account), QStringLiteral("0.00"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
    }

    void killedSavesAreFinishedByTheNextRun_data()
    {
        // The step is where the child dies; written tells whether its work had been committed by
        // then. The prefix "delete:" is for this test and the child, which strips it before
        // comparing with the writer's step names.
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("written");
        QTest::newRow("before the commit") << "marked" << false;
        QTest::newRow("after the commit") << "committed" << true;
        QTest::newRow("delete, after the commit") << "delete:committed" << true;
    }
    void killedSavesAreFinishedByTheNextRun()
    {
        QFETCH(QString, step);
        QFETCH(bool, written);
        const bool deleting = step.startsWith(QLatin1String("delete:"));
        if (deleting) {
            Dialogue dlg;
            EntryWriter writer(EntryKind::OpeningBalance);
            SpreadEntry e = entryOf(m_account, "100.00");
            QCOMPARE(writer.save(e, {}, dlg.make()), EntrySaveResult::Saved);
        }
        // The parent gives up its connections while the child works on the same files, and
        // m_db->open() below takes them up again.
        app().closeConnections();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChildStep), step);
        env.insert(QStringLiteral("ENTRIES_CHILD_MAIN"), m_db->set.mainPath());
        env.insert(QStringLiteral("ENTRIES_CHILD_CHARGES"), m_db->set.chargesPath());
        env.insert(QStringLiteral("ENTRIES_CHILD_ACCOUNT"), QString::number(m_account));
        child.setProcessEnvironment(env);
        // The child is this same program started without arguments; the variable set above sends
        // it to childMain().
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(testsupport::waitGuardMs));
        // 3 is the code the child leaves with at the named step. A 0 would mean that it ran to its
        // end without meeting that step, and the checks below would prove nothing.
        QCOMPARE(child.exitCode(), 3);
        m_db->open();
        const qint64 headers = scalar(QStringLiteral("select count(*) from T_SALDO_IN_LS"));
        // A save killed before its commit leaves 0 headers and after it 1; a delete killed after
        // its commit leaves 0 of the 1 saved above.
        QCOMPARE(headers, qint64(deleting ? (written ? 0 : 1) : (written ? 1 : 0)));
        // The waiting mark is committed together with the entry or the delete, so it is there
        // exactly when the work is. For the delete it cannot come from the earlier save, whose
        // rebuild had cleared its own.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(written ? 1 : 0));
        PaymentWriter next;
        next.finishWaitingRebuilds();
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
        const QString parts =
            rows(QStringLiteral("select coalesce(sum(SALDO_IN_SUMMA), 0) from T_SALDO_IN where SALDO_IN_NOMLS_ID = ?"),
                 {m_account})
                .value(0);
        // Comparing with the stored parts lets one check serve all rows: 100.00 for the committed
        // save, 0.00 for the other two. The sum is parsed and written again so that a bare 0 also
        // reads as 0.00.
        QCOMPARE(ledgerSum(EntryKind::OpeningBalance, m_account), Decimal::parse(parts)->toString(2));
    }
};

// A child of the kill test: one save (or delete) of an opening balance on the
// parent's files, dying at the named step.
static int childMain()
{
    // The child has no fixture: it opens the parent's files and sets the current period by hand,
    // to the same month and year that entryOf() gives.
    QString step = qEnvironmentVariable(kChildStep);
    const bool deleting = step.startsWith(QLatin1String("delete:"));
    if (deleting)
        step = step.mid(7);
    AppContext &a = app();
    a.IBDatabase1.setDatabaseName(qEnvironmentVariable("ENTRIES_CHILD_MAIN"));
    a.IBDatabaseNach.setDatabaseName(qEnvironmentVariable("ENTRIES_CHILD_CHARGES"));
    a.IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
    a.IBDatabaseNach.setParams({QStringLiteral("lc_ctype=UTF8")});
    a.IBDatabase1.open();
    a.IBDatabaseNach.open();
    a.CurrentPeriodYear = 2010;
    a.CurrentPeriodMonth = 2;
    a.CurrentPeriodName = QStringLiteral("Март 2010");
    EntryWriter writer(EntryKind::OpeningBalance);
    writer.midway = [step](const QString &s, int) {
        // _Exit runs no destructors and no exit handlers, so nothing is rolled back or closed in
        // an orderly way, much as if the process had been killed.
        if (s == step)
            std::_Exit(3);
    };
    if (deleting) {
        fb::Query q(&a.IBDatabase1);
        // The parent does not pass the entry's number. It has saved exactly one, so the first
        // header found is the one to delete.
        q.setSql(QStringLiteral("select first 1 SALDO_IN_LS_NPP from T_SALDO_IN_LS"));
        q.open();
        const int npp = int(q.field(0).toInt());
        q.transaction()->commit();
        writer.deleteEntry(npp);
    } else {
        SpreadEntry e = entryOf(qEnvironmentVariableIntValue("ENTRIES_CHILD_ACCOUNT"), "100.00");
        // The dialogue has no callbacks at all. That is enough here because 100.00 over 50 : 30 :
        // 20 divides evenly and no pick is asked for.
        writer.save(e, {}, {});
    }
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    // Checked before the test object exists, so a child never starts the tests and cannot start
    // children of its own.
    if (qEnvironmentVariableIsSet(kChildStep))
        return childMain();
    TestEntries t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_entries.moc"
