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

// Every archive the main database lists, oldest first.
QList<Row> read(fb::Database &main);
// The archive of one month, or an empty file name when none is listed.
Row find(fb::Database &main, int month0, int year);
// Lists the archive of a month in the caller's transaction (replacing an
// older row of the same month).
void record(fb::Database &main, fb::Transaction &tr, int month0, int year, const QString &file);

// The archives of the main database at `mainPath` ("host:/folder/BAZA.GDB"),
// each named "<month> <year>" with the path that opens it on the server; read
// through a short attachment of its own. On failure the list is empty and
// `error` says why.
QList<DatabaseEntry> serverArchives(const QString &mainPath, QString *error = nullptr);

} // namespace archivetable
