#pragma once
// The protocol trail as the component reports it: the XML of the stream,
// with what could reveal a password masked.
#include <string>

namespace xmpps {

// The text with the content of every <auth>, <response> and <password>
// element replaced by "***": the SASL exchange (PLAIN carries the password
// itself, SCRAM a proof of it) and the password of an in-band
// registration. An element cut off by the end of the text is masked up to
// the end.
std::string MaskSecrets(const std::string& xml);

} // namespace xmpps
