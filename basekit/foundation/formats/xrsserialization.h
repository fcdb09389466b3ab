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

class xmoney;

class XrsSerializationException : public std::runtime_error {
public:
    XrsSerializationException() : std::runtime_error("XrsSerialization error") {}
    explicit XrsSerializationException(const std::string& text)
        : std::runtime_error("XrsSerialization error: " + text) {}
};

class XrsSerializationItemNotFoundException : public XrsSerializationException {
public:
    explicit XrsSerializationItemNotFoundException(const std::string& name)
        : XrsSerializationException(name + " not found") {}
};

class XrsSerializationNewItemCreationFailedException : public XrsSerializationException {
public:
    explicit XrsSerializationNewItemCreationFailedException(const std::string& name)
        : XrsSerializationException(name + " NewItem creation failed") {}
};

bool SerializeToXrs(CNDRX& ndrx, const std::string& name, unsigned long value);
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, int value);
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, bool value);
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, const std::string& value);
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, const xmoney& value);
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, double value);
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, float value);
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, const std::vector<unsigned long>& value);
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, const std::vector<long>& value);
// Elements other than 0 are written TRUE.
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, const std::vector<int>& value);

// The bool argument has no effect.
bool DeserializeFromXrs(CNDRX& ndrx, long& value, bool = false);
bool DeserializeFromXrs(CNDRX& ndrx, int& value, bool = false);
bool DeserializeFromXrs(CNDRX& ndrx, unsigned long& value, bool = false);
bool DeserializeFromXrs(CNDRX& ndrx, double& value, bool = false);
bool DeserializeFromXrs(CNDRX& ndrx, float& value, bool = false);
bool DeserializeFromXrs(CNDRX& ndrx, bool& value, bool = false);
bool DeserializeFromXrs(CNDRX& ndrx, std::string& value, bool = false);
bool DeserializeFromXrs(CNDRX& ndrx, std::vector<bool>& value, bool = false);
bool DeserializeFromXrs(CNDRX& ndrx, std::vector<long>& value, bool = false);
bool DeserializeFromXrs(CNDRX& ndrx, std::vector<unsigned long>& value, bool = false);
bool DeserializeFromXrs(CNDRX& ndrx, std::vector<double>& value, bool = false);

// The whole container as text.
std::string ConvertNDRXToString(CNDRX& ndrx);

void LogNewChunkCreationFailed(const std::string& name);
void LogNewItemCreationFailed(const std::string& name);
void LogItemNotFound(const std::string& name, bool asError);
void LogItemParsingFailed(const std::string& name);
void LogChunkExitFailed(const std::string& name);
void LogEnteringChunkFailed(const std::string& name);
void LogExportToStringFailed();

// Writes values at the container's cursor; Success stays true while no
// write has failed.
class XrsOutputStream {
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
class XrsInputStream {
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
