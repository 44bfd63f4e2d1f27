#include "LocalScan.h"
#include "DateStamp.h"
#include "FileFinder.h"
#include "SharedFolderPaths.h"
#include "TextRoutines.h"

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tessaly;
namespace fs = std::filesystem;

namespace {

struct Recorder : TScanReporter {
    std::vector<std::string> Lines;
    std::vector<std::string> Found;
    std::string Folder;
    int Count = 0;
    std::function<void()> OnEvents;
    void LookingIn(const std::string& f) override { Folder = f; }
    void FileFound(const std::string& p) override { Found.push_back(p); }
    void FileCount(int c) override { Count = c; }
    void LogLine(const std::string& l) override { Lines.push_back(l); }
    void LetEventsRun() override {
        if (OnEvents)
            OnEvents();
    }
};

// A copy of the fixture site with what git cannot hold added: empty folders, a
// link back to the site's own folder, a link that leads nowhere (no page) and
// a pipe named like a page.
class LocalSite : public ::testing::Test {
  protected:
    void SetUp() override {
        m_Site = m_Dir.path().toStdString() + "/site/";
        fs::copy(TESSALY_TEST_DATA "/localsite", m_Site, fs::copy_options::recursive);
        fs::create_directories(m_Site + "empty/deeper");
        fs::create_directory_symlink(m_Site, m_Site + "docs/loop");
        fs::create_symlink(m_Site + "nowhere.html", m_Site + "dead.html");
        ASSERT_EQ(::mkfifo((m_Site + "pipe.html").c_str(), 0644), 0);

        m_Profile.SetFileTypes("*.htm;*.html;*.txt;*.jpg;*.png;");
        m_Profile.SetWebsite("http://www.example.com/");
        m_Profile.SetOutputFileName(m_Site + "sitemap.html");
        m_IgnoreFolders = {m_Site + "DOCS/drafts/"};
        m_IgnoreFiles = {m_Site + "secret.html"};
    }

    void Scan(const std::string& location = {}) {
        TLocalScan s(m_Profile, m_Tree, m_IgnoreFolders, m_IgnoreFiles, m_Rec, m_Found);
        s.Run(location.empty() ? m_Site : location);
    }

    // The tree as indented lines "text | icon | address"; siblings keep their
    // order but are listed files first, then folders, each group sorted, since
    // the file system decides the order within a group.
    std::string Dump() {
        std::string out;
        std::function<void(TSiteTree::Node*, int)> walk = [&](TSiteTree::Node* n, int depth) {
            out += std::string(depth * 2, ' ') + n->Data.LinkText + " | " +
                   std::to_string(n->Icon) + " | " + n->Data.LinkURL + "\n";
            std::vector<TSiteTree::Node*> kids;
            for (auto& c : n->Children)
                kids.push_back(c.get());
            std::stable_sort(kids.begin(), kids.end(), [](auto* a, auto* b) {
                return std::pair(a->Data.IsFolder, a->Data.Path()) <
                       std::pair(b->Data.IsFolder, b->Data.Path());
            });
            for (auto* k : kids)
                walk(k, depth + 1);
        };
        if (m_Tree.FirstItem())
            walk(m_Tree.FirstItem(), 0);
        return out;
    }

    QTemporaryDir m_Dir;
    std::string m_Site;
    TMapProfile m_Profile;
    TSiteTree m_Tree;
    std::vector<std::string> m_IgnoreFolders, m_IgnoreFiles;
    Recorder m_Rec;
    int m_Found = 0;
};

} // namespace

