#pragma once
// A month archive chosen in the database choice is the office's record of a
// closed month: an update never writes it. An archive made by an older
// version needs today's procedures, so it opens from a copy brought up to
// date, the archive itself left as it was (as going back a month does); an
// archive of the program's version opens itself, as it always did.
//
// On this computer the version is read from a copy (not even an attachment
// touches an older archive's file): this user's copy, kept while neither the
// archive's file nor the program's schema changes. On a server, where the
// file is reached only through the server, the archive's version is read
// there and an older one opens from a copy the server keeps beside it
// ("<archive>.copy~"), made anew on each opening.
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
