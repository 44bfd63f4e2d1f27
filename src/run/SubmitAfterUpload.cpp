/*
 * Prepares the IndexNow key file for an upload and then submits the pages of the written sitemap.
 * Failures come back as text in the plan or outcome, not as exceptions. PlanKeyFile may change the
 * profile's key, so it is called before the profile is written back.
 */
#include "SubmitAfterUpload.h"

#include "FileRoutines.h"
#include "SubmitAddresses.h"
#include "XmlSitemap.h"

namespace tessaly {

KeyFilePlan PlanKeyFile(TMapProfile& profile) {
    KeyFilePlan plan;
    // A key that fails IsIndexNowKey is replaced, so the profile changes even when the plan then
    // fails.
    if (!IsIndexNowKey(profile.IndexNowKey()))
        profile.SetIndexNowKey(NewIndexNowKey());
    const std::optional<std::string> folder = KeyFileFolder(profile);
    if (!folder) {
        plan.Error = "The maps are not served from the site's root, and the profile names no "
                     "folder that serves the root for the IndexNow key file: set it in the "
                     "Submit window.";
        return plan;
    }
    plan.Folder = *folder;
    plan.WithMaps = MapsAtSiteRoot(profile);
    try {
        plan.File = WriteLocalKeyFile(profile);
    } catch (const EFileError& e) {
        plan.Error = e.what();
    }
    return plan;
}

IndexNowOutcome SubmitWrittenSitemap(const TMapProfile& profile, const std::string& sitemapFile,
                                     const std::string& profileKey) {
    IndexNowJob job;
    std::string error;
    // A sitemap that cannot be read yields an outcome whose one line is the reason, and nothing is
    // sent.
    if (!ReadSitemapPages(sitemapFile, job.Pages, error)) {
        IndexNowOutcome failed;
        failed.Lines.push_back(error);
        return failed;
    }
    // An empty endpoint in the profile keeps the job's default.
    if (!profile.IndexNowEndpoint().empty())
        job.Endpoint = profile.IndexNowEndpoint();
    job.Key = profile.IndexNowKey();
    job.SiteAddress = profile.Website();
    job.StateFile = SubmittedFile(profileKey);
    return SubmitToIndexNow(job);
}

} // namespace tessaly
