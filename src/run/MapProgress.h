#pragma once
// The command line's reporter. On a terminal the progress is one line drawn
// over and over in place (items found, addresses queued, the rate, the time
// so far); on a pipe or a file it is a plain line at most once a second, so
// a log stays readable. The lines worth keeping (what the crawl left out,
// the limit that stopped it, the notes of the write) go on their own lines;
// quiet drops all of it. Events run now and then, so the run's timers,
// sockets and the signal watcher are served.
#include "RunReporter.h"

#include <QElapsedTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessaly {

class TMapRun;

class TMapProgress : public TRunReporter {
  public:
    // fd: where the lines go (standard error); terminal: redraw in place.
    TMapProgress(int fd, bool terminal, bool quiet);

    // The run whose queue the progress line shows.
    void SetRun(TMapRun* run) { m_Run = run; }
    // Called as each step begins, after any events waiting ran (a signal
    // that came meanwhile cancels the step at its start).
    void SetOnStep(std::function<void(TRunStep)> onStep) { m_OnStep = std::move(onStep); }

    void LookingIn(const std::string&) override {}
    void FileFound(const std::string&) override {}
    void FileCount(int count) override;
    void LogLine(const std::string&) override {}
    bool ShowsEveryFile() const override { return false; }
    void LetEventsRun() override;
    void StepStarted(TRunStep step) override;
    void Problem(const std::string& line) override;
    void CrawlStopped(const std::string& line) override;
    void CrawlLeftOut(const std::string& line) override;
    void Note(const std::string& line) override;

    // A line of its own, the progress line cleared first (unless quiet).
    void Say(const std::string& line);
    // A line said whatever quiet says (an error).
    void SayAlways(const std::string& line);
    // Clears the progress line for good.
    void End();
    // Whether a line already written holds text.
    bool Said(const std::string& text) const;

    // Milliseconds since the reporter was made, and each step's span so far
    // (steps not taken: -1), by TRunStep (Open to Upload).
    std::int64_t Elapsed() const { return m_Clock.elapsed(); }
    std::vector<std::int64_t> StepSpans() const;

    // The progress line for what is known now ("Searching: 1,234 found,
    // 56 queued, 98.7/s, 0:12").
    static std::string ProgressText(TRunStep step, int found, std::size_t queued,
                                    std::int64_t searchMs, std::int64_t elapsedMs);
    // "0:07", "12:34", "1:02:03".
    static std::string ElapsedText(std::int64_t ms);
    // "1,234,567".
    static std::string Thousands(std::int64_t n);

  private:
    void Draw(bool force);
    void Write(const std::string& bytes);
    void ClearLine();

    int m_Fd;
    bool m_Terminal;
    bool m_Quiet;
    TMapRun* m_Run = nullptr;
    std::function<void(TRunStep)> m_OnStep;
    QElapsedTimer m_Clock;
    QElapsedTimer m_SinceEvents;
    TRunStep m_Step = TRunStep::Open;
    bool m_StepKnown = false;
    std::vector<std::int64_t> m_StepStart;
    std::vector<std::int64_t> m_StepEnd;
    int m_Found = 0;
    // When the progress was last drawn (ms on clock_), and whether a line
    // stands drawn on the terminal.
    std::int64_t m_DrawnAt = -1;
    bool m_LineShown = false;
    std::vector<std::string> m_Said;
};

} // namespace tessaly
