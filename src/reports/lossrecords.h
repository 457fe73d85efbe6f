#pragma once
// The four records of the benefit-loss file for the city subsidy centre, as
// their formatted fields, and the checks every record goes through before it
// is written. A record's text is its fields run together; the checks read the
// fields exactly as they stand in the record and add numbered lines to the
// export's lists (LossExportState), never changing the record.
#include "reports/lossfields.h"

#include <QDate>
#include <QString>
#include <array>

namespace lossexport {

// Formats a number field for a record. A negative value is written without
// its sign and logged as an error; an integer part too long for the field is
// written as zeros of the field's width (and logged while the overflow log is on),
// so that every record keeps its length.
QString numberField(LossExportState &state, const Decimal &value, int intDigits, int fracDigits);
// The same for a text the centre wants as a number (every character other
// than a digit becomes 0).
QString digitsField(LossExportState &state, const QString &text, int intDigits);

// Which rules a record is checked by: the monthly file's, or the
// correction file's (stricter on the benefit documents and the area, no
// housing-stock comparison).
enum class CheckRules { Monthly, Correction };

// Service record "3": 42 characters; 52 in a correction file, whose signed
// `correction` field follows the discount (empty in the monthly file).
struct ServiceRecord {
    QString period, service, rate, users, volume, loss, correction, reserve, order;
    QString text() const;
};

struct BenefitDocument {
    QString kind, series, number, issued, ends, issuer; // as formatted
    QDate issuedDate, endsDate;                          // as stored
};

// Benefit record "2", 258 characters (264 with wide document numbers).
struct BenefitRecord {
    QString services, benefit;
    std::array<BenefitDocument, 3> docs;
    QString text() const;
};

// Holder record "1", 317 characters.
struct HolderRecord {
    QString benefits, district, payer, account, pension, surname, firstName, patronymic, street, house,
        building, structure, flat, telephone, stock, flatType, ownership, permanent, residing, totalArea,
        livingArea, sex, born, idKind, idSeries, idNumber, idIssued, idIssuer;
    // Stored values the checks compare.
    int stockId = -1;          // LS_TIPGILFOND_ID
    int organisationStock = -1; // ASSIST_TIPGILFOND_ID
    QDate bornDate, idIssuedDate;
    QString text() const;
};

// Trailer record "4", 44 characters.
QString trailerText(LossExportState &state, const QString &contractNo, int holders, int benefits, int services,
                    const Decimal &total);
// The correction file's trailer: its amount is "-" or "0" and the digits of
// the absolute grand correction.
QString correctionTrailerText(LossExportState &state, const QString &contractNo, int holders, int benefits,
                              int services, const Decimal &total);
// A signed amount field: "-" or "0", then `intDigits` + `fracDigits` digits of
// the absolute value.
QString signedField(LossExportState &state, const Decimal &value, int intDigits, int fracDigits);

// The checks. Each adds its findings as "<n>. <row text><message>" lines.
// A service record with a correction field is checked on both amounts.
void checkServiceRecord(LossExportState &state, const ServiceRecord &r);
void checkBenefitRecord(LossExportState &state, const BenefitRecord &r, CheckRules rules = CheckRules::Monthly);
void checkBenefitArea(LossExportState &state, const Decimal &benefitArea, const Decimal &accountArea,
                      CheckRules rules = CheckRules::Monthly);
void checkHolderRecord(LossExportState &state, const HolderRecord &r, CheckRules rules = CheckRules::Monthly);

// A numbered error line into the error list; a numbered warning line into the
// error list (`toErrorFile`) or the warning list.
void addError(LossExportState &state, const QString &message);
void addWarning(LossExportState &state, const QString &message, bool toErrorFile);

} // namespace lossexport
