#include "accounts/residentrecount.h"

#include "billing/fullrecalc.h"
#include "billing/moneyguard.h"
#include "billing/sharedistribution.h"

#include "accounts/accountstore.h"
#include "billing/sharedistributionwindows.h"
#include "platform/fbdb.h"
#include "shell/appcontext.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"
#include "platform/fbhelpers.h"

#include <QApplication>
#include <QHash>

#include <algorithm>

namespace accounts {

namespace {

// The three counts of an account outside shares or of one share.
struct Counts {
    qint64 absent = 0, permanent = 0, temporary = 0;
    Counts &operator+=(const Counts &o)
    {
        absent += o.absent;
        permanent += o.permanent;
        temporary += o.temporary;
        return *this;
    }
    Counts operator+(const Counts &o) const { return Counts(*this) += o; }
};

// One prepared call of a write procedure, run only where the stored value
// differs from the counted one (a NULL differs from every count).
struct Write {
    fb::Query q;
    Write(fb::Database &main, fb::Transaction &tr, const QString &call) : q(&main, &tr)
    {
        q.setSql(QStringLiteral("execute procedure ") + call);
    }
    static bool differs(const fb::Value &stored, qint64 counted) { return stored.isNull() || stored.toInt() != counted; }
    void operator()(const QList<fb::Value> &params)
    {
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.exec();
    }
};

// The three writes of an account's own counts or of a share's counts.
struct CountWrites {
    Write absent, permanent, temporary;
    CountWrites(fb::Database &main, fb::Transaction &tr, const char *absentProc, const char *permanentProc,
                const char *temporaryProc)
        : absent(main, tr, QString::fromLatin1(absentProc) + QStringLiteral("(?, ?)")),
          permanent(main, tr, QString::fromLatin1(permanentProc) + QStringLiteral("(?, ?)")),
          temporary(main, tr, QString::fromLatin1(temporaryProc) + QStringLiteral("(?, ?)"))
    {
    }
    // `stored` holds the absent, permanent and temporary counts from `at` on.
    void operator()(int key, const QVector<fb::Value> &stored, int at, const Counts &c)
    {
        if (Write::differs(stored.at(at), c.absent))
            absent({key, c.absent});
        if (Write::differs(stored.at(at + 1), c.permanent))
            permanent({key, c.permanent});
        if (Write::differs(stored.at(at + 2), c.temporary))
            temporary({key, c.temporary});
    }
};

// The accounts of `batch` (keys ascending) recounted in the caller's
// transaction.
void recountBatch(fb::Database &main, fb::Transaction &tr, const QList<int> &batch)
{
    const fb::Value first = batch.first(), last = batch.last();
    const auto inBatch = [&](int account) { return std::binary_search(batch.cbegin(), batch.cend(), account); };
    auto read = [&](const QString &sql) {
        fb::Query q(&main, &tr);
        q.setSql(sql);
        q.setParam(0, first);
        q.setParam(1, last);
        q.open();
        return q.rows();
    };
    // The residents counted as CountResidents counts them: not archived, by
    // residence type; outside shares (a share key below 1) under share 0.
    // A resident without a share key counts nowhere, as there. Only the
    // account key narrows the read: a condition on the share key would let
    // the engine walk the share index, where nearly every resident has -1.
    QHash<QPair<int, int>, Counts> counted;
    for (const auto &r : read(QStringLiteral(
             "select GILEC_NOMLS_ID, iif(GILEC_DOLI_ID < 1, 0, GILEC_DOLI_ID), GILEC_TIPPROG_ID, count(GILEC_NPP) "
             "from T_GILEC where GILEC_NOMLS_ID between ? and ? and GILEC_ARHIVE <> 1 "
             "and GILEC_TIPPROG_ID in (0, 1, 2) group by 1, 2, 3"))) {
        if (r.at(1).isNull())
            continue;
        Counts &c = counted[qMakePair(int(r.at(0).toInt()), int(r.at(1).toInt()))];
        const qint64 n = r.at(3).toInt();
        switch (r.at(2).toInt()) {
        case 0: c.permanent += n; break;
        case 1: c.temporary += n; break;
        default: c.absent += n; c.permanent += n; break; // the absent among the permanent
        }
    }
    CountWrites ofAccount(main, tr, "T_LS_U_KVVIB", "T_LS_U_KPROG", "T_LS_U_KVPROG"),
        ofShare(main, tr, "T_DOLI_U_VVIB", "T_DOLI_U_KPROG", "T_DOLI_U_VPROG");
    Write sums(main, tr, QStringLiteral("T_LS_U_KOKGIL(?, ?, ?, ?, ?, ?, ?)"));
    // Each share's counts, and their sums per account.
    QHash<int, Counts> ofShares;
    for (const auto &r : read(QStringLiteral("select DOLI_NOMLS_ID, DOLI_NPP, DOLI_VVIB, DOLI_PPROG, DOLI_VPROG "
                                             "from T_DOLI where DOLI_NOMLS_ID between ? and ?"))) {
        const int account = int(r.at(0).toInt()), share = int(r.at(1).toInt());
        if (!inBatch(account))
            continue;
        const Counts c = counted.value(qMakePair(account, share));
        ofShare(share, r, 2, c);
        ofShares[account] += c;
    }
    // The account's own counts, then the sums over its shares and the totals.
    for (const auto &r : read(QStringLiteral(
             "select LS_NPP, LS_KVVIB, LS_KPROG, LS_KVPROG, LS_KPROG_DOLI, LS_KVPROG_DOLI, LS_KVVIB_DOLI, "
             "LS_KPROG_ALL, LS_KVPROG_ALL, LS_KVVIB_ALL from T_LS where LS_NPP between ? and ?"))) {
        const int account = int(r.at(0).toInt());
        if (!inBatch(account))
            continue;
        const Counts own = counted.value(qMakePair(account, 0));
        ofAccount(account, r, 1, own);
        const Counts shares = ofShares.value(account), all = shares + own;
        const qint64 want[6] = {shares.permanent, shares.temporary, shares.absent,
                                all.permanent,    all.temporary,    all.absent};
        bool same = true;
        for (int i = 0; i < 6; ++i)
            same = same && !Write::differs(r.at(4 + i), want[i]);
        if (!same)
            sums({account, want[0], want[1], want[2], want[3], want[4], want[5]});
    }
}

} // namespace

void CountResidents(fb::Database &main, fb::Transaction &tr, int accountNpp, int shareNpp)
{
    // The account editor counts the same way; both write the same columns,
    // so they must never disagree.
    recountIn(main, tr, shareNpp, accountNpp);
}

void CountShareResidents(fb::Database &main, fb::Transaction &tr, int accountNpp)
{
    sharesIn(main, tr, accountNpp);
}

void SumResidentCounts(fb::Database &main, fb::Transaction &tr, int accountNpp)
{
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral(
        "select coalesce(sum(DOLI_PPROG), 0), coalesce(sum(DOLI_VPROG), 0), coalesce(sum(DOLI_VVIB), 0) "
        "from T_DOLI where DOLI_NOMLS_ID = ?"));
    q.setParam(0, accountNpp);
    q.open();
    const qint64 kprogDoli = q.field(0).toInt(), kvprogDoli = q.field(1).toInt(), kvvibDoli = q.field(2).toInt();
    q.close();
    fb::Query own(&main, &tr);
    own.setSql(QStringLiteral("select coalesce(LS_KPROG, 0), coalesce(LS_KVPROG, 0), coalesce(LS_KVVIB, 0) "
                              "from T_LS where LS_NPP = ?"));
    own.setParam(0, accountNpp);
    own.open();
    if (own.isEmpty())
        return;
    const qint64 kprog = own.field(0).toInt(), kvprog = own.field(1).toInt(), kvvib = own.field(2).toInt();
    own.close();
    fb::StoredProc sp(&main, &tr);
    sp.setProcName(QStringLiteral("T_LS_U_KOKGIL"));
    sp.setParam(QStringLiteral("LS_NPP"), accountNpp);
    sp.setParam(QStringLiteral("LS_KPROG_DOLI"), kprogDoli);
    sp.setParam(QStringLiteral("LS_KVPROG_DOLI"), kvprogDoli);
    sp.setParam(QStringLiteral("LS_KVVIB_DOLI"), kvvibDoli);
    sp.setParam(QStringLiteral("LS_KPROG_ALL"), kprogDoli + kprog);
    sp.setParam(QStringLiteral("LS_KVPROG_ALL"), kvprogDoli + kvprog);
    sp.setParam(QStringLiteral("LS_KVVIB_ALL"), kvvibDoli + kvvib);
    sp.execProc();
}

