#include "LocalScan.h"

#include "Clock.h"
#include "DateStamp.h"
#include "FileRoutines.h"
#include "Folders.h"
#include "TextRoutines.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {
const char* kImageTypes = "*.gif;*.bmp;*.jpg;*.jpeg;*.png;*.swf;";
const char* kTitledTypes = "*.htm;*.html;*.shtm;*.shtml;*.php;*.php4;*.php5;*.asp;*.cfm;";
// How much of a page the title search reads.
constexpr std::size_t kTitleWindow = 1 << 20;

std::unordered_set<std::string> LowerSet(const std::vector<std::string>& lines) {
    std::unordered_set<std::string> s;
    for (const auto& l : lines)
        s.insert(LowerCase(l));
    return s;
}
} // namespace

TLocalScan::TLocalScan(const TMapProfile& profile, TSiteTree& tree,
                       const std::vector<std::string>& ignoreFolders,
                       const std::vector<std::string>& ignoreFiles, TScanReporter& reporter,
                       int& foundCount)
    : m_Profile(profile), m_Tree(tree), m_Reporter(reporter), m_FoundCount(foundCount),
      m_IgnoreFolders(LowerSet(ignoreFolders)), m_IgnoreFiles(LowerSet(ignoreFiles)) {
    m_Finder.OnNewFolder = [this](TFileFinder&, const std::string& f, bool& ignore) {
        ffSearchNewFolder(f, ignore);
    };
    m_Finder.OnFound = [this](TFileFinder&, const std::string& f, const TFileInfo& info) {
        ffSearchFound(f, info);
    };
    m_Finder.OnFolderError = [this](TFileFinder&, const std::string& f, const std::string& why) {
        m_Reporter.Problem("Unreadable Folder: " + f + " (" + why + ")");
    };
    // The pages' times are read as the folders are listed.
    m_Finder.WantsTime = [this](std::string_view name) {
        return MatchesFileTypes(name, m_Profile.FileTypes());
    };
}

void TLocalScan::Run(const std::string& location) {
    m_Finder.SetFilename("*.*");
    // Addresses are cut from the paths by the folder's length: the folder is
    // taken as an absolute, normalised path, whatever folder the program runs
    // in and however the profile names it.
    m_Finder.SetLocation(AddBackslash(AbsolutePath(location)));
    m_LocationLength = AddBackslash(m_Finder.Location()).size();
    m_Stamp.clear();
    switch (m_Profile.OutputType()) {
    case moutFile:
        m_ExcludedLower = LowerCase(AbsolutePath(m_Profile.OutputFileName()));
        break;
    case moutInsert:
        m_ExcludedLower = LowerCase(AbsolutePath(m_Profile.OutputInsert()));
        break;
    default:
        m_ExcludedLower.clear();
    }
    m_FolderItems.clear();
    // Links are followed only to places inside this folder, as it really is.
    m_RootReal.clear();
    m_RootDev = m_RootIno = 0;
    const std::string root = m_Finder.Location().empty() ? "." : m_Finder.Location();
    if (char* real = ::realpath(root.c_str(), nullptr)) {
        m_RootReal = real;
        std::free(real);
    }
    struct stat st {};
    if (::stat(root.c_str(), &st) == 0) {
        m_RootDev = std::uint64_t(st.st_dev);
        m_RootIno = std::uint64_t(st.st_ino);
    }
    m_Finder.Search();
}

void TLocalScan::ffSearchNewFolder(const std::string& folder, bool& ignore) {
    m_Reporter.LookingIn(folder);
    // A folder entered through a plain folder entry lies where its parent
    // does; only one reached through a link may lead elsewhere.
    if (m_Finder.CurrentFolderMaybeLink() && !FolderInside(m_Finder.CurrentFolderFd())) {
        // Reached through a link that leads out of the site.
        m_Reporter.Problem(LeftOutLinkLine(folder));
        ignore = true;
    } else if (m_IgnoreFolders.count(LowerCase(folder))) {
        m_Reporter.LogLine("Ignoring Folder: " + folder);
        ignore = true;
    } else {
        m_Reporter.LogLine("Scanning Folder: " + folder);
        AddLocalItem(folder, true);
    }
    m_Reporter.LetEventsRun();
}

