/*
 * Reads and changes the settings held behind glb, and supplies byte swapping, random numbers,
 * identifiers and the machine's address. Functions that need glb cope without it: setters change
 * nothing and getters give a default or null. Random numbers come from a library loaded at the
 * first request; where an entry point is not found, strong values come from the kernel and weak
 * ones from the C generator. The identifiers are put together from those numbers with the process
 * id, the machine address, a counter in glb or the tick.
 */
#include "basekit/foundation/process/xglobals.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/tick.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/hostinfo.h"
#include "platform/process.h"
#include "platform/random.h"

namespace {

ZR_MODULE_LOG(VariablesLog, "util.variables")

ZR_MODULE_LOG(NetworkLog, "system.network")

constexpr long kFlagCount = 4096;
constexpr size_t kMaxHostName = 200;
std::atomic<bool> g_threadSafe{false};

// The random-number client's messages go to standard output, each at most
// 200 characters and ending in a line feed.
void PrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintLine(const char* format, ...) {
    char text[201];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    size_t len = std::strlen(text);
    std::fputs(text, stdout);
    // A message cut to 200 characters has lost its own line feed and gets one here; a message that
    // still has one does not get a second.
    if (len == 0 || text[len - 1] != '\n') std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The C library's generator, seeded again whenever the process id changed
// since the previous call (always at the first). Unlike the strong values,
// these are for play only.
uint32_t WeakFallback() {
    // rand() and seededFor are shared by all callers here, so seeding and the four draws happen
    // under one lock. Comparing process ids makes a forked child seed anew instead of repeating
    // its parent's sequence.
    static std::mutex lock;
    static unsigned long seededFor = 0;
    std::lock_guard<std::mutex> guard(lock);
    unsigned long pid = platform::CurrentProcessId();
    if (pid != seededFor) {
        seededFor = pid;
        std::srand(static_cast<unsigned>(platform::UnixTime() + pid));
        PrintLine("ANSI_C_Rand32 (inlined): (re)seeded.");
    }
    // The C standard promises only 15 bits from rand(), so four draws give 8 bits each, the first
    // ending up on top: draws ending in 01, 02, 03 and 04 (hex) make 0x01020304.
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | (static_cast<uint32_t>(std::rand()) & 0xFFu);
    return value;
}

// Strong values without the library come from the kernel.
uint32_t StrongFallback() {
    uint32_t value = 0;
    if (!platform::RandomBytes(&value, sizeof value)) return WeakFallback();
    return value;
}

// The compiler builtins have no address, so these wrappers exist to be passed to
// SwapRepresentation as its reverse argument.
uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t Swap64(uint64_t v) { return __builtin_bswap64(v); }

// Reverses all bytes of a floating-point value's representation.
template <typename Bits, typename Value>
Value SwapRepresentation(Value value, Bits (*reverse)(Bits)) {
    // The bits travel through an integer of equal size by memcpy, because reading a float through
    // an integer pointer breaks the aliasing rules. A swapped result is only a carrier for the
    // bytes and is no longer a meaningful number until it is swapped back.
    static_assert(sizeof(Bits) == sizeof(Value), "same size");
    if (GetByteSwapping() != BYTESWAPPING_SWAP) return value;
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = reverse(bits);
    std::memcpy(&value, &bits, sizeof bits);
    return value;
}

// Guards every access to globalFlags: glb must exist and the index must lie in 1 to 4095. Index 0
// is refused although the array type would accept it as an offset.
bool CheckFlag(long i, const char* function) {
    if (!glb) {
        VariablesLog().Error("%s: glb->globalVars is NULL.", function);
        return false;
    }
    if (i < 1 || i >= kFlagCount) {
        VariablesLog().Error("%s: Index is invalid (should be 1-4095)", function);
        return false;
    }
    return true;
}

} // namespace

// ---- Process globals ----

const char* GetApplicationName() { return glb ? glb->applicationName : "Noname"; }

void SetApplicationName(const char* name) {
    if (!glb || !name) return;
    std::strncpy(glb->applicationName, name, sizeof glb->applicationName);
    // strncpy writes no terminator when the name fills the field, so the last character is always
    // set; a longer name is cut.
    glb->applicationName[sizeof glb->applicationName - 1] = '\0';
}

long GetApplicationId() { return 0; }

char GetApplicationIdType() { return ' '; }

unsigned long xGetProcessId() { return platform::CurrentProcessId(); }

// A refused index yields false here and in GlobalVar_IsFalse as well, so the two are not
// opposites: for index 0 both answer false.
bool GlobalVar_IsTrue(long i) { return CheckFlag(i, "GlobalVar_IsTrue") && glb->globalFlags[i] != 0; }

bool GlobalVar_IsFalse(long i) { return CheckFlag(i, "GlobalVar_IsFalse") && glb->globalFlags[i] == 0; }

void GlobalVar_SetTrue(long i) {
    if (CheckFlag(i, "GlobalVar_SetTrue")) glb->globalFlags[i] = 1;
}

void GlobalVar_SetFalse(long i) {
    if (CheckFlag(i, "GlobalVar_SetFalse")) glb->globalFlags[i] = 0;
}

void SetLoadDataCallback(void (*callback)()) {
    if (glb) glb->loadDataCallback = callback;
}

void DefaultLoadDataCallback() {}

// The new copy is made before the old one is deleted, so the name may be the pointer
// GetOwnFilename returned. Any pointer handed out earlier is invalid afterwards. A null name
// clears the setting.
void SetOwnFilename(const char* name) {
    if (!glb) return;
    char* copy = nullptr;
    if (name) {
        size_t len = std::strlen(name);
        copy = new char[len + 1];
        std::memcpy(copy, name, len + 1);
    }
    delete[] glb->ownFileName;
    glb->ownFileName = copy;
}

const char* GetOwnFilename() { return glb ? glb->ownFileName : nullptr; }

void SetBlockingSleep(bool blocking) {
    if (glb) glb->blockingSleep = blocking ? 1 : 0;
}

bool GetThreadSafe() { return g_threadSafe.load(); }

void SetThreadSafe() { g_threadSafe.store(true); }

// ---- Byte order ----

BYTESWAPPINGENUM GetByteSwapping() {
    // Looks at the lowest-addressed byte of 0x01020304: a little-endian machine stores 04 there
    // and must swap, a big-endian one stores 01. The answer is worked out once and kept.
    static const BYTESWAPPINGENUM kind = [] {
        const uint32_t probe = 0x01020304u;
        unsigned char first;
        std::memcpy(&first, &probe, 1);
        return first == 0x04 ? BYTESWAPPING_SWAP : BYTESWAPPING_NONE;
    }();
    return kind;
}

// Only the low 32 bits count, even where long has 64: on a little-endian machine 1 becomes
// 0x01000000, and the upper half of the result is zero.
unsigned long ByteSwap(unsigned long value) {
    uint32_t v = static_cast<uint32_t>(value);
    return GetByteSwapping() == BYTESWAPPING_SWAP ? Swap32(v) : v;
}

long ByteSwap(long value) {
    // The cast through int32_t restores the sign in a 64-bit long: on a little-endian machine 0x80
    // swaps to 0x80000000, which is returned as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(ByteSwap(static_cast<unsigned long>(value))));
}

unsigned short ByteSwap(unsigned short value) {
    if (GetByteSwapping() != BYTESWAPPING_SWAP) return value;
    return static_cast<unsigned short>((value >> 8) | (value << 8));
}

float ByteSwap(float value) { return SwapRepresentation<uint32_t>(value, Swap32); }

double ByteSwap(double value) { return SwapRepresentation<uint64_t>(value, Swap64); }

// ---- Random-number client ----

namespace zr3 {
namespace functioninterface {

// Tries the two names in order and stops at the first that loads. If both fail the object still
// exists, with IsLoaded false and an empty file name, so users must check before relying on it.
DynamicLibrary::DynamicLibrary(const char* firstChoice, const char* fallback)
    : m_firstChoice(firstChoice), m_fallback(fallback) {
    for (const std::string* name : {&m_firstChoice, &m_fallback}) {
        m_module = platform::LoadLibrary(*name);
        if (m_module) {
            m_fileName = *name;
            PrintLine("DynamicLibrary::DynamicLibrary: Loaded library '%s'.", name->c_str());
            return;
        }
        PrintLine("DynamicLibrary::LoadLibrary: Failed to load '%s'.", name->c_str());
    }
}

DynamicLibrary::~DynamicLibrary() {
    if (m_module && !platform::FreeLibrary(m_module)) {
        PrintLine("DynamicLibrary::~DynamicLibrary: Failed to unload library 's'.");
    }
}

void* DynamicLibrary::GetAddress(const char* symbol) const {
    if (!m_module) {
        PrintLine("DynamicLibrary::GetAddress: Library '%s' or '%s' not loaded.", m_firstChoice.c_str(),
                  m_fallback.c_str());
        return nullptr;
    }
    return platform::GetProcAddress(m_module, symbol);
}

namespace rngclient {

DynamicRNGClient::DynamicRNGClient()
    : DynamicLibrary("zr3functioninterfaceDBG.dll", "zr3functioninterface.dll") {
    if (!IsLoaded()) {
        PrintLine("DynamicRNGClient::DynamicRNGClient: Library '%s' not loaded.", "zr3functioninterface.dll");
        return;
    }
    // A missing symbol is reported but is no failure: its pointer stays null. Callers test the
    // pointer they need, so a library with only some of the entry points still serves those.
    auto resolve = [this](const char* name) {
        void* address = GetAddress(name);
        if (!address) PrintLine("DynamicRNGClient::DynamicRNGClient: Unable to find symbol '%s'.", name);
        return address;
    };
    Random = reinterpret_cast<RandomFunc>(resolve("Random"));
    RandomRange = reinterpret_cast<RandomRangeFunc>(resolve("RandomRange"));
    RandomWeak = reinterpret_cast<RandomWeakFunc>(resolve("RandomWeak"));
    RandomWeakRange = reinterpret_cast<RandomWeakRangeFunc>(resolve("RandomWeakRange"));
    RandomWeakFloat = reinterpret_cast<RandomWeakFloatFunc>(resolve("RandomWeakFloat"));
}

DynamicRNGClient& DynamicRNGClient::Instance() {
    // C++ initialises a local static once even when threads race here, so the library is loaded a
    // single time, at the first call, and is released by the destructor at process exit.
    static DynamicRNGClient client;
    return client;
}

} // namespace rngclient
} // namespace functioninterface
} // namespace zr3

using zr3::functioninterface::rngclient::DynamicRNGClient;

int xRandRaw(unsigned long& value) {
    DynamicRNGClient& client = DynamicRNGClient::Instance();
    uint32_t v = 0;
    // A null entry point and a call that returns false lead to the same replacement, which is why
    // the result is 1 in either case.
    if (!client.Random || !client.Random(&v)) v = StrongFallback();
    value = v;
    return 1;
}

namespace {
// Only xRand looks at this switch; xRandRaw and the xRandForFun functions keep giving values while
// it is on.
std::atomic<bool> g_randNoAnswer{false};
} // namespace

void xRandSetNoAnswer(bool on) { g_randNoAnswer = on; }

// Values run from 0 to max - 1. A max of 0 gives 0 with ok set to 1, since that counts as an
// answer. A max beyond 32 bits is lowered to 0xFFFFFFFF, because the library works on 32-bit
// values.
unsigned long xRand(unsigned long max, int* ok, int /*unused*/) {
    if (g_randNoAnswer) {
        if (ok) *ok = 0;
        return 0;
    }
    if (ok) *ok = 1;
    if (max == 0) return 0;
    uint32_t limit = static_cast<uint32_t>(std::min<unsigned long>(max, 0xFFFFFFFFul));
    DynamicRNGClient& client = DynamicRNGClient::Instance();
    uint32_t value = 0;
    // The library's value is used only if it is really below the limit; otherwise a replacement is
    // drawn and reduced, for example 27 % 10 = 7.
    if (client.RandomRange && client.RandomRange(limit, &value, nullptr) && value < limit) return value;
    return StrongFallback() % limit;
}

unsigned long xRandForFun() {
    DynamicRNGClient& client = DynamicRNGClient::Instance();
    return client.RandomWeak ? client.RandomWeak() : WeakFallback();
}

unsigned long xRandForFun(unsigned long max) {
    // Answered early because the replacement below divides by the limit.
    if (max == 0) return 0;
    uint32_t limit = static_cast<uint32_t>(std::min<unsigned long>(max, 0xFFFFFFFFul));
    DynamicRNGClient& client = DynamicRNGClient::Instance();
    return client.RandomWeakRange ? client.RandomWeakRange(limit) : WeakFallback() % limit;
}

double xRandForFunDouble() {
    DynamicRNGClient& client = DynamicRNGClient::Instance();
    if (client.RandomWeakFloat) return client.RandomWeakFloat();
    return WeakFallback() / 4294967296.0;  // a fraction in [0, 1)
}

// ---- Identifiers ----

void xGetUID(unsigned long& a, unsigned long& b, unsigned long& c) {
    uint32_t first;
    if (glb) {
        // The counter makes a differ between successive calls in one process. When it wraps round
        // to 0 it is moved on to 1, so a is never 0; the random start used without glb keeps the
        // same rule.
        first = ++glb->uidCounter;
        if (first == 0) first = glb->uidCounter = 1;
    } else {
        first = static_cast<uint32_t>(xRand(32768));
        if (first == 0) first = 1;
    }
    a = first;
    b = xGetProcessId();
    uint32_t r1 = static_cast<uint32_t>(xRand(32768));
    uint32_t r2 = static_cast<uint32_t>(xRand(32768));
    uint32_t r3 = static_cast<uint32_t>(xRand(32768));
    // Each draw is at most 32767, so the largest result is (65534 << 10) + 32767 = 67139583, which
    // fits in 32 bits without overflow.
    c = ((r1 + r2) << 10) + r3;
}

int xCreatePUID(char* out) {
    if (!out) return 0;
    constexpr size_t kSize = 128;
    // Clearing the whole buffer supplies the terminator: the loop below stops after index 126, and
    // out[127] stays zero.
    std::memset(out, 0, kSize);
    std::snprintf(out, kSize, "%s_%lu_", xGetMachineIP(), xGetProcessId());
    size_t len = std::strlen(out);
    unsigned long value = xRandForFun();
    // Fills the rest with decimal digits, lowest first, and draws again when a number is used up:
    // 507 adds "705" before the next draw. An unknown machine address merely leaves the part
    // before the first underscore empty.
    while (len < kSize - 1) {
        if (value == 0) value = xRandForFun();
        out[len++] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return 1;
}

int xCreateUID(std::string& out) {
    uint32_t tick = Tick(true).GetValue();
    uint32_t parts[3];
    for (uint32_t& part : parts) {
        unsigned long raw = 0;
        xRandRaw(raw);
        // The product is kept modulo 2^32, so each part prints as exactly eight hex digits and the
        // text always has 26 characters.
        part = static_cast<uint32_t>(raw) * tick;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%08x-%08x-%08x", parts[0], parts[1], parts[2]);
    out = text;
    return 1;
}

// ---- Machine identity ----

std::string xMachineIPOfHost(const std::string& host) {
    // The code below takes the first entry, so it relies on ResolveIPv4 leaving at least one
    // address whenever it succeeds.
    std::vector<uint32_t> resolved;
    if (!platform::ResolveIPv4(host, resolved)) {
        NetworkLog().Error("xGetMachineIP::Didn't get hostbyname");
        return std::string();
    }
    // Debian resolves the host name to 127.0.1.1; the server wants the
    // machine's address on the network, so a loopback address is the last
    // choice.
    uint32_t chosen = resolved.front();
    if (platform::IsLoopbackIPv4(chosen)) {
        chosen = platform::ChooseMachineAddress(resolved, platform::InterfaceIPv4Addresses());
    }
    // The address is held with its first number in the top byte: 0xC0A80105 prints as 192.168.1.5.
    char text[30];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(chosen >> 24),
                  static_cast<int>((chosen >> 16) & 0xFF), static_cast<int>((chosen >> 8) & 0xFF),
                  static_cast<int>(chosen & 0xFF));
    return text;
}

char* xGetMachineIP() {
    static char address[30];
    // Cleared first, so a failure below returns an empty string and not the previous answer. The
    // static buffer is shared by all callers, so copy the text if it must outlive the next call,
    // which xCreatePUID also makes.
    std::memset(address, 0, sizeof address);
    std::string host;
    if (!platform::GetHostName(host, kMaxHostName)) {
        NetworkLog().Error("xGetMachineIP::Didn't get hostname");
        return address;
    }
    const std::string ip = xMachineIPOfHost(host);
    std::memcpy(address, ip.data(), std::min(ip.size(), sizeof address - 1));
    return address;
}

void xGetMachineName(std::string& out) {
    std::string host;
    // When the name cannot be read, out keeps what the caller put there.
    if (platform::GetHostName(host, kMaxHostName)) out = host;
}
