#pragma once
// The demo casino's servers on 127.0.0.1: the scripted back office of
// backoffice.h with its application server on TLS, answering the services
// that the installer and the lobby ask for with canned answers:
//
// - "APPMODFilemap.GetInfo": a plain application server of the same
//   answers as this one, the main server, the main server's proxy (TLS,
//   through which the client's connection reaches that application
//   server), the other proxies named but not used, the player-message
//   server, and, when the client's server map differs from the current
//   release's, that release's CRC and packed map;
// - "APPMODUser.AllowLogin" (a main server), "GetCountries" (a short list,
//   packed, unless the client has it), "CheckLoginPassword" and "Create"
//   (a name taken answers 24101), "GetLicenseUrl", "GetResourceStrings";
// - every other service: the error node.
//
// The current release is the first word of the control file, read afresh
// for every file-map request: its folder "<mirror>/filemap/<release>"
// holds the "srvmap.lst" and its packed form that the packer wrote. Every
// request goes to the request log, its passwords masked. The program
// tests/lobbykit/programs/fakecasino.cpp runs it in a process of its own.
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "basekit/foundation/files/fileutil.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/fakecluster.h"
#include "tests/support/testenv.h"
#include "tests/wirekit/testappserver.h"

namespace fakecasino {

struct Settings {
    std::string mirror;   // the mirror's document root
    std::string control;  // its first word names the current release
    std::string log;      // the request log; empty: none
    std::string certificate;
    std::string key;
    unsigned short port = 0;  // 0: any free port
    std::string licenseUrl = "https://127.0.0.1/license.html";
    std::string memberNoteHost = "127.0.0.1";
    unsigned long memberNotePort = 5222;
    std::string memberNoteDomain = "casino.test";
};

// The answer of a name that is taken.
constexpr int kNameTaken = 24101;
// The packed map beside the server map (as the packer names it).
constexpr char kPackedMap[] = "srvmap.lst.lzss";

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text of the request's element, "" when it has none.
inline std::string Element(const std::string& xml, const std::string& name) {
    const size_t open = xml.find("<" + name + ">");
    if (open == std::string::npos) return "";
    const size_t start = open + name.size() + 2;
    const size_t close = xml.find("</" + name + ">", start);
    return close == std::string::npos ? "" : xml.substr(start, close - start);
}

// The request as the log shows it: every element named "Password" (in any
// letter case) with its text masked.
inline std::string Masked(std::string xml) {
    std::string lower = xml;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (size_t at = lower.find("<password>"); at != std::string::npos; at = lower.find("<password>", at + 1)) {
        const size_t start = at + 10;
        const size_t end = lower.find("</password>", start);
        if (end == std::string::npos) {
            xml.replace(start, std::string::npos, "**********");
            break;
        }
        xml.replace(start, end - start, "**********");
        lower.replace(start, end - start, "**********");
    }
    return xml;
}

class Casino {
public:
    explicit Casino(const Settings& settings) : settings_(settings), office(Options(settings)) {
        office.cluster.AddNode("127.0.0.1").allowLogin = fakecluster::Allow(1);
        auto& services = office.cluster.services;
        services["APPMODFilemap.GetInfo"] = [this](const fakecluster::AppRequest& r) { return Filemap(r); };
        services["APPMODUser.GetCountries"] = [this](const fakecluster::AppRequest& r) { return Countries(r); };
        services["APPMODUser.CheckLoginPassword"] = [this](const fakecluster::AppRequest& r) {
            return Account(r, false);
        };
        services["APPMODUser.Create"] = [this](const fakecluster::AppRequest& r) { return Account(r, true); };
        office.Service("APPMODUser.GetLicenseUrl", "<Result>" + settings.licenseUrl + "</Result>");
        office.Service("APPMODUser.GetResourceStrings",
                       "<ResourceStrings>[][[CASINO_DEMO][The demo casino]]</ResourceStrings>");
    }
    Casino(const Casino&) = delete;
    Casino& operator=(const Casino&) = delete;

    unsigned short Port() const { return office.cluster.AppServerPort(); }

    // One frame of every server; the new requests go to the log.
    void Step() {
        office.Step();
        Log(office.cluster.appServer->requests, logged_);
        Log(office.cluster.plainAppServer->requests, loggedPlain_);
    }

    // The current release's folder, from the control file.
    std::string ReleaseFolder() const {
        std::ifstream control(settings_.control);
        std::string release;
        control >> release;
        return release.empty() ? "" : settings_.mirror + "/filemap/" + release;
    }

