#pragma once
// Values stored in an NDRX container by name: SerializeToXrs writes one
// item per value at the cursor (keyword = name), DeserializeFromXrs reads
// the current item's first value and moves to the next item. Reading is
// positional; names are not checked. Failures are logged on
// "xrsserialization" and reported by the result; nothing here throws. The
// exception classes are for callers that prefer to throw.
#include <stdexcept>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/export.h"

class xmoney;

class BASEKIT_API XrsSerializationException : public std::runtime_error {
public:
    XrsSerializationException() : std::runtime_error("XrsSerialization error") {}
    explicit XrsSerializationException(const std::string& text)
        : std::runtime_error("XrsSerialization error: " + text) {}
};

class BASEKIT_API XrsSerializationItemNotFoundException : public XrsSerializationException {
public:
    explicit XrsSerializationItemNotFoundException(const std::string& name)
        : XrsSerializationException(name + " not found") {}
};

class BASEKIT_API XrsSerializationNewItemCreationFailedException : public XrsSerializationException {
public:
    explicit XrsSerializationNewItemCreationFailedException(const std::string& name)
        : XrsSerializationException(name + " NewItem creation failed") {}
};

BASEKIT_API bool SerializeToXrs(CNDRX& ndrx, const std::string& name, unsigned long value);
BASEKIT_API bool SerializeToXrs(CNDRX& ndrx, const std::string& name, int value);
BASEKIT_API bool SerializeToXrs(CNDRX& ndrx, const std::string& name, bool value);
BASEKIT_API bool SerializeToXrs(CNDRX& ndrx, const std::string& name, const std::string& value);
BASEKIT_API bool SerializeToXrs(CNDRX& ndrx, const std::string& name, const xmoney& value);
BASEKIT_API bool SerializeToXrs(CNDRX& ndrx, const std::string& name, double value);
BASEKIT_API bool SerializeToXrs(CNDRX& ndrx, const std::string& name, float value);
BASEKIT_API bool SerializeToXrs(CNDRX& ndrx, const std::string& name, const std::vector<unsigned long>& value);
BASEKIT_API bool SerializeToXrs(CNDRX& ndrx, const std::string& name, const std::vector<long>& value);
// Elements other than 0 are written TRUE.
BASEKIT_API bool SerializeToXrs(CNDRX& ndrx, const std::string& name, const std::vector<int>& value);

// The bool argument has no effect.
BASEKIT_API bool DeserializeFromXrs(CNDRX& ndrx, long& value, bool = false);
BASEKIT_API bool DeserializeFromXrs(CNDRX& ndrx, int& value, bool = false);
BASEKIT_API bool DeserializeFromXrs(CNDRX& ndrx, unsigned long& value, bool = false);
BASEKIT_API bool DeserializeFromXrs(CNDRX& ndrx, double& value, bool = false);
BASEKIT_API bool DeserializeFromXrs(CNDRX& ndrx, float& value, bool = false);
BASEKIT_API bool DeserializeFromXrs(CNDRX& ndrx, bool& value, bool = false);
BASEKIT_API bool DeserializeFromXrs(CNDRX& ndrx, std::string& value, bool = false);
BASEKIT_API bool DeserializeFromXrs(CNDRX& ndrx, std::vector<bool>& value, bool = false);
BASEKIT_API bool DeserializeFromXrs(CNDRX& ndrx, std::vector<long>& value, bool = false);
BASEKIT_API bool DeserializeFromXrs(CNDRX& ndrx, std::vector<unsigned long>& value, bool = false);
BASEKIT_API bool DeserializeFromXrs(CNDRX& ndrx, std::vector<double>& value, bool = false);

// The whole container as text.
BASEKIT_API std::string ConvertNDRXToString(CNDRX& ndrx);

BASEKIT_API void LogNewChunkCreationFailed(const std::string& name);
BASEKIT_API void LogNewItemCreationFailed(const std::string& name);
BASEKIT_API void LogItemNotFound(const std::string& name, bool asError);
BASEKIT_API void LogItemParsingFailed(const std::string& name);
BASEKIT_API void LogChunkExitFailed(const std::string& name);
BASEKIT_API void LogEnteringChunkFailed(const std::string& name);
BASEKIT_API void LogExportToStringFailed();

// Writes values at the container's cursor; Success stays true while no
// write has failed.
class BASEKIT_API XrsOutputStream {
public:
    explicit XrsOutputStream(CNDRX& ndrx) : ndrx_(ndrx) {}
    template <typename T>
    XrsOutputStream& Write(const std::string& name, const T& value) {
        if (!SerializeToXrs(ndrx_, name, value)) failed_ = true;
        return *this;
    }
    bool Success() const { return !failed_; }

private:
    CNDRX& ndrx_;
    bool failed_ = false;
};

// Reads values from the container's cursor; Success stays true while no
// read has failed.
class BASEKIT_API XrsInputStream {
public:
    explicit XrsInputStream(CNDRX& ndrx) : ndrx_(ndrx) {}
    template <typename T>
    XrsInputStream& Read(T& value) {
        if (!DeserializeFromXrs(ndrx_, value)) failed_ = true;
        return *this;
    }
    bool Success() const { return !failed_; }

private:
    CNDRX& ndrx_;
    bool failed_ = false;
};
