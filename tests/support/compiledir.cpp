#include "testmain.h"

namespace testsupport {

// The one file that knows the path (tests/CMakeLists.txt).
const char *compileDir() { return DS_COMPILE_DIR; }

} // namespace testsupport
