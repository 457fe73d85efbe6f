// Saving, re-saving and deleting payments on real databases, with the
// server's own ledger: identical lines on a second save, the register's
// totals, one transaction per write (a failure at the last line changes
// nothing), the penalty row that follows its payment, the empty spread, the
// cancelled remainder, the slice without shares, the spread over shares, the
// register delete rebuilding each account once, a payment saved at its commit
// whatever its rebuild meets after it (a failure of the server told in words,
// its text in the error log), a delete (of a payment or a register)
// whose rebuild fails told as delayed, a save into a register or over a
// payment another user deleted, a save by another user while the register's
// delete is under way, and processes killed at each step of a save and of a
// register delete.
#include "paymentsfixture.h"

#include "billing/rebuildamountsdue.h"
#include "billing/recalclock.h"
#include "billing/waitingrebuilds.h"
#include "payments/committedsave.h"
#include "payments/paymentstore.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "waitguard.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cstdlib>
#include <QProcess>
#include <QtTest>
#include <stdexcept>

using namespace payments;
using namespace paytest;
using testsupport::scalar;

namespace {

// A scripted dialogue that records what it was asked.
struct Dialogue {
    int emptyTold = 0;
    QStringList choiceTexts;
    std::optional<int> choice;
    bool bookPenalty = false;
    int penaltyAsked = 0;
    SaveDialogue make()
    {
        SaveDialogue d;
        d.emptySpread = [this] { ++emptyTold; };
        d.chooseLine = [this](const QStringList &texts) {
            choiceTexts = texts;
            return choice;
        };
        d.bookPenalty = [this] {
            ++penaltyAsked;
            return bookPenalty;
        };
        return d;
    }
};

struct Injected : std::runtime_error {
    Injected() : std::runtime_error("injected") {}
};

const accounts::DueSlice kWhole{QString(), -1, -1, -1};

// The steps at which a child process dies, and what the parent expects.
const char *const kChildStep = "PAYMENTS_CHILD_STEP";
const char *const kChildMain = "PAYMENTS_CHILD_MAIN";
const char *const kChildCharges = "PAYMENTS_CHILD_CHARGES";

} // namespace

class TestPayments : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    int m_heat = 0, m_water = 0, m_repair = 0;
    int m_account = 0, m_register = 0;

    Payment payment(int account, const char *amount, int reg = -1)
    {
        Payment p;
        p.registerKey = reg > 0 ? reg : m_register;
        p.account = account;
        p.month = 2;
        p.year = 2010;
        p.periodName = QStringLiteral("Март 2010");
        p.amount = dec(amount);
        p.slice = kWhole;
        p.date = QDate(2010, 3, 14);
        return p;
    }

    // Runs the save or register delete in a child process that dies at
    // `step`; empty when it did.
    QString runChildUntil(const QString &command, const QString &step)
    {
        // The child works on the same files; the embedded engine keeps them
        // to one process at a time.
        app().closeConnections();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChildStep), command + QLatin1Char(':') + step);
        env.insert(QLatin1String(kChildMain), m_db->set.mainPath());
        env.insert(QLatin1String(kChildCharges), m_db->set.chargesPath());
        env.insert(QStringLiteral("PAYMENTS_CHILD_ACCOUNT"), QString::number(m_account));
        env.insert(QStringLiteral("PAYMENTS_CHILD_REGISTER"), QString::number(m_register));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        const bool finished = child.waitForFinished(testsupport::waitGuardMs);
        m_db->open();
        if (!finished)
            return QStringLiteral("the child did not end");
        if (child.exitCode() != 3)
            return QStringLiteral("the child ended with %1, not at its step: %2")
                .arg(child.exitCode())
                .arg(QString::fromLocal8Bit(child.readAllStandardError()));
        return {};
    }

