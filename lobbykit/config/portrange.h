#pragma once
// Ports travel to the connection as 16 bits: only 1 ... 65535 are taken
// from the command line and from messages.
namespace common {

constexpr bool IsPort(long port) { return port >= 1 && port <= 65535; }

} // namespace common
