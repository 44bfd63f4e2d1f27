#include "MapRun.h"

#include "FileFinder.h"
#include "FileRoutines.h"
#include "Information.h"
#include "LocalScan.h"
#include "MapHtml.h"
#include "OutputRun.h"
#include "ProfileFile.h"
#include "Prompts.h"
#include "Spider.h"
#include "SubmitAfterUpload.h"
#include "TextRoutines.h"
#include "UnattendedUpload.h"

#include <QElapsedTimer>
#include <cstdio>
#include <optional>

namespace tessaly {

const char* RunStepName(TRunStep step) {
    switch (step) {
    case TRunStep::Open:
        return "open";
    case TRunStep::Check:
        return "check";
    case TRunStep::Search:
        return "search";
    case TRunStep::Write:
        return "write";
    case TRunStep::Upload:
        return "upload";
    case TRunStep::Finished:
        return "finished";
    }
    return "";
}

TMapRun::TMapRun(TMapProfile& profile, TSiteTree& tree, TRunReporter& reporter)
    : m_Profile(profile), m_Tree(tree), m_Reporter(reporter) {}

TMapRun::~TMapRun() = default;

void TMapRun::SetStore(TServerStore store) {
    m_Store = std::make_unique<TServerStore>(std::move(store));
}

void TMapRun::SetOutputFiles(bool writePage, std::string sitemapFile) {
    m_ChosenFiles = true;
    m_WritePage = writePage;
    m_SitemapFile = std::move(sitemapFile);
}

std::size_t TMapRun::Queued() const {
    return m_Spider ? m_Spider->Queue().Size() : 0;
}

void TMapRun::SetIgnoreLists(std::vector<std::string> folders, std::vector<std::string> files) {
    m_IgnoreFolders = std::move(folders);
    m_IgnoreFiles = std::move(files);
    m_OwnIgnoreLists = false;
}

bool TMapRun::Begin(TRunStep step) {
    m_Step = step;
    m_Outcome.Step = step;
    m_Outcome.Success = false;
    m_Outcome.Cancelled = false;
    m_Outcome.Message.clear();
    m_CancelRequested = false;
    m_Reporter.StepStarted(step);
    // Cancelled as it began.
    if (m_CancelRequested)
        return Fail(step, "Cancelled", false);
    return true;
}

bool TMapRun::Fail(TRunStep step, const std::string& message, bool show) {
    m_Outcome.Step = step;
    m_Outcome.Success = false;
    m_Outcome.Cancelled = m_CancelRequested;
    m_Outcome.Message = message;
    if (show && !message.empty())
        MessageDlg(message, "Error", PromptIcon::Error, Ok);
    return false;
}

bool TMapRun::Open(const std::string& path) {
    if (!Begin(TRunStep::Open))
        return false;
    TMapProfile read;
    try {
        read = ReadProfileFile(path, m_Profile);
    } catch (const std::exception& e) {
        return Fail(TRunStep::Open, e.what());
    }
    // The clipboard and the insert file are chosen anew for each session.
    if (read.OutputType() == moutInsert || read.OutputType() == moutClipboard)
        read.SetOutputType(moutFile);
    read.Modified = false;
    m_Profile = read;
    // A sitemap written for the profile open before is not this one's to upload.
    m_SitemapFiles.clear();
    m_WriteDone = false;
    if (m_Unattended && m_Profile.OutputType() == moutEditor)
        // The editor is a window for a person; nothing would be written.
        return Fail(TRunStep::Open,
                    "The profile \"" + path +
                        "\" shows its site map in the editor, which an unattended run cannot "
                        "do. Choose file output for it in the profile's output settings.");
    return true;
}

bool TMapRun::Check(InformationCheck* failed) {
    if (!Begin(TRunStep::Check))
        return false;
    InformationCheck check = ValidateInformation(m_Profile.SpiderType() == mstLocal,
                                                 m_Profile.IndexPage(), m_Profile.Website());
    if (check.Website != m_Profile.Website())
        m_Profile.SetWebsite(check.Website);
    if (check.Failed != InformationCheck::None) {
        if (failed)
            *failed = check;
        ShowMessage(check.Message);
        return Fail(TRunStep::Check, check.Message, false);
    }
    m_Profile.SetWebsite(EnsureWebsiteSlash(m_Profile.Website()));
    return true;
}

bool TMapRun::Search() {
    if (!Begin(TRunStep::Search))
        return false;
    if (m_OwnIgnoreLists) {
        m_IgnoreFolders = SplitLines(m_Profile.IgnoreFolders());
        m_IgnoreFiles = SplitLines(m_Profile.IgnoreFiles());
    }
    m_WriteDone = false;
    m_SearchNotes.clear();
    m_Found = 0;
    m_Outcome.RobotsBlocked = m_Outcome.NoIndex = m_Outcome.Canonical = 0;
    m_Outcome.Limit.clear();
    m_Outcome.LimitLine.clear();
    std::string error;
    m_Searching = true;
    m_Tree.clear();
    // The search fills the tree without the views following item by item;
    // they reload once when it ends.
    m_Tree.BeginBulk();
    if (m_Profile.SpiderType() == mstLocal) {
        TLocalScan scan(m_Profile, m_Tree, m_IgnoreFolders, m_IgnoreFiles, m_Reporter, m_Found);
        m_Scan = &scan;
        try {
            scan.Run(ExtractFilePath(m_Profile.IndexPage()));
        } catch (const std::exception& e) {
            // A folder that is not there, or a walk the system could not
            // carry out (no thread, no memory): the step fails with why.
            error = e.what();
        }
        m_Scan = nullptr;
        RemoveEmptyFolders(m_Tree);
    } else {
        TSpider spider(m_Profile, m_Tree, m_IgnoreFolders, m_IgnoreFiles, m_Reporter, m_Found);
        m_Spider = &spider;
        spider.RunSpider(m_Profile.Website());
        m_Spider = nullptr;
        const TLeftOutCounts& left = spider.LeftOutCounts();
        m_Outcome.RobotsBlocked = left.RobotsBlocked;
        m_Outcome.NoIndex = left.NoIndex;
        m_Outcome.Canonical = left.Canonical;
        switch (spider.LimitReached()) {
        case TCrawlLimit::Pages:
            m_Outcome.Limit = "pages";
            break;
        case TCrawlLimit::Time:
            m_Outcome.Limit = "time";
            break;
        case TCrawlLimit::Depth:
            m_Outcome.Limit = "depth";
            break;
        case TCrawlLimit::None:
            break;
        }
        m_Outcome.LimitLine = spider.LimitLine();
        for (const std::string& note : {spider.LimitLine(), spider.LeftOutLine()})
            if (!note.empty())
                m_SearchNotes.push_back(note);
        // Nobody is there to judge a site whose start page failed: the maps
        // of the last good run stay as they are.
        if (m_Unattended && !spider.StartPageError().empty())
            error = spider.StartPageError() + ". The site maps were not written.";
    }
    m_Tree.EndBulk();
    m_Searching = false;
    m_Outcome.Found = m_Found;
    if (!error.empty())
        return Fail(TRunStep::Search, error);
    if (m_CancelRequested)
        return Fail(TRunStep::Search, "Cancelled", false);
    return true;
}

namespace {
// A Cancel that came while the map was built: the write ends before any
// file is put in place.
struct TWriteCancelled {};
} // namespace

bool TMapRun::Write() {
    if (!Begin(TRunStep::Write))
        return false;
    m_Outcome.Written.clear();
    m_UploadFiles.clear();
    // Whatever the write's result, the run has been through it.
    m_WriteDone = true;
    // Whoever watches gets a moment as the map is begun and then now and
    // then, not after every item; a Cancel meanwhile ends the write before
    // any file is put in place.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    bool eventsDue = true;
    auto progress = [&] {
        if (eventsDue || sinceEvents.elapsed() >= 50) {
            m_Reporter.LetEventsRun();
            sinceEvents.restart();
            eventsDue = false;
        }
        if (m_CancelRequested)
            throw TWriteCancelled{};
    };
    try {
        if (m_ChosenFiles) {
            WriteChosenFiles(progress);
        } else {
            std::optional<SitemapJob> sitemap;
            if (m_Profile.OutputType() == moutFile)
                sitemap.emplace(m_Profile, m_Tree);
            m_GeneratedMap.clear();
            const MapProgress mapProgress = [&](int, const TDataRec&) { progress(); };
            // The page file is written as its map is built; the other
            // destinations take the map text.
            if (m_Profile.OutputType() != moutFile)
                m_GeneratedMap = BuildMapHTML(m_Profile, m_Tree, mapProgress);
            OutputRunOptions options;
            options.Unattended = m_Unattended;
            options.ReplaceForeignFiles = m_ReplaceForeign;
            switch (m_Profile.OutputType()) {
            case moutFile:
                SaveMapToFile(m_Profile, m_Tree, m_SitemapFiles, sitemap ? &*sitemap : nullptr,
                              options, mapProgress);
                NoteSitemapIndex();
                m_Outcome.Written = m_UploadFiles = UploadFileList(m_Profile, m_SitemapFiles);
                break;
            case moutInsert:
                // The insert shows its own message when the file or its
                // markers are missing.
                if (!InsertMapIntoFile(m_Profile, m_GeneratedMap, options))
                    return Fail(TRunStep::Write, "The site map was not inserted.", false);
                m_Outcome.Written = {m_Profile.OutputInsert()};
                m_UploadFiles = UploadFileList(m_Profile, m_SitemapFiles);
                break;
            case moutEditor:
                MakeMapPage(m_Profile, m_GeneratedMap);
                break;
            case moutClipboard:
                break;
            }
        }
    } catch (const TWriteCancelled&) {
        return Fail(TRunStep::Write, "Cancelled", false);
    } catch (const std::exception& e) {
        return Fail(TRunStep::Write, e.what());
    }
    return true;
}

const std::string& TMapRun::GeneratedMap() {
    // The page file was written as it was built: its text is made again,
    // from the same tree, only when asked for.
    if (m_GeneratedMap.empty() && m_Profile.OutputType() == moutFile)
        m_GeneratedMap = BuildMapPage(m_Profile, BuildMapHTML(m_Profile, m_Tree));
    return m_GeneratedMap;
}

void TMapRun::NoteSitemapIndex() {
    if (m_SitemapFiles.size() > 1)
        // A site too large for one sitemap file: say what was made.
        m_Reporter.Note("Sitemap index " + m_SitemapFiles.back() + " lists " +
                        std::to_string(m_SitemapFiles.size() - 1) + " sitemap files.");
}

void TMapRun::WriteChosenFiles(const std::function<void()>& progress) {
    const std::string page = m_Profile.OutputFileName();
    const std::string sitemapFile =
        m_SitemapFile.empty() ? GoogleSiteMapFileName(page) : m_SitemapFile;
    // The sitemap is written as for a page of its own name beside it, so its
    // numbered files and the addresses its index gives are the chosen file's.
    if (GoogleSiteMapFileName(sitemapFile) != sitemapFile)
        throw EFileError("The XML sitemap \"" + sitemapFile + "\" must end in \".xml\".");
    if (m_WritePage && AbsolutePath(page) == AbsolutePath(sitemapFile))
        throw EFileError("The site map page and the XML sitemap would both be \"" + page + "\".");
    TMapProfile sitemapProfile = m_Profile;
    sitemapProfile.SetOutputFileName(sitemapFile);
    sitemapProfile.SetMakeGoogleSM(true);
    OutputRunOptions options;
    options.Unattended = m_Unattended;
    options.ReplaceForeignFiles = m_ReplaceForeign;

    // The sitemap is written into temporary files while the page is built.
    SitemapJob sitemap(sitemapProfile, m_Tree);
    m_GeneratedMap.clear();
    // Every file the write puts in place is checked before the first is.
    std::vector<OutputTarget> targets;
    if (m_WritePage)
        targets.push_back({page, OutputKind::Page});
    std::vector<std::string> planned = sitemap.PlannedFiles();
    // A sitemap that could not even be begun is still checked by its name.
    if (planned.empty())
        planned.push_back(sitemapFile);
    for (const std::string& file : planned)
        targets.push_back({file, OutputKind::Sitemap});
    if (m_WritePage)
        for (OutputTarget& image : MapImageTargets(m_Profile, page))
            targets.push_back(std::move(image));
    CheckOutputTargets(targets, options);
    progress();

    if (m_WritePage) {
        WriteMapPageFile(m_Profile, m_Tree, page, [&](int, const TDataRec&) { progress(); });
        m_Outcome.Written.push_back(page);
    }
    if (!sitemap.Finish(m_SitemapFiles))
        throw EFileError("The XML sitemap was not written: the website address is missing.");
    NoteSitemapIndex();
    m_Outcome.Written.insert(m_Outcome.Written.end(), m_SitemapFiles.begin(), m_SitemapFiles.end());
    m_UploadFiles = m_Outcome.Written;
    if (m_WritePage) {
        CopyMapImages(m_Profile, page);
        // The page shows the images: they go with it, from the program's
        // own copies, as a profile's upload sends them.
        if (m_Profile.AddImages())
            for (const char* name : kMapImages)
                m_UploadFiles.push_back(MapImageFolder() + name);
    }
}

bool TMapRun::Upload() {
    if (!Begin(TRunStep::Upload))
        return false;
    // A profile that names no site has nothing to upload: its maps are written.
    if (m_Profile.ServerName().empty())
        return true;
    if (!m_Store)
        m_Store = std::make_unique<TServerStore>();
    TUnattendedUpload upload(*m_Store);
    upload.SetSay([this](const std::string& line) { m_Reporter.Problem(line); });
    m_Upload = &upload;
    std::vector<std::string> files =
        m_ChosenFiles ? m_UploadFiles : UploadFileList(m_Profile, m_SitemapFiles);
    // IndexNow's key file goes with the maps when they lie at the site's root.
    const bool submit = m_Profile.SubmitAfterUpload() && !m_SitemapFiles.empty();
    KeyFilePlan key;
    if (submit) {
        key = PlanKeyFile(m_Profile);
        if (key.Error.empty() && key.WithMaps)
            files.push_back(key.File);
    }
    TUploadOutcome sent = upload.Upload(m_Profile.ServerName(), files, m_Profile.ServerDir());
    m_Upload = nullptr;
    m_Outcome.BytesSent = sent.BytesSent;
    if (m_CancelRequested)
        return Fail(TRunStep::Upload, "Cancelled", false);
    if (!sent.Success)
        return Fail(TRunStep::Upload, sent.Error, false);
    m_Outcome.Sent = files;
    return !submit || Submit(key);
}

bool TMapRun::Submit(const KeyFilePlan& key) {
    if (!key.Error.empty()) {
        m_Reporter.Problem("IndexNow: " + key.Error);
        return Fail(TRunStep::Upload, "IndexNow: " + key.Error, false);
    }
    if (!key.WithMaps) {
        TUnattendedUpload upload(*m_Store);
        upload.SetSay([this](const std::string& line) { m_Reporter.Problem(line); });
        m_Upload = &upload;
        TUploadOutcome sent = upload.Upload(m_Profile.ServerName(), {key.File}, key.Folder);
        m_Upload = nullptr;
        if (m_CancelRequested)
            return Fail(TRunStep::Upload, "Cancelled", false);
        if (!sent.Success)
            return Fail(TRunStep::Upload, "The IndexNow key file was not sent: " + sent.Error,
                        false);
    }
    const IndexNowOutcome told = SubmitWrittenSitemap(
        m_Profile, m_SitemapFiles.back(),
        m_Profile.Untitled ? m_Profile.Website() : AbsolutePath(m_Profile.FileName()));
    for (std::size_t i = 0; i + 1 < told.Lines.size(); ++i)
        m_Reporter.Note("IndexNow: " + told.Lines[i]);
    const std::string last = told.Lines.empty() ? std::string() : told.Lines.back();
    if (!told.Success) {
        m_Reporter.Problem("IndexNow: " + last);
        return Fail(TRunStep::Upload, "IndexNow: " + last, false);
    }
    m_Reporter.Note("IndexNow: " + last);
    return true;
}

void TMapRun::Cancel() {
    m_CancelRequested = true;
    if (m_Scan)
        // The scan returns at its next file.
        m_Scan->Stop();
    if (m_Spider && m_Spider->SpiderRunning())
        m_Spider->Cancel();
    if (m_Upload)
        m_Upload->Cancel();
}

void TMapRun::SaveProfileBack() {
    // Only what the run changed is written back, and only after a run that
    // did its work: a failed run leaves the profile as it found it. A
    // profile that cannot be written (read-only, a full disk) costs the run
    // nothing once its maps are written and sent.
    if (!m_Profile.Modified || m_Profile.Untitled)
        return;
    try {
        m_Profile.SetOutputFormat(mfmtList);
        m_Profile.SetClassAttribs(true);
        m_Profile.SetNoFolderLinks(true);
        WriteFileText(ProfileToBytes(m_Profile), m_Profile.FileName());
        m_Profile.Modified = false;
    } catch (const std::exception& e) {
        m_ProfileWriteFailed = true;
        std::fprintf(stderr, "Warning: the profile was not written back. %s\n", e.what());
    }
}

bool TMapRun::Went(bool done) {
    if (done && m_CancelRequested)
        return Fail(m_Step, "Cancelled", false);
    return done;
}

bool TMapRun::StepsFrom(TRunStep first) {
    // The steps before first are not taken.
    auto from = [first](TRunStep step) { return int(step) >= int(first); };
    return (!from(TRunStep::Check) || Went(Check())) &&
           (!from(TRunStep::Search) || Went(Search())) &&
           (!from(TRunStep::Write) || Went(Write())) && (!from(TRunStep::Upload) || Went(Upload()));
}

void TMapRun::MarkFinished() {
    m_Step = TRunStep::Finished;
    m_Outcome.Step = TRunStep::Finished;
    m_Outcome.Success = true;
    m_Reporter.StepStarted(TRunStep::Finished);
}

TRunOutcome TMapRun::RunAll(const std::string& profilePath) {
    if (Went(Open(profilePath)) && StepsFrom(TRunStep::Check)) {
        SaveProfileBack();
        MarkFinished();
    }
    return m_Outcome;
}

TRunOutcome TMapRun::RunFrom(TRunStep first) {
    if (StepsFrom(first))
        MarkFinished();
    return m_Outcome;
}

} // namespace tessaly