private slots:
    void init()
    {
        m_db = std::make_unique<Databases>();
        m_heat = service(QStringLiteral("Отопление"), false, false, "1.5");
        m_water = service(QStringLiteral("Вода"), false, false, "1.5");
        m_repair = service(QStringLiteral("Ремонт"), false, false, "1.5");
        m_account = account(QStringLiteral("1001"));
        charge(m_account, m_heat, "100.00");
        charge(m_account, m_water, "200.00");
        charge(m_account, m_repair, "300.00");
        m_register = registerOf("17");
    }
    void cleanup() { m_db.reset(); }

    void savedTwiceGivesTheSameLinesAndTheTotals()
    {
        Dialogue dlg;
        auto writerOwner = std::make_unique<PaymentWriter>();
        PaymentWriter &writer = *writerOwner;
        Payment p = payment(m_account, "1000.00");
        p.bank = dec("15.00");
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        QVERIFY(p.npp > 0);
        const QStringList first = linesOf(p.npp);
        QCOMPARE(rows(QStringLiteral("select OPLAT_USLUG_ID, OPLAT_SUMMA from T_OPLAT order by OPLAT_USLUG_ID")),
                 (QStringList{QStringLiteral("%1|166.67").arg(m_heat), QStringLiteral("%1|333.33").arg(m_water),
                              QStringLiteral("%1|500.00").arg(m_repair)}));
        // The bank part is spread whole, in proportion to the bank percentage due.
        QCOMPARE(rows(QStringLiteral("select sum(OPLAT_BANKPROCENT_OPLAT), min(OPLAT_BANKPROCENT_OPLAT) from T_OPLAT")),
                 QStringList{QStringLiteral("15.00|2.49")});
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(linesOf(p.npp), first);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(1));

        const int other = account(QStringLiteral("1002"));
        charge(other, m_heat, "40.00");
        Payment q = payment(other, "40.00");
        q.penalty = dec("1.50");
        QCOMPARE(writer.save(q, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(totalsOf(m_register), QStringLiteral("1040.00|2|15.00|1.50"));
        // The amounts due count the lines; nothing waits for a rebuild.
        QCOMPARE(paidInLedger(m_account), QStringLiteral("1000.00"));
        QCOMPARE(paidInLedger(other), QStringLiteral("40.00"));
        // The last account's mark goes with the writer.
        QCOMPARE(rows(QStringLiteral("select REBUILD_WAIT_NOMLS_ID from T_REBUILD_WAIT")),
                 QStringList{QString::number(other)});
        writerOwner.reset();
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
        // Stored amounts are kopecks.
        QCOMPARE(rows(QStringLiteral("select OPLATLS_SUMM, OPLATLS_BANKPROCENT_OPLAT from T_OPLATLS where OPLATLS_NPP = ?"),
                      {p.npp}),
                 QStringList{QStringLiteral("1000.00|15.00")});
    }

    void closingBalanceResaveSpreadsOverTheFirstBase()
    {
        // More than the balance: after the first save every closing balance
        // is negative, and only the payment's own lines added back give the
        // second save the first one's base.
        Dialogue dlg;
        PaymentWriter writer;
        Payment p = payment(m_account, "1200.00");
        p.byClosingBalance = true;
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        const QStringList first = linesOf(p.npp);
        QCOMPARE(first, (QStringList{QStringLiteral("%1|200.00|0.00|-1").arg(m_heat),
                                     QStringLiteral("%1|400.00|0.00|-1").arg(m_water),
                                     QStringLiteral("%1|600.00|0.00|-1").arg(m_repair)}));
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(linesOf(p.npp), first);
        QCOMPARE(dlg.emptyTold, 0);
    }

    void failureAtTheLastLineChangesNothing()
    {
        Dialogue dlg;
        PaymentWriter writer;
        Payment p = payment(m_account, "600.00");
        writer.midway = [](const QString &step, int index) {
            if (step == QLatin1String("line") && index == 2)
                throw Injected();
        };
        QVERIFY_THROWS_EXCEPTION(Injected, writer.save(p, {}, dlg.make()));
        QCOMPARE(p.npp, 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLAT")), qint64(0));
        QCOMPARE(totalsOf(m_register), QStringLiteral("0.00|0|0.00|0.00"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));

        // A saved payment keeps its row, lines and totals.
        writer.midway = {};
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        const QStringList lines = linesOf(p.npp);
        const QString totals = totalsOf(m_register);
        Payment changed = p;
        changed.amount = dec("300.00");
        changed.penalty = dec("5.00");
        dlg.bookPenalty = true;
        writer.midway = [](const QString &step, int index) {
            if (step == QLatin1String("line") && index == 2)
                throw Injected();
        };
        QVERIFY_THROWS_EXCEPTION(Injected, writer.save(changed, {}, dlg.make()));
        QCOMPARE(linesOf(p.npp), lines);
        QCOMPARE(totalsOf(m_register), totals);
        QCOMPARE(rows(QStringLiteral("select OPLATLS_SUMM from T_OPLATLS")), QStringList{QStringLiteral("600.00")});
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_PENI_OPLAT")), qint64(0));
    }

    void penaltyRowFollowsItsPayment()
    {
        // A row typed into the journal stays whatever payments do.
        testsupport::run(QStringLiteral("insert into T_PENI_OPLAT (PENI_OPLAT_NOMLS_ID, PENI_OPLAT_SUMMA, "
                                        "PENI_OPLAT_PAY_REESTR_ID) values (?, 3, ?)"),
                         {m_account, m_register});
        QCOMPARE(scalar(QStringLiteral("select PENI_OPLAT_OPLATLS_ID from T_PENI_OPLAT")), qint64(0));
        Dialogue dlg;
        dlg.bookPenalty = true;
        PaymentWriter writer;
        Payment p = payment(m_account, "600.00");
        p.penalty = dec("12.34");
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(dlg.penaltyAsked, 2);
        const QString booked =
            QStringLiteral("select PENI_OPLAT_NOMLS_ID, PENI_OPLAT_SUMMA, PENI_OPLAT_DOLI_ID, PENI_OPLAT_REESTR_NOMPP, "
                           "PENI_OPLAT_REESTR_DATE, PENI_OPLAT_PAY_REESTR_ID from T_PENI_OPLAT "
                           "where PENI_OPLAT_OPLATLS_ID = ?");
        QCOMPARE(rows(booked, {p.npp}),
                 QStringList{QStringLiteral("%1|12.340|-1|17|15.03.2010|%2").arg(m_account).arg(m_register)});
        // No removes it, Yes books it again; a zero penalty asks nothing.
        dlg.bookPenalty = false;
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(rows(booked, {p.npp}).size(), 0);
        dlg.bookPenalty = true;
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(rows(booked, {p.npp}).size(), 1);
        p.penalty = dec("0");
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(dlg.penaltyAsked, 4);
        QCOMPARE(rows(booked, {p.npp}).size(), 0);
        p.penalty = dec("2.00");
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        // Deleting the payment takes its row.
        writer.deletePayment(p.npp);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_PENI_OPLAT")), qint64(1));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLAT")), qint64(0));
        QCOMPARE(totalsOf(m_register), QStringLiteral("0.00|0|0.00|0.00"));
        QCOMPARE(paidInLedger(m_account), QStringLiteral("0.00"));
    }

    void registerDeleteRemovesItsPaymentsAndRebuildsEachAccountOnce()
    {
        const int second = account(QStringLiteral("1002"));
        charge(second, m_heat, "50.00");
        const int kept = registerOf("18");
        Dialogue dlg;
        dlg.bookPenalty = true;
        PaymentWriter writer;
        Payment a1 = payment(m_account, "600.00");
        a1.penalty = dec("1.00");
        Payment a2 = payment(m_account, "60.00");
        Payment b = payment(second, "50.00");
        Payment elsewhere = payment(m_account, "30.00", kept);
        elsewhere.penalty = dec("2.00");
        for (Payment *p : {&a1, &a2, &b, &elsewhere})
            QCOMPARE(writer.save(*p, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(paidInLedger(m_account), QStringLiteral("690.00"));

        QMap<int, int> rebuilt;
        writer.midway = [&](const QString &step, int index) {
            if (step == QLatin1String("rebuild"))
                ++rebuilt[index];
        };
        writer.deleteRegister(m_register);
        QCOMPARE(rebuilt, (QMap<int, int>{{m_account, 1}, {second, 1}}));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_PAY_REESTR where PAY_REESTR_NPP = ?"), {m_register}),
                 qint64(0));
        QCOMPARE(rows(QStringLiteral("select OPLATLS_NPP from T_OPLATLS")), QStringList{QString::number(elsewhere.npp)});
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLAT where OPLAT_OPLATLS_ID <> ?"), {elsewhere.npp}),
                 qint64(0));
        QCOMPARE(rows(QStringLiteral("select PENI_OPLAT_OPLATLS_ID from T_PENI_OPLAT")),
                 QStringList{QString::number(elsewhere.npp)});
        QCOMPARE(paidInLedger(m_account), QStringLiteral("30.00"));
        QCOMPARE(paidInLedger(second), QStringLiteral("0.00"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
    }

    void emptySpreadWritesNothingOrDeletesThePayment()
    {
        const int voluntary = service(QStringLiteral("Охрана"), true, true);
        const int acc = account(QStringLiteral("2001"));
        charge(acc, voluntary, "50.00");
        Dialogue dlg;
        dlg.bookPenalty = true;
        PaymentWriter writer;
        // Not enough for the voluntary service: nothing to spread over.
        Payment p = payment(acc, "40.00");
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::NotWritten);
        QCOMPARE(dlg.emptyTold, 1);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));
        // Enough: the voluntary service is paid in full, the kopeck service
        // (the same) takes the excess.
        p.amount = dec("60.00");
        p.penalty = dec("1.00");
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(linesOf(p.npp), QStringList{QStringLiteral("%1|60.00|0.00|-1").arg(voluntary)});
        // Saved again with too little: the payment goes with its lines and penalty row.
        p.amount = dec("40.00");
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Deleted);
        QCOMPARE(dlg.emptyTold, 2);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLAT")), qint64(0));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_PENI_OPLAT")), qint64(0));
        QCOMPARE(totalsOf(m_register), QStringLiteral("0.00|0|0.00|0.00"));
    }

    void remainderChoiceOrCancel()
    {
        const int acc = account(QStringLiteral("3001"));
        charge(acc, m_heat, "10.00");
        charge(acc, m_water, "10.00");
        charge(acc, m_repair, "10.00");
        Dialogue dlg;
        PaymentWriter writer;
        Payment p = payment(acc, "100.00");
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Cancelled);
        QCOMPARE(dlg.choiceTexts, (QStringList{QStringLiteral("Отопление ,уже распределено:33,33"),
                                               QStringLiteral("Вода ,уже распределено:33,33"),
                                               QStringLiteral("Ремонт ,уже распределено:33,33")}));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));
        dlg.choice = 2;
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(linesOf(p.npp), (QStringList{QStringLiteral("%1|33.33|0.00|-1").arg(m_heat),
                                              QStringLiteral("%1|33.33|0.00|-1").arg(m_water),
                                              QStringLiteral("%1|33.34|0.00|-1").arg(m_repair)}));
        // A kopeck service takes it without asking.
        testsupport::run(QStringLiteral("update S_USLUG set USLUG_KOP = 1 where USLUG_NPP = ?"), {m_water});
        dlg.choice.reset();
        dlg.choiceTexts.clear();
        PaymentWriter next; // a writer reads the kopeck services once
        QCOMPARE(next.save(p, {}, dlg.make()), SaveResult::Saved);
        QVERIFY(dlg.choiceTexts.isEmpty());
        QCOMPARE(linesOf(p.npp).value(1), QStringLiteral("%1|33.34|0.00|-1").arg(m_water));
    }

    void sliceWithoutSharesIsStoredAsZero()
    {
        const int acc = account(QStringLiteral("4001"));
        const int part = share(acc);
        QVERIFY(part > 1);
        charge(acc, m_heat, "80.00", -1);
        charge(acc, m_heat, "20.00", part);
        Dialogue dlg;
        PaymentWriter writer;
        Payment p = payment(acc, "50.00");
        p.slice = accounts::DueSlice{QString(), 1, -1, -1};
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(rows(QStringLiteral("select OPLATLS_DOLA_ID from T_OPLATLS where OPLATLS_NPP = ?"), {p.npp}),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(linesOf(p.npp), QStringList{QStringLiteral("%1|50.00|0.00|0").arg(m_heat)});
        // Reopened, it stands on its own slice, and a re-save keeps it.
        const std::optional<StoredPayment> stored = loadPayment(app().IBDatabase1, p.npp);
        QVERIFY(stored);
        const QList<accounts::DueSlice> slices = accounts::spreadSlices(app().IBDatabase1, acc, true);
        QCOMPARE(slices.value(choiceIndex(slices, stored->slice)).text, QStringLiteral("только л/с без долей"));
        Payment again = stored->payment;
        QCOMPARE(writer.save(again, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(linesOf(p.npp), QStringList{QStringLiteral("%1|50.00|0.00|0").arg(m_heat)});
    }

    void spreadOverTwoShares()
    {
        const int acc = account(QStringLiteral("5001"));
        const int s1 = share(acc);
        const int s2 = share(acc);
        charge(acc, m_heat, "30.00", s1);
        charge(acc, m_heat, "10.00", s2);
        charge(acc, m_water, "60.00", s2);
        Dialogue dlg;
        PaymentWriter writer;
        Payment p = payment(acc, "50.00");
        p.overShares = true;
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(linesOf(p.npp), (QStringList{QStringLiteral("%1|15.00|0.00|%2").arg(m_heat).arg(s1),
                                              QStringLiteral("%1|5.00|0.00|%2").arg(m_heat).arg(s2),
                                              QStringLiteral("%1|30.00|0.00|%2").arg(m_water).arg(s2)}));
        // A sum given by hand to one share's service stays that share's.
        MarkBook marks;
        for (const DueRow &r : loadDueRows(app().IBDatabaseNach, acc, 2, 2010, kWhole, true, false))
            if (r.service == m_heat && r.slice.share == s2)
                marks.set(r, Mark{false, dec("20.00")});
        p.keepMarks = true;
        QCOMPARE(writer.save(p, marks, dlg.make()), SaveResult::Saved);
        QCOMPARE(linesOf(p.npp), (QStringList{QStringLiteral("%1|10.00|0.00|%2").arg(m_heat).arg(s1),
                                              QStringLiteral("%1|20.00|0.00|%2").arg(m_heat).arg(s2),
                                              QStringLiteral("%1|20.00|0.00|%2").arg(m_water).arg(s2)}));
    }

    void aPaymentIsSavedAtItsCommitWhateverItsRebuildMeets_data()
    {
        QTest::addColumn<bool>("heldThroughout");
        QTest::newRow("another user holds the account's rows throughout") << true;
        QTest::newRow("another user lets them go while the rebuild retries") << false;
    }
    void aPaymentIsSavedAtItsCommitWhateverItsRebuildMeets()
    {
        QFETCH(bool, heldThroughout);
        Dialogue dlg;
        SaveDialogue sd = dlg.make();
        QStringList told;
        sd.notice = [&](const QString &t) { told << QStringLiteral("notice: ") + t; };
        sd.refuse = [&](const QString &t) { told << QStringLiteral("refuse: ") + t; };
        auto writer = std::make_unique<PaymentWriter>();
        std::unique_ptr<HeldRows> held;
        int rebuilds = 0;
        writer->midway = [&](const QString &step, int) {
            // Another user's recalculation takes the account's rows just
            // after the payment's commit.
            if (step == QLatin1String("committed"))
                held = std::make_unique<HeldRows>(m_db->set.chargesPath(), m_account);
            if (step == QLatin1String("rebuild") && ++rebuilds == 3 && !heldThroughout)
                held->release();
        };
        Payment p = payment(m_account, "100.00");
        QCOMPARE(writer->save(p, {}, sd), SaveResult::Saved);
        QVERIFY(p.npp > 0);
        QCOMPARE(totalsOf(m_register).section(QLatin1Char('|'), 0, 1), QStringLiteral("100.00|1"));
        if (heldThroughout) {
            QCOMPARE(told.size(), 1);
            QVERIFY2(told[0].startsWith(QStringLiteral("notice: Запись сохранена.")), qPrintable(told[0]));
            // Not rebuilt: the account waits, marked.
            QCOMPARE(paidInLedger(m_account), QStringLiteral("0.00"));
            QCOMPARE(rows(QStringLiteral("select REBUILD_WAIT_NOMLS_ID from T_REBUILD_WAIT")),
                     QStringList{QString::number(m_account)});
            held->release();
            // The next rebuild of the waiting accounts (the lists' opening) does it.
            writer->finishWaitingRebuilds();
            QCOMPARE(paidInLedger(m_account), QStringLiteral("100.00"));
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
        } else {
            QCOMPARE(told, QStringList{});
            QCOMPARE(paidInLedger(m_account), QStringLiteral("100.00"));
        }
        // Saved again, it is the same payment: nothing doubled.
        writer->midway = {};
        QCOMPARE(writer->save(p, {}, sd), SaveResult::Saved);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(1));
        QCOMPARE(totalsOf(m_register).section(QLatin1Char('|'), 0, 1), QStringLiteral("100.00|1"));
        QCOMPARE(paidInLedger(m_account), QStringLiteral("100.00"));
        writer.reset();
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
    }

    // A rebuild after the commit that the server refuses (a statement it
    // cannot run, met in the rebuild): the payment is saved, and the clerk
    // reads so in words that name the account and what was not done, never
    // the server's own text, which goes to the error log; the account stays
    // marked, and the next rebuild of the waiting accounts counts the payment.
    void aRebuildTheServerRefusesIsToldInWordsAndTheTextLogged()
    {
        QTemporaryDir data;
        const QString dbFolder = app().DbFolder;
        app().DbFolder = data.path();
        const auto back = qScopeGuard([&] { app().DbFolder = dbFolder; });
        Dialogue dlg;
        SaveDialogue sd = dlg.make();
        sd.notice = windowNotice(nullptr);
        sd.refuse = windowRefusal(nullptr);
        PaymentWriter writer;
        bool committed = false;
        writer.midway = [&](const QString &step, int) {
            committed = committed || step == QLatin1String("committed");
            if (committed && step == QLatin1String("rebuild"))
                fb::execute(app().IBDatabaseNach, QStringLiteral("execute procedure NO_SUCH_REBUILD_STEP"));
        };
        msg::Script script;
        Payment p = payment(m_account, "100.00");
        QCOMPARE(writer.save(p, {}, sd), SaveResult::Saved);
        QVERIFY(committed);

        QCOMPARE(script.shown().size(), 1);
        const msg::Shown told = script.shown().first();
        QCOMPARE(told.caption, QStringLiteral("Внимание"));
        QCOMPARE(told.text, QStringLiteral("Запись сохранена. Суммы к оплате л/с пока не пересчитаны: сервер не выполнил "
                                           "шаг (код ошибки %1). Текст ошибки сервера записан в журнал ошибок. "
                                           "Л/с 1001 отмечен для пересчета: его суммы к оплате будут пересчитаны при "
                                           "следующем открытии списка или пересчете начислений.")
                                .arg(told.text.section(QStringLiteral("код ошибки "), 1).section(QLatin1Char(')'), 0, 0)));
        QVERIFY2(!told.text.contains(QStringLiteral("NO_SUCH_REBUILD_STEP"), Qt::CaseInsensitive), qPrintable(told.text));
        QFile log(errorlog::filePath(data.path()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logged = log.readAll();
        QCOMPARE(logged.count('\n'), 1);
        QVERIFY2(logged.toUpper().contains("NO_SUCH_REBUILD_STEP"), logged.constData());

        // Stored, and its account waits for the next rebuild, which counts it.
        QCOMPARE(totalsOf(m_register).section(QLatin1Char('|'), 0, 1), QStringLiteral("100.00|1"));
        QCOMPARE(paidInLedger(m_account), QStringLiteral("0.00"));
        QCOMPARE(rows(QStringLiteral("select REBUILD_WAIT_NOMLS_ID from T_REBUILD_WAIT")),
                 QStringList{QString::number(m_account)});
        writer.midway = {};
        writer.finishWaitingRebuilds();
        QCOMPARE(paidInLedger(m_account), QStringLiteral("100.00"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
    }

    // A deleted payment (or register) is gone at its commit: a rebuild that
    // then meets another user's hold on the account's amounts due is told as
    // delayed, the account stays waiting and not current, and the next
    // rebuild of the waiting accounts takes the money out of the ledger.
    void aDeleteWhoseRebuildFailsIsToldAndLeftWaiting_data()
    {
        QTest::addColumn<bool>("wholeRegister");
        QTest::newRow("a payment") << false;
        QTest::newRow("its register") << true;
    }
    void aDeleteWhoseRebuildFailsIsToldAndLeftWaiting()
    {
        QFETCH(bool, wholeRegister);
        Dialogue dlg;
        PaymentWriter writer;
        Payment p = payment(m_account, "150.00");
        QCOMPARE(writer.save(p, {}, dlg.make()), SaveResult::Saved);
        QCOMPARE(paidInLedger(m_account), QStringLiteral("150.00"));
        std::unique_ptr<HeldRows> held;
        writer.midway = [&](const QString &step, int) {
            if (step == QLatin1String("committed"))
                held = std::make_unique<HeldRows>(m_db->set.chargesPath(), m_account);
        };
        QStringList notices;
        const auto told = [&](const QString &t) { notices << t; };
        if (wholeRegister)
            writer.deleteRegister(m_register, told);
        else
            writer.deletePayment(p.npp, told);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].startsWith(QStringLiteral("Запись удалена. Суммы к оплате л/с пока не пересчитаны")),
                 qPrintable(notices[0]));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));
        if (wholeRegister)
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_PAY_REESTR")), qint64(0));
        else
            QCOMPARE(totalsOf(m_register).section(QLatin1Char('|'), 0, 1), QStringLiteral("0.00|0"));
        QCOMPARE(rows(QStringLiteral("select REBUILD_WAIT_NOMLS_ID from T_REBUILD_WAIT")),
                 QStringList{QString::number(m_account)});
        const billing::LedgerPeriod period{2, 2010, QStringLiteral("Март 2010")};
        auto current = [&] {
            return billing::RebuildAmountsDue(app().IBDatabase1, app().IBDatabaseNach, period).isCurrent(m_account);
        };
        QVERIFY(!current());

        held->release();
        writer.midway = {};
        writer.finishWaitingRebuilds();
        QCOMPARE(paidInLedger(m_account), QStringLiteral("0.00"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
        QVERIFY(current());
    }

    // Another user's full recalculation holds its lock (his program took it
    // on an attachment of its own). A new payment, a payment saved again, a
    // payment's delete and a register's delete are booked and write no
    // ledger beside it: the amounts due stay as they were, the account stays
    // marked for the run, and the cashier is told that its amounts due follow
    // the run, naming its user. Another save to the account meanwhile is
    // refused in the run's words (its amounts due do not count the first
    // change) and writes nothing; not so when the marks are being taken away
    // by another transaction. Once the run is over the first reader counts
    // what was booked. A lock of this attachment's own run is no
    // other user's: there the save rebuilds at once, as always.
    void aWriteBesideAnotherUsersRunLeavesTheLedgerToTheRun_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("ownRun");
        QTest::addColumn<QString>("paidAfter");
        QTest::newRow("new payment") << "save" << false << "220.00";
        QTest::newRow("payment saved again") << "resave" << false << "130.00";
        QTest::newRow("payment deleted") << "delete" << false << "70.00";
        QTest::newRow("register deleted") << "register" << false << "70.00";
        QTest::newRow("new payment, own run") << "save" << true << "150.00";
    }
    void aWriteBesideAnotherUsersRunLeavesTheLedgerToTheRun()
    {
        QFETCH(QString, write);
        QFETCH(bool, ownRun);
        QFETCH(QString, paidAfter);
        Dialogue dlg;
        SaveDialogue sd = dlg.make();
        QStringList refused, notices;
        sd.refuse = [&](const QString &t) { refused << t; };
        sd.notice = [&](const QString &t) { notices << t; };
        PaymentWriter writer;
        Payment p = payment(m_account, "100.00");
        QCOMPARE(writer.save(p, {}, sd), SaveResult::Saved);
        QCOMPARE(paidInLedger(m_account), QStringLiteral("100.00"));
        const QStringList ledgerBefore = ledgerOf(m_account);
        const auto marks = [&] {
            return scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT where REBUILD_WAIT_NOMLS_ID = ?"),
                          {m_account});
        };

        fb::Database other(m_db->set.mainPath());
        other.setParams(testsupport::anotherProgram());
        other.open();
        std::unique_ptr<billing::RecalcLock> own;
        if (ownRun)
            own = std::make_unique<billing::RecalcLock>(app().IBDatabase1, QStringLiteral("Пересчитать начисления всех л.с"));
        else
            QVERIFY(scalar(QStringLiteral("select TOKEN from RECALC_LOCK_TAKE('RECALC', 7, 'Петрова А.А.', 0, "
                                          "'Пересчитать начисления всех л.с', 180)"),
                           {}, &other)
                    > 0);
        billing::RecalcLockHolder run;
        QCOMPARE(billing::RecalcLock::state(app().IBDatabase1, &run),
                 ownRun ? billing::RecalcLock::State::Mine : billing::RecalcLock::State::Held);

        const qint64 paymentsBefore = scalar(QStringLiteral("select count(*) from T_OPLATLS"));
        if (write == QLatin1String("save")) {
            Payment more = payment(m_account, "50.00");
            QCOMPARE(writer.save(more, {}, sd), SaveResult::Saved);
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), paymentsBefore + 1);
        } else if (write == QLatin1String("resave")) {
            p.amount = dec("60.00");
            QCOMPARE(writer.save(p, {}, sd), SaveResult::Saved);
            QCOMPARE(scalar(QStringLiteral("select cast(sum(OPLAT_SUMMA) as integer) from T_OPLAT")), qint64(60));
        } else if (write == QLatin1String("delete")) {
            writer.deletePayment(p.npp, sd.notice);
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));
        } else {
            writer.deleteRegister(m_register, sd.notice);
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_PAY_REESTR")), qint64(0));
        }
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join('\n')));
        if (ownRun) {
            QVERIFY2(notices.isEmpty(), qPrintable(notices.join('\n')));
            QCOMPARE(paidInLedger(m_account), paidAfter);
            return;
        }
        const EntryWrite done = write == QLatin1String("delete") || write == QLatin1String("register")
                                    ? EntryWrite::Deleted
                                    : EntryWrite::Saved;
        QCOMPARE(notices, QStringList{rebuildAfterRunNotice(run, done)});
        QVERIFY2(notices[0].contains(QStringLiteral("Петрова А.А.")), qPrintable(notices[0]));
        QCOMPARE(ledgerOf(m_account), ledgerBefore);
        QVERIFY(marks() > 0);

        // The ledger does not count the first change: nothing is spread over it.
        const qint64 paymentsNow = scalar(QStringLiteral("select count(*) from T_OPLATLS"));
        Payment second = payment(m_account, "70.00", registerOf("18"));
        QCOMPARE(writer.save(second, {}, sd), SaveResult::Refused);
        QCOMPARE(refused, QStringList{waitingBesideRunRefusal(run)});
        QVERIFY2(refused[0].startsWith(QStringLiteral("Пересчет начислений сейчас выполняет пользователь Петрова А.А. "
                                                      "(\"Пересчитать начисления всех л.с\"")),
                 qPrintable(refused[0]));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), paymentsNow);
        QCOMPARE(ledgerOf(m_account), ledgerBefore);
        // Marks another transaction is taking away (the run's own, as it
        // commits) stand for no change the ledger misses: that save goes on.
        {
            fb::Transaction removing(&other);
            removing.start();
            fb::Query gone(&other, &removing);
            gone.setSql(QStringLiteral("delete from T_REBUILD_WAIT where REBUILD_WAIT_NOMLS_ID = ?"));
            gone.setParam(0, m_account);
            gone.exec();
            QCOMPARE(writer.save(second, {}, sd), SaveResult::Saved);
            removing.rollback();
        }
        QCOMPARE(refused.size(), 1);

        // The run is over; the first reader counts what was booked.
        other.close();
        const billing::WaitingRebuilds left = billing::rebuildWaitingAccounts(
            app().IBDatabase1, app().IBDatabaseNach, billing::LedgerPeriod{2, 2010, QStringLiteral("Март 2010")});
        QVERIFY(left.whole());
        QCOMPARE(paidInLedger(m_account), paidAfter);
        QCOMPARE(marks(), qint64(0));
    }

    void aSaveIntoWhatAnotherUserDeletedWritesNothing_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::newRow("the register, a new payment") << "register";
        QTest::newRow("the payment, its update") << "payment";
    }
    void aSaveIntoWhatAnotherUserDeletedWritesNothing()
    {
        QFETCH(QString, deleted);
        Dialogue dlg;
        SaveDialogue sd = dlg.make();
        QStringList refused;
        sd.refuse = [&](const QString &t) { refused << t; };
        PaymentWriter writer;
        Payment p = payment(m_account, "100.00");
        if (deleted == QLatin1String("payment")) {
            QCOMPARE(writer.save(p, {}, sd), SaveResult::Saved);
            // Another user deletes it from the register's list.
            PaymentWriter other;
            other.deletePayment(p.npp);
        } else {
            PaymentWriter other;
            other.deleteRegister(m_register);
        }
        p.amount = dec("150.00");
        QCOMPARE(writer.save(p, {}, sd), SaveResult::Refused);
        QCOMPARE(refused, QStringList{deleted == QLatin1String("payment")
                                          ? QStringLiteral("Эта запись удалена другим пользователем. Изменения не записаны.")
                                          : QStringLiteral("Этот реестр удален другим пользователем. Оплата не записана.")});
        // Nothing counts as paid that no list shows.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLAT")), qint64(0));
        QCOMPARE(paidInLedger(m_account), QStringLiteral("0.00"));
    }

    // Another user saves a payment into the register while its delete has
    // marked the register's accounts and not yet deleted: the payment is
    // either refused as into a deleted register, or deleted with its account
    // marked and rebuilt; never left, nor deleted while its account's ledger
    // still counts it and says it is current.
    void aPaymentSavedWhileItsRegisterIsDeletedIsRefusedOrDeletedWithItsAccountMarked()
    {
        const int second = account(QStringLiteral("1002"));
        charge(second, m_water, "150.00");
        Dialogue dlg;
        PaymentWriter writer;
        Payment first = payment(m_account, "600.00");
        QCOMPARE(writer.save(first, {}, dlg.make()), SaveResult::Saved);

        // The other user works on connections of his own.
        fb::Database otherMain, otherCharges;
        otherMain.setDatabaseName(m_db->set.mainPath());
        otherCharges.setDatabaseName(m_db->set.chargesPath());
        for (fb::Database *db : {&otherMain, &otherCharges}) {
            db->setParams({QStringLiteral("lc_ctype=UTF8")});
            db->open();
        }
        const billing::LedgerPeriod period{2, 2010, QStringLiteral("Март 2010")};
        auto other = std::make_unique<PaymentWriter>(otherMain, otherCharges, period);
        Dialogue otherDlg;
        SaveDialogue otherDialogue = otherDlg.make();
        QStringList otherRefused;
        otherDialogue.refuse = [&](const QString &t) { otherRefused << t; };
        std::optional<SaveResult> otherSaved;
        writer.midway = [&](const QString &step, int) {
            if (step != QLatin1String("marked") || otherSaved)
                return;
            Payment p = payment(second, "150.00");
            otherSaved = other->save(p, {}, otherDialogue);
        };
        writer.deleteRegister(m_register);
        writer.midway = {};
        other.reset(); // its marks of accounts it rebuilt go with it

        QVERIFY(otherSaved.has_value());
        if (*otherSaved == SaveResult::Refused)
            QCOMPARE(otherRefused,
                     QStringList{QStringLiteral("Этот реестр удален другим пользователем. Оплата не записана.")});
        else
            QCOMPARE(*otherSaved, SaveResult::Saved);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_PAY_REESTR")), qint64(0));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(0));
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLAT")), qint64(0));
        // Whatever the ledger says is current counts no payment.
        billing::RebuildAmountsDue rebuild(app().IBDatabase1, app().IBDatabaseNach, period);
        for (int acc : {m_account, second}) {
            QVERIFY(rebuild.isCurrent(acc));
            QCOMPARE(paidInLedger(acc), QStringLiteral("0.00"));
        }
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
    }

    void killedRunsAreFinishedByTheNextOne_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("written");
        QTest::newRow("save, before its commit") << "save" << "marked" << false;
        QTest::newRow("save, after its commit") << "save" << "committed" << true;
        QTest::newRow("delete, before its commit") << "delete" << "deleted" << false;
        QTest::newRow("delete, among the rebuilds") << "delete" << "rebuild" << true;
    }

    void killedRunsAreFinishedByTheNextOne()
    {
        QFETCH(QString, command);
        QFETCH(QString, step);
        QFETCH(bool, written);
        const int second = account(QStringLiteral("1002"));
        charge(second, m_water, "70.00");
        Dialogue dlg;
        if (command == QLatin1String("delete")) {
            PaymentWriter writer;
            Payment a = payment(m_account, "600.00");
            Payment b = payment(second, "70.00");
            QCOMPARE(writer.save(a, {}, dlg.make()), SaveResult::Saved);
            QCOMPARE(writer.save(b, {}, dlg.make()), SaveResult::Saved);
        }
        const QString died = runChildUntil(command, step);
        QVERIFY2(died.isEmpty(), qPrintable(died));

        const qint64 waiting = scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT"));
        if (command == QLatin1String("save")) {
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(written ? 1 : 0));
            QCOMPARE(waiting, qint64(written ? 1 : 0));
        } else {
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_OPLATLS")), qint64(written ? 0 : 2));
            QCOMPARE(waiting, qint64(written ? 2 : 0));
        }
        // The next run rebuilds what was left; the ledger then agrees with
        // the lines.
        PaymentWriter next;
        next.finishWaitingRebuilds();
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(0));
        for (int acc : {m_account, second}) {
            const QString lines =
                rows(QStringLiteral("select coalesce(sum(OPLAT_SUMMA), 0) from T_OPLAT where OPLAT_NOMLS_ID = ?"), {acc})
                    .value(0);
            QCOMPARE(paidInLedger(acc), Decimal::parse(lines)->toString(2));
        }
    }

    // The ledger marks of a register delete: a kill before its commit leaves
    // the accounts as current as they were; after its commit (before or
    // among the rebuilds) both stay marked and waiting, not current, until
    // the next run rebuilds them, which leaves them current and unmarked.
    void aKilledRegisterDeleteLeavesItsAccountsMarkedUntilTheNextRun_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("committed");
        QTest::newRow("after its marks, before its deletes") << "marked" << false;
        QTest::newRow("before its commit") << "deleted" << false;
        QTest::newRow("after its commit") << "committed" << true;
        QTest::newRow("among the rebuilds") << "rebuild" << true;
    }
    void aKilledRegisterDeleteLeavesItsAccountsMarkedUntilTheNextRun()
    {
        QFETCH(QString, step);
        QFETCH(bool, committed);
        const int second = account(QStringLiteral("1002"));
        charge(second, m_water, "70.00");
        {
            Dialogue dlg;
            PaymentWriter writer;
            Payment a = payment(m_account, "600.00");
            a.penalty = dec("5.00");
            dlg.bookPenalty = true;
            Payment b = payment(second, "70.00");
            QCOMPARE(writer.save(a, {}, dlg.make()), SaveResult::Saved);
            QCOMPARE(writer.save(b, {}, dlg.make()), SaveResult::Saved);
        }
        const billing::LedgerPeriod period{2, 2010, QStringLiteral("Март 2010")};
        auto current = [&](int acc) {
            return billing::RebuildAmountsDue(app().IBDatabase1, app().IBDatabaseNach, period).isCurrent(acc);
        };
        auto marks = [](int acc) {
            return scalar(QStringLiteral("select count(*) from T_LEDGER_CHANGED where LEDGER_CHANGED_LS_ID = ?"), {acc});
        };
        for (int acc : {m_account, second}) {
            QVERIFY(current(acc));
            QCOMPARE(marks(acc), qint64(0));
        }

        const QString died = runChildUntil(QStringLiteral("delete"), step);
        QVERIFY2(died.isEmpty(), qPrintable(died));

        for (int acc : {m_account, second}) {
            QCOMPARE(current(acc), !committed);
            // One mark of the delete's transaction per account, however
            // many of its rows the account had.
            QCOMPARE(marks(acc), qint64(committed ? 1 : 0));
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_REBUILD_WAIT where REBUILD_WAIT_NOMLS_ID = ?"), {acc}),
                     qint64(committed ? 1 : 0));
        }
        PaymentWriter next;
        next.finishWaitingRebuilds();
        for (int acc : {m_account, second}) {
            QVERIFY(current(acc));
            QCOMPARE(marks(acc), qint64(0));
        }
        QCOMPARE(paidInLedger(m_account), (committed ? QStringLiteral("0.00") : QStringLiteral("600.00")));
        QCOMPARE(paidInLedger(second), (committed ? QStringLiteral("0.00") : QStringLiteral("70.00")));
    }
};

