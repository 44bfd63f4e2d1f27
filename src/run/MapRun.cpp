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
    : profile_(profile), tree_(tree), reporter_(reporter) {}

TMapRun::~TMapRun() = default;

void TMapRun::SetStore(TServerStore store) {
    store_ = std::make_unique<TServerStore>(std::move(store));
}

void TMapRun::SetOutputFiles(bool writePage, std::string sitemapFile) {
    chosenFiles_ = true;
    writePage_ = writePage;
    sitemapFile_ = std::move(sitemapFile);
}

std::size_t TMapRun::Queued() const {
    return spider_ ? spider_->Queue().Size() : 0;
}

void TMapRun::SetIgnoreLists(std::vector<std::string> folders, std::vector<std::string> files) {
    ignoreFolders_ = std::move(folders);
    ignoreFiles_ = std::move(files);
    ownIgnoreLists_ = false;
}

bool TMapRun::Begin(TRunStep step) {
    step_ = step;
    outcome_.Step = step;
    outcome_.Success = false;
    outcome_.Cancelled = false;
    outcome_.Message.clear();
    cancelRequested_ = false;
    reporter_.stepStarted(step);
    // Cancelled as it began.
    if (cancelRequested_)
        return Fail(step, "Cancelled", false);
    return true;
}

bool TMapRun::Fail(TRunStep step, const std::string& message, bool show) {
    outcome_.Step = step;
    outcome_.Success = false;
    outcome_.Cancelled = cancelRequested_;
    outcome_.Message = message;
    if (show && !message.empty())
        messageDlg(message, "Error", PromptIcon::Error, Ok);
    return false;
}

bool TMapRun::Open(const std::string& path) {
    if (!Begin(TRunStep::Open))
        return false;
    TMapProfile read;
    try {
        read = ReadProfileFile(path, profile_);
    } catch (const std::exception& e) {
        return Fail(TRunStep::Open, e.what());
    }
    // The clipboard and the insert file are chosen anew for each session.
    if (read.OutputType() == moutInsert || read.OutputType() == moutClipboard)
        read.setOutputType(moutFile);
    read.Modified = false;
    profile_ = read;
    // A sitemap written for the profile open before is not this one's to upload.
    sitemapFiles_.clear();
    writeDone_ = false;
    if (unattended_ && profile_.OutputType() == moutEditor)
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
    InformationCheck check = ValidateInformation(profile_.SpiderType() == mstLocal,
                                                 profile_.IndexPage(), profile_.Website());
    if (check.website != profile_.Website())
        profile_.setWebsite(check.website);
    if (check.failed != InformationCheck::None) {
        if (failed)
            *failed = check;
        showMessage(check.message);
        return Fail(TRunStep::Check, check.message, false);
    }
    profile_.setWebsite(EnsureWebsiteSlash(profile_.Website()));
    return true;
}