void TLocalScan::ffSearchFound(const std::string& folder, const TFileInfo& info) {
    // One buffer serves every file's path: most of them are only looked at.
    std::string& path = m_Path;
    path.assign(folder).append(info.Name);
    const bool showFiles = m_Reporter.ShowsEveryFile();
    if (showFiles)
        m_Reporter.FileFound(path);
    if (MatchesFileTypes(info.Name, m_Profile.FileTypes())) {
        if (showFiles)
            m_Reporter.LogLine("  " + path);
        // An entry whose type the listing told is no link; any other is
        // looked at, and a link out of the site is left out unread.
        bool outside = false;
        if (info.MaybeLink && info.FolderFd >= 0) {
            struct stat st {};
            outside = ::fstatat(info.FolderFd, info.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(st.st_mode) && !LinkInside(info.FolderFd, info.Name);
        }
        if (outside) {
            m_Reporter.Problem(LeftOutLinkLine(path));
        } else if (!IsExcluded(path)) {
            // A file whose address no sitemap can hold gets no item: the
            // site map and the sitemap list the same pages.
            std::string url = LocalURL(path);
            if (!FitsSitemapLoc(url)) {
                m_Reporter.Problem(LeftOutLongAddressLine(url));
            } else {
                AddLocalItem(path, false, EntryTime(info), info.FolderFd, std::move(url));
                ++m_FoundCount;
                m_Reporter.FileCount(m_FoundCount);
            }
        }
    }
    m_Reporter.LetEventsRun();
}

bool TLocalScan::IsExcluded(const std::string& path) const {
    // Lower-casing is the costly part; most scans have no ignored files, and
    // an ASCII path keeps its length when lowered, so a length that differs
    // from the output file's settles it.
    if (m_IgnoreFiles.empty() && path.size() != m_ExcludedLower.size() &&
        std::all_of(path.begin(), path.end(), [](char c) { return (unsigned char)c < 0x80; }))
        return false;
    std::string lower = LowerCase(path);
    return lower == m_ExcludedLower || m_IgnoreFiles.count(lower) != 0;
}

bool TLocalScan::FolderInside(int folderFd) const {
    if (folderFd < 0 || m_RootReal.empty())
        return true; // nothing is read from a folder that did not open
    if (m_RootReal == "/")
        return true;
    // The folder's real path, as the system has it for the open folder.
    char link[64], real[PATH_MAX + 1];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folderFd);
    ssize_t n = ::readlink(link, real, sizeof real);
    if (n > 0 && std::size_t(n) < sizeof real && real[0] == '/') {
        std::string_view path(real, std::size_t(n));
        return path == m_RootReal ||
               (path.starts_with(m_RootReal) && path.size() > m_RootReal.size() &&
                path[m_RootReal.size()] == '/');
    }
    // A path too long for that (or no /proc): up through ".." until the
    // scanned folder or the top of the file system.
    struct stat st {};
    if (::fstat(folderFd, &st) != 0)
        return false;
    int current = ::dup(folderFd);
    bool inside = false;
    for (int depth = 0; current >= 0 && depth < 100000; ++depth) {
        if (std::uint64_t(st.st_dev) == m_RootDev && std::uint64_t(st.st_ino) == m_RootIno) {
            inside = true;
            break;
        }
        int up = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat upSt {};
        bool top = up < 0 || ::fstat(up, &upSt) != 0 ||
                   (upSt.st_dev == st.st_dev && upSt.st_ino == st.st_ino);
        ::close(current);
        current = up;
        if (top)
            break;
        st = upSt;
    }
    if (current >= 0)
        ::close(current);
    return inside;
}

