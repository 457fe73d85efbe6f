// The spread of an account's charges and benefit losses to its shares: the
// rounding of a moved part, rules from the account and from a share, the
// account whose calculation already split it, the group totals that never
// change, one transaction per account, the server's port of the same spread,
// and the refusals of a rule's save.
#include "dbtest.h"
#include "billing/accountcalculation.h"
#include "billing/sharedistribution.h"
#include "platform/fbdb.h"
#include "testsupport.h"

#include <QtTest>
#include <memory>

using namespace billing;

namespace {

// Takes the number as text so that values such as 0.05 stay exact decimals and never pass through
// a binary double. The text must be a valid number, since the result of the parse is dereferenced
// at once.
Decimal dec(const char *t) { return *Decimal::parse(QString::fromLatin1(t)); }

// One database set with helpers that put rows in directly.
struct Office {
    // Declared before the connection on purpose: members are destroyed in reverse order, so the
    // connection goes before the set it is connected to.
    std::unique_ptr<testsupport::TempDatabaseSet> set;
    std::unique_ptr<fb::Database> db;

    // Gives the office a new set and a connection to its main database, or returns false with no
    // connection made when the set could not be created. The row helpers below need a successful
    // call first.
    bool open()
    {
        set = std::make_unique<testsupport::TempDatabaseSet>();
        if (!set->isValid())
            return false;
        db = std::make_unique<fb::Database>(set->mainPath());
        db->setParams({QStringLiteral("lc_ctype=UTF8")});
        db->open();
        return true;
    }
    // Runs one statement and returns the first field of its first row, or a default Value when
    // there is no row. It commits each time, so the rows that the helpers insert with "returning"
    // are there for the spread that runs afterwards.
    fb::Value scalar(const QString &sql, const QList<fb::Value> &params = {})
    {
        fb::Query q(db.get());
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        // The value is taken out before the commit ends the transaction the query reads in.
        const fb::Value v = q.isEmpty() ? fb::Value() : q.field(0);
        q.transaction()->commit();
        return v;
    }
    void exec(const QString &sql, const QList<fb::Value> &params = {}) { fb::execute(*db, sql, params); }
    QStringList dump(const QString &sql, const QList<fb::Value> &params = {})
    {
        return testsupport::dump(sql, params, db.get());
    }
    // The key comes from the server, so in a new set it depends on nothing but the order of the
    // calls.
    int account() { return int(scalar(QStringLiteral("insert into T_LS (LS_OP) values (0) returning LS_NPP")).toInt()); }
    int share(int account)
    {
        return int(scalar(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID) values (?) returning DOLI_NPP"), {account})
                       .toInt());
    }
    // Share 0 makes a row of the account itself, the kind a rule with source 0 takes from. Group
    // goes to NACHFULL_USLUGS_ID, which rules are matched by, and service to NACHFULL_USLUG_ID,
    // which they do not name. The rate is a constant 1.5 and has no tie to quantity and amount, so
    // tests may choose the two freely.
    int charge(int account, int group, const char *quantity, const char *amount, int share = 0, int service = 7)
    {
        return int(scalar(QStringLiteral("insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, "
                                         "NACHFULL_NASKOLKONACH, NACHFULL_TARIF, NACHFULL_SUMMA, NACHFULL_ZACHTONACH_ID, "
                                         "NACHFULL_DOLI_ID, NACHFULL_VIDNACH_ID, NACHFULL_USLUGS_ID) "
                                         "values (?, ?, ?, 1.5, ?, 3, ?, 1, ?) returning NACHFULL_NPP"),
                          {account, service, dec(quantity), dec(amount), share, group})
                       .toInt());
    }
    // The constants mostly differ from one another, so that a column copied into the wrong place
    // shows in a dump. LGPOTERIFULL_DOP_LGOTU goes in as 1, while the row moved to a share is
    // expected to carry 0: that column is not copied from the source.
    int benefit(int account, int group, const char *quantity, const char *amount, int share = 0)
    {
        return int(scalar(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_LG_ID, LGPOTERIFULL_USLUG_ID, "
                                         "LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_NASKOLKONACH, LGPOTERIFULL_TARIF, "
                                         "LGPOTERIFULL_SUMMA, LGPOTERIFULL_ZACHTONACH_ID, LGPOTERIFULL_DOLI_ID, "
                                         "LGPOTERIFULL_GILEC_ID, LGPOTERIFULL_VIDNACH_ID, LGPOTERIFULL_LGOTU_ID, "
                                         "LGPOTERIFULL_USLUGS_ID, LGPOTERIFULL_DOP_LGOTU) "
                                         "values (5, 7, ?, ?, 2.25, ?, 3, ?, 11, 1, 13, ?, 1) returning LGPOTERIFULL_NPP"),
                          {account, dec(quantity), dec(amount), share, group})
                       .toInt());
    }
    // Source and target are share keys, with 0 for the account itself. The last two arguments
    // switch the rule on for charges and for benefit losses separately; by default it moves
    // charges alone.
    int rule(int account, int group, const char *percent, int source, int target, int charges = 1, int benefits = 0)
    {
        return int(scalar(QStringLiteral("insert into T_NACHPERDOLA (NACHPERDOLA_NOMLS_ID, NACHPERDOLA_USLUGS_ID, "
                                         "NACHPERDOLA_PROCENT, NACHPERDOLA_DOLI_ID1, NACHPERDOLA_DOLI_ID2, "
                                         "NACHPERDOLA_NACH, NACHPERDOLA_LG) values (?, ?, ?, ?, ?, ?, ?) "
                                         "returning NACHPERDOLA_NPP"),
                          {account, group, dec(percent), source, target, charges, benefits})
                       .toInt());
    }
    // share key, quantity, amount of the account's charge rows of a group
    QStringList charges(int account, int group = 1)
    {
        // Key order puts the rows a test inserted first and the rows the spread added after them,
        // in the order it added them. Expected lists rely on this, and on four decimals for
        // quantity and two for amount.
        return dump(QStringLiteral("select NACHFULL_DOLI_ID, NACHFULL_NASKOLKONACH, NACHFULL_SUMMA from T_NACHFULL "
                                   "where NACHFULL_NOMLS_ID = ? and NACHFULL_USLUGS_ID = ? order by NACHFULL_NPP"),
                    {account, group});
    }
    QStringList benefits(int account, int group = 1)
    {
        return dump(QStringLiteral("select LGPOTERIFULL_DOLI_ID, LGPOTERIFULL_NASKOLKONACH, LGPOTERIFULL_SUMMA "
                                   "from T_LGPOTERIFULL where LGPOTERIFULL_NOMLS_ID = ? and LGPOTERIFULL_USLUGS_ID = ? "
                                   "order by LGPOTERIFULL_NPP"),
                    {account, group});
    }
    // Every column but the key, in key order.
    QStringList allRows()
    {
        // The key is left out of the columns but still sorts them, so two sets compare equal when
        // their rows were inserted in the same order. The minus columns are included, so a value
        // left in them by a spread shows as a difference.
        return dump(QStringLiteral("select NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_NASKOLKONACH, NACHFULL_TARIF, "
                                   "NACHFULL_SUMMA, NACHFULL_ZACHTONACH_ID, NACHFULL_DOLI_ID, NACHFULL_VIDNACH_ID, "
                                   "NACHFULL_USLUGS_ID, NACHFULL_NASKOLKONACH_M, NACHFULL_SUMMA_M from T_NACHFULL "
                                   "order by NACHFULL_NPP"))
            + dump(QStringLiteral("select LGPOTERIFULL_LG_ID, LGPOTERIFULL_USLUG_ID, LGPOTERIFULL_NOMLS_ID, "
                                  "LGPOTERIFULL_NASKOLKONACH, LGPOTERIFULL_TARIF, LGPOTERIFULL_SUMMA, "
                                  "LGPOTERIFULL_ZACHTONACH_ID, LGPOTERIFULL_DOLI_ID, LGPOTERIFULL_GILEC_ID, "
                                  "LGPOTERIFULL_VIDNACH_ID, LGPOTERIFULL_LGOTU_ID, LGPOTERIFULL_USLUGS_ID, "
                                  "LGPOTERIFULL_DOP_LGOTU, LGPOTERIFULL_NASKOLKONACH_M, LGPOTERIFULL_SUMMA_M "
                                  "from T_LGPOTERIFULL order by LGPOTERIFULL_NPP"));
    }
    QStringList groupTotals()
    {
        // Sums over all shares of an account's group. A move from one share to another leaves
        // these sums alone; a kopeck lost or gained in rounding changes them.
        return dump(QStringLiteral("select NACHFULL_NOMLS_ID, NACHFULL_USLUGS_ID, sum(NACHFULL_NASKOLKONACH), "
                                   "sum(NACHFULL_SUMMA) from T_NACHFULL group by 1, 2 order by 1, 2"))
            + dump(QStringLiteral("select LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_USLUGS_ID, sum(LGPOTERIFULL_NASKOLKONACH), "
                                  "sum(LGPOTERIFULL_SUMMA) from T_LGPOTERIFULL group by 1, 2 order by 1, 2"));
    }
};

