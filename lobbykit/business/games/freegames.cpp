// common::FreeGamesBusiness: the offers' request and activation on the
// application server, their answers and the messages.
#include "lobbykit/business/games/freegames.h"

#include <algorithm>
#include <string>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/connection/connection.h"
#include "wirekit/appserver/appserverrequest.h"
#include "xml/paramio.h"

namespace common {
namespace {

// Runs two request-and-poll exchanges with the application server and turns their answers into a
// sorted offer list and messages. RequestFreeGameOffers and ActivateFreeGame each send a request
// and then install the matching waiting state. Tick runs that state, which polls through
// PollAnswer until a handler takes the answer and goes back to Idle. Init has to come before the
// requests, as it binds the state machine and registers the states. The activation handler looks
// the game up in m_offers, so it depends on the list that an earlier offers answer left there.
ZR_MODULE_LOG(Logger, "common.freegames")

constexpr char kOffersService[] = "APPMODFreeGames.GetAvailableFreeGames";
constexpr char kActivateService[] = "APPMODFreeGames.ActivateOffer";
constexpr int kResultStarted = 0;
constexpr int kResultPlayerProtection = 100;

// The colon is the separator the documents below are made with, so service and key become two
// levels: "APPMODFreeGames.ActivateOffer:result".
std::string Path(const char* service, const char* key) { return std::string(service) + ":" + key; }

// Reads the key under the service when it is there; value keeps what it
// held otherwise.
template <class T>
void Read(zr::xml::ParamIO& document, const char* service, const char* key, T& value) {
    // The outcome of the read is dropped, so a missing key is no error here; callers set the value
    // they want for that case first. The temporary path lives until the call returns.
    document.read(Path(service, key).c_str(), value);
}

void Publish(const msgcoord::Message& message) { msgcoord::Coordinator::Instance().SendAsync(message); }

// Asks the service with the player's id, the extra field and the database
// connection; false when the request could not be sent.
bool Ask(const char* service, const char* extraKey, const std::string& extraValue) {
    zr::xml::ParamIO request(":");
    request.AddNode(Path(service, "cust_id").c_str(), std::to_string(Player::Instance().GetId()));
    // A null extraKey leaves the field out and extraValue unused; the offers request does this.
    if (extraKey) request.AddNode(Path(service, extraKey).c_str(), extraValue);
    request.AddNode(Path(service, "DBConnection").c_str(), ConfigMainXrs::Instance().GetDefaultDBConnection());
    return Connection::Instance().GetAppServerRequest().Ask(request, nullptr, false);
}

}  // namespace

// Made on the first call. Init is not run here, so the states still have to be set up by the
// caller.
FreeGamesBusiness& FreeGamesBusiness::Instance() {
    static FreeGamesBusiness business;
    return business;
}

FreeGamesBusiness::FreeGamesBusiness(const FreeGamesBusiness& other)
    : m_states(other.m_states), m_offers(other.m_offers) {
    // Init bound the source's machine to the source, so the copied one is bound again to this
    // object.
    m_states.Rebind(this);
}

FreeGamesBusiness& FreeGamesBusiness::operator=(const FreeGamesBusiness& other) {
    if (this == &other) return *this;
    m_states = other.m_states;
    m_states.Rebind(this);
    m_offers = other.m_offers;
    return *this;
}

void FreeGamesBusiness::Init() {
    m_states.Init(this);
    // Each step that SetState gets in this class is registered here; a new waiting step needs its
    // own line.
    m_states.AddState(&FreeGamesBusiness::Idle);
    m_states.AddState(&FreeGamesBusiness::WaitingForOffers);
    m_states.AddState(&FreeGamesBusiness::WaitingForActivation);
    m_states.SetState(&FreeGamesBusiness::Idle);
}

bool FreeGamesBusiness::Tick() {
    auto state = m_states.GetCurrentState();
    // Without a current state the tick does nothing and still returns true.
    return !state || (this->*state)();
}

void FreeGamesBusiness::RequestFreeGameOffers() {
    if (!Ask(kOffersService, nullptr, std::string())) {
        Logger().Error("FreeGamesBusiness::RequestFreeGameOffers: Failed to request data from application server.");
        return;
    }
    // Set once the request is out, so a failed send never starts a wait for an answer that was not
    // asked for.
    m_states.SetState(&FreeGamesBusiness::WaitingForOffers);
}

void FreeGamesBusiness::ActivateFreeGame(int freeGameId) {
    if (!Ask(kActivateService, "free_game_id", std::to_string(freeGameId))) {
        Logger().Error("FreeGamesBusiness::ActivateFreeGame: Failed to activate offer on application server.");
        return;
    }
    m_states.SetState(&FreeGamesBusiness::WaitingForActivation);
}

// Returns a copy, which stays valid when the next offers answer clears the list. The search
// follows the sorted order, so among duplicate ids the one with the highest status is found.
FreeGameRound FreeGamesBusiness::GetOfferInformation(int freeGameId) const {
    for (const FreeGameRound& offer : m_offers) {
        if (offer.freeGameId == freeGameId) return offer;
    }
    return FreeGameRound();
}

bool FreeGamesBusiness::WaitingForOffers() {
    return PollAnswer(kOffersService, &FreeGamesBusiness::OnRequestFreeGameOffersResponse,
                      "FreeGamesBusiness::WaitingForOffers: AskTicker returned error.");
}

bool FreeGamesBusiness::WaitingForActivation() {
    return PollAnswer(kActivateService, &FreeGamesBusiness::OnActivateFreeGameResponse,
                      "FreeGamesBusiness::WaitingForActivation: AskTicker returned error.");
}

bool FreeGamesBusiness::PollAnswer(const char* service, bool (FreeGamesBusiness::*onAnswer)(zr::xml::ParamIO&),
                                   const char* errorText) {
    // Each poll gets a fresh document, so nothing of an earlier poll reaches the handler.
    zr::xml::ParamIO answer(":");
    switch (Connection::Instance().GetAppServerRequest().AskTicker(service, &answer, false)) {
    case AppServerRequest::ASK_RESULT_WORKING: return true;
    case AppServerRequest::ASK_RESULT_DONE: return (this->*onAnswer)(answer);
    // The state stays: the failure is logged again on every tick until
    // another request changes it.
    default: Logger().Error("%s", errorText); return true;
    }
}

bool FreeGamesBusiness::OnRequestFreeGameOffersResponse(zr::xml::ParamIO& answer) {
    m_states.SetState(&FreeGamesBusiness::Idle);
    // The new list replaces the old one instead of adding to it. With no "count" in the answer,
    // count stays 0 and the list ends up empty.
    m_offers.clear();
    int count = 0;
    Read(answer, kOffersService, "count", count);
    // Bounds the loop whatever the answer announces: 12000 becomes 10000. A negative count passes
    // this test, but the loop then runs no pass.
    if (count > kMaxOffers) {
        Logger().Error("OnRequestFreeGameOffersResponse: %d offers announced, only %d read", count, kMaxOffers);
        count = kMaxOffers;
    }
    // Each lookup goes on from the element found before: the answer lists
    // each offer's fields as a run of siblings, one offer after the other.
    for (int i = 0; i < count; ++i) {
        // A new object for each pass, so a field that is not found keeps its default rather than
        // the value of the offer before.
        FreeGameRound offer;
        Read(answer, kOffersService, "free_game_id", offer.freeGameId);
        Read(answer, kOffersService, "game_id", offer.gameId);
        Read(answer, kOffersService, "round_count", offer.roundCount);
        Read(answer, kOffersService, "rounds_left", offer.roundsLeft);
        Read(answer, kOffersService, "offer_start", offer.offerStart);
        Read(answer, kOffersService, "offer_end", offer.offerEnd);
        Read(answer, kOffersService, "credits_per_line", offer.creditsPerLine);
        Read(answer, kOffersService, "line_count", offer.lineCount);
        std::string denomination;
        // Read as text and converted afterwards; without the element the denomination stays 0.
        if (answer.read(Path(kOffersService, "denomination").c_str(), denomination)) {
            offer.denomination = xmoney(denomination);
        }
        // Overrides the struct's default of 1: an offer without a status counts as 0 and sorts
        // behind those with status 1.
        offer.status = 0;
        Read(answer, kOffersService, "status", offer.status);
        // The name comes from the local game list, not from the answer; it stays empty for a game
        // the list does not hold.
        if (const GamestxtCFVModule* game = GameList::Instance().GetModule(offer.gameId)) {
            offer.gameName = game->GetShowName();
        }
        m_offers.push_back(offer);
    }
    // Offers of equal status keep no particular order.
    std::sort(m_offers.begin(), m_offers.end(),
              [](const FreeGameRound& a, const FreeGameRound& b) { return a.status > b.status; });
    // Sent after filling and sorting, and also for an empty list, so listeners learn that earlier
    // offers are gone.
    Publish(msgcoord::Message("FreeGames.OffersUpdated"));
    m_states.SetState(&FreeGamesBusiness::Idle);
    return true;
}

bool FreeGamesBusiness::OnActivateFreeGameResponse(zr::xml::ParamIO& answer) {
    int freeGameId = 0, result = 0;
    Read(answer, kActivateService, "free_game_id", freeGameId);
    Read(answer, kActivateService, "result", result);
    // Both messages are positional. This one carries the id and the result, and gets three more
    // arguments for result 100.
    msgcoord::Message activated("FreeGames.OfferActivated");
    activated.AddArgument(freeGameId);
    activated.AddArgument(result);
    if (result == kResultStarted) {
        const FreeGameRound offer = GetOfferInformation(freeGameId);
        msgcoord::Message newGame("GameExecuter.NewGame");
        newGame.AddArgument(offer.gameId);
        // Eight fixed arguments between the game id and the free game id, which therefore comes
        // tenth. The text with the spaces is one argument; adding or dropping an entry shifts the
        // free game id.
        for (const char* fixed : {"2", "1", "1 1 1 0 0 0 0 1 1 1 1", "0", "-1", "0", "0", "0"}) {
            newGame.AddArgument(fixed);
        }
        newGame.AddArgument(freeGameId);
        Publish(newGame);
    } else if (result == kResultPlayerProtection) {
        for (const char* key : {"pplocked_til_time", "pplocked_limit", "pplocked_period"}) {
            // Declared inside the loop, so a missing key adds an empty argument and the texts
            // after it keep their places.
            std::string text;
            Read(answer, kActivateService, key, text);
            activated.AddArgument(text);
        }
    }
    // Goes out for every result, after the new-game message when the offer was started.
    Publish(activated);
    m_states.SetState(&FreeGamesBusiness::Idle);
    return true;
}

}  // namespace common
