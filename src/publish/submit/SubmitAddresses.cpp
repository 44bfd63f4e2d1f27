/*
 * Derives web addresses (site root, host, robots.txt, key file) from address strings through QUrl,
 * and the local and remote places of the IndexNow key file from a profile. The address functions
 * return an empty string for anything that is not an http or https address with a host, and
 * callers test for that empty result.
 */
#include "SubmitAddresses.h"

#include "FileRoutines.h"
#include "SubmittedState.h"
#include "XmlSitemap.h"

#include <QDir>
#include <QUrl>

namespace tessaly {

std::string PublicSitemapAddress(const TMapProfile& profile) {
    if (profile.OutputType() != moutFile || !WantsGoogleSiteMap(profile) ||
        profile.OutputFileName().empty())
        return {};
    return SitemapBaseAddress(profile) +
           ExtractFileName(GoogleSiteMapFileName(profile.OutputFileName()));
}

std::string SiteRootAddress(const std::string& address) {
    const QUrl url(QString::fromStdString(address));
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") ||
        url.host().isEmpty())
        return {};
    // The scheme, host and port are kept. The path, query, fragment and user info are dropped, and
    // a slash is appended.
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                        QUrl::RemoveUserInfo)
               .toString()
               .toStdString() +
           "/";
}

std::string SiteHost(const std::string& address) {
    // There is no validation: an unparsable address gives an empty host.
    return QUrl(QString::fromStdString(address)).host().toStdString();
}

std::string RobotsAddress(const std::string& address) {
    const std::string root = SiteRootAddress(address);
    return root.empty() ? root : root + "robots.txt";
}

std::string KeyFileName(const std::string& key) {
    return key + ".txt";
}

std::string KeyLocation(const std::string& siteAddress, const std::string& key) {
    const std::string root = SiteRootAddress(siteAddress);
    return root.empty() ? root : root + KeyFileName(key);
}

std::string LocalKeyFile(const TMapProfile& profile) {
    return SubmittedFolder() + "keys/" + KeyFileName(profile.IndexNowKey());
}

std::string WriteLocalKeyFile(const TMapProfile& profile) {
    const std::string file = LocalKeyFile(profile);
    // The state folder may not exist yet on a first run.
    QDir().mkpath(QString::fromStdString(ExtractFilePath(file)));
    WriteFileText(profile.IndexNowKey(), file);
    return file;
}

bool MapsAtSiteRoot(const TMapProfile& profile) {
    // The root of the website itself: a sitemap served from another host's
    // root (the profile's own sitemap address) does not count.
    const std::string base = SitemapBaseAddress(profile);
    const std::string root = SiteRootAddress(profile.Website());
    // The sitemap folder must share the website's root and have path "/". A base whose path is
    // "/maps/" gives false.
    return !root.empty() && SiteRootAddress(base) == root &&
           QUrl(QString::fromStdString(base)).path() == "/";
}

std::optional<std::string> KeyFileFolder(const TMapProfile& profile) {
    // The upload folder wins when the maps sit at the root; the profile's root folder is the
    // fallback.
    if (MapsAtSiteRoot(profile))
        return profile.ServerDir();
    if (!profile.SiteRootFolder().empty())
        return profile.SiteRootFolder();
    return std::nullopt;
}

} // namespace tessaly
