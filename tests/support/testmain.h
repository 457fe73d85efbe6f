#pragma once
// The tests of one folder are one program (tests/CMakeLists.txt): each test
// file keeps its own main, inside a namespace of the test's name, and
// registers it here; the program's main runs the one that was asked for.
//   <program> <test> [QtTest options]   e.g. tests_billing tst_fullrecalc -v2
// A test's child (a kill test starts its own program again) runs the same
// test: the choice travels in the environment variable DS_TEST, which CTest
// sets for every test too.

namespace testsupport {

using TestMain = int (*)(int argc, char **argv);

// Registers `main` under `name` ("tst_fullrecalc"); true, so that a
// namespace-scope constant can hold the call.
bool registerTest(const char *name, TestMain main);

} // namespace testsupport
