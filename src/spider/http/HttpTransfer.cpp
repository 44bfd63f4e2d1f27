/*
 * Runs one HTTP request for a TCustomHttpClient over a libcurl handle that the engine lends it,
 * working on a copy of the client's settings taken at construction. Begin splits the address,
 * Prepare configures the handle through SetUpRequest, and libcurl then drives HeaderCallback,
 * WriteCallback and ProgressCallback. At the end of each header block EndOfHeaderBlock sorts the
 * answer (interim, followed redirect, whole-length probe, credential retry or final) and records
 * in m_Next what should follow. When libcurl finishes, Ended hands the outcome to Decide, whose
 * true asks for another pass and whose false posts TransferEnded to the client. Handlers that must
 * answer run on the user-interface thread through RunInUIThread, which blocks; redirect notices
 * are only posted.
 */
#include "HttpTransfer.h"

#include "CustomHttpClient.h"
#include "HttpDate.h"
#include "HttpRequestOptions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>
#include <unistd.h>

namespace {

// Monotonic milliseconds, so the event stamps kept in the client do not jump when the wall clock
// is set.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string Trim(const std::string& s) {
    return std::string(TrimHeaderText(s));
}

// The realm of an authenticate header: the text after the first `="`,
// less its last character (the closing quote).
std::string RealmOf(const std::string& header) {
    size_t at = header.find("=\"");
    if (at == std::string::npos)
        return {};
    std::string rest = header.substr(at + 2);
    // Nothing is dropped when the header ends right after the `="`; for `Basic realm="intranet"`
    // the rest is `intranet"`, which becomes `intranet`.
    if (!rest.empty())
        rest.pop_back();
    return rest;
}

// A ";"-separated bypass list as libcurl's comma-separated one; "*.host"
// becomes "host", which libcurl matches with its subdomains.
std::string NoProxyList(const std::string& bypass) {
    std::string result;
    std::string item;
    // Runs of separators leave empty items, which are skipped, as is "<local>". For "*.lan;<local>
    // db1" the result is "lan,db1".
    auto flush = [&] {
        item = Trim(item);
        if (item.rfind("*.", 0) == 0)
            item = item.substr(2);
        if (!item.empty() && item != "<local>") {
            if (!result.empty())
                result += ',';
            result += item;
        }
        item.clear();
    };
    for (char c : bypass) {
        if (c == ';' || c == ',' || c == ' ' || c == '\t')
            flush();
        else
            item += c;
    }
    // The last item has no separator after it, so it is flushed here.
    flush();
    return result;
}

} // namespace

// Each handler's presence is recorded as a flag, so the worker thread can skip a round trip to the
// user-interface thread when nothing would receive the event.
THttpTransfer::THttpTransfer(TCustomHttpClient& client, THttpEngine& engine)
    : URL(client.m_URL), AcceptTypes(client.m_AcceptTypes), AddHeaders(client.m_AddHeaders),
      Agent(client.m_Agent), Proxy(client.m_Proxy), CacheOptions(client.m_CacheOptions),
      InternetOptions(client.m_InternetOptions), OutputFileName(client.m_OutputFileName),
      POSTData(client.m_POSTData), Range(client.m_Range), Referer(client.m_Referer),
      RequestMethod(client.m_RequestMethod), Timeouts(client.m_Timeouts),
      TransferBufferSize(client.m_TransferBufferSize), WorkOffline(client.m_WorkOffline),
      MaxBodySize(client.m_MaxBodySize), Username(client.Username()), Password(client.Password()),
      m_Client(client), m_Engine(&engine), m_HasHeaderInfo(bool(client.OnHeaderInfo)),
      m_HasProgress(bool(client.OnProgress)), m_HasPasswordRequest(bool(client.OnPasswordRequest)),
      m_HasProxyAuthentication(bool(client.OnProxyAuthenticationRequest)),
      m_HasRedirected(bool(client.OnRedirected)) {
    HeaderFilter = client.HeaderFilter;
    RedirectFilter = client.RedirectFilter;
    CookieJar = client.m_CookieJar;
}

THttpTransfer::~THttpTransfer() {
    CloseHandles();
}

// The handle is only forgotten, not cleaned up: it came from the engine through Prepare. A file
// target is closed but kept in Target.
void THttpTransfer::CloseHandles() {
    if (m_HeaderList) {
        curl_slist_free_all(m_HeaderList);
        m_HeaderList = nullptr;
    }
    m_Curl = nullptr;
    if (TargetIsFile && Target)
        static_cast<THttpClientFileStream*>(Target.get())->Close();
}

