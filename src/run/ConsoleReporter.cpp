/*
 * Reports an unattended run on standard error, one line per problem, stop, left-out item or note,
 * and drops the running progress.
 */
#include "ConsoleReporter.h"

#include <QCoreApplication>
#include <cstdio>

namespace tessaly {

TConsoleReporter::TConsoleReporter() {
    m_SinceEvents.start();
}

// Returns at once until 100 ms have passed since the last processEvents, so frequent calls cost
// little.
void TConsoleReporter::LetEventsRun() {
    if (m_SinceEvents.elapsed() < 100)
        return;
    QCoreApplication::processEvents();
    m_SinceEvents.restart();
}

void TConsoleReporter::Problem(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

void TConsoleReporter::CrawlStopped(const std::string& line) {
    Problem(line);
}

void TConsoleReporter::CrawlLeftOut(const std::string& line) {
    Problem(line);
}

void TConsoleReporter::Note(const std::string& line) {
    Problem(line);
}

} // namespace tessaly
