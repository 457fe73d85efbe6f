#include "accounts/moneytables.h"

namespace accounts {

namespace {

MoneyTable refuses(const char *table, const char *column, bool charges = false)
{
    MoneyTable t;
    t.table = QString::fromLatin1(table);
    t.accountColumn = QString::fromLatin1(column);
    t.chargesDatabase = charges;
    return t;
}

MoneyTable goes(const char *table, const char *column, bool charges = false)
{
    MoneyTable t = refuses(table, column, charges);
    t.rule = MoneyRule::GoesWithAccount;
    return t;
}

MoneyTable perPeriod(MoneyTable t, PeriodRows rows, const char *month, const char *year, bool byProcedure = false)
{
    t.rows = rows;
    t.monthColumn = QString::fromLatin1(month);
    t.yearColumn = QString::fromLatin1(year);
    t.byProcedure = byProcedure;
    return t;
}

QList<MoneyTable> &list()
{
    static QList<MoneyTable> tables{
        // Balances and penalties carried from month to month.
        refuses("T_SALDO_IN", "SALDO_IN_NOMLS_ID"),
        refuses("T_SALDO_OUT", "SALDO_OUT_NOMLS_ID"),
        refuses("T_PENI_IN", "PENI_IN_NOMLS_ID"),
        refuses("T_PENI_NACH", "PENI_NACH_NOMLS_ID"),
        refuses("T_PENI_OUT", "PENI_OUT_NOMLS_ID"),
        // Payments: the payment, its spread over services, penalty payments.
        refuses("T_OPLATLS", "OPLATLS_NOMLS_ID"),
        refuses("T_OPLAT", "OPLAT_NOMLS_ID"),
        refuses("T_PENI_OPLAT", "PENI_OPLAT_NOMLS_ID"),
        // Recalculations and corrections typed by hand or by documents.
        refuses("T_NACHPERRUK", "NACHPERRUK_NOMLS_ID"),
        refuses("T_SALDOPERRUK", "SALDOPERRUK_NOMLS_ID"),
        refuses("T_NACHFULLPER", "NACHFULLPER_NOMLS_ID"),
        refuses("T_LGPOTERIFULLPER", "LGPOTERIFULLPER_NOMLS_ID"),
        refuses("T_PER_LS", "PER_LS_NOMLS_ID"),
        refuses("T_RNACH", "RNACH_NOMLS_ID"),
        refuses("T_MDNACH", "MDNACH_NOMLS_ID"),
        // Benefit money.
        refuses("T_LGOPLAT", "LGOPLAT_NOMLS_ID"),
        refuses("T_LG_SALDO_IN", "LG_SALDO_IN_NOMLS_ID"),
        refuses("T_LG_SALDO_OUT", "LG_SALDO_OUT_NOMLS_ID"),
        // Subsidies.
        refuses("T_SUBSID_NACH", "SUBSID_NACH_NOMLS_ID"),
        refuses("T_SUBSIDPER", "SUBSIDPER_NOMLS_ID"),
        refuses("T_SUBSID_OPLAT", "SUBSID_OPLAT_NOMLS_ID"),
        refuses("T_SUBSID_SALDO_IN", "SUBSID_SALDO_IN_NOMLS_ID"),
        refuses("T_SUBSID_SALDO_OUT", "SUBSID_SALDO_OUT_NOMLS_ID"),
        // Certificates, which recalculate money month by month.
        refuses("T_SPRAVKI", "SPRAVKI_NOMLS_ID"),
        // The ledger of the charges database: paid, and the amounts due and
        // penalties of closed periods.
        refuses("T_KOPLATEOPLAT", "KOPLATEOPLAT_NOMLS_ID", true),
        perPeriod(refuses("T_KOPLATE", "KOPLATE_NOMLS_ID", true), PeriodRows::Others, "KOPLATE_SETTINGS_MONTH",
                  "KOPLATE_SETTINGS_YEAR"),
        perPeriod(refuses("T_PENI", "PENI_NOMLS_ID", true), PeriodRows::Others, "PENI_SETTINGS_MONTH",
                  "PENI_SETTINGS_YEAR"),
        perPeriod(refuses("T_PENI_NACH", "PENI_NACH_NOMLS_ID", true), PeriodRows::Others,
                  "PENI_NACH_SETTINGS_MONTH", "PENI_NACH_SETTINGS_YEAR"),

        // What the calculation makes again: the period's charges and benefits.
        goes("T_NACHFULL", "NACHFULL_NOMLS_ID"),
        goes("T_LGPOTERIFULL", "LGPOTERIFULL_NOMLS_ID"),
        // The open period's amounts due and penalties (their procedures).
        perPeriod(goes("T_KOPLATE", "KOPLATE_NOMLS_ID", true), PeriodRows::Current, "KOPLATE_SETTINGS_MONTH",
                  "KOPLATE_SETTINGS_YEAR", true),
        perPeriod(goes("T_PENI", "PENI_NOMLS_ID", true), PeriodRows::Current, "PENI_SETTINGS_MONTH",
                  "PENI_SETTINGS_YEAR", true),
        perPeriod(goes("T_PENI_NACH", "PENI_NACH_NOMLS_ID", true), PeriodRows::Current, "PENI_NACH_SETTINGS_MONTH",
                  "PENI_NACH_SETTINGS_YEAR", true),
        // Work rows of a full recalculation, in both databases.
        goes("T_KOPLATE_BUFFER", "KOPLATE_NOMLS_ID"),
        goes("T_KOPLATE_LINE_BUFFER", "KOPLATE_NOMLS_ID"),
        goes("T_KOPLATE_ADRES_BUFFER", "ADRES_BUFFER_NOMLS_ID"),
        goes("T_KOPLATEOPLAT_BUFFER", "KOPLATEOPLAT_NOMLS_ID"),
        goes("T_PENI_BUFFER", "PENI_NOMLS_ID"),
        goes("T_PENI_NACH_BUFFER", "PENI_NACH_NOMLS_ID"),
        goes("T_KOPLATE_BUFFER", "KOPLATE_NOMLS_ID", true),
        goes("T_KOPLATEOPLAT_BUFFER", "KOPLATEOPLAT_NOMLS_ID", true),
        goes("T_PENI_BUFFER", "PENI_NOMLS_ID", true),
        goes("T_PENI_NACH_BUFFER", "PENI_NACH_NOMLS_ID", true),
    };
    return tables;
}

} // namespace

const QList<MoneyTable> &moneyTables()
{
    return list();
}

void addMoneyTable(const MoneyTable &t)
{
    for (const MoneyTable &m : list())
        if (m.table == t.table && m.chargesDatabase == t.chargesDatabase && m.rows == t.rows)
            return;
    list().append(t);
}

} // namespace accounts
