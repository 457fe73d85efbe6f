#pragma once
// The texts the registration forms put into their marks. Plain functions of
// column values: a NULL text reads as empty, a NULL date as a day before
// 01.01.1900 (the "zero date" 30.12.1899 is no date either). Dates are
// written dd.MM.yyyy whatever the machine's settings.
#include <QDate>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace passport {

// A date that is written at all: valid and later than 30.12.1899.
bool isRealDate(const QDate &date);

// "dd.MM.yyyy"; the empty text for no date (NULL or the zero date or earlier).
// 01.01.1900 is written.
QString dateText(const QDate &date);

// Surname, name and patronymic joined by single blanks (empty parts left out).
QString fullName(const QString &surname, const QString &name, const QString &patronymic);

// The full name in the genitive, " д.р. " and the date of birth; nothing
// follows " д.р. " when the date of birth is not known.
QString declinedResidentText(const QString &surname, const QString &name, const QString &patronymic,
                             const QDate &birthDate);

// Three marks: day without a leading zero, month name ("Январь"...), year.
// A date not after 01.01.1900 (NULL included) gives three empty texts,
// unless `always` (the date of filling) is set.
QStringList splitDate(const QDate &date, bool always = false);

// Eight marks: day, month name, the month's tens and units digit, the year's
// four digits. Empty for no date (NULL or the zero date or earlier).
QStringList digitBoxDate(const QDate &date);

// Four marks: the year's digits. Empty for no date.
QStringList yearDigits(const QDate &date);

// House, building or flat: "12 А", " А" for number 0 with a letter, "" for
// number 0 (or NULL) without one.
QString numberLetterText(const QVariant &number, const QString &letter);
// A building's box when the form has none for the строение: the корпус's
// text, then "стр. " and the строение's ("4 А стр. 12", "стр. 12"); either
// as numberLetterText gives it.
QString buildingAndStructureText(const QString &building, const QString &structure);
// The same without the blank: "12А", "0А"; "" for 0 or NULL without a letter.
QString compactNumberText(const QVariant &number, const QString &letter);

// State, then a blank and the region when there is one (" <region>" alone).
QString stateRegionText(const QString &state, const QString &region);

// The settlement's name for the town mark (first) or the village mark
// (second): kind 1 is a village, any other kind (NULL included) a town.
QPair<QString, QString> settlementPair(const QString &name, const QVariant &kind);

// The document a registration was made on, a blank and its particulars.
QString registrationDocumentText(const QString &documentName, const QString &particulars);

// The new names after a change, and the changed date of birth unless it is
// 01.01.1900 or not known.
QString changeOfNameText(const QString &surname, const QString &name, const QString &patronymic,
                         const QDate &changedBirthDate);

// Position, a blank and the name of the signing user (app() when not given).
QString signerText(const QString &position, const QString &fio);
QString signerText();

// An area with a decimal comma and no trailing zeros ("45,5", "60").
QString areaText(const QVariant &area);

// A text over two marks. Up to `limit` characters go whole to the first mark;
// a longer one gives the first mark characters 1..firstLast (and "-" when
// `hyphen`) and the second the characters from `secondFrom` on (counted from 1).
// A cut without a hyphen that would split a word is made a character earlier
// with a hyphen: a word split between two boxes always carries one.
struct TwoMarkSplit {
    int limit = 0;
    int firstLast = 0;
    bool hyphen = false;
    int secondFrom = 0;
    // The usual cut: 1..L-1 and "-", the rest from L.
    static constexpr TwoMarkSplit usual(int limit) { return {limit, limit - 1, true, limit}; }
};
QStringList splitTwoMarks(const QString &text, const TwoMarkSplit &split);

// The cuts of the forms' mark pairs, as each form's sheet has room for them.
// Not every cut is the usual one: some carry no hyphen, some keep the limit's
// own character in the first mark.
namespace cuts {
// Form No. 1
inline constexpr TwoMarkSplit form1Destination{58, 50, false, 51};       // [s1_1] [s1_2]
inline constexpr TwoMarkSplit form1ArrivedFrom{43, 43, true, 44};        // [s9_1] [s9_2]
inline constexpr TwoMarkSplit form1RegistrationDocument{77, 75, true, 76}; // [s11_1] [s11_2]
// Form No. 2
inline constexpr TwoMarkSplit form2BirthStateRegion{48, 47, true, 48}; // [s9_1] [s9_2]
inline constexpr TwoMarkSplit form2IssuedBy{41, 40, true, 41};         // [s29_1] [s29_2]
inline constexpr TwoMarkSplit form2ChangeOfName{31, 30, true, 31};     // [s44_1] [s44_2]
// Form No. 6
inline constexpr TwoMarkSplit form6RegistrationAuthority{72, 71, true, 72}; // [s1_1] [s1_2]
inline constexpr TwoMarkSplit form6RemovalAuthority{72, 71, true, 72};      // [s16_1] [s16_2]
inline constexpr TwoMarkSplit form6PreviousAddress{94, 93, true, 94};       // [s3_1] [s3_2]
inline constexpr TwoMarkSplit form6Provider{77, 77, true, 78};              // [s4_1] [s4_2]
inline constexpr TwoMarkSplit form6RegistrationDocument{94, 93, true, 94};  // [s5_1] [s5_2]
inline constexpr TwoMarkSplit form6AccountAddress{52, 52, false, 53};       // [s23_1] [s23_2]
inline constexpr TwoMarkSplit form6RemovedFrom{106, 105, false, 106};       // [s25_1] [s25_2]
// Form No. 7
inline constexpr TwoMarkSplit form7ChangeOfName = TwoMarkSplit::usual(63); // [s25_1] [s25_2]
inline constexpr TwoMarkSplit form7IssuedBy = TwoMarkSplit::usual(36);     // [s29] [s31]
// Form No. 14
inline constexpr TwoMarkSplit form14Destination{35, 35, false, 36}; // [s1_1] [s1_2]
inline constexpr TwoMarkSplit form14Resident{50, 50, false, 51};    // [s2_1] [s2_2]
inline constexpr TwoMarkSplit form14Address{50, 50, false, 51};     // [s3_1] [s3_2]
} // namespace cuts

} // namespace passport
