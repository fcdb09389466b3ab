/*
 * Runs a mirror download as a state machine that takes one step per Update call: entries that are
 * lists of sites are first replaced by the sites they name, then one site after another is
 * connected to and asked for the files still pending. m_sitePosition serves both phases: it walks
 * the list during expansion, is rewound, and from then on marks the next site to connect to. File
 * records move between m_pending and m_notes as results arrive and are read, so whatever is left
 * in m_pending is what the next site is asked for. A lost connection returns to the connect step,
 * and running out of sites ends the run with an error.
 */
#include "wirekit/http/downloadmanager.h"

#include <cstdio>
#include <cstring>

#include "basekit/foundation/files/file.h"
#include "basekit/foundation/files/containedpath.h"
#include "basekit/foundation/process/sysservices.h"
#include "basekit/foundation/formats/xstring.h"

namespace DownloadManager {
namespace {

// The removal, the fetch and the later read of a site list all use this same bare name, so they
// must stay in step. The base folder plays no part here, because CDownloader does not pass one to
// its client.
constexpr const char* kSiteListFile = "serverlist.lst";
constexpr const char* kSiteListScheme = "httplist://";
constexpr size_t kMaxSiteListLine = 255;

const char* SourceFileName() {
    const char* name = __FILE__;
    const char* slash = std::strrchr(name, '/');
    return slash ? slash + 1 : name;
}

// Callers return this result as their own error code, so they rely on DoHTTPError handing back
// something other than HTTP_ERROR_NONE. They pass __LINE__ themselves, so that the report points
// at the failing statement and not at this helper.
long Fail(long code, int line, const char* text = nullptr) {
    return HTTPErrorResolver::DoHTTPError(static_cast<int>(code), text, "downloadmanager", SourceFileName(), line);
}

// Constructing a std::string from a null pointer is undefined, so optional C strings pass through
// here and null becomes empty.
const char* Text(const char* text) { return text ? text : ""; }

// The text after "://", or the whole text without a scheme.
std::string AfterScheme(const std::string& url) {
    const size_t scheme = url.find("://");
    return scheme == std::string::npos ? url : url.substr(scheme + 3);
}

// Starts the client on the site: with a port the host after "://" and the
// port, without one the site text whole. False when the client could not
// be started or connected.
bool ConnectClient(CDownloadClient& client, const SSite& site, bool enableLog) {
    if (enableLog) client.LogEnable();
    if (!client.Startup()) return false;
    client.SetPassiveMode();
    client.SetTimeouts(site.connectTimeout, site.dataTimeout);
    long rc;
    if (site.port != 0) {
        rc = client.Connect(AfterScheme(site.site).c_str(), site.port);
    } else {
        rc = client.Connect(site.site.c_str());
    }
    // Success is 1 here, unlike the 0 of HTTP_ERROR_NONE used by the steps that call this
    // function.
    if (rc != 1) return false;
    client.SetLoginName(site.login.c_str());
    client.SetLoginPassword(site.password.c_str());
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// SSite

SSite::SSite(const char* url, const char* loginName, const char* passwordText, const char* sitePath,
             long connect, long data) {
    // The result of ParseURL is not kept: after a refused URL the site text stays empty from
    // Reset. The login and password arguments are assigned after parsing, so they replace
    // credentials found in the URL, even when they are null or empty.
    Reset();
    ParseURL(url);
    login = Text(loginName);
    password = Text(passwordText);
    path = Text(sitePath);
    connectTimeout = static_cast<int32_t>(connect);
    dataTimeout = static_cast<int32_t>(data);
}

SSite::SSite(const char* url, const char* sitePath, long connect, long data) {
    Reset();
    ParseURL(url);
    path = Text(sitePath);
    connectTimeout = static_cast<int32_t>(connect);
    dataTimeout = static_cast<int32_t>(data);
}

void SSite::Reset() {
    site.clear();
    login.clear();
    password.clear();
    path.clear();
    port = 0;
    connectTimeout = -1;
    dataTimeout = -1;
}

// Works because ParseURL stores a list's address with its scheme still in front, while an ordinary
// site keeps its own scheme or none.
bool SSite::IsSiteList() const { return xStrnicmp(site.c_str(), kSiteListScheme, std::strlen(kSiteListScheme)) == 0; }

long SSite::ParseURL(const char* url) {
    const std::string text = Text(url);
    std::string scheme;
    std::string rest = text;
    const size_t separator = text.find("://");
    if (separator != std::string::npos) {
        scheme = text.substr(0, separator + 3);
        rest = text.substr(separator + 3);
    }
    // A site list keeps its address whole: it is fetched from there.
    if (xStricmp(scheme.c_str(), kSiteListScheme) == 0) {
        if (rest.empty()) return Fail(HTTP_ERROR_BAD_PARAMETERS, __LINE__);
        site = text;
        port = 0;
        return HTTP_ERROR_NONE;
    }
    // Credentials must be cut off before the port is looked for, otherwise the colon between login
    // and password would be taken for the port separator.
    const size_t at = rest.find('@');
    if (at != std::string::npos) {
        const std::string credentials = rest.substr(0, at);
        // The first colon divides the two, so a password may contain colons: "user:a:b" gives the
        // password "a:b". Credentials without a colon are refused.
        const size_t colon = credentials.find(':');
        if (colon == std::string::npos) return Fail(HTTP_ERROR_BAD_PARAMETERS, __LINE__);
        login = credentials.substr(0, colon);
        password = credentials.substr(colon + 1);
        rest = rest.substr(at + 1);
    }
    std::string host = rest;
    unsigned short newPort = 0;
    const size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        // "%hu" of the text after it; a value beyond 16 bits is refused.
        const char* p = rest.c_str() + colon + 1;
        while (*p == ' ' || *p == '\t') ++p;
        // A colon with no number behind it, as in "host:", is an error and does not count as "no
        // port".
        if (*p < '0' || *p > '9') return Fail(HTTP_ERROR_BAD_PARAMETERS, __LINE__);
        unsigned long value = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            value = value * 10 + static_cast<unsigned long>(*p - '0');
            // Testing after every digit also keeps the sum from overflowing: value is at most
            // 65535 before a step, so it never exceeds 655359. 65535 is accepted, 65536 is
            // refused.
            if (value > 65535) return Fail(HTTP_ERROR_BAD_PARAMETERS, __LINE__);
        }
        newPort = static_cast<unsigned short>(value);
        host = rest.substr(0, colon);
    }
    if (host.empty()) return Fail(HTTP_ERROR_BAD_PARAMETERS, __LINE__);
    site = scheme + host;
    port = newPort;
    return HTTP_ERROR_NONE;
}

void SSite::Print() const {
    HTTPErrorResolver::LogString("SSite: %s:%d [%s] [%s:%s] [%d:%d]", site.c_str(), port, path.c_str(),
                                 login.c_str(), password.empty() ? "" : "********", connectTimeout, dataTimeout);
}

// ---------------------------------------------------------------------------
// SFile

SFile::SFile(const char* local, const char* remote, unsigned long start, unsigned long fileSize)
    : localName(Text(local)), remoteName(Text(remote)), startPosition(static_cast<uint32_t>(start)),
      size(static_cast<uint32_t>(fileSize)) {}

void SFile::Print() const {
    HTTPErrorResolver::LogString("SFile: %s  <-  %s, %d:%d", localName.c_str(), remoteName.c_str(),
                                 static_cast<int>(startPosition), static_cast<int>(size));
}

// ---------------------------------------------------------------------------
// CDownloader

CDownloader::CDownloader(const SSite& site, const SFile& file) : m_site(site), m_file(file) {
    // The site and file are held as copies, so the manager can refill m_listSite and m_listFile
    // without disturbing a running job.
    HTTPErrorResolver::LogString("CDownloader created");
    m_site.Print();
    m_file.Print();
}

CDownloader::~CDownloader() {
    m_client.reset();
    HTTPErrorResolver::LogString("CDownloader deleted");
}

// States run 0 connect, 1 wait until the client takes commands, 2 request the file, 3 wait until
// it is idle, 4 done. An error leaves the state where it was, and starting afresh is left to the
// owner, which replaces the whole object.
long CDownloader::Update() {
    switch (m_state) {
    case 0:
        m_client.reset(CDownloadClient::New(m_site.site.c_str()));
        if (!m_client || !ConnectClient(*m_client, m_site, false)) return Fail(HTTP_ERROR_CONNECT, __LINE__);
        m_state = 1;
        return HTTP_ERROR_NONE;
    case 1:
        if (!m_client->Update()) return Fail(HTTP_ERROR_CONNECT, __LINE__);
        if (m_client->IsWaitingForUserCommands()) m_state = 2;
        return HTTP_ERROR_NONE;
    case 2:
        m_client->SetDownloadStartPosition(m_file.startPosition);
        m_client->SetDownloadSize(m_file.size);
        m_client->RetrieveFile(m_file.localName.c_str(), m_file.remoteName.c_str());
        m_state = 3;
        return HTTP_ERROR_NONE;
    case 3:
        if (!m_client->Update()) return Fail(HTTP_ERROR_CONNECT, __LINE__);
        // Done means that the client has nothing left to do, not that the file arrived. A missing
        // list file shows up when ProcessSiteList tries to open it.
        if (!m_client->IsDownloading() && !m_client->IsUserCommands()) m_state = 4;
        return HTTP_ERROR_NONE;
    default:
        return HTTP_ERROR_NONE;
    }
}

// ---------------------------------------------------------------------------
// CDownloadManager: set-up

CDownloadManager::CDownloadManager() : m_sitePosition(m_sites.end()) {
    // The initializer takes m_sites.end(), so m_sites has to stay declared before m_sitePosition.
    // A non-zero debug level enables the shared log and, through ConnectClient, the log of each
    // mirror's client; the client that fetches a site list is started without it.
    m_logEnabled = xGetDebugLevel(0) != 0;
    HTTPErrorResolver::SetLoggingEnabled(m_logEnabled);
    HTTPErrorResolver::LogString("CDownloadManager created");
}

CDownloadManager::~CDownloadManager() {
    m_sites.clear();
    // This also names files whose notes were read but which were never removed, because
    // GetDownloadedNote puts them back into m_pending.
    if (!m_pending.empty()) {
        HTTPErrorResolver::LogString("Files not downloaded:");
        for (const auto& file : m_pending) file->Print();
    }
    m_pending.clear();
    m_notes.clear();
    m_client.reset();
    m_listDownloader.reset();
    HTTPErrorResolver::LogString("CDownloadManager deleted");
}

// Sites are appended, so they are tried in the order they were added.
void CDownloadManager::AddSite(const char* url, const char* login, const char* password, const char* path,
                               long connectTimeout, long dataTimeout) {
    m_sites.push_back(std::make_unique<SSite>(url, login, password, path, connectTimeout, dataTimeout));
    m_sites.back()->Print();
}

void CDownloadManager::AddSite(const char* url, const char* path, long connectTimeout, long dataTimeout) {
    m_sites.push_back(std::make_unique<SSite>(url, path, connectTimeout, dataTimeout));
    m_sites.back()->Print();
}

// The check uses the base folder set at this moment, so SetBaseFolder belongs before the first
// AddFile. The name is queued as given, without the folder, because StateConnect hands the folder
// to the client separately.
bool CDownloadManager::AddFile(const char* local, const char* remote, unsigned long start, unsigned long size) {
    std::string target;
    if (!xContainedPath(m_baseFolder.c_str(), Text(local), target)) {
        HTTPErrorResolver::LogString("AddFile: local name \"%s\" leaves the download folder, refused", Text(local));
        Fail(HTTP_ERROR_BAD_PARAMETERS, __LINE__, "Local file name leaves the download folder");
        return false;
    }
    m_pending.push_back(std::make_unique<SFile>(local, remote, start, size));
    m_pending.back()->Print();
    return true;
}

// ---------------------------------------------------------------------------
// CDownloadManager: the steps

bool CDownloadManager::Update() {
    long rc = HTTP_ERROR_NONE;
    switch (m_state) {
    case kStart:
        m_state = kInitSiteList;
        break;
    case kInitSiteList:
        // The position still holds the end iterator from construction, and adding sites does not
        // move it, so the walk has to be pointed at the first entry here.
        m_sitePosition = m_sites.begin();
        m_state = kBuildSiteList;
        break;
    case kBuildSiteList:
        rc = BuildSiteList();
        break;
    case kConnect:
        rc = StateConnect();
        break;
    case kConnected:
        rc = StateConnected();
        break;
    case kDownloading:
        rc = StateDownloading();
        break;
    // Polling after the end is harmless: the step does nothing and reports success.
    case kDone:
        break;
    default:
        return Fail(HTTP_ERROR_UNKNOWN, __LINE__) == HTTP_ERROR_NONE;
    }
    return rc == HTTP_ERROR_NONE;
}

// Each call does one thing: advance a running list fetch, start one, or step past an ordinary
// site. While m_listDownloader exists, m_sitePosition stays on the entry being expanded, which
// ProcessSiteList and DropSiteListEntry depend on.
long CDownloadManager::BuildSiteList() {
    if (m_listDownloader) {
        const long rc = m_listDownloader->Update();
        if (rc != HTTP_ERROR_NONE) {
            // A list that keeps failing (a refused connection fails on every
            // step) is given up after a few fresh attempts.
            if (++m_siteListFailures < m_siteListAttempts) {
                m_listDownloader = std::make_unique<CDownloader>(m_listSite, m_listFile);
            } else {
                HTTPErrorResolver::LogString("Site list %s failed %u times, dropped", m_listSite.site.c_str(),
                                             m_siteListFailures);
                DropSiteListEntry();
            }
            return rc;
        }
        if (!m_listDownloader->IsDone()) return HTTP_ERROR_NONE;
        // The list must be read before its entry is dropped, since the new sites take their path
        // from that entry. The entry goes even when reading fails, so an unreadable file is not
        // fetched again.
        const long read = ProcessSiteList();
        DropSiteListEntry();
        return read;
    }
    if (m_sitePosition == m_sites.end()) {
        HTTPErrorResolver::LogString("Site list:");
        for (const auto& site : m_sites) site->Print();
        HTTPErrorResolver::LogString("----------");
        // Rewinding turns the position from the expansion cursor into the next site to connect to.
        // With no sites left, begin equals end and StateConnect reports the error.
        m_sitePosition = m_sites.begin();
        m_state = kConnect;
        return HTTP_ERROR_NONE;
    }
    m_currentSite = m_sitePosition->get();
    if (!m_currentSite->IsSiteList()) {
        ++m_sitePosition;
        return HTTP_ERROR_NONE;
    }
    return StartSiteList(*m_currentSite);
}

// The entry's text after "://" is the "http://" address of the list file:
// host, optional port and the file's path.
long CDownloadManager::StartSiteList(const SSite& entry) {
    const std::string address = AfterScheme(entry.site);
    const size_t slash = address.find('/');
    const std::string server = "http://" + address.substr(0, slash);
    const std::string remote = slash == std::string::npos ? "/" : address.substr(slash);
    m_listSite = SSite();
    if (m_listSite.ParseURL(server.c_str()) != HTTP_ERROR_NONE) {
        // This destroys the object that entry refers to, so entry must not be touched afterwards.
        DropSiteListEntry();
        return HTTP_ERROR_BAD_PARAMETERS;
    }
    m_listSite.login = entry.login;
    m_listSite.password = entry.password;
    m_listSite.connectTimeout = entry.connectTimeout;
    m_listSite.dataTimeout = entry.dataTimeout;
    m_listFile = SFile(kSiteListFile, remote.c_str(), 0, 0);
    // Removes the file of an earlier list, so that a fetch that delivers nothing cannot make the
    // old content be read as this entry's sites.
    std::remove(kSiteListFile);
    m_siteListFailures = 0;
    m_listDownloader = std::make_unique<CDownloader>(m_listSite, m_listFile);
    return HTTP_ERROR_NONE;
}

// Removes the list entry at the site position; the position moves to the
// entry that followed it.
void CDownloadManager::DropSiteListEntry() {
    m_listDownloader.reset();
    // The pointer is cleared before the erase frees its site, as GetCurrentSite would otherwise
    // read a destroyed object.
    if (m_sitePosition->get() == m_currentSite) m_currentSite = nullptr;
    m_sitePosition = m_sites.erase(m_sitePosition);
}

long CDownloadManager::ProcessSiteList() {
    CFile file;
    if (!file.Open(kSiteListFile, CFile::kRead)) return Fail(HTTP_ERROR_FILE_READ, __LINE__);
    const SSite& entry = **m_sitePosition;
    // Every new site goes in front of the one inserted before it, so lines A, B, C end up as C, B,
    // A ahead of the entry. They lie behind the walk's position and are not visited again during
    // expansion. Inserting into a std::list leaves m_sitePosition and entry valid.
    SiteList::iterator before = m_sitePosition;
    char line[kMaxSiteListLine + 1];
    while (file.ReadString(line, sizeof line) > 0) {
        line[std::strcspn(line, "\n")] = '\0';
        line[std::strcspn(line, "\r")] = '\0';
        if (line[0] == '\0') continue;
        auto site = std::make_unique<SSite>();
        // A line that does not parse is skipped and the rest of the list still counts. Accepted
        // sites keep the default timeouts and only the credentials in their own line.
        if (site->ParseURL(line) != HTTP_ERROR_NONE) continue;
        site->path = entry.path;
        before = m_sites.insert(before, std::move(site));
    }
    file.Close();
    return HTTP_ERROR_NONE;
}

// The position moves on before the attempt, so a site that cannot be connected is simply passed
// over: the state stays kConnect and the next Update tries the following one. Such a failure
// returns no error; only running out of sites does, and that also sets kDone.
long CDownloadManager::StateConnect() {
    m_client.reset();
    if (m_sitePosition == m_sites.end()) {
        m_state = kDone;
        return Fail(HTTP_ERROR_CONNECT, __LINE__);
    }
    m_currentSite = m_sitePosition->get();
    ++m_sitePosition;
    m_client.reset(CDownloadClient::New(m_currentSite->site.c_str()));
    if (!m_client) return Fail(HTTP_ERROR_OUT_OF_MEMORY, __LINE__);
    m_client->SetBaseFolder(m_baseFolder);
    if (ConnectClient(*m_client, *m_currentSite, m_logEnabled)) m_state = kConnected;
    return HTTP_ERROR_NONE;
}

long CDownloadManager::StateConnected() {
    if (!m_client->Update()) {
        m_client.reset();
        m_state = kConnect;
        return HTTP_ERROR_NONE;
    }
    if (!m_client->IsWaitingForUserCommands()) return HTTP_ERROR_NONE;
    // All pending files are requested in one go, once per connection; a file added later waits for
    // the next site. They stay in m_pending until a note arrives, so a broken connection loses
    // none of them.
    for (const auto& file : m_pending) {
        m_client->SetDownloadStartPosition(file->startPosition);
        m_client->SetDownloadSize(file->size);
        // Path and name are joined as they are, so the path must bring its own trailing slash:
        // "/pub/" and "a.zip" give "/pub/a.zip".
        const std::string remote = m_currentSite->path + file->remoteName;
        m_client->RetrieveFile(file->localName.c_str(), remote.c_str());
    }
    m_state = kDownloading;
    return HTTP_ERROR_NONE;
}

long CDownloadManager::StateDownloading() {
    const bool ok = m_client->Update();
    // Notes are collected before a failed client is destroyed, or files finished just before the
    // break would be requested again from the next site.
    CheckFiles();
    if (!ok) {
        m_client.reset();
        m_state = kConnect;
        return HTTP_ERROR_NONE;
    }
    // Done can be reached with files still pending; the owner then decides whether to call
    // GotoNextSite.
    if (!m_client->IsDownloading() && !m_client->IsUserCommands()) m_state = kDone;
    return HTTP_ERROR_NONE;
}

// Matches each note to files by exact local name. Every pending file with that name takes the
// result and moves to m_notes, and a note that matches none is discarded.
void CDownloadManager::CheckFiles() {
    while (m_client->IsDownloadedNote()) {
        unsigned long time = 0, size = 0;
        long flag = 0;
        std::string local, remote;
        m_client->GetDownloadedNote(time, flag, size, local, remote);
        HTTPErrorResolver::LogString("Downloaded note: %lu, %ld, %lu, %s, %s", time, flag, size, local.c_str(),
                                     remote.c_str());
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if ((*it)->localName != local) {
                ++it;
                continue;
            }
            (*it)->downloadTime = static_cast<uint32_t>(time);
            (*it)->flag = static_cast<int32_t>(flag);
            (*it)->totalSize = static_cast<uint32_t>(size);
            m_notes.push_back(std::move(*it));
            it = m_pending.erase(it);
        }
    }
}

