#include "testmain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace testsupport {

namespace {
// Filled by the constants of the test files before main runs; a function's
// static, so that the order of the files' initialisation does not matter.
std::map<std::string, TestMain> &registry()
{
    static std::map<std::string, TestMain> tests;
    return tests;
}
} // namespace

bool registerTest(const char *name, TestMain main)
{
    registry().emplace(name, main);
    return true;
}

} // namespace testsupport

int main(int argc, char **argv)
{
#ifdef DS_TEST_FUNCTION_TIMEOUT_MS
    // QtTest's limit for one test function: lifted below CTest's limit for
    // the whole test (tests/CMakeLists.txt gives the figure), for the kill
    // tests' functions start a child per row and take minutes on a busy
    // machine. A value given in the environment wins.
    setenv("QTEST_FUNCTION_TIMEOUT", DS_TEST_FUNCTION_TIMEOUT_MS, 0);
#endif
    const auto &tests = testsupport::registry();
    const char *name = nullptr;
    const char *slash = std::strrchr(argv[0], '/');
    const char *called = slash ? slash + 1 : argv[0];
    if (tests.count(called)) {
        // Started through a link named for one of its programs.
        name = called;
    } else if (argc >= 2 && tests.count(argv[1])) {
        name = argv[1];
        // Children started from this run ask for the same test.
        setenv("DS_TEST", name, 1);
        for (int i = 1; i < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
    } else if (const char *chosen = std::getenv("DS_TEST")) {
        name = chosen;
    }
    const auto test = name ? tests.find(name) : tests.end();
    if (test == tests.end()) {
        if (name)
            std::fprintf(stderr, "%s: nothing named %s\n", argv[0], name);
        std::fprintf(stderr, "usage: %s <name> [its arguments]\nnames:\n", argv[0]);
        for (const auto &t : tests)
            std::fprintf(stderr, "  %s\n", t.first.c_str());
        return 2;
    }
    return test->second(argc, argv);
}
