/*
 * Moves limit types, period types, money limits, session minutes and related flags between memory
 * and a CNDRX container, and answers questions about them, such as how much of a limit is left.
 * Lists travel as sub chunks through ReadChunk and WriteChunk, which take a lambda for one item;
 * single settings travel as items of their own. Values are found by position, so a reader and its
 * writer must agree on the order. In PPSettings the types and flags have to be read before limits
 * and session minutes, because they decide what is kept of those. Read and write failures are
 * logged and passed up as false.
 */
#include "basekit/foundation/formats/playerprotection.h"

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/formats/ndrx.h"

namespace {

ZR_MODULE_LOG(Logger, "basekit.playerprotection")

const xmoney& NotSet() {
    // At -1 the marker fails the same "> 0" tests as 0, so neither counts as a limit in force. It
    // stays distinct from a remaining amount of exactly 0, which IsUserLocked takes as used up.
    static const xmoney value(-1);
    return value;
}

// Reads the chunk name of the current container with one reader per item:
// finds the chunk from the cursor (wrapping), then each item of keyword in
// turn from the chunk's first item, without wrapping. The cursor ends on
// the chunk's opening item and the container wraps again afterwards, also
// when the read fails.
template <typename Entry, typename ReadItem>
bool ReadChunk(CNDRX& ndrx, const char* chunkName, const char* keyword, const char* className,
               std::vector<Entry>& list, ReadItem readItem) {
    // Emptied before the search, so a missing chunk leaves an empty list. After an invalid item
    // the list still holds the entries read before it, which is why PPSettings reads into
    // temporary lists.
    list.clear();
    ndrx.RestartMode(1);
    if (!ndrx.FindSubChunk(chunkName) || !ndrx.EnterChunk()) {
        return Logger().Error("%s::ReadFromNdrx failed, sub chunk %s missing in ndrx", className, chunkName);
    }
    // With wrapping left on, the search after the last item would come back to the first one and
    // the loop would not end.
    ndrx.RestartMode(0);
    bool ok = true;
    // NextItem steps off the item just read, as a search from the cursor would stop on it again. A
    // chunk without matching items gives true and an empty list.
    for (bool found = ndrx.FindItem(keyword) != 0; found; found = ndrx.NextItem(0) && ndrx.FindItem(keyword)) {
        Entry entry;
        if (!readItem(ndrx, entry)) {
            ok = Logger().Error("%s::ReadFromNdrx failed, invalid item in ndrx", className);
            break;
        }
        list.push_back(entry);
    }
    ndrx.ExitChunk();
    ndrx.RestartMode(1);
    return ok;
}

// Writes the chunk chunkName with one item per entry and returns to the
// chunk that holds it.
template <typename Entry, typename WriteItem>
bool WriteChunk(CNDRX& ndrx, const char* chunkName, const char* keyword, const char* className,
                const std::vector<Entry>& list, WriteItem writeItem) {
    if (!ndrx.NewChunk(KSTRING, chunkName, KEND)) {
        return Logger().Error("%s::WriteToNdrx failed, unable to create chunk %s", className, chunkName);
    }
    bool ok = true;
    for (const Entry& entry : list) {
        if (!writeItem(ndrx, entry)) {
            // keyword serves the message here; the lambda itself names the item it creates, so the
            // two must be kept equal.
            ok = Logger().Error("%s::WriteToNdrx failed, unable to locate item %s", className, keyword);
            break;
        }
    }
    // Runs after a failed item too, so that later writes do not land inside this chunk. Entries
    // written before the failure are not taken back.
    ndrx.ExitChunk();
    return ok;
}

// A money value that exists and converts.
bool GetAmount(CNDRX& ndrx, long n, xmoney& out) { return ndrx.GetMoney(n, &out) && out.IsValid(); }

bool GetText(CNDRX& ndrx, long n, std::string& out) {
    const char* value = ndrx.GetString(n);
    // Assigning a null pointer to std::string is undefined, so a missing text has to be caught
    // first.
    if (!value) return false;
    out = value;
    return true;
}

bool GetFlag(CNDRX& ndrx, long n, bool& out) { return ndrx.GetBool(n, &out) != 0; }

// Finds item from the cursor and reads count booleans from it.
enum class ItemRead { kOk, kMissing, kInvalid };
ItemRead ReadBooleans(CNDRX& ndrx, const char* item, bool* out, int count) {
    if (!ndrx.FindItem(item)) return ItemRead::kMissing;
    // Sized for the largest count in use, the four WagerLim flags; a larger count would write past
    // the end.
    bool values[4];
    for (int i = 0; i < count; ++i) {
        if (!GetFlag(ndrx, i, values[i])) return ItemRead::kInvalid;
    }
    // Copied once all values are read, so an invalid item leaves out untouched and callers can
    // pass their members directly.
    for (int i = 0; i < count; ++i) out[i] = values[i];
    return ItemRead::kOk;
}

// An active flag is written as a number.
long Active(bool b) { return b ? 1L : 0L; }

} // namespace

