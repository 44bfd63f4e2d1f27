#include "OutputRun.h"
#include "FileRoutines.h"
#include "Folders.h"
#include "PageTree.h"
#include "ScriptedPrompts.h"
#include "XmlSitemap.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessaly;

namespace {
const std::string S = "<!-- sitemap -->", E = "<!-- sitemap end -->";
// A sitemap an earlier run wrote, which a run may replace.
const std::string kOldSitemap = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<urlset "
                                "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\r\n"
                                "</urlset>\r\n";
} // namespace

TEST(OutputRun, InsertingTheMapBetweenTheMarkers) {
    struct Case {
        const char* Name;
        std::string Before, After;
    };
    const Case cases[] = {
        {"nothing between", "<p>" + S + E + "</p>", "<p>" + S + "MAP\r\n" + E + "</p>"},
        {"old map replaced", "a" + S + "old" + E + "z", "a" + S + "MAP\r\n" + E + "z"},
        {"markers twice", S + "1" + E + S + "2" + E, S + "MAP\r\n" + E + S + "2" + E},
        {"start marker in capitals first", "<!-- SITEMAP -->x" + S + "y" + E,
         "<!-- SITEMAP -->x" + S + "y" + E},
        // The first end marker stands before the start: nothing is found to replace.
        {"end marker first", E + "x" + S + "y" + E, E + "x" + S + "y" + E},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextWithMapInserted(c.Before, "MAP"), c.After) << c.Name;
}

TEST(OutputRun, InsertReportsAMissingFileOrMissingMarkersAndLeavesTheFile) {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    TMapProfile p;
    p.SetAddImages(false);
    p.SetOutputInsert(dir.filePath("none.html").toStdString());
    EXPECT_FALSE(InsertMapIntoFile(p, "MAP"));
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Caption, "File Not Found");
    EXPECT_EQ(prompts.Messages[0].Text, "Could not locate the following file:\n\n" +
                                            p.OutputInsert() +
                                            "\n\nPlease check the Output Settings.");

    std::string page = dir.filePath("page.html").toStdString();
    WriteFileText("<html>" + S + "</html>", page);
    p.SetOutputInsert(page);
    EXPECT_FALSE(InsertMapIntoFile(p, "MAP"));
    EXPECT_EQ(prompts.Messages[1].Caption, "Site Map Tags Missing");
    EXPECT_EQ(ReadFileText(page), "<html>" + S + "</html>");

    WriteFileText("<html>" + S + E + "</html>", page);
    EXPECT_TRUE(InsertMapIntoFile(p, "\r\nMAP"));
    EXPECT_EQ(ReadFileText(page), "<html>" + S + "\r\nMAP\r\n" + E + "</html>");
}

TEST(OutputRun, MapImagesAreCopiedWithoutReplacingAndListedForUpload) {
    QTemporaryDir program, site;
    SetProgramFolderForTests(program.path().toStdString());
    QDir(program.path()).mkdir("smimages");
    for (const char* n : {"smfolder.gif", "smfile.gif", "smimg.gif"})
        WriteFileText(std::string("shipped ") + n,
                      program.filePath(QString("smimages/") + n).toStdString());
    std::string page = site.filePath("sitemap.html").toStdString();
    WriteFileText("mine", site.filePath("smfile.gif").toStdString());

    TMapProfile p;
    p.SetAddImages(false);
    CopyMapImages(p, page);
    EXPECT_FALSE(FileExists(site.filePath("smfolder.gif").toStdString()));

    p.SetAddImages(true);
    CopyMapImages(p, page);
    EXPECT_EQ(ReadFileText(site.filePath("smfolder.gif").toStdString()), "shipped smfolder.gif");
    EXPECT_EQ(ReadFileText(site.filePath("smfile.gif").toStdString()), "mine");
    EXPECT_EQ(ReadFileText(site.filePath("smimg.gif").toStdString()), "shipped smimg.gif");

    p.SetOutputFileName(page);
    std::string images = program.path().toStdString() + "/smimages/";
    EXPECT_EQ(UploadFileList(p, {}),
              (std::vector<std::string>{page, "", images + "smfolder.gif", images + "smfile.gif",
                                        images + "smimg.gif"}));
    SetProgramFolderForTests({});
}

TEST(OutputRun, AFailedPageWriteLeavesTheOldPageWhole) {
    QTemporaryDir dir;
    TMapProfile p;
    TSiteTree t;
    std::vector<std::string> gsm;
    p.SetOutputFileName(dir.filePath("missing/sitemap.html").toStdString());
    try {
        SaveMapToFile(p, t, gsm);
        ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
        EXPECT_EQ(
            std::string(e.what()).rfind("Cannot create file \"" + p.OutputFileName() + "\"", 0),
            0u);
    }
    EXPECT_TRUE(gsm.empty());
}

namespace {
// A tree of a few thousand pages, enough for the sitemap to go out in
// several pieces.
void FillTree(TSiteTree& t) {
    FillPageTree(t, 8000, "http://www.example.com/page");
}

std::string Leftovers(const QTemporaryDir& dir) {
    return QDir(dir.path())
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
        .join(",")
        .toStdString();
}
} // namespace

TEST(OutputRun, SitemapWrittenAlongsideThePage) {
    TSiteTree t;
    FillTree(t);
    const std::string expected = BuildGoogleSiteMap(t, SitemapFormatOf(TMapProfile()));
    struct Case {
        const char* What;
        bool PageFails, SitemapFails, Finish;
    };
    const Case cases[] = {
        {"both written", false, false, true},
        {"page fails: the old sitemap stays", true, false, true},
        {"sitemap fails after the page", false, true, true},
        {"job dropped unfinished", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir dir;
        const std::string page = dir.filePath("map.html").toStdString();
        const std::string xml = dir.filePath("map.xml").toStdString();
        TMapProfile p;
        p.SetWebsite("http://www.example.com/");
        p.SetOutputFileName(page);
        p.SetAddImages(false);
        if (c.PageFails)
            QDir(dir.path()).mkdir("map.html"); // a folder where the page should go
        if (c.SitemapFails)
            QDir(dir.path()).mkdir("map.xml");
        else
            WriteFileText(kOldSitemap, xml);
        std::string error;
        std::vector<std::string> gsm;
        {
            SitemapJob job(p, t);
            if (c.Finish) {
                try {
                    SaveMapToFile(p, t, gsm, &job);
                } catch (const EFileError& e) {
                    error = e.what();
                }
            }
        }
        if (c.PageFails)
            EXPECT_EQ(error.rfind("Cannot create file \"" + page + "\"", 0), 0u) << error;
        else if (c.SitemapFails)
            EXPECT_EQ(error.rfind("Cannot create file \"" + xml + "\"", 0), 0u) << error;
        else
            EXPECT_EQ(error, "");
        if (!c.SitemapFails) {
            EXPECT_EQ(ReadFileText(xml), c.Finish && !c.PageFails ? expected : kOldSitemap);
        }
        if (c.Finish && !c.PageFails) {
            // Written as it was built, in pieces: the same page as built whole.
            EXPECT_EQ(ReadFileText(page), BuildMapPage(p, BuildMapHTML(p, t)));
        }
        // No temporary file is left behind, whatever happened.
        QStringList want;
        if (!c.PageFails && c.Finish)
            want << "map.html";
        if (!c.SitemapFails)
            want << "map.xml";
        EXPECT_EQ(Leftovers(dir), want.join(",").toStdString());
    }
}
