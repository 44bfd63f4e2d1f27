// "tessaly map" as scripts run it: the program as a process, in a home of
// the test's own, against a folder copied from the test data or a scripted
// site served from the test process.
#include "FileRoutines.h"
#include "LoopbackPort.h"
#include "ProfileFile.h"
#include "ProfileOptions.h"
#include "PyftpdlibServer.h"
#include "ScriptedHttpServer.h"
#include "ServerStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// Outcome of one child process. Ms counts from just before start to after the wait or kill, so
// process start-up is included.
struct MapResult {
    int Status = -1;   // -1 when it crashed or was killed
    bool Ended = true; // false when the time limit killed it
    std::string Out, Err;
    qint64 Ms = 0;
};

// Substring check used by the assertions on output text and on written files.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Page replies of the scripted site.
ScriptedHttpServer::Reply Page(const QByteArray& body) {
    // Content-Length is computed from the body, so the crawler reads exactly the page and no more.
    return ScriptedHttpServer::Plain("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                     "Content-Length: " +
                                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

// A small site with one page for each thing the crawl judges: a page at the
// second link level, one robots.txt disallows, one that asks not to be
// indexed, one whose canonical address is another page, one linked only
// with rel="nofollow".
void ScriptSite(ScriptedHttpServer& server) {
    // The declared length 34 is the 14 bytes of the User-agent line plus the 20 of the Disallow
    // line, newlines included.
    server.Script("/robots.txt",
                  {ScriptedHttpServer::Plain("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                             "Content-Length: 34\r\n\r\n"
                                             "User-agent: *\nDisallow: /private/\n")});
    // The home page links every other page. By default /a.html is kept, and /deep/c.html is
    // reached only through it, at the second link level.
    server.Script("/", {Page("<title>Home</title><a href=\"/a.html\">A</a>"
                             "<a href=\"/private/p.html\">P</a><a href=\"/noindex.html\">N</a>"
                             "<a href=\"/canon.html\">C</a>"
                             "<a href=\"/nf.html\" rel=\"nofollow\">F</a>")});
    server.Script("/a.html", {Page("<title>A</title><a href=\"/deep/c.html\">C</a>")});
    server.Script("/deep/c.html", {Page("<title>Deep</title>")});
    server.Script("/private/p.html", {Page("<title>Private</title>")});
    server.Script(
        "/noindex.html",
        {Page("<head><meta name=\"robots\" content=\"noindex\"><title>N</title></head>")});
    // The canonical link uses the server's absolute address of /a.html, so the crawl treats
    // /canon.html as a duplicate of a page it already lists.
    server.Script("/canon.html", {Page("<head><link rel=\"canonical\" href=\"" +
                                       QByteArray::fromStdString(server.Url("/a.html")) +
                                       "\"><title>C</title></head>")});
    server.Script("/nf.html", {Page("<title>NF</title>")});
}

// Wraps the argument in single quotes for sh or bash. Each embedded quote closes the quoting, adds
// an escaped quote and reopens, so it's becomes 'it'\''s'.
std::string ShellQuoted(const QString& arg) {
    std::string s = arg.toStdString(), out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Each test runs in its own temporary home, holding a copy of the local sample site in m_Site and
// an empty output folder in m_Out.
class MapCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_Home.isValid());
        m_Root = m_Home.path().toStdString() + "/";
        m_Site = m_Root + "site/";
        m_Out = m_Root + "out/";
        fs::copy(TESSALY_TEST_DATA "/localsite", m_Site, fs::copy_options::recursive);
        // The sample's own sitemap.html is a page of the site, not a map.
        fs::remove(m_Site + "sitemap.html");
        fs::create_directories(m_Out);
    }

    // Child environment. HOME and the XDG config and data roots point into the test's home, so
    // saved sites are read from StoreFile and nothing outside the temporary folder is touched.
    QProcessEnvironment Env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
            env.remove(name);
        // Anything of the desktop would fail to start here.
        env.insert("QT_QPA_PLATFORM", "no-such-platform");
        env.insert("HOME", m_Home.path());
        env.insert("XDG_CONFIG_HOME", m_Home.path() + "/config");
        env.insert("XDG_DATA_HOME", m_Home.path() + "/data");
        return env;
    }

    // Runs "tessaly ARGS" (or the program given) while the test's own
    // events run, so a scripted site in this process answers it.
    MapResult Run(const QStringList& args, int limitMs = 60000,
                  const std::function<void(QProcess&)>& whileRunning = {},
                  const QString& program = TESSALY_EXE) {
        // The wait below runs a local event loop rather than blocking. A scripted server in this
        // process can then accept and answer the child's requests while it runs.
        QProcess p;
        p.setProcessEnvironment(Env());
        p.setWorkingDirectory(m_Home.path());
        QElapsedTimer clock;
        clock.start();
        p.start(program, args);
        MapResult r;
        // If the process never starts within 10 seconds, the result reports Ended false and Status
        // -1.
        if (!p.waitForStarted(10000)) {
            r.Ended = false;
            return r;
        }
        // Runs after the start and before the wait. Callers use it to pump events and send signals
        // at a chosen moment.
        if (whileRunning)
            whileRunning(p);
        QEventLoop loop;
        // The loop ends on whichever comes first, the process finishing or the time limit.
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        // The process may already have finished during whileRunning. The finished signal would
        // then not fire again, and exec would sit out the whole limit.
        if (p.state() != QProcess::NotRunning)
            loop.exec();
        // Still running after the limit: the process is killed and reaped, and Ended false marks
        // the result so Status stays -1.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            r.Ended = false;
        }
        r.Ms = clock.elapsed();
        r.Out = p.readAllStandardOutput().toStdString();
        r.Err = p.readAllStandardError().toStdString();
        // A killed or crashed run keeps Status -1, so tests expecting 0, 1, 2 or 130 fail visibly.
        if (r.Ended && p.exitStatus() == QProcess::NormalExit)
            r.Status = p.exitCode();
        return r;
    }
    MapResult Map(QStringList args, int limitMs = 60000,
                  const std::function<void(QProcess&)>& whileRunning = {}) {
        // Every call through Map runs the map subcommand; Run alone is used for other commands and
        // programs.
        args.prepend("map");
        return Run(args, limitMs, whileRunning);
    }

    QString Q(const std::string& s) const { return QString::fromStdString(s); }
    // A folder source needs --website to form addresses. The XML goes to m_Out, which several
    // tests empty between runs.
    QStringList LocalArgs() const {
        return {Q(m_Site), "--website", "http://www.example.com/", "--xml",
                Q(m_Out + "sitemap.xml")};
    }
    std::string Xml() const {
        // Returns an empty string when no sitemap was written, so substring checks fail rather
        // than the read erroring.
        return FileExists(m_Out + "sitemap.xml") ? ReadFileText(m_Out + "sitemap.xml") : "";
    }

    std::string StoreFile() const {
        // The store file lives under the XDG_CONFIG_HOME that Env gives the child, so saved sites
        // are seen by the program.
        return m_Root + "config/Quorvane Software/Tessaly/user-store.reg";
    }
    // Replaces the whole saved-site list with one loopback FTP entry using the test server's user
    // name, a chosen password and a chosen port.
    void SaveSite(const std::string& name, quint16 port, const std::string& password) {
        TServerData s;
        s.ItemName = name;
        s.HostName = "127.0.0.1";
        s.Port = port;
        s.Username = PyftpdlibServer::kUser;
        s.Password = password;
        s.SavePassword = true;
        s.PassiveMode = true;
        s.Timeout = 10;
        std::vector<TServerData> list = {s};
        std::string error;
        ASSERT_TRUE(TServerStore(TUserStore(StoreFile())).SaveProfiles(list, error)) << error;
    }

    QTemporaryDir m_Home;
    std::string m_Root, m_Site, m_Out;
};

