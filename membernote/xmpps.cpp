// The XMPP component's wrapper: loading the plug-in, the calls by number
// and the event callback that turns the component's fields into records.
#include "membernote/xmpps.h"

#include <mutex>

#include "membernote/logger.h"
#include "platform/dynlib.h"
#include "platform/error.h"

namespace membernote {
namespace xe = platform::xmpps;
namespace {

constexpr const char kComponentName[] = "ipwssl6.dll";
constexpr const char kNoComponent[] = "The XMPP component ipwssl6.dll could not be loaded.";

// The fields of an event, read with care: a field the component did not
// send reads as 0 or "".
class Fields {
public:
    // A null array counts as no fields at all, whatever count says, so the index checks below
    // cover that case too.
    Fields(int count, void** fields) : count_(fields ? count : 0), fields_(fields) {}
    void* Raw(int index) const { return index < count_ ? fields_[index] : nullptr; }
    // A number travels in the pointer slot itself, so it is converted and not dereferenced; the
    // int keeps only the low part of a wider slot.
    int Number(int index) const { return static_cast<int>(reinterpret_cast<intptr_t>(Raw(index))); }
    const char* Text(int index) const {
        const char* text = static_cast<const char*>(Raw(index));
        return text ? text : "";
    }
    // Writes into the component's own array, through which an answer gets back to it. If the
    // component did not send the field, the value is dropped.
    void Answer(int index, int value) const {
        if (index < count_) fields_[index] = reinterpret_cast<void*>(static_cast<intptr_t>(value));
    }

private:
    int count_;
    void** fields_;
};

} // namespace

const XmppsEntryPoints* LoadXmpps() {
    // The lambda runs once, even when several threads get here first together. A failure is kept
    // too: after a null result, later calls return null without another try.
    static const XmppsEntryPoints* loaded = [] () -> const XmppsEntryPoints* {
        static XmppsEntryPoints entryPoints;
        void* library = platform::LoadLibrary(kComponentName);
        if (!library) {
            Logger::Instance().Printf("Unable to load %s (error %d).", kComponentName, platform::GetLastError());
            return nullptr;
        }
        entryPoints.create = reinterpret_cast<platform::XmppsCreateFunc>(platform::GetProcAddress(library, "XMPPS_Create"));
        entryPoints.destroy = reinterpret_cast<platform::XmppsDestroyFunc>(platform::GetProcAddress(library, "XMPPS_Destroy"));
        entryPoints.set = reinterpret_cast<platform::XmppsSetFunc>(platform::GetProcAddress(library, "XMPPS_Set"));
        entryPoints.get = reinterpret_cast<platform::XmppsGetFunc>(platform::GetProcAddress(library, "XMPPS_Get"));
        entryPoints.invoke = reinterpret_cast<platform::XmppsDoFunc>(platform::GetProcAddress(library, "XMPPS_Do"));
        entryPoints.getLastError =
            reinterpret_cast<platform::XmppsGetLastErrorFunc>(platform::GetProcAddress(library, "XMPPS_GetLastError"));
        // All six or nothing: the wrapper tests only the pointer to this table and then calls its
        // entries unchecked.
        if (!entryPoints.create || !entryPoints.destroy || !entryPoints.set || !entryPoints.get ||
            !entryPoints.invoke || !entryPoints.getLastError) {
            Logger::Instance().Printf("%s lacks an entry point.", kComponentName);
            return nullptr;
        }
        return &entryPoints;
    }();
    return loaded;
}

XMPPS::XMPPS(const XmppsEntryPoints* entryPoints) : entryPoints_(entryPoints) {
    // component_ is set only through a table that exists, so a non-null component_ vouches for
    // entryPoints_ as well, and the other methods test component_ alone. The component is given
    // this object's address as its context, so the object must stay where it is.
    if (entryPoints_) component_ = entryPoints_->create(&XMPPS::EventCallback, this);
}

XMPPS::~XMPPS() { DestroyComponent(); }

// Clearing the handle makes a second call harmless: a derived class calls this in its destructor
// and the base destructor calls it again. From then on the other methods answer as they do without
// the plug-in.
void XMPPS::DestroyComponent() {
    if (component_) entryPoints_->destroy(component_);
    component_ = nullptr;
}

int XMPPS::SetNumber(int property, int index, intptr_t value) {
    if (!component_) return xe::kErrorNoComponent;
    return entryPoints_->set(component_, property, index, reinterpret_cast<const void*>(value), 0);
}

int XMPPS::SetText(int property, int index, const std::string& value) {
    if (!component_) return xe::kErrorNoComponent;
    return entryPoints_->set(component_, property, index, value.c_str(), static_cast<int>(value.size()));
}

intptr_t XMPPS::GetNumber(int property, int index) {
    if (!component_) return 0;
    return reinterpret_cast<intptr_t>(entryPoints_->get(component_, property, index, nullptr));
}

// Copies length bytes, so the result is the caller's own and may hold zero bytes. A null text, or
// a length of 0 or less, gives an empty string.
std::string XMPPS::GetText(int property, int index) {
    if (!component_) return std::string();
    int length = 0;
    const char* text = static_cast<const char*>(entryPoints_->get(component_, property, index, &length));
    return text ? std::string(text, length > 0 ? static_cast<size_t>(length) : 0) : std::string();
}

int XMPPS::Invoke(int method, std::initializer_list<const char*> arguments, const char** answer) {
    // Set before the first return, so that the caller has a text to read even without a component.
    if (answer) *answer = "";
    if (!component_) return xe::kErrorNoComponent;
    const char* said = nullptr;
    const int result =
        entryPoints_->invoke(component_, method, static_cast<int>(arguments.size()), arguments.begin(), &said);
    if (answer && said) *answer = said;
    return result;
}

const char* XMPPS::GetLastErrorText() {
    if (!component_) return kNoComponent;
    const char* text = entryPoints_->getLastError(component_);
    return text ? text : "";
}

// The context is the object that the constructor gave to create. Each record lives in this call's
// stack frame, so a handler must not keep its address; the handler's result goes back to the
// component unchanged.
int XMPPS::EventCallback(void* context, int event, int fieldCount, void** fields, int* lengths) {
    XMPPS& self = *static_cast<XMPPS*>(context);
    const Fields f(fieldCount, fields);
    switch (event) {
    case 2: {
        XMPPSConnectedEventParams e{f.Number(0), f.Text(1)};
        return self.FireConnected(e);
    }
    case 4: {
        XMPPSDisconnectedEventParams e{f.Number(0), f.Text(1)};
        return self.FireDisconnected(e);
    }
    case 5: {
        XMPPSErrorEventParams e{f.Number(0), f.Text(1)};
        return self.FireError(e);
    }
    case 6: {
        XMPPSIQEventParams e{f.Text(0), f.Text(1), f.Text(2)};
        return self.FireIQ(e);
    }
    case 7: {
        XMPPSMessageInEventParams e{f.Text(0), f.Text(1), f.Text(2), f.Text(3)};
        return self.FireMessageIn(e);
    }
    case 8: {
        XMPPSPITrailEventParams e{f.Number(0), f.Text(1)};
        return self.FirePITrail(e);
    }
    // Field 5 is filled before the record is built, because the record reads it from there. With
    // lengths[0] at 1200 and six fields, Answer puts 1200 into fields[5] and Number(5) reads it
    // back; with five fields the store is dropped and lenCertEncoded is 0.
    case 10: {
        // The certificate's length goes into the record's sixth field.
        f.Answer(5, lengths && fieldCount > 0 ? lengths[0] : 0);
        XMPPSSSLServerAuthenticationEventParams e{f.Text(0), f.Text(1), f.Text(2), f.Text(3), f.Number(4), f.Number(5)};
        const int result = self.FireSSLServerAuthentication(e);
        // Written after the handler returns, since the handler decides by changing accept in the
        // record.
        f.Answer(4, e.accept);
        return result;
    }
    case 11: {
        XMPPSSSLStatusEventParams e{f.Text(0)};
        return self.FireSSLStatus(e);
    }
    case 12: {
        XMPPSSubscriptionRequestEventParams e{f.Text(0), f.Text(1), f.Number(2)};
        const int result = self.FireSubscriptionRequest(e);
        f.Answer(2, e.accept);
        return result;
    }
    // These four share one record of the raw arguments, without the checks of Fields, so a handler
    // must test fieldCount and the pointers itself.
    case 1:
    case 3:
    case 9:
    case 13: {
        XMPPSEventParams e{fieldCount, fields, lengths};
        return event == 1 ? self.FireEvent1(e) : event == 3 ? self.FireEvent3(e) : event == 9 ? self.FireEvent9(e)
                                                                                               : self.FireEvent13(e);
    }
    default:
        return 0;
    }
}

// The base handlers leave the records as they are, so without an override accept goes back with
// the value it came with.
int XMPPS::FireEvent1(XMPPSEventParams&) { return 0; }
int XMPPS::FireConnected(XMPPSConnectedEventParams&) { return 0; }
int XMPPS::FireEvent3(XMPPSEventParams&) { return 0; }
int XMPPS::FireDisconnected(XMPPSDisconnectedEventParams&) { return 0; }
int XMPPS::FireError(XMPPSErrorEventParams&) { return 0; }
int XMPPS::FireIQ(XMPPSIQEventParams&) { return 0; }
int XMPPS::FireMessageIn(XMPPSMessageInEventParams&) { return 0; }
int XMPPS::FirePITrail(XMPPSPITrailEventParams&) { return 0; }
int XMPPS::FireEvent9(XMPPSEventParams&) { return 0; }
int XMPPS::FireSSLServerAuthentication(XMPPSSSLServerAuthenticationEventParams&) { return 0; }
int XMPPS::FireSSLStatus(XMPPSSSLStatusEventParams&) { return 0; }
int XMPPS::FireSubscriptionRequest(XMPPSSubscriptionRequestEventParams&) { return 0; }
int XMPPS::FireEvent13(XMPPSEventParams&) { return 0; }

} // namespace membernote
