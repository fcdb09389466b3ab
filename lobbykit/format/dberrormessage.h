#pragma once
// common::GetDBErrorMessage: the player's text for an error code of the
// back office. The mapping file "xrs/config_message_mapping.xrs" names the
// string of each code with items "id" at its top level (items inside chunks
// do not count; the keyword in any case):
//
//   id = 24303, STR_ERROR_EMAIL_TAKEN
//
// The text is that string from the shared string tables, with the
// placeholders of its code filled:
//   24101, 24401, 24613 (with a name): {USERNAME} and {ALT_USERNAME} when
//     the text holds "USERNAME", else {NICKNAME} and {ALT_NICKNAME}: the
//     name, and the name followed by a number from 0 to 99 (rand() % 100);
//   24117, 24618: {DEVICE_ID}, the device id in decimal;
//   24303, 24304 (with an e-mail address): {EMAIL}.
// A missing file or an unknown code gives an empty text. Nothing is logged;
// the file is read at every call.
#include <cstdint>
#include <string>

#include "lobbykit/export.h"

namespace common {

// `name` and `email` may be null (none).
LOBBYKIT_API std::string GetDBErrorMessage(int code, const char* name, const char* email, uint32_t deviceId);

} // namespace common