// Only a body that was being written to the output file leaves one to delete.
void THttpTransfer::DeleteOutputFile() {
    if (TargetIsFile && !OutputFileName.empty())
        ::unlink(OutputFileName.c_str());
}

// The stall watch is touched after the handler returns, so the time a user spends answering does
// not count as a silent connection in ProgressCallback.
bool THttpTransfer::RunInUIThread(const std::function<void()>& proc) {
    bool ran = m_Engine->CallInUIThread(*this, [&] {
        m_Client.m_LastEventMs = NowMs();
        proc();
    });
    TouchActivity();
    return ran;
}

void THttpTransfer::TouchActivity() {
    Stall.Touch();
}

long long THttpTransfer::ElapsedMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - m_StartTick).count();
}

bool THttpTransfer::Begin() {
    // No status read yet; the clock starts.
    HTTPStatus = -1;
    ContentTypeText.clear();
    m_StartTick = std::chrono::steady_clock::now();
    // A header handler may clear this; each run starts out wanting the body.
    ContinueDownload = true;
    // The address is split; offline there is no cache to answer from, so
    // nothing can be fetched.
    return CrackURL() && !WorkOffline;
}

bool THttpTransfer::Prepare(CURL* handle) {
    // The engine connects, sends the request and reads the answer; the
    // header callback takes the decisions between status and body.
    m_Curl = handle;
    SetUpRequest();
    m_Block.Clear();
    m_FinalSeen = false;
    m_Redirects = 0;
    m_Next = TNext::Nothing;
    m_TimedOut = false;
    // A ReceiveTimeout of zero leaves the watch off, since Stalled then always answers false.
    Stall.Start(Timeouts.ReceiveTimeout);
    return true;
}

bool THttpTransfer::Ended(CURLcode result) {
    const bool again = Decide(result);
    if (!again) {
        // The outcome is the client's to report, on its own thread; a killed
        // transfer reports nothing.
        std::shared_ptr<THttpTransfer> self =
            std::static_pointer_cast<THttpTransfer>(shared_from_this());
        m_Engine->Post(self, [self] { self->m_Client.TransferEnded(self); });
    }
    return again;
}

bool THttpTransfer::Decide(CURLcode result) {
    // Filled before the early exits, so a stopped or failed transfer still carries the TLS reason;
    // any other code gives empty text.
    FailureText = TransferFailureText(result, m_ErrorBuffer);
    // A stop, or an exception caught in a callback, ends the transfer without setting Succeeded.
    if (Stopped() || m_Error)
        return false;
    switch (m_Next) {
    case TNext::SendAgain:
        return true;
    // The next pass sends "bytes=0-" only to learn the whole length; see RangeLine and
    // EndOfHeaderBlock.
    case TNext::AskWhole:
        m_AskWholeEntity = true;
        return true;
    case TNext::AskedWhole:
        m_AskWholeEntity = false;
        // With ResumeFrom 5000 and a whole length of 5000 nothing is missing; otherwise the
        // download restarts from byte zero.
        if (m_WholeLength == static_cast<std::int64_t>(ResumeFrom)) {
            // The data was complete already.
            Succeeded = true;
            return false;
        }
        HTTPStatus = -1;
        ResumeFrom = 0;
        return true;
    case TNext::Body: {
        const int status = HTTPStatus;
        // A read that failed is not a success even when no length was
        // announced to compare with; a body cut at MaxBodySize is.
        Succeeded =
            (status == 200 || status == 206) && AnswerComplete(result, m_TimedOut, Truncated);
        return false;
    }
    // The output file could not be opened, so no body was read; only the status counts.
    case TNext::NoTarget:
        Succeeded = HTTPStatus == 200 || HTTPStatus == 206;
        return false;
    case TNext::Interrupted:
    case TNext::Nothing:
        return false;
    }
    return false;
}

bool THttpTransfer::CrackURL() {
    std::string user;
    std::string password;
    if (!CrackRequestURL(URL, m_RequestURL, m_Scheme, user, password))
        return false;
    // Credentials written in the address win over the client's Username and Password.
    m_User = user.empty() ? Username : user;
    m_Password = password.empty() ? Password : password;
    return true;
}

