#pragma once
// The steps of a map run and what a run ends with.
#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

// The steps in the order a run takes them; Finished once all are done.
enum class TRunStep { Open, Check, Search, Write, Upload, Finished };

// The step's name as messages and reports give it ("search").
const char* RunStepName(TRunStep step);

struct TRunOutcome {
    // The step that ended the run: Finished when every step did its work,
    // else the one that failed or was cancelled.
    TRunStep Step = TRunStep::Open;
    bool Success = false;
    bool Cancelled = false;
    // Why the run failed, as it was shown; empty on success.
    std::string Message;
    // Items the search put in the tree.
    int Found = 0;
    // The files the run wrote, and those it sent to the site.
    std::vector<std::string> Written;
    std::vector<std::string> Sent;
    std::int64_t BytesSent = 0;

    // 0 when the run did its work, 1 when it failed or was cancelled.
    int ExitStatus() const { return Success ? 0 : 1; }
};

} // namespace tessaly
