#pragma once
// The demo casino's servers on 127.0.0.1: the scripted back office of
// backoffice.h with its application server on TLS, answering the services
// that the installer and the lobby ask for:
//
// - "APPMODFilemap.GetInfo": a plain application server of the same
//   answers as this one, the main server, the main server's proxy (TLS,
//   through which the client's connection reaches that application
//   server), the other proxies named but not used, the player-message
//   server, and, when the client's server map differs from the current
//   release's, that release's CRC and packed map;
// - "APPMODUser.AllowLogin" (a main server), "GetCountries" (a short list,
//   packed, unless the client has it), "CheckLoginPassword" (a name taken
//   answers 24101), "Create" (registers the player in the casino's book,
//   casinobook.h, with the avatar he chose: a name taken answers 24101),
//   "GetLicenseUrl",
//   "GetResourceStrings";
// - every other service: the error node.
//
// The main server gives every client a user process of its own (as a
// casino gives each player his), whose information node answers the
// player's requests: the log-in against the book ("Login": the player's id,
// balance, nickname, country and picture; a wrong name or password answers
// kLoginRefused with its message), "Logout", the balance ("BalanceInfo"),
// the game start ("StartGame", for a player logged in), a table
// ("CreateTable": the casino opens a table server of the game for the
// player, casinotables.h, and answers "ProcessCreated" with the table's id
// once the player's process sits at it, or 0 for a game it does not host)
// and the game's end ("GameFinished"
// or "Navigator": the process leaves the table). The process reaches the
// table on a connection of its own on which it proves who the player is
// ("ClientID" with a token of the tables' key); the comm layer routes the
// player's table nodes between his connection and that one, so that the
// client table joins through the player's own connection. Requests the
// casino does not serve get no answer.
//
// The current release is the first word of the control file, read afresh
// for every file-map request: its folder "<mirror>/filemap/<release>"
// holds the "srvmap.lst" and its packed form that the packer wrote. Every
// request goes to the request log, passwords and tokens masked. The
// book, the tables' files and their packet log are kept in the current
// folder. The program tests/lobbykit/programs/fakecasino.cpp runs it in a
// process of its own.
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/ndrx.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/casinobook.h"
#include "tests/lobbykit/casinotables.h"
#include "tests/lobbykit/fakecluster.h"
#include "tests/support/testenv.h"
#include "tests/wirekit/testappserver.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/comm/keepalive.h"
#include "wirekit/comm/maskpasswords.h"
#include "xml/paramio.h"

