// common::TournamentBusiness: the tournament game the player is in. Its
// life (new, started, exited, reconnected, stopped), the tournament
// information panel beside it (rounds, time left, the first prize and five
// rows of standings, refreshed every second), and the end, rebuy, cancelled
// and server-down dialogs with the casino menu, all through messages.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>

#include "basekit/app/appframe.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/business/tournaments/tournamentbusiness.h"
#include "lobbykit/format/currencyformatxrs.h"
#include "lobbykit/format/texttags.h"

namespace common {
namespace {

// The refreshes of a running game, in milliseconds.
constexpr unsigned long kInfoMs = 1000;
// The rankings and the details are asked of the server and so run far less often than the panel's
// own refresh, which works on the values already held.
constexpr unsigned long kRankingsMs = 30000;
// Each tick flips the view, so a full round of the top places and the player's surroundings takes
// 15 s.
constexpr unsigned long kDisplayMs = 7500;
constexpr unsigned long kDetailsMs = 60000;

// UpdateStandings also has this number written out as 5 where it picks its window, and the two
// arrays below need one control per row. A change has to cover all of these.
constexpr int kStandingRows = 5;
const char* const kLineControls[kStandingRows] = {"IDS_RIGHT_LINE1", "IDS_RIGHT_LINE2", "IDS_RIGHT_LINE3",
                                                  "IDS_RIGHT_LINE4", "IDS_RIGHT_LINE5"};
const char* const kValueControls[kStandingRows] = {"IDS_RIGHT_VALUE1", "IDS_RIGHT_VALUE2", "IDS_RIGHT_VALUE3",
                                                   "IDS_RIGHT_VALUE4", "IDS_RIGHT_VALUE5"};

// True with the value when the whole text is a decimal number.
bool ReadLong(const std::string& text, long& value) {
    // "12" gives 12, while an empty text, "12a" or a number too large for a long gives false. On
    // false the value is left alone, so callers can rely on what they preset. errno is cleared
    // first because strtol sets it on overflow but does not reset it on success.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long read = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    value = read;
    return true;
}

std::string Text(const xmoney& amount) { return amount.ToString(-1, -1, xmoney::ROUND_NONE); }

std::string Chips(const xmoney& amount) { return CurrencyFormatXrs::Instance().FormatAmountString(amount, false, false); }

}  // namespace

// ---- the game's life ----

void TournamentBusiness::OnTournamentGameStart(const ArgumentList& arguments) {
    // Must come before the id is replaced: GameExit stops the old game's timers and publishes its
    // id.
    if (m_playingTournament) GameExit();
    m_currentTournamentId = 0;
    m_playingTournament = false;
    long id = 0;
    // The eighth argument holds the tournament's id. If it is missing, not a number or 0, the game
    // is no tournament and the state stays cleared.
    if (arguments.size() > 7 && ReadLong(arguments[7], id) && id != 0) {
        m_currentTournamentId = id;
        m_playingTournament = true;
    }
}

void TournamentBusiness::OnTournamentReconnectGameStart(const ArgumentList& arguments) {
    m_currentTournamentId = 0;
    m_playingTournament = false;
    if (arguments.size() < 5) return;
    long type = 0;
    // Four game types are taken up again as tournaments; with any other the state stays cleared.
    if (!ReadLong(arguments[1], type) || (type != 2 && type != 3 && type != 11 && type != 12)) return;
    long id = 0;
    // The result needs no test: an unreadable text leaves id at 0, which ends the method just
    // below.
    ReadLong(arguments[4], id);
    m_currentTournamentId = id;
    if (id == 0) return;
    m_playingTournament = true;
    // Holds back the end dialog that UpdateTournamentInfo would open because the time is up. A
    // finished rebuy in a tournament still running, or GameExit, lifts it.
    m_reconnected = true;
    m_fetchDetailsAfterList = true;
    // After a reconnect the tournament may not be in m_tournaments yet, and without its entry the
    // panel stays unfilled.
    RequestAvailableTournaments(false);
    Player::Instance().RequestBalanceInfo(false, false, false);
}

void TournamentBusiness::OnTournamentGameStarted(const ArgumentList&) {
    if (!m_playingTournament) return;
    Publish("CasinoMenu.ShowExit");
    Publish("TournamentInfo.Show");
    Publish("TournamentInfo.Maximize");
    // The panel and the rankings are fetched once right away; with the timers alone the first
    // values would come after 1 s and the first rankings after 30 s.
    UpdateTournamentInfo();
    UpdateRankings();
    m_machine.timers[kUpdateTournamentInfo].Start(kInfoMs, -1);
    m_machine.timers[kUpdateRankings].Start(kRankingsMs, -1);
    m_machine.timers[kChangeDisplay].Start(kDisplayMs, -1);
    m_machine.timers[kUpdateTournamentDetails].Start(kDetailsMs, -1);
    auto found = m_tournaments.find(m_currentTournamentId);
    // A missing entry skips just the balance. The timers already run, so the panel fills itself
    // once the entry is there.
    if (found == m_tournaments.end()) return;
    const TournamentInfo& entry = found->second;
    msgcoord::Message balance("CasinoMenu.SetPracticeBalance");
    // Before the first round the starting chips stand in for the stack: with 0 rounds played and
    // 1000 starting chips the menu shows 1000.
    balance.AddArgument(Text(entry.roundsPlayed != 0 ? entry.chipStack : entry.startChips));
    Publish(balance);
}

void TournamentBusiness::StopRefreshTimers() {
    // These are the four timers OnTournamentGameStarted starts. One added there must be added
    // here, or it would go on after the game.
    for (TimerId id : {kUpdateTournamentInfo, kUpdateTournamentDetails, kUpdateRankings, kChangeDisplay}) {
        m_machine.timers[id].Stop();
    }
}

// Ends the tournament game for this class. The view is published before the id is reset, since it
// needs the id, and is left out when the server is down. The menu's functions are given back in
// both cases.
void TournamentBusiness::GameExit() {
    StopRefreshTimers();
    if (!m_serverDown) PublishWithId("TournamentView.Show", m_currentTournamentId);
    m_currentTournamentId = 0;
    m_playingTournament = false;
    m_reconnected = false;
    Publish("CasinoMenu.EnableGameSelection");
    Publish("CasinoMenu.EnableMenuPopup");
    Publish("CasinoMenu.HideExit");
}

void TournamentBusiness::OnTournamentGameExit(const ArgumentList&) {
    // Whoever cleared the playing state earlier has dealt with the end of the game, so it is not
    // handled twice.
    if (m_playingTournament) GameExit();
}

void TournamentBusiness::OnTournamentGameStartFailed(const ArgumentList&) {
    // A rebuy the limits blocked keeps the game until its notice is closed.
    if (!m_playingTournament || m_lockedDuringRebuy) return;
    // In the excepted case above, OnGameLoadFailed clears these two once the notice is closed.
    m_playingTournament = false;
    m_currentTournamentId = 0;
}

void TournamentBusiness::OnTournamentLobbyShow(const ArgumentList&) {
    const Player& player = Player::Instance();
    // With no game of any sort running the lobby can be shown at once.
    if (!m_playingTournament && !player.IsPlaying() && !player.IsPlayingInstantGame()) {
        Publish("TournamentView.Show");
        return;
    }
    // The lobby opens once the running game has stopped.
    Publish("CasinoMenu.ExitCasino");
    // OnTournamentGameStopped redeems this, and OnTournamentConfirmExit takes it back if the
    // player decides to stay.
    m_lobbyPending = true;
}

void TournamentBusiness::OnTournamentGameStopped(const ArgumentList&) {
    if (!m_lobbyPending) return;
    Publish("TournamentView.Show");
    // Cleared so that the end of a later game does not open the lobby again.
    m_lobbyPending = false;
}

void TournamentBusiness::OnTournamentConfirmExit(const ArgumentList& arguments) {
    long answer = 0;
    // An answer of 0 withdraws the waiting lobby. ReadLong must succeed as well, because answer is
    // preset to 0 and an unreadable text would otherwise count as one.
    if (m_lobbyPending && !arguments.empty() && ReadLong(arguments[0], answer) && answer == 0) m_lobbyPending = false;
}

// ---- updates from the game table ----

void TournamentBusiness::OnTournamentUpdatePlayer(const ArgumentList& arguments) {
    auto found = m_tournaments.find(m_currentTournamentId);
    if (found == m_tournaments.end()) return;
    TournamentInfo& entry = found->second;
    long playerId = 0;
    // The arguments are the player's id, the rounds played, the rounds left and the chips. Another
    // player's update changes no value here, but the panel is still refreshed below.
    if (!arguments.empty() && ReadLong(arguments[0], playerId) && playerId == Player::Instance().GetId()) {
        long rounds = 0;
        // Each value is taken when it is present and readable; otherwise the old one stays.
        if (arguments.size() > 1 && ReadLong(arguments[1], rounds)) entry.roundsPlayed = rounds;
        if (arguments.size() > 2 && ReadLong(arguments[2], rounds)) entry.roundsLeft = rounds;
        if (arguments.size() > 3) {
            entry.chipStack = xmoney(arguments[3]);
            entry.MovePlayerInStandings(entry.chipStack);
            msgcoord::Message balance("LobbyGameInterface.UpdateLobbyBalance");
            balance.AddArgument(arguments[3]);
            Publish(balance);
            // The own player's stack is now up to date, so an end dialog held back since the menu
            // closed may appear, at the earliest in the refresh just below.
            m_endDialogDeferred = false;
        }
    }
    UpdateTournamentInfo();
}

// Just noted here; the next UpdateTournamentInfo opens the dialog, within about a second while its
// timer runs.
void TournamentBusiness::OnTournamentEnded(const ArgumentList&) { m_tournamentEnded = true; }

void TournamentBusiness::OnTournamentRebuyDialog(const ArgumentList&) {
    auto found = m_tournaments.find(m_currentTournamentId);
    if (found == m_tournaments.end()) return;
    // With 2 rebuys made of 2 allowed the tournament ends for the player and the end dialog
    // follows; with 1 of 2 the rebuy is offered.
    if (found->second.rebuyCount >= found->second.maxRebuy) {
        m_tournamentEnded = true;
        return;
    }
    PublishWithId("TournamentView.RebuyDialog.Show", m_currentTournamentId);
    // Quitting is blocked while the player decides. OnTournamentRebuyCancelled allows it again.
    xEnableUserWantToQuit(0);
    m_rebuyDialogShown = true;
}

void TournamentBusiness::OnTournamentCancelledDialog(const ArgumentList&) {
    PublishWithId("TournamentView.CancelledDialog.Show", m_currentTournamentId);
    // The two timers that send requests to the server stop; the panel's own refresh goes on.
    m_machine.timers[kUpdateTournamentDetails].Stop();
    m_machine.timers[kUpdateRankings].Stop();
}

// ---- dialogs and the menu ----

void TournamentBusiness::OnTournamentEndDialogClose(const ArgumentList&) {
    // Has to stop before the flag below is cleared. With the time up and m_endDialogShown false,
    // the next tick would open the dialog again.
    m_machine.timers[kUpdateTournamentInfo].Stop();
    m_endDialogShown = false;
    // Undoes the block DoShowEndDialog put on quitting, before the exit is asked for.
    xEnableUserWantToQuit(1);
    Publish("TournamentBusiness.TournamentForceLeave");
    Publish("CasinoMenu.ExitCasino");
}

void TournamentBusiness::OnTournamentCancelledDialogClose(const ArgumentList&) {
    xEnableUserWantToQuit(1);
    Publish("TournamentBusiness.TournamentForceLeave");
    Publish("CasinoMenu.ExitCasino");
}

void TournamentBusiness::OnTournamentRebuyCancelled(const ArgumentList&) {
    if (!m_rebuyDialogShown) return;
    xEnableUserWantToQuit(1);
    if (m_playingTournament) Publish("CasinoMenu.ExitCasino");
}

void TournamentBusiness::OnTournamentServerDownDialogClosed(const ArgumentList&) {
    if (m_playingTournament) Publish("CasinoMenu.ExitCasino");
}

void TournamentBusiness::OnTournamentRequestFailedDialogClose(const ArgumentList&) {
    if (m_currentTournamentId != 0) Publish("CasinoMenu.ExitCasino");
}

void TournamentBusiness::OnDisableMenuPopup(const ArgumentList&) {
    if (!m_playingTournament) return;
    // While this is set, UpdateTournamentInfo holds back the end dialog for an expired time and
    // the check for a server that is down.
    m_menuPopupOpen = true;
    PublishMenuButtons(false);
}

void TournamentBusiness::OnEnableMenuPopup(const ArgumentList&) {
    if (!m_playingTournament) return;
    // An end that came while the menu was open waits for the next update
    // of the player.
    if (m_menuPopupOpen) m_endDialogDeferred = true;
    // Cleared after the test above, which needs the old value. An enable message without an open
    // menu therefore defers nothing.
    m_menuPopupOpen = false;
    PublishMenuButtons(true);
}

// The panel's button to the lobby and the menu's exit both lead out of the game, so they are
// switched together.
void TournamentBusiness::PublishMenuButtons(bool enable) {
    msgcoord::Message lobby(enable ? "TournamentInfo.Ctrl.Enable" : "TournamentInfo.Ctrl.Disable");
    lobby.AddArgument(std::string("IDB_TINFO_TO_LOBBY"));
    Publish(lobby);
    msgcoord::Message color("TournamentInfo.Ctrl.SetTextColor");
    color.AddArgument(std::string("IDB_TINFO_TO_LOBBY"));
    color.AddArgument(std::string(enable ? "ConstTournamentInfoEnable" : "ConstTournamentInfoDisable"));
    Publish(color);
    msgcoord::Message exitGame(enable ? "CasinoMenu.EnableExitGame" : "CasinoMenu.DisableExitGame");
    exitGame.AddArgument(std::string("IDB_EXITGAME"));
    Publish(exitGame);
}

void TournamentBusiness::OnTournamentInfoMinimize(const ArgumentList&) {
    // Minimized, the panel has one row of standings, maximized five. The refresh below redraws it
    // without waiting for the next tick.
    m_panelMaximized = false;
    UpdateTournamentInfo();
}

void TournamentBusiness::OnTournamentInfoMaximize(const ArgumentList&) {
    m_panelMaximized = true;
    UpdateTournamentInfo();
}

// ---- the refreshes ----

void TournamentBusiness::UpdateRankings() { RequestTournamentResults(m_currentTournamentId); }

// Flips the choice without drawing; the next UpdateTournamentInfo uses it. It matters while the
// panel is maximized.
void TournamentBusiness::ChangeDisplay() { m_rotateDisplay = !m_rotateDisplay; }

void TournamentBusiness::UpdateTournamentDetails() { RequestTournamentInfo(m_currentTournamentId); }

// ---- the panel's values ----

void TournamentBusiness::UpdateValue(const std::string& control, const std::string& text, bool playerColor) {
    msgcoord::Message message("TournamentInfo.Ctrl.SetText");
    message.AddArgument(control);
    message.AddArgument(text);
    Publish(message);
    // The color goes out with each text, the normal one included. The rows change their players,
    // and a control that showed the own player would otherwise keep his color.
    UpdateColor(control, playerColor);
}

void TournamentBusiness::UpdateColor(const std::string& control, bool playerColor) {
    msgcoord::Message message("TournamentInfo.Ctrl.SetTextColor");
    message.AddArgument(control);
    message.AddArgument(std::string(playerColor ? "ConstTournamentInfoPlayerColor" : "ConstTournamentInfoColor"));
    Publish(message);
}

void TournamentBusiness::UpdateValue(const std::string& control, long value, bool playerColor) {
    UpdateValue(control, std::to_string(value), playerColor);
}

void TournamentBusiness::UpdateValueMoney(const std::string& control, const xmoney& amount, bool playerColor) {
    UpdateValue(control, CurrencyFormatXrs::Instance().FormatAmountString(amount, true, false), playerColor);
}

// Writes the time left in at most two units, the largest that applies first. A time reached or
// passed is shown as a dash.
void TournamentBusiness::UpdateValueTime(const std::string& control, long time, bool playerColor) {
    struct Unit {
        const char* key;
        int64_t seconds;
    };
    // Must run from the largest unit to the smallest, since each step passes its remainder to the
    // next, and must end with the seconds, which are the last resort.
    static const Unit kUnits[] = {{"STR_GAME_COMMON_DYNAMIC_DAYS_CONST", 86400},
                                  {"STR_GAME_COMMON_DYNAMIC_HOURS_CONST", 3600},
                                  {"STR_GAME_COMMON_DYNAMIC_MINUTES_CONST", 60},
                                  {"STR_GAME_COMMON_DYNAMIC_SECONDS_CONST", 1}};
    const int64_t now = GetServerTime();
    std::string text;
    if (time <= now) {
        text = "-";
    } else {
        // With 90061 s left: 1 day, 3661 s remain, then 01 hour, and two units end it. With
        // exactly 3600 s the hour is skipped, as not more than one remains, and the text has 60
        // minutes and 00 seconds.
        int64_t remaining = time - now;
        int parts = 0;
        ResourceStrings::StringListManager& strings = ResourceStrings::StringListManager::GetSharedInstance();
        for (const Unit& unit : kUnits) {
            if (parts == 2) break;
            const bool seconds = unit.seconds == 1;
            // A unit is written once one was, or when more than one of it
            // remains; the seconds always.
            if (parts == 0 && remaining <= unit.seconds && !seconds) continue;
            if (!text.empty()) text += " ";
            text += strings.GetString(unit.key, "");
            int64_t number = remaining;
            if (seconds) {
                // True when the seconds stand alone, that is with 60 s or less left, so the last
                // minute is shown in the player's color. At 90 s the text is 1 minute and 30
                // seconds in the normal color.
                playerColor = parts == 0;
            } else {
                number = remaining / unit.seconds;
                remaining %= unit.seconds;
            }
            std::string digits = std::to_string(number);
            // The second unit is padded to two digits, as in 1 hour 05 minutes; the first is not.
            if (parts == 1 && digits.size() < 2) digits.insert(0, "0");
            // The first unit's tag is already replaced when the second unit is added, so the
            // number goes to the unit just appended.
            ReplaceStringTag(text, "{VALUE}", digits);
            ++parts;
        }
    }
    UpdateValue(control, text, playerColor);
}

// Redraws the whole panel from the tournament's entry and then decides about the end dialog. The
// timer calls it once a second and several handlers call it directly, so it must bear being
// repeated.
void TournamentBusiness::UpdateTournamentInfo() {
    auto found = m_tournaments.find(m_currentTournamentId);
    if (found == m_tournaments.end()) return;
    TournamentInfo& entry = found->second;
    UpdateValue("IDS_LEFT_VALUE1", entry.roundsPlayed, false);
    UpdateValue("IDS_LEFT_VALUE2", entry.minRounds, false);
    // -1 stands for no figure, so the control is emptied and does not show -1.
    if (entry.roundsLeft == -1) {
        UpdateValue("IDS_LEFT_VALUE3", std::string(), false);
    } else {
        UpdateValue("IDS_LEFT_VALUE3", entry.roundsLeft, false);
    }
    UpdateValueTime("IDS_LEFT_VALUE4", entry.tournamentEnd, false);
    if (!entry.prizes.empty()) {
        UpdateValueMoney("IDS_LEFT_VALUE5", entry.prizes.front().prizeLocal, true);
    } else {
        UpdateValue("IDS_LEFT_VALUE5", std::string(), false);
    }
    UpdateColor("IDS_LEFT_LINE5", !entry.prizes.empty());
    // The position is 1-based; none (0 or -1) wraps to an index beyond the
    // standings.
    const unsigned long start =
        m_panelMaximized && m_rotateDisplay ? 0 : static_cast<unsigned long>(entry.ownPosition - 1);
    // A position of 7 gives start 6. While the maximized panel shows the top places start is 0.
    UpdateStandings(entry, start);

    // An end reported by a message is tested first and is not held back by an open menu or a
    // reconnect, unlike the expired time below.
    if (m_tournamentEnded) {
        DoShowEndDialog();
        return;
    }
    if (entry.tournamentEnd <= GetServerTime()) {
        // Nothing is lost by returning: the time stays expired, so the test comes up again at the
        // next refresh.
        if (m_menuPopupOpen) return;
        if (!m_reconnected && !m_endDialogDeferred) {
            DoShowEndDialog();
            return;
        }
    }
    if (!m_menuPopupOpen) CheckTournamentServerDown();
}

void TournamentBusiness::DoShowEndDialog() {
    m_tournamentEnded = false;
    // The panel's timer keeps running behind the dialog and comes here each second once the time
    // is up; this keeps the dialog from being published again.
    if (m_endDialogShown) return;
    PublishWithId("TournamentView.EndDialog.Show", m_currentTournamentId);
    m_endDialogShown = true;
    // The results need no more requests. The panel's own timer is left for
    // OnTournamentEndDialogClose to stop.
    m_machine.timers[kUpdateTournamentDetails].Stop();
    m_machine.timers[kUpdateRankings].Stop();
    xEnableUserWantToQuit(0);
}

void TournamentBusiness::UpdateStandings(TournamentInfo& entry, unsigned long start) {
    const std::vector<long>& standings = entry.standingIds;
    const unsigned long n = standings.size();
    const long own = entry.playerId;
    // Gives a dash where the chips must not be shown, as for a player who has not played the
    // minimum of rounds.
    auto chipsOf = [&](long id, bool shown) {
        xmoney chips;
        entry.GetPlayerChips(id, chips);
        return shown ? Chips(chips) : std::string("-");
    };
    auto emptyRow = [&](int row) {
        UpdateValue(kValueControls[row], std::string(), false);
        UpdateValue(kLineControls[row], std::string(), false);
    };
    // Places count from 1: index 0 gives "1. " and the name. The index must be below n, which both
    // callers check first.
    auto line = [&](unsigned long index) {
        return std::to_string(index + 1) + ". " + entry.GetPlayerName(standings[index]);
    };

    if (!m_panelMaximized) {
        // One row: the own player, or the entry at start.
        unsigned long index = start;
        // Covers empty standings as well as a player without a position, whose start has wrapped
        // to a huge number.
        if (index >= n) {
            emptyRow(0);
            return;
        }
        // The position and the standings can differ for a while. From the sixth place on, the own
        // id is looked for in the next five entries: with start 6 and the id at index 8, the row
        // shows place 9. If it is not found, the entry at start stays.
        if (standings[index] != own && index >= 5) {
            for (unsigned long next = index + 1; next <= index + 5 && next < n; ++next) {
                if (standings[next] == own) {
                    index = next;
                    break;
                }
            }
        }
        UpdateValue(kLineControls[0], line(index), true);
        UpdateValue(kValueControls[0], chipsOf(standings[index], entry.IsQualified()), true);
        return;
    }

    // Picks five rows with start in the middle where possible. With 20 players start 6 gives
    // places 5 to 9, start 1 places 1 to 5, and start 18 places 16 to 20, as does a wrapped start.
    // Up to five players are tested first, because n - 5 would wrap for fewer.
    unsigned long first = 0;
    if (n <= 5 || start <= 2) {
        first = 0;
    } else if (start < n - 2) {
        first = start - 2;
    } else {
        first = n - 5;
    }
    // Collects the ids without a name, so that one request after the loop covers all rows.
    std::list<long> unnamed;
    for (int row = 0; row < kStandingRows; ++row) {
        const unsigned long index = first + static_cast<unsigned long>(row);
        if (index >= n) {
            emptyRow(row);
            continue;
        }
        const long id = standings[index];
        const bool mine = id == own;
        if (entry.GetPlayerName(id).empty()) unnamed.push_back(id);
        UpdateValue(kLineControls[row], line(index), mine);
        bool shown = entry.IsQualified();
        // Another player's row goes by his chips, where -1 means that he has not played the
        // minimum of rounds. The own row goes by IsQualified.
        if (!mine) {
            xmoney chips;
            entry.GetPlayerChips(id, chips);
            shown = chips != xmoney(-1L);
        }
        UpdateValue(kValueControls[row], chipsOf(id, shown), mine);
    }
    // Until the names are there the rows show just the place number, and the ids are handed over
    // again at the next refresh.
    if (!unnamed.empty()) RequestPlayerNames(entry.tournamentId, unnamed);
}

}  // namespace common