// ---- PPLimitType, PPPeriodType -------------------------------------------

bool PPLimitType::ReadFromNdrx(CNDRX& ndrx, std::vector<PPLimitType>& list) {
    // Any non-zero number counts as active. Writing turns the flag into 1 or 0, so an active value
    // of 5 comes back as 1.
    bool ok = ReadChunk(ndrx, "LimitTypes", "LimitType", "PPLimitType", list, [](CNDRX& n, PPLimitType& t) {
        long active = 0;
        if (!n.GetULong(0, &t.id) || !GetText(n, 1, t.name) || !n.GetLong(2, &active)) return false;
        t.active = active != 0;
        return true;
    });
    // ReadChunk accepts an empty chunk, but UpdateLimits walks the limit types, and with none of
    // them it would drop all limits.
    if (ok && list.empty()) return Logger().Error("PPLimitType::ReadFromNdrx failed, no items in ndrx");
    return ok;
}

bool PPLimitType::WriteToNdrx(const std::vector<PPLimitType>& list, CNDRX& ndrx) {
    return WriteChunk(ndrx, "LimitTypes", "LimitType", "PPLimitType", list, [](CNDRX& n, const PPLimitType& t) {
        return ndrx::NewItem(n, "LimitType", t.id, t.name, Active(t.active)) != 0;
    });
}

bool PPPeriodType::ReadFromNdrx(CNDRX& ndrx, std::vector<PPPeriodType>& list) {
    bool ok = ReadChunk(ndrx, "PeriodTypes", "PeriodType", "PPPeriodType", list, [](CNDRX& n, PPPeriodType& t) {
        long active = 0;
        // The number of days sits at position 2, which puts the active flag at 3, one further than
        // in a LimitType item.
        if (!n.GetULong(0, &t.id) || !GetText(n, 1, t.name) || !n.GetULong(2, &t.noOfDays) || !n.GetLong(3, &active)) {
            return false;
        }
        t.active = active != 0;
        return true;
    });
    if (ok && list.empty()) return Logger().Error("PPPeriodType::ReadFromNdrx failed, no items in ndrx");
    return ok;
}

bool PPPeriodType::WriteToNdrx(const std::vector<PPPeriodType>& list, CNDRX& ndrx) {
    return WriteChunk(ndrx, "PeriodTypes", "PeriodType", "PPPeriodType", list, [](CNDRX& n, const PPPeriodType& t) {
        return ndrx::NewItem(n, "PeriodType", t.id, t.name, t.noOfDays, Active(t.active)) != 0;
    });
}

// ---- PPLimitSettings -----------------------------------------------------

PPLimitSettings::PPLimitSettings()
    : maxValue(NotSet()), defaultValue(NotSet()), curLimit(NotSet()), curValue(NotSet()), pendingLimit(NotSet()) {}

