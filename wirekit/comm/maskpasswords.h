#pragma once
// Login texts travel in packets, and packets are logged: every packet text
// that reaches a log passes through MaskPasswords first.
#include <string>

#include "wirekit/export.h"

// A copy of the text with the secret value of every "Login", "SetUserInfo",
// "NamePassChange", "Logout" and "PreLogout" item (the second value) and of every "LoginWithToken" item
// (the first value, the token) replaced by a blank and ten asterisks. The
// keyword is matched without regard to case, as the container's reader
// matches it, with any blanks before the '='. The text may be a whole packet: binary bytes
// and NULs are kept as they are.
WIREKIT_API std::string MaskPasswords(const std::string& text);

// A copy of an application-server frame (an HTTP header, XML, a binary
// part) with the value of every element and attribute whose name contains
// "password", "pwd", "pin", "token", "secret", "session" or "key" (in any
// case) replaced by ten asterisks: the text directly inside such an
// element, CDATA sections included, and the attribute's value. A value that
// the text does not close (a frame logged before it is complete) is masked
// up to its end. Runs in one pass over the text.
WIREKIT_API std::string MaskXmlSecrets(const char* text, size_t length);
