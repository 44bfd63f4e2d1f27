/*
 * Runs one upload, or one connection test, as a chain of steps driven by the client's completion
 * events. For FTP, Start checks the files and arguments and calls Connect. Each finished request
 * then arrives through RequestDone and HandleDone, which issue the next one: change folder or
 * print it, make a missing folder, set the type, send each file with Put, then quit. For SFTP,
 * StartSftp makes a TSftpClient whose OnDone feeds SftpDone, which walks connect, host key, login,
 * folder, send or list, and quit. Every event is ignored once m_Cancelled, m_Finished or m_Failed
 * is set, and each event restarts the idle timer. Fail and Finish return early when called again,
 * and m_Current counts down from the last file to the first.
 */
#include "UploadRun.h"

#include "SftpClient.h"

#include <QEventLoop>
#include <QTimer>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

// "1 entry", "2 entries".
std::string EntriesText(long long count) {
    // A count of 1 gives "1 entry"; any other count, including 0, gives "N entries".
    return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// "/a/b.txt" gives "b.txt". A path with no slash comes back whole, and a path ending in '/' gives
// an empty name.
std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HoldsLineBreak(const std::string& text) {
    // The length 3 is passed so the NUL is part of the searched set; built from the literal alone,
    // the string would end at the NUL.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// The size of a file that can be opened for reading; else the reason.
bool FileSize(const std::string& path, std::int64_t& size, std::string& why) {
    if (path.empty()) {
        why = "No file name";
        return false;
    }
    // Opening the file, rather than only stat'ing its path, also proves it can be read. The
    // descriptor is closed before any result is returned.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    // Directories, devices and pipes open fine but are refused here as "Not a file".
    if (!ok || !S_ISREG(st.st_mode)) {
        why = ok ? "Not a file" : std::strerror(errno);
        return false;
    }
    size = st.st_size;
    return true;
}

// Only the three TLS protocol values choose a TLS mode; any other value gets ftpTlsNone.
TFtpTlsMode TlsModeFor(int protocol) {
    switch (protocol) {
    case kProtocolFtpTls:
        return ftpTlsControl;
    case kProtocolFtpTlsData:
        return ftpTlsControlAndData;
    case kProtocolFtpImplicit:
        return ftpTlsImplicit;
    default:
        return ftpTlsNone;
    }
}

// Counts the lines holding something other than spaces, tabs and CR. For "a\n\n b\r\n" it counts
// "a" and " b\r" and skips the empty line, giving 2. A trailing newline adds no line.
int CountLines(const std::string& text) {
    int lines = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        // When the rest of the text is all blanks, this finds npos, which is never below end, so
        // nothing is counted.
        if (text.find_first_not_of(" \r\t", pos) < end)
            ++lines;
        pos = end + 1;
    }
    return lines;
}

} // namespace

// The idle timer is a child of this object. It ends a run whose server stays silent for the site's
// timeout. It is separate from the client's own 15-second timeout set below.
TUploadRun::TUploadRun(std::vector<std::string> files, TServerData site, std::string remoteDir,
                       TUploadObserver& observer, QObject* parent)
    : QObject(parent), m_Files(std::move(files)), m_Site(std::move(site)),
      m_RemoteDir(std::move(remoteDir)), m_Observer(observer),
      m_Ftp(std::make_unique<TFtpClient>()), m_Idle(new QTimer(this)) {
    // A site Timeout of 30 gives a 30000 ms interval; a Timeout of 0 or less gives 60 seconds.
    m_IdleSeconds = m_Site.Timeout > 0 ? m_Site.Timeout : 60;
    m_Idle->setSingleShot(true);
    m_Idle->setInterval(m_IdleSeconds * 1000);
    connect(m_Idle, &QTimer::timeout, this, &TUploadRun::IdleTimeout);
    m_Ftp->SetTimeout(15);
    m_Ftp->SetMultiThreaded(false);
    m_Ftp->SetBinary(true);
    m_Ftp->SetShareMode(ftpShareExclusive);
    m_Ftp->SetOptions(ftpAcceptLF);
    m_Ftp->SetConnectionType(ftpDirect);
    m_Ftp->SetDisplayFileFlag(false);
    // Both callbacks capture this, which is why the destructor drops the clients before anything
    // else.
    m_Ftp->OnRequestDone = [this](TCustomFtpClient*, TFtpRequest rq, int error) {
        RequestDone(rq, error);
    };
    m_Ftp->OnProgress = [this](TCustomFtpClient*, std::int64_t count, bool&) { Progress(count); };
}

