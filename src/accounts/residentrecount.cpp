#include "accounts/residentrecount.h"

#include "billing/fullrecalc.h"
#include "billing/sharedistribution.h"

#include "accounts/accountstore.h"
#include "billing/sharedistributionwindows.h"
#include "platform/fbdb.h"
#include "shell/appcontext.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"
#include "platform/fbhelpers.h"

#include <QApplication>

namespace accounts {

namespace {
}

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

int recountAllAccounts(fb::Database &main, const std::function<void(int, int)> &progress)
{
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
    recountAllAccounts(app().IBDatabase1, [&](int done, int total) {
        if (done == 0) {
            gauge->start(qMax(0, total - 1));
            gauge->show();
        } else {
            gauge->setProgress(qMin(done, total - 1));
        }
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

void registerRecountAndShareWindows()
{
    windows::registerAction(QStringLiteral("Jil1"), [] { runResidentRecount(); });
    billing::registerShareDistributionWindows();
    // The full recalculations recount the residents and spread the charges to
    // the shares of every account with the same rules as the account editor.
    billing::recalcHooks().recountResidents = [](fb::Database &db, int account) { SelectGilecDoli_OK(db, account); };
    billing::recalcHooks().distributeShares = [](fb::Database &db, int account) { billing::zapisraspdola(db, account); };
}

} // namespace accounts
