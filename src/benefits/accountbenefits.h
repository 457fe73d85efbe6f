#pragma once
// The benefits of an account (T_LGOTU seen from the account): the rules of
// the benefit card "A_T_LGOTUN_E" and its writes, callable without a window.
//
// A save checks every rule before anything is written; then the benefit, its
// archive state and its spreads are written in one transaction, so a refusal
// or a failure leaves nothing half done:
// - a new benefit gets its first spreads (the beneficiary himself over the
//   utilities and refuse removal, and his share with all four kinds when he
//   holds one);
// - a benefit given to another resident loses the old spreads and gets the
//   new owner's first spreads, in the save (never when the resident is
//   merely chosen on the card);
// - a changed archive state goes to the benefit and both spreads.
// A benefit calculated in an earlier period keeps its key values (account,
// beneficiary, benefit, dependants, people); only its archive state changes
// alone.
#include "platform/fbdb.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace benefits {

struct BenefitDocument {
    int kind = -1; // DOCLGS_NPP; below 1: no document in the slot
    QString series, number, organisation;
    QDate issued, ends; // null: blank
    bool given() const { return kind >= 1; }
};

// One row of T_LGOTU as the card holds it.
struct AccountBenefit {
    int npp = -1;       // LGOTU_NPP; -1 before the first save
    int account = -1;   // LGOTU_NOMLS_ID
    int holder = 0;     // LGOTU_GILEC_ID; 0 when no resident is chosen
    int benefit = -1;   // LGOTU_LG_ID
    int dependants = 0; // LGOTU_EGD, written back as loaded
    int persons = 0;    // LGOTU_KOLVOCHEL
    QDate starts, ends; // null: blank
    BenefitDocument documents[3];
    int calculated = 0; // LGOTU_ESTRASHCET
    int archived = 0;   // LGOTU_ARHIVE
};

// The values a calculated benefit may not change.
struct BenefitKeyValues {
    int account = -1, holder = 0, benefit = -1, dependants = 0, persons = 0;
    static BenefitKeyValues of(const AccountBenefit &b) { return {b.account, b.holder, b.benefit, b.dependants, b.persons}; }
    bool operator==(const BenefitKeyValues &) const = default;
};

enum class CardMode { New, Edit, View }; // by the caption: " (новый)", " (изменить)", else

// What the card knows besides its values.
struct CardContext {
    CardMode mode = CardMode::New;
    int archiveAtLoad = 0;       // LGOTU_ARHIVE as loaded (or last written)
    BenefitKeyValues keysAtLoad; // as loaded
    int storedOwner = 0;         // the beneficiary as stored (0: none; a new benefit)
    bool calculatedOverride = false; // the hidden key lifted the lock of a calculated benefit
};

struct RuleMessage {
    QString caption;
    QString text;
};

// The texts of the rules.
namespace texts {
QString noBenefit();
QString noPersons();
QString moreSpreadRowsThanPersons();
QString duplicate();
// The refusal names whom the account counts as living there (permanently
// or temporarily) and whom it counts nowhere for want of a residence type.
QString personsOverResidents(qint64 living = 0, const QStringList &counted = {}, const QStringList &untyped = {});
QString noBeneficiary();
QString noDocument();
QString noFirstDocument();
QString secondWithoutFirst();
QString thirdWithoutSecond();
QString calculatedLocked();
QString archiveTransfer();
QString areaTypeNeedsOnePerson();
QString ownerChangeWarning();
QString closingWithMoreRows();
QString calculatedDeleteQuestion();
} // namespace texts

// The rules up to the documents, in their order. `notices` are shown and the
// save goes on ("no document at all" is followed by the first document's
// refusal); `refusal` ends the save.
struct RuleCheck {
    QList<RuleMessage> notices;
    std::optional<RuleMessage> refusal;
};
RuleCheck checkBeforeDates(fb::Database &db, const AccountBenefit &b, const CardContext &ctx);

// After the dates: what the save does.
enum class SaveAction {
    Refuse,      // `message` says why; nothing written
    ArchiveOnly, // a calculated benefit changes its archive state alone (`message` told first)
    Update,
    Insert,
    Nothing,     // a view writes nothing
};
struct SaveDecision {
    SaveAction action = SaveAction::Refuse;
    std::optional<RuleMessage> message;
};
SaveDecision decideAfterDates(fb::Database &db, const AccountBenefit &b, const CardContext &ctx);

// Writes the benefit as `action` (Update or Insert) in one transaction:
// period of the settings read at the write, the people the utility spread
// reaches (0 for a new benefit), the archive state of the spreads when it
// changed, the spreads' holder, a new owner's spreads in place of the old
// ones, and a new benefit's first spreads. Returns the benefit's key.
// `midway` runs after the benefit's row is written (tests inject failures).
// The book rows it names anew (the benefit, its documents) are held until
// the commit; one another user deleted throws usage::HoldRefused.
int writeAccountBenefit(fb::Database &db, const AccountBenefit &b, SaveAction action, const CardContext &ctx,
                        const std::function<void()> &midway = {});

// The archive state of the benefit and both its spreads, in one transaction.
void setBenefitArchive(fb::Database &db, int benefit, int archived, const std::function<void()> &midway = {});

// The first spreads of a new owner, in the caller's transaction.
void createInitialSpreads(fb::Database &db, fb::Transaction &tr, const AccountBenefit &b);

// The archive view of the benefits list: "без архива", "все", "только архив".
QString archiveViewCondition(int view);

} // namespace benefits