// Two accounts with shares, awkward amounts and rules of every kind; the
// same calls give the same keys in any fresh set.
void buildMixedOffice(Office &o, int &a, int &b)
{
    // The order of the inserts from here on decides the keys. Tests build this office in two sets
    // and compare rows that contain account and share keys, so both must go through exactly the
    // same calls.
    a = o.account();
    b = o.account();
    const int x = o.share(a), y = o.share(a), z = o.share(b);
    // Small, large and negative amounts, chosen so that the percents below seldom divide evenly:
    // 33% of 10.01 is 3.3033 and 12.5% of 0.15 is 0.01875.
    const char *amounts[] = {"10.01", "0.05", "0.15", "123.45", "7.77", "0.01", "99.99", "-3.35"};
    const char *quantities[] = {"1.0001", "0.0005", "2.5", "40", "3.3333", "0.0001", "12.12125", "-1"};
    for (int i = 0; i < 8; ++i) {
        // Account a gets its eight rows split between two groups: 10.01, 0.15, 7.77 and 99.99 go
        // to group 1, the other four to group 2. Account b has all eight in group 1 and no benefit
        // losses.
        o.charge(a, 1 + i % 2, quantities[i], amounts[i]);
        o.charge(b, 1, quantities[i], amounts[i]);
        o.benefit(a, 1 + i % 2, quantities[i], amounts[i]);
    }
    o.charge(a, 3, "5", "5.00"); // a group without rules
    o.rule(a, 1, "33", 0, x, 1, 1);
    o.rule(a, 1, "12.5", 0, y, 1, 0);
    o.rule(a, 2, "10", 0, 0, 1, 1);   // the account to itself
    o.rule(a, 1, "50", x, y, 1, 1);   // from a share, onto another
    o.rule(a, 2, "7", 0, x, 0, 1);    // benefits only
    o.rule(a, 2, "20", 0, y, 0, 0);   // neither: nothing
    o.rule(b, 1, "25", 0, z, 1, 0);
    // Halves of a kopeck and of the fourth decimal: to the even neighbour.
    const int c = o.account();
    // Created last, so this account has the highest key of the office; the comparison with the
    // server's port finds it as the last one in its list.
    const int w = o.share(c);
    for (const char *amount : {"0.05", "0.15", "-0.05", "0.25"})
        o.charge(c, 1, "0.0005", amount);
    o.rule(c, 1, "50", 0, w);
}

} // namespace

