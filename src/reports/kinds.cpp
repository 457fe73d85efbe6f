#include "reports/frame.h"

namespace reports {

// Each part of the code-built reports registers its kinds here, once at
// start: one call per part (its kinds, their templates, bands, objects and
// variables; frame.h tells how).
void registerKinds()
{
}

} // namespace reports
