/*
 * Collects a run's progress and shows it in batches: the reporter calls only store the newest
 * folder, file and count, or queue log lines, and mark what changed. Flush copies all of it to the
 * labels and the log in one pass. Two paths call Flush: a 100 ms timer, which fires whenever the
 * event loop runs anywhere, and LetEventsRun, which a busy loop calls and which flushes and runs
 * events at most once per interval. The destructor flushes what is left.
 */
#include "StatusPageReporter.h"

#include "TextConv.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <cstdio>

namespace tessaly {

namespace {
// The one interval both for the timer and for the throttle in LetEventsRun.
constexpr int kIntervalMs = 100;
}

StatusPageReporter::StatusPageReporter(QLabel* lookingIn, QLabel* fileFound, QLabel* fileCount,
                                       QPlainTextEdit* log)
    : m_LookingIn(lookingIn), m_FileFound(fileFound), m_FileCount(fileCount), m_Log(log) {
    // Started here, so a LetEventsRun within the first 100 ms after construction returns without
    // work.
    m_SinceFlush.start();
    m_FlushTimer.setInterval(kIntervalMs);
    // The timer is a member, so it stops and its connection goes with the reporter.
    QObject::connect(&m_FlushTimer, &QTimer::timeout, [this] { Flush(); });
    m_FlushTimer.start();
}

StatusPageReporter::~StatusPageReporter() {
    // Without this, lines queued since the last flush would never appear; the labels and log must
    // still exist here.
    Flush();
}

void StatusPageReporter::LookingIn(const std::string& folder) {
    m_Folder = folder;
    m_Changed = true;
}

void StatusPageReporter::FileFound(const std::string& path) {
    m_File = path;
    m_Changed = true;
}

void StatusPageReporter::FileCount(int count) {
    m_Count = count;
    m_Changed = true;
}

void StatusPageReporter::Problem(const std::string& line) {
    LogLine(line);
}

void StatusPageReporter::CrawlStopped(const std::string& line) {
    Problem(line);
}

void StatusPageReporter::CrawlLeftOut(const std::string& line) {
    Problem(line);
}

void StatusPageReporter::LogLine(const std::string& line) {
    m_Lines << Qs(line);
}

void StatusPageReporter::LetEventsRun() {
    // Throttle: calls 30 ms and 60 ms after the last flush return at once; the first call at 100
    // ms or later does the work.
    if (m_SinceFlush.elapsed() < kIntervalMs)
        return;
    Flush();
    // Flushing first means the page shows the current state while events, including the timer's
    // own tick, run.
    QCoreApplication::processEvents();
    // Restarted after the events have run, so the next interval counts from their end.
    m_SinceFlush.restart();
}

void StatusPageReporter::Flush() {
    if (m_Changed) {
        m_LookingIn->setText(Qs(m_Folder));
        m_FileFound->setText(Qs(m_File));
        // The count starts at -1 until one is reported; a negative count leaves the label's text
        // as it was.
        if (m_Count >= 0)
            m_FileCount->setText(QString::number(m_Count));
        m_Changed = false;
    }
    if (!m_Lines.isEmpty()) {
        // One append per flush: queued lines "a" and "b" become "a\nb", shown as two lines of the
        // log.
        m_Log->appendPlainText(m_Lines.join('\n'));
        m_Lines.clear();
    }
}

} // namespace tessaly
