#pragma once
// The kill tests of commands that write files or many rows: the test
// program starts itself with "--child" to run the real command, which kills
// itself (SIGKILL, nothing cleaned up) when it reaches a named step; the
// test then checks that the next run finishes or undoes what was left.
#include <QString>
#include <QStringList>
#include <functional>

namespace testsupport {

// A step hook for the child: at `at` it says "at <step>" on its output and
// dies by SIGKILL.
std::function<void(const QString &step)> dieAt(const QString &at);

// Runs this program as "--child <args…> <step>" and waits for it. Empty when
// it was killed at `step`; else what went otherwise, with its error output.
QString runKilledChild(const QStringList &args, const QString &step, int timeoutMs = 120000);

} // namespace testsupport