// With a limit of 100 and 30 used the result is 70; with 120 used it is 0, not -20. A negative
// result therefore means that no limit above zero is set.
xmoney PPLimitSettings::GetRemainingValue() const {
    if (!(curLimit > 0)) return NotSet();
    xmoney remaining = curLimit - curValue;
    return remaining < 0 ? xmoney(0) : remaining;
}

// With neither a requirement nor a maximum anything passes, even -1. Otherwise negative amounts
// fail and 0 passes: for a maximum of 500, both 0 and 500 are accepted, -1 and 501 are not.
bool PPLimitSettings::IsLimitValueValid(const xmoney& value) const {
    const bool hasMaximum = maxValue > 0;
    if (!required && !hasMaximum) return true;
    if (value < 0) return false;
    return !hasMaximum || value <= maxValue;
}

bool PPLimitSettings::IsLimitValueValid() const {
    // A pending limit is checked in place of the current one, the same choice IsLimitValueSame
    // makes for its reference.
    return IsLimitValueValid(HasPendingLimit() ? pendingLimit : curLimit);
}

// When a limit is pending, that is what the value is compared with: with 100 current and 200
// pending, 200 is the same and 100 is not.
bool PPLimitSettings::IsLimitValueSame(const xmoney& value) const {
    const xmoney& reference = HasPendingLimit() ? pendingLimit : curLimit;
    if ((value > 0) != (reference > 0)) return false;
    return value == reference;
}

bool PPLimitSettings::ReadFromNdrx(CNDRX& ndrx, std::vector<PPLimitSettings>& list) {
    // An empty Limits chunk is accepted, unlike an empty type list; UpdateLimits then keeps the
    // current limits of the known types.
    return ReadChunk(ndrx, "Limits", "Limit", "PPLimitSettings", list, [](CNDRX& n, PPLimitSettings& l) {
        unsigned long required = 0;
        if (!n.GetULong(0, &l.limitTypeId) || !n.GetULong(1, &l.periodTypeId) || !n.GetULong(2, &required)) {
            return false;
        }
        l.required = required != 0;
        // An amount that is not set still takes up its position, so the later ones do not shift; a
        // gap makes the whole read fail.
        return GetAmount(n, 3, l.maxValue) && GetAmount(n, 4, l.defaultValue) && GetAmount(n, 5, l.curLimit) &&
               GetAmount(n, 6, l.curValue) && GetAmount(n, 7, l.pendingLimit) &&
               GetText(n, 8, l.pendingEffectiveFrom) && GetFlag(n, 9, l.waitingForConfirm);
    });
}

bool PPLimitSettings::WriteToNdrx(const std::vector<PPLimitSettings>& list, CNDRX& ndrx) {
    return WriteChunk(ndrx, "Limits", "Limit", "PPLimitSettings", list, [](CNDRX& n, const PPLimitSettings& l) {
        // The order must match positions 0 to 9 in the reader. A new value belongs at the end of
        // both, so that the existing positions stay put.
        return ndrx::NewItem(n, "Limit", l.limitTypeId, l.periodTypeId, l.required ? 1ul : 0ul, l.maxValue,
                             l.defaultValue, l.curLimit, l.curValue, l.pendingLimit, l.pendingEffectiveFrom,
                             l.waitingForConfirm) != 0;
    });
}

// ---- PPNewLimit ----------------------------------------------------------

PPNewLimit::PPNewLimit() : newLimit(NotSet()) {}

// A negative limitTypeFilter keeps all entries, while 2 keeps those of limit type 2. Filtering
// comes after reading, so an invalid item fails the read even if its type would have been dropped.
bool PPNewLimit::ReadFromNdrx(CNDRX& ndrx, std::vector<PPNewLimit>& list, long limitTypeFilter) {
    if (!ReadChunk(ndrx, "NewLimits", "NewLimit", "PPNewLimit", list, [](CNDRX& n, PPNewLimit& l) {
            return n.GetULong(0, &l.limitTypeId) && n.GetULong(1, &l.periodTypeId) && GetAmount(n, 2, l.newLimit);
        })) {
        return false;
    }
    if (limitTypeFilter >= 0) {
        std::vector<PPNewLimit> kept;
        for (const PPNewLimit& l : list) {
            // Negative filters do not get this far, so the cast cannot turn one into a huge id.
            if (l.limitTypeId == static_cast<unsigned long>(limitTypeFilter)) kept.push_back(l);
        }
        list.swap(kept);
    }
    return true;
}

