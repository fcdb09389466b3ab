#pragma once
// Free functions over the process-wide state of the foundation: the
// settings in the process globals, the numbered global flags, byte order,
// random numbers, identifiers and the machine's name and address.
#include <cstdint>
#include <string>

#include "basekit/export.h"

// Process globals.
BASEKIT_API const char* GetApplicationName();
BASEKIT_API void SetApplicationName(const char* name);
BASEKIT_API long GetApplicationId();
BASEKIT_API char GetApplicationIdType();
BASEKIT_API unsigned long xGetProcessId();

// Global flags 1 to 4095.
BASEKIT_API bool GlobalVar_IsTrue(long i);
BASEKIT_API bool GlobalVar_IsFalse(long i);
BASEKIT_API void GlobalVar_SetTrue(long i);
BASEKIT_API void GlobalVar_SetFalse(long i);

BASEKIT_API void SetLoadDataCallback(void (*callback)());
// The callback the installer installs: it does nothing.
BASEKIT_API void DefaultLoadDataCallback();
BASEKIT_API void SetOwnFilename(const char* name);
BASEKIT_API const char* GetOwnFilename();
BASEKIT_API void SetBlockingSleep(bool blocking);
BASEKIT_API bool GetThreadSafe();
BASEKIT_API void SetThreadSafe();

// Byte order. BYTESWAPPING_SWAP: values must be swapped to reach network
// (big-endian) order.
enum BYTESWAPPINGENUM { BYTESWAPPING_UNKNOWN = 0, BYTESWAPPING_NONE = 1, BYTESWAPPING_SWAP = 2 };
BASEKIT_API BYTESWAPPINGENUM GetByteSwapping();
// Each reverses the bytes of its value when swapping is needed; the two
// integer forms work on 32 bits as on the original system.
BASEKIT_API unsigned long ByteSwap(unsigned long value);
BASEKIT_API long ByteSwap(long value);
BASEKIT_API unsigned short ByteSwap(unsigned short value);
BASEKIT_API float ByteSwap(float value);
BASEKIT_API double ByteSwap(double value);

// Random numbers, from the random-number library when it is present.
BASEKIT_API int xRandRaw(unsigned long& value);
// 0 to max - 1; 0 when max is 0.
BASEKIT_API unsigned long xRand(unsigned long max, int* ok = nullptr, int unused = 0);
// Test seam: while on, xRand answers 0 and reports no answer through ok.
BASEKIT_API void xRandSetNoAnswer(bool on);
BASEKIT_API unsigned long xRandForFun();
BASEKIT_API unsigned long xRandForFun(unsigned long max);
BASEKIT_API double xRandForFunDouble();

// Identifiers.
BASEKIT_API void xGetUID(unsigned long& a, unsigned long& b, unsigned long& c);
// out holds 128 characters; it receives exactly 127 and a terminator.
BASEKIT_API int xCreatePUID(char* out);
BASEKIT_API int xCreateUID(std::string& out);

// The machine's IPv4 address as "%d.%d.%d.%d" in a static buffer that each
// call overwrites (empty when unknown).
BASEKIT_API char* xGetMachineIP();
// The address xGetMachineIP reports for a machine of that host name ("" when
// the name does not resolve).
BASEKIT_API std::string xMachineIPOfHost(const std::string& host);
BASEKIT_API void xGetMachineName(std::string& out);

namespace zr3 {
namespace functioninterface {

// A library loaded by name from the program folder.
class BASEKIT_API DynamicLibrary {
public:
    DynamicLibrary(const char* firstChoice, const char* fallback);
    virtual ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    bool IsLoaded() const { return m_module != nullptr; }
    const std::string& FileName() const { return m_fileName; }

protected:
    void* GetAddress(const char* symbol) const;

private:
    void* m_module = nullptr;
    std::string m_fileName;
    std::string m_firstChoice;
    std::string m_fallback;
};

namespace rngclient {

// The entry points of the random-number library. Values are 32 bits wide.
typedef bool (*RandomFunc)(uint32_t* value);
typedef bool (*RandomRangeFunc)(uint32_t max, uint32_t* value, uint32_t* raw);
typedef uint32_t (*RandomWeakFunc)();
typedef uint32_t (*RandomWeakRangeFunc)(uint32_t max);
typedef double (*RandomWeakFloatFunc)();

class BASEKIT_API DynamicRNGClient : public DynamicLibrary {
public:
    DynamicRNGClient();
    ~DynamicRNGClient() override = default;

    // The one client of the process, created on first use.
    static DynamicRNGClient& Instance();

    RandomFunc Random = nullptr;
    RandomRangeFunc RandomRange = nullptr;
    RandomWeakFunc RandomWeak = nullptr;
    RandomWeakRangeFunc RandomWeakRange = nullptr;
    RandomWeakFloatFunc RandomWeakFloat = nullptr;
};

} // namespace rngclient
} // namespace functioninterface
} // namespace zr3
