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

struct MapResult {
    int status = -1;   // -1 when it crashed or was killed
    bool ended = true; // false when the time limit killed it
    std::string out, err;
    qint64 ms = 0;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Page replies of the scripted site.
ScriptedHttpServer::Reply Page(const QByteArray& body) {
    return ScriptedHttpServer::Plain("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                     "Content-Length: " +
                                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

// A small site with one page for each thing the crawl judges: a page at the
// second link level, one robots.txt disallows, one that asks not to be
// indexed, one whose canonical address is another page, one linked only
// with rel="nofollow".
void ScriptSite(ScriptedHttpServer& server) {
    server.Script("/robots.txt",
                  {ScriptedHttpServer::Plain("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                             "Content-Length: 34\r\n\r\n"
                                             "User-agent: *\nDisallow: /private/\n")});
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
    server.Script("/canon.html", {Page("<head><link rel=\"canonical\" href=\"" +
                                       QByteArray::fromStdString(server.Url("/a.html")) +
                                       "\"><title>C</title></head>")});
    server.Script("/nf.html", {Page("<title>NF</title>")});
}

std::string ShellQuoted(const QString& arg) {
    std::string s = arg.toStdString(), out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class MapCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        root = home.path().toStdString() + "/";
        site = root + "site/";
        out = root + "out/";
        fs::copy(TESSALY_TEST_DATA "/localsite", site, fs::copy_options::recursive);
        // The sample's own sitemap.html is a page of the site, not a map.
        fs::remove(site + "sitemap.html");
        fs::create_directories(out);
    }

    QProcessEnvironment Env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
            env.remove(name);
        // Anything of the desktop would fail to start here.
        env.insert("QT_QPA_PLATFORM", "no-such-platform");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        return env;
    }

    // Runs "tessaly ARGS" (or the program given) while the test's own
    // events run, so a scripted site in this process answers it.
    MapResult Run(const QStringList& args, int limitMs = 60000,
                  const std::function<void(QProcess&)>& whileRunning = {},
                  const QString& program = TESSALY_EXE) {
        QProcess p;
        p.setProcessEnvironment(Env());
        p.setWorkingDirectory(home.path());
        QElapsedTimer clock;
        clock.start();
        p.start(program, args);
        MapResult r;
        if (!p.waitForStarted(10000)) {
            r.ended = false;
            return r;
        }
        if (whileRunning)
            whileRunning(p);
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        if (p.state() != QProcess::NotRunning)
            loop.exec();
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            r.ended = false;
        }
        r.ms = clock.elapsed();
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        if (r.ended && p.exitStatus() == QProcess::NormalExit)
            r.status = p.exitCode();
        return r;
    }
    MapResult Map(QStringList args, int limitMs = 60000,
                  const std::function<void(QProcess&)>& whileRunning = {}) {
        args.prepend("map");
        return Run(args, limitMs, whileRunning);
    }

    QString Q(const std::string& s) const { return QString::fromStdString(s); }
    QStringList LocalArgs() const {
        return {Q(site), "--website", "http://www.example.com/", "--xml", Q(out + "sitemap.xml")};
    }
    std::string Xml() const {
        return FileExists(out + "sitemap.xml") ? ReadFileText(out + "sitemap.xml") : "";
    }

    std::string StoreFile() const {
        return root + "config/Quorvane Software/Tessaly/user-store.reg";
    }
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

    QTemporaryDir home;
    std::string root, site, out;
};

QJsonObject JsonOf(const MapResult& r) {
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out;
    EXPECT_TRUE(doc.isObject()) << r.out;
    return doc.object();
}

