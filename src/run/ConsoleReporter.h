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
    void lookingIn(const std::string&) override {}
    void fileFound(const std::string&) override {}
    void fileCount(int) override {}
    void logLine(const std::string&) override {}
    void letEventsRun() override;
    void problem(const std::string& line) override;
    void crawlStopped(const std::string& line) override;
    void crawlLeftOut(const std::string& line) override;
    void note(const std::string& line) override;

  private:
    QElapsedTimer sinceEvents_;
};

} // namespace tessaly
