#pragma once
// Creation of the program's databases from the schema files in db/ (compiled
// into the program): the main database BAZA.GDB, the charges database NACH.GDB
// and the calculation database RASCHET.GDB, which has the main schema.
//
// Each schema folder (db/main, db/nach) holds one file per subsystem, run in
// the order of their names after those of db/common (books both keep). Statements end with ";" unless a "SET TERM x ;"
// line changes the terminator (as isql does) for PSQL bodies.
//
// What is repetitive is generated rather than written: every table with a
// column "<STEM>_NPP" (STEM = table name without its "S_"/"T_" prefix; the
// key, usually but not necessarily first) gets a generator, a before-insert
// trigger that fills the key, and the procedures <TABLE>_I (every other
// stored column as input, in column order, computed columns left out; the
// new key in NPP_OUT), <TABLE>_U (the key first, then the same inputs) and
// <TABLE>_D (the key). A computed key is refused. A procedure written by hand under one of those names
// takes the place of the generated one.
#include <QString>
#include <QStringList>

namespace fb { class Database; }

namespace schema {

inline const QString kMainFile = QStringLiteral("BAZA.GDB");
inline const QString kChargesFile = QStringLiteral("NACH.GDB");
inline const QString kCalcFile = QStringLiteral("RASCHET.GDB");

// Splits a script into statements at the current terminator (";" until a
// "SET TERM x" statement changes it), which counts only outside strings
// ('..', "..", q'..'), and comments. Comments before a statement are dropped,
// those inside one kept.
QStringList splitStatements(const QString &script);

// Runs every file of a schema folder ("main" or "nach") on an open database,
// then generates what is missing. Throws fb::Error with the failing statement.
void applySchema(fb::Database &db, const QString &kind);

// Generators, key triggers and I/U/D procedures for the tables that lack them.
void generateTableObjects(fb::Database &db);

struct CreateOptions {
    bool forcedWrites = true; // off only for throw-away test databases
    int periodYear = 0;       // the open period of a new working set; 0 = today
    int periodMonth0 = -1;    // 0 for January; -1 = today
};

// Creates the three database files in `folder` (which must not hold them
// yet). They are made in a temporary folder beside it and moved into place
// only when complete; a failure leaves nothing behind.
void createDatabaseSet(const QString &folder, const CreateOptions &opt = {});

// The version of the compiled schema files; every database made from them
// carries "domschet <kind> <version>" as its description, written last.
QString schemaVersion();
QString databaseMark(fb::Database &db);
QString expectedMark(const QString &kind); // kind: "main" or "nach"

// Empty when `folder` holds a complete set of this schema (all three files
// open and carry their mark), else what is wrong with it.
QString checkSet(const QString &folder);

// Name of a file in `folder`: the exact name when it exists, else a variant
// in other case (the old program wrote "nach.gdb" and "Raschet.gdb"), else the
// exact name.
QString findFileNoCase(const QString &folder, const QString &name);

// True when the open database carries our schema (the settings table exists).
bool isOurDatabase(fb::Database &db);

} // namespace schema
