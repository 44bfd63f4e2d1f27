#include "SitemapJob.h"

#include "FileRoutines.h"
#include "XmlSitemap.h"

#include <utility>

namespace tessaly {

namespace {
struct Cancelled {};
} // namespace

SitemapJob::SitemapJob(const TMapProfile& profile, const TSiteTree& tree) {
    m_Wanted = WantsGoogleSiteMap(profile);
    if (!m_Wanted)
        return;
    // The first file is made here, on the caller's thread that also commits
    // it; an error waits for finish(), so that the page's own error comes first.
    try {
        m_Writer = std::make_unique<SitemapWriter>(profile);
    } catch (...) {
        m_Error = std::current_exception();
        return;
    }
    m_Worker = std::thread([this, &tree] { Run(tree); });
}

SitemapJob::~SitemapJob() {
    Stop();
}

void SitemapJob::Stop() {
    m_Cancel = true;
    if (m_Worker.joinable())
        m_Worker.join();
    m_Writer.reset(); // uncommitted files leave the old ones whole
}

void SitemapJob::Run(const TSiteTree& tree) {
    try {
        m_Writer->Write(tree, [&] {
            if (m_Cancel)
                throw Cancelled{};
        });
    } catch (const Cancelled&) {
    } catch (...) {
        m_Error = std::current_exception();
    }
}

std::vector<std::string> SitemapJob::PlannedFiles() {
    if (!m_Wanted)
        return {};
    if (m_Worker.joinable())
        m_Worker.join();
    if (m_Error || !m_Writer)
        return {};
    return m_Writer->PlannedFiles();
}

bool SitemapJob::Finish(std::vector<std::string>& sitemapFiles) {
    if (!m_Wanted)
        return false;
    if (m_Worker.joinable())
        m_Worker.join();
    if (m_Error) {
        m_Writer.reset();
        std::rethrow_exception(std::exchange(m_Error, nullptr));
    }
    sitemapFiles = m_Writer->Commit();
    m_Writer.reset();
    return true;
}

} // namespace tessaly
