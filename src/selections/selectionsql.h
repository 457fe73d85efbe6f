#pragma once
// A saved selection turned into SQL: the condition rows of T_OTBORUSL become a
// WHERE fragment whose values are bound parameters, and a readable text of the
// same condition for display and logs ("(LS_KOMLS>2) or (LS_NOMLS LIKE '12%')").
//
// Columns and operators reach SQL only through the field catalogue: a stored
// row naming a field or an operator the catalogue does not know is refused
// (SelectionRefused, with a line in the error log) rather than dropped, since
// a dropped condition would widen the selection silently.
#include "platform/fbdb.h"
#include "selections/fieldcatalogue.h"

#include <QDate>
#include <QList>
#include <QString>
#include <stdexcept>

namespace selections {

// A stored condition the catalogue does not allow.
class SelectionRefused : public std::runtime_error {
public:
    explicit SelectionRefused(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The tables the account-side query must reach for a condition.
enum JoinNeed { JoinNone = 0, JoinBenefit = 1, JoinSubstation = 2, JoinWaterInput = 4, JoinResident = 8 };

// A fragment to stand after WHERE: `sql` holds one "?" per value of `params`,
// in order; `text` is the same condition with its values written in, for
// people. Empty when the selection has no condition of the side asked for.
struct SqlCondition {
    QString sql;
    QList<fb::Value> params;
    QString text;
    int joins = JoinNone;
    bool isEmpty() const { return sql.isEmpty(); }
};

// One row of T_OTBORUSL as stored.
struct StoredCondition {
    int npp = 0;
    QString caption;      // OTBORUSL_NAME
    QString field;        // OTBORUSL_FIELD
    QString word;         // OTBORUSL_ZNAK
    QString sqlOperator;  // OTBORUSL_ZNAKE
    int kind = 0;         // OTBORUSL_VIBOR
    qint64 integer = 0;   // OTBORUSL_INTEGER
    QString string;       // OTBORUSL_STRING
    qint64 reference = 0; // OTBORUSL_SPR_VALUE
    QString referenceName; // OTBORUSL_SPR_NAME
    Decimal fraction;     // OTBORUSL_DOUBLE
    qint64 yesNo = 0;     // OTBORUSL_DANET
    QDate date;           // OTBORUSL_DATE (null when blank)
    QString text;         // OTBORUSL_TEXT
};

// How a selection joins its conditions: OTBOR_SVAS 1 is "ИЛИ", anything else "И".
enum class Joiner { And, Or };
Joiner joinerOf(int svas);

// The selection's row and conditions, read in `tr` (on the main database).
struct StoredSelection {
    bool exists = false;
    int npp = 0;
    QString name;
    Joiner joiner = Joiner::And;
    QList<StoredCondition> conditions; // in key order
};
StoredSelection readSelection(fb::Database &main, fb::Transaction *tr, int key);

// Which conditions a builder takes.
enum class ConditionSide {
    Account,    // every field outside the amounts due (the account, its house's substations and
                // water inputs, benefits, residents)
    AmountsDue, // the fields of T_KOPLATE
    Resident,   // the resident fields only
};

// Builds the fragment of `side` from stored rows, joined by `joiner`.
// Throws SelectionRefused for a row whose field or operator the catalogue
// does not allow for that field, or whose kind differs from the field's.
SqlCondition buildCondition(const QList<StoredCondition> &rows, Joiner joiner, ConditionSide side,
                            const QString &selectionName = {});

// The three builders over the selection `key` of the main database (read in a
// transaction of their own). A key with no selection behind it gives an empty
// fragment.
SqlCondition SelectionCondition(fb::Database &main, int key);
SqlCondition SelectionConditionKoplate(fb::Database &main, int key);
SqlCondition SelectionConditionGilec(fb::Database &main, int key);
// The same on the program's main database.
SqlCondition SelectionCondition(int key);
SqlCondition SelectionConditionKoplate(int key);
SqlCondition SelectionConditionGilec(int key);

// Texts of a condition's value as people read them: the fraction in its
// shortest form ("100", "12.5"), the date as dd.MM.yyyy.
QString fractionText(const Decimal &d);
QString dateText(const QDate &d);
// The readable line of a condition row (OTBORUSL_TEXT): caption, operator
// word and value text, separated by blanks ("Номер л/с похоже O'Brien").
QString conditionLine(const QString &caption, const QString &word, const QString &valueText);

// The one way a reader narrows its rows to the current user's report account
// list. `accountColumn` is the reader's account key (LS_NPP,
// KOPLATE_NOMLS_ID, ...); the user's key is bound.
//   join:   " inner join T_OTBORLS_REPORT on (OTBORLS_REPORT_NOMLS_ID=<col> and OTBORLS_REPORT_USER_ID=?) "
//   exists: " exists (select 1 from T_OTBORLS_REPORT where ...) "
// The list holds each account once, so the join never repeats a row.
struct SqlPart {
    QString sql;
    QList<fb::Value> params;
};
// Appends `b`'s text and values to `a`.
inline SqlPart &operator+=(SqlPart &a, const SqlPart &b)
{
    a.sql += b.sql;
    a.params += b.params;
    return a;
}
SqlPart selectionJoin(const QString &accountColumn, int userId);
SqlPart selectionExists(const QString &accountColumn, int userId);

} // namespace selections
