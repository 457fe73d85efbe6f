#pragma once

namespace fb {

// The embedded engine opens a database file, and its lock files, without
// close-on-exec. Any program started afterwards (gbak, gfix, a viewer
// opened through the desktop) would inherit the open file together with
// the engine's exclusive lock on it, and the next start of this program
// would find the database "already opened" for as long as that program
// runs. This marks every open descriptor of the process past the standard
// three close-on-exec; it is called after each attachment and before
// anything is started.
void keepOpenFilesFromChildren();

// The same, done inside a child between its fork and its exec (a QProcess
// child process modifier): the parent's marking cannot cover a descriptor
// that another thread opened after it (an attachment made while a tool
// starts), and a tool that outlives a killed program would keep that file
// and its lock. Safe to call after a fork: system calls only.
void keepOpenFilesFromThisChild() noexcept;

} // namespace fb