// Each test runs on a set of its own, made in init and dropped in cleanup. That is why tests may
// count rows of whole tables, add triggers and redefine procedures without undoing any of it.
class TestShareDistribution : public QObject {
    Q_OBJECT
    Office o;

private slots:
    void init() { QVERIFY(o.open()); }
    void cleanup()
    {
        // The connection is released first, before the set under it is destroyed.
        o.db.reset();
        o.set.reset();
    }

    void movedPartRoundsOnceHalfToEven_data()
    {
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("moved");
        // The exact part is 3.3033, so the two decimals asked for give 3.30.
        QTest::newRow("33% of 10.01") << "33" << "10.01" << 2 << "3.30";
        // The exact part is 0.025, a tie between 0.02 and 0.03; the even digit wins. In the next
        // row 0.075 lies between 0.07 and 0.08 and goes up for the same reason.
        QTest::newRow("half down to even") << "50" << "0.05" << 2 << "0.02";
        QTest::newRow("half up to even") << "50" << "0.15" << 2 << "0.08";
        // A tie at -0.025 goes to -0.02, the mirror of the positive case, and not down to -0.03.
        QTest::newRow("negative half") << "50" << "-0.05" << 2 << "-0.02";
        // 12.5% of 0.13 is 0.01625, past the middle between 0.01 and 0.02, so evenness plays no
        // part.
        QTest::newRow("above half") << "12.5" << "0.13" << 2 << "0.02";
        QTest::newRow("quarter") << "25" << "60.00" << 2 << "15.00";
        QTest::newRow("quantity half to even") << "50" << "0.0005" << 4 << "0.0002";
        QTest::newRow("quantity") << "25" << "40" << 4 << "10.0000";
        // Nothing moves, yet the result keeps its two decimals: the comparison is of text, and "0"
        // would fail it.
        QTest::newRow("zero percent") << "0" << "17.35" << 2 << "0.00";
        QTest::newRow("whole") << "100" << "17.35" << 2 << "17.35";
    }
    void movedPartRoundsOnceHalfToEven()
    {
        QFETCH(QString, percent);
        QFETCH(QString, value);
        QFETCH(int, scale);
        QFETCH(QString, moved);
        QCOMPARE(movedPart(*Decimal::parse(percent), *Decimal::parse(value), scale).toString(), moved);
    }

