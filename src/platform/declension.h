#pragma once
// Declension of Russian full names into the six grammatical cases, in place of
// the outside library padeg.dll the old program called (its entry
// GetFIOPadegFSAS). Rule-based: a table of endings by name part, sex and the
// last letters of the word, plus the few given names whose stem changes
// (Павел - Павла, Лев - Льва, Пётр - Петра).
//
// Cases: 1 nominative (кто), 2 genitive (кого), 3 dative (кому),
// 4 accusative (кого), 5 instrumental (кем), 6 prepositional (о ком).
#include <QString>

namespace padeg {

enum class Sex { Male, Female };
enum class NamePart { Surname, GivenName, Patronymic };

// The library entry: `fio` is "<surname> <given name> <patronymic>" (the
// patronymic may be two words ending in "оглы"/"кызы"; names without a
// patronymic or given name are declined as far as they go). On success `out`
// holds the declined name and the result is 0; for a case number outside 1..6
// `out` is cleared and the result is -1. Blanks between the words and the
// capitalisation of the letters are kept as they come; words that are not
// Cyrillic names (initials with points, Latin spelling) stay as they are.
int declineFio(const QString &fio, int caseNo, QString &out);

// The sex the declension uses for `fio`: from the patronymic (-вич/-ич male,
// -вна/-ична female, "оглы"/"кызы"), else from the given name, else from the
// surname; male when nothing tells.
Sex sexOfFio(const QString &fio);

// One word of a name (a double-barrelled surname declines each part) in case
// `caseNo`; the word itself for case 1 or a case outside 1..6.
QString declineNamePart(const QString &word, NamePart part, Sex sex, int caseNo);

} // namespace padeg