void SelectGilecDoli_OK(fb::Database &main, fb::Transaction &tr, int accountNpp)
{
    CountResidents(main, tr, accountNpp, -1);
    CountShareResidents(main, tr, accountNpp);
    SumResidentCounts(main, tr, accountNpp);
}

void SelectGilecDoli_OK(fb::Database &main, int accountNpp)
{
    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] { SelectGilecDoli_OK(main, tr, accountNpp); });
}

void recountResidents(fb::Database &main, const QList<int> &accounts, const std::function<void(int)> &done, int perBatch)
{
    const int step = qMax(1, perBatch);
    for (int from = 0; from < accounts.size(); from += step) {
        const QList<int> batch = accounts.mid(from, step);
        fb::Transaction tr(&main);
        fb::inTransaction(tr, [&] { recountBatch(main, tr, batch); });
        if (done)
            done(int(from + batch.size()));
    }
}

QString residentRecountCommand()
{
    return QStringLiteral("Пересчитать кол-во жильцов в л.с.");
}

int recountAllAccounts(fb::Database &main, const std::function<void(int, int)> &progress)
{
    const billing::MoneyRun run(main, residentRecountCommand());
    QList<int> accounts;
    {
        fb::Query q(&main);
        q.setSql(QStringLiteral("select LS_NPP from T_LS order by LS_NPP"));
        q.open();
        for (; !q.eof(); q.next())
            accounts << int(q.field(0).toInt());
        q.transaction()->commit();
    }
    if (progress)
        progress(0, int(accounts.size()));
    for (int i = 0; i < accounts.size(); ++i) {
        SelectGilecDoli_OK(main, accounts[i]);
        if (progress)
            progress(i + 1, int(accounts.size()));
    }
    return int(accounts.size());
}

