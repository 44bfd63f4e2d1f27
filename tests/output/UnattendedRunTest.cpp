// Runs the program itself, unattended and offscreen, over the fixture site.
#include "FileRoutines.h"
#include "MapHtml.h"
#include "ProfileFile.h"
#include "RunTessaly.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly;
namespace fs = std::filesystem;

namespace {
// Gives each test a private temporary folder holding a copy of the fixture site and a local-crawl
// profile aimed at it. Tests adjust m_Profile and then call RunProfile.
class Unattended : public ::testing::Test {
  protected:
    void SetUp() override {
        m_Site = m_Dir.path().toStdString() + "/site/";
        // Copying the fixture lets runs write the map, the sitemap and the images inside the site
        // without touching the shared test data.
        fs::copy(TESSALY_TEST_DATA "/localsite", m_Site, fs::copy_options::recursive);
        // The fixture's old map stands for one an earlier run wrote: it
        // holds the credit line, so a run may replace it.
        WriteFileText(BuildMapPage(TMapProfile(), "\r\nOld map"), m_Site + "sitemap.html");
        // The crawl starts at index.html. secret.html and docs/Drafts are excluded, which the
        // first test checks through the absence of "Secret" in the page.
        m_Profile.SetSpiderType(mstLocal);
        m_Profile.SetIndexPage(m_Site + "index.html");
        m_Profile.SetWebsite("http://www.example.com/");
        m_Profile.SetFileTypes("*.htm;*.html;*.png;*.jpg;");
        m_Profile.SetIgnoreFiles(m_Site + "secret.html\r\n");
        m_Profile.SetIgnoreFolders(m_Site + "docs/Drafts/\r\n");
        m_ProfileFile = m_Dir.path().toStdString() + "/site.qvt";
    }
    // Stores the profile's own file name in it before saving, so the saved bytes name the file
    // they live in. It then starts the program unattended on that file, passing the temporary
    // folder.
    RunResult RunProfile() {
        m_Profile.SetFileName(m_ProfileFile);
        WriteFileText(ProfileToBytes(m_Profile), m_ProfileFile);
        return RunTessaly({"-auto", QString::fromStdString(m_ProfileFile)}, m_Dir.path());
    }
    QTemporaryDir m_Dir;
    std::string m_Site, m_ProfileFile;
    TMapProfile m_Profile;
};
} // namespace

TEST_F(Unattended, WritesThePageTheSitemapAndTheImages) {
    m_Profile.SetOutputFileName(m_Site + "sitemap.html");
    RunResult r = RunProfile();
    EXPECT_EQ(r.Status, 0) << r.Err;
    std::string page = ReadFileText(m_Site + "sitemap.html");
    // rfind with position 0 can only match at the start, so this asserts that the page begins with
    // the doctype.
    EXPECT_EQ(page.rfind("<!DOCTYPE HTML PUBLIC", 0), 0u);
    EXPECT_NE(page.find(">  My Page </a></dt>"), std::string::npos);
    EXPECT_EQ(page.find("Secret"), std::string::npos);
    std::string xml = ReadFileText(m_Site + "sitemap.xml");
    EXPECT_NE(xml.find("<loc>http://www.example.com/docs/guide.html</loc>"), std::string::npos);
    // The output page lies inside the crawled site, so the crawl has to skip it rather than list
    // it.
    EXPECT_EQ(xml.find("sitemap.html</loc>"), std::string::npos); // never its own output
    for (const char* img : {"smfolder.gif", "smfile.gif", "smimg.gif"})
        EXPECT_TRUE(FileExists(m_Site + img)) << img;

    // The sitemap is valid against the sitemaps.org 0.9 schema.
    int rc =
        QProcess::execute("xmllint", {"--noout", "--schema", TESSALY_TEST_DATA "/sitemap-0.9.xsd",
                                      QString::fromStdString(m_Site + "sitemap.xml")});
    // xmllint exits with 0 only for a file that validates. A missing xmllint also yields a
    // non-zero status, so this check fails too.
    EXPECT_EQ(rc, 0);
}

TEST_F(Unattended, AMissingOutputFolderFailsWithTheFileError) {
    std::string out = m_Site + "no/such/folder/sitemap.html";
    m_Profile.SetOutputFileName(out);
    RunResult r = RunProfile();
    EXPECT_NE(r.Status, 0);
    // Failure is both a non-zero status and the quoted path on stderr.
    EXPECT_NE(r.Err.find("Cannot create file \"" + out + "\""), std::string::npos) << r.Err;
}