bool TLocalScan::LinkInside(int folderFd, std::string name) const {
    int folder = ::dup(folderFd);
    bool inside = false;
    // At most as many links as the system follows in one path.
    for (int links = 0; folder >= 0 && links <= 40; ++links) {
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            break;
        if (!S_ISLNK(st.st_mode)) {
            inside = FolderInside(folder);
            break;
        }
        std::string target(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (n <= 0 || std::size_t(n) >= target.size())
            break;
        target.resize(std::size_t(n));
        // The link's folder part is opened (following what links it holds),
        // and its last part looked at in turn.
        std::size_t slash = target.rfind('/');
        std::string where = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : target.substr(0, slash);
        name = slash == std::string::npos ? target : target.substr(slash + 1);
        if (name.empty() || name == "." || name == "..")
            break; // a folder, not a file
        int next = ::openat(folder, where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    if (folder >= 0)
        ::close(folder);
    return inside;
}

TSiteTree::Node* TLocalScan::AddLocalItem(const std::string& path, bool isFolder,
                                          std::optional<std::time_t> mtime, int folderFd,
                                          std::optional<std::string> url) {
    TDataRec r;
    r.IsFolder = isFolder;
    r.ChangeFreq = m_Profile.DefFreq();
    r.Priority = SitemapPriority(m_Profile.DefPri());
    if (!isFolder) {
        // A page lies in the folder its path names; it shares that folder
        // item's copy of the folder's path, and its own path is that and its
        // name.
        const std::size_t nameAt = path.rfind('/') + 1; // 0 when there is none
        const std::string_view folder(path.data(), nameAt);
        const std::string_view name = std::string_view(path).substr(nameAt);
        r.LinkText = PageTitle(path, folderFd);
        r.LinkURL = url ? std::move(*url) : LocalURL(path);
        r.LastMod = FileStamp(mtime ? *mtime : FileTime(path));
        r.LastModKnown = true;
        TSiteTree::Node* parent = FindFolderItem(folder);
        if (parent && parent->Data.FolderPath == folder)
            r.FolderPath = parent->Data.FolderPath;
        else
            r.FolderPath = std::string(folder);
        r.FilePath.Assign(r.FolderPath, name);
        const int icon = MatchesFileTypes(name, kImageTypes) ? iconImage : iconPage;
        TSiteTree::Node* node = m_Tree.AddItem(parent, std::move(r), icon);
        // Without a folder item, the folder's first page is the first item
        // in tree order with its folder path.
        if (!parent)
            m_FolderItems.try_emplace(std::string(folder), node);
        return node;
    }
    const std::string trimmed = path.substr(0, path.size() - 1);
    r.LinkText = m_Tree.IsEmpty() ? "Home" : ExtractFileName(trimmed);
    r.FolderPath = path;
    r.FilePath.Assign(r.FolderPath, {});
    const std::string index = CurrentFolderIndexFile(path);
    r.LinkURL = LocalURL(index);
    r.LastMod = W3CDateTime(std::time_t(Clock::NowSeconds()));
    // The root is the home page: its date is the index page's file time.
    if (m_Tree.IsEmpty() && !index.empty()) {
        r.LastMod = W3CDateTime(FileTime(index));
        r.LastModKnown = true;
    }
    TSiteTree::Node* node =
        m_Tree.AddItem(FindFolderItem(ExtractFilePath(trimmed)), std::move(r), iconFolder);
    m_FolderItems.try_emplace(path, node);
    return node;
}

namespace {
constexpr const char* kIndexNames[] = {"index.html", "index.htm", "welcome.html", "index.php",
                                       "index.asp"};
} // namespace

std::string TLocalScan::CurrentFolderIndexFile(const std::string& folder) const {
    // The folder being walked has been listed: its listing says which of
    // the names it holds, without asking the file system for each.
    for (const char* name : kIndexNames) {
        std::optional<bool> listed = m_Finder.CurrentFolderHasFile(name);
        if (!listed)
            return FolderIndexFile(folder, m_Finder.CurrentFolderFd());
        if (*listed)
            return folder + name;
    }
    return {};
}

const std::string& TLocalScan::FileStamp(std::time_t mtime) {
    if (m_Stamp.empty() || mtime != m_StampTime) {
        m_Stamp = W3CDateTime(mtime);
        m_StampTime = mtime;
    }
    return m_Stamp;
}

std::string TLocalScan::FolderIndexFile(const std::string& folder, int folderFd) {
    for (const char* name : kIndexNames) {
        struct stat st {};
        bool exists = folderFd >= 0 ? ::fstatat(folderFd, name, &st, 0) == 0 && !S_ISDIR(st.st_mode)
                                    : FileExists(folder + name);
        if (exists)
            return folder + name;
    }
    return {};
}

std::string TLocalScan::PageTitle(const std::string& path, int folderFd) const {
    if (m_Profile.UsePageTitles() && MatchesFileTypes(path, kTitledTypes)) {
        std::string title =
            folderFd >= 0 ? ReadPageTitle(folderFd, ExtractFileName(path)) : ReadPageTitle(path);
        // The tree holds the title as people read it: in UTF-8 (a page that
        // declares nothing is read as browsers read it), references decoded.
        if (!title.empty())
            return DecodeCharacterReferences(UndeclaredToUtf8(title));
    }
    return ExtractFileName(path);
}

namespace {
// "%", "#" and "?" in a file's name would make an address of another file, a
// fragment or a query: they are escaped as the address of that name.
void AppendNameForAddress(std::string& out, std::string_view name) {
    for (char c : name) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '#':
            out += "%23";
            break;
        case '?':
            out += "%3F";
            break;
        default:
            out += c;
        }
    }
}
} // namespace

std::string TLocalScan::LocalURL(const std::string& path) const {
    // Cut by count, as many bytes as the scan folder has with its "/".
    std::size_t cut =
        m_LocationLength ? m_LocationLength : AddBackslash(m_Finder.Location()).size();
    std::string url;
    url.reserve(m_Profile.Website().size() + (path.size() > cut ? path.size() - cut : 0) + 8);
    url.append(m_Profile.Website());
    if (path.size() > cut)
        AppendNameForAddress(url, std::string_view(path).substr(cut));
    return url;
}

TSiteTree::Node* TLocalScan::FindFolderItem(std::string_view key) const {
    auto it = m_FolderItems.find(key);
    return it == m_FolderItems.end() ? nullptr : it->second;
}

bool FitsSitemapLoc(std::string_view address) {
    // Escaping makes at most six characters of one byte ("'" is "&apos;")
    // and never fewer than one: most addresses are settled by their length.
    if (address.size() > kMaxSitemapLocLength)
        return false;
    if (address.size() * 6 <= kMaxSitemapLocLength)
        return true;
    std::string loc;
    AppendURLForXML(loc, address);
    return loc.size() <= kMaxSitemapLocLength;
}

std::string LeftOutLongAddressLine(std::string_view address) {
    constexpr std::size_t kShown = 100;
    // The end of the first kShown characters: UTF-8 continuation bytes
    // (10xxxxxx) do not begin a character.
    std::size_t end = 0, characters = 0;
    while (end < address.size()) {
        if ((static_cast<unsigned char>(address[end]) & 0xC0) != 0x80 && characters++ == kShown)
            break;
        ++end;
    }
    static_assert(kMaxSitemapLocLength == 2048, "the line names the limit");
    std::string line = "Left out (address longer than 2,048 characters): ";
    line += address.substr(0, end);
    if (end < address.size())
        line += "\xE2\x80\xA6"; // "…"
    return line;
}

std::string LeftOutLinkLine(const std::string& path) {
    return "Left out (link to a place outside the site's folder): " + path;
}

double SitemapPriority(double priority) {
    if (std::isnan(priority))
        return 0.5;
    return std::clamp(priority, 0.0, 1.0);
}

void RemoveEmptyFolders(TSiteTree& tree) {
    std::vector<TSiteTree::Node*> order;
    order.reserve(tree.Count());
    tree.ForEach([&](TSiteTree::Node& n) { order.push_back(&n); });
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->Data.IsFolder && (*it)->Children.empty())
            tree.DeleteNode(*it);
}

