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
    // What the crawl left out of the maps, by reason: addresses robots.txt
    // kept it from requesting, pages that asked not to be indexed, pages
    // that name another address as their canonical one.
    int RobotsBlocked = 0;
    int NoIndex = 0;
    int Canonical = 0;
    // The limit that stopped the crawl or left links out of it ("pages",
    // "time", "depth"), and the line the crawl logged for it; empty when
    // none did.
    std::string Limit;
    std::string LimitLine;
    // The files the run wrote, and those it sent to the site.
    std::vector<std::string> Written;
    std::vector<std::string> Sent;
    std::int64_t BytesSent = 0;

    // 0 when the run did its work, 1 when it failed or was cancelled.
    int ExitStatus() const { return Success ? 0 : 1; }
};

} // namespace tessaly
