#pragma once
// "Now" for last-modified stamps and anything else that reads the time;
// replaceable so tests can fix it.
#include <QDateTime>
#include <cstdint>
#include <optional>

namespace tessaly {

class Clock {
  public:
    // The current local date-time, or the fixed one while a test sets it.
    static QDateTime Now();
    // The same moment as seconds since the epoch. Cheaper than Now() where
    // it is asked for often: no local-time conversion, which has the C
    // library look at the system's zone file again each time.
    static std::int64_t NowSeconds();
    static void SetFixed(std::optional<QDateTime> fixed);
};

} // namespace tessaly
