#include "accounts/rooms.h"
#include "platform/fbhelpers.h"
#include "refbooks/usagecheck.h"

namespace accounts {

namespace {


void recountRooms(fb::Database &main, fb::Transaction &tr, int accountNpp)
{
    fb::StoredProc sp(&main, &tr);
    sp.setProcName(QStringLiteral("INSERT_LS_KOMLS"));
    sp.setParam(QStringLiteral("NOMLS_ID"), accountNpp);
    sp.execProc();
}

} // namespace

const QStringList &roomColumns()
{
    static const QStringList cols{QStringLiteral("NUMLS_KOMNAT_NOMLS_ID"),     QStringLiteral("NUMLS_KOMNAT_GP"),
                                  QStringLiteral("NUMLS_KOMNAT_TIPKOMNAT_ID"), QStringLiteral("NUMLS_KOMNAT_SHKAF"),
                                  QStringLiteral("NUMLS_KOMNAT_NOMERCIFRA"),   QStringLiteral("NUMLS_KOMNAT_NOMERBUKVA"),
                                  QStringLiteral("NUMLS_KOMNAT_OP")};
    return cols;
}

int writeRoom(fb::Database &main, const Card &values, int npp, const std::function<void()> &midway)
{
    int result = npp;
    fb::inNewTransaction(main, [&](fb::Transaction &tr) {
        const bool insert = npp < 0;
        // The room's kind is held until the commit.
        result = int(usage::writeHoldingReferences(main, tr, QStringLiteral("T_NUMLS_KOMNAT"), insert ? -1 : npp, [&] {
            fb::StoredProc sp(&main, &tr);
            sp.setProcName(insert ? QStringLiteral("T_NUMLS_KOMNAT_I") : QStringLiteral("T_NUMLS_KOMNAT_U"));
            if (!insert)
                sp.setParam(QStringLiteral("NUMLS_KOMNAT_NPP"), npp);
            for (const QString &c : roomColumns()) {
                fb::Value v = values.value(c);
                if (v.isNull() && c == QLatin1String("NUMLS_KOMNAT_TIPKOMNAT_ID"))
                    v = -1;
                sp.setParam(c, v);
            }
            sp.execProc();
            return insert ? sp.output(QStringLiteral("NPP_OUT")).toInt() : qint64(npp);
        }));
        if (midway)
            midway();
        recountRooms(main, tr, int(values.value(QStringLiteral("NUMLS_KOMNAT_NOMLS_ID"), -1).toInt()));
    });
    return result;
}

void deleteRoom(fb::Database &main, int npp, const std::function<void()> &midway)
{
    fb::inNewTransaction(main, [&](fb::Transaction &tr) {
        int account = -1;
        {
            fb::Query q(&main, &tr);
            q.setSql(QStringLiteral("select NUMLS_KOMNAT_NOMLS_ID from T_NUMLS_KOMNAT where NUMLS_KOMNAT_NPP = ?"));
            q.setParam(0, npp);
            q.open();
            if (!q.isEmpty())
                account = int(q.field(0).toInt());
        }
        fb::StoredProc sp(&main, &tr);
        sp.setProcName(QStringLiteral("T_NUMLS_KOMNAT_D"));
        sp.setParam(QStringLiteral("NUMLS_KOMNAT_NPP"), npp);
        sp.execProc();
        if (midway)
            midway();
        if (account >= 0)
            recountRooms(main, tr, account);
    });
}

} // namespace accounts