void runResidentRecount()
{
    GaugeWindow *gauge = AGauge();
    // The window goes away however the run ends; an error then reaches the
    // application's handler.
    struct Closer {
        GaugeWindow *g;
        ~Closer() { g->hide(); }
    } closer{gauge};
    try {
        recountAllAccounts(app().IBDatabase1, [&](int done, int total) {
            if (done == 0) {
                gauge->start(qMax(0, total - 1));
                gauge->show();
            } else {
                gauge->setProgress(qMin(done, total - 1));
            }
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const billing::RecalcLockBusy &busy) {
        gauge->hide();
        billing::tellRefusal(busy);
    }
}

void registerRecountAndShareWindows()
{
    windows::registerAction(QStringLiteral("Jil1"), [] { runResidentRecount(); });
    billing::registerShareDistributionWindows();
    // The full recalculations recount the residents and spread the charges to
    // the shares of every account with the same rules as the account editor.
    billing::recalcHooks().recountResidents = [](fb::Database &db, int account) { SelectGilecDoli_OK(db, account); };
    billing::recalcHooks().distributeShares = [](fb::Database &db, int account) { billing::zapisraspdola(db, account); };
    billing::recalcHooks().recountResidentsOfAll = [](fb::Database &db, const QList<int> &list,
                                                      const std::function<void(int)> &done) {
        recountResidents(db, list, done);
    };
    billing::recalcHooks().distributeSharesOfAll = [](fb::Database &db, const QList<int> &list,
                                                      const std::function<void(int)> &done) {
        billing::zapisraspdola(db, list, done);
    };
    billing::recalcHooks().distributeSharesInRun = [](fb::Database &db, fb::Transaction &tr, const QList<int> &list,
                                                      const std::function<void(int)> &done) {
        billing::zapisraspdola(db, tr, list, done);
    };
}

} // namespace accounts
