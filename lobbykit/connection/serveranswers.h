#pragma once
// What the casino's servers tell the connection, read apart from the
// connection itself: the host lists of the start-up parameters, the
// application server's answer to "APPMODUser.AllowLogin" and the main
// server's raw answer about the user process. Everything here comes from
// outside and is checked before the connection uses it.
#include <cstdint>
#include <string>
#include <vector>

#include "lobbykit/export.h"

class AppServerCommData;

namespace common {
namespace connection {

// The host names of a list separated by any run of blanks and '+'; empty
// names are dropped.
LOBBYKIT_API std::vector<std::string> SplitHostList(const std::string& text);

enum class AllowLoginAnswer {
    NoXml,       // the answer holds no XML text
    Incomplete,  // "Result" or "ServerType" is missing
    Refused,     // "Result" is 0
    Allowed,     // any other "Result"; the server type is set
};
// Reads "APPMODUser.AllowLogin:Result" and ":ServerType" as 32-bit
// integers (0 when the text is not a number, "12abc" is 12).
LOBBYKIT_API AllowLoginAnswer EvaluateAllowLogin(const AppServerCommData& answer, int32_t& serverType);

// "UserProcess=<host>:<port>": the text starts with "UserProcess", the host
// lies between the last '=' and the last ':' after it, and the port is the
// number after the last ':' (read as "%ld" reads it). At least 3
// characters follow the last '=' and at least 2 the last ':'. The host is
// not empty and holds no blank or control character; the port lies in
// 1 ... 65535. host and port change only on success.
LOBBYKIT_API bool ReceiveProcessInfo(const std::string& text, std::string& host, long& port);

enum class MainServerAnswer {
    Nothing,      // not (yet) the address of a user process
    UserProcess,  // host and port are set
    Refused,      // "YouMayNotGetProcess": the casino is full
};
// A raw packet of the main server, read as text up to its first zero byte.
LOBBYKIT_API MainServerAnswer ReadMainServerAnswer(const char* data, unsigned long size, std::string& host, long& port);

}  // namespace connection
}  // namespace common
