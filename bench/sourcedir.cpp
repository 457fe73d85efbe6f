#include "sourcedir.h"

// The one file that knows the path (bench/CMakeLists.txt): with it in the
// flags of every batch, no checkout's compiler cache would serve another.
QString benchSourceDir() { return QStringLiteral(DS_SOURCE_DIR); }