TEST_F(MapCommand, WrongUsageExitsTwoWithTheReasonAndTheUsage) {
    struct Case {
        QStringList args;
        std::string reason;
    };
    const QString xml = Q(out + "s.xml");
    const Case cases[] = {
        {{}, "give a SOURCE"},
        {{"--xml", xml}, "give a SOURCE"},
        {{"http://example.com/", "--xml", xml, "--bogus"}, "unknown option \"--bogus\""},
        {{"http://example.com/", "--xml"}, "--xml needs a value"},
        {{"http://example.com/", "--xml", Q(out + "s.txt")}, "ending in \".xml\""},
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
        {{Q(root + "nowhere"), "--xml", xml},
         "neither an http:// or https:// address nor a folder"},
        {{Q(site + "index.html"), "--xml", xml}, "is a file"},
        {{Q(site), "--xml", xml}, "a folder needs --website"},
        {{Q(site), "--website", "www.example.com", "--xml", xml}, "--website takes an http://"},
        {{"http://example.com/", "--website", "http://example.com/", "--xml", xml},
         "--website is for a folder"},
        {{"http://example.com/", "--html", Q(out + "m.xml")}, "would both be"},
        {{"http://example.com/", "--html", xml, "--xml", xml}, "would both be"},
        {{"http://example.com/", "--xml", xml, "--upload-folder", "/x"},
         "--upload-folder needs --upload"},
        {{"http://example.com/", "--xml", xml, "--upload", "a\\b"}, "--upload"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        MapResult r = Map(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("tessaly map: ", 0), 0u) << r.err;
        EXPECT_TRUE(Has(r.err.substr(0, r.err.find('\n')), c.reason)) << r.err;
        EXPECT_TRUE(Has(r.err, "Usage: tessaly map SOURCE [options]")) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(MapCommand, HelpListsBothFormsAndTheMapOptions) {
    MapResult all = Run({"--help"});
    EXPECT_EQ(all.status, 0);
    EXPECT_TRUE(Has(all.out, "Usage: tessaly [PROFILE.qvt] [-auto]\n")) << all.out;
    EXPECT_TRUE(Has(all.out, "tessaly map SOURCE [options]\n")) << all.out;
    // "--help" wins over anything else given with it.
    for (const QStringList& args :
         {QStringList{"map", "--help"}, QStringList{"map", "-h", "--bogus"}}) {
        MapResult map = Run(args);
        EXPECT_EQ(map.status, 0);
        EXPECT_EQ(map.err, "");
        for (const char* option : {"--html",
                                   "--xml",
                                   "--format",
                                   "--protocol",
                                   "--changefreq",
                                   "--priority",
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
            EXPECT_TRUE(Has(map.out, std::string("  ") + option + " ")) << option;
    }
}

// The window needs a display, and a build that has one; the map command
// and unattended runs need neither.
TEST_F(MapCommand, AskingForTheWindowWhereThereIsNoneSaysWhatToDoInstead) {
    QProcessEnvironment env = Env();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.start(TESSALY_EXE, {"site.qvt"});
    ASSERT_TRUE(p.waitForFinished(20000));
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
        const char* what;
        QStringList args;
        std::function<void(const std::string& html, const std::string& xml)> check;
        bool page; // the HTML page is written
    };
    const std::string page = out + "map.html";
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
        SCOPED_TRACE(c.what);
        fs::remove_all(out);
        fs::create_directories(out);
        MapResult r = Map(LocalArgs() + c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(FileExists(page), c.page);
        c.check(c.page ? ReadFileText(page) : "", Xml());
    }
    // --html alone: the sitemap goes beside the page.
    fs::remove_all(out);
    fs::create_directories(out);
    MapResult r = Map({Q(site), "--website", "http://www.example.com/", "--html", Q(page)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(ReadFileText(out + "map.xml"), "<urlset"));
}

// What each switch and limit of the crawl changes, on a site with a page for
// each thing the crawl judges.
TEST_F(MapCommand, EachCrawlOptionChangesWhatIsListed) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.Listening());
    ScriptSite(server);
    const std::string u = server.Url("");
    struct Case {
        const char* what;
        QStringList args;
        std::set<std::string> listed;
        std::function<void(const QJsonObject&)> check;
    };
    const std::set<std::string> plain = {"/", "/a.html", "/deep/c.html"};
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
        SCOPED_TRACE(c.what);
        fs::remove(out + "sitemap.xml");
        MapResult r = Map(
            QStringList{Q(server.Url("/")), "--xml", Q(out + "sitemap.xml"), "--json"} + c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string xml = Xml();
        for (const std::string& path : all)
            EXPECT_EQ(Has(xml, "<loc>" + server.Url(path) + "</loc>"), c.listed.count(path) == 1)
                << path << "\n"
                << xml;
        if (c.check)
            c.check(JsonOf(r));
    }

    // The agent text goes into every request.
    server.requests.clear();
    MapResult r = Map({Q(server.Url("/")), "--xml", Q(out + "sitemap.xml"), "--user-agent",
                       "ScriptBot/2.0 (+http://bot.example/)"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(server.requests.empty());
    for (const QByteArray& request : server.requests)
        EXPECT_TRUE(request.contains("\r\nUser-Agent: ScriptBot/2.0 (+http://bot.example/)\r\n"))
            << request.toStdString();
}

TEST_F(MapCommand, JsonIsOneObjectWithTheOutcomeCountsFilesAndTimes) {
    MapResult r = Map(LocalArgs() + QStringList{"--html", Q(out + "map.html"), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One object on one line, and nothing else on standard output.
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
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
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].toString().toStdString(), out + "map.html");
    EXPECT_EQ(written[1].toString().toStdString(), out + "sitemap.xml");
    EXPECT_TRUE(j["files"].toObject()["sent"].toArray().isEmpty());
    QJsonObject seconds = j["seconds"].toObject();
    for (const char* step : {"check", "search", "write", "upload"})
        EXPECT_GE(seconds[step].toDouble(-1), 0) << step;
    EXPECT_FALSE(seconds.contains("open")); // no profile was opened
    EXPECT_GE(seconds["total"].toDouble(), seconds["search"].toDouble());

    // A failed step: its name and message, status 1, the message on
    // standard error too.
    r = Map({Q("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/"), "--xml",
             Q(out + "x.xml"), "--json"});
    EXPECT_EQ(r.status, 1) << r.err;
    j = JsonOf(r);
    EXPECT_EQ(j["outcome"].toObject()["step"].toString(), "search");
    EXPECT_EQ(j["outcome"].toObject()["exitStatus"].toInt(), 1);
    const std::string message = j["outcome"].toObject()["message"].toString().toStdString();
    EXPECT_TRUE(Has(message, "The site maps were not written.")) << message;
    EXPECT_TRUE(Has(r.err, message)) << r.err;
    EXPECT_FALSE(FileExists(out + "x.xml"));
}

TEST_F(MapCommand, ForceQuietAndForeignFiles) {
    // A file that is not a site map is not replaced without --force.
    WriteFileText("my notes\n", out + "sitemap.xml");
    MapResult r = Map(LocalArgs());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "sitemap.xml")) << r.err;
    EXPECT_EQ(ReadFileText(out + "sitemap.xml"), "my notes\n");

    // --quiet: a run that goes well says nothing at all; one that fails
    // still says why.
    r = Map(LocalArgs() + QStringList{"--force", "--quiet"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Has(Xml(), "<urlset"));
    r = Map({Q(site), "--website", "http://www.example.com/", "--xml", Q(root + "no/s.xml"),
             "--quiet"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "no/s.xml")) << r.err;

    // Without --quiet a good run ends with what it wrote.
    r = Map(LocalArgs());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Has(r.err, "Wrote " + out + "sitemap.xml.")) << r.err;
}

// A profile's values, and the list format opening it forces, give way to
// the command line's.
TEST_F(MapCommand, CommandLineOptionsWinOverTheProfile) {
    TMapProfile p;
    p.setSpiderType(mstLocal);
    p.setFileTypes(kDefaultFileTypes);
    p.setIndexPage(site + "index.html");
    p.setWebsite("http://profile.example/");
    p.setOutputFileName(out + "profile.html");
    p.setDefFreq(cfDaily);
    p.setDefPri(0.9);
    p.setAddImages(false);
    const std::string file = root + "site.qvt";
    WriteFileText(ProfileToBytes(p), file);
    const std::string bytes = ReadFileText(file);

    // The profile alone.
    MapResult r = Map({"--profile", Q(file)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string xml = ReadFileText(out + "profile.xml");
    EXPECT_TRUE(Has(xml, "<loc>http://profile.example/docs/guide.html</loc>")) << xml;
    EXPECT_TRUE(Has(xml, "<changefreq>daily</changefreq>"));
    EXPECT_FALSE(Has(ReadFileText(out + "profile.html"), "show_hide"));

    // The command line over it.
    r = Map({"--profile", Q(file), "--website", "http://cli.example/", "--changefreq", "never",
             "--priority", "0.2", "--format", "tree", "--html", Q(out + "cli.html")});
    ASSERT_EQ(r.status, 0) << r.err;
    xml = ReadFileText(out + "cli.xml");
    EXPECT_TRUE(Has(xml, "<loc>http://cli.example/docs/guide.html</loc>")) << xml;
    EXPECT_FALSE(Has(xml, "profile.example"));
    EXPECT_TRUE(Has(xml, "<changefreq>never</changefreq>"));
    EXPECT_TRUE(Has(xml, "<priority>0.2</priority>"));
    EXPECT_TRUE(Has(ReadFileText(out + "cli.html"), "show_hide"));
    // A SOURCE over the profile's folder, --xml over the place beside its page.
    fs::create_directories(root + "other/sub");
    WriteFileText("<title>Other</title>", root + "other/sub/o.html");
    r = Map({"--profile", Q(file), Q(root + "other"), "--xml", Q(out + "other.xml")});
    ASSERT_EQ(r.status, 0) << r.err;
    xml = ReadFileText(out + "other.xml");
    EXPECT_TRUE(Has(xml, "<loc>http://profile.example/sub/o.html</loc>")) << xml;
    // The command line never writes the profile back.
    EXPECT_EQ(ReadFileText(file), bytes);

    // A profile that will not open is a failed open step.
    r = Map({"--profile", Q(root + "missing.qvt"), "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(JsonOf(r)["outcome"].toObject()["step"].toString(), "open");
}

TEST_F(MapCommand, SaveProfileKeepsTheChoicesOfTheCommandLine) {
    SaveSite("Closed", UnusedLoopbackPort(), "secret");
    const std::string file = root + "saved.qvt";
    MapResult r = Map(LocalArgs() + QStringList{"--save-profile",
                                                Q(file),
                                                "--protocol",
                                                "0.84",
                                                "--changefreq",
                                                "weekly",
                                                "--priority",
                                                "0.7",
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
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Has(Xml(), "<urlset")) << r.err;
    TMapProfile p = ReadProfileFile(file);
    EXPECT_EQ(p.SpiderType(), mstLocal);
    EXPECT_EQ(p.IndexPage(), site + "index.html");
    EXPECT_EQ(p.Website(), "http://www.example.com/");
    // A profile always has a page: the sitemap's place gives it its own.
    EXPECT_EQ(p.OutputFileName(), out + "sitemap.html");
    EXPECT_EQ(p.FileTypes(), kDefaultFileTypes);
    EXPECT_EQ(p.SitemapProtocol(), spGoogle084);
    EXPECT_EQ(p.DefFreq(), cfWeekly);
    EXPECT_DOUBLE_EQ(p.DefPri(), 0.7);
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
    fs::remove(out + "sitemap.xml");
    const std::string saved = ReadFileText(file);
    r = Map({"--profile", Q(file), "--quiet"});
    EXPECT_EQ(r.status, 1); // the same closed site
    EXPECT_TRUE(Has(ReadFileText(out + "sitemap.xml"), "sitemap/0.84"));
    EXPECT_EQ(ReadFileText(file), saved);

    // A sitemap not beside the page is said to be out of the profile's reach.
    r = Map(LocalArgs() + QStringList{"--html", Q(root + "page.html"), "--save-profile", Q(file)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "The profile keeps the XML sitemap beside its page")) << r.err;
    EXPECT_EQ(ReadProfileFile(file).OutputFileName(), root + "page.html");

    // A profile that cannot be saved stops the run before the search.
    r = Map(LocalArgs() + QStringList{"--save-profile", Q(root + "no/such/p.qvt"), "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "The profile was not saved.")) << r.err;
    EXPECT_FALSE(JsonOf(r)["seconds"].toObject().contains("search"));
}

TEST_F(MapCommand, AnUploadSiteThatIsNotThereEndsTheRunBeforeTheSearch) {
    MapResult r = Map(LocalArgs() + QStringList{"--upload", "Nowhere", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "the site \"Nowhere\" does not exist")) << r.err;
    QJsonObject j = JsonOf(r);
    EXPECT_EQ(j["outcome"].toObject()["step"].toString(), "check");
    EXPECT_FALSE(FileExists(out + "sitemap.xml"));
}

// SIGINT or SIGTERM while the crawl waits for a server that never answers:
// the run ends at once with status 130, and the maps of the run before stay
// as they were, with no file of the cancelled run beside them.
TEST_F(MapCommand, ASignalCancelsTheCrawlAndLeavesTheEarlierMaps) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.Listening());
    ScriptSite(server);
    ScriptedHttpServer::Reply silent;
    silent.silent = true;
    server.Script("/", {silent});
    const std::string earlierXml = "<?xml version=\"1.0\"?><urlset></urlset>\n";
    const std::string earlierPage = "<html>an earlier site map</html>\n";
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        WriteFileText(earlierXml, out + "sitemap.xml");
        WriteFileText(earlierPage, out + "sitemap.html");
        server.requests.clear();
        QElapsedTimer sent;
        MapResult r =
            Map({Q(server.Url("/")), "--html", Q(out + "sitemap.html"), "--force", "--json"}, 30000,
                [&](QProcess& p) {
                    // Once the start page is asked for, the crawl waits.
                    QElapsedTimer waited;
                    waited.start();
                    auto asked = [&] {
                        for (const QByteArray& q : server.requests)
                            if (q.startsWith("GET / "))
                                return true;
                        return false;
                    };
                    while (!asked() && waited.elapsed() < 20000)
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                    ASSERT_TRUE(asked());
                    sent.start();
                    ::kill(pid_t(p.processId()), signal);
                });
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.status, 130) << r.err;
        EXPECT_LT(sent.elapsed(), 10000);
        EXPECT_TRUE(Has(r.err, "cancelled in the search step")) << r.err;
        QJsonObject j = JsonOf(r);
        EXPECT_TRUE(j["outcome"].toObject()["cancelled"].toBool());
        EXPECT_EQ(j["outcome"].toObject()["exitStatus"].toInt(), 130);
        EXPECT_EQ(ReadFileText(out + "sitemap.xml"), earlierXml);
        EXPECT_EQ(ReadFileText(out + "sitemap.html"), earlierPage);
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(out))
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
    const QStringList args = {Q(server.Url("/")), "--xml", Q(out + "sitemap.xml"),
                              "--rate",           "2",     "--json"};

    MapResult piped = Map(args);
    ASSERT_EQ(piped.status, 0) << piped.err;
    // The rate held the crawl back: 6 requests, the first at once.
    const double search = JsonOf(piped)["seconds"].toObject()["search"].toDouble();
    EXPECT_GE(search, 2.0);
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find('\x1b'), std::string::npos) << piped.err;
    int lines = 0;
    std::size_t at = 0;
    while ((at = piped.err.find("Searching: ", at)) != std::string::npos) {
        ++lines;
        EXPECT_TRUE(at == 0 || piped.err[at - 1] == '\n');
        at = piped.err.find('\n', at);
        ASSERT_NE(at, std::string::npos);
    }
    EXPECT_GE(lines, 1) << piped.err;
    EXPECT_LE(lines, int(search) + 1) << piped.err;
    EXPECT_TRUE(Has(piped.err, "/s, 0:0")) << piped.err;

    // script(1) gives the program a terminal and copies what it shows.
    std::string command = ShellQuoted(TESSALY_EXE) + " map";
    for (const QString& a : args)
        command += " " + ShellQuoted(a);
    command += " 2>&1 >/dev/null";
    MapResult tty = Run({"-qec", Q(command), "/dev/null"}, 60000, {}, "script");
    ASSERT_EQ(tty.status, 0) << tty.out;
    EXPECT_TRUE(Has(tty.out, "\rSearching: ")) << tty.out;
    EXPECT_TRUE(Has(tty.out, "\x1b[K")) << tty.out;
    // Redrawn in place: many drawings, and no line end between them.
    int drawings = 0;
    for (at = 0; (at = tty.out.find("\rSearching: ", at)) != std::string::npos; ++at)
        ++drawings;
    EXPECT_GT(drawings, 3) << tty.out;
    const std::size_t first = tty.out.find("\rSearching: ");
    const std::size_t last = tty.out.rfind("\rSearching: ");
    EXPECT_EQ(tty.out.substr(first, last - first).find('\n'), std::string::npos) << tty.out;
    // The line is cleared before the closing line.
    EXPECT_TRUE(Has(tty.out, "\r\x1b[KFound ")) << tty.out;
}

// The bash completion file, sourced into bash as bash-completion loads it,
// asked what it offers after each line typed so far.
TEST_F(MapCommand, BashCompletionOffersTheSubcommandOptionsWordsAndSites) {
    SaveSite("My Site", 21, "secret");
    WriteFileText("", root + "a.qvt");
    WriteFileText("", root + "b.xml");
    struct Case {
        QStringList words; // the last is the word being completed
        QStringList offered;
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
        SCOPED_TRACE(c.words.join(' ').toStdString());
        QString script = "source " +
                         Q(TESSALY_TEST_DATA "/../../resources/desktop/tessaly.bash-completion") +
                         "\nCOMP_WORDS=(";
        for (const QString& w : c.words)
            script += Q(ShellQuoted(w)) + " ";
        script += ")\nCOMP_CWORD=" + QString::number(c.words.size() - 1) +
                  "\n_tessaly\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
        MapResult r = Run({"-c", script}, 30000, {}, "bash");
        ASSERT_EQ(r.status, 0) << r.err;
        QStringList offered = Q(r.out).split('\n', Qt::SkipEmptyParts);
        QStringList expected = c.offered;
        offered.sort();
        expected.sort();
        EXPECT_EQ(offered, expected) << r.out;
    }
}

class PyftpdlibMapCommand : public WithFtpServer<MapCommand> {};

TEST_F(PyftpdlibMapCommand, UploadSendsTheMapsToTheSiteAndFolder) {
    ASSERT_TRUE(s_ok) << s_why;
    SaveSite("Local FTP", s_server->Port(), PyftpdlibServer::kPass);
    QDir(s_server->Home()).mkpath("maps");
    MapResult r = Map(LocalArgs() +
                      QStringList{"--upload", "Local FTP", "--upload-folder", "/maps", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    QFile sent(s_server->Home() + "/maps/sitemap.xml");
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(sent.readAll().toStdString(), Xml());
    // Only the sitemap was written, and only it was sent: no page, no images.
    QJsonObject files = JsonOf(r)["files"].toObject();
    EXPECT_EQ(files["sent"].toArray(), QJsonArray{Q(out + "sitemap.xml")});
    EXPECT_EQ(files["bytesSent"].toInteger(), qint64(Xml().size()));
    EXPECT_EQ(QDir(s_server->Home() + "/maps").entryList(QDir::Files), QStringList{"sitemap.xml"});
    EXPECT_TRUE(Has(r.err, "Sent 1 file to \"Local FTP\"")) << r.err;

    // The page with its images, into a folder the server does not have yet.
    r = Map(LocalArgs() + QStringList{"--html", Q(out + "map.html"), "--upload", "Local FTP",
                                      "--upload-folder", "/new"});
    ASSERT_EQ(r.status, 0) << r.err;
    QStringList names = QDir(s_server->Home() + "/new").entryList(QDir::Files);
    names.sort();
    EXPECT_EQ(names,
              (QStringList{"map.html", "sitemap.xml", "smfile.gif", "smfolder.gif", "smimg.gif"}));
}

} // namespace
} // namespace tessaly
