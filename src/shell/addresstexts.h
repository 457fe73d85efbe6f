#pragma once
// The address and name texts that documents, reports, exports and windows
// print, assembled from rows already read from the database. A number part
// (house, block, building, structure, flat) is written only when it is not 0
// and a letters part only when it is not empty; NULL numbers come in as 0 and
// NULL texts as empty.
#include <QList>
#include <QString>

// What a lookup gives when its row does not exist.
inline const QString kNoAddressText = QStringLiteral("адреса нет");
inline const QString kNoResidentText = QStringLiteral("жильца нет");

// A house (T_ADRES with its street) and, for an account, its flat.
struct AddressParts {
    QString index;  // postal code
    QString street; // street name, without the street type
    int domCifra = 0;
    QString domBukva;
    int kvartalCifra = 0;
    QString kvartalBukva;
    int korpusCifra = 0;
    QString korpusBukva;
    int stroenCifra = 0;
    QString stroenBukva;
    int kwCifra = 0; // flat
    QString kwBukva;
};

// A row of a resident's registration history with the names of its books.
struct RegistrationParts {
    QString country;  // GOSUD_NAME
    QString region;   // OBLAST_NAME
    QString district; // RAIONGOS_NAME
    QString cityType; // TIPCITY_NAME
    QString city;     // CITY_NAME
    AddressParts address; // street and number parts; the postal code is not used
};

// " 125000 г.Москва Тверская д.5а кор.2 кв.12": leading blank, postal code,
// the city, street, house parts with their letters directly after the digits,
// and the flat always, " кв.0" when the account has no flat number.
QString accountAddressText(const AddressParts &a);

// The same without the flat.
QString accountAddressShortText(const AddressParts &a);

// One rule for every text of a house: a number part is written with its
// letters directly after the digits ("д.7А", "стр.3Б"), in lists, cards and
// documents alike. "7А"; the letters alone without the digits, "" for none.
QString numberWithLetters(int digits, const QString &letters);
// numberWithLetters as a column of a query, for a grid that shows the rows
// of its query as they come: `digits` and `letters` name the columns.
QString numberWithLettersSql(const QString &digits, const QString &letters);
// One number part of a house: `label` and the digits when they are set
// (" д.7"), then the letters ("А").
QString housePartText(const QString &label, int digits, const QString &letters);

// "Тверская д.5а кор.2": no postal code or city. The flat is not used.
QString houseAddressText(const AddressParts &a);

// The house followed by the flat when it has one: " кв.12а", " кв.а" for
// letters without a number, nothing for neither (the ledger's and the
// lists' address of an account).
QString houseAndFlatText(const AddressParts &a);

// The managing organisation's address: like the short account address but
// with house, building and structure digits only (no block, no structure
// letters, no flat).
QString organisationAddressText(const AddressParts &a);

// "<country> <region> <district> <city type> <city> <street> д.. кв..":
// the names present, then the number parts as in the account address with
// the flat always written.
QString prevRegistrationText(const RegistrationParts &r);

// The previous registration from a resident's registration rows in date
// order: the latest row, or `whereFrom` (the resident's free text of where
// they came from) when there is none.
QString prevRegistrationText(const QList<RegistrationParts> &rowsByDate, const QString &whereFrom);

// "Иванов И. И.": surname and initials; a missing given name or patronymic
// leaves its initial empty but keeps the point.
QString payerShortNameText(const QString &surname, const QString &givenName, const QString &patronymic);
