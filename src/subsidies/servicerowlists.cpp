#include "subsidies/servicerowlists.h"

#include "refbooks/bookregistry.h"

namespace subsidies {

namespace {

billing::ServiceRowsShape shape(const char *table, const char *caption)
{
    billing::ServiceRowsShape s;
    s.table = QString::fromLatin1(table);
    s.caption = QString::fromUtf8(caption);
    return s;
}

} // namespace

QList<billing::ServiceRowsShape> serviceRowShapes()
{
    const fb::Value none; // no date
    QList<billing::ServiceRowsShape> out;

    // Rows of a charge entry keep their entry and dates; a row added here is
    // no entry's (0). A copy stays with the entry of its source row.
    billing::ServiceRowsShape charges = shape("T_SUBSID_NACH", "Начисленная субсидия");
    charges.dates = true;
    charges.centreLabel = QStringLiteral("Услуга по гцжс");
    charges.insertValues = {{QStringLiteral("SUBSID_NACH_SUBSNACHLS_ID"), 0}};
    charges.copyKeepsHidden = true;
    out << charges;

    // A recalculation or payment row edited here stays its entry's, so that
    // the entry's next save or delete still replaces it.
    billing::ServiceRowsShape recalc = shape("T_SUBSIDPER", "Перерасчет по субсидиям");
    recalc.insertValues = {{QStringLiteral("SUBSIDPER_SUBSIDPERLS_ID"), 0},
                           {QStringLiteral("SUBSIDPER_BEGIN"), none},
                           {QStringLiteral("SUBSIDPER_END"), none}};
    out << recalc;

    billing::ServiceRowsShape payments = shape("T_SUBSID_OPLAT", "Оплаченные субсидии");
    payments.insertValues = {{QStringLiteral("SUBSID_OPLAT_SUBSOPLATLS_ID"), 0},
                             {QStringLiteral("SUBSID_OPLAT_BEGIN"), none},
                             {QStringLiteral("SUBSID_OPLAT_END"), none}};
    out << payments;

    billing::ServiceRowsShape opening = shape("T_SUBSID_SALDO_IN", "Входящее сальдо по субсидиям");
    opening.insertValues = {{QStringLiteral("SUBSID_SALDO_IN_LS_ID"), 0}};
    out << opening;

    out << shape("T_SUBSID_SALDO_OUT", "Исходящее сальдо по субсидиям");

    // Benefit balances: a row carried by the month change keeps its share
    // when edited; a new row is the whole account's.
    billing::ServiceRowsShape benefitIn = shape("T_LG_SALDO_IN", "Входящее сальдо по льготам");
    benefitIn.filterBar = true;
    benefitIn.accountRow = 2;
    benefitIn.insertValues = {{QStringLiteral("LG_SALDO_IN_LS_ID"), 0}, {QStringLiteral("LG_SALDO_IN_DOLI_ID"), -1}};
    out << benefitIn;

    billing::ServiceRowsShape benefitOut = shape("T_LG_SALDO_OUT", "Исходящее сальдо по льготам");
    benefitOut.filterBar = true;
    benefitOut.accountRow = 2;
    benefitOut.insertValues = {{QStringLiteral("LG_SALDO_OUT_DOLI_ID"), -1}};
    out << benefitOut;
    return out;
}

void registerServiceRowLists()
{
    for (const billing::ServiceRowsShape &s : serviceRowShapes())
        refbooks::registerBook(billing::serviceRowsBook(s));
}

} // namespace subsidies