std::string THttpTransfer::RangeLine() const {
    // Precedence: the whole-length probe, then the resume offset with RangeEnd, then the client's
    // Range. ResumeFrom 1000 with RangeEnd 0 gives "RANGE: bytes=1000-"; Range 0 to 499 gives
    // "RANGE: bytes=0-499".
    if (m_AskWholeEntity)
        return "RANGE: bytes=0-";
    unsigned long long start = ResumeFrom;
    unsigned long long end = RangeEnd;
    if (start == 0 && end == 0) {
        start = Range.StartRange;
        end = Range.EndRange;
    }
    if (start == 0 && end == 0)
        return {};
    std::string line = "RANGE: bytes=" + std::to_string(start) + "-";
    if (end != 0)
        line += std::to_string(end);
    return line;
}

void THttpTransfer::SetUpRequest() {
    CURL* h = m_Curl;
    // The engine hands the handle over reset: options start afresh for every
    // request, while connections and the name cache stay with the engine.
    THttpRequestOptions options;
    options.Agent = Agent;
    options.FollowRedirects = !InSet(InternetOptions, ioNoAutoRedirect);
    options.ConnectTimeout = Timeouts.ConnectTimeout;
    options.Deadline = Timeouts.Deadline;
    options.VerifyHostName = !InSet(InternetOptions, ioIgnoreCertificateInvalid);
    options.Cookies = !InSet(InternetOptions, ioNoCookies);
    options.CookieJar = CookieJar;
    ApplyRequestOptions(h, options);
    curl_easy_setopt(h, CURLOPT_URL, m_RequestURL.c_str());
    // Cleared so that Decide does not read a message left by an earlier pass.
    m_ErrorBuffer[0] = '\0';
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_ErrorBuffer);

    switch (Proxy.AccessType) {
    case atPreconfig: // libcurl reads the *_proxy environment variables itself
        break;
    case atDirect:
        // An empty proxy string makes libcurl go direct even when a *_proxy variable is set.
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        break;
    case atUseProxy: {
        // Server "proxy.lan" with port 8080 gives "proxy.lan:8080"; libcurl copies string options,
        // so these locals may go out of scope.
        std::string proxy = Proxy.ProxyServer + ":" + std::to_string(Proxy.ProxyPort);
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
        std::string bypass = NoProxyList(Proxy.ProxyBypass);
        curl_easy_setopt(h, CURLOPT_NOPROXY, bypass.c_str());
        break;
    }
    }
    // Set only after a 407, by HandleSpecialStatus.
    if (m_ProxyCredentials) {
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, m_ProxyUser.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, m_ProxyPassword.c_str());
    }
    // Credentials go out only when one of them is non-empty and authentication is not switched
    // off.
    if (!InSet(InternetOptions, ioNoAuthentication) && (!m_User.empty() || !m_Password.empty())) {
        curl_easy_setopt(h, CURLOPT_USERNAME, m_User.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m_Password.c_str());
    }
    if (!InSet(InternetOptions, ioKeepConnection))
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);

    // Request headers: the accept type, the extra lines, the range line.
    if (m_HeaderList) {
        curl_slist_free_all(m_HeaderList);
        m_HeaderList = nullptr;
    }
    auto add = [this](const std::string& line) {
        curl_slist* list = curl_slist_append(m_HeaderList, line.c_str());
        if (!list)
            throw std::bad_alloc();
        m_HeaderList = list;
    };
    for (const std::string& line : RequestHeaderLines(AcceptTypes, CacheOptions, AddHeaders))
        add(line);
    std::string range = RangeLine();
    if (!range.empty())
        add(range);

    const bool post =
        RequestMethod == rmPOST || (RequestMethod == rmAutoDetect && !POSTData.empty());
    if (post) {
        add("Content-Type: application/x-www-form-urlencoded");
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(POSTData.size()));
        // libcurl does not copy POSTFIELDS; it points into POSTData, a member that lives as long
        // as the transfer.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, POSTData.data());
    } else {
        // Makes the method GET explicitly.
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_HeaderList);
    if (!Referer.empty())
        curl_easy_setopt(h, CURLOPT_REFERER, Referer.c_str());

    // A TransferBufferSize of 100 asks for 1024 bytes, 1,000,000 for 524288; WriteCallback still
    // splits by the unclamped size.
    long buffer = std::clamp(TransferBufferSize, 1024, 512 * 1024);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, buffer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &THttpTransfer::HeaderCallback);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &THttpTransfer::WriteCallback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &THttpTransfer::ProgressCallback);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    // Without this libcurl would never call the progress function, and the stall watch would never
    // be consulted.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