    void twoRulesOnOneSourceRow()
    {
        const int a = o.account();
        const int x = o.share(a), y = o.share(a);
        o.charge(a, 1, "40", "60.00");
        // Both percents are taken of the full row, 40 and 60.00: 25% gives 10 and 15.00, 50% gives
        // 20 and 30.00, and 10 and 15.00 stay. Were the second rule applied to what the first had
        // left, it would move 22.50 instead of 30.00.
        o.rule(a, 1, "25", 0, x);
        o.rule(a, 1, "50", 0, y);
        zapisraspdola(*o.db, a);
        QCOMPARE(o.charges(a), (QStringList{QStringLiteral("0|10.0000|15.00"), QStringLiteral("%1|10.0000|15.00").arg(x),
                                            QStringLiteral("%1|20.0000|30.00").arg(y)}));
        // The minus columns are cleared after the run.
        QCOMPARE(o.scalar(QStringLiteral("select count(*) from T_NACHFULL where NACHFULL_SUMMA_M <> 0 "
                                         "or NACHFULL_NASKOLKONACH_M <> 0")).toInt(), qint64(0));
        // A further 30% from the account in that group would pass 100.
        QCOMPARE(shareRuleRefusal(*o.db, a, -1, 1, 0, dec("30")), overHundredMessage());
        // The rules above already take 75%, and 25 more makes exactly 100, which is still
        // accepted; an empty string means no refusal.
        QCOMPARE(shareRuleRefusal(*o.db, a, -1, 1, 0, dec("25")), QString());
        // Another group, another source: each on its own.
        QCOMPARE(shareRuleRefusal(*o.db, a, -1, 2, 0, dec("30")), QString());
        // Same group, but the source is share x, from which no rule takes yet, so its sum starts
        // from zero.
        QCOMPARE(shareRuleRefusal(*o.db, a, -1, 1, x, dec("30")), QString());
    }