bool PPNewLimit::WriteToNdrx(const std::vector<PPNewLimit>& list, CNDRX& ndrx) {
    return WriteChunk(ndrx, "NewLimits", "NewLimit", "PPNewLimit", list, [](CNDRX& n, const PPNewLimit& l) {
        return ndrx::NewItem(n, "NewLimit", l.limitTypeId, l.periodTypeId, l.newLimit) != 0;
    });
}

// ---- PPSettings: reading -------------------------------------------------

void PPSettings::Clear() { *this = PPSettings(); }

// With the effective date emptied, IsSessionLimitSame compares against the current minutes, which
// are now 0.
void PPSettings::ClearSessionLimit() {
    sessionLimitMinutes = 0;
    pendingSessionLimitMinutes = 0;
    pendingSessionLimitEffectiveFrom.clear();
}

bool PPSettings::ReadTypesAndFlags(CNDRX& ndrx) {
    // Both lists are read into locals and swapped in together, so a failure in either leaves the
    // old pair in place.
    LimitTypes newLimitTypes;
    PeriodTypes newPeriodTypes;
    if (!PPLimitType::ReadFromNdrx(ndrx, newLimitTypes) || !PPPeriodType::ReadFromNdrx(ndrx, newPeriodTypes)) {
        return Logger().Error("PPSettings::ReadFromNdrx failed to read types");
    }
    limitTypes.swap(newLimitTypes);
    periodTypes.swap(newPeriodTypes);

    // Wrapping lets the four items below be found wherever the cursor stands, so their order in
    // the container does not matter.
    ndrx.RestartMode(1);
    bool values[3];
    switch (ReadBooleans(ndrx, "Flags", values, 3)) {
    case ItemRead::kMissing:
        return Logger().Error("PPSettings::ReadFromNdrx failed, flags item missing");
    case ItemRead::kInvalid:
        return Logger().Error("PPSettings::ReadFromNdrx failed, invalid flags item in ndrx");
    case ItemRead::kOk:
        flags.selfExclusionEnabled = values[0];
        useIndirectSelfExclusion = values[1];
        flags.sessionLimitEnabled = values[2];
        // Drops minutes kept from an earlier read, since no SessLim item is read while this flag
        // is off.
        if (!flags.sessionLimitEnabled) ClearSessionLimit();
        break;
    }
    // Parts are stored as they are read: if this or a later item fails, the types and the first
    // flags already hold the new values.
    switch (ReadBooleans(ndrx, "LossLim", flags.lossLimit, 3)) {
    case ItemRead::kMissing:
        return Logger().Error("PPSettings::ReadFromNdrx failed, LossLim item missing");
    case ItemRead::kInvalid:
        return Logger().Error("PPSettings::ReadFromNdrx failed, invalid LossLim item in ndrx");
    case ItemRead::kOk:
        break;
    }
    switch (ReadBooleans(ndrx, "WagerLim", flags.wagerLimit, 4)) {
    case ItemRead::kMissing:
        return Logger().Error("PPSettings::ReadFromNdrx failed, WagerLim item missing");
    case ItemRead::kInvalid:
        return Logger().Error("PPSettings::ReadFromNdrx failed, invalid WagerLim item in ndrx");
    case ItemRead::kOk:
        break;
    }
    switch (ReadBooleans(ndrx, "Editable", &editAllowed, 1)) {
    case ItemRead::kMissing:
        return Logger().Error("PPSettings::ReadFromNdrx failed, Editable item missing");
    case ItemRead::kInvalid:
        return Logger().Error("PPSettings::ReadFromNdrx failed, invalid Editable item in ndrx");
    case ItemRead::kOk:
        break;
    }
    return true;
}

