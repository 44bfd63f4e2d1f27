// A map profile is a document people share, so its output file may name any
// file of the user's: the output run replaces only files it writes itself
// (or asks), goes through a link only as the kernel's protected-symlinks rule
// would, and whatever it refuses, it writes nothing at all.
#include "OutputTargets.h"
#include "FileRoutines.h"
#include "Folders.h"
#include "MapHtml.h"
#include "OutputRun.h"
#include "PageTree.h"
#include "ScriptedPrompts.h"
#include "XmlSitemap.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly;
namespace fs = std::filesystem;

namespace {
const std::string kShellStartup = "alias ll='ls -l'\nexport PATH=$HOME/bin:$PATH\n";

// Map images where the program looks for them, for as long as it lives.
struct ShippedImages {
    ShippedImages() {
        SetProgramFolderForTests(Program.path().toStdString());
        QDir(Program.path()).mkdir("smimages");
        for (const char* n : {"smfolder.gif", "smfile.gif", "smimg.gif"})
            WriteFileText(std::string("GIF89a shipped ") + n,
                          Program.filePath(QString("smimages/") + n).toStdString());
    }
    ~ShippedImages() { SetProgramFolderForTests({}); }
    QTemporaryDir Program;
};

std::string FilesIn(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .join(",")
        .toStdString();
}

// Runs a command as "nobody" (root only).
bool AsNobody(const QStringList& command) {
    return QProcess::execute("setpriv",
                             QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--"} +
                                 command) == 0;
}
} // namespace

TEST(OutputTargets, TheFilesARunMayReplaceAreItsOwn) {
    ShippedImages images;
    QTemporaryDir dir;
    TSiteTree tree;
    FillPageTree(tree, 3, "http://www.example.com/page");
    const std::string page = BuildMapPage(TMapProfile(), "\r\n<ul></ul>");
    const std::string sitemap = BuildGoogleSiteMap(tree, SitemapFormat());
    struct Case {
        const char* What;
        OutputKind Kind;
        std::string Text;
        bool Own;
    };
    const Case cases[] = {
        {"a map page", OutputKind::Page, page, true},
        // The credit line stands at the end, far from the start.
        {"the map page of a large site", OutputKind::Page,
         BuildMapPage(TMapProfile(), std::string(300000, 'x')), true},
        {"a page without the credit line", OutputKind::Page,
         "<html><body><ul><li>Home</li></ul></body></html>", false},
        {"a shell start-up file", OutputKind::Page, kShellStartup, false},
        {"a private key", OutputKind::Page, "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n", false},
        {"an empty file", OutputKind::Page, "", true},
        {"a sitemap where the page goes", OutputKind::Page, sitemap, false},
        {"a copy of a map image", OutputKind::Page, "GIF89a shipped smfile.gif", true},
        {"a sitemap", OutputKind::Sitemap, sitemap, true},
        {"a sitemap index", OutputKind::Sitemap,
         SitemapIndexText(SitemapFormat(), {"http://www.example.com/sitemap1.xml"}, ""), true},
        {"byte order mark, comment, document type and prefix", OutputKind::Sitemap,
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand <rss> -->\n<!DOCTYPE x>\n"
         "<sm:urlset xmlns:sm=\"http://www.sitemaps.org/schemas/sitemap/0.9\"></sm:urlset>",
         true},
        {"another document that names urlset", OutputKind::Sitemap,
         "<?xml version=\"1.0\"?>\n<rss><!-- <urlset> --><urlset/></rss>", false},
        {"an element whose name begins so", OutputKind::Sitemap, "<urlsets></urlsets>", false},
        {"the map page where the sitemap goes", OutputKind::Sitemap, page, false},
        {"an empty sitemap", OutputKind::Sitemap, "", true},
    };
    const std::string file = dir.filePath("file").toStdString();
    for (const Case& c : cases) {
        WriteFileText(c.Text, file);
        EXPECT_EQ(IsOwnOutputFile(file, c.Kind), c.Own) << c.What;
    }
    // Nothing there, or a folder: nothing to replace (the write reports a
    // folder). A pipe is no map page, and is not waited on.
    EXPECT_TRUE(IsOwnOutputFile(dir.filePath("none").toStdString(), OutputKind::Page));
    EXPECT_TRUE(IsOwnOutputFile(dir.path().toStdString(), OutputKind::Page));
    const std::string fifo = dir.filePath("pipe").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(IsOwnOutputFile(fifo, OutputKind::Page));
    EXPECT_FALSE(IsOwnOutputFile(fifo, OutputKind::Sitemap));
}