QJsonObject JsonOf(const MapResult& r) {
    // Parses all of standard output as one JSON document. Non-fatal checks let the test go on; on
    // bad output an empty object is returned, so each later field check fails on its own.
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.Out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.Out;
    EXPECT_TRUE(doc.isObject()) << r.Out;
    return doc.object();
}

TEST_F(MapCommand, WrongUsageExitsTwoWithTheReasonAndTheUsage) {
    struct Case {
        QStringList Args;
        std::string Reason;
    };
    // Points inside m_Out so the final check can prove that no case wrote anything.
    const QString xml = Q(m_Out + "s.xml");
    const Case cases[] = {
        {{}, "give a SOURCE"},
        {{"--xml", xml}, "give a SOURCE"},
        {{"http://example.com/", "--xml", xml, "--bogus"}, "unknown option \"--bogus\""},
        {{"http://example.com/", "--xml"}, "--xml needs a value"},
        {{"http://example.com/", "--xml", Q(m_Out + "s.txt")}, "ending in \".xml\""},
        {{"http://example.com/"}, "nothing to write"},
        {{"http://example.com/", "--xml", xml, "--format", "grid"},
         "--format takes list, tree or paragraph, not \"grid\""},
        {{"http://example.com/", "--xml", xml, "--protocol", "1.0"},
         "--protocol takes 0.9 or 0.84"},
        {{"http://example.com/", "--xml", xml, "--changefreq", "often"}, "--changefreq takes"},
        {{"http://example.com/", "--xml", xml, "--priority", "1.5"}, "--priority takes a number"},
        {{"http://example.com/", "--xml", xml, "--priority", "nan"}, "--priority takes a number"},
        {{"http://example.com/", "--xml", xml, "--max-pages", "-1"}, "--max-pages takes a whole"},
        {{"http://example.com/", "--xml", xml, "--max-depth", "2x"}, "--max-depth takes a whole"},
        {{"http://example.com/", "--xml", xml, "--max-minutes=99999999999"},
         "--max-minutes takes a whole"},
        {{"http://example.com/", "--xml", xml, "--rate", "1001"}, "--rate takes a number"},
        {{"http://example.com/", "--xml", xml, "--connections", "17"},
         "--connections takes a whole number from 1 to 16"},
        {{"http://example.com/", "--xml", xml, "--connections", "0"}, "--connections takes"},
        {{"http://example.com/", "--xml", xml, "--user-agent", "Bot\r\nX-Evil: 1"},
         "without line ends"},
        {{"http://example.com/", "--xml", xml, "--quiet=yes"}, "--quiet takes no value"},
        {{"http://example.com/", "http://example.org/", "--xml", xml}, "one SOURCE at a time"},
        {{Q(m_Root + "nowhere"), "--xml", xml},
         "neither an http:// or https:// address nor a folder"},
        {{Q(m_Site + "index.html"), "--xml", xml}, "is a file"},
        {{Q(m_Site), "--xml", xml}, "a folder needs --website"},
        {{Q(m_Site), "--website", "www.example.com", "--xml", xml}, "--website takes an http://"},
        {{"http://example.com/", "--website", "http://example.com/", "--xml", xml},
         "--website is for a folder"},
        {{"http://example.com/", "--html", Q(m_Out + "m.xml")}, "would both be"},
        {{"http://example.com/", "--html", xml, "--xml", xml}, "would both be"},
        {{"http://example.com/", "--xml", xml, "--upload-folder", "/x"},
         "--upload-folder needs --upload"},
        {{"http://example.com/", "--xml", xml, "--upload", "a\\b"}, "--upload"},
    };
    // The trace shows each case's arguments when one of its checks fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        MapResult r = Map(c.Args);
        EXPECT_EQ(r.Status, 2);
        // rfind with position 0 checks that the error text begins with the command's prefix.
        EXPECT_EQ(r.Err.rfind("tessaly map: ", 0), 0u) << r.Err;
        // Only the first line of the error output is searched. Usage text further down, which
        // repeats option names, cannot satisfy the expected reason.
        EXPECT_TRUE(Has(r.Err.substr(0, r.Err.find('\n')), c.Reason)) << r.Err;
        EXPECT_TRUE(Has(r.Err, "Usage: tessaly map SOURCE [options]")) << r.Err;
        EXPECT_EQ(r.Out, "");
    }
    // Usage errors are caught before any file is written.
    EXPECT_TRUE(fs::is_empty(m_Out));
}

