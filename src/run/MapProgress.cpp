#include "MapProgress.h"

#include "MapRun.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tessaly {

namespace {
constexpr int kSteps = int(TRunStep::Finished);
// A terminal is redrawn at most this often; a pipe gets a line at most once
// a second, and only once a step has run that long.
constexpr std::int64_t kRedrawMs = 100;
constexpr std::int64_t kPipeLineMs = 1000;
constexpr std::int64_t kEventsMs = 100;
} // namespace

TMapProgress::TMapProgress(int fd, bool terminal, bool quiet)
    : fd_(fd), terminal_(terminal), quiet_(quiet), stepStart_(kSteps, -1), stepEnd_(kSteps, -1) {
    clock_.start();
    sinceEvents_.start();
}

void TMapProgress::fileCount(int count) {
    found_ = count;
}

void TMapProgress::letEventsRun() {
    if (sinceEvents_.elapsed() >= kEventsMs) {
        QCoreApplication::processEvents();
        sinceEvents_.restart();
    }
    Draw(false);
}

void TMapProgress::stepStarted(TRunStep step) {
    const std::int64_t now = clock_.elapsed();
    if (stepKnown_ && step_ != TRunStep::Finished && stepEnd_[int(step_)] < 0)
        stepEnd_[int(step_)] = now;
    step_ = step;
    stepKnown_ = true;
    if (step != TRunStep::Finished) {
        stepStart_[int(step)] = now;
        stepEnd_[int(step)] = -1;
        if (step == TRunStep::Search)
            found_ = 0;
    }
    // A new step starts its own progress; on a pipe its first line waits a
    // second like any other.
    drawnAt_ = now;
    if (terminal_)
        Draw(true);
    // A signal that came while no events ran (opening, checking) is seen
    // now, as the step begins.
    QCoreApplication::processEvents();
    sinceEvents_.restart();
    if (onStep_)
        onStep_(step);
}

void TMapProgress::problem(const std::string& line) {
    Say(line);
}

void TMapProgress::crawlStopped(const std::string& line) {
    Say(line);
}

void TMapProgress::crawlLeftOut(const std::string& line) {
    Say(line);
}

void TMapProgress::note(const std::string& line) {
    Say(line);
}

void TMapProgress::Say(const std::string& line) {
    if (quiet_)
        return;
    said_.push_back(line);
    ClearLine();
    Write(line + "\n");
}

void TMapProgress::SayAlways(const std::string& line) {
    said_.push_back(line);
    ClearLine();
    Write(line + "\n");
}

void TMapProgress::End() {
    if (stepKnown_ && step_ != TRunStep::Finished && stepEnd_[int(step_)] < 0)
        stepEnd_[int(step_)] = clock_.elapsed();
    ClearLine();
}

bool TMapProgress::Said(const std::string& text) const {
    for (const std::string& line : said_)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<std::int64_t> TMapProgress::StepSpans() const {
    std::vector<std::int64_t> spans(kSteps, -1);
    const std::int64_t now = clock_.elapsed();
    for (int i = 0; i < kSteps; ++i)
        if (stepStart_[i] >= 0)
            spans[i] = (stepEnd_[i] >= 0 ? stepEnd_[i] : now) - stepStart_[i];
    return spans;
}

std::string TMapProgress::ElapsedText(std::int64_t ms) {
    const std::int64_t s = ms / 1000;
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    return text;
}

std::string TMapProgress::Thousands(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string TMapProgress::ProgressText(TRunStep step, int found, std::size_t queued,
                                       std::int64_t searchMs, std::int64_t elapsedMs) {
    const std::string elapsed = ElapsedText(elapsedMs);
    switch (step) {
    case TRunStep::Search: {
        std::string text = "Searching: " + Thousands(found) + " found";
        if (queued > 0)
            text += ", " + Thousands(std::int64_t(queued)) + " queued";
        if (searchMs > 0) {
            const double rate = found * 1000.0 / double(searchMs);
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, rate < 100 ? "%.1f" : "%.0f", rate);
            text += ", " + std::string(buffer) + "/s";
        }
        return text + ", " + elapsed;
    }
    case TRunStep::Write:
        return "Writing the maps of " + Thousands(found) + " items, " + elapsed;
    case TRunStep::Upload:
        return "Uploading, " + elapsed;
    case TRunStep::Open:
    case TRunStep::Check:
        return "Starting, " + elapsed;
    case TRunStep::Finished:
        break;
    }
    return {};
}

void TMapProgress::Draw(bool force) {
    if (quiet_ || !stepKnown_ || step_ == TRunStep::Finished)
        return;
    const std::int64_t now = clock_.elapsed();
    if (!force && now - drawnAt_ < (terminal_ ? kRedrawMs : kPipeLineMs))
        return;
    drawnAt_ = now;
    const std::int64_t searchStart = stepStart_[int(TRunStep::Search)];
    const std::int64_t searchEnd = stepEnd_[int(TRunStep::Search)];
    const std::int64_t searchMs =
        searchStart < 0 ? 0 : (searchEnd >= 0 ? searchEnd : now) - searchStart;
    std::string text = ProgressText(step_, found_, run_ ? run_->Queued() : 0, searchMs, now);
    if (!terminal_) {
        Write(text + "\n");
        return;
    }
    // One line that never wraps, or the next redraw would not cover it.
    winsize size{};
    std::size_t width = 80;
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        width = size.ws_col;
    if (text.size() >= width)
        text.resize(width - 1);
    Write("\r" + text + "\x1b[K");
    lineShown_ = true;
}

void TMapProgress::ClearLine() {
    if (!lineShown_)
        return;
    Write("\r\x1b[K");
    lineShown_ = false;
}

void TMapProgress::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

} // namespace tessaly
