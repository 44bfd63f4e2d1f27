/*
 * Maps each ChangeFreqType to three fixed words through one table indexed by the enum value: its
 * identifier name, a status word and a dialog word. Values outside the table fall back to the
 * cfNothing row. ChangeFreqFromName reverses the name lookup without regard to case.
 */
#include "ChangeFreq.h"

#include <strings.h>

namespace tessaly {

namespace {
struct Words {
    const char* Name;
    const char* Status;
    const char* Dialog;
};
constexpr Words kWords[] = {
    {"cfNothing", "Nothing", "unspecified"}, {"cfAlways", "Always", "always"},
    {"cfHourly", "Hourly", "hourly"},        {"cfDaily", "Daily", "daily"},
    {"cfWeekly", "Weekly", "weekly"},        {"cfMonthly", "Monthly", "monthly"},
    {"cfYearly", "Yearly", "yearly"},        {"cfNever", "Never", "never"},
};
const Words& Words(ChangeFreqType f) {
    // The rows must follow the enum's order from cfNothing to cfNever, because the value itself is
    // the index.
    return kWords[f <= cfNever ? f : cfNothing];
}
} // namespace

const char* ChangeFreqName(ChangeFreqType f) {
    return Words(f).Name;
}
const char* ChangeFreqStatusWord(ChangeFreqType f) {
    return Words(f).Status;
}
const char* ChangeFreqDialogWord(ChangeFreqType f) {
    return Words(f).Dialog;
}

std::optional<ChangeFreqType> ChangeFreqFromName(const std::string& name) {
    // "CFDAILY" matches "cfDaily" and returns its index; a name with no match returns nothing.
    for (int i = 0; i <= cfNever; ++i)
        if (strcasecmp(kWords[i].Name, name.c_str()) == 0)
            return ChangeFreqType(i);
    return std::nullopt;
}

} // namespace tessaly