    void oddKopeckStaysWithTheSource()
    {
        const int a = o.account();
        const int x = o.share(a);
        o.charge(a, 1, "1", "10.01");
        o.rule(a, 1, "33", 0, x);
        zapisraspdola(*o.db, a);
        // 33% of 10.01 rounds to 3.30, and the source keeps the difference, 6.71. Taking the
        // remainder by subtraction is what makes the two rows add up to 10.01 again.
        QCOMPARE(o.charges(a), (QStringList{QStringLiteral("0|0.6700|6.71"), QStringLiteral("%1|0.3300|3.30").arg(x)}));
    }

    void ruleFromAShareTakesThatSharesRows()
    {
        const int a = o.account();
        const int x = o.share(a), y = o.share(a);
        o.charge(a, 1, "4", "60.00");
        o.charge(a, 1, "2", "8.00", y); // a share row that no rule takes
        // Listed first, applied after the account's own rules.
        o.rule(a, 1, "50", x, y);
        // Half of 60.00 goes to x first, then half of that 30.00 goes on to y. In the order of
        // creation the rule from x would find no rows and y would receive nothing.
        o.rule(a, 1, "50", 0, x);
        zapisraspdola(*o.db, a);
        // The 8.00 that y had before stays as it was, since no rule has y for its source, and the
        // 15.00 moved to y arrives as a row of its own instead of being added to it.
        QCOMPARE(o.charges(a), (QStringList{QStringLiteral("0|2.0000|30.00"), QStringLiteral("%1|2.0000|8.00").arg(y),
                                            QStringLiteral("%1|1.0000|15.00").arg(x),
                                            QStringLiteral("%1|1.0000|15.00").arg(y)}));
    }

    void benefitsFollowTheirOwnFlag()
    {
        const int a = o.account();
        const int x = o.share(a);
        o.charge(a, 1, "2", "20.00");
        o.benefit(a, 1, "2", "8.00");
        // The flags are reversed here: charges off, benefit losses on. The 20.00 charge therefore
        // stays whole while the 8.00 loss is halved.
        o.rule(a, 1, "50", 0, x, 0, 1);
        zapisraspdola(*o.db, a);
        QCOMPARE(o.charges(a), QStringList{QStringLiteral("0|2.0000|20.00")});
        QCOMPARE(o.benefits(a), (QStringList{QStringLiteral("0|1.0000|4.00"), QStringLiteral("%1|1.0000|4.00").arg(x)}));
        // The target row keeps the source's benefit, resident, grant and rate.
        QCOMPARE(o.dump(QStringLiteral("select LGPOTERIFULL_LG_ID, LGPOTERIFULL_USLUG_ID, LGPOTERIFULL_TARIF, "
                                       "LGPOTERIFULL_ZACHTONACH_ID, LGPOTERIFULL_GILEC_ID, LGPOTERIFULL_VIDNACH_ID, "
                                       "LGPOTERIFULL_LGOTU_ID, LGPOTERIFULL_DOP_LGOTU from T_LGPOTERIFULL "
                                       "where LGPOTERIFULL_DOLI_ID = ?"),
                        {x}),
                 QStringList{QStringLiteral("5|7|2.2500|3|11|1|13|0")});
    }

    void accountSplitByTheCalculationIsLeftAlone()
    {
        const int a = o.account();
        const int x = o.share(a);
        o.charge(a, 1, "2", "20.00");
        // One row with share -1 is enough to mark the account as already split. The 50% rule below
        // would otherwise move 10.00 of the 20.00.
        o.charge(a, 1, "1", "5.00", -1);
        o.rule(a, 1, "50", 0, x);
        // Puts left-over minus values on both rows. They must be cleared without being taken off:
        // 20.00 has to stay 20.00 and not become 18.89.
        o.exec(QStringLiteral("update T_NACHFULL set NACHFULL_SUMMA_M = 1.11, NACHFULL_NASKOLKONACH_M = 0.5"));
        zapisraspdola(*o.db, a);
        QCOMPARE(o.charges(a), (QStringList{QStringLiteral("0|2.0000|20.00"), QStringLiteral("-1|1.0000|5.00")}));
        // A left-over of an interrupted run is cleared all the same.
        QCOMPARE(o.scalar(QStringLiteral("select count(*) from T_NACHFULL where NACHFULL_SUMMA_M <> 0")).toInt(), qint64(0));
    }

