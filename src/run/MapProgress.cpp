/*
 * Turns the run's reporter calls into lines on one file descriptor. Step changes stamp start and
 * end times on a single clock, and the search count and the run's queue feed the progress line.
 * Each kept message clears that line before it is written. Draw throttles its output differently
 * for a terminal and a pipe, and LetEventsRun runs Qt events at most every 100 ms between draws.
 * End closes the last step's span and clears the line, so it belongs after the run.
 */
#include "MapProgress.h"

#include "MapRun.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tessaly {

namespace {
// Finished takes no slot, so the start and end vectors hold one entry per step before it, indexed
// by the step's value.
constexpr int kSteps = int(TRunStep::Finished);
// A terminal is redrawn at most this often; a pipe gets a line at most once
// a second, and only once a step has run that long.
constexpr std::int64_t kRedrawMs = 100;
constexpr std::int64_t kPipeLineMs = 1000;
// LetEventsRun may be called far more often than this, so processEvents runs at most once per 100
// ms of its calls.
constexpr std::int64_t kEventsMs = 100;
} // namespace

// A value of -1 in either vector marks a step not started or not ended, and both clocks count from
// construction.
TMapProgress::TMapProgress(int fd, bool terminal, bool quiet)
    : m_Fd(fd), m_Terminal(terminal), m_Quiet(quiet), m_StepStart(kSteps, -1),
      m_StepEnd(kSteps, -1) {
    m_Clock.start();
    m_SinceEvents.start();
}

void TMapProgress::FileCount(int count) {
    m_Found = count;
}

void TMapProgress::LetEventsRun() {
    if (m_SinceEvents.elapsed() >= kEventsMs) {
        QCoreApplication::processEvents();
        m_SinceEvents.restart();
    }
    Draw(false);
}

void TMapProgress::StepStarted(TRunStep step) {
    const std::int64_t now = m_Clock.elapsed();
    // The previous step ends now unless it already has an end; Finished has no slot and is
    // skipped.
    if (m_StepKnown && m_Step != TRunStep::Finished && m_StepEnd[int(m_Step)] < 0)
        m_StepEnd[int(m_Step)] = now;
    m_Step = step;
    m_StepKnown = true;
    if (step != TRunStep::Finished) {
        m_StepStart[int(step)] = now;
        // A step entered again gets a fresh start and a cleared end, so StepSpans measures only
        // its latest run.
        m_StepEnd[int(step)] = -1;
        // A new search shows zero found until FileCount reports again.
        if (step == TRunStep::Search)
            m_Found = 0;
    }
    // A new step starts its own progress; on a pipe its first line waits a
    // second like any other.
    m_DrawnAt = now;
    // On a pipe nothing is written at step start; Draw holds the line until a second has passed.
    if (m_Terminal)
        Draw(true);
    // A signal that came while no events ran (opening, checking) is seen
    // now, as the step begins.
    QCoreApplication::processEvents();
    m_SinceEvents.restart();
    if (m_OnStep)
        m_OnStep(step);
}

void TMapProgress::Problem(const std::string& line) {
    Say(line);
}

void TMapProgress::CrawlStopped(const std::string& line) {
    Say(line);
}

void TMapProgress::CrawlLeftOut(const std::string& line) {
    Say(line);
}

void TMapProgress::Note(const std::string& line) {
    Say(line);
}

void TMapProgress::Say(const std::string& line) {
    if (m_Quiet)
        return;
    // Lines are recorded so Said can find them later; a quiet run neither writes nor records them,
    // so Said misses them.
    m_Said.push_back(line);
    ClearLine();
    Write(line + "\n");
}

void TMapProgress::SayAlways(const std::string& line) {
    // Unlike Say, the line is recorded and written even when quiet.
    m_Said.push_back(line);
    ClearLine();
    Write(line + "\n");
}

void TMapProgress::End() {
    if (m_StepKnown && m_Step != TRunStep::Finished && m_StepEnd[int(m_Step)] < 0)
        m_StepEnd[int(m_Step)] = m_Clock.elapsed();
    ClearLine();
}

bool TMapProgress::Said(const std::string& text) const {
    for (const std::string& line : m_Said)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<std::int64_t> TMapProgress::StepSpans() const {
    std::vector<std::int64_t> spans(kSteps, -1);
    const std::int64_t now = m_Clock.elapsed();
    for (int i = 0; i < kSteps; ++i)
        if (m_StepStart[i] >= 0)
            spans[i] = (m_StepEnd[i] >= 0 ? m_StepEnd[i] : now) - m_StepStart[i];
    return spans;
}

std::string TMapProgress::ElapsedText(std::int64_t ms) {
    // Fractions of a second are dropped: 75,900 ms gives "1:15", and 3,725,000 ms gives 3,725 s,
    // which is "1:02:05".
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
        // A comma goes where the digits still to come are a multiple of three, e.g. "1234567" gets
        // commas before the 2 (six left) and the 5 (three left).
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
            // This is items found per second of search, e.g. 1,234 in 12,500 ms gives 98.72, shown
            // as "98.7"; from 100 up no decimal is shown.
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
    // Finished gives empty text, which Draw never asks for.
    return {};
}

void TMapProgress::Draw(bool force) {
    if (m_Quiet || !m_StepKnown || m_Step == TRunStep::Finished)
        return;
    const std::int64_t now = m_Clock.elapsed();
    if (!force && now - m_DrawnAt < (m_Terminal ? kRedrawMs : kPipeLineMs))
        return;
    m_DrawnAt = now;
    const std::int64_t searchStart = m_StepStart[int(TRunStep::Search)];
    const std::int64_t searchEnd = m_StepEnd[int(TRunStep::Search)];
    const std::int64_t searchMs =
        searchStart < 0 ? 0 : (searchEnd >= 0 ? searchEnd : now) - searchStart;
    std::string text = ProgressText(m_Step, m_Found, m_Run ? m_Run->Queued() : 0, searchMs, now);
    if (!m_Terminal) {
        Write(text + "\n");
        return;
    }
    // One line that never wraps, or the next redraw would not cover it.
    winsize size{};
    // Falls back to 80 columns when the size cannot be read or reports one column or fewer.
    std::size_t width = 80;
    if (::ioctl(m_Fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        width = size.ws_col;
    // The line is cut to one column short of the width so the cursor never wraps, e.g. 79
    // characters on an 80-column terminal.
    if (text.size() >= width)
        text.resize(width - 1);
    // The carriage return goes back to column 0, and ESC [K erases whatever a longer earlier line
    // left behind.
    Write("\r" + text + "\x1b[K");
    m_LineShown = true;
}

void TMapProgress::ClearLine() {
    if (!m_LineShown)
        return;
    Write("\r\x1b[K");
    m_LineShown = false;
}

void TMapProgress::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_Fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        // Any other error, or no progress, drops the rest silently, so output trouble never stops
        // the run.
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

} // namespace tessaly
