#pragma once
// The keys by which hosts dock the lists of a person's benefit. The person's
// benefit window docks them on its pages, and the benefit windows per account
// dock the same lists the same way, so the keys are stated once here:
//
// - "A_T_LGOTU" (a resident's benefits): the resident (LGOTU_GILEC_ID, the
//   parent key) and the account (LGOTU_NOMLS_ID) that new rows get;
// - "A_T_LGOTUKU" (spread over utilities by family member), "A_T_LGOTUDOLI"
//   (spread over shares), "A_T_DOCLG" (documents presented): the benefit
//   (<X>_LGOTU_ID, the parent key), its account (<X>_NOMLS_ID) and holder
//   (<X>_GILEC_ID); the documents also the book's benefit (DOCLG_LG_ID);
// - "A_T_LGPOTERIFULL" (calculated benefits): the account whose shares and
//   services the filters offer, and either the whole account or one benefit;
// - "A_T_DOCLGS" (documents a benefit of the book requires): the book's
//   benefit (LG_DOCLGS_LG_ID).
//
// Each function docks the registered list into `panel` and shows it; it
// returns the list, or nullptr when the list is not registered.
class QWidget;

namespace refbooks {
class BookList;
}

namespace benefits {

struct BenefitKeys {
    int account = -1;     // LGOTU_NOMLS_ID
    int benefit = -1;     // LGOTU_NPP
    int holder = -1;      // LGOTU_GILEC_ID
    int bookBenefit = -1; // LGOTU_LG_ID
};

refbooks::BookList *dockPersonBenefits(QWidget *panel, int account, int resident);
refbooks::BookList *dockUtilitySpreads(QWidget *panel, const BenefitKeys &keys);
refbooks::BookList *dockShareSpreads(QWidget *panel, const BenefitKeys &keys);
refbooks::BookList *dockPresentedDocuments(QWidget *panel, const BenefitKeys &keys);
refbooks::BookList *dockBenefitCalculations(QWidget *panel, const BenefitKeys &keys);
refbooks::BookList *dockAccountCalculations(QWidget *panel, int account);
refbooks::BookList *dockRequiredDocuments(QWidget *panel, int bookBenefit);

} // namespace benefits
