#pragma once
// What the exports for the city subsidy centre leave in the main window: the
// running counters and line lists of an export, the text of the record being
// built, and the report data its printed reports read. One object, reached
// through app().lossExport, so that the export and the commands that print
// and reset it share it.
#include "platform/decimal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

// A benefit's summary over a run, one per benefit key in the order the
// benefits first occur.
struct LossBenefitSummaryRow {
    QString name;                  // 1  LG_NAZVLG
    int key = 0;                   // 2  LG_NPP
    int users = 0;                 // 3  sum of the largest user counts
    Decimal accountArea{0, 4};     // 4  sum of LS_OP
    Decimal benefitArea{0, 4};     // 5  sum of the benefit areas
    std::array<Decimal, 10> groups{}; // 6-15  G1..G10
    Decimal total{0, 4};           // 16
    Decimal correction{0, 4};      // 17 filled by the correction export
    int records = 0;               // 18 benefit records of this benefit
    Decimal provider{0, 4};        // 19 antenna or radio sum
    Decimal largestVolume{0, 4};   // 20 sum of the largest service volumes
    std::array<Decimal, 3> g7Parts{}; // 21-23  G7a, G7b, G7c
};

// One benefit record of a holder, for the reports by residents.
struct LossResidentRow {
    QString account;               // 1  LS_NOMLS
    QString owner;                 // 2  surname, first name, patronymic
    QString birthDate;             // 3  dd.MM.yyyy, empty without a date
    QString sex;                   // 4  POL_NAME
    QString benefitDocuments;      // 5
    QString identityDocument;      // 6
    int users = 0;                 // 7
    Decimal accountArea{0, 4};     // 8
    Decimal benefitArea{0, 4};     // 9
    std::array<Decimal, 10> groups{}; // 10-19
    Decimal total{0, 4};           // 20
    Decimal correction{0, 4};      // 21
    int one = 1;                   // 22
    int benefitKey = 0;            // 23 LG_NPP
    Decimal provider{0, 4};        // 24
    Decimal largestVolume{0, 4};   // 25
    QString address;               // 26
};

struct LossExportArrays {
    QList<LossBenefitSummaryRow> LossBenefitSummary;
    QList<LossResidentRow> LossResidentRows;
    void clearLossRows()
    {
        LossBenefitSummary.clear();
        LossResidentRows.clear();
    }
};

// One benefit of a resident for the list of benefit holders, filled by the
// holders' command in its query order (flat, street, house, benefit code).
// Parallel lists, one entry per benefit; the list kind refuses lists of
// unequal length.
struct BenefitHolderArrays {
    QStringList FullName;          // 1  surname, first name, patronymic
    QStringList Flat;              // 2  flat number and letter
    QStringList AccountNumber;     // 3  LS_NOMLS
    QStringList PensionNumber;     // 4  GILEC_NOMERPENSSTRAX
    QStringList DocumentKind;      // 5  DOCUDLICHNOST_NAME
    QStringList DocumentSeries;    // 6
    QStringList DocumentNumber;    // 7
    QStringList DocumentDate;      // 8  dd.MM.yyyy, empty without a date
    QStringList DocumentIssuer;    // 9
    QStringList Sex;               // 10 first letter of POL_NAME
    QStringList BirthDate;         // 11 dd.MM.yyyy, empty without a date
    QStringList FlatType;          // 12 TIPKW_NAME
    QStringList Ownership;         // 13 FORMASOBSTV_NAME
    QStringList Telephone;         // 14 LS_TELEFON
    QList<int> HouseKey;           // 15 LS_ADRES_ID
    QList<int> BenefitCode;        // 16 LG_KODLG_GCGS
    QStringList BenefitName;       // 17 LG_NAZVLG
    QStringList Address;           // 18 street, house, building, structure
    void clear() { *this = BenefitHolderArrays(); }
};

// What the consumer export leaves for its printed statements: the consumer
// lists, one entry per exported account (or one summary entry), and the
// family lists, one entry per exported person. Numbers are texts in the
// export's own notation: digits, a point, an optional minus ("12.5").
struct GcjsExportStrings {
    // Consumer columns c1 ... c40: 1 address, 2 payer code, 3 payer name,
    // 4 residents, 5 residents counted, 6 total area, 7 living area, 8 lock
    // kind, 9 stove kind, 10 ... 40 amounts and rates of the service groups,
    // charged, to pay and debt months, in the export's column order.
    std::array<QStringList, 40> ConsumerAccountColumns;
    // Family columns p1 ... p8: 1 account address, 2 payer code, 3 account
    // number, 4 running number, 5 name, 6 kinship, 7 owner "1"/"0", 8 share.
    std::array<QStringList, 8> ConsumerPersonColumns;

    // The lists by name, in column order: c1 ... c9 the account, then the
    // service groups' amount and rate pairs, the account's charged, to-pay
    // and debt-months texts between the Code6 and Codes4_34_74 pairs.
    enum AccountList {
        Address, PayerCode, PayerName, Residents, ResidentsLiving, TotalArea, LivingArea, LockKind, StoveKind,
        Codes2_43Basis1Amount, Codes2_43Basis1Rate, Codes2_43Basis2Amount, Codes2_43Basis2Rate,
        Codes45_47Basis3Amount, Codes45_47Basis3Rate, Code1Amount, Code1Rate,
        Codes3_16_33_73Basis1Amount, Codes3_16_33_73Basis1Rate, Codes3_16_33_73Basis2Amount,
        Codes3_16_33_73Basis2Rate, Code42Basis3Amount, Code42Basis3Rate, Codes5_35_75Amount, Codes5_35_75Rate,
        Codes36_56_76Amount, Codes36_56_76Rate, Codes15_32_67Amount, Codes15_32_67Rate, Code20Amount, Code20Rate,
        Code6Amount, Code6Rate, Charged, ToPay, DebtMonths, Codes4_34_74Amount, Codes4_34_74Rate, Code10Amount,
        Code10Rate, AccountListCount
    };
    enum PersonList {
        MemberAddress, MemberPayerCode, MemberAccountNumber, MemberOrdinal, MemberName, MemberKinship,
        MemberOwner, MemberShare, PersonListCount
    };
    static_assert(AccountListCount == 40 && PersonListCount == 8);
    QStringList &list(AccountList l) { return ConsumerAccountColumns[l]; }
    const QStringList &list(AccountList l) const { return ConsumerAccountColumns[l]; }
    QStringList &list(PersonList l) { return ConsumerPersonColumns[l]; }
    const QStringList &list(PersonList l) const { return ConsumerPersonColumns[l]; }
    void clear() { *this = GcjsExportStrings(); }
};

struct LossExportState {
    // While true an integer part too long for its field is logged as an error.
    bool LossExportOverflowLog = false;
    // The record being built (address, account, owner, benefit), quoted in
    // every error and warning line.
    QString LossExportRowText;
    // Error and warning lines numbered so far; only the report commands reset them.
    int LossExportErrorCount = 0;
    int LossExportWarningCount = 0;
    // The benefit documents' numbers take 10 characters instead of 8.
    bool LossExportWideDocNumbers = false;
    // Lines of the running export: records, error lines, warning lines.
    QStringList LossExportLines;
    QStringList LossExportErrors;
    QStringList LossExportWarnings;
    LossExportArrays arrays;
    BenefitHolderArrays holderArrays;
    GcjsExportStrings gcjsStrings;

    void resetCounters()
    {
        LossExportErrorCount = 0;
        LossExportWarningCount = 0;
    }
};
