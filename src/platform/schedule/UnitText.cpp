/*
 * Builds the text of a systemd user service and timer pair for a scheduled run, reads the profile
 * and schedule back out of such text, and checks whether a path or program can appear in it.
 * SystemdQuote writes each ExecStart= argument and SystemdUnquoteWords reverses it, so
 * ProfileOfServiceUnit only recognises lines shaped like ServiceUnitText's output. ValueOf is the
 * shared reader for both unit kinds. The two checks report a failure by returning false and
 * setting why.
 */
#include "UnitText.h"

#include <QString>
#include <sstream>

namespace tessaly {

// Each character is escaped on its own, so 50%$ becomes "50%%$$" in quotes; other characters,
// control characters included, pass through unchanged.
std::string SystemdQuote(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '%':
            out += "%%";
            break;
        case '$':
            out += "$$";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

// Unquoted words run to the next space. A quoted word accepts only the escapes \\, \", %% and $$,
// must be closed, and must be followed by a space or the end. For example "a%%b" x gives a%b and
// x, while "a"b fails.
std::optional<std::vector<std::string>> SystemdUnquoteWords(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] != '"') {
            while (i < n && line[i] != ' ')
                word += line[i++];
            words.push_back(word);
            continue;
        }
        ++i;
        bool closed = false;
        while (i < n) {
            const char c = line[i];
            if (c == '"') {
                closed = true;
                ++i;
                break;
            }
            // The bounds check keeps a trailing backslash, percent or dollar from reading past the
            // end; such a character then fails the line below.
            if ((c == '\\' || c == '%' || c == '$') && i + 1 < n) {
                const char next = line[i + 1];
                if (c == '\\' && (next == '\\' || next == '"')) {
                    word += next;
                    i += 2;
                    continue;
                }
                if (c != '\\' && next == c) {
                    word += c;
                    i += 2;
                    continue;
                }
            }
            if (c == '\\' || c == '%' || c == '$')
                return std::nullopt;
            word += c;
            ++i;
        }
        if (!closed || (i < n && line[i] != ' '))
            return std::nullopt;
        words.push_back(word);
    }
    return words;
}

std::string ServiceFileName(const std::string& name) {
    return "tessaly-" + name + ".service";
}

std::string TimerFileName(const std::string& name) {
    return "tessaly-" + name + ".timer";
}

std::string ServiceUnitText(const std::string& name, const std::string& executable,
                            const std::string& profile) {
    return "# Made by Tessaly's Scheduler; change or remove it there.\n"
           "[Unit]\n"
           "Description=Tessaly site maps of " +
           name +
           "\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "ExecStart=" +
           SystemdQuote(executable) + " -auto " + SystemdQuote(profile) + "\n";
}

// Unit= names the service through ServiceFileName, so the timer starts the right service only when
// both are built from the same name.
std::string TimerUnitText(const std::string& name, const TSchedule& when) {
    return "# Made by Tessaly's Scheduler; change or remove it there.\n"
           "[Unit]\n"
           "Description=Tessaly schedule of " +
           name +
           "\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=" +
           OnCalendarText(when) +
           "\n"
           "Persistent=true\n"
           "Unit=" +
           ServiceFileName(name) +
           "\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

namespace {

// Only a line that starts exactly with KEY= matches, and the first such line wins. A missing key
// and an empty value both give "".
std::string ValueOf(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    return {};
}

} // namespace

std::optional<std::string> ProfileOfServiceUnit(const std::string& text) {
    auto words = SystemdUnquoteWords(ValueOf(text, "ExecStart"));
    // Word 0, the executable, is not checked. Only the -auto flag and the word count are checked.
    if (!words || words->size() != 3 || (*words)[1] != "-auto")
        return std::nullopt;
    return (*words)[2];
}

std::string OnCalendarOfTimerUnit(const std::string& text) {
    return ValueOf(text, "OnCalendar");
}

std::string ScheduleNameStem(const std::string& profilePath) {
    // With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is the
    // base name. The dot > 0 test keeps a name like .maps whole. For example, /x/My Maps.v2.tsp
    // gives the base My Maps.v2 and the stem My-Maps-v2.
    std::string base = profilePath.substr(profilePath.find_last_of('/') + 1);
    if (auto dot = base.find_last_of('.'); dot != std::string::npos && dot > 0)
        base.erase(dot);
    std::string stem;
    for (unsigned char c : base) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        // A run of dropped characters adds a single "-", and none is added at the start.
        if (keep)
            stem += char(c);
        else if (!stem.empty() && stem.back() != '-')
            stem += '-';
    }
    while (!stem.empty() && stem.back() == '-')
        stem.pop_back();
    if (stem.size() > 60)
        stem.resize(60);
    return stem.empty() ? "profile" : stem;
}

bool SchedulablePath(const std::string& path, std::string& why) {
    if (path.empty() || path[0] != '/') {
        why = "The path \"" + path + "\" is not absolute.";
        return false;
    }
    // The byte is read as unsigned, so bytes of 0x80 and above pass this test and are judged by
    // the UTF-8 round trip below.
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f) {
            why = "The path \"" + QString::fromUtf8(path).toStdString() +
                  "\" holds a line break or another control character, which a schedule cannot "
                  "carry. Rename the file or its folder.";
            return false;
        }
    // Decoding replaces invalid sequences, so re-encoding the result no longer matches the
    // original bytes.
    if (QString::fromUtf8(path).toUtf8().toStdString() != path) {
        why = "The path \"" + QString::fromUtf8(path).toStdString() +
              "\" is not valid UTF-8 text, which a schedule cannot carry. Rename the file or "
              "its folder.";
        return false;
    }
    return true;
}

bool SystemdCanStart(const std::string& executable, std::string& why) {
    // On success why is left untouched.
    if (executable.find_first_of("\"'\\") == std::string::npos)
        return true;
    why = "systemd cannot start a program whose path holds a quote or a backslash: \"" +
          executable + "\". Move the program to another folder to schedule runs with it.";
    return false;
}

} // namespace tessaly
