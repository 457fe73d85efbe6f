/*
 * Moves balances left under service groups that are not charged to another group of the same
 * service. The amounts-due rows of one slice are read from the charges database, paired in memory,
 * and booked in the main database as pairs of manual recalculations. Pairing works with indexes
 * into the rows, so rows and moves must stay together until booking ends. The transfer document
 * that groups the entries is saved and deleted by separate functions, and its key is passed in by
 * the caller.
 */
#include "billing/balancetransfer.h"

#include "billing/moneyguard.h"
#include "platform/fbdb.h"
#include "shell/appcontext.h"

namespace billing {

// An opening balance of 100 with a net charge of -30 gives 70 to move; with a net charge of 50 it
// gives 0, which makes the row a possible target.
Decimal DueBalance::movable() const
{
    if (netCharge > Decimal())
        return Decimal();
    return saldoIn + netCharge;
}

QList<BalanceMove> pairBalances(const QList<DueBalance> &rows)
{
    // Computed once and left unchanged while pairing. For one service with balances 70, 0 and 20,
    // rows 0 and 2 both move into row 1, which still counts as 0 for the second.
    QList<Decimal> balances;
    for (const DueBalance &r : rows)
        balances.append(r.movable());
    QList<BalanceMove> out;
    for (int i = 0; i < rows.size(); ++i) {
        if (balances[i].isZero())
            continue;
        for (int j = 0; j < rows.size(); ++j) {
            // A row that finds no zero row of its own service code yields no move, and its balance
            // stays where it is.
            if (j == i || !balances[j].isZero() || rows[j].serviceCode != rows[i].serviceCode)
                continue;
            out.append({i, j, balances[i]});
            break;
        }
    }
    return out;
}

QList<DueBalance> readDueBalances(fb::Database &main, fb::Database &charges, int account, int share, int certificate,
                                  int rateRecalc)
{
    // Both stay 0 when there is no settings row, and the query below then looks for month 0 of
    // year 0.
    int month0 = 0, year = 0;
    {
        fb::Transaction tr(&main);
        fb::Query q(&main, &tr);
        q.setSql(QStringLiteral(" select first 1 GLOBAL_SETTINGS_YEAR, GLOBAL_SETTINGS_MONTH from T_GLOBAL_SETTINGS "));
        q.open();
        if (!q.isEmpty()) {
            year = int(q.field(0).toInt());
            month0 = int(q.field(1).toInt());
        }
        tr.commit();
    }
    // A key below 1 produces a condition without a placeholder, so null, 0 and negative values in
    // the column all count as having no key.
    auto slice = [](const QString &column, int key) {
        return key < 1 ? QStringLiteral(" and coalesce(%1, 0) < 1 ").arg(column)
                       : QStringLiteral(" and %1 = ? ").arg(column);
    };
    // Nulls count as 0 in every sum: a charge of 100, a recalculation of 20 and benefit losses of
    // 30 give a net of 90. The ordering decides which zero row is first, and so which group
    // receives a balance.
    QStringList sql{
        QStringLiteral(" select KOPLATE_NPP, KOPLATE_USLUG_ID, KOPLATE_USLUG_NPP, KOPLATE_USLUGS_ID, "),
        QStringLiteral(" coalesce(KOPLATE_SALDO_IN, 0), "),
        QStringLiteral(" coalesce(KOPLATE_NACHFULL, 0) + coalesce(KOPLATE_NACHFULLPER, 0) "
                       " - coalesce(KOPLATE_LGPOTERIFULL, 0) - coalesce(KOPLATE_LGPOTERIFULLPER, 0) "
                       " - coalesce(KOPLATE_SUBSID_NACH, 0) - coalesce(KOPLATE_SUBSIDPER, 0) as ITOGONACH "),
        QStringLiteral(" from T_KOPLATE "),
        QStringLiteral(" where KOPLATE_NOMLS_ID = ? and KOPLATE_SETTINGS_MONTH = ? and KOPLATE_SETTINGS_YEAR = ? "),
        slice(QStringLiteral("KOPLATE_DOLI_ID"), share),
        slice(QStringLiteral("KOPLATE_SPRAVKI_ID"), certificate),
        slice(QStringLiteral("KOPLATE_STAVKIPER_ID"), rateRecalc),
        QStringLiteral(" order by KOPLATE_USLUG_NPP, KOPLATE_NPP ")};
    QList<fb::Value> params{account, month0, year};
    // Must follow the order and the threshold of the slice conditions above, as parameters are
    // bound by position. Share 7 with certificate -1 and rate recalculation 0 adds one value,
    // making four in all.
    for (int key : {share, certificate, rateRecalc})
        if (key >= 1)
            params << key;
    fb::Transaction tr(&charges);
    fb::Query q(&charges, &tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    QList<DueBalance> out;
    for (const auto &r : q.rows()) {
        DueBalance b;
        b.koplateNpp = int(r.at(0).toInt());
        b.serviceCode = int(r.at(1).toInt());
        b.serviceKey = int(r.at(2).toInt());
        // A row without a group gets -1, which keeps it apart from a group numbered 0.
        b.group = r.at(3).isNull() ? -1 : int(r.at(3).toInt());
        b.saldoIn = r.at(4).toDecimal(2);
        b.netCharge = r.at(5).toDecimal(4);
        out.append(b);
    }
    tr.commit();
    return out;
}

BalanceReallocation::BalanceReallocation() : m_main(&app().IBDatabase1), m_charges(&app().IBDatabaseNach) {}

// Keeps pointers only, so both databases must outlive this object.
BalanceReallocation::BalanceReallocation(fb::Database &main, fb::Database &charges) : m_main(&main), m_charges(&charges)
{
}

bool BalanceReallocation::ReallocateBalance(int AccountNpp, int ShareId, int CertificateId, int RateRecalcId,
                                            int DocumentId)
{
    const QList<DueBalance> rows = readDueBalances(*m_main, *m_charges, AccountNpp, ShareId, CertificateId, RateRecalcId);
    const QList<BalanceMove> moves = pairBalances(rows);
    // With nothing to move, no write transaction is opened and the money guard is not requested.
    if (moves.isEmpty())
        return false;
    // Every move of the slice in one transaction, which takes the money
    // guard: all of them are booked, or none (beside another user's run).
    fb::Transaction tr(m_main);
    inGuardedTransaction(*m_main, tr, [&] {
        for (const BalanceMove &m : moves) {
            const DueBalance &from = rows[m.from];
            const DueBalance &to = rows[m.to];
            ManualEntry minus;
            minus.account = AccountNpp;
            // The sign follows the balance: 70 books -70 on the source group and +70 on the
            // target, while a balance of -40 books +40 and then -40.
            minus.sum = -m.amount;
            minus.groupCode = from.group;
            minus.basis = transferBasis();
            minus.share = ShareId;
            minus.document = DocumentId;
            // Copying the first entry keeps account, basis, share and document equal in both; only
            // the sum and the group differ.
            ManualEntry plus = minus;
            plus.sum = m.amount;
            plus.groupCode = to.group;
            // The companions carry the service's key, as every other writer of
            // recalculation rows does.
            writeManualEntryIn(*m_main, tr, ManualKind::Recalculation, minus, from.serviceKey);
            if (midway)
                midway();
            writeManualEntryIn(*m_main, tr, ManualKind::Recalculation, plus, from.serviceKey);
        }
    });
    return true;
}

// Covers just the shares listed in T_DOLI, so an account without shares returns false. Each share
// is booked in its own transaction: if one throws, the shares after it are not reached and those
// booked before it stay.
bool BalanceReallocation::ReallocateBalanceByShares(int AccountNpp, int DocumentId)
{
    // The keys are collected and this transaction is committed before the first booking starts its
    // own.
    QList<int> shares;
    {
        fb::Transaction tr(m_main);
        fb::Query q(m_main, &tr);
        q.setSql(QStringLiteral(" select DOLI_NPP from T_DOLI where DOLI_NOMLS_ID = ? "));
        q.setParam(0, AccountNpp);
        q.open();
        for (const auto &r : q.rows())
            shares.append(int(r.at(0).toInt()));
        tr.commit();
    }
    bool any = false;
    for (int share : shares)
        if (ReallocateBalance(AccountNpp, share, -1, -1, DocumentId))
            any = true;
    return any;
}

// The 0 for no document fits saveTransferDocument, which takes a key below 1 as a request to
// insert.
int firstTransferDocument(fb::Database &main, int account)
{
    fb::Transaction tr(&main);
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral(" select first 1 PERERBRSALDO_NPP from T_PERERBRSALDO where PERERBRSALDO_NUMLS_ID = ? "));
    q.setParam(0, account);
    q.open();
    const int key = q.isEmpty() ? 0 : int(q.field(0).toInt());
    tr.commit();
    return key;
}

int saveTransferDocument(fb::Database &main, int npp, int account, const QString &basis)
{
    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] {
        fb::StoredProc sp(&main, &tr);
        const bool insert = npp < 1;
        sp.setProcName(insert ? QStringLiteral("T_PERERBRSALDO_I") : QStringLiteral("T_PERERBRSALDO_U"));
        if (!insert)
            sp.setParam(QStringLiteral("PERERBRSALDO_NPP"), npp);
        sp.setParam(QStringLiteral("PERERBRSALDO_OSNOV"), basis);
        sp.setParam(QStringLiteral("PERERBRSALDO_NUMLS_ID"), account);
        sp.execProc();
        // The lambda holds npp by reference, so the key the server assigns reaches the return
        // below; an update returns the key it was given.
        if (insert)
            npp = int(sp.output(QStringLiteral("NPP_OUT")).toInt());
    });
    return npp;
}