    // The names taken (the test may add some).
    std::set<std::string> accounts;

private:
    static fakecluster::Options Options(const Settings& settings) {
        fakecluster::Options options;
        options.appServerTls = true;
        options.appServerCertificate = settings.certificate;
        options.appServerKey = settings.key;
        options.appServerPort = settings.port;
        // The client's requests after the file map go through the main
        // server's proxy (TLS, the same certificate) to a plain application
        // server of the same answers.
        options.tls = true;
        options.plainAppServer = true;
        return options;
    }
    static fakecluster::Answer Xml(const std::string& service, const std::string& body, std::string raw = "") {
        fakecluster::Answer answer = fakecluster::Xml(testappserver::Answer(service, body));
        answer.raw = std::move(raw);
        return answer;
    }

    fakecluster::Answer Filemap(const fakecluster::AppRequest& request) {
        const std::string service = "APPMODFilemap.GetInfo";
        const std::string folder = ReleaseFolder();
        unsigned long crc = 0;
        const std::string map = folder + "/srvmap.lst";
        if (folder.empty() || !xFileExists(map.c_str()) || !xCalcFileCrc(map.c_str(), crc, kCrc32Polynomial)) {
            return Xml(service, "<Error>No release is published.</Error>");
        }
        const std::string self = "127.0.0.1", port = std::to_string(office.cluster.plainAppServer->Port());
        const std::string comm = std::to_string(office.cluster.CommPort());
        const std::string proxy = std::to_string(office.cluster.ProxyPort());
        // The proxies are named (a connection refuses an empty proxy host);
        // the main server's, on TLS, carries the connection's requests to
        // the plain application server.
        std::string body = "<AH>" + self + "</AH><AP>" + port + "</AP><AC>1</AC><A->0</A-><A-H>" + self +
                           "</A-H><A-P>" + port + "</A-P><A-Z>0</A-Z>" + "<MH>" + self + "</MH><MP>" + comm +
                           "</MP><M->0</M-><M-C>1</M-C><M-H>" + self + "</M-H><M-P>" + proxy + "</M-P><M-Z>0</M-Z>" +
                           "<U->0</U-><U-C>0</U-C><U-H>" + self + "</U-H><U-P>" + comm + "</U-P><U-Z>0</U-Z>" +
                           "<PM-H>" + settings_.memberNoteHost + "</PM-H><PM-P>" +
                           std::to_string(settings_.memberNotePort) + "</PM-P><PM-C>1</PM-C><PM-D>" +
                           settings_.memberNoteDomain + "</PM-D>";
        if (Element(request.xml, "CRC") == std::to_string(crc)) return Xml(service, body);
        body += "<CRC>" + std::to_string(crc) + "</CRC>";
        return Xml(service, body, ReadBytes(folder + "/" + kPackedMap));
    }

    fakecluster::Answer Countries(const fakecluster::AppRequest& request) {
        // Each entry: name, 0x01, ISO code, 0x01, the hidden flag, an end byte.
        auto entry = [](const std::string& name, const std::string& iso) {
            return name + '\x01' + iso + '\x01' + '\0' + '\n';
        };
        static const std::string list = entry("Deutschland", "DE") + entry("Sverige", "SE") +
                                        entry("United Kingdom", "GB");
        const std::string service = "APPMODUser.GetCountries";
        if (Element(request.xml, "CountriesChecksum") == std::to_string(testenv::Crc32(list))) return Xml(service, "");
        return Xml(service, "", testappserver::Compressed(list));
    }

    fakecluster::Answer Account(const fakecluster::AppRequest& request, bool create) {
        const std::string service = create ? "APPMODUser.Create" : "APPMODUser.CheckLoginPassword";
        const std::string login = Element(request.xml, "Login");
        if (login.empty() || accounts.count(login)) {
            return Xml(service, "<ErrorID>" + std::to_string(kNameTaken) + "</ErrorID>");
        }
        if (create) accounts.insert(login);
        return Xml(service, "<Success>1</Success>");
    }

    void Log(const std::vector<fakecluster::AppRequest>& requests, size_t& logged) {
        if (logged == requests.size() || settings_.log.empty()) return;
        std::ofstream log(settings_.log, std::ios::app);
        for (; logged < requests.size(); ++logged) {
            const fakecluster::AppRequest& r = requests[logged];
            log << r.atMs << " " << r.address << " " << r.service << " " << Masked(r.xml) << "\n";
        }
    }

    Settings settings_;
    size_t logged_ = 0, loggedPlain_ = 0;

public:
    backoffice::BackOffice office;
};

}  // namespace fakecasino
