/*
 * Finds services whose subsidy is larger than their charge and words them for the user. One query
 * narrows the accounts to those with a subsidy, the open period is read from the settings, and the
 * ledger procedure is then run for each remaining account and its lines compared. The text
 * functions turn the findings into lines by account, in the form in which the check is handed to
 * billing.
 */
#include "subsidies/subsidycheck.h"

#include "billing/calculationgaps.h"
#include "platform/fbdb.h"

namespace subsidies {

QList<SubsidyAboveCharge> subsidiesAboveCharges(fb::Database &main, const QList<int> &accounts)
{
    QList<SubsidyAboveCharge> out;
    // A snapshot transaction: the list of accounts, the period and the ledger lines all come from
    // one state of the database, even if others commit in between.
    fb::Transaction tr(&main, {QStringLiteral("concurrency"), QStringLiteral("read"), QStringLiteral("nowait")});
    tr.start();
    // Only an account with a subsidy can have one above a charge; the
    // ledger's line of each is read for the open period.
    QList<int> subsidised;
    // The places %1 and %2 take a condition on one account or nothing. A subsidy that was only
    // recalculated counts too, and the union gives an account found in both tables once.
    const QString withSubsidy = QStringLiteral(
        "select distinct A from (select SUBSID_NACH_NOMLS_ID as A from T_SUBSID_NACH where SUBSID_NACH_SUMMA <> 0 %1 "
        "union select SUBSIDPER_NOMLS_ID from T_SUBSIDPER where SUBSIDPER_SUMMA <> 0 %2) order by 1");
    if (accounts.isEmpty()) {
        fb::Query q(&main, &tr);
        q.setSql(withSubsidy.arg(QString(), QString()));
        q.open();
        for (; !q.eof(); q.next())
            subsidised << int(q.field(0).toInt());
        q.close();
    } else {
        fb::Query q(&main, &tr);
        q.setSql(withSubsidy.arg(QStringLiteral("and SUBSID_NACH_NOMLS_ID = ?"), QStringLiteral("and SUBSIDPER_NOMLS_ID = ?")));
        // The account is bound twice, once for each half of the union. The findings follow the
        // caller's order here, and ascending account keys when no accounts were given.
        for (int account : accounts) {
            q.setParam(0, account);
            q.setParam(1, account);
            q.open();
            if (!q.isEmpty())
                subsidised << account;
            q.close();
        }
    }
    int month = 0, year = 0;
    {
        fb::Query q(&main, &tr);
        q.setSql(QStringLiteral("select first 1 GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS "
                                "order by GLOBAL_SETTINGS_NPP"));
        q.open();
        if (!q.isEmpty()) {
            month = int(q.field(0).toInt());
            year = int(q.field(1).toInt());
        }
        q.close();
    }
    fb::Query line(&main, &tr);
    line.setSql(QStringLiteral(
        "select USLUG_NPP, USLUG_NAME, SUMMA_NACHFULL_SUMMA, SUMMA_NACHFULLPER_SUMMA, SUMMA_LGPOTERIFULL_SUMMA, "
        "SUMMA_LGPOTERIFULLPER_SUMMA, SUM_SUBSID_NACH_SUMMA, SUM_SUBSIDPER_SUMMA, SUMM_USLUG "
        "from NACH_OPLAT_USL_ONELS(?, ?, ?) order by USLUG_NPP"));
    // A null sum counts as zero, so a service without recalculations or benefits can still be
    // added up.
    auto money = [&](int column) { return line.field(column).isNull() ? Decimal() : line.field(column).toDecimal(); };
    for (int account : std::as_const(subsidised)) {
        line.setParam(0, account);
        line.setParam(1, month);
        line.setParam(2, year);
        line.open();
        for (; !line.eof(); line.next()) {
            SubsidyAboveCharge s;
            s.account = account;
            s.service = int(line.field(0).toInt());
            s.name = line.field(1).toString().trimmed();
            // Charge 100, recalculation 10 and benefits 20 and 5 come to 85; a subsidy of 90 on
            // that service is reported, one of 85 is not.
            s.charge = money(2) + money(3) - money(4) - money(5);
            s.subsidy = money(6) + money(7);
            s.toPay = money(8);
            // A subsidy on a service that is charged nothing, or less than
            // the subsidy: its part above the charge is owed to nobody.
            const Decimal covered = s.charge.isNegative() ? Decimal() : s.charge;
            // A negative charge covers nothing: with charge -5 a subsidy of 3 is reported, while a
            // subsidy of zero or less is passed over.
            if (s.subsidy > Decimal() && s.subsidy > covered)
                out << s;
        }
        line.close();
    }
    tr.commit();
    return out;
}

QString aboveChargeText(const SubsidyAboveCharge &s)
{
    return QStringLiteral("услуга \"%1\": субсидия %2 больше начисления %3, к оплате %4: распределите субсидию заново")
        .arg(s.name, s.subsidy.toStringComma(2), s.charge.toStringComma(2), s.toPay.toStringComma(2));
}

QHash<int, QStringList> aboveChargeLines(fb::Database &main, const QList<int> &accounts)
{
    // Accounts without a finding get no key, so an empty hash means there is nothing to tell.
    QHash<int, QStringList> out;
    for (const SubsidyAboveCharge &s : subsidiesAboveCharges(main, accounts))
        out[s.account] << aboveChargeText(s);
    return out;
}

void registerCalculationCheck()
{
    // Kept for the life of the process, so that a repeated call does not add the check again and
    // double its lines.
    static bool added = false;
    if (added)
        return;
    added = true;
    billing::addCalculationCheck(&aboveChargeLines);
}

} // namespace subsidies
