#pragma once
// Campaign codes: the marketing code a player types when installing the
// client, naming the casino (by its prefix), the visitor and the campaign.
//
// The current form is groups of code symbols separated by "Z" (prefix,
// optional visitor, campaign) and a check symbol; each group is a number in
// base 31. The older form is a text scrambled with a key file. The symbol
// sets are in campaignalphabets.h. Nothing here keeps state; failures are
// logged on "common.campaign".

#include "common/export.h"

// 1 when code is a valid code of the current form and, with a prefix, one of
// that casino (compared with letter case; extendedPrefix picks the prefix
// alphabet). A non-null visitorGroup or campaignGroup on entry asks for a
// copy (new[], released by the caller) of that group; both are null
// otherwise, and groups handed out stay the caller's when a later check
// fails.
COMMON_API int ValidCampaignCode2(const char* code, const char* prefix, char*& visitorGroup, char*& campaignGroup,
                       bool extendedPrefix);

// Decodes a code into the caller's buffers: campaignName (21 bytes),
// campaignCode (31) and visitorId (11), all emptied first. The current form
// gives the campaign name and the visitor id; with a key file, the older form
// gives the campaign name and, for type 2, the campaign code. 1 on success.
COMMON_API int DecodeCampaign(const char* code, const char* keyFile, char* campaignName, char* campaignCode, char* visitorId);

// 1 when code is a valid code of the older form (plain then receives its
// unescaped text, new[]) or equals fixedCode without regard to case (plain
// stays null).
COMMON_API int ValidCampaignCode1(const char* code, const char* fixedCode, char*& plain);

// Undoes the scrambling of text in place with the key file. 1 on success; a
// failure while walking the text leaves it empty.
COMMON_API int Unscramble1(char* keyFile, char* text);
