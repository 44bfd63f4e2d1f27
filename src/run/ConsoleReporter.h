#pragma once
// An unattended run's reporter: what a person would need to know afterwards
// (what the search left out, the limit that ended it, notes of the output)
// goes to standard error; the running progress goes nowhere. Events run now
// and then, so the run's own timers and sockets are served.
#include "RunReporter.h"

#include <QElapsedTimer>

namespace tessaly {

class TConsoleReporter : public TRunReporter {
  public:
    TConsoleReporter();
    void LookingIn(const std::string&) override {}
    void FileFound(const std::string&) override {}
    void FileCount(int) override {}
    void LogLine(const std::string&) override {}
    bool ShowsEveryFile() const override { return false; }
    void LetEventsRun() override;
    void Problem(const std::string& line) override;
    void CrawlStopped(const std::string& line) override;
    void CrawlLeftOut(const std::string& line) override;
    void Note(const std::string& line) override;

  private:
    QElapsedTimer m_SinceEvents;
};

} // namespace tessaly
