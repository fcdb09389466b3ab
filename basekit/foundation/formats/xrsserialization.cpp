/*
 * Writes typed values as named items into a CNDRX container and reads them back by position. Each
 * writer fixes a type tag by its overload and hands name, tag and value to NewItem; each reader
 * takes value 0 of the current item and moves the cursor on only after success. Reads must
 * therefore follow the order of the writes, and after a failed read the next one meets the same
 * item again. Both sides log a failure here and return false.
 */
#include "basekit/foundation/formats/xrsserialization.h"

#include <cstring>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/formats/xmoney.h"

namespace {

ZR_MODULE_LOG(Logger, "xrsserialization")

bool Created(long result, const std::string& name) {
    // Any nonzero result counts as created; the name is needed only for the log line.
    if (result) return true;
    LogNewItemCreationFailed(name);
    return false;
}

// On success the cursor moves to the next item; on failure it stays.
bool Parsed(CNDRX& ndrx, bool ok, const char* label) {
    // The getter has already run when this is called, as ok is its outcome, so moving the cursor
    // comes after the read.
    if (!ok) {
        LogItemParsingFailed(label);
        return false;
    }
    ndrx.NextItem(0);
    return true;
}

// The elements of the current item's array value 0.
template <typename T, typename Read>
bool ReadArray(CNDRX& ndrx, std::vector<T>& out, Read read) {
    // The count is asked for first because the getter fills a buffer the caller owns: out must
    // have its full size before data() is passed, and count tells the getter how many elements
    // fit.
    long count = 0;
    if (!ndrx.GetNumArrayItems(0, &count)) return false;
    out.resize(static_cast<size_t>(count));
    return (ndrx.*read)(0, out.data(), count) != 0;
}

// Reads into a local vector and swaps it in at the end, so value never holds a half-read array. As
// value is cleared first, a failed read leaves it empty, not with its old elements.
template <typename T, typename Read>
bool DeserializeArray(CNDRX& ndrx, std::vector<T>& value, Read read, const char* label) {
    value.clear();
    std::vector<T> elements;
    if (!ReadArray(ndrx, elements, read)) {
        LogItemParsingFailed(label);
        return false;
    }
    value.swap(elements);
    ndrx.NextItem(0);
    return true;
}

} // namespace

// The arguments after the name are a type tag and its value, closed by KEND. The tag has to agree
// with the C++ type passed, since the compiler does not check the one against the other.
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, unsigned long value) {
    return Created(ndrx.NewItem(name.c_str(), KULONG, value, KEND), name);
}

// The int is widened to long so that the argument has the width the KLONG tag stands for.
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, int value) {
    return Created(ndrx.NewItem(name.c_str(), KLONG, static_cast<long>(value), KEND), name);
}

bool SerializeToXrs(CNDRX& ndrx, const std::string& name, bool value) {
    return Created(ndrx.NewItem(name.c_str(), KBOOL, value ? 1 : 0, KEND), name);
}

// Only the character pointer is passed, without a length, so text after an embedded zero byte is
// not written.
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, const std::string& value) {
    return Created(ndrx.NewItem(name.c_str(), KSTRING, value.c_str(), KEND), name);
}

// Money is passed by address, unlike the plain numbers, which are passed by value.
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, const xmoney& value) {
    return Created(ndrx.NewItem(name.c_str(), KMONEY, &value, KEND), name);
}

bool SerializeToXrs(CNDRX& ndrx, const std::string& name, double value) {
    return Created(ndrx.NewItem(name.c_str(), KDOUBLE, value, KEND), name);
}

// Shares the double writer; a double holds each float value exactly, so the widening loses
// nothing.
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, float value) {
    return SerializeToXrs(ndrx, name, static_cast<double>(value));
}

// An array takes three arguments after the name: the tag, the element count as a long, and a
// pointer to the first element.
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, const std::vector<unsigned long>& value) {
    return Created(ndrx.NewItem(name.c_str(), KULONGARRAY, static_cast<long>(value.size()), value.data(), KEND),
                   name);
}

bool SerializeToXrs(CNDRX& ndrx, const std::string& name, const std::vector<long>& value) {
    return Created(ndrx.NewItem(name.c_str(), KLONGARRAY, static_cast<long>(value.size()), value.data(), KEND),
                   name);
}

// The ints are truth values, not numbers: the tag is KBOOLARRAY, and the vector<bool> reader below
// is the one that fetches such an item. Use the vector<long> overload to store numbers.
bool SerializeToXrs(CNDRX& ndrx, const std::string& name, const std::vector<int>& value) {
    return Created(ndrx.NewItem(name.c_str(), KBOOLARRAY, static_cast<long>(value.size()), value.data(), KEND),
                   name);
}