TEST_F(LocalSite, BuildsTheTreeOfTheSite) {
    Scan();
    RemoveEmptyFolders(m_Tree);
    EXPECT_EQ(Dump(), "Home | 0 | http://www.example.com/index.html\n"
                      "  About\r\nUs | 1 | http://www.example.com/about.HTML\n"
                      "  image.JPG | 2 | http://www.example.com/image.JPG\n"
                      "    My Page  | 1 | http://www.example.com/index.html\n"
                      "  notes.txt | 1 | http://www.example.com/notes.txt\n"
                      "  pipe.html | 1 | http://www.example.com/pipe.html\n"
                      "  docs | 0 | http://www.example.com/docs/index.htm\n"
                      "    guide.html | 1 | http://www.example.com/docs/guide.html\n"
                      "    Docs & <b>Guides</b> | 1 | http://www.example.com/docs/index.htm\n"
                      "  pics | 0 | http://www.example.com/\n"
                      "    photo.png | 2 | http://www.example.com/pics/photo.png\n");
    EXPECT_EQ(m_Found, 8);
    EXPECT_EQ(m_Rec.Count, 8);
    EXPECT_TRUE(FolderPathsAreShared(m_Tree));
}

TEST_F(LocalSite, LogsEveryFolderAndMatchingFile) {
    Scan();
    std::vector<std::string> lines = m_Rec.Lines;
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> want = {
        "  " + m_Site + "about.HTML",
        "  " + m_Site + "docs/guide.html",
        "  " + m_Site + "docs/index.htm",
        "  " + m_Site + "image.JPG",
        "  " + m_Site + "index.html",
        "  " + m_Site + "notes.txt",
        "  " + m_Site + "pics/photo.png",
        "  " + m_Site + "pipe.html",
        "  " + m_Site + "secret.html",  // logged, ignored
        "  " + m_Site + "sitemap.html", // the output file: logged, never an item
        "Ignoring Folder: " + m_Site + "docs/Drafts/",
        "Scanning Folder: " + m_Site,
        "Scanning Folder: " + m_Site + "docs/",
        "Scanning Folder: " + m_Site + "empty/",
        "Scanning Folder: " + m_Site + "empty/deeper/",
        "Scanning Folder: " + m_Site + "pics/",
    };
    std::sort(want.begin(), want.end());
    EXPECT_EQ(lines, want);
    // Files of other types are shown as found but not logged; dot files never.
    EXPECT_NE(std::find(m_Rec.Found.begin(), m_Rec.Found.end(), m_Site + "style.css"),
              m_Rec.Found.end());
    for (const auto& f : m_Rec.Found)
        EXPECT_EQ(f.find("/."), std::string::npos) << f;
}

TEST_F(LocalSite, FoldersComeBeforeTheirFilesAndFilesBeforeSubfolders) {
    Scan();
    std::vector<std::string> events;
    for (const auto& l : m_Rec.Lines)
        events.push_back(l);
    auto at = [&](const std::string& line) {
        return std::find(events.begin(), events.end(), line) - events.begin();
    };
    EXPECT_LT(at("Scanning Folder: " + m_Site), at("  " + m_Site + "index.html"));
    for (const char* file : {"index.html", "about.HTML", "notes.txt", "pipe.html"})
        for (const char* sub : {"docs/", "pics/", "empty/"})
            EXPECT_LT(at("  " + m_Site + file), at("Scanning Folder: " + m_Site + sub));
    EXPECT_LT(at("Scanning Folder: " + m_Site + "empty/"),
              at("Scanning Folder: " + m_Site + "empty/deeper/"));
}

TEST_F(LocalSite, EmptyFoldersAndAnEmptyHomeDisappear) {
    Scan();
    std::string before = Dump();
    EXPECT_NE(before.find("empty"), std::string::npos);
    RemoveEmptyFolders(m_Tree);
    EXPECT_EQ(Dump().find("empty"), std::string::npos);

    // A site with no matching file at all ends with an empty tree.
    m_Profile.SetFileTypes("*.none;");
    m_Tree.clear();
    m_Found = 0;
    Scan();
    RemoveEmptyFolders(m_Tree);
    EXPECT_TRUE(m_Tree.IsEmpty());
    EXPECT_EQ(m_Found, 0);
}

TEST_F(LocalSite, TitlesAreOffWhenTheProfileSaysSo) {
    m_Profile.SetUsePageTitles(false);
    Scan();
    EXPECT_NE(Dump().find("  index.html | 1 |"), std::string::npos);
}