bool PPSettings::ReadFromNdrx(CNDRX& ndrx, bool readLimits, bool sessionLimit, bool realityCheckPart,
                              bool typesAndFlags) {
    // When this is skipped, the steps below work with the types and flags held from an earlier
    // call. On a fresh object without limit types, UpdateLimits would keep no limits.
    if (typesAndFlags && !ReadTypesAndFlags(ndrx)) return false;
    if (readLimits) {
        Limits newLimits;
        if (!PPLimitSettings::ReadFromNdrx(ndrx, newLimits)) {
            return Logger().Error("PPSettings::ReadFromNdrx failed to read limits settings");
        }
        UpdateLimits(newLimits, limits);
    }
    if (sessionLimit) {
        // WriteToNdrx leaves SessLim out when the flag is off, so looking for it regardless would
        // report a missing item.
        if (flags.sessionLimitEnabled) {
            if (!ReadSessionLimitFromNdrx(ndrx, sessionLimitMinutes, pendingSessionLimitMinutes,
                                          pendingSessionLimitEffectiveFrom, sessionLimitWaitingConfirm)) {
                return Logger().Error("PPSettings::ReadFromNdrx failed to read session limit settings");
            }
        } else {
            ClearSessionLimit();
        }
    }
    if (realityCheckPart && !ReadRealityCheckFromNdrx(ndrx, realityCheck, realityCheckMinutes)) {
        return Logger().Error("PPSettings::ReadFromNdrx failed to read reality check settings");
    }
    return true;
}

bool PPSettings::ReadSessionLimitFromNdrx(CNDRX& ndrx, unsigned long& minutes, unsigned long& pendingMinutes,
                                          std::string& effectiveFrom, bool& waitingConfirm) {
    // Searches from the cursor in whatever restart mode the container is in. A preceding ReadChunk
    // leaves wrapping on, so an item before the cursor is found too.
    if (!ndrx.FindItem("SessLim")) {
        return Logger().Error("PPSettings::ReadSessionLimitFromNdrx failed, SessLim item missing");
    }
    unsigned long m = 0;
    unsigned long pending = 0;
    std::string from;
    bool waiting = false;
    if (!ndrx.GetULong(0, &m) || !ndrx.GetULong(1, &pending) || !GetText(ndrx, 2, from) || !GetFlag(ndrx, 3, waiting)) {
        return Logger().Error("PPSettings::ReadSessionLimitFromNdrx failed, invalid SessLim item in ndrx");
    }
    // The outputs change together once all four values are read, so a failed read leaves the
    // caller's session limit as it was.
    minutes = m;
    pendingMinutes = pending;
    effectiveFrom = from;
    waitingConfirm = waiting;
    return true;
}

bool PPSettings::ReadRealityCheckFromNdrx(CNDRX& ndrx, bool& check, unsigned long& minutes) {
    if (!ndrx.FindItem("RealChk")) {
        return Logger().Error("PPSettings::ReadRealityCheckFromNdrx failed, RealChk item missing");
    }
    bool flag = false;
    unsigned long m = 0;
    if (!GetFlag(ndrx, 0, flag) || !ndrx.GetULong(1, &m)) {
        return Logger().Error("PPSettings::ReadRealityCheckFromNdrx failed, invalid RealChk item in ndrx");
    }
    // Stored after both reads, so the flag and its minutes stay a matching pair.
    check = flag;
    minutes = m;
    return true;
}

bool PPSettings::ReadNewSessionLimitFromNdrx(CNDRX& ndrx, unsigned long& minutes) {
    if (!ndrx.FindItem("NewSessLim")) {
        return Logger().Error("PPSettings::ReadNewSessionLimitFromNdrx failed, NewSessLim item missing");
    }
    // minutes is passed on directly, without the local copy used for SessLim, so rely on it after
    // a true result.
    if (!ndrx.GetULong(0, &minutes)) {
        return Logger().Error("PPSettings::ReadNewSessionLimitFromNdrx failed, invalid NewSessLim item in ndrx");
    }
    return true;
}

