#pragma once

namespace program {

// Registers the windows and commands of every part of the program, in the
// order the main window expects them. The program and the tests that open
// every window call this one list, so a part added here reaches both.
void registerAllWindows();

}
