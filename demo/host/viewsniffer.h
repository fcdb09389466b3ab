#pragma once
// The views of a host without a display: every delivered message of the
// view families ("...View.", "CasinoMenu.", "LoadingView.",
// "TournamentInfo.", "MemberNoteView.", "PlayerChat.") is logged as one
// line, "View: <name> <arguments>", so that a run can be followed in the
// log. Main thread only.
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"

namespace host {

// Whether a message name belongs to a view family.
bool IsViewMessage(const std::string& name);

class ViewSniffer : public msgcoord::Subscriber {
public:
    ViewSniffer() { AddSniffer(); }
    void HandleMessage(const msgcoord::Message& message) override;
};

}  // namespace host