// ---------------------------------------------------------------------------
// CDownloadManager: what the owner asks

bool CDownloadManager::GotoNextSite() {
    if (m_sites.empty()) return false;
    // The position is left alone because StateConnect has already advanced it past the current
    // site. The old client is also released there.
    m_pending.splice(m_pending.end(), m_notes);
    m_state = kConnect;
    return true;
}

bool CDownloadManager::HasNextSite() const {
    if (m_state < kConnect) return !m_sites.empty();
    return m_sitePosition != m_sites.end();
}

// Removes one file per call, looking in m_pending first, which is where a file returns once its
// note was read. Removing the last file sets kDone at once, whatever step was running; an unknown
// name changes nothing.
void CDownloadManager::RemoveFinishedFile(const char* local) {
    const std::string name = Text(local);
    auto remove = [&](FileList& files) {
        for (auto it = files.begin(); it != files.end(); ++it) {
            if ((*it)->localName == name) {
                files.erase(it);
                return true;
            }
        }
        return false;
    };
    if (!remove(m_pending) && !remove(m_notes)) return;
    if (m_pending.empty() && m_notes.empty()) m_state = kDone;
}

// Returns 0 and leaves the arguments untouched when there is no note, otherwise 1. Because the
// file goes back to m_pending, one that fails the owner's check is requested again from the next
// site without being added anew.
long CDownloadManager::GetDownloadedNote(unsigned long& time, long& flag, unsigned long& size, std::string& local,
                                         std::string& remote) {
    if (m_notes.empty()) return 0;
    std::unique_ptr<SFile> file = std::move(m_notes.front());
    m_notes.pop_front();
    time = file->downloadTime;
    flag = file->flag;
    size = file->totalSize;
    local = file->localName;
    remote = file->remoteName;
    m_pending.push_back(std::move(file));
    return 1;
}