TUploadRun::~TUploadRun() {
    // The clients go first, so none of their events reaches a half-destroyed
    // run.
    m_Ftp.reset();
    m_Sftp.reset();
}

bool TUploadRun::UsesSftp() const {
    // The Secure flag alone is enough to choose SFTP, whatever Protocol says.
    return m_Site.Secure || m_Site.Protocol == kProtocolSftp;
}

std::string TUploadRun::RemoteFolder() const {
    return m_RemoteDir.empty() ? m_Site.HostDirName : m_RemoteDir;
}

// A CR, LF or NUL in any value sent to the server could end a protocol command line early, so such
// values are refused before connecting. For files only the base name is checked, because only the
// base name is sent as the remote name.
std::string TUploadRun::CheckArguments() const {
    struct Field {
        const char* What;
        const std::string& Text;
    } fields[] = {{"host name", m_Site.HostName},
                  {"user name", m_Site.Username},
                  {"password", m_Site.Password},
                  {"key file", m_Site.KeyFile},
                  {"remote folder", RemoteFolder()}};
    for (const Field& f : fields) {
        if (HoldsLineBreak(f.Text))
            return std::string("The ") + f.What +
                   " holds a line break or NUL character; nothing was sent.";
    }
    for (const std::string& file : m_Files) {
        if (HoldsLineBreak(BaseName(file)))
            return "The file name \"" + BaseName(file) +
                   "\" holds a line break or NUL character; nothing was sent.";
    }
    return {};
}

// A second call does nothing. The sizes are summed first so TotalBytes is known before any check.
// Each early failure calls Finish directly, since no session exists yet to close.
void TUploadRun::Start() {
    if (m_Started)
        return;
    m_Started = true;
    // m_Sizes is indexed like m_Files. Progress and the byte totals read it by m_Current.
    m_Sizes.assign(m_Files.size(), 0);
    for (size_t i = 0; i < m_Files.size(); ++i) {
        std::string why;
        if (!FileSize(m_Files[i], m_Sizes[i], why)) {
            m_Observer.ShowError("Cannot open file \"" + m_Files[i] + "\". " + why);
            Finish(false);
            return;
        }
        m_TotalBytes += m_Sizes[i];
    }
    // The protocol range is checked only for FTP, because a site can reach SFTP through its Secure
    // flag whatever its Protocol holds.
    if (!UsesSftp() && (m_Site.Protocol < 0 || m_Site.Protocol >= kProtocolCount)) {
        m_Observer.ShowError("Error The site uses an unknown connection type (" +
                             std::to_string(m_Site.Protocol) +
                             "); FTP, FTP over TLS and SFTP uploads are possible. Nothing was "
                             "sent.");
        Finish(false);
        return;
    }
    if (std::string problem = CheckArguments(); !problem.empty()) {
        m_Observer.ShowError("Error " + problem);
        Finish(false);
        return;
    }
    if (UsesSftp()) {
        StartSftp();
        return;
    }
    // Set one past the last file. The TypeSet step lowers it, so with 3 files the Puts go to
    // indexes 2, 1 and 0, and then the session quits.
    m_Current = int(m_Files.size());
    m_Ftp->SetUserName(m_Site.Username);
    m_Ftp->SetPassWord(m_Site.Password);
    m_Ftp->SetHostName(m_Site.HostName);
    m_Ftp->SetHostDirName(m_RemoteDir.empty() ? m_Site.HostDirName : m_RemoteDir);
    m_Ftp->SetPort(std::to_string(m_Site.Port));
    m_Ftp->SetPassive(m_Site.PassiveMode);
    const TFtpTlsMode tls = TlsModeFor(m_Site.Protocol);
    m_Ftp->SetTlsMode(tls);
    // A plain-FTP site is asked whether its server offers TLS until the
    // person has been told once.
    m_Ftp->SetAskFeatures(tls == ftpTlsNone && !m_Site.TlsOffered);
    // With no stored fingerprint, only certificates vouched for by an authority are accepted.
    if (!m_Site.TrustedCertificate.empty())
        m_Ftp->SetTrustedCertificates({m_Site.TrustedCertificate});
    Connect();
}