TEST_F(LocalSite, StopEndsTheScanAtTheNextEntry) {
    int events = 0;
    TLocalScan s(m_Profile, m_Tree, m_IgnoreFolders, m_IgnoreFiles, m_Rec, m_Found);
    m_Rec.OnEvents = [&] {
        if (++events == 3)
            s.Stop();
    };
    s.Run(m_Site);
    // Nothing happens after the third entry: at most the home folder and two
    // files are items, and no subfolder is entered.
    EXPECT_EQ(events, 3);
    EXPECT_GE(m_Tree.Count(), 1u);
    EXPECT_LE(m_Tree.Count(), 3u);
    EXPECT_EQ(m_Rec.Lines.front(), "Scanning Folder: " + m_Site);
    for (std::size_t i = 1; i < m_Rec.Lines.size(); ++i)
        EXPECT_EQ(m_Rec.Lines[i].rfind("Scanning", 0), std::string::npos) << m_Rec.Lines[i];
}

TEST_F(LocalSite, AFileWhoseAddressNoSitemapCanHoldIsLeftOutAndLogged) {
    // The address as the sitemap writes it counts: "é" is "%C3%A9" and "&"
    // is "&amp;" there, so these names of a few hundred bytes make a loc of
    // exactly 2,048 characters, and one more.
    std::string e, amps(200, '&');
    for (int i = 0; i < 120; ++i)
        e += "\xC3\xA9";
    const std::string folder = m_Site + "amp/" + e + "/" + amps + "/";
    const std::string fits = std::string(58, '&') + "abcd.html";
    const std::string over = std::string(58, '&') + "abcde.html";
    fs::create_directories(folder);
    for (const std::string& name : {fits, over})
        std::ofstream(folder + name) << "<title>Deep</title>";
    const std::string base = "http://www.example.com/amp/" + e + "/" + amps + "/";
    ASSERT_EQ(EncodeURLForXML(base + fits).size(), kMaxSitemapLocLength);
    Scan();

    std::vector<std::string> addresses;
    m_Tree.ForEach([&](TSiteTree::Node& n) { addresses.push_back(n.Data.LinkURL); });
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), base + fits), addresses.end());
    EXPECT_EQ(std::find(addresses.begin(), addresses.end(), base + over), addresses.end());
    EXPECT_EQ(m_Found, 9); // the site's eight and the one that fits
    EXPECT_EQ(m_Rec.Count, 9);
    // Logged once, with its first 100 characters: the cut falls between
    // two-byte characters, never inside one.
    std::string shown = "http://www.example.com/amp/";
    for (int i = 0; i < 73; ++i)
        shown += "\xC3\xA9";
    EXPECT_EQ(
        std::count(m_Rec.Lines.begin(), m_Rec.Lines.end(),
                   "Left out (address longer than 2,048 characters): " + shown + "\xE2\x80\xA6"),
        1);
}

TEST(FileFinder, PropertyErrors) {
    TFileFinder f;
    try {
        f.SetFilename("sub/*.html");
        ADD_FAILURE();
    } catch (const EFindFileError& e) {
        EXPECT_STREQ(e.what(), "sub/*.html\n\rInvalid filename specified");
    }
    try {
        f.SetLocation("/no/such/folder/");
        ADD_FAILURE();
    } catch (const EFindFileError& e) {
        EXPECT_STREQ(e.what(), "/no/such/folder\n\rdirectory does not exists");
    }
    f.SetLocation("/tmp/");
    EXPECT_EQ(f.Location(), "/tmp");
    f.SetLocation("/");
    EXPECT_EQ(f.Location(), "/");
}