TEST_F(Unattended, AProfileThatWillNotOpenFails) {
    // Text that is not a serialised profile must stop the run, with the stream-format error on
    // stderr.
    WriteFileText("not a profile", m_ProfileFile);
    RunResult r = RunTessaly({"-auto", QString::fromStdString(m_ProfileFile)}, m_Dir.path());
    EXPECT_NE(r.Status, 0);
    EXPECT_NE(r.Err.find("Invalid stream format"), std::string::npos) << r.Err;
}

namespace {
// A small file system of its own, so that a run can fill it for real.
struct SmallDisk {
    // Mounts a 1 MB tmpfs only when running as root and the mount succeeds. Mounted records this,
    // so the destructor unmounts only what this object mounted.
    explicit SmallDisk(const std::string& where) : Path(where) {
        fs::create_directories(Path);
        Mounted =
            ::geteuid() == 0 && QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1M", "tmpfs",
                                                            QString::fromStdString(Path)}) == 0;
    }
    ~SmallDisk() {
        if (Mounted)
            QProcess::execute("umount", {QString::fromStdString(Path)});
    }
    // Fills the disk with a filler file until only about `left` bytes are free.
    void Leave(std::int64_t left) {
        // Any earlier filler is removed first, so the disk is measured from empty again.
        std::string filler = Path + "/filler";
        fs::remove(filler);
        {
            std::ofstream out(filler, std::ios::binary);
            std::string block(4096, '\0');
            // Writes 4 KB zero blocks until the stream fails, which is when the disk is full.
            while (out.write(block.data(), std::streamsize(block.size())))
                ;
        }
        std::uintmax_t full = fs::file_size(filler);
        // Shrinks the filler by left bytes, or empties it when left exceeds its size. For example,
        // a 1,040,384-byte filler with left 8,192 is cut to 1,032,192 bytes. Block rounding makes
        // the free space only approximate.
        fs::resize_file(filler, full > std::uintmax_t(left) ? full - std::uintmax_t(left) : 0);
    }
    std::string Path;
    bool Mounted = false;
};
} // namespace

TEST_F(Unattended, AFullDiskFailsTheRunAndLeavesEveryFileWhole) {
    SmallDisk disk(m_Dir.path().toStdString() + "/disk");
    if (!disk.Mounted)
        GTEST_SKIP() << "mounting a small tmpfs needs root; the disk-full cases of the writer "
                        "are covered by DiskFull.EveryWriteFailsWholeAtEveryFillLevel";
    // Enough pages for a page and a sitemap of some hundred kilobytes.
    for (int i = 0; i < 1500; ++i)
        WriteFileText("<title>Page " + std::to_string(i) + "</title>",
                      m_Site + "page" + std::to_string(i) + ".html");
    // The page, the sitemap and the profile all sit on the small disk, so every file the run
    // writes competes for the same space.
    const std::string page = disk.Path + "/sitemap.html", xml = disk.Path + "/sitemap.xml";
    m_ProfileFile = disk.Path + "/site.qvt";
    m_Profile.SetOutputFileName(page);
    m_Profile.SetAddImages(false);
    m_Profile.SetFileName(m_ProfileFile);
    // Built once, so each fill level starts from identical old files to compare against.
    const std::string oldProfile = ProfileToBytes(m_Profile);
    // An earlier run's files, which this one may replace.
    const std::string oldPage = BuildMapPage(m_Profile, "old page");
    const std::string oldXml = "<?xml version=\"1.0\"?>\r\n<urlset>old sitemap</urlset>\r\n";

    // Free space ranges from none to 400 KB (8 << 10 is 8,192 bytes), so the run runs out at
    // different points of its writes. Every level is expected to fail.
    for (std::int64_t left : {0, 8 << 10, 100 << 10, 250 << 10, 400 << 10}) {
        SCOPED_TRACE(std::to_string(left) + " bytes left");
        WriteFileText(oldPage, page);
        WriteFileText(oldXml, xml);
        WriteFileText(oldProfile, m_ProfileFile);
        // The disk is filled only after the old files are in place, so only the run's new writes
        // lack room.
        disk.Leave(left);
        RunResult r = RunTessaly({"-auto", QString::fromStdString(m_ProfileFile)}, m_Dir.path());
        // Ended rules out a hang. Status 1 is the failure exit code the run must give.
        EXPECT_TRUE(r.Ended);
        EXPECT_EQ(r.Status, 1) << r.Err;
        EXPECT_NE(r.Err.find("No space left on device"), std::string::npos) << r.Err;
        // Each file is either the old one or a whole new one, never cut.
        const std::string newPage = ReadFileText(page), newXml = ReadFileText(xml);
        // A new page that is whole ends with </html>. Anything else that differs from the old page
        // is a cut write.
        EXPECT_TRUE(newPage == oldPage || newPage.ends_with("</html>")) << newPage.size();
        EXPECT_TRUE(newXml == oldXml || newXml.ends_with("</urlset>\r\n")) << newXml.size();
        TMapProfile back;
        // The profile must still parse, whether or not the run tried to write it back.
        EXPECT_NO_THROW(ProfileFromBytes(ReadFileText(m_ProfileFile), back));
        // Removing the filler lets the next level refill from an empty disk.
        fs::remove(disk.Path + "/filler");
    }
}

