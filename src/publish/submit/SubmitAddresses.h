#pragma once
// Where the maps and the IndexNow key are found on the web, and where the key
// file goes on the server.
#include "MapProfile.h"

#include <optional>
#include <string>

namespace tessaly {

// The public address of the profile's XML sitemap (the index when the map
// was split), made as the index's own addresses are: the folder it is served
// from and its file name. Empty when the profile writes no sitemap file.
std::string PublicSitemapAddress(const TMapProfile& profile);
// "SCHEME://HOST[:PORT]/" of an address; empty when it is not a web address.
std::string SiteRootAddress(const std::string& address);
// The host name of an address (no port), as IndexNow names it.
std::string SiteHost(const std::string& address);
// The robots.txt of the address's site.
std::string RobotsAddress(const std::string& address);

// The key file's name ("KEY.txt") and its address at the site's root.
std::string KeyFileName(const std::string& key);
std::string KeyLocation(const std::string& siteAddress, const std::string& key);
// The key file on the local disk, in the program's state folder: beside the
// maps, in the site's own folders, a later local scan would list it as a page.
std::string LocalKeyFile(const TMapProfile& profile);
// Writes the profile's key into that file, its folder made as needed;
// returns the file. Raises EFileError.
std::string WriteLocalKeyFile(const TMapProfile& profile);
// Whether the maps are served from the website's root, so that the upload
// folder is the root's folder too.
bool MapsAtSiteRoot(const TMapProfile& profile);
// The remote folder the key file is sent to: the upload folder when the maps
// are at the root, else the folder the profile names for the root; nothing
// when the profile names none (the user is asked once).
std::optional<std::string> KeyFileFolder(const TMapProfile& profile);

} // namespace tessaly