// Any return other than the length makes libcurl abort the transfer.
size_t THttpTransfer::HeaderCallback(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<THttpTransfer*>(self);
    const size_t length = size * count;
    if (t.m_FinalSeen)
        return length; // trailers of a chunked body
    if (t.StopRequested())
        return 0;
    t.TouchActivity();
    try {
        // A false from Add leads to EndOfHeaderBlock, whose verdict decides whether libcurl
        // carries on.
        if (!t.m_Block.Add(std::string_view(data, length)))
            return t.EndOfHeaderBlock() ? length : 0;
        return length;
    } catch (...) {
        t.m_Error = std::current_exception();
        return 0;
    }
}

std::string THttpTransfer::Header(std::string_view name) const {
    return m_Block.Value(name);
}

bool THttpTransfer::HasHeader(std::string_view name) const {
    // A header sent with an empty value counts as absent.
    return !Header(name).empty();
}

std::string THttpTransfer::ResolveRedirect(const std::string& location) const {
    return ResolveRedirectURL(m_Curl, location);
}

bool THttpTransfer::EndOfHeaderBlock() {
    const int status = m_Block.Status();
    // For example 100 Continue: the block is dropped and the next answer's headers are awaited.
    if (status >= 100 && status < 200) {
        m_Block.Clear(); // an interim answer
        return true;
    }
    const std::string location = Header("Location");
    // These are the conditions under which libcurl follows the redirect too, since SetUpRequest
    // sets FOLLOWLOCATION from the same option and MAXREDIRS from the same limit.
    if (status >= 300 && status < 400 && !location.empty() &&
        !InSet(InternetOptions, ioNoAutoRedirect) &&
        m_Redirects < TCustomHttpClient::MaxRedirects) {
        if (RedirectFilter) {
            std::string target = ResolveRedirect(location);
            if (!RedirectFilter(target)) {
                // Not followed: the transfer ends here, holding the target,
                // as one whose header handler cleared ContinueDownload.
                m_FinalSeen = true;
                HTTPStatus = status;
                HeldRedirect = std::move(target);
                ContinueDownload = false;
                m_Next = TNext::Interrupted;
                return false;
            }
        }
        // libcurl follows this one; its body is not ours.
        ++m_Redirects;
        if (m_HasRedirected) {
            // The event has no answer for the transfer: it is posted, so
            // the other transfers do not wait for the user-interface thread.
            // It still comes before the later events of this transfer.
            auto self = std::static_pointer_cast<THttpTransfer>(shared_from_this());
            m_Engine->Post(self, [self, newURL = ResolveRedirect(location)] {
                TCustomHttpClient& client = self->m_Client;
                client.m_LastEventMs = NowMs();
                if (client.OnRedirected)
                    client.OnRedirected(&client, newURL);
            });
        }
        // The next answer's headers start a fresh block.
        m_Block.Clear();
        return !StopRequested();
    }

    m_FinalSeen = true;
    HTTPStatus = status;
    if (m_AskWholeEntity) {
        // Only the length of the whole entity was wanted.
        std::string length = Header("Content-Length");
        // A missing length reads as zero, which Decide compares with ResumeFrom.
        m_WholeLength = length.empty() ? 0 : std::strtoll(length.c_str(), nullptr, 10);
        m_Next = TNext::AskedWhole;
        return false;
    }
    // The body of an answer that is sent again is read but discarded, because m_Next is not Body.
    if (HandleSpecialStatus(status))
        return !StopRequested();
    if (!HandleHeaders(status))
        return false;
    MakeTarget(status);
    // A NoTarget or Interrupted choice aborts the transfer here, so its body is never read.
    return m_Next == TNext::Body && !StopRequested();
}

