// Writes of the page, the sitemap, the insert file and the profile on a disk
// that fills up part way: the old file stays whole, no temporary file is left,
// and the error names the file and the reason.
#include "FileRoutines.h"
#include "MapHtml.h"
#include "OutputRun.h"
#include "PageTree.h"
#include "ProfileFile.h"
#include "ScriptedPrompts.h"
#include "XmlSitemap.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly;

namespace {
const std::string kOld = "the old, whole file\r\n";

struct Limits {
    ~Limits() {
        SetDiskSpaceForTests(std::nullopt);
        SetSyncFailureForTests(false);
    }
};

std::string FilesIn(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
        .join(",")
        .toStdString();
}

// Runs write on a disk with level bytes left, or with -1 on one that takes
// every byte but fails the final sync; returns the error it raised.
std::string WriteOnAFullDisk(std::int64_t level, const std::function<void()>& write) {
    Limits restore;
    if (level >= 0)
        SetDiskSpaceForTests(level);
    else
        SetSyncFailureForTests(true);
    try {
        write();
    } catch (const EFileError& e) {
        return e.what();
    }
    return {};
}

TSiteTree& BigTree() {
    static TSiteTree tree;
    // About 1.3 MB of sitemap, so it goes out in several writes.
    if (tree.Count() == 0)
        FillPageTree(tree, 10000, "http://www.example.com/folder/page");
    return tree;
}
} // namespace

TEST(DiskFull, EveryWriteFailsWholeAtEveryFillLevel) {
    struct Target {
        const char* What;
        const char* File; // the file that must stay as it was
        // Writes it; the folder and profile are prepared by the test.
        std::function<void(const TMapProfile&)> Write;
        std::size_t Size; // fewer bytes than the new file has
    };
    ScriptedPrompts prompts;
    std::string map = "\r\nMAP";
    std::vector<std::string> gsm;
    const std::string sitemapBytes = BuildGoogleSiteMap(BigTree(), SitemapFormatOf(TMapProfile()));
    // The page is written as its map is built, a piece at a time.
    const std::string pageBytes = [&] {
        TMapProfile p;
        p.SetAddImages(false);
        return BuildMapPage(p, BuildMapHTML(p, BigTree()));
    }();
    const Target targets[] = {
        {"page", "map.html", [&](const TMapProfile& p) { SaveMapToFile(p, BigTree(), gsm); },
         pageBytes.size()},
        {"sitemap", "map.xml", [&](const TMapProfile& p) { WriteGoogleSiteMap(p, BigTree(), gsm); },
         sitemapBytes.size()},
        {"sitemap on its own thread", "map.xml",
         [&](const TMapProfile& p) {
             SitemapJob job(p, BigTree());
             job.Finish(gsm);
         },
         sitemapBytes.size()},
        {"insert file", "insert.html", [&](const TMapProfile& p) { InsertMapIntoFile(p, map); },
         40},
        {"profile", "site.qvt",
         [&](const TMapProfile& p) { WriteFileText(ProfileToBytes(p), p.FileName()); }, 400},
    };
    for (const Target& t : targets) {
        // Nothing left; a little; most of the file; one byte short; and a
        // disk that takes every byte but fails the final sync.
        const std::int64_t levels[] = {
            0, 1, 4096, std::int64_t(t.Size) / 2, std::int64_t(t.Size) - 1, -1};
        for (std::int64_t level : levels) {
            if (level >= std::int64_t(t.Size))
                continue;
            SCOPED_TRACE(std::string(t.What) + " with " + std::to_string(level) + " bytes left");
            QTemporaryDir dir;
            auto path = [&](const char* name) { return dir.filePath(name).toStdString(); };
            TMapProfile p;
            p.SetWebsite("http://www.example.com/");
            p.SetOutputFileName(path("map.html"));
            p.SetOutputInsert(path("insert.html"));
            p.SetAddImages(false);
            p.SetFileName(path("site.qvt"));
            // Files an earlier run wrote, which this one may replace.
            WriteFileText(BuildMapPage(TMapProfile(), kOld), path("map.html"));
            WriteFileText("<?xml version=\"1.0\"?>\r\n<urlset>" + kOld + "</urlset>",
                          path("map.xml"));
            WriteFileText(kOld, path("site.qvt"));
            WriteFileText("<p><!-- sitemap --><!-- sitemap end --></p>", path("insert.html"));
            const std::string before = ReadFileText(path(t.File));
            const std::string filesBefore = FilesIn(dir.path());

            const std::string error = WriteOnAFullDisk(level, [&] { t.Write(p); });
            EXPECT_EQ(error,
                      "Cannot create file \"" + path(t.File) + "\". No space left on device");
            EXPECT_EQ(ReadFileText(path(t.File)), before);
            EXPECT_EQ(FilesIn(dir.path()), filesBefore);
        }
    }
}

