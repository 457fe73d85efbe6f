#pragma once
// Whether an element may be deleted: which rows of other tables still name
// its key.
//
// A column "<STEM OF T>_<STEM OF B>_ID" of table T holds the key of book B
// (the stem is the table name without its first two characters: S_CITY gives
// CITY, T_LS gives LS); the referring row's key is "<STEM OF T>_NPP". Columns
// whose names do not follow that rule are listed in irregularReferences().
// The tables are read from the database's own catalogue; computed and
// per-period tables (skippedTables()) are never looked at.
#include "platform/fbdb.h"

#include <QList>
#include <QString>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>

class QWidget;

namespace usage {

// "S_CITY" -> "CITY".
QString tableStem(const QString &table);

// Tables that are never scanned (upper case).
const QStringList &skippedTables();

// A reference column that the naming rule does not find.
struct IrregularReference {
    QString book;   // the referenced table, "S_STREET"
    QString table;  // the referring table, "T_ASSIST"
    QString column; // "ASSIST_RS_STREET_ID"
};
const QList<IrregularReference> &irregularReferences();

// The rows of one table that refer to the element through one column.
struct Finding {
    QString table;
    QString column;
    QList<qint64> keys; // ascending; empty when the table has no key column
};

// Every referring column of every scanned table, tables in ascending name
// order; only columns with referring rows are returned. The second form
// reads in the caller's transaction.
QList<Finding> findReferences(fb::Database &db, const QString &refTable, qint64 npp);
QList<Finding> findReferences(fb::Database &db, fb::Transaction &tr, const QString &refTable, qint64 npp);

// The delete of an element and its check as one step no other user can
// slip between: in one transaction the element's delete procedure runs
// first, then the check reads what refers to it; anything found undoes the
// delete. A writer that gives the element to a row holds it
// (holdGivenReferences) until it commits, so it either comes before the
// delete, which then meets its hold or its committed row, or after, and
// meets the delete.
// A claim of an import under way on the element (usage::ImportClaims)
// counts as a write in progress: the delete is refused as busy, naming the
// import and its user.
struct DeleteOutcome {
    enum Result { Deleted, Used, Busy } result = Deleted;
    QList<Finding> findings; // Used: what refers to the element
    QString busyWords;       // Busy: the refusal in words
};
DeleteOutcome deleteUnlessUsed(fb::Database &db, const QString &refTable, qint64 npp, const QString &deleteProc,
                               const QString &keyParam);
// The refusal of a delete that met another user's write of the element.
QString busyElementText();

// A book row a write gives to a row of `table`: the column, the book (S_<X>
// or T_<X> with its key <X>_NPP, by the naming rule above or the irregular
// references) and the key given.
struct GivenReference {
    QString column;
    QString book;
    QString keyColumn;
    qint64 key = 0;
};
// True when a write naming a row of `table` holds it: a reference book, one
// a user deletes through its list (a registered book; without the registry,
// the S_ tables and the irregular references' books). Never the accounts
// (T_LS), a computed or per-period table, nor the centre's service codes
// (S_USLUGS), which are named by code, not by key.
bool isHeldBook(const QString &table);

// The references among `values` (column -> key) that the write gives anew:
// a key of 1 or more that `before` (the row as stored, empty for a new row)
// does not hold, naming a row of a held book (isHeldBook).
QList<GivenReference> givenReferences(fb::Database &db, fb::Transaction &tr, const QString &table,
                                      const QHash<QString, fb::Value> &values, const QHash<QString, fb::Value> &before);
// Holds each given book row in `tr` until it ends (a row lock), so that no
// other user deletes it meanwhile. A row another user is deleting or
// changing this moment is waited for. Returns the refusal in words when a
// row is gone (or held past the wait): the write must not go on. Empty when
// every row is held.
QString holdGivenReferences(fb::Database &db, fb::Transaction &tr, const QList<GivenReference> &refs);

// The row of `table` whose key <STEM>_NPP is `npp`, as `tr` reads it, held
// for the write that follows (a row lock); empty when there is none.
QHash<QString, fb::Value> storedRow(fb::Database &db, fb::Transaction &tr, const QString &table, qint64 npp);

// The refusal of a write that names a book row another user deleted (or
// holds past the wait): the words for the user, nothing written.
class HoldRefused : public fb::Error {
public:
    explicit HoldRefused(const QString &words) : fb::Error(words) {}
};

// The one path of every write of a row that may name book rows (a card, a
// book's editor, an import): the row as stored is read first (npp -1: a new
// row), `write` writes it in `tr` and returns its key, then every book row
// the written row names anew is held until `tr` ends. Throws HoldRefused
// when a row it names is gone or held past the wait: thrown inside
// fb::inTransaction, the write is undone. `given`, when set, says which
// columns the user gives: a column the writer fills by itself (a fixed code
// the naming rule takes for a key) is then no reference to hold.
qint64 writeHoldingReferences(fb::Database &db, fb::Transaction &tr, const QString &table, qint64 npp,
                              const std::function<qint64()> &write,
                              const std::function<bool(const QString &column)> &given = {});

// Which column of a written table names which held book (the rule of
// givenReferences), asked of the catalogue once per table and column: the
// memory of every writer of many rows (the holds below, an import's claims).
class BookColumns {
public:
    // Asks about the columns of `values` not met before, in the transaction
    // `tr` gives (called only when there are such columns).
    void learn(fb::Database &db, const QString &table, const QHash<QString, fb::Value> &values,
               const std::function<fb::Transaction &()> &tr);
    // The book rows `values` name by what was learnt: a key of 1 or more in a
    // column that names a held book.
    QList<GivenReference> named(const QString &table, const QHash<QString, fb::Value> &values) const;

private:
    // table -> column -> book and its key column (an empty book: none).
    QHash<QString, QHash<QString, QPair<QString, QString>>> m_columns;
};

// The holds of a writer of many rows in one transaction (a payment and its
// lines, an import's readings): each written row's references are noted,
// and hold() holds the book rows noted since that this transaction does not
// hold yet, once each however many rows name them; which column names which
// book is read from the catalogue once per table. A transaction object
// started again (after a commit or a rollback) is restart()ed first: what
// the catalogue said is kept, what was held is forgotten.
class TransactionHolds {
public:
    TransactionHolds(fb::Database &db, fb::Transaction &tr);
    void restart();
    // A row written to `table`, its columns that the user chose (column ->
    // key); a code the writer fills by itself is left out by the caller.
    void note(const QString &table, const QHash<QString, fb::Value> &values);
    // Before the commit: throws HoldRefused when a noted row is gone or held
    // past the wait (the write must be undone).
    void hold();

private:
    fb::Database &m_db;
    fb::Transaction &m_tr;
    BookColumns m_books;
    QSet<QPair<QString, qint64>> m_held;
    QList<GivenReference> m_pending;
};

// Tests only: called on the writer's thread with "written" once a held
// write's row is written, before its hold, and "held" once it holds what it
// names, before the caller goes on to its commit; an import's claims
// (ImportClaims::claim) call it with "claiming" before their claims go in
// and "claimed" once they are in and checked. Empty to stop.
void setHoldStepHook(const std::function<void(const QString &step)> &hook);
// Tells the hook of setHoldStepHook that the writer has reached `step`.
void holdStepReached(const QString &step);

// The Russian name of a table from the table-names book (S_NAMETABLEMY), or
// the name itself when the book is missing or has none for it.
QString TableRusName(fb::Database &db, const QString &name);

// The log lines the findings give: per finding five heading lines, the keys
// one a line, and a line of one blank.
QStringList referenceLog(fb::Database &db, const QString &refTable, qint64 npp, const QList<Finding> &findings);

// The check before a delete, on the main database: true when nothing refers
// to the element. Otherwise the log window holds the findings (the caller
// shows it).
bool CheckReferenceUsage(const QString &refTable, qint64 npp);

// Personal accounts that hold the key in LS_<refName>_ID, ascending.
QList<qint64> accountsUsing(fb::Database &db, qint64 npp, const QString &refName);
// The message-window lines for them, one line per account as `name` gives
// it (by default its key).
QStringList accountUsageLines(const QList<qint64> &accounts, const std::function<QString(qint64)> &name = {});
// An account as messages name it: "л/с 1001  Садовая д.14 кв.5".
QString accountLine(fb::Database &db, qint64 npp);
// True when accounts use the element; the message window listing them has
// then been shown modally.
bool CheckAccountReferenceUsage(qint64 npp, const QString &refName, QWidget *parent = nullptr);

} // namespace usage
