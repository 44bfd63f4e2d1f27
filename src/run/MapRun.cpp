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
    outputCurrent_ = writeDone_ = false;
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
    outputCurrent_ = writeDone_ = false;
    searchNotes_.clear();
    found_ = 0;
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

bool TMapRun::Write() {
    if (!Begin(TRunStep::Write))
        return false;
    outputCurrent_ = false;
    outcome_.Written.clear();
    // Whatever the write's result, the run has been through it.
    writeDone_ = true;
    try {
        std::optional<SitemapJob> sitemap;
        if (profile_.OutputType() == moutFile)
            sitemap.emplace(profile_, tree_);
        // Whoever watches gets a moment now and then, not after every item.
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        generatedMap_ = BuildMapHTML(profile_, tree_, [&](int, const TDataRec&) {
            if (sinceEvents.elapsed() >= 50) {
                reporter_.letEventsRun();
                sinceEvents.restart();
            }
        });
        OutputRunOptions options;
        options.unattended = unattended_;
        options.replaceForeignFiles = replaceForeign_;
        switch (profile_.OutputType()) {
        case moutFile:
            SaveMapToFile(profile_, tree_, generatedMap_, sitemapFiles_,
                          sitemap ? &*sitemap : nullptr, options);
            if (sitemapFiles_.size() > 1)
                // A site too large for one sitemap file: say what was made.
                reporter_.note("Sitemap index " + sitemapFiles_.back() + " lists " +
                               std::to_string(sitemapFiles_.size() - 1) + " sitemap files.");
            outcome_.Written = UploadFileList(profile_, sitemapFiles_);
            break;
        case moutInsert:
            // The insert shows its own message when the file or its markers
            // are missing.
            if (!InsertMapIntoFile(profile_, generatedMap_, options))
                return Fail(TRunStep::Write, "The site map was not inserted.", false);
            outcome_.Written = {profile_.OutputInsert()};
            break;
        case moutEditor:
            MakeMapPage(profile_, generatedMap_);
            break;
        case moutClipboard:
            break;
        }
    } catch (const std::exception& e) {
        return Fail(TRunStep::Write, e.what());
    }
    outputCurrent_ = true;
    return true;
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
    upload_ = &upload;
    std::vector<std::string> files = UploadFileList(profile_, sitemapFiles_);
    TUploadOutcome sent = upload.Upload(profile_.ServerName(), files, profile_.ServerDir());
    upload_ = nullptr;
    outcome_.BytesSent = sent.BytesSent;
    if (cancelRequested_)
        return Fail(TRunStep::Upload, "Cancelled", false);
    if (!sent.Success)
        return Fail(TRunStep::Upload, sent.Error, false);
    outcome_.Sent = files;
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

TRunOutcome TMapRun::RunAll(const std::string& profilePath) {
    // A step that ignores Cancel (the check, the write) ends the run after it.
    auto go = [this](bool done) {
        if (done && cancelRequested_)
            return Fail(step_, "Cancelled", false);
        return done;
    };
    if (go(Open(profilePath)) && go(Check()) && go(Search()) && go(Write()) && go(Upload())) {
        SaveProfileBack();
        step_ = TRunStep::Finished;
        outcome_.Step = TRunStep::Finished;
        outcome_.Success = true;
        reporter_.stepStarted(TRunStep::Finished);
    }
    return outcome_;
}

} // namespace tessaly
