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
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace fb { class Database; class Transaction; }

namespace schema {

inline const QString kMainFile = QStringLiteral("BAZA.GDB");
inline const QString kChargesFile = QStringLiteral("NACH.GDB");
inline const QString kCalcFile = QStringLiteral("RASCHET.GDB");

// Splits a script into statements at the current terminator (";" until a
// "SET TERM x" statement changes it), which counts only outside strings
// ('..', "..", q'..'), and comments. Comments before a statement are dropped,
// those inside one kept.
QStringList splitStatements(const QString &script);

// Runs DDL statements (GRANTs, the tables' generated code) that do not
// depend on one another in `tr`, up to a hundred of them in one round to
// the server: an EXECUTE BLOCK with an EXECUTE STATEMENT of each. A block
// that fails is undone as a whole and its statements are given to `one`,
// one after the other, so that the failing one is told as the caller tells
// it; the block's own error is thrown if none of them fails alone.
void executeTogether(fb::Transaction &tr, const QStringList &statements,
                     const std::function<void(const QString &)> &one);

// The statements of one schema file with its templates made into statements:
// "CREATE TEMPLATE NAME (P1, P2) AS <text>" keeps a text and runs nothing;
// "EXPAND NAME (P1 = 'value', P2 = q'[value]')" gives the text with every
// {P1}, {P2} replaced; a template without parameters is a piece that {NAME}
// stands for in any text or value. A parameter left out or unknown, or a
// {NAME} that is neither, throws fb::Error.
QStringList expandTemplates(const QStringList &statements);

// A column-list template is a piece holding one column definition a line
// (a table's columns: "LS_NOMLS VARCHAR(10), -- card main 1 \"Номер л/с\"").
// {NAME:COLUMNS} stands for every column's definition without the comments
// (which the server would keep in a column's default text), for a CREATE
// TABLE. The other forms stand for lists made from the columns the
// procedures write, in their order: {NAME:NAMES} "A, B", {NAME:VALUES}
// ":A, :B", {NAME:SETS} "A = :A, B = :B" and {NAME:PARAMS(TABLE)}
// "A TYPE OF COLUMN TABLE.A, ...". A column whose comment says
// "not written" is left out of these. The
// comment after a column, split at ";", is the column's notes, which the
// program reads too (declaredColumns): a table's columns are declared once.
struct DeclaredColumn {
    QString name;
    QString definition;  // "LS_ADRES_ID INTEGER DEFAULT -1"
    QString type;        // as declared: "VARCHAR(10)", "NUMERIC(18,4)", "INTEGER"
    int length = 0;      // characters of a CHAR or VARCHAR, else 0
    int scale = 0;       // places of a NUMERIC or DECIMAL, else 0
    bool written = true; // false when a note says "not written"
    bool kopecksWhenRead = false; // a note says "kopecks when read": a buffer keeps it
                                  // unrounded, its readers round it to kopecks
    QStringList notes;   // the line's comment split at ";", each trimmed
};
// The columns of a column list; throws fb::Error on a line that is not one
// column definition.
QList<DeclaredColumn> parseColumnList(const QString &text);
// The columns of the column-list template `name` of the compiled schema
// files; throws fb::Error when no file declares it.
const QList<DeclaredColumn> &declaredColumns(const QString &name);

// What a long creation is doing, told step by step (a console line, the wait
// window's text). Called on the creating thread.
using Progress = std::function<void(const QString &)>;

// Runs every file of a schema folder ("main" or "nach") on an open database,
// then generates what is missing. Throws fb::Error with the failing statement.
void applySchema(fb::Database &db, const QString &kind, const Progress &progress = {});

// The same from the schema files under `root` (":/db", the compiled ones, or
// a copy of an older schema on disk). Code runs only the statements that
// make procedures, functions, triggers, views and exceptions (the code of a
// version, which an update makes anew over the tables it has), then the
// generated table objects that are missing.
enum class SchemaPart { All, Code };
void applySchemaFrom(fb::Database &db, const QString &root, const QString &kind, SchemaPart part,
                     const Progress &progress = {});
// True for a statement of the code: CREATE [OR ALTER] / ALTER / RECREATE of
// a procedure, function, trigger, view or exception.
bool isCodeStatement(const QString &stmt);

// Generators, key triggers and I/U/D procedures for the tables that lack them.
void generateTableObjects(fb::Database &db);
// The generated key triggers and procedures the database holds exactly as
// generateTableObjects would make them now (the same text, the same
// parameters), leaving out the names in `madeByHand`: an update keeps them
// instead of making them again (their making, mostly the server's commit
// of a thousand definitions, and their rights).
QStringList generatedObjectsAsMade(fb::Database &db, const QSet<QString> &madeByHand);
// The procedures and triggers the code of the schema files under `root`
// makes by hand, by name (upper case).
QSet<QString> codeObjectNames(const QString &root, const QString &kind);
// The key generator and key trigger of every keyed table that lacks them (a
// table an upgrade step has just made), so that the rows of a later step
// get their keys as a new set's seeds do.
void generateMissingKeys(fb::Database &db);
// The same for `tables` alone (a step's new tables): reading the whole
// catalogue before every step cost an update of an old set most of its time.
void generateMissingKeys(fb::Database &db, const QStringList &tables);
// Raises the key generator of each of `tables` (those with a key) to its
// highest key at least, so that rows written with their keys (a step's
// seeds) are never given again.
void raiseKeyGenerators(fb::Database &db, const QStringList &tables);

struct CreateOptions {
    bool forcedWrites = true; // off only for throw-away test databases
    int periodYear = 0;       // the open period of a new working set; 0 = today
    int periodMonth0 = -1;    // 0 for January; -1 = today
    // A local set is a copy of the pristine set of this schema version (made
    // once, when missing); true runs the schema statement by statement, as a
    // set on a server always does.
    bool byStatements = false;
    Progress progress;
    // The schema files to make the set from: empty for the compiled ones;
    // a folder of an older schema's files (a test's set of an older
    // version), which gets that schema's mark and no table of versions.
    QString schemaRoot;
};

// Creates the three database files in `folder` (which must not hold them
// yet). A local set is made in a temporary folder beside it and moved into
// place only when complete; a failure leaves nothing behind. A folder on a
// server ("host:/data") gets its files created there directly, the main
// database's mark last, and a failure drops what was made.
void createDatabaseSet(const QString &folder, const CreateOptions &opt = {});

// A creation into a folder that existed, cut between its moves, left some of
// the files in place and the rest, the main database among them, in its
// working folder: moves those in, so the set is whole. False when nothing
// such is found.
bool finishInterruptedCreation(const QString &folder);

// The pristine set of this schema version that local sets are copied from:
// forced writes off, the period February 2008, read-only files. It lives in
// templateRoot()/<schemaVersion()> ($DOMSCHET_TEMPLATE_DIR, else the user's
// cache folder), is made by the statement path when missing (one process at a
// time; the others wait) and is never opened again once made.
QString templateRoot();
QString templateFolder(const Progress &progress = {});
// The template of the schema files under `schemaRoot` (empty: compiled).
QString templateFolderOf(const QString &schemaRoot, const Progress &progress = {});
// True when the template of this version is already made, so that a new set
// takes well under a second.
bool templateReady();
inline constexpr int kTemplateYear = 2008;
inline constexpr int kTemplateMonth0 = 1;

// Switches forced (synchronous) writes of a closed database file on or off.
void setForcedWrites(const QString &path, bool on);

// The engine's backup lock of a local database file (ALTER DATABASE BEGIN /
// END BACKUP, as SYSDBA of the embedded engine, beside any attachment of
// this process): while it is on the file is never written, changes go to
// the delta file beside it ("<file>.delta"), and a plain copy of the file is
// a whole database once its header is fixed up (nbackup -F). Ending it
// writes the delta back into the file and removes it.
void setBackupLock(const QString &path, bool on);

// The version of the compiled schema files; every database made from them
// carries "domschet <kind> <version>" as its description, written last.
// This hash keys the templates and tells a finished database; the ordered
// version of a set is schema::programVersion() (schemaupdate.h).
QString schemaVersion();
// The same hash of the schema files under `root`, each counted under its
// name below ":/db/" (so a copy of older files gives the hash that program had).
QString schemaHash(const QString &root);
QString databaseMark(fb::Database &db);
QString expectedMark(const QString &kind); // kind: "main" or "nach"
QString markOf(const QString &kind, const QString &schemaRoot); // empty root: expectedMark

// Empty when `folder` holds a complete set of this program's schema version
// (all three files open, carry a finished mark and are at its version), else
// what is wrong with it (an older or newer set is named with both versions).
QString checkSet(const QString &folder);

// Name of a file in `folder`: the exact name when it exists, else a variant
// in other case (the old program wrote "nach.gdb" and "Raschet.gdb"), else the
// exact name.
QString findFileNoCase(const QString &folder, const QString &name);

// True when the open database carries our schema (the settings table exists).
bool isOurDatabase(fb::Database &db);

} // namespace schema
