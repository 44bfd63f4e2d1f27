// The program itself run unattended on a website profile, offscreen, against
// nginx: the maps are written and the run succeeds; with the start page out
// of reach the run fails, says why, and the maps of the last good run stay.
#include "CrawlTestSupport.h"
#include "FileRoutines.h"
#include "ProfileFile.h"
#include "TestAuthority.h"

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// Status is the program's exit code, or -1 when it timed out or did not exit normally. Err is
// everything it wrote to standard error.
struct RunResult {
    int Status;
    std::string Err;
};

// The temporary directory holds the profile file, the output folder and the home and config
// folders handed to the child process.
class SpiderUnattended : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_Dir.isValid());
        // The trailing slash lets file names be appended directly, as in m_Out + "sitemap.xml".
        m_Out = m_Dir.path().toStdString() + "/out/";
        QDir().mkpath(QString::fromStdString(m_Out));
        m_Profile.SetSpiderType(mstWebsite);
        m_Profile.SetFileTypes("*.htm;*.html;");
        m_Profile.SetOutputFileName(m_Out + "sitemap.html");
        m_Profile.SetMakeGoogleSM(true);
        m_ProfileFile = m_Dir.path().toStdString() + "/site.qvt";
    }
    // The profile is written to disk on every call, so a changed website takes effect in the
    // child, which reads only the file.
    RunResult Run(const std::string& website) {
        m_Profile.SetWebsite(website);
        m_Profile.SetFileName(m_ProfileFile);
        WriteFileText(ProfileToBytes(m_Profile), m_ProfileFile);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Offscreen lets the program run without a display. HOME and the XDG folders point into
        // the temporary directory, so the child's settings and data stay out of the user's own.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", m_Dir.path());
        env.insert("XDG_CONFIG_HOME", m_Dir.path() + "/config");
        env.insert("XDG_DATA_HOME", m_Dir.path() + "/data");
        p.setProcessEnvironment(env);
        p.start(TESSALY_EXE, {"-auto", QString::fromStdString(m_ProfileFile)});
        // After 60 seconds the child is killed, and the result below reports -1.
        const bool ended = p.waitForFinished(60000);
        if (!ended)
            p.kill();
        // -1 cannot be mistaken for a normal exit code, so a hang or crash fails the status checks
        // with the captured standard error.
        return {ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardError().toStdString()};
    }

    QTemporaryDir m_Dir;
    std::string m_Out, m_ProfileFile;
    TMapProfile m_Profile;
};

} // namespace

TEST_F(SpiderUnattended, WritesThePageAndTheSitemap) {
    FixtureSite site;
    const std::string error = site.Serve({
        {"index.html", "<title>Home</title><a href=\"a.html\">A</a><a href=\"docs/\">Docs</a>"},
        {"a.html", "<title>A</title>"},
        {"docs/index.html", "<title>Docs</title><a href=\"b.html\">B</a>"},
        {"docs/b.html", "<title>B</title>"},
    });
    ASSERT_TRUE(error.empty()) << error;
    const RunResult r = Run(site.Url("/"));
    EXPECT_EQ(r.Status, 0) << r.Err;
    const std::string xml = ReadFileText(m_Out + "sitemap.xml");
    for (const char* path : {"/", "/a.html", "/docs/", "/docs/b.html"})
        EXPECT_NE(xml.find("<loc>" + site.Url(path) + "</loc>"), std::string::npos) << path;
    const std::string page = ReadFileText(m_Out + "sitemap.html");
    EXPECT_NE(page.find(">B</a>"), std::string::npos);
    // This profile names no protocol, and its sitemap is checked against the 0.9 schema.
    EXPECT_EQ(
        QProcess::execute("xmllint", {"--noout", "--schema", TESSALY_TEST_DATA "/sitemap-0.9.xsd",
                                      QString::fromStdString(m_Out + "sitemap.xml")}),
        0);
    // nginx sends each file's date: every page has its own lastmod.
    std::size_t dates = 0;
    // Each match restarts the search one character on, so every "<lastmod>" is counted once. Four
    // pages give 4.
    for (std::size_t at = xml.find("<lastmod>"); at != std::string::npos;
         at = xml.find("<lastmod>", at + 1))
        ++dates;
    EXPECT_EQ(dates, 4u) << xml;
}

