#pragma once
// Files the program produces for the user (documents, forms) get the mode
// any other program of the user's would give them: read and write as the
// user's file-creation mask allows. A temporary file renamed into place
// would otherwise keep its private mode, and nobody else in the office could
// open the document.
#include <QString>

namespace files {

// Sets `path` to 0666 less the process's file-creation mask. False when the
// mode could not be set.
bool giveUsualMode(const QString &path);

} // namespace files
