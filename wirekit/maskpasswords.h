#pragma once
// Login texts travel in packets, and packets are logged: every packet text
// that reaches a log passes through MaskPasswords first.
#include <string>

// A copy of the text with the secret value of every "Login = " and
// "SetUserInfo = " item (the second value, when a value follows it) and of
// every "LoginWithToken = " item (the first value, the token) replaced by
// a blank and ten asterisks. The text may be a whole packet: binary bytes
// and NULs are kept as they are.
std::string MaskPasswords(const std::string& text);
