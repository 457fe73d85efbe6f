#pragma once
// Creation of the program's databases from the schema files in db/ (compiled
// into the program): the main database BAZA.GDB, the charges database NACH.GDB
// and the calculation database RASCHET.GDB, which has the main schema.
//
// Each schema folder (db/main, db/nach) holds one file per subsystem, run in
// the order of their names after those of db/common (books both keep). Statements end with ";" unless a "SET TERM x ;"
// line changes the terminator (as isql does) for PSQL bodies.
//
// What is repetitive is generated rather than written: every table whose
// first column is "<STEM>_NPP" (STEM = table name without its "S_"/"T_"
// prefix) gets a generator, a before-insert trigger that fills the key, and
// the procedures <TABLE>_I (every other column as input, in column order; the
// new key in NPP_OUT), <TABLE>_U (the key first, then the same inputs) and
// <TABLE>_D (the key). A procedure written by hand under one of those names
// takes the place of the generated one.
#include <QString>
#include <QStringList>

namespace fb { class Database; }

namespace schema {

inline const QString kMainFile = QStringLiteral("BAZA.GDB");
inline const QString kChargesFile = QStringLiteral("NACH.GDB");
inline const QString kCalcFile = QStringLiteral("RASCHET.GDB");

// Splits a script into statements (comments kept inside PSQL bodies).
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

// Creates the three database files in `folder` (which must not hold them yet).
void createDatabaseSet(const QString &folder, const CreateOptions &opt = {});

// Name of a file in `folder` matched without regard to case (the old program
// wrote "nach.gdb" and "Raschet.gdb"); `fallback` when there is none.
QString findFileNoCase(const QString &folder, const QString &name);

// True when the open database carries our schema (the settings table exists).
bool isOurDatabase(fb::Database &db);

} // namespace schema