bool TMapRun::Search() {
    if (!Begin(TRunStep::Search))
        return false;
    if (ownIgnoreLists_) {
        ignoreFolders_ = SplitLines(profile_.IgnoreFolders());
        ignoreFiles_ = SplitLines(profile_.IgnoreFiles());
    }
    writeDone_ = false;
    searchNotes_.clear();
    found_ = 0;
    outcome_.RobotsBlocked = outcome_.NoIndex = outcome_.Canonical = 0;
    outcome_.Limit.clear();
    outcome_.LimitLine.clear();
    std::string error;
    searching_ = true;
    tree_.clear();
    // The search fills the tree without the views following item by item;
    // they reload once when it ends.
    tree_.beginBulk();
    if (profile_.SpiderType() == mstLocal) {
        TLocalScan scan(profile_, tree_, ignoreFolders_, ignoreFiles_, reporter_, found_);
        scan_ = &scan;
        try {
            scan.Run(ExtractFilePath(profile_.IndexPage()));
        } catch (const EFindFileError& e) {
            error = e.what();
        }
        scan_ = nullptr;
        RemoveEmptyFolders(tree_);
    } else {
        TSpider spider(profile_, tree_, ignoreFolders_, ignoreFiles_, reporter_, found_);
        spider_ = &spider;
        spider.RunSpider(profile_.Website());
        spider_ = nullptr;
        const TLeftOutCounts& left = spider.LeftOutCounts();
        outcome_.RobotsBlocked = left.RobotsBlocked;
        outcome_.NoIndex = left.NoIndex;
        outcome_.Canonical = left.Canonical;
        switch (spider.LimitReached()) {
        case TCrawlLimit::Pages:
            outcome_.Limit = "pages";
            break;
        case TCrawlLimit::Time:
            outcome_.Limit = "time";
            break;
        case TCrawlLimit::Depth:
            outcome_.Limit = "depth";
            break;
        case TCrawlLimit::None:
            break;
        }
        outcome_.LimitLine = spider.LimitLine();
        for (const std::string& note : {spider.LimitLine(), spider.LeftOutLine()})
            if (!note.empty())
                searchNotes_.push_back(note);
        // Nobody is there to judge a site whose start page failed: the maps
        // of the last good run stay as they are.
        if (unattended_ && !spider.StartPageError().empty())
            error = spider.StartPageError() + ". The site maps were not written.";
    }
    tree_.endBulk();
    searching_ = false;
    outcome_.Found = found_;
    if (!error.empty())
        return Fail(TRunStep::Search, error);
    if (cancelRequested_)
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
    outcome_.Written.clear();
    uploadFiles_.clear();
    // Whatever the write's result, the run has been through it.
    writeDone_ = true;
    // Whoever watches gets a moment as the map is begun and then now and
    // then, not after every item; a Cancel meanwhile ends the write before
    // any file is put in place.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    bool eventsDue = true;
    auto progress = [&] {
        if (eventsDue || sinceEvents.elapsed() >= 50) {
            reporter_.letEventsRun();
            sinceEvents.restart();
            eventsDue = false;
        }
        if (cancelRequested_)
            throw TWriteCancelled{};
    };
    try {
        if (chosenFiles_) {
            WriteChosenFiles(progress);
        } else {
            std::optional<SitemapJob> sitemap;
            if (profile_.OutputType() == moutFile)
                sitemap.emplace(profile_, tree_);
            generatedMap_.clear();
            const MapProgress mapProgress = [&](int, const TDataRec&) { progress(); };
            // The page file is written as its map is built; the other
            // destinations take the map text.
            if (profile_.OutputType() != moutFile)
                generatedMap_ = BuildMapHTML(profile_, tree_, mapProgress);
            OutputRunOptions options;
            options.unattended = unattended_;
            options.replaceForeignFiles = replaceForeign_;
            switch (profile_.OutputType()) {
            case moutFile:
                SaveMapToFile(profile_, tree_, sitemapFiles_, sitemap ? &*sitemap : nullptr,
                              options, mapProgress);
                NoteSitemapIndex();
                outcome_.Written = uploadFiles_ = UploadFileList(profile_, sitemapFiles_);
                break;
            case moutInsert:
                // The insert shows its own message when the file or its
                // markers are missing.
                if (!InsertMapIntoFile(profile_, generatedMap_, options))
                    return Fail(TRunStep::Write, "The site map was not inserted.", false);
                outcome_.Written = {profile_.OutputInsert()};
                uploadFiles_ = UploadFileList(profile_, sitemapFiles_);
                break;
            case moutEditor:
                MakeMapPage(profile_, generatedMap_);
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
    if (generatedMap_.empty() && profile_.OutputType() == moutFile)
        generatedMap_ = BuildMapPage(profile_, BuildMapHTML(profile_, tree_));
    return generatedMap_;
}

void TMapRun::NoteSitemapIndex() {
    if (sitemapFiles_.size() > 1)
        // A site too large for one sitemap file: say what was made.
        reporter_.note("Sitemap index " + sitemapFiles_.back() + " lists " +
                       std::to_string(sitemapFiles_.size() - 1) + " sitemap files.");
}

void TMapRun::WriteChosenFiles(const std::function<void()>& progress) {
    const std::string page = profile_.OutputFileName();
    const std::string sitemapFile =
        sitemapFile_.empty() ? GoogleSiteMapFileName(page) : sitemapFile_;
    // The sitemap is written as for a page of its own name beside it, so its
    // numbered files and the addresses its index gives are the chosen file's.
    if (GoogleSiteMapFileName(sitemapFile) != sitemapFile)
        throw EFileError("The XML sitemap \"" + sitemapFile + "\" must end in \".xml\".");
    if (writePage_ && AbsolutePath(page) == AbsolutePath(sitemapFile))
        throw EFileError("The site map page and the XML sitemap would both be \"" + page + "\".");
    TMapProfile sitemapProfile = profile_;
    sitemapProfile.setOutputFileName(sitemapFile);
    sitemapProfile.setMakeGoogleSM(true);
    OutputRunOptions options;
    options.unattended = unattended_;
    options.replaceForeignFiles = replaceForeign_;

    // The sitemap is written into temporary files while the page is built.
    SitemapJob sitemap(sitemapProfile, tree_);
    generatedMap_.clear();
    // Every file the write puts in place is checked before the first is.
    std::vector<OutputTarget> targets;
    if (writePage_)
        targets.push_back({page, OutputKind::Page});
    std::vector<std::string> planned = sitemap.plannedFiles();
    // A sitemap that could not even be begun is still checked by its name.
    if (planned.empty())
        planned.push_back(sitemapFile);
    for (const std::string& file : planned)
        targets.push_back({file, OutputKind::Sitemap});
    if (writePage_)
        for (OutputTarget& image : MapImageTargets(profile_, page))
            targets.push_back(std::move(image));
    CheckOutputTargets(targets, options);
    progress();

    if (writePage_) {
        WriteMapPageFile(profile_, tree_, page, [&](int, const TDataRec&) { progress(); });
        outcome_.Written.push_back(page);
    }
    if (!sitemap.finish(sitemapFiles_))
        throw EFileError("The XML sitemap was not written: the website address is missing.");
    NoteSitemapIndex();
    outcome_.Written.insert(outcome_.Written.end(), sitemapFiles_.begin(), sitemapFiles_.end());
    uploadFiles_ = outcome_.Written;
    if (writePage_) {
        CopyMapImages(profile_, page);
        // The page shows the images: they go with it, from the program's
        // own copies, as a profile's upload sends them.
        if (profile_.AddImages())
            for (const char* name : kMapImages)
                uploadFiles_.push_back(MapImageFolder() + name);
    }
}

bool TMapRun::Upload() {
    if (!Begin(TRunStep::Upload))
        return false;
    // A profile that names no site has nothing to upload: its maps are written.
    if (profile_.ServerName().empty())
        return true;
    if (!store_)
        store_ = std::make_unique<TServerStore>();
    TUnattendedUpload upload(*store_);
    upload.SetSay([this](const std::string& line) { reporter_.problem(line); });
    upload_ = &upload;
    std::vector<std::string> files =
        chosenFiles_ ? uploadFiles_ : UploadFileList(profile_, sitemapFiles_);
    // IndexNow's key file goes with the maps when they lie at the site's root.
    const bool submit = profile_.SubmitAfterUpload() && !sitemapFiles_.empty();
    KeyFilePlan key;
    if (submit) {
        key = PlanKeyFile(profile_);
        if (key.Error.empty() && key.WithMaps)
            files.push_back(key.File);
    }
    TUploadOutcome sent = upload.Upload(profile_.ServerName(), files, profile_.ServerDir());
    upload_ = nullptr;
    outcome_.BytesSent = sent.BytesSent;
    if (cancelRequested_)
        return Fail(TRunStep::Upload, "Cancelled", false);
    if (!sent.Success)
        return Fail(TRunStep::Upload, sent.Error, false);
    outcome_.Sent = files;
    return !submit || Submit(key);
}

bool TMapRun::Submit(const KeyFilePlan& key) {
    if (!key.Error.empty()) {
        reporter_.problem("IndexNow: " + key.Error);
        return Fail(TRunStep::Upload, "IndexNow: " + key.Error, false);
    }
    if (!key.WithMaps) {
        TUnattendedUpload upload(*store_);
        upload.SetSay([this](const std::string& line) { reporter_.problem(line); });
        upload_ = &upload;
        TUploadOutcome sent = upload.Upload(profile_.ServerName(), {key.File}, key.Folder);
        upload_ = nullptr;
        if (cancelRequested_)
            return Fail(TRunStep::Upload, "Cancelled", false);
        if (!sent.Success)
            return Fail(TRunStep::Upload, "The IndexNow key file was not sent: " + sent.Error,
                        false);
    }
    const IndexNowOutcome told = SubmitWrittenSitemap(
        profile_, sitemapFiles_.back(),
        profile_.Untitled ? profile_.Website() : AbsolutePath(profile_.FileName()));
    for (std::size_t i = 0; i + 1 < told.Lines.size(); ++i)
        reporter_.note("IndexNow: " + told.Lines[i]);
    const std::string last = told.Lines.empty() ? std::string() : told.Lines.back();
    if (!told.Success) {
        reporter_.problem("IndexNow: " + last);
        return Fail(TRunStep::Upload, "IndexNow: " + last, false);
    }
    reporter_.note("IndexNow: " + last);
    return true;
}

void TMapRun::Cancel() {
    cancelRequested_ = true;
    if (scan_)
        // The scan returns at its next file.
        scan_->Stop();
    if (spider_ && spider_->SpiderRunning())
        spider_->Cancel();
    if (upload_)
        upload_->Cancel();
}

void TMapRun::SaveProfileBack() {
    // Only what the run changed is written back, and only after a run that
    // did its work: a failed run leaves the profile as it found it. A
    // profile that cannot be written (read-only, a full disk) costs the run
    // nothing once its maps are written and sent.
    if (!profile_.Modified || profile_.Untitled)
        return;
    try {
        profile_.setOutputFormat(mfmtList);
        profile_.setClassAttribs(true);
        profile_.setNoFolderLinks(true);
        WriteFileText(ProfileToBytes(profile_), profile_.FileName());
        profile_.Modified = false;
    } catch (const std::exception& e) {
        profileWriteFailed_ = true;
        std::fprintf(stderr, "Warning: the profile was not written back. %s\n", e.what());
    }
}

bool TMapRun::Went(bool done) {
    if (done && cancelRequested_)
        return Fail(step_, "Cancelled", false);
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
    step_ = TRunStep::Finished;
    outcome_.Step = TRunStep::Finished;
    outcome_.Success = true;
    reporter_.stepStarted(TRunStep::Finished);
}

TRunOutcome TMapRun::RunAll(const std::string& profilePath) {
    if (Went(Open(profilePath)) && StepsFrom(TRunStep::Check)) {
        SaveProfileBack();
        MarkFinished();
    }
    return outcome_;
}

TRunOutcome TMapRun::RunFrom(TRunStep first) {
    if (StepsFrom(first))
        MarkFinished();
    return outcome_;
}

} // namespace tessaly
