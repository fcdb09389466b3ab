#pragma once
// The practice account that an earlier release remembered as the player's.
//
// The practice log-in of earlier releases remembered the practice account
// it made where the player's own log-in lives (common::RememberedLogin under
// the brand's registry path); the practice log-in now keeps it under its
// own key (practice::PracticeLogin::RegistryPath()), and the host takes a
// complete log-in under the brand's path for the player's casino account.
// So the first start after the update moves a log-in with a practice name
// ("Practice" and 8 digits) from the brand's path to the practice key: the
// password is opened and sealed again under that key (the sealed text is
// bound to its key), never written in the clear; the brand's path is then
// cleared. Later starts find nothing to move.
//
// Nothing moves when the practice key holds a complete log-in of another
// name (the one under the brand's path is then the player's own); a move
// that was cut off after the copy (the practice key holds the same name) is
// finished by clearing the brand's path. A copy that fails is undone and
// logged; the brand's path stays as it was.
#include <string>

namespace host {

// Whether the practice log-in makes such a user name: its prefix and its
// count of decimal digits.
bool IsPracticeName(const std::string& name);

// Moves the practice account of an earlier release as above; true when the
// brand's path was cleared of one. Needs the kit's configuration (the
// registry path).
bool MoveEarlierPracticeAccount();

}  // namespace host