TEST_F(MapCommand, HelpListsBothFormsAndTheMapOptions) {
    // The top-level help lists both the profile form and the map form.
    MapResult all = Run({"--help"});
    EXPECT_EQ(all.Status, 0);
    EXPECT_TRUE(Has(all.Out, "Usage: tessaly [PROFILE.qvt] [-auto]\n")) << all.Out;
    EXPECT_TRUE(Has(all.Out, "tessaly map SOURCE [options]\n")) << all.Out;
    // "--help" wins over anything else given with it.
    for (const QStringList& args :
         {QStringList{"map", "--help"}, QStringList{"map", "-h", "--bogus"}}) {
        MapResult map = Run(args);
        EXPECT_EQ(map.Status, 0);
        EXPECT_EQ(map.Err, "");
        // Each option must appear indented by two spaces and followed by a space. That way --max
        // cannot be matched by --max-pages, nor --upload by --upload-folder.
        for (const char* option : {"--html",
                                   "--xml",
                                   "--format",
                                   "--protocol",
                                   "--changefreq",
                                   "--priority",
                                   "--no-titles",
                                   "--ignore-robots",
                                   "--keep-noindex",
                                   "--keep-canonicalized",
                                   "--follow-nofollow",
                                   "--max-pages",
                                   "--max-depth",
                                   "--max-minutes",
                                   "--rate",
                                   "--connections",
                                   "--user-agent",
                                   "--upload",
                                   "--upload-folder",
                                   "--save-profile",
                                   "--force",
                                   "--quiet",
                                   "--json",
                                   "--website",
                                   "--profile"})
            EXPECT_TRUE(Has(map.Out, std::string("  ") + option + " ")) << option;
    }
}

// The window needs a display, and a build that has one; the map command
// and unattended runs need neither.
TEST_F(MapCommand, AskingForTheWindowWhereThereIsNoneSaysWhatToDoInstead) {
    // QT_QPA_PLATFORM is removed as well, so the program falls back to its default platform and
    // must notice itself that there is no display.
    QProcessEnvironment env = Env();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_Home.path());
    p.start(TESSALY_EXE, {"site.qvt"});
    ASSERT_TRUE(p.waitForFinished(20000));
    // Both kinds of build refuse with status 2 but point to different commands, chosen by
    // TESSALY_WINDOW_BUILT.
    EXPECT_EQ(p.exitCode(), 2);
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_TRUE(Has(err, TESSALY_WINDOW_BUILT ? "there is no display to show the window on"
                                              : "this build of Tessaly has no window"))
        << err;
    EXPECT_TRUE(Has(err, TESSALY_WINDOW_BUILT ? "tessaly -auto PROFILE.qvt" : "tessaly map SOURCE"))
        << err;
}

