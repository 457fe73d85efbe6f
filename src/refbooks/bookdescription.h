#pragma once
// A reference book (or a data table kept the same way) described once: its
// table, list query, grid columns, protection, delete check and the inputs of
// its edit window. The list window (BookList) and the edit window
// (BookEditor) do everything else; bookregistry registers both windows of a
// described book under "A_<TABLE>" and "A_<TABLE>_E".
//
// The table follows the naming rule of the schema: key "<STEM>_NPP" (given
// by the server), user code "<STEM>_ID", name "<STEM>_NAME", procedures
// <TABLE>_I/_U/_D (generated from the columns). A book without a code
// clears hasCode; one whose name column is named otherwise sets nameColumn.
#include "shell/fieldrules.h"

#include <QString>
#include <QStringList>
#include <QHash>
#include <QList>
#include <climits>
#include <functional>

class QWidget;

namespace refbooks {

class BookList;
class BookEditor;
struct BookDescription;

// Who may change the book outside administrator setup mode.
enum class Protection {
    None,       // anyone (archive guard only)
    Whole,      // New, Edit, Copy, Delete and Save refused
    DeleteOnly, // Delete refused
    Partial,    // the commands in protectedCommands refused
};

// Commands that a partly protected book refuses (or-ed).
enum Command { CmdNew = 1, CmdEdit = 2, CmdCopy = 4, CmdDelete = 8, CmdSave = 16 };

// What Delete asks before it deletes.
enum class DeleteCheck {
    None,
    References,             // every table that names the key (after the question)
    AccountsThenReferences, // personal accounts first (before the question), then every table
};

enum class FieldKind {
    Text,    // line edit, as long as its column in the database
    Password, // masked; written as a salted hash, never shown or listed
    Integer, // spin box within minimum..maximum
    Decimal, // exact number typed with a comma or a point (`decimals` places)
    Date,    // blank-able date; blank written as NULL
    YesNo,   // combo "нет"/"да": 0/1, -1 when never chosen
    Choice,  // combo of `items`: the item index, -1 when never chosen
    Lookup,  // name of an element of `lookupTable`; the key lives in `column`
};

// Every member has its default here, so that a description may name only
// the first few ("{column, label, kind}") and the rest stay as they are.
// A text is as long as its column (read from the database), never a length
// written here.
struct EditField {
    QString column = {}; // the input is named after it
    QString label = {};
    FieldKind kind = FieldKind::Text;
    int minimum = INT_MIN + 1; // Integer, and Decimal when set
    int maximum = INT_MAX;
    QStringList items = {};       // Choice
    QString lookupTable = {};     // Lookup: "S_TIPCITY"; its list is "A_S_TIPCITY"
    bool required = false;
    QString requiredMessage = {}; // empty: the family's message
    int decimals = -1;            // Decimal: the places a user may type; -1: the column's
    // What the field holds beyond its kind (a birth date, the end of a
    // period, a document's number...): the rule the save holds it to, and
    // the other field the rule compares with (fieldrules::declare).
    fieldrules::Kind rule = fieldrules::Kind::None;
    QString related = {};
    // The field's name in the messages where its label alone does not tell
    // it from another field of the card (the "буква" of a house, of its
    // building, ...); empty: the label.
    QString caption = {};