    void groupTotalsNeverChange()
    {
        int a = 0, b = 0;
        buildMixedOffice(o, a, b);
        // Taken before either spread. The amounts and percents of this office produce many
        // roundings, so a part rounded differently on its two sides would show in some group's
        // sum.
        const QStringList before = o.groupTotals();
        zapisraspdola(*o.db, a);
        zapisraspdola(*o.db, b);
        QCOMPARE(o.groupTotals(), before);
        // The rule with neither flag and the group without rules moved nothing.
        QCOMPARE(o.charges(a, 3), QStringList{QStringLiteral("0|5.0000|5.00")});
    }

    // The spread of a run over all accounts, batch by batch, writes the
    // rows and values that the spread of each account writes: the mixed
    // rules, an account split by its calculation, accounts without rules
    // (one with minus columns left over by an interrupted run), and the keys
    // of the inserted rows in the same order.
    void theRunOverAllAccountsSpreadsAsEachAccount()
    {
        // The second office is spread one account at a time and serves as the measure for the
        // batch run on the first.
        Office each;
        QVERIFY(each.open());
        for (Office *office : {&o, &each}) {
            int a = 0, b = 0;
            buildMixedOffice(*office, a, b);
            const int split = office->account();
            office->charge(split, 1, "2", "20.00");
            office->charge(split, 1, "1", "5.00", -1);
            office->rule(split, 1, "50", 0, office->share(split));
            const int plain = office->account();
            office->charge(plain, 1, "3", "30.00");
            office->benefit(plain, 1, "1", "2.00");
            const int leftOver = office->account();
            // Charges and benefit losses are put in different groups here, and the account has no
            // rule, so its left-over minus columns need clearing though nothing is to be moved.
            office->charge(leftOver, 2, "3", "30.00");
            office->benefit(leftOver, 1, "1", "2.00");
            const int last = office->account();
            office->charge(last, 1, "1", "1.00");
            office->rule(last, 1, "10", 0, office->share(last));
            office->exec(QStringLiteral("update T_NACHFULL set NACHFULL_SUMMA_M = 1.11, NACHFULL_NASKOLKONACH_M = 0.5 "
                                        "where NACHFULL_NOMLS_ID in (?, ?)"),
                         {split, leftOver});
            office->exec(QStringLiteral("update T_LGPOTERIFULL set LGPOTERIFULL_SUMMA_M = 0.01 "
                                        "where LGPOTERIFULL_NOMLS_ID = ?"),
                         {leftOver});
        }
        // Both sets must be equal before the spread; otherwise a difference found later could come
        // from the preparation.
        QCOMPARE(o.allRows(), each.allRows());
        QList<int> accounts;
        for (const QString &k : o.dump(QStringLiteral("select LS_NPP from T_LS order by LS_NPP")))
            accounts << k.toInt();
        // Three accounts come from the mixed office and four were added in the loop.
        QCOMPARE(accounts.size(), 7);
        for (int account : accounts)
            zapisraspdola(*each.db, account);
        QList<int> done;
        // With batches of three, seven accounts go as 3, 3 and 1, and the callback receives the
        // running total after each batch: 3, 6, 7. The middle batch holds the split account and
        // the two without rules, so no row moves in it.
        zapisraspdola(*o.db, accounts, [&](int n) { done << n; }, 3);
        QCOMPARE(done, (QList<int>{3, 6, 7}));
        const QStringList eachAccount = each.allRows();
        // There were 36 rows before the spread, so more than 40 shows that rows were really added
        // and that the comparison is not between two runs that did nothing.
        QVERIFY(eachAccount.size() > 40);
        QCOMPARE(o.allRows(), eachAccount);
    }

