#include "Clock.h"

namespace tessaly {

namespace {
std::optional<QDateTime> fixedNow;
}

QDateTime Clock::Now() {
    return fixedNow ? *fixedNow : QDateTime::currentDateTime();
}

void Clock::SetFixed(std::optional<QDateTime> fixed) {
    fixedNow = std::move(fixed);
}

} // namespace tessaly
