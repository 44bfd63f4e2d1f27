#include "FileFinder.h"

#include "Folders.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaly {

namespace {

struct Entry {
    bool IsDir;
    TFileInfo Info; // Name is the entry's name
};

TFileAttributes AttributesOf(const std::string& name, const struct stat& st) {
    TFileAttributes a = 0;
    if (S_ISDIR(st.st_mode))
        a |= ffDirectory;
    if (!(st.st_mode & S_IWUSR))
        a |= ffReadonly;
    if (!name.empty() && name[0] == '.')
        a |= ffHidden;
    return a ? a : TFileAttributes(ffNormal);
}

using DirPtr = std::unique_ptr<DIR, int (*)(DIR*)>;

// The folder's entries in the order the file system gives them; nothing when
// it cannot be listed. An entry's status is read only when its type is not
// known from the listing (links are followed: a link to a folder is a folder,
// a link that leads nowhere is left out) or when needStatus says so. errno is
// left non-zero when the listing ended in an error.
std::vector<Entry> ListFolder(DIR* dir, bool needStatus) {
    std::vector<Entry> out;
    if (!dir)
        return out;
    int fd = ::dirfd(dir);
    for (;;) {
        errno = 0;
        dirent* d = ::readdir(dir);
        if (!d)
            break; // errno tells an error from the end

        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        Entry e{false, {n, 0, false, 0, 0, -1}};
        bool typeKnown = d->d_type == DT_DIR || d->d_type == DT_REG;
        if (typeKnown && !needStatus) {
            e.IsDir = d->d_type == DT_DIR;
            e.Info.Attr = e.IsDir       ? TFileAttributes(ffDirectory)
                          : n[0] == '.' ? TFileAttributes(ffHidden)
                                        : TFileAttributes(ffNormal);
        } else {
            // Links are followed; a link that leads nowhere is no page.
            struct stat st {};
            if (::fstatat(fd, n, &st, 0) != 0)
                continue;
            e.IsDir = S_ISDIR(st.st_mode);
            e.Info.Attr = AttributesOf(e.Info.Name, st);
            e.Info.HasStatus = true;
            e.Info.Size = st.st_size;
            e.Info.Time = st.st_mtime;
        }
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace

void TFileFinder::SetFilename(const std::string& mask) {
    if (mask.find_first_of("/\\:") != std::string::npos)
        throw EFindFileError(mask + "\n\rInvalid filename specified");
    m_Filename = mask;
}

void TFileFinder::SetLocation(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    struct stat st {};
    if (!f.empty() && (::stat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        char buf[PATH_MAX];
        std::string full = f;
        if (f[0] != '/' && ::getcwd(buf, sizeof buf))
            full = AddBackslash(buf) + f;
        throw EFindFileError(full + "\n\rdirectory does not exists");
    }
    m_Location = f;
}

bool TFileFinder::MatchesMask(const std::string& name) const {
    // "*.*" names every entry, with or without an extension.
    if (m_Mask == "*.*" || m_Mask == "*")
        return true;
    return ::fnmatch(m_Mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

void TFileFinder::Search() {
    std::string start = m_Location.empty() ? "." : m_Location;
    if (start[0] != '/') {
        char buf[PATH_MAX];
        if (::getcwd(buf, sizeof buf))
            start = AddBackslash(buf) + (start == "." ? "" : start);
    }
    if (m_Filename.empty())
        m_Mask = "*.*";
    else if (m_Filename.find('.') != std::string::npos)
        m_Mask = m_Filename;
    else
        m_Mask = m_Filename + ".*";
    m_Stopped = false;
    m_Entered.clear();
    Visit(AddBackslash(start), AT_FDCWD, start.c_str());
}

void TFileFinder::Visit(const std::string& folder, int parentFd, const char* name) {
    struct stat st {};
    if (::fstatat(parentFd, name, &st, 0) == 0 &&
        !m_Entered.insert({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}).second)
        return;
    // Each level keeps its folder open while its subfolders are walked: the
    // walk goes by names relative to it, never by the whole path.
    struct TFolderHandle {
        int Fd;
        ~TFolderHandle() {
            if (Fd >= 0)
                ::close(Fd);
        }
    } self{::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    const int openError = errno;
    struct Current {
        int& Slot;
        int Saved;
        ~Current() { Slot = Saved; }
    } current{m_CurrentFd, m_CurrentFd};
    m_CurrentFd = self.Fd;
    if (OnNewFolder) {
        bool ignore = false;
        OnNewFolder(*this, folder, ignore);
        if (ignore)
            return;
    }
    if (m_Stopped)
        return;
    if (self.Fd < 0) {
        if (OnFolderError)
            OnFolderError(*this, folder, std::strerror(openError));
        return;
    }
    // One listing serves both passes; the order is the file system's.
    // The read-only bit is the only attribute that needs an entry's status;
    // when the filter takes files with and without it, no status is read.
    bool needStatus = ((Attributes & ffNormal) != 0) != ((Attributes & ffReadonly) != 0);
    std::vector<Entry> entries;
    {
        int listFd = ::dup(self.Fd);
        DirPtr dir(listFd >= 0 ? ::fdopendir(listFd) : nullptr, ::closedir);
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            if (OnFolderError)
                OnFolderError(*this, folder, std::strerror(errno));
            return;
        }
        errno = 0;
        entries = ListFolder(dir.get(), needStatus);
        if (errno != 0 && OnFolderError)
            OnFolderError(*this, folder, std::strerror(errno));
    }
    for (Entry& e : entries) {
        if (m_Stopped)
            return;
        const std::string& entryName = e.Info.Name;
        if (entryName[0] == '.' || !MatchesMask(entryName))
            continue;
        if (e.IsDir && !(Attributes & ffDirectory))
            continue;
        TFileAttributes own = e.Info.Attr & ~TFileAttributes(ffNormal);
        bool passes = own ? (own & Attributes) != 0 : (Attributes & ffNormal) != 0;
        if (passes && OnFound) {
            e.Info.FolderFd = self.Fd;
            OnFound(*this, folder, e.Info);
            e.Info.FolderFd = -1;
        }
    }
    if (m_Stopped || !Subfolders)
        return;
    for (const Entry& e : entries) {
        if (m_Stopped)
            return;
        if (e.IsDir && e.Info.Name[0] != '.')
            Visit(folder + e.Info.Name + "/", self.Fd, e.Info.Name.c_str());
    }
}

std::optional<std::time_t> EntryTime(const TFileInfo& info) {
    if (info.HasStatus)
        return info.Time;
    if (info.FolderFd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstatat(info.FolderFd, info.Name.c_str(), &st, 0) != 0)
        return std::nullopt;
    return st.st_mtime;
}

} // namespace tessaly
