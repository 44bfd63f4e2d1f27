#pragma once
// What the program does before, or instead of, its window: the usage and
// version texts, a wrong option, the record of a profile's last run, the map
// command and the unattended run. None of them needs the desktop, so the
// same code serves the desktop program and the build without widgets.

#include <optional>

namespace tessaly {

// Does what the command line asks when that is not the window and returns
// its exit status; returns nothing when the window is wanted (and
// windowBuilt says there is one to show). argc and argv are handed on to the
// application object a run needs.
std::optional<int> RunWithoutWindow(int& argc, char** argv, bool windowBuilt);

} // namespace tessaly