namespace fakecasino {

struct Settings {
    std::string mirror;   // the mirror's document root
    std::string control;  // its first word names the current release
    std::string log;      // the request log; empty: none
    std::string certificate;
    std::string key;
    unsigned short port = 0;  // 0: any free port
    // The ports of the main server, its proxy and the plain application
    // server (0: any free ones): the file map names them.
    unsigned short commPort = 0, proxyPort = 0, plainPort = 0;
    std::string licenseUrl = "https://127.0.0.1/license.html";
    std::string memberNoteHost = "127.0.0.1";
    unsigned long memberNotePort = 5222;
    std::string memberNoteDomain = "casino.test";
    // The game modules whose tables the casino hosts (catalogue names).
    std::vector<std::string> gameModules = {"wheel.dll"};
};

// The answer of a name that is taken.
constexpr int kNameTaken = 24101;
// The error code and text of a refused log-in.
constexpr long kLoginRefused = 24001;
constexpr char kLoginRefusedText[] = "Wrong user name or password.";
// How long a player's process may take to sit at a new table.
constexpr uint64_t kSeatWaitMs = 20000;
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

// Reads the NDRX text of a request packet's item value, "" when missing.
inline std::string ItemText(CNDRX& request, const char* item, long value) {
    request.FirstItem();
    if (!request.FindItem(item)) return "";
    const char* text = request.GetString(value);
    return text ? text : "";
}

class Casino {
public:
    explicit Casino(const Settings& settings) : settings_(settings), office(Options(settings), fakecluster::kLoopback) {
        office.cluster.processFor = [this] { return NewProcess(); };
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
    ~Casino() {
        // The players' processes leave their tables before the tables end.
        processes_.clear();
    }

    // Loads the hosted games and makes the tables' files; false with the
    // reason when it cannot.
    bool Init(std::string& error) { return tables.Init(settings_.gameModules, error); }

    unsigned short Port() const { return office.cluster.AppServerPort(); }

    // One frame of every server; the new requests go to the log.
    void Step() {
        office.Step();
        for (auto it = processes_.begin(); it != processes_.end();) {
            PlayerProcess& process = **it;
            process.process->Step();
            StepSeat(process);
            const bool hasClient = !process.process->Links().links.empty();
            process.hadClient = process.hadClient || hasClient;
            // The player's process ends with his connection.
            if (process.hadClient && !hasClient) {
                LogLine("the process of player " + std::to_string(process.user) + " ends");
                it = processes_.erase(it);
            } else {
                ++it;
            }
        }
        tables.Step();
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

    size_t Processes() const { return processes_.size(); }

    // Names taken besides the registered players (the test may add some).
    std::set<std::string> accounts;
    Book book;
    Tables tables;

private:
    // A player's process at a table: its own connection to the table's
    // server, on which it proves who the player is.
    struct Seat {
        long tableId = 0;
        std::unique_ptr<CCommRemoteClient> link;
        bool connected = false;
        bool identified = false;
        bool answered = false;  // "ProcessCreated" went to the player
        uint64_t sinceMs = 0;
    };
    // The user process of one client.
    struct PlayerProcess {
        // Its connection to a table goes in its own comm context.
        ~PlayerProcess() {
            if (!seat) return;
            testremote::UseContext use(process->Context());
            seat.reset();
        }
        std::unique_ptr<fakecluster::UserProcess> process;
        unsigned long user = 0;  // logged in as; 0: not logged in
        std::string name;
        bool hadClient = false;
        std::unique_ptr<Seat> seat;
    };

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
        options.commPort = settings.commPort;
        options.proxyPort = settings.proxyPort;
        options.plainAppServerPort = settings.plainPort;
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

    // A field of the request's document, its XML escapes undone.
    static std::string Field(const fakecluster::AppRequest& request, const std::string& service, const char* name) {
        zr::xml::ParamIO document(":");
        document.readString(request.xml);
        std::string value;
        return document.read((service + ":" + name).c_str(), value) ? value : "";
    }

    // A picture's number: digits, at most 9 of them.
    static bool PictureNumber(const std::string& text, int32_t& number) {
        if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
        number = static_cast<int32_t>(std::stol(text));
        return true;
    }

    fakecluster::Answer Account(const fakecluster::AppRequest& request, bool create) {
        const std::string service = create ? "APPMODUser.Create" : "APPMODUser.CheckLoginPassword";
        const std::string taken = "<ErrorID>" + std::to_string(kNameTaken) + "</ErrorID>";
        const std::string login = Field(request, service, "Login");
        if (login.empty() || accounts.count(login) || book.Find(login)) return Xml(service, taken);
        if (!create) return Xml(service, "<Success>1</Success>");
        Registration registration{login, Field(request, service, "Password"), Field(request, service, "NickName"),
                                  Field(request, service, "Country")};
        // The avatar the player chose (none named: the first).
        const std::string picture = Field(request, service, "Picture");
        if (!picture.empty() && !PictureNumber(picture, registration.picture)) {
            LogLine("refused the registration of " + login + ": the picture \"" + picture + "\" is no avatar's number");
            return Xml(service, "<Error>The player cannot be registered.</Error>");
        }
        switch (book.Register(registration)) {
        case Book::Registered::kDone: break;
        case Book::Registered::kTaken: return Xml(service, taken);
        case Book::Registered::kFailed: return Xml(service, "<Error>The player cannot be registered.</Error>");
        }
        LogLine("registered the player " + login);
        return Xml(service, "<Success>1</Success>");
    }

    // ---- the players' processes ----

    std::string NewProcess() {
        processes_.push_back(std::make_unique<PlayerProcess>());
        PlayerProcess* process = processes_.back().get();
        process->process = std::make_unique<fakecluster::UserProcess>();
        process->process->script = [this, process](CNDRX& request, CNDRX& reply) {
            return Serve(*process, request, reply);
        };
        return process->process->UserProcessAnswer();
    }

    // Answers one request packet of the player's information node.
    bool Serve(PlayerProcess& process, CNDRX& request, CNDRX& reply) {
        std::string text;
        request.ExportText(text);
        LogLine("info " + std::to_string(process.user) + " " + MaskPasswords(text));
        request.FirstItem();
        const std::string item = request.GetKeyword() ? request.GetKeyword() : "";
        if (item == "Login") return LogIn(process, request, reply);
        if (item == "LoginWithToken") {
            ndrx::NewItem(reply, "Login");
            ndrx::NewItem(reply, "Message", "A log-in with a token is not offered.");
            return true;
        }
        if (item == "Logout" || item == "PreLogout") {
            process.user = 0;
            ndrx::NewItem(reply, item.c_str());
            ndrx::NewItem(reply, "Success");
            return true;
        }
        if (item == "BalanceInfo") {
            ndrx::NewItem(reply, "BalanceInfo");
            xmoney cash;
            if (process.user && book.Cash(process.user, cash)) ndrx::NewItem(reply, "Success", cash, xmoney(0), cash);
            return true;
        }
        if (item == "QTSGetBalanceInfo") {
            // The casino keeps no game-session accounts.
            ndrx::NewItem(reply, "QTSGetBalanceInfo", "NotOffered");
            return true;
        }
        if (item == "StartGame") {
            // Whether a table can be had shows when one is asked for.
            const std::string none;
            ndrx::NewItem(reply, "StartGame", process.user ? "OK" : "NotLoggedIn", none, none, none, none, none, none);
            return true;
        }
        if (item == "CreateTable") return CreateTable(process, request, reply);
        if (item == "JoinTable" || item == "RequestJoin") {
            // A player sits only at the tables the casino opened for him.
            ndrx::NewItem(reply, "RequestAnswer");
            ndrx::NewItem(reply, "Answer", 0L);
            return true;
        }
        if (item == "GameFinished" || item == "Navigator") {
            Leave(process);
            return false;
        }
        if (item == "GetReconnectInfo") {
            // No interrupted game is kept for a player.
            ndrx::NewItem(reply, "ReconnectAnswer");
            return true;
        }
        return false;
    }

    bool LogIn(PlayerProcess& process, CNDRX& request, CNDRX& reply) {
        const std::string login = ItemText(request, "Login", 0);
        const std::string password = ItemText(request, "Login", 1);
        ndrx::NewItem(reply, "Login");
        c2dbUser user;
        if (!book.LogIn(login, password, user)) {
            LogLine("refused the log-in of " + login);
            ndrx::NewItem(reply, "Message", kLoginRefusedText);
            ndrx::NewItem(reply, "ErrorCode", kLoginRefused);
            return true;
        }
        process.user = user.id;
        process.name = login;
        LogLine("player " + std::to_string(user.id) + " (" + login + ") logged in with " +
                user.cash.ToString(-1, 2, xmoney::ROUND_NONE));
        // Id, balance, nickname, country, sex, picture, no interrupted game
        // and no interrupted instant game.
        ndrx::NewItem(reply, "Success", static_cast<long>(user.id), user.cash, std::string(user.nickName),
                      std::string(user.country), static_cast<long>(user.sex), static_cast<long>(user.picture), 0L, 0L);
        // No player-protection settings of the casino's.
        ndrx::NewItem(reply, "PP", false, false, false, false, false, 7L);
        return true;
    }

    bool CreateTable(PlayerProcess& process, CNDRX& request, CNDRX& reply) {
        long game = 0;
        request.FirstItem();
        if (request.FindItem("Tbl")) request.GetLong(0, &game);
        Leave(process);
        const long table = process.user ? tables.Open(game, process.user) : 0;
        if (!table) {
            LogLine("no table of game " + std::to_string(game) + " for player " + std::to_string(process.user));
            ndrx::NewItem(reply, "ProcessCreated");
            ndrx::NewItem(reply, "Answer", 0L, 0L);
            return true;
        }
        // The answer follows once the process sits at the table.
        process.seat = std::make_unique<Seat>();
        Seat& seat = *process.seat;
        seat.tableId = table;
        seat.sinceMs = fakecluster::NowMs();
        testremote::UseContext use(process.process->Context());
        seat.link = std::make_unique<CCommRemoteClient>();
        seat.link->SetObjName("UserProcessToGame");
        seat.link->SetPacketTypes(true, true);
        seat.link->SetRemoteLocation("127.0.0.1", tables.Port(table));
        seat.link->AddPacketCallbackRecv(&EchoKeepAlive, seat.link.get());
        if (!seat.link->Startup() || !seat.link->Connect()) {
            LogLine("the process of player " + std::to_string(process.user) + " cannot reach table " +
                    std::to_string(table));
            process.seat.reset();
            tables.Close(table);
            ndrx::NewItem(reply, "ProcessCreated");
            ndrx::NewItem(reply, "Answer", 0L, 0L);
            return true;
        }
        return false;
    }

    // The process's connection to its table: it connects, proves who the
    // player is, and answers the player once the table's nodes are
    // announced on it (the player's table nodes are routed then).
    void StepSeat(PlayerProcess& process) {
        if (!process.seat) return;
        Seat& seat = *process.seat;
        bool failed = false;
        {
            testremote::UseContext use(process.process->Context());
            if (!seat.connected) {
                SocketTicker(0, *seat.link);
                failed = !seat.link->ConnectHandler(seat.connected);
            } else if (!seat.link->IsConnected()) {
                failed = true;
            }
            if (!failed && seat.connected && !seat.identified) {
                CNDRX message;
                std::string text;
                const std::string token = tables.Token(process.user, seat.tableId);
                seat.identified =
                    ndrx::NewItem(message, "ClientID", process.user, process.name, 0ul, 0ul, 0ul, token) &&
                    message.ExportText(text) &&
                    seat.link->SendRawData(text.c_str(), static_cast<unsigned long>(text.size() + 1), true, true);
                failed = !seat.identified;
            }
        }
        const long table = seat.tableId;
        if (!failed && !seat.answered && seat.identified &&
            seat.link->HasOtherSideNode(tables.SeatNodeName(table).c_str(), 0, CNODE_CLIENT)) {
            seat.answered = true;
            LogLine("player " + std::to_string(process.user) + " sits at table " + std::to_string(table));
            process.process->Send([table](CNDRX& packet) {
                ndrx::NewItem(packet, "ProcessCreated");
                ndrx::NewItem(packet, "Answer", 1L, table);
            });
            return;
        }
        if (!failed && (seat.answered || fakecluster::NowMs() - seat.sinceMs < kSeatWaitMs)) return;
        LogLine("the process of player " + std::to_string(process.user) + " lost table " + std::to_string(table));
        const bool answered = seat.answered;
        Leave(process);
        if (!answered) {
            // Nobody sits at it: the table goes at once.
            tables.Close(table);
            process.process->Send([](CNDRX& packet) {
                ndrx::NewItem(packet, "ProcessCreated");
                ndrx::NewItem(packet, "Answer", 0L, 0L);
            });
        }
    }

    // The process leaves its table: its connection closes, and the table
    // ends once its last player has gone.
    void Leave(PlayerProcess& process) {
        if (!process.seat) return;
        testremote::UseContext use(process.process->Context());
        process.seat.reset();
    }

    void Log(const std::vector<fakecluster::AppRequest>& requests, size_t& logged) {
        if (logged == requests.size() || settings_.log.empty()) return;
        std::ofstream log(settings_.log, std::ios::app);
        for (; logged < requests.size(); ++logged) {
            const fakecluster::AppRequest& r = requests[logged];
            log << r.atMs << " " << r.address << " " << r.service << " " << Masked(r.xml) << "\n";
        }
    }
    void LogLine(const std::string& text) {
        if (settings_.log.empty()) return;
        std::ofstream(settings_.log, std::ios::app) << fakecluster::NowMs() << " casino " << text << "\n";
    }

    Settings settings_;
    size_t logged_ = 0, loggedPlain_ = 0;

public:
    backoffice::BackOffice office;

private:
    // After the office: the processes go first.
    std::list<std::unique_ptr<PlayerProcess>> processes_;
};

}  // namespace fakecasino