// The order matters: the companion rows are found through the document's recalculations, so they
// go while those still exist, then the recalculations, and the document itself last.
void deleteTransferDocument(fb::Database &main, int document)
{
    fb::Transaction tr(&main);
    inGuardedTransaction(main, tr, [&] {
        fb::Query q(&main, &tr);
        // Every recalculation the document deletes loses its companion first.
        q.setSql(QStringLiteral(" select NACHPERRUK_NPP from T_NACHPERRUK "
                                " where NACHPERRUK_DOC_ID = ? order by NACHPERRUK_NPP "));
        q.setParam(0, document);
        q.open();
        for (const auto &r : q.rows()) {
            fb::StoredProc sp(&main, &tr);
            sp.setProcName(QStringLiteral("T_NACHFULLPER_D_RUK"));
            sp.setParam(QStringLiteral("SPRAVKIRUK_ID"), r.at(0));
            sp.execProc();
        }
        fb::StoredProc docs(&main, &tr);
        docs.setProcName(QStringLiteral("T_NACHPERRUK_D_DOC"));
        docs.setParam(QStringLiteral("NACHPERRUK_DOC_ID"), document);
        docs.execProc();
        fb::StoredProc d(&main, &tr);
        d.setProcName(QStringLiteral("T_PERERBRSALDO_D"));
        d.setParam(QStringLiteral("PERERBRSALDO_NPP"), document);
        d.execProc();
    });
}

} // namespace billing
