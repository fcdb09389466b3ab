// common::UPServer: the practice user process, its start and its requests.
#include "lobbykit/practice/upserver.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/logging/log.h"
#include "db/dbtypes.h"
#include "wirekit/comm/commnode.h"

#ifndef CASINO_PRACTICE_DB_PASSWORD
#error "CASINO_PRACTICE_DB_PASSWORD (the practice database's log-in) comes from the build"
#endif

namespace common {
namespace {

ZR_MODULE_LOG(Logger, "common.upserver")

// The practice database's server, log-in and application name; the file
// database takes no notice of them.
constexpr char kDbServer[] = "localhost";
constexpr char kDbLogin[] = CASINO_PRACTICE_DB_PASSWORD;
constexpr char kDbApplication[] = "UserProcess";

constexpr char kPre[] = "NodeProcessingPreLogin";
constexpr char kPost[] = "NodeProcessingPostLogin";
constexpr char kDbErrorText[] = "DataBase error, please contact the administrator...\n";
constexpr char kNameTaken[] = "This name allready exists! please, choose another one.\n";

// A text field of the user record.
struct Field {
    char* text;
    size_t size;
    const char* name;
};

template <size_t N>
Field MakeField(char (&text)[N], const char* name) {
    return Field{text, N, name};
}

// The profile texts in the order the requests carry them.
std::array<Field, 15> ProfileFields(c2dbUser& u) {
    return {MakeField(u.firstName, "first name"),
            MakeField(u.middleName, "middle name"),
            MakeField(u.lastName, "last name"),
            MakeField(u.address1, "address line 1"),
            MakeField(u.address2, "address line 2"),
            MakeField(u.address3, "address line 3"),
            MakeField(u.region, "region"),
            MakeField(u.zip, "zip code"),
            MakeField(u.town, "town"),
            MakeField(u.state, "state"),
            MakeField(u.country, "country"),
            MakeField(u.phone, "phone"),
            MakeField(u.email, "e-mail"),
            MakeField(u.nickName, "nickname"),
            MakeField(u.about, "about text")};
}

// Copies a request's text into a field, cut to the field with its
// terminator. A cut is logged without the text: it may be a password.
void CopyField(const Field& field, const char* text, const char* request) {
    const size_t length = std::strlen(text);
    const size_t kept = length < field.size ? length : field.size - 1;
    std::memcpy(field.text, text, kept);
    std::memset(field.text + kept, 0, field.size - kept);
    if (kept < length) {
        Logger().Info("%s: The %s of %zu characters is cut to the %zu its field holds.", request, field.name, length,
                      kept);
    }
}

// Value n of the request's current item into a field; false when it is
// missing.
bool ReadText(CNDRX& request, long n, const Field& field, const char* name) {
    const char* text = request.GetString(n);
    if (!text) return false;
    CopyField(field, text, name);
    return true;
}

// Value n as a 32-bit number; false when it is missing or no number.
bool ReadLong(CNDRX& request, long n, int32_t& out) {
    long value = 0;
    if (!request.GetLong(n, &value)) return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool ReadFlag(CNDRX& request, long n, int32_t& out) {
    int value = 0;
    if (!request.GetBool(n, &value)) return false;
    out = value;
    return true;
}

// An id as the 32-bit signed number a KLONG carries.
long AsKLong(unsigned long id) { return static_cast<int32_t>(static_cast<uint32_t>(id)); }

bool IsAlphanumeric(const char* name) {
    for (const char* p = name; *p; ++p) {
        if (!std::isalnum(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

} // namespace

UPServer::UPServer() : m_userId(static_cast<unsigned long>(-1)) {}

UPServer::~UPServer() = default;

std::unique_ptr<CDBConn> UPServer::CreateDatabase() { return std::make_unique<CDBConn>(); }

long UPServer::StartUp(long, long nodeId) {
    m_infoNode = std::make_unique<CCommNode>(false, "InfoNode");
    m_infoNode->SetId(static_cast<unsigned long>(nodeId));
    m_infoNode->SetObjName("UserProcessInfoNode");
    if (!m_infoNode->InitCommNode(CNODE_SERVER)) {
        m_infoNode.reset();
        return Logger().Error("StartUp: Unable to set up the information node %ld", nodeId);
    }
    m_infoNode->recvNDRX.RestartMode(0);
    m_db = CreateDatabase();
    if (!m_db || !m_db->Init()) {
        m_db.reset();
        return Logger().Error("StartUp: Unable to initialise the database");
    }
    return m_db->Connect(kDbServer, kDbLogin, kDbLogin, kDbApplication) > 0 ? 1 : 0;
}

long UPServer::Ticker() {
    if (!m_infoNode || !m_db) return 1;
    if (m_loginState == 0) {
        NodeProcessingPreLogin();
    } else {
        NodeProcessingPostLogin();
    }
    return 1;
}

long UPServer::ShutDown() {
    if (m_db) m_db->Exit();
    return 1;
}

CNDRX& UPServer::Request() { return m_infoNode->recvNDRX; }

CNDRX& UPServer::Reply() { return m_infoNode->sendNDRX; }

bool UPServer::ReceivePacket(const char* caller) {
    if (!m_infoNode->IsDataAvailable(false)) return false;
    if (!m_infoNode->RecvNDRXPacket()) {
        Logger().Info("%s: UserProcess-->Unable to receive NDRX packet, This is an unstable state!\n", caller);
        return false;
    }
    return true;
}

// One packet may carry several requests, in any order: every search may
// wrap around to the first item.
bool UPServer::FindRequest(const char* keyword) {
    Request().RestartMode(1);
    return Request().FindItem(keyword) != 0;
}

void UPServer::NodeProcessingPreLogin() {
    if (!ReceivePacket(kPre)) return;
    if (FindRequest("UsernameCheck")) UsernameCheck(true);
    if (FindRequest("Login")) PreLogin();
    if (FindRequest("MachineIP")) PreMachineIP();
    if (FindRequest("SetUserInfo")) PreSetUserInfo();
    if (FindRequest("ProductId")) PreProductId();
    m_infoNode->RecvNDRXFree();
}

void UPServer::NodeProcessingPostLogin() {
    if (!ReceivePacket(kPost)) return;
    if (FindRequest("GetUserInfo")) PostGetUserInfo();
    if (FindRequest("NamePassChange")) PostNamePassChange();
    if (FindRequest("UsernameCheck")) UsernameCheck(false);
    if (FindRequest("SetUserInfo")) PostSetUserInfo();
    // A log-out leaves the log-in state as it is.
    if (FindRequest("Logout")) AnswerSuccess("Logout", kPost);
    if (FindRequest("JoinTable")) AnswerOne("RequestAnswer", kPost);
    if (FindRequest("CreateTable")) AnswerOne("ProcessCreated", kPost);
    FindRequest("UserQuit");
    m_infoNode->RecvNDRXFree();
}

// ---- replies ----

// A reply that cannot be started is not answered at all: its request is
// left as it is.
bool UPServer::StartReply(const char* keyword, const char* caller) {
    if (!m_infoNode->SendInit()) {
        Logger().Info("%s: Unable to send NDRX packet on node\n", caller);
        return false;
    }
    ndrx::NewItem(Reply(), keyword);
    return true;
}

void UPServer::SendReply(const char* caller) {
    if (!m_infoNode->SendNDRXPacket(false)) Logger().Info("%s: Unable to send NDRX packet on node\n", caller);
}

void UPServer::AddMessage(const char* text) { ndrx::NewItem(Reply(), "Message", text); }

void UPServer::AddSuccess() { ndrx::NewItem(Reply(), "Success"); }

void UPServer::AnswerSuccess(const char* request, const char* caller) {
    if (!StartReply(request, caller)) return;
    AddSuccess();
    SendReply(caller);
}

void UPServer::AnswerOne(const char* answer, const char* caller) {
    if (!StartReply(answer, caller)) return;
    ndrx::NewItem(Reply(), "Answer", 1L);
    SendReply(caller);
}

void UPServer::SendDbError(const char* caller) {
    bool first = true;
    for (std::unique_ptr<c2dbError> error(m_db->GetLastDBError()); error; error.reset(m_db->GetLastDBError())) {
        Logger().Error("SendDbError: %s: Unable to make db call:%s", caller, error->text.c_str());
        if (first && !ndrx::NewItem(Reply(), "Message", error->text)) {
            Logger().Error("SendDbError : Node->sendNDRX.NewItem failed.");
        }
        first = false;
    }
}

// ---- before log-in ----

// Before log-in the id found becomes the session's user id, and the name
// may hold letters and digits only; after it the session keeps its own user
// and any name is looked up.
void UPServer::UsernameCheck(bool beforeLogin) {
    const char* caller = beforeLogin ? kPre : kPost;
    char none[1] = {};
    char* name = Request().GetString(0);
    if (!name && beforeLogin) name = none;
    Logger().Info("%s: Node-->Recv UsernameCheck Msg:%s\n", caller, name ? name : "");
    if (!StartReply("UsernameCheck", caller)) return;
    unsigned long otherId = 0;
    unsigned long& id = beforeLogin ? m_userId : otherId;
    long result = 0;
    if (!name) {
        AddMessage("Unable to parse login information!\n");
    } else if (beforeLogin && !IsAlphanumeric(name)) {
        AddMessage("Username may only consist of alphanumeric charachters\n");
    } else if (!m_db->GetUserId(name, id, result)) {
        if (!beforeLogin) Logger().Info("NodeProcessingPostLogin: Node-->UsernameCheck Database error\n");
        AddMessage(kDbErrorText);
    } else if (result) {
        AddMessage(kNameTaken);
    } else {
        AddSuccess();
    }
    SendReply(caller);
}

void UPServer::PreLogin() {
    CNDRX& request = Request();
    char* name = request.GetString(0);
    char* password = request.GetString(1);
    char* third = request.GetString(3);
    char* fourth = request.GetString(4);
    if (!StartReply("Login", kPre)) return;
    unsigned long second = 2;
    long found = 0;
    bool flag = false;
    std::string message, text1, text2;
    const long loggedIn =
        m_db->UserLogin(name, password, nullptr, nullptr, nullptr, nullptr, 0, m_userId, second, nullptr, nullptr,
                        nullptr, third, fourth, m_productId, text1, found, flag, message, text2, false);
    long read = 0;
    long ok = 0;
    if (loggedIn && found) {
        ok = m_db->GetUserInfo(m_userId, &m_user, read, nullptr);
        // A new practice player's log-in settles his start money (none above
        // the minimum). His record says whether he is new: a start that
        // ended before the money was stored leaves it owed, and the next
        // log-in gives it.
        if (ok && read && userrecord::StartCashOwed(m_user)) {
            const xmoney amount = m_user.cash <= m_minimumCash ? m_initialCash : xmoney(0);
            long given = 0;
            if (!m_db->GiveStartCash(m_userId, amount, given) || !given) {
                Logger().Error("PreLogin: The start money of user %lu could not be stored; his next log-in gives it",
                               m_userId);
            }
            read = 0;
            ok = m_db->GetUserInfo(m_userId, &m_user, read, nullptr);
        }
    }
    if (!loggedIn || !found) {
        AddMessage("Wrong username or password.\n");
        m_loginState = 0;
    } else if (ok && read) {
        ndrx::NewItem(Reply(), "Success", AsKLong(m_userId), m_user.cash, m_user.nickName, m_user.country,
                      static_cast<long>(m_user.sex), static_cast<long>(m_user.picture), 0L, 0L, "PLAY FOR FUN ONLY");
        ndrx::NewItem(Reply(), "PP", false, false, false, false, false, 7L);
        m_loginState = 1;
    } else {
        SendDbError(kPre);
        m_loginState = 0;
    }
    SendReply(kPre);
}

void UPServer::PreMachineIP() {
    const char* address = Request().GetString(0);
    Logger().Info("NodeProcessingPreLogin: Node-->Recv MachineIP Msg:%s\n", address ? address : "");
}

// The values are taken in order up to the first that is missing; what
// follows it stays empty.
void UPServer::PreSetUserInfo() {
    CNDRX& r = Request();
    m_user.Clear();
    unsigned long idValue = 0;
    char* extra = nullptr;
    const char* name = "SetUserInfo";
    bool present = ReadText(r, 0, MakeField(m_user.userName, "user name"), name) &&
                   ReadText(r, 1, MakeField(m_user.password, "password"), name);
    long n = 2;
    for (const Field& field : ProfileFields(m_user)) present = present && ReadText(r, n++, field, name);
    present = present && r.GetString(17) != nullptr &&  // read and not used
              ReadText(r, 18, MakeField(m_user.birthDate, "birth date"), name) && ReadLong(r, 19, m_user.sex) &&
              ReadLong(r, 20, m_user.age) && ReadLong(r, 21, m_user.picture) && r.GetULong(22, &idValue) &&
              ReadFlag(r, 23, m_user.sendInfoByEmail);
    if (present) extra = r.GetString(28);

    if (!StartReply("SetUserInfo", kPre)) return;
    // Made in one write with the mark that its start money is still to come.
    userrecord::SetStartCashOwed(m_user, true);
    char empty[5][1] = {};
    long result = 0;
    const long created =
        m_db->CreateUser(&m_user, idValue, empty[0], empty[1], empty[2], empty[3], empty[4], extra, "", result);
    if (created && result) {
        AddSuccess();
    } else {
        AddMessage("DatabaseError, please contact the administrator.\n");
    }
    SendReply(kPre);
}

void UPServer::PreProductId() {
    unsigned long id = 0;
    if (!Request().GetULong(0, &id)) {
        Logger().Info("NodeProcessingPreLogin: UserProcess-->Unable to receive product id!\n");
        return;
    }
    m_productId = id;
}

// ---- after log-in ----

void UPServer::PostGetUserInfo() {
    long found = 0;
    const long read = m_db->GetUserInfo(m_userId, &m_user, found, nullptr);
    if (!m_infoNode->SendInit()) {
        Logger().Info("NodeProcessingPostLogin: Unable to send Userinfo NDRX packet.\n");
        return;
    }
    if (read && found) {
        // The player session reads a PIN text at 17 and the flag at 21.
        std::array<Field, 15> profile = ProfileFields(m_user);
        CNDRX& reply = Reply();
        ndrx::NewItem(reply, "UserInfo", profile[0].text, profile[1].text, profile[2].text, profile[3].text,
                      profile[4].text, profile[5].text, profile[6].text, profile[7].text, profile[8].text,
                      profile[9].text, profile[10].text, profile[11].text, profile[12].text, profile[13].text,
                      profile[14].text, m_user.birthDate, AsKLong(m_user.id), "", static_cast<long>(m_user.sex),
                      static_cast<long>(m_user.age), static_cast<long>(m_user.picture), m_user.sendInfoByEmail != 0);
    } else {
        SendDbError(kPost);
    }
    if (!m_infoNode->SendNDRXPacket(false)) {
        Logger().Info("NodeProcessingPostLogin: Unable to send Userinfo NDRX packet.\n");
    }
}

void UPServer::PostNamePassChange() {
    CNDRX& request = Request();
    const char* newName = request.GetString(0);
    const char* newPassword = request.GetString(1);
    if (!m_infoNode->SendInit()) {
        Logger().Error(
            "UPServer::NodeProcessingPostLogin: Unable to send NamePassChange NDRX packet. (Node->SendInit "
            "failed)");
        return;
    }
    if (!ndrx::NewItem(Reply(), "NamePassChange")) {
        Logger().Error(
            "UPServer::NodeProcessingPostLogin: Unable to send NamePassChange NDRX packet. "
            "(Node->sendNDRX.NewItem failed)");
    }
    long found = 0;
    if (!m_db->GetUserInfo(m_userId, &m_user, found, nullptr)) {
        AddMessage("Unable to get old name / pass");
    } else if (!found) {
        AddMessage("Unable to set new name / pass");
    } else {
        // A value the request lacks leaves the stored one.
        if (newName) CopyField(MakeField(m_user.userName, "user name"), newName, "NamePassChange");
        if (newPassword) CopyField(MakeField(m_user.password, "password"), newPassword, "NamePassChange");
        char empty[2][1] = {};
        long result = 0;
        if (!m_db->UpdateUserInfo(m_userId, &m_user, empty[0], empty[1], "", false, result)) {
            AddMessage("Unable to update database with new name / pass");
        } else if (result) {
            AddSuccess();
        } else {
            AddMessage("Unable to set new name / pass");
        }
    }
    if (!m_infoNode->SendNDRXPacket(false)) {
        Logger().Error(
            "NodeProcessingPostLogin: Unable to send NamePassChange NDRX packet on node "
            "(Node->SendNDRXPacket failed");
    }
}

// Every value the request carries goes over the stored record, read afresh:
// the balance may have moved at a table since the last read, and the
// database refuses a record whose balance differs from the stored one.
void UPServer::PostSetUserInfo() {
    CNDRX& r = Request();
    const char* name = "SetUserInfo";
    long found = 0;
    const bool read = m_db->GetUserInfo(m_userId, &m_user, found, nullptr) && found;
    if (read) {
        ReadText(r, 0, MakeField(m_user.userName, "user name"), name);
        ReadText(r, 1, MakeField(m_user.password, "password"), name);
        long n = 2;
        for (const Field& field : ProfileFields(m_user)) ReadText(r, n++, field, name);
        ReadText(r, 17, MakeField(m_user.birthDate, "birth date"), name);
        ReadLong(r, 18, m_user.sex);
        ReadLong(r, 19, m_user.age);
        ReadLong(r, 20, m_user.picture);
        ReadFlag(r, 21, m_user.sendInfoByEmail);
    }
    if (!StartReply("SetUserInfo", kPost)) return;
    char empty[2][1] = {};
    long result = 0;
    if (!read || !m_db->UpdateUserInfo(m_userId, &m_user, empty[0], empty[1], "", false, result)) {
        Logger().Info("NodeProcessingPostLogin: Node-->UsernameCheck Database error\n");
        AddMessage(kDbErrorText);
    } else if (result) {
        AddSuccess();
    } else {
        AddMessage("Unable to update user information.\n");
    }
    SendReply(kPost);
}

} // namespace common
