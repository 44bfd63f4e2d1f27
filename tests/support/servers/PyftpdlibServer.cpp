/*
 * Runs pyftpdlib as a Python child process that executes an embedded script. The process is given
 * the home folder, the address, the mode, the certificate, the key, the log path and the user
 * names. The script writes each command and the TLS resumption state of each data connection to a
 * file, which Log and Logged read. Start checks the needed Python modules, launches the process
 * and takes the first line of its output as the port, which the script prints once it has bound
 * port 0.
 */
#include "PyftpdlibServer.h"

#include "ServerProcess.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

// A fixed interpreter path, so the module checks and the server run under the same Python.
constexpr const char* kPython = "/usr/bin/python3";

// Binds port 0 and prints the port it got once it listens.
constexpr const char* kScript = R"(
import sys, os, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
home, addr, mode, cert, key, log, user, pw, reader = sys.argv[1:10]
logging.basicConfig(level=logging.DEBUG if 'TESSALY_FTP_DEBUG' in os.environ else logging.WARNING)
logf = open(log, "a", buffering=1)
a = DummyAuthorizer()
a.add_user(user, pw, home, perm="elradfmwMT")
a.add_user(reader, pw, home, perm="elr")

def logged(base):
    class Logged(base):
        def process_command(self, cmd, *args, **kwargs):
            logf.write("CMD " + cmd + "\n")
            return super().process_command(cmd, *args, **kwargs)
    return Logged

if mode == "plain":
    h = logged(FTPHandler)
else:
    from pyftpdlib.handlers import TLS_FTPHandler, TLS_DTPHandler
    from OpenSSL._util import lib as ssl_lib

    class CheckedDTP(TLS_DTPHandler):
        def handle_ssl_established(self):
            if not ssl_lib.SSL_session_reused(self.socket._ssl):
                logf.write("DATA NOT RESUMED\n")
                self.close()
                return
            logf.write("DATA RESUMED\n")
            super().handle_ssl_established()

    h = logged(TLS_FTPHandler)
    h.certfile = cert
    h.keyfile = key
    h.dtp_handler = CheckedDTP
    h.tls_control_required = mode != "offered"
    h.get_ssl_context().set_session_id(b"tessaly-test")
    if mode == "implicit":
        base = h
        class Implicit(base):
            def handle(self):
                self.secure_connection(self.ssl_context)
                super().handle()
        h = Implicit
h.authorizer = a
h.permit_foreign_addresses = False
server = FTPServer((addr, 0), h)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
)";

} // namespace

bool PyftpdlibServer::Start(std::string& why) {
    return Start(Mode::Plain, {}, {}, why);
}

bool PyftpdlibServer::Start(Mode mode, const QString& cert, const QString& key, std::string& why,
                            const QString& address) {
    if (mode == Mode::Plain) {
        // Only plain mode skips pyOpenSSL, which the TLS branch of the script imports.
        if (QProcess::execute(kPython, {"-c", "import pyftpdlib"}) != 0) {
            why = "pyftpdlib is missing: install the Debian package python3-pyftpdlib (it must "
                  "import with /usr/bin/python3)";
            return false;
        }
    } else if (QProcess::execute(kPython, {"-c", "import pyftpdlib, OpenSSL"}) != 0) {
        why = "pyftpdlib or pyOpenSSL is missing: install the Debian packages "
              "python3-pyftpdlib and python3-openssl";
        return false;
    }
    if (!m_Home.isValid() || !m_LogDir.isValid()) {
        why = "no temporary folder";
        return false;
    }
    // Indexed by int(mode), so this order must match the Mode enum: Explicit 0, Implicit 1, Plain
    // 2, Offered 3.
    const char* modes[] = {"explicit", "implicit", "plain", "offered"};
    m_Log = m_LogDir.path() + "/server.log";
    // The argument order must match the script's unpacking of sys.argv[1:10].
    m_Process.start(kPython, {"-c", kScript, m_Home.path(), address, modes[int(mode)], cert, key,
                              m_Log, kUser, kPass, kReader});
    if (!m_Process.waitForStarted(5000)) {
        why = "pyftpdlib did not start";
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Polls in 100 ms steps for up to 15 s, stopping early if the process ends, until a whole line
    // can be read.
    while (!m_Process.canReadLine() && m_Process.state() == QProcess::Running &&
           waited.elapsed() < 15000)
        m_Process.waitForReadyRead(100);
    if (m_Process.canReadLine()) {
        bool number = false;
        // A first line of "40123\n" trims to 40123. Anything that is not a number from 1 to 65535
        // counts as a failure to listen.
        const uint port = m_Process.readLine().trimmed().toUInt(&number);
        if (number && port > 0 && port <= 65535) {
            m_Port = quint16(port);
            return true;
        }
    }
    // By then Output holds whatever Python error or warnings the script printed.
    why = "pyftpdlib did not start listening: " + Output();
    return false;
}

PyftpdlibServer::~PyftpdlibServer() {
    StopServerProcess(m_Process);
}

void PyftpdlibServer::Kill() {
    // A kill gives the server no chance to close its connections; the wait lets the process finish
    // before the call returns.
    m_Process.kill();
    m_Process.waitForFinished(3000);
}

std::string PyftpdlibServer::Log() const {
    QFile f(m_Log);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

bool PyftpdlibServer::Logged(const std::string& line) const {
    // The newline is appended so that a prefix such as "CMD STO" cannot match a "CMD STOR" line.
    return Log().find(line + "\n") != std::string::npos;
}

std::string PyftpdlibServer::Output() {
    // Reading drains the process buffers, so a second call returns only output that came later.
    return m_Process.readAllStandardError().toStdString() +
           m_Process.readAllStandardOutput().toStdString();
}
