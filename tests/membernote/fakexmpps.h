#pragma once
// A recording fake of the XMPP component's six entry points: every call is
// written to Calls() as text ("Set 12[0]=chat.example.com", "Get 5[0]",
// "Do 5(alice,secret)", "Destroy"), answers come from fields the test sets,
// and the test fires events through the callback the component was given.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "membernote/xmpps.h"
#include "platform/xmpps.h"

namespace fakexmpps {

struct State {
    platform::XmppsEventFunc callback = nullptr;
    void* context = nullptr;
    std::vector<std::string> calls;
    bool connected = false;
    std::map<int, int> results;       // method -> result (default 0)
    std::map<int, std::string> texts;  // property -> text read
    std::map<int, intptr_t> numbers;   // property -> number read
    std::string answer = "answer";     // of method 1
    std::string lastError = "the fake's error";
};

inline State& Fake() {
    static State state;
    return state;
}

// The text properties; the others are numbers.
inline bool IsText(int property) {
    static const std::set<int> kTexts = {6, 12, 14, 15, 21, 35, 36};
    return kTexts.count(property) != 0;
}

inline void* Create(platform::XmppsEventFunc callback, void* context) {
    Fake().callback = callback;
    Fake().context = context;
    Fake().calls.push_back("Create");
    return &Fake();
}

inline int Destroy(void*) {
    Fake().calls.push_back("Destroy");
    return 0;
}

inline int Set(void*, int property, int index, const void* value, int length) {
    const std::string shown = IsText(property)
                                  ? std::string(static_cast<const char*>(value), static_cast<size_t>(length))
                                  : std::to_string(reinterpret_cast<intptr_t>(value));
    Fake().calls.push_back("Set " + std::to_string(property) + "[" + std::to_string(index) + "]=" + shown);
    return 0;
}

inline void* Get(void*, int property, int index, int* length) {
    Fake().calls.push_back("Get " + std::to_string(property) + "[" + std::to_string(index) + "]");
    if (property == platform::xmpps::kConnected) return reinterpret_cast<void*>(intptr_t{Fake().connected});
    if (IsText(property)) {
        static std::string text;
        text = Fake().texts[property];
        if (length) *length = static_cast<int>(text.size());
        return const_cast<char*>(text.c_str());
    }
    return reinterpret_cast<void*>(Fake().numbers[property]);
}

inline int Do(void*, int method, int argc, const char* const* argv, const char** answer) {
    std::string call = "Do " + std::to_string(method) + "(";
    for (int i = 0; i < argc; ++i) call += (i ? "," : "") + std::string(argv[i]);
    Fake().calls.push_back(call + ")");
    if (answer) *answer = method == platform::xmpps::kConfig ? Fake().answer.c_str() : nullptr;
    return Fake().results[method];
}

inline const char* GetLastError(void*) { return Fake().lastError.c_str(); }

inline const membernote::XmppsEntryPoints* EntryPoints() {
    static membernote::XmppsEntryPoints entryPoints;
    entryPoints.create = Create;
    entryPoints.destroy = Destroy;
    entryPoints.set = Set;
    entryPoints.get = Get;
    entryPoints.invoke = Do;
    entryPoints.getLastError = GetLastError;
    return &entryPoints;
}

// Starts a test afresh.
inline void Reset() { Fake() = State(); }

// The calls since the last Take, which forgets them.
inline std::vector<std::string> Take() {
    std::vector<std::string> calls;
    calls.swap(Fake().calls);
    return calls;
}

// An event with texts and numbers as the component sends them; fields
// receives them as the handler left them.
struct Event {
    std::vector<void*> fields;
    std::vector<int> lengths;
    std::vector<std::string> keep;  // the texts behind the fields

    Event& Text(const std::string& text) {
        keep.reserve(16);
        keep.push_back(text);
        fields.push_back(const_cast<char*>(keep.back().c_str()));
        lengths.push_back(static_cast<int>(text.size()));
        return *this;
    }
    Event& Number(intptr_t number, int length = 0) {
        fields.push_back(reinterpret_cast<void*>(number));
        lengths.push_back(length);
        return *this;
    }
    intptr_t Field(size_t index) const { return reinterpret_cast<intptr_t>(fields.at(index)); }
    int Fire(int event) {
        return Fake().callback(Fake().context, event, static_cast<int>(fields.size()), fields.data(), lengths.data());
    }
};

} // namespace fakexmpps
