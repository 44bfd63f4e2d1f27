/*
 * Builds a small certificate authority with the openssl command in a temporary folder, and points
 * two certificate environment variables at it for a scope. Make writes an extensions file, an
 * authority configuration and the authority's database. It then runs six openssl steps in order,
 * each using files the earlier ones made, and stops at the first failure. TrustOnly saves each
 * variable's old state when built and restores it when destroyed.
 */
#include "TestAuthority.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Runs openssl in dir so that the relative file names in each step are read and written there.
std::string Run(const QString& dir, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("openssl", args);
    // Waiting up to 60 s; a failed start, timeout, crash or nonzero exit returns the arguments and
    // merged output as the reason.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return "openssl " + args.join(' ').toStdString() + ": " + p.readAll().toStdString();
    return {};
}

} // namespace

std::string TestAuthority::Make() {
    if (QStandardPaths::findExecutable("openssl").isEmpty())
        return "the openssl command is not installed (Debian package openssl)";
    if (!m_Dir.isValid())
        return "no temporary folder";
    const QString dir = m_Dir.path();
    QFile ext(dir + "/server.ext");
    if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                                     "basicConstraints=CA:FALSE\n"
                                                     "keyUsage=digitalSignature,keyEncipherment\n"
                                                     "extendedKeyUsage=serverAuth\n") < 0)
        return "cannot write the certificate extensions";
    ext.close();
    // "openssl ca" is the command that takes dates in the past: a
    // certificate the authority signed that expired long ago.
    QFile caConfig(dir + "/ca.cnf");
    if (!caConfig.open(QIODevice::WriteOnly) ||
        caConfig.write("[ca]\ndefault_ca = test\n[test]\ndatabase = index.txt\n"
                       "new_certs_dir = .\nserial = serial\ndefault_md = sha256\n"
                       "policy = any\n[any]\ncommonName = supplied\n") < 0)
        return "cannot write the authority's configuration";
    caConfig.close();
    // openssl ca records what it signs in index.txt, which starts empty, and takes the next number
    // from serial.
    QFile index(dir + "/index.txt"), serial(dir + "/serial");
    if (!index.open(QIODevice::WriteOnly) || !serial.open(QIODevice::WriteOnly) ||
        serial.write("01\n") < 0)
        return "cannot write the authority's database";
    index.close();
    serial.close();
    // The order matters. The authority's key and ca.pem come first, and the server and expired
    // requests are then signed with them. The untrusted certificate signs itself. Validity is two
    // days, except the expired one, whose start and end dates are both in the past.
    const QStringList steps[] = {
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Tessaly Test Authority",
         "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
         "keyUsage=critical,keyCertSign,cRLSign"},
        {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
        {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
         "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", "untrusted.key", "-out", "untrusted.pem", "-days", "2", "-subj",
         "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"},
        {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         "expired.key", "-out", "expired.csr", "-subj", "/CN=127.0.0.1"},
        {"ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key", "-in",
         "expired.csr", "-out", "expired.pem", "-startdate", "20200101000000Z", "-enddate",
         "20200102000000Z", "-extfile", "server.ext"},
    };
    for (const QStringList& step : steps)
        if (std::string error = Run(dir, step); !error.empty())
            return error;
    // nginx's workers may run as another user when started as root.
    for (const char* name : {"server.pem", "server.key", "untrusted.pem", "untrusted.key",
                             "expired.pem", "expired.key"})
        QFile::setPermissions(dir + "/" + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup |
                                                    QFileDevice::ReadOther);
    // Read and execute for everyone on the folder, so another user can reach the files inside it.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                   QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                   QFileDevice::ExeOther);
    return {};
}

TrustOnly::TrustOnly(const QString& authorityFile) {
    for (const char* name : kVariables) {
        // Records whether the variable was set and its value before overwriting it, so that a
        // variable that was unset is unset again rather than left empty.
        m_Old.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv(name, authorityFile.toLocal8Bit());
    }
}

TrustOnly::~TrustOnly() {
    // Restores in the order the constructor saved.
    for (const Saved& saved : m_Old) {
        if (saved.Had)
            qputenv(saved.Name, saved.Value);
        else
            qunsetenv(saved.Name);
    }
}
