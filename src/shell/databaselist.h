#pragma once
// The list of registered databases (config.ini) and the rules of the
// database choice that need no window: reading and writing the file, the
// proposed name of a new entry, the month archives beside a database, and how
// a chosen path splits into the names of the three connections.
#include <QByteArray>
#include <QList>
#include <QString>

struct DatabaseEntry {
    QString name;
    QString path;
    friend bool operator==(const DatabaseEntry &, const DatabaseEntry &) = default;
};

namespace dblist {

inline const QString kConfigFile = QStringLiteral("config.ini");

// Bytes of config.ini: "name;path" LF CR per entry, then CR LF, in 1251; a
// line that 1251 cannot hold (a path with "é") in UTF-8, which the reader
// tells apart. Lines end at LF, CR LF or CR; lines without a name, a ";" or a
// path, or with bytes that decode to nothing, are skipped.
QByteArray encode(const QList<DatabaseEntry> &entries);
QList<DatabaseEntry> decode(const QByteArray &bytes);

// Why an entry cannot be registered (a ";" or control character in the name
// or path, a name with characters 1251 lacks), or empty when it can.
QString entryProblem(const QString &name, const QString &path);

// Reads config.ini in `folder`, creating it empty when missing.
QList<DatabaseEntry> load(const QString &folder);
// Replaces config.ini in `folder`; false when the file cannot be written.
bool save(const QString &folder, const QList<DatabaseEntry> &entries);

// "База_k" with k raised once for each entry that carries the current proposal.
QString proposeName(const QList<DatabaseEntry> &entries);

// The month archives "<month><year>.gdb" (years 2000 to 2050) in `folder`,
// oldest first, named "<month name> <year>".
QList<DatabaseEntry> archives(const QString &folder);

// How the path of a main database is reached.
struct ConnectionTarget {
    QString baseDir;        // the path before its last separator
    QString baseDirCopy;
    QString baseFileName;   // the path after it
    QString connectionKind; // "LOCAL" or "NET"
    QString localBasePath;
    QString remoteBasePath; // the path on the server
    QString serverName;
    QString connectionPrefix;
    QString mainName;       // what the three connections open
    QString chargesName;
    QString calcName;
    QString dbFolder;       // the working folder on this computer: the set's
                            // folder, or for a set on a server whose folder is
                            // not the user's own, ~/.local/share/<program>/servers/<host>/<folder>
};

// Splits the chosen path. "\\srv\d\base\BAZA.GDB" and "srv:/data/BAZA.GDB"
// go to the server srv; anything else is a file opened on this computer.
ConnectionTarget target(const QString &path);

// The index of the last "\" or "/" searched from the next-to-last character; -1 for none.
int lastSeparator(const QString &path);

} // namespace dblist