TEST(DiskFull, ASplitSitemapFailsWholeWhereverTheDiskFills) {
    // The numbered files are put on the disk one by one as they are made,
    // on threads of their own; a failure in any of them, or in the last,
    // keeps every file of the earlier run as it was.
    const SitemapLimits limits{1000, 50 * 1024 * 1024}; // eleven files and the index
    const std::string bytes = BuildGoogleSiteMap(BigTree(), SitemapFormatOf(TMapProfile()));
    const std::int64_t size = std::int64_t(bytes.size());
    const std::int64_t levels[] = {0, size / 8, size / 2, size - 1, -1};
    for (std::int64_t level : levels) {
        SCOPED_TRACE(std::to_string(level) + " bytes left");
        QTemporaryDir dir;
        auto path = [&](const std::string& name) {
            return dir.filePath(QString::fromStdString(name)).toStdString();
        };
        TMapProfile p;
        p.SetWebsite("http://www.example.com/");
        p.SetOutputFileName(path("map.html"));
        std::vector<std::string> old = {"map.xml", "map1.xml", "map2.xml", "map3.xml", "map4.xml"};
        for (const std::string& name : old)
            WriteFileText("<?xml version=\"1.0\"?>\r\n<urlset>" + name + "</urlset>", path(name));
        const std::string filesBefore = FilesIn(dir.path());

        const std::string error = WriteOnAFullDisk(level, [&] {
            SitemapWriter writer(p, limits);
            writer.Write(BigTree());
            writer.Commit();
        });
        EXPECT_TRUE(error.starts_with("Cannot create file \"" + path("map")) &&
                    error.ends_with(".xml\". No space left on device"))
            << error;
        for (const std::string& name : old)
            EXPECT_EQ(ReadFileText(path(name)),
                      "<?xml version=\"1.0\"?>\r\n<urlset>" + name + "</urlset>");
        EXPECT_EQ(FilesIn(dir.path()), filesBefore);
    }
}

TEST(AtomicFileWriter, AReplacedFileKeepsItsOwnerGroupModeAndLinks) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("site.qvt").toStdString();
    WriteFileText("old", file);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Only root can give a file to another user; as root, the user's file
    // must stay the user's.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    WriteFileText("new", file);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) { // NOLINT
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(ReadFileText(file), "new");

    // A new file gets the usual mode: read and write for all, less the umask.
    const std::string fresh = dir.filePath("fresh.html").toStdString();
    mode_t mask = ::umask(022);
    WriteFileText("x", fresh);
    ::umask(mask);
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // A symbolic link stays a link; the file it names is replaced.
    const std::string link = dir.filePath("link.qvt").toStdString();
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    WriteFileText("through the link", link);
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFileText(file), "through the link");
}

TEST(ReadFileText, OnlyRegularFilesOfBoundedSizeAreRead) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("pipe.qvt").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.filePath("big.qvt").toStdString();
    WriteFileText(std::string(2048, 'x'), big);
    struct Case {
        std::string File;
        std::int64_t Limit;
        std::string Error;
    };
    const Case cases[] = {
        {fifo, 1 << 20, "Cannot open file \"" + fifo + "\". It is not a regular file."},
        {"/dev/zero", 1 << 20, "Cannot open file \"/dev/zero\". It is not a regular file."},
        {dir.path().toStdString(), 1 << 20,
         "Cannot open file \"" + dir.path().toStdString() + "\". Is a directory"},
        {big, 1024,
         "Cannot open file \"" + big + "\". The file is too large (more than 1024 bytes)."},
    };
    for (const Case& c : cases) {
        try {
            ReadFileText(c.File, c.Limit);
            ADD_FAILURE() << c.File << " was read";
        } catch (const EFileError& e) {
            EXPECT_EQ(e.what(), c.Error);
        }
    }
    EXPECT_EQ(ReadFileText(big, 2048).size(), 2048u);
}
