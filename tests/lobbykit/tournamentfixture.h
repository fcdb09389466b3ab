/*
 * Sets up one TournamentBusiness together with the player, the game list and a message sniffer,
 * and lets a test drive it from outside. Input goes in as messages through Deliver and
 * StatusUpdated, or as parsed answers through the Read methods, which call the business's own
 * readers by way of TournamentPeer. These paths run the coordinator's queue before they return, so
 * a test can check the business's reaction at once with Seen and SeenStarting. The recorded lines
 * pile up until Forget empties them, so a count covers everything since the last Forget.
 */
#pragma once
// The fixture of the tournament business's tests: a business of the test's
// own beside the player and the connection of onlinetest.h (the scripted
// back office when a test goes online), two games in the game list, every
// delivered message recorded, and the answers' readers fed fixed
// documents. Time is the test clock's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/business/tournaments/tournamentbusiness.h"
#include "lobbykit/config/configmainxrs.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/gamelistpeer.h"
#include "tests/lobbykit/messagesniffer.h"
#include "tests/lobbykit/onlinetest.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/lobbykit/tournamentpeer.h"
#include "xml/paramio.h"

namespace tournamentfixture {

using common::TournamentBusiness;
using TournamentPeer = common::TournamentBusinessTestPeer;
using Names = std::vector<std::string>;

constexpr char kList[] = "APPMODTournament.GetAvailableTournaments";
constexpr char kInfo[] = "APPMODTournament.GetTournamentInfo";
constexpr char kNames[] = "APPMODTournament.GetPlayerNames";
constexpr char kResults[] = "APPMODTournament.GetTournamentResult";
constexpr char kTimeout[] = "APPMODTournament.ServerDownTimeout";

// The answer of the service with this body inside its root element.
inline zr::xml::ParamIO Document(const char* service, const std::string& body) {
    zr::xml::ParamIO document(":");
    // The root element is named after the service, so the same body can be read as the answer of
    // any service.
    document.readString("<" + std::string(service) + ">" + body + "</" + service + ">");
    return document;
}

class TournamentBusinessTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        // The transaction tests expect this id as cust_id in the requests, and the panel tests
        // send it in UpdatePlayer as the own player.
        common::PlayerTestPeer::SetId(common::Player::Instance(), 4711);
        roulette_.SetGameid(12);
        roulette_.SetModName("roulette");
        poker_.SetGameid(14);
        poker_.SetModName("Poker");
        // The list is a singleton and gets the addresses of two fixture members, so TearDown must
        // clear it before they are destroyed.
        common::GameListTestPeer::Add(common::GameList::Instance(), &roulette_);
        common::GameListTestPeer::Add(common::GameList::Instance(), &poker_);
        // Recording starts before the business exists, so a message posted by its constructor
        // would be recorded too.
        sniffer_ = std::make_unique<testmsg::Sniffer>();
        business = std::make_unique<TournamentBusiness>();
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    void TearDown() override {
        // The business goes first, while the game list, the sniffer and the base fixture still
        // stand.
        business.reset();
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        common::GameListTestPeer::Clear(common::GameList::Instance());
        sniffer_.reset();
        OnlineTest::TearDown();
    }
    void Deliver(const msgcoord::Message& message) {
        msgcoord::Coordinator::Instance().SendAsync(message);
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    void Flush() { msgcoord::Coordinator::Instance().ProcessQueue(); }
    // The game status message: per game its id, availability and one more value.
    void StatusUpdated(const Names& arguments) {
        msgcoord::Message message("GameConfig.StatusUpdated");
        for (const std::string& a : arguments) message.AddArgument(a);
        Deliver(message);
    }
    // Compares whole lines, name and arguments joined by "|": a search for "X.Failed" does not
    // count "X.Failed|1".
    size_t Seen(const std::string& line) const {
        size_t count = 0;
        for (const std::string& seen : sniffer_->seen) count += seen == line;
        return count;
    }
    Names SeenStarting(const std::string& prefix) const {
        Names found;
        for (const std::string& seen : sniffer_->seen) {
            // Searching backwards from position 0 can match only at the start of the line.
            if (seen.rfind(prefix, 0) == 0) found.push_back(seen);
        }
        return found;
    }
    void Forget() { sniffer_->seen.clear(); }
    void ReadList(const std::string& body) {
        zr::xml::ParamIO answer = Document(kList, body);
        TournamentPeer::List(*business, answer);
        Flush();
    }
    void ReadInfo(const std::string& body) {
        zr::xml::ParamIO answer = Document(kInfo, body);
        TournamentPeer::Info(*business, answer);
        Flush();
    }
    void ReadResults(const std::string& body) {
        zr::xml::ParamIO answer = Document(kResults, body);
        TournamentPeer::Results(*business, answer);
        Flush();
    }
    // An id that is not in the map throws, which fails the test instead of adding an empty entry.
    TournamentInfo& Stored(long id) { return TournamentPeer::Tournaments(*business).at(id); }

    std::unique_ptr<TournamentBusiness> business;

private:
    std::unique_ptr<testmsg::Sniffer> sniffer_;
    GamestxtCFVModule roulette_;
    GamestxtCFVModule poker_;
};

}  // namespace tournamentfixture
