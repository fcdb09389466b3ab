#pragma once
// The symbol sets and constants of campaign codes. They must be those of
// whoever issues the codes: a code made with other choices decodes to other
// names, or not at all.
namespace campaign {

// The current form.
// Every symbol of a group and the check symbol (A is 0).
constexpr char kCodeAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXY23456789";
// Separates the groups; never a symbol of a group.
constexpr char kSeparator = 'Z';
// The casino prefix of clients without the extended flag ("!" is 0).
constexpr char kLettersPrefixAlphabet[] = "!ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The casino prefix of clients with the extended flag.
constexpr char kExtendedPrefixAlphabet[] = "!0123456789._ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The campaign name.
constexpr char kCampaignNameAlphabet[] = "!0123456789abcdefghijklmnopqrstuvwxyz._";
// The visitor id.
constexpr char kHexAlphabet[] = "0123456789ABCDEF";
// The longest code as typed, blanks and hyphens included.
constexpr unsigned long kMaxCodeLength = 100;

// The older form.
// The symbols of scrambled text.
constexpr char kScrambleAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The escape letter and, in this order, the selectors that make it stand for
// the escape letter itself, the digit zero, capital O and small o.
constexpr char kEscape = 'Q';
constexpr char kEscapeSelectors[] = "ABCD";
constexpr char kEscaped[] = "Q0Oo";
// The key file: exactly this many bytes, digit characters from the start
// offset on.
constexpr unsigned long kKeyFileSize = 4096;
constexpr unsigned long kKeyStartOffset = 256;

} // namespace campaign
