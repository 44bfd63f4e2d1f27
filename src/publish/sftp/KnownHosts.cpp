/*
 * Finds the user's known_hosts file, appends host key lines to it, and builds the messages shown
 * when a server's key has changed or is not yet known. Host names follow the known_hosts form,
 * with a bracketed name and port for any port but 22. Paths under the home folder are shown with
 * ~, so the suggested ssh-keygen and ssh-keyscan commands can be copied as they stand.
 */
#include "KnownHosts.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

std::string HomeFolder() {
    // HOME wins when it is set and non-empty; otherwise the password database entry for the real
    // user id is used.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure, so the loop cannot spin; a partial write
        // continues from done.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// The words of ssh-keyscan and ssh-keygen for the host: "-p PORT" only when
// the port is not 22.
std::string PortOption(int port) {
    return port == 22 ? std::string() : "-p " + std::to_string(port) + " ";
}

} // namespace

std::string KnownHostsPath() {
    return HomeFolder() + "/.ssh/known_hosts";
}

std::string KnownHostsName(const std::string& host, int port) {
    // Port 22 gives "host"; port 2222 gives "[host]:2222", the form known_hosts uses for other
    // ports.
    return port == 22 ? host : "[" + host + "]:" + std::to_string(port);
}

std::string ShortHomePath(const std::string& path) {
    const std::string home = HomeFolder();
    // The path must go on with "/" after the home prefix: with home /home/u,
    // /home/u/.ssh/known_hosts becomes ~/.ssh/known_hosts, but /home/u2/x stays as it is; a home
    // of "/" is never shortened.
    if (!home.empty() && home != "/" && path.size() > home.size() &&
        path.compare(0, home.size(), home) == 0 && path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

bool AppendKnownHost(const std::string& path, const std::string& line, std::string& error) {
    // The three-byte set includes NUL; a line break or NUL would turn one entry into several or
    // cut it short.
    if (line.empty() || line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        error = "The host key entry is not a single line.";
        return false;
    }
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string folder = path.substr(0, slash);
        // Only the last folder is made, with mode 0700; a folder that already exists is accepted.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "Cannot make the folder " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    // O_APPEND places each write at the current end of the file; a newly made file gets mode 0600.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "Cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text = line + "\n";
    // A last line without its line break would run into the new entry and
    // spoil both.
    struct stat st {};
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 &&
        last != '\n')
        text = "\n" + text;
    const bool written = WriteAll(fd, text);
    // errno is saved before close, which may overwrite it; the message uses close's errno only
    // when the write itself succeeded.
    const int why = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        error = "Cannot write " + path + ": " + std::strerror(written ? errno : why);
        return false;
    }
    return true;
}

std::string ChangedHostKeyText(const TSshHostKey& key, const std::string& knownHosts) {
    const std::string name = KnownHostsName(key.Host, key.Port);
    return "The host key of " + name + " has changed since it was last saved in " +
           ShortHomePath(knownHosts) +
           ". It may be that someone is intercepting the connection (a man-in-the-middle "
           "attack); it is also possible that the server's key was replaced. The " +
           key.KeyType + " key the server sent has the fingerprint " + key.Fingerprint +
           ". Nothing was sent. If the server's administrator confirms the new key, remove the "
           "old one with: ssh-keygen -R \"" +
           name + "\" -f " + ShortHomePath(knownHosts) + " and upload again.";
}

std::string UnknownHostKeyUnattendedText(const TSshHostKey& key, const std::string& knownHosts) {
    const std::string file = ShortHomePath(knownHosts);
    // PortOption ends with a space, so port 2222 and host h give "ssh-keyscan -p 2222 h".
    const std::string scan = "ssh-keyscan " + PortOption(key.Port) + key.Host;
    return "The host key of " + KnownHostsName(key.Host, key.Port) + " is not in " + file +
           ". Its " + key.KeyType + " fingerprint is " + key.Fingerprint +
           ". Nothing was sent. Upload once from the window and accept the key, or check that " +
           scan + " | ssh-keygen -lf - shows that fingerprint and then add the key with: " + scan +
           " >> " + file;
}

} // namespace tessaly