    // Accounts without rules whose minus columns are already cleared are
    // not written at all: the run leaves no old versions of the period's
    // charges and benefit losses behind it for the ledger's read to step
    // over.
    void accountsWithoutRulesAreNotRewritten()
    {
        const int a = o.account();
        const int x = o.share(a);
        o.charge(a, 1, "40", "60.00");
        o.rule(a, 1, "25", 0, x);
        QList<int> accounts{a};
        for (int i = 0; i < 20; ++i) {
            const int plain = o.account();
            for (int g = 1; g <= 3; ++g) {
                o.charge(plain, g, "2", "10.00");
                o.benefit(plain, g, "1", "1.00");
            }
            accounts << plain;
        }
        // Reads the server's count of records updated by this same connection, which also does the
        // spread. The count is cumulative, so the test takes a difference. Each reading needs its
        // own transaction, as scalar gives it, because monitoring tables keep one snapshot for a
        // transaction's whole life. Inserted rows are counted elsewhere and do not enter.
        auto updates = [&] {
            return o.scalar(QStringLiteral("select r.MON$RECORD_UPDATES from MON$ATTACHMENTS a "
                                           "join MON$RECORD_STATS r on r.MON$STAT_ID = a.MON$STAT_ID "
                                           "where a.MON$ATTACHMENT_ID = current_connection"))
                .toInt();
        };
        const qint64 before = updates();
        zapisraspdola(*o.db, accounts);
        // The one account with a rule: its source row's minus columns set,
        // then its two rows' values taken off and cleared, twice each table's
        // rows of that account (the two charge rows, no benefit rows).
        const qint64 written = updates() - before;
        // The twenty plain accounts hold 120 rows, six each, so rewriting them even once would go
        // far past this limit.
        QVERIFY2(written <= 8, qPrintable(QStringLiteral("%1 records updated").arg(written)));
        QCOMPARE(o.charges(a), (QStringList{QStringLiteral("0|30.0000|45.00"), QStringLiteral("%1|10.0000|15.00").arg(x)}));
    }

    void failureLeavesTheAccountAsItWas()
    {
        int a = 0, b = 0;
        buildMixedOffice(o, a, b);
        // The second rule's target refuses its rows, after the first rule
        // has written its own.
        const int y = int(o.scalar(QStringLiteral("select max(DOLI_NPP) from T_DOLI where DOLI_NOMLS_ID = ?"), {a}).toInt());
        o.exec(QStringLiteral("create exception E_INJECTED 'injected failure'"));
        o.exec(QStringLiteral("create trigger T_NACHFULL_FAIL for T_NACHFULL before insert as begin "
                              "if (new.NACHFULL_DOLI_ID = %1) then exception E_INJECTED; end").arg(y));
        o.db->releasePrepared();
        // Taken after the trigger is in place and before the spread. It includes the minus
        // columns, so an account left half done would show there even if no row had been added.
        const QStringList before = o.allRows();
        bool failed = false;
        try {
            zapisraspdola(*o.db, a);
        } catch (const fb::Error &) {
            failed = true;
        }
        QVERIFY(failed);
        // The rows the first rule wrote for the other share must be gone too, which holds only if
        // the account's whole spread is one transaction.
        QCOMPARE(o.allRows(), before);
    }

