#pragma once
// Where a map run shows its progress: the search's events (as the local scan
// and the crawl report them), the step it is in, and its notes. The window's
// status page and an unattended run's standard error implement it; tests
// record it.
#include "LocalScan.h"
#include "RunOutcome.h"
#include "SpiderReporter.h"

#include <string>

namespace tessaly {

class TRunReporter : public TScanReporter, public TSpiderReporter {
  public:
    // One declaration serves the scan and the crawl alike.
    void LookingIn(const std::string& where) override = 0;
    void FileFound(const std::string& what) override = 0;
    void FileCount(int count) override = 0;
    void LogLine(const std::string& line) override = 0;
    void LetEventsRun() override = 0;
    // A step begins.
    virtual void StepStarted(TRunStep step) { (void)step; }
    // A line worth telling whoever runs the program ("Sitemap index ... lists
    // 3 sitemap files."): the log's, and standard error's in an unattended run.
    virtual void Note(const std::string& line) { LogLine(line); }
};

} // namespace tessaly
