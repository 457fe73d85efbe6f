#pragma once
// The kill tests of commands that write files or many rows: the test
// program starts itself with "--child" to run the real command, which kills
// itself (SIGKILL, nothing cleaned up) when it reaches a named step; the
// test then checks that the next run finishes or undoes what was left. A
// child can also wait at its step for the test to kill it.
#include "waitguard.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace testsupport {

// A step hook for the child: at `at` it says "at <step>" on its output and
// dies by SIGKILL.
std::function<void(const QString &step)> dieAt(const QString &at);

// Runs this program as "--child <args…> <step>" and waits for it. Empty when
// it was killed at `step`; else what went otherwise, with its error output.
QString runKilledChild(const QStringList &args, const QString &step, int timeoutMs = waitGuardMs);

// For a child the test kills itself: at `at` it says "at <step>" on its
// output and waits there for good.
void waitForKillAt(const QString &step, const QString &at);

// Runs this program as "--child <args…>", kills it (SIGKILL) once it said it
// reached its step, and waits for it. Empty when it got there; else what it
// said instead.
QString killChildOnceThere(const QStringList &args, int timeoutMs = waitGuardMs);

} // namespace testsupport
