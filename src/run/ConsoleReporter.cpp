#include "ConsoleReporter.h"

#include <QCoreApplication>
#include <cstdio>

namespace tessaly {

TConsoleReporter::TConsoleReporter() {
    sinceEvents_.start();
}

void TConsoleReporter::letEventsRun() {
    if (sinceEvents_.elapsed() < 100)
        return;
    QCoreApplication::processEvents();
    sinceEvents_.restart();
}

void TConsoleReporter::problem(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

void TConsoleReporter::crawlStopped(const std::string& line) {
    problem(line);
}

void TConsoleReporter::crawlLeftOut(const std::string& line) {
    problem(line);
}

void TConsoleReporter::note(const std::string& line) {
    problem(line);
}

} // namespace tessaly
