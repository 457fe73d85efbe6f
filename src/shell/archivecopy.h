#pragma once
// A month archive chosen in the database choice is the office's record of a
// closed month: it is read, never written. An archive made by an older
// version needs today's procedures, so it opens from a copy brought up to
// date, the archive itself left as it was (as going back a month does).
//
// On this computer every archive opens from this user's copy of it (not even
// an attachment touches the archive's file): the copy is made again when the
// archive's file or the program's schema changed since, and brought up to
// date. On a server, where the file is reached only through the server, an
// archive at the program's version opens as it is, an older one from a copy
// the server keeps beside it ("<archive>.copy~"), made anew on each opening.
#include "platform/schema.h"

#include <QString>

namespace archivecopy {

// Whether a file name is a month archive's ("<month><year>.gdb").
bool isArchiveName(const QString &fileName);

// The folder of this user's copies of the archives beside `archivePath`.
QString copyFolder(const QString &archivePath);

// What the program's main connection opens for the archive `archiveName` (a
// local path or "host:/path"). Throws fb::Error with the reason, in words,
// when the archive cannot be opened so: a newer archive, one of no known
// version, a copy that cannot be made.
QString openable(const QString &archiveName, const QString &programFolder, const schema::Progress &progress = {});

} // namespace archivecopy