bool PPSettings::ReadNewRealityCheckFromNdrx(CNDRX& ndrx, bool& check) {
    if (!ndrx.FindItem("NewRealChk")) {
        return Logger().Error("PPSettings::ReadNewRealityCheckFromNdrx failed, NewRealChk item missing");
    }
    if (!GetFlag(ndrx, 0, check)) {
        return Logger().Error("PPSettings::ReadNewRealityCheckFromNdrx failed, invalid NewRealChk item in ndrx");
    }
    return true;
}

// ---- PPSettings: writing -------------------------------------------------

bool PPSettings::WriteToNdrx(CNDRX& ndrx) const {
    // Nothing is rolled back on failure, so after a false result the container may hold part of
    // the settings.
    if (!PPLimitType::WriteToNdrx(limitTypes, ndrx)) {
        return Logger().Error("PPSettings::WriteToNdrx failed to write limit types");
    }
    if (!PPPeriodType::WriteToNdrx(periodTypes, ndrx)) {
        return Logger().Error("PPSettings::WriteToNdrx failed to write period types");
    }
    if (!WriteFlagsToNdrx(flags, useIndirectSelfExclusion, editAllowed, ndrx)) {
        return Logger().Error("PPSettings::WriteToNdrx failed to write flags");
    }
    if (!PPLimitSettings::WriteToNdrx(limits, ndrx)) {
        return Logger().Error("PPSettings::WriteToNdrx failed to write limits settings");
    }
    if (flags.sessionLimitEnabled &&
        !WriteSessionLimitToNdrx(sessionLimitMinutes, pendingSessionLimitMinutes, pendingSessionLimitEffectiveFrom,
                                 sessionLimitWaitingConfirm, ndrx)) {
        return Logger().Error("PPSettings::WriteToNdrx failed to session limit settings");
    }
    // Written whatever the flags say, unlike SessLim.
    if (!WriteRealityCheckToNdrx(realityCheck, realityCheckMinutes, ndrx)) {
        return Logger().Error("PPSettings::WriteToNdrx failed to session limit settings");
    }
    return true;
}

// The order of values inside an item is fixed by ReadTypesAndFlags: in Flags, 0 is self-exclusion,
// 1 the indirect variant and 2 the session limit.
bool PPSettings::WriteFlagsToNdrx(const PPFlags& f, bool useIndirect, bool edit, CNDRX& ndrx) {
    if (!ndrx::NewItem(ndrx, "Flags", f.selfExclusionEnabled, useIndirect, f.sessionLimitEnabled)) {
        return Logger().Error("PPSettings::WriteFlagsToNdrx NDRX.NewItem Flags failed");
    }
    if (!ndrx::NewItem(ndrx, "LossLim", f.lossLimit[0], f.lossLimit[1], f.lossLimit[2])) {
        return Logger().Error("PPSettings::WriteFlagsToNdrx NDRX.NewItem LossLim failed");
    }
    if (!ndrx::NewItem(ndrx, "WagerLim", f.wagerLimit[0], f.wagerLimit[1], f.wagerLimit[2], f.wagerLimit[3])) {
        return Logger().Error("PPSettings::WriteFlagsToNdrx NDRX.NewItem WagerLim failed");
    }
    if (!ndrx::NewItem(ndrx, "Editable", edit)) {
        return Logger().Error("PPSettings::WriteFlagsToNdrx NDRX.NewItem Editable failed");
    }
    return true;
}

bool PPSettings::WriteNewSessionLimitToNdrx(unsigned long minutes, CNDRX& ndrx) {
    if (!ndrx::NewItem(ndrx, "NewSessLim", minutes)) {
        return Logger().Error("PPSettings::WriteNewSessionLimitToNdrx NDRX.NewItem(NewSessLim) failed");
    }
    return true;
}

