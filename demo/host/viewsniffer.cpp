/*
 * Passes each message it is handed through the name test and logs those that match.
 */
#include "demo/host/viewsniffer.h"

#include "basekit/foundation/logging/log.h"

namespace host {

namespace {

ZR_MODULE_LOG(Logger, "demo.viewsniffer")

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// "View." may stand anywhere in the name, so "LobbyView.Show" matches and "LobbyViewer.Show" does
// not; the other families must begin the name.
bool IsViewMessage(const std::string& name) {
    // "LoadingView." and "MemberNoteView." are "...View." names too.
    return name.find("View.") != std::string::npos || StartsWith(name, "CasinoMenu.") ||
           StartsWith(name, "TournamentInfo.") || StartsWith(name, "PlayerChat.");
}

void ViewSniffer::HandleMessage(const msgcoord::Message& message) {
    if (IsViewMessage(message.Name())) Logger().Info("View: %s", message.ToString().c_str());
}

}  // namespace host
