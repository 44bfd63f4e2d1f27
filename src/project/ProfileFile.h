#pragma once
// Profile (".qvt") and settings ("SiteMap.dat") files in the property-stream
// format. Errors are EStreamError (format) or EFileError (file layer), whose
// texts are shown to the user as they stand.
#include "FileRoutines.h"
#include "MapProfile.h"
#include "PropertyStream.h"
#include "SiteMapSettings.h"

#include <string>

namespace tessaly {

std::string ProfileToBytes(const TMapProfile& p);
// Reads the records into the profile, in order; throws on the first error,
// leaving what was read so far applied.
void ProfileFromBytes(const std::string& bytes, TMapProfile& p);
std::string SettingsToBytes(const TSiteMapSettings& s);
void SettingsFromBytes(const std::string& bytes, TSiteMapSettings& s);

// Profiles and settings are small; anything larger is not one.
inline constexpr std::int64_t kMaxProfileBytes = 16 << 20;

// Opens the profile file as the program opens one: the values a profile may
// leave out take their defaults, the list format and its companions are
// forced, and the result is named after the file. base gives everything a
// profile file does not hold. Throws with the text to show ("Cannot read the
// profile ..." for a damaged file, the file layer's message otherwise).
TMapProfile ReadProfileFile(const std::string& path, const TMapProfile& base = {});

// Reads the settings file, falling back to the portable copy beside the
// program while the user has none. A damaged file gives the defaults and a
// warning in *warning; the settings always name the user's own file.
TSiteMapSettings ReadSettingsFile(std::string* warning = nullptr);

} // namespace tessaly
