#pragma once
// Player protection: a player's responsible-gaming settings as the back
// office reports them (the kinds of limit and their periods, the current,
// pending and maximum value of each limit, the session-time limit, the
// reality check and the feature flags), read from and written to NDRX
// replies, the items of change requests, and the tests that tell the user
// interface whether a proposed limit is allowed or unchanged.
#include <string>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "basekit/export.h"

class CNDRX;

// A kind of limit: 1 loss, 2 wager.
class BASEKIT_API PPLimitType {
public:
    PPLimitType() = default;
    PPLimitType(unsigned long id, const std::string& name, bool active) : id(id), name(name), active(active) {}

    unsigned long GetId() const { return id; }
    const std::string& GetName() const { return name; }
    bool IsActive() const { return active; }

    // Chunk "LimitTypes" of "LimitType" items (id, name, active); at least
    // one item is required.
    static bool ReadFromNdrx(CNDRX& ndrx, std::vector<PPLimitType>& list);
    static bool WriteToNdrx(const std::vector<PPLimitType>& list, CNDRX& ndrx);

private:
    unsigned long id = 0;
    std::string name;
    bool active = false;
};

// A period of limits: 1 daily, 2 weekly, 3 monthly.
class BASEKIT_API PPPeriodType {
public:
    PPPeriodType() = default;
    PPPeriodType(unsigned long id, const std::string& name, unsigned long noOfDays, bool active)
        : id(id), name(name), noOfDays(noOfDays), active(active) {}

    unsigned long GetId() const { return id; }
    const std::string& GetName() const { return name; }
    unsigned long GetNoOfDays() const { return noOfDays; }
    bool IsActive() const { return active; }

    // Chunk "PeriodTypes" of "PeriodType" items (id, name, days, active); at
    // least one item is required.
    static bool ReadFromNdrx(CNDRX& ndrx, std::vector<PPPeriodType>& list);
    static bool WriteToNdrx(const std::vector<PPPeriodType>& list, CNDRX& ndrx);

private:
    unsigned long id = 0;
    std::string name;
    unsigned long noOfDays = 0;
    bool active = false;
};

// One limit of one type over one period. Amounts of -1 are not set; a limit
// has a pending value exactly when its effective-from text is not empty.
class BASEKIT_API PPLimitSettings {
public:
    PPLimitSettings();

    unsigned long GetLimitTypeId() const { return limitTypeId; }
    unsigned long GetPeriodTypeId() const { return periodTypeId; }
    bool IsRequired() const { return required; }
    const xmoney& GetMaxValue() const { return maxValue; }
    const xmoney& GetDefaultValue() const { return defaultValue; }
    const xmoney& GetCurLimit() const { return curLimit; }
    const xmoney& GetCurValue() const { return curValue; }
    const xmoney& GetPendingLimit() const { return pendingLimit; }
    const std::string& GetPendingEffectiveFrom() const { return pendingEffectiveFrom; }
    bool IsWaitingForConfirm() const { return waitingForConfirm; }
    bool HasPendingLimit() const { return !pendingEffectiveFrom.empty(); }

    // -1 without a current limit; else what is left of it, at least 0.
    xmoney GetRemainingValue() const;
    // Whether a limit of value may be set.
    bool IsLimitValueValid(const xmoney& value) const;
    // The same for the pending limit when there is one, else the current limit.
    bool IsLimitValueValid() const;
    // Whether value equals the pending limit when there is one, else the
    // current limit; a set and an unset value never count as the same.
    bool IsLimitValueSame(const xmoney& value) const;

    // Chunk "Limits" of "Limit" items; the chunk may be empty.
    static bool ReadFromNdrx(CNDRX& ndrx, std::vector<PPLimitSettings>& list);
    static bool WriteToNdrx(const std::vector<PPLimitSettings>& list, CNDRX& ndrx);

    unsigned long limitTypeId = 0;
    unsigned long periodTypeId = 0;
    bool required = false;
    xmoney maxValue;
    xmoney defaultValue;
    xmoney curLimit;
    xmoney curValue;
    xmoney pendingLimit;
    std::string pendingEffectiveFrom;
    bool waitingForConfirm = false;
};

// A requested change of one limit.
class BASEKIT_API PPNewLimit {
public:
    PPNewLimit();
    PPNewLimit(unsigned long limitTypeId, unsigned long periodTypeId, const xmoney& newLimit)
        : limitTypeId(limitTypeId), periodTypeId(periodTypeId), newLimit(newLimit) {}

    // Chunk "NewLimits" of "NewLimit" items; the chunk may be empty. With a
    // filter of 0 or more only the entries of that limit type are kept.
    static bool ReadFromNdrx(CNDRX& ndrx, std::vector<PPNewLimit>& list, long limitTypeFilter);
    static bool WriteToNdrx(const std::vector<PPNewLimit>& list, CNDRX& ndrx);

    unsigned long limitTypeId = 0;
    unsigned long periodTypeId = 0;
    xmoney newLimit;
};

// The feature flags.
struct BASEKIT_API PPFlags {
    bool lossLimit[3] = {};
    bool wagerLimit[4] = {};
    bool sessionLimitEnabled = false;
    bool selfExclusionEnabled = false;
};

class BASEKIT_API PPSettings {
public:
    typedef std::vector<PPLimitType> LimitTypes;
    typedef std::vector<PPPeriodType> PeriodTypes;
    typedef std::vector<PPLimitSettings> Limits;
    typedef std::vector<PPNewLimit> NewLimits;

