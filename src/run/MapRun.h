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
    void SetUnattended(bool value) { m_Unattended = value; }
    bool Unattended() const { return m_Unattended; }
    // Replace output files that are not site maps (the command line's --force).
    void SetReplaceForeignFiles(bool value) { m_ReplaceForeign = value; }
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
    TRunStep Step() const { return m_Step; }
    bool Searching() const { return m_Searching; }
    bool Cancelled() const { return m_Outcome.Cancelled; }
    // Items found so far by the running search, or by the last one.
    int Found() const { return m_Found; }
    // Addresses the running crawl has queued and not yet taken; 0 when no
    // crawl runs.
    std::size_t Queued() const;
    // The write step has run since the search, whatever its result, and
    // nothing changed since.
    bool WriteDone() const { return m_WriteDone; }
    // Something that goes into the maps changed: they are due again.
    void MarkOutputStale() { m_WriteDone = false; }
    const TRunOutcome& Outcome() const { return m_Outcome; }
    // The map text, as the destination was served.
    const std::string& GeneratedMap();
    // The sitemap files the last write made (the chosen file last).
    const std::vector<std::string>& SitemapFiles() const { return m_SitemapFiles; }
    // What the results page says of the search besides its count (the limit
    // that ended a crawl, what it left out).
    const std::vector<std::string>& SearchNotes() const { return m_SearchNotes; }
    // The profile could not be written back after the run.
    bool ProfileWriteFailed() const { return m_ProfileWriteFailed; }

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

    TMapProfile& m_Profile;
    TSiteTree& m_Tree;
    TRunReporter& m_Reporter;
    std::unique_ptr<TServerStore> m_Store;
    std::vector<std::string> m_IgnoreFolders, m_IgnoreFiles;
    bool m_OwnIgnoreLists = true;
    bool m_Unattended = false;
    bool m_ReplaceForeign = false;
    bool m_ChosenFiles = false;
    bool m_WritePage = true;
    std::string m_SitemapFile;
    // What the upload sends: what the write wrote, with the map images.
    std::vector<std::string> m_UploadFiles;
    TRunStep m_Step = TRunStep::Open;
    bool m_Searching = false;
    bool m_WriteDone = false;
    int m_Found = 0;
    bool m_CancelRequested = false;
    bool m_ProfileWriteFailed = false;
    TLocalScan* m_Scan = nullptr;
    TSpider* m_Spider = nullptr;
    TUnattendedUpload* m_Upload = nullptr;
    std::string m_GeneratedMap;
    std::vector<std::string> m_SitemapFiles;
    std::vector<std::string> m_SearchNotes;
    TRunOutcome m_Outcome;
};

} // namespace tessaly