TEST_F(Unattended, OddNamesAndTitlesGiveTheirOwnAddressesAndNoMarkup) {
    // A space, a percent sign, a hash, a question mark and a double quote each need escaping in an
    // address.
    const char* names[] = {"a b.html", "50%off.html", "c#d.html", "e?f.html",
                           "q\" onmouseover=\"alert(1).html"};
    for (const char* name : names)
        WriteFileText("<html></html>", m_Site + name);
    // The title mixes markup, character entities and a control byte. Both é entities must come out
    // as the same UTF-8 bytes and the control byte must vanish.
    WriteFileText("<title>A </a><script>alert(1)</script> &amp; &eacute; AT&T\x01 &#233;</title>",
                  m_Site + "t.html");
    m_Profile.SetOutputFileName(m_Site + "sitemap.html");
    RunResult r = RunProfile();
    ASSERT_EQ(r.Status, 0) << r.Err;

    const std::string xml = ReadFileText(m_Site + "sitemap.xml");
    // In a loc, a space becomes %20, % becomes %25, # becomes %23 and ? becomes %3F. The quote
    // stays unencoded in the path and is entity-escaped as &quot;.
    for (const char* loc :
         {"<loc>http://www.example.com/a%20b.html</loc>",
          "<loc>http://www.example.com/50%25off.html</loc>",
          "<loc>http://www.example.com/c%23d.html</loc>",
          "<loc>http://www.example.com/e%3Ff.html</loc>",
          "<loc>http://www.example.com/q&quot;%20onmouseover=&quot;alert(1).html</loc>"})
        EXPECT_NE(xml.find(loc), std::string::npos) << loc;
    EXPECT_EQ(
        QProcess::execute("xmllint", {"--noout", "--schema", TESSALY_TEST_DATA "/sitemap-0.9.xsd",
                                      QString::fromStdString(m_Site + "sitemap.xml")}),
        0);

    const std::string page = ReadFileText(m_Site + "sitemap.html");
    // In the page's href the space stays literal while the quote is escaped, so it cannot close
    // the attribute.
    EXPECT_NE(
        page.find("<a href=\"http://www.example.com/q&quot; onmouseover=&quot;alert(1).html\""),
        std::string::npos);
    // The title is held decoded, and escaped once as the page is written.
    EXPECT_NE(page.find(">A &lt;/a&gt;&lt;script&gt;alert(1)&lt;/script&gt; &amp; \xC3\xA9 "
                        "AT&amp;T \xC3\xA9</a>"),
              std::string::npos);
    // Neither a raw script tag nor the control byte may survive into the page.
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_EQ(page.find('\x01'), std::string::npos);
}

TEST_F(Unattended, AFileWhoseAddressNoSitemapCanHoldIsLeftOutAndTheSitemapStaysValid) {
    // A path of some 600 bytes whose loc is longer than 2,048 characters:
    // "'" is "&apos;" there.
    const std::string deep = m_Site + std::string(250, 'd') + "/" + std::string(250, '\'') + "/";
    fs::create_directories(deep);
    WriteFileText("<title>Deep</title>", deep + std::string(100, '\'') + ".html");
    m_Profile.SetOutputFileName(m_Site + "sitemap.html");
    RunResult r = RunProfile();
    ASSERT_EQ(r.Status, 0) << r.Err;
    // The warning is matched only up to 77 'd's after the host, so it need not show the whole
    // address.
    EXPECT_NE(r.Err.find("Left out (address longer than 2,048 characters): "
                         "http://www.example.com/" +
                         std::string(77, 'd')),
              std::string::npos)
        << r.Err;
    const std::string xml = ReadFileText(m_Site + "sitemap.xml");
    // The deep page is gone, yet the other pages remain and the file still validates.
    EXPECT_EQ(xml.find(std::string(250, 'd')), std::string::npos);
    EXPECT_NE(xml.find("<loc>http://www.example.com/docs/guide.html</loc>"), std::string::npos);
    EXPECT_EQ(
        QProcess::execute("xmllint", {"--noout", "--schema", TESSALY_TEST_DATA "/sitemap-0.9.xsd",
                                      QString::fromStdString(m_Site + "sitemap.xml")}),
        0);
}