bool PPSettings::WriteNewRealityCheckToNdrx(bool check, CNDRX& ndrx) {
    if (!ndrx::NewItem(ndrx, "NewRealChk", check)) {
        return Logger().Error("PPSettings::WriteNewRealityCheckToNdrx NDRX.NewItem(NewRealChk) failed");
    }
    return true;
}

bool PPSettings::WriteSessionLimitToNdrx(unsigned long minutes, unsigned long pendingMinutes,
                                         const std::string& effectiveFrom, bool waitingConfirm, CNDRX& ndrx) {
    // effectiveFrom is written even when empty, because the reader rejects an item that lacks one
    // of its four values.
    if (!ndrx::NewItem(ndrx, "SessLim", minutes, pendingMinutes, effectiveFrom, waitingConfirm)) {
        return Logger().Error("PPSettings::WriteSessionLimitToNdrx NDRX.NewItem(SessLim) failed");
    }
    return true;
}

bool PPSettings::WriteRealityCheckToNdrx(bool check, unsigned long minutes, CNDRX& ndrx) {
    if (!ndrx::NewItem(ndrx, "RealChk", check, minutes)) {
        return Logger().Error("PPSettings::WriteRealityCheckToNdrx NDRX.NewItem(RealChk) failed");
    }
    return true;
}

// ---- PPSettings: queries -------------------------------------------------

const PPLimitType* PPSettings::GetLimitType(unsigned long id) const {
    // The pointer refers into limitTypes and must not be kept across a read or Clear. Among
    // duplicate ids the first entry wins, and an unknown id gives null.
    for (const PPLimitType& t : limitTypes) {
        if (t.GetId() == id) return &t;
    }
    return nullptr;
}

const PPPeriodType* PPSettings::GetPeriodType(unsigned long id) const {
    for (const PPPeriodType& t : periodTypes) {
        if (t.GetId() == id) return &t;
    }
    return nullptr;
}

namespace {

// Serves GetLimitSettings with the object's own limits and GetDailyResults with the list passed to
// it. The result points into that list, at the first entry where both ids match, or is null.
const PPLimitSettings* FindLimit(const PPSettings::Limits& limits, unsigned long limitTypeId,
                                 unsigned long periodTypeId) {
    for (const PPLimitSettings& l : limits) {
        if (l.limitTypeId == limitTypeId && l.periodTypeId == periodTypeId) return &l;
    }
    return nullptr;
}

} // namespace

const PPLimitSettings* PPSettings::GetLimitSettings(unsigned long limitTypeId, unsigned long periodTypeId) const {
    return FindLimit(limits, limitTypeId, periodTypeId);
}

bool PPSettings::LossLimitsEnabled() const { return flags.lossLimit[0] || flags.lossLimit[1] || flags.lossLimit[2]; }

bool PPSettings::WagerLimitsEnabled() const {
    return flags.wagerLimit[0] || flags.wagerLimit[1] || flags.wagerLimit[2];
}

// 0 stands for no limit, and is also the answer when minutes are stored but the flag is off.
unsigned long PPSettings::GetSessionLimitMinutes() const {
    return flags.sessionLimitEnabled ? sessionLimitMinutes : 0;
}

// A pending change is reported on top of a running limit: with 0 current minutes and 60 pending,
// the result is 0.
unsigned long PPSettings::GetPendingSessionLimitMinutes() const {
    return GetSessionLimitMinutes() != 0 ? pendingSessionLimitMinutes : 0;
}

std::string PPSettings::GetPendingSessionLimEffectiveFrom() const {
    return GetSessionLimitMinutes() != 0 ? pendingSessionLimitEffectiveFrom : std::string();
}

// The effective date marks a change as pending, not the pending minutes, so a pending 0 counts:
// with 120 current, 0 pending and a date set, 0 is the same and 120 is not.
bool PPSettings::IsSessionLimitSame(unsigned long minutes) const {
    return minutes == (pendingSessionLimitEffectiveFrom.empty() ? sessionLimitMinutes : pendingSessionLimitMinutes);
}