TEST(FileFinder, ReadOnlyFilesFollowTheAttributeFilter) {
    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/";
    fs::create_directory(root + "sub");
    std::ofstream(root + "plain.txt") << "x";
    std::ofstream(root + "locked.txt") << "x";
    fs::permissions(root + "locked.txt", fs::perms::owner_read);
    struct Case {
        TFileAttributes Attrs;
        std::vector<std::string> Want;
    };
    const Case cases[] = {
        {ffNormal | ffReadonly, {"locked.txt", "plain.txt"}},
        {ffNormal, {"plain.txt"}},
        {ffReadonly, {"locked.txt"}},
        {ffNormal | ffDirectory, {"plain.txt", "sub"}},
    };
    for (const auto& c : cases) {
        TFileFinder f;
        f.Attributes = c.Attrs;
        f.Subfolders = false;
        f.SetLocation(root);
        std::vector<std::string> got;
        f.OnFound = [&](TFileFinder&, const std::string&, const TFileInfo& i) {
            got.push_back(i.Name);
        };
        f.Search();
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.Want) << c.Attrs;
    }
}

namespace {
// The walk as one thread reading the folders in order would see it: each
// folder, then its files, then its subfolders; an ignored folder is
// announced and nothing below it.
void ReferenceWalk(const std::string& folder, const std::string& ignored,
                   std::vector<std::string>& events) {
    events.push_back("folder " + folder);
    if (folder == ignored)
        return;
    std::vector<std::string> files, folders;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name[0] != '.')
            (e.is_directory() ? folders : files).push_back(name);
    }
    for (const auto& f : files)
        events.push_back("file " + folder + f);
    for (const auto& f : folders)
        ReferenceWalk(folder + f + "/", ignored, events);
}

std::size_t OpenFiles() {
    return std::size_t(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}
} // namespace

// The folders are listed ahead of the reports: many folders (more than are
// ever held listed at once), a folder too large for one read of its
// listing, and an ignored folder with much below it still come in the
// walk's order, and no folder stays open however the walk ends.
TEST(FileFinder, ManyFoldersComeInTheWalksOrderAndNoneStaysOpen) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    for (int i = 0; i < 40; ++i) {
        const std::string sub = root + "f" + std::to_string(i) + "/";
        fs::create_directories(sub + "inner");
        std::ofstream(sub + "a.html") << "x";
        std::ofstream(sub + "inner/b.html") << "x";
    }
    const std::string big = root + "big/";
    fs::create_directory(big);
    for (int i = 0; i < 2000; ++i)
        std::ofstream(big + std::string(60, 'n') + std::to_string(i) + ".html") << "x";
    const std::string ignored = root + "f7/";
    for (int i = 0; i < 50; ++i)
        fs::create_directories(ignored + "inner/deep" + std::to_string(i));

    std::vector<std::string> want;
    ReferenceWalk(root, ignored, want);
    const std::size_t openBefore = OpenFiles();

    struct Case {
        const char* What;
        std::size_t StopAfter; // events; 0: the whole walk
        bool Throw;            // end it by an exception from a report
    };
    for (const Case& c :
         {Case{"whole", 0, false}, Case{"stopped", 30, false}, Case{"thrown", 30, true}}) {
        TFileFinder f;
        f.SetLocation(root);
        f.WantsTime = [](std::string_view) { return true; };
        std::vector<std::string> got;
        bool timesRead = true;
        auto event = [&](std::string line) {
            got.push_back(std::move(line));
            if (got.size() == c.StopAfter) {
                if (c.Throw)
                    throw std::runtime_error("report failed");
                f.Stop();
            }
        };
        f.OnNewFolder = [&](TFileFinder&, const std::string& folder, bool& ignore) {
            ignore = folder == ignored;
            event("folder " + folder);
        };
        f.OnFound = [&](TFileFinder&, const std::string& folder, const TFileInfo& i) {
            timesRead = timesRead && (i.Attr & ffDirectory || i.HasStatus);
            event("file " + folder + i.Name);
        };
        try {
            f.Search();
            EXPECT_FALSE(c.Throw) << c.What;
        } catch (const std::runtime_error&) {
            EXPECT_TRUE(c.Throw) << c.What;
        }
        if (c.StopAfter == 0) {
            EXPECT_EQ(got, want);
            EXPECT_TRUE(timesRead);
        } else {
            EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.begin() + c.StopAfter))
                << c.What;
        }
        EXPECT_EQ(OpenFiles(), openBefore) << c.What;
    }
}