TEST_F(SpiderUnattended, StartPageOutOfReachFailsAndKeepsTheEarlierMaps) {
    FixtureSite site;
    ASSERT_TRUE(site.Serve({{"index.html", "<title>Home</title>"}}).empty());
    // Listening on port 0 gets a free port. Closing it again leaves an address where nothing
    // answers.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const std::string down = "http://127.0.0.1:" + std::to_string(probe.serverPort()) + "/";
    probe.close();
    struct Case {
        std::string Website, Reason;
    };
    // An unreachable host fails while reading robots.txt. A reachable one fails on the start
    // page's own 404.
    const Case cases[] = {
        {down, "Cannot fetch " + down + ": robots.txt could not be read (no answer from the host)"},
        {site.Url("/gone/"), "Cannot fetch " + site.Url("/gone/") + ": HTTP 404 Not Found"},
    };
    for (const auto& c : cases) {
        // The earlier files are rewritten for each case, so each case checks on its own that a
        // failed run leaves them untouched.
        WriteFileText("earlier page", m_Out + "sitemap.html");
        WriteFileText("earlier sitemap", m_Out + "sitemap.xml");
        const RunResult r = Run(c.Website);
        EXPECT_NE(r.Status, 0) << c.Website;
        EXPECT_NE(r.Err.find(c.Reason), std::string::npos) << r.Err;
        EXPECT_EQ(ReadFileText(m_Out + "sitemap.html"), "earlier page");
        EXPECT_EQ(ReadFileText(m_Out + "sitemap.xml"), "earlier sitemap");
        // Exactly two files: the failed run added nothing beside the earlier maps.
        EXPECT_EQ(QDir(QString::fromStdString(m_Out)).entryList(QDir::Files).size(), 2);
    }
}

TEST_F(SpiderUnattended, CredentialsOfTheStartAddressAreSentAndNeverWritten) {
    FixtureSite site;
    ASSERT_TRUE(site.Serve({
                               {"index.html", "<title>Home</title><a href=\"a.html\">A</a>"},
                               {"a.html", "<title>A</title><a href=\"%P%b.html\">B</a>"},
                               {"b.html", "<title>B</title>"},
                           })
                    .empty());
    const std::string url = site.Url("/");
    const std::string withCredentials = "http://ann:s3cr%40t@" + url.substr(7);
    const RunResult r = Run(withCredentials);
    EXPECT_EQ(r.Status, 0) << r.Err;
    const std::string xml = ReadFileText(m_Out + "sitemap.xml");
    const std::string page = ReadFileText(m_Out + "sitemap.html");
    EXPECT_NE(xml.find("<loc>" + site.Url("/b.html") + "</loc>"), std::string::npos) << xml;
    // Neither the user name nor the password may show in the sitemap, the page or standard error.
    for (const std::string& text : {xml, page, r.Err}) {
        EXPECT_EQ(text.find("ann"), std::string::npos) << text;
        EXPECT_EQ(text.find("s3cr"), std::string::npos) << text;
    }
    // Every request (robots.txt and the three pages) carried them as basic
    // authentication.
    const std::vector<std::string> sent = site.Server().Authorizations();
    // Four requests are expected: robots.txt and the three pages.
    ASSERT_EQ(sent.size(), 4u);
    for (const std::string& line : sent)
        EXPECT_EQ(line, "Basic " + QByteArray("ann:s3cr@t").toBase64().toStdString());
}

// A site on https whose certificate a test authority signed, trusted for the
// run; the same files on a server whose certificate nobody vouches for; and a
// plain server that sends every request to the https one.
TEST_F(SpiderUnattended, HttpsSitesCrawlWithTheirCertificatesChecked) {
    TestAuthority authority;
    ASSERT_EQ(authority.Make(), "");
    // trust is held for the whole test, while both runs take place.
    TrustOnly trust(authority.AuthorityFile());
    NginxServer secure, untrusted, plain;
    ASSERT_EQ(secure.StartTls(authority.ServerCertificate(), authority.ServerKey()), "");
    ASSERT_EQ(untrusted.StartTls(authority.UntrustedCertificate(), authority.UntrustedKey()), "");
    // The plain server answers every request with a 301 to the same path on the secure one.
    ASSERT_EQ(plain.Start("return 301 " + secure.Url("") + "$request_uri;"), "");
    const QDateTime modified(QDate(2021, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    for (NginxServer* server : {&secure, &untrusted}) {
        ASSERT_TRUE(WriteSiteFile(server->Site("index.html"),
                                  "<title>Home</title><a href=\"a.html\">A</a>", modified));
        ASSERT_TRUE(WriteSiteFile(server->Site("a.html"), "<title>A</title>", modified));
    }

    RunResult r = Run(plain.Url("/"));
    EXPECT_EQ(r.Status, 0) << r.Err;
    const std::string xml = ReadFileText(m_Out + "sitemap.xml");
    for (const char* path : {"/", "/a.html"})
        EXPECT_NE(xml.find("<loc>" + secure.Url(path) + "</loc>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("http://"), xml.find("http://www.sitemaps.org")) << xml;

    // The earlier sitemap is overwritten here so the failed run can be shown to leave it as it
    // was.
    WriteFileText("earlier sitemap", m_Out + "sitemap.xml");
    r = Run(untrusted.Url("/"));
    EXPECT_NE(r.Status, 0);
    EXPECT_NE(r.Err.find("Cannot fetch " + untrusted.Url("/") +
                         ": robots.txt could not be read (the server's certificate was refused ("),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(ReadFileText(m_Out + "sitemap.xml"), "earlier sitemap");
    // The certificate is refused before any request is made, so the untrusted server logs none.
    EXPECT_TRUE(untrusted.Requests().empty());
}