// 401, 407 and 416 with resuming: true when the request is to be sent
// again, the body of this answer being dropped.
bool THttpTransfer::HandleSpecialStatus(int status) {
    // The resume offset lies beyond the server's entity, so its whole length is asked next.
    if (status == 416 && ResumeFrom != 0) {
        m_Next = TNext::AskWhole;
        return true;
    }
    bool tryAgain = false;
    // Without a handler a 401 is treated as an ordinary final answer. The handler works on the
    // client, whose credentials are read back afterwards.
    if (status == 401 && m_HasPasswordRequest) {
        const std::string realm = RealmOf(Header("WWW-Authenticate"));
        std::string user = m_User;
        std::string password = m_Password;
        RunInUIThread([&] {
            if (m_Client.OnPasswordRequest)
                m_Client.OnPasswordRequest(&m_Client, realm, tryAgain);
            user = m_Client.Username();
            password = m_Client.Password();
        });
        m_User = user;
        m_Password = password;
    } else if (status == 407) {
        // The first 407 retries with the configured proxy credentials without asking; a later one
        // asks the handler, and a 407 with neither proceeds as an ordinary answer.
        if (!m_ProxyAuthTried) {
            m_ProxyAuthTried = true;
            m_ProxyUser = Proxy.ProxyUsername;
            m_ProxyPassword = Proxy.ProxyPassword;
            m_ProxyCredentials = true;
            tryAgain = true;
        } else if (m_HasProxyAuthentication) {
            std::string user = m_ProxyUser;
            std::string password = m_ProxyPassword;
            RunInUIThread([&] {
                if (m_Client.OnProxyAuthenticationRequest) {
                    m_Client.OnProxyAuthenticationRequest(&m_Client, user, password, tryAgain);
                    // Written back to the client, so its later transfers start with what the user
                    // gave.
                    m_Client.Proxy().ProxyUsername = user;
                    m_Client.Proxy().ProxyPassword = password;
                }
            });
            m_ProxyUser = user;
            m_ProxyPassword = password;
            m_ProxyCredentials = true;
        }
    }
    if (tryAgain)
        m_Next = TNext::SendAgain;
    return tryAgain;
}

// The final answer's headers: its content type and length, and the rest for
// the header handler; false when that handler cleared ContinueDownload.
bool THttpTransfer::HandleHeaders(int status) {
    ContentTypeText = Header("Content-Type");
    Announced = m_Block.ContentLength();
    // The server sent the whole entity, so the resume offset is dropped and MakeTarget writes the
    // file from byte zero.
    if (!HasHeader("Content-Range"))
        ResumeFrom = 0;
    if (!m_HasHeaderInfo && !HeaderFilter)
        return true;

    std::string raw;
    for (const auto& line : m_Block.Lines()) {
        raw += line;
        raw += "\r\n";
    }
    raw += "\r\n";
    // An oversized block is passed as empty rather than cut short.
    if (raw.size() > THttpHeaderBlock::ValueLimit)
        raw.clear();
    const std::string language = Header("Content-Language");
    const std::string encoding = Header("Content-Encoding");
    const std::string location = Header("Location");
    const std::string etag = Header("ETag");
    const TDateTime date = ParseHTTPDate(Header("Date"));
    const TDateTime lastModified = ParseHTTPDate(Header("Last-Modified"));
    const TDateTime expires = ParseHTTPDate(Header("Expires"));
    // Announced 3000 after resuming at 2000 reports a whole length of 5000.
    const std::int64_t contentLength = Announced + static_cast<std::int64_t>(ResumeFrom);
    // The filter runs on this worker thread, not through RunInUIThread.
    if (HeaderFilter) {
        HeaderInfo = {true,          status,   raw,  ContentTypeText, language, encoding,
                      contentLength, location, date, lastModified,    expires,  etag};
        if (!HeaderFilter(status, ContentTypeText)) {
            ContinueDownload = false;
            m_Next = TNext::Interrupted;
            return false;
        }
        if (!m_HasHeaderInfo)
            return true;
    }
    // The handler gets a local copy by reference, written back after it returns.
    bool continueDownload = ContinueDownload;
    RunInUIThread([&] {
        if (m_Client.OnHeaderInfo)
            m_Client.OnHeaderInfo(&m_Client, status, raw, ContentTypeText, language, encoding,
                                  contentLength, location, date, lastModified, expires, etag,
                                  continueDownload);
    });
    ContinueDownload = continueDownload;
    if (!continueDownload) {
        m_Next = TNext::Interrupted;
        return false;
    }
    return true;
}

