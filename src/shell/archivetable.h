#pragma once
// The month archives a set's main database lists (T_ARHIV_MONTH): on a server
// the clerks' computers may not see the database folder at all, so the
// archive list of the database choice and every lookup of a month's archive
// read the list the month change keeps instead of the folder.
#include "databaselist.h"

#include <QList>
#include <QString>

namespace fb {
class Database;
class Transaction;
} // namespace fb

namespace archivetable {

struct Row {
    int month0 = 0; // 0 for January
    int year = 0;
    QString file;   // the archive's file name beside the main database
};

// Every archive the main database lists as made, oldest first.
QList<Row> read(fb::Database &main);
// The made archive of one month, or an empty file name when none is listed.
Row find(fb::Database &main, int month0, int year);
// Lists the archive of a month as made, in the caller's transaction (the
// month change's own), replacing the row its start wrote.
void record(fb::Database &main, fb::Transaction &tr, int month0, int year, const QString &file,
            const QString &mark = QString());

// An archive a month change has begun and not finished: the row it
// committed before making the file, with the mark the archive carries.
struct Begun {
    int month0 = 0;
    int year = 0;
    QString file;
    QString mark;
};
// Writes and commits (in a transaction of its own) the row of an archive
// about to be made, with a new mark, and returns the mark. A file under the
// name is this change's work only while the row stands and the file
// carries the mark: the archive is made from the main database after this
// commit, so it holds the row too.
QString begin(fb::Database &main, int month0, int year, const QString &file);
// The archives begun and not finished that the main database lists.
QList<Begun> begun(fb::Database &main);
// Removes the unfinished row of a month with that mark (committed at once);
// a made archive's row stays.
void forget(fb::Database &main, int month0, int year, const QString &mark);
// The mark a database carries for a month in its own list (an archive of
// that month carries its change's); empty when it has none: no such table,
// column or row (a restore cut off before its rows were in, a file made
// otherwise).
QString markIn(fb::Database &db, int month0, int year);

// The archives of the main database at `mainPath` ("host:/folder/BAZA.GDB"),
// each named "<month> <year>" with the path that opens it on the server; read
// through a short attachment of its own. On failure the list is empty and
// `error` says why.
QList<DatabaseEntry> serverArchives(const QString &mainPath, QString *error = nullptr);

} // namespace archivetable
