#pragma once
// The consumer, charges and family files for the city subsidy centre: who
// pays for each account, what was charged and is to be paid per service, how
// many months the account owes, who lives there and what share each owns.
// Three tab-separated files in code page 866, each line a pure function of
// one account's rows, so that the same data gives the same bytes on every
// run. Beside them an error file and an (always empty) warning file, the
// report lists of `GcjsExportStrings` and the report variables of the
// printed statements.
//
// Files are written under temporary names and renamed when the run is
// complete; a failed run leaves no file under a final name and removes its
// run folder.
#include "platform/decimal.h"
#include "platform/reportvariables.h"
#include "reports/exportfiles.h"
#include "shell/addresstexts.h"
#include "shell/lossexportstate.h"

#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace fb {
class Database;
}

namespace gcjs {

struct ConsumerArgs {
    enum Scope { Organisation, OneDistrict, WithoutDistrict };
    Scope scope = Organisation;
    int raionNpp = -1;            // RAION_NPP for OneDistrict
    int kodGcjs = 0;              // the centre's code of the organisation or district
    bool includeTemporary = false; // "Учитывать в отчете временнопроживающих"
    int selectionId = 0;          // not 0: only the current user's report account list
};

// One resident of an account as read (not archived).
struct Person {
    int key = 0;                  // GILEC_NPP
    QString surname, firstName, patronymic, kinship;
    int owner = 0;                // GILEC_PRVLAD
    int residence = -1;           // GILEC_TIPPROG_ID
    int payer = 0;                // GILEC_EPD
    std::optional<Decimal> shareArea; // DOLI_OP of the resident's first share row
};

// A charge (T_NACHFULL) or loss (T_LGPOTERIFULL) row of an account.
struct Charge {
    int service = 0;              // USLUGS_ID
    int basis = 0;                // ZACHTONACH_ID
    Decimal summa, quantity, rate;
    int kind = 0;                 // NACHFULL_VIDNACH_ID
};

struct Account {
    int key = 0;                  // LS_NPP
    QString nomls, kodpay;
    int raionCode = 0, streetCode = 0, ownershipCode = 0, flatTypeCode = 0;
    int kprog = 0, kvprog = 0, kvvib = 0;
    Decimal op, gp;
    int lockKey = 0, stoveKey = 0; // LS_TIPZU_ID, LS_PLITA_ID
    QString lockName, stoveName;
    AddressParts address;         // street name, house parts, flat
    QString accountAddress;       // accountAddressText, for the family lists
    QList<Person> persons;
    QList<Charge> charges;        // in row order within a service
    QList<Charge> losses;
    Decimal opening;              // opening debt of the account's own slice, month -1
    std::array<Decimal, 4> monthSums{}; // amounts due of the four previous months, the whole account's (no share)
};

// What every line of a run shares.
struct LineSettings {
    QDate day;
    int month = 1, year = 2000;   // the open period, month 1..12
    int kodGcjs = 0;
    int stockCode = 0;            // TIPGILFOND_ID of the organisation
    bool includeTemporary = false;
};

// A service's figures, charged or not.
struct ServiceFigures {
    int service = 0, code = 0, kind = 0;
    Decimal charged, toPay, quantity, rate;
    std::array<Decimal, 3> toPayBasis{}, rateBasis{};
};

// The lines and figures of one account.
struct AccountLines {
    QString consumer;             // 26 fields
    QStringList charges;          // 12 fields each
    QStringList family;           // 12 fields each
    QList<ServiceFigures> services; // the charged services in USLUGS_ID order
    Decimal charged, toPay;
    int living = 0;               // consumer field 19
    std::optional<Decimal> debtRatio; // rounded to 2; none without months
    QString payerName;
    QList<const Person *> residents; // in file order
    QStringList shares;           // MemberShare per resident
};

// The 25 service codes the centre takes.
bool exportedCode(int code);

// The persons of the account the centre counts, payer first (GILEC_EPD 1),
// then by key.
QList<const Person *> exportedPersons(const Account &a, bool includeTemporary);

// The field texts of the consumer lines.
QString houseText(const AddressParts &a);
QString listAddressText(const AddressParts &a);

// Opening debt over the average of the months with amounts due: tenths of
// months as 3 digits ("020"), "000" without months or for a negative ratio.
QString debtMonthsField(const Decimal &opening, const std::array<Decimal, 4> &sums, LossExportState &state,
                        std::optional<Decimal> *ratio = nullptr);

// The four months before month0 (from 0) of `year`: (month0, year) pairs.
std::array<std::pair<int, int>, 4> previousMonths(int month0, int year);

// The lines of one account. `codes` maps USLUGS_ID to the centre's code;
// `familyLines` false writes none (the account repeats the previous row).
// Errors (missing shares, zero area, overflowing numbers) go to the state's
// error list, numbered on from its counter.
AccountLines accountLines(const LineSettings &s, const Account &a, const QHash<int, int> &codes, bool familyLines,
                          LossExportState &state);

// The shortest text of a number ("12.5", "0", "-3").
QString shortText(const Decimal &d);

struct ConsumerResult {
    bool written = false;
    QString runFolder, consumerPath, chargesPath, familyPath, errorPath, warningPath;
    int consumerLines = 0, chargesLines = 0, familyLines = 0, errorLines = 0;
    Decimal charged, toPay, chargesCharged, chargesToPay;
};

struct RunContext {
    fb::Database &db;
    fb::Database &nach;
    LossExportState &state;
    report::Variables &vars;
    QString dbFolder;
    int userId = -1;
    std::function<void(int done, int total)> progress;
};

// The run without windows: reads the rows (a few set-based queries), writes
// the five files under their final names (or nothing, raising
// lossexport::RunError or the query's error), fills the lists and the
// report variables.
ConsumerResult writeRun(const ConsumerArgs &args, const RunContext &ctx);

// Test hook: called at each step ("account:<i>", "written", "renamed:<i>");
// what it throws fails the run there.
void setStepHook(const std::function<void(const QString &step)> &hook);

// The log lines of a finished run.
QStringList logLines(const ConsumerResult &r);

} // namespace gcjs

// The run with its wait window, its messages, its log lines (added to the
// log window, which the caller shows) and the copy of the three files.
// A folder or file that cannot be written is told; nothing is then left.
gcjs::ConsumerResult ExportConsumerInfoGcjs(const gcjs::ConsumerArgs &args);