// A child process of the kill test: one save or register delete on the
// files of the parent's set, dying at the named step without any cleanup.
static int childMain()
{
    const QStringList what = qEnvironmentVariable(kChildStep).split(QLatin1Char(':'));
    AppContext &a = app();
    a.IBDatabase1.setDatabaseName(qEnvironmentVariable(kChildMain));
    a.IBDatabaseNach.setDatabaseName(qEnvironmentVariable(kChildCharges));
    a.IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
    a.IBDatabaseNach.setParams({QStringLiteral("lc_ctype=UTF8")});
    a.IBDatabase1.open();
    a.IBDatabaseNach.open();
    a.CurrentPeriodYear = 2010;
    a.CurrentPeriodMonth = 2;
    a.CurrentPeriodName = QStringLiteral("Март 2010");
    PaymentWriter writer;
    writer.midway = [step = what.value(1)](const QString &s, int) {
        if (s == step)
            std::_Exit(3);
    };
    const int reg = qEnvironmentVariableIntValue("PAYMENTS_CHILD_REGISTER");
    if (what.value(0) == QLatin1String("save")) {
        Payment p;
        p.registerKey = reg;
        p.account = qEnvironmentVariableIntValue("PAYMENTS_CHILD_ACCOUNT");
        p.month = 2;
        p.year = 2010;
        p.amount = dec("600.00");
        p.slice = kWhole;
        writer.save(p, {}, {});
    } else {
        writer.deleteRegister(reg);
    }
    return 0; // the step was never reached
}

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    if (qEnvironmentVariableIsSet(kChildStep))
        return childMain();
    TestPayments t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_payments.moc"
