#pragma once
// Repairs that parts of the program make at start, once the databases are
// connected and the user has logged in, before the main window shows: each
// finishes or undoes what a run killed midway left (for example indexes of
// the charges database left switched off). A part registers its repair when
// it registers its windows; a repair reports nothing and throws nothing.
#include <functional>

namespace startup {

void addRepair(std::function<void()> repair);
// Runs every registered repair in the order they were added.
void runRepairs();

} // namespace startup