TEST_F(Unattended, AnUnreadableFolderIsReportedAndTheRunStillSucceeds) {
    fs::create_directories(m_Site + "locked");
    WriteFileText("<title>Hidden</title>", m_Site + "locked/page.html");
    // Opens every path to all users, because the run below goes as another user (the last argument
    // true). That user must read the site and write the outputs.
    for (const auto& entry : fs::recursive_directory_iterator(m_Dir.path().toStdString()))
        fs::permissions(entry.path(), fs::perms::all);
    fs::permissions(m_Dir.path().toStdString(), fs::perms::all);
    // Only locked/ is shut. As root the bits would not stop a read, which is why the run goes as
    // another user.
    fs::permissions(m_Site + "locked", fs::perms::none);
    m_Profile.SetOutputFileName(m_Site + "sitemap.html");
    m_Profile.SetFileName(m_ProfileFile);
    WriteFileText(ProfileToBytes(m_Profile), m_ProfileFile);
    fs::permissions(m_ProfileFile, fs::perms::all);
    RunResult r =
        RunTessaly({"-auto", QString::fromStdString(m_ProfileFile)}, m_Dir.path(), 60000, true);
    // Restored at once, so the temporary folder can be removed even when a check below fails.
    fs::permissions(m_Site + "locked", fs::perms::all);
    // Skips only when no denial was seen and an other-user run cannot have happened: running as
    // root without setpriv.
    if (r.Err.find("Unreadable Folder") == std::string::npos && ::geteuid() == 0 &&
        QProcess::execute("setpriv", {"--version"}) != 0)
        GTEST_SKIP() << "cannot run as another user here";
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find("Unreadable Folder: " + m_Site + "locked/ (Permission denied)"),
              std::string::npos)
        << r.Err;
    EXPECT_TRUE(FileExists(m_Site + "sitemap.xml"));
}

namespace {
// Lists plain files, hidden and system ones included, sorted by name and joined with commas.
// Comparing before and after catches any file a run adds.
std::string FilesIn(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .join(",")
        .toStdString();
}
} // namespace

TEST_F(Unattended, AProfileAimedAtAFileOfTheUsersFailsAndWritesNothing) {
    const std::string home = m_Dir.path().toStdString() + "/";
    const std::string text = "alias ll='ls -l'\n";
    // The first target lies at the top of the home folder; the second lies in a subfolder that is
    // created first.
    for (const char* name : {".bashrc", ".ssh/id_rsa"}) {
        SCOPED_TRACE(name);
        const std::string file = home + name;
        fs::create_directories(ExtractFilePath(file));
        WriteFileText(text, file);
        m_Profile.SetOutputFileName(file);
        m_Profile.SetFileName(m_ProfileFile);
        WriteFileText(ProfileToBytes(m_Profile), m_ProfileFile);
        // Taken before the run, to show afterwards that no sitemap or image appeared beside the
        // target.
        const std::string before = FilesIn(ExtractFilePath(file));
        RunResult r = RunProfile();
        EXPECT_TRUE(r.Ended);
        EXPECT_EQ(r.Status, 1) << r.Err;
        EXPECT_NE(r.Err.find("Cannot replace \"" + file +
                             "\": it does not look like a site map. Nothing was written."),
                  std::string::npos)
            << r.Err;
        // The user's file must keep its exact text.
        EXPECT_EQ(ReadFileText(file), text);
        EXPECT_EQ(FilesIn(ExtractFilePath(file)), before); // no sitemap, no images
    }
    // The run's own files are replaced run after run.
    m_Profile.SetOutputFileName(m_Site + "sitemap.html");
    // Two runs in a row: the second replaces the first run's output, which must pass the check
    // that refused the user's files.
    for (int run = 0; run < 2; ++run) {
        RunResult r = RunProfile();
        EXPECT_EQ(r.Status, 0) << r.Err;
    }
}

