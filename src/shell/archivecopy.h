#pragma once
// A month archive chosen in the database choice is the office's record of a
// closed month: an update never writes it. An archive made by an older
// version needs today's procedures, so it opens from a copy brought up to
// date, the archive itself left as it was (as going back a month does), and
// only for reading: a correction typed into the copy would never reach the
// archive, so the archive-edit chord is refused there before anything is
// typed (editRefusal). An archive of the program's version opens itself, as
// it always did, and may be corrected.
//
// Each opening of an older archive works on a copy of its own, so that any
// number of users open one archive at once:
// - on this computer the copy is made from this user's updated copy of the
//   archive (kept while neither the archive's file nor the program's schema
//   changes, checked by its size and by opening it; a copy that does not
//   open is made anew and the user told so). The version is read from a copy
//   too: not even an attachment touches an older archive's file;
// - on a server the archive's version is read there and the copy is
//   restored beside it under a name of the opening's own
//   ("<archive>.<opening>.copy~"), made anew each time.
// An opening is recorded in this user's data folder under a lock that lives
// as long as the program: the copy is removed when the program opens
// something else or ends, and what a killed program left is removed at the
// next opening, never what a live program still works on.
#include "platform/schema.h"

#include <QString>

namespace archivecopy {

// Whether a file name is a month archive's ("<month><year>.gdb").
bool isArchiveName(const QString &fileName);

// The folder of this user's updated copies of the archives beside `archivePath`.
QString copyFolder(const QString &archivePath);
// The folder where the openings of this user are recorded.
QString openingsFolder();

// What the program's main connection opens for the archive `archiveName` (a
// local path or "host:/path"): the archive itself, or this opening's copy.
// Ends the previous opening's copy first. Throws fb::Error with the reason,
// in words, when the archive cannot be opened so: a newer archive, one of no
// known version, a copy that cannot be made.
QString openable(const QString &archiveName, const QString &programFolder, const schema::Progress &progress = {});

// The archive opened from a copy, while that opening lasts.
struct Opening {
    QString archive;        // the archive's name (local path or "host:/path")
    QString copy;           // the copy the main connection opens
    int archiveVersion = 0; // the archive's own version
    QString note;           // to tell the user once opened (a damaged copy made anew), else empty
};
// The current opening; empty when the last archive opened itself or none was.
const Opening &current();

// Ends the current opening: its copy is removed (on a server dropped). Call
// with the main connection closed.
void release();

// Forgets this user's updated copy of the archive of the current opening, so
// that the next opening makes it anew (its copy did not open).
void discardUpdatedCopy();

// Empty when the open main database (`openName`) may be corrected; else the
// refusal, in words: the archive is of an older version, opened for reading
// from a copy, and how the office brings it up to date.
QString editRefusal(const QString &openName);

// Brings an archive file on this computer up to date in place, for the
// office to correct it: the archive is copied, the copy updated and put in
// its place at once; the archive as it was stays beside it as
// "<archive>.версия<N>~". `archiveName` is the file's path, or its name on
// a server of this computer ("host:/path"; a server elsewhere is refused in
// words). Refused while anyone has the archive open, or a copy of it for
// reading, named by the server (the one given, else this computer's); from
// the check to the replacement no engine may open the file. Returns what
// was done, in words; throws fb::Error with the reason (the archive unchanged).
QString updateArchiveFile(const QString &archiveName, const schema::Progress &progress = {});

} // namespace archivecopy
