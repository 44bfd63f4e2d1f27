#include "FileFinder.h"

#include "Folders.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <fnmatch.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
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

// Reads the entry's size and time relative to its open folder.
bool ReadStatus(int folderFd, TFileInfo& info) {
    struct stat st {};
    if (::fstatat(folderFd, info.Name.c_str(), &st, 0) != 0)
        return false;
    info.HasStatus = true;
    info.Size = st.st_size;
    info.Time = st.st_mtime;
    return true;
}

// Appends the open folder's entries in the order the file system gives them.
// An entry's status is read only when its type is not known from the listing
// (links are followed: a link to a folder is a folder, a link that leads
// nowhere is left out) or when needStatus says so. Returns the error that
// ended the listing, or 0.
int ListFolder(int fd, bool needStatus, std::vector<Entry>& out, std::vector<char>& buffer) {
    // The listing is read straight from the folder already open, in large
    // pieces: no second handle and no directory stream per folder.
    if (buffer.empty())
        buffer.resize(64 * 1024);
    for (;;) {
        ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        for (ssize_t at = 0; at < got;) {
            const auto* d = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += d->d_reclen;
            const char* n = d->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            Entry e{false, {n, 0, false, false, 0, 0, -1}};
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
                e.Info.MaybeLink = !typeKnown;
                e.Info.Size = st.st_size;
                e.Info.Time = st.st_mtime;
            }
            out.push_back(std::move(e));
        }
    }
}

} // namespace

// One folder as the listing thread read it.
struct TFileFinder::TListedFolder {
    std::string Path; // the whole path, with a trailing "/"
    int Fd = -1;      // open until the last of the two threads lets go
    int OpenError = 0;
    int ListError = 0;
    int Depth = 0;
    bool MaybeLink = false;
    std::vector<Entry> Entries;
    // Set by the reporting thread for a folder it was told to ignore: the
    // listing thread then lists nothing more below it.
    std::atomic<bool> Ignored = false;

    TListedFolder() = default;
    TListedFolder(const TListedFolder&) = delete;
    TListedFolder& operator=(const TListedFolder&) = delete;
    ~TListedFolder() {
        if (Fd >= 0)
            ::close(Fd);
    }
};

// The thread that lists the folders, in the walk's order, and hands them to
// the reporting thread through a short queue. The queue holds few folders,
// so few folders are open at once; while it is full the lister reads more of
// the files' times itself, and while it is empty it leaves them to the
// reporting thread, so the two share the work as it comes.
class TFileFinder::TLister {
  public:
    using Folder = std::shared_ptr<TListedFolder>;

    TLister(const TFileFinder& finder, bool needStatus)
        : m_Finder(finder), m_NeedStatus(needStatus) {}
    ~TLister() { Finish(); }

    void Start(std::string path, std::string start) {
        m_Thread = std::thread([this, path = std::move(path), start = std::move(start)] {
            std::exception_ptr failure;
            try {
                std::vector<Folder> chain;
                List(path, AT_FDCWD, start.c_str(), 0, false, chain);
                // The folders handed over keep their handles until the
                // reports have taken them. The thread ends only then: its
                // own ending (the C++ runtime, a checker such as a
                // sanitizer) may need a handle, and a walk at the limit
                // of handles would leave it none.
                WaitUntilEmpty();
            } catch (...) {
                // Out of memory, most likely: the walk ends with the error
                // raised where the reports are.
                failure = std::current_exception();
            }
            std::lock_guard lock(m_Lock);
            m_Failure = failure;
            m_Done = true;
            m_Changed.notify_all();
        });
    }

    // The next folder in the walk's order; nullptr when the walk is over.
    Folder Next() {
        std::unique_lock lock(m_Lock);
        m_Changed.wait(lock, [&] { return !m_Queue.empty() || m_Done; });
        if (m_Queue.empty()) {
            if (m_Failure)
                std::rethrow_exception(std::exchange(m_Failure, nullptr));
            return nullptr;
        }
        Folder f = std::move(m_Queue.front());
        m_Queue.pop_front();
        m_Changed.notify_all();
        return f;
    }

    // Ends the listing and waits for the thread.
    void Finish() {
        {
            std::lock_guard lock(m_Lock);
            m_Quit = true;
            m_Changed.notify_all();
        }
        if (m_Thread.joinable())
            m_Thread.join();
        m_Queue.clear();
    }

  private:
    static constexpr std::size_t kQueued = 32;

    bool Quitting() {
        std::lock_guard lock(m_Lock);
        return m_Quit;
    }

    // The files' times this thread reads before handing the folder over:
    // eighths of them, by how full the queue is.
    unsigned TimeShare() {
        std::lock_guard lock(m_Lock);
        return unsigned(m_Queue.size() * 8 / kQueued);
    }

    // Waits until the reporting thread has taken every folder; false when
    // the walk is ending.
    bool WaitUntilEmpty() {
        std::unique_lock lock(m_Lock);
        m_Changed.wait(lock, [&] { return m_Queue.empty() || m_Quit; });
        return !m_Quit;
    }

    void Hand(Folder f) {
        std::unique_lock lock(m_Lock);
        m_Changed.wait(lock, [&] { return m_Queue.size() < kQueued || m_Quit; });
        if (m_Quit)
            return;
        m_Queue.push_back(std::move(f));
        m_Changed.notify_all();
    }