TEST_F(Unattended, LinksAreFollowedOnlyAsTheProtectedSymlinksRuleAllows) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting a link as another user needs root";
    const std::string root = m_Dir.path().toStdString() + "/";
    // Others may pass through to the folders below, as through /.
    ASSERT_EQ(::chmod(root.c_str(), 0711), 0);
    // Followed tells whether the run may write through the link. The rows follow the kernel's
    // protected-symlinks rule: in a sticky, world-writable folder, a link is followed only when it
    // belongs to the follower or to the folder's owner.
    struct Case {
        const char* What;
        mode_t FolderMode;
        bool FolderIsNobodys;
        const char* LinkName; // in the output folder, beside sitemap.html
        bool LinkIsNobodys;
        bool Followed;
    };
    const Case cases[] = {
        {"another user's link as the page, in a shared folder", 01777, false, "sitemap.html", true,
         false},
        {"another user's link as the sitemap", 01777, false, "sitemap.xml", true, false},
        {"another user's link where an image goes", 01777, false, "smfolder.gif", true, false},
        {"the user's own link in a shared folder", 01777, false, "sitemap.html", false, true},
        {"another user's link in a folder without the sticky bit", 0777, false, "sitemap.html",
         true, true},
        {"a link of the shared folder's owner", 01777, true, "sitemap.html", true, true},
    };
    // n numbers the out and target folders, so each case starts with its own fresh folders.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string out = root + "out" + std::to_string(++n) + "/";
        const std::string target = root + "target" + std::to_string(n) + "/" + c.LinkName;
        fs::create_directories(out);
        fs::create_directories(ExtractFilePath(target));
        ASSERT_EQ(::chmod(out.c_str(), c.FolderMode), 0);
        if (c.FolderIsNobodys) {
            // Hands the folder to uid 65534, the same id that plants the link, to exercise the
            // folder-owner exception.
            ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
        }
        // What the link would overwrite: the user's own file, or (for an
        // image, which is only ever added) a file it would make.
        const bool victimExists = !c.Followed && std::string(c.LinkName) != "smfolder.gif";
        if (victimExists)
            WriteFileText("precious", target);
        const std::string link = out + c.LinkName;
        if (c.LinkIsNobodys) {
            // setpriv runs ln as uid and gid 65534 with no supplementary groups, so the link
            // belongs to that other user.
            ASSERT_EQ(
                QProcess::execute("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                              "--", "ln", "-s", QString::fromStdString(target),
                                              QString::fromStdString(link)}),
                0);
        } else {
            ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        }
        m_Profile.SetOutputFileName(out + "sitemap.html");
        RunResult r = RunProfile();
        EXPECT_TRUE(r.Ended);
        struct stat st {};
        // lstat looks at the link itself, so a write that renamed a new file over it would show up
        // here.
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        if (c.Followed) {
            EXPECT_EQ(r.Status, 0) << r.Err;
            // When the link is followed, the target holds the generated page with its credit line.
            EXPECT_NE(ReadFileText(target).find("Made with Quorvane"), std::string::npos);
            // A followed link still gets the full output: the sitemap and all three images beside
            // the page.
            EXPECT_EQ(FilesIn(out), "sitemap.html,sitemap.xml,smfile.gif,smfolder.gif,smimg.gif");
        } else {
            EXPECT_EQ(r.Status, 1) << r.Err;
            EXPECT_NE(r.Err.find(link + " is a symbolic link that another user made in a folder "
                                        "open to everyone; it is not followed."),
                      std::string::npos)
                << r.Err;
            // On refusal nothing else appears beside the planted link, not even files the run
            // would write later.
            EXPECT_EQ(FilesIn(out), c.LinkName); // nothing but the planted link
            if (victimExists) {
                EXPECT_EQ(ReadFileText(target), "precious");
            } else {
                EXPECT_FALSE(fs::exists(target));
            }
        }
    }
}