// Used both for the first connection and for the reconnect after a certificate is trusted. A throw
// from the client becomes the run's failure instead of leaving it waiting.
void TUploadRun::Connect() {
    m_Observer.ShowStatus("Connecting to " + m_Site.HostName + "...");
    m_Phase = Phase::Connecting;
    m_Idle->start();
    try {
        m_Ftp->Connect();
    } catch (const std::exception& e) {
        Fail(std::string("Error ") + e.what());
    }
}

void TUploadRun::Warn(const std::string& text) {
    // The sink set by SetWarningSink takes precedence over standard error.
    if (m_Warn)
        m_Warn(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

void TUploadRun::SaveSecurityValues() {
    // Without a store or a LoadedKey, the learned values live only in m_Site. A failed save is
    // only reported on the status line, and the run goes on.
    if (!m_Store || m_Site.LoadedKey.empty())
        return;
    std::string error;
    if (!m_Store->SaveSecurityValues(m_Site.LoadedKey, m_Site, error))
        m_Observer.ShowStatus("The site could not be saved: " + error);
}

// A certificate no trusted authority vouches for: asked about once a run in
// the window, refused unattended. True when handled (the run goes on or
// has ended).
bool TUploadRun::HandleCertificate() {
    // Returning false hands the failure back to HandleDone, which then fails with the client's own
    // text.
    const TFtpCertificateInfo cert = m_Ftp->RefusedCertificate();
    const std::string host = m_Site.HostName + ":" + std::to_string(m_Site.Port);
    if (m_Unattended) {
        Fail("The certificate of " + host + " is not trusted: " + cert.Reason +
             ". Its SHA-256 fingerprint is " + cert.Sha256 +
             ". Nothing was sent. To trust it, upload once from the window and choose Trust, "
             "or check the fingerprint with the server's administrator and store it as the "
             "site's trusted certificate.");
        return true;
    }
    // A second refusal in the same run, even after Trust was chosen, is not asked about again.
    if (m_TrustAsked > 0)
        return false;
    ++m_TrustAsked;
    if (m_Observer.AskTrustCertificate(host, cert) != TCertificateAnswer::TrustForThisSite) {
        Fail("The certificate of " + host + " was not trusted (" + cert.Reason +
             "); nothing was sent.");
        return true;
    }
    // The fingerprint is stored and saved before reconnecting, so this run and, through the store,
    // later runs accept exactly this certificate.
    m_Site.TrustedCertificate = cert.Sha256;
    SaveSecurityValues();
    m_Ftp->SetTrustedCertificates({cert.Sha256});
    Connect();
    return true;
}

void TUploadRun::NoteConnected() {
    // Only plain-FTP sessions are examined. Once TlsOffered is saved, Start stops asking for the
    // server's features, so the observer hears about TLS once per site.
    if (m_Ftp->TlsMode() != ftpTlsNone)
        return;
    const bool offers = m_Ftp->ServerOffersTls();
    if (offers && !m_Site.TlsOffered) {
        m_Site.TlsOffered = true;
        SaveSecurityValues();
        m_Observer.ServerOffersTls(m_Site.HostName);
    }
    // Unlike the TLS notice, this warning is given on every unattended plain-FTP login.
    if (m_Unattended)
        Warn("Upload File To Server: warning: the password for " + m_Site.Username + " at " +
             m_Site.HostName + " crossed the network unencrypted (plain FTP)" +
             (offers || m_Site.TlsOffered
                  ? "; the server offers TLS: choose \"FTP + SSL + Data\" for the site."
                  : "."));
}

std::string TUploadRun::FailureText(TFtpRequest rq, int error) const {
    // The client's message is preferred, then the server's last reply, escaped, then the bare
    // error number. A reply "550 Permission denied" becomes "Error 550 Permission denied", while
    // "Connection refused" stays as it is.
    std::string text = m_Ftp->ErrorMessage();
    if (text.empty())
        text = m_Ftp->LastResponse().empty() ? std::to_string(error)
                                             : EscapeServerText(m_Ftp->LastResponse());
    // A refused folder creation gets its own sentence, with no "Error" prefix.
    if (rq == rqMkd)
        return "The server refused to create the folder \"" +
               EscapeServerText(m_Ftp->HostFileName()) + "\": " + text;
    // Replies of the server keep their code after "Error"; texts of this
    // program are plain sentences.
    const bool reply = !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]));
    return reply ? "Error " + text : text;
}

