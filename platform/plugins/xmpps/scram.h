#pragma once
// gloox starts SCRAM-SHA-1 with the header "y,," (the client could bind the
// channel but thinks the server cannot) yet proves itself with "c=biws",
// which stands for "n,,". A server that checks the two against each other
// refuses every such log-in, and one that offers channel binding must
// refuse "y" anyway. The client binds no channel, so its first message is
// sent with "n,,": then header and proof agree.
#include <string>

namespace xmpps {

// The outgoing text with the header of a SCRAM-SHA-1 <auth> set to "n,,";
// any other text unchanged.
std::string FixScramHeader(const std::string& xml);

} // namespace xmpps
