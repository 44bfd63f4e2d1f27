#pragma once
// IndexNow after an unattended upload: the key file goes with the maps (or,
// when the maps lie below the site's root, into the folder the profile
// names for the root), then the pages that are new or changed since the last
// accepted submission are sent.
#include "IndexNow.h"
#include "MapProfile.h"

#include <string>
#include <vector>

namespace tessaly {

struct KeyFilePlan {
    // The key file as written locally.
    std::string File;
    // The remote folder it goes to.
    std::string Folder;
    // It goes with the maps, into their folder.
    bool WithMaps = false;
    // Why there is none (the root's folder is not named, it cannot be written).
    std::string Error;
};

// Gives the profile a key when it has none (kept when the profile is written
// back) and writes the key file.
KeyFilePlan PlanKeyFile(TMapProfile& profile);

// Submits the pages of the sitemap file written; profileKey names whose
// submissions these are (the profile's file).
IndexNowOutcome SubmitWrittenSitemap(const TMapProfile& profile, const std::string& sitemapFile,
                                     const std::string& profileKey);

} // namespace tessaly