// With few handles to spare, the walk waits for the folders it has listed
// to be let go instead of finding the next one unreadable.
TEST(FileFinder, AWalkShortOfHandlesWaitsForThem) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    for (int i = 0; i < 40; ++i)
        fs::create_directories(root + "f" + std::to_string(i) + "/inner/deeper");
    std::vector<std::string> want;
    ReferenceWalk(root, "", want);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The limit comes back however the test ends.
    struct TRestore {
        const rlimit& Saved;
        ~TRestore() { ::setrlimit(RLIMIT_NOFILE, &Saved); }
    } restore{saved};
    rlimit few = saved;
    few.rlim_cur = OpenFiles() + 8;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    TFileFinder f;
    f.SetLocation(root);
    std::vector<std::string> got, errors;
    f.OnNewFolder = [&](TFileFinder&, const std::string& folder, bool&) {
        got.push_back("folder " + folder);
        // A slow reader: the listing runs as far ahead as it can.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    f.OnFolderError = [&](TFileFinder&, const std::string& folder, const std::string& why) {
        errors.push_back(folder + ": " + why);
    };
    f.Search();
    EXPECT_EQ(got, want);
    EXPECT_EQ(errors, std::vector<std::string>());
}

namespace {
// Makes a chain of folders whose whole path is far longer than the system
// allows for one path, by walking relative to open folders, and puts a page
// at the bottom. Removes it the same way.
struct DeepTree {
    static constexpr int kLevels = 30;
    const std::string Segment = std::string(200, 'd');
    std::string Root;
    explicit DeepTree(const std::string& where) : Root(where) {
        int fd = ::open(Root.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < kLevels; ++i) {
            ::mkdirat(fd, Segment.c_str(), 0755);
            int next = ::openat(fd, Segment.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        int page = ::openat(fd, "index.html", O_WRONLY | O_CREAT, 0644);
        std::string text = "<title>Deep down</title>";
        EXPECT_EQ(::write(page, text.data(), text.size()), ssize_t(text.size()));
        ::close(page);
        ::close(fd);
    }
    ~DeepTree() { RemoveBelow(::open(Root.c_str(), O_RDONLY | O_DIRECTORY)); }
    void RemoveBelow(int fd) {
        ::unlinkat(fd, "index.html", 0);
        int next = ::openat(fd, Segment.c_str(), O_RDONLY | O_DIRECTORY);
        if (next >= 0) {
            RemoveBelow(next);
            ::unlinkat(fd, Segment.c_str(), AT_REMOVEDIR);
        }
        ::close(fd);
    }
    std::string RelativeFolder() const {
        std::string path;
        for (int i = 0; i < kLevels; ++i)
            path += Segment + "/";
        return path;
    }
};
} // namespace

TEST_F(LocalSite, PagesDeeperThanThePathLimitAreReachedAndLeftOutForTheirAddress) {
    DeepTree deep(m_Site);
    ASSERT_GT((m_Site + deep.RelativeFolder()).size(), std::size_t(PATH_MAX));
    Scan();
    // The walk reaches the page, and its folder finds it as its index page;
    // but an address that long no sitemap can hold, so the page gets no item.
    const std::string path = m_Site + deep.RelativeFolder() + "index.html";
    EXPECT_NE(std::find(m_Rec.Found.begin(), m_Rec.Found.end(), path), m_Rec.Found.end());
    const std::string url = "http://www.example.com/" + deep.RelativeFolder() + "index.html";
    bool page = false, folder = false;
    m_Tree.ForEach([&](TSiteTree::Node& n) {
        if (n.Data.LinkURL == url && !n.Data.IsFolder)
            page = true;
        if (n.Data.IsFolder && n.Data.LinkURL == url)
            folder = true;
    });
    EXPECT_FALSE(page);
    EXPECT_TRUE(folder);
    EXPECT_EQ(m_Found, 8);
    EXPECT_NE(std::find(m_Rec.Lines.begin(), m_Rec.Lines.end(), LeftOutLongAddressLine(url)),
              m_Rec.Lines.end());
}

TEST_F(LocalSite, ARelativeFolderIsTakenAsTheAbsoluteNormalisedOne) {
    // However the folder is written, and from whatever folder the program
    // runs, the addresses are the site's own.
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(m_Dir.path().toUtf8().constData()), 0);
    for (const char* location : {"site", "site/", "./site/docs/../", "site//"}) {
        SCOPED_TRACE(location);
        m_Tree.clear();
        m_Found = 0;
        m_Profile.SetOutputFileName("site/sitemap.html"); // relative as well
        Scan(location);
        std::vector<std::string> urls;
        m_Tree.ForEach([&](TSiteTree::Node& n) { urls.push_back(n.Data.LinkURL); });
        EXPECT_EQ(urls.front(), "http://www.example.com/index.html");
        EXPECT_NE(std::find(urls.begin(), urls.end(), "http://www.example.com/docs/guide.html"),
                  urls.end());
        for (const std::string& u : urls)
            EXPECT_EQ(u.find("sitemap.html"), std::string::npos) << "the output is never listed";
    }
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST(LocalScan, TitlesAreLookedForInTheFirstMegabyteOnly) {
    QTemporaryDir dir;
    struct Case {
        std::size_t FillerBefore;
        bool Closed;
        std::string Title;
    };
    const Case cases[] = {
        {100, true, "Found"},
        {(1 << 20) - 100, true, "Found"},
        {(1 << 20) + 100, true, ""}, // past the window: the file name is used
        {3 << 20, false, ""},        // no end marker: not read to the end
    };
    for (const Case& c : cases) {
        std::string file = dir.filePath("p.html").toStdString();
        std::ofstream(file) << std::string(c.FillerBefore, ' ') << "<TITLE>Found"
                            << (c.Closed ? "</Title>" : std::string(3 << 20, 'x'));
        EXPECT_EQ(ReadPageTitle(file), c.Title) << c.FillerBefore;
    }
}

// Titles are held as people read them: a page that declares nothing is
// read as UTF-8 when it is valid UTF-8, else as windows-1252, and character
// references are decoded. The root takes the home page's file time.
TEST(LocalScan, TitlesAreTextAndTheRootHasTheHomePagesDate) {
    QTemporaryDir dir;
    const std::string site = dir.path().toStdString() + "/";
    const std::pair<const char*, std::string> files[] = {
        {"index.html", "<title>Caf\xC3\xA9 &amp; Bar</title>"},
        {"latin.html", "<title>Caf\xE9 \x80 5</title>"},
        {"refs.html", "<title>Cr&egrave;me br&#251;l&#xE9;e &lt;b&gt; AT&T</title>"},
    };
    for (const auto& [name, text] : files)
        std::ofstream(site + name, std::ios::binary) << text;
    const std::time_t homeTime = 1600000000;
    const struct timespec times[2] = {{homeTime, 0}, {homeTime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (site + "index.html").c_str(), times, 0), 0);

    TMapProfile profile;
    profile.SetFileTypes("*.html;");
    profile.SetWebsite("http://www.example.com/");
    TSiteTree tree;
    Recorder rec;
    int found = 0;
    TLocalScan scan(profile, tree, {}, {}, rec, found);
    scan.Run(site);
    std::map<std::string, std::string> titles;
    tree.ForEach([&](TSiteTree::Node& n) { titles[n.Data.LinkURL] = n.Data.LinkText; });
    EXPECT_EQ(titles["http://www.example.com/index.html"], "Caf\xC3\xA9 & Bar");
    EXPECT_EQ(titles["http://www.example.com/latin.html"], "Caf\xC3\xA9 \xE2\x82\xAC 5");
    EXPECT_EQ(titles["http://www.example.com/refs.html"], "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                                                          "e <b> AT&T");
    const TSiteTree::Node* root = tree.FirstItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Data.LinkURL, "http://www.example.com/index.html");
    EXPECT_EQ(root->Data.LastMod.Str(), W3CDateTime(homeTime));
    EXPECT_TRUE(root->Data.LastModKnown);
}

TEST_F(LocalSite, LinksAreFollowedOnlyToPlacesInsideTheSite) {
    // A folder beside the site, whose titles must not be published.
    const std::string outside = m_Dir.path().toStdString() + "/private/";
    fs::create_directories(outside + "letters");
    std::ofstream(outside + "secret.html") << "<title>Outside Secret</title>";
    std::ofstream(outside + "letters/letter.html") << "<title>Outside Letter</title>";
    std::ofstream(m_Site + "docs/hop.html") << "<title>Hop</title>";
    struct Case {
        const char* Link; // below the site
        std::string Target;
        bool Folder, Followed;
    };
    const Case cases[] = {
        {"out.html", outside + "secret.html", false, false},
        {"letters", outside + "letters", true, false},
        {"relative.html", "../private/secret.html", false, false},
        // Through a link inside the site to one that leads out.
        {"chain.html", "docs/onward.html", false, false},
        {"docs/onward.html", "../../private/secret.html", false, false},
        {"guide-again.html", "docs/guide.html", false, true},
        {"absolute-inside.html", m_Site + "docs/guide.html", false, true},
        {"docs/up.html", "../index.html", false, true},
        {"pictures", "pics", true, true},
        {"back", m_Site + "docs/loop", true, true}, // to a link back to the site: no hang
    };
    for (const Case& c : cases) {
        if (c.Folder)
            fs::create_directory_symlink(c.Target, m_Site + c.Link);
        else
            fs::create_symlink(c.Target, m_Site + c.Link);
    }
    Scan();

    std::string titles;
    m_Tree.ForEach([&](TSiteTree::Node& n) { titles += n.Data.LinkText + "\n"; });
    EXPECT_EQ(titles.find("Outside"), std::string::npos) << titles;
    for (const Case& c : cases) {
        const std::string path = m_Site + c.Link + (c.Folder ? "/" : "");
        const bool leftOut = std::find(m_Rec.Lines.begin(), m_Rec.Lines.end(),
                                       LeftOutLinkLine(path)) != m_Rec.Lines.end();
        EXPECT_EQ(leftOut, !c.Followed) << c.Link;
        if (!c.Folder && c.Followed) {
            EXPECT_NE(std::find(m_Rec.Found.begin(), m_Rec.Found.end(), path), m_Rec.Found.end())
                << c.Link;
        }
    }
    EXPECT_EQ(LeftOutLinkLine(m_Site + "out.html"),
              "Left out (link to a place outside the site's folder): " + m_Site + "out.html");
    // The links that stay inside give their pages, under the link's name.
    std::vector<std::string> urls;
    m_Tree.ForEach([&](TSiteTree::Node& n) { urls.push_back(n.Data.LinkURL); });
    for (const char* url :
         {"http://www.example.com/guide-again.html", "http://www.example.com/absolute-inside.html",
          "http://www.example.com/docs/up.html"})
        EXPECT_NE(std::find(urls.begin(), urls.end(), url), urls.end()) << url;
}

TEST_F(LocalSite, ItemsTakeTheDefaultPriorityAsASitemapTakesIt) {
    for (const auto& [defPri, expected] :
         {std::pair{0.3, 0.3}, {-1.0, 0.0}, {4.0, 1.0}, {NAN, 0.5}}) {
        // Plain copies: clang before 16 cannot capture a structured binding.
        const double given = defPri, want = expected;
        m_Profile.SetDefPri(given);
        m_Tree.clear();
        Scan();
        m_Tree.ForEach([&](TSiteTree::Node& n) { EXPECT_EQ(n.Data.Priority, want) << given; });
    }
}