// Chooses where the body goes: the output file or memory.
void THttpTransfer::MakeTarget(int status) {
    m_Next = TNext::Body;
    if ((status == 200 || status == 206) && !OutputFileName.empty()) {
        // When resuming, the file keeps its contents and is positioned at the resume offset.
        auto file = std::make_unique<THttpClientFileStream>(OutputFileName, ResumeFrom != 0,
                                                            static_cast<std::int64_t>(ResumeFrom));
        if (file->IsOpen()) {
            Target = std::move(file);
            TargetIsFile = true;
            return;
        }
        // An announced body with nowhere to go is not read; an empty or unannounced one falls back
        // to memory.
        if (Announced > 0) {
            OutputFileFailed = true;
            m_Next = TNext::NoTarget;
            return;
        }
    }
    auto memory = std::make_unique<TMemoryStream>();
    // Never more capacity than can be received.
    memory->Reserve(MaxBodySize > 0 ? std::min(Announced, MaxBodySize) : Announced);
    Target = std::move(memory);
}

size_t THttpTransfer::WriteCallback(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<THttpTransfer*>(self);
    const size_t length = size * count;
    t.TouchActivity();
    if (t.StopRequested())
        return 0;
    // Bodies of followed redirects, retried answers or interrupted transfers are consumed and
    // dropped.
    if (!t.m_FinalSeen || t.m_Next != TNext::Body || !t.Target)
        return length; // the body of an answer that is not read
    try {
        // Each block yields its own progress event: 16384 bytes with a TransferBufferSize of 4096
        // gives four. A size of zero or less counts as one.
        const size_t block = static_cast<size_t>(std::max(1, t.TransferBufferSize));
        for (size_t at = 0; at < length; at += block) {
            if (t.StopRequested())
                return 0;
            if (!t.ReceiveBlock(data + at, std::min(block, length - at)))
                return 0;
        }
        return length;
    } catch (...) {
        t.m_Error = std::current_exception();
        return 0;
    }
}

bool THttpTransfer::ReceiveBlock(const char* data, size_t count) {
    bool last = false;
    // MaxBodySize 1000, Received 900 and a block of 300: only 100 bytes are written, Truncated is
    // set and the false return makes WriteCallback abort libcurl, which AnswerComplete still
    // counts as complete.
    if (MaxBodySize > 0 && Received + static_cast<std::int64_t>(count) > MaxBodySize) {
        // The rest of the body is dropped: the library is told to stop.
        count = static_cast<size_t>(MaxBodySize - Received);
        last = true;
    }
    if (count > 0 && !Target->Write(data, static_cast<std::int64_t>(count)))
        return false;
    if (last)
        Truncated = true;
    Received += static_cast<std::int64_t>(count);
    if (!m_HasProgress)
        return !last;

    const std::int64_t resume = static_cast<std::int64_t>(ResumeFrom);
    // Sizes include the part fetched before resuming, so the handler sees positions within the
    // whole entity.
    const std::int64_t dataSize = Announced + resume;
    const std::int64_t bytesRead = Received + resume;
    const std::int64_t elapsed = ElapsedMs() / 1000;
    // Resumed at 2000 with 3000 announced and 1500 received: 3500 of 5000, or 70 percent.
    double percents =
        dataSize == 0 ? 0.0 : std::round(double(bytesRead) * 100.0 / double(dataSize));
    // Never beyond 100, even when more arrives than was announced.
    const auto percentsDone = static_cast<std::uint8_t>(std::clamp(percents, 0.0, 100.0));
    std::int64_t timeLeft = 0;
    // Times are in seconds: 3000 announced, 1500 received after 10 seconds gives 3000/1500*10 - 10
    // = 10 seconds left.
    if (Announced > 0)
        timeLeft = std::max<std::int64_t>(
            0, std::llround(double(Announced) / double(Received) * double(elapsed)) - elapsed);
    // Kilobytes per second; within the first second it is the total received in kilobytes.
    float rate = static_cast<float>(double(Received) / 1024.0);
    if (elapsed != 0)
        rate /= static_cast<float>(elapsed);
    TStream* stream = Target.get();
    RunInUIThread([&] {
        if (m_Client.OnProgress)
            m_Client.OnProgress(&m_Client, ContentTypeText, dataSize, bytesRead, elapsed, timeLeft,
                                percentsDone, rate, stream);
    });
    return !last;
}

// libcurl calls this periodically even when no data flows, which lets a silent connection be
// noticed; a non-zero return aborts the transfer and m_TimedOut keeps Decide from counting it a
// success.
int THttpTransfer::ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<THttpTransfer*>(self);
    if (t.StopRequested())
        return 1;
    if (t.Stall.Stalled()) {
        t.m_TimedOut = true;
        return 1;
    }
    return 0;
}