    void serverPortGivesTheSameRows()
    {
        int a = 0, b = 0;
        buildMixedOffice(o, a, b);
        Office server;
        QVERIFY(server.open());
        int sa = 0, sb = 0;
        buildMixedOffice(server, sa, sb);
        // Equal rows and equal account keys are the condition for the test: the client and the
        // procedure are then given the same account numbers over the same data.
        QCOMPARE(server.allRows(), o.allRows());
        QCOMPARE(sa, a);
        QCOMPARE(sb, b);
        const QStringList accounts = o.dump(QStringLiteral("select LS_NPP from T_LS order by LS_NPP"));
        QCOMPARE(accounts.size(), 3);
        for (const QString &acc : accounts) {
            zapisraspdola(*o.db, acc.toInt());
            server.exec(QStringLiteral("execute procedure RASPDOLA_LS(?)"), {acc.toInt()});
        }
        const QStringList client = o.allRows(), port = server.allRows();
        // The office starts with 29 rows, so at least 12 must have been added before equality of
        // the two sides says anything.
        QVERIFY(client.size() > 40);
        QCOMPARE(port, client);
        // The halves went to the even kopeck on both sides.
        QCOMPARE(o.dump(QStringLiteral("select NACHFULL_NASKOLKONACH, NACHFULL_SUMMA from T_NACHFULL "
                                       "where NACHFULL_NOMLS_ID = ? and NACHFULL_DOLI_ID > 0 order by NACHFULL_NPP"),
                        {accounts.last().toInt()}),
                 (QStringList{QStringLiteral("0.0002|0.02"), QStringLiteral("0.0002|0.08"),
                              QStringLiteral("0.0002|-0.02"), QStringLiteral("0.0002|0.12")}));
    }

    void accountCalculationSpreadsWithItsCharges()
    {
        const int a = o.account();
        const int x = o.share(a);
        // The rule is there before the account has any charge, so a row on share x can come only
        // from a spread made within the calculation.
        o.rule(a, 1, "25", 0, x);
        // The server's charge step gives the account one row.
        o.exec(QStringLiteral("create or alter procedure RASHET_NACH_LS_ONE (NOMLS_ID integer) as begin "
                              "insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_NASKOLKONACH, "
                              "NACHFULL_SUMMA, NACHFULL_DOLI_ID, NACHFULL_USLUGS_ID) values (:NOMLS_ID, 7, 40, 60, 0, 1); "
                              "end"));
        o.db->releasePrepared();
        fb::Database charges(o.set->chargesPath());
        charges.setParams({QStringLiteral("lc_ctype=UTF8")});
        charges.open();
        // The 10 goes with the name of November, the eleventh month, so the month is counted from
        // zero.
        const LedgerPeriod period{10, 2006, QStringLiteral("Ноябрь 2006")};
        QStringList memo;
        auto r = CalculateAccount(*o.db, charges, a, -1, period, memo);
        QVERIFY2(r.calculated && r.error.isEmpty(), qPrintable(r.error));
        // The procedure above gives one row of 40 and 60.00; a quarter of it, 10 and 15.00, has to
        // be on the share already when the calculation returns.
        QCOMPARE(o.charges(a), (QStringList{QStringLiteral("0|30.0000|45.00"), QStringLiteral("%1|10.0000|15.00").arg(x)}));
        QVERIFY(memo.filter(QStringLiteral("не распределены")).isEmpty());

        // A spread that fails takes the calculation back with it: the
        // account keeps the rows it had.
        o.exec(QStringLiteral("create exception E_INJECTED 'injected failure'"));
        o.exec(QStringLiteral("create trigger T_NACHFULL_FAIL for T_NACHFULL before insert as begin "
                              "if (new.NACHFULL_DOLI_ID = %1) then exception E_INJECTED; end").arg(x));
        o.db->releasePrepared();
        r = CalculateAccount(*o.db, charges, a, -1, period, memo);
        QVERIFY(!r.calculated);
        QVERIFY(r.error.contains(QStringLiteral("injected failure")));
        // These are the rows of the first, successful calculation. Had the second one committed
        // its charges before the spread failed, the account would show an unsplit 60.00 here.
        QCOMPARE(o.charges(a), (QStringList{QStringLiteral("0|30.0000|45.00"), QStringLiteral("%1|10.0000|15.00").arg(x)}));
    }
};

QTEST_MAIN(TestShareDistribution)
#include "tst_sharedistribution.moc"
