#pragma once
// The account's fields as their one declaration gives them: the column list
// ACCOUNT_COLUMNS of db/main/s03_accounts.sql, each column with the notes
// that say where the program shows it (the card, the accounts list, the
// selection conditions, the mass change, the list reports, the report of
// chosen fields). The account part
// builds its card, list and list reports from this, the selections part its
// field catalogue and the rows of its mass change, so that a field added to
// the declaration appears in every catalogue its notes name.
//
// The notes after a column (split at ";"):
//   card <group> <order> "<caption>"  an input of the card (group main, yesno,
//       more, info or lookup; a lookup column is LS_<BOOK>_ID and its list
//       "A_S_<BOOK>"); card own "<caption>": a control the editor builds itself;
//       card name "<caption>": a book's name input (a book's card only)
//   list [<order>] "<title>" [<width>]
//                         a column of the accounts list (a book's name for a
//                         key), at its order, else in the declared order after
//                         those given one; a width in pixels, else fitted
//   book <list>           the list a key that is no card lookup is chosen in
//   select <order> [<kind>] ["<caption>"]
//                         a field of the selection conditions, among the
//                         account's fields at its order; the kind (text,
//                         integer, fraction, date, yesno) follows from the
//                         column unless given: a key of a book is a reference,
//                         a card's yes/no box a yes/no
//   change <order> ["<caption>"]
//                         a row of the mass change, at its order
//   report [accounts] <order> ["<caption>"]
//                         a column of the list reports at its order (a key:
//                         its book's name; the house's key: the house's
//                         columns); "accounts": of the accounts' list only
//   fields <order> ["<caption>"]
//                         a field the report of chosen fields offers, at its
//                         order (a key: its book's name)
//   not written: <why>    the server fills it
// A caption left out is the card's.
//
// Another table's columns are declared the same way, in a column list of
// its own (the meter's METER_COLUMNS, the house's HOUSE_COLUMNS, the
// resident's RESIDENT_COLUMNS, the service's SERVICE_COLUMNS), read by
// declared(): its lookups are
// <STEM>_<BOOK>_ID of that table's stem ("SHETCHIK_USLUG_ID"), and its book
// description, list and writers take them from there
// (refbooks::declaredBook). Such a table's card input takes the rules of
// what it holds from notes of its own, which the account's columns leave to
// accounts::columnRule:
//   range <min> <max>     a number's range ("range 0 1000")
//   named "<caption>"     its name in the messages where the card's caption
//                         alone does not tell it ("буква" of the house's number)
//   rule <kind> [<field>] what it holds (fieldrules::kindNamed: past, birth,
//                         document, end, series, number, digits, ...) and the
//                         field the rule compares with
//   required              the row is not saved without it
//   items "<a>" "<b>" ... a choice's items (card choice <order> "<caption>"),
//                         the stored value the item's index, -1 none
//   book A_S_<BOOK>       on a card lookup: the book of another lookup, when
//                         the key's name cannot say it (the roof's material,
//                         ADRES_MATERIALKR_ID, chosen in "A_S_MATERIAL"); such
//                         a lookup is on the card only, no list joins it
#include "platform/schema.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace accountfields {

// A field's place in one catalogue; order -1: not in it.
struct Place {
    int order = -1;
    QString caption; // the caption there (the card's when the note gives none)
    bool in() const { return order >= 0; }
};

struct Field {
    schema::DeclaredColumn column;
    QString cardGroup;   // main, yesno, more, info, lookup, own, name; empty: not on the card
    int cardOrder = 0;
    QString cardCaption; // "" for a letter beside its number
    QString listTitle;   // empty: not in the accounts list
    int listOrder = -1;  // its place among the list's columns; -1: the declared order, after those placed
    int listWidth = 0;   // 0: fitted
    QString book;        // the list the key is chosen in ("A_S_ZONA", "A_T_ADRES"); empty: no key
    QString bookStem;    // a card lookup's book: "ZONA" for LS_ZONA_ID; empty otherwise
    Place select;
    QString selectKind;  // text, integer, fraction, date, yesno or reference
    Place change;
    Place report;
    bool reportAccountsOnly = false;
    Place fieldSet;      // the report of chosen fields
    // The card input's rules (another table's column list only).
    bool hasRange = false;
    int minimum = 0;
    int maximum = 0;
    QString namedCaption; // its name in the messages; empty: the card's caption
    QString rule;         // fieldrules::kindNamed's name; empty: none
    QString ruleRelated;  // the field the rule compares with
    bool required = false;
    QStringList items;    // a choice's items, its stored value their index
    // The column a list or report reads for it: a card lookup's book name, else the column.
    QString readColumn() const { return bookStem.isEmpty() ? column.name : bookStem + QStringLiteral("_NAME"); }
    const QString &name() const { return column.name; }
};

// The fields of a column list, in its order; throws fb::Error on a note it
// does not understand (naming the column and the note). `tableStem` is the
// stem of the table's columns, which a card lookup's key starts with.
QList<Field> read(const QList<schema::DeclaredColumn> &columns, const QString &tableStem = QStringLiteral("LS"));
// The fields of ACCOUNT_COLUMNS.
const QList<Field> &all();
// The fields of the column list `columnList` of the table whose columns
// start with `tableStem`_ (read once).
const QList<Field> &declared(const QString &columnList, const QString &tableStem);

// The join of a card lookup's book to T_LS, by the book's stem ("ZONA":
// S_ZONA on LS_ZONA_ID).
QString bookJoin(const QString &stem);
// The same to another table by its columns' stem ("SHETCHIK", "USLUG":
// S_USLUG on SHETCHIK_USLUG_ID).
QString bookJoin(const QString &tableStem, const QString &bookStem);
// The fields a list shows, in the list's order.
QList<const Field *> listed(const QList<Field> &fields);

// The fields of one catalogue, stably sorted by their order there.
enum class Catalogue { Select, Change, Report, FieldSet };
QList<const Field *> inOrder(const QList<Field> &fields, Catalogue catalogue);

} // namespace accountfields
