#pragma once
// The command line's JSON report: one object with the run's outcome (the
// step that ended it, its message, the exit status), what the search found
// and left out, the files written and sent, and the time each step took.
#include "RunOutcome.h"
#include "SiteTree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

struct TMapReport {
    TRunOutcome Outcome;
    int Status = 0;
    bool Cancelled = false;
    // Milliseconds each step took, by TRunStep from Open to Upload; -1 for
    // a step not taken.
    std::vector<std::int64_t> StepMs;
    std::int64_t TotalMs = 0;
};

// The report as one line of JSON (UTF-8), for the run and the tree it filled.
std::string MapReportJson(const TMapReport& report, const TSiteTree& tree);

} // namespace tessaly
