#pragma once
// A recalculation certificate as the program writes it (T_SPRAVKI): the 86
// inputs of T_SPRAVKI_I in their order, the new certificate's starting
// values, the write and the read, the 35 substitute characteristics as one
// table, and the rules that the editor and its docked lists share (the
// people count against listed residents, the deletion of the results).
//
// The table of characteristics drives the editor's tab, the load, the write
// and the application of a certificate to a restored month: each row names
// its columns, its label, its form, its book and the account column it
// replaces.
#include "platform/fbdb.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace billing {
struct LedgerPeriod;
}

namespace certificates {

// Column name -> value. Columns missing from a record are written as NULL.
using CertificateValues = QHash<QString, fb::Value>;

enum class CharacteristicForm {
    Count,     // a number 0..500 (spin box)
    Reference, // a key of the book S_<X>, 0 when none was chosen
    YesNo,     // 0 "нет", 1 "да", -1 when none was chosen
};

struct Characteristic {
    QString stem;  // "RAD", "PRIVAT", "ZAS"
    QString label; // the account card's label
    CharacteristicForm form;
    int tabRow;    // its row in its column of the tab (yes/no values stand in the second column)

    // "CHECK_SPRAVKI_<X>": 1 when the value replaces the account's own.
    QString checkColumn() const { return QStringLiteral("CHECK_SPRAVKI_") + stem; }
    // "SPRAVKI_<X>1" (counts, yes/no) or "SPRAVKI_<X>_ID1" (references).
    QString valueColumn() const;
    // The column of T_LS the value replaces: "LS_RAD", "LS_PRIVAT_ID", "LS_ZAS".
    QString accountColumn() const;
    // References only: the book "S_<X>", its list "A_S_<X>", its name column
    // "<X>_NAME" and the editor's name field "<X>_NAME1".
    QString book() const { return QStringLiteral("S_") + stem; }
    QString lookupWindow() const { return QStringLiteral("A_S_") + stem; }
    QString bookNameColumn() const { return stem + QStringLiteral("_NAME"); }
    QString nameField() const { return stem + QStringLiteral("_NAME1"); }
};

inline constexpr int kCountMaximum = 500;

// The 35 characteristics in the order T_SPRAVKI_I takes them.
const QList<Characteristic> &characteristics();
const Characteristic *characteristic(const QString &stem);

// The 86 inputs of T_SPRAVKI_I in their order (T_SPRAVKI_U takes
// SPRAVKI_NPP first).
const QStringList &certificateColumns();

// The values a new certificate of `account` is saved with when nothing is
// changed: no dates, nobody chosen (0), kind of people -1, count 0, not a
// guest, kind of certificate 0, no flags, every characteristic unticked with
// count 0, reference 0 and yes/no -1, and the count-and-kind radio on.
CertificateValues newCertificate(int account);

// T_SPRAVKI_I (npp -1; the new key is returned) or T_SPRAVKI_U, in one
// transaction of its own. A value missing from `values` is written NULL; a
// blank date is NULL. The book rows it names anew are held until the commit;
// one another user deleted throws usage::HoldRefused with the words, nothing
// written. Throws fb::Error.
int writeCertificate(fb::Database &main, const CertificateValues &values, int npp);

// The certificate row with the names the editor shows: GILEC_NPP,
// GILEC_NAMEF/I/O of the resident it was issued to, LUDIPERTIP_NAME and
// "<X>_NAME" of each reference. Empty when there is no such row.
CertificateValues readCertificate(fb::Database &main, int npp);

// The account columns a certificate replaces over its span: for each ticked
// characteristic, its account column and the certificate's value, in the
// order of the table.
QList<QPair<QString, fb::Value>> substitutedAccountColumns(const CertificateValues &certificate);

// A choice of two parallel lists: the texts shown and their keys.
struct Choice {
    QStringList texts;
    QList<int> keys;
};
// The account's residents, in key order, as "<GILEC_NPP> <surname> <name>
// <patronymic>": whom a certificate was issued to, whom it names.
Choice residentChoice(fb::Database &main, int account);
// The account's benefits of persons, archived ones too, in key order, as
// "<benefit> вл. <surname> <name> <patronymic>", an archived one preceded by
// "АРХИВ - ".
Choice benefitChoice(fb::Database &main, int account);

// Rows of T_SPRAVKI_GILEC of the certificate.
int listedResidents(fb::Database &main, int certificate);
// SPRAVKI_LUDIKOL as stored (0 when there is no such certificate).
int storedPeopleCount(fb::Database &main, int certificate);

// The messages of the people settings.
QString countWithResidentsRefusal();      // raising the count while residents are listed
QString residentsWithTypedCountRefusal(); // "новый" with the count typed in the editor
QString residentsWithStoredCountRefusal(); // "новый" with the count stored

// The six lines of the legend of the kinds of people recalculation, in the
// order the editors show them; each begins with its key.
const QStringList &peopleKindLegend();

// The kinds of certificate (SPRAVKI_TYPE), as the read-only combo lists them.
const QStringList &certificateKinds();

// Deletes the certificate's charge and benefit recalculation rows
// (T_NACHFULLPER_D_SPR, T_LGPOTERIFULLPER_D_SPR) in one transaction, then
// rebuilds the amounts due of `account` for `period` so that they no longer
// count them. `midway` runs between the two deletes (tests inject failures
// with it); a failure there leaves both tables as they were. The
// transaction takes the money guard: beside another user's recalculation
// run billing::RecalcLockBusy, nothing deleted.
void deleteRecalculation(fb::Database &main, fb::Database &charges, const billing::LedgerPeriod &period,
                         int certificate, int account, const std::function<void()> &midway = {});

} // namespace certificates