void TUploadRun::Cancel() {
    // Cancel aborts rather than quits and shows no error. Because m_Cancelled is set before
    // Finish, the outcome's Error becomes "Cancelled".
    if (m_Cancelled)
        return;
    m_Cancelled = true;
    m_Idle->stop();
    if (m_Sftp)
        m_Sftp->Abort();
    else if (m_Ftp->ControlConnectionOpen())
        m_Ftp->AbortSession();
    Finish(false);
}

void TUploadRun::RequestDone(TFtpRequest rq, int error) {
    // File names are cleared after a QUIT even when the run is already over. Every other event is
    // then dropped by the gate below.
    if (rq == rqQuit) {
        m_Ftp->SetHostFileName({});
        m_Ftp->SetLocalFileName({});
    }
    if (m_Cancelled || m_Finished || m_Failed)
        return;
    // Every answered request counts as life from the server, so the idle interval starts over.
    m_Idle->start();
    // A client call that refuses (not ready, not connected) ends the run with
    // its text, never leaving it waiting for an event that will not come.
    try {
        HandleDone(rq, error);
    } catch (const std::exception& e) {
        Fail(std::string("Error ") + e.what());
    }
}

void TUploadRun::HandleDone(TFtpRequest rq, int error) {
    if (error != 0) {
        // Only a refused change into the remote folder means it is missing, and
        // the question comes once a run.
        if (rq == rqCwd && error == 550 && m_Phase == Phase::Folder && !m_AskedFolder) {
            m_AskedFolder = true;
            if (m_Observer.AskCreateFolder()) {
                // Mkd takes its name from HostFileName, so the folder is copied there. After Mkd
                // succeeds, Cwd is tried again; m_AskedFolder stays set, so a second 550 fails the
                // run.
                m_Ftp->SetHostFileName(m_Ftp->HostDirName());
                m_Observer.ShowStatus("Making Directory...");
                m_Phase = Phase::MakingFolder;
                m_Ftp->Mkd();
            } else {
                // m_Failed is set before Quit so the QUIT's own answer is ignored. The run ends
                // false with no error shown and an empty outcome Error.
                m_Phase = Phase::Quitting;
                m_Idle->stop();
                m_Failed = true;
                m_Ftp->Quit();
                Finish(false);
            }
            return;
        }
        // A refused certificate on connect is offered to HandleCertificate first; when it
        // declines, the usual failure text follows.
        if (rq == rqConnect && m_Ftp->CertificateRefused() && HandleCertificate())
            return;
        Fail(FailureText(rq, error));
        return;
    }
    switch (rq) {
    case rqConnect:
        NoteConnected();
        m_Observer.ShowStatus("Connected to " + m_Site.HostName + "...");
        m_Phase = Phase::Folder;
        // With no folder configured, Pwd learns where the server starts.
        if (!m_Ftp->HostDirName().empty())
            m_Ftp->Cwd();
        else
            m_Ftp->Pwd();
        break;
    case rqCwd:
    case rqPwd:
        // A connection test lists the folder instead of sending; the listing is summarised in the
        // rqDir case.
        if (m_TestOnly) {
            m_Observer.ShowStatus("Listing the folder...");
            m_Ftp->List();
            break;
        }
        m_Observer.ShowStatus("Finding Initial Directory...");
        m_Phase = Phase::Typing;
        m_Ftp->TypeSet();
        break;
    case rqMkd:
        m_Phase = Phase::Folder;
        m_Ftp->Cwd();
        break;
    case rqTypeSet:
        m_Observer.ShowStatus("Transferring...");
        m_Phase = Phase::Sending;
        // The check makes the decrement happen only once, so a repeated TypeSet answer cannot skip
        // a file.
        if (m_Current == int(m_Files.size()))
            --m_Current;
        SendCurrentFile();
        break;
    case rqDir: {
        // An empty folder name is shown as "/".
        const std::string folder = m_Ftp->HostDirName().empty() ? "/" : m_Ftp->HostDirName();
        m_Outcome.Summary = "Logged in to " + m_Site.HostName + ":" + std::to_string(m_Site.Port) +
                            " as " + m_Site.Username +
                            (m_Ftp->TlsMode() != ftpTlsNone ? " over TLS" : " without encryption") +
                            "; the folder \"" + EscapeServerText(folder) + "\" lists " +
                            EntriesText(CountLines(m_Ftp->Listing())) + ".";
        m_Phase = Phase::Quitting;
        // QUIT is sent only when the session is ready. The run finishes at once without waiting
        // for its answer.
        if (m_Ftp->ControlConnectionOpen() && m_Ftp->State() == fsReady)
            m_Ftp->Quit();
        Finish(true);
        return;
    }
    case rqPut:
        ++m_Outcome.FilesSent;
        // Each whole file's size is added, not the last progress count. With sizes {100, 200},
        // index 1 gives 200 and index 0 gives 300.
        m_DoneBytes += m_Sizes[size_t(m_Current)];
        m_Observer.ShowProgress(m_Sizes[size_t(m_Current)], m_DoneBytes);
        if (m_Current == 0) {
            m_Phase = Phase::Quitting;
            if (m_Ftp->ControlConnectionOpen() && m_Ftp->State() == fsReady)
                m_Ftp->Quit();
            // Here m_DoneBytes equals m_TotalBytes, so the last update reports the full total.
            m_Observer.ShowProgress(m_Sizes[0], m_TotalBytes);
            Finish(true);
            return;
        }
        --m_Current;
        SendCurrentFile();
        break;
    default:
        break;
    }
}