namespace {

// Reads value 0 as Read (with get), stores it as T.
template <typename Read, typename T, typename Get>
bool DeserializeScalar(CNDRX& ndrx, T& value, Get get, const char* label) {
    // Read is the type the getter fills and T the type the caller wants, so one getter can serve
    // two overloads: GetLong serves long and int. On failure value keeps what it held before.
    Read v{};
    if (!Parsed(ndrx, (ndrx.*get)(0, &v) != 0, label)) return false;
    value = static_cast<T>(v);
    return true;
}

} // namespace

bool DeserializeFromXrs(CNDRX& ndrx, long& value, bool) {
    return DeserializeScalar<long>(ndrx, value, &CNDRX::GetLong, "xlong");
}

bool DeserializeFromXrs(CNDRX& ndrx, int& value, bool) {
    return DeserializeScalar<long>(ndrx, value, &CNDRX::GetLong, "xlong");
}

bool DeserializeFromXrs(CNDRX& ndrx, unsigned long& value, bool) {
    return DeserializeScalar<unsigned long>(ndrx, value, &CNDRX::GetULong, "xulong");
}

bool DeserializeFromXrs(CNDRX& ndrx, double& value, bool) {
    return DeserializeScalar<double>(ndrx, value, &CNDRX::GetDouble, "xdouble");
}

bool DeserializeFromXrs(CNDRX& ndrx, float& value, bool) {
    return DeserializeScalar<double>(ndrx, value, &CNDRX::GetDouble, "xdouble");
}

bool DeserializeFromXrs(CNDRX& ndrx, bool& value, bool) {
    // The cast names the form of GetBool that fills a bool; from an overloaded name alone the
    // template could not deduce the type of get.
    return DeserializeScalar<bool>(ndrx, value, static_cast<long (CNDRX::*)(long, bool*)>(&CNDRX::GetBool), "bool");
}

bool DeserializeFromXrs(CNDRX& ndrx, std::string& value, bool) {
    // A null pointer is the sign of failure here, as there is no separate result; an empty string
    // is a valid value and succeeds.
    const char* v = ndrx.GetString(0);
    if (!Parsed(ndrx, v != nullptr, "string")) return false;
    value = v;
    return true;
}

bool DeserializeFromXrs(CNDRX& ndrx, std::vector<bool>& value, bool) {
    // A vector<bool> packs its elements and has no data() to fill, so the values are read as ints
    // and then converted, with 0 becoming false and anything else true.
    std::vector<int> elements;
    if (!ReadArray(ndrx, elements, &CNDRX::GetBoolArray)) {
        LogItemParsingFailed("vector<bool>");
        return false;
    }
    value.assign(elements.begin(), elements.end());
    ndrx.NextItem(0);
    return true;
}

bool DeserializeFromXrs(CNDRX& ndrx, std::vector<long>& value, bool) {
    return DeserializeArray(ndrx, value, &CNDRX::GetLongArray, "vector<xlong>");
}

bool DeserializeFromXrs(CNDRX& ndrx, std::vector<unsigned long>& value, bool) {
    return DeserializeArray(ndrx, value, &CNDRX::GetULongArray, "vector<xulong>");
}

bool DeserializeFromXrs(CNDRX& ndrx, std::vector<double>& value, bool) {
    return DeserializeArray(ndrx, value, &CNDRX::GetDoubleArray, "vector<double>");
}

// Measures the container, exports it into a buffer one byte larger, then cuts the text at its
// first zero byte. For a size of 1 the buffer has 2 bytes and strnlen looks at 1, giving an empty
// string if that byte is zero. An empty result can thus mean an empty container or a failure, and
// only the log tells them apart.
std::string ConvertNDRXToString(CNDRX& ndrx) {
    long size = 0;
    if (!ndrx.ExportSize(&size) || size < 0) {
        LogExportToStringFailed();
        return std::string();
    }
    std::string text(static_cast<size_t>(size) + 1, '\0');
    long written = 0;
    if (!ndrx.Export(&text[0], size + 1, &written, false)) LogExportToStringFailed();
    // An empty container measures 1 for its zero byte.
    text.resize(strnlen(text.data(), static_cast<size_t>(size)));
    return text;
}

void LogNewChunkCreationFailed(const std::string& name) { Logger().Error("new chunk '%s' failed", name.c_str()); }
void LogNewItemCreationFailed(const std::string& name) { Logger().Error("new item '%s' failed", name.c_str()); }

void LogItemNotFound(const std::string& name, bool asError) {
    if (asError) Logger().Error("item ''%s' not found", name.c_str());
    else Logger().Warning("item ''%s' not found", name.c_str());
}

// The calls in this file pass a type label such as "xulong", not an item name, so the log tells
// which kind of read failed.
void LogItemParsingFailed(const std::string& name) {
    Logger().Error("error while parsing '%s' item data", name.c_str());
}
void LogChunkExitFailed(const std::string& name) { Logger().Error("exiting chunk '%s' failed", name.c_str()); }
void LogEnteringChunkFailed(const std::string& name) { Logger().Error("entering chunk '%s' failed", name.c_str()); }
void LogExportToStringFailed() { Logger().Error("exporting ndrx to string failed"); }