    PPSettings() = default;
    // Empties the lists; every other field becomes zero, false or empty.
    void Clear();

    // Reads the requested parts of a reply in this order: types and flags,
    // limits, session limit, reality check. The first failure ends the read
    // with false; what was read before it is kept.
    bool ReadFromNdrx(CNDRX& ndrx, bool limits, bool sessionLimit, bool realityCheck, bool typesAndFlags);
    bool WriteToNdrx(CNDRX& ndrx) const;

    // Single items, found from the cursor. The outputs change only when the
    // item was read whole.
    static bool ReadSessionLimitFromNdrx(CNDRX& ndrx, unsigned long& minutes, unsigned long& pendingMinutes,
                                         std::string& effectiveFrom, bool& waitingConfirm);
    static bool ReadRealityCheckFromNdrx(CNDRX& ndrx, bool& realityCheck, unsigned long& minutes);
    static bool ReadNewSessionLimitFromNdrx(CNDRX& ndrx, unsigned long& minutes);
    static bool ReadNewRealityCheckFromNdrx(CNDRX& ndrx, bool& realityCheck);

    static bool WriteFlagsToNdrx(const PPFlags& flags, bool useIndirectSelfExclusion, bool editAllowed, CNDRX& ndrx);
    static bool WriteNewSessionLimitToNdrx(unsigned long minutes, CNDRX& ndrx);
    static bool WriteNewRealityCheckToNdrx(bool realityCheck, CNDRX& ndrx);
    static bool WriteSessionLimitToNdrx(unsigned long minutes, unsigned long pendingMinutes,
                                        const std::string& effectiveFrom, bool waitingConfirm, CNDRX& ndrx);
    static bool WriteRealityCheckToNdrx(bool realityCheck, unsigned long minutes, CNDRX& ndrx);

    const LimitTypes& GetLimitTypes() const { return limitTypes; }
    const PeriodTypes& GetPeriodTypes() const { return periodTypes; }
    const Limits& GetLimits() const { return limits; }
    // The first entry of that id, or null.
    const PPLimitType* GetLimitType(unsigned long id) const;
    const PPPeriodType* GetPeriodType(unsigned long id) const;
    // The first limit of that type and period, or null.
    const PPLimitSettings* GetLimitSettings(unsigned long limitTypeId, unsigned long periodTypeId) const;

    bool LossLimitsEnabled() const;
    // Wager-limit flags 1 to 3; the fourth does not count.
    bool WagerLimitsEnabled() const;
    bool SessionLimitEnabled() const { return flags.sessionLimitEnabled; }
    bool SelfExclusionEnabled() const { return flags.selfExclusionEnabled; }
    bool UseIndirectSelfExclusion() const { return useIndirectSelfExclusion; }
    bool IsEditAllowed() const { return editAllowed; }
    bool IsSessionLimitWaitingConfirm() const { return sessionLimitWaitingConfirm; }
    unsigned long GetRealityCheckMinutes() const { return realityCheckMinutes; }
    // The minutes when the session limit is enabled, else 0.
    unsigned long GetSessionLimitMinutes() const;
    // The pending minutes and effective-from text, while a session limit is set.
    unsigned long GetPendingSessionLimitMinutes() const;
    std::string GetPendingSessionLimEffectiveFrom() const;
    // Compares with the pending minutes when a pending limit exists, else
    // with the current minutes.
    bool IsSessionLimitSame(unsigned long minutes) const;
    // The reality check is not offered: always false.
    bool RealityCheckEnabled() const { return false; }
    bool UserHasRealityCheck() const { return RealityCheckEnabled() && realityCheck; }

    // The tests of the matching limit; false when there is none.
    bool IsLimitValueSame(const PPNewLimit& newLimit) const;
    bool IsLimitValueValid(const PPNewLimit& newLimit) const;

    // The remaining values of the daily loss and wager limits (-1 when
    // missing); whether either is above 0. False for no limits.
    static bool GetDailyResults(const Limits& limits, xmoney& loss, xmoney& wager);
    // The first limit with nothing left: its type and period names, an
    // empty message and true; false when there is none.
    static bool IsUserLocked(const Limits& limits, std::string& message, std::string& typeName,
                             std::string& periodName);
    // Per known limit type, in the order of the limit types: the limits of
    // that type from newLimits when it has any, else those of limits. Limits
    // of unknown types are dropped.
    void UpdateLimits(const Limits& newLimits, Limits& limits) const;
    // Appends the source's limits of that type; whether there were any.
    static bool CopyLimitsOfType(const Limits& source, unsigned long typeId, Limits& destination);

    // "loss", "wager"; "daily", "weekly", "monthly"; empty for other ids.
    static std::string GetLimitTypeName(unsigned long id);
    static std::string GetLimitPeriodName(unsigned long id);

private:
    bool ReadTypesAndFlags(CNDRX& ndrx);
    void ClearSessionLimit();

    LimitTypes limitTypes;
    PeriodTypes periodTypes;
    Limits limits;
    bool useIndirectSelfExclusion = false;
    unsigned long sessionLimitMinutes = 0;
    unsigned long pendingSessionLimitMinutes = 0;
    bool sessionLimitWaitingConfirm = false;
    std::string pendingSessionLimitEffectiveFrom;
    unsigned long realityCheckMinutes = 0;
    bool realityCheck = false;
    PPFlags flags;
    bool editAllowed = false;
};