    QString shownCaption() const { return caption.isEmpty() ? QString(label).simplified() : caption; }
};

// The field `f` named `caption` in the messages (its label stays).
inline EditField captioned(EditField f, const QString &caption)
{
    f.caption = caption;
    return f;
}

// An input of an edit window by its column, label and kind, with the rule
// of what it holds (none: only its kind's and its column's length).
inline EditField editField(const QString &column, const QString &label, FieldKind kind,
                           fieldrules::Kind rule = fieldrules::Kind::None, const QString &related = {})
{
    EditField f;
    f.column = column;
    f.label = label;
    f.kind = kind;
    f.rule = rule;
    f.related = related;
    return f;
}

// The two kinds most windows declare with a rule: a text and a date.
inline EditField textField(const QString &column, const QString &label, fieldrules::Kind rule = fieldrules::Kind::None,
                           const QString &related = {})
{
    return editField(column, label, FieldKind::Text, rule, related);
}
inline EditField dateField(const QString &column, const QString &label, fieldrules::Kind rule = fieldrules::Kind::None,
                           const QString &related = {})
{
    return editField(column, label, FieldKind::Date, rule, related);
}

// A Lookup input whose choices come from the book `table` ("S_USLUG").
inline EditField lookupField(const QString &column, const QString &label, const QString &table)
{
    EditField f = editField(column, label, FieldKind::Lookup);
    f.lookupTable = table;
    return f;
}

struct GridColumn {
    QString field;
    QString title; // "upper|lower" gives a two-level title
    int width = 0; // 0: fitted
};

struct BookDescription {
    QString table;   // "S_CITY"
    QString caption; // of the list; the edit window's caption is built from it
    QString listQuery;
    QList<GridColumn> columns;
    QList<EditField> fields; // inputs after key, code and name, in tab order

    Protection protection = Protection::None;
    int protectedCommands = 0; // Partial only
    // The one default of every book, whatever helper describes it: a delete
    // asks, then refuses while any table names the row. A book whose rows
    // nothing may name, or that checks in its own way, says None itself.
    static constexpr DeleteCheck defaultDeleteCheck = DeleteCheck::References;
    DeleteCheck deleteCheck = defaultDeleteCheck;

    // Standard inputs.
    bool hasCode = true;            // the user code "<STEM>_ID"
    bool hasName = true;            // false: a data table without a name (no required name)
    QString nameColumn;             // default "<STEM>_NAME"; required unless nameRequired is cleared
    QString nameLabel = QStringLiteral("Наименование");
    bool nameRequired = true;
    // What the name holds beyond a text, where it is a requisite (a supplier's
    // account): its rule and the field the rule compares with.
    fieldrules::Kind nameRule = fieldrules::Kind::None;
    QString nameRelated;
    bool uniqueCode = true;         // a code other than -1 may be used once

    // Inputs of <TABLE>_I/_U that the server names apart from their column
    // (column -> parameter).
    QHash<QString, QString> procParams;
    // Columns no window writes and <TABLE>_I/_U do not take.
    QStringList unwrittenColumns;

    // A data table docked into a parent's editor is filtered by this column,
    // and its new rows get the parent's key in it.
    QString parentKeyColumn;

    // The windows' registry stem when it is not the table's name: the
    // documents a benefit requires (T_LG_DOCLGS) are "A_T_DOCLGS" and
    // "A_T_DOCLGS_E".
    QString windowName;

    // Hand-written windows for members that need behaviour of their own;
    // they derive from BookList / BookEditor and get the description.
    std::function<BookList *(QWidget *parent, const BookDescription &)> makeList;
    std::function<BookEditor *(QWidget *parent, const BookDescription &)> makeEditor;

    // Derived names.
    QString stem() const { return table.mid(2); }
    QString keyColumn() const { return stem() + QStringLiteral("_NPP"); }
    QString codeColumn() const { return hasCode ? stem() + QStringLiteral("_ID") : QString(); }
    QString listName() const { return QStringLiteral("A_") + (windowName.isEmpty() ? table : windowName); }
    QString editorName() const { return listName() + QStringLiteral("_E"); }
    bool isProtected(Command c) const
    {
        switch (protection) {
        case Protection::None: return false;
        case Protection::Whole: return true;
        case Protection::DeleteOnly: return c == CmdDelete;
        case Protection::Partial: return (protectedCommands & c) != 0;
        }
        return false;
    }
};

// Fills the defaults that follow from the table's name (the name column). bookregistry calls it on every description it registers.
BookDescription completed(BookDescription d);

// Guards of every changing command. Each shows its message and gives false
// when it refuses.
// "В архивной базе нельзя делать изменения" in an archive database outside
// administrator setup mode.
bool archiveGuard(QWidget *parent = nullptr);
// "Элементы этого справочника нельзя редактировать!" outside administrator
// setup mode, with the line that tells how to switch that mode on.
bool protectedGuard(QWidget *parent = nullptr);

} // namespace refbooks
