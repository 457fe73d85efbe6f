#pragma once
// The residents of an account (T_GILEC): the rules of the resident card and
// list that tests call without a window. Every write that changes several
// rows is one transaction: the resident, his benefits' archive flags and the
// head counts of the account and its shares change together or not at all.
#include "accounts/accountrecord.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace accounts {

// The written columns in the order T_GILEC_I takes them (T_GILEC_U takes
// GILEC_NPP first): those RESIDENT_COLUMNS declares (db/main/s03_accounts.sql).
const QStringList &residentColumns();

// 1 (female) when the surname's last letter is "А" or "Я" in either case,
// else 0 (male); an empty surname is male.
int sexFromSurname(const QString &surname);
QString sexName(int sex); // "ЖЕНСКИЙ" / "МУЖСКОЙ"

// The surplus sign of a child, asked when the birth date is entered.
enum class ChildQuestion { None, Under18, Under16 };
// The first day of the period after (month0, year): "01.<month0+1>.<year>".
QDate periodStartDate(int month0, int year);
ChildQuestion childQuestion(const QDate &birth, const QDate &periodStart, int surplusSign);
QString childQuestionText(ChildQuestion q);
// The surplus sign an answer gives: -1 leaves it as it is.
int childSignForAnswer(ChildQuestion q, int answer /* msg::Yes / No / Cancel */);
inline constexpr int kChildUnder16 = 3;
inline constexpr int kOrphanUnder18 = 4;
QString surplusSignName(int sign);

// A choice of two parallel lists: visible texts and their keys.
struct KeyedChoice {
    QStringList texts;
    QList<int> keys;
    int indexOf(int key) const { return keys.indexOf(key); }
};
// Residents' share choice: "нет долей в л.с." (-1) unless the account's
// contract kind is 4 or 9, then "доля не выбрана" (0); then each share of
// the account as "владелец <ФИО>, доля<n>/<d> доля".
KeyedChoice shareChoice(fb::Database &main, int accountNpp);
// Who provided the dwelling: "не указывать" (-1), then every resident of the
// account "<npp> <ФИО>" with " (АРХИВ)" when archived.
KeyedChoice providerChoice(fb::Database &main, int accountNpp);
// Every resident of the account, archived ones marked, as the owner choice of
// a share (no entry for no owner).
KeyedChoice residentChoice(fb::Database &main, int accountNpp);

// The checks of the save in their order; empty when the card may be saved.
QString birthDateRefusal(const QDate &birth); // empty/invalid or before 01.01.1900
QString sexRefusal(int sex);
QString permanentlyLeftNotice();
// Asked before a resident is saved without "Тип проживания": such a resident
// is counted nowhere (no charge by persons, no benefit, "Проживает: 0").
QString missingResidenceTypeQuestion();

// The share guards of an update: the refusal message, or empty.
QString shareGuardRefusal(fb::Database &main, int residentNpp, int accountNpp, int chosenShare, int loadedShare);

struct ResidentWriteResult {
    int npp = -1;
    bool archivedBenefits = false; // type 0/1 with benefits left archived: tell the user
};
// T_GILEC_I (npp -1) or T_GILEC_U, GILEC_ARHIVE from the residence type,
// the residence-type effects on his benefits and the recount of the account
// and its shares, in one transaction. `values` holds the 52 columns by name
// (missing ones are written NULL). `midway` runs after the resident's row is
// written (tests inject failures with it). Every book row the resident names
// anew is held until the commit (usage::writeHoldingReferences); one another
// user deleted throws usage::HoldRefused with the words. Throws fb::Error,
// nothing written.
ResidentWriteResult writeResident(fb::Database &main, const Card &values, int npp,
                                  const std::function<void()> &midway = {});

// The archive command offered by the delete: the resident, his benefits and
// spreads archived and the account recounted, in one transaction.
void archiveResidentRecounted(fb::Database &main, int residentNpp, const std::function<void()> &midway = {});
QString chargedResidentMessage();
QString archiveQuestion();

// T_GILEC_D and the recount of his account, in one transaction.
void deleteResident(fb::Database &main, int residentNpp, const std::function<void()> &midway = {});

// The archive view of the list: "без архива", "все", "только архив".
const QStringList &archiveViews();
QString archiveViewCondition(int view); // the line added after the filter

} // namespace accounts