// This and the queries below ask the current client and fall back to false, 0 or an empty string
// between sites. The client outlives kDone, so they still reach it after the run has ended.
bool CDownloadManager::IsDownloading() const { return m_client && m_client->IsDownloading(); }

bool CDownloadManager::GetDownloadHasFileSize() const { return m_client && m_client->GetDownloadHasFileSize(); }

unsigned long CDownloadManager::GetDownloadFileSize() const { return m_client ? m_client->GetDownloadFileSize() : 0; }

unsigned long CDownloadManager::GetDownloadBytesTransfered() const {
    return m_client ? m_client->GetDownloadBytesTransfered() : 0;
}

unsigned long CDownloadManager::GetDownloadSpeed() const { return m_client ? m_client->GetDownloadSpeed() : 0; }

std::string CDownloadManager::GetDownloadLocalFileName() const {
    return m_client ? m_client->GetDownloadLocalFileName() : std::string();
}

std::string CDownloadManager::GetDownloadRemoteFileName() const {
    return m_client ? m_client->GetDownloadRemoteFileName() : std::string();
}

// During expansion this is the entry being examined, later the site last tried, even if its
// connection failed.
std::string CDownloadManager::GetCurrentSite() const { return m_currentSite ? m_currentSite->site : std::string(); }

} // namespace DownloadManager
