#pragma once
// How long a test waits for a state it expects (a child reaching its step or
// ending, a helper program finishing, a server taking connections) before it
// calls the wait failed. Only a hang may trip it: a child that needs a second
// on a quiet machine may need half a minute on a busy two-core one, so the
// guard is minutes, never a measure of speed. CTest's limit for a whole test
// (tests/CMakeLists.txt) stands above it.
namespace testsupport {

constexpr int waitGuardMs = 10 * 60 * 1000;

} // namespace testsupport
