#pragma once
// pyftpdlib on a loopback address, in a process of its own, with a temporary
// home and two users: one who may write (kUser) and one who may only read
// (kReader), both with kPass. It speaks plain FTP or FTP over TLS. Every
// command it receives is written to a log the test reads, and so is the state
// of each protected data connection: a data connection that does not resume
// the control connection's TLS session is closed at once, as strict servers
// do.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

class PyftpdlibServer {
  public:
    static constexpr const char* kUser = "tessaly";
    static constexpr const char* kPass = "pw-Secret1";
    static constexpr const char* kReader = "reader";

    enum class Mode {
        Explicit, // AUTH TLS required before USER
        Implicit, // TLS from the first byte
        Plain,    // no TLS at all: AUTH is an unknown command
        Offered,  // plain logins allowed, AUTH TLS offered in FEAT
    };

    // Starts a plain FTP server on 127.0.0.1; false with the reason.
    bool Start(std::string& why);
    // Starts the server in the mode given, with that certificate and key for
    // TLS; false with the reason. The server listens on a port the system
    // gives it and reports it, so no other process can take it in between.
    bool Start(Mode mode, const QString& cert, const QString& key, std::string& why,
               const QString& address = "127.0.0.1");

    ~PyftpdlibServer();

    // Ends the server at once, as a crash or a lost network would.
    void Kill();

    quint16 Port() const { return m_Port; }
    QString Home() const { return m_Home.path(); }
    // What the server logged: "CMD USER", "DATA RESUMED", ...
    std::string Log() const;
    bool Logged(const std::string& line) const;
    // What the server printed (its warnings), for a failure's message.
    std::string Output();

  private:
    QTemporaryDir m_Home;
    QTemporaryDir m_LogDir;
    QString m_Log;
    QProcess m_Process;
    quint16 m_Port = 0;
};

// A test fixture (Fixture, ::testing::Test or one made from it) with one
// plain server for the whole suite, started before its first test and
// stopped after its last. s_ok tells whether it started, s_why why not.
template <class Fixture> class WithFtpServer : public Fixture {
  public:
    static void SetUpTestSuite() {
        Fixture::SetUpTestSuite();
        s_server = std::make_unique<PyftpdlibServer>();
        s_ok = s_server->Start(s_why);
    }
    static void TearDownTestSuite() {
        s_server.reset();
        Fixture::TearDownTestSuite();
    }

  protected:
    static inline std::unique_ptr<PyftpdlibServer> s_server;
    static inline bool s_ok = false;
    static inline std::string s_why;
};
