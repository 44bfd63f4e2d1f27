#pragma once
// One map run, without widgets: open the profile, check it, search (the local
// scan or the crawl), write the outputs, upload them. The window drives the
// steps one by one as its person moves through them; an unattended run takes
// them all in a row (RunAll). Progress and the search's log go to a reporter,
// messages and questions through the prompt service, and the outcome says
// which step ended the run and why.
#include "MapProfile.h"
#include "RunOutcome.h"
#include "RunReporter.h"
#include "ServerStore.h"
#include "SiteTree.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaly {

class TLocalScan;
class TSpider;
class TUnattendedUpload;
struct KeyFilePlan;
struct InformationCheck;

class TMapRun {
  public:
    // The run works on the caller's profile and tree, which outlive it.
    TMapRun(TMapProfile& profile, TSiteTree& tree, TRunReporter& reporter);
    ~TMapRun();
    TMapRun(const TMapRun&) = delete;
    TMapRun& operator=(const TMapRun&) = delete;

    // Nobody is there: a file that is not one of the run's own is not
    // replaced, nothing is asked, and problems also go to standard error.
    void SetUnattended(bool value) { unattended_ = value; }
    bool Unattended() const { return unattended_; }
    // Replace output files that are not site maps (the command line's --force).
    void SetReplaceForeignFiles(bool value) { replaceForeign_ = value; }
    // The store the upload takes its site from.
    void SetStore(TServerStore store);
    // The folders and files the search leaves out; by default the profile's.
    void SetIgnoreLists(std::vector<std::string> folders, std::vector<std::string> files);
    // Where the command line puts the maps instead of the profile's page and
    // the sitemap beside it: the XML sitemap goes to sitemapFile (a name
    // ending in ".xml"; empty: beside the page), and without the page
    // (writePage false) only the sitemap is written and sent.
    void SetOutputFiles(bool writePage, std::string sitemapFile);

    // ---- the steps ----
    // Opens the profile file into the profile. False (the profile unchanged)
    // when it cannot be read, or when nobody is there and it shows its map in
    // the editor.
    bool Open(const std::string& path);
    // Checks the search's start: the index page's folder or the website
    // address (given a scheme and a final "/" where due). The failed check is
    // handed back for the window to point at the field.
    bool Check(InformationCheck* failed = nullptr);
    // Fills the tree. False when it could not start (no such folder, the
    // start page could not be fetched when nobody is there) or was cancelled.
    bool Search();
    // Builds the map and serves the profile's destination: the page file with
    // its XML sitemap, or the insert file. For the clipboard and the editor
    // the map is only built (GeneratedMap); the window serves them.
    bool Write();
    // Sends what was written to the profile's site, nobody being there. A
    // profile that names no site sends nothing and succeeds.
    bool Upload();
    // An unattended run of every step, writing back the profile when it
    // changed and the run did its work.
    TRunOutcome RunAll(const std::string& profilePath);
    // The steps from first to the upload in a row, for a profile the caller
    // opened or made and took through the steps before first; the profile
    // is not written back.
    TRunOutcome RunFrom(TRunStep first);
    // Stops the step that is running (the search, the upload); the step
    // then returns false and the run ends cancelled.
    void Cancel();

    // ---- what the run knows ----
    // The step running or last run.
    TRunStep Step() const { return step_; }
    bool Searching() const { return searching_; }
    bool Cancelled() const { return outcome_.Cancelled; }
    // Items found so far by the running search, or by the last one.
    int Found() const { return found_; }
    // Addresses the running crawl has queued and not yet taken; 0 when no
    // crawl runs.
    std::size_t Queued() const;
    // The write step has run since the search, whatever its result, and
    // nothing changed since.
    bool WriteDone() const { return writeDone_; }
    // Something that goes into the maps changed: they are due again.
    void MarkOutputStale() { writeDone_ = false; }
    const TRunOutcome& Outcome() const { return outcome_; }
    // The map text, as the destination was served.
    const std::string& GeneratedMap();
    // The sitemap files the last write made (the chosen file last).
    const std::vector<std::string>& SitemapFiles() const { return sitemapFiles_; }
    // What the results page says of the search besides its count (the limit
    // that ended a crawl, what it left out).
    const std::vector<std::string>& SearchNotes() const { return searchNotes_; }
    // The profile could not be written back after the run.
    bool ProfileWriteFailed() const { return profileWriteFailed_; }

  private:
    bool Fail(TRunStep step, const std::string& message, bool show = true);
    // Starts a step; false when it was cancelled as it began.
    bool Begin(TRunStep step);
    // A step's result, as a run of steps in a row takes it: a step that
    // ignores Cancel (the check, the write once its files go in place) ends
    // the run after it when Cancel came meanwhile.
    bool Went(bool done);
    bool StepsFrom(TRunStep first);
    void MarkFinished();
    void SaveProfileBack();
    // IndexNow after the maps were sent: the key file where it is due, then
    // the new and changed pages; a failure fails the upload step.
    bool Submit(const KeyFilePlan& key);
    void NoteSitemapIndex();
    // The write to the command line's output files.
    void WriteChosenFiles(const std::function<void()>& progress);

    TMapProfile& profile_;
    TSiteTree& tree_;
    TRunReporter& reporter_;
    std::unique_ptr<TServerStore> store_;
    std::vector<std::string> ignoreFolders_, ignoreFiles_;
    bool ownIgnoreLists_ = true;
    bool unattended_ = false;
    bool replaceForeign_ = false;
    bool chosenFiles_ = false;
    bool writePage_ = true;
    std::string sitemapFile_;
    // What the upload sends: what the write wrote, with the map images.
    std::vector<std::string> uploadFiles_;
    TRunStep step_ = TRunStep::Open;
    bool searching_ = false;
    bool writeDone_ = false;
    int found_ = 0;
    bool cancelRequested_ = false;
    bool profileWriteFailed_ = false;
    TLocalScan* scan_ = nullptr;
    TSpider* spider_ = nullptr;
    TUnattendedUpload* upload_ = nullptr;
    std::string generatedMap_;
    std::vector<std::string> sitemapFiles_;
    std::vector<std::string> searchNotes_;
    TRunOutcome outcome_;
};

} // namespace tessaly
