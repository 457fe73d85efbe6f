#pragma once
// One personal account as the program writes it: its columns as
// ACCOUNT_COLUMNS of db/main/s03_accounts.sql declares them (the written ones
// in the order T_LS_I and T_LS_U take them), the new account's starting
// values, the field rules of the card and the texts of the account list.
#include "platform/accountfields.h"
#include "platform/fbdb.h"
#include "selections/selectionsql.h"
#include "shell/fieldrules.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace accounts {

// A card: column name -> value. Columns not present are written as NULL.
using Card = QHash<QString, fb::Value>;

enum class ColumnKind { Text, Integer, Area, Money, Date };

// One column of T_LS after its key, as the declaration gives it.
struct AccountColumn {
    QString name;
    ColumnKind kind = ColumnKind::Integer; // from the type: VARCHAR, DATE, NUMERIC(18,4), NUMERIC(18,2)
    int length = 0;                        // the longest text of a text column
    bool written = true;                   // false: the server fills it
    QString cardGroup;                     // main, yesno, more, info, lookup, own; empty: not on the card
    int cardOrder = 0;                     // the place within its group
    QString caption;                       // the card's caption ("" for a letter beside its number)
    QString listTitle;                     // the account list's title; empty: not listed
    QString bookStem;                      // a card lookup's book ("ZONA" for LS_ZONA_ID); empty otherwise
};
// Every column in the table's order; throws fb::Error on a note of the
// declaration it does not understand.
const QList<AccountColumn> &accountColumns();
// The column of that name, or nullptr.
const AccountColumn *accountColumn(const QString &name);

// The written columns, in the procedures' parameter order.
const QStringList &writtenColumns();
// The account list's columns and titles in their order: the key, then the
// declared ones (a book's key by its name, "ZONA_NAME" for LS_ZONA_ID).
QList<QPair<QString, QString>> accountListColumns();
// The same from a declaration of the account's fields (a test's own).
QList<QPair<QString, QString>> accountListColumnsOf(const QList<accountfields::Field> &declaration);
// The seven flags RASHET_ESTLS derives (each with a "<flag>_ID" companion).
const QStringList &serverFlagColumns();
// The code of LS_ESTSPRPER: a Latin capital C and a Cyrillic П.
QString certificateFlagCode();

// The card's fields with their captions, by group: the main page, the yes/no
// lists, the further page, the read-only counts and areas; and the reference
// fields (stem "TIPZU" for LS_TIPZU_ID and TIPZU_NAME).
struct CardField {
    QString column;
    QString caption;
};
QList<CardField> cardMainFields();
QList<CardField> cardYesNoFields();
QList<CardField> cardMoreFields();
QList<CardField> cardInfoFields();
QList<CardField> cardLookupFields(); // column = the stem
// The caption a column or name field carries on the card ("Общая площадь кв."
// for LS_OPS, "Адрес" for ADRES_NAME, "Тип ЗУ" for TIPZU_NAME and
// LS_TIPZU_ID); an empty caption of a letter field takes its number's
// ("Квартира" for LS_KW_BUKVA). The column itself when the card has none.
QString cardCaption(const QString &column);

ColumnKind columnKind(const QString &column);
// The longest text a text column takes; 0 for other columns.
int textLimit(const QString &column);

// The starting card of a new account: every "_ID" -1, the amenity boxes as a
// new flat has them, the three open questions without choice (-1), the city
// centre department and the housing-stock type of the managing organisation
// (the first row of T_ASSIST of `main`, when there is one).
Card newAccountCard(fb::Database &main);

// The field rules: negative counts, numbers and areas become 0, the absent
// never exceed the permanent residents, the account's rooms never exceed the
// flat's, and the account's total area follows the flat's areas and the
// account's living area (LS_OPS * LS_GP / LS_GPS, four places) while LS_GPS is
// not 0. The editor applies them as fields change and as a card is loaded,
// the area rule only when an area it reads changed (`withArea`); every write
// applies the others again.
void applyFieldRules(Card &card, bool withArea = true);
// LS_OPS * LS_GP / LS_GPS, or `current` when LS_GPS is 0.
Decimal accountTotalArea(const Decimal &ops, const Decimal &gp, const Decimal &gps, const Decimal &current);

// The rule of what a column holds beyond its type (fieldrules): the payer
// code and the telephone are codes of digits; Kind::None for the others.
fieldrules::Kind columnRule(const QString &column);
// The longest text of every text column, as the declaration gives it.
QHash<QString, int> textLimits();
// What a write refuses outright, in the words of the field rules: a text
// longer than its declared column, a value its column's rule refuses, a
// number part of more than three digits. Empty when the card may be written.
QString invalidInput(const Card &card);

// Calculated by shares: contract kind 4 or 9, or LS_RASCHETDOLI 1.
bool isShareContract(int privatId);
bool calculatedByShares(const Card &card);

// A query of accounts: T_LS with the columns and joins of one list, made
// into its text once, so that a list that needs more (the list reports)
// adds its columns and joins instead of editing a text.
struct AccountQuery {
    QStringList columns;
    QStringList joins;
    // " select <columns> from T_LS <joins> "; callers append their condition
    // and order.
    QString sql() const;
    // The name of the book of the card's lookup `stem` ("ZONA": ZONA_NAME
    // from S_ZONA on LS_ZONA_ID), once.
    void addBookName(const QString &stem);
};
// The account list's query: every column of T_LS, its house's number parts,
// street and street type, and the name of each book whose key the list shows.
AccountQuery accountListQuery();
AccountQuery accountListQueryOf(const QList<accountfields::Field> &declaration);
// The names of every book of the card's lookups; `has` (when given) says
// which book tables the database keeps (an archive made before a book was
// added lacks it).
void addCardBookNames(AccountQuery &query, const std::function<bool(const QString &table)> &has = {});
// The account list's base text: accountListQuery().sql().
QString AccountListSql();

// The seven flag filters of the account list, in their order.
struct FlagFilter {
    QString caption;
    const char *column;
    QString code;
};
const QList<FlagFilter> &flagFilters();
// The list of one house narrowed by the ticked flags (`ticked` holds one
// entry per filter, in order), sorted by flat.
QString houseListSql(int houseKey, const QList<bool> &ticked = {});
// The list of one house through the report account list of `userId` (bound),
// narrowed by the ticked flags; every account of every house when the
// selection has no conditions.
selections::SqlPart selectionListSql(int houseKey, int userId, const QList<bool> &ticked, bool conditionsEmpty);

} // namespace accounts
