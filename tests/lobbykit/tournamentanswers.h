/*
 * Builds the text of a tournament list answer by plain string concatenation, so tests can hand it
 * to a reader or a scripted server. A body is a count element followed by flat records: a record
 * has no enclosing element, its keys simply follow the previous record's as siblings. Element is
 * the building block of both other functions, and the functions share no state.
 */
#pragma once
// Answers of the tournament list as the application server sends them: every
// key of every record, in the server's order.
#include <string>
#include <vector>

namespace tournamentanswers {

// The value goes in as it is, without escaping, so it must not hold characters such as < or & that
// would change the markup.
inline std::string Element(const std::string& key, const std::string& value) {
    return "<" + key + ">" + value + "</" + key + ">";
}

// One record of the list answer, every key in the server's order.
inline std::string ListRecord(long id, const std::string& game, long status, const std::string& pins = "") {
    std::string xml =
        Element("tournament_id", std::to_string(id)) + Element("tournament_name", "Cup " + std::to_string(id)) +
        Element("game_short_name", game) + Element("reg_start", "1700000000") + Element("reg_end", "1700003600") +
        Element("tournament_start", "1700007200") + Element("tournament_end", "1700010800") +
        Element("tournament_status", std::to_string(status)) + Element("visible_only_for_qualified", "0") +
        Element("has_qualifying_tournament", pins.empty() ? "0" : "1");
    // Without PINs the element is left out altogether rather than sent empty, in step with the "0"
    // in has_qualifying_tournament.
    if (!pins.empty()) xml += Element("players_PINs", pins);
    for (const char* key : {"is_qualifying_for", "feature_flag"}) xml += Element(key, "0");
    xml += Element("player_status", "1") + Element("player_id", "77") + Element("startchips", "1000.00");
    for (const char* key : {"minrounds", "maxrounds", "registeredplayers", "minplayers", "maxplayers"})
        xml += Element(key, "5");
    for (const char* key : {"buyin_local", "fee_local", "buyin_euro", "fee_euro"}) xml += Element(key, "2.50");
    xml += Element("maxrebuy", "1");
    for (const char* key : {"rebuy_buyin_local", "rebuy_fee_local", "rebuy_buyin_euro", "rebuy_fee_euro"}) {
        xml += Element(key, "1.00");
    }
    xml += Element("rebuy_rounds", "10") + Element("rebuy_chips", "500.00") + Element("settings", "MinBet=1;") +
           Element("totalprizes_euro", "100.00") + Element("totalprizes_local", "100.00") + Element("prizetype", "0") +
           Element("prizecount", "1") + Element("startpos", "1") + Element("endpos", "1") +
           Element("prize_local", "60.00") + Element("prize_euro", "60.00") + Element("prize_share", "0.60") +
           Element("cancelled_info", "0");
    return xml;
}

inline std::string ListBody(const std::vector<std::string>& records) {
    // The count is taken from the vector and so matches the records; a test that needs a wrong
    // count writes that element itself.
    std::string xml = Element("count", std::to_string(records.size()));
    for (const std::string& record : records) xml += record;
    return xml;
}

}  // namespace tournamentanswers
