// Campaign codes of the current form: validation and decoding, and the
// dispatch of DecodeCampaign to the older form.
#include "common/update/campaigncode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "basekit/foundation/formats/biginteger.h"
#include "common/update/campaignalphabets.h"
#include "common/update/campaignlog.h"

namespace campaign {

ZR_MODULE_LOG(Logger, "common.campaign")

} // namespace campaign

namespace {

using namespace campaign;

// A group read as a number in the code alphabet and written in another
// alphabet, most significant symbol first.
bool ConvertGroup(const std::string& group, const char* alphabet, std::string& out, const char* who) {
    // The group passes through one big integer: its symbols are base-31 digits on the way in and
    // digits of the target alphabet on the way out, so a leading A, worth 0, adds nothing to the
    // value.
    CBigInteger::CRep decode, encode;
    if (!decode.Init(kCodeAlphabet)) return Logger().Error("%s: Failed to init decode representation.", who);
    if (!encode.Init(alphabet)) return Logger().Error("%s: Failed to init encode representation.", who);
    CBigInteger number;
    if (!number.Init(decode.GetBase(), decode, group.c_str())) {
        return Logger().Error("%s: Failed to init decode integer.", who);
    }
    char* text = nullptr;
    if (!number.Convert(encode, text)) return Logger().Error("%s: Failed to decode.", who);
    std::unique_ptr<char[]> owned(text);
    out = text;
    return true;
}

bool IsBlankOrHyphen(char c) { return c == ' ' || c == '\t' || c == '-'; }

// strchr also finds the terminator, so a null character has to be ruled out first.
bool IsCodeSymbol(char c) { return c != '\0' && std::strchr(kCodeAlphabet, c) != nullptr; }

// (L*L + sum of i*c(i)) mod 31 over the L characters, as a code symbol.
char CheckSymbol(const std::string& body) {
    // The separators count too, up to and including the last. For BZCZ the length gives 16 and the
    // characters 66 + 2*90 + 3*67 + 4*90 = 807, together 823; 823 mod 31 is 17, which is T, so
    // BZCZT is a valid code.
    const uint64_t length = body.size();
    uint64_t sum = length * length;
    for (size_t i = 0; i < body.size(); ++i) sum += (i + 1) * static_cast<unsigned char>(body[i]);
    return kCodeAlphabet[sum % (sizeof kCodeAlphabet - 1)];
}

char* Copy(const std::string& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The target needs max + 1 bytes; a longer text loses its end.
void CopyCut(char* to, const std::string& from, size_t max) {
    const size_t n = std::min(from.size(), max);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// The older form: the campaign name and, for type 2, the campaign code.
int DecodeOldForm(const char* code, const char* keyFile, char* campaignName, char* campaignCode) {
    char* plain = nullptr;
    // With no fixed code passed, success means plain is set.
    if (!ValidCampaignCode1(code, nullptr, plain)) return 0;
    std::unique_ptr<char[]> owned(plain);
    std::string text(plain);
    text.resize(text.size() - 2);  // the last hyphen and the check letter
    // Hyphens come through the unscrambling unchanged, so the shape already checked still holds
    // and the first hyphen ends the name.
    if (!Unscramble1(const_cast<char*>(keyFile), text.data())) return 0;
    const size_t hyphen = text.find('-');
    CopyCut(campaignName, text.substr(0, std::min<size_t>(hyphen, 20)), 20);
    const char type = hyphen + 1 < text.size() ? text[hyphen + 1] : '\0';
    // Type 2 gets the whole unscrambled text, name and hyphens included, cut at 30. The name is
    // already written by now, even for a type that ends in 0.
    if (type == '2') CopyCut(campaignCode, text, 30);
    return type == '1' || type == '2' ? 1 : 0;
}

} // namespace

int ValidCampaignCode2(const char* code, const char* prefix, char*& visitorGroup, char*& campaignGroup,
                       bool extendedPrefix) {
    // The requests are read before the pointers are cleared; the values passed in are only tested
    // for null, never released.
    const bool wantVisitor = visitorGroup != nullptr;
    const bool wantCampaign = campaignGroup != nullptr;
    visitorGroup = nullptr;
    campaignGroup = nullptr;
    if (!code || strnlen(code, kMaxCodeLength + 1) > kMaxCodeLength) return 0;

    std::string s;
    int separators = 0;
    for (const char* p = code; *p; ++p) {
        if (IsBlankOrHyphen(*p)) continue;
        if (*p == kSeparator) {
            ++separators;
        } else if (!IsCodeSymbol(*p)) {
            return 0;
        }
        s += *p;
    }
    // Two separators mean prefix, campaign and check symbol; three put a visitor group after the
    // prefix. A leading one would leave the prefix empty.
    if (s.empty() || (separators != 2 && separators != 3) || s[0] == kSeparator) return 0;

    const size_t first = s.find(kSeparator);
    if (prefix) {
        std::string casino;
        const char* alphabet = extendedPrefix ? kExtendedPrefixAlphabet : kLettersPrefixAlphabet;
        if (!ConvertGroup(s.substr(0, first), alphabet, casino, "ValidCampaignCode2")) return 0;
        if (casino != prefix) return 0;
    }
    size_t campaignStart = first + 1;
    if (separators == 3) {
        const size_t second = s.find(kSeparator, first + 1);
        if (second == first + 1) return 0;
        if (wantVisitor) visitorGroup = Copy(s.substr(first + 1, second - first - 1));
        campaignStart = second + 1;
    }
    // The separator count guarantees one more here, so the search always succeeds.
    const size_t last = s.find(kSeparator, campaignStart);
    if (last == campaignStart) return 0;
    if (wantCampaign) campaignGroup = Copy(s.substr(campaignStart, last - campaignStart));
    // Exactly one symbol, the check symbol, may follow the last separator.
    if (s.size() != last + 2) return 0;
    return s.back() == CheckSymbol(s.substr(0, last + 1)) ? 1 : 0;
}

int DecodeCampaign(const char* code, const char* keyFile, char* campaignName, char* campaignCode, char* visitorId) {
    for (char* out : {campaignName, campaignCode, visitorId}) {
        if (!out) return Logger().Error("DecodeCampaign: Missing output buffer.");
        *out = '\0';
    }
    if (!code) return 0;

    char ask = 0;
    // A non-null pointer asks for a copy. ValidCampaignCode2 replaces it with null before anything
    // else, so the owners below never release the address of ask.
    char* visitor = &ask;
    char* campaign = &ask;
    const int valid = ValidCampaignCode2(code, nullptr, visitor, campaign, false);
    std::unique_ptr<char[]> ownedVisitor(visitor), ownedCampaign(campaign);
    if (valid) {
        std::string text;
        if (visitor) {
            if (!ConvertGroup(visitor, kHexAlphabet, text, "DecodeCampaign")) return 0;
            // The visitor id keeps its last 10 digits, so 1A2B3C4D5E6F becomes 2B3C4D5E6F, while
            // the campaign name keeps its first 20 characters.
            CopyCut(visitorId, text.substr(text.size() > 10 ? text.size() - 10 : 0), 10);
        }
        if (!ConvertGroup(campaign, kCampaignNameAlphabet, text, "DecodeCampaign")) return 0;
        CopyCut(campaignName, text, 20);
        return 1;
    }
    if (keyFile) return DecodeOldForm(code, keyFile, campaignName, campaignCode);
    return 0;
}
