#pragma once
// Every internal message delivered while it lives, as "Name|arg1|arg2".
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"

namespace testmsg {

class Sniffer : public msgcoord::Subscriber {
public:
    Sniffer() { AddSniffer(); }
    void HandleMessage(const msgcoord::Message& m) override {
        std::string line = m.Name();
        for (const std::string& a : m.Arguments()) line += "|" + a;
        seen.push_back(line);
    }
    std::vector<std::string> seen;
};

} // namespace testmsg