TEST(OutputRun, AFileOfTheUsersIsReplacedOnlyWhenSomeoneSaysSo) {
    ShippedImages images;
    TSiteTree tree;
    FillPageTree(tree, 20, "http://www.example.com/page");
    struct Case {
        const char* What;
        const char* Foreign; // the file that holds the user's text
        bool Job;            // the sitemap written on its own thread, as the window does
        std::optional<PromptButton> Answer;
        OutputRunOptions Options;
        bool Written;
        std::string Error; // %F is the foreign file
    };
    const OutputRunOptions force{true, {}}, unattended{false, true};
    const Case cases[] = {
        {"the page, and the user says yes", "map.html", false, Yes, {}, true, ""},
        {"the page, and the user says no",
         "map.html",
         false,
         No,
         {},
         false,
         "\"%F\" was not replaced. Nothing was written."},
        {"the sitemap, and the user says no",
         "map.xml",
         true,
         No,
         {},
         false,
         "\"%F\" was not replaced. Nothing was written."},
        {"the sitemap, and the user says yes", "map.xml", true, Yes, {}, true, ""},
        {"the page, with force", "map.html", false, std::nullopt, force, true, ""},
        {"the page, unattended", "map.html", false, std::nullopt, unattended, false,
         "Cannot replace \"%F\": it does not look like a site map. Nothing was written."},
        {"the sitemap, unattended", "map.xml", true, std::nullopt, unattended, false,
         "Cannot replace \"%F\": it does not look like a site map. Nothing was written."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/";
        const std::string foreign = folder + c.Foreign;
        WriteFileText(kShellStartup, foreign);
        TMapProfile p;
        p.SetWebsite("http://www.example.com/");
        p.SetOutputFileName(folder + "map.html");
        ScriptedPrompts prompts;
        if (c.Answer)
            prompts.Answer(*c.Answer);
        std::string map = "\r\nMAP", error;
        std::vector<std::string> sitemapFiles;
        {
            std::optional<SitemapJob> job;
            if (c.Job)
                job.emplace(p, tree);
            try {
                SaveMapToFile(p, tree, sitemapFiles, job ? &*job : nullptr, c.Options);
            } catch (const EFileError& e) {
                error = e.what();
            }
        }
        std::string want = c.Error;
        if (std::size_t at = want.find("%F"); at != std::string::npos)
            want.replace(at, 2, foreign);
        EXPECT_EQ(error, want);
        if (c.Answer) {
            ASSERT_EQ(prompts.Messages.size(), 1u);
            const PromptMessage& m = prompts.Messages[0];
            EXPECT_EQ(m.Text, "Replace " + foreign + "? It does not look like a site map.");
            EXPECT_EQ(m.Buttons, Yes | No);
            EXPECT_EQ(m.DefaultButton, No);
        } else {
            EXPECT_TRUE(prompts.Messages.empty());
        }
        if (c.Written) {
            EXPECT_EQ(FilesIn(folder), "map.html,map.xml,smfile.gif,smfolder.gif,smimg.gif");
            EXPECT_TRUE(IsOwnOutputFile(folder + "map.html", OutputKind::Page));
            EXPECT_TRUE(IsSitemapFile(folder + "map.xml"));
        } else {
            // Not the page, not the sitemap, not an image, no temporary file.
            EXPECT_EQ(FilesIn(folder), c.Foreign);
            EXPECT_EQ(ReadFileText(foreign), kShellStartup);
        }
    }
}

TEST(OutputRun, AnotherUsersLinkInASharedFolderFailsTheRunWithNothingWritten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting a link as another user needs root";
    ShippedImages images;
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    ASSERT_EQ(::chmod(root.c_str(), 0711), 0);
    const std::string shared = root + "shared/";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // The user's own page with the insert markers: a planted link makes it
    // look like a page meant for the map.
    const std::string victim = root + "victim.html";
    const std::string victimText = "<p><!-- sitemap --><!-- sitemap end --></p>" + kShellStartup;
    WriteFileText(victimText, victim);
    TSiteTree tree;
    FillPageTree(tree, 5, "http://www.example.com/page");

    for (const char* name : {"sitemap.html", "insert.html"}) {
        SCOPED_TRACE(name);
        const std::string link = shared + name;
        ASSERT_TRUE(
            AsNobody({"ln", "-s", QString::fromStdString(victim), QString::fromStdString(link)}));
        TMapProfile p;
        p.SetWebsite("http://www.example.com/");
        p.SetOutputFileName(link);
        p.SetOutputInsert(link);
        ScriptedPrompts prompts;
        std::string map = "\r\nMAP", error;
        std::vector<std::string> sitemapFiles;
        try {
            if (std::string(name) == "sitemap.html")
                SaveMapToFile(p, tree, sitemapFiles);
            else
                InsertMapIntoFile(p, map);
        } catch (const EFileError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, "Cannot create file \"" + link + "\". " + link +
                             " is a symbolic link that another user made in a folder open to "
                             "everyone; it is not followed.");
        EXPECT_EQ(ReadFileText(victim), victimText);
        EXPECT_EQ(FilesIn(shared), name);
        fs::remove(link);
    }
}
