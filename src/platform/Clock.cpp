/*
 * Gives the current time, or the time set by SetFixed, which both Now and NowSeconds return while
 * it is held.
 */
#include "Clock.h"

namespace tessaly {

namespace {
std::optional<QDateTime> fixedNow;
}

QDateTime Clock::Now() {
    return fixedNow ? *fixedNow : QDateTime::currentDateTime();
}

std::int64_t Clock::NowSeconds() {
    return fixedNow ? fixedNow->toSecsSinceEpoch() : QDateTime::currentSecsSinceEpoch();
}

// An empty optional returns both readers to the system clock.
void Clock::SetFixed(std::optional<QDateTime> fixed) {
    fixedNow = std::move(fixed);
}

} // namespace tessaly