void TUploadRun::SendCurrentFile() {
    if (m_Current < 0 || size_t(m_Current) >= m_Files.size()) {
        Fail("Error no file to send");
        return;
    }
    const std::string& path = m_Files[size_t(m_Current)];
    m_Observer.ShowFile(path, m_Sizes[size_t(m_Current)]);
    // Only the base name goes to the server, so the file lands in the current remote folder.
    m_Ftp->SetHostFileName(BaseName(path));
    m_Ftp->SetLocalFileName(path);
    m_Ftp->Put();
}

// count is the bytes sent of the current file. With 200 bytes done and count 50, the total shown
// is 250. Each report restarts the idle timer, so a slow transfer that keeps moving never times
// out.
void TUploadRun::Progress(std::int64_t count) {
    if (m_Cancelled || m_Finished || m_Failed)
        return;
    m_Idle->start();
    m_Observer.ShowProgress(count, m_DoneBytes + count);
}

void TUploadRun::Fail(const std::string& text) {
    if (m_Failed || m_Finished)
        return;
    m_Failed = true;
    m_Idle->stop();
    // The phase before failing is kept so that a failure during quitting is not answered with
    // another QUIT.
    Phase was = m_Phase;
    m_Phase = Phase::Over;
    if (m_Sftp) {
        // A server that stopped answering is not waited for to say goodbye.
        if (m_TimedOut || m_Cancelled)
            m_Sftp->Abort();
        else
            m_Sftp->Quit();
    } else if (m_Ftp->ControlConnectionOpen()) {
        // A failed QUIT (or a server that stopped answering) is never answered
        // with another QUIT: the session is closed.
        bool quit = was != Phase::Quitting && !m_TimedOut && m_Ftp->State() == fsReady;
        try {
            if (quit)
                m_Ftp->Quit();
            else
                m_Ftp->AbortSession();
        } catch (const std::exception&) {
            // If quitting throws, the session is aborted instead.
            m_Ftp->AbortSession();
        }
    }
    // The error is recorded before Finish, so Finish's "Cancelled" does not replace it.
    m_Outcome.Error = text;
    if (!m_Cancelled)
        m_Observer.ShowError(text);
    Finish(false);
}

void TUploadRun::Finish(bool success) {
    // Finish reports to the observer at most once. BytesSent counts only files whose Put
    // completed.
    if (m_Finished)
        return;
    m_Finished = true;
    m_Idle->stop();
    m_Outcome.Success = success;
    m_Outcome.BytesSent = m_DoneBytes;
    if (m_Cancelled && m_Outcome.Error.empty())
        m_Outcome.Error = "Cancelled";
    m_Observer.Finished(success);
}

void TUploadRun::IdleTimeout() {
    if (m_Finished || m_Cancelled)
        return;
    // Set before Fail, so Fail aborts instead of sending a goodbye the silent server would not
    // answer.
    m_TimedOut = true;
    if (m_Sftp)
        m_Sftp->Abort();
    else
        m_Ftp->AbortSession();
    Fail("The server at " + m_Site.HostName + ":" + std::to_string(m_Site.Port) +
         " did not answer for " + std::to_string(m_IdleSeconds) + " seconds; the upload stopped.");
}