// What each choice of the maps changes in a local folder's files.
TEST_F(MapCommand, EachOutputOptionChangesTheFiles) {
    struct Case {
        const char* What;
        QStringList Args;
        std::function<void(const std::string& html, const std::string& xml)> Check;
        bool Page; // the HTML page is written
    };
    // The page path is shared by the cases. The Page flag says whether a case expects it to exist.
    const std::string page = m_Out + "map.html";
    const Case cases[] = {
        {"--xml alone writes only the sitemap, under the --website address",
         {},
         [](const std::string&, const std::string& xml) {
             EXPECT_TRUE(Has(xml, "<loc>http://www.example.com/docs/guide.html</loc>")) << xml;
             EXPECT_TRUE(Has(xml, "http://www.sitemaps.org/schemas/sitemap/0.9"));
         },
         false},
        {"--html writes the page too, in list form",
         {"--html", Q(page)},
         [](const std::string& html, const std::string&) {
             EXPECT_TRUE(Has(html, "<ul")) << html;
             EXPECT_FALSE(Has(html, "show_hide"));
         },
         true},
        {"--format tree",
         {"--html", Q(page), "--format", "tree"},
         [](const std::string& html, const std::string&) { EXPECT_TRUE(Has(html, "show_hide")); },
         true},
        {"--format paragraph",
         {"--html", Q(page), "--format", "PARAGRAPH"},
         [](const std::string& html, const std::string&) {
             EXPECT_TRUE(Has(html, "<p"));
             EXPECT_FALSE(Has(html, "<ul"));
         },
         true},
        {"the page's titles by default",
         {"--html", Q(page)},
         [](const std::string& html, const std::string&) {
             EXPECT_TRUE(Has(html, ">Secret</a>")) << html;
         },
         true},
        {"--no-titles names the pages by their file names",
         {"--html", Q(page), "--no-titles"},
         [](const std::string& html, const std::string&) {
             EXPECT_TRUE(Has(html, ">secret.html</a>")) << html;
             EXPECT_FALSE(Has(html, ">Secret</a>"));
         },
         true},
        {"--protocol 0.84",
         {"--protocol", "0.84"},
         [](const std::string&, const std::string& xml) {
             EXPECT_TRUE(Has(xml, "http://www.google.com/schemas/sitemap/0.84")) << xml;
         },
         false},
        {"--changefreq weekly",
         {"--changefreq", "weekly"},
         [](const std::string&, const std::string& xml) {
             EXPECT_TRUE(Has(xml, "<changefreq>weekly</changefreq>")) << xml;
             EXPECT_FALSE(Has(xml, "<changefreq>monthly</changefreq>"));
         },
         false},
        {"--priority 0.3",
         {"--priority=0.3"},
         [](const std::string&, const std::string& xml) {
             EXPECT_TRUE(Has(xml, "<priority>0.3</priority>")) << xml;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Emptied before each case, so files from an earlier case cannot satisfy this one.
        fs::remove_all(m_Out);
        fs::create_directories(m_Out);
        MapResult r = Map(LocalArgs() + c.Args);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(FileExists(page), c.Page);
        // Cases without a page get an empty string for the HTML.
        c.Check(c.Page ? ReadFileText(page) : "", Xml());
    }
    // --html alone: the sitemap goes beside the page.
    fs::remove_all(m_Out);
    fs::create_directories(m_Out);
    // With --html map.html and no --xml, the sitemap is named after the page, map.xml. That same
    // rule makes "--html m.xml" collide in the usage cases.
    MapResult r = Map({Q(m_Site), "--website", "http://www.example.com/", "--html", Q(page)});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(Has(ReadFileText(m_Out + "map.xml"), "<urlset"));
}

// What each switch and limit of the crawl changes, on a site with a page for
// each thing the crawl judges.
TEST_F(MapCommand, EachCrawlOptionChangesWhatIsListed) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.Listening());
    ScriptSite(server);
    // The scripted server's base address. Expected entries are built with server.Url(path) so they
    // match exactly.
    const std::string u = server.Url("");
    struct Case {
        const char* What;
        QStringList Args;
        std::set<std::string> Listed;
        std::function<void(const QJsonObject&)> Check;
    };
    // What a default crawl lists: the home page, /a.html and the second-level /deep/c.html. The
    // robots-blocked, noindex, canonicalized and nofollow pages are left out.
    const std::set<std::string> plain = {"/", "/a.html", "/deep/c.html"};
    // Each switch that keeps one more page lists the default three plus that page.
    auto with = [&](const char* page) {
        std::set<std::string> s = plain;
        s.insert(page);
        return s;
    };
    const Case cases[] = {
        {"nothing changed: what robots.txt, noindex and the canonical leave out is counted",
         {},
         plain,
         [](const QJsonObject& j) {
             QJsonObject left = j["leftOut"].toObject();
             EXPECT_EQ(left["robotsTxt"].toInt(), 1);
             EXPECT_EQ(left["noindex"].toInt(), 1);
             EXPECT_EQ(left["canonical"].toInt(), 1);
             // With no limit set, limit.reached is JSON null.
             EXPECT_TRUE(j["limit"].toObject()["reached"].isNull());
         }},
        {"--ignore-robots",
         {"--ignore-robots"},
         with("/private/p.html"),
         [](const QJsonObject& j) { EXPECT_EQ(j["leftOut"].toObject()["robotsTxt"].toInt(), 0); }},
        {"--keep-noindex",
         {"--keep-noindex"},
         with("/noindex.html"),
         [](const QJsonObject& j) { EXPECT_EQ(j["leftOut"].toObject()["noindex"].toInt(), 0); }},
        {"--keep-canonicalized",
         {"--keep-canonicalized"},
         with("/canon.html"),
         [](const QJsonObject& j) { EXPECT_EQ(j["leftOut"].toObject()["canonical"].toInt(), 0); }},
        {"--follow-nofollow", {"--follow-nofollow"}, with("/nf.html"), {}},
        {"--max-pages 2",
         {"--max-pages", "2"},
         {"/", "/a.html"},
         [](const QJsonObject& j) {
             EXPECT_EQ(j["counts"].toObject()["found"].toInt(), 2);
             EXPECT_EQ(j["limit"].toObject()["reached"].toString(), "pages");
         }},
        {"--max-depth 1",
         {"--max-depth", "1"},
         {"/", "/a.html"},
         [](const QJsonObject& j) {
             EXPECT_EQ(j["limit"].toObject()["reached"].toString(), "depth");
             EXPECT_TRUE(
                 Has(j["limit"].toObject()["line"].toString().toStdString(), "depth limit (1)"));
         }},
    };
    const std::vector<std::string> all = {
        "/",           "/a.html", "/deep/c.html", "/private/p.html", "/noindex.html",
        "/canon.html", "/nf.html"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Removed before each run, so a case that writes nothing cannot pass on an earlier case's
        // file.
        fs::remove(m_Out + "sitemap.xml");
        MapResult r = Map(
            QStringList{Q(server.Url("/")), "--xml", Q(m_Out + "sitemap.xml"), "--json"} + c.Args);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const std::string xml = Xml();
        // Each of the seven paths is checked both ways: listed exactly when the case expects it.
        for (const std::string& path : all)
            EXPECT_EQ(Has(xml, "<loc>" + server.Url(path) + "</loc>"), c.Listed.count(path) == 1)
                << path << "\n"
                << xml;
        if (c.Check)
            c.Check(JsonOf(r));
    }

    // The agent text goes into every request.
    server.Requests.clear();
    MapResult r = Map({Q(server.Url("/")), "--xml", Q(m_Out + "sitemap.xml"), "--user-agent",
                       "ScriptBot/2.0 (+http://bot.example/)"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_FALSE(server.Requests.empty());
    for (const QByteArray& request : server.Requests)
        EXPECT_TRUE(request.contains("\r\nUser-Agent: ScriptBot/2.0 (+http://bot.example/)\r\n"))
            << request.toStdString();
}

TEST_F(MapCommand, JsonIsOneObjectWithTheOutcomeCountsFilesAndTimes) {
    MapResult r = Map(LocalArgs() + QStringList{"--html", Q(m_Out + "map.html"), "--json"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // One object on one line, and nothing else on standard output.
    ASSERT_FALSE(r.Out.empty());
    // Exactly one newline in standard output: the JSON object ends the single line.
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 1) << r.Out;
    QJsonObject j = JsonOf(r);
    QJsonObject outcome = j["outcome"].toObject();
    EXPECT_TRUE(outcome["success"].toBool());
    EXPECT_FALSE(outcome["cancelled"].toBool());
    EXPECT_EQ(outcome["step"].toString(), "finished");
    EXPECT_EQ(outcome["message"].toString(), "");
    EXPECT_EQ(outcome["exitStatus"].toInt(), 0);
    QJsonObject counts = j["counts"].toObject();
    EXPECT_GT(counts["found"].toInt(), 3);
    EXPECT_GT(counts["folders"].toInt(), 0);
    QJsonArray written = j["files"].toObject()["written"].toArray();
    // Written files are listed page first, then sitemap.
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].toString().toStdString(), m_Out + "map.html");
    EXPECT_EQ(written[1].toString().toStdString(), m_Out + "sitemap.xml");
    EXPECT_TRUE(j["files"].toObject()["sent"].toArray().isEmpty());
    QJsonObject seconds = j["seconds"].toObject();
    for (const char* step : {"check", "search", "write", "upload"})
        EXPECT_GE(seconds[step].toDouble(-1), 0) << step;
    EXPECT_FALSE(seconds.contains("open")); // no profile was opened
    // The total covers all steps, so it is at least the search step's time.
    EXPECT_GE(seconds["total"].toDouble(), seconds["search"].toDouble());

    // A failed step: its name and message, status 1, the message on
    // standard error too.
    r = Map({Q("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/"), "--xml",
             Q(m_Out + "x.xml"), "--json"});
    EXPECT_EQ(r.Status, 1) << r.Err;
    j = JsonOf(r);
    EXPECT_EQ(j["outcome"].toObject()["step"].toString(), "search");
    EXPECT_EQ(j["outcome"].toObject()["exitStatus"].toInt(), 1);
    const std::string message = j["outcome"].toObject()["message"].toString().toStdString();
    EXPECT_TRUE(Has(message, "The site maps were not written.")) << message;
    EXPECT_TRUE(Has(r.Err, message)) << r.Err;
    // A failed search leaves no partial sitemap behind.
    EXPECT_FALSE(FileExists(m_Out + "x.xml"));
}

TEST_F(MapCommand, ForceQuietAndForeignFiles) {
    // A file that is not a site map is not replaced without --force.
    WriteFileText("my notes\n", m_Out + "sitemap.xml");
    // The existing file is not a site map, so the run refuses with status 1, names the file, and
    // leaves it byte for byte.
    MapResult r = Map(LocalArgs());
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(Has(r.Err, "sitemap.xml")) << r.Err;
    EXPECT_EQ(ReadFileText(m_Out + "sitemap.xml"), "my notes\n");

    // --quiet: a run that goes well says nothing at all; one that fails
    // still says why.
    r = Map(LocalArgs() + QStringList{"--force", "--quiet"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_TRUE(Has(Xml(), "<urlset"));
    // The folder "no" does not exist, so writing fails. --quiet still reports the failure on
    // standard error.
    r = Map({Q(m_Site), "--website", "http://www.example.com/", "--xml", Q(m_Root + "no/s.xml"),
             "--quiet"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(Has(r.Err, "no/s.xml")) << r.Err;

    // Without --quiet a good run ends with what it wrote.
    r = Map(LocalArgs());
    EXPECT_EQ(r.Status, 0);
    // The closing message names the path written, ending with a full stop.
    EXPECT_TRUE(Has(r.Err, "Wrote " + m_Out + "sitemap.xml.")) << r.Err;
}

// A profile's values, and the list format opening it forces, give way to
// the command line's.
TEST_F(MapCommand, CommandLineOptionsWinOverTheProfile) {
    TMapProfile p;
    p.SetSpiderType(mstLocal);
    p.SetFileTypes(kDefaultFileTypes);
    p.SetIndexPage(m_Site + "index.html");
    p.SetWebsite("http://profile.example/");
    p.SetOutputFileName(m_Out + "profile.html");
    p.SetDefFreq(cfDaily);
    p.SetDefPri(0.9);
    p.SetAddImages(false);
    const std::string file = m_Root + "site.qvt";
    WriteFileText(ProfileToBytes(p), file);
    // Snapshot of the profile's bytes, used to prove that no command line below rewrites it.
    const std::string bytes = ReadFileText(file);

    // The profile alone.
    MapResult r = Map({"--profile", Q(file)});
    ASSERT_EQ(r.Status, 0) << r.Err;
    std::string xml = ReadFileText(m_Out + "profile.xml");
    EXPECT_TRUE(Has(xml, "<loc>http://profile.example/docs/guide.html</loc>")) << xml;
    EXPECT_TRUE(Has(xml, "<changefreq>daily</changefreq>"));
    EXPECT_FALSE(Has(ReadFileText(m_Out + "profile.html"), "show_hide"));

    // The command line over it.
    r = Map({"--profile", Q(file), "--website", "http://cli.example/", "--changefreq", "never",
             "--priority", "0.2", "--format", "tree", "--html", Q(m_Out + "cli.html")});
    ASSERT_EQ(r.Status, 0) << r.Err;
    xml = ReadFileText(m_Out + "cli.xml");
    EXPECT_TRUE(Has(xml, "<loc>http://cli.example/docs/guide.html</loc>")) << xml;
    EXPECT_FALSE(Has(xml, "profile.example"));
    EXPECT_TRUE(Has(xml, "<changefreq>never</changefreq>"));
    EXPECT_TRUE(Has(xml, "<priority>0.2</priority>"));
    EXPECT_TRUE(Has(ReadFileText(m_Out + "cli.html"), "show_hide"));
    // A SOURCE over the profile's folder, --xml over the place beside its page.
    fs::create_directories(m_Root + "other/sub");
    WriteFileText("<title>Other</title>", m_Root + "other/sub/o.html");
    r = Map({"--profile", Q(file), Q(m_Root + "other"), "--xml", Q(m_Out + "other.xml")});
    ASSERT_EQ(r.Status, 0) << r.Err;
    xml = ReadFileText(m_Out + "other.xml");
    EXPECT_TRUE(Has(xml, "<loc>http://profile.example/sub/o.html</loc>")) << xml;
    // The command line never writes the profile back.
    EXPECT_EQ(ReadFileText(file), bytes);

    // A profile that will not open is a failed open step.
    r = Map({"--profile", Q(m_Root + "missing.qvt"), "--json"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(JsonOf(r)["outcome"].toObject()["step"].toString(), "open");
}

TEST_F(MapCommand, SaveProfileKeepsTheChoicesOfTheCommandLine) {
    // A saved site on an unused loopback port: the upload step fails after the maps are written.
    SaveSite("Closed", UnusedLoopbackPort(), "secret");
    const std::string file = m_Root + "saved.qvt";
    MapResult r = Map(LocalArgs() + QStringList{"--save-profile",
                                                Q(file),
                                                "--protocol",
                                                "0.84",
                                                "--changefreq",
                                                "weekly",
                                                "--priority",
                                                "0.7",
                                                "--no-titles",
                                                "--ignore-robots",
                                                "--keep-noindex",
                                                "--keep-canonicalized",
                                                "--follow-nofollow",
                                                "--max-pages",
                                                "7",
                                                "--max-depth",
                                                "3",
                                                "--max-minutes",
                                                "9",
                                                "--rate",
                                                "2.5",
                                                "--connections",
                                                "3",
                                                "--user-agent",
                                                "SavedBot/1",
                                                "--upload",
                                                "Closed",
                                                "--upload-folder",
                                                "/maps"});
    // The maps are written, the upload fails: the profile was saved before.
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_TRUE(Has(Xml(), "<urlset")) << r.Err;
    TMapProfile p = ReadProfileFile(file);
    EXPECT_EQ(p.SpiderType(), mstLocal);
    EXPECT_EQ(p.IndexPage(), m_Site + "index.html");
    EXPECT_EQ(p.Website(), "http://www.example.com/");
    // A profile always has a page: the sitemap's place gives it its own.
    EXPECT_EQ(p.OutputFileName(), m_Out + "sitemap.html");
    EXPECT_EQ(p.FileTypes(), kDefaultFileTypes);
    EXPECT_EQ(p.SitemapProtocol(), spGoogle084);
    EXPECT_EQ(p.DefFreq(), cfWeekly);
    EXPECT_DOUBLE_EQ(p.DefPri(), 0.7);
    EXPECT_FALSE(p.UsePageTitles());
    EXPECT_FALSE(p.ObeyRobotsTxt());
    EXPECT_FALSE(p.LeaveOutNoindex());
    EXPECT_FALSE(p.LeaveOutCanonical());
    EXPECT_TRUE(p.FollowNofollow());
    EXPECT_EQ(p.MaxPages(), 7);
    EXPECT_EQ(p.MaxDepth(), 3);
    EXPECT_EQ(p.MaxMinutes(), 9);
    EXPECT_DOUBLE_EQ(p.MaxRate(), 2.5);
    EXPECT_EQ(p.Connections(), 3);
    EXPECT_EQ(p.UserAgent(), "SavedBot/1");
    EXPECT_EQ(p.ServerName(), "Closed");
    EXPECT_EQ(p.ServerDir(), "/maps");

    // The saved profile runs as the command line did.
    fs::remove(m_Out + "sitemap.xml");
    // Snapshot of the saved profile, to show that running it does not rewrite it.
    const std::string saved = ReadFileText(file);
    r = Map({"--profile", Q(file), "--quiet"});
    EXPECT_EQ(r.Status, 1); // the same closed site
    // The saved protocol choice carries over to the new run's sitemap.
    EXPECT_TRUE(Has(ReadFileText(m_Out + "sitemap.xml"), "sitemap/0.84"));
    EXPECT_EQ(ReadFileText(file), saved);

    // A sitemap not beside the page is said to be out of the profile's reach.
    r = Map(LocalArgs() +
            QStringList{"--html", Q(m_Root + "page.html"), "--save-profile", Q(file)});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(Has(r.Err, "The profile keeps the XML sitemap beside its page")) << r.Err;
    EXPECT_EQ(ReadProfileFile(file).OutputFileName(), m_Root + "page.html");

    // A profile that cannot be saved stops the run before the search.
    r = Map(LocalArgs() + QStringList{"--save-profile", Q(m_Root + "no/such/p.qvt"), "--json"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(Has(r.Err, "The profile was not saved.")) << r.Err;
    EXPECT_FALSE(JsonOf(r)["seconds"].toObject().contains("search"));
}

TEST_F(MapCommand, AnUploadSiteThatIsNotThereEndsTheRunBeforeTheSearch) {
    // An unknown saved site is caught in the check step, before any file is written.
    MapResult r = Map(LocalArgs() + QStringList{"--upload", "Nowhere", "--json"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(Has(r.Err, "the site \"Nowhere\" does not exist")) << r.Err;
    QJsonObject j = JsonOf(r);
    EXPECT_EQ(j["outcome"].toObject()["step"].toString(), "check");
    EXPECT_FALSE(FileExists(m_Out + "sitemap.xml"));
}

// SIGINT or SIGTERM while the crawl waits for a server that never answers:
// the run ends at once with status 130, and the maps of the run before stay
// as they were, with no file of the cancelled run beside them.
TEST_F(MapCommand, ASignalCancelsTheCrawlAndLeavesTheEarlierMaps) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.Listening());
    ScriptSite(server);
    // A silent reply replaces the scripted home page, so the crawl's request for "/" is never
    // answered.
    ScriptedHttpServer::Reply silent;
    silent.Silent = true;
    server.Script("/", {silent});
    const std::string earlierXml = "<?xml version=\"1.0\"?><urlset></urlset>\n";
    const std::string earlierPage = "<html>an earlier site map</html>\n";
    // Both signals are tried in turn. The earlier maps are rewritten before each, so each run
    // starts from the same files.
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        WriteFileText(earlierXml, m_Out + "sitemap.xml");
        WriteFileText(earlierPage, m_Out + "sitemap.html");
        server.Requests.clear();
        QElapsedTimer sent;
        // While waiting for the request, events are pumped so the in-process server can accept it,
        // for at most 20 seconds. The signal is sent only after that.
        MapResult r =
            Map({Q(server.Url("/")), "--html", Q(m_Out + "sitemap.html"), "--force", "--json"},
                30000, [&](QProcess& p) {
                    // Once the start page is asked for, the crawl waits.
                    QElapsedTimer waited;
                    waited.start();
                    auto asked = [&] {
                        for (const QByteArray& q : server.Requests)
                            if (q.startsWith("GET / "))
                                return true;
                        return false;
                    };
                    while (!asked() && waited.elapsed() < 20000)
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                    ASSERT_TRUE(asked());
                    // Timed from just before the signal, to show the run ends promptly rather than
                    // waiting out a request timeout.
                    sent.start();
                    ::kill(pid_t(p.processId()), signal);
                });
        ASSERT_TRUE(r.Ended);
        EXPECT_EQ(r.Status, 130) << r.Err;
        EXPECT_LT(sent.elapsed(), 10000);
        EXPECT_TRUE(Has(r.Err, "cancelled in the search step")) << r.Err;
        QJsonObject j = JsonOf(r);
        EXPECT_TRUE(j["outcome"].toObject()["cancelled"].toBool());
        EXPECT_EQ(j["outcome"].toObject()["exitStatus"].toInt(), 130);
        EXPECT_EQ(ReadFileText(m_Out + "sitemap.xml"), earlierXml);
        EXPECT_EQ(ReadFileText(m_Out + "sitemap.html"), earlierPage);
        // The folder holds only the two earlier files: the cancelled run left no other file beside
        // them.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_Out))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"sitemap.html", "sitemap.xml"}));
    }
}

// The progress: on a terminal one line drawn over in place; on a pipe plain
// lines, at most one a second. The site answers two requests a second.
TEST_F(MapCommand, ProgressIsOneLineOnATerminalAndPlainLinesOnAPipe) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.Listening());
    ScriptSite(server);
    // At 2 requests a second, the crawl's six requests are spaced half a second apart.
    const QStringList args = {Q(server.Url("/")), "--xml", Q(m_Out + "sitemap.xml"),
                              "--rate",           "2",     "--json"};

    MapResult piped = Map(args);
    ASSERT_EQ(piped.Status, 0) << piped.Err;
    // The rate held the crawl back: 6 requests, the first at once.
    const double search = JsonOf(piped)["seconds"].toObject()["search"].toDouble();
    EXPECT_GE(search, 2.0);
    // On a pipe the output has no carriage returns and no terminal escape sequences.
    EXPECT_EQ(piped.Err.find('\r'), std::string::npos) << piped.Err;
    EXPECT_EQ(piped.Err.find('\x1b'), std::string::npos) << piped.Err;
    int lines = 0;
    std::size_t at = 0;
    // Counts progress lines. Each must start at the beginning of a line and end with a newline.
    while ((at = piped.Err.find("Searching: ", at)) != std::string::npos) {
        ++lines;
        EXPECT_TRUE(at == 0 || piped.Err[at - 1] == '\n');
        at = piped.Err.find('\n', at);
        ASSERT_NE(at, std::string::npos);
    }
    EXPECT_GE(lines, 1) << piped.Err;
    // At most one line per whole second of search, plus one.
    EXPECT_LE(lines, int(search) + 1) << piped.Err;
    EXPECT_TRUE(Has(piped.Err, "/s, 0:0")) << piped.Err;

    // script(1) gives the program a terminal and copies what it shows.
    std::string command = ShellQuoted(TESSALY_EXE) + " map";
    for (const QString& a : args)
        command += " " + ShellQuoted(a);
    // The order matters. 2>&1 first points standard error at the terminal that script captures,
    // and then standard output (the JSON) goes to /dev/null.
    command += " 2>&1 >/dev/null";
    // script runs the command on a pseudo-terminal: -q for quiet, -e to pass on the command's exit
    // status, -c for the command. /dev/null as the typescript file means the copy of the screen
    // arrives only on script's own standard output.
    MapResult tty = Run({"-qec", Q(command), "/dev/null"}, 60000, {}, "script");
    ASSERT_EQ(tty.Status, 0) << tty.Out;
    EXPECT_TRUE(Has(tty.Out, "\rSearching: ")) << tty.Out;
    EXPECT_TRUE(Has(tty.Out, "\x1b[K")) << tty.Out;
    // Redrawn in place: many drawings, and no line end between them.
    int drawings = 0;
    // Counts every redraw, each starting with a carriage return.
    for (at = 0; (at = tty.Out.find("\rSearching: ", at)) != std::string::npos; ++at)
        ++drawings;
    EXPECT_GT(drawings, 3) << tty.Out;
    const std::size_t first = tty.Out.find("\rSearching: ");
    const std::size_t last = tty.Out.rfind("\rSearching: ");
    // No newline between the first and the last redraw: the progress stayed on one line.
    EXPECT_EQ(tty.Out.substr(first, last - first).find('\n'), std::string::npos) << tty.Out;
    // The line is cleared before the closing line.
    EXPECT_TRUE(Has(tty.Out, "\r\x1b[KFound ")) << tty.Out;
}

// The bash completion file, sourced into bash as bash-completion loads it,
// asked what it offers after each line typed so far.
TEST_F(MapCommand, BashCompletionOffersTheSubcommandOptionsWordsAndSites) {
    // A saved site whose name is offered after --upload. Completion only reads the store, so the
    // port is never contacted.
    SaveSite("My Site", 21, "secret");
    // Empty files in the child's working directory, offered where a profile or an XML path is
    // completed.
    WriteFileText("", m_Root + "a.qvt");
    WriteFileText("", m_Root + "b.xml");
    struct Case {
        QStringList Words; // the last is the word being completed
        QStringList Offered;
    };
    const Case cases[] = {
        {{"tessaly", "m"}, {"map"}},
        {{"tessaly", "--"}, {"--help", "--version"}},
        {{"tessaly", "a"}, {"a.qvt"}},
        {{"tessaly", "map", "--keep"}, {"--keep-noindex", "--keep-canonicalized"}},
        {{"tessaly", "map", "--max-p"}, {"--max-pages"}},
        {{"tessaly", "map", "--format", ""}, {"list", "tree", "paragraph"}},
        {{"tessaly", "map", "--protocol", "0.8"}, {"0.84"}},
        {{"tessaly", "map", "--changefreq", "w"}, {"weekly"}},
        {{"tessaly", "map", "--upload", ""}, {"My Site"}},
        {{"tessaly", "map", "--xml", "b"}, {"b.xml"}},
        {{"tessaly", "map", "--profile", "a"}, {"a.qvt"}},
        {{"tessaly", "map", "--max-pages", ""}, {}},
        {{"tessaly", "map", "si"}, {"site/"}},
        {{"tessaly", "map", "ht"}, {"http://", "https://"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Words.join(' ').toStdString());
        // Sources the completion script, sets COMP_WORDS and COMP_CWORD by hand the way bash
        // would, calls _tessaly, and prints each COMPREPLY entry on its own line.
        QString script = "source " +
                         Q(TESSALY_TEST_DATA "/../../resources/desktop/tessaly.bash-completion") +
                         "\nCOMP_WORDS=(";
        for (const QString& w : c.Words)
            script += Q(ShellQuoted(w)) + " ";
        // COMP_CWORD is the index of the last word, the one being completed.
        script += ")\nCOMP_CWORD=" + QString::number(c.Words.size() - 1) +
                  "\n_tessaly\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
        MapResult r = Run({"-c", script}, 30000, {}, "bash");
        ASSERT_EQ(r.Status, 0) << r.Err;
        QStringList offered = Q(r.Out).split('\n', Qt::SkipEmptyParts);
        QStringList expected = c.Offered;
        // Both lists are sorted, so only the set offered is compared, not its order.
        offered.sort();
        expected.sort();
        EXPECT_EQ(offered, expected) << r.Out;
    }
}

// Runs the map command tests against a local FTP server shared by the fixture, reached through
// s_server.
class PyftpdlibMapCommand : public WithFtpServer<MapCommand> {};

TEST_F(PyftpdlibMapCommand, UploadSendsTheMapsToTheSiteAndFolder) {
    // s_ok is false when the FTP server could not be started, and s_why says why.
    ASSERT_TRUE(s_ok) << s_why;
    SaveSite("Local FTP", s_server->Port(), PyftpdlibServer::kPass);
    // The /maps folder is made in advance; the second run below uploads to /new, which does not
    // exist yet.
    QDir(s_server->Home()).mkpath("maps");
    MapResult r = Map(LocalArgs() +
                      QStringList{"--upload", "Local FTP", "--upload-folder", "/maps", "--json"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    QFile sent(s_server->Home() + "/maps/sitemap.xml");
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(sent.readAll().toStdString(), Xml());
    // Only the sitemap was written, and only it was sent: no page, no images.
    QJsonObject files = JsonOf(r)["files"].toObject();
    EXPECT_EQ(files["sent"].toArray(), QJsonArray{Q(m_Out + "sitemap.xml")});
    // The bytes sent equal the local sitemap's size, the only file sent.
    EXPECT_EQ(files["bytesSent"].toInteger(), qint64(Xml().size()));
    EXPECT_EQ(QDir(s_server->Home() + "/maps").entryList(QDir::Files), QStringList{"sitemap.xml"});
    EXPECT_TRUE(Has(r.Err, "Sent 1 file to \"Local FTP\"")) << r.Err;

    // The page with its images, into a folder the server does not have yet.
    r = Map(LocalArgs() + QStringList{"--html", Q(m_Out + "map.html"), "--upload", "Local FTP",
                                      "--upload-folder", "/new"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    QStringList names = QDir(s_server->Home() + "/new").entryList(QDir::Files);
    names.sort();
    // With --html, the page, its three images and the sitemap are sent. The missing folder was
    // created on the server.
    EXPECT_EQ(names,
              (QStringList{"map.html", "sitemap.xml", "smfile.gif", "smfolder.gif", "smimg.gif"}));
}

} // namespace
} // namespace tessaly
