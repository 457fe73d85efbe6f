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
    const auto &tests = testsupport::registry();
    const char *name = nullptr;
    if (argc >= 2 && tests.count(argv[1])) {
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
            std::fprintf(stderr, "%s: no test named %s\n", argv[0], name);
        std::fprintf(stderr, "usage: %s <test> [QtTest options]\ntests:\n", argv[0]);
        for (const auto &t : tests)
            std::fprintf(stderr, "  %s\n", t.first.c_str());
        return 2;
    }
    return test->second(argc, argv);
}
