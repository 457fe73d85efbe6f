#pragma once
// The benefit-loss summaries of the city subsidy centre's loss run and the
// store of their rows for the statistics forms.
//
// The kinds print what the loss run left in app().lossExport.arrays and read
// nothing else of it from the database but the benefits' city codes and
// levels. Only storeBenefitLosses writes T_PLGOT: the loss commands call it
// once per run (a correction command once per corrected period) with every
// slot the run filled; a preview never writes.
#include "platform/decimal.h"
#include "reports/lossexport.h"
#include "shell/lossexportstate.h"

#include <QList>
#include <QString>
#include <array>
#include <functional>

namespace fb {
class Database;
}

namespace reports {

// A benefit of S_LG with its city code and its level (LG_FEDMUNIC).
struct BenefitCodeRow {
    int key = 0;   // LG_NPP
    int code = 0;  // LG_KODLG_GCGS
    int level = 0; // LG_FEDMUNIC as stored
};
QList<BenefitCodeRow> readBenefitCodes(fb::Database &main);

// The slots of one city code and level added up: fourteen sums in slot
// order (actual area, benefit area, the ten service groups, total,
// correction) and five further sums (two printed, then hot water, cold
// water, drainage, stored only).
struct LossCodeGroup {
    int code = 0;
    int level = 0;
    QString name; // of the last slot in slot order
    int persons = 0;
    int owners = 0;
    std::array<Decimal, 14> sums{};
    std::array<Decimal, 5> further{};
};

// Groups the slots by city code, then level, both ascending. A slot whose
// benefit is not in `benefits` counts under its own key as code, with the
// level of the first benefit of that code (or 0). Groups of 0 persons are
// kept here; the report and the store leave them out.
QList<LossCodeGroup> groupLossSlots(const QList<LossBenefitSummaryRow> &benefitSlots, const QList<BenefitCodeRow> &benefits);

// A loss run as the store step sees it.
struct LossStoreRun {
    enum Scope {
        Organisation,       // the whole organisation at once
        DistrictByDistrict, // every district in turn; all their slots together
        ChosenDistrict,     // one district the user chose
        WithoutDistrict,    // the houses without a district
    };
    LossExportArgs::Recipient recipient = LossExportArgs::Centre;
    int selectionId = 0;
    Scope scope = Organisation;
    bool correction = false;
    // The period the losses belong to: the current one, or the corrected one.
    QString settingsName;
    int settingsMonth = 0;
    int settingsYear = 0;
    QList<LossBenefitSummaryRow> benefitSlots;
};

// Whether a run stores its rows: a city-centre run of the whole
// organisation (at once or district by district) without a selection.
bool lossRunStores(const LossStoreRun &run);

// Replaces the rows of this run's key (forming period, period of the
// losses, correction flag) by one row per printed group, in one transaction
// of the charges database. Returns the rows written; 0 when the run does
// not store (nothing is touched then).
int storeBenefitLosses(fb::Database &main, fb::Database &charges, const LossStoreRun &run);

// Tests: called before each insert with its index (from 0); a throw undoes
// the whole store.
void setLossStoreHook(std::function<void(int)> hook);

// Registers poterilgot, poterilgot_korr, poterilgotpojilcam and
// poterilgotpojilcam_korr.
void registerBenefitLossKinds();

} // namespace reports
