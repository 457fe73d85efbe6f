/*
 * Enters the book descriptions of the benefit windows into the book registry and hands out list
 * windows docked into panels of other windows. Each dock function looks its list up by registered
 * name, casts it to the list class it needs, and attaches it to the panel with the keys that
 * narrow its rows. A null lookup is passed on as a null result, so callers must test what they
 * get.
 */
#include "registry.h"

#include "accountbenefitswindows.h"
#include "benefitdocuments.h"
#include "benefitreceipts.h"
#include "benefitsbook.h"
#include "benefitspreads.h"
#include "calculatedbenefits.h"
#include "classbooks.h"
#include "dockedlists.h"
#include "personbenefits.h"
#include "refbooks/bookregistry.h"
#include "shell/windowregistry.h"

namespace benefits {

void registerWindows()
{
    for (const refbooks::BookDescription &d : classificationBooks())
        refbooks::registerBook(d);
    // The braced list holds the returned descriptions until the loop ends, so binding them by
    // reference is valid.
    for (const refbooks::BookDescription &d :
         {benefitsBook(), requiredDocumentsBook(), presentedDocumentsBook(), personBenefitsBook(), utilitySpreadBook(),
          shareSpreadBook(), calculatedBenefitsBook(), benefitPaymentsBook(), accountBenefitsBook(), benefitReceiptsBook()})
        refbooks::registerBook(d);
}

// ------------------------------------------------------------ docking

namespace {

template <typename L> L *registered(const char *name)
{
    return windows::instanceAs<L>(QString::fromLatin1(name));
}

// Builds the filter columns from the table's stem: LGOTUKU gives LGOTUKU_NOMLS_ID,
// LGOTUKU_LGOTU_ID and LGOTUKU_GILEC_ID. This works only for tables that follow that naming.
refbooks::BookList *dockKeyed(const char *name, QWidget *panel, const QString &stem, const BenefitKeys &k,
                              bool withBook = false)
{
    auto *l = registered<KeyedList>(name);
    if (!l)
        return nullptr;
    QHash<QString, int> keys{{stem + QStringLiteral("_NOMLS_ID"), k.account},
                             {stem + QStringLiteral("_LGOTU_ID"), k.benefit},
                             {stem + QStringLiteral("_GILEC_ID"), k.holder}};
    // Only the presented documents ask for this fourth key, DOCLG_LG_ID.
    if (withBook)
        keys.insert(stem + QStringLiteral("_LG_ID"), k.bookBenefit);
    l->dockWith(panel, keys);
    return l;
}

} // namespace

refbooks::BookList *dockPersonBenefits(QWidget *panel, int account, int resident)
{
    auto *l = registered<KeyedList>("A_T_LGOTU");
    if (!l)
        return nullptr;
    // Filters by resident and account alone, since this list shows the benefits themselves and no
    // benefit is chosen yet.
    l->dockWith(panel, {{QStringLiteral("LGOTU_GILEC_ID"), resident}, {QStringLiteral("LGOTU_NOMLS_ID"), account}});
    return l;
}

refbooks::BookList *dockUtilitySpreads(QWidget *panel, const BenefitKeys &keys)
{
    return dockKeyed("A_T_LGOTUKU", panel, QStringLiteral("LGOTUKU"), keys);
}

refbooks::BookList *dockShareSpreads(QWidget *panel, const BenefitKeys &keys)
{
    return dockKeyed("A_T_LGOTUDOLI", panel, QStringLiteral("LGOTUDOLI"), keys);
}

refbooks::BookList *dockPresentedDocuments(QWidget *panel, const BenefitKeys &keys)
{
    return dockKeyed("A_T_DOCLG", panel, QStringLiteral("DOCLG"), keys, true);
}

// Uses the same list as dockAccountCalculations, but narrowed to one benefit of the account.
refbooks::BookList *dockBenefitCalculations(QWidget *panel, const BenefitKeys &keys)
{
    auto *l = registered<CalculatedBenefitsList>("A_T_LGPOTERIFULL");
    if (l)
        l->dockBenefit(panel, keys.account, keys.benefit);
    return l;
}

refbooks::BookList *dockAccountCalculations(QWidget *panel, int account)
{
    auto *l = registered<CalculatedBenefitsList>("A_T_LGPOTERIFULL");
    if (l)
        l->dock(panel, account);
    return l;
}

refbooks::BookList *dockRequiredDocuments(QWidget *panel, int bookBenefit)
{
    auto *l = registered<refbooks::BookList>("A_T_DOCLGS");
    if (l)
        l->dock(panel, bookBenefit);
    return l;
}

} // namespace benefits
