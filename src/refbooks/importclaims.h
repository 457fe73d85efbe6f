#pragma once
// The claims of an import on the book rows its rows name (T_BOOK_CLAIM,
// db/main/s96_book_claims.sql).
//
// An import writes a whole file in one long transaction: a row lock on every
// book row it names, held that long, would keep every other user's save
// naming the same group or service waiting for the file, and taken at the
// end it meets as update conflicts the locks other users took meanwhile. So
// an import holds its book rows by a claim instead: before writing rows that
// name a book row it claims the row, in short transactions of its own that
// commit at once, and the claims stay until the import ends. A checked
// delete (usage::deleteUnlessUsed) reads the claims of live runs and is
// refused while one names the row, naming the import and its user; no other
// writer reads them. A claim of a run that is gone (PROGRAM_RUN_ALIVE, the
// sessions' one rule) counts for nothing and is cleared.
//
// Why a claim never crosses a delete: the claim is committed first, then
// the row is read, waiting for a delete under way. A delete whose check came
// before the claim's commit is waited for and the row found gone; a delete
// that checks after it finds the claim. The row is read, not locked: a lock
// would leave a new version of the row behind, which every snapshot
// transaction begun before it (another import, a card's save) would meet
// as an update conflict when it holds the row.
#include "platform/fbdb.h"
#include "refbooks/usagecheck.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

namespace usage {

class ImportClaims {
public:
    // `command`: the import as a refused delete names it ("Ввод показаний
    // счетчиков из файла"). The claims are made on `db`, the import's own
    // connection, so that they carry its run.
    ImportClaims(fb::Database &db, const QString &command);
    // Takes the claims away (release()).
    ~ImportClaims();
    ImportClaims(const ImportClaims &) = delete;
    ImportClaims &operator=(const ImportClaims &) = delete;

    // A row the import will write to `table`, with its columns that may
    // name book rows (column -> key): the book rows they name are noted,
    // which column names which book read from the catalogue once per table
    // (the rule of usage::givenReferences). A key below 1 names nothing.
    void note(const QString &table, const QHash<QString, fb::Value> &values);
    // Claims every book row noted since and not claimed yet, in a few short
    // transactions whatever their number. A row found gone (deleted by
    // another user before its claim) or held past the wait is not claimed:
    // refusal() then names it. Returns how many rows were refused so far.
    int claim();
    // Why a row of `table` with these columns may not be written: the words
    // about the first book row it names that claim() refused; empty when
    // every row it names is claimed (or names none).
    QString refusal(const QString &table, const QHash<QString, fb::Value> &values) const;
    // Takes the import's claims away, in a short transaction of its own;
    // called when the import ends, committed or not. A failure (the
    // connection lost) leaves them to the rule of runs that are gone. The
    // object may then serve the next import (the next file of a run): what
    // the catalogue said is kept, what was claimed or refused is forgotten.
    void release();

private:
    struct Row {
        QString book;
        QString keyColumn;
        qint64 key = 0;
    };
    QList<Row> named(const QString &table, const QHash<QString, fb::Value> &values);
    QList<Row> namedKnown(const QString &table, const QHash<QString, fb::Value> &values) const;
    void insertClaims(const QList<Row> &rows);
    // The rows not there (or held past the wait, their words noted).
    QSet<QPair<QString, qint64>> missing(const QList<Row> &rows);

    fb::Database &m_db;
    QString m_command;
    BookColumns m_books;
    QSet<QPair<QString, qint64>> m_seen; // noted rows, claimed or refused
    QList<Row> m_pending;
    QHash<QPair<QString, qint64>, QString> m_refused; // book row -> the words
    QList<qint64> m_claims;                           // T_BOOK_CLAIM keys made
};

// The claims of live runs on the book row, as a checked delete reads them in
// its transaction `tr` (read committed, waiting for nobody): the words of
// its refusal naming the first claim's import and user; empty when none.
// Claims of runs that are gone are cleared on the way.
QString claimedRowText(fb::Database &db, fb::Transaction &tr, const QString &book, qint64 key);

} // namespace usage