// SFTP: connect, check the host key against known_hosts (asking about an
// unknown one), log in, find the folder (asking to create a missing one),
// send the files, say goodbye. Each step runs on the client's worker and
// comes back through SftpDone.
void TUploadRun::StartSftp() {
    // The key file is checked before any network traffic, so a bad path ends the run with nothing
    // sent.
    if (!m_Site.KeyFile.empty() && ::access(m_Site.KeyFile.c_str(), R_OK) != 0) {
        m_Observer.ShowError("The key file " + m_Site.KeyFile +
                             " cannot be read: " + std::strerror(errno) + ". Nothing was sent.");
        Finish(false);
        return;
    }
    if (m_KnownHosts.empty())
        m_KnownHosts = KnownHostsPath();
    // As for FTP, one past the last file, lowered once the folder is found.
    m_Current = int(m_Files.size());
    m_Sftp = std::make_unique<TSftpClient>();
    m_Sftp->OnDone = [this](const TSftpResult& result) {
        // The same gate as RequestDone: results that arrive after the run ended are dropped.
        if (m_Cancelled || m_Finished || m_Failed)
            return;
        m_Idle->start();
        SftpDone(result);
    };
    m_Sftp->OnProgress = [this](std::int64_t count) { Progress(count); };
    ConnectSftp();
}

void TUploadRun::ConnectSftp() {
    m_Observer.ShowStatus("Connecting to " + m_Site.HostName + "...");
    m_Phase = Phase::Connecting;
    m_Idle->start();
    // libssh's own limit on each wait is a backstop a little beyond the
    // run's idle time, which normally ends a silent server first.
    m_Sftp->Connect(m_Site.HostName, m_Site.Port > 0 ? m_Site.Port : 22, m_Site.Username,
                    m_KnownHosts, m_IdleSeconds + 5);
}

void TUploadRun::SftpDone(const TSftpResult& result) {
    // Folder failures go on to SftpFolder so that a missing folder can be asked about. A
    // MakeFolder failure is shown with its own text as it is; other failures fall back to a
    // general sentence when their text is empty.
    if (!result.Ok && result.Request != TSftpRequest::Folder) {
        if (result.Request == TSftpRequest::MakeFolder)
            Fail(result.Error);
        else
            Fail(result.Error.empty() ? std::string("The SFTP session failed.") : result.Error);
        return;
    }
    switch (result.Request) {
    case TSftpRequest::Connect:
        SftpHostKey(result);
        break;
    case TSftpRequest::Login:
        m_Observer.ShowStatus("Connected to " + m_Site.HostName + "...");
        m_Phase = Phase::Folder;
        m_Sftp->Folder(RemoteFolder());
        break;
    case TSftpRequest::Folder:
        SftpFolder(result);
        break;
    case TSftpRequest::MakeFolder:
        m_Phase = Phase::Folder;
        m_Sftp->Folder(RemoteFolder());
        break;
    case TSftpRequest::List:
        m_Outcome.Summary = "Logged in to " + m_Site.HostName + ":" +
                            std::to_string(m_Site.Port > 0 ? m_Site.Port : 22) + " as " +
                            m_Site.Username + " over SSH (SFTP); the folder \"" +
                            EscapeServerText(m_SftpFolder) + "\" lists " +
                            EntriesText(result.Entries) + ".";
        m_Phase = Phase::Quitting;
        m_Sftp->Quit();
        Finish(true);
        break;
    case TSftpRequest::Put:
        ++m_Outcome.FilesSent;
        m_DoneBytes += m_Sizes[size_t(m_Current)];
        m_Observer.ShowProgress(m_Sizes[size_t(m_Current)], m_DoneBytes);
        if (m_Current == 0) {
            m_Phase = Phase::Quitting;
            m_Sftp->Quit();
            Finish(true);
            return;
        }
        --m_Current;
        SendCurrentSftpFile();
        break;
    // Nothing follows a goodbye; the run has already finished.
    case TSftpRequest::Quit:
        break;
    }
}