    // Lists name below the open folder parentFd (path is its whole path),
    // then its subfolders, unless a folder of chain was ignored meanwhile.
    void List(const std::string& path, int parentFd, const char* name, int depth, bool maybeLink,
              std::vector<Folder>& chain) {
        if (m_Finder.m_Stopped || Quitting())
            return;
        auto f = std::make_shared<TListedFolder>();
        f->Path = path;
        f->Depth = depth;
        f->MaybeLink = maybeLink;
        f->Fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Out of handles: the folders waiting in the queue hold some, so
        // the folder is tried again once they are let go.
        if (f->Fd < 0 && (errno == EMFILE || errno == ENFILE) && WaitUntilEmpty())
            f->Fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        f->OpenError = f->Fd < 0 ? errno : 0;
        // Real folders entered in this walk: a link back to one already
        // entered is not followed again. The open folder is asked, which
        // costs no second look-up of its name.
        struct stat st {};
        if (f->Fd >= 0 && ::fstat(f->Fd, &st) == 0 &&
            !m_Entered.insert({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}).second)
            return;
        if (f->Fd >= 0) {
            f->ListError = ListFolder(f->Fd, m_NeedStatus, f->Entries, m_Buffer);
            if (m_Finder.WantsTime) {
                const unsigned share = TimeShare();
                unsigned n = 0;
                for (Entry& e : f->Entries)
                    if (!e.IsDir && !e.Info.HasStatus && e.Info.Name[0] != '.' && n++ % 8 < share &&
                        m_Finder.WantsTime(e.Info.Name))
                        ReadStatus(f->Fd, e.Info);
            }
        }
        Hand(f);
        if (f->Fd < 0 || !m_Finder.Subfolders)
            return;
        chain.push_back(f);
        for (const Entry& e : f->Entries) {
            if (!e.IsDir || e.Info.Name[0] == '.')
                continue;
            if (std::any_of(chain.begin(), chain.end(),
                            [](const Folder& up) { return up->Ignored.load(); }))
                break;
            List(path + e.Info.Name + "/", f->Fd, e.Info.Name.c_str(), depth + 1, e.Info.MaybeLink,
                 chain);
        }
        chain.pop_back();
    }

    const TFileFinder& m_Finder;
    const bool m_NeedStatus;
    std::thread m_Thread;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<Folder> m_Queue;
    bool m_Done = false;
    bool m_Quit = false;
    std::exception_ptr m_Failure;
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_Entered;
    std::vector<char> m_Buffer;
};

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
    // The read-only bit is the only attribute that needs an entry's status;
    // when the filter takes files with and without it, no status is read.
    const bool needStatus = ((Attributes & ffNormal) != 0) != ((Attributes & ffReadonly) != 0);
    TLister lister(*this, needStatus);
    lister.Start(AddBackslash(start), start);
    // Drops the current folder however the walk ends.
    struct TCurrent {
        std::shared_ptr<TListedFolder>& Slot;
        ~TCurrent() { Slot.reset(); }
    } current{m_Current};
    int skipBelow = -1; // the depth of a folder ignored: its subfolders follow
    while (!m_Stopped) {
        m_Current = lister.Next();
        if (!m_Current)
            break;
        TListedFolder& f = *m_Current;
        if (skipBelow >= 0 && f.Depth > skipBelow)
            continue;
        skipBelow = -1;
        if (OnNewFolder) {
            bool ignore = false;
            OnNewFolder(*this, f.Path, ignore);
            if (ignore) {
                f.Ignored = true;
                skipBelow = f.Depth;
                continue;
            }
        }
        if (m_Stopped)
            break;
        if (f.Fd < 0) {
            if (OnFolderError)
                OnFolderError(*this, f.Path, std::strerror(f.OpenError));
            continue;
        }
        if (f.ListError != 0 && OnFolderError)
            OnFolderError(*this, f.Path, std::strerror(f.ListError));
        for (Entry& e : f.Entries) {
            if (m_Stopped)
                break;
            const std::string& entryName = e.Info.Name;
            if (entryName[0] == '.' || !MatchesMask(entryName))
                continue;
            if (e.IsDir && !(Attributes & ffDirectory))
                continue;
            TFileAttributes own = e.Info.Attr & ~TFileAttributes(ffNormal);
            bool passes = own ? (own & Attributes) != 0 : (Attributes & ffNormal) != 0;
            if (passes && OnFound) {
                if (!e.IsDir && !e.Info.HasStatus && WantsTime && WantsTime(entryName))
                    ReadStatus(f.Fd, e.Info);
                e.Info.FolderFd = f.Fd;
                OnFound(*this, f.Path, e.Info);
                e.Info.FolderFd = -1;
            }
        }
    }
    lister.Finish();
}

int TFileFinder::CurrentFolderFd() const {
    return m_Current ? m_Current->Fd : -1;
}

bool TFileFinder::CurrentFolderMaybeLink() const {
    return m_Current && m_Current->MaybeLink;
}

std::optional<bool> TFileFinder::CurrentFolderHasFile(std::string_view name) const {
    if (!m_Current || m_Current->Fd < 0 || m_Current->ListError != 0)
        return std::nullopt;
    for (const Entry& e : m_Current->Entries)
        if (!e.IsDir && e.Info.Name == name)
            return true;
    return false;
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
