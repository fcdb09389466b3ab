#pragma once
// Downloads a list of files from a list of mirror sites, one site at a time
// with one download client per site. The owner polls Update from its tick,
// reads the notes of finished files, checks each file, removes the good
// ones and asks for the next site when files are left over.
//
// A site may be a list of sites: "httplist://" followed by the "http://"
// address of the list file, kept whole (a port included), for example
// "httplist://mirrors.example:8080/lists/sites.lst". The list is fetched as
// "serverlist.lst", one site URL a line; the sites read from it take the
// path given with the list entry. A list that cannot be fetched after a few
// attempts (SetSiteListAttempts, 3 by default) is dropped.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "wirekit/http/downloadclient.h"
#include "wirekit/export.h"

namespace DownloadManager {

struct WIREKIT_API SSite {
    SSite() { Reset(); }
    SSite(const char* url, const char* login, const char* password, const char* path, long connectTimeout,
          long dataTimeout);
    SSite(const char* url, const char* path, long connectTimeout, long dataTimeout);
    SSite(const SSite&) = default;
    SSite& operator=(const SSite&) = default;
    virtual ~SSite() = default;

    void Reset();
    // 0, or HTTP_ERROR_BAD_PARAMETERS for a URL without a host or with an
    // unreadable port.
    long ParseURL(const char* url);
    // Logs the site; the password is masked.
    void Print() const;
    bool IsSiteList() const;

    std::string site;  // scheme and host ("http://host"); a site list's whole URL
    std::string login;
    std::string password;
    std::string path;  // put in front of every remote name requested here
    unsigned short port = 0;  // 0: the scheme's default (the client gets the URL whole)
    int32_t connectTimeout = -1;  // seconds; -1: the client's default
    int32_t dataTimeout = -1;
};

struct WIREKIT_API SFile {
    SFile() = default;
    SFile(const char* local, const char* remote, unsigned long start, unsigned long size);
    SFile(const SFile&) = default;
    SFile& operator=(const SFile&) = default;
    virtual ~SFile() = default;

    void Reset() { *this = SFile(); }
    void Print() const;

    std::string localName;
    std::string remoteName;
    uint32_t startPosition = 0;  // resume position handed to the client
    uint32_t size = 0;           // expected size handed to the client
    uint32_t downloadTime = 0;   // milliseconds, from the client's note
    int32_t flag = 0;
    uint32_t totalSize = 0;
};

// A one-file job (the site list of an "httplist://" entry).
class WIREKIT_API CDownloader {
public:
    CDownloader(const SSite& site, const SFile& file);
    virtual ~CDownloader();
    CDownloader(const CDownloader&) = delete;
    CDownloader& operator=(const CDownloader&) = delete;

    // 0, or the error code of the step that failed.
    long Update();
    bool IsDone() const { return m_state == 4; }

private:
    int m_state = 0;
    SSite m_site;
    SFile m_file;
    std::unique_ptr<CDownloadClient> m_client;
};

class WIREKIT_API CDownloadManager {
public:
    enum State { kStart = 0, kInitSiteList = 1, kBuildSiteList = 2, kConnect = 3, kConnected = 4,
                 kDownloading = 5, kDone = 7 };
    static constexpr uint32_t kDefaultSiteListAttempts = 3;

    CDownloadManager();
    virtual ~CDownloadManager();
    CDownloadManager(const CDownloadManager&) = delete;
    CDownloadManager& operator=(const CDownloadManager&) = delete;

    void AddSite(const char* url, const char* login, const char* password, const char* path, long connectTimeout,
                 long dataTimeout);
    void AddSite(const char* url, const char* path, long connectTimeout, long dataTimeout);
    // Queues a file; false (logged) for a local name that would leave the
    // base folder: absolute, with a ".." component, a ':' or a NUL byte.
    bool AddFile(const char* local, const char* remote, unsigned long start, unsigned long size);
    // The folder the local names are taken below (empty: the current one).
    void SetBaseFolder(const std::string& folder) { m_baseFolder = folder; }

    // One step; false when the step reported an error.
    bool Update();
    bool IsDone() const { return m_state == kDone; }
    int GetState() const { return m_state; }

    // Every unfetched note goes back to the pending files and the next
    // Update connects to the next site; false without sites.
    bool GotoNextSite();
    // Whether a site is left to move on to: one after the site being
    // fetched from (before the first connection, any site).
    bool HasNextSite() const;
    void RemoveFinishedFile(const char* local);
    long IsDownloadedNote() const { return m_notes.empty() ? 0 : 1; }
    // The oldest note; its file stays pending until the caller removes it.
    long GetDownloadedNote(unsigned long& time, long& flag, unsigned long& size, std::string& local,
                           std::string& remote);

    bool IsDownloading() const;
    bool GetDownloadHasFileSize() const;
    unsigned long GetDownloadFileSize() const;
    unsigned long GetDownloadBytesTransfered() const;
    unsigned long GetDownloadSpeed() const;
    std::string GetDownloadLocalFileName() const;
    std::string GetDownloadRemoteFileName() const;
    std::string GetCurrentSite() const;

    // How often a site list is fetched before its entry is dropped.
    void SetSiteListAttempts(uint32_t attempts) { m_siteListAttempts = attempts ? attempts : 1; }

private:
    using SiteList = std::list<std::unique_ptr<SSite>>;
    using FileList = std::list<std::unique_ptr<SFile>>;

    long BuildSiteList();
    long StartSiteList(const SSite& entry);
    void DropSiteListEntry();
    long ProcessSiteList();
    long StateConnect();
    long StateConnected();
    long StateDownloading();
    void CheckFiles();

    SiteList m_sites;
    SiteList::iterator m_sitePosition;
    FileList m_pending;
    FileList m_notes;
    const SSite* m_currentSite = nullptr;
    std::unique_ptr<CDownloader> m_listDownloader;
    SSite m_listSite;  // the list server of the entry being expanded
    SFile m_listFile;
    uint32_t m_siteListFailures = 0;
    std::string m_baseFolder;
    uint32_t m_siteListAttempts = kDefaultSiteListAttempts;
    std::unique_ptr<CDownloadClient> m_client;
    int m_state = kStart;
    bool m_logEnabled = false;
};

} // namespace DownloadManager
