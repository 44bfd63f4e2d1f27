#pragma once
// The unattended run ("tessaly -auto PROFILE"): every step of the profile's
// map run in a row, with nobody there and no window; messages go to standard
// error. Needs a QCoreApplication, nothing more.
#include <string>
#include <vector>

namespace tessaly {

// args: the command-line arguments after the program name. Returns the exit
// status: 0 when the maps were written (and sent, when the profile names a
// site), 1 otherwise.
int RunUnattended(const std::vector<std::string>& args);

} // namespace tessaly