bool PPSettings::IsLimitValueSame(const PPNewLimit& newLimit) const {
    const PPLimitSettings* limit = GetLimitSettings(newLimit.limitTypeId, newLimit.periodTypeId);
    return limit && limit->IsLimitValueSame(newLimit.newLimit);
}

// Without settings for this type and period no amount is valid, and IsLimitValueSame likewise
// answers false.
bool PPSettings::IsLimitValueValid(const PPNewLimit& newLimit) const {
    const PPLimitSettings* limit = GetLimitSettings(newLimit.limitTypeId, newLimit.periodTypeId);
    return limit && limit->IsLimitValueValid(newLimit.newLimit);
}

// Type 1 is loss, type 2 wager, and period 1 daily. With a daily loss limit of 50, 20 used and no
// wager limit, loss becomes 30, wager -1 and the result is true. When both limits are used up,
// both amounts are 0 and the result is false. An empty list returns before touching either amount.
bool PPSettings::GetDailyResults(const Limits& limits, xmoney& loss, xmoney& wager) {
    if (limits.empty()) return false;
    const PPLimitSettings* dailyLoss = FindLimit(limits, 1, 1);
    const PPLimitSettings* dailyWager = FindLimit(limits, 2, 1);
    loss = dailyLoss ? dailyLoss->GetRemainingValue() : NotSet();
    wager = dailyWager ? dailyWager->GetRemainingValue() : NotSet();
    return loss > 0 || wager > 0;
}

bool PPSettings::IsUserLocked(const Limits& limits, std::string& message, std::string& typeName,
                              std::string& periodName) {
    for (const PPLimitSettings& l : limits) {
        // Remaining is 0 once a limit above zero is reached or passed: 100 or 130 used of 100
        // locks, while an unset limit gives -1 and does not.
        if (l.GetRemainingValue() == 0) {
            // The first used-up limit in list order supplies the names. When nothing locks, the
            // three strings keep their old content.
            typeName = GetLimitTypeName(l.limitTypeId);
            periodName = GetLimitPeriodName(l.periodTypeId);
            message.clear();
            return true;
        }
    }
    return false;
}

// Replaces limits one whole type at a time. If current holds daily and weekly loss plus daily
// wager, and newLimits just daily loss, the result is daily loss and daily wager; weekly loss is
// gone. Limits whose type is not in limitTypes are dropped, and a type id listed twice would copy
// its limits twice.
void PPSettings::UpdateLimits(const Limits& newLimits, Limits& current) const {
    // current is also a source, so the result is built aside and swapped in at the end.
    Limits result;
    for (const PPLimitType& t : limitTypes) {
        if (!CopyLimitsOfType(newLimits, t.GetId(), result)) CopyLimitsOfType(current, t.GetId(), result);
    }
    current.swap(result);
}

// Appends to destination without clearing it; the result tells UpdateLimits whether to fall back
// to the current limits.
bool PPSettings::CopyLimitsOfType(const Limits& source, unsigned long typeId, Limits& destination) {
    bool found = false;
    for (const PPLimitSettings& l : source) {
        if (l.limitTypeId == typeId) {
            destination.push_back(l);
            found = true;
        }
    }
    return found;
}

// Names come from fixed ids, not from limitTypes, so a new type needs a case here to get a name.
std::string PPSettings::GetLimitTypeName(unsigned long id) {
    switch (id) {
    case 1:
        return "loss";
    case 2:
        return "wager";
    default:
        return std::string();
    }
}

// Id 1 has to stay in step with the daily period that GetDailyResults looks up. An unknown id
// gives an empty name, not an error.
std::string PPSettings::GetLimitPeriodName(unsigned long id) {
    switch (id) {
    case 1:
        return "daily";
    case 2:
        return "weekly";
    case 3:
        return "monthly";
    default:
        return std::string();
    }
}