std::string ReadPageTitle(const std::string& path) {
    return ReadPageTitle(AT_FDCWD, path);
}

std::string ReadPageTitle(int folderFd, const std::string& name) {
    // Only regular files are read: a pipe or device named like a page would
    // block the scan or never end.
    int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* p) { ::close(*p); });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    static const std::string kStart = "<title>", kEnd = "</title>";
    // The text read so far, kept from just before where the start marker could
    // begin; markers are found in the lower-case copy, the title is cut from the
    // text as it stands.
    std::string text, lower;
    std::size_t start = std::string::npos, searchedStart = 0, searchedEnd = 0;
    char buf[16384];
    for (;;) {
        // A title stands near the top; a page without one is not read to its
        // end, however large it is.
        if (text.size() >= kTitleWindow)
            return {};
        ssize_t got = ::read(fd, buf, std::min(sizeof buf, kTitleWindow - text.size()));
        if (got <= 0)
            return {};
        std::size_t n = std::size_t(got);
        text.append(buf, n);
        lower.append(AsciiLower(std::string(buf, n)));
        if (start == std::string::npos) {
            start = lower.find(kStart, searchedStart);
            searchedStart = lower.size() >= kStart.size() ? lower.size() - kStart.size() + 1 : 0;
        }
        std::size_t end = lower.find(kEnd, searchedEnd);
        searchedEnd = lower.size() >= kEnd.size() ? lower.size() - kEnd.size() + 1 : 0;
        if (end != std::string::npos) {
            // The first end marker decides: before the start, no title.
            if (start == std::string::npos || end < start + kStart.size())
                return {};
            return text.substr(start + kStart.size(), end - start - kStart.size());
        }
    }
}

} // namespace tessaly
