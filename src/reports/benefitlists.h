#pragma once
// Lists for the city subsidy centre, the service providers and the benefits
// department: the services of the accounts as runs of flats (uslugipols),
// the benefit holders (lgotniki, spisok_lgotnikov), the benefits charged by
// service and by account (LgUsl, LgLS), the subsidy recipients (Subsidenti)
// and the consumer statements of the consumer export (sveddohod,
// sveddohodlicam).
#include "platform/decimal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <QDate>

struct AddressParts;

namespace reports {

// An account in the order of the services list: house, then flat.
struct FlatAccount {
    int house = 0;   // LS_ADRES_ID
    int flat = 0;    // LS_KW_CIFRA
    QString number;  // LS_NOMLS
};

// The runs of consecutive flats among `holders` (the accounts holding one
// pair of service and kind, in house and flat order) as "c <first> по
// <last>" (a Latin c). A run closes at a gap in the flat numbers, at a fall
// and at another house; an account of the same flat number continues it.
QStringList flatRuns(const QList<FlatAccount> &holders);

// The address of a flat as the benefit lists print it: the house text, then
// " кв." and the flat number when not 0, " " and its letters when present.
QString flatAddressText(const AddressParts &a);

// A number as the consumer export writes it ("12.5", "-3", "0"); empty is 0.
// Anything else (a comma, blanks, letters) gives nullopt.
std::optional<Decimal> exportNumber(const QString &text);

// The text of a date for the lists: dd.MM.yyyy, empty for no date.
QString listDateText(const QDate &d);

// The dialog a list kind reads its selection from: the OTBOR_ID of the
// registered report dialog `name` (0 when none is registered).
int dialogSelection(const QString &name);

void registerBenefitListKinds();

} // namespace reports