void TUploadRun::SftpHostKey(const TSftpResult& result) {
    TSshHostKey key = result.HostKey;
    // A known key goes straight to login, and a changed key is refused without asking.
    switch (result.KeyState) {
    case THostKeyState::Known:
        m_Sftp->Login(m_Site.Password, m_Site.KeyFile);
        return;
    case THostKeyState::Changed:
        Fail(ChangedHostKeyText(key, m_KnownHosts));
        return;
    case THostKeyState::Unknown:
    case THostKeyState::OtherType:
        break;
    }
    const std::string name = KnownHostsName(key.Host, key.Port);
    if (m_Unattended) {
        Fail(UnknownHostKeyUnattendedText(key, m_KnownHosts));
        return;
    }
    if (m_HostKeyAsked) {
        // Filed a moment ago and still not known: the file is not the one
        // the check reads, or cannot be read back.
        Fail("The host key of " + name + " was added to " + ShortHomePath(m_KnownHosts) +
             " but is still not found there; nothing was sent.");
        return;
    }
    m_HostKeyAsked = true;
    // Tells the question that keys of other types are already filed for this host.
    key.OtherTypesKnown = result.KeyState == THostKeyState::OtherType;
    // The question may take a while; the server's silence meanwhile is not
    // the server's fault.
    m_Idle->stop();
    const THostKeyAnswer answer = m_Observer.AskTrustHostKey(key);
    // A Cancel during the question may already have ended the run.
    if (m_Cancelled || m_Finished || m_Failed)
        return;
    if (answer != THostKeyAnswer::AddToKnownHosts) {
        Fail("The host key of " + name + " (" + key.Fingerprint +
             ") was not accepted; nothing was sent.");
        return;
    }
    std::string error;
    if (!AppendKnownHost(m_KnownHosts, key.KnownHostsLine, error)) {
        Fail("The host key of " + name + " could not be saved: " + error + " Nothing was sent.");
        return;
    }
    // Connected again, the key is checked against the file as every later
    // run will; the login the server may have given up waiting for starts
    // afresh.
    ConnectSftp();
}

void TUploadRun::SftpFolder(const TSftpResult& result) {
    // In a connection test, the absolute path found is kept for the summary.
    if (result.Ok) {
        if (m_TestOnly) {
            m_Observer.ShowStatus("Listing the folder...");
            m_SftpFolder = result.Path;
            m_Sftp->List(RemoteFolder());
            return;
        }
        m_Observer.ShowStatus("Finding Initial Directory...");
        // Both status lines are shown in a row, matching the FTP sequence, which has no type step
        // here.
        m_Observer.ShowStatus("Transferring...");
        m_Phase = Phase::Sending;
        if (m_Current == int(m_Files.size()))
            --m_Current;
        SendCurrentSftpFile();
        return;
    }
    // Only a missing folder can be offered for creation; any other failure ends the run with its
    // text.
    if (result.Folder != TRemoteFolder::Missing) {
        Fail(result.Error);
        return;
    }
    // The question comes once a run, as for FTP.
    if (m_AskedFolder) {
        Fail("The folder \"" + EscapeServerText(RemoteFolder()) +
             "\" does not exist on the server.");
        return;
    }
    m_AskedFolder = true;
    m_Idle->stop();
    const bool create = m_Observer.AskCreateFolder();
    if (m_Cancelled || m_Finished || m_Failed)
        return;
    if (create) {
        m_Idle->start();
        m_Observer.ShowStatus("Making Directory...");
        m_Phase = Phase::MakingFolder;
        m_Sftp->MakeFolder(RemoteFolder());
        return;
    }
    // Declining ends the run as for FTP: m_Failed first, then goodbye, with no error shown.
    m_Phase = Phase::Quitting;
    m_Failed = true;
    m_Sftp->Quit();
    Finish(false);
}

void TUploadRun::SendCurrentSftpFile() {
    if (m_Current < 0 || size_t(m_Current) >= m_Files.size()) {
        Fail("Error no file to send");
        return;
    }
    const std::string& path = m_Files[size_t(m_Current)];
    m_Observer.ShowFile(path, m_Sizes[size_t(m_Current)]);
    // The remote path joins the run's folder with the file's base name.
    m_Sftp->Put(path, RemotePath(RemoteFolder(), BaseName(path)));
}

TUploadOutcome TestConnection(const TServerData& site, TUploadObserver& observer,
                              const std::string& remoteDir, const TServerStore* store) {
    // An empty file list and test mode make the run connect, list and log out only. The run has no
    // parent and lives only for this call.
    TUploadRun run({}, site, remoteDir, observer);
    run.SetConnectionTestOnly(true);
    run.SetStore(store);
    run.Start();
    // If Start fails a check, Running is already false and the loop never runs. Each pass lets
    // events through for up to 20 ms, then Running is checked again.
    while (run.Running()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return run.Outcome();
}

} // namespace tessaly
