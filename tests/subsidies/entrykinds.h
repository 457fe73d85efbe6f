#pragma once
// Every kind of entry spread over an account's services (the opening
// balances and recalculations of payments, the subsidy and benefit kinds),
// for the tests that run one behaviour over all of them.
#include "payments/entrystore.h"
#include "subsidies/accountentries.h"

#include <QtTest>
#include <memory>

namespace entrykinds {

struct Kind {
    const char *name;
    const payments::EntryDescription *description;
    const char *list;   // the list's registry name
    const char *editor; // the editor's
};

inline QList<Kind> all()
{
    using namespace subsidies;
    return {{"opening balance", &payments::entryDescription(payments::EntryKind::OpeningBalance), "A_T_SALDO_IN_LS",
             "A_T_SALDO_IN_LS_E"},
            {"recalculation", &payments::entryDescription(payments::EntryKind::Recalculation), "A_T_PER_LS",
             "A_T_PER_LS_E"},
            {"subsidy charge", &subsidyChargeEntry(), "A_T_SUBSNACHLS", "A_T_SUBSNACHLSNEW_E"},
            {"subsidy recalculation", &subsidyRecalculationEntry(), "A_T_SUBSIDPERLS", "A_T_SUBSIDPERLS_E"},
            {"subsidy payment", &subsidyPaymentEntry(), "A_T_SUBSOPLATLS", "A_T_SUBSOPLATLSNEW_E"},
            {"subsidy opening balance", &subsidyOpeningEntry(), "A_T_SUBSID_SALDO_IN_LS", "A_T_SUBSID_SALDO_IN_LS_E"},
            {"benefit opening balance", &benefitOpeningEntry(), "A_T_LG_SALDO_IN_LS", "A_T_LG_SALDO_IN_LS_E"},
            {"benefit payment", &benefitPaymentEntry(), "A_T_LGOPLAT_LS", "A_T_LGOPLAT_LS_E"}};
}

// The data of a test over every kind: column "kind", the index into all().
inline void addRows()
{
    QTest::addColumn<int>("kind");
    const QList<Kind> kinds = all();
    for (int i = 0; i < kinds.size(); ++i)
        QTest::newRow(kinds[i].name) << i;
}

// A new entry of `d` (with the kind's own fields) of `amount` for `account`
// in March 2010.
inline std::unique_ptr<payments::SpreadEntry> entryOf(const payments::EntryDescription &d, int account,
                                                      const Decimal &amount)
{
    std::unique_ptr<payments::SpreadEntry> e = d.newEntry();
    e->account = account;
    e->amount = amount;
    e->month = 2;
    e->year = 2010;
    e->periodName = QStringLiteral("Март 2010");
    return e;
}

} // namespace entrykinds
