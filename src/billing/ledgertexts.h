#pragma once
// The texts that the ledger's lines carry: the account's address, a share's
// number and a resident's full name.
#include "shell/addresstexts.h"

namespace billing {

// "Садовая д.14 В стр.2 кв.41 а": the street (nothing without one), then the
// house, block, building and structure parts and the flat, each number with
// its label and each letter after a blank; a part whose number is 0 or whose
// letter is empty is left out. No city, postcode or street type.
QString ledgerAddressText(const AddressParts &a);

// "<account number>, <numerator>/<denominator> доля".
QString shareNumberText(const QString &accountNumber, qint64 numerator, qint64 denominator);

// "<surname> <given name> <patronymic>", missing parts left empty.
QString fullNameText(const QString &surname, const QString &givenName, const QString &patronymic);

} // namespace billing
