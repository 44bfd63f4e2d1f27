/*
 * Reads small files that must be private to the running user, and makes owner-only folders.
 * ReadPrivateFile opens the file once, makes every check on the open descriptor and then reads it
 * whole. Its result tells a missing file from a refused one, and a refusal puts its reason in
 * error, with a chown or chmod command to run where ownership or permissions are at fault.
 * MakePrivateFolder creates the missing folders of a path from the top down with mode 0700.
 */
#include "PrivateFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string UserName(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid))
        return pw->pw_name;
    return std::to_string(uid);
}

// Closes the descriptor on every return path of ReadPrivateFile.
class Fd {
  public:
    explicit Fd(int fd) : m_Fd(fd) {}
    ~Fd() {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_Fd; }

  private:
    int m_Fd;
};

} // namespace

PrivateRead ReadPrivateFile(const std::string& path, const std::string& what, std::size_t maxBytes,
                            std::string& bytes, std::string& error) {
    bytes.clear();
    const std::string The = "The " + what + " " + Quoted(path);
    // Non-blocking, so that opening a FIFO returns at once; not through a
    // symbolic link, which could lead anywhere.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    // A missing file is not an error, so error is left untouched.
    if (fd.Get() < 0) {
        if (errno == ENOENT)
            return PrivateRead::Missing;
        // ELOOP is what O_NOFOLLOW gives when the last part of the path is a symbolic link.
        if (errno == ELOOP)
            error = The + " is a symbolic link; put the file itself in its place";
        else
            error = The + " cannot be read: " + std::strerror(errno);
        return PrivateRead::Refused;
    }
    struct stat st {};
    // fstat on the open descriptor checks the very file that will be read, not whatever the path
    // names a moment later.
    if (::fstat(fd.Get(), &st) != 0) {
        error = The + " cannot be read: " + std::strerror(errno);
        return PrivateRead::Refused;
    }
    // Rejects FIFOs, devices and directories, which the non-blocking open let through.
    if (!S_ISREG(st.st_mode)) {
        error = The + " is not a regular file";
        return PrivateRead::Refused;
    }
    // Compared with the effective uid, the identity the process opens files as.
    if (st.st_uid != ::geteuid()) {
        error = The + " belongs to another user (" + UserName(st.st_uid) + "); run: chown " +
                UserName(::geteuid()) + " " + Quoted(path);
        return PrivateRead::Refused;
    }
    // Any group or other read or write bit refuses the file; execute bits are not checked.
    const bool readable = st.st_mode & (S_IRGRP | S_IROTH);
    const bool writable = st.st_mode & (S_IWGRP | S_IWOTH);
    if (readable || writable) {
        error = The + " can be " +
                (readable && writable ? "read and changed"
                 : readable           ? "read"
                                      : "changed") +
                " by other users; run: chmod 600 " + Quoted(path);
        return PrivateRead::Refused;
    }
    // The size is checked before reading and again while reading, since the file can grow after
    // fstat.
    if (std::size_t(st.st_size) > maxBytes) {
        error = The + " is damaged (too large)";
        return PrivateRead::Refused;
    }
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = The + " cannot be read: " + std::strerror(errno);
            return PrivateRead::Refused;
        }
        if (n == 0)
            break;
        bytes.append(buf, std::size_t(n));
        if (bytes.size() > maxBytes) {
            error = The + " is damaged (too large)";
            return PrivateRead::Refused;
        }
    }
    return PrivateRead::Read;
}

bool MakePrivateFolder(const std::string& folder, std::string& error) {
    struct stat st {};
    // An existing folder is used as it is, with its mode unchanged; any other kind of file in its
    // place fails.
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        error = "cannot create the folder " + Quoted(folder) + ": a file is in its place";
        return false;
    }
    // Parents are made first, by recursion. The slash > 0 test stops at the root, so "/a" does not
    // recurse on an empty path, and a path with no slash is made relative to the current folder.
    std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 &&
        !MakePrivateFolder(folder.substr(0, slash), error))
        return false;
    // mkdir applies the umask, which may take away the owner's bits; chmod
    // sets the mode exactly.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        if (errno == EEXIST) // made by another process meanwhile
            return true;
        error = "cannot create the folder " + Quoted(folder) + ": " + std::strerror(errno);
        return false;
    }
    if (::chmod(folder.c_str(), 0700) != 0) {
        error = "cannot create the folder " + Quoted(folder) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace tessaly
