#pragma once
// Several programs in one (cmake/ProgramBatches.cmake): each source file
// keeps its own main, inside a namespace of the file's name, and registers it
// here; the program's main runs the one that was asked for, by the name the
// program was started under (a link, as the benchmarks have) or by the first
// argument:
//   tests_billing tst_fullrecalc -v2      bench/bench_fullrecalc 10000 12
// A test's child (a kill test starts its own program again) runs the same
// test: the choice travels in the environment variable DS_TEST, which CTest
// sets for every test too.

namespace testsupport {

using TestMain = int (*)(int argc, char **argv);

// Registers `main` under `name` ("tst_fullrecalc"); true, so that a
// namespace-scope constant can hold the call.
bool registerTest(const char *name, TestMain main);

// The folder the compiler ran in. A test file's __FILE__ is relative to it
// where the compiler cache gave the compiler relative paths, and
// QFINDTESTDATA looks beside the file from here (QT_TESTCASE_BUILDDIR,
// tests/CMakeLists.txt).
const char *compileDir();

} // namespace testsupport