TEST_F(Unattended, AnyDefaultPriorityGivesAValidSitemap) {
    // A profile may hold any number; the sitemap takes 0.0 to 1.0.
    for (auto [defPri, text] : {std::pair{-1.0, "0"}, {7.0, "1"}, {0.3, "0.3"}}) {
        SCOPED_TRACE(defPri);
        m_Profile.SetDefPri(defPri);
        m_Profile.SetOutputFileName(m_Site + "sitemap.html");
        RunResult r = RunProfile();
        ASSERT_EQ(r.Status, 0) << r.Err;
        const std::string xml = ReadFileText(m_Site + "sitemap.xml");
        // A clamped value must never leave the element empty.
        EXPECT_EQ(xml.find("<priority></priority>"), std::string::npos);
        EXPECT_NE(xml.find(std::string("<priority>") + text + "</priority>"), std::string::npos);
        EXPECT_EQ(QProcess::execute("xmllint",
                                    {"--noout", "--schema", TESSALY_TEST_DATA "/sitemap-0.9.xsd",
                                     QString::fromStdString(m_Site + "sitemap.xml")}),
                  0);
    }
}

// An unattended run writes its profile back only when it did its work and
// the run changed something in it (here the website address, which gains
// its slash); a failed run leaves the file as it was, and a profile that
// cannot be written back is a warning once the maps are written.
TEST_F(Unattended, TheProfileIsWrittenBackOnlyAfterASuccessThatChangedIt) {
    struct Case {
        const char* What;
        bool Fails;    // the output folder is missing
        bool Changes;  // the address lacks its slash
        bool ReadOnly; // the profile cannot be written (run as another user)
        int Status;
        bool Rewritten;
    };
    const Case cases[] = {
        {"success with a change", false, true, false, 0, true},
        {"success without a change", false, false, false, 0, false},
        {"failure with a change", true, true, false, 1, false},
        {"read-only profile", false, true, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A config folder left in the temporary folder by the previous case is removed, so each
        // case starts the same.
        fs::remove_all(m_Dir.path().toStdString() + "/config");
        // Without its trailing slash the address is normalised by the run, and that is the change
        // that should cause a write-back.
        m_Profile.SetWebsite(c.Changes ? "http://www.example.com" : "http://www.example.com/");
        m_Profile.SetOutputFileName(c.Fails ? m_Site + "missing/sitemap.html"
                                            : m_Site + "sitemap.html");
        m_Profile.SetFileName(m_ProfileFile);
        const std::string before = ProfileToBytes(m_Profile);
        WriteFileText(before, m_ProfileFile);
        // A time in the past: a file written again shows a new one.
        fs::last_write_time(m_ProfileFile,
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
        const auto stamp = fs::last_write_time(m_ProfileFile);
        if (c.ReadOnly) {
            // The read-only case needs root and setpriv to run as a second user; otherwise it is
            // skipped.
            if (::geteuid() != 0 || QProcess::execute("setpriv", {"--version"}) != 0)
                continue; // covered only where a second user is at hand
            // Everything is opened to the other user first, then the profile and its folder are
            // made unwritable for that user.
            for (const auto& entry : fs::recursive_directory_iterator(m_Dir.path().toStdString()))
                fs::permissions(entry.path(), fs::perms::all);
            fs::permissions(m_Dir.path().toStdString(), fs::perms::all);
            fs::permissions(m_ProfileFile,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            // The folder too: the profile is replaced by renaming a new file over it.
            fs::permissions(m_Dir.path().toStdString(),
                            fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
        }
        RunResult r = RunTessaly({"-auto", QString::fromStdString(m_ProfileFile)}, m_Dir.path(),
                                 60000, c.ReadOnly);
        // Restored at once, so later cases and cleanup can write the folder.
        fs::permissions(m_Dir.path().toStdString(), fs::perms::all);
        EXPECT_TRUE(r.Ended);
        EXPECT_EQ(r.Status, c.Status) << r.Err;
        // Comparing times proves whether the file was written at all, not just whether its bytes
        // changed.
        EXPECT_EQ(fs::last_write_time(m_ProfileFile) != stamp, c.Rewritten);
        if (c.Rewritten) {
            EXPECT_NE(ReadFileText(m_ProfileFile).find("http://www.example.com/"),
                      std::string::npos);
        } else {
            EXPECT_EQ(ReadFileText(m_ProfileFile), before);
        }
        // The warning appears only when the profile could not be saved, and the sitemap is still
        // written in that case.
        EXPECT_EQ(r.Err.find("Warning: the profile was not written back.") != std::string::npos,
                  c.ReadOnly)
            << r.Err;
        if (c.ReadOnly) {
            EXPECT_TRUE(FileExists(m_Site + "sitemap.xml"));
        }
    }
}
